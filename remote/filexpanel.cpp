/*
 * Shows local folders in a tree and a file list, each a file system model behind a filtering
 * proxy, with an FTP page stacked beside them. Commands change check states, roots and settings,
 * and UpdateFilters then turns these into one filter state per proxy and finds the views' root
 * indexes again. In the combined mode, moving in the tree sets the list's root through
 * TreeCurrentChanged. View, sort, splitter and last folder live in AppSettings, while a project
 * keeps its last folder in its own record. Roots and FView must be set before UpdateFilters runs,
 * since it reads both.
 */
#include "remote/filexpanel.h"

#include "commands/authoring.h"
#include "commands/userprompts.h"
#include "commands/webcommands.h"
#include "documents/activeeditor.h"
#include "documents/blockwords.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "platform/desktopprocs.h"
#include "platform/filemanager.h"
#include "platform/userinterface.h"
#include "remote/filexftpview.h"
#include "remote/filexsettingsdialog.h"
#include "remote/projectrecord.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialogs.h"
#include "shell/backups.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/documenttext.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

// Filled in from outside to supply the project menu. It may stay empty or return null, and
// PopupProjectMenu then shows nothing.
std::function<QMenu*()> TpnFilex::OnProjectMenu;

namespace {

// The panel that Instance hands out, which is the one constructed last. The destructor clears it
// only if it still points to the panel being destroyed, so a newer panel stays registered.
TpnFilex* GFilex = nullptr;
// The project the Project view last showed.
QString ExplorerProject;

const char FilexPanelName[] = "FileExplorer";

// File system model columns: 0 name, 1 size, 2 type, 3 date. The list shows them as Name,
// Modified, Type, Size, and the sort settings count them in that order (1 to 4).
const int SortColumns[] = {0, 3, 2, 1};

// The inverse of SortColumns: column 3, the date, is found at index 1 and gives criterion 2. A
// column that is not in the table counts as the name, criterion 1.
int SortCriterionOfColumn(int Column) {
    for (int i = 0; i < 4; ++i)
        if (SortColumns[i] == Column)
            return i + 1;
    return 1;
}

// A folder path as the panel keeps it: "/" between components, none at the end but for "/".
QString CleanFolder(const QString& Path) {
    // Empty stays empty, because callers use an empty path to mean that no folder is set. Turning
    // it into "/" here would make them browse to the file system's root.
    if (Path.isEmpty())
        return Path;
    QString clean = QDir::cleanPath(Path);
    return clean.isEmpty() ? QStringLiteral("/") : clean;
}

// Path lies inside Folder or is Folder, comparing whole components with letter case.
bool IsInsideFolder(const QString& Path, const QString& Folder) {
    // An unset folder contains nothing, so a project without a root folder does not claim the
    // paths tested against it.
    if (Folder.isEmpty())
        return false;
    // The closing slash on both sides is what makes whole components count: "/srv/site2/" does not
    // start with "/srv/site/", but "/srv/site/" starts with itself, so a folder lies inside
    // itself.
    const QString folder = IncludeTrailingSlash(CleanFolder(Folder));
    const QString path = IncludeTrailingSlash(CleanFolder(Path));
    return path.startsWith(folder);
}

// Falls back to the home folder when the platform reports no desktop location, so that the tree
// still gets a usable root.
QString DesktopFolder() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        desktop = QDir::homePath();
    return CleanFolder(desktop);
}

// Gives the last extension with its dot in capitals: "a.tar.gz" becomes ".GZ" and "main.css"
// becomes ".CSS". A name without an extension gives an empty string rather than a lone dot, so it
// matches none of the extensions compared here.
QString UpperExt(const QString& Path) {
    const QString suffix = QFileInfo(Path).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toUpper();
}

// Documents of these types take pictures as <img> tags (or url() at a style sheet's caret).
bool IsImageDocType(int DocType) {
    switch (DocType) {
    case dtHTML:
    case dtCSS:
    case dtPHP:
    case dtASP:
    case dtERuby:
    case dtASPX:
    case dtSass:
    case dtLess:
    case dtSVG:
        return true;
    default:
        return false;
    }
}

// Documents of these types take style sheets and scripts as <link> and <script> elements.
bool IsMarkupDocType(int DocType) {
    switch (DocType) {
    case dtHTML:
    case dtPHP:
    case dtASP:
    case dtERuby:
    case dtASPX:
    case dtTwig:
    case dtSVG:
        return true;
    default:
        return false;
    }
}

void InformUser(const QString& Text) {
    AskUser(AppTitle, Text, QMessageBox::Information, QMessageBox::Ok);
}

void FocusEditor() {
    if (TLarkwell* main = TLarkwell::MainForm())
        main->SetEditorFocus();
}

// Decides whether SetFilter has work to do. A field added to the filter state must be compared
// here too, or a change in that field alone would be taken for no change and the views would keep
// their old rows.
bool SameFilterState(const TFilexFilterState& A, const TFilexFilterState& B) {
    return A.Root == B.Root && A.Base == B.Base && A.FileMasks == B.FileMasks &&
           A.Excludes == B.Excludes && A.ProjectView == B.ProjectView && A.Folders == B.Folders &&
           A.Files == B.Files && A.Hidden == B.Hidden && A.Tree == B.Tree;
}

// Icons and type names from the kind and the extension alone: the desktop's icon for every file
// type costs a database lookup per entry, and a folder of 10,000 files would wait for them.
class TFilexIcons : public QAbstractFileIconProvider {
public:
    // Declaring one icon overload hides the base class's other one in this class, so the overload
    // by icon kind is passed on explicitly.
    QIcon icon(IconType Type) const override { return QAbstractFileIconProvider::icon(Type); }
    QIcon icon(const QFileInfo& Info) const override { return Info.isDir() ? FFolder : FFile; }
    // This text fills the Type column and is also what lessThan compares for that column:
    // "photo.png" gives "PNG File", and a name without an extension gives plain "File".
    QString type(const QFileInfo& Info) const override {
        if (Info.isDir())
            return QStringLiteral("Folder");
        const QString suffix = Info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File")
                                : suffix.toUpper() + QStringLiteral(" File");
    }

private:
    QIcon FFolder = QAbstractFileIconProvider::icon(QAbstractFileIconProvider::Folder);
    QIcon FFile = QAbstractFileIconProvider::icon(QAbstractFileIconProvider::File);
};

// The object is built on the first call rather than at program start, because its icons need a
// running QApplication. The models do not take ownership of an icon provider, so a static object
// can serve both of them.
TFilexIcons& FilexIcons() {
    static TFilexIcons icons;
    return icons;
}

} // namespace

// Judges by the extension alone, in either letter case, without reading the file. SVG is not in
// the list, so an .svg file opens as a document instead of being inserted as a picture.
bool IsFilexImageFile(const QString& FileName) {
    static const QStringList images = {QStringLiteral(".JPG"), QStringLiteral(".JPEG"),
                                       QStringLiteral(".GIF"), QStringLiteral(".BMP"),
                                       QStringLiteral(".PNG"), QStringLiteral(".WEBP")};
    return images.contains(UpperExt(FileName));
}

// ---- the filtered model ---------------------------------------------------------------------

TFilexProxy::TFilexProxy(QFileSystemModel* Source, QObject* Parent)
    : QSortFilterProxyModel(Parent), FFiles(Source) {
    setSourceModel(Source);
    // QFileSystemModel delivers entries from its own thread after a folder is opened. Dynamic
    // sorting puts late rows in their place without another call to sort.
    setDynamicSortFilter(true);
    // A folder is shown on its own merits: an accepted entry deeper down does not bring back a
    // parent that the filter rejects.
    setRecursiveFilteringEnabled(false);
}

// UpdateFilters calls this on many occasions, often with nothing changed. Returning early for an
// equal state spares a new test of the rows already loaded.
void TFilexProxy::SetFilter(const TFilexFilterState& State) {
    if (SameFilterState(State, FFilter.State()))
        return;
    FFilter.Set(State);
    invalidateFilter();
}

// Takes an index of this proxy, not of the file system model, and maps it down first. An invalid
// index gives an empty path, which callers treat as nothing selected.
QString TFilexProxy::FilePath(const QModelIndex& Index) const {
    return Index.isValid() ? FFiles->filePath(mapToSource(Index)) : QString();
}

bool TFilexProxy::IsFolder(const QModelIndex& Index) const {
    return Index.isValid() && FFiles->isDir(mapToSource(Index));
}

// The result is invalid when the path does not exist or when the filter hides it, so callers have
// to test it before use.
QModelIndex TFilexProxy::IndexOf(const QString& Path) const {
    return mapFromSource(FFiles->index(Path));
}

