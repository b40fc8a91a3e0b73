/*
 * Carries out the file commands of the remote file list and folder tree: rename, duplicate, move,
 * create, delete, upload, download, copy address and permissions. Commands on a selection first
 * have TFileListViewHelper refresh SelectedFiles and SelectedDirs, and for the tree SafeParentDir;
 * then they ask the user what is needed and hand the request to TFtpThread. The refresh has to
 * come first, because the shared steps behind the list and tree variants read those fields and do
 * not refresh them. Cancelling a dialog ends the command before any request reaches the worker,
 * except in delete, where files and directories are confirmed separately.
 */
#include "remote/remotefilecommands.h"

#include "commands/userprompts.h"
#include "foundation/proclib.h"
#include "platform/userinterface.h"
#include "remote/chmoddialog.h"
#include "remote/filelistview.h"
#include "remote/ftpsettings.h"
#include "remote/ftptempfiles.h"
#include "remote/ftpthread.h"
#include "remote/localtargets.h"
#include "remote/movedialog.h"
#include "remote/projectdialogs.h"
#include "remote/remotenames.h"
#include "shell/constants.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString FileNamePrompt = QStringLiteral("Type the name of the file:");
const QString DirNamePrompt = QStringLiteral("Type the name of the directory:");
const QString SelectFileOrDir = QStringLiteral("Please select a file or directory.");
const QString SelectToDownload = QStringLiteral("Please select a file or folder to download.");

void Inform(const QString& Text) {
    AskUser(AppTitle, Text, QMessageBox::Information, QMessageBox::Ok);
}

// Any answer but Yes counts as a refusal, which includes closing the box.
bool Agreed(const QString& Text) {
    return AskUser(AppTitle, Text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// A new name for OldName; false when cancelled, empty or unchanged (compared exactly: a change
// of letter case is a rename on a server).
bool AskNewName(const QString& Prompt, const QString& OldName, QString& NewName) {
    // The box opens with the old name in it, so pressing OK at once yields an equal name and no
    // request is made.
    NewName = OldName;
    return InputValue(AppTitle, Prompt, NewName) && !NewName.isEmpty() && NewName != OldName;
}

// The target dialog of Move and Duplicate over History (lines); on OK the typed target, trimmed,
// joins the history when it is new. False on Cancel or an empty target: an empty box would
// otherwise name the server's root folder.
bool AskTarget(const QString& Caption, const QString& Label, QString& History, QString& Target) {
    // History and Target are written only on success; after Cancel or an empty entry both keep
    // their old values.
    TfrmMove dialog(QApplication::activeWindow());
    dialog.setWindowTitle(Caption);
    dialog.lbMove()->setText(Label);
    QComboBox* box = dialog.edMoveTo();
    box->addItems(History.split(u'\n', Qt::SkipEmptyParts));
    box->setCurrentText(Target);
    if (ExecModal(dialog) != QDialog::Accepted)
        return false;
    const QString typed = box->currentText().trimmed();
    if (typed.isEmpty())
        return false;
    // Letter case counts, because "/www/Old" and "/www/old" can be two folders on a server. A
    // target already in the list is not added a second time.
    if (box->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(typed);
    // The history is rebuilt from the box, one target per line, with a new one at the end. With
    // "/a" and "/b" stored, typing "/c" gives "/a\n/b\n/c".
    QStringList lines;
    for (int i = 0; i < box->count(); ++i)
        lines << box->itemText(i);
    History = lines.join(u'\n');
    Target = typed;
    return true;
}

// Local targets of downloads: Target + the listed name, for names that can be a local file
// name; names that cannot are dropped from both lists and added to Skipped.
void LocalTargetsOf(const QString& TargetDir, QStringList& Remote, QStringList& Local,
                    QStringList& Skipped) {
    const QString target = IncludeTrailingSlash(TargetDir);
    QStringList kept;
    // Local is rebuilt from nothing, but Skipped is only added to, so that a caller can collect
    // the names from several lists for one message.
    Local.clear();
    for (const QString& name : std::as_const(Remote)) {
        const QString last = LastPathPart(name);
        if (!IsSafeLocalName(last)) {
            Skipped << name;
            continue;
        }
        // Both lists grow together, so Remote[i] and Local[i] name the same entry; the worker
        // receives them as parallel lists. For the folder "/home/me", "a.txt" is paired with
        // "/home/me/a.txt".
        kept << name;
        Local << target + last;
    }
    Remote = kept;
}

bool AskDownloadFolder(const QString& Title, QString& Folder) {
    // A BrowseFolder hook, when set, replaces the dialog altogether. Folder goes in as the
    // starting folder and comes back as the chosen one.
    if (ProjectDialogHooks().BrowseFolder)
        return ProjectDialogHooks().BrowseFolder(Folder, Title, true);
    return BrowseForFolder(Folder, Title, true);
}

} // namespace

// --- rename ---------------------------------------------------------------------------------

void RenameInFileList(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedLists();
    RenameRemoteSelection(Worker, Lists);
}

void RenameRemoteSelection(TFtpThread& Worker, TFileListViewHelper& Lists) {
    QString oldName;
    QString prompt;
    // A single selected directory takes precedence over selected files. With two directories and
    // one file the file is renamed, and with two directories alone nothing happens.
    if (Lists.SelectedDirs.size() == 1) {
        oldName = Lists.SelectedDirs.first();
        prompt = DirNamePrompt;
    } else if (!Lists.SelectedFiles.isEmpty()) {
        oldName = Lists.SelectedFiles.first();
        prompt = FileNamePrompt;
    } else {
        return;
    }
    QString newName;
    if (AskNewName(prompt, oldName, newName))
        Worker.Rename(oldName, newName);
}

void RenameTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    // The tree selection can lie outside the current folder, so SafeParentDir goes along with the
    // name and the worker is told where the directory is.
    Lists.RefreshSelectedTreeDir(false);
    // The root node has no name of its own to change.
    if (Lists.SelectedDirs.size() == 1 && !Lists.SelectedDirs.first().isEmpty())
        RenameRemoteDir(Worker, Lists, Lists.SafeParentDir, Lists.SelectedDirs.first());
}

void RenameRemoteDir(TFtpThread& Worker, TFileListViewHelper&, const QString& ParentDir,
                     const QString& OldName) {
    QString newName;
    if (AskNewName(DirNamePrompt, OldName, newName))
        Worker.RenameCustomDir(ParentDir, OldName, newName);
}

// --- duplicate ------------------------------------------------------------------------------

void DuplicateInFileList(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& TempFile) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedLists();
    DuplicateRemoteFile(Worker, Lists, IncludeTrailingSlash(Worker.CurrentDirectory()), TempFile);
}

