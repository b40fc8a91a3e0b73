#pragma once
// The File Explorer's FTP view: the defined sites, one connected at a time through the panel's
// own worker, its remote folders and files, the remote file commands, uploads of dropped files
// and folders, and remote files dragged into documents.
#include "remote/remotesession.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeView;
class QTreeWidget;
class TFileListViewHelper;
class TFtpThread;
class TpnFilex;

// The local folder that matches RemoteFolder on the connected site ConName: the project's root
// followed by the part of RemoteFolder below the folder of the project's remote folder name
// ProjectFtpFolder ("FTP::site\folder|"). Only the project's own site maps into the project:
// for any other site (or without a project) the answer is empty, so that a download from there
// never defaults into the project's files.
QString LocalFolderForRemoteDir(const QString& ProjectRoot, const QString& ProjectFtpFolder,
                                const QString& ConName, const QString& RemoteFolder);

class TFilexFtpView : public QWidget {
    Q_OBJECT
public:
    explicit TFilexFtpView(TpnFilex* Panel);
    ~TFilexFtpView() override;
    // Fills the connections tree again from the stored sites.
    void RefreshConnections();
    // The first selected remote file (DragInFtp) or tree folder (DragInFtpTree) dropped on the
    // active document.
    void DragInFtp();
    void DragInFtpTree();
    // True while the FTP view is the panel's current view (set by the panel).
    std::function<bool()> IsCurrentView;

    // Local files and folders dropped on the view from the desktop: plain files are uploaded
    // into the current folder at once, folders go through the folder publish dialog.
    void DropLocalPaths(const QStringList& Paths);
    // The local folder of the current remote folder for the selected project (see the free
    // function of the same name).
    QString LocalFolderForRemoteDir() const;
    // "&Open Selected": the selected remote files downloaded and opened as remote documents.
    void OpenSelected();
    // "Upload Folder..." with the folders already chosen (the dropped or browsed ones).
    void UploadFolders(const QStringList& Folders);

    TFtpThread* Worker() const { return MyFtp.get(); }
    TFileListViewHelper* ListHelper() const { return MyListHelper.get(); }
    QTreeWidget* ConnectionsTree() const { return lvConnections; }
    QTreeWidget* FilteredConnections() const { return lvFilteredConnections; }
    QLineEdit* FilterBox() const { return edFilter; }
    QTreeView* RemoteFileList() const { return FRemoteFileList; }
    QTreeView* RemoteFolderTree() const { return FRemoteFolderTree; }
    QAction* Action(const QString& Name) const;
    QString StatusText() const;
    QString ConName() const { return FConName; }
    bool Connected() const;
    bool Busy() const { return FBusy; }
    // How many times the worker reported ready: owners that drive the view wait on it.
    int ReadyEvents = 0;

    // The sessions the views' workers make; empty restores the real ones (tests).
    static void SetSessionFactory(TRemoteSessionFactory Factory);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void BuildWidgets();
    void BuildActions();
    void BuildMenus();
    void ConnectWorker();
    QAction* AddAction(const QString& Name, const QString& Caption, bool Tagged,
                       const std::function<void()>& Run);
    void EnableFtpActions(bool Enabled);
    void SetBusyActions(bool Enabled);
    void ShowStatus(const QString& Text, bool Progress);
    void ApplyFilter();
    void ConnectSelected();
    void SaveSites();
    void SetViewDetails(bool Details);
    void ChangeDir(const QString& Dir);
    void ListActivated();
    void TreeNodeFocused();
    void StartRemoteDrag(QTreeView* Source);
    QString RemoteHint() const;

    void OnBusyEvent();
    void OnReadyEvent();
    void OnConnectedEvent();
    void OnListEvent();
    void OnDisconnectedEvent();
    void OnErrorEvent(const QString& Message);
    void OnFileReceivedEvent();
    void OnFileSentEvent();
    void EndWaiting();

    std::unique_ptr<TFtpThread> MyFtp;
    std::unique_ptr<TFileListViewHelper> MyListHelper;
    QString FConName;
    bool FWaiting = false;
    bool FBusy = false;
    QStringList FGetFiles;
    QStringList FTempFiles;
    QString TempFtpFileNameForCopy;
    bool FlagIgnoreFocusRequests = true;
    bool DragStartedOnRemoteFileList = false;
    bool DragStartedOnRemoteFolderList = false;
    QPoint FDragStart;
    bool FFilterSelectsAll = true;

    QToolBar* Toolbar1 = nullptr;
    QWidget* ConnectionsPanel = nullptr;
    QLineEdit* edFilter = nullptr;
    QTreeWidget* lvConnections = nullptr;
    QTreeWidget* lvFilteredConnections = nullptr;
    QSplitter* FTPSplitter = nullptr;
    QTreeView* FRemoteFolderTree = nullptr;
    QTreeView* FRemoteFileList = nullptr;
    QWidget* StatusPanel = nullptr;
    QLabel* FStatusText = nullptr;
    QProgressBar* FProgress = nullptr;
    QTimer* DisconnectTimer = nullptr;
    QTimer* ResetIgnoreFocusRequestsTimer = nullptr;
    QMenu* FListMenu = nullptr;
    QMenu* FTreeMenu = nullptr;
    QMenu* FSiteMenu = nullptr;
    QList<QAction*> FActions;
    QList<QAction*> FTagged;
};
