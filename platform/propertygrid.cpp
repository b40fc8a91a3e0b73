/*
 * Shows captions and values in a two-column tree in which only the focused row can carry an
 * in-place editor. The model owns the rows in a vector whose index is the row id; the view,
 * delegate, editor and drop-down list reach the grid through GridHost or callbacks, which TImpl
 * answers. An edit goes from the editor through Post to SetValue, and then out as ValueEdited.
 * Between BeginUpdate and EndUpdate structural changes become one model reset, after which
 * ApplyViewState restores the view. Slots of ValueEdited may rebuild the rows, so ids need
 * checking again after it.
 */
#include "platform/propertygrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

#include <limits>
#include <vector>

// The grid's parts live in a named namespace because the private implementation holds them.
namespace propertygrid_parts {

// Position repeats the row's index among its siblings, so that the model can make an index without
// searching. It stays right because rows are only appended or all cleared together. A Parent of -1
// marks a top-level row.
struct TGridRow {
    TGridRowId Parent = -1;
    int Position = 0; // among the parent's children
    bool Group = false;
    bool Grey = false;
    // A copy of the view's state, kept because a model reset makes the view forget it.
    // ApplyViewState puts it back.
    bool Expanded = false;
    TGridEditor Editor = TGridEditor::Text;
    QString Name;
    QString Caption;
    // Its meaning depends on the editor: an integer row reads a range from it, and a drop-down row
    // takes its items from it, separated by "|", unless the DropDownItems callback is set.
    QString Hint;
    // For a check-box row empty text means off and any other text means on.
    QString Value;
    QIcon Image;
    QList<TGridRowId> Children;
};

// Groups have no value to edit, and a check box is switched in its cell, so neither gets a
// GridCellEditor.
bool HasTextEditor(const TGridRow& Row) {
    return !Row.Group && Row.Editor != TGridEditor::CheckBox;
}

// The range of an integer row from its hint "Min..Max" (either side may be left out).
void IntegerRange(const QString& Hint, int& Min, int& Max) {
    Min = std::numeric_limits<int>::min();
    Max = std::numeric_limits<int>::max();
    // "0..100" gives 0 and 100, and "..50" limits only the upper side. A hint without dots, or a
    // side that is no number, leaves the limit of int in place.
    const qsizetype dots = Hint.indexOf(QLatin1String(".."));
    if (dots < 0)
        return;
    bool ok = false;
    if (const int v = Hint.left(dots).trimmed().toInt(&ok); ok)
        Min = v;
    if (const int v = Hint.mid(dots + 2).trimmed().toInt(&ok); ok)
        Max = v;
    // A reversed range collapses to its lower limit: "10..5" becomes 10 to 10, so Min is never
    // above Max for the spin box.
    if (Max < Min)
        Max = Min;
}

// The rows as the view sees them: an item's internal id is its row id, column 0 the caption and
// column 1 the value. The delegate paints from the rows directly; the display role is there for
// accessibility and the tests.
class GridRowModel final : public QAbstractItemModel {
public:
    // Indexed by row id. Adding a row may move the whole vector, so a reference to a row must not
    // be kept across AddRow.
    std::vector<TGridRow> Rows;
    QList<TGridRowId> TopLevel;

    bool Valid(TGridRowId Id) const { return Id >= 0 && Id < int(Rows.size()); }
    static TGridRowId IdOf(const QModelIndex& Index) {
        return Index.isValid() ? TGridRowId(Index.internalId()) : -1;
    }
    QModelIndex IndexOf(TGridRowId Id, int Column = 0) const {
        if (!Valid(Id))
            return {};
        return createIndex(Rows[size_t(Id)].Position, Column, quintptr(Id));
    }
    // A negative id stands for the invisible root, which matches Qt's use of an invalid index as
    // the parent of top-level items. Other ids are not checked here.
    const QList<TGridRowId>& ChildrenOf(TGridRowId Id) const {
        return Id < 0 ? TopLevel : Rows[size_t(Id)].Children;
    }

    QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override {
        // Only column 0 has children, as usual for Qt tree models, and rowCount follows the same
        // rule.
        if (Parent.isValid() && Parent.column() != 0)
            return {};
        const QList<TGridRowId>& children = ChildrenOf(IdOf(Parent));
        if (Row < 0 || Row >= children.size() || Column < 0 || Column > 1)
            return {};
        return createIndex(Row, Column, quintptr(children[Row]));
    }
    QModelIndex parent(const QModelIndex& Child) const override {
        const TGridRowId id = IdOf(Child);
        // For a top-level row Parent is -1 and IndexOf gives an invalid index, which is what the
        // view expects. A parent index is in column 0, matching the rule in index.
        return Valid(id) ? IndexOf(Rows[size_t(id)].Parent) : QModelIndex();
    }
    int rowCount(const QModelIndex& Parent) const override {
        if (Parent.isValid() && Parent.column() != 0)
            return 0;
        return int(ChildrenOf(IdOf(Parent)).size());
    }
    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex& Index, int Role) const override {
        const TGridRowId id = IdOf(Index);
        if (!Valid(id) || Role != Qt::DisplayRole)
            return {};
        const TGridRow& row = Rows[size_t(id)];
        if (Index.column() == 0)
            return row.Caption;
        return row.Group ? QString() : row.Value;
    }
    Qt::ItemFlags flags(const QModelIndex& Index) const override {
        return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // Has to be called before the row joins its parent's children, and EndInsert after. Inside an
    // update the pending reset takes the place of this pair.
    void BeginInsert(TGridRowId Parent, int Position) {
        beginInsertRows(IndexOf(Parent), Position, Position);
    }
    void EndInsert() { endInsertRows(); }
    void RowChanged(TGridRowId Id) {
        if (Valid(Id))
            emit dataChanged(IndexOf(Id, 0), IndexOf(Id, 1));
    }
};

// What the view, its delegate, the in-place editor and the drop-down list ask of the grid.
class GridHost {
public:
    virtual ~GridHost() = default;
    virtual const GridRowModel& Rows() const = 0;
    virtual TGridRowId FocusedId() const = 0;
    virtual bool ImagesShown() const = 0;
    virtual QColor SwatchOf(TGridRowId Row) const = 0;
    virtual int RowHeight() const = 0;
    virtual int CaptionWidth() const = 0; // 0: half the width
    virtual QWidget* MakeEditor(QWidget* Parent, TGridRowId Row) = 0;
    virtual void ToggleCheck(TGridRowId Row) = 0;
    virtual void FocusEditor(const QPoint* ViewportPos) = 0;
    // The focus moved to another row by an arrow key of the view itself.
    virtual void ArrivedByArrow() = 0;
    virtual void SendToEditor(QKeyEvent* Event) = 0;
    virtual void EscapeInGrid() = 0;
    virtual void ViewMouseReleased() = 0;
    virtual void ViewResized() = 0;
};

// The square a check-box value cell draws its box in and takes clicks on.
QRect CheckRect(const QRect& Cell, const QWidget* Widget) {
    const QStyle* style = Widget->style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, Widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, Widget);
    // Centred vertically: in a cell 20 pixels high a box of 14 starts 3 pixels down.
    return QRect(Cell.left() + 3, Cell.top() + (Cell.height() - h) / 2, w, h);
}

