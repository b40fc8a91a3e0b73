#pragma once
// The AI Settings dialog: the AI tools on or off and, for each tool group, whether the model may
// use it and whether the user is asked first.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QWidget;

// Shows the dialog modally over Parent; OK stores the settings, Cancel nothing.
void ShowAISettingsDialog(QWidget* Parent);

// The permission of a tool group: 0 the model does not get the tools, 1 the user is asked for
// each call, 2 the tools run without asking. The dialog shows each as a pair of boxes: the tool
// box (the tools are offered) and its ask box.
class TfmAISettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmAISettings(QWidget* Parent = nullptr);

    QCheckBox* chkDisableAITools = nullptr;
    QGroupBox* gbPermissions = nullptr;
    QCheckBox* chkListFiles = nullptr;
    QCheckBox* chkListFilesAsk = nullptr;
    QCheckBox* chkReadFiles = nullptr;
    QCheckBox* chkReadFilesAsk = nullptr;
    QCheckBox* chkSearchFiles = nullptr;
    QCheckBox* chkSearchFilesAsk = nullptr;
    QCheckBox* chkWriteFiles = nullptr;
    QCheckBox* chkWriteFilesAsk = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The boxes from the settings.
    void LoadToolSettings();
    // The settings from the boxes, and the check of the Disable AI Tools command.
    void StoreToolSettings();
    // The ask box can be used exactly when its tool box is checked; unchecking the tool box
    // unchecks it.
    void UpdateAskBox(QCheckBox* ToolBox, QCheckBox* AskBox);
    // With the tools disabled nothing in the group can be used.
    void UpdateEnabledStates();

    // One pair from a permission; a value other than 0, 1 and 2 leaves the pair as it is.
    static void SetPermissionBoxes(QCheckBox* ToolBox, QCheckBox* AskBox, int Value);
    static int PermissionFromBoxes(const QCheckBox* ToolBox, const QCheckBox* AskBox);

private:
    void btnOKClick();
};
