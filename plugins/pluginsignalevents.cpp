#include "plugins/pluginsignalevents.h"

void AddSignalEvent(const QString&, TPluginScript*, const QString&) {}

void RemoveSignalEvents(TPluginScript*) {}

QVariant FireSignal(const QString&, QVariantList&, TPluginScript*) {
    return QVariant();
}

QVariant FireSimpleSignal(const QString& Signal, TPluginScript* Filter) {
    QVariantList args;
    return FireSignal(Signal, args, Filter);
}

void ConnectPluginSignalFirers(TLarkwell&, TDataActions&) {}