// Row and Parent come from Qt in the source model's terms, so they go to the file system model
// without mapping. The proxy's own rows do not exist yet while this is being decided.
bool TFilexProxy::filterAcceptsRow(int Row, const QModelIndex& Parent) const {
    const QModelIndex index = FFiles->index(Row, 0, Parent);
    return FFilter.Accepts(FFiles->filePath(index), FFiles->isDir(index));
}

// Both indexes belong to the source model. Folders are separated from files first, then the
// column's value decides, and ties fall back to the name.
bool TFilexProxy::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
    const bool leftFolder = FFiles->isDir(Left);
    const bool rightFolder = FFiles->isDir(Right);
    // Qt sorts descending by calling this with the two sides swapped, so the folder test must turn
    // round as well to keep folders on top. Example: to place folder F before file f in descending
    // order, Qt asks lessThan(f, F), and rightFolder answers true.
    if (leftFolder != rightFolder)
        return sortOrder() == Qt::AscendingOrder ? leftFolder : rightFolder;
    // Names compare without letter case first. Names that differ only in case, such as "README"
    // and "readme", are then ordered by character code, which puts "README" first and keeps the
    // order definite.
    const auto byName = [&] {
        const QString a = FFiles->fileName(Left);
        const QString b = FFiles->fileName(Right);
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    };
    switch (Left.column()) {
    case 1: {
        const qint64 a = FFiles->size(Left);
        const qint64 b = FFiles->size(Right);
        return a != b ? a < b : byName();
    }
    case 2: {
        const int order = FFiles->type(Left).compare(FFiles->type(Right), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : byName();
    }
    case 3: {
        const QDateTime a = FFiles->lastModified(Left);
        const QDateTime b = FFiles->lastModified(Right);
        return a != b ? a < b : byName();
    }
    default:
        return byName();
    }
}

// Sections are the model's column numbers, not the places on screen. The header is rearranged
// separately in the constructor, so section 3 is Modified although it is shown second.
QVariant TFilexProxy::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
        switch (Section) {
        case 0:
            return QStringLiteral("Name");
        case 1:
            return QStringLiteral("Size");
        case 2:
            return QStringLiteral("Type");
        case 3:
            return QStringLiteral("Modified");
        default:
            break;
        }
    }
    if (Orientation == Qt::Horizontal && Role == Qt::TextAlignmentRole && Section == 1)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QSortFilterProxyModel::headerData(Section, Orientation, Role);
}

QStringList TFilexProxy::mimeTypes() const {
    return {QString::fromLatin1(PanelDragMimeType)};
}

// Dragged onto a document, an entry becomes a reference to it (the panel's drop handler).
QMimeData* TFilexProxy::mimeData(const QModelIndexList& Indexes) const {
    // A selected row can arrive as several indexes, one per column, that name the same file. The
    // first valid index therefore stands for the whole drag, and with no valid index there is no
    // drag data.
    for (const QModelIndex& index : Indexes)
        if (index.isValid())
            return MakePanelDragData(QString::fromLatin1(FilexPanelName), FilePath(index));
    return nullptr;
}

// ---- the panel ------------------------------------------------------------------------------

TpnFilex::TpnFilex(QWidget* Parent) : QWidget(Parent) {
    GFilex = this;
    setObjectName(QStringLiteral("pnFilex"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FToolbar = new QToolBar(this);
    FToolbar->setObjectName(QStringLiteral("FilexToolbar"));
    FToolbar->setIconSize(QSize(16, 16));
    layout->addWidget(FToolbar);

    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);
    FFileSplitter = new QSplitter(Qt::Vertical, FPages);
    FFileSplitter->setObjectName(QStringLiteral("FileSplitter"));
    FFileSplitter->setChildrenCollapsible(false);
    FPages->addWidget(FFileSplitter);

    const auto makeModel = [this] {
        auto* model = new QFileSystemModel(this);
        // Hidden entries are the filter's business; the model lists everything.
        model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden |
                         QDir::System);
        // Renaming in place goes through the model, which refuses edits while it is read-only.
        model->setReadOnly(false);
        model->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
        model->setIconProvider(&FilexIcons());
        return model;
    };
    // Tree and list get separate models because each has its own root path: SetTreeRoot and
    // SetListRoot move them independently.
    FTreeModel = makeModel();
    FListModel = makeModel();
    FTreeProxy = new TFilexProxy(FTreeModel, this);
    FListProxy = new TFilexProxy(FListModel, this);

    FShellTree = new QTreeView(FFileSplitter);
    FShellTree->setObjectName(QStringLiteral("ShellTree"));
    FShellTree->setModel(FTreeProxy);
    FShellTree->setHeaderHidden(true);
    for (int c = 1; c < 4; ++c)
        FShellTree->setColumnHidden(c, true);
    FShellTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FShellTree->setContextMenuPolicy(Qt::CustomContextMenu);
    FShellTree->setUniformRowHeights(true);
    // One call is enough for the tree: dynamic sorting keeps this order as folders load, and the
    // sort commands act on the file list alone.
    FTreeProxy->sort(0, Qt::AscendingOrder);

    FFileList = new QTreeView(FFileSplitter);
    FFileList->setObjectName(QStringLiteral("FileList"));
    FFileList->setModel(FListProxy);
    FFileList->setRootIsDecorated(false);
    FFileList->setItemsExpandable(false);
    FFileList->setExpandsOnDoubleClick(false);
    FFileList->setUniformRowHeights(true);
    FFileList->setSortingEnabled(true);
    FFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    FFileList->setAllColumnsShowFocus(true);
    QHeaderView* header = FFileList->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // Name, Modified, Type, Size.
    header->moveSection(header->visualIndex(3), 1);
    // After the first move the columns stand as 0, 3, 1, 2, so column 2 is now at place 3. Moving
    // it to place 2 gives 0, 3, 2, 1, which is the order held in SortColumns. Asking for
    // visualIndex anew is needed because the first move shifted the places.
    header->moveSection(header->visualIndex(2), 2);
    header->resizeSection(0, 200);
    header->resizeSection(3, 120);
    header->resizeSection(2, 120);
    header->resizeSection(1, 60);
    FFileSplitter->addWidget(FShellTree);
    FFileSplitter->addWidget(FFileList);

    FBottomBar = new QToolBar(this);
    FBottomBar->setObjectName(QStringLiteral("FilexViewBar"));
    FBottomBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(FBottomBar);

    // The actions have to exist before the menus that hold them, and before the start-up steps
    // below, which read and set their check marks.
    CreateActions();
    CreateMenus();

    connect(FShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeCurrentChanged(); });
    connect(FShellTree, &QTreeView::doubleClicked, this, [this] { TreeDblClick(); });
    connect(FFileList, &QTreeView::doubleClicked, this, [this] { ListDblClick(); });
    connect(FShellTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { ShowContextMenu(true, P); });
    connect(FFileList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { ShowContextMenu(false, P); });
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int Section, Qt::SortOrder Order) { SortFromHeader(Section, Order); });
    connect(FFileSplitter, &QSplitter::splitterMoved, this, [this] {
        // Saves the tree's share in percent: sizes of 300 and 100 give 75. While one pane is
        // hidden the sizes do not describe the user's split, so the setting is left as it is.
        const QList<int> sizes = FFileSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0 && FFileSplitter->widget(0)->isVisible() &&
            FFileSplitter->widget(1)->isVisible())
            AppSettings.FilexSplitter = qRound(100.0 * sizes.value(0) / total);
    });
    // The tree's rename ends in a refresh, as a new name may sort elsewhere.
    connect(FTreeModel, &QFileSystemModel::fileRenamed, this, [this] { RefreshFileExplorer(); });
    // A folder browsed to in the tree comes into view once its parents are listed and sorted
    // (the model lists them on its own thread, after the browse).
    connect(FTreeModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Dir) {
        // Set by TreeBrowseTo. For a target of "/srv/site/css", the listings of "/srv" and then
        // "/srv/site" can each push its row out of sight, so the scroll is repeated as they
        // arrive.
        if (FTreeScrollTarget.isEmpty())
            return;
        // The folder's own parent is the last listing that can move it.
        const bool last = QFileInfo(FTreeScrollTarget).path() == Dir;
        // Waits until the current event is finished, so that the new rows have reached the proxy
        // and been sorted before the view scrolls.
        QTimer::singleShot(0, this, [this, last] {
            const QModelIndex index = FTreeProxy->IndexOf(FTreeScrollTarget);
            if (index.isValid() && FShellTree->currentIndex() == index)
                FShellTree->scrollTo(index);
            // The chase ends when the parent folder has been listed, when the filter hides the
            // target, or when the user has moved to another row. Without the last test a late
            // listing would pull the tree away from where the user went.
            if (last || !index.isValid() || FShellTree->currentIndex() != index)
                FTreeScrollTarget.clear();
        });
    });
    // Key presses reach the view itself while mouse events reach its viewport, so eventFilter is
    // installed on both. Qt's own dragging is switched off because eventFilter starts the drags.
    for (QTreeView* view : {FShellTree, FFileList}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        view->setDragEnabled(false);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    }

    // 1. Page 0; the filters empty; nothing shown yet.
    FPages->setCurrentIndex(0);
    CurrentFileFilter.clear();
    CurrentExcludeFilters.clear();
    FlagAlreadyShown = false;
    FlagDoResort = false;
    // 2. The splitter and the view mode.
    const int percent = std::clamp(AppSettings.FilexSplitter, 5, 95);
    // QSplitter shares out the real height in proportion to these numbers: 30 percent gives 300
    // and 700. The clamp above keeps a stored value from squeezing either pane to nothing.
    FFileSplitter->setSizes({percent * 10, (100 - percent) * 10});
    // setChecked does not emit triggered, so this marks the mode without applying it.
    // ApplyViewMode is called in step 5, once the settings of the steps between are in place.
    if (AppSettings.FilexView == 1)
        CmdViewList->setChecked(true);
    else if (AppSettings.FilexView == 2)
        CmdViewTree->setChecked(true);
    else
        CmdViewCombined->setChecked(true);
    // 3. Details.
    RememberedDetailsColWidth = 200;
    // ApplyDetails reads RememberedDetailsColWidth, so the width must be set before this. Checking
    // the action does not run its handler, hence the direct call.
    CmdViewDetails->setChecked(AppSettings.ViewDetails);
    ApplyDetails();
    // 4. The sort: 0 is the name, ascending.
    if (AppSettings.FilexFileSort == 0)
        AppSettings.FilexFileSort = 1;
    // The number in the setting is the criterion and its sign the direction: 2 is by date
    // ascending, -2 by date descending. The check mark shows the criterion alone.
    const int criterion = std::abs(AppSettings.FilexFileSort);
    (criterion == 2   ? CmdByDate
     : criterion == 3 ? CmdByType
     : criterion == 4 ? CmdBySize
                      : CmdByName)
        ->setChecked(true);
    // 5. The view mode; the project's commands wait for the Project view.
    ApplyViewMode();
    SetProjectActionsVisible(false, false);
    CmdCompareWithRemote->setVisible(false);
    // 6. The FTP page.
    FFtpView = new TFilexFtpView(this);
    FPages->addWidget(FFtpView);
    // Lets the FTP view ask whether it is in front without knowing the panel's buttons. The
    // button's check state is the source, so no second flag has to be kept in step.
    FFtpView->IsCurrentView = [this] { return cmdFTP->isChecked(); };
}

