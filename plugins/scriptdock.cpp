#include "plugins/scriptdock.h"

#include "plugins/pluginscript.h"
#include "plugins/scriptvalues.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QApplication>
#include <QDockWidget>
#include <QList>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString ScriptDockPrefix = QStringLiteral("ScriptDock");
// The panel keeps the zone it was made for, for the plug-ins that take it over later.
const char* const ScriptDockZoneProperty = "ScriptDockDefaultZone";
// The size a panel docked into too small a place is given (pixels).
constexpr int ScriptDockFirstWidth = 280;
constexpr int ScriptDockFirstHeight = 200;

// Every face of every plug-in, in the order they were made.
QList<QPointer<TScriptDockPanel>>& ScriptDockFaces() {
    static QList<QPointer<TScriptDockPanel>> faces;
    return faces;
}

TToolPanels* ScriptDockToolPanels() {
    TLarkwell* window = TLarkwell::MainForm();
    return window ? window->ToolPanels() : nullptr;
}

// The panel the window calls Name: one of its own or a run-time one.
QDockWidget* ScriptDockZone(TToolPanels& Panels, const QString& Name) {
    if (Name.isEmpty())
        return nullptr;
    if (QDockWidget* dock = Panels.Panel(Name))
        return dock;
    return Panels.FindRunTimePanel(Name);
}

// Docks Dock beside the window's panel ZoneName as a further tab, in front; without a docked
// panel of that name it stays where the run-time panels go.
void ScriptDockBeside(QDockWidget* Dock, const QString& ZoneName) {
    TToolPanels* panels = ScriptDockToolPanels();
    auto* window = qobject_cast<QMainWindow*>(Dock->parentWidget());
    if (!panels || !window)
        return;
    QDockWidget* zone = ScriptDockZone(*panels, ZoneName);
    if (zone == Dock)
        zone = nullptr;
    const Qt::DockWidgetArea area = zone ? window->dockWidgetArea(zone) : Qt::NoDockWidgetArea;
    Dock->setFloating(false);
    if (zone && area != Qt::NoDockWidgetArea && !zone->isFloating()) {
        if (panels->IsPanelPinned(ZoneName))
            window->addDockWidget(area, Dock); // on the side of the pinned panel's strip
        else
            window->tabifyDockWidget(zone, Dock);
    } else if (window->dockWidgetArea(Dock) == Qt::NoDockWidgetArea) {
        window->addDockWidget(Qt::LeftDockWidgetArea, Dock);
    }
    Dock->show();
    Dock->raise();
    // Its form is empty yet: once the window has laid the panel out, a place narrower than a
    // page needs is widened (the window gives a new panel no more than its caption's width).
    QTimer::singleShot(0, Dock, [Dock] {
        auto* main = qobject_cast<QMainWindow*>(Dock->parentWidget());
        if (!main || Dock->isFloating() || !Dock->isVisible())
            return;
        const Qt::DockWidgetArea area = main->dockWidgetArea(Dock);
        if ((area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) &&
            Dock->width() < ScriptDockFirstWidth / 2)
            main->resizeDocks({Dock}, {ScriptDockFirstWidth}, Qt::Horizontal);
        else if ((area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea) &&
                 Dock->height() < ScriptDockFirstHeight / 2)
            main->resizeDocks({Dock}, {ScriptDockFirstHeight}, Qt::Vertical);
    });
}

// Whether the panel is out of the window: closed by the user (or at its plug-in's unloading).
bool ScriptDockNeedsDocking(QDockWidget* Dock) {
    auto* window = qobject_cast<QMainWindow*>(Dock->parentWidget());
    if (!window)
        return true;
    if (Dock->isFloating())
        return !Dock->isVisible();
    return !Dock->isVisibleTo(window) || window->dockWidgetArea(Dock) == Qt::NoDockWidgetArea;
}

// A panel holds another live plug-in's face besides Except.
bool ScriptDockHeldByOther(const QDockWidget* Dock, const TScriptDockPanel* Except) {
    for (const QPointer<TScriptDockPanel>& f : ScriptDockFaces()) {
        if (f && f != Except && f->Panel == Dock && f->Script())
            return true;
    }
    return false;
}

} // namespace

TScriptDockPanel::TScriptDockPanel(TPluginScript& PS, QDockWidget* APanel)
    : Panel(APanel), FPS(&PS) {
    ScriptDockFaces().append(this);
    if (APanel) {
        FShown = APanel->isVisible();
        FVisibility = connect(APanel, &QDockWidget::visibilityChanged, this,
                              [this](bool Visible) { VisibilityChanged(Visible); });
    }
}

TScriptDockPanel::~TScriptDockPanel() {
    ScriptDockFaces().removeAll(this);
}

QWidget* TScriptDockPanel::Form() const {
    return Panel ? Panel->widget() : nullptr;
}

void TScriptDockPanel::Release() {
    disconnect(FVisibility);
    FPS = nullptr;
    FOnShow = QJSValue();
    FOnHide = QJSValue();
}

void TScriptDockPanel::VisibilityChanged(bool Visible) {
    // The signal comes twice for one change at times (the tab and the frame): the script hears
    // each change once.
    if (Visible == FShown)
        return;
    FShown = Visible;
    Fire(Visible ? FOnShow : FOnHide);
}

