/*
 * Lets the user give each highlighter language a custom script file and save the language's
 * original rule text as a starting point. The dialog works directly on the caller's list: Current
 * maps the selected row to an entry, LanguageChosen shows that entry, and each change of the file
 * field is written back to it. There is no accept step, so Close keeps what was entered. Browse
 * only fills the field and leaves the storing to the field's own change handler.
 */
#include "commands/customscriptdialog.h"

#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const char* const ScriptFilter = "Highlighter Script (*.xs)";
} // namespace

QString TfmCustomScript::ScriptsFolder() {
    // Appended without a separator, so ProgramFolder has to end in one.
    return ProgramFolder() + QStringLiteral("data/hscripts/");
}

// Languages is used in place, not copied, so it must outlive the dialog, and its entries must keep
// matching the list rows built here. A Selected outside the list leaves no language chosen.
TfmCustomScript::TfmCustomScript(QList<TCustomScriptLanguage>& Languages, int Selected,
                                 QWidget* Parent)
    : QDialog(Parent), FLanguages(Languages) {
    setObjectName(QStringLiteral("fmCustomScript"));
    setWindowTitle(QStringLiteral("Custom Highlighter Scripts"));
    lbLanguages = new QListWidget(this);
    for (const TCustomScriptLanguage& l : FLanguages)
        lbLanguages->addItem(l.Name);

    auto* warningIcon = new QLabel(this);
    warningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* warning = new QLabel(this);
    warning->setWordWrap(true);
    warning->setTextFormat(Qt::RichText);
    warning->setText(QStringLiteral(
        "<b>Warning!</b> This feature is for advanced users only. Errors in highlighter script "
        "can make program unstable or unusable. More info is provided in the "
        "<a href=\"help\">help file</a>."));
    // The link target is only a marker: the label reports the click, and OnHelp decides what is
    // opened.
    connect(warning, &QLabel::linkActivated, this, [this] {
        if (OnHelp)
            OnHelp();
    });
    auto* restart =
        new QLabel(QStringLiteral("Restart the program for settings to take effect."), this);

    auto* step1 = new QGroupBox(QStringLiteral("Step 1 - Save Original Script"), this);
    btnSave = new QPushButton(QStringLiteral("Save Original Script..."), step1);
    lbInfo = new QLabel(step1);
    auto* step1Layout = new QVBoxLayout(step1);
    step1Layout->addWidget(btnSave, 0, Qt::AlignLeft);
    step1Layout->addWidget(lbInfo);

    auto* step2 = new QGroupBox(QStringLiteral("Step 2 - Select Custom Script"), this);
    auto* fileLabel = new QLabel(QStringLiteral("&Highlighter Script File:"), step2);
    edCustomFile = new QLineEdit(step2);
    fileLabel->setBuddy(edCustomFile);
    btnBrowse = new QPushButton(QStringLiteral("Browse"), step2);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edCustomFile, 1);
    fileRow->addWidget(btnBrowse);
    auto* step2Layout = new QVBoxLayout(step2);
    step2Layout->addWidget(fileLabel);
    step2Layout->addLayout(fileRow);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp();
    });

    auto* warningRow = new QHBoxLayout;
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(warning, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(warningRow);
    right->addWidget(restart);
    right->addWidget(step1);
    right->addWidget(step2);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(lbLanguages);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
    resize(640, 400);

    // Both file choosers are held as replaceable functions. An empty result means cancelled, and
    // the methods that call them then change nothing.
    OnBrowseFile = [this](const QString& Start) {
        return QFileDialog::getOpenFileName(this, QString(), Start,
                                            QString::fromLatin1(ScriptFilter));
    };
    OnSaveFile = [this] {
        // A dialog object is used because the default suffix is set on it: typing "mine" gives
        // "mine.xs".
        QFileDialog d(this);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setNameFilter(QString::fromLatin1(ScriptFilter));
        d.setDefaultSuffix(QStringLiteral("xs"));
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };

    connect(lbLanguages, &QListWidget::currentRowChanged, this, &TfmCustomScript::LanguageChosen);
    // Runs for typing and for Browse alike, so the entry follows the field at once. LanguageChosen
    // blocks this signal while it loads another entry.
    connect(edCustomFile, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (TCustomScriptLanguage* l = Current())
            l->CustomScript = Text;
    });
    connect(btnSave, &QPushButton::clicked, this, &TfmCustomScript::SaveOriginalScript);
    connect(btnBrowse, &QPushButton::clicked, this, &TfmCustomScript::Browse);
    if (Selected >= 0 && Selected < lbLanguages->count())
        lbLanguages->setCurrentRow(Selected);
    // Called by hand because no row change is reported when Selected is out of range or the list
    // is empty; the fields and buttons would then stay enabled with no language behind them.
    LanguageChosen();
}

// Gives a pointer into the caller's list, so writing through it changes that list, even from this
// const method. Null when no row is selected, which callers must check.
TCustomScriptLanguage* TfmCustomScript::Current() const {
    const int row = lbLanguages->currentRow();
    return row >= 0 && row < FLanguages.size() ? &FLanguages[row] : nullptr;
}

void TfmCustomScript::LanguageChosen() {
    const TCustomScriptLanguage* l = Current();
    {
        // Showing a language's file is no change of it.
        const QSignalBlocker block(edCustomFile);
        edCustomFile->setText(l ? l->CustomScript : QString());
    }
    edCustomFile->setEnabled(l);
    btnBrowse->setEnabled(l);
    // Rules loaded from a custom script are not the original ones: saving them would pass the
    // custom script off as the original.
    const bool custom = l && l->RunsCustomScript;
    btnSave->setEnabled(l && !custom);
    lbInfo->setText(custom ? QStringLiteral("Remove custom script and restart program first.")
                           : QStringLiteral("Create custom script by editing the original."));
}

void TfmCustomScript::SaveOriginalScript() {
    const TCustomScriptLanguage* l = Current();
    // Repeats the condition that enables the button, so a direct call cannot save custom rules as
    // the original either.
    if (!l || l->RunsCustomScript || !OnSaveFile)
        return;
    const QString file = OnSaveFile();
    if (file.isEmpty())
        return;
    QString error;
    // The rules are written as UTF-8; on failure the message filled in by the writer is shown and
    // the dialog stays open.
    if (!WriteFileAtomic(file, l->RuleText.toUtf8(), false, error))
        ShowErrorMessage(error);
}

void TfmCustomScript::Browse() {
    if (!Current() || !OnBrowseFile)
        return;
    // Starts in the program's script folder, whatever path the field holds. Cancelling keeps that
    // path.
    const QString file = OnBrowseFile(ScriptsFolder());
    if (!file.isEmpty())
        edCustomFile->setText(file);
}
