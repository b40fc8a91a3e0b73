/*
 * Runs the dockable tool panels of a main window. A panel has a QDockWidget, a Holder widget
 * inside it and a form, which a registered factory builds when the panel is first needed.
 * ShowDockPanel calls MakeForm and then shows the dock or, for a pinned panel, lends its Holder to
 * a slide-out frame until the focus leaves it. FSlideOut and FSlidePanel tell which panel is out,
 * while FHiddenPanels and FHiddenActivePanels keep what Hide Panels took away. Visibility changes
 * are reported through OnPanelVisibilityChanged, so that menu commands can follow them.
 */
#include "shell/toolpanels.h"
#include "shell/toolpanels_p.h"

#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

// A static inside a function is built on the first call, so a registration made while other files
// are still initialising their own statics finds a finished object. FormFactories and
// LiveInstances follow the same pattern.
std::function<void()>& FormsChangedHook() {
    static std::function<void()> hook;
    return hook;
}

std::map<QString, std::function<QWidget*()>>& FormFactories() {
    static std::map<QString, std::function<QWidget*()>> factories;
    return factories;
}

// Registered panels of every window: a form registered late replaces the stand-in line of an
// open panel at once.
QList<TToolPanels*>& LiveInstances() {
    // The list does not own its entries: the constructor adds the object and the destructor takes
    // it out, so RegisterPanelForm does not reach a destroyed one.
    static QList<TToolPanels*> instances;
    return instances;
}