void TScriptDockPanel::Fire(const QJSValue& Event) {
    TPluginScript* ps = FPS;
    if (!ps || ps->UnloadPending)
        return;
    const QJSValue sender = WrapObject(ps->Engine(), this);
    if (Event.isCallable())
        ps->CallValue(Event, {sender});
    else if (Event.isString() && !Event.toString().isEmpty())
        ps->CallFunction(Event.toString(), {sender});
}

void TScriptDockPanel::Activate(bool AShowParentForm) {
    if (!Panel)
        return;
    Show();
    if (AShowParentForm && Panel->window()) {
        Panel->window()->raise();
        Panel->window()->activateWindow();
    }
    if (QWidget* form = Form())
        form->setFocus(Qt::OtherFocusReason);
}

void TScriptDockPanel::Deactivate() {
    if (!Active())
        return;
    if (TToolPanels* panels = ScriptDockToolPanels(); panels && panels->OnFocusEditor)
        panels->OnFocusEditor();
    if (Active())
        QApplication::focusWidget()->clearFocus();
}

bool TScriptDockPanel::CloseQuery() {
    return true;
}

void TScriptDockPanel::Close() {
    if (Panel)
        Panel->close();
}

void TScriptDockPanel::Show() {
    if (!Panel)
        return;
    if (ScriptDockNeedsDocking(Panel)) {
        ScriptDockBeside(Panel, DefaultZoneName);
        return;
    }
    Panel->show();
    Panel->raise();
}

bool TScriptDockPanel::Active() {
    QWidget* focus = QApplication::focusWidget();
    return Panel && focus && (focus == Panel || Panel->isAncestorOf(focus));
}

void TScriptDockPanel::ReDock() {
    if (Panel && ScriptDockNeedsDocking(Panel))
        ScriptDockBeside(Panel, DefaultZoneName);
}

TScriptDockPanelClass::TScriptDockPanelClass(TPluginScript& PS) : QObject(&PS), FPS(PS) {}

QJSValue TScriptDockPanelClass::Create(const QString& Name, const QString& DefaultZoneName) {
    QJSValue result(QJSValue::NullValue);
    RunForScript(this, [&] {
        result = WrapObject(FPS.Engine(), CreateScriptDockPanel(FPS, Name, DefaultZoneName));
    });
    return result;
}

TScriptDockPanel* CreateScriptDockPanel(TPluginScript& PS, const QString& Name,
                                        const QString& DefaultZoneName) {
    TToolPanels* panels = ScriptDockToolPanels();
    if (!panels)
        return nullptr;
    const QString panelName = ScriptDockPrefix + Name;
    if (QDockWidget* dock = panels->FindRunTimePanel(panelName)) {
        // The panel as it is (closed, when a plug-in before this one left it); this plug-in
        // gets its own face on it, the one it got before when it asks again.
        for (const QPointer<TScriptDockPanel>& f : ScriptDockFaces()) {
            if (f && f->Panel == dock && f->Script() == &PS)
                return f;
        }
        auto* face = new TScriptDockPanel(PS, dock);
        face->setParent(dock);
        face->DefaultZoneName = dock->property(ScriptDockZoneProperty).toString();
        return face;
    }
    // The contents go into a form with a layout of its own (a browser page, as a rule).
    auto* form = new QWidget;
    form->setObjectName(panelName + QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QDockWidget* dock = panels->MakeRunTimePanel(panelName, Name, form);
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    auto* face = new TScriptDockPanel(PS, dock);
    face->setParent(dock);
    face->DefaultZoneName = DefaultZoneName;
    dock->setProperty(ScriptDockZoneProperty, DefaultZoneName);
    ScriptDockBeside(dock, DefaultZoneName);
    return face;
}

QList<TScriptDockPanel*> ScriptDockPanels(const TPluginScript& PS) {
    QList<TScriptDockPanel*> result;
    for (const QPointer<TScriptDockPanel>& f : ScriptDockFaces()) {
        if (f && f->Script() == &PS)
            result.append(f);
    }
    return result;
}

void RegisterScriptDockObjects(TPluginScript& PS) {
    auto* panels = new TScriptDockPanelClass(PS);
    PS.Engine().globalObject().setProperty(QStringLiteral("TDockPanel"),
                                           WrapObject(PS.Engine(), panels));
}

void ReleaseScriptDockPanels(TPluginScript& PS) {
    // The events go first: closing the panel must not call the script on its way out.
    const QList<TScriptDockPanel*> faces = ScriptDockPanels(PS);
    for (TScriptDockPanel* face : faces)
        face->Release();
    for (TScriptDockPanel* face : faces) {
        QDockWidget* dock = face->Panel;
        // The panel stays with the window; the face goes (the engine that held it goes too).
        if (dock && !ScriptDockHeldByOther(dock, face))
            dock->close();
        delete face;
    }
}

QWidget* ScriptParentWidget(const QJSValue& Parent) {
    QObject* object = Parent.toQObject();
    if (auto* panel = qobject_cast<TScriptDockPanel*>(object))
        return panel->Form();
    return qobject_cast<QWidget*>(object);
}
