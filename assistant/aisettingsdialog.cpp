/*
 * Lets the user edit the AI tool switches held in AppSettings through a modal dialog. The
 * constructor builds the boxes, fills them from AppSettings and then derives which of them can be
 * used. Clicks change only the boxes, and AppSettings is written when OK is pressed, so Cancel
 * leaves it untouched. Each tool group is one number in the settings and a pair of boxes on
 * screen, with one helper for each direction of the conversion.
 */
#include "assistant/aisettingsdialog.h"

#include "commands/dataactions.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// The result of exec is not needed, because the OK handler has already stored the settings by the
// time it returns.
void ShowAISettingsDialog(QWidget* Parent) {
    TfmAISettings dialog(Parent);
    dialog.exec();
}

TfmAISettings::TfmAISettings(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("fmAISettings"));
    setWindowTitle(QStringLiteral("AI Settings"));

    // Boxes start checked, which matters for a pair whose stored permission is outside 0 to 2:
    // loading skips it, so it stays checked and checked, and OK then stores 1.
    auto box = [this](const char* Name, const QString& Caption, QWidget* Owner) {
        auto* b = new QCheckBox(Caption, Owner);
        b->setObjectName(QLatin1String(Name));
        b->setChecked(true);
        return b;
    };
    // Its parent is the dialog and not the group, so it stays usable when the group is disabled
    // and the tools can be turned on again.
    chkDisableAITools = box("chkDisableAITools", QStringLiteral("Disable AI Tools"), this);
    chkDisableAITools->setChecked(false);
    gbPermissions = new QGroupBox(QStringLiteral("AI Tool Permissions"), this);
    gbPermissions->setObjectName(QStringLiteral("gbPermissions"));
    const QString ask = QStringLiteral("Ask for permission");
    chkListFiles = box("chkListFiles", QStringLiteral("List files"), gbPermissions);
    chkListFilesAsk = box("chkListFilesAsk", ask, gbPermissions);
    chkReadFiles = box("chkReadFiles", QStringLiteral("Read files"), gbPermissions);
    chkReadFilesAsk = box("chkReadFilesAsk", ask, gbPermissions);
    chkSearchFiles = box("chkSearchFiles", QStringLiteral("Search files"), gbPermissions);
    chkSearchFilesAsk = box("chkSearchFilesAsk", ask, gbPermissions);
    chkWriteFiles = box("chkWriteFiles", QStringLiteral("Write files"), gbPermissions);
    chkWriteFilesAsk = box("chkWriteFilesAsk", ask, gbPermissions);

    auto* grid = new QGridLayout(gbPermissions);
    grid->setColumnMinimumWidth(0, 150);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(14);
    const std::pair<QCheckBox*, QCheckBox*> pairs[] = {{chkListFiles, chkListFilesAsk},
                                                       {chkReadFiles, chkReadFilesAsk},
                                                       {chkSearchFiles, chkSearchFilesAsk},
                                                       {chkWriteFiles, chkWriteFilesAsk}};
    int row = 0;
    // The lambda copies both pointers, since the array and the loop's names are gone by the time a
    // click arrives.
    for (const auto& [tool, askBox] : pairs) {
        grid->addWidget(tool, row, 0);
        grid->addWidget(askBox, row, 1);
        ++row;
        // "clicked" comes from the mouse and the keyboard, not from loading the settings.
        connect(tool, &QCheckBox::clicked, this,
                [this, tool = tool, askBox = askBox] { UpdateAskBox(tool, askBox); });
    }
    connect(chkDisableAITools, &QCheckBox::clicked, this, &TfmAISettings::UpdateEnabledStates);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &TfmAISettings::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkDisableAITools);
    layout->addWidget(gbPermissions, 1);
    layout->addLayout(buttons);
    // A dialog's frame: the size it was laid out for, larger only when its texts need it.
    setFixedSize(QSize(441, 322).expandedTo(sizeHint()));

    LoadToolSettings();
    // Must follow the loading, as it reads the check marks. Setting them from code emits no
    // clicked signal, so nothing else would disable the group when the tools are stored as off.
    UpdateEnabledStates();
}

