#pragma once
// The docked find bars of the "Search" panel under the documents: the find bar (TfmFindFlat)
// and the find-in-files bar (TfmFindInFilesFlat), used instead of the dialogs while
// "FindDocked" is on. Neither searches by itself: a press copies the bar into its dialog,
// presses the dialog's button and copies the dialog back, so the dialogs stay the program's
// one search state. Each bar lays its fields out single- or multi-line by its height.
#include "search/finddialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolBar;
class QToolButton;
class TCustomEasyEdit;
class TLarkwell;
class TPopupLookupPanel;
class TPopupPanel;

// What the bars share: the find and replacement fields in both forms, the option toolbars with
// the search options, the side toolbar, the undock, help, saved-search and close buttons, the
// layouts and the height rules.
class TSearchBar : public QWidget {
    Q_OBJECT
public:
    TSearchDialogLayout FLayout = sdlSingleFind;
    bool DoNotInitializeSearchField = false;

    // The Search panel's height this bar asks for in its single-line layouts.
    int IdealHeight() const;
    // The bar went into the Search panel: the panel is given the bar's height.
    void BarShown();

    QLabel* lblFind;
    QLabel* lblReplace;
    QLineEdit* edFind;
    QLineEdit* edReplace;
    QPlainTextEdit* edFind2;
    QPlainTextEdit* edReplace2;
    QToolBar* LeftOptions;
    QToolBar* RightOptions;
    QToolBar* SideBar;
    // The search options, first on LeftOptions.
    QAction* cbMatchCase;
    QAction* cbWholeWord;
    QAction* cbRegEx;
    QAction* cbPresCase;
    QToolButton* btnUndock;
    QToolButton* btnHelp;
    QToolButton* btnRegexpr;
    QToolButton* imgClose;

    struct THooks {
        // Closes the Search panel (the editor takes the focus).
        std::function<void()> OnCloseSearchPanel;
        // The Search panel's height set (queued after a layout change).
        std::function<void(int Height)> OnSetPanelHeight;
    };
    static THooks& Hooks();

protected:
    TSearchBar(QWidget* Parent, int MinWidth);
    ~TSearchBar() override;
    // The fields of Layout shown, texts carried between the single- and multi-line forms.
    void ShowFields(TSearchDialogLayout Layout, bool ReplaceRow);
    // Switches between single- and multi-line by the height (thresholds in unscaled pixels).
    void HeightRule(int SingleBelow, int MultiAbove, bool ReplaceRow);
    void RequestPanelHeight();
    QAction* Toggle(QToolBar* Bar, const QString& Text, bool Checked = false);
    // Both find fields take Text (the edit its first line) with the dialog's LockFlag set.
    void SetBarFindText(const QString& Text, bool& LockFlag);
    // The visible find field takes the focus; unless DoNotInitializeSearchField, the active
    // editor's selection or word goes into the find fields. The active editor, or null.
    TCustomEasyEdit* TakeEditorText(bool& LockFlag);
    // The visible find field's text (the multi-line one's breaks as CR LF).
    QString BarFindText() const;
    QString BarReplaceText() const;
    // The fields and the search options, as a dialog's are copied into them and back.
    TSearchControls SearchControls() const;
    // Drops a history of the dialog under a field of the bar; a choice lands in both.
    void DropDown(TPopupLookupPanel* Panel, QLineEdit* Field, QLineEdit* DialogField,
                  bool* LockFlag, bool Filter);
    // Both text fields drop the dialog's histories: the right button and the Down key the
    // whole list, typing (unless Locked) the entries that begin with the text. Drop(Field, Filter)
    // drops the list that belongs to Field.
    void InstallHistories(const std::function<bool()>& Locked,
                          const std::function<void(QLineEdit* Field, bool Filter)>& Drop);
    virtual void PressDefault(bool Shift) = 0;
    virtual void ApplyLayout(TSearchDialogLayout Layout) = 0;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

    QScrollArea* FScroll;
    QWidget* FContainer;
    QGridLayout* FGrid;
    bool FShift = false;  // the press at hand came with Shift held
    bool FSettled = true; // the panel has had its height since the bar was shown
    // The history list dropped from the bar and the handler it had before (given back when it
    // rolls up, whichever drop of the typing rolls it up).
    QPointer<TPopupLookupPanel> FDropPanel;
    std::function<void(QLineEdit* Field, bool Filter)> FDropHistory;
    std::function<void(TPopupPanel* Sender, bool Selected)> FDropPrevious;
};

class TfmFindFlat : public TSearchBar {
    Q_OBJECT
public:
    explicit TfmFindFlat(QWidget* Parent = nullptr);

    // The bar from the find dialog; the bar's "Backwards" stays with IgnoreBackwardsCheck.
    void ControlsFromFindDialog(bool IgnoreBackwardsCheck);
    // The bar into the find dialog; with CheckShift a held Shift turns the direction round.
    void ControlsToFindDialog(bool CheckShift);
    void ApplyLayout(TSearchDialogLayout Layout) override;
    void InitializeFields();
    void SetFindText(const QString& Text);
    // "&Find Next", "&Replace", "Replace &All", "F&ind All" by button.
    void Press(QPushButton* Button, bool Shift);

    QPushButton* btnFind;
    QPushButton* btnReplace;
    QPushButton* btnReplaceAll;
    QPushButton* btnFindAll;
    QPushButton* btnCancel;
    QComboBox* cbxScope;
    QAction* cbEntireScope;
    QAction* cbBackward;
    QAction* cbWrap;
    QAction* tbFind;
    QAction* tbReplace;
    QAction* tbFindInFiles;

protected:
    void PressDefault(bool Shift) override;

private:
    void RefreshButtons();
};

class TfmFindInFilesFlat : public TSearchBar {
    Q_OBJECT
public:
    explicit TfmFindInFilesFlat(QWidget* Parent = nullptr);

    void ControlsFromFindInFilesDialog();
    void ControlsToFindInFilesDialog();
    void ApplyLayout(TSearchDialogLayout Layout) override;
    void InitializeFields();
    void ApplyFindInProject(bool MustSetFilter);
    // "&Find", "&Replace", "Replace &All" by button.
    void Press(QPushButton* Button);
    // The dialog's run ended: the bar takes its state and enables itself again.
    void RunEnded();

    QComboBox* edDirectory;
    QComboBox* edFilter;
    QToolButton* btnBrowse;
    QProgressBar* Progress;
    QPushButton* btnFind;
    QPushButton* btnReplace;
    QPushButton* btnReplaceAll;
    QPushButton* btnStop;
    QPushButton* btnCancel;
    QAction* cbProject;
    QAction* cbSubfolders;
    QAction* cbAdvResults;
    QAction* tbFind;
    QAction* tbReplace;
    QAction* tbReplaceInFiles;

protected:
    void PressDefault(bool Shift) override;

private:
    void SetRunning(bool Running);
    void RefreshButtons();
};

// The bars while they exist.
TfmFindFlat* FindBar();
TfmFindInFilesFlat* FindInFilesBar();
// Hosts the bars in the main window's "Search" panel and installs the services that show
// them (FindBarHooks) and close the panel.
void InstallFindBars(TLarkwell& Window);
// With the Search and Output panels both docked at the bottom: the Search panel above the
// Output panel, both full width.
void StackSearchPanel(TLarkwell& Window);