QColor GridLineColor(const QPalette& Palette) {
    return Palette.color(QPalette::Mid).lighter(130);
}

class GridDelegate final : public QStyledItemDelegate {
public:
    GridDelegate(GridHost* Host, QObject* Parent) : QStyledItemDelegate(Parent), Host(Host) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The width is left at 0 because the columns are sized by FitCaptionColumn and the
        // stretched last section, not by their contents.
        return QSize(0, Host->RowHeight());
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const GridRowModel& model = Host->Rows();
        const TGridRowId id = GridRowModel::IdOf(Index);
        if (!model.Valid(id))
            return;
        const TGridRow& row = model.Rows[size_t(id)];
        const QPalette& pal = Option.palette;
        const QRect cell = Option.rect;
        // The highlight follows the grid's own focused row and not the option's selected state,
        // since the view runs without selection.
        const bool focused = id == Host->FocusedId();
        Painter->save();
        // A group's first column spans the row, so this cell covers the full width and no value
        // cell is painted.
        if (row.Group) {
            Painter->fillRect(cell, focused ? pal.color(QPalette::Highlight)
                                            : pal.color(QPalette::Button));
            QFont bold = Option.font;
            bold.setBold(true);
            Painter->setFont(bold);
            Painter->setPen(pal.color(focused ? QPalette::HighlightedText : QPalette::ButtonText));
            const QRect text = cell.adjusted(3, 0, -3, 0);
            Painter->drawText(
                text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                QFontMetrics(bold).elidedText(row.Caption, Qt::ElideRight, text.width()));
        } else if (Index.column() == 0) {
            Painter->fillRect(cell, pal.color(focused ? QPalette::Highlight : QPalette::Base));
            int x = cell.left() + 3;
            if (Host->ImagesShown() && !row.Image.isNull()) {
                const int side = cell.height() - 2;
                row.Image.paint(Painter, QRect(x, cell.top() + 1, side, side));
                x += side + 3;
            }
            QColor pen = pal.color(QPalette::Text);
            if (focused)
                pen = pal.color(QPalette::HighlightedText);
            else if (row.Grey)
                pen = pal.color(QPalette::Disabled, QPalette::Text);
            Painter->setPen(pen);
            const QRect text(x, cell.top(), cell.right() - x - 1, cell.height());
            Painter->drawText(
                text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                Option.fontMetrics.elidedText(row.Caption, Qt::ElideRight, text.width()));
            Painter->setPen(GridLineColor(pal));
            Painter->drawLine(cell.topRight(), cell.bottomRight());
        } else {
            Painter->fillRect(cell, pal.color(QPalette::Base));
            if (row.Editor == TGridEditor::CheckBox) {
                QStyleOptionButton box;
                box.rect = CheckRect(cell, Option.widget);
                box.state = QStyle::State_Enabled |
                            (row.Value.isEmpty() ? QStyle::State_Off : QStyle::State_On);
                box.palette = pal;
                Option.widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, Painter,
                                                      Option.widget);
            } else {
                const QColor swatch = Host->SwatchOf(id);
                Painter->setPen(pal.color(QPalette::Text));
                if (swatch.isValid()) {
                    const int h = cell.height();
                    // In a cell 18 pixels high the square is 14 wide at an offset of 2, and the
                    // text starts at 20. GridSwatch uses the same sums, so the square stays put
                    // when the row gets its editor. A change here needs the same change there.
                    const QRect square(cell.left() + 2, cell.top() + 2, h - 4, h - 4);
                    Painter->fillRect(square, swatch);
                    // drawRect paints its outline one pixel beyond the rectangle's width and
                    // height, hence the smaller rectangle.
                    Painter->drawRect(square.adjusted(0, 0, -1, -1));
                    const QRect text(cell.left() + h + 2, cell.top() + 1,
                                     cell.right() - (cell.left() + h + 2), h - 1);
                    Painter->drawText(
                        text, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                        Option.fontMetrics.elidedText(row.Value, Qt::ElideRight, text.width()));
                } else {
                    const QRect text = cell.adjusted(3, 0, -2, 0);
                    Painter->drawText(
                        text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        Option.fontMetrics.elidedText(row.Value, Qt::ElideRight, text.width()));
                }
            }
        }
        Painter->restore();
    }

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                          const QModelIndex& Index) const override {
        // Reached from OpenEditor by way of openPersistentEditor. That call returns nothing, so
        // MakeEditor itself stores the new widget for the grid.
        return Host->MakeEditor(Parent, GridRowModel::IdOf(Index));
    }
    // The grid keeps the editor's text and posts it itself.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex&) const override {
        // The bottom grid line stays visible.
        Editor->setGeometry(Option.rect.adjusted(0, 0, 0, -1));
    }

protected:
    // The in-place editor handles its own keys and focus; the item view's commit-on-focus-out
    // and close-on-Escape would fight with it.
    bool eventFilter(QObject*, QEvent*) override { return false; }

private:
    GridHost* Host;
};

