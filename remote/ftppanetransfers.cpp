/*
 * Supports a local folder pane beside a remote listing: its width, the folder downloads go to,
 * uploads, synchronized browsing and dragging remote files out. Uploads travel through the
 * FilesDropped list of the list helper, and one folder among them sends the whole list to the
 * folder upload callback. TSynchroBrowsing turns a move on one side into a relative way that the
 * Follow functions apply to the other, with a guard object against following their own moves.
 * TRemoteDragOut works in two steps: Begin starts a download into a fresh temporary folder, and
 * Finish, called once it is over, offers what arrived as a drag.
 */
#include "remote/ftppanetransfers.h"

#include "commands/userprompts.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "remote/filelistview.h"
#include "remote/ftplocalpane.h"
#include "remote/ftpthread.h"
#include "remote/localtargets.h"
#include "remote/publishdialogs.h"
#include "remote/remotefilecommands.h"
#include "remote/remotenames.h"
#include "remote/remotetypes.h"
#include "remote/transferstarters.h"
#include "shell/constants.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Trailing separators dropped; the root itself becomes empty, which every absolute path lies in.
QString WithoutTrailing(QString Folder, QChar Separator) {
    while (Folder.endsWith(Separator))
        Folder.chop(1);
    return Folder;
}

// The relative way from From to To (both absolute, without trailing separators): ".." for
// every piece climbed, then the pieces of To below the common folder. The root holds every
// absolute folder, so a move between two top-level folders is followed in full.
QStringList RelativeWay(QString From, const QString& To, QChar Separator) {
    QStringList way;
    // From "/www/css" to "/www/js" climbs once to "/www" and gives "..", "js". From "/a" to "/b"
    // the climb ends at the empty root and gives "..", "b".
    while (!From.isEmpty() && !FolderIsWithin(To, From, Separator)) {
        way << QStringLiteral("..");
        // Cutting at the last separator removes one piece. With no separator left, lastIndexOf
        // gives -1, which becomes 0, so From is emptied and the loop ends.
        From.truncate(std::max<qsizetype>(From.lastIndexOf(Separator), 0));
    }
    way << To.mid(From.size()).split(Separator, Qt::SkipEmptyParts);
    return way;
}

} // namespace

// ---- the pane's share ---------------------------------------------------------------------

double LocalPaneShareOfSetting(int Percent) {
    return std::clamp(Percent, 5, 95) / 100.0;
}

// The share applies to the room left beside the splitter: 0.5 of a 1004 wide client with a 4 wide
// splitter gives 500. A client narrower than the splitter gives 0 rather than a negative width.
int LocalPaneWidth(double Share, int ClientWidth, int SplitterWidth) {
    return int(std::lround(std::max(ClientWidth - SplitterWidth, 0) * Share));
}

// The reverse of LocalPaneWidth: 500 of 1004 with a splitter of 4 gives 50. The result is not
// clamped here; a 1 would be raised to 5 percent by LocalPaneShareOfSetting.
int LocalPaneSharePercent(int PaneWidth, int ClientWidth, int SplitterWidth) {
    const int room = ClientWidth - SplitterWidth;
    // Without room there is no ratio to take, so half is reported and the division by zero
    // avoided.
    if (room <= 0)
        return 50;
    return int(std::lround(100.0 * PaneWidth / room));
}

// ---- folders ------------------------------------------------------------------------------

bool FolderIsWithin(const QString& Folder, const QString& Base, QChar Separator) {
    const QString folder = WithoutTrailing(Folder, Separator);
    const QString base = WithoutTrailing(Base, Separator);
    // An empty base is the root, which holds the empty folder and every path that starts with a
    // separator.
    if (base.isEmpty())
        return folder.isEmpty() || folder.startsWith(Separator);
    // The character after the base must be a separator, or "/www2" would count as lying in "/www".
    // Reading it is within bounds: a folder that starts with base but differs from it is longer.
    return folder == base || (folder.startsWith(base) && folder.at(base.size()) == Separator);
}

