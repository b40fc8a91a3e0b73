#pragma once
// The HTML Tidy task dialogs: "HTML Tidy Configuration" (TfmTidy) lists the tasks of "tidy.dat"
// and runs, creates, copies, edits, deletes and marks them default; "HTML Tidy Task"
// (TfmTidyConfig) edits one task's options in the property grid, its rows built from the option
// schema "tidy/settings.dat" in the program folder (written from tidy's own option list).
#include <QDialog>
#include <QUrl>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TPropertyGrid;

// "tidy/settings.dat" in the program folder.
QString TidySchemaFile();
// The option reference ("TidyOptionHelp") at the anchor Caption (an option's name, or a group's
// caption); empty when the setting is.
QUrl TidyOptionHelpPage(const QString& Caption);

class TfmTidyConfig : public QDialog {
public:
    explicit TfmTidyConfig(QWidget* Parent = nullptr);

    // Builds the grid from the schema: a group row per [groups] entry, a row per option of
    // [options] with its default (check boxes for "boolean", spin boxes from 0 for "integer",
    // lists for types with choices).
    void LoadTidyOptions();
    // The task's values over the rows it names; its "default" mark.
    void LoadSettings(const QString& SettingName);
    // Every row written as the task SettingName (booleans "yes" or "no"), "default" 1 or 0, the
    // file saved and the dialog accepted.
    void SaveSettings(const QString& SettingName);
    // The value of an option's row as the task file spells it ("yes"/"no" for check boxes);
    // empty for an unknown option.
    QString OptionValue(const QString& Option) const;

    // Set before exec: the task to edit or copy (empty: a new task) and whether to copy it.
    QLineEdit* edTaskName;
    TPropertyGrid* Inspector;
    QPushButton* btnHelp;
    bool JustCopy = false;
    bool FlagDefault = false;

    int exec() override;
    void accept() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void Prepare();
    // The grid's cells in the window's colour. A style sheet (the dark skin's) gives every
    // widget back its inherited palette when it polishes it, so this runs once shown, and again
    // when the interface style changes.
    void ColourGrid();
};

class TfmTidy : public QDialog {
public:
    explicit TfmTidy(QWidget* Parent = nullptr);
    void ListTasks();

    QTreeWidget* lvTaskName;
    QPushButton* btnExecute;
    QPushButton* btnNew;
    QPushButton* btnCopy;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnSetDefault;
    QPushButton* btnHelp;
    // "TidyErrorsOnly", stored when the dialog closes.
    QCheckBox* cbErrorsOnly;

    void done(int Result) override;

private:
    QString SelectedTask() const;
    void SelectionChanged();
    void EditTask(const QString& Name, bool Copy);
};

// Configure Tidy...: the configuration dialog, modal.
void ExecTidyConfiguration(QWidget* Parent);
