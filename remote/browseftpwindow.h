#pragma once
// The Browse FTP window: the program's own FTP, FTPS and SFTP browser. One window class serves
// six callers through its mode: picking remote files to open, picking a remote name under which
// to save a text, picking a remote folder, publishing a local file with its linked files, and the
// two manager windows (the second connected at the current project's remote folder on show).
// The right half holds the connections pane (the site tree, replaced by the remote folder tree
// once connected) and the remote file list with its toolbar, path bar, history and bookmarks;
// the left half is kept for the local pane of the manager modes. The window talks to the server
// only through its own worker thread, whose events arrive on the user-interface thread.
#include "foundation/myunicode.h"
#include "remote/ftppanetransfers.h"
#include "remote/remotesession.h"

#include <QDateTime>
#include <QDialog>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QTreeView;
class QTreeWidget;
class QHBoxLayout;
class TFileListViewHelper;
class TFtpLocalPane;
class TStatusLine;
class TFtpThread;
struct TRemoteWriteNotice;

// The window's modes; the numbers are those the starters use.
enum TFtpDialogOperation : int {
    fdoOpen = 0,
    fdoSave,
    fdoFolders,
    fdoPublish,
    fdoManage,
    fdoManageProject
};

// The visited remote folders of one server: a new folder drops the forward entries, Back and
// Forward move along without adding any, another server starts afresh.
struct TRemoteHistory {
    QStringList Items;
    int Index = -1;
    QString Server;

    // After every listing: Server's folder Dir is now current.
    void Visit(const QString& AServer, const QString& Dir);
    bool CanBack() const { return Index > 0 && Index < Items.size(); }
    bool CanForward() const { return Index + 1 < Items.size(); }
    // The folder to change to; the index moves, nothing is added.
    QString Back();
    QString Forward();
};

// The path bar's items of Dir: (caption, folder to change to), the first captioned with
// Server. Links are normalised: none begins with "//" or ends with "/" (but the root "/").
QList<QPair<QString, QString>> RemotePathBarItems(const QString& Server, const QString& Dir);

// Adds Folder to the bookmark list: one already listed keeps its place, a new one goes last.
void AddRemoteBookmark(QStringList& Bookmarks, const QString& Folder);
// A site's stored bookmarks ("a|b|") as a list without empty entries, and back.
QStringList SplitRemoteBookmarks(const QString& Stored);
QString JoinRemoteBookmarks(const QStringList& Bookmarks);

// Fills Filtered with a copy of every site node of the connections tree whose caption holds
// Text (letter case ignored), each remembering its site index; empty Text empties it. True
// when the filtered list is to be shown.
bool FilterFtpConnections(const QTreeWidget* Tree, QTreeWidget* Filtered, const QString& Text);
// The site node of Tree that the current node of Filtered stands for becomes Tree's current
// node; nothing when Filtered has none.
void SelectFilteredFtpSite(QTreeWidget* Tree, const QTreeWidget* Filtered);