// A visible pane decides alone, even when its folder is empty. Otherwise the remote folder is
// mirrored below the project root: with root "/home/p", a project FTP folder of "/www" and remote
// "/www/css/img", the result is "/home/p/css/img/". An empty result means there is no default.
QString DefaultLocalFolder(bool PaneShown, const QString& PaneFolder, const QString& ProjectRoot,
                           const QString& ProjectFtpFolder, const QString& RemoteFolder) {
    if (PaneShown)
        return PaneFolder.isEmpty() ? QString() : IncludeTrailingSlash(PaneFolder);
    if (ProjectRoot.isEmpty())
        return QString();
    QString result = IncludeTrailingSlash(ProjectRoot);
    if (ProjectFtpFolder.isEmpty() || RemoteFolder.isEmpty())
        return result;
    const QString base = WithoutTrailing(FtpPathFolder(ProjectFtpFolder), u'/');
    const QString remote = WithoutTrailing(RemoteFolder, u'/');
    // A remote folder outside the project's FTP folder has no local counterpart, so the project
    // root is used.
    if (!FolderIsWithin(remote, base))
        return result;
    const QStringList rest = remote.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : rest) {
        // A listed folder name never climbs out of the project's root.
        if (!IsSafeLocalName(piece))
            return IncludeTrailingSlash(ProjectRoot);
        result += piece + u'/';
    }
    return result;
}

// ---- uploads ------------------------------------------------------------------------------

TUploadOutcome UploadSelectedHere(TFtpThread& Worker, TFileListViewHelper& Lists,
                                  const TFtpLocalPane& Pane, const TFolderUpload& UploadFolders) {
    // Cleared first, so that paths left from an earlier drop are not sent along with this
    // selection.
    Lists.FilesDropped.clear();
    const QStringList selected = Pane.SelectedPaths();
    if (selected.isEmpty()) {
        AskUser(AppTitle, QStringLiteral("Please select a file or folder to upload."),
                QMessageBox::Information, QMessageBox::Ok);
        return TUploadOutcome::NothingSelected;
    }
    for (const QString& path : selected) {
        // Unreadable paths are left out; if none remains, UploadDroppedPaths returns
        // NothingSelected.
        if (QFileInfo(path).isReadable())
            Lists.FilesDropped << path;
    }
    return UploadDroppedPaths(Worker, Lists, UploadFolders);
}

TUploadOutcome UploadDroppedPaths(TFtpThread& Worker, TFileListViewHelper& Lists,
                                  const TFolderUpload& UploadFolders) {
    if (Lists.FilesDropped.isEmpty())
        return TUploadOutcome::NothingSelected;
    const bool folder = std::any_of(Lists.FilesDropped.cbegin(), Lists.FilesDropped.cend(),
                                    [](const QString& Path) { return QFileInfo(Path).isDir(); });
    if (folder) {
        // Folders are confirmed file by file in the folder publish dialog, and go up with the
        // plain files beside them in one transfer.
        if (UploadFolders)
            UploadFolders(Lists.FilesDropped);
        return TUploadOutcome::Folders;
    }
    UploadDroppedFiles(Worker, Lists);
    return TUploadOutcome::Posted;
}

// False means the selection dialog gave no go-ahead. Confirming it with no files returns true, but
// nothing is published and Done is not called.
bool PublishFoldersToFtp(QWidget* Owner, const QString& ConName, const QString& RemoteDir,
                         const QStringList& Items, std::function<void()> Done) {
    QStringList files;
    QStringList bases;
    if (!SelectFolderFilesToPublish(Owner, files, bases, true, QString(), QString(), Items))
        return false;
    if (files.isEmpty())
        return true;
    PublishFilesToFtp(files, bases, MakeRemoteName(ConName, RemoteDir, QString()),
                      QStringLiteral("Folder"),
                      [Done = std::move(Done)](const QString&, const QStringList&) {
                          // Done may be empty, and calling an empty std::function throws.
                          if (Done)
                              Done();
                      });
    return true;
}

// ---- downloads ----------------------------------------------------------------------------

void DownloadListIntoPane(TFtpThread& Worker, TFileListViewHelper& Lists,
                          const QString& DefaultFolder, bool PaneShown) {
    DownloadFileListSelection(Worker, Lists, DefaultFolder, PaneShown);
}

