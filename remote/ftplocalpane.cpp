/*
 * Shows the local file system as a folder tree above a file list, with a toolbar, a clickable path
 * bar, a folder history and bookmarks. A change of folder ends in ShowFolder, which brings list,
 * tree, path bar, history and buttons into line: BrowseTo checks the folder and records it, GoBack
 * and GoForward only move within the history. Commands are actions kept in FActions and found by
 * their enum value, so BuildActions has to run before anything that checks or enables one. View
 * and sort are written to AppSettings as they change; ApplySettings reads them back, and
 * SaveSettings adds a changed column width.
 */
#include "remote/ftplocalpane.h"

#include "commands/userprompts.h"
#include "foundation/myunicode.h"
#include "remote/bookmarkeditor.h"
#include "remote/ftpsettings.h"
#include "remote/localtargets.h"
#include "shell/appfolders.h"
#include "shell/backups.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The list's columns as the file-system model gives them.
enum : int { ColName = 0, ColSize = 1, ColType = 2, ColModified = 3 };
// Stands in for a stored width of zero or less, see ApplySettings.
constexpr int DefaultFirstColWidth = 180;

// A value outside the four sorts leaves the switch as well and sorts by name.
int ColumnOfSort(TLocalPaneSort Sort) {
    switch (Sort) {
    case lpsDate:
        return ColModified;
    case lpsType:
        return ColType;
    case lpsSize:
        return ColSize;
    case lpsName:
        break;
    }
    return ColName;
}

// Gives a folder one spelling, since BrowseTo and the history compare folders as plain strings:
// "/home/a/../b/" becomes "/home/b". Empty stays empty, because QDir would take it for the current
// directory. Symbolic links are not resolved.
QString Normalised(const QString& Folder) {
    return Folder.isEmpty() ? QString() : QDir::cleanPath(QDir(Folder).absolutePath());
}

// The tree asks for folders only, the list for files too. "." and ".." are left out of both; going
// up is the Up command's work.
QDir::Filters FiltersOf(bool ShowHidden, bool FoldersOnly) {
    QDir::Filters filters = (FoldersOnly ? QDir::AllDirs : QDir::AllEntries) | QDir::NoDotAndDotDot;
    if (ShowHidden)
        filters |= QDir::Hidden;
    return filters;
}

} // namespace

