/*
 * Shows a list of FTP sites while disconnected and a remote folder tree above a remote file list
 * while connected, with one worker object behind both. User input runs through named actions and
 * an event filter into the worker or into the list, tree and dialog helpers; the worker answers
 * through callbacks that refill the views and switch the actions. FBusy marks a running command
 * and FWaiting a download meant for opening, and both hold back new input. Widgets, actions and
 * menus have to be built in that order, because the menus look the actions up by name.
 */
#include "remote/filexftpview.h"

#include "commands/userprompts.h"
#include "commands/webcommands.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "foundation/myunicode.h"
#include "platform/userinterface.h"
#include "remote/browseftpwindow.h"
#include "remote/filelistview.h"
#include "remote/filexpanel.h"
#include "remote/ftpconnections.h"
#include "remote/ftpdialogs.h"
#include "remote/ftpoptionsdialog.h"
#include "remote/ftppanetransfers.h"
#include "remote/ftpsettings.h"
#include "remote/ftptempfiles.h"
#include "remote/ftpthread.h"
#include "remote/overwriteconfirm.h"
#include "remote/projectdialogs.h"
#include "remote/projectstore.h"
#include "remote/remotefilecommands.h"
#include "remote/remotenames.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A function-local static is built at its first use, so a caller that sets the factory during
// start-up does not depend on the order in which other statics are set up.
TRemoteSessionFactory& FtpViewSessionFactory() {
    static TRemoteSessionFactory Factory;
    return Factory;
}

// The drop handlers' names on a document's editor: a remote file from the list, a remote
// folder from the tree.
const QString FtpListDragPanel = QStringLiteral("FileExplorerFtp");
const QString FtpTreeDragPanel = QStringLiteral("FileExplorerFtpTree");

// The loop stops at one character, so "/www//" becomes "/www" while the root "/" stays as it is
// and an empty text stays empty. TreeNodeFocused relies on this to compare two spellings of the
// same folder.
QString FtpViewWithoutTrailingSlash(QString Dir) {
    while (Dir.size() > 1 && Dir.endsWith(u'/'))
        Dir.chop(1);
    return Dir;
}

// The document types that take an image as a tag (or url() in style sheets): HTML, CSS, PHP,
// ASP, eRuby, ASPX, Sass, Less and SVG.
bool FtpDropTakesImages(int DocType) {
    static const int Types[] = {1, 3, 9, 10, 13, 14, 19, 20, 22};
    return std::find(std::begin(Types), std::end(Types), DocType) != std::end(Types);
}

// The panel's view, which holds the remote selection a drag carries.
TFilexFtpView* PanelFtpView() {
    // The panel may not exist, for example when a drop arrives after it was closed; the handlers
    // below then refuse the item.
    TpnFilex* panel = TpnFilex::Instance();
    return panel ? panel->FtpView() : nullptr;
}

// The handlers capture nothing and ask for the panel's view at each call, so they hold no pointer
// to a view that may be gone by the time something is dropped.
void RegisterFtpDropHandlers() {
    // With Drop false the handler only answers whether it would take the item; with Drop true it
    // also inserts. Item is tested for being empty and no more: the inserted text comes from the
    // view's own selection at the time of the drop.
    PanelDropHandlers().insert(FtpListDragPanel, [](TChildForm*, const QString& Item, bool Drop) {
        TFilexFtpView* view = PanelFtpView();
        if (!view || Item.isEmpty())
            return false;
        if (Drop)
            view->DragInFtp();
        return true;
    });
    PanelDropHandlers().insert(FtpTreeDragPanel, [](TChildForm*, const QString& Item, bool Drop) {
        TFilexFtpView* view = PanelFtpView();
        if (!view || Item.isEmpty())
            return false;
        if (Drop)
            view->DragInFtpTree();
        return true;
    });
}

} // namespace

// Maps a remote folder to the matching folder of a project, or returns an empty string when there
// is none: the project lacks a root or an FTP folder, or it belongs to another site. With a
// project on site "Shop", the connection "SHOP" goes on to the mapping and "Shop2" gets the empty
// string.
QString LocalFolderForRemoteDir(const QString& ProjectRoot, const QString& ProjectFtpFolder,
                                const QString& ConName, const QString& RemoteFolder) {
    if (ProjectRoot.isEmpty() || ProjectFtpFolder.isEmpty())
        return QString();
    // Site names are unique without regard to case (the site dialogs keep them so).
    if (FtpPathSite(ProjectFtpFolder).compare(ConName, Qt::CaseInsensitive) != 0)
        return QString();
    return DefaultLocalFolder(false, QString(), ProjectRoot, ProjectFtpFolder, RemoteFolder);
}

// Call this before a view is made: the constructor reads the factory once, so a later change does
// not reach the worker of an existing view.
void TFilexFtpView::SetSessionFactory(TRemoteSessionFactory Factory) {
    FtpViewSessionFactory() = std::move(Factory);
}

// The order of the steps matters. The actions reach the worker and the list helper only when they
// are triggered, so both may be made after BuildActions, but the helper needs the finished list
// and tree, and SetViewDetails needs the helper to apply the compact columns.
TFilexFtpView::TFilexFtpView(TpnFilex* Panel) : QWidget(Panel) {
    setObjectName(QStringLiteral("FtpView"));
    BuildWidgets();
    BuildActions();
    BuildMenus();
    MyFtp = std::make_unique<TFtpThread>();
    if (FtpViewSessionFactory())
        MyFtp->SetSessionFactory(FtpViewSessionFactory());
    // The callbacks are in place before Start, so that no event of the running worker finds its
    // handler unset.
    ConnectWorker();
    MyFtp->SetAutoList(true);
    MyFtp->Start();
    MyListHelper = std::make_unique<TFileListViewHelper>(FRemoteFileList, FRemoteFolderTree);
    // The helper leaves the dropped paths in its own FilesDropped field, and the list is passed on
    // by reference from there.
    MyListHelper->OnFilesDropped = [this] { DropLocalPaths(MyListHelper->FilesDropped); };
    SetViewDetails(AppSettings.FTPViewDetails);
    // setChecked does not emit triggered, so this only sets the menu's mark and does not run the
    // command a second time. The same holds for the sort mark below.
    Action(AppSettings.FTPViewDetails ? QStringLiteral("CmdFtpViewDetails")
                                      : QStringLiteral("CmdFtpViewList"))
        ->setChecked(true);
    Action(QStringLiteral("CmdFtpSName"))->setChecked(true);
    // The tagged commands stay off until OnConnectedEvent turns them on.
    EnableFtpActions(false);
    setAcceptDrops(true);
    RegisterFtpDropHandlers();
    RefreshConnections();
}