void DownloadTreeIntoPane(TFtpThread& Worker, TFileListViewHelper& Lists,
                          const QString& DefaultFolder, bool PaneShown) {
    QString target = DefaultFolder;
    // With the pane hidden the target moves up one level: "/home/p/css/" becomes "/home/p/". With
    // the pane shown its folder is used as it is.
    if (!PaneShown && !target.isEmpty())
        target = IncludeTrailingSlash(QDir::cleanPath(target + QStringLiteral("/..")));
    DownloadTreeSelection(Worker, Lists, target, PaneShown);
}

// ---- synchronized browsing ----------------------------------------------------------------

void TSynchroBrowsing::SetEnabled(bool Value) {
    // Switching off also drops the wait for a remote change, so a later error is reported as an
    // ordinary one.
    FEnabled = Value;
    if (!Value)
        FWaiting = false;
}

// Returns the local folder to open, an error to show, or neither when there is nothing to follow.
// It only decides; FollowRemoteChange moves the pane.
TSynchroBrowsing::TLocalFollow TSynchroBrowsing::RemoteChanging(const QString& RemoteFolder,
                                                                const QString& Target,
                                                                const QString& LocalFolder) {
    TLocalFollow out;
    if (!FEnabled || FOwnChange || Target.isEmpty())
        return out;
    QStringList way;
    // An absolute target is first made relative to the current remote folder, since only the
    // relative way makes sense locally. With remote "/www/css", target "/www/js" and local
    // "/home/p/css", the way "../js" leads to "/home/p/js".
    if (Target.startsWith(u'/'))
        way = RelativeWay(WithoutTrailing(RemoteFolder, u'/'), WithoutTrailing(Target, u'/'), u'/');
    else
        way = Target.split(u'/', Qt::SkipEmptyParts);
    if (way.isEmpty() || LocalFolder.isEmpty())
        return out;
    const QString folder = QDir::cleanPath(LocalFolder + u'/' + way.join(u'/'));
    if (QFileInfo(folder).isDir()) {
        out.Folder = folder;
        return out;
    }
    // The two sides no longer match, so following stops here instead of failing again at each
    // further move.
    SetEnabled(false);
    out.SwitchedOff = true;
    out.Error = QStringLiteral("Could not change local directory.\nDisabling Synchronized "
                               "Browsing.\n\nDirectory %1 not found.")
                    .arg(folder);
    return out;
}

// Returns the relative way for the remote side, or an empty string when there is nothing to
// follow.
QString TSynchroBrowsing::LocalChanging(const QString& OldFolder, const QString& NewFolder) {
    if (!FEnabled || FOwnChange || OldFolder.isEmpty() || NewFolder.isEmpty())
        return QString();
    const QString way =
        RelativeWay(WithoutTrailing(OldFolder, u'/'), WithoutTrailing(NewFolder, u'/'), u'/')
            .join(u'/');
    // The wait marks the next remote error as the failure of this move, which RemoteError answers
    // by switching browsing off. An empty way starts no remote change, so there is nothing to wait
    // for.
    if (!way.isEmpty())
        FWaiting = true;
    return way;
}

// Needed after a change that succeeded: with the wait still set, a later unrelated error would
// switch synchronized browsing off.
void TSynchroBrowsing::RemoteChangeEnded() {
    FWaiting = false;
}

// Builds the text to show and, when a followed change was under way, also switches browsing off.
// Call it once per error, as the second call would find no wait and give the plain text.
QString TSynchroBrowsing::RemoteError(const QString& Message) {
    if (!FWaiting)
        return QStringLiteral("FTP Error: ") + Message;
    FWaiting = false;
    SetEnabled(false);
    return QStringLiteral("Could not remote change directory.\nDisabling Synchronized "
                          "Browsing.\n\nFTP Error: ") +
           Message;
}

void FollowRemoteChange(TSynchroBrowsing& Synchro, TFtpLocalPane& Pane, const QString& RemoteFolder,
                        const QString& Target) {
    const TSynchroBrowsing::TLocalFollow follow =
        Synchro.RemoteChanging(RemoteFolder, Target, Pane.CurrentFolder());
    if (!follow.Folder.isEmpty()) {
        // Lives to the end of this block, so that the pane's move is not followed back to the
        // remote side.
        TSynchroBrowsing::TOwnChange own(Synchro);
        Pane.BrowseTo(follow.Folder);
    } else if (!follow.Error.isEmpty()) {
        AskUser(AppTitle, follow.Error, QMessageBox::Critical, QMessageBox::Ok);
    }
}