TpnFilex::~TpnFilex() {
    if (GFilex == this)
        GFilex = nullptr;
}

TpnFilex* TpnFilex::Instance() {
    return GFilex;
}

// Creates the actions, wires their handlers and fills both toolbars. An action lives in one field
// and is shared by toolbar and menus, so its visibility, check mark and enabled state change
// everywhere at once.
void TpnFilex::CreateActions() {
    const auto make = [this](QAction*& Field, const char* Name, const QString& Caption,
                             const char* Icon = nullptr) {
        Field = new QAction(Caption, this);
        Field->setObjectName(QString::fromLatin1(Name));
        if (Icon)
            Field->setIcon(QIcon::fromTheme(QString::fromLatin1(Icon)));
        return Field;
    };
    make(CmdUp, "CmdUp", QStringLiteral("&Up One Level"), "go-up");
    make(CmdMakeDir, "CmdMakeDir", QStringLiteral("&Create New Folder"), "folder-new");
    make(CmdViewCombined, "CmdViewCombined", QStringLiteral("Folders and Files"));
    make(CmdViewList, "CmdViewList", QStringLiteral("Files Only"));
    make(CmdViewTree, "CmdViewTree", QStringLiteral("Folder Tree Only"));
    make(CmdViewDetails, "CmdViewDetails", QStringLiteral("View Details"));
    make(CmdOptions, "CmdOptions", QStringLiteral("&Options..."), "preferences-system");
    make(CmdCurrDir, "CmdCurrDir", QStringLiteral("&Activate Folder of Current File"), "go-jump");
    make(CmdWinExplorer, "CmdWinExplorer", QStringLiteral("Show in File Manager"),
         "system-file-manager");
    make(ProjectMenu, "ProjectMenu", QStringLiteral("Projects"));
    make(CmdPublish, "CmdPublish", QStringLiteral("Publish Project to FTP"), "document-send");
    make(CmdNewFile, "CmdNewFile", QStringLiteral("&New File..."), "document-new");
    make(CmdCompareWithRemote, "CmdCompareWithRemote", QStringLiteral("Compare with remote"));
    make(CmdPublishFile, "CmdPublishFile", QStringLiteral("&Upload to FTP"));
    make(CmdPublishDir, "CmdPublishDir", QStringLiteral("Publish to FTP..."));
    make(CmdReloadFile, "CmdReloadFile", QStringLiteral("R&eload from FTP"));
    make(CmdReloadDir, "CmdReloadDir", QStringLiteral("R&eload from FTP"));
    make(CmdDeleteProjectFile, "CmdDeleteProjectFile",
         QStringLiteral("&Delete locally && from FTP"));
    make(CmdByName, "CmdByName", QStringLiteral("Sort by &Name"));
    make(CmdByDate, "CmdByDate", QStringLiteral("Sort by &Date"));
    make(CmdByType, "CmdByType", QStringLiteral("Sort by &Type"));
    make(CmdBySize, "CmdBySize", QStringLiteral("Sort by &Size"));
    make(pmiOpen, "pmiOpen", QStringLiteral("&Open"));
    make(pmiInsert, "pmiInsert", QStringLiteral("&Insert"));
    make(pmiCut, "pmiCut", QStringLiteral("Cu&t"));
    make(pmiCopy, "pmiCopy", QStringLiteral("&Copy"));
    make(pmiDelete, "pmiDelete", QStringLiteral("&Delete"));
    make(pmiRename, "pmiRename", QStringLiteral("Rena&me"));
    make(pmiShellMenu, "pmiShellMenu", QStringLiteral("Use &Shell Menu"));
    make(pmiProperties, "pmiProperties", QStringLiteral("P&roperties"));
    make(cmdProject, "cmdProject", QStringLiteral("Project"));
    make(cmdLocal, "cmdLocal", QStringLiteral("Folders"));
    make(cmdFTP, "cmdFTP", QStringLiteral("FTP"));

    // An action group is exclusive by default, so checking one mode unchecks the others. ViewMode
    // depends on this, as it reads the mode from the check marks.
    auto* views = new QActionGroup(this);
    for (QAction* a : {CmdViewCombined, CmdViewList, CmdViewTree}) {
        a->setCheckable(true);
        views->addAction(a);
        connect(a, &QAction::triggered, this, [this] { ApplyViewMode(); });
    }
    CmdViewCombined->setChecked(true);
    CmdViewDetails->setCheckable(true);
    connect(CmdViewDetails, &QAction::triggered, this, [this] { ApplyDetails(); });
    auto* sorts = new QActionGroup(this);
    // The numbers 1 to 4 follow the order of this list and must match SortColumns, because they
    // are what the setting stores.
    int n = 1;
    for (QAction* a : {CmdByName, CmdByDate, CmdByType, CmdBySize}) {
        a->setCheckable(true);
        sorts->addAction(a);
        // n is captured by value, as the loop goes on counting. Clicking the criterion that is
        // already checked still emits triggered, and that second click is how SetFileSort comes to
        // reverse the order.
        connect(a, &QAction::triggered, this, [this, n] { SetFileSort(n); });
        ++n;
    }
    auto* pages = new QActionGroup(this);
    for (QAction* a : {cmdProject, cmdLocal, cmdFTP}) {
        a->setCheckable(true);
        pages->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { cmdLocalClick(a); });
    }
    cmdLocal->setChecked(true);
    pmiShellMenu->setCheckable(true);
    // The setting is what counts here. ShowContextMenu copies it to the check mark before the menu
    // opens, so both start from the same state and flip together.
    connect(pmiShellMenu, &QAction::triggered, this,
            [] { AppSettings.ShellMenu = !AppSettings.ShellMenu; });

    connect(CmdUp, &QAction::triggered, this, [this] { UpOneLevel(); });
    connect(CmdMakeDir, &QAction::triggered, this, [this] { MakeDir(); });
    connect(CmdOptions, &QAction::triggered, this, [this] {
        TfmFilexSettings dialog(this);
        if (ExecModal(dialog) == QDialog::Accepted)
            RefreshOptions();
    });
    connect(CmdCurrDir, &QAction::triggered, this, [this] { CmdCurrDirExecute(); });
    connect(CmdWinExplorer, &QAction::triggered, this, [this] { ShowInFileManager(); });
    connect(ProjectMenu, &QAction::triggered, this, [this] { PopupProjectMenu(); });
    connect(CmdPublish, &QAction::triggered, this, [] { PublishProject(); });
    connect(CmdNewFile, &QAction::triggered, this, [this] { NewFileClick(); });
    connect(CmdCompareWithRemote, &QAction::triggered, this, [this] {
        const QString path = MenuSelectedPath();
        if (!path.isEmpty())
            CompareWithRemote(path);
    });
    // One handler serves both files and folders, since the path alone is passed on. An empty path,
    // meaning nothing selected in the menu's view, does nothing.
    const auto publish = [this] {
        const QString path = MenuSelectedPath();
        if (!path.isEmpty())
            PublishExplorerPath(window(), path);
    };
    connect(CmdPublishFile, &QAction::triggered, this, publish);
    connect(CmdPublishDir, &QAction::triggered, this, publish);
    // The project record is loaded at the time of the click, so changes stored since the panel was
    // shown are used. If the selected project cannot be loaded the command ends quietly.
    const auto reload = [this] {
        const QString path = MenuSelectedPath();
        TProjectFolder project;
        if (!path.isEmpty() && LoadProject(AppSettings.SelectedProject, project))
            ReloadProjectFileFromFtp(path, project, AppSettings.SelectedProject);
    };
    connect(CmdReloadFile, &QAction::triggered, this, reload);
    connect(CmdReloadDir, &QAction::triggered, this, reload);
    connect(CmdDeleteProjectFile, &QAction::triggered, this, [this] {
        const QString path = MenuSelectedPath();
        TProjectFolder project;
        if (!path.isEmpty() && LoadProject(AppSettings.SelectedProject, project))
            DeleteProjectFileLocalAndRemote(path, project, AppSettings.SelectedProject);
    });
    // The menu passes true for images, so Open shows a picture in the desktop's viewer, while a
    // double click inserts it into the document.
    connect(pmiOpen, &QAction::triggered, this, [this] {
        const QString path = MenuSelectedPath();
        if (QFileInfo(path).isFile())
            ExplorerOpenFile(path, true);
    });
    connect(pmiInsert, &QAction::triggered, this, [this] { InsertFromMenu(); });
    connect(pmiCut, &QAction::triggered, this, [this] { CutCopy(true); });
    connect(pmiCopy, &QAction::triggered, this, [this] { CutCopy(false); });
    connect(pmiDelete, &QAction::triggered, this, [this] { DeleteSelection(); });
    connect(pmiRename, &QAction::triggered, this, [this] { RenameSelection(); });
    connect(pmiProperties, &QAction::triggered, this, [this] { ShowProperties(); });

    FToolbar->addAction(CmdUp);
    FToolbar->addAction(CmdMakeDir);
    auto* viewMenu = new QMenu(this);
    viewMenu->addAction(CmdViewCombined);
    viewMenu->addAction(CmdViewList);
    viewMenu->addAction(CmdViewTree);
    viewMenu->addSeparator();
    viewMenu->addAction(CmdViewDetails);
    QAction* viewItem = FToolbar->addAction(QIcon::fromTheme(QStringLiteral("view-list-tree")),
                                            QStringLiteral("View"));
    viewItem->setObjectName(QStringLiteral("FilexViewMenu"));
    viewItem->setMenu(viewMenu);
    connect(viewItem, &QAction::triggered, this, [this, viewMenu] {
        viewMenu->popup(FToolbar->mapToGlobal(FToolbar->rect().bottomLeft()));
    });
    FToolbar->addAction(CmdCurrDir);
    FToolbar->addAction(CmdWinExplorer);
    FToolbar->addAction(CmdOptions);
    FToolbar->addAction(ProjectMenu);
    FToolbar->addAction(CmdPublish);

    FBottomBar->addAction(cmdProject);
    FBottomBar->addAction(cmdLocal);
    FBottomBar->addAction(cmdFTP);
}

