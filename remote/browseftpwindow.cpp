/*
 * Runs one FTP window in two shapes: a free-standing manager, and modal questions that open, save,
 * publish or pick a folder. A command goes from an action or a view to the worker MyFtp, which
 * answers through the handlers set in ConnectWorker. FBusy marks a running command and FWaiting a
 * transfer that completes OK or Edit File; both are tested before such a transfer starts. The
 * starters at the end fill in the window's fields between construction and showing, since
 * PrepareShow reads them on the first show. They hand results back only after the modal run was
 * accepted.
 */
#include "remote/browseftpwindow.h"

#include "commands/userprompts.h"
#include "commands/webcommands.h"
#include "remote/bookmarkeditor.h"
#include "remote/filelistview.h"
#include "remote/ftpconnections.h"
#include "remote/ftpdialogs.h"
#include "remote/ftplocalpane.h"
#include "remote/ftpoptionsdialog.h"
#include "remote/ftpsettings.h"
#include "remote/ftptempfiles.h"
#include "remote/ftpthread.h"
#include "remote/overwriteconfirm.h"
#include "remote/projectstore.h"
#include "remote/remotefilecommands.h"
#include "remote/remotenames.h"
#include "remote/transferwindow.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString SiteIndexRole = QStringLiteral("siteIndex");
// Carries a site's index from the tree to its copy in the filtered list, so that the site is found
// again even when two have the same name.
constexpr int FilteredSiteRole = Qt::UserRole + 7;

// Made at first use. While it is empty, the constructor leaves the worker's own way of making
// sessions alone.
TRemoteSessionFactory& WindowSessionFactory() {
    static TRemoteSessionFactory Factory;
    return Factory;
}

// The window's place in this run: the next window opens where the last one closed.
TFormPlacement& Placement() {
    static TFormPlacement P;
    return P;
}

// Drops the slashes at the end but keeps a lone "/", since the root would otherwise become an
// empty path: "/www//" gives "/www", and "/" stays "/". TreeClicked compares folders this way, so
// "/www/" and "/www" count as the same place.
QString WithoutTrailingSlash(QString Dir) {
    while (Dir.size() > 1 && Dir.endsWith(u'/'))
        Dir.chop(1);
    return Dir;
}

// The key of the history. The port is part of it, so "host:21" and "host:2121" are two servers,
// and going from one to the other starts a new history.
QString ServerOf(const TFtpConnectionData& C) {
    return C.Server + u':' + QString::number(C.Port);
}

} // namespace

// The window's status line: one line whatever the text. A text wider than the room is cut with
// an ellipsis and shown whole in the tool tip, so that a long server message never makes the
// window wider than the screen.
class TStatusLine : public QLabel {
public:
    explicit TStatusLine(QWidget* Parent) : QLabel(Parent) {
        // With the Ignored policy the layout gives the label whatever width is left, without
        // asking the text for it. The zero widths in the two size hints serve the same end.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A label left to detect the format would render a message that looks like HTML as
        // formatted text.
        setTextFormat(Qt::PlainText);
    }
    void SetFullText(const QString& Text) {
        // The uncut text is kept because each resize cuts it anew: a message shortened in a narrow
        // window comes back in full when the window grows.
        FText = Text;
        setToolTip(Text);
        Elide();
    }
    const QString& FullText() const { return FText; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        QLabel::resizeEvent(Event);
        Elide();
    }

private:
    void Elide() {
        QString line = FText;
        // A label would show line breaks as new lines, so they become spaces first. simplified()
        // then joins runs of blanks: "No\r\n such file" ends up as "No such file".
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar& c : line)
            if (c == u'\r' || c == u'\n')
                c = u' ';
        setText(fontMetrics().elidedText(line.simplified(), Qt::ElideRight, qMax(width(), 0)));
    }
    QString FText;
};

// ---- history, path bar, bookmarks, filter

void TRemoteHistory::Visit(const QString& AServer, const QString& Dir) {
    // Ready calls this after each command that leaves the session connected, so a plain refresh
    // arrives with the folder already at Index and changes nothing. Another server empties the
    // list first, because the old paths belong to the old server.
    if (AServer != Server) {
        Items.clear();
        Index = -1;
        Server = AServer;
    }
    // A new folder cuts off whatever lay ahead. With "/", "/a", "/a/b" and Index 1 after one step
    // back, a visit to "/c" moves Index to 2, drops "/a/b" and leaves "/", "/a", "/c". The step
    // back itself arrives here as a visit to "/a", finds it at Index and so keeps the way forward.
    if (Index < 0 || Index >= Items.size() || Items[Index] != Dir) {
        ++Index;
        while (Items.size() > Index)
            Items.removeLast();
        Items << Dir;
    }
}

// Moves Index at once, before the server has changed folder; the visit that follows then finds the
// folder already in place. With nowhere to go it returns an empty string, which ChangeRemoteDir
// ignores.
QString TRemoteHistory::Back() {
    if (!CanBack())
        return QString();
    return Items[--Index];
}

QString TRemoteHistory::Forward() {
    if (!CanForward())
        return QString();
    return Items[++Index];
}

// Turns a path into pairs of a caption and the full path it leads to. "/www/img" splits into "",
// "www" and "img"; the empty first piece stands for the root and takes the server's name. The
// result is the server for "/", "www" for "/www" and "img" for "/www/img".
QList<QPair<QString, QString>> RemotePathBarItems(const QString& Server, const QString& Dir) {
    QList<QPair<QString, QString>> out;
    const QStringList pieces = Dir.split(u'/');
    QString link;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // A trailing "/" or a doubled one gives an empty piece: no item of its own.
        if (piece.isEmpty() && i > 0)
            continue;
        // The slash is added only where it is missing: after the root the link is already "/", and
        // a second slash would make "//www".
        if (!link.endsWith(u'/'))
            link += u'/';
        link += piece;
        out.append({i == 0 ? Server : piece, link});
    }
    if (out.isEmpty())
        out.append({Server, QStringLiteral("/")});
    return out;
}

// A folder already listed keeps its place and appears once; a new one goes to the end. The
// comparison minds case, so "/Docs" and "/docs" are two bookmarks.
void AddRemoteBookmark(QStringList& Bookmarks, const QString& Folder) {
    const int at = Bookmarks.indexOf(Folder);
    if (at >= 0)
        Bookmarks[at] = Folder;
    else
        Bookmarks << Folder;
}

// A site keeps its bookmarks as one string with '|' between them. Empty parts are skipped, so
// "/a||/b" gives two folders.
QStringList SplitRemoteBookmarks(const QString& Stored) {
    return Stored.split(u'|', Qt::SkipEmptyParts);
}

// Leaves out empty entries just as SplitRemoteBookmarks does, so a list has the same entries after
// a trip through both.
QString JoinRemoteBookmarks(const QStringList& Bookmarks) {
    QStringList kept;
    for (const QString& b : Bookmarks)
        if (!b.isEmpty())
            kept << b;
    return kept.join(u'|');
}

// Returns whether a filter is in force, not whether anything matched: a text without a match gives
// true and an empty list, and only an empty text gives false. Sites are looked for one level below
// the top nodes, and upper and lower case count as equal.
bool FilterFtpConnections(const QTreeWidget* Tree, QTreeWidget* Filtered, const QString& Text) {
    Filtered->clear();
    if (Text.isEmpty())
        return false;
    const QString needle = Text.toLower();
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = Tree->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j) {
            const QTreeWidgetItem* node = root->child(j);
            if (FtpTreeNodeKind(node) != TFtpTreeNode::Site)
                continue;
            if (!node->text(0).toLower().contains(needle))
                continue;
            auto* copy = new QTreeWidgetItem(Filtered, QStringList{node->text(0)});
            copy->setIcon(0, node->icon(0));
            // The copy holds the site's index and not a pointer to the tree's item, because
            // FillConnections can fill the tree again and such a pointer would then dangle.
            copy->setData(0, FilteredSiteRole, FtpTreeSiteIndex(node));
        }
    }
    return true;
}

// Carries the pick over to the full tree, because connecting and the site commands work on
// tvConnections. The site index is used as the row below the Connections node, so that node has to
// list the sites in index order. An index with no row there leaves the selection as it was.
void SelectFilteredFtpSite(QTreeWidget* Tree, const QTreeWidget* Filtered) {
    const QTreeWidgetItem* picked = Filtered->currentItem();
    if (!picked)
        return;
    const int site = picked->data(0, FilteredSiteRole).toInt();
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = Tree->topLevelItem(i);
        if (FtpTreeNodeKind(root) != TFtpTreeNode::Connections)
            continue;
        if (QTreeWidgetItem* node = root->child(site))
            Tree->setCurrentItem(node);
    }
}

// ---- the window

QPointer<TfrmBrowseFtp> TfrmBrowseFtp::FtpManagerWindow;

// Counts for windows made afterwards: the constructor hands the factory to its own worker, and a
// window already open keeps what it was given.
void TfrmBrowseFtp::SetSessionFactory(TRemoteSessionFactory Factory) {
    WindowSessionFactory() = std::move(Factory);
}

