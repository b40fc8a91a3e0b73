// The widgets a dock site shows its zone tree with: a splitter per split, a tab bar over a stack
// of panels per tab group, kept across rebuilds so that a change moves widgets instead of making
// new ones. Also the user's side: tab selection, moves, closes, dragging tabs out and splitters.
#include "platform/docksite.h"
#include "platform/docksite_p.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QSet>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Flat tabs: the selected one in the text background with a bar along its top, in the
// selection colour while its group holds the active panel, grey otherwise.
class TDockTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Takes over two elements and passes the rest to the base style: the label of a selected tab
    // is drawn by the base with a changed palette, and the shape of a tab is painted here in full.
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override {
        // Both casts may give null: the option of another element is no tab option, and the widget
        // may be no TDockTabBar. The branches below test tab, and the colour helpers accept a null
        // bar.
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(Option);
        const auto* bar = dynamic_cast<const TDockTabBar*>(Widget);
        // The selected tab lies on a background of its own (the text background unless the
        // site was given one): its caption takes the colour chosen with it, which reads there
        // also where the site's window colour is dark and the selected tab light. The others lie
        // on the site's window colour in its window text.
        if (Element == CE_TabBarTabLabel && tab && (tab->state & State_Selected)) {
            // The option comes in const, so the caption colour is changed in a copy. WindowText is
            // the role the label is drawn with, so the selected colour has to be put there.
            QStyleOptionTab label = *tab;
            label.palette.setColor(QPalette::WindowText, SelectedText(bar, tab->palette));
            QProxyStyle::drawControl(Element, &label, Painter, Widget);
            return;
        }
        if (Element != CE_TabBarTabShape || !tab) {
            QProxyStyle::drawControl(Element, Option, Painter, Widget);
            return;
        }
        const QPalette& pal = tab->palette;
        const QRect r = tab->rect;
        const bool selected = tab->state & State_Selected;
        const bool hover = tab->state & State_MouseOver;
        const bool activeGroup = bar && bar->FActiveGroup;
        Painter->save();
        QColor back = pal.color(QPalette::Window);
        if (selected)
            back = SelectedBack(bar, pal);
        else if (hover)
            back = back.lighter(106);
        Painter->fillRect(r, back);
        Painter->setPen(pal.color(QPalette::Mid));
        Painter->drawLine(r.topRight(), r.bottomRight());
        // The selected tab gets a strip two pixels high and no line along its bottom, so it runs
        // into the page below. The other tabs get the bottom line, which sets them off from the
        // page.
        if (selected)
            Painter->fillRect(QRect(r.left(), r.top(), r.width(), 2),
                              activeGroup ? pal.color(QPalette::Highlight)
                                          : pal.color(QPalette::Dark));
        else
            Painter->drawLine(r.bottomLeft(), r.bottomRight());
        Painter->restore();
    }

    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget) const override {
        if (Element == PE_FrameTabBarBase) {
            Painter->save();
            Painter->setPen(Option->palette.color(QPalette::Mid));
            Painter->drawLine(Option->rect.bottomLeft(), Option->rect.bottomRight());
            Painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
    }

    int pixelMetric(PixelMetric Metric, const QStyleOption* Option,
                    const QWidget* Widget) const override {
        // Without a shift the selected tab sits exactly where the others do, so selecting a tab
        // moves neither its caption nor its neighbours.
        if (Metric == PM_TabBarTabShiftVertical || Metric == PM_TabBarTabShiftHorizontal)
            return 0;
        return QProxyStyle::pixelMetric(Metric, Option, Widget);
    }

private:
    // An invalid colour means that the site was given none. That case, a null bar and a bar
    // without a site all end in the palette's Base colour; SelectedText falls back to Text in the
    // same way.
    static QColor SelectedBack(const TDockTabBar* Bar, const QPalette& Palette) {
        const QColor c = Bar && Bar->FSite ? Bar->FSite->SelectedTabBack() : QColor();
        return c.isValid() ? c : Palette.color(QPalette::Base);
    }
    static QColor SelectedText(const TDockTabBar* Bar, const QPalette& Palette) {
        const QColor c = Bar && Bar->FSite ? Bar->FSite->SelectedTabText() : QColor();
        return c.isValid() ? c : Palette.color(QPalette::Text);
    }
};

// One style for the tab bars of every site, over the program's own style, freed with the
// application.
QStyle* DockTabStyle() {
    // The QPointer turns null when the application deletes the style, so a later call would build
    // a new one instead of returning a dead pointer.
    static QPointer<QStyle> style;
    if (!style) {
        // A proxy style takes ownership of its base, so it gets a fresh instance made by name and
        // not the application's own style object. If the factory knows no such name it returns
        // null, and the proxy without a base falls back on the application's style.
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = base ? new TDockTabStyle(base) : new TDockTabStyle();
        // QWidget::setStyle does not take ownership, so the application is made the owner here.
        style->setParent(qApp);
    }
    return style;
}