// Builds three menus: one for an entry, and one each for the empty area of the list and of the
// tree. The entry menu holds file and folder commands together, and ShowContextMenu hides those
// that do not fit.
void TpnFilex::CreateMenus() {
    FFileMenu = new QMenu(this);
    FFileMenu->setObjectName(QStringLiteral("FileMenu"));
    FFileMenu->addAction(pmiOpen);
    FFileMenu->addAction(pmiInsert);
    FFileMenu->addSeparator();
    FFileMenu->addAction(CmdNewFile);
    FFileMenu->addSeparator();
    FFileMenu->addAction(CmdWinExplorer);
    FFileMenu->addSeparator();
    FFileMenu->addAction(pmiCut);
    FFileMenu->addAction(pmiCopy);
    FFileMenu->addSeparator();
    FFileMenu->addAction(pmiDelete);
    FFileMenu->addAction(pmiRename);
    FFileMenu->addSeparator();
    FFileMenu->addAction(CmdCompareWithRemote);
    FFileMenu->addAction(CmdPublishFile);
    FFileMenu->addAction(CmdReloadFile);
    FFileMenu->addAction(CmdDeleteProjectFile);
    FFileMenu->addAction(CmdPublishDir);
    FFileMenu->addAction(CmdReloadDir);
    FFileMenu->addSeparator();
    FFileMenu->addAction(pmiShellMenu);
    FFileMenu->addSeparator();
    FFileMenu->addAction(pmiProperties);

    FFileViewMenu = new QMenu(this);
    FFileViewMenu->setObjectName(QStringLiteral("FileViewMenu"));
    FFileViewMenu->addAction(CmdNewFile);
    FFileViewMenu->addSeparator();
    FFileViewMenu->addAction(CmdWinExplorer);
    FFileViewMenu->addSeparator();
    FFileViewMenu->addAction(CmdByName);
    FFileViewMenu->addAction(CmdByDate);
    FFileViewMenu->addAction(CmdByType);
    FFileViewMenu->addAction(CmdBySize);

    FTreeViewMenu = new QMenu(this);
    FTreeViewMenu->setObjectName(QStringLiteral("TreeViewMenu"));
    FTreeViewMenu->addAction(CmdNewFile);
    FTreeViewMenu->addSeparator();
    FTreeViewMenu->addAction(CmdWinExplorer);
}

// ---- roots, filters and views ---------------------------------------------------------------

TpnFilex::TViewMode TpnFilex::ViewMode() const {
    // The mode is not stored in a field but read from the check marks. ApplyViewMode saves it as a
    // number, so the enum must keep 1 for the list and 2 for the tree, as the constructor expects.
    if (CmdViewList->isChecked())
        return vmList;
    if (CmdViewTree->isChecked())
        return vmTree;
    return vmCombined;
}

QString TpnFilex::FilterBaseFolder() const {
    // Exclusions count from the project's root in the Project view, else from the tree's root.
    return FTreeRoot;
}

// The one place where roots, masks, exclusions and options become the filters of the two proxies.
// Code that changes one of these has to call it afterwards, or the views go on showing the old
// selection.
void TpnFilex::UpdateFilters() {
    const TViewMode mode = ViewMode();
    TFilexFilterState tree;
    tree.Root = FTreeRoot;
    tree.Base = FilterBaseFolder();
    tree.FileMasks = CurrentFileFilter;
    tree.Excludes = CurrentExcludeFilters;
    tree.ProjectView = FView == pvProject;
    tree.Hidden = AppSettings.ShowHiddenFiles;
    // The list's state is copied here, after the shared fields and before the tree's own ones, so
    // the Tree mark set below does not get into it.
    TFilexFilterState list = tree;
    tree.Folders = true;
    // Files appear in the tree when it stands alone, and folders in the list when that stands
    // alone. In the combined mode the tree holds the folders and the list the files.
    tree.Files = mode == vmTree;
    tree.Tree = true;
    list.Root = FListRoot;
    list.Folders = mode == vmList;
    list.Files = true;
    FTreeProxy->SetFilter(tree);
    FListProxy->SetFilter(list);
    // The filter may have hidden the root and brought it back: the views find it again.
    if (!FTreeRoot.isEmpty()) {
        const QModelIndex root = FTreeProxy->IndexOf(FTreeRoot);
        // The tree is rooted at the parent, so that the root folder itself is a row that can be
        // selected and expanded: for "/srv/site" the view's root is "/srv". For "/" the parent is
        // the invalid index, the top of the model.
        if (FShellTree->rootIndex() != root.parent())
            FShellTree->setRootIndex(root.parent());
        FShellTree->expand(root);
    }
    if (!FListRoot.isEmpty()) {
        // Unlike the tree, the list is rooted at the folder itself, so its contents are shown
        // without a row for the folder.
        const QModelIndex root = FListProxy->IndexOf(FListRoot);
        if (FFileList->rootIndex() != root)
            FFileList->setRootIndex(root);
    }
}