// Two models are needed because a filter belongs to the model, not the view: the tree's lets only
// folders through, the list's also files. Both are children of the pane, like the views, and go
// with it.
TFtpLocalPane::TFtpLocalPane(QWidget* AParent)
    : QWidget(AParent), FModel(new QFileSystemModel(this)), FTreeModel(new QFileSystemModel(this)) {
    FModel->setReadOnly(false); // names are edited in place
    FModel->setRootPath(QStringLiteral("/"));
    FTreeModel->setReadOnly(true);
    FTreeModel->setRootPath(QStringLiteral("/"));
    FTreeModel->setFilter(FiltersOf(AppSettings.ShowHiddenFiles, true));
    FModel->setFilter(FiltersOf(AppSettings.ShowHiddenFiles, false));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FToolBar = new QToolBar(this);
    FToolBar->setIconSize(QSize(16, 16));
    layout->addWidget(FToolBar);
    FPathBar = new QWidget(this);
    FPathLayout = new QHBoxLayout(FPathBar);
    FPathLayout->setContentsMargins(2, 0, 2, 0);
    FPathLayout->setSpacing(0);
    layout->addWidget(FPathBar);

    auto* split = new QSplitter(Qt::Vertical, this);
    FTree = new QTreeView(split);
    FTree->setModel(FTreeModel);
    // Leaves only the name column in the tree.
    for (int c = 1; c < FTreeModel->columnCount(); ++c)
        FTree->hideColumn(c);
    FTree->setHeaderHidden(true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FList = new QTreeView(split);
    FList->setModel(FModel);
    // The list stays flat: a subfolder is opened by activating it, never by expanding it in place.
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double click is left out of the edit triggers since it activates an item, which opens a
    // folder.
    FList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    FList->setDragEnabled(true);
    FList->header()->setSortIndicatorShown(true);
    FList->setColumnWidth(ColName, 200);
    FList->setColumnWidth(ColSize, 60);
    FList->setColumnWidth(ColType, 120);
    FList->setColumnWidth(ColModified, 120);
    split->addWidget(FTree);
    split->addWidget(FList);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    // Only a person's click gets here. ShowFolderInTree changes the current node from code, which
    // emits no clicked(), so the two do not call each other in a circle.
    connect(FTree, &QTreeView::clicked, this,
            [this](const QModelIndex& Index) { BrowseTo(FTreeModel->filePath(Index)); });
    connect(FList, &QTreeView::activated, this, &TFtpLocalPane::ActivateListItem);

    // Must come before SetView, which checks an action and would find none in an empty FActions.
    BuildActions();
    // The list until the settings are applied as the window shows; the view stored there is
    // not this default's to overwrite.
    const int storedView = AppSettings.ftpMainLocalView;
    SetView(lpvList);
    AppSettings.ftpMainLocalView = storedView;
    LoadBookmarks();
}

TFtpLocalPane::~TFtpLocalPane() = default;

// Null when the value lies beyond the actions built so far; the callers here use the result
// unchecked.
QAction* TFtpLocalPane::Action(TLocalPaneAction Which) const {
    return FActions.value(int(Which));
}

// Row n of the table becomes FActions[n], and Action() looks there by enum value. The rows
// therefore have to stand in the order of TLocalPaneAction, and a new enum value needs its row at
// the same place.
void TFtpLocalPane::BuildActions() {
    struct TDef {
        TLocalPaneAction Which;
        const char* Caption;
        const char* Icon;
        std::function<void()> Run;
    };
    const TDef defs[] = {
        {TLocalPaneAction::Up, "&Up", "go-up", [this] { GoUp(); }},
        {TLocalPaneAction::CreateDir, "Cr&eate Dir", "folder-new", [this] { CreateDir(); }},
        {TLocalPaneAction::CreateFile, "Ne&w File...", "document-new", [this] { CreateNewFile(); }},
        {TLocalPaneAction::Refresh, "&Refresh", "view-refresh", [this] { RefreshList(); }},
        {TLocalPaneAction::Rename, "Re&name", "edit-rename", [this] { RenameSelected(); }},
        {TLocalPaneAction::Delete, "&Delete", "edit-delete", [this] { DeleteSelected(); }},
        {TLocalPaneAction::Upload, "&Upload Selected Files", "go-next",
         [this] {
             // Looked up when the command runs, so the owner may set the callback after the pane
             // is built; without one the command does nothing.
             if (OnUploadSelected)
                 OnUploadSelected();
         }},
        {TLocalPaneAction::ViewList, "List", nullptr, [this] { SetView(lpvList); }},
        {TLocalPaneAction::ViewDetails, "&Details", nullptr, [this] { SetView(lpvDetails); }},
        {TLocalPaneAction::SortName, "&Name", nullptr, [this] { SetSort(lpsName); }},
        {TLocalPaneAction::SortDate, "&Date", nullptr, [this] { SetSort(lpsDate); }},
        {TLocalPaneAction::SortType, "&Type", nullptr, [this] { SetSort(lpsType); }},
        {TLocalPaneAction::SortSize, "&Size", nullptr, [this] { SetSort(lpsSize); }},
        {TLocalPaneAction::Back, "Back", "go-previous", [this] { GoBack(); }},
        {TLocalPaneAction::Forward, "Forward", "go-next", [this] { GoForward(); }},
        {TLocalPaneAction::BookmarkAdd, "Add Path to Bookmarks", "bookmark-new",
         [this] { AddCurrentToBookmarks(); }},
        {TLocalPaneAction::BookmarksEdit, "Edit Bookmarks", nullptr, [this] { EditBookmarks(); }},
    };
    for (const TDef& def : defs) {
        auto* action = new QAction(QString::fromLatin1(def.Caption), this);
        if (def.Icon)
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(def.Icon)));
        // The connection keeps its own copy of Run, so it outlives the local table.
        connect(action, &QAction::triggered, this, def.Run);
        FActions << action;
    }
    // The shortcuts work only while the pane or a widget in it has the focus. With a window-wide
    // context, Delete pressed in another part of the window would reach the local files.
    Action(TLocalPaneAction::Refresh)->setShortcut(QKeySequence(Qt::Key_F5));
    Action(TLocalPaneAction::Refresh)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Action(TLocalPaneAction::Rename)->setShortcut(QKeySequence(Qt::Key_F2));
    Action(TLocalPaneAction::Rename)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Action(TLocalPaneAction::Delete)->setShortcut(QKeySequence::Delete);
    Action(TLocalPaneAction::Delete)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A widget shortcut belongs to the widgets its action was added to; being on the toolbar alone
    // would tie it to the toolbar's focus.
    for (QAction* action : std::as_const(FActions))
        addAction(action);

    // The groups are exclusive, so checking one action unchecks its neighbours; SetView and
    // SetSort only ever check the chosen one.
    auto* views = new QActionGroup(this);
    for (auto which : {TLocalPaneAction::ViewList, TLocalPaneAction::ViewDetails}) {
        Action(which)->setCheckable(true);
        views->addAction(Action(which));
    }
    auto* sorts = new QActionGroup(this);
    for (auto which : {TLocalPaneAction::SortName, TLocalPaneAction::SortDate,
                       TLocalPaneAction::SortType, TLocalPaneAction::SortSize}) {
        Action(which)->setCheckable(true);
        sorts->addAction(Action(which));
    }
    // setChecked() does not emit triggered(), so SetSort does not run here and the stored sort is
    // left alone.
    Action(TLocalPaneAction::SortName)->setChecked(true);

    FToolBar->addAction(Action(TLocalPaneAction::Back));
    FToolBar->addAction(Action(TLocalPaneAction::Forward));
    FToolBar->addAction(Action(TLocalPaneAction::Up));
    FToolBar->addAction(Action(TLocalPaneAction::Refresh));
    FToolBar->addSeparator();
    FToolBar->addAction(Action(TLocalPaneAction::CreateDir));
    FToolBar->addAction(Action(TLocalPaneAction::CreateFile));
    FToolBar->addAction(Action(TLocalPaneAction::Rename));
    FToolBar->addAction(Action(TLocalPaneAction::Delete));
    FToolBar->addSeparator();
    FToolBar->addAction(Action(TLocalPaneAction::Upload));

    auto* viewMenu = new QMenu(QStringLiteral("View"), this);
    viewMenu->addAction(Action(TLocalPaneAction::ViewList));
    viewMenu->addAction(Action(TLocalPaneAction::ViewDetails));
    viewMenu->addSeparator();
    viewMenu->addAction(Action(TLocalPaneAction::SortName));
    viewMenu->addAction(Action(TLocalPaneAction::SortDate));
    viewMenu->addAction(Action(TLocalPaneAction::SortType));
    viewMenu->addAction(Action(TLocalPaneAction::SortSize));
    auto* viewButton = new QToolButton(FToolBar);
    viewButton->setText(QStringLiteral("View"));
    viewButton->setIcon(QIcon::fromTheme(QStringLiteral("view-list-details")));
    viewButton->setMenu(viewMenu);
    viewButton->setPopupMode(QToolButton::InstantPopup);
    FToolBar->addWidget(viewButton);

    FBookmarksMenu = new QMenu(QStringLiteral("Bookmarks"), this);
    auto* bookmarksButton = new QToolButton(FToolBar);
    bookmarksButton->setText(QStringLiteral("Bookmarks"));
    bookmarksButton->setIcon(QIcon::fromTheme(QStringLiteral("bookmarks")));
    bookmarksButton->setMenu(FBookmarksMenu);
    bookmarksButton->setPopupMode(QToolButton::InstantPopup);
    FToolBar->addWidget(bookmarksButton);
    // Rebuilt each time it opens, so changes to FBookmarks need no further notice. clear() deletes
    // the folder items, which the menu owns, but not the two fixed actions, which belong to the
    // pane.
    connect(FBookmarksMenu, &QMenu::aboutToShow, this, [this] {
        FBookmarksMenu->clear();
        FBookmarksMenu->addAction(Action(TLocalPaneAction::BookmarkAdd));
        FBookmarksMenu->addAction(Action(TLocalPaneAction::BookmarksEdit));
        if (!FBookmarks.isEmpty())
            FBookmarksMenu->addSeparator();
        for (const QString& folder : std::as_const(FBookmarks)) {
            QAction* item = FBookmarksMenu->addAction(folder);
            // The folder is captured by value because FBookmarks may be changed or replaced while
            // the item exists.
            connect(item, &QAction::triggered, this, [this, folder] { OpenBookmark(folder); });
        }
    });
    // There is nowhere to go yet; ShowFolder sets both again after each change of folder.
    Action(TLocalPaneAction::Back)->setEnabled(false);
    Action(TLocalPaneAction::Forward)->setEnabled(false);
}

