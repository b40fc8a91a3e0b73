#pragma once
// What moves files between the Browse FTP window's two halves, and between the window and the
// desktop: uploads of the local pane's selection or of dropped files, downloads into the pane's
// folder, the default local folder of both, synchronized browsing (the two halves following
// each other's folder changes) and the drag of remote files out to other programs. The window
// calls these from its actions and thread events; they post to its worker and ask their
// questions through the program's prompt hooks.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;
class QWidget;
class TFileListViewHelper;
class TFtpLocalPane;
class TFtpThread;

// ---- the pane's share of the window

// The stored "ftpMainPanelLeftRatioPercent" as a share of the client width minus the splitter:
// clamped to 5..95 per cent.
double LocalPaneShareOfSetting(int Percent);
// The pane's width for that share (rounded).
int LocalPaneWidth(double Share, int ClientWidth, int SplitterWidth);
// After the splitter moved: the share in whole per cent, as the setting keeps it.
int LocalPaneSharePercent(int PaneWidth, int ClientWidth, int SplitterWidth);

// ---- folders

// True when Folder is Base or lies below it, compared by whole path pieces with Separator
// ("/www2" is not inside "/www"; "/" holds every absolute path). Trailing separators ignored.
bool FolderIsWithin(const QString& Folder, const QString& Base, QChar Separator = u'/');

// Where uploads start and downloads go, with a trailing "/": the pane's folder when it is
// shown; otherwise, with a project, its root, and when RemoteFolder lies within the folder of
// the project's remote folder name ("FTP::site\folder|"), the rest of RemoteFolder below it;
// otherwise empty.
QString DefaultLocalFolder(bool PaneShown, const QString& PaneFolder, const QString& ProjectRoot,
                           const QString& ProjectFtpFolder, const QString& RemoteFolder);

// ---- uploads

enum class TUploadOutcome {
    Posted,          // the files were posted to the worker
    NothingSelected, // nothing to upload; the person was told
    Folders,         // a folder was among them: every path went to the folder upload
};

// What uploads local folders (and the files beside them) into the current remote folder: the
// window's folder publish dialog and File Transfer window (PublishFoldersToFtp).
using TFolderUpload = std::function<void(const QStringList& Paths)>;

// "Upload Selected Here" and "Upload Selected Files": the pane's selection becomes the
// dropped files and is uploaded as a drop is (UploadDroppedPaths).
TUploadOutcome UploadSelectedHere(TFtpThread& Worker, TFileListViewHelper& Lists,
                                  const TFtpLocalPane& Pane, const TFolderUpload& UploadFolders);
// Files dropped on the window from the desktop (Lists.FilesDropped): plain files all go into
// the current remote folder at once, without a question; with a folder among them, all of them
// go to UploadFolders.
TUploadOutcome UploadDroppedPaths(TFtpThread& Worker, TFileListViewHelper& Lists,
                                  const TFolderUpload& UploadFolders);

// Local folders (and files) to go into RemoteDir of the site ConName: the folder publish dialog
// lists every file they hold, all checked, and the checked ones are uploaded in a File Transfer
// window below RemoteDir, keeping their sub-folders; Done runs when that transfer has finished.
// No upload dates are recorded. False (nothing uploaded) when the dialog was cancelled.
bool PublishFoldersToFtp(QWidget* Owner, const QString& ConName, const QString& RemoteDir,
                         const QStringList& Items, std::function<void()> Done);

// ---- downloads

// "Download..." on the remote list: into the default local folder; with the pane shown
// without a question (the files land in the pane's folder).
void DownloadListIntoPane(TFtpThread& Worker, TFileListViewHelper& Lists,
                          const QString& DefaultFolder, bool PaneShown);
// "Download..." on the remote tree: the same, but with the pane hidden the question starts in
// the default folder's parent.
void DownloadTreeIntoPane(TFtpThread& Worker, TFileListViewHelper& Lists,
                          const QString& DefaultFolder, bool PaneShown);

// ---- synchronized browsing

// The state of "Synchronized Browsing". The window feeds it its folder changes and errors and
// does what it answers; it holds no reference to the window.
class TSynchroBrowsing {
public:
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // A folder change made by synchronized browsing itself is under way: the other half must
    // not follow it back.
    bool OwnChange() const { return FOwnChange; }
    // A remote folder change sent by synchronized browsing has not ended yet.
    bool WaitingForFolderChange() const { return FWaiting; }