void DuplicateRemoteFile(TFtpThread& Worker, TFileListViewHelper& Lists,
                         const QString& FolderPrefix, const QString& TempFile) {
    // Only files are counted: a directory selected beside the one file does not stop the command
    // and is not copied.
    if (Lists.SelectedFiles.size() != 1) {
        Inform(QStringLiteral("Please select a file to duplicate."));
        return;
    }
    const QString name = Lists.SelectedFiles.first();
    // The suggestion is a full path: with the prefix "/www/" and the file "a.txt" the box opens
    // with "/www/copy of a.txt".
    QString target = FolderPrefix + QStringLiteral("copy of ") + name;
    if (!AskTarget(QStringLiteral("Duplicate"), QStringLiteral("Target file name:"),
                   DuplicateTargetHistory, target))
        return;
    // A target typed without a leading slash is taken relative to the file's folder, so "b.txt"
    // becomes "/www/b.txt", while "/old/b.txt" stays as typed.
    if (!target.startsWith(u'/'))
        target = IncludeTrailingSlash(FolderPrefix) + target;
    // The scratch file was made empty to reserve its name; left there, the download would ask
    // the person whether to overwrite the program's own temporary file.
    QFile::remove(TempFile);
    Worker.GetAndPutFile(TempFile, name, target, FtpSettings.SafeOverwrite);
}

// --- move -----------------------------------------------------------------------------------

void MoveInFileList(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedLists();
    MoveRemoteSelection(Worker, Lists, IncludeTrailingSlash(Worker.CurrentDirectory()));
}

void MoveTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedTreeDir(false);
    // An empty name stands for the root node, which has no parent to be moved out of.
    if (Lists.SelectedDirs.size() == 1 && !Lists.SelectedDirs.first().isEmpty())
        MoveRemoteSelection(Worker, Lists, Lists.SafeParentDir);
}

void MoveRemoteSelection(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& SourceDir) {
    if (Lists.SelectedFiles.isEmpty() && Lists.SelectedDirs.isEmpty()) {
        Inform(SelectFileOrDir);
        return;
    }
    // The box starts with the source folder, ready to be edited. Confirming it unchanged ends at
    // the comparison below without a request.
    QString target = SourceDir;
    if (!AskTarget(QStringLiteral("Move"), QStringLiteral("Target remote path:"), MoveTargetHistory,
                   target))
        return;
    // Both sides get a trailing slash before they are compared, so "/www/old" and "/www/old/"
    // count as the same folder. By this point AskTarget has already put the target into the
    // history, even if no move follows.
    const QString destination = IncludeTrailingSlash(target);
    // The same folder: every rename would name the entry itself.
    if (destination == IncludeTrailingSlash(SourceDir))
        return;
    Worker.MoveFilesAndDirs(Lists.SelectedFiles, Lists.SelectedDirs, SourceDir, destination);
}

// --- new file and folder --------------------------------------------------------------------

void NewRemoteFile(TFtpThread& Worker, const TEncodingPtr& Encoding) {
    QString name;
    if (!InputValue(AppTitle, FileNamePrompt, name) || name.isEmpty())
        return;
    // The worker uploads files from disk, so a new remote file starts as a local one. If no
    // temporary name can be had or the text cannot be saved, the command ends without an upload.
    const QString temp = NewFtpTempFileName();
    if (temp.isEmpty())
        return;
    // An empty text: only the encoding's byte-order mark, if it has one, is written.
    if (!SaveTextToFile(QString(), temp, Encoding ? Encoding : NoBOMUtf8Encoding()))
        return;
    Worker.SetAsciiExts(FtpSettings.AsciiExts);
    Worker.PutFile(temp, name, false);
}

void MakeRemoteDir(TFtpThread& Worker) {
    QString name;
    if (InputValue(QStringLiteral("FTP"), DirNamePrompt, name) && !name.isEmpty())
        Worker.MakeDir(name);
}

// --- delete ---------------------------------------------------------------------------------

void DeleteInFileList(TFtpThread& Worker, TFileListViewHelper& Lists) {
    Lists.RefreshSelectedLists();
    // The list passes no parent folder, while the tree variant below passes SafeParentDir, since
    // its node need not lie in the current folder.
    DeleteRemoteSelection(Worker, Lists, QString());
}

void DeleteTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists) {
    Lists.RefreshSelectedTreeDir(true);
    DeleteRemoteSelection(Worker, Lists, Lists.SafeParentDir);
}

void DeleteRemoteSelection(TFtpThread& Worker, TFileListViewHelper& Lists,
                           const QString& ParentDir) {
    if (Lists.SelectedFiles.isEmpty() && Lists.SelectedDirs.isEmpty()) {
        Inform(QStringLiteral("Please select a file or directory to delete."));
        return;
    }
    // Files and directories are confirmed separately, and a No empties only the list in question.
    // With three files and one directory selected, No to the files and Yes to the directory
    // deletes just the directory. The lists emptied are the helper's own fields, not copies, so a
    // later command has to refresh them before use.
    if (!Lists.SelectedFiles.isEmpty()) {
        const QString question =
            Lists.SelectedFiles.size() == 1
                ? QStringLiteral("Are you sure you want to delete the selected file \"%1\"?")
                      .arg(Lists.SelectedFiles.first())
                : QStringLiteral("Are you sure you want to delete selected %1 files?")
                      .arg(Lists.SelectedFiles.size());
        if (!Agreed(question))
            Lists.SelectedFiles.clear();
    }
    if (!Lists.SelectedDirs.isEmpty()) {
        const QString question =
            Lists.SelectedDirs.size() == 1
                ? QStringLiteral("Are you sure you want to delete the selected directory "
                                 "\"%1\"?\n\nWarning: All the contents of the selected "
                                 "directory will be deleted.")
                      .arg(Lists.SelectedDirs.first())
                : QStringLiteral("Are you sure you want to delete selected %1 directories?\n\n"
                                 "Warning: All the contents of the selected directories will "
                                 "be deleted.")
                      .arg(Lists.SelectedDirs.size());
        if (!Agreed(question))
            Lists.SelectedDirs.clear();
    }
    // Reached with both lists empty when every question was answered with No.
    if (Lists.SelectedFiles.isEmpty() && Lists.SelectedDirs.isEmpty())
        return;
    Worker.DeleteFilesAndDirs(Lists.SelectedFiles, Lists.SelectedDirs, ParentDir);
}