TFilexFtpView::~TFilexFtpView() {
    // The worker may still be running a command: detached first, no event reaches the view.
    if (MyFtp) {
        MyFtp->Detach();
        MyFtp->Abort();
        MyFtp->Terminate();
    }
    // The helper goes while the list and tree it works on still exist; as child widgets they are
    // deleted later, by the base class.
    MyListHelper.reset();
    MyFtp.reset();
    // A name is still set here when a duplicate was started and no sent file was reported after
    // it; its temporary copy would otherwise stay on the disk.
    if (!TempFtpFileNameForCopy.isEmpty())
        QFile::remove(TempFtpFileNameForCopy);
}

// ---- widgets and commands

void TFilexFtpView::BuildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(Toolbar1);

    // Shown while disconnected: the filter box above the site tree (or the filtered list).
    ConnectionsPanel = new QWidget(this);
    ConnectionsPanel->setObjectName(QStringLiteral("ConnectionsPanel"));
    auto* sites = new QVBoxLayout(ConnectionsPanel);
    sites->setContentsMargins(0, 0, 0, 0);
    edFilter = new QLineEdit(ConnectionsPanel);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QStringLiteral("Filter"));
    edFilter->setClearButtonEnabled(true);
    // From here on eventFilter can be called although the remote list and tree do not exist yet,
    // which is why it tests both pointers before it uses them.
    edFilter->installEventFilter(this);
    sites->addWidget(edFilter);
    lvConnections = new QTreeWidget(ConnectionsPanel);
    lvConnections->setObjectName(QStringLiteral("lvConnections"));
    lvConnections->setHeaderHidden(true);
    lvConnections->setContextMenuPolicy(Qt::CustomContextMenu);
    lvConnections->installEventFilter(this);
    sites->addWidget(lvConnections, 1);
    lvFilteredConnections = new QTreeWidget(ConnectionsPanel);
    lvFilteredConnections->setObjectName(QStringLiteral("lvFilteredConnections"));
    lvFilteredConnections->setHeaderHidden(true);
    lvFilteredConnections->setRootIsDecorated(false);
    lvFilteredConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFilteredConnections->setContextMenuPolicy(Qt::CustomContextMenu);
    lvFilteredConnections->installEventFilter(this);
    lvFilteredConnections->hide();
    sites->addWidget(lvFilteredConnections, 1);
    layout->addWidget(ConnectionsPanel, 1);

    // Shown while connected: the remote folders above the remote files.
    FTPSplitter = new QSplitter(Qt::Vertical, this);
    FTPSplitter->setObjectName(QStringLiteral("FTPSplitter"));
    FRemoteFolderTree = new QTreeView(FTPSplitter);
    FRemoteFolderTree->setObjectName(QStringLiteral("RemoteFolderTree"));
    FRemoteFolderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    FRemoteFileList = new QTreeView(FTPSplitter);
    FRemoteFileList->setObjectName(QStringLiteral("RemoteFileList"));
    FRemoteFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    FRemoteFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FRemoteFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTPSplitter->setStretchFactor(0, 43);
    FTPSplitter->setStretchFactor(1, 57);
    FTPSplitter->hide();
    layout->addWidget(FTPSplitter, 1);
    // Mouse events arrive at a view's viewport and key events at the view itself, so the filter
    // sits on both: the drag code watches the viewports, the shortcut code the list.
    for (QWidget* w : {static_cast<QWidget*>(FRemoteFileList), FRemoteFileList->viewport(),
                       static_cast<QWidget*>(FRemoteFolderTree), FRemoteFolderTree->viewport()})
        w->installEventFilter(this);

    StatusPanel = new QWidget(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    auto* status = new QHBoxLayout(StatusPanel);
    status->setContentsMargins(4, 2, 4, 2);
    FStatusText = new QLabel(StatusPanel);
    FStatusText->setObjectName(QStringLiteral("lbStatus"));
    FProgress = new QProgressBar(StatusPanel);
    FProgress->setRange(0, 0); // a marquee: the worker's activity, not its amount
    FProgress->setMaximumWidth(120);
    FProgress->setTextVisible(false);
    FProgress->hide();
    status->addWidget(FStatusText, 1);
    status->addWidget(FProgress);
    StatusPanel->hide();
    layout->addWidget(StatusPanel);

    connect(edFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(lvConnections, &QTreeWidget::itemActivated, this, [this] { ConnectSelected(); });
    connect(lvFilteredConnections, &QTreeWidget::itemActivated, this,
            [this] { ConnectSelected(); });
    connect(lvConnections, &QTreeWidget::itemSelectionChanged, this, [this] {
        QTreeWidgetItem* node = lvConnections->currentItem();
        // An item can remain current after its selection was cleared, so being current is not
        // enough to enable the site commands.
        const bool any = node && node->isSelected();
        Action(QStringLiteral("CmdConnect"))->setEnabled(any);
        Action(QStringLiteral("CmdSiteProperties"))->setEnabled(any);
        // Removing also needs a parent node: a top-level node can be current and selected, yet
        // CmdSiteDelete stays off for it.
        Action(QStringLiteral("CmdSiteDelete"))->setEnabled(any && node->parent());
    });
    // ConnectSelected and the add, edit and delete commands are handed lvConnections alone, so a
    // choice made in the filtered list has to be carried over into that tree before they run.
    connect(lvFilteredConnections, &QTreeWidget::itemSelectionChanged, this,
            [this] { SelectFilteredFtpSite(lvConnections, lvFilteredConnections); });
    connect(FRemoteFileList, &QTreeView::doubleClicked, this, [this] { ListActivated(); });
    // A double click can send both signals. TreeNodeFocused ignores a node whose folder is already
    // the current one and does nothing while the worker is busy, so the two do not add up to two
    // moves.
    connect(FRemoteFolderTree, &QTreeView::clicked, this, [this] { TreeNodeFocused(); });
    connect(FRemoteFolderTree, &QTreeView::activated, this, [this] { TreeNodeFocused(); });

    DisconnectTimer = new QTimer(this);
    DisconnectTimer->setSingleShot(true);
    // CmdDisconnect starts this timer right after asking the worker to disconnect. If the
    // connection still stands after 3000 ms, the running command is aborted; OnDisconnectedEvent
    // stops the timer when the worker leaves in time.
    DisconnectTimer->setInterval(3000);
    connect(DisconnectTimer, &QTimer::timeout, this, [this] {
        if (MyFtp && MyFtp->Connected())
            MyFtp->Abort();
    });
    ResetIgnoreFocusRequestsTimer = new QTimer(this);
    ResetIgnoreFocusRequestsTimer->setSingleShot(true);
    // Once the downloaded documents are open, the flag holds for another 300 ms, which covers a
    // ready report that arrives shortly after them.
    ResetIgnoreFocusRequestsTimer->setInterval(300);
    connect(ResetIgnoreFocusRequestsTimer, &QTimer::timeout, this,
            [this] { FlagIgnoreFocusRequests = false; });
    // This first run clears the flag soon after the view is built, whatever value it started with.
    ResetIgnoreFocusRequestsTimer->start();
}

// Name is the key by which Action finds the command again, so it must be unique. Tagged commands
// are switched together by EnableFtpActions as the connection comes and goes; the others keep the
// state that single calls give them.
QAction* TFilexFtpView::AddAction(const QString& Name, const QString& Caption, bool Tagged,
                                  const std::function<void()>& Run) {
    auto* a = new QAction(Caption, this);
    a->setObjectName(Name);
    connect(a, &QAction::triggered, this, [Run] { Run(); });
    FActions << a;
    if (Tagged)
        FTagged << a;
    return a;
}

// A linear search by object name that returns null for an unknown one. Most callers use the result
// without a test, so the names they pass must match those given in BuildActions letter for letter.
QAction* TFilexFtpView::Action(const QString& Name) const {
    for (QAction* a : FActions)
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

void TFilexFtpView::BuildActions() {
    // Both lambdas look up the object when a command runs. Taking references here would not work,
    // as the constructor makes the worker and the helper only after this method.
    auto worker = [this]() -> TFtpThread& { return *MyFtp; };
    auto lists = [this]() -> TFileListViewHelper& { return *MyListHelper; };
    AddAction(QStringLiteral("CmdConnect"), QStringLiteral("&Connect"), false, [this] {
        ConnectSelected();
    })->setEnabled(false);
    AddAction(QStringLiteral("CmdDisconnect"), QStringLiteral("&Disconnect"), false, [this] {
        MyFtp->Disconnect();
        // The timer starts after the request and gives the worker time to end the connection by
        // itself before it is aborted.
        DisconnectTimer->start();
    })->setEnabled(false);
    AddAction(QStringLiteral("CmdSiteAdd"), QStringLiteral("&Add FTP Site..."), false, [this] {
        // When the call returns false, the settings are not written and the filter is not run
        // again.
        if (AddFtpSite(lvConnections, FtpSettings))
            SaveSites();
    });
    AddAction(QStringLiteral("CmdSiteDelete"), QStringLiteral("&Remove FTP Site"), false, [this] {
        if (DeleteFtpSite(lvConnections, FtpSettings))
            SaveSites();
    })->setEnabled(false);
    AddAction(QStringLiteral("CmdSiteProperties"), QStringLiteral("&Edit FTP Site..."), false,
              [this] {
                  if (EditFtpSite(lvConnections, FtpSettings))
                      SaveSites();
              })
        ->setEnabled(false);
    AddAction(QStringLiteral("CmdFtpSettings"), QStringLiteral("FTP &Options..."), false,
              [this] { ShowFtpOptions(this); });
    AddAction(QStringLiteral("CmdFtpExplorer"), QStringLiteral("FTP Explorer"), false, [this] {
        // The manager opens on the same site and folder as this view.
        if (TfrmBrowseFtp* w = ShowFtpManager())
            w->ConnectLikeOther(FConName, *MyFtp);
    });
    AddAction(QStringLiteral("CmdFtpUp"), QStringLiteral("&Level Up"), true, [this] {
        // The selection belongs to the folder being left, so it goes before the move, as in
        // ChangeDir.
        FRemoteFileList->clearSelection();
        MyFtp->ChangeDir(QStringLiteral(".."));
    });
    AddAction(QStringLiteral("CmdFtpDirectory"), QStringLiteral("&Create Directory"), true,
              [worker] { MakeRemoteDir(worker()); });
    AddAction(QStringLiteral("CmdFtpRefresh"), QStringLiteral("R&efresh"), true, [this] {
        if (MyFtp->Connected())
            MyFtp->List();
    });
    AddAction(QStringLiteral("CmdFtpStop"), QStringLiteral("&Stop"), false, [this] {
        MyFtp->Abort();
    })->setEnabled(false);
    AddAction(QStringLiteral("CmdFtpNewFile"), QStringLiteral("Ne&w File..."), true,
              [worker] { NewRemoteFile(worker(), EncodingFromCode(AppSettings.DefaultEncoding)); });
    AddAction(QStringLiteral("CmdFtpDelete"), QStringLiteral("&Delete"), true,
              [worker, lists] { DeleteInFileList(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpRename"), QStringLiteral("&Rename"), true,
              [worker, lists] { RenameInFileList(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpCopy"), QStringLiteral("&Duplicate..."), true, [this] {
        // One name is remembered at a time, so the file of an earlier duplicate is removed before
        // its name is overwritten. The new file has to outlive this call: it is removed when a
        // sent file is reported, at the next duplicate or with the view.
        if (!TempFtpFileNameForCopy.isEmpty())
            QFile::remove(TempFtpFileNameForCopy);
        TempFtpFileNameForCopy = NewFtpTempFileName();
        DuplicateInFileList(*MyFtp, *MyListHelper, TempFtpFileNameForCopy);
    });
    AddAction(QStringLiteral("CmdFtpMove"), QStringLiteral("&Move..."), true,
              [worker, lists] { MoveInFileList(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpChmod"), QStringLiteral("&Permissions (CHMOD)..."), false,
              [worker, lists] { ChmodFileListSelection(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpPut"), QStringLiteral("&Upload Files..."), true,
              [this] { UploadWithDialog(*MyFtp, this, LocalFolderForRemoteDir()); });
    AddAction(QStringLiteral("CmdFtpPutDirectory"), QStringLiteral("Upload Folder..."), false,
              [this] {
                  // The variable goes in as the proposed folder, which may be empty, and comes
                  // back holding the choice. A hook that is set takes the place of the dialog and
                  // gets the same arguments.
                  QString folder = LocalFolderForRemoteDir();
                  const QString title = QStringLiteral("Select Folder:");
                  const bool chosen = ProjectDialogHooks().BrowseFolder
                                          ? ProjectDialogHooks().BrowseFolder(folder, title, true)
                                          : BrowseForFolder(folder, title, true);
                  if (chosen && !folder.isEmpty())
                      UploadFolders({folder});
              });
    AddAction(QStringLiteral("CmdFtpGet"), QStringLiteral("D&ownload Files..."), true, [this] {
        DownloadFileListSelection(*MyFtp, *MyListHelper, LocalFolderForRemoteDir(), false);
    });
    AddAction(QStringLiteral("CmdFtpCatDelete"), QStringLiteral("&Delete"), true,
              [worker, lists] { DeleteTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpCatRename"), QStringLiteral("&Rename"), true,
              [worker, lists] { RenameTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpCatMove"), QStringLiteral("&Move..."), true,
              [worker, lists] { MoveTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpCatChmod"), QStringLiteral("&Permissions (CHMOD)..."), false,
              [worker, lists] { ChmodTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdFtpCatDownload"), QStringLiteral("D&ownload..."), true, [this] {
        // The tree's folder goes into the parent of the folder matching the current one.
        DownloadTreeIntoPane(*MyFtp, *MyListHelper, LocalFolderForRemoteDir(), false);
    });
    AddAction(QStringLiteral("CmdFtpOpen"), QStringLiteral("&Open Selected"), true,
              [this] { OpenSelected(); });

    auto* sorts = new QActionGroup(this);
    // The three arrays run in parallel: index 2 gives "CmdFtpSSize", "&Size" and fsbSize. A new
    // sort order needs an entry at the same position in each, and a higher loop limit.
    const char* sortNames[] = {"CmdFtpSName", "CmdFtpSType", "CmdFtpSSize", "CmdFtpSDate"};
    const char* sortCaptions[] = {"&Name", "&Type", "&Size", "&Date"};
    // Static, because the lambdas below read the array long after this method has returned; the
    // index is copied into each of them. A new sort key keeps the direction, so a list sorted by
    // name descending becomes one sorted by size descending.
    static const TFileSortBase bases[] = {fsbName, fsbType, fsbSize, fsbModified};
    for (int i = 0; i < 4; ++i) {
        QAction* a = AddAction(
            QLatin1String(sortNames[i]), QLatin1String(sortCaptions[i]), false,
            [this, i] { MyListHelper->SetSort(bases[i], MyListHelper->SortAscending()); });
        a->setCheckable(true);
        sorts->addAction(a);
    }
    auto* views = new QActionGroup(this);
    QAction* list = AddAction(QStringLiteral("CmdFtpViewList"), QStringLiteral("&List"), false,
                              [this] { SetViewDetails(false); });
    QAction* details = AddAction(QStringLiteral("CmdFtpViewDetails"), QStringLiteral("&Details"),
                                 false, [this] { SetViewDetails(true); });
    for (QAction* a : {list, details}) {
        a->setCheckable(true);
        views->addAction(a);
    }

    const std::initializer_list<const char*> buttons = {
        "CmdConnect",    "CmdDisconnect",  nullptr,         "CmdSiteAdd",
        "CmdSiteDelete", nullptr,          "CmdFtpUp",      "CmdFtpDirectory",
        nullptr,         "CmdFtpExplorer", "CmdFtpRefresh", "CmdFtpSettings"};
    // A null entry stands for a separator. The names must belong to actions added above, or the
    // toolbar would be handed a null action.
    for (const char* name : buttons) {
        if (name)
            Toolbar1->addAction(Action(QLatin1String(name)));
        else
            Toolbar1->addSeparator();
    }
    // Connected-only toolbar buttons are hidden until a connection is made.
    for (const char* name : {"CmdFtpDirectory", "CmdFtpUp", "CmdFtpRefresh"})
        Action(QLatin1String(name))->setVisible(false);
}

// The menus and the toolbar share the same action objects, so enabling, hiding or checking a
// command once changes it wherever it appears.
void TFilexFtpView::BuildMenus() {
    const auto fill = [this](QMenu* Menu, std::initializer_list<const char*> Names) {
        for (const char* name : Names) {
            if (name)
                Menu->addAction(Action(QLatin1String(name)));
            else
                Menu->addSeparator();
        }
    };
    FSiteMenu = new QMenu(this);
    fill(FSiteMenu, {"CmdConnect", "CmdDisconnect", nullptr, "CmdSiteAdd", "CmdSiteDelete",
                     "CmdSiteProperties", nullptr, "CmdFtpSettings"});
    FListMenu = new QMenu(this);
    FListMenu->setObjectName(QStringLiteral("RemoteFileListMenu"));
    fill(FListMenu, {"CmdFtpUp", "CmdFtpDirectory", nullptr, "CmdFtpNewFile", nullptr,
                     "CmdFtpDelete", "CmdFtpRename", "CmdFtpCopy", "CmdFtpMove", nullptr,
                     "CmdFtpChmod", nullptr, "CmdFtpRefresh", "CmdFtpStop", nullptr, "CmdFtpPut",
                     "CmdFtpPutDirectory", "CmdFtpGet", nullptr});
    QMenu* sort = FListMenu->addMenu(QStringLiteral("Sor&t by"));
    fill(sort, {"CmdFtpSName", "CmdFtpSType", "CmdFtpSSize", "CmdFtpSDate"});
    QMenu* view = FListMenu->addMenu(QStringLiteral("View"));
    fill(view, {"CmdFtpViewList", "CmdFtpViewDetails"});
    FTreeMenu = new QMenu(this);
    fill(FTreeMenu, {"CmdFtpDirectory", nullptr, "CmdFtpNewFile", nullptr, "CmdFtpCatDelete",
                     "CmdFtpCatRename", "CmdFtpCatMove", nullptr, "CmdFtpCatChmod", nullptr,
                     "CmdFtpRefresh", "CmdFtpStop", nullptr, "CmdFtpPut", "CmdFtpCatDownload"});

    const auto siteMenu = [this](QTreeWidget* Tree) {
        connect(Tree, &QWidget::customContextMenuRequested, this, [this, Tree](const QPoint& At) {
            // A right-click selects the node under the mouse first.
            if (QTreeWidgetItem* node = Tree->itemAt(At))
                Tree->setCurrentItem(node);
            // Making the node current has already run the selection handlers, so the enabled
            // commands fit the node under the mouse when the menu opens. A click on empty space
            // keeps the earlier node.
            FSiteMenu->popup(Tree->viewport()->mapToGlobal(At));
        });
    };
    siteMenu(lvConnections);
    siteMenu(lvFilteredConnections);
    connect(FRemoteFileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        // The helper's selected files and folders are a snapshot, so they are read again before
        // the states below are worked out from them.
        MyListHelper->RefreshSelectedLists();
        const bool any =
            !MyListHelper->SelectedFiles.isEmpty() || !MyListHelper->SelectedDirs.isEmpty();
        const bool idle = Connected() && !FBusy;
        Action(QStringLiteral("CmdFtpDelete"))->setEnabled(idle && any);
        Action(QStringLiteral("CmdFtpRename"))->setEnabled(idle && any);
        Action(QStringLiteral("CmdFtpMove"))->setEnabled(idle && any);
        // Duplicating takes exactly one file: one selected file enables it, while two files, or a
        // file together with a folder, do not.
        Action(QStringLiteral("CmdFtpCopy"))
            ->setEnabled(idle && MyListHelper->SelectedFiles.size() == 1 &&
                         MyListHelper->SelectedDirs.isEmpty());
        FListMenu->popup(FRemoteFileList->viewport()->mapToGlobal(At));
    });
    connect(FRemoteFolderTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) {
                FTreeMenu->popup(FRemoteFolderTree->viewport()->mapToGlobal(At));
            });
}

// This follows the connection and SetBusyActions the running command. Both write the same enabled
// state of the commands they share, so the later call wins.
void TFilexFtpView::EnableFtpActions(bool Enabled) {
    for (QAction* a : FTagged)
        a->setEnabled(Enabled);
}

// The commands a running worker command excludes; "&Stop" goes the other way.
void TFilexFtpView::SetBusyActions(bool Enabled) {
    // CmdDisconnect is not in the list, so a connection can still be closed while a command runs.
    // A name added here must exist in BuildActions, since the result of the lookup is used without
    // a test.
    for (const char* name :
         {"CmdFtpDelete", "CmdFtpRename", "CmdFtpRefresh", "CmdFtpPut", "CmdFtpGet", "CmdFtpUp",
          "CmdFtpDirectory", "CmdFtpChmod", "CmdFtpNewFile", "CmdFtpCatRename", "CmdFtpCatDelete",
          "CmdFtpCatChmod", "CmdFtpCatDownload", "CmdFtpOpen", "CmdFtpMove", "CmdFtpCopy",
          "CmdFtpCatMove"})
        Action(QLatin1String(name))->setEnabled(Enabled);
    Action(QStringLiteral("CmdFtpStop"))->setEnabled(!Enabled);
}

void TFilexFtpView::ShowStatus(const QString& Text, bool Progress) {
    FStatusText->setText(Text);
    FProgress->setVisible(Progress);
    StatusPanel->show();
}

QString TFilexFtpView::StatusText() const {
    return FStatusText->text();
}

bool TFilexFtpView::Connected() const {
    return MyFtp && MyFtp->Connected();
}

void TFilexFtpView::SetViewDetails(bool Details) {
    // The choice goes into the application's settings at once, and the next view that is built
    // starts with it.
    AppSettings.FTPViewDetails = Details;
    // The list style shows the names alone; the report style adds the columns with a header.
    FRemoteFileList->setHeaderHidden(!Details);
    // Column 0 holds the names and is never hidden, so the loop starts at 1.
    for (int c = 1; c < flcCount; ++c)
        FRemoteFileList->setColumnHidden(c, !Details);
    if (Details && MyListHelper)
        MyListHelper->SetCompactDetails(true);
}

// ---- the sites

void TFilexFtpView::RefreshConnections() {
    // The filtered list is drawn from this tree, so the tree is filled first and the filter
    // applied to the result.
    FillFtpConnectionsTreeForProject(lvConnections);
    ApplyFilter();
}

void TFilexFtpView::ApplyFilter() {
    // The names are compared without regard to case as they stand: no markup rules apply.
    const bool show = FilterFtpConnections(lvConnections, lvFilteredConnections, edFilter->text());
    // Exactly one of the two lists is visible, and the layout gives it the whole space below the
    // filter box.
    lvFilteredConnections->setVisible(show);
    lvConnections->setVisible(!show);
}

void TFilexFtpView::SaveSites() {
    // After saving, the filter runs again, so that an added, edited or removed site also shows in
    // the filtered list.
    SaveFtpSettings(FtpSettings, PortableMode);
    ApplyFilter();
}

void TFilexFtpView::ConnectSelected() {
    if (!MyFtp || Connected() || FBusy)
        return;
    // The name stays empty when no site was taken, and the earlier FConName is then kept. FConName
    // is later used to find the local folder, to build the names of opened files and to store a
    // site's last folder.
    QString name;
    ConnectSelectedSite(window(), lvConnections, *MyFtp, name);
    if (!name.isEmpty())
        FConName = name;
}

// ---- browsing

void TFilexFtpView::ChangeDir(const QString& Dir) {
    // No List call follows the move: the list and tree are refilled when the worker reports a
    // listing through OnListEvent.
    if (!Connected() || Dir.isEmpty())
        return;
    FRemoteFileList->clearSelection();
    MyFtp->ChangeDir(Dir);
}

void TFilexFtpView::ListActivated() {
    if (!Connected() || FBusy)
        return;
    // Folders come before files: with a folder and two files selected, the first folder is entered
    // and nothing is opened.
    MyListHelper->RefreshSelectedLists();
    if (!MyListHelper->SelectedDirs.isEmpty())
        ChangeDir(MyListHelper->SelectedDirs.first());
    else if (!MyListHelper->SelectedFiles.isEmpty())
        OpenSelected();
}

void TFilexFtpView::TreeNodeFocused() {
    if (!Connected() || FBusy)
        return;
    const QModelIndex at = FRemoteFolderTree->currentIndex();
    if (!at.isValid())
        return;
    // Both sides are compared without their trailing slashes, so "/www/" and "/www" count as the
    // same folder and a click on the folder already shown sends nothing to the server.
    const QString path =
        FtpViewWithoutTrailingSlash(at.data(TRemoteFolderTreeModel::PathRole).toString());
    if (path != FtpViewWithoutTrailingSlash(MyFtp->CurrentDirectory()))
        ChangeDir(path);
}

QString TFilexFtpView::RemoteHint() const {
    return QStringLiteral("ftp://") + MyFtp->Connection().Server + MyFtp->CurrentDirectory();
}

// ---- opening and folders

void TFilexFtpView::OpenSelected() {
    // CmdFtpGet's enabled state serves as the test for whether a transfer may start. FWaiting
    // keeps out a second request, which would replace both file lists while the first download
    // still needs them.
    if (!Connected() || FBusy || FWaiting || !Action(QStringLiteral("CmdFtpGet"))->isEnabled())
        return;
    MyListHelper->RefreshSelectedLists();
    if (MyListHelper->SelectedFiles.isEmpty())
        return;
    MyFtp->SetAsciiExts(FtpSettings.AsciiExts);
    FGetFiles = MyListHelper->SelectedFiles;
    // The temporary names pair with the remote files by position, the third with the third, and
    // OnFileReceivedEvent relies on that order. If none could be made, the method leaves before
    // FWaiting is set, since no command would then run to end the wait.
    MakeFtpTempFileNames(FTempFiles, int(FGetFiles.size()));
    if (FTempFiles.isEmpty())
        return;
    // Set before the transfer starts, because the overwrite question and the received report both
    // look at it.
    FWaiting = true;
    MyFtp->GetFiles(FTempFiles, FGetFiles);
}

QString TFilexFtpView::LocalFolderForRemoteDir() const {
    TProjectFolder project;
    // The project is loaded anew at each call, so a changed root or FTP folder takes effect at
    // once. Without a selected project, or when it cannot be loaded, the result is empty and the
    // callers go on without a proposed folder.
    if (AppSettings.SelectedProject.isEmpty() || !LoadProject(AppSettings.SelectedProject, project))
        return QString();
    // The leading "::" picks the free function; without it the name would mean this member, which
    // takes no arguments.
    return ::LocalFolderForRemoteDir(project.RootFolder, project.FtpFolder, FConName,
                                     MyFtp->CurrentDirectory());
}

void TFilexFtpView::UploadFolders(const QStringList& Folders) {
    if (!Connected() || Folders.isEmpty())
        return;
    // The callback may run after this view is gone. The guarded pointer is null by then, and the
    // refresh is skipped.
    QPointer<TFilexFtpView> self(this);
    PublishFoldersToFtp(window(), FConName, MyFtp->CurrentDirectory(), Folders, [self] {
        // The uploaded files show once the view may list again.
        if (self && self->Action(QStringLiteral("CmdFtpRefresh"))->isEnabled())
            self->Action(QStringLiteral("CmdFtpRefresh"))->trigger();
    });
}

void TFilexFtpView::DropLocalPaths(const QStringList& Paths) {
    if (Paths.isEmpty() || FBusy)
        return;
    // One folder among the paths is enough to send the whole list to UploadFolders, plain files
    // included.
    const bool folder = std::any_of(Paths.cbegin(), Paths.cend(),
                                    [](const QString& Path) { return QFileInfo(Path).isDir(); });
    if (!folder) {
        // UploadDroppedFiles takes the paths from the helper, so a drop on the view itself has to
        // store them there first. When the call comes from the helper, Paths is that very list and
        // the assignment changes nothing.
        MyListHelper->FilesDropped = Paths;
        UploadDroppedFiles(*MyFtp, *MyListHelper);
        return;
    }
    // A dropped folder while disconnected does nothing.
    if (Connected())
        UploadFolders(Paths);
}

void TFilexFtpView::dragEnterEvent(QDragEnterEvent* Event) {
    // Entering is judged by the presence of URLs alone; dropEvent then picks out the local files
    // and ignores a drop that has none.
    if (!FBusy && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TFilexFtpView::dropEvent(QDropEvent* Event) {
    const QStringList paths = LocalFilesOf(Event->mimeData());
    if (paths.isEmpty())
        return;
    Event->acceptProposedAction();
    DropLocalPaths(paths);
}

// ---- dragging remote items into documents

void TFilexFtpView::StartRemoteDrag(QTreeView* Source) {
    QString panel;
    QString item;
    if (Source == FRemoteFileList) {
        // The drag carries just the first selected file as its item, and without a selected file
        // no drag starts, even when folders are selected.
        MyListHelper->RefreshSelectedLists();
        if (MyListHelper->SelectedFiles.isEmpty())
            return;
        panel = FtpListDragPanel;
        item = MyListHelper->SelectedFiles.first();
    } else {
        const QModelIndex at = FRemoteFolderTree->currentIndex();
        if (!at.isValid())
            return;
        panel = FtpTreeDragPanel;
        item = at.data(TRemoteFolderTreeModel::PathRole).toString();
    }
    auto* drag = new QDrag(Source); // owned by Qt's drag machinery once started
    drag->setMimeData(MakePanelDragData(panel, item));
    // exec returns only when the drag has ended. Copy is the single action offered, so a target
    // cannot take the remote item as moved.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TFilexFtpView::DragInFtp() {
    // The selection is read again at the drop, as this method gets no item from the handler.
    MyListHelper->RefreshSelectedLists();
    if (!ChildFormManager || !ChildFormManager->ActiveChild() ||
        MyListHelper->SelectedFiles.isEmpty())
        return;
    const QString name = MyListHelper->SelectedFiles.first();
    // Both tests must hold for an image reference. An image dropped into any other document type,
    // or another file dropped into a listed one, goes in as a path relative to the active
    // document.
    if (FtpDropTakesImages(GetActiveDocType()) && IsFilexImageFile(name)) {
        InsertImageReference(name);
        return;
    }
    InsertTextAtCaret(MakeRelativeToActiveDocument(name));
}

void TFilexFtpView::DragInFtpTree() {
    if (!ChildFormManager || !ChildFormManager->ActiveChild())
        return;
    // The tree's folder arrives in SelectedDirs, which RefreshSelectedLists fills from the file
    // list, so the field is read right after this call and not kept for later.
    MyListHelper->RefreshSelectedTreeDir(true);
    if (MyListHelper->SelectedDirs.isEmpty())
        return;
    // Unlike a file, the folder is not made relative to the document; it goes in as the helper
    // reports it, less its trailing slash.
    InsertTextAtCaret(FtpViewWithoutTrailingSlash(MyListHelper->SelectedDirs.first()));
}

// Returning true keeps an event from the widget it was sent to. Everything not handled here goes
// on to the base class, so typing, selecting and scrolling work as usual.
bool TFilexFtpView::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == edFilter) {
        // The first press in the box selects its whole text, once until the mouse leaves it.
        if (type == QEvent::MouseButtonPress && FFilterSelectsAll) {
            FFilterSelectsAll = false;
            // Selecting at once would be undone by the press itself, which sets the caret and
            // clears the selection. The zero timer runs after the press has been handled.
            QTimer::singleShot(0, edFilter, [this] { edFilter->selectAll(); });
        } else if (type == QEvent::Leave) {
            FFilterSelectsAll = true;
        }
        return QWidget::eventFilter(Watched, Event);
    }
    if ((Watched == lvConnections || Watched == lvFilteredConnections) &&
        type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // As the key is swallowed here, the tree cannot report an activation for it as well,
            // and one press leads to one attempt to connect.
            ConnectSelected();
            return true;
        }
        return QWidget::eventFilter(Watched, Event);
    }
    // Events arrive while the widgets are still being made.
    if (!FRemoteFileList || !FRemoteFolderTree)
        return QWidget::eventFilter(Watched, Event);
    const bool onList = Watched == FRemoteFileList->viewport();
    const bool onTree = Watched == FRemoteFolderTree->viewport();
    if (onList || onTree) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            (onList ? DragStartedOnRemoteFileList : DragStartedOnRemoteFolderList) = true;
            // The press is only noted and then passed on, so the item under the mouse is selected
            // before a drag can read the selection.
            FDragStart = mouse->position().toPoint();
        } else if (type == QEvent::MouseButtonRelease) {
            DragStartedOnRemoteFileList = DragStartedOnRemoteFolderList = false;
        } else if (type == QEvent::MouseMove) {
            bool& flag = onList ? DragStartedOnRemoteFileList : DragStartedOnRemoteFolderList;
            // A button released outside the viewport may never be seen here. A move without the
            // left button therefore ends the attempt, or the next pass over the list would start a
            // drag.
            if (flag && !(mouse->buttons() & Qt::LeftButton))
                flag = false;
            // The distance is the sum of the steps across and down: with a start distance of 10,
            // moving from (5,5) to (9,12) makes 4 + 7 = 11 and starts the drag. Smaller movements
            // remain a click.
            if (flag && (mouse->position().toPoint() - FDragStart).manhattanLength() >=
                            QApplication::startDragDistance()) {
                // The reference changes the member itself. It is cleared before the drag because
                // exec takes over the mouse, and the release that would clear it may not come
                // through here.
                flag = false;
                StartRemoteDrag(onList ? FRemoteFileList : FRemoteFolderTree);
                return true;
            }
        }
        return QWidget::eventFilter(Watched, Event);
    }
    if (Watched == FRemoteFileList && type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // The handled keys are swallowed even when their command is disabled, so the list does not
        // act on them in its own way. Enter needs this route because the list's only connected
        // signal is doubleClicked.
        switch (key->key()) {
        case Qt::Key_Backspace:
            if (Action(QStringLiteral("CmdFtpUp"))->isEnabled())
                Action(QStringLiteral("CmdFtpUp"))->trigger();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ListActivated();
            return true;
        case Qt::Key_Delete:
            if (Action(QStringLiteral("CmdFtpDelete"))->isEnabled())
                Action(QStringLiteral("CmdFtpDelete"))->trigger();
            return true;
        case Qt::Key_F2:
            if (Action(QStringLiteral("CmdFtpRename"))->isEnabled())
                Action(QStringLiteral("CmdFtpRename"))->trigger();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- worker events

void TFilexFtpView::ConnectWorker() {
    // The handlers touch widgets directly, so they must be called in the GUI thread. They also
    // hold this view's pointer, which is why the destructor detaches the worker before anything
    // else.
    TFtpThread& w = *MyFtp;
    w.OnBusy = [this] { OnBusyEvent(); };
    w.OnReady = [this] { OnReadyEvent(); };
    w.OnConnected = [this] { OnConnectedEvent(); };
    w.OnList = [this] { OnListEvent(); };
    w.OnDisconnected = [this] { OnDisconnectedEvent(); };
    w.OnError = [this](TFtpError, const QString& Message) { OnErrorEvent(Message); };
    w.OnNeedRefresh = [this] { MyFtp->List(); };
    // The marquee shows that something runs; the amounts are not shown here.
    w.OnProgress = [](qint64, qint64, qint64, qint64, const QString&, TFtpInfoType) {};
    w.OnFileSent = [this] { OnFileSentEvent(); };
    w.OnFileReceived = [this] { OnFileReceivedEvent(); };
    w.OnFileAltered = [this](const QString& Name) {
        // The changed file is looked up by name in the list as it now stands; if it is not there,
        // the selection and the focus stay as they are.
        const QModelIndex at = MyListHelper->IndexOfName(Name);
        if (!at.isValid())
            return;
        FRemoteFileList->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        FRemoteFileList->setCurrentIndex(at);
        if (!FlagIgnoreFocusRequests)
            FRemoteFileList->setFocus();
    };
    w.OnOverwrite = [this](const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                           const QString& LocalDate, const QString& RemoteDate) {
        // "&Open Selected" downloads into temporary files made empty for it: nothing there
        // is the person's to keep.
        if (FWaiting) {
            Action = foaOverwrite;
            ForAll = true;
            return;
        }
        ConfirmOverwrite(this, FileName, Action, ForAll, LocalDate, RemoteDate);
    };
    // An unknown key or certificate and a changed one lead to different questions. The answer goes
    // back to the worker as the handler's return value.
    w.OnHostKey = [this](const THostKeyQuestion& Q) { return AskUnknownHostKey(this, Q); };
    w.OnCertificate = [this](const TCertificateQuestion& Q) { return AskCertificate(this, Q); };
    w.OnHostKeyChanged = [this](const THostKeyQuestion& Q) { return AskHostKeyChange(this, Q); };
    w.OnCertificateChanged = [this](const TCertificateQuestion& Q) {
        return AskCertificateChange(this, Q);
    };
}

void TFilexFtpView::OnBusyEvent() {
    // Once closing has been requested, the handler changes neither the state nor the widgets; the
    // ready, connected and error handlers do the same.
    if (TLarkwell::ClosingRequested)
        return;
    FBusy = true;
    // Drops are refused for as long as the command runs; OnReadyEvent or OnDisconnectedEvent
    // allows them again.
    setAcceptDrops(false);
    ShowStatus(QString(), true);
    SetBusyActions(false);
}

void TFilexFtpView::OnReadyEvent() {
    if (TLarkwell::ClosingRequested)
        return;
    FBusy = false;
    // OnFileReceivedEvent has to run before this event when a download succeeds: it clears
    // FWaiting, so the temporary files just handed to the editor are not deleted here.
    EndWaiting();
    ++ReadyEvents;
    setAcceptDrops(true);
    if (Connected()) {
        FRemoteFileList->setToolTip(RemoteHint());
        // The commands return only while connected. After a command that ended without a
        // connection they stay off, and just CmdFtpStop has to be switched off by hand.
        SetBusyActions(true);
    } else {
        Action(QStringLiteral("CmdFtpStop"))->setEnabled(false);
    }
    FProgress->hide();
    FStatusText->setText(QStringLiteral("Ready"));
    StatusPanel->hide();
    Action(QStringLiteral("CmdDisconnect"))->setEnabled(Connected());
    // The list takes the focus only when it is visible and IsCurrentView is set and says yes; an
    // unset callback counts as no. Without these tests, a finished command could pull the focus
    // out of whatever is in use.
    if (IsCurrentView && IsCurrentView() && FRemoteFileList->isVisible() && isVisible() &&
        !FlagIgnoreFocusRequests)
        FRemoteFileList->setFocus();
}

void TFilexFtpView::OnConnectedEvent() {
    if (TLarkwell::ClosingRequested)
        return;
    FProgress->hide();
    FStatusText->setText(QStringLiteral("Connected to ") + MyFtp->Connection().Server);
    StatusPanel->show();
    FTPSplitter->show();
    ConnectionsPanel->hide();
    // OnDisconnectedEvent reverses these two loops, so a button added to one handler belongs in
    // the other too.
    for (const char* name : {"CmdFtpDirectory", "CmdFtpUp", "CmdFtpRefresh"})
        Action(QLatin1String(name))->setVisible(true);
    for (const char* name : {"CmdSiteAdd", "CmdSiteDelete"})
        Action(QLatin1String(name))->setVisible(false);
    EnableFtpActions(true);
    Action(QStringLiteral("CmdDisconnect"))->setEnabled(true);
}

void TFilexFtpView::OnListEvent() {
    const TRemoteFileList list = MyFtp->FileList();
    const QString dir = MyFtp->CurrentDirectory();
    MyListHelper->PopulateList(list);
    MyListHelper->PopulateTree(list, dir);
    // The site is looked up by name at each listing, since adding or removing sites can shift the
    // positions. A negative result means that the name is not among the settings.
    const int site = FindFtpSite(FConName, FtpSettings);
    // For sites with RemDir set, the folder just listed becomes the one to start in. This changes
    // the settings in memory; nothing is written to disk here.
    if (site >= 0 && FtpSettings.FtpSites[site].RemDir)
        FtpSettings.FtpSites[site].InitialDir = dir;
    FRemoteFileList->setToolTip(RemoteHint());
    FRemoteFolderTree->setToolTip(RemoteHint());
}

void TFilexFtpView::OnDisconnectedEvent() {
    // The temporary files, the lists and the timer are dealt with before the test for closing, so
    // they are cleaned up even then; only the changes to the visible layout are skipped.
    EndWaiting();
    FBusy = false;
    MyListHelper->ClearItems();
    MyListHelper->ClearTree();
    // Left running, the timer could fire after a quick reconnect, find the worker connected and
    // abort the new connection's command.
    DisconnectTimer->stop();
    if (TLarkwell::ClosingRequested)
        return;
    FProgress->hide();
    FStatusText->setText(QStringLiteral("Disconnected"));
    StatusPanel->hide();
    ConnectionsPanel->show();
    FTPSplitter->hide();
    for (const char* name : {"CmdFtpDirectory", "CmdFtpUp", "CmdFtpRefresh"})
        Action(QLatin1String(name))->setVisible(false);
    for (const char* name : {"CmdSiteAdd", "CmdSiteDelete"})
        Action(QLatin1String(name))->setVisible(true);
    EnableFtpActions(false);
    // CmdFtpStop and CmdDisconnect are not tagged, so EnableFtpActions does not reach them.
    Action(QStringLiteral("CmdFtpStop"))->setEnabled(false);
    Action(QStringLiteral("CmdDisconnect"))->setEnabled(false);
    // A connection can end in the middle of a command, after OnBusyEvent has turned drops off.
    setAcceptDrops(true);
}

void TFilexFtpView::OnErrorEvent(const QString& Message) {
    if (TLarkwell::ClosingRequested)
        return;
    const QString text = QStringLiteral("FTP Error: ") + Message;
    // The next ready report hides the status panel, so the text is also shown in a message box.
    // FBusy and FWaiting are not touched here; they end with the ready or disconnected event.
    ShowStatus(text, false);
    AskUser(AppTitle, text, QMessageBox::Critical, QMessageBox::Ok);
}

void TFilexFtpView::EndWaiting() {
    // A download that failed or was stopped never reports its files: the wait ends with the
    // command (or the connection), and its temporary copies, empty or cut short, go.
    if (!FWaiting)
        return;
    FWaiting = false;
    for (const QString& temp : std::as_const(FTempFiles))
        QFile::remove(temp);
    // The remote names in FGetFiles may stay, because the next OpenSelected replaces them before
    // they are read again.
    FTempFiles.clear();
}

void TFilexFtpView::OnFileSentEvent() {
    Action(QStringLiteral("CmdFtpRefresh"))->trigger();
    // The temporary copy of a duplicate is no longer needed once a file has been sent. Clearing
    // the name keeps later uploads and the destructor from trying to remove it again.
    if (!TempFtpFileNameForCopy.isEmpty()) {
        QFile::remove(TempFtpFileNameForCopy);
        TempFtpFileNameForCopy.clear();
    }
}

void TFilexFtpView::OnFileReceivedEvent() {
    // Ordinary downloads are reported here too; without FWaiting there is nothing to open.
    if (!FWaiting)
        return;
    // Cleared before the files are opened, so that EndWaiting, when the ready report comes, leaves
    // them alone.
    FWaiting = false;
    const QString dir = MyFtp->CurrentDirectory();
    QStringList names;
    // Each name is rebuilt from the site, the current folder and the last part of the path:
    // "/www/a.css" adds "a.css" to the folder "/www". The order of FGetFiles is kept, so each name
    // still matches its temporary file.
    for (const QString& file : FGetFiles)
        names << MakeRemoteName(FConName, dir, LastPathPart(file));
    // The new document windows take the focus; the worker's ready report must not take it
    // back into the list.
    FlagIgnoreFocusRequests = true;
    // A run left over from an earlier opening could clear the flag while these documents are still
    // being opened. Restarted afterwards, the timer counts its full 300 ms from the end of the
    // opening.
    ResetIgnoreFocusRequestsTimer->stop();
    OpenFtpDownloadedFiles(names, FTempFiles);
    ResetIgnoreFocusRequestsTimer->start();
}
