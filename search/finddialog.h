#pragma once
// "Find & Replace": finds and replaces in the active document, in its selection or in all open
// documents, and lists every match of a document in the Output panel. One dialog lives for the
// whole run, shown and hidden; its fields and options are the program's search state, which
// Find Next and Find Previous, the toolbar's find box and the Output panel read and write.
//
// A replacement replaces only a selection that is a match of the search at its place (else it
// finds the next match first); a regular expression's replacement is expanded against its match
// in the whole text. Replace All changes the document by one edit per match inside one undo
// step, so bookmarks and the other marks move with the text.
#include "foundation/myunicode.h"
#include "foundation/searchutils.h"
#include "search/savedsearches.h"
#include "search/textsearch.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolBar;
class QToolButton;
class TChildForm;
class TCustomEasyEdit;
class TPopupLookupPanel;

enum TSearchDialogLayout { sdlSingleFind, sdlSingleReplace, sdlMultiFind, sdlMultiReplace };

// The selected text of Edit (without a line break at its end), else the word at the caret.
QString GetFindTextFromEditor(TCustomEasyEdit& Edit);

// The search text of a window's find fields: the multi-line field's (line breaks made one kind)
// while the one-line field is hidden.
QString FieldsFindText(const QLineEdit* Find, const QPlainTextEdit* Find2);
// The replacement: the multi-line field's only while it shows and the one-line field is hidden.
QString FieldsReplaceText(const QLineEdit* Replace, const QPlainTextEdit* Replace2);

// The owner of the program's find dialogs: the main window (none before it is made).
QWidget* SearchDialogOwner();

// The program's one dialog of a kind (TDialog derives from this too): made on first use with
// the main window as its owner, which frees it at the end, or freed before by FreeInstance;
// and the hooks of the kind (TDialog::THooks).
template <typename TDialog> class TDialogInstance {
public:
    static TDialog* Instance() {
        if (!Slot())
            Slot() = new TDialog(SearchDialogOwner());
        return Slot();
    }
    static TDialog* ExistingInstance() { return Slot(); }
    static void FreeInstance() { delete Slot().data(); }
    static auto& Hooks() {
        static typename TDialog::THooks hooks;
        return hooks;
    }

private:
    static QPointer<TDialog>& Slot() {
        static QPointer<TDialog> dialog;
        return dialog;
    }
};

// What the two find dialogs share: the find and replacement fields, single- and multi-line,
// with the history lists of the single-line ones, the option boxes, and the "Searches" menu
// that saves the dialog's search with its options and puts a saved or recent one back.
class TSearchDialog : public QDialog {
    Q_OBJECT
public:
    TSearchDialogLayout CurrentLayout = sdlSingleFind;
    bool DoNotInitializeSearchField = false;
    // Set while the program writes a field: no history list drops down.
    bool FlagLockDropDown = false;

    // The texts as the search takes them (the multi-line fields' breaks as CR LF).
    QString FindText() const;
    QString ReplaceText() const;
    // The find and replace histories (most recent first) for the environment's save.
    QStringList FindHistory() const;
    QStringList ReplaceHistory() const;
    // Rebuilds the saved-search menu.
    void LoadSavedSearchesMenu();
    // A saved or recent search of the menu (by its tag) into the fields and options, the
    // history lists kept shut.
    void MenuClick(int Tag);
    // The fields and the option boxes, for a saved search and for the docked bars.
    TSearchControls SearchControls() const;

    // ---- controls (each dialog makes its option boxes in its own tab order) ----
    QLineEdit* edFind;
    QPlainTextEdit* edFind2;
    QLineEdit* edReplace;
    QPlainTextEdit* edReplace2;
    QLabel* lblReplace;
    QCheckBox* cbMatchCase;
    QCheckBox* cbWholeWord;
    QCheckBox* cbRegExpr;
    QCheckBox* cbPresCase;
    QToolButton* btnRegexpr;
    TPopupLookupPanel* popFind;
    TPopupLookupPanel* popReplace;
    QMenu* SearchMenu;

protected:
    explicit TSearchDialog(QWidget* Parent);
    // The fields and their histories, lblReplace captioned ReplaceCaption: the edits report
    // their keys to the dialog's event filter and drop their whole list down by their arrow;
    // an entry chosen goes into its edit with FlagLockDropDown set.
    void MakeSearchFields(const QString& ReplaceCaption);
    // The "Searches" button and its menu: "Save Search..." saves the search with every option
    // (with its replacement when Replacing says so), "Edit Saved Searches..." edits the saved
    // ones; the saved and recent searches follow (LoadSavedSearchesMenu).
    void MakeSearchMenu(const std::function<bool()>& Replacing);
    // A stored list (below SettingsRootPath), in the settings file when UseFile.
    static QStringList StoredHistory(const QString& Key, bool UseFile);
    // The find and replace histories from the stored lists of the keys, while still empty.
    void LoadHistories(const QString& FindKey, const QString& ReplaceKey);
    // Drops a field's history under it: the whole list, or with Filter the entries that
    // begin with its text.
    void DropDownHistory(bool ReplaceField, bool Filter);
};