class TfrmBrowseFtp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBrowseFtp(TFtpDialogOperation Operation, QWidget* Parent = nullptr);
    ~TfrmBrowseFtp() override;

    // Inputs, set by the starters before the window is shown, and outputs read after OK.
    TFtpDialogOperation FOperation;
    bool OpenAsNonmodal = false;
    QString FText;
    TEncodingPtr FEncoding;
    // Save: when FText was last written (invalid: now); the temporary copy takes it.
    QDateTime FLocalDate;
    QString FPublishBase;
    QStringList FTempFiles;
    QStringList FGetFiles;
    QString FName;
    QString FConName;
    bool FWaiting = false;
    bool FStatusOk = false;
    // Folder mode for a reference that the transfers find their login by (a project's remote
    // folder): only defined sites are offered, without Quick Connect, whose "host:port" names
    // no site and would be refused when the folder is first used.
    bool FDefinedSitesOnly = false;

    // How many times the worker reported ready: owners that drive the window wait on it.
    int ReadyEvents = 0;
    TRemoteHistory RemoteHistory;
    QStringList RemoteBookmarks;

    // Manager modes: what opens the downloaded copies as documents (the program's command by
    // default).
    std::function<void(const QStringList& RemoteNames, const QStringList& TempFiles)>
        OnOpenDownloaded;
    // Synchronized browsing of the two halves.
    TSynchroBrowsing Synchro;

    TFtpThread* Worker() const { return MyFtp.get(); }
    TFileListViewHelper* ListHelper() const { return MyListHelper.get(); }
    QTreeWidget* ConnectionsTree() const { return tvConnections; }
    QTreeWidget* FilteredConnections() const { return lvFilteredConnections; }
    QLineEdit* FilterBox() const { return edFilter; }
    QLineEdit* FileNameBox() const { return edFilename; }
    QPushButton* OkButton() const { return btnOk; }
    QTreeView* RemoteList() const { return lvRemote; }
    QTreeView* RemoteTree() const { return tvRemote; }
    // The whole status text; the line itself shows as much as fits.
    QString StatusText() const;
    QLabel* StatusLine() const;
    // The worker is running a command for this window.
    bool Busy() const { return FBusy; }
    // The left half: the local pane (manager modes, or on demand).
    QSplitter* Splitter() const { return FSplitter; }
    TFtpLocalPane* LocalPane() const { return FLocalPane; }
    bool LocalPaneShown() const;
    void ShowLocalPane(bool Show);
    QAction* Action(const QString& Name) const;
    // The path bar's links in order.
    QStringList PathBarLinks() const;
    bool Connected() const;
    QString CurrentDir() const;

    // Connects to the selected node of the connections tree (Enter, double click, "Connect").
    void ConnectSelected();
    // Connects like another worker, in its current folder (the File Explorer's FTP view).
    void ConnectLikeOther(const QString& ConName, const TFtpThread& Other);
    // The OK handler of every mode.
    void OpenOk();
    // "Edit File": the selected remote files downloaded and opened as documents.
    void EditSelected();
    // Every change of the remote folder goes through here.
    void ChangeRemoteDir(const QString& Dir);
    // Refills the connections tree from the settings (sites changed elsewhere).
    void RefreshConnections();
    void GoBack();
    void GoForward();
    void AddCurrentToBookmarks();
    void EditRemoteBookmarks();

    // The last window of the manager modes, while it is open.
    static QPointer<TfrmBrowseFtp> FtpManagerWindow;
    // The sessions the windows' workers make; empty restores the real ones (tests).
    static void SetSessionFactory(TRemoteSessionFactory Factory);

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // Every way the window ends (OK, Cancel, Escape, the title bar, the program's exit) passes
    // here: the window's place and the local pane's state are kept for the next window.
    void done(int Result) override;
    void reject() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildWidgets();
    void BuildActions();
    void PrepareShow();
    void ConnectWorker();
    QAction* AddAction(const QString& Name, const QString& Caption, bool Idle,
                       const std::function<void()>& Run);
    void SetIdleActions(bool Enabled);
    void UpdateOkButton();
    void UpdateHistoryActions();
    void RebuildPathBar();
    void ClearPathBar();
    void ShowStatus(const QString& Text);
    void LoadRemoteBookmarks();
    void WriteRemoteBookmarks();
    void RebuildBookmarkMenu();
    void FillConnections();
    void ApplyFilter();
    void SetRemoteView(int View);
    void SetRemoteSort(int Sort);
    void ListClicked();
    void ListActivated();
    void TreeClicked();
    void SaveSites();
    void FinishModal();
    // Downloads the named files of the current folder into new temporary copies.
    void StartDownload(const QStringList& Names);
    void UploadPaths();
    void UploadFolders(const QStringList& Paths);

    void BusyEvent();
    void Ready();
    void ConnectedEvent();
    void Listed();
    void Disconnected();
    void Error(const QString& Message);
    void Progress(qint64 Total, qint64 Done, int Kind);
    void FileReceived();
    void FileSent();
    // Another worker uploaded to this server: the folder shown lists again when it holds what
    // was written, at once when idle, else when the running command is done.
    void OtherWorkerWrote(const TRemoteWriteNotice& Notice);

    QString LocalDefaultFolder() const;
    void LocalFolderChanging(const QString& OldFolder, const QString& NewFolder);

    std::unique_ptr<TFtpThread> MyFtp;
    TRemoteDragOut FDragOut;
    QPoint FDragStart;
    bool FDragArmed = false;
    TFtpLocalPane* FLocalPane = nullptr;
    QWidget* FChevron = nullptr;
    std::unique_ptr<TFileListViewHelper> MyListHelper;
    QString FSavedCaption;
    QString TempFtpFileName;
    QString TempFtpFileNameForCopy;
    bool FShown = false;
    bool FBusy = false;
    // Another worker wrote into the folder shown while this one was busy.
    bool FListStale = false;
    int FWriteListenerId = 0;
    // The running download fills this window's own temporary copies.
    bool FFetchingCopies = false;

    QSplitter* FSplitter = nullptr;
    QStackedWidget* FConnectionsStack = nullptr;
    QTreeWidget* tvConnections = nullptr;
    QTreeWidget* lvFilteredConnections = nullptr;
    QLineEdit* edFilter = nullptr;
    QTreeView* tvRemote = nullptr;
    QTreeView* lvRemote = nullptr;
    QToolBar* FToolBar = nullptr;
    QWidget* FPathBar = nullptr;
    QHBoxLayout* FPathLayout = nullptr;
    QMenu* FBookmarkMenu = nullptr;
    QWidget* FBottomBar = nullptr;
    QLabel* lbFilename = nullptr;
    QLabel* lbHint = nullptr;
    QLineEdit* edFilename = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    TStatusLine* FStatus = nullptr;
    QProgressBar* FProgress = nullptr;
    QTimer* FDisconnectTimer = nullptr;
    QList<QAction*> FActions;
    QList<QAction*> FIdleActions;
};

// The starters: each makes a window in its mode, shows it and reads its results.
// Open: the remote names and their temporary copies, in the same order; false on Cancel.
bool BrowseFtpOpen(QStringList& RemoteNames, QStringList& TempFiles,
                   const TEncodingPtr& DefaultEncoding);
// Save: Text uploaded in Encoding under the name typed in the window; Name becomes its remote
// name. LocalDate (when valid) is the date the overwrite question gives the text. False on
// Cancel.
bool BrowseFtpSaveAs(QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                     const QDateTime& LocalDate);
// Folder: a remote folder reference "FTP::site\folder|" into Name; false on Cancel.
// DefinedSitesOnly: the window offers the defined sites alone (FDefinedSitesOnly).
bool BrowseFtpFolder(QString& Name, bool DefinedSitesOnly);
// Publish: FileName and LinkedFiles (relative to its folder) uploaded into a chosen folder.
bool BrowseFtpPublish(const QString& FileName, const QStringList& LinkedFiles,
                      const TEncodingPtr& Encoding);
// The manager window (one at most), brought forward when it exists.
TfrmBrowseFtp* ShowFtpManager();
// The manager window connected at the current project's remote folder.
TfrmBrowseFtp* ShowProjectFtp();

// The program is about to end: while the manager window's worker is running a command, asks
// whether to stop it. False when the person wants to keep it running (the program stays).
bool MayCloseFtpManager();
// The program ends: the manager window stops its worker and closes as it does on "Close".
void CloseFtpManager();