// The order of these steps matters. Widgets come before actions, which are put on them; the worker
// gets its handlers before Start, so that its first events find them in place; the list helper
// comes after the views it works on. What a starter sets on the window is not there yet, so work
// that depends on it waits for PrepareShow.
TfrmBrowseFtp::TfrmBrowseFtp(TFtpDialogOperation Operation, QWidget* Parent)
    : QDialog(Parent), FOperation(Operation) {
    setObjectName(QStringLiteral("frmBrowseFtp"));
    setWindowTitle(QStringLiteral("Browse FTP"));
    OpenAsNonmodal = Operation == fdoManage || Operation == fdoManageProject;
    if (OpenAsNonmodal) {
        // A top-level window of its own with a taskbar entry and a minimise button.
        setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        // The manager deletes itself when closed, and the FtpManagerWindow QPointer then turns
        // null, so the next request makes a new window. Modal windows live on the stack of their
        // starters and must not have this attribute.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    FEncoding = NoBOMUtf8Encoding();
    OnOpenDownloaded = [](const QStringList& Remote, const QStringList& Temp) {
        OpenFtpDownloadedFiles(Remote, Temp);
    };
    BuildWidgets();
    BuildActions();
    MyFtp = std::make_unique<TFtpThread>();
    if (WindowSessionFactory())
        MyFtp->SetSessionFactory(WindowSessionFactory());
    ConnectWorker();
    MyFtp->SetAutoList(true);
    MyFtp->Start();
    // The callback holds this window's pointer, so the id is kept for the destructor, which has to
    // take the listener out again.
    FWriteListenerId = AddRemoteWriteListener(
        [this](const TRemoteWriteNotice& Notice) { OtherWorkerWrote(Notice); });
    MyListHelper = std::make_unique<TFileListViewHelper>(lvRemote, tvRemote);
    MyListHelper->OnFilesDropped = [this] {
        if (MyFtp && Connected() && !FBusy)
            UploadPaths();
    };
    // A view's mouse events go to its viewport and its keys to the view itself, so eventFilter is
    // installed on both: here for dragging files out, further down for the keys.
    lvRemote->viewport()->installEventFilter(this);
    FLocalPane->OnFolderChanging = [this](const QString& OldFolder, const QString& NewFolder) {
        LocalFolderChanging(OldFolder, NewFolder);
    };
    FLocalPane->OnUploadSelected = [this] {
        if (MyFtp && Connected() && !FBusy)
            UploadSelectedHere(*MyFtp, *MyListHelper, *FLocalPane,
                               [this](const QStringList& Paths) { UploadFolders(Paths); });
    };
    lvRemote->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRemote->installEventFilter(this);
    connect(lvRemote, &QTreeView::clicked, this, [this] { ListClicked(); });
    connect(lvRemote, &QTreeView::doubleClicked, this, [this] { ListActivated(); });
    connect(tvRemote, &QTreeView::clicked, this, [this] { TreeClicked(); });
    // A save writes the text to this file before sending it; the destructor deletes the file.
    TempFtpFileName = NewFtpTempFileName();
    FProgress->hide();
    resize(900, 600);
}

// The listener goes first, since its callback would otherwise reach into a window half gone. The
// worker is then detached, stopped and ended before the objects its handlers use are destroyed.
// The views are Qt children and outlive this body, so the helper is still destroyed before them.
TfrmBrowseFtp::~TfrmBrowseFtp() {
    RemoveRemoteWriteListener(FWriteListenerId);
    if (MyFtp) {
        MyFtp->Detach();
        MyFtp->Abort();
        MyFtp->Terminate();
    }
    MyListHelper.reset();
    MyFtp.reset();
    if (!TempFtpFileName.isEmpty())
        QFile::remove(TempFtpFileName);
}

void TfrmBrowseFtp::BuildWidgets() {
    auto* outer = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    outer->addLayout(middle, 1);
    FSplitter = new QSplitter(Qt::Horizontal, this);

    // The local pane and, while it is hidden, the strip that brings it back.
    FLocalPane = new TFtpLocalPane(FSplitter);
    FLocalPane->setObjectName(QStringLiteral("LocalPane"));
    FChevron = new QWidget(this);
    auto* chevronLayout = new QVBoxLayout(FChevron);
    chevronLayout->setContentsMargins(0, 0, 0, 0);
    auto* chevron = new QToolButton(FChevron);
    chevron->setText(QStringLiteral("\u00BB"));
    chevron->setToolTip(QStringLiteral("Show Local Files"));
    chevron->setAutoRaise(true);
    chevronLayout->addWidget(chevron);
    chevronLayout->addStretch(1);
    connect(chevron, &QToolButton::clicked, this, [this] { ShowLocalPane(true); });
    auto* right = new QWidget(FSplitter);
    right->setObjectName(QStringLiteral("RemotePane"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    FToolBar = new QToolBar(right);
    rightLayout->addWidget(FToolBar);
    FPathBar = new QWidget(right);
    FPathBar->setObjectName(QStringLiteral("RemotePathBar"));
    FPathLayout = new QHBoxLayout(FPathBar);
    FPathLayout->setContentsMargins(0, 0, 0, 0);
    FPathLayout->setSpacing(0);
    // This stretch is the one item the path layout keeps for good. ClearPathBar stops when it
    // alone is left, and RebuildPathBar inserts its buttons before it, which holds them to the
    // left.
    FPathLayout->addStretch(1);
    FPathBar->hide();
    rightLayout->addWidget(FPathBar);

    auto* panes = new QSplitter(Qt::Horizontal, right);
    rightLayout->addWidget(panes, 1);

    // The connections pane: the filter box above the site tree (or the filtered list), and
    // the remote folder tree once connected.
    FConnectionsStack = new QStackedWidget(panes);
    auto* sites = new QWidget(FConnectionsStack);
    auto* sitesLayout = new QVBoxLayout(sites);
    sitesLayout->setContentsMargins(0, 0, 0, 0);
    edFilter = new QLineEdit(sites);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QStringLiteral("Filter"));
    edFilter->setClearButtonEnabled(true);
    sitesLayout->addWidget(edFilter);
    tvConnections = new QTreeWidget(sites);
    tvConnections->setObjectName(QStringLiteral("tvConnections"));
    tvConnections->setHeaderHidden(true);
    tvConnections->setContextMenuPolicy(Qt::ActionsContextMenu);
    sitesLayout->addWidget(tvConnections, 1);
    lvFilteredConnections = new QTreeWidget(sites);
    lvFilteredConnections->setObjectName(QStringLiteral("lvFilteredConnections"));
    lvFilteredConnections->setHeaderHidden(true);
    lvFilteredConnections->setRootIsDecorated(false);
    lvFilteredConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFilteredConnections->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvFilteredConnections->hide();
    sitesLayout->addWidget(lvFilteredConnections, 1);
    // Page 0 holds the sites and page 1 the remote folders. Disconnected and ConnectedEvent switch
    // by these numbers, so the pages have to be added in this order.
    FConnectionsStack->addWidget(sites);
    tvRemote = new QTreeView(FConnectionsStack);
    tvRemote->setObjectName(QStringLiteral("tvRemote"));
    FConnectionsStack->addWidget(tvRemote);

    lvRemote = new QTreeView(panes);
    lvRemote->setObjectName(QStringLiteral("lvRemote"));
    lvRemote->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Index 1 is the file list, which is thus favoured over the pane beside it when the window
    // grows.
    panes->setStretchFactor(1, 3);

    auto* status = new QHBoxLayout;
    FStatus = new TStatusLine(right);
    FStatus->setObjectName(QStringLiteral("lbStatus"));
    FProgress = new QProgressBar(right);
    FProgress->setMaximumWidth(200);
    status->addWidget(FStatus, 1);
    status->addWidget(FProgress);
    rightLayout->addLayout(status);
    // The pane is already a child of the splitter; adding it again makes sure it stands after the
    // local pane, at index 1. The next line uses that index to keep the remote side from being
    // dragged shut.
    FSplitter->addWidget(right);
    FSplitter->setCollapsible(1, false);
    middle->addWidget(FChevron);
    middle->addWidget(FSplitter, 1);
    // The signal comes from dragging the handle, not from the setSizes call in ShowLocalPane, so
    // laying out the panes does not overwrite the stored share with a rounded one.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        if (LocalPaneShown())
            AppSettings.ftpMainPanelLeftRatioPercent = LocalPaneSharePercent(
                FLocalPane->width(), FSplitter->width(), FSplitter->handleWidth());
    });

    FBottomBar = new QWidget(this);
    auto* bottom = new QGridLayout(FBottomBar);
    lbHint = new QLabel(QStringLiteral("To save files opened from FTP, you can use standard "
                                       "<b>Save</b> command."),
                        FBottomBar);
    lbFilename = new QLabel(QStringLiteral("File &name:"), FBottomBar);
    edFilename = new QLineEdit(FBottomBar);
    edFilename->setObjectName(QStringLiteral("edFilename"));
    lbFilename->setBuddy(edFilename);
    btnOk = new QPushButton(QStringLiteral("Open"), FBottomBar);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), FBottomBar);
    bottom->addWidget(lbHint, 0, 0, 1, 4);
    bottom->addWidget(lbFilename, 1, 0);
    bottom->addWidget(edFilename, 1, 1);
    bottom->addWidget(btnOk, 1, 2);
    bottom->addWidget(btnCancel, 1, 3);
    outer->addWidget(FBottomBar);
    // Return presses an auto-default button of a dialog. With that left on, Return in the filter
    // box could press Open, and in the name box it could come on top of returnPressed, which
    // already runs OpenOk.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { OpenOk(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(edFilename, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    connect(edFilename, &QLineEdit::returnPressed, this, [this] { OpenOk(); });

    connect(edFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(tvConnections, &QTreeWidget::itemActivated, this, [this] { ConnectSelected(); });
    connect(tvConnections, &QTreeWidget::itemSelectionChanged, this, [this] {
        QTreeWidgetItem* node = tvConnections->currentItem();
        // An item can stay current after its selection is gone, so both are tested. A node without
        // a parent is a top node and not an entry below one, so it cannot be removed.
        const bool any = node && node->isSelected();
        Action(QStringLiteral("CmdConnect"))->setEnabled(any);
        Action(QStringLiteral("CmdSiteProperties"))->setEnabled(any);
        Action(QStringLiteral("CmdSiteDelete"))->setEnabled(any && node->parent());
    });
    // A pick in the filtered list is passed to the hidden tree at once, so that ConnectSelected,
    // which looks at the tree, finds the right site when the entry is activated.
    connect(lvFilteredConnections, &QTreeWidget::itemSelectionChanged, this,
            [this] { SelectFilteredFtpSite(tvConnections, lvFilteredConnections); });
    connect(lvFilteredConnections, &QTreeWidget::itemActivated, this,
            [this] { ConnectSelected(); });
}

