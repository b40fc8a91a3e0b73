#pragma once
// The AI prompt dialog: the small stay-on-top window in which the person types a request for the
// AI assistant, picks its kind (Ask Anything, Write Code, Modify, Followup) and engine, attaches
// files (the Add Files picker, dropped files, a pasted image) and uses saved or recent prompts.
// The one shared dialog opens from the AI commands (ShowAIPromptDialog); a separate copy that
// frees itself on close hands its text to a callback instead of making a request
// (ShowCustomPromptDialog). The prompts live in "savedaiprompts.ini" in the settings folder and
// are edited in the Saved Prompts dialog. User-interface thread only.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class TfmAIAddFile;

struct TSavedPrompt {
    QString Name;
    QString Prompt;
};
using TSavedPromptArr = std::vector<TSavedPrompt>;
// Receives the submitted text and the files to send with it.
using TSubmitCallback = std::function<void(const QString& Text, const QStringList& Files)>;

// ---- the prompt file ---------------------------------------------------------------------------

// "savedaiprompts.ini" in the settings folder.
QString SavedPromptsFileName();
// Both lists as the file holds them ("Save 1", "Save 2", ... and "Recent 1", ...; each list ends
// at the first missing number). A file that cannot be read gives empty lists.
void LoadPromptFile(TSavedPromptArr& Saved, TSavedPromptArr& Recent);
// Rewrites the "Save " sections (and erases those beyond the list); tried three times, 50 ms
// apart. Throws ETextFileError when the last attempt fails.
void WriteSavedPromptFile(const TSavedPromptArr& Saved);
// Rewrites the "Recent " sections, once. Throws ETextFileError when it fails.
void WriteRecentPromptFile(const TSavedPromptArr& Recent);
// The name a prompt gets in the recent list: without CR, LF and tabs; more than 20 characters
// become the first 17 followed by "...".
QString RecentPromptName(const QString& Prompt);
// Prompt at the top of Recent: moved there when the list holds the same text, else put in front
// (the list keeps at most 10 entries).
void PushRecentPrompt(TSavedPromptArr& Recent, const QString& Prompt);

// ---- the dialogs -------------------------------------------------------------------------------

class TfmAIPrompt : public QDialog {
    Q_OBJECT
public:
    explicit TfmAIPrompt(QWidget* Parent = nullptr);
    ~TfmAIPrompt() override;

    QPlainTextEdit* edQuery = nullptr;
    QLabel* lbFilesAdded = nullptr;
    QPushButton* btnSubmit = nullptr;
    QToolButton* btnFavorites = nullptr;
    QToolButton* btnHelp = nullptr;
    QComboBox* cbxAIEngine = nullptr;
    QPushButton* btnAddFiles = nullptr;
    QToolBar* SideToolbar = nullptr;
    QAction* tbAsk = nullptr;
    QAction* tbWrite = nullptr;
    QAction* tbModify = nullptr;
    QAction* tbFollowup = nullptr;
    QFrame* pnlOverlay = nullptr;
    QLabel* lbDropFiles = nullptr;
    QLabel* lbImagePasted = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* miSavePrompt = nullptr;
    QAction* miEditSavedPrompts = nullptr;

    QString DefaultPlaceholderText;
    QString CustomPlaceholderText;
    TSavedPromptArr SavedPrompts;
    TSavedPromptArr RecentPrompts;
    QStringList FilesToSend;
    TSubmitCallback FSubmitCallback;
    bool FFreeOnClose = false;

    // Side toolbar shown, no files, no callback, no custom placeholder.
    void Reset();
    // Checks Btn (one of the four mode actions) and unchecks the others.
    void SelectPromptMode(QAction* Btn);
    void UpdateFilesAddedLabel();
    // At least 480 x 120, and as tall as the side toolbar while it shows.
    void UpdateMinimumSize();
    // Submit is on exactly when the memo holds text.
    void UpdateSubmitState();
    // The memo's placeholder: the custom one, else the default.
    void UpdatePlaceholder();
    // Shows the dialog, empties the memo (unless KeepText), and focuses it.
    void ShowForInput(bool KeepText = false);

    void btnSubmitClick();
    void btnAddFilesClick();
    // Takes a bitmap from the clipboard as a PNG attachment; false when it holds none.
    bool PasteClipboardImage();
    // Files dropped on the dialog: offered, checked, in the Add Files picker, which opens once
    // the drop has ended.
    void DropFiles(const QStringList& Paths);

    // Re-reads the prompt file and rebuilds the menu's prompt items.
    void BuildPromptMenu();
    // The menu's prompt items, in order (separators left out).
    QList<QAction*> PromptMenuItems() const;
    void SavePromptAs();
    void EditSavedPrompts();
    void AddSavedPrompt(const QString& Name, const QString& Prompt);
    // At every submission; a failed write is reported and does not stop the submission.
    void AddRecentPrompt(const QString& Prompt);

    // The own Add Files picker (made when needed; one of another project is replaced).
    TfmAIAddFile* EnsureAddFileDialog();
    TfmAIAddFile* AddFileDialog() const { return FAddFile.get(); }

    // Where the dialog asks and runs modal windows; tests answer in the person's place. Unset:
    // the input box, the Saved Prompts dialog and the picker run modally.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> OnInputQuery;
    std::function<void(class TfmSavedPrompts& Dialog)> OnEditSavedPrompts;
    std::function<bool(TfmAIAddFile& Dialog)> OnRunAddFiles;

signals:
    // After a submission has been handed on (to the request code or the callback).
    void Submitted();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PlaceOverEditor();
    void FormShow();
    void FormClose(bool Submitted);
    void RememberSentFiles();
    void PromptMenuItemClick(int Tag);
    void ShowOverlay(bool Shown, bool ImagePasted = false);
    // Submission done: the recent list, the sent files, the dialog closed.
    void Finish(const QString& Prompt);

    bool FAllowNextNewline = false;
    bool FClosingWithOK = false;
    std::unique_ptr<TfmAIAddFile> FAddFile;
    QTimer* FDropTimer = nullptr;
    QActionGroup* FModeGroup = nullptr;
};

// The Saved Prompts dialog: renames, deletes and reorders WorkItems.
class TfmSavedPrompts : public QDialog {
    Q_OBJECT
public:
    explicit TfmSavedPrompts(QWidget* Parent = nullptr);

    QListWidget* List = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    TSavedPromptArr WorkItems;

    // Fills the list from WorkItems (showing the dialog does it).
    void FillList();
    void EnableButtons();
    void btnDeleteClick();
    void btnRenameClick();
    void btnUpClick();
    void btnDownClick();

    // The input box; unset: the program's own.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> OnInputQuery;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Swap(int A, int B);
};

// The AI commands' entry: 0 Ask Anything, 1 Write Code, 2 Modify and 100 Followup open the shared
// dialog in that mode; 3 check, 4 explain, 5 simplify and 6 comments send the active editor's
// selection at once (5 and 6 blocking), or say "Please select some text first.".
void ShowAIPromptDialog(int Action);
// A dialog of its own in the follow-up form whose submission goes to Callback (an empty text
// too); it frees itself when closed. Returns it (already shown).
TfmAIPrompt* ShowCustomPromptDialog(TSubmitCallback Callback, const QString& Caption,
                                    const QString& Placeholder);
// The shared dialog, null until first opened.
TfmAIPrompt* AIPromptDialog();
// Frees the shared dialog (the program's end, tests).
void FreeAIPromptDialog();
// Joins the dialog to the chat's hooks (PromptDialogExists, ShowPromptDialogAgain,
// PromptDialogWidget).
void InstallAIPromptHooks();