// Kind tells where the root came from: 0 is the whole file system, 1 the desktop, 2 a given folder
// or a project's root. RefreshOptions and ActivateProject compare it to avoid setting the same
// root again, which would move the selection.
void TpnFilex::SetTreeRoot(const QString& Path, int Kind) {
    FTreeRoot = CleanFolder(Path);
    FTreeRootKind = Kind;
    FTreeModel->setRootPath(FTreeRoot);
    // A list folder that still lies below the new root is kept. With "/srv" as the new root,
    // "/srv/site" stays and "/home/u" is replaced by "/srv".
    if (FListRoot.isEmpty() || !IsInsideFolder(FListRoot, FTreeRoot)) {
        FListRoot = FTreeRoot;
        FListModel->setRootPath(FListRoot);
        FFileList->setToolTip(FListRoot);
    }
    UpdateFilters();
    const QModelIndex root = FTreeProxy->IndexOf(FTreeRoot);
    // If this changes the current row in the combined mode, TreeCurrentChanged takes the list to
    // the root as well. Callers that want a remembered folder therefore browse to it after this
    // method.
    FShellTree->setCurrentIndex(root);
}

void TpnFilex::SetListRoot(const QString& Folder) {
    const QString folder = CleanFolder(Folder);
    if (folder.isEmpty())
        return;
    // Must be worked out before FListRoot is overwritten on the next line.
    const bool changed = folder != FListRoot;
    FListRoot = folder;
    FListModel->setRootPath(folder);
    UpdateFilters();
    FFileList->setToolTip(folder);
    // showEvent sets this flag, so the sort is applied once more at the first change of folder
    // after the panel appears, and not on later changes.
    if (changed && FlagDoResort) {
        FlagDoResort = false;
        ApplyFileSort();
    }
}

QString TpnFilex::TreeSelectedPath() const {
    return FTreeProxy->FilePath(FShellTree->currentIndex());
}

QString TpnFilex::ListSelectedPath() const {
    // Clearing the selection leaves Qt's current index in place. Without the test for selection, a
    // command after a click on empty space would act on the entry used before.
    const QModelIndex current = FFileList->currentIndex();
    if (!current.isValid() || !FFileList->selectionModel()->isSelected(current))
        return QString();
    return FListProxy->FilePath(current);
}

QStringList TpnFilex::ListNames() const {
    QStringList names;
    const QModelIndex root = FFileList->rootIndex();
    for (int r = 0; r < FListProxy->rowCount(root); ++r)
        names << FListProxy->index(r, 0, root).data().toString();
    return names;
}

QStringList TpnFilex::TreeNames(const QString& Folder) const {
    QStringList names;
    const QModelIndex folder = FTreeProxy->IndexOf(CleanFolder(Folder));
    if (!folder.isValid())
        return names;
    // Asking for more only starts the listing, which the model does on its own thread. The first
    // call for a folder can therefore return few names or none, and a later call finds them.
    if (FTreeProxy->canFetchMore(folder))
        FTreeProxy->fetchMore(folder);
    for (int r = 0; r < FTreeProxy->rowCount(folder); ++r)
        names << FTreeProxy->index(r, 0, folder).data().toString();
    return names;
}

// Selects Path, opens it and scrolls to it, doing nothing if it is missing or hidden by the
// filter. In the combined mode the list follows through TreeCurrentChanged when the current row
// changes.
void TpnFilex::TreeBrowseTo(const QString& Path) {
    const QString path = CleanFolder(Path);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    const QModelIndex index = FTreeProxy->IndexOf(path);
    if (!index.isValid())
        return;
    FShellTree->setCurrentIndex(index);
    FShellTree->expand(index);
    FShellTree->scrollTo(index);
    // The scroll above can go stale as parent folders finish loading, so the path is kept for the
    // directoryLoaded handler, which scrolls again.
    FTreeScrollTarget = path;
}

