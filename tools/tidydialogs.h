#pragma once
// The HTML Tidy task dialogs: "HTML Tidy Configuration" (TfmTidy) lists the tasks of "tidy.dat"
// and runs, creates, copies, edits, deletes and marks them default; "HTML Tidy Task"
// (TfmTidyConfig) edits one task's options in the property grid, its rows built from the option
// schema "tidy/settings.dat" in the program folder (written from tidy's own option list).
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TPropertyGrid;

// "tidy/settings.dat" in the program folder.
QString TidySchemaFile();

class TfmTidyConfig : public QDialog {
public:
    explicit TfmTidyConfig(QWidget* Parent = nullptr);

    // Builds the grid from the schema: a group row per [groups] entry, a row per option of
    // [options] with its default (check boxes for "boolean", lists for types with choices).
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
    bool JustCopy = false;
    bool FlagDefault = false;

    int exec() override;
    void accept() override;

private:
    void Prepare();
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
    QCheckBox* cbErrorsOnly;

private:
    QString SelectedTask() const;
    void SelectionChanged();
    void EditTask(const QString& Name, bool Copy);
};

// Configure Tidy...: the configuration dialog, modal.
void ExecTidyConfiguration(QWidget* Parent);