// ---- settings ------------------------------------------------------------------------------

void TFtpLocalPane::ApplySettings() {
    SetTreeRoot(AppSettings.FilexTreeRoot);
    SetShowHidden(AppSettings.ShowHiddenFiles);
    // Has to be set before the view is triggered below, since SetView gives this width to the
    // details view. A stored 240 is used as it is, a stored 0 becomes 180.
    FRememberedDetailsColWidth = AppSettings.ftpMainLocalFirstColWidth > 0
                                     ? AppSettings.ftpMainLocalFirstColWidth
                                     : DefaultFirstColWidth;
    // Applied as the person would pick them, so the actions' checks follow.
    Action(AppSettings.ftpMainLocalView == lpvDetails ? TLocalPaneAction::ViewDetails
                                                      : TLocalPaneAction::ViewList)
        ->trigger();
    // trigger() runs SetSort even when the action is already checked, so the list is sorted in any
    // case. An unknown stored value falls back to name.
    switch (AppSettings.ftpMainLocalSort) {
    case lpsDate:
        Action(TLocalPaneAction::SortDate)->trigger();
        break;
    case lpsType:
        Action(TLocalPaneAction::SortType)->trigger();
        break;
    case lpsSize:
        Action(TLocalPaneAction::SortSize)->trigger();
        break;
    default:
        Action(TLocalPaneAction::SortName)->trigger();
        break;
    }
}

