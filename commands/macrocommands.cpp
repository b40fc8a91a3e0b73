/*
 * Connects the macro commands to the active document, the macro store and the macro manager
 * dialog. A recording is made by the document's edit source; stopping it copies the document's
 * macro list into the shared RecordedMacro, from which the macro can be run or saved under a
 * title. To play, the list is copied the other way, into the document, and PlayMacroRepeated runs
 * it there. GRecording and CurrMacroWindow describe the running recording and change together. The
 * manager dialog only picks and loads a stored macro; ShowMacroManager plays it after the dialog
 * has closed.
 */
#include "commands/macrocommands.h"

#include "commands/dataactions.h"
#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "editor/model/easyundo.h"
#include "editor/view/easykeymap.h"
#include "editor/view/macrosutils.h"
#include "foundation/messagetexts.h"
#include "foundation/programerror.h"
#include "shell/datamain.h"
#include "shell/interfacehelpers.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when the action is destroyed, so a null check is enough wherever it is
// used.
QPointer<QAction> GRecordAction;
bool GRecording = false;

// Null when there is no action table, so callers check the result.
QAction* TableAction(const char* Name) {
    TDataActions* table = DataActions();
    return table ? table->Action(QLatin1String(Name)) : nullptr;
}

// Run, Save and Macros are on exactly while no recording runs; the record button shows it.
void ShowRecordingState() {
    if (GRecordAction)
        GRecordAction->setChecked(GRecording);
    for (const char* name : {"ActMacroRun", "ActMacroSave", "ActMacroManager"})
        if (QAction* a = TableAction(name))
            a->setEnabled(!GRecording);
}