class GridView final : public QTreeView {
public:
    GridView(GridHost* Host, QWidget* Parent) : QTreeView(Parent), Host(Host) {}

protected:
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) const override {
        // The base paints first, so the grid line goes over the cells' lowest pixel row, the one
        // that updateEditorGeometry leaves free.
        QTreeView::drawRow(Painter, Option, Index);
        Painter->save();
        Painter->setPen(GridLineColor(Option.palette));
        Painter->drawLine(0, Option.rect.bottom(), viewport()->width(), Option.rect.bottom());
        Painter->restore();
    }
    void drawBranches(QPainter* Painter, const QRect& Rect,
                      const QModelIndex& Index) const override {
        const GridRowModel& model = Host->Rows();
        const TGridRowId id = GridRowModel::IdOf(Index);
        const bool group = model.Valid(id) && model.Rows[size_t(id)].Group;
        // Filled before the base draws the expand mark, so the indented strip has the colour of
        // the row it belongs to.
        Painter->fillRect(Rect, palette().color(group ? QPalette::Button : QPalette::Base));
        QTreeView::drawBranches(Painter, Rect, Index);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        const QPoint pos = Event->position().toPoint();
        // Looked up before the base handles the press, because that changes the current row and
        // may scroll the view or run slots, after which the same point can lie on another row. The
        // id is then checked again in case the rows were rebuilt.
        const QModelIndex index = indexAt(pos);
        QTreeView::mousePressEvent(Event);
        const TGridRowId id = GridRowModel::IdOf(index);
        if (Event->button() != Qt::LeftButton || !Host->Rows().Valid(id) || index.column() != 1)
            return;
        const TGridRow& row = Host->Rows().Rows[size_t(id)];
        if (row.Group)
            return;
        if (row.Editor == TGridEditor::CheckBox) {
            // The box takes clicks up to 2 pixels outside its edge.
            if (CheckRect(visualRect(index), this).adjusted(-2, -2, 2, 2).contains(pos))
                Host->ToggleCheck(id);
        } else {
            // The base's handling of the press has already made this the focused row and opened
            // its editor, so there is one to place the cursor in.
            Host->FocusEditor(&pos);
        }
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        QTreeView::mouseReleaseEvent(Event);
        Host->ViewMouseReleased();
    }
    void keyPressEvent(QKeyEvent* Event) override {
        const GridRowModel& model = Host->Rows();
        const TGridRowId id = Host->FocusedId();
        // Points into the model's vector, so it must not be used after a call that may add or
        // clear rows. Each branch below returns once it has made such a call.
        const TGridRow* row = model.Valid(id) ? &model.Rows[size_t(id)] : nullptr;
        switch (Event->key()) {
        case Qt::Key_Escape:
            Host->EscapeInGrid();
            return;
        case Qt::Key_Space:
            if (row && !row->Group && row->Editor == TGridEditor::CheckBox) {
                Host->ToggleCheck(id);
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // From a row without an editor (a check box) or with its editor not yet taken: the
            // row reached behaves as one reached from an editor's arrows.
            if ((Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // At the first or last row the base has nowhere to go. Comparing the ids keeps
                // that from counting as an arrival, which would select the text and change what
                // the arrows do.
                const TGridRowId before = Host->FocusedId();
                QTreeView::keyPressEvent(Event);
                if (Host->FocusedId() != before)
                    Host->ArrivedByArrow();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            if (row && HasTextEditor(*row)) {
                Host->FocusEditor(nullptr);
                return;
            }
            break;
        default:
            // Typing on a row with a text editor types into it.
            if (row && HasTextEditor(*row) && !Event->text().isEmpty() &&
                Event->text().at(0).isPrint() &&
                !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // The editor gets the focus first and then the very key that started it, so the
                // first character typed is not lost.
                Host->FocusEditor(nullptr);
                Host->SendToEditor(Event);
                return;
            }
            break;
        }
        QTreeView::keyPressEvent(Event);
    }
    void resizeEvent(QResizeEvent* Event) override {
        QTreeView::resizeEvent(Event);
        FitCaptionColumn();
        Host->ViewResized();
    }

public:
    void FitCaptionColumn() {
        const int fixed = Host->CaptionWidth();
        // With no fixed width a viewport of 300 pixels gives the captions 150, and the stretched
        // last section fills the remainder with the values.
        header()->resizeSection(0, fixed > 0 ? fixed : viewport()->width() / 2);
    }

private:
    GridHost* Host;
};

// The colour square before the focused row's text, placed as the value cells paint theirs.
class GridSwatch final : public QWidget {
public:
    QColor Color;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        const int side = width() - 4;
        const QRect square(2, 2, side, side);
        painter.fillRect(square, Color);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawRect(square.adjusted(0, 0, -1, -1));
    }
};

// The integer rows' spin box. A value that is not an integer of the range as the box itself
// would write it ("auto", "068", out of range: a hand-edited file) is kept as written until the
// person edits it: the box shows it, reads it back unchanged, and its arrows start from the
// range's value nearest to 0.
class GridSpinBox final : public QSpinBox {
public:
    // Whether the box holds a text that is no integer of the range (Raw, possibly empty).
    mutable bool Kept = false;
    // Compared with the box's text to tell whether the person has changed it, so it must be
    // exactly what SetText was given. The flag above is mutable because validate, a const
    // override, clears it.
    QString Raw;

    GridSpinBox(QWidget* Parent, const QString& Hint) : QSpinBox(Parent) {
        int min = 0, max = 0;
        IntegerRange(Hint, min, max);
        setRange(min, max);
        setFrame(false);
        // The wheel steps the value only once the box has the keyboard: scrolling the grid
        // over the focused row leaves it alone.
        setFocusPolicy(Qt::StrongFocus);
    }
    QLineEdit* Line() const { return lineEdit(); }

    QString Text() {
        interpretText();
        return lineEdit()->text();
    }
    void SetText(const QString& Text) {
        bool ok = false;
        const int v = Text.toInt(&ok);
        // Comparing with the number written back catches texts that parse but look different:
        // "068" reads as 68, which would be written "68", so it is kept. With a range of 0 to 100,
        // "150" is kept and "42" is not.
        Kept = !ok || v < minimum() || v > maximum() || QString::number(v) != Text;
        Raw = Kept ? Text : QString();
        // Kept and Raw have to be set by now, because setValue asks textFromValue for the text to
        // show. With a range of 5 to 10 a kept text puts the value at 5.
        setValue(Kept ? qBound(minimum(), 0, maximum()) : v);
        // The value may not have changed, and with it the text.
        if (lineEdit()->text() != Text)
            lineEdit()->setText(Kept ? Raw : QString::number(v));
    }

    QValidator::State validate(QString& Input, int& Pos) const override {
        // The base would not accept a text such as "auto", and interpretText would then replace it
        // with a number, changing a value nobody edited.
        if (Kept && Input == Raw)
            return QValidator::Acceptable;
        const QValidator::State state = QSpinBox::validate(Input, Pos);
        // The person typed over the kept text: from now on the box holds a number.
        if (state != QValidator::Invalid)
            Kept = false;
        return state;
    }
    void stepBy(int Steps) override {
        // Cleared before the step so that textFromValue writes the new number instead of the kept
        // text again.
        Kept = false;
        QSpinBox::stepBy(Steps);
    }

protected:
    int valueFromText(const QString& Text) const override {
        // The kept text stands for no number, so the present value is returned and nothing
        // changes.
        if (Kept && Text == Raw)
            return value();
        return QSpinBox::valueFromText(Text);
    }
    // QString::number leaves the locale out, so a shown value is the same string that SetText
    // compares against.
    QString textFromValue(int Value) const override { return Kept ? Raw : QString::number(Value); }
    StepEnabled stepEnabled() const override {
        // The value behind a kept text may lie at the edge of the range, where the base would
        // switch one arrow off. Both stay usable, because either one leads from the kept text to a
        // number.
        if (Kept)
            return StepUpEnabled | StepDownEnabled;
        return QSpinBox::stepEnabled();
    }
    void wheelEvent(QWheelEvent* Event) override {
        // An ignored wheel event goes on to the parent widget, so the grid scrolls.
        if (hasFocus())
            QSpinBox::wheelEvent(Event);
        else
            Event->ignore();
    }
};

// The focused row's editor: a frameless line edit, with an arrow button for drop-down rows and
// a "..." button for button rows, a spin box for integer rows. Keys it handles itself: Enter
// posts, Escape cancels, Up and Down post and move to the neighbouring row, Alt+Down opens the
// list. In a spin box Up and Down step the value, except on a row just reached with them: they
// go on moving until the person starts editing it (types, clicks into it, presses Enter or F2).
class GridCellEditor final : public QWidget {
public:
    QLineEdit* Edit = nullptr;   // the text, for every kind
    GridSpinBox* Spin = nullptr; // integer rows
    QWidget* Input = nullptr;    // what takes the keyboard: the line edit or the spin box
    // True after arriving by an arrow key, and it makes a spin box's arrows move between rows. A
    // click, typing, Enter or a page key clears it.
    bool PassArrows = false;
    QToolButton* Button = nullptr;
    GridSwatch* Swatch = nullptr;
    // Set by CloseEditor before the editor loses the focus, so that the focus loss it causes does
    // not post the text.
    bool Closing = false;
    // MakeEditor fills in these callbacks after construction, so each is tested before it is
    // called.
    std::function<void()> OnEnter;
    std::function<void()> OnEscape;
    std::function<void(int Delta)> OnMove;
    std::function<void()> OnOpenList;
    std::function<void()> OnButton;
    std::function<void()> OnFocusLost;
    std::function<void()> OnDoubleClick;

    GridCellEditor(QWidget* Parent, TGridEditor Kind, const QString& Text, const QString& Hint)
        : QWidget(Parent) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Swatch = new GridSwatch(this);
        Swatch->hide();
        layout->addWidget(Swatch);
        if (Kind == TGridEditor::Integer) {
            Spin = new GridSpinBox(this, Hint);
            // Edit is the spin box's inner line edit, so code that handles margins, the cursor or
            // the plain text works for every kind of row.
            Edit = Spin->Line();
            Spin->SetText(Text);
            Input = Spin;
            // Both the box and its inner line edit are watched: keys and focus go to the box,
            // while presses on the text go to the line edit.
            Spin->installEventFilter(this);
            layout->addWidget(Spin, 1);
        } else {
            Edit = new QLineEdit(Text, this);
            Edit->setFrame(false);
            Input = Edit;
            layout->addWidget(Edit, 1);
        }
        Edit->setTextMargins(1, 0, 0, 0);
        Edit->installEventFilter(this);
        if (Kind == TGridEditor::DropDown || Kind == TGridEditor::Button) {
            Button = new QToolButton(this);
            // A button that took the focus would make the editor lose it, and so post the text
            // before the button's own action ran.
            Button->setFocusPolicy(Qt::NoFocus);
            Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            if (Kind == TGridEditor::DropDown)
                Button->setArrowType(Qt::DownArrow);
            else
                Button->setText(QStringLiteral("..."));
            layout->addWidget(Button);
            QObject::connect(Button, &QToolButton::clicked, this, [this, Kind] {
                if (Kind == TGridEditor::DropDown) {
                    if (OnOpenList)
                        OnOpenList();
                } else if (OnButton) {
                    OnButton();
                }
            });
        }
        setFocusProxy(Input);
    }

    // The editor's text; a spin box first takes what was typed as its value (or falls back to
    // its value when the text is no number, such as an emptied box).
    QString Text() const { return Spin ? Spin->Text() : Edit->text(); }
    void SetText(const QString& Text) {
        if (Spin)
            Spin->SetText(Text);
        else
            Edit->setText(Text);
    }

    // An invalid colour shows none.
    void SetSwatch(const QColor& Color, int CellHeight) {
        Swatch->Color = Color;
        Swatch->setFixedWidth(CellHeight);
        Swatch->setVisible(Color.isValid());
        Edit->setTextMargins(Color.isValid() ? 0 : 1, 0, 0, 0);
        Swatch->update();
    }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        // Keeps the button as wide as the editor is high, but at least 12 pixels.
        if (Button)
            Button->setFixedWidth(qMax(Event->size().height(), 12));
        QWidget::resizeEvent(Event);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != Edit && Watched != Spin)
            return false;
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            PassArrows = false;
            break;
        case QEvent::KeyPress: {
            // Only the widget that takes the keyboard is listened to. For a spin box this ignores
            // the inner line edit, so one key press cannot act twice.
            if (Watched != Input)
                break;
            auto* key = static_cast<QKeyEvent*>(Event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && OnEnter) {
                PassArrows = false;
                OnEnter();
                return true;
            }
            if (key->key() == Qt::Key_Escape && OnEscape) {
                OnEscape();
                return true;
            }
            // Swallowed for every kind of row. Only a drop-down row reacts, because OpenDropDown
            // checks the kind itself.
            if (key->key() == Qt::Key_Down && mods == Qt::AltModifier) {
                if (OnOpenList)
                    OnOpenList();
                return true;
            }
            const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
            // A line edit passes its arrows on without condition, a spin box only while PassArrows
            // is set. Otherwise the event falls through and the box steps its value.
            if (arrow && mods == Qt::NoModifier && OnMove && (!Spin || PassArrows)) {
                OnMove(key->key() == Qt::Key_Up ? -1 : 1);
                return true;
            }
            // Keys without text, such as Shift alone, do not count as typing and leave PassArrows
            // as it is.
            if (!arrow && !key->text().isEmpty())
                PassArrows = false;
            if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)
                PassArrows = false;
            break;
        }
        // Losing the focus posts the text, so clicking another widget does not discard an edit.
        case QEvent::FocusOut:
            if (Watched != Input)
                break;
            // Opening the drop-down list takes the focus for a while; that is no end of editing.
            if (!Closing && static_cast<QFocusEvent*>(Event)->reason() != Qt::PopupFocusReason &&
                OnFocusLost)
                OnFocusLost();
            break;
        case QEvent::MouseButtonDblClick:
            if (OnDoubleClick)
                OnDoubleClick();
            break;
        default:
            break;
        }
        // The widget still gets the event, so a double click also selects a word as usual.
        return false;
    }
};