// A thin line between two zones, easy to grab.
class TDockSplitterHandle : public QSplitterHandle {
public:
    TDockSplitterHandle(Qt::Orientation Orientation, TDockSplitter* Parent)
        : QSplitterHandle(Orientation, Parent), FSplitter(Parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(underMouse() ? QPalette::Dark : QPalette::Mid));
        // A horizontal splitter has its children side by side, so its handle is an upright strip
        // and the line runs from top to bottom; in a vertical splitter it runs across.
        if (orientation() == Qt::Horizontal)
            painter.drawLine(width() / 2, 0, width() / 2, height());
        else
            painter.drawLine(0, height() / 2, width(), height() / 2);
    }
    void enterEvent(QEnterEvent* Event) override {
        // The line is darker under the mouse, so entering and leaving must each ask for a repaint.
        update();
        QSplitterHandle::enterEvent(Event);
    }
    void leaveEvent(QEvent* Event) override {
        update();
        QSplitterHandle::leaveEvent(Event);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        FMoved = false;
        QSplitterHandle::mousePressEvent(Event);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        // FMoved is set by a move with the left button down, so a plain click on the handle ends
        // without a notice to the site.
        if (Event->buttons() & Qt::LeftButton)
            FMoved = true;
        QSplitterHandle::mouseMoveEvent(Event);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // The base handler goes first, so the splitter has finished its own handling of the drag
        // when DragEnded tells the site.
        QSplitterHandle::mouseReleaseEvent(Event);
        // One notice for a whole drag, not one per mouse move.
        if (FMoved)
            FSplitter->DragEnded();
        FMoved = false;
    }

private:
    TDockSplitter* FSplitter;
    bool FMoved = false;
};

} // namespace

// ---- TDockZone and its widget

TDockZone::~TDockZone() {
    // The widget can outlive its zone, because the site keeps widgets until the next rebuild.
    // Clearing its back pointer keeps later mouse and resize events from reaching a destroyed
    // zone.
    Retarget(FWidget, this, nullptr);
}

// Changes the back pointer only where it still names From, so a widget that has been given to
// another zone meanwhile is left alone. A group holds the pointer twice, in itself and in its bar,
// and both must change together. A null Widget fails both casts and nothing happens.
void TDockZone::Retarget(QWidget* Widget, TDockZone* From, TDockZone* To) {
    if (auto* group = dynamic_cast<TDockTabGroup*>(Widget)) {
        if (group->FZone == From) {
            group->FZone = To;
            group->FBar->FZone = To;
        }
    } else if (auto* splitter = dynamic_cast<TDockSplitter*>(Widget)) {
        if (splitter->FZone == From)
            splitter->FZone = To;
    }
}

// ---- TDockTabCloseButton

TDockTabCloseButton::TDockTabCloseButton(QWidget* Parent) : QAbstractButton(Parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(QApplication::translate("TDockSite", "Close"));
    resize(sizeHint());
}

QSize TDockTabCloseButton::sizeHint() const {
    // The metrics depend on the style in force, so the button is polished before they are read.
    ensurePolished();
    return QSize(style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
                 style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this));
}

void TDockTabCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption opt;
    opt.initFrom(this);
    // The state flags tell the style how to draw the cross: raised under the mouse, sunken while
    // pressed.
    opt.state |= QStyle::State_AutoRaise;
    if (isEnabled() && underMouse() && !isDown())
        opt.state |= QStyle::State_Raised;
    if (isDown())
        opt.state |= QStyle::State_Sunken;
    if (const auto* bar = qobject_cast<const QTabBar*>(parentWidget())) {
        const int index = bar->currentIndex();
        const auto side = QTabBar::ButtonPosition(
            style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
        // The button does not know its tab's index. It counts as selected when the button stored
        // on the current tab, on the style's close side, is this one.
        if (index >= 0 && bar->tabButton(index, side) == this)
            opt.state |= QStyle::State_Selected;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorTabClose, &opt, &painter, this);
}

void TDockTabCloseButton::enterEvent(QEnterEvent* Event) {
    update();
    QAbstractButton::enterEvent(Event);
}

void TDockTabCloseButton::leaveEvent(QEvent* Event) {
    update();
    QAbstractButton::leaveEvent(Event);
}

// ---- TDockDropIndicator

