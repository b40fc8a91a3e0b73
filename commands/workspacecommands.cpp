/*
 * Wires the workspace actions to their handlers and holds the handlers that need several steps:
 * naming and saving layouts, stepping between documents, starting the comparison tool, filling the
 * layouts menu. ConnectWorkspaceCommands runs once the action table, the window and its panels
 * exist, and the optional hooks have to be set before it, since their presence is tested there. A
 * chosen action then runs its lambda, which goes to a helper here, to the window or to a hook. The
 * name questions ask their hook first and fall back to a dialog; an empty answer means cancel all
 * the way up. The hook table and the last layout name are the state shared between calls.
 */
#include "commands/workspacecommands.h"

#include "commands/dataactions.h"
#include "commands/difftools.h"
#include "commands/viewcommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "documents/filelists.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/shelldialogs.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

#include <exception>

// One table for the whole program, built on the first call. Callers get a reference to it, so a
// hook assigned anywhere is seen by the handlers the next time they run.
TWorkspaceCommandHooks& WorkspaceCommandHooks() {
    static TWorkspaceCommandHooks hooks;
    return hooks;
}

namespace {
// Has to run after AppSettings.MiniMap is changed. A document without an editor gets the refresh
// but no repaint.
void RefreshEditorsAndMinimaps() {
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        f->RefreshEditor(false);
        if (TCustomEasyEdit* e = f->Editor())
            e->update();
    }
}

void LayoutsChanged() {
    if (WorkspaceCommandHooks().OnLayoutsChanged)
        WorkspaceCommandHooks().OnLayoutsChanged();
}

// A name is taken as soon as one of the three files exists, so "Work" with only "Work.lmd" present
// counts as taken and its parts are not overwritten. The name is joined on directly, which
// requires LayoutsFolder() to end in a separator.
bool LayoutExists(const QString& Name) {
    const QString base = LayoutsFolder() + Name;
    for (const char* ext : {".lay", ".lmd", ".png"})
        if (QFileInfo::exists(base + QLatin1String(ext)))
            return true;
    return false;
}

// Without a hook, a data module or an InputQuery handler nobody can be asked, and the result is
// the same empty string as a cancel.
QString AskLayoutName(const QString& Proposed) {
    if (WorkspaceCommandHooks().OnAskLayoutName)
        return WorkspaceCommandHooks().OnAskLayoutName(Proposed);
    TDataMain* data = DataMain();
    QString value = Proposed;
    if (!data || !data->InputQuery ||
        !data->InputQuery(QStringLiteral("Save Environment Layout"),
                          QStringLiteral("The name of the environment layout:"), value))
        return QString();
    return value;
}

// The name last saved or chosen in the layouts menu, proposed at the next save. It is kept in
// memory only and starts empty.
QString LastLayoutName;

// Asks until the name is a new, valid one; empty when the user cancels.
QString AskNewLayoutName() {
    QString proposed = LastLayoutName;
    for (;;) {
        const QString name = AskLayoutName(proposed).trimmed();
        if (name.isEmpty())
            return QString();
        // Validity is tested before existence, so that LayoutExists builds paths from valid names
        // only.
        if (!TToolPanels::IsValidLayoutName(name))
            ShowDocumentError(QStringLiteral("\"%1\" cannot be the name of a layout.").arg(name));
        else if (LayoutExists(name))
            ShowDocumentError(QStringLiteral("There is a layout named \"%1\" already. Please "
                                             "choose another name.")
                                  .arg(name));
        else
            return name;
        // A refused name is proposed again for editing. With "Work" on disk, the answer " Work "
        // is trimmed, found taken, reported, and the next question starts from "Work".
        proposed = name;
    }
}

