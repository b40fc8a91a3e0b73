#pragma once
// The Plugin Properties dialog: the options a plug-in declares in its "properties.ini", edited
// in a property grid and written back to the file's [Values] on OK.
#include <QDialog>
#include <QString>

class TfmPluginProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfmPluginProperties(QWidget* AParent = nullptr);
    ~TfmPluginProperties() override;

    // Builds the grid from PropertiesIniFile, shows the dialog modally and writes the values on
    // OK. Nothing is shown when the file does not exist. True when OK was pressed.
    bool EditPluginProperties(const QString& PluginName, const QString& PropertiesIniFile);
};