TDockDropIndicator::TDockDropIndicator(QWidget* Parent) : QWidget(Parent) {
    // The indicator covers the group under the pointer during a drag, so mouse events have to pass
    // through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TDockDropIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Highlight);
    // An alpha of 70 out of 255 leaves the widgets underneath readable.
    fill.setAlpha(70);
    painter.fillRect(rect(), fill);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The pen is two pixels wide and centred on the rectangle's edge; moving the edge in by one
    // keeps the frame from being cut off at the widget's border.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

// ---- TDockTabBar

TDockTabBar::TDockTabBar(TDockSite* Site, QWidget* Parent) : QTabBar(Parent), FSite(Site) {
    setStyle(DockTabStyle());
    setDocumentMode(true);
    setMovable(true);
    setExpanding(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

void TDockTabBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::MiddleButton) {
        // A middle press just remembers its tab and is kept from QTabBar. The close follows on
        // release, and only over the same index, so sliding off the tab cancels it.
        FMiddleIndex = tabAt(Event->position().toPoint());
        Event->accept();
        return;
    }
    if (Event->button() == Qt::LeftButton) {
        FPressPos = Event->position().toPoint();
        FPressIndex = tabAt(FPressPos);
        FDragging = false;
    }
    // The base handler runs first because it may change the current tab, and the call below passes
    // currentIndex(). If the tab did change, currentChanged has already led to TabSelected, and
    // the second call just activates the same panel again.
    QTabBar::mousePressEvent(Event);
    // A click on the tab that is selected already still makes its panel the active one.
    if (Event->button() == Qt::LeftButton && FPressIndex >= 0 && FSite && FZone)
        FSite->TabSelected(FZone, currentIndex());
}

void TDockTabBar::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint global = Event->globalPosition().toPoint();
    // Once the dock drag runs, moves go to the site and no longer to QTabBar, whose own move has
    // been ended.
    if (FDragging) {
        if (FSite)
            FSite->MoveTabDrag(global);
        return;
    }
    if ((Event->buttons() & Qt::LeftButton) && FPressIndex >= 0 && FSite && FZone) {
        const QPoint p = Event->position().toPoint();
        // The pointer must leave the bar by a margin, so that a slightly unsteady reorder does not
        // become a dock drag. With a drag distance of 10 and a bar 30 high the margin is 15: y =
        // 45 still reorders, y = 46 or y = -16 starts the drag.
        const int margin = std::max(QApplication::startDragDistance(), height() / 2);
        if (p.y() < -margin || p.y() > height() + margin || p.x() < -margin ||
            p.x() > width() + margin) {
            // Out of the bar: the bar's own move ends where the tab is, the dock drag begins.
            const QPoint inside(std::clamp(p.x(), 0, std::max(width() - 1, 0)), height() / 2);
            // QTabBar gets a made-up release at a point within the bar, its x clamped and its y at
            // mid height. Without it the base class would go on believing that a tab is being
            // moved.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside),
                                QPointF(mapToGlobal(inside)), Qt::LeftButton, Qt::NoButton,
                                Event->modifiers());
            QTabBar::mouseReleaseEvent(&release);
            // The press made the dragged tab the current one and a reorder keeps it current, so
            // the current index finds it even if it has changed places since the press.
            TDockZone* tab = FZone->Child(currentIndex());
            if (!tab || !tab->Panel())
                return;
            FDragging = true;
            // The bar takes no focus, so Escape would go to another widget. The grab brings it to
            // keyPressEvent; StopDrag must release the keyboard again on both ways out, drop and
            // cancel.
            grabKeyboard();
            // BeginTabDrag has to come first, since MoveTabDrag looks for a target for the panel
            // stored there. The immediate move shows the indicator without waiting for the next
            // mouse event.
            FSite->BeginTabDrag(tab->Panel());
            FSite->MoveTabDrag(global);
            return;
        }
    }
    QTabBar::mouseMoveEvent(Event);
}

void TDockTabBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::MiddleButton) {
        const int index = tabAt(Event->position().toPoint());
        const bool same = index >= 0 && index == FMiddleIndex;
        // The index is reset before the site is called, because closing a panel may rebuild the
        // tabs; the handler returns right after the call.
        FMiddleIndex = -1;
        Event->accept();
        if (same && FSite && FZone)
            FSite->TabCloseRequested(FZone, index);
        return;
    }
    if (FDragging && Event->button() == Qt::LeftButton) {
        StopDrag(Event->globalPosition().toPoint(), true);
        return;
    }
    FPressIndex = -1;
    QTabBar::mouseReleaseEvent(Event);
}

void TDockTabBar::keyPressEvent(QKeyEvent* Event) {
    if (FDragging && Event->key() == Qt::Key_Escape) {
        // The empty point is not used: with Drop false, EndTabDrag cleans up and returns before it
        // looks for a target.
        StopDrag(QPoint(), false);
        return;
    }
    QTabBar::keyPressEvent(Event);
}

void TDockTabBar::contextMenuEvent(QContextMenuEvent* Event) {
    // The index is -1 over the empty part of the bar. The event is accepted there too, so it does
    // not travel on to the parent widget, but no popup is asked for.
    const int index = tabAt(Event->pos());
    Event->accept();
    if (index >= 0 && FSite && FZone)
        FSite->TabPopup(FZone, index, Event->globalPos());
}

// The site may rebuild and retire this bar in EndTabDrag: nothing of it is used afterwards.
void TDockTabBar::StopDrag(QPoint GlobalPos, bool Drop) {
    FDragging = false;
    FPressIndex = -1;
    releaseKeyboard();
    if (FSite)
        FSite->EndTabDrag(GlobalPos, Drop);
}

// ---- TDockTabGroup

TDockTabGroup::TDockTabGroup(TDockSite* Site, QWidget* Parent)
    : QWidget(Parent), FSite(Site), FBar(new TDockTabBar(Site, this)),
      FStack(new QStackedWidget(this)), FBlank(new QWidget(FStack)) {
    // FBlank is the first page, so the stack has something to show before the first Sync. It was
    // created with FStack as its parent, which relies on FStack being declared before FBlank in
    // the class.
    FStack->addWidget(FBlank);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar shares its row with the button that lists every tab of the group.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(FBar, 1);
    FTabList = new QToolButton(this);
    FTabList->setObjectName(QStringLiteral("tabList"));
    FTabList->setArrowType(Qt::DownArrow);
    FTabList->setAutoRaise(true);
    // A click on it leaves the focus in the document.
    FTabList->setFocusPolicy(Qt::NoFocus);
    FTabList->setToolTip(QStringLiteral("Tabs"));
    row->addWidget(FTabList);
    QObject::connect(FTabList, &QToolButton::clicked, this, [this] {
        if (FSite && FZone)
            FSite->ShowTabListMenu(FZone);
    });
    layout->addLayout(row);
    layout->addWidget(FStack, 1);
    // Below its tab bar's own minimum: a narrow column scrolls its tabs instead of refusing.
    setMinimumSize(48, 48);
    // Sync changes the current index itself while it inserts, removes and selects tabs. FSyncing
    // keeps those signals from being taken for a choice of the user and written back into the
    // zone.
    QObject::connect(FBar, &QTabBar::currentChanged, this, [this](int Index) {
        if (!FSyncing && FSite && FZone)
            FSite->TabSelected(FZone, Index);
    });
    QObject::connect(FBar, &QTabBar::tabMoved, this, [this](int From, int To) {
        if (FSyncing)
            return;
        // The bar has already moved the tab when this signal comes. FTabPanels must follow before
        // the site is called, since TDockSite::TabMoved compares it with the zone's order, which
        // is still the old one.
        if (From >= 0 && From < FTabPanels.size() && To >= 0 && To < FTabPanels.size())
            FTabPanels.move(From, To);
        if (FSite && FZone)
            FSite->TabMoved(FZone, From, To);
    });
}

