#pragma once
// The Special Characters window: the characters of a section of "data/entities.ini" as a grid
// and as a table (description, entity, character); Insert (or a double click) puts the selected
// character's entity at the caret of the active document. Made once with the main window as
// owner and shown again each time, not modal; it keeps its content between showings.
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;

class TfmChar : public QWidget {
    Q_OBJECT
public:
    // DataFile: the entity table, "data/entities.ini" beside the program when empty.
    explicit TfmChar(QWidget* Owner = nullptr, const QString& DataFile = QString());
    ~TfmChar() override;

    // Fills the grid and the table from the section AName ("code=entity|description" lines)
    // and selects the first character.
    void LoadCategory(const QString& AName);
    // Selects the grid cell (Column, Row) and its table row; false (nothing changes) when no
    // character is there.
    bool SelectCell(int Column, int Row);
    // The selected character's entity at the active document's caret, the editor focused
    // again, the window closed when "Close on Insert" is checked. Nothing without a document or
    // without a selected character.
    void InsertSelected();
    // The number of characters loaded.
    int ItemCount() const;

    QTabWidget* PageControl;
    QTableWidget* CharMap;
    QLabel* lbDescription;
    QTreeWidget* lvCharMap;
    QPushButton* btnInsert;
    QPushButton* btnClose;
    QCheckBox* cbCloseOnInsert;
    bool Loaded = false;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ListItemSelected();
    // Selects the grid cell of table row Index when it exists.
    void SelectGridCellOfItem(int Index);

    QString FDataFile;
    int FColumnCount = 25;
    bool FSelecting = false;
};

// The window of the program: made on first use with the main window as owner; null before.
TfmChar* SpecialCharactersWindow();
// Shows it, making it first.
void ShowSpecialCharactersWindow();