// Items of the drop-down list: 1 px inset, elided at the end, bold when they contain "...", the
// selected one in the highlight colours.
class GridListDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int ItemHeight(const QFont& Font) {
        QFont bold = Font;
        bold.setBold(true);
        // The items share one height, so it must fit the bold font too. OpenDropDown computes the
        // popup's height from the same function, so a change here changes both.
        return qMax(QFontMetrics(Font).height(), QFontMetrics(bold).height()) + 2;
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        return QSize(0, ItemHeight(Option.font));
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const QPalette& pal = Option.palette;
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->save();
        Painter->fillRect(Option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        const QString text = Index.data(Qt::DisplayRole).toString();
        QFont font = Option.font;
        if (text.contains(QLatin1String("...")))
            font.setBold(true);
        Painter->setFont(font);
        Painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect r = Option.rect.adjusted(1, 1, -1, -1);
        Painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
        Painter->restore();
    }
};

// The one drop-down list of the grid, a popup below the editor. The mouse selects the item
// under it; a press on an item or Enter chooses, Escape or a click elsewhere closes it.
class GridDropList final : public QListWidget {
public:
    std::function<void(const QString& Item)> OnChosen;
    std::function<void()> OnHidden;

    explicit GridDropList(QWidget* Parent) : QListWidget(Parent) {
        setWindowFlags(Qt::Popup);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setMouseTracking(true);
        setUniformItemSizes(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setItemDelegate(new GridListDelegate(this));
    }

    void Choose(QListWidgetItem* Item) {
        if (!Item)
            return;
        // Copied before the list closes, because closing runs OnHidden, and a slot reached from
        // there could refill the list and delete the item. The closing is therefore reported
        // before the choice.
        const QString text = Item->text();
        close();
        if (OnChosen)
            OnChosen(text);
    }

protected:
    bool event(QEvent* Event) override {
        // A press outside the popup closes it without a choice.
        if (Event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(Event);
            // A popup window also receives presses that land outside it, which is why the position
            // has to be tested.
            if (!rect().contains(mouse->position().toPoint())) {
                close();
                return true;
            }
        }
        return QListWidget::event(Event);
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (QListWidgetItem* item = itemAt(Event->position().toPoint()))
            setCurrentItem(item);
    }
    void mousePressEvent(QMouseEvent* Event) override {
        if (Event->button() != Qt::LeftButton)
            return;
        if (QListWidgetItem* item = itemAt(Event->position().toPoint()))
            Choose(item);
    }
    // The press has already made the choice, so the rest of the click is kept from the list's own
    // handling.
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent* Event) override {
        switch (Event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (currentItem())
                Choose(currentItem());
            else
                close();
            return;
        default:
            QListWidget::keyPressEvent(Event);
        }
    }
    void hideEvent(QHideEvent* Event) override {
        // Choosing, Escape and a click elsewhere all hide the list, so this one place reports the
        // closing for all of them.
        QListWidget::hideEvent(Event);
        if (OnHidden)
            OnHidden();
    }
};

} // namespace propertygrid_parts