// View and sort were stored when they changed, and a width is stored on leaving the details view.
// What remains is a width dragged while the details view is still showing; the list view's width
// is computed and not kept.
void TFtpLocalPane::SaveSettings() {
    // Only a width the person changed is written: a pane opened and closed again leaves the
    // setting as it was, unset included.
    if (FView == lpvDetails && FList->columnWidth(ColName) != FRememberedDetailsColWidth)
        AppSettings.ftpMainLocalFirstColWidth = FList->columnWidth(ColName);
}

// FView keeps the old view until the end, because the list branch has to know whether the details
// view is being left. Going back and forth keeps the width: dragged to 240 in details, it is
// remembered on the way to the list and given back on return.
void TFtpLocalPane::SetView(TLocalPaneView Value) {
    if (Value == lpvDetails) {
        FList->setHeaderHidden(false);
        FList->setColumnWidth(ColName, FRememberedDetailsColWidth);
        FList->setColumnHidden(ColSize, false);
        FList->setColumnHidden(ColType, true);
        FList->setColumnHidden(ColModified, false);
    } else {
        // Only the details view's width is remembered: a list's wide name column must not
        // become the next details view's.
        if (FView == lpvDetails && !FList->isHeaderHidden()) {
            FRememberedDetailsColWidth = FList->columnWidth(ColName);
            AppSettings.ftpMainLocalFirstColWidth = FRememberedDetailsColWidth;
        }
        FList->setHeaderHidden(true);
        for (int c : {ColSize, ColType, ColModified})
            FList->setColumnHidden(c, true);
        // The name column follows the list's width less 20, held between 100 and 400: a width of
        // 300 gives 280, 900 gives 400 and 50 gives 100.
        FList->setColumnWidth(ColName, std::max(std::min(400, FList->width() - 20), 100));
    }
    FView = Value;
    AppSettings.ftpMainLocalView = Value;
    // Checks without triggering, so a call from code updates the menu and does not run SetView
    // again.
    Action(Value == lpvDetails ? TLocalPaneAction::ViewDetails : TLocalPaneAction::ViewList)
        ->setChecked(true);
}