class TfmFind : public TSearchDialog, public TDialogInstance<TfmFind> {
    Q_OBJECT
public:
    explicit TfmFind(QWidget* Parent = nullptr);
    ~TfmFind() override;

    // ---- state ----
    int Mode = 0; // 0 Find, 1 Replace
    bool SearchingAllOpenWithWrapAndCursor = false;
    int SearchingFirstFileAgainPos = 0;

    // ---- entry points ----
    // One step in the active document; ReplCount the replacements of a Replace All. True when a
    // match was found and selected.
    bool DoSearchReplaceText(bool Replace, bool ReplaceAll, int& ReplCount, bool FindAll);
    // The run behind "&Find Next", "&Replace", "Replace &All" and "F&ind All" (by Sender); any
    // other sender runs as Find Next without closing the dialog.
    void btnFindClick(QObject* Sender);
    // The find text into the visible field, no history list dropped down.
    void SetFindText(const QString& Text);
    // Lays out for Mode and the field style in use; before every show FormInitialize.
    void UpdateLayout();
    void FormInitialize();
    void InitiateControlValues();
    void AlignControls(TSearchDialogLayout Layout);
    // The dialog's fields and options into the search settings every editor shares.
    void SaveSettings(bool Repl, bool ReplAll);

    // ---- controls (tests and the commands reach them) ----
    QCheckBox* rbBackward;
    QCheckBox* cbWrap;
    QRadioButton* rbFromCursor;
    QRadioButton* rbEntireScope;
    QRadioButton* rbGlobal;
    QRadioButton* rbAllOpen;
    QRadioButton* rbSelectedText;
    QPushButton* btnFind;
    QPushButton* btnFindAll;
    QPushButton* btnReplace;
    QPushButton* btnReplaceAll;
    QPushButton* btnMulti;
    QPushButton* btnHelp;
    QPushButton* btnCancel;
    QToolBar* SideBar;
    QAction* tbFind;
    QAction* tbReplace;
    QAction* tbFindInFiles;
    QAction* tbReplaceInFiles;
    QAction* tbDock;

    // What lies beyond the dialog. Empty hooks leave their part undone.
    struct THooks {
        // The system's sound: nothing more found.
        std::function<void()> OnBeep;
        // A message box over Owner ("Search string not found.", "%d replacements were made.").
        std::function<void(QWidget* Owner, const QString& Caption, const QString& Text)> OnMessage;
        // The Output panel shown (made when needed).
        std::function<void()> OnShowOutputPanel;
        // The toolbar's find box: its text, and emptying it.
        std::function<QString()> OnQuickFindText;
        std::function<void()> OnClearQuickFind;
        // Runs a command of the table by name (the side toolbar's Find, Replace and the
        // find-in-files commands).
        std::function<void(const QString& Name)> OnRunCommand;
        // The dialog became active (Del edits its fields, not the document) or lost the focus.
        std::function<void(bool Active)> OnActiveChanged;
        // "Dock": the docked find bar shown in the Search panel.
        std::function<void()> OnDock;
    };

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FindInEditor(TCustomEasyEdit& Edit, bool All, TIntegerArray& Records);
    // The next (or previous) match of a plain search without line breaks, line by line from the
    // caret (or from the start or the end of the text); Match.Start as an offset.
    bool FindInLines(TCustomEasyEdit& Edit, bool FromCaret, bool Forward, TTextMatch& Match) const;
    // Selects a match found, with navigate-back marks at both ends of the jump, and centres its
    // line when it was out of sight.
    void ShowFound(TCustomEasyEdit& Edit, const TTextMatch& Match);
    // Replaces every match in Edit, unless Encoding (the document's) cannot hold a character of
    // a replacement: Lacking then names those characters and nothing changes.
    void ReplaceAllInEditor(TCustomEasyEdit& Edit, const TEncodingPtr& Encoding, int& Count,
                            int& LengthChange, QString& Lacking);
    TTextSearchOptions Options() const;
    void Beep() const;
    void NotFound(bool ReplaceAll, int ReplCount);
    void ActivateDocument(TChildForm* Form) const;
    void RefreshFindButton();
    void FieldEdited(bool Replace);
    void MultiClick();
    void SideToolbarClick(QAction* Action);

    QGroupBox* FOptionsBox;
    QWidget* FReplaceButtons;
    // A run of the buttons (over every open document) is on; a document it left unreplaced has
    // been listed in the Output panel already.
    bool FInButtonRun = false;
    bool FRefusalsListed = false;
    int FNominalHeight = 0;
};