using namespace propertygrid_parts;

// Focused is the grid's own record of the current row. SyncCurrent carries it to the view, and
// CurrentChanged brings the view's changes back. There is at most one Editor, and it belongs to
// EditorRow. While ResetPending is set the view's indexes are not usable, so methods only change
// the stored state and leave the view to ApplyViewState.
struct TPropertyGrid::TImpl final : GridHost {
    TPropertyGrid* Q = nullptr;
    GridRowModel* Model = nullptr;
    GridView* View = nullptr;
    // Maps a group's name to its row. Of several groups with one name the first added stays here.
    QHash<QString, TGridRowId> Groups;
    int UpdateCount = 0;
    // True between the model's beginResetModel and endResetModel, when the reset was started
    // inside an update.
    bool ResetPending = false;
    // Values or grey captions changed during an update. EndUpdate then repaints once instead of
    // row by row.
    bool ValuesDirty = false;
    bool Syncing = false;
    bool ShowImages = false;
    int FixedCaptionWidth = 0;
    TGridRowId Focused = -1;
    // A QPointer because the view can delete the editor on its own, and the pointer then becomes
    // null instead of dangling.
    QPointer<GridCellEditor> Editor;
    TGridRowId EditorRow = -1;
    GridDropList* List = nullptr;
    // The row the open list belongs to, or -1 when it is closed. The focus may have moved on by
    // the time the list reports back.
    TGridRowId ListRow = -1;

    explicit TImpl(TPropertyGrid* Owner) : Q(Owner) {}

    // ---- GridHost
    const GridRowModel& Rows() const override { return *Model; }
    TGridRowId FocusedId() const override { return Focused; }
    bool ImagesShown() const override { return ShowImages; }
    QColor SwatchOf(TGridRowId Row) const override {
        return Q->SwatchColor ? Q->SwatchColor(Row) : QColor();
    }
    // The font's height plus 2, and never below 18: a font 20 pixels high gives rows of 22.
    int RowHeight() const override { return qMax(18, QFontMetrics(View->font()).height() + 2); }
    int CaptionWidth() const override { return FixedCaptionWidth; }
    QWidget* MakeEditor(QWidget* Parent, TGridRowId Id) override {
        if (!Model->Valid(Id) || !HasTextEditor(Row(Id)))
            return nullptr;
        auto* editor = new GridCellEditor(Parent, Row(Id).Editor, Row(Id).Value, Row(Id).Hint);
        // Posting leaves the editor open, so Enter stores the value and the person can go on in
        // the same row.
        editor->OnEnter = [this] { Post(); };
        editor->OnEscape = [this] {
            CancelEditor();
            emit Q->EscapePressed();
        };
        editor->OnMove = [this](int Delta) { MoveFocus(Delta); };
        editor->OnOpenList = [this] { Q->OpenDropDown(); };
        editor->OnButton = [this, Id] { emit Q->ButtonClicked(Id); };
        editor->OnFocusLost = [this] { Post(); };
        editor->OnDoubleClick = [this, Id] { emit Q->RowDoubleClicked(Id); };
        editor->SetSwatch(SwatchOf(Id), RowHeight());
        Editor = editor;
        EditorRow = Id;
        return editor;
    }
    void ToggleCheck(TGridRowId Id) override {
        if (!Model->Valid(Id))
            return;
        // The caption serves as the non-empty text that means on. The value is stored before the
        // signal, so a slot reads the new state.
        Q->SetValue(Id, Row(Id).Value.isEmpty() ? Row(Id).Caption : QString());
        emit Q->ValueEdited(Id);
    }
    void FocusEditor(const QPoint* ViewportPos) override {
        if (!Editor)
            return;
        // A click, Enter, F2 or typing starts editing: a spin box's arrows step from now on.
        Editor->PassArrows = false;
        Editor->Edit->setFocus(Qt::MouseFocusReason);
        if (ViewportPos) {
            // The click comes in viewport coordinates. mapFrom needs an ancestor of the line edit,
            // and the viewport is one because the view creates its editors as children of it.
            const QPoint at = Editor->Edit->mapFrom(View->viewport(), *ViewportPos);
            Editor->Edit->setCursorPosition(Editor->Edit->cursorPositionAt(at));
        }
    }
    void ArrivedByArrow() override {
        // As MoveFocus: typing replaces the text, and the arrows go on moving.
        if (Editor && EditorRow == Focused) {
            Editor->Edit->selectAll();
            Editor->PassArrows = true;
        }
    }
    void SendToEditor(QKeyEvent* Event) override {
        // Sent to the widget that takes the keyboard, so the event passes the same filter as a key
        // typed there directly.
        if (Editor)
            QApplication::sendEvent(Editor->Input, Event);
    }
    void EscapeInGrid() override { emit Q->EscapePressed(); }
    void ViewMouseReleased() override { emit Q->MouseReleased(); }
    void ViewResized() override { emit Q->Resized(); }

    // ---- rows
    TGridRow& Row(TGridRowId Id) { return Model->Rows[size_t(Id)]; }
    const TGridRow& Row(TGridRowId Id) const { return Model->Rows[size_t(Id)]; }

    // Structural changes inside an update are one model reset at its end.
    void StartReset() {
        if (ResetPending)
            return;
        // Comes before the reset starts, while the view can still find the editor by its index.
        CloseEditor();
        Model->BeginReset();
        ResetPending = true;
    }

    TGridRowId AddRow(TGridRow Row) {
        // The id is the row's place in the vector. Ids therefore run from 0 without gaps and keep
        // their meaning until Clear.
        const TGridRowId id = TGridRowId(Model->Rows.size());
        const TGridRowId parent = Row.Parent;
        const bool group = Row.Group;
        const int position = int(Model->ChildrenOf(parent).size());
        Row.Position = position;
        // Inside an update the first added row starts the reset and later ones join it. Outside,
        // the view is told of this one row.
        if (UpdateCount > 0)
            StartReset();
        else
            Model->BeginInsert(parent, position);
        // The children list is looked up after the push: it may live in the moved rows.
        Model->Rows.push_back(std::move(Row));
        (parent < 0 ? Model->TopLevel : this->Row(parent).Children).append(id);
        // Spanning needs the row to exist in the view, so it follows EndInsert. Inside an update
        // ApplyViewState does it instead.
        if (UpdateCount == 0) {
            Model->EndInsert();
            if (group)
                View->setFirstColumnSpanned(position, Model->IndexOf(parent), true);
        }
        return id;
    }