void TDockTabGroup::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The zone remembers the size its widget has on screen. BuildWidget gives it to a replacement
    // group, and ApplyShares falls back on a split's remembered size in the same way.
    if (FZone) {
        FZone->FWidth = width();
        FZone->FHeight = height();
    }
}

// Works in this order: remove tabs, put the rest in the zone's order, refresh texts and buttons,
// fill the stack, clear out foreign pages, select. FSyncing stays set until the end, so the bar's
// signals do not come back to the site in between.
void TDockTabGroup::Sync(TDockZone* Zone) {
    FSyncing = true;
    QList<TDockPanel*> want;
    want.reserve(Zone->ChildCount());
    for (int i = 0; i < Zone->ChildCount(); ++i)
        want.append(Zone->Child(i)->Panel());
    const QSet<QWidget*> wanted(want.cbegin(), want.cend());
    const auto side = QTabBar::ButtonPosition(
        FBar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, FBar));
    // A change to the group touches only the tabs it concerns: a bar lays out all its tabs (and
    // measures their texts) for every tab inserted or removed while it is on screen, so it is
    // hidden during the edits and lays them out once when shown again.
    bool edits = want.size() != FTabPanels.size();
    // The first position that differs is enough to know that tabs will be inserted, removed or
    // moved. A panel that has been deleted reads as null here and also counts as a difference.
    for (int i = 0; i < want.size() && !edits; ++i)
        edits = FTabPanels[i] != want[i];
    // A bar that is not visible, for example in a group not shown yet, is left as it is, so the
    // show() at the end does not turn on a bar that this method did not hide.
    const bool hideBar = edits && FBar->isVisible();
    if (hideBar)
        FBar->hide();
    bool changed = false;
    // Runs backwards, so a removal does not shift the indexes still to be visited. The bar and
    // FTabPanels are cut at the same index and stay parallel; entries whose panel was deleted go
    // too.
    for (int i = int(FTabPanels.size()) - 1; i >= 0; --i)
        if (!FTabPanels[i] || !wanted.contains(FTabPanels[i].data())) {
            FBar->removeTab(i);
            FTabPanels.removeAt(i);
            changed = true;
            if (FSite)
                ++FSite->FTabEdits;
        }
    // After step i the first i + 1 tabs are right. From A, B, C to C, A, B the first step finds C
    // at 2 and moves it to 0, and the other two then match: one edit instead of three new tabs.
    for (int i = 0; i < want.size(); ++i) {
        if (i < FTabPanels.size() && FTabPanels[i] == want[i])
            continue;
        int from = -1;
        for (int j = i + 1; j < FTabPanels.size() && from < 0; ++j)
            if (FTabPanels[j] == want[i])
                from = j;
        if (from >= 0) {
            // The move makes the bar emit tabMoved, but the handler returns at once while FSyncing
            // is set, so FTabPanels is moved by hand on the next line.
            FBar->moveTab(from, i);
            FTabPanels.move(from, i);
        } else {
            FBar->insertTab(i, want[i]->Caption());
            FTabPanels.insert(i, want[i]);
        }
        changed = true;
        if (FSite)
            ++FSite->FTabEdits;
    }
    // A bar that is not on screen yet does not tell its layout that its height changed.
    if (changed)
        FBar->updateGeometry();
    QSet<QWidget*> inStack;
    for (int i = 0; i < FStack->count(); ++i)
        inStack.insert(FStack->widget(i));
    for (int i = 0; i < want.size(); ++i) {
        TDockPanel* panel = want[i];
        // Texts, hints and visibility are set only where they differ, because setting them can
        // make the bar lay out its tabs again.
        if (FBar->tabText(i) != panel->Caption())
            FBar->setTabText(i, panel->Caption());
        if (FBar->tabToolTip(i) != panel->Hint())
            FBar->setTabToolTip(i, panel->Hint());
        // A hidden tab stays in the bar, merely invisible, so that the bar's indexes go on
        // matching the zone's child indexes.
        const bool shown = !Zone->Child(i)->FHidden;
        if (FBar->isTabVisible(i) != shown)
            FBar->setTabVisible(i, shown);
        QWidget* button = FBar->tabButton(i, side);
        if (panel->CloseButton() && !button) {
            auto* close = new TDockTabCloseButton(FBar);
            // The handler looks up its tab at the time of the click. An index captured here would
            // go wrong as soon as a tab before it was moved or closed. It returns right after the
            // request, which may have changed the tabs the loop runs over.
            QObject::connect(close, &QAbstractButton::clicked, this, [this, close, side] {
                for (int t = 0; t < FBar->count(); ++t)
                    if (FBar->tabButton(t, side) == close) {
                        if (FSite && FZone)
                            FSite->TabCloseRequested(FZone, t);
                        return;
                    }
            });
            FBar->setTabButton(i, side, close);
        } else if (!panel->CloseButton() && button) {
            FBar->setTabButton(i, side, nullptr);
            // Taking a button off a tab does not delete it, so that is done here. It is put off to
            // the event loop because Sync might be running as a result of this button's own click.
            button->deleteLater();
        }
        if (!inStack.contains(panel))
            FStack->addWidget(panel);
    }
    for (int i = FStack->count() - 1; i >= 0; --i) {
        QWidget* w = FStack->widget(i);
        if (w == FBlank || wanted.contains(w))
            continue;
        // removeWidget takes the page out of the stack's layout but leaves the stack as its
        // parent. A panel without a zone is therefore parked with the site; otherwise it would be
        // destroyed together with this group.
        FStack->removeWidget(w);
        // A panel docked elsewhere is taken by its own group; an undocked one is parked.
        auto* panel = dynamic_cast<TDockPanel*>(w);
        if (panel && FSite && panel->Site() == FSite && !panel->Zone())
            FSite->ParkPanel(panel);
    }
    // With every tab hidden (or none) the group shows an empty page.
    const int active = Zone->ActiveTab();
    if (active >= 0 && active < want.size() && !Zone->Child(active)->FHidden) {
        FBar->setCurrentIndex(active);
        FStack->setCurrentWidget(want[active]);
    } else {
        if (FStack->indexOf(FBlank) < 0)
            FStack->addWidget(FBlank);
        FStack->setCurrentWidget(FBlank);
    }
    // The bar returns after all edits and the selection are done, and FSyncing is cleared last, so
    // signals caused by showing it are held back as well.
    if (hideBar)
        FBar->show();
    FSyncing = false;
}

