#pragma once
// The File Explorer panel: the Folders and Project views (a folder tree above a file list, with
// the view's filters and exclusions), the FTP view (TFilexFtpView) on its own page, and the
// insertion of references to files into the active document.
//
// The tree and the list are views of the file system model, each through its own filter
// (TFilexFilter); the model lists folders on its own threads and watches them for changes.
#include "remote/filexfilter.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QActionGroup;
class QFileSystemModel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QTreeView;
class TFilexFtpView;

// A file system model seen through a File Explorer filter, sorted by the list's columns
// (folders first) and dragged out as the panel's items.
class TFilexProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TFilexProxy(QFileSystemModel* Source, QObject* Parent);
    void SetFilter(const TFilexFilterState& State);
    const TFilexFilter& Filter() const { return FFilter; }
    QFileSystemModel* Files() const { return FFiles; }
    QString FilePath(const QModelIndex& Index) const;
    bool IsFolder(const QModelIndex& Index) const;
    QModelIndex IndexOf(const QString& Path) const;

    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    QStringList mimeTypes() const override;

protected:
    bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override;
    bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
    QFileSystemModel* FFiles;
    TFilexFilter FFilter;
};

class TpnFilex : public QWidget {
    Q_OBJECT
public:
    explicit TpnFilex(QWidget* Parent = nullptr);
    ~TpnFilex() override;
    // The one panel, null before it is made and after it is gone.
    static TpnFilex* Instance();

    // Roots the Project view at the named project; false (nothing changed) without it.
    bool ActivateProject(const QString& Name);
    void RefreshOptions();
    void RefreshFileExplorer();
    void RememberLastFolder();
    void RememberProjectLastFolder();
    // Switches to the view whose bottom button is checked; Sender null when called from code
    // (the folder of the view left is then not remembered).
    void cmdLocalClick(QObject* Sender);
    // "Activate Folder of Current File".
    void CmdCurrDirExecute();
    // A file dragged from the tree (FromTree) or the list dropped on the active document.
    void DragIn(bool FromTree);
    // The same for the path a drag carried.
    void DragInPath(const QString& Path);
    void ExplorerOpenFile(const QString& FileName, bool ExecImages);
    // Back to the Folders view (the current project went away).
    void ShowFolders();

    TFilexFtpView* FtpView() const { return FFtpView; }

    // ---- the state the commands and the tests read
    enum TViewMode { vmCombined = 0, vmList = 1, vmTree = 2 };
    enum TPanelView { pvFolders, pvProject, pvFtp };
    TViewMode ViewMode() const;
    TPanelView CurrentView() const { return FView; }
    QString TreeRootPath() const { return FTreeRoot; }
    QString ListRootPath() const { return FListRoot; }
    // The tree's selected (current) path; empty without one.
    QString TreeSelectedPath() const;
    // The list's selected path; empty without one.
    QString ListSelectedPath() const;
    // The rows the list shows in its folder, in order (names).
    QStringList ListNames() const;
    // The names of the tree's folder children of Folder as shown (the folder fetched first).
    QStringList TreeNames(const QString& Folder) const;
    void TreeBrowseTo(const QString& Path);
    void ListBrowseTo(const QString& Folder);
    // Selects a file of the list's folder (or the tree's, in the Tree view).
    void SelectInList(const QString& Path);
    QTreeView* ShellTree() const { return FShellTree; }
    QTreeView* FileList() const { return FFileList; }
    TFilexProxy* TreeProxy() const { return FTreeProxy; }
    TFilexProxy* ListProxy() const { return FListProxy; }
    QMenu* FileMenu() const { return FFileMenu; }
    QString CurrentFileFilter;
    QStringList CurrentExcludeFilters;
    bool FlagMenuFromTree = false;
    bool FlagAlreadyShown = false;
    bool FlagDoResort = false;
    int RememberedDetailsColWidth = 200;

    // "&Insert" on the selection of the menu's control.
    void InsertFromMenu();
    void NewFileClick();
    void SetFileSort(int N);
    void ApplyFileSort();
    void ApplyDetails();