    // After a reset the view knows nothing of spans, expansion, the current row and the editor.
    void ApplyViewState() {
        for (TGridRowId id = 0; id < TGridRowId(Model->Rows.size()); ++id) {
            const TGridRow& row = Row(id);
            if (row.Group)
                View->setFirstColumnSpanned(row.Position, Model->IndexOf(row.Parent), true);
            if (row.Expanded)
                View->setExpanded(Model->IndexOf(id), true);
        }
        SyncCurrent();
        if (Focused >= 0)
            View->scrollTo(Model->IndexOf(Focused));
        // Comes last because it needs the focused row's index and the spans and expansion already
        // in place.
        OpenEditor();
    }

    void SyncCurrent() {
        const QModelIndex index = Model->IndexOf(Focused);
        if (GridRowModel::IdOf(View->currentIndex()) == Focused)
            return;
        // Setting the current index calls CurrentChanged at once, and the flag stops that from
        // changing the focus a second time.
        Syncing = true;
        View->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        Syncing = false;
    }

    bool GridHasFocus() const {
        const QWidget* w = QApplication::focusWidget();
        // The drop-down list is a window of its own, which isAncestorOf does not cover, so it is
        // tested separately.
        return w && (w == View || View->isAncestorOf(w) || w == List);
    }

    // ---- the editor
    void OpenEditor() {
        // An editor needs a valid index, so none opens during a reset. ApplyViewState calls this
        // again when the reset is over.
        if (ResetPending || Editor || !Model->Valid(Focused) || !HasTextEditor(Row(Focused)))
            return;
        View->openPersistentEditor(Model->IndexOf(Focused, 1));
    }

    // Removes the editor without posting: text that has not been posted is lost, so a caller that
    // wants to keep it must call Post first, as ChangeFocus does.
    void CloseEditor() {
        if (!Editor)
            return;
        GridCellEditor* editor = Editor;
        const TGridRowId row = EditorRow;
        editor->Closing = true;
        // The focus goes to the view before the editor disappears, as Qt might otherwise give it
        // to some other widget and the keyboard would leave the grid.
        if (editor->Edit->hasFocus())
            View->setFocus(Qt::OtherFocusReason);
        // Cleared before the view is asked to close the editor, so code called from there already
        // finds no editor.
        Editor = nullptr;
        EditorRow = -1;
        if (!ResetPending && Model->Valid(row))
            View->closePersistentEditor(Model->IndexOf(row, 1));
        else
            editor->deleteLater();
        // Both branches delete the widget only later, so it is hidden now to keep it from showing
        // until then.
        editor->hide();
    }

    // Posts an edited value; true when something was posted.
    bool Post() {
        if (!Editor || !Model->Valid(EditorRow))
            return false;
        // Copied, because a slot of ValueEdited may close the editor or open another.
        const TGridRowId row = EditorRow;
        const QString text = Editor->Text();
        // Unchanged text posts nothing, so Enter followed by a loss of focus gives one ValueEdited
        // and not two.
        if (text == Row(row).Value)
            return false;
        Q->SetValue(row, text);
        emit Q->ValueEdited(row);
        return true;
    }

    void CancelEditor() {
        // The editor stays open and only its text goes back to the stored value.
        if (Editor && Model->Valid(EditorRow))
            Editor->SetText(Row(EditorRow).Value);
    }

    void ChangeFocus(TGridRowId Id, bool Keyboard) {
        if (!Model->Valid(Id))
            Id = -1;
        if (Id == Focused)
            return;
        // Noted before Post, whose slots may move the focus elsewhere.
        const bool hadFocus = GridHasFocus();
        // Posted while the old row is still the focused one, so a slot sees the edit and the focus
        // in agreement.
        Post();
        // A slot of ValueEdited may have rebuilt the rows.
        if (Id >= 0 && !Model->Valid(Id))
            Id = -1;
        CloseEditor();
        const TGridRowId old = Focused;
        // Set before the calls below, because SyncCurrent and OpenEditor both read it.
        Focused = Id;
        // During a reset only the number changes. ApplyViewState later shows the row and opens its
        // editor.
        if (!ResetPending) {
            SyncCurrent();
            if (Focused >= 0)
                View->scrollTo(Model->IndexOf(Focused));
            OpenEditor();
            if (Editor && (Keyboard || hadFocus))
                Editor->Edit->setFocus(Qt::OtherFocusReason);
            if (old >= 0 && Model->Valid(old))
                Model->RowChanged(old);
            if (Focused >= 0)
                Model->RowChanged(Focused);
        }
        // Emitted last, when the editor and the view already match the new row, and also during an
        // update.
        emit Q->FocusedRowChanged(Focused);
    }

    void MoveFocus(int Delta) {
        if (!Model->Valid(Focused))
            return;
        const QModelIndex from = Model->IndexOf(Focused);
        // indexAbove and indexBelow go by the rows on display, so children of a collapsed row are
        // passed over, while group rows are stops.
        const QModelIndex to = Delta < 0 ? View->indexAbove(from) : View->indexBelow(from);
        if (!to.isValid()) {
            // At either end there is no move, but the arrow still posts the text as it does
            // elsewhere.
            Post();
            return;
        }
        // On a row without an editor the keyboard stays with the view, to which CloseEditor gave
        // it, and the view's own keyPressEvent handles the next arrow.
        ChangeFocus(GridRowModel::IdOf(to), true);
        // Arriving by the keyboard, the text is selected so that typing replaces it, and the
        // arrows go on moving.
        if (Editor) {
            Editor->Edit->selectAll();
            Editor->PassArrows = true;
        }
    }

    void CurrentChanged(const QModelIndex& Current) {
        if (Syncing || ResetPending)
            return;
        ChangeFocus(GridRowModel::IdOf(Current), View->hasFocus() || GridHasFocus());
    }

    void Collapsed(const QModelIndex& Index) {
        const TGridRowId id = GridRowModel::IdOf(Index);
        if (!Model->Valid(id))
            return;
        Row(id).Expanded = false;
        // The focused row may not hide inside a collapsed row.
        for (TGridRowId p = Focused >= 0 ? Row(Focused).Parent : -1; p >= 0; p = Row(p).Parent) {
            // The loop climbs all the way up, so collapsing a grandparent takes the focus as well.
            // The collapsed row itself becomes the focused one.
            if (p == id) {
                ChangeFocus(id, GridHasFocus());
                break;
            }
        }
    }

    // ---- the list
    void ListHidden() {
        // Reset before the signal, so a slot that opens the list again does not have its new row
        // overwritten.
        const TGridRowId row = ListRow;
        ListRow = -1;
        if (row >= 0)
            emit Q->DropDownClosed(row);
    }

    void ListChosen(TGridRowId Id, const QString& Item) {
        // The id was captured when the list opened, and the rows may have been cleared since.
        if (!Model->Valid(Id))
            return;
        if (Q->DropDownChosen) {
            // With this callback set the grid stores nothing and emits no ValueEdited: the choice
            // is left to the callback.
            Q->DropDownChosen(Id, Item);
            return;
        }
        if (Editor && EditorRow == Id) {
            Q->PostEditor(Item);
        } else {
            Q->SetValue(Id, Item);
            emit Q->ValueEdited(Id);
        }
    }
};