    // What the local pane does before a remote folder change from RemoteFolder to Target.
    struct TLocalFollow {
        QString Folder; // browse the pane there; empty: nothing to do
        QString Error;  // the local folder is missing: show this, it was switched off
        bool SwitchedOff = false;
    };
    // Before every remote folder change (the change itself happens in every case). Target is
    // absolute or relative to RemoteFolder ("..", "sub").
    TLocalFollow RemoteChanging(const QString& RemoteFolder, const QString& Target,
                                const QString& LocalFolder);
    // The local list is about to move from OldFolder to NewFolder: the remote folder change to
    // send (relative, pieces joined with "/"), empty for none. A change sent makes
    // WaitingForFolderChange true until RemoteChangeEnded or RemoteError.
    QString LocalChanging(const QString& OldFolder, const QString& NewFolder);

    // The worker finished its command (the window's OnReady): a change being waited for ended.
    void RemoteChangeEnded();
    // The text of the error box for an FTP error: the synchronized-browsing text (and it is
    // switched off) while its change is being waited for, "FTP Error: " + Message otherwise.
    // Either way the wait ends.
    QString RemoteError(const QString& Message);

    // Marks a change made by synchronized browsing for the guard's lifetime.
    class TOwnChange {
    public:
        explicit TOwnChange(TSynchroBrowsing& Owner) : FOwner(Owner), FWas(Owner.FOwnChange) {
            FOwner.FOwnChange = true;
        }
        ~TOwnChange() { FOwner.FOwnChange = FWas; }
        TOwnChange(const TOwnChange&) = delete;
        TOwnChange& operator=(const TOwnChange&) = delete;

    private:
        TSynchroBrowsing& FOwner;
        bool FWas;
    };

private:
    bool FEnabled = false;
    bool FOwnChange = false;
    bool FWaiting = false;
};

// The window's side of both directions, for its handlers:
// before a remote change: the pane follows (or the error box is shown and it is switched off);
void FollowRemoteChange(TSynchroBrowsing& Synchro, TFtpLocalPane& Pane, const QString& RemoteFolder,
                        const QString& Target);
// when the pane's folder is about to change: the worker is told to change the remote folder
// (the relative way applied to its current folder, sent as a clean absolute path). Nothing
// while the worker is not connected; the window calls it only while the remote side is idle.
void FollowLocalChange(TSynchroBrowsing& Synchro, TFtpThread& Worker, const QString& OldFolder,
                       const QString& NewFolder);

// ---- dragging remote files out

// A drag of the remote selection to another program. The drop site needs real files, so the
// selection is first downloaded into a folder of its own in the private temporary folder;
// when the worker has finished, the drag carries those files as file URLs. (A drop site that
// is handed an empty placeholder folder could only be found again through a notice of every
// folder created anywhere, which an unprivileged program does not get here.)
class TRemoteDragOut {
public:
    TRemoteDragOut();
    ~TRemoteDragOut();

    // Posts the download of the remote selection (files and folders) into a fresh folder
    // below GetTempDir(); false when nothing is selected or the folder could not be made.
    bool Begin(TFtpThread& Worker, TFileListViewHelper& Lists);
    // A download posted by Begin has not been finished yet.
    bool Pending() const { return FPending; }
    // The local paths the drag carries (the selection's names inside the drag's folder).
    QStringList LocalPaths() const { return FLocalPaths; }
    // The drag's folder ("<temporary folder>/ftp_drag_<n>", n counting the window's drags).
    QString Folder() const { return FFolder; }
    // The data of the drag: the downloaded files that exist, as file URLs.
    std::unique_ptr<QMimeData> MimeData() const;
    // The worker finished (the window's OnReady after Begin): starts the copy drag from
    // Source while the left button is still held. Returns whether a drag ran.
    bool Finish(QWidget* Source);
    // The drag is dropped (an error, the button released); the files stay until the
    // temporary folder is cleaned.
    void Cancel();

    // The program's drag, replaceable by tests: runs the drag of Data from Source.
    static std::function<void(QWidget* Source, std::unique_ptr<QMimeData> Data)>& DragHook();

private:
    int FCounter = 0;
    bool FPending = false;
    QString FFolder;
    QStringList FLocalPaths;
};