    // The main window's project menu, shown by the "Projects" item (empty: none).
    static std::function<QMenu*()> OnProjectMenu;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateActions();
    void CreateMenus();
    void SetTreeRoot(const QString& Path, int Kind);
    void SetListRoot(const QString& Folder);
    void UpdateFilters();
    QString FilterBaseFolder() const;
    void ApplyViewMode();
    void ApplyHiddenFilesOption();
    void EnterProjectView();
    void EnterFoldersView();
    void SetProjectActionsVisible(bool Project, bool Folders);
    void TreeDblClick();
    void ListDblClick();
    void TreeCurrentChanged();
    void ShowContextMenu(bool FromTree, const QPoint& Pos);
    QString MenuSelectedPath() const;
    void FitNameColumn();
    void SortFromHeader(int Section, Qt::SortOrder Order);
    void UpOneLevel();
    void MakeDir();
    void ShowInFileManager();
    void CutCopy(bool Cut);
    void DeleteSelection();
    void RenameSelection();
    void ShowProperties();
    void PopupProjectMenu();
    QString RememberedFolder() const;

    TFilexFtpView* FFtpView = nullptr;
    QStackedWidget* FPages = nullptr;
    QSplitter* FFileSplitter = nullptr;
    QToolBar* FToolbar = nullptr;
    QToolBar* FBottomBar = nullptr;
    QFileSystemModel* FTreeModel = nullptr;
    QFileSystemModel* FListModel = nullptr;
    TFilexProxy* FTreeProxy = nullptr;
    TFilexProxy* FListProxy = nullptr;
    QTreeView* FShellTree = nullptr;
    QTreeView* FFileList = nullptr;
    QMenu* FFileMenu = nullptr;
    QMenu* FFileViewMenu = nullptr;
    QMenu* FTreeViewMenu = nullptr;
    QString FTreeRoot;
    // The folder the tree was last browsed to: its folders load and sort after the browse, and
    // each time one of them does, the tree scrolls to it again while it is still current.
    QString FTreeScrollTarget;
    int FTreeRootKind = 0; // 0 the file system, 1 the desktop, 2 a folder of our own
    QString FListRoot;
    TPanelView FView = pvFolders;
    bool FApplyingSort = false;
    bool DragStartedOnFileList = false;
    bool DragStartedOnShellTree = false;

public:
    // The panel's commands, named as their actions.
    QAction* cmdProject = nullptr;
    QAction* cmdLocal = nullptr;
    QAction* cmdFTP = nullptr;
    QAction* CmdUp = nullptr;
    QAction* CmdMakeDir = nullptr;
    QAction* CmdViewCombined = nullptr;
    QAction* CmdViewList = nullptr;
    QAction* CmdViewTree = nullptr;
    QAction* CmdViewDetails = nullptr;
    QAction* CmdOptions = nullptr;
    QAction* CmdCurrDir = nullptr;
    QAction* CmdWinExplorer = nullptr;
    QAction* ProjectMenu = nullptr;
    QAction* CmdPublish = nullptr;
    QAction* CmdNewFile = nullptr;
    QAction* CmdCompareWithRemote = nullptr;
    QAction* CmdPublishFile = nullptr;
    QAction* CmdPublishDir = nullptr;
    QAction* CmdReloadFile = nullptr;
    QAction* CmdReloadDir = nullptr;
    QAction* CmdDeleteProjectFile = nullptr;
    QAction* CmdByName = nullptr;
    QAction* CmdByDate = nullptr;
    QAction* CmdByType = nullptr;
    QAction* CmdBySize = nullptr;
    QAction* pmiOpen = nullptr;
    QAction* pmiInsert = nullptr;
    QAction* pmiCut = nullptr;
    QAction* pmiCopy = nullptr;
    QAction* pmiDelete = nullptr;
    QAction* pmiRename = nullptr;
    QAction* pmiShellMenu = nullptr;
    QAction* pmiProperties = nullptr;
};

// An <img> tag (or url() in CSS) for FileName inserted into the active document.
void InsertImageReference(const QString& FileName);
// The extensions the panel treats as pictures (".png", ".jpg", ".jpeg", ".gif", ".bmp",
// ".webp"; letter case ignored).
bool IsFilexImageFile(const QString& FileName);