// --- upload ---------------------------------------------------------------------------------

void UploadDroppedFiles(TFtpThread& Worker, TFileListViewHelper& Lists) {
    UploadLocalFiles(Worker, Lists.FilesDropped);
}

void UploadLocalFiles(TFtpThread& Worker, const QStringList& LocalPaths) {
    // A cancelled file dialog arrives here as an empty list, so UploadWithDialog needs no test of
    // its own.
    if (LocalPaths.isEmpty())
        return;
    // Built in the order of LocalPaths, because the worker gets the two lists side by side:
    // "/home/me/a.txt" is sent under the name "a.txt".
    QStringList names;
    for (const QString& path : LocalPaths)
        names << LastPathPart(path);
    Worker.SetAsciiExts(FtpSettings.AsciiExts);
    Worker.PutFiles(LocalPaths, names, FtpSettings.SafeOverwrite);
}

void UploadWithDialog(TFtpThread& Worker, QWidget* Owner, const QString& InitialDir) {
    QStringList files;
    // A ChooseFiles hook, when set, supplies the paths in place of the dialog, and they then take
    // the same route.
    if (ProjectDialogHooks().ChooseFiles) {
        files = ProjectDialogHooks().ChooseFiles(InitialDir);
    } else {
        QFileDialog dialog(Owner, QStringLiteral("Upload"), InitialDir);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({QStringLiteral("All Files (*)"),
                               QStringLiteral("Image Files (*.gif *.jpg *.png *.bmp)")});
        if (dialog.exec() == QDialog::Accepted)
            files = dialog.selectedFiles();
    }
    UploadLocalFiles(Worker, files);
}

// --- download -------------------------------------------------------------------------------

void DownloadFileListSelection(TFtpThread& Worker, TFileListViewHelper& Lists,
                               const QString& TargetDir, bool DoNotAsk) {
    Lists.RefreshSelectedLists();
    if (Lists.SelectedFiles.isEmpty() && Lists.SelectedDirs.isEmpty()) {
        Inform(SelectToDownload);
        return;
    }
    QString target = TargetDir;
    // With DoNotAsk the given TargetDir is used as it is; otherwise it only serves as the starting
    // point of the folder dialog.
    if (!DoNotAsk &&
        !AskDownloadFolder(QStringLiteral("Select folder where to download files."), target))
        return;
    // Copies, because LocalTargetsOf removes names from the lists it is given and the helper's
    // selection should not shrink with them.
    QStringList files = Lists.SelectedFiles;
    QStringList dirs = Lists.SelectedDirs;
    QStringList fileTargets;
    QStringList dirTargets;
    QStringList skipped;
    // Both calls add to the same skipped list, so the user sees one warning for files and
    // directories together.
    LocalTargetsOf(target, files, fileTargets, skipped);
    LocalTargetsOf(target, dirs, dirTargets, skipped);
    if (!skipped.isEmpty())
        AskUser(AppTitle, SkippedNamesSummary(skipped), QMessageBox::Warning, QMessageBox::Ok);
    // When every name was skipped, the warning is all that happens.
    if (files.isEmpty() && dirs.isEmpty())
        return;
    Worker.SetAsciiExts(FtpSettings.AsciiExts);
    // The joined lists must keep the same order on both sides, files before directories. With two
    // files and one directory, index 2 is the directory in both.
    if (dirs.isEmpty())
        Worker.GetFiles(fileTargets, files);
    else
        Worker.GetFilesAndDirs(fileTargets + dirTargets, files + dirs);
}

