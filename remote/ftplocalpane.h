#pragma once
// The local half of the Browse FTP window: a folder tree and a file list over one
// QFileSystemModel, with the pane's own toolbar, path bar, history and bookmarks. The window
// embeds it, feeds it the settings on show and reads them back on close, and listens to its
// folder changes (synchronized browsing, the project's browse folder) and its "Upload Selected
// Files". Every folder is an absolute local path without a trailing "/" ("/" for the root).
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QFileSystemModel;
class QHBoxLayout;
class QMenu;
class QModelIndex;
class QToolBar;
class QTreeView;

// The local list's view and sort as the settings keep them ("ftpMainLocalView",
// "ftpMainLocalSort"); the numbers are stored.
enum TLocalPaneView : int { lpvList = 0, lpvDetails = 1 };
enum TLocalPaneSort : int { lpsName = 0, lpsDate = 1, lpsType = 2, lpsSize = 3 };

// The pane's commands, for the window's menus and shortcuts.
enum class TLocalPaneAction {
    Up,
    CreateDir,
    CreateFile,
    Refresh,
    Rename,
    Delete,
    Upload,
    ViewList,
    ViewDetails,
    SortName,
    SortDate,
    SortType,
    SortSize,
    Back,
    Forward,
    BookmarkAdd,
    BookmarksEdit
};

class TFtpLocalPane : public QWidget {
    Q_OBJECT
public:
    explicit TFtpLocalPane(QWidget* AParent = nullptr);
    ~TFtpLocalPane() override;

    QTreeView* FolderTree() const { return FTree; }
    QTreeView* FileList() const { return FList; }
    QFileSystemModel* Model() const { return FModel; }
    QToolBar* ToolBar() const { return FToolBar; }
    QAction* Action(TLocalPaneAction Which) const;

    // ---- settings
    // On show: the tree root ("FilexTreeRoot": empty shows "/", "Desktop" the desktop folder,
    // anything else that folder), hidden files ("ShowHiddenFiles"), the first column's details
    // width ("ftpMainLocalFirstColWidth", 180 when 0), the view and the sort from AppSettings.
    void ApplySettings();
    // On close: the details view's first column width goes back to "ftpMainLocalFirstColWidth".
    void SaveSettings();
    TLocalPaneView View() const { return FView; }
    // Stores the view in "ftpMainLocalView"; details shows "Size" and "Modified".
    void SetView(TLocalPaneView Value);
    TLocalPaneSort Sort() const { return FSort; }
    // Sorts ascending by the matching column and stores it in "ftpMainLocalSort".
    void SetSort(TLocalPaneSort Value);
    // Where the tree starts and whether hidden files are listed.
    QString TreeRoot() const;
    void SetTreeRoot(const QString& Setting);
    void SetShowHidden(bool Value);

    // ---- the list's folder
    QString CurrentFolder() const { return FFolder; }
    // Browses the list to Folder; false (nothing changes) when it is not an existing folder.
    bool BrowseTo(const QString& Folder);
    void GoUp();
    void RefreshList();
    // The path bar's items: caption and the folder it browses to, root first.
    QList<QPair<QString, QString>> PathBarItems() const;

    // ---- history
    QStringList History() const { return FHistory; }
    int HistoryIndex() const { return FHistoryIndex; }
    bool CanGoBack() const;
    bool CanGoForward() const;
    void GoBack();
    void GoForward();

    // ---- bookmarks (FtpSettings.LocalBookmarks, the folders joined with "|")
    QStringList Bookmarks() const { return FBookmarks; }
    // Reads them from the FTP settings (empty pieces skipped).
    void LoadBookmarks();
    // The list's folder; one already listed keeps its place. Written back at once.
    void AddCurrentToBookmarks();
    // The bookmarks dialog on a copy; written back afterwards.
    void EditBookmarks();
    // Browses there when the folder exists; false otherwise.
    bool OpenBookmark(const QString& Folder);

    // ---- the selection and the commands on it
    // The selected items' paths in the list's order.
    QStringList SelectedPaths() const;
    // Selects exactly the item at Path (when listed) and makes it current.
    void SelectPath(const QString& Path);
    // Asks for a name ("Create File") and writes an empty file in the default document
    // encoding into the list's folder; selects it. The file's path, or empty.
    QString CreateNewFile();
    // The same with the name given; empty when the name is not a plain file name or the write
    // failed (the error is shown).
    QString CreateFileNamed(const QString& Name);
    // A new folder "New Folder" (" (2)" and so on when taken), then its name edited in place.
    QString CreateDir();
    // Edits the one selected item's name in place.
    void RenameSelected();
    // Moves the selected items into the desktop's trash after asking; the paths that could not
    // be moved are reported.
    void DeleteSelected();
    // The pane's "Upload Selected Files" follows the remote side's idle state.
    void SetUploadEnabled(bool Value);

    // ---- events for the window
    // The list's folder is about to change (not on the first browse): synchronized browsing.
    std::function<void(const QString& OldFolder, const QString& NewFolder)> OnFolderChanging;
    // The list's folder changed (the project's browse folder follows it).
    std::function<void(const QString& Folder)> OnFolderChanged;
    // "Upload Selected Files" on the pane's toolbar.
    std::function<void()> OnUploadSelected;

private:
    void BuildActions();
    void BuildPathBar();
    void ApplySortToList();
    void ShowFolder(const QString& Folder, bool Record);
    void ShowFolderInTree();
    void WriteBookmarks();
    void ActivateListItem(const QModelIndex& Index);

    QFileSystemModel* FModel = nullptr;
    QFileSystemModel* FTreeModel = nullptr; // folders only
    QTreeView* FTree = nullptr;
    QTreeView* FList = nullptr;
    QToolBar* FToolBar = nullptr;
    QWidget* FPathBar = nullptr;
    QHBoxLayout* FPathLayout = nullptr;
    QMenu* FBookmarksMenu = nullptr;
    QList<QAction*> FActions;
    QString FFolder;
    QString FTreeRootSetting;
    QStringList FHistory;
    int FHistoryIndex = -1;
    QStringList FBookmarks;
    TLocalPaneView FView = lpvList;
    TLocalPaneSort FSort = lpsName;
    int FRememberedDetailsColWidth = 180;
};
