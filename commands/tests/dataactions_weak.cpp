// Weak stand-ins for the command table's members, so that the key tests link while the table
// is written beside them. The table's own definitions, when linked, take their place.
#include "commands/dataactions.h"

#include <QAction>

__attribute__((weak)) TDataActions::TDataActions(QObject* AParent) : QObject(AParent) {}

__attribute__((weak)) TDataActions::~TDataActions() = default;

__attribute__((weak)) TDataActions* TDataActions::Instance() {
    return nullptr;
}

__attribute__((weak)) const QList<QAction*>& TDataActions::List(TActionListId) const {
    static const QList<QAction*> none;
    return none;
}

__attribute__((weak)) QList<QAction*> TDataActions::AllActions() const {
    return {};
}

__attribute__((weak)) QAction* TDataActions::Action(const QString&) const {
    return nullptr;
}

__attribute__((weak)) TActionListId TDataActions::ListOf(const QAction*) const {
    return alStandard;
}
