/*
 * Binds the File menu's action names to functions that act on whichever document window is active
 * when the command runs, and holds those functions. ConnectFileCommands is the entry point; the
 * hooks can replace dialogs and printing steps or supply whole commands, and three of them must be
 * set before it runs. Printing and preview pass through the same stages: the dark background
 * question, the remembered printer choice, the printer's paper put on the editor's page, then the
 * engine or the preview window. The two bulk closers share the frozen bars, the global closing
 * flags and one loop that stops at the first window left open. A settings transfer is not carried
 * out here: the request and its file name are stored, and the user is asked to close the
 * application.
 */
#include "commands/filecommands.h"

#include "commands/dataactions.h"
#include "commands/difftools.h"
#include "commands/printpreview.h"
#include "commands/userprompts.h"
#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "editor/view/easyedittypes.h"
#include "editor/view/easypages.h"
#include "editor/view/easyprint.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "shell/appfolders.h"
#include "shell/backups.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QToolBar>

#include <algorithm>
#include <memory>

// One instance for the whole run, created on the first call. OnNewFromTemplate, OnReloadFromFtp
// and OnCompareWithRemote decide in ConnectFileCommands whether their command is connected, so
// setting them later has no effect on the menus; the other hooks are looked up each time they are
// needed.
TFileCommandHooks& FileCommandHooks() {
    static TFileCommandHooks hooks;
    return hooks;
}