// Store operations write "macros.xml" at once: a failure is shown, never thrown on.
template <class F> bool Guarded(F&& Run) {
    // Gives back what Run returns, or false once the message has been shown. Only EProgramError is
    // caught; other exceptions pass through.
    try {
        return Run();
    } catch (const EProgramError& e) {
        AskUser(strMacro, e.Message(), QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
}

TChildForm* ActiveForm() {
    return ChildFormManager->ActiveChild();
}

// Saves the active document after a macro that asks for it, as the Save command does.
void SaveAfterMacro() {
    QAction* save = TableAction("ActFileSave");
    // trigger() does nothing on a disabled action, so a missing or disabled command takes the
    // direct way instead.
    if (save && save->isEnabled())
        save->trigger();
    else
        SaveActiveDocument();
}

// Asks for a macro name the store does not hold yet; empty on cancel. A name the store holds
// gives the exists message, then the prompt again with AskAgain, else the end.
QString AskNewMacroName(QString& Value, const QString& Caption, bool AskAgain) {
    // Value keeps the typed text from one round to the next, so the user corrects it rather than
    // starting over. A title of blanks only asks again without a message.
    for (;;) {
        if (!InputValue(strValueInput, strMacroName, Value))
            return QString();
        const QString title = Value.trimmed();
        // A macro without a title could never be found by it again.
        if (title.isEmpty())
            continue;
        bool exists = false;
        // The answer comes back through exists, and the result tells only whether the store could
        // be read. A failed read thus ends the prompt instead of passing for a free name.
        const bool read = Guarded([&] {
            exists = MacrosStore().MacroExists(title);
            return true;
        });
        if (!read)
            return QString();
        if (!exists)
            return title;
        AskUser(Caption, strMacroExists, QMessageBox::Information, QMessageBox::Ok);
        // Saving asks again, so that the new recording can still get a title. Renaming stops here,
        // also when the old title was confirmed unchanged.
        if (!AskAgain)
            return QString();
    }
}

} // namespace

bool IsMacroRecording() {
    return GRecording;
}

void ToggleMacroRecording() {
    TDataMain* data = DataMain();
    if (!data) {
        // Triggering a checkable action flips its check mark by itself; this sets it back to the
        // real state when no recording can start.
        ShowRecordingState();
        return;
    }
    if (GRecording) {
        GRecording = false;
        // The record button has to be unchecked before the status text is cleared, because other
        // texts leave the pane alone while it is checked.
        ShowRecordingState();
        SetStatusText(QString());
        // The recording belongs to the window it began in, which need not be the active one now.
        // Without that form RecordedMacro keeps what it held.
        if (auto* form = qobject_cast<TChildForm*>(data->CurrMacroWindow.data())) {
            UpdateDocumentCaption(form, 2);
            TCustomEasyEditSource* doc = form->Editor()->EditSource();
            doc->StopRecordingMacro();
            // The first argument is the source, the second the target; here from the document to
            // the shared macro.
            CopyUndoListToMacro(doc->MacroList(), *data->RecordedMacro);
        }
        data->CurrMacroWindow = nullptr;
        return;
    }
    TChildForm* form = ActiveForm();
    if (!form) {
        ShowRecordingState();
        return;
    }
    // The message first: while the command is checked other texts leave the pane alone (a
    // triggered command is checked already).
    if (GRecordAction)
        GRecordAction->setChecked(false);
    SetStatusText(strMacroRecording, true);
    GRecording = true;
    // Checks the record button again, after it was unchecked for the message, and turns Run, Save
    // and Macros off.
    ShowRecordingState();
    form->Editor()->EditSource()->StartRecordingMacro();
    data->CurrMacroWindow = form;
    // A new recording starts without the wish to save the document after running; RunCurrentMacro
    // and SaveCurrentMacro both read this setting.
    MacroSettings().gbSaveMacroAfterExec = false;
}

void ResetMacroRecording() {
    if (GRecording)
        ToggleMacroRecording();
    if (TDataMain* data = DataMain())
        data->CurrMacroWindow = nullptr;
    // ToggleMacroRecording returns early without DataMain and leaves the flag set, so it is
    // cleared here in any case.
    GRecording = false;
    ShowRecordingState();
}

void RunCurrentMacro() {
    TDataMain* data = DataMain();
    TChildForm* form = ActiveForm();
    if (!data || !form)
        return;
    TCustomEasyEditSource* doc = form->Editor()->EditSource();
    // Goes by the document's own state, not by GRecording. A recording still running in this
    // document is finished first and becomes the macro that is played.
    if (doc->MacroState() == csRecordingMacro) {
        doc->StopRecordingMacro();
        CopyUndoListToMacro(doc->MacroList(), *data->RecordedMacro);
        // The global state is reset only if this is the window being recorded; a recording in
        // another window goes on.
        if (data->CurrMacroWindow == form) {
            GRecording = false;
            data->CurrMacroWindow = nullptr;
            ShowRecordingState();
            SetStatusText(QString());
        }
    }
    // Playing starts only in an idle document.
    if (doc->MacroState() != csNoAction)
        return;
    // PlayMacroRepeated is given no list, so the macro has to be in the document's own list
    // beforehand.
    CopyUndoListToMacro(*data->RecordedMacro, doc->MacroList());
    PlayMacroRepeated(*form->Editor(), 1, false);
    if (MacroSettings().gbSaveMacroAfterExec)
        SaveAfterMacro();
}

void SaveCurrentMacro() {
    TDataMain* data = DataMain();
    if (!data)
        return;
    // Stopping first moves the recording into RecordedMacro, which is what gets stored below.
    if (GRecording)
        ToggleMacroRecording();
    // Nothing recorded: nothing to name.
    if (data->RecordedMacro->Count() == 0)
        return;
    QString value;
    const QString title = AskNewMacroName(value, AppTitle, true);
    if (title.isEmpty())
        return;
    // The title is remembered only once the store has taken the macro; the manager then preselects
    // it.
    if (Guarded([&] {
            return MacrosStore().AddMacro(title, *data->RecordedMacro,
                                          MacroSettings().gbSaveMacroAfterExec);
        }))
        MacroSettings().gsMacroLastUsed = title;
}

void ShowMacroManager(QWidget* Owner) {
    TMacroSettings& settings = MacroSettings();
    TfmMacrosEdit dialog(Owner, settings.gsMacroLastUsed, settings.giMacroRunTimes,
                         settings.gbMacroRunTimes);
    // Any way out other than Run ends here, with the settings for the last macro and the run count
    // unchanged.
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    TChildForm* form = ActiveForm();
    if (!form)
        return;
    TCustomEasyEditSource* doc = form->Editor()->EditSource();
    if (doc->MacroState() != csNoAction)
        return;
    CopyUndoListToMacro(*dialog.MacroList, doc->MacroList());
    // The last argument means "until the end of the file", the opposite of gbRunTimes. With a
    // count of 5 chosen the call gets 5 and false; with the other button it gets 5 and true.
    PlayMacroRepeated(*form->Editor(), dialog.giRunTimes, !dialog.gbRunTimes);
    if (dialog.gbSaveMacroAfterExec)
        SaveAfterMacro();
    // Reached only after a run, so the next opening offers the macro and count that were last
    // played.
    settings.gsMacroLastUsed = dialog.gsLastUsed;
    settings.giMacroRunTimes = dialog.giRunTimes;
    settings.gbMacroRunTimes = dialog.gbRunTimes;
}

// Returns the names of the commands that were really connected; a name for which ConnectCommand
// gives no action is left out.
QStringList ConnectMacroCommands(TDataActions& Actions, QWidget* Window) {
    QStringList connected;
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        if (QAction* a = Actions.ConnectCommand(QLatin1String(Name), Window, std::move(Run))) {
            connected << QLatin1String(Name);
            return a;
        }
        // The cast gives both returns the type QAction*, which the lambda's deduced return type
        // requires.
        return static_cast<QAction*>(nullptr);
    };
    GRecordAction = connect("ActMacroRecord", [] { ToggleMacroRecording(); });
    if (GRecordAction) {
        GRecordAction->setCheckable(true);
        SetMacroRecordAction(GRecordAction);
    }
    connect("ActMacroRun", [] { RunCurrentMacro(); });
    connect("ActMacroSave", [] { SaveCurrentMacro(); });
    connect("ActMacroManager", [Window] { ShowMacroManager(Window); });
    return connected;
}

