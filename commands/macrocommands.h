#pragma once
// Keyboard macros: the Macro commands record a macro in one document window, run it, store it
// by name in the macro store ("macros.xml"), and the macro manager "Edit & Run Macros" runs
// stored macros a number of times or to the end of the file, renames and deletes them and binds
// them to keys through the shortcut registry.
//
// The recorded macro is the data module's RecordedMacro; the window recording is its
// CurrMacroWindow. Recording belongs to that window: stopping it from another document first
// brings the recording window back to the front; when that window was closed meanwhile, only
// the recording state is cleared and the macro recorded before stays.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class TDataActions;
class TEasyUndoList;

// Connects ActMacroRecord, ActMacroRun, ActMacroSave and ActMacroManager; the names connected.
QStringList ConnectMacroCommands(TDataActions& Actions, QWidget* Window);
// Whether a recording runs.
bool IsMacroRecording();
// The commands' handlers (Record Macro toggles).
void ToggleMacroRecording();
void RunCurrentMacro();
void SaveCurrentMacro();
void ShowMacroManager(QWidget* Owner);
// Stops a recording (as Record Macro does) and clears the state; at the end of a test or run.
void ResetMacroRecording();

class TfmMacrosEdit : public QDialog {
    Q_OBJECT
public:
    TfmMacrosEdit(QWidget* AParent, const QString& LastUsed, int RunTimes, bool RunByCount);
    ~TfmMacrosEdit() override;

    QTreeWidget* lvMacros;
    QRadioButton* rbRunTimes;
    QSpinBox* sedRunCnt;
    QRadioButton* rbEndOfFile;
    QPushButton* btnRename;
    QPushButton* btnDelete;
    QPushButton* btnAssign;
    QPushButton* btnRun;
    QPushButton* btnClose;

    // What Run chose: the macro's steps and save-after-run flag, its title, the count and mode.
    std::unique_ptr<TEasyUndoList> MacroList;
    QString gsLastUsed;
    int giRunTimes = 1;
    bool gbRunTimes = true;
    bool gbSaveMacroAfterExec = false;

    // Asks for a key starting from Shortcut; false when cancelled. The Assign Shortcut dialog
    // by default; tests answer in the user's place.
    std::function<bool(quint16& Shortcut)> OnAskShortcut;

    void LoadMacros();
    void Rename();
    void Delete();
    void AssignShortcut();
    void Run();
    void UpdateButtons();
    QTreeWidgetItem* SelectedRow() const;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