namespace {

const QString DarkSchemeQuestion = QStringLiteral(
    "You have dark color scheme enabled. To save printer ink, color printing will be "
    "disabled.\r\nDo you want to continue and print in colorless mode?");

QMessageBox::StandardButton Ask(const QString& Text, QMessageBox::Icon Icon,
                                QMessageBox::StandardButtons Buttons) {
    return AskDocumentQuestion(Text, Icon, Buttons);
}

void Inform(const QString& Text, QMessageBox::Icon Icon = QMessageBox::Information) {
    AskDocumentQuestion(Text, Icon, QMessageBox::Ok);
}

// Null when no document window is active; both print commands stop on that before touching any
// setting.
TCustomEasyEdit* ActivePrintEditor() {
    TChildForm* f = ChildFormManager->ActiveChild();
    return f ? f->Editor() : nullptr;
}

// The menus and toolbars stop repainting while a command opens or closes many windows, and
// start again however the command ends.
class TBarsFrozen {
public:
    explicit TBarsFrozen(TLarkwell& Window) {
        // The menu widget can be null, and findChildren searches recursively, so toolbars nested
        // deeper in the window are frozen too.
        if (QWidget* menu = Window.menuWidget())
            FBars << menu;
        for (QToolBar* bar : Window.findChildren<QToolBar*>())
            FBars << bar;
        for (const QPointer<QWidget>& bar : std::as_const(FBars))
            bar->setUpdatesEnabled(false);
    }
    ~TBarsFrozen() {
        // A bar can be destroyed while the command runs; its QPointer then reads null and is
        // skipped.
        for (const QPointer<QWidget>& bar : std::as_const(FBars))
            if (bar)
                bar->setUpdatesEnabled(true);
    }
    // A copy would switch repainting back on when it is destroyed, while the original still means
    // to hold it off.
    TBarsFrozen(const TBarsFrozen&) = delete;
    TBarsFrozen& operator=(const TBarsFrozen&) = delete;

private:
    QList<QPointer<QWidget>> FBars;
};

// Closes the windows in the order given until one stays open; false then.
bool CloseWindowsInOrder(const QList<QPointer<TChildForm>>& Forms) {
    // With three windows where the second refuses, the first is closed, the second stays and the
    // third is never asked.
    for (const QPointer<TChildForm>& f : Forms) {
        // Closing one window may already have ended another in the list: either its object is
        // gone, or it still exists with FlagClosed set.
        if (!f || f->FlagClosed)
            continue;
        f->CloseForm();
        // Both a destroyed form and a flagged one count as closed; only a live form without the
        // flag means that the close was refused.
        if (f && !f->FlagClosed)
            return false;
    }
    return true;
}

// The printer and paper every print job starts from: the printer setup dialog changes them,
// each confirmed print dialog keeps what it chose. Plain values, not a printer object, so that
// nothing of the print system outlives the application.
struct TPrinterChoice {
    // False until a dialog has been confirmed; until then a new printer keeps the system's
    // defaults.
    bool Set = false;
    QString PrinterName;
    QPageLayout Layout;
};
TPrinterChoice& SharedPrinterChoice() {
    static TPrinterChoice choice;
    return choice;
}

// The name is applied before the layout, because switching the printer can alter the page layout
// to suit the new device. A printer with non-native output, such as PDF, takes only the layout.
void ApplyPrinterChoice(QPrinter& To) {
    const TPrinterChoice& choice = SharedPrinterChoice();
    if (!choice.Set)
        return;
    if (To.outputFormat() == QPrinter::NativeFormat && !choice.PrinterName.isEmpty())
        To.setPrinterName(choice.PrinterName);
    To.setPageLayout(choice.Layout);
}

// A non-native job updates the layout but leaves the earlier printer name, so the next native job
// still goes to the printer chosen before.
void KeepPrinterChoice(const QPrinter& From) {
    TPrinterChoice& choice = SharedPrinterChoice();
    choice.Set = true;
    if (From.outputFormat() == QPrinter::NativeFormat)
        choice.PrinterName = From.printerName();
    choice.Layout = From.pageLayout();
}

// The editor's pages take the printer's paper, so that the engine paginates for it.
// Throws, as GetPrinterPageSizeMM does, when the printer has no usable page.
void SetPaperFromPrinter(TCustomEasyEdit& Edit, const QPrinter& Printer) {
    // The size is read before the page is touched: if reading throws, the old paper is intact and
    // no BeginUpdate is left without its EndUpdate.
    int width = 0, height = 0;
    GetPrinterPageSizeMM(Printer, width, height);
    TEasyPage* page = Edit.DefaultPage();
    page->BeginUpdate();
    page->SetPageWidth(width);
    page->SetPageHeight(height);
    page->EndUpdate();
}

// The tolerant form for PrintDocument, where an unreadable paper size must not stop the job.
// ShowPrintPreview calls SetPaperFromPrinter itself, since it reports the failure.
void TakePrinterPaper(TCustomEasyEdit& Edit, const QPrinter& Printer) {
    try {
        SetPaperFromPrinter(Edit, Printer);
    } catch (const std::exception&) {
        // The print dialog that follows shows the printer as it is; the pages keep their paper.
    }
}

// The result says whether to go on, Colorless whether the background is dark; callers need both. A
// light background returns true unasked. A dark one with Silent also returns true, but with
// Colorless set; without Silent the answer decides.
bool AskDarkScheme(TCustomEasyEdit& Edit, bool Silent, bool& Colorless) {
    Colorless = IsDarkPrintBackground(EasyToQColor(Edit.Color(), &Edit.palette()));
    return !Colorless || Silent ||
           Ask(DarkSchemeQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
}

// Name is written by the dialog path only after acceptance, so a cancelled choice leaves the
// caller's string as it was. A hook replaces the whole dialog.
bool AskSettingsFileName(bool Export, QString& Name) {
    if (FileCommandHooks().OnAskSettingsFile)
        return FileCommandHooks().OnAskSettingsFile(Export, Name);
    QFileDialog dialog(TLarkwell::MainForm());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Exported Settings (*.szip)"));
    dialog.setDefaultSuffix(QStringLiteral("szip"));
    dialog.setAcceptMode(Export ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An export may name a file that does not exist yet; an import has to pick one that does.
    dialog.setFileMode(Export ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Name = dialog.selectedFiles().constFirst();
    return true;
}

// A settings transfer asked for keeps the other one off for the rest of the run, whatever the
// enabling rules switch later.
void HoldDisabled(TDataActions& Actions, const char* Name) {
    QAction* action = Actions.Action(QLatin1String(Name));
    if (!action)
        return;
    // The group is found again by its object name among the children of Actions, so a second hold
    // joins the same group instead of creating another.
    auto* group = Actions.findChild<QActionGroup*>(QStringLiteral("SettingsTransferPending"));
    if (!group) {
        group = new QActionGroup(&Actions);
        group->setObjectName(QStringLiteral("SettingsTransferPending"));
        // The group exists only to disable its members; without this policy, checkable actions in
        // it would become mutually exclusive.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        // Qt does not let an action be enabled on its own while its group is disabled. This is
        // what makes the hold outlast later setEnabled(true) calls; disabling the action alone
        // would not.
        group->setEnabled(false);
    }
    group->addAction(action);
    action->setEnabled(false);
}

void SaveAsTemplate() {
    TChildForm* f = ChildFormManager->ActiveChild();
    TDataMain* data = DataMain();
    if (!f || !data)
        return;
    // Both the dialog and the name it proposes start in the templates folder.
    data->SaveDialog()->setDirectory(TemplatesFolder());
    data->RecentlySetSaveDialogFolder = true;
    // True asks for the template variant; ActFileSaveAs calls the same method with false.
    f->SaveFileAs(true);
}

void PrintSetup() {
    if (FileCommandHooks().OnPrintSetup) {
        FileCommandHooks().OnPrintSetup();
        return;
    }
    // The dialog works on a temporary printer that starts from the shared choice. Cancelling drops
    // it unchanged; accepting takes effect at the next print or preview.
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterChoice(printer);
    QPageSetupDialog dialog(&printer, TLarkwell::MainForm());
    if (dialog.exec() == QDialog::Accepted)
        KeepPrinterChoice(printer);
}

} // namespace

TChildForm* NewQuickDocument(const QString& Section, const QString& TableFile) {
    QString relative;
    // Preset before the table is read, so that a failed read still leaves a usable extension for
    // the call at the end.
    QString extension = Section;
    try {
        const TMemDataFile ini(
            TableFile.isEmpty() ? ProgramFolder() + QStringLiteral("data/newdoc.ini") : TableFile);
        relative = ini.ReadString(Section, QStringLiteral("Template"), QString());
        extension = ini.ReadString(Section, QStringLiteral("Extension"), Section).trimmed();
    } catch (const EProgramError&) {
        // Without the table every quick document starts empty.
    }
    // The default given to ReadString does not cover a value of spaces only: it trims to nothing,
    // and section "htm" then falls back to "htm" here.
    return NewDocumentFromTemplateFile(relative, extension.isEmpty() ? Section : extension);
}

TChildForm* NewDocumentOfType(const TNewDocType& Type) {
    const QString extension = Type.Extension.trimmed();
    return NewDocumentFromTemplateFile(Type.Template, extension.isEmpty() ? Type.Name : extension);
}

void FillNewDocumentList(QMenu* List) {
    // Emptied first, so the list can be filled again without doubling its entries.
    List->clear();
    // A menu reads a single ampersand as a shortcut mark, so "R&D" is passed as "R&&D" to show as
    // written. Each entry captures its own copy of the type and stays valid if the environment's
    // list changes.
    for (const TNewDocType& type : Environment().NewDocTypes)
        QObject::connect(
            List->addAction(QString(type.Description).replace(u'&', QLatin1String("&&"))),
            &QAction::triggered, List, [type] { NewDocumentOfType(type); });
}

bool CloseAllDocumentWindows(TLarkwell& Window) {
    TBarsFrozen frozen(Window);
    // The locals unwind in reverse order on every way out: first the guard below, then
    // FlagClosingMany returns to its former value, and last the bars repaint.
    QScopedValueRollback<bool> many(FlagClosingMany, true);
    // FlagNoToAll is cleared even when a window stayed open, so its value does not carry over into
    // a later close.
    const auto clear = qScopeGuard([&Window] {
        FlagNoToAll = false;
        Window.UpdateAppTitle();
    });
    QList<QPointer<TChildForm>> forms;
    // The list is complete before the first window closes, so indexes that shift in the manager
    // cannot skip a form. Three forms are taken as 2, 1, 0.
    for (int i = ChildFormManager->FormCount() - 1; i >= 0; --i)
        forms << ChildFormManager->GetChild(i);
    const bool all = CloseWindowsInOrder(forms);
    // Also true when there were no windows at all. If one stayed open the actions are left alone,
    // as there is still a document for them.
    if (all)
        if (TDataActions* actions = DataActions())
            actions->DisableActions();
    return all;
}

// Without an active window there is nothing to keep, so nothing is closed and the result is true.
// The no-document state never arises here, since the active window is left out of the list.
bool CloseOtherDocumentWindows(TLarkwell& Window) {
    TChildForm* active = ChildFormManager->ActiveChild();
    if (!active)
        return true;
    TBarsFrozen frozen(Window);
    QList<QPointer<TChildForm>> forms;
    for (int i = ChildFormManager->FormCount() - 1; i >= 0; --i)
        if (TChildForm* f = ChildFormManager->GetChild(i); f != active)
            forms << f;
    QScopedValueRollback<bool> many(FlagClosingMany, true);
    const auto clear = qScopeGuard([] { FlagNoToAll = false; });
    return CloseWindowsInOrder(forms);
}

void DeleteActiveDocumentFile() {
    TChildForm* f = ChildFormManager->ActiveChild();
    if (!f)
        return;
    const QString name = f->FName;
    // A leading asterisk marks a document without a file of its own; isFile also turns away
    // folders and files that have vanished since they were opened.
    if (name.startsWith(QLatin1Char('*')) || !QFileInfo(name).isFile()) {
        Inform(QStringLiteral("The document %1 does not exist on the hard drive.")
                   .arg(DocumentDisplayName(f->Caption())));
        return;
    }
    // Nothing leaves the disk unasked, and only into the trash, where the user can get it back.
    if (Ask(QStringLiteral("Do you want to move %1 to the trash?").arg(QFileInfo(name).fileName()),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // A reported success is not enough: the file must really be gone from its place. On failure
    // the window stays open, with its text.
    if (!DeleteFileToRecycleBin(name) || QFileInfo::exists(name)) {
        ShowDocumentError(QStringLiteral("The file %1 could not be moved to the trash.").arg(name));
        return;
    }
    QPointer<TChildForm> form(f);
    form->CloseForm();
    if (DocumentActionChecked(QStringLiteral("ActFileExplorer")) &&
        FileCommandHooks().OnRefreshFileExplorer)
        FileCommandHooks().OnRefreshFileExplorer();
}

// The weights add up to 1000, so a grey of level g gives 1000 * g: 189 gives 189000 and is dark,
// 190 gives 190000 and is not. Pure green gives 587 * 255 = 149685 and counts as dark, yellow
// gives 225930 and does not.
bool IsDarkPrintBackground(const QColor& Background) {
    // In thousandths, so that a grey of exactly 190 is not taken for dark by a rounding error.
    return 299 * Background.red() + 587 * Background.green() + 114 * Background.blue() < 190000;
}

// The pages are laid out twice: before the dialog, to know which page range to offer, and after
// it, for the printer, paper and scope the user settled on.
void PrintDocument(bool Silent) {
    TCustomEasyEdit* edit = ActivePrintEditor();
    if (!edit)
        return;
    bool colorless = false;
    if (!AskDarkScheme(*edit, Silent, colorless))
        return;
    TEasyPrintPreview engine;
    QPrinter& printer = engine.Printer();
    ApplyPrinterChoice(printer);
    TakePrinterPaper(*edit, printer);
    // The first count covers the whole document, whatever scope an earlier job left in the shared
    // settings.
    EasyPrintSettings()->SetScope(psGlobal);
    engine.SetEditor(edit);
    QPrintDialog dialog(&printer, TLarkwell::MainForm());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // Printing a selection is offered only while some text is selected.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, edit->SelAvail());
    // The dialog needs a range of at least one page, so a count of 0 is offered as 1 to 1.
    const int pages = std::max(engine.PageCount(), 1);
    dialog.setMinMax(1, pages);
    printer.setFromTo(1, pages);
    const bool confirmed = FileCommandHooks().OnExecPrintDialog
                               ? FileCommandHooks().OnExecPrintDialog(dialog)
                               : dialog.exec() == QDialog::Accepted;
    if (!confirmed)
        return;
    // Reached only after confirmation, so a cancelled dialog changes neither the remembered
    // printer nor the saved print settings.
    KeepPrinterChoice(printer);
    if (TDataMain* data = DataMain())
        data->SaveGeneralPrintSettings(colorless);
    // The scope has to be set before the editor is attached again below, because the new page
    // count depends on it.
    EasyPrintSettings()->SetScope(printer.printRange() == QPrinter::Selection ? psSelectedText
                                                                              : psGlobal);
    // The paper or printer chosen in the dialog can change the pages: laid out again for it.
    TakePrinterPaper(*edit, printer);
    engine.SetEditor(nullptr);
    engine.SetEditor(edit);
    int from = 1;
    int to = engine.PageCount();
    // The dialog's range was chosen against the first layout, which may have had more pages. With
    // 3 to 9 chosen and 6 pages now, the job becomes 3 to 6.
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(printer.fromPage(), 1);
        to = std::min(printer.toPage(), engine.PageCount());
    }
    const int copies = std::max(printer.copyCount(), 1);
    // Page numbers are 1-based up to here, while the hook and the engine take 0-based inclusive
    // ones: pages 3 to 6 are passed as 2 and 5.
    const bool printed = FileCommandHooks().OnPrintPages
                             ? FileCommandHooks().OnPrintPages(engine, from - 1, to - 1, copies)
                             : engine.PrintEx(from - 1, to - 1, true, copies);
    if (!printed)
        ShowDocumentError(QStringLiteral("The document could not be printed."));
}

void ShowPrintPreview() {
    TCustomEasyEdit* edit = ActivePrintEditor();
    if (!edit)
        return;
    bool colorless = false;
    if (!AskDarkScheme(*edit, false, colorless))
        return;
    SetStatusText(QString());
    if (TDataMain* data = DataMain())
        data->SaveGeneralPrintSettings(colorless);
    // The settings and the scope are in place before the hook is tried, so a replacement preview
    // starts from the same state as the real one.
    EasyPrintSettings()->SetScope(psGlobal);
    if (FileCommandHooks().OnShowPrintPreview) {
        FileCommandHooks().OnShowPrintPreview();
        return;
    }
    // The pages are laid out for the printer's paper; a printer that cannot say what it is
    // leaves them as they were, and the preview still shows.
    QPrinter printer(QPrinter::ScreenResolution);
    ApplyPrinterChoice(printer);
    // The hook runs after the shared choice, so it can override the paper, and inside the try, so
    // an exception from it is handled like one from the printer.
    try {
        if (FileCommandHooks().OnPrinterPaper)
            FileCommandHooks().OnPrinterPaper(printer);
        SetPaperFromPrinter(*edit, printer);
    } catch (const std::exception&) {
        Inform(QStringLiteral("Unexpected printer error."), QMessageBox::Warning);
    }
    TPrintPreviewWindow window(edit, TLarkwell::MainForm());
    // A printer name is passed on only for native output.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        window.SetPrinterName(printer.printerName());
    // The button starts a complete print job with its own engine, printer and dialog; the only
    // step left out is the dark background question.
    window.OnPrint = [] { PrintDocument(true); };
    ExecModal(window);
}

// The checks run from tool to file to unsaved changes, so nobody is asked to save a document that
// could not be compared anyway. Each refusal ends the command quietly.
void CompareActiveWithRemote() {
    TChildForm* f = ChildFormManager->ActiveChild();
    if (!f || !FileCommandHooks().OnCompareWithRemote)
        return;
    // Tells two failures apart: the user was offered a tool and declined, or no tool could be
    // offered, in which case the message below explains what is needed.
    bool offered = false;
    if (!EnsureDiffTool(&offered)) {
        // A tool offered and not chosen needs no word more.
        if (!offered)
            Inform(QStringLiteral(
                "You must first specify an external file comparison tool in Preferences."));
        return;
    }
    // The questions and the save below run dialogs during which the window can disappear, hence
    // the guarded pointer and the checks after each save.
    QPointer<TChildForm> form(f);
    if (!QFileInfo(form->FName).isFile()) {
        if (Ask(QStringLiteral("You must save this file before you can compare it with other "
                               "files.\r\n\r\nWould you like to save it now?"),
                QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        SaveActiveDocument();
        // FName is read again, because saving can give the document a new name. A cancelled save
        // still leaves no file, and the command ends.
        if (!form || !QFileInfo(form->FName).isFile())
            return;
    }
    // Also reached right after a first save; if that left nothing modified, the second question
    // does not appear.
    if (form->Editor()->Modified()) {
        if (Ask(QStringLiteral("The document has changed since the last save. You must save the "
                               "changes before you can compare it with other files.\r\n\r\nSave "
                               "changes and continue?"),
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
            return;
        SaveActiveDocument();
        // A save that failed leaves only the old file: comparing that would show stale text.
        if (!form || form->Editor()->Modified())
            return;
    }
    FileCommandHooks().OnCompareWithRemote(form->FName);
}

void RequestSettingsExport(TDataActions& Actions, TLarkwell& Window) {
    TDataMain* data = DataMain();
    QString name;
    // The data module is checked first, so no dialog opens when there is nowhere to store the
    // name. Cancelling leaves the flags and the import command untouched.
    if (!data || !AskSettingsFileName(true, name))
        return;
    data->SettingsExportFile = name;
    // The request stands whatever the answer below: No only leaves the window open, with the flag
    // and the file name still set.
    TLarkwell::ExportRequested = true;
    HoldDisabled(Actions, "ActImportSettings");
    if (Ask(QStringLiteral("To complete the export procedure, you must close the application "
                           "immediately.\r\n\r\nClose now?"),
            QMessageBox::Information, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        Window.close();
}

void RequestSettingsImport(TDataActions& Actions, TLarkwell& Window) {
    TDataMain* data = DataMain();
    QString name;
    if (!data || !AskSettingsFileName(false, name))
        return;
    // Import and export share this one field. That works because each request disables the
    // opposite command, so the name cannot be overwritten by the other kind of transfer.
    data->SettingsExportFile = name;
    TLarkwell::ImportRequested = true;
    HoldDisabled(Actions, "ActExportSettings");
    if (Ask(QStringLiteral("To complete the import procedure, you must restart the "
                           "application.\r\n\r\nRestart now?"),
            QMessageBox::Information, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        // Set before the window is told to close, so that the restart is already on record while
        // closing runs. After No, only the import request remains.
        TLarkwell::RestartRequested = true;
        Window.close();
    }
}

QStringList ConnectFileCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    // All commands are registered through this helper, which hands over the result list, so the
    // returned names come from ConnectCommand itself.
    const auto connect = [&](const char* Name, std::function<void()> Run) {
        Actions.ConnectCommand(QLatin1String(Name), &Window, std::move(Run), &connected);
    };
    // Looked up at each run and not captured as a form, since the active window changes between
    // commands; callers must expect null.
    const auto activeForm = [] { return ChildFormManager->ActiveChild(); };
    // The commands outlive this call, so they capture these pointers by value; a by-reference
    // capture of locals would dangle.
    TLarkwell* window = &Window;
    TDataActions* actions = &Actions;

    connect("ActFileNew", [] { NewDefaultDocument(); });
    connect("ActFileNewHTML", [] { NewQuickDocument(QStringLiteral("htm")); });
    connect("ActFileNewCSS", [] { NewQuickDocument(QStringLiteral("css")); });
    connect("ActFileNewPHP", [] { NewQuickDocument(QStringLiteral("php")); });
    connect("ActFileOpen", [window] {
        TBarsFrozen frozen(*window);
        OpenFilesWithDialog();
    });
    connect("ActClose", [activeForm] {
        if (TChildForm* f = activeForm())
            f->CloseForm();
    });
    connect("ActCloseAll", [window] { CloseAllDocumentWindows(*window); });
    connect("ActCloseAllOther", [window] { CloseOtherDocumentWindows(*window); });
    connect("ActFileSave", [] { SaveActiveDocument(); });
    connect("ActFileSaveAs", [activeForm] {
        if (TChildForm* f = activeForm())
            f->SaveFileAs(false);
    });
    connect("ActFileSaveTemplate", [] { SaveAsTemplate(); });
    connect("ActFileSaveAll", [] { SaveAllDocuments(); });
    connect("ActFileDelete", [] { DeleteActiveDocumentFile(); });
    connect("ActPrint", [] { PrintDocument(false); });
    connect("ActPrintPrev", [] { ShowPrintPreview(); });
    connect("ActPrintSetup", [] { PrintSetup(); });
    connect("ActTabReopenClosed", [] {
        TDataMain* data = DataMain();
        // Without the data module the name is empty, just as when no closed tab is remembered, and
        // the command does nothing.
        const QString name = data ? data->GetLastClosedTab() : QString();
        if (name.isEmpty())
            return;
        // Taken off the list before opening, so a file that cannot be opened is not offered again
        // and the next call moves on to another tab.
        data->RemoveFromClosedTabsList(name);
        OpenFile(name, false);
    });
    connect("ActExit", [window] { window->close(); });
    connect("ActExportSettings", [actions, window] { RequestSettingsExport(*actions, *window); });
    connect("ActImportSettings", [actions, window] { RequestSettingsImport(*actions, *window); });

    // The commands of subsystems that come later: connected only once they are there.
    const TFileCommandHooks& hooks = FileCommandHooks();
    // The hooks are tested once here to decide on the connection, and again inside the commands,
    // because a hook may have been cleared by the time one runs.
    if (hooks.OnNewFromTemplate)
        connect("ActFileTemplates", [] {
            if (FileCommandHooks().OnNewFromTemplate && !FileCommandHooks().OnNewFromTemplate())
                Inform(QStringLiteral("There are no templates available. Please reinstall the "
                                      "software to restore default templates."),
                       QMessageBox::Critical);
        });
    if (hooks.OnReloadFromFtp)
        connect("ActReloadFromFTP", [activeForm] {
            TChildForm* f = activeForm();
            // A document whose name starts with an asterisk has no local file that a remote copy
            // could replace, so it is passed over.
            if (f && !f->FName.startsWith(QLatin1Char('*')) && FileCommandHooks().OnReloadFromFtp)
                FileCommandHooks().OnReloadFromFtp(f);
        });
    if (hooks.OnCompareWithRemote)
        connect("ActCompareWithRemote", [] { CompareActiveWithRemote(); });
    return connected;
}
