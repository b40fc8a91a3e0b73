#pragma once
// The project manager and the project properties dialogs, and the new and edit operations that
// fill the properties dialog from projects.ini and write it back.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;
class QFileSystemModel;
class QTreeWidget;

// What the dialogs ask of the desktop, each through one hook so that tests answer in the user's
// place. Empty hooks: the folder dialog (BrowseForFolder), a file dialog for several files.
struct TProjectDialogHooks {
    // A folder; Folder is where it starts. True with Folder set when one was chosen.
    std::function<bool(QString& Folder, const QString& Title, bool AllowNewFolder)> BrowseFolder;
    // Files chosen in a dialog that starts in StartFolder; empty on cancel.
    std::function<QStringList(const QString& StartFolder)> ChooseFiles;
    // The code-index build of a project's library settings (ScanProject).
    std::function<void(const QString& Name, const QString& FileTypes, const QString& Folders,
                       const QStringList& Excludes, const QString& Root)>
        ScanLibraries;
};
TProjectDialogHooks& ProjectDialogHooks();

// "Add Excluded Files or Folders": folders below the project root, or masks for every folder.
class TfmProjectAddExclude : public QDialog {
public:
    TfmProjectAddExclude(const QString& Root, QWidget* Parent);

    // The lines the exclusion list gets on OK: "<relative folder>\<masks>" for each selected
    // folder, or the masks alone for all folders.
    QStringList ExcludeLines() const;
    // Selects the folder (absolute path) in the tree, adding it to the selection.
    void SelectFolder(const QString& Folder);

    QRadioButton* rbAll;
    QRadioButton* rbThis;
    QTreeView* tvFolders;
    QComboBox* edFileTypes;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void UpdateTree();
    void Confirm();

    QString FRoot;
    QFileSystemModel* FModel;
};

// "Project Properties": every field of one project on five pages. It writes nothing to
// projects.ini itself; NewProjectDialog and EditProjectDialog read it back.
class TfmProjectEditor : public QDialog {
public:
    explicit TfmProjectEditor(QWidget* Parent);

    // A new project: the library list follows the root folder and a code-index build is due on
    // OK.
    void SetNewProjectProperties();
    // True when the root field names an existing folder; otherwise beeps and shows the root.
    bool CheckRootFolder();
    // The exclusion and library lists as one line each.
    QStringList ExcludeItems() const;
    QStringList LibraryItems() const;
    void SetExcludeItems(const QStringList& Items);
    void SetLibraryItems(const QStringList& Items);

    // Buttons' work, also reachable from tests without their modal children.
    void AddLibraryFolder();
    void RemoveLibraryFolder();
    void RefreshLibraryData();
    void AddExcludeFolder();
    void AddExcludeFiles();
    void RemoveExcludes();
    void BrowseRoot();

    bool UntouchedLibraryPaths() const { return FUntouchedLibraryPaths; }
    bool NeedRefreshLibs() const { return FFlagNeedRefreshLibs; }
    QString PrevName() const { return FPrevName; }

    QTabWidget* PageControl;
    QWidget* tsGeneral;
    QWidget* tsExcludes;
    QWidget* tsPublish;
    QWidget* tsLibrary;
    QWidget* tsAI;
    QLineEdit* edName;
    QLineEdit* edRoot;
    QPushButton* btnBrowse;
    QComboBox* edFileTypes;
    QListWidget* lbExcludes;
    QPushButton* btnAddPath;
    QPushButton* btnAddFile;
    QPushButton* btnRemovePath;
    QLineEdit* edFtpFolder;
    QPushButton* btnFTP;
    QListWidget* lbLibraryPaths;
    QPushButton* btnAdd;
    QPushButton* btnRemoveLib;
    QPushButton* btnRefresh;
    QPlainTextEdit* edAIProjectContext;
    QPushButton* btnHelp;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void RootChanged();
    void Confirm();
    void Refuse(const QString& Text, QLineEdit* Field);

    QString FPrevName;
    bool FFlagNeedRefreshLibs = false;
    bool FFlagShown = false;
    bool FUntouchedLibraryPaths = false;
    QString FFilesFolder;
};

// "Projects": the list of projects with New, Edit and Delete.
class TfmProjects : public QDialog {
public:
    explicit TfmProjects(QWidget* Parent);

    void NewClicked();
    void EditClicked();
    void DeleteClicked();

    QTreeWidget* lvProjects;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnOK;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SelectionChanged();
    void AddItem(const QString& Name);
};

// A stored "|"-list from a list's lines: each line followed by "|" (a line break inside a line
// too).
QString JoinDialogList(const QStringList& Lines);

// The properties dialog for a new project, written on OK; Name receives it. False on Cancel.
bool NewProjectDialog(QString& Name);
// The properties dialog for Name, written on OK (renamed: Name receives the new name). When Name
// is the current project, the current project follows a rename. False on Cancel.
bool EditProjectDialog(QString& Name);
// The project manager, modal.
void ManageProjectsDialog();
