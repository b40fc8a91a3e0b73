#include "plugins/pluginproperties.h"

TfmPluginProperties::TfmPluginProperties(QWidget* AParent) : QDialog(AParent) {}

TfmPluginProperties::~TfmPluginProperties() = default;

bool TfmPluginProperties::EditPluginProperties(const QString&, const QString&) {
    return false;
}