// The focus on Form's natural first control (see TToolPanels::FocusPanel).
bool FocusFirstControl(QWidget* Form) {
    // Tries three ways in turn: the form's own FocusFirstControl(), its focus proxy, then the
    // first usable control in the focus chain. False means that nothing took the focus, and
    // FocusNextPanel then moves on to the next place.
    if (!Form || !Form->isEnabled())
        return false;
    // A floating panel is a window of its own: the focus set in it waits for its activation.
    if (QWidget* window = Form->window(); !window->isActiveWindow())
        window->activateWindow();
    // The method is looked up by name through the meta object, so a form needs no common base
    // class, but it must declare the method as a slot or invokable without arguments. The result
    // tells that the call was made, not where the focus went.
    if (Form->metaObject()->indexOfMethod("FocusFirstControl()") >= 0)
        return QMetaObject::invokeMethod(Form, "FocusFirstControl");
    if (QWidget* proxy = Form->focusProxy(); proxy && proxy->isEnabled()) {
        Form->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The focus chain is a ring through the whole window, so the walk stops when it is back at
    // Form and skips widgets outside it. isVisibleTo(Form) asks about visibility within the form,
    // which also works while the form itself is not yet on screen.
    for (QWidget* w = Form->nextInFocusChain(); w && w != Form; w = w->nextInFocusChain()) {
        if (Form->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(Form) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

bool HasFocusWithin(const QWidget* Container) {
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf does not count the widget itself, hence the separate comparison with Container.
    return focus && (focus == Container || Container->isAncestorOf(focus));
}

// The words become part of the side bars' object names and of the lines from DescribeLayout.
// QMainWindow::saveState knows toolbars by object name, so changing a word here also changes what
// a saved layout matches.
QString AreaName(Qt::DockWidgetArea Area) {
    switch (Area) {
    case Qt::LeftDockWidgetArea:
        return QStringLiteral("left");
    case Qt::RightDockWidgetArea:
        return QStringLiteral("right");
    case Qt::TopDockWidgetArea:
        return QStringLiteral("top");
    case Qt::BottomDockWidgetArea:
        return QStringLiteral("bottom");
    default:
        return QStringLiteral("none");
    }
}

// A strip button standing on its side: its caption reads from top to bottom.
class TSideButton : public QToolButton {
public:
    TSideButton(bool Vertical, QWidget* Parent) : QToolButton(Parent), FVertical(Vertical) {
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setAutoRaise(true);
    }
    QSize sizeHint() const override {
        const QSize s = QToolButton::sizeHint();
        // A caption that needs 80 by 24 lying flat needs 24 by 80 standing up.
        return FVertical ? s.transposed() : s;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* Event) override {
        if (!FVertical) {
            QToolButton::paintEvent(Event);
            return;
        }
        // The style draws a flat button into a turned coordinate system. For a button 24 wide and
        // 80 high, opt.rect is 80 by 24; after the rotation and the shift by -24 its point (0, 0)
        // lands at the top right corner (24, 0) and (80, 24) at the bottom left corner (0, 80).
        // Without the shift the drawing would fall to the left of the widget.
        QStylePainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        p.rotate(90);
        p.translate(0, -width());
        opt.rect = QRect(0, 0, height(), width());
        p.drawComplexControl(QStyle::CC_ToolButton, opt);
    }

private:
    bool FVertical;
};

// The small buttons of a panel's title, drawn in the title's own text colour so that they read
// on every interface style, and drawn again when the style changes that colour.
class TGlyphButton : public QToolButton {
public:
    enum TGlyph { gPin, gUnpin, gClose };

    TGlyphButton(TGlyph Glyph, const QString& Name, const QString& Tip, QWidget* Parent)
        : QToolButton(Parent), FGlyph(Glyph) {
        setObjectName(Name);
        setToolTip(Tip);
        setAutoRaise(true);
        setIconSize(QSize(12, 12));
        UpdateIcon();
    }

protected:
    // The base class handles the event first, so the palette read in UpdateIcon is the one now in
    // force.
    void changeEvent(QEvent* Event) override {
        QToolButton::changeEvent(Event);
        if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
            UpdateIcon();
    }

private:
    void UpdateIcon() {
        const QColor color = palette().color(QPalette::WindowText);
        // FColor starts as an invalid colour, so the call from the constructor does draw. Later
        // calls with an unchanged text colour cost nothing.
        if (color == FColor)
            return;
        FColor = color;
        const qreal ratio = 2;
        // The pixmap holds 24 by 24 device pixels but is addressed as 12 by 12, so the coordinates
        // below are in icon units and the glyph stays sharp on dense screens.
        QPixmap pix(QSize(12, 12) * ratio);
        pix.setDevicePixelRatio(ratio);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1.2));
        switch (FGlyph) {
        case gPin:
        case gUnpin: {
            p.setBrush(color);
            // Y grows downwards: gPin has its tip at 3.5 above a base at 8.5 and points up, while
            // gUnpin swaps the two and points down.
            const qreal top = FGlyph == gPin ? 3.5 : 8.5;
            const qreal bottom = FGlyph == gPin ? 8.5 : 3.5;
            p.drawPolygon(QPolygonF{QPointF(2, bottom), QPointF(10, bottom), QPointF(6, top)});
            break;
        }
        case gClose:
            p.drawRect(QRectF(1.5, 1.5, 9, 9));
            p.drawLine(QPointF(4, 4), QPointF(8, 8));
            p.drawLine(QPointF(8, 4), QPointF(4, 8));
            break;
        }
        p.end();
        setIcon(QIcon(pix));
    }

    TGlyph FGlyph;
    QColor FColor;
};

// A panel's title: its caption, then the pin (auto-hide) and close buttons. Dragging it moves
// the panel, a double click floats it, as on the standard title.
class TPanelTitleBar : public QWidget {
public:
    TPanelTitleBar(QDockWidget* Dock, const std::function<void()>& Pin) : QWidget(Dock) {
        setObjectName(QStringLiteral("titleBar"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 2, 2);
        row->setSpacing(2);
        auto* caption = new QLabel(Dock->windowTitle(), this);
        caption->setObjectName(QStringLiteral("lbCaption"));
        row->addWidget(caption, 1);
        // A panel may name what it shows in its frame's caption (the page it has open).
        connect(Dock, &QWidget::windowTitleChanged, caption, &QLabel::setText);
        auto* pin = new TGlyphButton(TGlyphButton::gPin, QStringLiteral("btnPin"),
                                     QStringLiteral("Auto Hide"), this);
        auto* close = new TGlyphButton(TGlyphButton::gClose, QStringLiteral("btnClose"),
                                       QStringLiteral("Close"), this);
        row->addWidget(pin);
        row->addWidget(close);
        // With the title bar as the context object, the connection ends when the title bar is
        // destroyed. Pin is copied into the connection, so the caller's function object need not
        // outlive the constructor.
        connect(pin, &QToolButton::clicked, this, Pin);
        // Closing hides the dock, and its toggle action then brings the change to TToolPanels
        // through the connection made in the constructor there.
        connect(close, &QToolButton::clicked, Dock, &QDockWidget::close);
    }
};

} // namespace

// The strip of pinned panels on one side of the window: a toolbar that cannot be moved.
class TPanelSideBar : public QToolBar {
public:
    // One strip serves one dock area and is made on demand by TToolPanels::SideBar. It keeps no
    // panel state beyond its buttons: whether a panel is pinned is decided by TPanel::Pinned.
    TPanelSideBar(TToolPanels* Owner, Qt::DockWidgetArea Area, QMainWindow* Window)
        : QToolBar(Window), FOwner(Owner), FArea(Area) {
        setObjectName(QStringLiteral("sideBar") + AreaName(Area));
        setMovable(false);
        setFloatable(false);
        const bool vertical = Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea;
        setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
        // QMainWindow offers the toggle actions of its toolbars in its context menu; hiding this
        // one keeps the user from switching off a strip that still holds pinned panels.
        toggleViewAction()->setVisible(false);
    }
    void AddPanel(const QString& Name, const QString& Caption) {
        // A second call for the same name changes nothing, so one panel has at most one button
        // here.
        if (FButtons.contains(Name))
            return;
        const bool vertical = orientation() == Qt::Vertical;
        auto* b = new TSideButton(vertical, this);
        b->setObjectName(QStringLiteral("pin_") + Name);
        b->setText(Caption);
        connect(b, &QToolButton::clicked, this, [this, Name] { FOwner->SlidePanelOut(Name); });
        // The toolbar wraps the button in an action, and that action is what RemovePanel needs to
        // take the button out again.
        FButtons.insert(Name, addWidget(b));
        setVisible(true);
    }
    void RemovePanel(const QString& Name) {
        // take returns null for an unknown name, which makes removal of a panel without a button
        // harmless. Deleting the action also deletes the button it wraps.
        if (QAction* a = FButtons.take(Name)) {
            removeAction(a);
            delete a;
        }
        if (FButtons.isEmpty())
            setVisible(false);
    }
    TToolPanels* FOwner;
    Qt::DockWidgetArea FArea;
    QHash<QString, QAction*> FButtons;
};

// The order of this table is the order of FPanels, and so of FocusOrder and DescribeLayout. A
// TabWith name should belong to an entry with the same area and an empty TabWith of its own:
// DockAllAtDefault places those leaders first, and DockAtDefault joins tabs only within one area.
// An empty action name means that PanelOpened reports nothing for that panel.
const QList<TToolPanels::TPanelInfo>& TToolPanels::PanelInfos() {
    // The default places: explorers on the left, inspectors on the right, output below.
    static const QList<TPanelInfo> infos = {
        {QStringLiteral("dockPanelAIChat"), QStringLiteral("AI Chat"), QStringLiteral("ActAIChat"),
         true, false, Qt::LeftDockWidgetArea, QStringLiteral("dockPanelFileExplorer")},
        {QStringLiteral("dockPanelClipboard"), QStringLiteral("Clipboard"), QString(), false, false,
         Qt::RightDockWidgetArea, QStringLiteral("dockPanelInspector")},
        {QStringLiteral("dockPanelCodeExplorer"), QStringLiteral("Code Explorer"),
         QStringLiteral("ActCodeExplorer"), false, false, Qt::LeftDockWidgetArea,
         QStringLiteral("dockPanelFileExplorer")},
        {QStringLiteral("dockPanelDebug"), QStringLiteral("Debug Tools"),
         QStringLiteral("ActDebugTools"), false, false, Qt::BottomDockWidgetArea,
         QStringLiteral("dockPanelOutput")},
        {QStringLiteral("dockPanelFileExplorer"), QStringLiteral("File Explorer"),
         QStringLiteral("ActFileExplorer"), false, false, Qt::LeftDockWidgetArea, QString()},
        {QStringLiteral("dockPanelInspector"), QStringLiteral("Inspector"),
         QStringLiteral("ActInspector"), false, false, Qt::RightDockWidgetArea, QString()},
        {QStringLiteral("dockPanelLanguageBrowser"), QStringLiteral("Language Browser"),
         QStringLiteral("ActWinObjects"), false, false, Qt::RightDockWidgetArea,
         QStringLiteral("dockPanelInspector")},
        {QStringLiteral("dockPanelLibrary"), QStringLiteral("Library"),
         QStringLiteral("ActLibrary"), false, false, Qt::RightDockWidgetArea,
         QStringLiteral("dockPanelInspector")},
        {QStringLiteral("dockPanelOutput"), QStringLiteral("Messages"),
         QStringLiteral("ActWinOutput"), false, false, Qt::BottomDockWidgetArea, QString()},
        {QStringLiteral("dockPanelSearch"), QStringLiteral("Search"), QString(), true, true,
         Qt::BottomDockWidgetArea, QString()},
        {QStringLiteral("dockPanelSQL"), QStringLiteral("SQL"), QStringLiteral("ActSqlExplorer"),
         false, false, Qt::BottomDockWidgetArea, QStringLiteral("dockPanelOutput")},
    };
    return infos;
}

// A second registration under the same name replaces the factory, but a form that already exists
// stays. Closed panels are left alone and get their form when they are opened.
void TToolPanels::RegisterPanelForm(const QString& Name, std::function<QWidget*()> Factory) {
    FormFactories()[Name] = std::move(Factory);
    for (TToolPanels* owner : LiveInstances()) {
        TPanel* p = owner->Find(Name);
        if (p && !p->Form && owner->IsPanelOpen(Name))
            owner->MakeForm(*p);
    }
    // Called after the factories and the open panels are up to date, so a hook that asks
    // HasPanelForm gets the new answer.
    if (FormsChangedHook())
        FormsChangedHook()();
}

void TToolPanels::UnregisterPanelForm(const QString& Name) {
    FormFactories().erase(Name);
    if (FormsChangedHook())
        FormsChangedHook()();
}

bool TToolPanels::HasPanelForm(const QString& Name) {
    return FormFactories().contains(Name);
}

void TToolPanels::SetFormsChangedHook(std::function<void()> Hook) {
    FormsChangedHook() = std::move(Hook);
}

TToolPanels::TToolPanels(QMainWindow* Window) : QObject(Window), FWindow(Window) {
    // While this flag is up, the docking and hiding below are not reported to commands,
    // ShowDockPanel does not move the focus and ShowAIChatPanel does nothing. The constructor
    // leaves it up.
    FlagDocksLoading = true;
    for (const TPanelInfo& info : PanelInfos()) {
        auto* p = new TPanel;
        p->Info = info;
        p->Dock = new QDockWidget(info.Caption, Window);
        // QMainWindow::saveState and restoreState match docks by object name, so these names must
        // stay stable and unique within the window.
        p->Dock->setObjectName(info.Name);
        p->Dock->toggleViewAction()->setVisible(false);
        if (info.NoHeader) {
            // An empty title of no height: a bare widget's size hint is invalid, which the
            // dock takes for a negative height.
            auto* none = new QWidget(p->Dock);
            auto* noneLayout = new QHBoxLayout(none);
            noneLayout->setContentsMargins(0, 0, 0, 0);
            p->Dock->setTitleBarWidget(none);
        }
        // The title and the stand-in line come when the panel is first opened: most panels
        // stay closed, and the window is made while the program starts.
        p->Holder = new QWidget(p->Dock);
        // Holder stands between the dock and the form so that a slide-out can borrow the whole
        // content while the dock stays in its place. PrepareFrame and MakeForm add to this layout.
        auto* layout = new QVBoxLayout(p->Holder);
        layout->setContentsMargins(0, 0, 0, 0);
        p->Dock->setWidget(p->Holder);
        // Escape that no control of the panel used goes back to the document.
        p->Dock->installEventFilter(this);
        // The user's close button and float toggles keep the mirroring command right.
        connect(p->Dock->toggleViewAction(), &QAction::toggled, this, [this, p](bool) {
            if (!FlagDocksLoading)
                PanelOpened(*p, IsPanelOpen(p->Info.Name));
        });
        FPanels.append(p);
    }
    // The docks are placed first and hidden afterwards, so a panel opened later appears in its
    // default area and tab group.
    DockAllAtDefault();
    for (TPanel* p : FPanels)
        p->Dock->hide();
    LiveInstances().append(this);
}

// The docks are children of the window and are not deleted here; FPanels holds plain records that
// belong to this object. Leaving LiveInstances first keeps RegisterPanelForm away from an object
// that is going.
TToolPanels::~TToolPanels() {
    LiveInstances().removeAll(this);
    disconnect(FFocusConnection);
    qDeleteAll(FPanels);
}

// Names are compared exactly, unlike in FindRunTimePanel, which ignores case. An unknown name
// gives null, and most public methods then do nothing.
TToolPanels::TPanel* TToolPanels::Find(const QString& Name) const {
    for (TPanel* p : FPanels) {
        if (p->Info.Name == Name)
            return p;
    }
    return nullptr;
}

QDockWidget* TToolPanels::Panel(const QString& Name) const {
    TPanel* p = Find(Name);
    return p ? p->Dock : nullptr;
}

QList<QDockWidget*> TToolPanels::Panels() const {
    QList<QDockWidget*> result;
    for (TPanel* p : FPanels)
        result.append(p->Dock);
    return result;
}

QDockWidget* TToolPanels::MakeRunTimePanel(const QString& Name, const QString& Caption,
                                           QWidget* Form) {
    // An existing panel is returned as it is: Caption and Form are not used in that case, and Form
    // keeps the parent it had.
    if (QDockWidget* existing = FindRunTimePanel(Name))
        return existing;
    auto* dock = new QDockWidget(Caption, FWindow);
    dock->setObjectName(Name);
    dock->toggleViewAction()->setVisible(false);
    if (Form) {
        // Reparenting with Qt::Widget strips the window flags, so a form made as a top-level
        // window is embedded in the dock, which then owns it.
        Form->setParent(dock, Qt::Widget);
        dock->setWidget(Form);
    }
    FRunTimePanels.append(dock);
    dock->installEventFilter(this);
    TPanel* chat = Find(QStringLiteral("dockPanelAIChat"));
    // The new panel joins the chat panel's tabs when that one is docked and showing. Otherwise it
    // gets the area where the chat panel stands, then the chat panel's default area if the window
    // knows none, and the left side if there is no chat panel.
    if (chat && !chat->Pinned && !chat->Dock->isFloating() && chat->Dock->isVisibleTo(FWindow)) {
        FWindow->tabifyDockWidget(chat->Dock, dock);
    } else {
        Qt::DockWidgetArea area = chat ? FWindow->dockWidgetArea(chat->Dock) : Qt::NoDockWidgetArea;
        if (area == Qt::NoDockWidgetArea)
            area = chat ? Qt::DockWidgetArea(chat->Info.Area) : Qt::LeftDockWidgetArea;
        FWindow->addDockWidget(area, dock);
    }
    return dock;
}

QDockWidget* TToolPanels::FindRunTimePanel(const QString& Name) const {
    // The list holds guarded pointers, so a dock deleted elsewhere reads as null here and is
    // skipped.
    for (const QPointer<QDockWidget>& d : FRunTimePanels) {
        if (d && d->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return d;
    }
    return nullptr;
}

bool TToolPanels::RemoveRunTimePanel(const QString& Name) {
    QDockWidget* dock = FindRunTimePanel(Name);
    if (!dock)
        return false;
    // Taken off the list at once although the deletion comes later, so the name is free and
    // MakeRunTimePanel can build a new panel under it straight away.
    FRunTimePanels.removeAll(dock);
    FWindow->removeDockWidget(dock);
    // Later: the panel's own code may be what asked for its removal.
    dock->deleteLater();
    return true;
}

QList<QDockWidget*> TToolPanels::RunTimePanels() const {
    QList<QDockWidget*> result;
    for (const QPointer<QDockWidget>& d : FRunTimePanels) {
        if (d)
            result.append(d);
    }
    return result;
}

QWidget* TToolPanels::PanelForm(const QString& Name) const {
    TPanel* p = Find(Name);
    return p ? p->Form.data() : nullptr;
}

bool TToolPanels::IsPanelOpen(const QString& Name) const {
    TPanel* p = Find(Name);
    if (!p)
        return false;
    // A pinned panel counts as open even while its content is slid in. isVisibleTo asks whether
    // the dock would show if the window did, so a panel behind another tab, or in a window not
    // shown yet, is open as well.
    return p->Pinned || p->Dock->isVisibleTo(FWindow);
}

void TToolPanels::PrepareFrame(TPanel& P) {
    if (P.Unavailable)
        return;
    if (!P.Info.NoHeader)
        P.Dock->setTitleBarWidget(
            new TPanelTitleBar(P.Dock, [this, name = P.Info.Name] { SetPanelPinned(name, true); }));
    // Never a stand-in that looks like a working panel: one plain line until the feature
    // registers its form.
    P.Unavailable = new QLabel(
        QStringLiteral("The %1 panel is not available in this version.").arg(P.Info.Caption),
        P.Holder);
    P.Unavailable->setObjectName(QStringLiteral("lbUnavailable"));
    P.Unavailable->setWordWrap(true);
    P.Unavailable->setAlignment(Qt::AlignCenter);
    P.Unavailable->setMargin(8);
    P.Holder->layout()->addWidget(P.Unavailable);
}

void TToolPanels::MakeForm(TPanel& P) {
    PrepareFrame(P);
    if (P.Form)
        return;
    const auto it = FormFactories().find(P.Info.Name);
    if (it == FormFactories().end() || !it->second)
        return;
    QWidget* form = it->second();
    if (!form)
        return;
    // A form made as a window of its own loses its frame and fills the panel.
    form->setParent(P.Holder, Qt::Widget);
    P.Holder->layout()->addWidget(form);
    P.Unavailable->hide();
    // setParent hides a widget, so the form has to be shown explicitly.
    form->show();
    P.Form = form;
}

// Only passes the news on and changes no state. Repeated reports of the same state are possible,
// so the receiver should set its command to Open rather than flip it.
void TToolPanels::PanelOpened(TPanel& P, bool Open) {
    if (OnPanelVisibilityChanged && !P.Info.Action.isEmpty())
        OnPanelVisibilityChanged(P.Info.Action, Open);
}

void TToolPanels::DockAtDefault(TPanel& P) {
    const auto area = Qt::DockWidgetArea(P.Info.Area);
    FWindow->addDockWidget(area, P.Dock);
    P.Dock->setFloating(false);
    // The leader must still stand in this panel's default area. If the user has moved
    // dockPanelOutput to the left, dockPanelDebug goes to the bottom without joining its tabs.
    if (TPanel* with = Find(P.Info.TabWith);
        with && with != &P && FWindow->dockWidgetArea(with->Dock) == area)
        FWindow->tabifyDockWidget(with->Dock, P.Dock);
}

void TToolPanels::DockAllAtDefault() {
    // The panels that lead a place first, so that the others find them there to tab with.
    for (bool tabbed : {false, true}) {
        for (TPanel* p : FPanels) {
            // In the first pass tabbed is false and panels with an empty TabWith are placed; in
            // the second it is true and the rest follow. dockPanelAIChat heads the table but needs
            // dockPanelFileExplorer, which the first pass has already docked.
            if (p->Info.TabWith.isEmpty() != tabbed)
                DockAtDefault(*p);
        }
    }
}

// The form is built before anything is shown, so the focus has a target. A pinned panel slides out
// only when Activate is set; without it the panel stays in its strip.
void TToolPanels::ShowDockPanel(const QString& Name, bool Activate) {
    TPanel* p = Find(Name);
    if (!p)
        return;
    MakeForm(*p);
    if (p->Pinned) {
        if (!FlagDocksLoading && Activate)
            SlidePanelOut(Name);
    } else {
        p->Dock->show();
        if (!FlagDocksLoading && Activate)
            FocusPanel(Name);
    }
    PanelOpened(*p, true);
    // Opening any panel ends Hide Panels; the panel asked for stays in front.
    if (!FlagDocksLoading && AppSettings.HidePanels) {
        ToggleHidePanels();
        if (!p->Pinned)
            p->Dock->raise();
    }
}

bool TToolPanels::FocusPanel(const QString& Name) {
    TPanel* p = Find(Name);
    if (!p || !IsPanelOpen(Name))
        return false;
    if (p->Pinned) {
        // A slide-out that is already showing is left as it is. The result reports where the focus
        // really is, as SlidePanelOut returns nothing.
        if (FSlidePanel != Name || !FSlideOut || !FSlideOut->isVisible())
            SlidePanelOut(Name);
        return HasFocusWithin(p->Holder);
    }
    p->Dock->raise();
    return FocusFirstControl(p->Form ? p->Form.data() : p->Holder);
}

void TToolPanels::FocusDocument() {
    // From a floating panel the main window is activated first, or the editor's focus waits.
    if (!FWindow->isActiveWindow())
        FWindow->activateWindow();
    if (OnFocusEditor)
        OnFocusEditor();
}

// The order is that of the panel table, followed by the run-time panels in the order they were
// made, whatever their places on screen. Pinned panels and panels without a form are left out.
QList<QPair<QDockWidget*, QWidget*>> TToolPanels::FocusOrder() const {
    QList<QPair<QDockWidget*, QWidget*>> order;
    for (TPanel* p : FPanels)
        if (!p->Pinned && p->Form)
            order.append({p->Dock, p->Form.data()});
    for (const QPointer<QDockWidget>& d : FRunTimePanels)
        if (d && d->widget())
            order.append({d.data(), d->widget()});
    return order;
}

bool TToolPanels::FocusNextPanel(bool Forward) {
    // Only what is on screen: a panel behind another tab or in a hidden window is passed over.
    QList<QPair<QDockWidget*, QWidget*>> shown;
    for (const auto& entry : FocusOrder()) {
        QDockWidget* dock = entry.first;
        if (dock->isVisible() && entry.second->isEnabled() &&
            (dock->isFloating() || SelectedTabOf(dock) == dock))
            shown.append(entry);
    }
    if (shown.isEmpty())
        return false;
    // Places around the ring: 0 the document (or anything outside the panels), i + 1 panel i.
    qsizetype at = 0;
    // at stays 0 when no shown panel has the focus, so stepping then starts from the document.
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (HasFocusWithin(shown[i].first))
            at = i + 1;
    const qsizetype count = shown.size() + 1;
    // Visits the other places once and ends before coming back to the start. A panel in which
    // nothing can take the focus is passed over.
    for (qsizetype step = 1; step < count; ++step) {
        // The second addition keeps the result in range, because % gives a negative value for a
        // negative operand in C++. With two panels count is 3: one step back from the document
        // gives -1, then 2, the second panel; one step forward from there gives 3 % 3 = 0, the
        // document.
        const qsizetype target = ((Forward ? at + step : at - step) % count + count) % count;
        if (target == 0) {
            FocusDocument();
            return true;
        }
        if (FocusFirstControl(shown[target - 1].second))
            return true;
    }
    return false;
}

void TToolPanels::TogglePanel(const QString& Name, bool Activate) {
    // A panel behind another tab is open in this sense, so toggling closes it and does not bring
    // it to the front.
    if (IsPanelOpen(Name))
        ClosePanel(Name);
    else
        ShowDockPanel(Name, Activate);
}

void TToolPanels::ClosePanel(const QString& Name) {
    TPanel* p = Find(Name);
    if (!p)
        return;
    // A pinned panel is open by definition, so it has to be unpinned before it can be closed.
    // Unpinning shows the dock and reports it open for a moment, which is why the hiding and the
    // closing report come last.
    if (p->Pinned)
        SetPanelPinned(Name, false);
    p->Dock->hide();
    PanelOpened(*p, false);
}

void TToolPanels::ShowAIChatPanel(bool Activate) {
    static const QString name = QStringLiteral("dockPanelAIChat");
    // Nothing opens any more once the window was asked to close.
    if (TLarkwell::ClosingRequested || FlagDocksLoading || IsAIChatPanelShowing())
        return;
    // This lookup and the one for the file explorer are used unchecked: both names are in
    // PanelInfos, and removing either entry there would break this method.
    TPanel* chat = Find(name);
    // Without Activate, a chat panel that is open behind another tab is not brought forward; its
    // command is only set again.
    if (!Activate && IsPanelOpen(name)) {
        PanelOpened(*chat, true);
        return;
    }
    // A docked chat panel moves into the file explorer's tab group before it is shown, provided
    // that the explorer is docked and open and the two are not together already.
    if (!chat->Pinned && !chat->Dock->isFloating()) {
        TPanel* explorer = Find(QStringLiteral("dockPanelFileExplorer"));
        if (explorer->Dock->isVisibleTo(FWindow) && !explorer->Dock->isFloating() &&
            !TabGroupOf(explorer->Dock).contains(chat->Dock))
            FWindow->tabifyDockWidget(explorer->Dock, chat->Dock);
    }
    ShowDockPanel(name, Activate);
}

void TToolPanels::CloseAIChatPanel() {
    ClosePanel(QStringLiteral("dockPanelAIChat"));
}

// Stricter than IsPanelOpen: the chat must be floating, the front tab of its group, or slid out at
// this moment. An open panel behind another tab gives false.
bool TToolPanels::IsAIChatPanelShowing() const {
    TPanel* chat = Find(QStringLiteral("dockPanelAIChat"));
    if (!IsPanelOpen(chat->Info.Name))
        return false;
    if (chat->Pinned)
        return FSlidePanel == chat->Info.Name && FSlideOut && FSlideOut->isVisible();
    if (chat->Dock->isFloating())
        return true;
    return SelectedTabOf(chat->Dock) == chat->Dock;
}

void TToolPanels::CloseSearchPanel() {
    // The focus moves to the editor only if the panel was open, so a call with nothing to close
    // does not take it from another control.
    if (IsPanelOpen(QStringLiteral("dockPanelSearch"))) {
        ClosePanel(QStringLiteral("dockPanelSearch"));
        if (OnFocusEditor)
            OnFocusEditor();
    }
}

QList<QDockWidget*> TToolPanels::TabGroupOf(QDockWidget* Dock) const {
    // The tab bars of the window's dock areas carry their dock widgets as tab data; a bar may
    // still name a dock widget just deleted, so only live ones count.
    const QList<QDockWidget*> live = FWindow->findChildren<QDockWidget*>();
    // QMainWindow creates the tab bars of its dock areas as its own direct children. Looking no
    // deeper keeps out tab bars that belong to the central widget or to a panel's content.
    for (QTabBar* bar : FWindow->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        QList<QDockWidget*> group;
        int selected = -1;
        for (int i = 0; i < bar->count(); ++i) {
            // The number in the tab data is turned back into a pointer, which may be stale. It is
            // only compared with the live docks and must not be dereferenced before that check.
            auto* d = reinterpret_cast<QDockWidget*>(bar->tabData(i).value<quintptr>());
            if (!live.contains(d))
                continue;
            // The position is counted among the live docks, not among the tabs. With tabs gone, A,
            // B and B current, the tab index is 2 but selected becomes 1, and the move below gives
            // B, A.
            if (i == bar->currentIndex())
                selected = int(group.size());
            group.append(d);
        }
        if (group.contains(Dock)) {
            // The selected one first: callers that want it take the front.
            if (selected > 0)
                group.move(selected, 0);
            return group;
        }
    }
    // A dock that no tab bar names is a group of its own, so the result has at least one entry.
    return {Dock};
}

QDockWidget* TToolPanels::SelectedTabOf(QDockWidget* Dock) const {
    return TabGroupOf(Dock).value(0, Dock);
}

void TToolPanels::ToggleHidePanels() {
    AppSettings.HidePanels = !AppSettings.HidePanels;
    if (OnPanelVisibilityChanged)
        OnPanelVisibilityChanged(QStringLiteral("ActHidePanels"), AppSettings.HidePanels);
    if (AppSettings.HidePanels) {
        FHiddenActivePanels.clear();
        FHiddenPanels.clear();
        // The front tabs are collected in a pass of their own before anything is hidden, because
        // hiding a dock changes the tab bars that SelectedTabOf reads. Pinned and floating panels
        // are not touched by Hide Panels.
        for (TPanel* p : FPanels) {
            if (p->Pinned || p->Dock->isFloating() || !p->Dock->isVisibleTo(FWindow))
                continue;
            if (SelectedTabOf(p->Dock) == p->Dock)
                FHiddenActivePanels.append(p->Info.Name);
        }
        for (TPanel* p : FPanels) {
            if (p->Pinned || p->Dock->isFloating() || !p->Dock->isVisibleTo(FWindow))
                continue;
            FHiddenPanels.append(p->Info.Name);
            p->Dock->hide();
            PanelOpened(*p, false);
        }
    } else {
        // The names are copied and the members emptied before any dock is shown, so callbacks that
        // run during the loops cannot change what is being restored.
        const QStringList hidden = FHiddenPanels;
        const QStringList active = FHiddenActivePanels;
        FHiddenPanels.clear();
        FHiddenActivePanels.clear();
        for (const QString& name : hidden) {
            if (TPanel* p = Find(name)) {
                MakeForm(*p);
                p->Dock->show();
                PanelOpened(*p, true);
            }
        }
        // Each tab group gets its tab in front again.
        for (const QString& name : active) {
            // The two lists may come from an edited settings file, so a name in the active list
            // counts only if it was among the hidden ones too.
            if (TPanel* p = Find(name); p && hidden.contains(name))
                p->Dock->raise();
        }
    }
    if (FWindow->isVisible() && OnFocusEditor)
        OnFocusEditor();
}

void TToolPanels::SaveHiddenPanels(const QString& FileName) const {
    // Nothing is written while the panels are showing, and the file keeps whatever it held.
    if (!AppSettings.HidePanels)
        return;
    QSettings ini(FileName, QSettings::IniFormat);
    // Old entries must go first. If the file held numbers 0 to 4 and only 0 and 1 are written now,
    // LoadHiddenPanels would read on and bring 2 to 4 back.
    ini.remove(QStringLiteral("hidden"));
    ini.remove(QStringLiteral("active"));
    if (!FHiddenPanels.isEmpty()) {
        const struct {
            const char* Section;
            const QStringList& Names;
        } sections[] = {{"hidden", FHiddenPanels}, {"active", FHiddenActivePanels}};
        for (const auto& s : sections) {
            ini.beginGroup(QString::fromLatin1(s.Section));
            for (int i = 0; i < s.Names.size(); ++i)
                ini.setValue(QString::number(i), s.Names[i]);
            ini.endGroup();
        }
    }
    ini.sync();
}

// Replaces both lists, even when the file is missing or empty. AppSettings.HidePanels is not
// changed here, and it decides whether the next ToggleHidePanels restores these lists or collects
// new ones.
void TToolPanels::LoadHiddenPanels(const QString& FileName) {
    FHiddenPanels.clear();
    FHiddenActivePanels.clear();
    QSettings ini(FileName, QSettings::IniFormat);
    const struct {
        const char* Section;
        QStringList& Names;
    } sections[] = {{"hidden", FHiddenPanels}, {"active", FHiddenActivePanels}};
    for (const auto& s : sections) {
        ini.beginGroup(QString::fromLatin1(s.Section));
        // Reading stops at the first missing number: keys 0, 1 and 3 give two names.
        for (int i = 0;; ++i) {
            const QVariant v = ini.value(QString::number(i));
            if (!v.isValid())
                break;
            // Only the window's own panels, each once: the file is the user's to edit.
            const QString name = v.toString();
            if (Find(name) && !s.Names.contains(name))
                s.Names.append(name);
        }
        ini.endGroup();
    }
    // What the lists name is hidden, whatever the layout said.
    for (const QString& name : FHiddenPanels) {
        // Find cannot fail here, because names it does not know were refused while reading.
        TPanel* p = Find(name);
        if (!p->Pinned && !p->Dock->isFloating())
            p->Dock->hide();
    }
}

void TToolPanels::SetPanelPinned(const QString& Name, bool Pinned) {
    TPanel* p = Find(Name);
    if (!p || p->Pinned == Pinned)
        return;
    // Content that is slid out goes back into the dock first. Otherwise an unpinned dock would be
    // shown while its Holder still sat in the slide-out frame.
    if (FSlidePanel == Name)
        HideSlideOut();
    if (Pinned) {
        // The area is read before the dock is changed, so that the strip appears on the side where
        // the panel stood. A floating panel falls back to its default area.
        Qt::DockWidgetArea area = FWindow->dockWidgetArea(p->Dock);
        if (area == Qt::NoDockWidgetArea || p->Dock->isFloating())
            area = Qt::DockWidgetArea(p->Info.Area);
        p->Dock->setFloating(false);
        p->PinArea = area;
        // Set before hide(), because hiding fires the toggle action, whose handler asks
        // IsPanelOpen. In the other order the panel would be reported closed for a moment.
        p->Pinned = true;
        p->Dock->hide();
        SideBar(area)->AddPanel(Name, p->Info.Caption);
        MakeForm(*p);
    } else {
        p->Pinned = false;
        // PinArea remembers which strip holds the button. value() gives null if that strip does
        // not exist and, unlike SideBar, does not create one.
        if (TPanelSideBar* bar = FSideBars.value(int(p->PinArea)))
            bar->RemovePanel(Name);
        MakeForm(*p);
        p->Dock->show();
    }
    PanelOpened(*p, IsPanelOpen(Name));
}

TPanelSideBar* TToolPanels::SideBar(Qt::DockWidgetArea Area) {
    // A reference into the container: the first request for an area inserts a null entry, which
    // the assignment below fills. FSideBars must not gain another entry in between, or the
    // reference may dangle.
    TPanelSideBar*& bar = FSideBars[int(Area)];
    if (!bar) {
        bar = new TPanelSideBar(this, Area, FWindow);
        // The cast works because Qt gives the dock areas and the toolbar areas the same values for
        // the same sides.
        FWindow->addToolBar(Qt::ToolBarArea(int(Area)), bar);
        // Shown with its first button.
        bar->hide();
    }
    return bar;
}

bool TToolPanels::IsPanelPinned(const QString& Name) const {
    TPanel* p = Find(Name);
    return p && p->Pinned;
}

void TToolPanels::SlidePanelOut(const QString& Name) {
    TPanel* p = Find(Name);
    if (!p || !p->Pinned)
        return;
    if (FSlidePanel == Name && FSlideOut && FSlideOut->isVisible())
        return;
    HideSlideOut();
    MakeForm(*p);
    // The panel's content lies over the document area at its side until it loses the focus.
    auto* frame = new QFrame(FWindow);
    frame->setObjectName(QStringLiteral("slideOut"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(p->Info.Caption, frame), 1);
    auto* unpin = new TGlyphButton(TGlyphButton::gUnpin, QStringLiteral("btnUnpin"),
                                   QStringLiteral("Dock"), frame);
    // Queued: the button's own frame goes with the unpinning.
    connect(unpin, &QToolButton::clicked, this, [this, Name] {
        QMetaObject::invokeMethod(
            this, [this, Name] { SetPanelPinned(Name, false); }, Qt::QueuedConnection);
    });
    titleRow->addWidget(unpin);
    layout->addLayout(titleRow);
    // Adding Holder to this layout takes it out of the dock. It is the same widget as before, so
    // the form keeps its state, and HideSlideOut has to give it back.
    layout->addWidget(p->Holder, 1);
    p->Holder->show();
    QWidget* central = FWindow->centralWidget();
    const QRect area =
        central ? QRect(central->mapTo(FWindow, QPoint(0, 0)), central->size()) : FWindow->rect();
    // A third of the document area, but not less than 200 wide or 120 high. An area of 1200 by 600
    // gives 400 and 200; one that is 450 wide gives 200 instead of 150.
    const int w = std::max(200, area.width() / 3);
    const int h = std::max(120, area.height() / 3);
    QRect r = area;
    if (p->PinArea == Qt::LeftDockWidgetArea)
        r.setWidth(w);
    else if (p->PinArea == Qt::RightDockWidgetArea)
        r.setLeft(area.right() - w);
    else if (p->PinArea == Qt::TopDockWidgetArea)
        r.setHeight(h);
    else
        r.setTop(area.bottom() - h);
    frame->setGeometry(r);
    frame->show();
    frame->raise();
    // Both members are set before the focus moves, so that SlideFocusChanged already knows the
    // frame and sees the new focus as lying inside it.
    FSlideOut = frame;
    FSlidePanel = Name;
    // If no control takes the focus, the form or the Holder gets it. The slide-out closes when the
    // focus moves elsewhere and hears Escape through the focused widget, so the focus has to start
    // inside.
    if (!FocusFirstControl(p->Form ? p->Form.data() : p->Holder))
        (p->Form ? p->Form.data() : p->Holder)->setFocus();
    frame->installEventFilter(this);
    // Connected once and kept for later slide-outs; the handler does nothing while no frame is
    // out.
    if (!FFocusConnection)
        FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                                   [this](QWidget*, QWidget* Now) { SlideFocusChanged(Now); });
}

void TToolPanels::SlideFocusChanged(QWidget* Now) {
    // Now is null when no widget of the program has the focus, as after switching to another
    // program; the slide-out stays open then.
    if (!FSlideOut || !FSlideOut->isVisible() || !Now)
        return;
    // isAncestorOf stops at window borders, so a dialog opened from the panel counts as outside,
    // and the panel slides in when the dialog takes the focus.
    if (Now != FSlideOut && !FSlideOut->isAncestorOf(Now))
        HideSlideOut();
}

void TToolPanels::HideSlideOut() {
    if (!FSlideOut)
        return;
    // Taken first: moving the content moves the focus, which comes back here.
    QPointer<QWidget> frame = FSlideOut;
    const QString name = FSlidePanel;
    FSlideOut = nullptr;
    FSlidePanel.clear();
    // The content goes back into its dock panel, which stays hidden while the panel is pinned.
    if (TPanel* p = Find(name))
        p->Dock->setWidget(p->Holder);
    if (frame) {
        frame->hide();
        // Deleted later because the frame may be handling the Escape key that led here. The Holder
        // has to be back in its dock by then, since the frame deletes its children with it.
        frame->deleteLater();
    }
}

bool TToolPanels::eventFilter(QObject* Watched, QEvent* Event) {
    // The frame gets the key only after the focused control inside has left it unused. Returning
    // true ends its way here, so the window does not see the same Escape.
    if (Watched == FSlideOut && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        HideSlideOut();
        if (OnFocusEditor)
            OnFocusEditor();
        return true;
    }
    // A key reaches the panel itself only when the focused control inside left it unused:
    // Escape then goes back to the document. Controls that use it (a list's inline rename, a
    // completion popup, a search box that clears) took it before; a terminal keeps it.
    if (Event->type() == QEvent::KeyPress && qobject_cast<QDockWidget*>(Watched)) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const QWidget* focus = QApplication::focusWidget();
        // Only a plain Escape counts, and only if the focus lies inside this dock and there is an
        // editor callback. With a modifier, or in a control for which KeepsItsKeys is true, the
        // event goes on as usual.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && focus &&
            static_cast<QWidget*>(Watched)->isAncestorOf(focus) && !KeepsItsKeys(focus) &&
            OnFocusEditor) {
            FocusDocument();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// One line per panel in table order, such as "dockPanelLibrary pinned-right open" or
// "dockPanelDebug bottom open tabs=*dockPanelDebug,dockPanelOutput". Run-time panels have no line
// of their own but can appear among the tabs.
QStringList TToolPanels::DescribeLayout() const {
    QStringList lines;
    for (TPanel* p : FPanels) {
        QString place;
        if (p->Pinned)
            place = QStringLiteral("pinned-") + AreaName(p->PinArea);
        else if (p->Dock->isFloating())
            place = QStringLiteral("float");
        else
            place = AreaName(FWindow->dockWidgetArea(p->Dock));
        QString line =
            p->Info.Name + QLatin1Char(' ') + place + QLatin1Char(' ') +
            (IsPanelOpen(p->Info.Name) ? QStringLiteral("open") : QStringLiteral("closed"));
        if (!p->Pinned && !p->Dock->isFloating() && p->Dock->isVisibleTo(FWindow)) {
            const QList<QDockWidget*> group = TabGroupOf(p->Dock);
            if (group.size() > 1) {
                // Tab order is the user's to change by dragging; the group and its front tab
                // are what a layout keeps.
                QStringList names;
                for (QDockWidget* d : group)
                    names << (d == group[0] ? QStringLiteral("*") : QString()) + d->objectName();
                // The front tab stays first with its star and the others are sorted, so dragging
                // tabs about does not change the text. The group has at least two names here, so
                // begin() + 1 is in range.
                std::sort(names.begin() + 1, names.end());
                line += QStringLiteral(" tabs=") + names.join(QLatin1Char(','));
            }
        }
        lines << line;
    }
    return lines;
}

QString ListMainMenuItems(const QMenuBar* Bar) {
    QString out;
    // A std::function, since the lambda has to call itself by name; a plain auto variable could
    // not be used in its own initialiser.
    const std::function<void(const QList<QAction*>&, int)> walk =
        [&](const QList<QAction*>& Actions, int Depth) {
            for (QAction* a : Actions) {
                if (a->isSeparator())
                    continue;
                QString caption = a->text();
                QString plain;
                for (qsizetype i = 0; i < caption.size(); ++i) {
                    // A single ampersand marks the shortcut letter and is dropped, while a double
                    // one stands for a real ampersand: "&Save && Exit" becomes "Save & Exit".
                    if (caption[i] == QLatin1Char('&')) {
                        if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                            plain += QLatin1Char('&');
                            ++i;
                        }
                        continue;
                    }
                    plain += caption[i];
                }
                out += QString(Depth * 4, QLatin1Char(' ')) + plain + QLatin1Char('\n');
                // Submenus are read as they stand. Entries that a menu adds when it is about to
                // open are not listed unless it has been opened before.
                if (QMenu* m = a->menu())
                    walk(m->actions(), Depth + 1);
            }
        };
    // Without a menu bar the result is an empty string.
    if (Bar)
        walk(Bar->actions(), 0);
    return out;
}