void FollowLocalChange(TSynchroBrowsing& Synchro, TFtpThread& Worker, const QString& OldFolder,
                       const QString& NewFolder) {
    // Without a connection there is no remote folder to move, and no change to wait for.
    if (!Worker.Connected())
        return;
    const QString way = Synchro.LocalChanging(OldFolder, NewFolder);
    if (way.isEmpty())
        return;
    // Sent whole and clean: the worker keeps the folder it was told as its current one, and the
    // path bar and history should not show "/www/css/../js".
    const QString target = QDir::cleanPath(AbsoluteRemotePath(Worker.CurrentDirectory(), way));
    // Covers the ChangeDir call in the same way, so that a remote change announced during it does
    // not move the local pane again.
    TSynchroBrowsing::TOwnChange own(Synchro);
    Worker.ChangeDir(target);
}

// ---- dragging remote files out ------------------------------------------------------------

TRemoteDragOut::TRemoteDragOut() = default;
TRemoteDragOut::~TRemoteDragOut() = default;

// False means that no drag is pending: nothing usable was selected or no temporary folder could be
// made. After true, Finish is to be called when the download has ended.
bool TRemoteDragOut::Begin(TFtpThread& Worker, TFileListViewHelper& Lists) {
    Cancel();
    Lists.RefreshSelectedLists();
    QStringList names;
    // Only the last part of each remote path is used, and names unfit for a local file are left
    // out of the paths to offer.
    for (const QString& name : Lists.SelectedFiles + Lists.SelectedDirs) {
        if (IsSafeLocalName(LastPathPart(name)))
            names << LastPathPart(name);
    }
    if (names.isEmpty())
        return false;
    ++FCounter;
    // Two windows (or two runs) share the temporary folder: each drag gets a folder no other
    // drag can have.
    QTemporaryDir folder(GetTempDir() + QStringLiteral("ftp_drag_%1-XXXXXX").arg(FCounter));
    if (!folder.isValid())
        return false;
    // The download fills the folder after this function returns; with automatic removal the folder
    // would vanish at the return.
    folder.setAutoRemove(false);
    FFolder = folder.path();
    for (const QString& name : std::as_const(names))
        FLocalPaths << FFolder + u'/' + name;
    DownloadFileListSelection(Worker, Lists, FFolder, true);
    FPending = true;
    return true;
}

std::unique_ptr<QMimeData> TRemoteDragOut::MimeData() const {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : FLocalPaths) {
        // Only what exists on disk by now is offered, so items whose download produced nothing are
        // left out.
        if (QFileInfo::exists(path))
            urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    return data;
}

bool TRemoteDragOut::Finish(QWidget* Source) {
    if (!FPending)
        return false;
    // Cleared before the drag starts, because exec runs an event loop: a second Finish during it
    // returns false instead of starting another drag.
    FPending = false;
    std::unique_ptr<QMimeData> data = MimeData();
    if (data->urls().isEmpty())
        return false;
    // True means the hook was called; the default hook may still decline to start a drag.
    DragHook()(Source, std::move(data));
    return true;
}

// Forgets the pending drag, so Finish returns false until the next Begin. It does not stop a
// download already started.
void TRemoteDragOut::Cancel() {
    FPending = false;
    FFolder.clear();
    FLocalPaths.clear();
}

// The hook is one static object shared by all drags, and assigning to the returned reference
// replaces how they are started.
std::function<void(QWidget*, std::unique_ptr<QMimeData>)>& TRemoteDragOut::DragHook() {
    static std::function<void(QWidget*, std::unique_ptr<QMimeData>)> hook =
        [](QWidget* Source, std::unique_ptr<QMimeData> Data) {
            // The download took a while: a button released meanwhile means the person gave
            // the drag up, and a drag started now would stick to the pointer.
            if (!Source || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
                return;
            auto* drag = new QDrag(Source); // Qt deletes the drag when it ends
            // setMimeData takes ownership, hence release(). On the early return above, the
            // unique_ptr frees the data itself.
            drag->setMimeData(Data.release());
            drag->exec(Qt::CopyAction);
        };
    return hook;
}