void SaveLayout(TLarkwell& Window) {
    TToolPanels* panels = Window.ToolPanels();
    // Checked before the question, so the user is not asked for a name that could not be stored.
    if (!panels || LayoutsFolder().isEmpty() || !QFileInfo(LayoutsFolder()).isDir())
        return;
    const QString name = AskNewLayoutName();
    if (name.isEmpty())
        return;
    if (!panels->SaveNamedLayout(name))
        ShowDocumentError(QStringLiteral("The layout \"%1\" could not be saved.").arg(name));
    // Remembered after a failed save too, so the next attempt proposes the same name.
    LastLayoutName = name;
    LayoutsChanged();
}

QString AskFileListName(bool Save, QWidget* Parent) {
    if (WorkspaceCommandHooks().OnAskFileListName)
        return WorkspaceCommandHooks().OnAskFileListName(Save);
    QFileDialog dialog(Parent);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Completes a name typed without an extension: "session" comes back as "session.flist".
    dialog.setDefaultSuffix(QStringLiteral("flist"));
    dialog.setNameFilter(Save ? QStringLiteral("File List File (*.flist)")
                              : QStringLiteral("File List Files (*.flist)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// Offers the names of the open documents, the active one included, as candidates. The answer is
// trimmed, so a field holding only blanks ends the comparison like a cancel.
QString AskDiffFile(const QString& Current, QWidget* Parent) {
    QStringList open;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        open << ChildFormManager->GetChild(i)->FName;
    if (WorkspaceCommandHooks().OnAskDiffFile)
        return WorkspaceCommandHooks().OnAskDiffFile(Current, open);
    TfmDiffCompare dialog(Current, open, Parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.edOtherFile()->text().trimmed();
}

// Empty when no hook is set; callers then carry on as if the document had no copy on disk.
QString PreviewCopy(TChildForm* Form) {
    return WorkspaceCommandHooks().OnWritePreviewCopy
               ? WorkspaceCommandHooks().OnWritePreviewCopy(Form)
               : QString();
}

// Closing the box or any button but OK counts as a refusal.
bool Confirmed(const QString& Text) {
    return AskDocumentQuestion(Text, QMessageBox::Information,
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}
} // namespace

bool ActivateNeighbourDocument(TLarkwell& Window, int Step) {
    const int count = ChildFormManager->FormCount();
    if (count < 2)
        return false;
    // Stays -1 when the active child is not in the list; the step is then ignored and the first
    // document is taken.
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (ChildFormManager->GetChild(i) == ChildFormManager->ActiveChild())
            at = i;
    // The remainder of a negative number is negative in C++, so count is added before the last
    // modulo. With 3 documents, at 0 and Step -1: 0 - 1 + 3 = 2, the last one; at 2 and Step 1: 2
    // + 1 + 3 = 6, which wraps to 0.
    const int next = at < 0 ? 0 : (at + Step % count + count) % count;
    TChildForm* f = ChildFormManager->GetChild(next);
    UpdateDocumentCaption(f, 2);
    f->FormActivate();
    Window.SetEditorFocus();
    return true;
}

bool DiffCommand(const QString& DiffPath, const QString& File1, const QString& File2,
                 QString& Program, QStringList& Arguments) {
    // Double quotes group words here, so a program path with blanks must be quoted in the setting:
    // "/opt/my tool/cmp" -x %file1 gives the program /opt/my tool/cmp and two arguments. Splitting
    // before the replacement keeps blanks in the file names from splitting anything.
    QStringList parts = QProcess::splitCommand(DiffPath.trimmed());
    // On this return Program and Arguments are left as the caller passed them.
    if (parts.isEmpty())
        return false;
    static const QRegularExpression file1(QStringLiteral("%file1"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression file2(QStringLiteral("%file2"),
                                          QRegularExpression::CaseInsensitiveOption);
    Program = parts.takeFirst();
    Arguments.clear();
    // The file names reach the tool only through the placeholders; an argument without one is
    // passed on unchanged.
    for (QString part : parts) {
        // One pass over the placeholders: a file name holding "%file2" is not replaced again.
        QString out;
        qsizetype from = 0;
        for (;;) {
            // Both patterns are searched from the same position and the earlier hit wins, so the
            // placeholders may come in either order and more than once.
            const QRegularExpressionMatch m1 = file1.match(part, from);
            const QRegularExpressionMatch m2 = file2.match(part, from);
            const QRegularExpressionMatch* m = nullptr;
            if (m1.hasMatch() && (!m2.hasMatch() || m1.capturedStart() <= m2.capturedStart()))
                m = &m1;
            else if (m2.hasMatch())
                m = &m2;
            if (!m)
                break;
            // For "L=%File1" with File1 "a b.txt": the hit starts at 2, "L=" and then the name are
            // appended, and the search goes on at 8, the end of the argument. The result is the
            // single argument "L=a b.txt".
            out += part.mid(from, m->capturedStart() - from);
            out += m == &m1 ? File1 : File2;
            from = m->capturedEnd();
        }
        out += part.mid(from);
        Arguments << out;
    }
    return true;
}

// Settles the tool, then a file on disk for the active document, then its unsaved changes, then
// the other file, and only then starts the program. Each refusal or cancel ends the command there,
// but a save already made stays.
void CompareActiveDocument(TDataActions& Actions, TLarkwell& Window) {
    TChildForm* f = ChildFormManager->ActiveChild();
    if (!f)
        return;
    bool offered = false;
    if (!EnsureDiffTool(&offered)) {
        // A tool offered and not chosen needs no word more.
        if (!offered)
            AskDocumentQuestion(
                QStringLiteral("You must first specify an external file comparison tool in "
                               "Preferences."),
                QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    QString file = f->FName;
    // A document without a file of its own is compared through its preview copy if there is one;
    // only without that does the user have to save.
    if (!QFileInfo(file).isFile())
        file = PreviewCopy(f);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        if (!Confirmed(QStringLiteral("You must save this file before you can compare it with "
                                      "other files.\r\n\r\nWould you like to save it now?")))
            return;
        if (QAction* save = Actions.Action(QStringLiteral("ActFileSave")))
            save->trigger();
        // Saving may have given the document a new name, so it is read again. If there is still no
        // file, the save was cancelled or failed and the command stops.
        file = f->FName;
        if (!QFileInfo(file).isFile())
            return;
    }
    if (f->Editor() && f->Editor()->Modified()) {
        if (!Confirmed(QStringLiteral("The document has changed since the last save. You must "
                                      "save the changes before you can compare it with other "
                                      "files.\r\n\r\nSave changes and continue?")))
            return;
        if (QAction* save = Actions.Action(QStringLiteral("ActFileSave")))
            save->trigger();
        // A save that did not happen leaves nothing up to date to compare.
        if (f->Editor()->Modified())
            return;
    }
    QString other = AskDiffFile(file, &Window);
    if (other.isEmpty())
        return;
    // The other name may belong to an open document that has no file; its preview copy then takes
    // its place. Without a copy the name goes to the tool as entered.
    if (!QFileInfo(other).isFile()) {
        if (TChildForm* open = FindDocumentByFileName(other)) {
            const QString copy = PreviewCopy(open);
            if (!copy.isEmpty())
                other = copy;
        }
    }
    QString program;
    QStringList arguments;
    if (!DiffCommand(AppSettings.DiffPath, file, other, program, arguments))
        return;
    // OnStartProgram replaces the direct start when it is set. The arguments travel as a list with
    // no shell between, so names with blanks need no quoting, and a detached tool keeps running
    // after this program ends.
    const bool started = Window.OnStartProgram ? Window.OnStartProgram(program, arguments)
                                               : QProcess::startDetached(program, arguments);
    if (!started)
        ShowErrorMessage(QStringLiteral("The program %1 could not be started.").arg(program));
}

void FillLayoutsMenuList(QMenu* Menu, TLarkwell& Window) {
    if (!Menu)
        return;
    // A layout saved without toolbars to keep has no ".lay": its dock layout names it too.
    QStringList names = TToolPanels::NamedLayouts();
    for (const QFileInfo& f :
         QDir(LayoutsFolder()).entryInfoList({QStringLiteral("*.lay")}, QDir::Files))
        names << f.completeBaseName();
    // A layout with both a dock layout and a ".lay" file was collected twice; one entry is kept.
    names.sort();
    names.removeDuplicates();
    Menu->clear();
    // A single "&" in a menu text marks the shortcut letter, so it is doubled for display. The
    // action's data holds the plain name, which is what gets loaded: "R&D" is shown from "R&&D"
    // but loaded as "R&D".
    for (const QString& name : names)
        Menu->addAction(QString(name).replace(u'&', QStringLiteral("&&")))->setData(name);
    // The menu is filled again and again, but its signal is connected once; a second connection
    // would load the chosen layout twice. The one connection also serves actions added by later
    // fills. It holds Window by reference, so Window must outlive it.
    if (Menu->property("layoutsConnected").toBool())
        return;
    Menu->setProperty("layoutsConnected", true);
    QObject::connect(Menu, &QMenu::triggered, Menu, [&Window](QAction* A) {
        const QString name = A->data().toString();
        if (TToolPanels* panels = Window.ToolPanels(); panels && !name.isEmpty()) {
            LastLayoutName = name;
            panels->LoadNamedLayout(name);
        }
    });
}

QStringList ConnectWorkspaceCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    // Gives the action, or null, which is why the callers that use the result test it first.
    const auto hook = [&](const char* Name, std::function<void()> Run) -> QAction* {
        return Actions.ConnectCommand(QLatin1String(Name), nullptr, std::move(Run), &connected);
    };
    // Connected only with the subsystem's hook, which is looked up again when it runs.
    const auto optional = [&](const char* Name, bool Present, std::function<void()> Run) {
        if (Present)
            hook(Name, std::move(Run));
    };
    // Used here only to see which hooks are present. The handlers fetch the table again and repeat
    // the test, because calling a std::function emptied in the meantime would throw.
    TWorkspaceCommandHooks& hooks = WorkspaceCommandHooks();

    // ---- panels ----
    if (TToolPanels* panels = Window.ToolPanels()) {
        connected << ConnectPanelToggles(Actions, *panels,
                                         {QStringLiteral("ActLibrary"),
                                          QStringLiteral("ActDebugTools"),
                                          QStringLiteral("ActHidePanels")});
        hook("ActLibraryFocus", [&Actions, panels] {
            ShowAndFocusPanel(Actions, *panels, QStringLiteral("ActLibrary"),
                              QStringLiteral("dockPanelLibrary"));
        });
        optional("ActActivateFolderOfCurrentFile", bool(hooks.OnFileExplorerShowFolder),
                 [&Actions, panels] {
                     // The action is triggered only while the panel is closed, and before the
                     // folder is passed on. With no active document the panel is opened and
                     // nothing more happens.
                     if (!panels->IsPanelOpen(QStringLiteral("dockPanelFileExplorer")))
                         if (QAction* a = Actions.Action(QStringLiteral("ActFileExplorer")))
                             a->trigger();
                     TChildForm* f = ChildFormManager->ActiveChild();
                     if (f && WorkspaceCommandHooks().OnFileExplorerShowFolder)
                         WorkspaceCommandHooks().OnFileExplorerShowFolder(
                             QFileInfo(f->FName).absolutePath());
                 });
        optional("ActAILoadChat", bool(hooks.OnAIChatHistory), [panels] {
            if (WorkspaceCommandHooks().OnAIChatHistory &&
                WorkspaceCommandHooks().OnAIChatHistory())
                panels->ShowAIChatPanel(true);
        });
        hook("ActSaveLayout", [&Window] { SaveLayout(Window); });
    }
    optional("ActLibEdit", bool(hooks.OnEditLibrary), [] {
        if (WorkspaceCommandHooks().OnEditLibrary)
            WorkspaceCommandHooks().OnEditLibrary();
    });
    optional("ActLayout", bool(hooks.OnManageLayouts), [] {
        if (WorkspaceCommandHooks().OnManageLayouts)
            WorkspaceCommandHooks().OnManageLayouts();
        LayoutsChanged();
    });

    // ---- documents and their views ----
    hook("ActTabNext", [&Window] { ActivateNeighbourDocument(Window, 1); });
    hook("ActTabPrevious", [&Window] { ActivateNeighbourDocument(Window, -1); });
    if (TDataMain* data = DataMain()) {
        // Gives the data module's tab events the same step as the two actions, replacing handlers
        // set there earlier.
        data->OnTabNext = [&Window] { ActivateNeighbourDocument(Window, 1); };
        data->OnTabPrevious = [&Window] { ActivateNeighbourDocument(Window, -1); };
    }
    hook("ActNextView", [&Window] { Window.NextCodeView(); });
    hook("ActPreviousView", [&Window] { Window.PreviousCodeView(); });

    // ---- settings flipped here ----
    if (QAction* a = hook("ActLockToolbars", [] {})) {
        a->setChecked(AppSettings.LockToolbars);
        QObject::connect(a, &QAction::triggered, a, [&Window, a] {
            AppSettings.LockToolbars = !AppSettings.LockToolbars;
            // The setting decides and the check mark follows it. setChecked does not emit
            // triggered, so the handler does not start itself again.
            a->setChecked(AppSettings.LockToolbars);
            ApplyToolbarLock(&Window);
        });
    }
    if (QAction* a = hook("ActMinimap", [] {})) {
        a->setChecked(AppSettings.MiniMap);
        QObject::connect(a, &QAction::triggered, a, [a] {
            AppSettings.MiniMap = !AppSettings.MiniMap;
            a->setChecked(AppSettings.MiniMap);
            // Comes after the setting is flipped, so that the editors are redrawn with the new
            // value.
            RefreshEditorsAndMinimaps();
        });
    }

    // ---- file lists ----
    hook("ActSaveFileList", [&Window] {
        const QString name = AskFileListName(true, &Window);
        if (name.isEmpty())
            return;
        // Qt does not support exceptions leaving a slot, so a failed save is caught here and shown
        // as a message.
        try {
            SaveFileList(name, false);
        } catch (const std::exception& e) {
            ShowErrorMessage(QString::fromUtf8(e.what()));
        }
    });
    hook("ActLoadFileList", [&Window] {
        const QString name = AskFileListName(false, &Window);
        // A name from the hook has not passed the dialog's check for an existing file, so it is
        // tested here; a missing file is ignored without a message.
        if (!name.isEmpty() && QFileInfo(name).isFile())
            LoadFileList(name, false);
    });

    // ---- tools and dialogs ----
    hook("ActDiffCompare", [&Actions, &Window] { CompareActiveDocument(Actions, Window); });
    optional("ActPreviewFull", bool(hooks.OnFullScreenPreview), [] {
        if (ChildFormManager->ActiveChild() && WorkspaceCommandHooks().OnFullScreenPreview)
            WorkspaceCommandHooks().OnFullScreenPreview();
    });
    optional("ActManagePlugins", bool(hooks.OnManagePlugins), [] {
        if (WorkspaceCommandHooks().OnManagePlugins)
            WorkspaceCommandHooks().OnManagePlugins();
    });
    hook("ActSelectFrameworks", [&Window] {
        TfmFrameworks dialog(&Window);
        dialog.exec();
    });
    hook("ActAbout", [&Window] {
        TfmAbout dialog(&Window);
        dialog.exec();
    });
    hook("ActUSBInstall", [] {
        const QUrl page = ProductHelpPage(TGuidePage::Portable);
        // Without a usable address the command does nothing.
        if (page.isValid() && !page.isEmpty())
            OpenDesktopUrl(page);
    });
    return connected;
}