// ---- TDockSplitter

TDockSplitter::TDockSplitter(TDockSite* Site, QWidget* Parent) : QSplitter(Parent), FSite(Site) {
    // A drag of a handle stops at a child's minimum size instead of folding the child away.
    setChildrenCollapsible(false);
    setHandleWidth(5);
    // Each move of a handle goes into the zones' shares at once, while DragEnded reports the
    // change to the site once at the end.
    QObject::connect(this, &QSplitter::splitterMoved, this, [this] {
        if (FSite && FZone && !FApplying)
            FSite->SplitterMoved(FZone);
    });
}

void TDockSplitter::DragEnded() {
    if (FSite && FZone)
        FSite->Changed(false);
}

QSplitterHandle* TDockSplitter::createHandle() {
    return new TDockSplitterHandle(orientation(), this);
}

void TDockSplitter::resizeEvent(QResizeEvent* Event) {
    // The base class first spreads the new length in its own way; ApplyShares then sets the sizes
    // from the stored shares. A splitter without a zone has been retired and keeps what the base
    // class did.
    QSplitter::resizeEvent(Event);
    if (!FZone)
        return;
    FZone->FWidth = width();
    FZone->FHeight = height();
    if (FSite)
        FSite->ApplyShares(FZone);
}

// ---- TDockSite: widgets

QWidget* TDockSite::BuildWidget(TDockZone* Zone, QList<QWidget*>& Used) {
    // Returns the widget for a zone and, for a split, for the zones below it. A widget is reused
    // if it has the right type and belongs to this site. The recursion ends at tab groups, whose
    // panels Sync places.
    if (Zone->FKind == zkTabs) {
        auto* group = dynamic_cast<TDockTabGroup*>(Zone->FWidget.data());
        if (!group || group->FSite != this) {
            group = new TDockTabGroup(this, this);
            // The replaced widget may live on for a while, in this site or another, so it must
            // stop pointing at the zone before the zone points to the new one.
            TDockZone::Retarget(Zone->FWidget, Zone, nullptr);
            Zone->FWidget = group;
            // The group has no zone yet at this point, so a resize event from here cannot write
            // into the zone's remembered size.
            group->resize(Zone->FWidth, Zone->FHeight);
        }
        group->FZone = Zone;
        group->FBar->FZone = Zone;
        Used.append(group);
        group->Sync(Zone);
        return group;
    }
    auto* splitter = dynamic_cast<TDockSplitter*>(Zone->FWidget.data());
    if (!splitter || splitter->FSite != this) {
        splitter = new TDockSplitter(this, this);
        TDockZone::Retarget(Zone->FWidget, Zone, nullptr);
        Zone->FWidget = splitter;
    }
    splitter->setOrientation(Zone->FKind == zkHorz ? Qt::Horizontal : Qt::Vertical);
    splitter->FZone = Zone;
    Used.append(splitter);
    for (int i = 0; i < Zone->ChildCount(); ++i) {
        TDockZone* child = Zone->Child(i);
        QWidget* w = BuildWidget(child, Used);
        // A child already in its place is not touched. Otherwise insertWidget moves or adopts it,
        // which also takes it out of a splitter it was in before.
        if (splitter->indexOf(w) != i)
            splitter->insertWidget(i, w);
        w->setVisible(child->Visible());
    }
    return splitter;
}

