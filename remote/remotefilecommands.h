#pragma once
// The commands of the two FTP browsing windows on remote files and folders: rename, duplicate,
// move, new file, new folder, delete, upload, download, copy the location and change the
// permissions. Each reads the selection the window's list or folder tree holds (through its
// TFileListViewHelper), asks the person what it needs, and posts one command to the window's
// worker; the window refreshes its listing when the worker reports back. Commands "on the list"
// refill the selection from the list first, commands "on the tree" from the folder tree. Those
// marked "connected" do nothing while the worker is not connected. Questions, name prompts and
// dialogs go through the program's prompt hooks (UserPrompts, ProjectDialogHooks), so tests
// answer them in the person's place.
#include "foundation/myunicode.h"

#include <QString>
#include <QStringList>

class QWidget;
class TFileListViewHelper;
class TFtpThread;

// Rename, on the list, connected: RenameRemoteSelection.
void RenameInFileList(TFtpThread& Worker, TFileListViewHelper& Lists);
// With exactly one folder selected, asks for that folder's new name; otherwise, with files
// selected, for the first file's. A new name that is empty or unchanged renames nothing.
void RenameRemoteSelection(TFtpThread& Worker, TFileListViewHelper& Lists);
// Rename, on the tree, connected: the one selected folder, in its parent.
void RenameTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists);
// Asks for a new name of the folder OldName in ParentDir.
void RenameRemoteDir(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& ParentDir,
                     const QString& OldName);

// Duplicate, on the list, connected: DuplicateRemoteFile in the current folder. TempFile is the
// local file the copy passes through.
void DuplicateInFileList(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& TempFile);
// The one selected file is copied on the server (down into TempFile and up again) to a target
// asked in the Duplicate dialog, which proposes FolderPrefix + "copy of " + its name and keeps
// its history for the rest of the run. A target without a leading "/" lies in FolderPrefix.
void DuplicateRemoteFile(TFtpThread& Worker, TFileListViewHelper& Lists,
                         const QString& FolderPrefix, const QString& TempFile);

// Move, on the list, connected: MoveRemoteSelection from the current folder.
void MoveInFileList(TFtpThread& Worker, TFileListViewHelper& Lists);
// Move, on the tree, connected: the one selected folder, from its parent.
void MoveTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists);
// The selected files and folders of SourceDir are moved to a folder asked in the Move dialog,
// with its history for the rest of the run. A move into SourceDir itself does nothing.
void MoveRemoteSelection(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& SourceDir);

// Asks for a name and uploads an empty file of that name into the current folder, written in
// Encoding (its byte-order mark included); none writes nothing at all.
void NewRemoteFile(TFtpThread& Worker, const TEncodingPtr& Encoding);
// Asks for a name and makes that folder in the current folder.
void MakeRemoteDir(TFtpThread& Worker);

// Delete, on the list: DeleteRemoteSelection without a parent folder.
void DeleteInFileList(TFtpThread& Worker, TFileListViewHelper& Lists);
// Delete, on the tree (absolute paths): DeleteRemoteSelection from the folder's parent.
void DeleteTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists);
// Asks about the selected files, then about the selected folders (which go with everything in
// them); deletes what was agreed to. ParentDir, when given, becomes the current folder first.
void DeleteRemoteSelection(TFtpThread& Worker, TFileListViewHelper& Lists,
                           const QString& ParentDir);

// Uploads the files dropped from the desktop (FilesDropped) into the current folder.
void UploadDroppedFiles(TFtpThread& Worker, TFileListViewHelper& Lists);
// Uploads local files into the current folder under their own names.
void UploadLocalFiles(TFtpThread& Worker, const QStringList& LocalPaths);
// Files chosen in the "Upload" file dialog, starting in InitialDir when given: UploadLocalFiles.
void UploadWithDialog(TFtpThread& Worker, QWidget* Owner, const QString& InitialDir);

// Download, on the list: the selected files and folders into TargetDir, which the person
// confirms or changes in the folder dialog unless DoNotAsk. Names the server listed that could
// not be a local file name are left out.
void DownloadFileListSelection(TFtpThread& Worker, TFileListViewHelper& Lists,
                               const QString& TargetDir, bool DoNotAsk);
// Download, on the tree, connected: the selected folder with all it holds into TargetDir.
void DownloadTreeSelection(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& TargetDir,
                           bool DoNotAsk);

// Copy Location, on the list, connected: the address of the one selected folder (ending in
// "/"), else of the first selected file, to the clipboard.
void CopyRemoteUrl(TFtpThread& Worker, TFileListViewHelper& Lists);

// The permission number of a listed permission text ("-rwxr-xr-x" gives 755); 0 for a text
// shorter than ten characters.
int ListedPermissionNumber(const QString& Text);
// Permissions, on the list, connected: ChmodSelection starting from the first selected row's
// listed permissions.
void ChmodFileListSelection(TFtpThread& Worker, TFileListViewHelper& Lists);
// Permissions, on the tree (absolute paths), connected: starting from the permissions listed
// for "." in the current folder; nothing when there are none.
void ChmodTreeDir(TFtpThread& Worker, TFileListViewHelper& Lists);
// The permission dialog starting at PermissionText's number ("Set recursively" offered when
// folders are selected); on OK every selected file and folder gets the number typed.
void ChmodSelection(TFtpThread& Worker, TFileListViewHelper& Lists, const QString& PermissionText);