// Sets the ask box's enabled state itself, because setChecked does not trigger the clicked handler
// that calls UpdateAskBox.
void TfmAISettings::SetPermissionBoxes(QCheckBox* ToolBox, QCheckBox* AskBox, int Value) {
    switch (Value) {
    case 0:
        ToolBox->setChecked(false);
        AskBox->setChecked(false);
        AskBox->setEnabled(false);
        break;
    case 1:
        ToolBox->setChecked(true);
        AskBox->setChecked(true);
        AskBox->setEnabled(true);
        break;
    case 2:
        ToolBox->setChecked(true);
        AskBox->setChecked(false);
        AskBox->setEnabled(true);
        break;
    default:
        break;
    }
}

// The inverse of SetPermissionBoxes for 0, 1 and 2. The ask box counts only while the tool box is
// checked: checked with ask unchecked gives 2, and an unchecked tool box gives 0 whatever the ask
// box shows.
int TfmAISettings::PermissionFromBoxes(const QCheckBox* ToolBox, const QCheckBox* AskBox) {
    if (!ToolBox->isChecked())
        return 0;
    return AskBox->isChecked() ? 1 : 2;
}

// The setting says enabled while the box says disabled, hence the negation. The permissions are
// loaded even when the tools are off, so the pairs still show them.
void TfmAISettings::LoadToolSettings() {
    const TAppSettings& s = AppSettings;
    chkDisableAITools->setChecked(!s.AIEnableTools);
    SetPermissionBoxes(chkListFiles, chkListFilesAsk, s.AIToolsBrowsePermission);
    SetPermissionBoxes(chkReadFiles, chkReadFilesAsk, s.AIToolsReadPermission);
    SetPermissionBoxes(chkSearchFiles, chkSearchFilesAsk, s.AIToolsSearchPermission);
    SetPermissionBoxes(chkWriteFiles, chkWriteFilesAsk, s.AIToolsWritePermission);
}

void TfmAISettings::UpdateAskBox(QCheckBox* ToolBox, QCheckBox* AskBox) {
    AskBox->setEnabled(ToolBox->isChecked());
    if (!ToolBox->isChecked())
        AskBox->setChecked(false);
}

// Changes only what can be used and never a check mark, so turning the tools off and on again
// brings back the same choices.
void TfmAISettings::UpdateEnabledStates() {
    const bool on = !chkDisableAITools->isChecked();
    gbPermissions->setEnabled(on);
    const std::pair<QCheckBox*, QCheckBox*> pairs[] = {{chkListFiles, chkListFilesAsk},
                                                       {chkReadFiles, chkReadFilesAsk},
                                                       {chkSearchFiles, chkSearchFilesAsk},
                                                       {chkWriteFiles, chkWriteFilesAsk}};
    for (const auto& [tool, askBox] : pairs) {
        tool->setEnabled(on);
        // Both conditions are needed: when the tools are turned on again, the ask box of an
        // unchecked tool must stay disabled.
        askBox->setEnabled(on && tool->isChecked());
    }
}

void TfmAISettings::StoreToolSettings() {
    TAppSettings& s = AppSettings;
    s.AIEnableTools = !chkDisableAITools->isChecked();
    // The command shows the disabled state as its check; it exists once the program has made
    // its command table.
    if (TDataActions* actions = DataActions())
        if (QAction* a = actions->Action(QStringLiteral("ActAIToolsDisable")))
            a->setChecked(chkDisableAITools->isChecked());
    // Stored even when the tools are disabled, so the permissions outlast a period with the tools
    // off.
    s.AIToolsBrowsePermission = PermissionFromBoxes(chkListFiles, chkListFilesAsk);
    s.AIToolsReadPermission = PermissionFromBoxes(chkReadFiles, chkReadFilesAsk);
    s.AIToolsSearchPermission = PermissionFromBoxes(chkSearchFiles, chkSearchFilesAsk);
    s.AIToolsWritePermission = PermissionFromBoxes(chkWriteFiles, chkWriteFilesAsk);
}

void TfmAISettings::btnOKClick() {
    // Stores before closing, so code that runs after the dialog returns already sees the new
    // values.
    StoreToolSettings();
    accept();
}