// Makes an action, gives it to the window so that its shortcut works there, and files it for
// Action() under its object name. Idle marks a command that needs a connected worker with nothing
// running: it starts disabled, and SetIdleActions then switches it together with the others of its
// kind.
QAction* TfrmBrowseFtp::AddAction(const QString& Name, const QString& Caption, bool Idle,
                                  const std::function<void()>& Run) {
    auto* a = new QAction(Caption, this);
    a->setObjectName(Name);
    connect(a, &QAction::triggered, this, [Run] { Run(); });
    addAction(a);
    FActions << a;
    if (Idle) {
        FIdleActions << a;
        a->setEnabled(false);
    }
    return a;
}

// A plain search by object name. Callers in this window use the result without testing it, so a
// name has to be spelled as in BuildActions, and the action has to exist before it is asked for.
QAction* TfrmBrowseFtp::Action(const QString& Name) const {
    for (QAction* a : FActions)
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

void TfrmBrowseFtp::BuildActions() {
    // The actions are made before the worker and the list helper exist, so these look both up when
    // an action runs and not now.
    auto worker = [this]() -> TFtpThread& { return *MyFtp; };
    auto lists = [this]() -> TFileListViewHelper& { return *MyListHelper; };
    QAction* connectAct = AddAction(QStringLiteral("CmdConnect"), QStringLiteral("&Connect"), false,
                                    [this] { ConnectSelected(); });
    QAction* disconnectAct =
        AddAction(QStringLiteral("CmdDisconnect"), QStringLiteral("D&isconnect"), false, [this] {
            if (!MyFtp)
                return;
            MyFtp->Disconnect();
            // A server may be slow to answer a disconnect. The timer gives it 3000 ms, then aborts
            // if the session still stands; Disconnected stops the timer when the answer comes in
            // time.
            FDisconnectTimer->start();
        });
    disconnectAct->setEnabled(false);
    QAction* quick =
        AddAction(QStringLiteral("CmdQuick"), QStringLiteral("&Quick Connect..."), false, [this] {
            // After a quick connection the name is worked out from the worker's connection, and
            // the bookmarks are read again under it. A name that matches no stored site leaves
            // them empty.
            if (MyFtp && QuickConnectDialog(this, *MyFtp)) {
                FConName = QuickConnectionName(MyFtp->Connection());
                LoadRemoteBookmarks();
            }
        });
    QAction* stop = AddAction(QStringLiteral("CmdStop"), QStringLiteral("&Stop"), false,
                              [this] { MyFtp->Abort(); });
    // The action takes Escape while it is enabled, which is while a command runs. At other times
    // the key goes on to keyPressEvent, which decides between ignoring it and cancelling.
    stop->setShortcut(Qt::Key_Escape);
    stop->setEnabled(false);
    QAction* refresh = AddAction(QStringLiteral("CmdRefresh"), QStringLiteral("&Refresh"), true,
                                 [this] { MyFtp->List(); });
    refresh->setShortcut(Qt::Key_F5);
    QAction* up = AddAction(QStringLiteral("CmdUp"), QStringLiteral("&Up"), true,
                            [this] { ChangeRemoteDir(QStringLiteral("..")); });
    QAction* back = AddAction(QStringLiteral("CmdRemoteBack"), QStringLiteral("Back"), false,
                              [this] { GoBack(); });
    QAction* forward = AddAction(QStringLiteral("CmdRemoteForward"), QStringLiteral("Forward"),
                                 false, [this] { GoForward(); });
    back->setEnabled(false);
    forward->setEnabled(false);
    AddAction(QStringLiteral("CmdOpen"), QStringLiteral("Open"), true, [this] { OpenOk(); });
    QAction* crDir = AddAction(QStringLiteral("CmdCrDir"), QStringLiteral("Cr&eate Dir"), true,
                               [worker] { MakeRemoteDir(worker()); });
    QAction* newFile = AddAction(QStringLiteral("CmdNewFile"), QStringLiteral("Ne&w File..."), true,
                                 [this, worker] { NewRemoteFile(worker(), FEncoding); });
    QAction* del = AddAction(QStringLiteral("CmdDelete"), QStringLiteral("&Delete"), true,
                             [worker, lists] { DeleteInFileList(worker(), lists()); });
    QAction* ren = AddAction(QStringLiteral("CmdRename"), QStringLiteral("&Rename"), true,
                             [worker, lists] { RenameInFileList(worker(), lists()); });
    QAction* move = AddAction(QStringLiteral("CmdMove"), QStringLiteral("&Move..."), true,
                              [worker, lists] { MoveInFileList(worker(), lists()); });
    QAction* dup =
        AddAction(QStringLiteral("CmdCopyFile"), QStringLiteral("&Duplicate..."), true, [this] {
            // The copy of an earlier duplicate that was not sent is removed before its name is
            // replaced, since afterwards nothing here would know of it. A copy that was sent has
            // already been deleted by FileSent, which also clears the name.
            if (!TempFtpFileNameForCopy.isEmpty())
                QFile::remove(TempFtpFileNameForCopy);
            TempFtpFileNameForCopy = NewFtpTempFileName();
            DuplicateInFileList(*MyFtp, *MyListHelper, TempFtpFileNameForCopy);
        });
    QAction* chmod =
        AddAction(QStringLiteral("CmdChmod"), QStringLiteral("&Permissions (CHMOD)..."), true,
                  [worker, lists] { ChmodFileListSelection(worker(), lists()); });
    QAction* copy = AddAction(QStringLiteral("CmdCopy"), QStringLiteral("&Copy Location"), true,
                              [worker, lists] { CopyRemoteUrl(worker(), lists()); });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    AddAction(QStringLiteral("CmdCatDelete"), QStringLiteral("&Delete"), true,
              [worker, lists] { DeleteTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdCatRename"), QStringLiteral("&Rename"), true,
              [worker, lists] { RenameTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdCatMove"), QStringLiteral("&Move..."), true,
              [worker, lists] { MoveTreeDir(worker(), lists()); });
    AddAction(QStringLiteral("CmdCatDownload"), QStringLiteral("D&ownload..."), true, [this] {
        DownloadTreeIntoPane(*MyFtp, *MyListHelper, LocalDefaultFolder(), LocalPaneShown());
    });
    AddAction(QStringLiteral("CmdCatChmod"), QStringLiteral("&Permissions (CHMOD)..."), false,
              [worker, lists] { ChmodTreeDir(worker(), lists()); });
    QAction* upload =
        AddAction(QStringLiteral("CmdFilesUpload"), QStringLiteral("&Upload Files..."), true,
                  [this] { UploadWithDialog(*MyFtp, this, QString()); });
    QAction* download =
        AddAction(QStringLiteral("CmdGet"), QStringLiteral("D&ownload..."), true, [this] {
            DownloadListIntoPane(*MyFtp, *MyListHelper, LocalDefaultFolder(), LocalPaneShown());
        });
    const auto uploadSelected = [this] {
        UploadSelectedHere(*MyFtp, *MyListHelper, *FLocalPane,
                           [this](const QStringList& Paths) { UploadFolders(Paths); });
    };
    QAction* here = AddAction(QStringLiteral("CmdUploadSelectedHere"),
                              QStringLiteral("Upload Selected Here"), true, uploadSelected);
    QAction* put = AddAction(QStringLiteral("CmdPut"), QStringLiteral("Upload Selected Files"),
                             true, uploadSelected);
    QAction* synchro = AddAction(
        QStringLiteral("CmdSynchronizedBrowsing"), QStringLiteral("Synchronized Browsing"), true,
        [this] {
            // By the time triggered arrives the check mark has changed, so isChecked gives the new
            // state. Setting the mark from code does not send triggered, so Error and
            // ChangeRemoteDir can correct it without coming back here.
            Synchro.SetEnabled(Action(QStringLiteral("CmdSynchronizedBrowsing"))->isChecked());
        });
    synchro->setCheckable(true);
    QAction* showLocal =
        AddAction(QStringLiteral("CmdShowLocalFiles"), QStringLiteral("Local Files"), false,
                  [this] { ShowLocalPane(!LocalPaneShown()); });
    QAction* edit = AddAction(QStringLiteral("OpenSelectedModless"), QStringLiteral("Edit File"),
                              true, [this] { EditSelected(); });
    QAction* bmAdd =
        AddAction(QStringLiteral("CmdRemoteBookmarkAdd"), QStringLiteral("Add Path to Bookmarks"),
                  true, [this] { AddCurrentToBookmarks(); });
    QAction* bmEdit =
        AddAction(QStringLiteral("CmdRemoteBookmarksEdit"), QStringLiteral("Edit Bookmarks"), true,
                  [this] { EditRemoteBookmarks(); });

    auto* views = new QActionGroup(this);
    const char* viewNames[] = {"CmdViewList", "CmdViewDetails", "CmdViewLargeIcons",
                               "CmdViewSmallIcons", "CmdViewMoreDetails"};
    const char* viewCaptions[] = {"&List", "&Details", "L&arge Icons", "&Small Icons",
                                  "&More Details"};
    // The index is also the number stored in the settings, and PrepareShow has a name table of its
    // own, so the two tables must keep the same order. The action group lets one view be checked
    // at a time.
    for (int i = 0; i < 5; ++i) {
        QAction* a = AddAction(QLatin1String(viewNames[i]), QLatin1String(viewCaptions[i]), false,
                               [this, i] { SetRemoteView(i); });
        a->setCheckable(true);
        views->addAction(a);
    }
    auto* sorts = new QActionGroup(this);
    const char* sortNames[] = {"CmdFtpSName", "CmdFtpSType", "CmdFtpSSize", "CmdFtpSDate"};
    const char* sortCaptions[] = {"&Name", "&Type", "&Size", "&Date"};
    // Here too the index is what the settings keep. SetRemoteSort turns 0, 1, 2 and 3 into name,
    // type, size and date.
    for (int i = 0; i < 4; ++i) {
        QAction* a = AddAction(QLatin1String(sortNames[i]), QLatin1String(sortCaptions[i]), false,
                               [this, i] { SetRemoteSort(i); });
        a->setCheckable(true);
        sorts->addAction(a);
    }
    QAction* siteAdd =
        AddAction(QStringLiteral("CmdSiteAdd"), QStringLiteral("Add FTP Site"), false, [this] {
            if (AddFtpSite(tvConnections, FtpSettings))
                SaveSites();
        });
    QAction* siteProps = AddAction(QStringLiteral("CmdSiteProperties"),
                                   QStringLiteral("FTP Site Properties"), false, [this] {
                                       if (EditFtpSite(tvConnections, FtpSettings))
                                           SaveSites();
                                   });
    QAction* siteDel = AddAction(QStringLiteral("CmdSiteDelete"), QStringLiteral("Remove FTP Site"),
                                 false, [this] {
                                     if (DeleteFtpSite(tvConnections, FtpSettings))
                                         SaveSites();
                                 });
    // No site is selected yet. The selection handler of tvConnections enables these three as soon
    // as a fitting node is picked.
    connectAct->setEnabled(false);
    siteProps->setEnabled(false);
    siteDel->setEnabled(false);
    AddAction(QStringLiteral("CmdOptions"), QStringLiteral("&Options..."), false,
              [this] { ShowFtpOptions(this); });
    AddAction(QStringLiteral("CmdClose"), QStringLiteral("C&lose"), false, [this] { close(); });

    // The toolbar and the menus of the remote side.
    FToolBar->addAction(connectAct);
    FToolBar->addAction(disconnectAct);
    FToolBar->addAction(quick);
    FToolBar->addAction(stop);
    FToolBar->addSeparator();
    FToolBar->addAction(back);
    FToolBar->addAction(forward);
    FToolBar->addAction(up);
    FToolBar->addAction(refresh);
    FToolBar->addSeparator();
    FBookmarkMenu = new QMenu(QStringLiteral("Bookmarks"), this);
    FBookmarkMenu->setObjectName(QStringLiteral("RemoteBookmarks"));
    FBookmarkMenu->setEnabled(false);
    auto* bmButton = new QToolButton(FToolBar);
    bmButton->setText(QStringLiteral("Bookmarks"));
    bmButton->setMenu(FBookmarkMenu);
    bmButton->setPopupMode(QToolButton::InstantPopup);
    FToolBar->addWidget(bmButton);
    auto* viewMenu = new QMenu(QStringLiteral("View"), this);
    for (QAction* a : views->actions())
        viewMenu->addAction(a);
    viewMenu->addSeparator();
    for (QAction* a : sorts->actions())
        viewMenu->addAction(a);
    auto* viewButton = new QToolButton(FToolBar);
    viewButton->setText(QStringLiteral("View"));
    viewButton->setMenu(viewMenu);
    viewButton->setPopupMode(QToolButton::InstantPopup);
    FToolBar->addWidget(viewButton);
    FToolBar->addAction(synchro);
    FToolBar->addAction(showLocal);
    FToolBar->addAction(Action(QStringLiteral("CmdOptions")));
    RebuildBookmarkMenu();
    Q_UNUSED(bmAdd);
    Q_UNUSED(put);
    Q_UNUSED(bmEdit);

    // The list's own menu: its file commands.
    for (QAction* a :
         {edit, download, here, upload, newFile, crDir, ren, dup, move, del, chmod, copy})
        lvRemote->addAction(a);
    for (const char* name :
         {"CmdCatDownload", "CmdCatRename", "CmdCatMove", "CmdCatDelete", "CmdCatChmod"})
        tvRemote->addAction(Action(QLatin1String(name)));
    tvRemote->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Both lists get the same actions. The commands read the tree, and a pick in the filtered list
    // has already been carried over to it.
    for (QAction* a : {connectAct, siteAdd, siteProps, siteDel}) {
        tvConnections->addAction(a);
        lvFilteredConnections->addAction(a);
    }

    FDisconnectTimer = new QTimer(this);
    FDisconnectTimer->setSingleShot(true);
    FDisconnectTimer->setInterval(3000);
    connect(FDisconnectTimer, &QTimer::timeout, this, [this] {
        if (MyFtp && MyFtp->Connected())
            MyFtp->Abort();
    });
}

// Each handler passes one kind of worker event to the window. The overwrite, host key and
// certificate handlers also give an answer, by a return value or through their reference
// arguments, and the worker goes on by it.
void TfrmBrowseFtp::ConnectWorker() {
    TFtpThread& w = *MyFtp;
    w.OnBusy = [this] { BusyEvent(); };
    w.OnReady = [this] { Ready(); };
    w.OnConnected = [this] { ConnectedEvent(); };
    w.OnList = [this] { Listed(); };
    w.OnDisconnected = [this] { Disconnected(); };
    w.OnError = [this](TFtpError, const QString& Message) { Error(Message); };
    // FStatusOk is set once a modal window has its result. A listing asked for after that would
    // start a new command in a session that is being ended.
    w.OnNeedRefresh = [this] {
        if (!FStatusOk && MyFtp)
            MyFtp->List();
    };
    w.OnProgress = [this](qint64 Total, qint64 Done, qint64, qint64, const QString&,
                          TFtpInfoType Kind) { Progress(Total, Done, Kind); };
    w.OnFileSent = [this] { FileSent(); };
    w.OnFileReceived = [this] { FileReceived(); };
    w.OnFileAltered = [this](const QString& Name) {
        // A name the list does not hold changes nothing. Otherwise that one row becomes the
        // selection and the current row, and the list takes the keys.
        const QModelIndex at = MyListHelper->IndexOfName(Name);
        if (!at.isValid())
            return;
        lvRemote->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        lvRemote->setCurrentIndex(at);
        lvRemote->setFocus();
    };
    w.OnOverwrite = [this](const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                           const QString& LocalDate, const QString& RemoteDate) {
        // The copies of Open and "Edit File" go to temporary files made empty for them: the
        // person never asked to keep those.
        if (FWaiting && FFetchingCopies) {
            Action = foaOverwrite;
            ForAll = true;
            return;
        }
        ConfirmOverwrite(this, FileName, Action, ForAll, LocalDate, RemoteDate);
    };
    w.OnHostKey = [this](const THostKeyQuestion& Q) { return AskUnknownHostKey(this, Q); };
    w.OnCertificate = [this](const TCertificateQuestion& Q) { return AskCertificate(this, Q); };
    w.OnHostKeyChanged = [this](const THostKeyQuestion& Q) { return AskHostKeyChange(this, Q); };
    w.OnCertificateChanged = [this](const TCertificateQuestion& Q) {
        return AskCertificateChange(this, Q);
    };
}

bool TfrmBrowseFtp::Connected() const {
    return MyFtp && MyFtp->Connected();
}

QString TfrmBrowseFtp::CurrentDir() const {
    return MyFtp ? MyFtp->CurrentDirectory() : QString();
}

QString TfrmBrowseFtp::StatusText() const {
    return FStatus->FullText();
}

QLabel* TfrmBrowseFtp::StatusLine() const {
    return FStatus;
}

void TfrmBrowseFtp::ShowStatus(const QString& Text) {
    FStatus->SetFullText(Text);
    FStatus->setVisible(!Text.isEmpty());
}

// The switch for commands that need an idle, connected worker. FBusy, FWaiting and the history
// have to be up to date before the call, because the methods at its end read them and not Enabled:
// with Enabled true but FWaiting still set, OK stays disabled.
void TfrmBrowseFtp::SetIdleActions(bool Enabled) {
    for (QAction* a : FIdleActions)
        a->setEnabled(Enabled);
    // The name can be typed while the worker lists or connects (OK waits for it): a box
    // disabled under the person's keys would hand its focus, and the rest of the name, to the
    // next widget.
    edFilename->setEnabled(!FWaiting);
    // Bookmarks are stored under the connection's name, so a connection without a name gets no
    // menu.
    FBookmarkMenu->setEnabled(Enabled && !FConName.isEmpty());
    UpdateHistoryActions();
    UpdateOkButton();
}

// An empty name is enough when a folder is being picked, because OpenOk then offers the current
// one. The other operations need a name in the box.
void TfrmBrowseFtp::UpdateOkButton() {
    const bool idle = Connected() && !FBusy && !FWaiting;
    btnOk->setEnabled(idle && (!edFilename->text().isEmpty() || FOperation == fdoFolders));
}

// Back and forward are kept out of FIdleActions because an idle worker is not enough for them:
// there also has to be a folder to go to.
void TfrmBrowseFtp::UpdateHistoryActions() {
    const bool idle = Connected() && !FBusy;
    Action(QStringLiteral("CmdRemoteBack"))->setEnabled(idle && RemoteHistory.CanBack());
    Action(QStringLiteral("CmdRemoteForward"))->setEnabled(idle && RemoteHistory.CanForward());
}

// ---- showing

void TfrmBrowseFtp::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A window can be shown more than once, and preparing it again would lose the picked site and
    // the local folder. The work is left for the first show because the starters set their fields
    // after the constructor has returned.
    if (FShown)
        return;
    FShown = true;
    PrepareShow();
}

void TfrmBrowseFtp::PrepareShow() {
    if (Placement().Valid)
        SetFormPlacement(Placement(), this);
    // ConnectedEvent adds the server's name to this text and Disconnected puts the text back, so
    // it has to be taken before any connection is made.
    FSavedCaption = windowTitle();
    btnOk->setText(FOperation == fdoOpen                               ? QStringLiteral("Open")
                   : FOperation == fdoSave || FOperation == fdoPublish ? QStringLiteral("Save")
                                                                       : QStringLiteral("OK"));
    FLocalPane->ApplySettings();
    if (OpenAsNonmodal) {
        FBottomBar->hide();
        Action(QStringLiteral("OpenSelectedModless"))->setVisible(true);
        ShowLocalPane(true);
    } else {
        Action(QStringLiteral("OpenSelectedModless"))->setVisible(false);
        ShowLocalPane(false);
    }
    // A stored number outside the table would read past its end, so 7 becomes 4 and -1 becomes 0.
    // Triggering the action instead of calling SetRemoteView sets its check mark as well.
    const int view = qBound(0, AppSettings.ftpMainRemoteView, 4);
    static const char* viewNames[] = {"CmdViewList", "CmdViewDetails", "CmdViewLargeIcons",
                                      "CmdViewSmallIcons", "CmdViewMoreDetails"};
    Action(QLatin1String(viewNames[view]))->trigger();
    static const char* sortNames[] = {"CmdFtpSName", "CmdFtpSType", "CmdFtpSSize", "CmdFtpSDate"};
    Action(QLatin1String(sortNames[qBound(0, AppSettings.ftpMainRemoteSort, 3)]))->trigger();
    if (FOperation == fdoFolders) {
        lbFilename->setText(QStringLiteral("&Directory:"));
        MyListHelper->DirectoriesOnly = true;
        lvRemote->setSelectionMode(QAbstractItemView::SingleSelection);
        Action(QStringLiteral("CmdFilesUpload"))->setVisible(false);
        Action(QStringLiteral("CmdGet"))->setVisible(false);
    } else {
        lvRemote->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (FOperation != fdoOpen)
        lbHint->hide();
    Action(QStringLiteral("CmdQuick"))->setVisible(!FDefinedSitesOnly);
    FillConnections();
    // A first node is made current, so that the connect command can be used without a click in the
    // tree.
    if (tvConnections->topLevelItemCount() > 0)
        tvConnections->setCurrentItem(tvConnections->topLevelItem(0));
    if (FOperation == fdoManageProject && ProjectNodeShown && MyFtp) {
        // The call may change the name it is given, and the bookmarks depend on that name, so they
        // are loaded after it has been taken back.
        QString name = FConName;
        ConnectProjectFtp(this, *MyFtp, name);
        FConName = name;
        LoadRemoteBookmarks();
    }
    ClearPathBar();
    UpdateOkButton();
    // The local list starts in the project's browse folder when it lies in the project,
    // else in its root; without a project, in the user's home folder, unless it shows one
    // already (a list without a folder would show the file system's root as its only item).
    TProjectFolder project;
    if (!AppSettings.SelectedProject.isEmpty() &&
        LoadProject(AppSettings.SelectedProject, project) && !project.RootFolder.isEmpty()) {
        const QString browse = project.BrowseFolder;
        if (!browse.isEmpty() && FolderIsWithin(browse, project.RootFolder))
            FLocalPane->BrowseTo(browse);
        else
            FLocalPane->BrowseTo(project.RootFolder);
    } else if (FLocalPane->CurrentFolder().isEmpty()) {
        FLocalPane->BrowseTo(QDir::homePath());
    }
}

bool TfrmBrowseFtp::LocalPaneShown() const {
    return !FLocalPane->isHidden();
}

// The chevron brings a hidden pane back and is meant for the manager. A modal window starts with
// the pane hidden and shows no chevron; there the toolbar's "Local Files" does the same.
void TfrmBrowseFtp::ShowLocalPane(bool Show) {
    FLocalPane->setVisible(Show);
    FChevron->setVisible(!Show && OpenAsNonmodal);
    if (!Show)
        return;
    // Before the first layout the splitter does not have its real width yet, so the window's width
    // less 40 serves as a floor. In a window of 900 that is 860; with a handle of 5 and a pane of
    // 300, the remote side gets 555.
    const int client = qMax(FSplitter->width(), width() - 40);
    const int pane =
        LocalPaneWidth(LocalPaneShareOfSetting(AppSettings.ftpMainPanelLeftRatioPercent), client,
                       FSplitter->handleWidth());
    FSplitter->setSizes({pane, qMax(1, client - FSplitter->handleWidth() - pane)});
}

// Collects what the choice depends on: the pane's folder and whether it shows, the project's two
// folders and the current remote folder. If no project is selected or it cannot be loaded, its
// folders go in empty. DefaultLocalFolder makes the choice.
QString TfrmBrowseFtp::LocalDefaultFolder() const {
    TProjectFolder project;
    const bool withProject =
        !AppSettings.SelectedProject.isEmpty() && LoadProject(AppSettings.SelectedProject, project);
    return DefaultLocalFolder(
        LocalPaneShown(), FLocalPane->CurrentFolder(), withProject ? project.RootFolder : QString(),
        withProject ? project.FtpFolder : QString(), MyFtp ? MyFtp->CurrentDirectory() : QString());
}

void TfrmBrowseFtp::LocalFolderChanging(const QString& OldFolder, const QString& NewFolder) {
    // The remote side follows only while it is idle, and never a change it caused itself.
    if (!Synchro.Enabled() || Synchro.OwnChange() || !MyFtp || !Connected() || FBusy)
        return;
    FollowLocalChange(Synchro, *MyFtp, OldFolder, NewFolder);
}

void TfrmBrowseFtp::FillConnections() {
    FillFtpConnectionsTreeForProject(tvConnections, !FDefinedSitesOnly);
    ApplyFilter();
}

void TfrmBrowseFtp::RefreshConnections() {
    if (FShown)
        FillConnections();
}

// Shows one of the two lists and hides the other. The filtered entries are copies of tree items,
// so a change to the tree or to a site has to be followed by this call, as FillConnections and
// SaveSites do.
void TfrmBrowseFtp::ApplyFilter() {
    const bool show = FilterFtpConnections(tvConnections, lvFilteredConnections, edFilter->text());
    lvFilteredConnections->setVisible(show);
    tvConnections->setVisible(!show);
}

void TfrmBrowseFtp::SaveSites() {
    SaveFtpSettings(FtpSettings, PortableMode);
    ApplyFilter();
}

void TfrmBrowseFtp::SetRemoteView(int View) {
    AppSettings.ftpMainRemoteView = View;
    // The list is a report in every view; the two detail views differ in their columns.
    MyListHelper->SetCompactDetails(View != 4);
    // Views 1 and 4, the two with details, keep their column headings; the other three hide them.
    lvRemote->setHeaderHidden(View == 0 || View == 2 || View == 3);
}

void TfrmBrowseFtp::SetRemoteSort(int Sort) {
    AppSettings.ftpMainRemoteSort = Sort;
    static const TFileSortBase bases[] = {fsbName, fsbType, fsbSize, fsbModified};
    // The direction in force is passed back in, so choosing another column does not turn the order
    // round. The bound keeps a wrong number inside the table.
    MyListHelper->SetSort(bases[qBound(0, Sort, 3)], MyListHelper->SortAscending());
}

// ---- connecting

void TfrmBrowseFtp::ConnectSelected() {
    if (!MyFtp || Connected())
        return;
    // With no node selected the tree's connect asks for a quick connection.
    if (FDefinedSitesOnly && tvConnections->selectedItems().isEmpty())
        return;
    QString name;
    ConnectSelectedSite(this, tvConnections, *MyFtp, name);
    // An empty name is taken to mean that no connection was begun, so the previous name and its
    // bookmarks stay in place.
    if (name.isEmpty())
        return;
    FConName = name;
    LoadRemoteBookmarks();
}

void TfrmBrowseFtp::ConnectLikeOther(const QString& ConName, const TFtpThread& Other) {
    // The other worker has to be connected, since its session is the pattern, and this one has to
    // be free. Otherwise nothing changes, not even the name.
    if (!MyFtp || !Other.Connected() || Connected())
        return;
    FConName = ConName;
    ConnectLikeThread(*MyFtp, Other);
    LoadRemoteBookmarks();
}

// ---- worker events

void TfrmBrowseFtp::BusyEvent() {
    // FBusy goes up before SetIdleActions, since the OK and history buttons are worked out from
    // it. From here on it holds back new commands until Ready, Disconnected or a failed login
    // takes it down.
    FBusy = true;
    setAcceptDrops(false);
    // Kept in place but out of use: hiding it would move the list up and down with every
    // command.
    FPathBar->setEnabled(false);
    ShowStatus(QStringLiteral("Busy..."));
    SetIdleActions(false);
    btnOk->setEnabled(false);
    Action(QStringLiteral("CmdStop"))->setEnabled(true);
    FLocalPane->SetUploadEnabled(false);
    // With the range 0 to 0 the bar shows movement but no share done. It stays as hidden or
    // visible as it was; Progress is what brings it up.
    FProgress->setRange(0, 0);
}

void TfrmBrowseFtp::Ready() {
    // After FinishModal the result is settled and the window is closing, so an event that still
    // arrives must not touch it.
    if (FStatusOk || !MyFtp)
        return;
    FBusy = false;
    ++ReadyEvents;
    // A save that ended without the file sent (skipped at the overwrite question, or refused
    // by the server with its error shown) leaves the window to the person again: another name,
    // or Cancel.
    if (FWaiting && FOperation == fdoSave)
        FWaiting = false;
    Synchro.RemoteChangeEnded();
    setAcceptDrops(true);
    ShowStatus(QString());
    FProgress->setRange(0, 100);
    if (Connected()) {
        RebuildPathBar();
        // The visit has to come before SetIdleActions, which sets the back and forward buttons
        // from the history; the other way round they would lag one folder behind.
        RemoteHistory.Visit(ServerOf(MyFtp->Connection()), MyFtp->CurrentDirectory());
    }
    SetIdleActions(Connected());
    Action(QStringLiteral("CmdStop"))->setEnabled(false);
    FLocalPane->SetUploadEnabled(Connected());
    if (FDragOut.Pending())
        FDragOut.Finish(lvRemote);
    // The list takes the keys once a command is done, unless the person is typing into a box of
    // this window (File name, above all): a refresh or a connection finishing while they type
    // would send the rest of a name to the list, and Return would then save under the name the
    // box held before.
    QWidget* focus = QApplication::focusWidget();
    const bool typing = focus && focus->isEnabled() && isAncestorOf(focus) &&
                        qobject_cast<QLineEdit*>(focus) != nullptr;
    if (isVisible() && (isModal() || isActiveWindow()) && !typing)
        lvRemote->setFocus();
    if (FListStale && Connected() && !FWaiting) {
        // Cleared so that the Ready of this listing does not start another one. The listing comes
        // last because it makes the window busy again, after the idle state has been set up
        // completely.
        FListStale = false;
        MyFtp->List();
    }
}

void TfrmBrowseFtp::OtherWorkerWrote(const TRemoteWriteNotice& Notice) {
    // A new listing is made only for a write that touches the folder on show. This window's own
    // writes are left out, as are those on another server or in another folder.
    if (!MyFtp || Notice.Writer == MyFtp.get() || !Connected() ||
        !Notice.Touches(MyFtp->Connection(), MyFtp->CurrentDirectory()))
        return;
    if (FBusy || FWaiting) {
        // However many notices arrive during one command, the flag makes a single listing of them
        // in Ready. While FWaiting is set, Ready leaves the flag for a later time.
        FListStale = true;
        return;
    }
    MyFtp->List();
}

void TfrmBrowseFtp::ConnectedEvent() {
    const QString server = MyFtp->Connection().Server;
    // Built from the saved caption and not from the present title, so that connecting again does
    // not pile up server names.
    setWindowTitle(FSavedCaption + QStringLiteral(" - ") + server);
    FPathBar->hide();
    ShowStatus(QStringLiteral("Connected to ") + server);
    Action(QStringLiteral("CmdDisconnect"))->setEnabled(true);
    Action(QStringLiteral("CmdSiteAdd"))->setEnabled(false);
    FConnectionsStack->setCurrentIndex(1);
}

void TfrmBrowseFtp::Listed() {
    if (!MyFtp)
        return;
    // The name in the box belonged to the listing just replaced. With "img" picked in "/www" and
    // then a move to "/tmp", OK would otherwise return "/tmp/img".
    if (FOperation == fdoFolders)
        edFilename->clear();
    const TRemoteFileList list = MyFtp->FileList();
    const QString dir = MyFtp->CurrentDirectory();
    MyListHelper->PopulateList(list);
    MyListHelper->PopulateTree(list, dir);
    const int site = FindFtpSite(FConName, FtpSettings);
    // For a site with RemDir set, the folder just listed becomes its starting folder. The change
    // is made to FtpSettings in memory; nothing in this method writes it out.
    if (site >= 0 && FtpSettings.FtpSites[site].RemDir)
        FtpSettings.FtpSites[site].InitialDir = dir;
}

void TfrmBrowseFtp::Disconnected() {
    if (FStatusOk || !MyFtp)
        return;
    // A transfer cut off by the lost connection would otherwise keep OK disabled in the next
    // session. The flags go down before SetIdleActions, which reads FWaiting to give the name box
    // back.
    FWaiting = false;
    FListStale = false;
    FFetchingCopies = false;
    FBusy = false;
    MyListHelper->ClearItems();
    MyListHelper->ClearTree();
    SetIdleActions(false);
    FConnectionsStack->setCurrentIndex(0);
    ApplyFilter();
    Action(QStringLiteral("CmdDisconnect"))->setEnabled(false);
    Action(QStringLiteral("CmdSiteAdd"))->setEnabled(true);
    Action(QStringLiteral("CmdStop"))->setEnabled(false);
    FDisconnectTimer->stop();
    ClearPathBar();
    FProgress->hide();
    ShowStatus(QStringLiteral("Disconnected"));
    setWindowTitle(FSavedCaption);
}

void TfrmBrowseFtp::Error(const QString& Message) {
    if (!MyFtp)
        return;
    ShowStatus(Message);
    FProgress->hide();
    // A login that failed leaves no session to report ready: the window is idle again, with
    // the reason on its status line.
    if (!Connected() && FBusy) {
        // With a session still up, this block is passed over and FBusy stays set until Ready ends
        // the command.
        FBusy = false;
        FWaiting = false;
        FFetchingCopies = false;
        Action(QStringLiteral("CmdStop"))->setEnabled(false);
        SetIdleActions(false);
        setAcceptDrops(true);
    }
    // Only the error of the change synchronized browsing waits for is reported as its failure;
    // that wait ends here either way.
    const QString text = Synchro.RemoteError(Message);
    // The mark is taken from Synchro after RemoteError, which may have changed it. The message box
    // comes last, when the window's state is settled, because events go on being handled while it
    // is open.
    Action(QStringLiteral("CmdSynchronizedBrowsing"))->setChecked(Synchro.Enabled());
    AskUser(AppTitle, text, QMessageBox::Critical, QMessageBox::Ok);
}

void TfrmBrowseFtp::Progress(qint64 Total, qint64 Done, int Kind) {
    // Other kinds leave the bar as it is, so that it appears for file transfers alone.
    if (Kind != fitFileUpload && Kind != fitFileDownload)
        return;
    FProgress->show();
    // A negative count stands for an amount that is not known; the bar then shows movement without
    // a share.
    if (Total < 0 || Done < 0)
        FProgress->setRange(0, 0), FProgress->setValue(0);
    else if (Total >= 65536) {
        FProgress->setRange(0, 100);
        // The bar counts in int, which the size of a large file may not fit, so from 65536 bytes
        // on it counts per cent: 50000 of 200000 gives 25. Smaller files are counted in bytes, 250
        // of 1000 as 250.
        FProgress->setValue(int(std::lround(double(Done) * 100.0 / double(Total))));
    } else {
        FProgress->setRange(0, int(Total));
        FProgress->setValue(int(Done));
    }
}

void TfrmBrowseFtp::FinishModal() {
    // The flag goes up first, so that a Ready or Disconnected arriving while the worker is being
    // ended does nothing. accept() then leads through done(), which keeps the placement before the
    // window is hidden.
    FStatusOk = true;
    if (MyFtp) {
        MyFtp->Detach();
        MyFtp->Terminate();
    }
    accept();
}

void TfrmBrowseFtp::FileReceived() {
    FProgress->hide();
    FProgress->reset();
    if (LocalPaneShown())
        FLocalPane->RefreshList();
    // An ordinary download ends here. The rest is for the copies asked for by OK or Edit File,
    // which StartDownload marked with FWaiting.
    if (!FWaiting)
        return;
    FWaiting = false;
    FFetchingCopies = false;
    const QString dir = MyFtp->CurrentDirectory();
    // Names and temporary files are paired by index. A bare name such as "a.txt" is turned into a
    // full remote name with the connection and the current folder, which the receiver needs to
    // save the file back. An entry whose temporary file does not exist keeps its bare name.
    for (int i = 0; i < FGetFiles.size() && i < FTempFiles.size(); ++i)
        if (QFileInfo::exists(FTempFiles[i]))
            FGetFiles[i] = MakeRemoteName(FConName, dir, FGetFiles[i]);
    if (OpenAsNonmodal) {
        if (OnOpenDownloaded)
            OnOpenDownloaded(FGetFiles, FTempFiles);
        // The manager stays open, so the name box that StartDownload disabled has to come back. If
        // the worker is still busy the commands stay off, and Ready turns them on.
        SetIdleActions(Connected() && !FBusy);
        return;
    }
    FinishModal();
}

void TfrmBrowseFtp::FileSent() {
    FProgress->hide();
    FProgress->reset();
    // The temporary copy behind a duplicate is no longer needed once it is sent. Clearing the name
    // keeps the next duplicate from deleting it a second time.
    if (!TempFtpFileNameForCopy.isEmpty()) {
        QFile::remove(TempFtpFileNameForCopy);
        TempFtpFileNameForCopy.clear();
    }
    if (!FWaiting)
        return;
    FWaiting = false;
    // OpenOk disabled the name box for the length of the transfer, so it still holds the name that
    // was sent.
    FName = MakeRemoteName(FConName, MyFtp->CurrentDirectory(), edFilename->text());
    if (!OpenAsNonmodal)
        FinishModal();
}

// ---- path bar, history, bookmarks

void TfrmBrowseFtp::ClearPathBar() {
    // Takes items from the front until the stretch alone is left. takeAt hands over the layout
    // item but does not delete its button, so both are deleted here.
    while (FPathLayout->count() > 1) {
        QLayoutItem* item = FPathLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    FPathBar->hide();
    // BusyEvent disables the bar during a command; it is enabled again here, on the way through
    // RebuildPathBar or after a disconnect.
    FPathBar->setEnabled(true);
}

void TfrmBrowseFtp::RebuildPathBar() {
    ClearPathBar();
    const auto items = RemotePathBarItems(MyFtp->Connection().Server, MyFtp->CurrentDirectory());
    int at = 0;
    for (const auto& [caption, link] : items) {
        auto* b = new QToolButton(FPathBar);
        b->setText(caption);
        b->setProperty("link", link);
        b->setAutoRaise(true);
        // The lambda needs a named variable of its own: C++17 does not allow it to capture a
        // structured binding, and items is gone before the first click.
        const QString target = link;
        connect(b, &QToolButton::clicked, this, [this, target] { ChangeRemoteDir(target); });
        FPathLayout->insertWidget(at++, b);
    }
    FPathBar->show();
}

QStringList TfrmBrowseFtp::PathBarLinks() const {
    QStringList out;
    // The stretch at the end has no widget and is left out.
    for (int i = 0; i < FPathLayout->count(); ++i)
        if (QWidget* w = FPathLayout->itemAt(i)->widget())
            out << w->property("link").toString();
    return out;
}

// The tree, the path bar, the history, the bookmarks and "Up" all come through here, so
// synchronized browsing has one place to follow the remote side. The local pane is moved before
// ChangeDir, while the worker still reports the old folder. OwnChange stops the two sides from
// driving each other in a circle.
void TfrmBrowseFtp::ChangeRemoteDir(const QString& Dir) {
    if (!MyFtp || !Connected() || Dir.isEmpty())
        return;
    if (Synchro.Enabled() && !Synchro.OwnChange() && LocalPaneShown()) {
        FollowRemoteChange(Synchro, *FLocalPane, MyFtp->CurrentDirectory(), Dir);
        // The follow-up works on Synchro itself and may change it, so the check mark is set again
        // from its present state.
        Action(QStringLiteral("CmdSynchronizedBrowsing"))->setChecked(Synchro.Enabled());
    }
    MyFtp->ChangeDir(Dir);
}

void TfrmBrowseFtp::GoBack() {
    // The test comes before Back(), because Back() already moves the position. A request refused
    // after that would leave the history pointing at a folder the server is not in.
    if (!RemoteHistory.CanBack() || FBusy)
        return;
    ChangeRemoteDir(RemoteHistory.Back());
}

void TfrmBrowseFtp::GoForward() {
    if (!RemoteHistory.CanForward() || FBusy)
        return;
    ChangeRemoteDir(RemoteHistory.Forward());
}

// The list is emptied first, so that a connection with no stored site does not show the bookmarks
// of the one before it. Each place that sets FConName for a new connection calls this afterwards.
void TfrmBrowseFtp::LoadRemoteBookmarks() {
    RemoteBookmarks.clear();
    const int site = FindFtpSite(FConName, FtpSettings);
    if (site >= 0)
        RemoteBookmarks = SplitRemoteBookmarks(FtpSettings.FtpSites[site].RemoteBookmarks);
    RebuildBookmarkMenu();
}

// Puts the list into the site's entry in FtpSettings. For a name with no stored site the list
// lasts only as long as this window keeps it, though the menu still shows it.
void TfrmBrowseFtp::WriteRemoteBookmarks() {
    const int site = FindFtpSite(FConName, FtpSettings);
    if (site >= 0)
        FtpSettings.FtpSites[site].RemoteBookmarks = JoinRemoteBookmarks(RemoteBookmarks);
    RebuildBookmarkMenu();
}

void TfrmBrowseFtp::RebuildBookmarkMenu() {
    // clear() deletes the entries the menu made for itself. The two commands belong to the window
    // and survive, so they can be added again.
    FBookmarkMenu->clear();
    FBookmarkMenu->addAction(Action(QStringLiteral("CmdRemoteBookmarkAdd")));
    FBookmarkMenu->addAction(Action(QStringLiteral("CmdRemoteBookmarksEdit")));
    if (!RemoteBookmarks.isEmpty())
        FBookmarkMenu->addSeparator();
    for (const QString& b : RemoteBookmarks) {
        QAction* a = FBookmarkMenu->addAction(b);
        connect(a, &QAction::triggered, this, [this, b] { ChangeRemoteDir(b); });
    }
}

void TfrmBrowseFtp::AddCurrentToBookmarks() {
    if (!Connected() || FConName.isEmpty())
        return;
    AddRemoteBookmark(RemoteBookmarks, MyFtp->CurrentDirectory());
    WriteRemoteBookmarks();
}

void TfrmBrowseFtp::EditRemoteBookmarks() {
    // The trip through one string and back drops empty entries both before and after editing, so
    // the editor and the menu show just what can be stored. EditBookmarks reports no cancel, so
    // its outcome is written back in any case.
    QStringList copy = SplitRemoteBookmarks(JoinRemoteBookmarks(RemoteBookmarks));
    EditBookmarks(this, copy);
    RemoteBookmarks = SplitRemoteBookmarks(JoinRemoteBookmarks(copy));
    WriteRemoteBookmarks();
}

// ---- the list

void TfrmBrowseFtp::ListClicked() {
    // SelectedFiles and SelectedDirs are filled by this call and do not follow the view by
    // themselves, so the handlers that read them ask for it first.
    MyListHelper->RefreshSelectedLists();
    if (FOperation == fdoFolders) {
        // The entry ".." leads up and is not a folder to pick, so the first other one is taken. In
        // the branch for files the first selected name goes into the box, and OpenOk later
        // recognises the selection by it.
        for (const QString& d : MyListHelper->SelectedDirs)
            if (d != QLatin1String("..")) {
                edFilename->setText(d);
                return;
            }
    } else if (!MyListHelper->SelectedFiles.isEmpty()) {
        edFilename->setText(MyListHelper->SelectedFiles.first());
    }
}

void TfrmBrowseFtp::ListActivated() {
    if (FBusy || !Connected())
        return;
    MyListHelper->RefreshSelectedLists();
    // A folder wins over files when both are selected: it is entered and nothing is opened. Its
    // name is copied before the selection is cleared.
    if (!MyListHelper->SelectedDirs.isEmpty()) {
        const QString dir = MyListHelper->SelectedDirs.first();
        lvRemote->clearSelection();
        ChangeRemoteDir(dir);
    } else if (!MyListHelper->SelectedFiles.isEmpty()) {
        OpenOk();
    }
}

void TfrmBrowseFtp::TreeClicked() {
    if (FBusy || !Connected())
        return;
    const QModelIndex at = tvRemote->currentIndex();
    if (!at.isValid())
        return;
    const QString path = at.data(TRemoteFolderTreeModel::PathRole).toString();
    // A click on the folder already shown would only fetch the same listing again.
    if (WithoutTrailingSlash(path) == WithoutTrailingSlash(MyFtp->CurrentDirectory()))
        return;
    lvRemote->clearSelection();
    ChangeRemoteDir(WithoutTrailingSlash(path));
}

bool TfrmBrowseFtp::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lvRemote->viewport()) {
        // Dragging remote files out: the selection is fetched first, the drag starts when the
        // worker is done.
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(Event);
            // The press only arms the drag and is passed on, so the view still selects the row
            // under it.
            FDragArmed = m->button() == Qt::LeftButton;
            FDragStart = m->position().toPoint();
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            FDragArmed = false;
        } else if (Event->type() == QEvent::MouseMove && FDragArmed) {
            auto* m = static_cast<QMouseEvent*>(Event);
            // The pointer has to move Qt's drag distance away from the press, so that an unsteady
            // click is not taken for a drag. Disarming before Begin gives one fetch for each
            // press, and returning true keeps the view from acting on the same movement.
            if ((m->position().toPoint() - FDragStart).manhattanLength() >=
                    QApplication::startDragDistance() &&
                (m->buttons() & Qt::LeftButton) && Connected() && !FBusy &&
                lvRemote->selectionModel()->hasSelection()) {
                FDragArmed = false;
                FDragOut.Begin(*MyFtp, *MyListHelper);
                return true;
            }
        }
        return QDialog::eventFilter(Watched, Event);
    }
    if (Watched == lvRemote && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // The list never edits names in place, so its keys are always the window's.
        {
            switch (key->key()) {
            case Qt::Key_Backspace:
                // The key is swallowed even when the command is off, so it does not wander on to
                // the view or the dialog.
                if (Action(QStringLiteral("CmdUp"))->isEnabled())
                    ChangeRemoteDir(QStringLiteral(".."));
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Return is taken here, before the dialog sees it, and acts on the selected row as
                // a double click would.
                ListActivated();
                return true;
            case Qt::Key_Delete:
                // A disabled action ignores trigger(), so a Delete pressed while a command runs is
                // dropped and not kept for later. The same goes for F2 below.
                Action(QStringLiteral("CmdDelete"))->trigger();
                return true;
            case Qt::Key_F2:
                Action(QStringLiteral("CmdRename"))->trigger();
                return true;
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- OK, Edit File, Cancel, closing

void TfrmBrowseFtp::StartDownload(const QStringList& Names) {
    // FWaiting tells FileReceived that this download completes OK or Edit File, and
    // FFetchingCopies makes the overwrite handler answer by itself. Both have to be set before
    // GetFiles, whose events depend on them.
    FWaiting = true;
    FFetchingCopies = true;
    btnOk->setEnabled(false);
    edFilename->setEnabled(false);
    FGetFiles = Names;
    // Makes as many temporary names as there are remote ones. Whoever takes the two lists later
    // pairs them by index, so neither may be reordered alone.
    MakeFtpTempFileNames(FTempFiles, int(FGetFiles.size()));
    MyFtp->GetFiles(FTempFiles, FGetFiles);
}

void TfrmBrowseFtp::OpenOk() {
    // OK can also come from Return in the name box or from a double click, which a disabled button
    // does not hold back, so the state is tested again here.
    if (!Connected() || FBusy || FWaiting)
        return;
    MyListHelper->RefreshSelectedLists();
    MyFtp->SetAsciiExts(FtpSettings.AsciiExts);
    switch (FOperation) {
    case fdoManage:
    case fdoManageProject:
        EditSelected();
        return;
    case fdoOpen: {
        const QString typed = edFilename->text();
        if (typed.isEmpty()) {
            QApplication::beep();
            return;
        }
        // A click puts the first selected file's name into the box: then the selection opens,
        // every file of it. A name typed over it (or with nothing selected) opens that file.
        if (MyListHelper->SelectedFiles.contains(typed)) {
            StartDownload(MyListHelper->SelectedFiles);
            return;
        }
        if (!IsValidRemoteFileName(typed)) {
            AskUser(AppTitle, QStringLiteral("Please specify a valid filename."),
                    QMessageBox::Critical, QMessageBox::Ok);
            return;
        }
        StartDownload({typed});
        return;
    }
    case fdoSave:
    case fdoPublish: {
        const QString name = edFilename->text();
        if (!IsValidRemoteFileName(name)) {
            AskUser(AppTitle, QStringLiteral("Please specify a valid filename."),
                    QMessageBox::Critical, QMessageBox::Ok);
            return;
        }
        FWaiting = true;
        btnOk->setEnabled(false);
        edFilename->setEnabled(false);
        if (FOperation == fdoSave) {
            QString error;
            if (TempFtpFileName.isEmpty() ||
                !SaveTextToFile(FText, TempFtpFileName, FEncoding, &error)) {
                // FWaiting goes down before SetIdleActions, which would otherwise leave the name
                // box disabled. Nothing has been sent at this point, so the person can simply try
                // again.
                FWaiting = false;
                SetIdleActions(true);
                AskUser(AppTitle, error.isEmpty() ? QStringLiteral("No temporary file.") : error,
                        QMessageBox::Critical, QMessageBox::Ok);
                return;
            }
            // The worker dates the local side of an overwrite question by the file it sends:
            // the document's own date, not the moment its copy was made.
            if (FLocalDate.isValid()) {
                // Setting a file's time needs the file open, and ReadWrite opens it without
                // emptying it. If it cannot be opened, the save goes on and the copy keeps the
                // date of its making.
                QFile copy(TempFtpFileName);
                if (copy.open(QIODevice::ReadWrite))
                    copy.setFileTime(FLocalDate, QFileDevice::FileModificationTime);
            }
            MyFtp->PutFile(TempFtpFileName, name, FtpSettings.SafeOverwrite);
        } else {
            // The worker gets file names together with the folder of the base file. For
            // "/site/index.html" the name "index.html" is added after the linked files from
            // BrowseFtpPublish, and "/site" goes in as the folder.
            const QFileInfo base(FPublishBase);
            FTempFiles << base.fileName();
            PutPublishFiles(*MyFtp, FTempFiles, base.absolutePath(), {});
        }
        return;
    }
    case fdoFolders: {
        QString folder = MyFtp->CurrentDirectory();
        const QString typed = edFilename->text().trimmed();
        if (typed.isEmpty() &&
            AskUser(AppTitle,
                    QStringLiteral("Nothing is selected. Would you like to use the current "
                                   "directory %1?")
                        .arg(folder),
                    QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        // Joins without doubling the slash: "/www" and "img" give "/www/img", and "/" and "img"
        // give "/img". With nothing typed the folder stays as it is. Nothing has to be
        // transferred, so the window finishes at once and does not wait for the worker.
        if (!typed.isEmpty() && !folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        FName = MakeRemoteName(FConName, folder + typed, QString());
        FinishModal();
        return;
    }
    }
}

// Fetches temporary copies of the selected files. FileReceived then passes them to
// OnOpenDownloaded and leaves the window open. The modal windows take no part in this, hence the
// first test.
void TfrmBrowseFtp::EditSelected() {
    if (!OpenAsNonmodal || !Connected() || FBusy || FWaiting)
        return;
    MyFtp->SetAsciiExts(FtpSettings.AsciiExts);
    MyListHelper->RefreshSelectedLists();
    if (MyListHelper->SelectedFiles.isEmpty()) {
        QApplication::beep();
        return;
    }
    StartDownload(MyListHelper->SelectedFiles);
}

void TfrmBrowseFtp::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // Escape is "&Stop" while a command runs.
        if (FBusy) {
            if (MyFtp)
                MyFtp->Abort();
            Event->accept();
            return;
        }
        // The manager is a window of its own, not a question: Escape neither closes it nor
        // drops its connection. A modal window takes Escape as Cancel, below.
        if (OpenAsNonmodal) {
            Event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(Event);
}

// Cancel ends here, and so does the window's close button, because QDialog turns a close into
// reject(). The command in progress is aborted before the window goes.
void TfrmBrowseFtp::reject() {
    if (Connected())
        MyFtp->Abort();
    QDialog::reject();
}

void TfrmBrowseFtp::done(int Result) {
    // accept() and reject() both come through here. The placement has to be read before
    // QDialog::done hides the window, and a window that is not visible leaves the stored values
    // alone.
    if (isVisible()) {
        GetFormPlacement(this, Placement());
        FLocalPane->SaveSettings();
    }
    QDialog::done(Result);
}

// ---- uploads from the local pane and the desktop

void TfrmBrowseFtp::UploadPaths() {
    UploadDroppedPaths(*MyFtp, *MyListHelper,
                       [this](const QStringList& Paths) { UploadFolders(Paths); });
}

void TfrmBrowseFtp::UploadFolders(const QStringList& Paths) {
    if (!MyFtp || !Connected() || Paths.isEmpty())
        return;
    // Publishing may outlast this window, so the callback holds a QPointer, which turns null when
    // the window is deleted, and tests it before use. The folder and the connection's name are
    // those at the moment of the call.
    QPointer<TfrmBrowseFtp> self(this);
    PublishFoldersToFtp(this, FConName, MyFtp->CurrentDirectory(), Paths, [self] {
        // The uploaded files show once the window may list again.
        if (self && self->Action(QStringLiteral("CmdRefresh"))->isEnabled())
            self->Action(QStringLiteral("CmdRefresh"))->trigger();
    });
}

// ---- starters

namespace {

int RunModal(TfrmBrowseFtp& Window) {
    return ExecModal(Window);
}

} // namespace

// Both lists are left untouched when the person cancels. On success they are paired by index, the
// remote name in one and its temporary file in the other. The window lives on the stack, so the
// lists are copied out before it goes.
bool BrowseFtpOpen(QStringList& RemoteNames, QStringList& TempFiles,
                   const TEncodingPtr& DefaultEncoding) {
    TfrmBrowseFtp w(fdoOpen, QApplication::activeWindow());
    if (DefaultEncoding)
        w.FEncoding = DefaultEncoding;
    if (RunModal(w) != QDialog::Accepted)
        return false;
    RemoteNames = w.FGetFiles;
    TempFiles = w.FTempFiles;
    return true;
}

bool BrowseFtpSaveAs(QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                     const QDateTime& LocalDate) {
    TfrmBrowseFtp w(fdoSave, QApplication::activeWindow());
    w.FText = Text;
    w.FLocalDate = LocalDate;
    if (Encoding)
        w.FEncoding = Encoding;
    // Only the file's own name is offered, taken by the rule for remote names when it begins with
    // "FTP::" and otherwise as the last part of the path. A name that begins with '*' is shown as
    // an empty box, which keeps OK disabled until the person types one.
    QString shown =
        Name.startsWith(QLatin1String("FTP::")) ? FtpPathFile(Name) : LastPathPart(Name);
    if (shown.startsWith(u'*'))
        shown.clear();
    w.FileNameBox()->setText(shown);
    if (RunModal(w) != QDialog::Accepted)
        return false;
    Name = w.FName;
    return true;
}

bool BrowseFtpFolder(QString& Name, bool DefinedSitesOnly) {
    TfrmBrowseFtp w(fdoFolders, QApplication::activeWindow());
    // Hides Quick Connect, and makes ConnectSelected do nothing when no node is selected. It has
    // to be set before the window is shown, because PrepareShow reads it.
    w.FDefinedSitesOnly = DefinedSitesOnly;
    if (RunModal(w) != QDialog::Accepted)
        return false;
    Name = w.FName;
    return true;
}

bool BrowseFtpPublish(const QString& FileName, const QStringList& LinkedFiles,
                      const TEncodingPtr& Encoding) {
    TfrmBrowseFtp w(fdoPublish, QApplication::activeWindow());
    w.FPublishBase = FileName;
    // OpenOk adds the base file to this list, so the caller passes the linked files without it.
    w.FTempFiles = LinkedFiles;
    if (Encoding)
        w.FEncoding = Encoding;
    w.FileNameBox()->setText(QFileInfo(FileName).fileName());
    return RunModal(w) == QDialog::Accepted;
}

// There is at most one such window. If it exists it is brought to the front with its connection as
// it is; otherwise a new one is made, which frees itself on closing. The QPointer is what makes
// the test at the top reliable after that.
TfrmBrowseFtp* ShowFtpManager() {
    if (TfrmBrowseFtp* w = TfrmBrowseFtp::FtpManagerWindow) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    auto* w = new TfrmBrowseFtp(fdoManage);
    TfrmBrowseFtp::FtpManagerWindow = w;
    w->show();
    return w;
}

// Asks only when the window is visible and a command runs; in other cases the answer is yes
// without a question. It stops nothing itself: after a yes, CloseFtpManager does the work.
bool MayCloseFtpManager() {
    TfrmBrowseFtp* w = TfrmBrowseFtp::FtpManagerWindow;
    if (!w || !w->isVisible() || !w->Busy())
        return true;
    return AskUser(AppTitle,
                   QStringLiteral("The Browse FTP window is still working on the server.\n\n"
                                  "Stop it and exit?"),
                   QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CloseFtpManager() {
    TfrmBrowseFtp* w = TfrmBrowseFtp::FtpManagerWindow;
    if (!w)
        return;
    // The worker is aborted here whatever its state. The reject() behind close() does so only with
    // a session up, which would leave out a login still under way.
    if (TFtpThread* worker = w->Worker())
        worker->Abort();
    w->close();
}

// Shares the one pointer with ShowFtpManager, so a manager already open is brought forward as it
// stands, whichever of the two made it. A new window gets fdoManageProject, which lets PrepareShow
// connect to the project's server.
TfrmBrowseFtp* ShowProjectFtp() {
    if (TfrmBrowseFtp* w = TfrmBrowseFtp::FtpManagerWindow) {
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    auto* w = new TfrmBrowseFtp(fdoManageProject);
    TfrmBrowseFtp::FtpManagerWindow = w;
    w->show();
    return w;
}