void TDockSite::UpdateLayout() {
    // While updates are held back, or from within a build, the request is only noted. Building
    // again inside a build would change the tree of widgets under the running recursion.
    if (FUpdateCount > 0 || FBuilding) {
        FLayoutPending = true;
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // The focus is remembered only if it lies inside this site, and by a guarded pointer, since
    // the rebuild may lead to the widget's deletion.
    QPointer<QWidget> keepFocus = focus && isAncestorOf(focus) ? focus : nullptr;
    // Moving panels moves the focus, whose handler may select a tab and ask for another pass.
    for (int pass = 0; pass < 3; ++pass) {
        // The flag is cleared before the build, so that a request arriving during it shows up
        // afterwards and causes another pass. The limit of three ends a handler that asks again
        // each time; its last request then stays noted.
        FLayoutPending = false;
        BuildOnce();
        if (!FLayoutPending)
            break;
    }
    if (keepFocus && keepFocus->isVisible() && QApplication::focusWidget() != keepFocus)
        keepFocus->setFocus();
    // The panel that holds the focus is the active one, wherever the rebuild left the focus.
    FocusChanged(QApplication::focusWidget());
}

void TDockSite::BuildOnce() {
    FBuilding = true;
    ++FLayoutBuilds;
    QList<QWidget*> used;
    QWidget* top = BuildWidget(FRoot.get(), used);
    if (FTop != top) {
        if (FTop)
            FLayout->removeWidget(FTop);
        FLayout->addWidget(top);
        FTop = top;
    }
    top->show();
    // Widgets of zones that are gone: nothing docked is left in them by now.
    for (const QPointer<QWidget>& w : std::as_const(FZoneWidgets)) {
        // A widget from the previous pass that this pass did not use is retired. One that is still
        // in the list is kept, even if it now stands for a different zone.
        if (!w || used.contains(w.data()))
            continue;
        // Deletion comes later, through the event loop. Until then events may still arrive, and
        // the cleared zone pointers make their handlers do nothing.
        if (auto* group = dynamic_cast<TDockTabGroup*>(w.data())) {
            group->FZone = nullptr;
            group->FBar->FZone = nullptr;
        } else if (auto* splitter = dynamic_cast<TDockSplitter*>(w.data())) {
            splitter->FZone = nullptr;
        }
        // The search goes through all levels below the widget. Panels of this site without a zone
        // are moved to safety by parking, since deleting the widget would delete them as its
        // children.
        const QList<TDockPanel*> left = w->findChildren<TDockPanel*>();
        for (TDockPanel* panel : left)
            if (panel->FSite == this && !panel->FZone)
                ParkPanel(panel);
        w->hide();
        // Leaving its parent at once matters for a widget inside a splitter that is kept: it would
        // still count as a child there, and ApplyShares refuses a splitter whose count differs
        // from its zone's.
        if (w->parentWidget() != this)
            w->setParent(this);
        w->deleteLater();
    }
    FZoneWidgets.clear();
    for (QWidget* w : std::as_const(used))
        FZoneWidgets.append(w);
    ClearSizeSet(FRoot.get());
    // Shares are applied after the retired widgets have left their splitters, so that the child
    // counts agree.
    ApplyAllShares(FRoot.get());
    MarkActiveGroup();
    FBuilding = false;
}

// Turns shares into pixels. Three equal shares in 110 pixels with two handles of 5 leave a room of
// 100: the first two get 33 and the last the remaining 34, so rounding loses no pixel. It does
// nothing while splitter and zone disagree about the children.
void TDockSite::ApplyShares(TDockZone* Split) {
    auto* splitter = dynamic_cast<TDockSplitter*>(Split->FWidget.data());
    const int count = Split->ChildCount();
    if (!splitter || splitter->FZone != Split || splitter->count() != count || count == 0)
        return;
    const bool horizontal = Split->FKind == zkHorz;
    int extent = horizontal ? splitter->width() : splitter->height();
    // Before the first layout a splitter may have no length. The zone's remembered size stands in,
    // then 1000; the splitter scales the sizes to its real length, so the proportions are what
    // counts.
    if (extent <= 0)
        extent = horizontal ? Split->FWidth : Split->FHeight;
    if (extent <= 0)
        extent = 1000;
    // The room is at least one pixel per child, even when the handles alone would fill the length.
    const int room = std::max(extent - splitter->handleWidth() * (count - 1), count);
    QList<int> sizes;
    int given = 0;
    for (int i = 0; i < count; ++i) {
        const int size =
            i == count - 1 ? room - given : int(std::lround(Split->Child(i)->FDSize * room));
        // Rounding up can give the earlier children more than the room, which would leave a
        // negative rest for the last one.
        sizes.append(std::max(size, 0));
        given += sizes.last();
    }
    splitter->FApplying = true;
    splitter->setSizes(sizes);
    splitter->FApplying = false;
}

void TDockSite::ApplyAllShares(TDockZone* Zone) {
    if (Zone->FKind != zkHorz && Zone->FKind != zkVert)
        return;
    // A split goes before its children, since setting its sizes changes the lengths that the
    // splits below it divide.
    ApplyShares(Zone);
    for (int i = 0; i < Zone->ChildCount(); ++i)
        ApplyAllShares(Zone->Child(i));
}

// The reverse of ApplyShares: sizes of 300 and 700 become shares of 0.3 and 0.7. It updates the
// zones without a rebuild, as the widgets are already where the user put them.
void TDockSite::SplitterMoved(TDockZone* Split) {
    auto* splitter = dynamic_cast<TDockSplitter*>(Split->FWidget.data());
    if (!splitter || splitter->count() != Split->ChildCount())
        return;
    const QList<int> sizes = splitter->sizes();
    double total = 0;
    for (int size : sizes)
        total += size;
    // A splitter without any length yet would mean a division by zero; the shares stay as they
    // were.
    if (total <= 0)
        return;
    const bool horizontal = Split->FKind == zkHorz;
    for (int i = 0; i < sizes.size(); ++i) {
        TDockZone* child = Split->Child(i);
        child->FDSize = sizes[i] / total;
        (horizontal ? child->FWidth : child->FHeight) = sizes[i];
    }
}

void TDockSite::MarkActiveGroup() {
    TDockZone* activeGroup =
        FActivePanel && FActivePanel->FZone ? FActivePanel->FZone->FParent : nullptr;
    for (const QPointer<QWidget>& w : std::as_const(FZoneWidgets)) {
        auto* group = dynamic_cast<TDockTabGroup*>(w.data());
        if (!group)
            continue;
        // With no active panel activeGroup is null, and so is the zone of a retired group. The
        // first test keeps the two nulls from counting as a match.
        const bool active = group->FZone && group->FZone == activeGroup;
        if (group->FBar->FActiveGroup != active) {
            group->FBar->FActiveGroup = active;
            group->FBar->update();
        }
    }
}

void TDockSite::SetSelectedTabColors(const QColor& Back, const QColor& Text) {
    if (Back == FSelectedTabBack && Text == FSelectedTabText)
        return;
    FSelectedTabBack = Back;
    FSelectedTabText = Text;
    // TDockTabBar declares no meta object of its own, so findChildren can search only for QTabBar;
    // the cast then leaves out tab bars that belong to the panels' contents.
    for (QTabBar* bar : findChildren<QTabBar*>())
        if (dynamic_cast<TDockTabBar*>(bar))
            bar->update();
}

QTabBar* TDockSite::TabBar(TDockZone* Zone) const {
    if (!Zone || Zone->FKind != zkTabs)
        return nullptr;
    auto* group = dynamic_cast<TDockTabGroup*>(Zone->FWidget.data());
    // Gives null when the widget has been handed to another zone, so a caller does not get the bar
    // of a different group.
    return group && group->FZone == Zone ? group->FBar : nullptr;
}

QWidget* TDockSite::ZoneWidget(TDockZone* Zone) const {
    return Zone && Zone->FKind != zkPanel ? Zone->FWidget.data() : nullptr;
}

// ---- TDockSite: what the user does with tabs

void TDockSite::TabSelected(TDockZone* Group, int Index) {
    TDockZone* tab = Group->Child(Index);
    if (!tab || !tab->FPanel)
        return;
    TDockPanel* panel = tab->FPanel;
    // A new selection just turns the page in the stack, without a rebuild. The panel is activated
    // below even when the tab was selected already, which is what a click in an inactive group
    // needs.
    if (Group->FActiveTab != Index) {
        Group->FActiveTab = Index;
        if (auto* group = dynamic_cast<TDockTabGroup*>(Group->FWidget.data()))
            group->FStack->setCurrentWidget(panel);
    }
    SetActivePanel(panel);
    // A panel that is not on screen cannot take the focus usefully; it has still become the active
    // one above.
    if (panel->isVisible())
        panel->setFocus(Qt::MouseFocusReason);
}

void TDockSite::TabMoved(TDockZone* Group, int From, int To) {
    const int count = Group->ChildCount();
    auto* group = dynamic_cast<TDockTabGroup*>(Group->FWidget.data());
    // A bar that no longer shows the group (changes waiting for a rebuild) is put right instead.
    if (From < 0 || From >= count || To < 0 || To >= count || !group ||
        group->FTabPanels.size() != count || Group->Child(From)->FPanel != group->FTabPanels[To]) {
        // For a move from 0 to 2 in A, B, C the bar's list is already B, C, A while the zone still
        // has the old order, so child 0 and tab 2 must be the same panel. Where they are not, the
        // rebuild sets the bar by the zone.
        UpdateLayout();
        return;
    }
    if (From == To)
        return;
    // The active tab is remembered as a zone, because the move shifts indexes. If C at 2 is active
    // and A goes from 0 to 2, C ends at 1, and Index() finds it there.
    TDockZone* active = Group->Child(Group->FActiveTab);
    std::unique_ptr<TDockZone> zone = std::move(Group->FChildren[size_t(From)]);
    Group->FChildren.erase(Group->FChildren.begin() + From);
    // To is the tab's final position, counted without the tab in its old place, so it fits the
    // list after the erase and needs no correction when moving to the right.
    Group->FChildren.insert(Group->FChildren.begin() + To, std::move(zone));
    Group->FActiveTab = active ? active->Index() : -1;
    Changed(false);
}

void TDockSite::TabCloseRequested(TDockZone* Group, int Index) {
    TDockZone* tab = Group->Child(Index);
    // The request goes to the panel, and the tab is not removed here; it goes when a later Sync no
    // longer finds the panel in the zone.
    if (tab && tab->FPanel)
        tab->FPanel->ClosePanel();
}

void TDockSite::TabPopup(TDockZone* Group, int Index, QPoint GlobalPos) {
    TDockZone* tab = Group->Child(Index);
    if (tab && tab->FPanel && tab->FPanel->OnHeaderPopup)
        tab->FPanel->OnHeaderPopup(tab->FPanel, GlobalPos);
}

TDockSite::TDropTarget TDockSite::DropTargetAt(QPoint GlobalPos, TDockPanel* Dragged) const {
    // Returns a target with a null Zone wherever the panel cannot land: outside the site, over no
    // group, where nothing would change, or where OnDockQuery refuses.
    const QPoint p = mapFromGlobal(GlobalPos);
    if (!Dragged || !rect().contains(p))
        return {};
    TDockZone* found = nullptr;
    TDockTabGroup* widget = nullptr;
    // Searches the tree for the visible group under the point and stops at the first hit. The
    // widget must still show this zone; after a change that waits for a rebuild it may not.
    std::function<void(TDockZone*)> walk = [&](TDockZone* Zone) {
        if (found)
            return;
        if (Zone->FKind == zkTabs) {
            auto* group = dynamic_cast<TDockTabGroup*>(Zone->FWidget.data());
            if (group && group->FZone == Zone && group->isVisible() &&
                QRect(group->mapTo(this, QPoint(0, 0)), group->size()).contains(p)) {
                found = Zone;
                widget = group;
            }
            return;
        }
        for (int i = 0; i < Zone->ChildCount(); ++i)
            walk(Zone->Child(i));
    };
    walk(FRoot.get());
    if (!found)
        return {};
    const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
    // The bottom of the bar in the site's coordinates. With a hidden bar the content begins at the
    // group's top, so the whole group takes edge drops.
    const int barBottom = widget->FBar->isVisible()
                              ? widget->FBar->mapTo(this, QPoint(0, widget->FBar->height())).y()
                              : area.top();
    TDropTarget target;
    target.Zone = found;
    target.Area = area;
    QRect content = area;
    content.setTop(std::min(barBottom, area.bottom()));
    if (p.y() >= barBottom && content.width() > 0 && content.height() > 0) {
        // Near an edge of the content: beside the group on that side.
        const double fx = double(p.x() - content.left()) / content.width();
        const double fy = double(p.y() - content.top()) / content.height();
        // Distances to the four edges as parts of the content. In 400 by 200, the point 60, 100
        // gives 0.15, 0.85, 0.5 and 0.5: left is nearest and below a quarter, so the left half,
        // 200 wide, is offered. On a tie the earlier entry wins, left before top.
        const double edges[4] = {fx, 1 - fx, fy, 1 - fy};
        const TDockSide sides[4] = {dsLeft, dsRight, dsTop, dsBottom};
        const int nearest = int(std::min_element(edges, edges + 4) - edges);
        if (edges[nearest] < 0.25) {
            target.Side = sides[nearest];
            const int w = content.width() / 2;
            const int h = content.height() / 2;
            switch (target.Side) {
            case dsLeft:
                target.Area = QRect(content.left(), content.top(), w, content.height());
                break;
            case dsRight:
                // QRect::right() is the last pixel inside, left + width - 1, hence the + 1.
                // Content from 0 with a width of 400 has right() = 399, and its right half begins
                // at 399 - 200 + 1 = 200.
                target.Area = QRect(content.right() - w + 1, content.top(), w, content.height());
                break;
            case dsTop:
                target.Area = QRect(content.left(), content.top(), content.width(), h);
                break;
            default:
                target.Area = QRect(content.left(), content.bottom() - h + 1, content.width(), h);
                break;
            }
        }
    }
    const bool own = Dragged->FZone && Dragged->FZone->FParent == found;
    // Dropping a tab into the middle of its own group changes nothing, and neither does splitting
    // off the sole tab of a group. A group with several tabs can still be split by one of its own.
    if (own && (target.Side == dsClient || found->ChildCount() == 1))
        return {};
    // Asked on each move of a drag as well as at the drop, so a handler should answer quickly and
    // change nothing.
    if (OnDockQuery && !OnDockQuery(Dragged, found, target.Side))
        return {};
    return target;
}

bool TDockSite::DropPanel(TDockPanel* Panel, const TDropTarget& Target) {
    // The zone must belong to this site. For a drop on another site DropPanelAt calls this method
    // on that site, with the target found there.
    if (!Panel || !Target.Zone || Target.Zone->FSite != this)
        return false;
    DockPanel(Panel, Target.Zone, Target.Side);
    SetActivePanel(Panel);
    return true;
}

void TDockSite::BeginTabDrag(TDockPanel* Panel) {
    FDragged = Panel;
}

void TDockSite::MoveTabDrag(QPoint GlobalPos) {
    // A point outside this site gives no target, so the indicator disappears there, although a
    // drop at that point may still reach another site.
    const TDropTarget target = DropTargetAt(GlobalPos, FDragged);
    if (!target.Zone) {
        FIndicator->hide();
        return;
    }
    FIndicator->setGeometry(target.Area);
    FIndicator->show();
    FIndicator->raise();
}

void TDockSite::EndTabDrag(QPoint GlobalPos, bool Drop) {
    // The indicator and the dragged panel are cleared before anything else, so a cancelled drag
    // leaves nothing behind and the drop starts from a finished drag. DropPanelAt works out the
    // target anew from the point; the indicator's last place is not used.
    FIndicator->hide();
    QPointer<TDockPanel> panel = FDragged;
    FDragged = nullptr;
    if (!Drop || !panel)
        return;
    DropPanelAt(panel, GlobalPos);
}