void DownloadTreeSelection(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& TargetDir,
                           bool DoNotAsk) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedTreeDir(false);
    if (Lists.SelectedDirs.isEmpty()) {
        Inform(SelectToDownload);
        return;
    }
    QString target = TargetDir;
    if (!DoNotAsk && !AskDownloadFolder(QStringLiteral("Select download target folder."), target))
        return;
    // A copy again, since names that cannot be used locally are taken out of it; the rest stay
    // paired by index with locals.
    QStringList dirs = Lists.SelectedDirs;
    QStringList locals;
    QStringList skipped;
    LocalTargetsOf(target, dirs, locals, skipped);
    if (!skipped.isEmpty())
        AskUser(AppTitle, SkippedNamesSummary(skipped), QMessageBox::Warning, QMessageBox::Ok);
    if (dirs.isEmpty())
        return;
    Worker.SetAsciiExts(FtpSettings.AsciiExts);
    // The names are the tree nodes' own, found in the folder that holds the selected node
    // (not in the parent of the current folder, which is that folder only while the selected
    // node is the current one).
    Worker.GetFilesAndDirsFromFolder(locals, dirs, Lists.SafeParentDir);
}

// --- copy location --------------------------------------------------------------------------

void CopyRemoteUrl(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedLists();
    QString address;
    // As with rename, a single directory wins over files, and the slash at the end marks the
    // address as a folder. Name and address are joined without a separator, so Worker.Url() has to
    // end in a slash already.
    if (Lists.SelectedDirs.size() == 1)
        address = Worker.Url() + Lists.SelectedDirs.first() + u'/';
    else if (!Lists.SelectedFiles.isEmpty())
        address = Worker.Url() + Lists.SelectedFiles.first();
    else
        return;
    QGuiApplication::clipboard()->setText(address);
}

// --- permissions ----------------------------------------------------------------------------

int ListedPermissionNumber(const QString& Text) {
    // The nine letters after the type letter; a marker behind them ("+" for an access control
    // list, "@" for extended attributes) is not part of the mode.
    return Text.size() >= 10 ? PermissionTextToNumber(Text.mid(1, 9)) : 0;
}

void ChmodFileListSelection(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    const QList<const TRemoteFileItem*> selected = Lists.SelectedItems();
    if (selected.isEmpty())
        return;
    // The text is copied out before the refresh, so the item pointers are not used after it. Only
    // the first item's mode fills the dialog, though the number chosen there is applied to the
    // whole selection.
    const QString attributes = selected.first()->ItemAttrib;
    Lists.RefreshSelectedLists();
    ChmodSelection(Worker, Lists, attributes);
}

void ChmodTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists) {
    if (!Worker.Connected())
        return;
    Lists.RefreshSelectedTreeDir(true);
    QString attributes;
    // A folder's own mode stands in the "." entry of its listing. Where the server does not list
    // that entry, attributes stays empty and the dialog does not open.
    for (const TRemoteFileItem& item : Worker.FileList())
        if (item.Name == QLatin1String("."))
            attributes = item.ItemAttrib;
    if (!attributes.isEmpty())
        ChmodSelection(Worker, Lists, attributes);
}

void ChmodSelection(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& PermissionText) {
    if (Lists.SelectedFiles.isEmpty() && Lists.SelectedDirs.isEmpty()) {
        Inform(SelectFileOrDir);
        return;
    }
    TfrmChmod dialog;
    // Recursion has a meaning only for directories, so the box is hidden when none is selected.
    dialog.cbSetRecursively()->setVisible(!Lists.SelectedDirs.isEmpty());
    // For "drwxr-xr-x+" the dialog starts from "rwxr-xr-x"; a text shorter than ten characters
    // gives 0, which opens it with no permission set.
    dialog.SetChmod(ListedPermissionNumber(PermissionText));
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    const int number = dialog.Chmod();
    // -1 from the dialog means there is no mode to apply, so the worker is not called.
    if (number == -1)
        return;
    // One call covers files and directories with the same number. The directory test is repeated
    // so that a hidden check box cannot switch recursion on.
    Worker.Chmods(Lists.SelectedFiles + Lists.SelectedDirs, number,
                  !Lists.SelectedDirs.isEmpty() && dialog.cbSetRecursively()->isChecked());
}
