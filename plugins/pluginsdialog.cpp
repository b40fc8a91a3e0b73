#include "plugins/pluginsdialog.h"

TfmPlugins* OpenPluginsDialog() {
    return nullptr;
}

void ManagePlugins(QWidget*) {}

void SetPluginEnabledByName(const QString&, bool) {}

QString PluginGalleryAddress(const QString& Base) {
    return Base;
}