TPropertyGrid::TPropertyGrid(QWidget* Parent) : QWidget(Parent), D(std::make_unique<TImpl>(this)) {
    // The model and the view are children of the widget, so they are deleted after D. The
    // destructor cuts their ways back into it for that reason.
    D->Model = new GridRowModel();
    D->Model->setParent(this);
    D->View = new GridView(D.get(), this);
    D->View->setModel(D->Model);
    D->View->setItemDelegate(new GridDelegate(D.get(), D->View));
    D->View->setHeaderHidden(true);
    D->View->setUniformRowHeights(true);
    D->View->setSelectionMode(QAbstractItemView::NoSelection);
    // Editors open only through OpenEditor. Triggers of the view's own would open them without the
    // grid's bookkeeping.
    D->View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    D->View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    D->View->setAllColumnsShowFocus(false);
    // RowHeight reads the view's font, so the view has to exist by now. Rows of 18 pixels give an
    // indentation of 14.
    D->View->setIndentation(qMax(12, D->RowHeight() - 4));
    D->View->header()->setStretchLastSection(true);
    D->View->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    D->View->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(D->View);
    setFocusProxy(D->View);

    // Connected after setModel, which gives the view a new selection model. A connection made
    // before would be to the old one.
    connect(D->View->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& Current) { D->CurrentChanged(Current); });
    // Also runs when the code expands a row, where it only stores the same state again.
    connect(D->View, &QTreeView::expanded, this, [this](const QModelIndex& Index) {
        const TGridRowId id = GridRowModel::IdOf(Index);
        if (D->Model->Valid(id))
            D->Row(id).Expanded = true;
    });
    connect(D->View, &QTreeView::collapsed, this,
            [this](const QModelIndex& Index) { D->Collapsed(Index); });
    connect(D->View, &QTreeView::doubleClicked, this, [this](const QModelIndex& Index) {
        const TGridRowId id = GridRowModel::IdOf(Index);
        if (D->Model->Valid(id))
            emit RowDoubleClicked(id);
    });
}

TPropertyGrid::~TPropertyGrid() {
    // The child widgets go after the implementation: nothing of theirs may call it then.
    if (D->Editor)
        D->Editor->Closing = true;
    if (D->List) {
        // Deleting the list hides it if it is open, and hideEvent would then call into the
        // implementation.
        D->List->OnHidden = nullptr;
        D->List->OnChosen = nullptr;
    }
    // The connected lambdas use D, which no longer exists while the view is being deleted.
    disconnect(D->View, nullptr, this, nullptr);
    disconnect(D->View->selectionModel(), nullptr, this, nullptr);
}

// ---- building

void TPropertyGrid::BeginUpdate() {
    // Calls may nest. Only the outermost one switches painting off, and each needs its EndUpdate.
    if (D->UpdateCount++ == 0)
        D->View->setUpdatesEnabled(false);
}

void TPropertyGrid::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate does nothing, so the count cannot go below zero.
    if (D->UpdateCount == 0 || --D->UpdateCount > 0)
        return;
    if (D->ResetPending) {
        D->Model->EndReset();
        // Cleared only after EndReset, so that changes of the current index reported during the
        // reset are ignored, but before ApplyViewState, which opens no editor while the flag is
        // set.
        D->ResetPending = false;
        D->ApplyViewState();
    }
    // Painting comes back after the view state is restored, so the collapsed, unspanned tree in
    // between is not shown.
    D->View->setUpdatesEnabled(true);
    if (D->ValuesDirty) {
        D->ValuesDirty = false;
        D->View->viewport()->update();
    }
}

void TPropertyGrid::Clear() {
    // Closed first, so DropDownClosed still names a row that exists.
    if (D->List && D->List->isVisible())
        D->List->close();
    const TGridRowId old = D->Focused;
    if (D->UpdateCount > 0) {
        // Shares the reset with rows added later in the same update, so clearing and refilling
        // reaches the view as one change.
        D->StartReset();
    } else {
        D->CloseEditor();
        D->Model->BeginReset();
    }
    D->Model->Rows.clear();
    D->Model->TopLevel.clear();
    D->Groups.clear();
    D->Focused = -1;
    if (D->UpdateCount == 0)
        D->Model->EndReset();
    // Emitted when the model is empty and consistent, so outside an update a slot may add rows.
    if (old >= 0)
        emit FocusedRowChanged(-1);
}

TGridRowId TPropertyGrid::AddGroupRow(const QString& Name, const QString& Caption) {
    TGridRow row;
    row.Group = true;
    row.Name = Name;
    row.Caption = Caption;
    const TGridRowId id = D->AddRow(std::move(row));
    // A second group of the same name still gets its row, but FindGroup goes on returning the
    // first.
    if (!D->Groups.contains(Name))
        D->Groups.insert(Name, id);
    return id;
}

TGridRowId TPropertyGrid::AddValueRow(TGridRowId Parent, const QString& Caption, TGridEditor Editor,
                                      const QString& Hint, const QIcon& Image) {
    TGridRow row;
    // An unknown parent puts the row at the top level instead of refusing it.
    row.Parent = D->Model->Valid(Parent) ? Parent : -1;
    row.Name = Caption;
    row.Caption = Caption;
    row.Editor = Editor;
    row.Hint = Hint;
    row.Image = Image;
    return D->AddRow(std::move(row));
}

// ---- reading and changing rows

int TPropertyGrid::RowCount() const {
    return int(D->Model->Rows.size());
}

QList<TGridRowId> TPropertyGrid::Rows() const {
    QList<TGridRowId> order;
    order.reserve(qsizetype(D->Model->Rows.size()));
    // Depth first, children after their row.
    QList<TGridRowId> stack(D->Model->TopLevel.rbegin(), D->Model->TopLevel.rend());
    while (!stack.isEmpty()) {
        // Children are pushed in reverse so that the first comes off the stack first: with A
        // holding a and b, followed by B, the order is A, a, b, B.
        const TGridRowId id = stack.takeLast();
        order.append(id);
        const QList<TGridRowId>& children = D->Row(id).Children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.append(*it);
    }
    return order;
}

TGridRowId TPropertyGrid::FindGroup(const QString& Name) const {
    return D->Groups.value(Name, -1);
}

TGridRowId TPropertyGrid::Parent(TGridRowId Row) const {
    // Here and in the readers below, an id that names no row gives an empty or default answer.
    // After Clear the numbers start at 0 again, so an id kept from before can name a different
    // row.
    return D->Model->Valid(Row) ? D->Row(Row).Parent : -1;
}

QList<TGridRowId> TPropertyGrid::Children(TGridRowId Row) const {
    return D->Model->Valid(Row) ? D->Row(Row).Children : QList<TGridRowId>();
}

bool TPropertyGrid::IsGroup(TGridRowId Row) const {
    return D->Model->Valid(Row) && D->Row(Row).Group;
}

QString TPropertyGrid::Name(TGridRowId Row) const {
    return D->Model->Valid(Row) ? D->Row(Row).Name : QString();
}

QString TPropertyGrid::Caption(TGridRowId Row) const {
    return D->Model->Valid(Row) ? D->Row(Row).Caption : QString();
}

QString TPropertyGrid::Hint(TGridRowId Row) const {
    return D->Model->Valid(Row) ? D->Row(Row).Hint : QString();
}

