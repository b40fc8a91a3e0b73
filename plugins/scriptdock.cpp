#include "plugins/scriptdock.h"

#include <QDockWidget>

QWidget* TScriptDockPanel::Form() const {
    return Panel ? Panel->widget() : nullptr;
}

void RegisterScriptDockObjects(TPluginScript&) {}
void ReleaseScriptDockPanels(TPluginScript&) {}

QWidget* ScriptParentWidget(const QJSValue& Parent) {
    QObject* object = Parent.toQObject();
    if (auto* panel = qobject_cast<TScriptDockPanel*>(object))
        return panel->Form();
    return qobject_cast<QWidget*>(object);
}