void TpnFilex::ListBrowseTo(const QString& Folder) {
    const QString folder = CleanFolder(Folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    SetListRoot(folder);
}

// In the tree mode the list is hidden, so the entry is selected in the tree instead. An entry that
// the filter hides leaves the selection as it was.
void TpnFilex::SelectInList(const QString& Path) {
    QTreeView* view = ViewMode() == vmTree ? FShellTree : FFileList;
    TFilexProxy* proxy = ViewMode() == vmTree ? FTreeProxy : FListProxy;
    const QModelIndex index = proxy->IndexOf(CleanFolder(Path));
    if (!index.isValid())
        return;
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

void TpnFilex::TreeCurrentChanged() {
    // Outside the combined mode the tree does not steer the list. This also keeps FListRoot
    // unchanged while the tree alone is shown.
    if (ViewMode() != vmCombined)
        return;
    const QModelIndex current = FShellTree->currentIndex();
    if (current.isValid() && FTreeProxy->IsFolder(current))
        SetListRoot(FTreeProxy->FilePath(current));
}

void TpnFilex::ApplyViewMode() {
    const TViewMode mode = ViewMode();
    if (mode == vmCombined) {
        FShellTree->show();
        FFileList->show();
        // The filters go first because they decide which rows the tree has, and TreeBrowseTo can
        // select only a row that exists.
        UpdateFilters();
        TreeBrowseTo(FListRoot);
    } else if (mode == vmList) {
        // Read before the filters change, since the list mode takes the files out of the tree and
        // the current row may go with them. If the tree stood on "/srv/site/index.html", the list
        // opens "/srv/site".
        QString folder = TreeSelectedPath();
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            folder = QFileInfo(folder).absolutePath();
        FShellTree->hide();
        FFileList->show();
        if (!folder.isEmpty())
            FListRoot = CleanFolder(folder);
        FListModel->setRootPath(FListRoot);
        UpdateFilters();
    } else {
        FFileList->hide();
        FShellTree->show();
        UpdateFilters();
        TreeBrowseTo(FListRoot);
    }
    AppSettings.FilexView = int(mode);
}

void TpnFilex::ApplyHiddenFilesOption() {
    UpdateFilters();
}

void TpnFilex::ApplyDetails() {
    QHeaderView* header = FFileList->header();
    const bool details = CmdViewDetails->isChecked();
    if (details) {
        header->show();
        header->resizeSection(0, RememberedDetailsColWidth);
        for (int c = 1; c < 4; ++c)
            FFileList->setColumnHidden(c, false);
    } else {
        // Keeps the width the user set before FitNameColumn replaces it. With the header already
        // hidden the section has the fitted width, which must not be remembered.
        if (header->isVisible())
            RememberedDetailsColWidth = header->sectionSize(0);
        header->hide();
        for (int c = 1; c < 4; ++c)
            FFileList->setColumnHidden(c, true);
        FitNameColumn();
    }
    AppSettings.ViewDetails = details;
}

// Without details the name column fills the list: a viewport of 300 gives 295, while one of 120
// gives the minimum of 150 and the list scrolls sideways. With details shown the user's width is
// left alone.
void TpnFilex::FitNameColumn() {
    if (CmdViewDetails->isChecked())
        return;
    FFileList->header()->resizeSection(0, std::max(FFileList->viewport()->width() - 5, 150));
}

// Choosing the current criterion again reverses it, and another one starts ascending. From 2, by
// date, a second choice of date gives -2, while size gives 4.
void TpnFilex::SetFileSort(int N) {
    if (N == std::abs(AppSettings.FilexFileSort))
        AppSettings.FilexFileSort = -AppSettings.FilexFileSort;
    else
        AppSettings.FilexFileSort = N;
    ApplyFileSort();
}

void TpnFilex::ApplyFileSort() {
    const int value = AppSettings.FilexFileSort;
    // The clamp keeps the index into SortColumns within the table whatever number was stored.
    // Example: -4 gives criterion 4 and column 1, the size, in descending order.
    const int criterion = std::clamp(std::abs(value), 1, 4);
    const Qt::SortOrder order = value <= 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
    // Sorting moves the header's indicator, and its signal runs SortFromHeader. The flag stops
    // that handler from writing the setting back while it is being applied.
    FApplyingSort = true;
    FFileList->sortByColumn(SortColumns[criterion - 1], order);
    FApplyingSort = false;
}

// Handles a click on a column header, where Qt has already sorted the list, so only the setting
// and the check mark are brought into line. Modified in descending order is column 3, criterion 2,
// and is stored as -2.
void TpnFilex::SortFromHeader(int Section, Qt::SortOrder Order) {
    if (FApplyingSort)
        return;
    const int criterion = SortCriterionOfColumn(Section);
    AppSettings.FilexFileSort = Order == Qt::DescendingOrder ? -criterion : criterion;
    (criterion == 2   ? CmdByDate
     : criterion == 3 ? CmdByType
     : criterion == 4 ? CmdBySize
                      : CmdByName)
        ->setChecked(true);
}

void TpnFilex::SetProjectActionsVisible(bool Project, bool Folders) {
    ProjectMenu->setVisible(Project);
    // Options is hidden for a project because accepting its dialog runs RefreshOptions, which
    // replaces the project's filters and root with those of the Folders view.
    CmdOptions->setVisible(!Project);
    CmdCompareWithRemote->setVisible(Project || Folders);
    for (QAction* a : {CmdPublishFile, CmdReloadFile, CmdPublish, CmdDeleteProjectFile})
        a->setVisible(Project);
}

// ---- the three views ------------------------------------------------------------------------

void TpnFilex::cmdLocalClick(QObject* Sender) {
    // FView still names the view being left, so its folder has to be saved before the branches
    // below change it. A null Sender means that code made the switch, and then nothing is saved.
    if (Sender) {
        if (FView == pvProject)
            RememberProjectLastFolder();
        else
            RememberLastFolder();
    }
    if (cmdLocal->isChecked()) {
        AppSettings.FilexProject = false;
        FView = pvFolders;
        FPages->setCurrentIndex(0);
        EnterFoldersView();
    } else if (cmdProject->isChecked()) {
        AppSettings.FilexProject = true;
        // Set before EnterProjectView, because the filters built there depend on whether this is
        // the Project view.
        FView = pvProject;
        FPages->setCurrentIndex(0);
        EnterProjectView();
    } else {
        AppSettings.FilexProject = false;
        FView = pvFtp;
        FPages->setCurrentIndex(1);
    }
    // The local folders' toolbar has nothing to act on over the FTP page, which has its own.
    FToolbar->setVisible(FView != pvFtp);
}

void TpnFilex::EnterProjectView() {
    // The Project button is already checked here, so ActivateProject does not call back into
    // cmdLocalClick. On failure the check mark, the setting and FView all return to Folders before
    // the message appears.
    if (!ActivateProject(AppSettings.SelectedProject)) {
        cmdLocal->setChecked(true);
        AppSettings.FilexProject = false;
        FView = pvFolders;
        InformUser(QStringLiteral("There is no project selected. Please select a valid project "
                                  "from the Project menu."));
        return;
    }
    SetProjectActionsVisible(true, false);
}

void TpnFilex::EnterFoldersView() {
    SetProjectActionsVisible(false, true);
    // Brings back the Folders view's own root and masks, which a project may have replaced. The
    // remembered folder can be found only once that root is in place, so browsing comes second.
    RefreshOptions();
    if (ViewMode() == vmList)
        ListBrowseTo(AppSettings.FilexDirectory);
    else
        TreeBrowseTo(AppSettings.FilexDirectory);
}

void TpnFilex::ShowFolders() {
    // Leaves the Project view without saving its folder, and does nothing when another view is in
    // front.
    if (!cmdProject->isChecked())
        return;
    cmdLocal->setChecked(true);
    cmdLocalClick(nullptr);
}

// Loads the project, takes over its masks, exclusions and root, and returns to its last folder. It
// returns false for an empty name or a project that cannot be loaded, and nothing has been changed
// by then.
bool TpnFilex::ActivateProject(const QString& Name) {
    TProjectFolder project;
    if (Name.isEmpty() || !LoadProject(Name, project))
        return false;
    ExplorerProject = Name;
    CurrentFileFilter = project.FileTypes;
    CurrentExcludeFilters.clear();
    for (const QString& item : ProjectListItems(project.ExcludeFilters))
        if (!item.trimmed().isEmpty())
            CurrentExcludeFilters << item.trimmed();
    const QString root = CleanFolder(project.RootFolder);
    // Skipped when the project's root is already shown, so that activating the same project again
    // does not throw the tree back to its root.
    if (!(FTreeRootKind == 2 && SamePath(FTreeRoot, root)))
        SetTreeRoot(root, 2);
    if (ViewMode() == vmList && !SamePath(FListRoot, root))
        SetListRoot(root);
    const QString last = CleanFolder(project.LastFolder);
    // The stored folder is used only if it still exists and lies below the root. The root itself
    // needs no browsing, as SetTreeRoot has selected it.
    if (!last.isEmpty() && QFileInfo::exists(last) && !SamePath(last, root) &&
        IsInsideFolder(last, root)) {
        if (ViewMode() == vmList)
            ListBrowseTo(last);
        else
            TreeBrowseTo(last);
        // Tells showEvent that a folder has been chosen, so that the first showing does not browse
        // to the Folders view's stored one.
        FlagAlreadyShown = true;
    }
    // Called from outside the Project view, this checks the button and runs cmdLocalClick, which
    // comes back here through EnterProjectView. The button is checked the second time, so the
    // other branch is taken and the recursion ends. Checking it before the call is therefore
    // essential.
    if (!cmdProject->isChecked()) {
        cmdProject->setChecked(true);
        AppSettings.FilexProject = true;
        cmdLocalClick(nullptr);
    } else {
        FView = pvProject;
        UpdateFilters();
    }
    return true;
}

// Applies the Folders view's settings. The root setting is empty for the whole file system, the
// word "Desktop", or a path, and in each case the root is set again only if it differs from the
// present one.
void TpnFilex::RefreshOptions() {
    CurrentFileFilter = AppSettings.FilexFilter;
    CurrentExcludeFilters.clear();
    const QString setting = AppSettings.FilexTreeRoot;
    if (setting.isEmpty()) {
        if (FTreeRootKind != 0 || FTreeRoot != u"/")
            SetTreeRoot(QStringLiteral("/"), 0);
    } else if (setting == u"Desktop") {
        if (FTreeRootKind != 1)
            SetTreeRoot(DesktopFolder(), 1);
    } else if (!(FTreeRootKind == 2 && SamePath(FTreeRoot, CleanFolder(setting)))) {
        SetTreeRoot(setting, 2);
    }
    // Needed even if the root stayed the same, because the masks and exclusions were replaced
    // above.
    ApplyHiddenFilesOption();
}

void TpnFilex::RefreshFileExplorer() {
    // A hidden panel skips the work. Filters and options are applied again when it is shown.
    if (!isVisible())
        return;
    // The model follows the disk through its watcher; the filters are applied afresh.
    FTreeProxy->invalidate();
    FListProxy->invalidate();
    UpdateFilters();
}

QString TpnFilex::RememberedFolder() const {
    if (ViewMode() == vmList)
        return FListRoot;
    return TreeSelectedPath();
}

void TpnFilex::RememberLastFolder() {
    if (FView != pvFolders)
        return;
    const QString folder = RememberedFolder();
    // In the list mode the folder is stored as it is. In the other modes an empty path means that
    // the tree has no current row, and the folder stored earlier is kept.
    if (ViewMode() == vmList || !folder.isEmpty())
        AppSettings.FilexDirectory = folder;
}

void TpnFilex::RememberProjectLastFolder() {
    if (FView != pvProject)
        return;
    // The record is read afresh and only its last folder is changed, so saving does not put back
    // old values of the project's other fields.
    TProjectFolder project;
    if (!LoadProject(AppSettings.SelectedProject, project))
        return;
    const QString folder = RememberedFolder();
    project.LastFolder = folder;
    if (!folder.isEmpty())
        SaveProject(AppSettings.SelectedProject, project);
}

// ---- showing --------------------------------------------------------------------------------

void TpnFilex::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // With the project setting on and the FTP page not in front, the project is activated again at
    // each showing. If that fails the Folders options apply, and the setting is then corrected to
    // match the button.
    if (AppSettings.FilexProject && cmdFTP->isChecked() == false) {
        if (ActivateProject(AppSettings.SelectedProject))
            ApplyHiddenFilesOption();
        else
            RefreshOptions();
        AppSettings.FilexProject = cmdProject->isChecked();
    } else if (FView == pvFolders) {
        RefreshOptions();
    }
    // Runs until the panel has been shown once. A stored folder that no longer exists is
    // forgotten, so it is not tried again.
    if (!FlagAlreadyShown && FView == pvFolders) {
        if (!AppSettings.FilexDirectory.isEmpty() && !QFileInfo(AppSettings.FilexDirectory).isDir())
            AppSettings.FilexDirectory.clear();
        if (!AppSettings.FilexDirectory.isEmpty()) {
            if (ViewMode() == vmList)
                ListBrowseTo(AppSettings.FilexDirectory);
            else
                TreeBrowseTo(AppSettings.FilexDirectory);
        }
    }
    if (FFtpView)
        FFtpView->RefreshConnections();
    FlagAlreadyShown = true;
    ApplyFileSort();
    // Set after the sort above, so that the next change of folder sorts the list once more in
    // SetListRoot.
    FlagDoResort = true;
}

// Saves the folder whenever the panel goes out of sight. For the FTP view nothing is stored, since
// RememberLastFolder returns unless the Folders view is in front.
void TpnFilex::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (FView == pvProject)
        RememberProjectLastFolder();
    else
        RememberLastFolder();
}