TGridEditor TPropertyGrid::Editor(TGridRowId Row) const {
    return D->Model->Valid(Row) ? D->Row(Row).Editor : TGridEditor::Text;
}

QString TPropertyGrid::Value(TGridRowId Row) const {
    return D->Model->Valid(Row) ? D->Row(Row).Value : QString();
}

// Emits no ValueEdited, so code can set values without seeming to be the person. Callers that act
// for the person emit the signal themselves.
void TPropertyGrid::SetValue(TGridRowId Row, const QString& Value) {
    if (!D->Model->Valid(Row) || D->Row(Row).Group)
        return;
    TGridRow& row = D->Row(Row);
    // Done before the test for an equal value, because the editor may hold text that was not
    // posted and that has to give way. Comparing first leaves the cursor alone when the text
    // already matches.
    if (D->Editor && D->EditorRow == Row && D->Editor->Edit->text() != Value)
        D->Editor->SetText(Value);
    if (row.Value == Value)
        return;
    row.Value = Value;
    // Comes after the value is stored, since SwatchColor is given only the row and may ask the
    // grid for its value.
    if (D->Editor && D->EditorRow == Row)
        D->Editor->SetSwatch(D->SwatchOf(Row), D->RowHeight());
    if (D->UpdateCount > 0)
        D->ValuesDirty = true;
    else
        D->Model->RowChanged(Row);
}

void TPropertyGrid::SetCaptionGrey(TGridRowId Row, bool Grey) {
    if (!D->Model->Valid(Row) || D->Row(Row).Grey == Grey)
        return;
    D->Row(Row).Grey = Grey;
    if (D->UpdateCount > 0)
        D->ValuesDirty = true;
    else
        D->Model->RowChanged(Row);
}

bool TPropertyGrid::IsExpanded(TGridRowId Row) const {
    return D->Model->Valid(Row) && D->Row(Row).Expanded;
}

void TPropertyGrid::SetExpanded(TGridRowId Row, bool Expanded) {
    if (!D->Model->Valid(Row))
        return;
    // Stored even when the view cannot be told yet, as ApplyViewState expands rows from this flag
    // after a reset.
    D->Row(Row).Expanded = Expanded;
    if (!D->ResetPending)
        D->View->setExpanded(D->Model->IndexOf(Row), Expanded);
}

void TPropertyGrid::SetShowImages(bool Show) {
    if (D->ShowImages == Show)
        return;
    D->ShowImages = Show;
    D->View->viewport()->update();
}

void TPropertyGrid::SetCaptionWidth(int Width) {
    // A negative width counts as 0, which means half the view.
    D->FixedCaptionWidth = qMax(0, Width);
    D->View->FitCaptionColumn();
}

// ---- focus and the in-place editor

TGridRowId TPropertyGrid::FocusedRow() const {
    return D->Focused;
}

void TPropertyGrid::SetFocusedRow(TGridRowId Row) {
    if (!D->Model->Valid(Row)) {
        D->ChangeFocus(-1, false);
        return;
    }
    // Opens the ancestors first, because a row inside a collapsed one is not on display and could
    // not be scrolled to.
    for (TGridRowId p = D->Row(Row).Parent; p >= 0; p = D->Row(p).Parent)
        if (!D->Row(p).Expanded)
            SetExpanded(p, true);
    D->ChangeFocus(Row, false);
    // ChangeFocus returns early when the row already has the focus, so this brings the row back
    // into view in that case too.
    if (!D->ResetPending)
        D->View->scrollTo(D->Model->IndexOf(Row));
}

bool TPropertyGrid::HasInPlaceEditor() const {
    return D->Editor && D->EditorRow == D->Focused;
}

QString TPropertyGrid::EditorValue() const {
    // Reads the text as it stands instead of going through Text, which would make a spin box take
    // over half-typed input.
    if (D->Editor && D->Model->Valid(D->EditorRow))
        return D->Editor->Edit->text();
    return Value(D->Focused);
}

void TPropertyGrid::PostEditor(const QString& Text) {
    if (!D->Editor || !D->Model->Valid(D->EditorRow))
        return;
    const TGridRowId row = D->EditorRow;
    // SetValue also updates the editor's text. The signal follows even when the value was the
    // same, unlike in Post, so choosing the current item again still reports an edit.
    SetValue(row, Text);
    emit ValueEdited(row);
}

void TPropertyGrid::EndEdit() {
    D->Post();
}

void TPropertyGrid::CancelEdit() {
    D->CancelEditor();
}

// ---- the drop-down list

bool TPropertyGrid::IsDropDownOpen() const {
    return D->List && D->List->isVisible();
}

void TPropertyGrid::OpenDropDown() {
    const TGridRowId row = D->Focused;
    // The list belongs to the focused row's editor and takes its position and width from it, so
    // nothing opens without one.
    if (IsDropDownOpen() || !D->Editor || D->EditorRow != row ||
        D->Row(row).Editor != TGridEditor::DropDown)
        return;
    // Without the callback the hint is split and empty parts are left out, so "Red||Blue" gives
    // two items.
    const QStringList items =
        DropDownItems ? DropDownItems(row) : D->Row(row).Hint.split(u'|', Qt::SkipEmptyParts);
    if (!D->List) {
        D->List = new GridDropList(this);
        D->List->OnHidden = [this] { D->ListHidden(); };
    }
    GridDropList* list = D->List;
    // Set again at each opening, because it carries the row the list is opened for.
    list->OnChosen = [this, row](const QString& Item) { D->ListChosen(row, Item); };
    list->setFont(D->View->font());
    list->clear();
    list->addItems(items);
    const QString current = D->Editor->Edit->text();
    // Text that is not among the items leaves the list without a current item, and Enter then
    // closes it without a choice.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == current) {
            list->setCurrentRow(i);
            break;
        }
    }
    GridCellEditor* editor = D->Editor;
    const int itemHeight = GridListDelegate::ItemHeight(list->font());
    // Shows at most 8 items: 20 items of 17 pixels give 8 * 17 + 2 = 138, where the 2 is the
    // frame's pixel at the top and bottom.
    const int height = int(qMin<qsizetype>(items.size(), 8)) * itemHeight + 2;
    const int width = qMax(editor->width(), 50);
    QPoint at = editor->mapToGlobal(QPoint(0, editor->height()));
    if (const QScreen* screen = editor->screen()) {
        const QRect avail = screen->availableGeometry();
        // QRect's bottom is its last pixel row, hence the + 1. A list that does not fit below the
        // editor goes above it.
        if (at.y() + height > avail.bottom() + 1)
            at.setY(editor->mapToGlobal(QPoint(0, 0)).y() - height);
        // Keeps the list within the screen sideways. The inner qMax stops the upper bound from
        // falling below the lower one when the list is wider than the screen.
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() + 1 - width)));
    }
    list->setFixedSize(width, height);
    list->setGeometry(QRect(at, QSize(width, height)));
    // Set before the list shows, so a closing at any later moment finds the row to report.
    D->ListRow = row;
    list->show();
    if (list->currentItem())
        list->scrollToItem(list->currentItem());
    emit DropDownOpened(row);
}

QWidget* TPropertyGrid::DropDownList() const {
    return IsDropDownOpen() ? D->List : nullptr;
}

QTreeView* TPropertyGrid::View() const {
    return D->View;
}
