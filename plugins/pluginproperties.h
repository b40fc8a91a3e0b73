#pragma once
// The Plugin Properties dialog: the options a plug-in declares in its "properties.ini", edited
// in a property grid and written back to the file's [Values] on OK.
//
// The file: [Properties] names the options in the order shown, each with its kind ("string"
// when empty or unknown, "check", "int", "combo"); [Values] holds the current values as text
// ("1" and "0" for checks); [Hints] a help text per option, shown below the grid while its row
// is focused; a combo's choices are the "values" line of the section named after the option,
// separated by "|". OK writes only the values the person changed, and those missing from
// [Values] (as empty values): a dialog closed with OK unchanged leaves the file byte for byte
// as it was, and values the grid cannot show as stored ("yes" for a check, "0x10" for an
// integer) stay as written unless they are edited.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QPushButton;
class TMemDataFile;
class TPropertyGrid;

class TfmPluginProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfmPluginProperties(QWidget* AParent = nullptr);
    ~TfmPluginProperties() override;

    // Builds the grid from PropertiesIniFile, shows the dialog modally and writes the values on
    // OK. Nothing is shown when the file does not exist. True when OK was pressed and every
    // value was written.
    bool EditPluginProperties(const QString& PluginName, const QString& PropertiesIniFile);

    // The designed client size; the dialog only ever shrinks from it.
    static constexpr int DesignedWidth = 385;
    static constexpr int DesignedHeight = 433;
    // Grid height kept below the last row when the dialog shrinks.
    static constexpr int SpaceBelowRows = 150;

    // ---- the parts
    TPropertyGrid* Inspector = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lbTranslateProperties = nullptr;
    QLabel* lbInspectorHint = nullptr;

    // The options as read from the file, in grid order (tests look at them).
    struct TOption {
        QString Name;
        QString Kind;   // "string", "check", "int" or "combo"
        QString Stored; // the [Values] text as read
        bool HasValue = false;
        QString Hint;
        QStringList Choices; // combo rows
        int Row = -1;        // the grid row
    };
    const std::vector<TOption>& Options() const { return FOptions; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void BuildRows(const TMemDataFile& File);
    void ShrinkToRows();
    void InspectorItemChanged(int Row);
    // The text a row stands for now: checks map back to "1" and "0", an unchanged state keeping
    // the stored text.
    QString RowText(const TOption& Option) const;
    bool StoreValues(const QString& FileName);

    std::vector<TOption> FOptions;
};
