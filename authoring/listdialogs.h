#pragma once
// The List dialog (the start and end tags of a numbered or bulleted list, with its numbering
// type, start number and list style) and the List Box dialog (a "select" element with its
// options, edited in a grid through the small Add List Item dialog). Their reading and building
// rules are plain functions over a state record each; the forms only fill and read it.
#include "authoring/tagform.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

// ---- List

// The number combo's entries: "<default>" then "1 (decimal)" ... "I (upper-roman)"; the first
// character of an entry is the "type" value.
QStringList ListNumberEntries();
// The list-style-type combo's entries: "<default>" then the CSS keywords.
QStringList ListStyleEntries();
// The "<default>" entry of both combos.
QString ListDefaultEntry();

struct TListState {
    bool Numbered = false;
    QString NumberEntry = ListDefaultEntry();
    QString Start = QStringLiteral("1");
    QString StyleEntry = ListDefaultEntry();
    QString Image;
    // The edited list's whole style attribute: its other declarations stay.
    QString StyleValue;
};

// Reads an edited list's attribute list ("#tag#" first names "ul" or "ol") into State.
void ReadListAttributes(TListState& State, const QString& List);
// The answer: A the start tag (inserting) or the attributes to set (editing); B "</ol>" or
// "</ul>" (inserting) or the attributes to remove (editing); C "ol" or "ul".
void BuildListAnswer(const TListState& State, bool Editing, QString& A, QString& B, QString& C);

class TListForm : public TTagForm {
    Q_OBJECT
public:
    explicit TListForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override;

    QRadioButton* btnNumber = nullptr;
    QRadioButton* btnBullet = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* tsNumbers = nullptr;
    QWidget* tsStyle = nullptr;
    QComboBox* Numberbox = nullptr;
    TTagNumberEdit* Startvaled = nullptr;
    QComboBox* Stylebox = nullptr;
    QLineEdit* edImageS = nullptr;
    QToolButton* btnBrowse2 = nullptr;

private:
    void ShowNumbersPage();
    TListState State() const;
    // The edited list's style, kept whole for building.
    QString FStyleValue;
};

// ---- List Box

struct TListBoxOption {
    QString Choice;
    bool Selected = false;
    QString Value; // empty: the option is written without a value
};

struct TListBoxState {
    QString Name;
    QString Id;
    QString TabOrder;
    QString Height = QStringLiteral("1");
    bool Disabled = false;
    bool Multiple = false;
    QList<TListBoxOption> Options;
};

// Reads an edited select's attribute list into State (its options are not edited).
void ReadListBoxAttributes(TListBoxState& State, const QString& List);
// A the select with its options (inserting) or the attributes to set (editing); B the attributes
// to remove.
void BuildListBoxAnswer(const TListBoxState& State, bool Editing, QString& A, QString& B,
                        bool Xhtml = false);
// Puts Option at Row (an existing row, or -1 to append it). A selected option clears the other
// rows' marks unless multiple selections are allowed: a single-choice list starts with one
// selection at most.
void PutListBoxOption(QList<TListBoxOption>& Rows, int Row, const TListBoxOption& Option,
                      bool Multiple);
// Multiple selections may be turned off: at most one row is marked.
bool CanTurnOffMultiple(const QList<TListBoxOption>& Rows);

// The Add List Item dialog: a choice text (required), a value and the initial selection.
class TListItemForm : public QDialog {
    Q_OBJECT
public:
    explicit TListItemForm(QWidget* Parent);
    QLineEdit* edChoice = nullptr;
    QLineEdit* edValue = nullptr;
    QCheckBox* cbSelected = nullptr;
    QPushButton* OKButt = nullptr;
    QPushButton* Cancelbutt = nullptr;
    QPushButton* btnHelp = nullptr;
};

class TListBoxForm : public TTagForm {
    Q_OBJECT
public:
    explicit TListBoxForm(QWidget* Parent = nullptr);
    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override;

    QLineEdit* edName = nullptr;
    QLineEdit* edID = nullptr;
    QTreeWidget* ItemList = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnRemove = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    TTagNumberEdit* edTab = nullptr;
    TTagNumberEdit* edHeight = nullptr;
    QCheckBox* cbDisabled = nullptr;
    QCheckBox* cbMultiple = nullptr;

    // The rows as the grid shows them.
    QList<TListBoxOption> Options;

private:
    void SetButtons();
    // Shows Options in the grid with Current as the focused and selected row (-1: none).
    void ShowOptions(int Current);
    // The item dialog on Row (-1 adds a row).
    void EditRow(int Row);
    void MoveRow(int By);
    void MultipleToggled(bool On);
};