void TpnFilex::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    FitNameColumn();
}

// ---- keys, mouse, drags ---------------------------------------------------------------------

bool TpnFilex::eventFilter(QObject* Watched, QEvent* Event) {
    for (QTreeView* view : {FShellTree, FFileList}) {
        const bool tree = view == FShellTree;
        if (Watched == view && Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                tree ? TreeDblClick() : ListDblClick();
                return true;
            }
            if (key == Qt::Key_F5) {
                RefreshFileExplorer();
                return true;
            }
            if (key == Qt::Key_F2) {
                RenameSelection();
                return true;
            }
        } else if (Watched == view->viewport()) {
            // A reference to the flag of the view in question, so that a press in one view cannot
            // start a drag in the other.
            bool& started = tree ? DragStartedOnShellTree : DragStartedOnFileList;
            if (Event->type() == QEvent::MouseButtonPress) {
                started = true;
            } else if (Event->type() == QEvent::MouseMove && started) {
                auto* move = static_cast<QMouseEvent*>(Event);
                // The left button is no longer down, so its release was missed or another button
                // is held. The flag is dropped and the move goes on to the default handling.
                if (!(move->buttons() & Qt::LeftButton)) {
                    started = false;
                    break;
                }
                const QString path = tree ? TreeSelectedPath() : ListSelectedPath();
                // Only files can be dragged from the tree, where a drag over folders would get in
                // the way of browsing. From the list a selected folder can be dragged too.
                const bool draggable = tree ? QFileInfo(path).isFile() : !path.isEmpty();
                if (draggable &&
                    BeginDragIfSelected(view, move->buttons(), move->position().toPoint())) {
                    // Cleared so that one press starts at most one drag. The move is then
                    // swallowed, and the view does not treat it as a selection.
                    started = false;
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Also runs for Enter. A folder is left alone here, since the tree expands folders on a double
// click by itself.
void TpnFilex::TreeDblClick() {
    const QString path = TreeSelectedPath();
    if (QFileInfo(path).isFile())
        ExplorerOpenFile(path, false);
}

// Also runs for Enter. A folder becomes the list's new root, while a file is opened, or inserted
// if it is an image.
void TpnFilex::ListDblClick() {
    const QModelIndex current = FFileList->currentIndex();
    if (!current.isValid())
        return;
    const QString path = FListProxy->FilePath(current);
    if (FListProxy->IsFolder(current)) {
        SetListRoot(path);
        return;
    }
    if (QFileInfo(path).isFile())
        ExplorerOpenFile(path, false);
}

// ---- commands -------------------------------------------------------------------------------

QString TpnFilex::MenuSelectedPath() const {
    // The flag belongs to the context menu opened last, so the menu's commands act on the view
    // where the user clicked and not on the one with the focus.
    return FlagMenuFromTree ? TreeSelectedPath() : ListSelectedPath();
}

void TpnFilex::ShowContextMenu(bool FromTree, const QPoint& Pos) {
    FlagMenuFromTree = FromTree;
    QTreeView* view = FromTree ? FShellTree : FFileList;
    TFilexProxy* proxy = FromTree ? FTreeProxy : FListProxy;
    const QModelIndex index = view->indexAt(Pos);
    const QPoint global = view->viewport()->mapToGlobal(Pos);
    if (!index.isValid()) {
        // Removes the selection so that ListSelectedPath is empty for what follows. The sort
        // commands make sense for the list and are shown for it alone.
        view->clearSelection();
        for (QAction* a : {CmdByName, CmdByDate, CmdByType, CmdBySize})
            a->setVisible(!FlagMenuFromTree);
        (FromTree ? FTreeViewMenu : FFileViewMenu)->popup(global);
        return;
    }
    // The commands look at the current entry, so the one under the mouse has to become current
    // before the menu opens. In the tree this also moves the list in the combined mode.
    view->setCurrentIndex(index);
    const QString path = proxy->FilePath(index);
    const bool folder = proxy->IsFolder(index);
    const bool file = !folder && QFileInfo(path).isFile();
    pmiOpen->setVisible(file);
    pmiInsert->setVisible(file);
    for (QAction* a : {pmiProperties, pmiRename, pmiDelete, pmiCut, pmiCopy})
        a->setEnabled(true);
    // The project's file commands for files; a project folder with a site gets its own two.
    const bool project = FView == pvProject;
    CmdCompareWithRemote->setVisible(file && FView != pvFtp);
    for (QAction* a : {CmdPublishFile, CmdReloadFile, CmdDeleteProjectFile})
        a->setVisible(file && project);
    bool projectFolder = false;
    // A folder gets the FTP commands if the selected project loads, has an FTP folder and contains
    // the path. The view is not tested, so they are offered in the Folders view as well.
    if (folder) {
        TProjectFolder p;
        projectFolder = LoadProject(AppSettings.SelectedProject, p) && !p.FtpFolder.isEmpty() &&
                        IsInsideFolder(path, p.RootFolder);
    }
    CmdPublishDir->setVisible(projectFolder);
    CmdReloadDir->setVisible(projectFolder);
    pmiShellMenu->setChecked(AppSettings.ShellMenu);
    FFileMenu->popup(global);
}

void TpnFilex::InsertFromMenu() {
    QString path = MenuSelectedPath();
    if (path.isEmpty())
        return;
    // For a folder the path is emptied, so both branches below are passed over and only the focus
    // moves to the editor.
    if (!QFileInfo(path).isFile())
        path.clear();
    if (IsFilexImageFile(path)) {
        InsertImageReference(path);
    } else if (!path.isEmpty()) {
        QString text;
        TEncodingPtr encoding;
        // The file's own text: not the line break the loader adds for the editor.
        if (LoadDocumentText(path, text, encoding)) {
            if (text.endsWith(QStringLiteral("\r\n")))
                text.chop(2);
            InsertTextAtCaret(text);
        }
    }
    FocusEditor();
}

void TpnFilex::NewFileClick() {
    QString folder;
    // In the tree mode the new file goes into the selected folder, or beside the selected file.
    // Otherwise it goes into the folder that the list shows.
    if (ViewMode() == vmTree) {
        folder = TreeSelectedPath();
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            folder = QFileInfo(folder).absolutePath();
    } else {
        folder = FListRoot;
    }
    if (folder.isEmpty() || !DataMain())
        return;
    const QString name = DataMain()->SaveFileFromIQ(
        QStringLiteral("Create File"), QStringLiteral("Enter file name with extension."), folder,
        QString());
    if (name.isEmpty())
        return;
    QString error;
    // Writing an empty text creates the file in the default encoding. The views are refreshed
    // afterwards, before the new entry is selected, so that its row can be found.
    if (!SaveTextToFile(QString(), name, EncodingFromCode(AppSettings.DefaultEncoding), &error)) {
        ShowErrorMessage(error.isEmpty() ? name : error);
        return;
    }
    RefreshFileExplorer();
    SelectInList(name);
    (ViewMode() == vmTree ? FShellTree : FFileList)->setFocus();
}

void TpnFilex::UpOneLevel() {
    const TViewMode mode = ViewMode();
    // In the Project view the project's root is the upper limit for the list.
    if (FView == pvProject && mode != vmTree && SamePath(FListRoot, FTreeRoot))
        return;
    if (mode == vmTree) {
        const QModelIndex current = FShellTree->currentIndex();
        // In the tree mode the step up stops at the tree's root: from "/srv/site" with that as the
        // root, the parent "/srv" lies outside and nothing moves.
        if (current.isValid() && current.parent().isValid() &&
            IsInsideFolder(FTreeProxy->FilePath(current.parent()), FTreeRoot))
            FShellTree->setCurrentIndex(current.parent());
        return;
    }
    const QString parent = QFileInfo(FListRoot).absolutePath();
    // The parent of "/" is "/" again, so the comparison ends the climb there.
    if (!parent.isEmpty() && parent != FListRoot) {
        SetListRoot(parent);
        if (mode == vmCombined)
            TreeBrowseTo(parent);
    }
}

void TpnFilex::MakeDir() {
    QString folder = ViewMode() == vmList ? FListRoot : TreeSelectedPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QString name = QStringLiteral("New Folder");
    // Looks for the first free name, trying "New Folder", then "New Folder (2)", "New Folder (3)"
    // and so on.
    for (int n = 2; QFileInfo::exists(folder + u'/' + name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    // The folder is made through the model of the visible view, which returns an index for it at
    // once. Creating it on disk directly would mean waiting for the model to notice it before the
    // name could be edited.
    QFileSystemModel* model = ViewMode() == vmList ? FListModel : FTreeModel;
    const QModelIndex made = model->mkdir(model->index(folder), name);
    if (!made.isValid()) {
        ShowErrorMessage(QStringLiteral("The folder %1 could not be created.").arg(name));
        return;
    }
    QTreeView* view = ViewMode() == vmList ? FFileList : FShellTree;
    TFilexProxy* proxy = ViewMode() == vmList ? FListProxy : FTreeProxy;
    const QModelIndex index = proxy->mapFromSource(made);
    // If the filter hides the new folder there is no row to edit, and it keeps the name it was
    // given.
    if (index.isValid()) {
        view->setCurrentIndex(index);
        view->edit(index);
    }
}

void TpnFilex::ShowInFileManager() {
    QString folder;
    if (ViewMode() == vmTree) {
        folder = TreeSelectedPath();
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            folder = QFileInfo(folder).absolutePath();
    } else {
        folder = FListRoot;
    }
    if (!folder.isEmpty())
        AskFileManager(TFileManagerRequest::ShowFolders, {folder});
}

void TpnFilex::CutCopy(bool Cut) {
    const QString path = MenuSelectedPath();
    if (path.isEmpty())
        return;
    // Offers the path as a file address, as plain text for editors, and in the format below, whose
    // first line is "cut" or "copy" and whose second is the address. The clipboard takes ownership
    // of the object, so it is not deleted here.
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(path);
    data->setUrls({url});
    data->setText(path);
    // The desktop's file managers read whether a paste moves or copies from this format.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  (Cut ? QByteArray("cut\n") : QByteArray("copy\n")) + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
}

void TpnFilex::DeleteSelection() {
    const QString path = MenuSelectedPath();
    if (path.isEmpty())
        return;
    if (AskUser(AppTitle,
                QStringLiteral("Move \"%1\" to the trash?").arg(QFileInfo(path).fileName()),
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!DeleteFileToRecycleBin(path))
        ShowErrorMessage(QStringLiteral("%1 could not be moved to the trash.").arg(path));
}

void TpnFilex::RenameSelection() {
    QTreeView* view = nullptr;
    // F2 arrives without a menu, so the view is chosen by focus and not by MenuSelectedPath. The
    // tree wins if it has the focus and its entry still exists, otherwise the list's current entry
    // is taken.
    if (FShellTree->hasFocus() && FShellTree->currentIndex().isValid() &&
        QFileInfo::exists(TreeSelectedPath()))
        view = FShellTree;
    else if (FFileList->currentIndex().isValid())
        view = FFileList;
    if (!view)
        return;
    const QModelIndex current = view->currentIndex();
    // The name in column 0 is the part that can be edited, while the current index may lie in
    // another column of the row. The edit is opened explicitly because both views have their edit
    // triggers switched off.
    view->edit(current.sibling(current.row(), 0));
}

void TpnFilex::ShowProperties() {
    const QString path = MenuSelectedPath();
    // If the request for the properties window fails, the file manager is asked to show the item
    // instead.
    if (!path.isEmpty() && !AskFileManager(TFileManagerRequest::ShowItemProperties, {path}))
        AskFileManager(TFileManagerRequest::ShowItems, {path});
}

void TpnFilex::PopupProjectMenu() {
    QMenu* menu = OnProjectMenu ? OnProjectMenu() : nullptr;
    if (menu)
        menu->popup(mapToGlobal(QPoint(90, FToolbar->height() - 2)));
}

void TpnFilex::CmdCurrDirExecute() {
    const QString name = GetActiveFileName();
    // Only a local file has a folder to show: an empty name, a name starting with an asterisk and
    // an FTP path all end here.
    if (name.isEmpty() || name.startsWith(u'*') || IsFtpPath(name))
        return;
    const QString folder = CleanFolder(QFileInfo(name).absolutePath());
    // A file outside the project cannot be shown in the Project view, so the panel changes to
    // Folders. Passing cmdLocal as the sender makes cmdLocalClick save the project's last folder
    // first.
    if (cmdProject->isChecked() && !IsInsideFolder(folder, FTreeRoot)) {
        cmdLocal->setChecked(true);
        cmdLocalClick(cmdLocal);
    }
    // The list alone is not bound to the tree's root, so it can open the folder wherever it lies,
    // and the test below does not apply.
    if (ViewMode() == vmList) {
        ListBrowseTo(folder);
        return;
    }
    // The tree cannot show a folder outside its root.
    if (!IsInsideFolder(folder, FTreeRoot)) {
        InformUser(QStringLiteral("Folder can not be displayed, because it is located outside "
                                  "the current Folder Tree View root."));
        return;
    }
    TreeBrowseTo(folder);
}

void TpnFilex::DragIn(bool FromTree) {
    DragInPath(FromTree ? TreeSelectedPath() : ListSelectedPath());
}

// Chooses by document type and extension: a picture becomes an image reference, a style sheet or
// script its element in markup documents, and everything else its path relative to the document. A
// folder also ends as a plain path, even one named like a picture.
void TpnFilex::DragInPath(const QString& Path) {
    if (!ChildFormManager->ActiveChild() || Path.isEmpty())
        return;
    const QString ext = UpperExt(Path);
    const int docType = GetActiveDocType();
    if (QFileInfo(Path).isFile() && IsImageDocType(docType) && IsFilexImageFile(Path)) {
        InsertImageReference(Path);
        return;
    }
    const QString reference = MakeRelativeToActiveDocument(Path);
    const QChar q = u'"';
    if (IsMarkupDocType(docType) && ext == u".CSS") {
        MarkupAuthoring().InsertMarkup(
            QStringLiteral("<link rel=") + q + QStringLiteral("stylesheet") + q +
            QStringLiteral(" href=") + q + reference + q + QStringLiteral(" type=") + q +
            QStringLiteral("text/css") + q +
            (UseXhtmlSyntax() ? QStringLiteral(" />") : QStringLiteral(">")));
    } else if (IsMarkupDocType(docType) && ext == u".JS") {
        QString tag = QStringLiteral("<script src=") + q + reference + q;
        // The type attribute is written for XHTML syntax and left out otherwise.
        if (UseXhtmlSyntax())
            tag += QStringLiteral(" type=") + q + QStringLiteral("text/javascript") + q;
        MarkupAuthoring().InsertMarkup(tag + QStringLiteral("></script>"));
    } else {
        InsertTextAtCaret(reference);
    }
}

// ExecImages decides what happens to a picture: true opens it in the desktop's viewer, false
// inserts a reference into the active document. For other files it makes no difference.
void TpnFilex::ExplorerOpenFile(const QString& FileName, bool ExecImages) {
    // Programs are never run from here: an executable opens as a document like any file.
    if (IsFilexImageFile(FileName)) {
        if (ExecImages)
            OpenDesktopUrl(QUrl::fromLocalFile(FileName));
        else
            InsertImageReference(FileName);
        return;
    }
    OpenFile(FileName, false);
}

void InsertImageReference(const QString& FileName) {
    if (!ChildFormManager->ActiveChild())
        return;
    const QString reference = MakeRelativeToActiveDocument(FileName);
    QString word;
    // The code at the caret decides the form: for 3 a url() value is inserted as text, otherwise
    // an image element goes through the markup authoring.
    if (GetActiveCodeData(word) == 3) {
        InsertTextAtCaret(QStringLiteral("url(") + reference + u')');
    } else {
        const QChar q = u'"';
        QString tag = QStringLiteral("<img src=") + q + reference + q;
        // The size attributes are written only if the file can be read and both numbers are set. A
        // picture whose size cannot be found still gets its element, just without width and
        // height.
        int width = -1;
        int height = -1;
        if (QFileInfo(FileName).isFile() && GetImageFileSize(FileName, width, height) &&
            width >= 0 && height >= 0)
            tag += QStringLiteral(" width=") + q + QString::number(width) + q +
                   QStringLiteral(" height=") + q + QString::number(height) + q;
        tag += QStringLiteral(" alt=") + q + q;
        tag += UseXhtmlSyntax() ? QStringLiteral(" />") : QStringLiteral(">");
        MarkupAuthoring().InsertMarkup(tag);
    }
    // A double click or a menu leaves the focus in the panel, so it is returned to the editor for
    // typing to go on after the inserted reference.
    FocusEditor();
}