void TFtpLocalPane::SetSort(TLocalPaneSort Value) {
    FSort = Value;
    AppSettings.ftpMainLocalSort = Value;
    ApplySortToList();
    // Indexed by the sort value, so the entries have to keep the order of TLocalPaneSort.
    const TLocalPaneAction which[] = {TLocalPaneAction::SortName, TLocalPaneAction::SortDate,
                                      TLocalPaneAction::SortType, TLocalPaneAction::SortSize};
    Action(which[Value])->setChecked(true);
}

// setSortIndicator() only draws the arrow, as the view's own sorting is not switched on; the model
// has to be sorted separately. RefreshList uses this again with the remembered FSort.
void TFtpLocalPane::ApplySortToList() {
    FList->header()->setSortIndicator(ColumnOfSort(FSort), Qt::AscendingOrder);
    FModel->sort(ColumnOfSort(FSort), Qt::AscendingOrder);
}

// Turns the setting into a folder: blank means "/", the exact word "Desktop" the person's desktop
// folder, or the home folder when the system names none, and other text is a path. " /srv/www/ "
// gives "/srv/www".
QString TFtpLocalPane::TreeRoot() const {
    const QString setting = FTreeRootSetting.trimmed();
    if (setting.isEmpty())
        return QStringLiteral("/");
    if (setting == QLatin1String("Desktop")) {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return desktop.isEmpty() ? QDir::homePath() : Normalised(desktop);
    }
    return Normalised(setting);
}

void TFtpLocalPane::SetTreeRoot(const QString& Setting) {
    // Taken before FTreeRootSetting changes, as TreeRoot() reads it. Comparing folders rather than
    // settings leaves the tree untouched when two spellings mean the same root; the index test
    // lets the first call through even when the root is "/".
    const QString before = TreeRoot();
    FTreeRootSetting = Setting;
    const QString root = TreeRoot();
    if (root == before && FTree->rootIndex().isValid())
        return;
    FTree->setRootIndex(FTreeModel->index(root));
    if (!FFolder.isEmpty())
        ShowFolderInTree();
}

// Changes the two filters only; AppSettings.ShowHiddenFiles is left to the caller.
void TFtpLocalPane::SetShowHidden(bool Value) {
    FTreeModel->setFilter(FiltersOf(Value, true));
    FModel->setFilter(FiltersOf(Value, false));
}

// ---- the list's folder ----------------------------------------------------------------------

