#pragma once
// "Find in Files" / "Replace in Files": finds a text or a regular expression in the files of a
// folder tree or of the current project, lists the matches per file in the Output panel (for
// confirmed replacement in Replace mode), or replaces all matches in the files at once; and
// runs the project's TODO list. One dialog lives for the program's lifetime; its fields are
// the find-in-files search state, which the docked find-in-files bar copies in and out.
//
// A run works on a worker thread (TFileSearchJob): the dialog and the bar keep their run
// buttons disabled until it ends, Cancel stops it within a file, and the results reach the
// Output panel in batches. Nothing pumps the event loop.
#include "search/filesearch.h"
#include "search/finddialog.h"
#include "search/projectfolder.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolBar;
class QToolButton;
class TPopupLookupPanel;

class TfmFindInFiles : public TSearchDialog, public TDialogInstance<TfmFindInFiles> {
    Q_OBJECT
public:
    explicit TfmFindInFiles(QWidget* Parent = nullptr);
    ~TfmFindInFiles() override;

    // ---- state ----
    bool Replace = false;
    bool LastSearchedFolder = false;

    // ---- entry points ----
    // "&Find", "&Replace" and "Replace &All" (search type 0, 1, 2); the docked bar presses them
    // through here too.
    void btnFindClick(QObject* Sender);
    void ExecuteSearch(TFileSearchType SearchType);
    // The TODO list of a project.
    void ToDoSearch(const TSearchProject& Project);
    // "Current project" applied (its folder, and with MustSetFilter its file types), or
    // "Folder" back when no project loads.
    void ApplyFindInProject(bool MustSetFilter);
    void InitiateControlValues();
    void AlignControls(TSearchDialogLayout Layout);
    void UpdateLayout();
    // The run buttons enabled exactly when the find field and the folder field hold text.
    void ReEnable();
    bool Running() const;
    // Raises the stop flag of a run.
    void StopSearch();
    // Waits for a run to end and hands on what it left (tests).
    void WaitForRun();
    void SetFindText(const QString& Text);
    // "Browse": the folder chooser from Field's folder; a chosen folder goes into Field.
    static void ChooseFolder(QComboBox* Field);

    // The folder and filter histories for the environment's save.
    QStringList FolderHistory() const;
    QStringList FilterHistory() const;

    // ---- controls ----
    QComboBox* edDirectory;
    QComboBox* edFilter;
    QRadioButton* rbProject;
    QRadioButton* rbFolder;
    QCheckBox* cbSubfolders;
    QWidget* pnlOptions;
    QCheckBox* cbAdvResults;
    QCheckBox* cbClose;
    QPushButton* btnFind;
    QPushButton* btnReplace;
    QPushButton* btnReplaceAll;
    QPushButton* btnClose;
    QPushButton* btnBrowse;
    QPushButton* btnMulti;
    QPushButton* btnHelp;
    QProgressBar* Progress;
    QToolBar* SideBar;
    QAction* tbFind;
    QAction* tbReplace;
    QAction* tbFindInFiles;
    QAction* tbReplaceInFiles;
    QAction* tbDock;

    struct THooks {
        // A message box (caption, text); none: the program's information message.
        std::function<void(const QString& Caption, const QString& Text)> OnMessage;
        // The Replace All question: true to go on. None: a question box.
        std::function<bool()> OnConfirmReplaceAll;
        // The Output panel shown (made when needed).
        std::function<void()> OnShowOutputPanel;
        // The folder chooser: true and the folder when one was chosen.
        std::function<bool(QString& Folder)> OnBrowseFolder;
        // Runs a command of the table by name (the side toolbar).
        std::function<void(const QString& Name)> OnRunCommand;
        // The find-in-files commands enabled or not (off during the TODO list).
        std::function<void(bool Enabled)> OnEnableCommands;
        // "Dock": the docked find-in-files bar shown in the Search panel.
        std::function<void()> OnDock;
        // A run ended (also after an error): the docked bar takes the dialog's state back.
        std::function<void()> OnRunEnded;
    };

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void reject() override;

private:
    void Message(const QString& Caption, const QString& Text) const;
    void SetRunning(bool Running);
    void RunBatch(std::vector<TFileSearchResult>& Batch);
    void RunFinished(const TFileSearchSummary& Summary);
    void MultiClick();
    void BrowseClick();
    void SideToolbarClick(QAction* Action);

    TFileSearchJob* FJob;
    TFileSearchType FRunType = fstFind;
    bool FCloseAfterRun = false;
    int FListed = 0;
    // The root of the project last offered as the folder to look in.
    QString FOfferedProjectRoot;
    int FExcluded = 0;
    bool FAdvanced = true;
    // A Replace All run has listed a file it left as it was.
    bool FRefusalsListed = false;
};

// The current project's root folder shown in Directory and locked with Browse, and its file
// types put in Filter when MustSetFilter: what both find-in-files forms show for "current
// project". False, with nothing changed, when no project is open.
bool ShowCurrentProjectFolder(QComboBox* Directory, QWidget* Browse, QComboBox* Filter,
                              bool MustSetFilter);
