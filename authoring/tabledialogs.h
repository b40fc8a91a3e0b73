#pragma once
// The Table and Table Cell dialogs. Table inserts a "table" with an empty grid of rows and cells,
// or edits the table at the caret; Table Cell wraps the selection in a "td" or "th" cell, or
// edits the cell at the caret, header or data cell included. Both read width, height and colours
// from the legacy presentation attributes and from the style. A new tag gets them in the style
// only; an edited tag gets only the fields changed there, their legacy attributes removed, and
// keeps the rest as written.
//
// The reading and building rules are plain functions over the dialogs' state records; the forms
// only fill and read those records.
#include "authoring/tagform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;

// Colours are "#RRGGBB" texts, empty for none (what a swatch shows).
struct TTableState {
    QString Rows;
    QString Columns;
    QString Width;
    QString WidthUnit = QStringLiteral("px");
    QString Height;
    QString HeightUnit = QStringLiteral("px");
    QString Float;
    QString BgColor;
    QString BorderColor;
    QString Border;
    QString BorderUnit = QStringLiteral("px");
    bool Collapse = false;
    QString CellPad;
    QString CellSp;
    // The edited table's style attribute, whole.
    QString StyleValue;
};

struct TCellState {
    QString ColSpan = QStringLiteral("1");
    QString RowSpan = QStringLiteral("1");
    QString Width;
    QString WidthUnit = QStringLiteral("px");
    QString Height;
    QString HeightUnit = QStringLiteral("px");
    bool Header = false;
    QString BgColor;
    QString BorderColor;
    QString TextAlign;
    QString VerticalAlign;
    bool Nowrap = false;
    QString StyleValue;
};

// Fills State from an edited table's attribute list: the legacy attributes first, then what the
// style declares over them.
void ReadTableAttributes(TTableState& State, const QString& Attributes);
// Builds the answer: editing, the tag to set in TextBuffA and the one to remove in TextBuffB;
// inserting, the table with its grid of rows and cells (CodeIndent deep) in TextBuffA. False,
// with Error set and Result untouched, when a row or column count is no whole number.
// Shown, when editing, is what the dialog showed: the fields still so leave their attributes
// and declarations as the tag wrote them.
bool BuildTableAnswer(const TTableState& State, const TGetAppData& Data, TSetAppData& Result,
                      QString& Error, const TTableState* Shown = nullptr);

// Fills State from an edited cell's attribute list ("#tag#" names the cell's element).
void ReadCellAttributes(TCellState& State, const QString& Attributes);
// Builds the answer: the cell's tag in TextBuffA; inserting, its end tag in TextBuffB; editing,
// the tag to remove in TextBuffB and the element name ("td" or "th") in TextBuffC.
// Shown, when editing, is what the dialog showed: the fields still so leave their attributes
// and declarations as the tag wrote them.
void BuildCellAnswer(const TCellState& State, const TGetAppData& Data, TSetAppData& Result,
                     const TCellState* Shown = nullptr);

// The Table dialog.
class TTableForm : public TTagForm {
    Q_OBJECT
public:
    explicit TTableForm(QWidget* Parent = nullptr);

    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("table"); }

    TTagNumberEdit* edColumns = nullptr;
    TTagNumberEdit* edRows = nullptr;
    TTagNumberEdit* edWidth = nullptr;
    QComboBox* cbxWidth = nullptr;
    TTagNumberEdit* edHeight = nullptr;
    QComboBox* cbxHeight = nullptr;
    QComboBox* cbxFloat = nullptr;
    QLabel* pnlBgColor = nullptr;
    QAbstractButton* btnDefBgColor = nullptr;
    QLabel* pnlBorderColor = nullptr;
    QAbstractButton* btnDefBorderColor = nullptr;
    TTagNumberEdit* edBorder = nullptr;
    QComboBox* cbxBorder = nullptr;
    QCheckBox* cbCollapse = nullptr;
    TTagNumberEdit* edCellPad = nullptr;
    TTagNumberEdit* edCellSp = nullptr;

private:
    void ShowState(const TTableState& State);
    TTableState ReadState() const;

    QString StyleValue;
    TTableState FShown;
};

// The Table Cell dialog.
class TCellForm : public TTagForm {
    Q_OBJECT
public:
    explicit TCellForm(QWidget* Parent = nullptr);

    void FormShow() override;
    bool BuildAnswer() override;
    QString HelpElement() const override { return QStringLiteral("td"); }

    TTagNumberEdit* edColSpan = nullptr;
    TTagNumberEdit* edRowSpan = nullptr;
    TTagNumberEdit* edWidth = nullptr;
    QComboBox* cbxWidth = nullptr;
    TTagNumberEdit* edHeight = nullptr;
    QComboBox* cbxHeight = nullptr;
    QCheckBox* cbHCell = nullptr;
    QLabel* pnlBgColor = nullptr;
    QAbstractButton* btnDefBgColor = nullptr;
    QLabel* pnlBorderColor = nullptr;
    QAbstractButton* btnDefBorderColor = nullptr;
    QComboBox* cbxTAlign = nullptr;
    QComboBox* cbxVAlign = nullptr;
    QCheckBox* cbNowrap = nullptr;

private:
    void ShowState(const TCellState& State);
    TCellState ReadState() const;

    QString StyleValue;
    TCellState FShown;
};