bool TFtpLocalPane::BrowseTo(const QString& Folder) {
    // False means the folder is empty, missing or not a folder, and the pane stays as it was. The
    // folder already shown answers true without callbacks or a history entry.
    const QString folder = Normalised(Folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    if (folder == FFolder)
        return true;
    ShowFolder(folder, true);
    return true;
}

// Expects an existing folder in normalised form, which its callers have checked. OnFolderChanging
// runs while FFolder is still the old folder and is skipped for the first one; OnFolderChanged
// runs last, when list, history and buttons already agree.
void TFtpLocalPane::ShowFolder(const QString& Folder, bool Record) {
    if (!FFolder.isEmpty() && OnFolderChanging)
        OnFolderChanging(FFolder, Folder);
    FFolder = Folder;
    FModel->setRootPath(Folder);
    FList->setRootIndex(FModel->index(Folder));
    // Items of the folder just left would otherwise stay selected, and SelectedPaths would hand
    // them to Delete or Upload.
    FList->selectionModel()->clear();
    ShowFolderInTree();
    BuildPathBar();
    if (Record) {
        // A new visit cuts off what lay ahead. With A, B, C and the index on B, going to D raises
        // the index to 2, keeps the first two entries and appends, which leaves A, B, D. A folder
        // that is already the current entry is not added twice.
        if (FHistoryIndex < 0 || FHistoryIndex >= FHistory.size() ||
            FHistory.at(FHistoryIndex) != Folder) {
            ++FHistoryIndex;
            FHistory = FHistory.mid(0, FHistoryIndex);
            FHistory << Folder;
        }
    }
    Action(TLocalPaneAction::Back)->setEnabled(CanGoBack());
    Action(TLocalPaneAction::Forward)->setEnabled(CanGoForward());
    Action(TLocalPaneAction::Up)->setEnabled(Folder != QLatin1String("/"));
    if (OnFolderChanged)
        OnFolderChanged(Folder);
}

// Opens the parents from the nearest up to the top, so the node can be seen before it is scrolled
// to. Without an index for the folder the tree stays as it is.
void TFtpLocalPane::ShowFolderInTree() {
    const QModelIndex node = FTreeModel->index(FFolder);
    if (!node.isValid())
        return;
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
        FTree->expand(up);
    FTree->setCurrentIndex(node);
    FTree->scrollTo(node);
}

void TFtpLocalPane::GoUp() {
    // path() gives the parent only because FFolder has no trailing slash: "/home/b" gives "/home".
    // Going through BrowseTo puts the parent into the history.
    if (!FFolder.isEmpty() && FFolder != QLatin1String("/"))
        BrowseTo(QFileInfo(FFolder).path());
}

void TFtpLocalPane::RefreshList() {
    if (FFolder.isEmpty())
        return;
    // The model watches its folders, but a folder on a network file system may not tell it;
    // setting the root afresh rereads it.
    FModel->setRootPath(QString());
    // The model ignores a root path it already has, which is why the empty one is set first. The
    // list then needs its root index again.
    FModel->setRootPath(FFolder);
    FList->setRootIndex(FModel->index(FFolder));
    ApplySortToList();
}

// Pairs of caption and target folder: "/home/b" gives "/" to "/", "home" to "/home" and "b" to
// "/home/b". The root folder gives the first pair alone, and no folder gives none.
QList<QPair<QString, QString>> TFtpLocalPane::PathBarItems() const {
    QList<QPair<QString, QString>> items;
    if (FFolder.isEmpty())
        return items;
    items << qMakePair(QStringLiteral("/"), QStringLiteral("/"));
    QString link;
    for (const QString& piece : FFolder.split(u'/', Qt::SkipEmptyParts)) {
        link += u'/' + piece;
        items << qMakePair(piece, link);
    }
    return items;
}

void TFtpLocalPane::BuildPathBar() {
    while (QLayoutItem* item = FPathLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [caption, link] : PathBarItems()) {
        auto* button = new QToolButton(FPathBar);
        button->setAutoRaise(true);
        button->setText(caption);
        button->setToolTip(link);
        connect(button, &QToolButton::clicked, this, [this, link] { BrowseTo(link); });
        FPathLayout->addWidget(button);
    }
    // Pushes the buttons to the left instead of spreading them over the bar.
    FPathLayout->addStretch(1);
}

// ---- history --------------------------------------------------------------------------------

bool TFtpLocalPane::CanGoBack() const {
    // The index names the shown entry. With three entries and the index at 2, back is possible and
    // forward is not; a single entry allows neither.
    return 0 < FHistoryIndex && FHistoryIndex < FHistory.size();
}

bool TFtpLocalPane::CanGoForward() const {
    return FHistoryIndex + 1 < FHistory.size();
}

void TFtpLocalPane::GoBack() {
    if (!CanGoBack())
        return;
    // Moved before ShowFolder, which enables the Back and Forward buttons from it. Passing false
    // keeps the later entries, so Forward can return to them.
    --FHistoryIndex;
    if (QFileInfo(FHistory.at(FHistoryIndex)).isDir())
        ShowFolder(FHistory.at(FHistoryIndex), false);
    else
        ++FHistoryIndex; // a folder removed since is ignored
}

void TFtpLocalPane::GoForward() {
    // The mirror of GoBack: when the next folder is gone the step is taken back, so the index
    // still names the folder shown.
    if (!CanGoForward())
        return;
    ++FHistoryIndex;
    if (QFileInfo(FHistory.at(FHistoryIndex)).isDir())
        ShowFolder(FHistory.at(FHistoryIndex), false);
    else
        --FHistoryIndex;
}

// ---- bookmarks ------------------------------------------------------------------------------

void TFtpLocalPane::LoadBookmarks() {
    // The setting is one text with "|" between the folders; empty pieces are dropped, so "/a||/b"
    // gives two bookmarks.
    FBookmarks = FtpSettings.LocalBookmarks.split(u'|', Qt::SkipEmptyParts);
}

// Stores the list at once. The whole of FtpSettings is handed to SaveFtpSettings, so other changes
// made to it in memory go along.
void TFtpLocalPane::WriteBookmarks() {
    FBookmarks.removeAll(QString());
    FtpSettings.LocalBookmarks = FBookmarks.join(u'|');
    SaveFtpSettings(FtpSettings, PortableMode);
}

void TFtpLocalPane::AddCurrentToBookmarks() {
    if (FFolder.isEmpty())
        return;
    if (!FBookmarks.contains(FFolder))
        FBookmarks << FFolder;
    WriteBookmarks();
}

void TFtpLocalPane::EditBookmarks() {
    TfrmBookmarks dialog(this);
    // The dialog works on a copy in WorkItems. Its result is not looked at: whatever WorkItems
    // holds on closing becomes the list and is saved.
    QStringList items = FBookmarks;
    items.removeAll(QString());
    dialog.WorkItems = items;
    ExecModal(dialog);
    FBookmarks = dialog.WorkItems;
    WriteBookmarks();
}

// False for a folder that no longer exists; its bookmark stays in the list.
bool TFtpLocalPane::OpenBookmark(const QString& Folder) {
    return QFileInfo(Folder).isDir() && BrowseTo(Folder);
}

// ---- the selection and the commands on it --------------------------------------------------

QStringList TFtpLocalPane::SelectedPaths() const {
    // One index per selected row. The selection model gives them in no promised order, so they are
    // sorted by row to match the list from top to bottom.
    QModelIndexList rows = FList->selectionModel()->selectedRows(ColName);
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    QStringList paths;
    for (const QModelIndex& row : std::as_const(rows))
        paths << FModel->filePath(row);
    return paths;
}

void TFtpLocalPane::SelectPath(const QString& Path) {
    const QModelIndex index = FModel->index(Path);
    if (!index.isValid())
        return;
    // Rows is needed because SelectedPaths counts only rows selected over all their columns.
    FList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    FList->scrollTo(index);
}

void TFtpLocalPane::ActivateListItem(const QModelIndex& Index) {
    // Activating a file does nothing here.
    if (FModel->isDir(Index))
        BrowseTo(FModel->filePath(Index));
}

// Returns the new file's path, or an empty string when the prompt was cancelled, the name was
// blank or the file could not be made. A blank name ends quietly, like Cancel.
QString TFtpLocalPane::CreateNewFile() {
    if (FFolder.isEmpty())
        return QString();
    QString name;
    if (!InputValue(QStringLiteral("Create File"),
                    QStringLiteral("Enter file name with extension."), name))
        return QString();
    name = name.trimmed();
    if (name.isEmpty())
        return QString();
    return CreateFileNamed(name);
}

QString TFtpLocalPane::CreateFileNamed(const QString& Name) {
    // The name is tested before it is joined to the folder, because filePath() returns an absolute
    // name unchanged and the file would land elsewhere.
    if (FFolder.isEmpty() || !IsSafeLocalName(Name)) {
        AskUser(AppTitle, QStringLiteral("Please specify a valid filename."), QMessageBox::Critical,
                QMessageBox::Ok);
        return QString();
    }
    const QString path = QDir(FFolder).filePath(Name);
    // Writing the empty text below would wipe an existing file, so a taken name ends here; a
    // folder of that name counts too.
    if (QFileInfo::exists(path)) {
        AskUser(AppTitle, QStringLiteral("The file %1 already exists.").arg(path),
                QMessageBox::Critical, QMessageBox::Ok);
        return QString();
    }
    QString error;
    if (!SaveTextToFile(QString(), path, EncodingFromCode(AppSettings.DefaultEncoding), &error)) {
        AskUser(AppTitle, QStringLiteral("Could not create %1.\n\n%2").arg(path, error),
                QMessageBox::Critical, QMessageBox::Ok);
        return QString();
    }
    // The list is reread first, so that SelectPath looks for the file in a fresh model.
    RefreshList();
    SelectPath(path);
    FList->setFocus();
    return path;
}

QString TFtpLocalPane::CreateDir() {
    if (FFolder.isEmpty())
        return QString();
    QDir dir(FFolder);
    QString name = QStringLiteral("New Folder");
    // Tries "New Folder", then "New Folder (2)" and so on; with both of these taken the new one is
    // "New Folder (3)". A file of the same name counts as taken.
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    // Made through the model rather than QDir, because the index it returns is needed to open the
    // name for editing.
    const QModelIndex made = FModel->mkdir(FModel->index(FFolder), name);
    if (!made.isValid()) {
        AskUser(AppTitle, QStringLiteral("Could not create the folder %1.").arg(dir.filePath(name)),
                QMessageBox::Critical, QMessageBox::Ok);
        return QString();
    }
    SelectPath(dir.filePath(name));
    FList->edit(made);
    // The path as created: the editor has only just opened, so a name typed there is not in it.
    return dir.filePath(name);
}

void TFtpLocalPane::RenameSelected() {
    // Only a single row can be renamed. The model renames the file on disk when the editor is
    // confirmed.
    const QModelIndexList rows = FList->selectionModel()->selectedRows(ColName);
    if (rows.size() == 1)
        FList->edit(rows.first());
}

void TFtpLocalPane::DeleteSelected() {
    // Held as path strings, which stay good while deleting changes the rows of the list.
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    const QString question =
        paths.size() == 1 ? QStringLiteral("Move %1 to the trash?").arg(paths.first())
                          : QStringLiteral("Move these %1 items to the trash?").arg(paths.size());
    if (AskUser(AppTitle, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    QStringList failed;
    // One failure does not stop the rest. The failed paths are gathered and shown in one message
    // after the list has been reread.
    for (const QString& path : paths) {
        if (!DeleteFileToRecycleBin(path))
            failed << path;
    }
    RefreshList();
    if (!failed.isEmpty())
        AskUser(AppTitle,
                QStringLiteral("Could not move to the trash:\n%1").arg(failed.join(u'\n')),
                QMessageBox::Critical, QMessageBox::Ok);
}

void TFtpLocalPane::SetUploadEnabled(bool Value) {
    // Works on the action, so the toolbar button goes grey with it.
    Action(TLocalPaneAction::Upload)->setEnabled(Value);
}