// ---- Macro manager ------------------------------------------------------------------------------

TfmMacrosEdit::TfmMacrosEdit(QWidget* AParent, const QString& LastUsed, int RunTimes,
                             bool RunByCount)
    : QDialog(AParent), MacroList(std::make_unique<TEasyUndoList>()), gsLastUsed(LastUsed),
      giRunTimes(RunTimes), gbRunTimes(RunByCount) {
    setObjectName(QStringLiteral("fmMacrosEdit"));
    setWindowTitle(tr("Edit & Run Macros"));
    MacroList->SetUndoOnlyChanges(true);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    lvMacros = new QTreeWidget(this);
    lvMacros->setColumnCount(2);
    lvMacros->setHeaderLabels({tr("Macro"), tr("Shortcut")});
    lvMacros->setColumnWidth(0, 205);
    lvMacros->setColumnWidth(1, 100);
    lvMacros->setRootIsDecorated(false);
    lvMacros->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMacros->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMacros->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(lvMacros, 1);
    auto* group = new QGroupBox(tr("Run Macro"), this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* countRow = new QHBoxLayout;
    rbRunTimes = new QRadioButton(tr("Specified number of times:"), group);
    sedRunCnt = new QSpinBox(group);
    sedRunCnt->setRange(1, 10000);
    sedRunCnt->setValue(1);
    countRow->addWidget(rbRunTimes);
    countRow->addWidget(sedRunCnt);
    countRow->addStretch(1);
    groupLayout->addLayout(countRow);
    rbEndOfFile = new QRadioButton(tr("Run until the end of file"), group);
    groupLayout->addWidget(rbEndOfFile);
    left->addWidget(group);
    layout->addLayout(left, 1);
    auto* column = new QVBoxLayout;
    const auto button = [this, column](const QString& Caption) {
        return AddColumnButton(this, column, Caption);
    };
    btnRename = button(tr("Rename"));
    btnDelete = button(tr("Delete"));
    btnAssign = button(tr("Assign Shortcut..."));
    column->addStretch(1);
    btnRun = button(tr("Run"));
    btnRun->setDefault(true);
    btnClose = button(tr("Close"));
    layout->addLayout(column);
    resize(480, 340);

    // Held in a member so that the way of asking can be replaced. It returns false on cancel and
    // then leaves Shortcut as it was.
    OnAskShortcut = [this](quint16& Shortcut) {
        TfmShortcutAssign dialog(this);
        dialog.HotKey->SetShortCut(Shortcut);
        if (ExecModal(dialog) != QDialog::Accepted)
            return false;
        Shortcut = dialog.HotKey->ShortCut();
        return true;
    };
    // Lets eventFilter see the count box receive focus.
    sedRunCnt->installEventFilter(this);
    connect(lvMacros, &QTreeWidget::itemSelectionChanged, this, &TfmMacrosEdit::UpdateButtons);
    connect(lvMacros, &QTreeWidget::itemDoubleClicked, this, &TfmMacrosEdit::Run);
    connect(btnRename, &QPushButton::clicked, this, &TfmMacrosEdit::Rename);
    connect(btnDelete, &QPushButton::clicked, this, &TfmMacrosEdit::Delete);
    connect(btnAssign, &QPushButton::clicked, this, &TfmMacrosEdit::AssignShortcut);
    connect(btnRun, &QPushButton::clicked, this, &TfmMacrosEdit::Run);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it ends in UpdateButtons, which needs the list and all the buttons to
    // exist.
    LoadMacros();
}

TfmMacrosEdit::~TfmMacrosEdit() = default;

void TfmMacrosEdit::LoadMacros() {
    lvMacros->clear();
    TArrMacrosSignature titles;
    // If reading fails, titles stays empty and the dialog opens with an empty list.
    Guarded([&] {
        titles = MacrosStore().ReadMacrosTitles();
        return true;
    });
    const QIcon icon = QIcon::fromTheme(QStringLiteral("media-record"));
    for (const TRecMacrosSignature& m : titles) {
        // The second column is the dialog's only copy of the key: Rename and AssignShortcut turn
        // its text back into a key.
        auto* row = new QTreeWidgetItem(lvMacros, {m.Name, EasyShortCutToText(quint16(m.Sh))});
        row->setIcon(0, icon);
    }
    UpdateButtons();
}

QTreeWidgetItem* TfmMacrosEdit::SelectedRow() const {
    const QList<QTreeWidgetItem*> rows = lvMacros->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

// Run needs a selected row, the other three only a list that is not empty. Rename then falls back
// to the first row, while Delete and AssignShortcut do nothing without a selection.
void TfmMacrosEdit::UpdateButtons() {
    const bool rows = lvMacros->topLevelItemCount() > 0;
    btnRename->setEnabled(rows);
    btnDelete->setEnabled(rows);
    btnAssign->setEnabled(rows);
    btnRun->setEnabled(SelectedRow() != nullptr);
}

void TfmMacrosEdit::showEvent(QShowEvent* Event) {
    (gbRunTimes ? rbRunTimes : rbEndOfFile)->setChecked(true);
    // A count out of range is brought to the nearest limit: 0 becomes 1 and 20000 becomes 10000.
    sedRunCnt->setValue(qBound(1, giRunTimes, 10000));
    for (int i = 0; i < lvMacros->topLevelItemCount(); ++i)
        if (lvMacros->topLevelItem(i)->text(0) == gsLastUsed) {
            // Selecting the row fires itemSelectionChanged, which turns Run on.
            lvMacros->setCurrentItem(lvMacros->topLevelItem(i));
            break;
        }
    QDialog::showEvent(Event);
}

bool TfmMacrosEdit::eventFilter(QObject* Watched, QEvent* Event) {
    // Going into the count box chooses the option it belongs to.
    if (Watched == sedRunCnt && Event->type() == QEvent::FocusIn)
        rbRunTimes->setChecked(true);
    return QDialog::eventFilter(Watched, Event);
}

void TfmMacrosEdit::Rename() {
    if (lvMacros->topLevelItemCount() == 0)
        return;
    if (!SelectedRow())
        lvMacros->setCurrentItem(lvMacros->topLevelItem(0));
    QTreeWidgetItem* row = SelectedRow();
    if (!row)
        return;
    QString value = row->text(0);
    const QString title = AskNewMacroName(value, windowTitle(), false);
    if (title.isEmpty())
        return;
    // UpdateMacro takes title and key together, so the present key is passed along to be kept.
    const quint16 key = EasyTextToShortCut(row->text(1));
    if (Guarded([&] { return MacrosStore().UpdateMacro(row->text(0), title, key); })) {
        row->setText(0, title);
        // The registry plays a macro by its title: a key bound to the old one would find none.
        BuildKBShortcutList();
    }
}

void TfmMacrosEdit::Delete() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row)
        return;
    if (AskUser(strMacro, strDeleteMacro + QStringLiteral(" - ") + row->text(0),
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    Guarded([&] { return MacrosStore().DeleteByName(row->text(0)); });
    // Deleting the item also takes it out of the tree widget.
    delete row;
    BuildKBShortcutList();
    // The list may be empty now, which turns the buttons off.
    UpdateButtons();
}

void TfmMacrosEdit::AssignShortcut() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row || !OnAskShortcut)
        return;
    quint16 key = EasyTextToShortCut(row->text(1));
    // The check below asks the key registry, so it is brought up to date first.
    BuildKBShortcutList();
    for (;;) {
        // key keeps a refused choice, so the next prompt opens with it; cancel leaves row and
        // store unchanged.
        if (!OnAskShortcut(key))
            return;
        // The macro's own key counts as taken: assigning it again changes nothing.
        if (CheckKBShortcutFree(key))
            break;
    }
    row->setText(1, EasyShortCutToText(key));
    Guarded([&] { return MacrosStore().UpdateMacro(row->text(0), row->text(0), key); });
    // Puts the new key into the registry.
    BuildKBShortcutList();
}

void TfmMacrosEdit::Run() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row)
        return;
    gsLastUsed = row->text(0);
    // A cleared box keeps its last value in the spin box; an empty count means once.
    giRunTimes = sedRunCnt->cleanText().trimmed().isEmpty() ? 1 : sedRunCnt->value();
    gbRunTimes = rbRunTimes->isChecked();
    QString title = gsLastUsed;
    // Cleared first so that a read that fails early does not leave the value of an earlier macro.
    gbSaveMacroAfterExec = false;
    // A macro the store no longer finds (or cannot play) runs as an empty list.
    Guarded([&] { return MacrosStore().ReadMacro(title, -1, gbSaveMacroAfterExec, *MacroList); });
    // Closes the dialog as accepted; only then does ShowMacroManager play MacroList.
    accept();
}
