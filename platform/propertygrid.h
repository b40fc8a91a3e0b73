#pragma once
// A two-column property grid on a QTreeView: caption and value columns, group rows with bold
// captions, value rows (under a group, at the top level, or as part rows under another value
// row), each with its own kind of in-place editor: plain text, a drop-down list (a list of
// items the owner supplies when it opens), text with a "..." button, a check box, or a spin box
// for integers. The value
// cell of a row can show a colour swatch before its text, and a caption can be drawn grey. The
// owner is told when a value was edited, a button pressed, a row double-clicked, the focused
// row changed, Escape pressed, and the mouse released over the grid.
//
// Rows are addressed by ids that stay valid until Clear. "Grid order" is the order rows are
// shown in with every row expanded: a row, then its children.
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTreeView;

enum class TGridEditor {
    Text,     // plain text
    DropDown, // text with a drop-down list
    Button,   // text with a "..." button (ButtonClicked)
    CheckBox, // checked: the value is the row's caption; unchecked: empty
    // A spin box; the row's hint is its range "Min..Max" (either side may be left out). Up and
    // Down step the value once the person edits the row; a value that is no integer of the range
    // is kept as written until then.
    Integer,
};

using TGridRowId = int; // -1: no row

class TPropertyGrid : public QWidget {
    Q_OBJECT
public:
    explicit TPropertyGrid(QWidget* Parent = nullptr);
    ~TPropertyGrid() override;

    // ---- building
    // Painting and the view's updates are held between BeginUpdate and EndUpdate (nested).
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    TGridRowId AddGroupRow(const QString& Name, const QString& Caption);
    // A value row under Parent (-1: top level) with an empty value.
    TGridRowId AddValueRow(TGridRowId Parent, const QString& Caption, TGridEditor Editor,
                           const QString& Hint, const QIcon& Image = QIcon());

    // ---- reading and changing rows
    int RowCount() const;
    QList<TGridRowId> Rows() const; // grid order
    TGridRowId FindGroup(const QString& Name) const;
    TGridRowId Parent(TGridRowId Row) const;
    QList<TGridRowId> Children(TGridRowId Row) const;
    bool IsGroup(TGridRowId Row) const;
    QString Name(TGridRowId Row) const; // group rows: the name given; value rows: the caption
    QString Caption(TGridRowId Row) const;
    QString Hint(TGridRowId Row) const;
    TGridEditor Editor(TGridRowId Row) const;
    QString Value(TGridRowId Row) const;
    void SetValue(TGridRowId Row, const QString& Value);
    // Grey caption (vendor-prefixed names).
    void SetCaptionGrey(TGridRowId Row, bool Grey);
    bool IsExpanded(TGridRowId Row) const;
    void SetExpanded(TGridRowId Row, bool Expanded);
    void SetShowImages(bool Show);
    // The caption column's width in pixels; 0 (the default): half the grid's width.
    void SetCaptionWidth(int Width);
    // The swatch colour of a value cell: an invalid colour paints none. Asked when painting.
    std::function<QColor(TGridRowId Row)> SwatchColor;

    // ---- focus and the in-place editor
    TGridRowId FocusedRow() const;
    // Focuses the row (its ancestors expanded) without opening an editor.
    void SetFocusedRow(TGridRowId Row);
    // Whether the focused row has an open text editor (every kind but check boxes).
    bool HasInPlaceEditor() const;
    // The open editor's current text; the row's value when none is open.
    QString EditorValue() const;
    // Sets the focused row's value and the open editor's text to Text and posts it
    // (ValueEdited); nothing without an open editor.
    void PostEditor(const QString& Text);
    // Ends editing: an edited value is posted. CancelEdit drops it.
    void EndEdit();
    void CancelEdit();

    // ---- the drop-down list
    // The items to show for a row when its list opens (the owner maps the hint). Items that
    // contain "..." are drawn bold. At most eight items are visible without scrolling.
    std::function<QStringList(TGridRowId Row)> DropDownItems;
    // An item was chosen (click or Enter); Escape closes the list without a choice. By default
    // (null) the item becomes the value and is posted.
    std::function<void(TGridRowId Row, const QString& Item)> DropDownChosen;
    bool IsDropDownOpen() const;
    // Opens the focused row's list (tests and the keyboard).
    void OpenDropDown();
    // The visible list while open (tests).
    QWidget* DropDownList() const;

    QTreeView* View() const;

signals:
    void ValueEdited(TGridRowId Row);
    void ButtonClicked(TGridRowId Row);
    void RowDoubleClicked(TGridRowId Row);
    void FocusedRowChanged(TGridRowId Row);
    void DropDownOpened(TGridRowId Row);
    void DropDownClosed(TGridRowId Row);
    void EscapePressed();
    void MouseReleased();
    void Resized();

private:
    struct TImpl;
    std::unique_ptr<TImpl> D;
};
