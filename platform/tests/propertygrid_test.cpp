// The property grid driven as a person drives it: real mouse and key events on the view's
// viewport, its in-place editor and its drop-down list, and the painted pixels read back.
#include "platform/propertygrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The view's items in the order it shows them with every row expanded.
QList<QModelIndex> ViewOrder(const QAbstractItemModel* Model, const QModelIndex& Parent = {}) {
    // The walk is depth first: a row is put in before its children, and its children before its
    // next sibling. For Box, Margin and Display it gives Box, Margin, margin-top, margin-left,
    // Display. The default parent, an invalid index, stands for the model's root.
    QList<QModelIndex> out;
    for (int r = 0; r < Model->rowCount(Parent); ++r) {
        const QModelIndex index = Model->index(r, 0, Parent);
        out << index;
        // Recursion goes through the column 0 index, as child rows hang from column 0 here; a row
        // without children adds an empty list and ends that branch.
        out << ViewOrder(Model, index);
    }
    return out;
}

// The view's index of a row (column 0 or 1), found by the row's place in grid order.
QModelIndex IndexOf(const TPropertyGrid& Grid, TGridRowId Row, int Column = 0) {
    // Row ids are not model rows, so the id's position in Rows() is used to pick the index at the
    // same position in the view's order. This holds only while both list the same rows in the same
    // order, which the first test below checks.
    const int at = int(Grid.Rows().indexOf(Row));
    const QList<QModelIndex> order = ViewOrder(Grid.View()->model());
    // An id the grid doesn't know, such as the -1 of an unfocused grid, gives position -1 and so
    // an invalid index. Callers then get an empty rectangle or no widget from the view.
    if (at < 0 || at >= order.size())
        return {};
    return order[at].siblingAtColumn(Column);
}

// On a real display a moved pointer reports back later than on the offscreen platform.
bool WaitFor(const std::function<bool()>& Done) {
    // The condition is asked before each wait, so one that already holds costs no time. The limit
    // is 200 waits of 10 ms, about two seconds, during which qWait keeps events running.
    for (int i = 0; i < 200 && !Done(); ++i)
        QTest::qWait(10);
    // Asked once more because the loop may have ended by its count, and the last wait may have
    // made the condition true.
    return Done();
}

// Gives each test a fresh, shown and active grid with twelve rows. Box holds Margin, Display and
// Float, and Margin in turn holds MarginTop and MarginLeft; Colors holds Color and Vendor; Text,
// Url and Disabled stand at the top level. The tests count on this order when they move with the
// arrow keys.
struct TGridFixture : ::testing::Test {
    TPropertyGrid Grid;
    // The ids are handed out by the grid in Build. Until then they hold -1, which the grid itself
    // uses for no row, no parent and no group found.
    TGridRowId Box = -1, Margin = -1, MarginTop = -1, MarginLeft = -1, Display = -1, Float = -1,
               Color = -1, Text = -1, Colors = -1, Url = -1, Disabled = -1, Vendor = -1;

    // The window must be active before a test starts, as many tests compare
    // QApplication::focusWidget(), which stays null without an active window. A failed ASSERT in
    // SetUp keeps the test's body from running.
    void SetUp() override {
        Grid.resize(420, 480);
        Build(true);
        Grid.show();
        Grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
    }

    // Replaces the rows and writes the new ids into the same members, so a test may call it again
    // and go on using Text or Box. Ids copied elsewhere before the call must be read anew. With
    // Batched false no update is opened here, which leaves that to the caller.
    void Build(bool Batched) {
        if (Batched)
            Grid.BeginUpdate();
        // Clearing first lets Build run repeatedly: the second run again ends with 12 rows and not
        // 24.
        Grid.Clear();
        Box = Grid.AddGroupRow(QStringLiteral("InspectorGroup_box"), QStringLiteral("Box"));
        // A value row may be a parent too. Margin has its own text and two part rows below it, yet
        // IsGroup answers false for it.
        Margin = Grid.AddValueRow(Box, QStringLiteral("margin"), TGridEditor::Text,
                                  QStringLiteral("<length>"));
        MarginTop = Grid.AddValueRow(Margin, QStringLiteral("margin-top"), TGridEditor::DropDown,
                                     QStringLiteral("auto|<length>"));
        MarginLeft = Grid.AddValueRow(Margin, QStringLiteral("margin-left"), TGridEditor::Text,
                                      QStringLiteral("<length>"));
        Display = Grid.AddValueRow(Box, QStringLiteral("display"), TGridEditor::DropDown,
                                   QStringLiteral("block|inline|none"));
        Float = Grid.AddValueRow(Box, QStringLiteral("float"), TGridEditor::DropDown,
                                 QStringLiteral("left|right|none"));
        Colors = Grid.AddGroupRow(QStringLiteral("InspectorGroup_color"), QStringLiteral("Colour"));
        Color = Grid.AddValueRow(Colors, QStringLiteral("color"), TGridEditor::Button,
                                 QStringLiteral("<color>"));
        Vendor = Grid.AddValueRow(Colors, QStringLiteral("-webkit-tap-highlight-color"),
                                  TGridEditor::Button, QStringLiteral("<color>"));
        Grid.SetCaptionGrey(Vendor, true);
        Text = Grid.AddValueRow(-1, QStringLiteral("title"), TGridEditor::Text, QString());
        Url = Grid.AddValueRow(-1, QStringLiteral("src"), TGridEditor::Button,
                               QStringLiteral("<url>"));
        Disabled =
            Grid.AddValueRow(-1, QStringLiteral("disabled"), TGridEditor::CheckBox, QString());
        // Margin is left collapsed, so its part rows have no visible cell until one of them is
        // focused or Margin is expanded.
        Grid.SetExpanded(Box, true);
        Grid.SetExpanded(Colors, true);
        if (Batched)
            Grid.EndUpdate();
    }

    // The rectangle is in viewport coordinates, which is why mouse events and pixel checks go to
    // the viewport and not to the view. A row hidden in a collapsed parent gives an invalid
    // rectangle.
    QRect Cell(TGridRowId Row, int Column) const {
        return Grid.View()->visualRect(IndexOf(Grid, Row, Column));
    }
    QWidget* Viewport() const { return Grid.View()->viewport(); }
    // The ASSERT returns from this helper alone and the calling test runs on, so tests that depend
    // on the click check the focused row or the editor afterwards.
    void ClickCell(TGridRowId Row, int Column) {
        const QRect r = Cell(Row, Column);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, r.center());
    }
    // The editor is the index widget of the focused row's value cell. It is looked up at each
    // call, because moving the focus or rebuilding the rows puts another widget there; a pointer
    // kept across such a step would be stale. Null when the row has no editor.
    QWidget* EditorWidget() const {
        return Grid.View()->indexWidget(IndexOf(Grid, Grid.FocusedRow(), 1));
    }
    QLineEdit* LineEdit() const {
        QWidget* w = EditorWidget();
        return w ? w->findChild<QLineEdit*>() : nullptr;
    }
    // A button in the editor tells the drop-down and button kinds from plain text, whose editor
    // has none.
    QToolButton* EditButton() const {
        QWidget* w = EditorWidget();
        return w ? w->findChild<QToolButton*>() : nullptr;
    }
    // The cast also turns a missing list into null, so a test can assert on the result.
    QListWidget* List() const { return qobject_cast<QListWidget*>(Grid.DropDownList()); }
};

// ---- building

TEST_F(TGridFixture, RowsBuiltWithOrWithoutUpdateFormTheSameTree) {
    // SetUp has already built the rows, so both passes replace an existing tree. The second pass
    // adds the rows without an update around them and must end in the same state.
    for (bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "batched" : "row by row");
        Build(batched);
        // The list is made after Build so that it holds this pass's ids. It names a parent, then
        // its children, then the parent's next sibling.
        const QList<TGridRowId> expected = {Box,     Margin, MarginTop, MarginLeft,
                                            Display, Float,  Colors,    Color,
                                            Vendor,  Text,   Url,       Disabled};
        EXPECT_EQ(Grid.Rows(), expected);
        EXPECT_EQ(Grid.RowCount(), 12);
        // Groups are found by name and not by caption: "InspectorGroup_color" finds the row, while
        // its caption "Colour" gives -1.
        EXPECT_EQ(Grid.FindGroup(QStringLiteral("InspectorGroup_color")), Colors);
        EXPECT_EQ(Grid.FindGroup(QStringLiteral("Colour")), -1);
        EXPECT_EQ(Grid.Parent(MarginTop), Margin);
        EXPECT_EQ(Grid.Parent(Margin), Box);
        EXPECT_EQ(Grid.Parent(Text), -1);
        EXPECT_EQ(Grid.Children(Margin), (QList<TGridRowId>{MarginTop, MarginLeft}));
        EXPECT_TRUE(Grid.IsGroup(Box));
        EXPECT_FALSE(Grid.IsGroup(Margin));
        EXPECT_EQ(Grid.Name(Box), QStringLiteral("InspectorGroup_box"));
        EXPECT_EQ(Grid.Caption(Box), QStringLiteral("Box"));
        EXPECT_EQ(Grid.Name(Display), QStringLiteral("display"));
        EXPECT_EQ(Grid.Hint(Display), QStringLiteral("block|inline|none"));
        EXPECT_EQ(Grid.Editor(Disabled), TGridEditor::CheckBox);
        EXPECT_EQ(Grid.Value(Display), QString());

        // The view shows the same rows in the same order, groups spanning both columns.
        const QList<QModelIndex> shown = ViewOrder(Grid.View()->model());
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(shown.size(), expected.size());
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].data().toString(), Grid.Caption(expected[i])) << i;
        // The view wants a row number under a parent, and {} is the root. That fits here because
        // both rows are top level: Box is row 0 and Text, after Box and Colors, is row 2.
        EXPECT_TRUE(Grid.View()->isFirstColumnSpanned(IndexOf(Grid, Box).row(), {}));
        EXPECT_FALSE(Grid.View()->isFirstColumnSpanned(IndexOf(Grid, Text).row(), {}));
        EXPECT_TRUE(Grid.View()->isExpanded(IndexOf(Grid, Box)));
        EXPECT_FALSE(Grid.View()->isExpanded(IndexOf(Grid, Margin)));
        EXPECT_TRUE(Grid.IsExpanded(Colors));
    }
    Grid.SetFocusedRow(Display);
    // The spy is attached after the focus was set, so the one signal it counts comes from Clear,
    // carrying -1 for no row.
    QSignalSpy focus(&Grid, &TPropertyGrid::FocusedRowChanged);
    Grid.Clear();
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus[0][0].toInt(), -1);
    EXPECT_EQ(Grid.FocusedRow(), -1);
    EXPECT_FALSE(Grid.HasInPlaceEditor());
    EXPECT_EQ(Grid.RowCount(), 0);
    EXPECT_EQ(Grid.FindGroup(QStringLiteral("InspectorGroup_box")), -1);
    EXPECT_EQ(Grid.View()->model()->rowCount(), 0);
}

TEST_F(TGridFixture, ValuesSetInsideAnUpdateAreShownAfterIt) {
    Grid.BeginUpdate();
    Grid.SetValue(Text, QStringLiteral("hello"));
    Grid.SetValue(Display, QStringLiteral("block"));
    Grid.EndUpdate();
    // Two places are read: the value the grid keeps, and the text the model hands to the view for
    // column 1.
    EXPECT_EQ(Grid.Value(Text), QStringLiteral("hello"));
    EXPECT_EQ(IndexOf(Grid, Display, 1).data().toString(), QStringLiteral("block"));
}

// ---- focus and the editors

TEST_F(TGridFixture, FocusingAPartRowExpandsItsShorthandAndOpensTheEditorByKind) {
    QSignalSpy changed(&Grid, &TPropertyGrid::FocusedRowChanged);
    Grid.SetFocusedRow(MarginTop);
    EXPECT_EQ(Grid.FocusedRow(), MarginTop);
    // Margin starts collapsed, so it was the focus call that opened it. Grid and view are asked
    // separately because each keeps its own expanded state, and the focus signal must still come
    // just once.
    EXPECT_TRUE(Grid.IsExpanded(Margin));
    EXPECT_TRUE(Grid.View()->isExpanded(IndexOf(Grid, Margin)));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), MarginTop);

    // One row of each editor kind, and a group: Editor says whether an in-place editor opens,
    // Button whether that editor has a button. Check boxes and groups open none.
    struct TCase {
        TGridRowId Row;
        bool Editor;
        bool Button;
    };
    for (const TCase& c :
         {TCase{Text, true, false}, TCase{Display, true, true}, TCase{Url, true, true},
          TCase{Disabled, false, false}, TCase{Box, false, false}}) {
        SCOPED_TRACE(Grid.Caption(c.Row).toStdString());
        Grid.SetFocusedRow(c.Row);
        EXPECT_EQ(Grid.HasInPlaceEditor(), c.Editor);
        EXPECT_EQ(EditorWidget() != nullptr, c.Editor);
        EXPECT_EQ(EditButton() != nullptr, c.Button);
        // Edit buttons stand on the focused row only.
        int editors = 0;
        // Index widgets are counted over the whole tree, collapsed rows included, so an editor
        // left behind on an earlier row would raise the sum above 1.
        for (TGridRowId r : Grid.Rows())
            editors += Grid.View()->indexWidget(IndexOf(Grid, r, 1)) != nullptr;
        EXPECT_EQ(editors, c.Editor ? 1 : 0);
    }
}

TEST_F(TGridFixture, ARowFocusedWhileRebuildingHasItsEditorAfterTheUpdate) {
    Grid.SetFocusedRow(Text);
    // This outer update covers the clearing, the new rows, the focus and the value, since
    // Build(false) opens none of its own.
    Grid.BeginUpdate();
    Build(false); // nested in the outer update
    Grid.SetFocusedRow(MarginLeft);
    Grid.SetValue(MarginLeft, QStringLiteral("4px"));
    // The grid already answers with the new row inside the update; the checks on the view wait for
    // EndUpdate.
    EXPECT_EQ(Grid.FocusedRow(), MarginLeft);
    Grid.EndUpdate();
    EXPECT_EQ(Grid.FocusedRow(), MarginLeft);
    // The view's current index may be in either column, so it is brought to column 0 before it is
    // compared.
    EXPECT_EQ(Grid.View()->currentIndex().siblingAtColumn(0), IndexOf(Grid, MarginLeft));
    EXPECT_TRUE(Grid.View()->isExpanded(IndexOf(Grid, Margin)));
    ASSERT_TRUE(Grid.HasInPlaceEditor());
    EXPECT_EQ(LineEdit()->text(), QStringLiteral("4px"));
    // The value cell must lie wholly inside the viewport, which means the focused row was opened
    // and is in sight.
    EXPECT_TRUE(Grid.View()->viewport()->rect().contains(Cell(MarginLeft, 1)));
}

TEST_F(TGridFixture, TheOwnerFocusingRowsLeavesTheKeyboardWhereItIs) {
    // The caret moving in the document refocuses and rebuilds the grid as the user types.
    QLineEdit document(&Grid);
    // The line edit is a child of the grid, so it can take the focus without another window
    // becoming active. Being local to the test, it is destroyed before the fixture's grid and
    // takes itself off its parent.
    document.show();
    document.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &document);
    Grid.SetFocusedRow(Text);
    Grid.SetFocusedRow(Display);
    Grid.BeginUpdate();
    Build(false);
    Grid.SetFocusedRow(Url);
    Grid.EndUpdate();
    // Opening an editor and giving it the keyboard are separate steps: after the owner's calls the
    // Url row has its editor while the typing still goes to the document.
    EXPECT_TRUE(Grid.HasInPlaceEditor());
    EXPECT_EQ(QApplication::focusWidget(), &document);
    // Once the user is in the grid, moving between rows keeps the keyboard in it.
    ClickCell(Text, 1);
    EXPECT_EQ(QApplication::focusWidget(), LineEdit());
    // The same owner call as before, but now the keyboard was in the old row's editor, so it has
    // to pass to the new one. LineEdit() finds Url's editor here, not Text's.
    Grid.SetFocusedRow(Url);
    EXPECT_EQ(QApplication::focusWidget(), LineEdit());
    ClickCell(Disabled, 0);
    // A check box row has no line edit to take the keyboard, so the view itself holds it and can
    // still receive Space and the arrows.
    EXPECT_EQ(QApplication::focusWidget(), Grid.View());
}

TEST_F(TGridFixture, CollapsingAShorthandMovesTheFocusOutOfIt) {
    // Focusing the part row also expands Margin, without which the collapse below would change
    // nothing.
    Grid.SetFocusedRow(MarginLeft);
    Grid.SetExpanded(Margin, false);
    // The focus goes to the row that was collapsed, as the focused part row is no longer visible;
    // the editor opens on that row.
    EXPECT_EQ(Grid.FocusedRow(), Margin);
    EXPECT_TRUE(Grid.HasInPlaceEditor());
}

TEST_F(TGridFixture, TypingAndEnterPostsTheText) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    ClickCell(Text, 1);
    ASSERT_EQ(Grid.FocusedRow(), Text);
    ASSERT_TRUE(LineEdit());
    EXPECT_EQ(QApplication::focusWidget(), LineEdit());
    QTest::keyClicks(LineEdit(), QStringLiteral("Hello grid"));
    // The text lives in two places during an edit: EditorValue has what was typed, while Value
    // keeps the posted text, still empty, until Enter.
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("Hello grid"));
    EXPECT_EQ(Grid.Value(Text), QString());
    EXPECT_EQ(edited.size(), 0);
    QTest::keyClick(LineEdit(), Qt::Key_Return);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toInt(), Text);
    EXPECT_EQ(Grid.Value(Text), QStringLiteral("Hello grid"));
    // Enter again with nothing changed posts nothing.
    QTest::keyClick(LineEdit(), Qt::Key_Return);
    EXPECT_EQ(edited.size(), 1);
}

TEST_F(TGridFixture, TypingOnTheViewGoesIntoTheEditor) {
    ClickCell(Text, 0);
    ASSERT_EQ(Grid.FocusedRow(), Text);
    ASSERT_TRUE(LineEdit());
    EXPECT_EQ(QApplication::focusWidget(), LineEdit());
    // With the view itself focused, a typed character starts the edit.
    Grid.View()->setFocus();
    // Both characters are sent to the view. The first must open the edit and the second must be
    // added to it, giving "ab" and not just "b".
    QTest::keyClicks(Grid.View(), QStringLiteral("ab"));
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("ab"));
}

TEST_F(TGridFixture, EscapeCancelsTheEditAndIsReported) {
    // Set before the click so that the editor opens with "old", the text Escape has to bring back.
    Grid.SetValue(Text, QStringLiteral("old"));
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    QSignalSpy escape(&Grid, &TPropertyGrid::EscapePressed);
    ClickCell(Text, 1);
    ASSERT_TRUE(LineEdit());
    QTest::keyClicks(LineEdit(), QStringLiteral("new"));
    QTest::keyClick(LineEdit(), Qt::Key_Escape);
    EXPECT_EQ(escape.size(), 1);
    // Escape puts the stored value back into the editor, which stays open. Leaving the row then
    // finds nothing changed, and so nothing is posted.
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("old"));
    // Leaving the row afterwards posts nothing.
    ClickCell(Url, 0);
    EXPECT_EQ(edited.size(), 0);
    EXPECT_EQ(Grid.Value(Text), QStringLiteral("old"));
    // Escape on the view itself is reported too.
    ClickCell(Disabled, 0);
    QTest::keyClick(Grid.View(), Qt::Key_Escape);
    EXPECT_EQ(escape.size(), 2);
}

TEST_F(TGridFixture, LeavingTheRowPostsTheEdit) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    // By a click on another row.
    ClickCell(Text, 1);
    QTest::keyClicks(LineEdit(), QStringLiteral("a"));
    ClickCell(Url, 1);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toInt(), Text);
    EXPECT_EQ(Grid.Value(Text), QStringLiteral("a"));
    EXPECT_EQ(Grid.FocusedRow(), Url);
    // By the arrow keys, which move to the neighbouring row.
    QTest::keyClicks(LineEdit(), QStringLiteral("b.png"));
    // Url's neighbour above is Text, so Up posts "b.png" for Url first and then opens the editor
    // on Text.
    QTest::keyClick(LineEdit(), Qt::Key_Up);
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(Grid.Value(Url), QStringLiteral("b.png"));
    EXPECT_EQ(Grid.FocusedRow(), Text);
    // A row reached by the arrows has its whole text selected. End drops the selection, so that
    // the "c" typed later is added to "a" and gives "ac"; without it the "c" would replace the
    // "a".
    EXPECT_EQ(LineEdit()->selectedText(), QStringLiteral("a"));
    QTest::keyClick(LineEdit(), Qt::Key_End);
    // By the focus going elsewhere in the window.
    QLineEdit elsewhere(&Grid);
    elsewhere.show();
    QTest::keyClicks(LineEdit(), QStringLiteral("c"));
    elsewhere.setFocus();
    // The third post after "a" and "b.png". The focus is still on the Text row, so it was the loss
    // of the keyboard that posted, not a change of row.
    ASSERT_EQ(edited.size(), 3);
    EXPECT_EQ(Grid.Value(Text), QStringLiteral("ac"));
}

TEST_F(TGridFixture, PostEndAndCancelFromTheOwner) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    // Without an editor nothing is posted.
    Grid.SetFocusedRow(Disabled);
    // The focused row is a check box, which has no in-place editor, so the call must leave both
    // the value and the signal count alone.
    Grid.PostEditor(QStringLiteral("x"));
    EXPECT_EQ(edited.size(), 0);
    EXPECT_EQ(Grid.Value(Disabled), QString());

    Grid.SetFocusedRow(Color);
    // PostEditor puts the given text into the open editor and posts it in one step: value, editor
    // text and signal all follow.
    Grid.PostEditor(QStringLiteral("#ff0000"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(Grid.Value(Color), QStringLiteral("#ff0000"));
    EXPECT_EQ(LineEdit()->text(), QStringLiteral("#ff0000"));

    // Setting the line edit's text posts nothing by itself. CancelEdit takes "blue" back to
    // "#ff0000", so the first EndEdit finds no change and the count stays at 1; the second time
    // EndEdit comes without a cancel and posts.
    LineEdit()->setText(QStringLiteral("blue"));
    Grid.CancelEdit();
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("#ff0000"));
    Grid.EndEdit();
    EXPECT_EQ(edited.size(), 1);
    LineEdit()->setText(QStringLiteral("blue"));
    Grid.EndEdit();
    EXPECT_EQ(edited.size(), 2);
    EXPECT_EQ(Grid.Value(Color), QStringLiteral("blue"));

    // A value set from outside shows in the open editor.
    Grid.SetValue(Color, QStringLiteral("green"));
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("green"));
}

TEST_F(TGridFixture, TheButtonReportsItsRow) {
    QSignalSpy clicked(&Grid, &TPropertyGrid::ButtonClicked);
    // The button exists only once the row is focused, so the value cell is clicked first to open
    // the editor.
    ClickCell(Url, 1);
    ASSERT_TRUE(EditButton());
    QTest::mouseClick(EditButton(), Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), Url);
}

TEST_F(TGridFixture, RebuildingFromTheEditSlotIsSafe) {
    // The owner may rebuild the rows while the grid is posting.
    QObject::connect(&Grid, &TPropertyGrid::ValueEdited, &Grid, [this] { Build(true); });
    // Clicking Url makes Text post "z", and the slot, called directly from the signal, clears and
    // rebuilds the rows in the middle of that post. The grid must not go on using rows or editor
    // widgets it had before the signal.
    ClickCell(Text, 1);
    QTest::keyClicks(LineEdit(), QStringLiteral("z"));
    ClickCell(Url, 1);
    EXPECT_EQ(Grid.RowCount(), 12);
    // Text now names the new row, which starts empty; the posted "z" belonged to the row that was
    // cleared. The last key press shows that the view still takes input after the rebuild.
    EXPECT_EQ(Grid.Value(Text), QString());
    QTest::keyClick(Grid.View(), Qt::Key_Down);
}

TEST_F(TGridFixture, ACheckBoxClickWritesTheCaptionOrNothing) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    const QRect cell = Cell(Disabled, 1);
    // A point nine pixels in from the cell's left edge at mid height, inside the painted box. It
    // is used again for the second click, as the rows don't move.
    const QPoint box(cell.left() + 3 + 6, cell.center().y());
    // One click on an unfocused row both focuses it and toggles the box. The value becomes the
    // row's caption when checked and empty when not.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, box);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(Grid.Value(Disabled), QStringLiteral("disabled"));
    EXPECT_FALSE(Grid.HasInPlaceEditor());
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(edited.size(), 2);
    EXPECT_EQ(Grid.Value(Disabled), QString());
    // Space on the focused row toggles too; a click far right of the box does not.
    QTest::keyClick(Grid.View(), Qt::Key_Space);
    EXPECT_EQ(Grid.Value(Disabled), QStringLiteral("disabled"));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, box.y()));
    EXPECT_EQ(Grid.Value(Disabled), QStringLiteral("disabled"));
    // Two clicks on the box and one Space make three posts; the click near the right edge added
    // none.
    EXPECT_EQ(edited.size(), 3);
}

// ---- integer rows

// A grid of Tidy-like options: integers from 0 up between text rows.
struct TIntegerGrid : ::testing::Test {
    TPropertyGrid Grid;
    // The order title, wrap, tab-size, indent matters: the arrow tests pass through the two
    // integer rows from a text row on either side.
    TGridRowId Title = -1, Wrap = -1, TabSize = -1, Indent = -1;

    void SetUp() override {
        Grid.resize(420, 300);
        Title = Grid.AddValueRow(-1, QStringLiteral("title"), TGridEditor::Text, QString());
        // The hint gives the range as minimum..maximum. With the right side left empty there is no
        // upper limit but that of int.
        Wrap = Grid.AddValueRow(-1, QStringLiteral("wrap"), TGridEditor::Integer,
                                QStringLiteral("0.."));
        TabSize = Grid.AddValueRow(-1, QStringLiteral("tab-size"), TGridEditor::Integer,
                                   QStringLiteral("0.."));
        Indent = Grid.AddValueRow(-1, QStringLiteral("indent"), TGridEditor::Text, QString());
        Grid.SetValue(Wrap, QStringLiteral("68"));
        Grid.SetValue(TabSize, QStringLiteral("8"));
        Grid.show();
        Grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
    }
    void ClickValue(TGridRowId Row) {
        const QRect r = Grid.View()->visualRect(IndexOf(Grid, Row, 1));
        ASSERT_TRUE(r.isValid());
        // Left of the spin box's arrows.
        QTest::mouseClick(Grid.View()->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + 10, r.center().y()));
    }
    // Null when the focused row is not an integer row, or no row is focused.
    QSpinBox* Spin() const {
        QWidget* w = Grid.View()->indexWidget(IndexOf(Grid, Grid.FocusedRow(), 1));
        return w ? w->findChild<QSpinBox*>() : nullptr;
    }
    // Reads the text of the spin box's inner line edit and not value(), because the box can show
    // "auto" or nothing at all, which no int can express. Without a spin box the "-" makes a
    // comparison fail instead of the test crashing.
    QString Shown() const {
        return Spin() ? Spin()->findChild<QLineEdit*>()->text() : QStringLiteral("-");
    }
    // Keys go to whatever has the focus at that moment, so a row of calls follows the keyboard
    // from one row's editor to the next.
    static void Key(Qt::Key K, Qt::KeyboardModifiers Mods = {}) {
        QTest::keyClick(QApplication::focusWidget(), K, Mods);
    }
};

TEST_F(TIntegerGrid, ArrowsStepTypingReplacesAndEnterPosts) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    ClickValue(Wrap);
    ASSERT_EQ(Grid.FocusedRow(), Wrap);
    ASSERT_TRUE(Spin());
    EXPECT_TRUE(Grid.HasInPlaceEditor());
    EXPECT_EQ(QApplication::focusWidget(), Spin());
    EXPECT_EQ(Shown(), QStringLiteral("68"));
    Key(Qt::Key_Up);
    EXPECT_EQ(Shown(), QStringLiteral("69"));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    // 68 goes up to 69 and down twice to 67, while the stored value is still 68.
    EXPECT_EQ(Shown(), QStringLiteral("67"));
    // Stepping is no post; Enter is.
    EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("68"));
    EXPECT_EQ(edited.size(), 0);
    Key(Qt::Key_Return);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("67"));
    EXPECT_EQ(Grid.FocusedRow(), Wrap);

    // Typed digits replace the value; letters and a minus below the range are refused.
    Key(Qt::Key_A, Qt::ControlModifier);
    // Of the five characters the x and the minus are refused, since the range starts at 0, and 1,
    // 2 and 0 remain: 120.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1x2-0"));
    EXPECT_EQ(Shown(), QStringLiteral("120"));
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("120"));
    // Leaving the row posts it.
    ClickValue(Title);
    ASSERT_EQ(edited.size(), 2);
    EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("120"));

    // Not below the range's minimum; an emptied box falls back to its value.
    Grid.SetValue(TabSize, QStringLiteral("0"));
    ClickValue(TabSize);
    // The value stands at the minimum 0, so the step down has no effect.
    Key(Qt::Key_Down);
    EXPECT_EQ(Shown(), QStringLiteral("0"));
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Shown(), QString());
    // The empty box falls back to 0, which equals the stored value, so ending the edit posts
    // nothing and the count stays at 2.
    Grid.EndEdit();
    EXPECT_EQ(Grid.Value(TabSize), QStringLiteral("0"));
    EXPECT_EQ(Shown(), QStringLiteral("0"));
    EXPECT_EQ(edited.size(), 2);

    // Escape takes back what was stepped.
    Key(Qt::Key_Up);
    // The box went from 0 to 1; Escape restores 0, so leaving the row afterwards has nothing to
    // post.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Shown(), QStringLiteral("0"));
    ClickValue(Title);
    EXPECT_EQ(edited.size(), 2);
}

TEST_F(TIntegerGrid, ArrowsReachingAnIntegerRowMoveOnUntilItIsEdited) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    ClickValue(Title);
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), Wrap);
    EXPECT_EQ(QApplication::focusWidget(), Spin());
    // The number arrives selected, so the first typed digit replaces it. Until then the arrow keys
    // change rows instead of stepping.
    EXPECT_EQ(Spin()->findChild<QLineEdit*>()->selectedText(), QStringLiteral("68"));
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), TabSize);
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), Indent);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Grid.FocusedRow(), Wrap);
    // The walk went down through both integer rows and back up, and neither 68 nor 8 was stepped
    // or posted.
    EXPECT_EQ(edited.size(), 0);
    EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("68"));
    EXPECT_EQ(Grid.Value(TabSize), QStringLiteral("8"));

    // Typing starts the edit: the arrows then step.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    // The typed 4 replaced the selected 68 and marked the row as being edited, so Down steps to 3.
    // Two steps up give 5, which is posted as one edit when Indent is clicked.
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), Wrap);
    EXPECT_EQ(Shown(), QStringLiteral("3"));
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    ClickValue(Indent);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("5"));

    // So does a click into the box.
    Key(Qt::Key_Up);
    // Coming up from Indent, the arrow moved the focus to tab-size without stepping it. After the
    // click on the box the same key steps 8 to 9.
    EXPECT_EQ(Grid.FocusedRow(), TabSize);
    ClickValue(TabSize);
    Key(Qt::Key_Up);
    EXPECT_EQ(Grid.FocusedRow(), TabSize);
    EXPECT_EQ(Shown(), QStringLiteral("9"));
}

// The view's own arrows (the focus on a row without an open editor: a check box, or a row focused
// by the owner) reach an integer row the same way: passing through changes nothing.
TEST_F(TIntegerGrid, ViewArrowsReachingAnIntegerRowMoveOnToo) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    Grid.SetFocusedRow(Title);
    // Focusing a row by call leaves the keyboard where it was, so the view is given it here; the
    // first Down is then handled by the view and not by an editor.
    Grid.View()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Grid.View());
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), Wrap);
    // From here the keys go to the spin box, so the next Down tests the handover from the view's
    // arrows to the editor's.
    EXPECT_EQ(QApplication::focusWidget(), Spin());
    EXPECT_EQ(Spin()->findChild<QLineEdit*>()->selectedText(), QStringLiteral("68"));
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), TabSize);
    Key(Qt::Key_Down);
    EXPECT_EQ(Grid.FocusedRow(), Indent);
    EXPECT_EQ(edited.size(), 0);
    EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("68"));
    EXPECT_EQ(Grid.Value(TabSize), QStringLiteral("8"));
}

// A task file edited by hand may hold what no spin box writes: the grid keeps it as written
// until the person changes it.
TEST_F(TIntegerGrid, AValueThatIsNoIntegerIsKeptUntilEdited) {
    // The cases differ in why a spin box could not write them: a word, a leading zero that would
    // be lost (068 would become 68), a number below the range, an empty text, and a number too
    // large for int.
    for (const QString& kept : {QStringLiteral("auto"), QStringLiteral("068"), QStringLiteral("-1"),
                                QStringLiteral(""), QStringLiteral("99999999999")}) {
        SCOPED_TRACE(kept.toStdString());
        ClickValue(Title);
        // The focus has been moved to Title first, so the value is set while no box is open on the
        // row, and the click below opens one on the kept text. The spy is made after this, and
        // anew in each pass, so its count starts at 0.
        Grid.SetValue(Wrap, kept);
        QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
        ClickValue(Wrap);
        ASSERT_TRUE(Spin());
        EXPECT_EQ(Shown(), kept);
        EXPECT_EQ(Grid.EditorValue(), kept);
        // Enter, EndEdit and leaving the row post nothing.
        Key(Qt::Key_Return);
        Grid.EndEdit();
        ClickValue(Indent);
        EXPECT_EQ(edited.size(), 0);
        EXPECT_EQ(Grid.Value(Wrap), kept);
        EXPECT_EQ(IndexOf(Grid, Wrap, 1).data().toString(), kept);

        // An arrow starts from 0, the lowest the range allows.
        ClickValue(Wrap);
        Key(Qt::Key_Up);
        // The kept text counts as 0 for stepping, even "068" and "-1", so one step up gives 1 in
        // every pass. From then on it is an ordinary edit that Enter posts.
        EXPECT_EQ(Shown(), QStringLiteral("1"));
        Key(Qt::Key_Return);
        ASSERT_EQ(edited.size(), 1);
        EXPECT_EQ(Grid.Value(Wrap), QStringLiteral("1"));
    }
    // A value set by the owner while the box is open shows in it, number or not.
    ClickValue(Wrap);
    Grid.SetValue(Wrap, QStringLiteral("none"));
    EXPECT_EQ(Shown(), QStringLiteral("none"));
    Grid.SetValue(Wrap, QStringLiteral("7"));
    EXPECT_EQ(Shown(), QStringLiteral("7"));
    // Shown() reads text alone; this checks that the spin box's number also left the earlier state
    // and would step from 7.
    EXPECT_EQ(Spin()->value(), 7);
}

TEST_F(TIntegerGrid, TheRangeComesFromTheHint) {
    struct TCase {
        const char* Hint;
        int Min, Max;
    };
    // An open end of the range is the limit of int on that side, and an empty hint leaves both
    // ends open.
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    for (const TCase& c : {TCase{"0..", 0, hi}, TCase{"-5..5", -5, 5}, TCase{"..10", lo, 10},
                           TCase{"", lo, hi}, TCase{"3..1", 3, 3}}) {
        SCOPED_TRACE(c.Hint);
        // Each case adds a row of its own under the same name; names of value rows need not
        // differ. The range is read from the box that opens when the row is focused.
        const TGridRowId row = Grid.AddValueRow(-1, QStringLiteral("n"), TGridEditor::Integer,
                                                QString::fromLatin1(c.Hint));
        Grid.SetFocusedRow(row);
        ASSERT_TRUE(Spin());
        EXPECT_EQ(Spin()->minimum(), c.Min);
        // For the reversed hint "3..1" the minimum wins and the maximum is raised to it, leaving 3
        // as the single value.
        EXPECT_EQ(Spin()->maximum(), c.Max);
    }
}

// ---- the drop-down list

TEST_F(TGridFixture, TheListIsAtMostEightItemsHighAndAsWideAsTheEditor) {
    struct TCase {
        int Items;
        int Shown;
    };
    // Twelve items are cut to 8 visible ones, exactly 8 still fit, and shorter lists shrink to
    // their own length.
    for (const TCase& c : {TCase{12, 8}, TCase{3, 3}, TCase{8, 8}, TCase{1, 1}}) {
        SCOPED_TRACE(c.Items);
        QStringList items;
        for (int i = 0; i < c.Items; ++i)
            items << QStringLiteral("item %1").arg(i);
        // The items are captured by copy because the handler stays in the grid until the next pass
        // replaces it, longer than the local list lives.
        Grid.DropDownItems = [items](TGridRowId) { return items; };
        ClickCell(Display, 1);
        ASSERT_TRUE(EditButton());
        QTest::mouseClick(EditButton(), Qt::LeftButton);
        ASSERT_TRUE(List());
        const int itemHeight = List()->visualItemRect(List()->item(0)).height();
        // Without this a height near zero would let the next check pass for a list that shows
        // nothing.
        EXPECT_GT(itemHeight, 8);
        // With items 20 pixels high, twelve of them would give 8 * 20 + 2 = 162 and three would
        // give 62.
        EXPECT_EQ(List()->height(), c.Shown * itemHeight + 2);
        EXPECT_EQ(List()->width(), EditorWidget()->width());
        // The list's top left corner meets the editor's bottom left one. Global coordinates are
        // compared because the two widgets need not share a parent.
        EXPECT_EQ(List()->mapToGlobal(QPoint(0, 0)),
                  EditorWidget()->mapToGlobal(QPoint(0, EditorWidget()->height())));
        QTest::keyClick(List(), Qt::Key_Escape);
        EXPECT_FALSE(Grid.IsDropDownOpen());
    }
}

TEST_F(TGridFixture, TheListOpensOnlyOnTheArrowOrAltDown) {
    QSignalSpy opened(&Grid, &TPropertyGrid::DropDownOpened);
    ClickCell(Display, 1);
    // The click focuses the row and opens its editor, but not the list.
    EXPECT_FALSE(Grid.IsDropDownOpen());
    QTest::keyClicks(LineEdit(), QStringLiteral("bl"));
    // A plain Down leaves the list closed even after typing. The click that follows makes Display
    // the focused row again before Alt+Down is tried.
    QTest::keyClick(LineEdit(), Qt::Key_Down);
    EXPECT_FALSE(Grid.IsDropDownOpen());
    ClickCell(Display, 1);
    QTest::keyClick(LineEdit(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Grid.IsDropDownOpen());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toInt(), Display);
    // Without DropDownItems the hint's items are listed.
    ASSERT_EQ(List()->count(), 3);
    // The hint "block|inline|none" is split at the bars into three items, the last being "none".
    EXPECT_EQ(List()->item(2)->text(), QStringLiteral("none"));
}

TEST_F(TGridFixture, ChoosingFromTheListWithTheMouse) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    QSignalSpy closed(&Grid, &TPropertyGrid::DropDownClosed);
    ClickCell(Float, 1);
    QTest::mouseClick(EditButton(), Qt::LeftButton);
    ASSERT_TRUE(List());
    QWidget* port = List()->viewport();
    const QRect second = List()->visualItemRect(List()->item(1));
    // The list's current row follows the pointer without a button pressed. It is moved to item 1
    // and then to item 2, so the click on item 1 afterwards chooses what is under the pointer and
    // not what was current.
    QTest::mouseMove(port, second.center());
    EXPECT_TRUE(WaitFor([this] { return List()->currentRow() == 1; }));
    QTest::mouseMove(port, List()->visualItemRect(List()->item(2)).center());
    EXPECT_TRUE(WaitFor([this] { return List()->currentRow() == 2; }));
    QTest::mouseClick(port, Qt::LeftButton, {}, second.center());
    EXPECT_FALSE(Grid.IsDropDownOpen());
    ASSERT_EQ(closed.size(), 1);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toInt(), Float);
    EXPECT_EQ(Grid.Value(Float), QStringLiteral("right"));
    EXPECT_EQ(Grid.EditorValue(), QStringLiteral("right"));
}

TEST_F(TGridFixture, ChoosingFromTheListWithTheKeyboardAndEscape) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    QSignalSpy closed(&Grid, &TPropertyGrid::DropDownClosed);
    // The spy is already listening here, and the count is still 1 after the choice below: a value
    // set by the owner gives no ValueEdited.
    Grid.SetValue(Float, QStringLiteral("left"));
    ClickCell(Float, 1);
    QTest::mouseClick(EditButton(), Qt::LeftButton);
    ASSERT_TRUE(List());
    EXPECT_EQ(List()->currentRow(), 0); // the current value
    // From "left" at row 0 two steps reach "none" at row 2; the moves alone post nothing, Return
    // posts once.
    QTest::keyClick(List(), Qt::Key_Down);
    QTest::keyClick(List(), Qt::Key_Down);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_FALSE(Grid.IsDropDownOpen());
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(Grid.Value(Float), QStringLiteral("none"));

    QTest::mouseClick(EditButton(), Qt::LeftButton);
    ASSERT_TRUE(List());
    QTest::keyClick(List(), Qt::Key_Up);
    QTest::keyClick(List(), Qt::Key_Escape);
    EXPECT_FALSE(Grid.IsDropDownOpen());
    // DropDownClosed comes for a choice and for Escape alike, so it doesn't tell that something
    // was chosen; ValueEdited does, and its count stays at 1.
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(edited.size(), 1);
    EXPECT_EQ(Grid.Value(Float), QStringLiteral("none"));
    // The editor keeps the keyboard after the list closes.
    EXPECT_EQ(QApplication::focusWidget(), LineEdit());
}

TEST_F(TGridFixture, AnOwnerChoiceHandlerTakesTheItem) {
    QSignalSpy edited(&Grid, &TPropertyGrid::ValueEdited);
    QList<QPair<TGridRowId, QString>> chosen;
    // The handler's items take the place of those in the hint, which for this row would be "auto"
    // and "<length>".
    Grid.DropDownItems = [](TGridRowId) {
        return QStringList{QStringLiteral("auto"), QStringLiteral("Select Color...")};
    };
    Grid.DropDownChosen = [&chosen](TGridRowId Row, const QString& Item) {
        chosen.append({Row, Item});
    };
    Grid.SetFocusedRow(MarginTop);
    Grid.OpenDropDown();
    ASSERT_TRUE(List());
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualItemRect(List()->item(1)).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].first, MarginTop);
    EXPECT_EQ(chosen[0].second, QStringLiteral("Select Color..."));
    // With DropDownChosen set the grid hands over the row and the item and does no more: it
    // neither stores the text nor reports an edit, so the owner has to set the value.
    EXPECT_EQ(edited.size(), 0);
    EXPECT_EQ(Grid.Value(MarginTop), QString());
}

TEST(TPropertyGrid, DestroyedWhileEditingWithTheListOpen) {
    // Held by pointer and not in the fixture, so that the test can destroy the grid at a chosen
    // moment.
    auto grid = std::make_unique<TPropertyGrid>();
    int closed = 0;
    QObject::connect(grid.get(), &TPropertyGrid::DropDownClosed, [&closed] { ++closed; });
    const TGridRowId row = grid->AddValueRow(-1, QStringLiteral("float"), TGridEditor::DropDown,
                                             QStringLiteral("left|right"));
    grid->resize(300, 200);
    grid->show();
    grid->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
    grid->SetFocusedRow(row);
    QWidget* editor = grid->View()->indexWidget(IndexOf(*grid, row, 1));
    ASSERT_TRUE(editor);
    editor->setFocus();
    // Leaves an edit that is not posted yet, so the destructor meets both a changed editor and an
    // open list.
    QTest::keyClicks(editor->findChild<QLineEdit*>(), QStringLiteral("le"));
    grid->OpenDropDown();
    ASSERT_TRUE(grid->IsDropDownOpen());
    grid.reset();
    // Closing the list as part of the destruction must not be reported, as a handler would be
    // called while the grid is being taken apart.
    EXPECT_EQ(closed, 0);
}

// ---- painting

QImage Shot(TPropertyGrid& Grid) {
    // The picture includes child widgets such as the open editor. It is in device pixels, so
    // callers multiply their coordinates by its devicePixelRatio; at a ratio of 2 the point (10,
    // 5) is read at (20, 10).
    return Grid.View()->viewport()->grab().toImage();
}

TEST_F(TGridFixture, ColourRowsShowASwatchBeforeTheirText) {
    Grid.SetValue(Color, QStringLiteral("red"));
    Grid.SetValue(Vendor, QStringLiteral("nonsense"));
    // An invalid QColor stands for no swatch, which this handler gives for every row but Color.
    Grid.SwatchColor = [this](TGridRowId Row) {
        return Row == Color ? QColor(255, 0, 0) : QColor();
    };
    // The focus is put on another row, so the colour cell is painted by the view and not covered
    // by its editor.
    Grid.SetFocusedRow(Text);
    const QImage image = Shot(Grid);
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](int X, int Y) {
        // Going through QColor drops the pixel's alpha, so the result can be compared with the
        // opaque qRgb values.
        return QColor(image.pixel(int(X * ratio), int(Y * ratio))).rgb();
    };
    const QRect cell = Cell(Color, 1);
    const int h = cell.height();
    // The expected square sits 2 pixels inside the cell with a side of the cell's height less 4:
    // in a cell 24 high, 20 by 20.
    const QRect square(cell.left() + 2, cell.top() + 2, h - 4, h - 4);
    EXPECT_EQ(pixel(square.center().x(), square.center().y()), qRgb(255, 0, 0));
    EXPECT_EQ(pixel(square.left() + 1, square.top() + 1), qRgb(255, 0, 0));
    // Outlined, and nothing to its left or in the gap before the text.
    EXPECT_NE(pixel(square.left(), square.center().y()), qRgb(255, 0, 0));
    EXPECT_NE(pixel(cell.left() + 1, square.center().y()), qRgb(255, 0, 0));
    EXPECT_NE(pixel(square.right() + 2, square.center().y()), qRgb(255, 0, 0));
    // An invalid colour paints no swatch.
    const QRect other = Cell(Vendor, 1);
    // Half the cell's height from the left is the middle of where a square would be: 2 + (h - 4) /
    // 2 = h / 2.
    EXPECT_NE(pixel(other.left() + h / 2, other.center().y()), qRgb(255, 0, 0));

    // The focused row's editor shows the square where the cell had it, and follows the value.
    Grid.SwatchColor = [this](TGridRowId Row) {
        // Now the colour is taken from the row's value, so each PostEditor below changes the
        // swatch as well.
        return Row == Color ? QColor(Grid.Value(Row)) : QColor();
    };
    Grid.SetFocusedRow(Color);
    ASSERT_TRUE(Grid.HasInPlaceEditor());
    const QImage focused = Shot(Grid);
    EXPECT_EQ(
        QColor(focused.pixel(int(square.center().x() * ratio), int(square.center().y() * ratio)))
            .rgb(),
        qRgb(255, 0, 0));
    Grid.PostEditor(QStringLiteral("#0000ff"));
    const QImage blue = Shot(Grid);
    EXPECT_EQ(QColor(blue.pixel(int(square.center().x() * ratio), int(square.center().y() * ratio)))
                  .rgb(),
              qRgb(0, 0, 255));
    // QColor can't read "none" as a colour, so the handler returns an invalid one and the blue
    // square has to go.
    Grid.PostEditor(QStringLiteral("none"));
    const QImage none = Shot(Grid);
    EXPECT_NE(QColor(none.pixel(int(square.center().x() * ratio), int(square.center().y() * ratio)))
                  .rgb(),
              qRgb(0, 0, 255));
}

TEST_F(TGridFixture, GreyCaptionsAreDrawnLighterThanOthers) {
    // Neither of the two compared rows may be the focused one, whose caption could be drawn in
    // other colours.
    Grid.SetFocusedRow(Text);
    const QImage image = Shot(Grid);
    const qreal ratio = image.devicePixelRatio();
    // The darkest pixel of the caption's text.
    auto darkest = [&](TGridRowId Row) {
        const QRect cell = Cell(Row, 0);
        // Starts at white, the lightest grey value, and goes down. The loops leave out the cell's
        // edges, so a line drawn there would not count as text.
        int least = 255;
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            for (int x = cell.left() + 2; x < cell.right() - 2; ++x)
                least = qMin(least, qGray(image.pixel(int(x * ratio), int(y * ratio))));
        return least;
    };
    const int grey = darkest(Vendor);
    const int black = darkest(Color);
    EXPECT_LT(black, 80);
    // The two captions are measured against each other as well as against fixed limits: if the
    // black one reaches 20, the grey one must lie between 61 and 229.
    EXPECT_GT(grey, black + 40);
    EXPECT_LT(grey, 230); // but drawn
}

TEST_F(TGridFixture, RowImagesAreDrawnOnlyWhenShown) {
    QPixmap green(16, 16);
    green.fill(QColor(0, 200, 0));
    Grid.SetFocusedRow(Text);
    const TGridRowId row =
        Grid.AddValueRow(-1, QStringLiteral("lang"), TGridEditor::Text, QString(), QIcon(green));
    // Counts the pixels of the icon's exact green along the middle line of the caption cell. The
    // cell is asked for at each call, as showing the images may change the layout.
    auto greenPixels = [&] {
        const QImage image = Shot(Grid);
        const qreal ratio = image.devicePixelRatio();
        const QRect cell = Cell(row, 0);
        int count = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            count += QColor(image.pixel(int(x * ratio), int(cell.center().y() * ratio))).rgb() ==
                     qRgb(0, 200, 0);
        return count;
    };
    // Images are off until SetShowImages is called, though the row was given one.
    EXPECT_EQ(greenPixels(), 0);
    Grid.SetShowImages(true);
    // The icon is 16 pixels wide; a lower count is accepted so that a somewhat smaller drawing
    // still passes.
    EXPECT_GE(greenPixels(), 10);
}

TEST_F(TGridFixture, TheCaptionColumnTakesHalfTheWidth) {
    QSignalSpy resized(&Grid, &TPropertyGrid::Resized);
    for (int width : {420, 300, 611}) {
        Grid.resize(width, 480);
        // Lets the events of the resize run before the column is measured.
        QTest::qWait(1);
        // The half is of the viewport's width and rounds down: 299 pixels give 149.
        EXPECT_EQ(Grid.View()->header()->sectionSize(0), Grid.View()->viewport()->width() / 2);
    }
    // The grid is already 420 wide from SetUp, so of the three sizes at least the last two are
    // real changes.
    EXPECT_GE(resized.size(), 2);
    const int h = Cell(Text, 0).height();
    EXPECT_GE(h, 18);
    // The row height depends on the font, so it is held between 18 pixels and 18 plus one line of
    // text.
    EXPECT_LE(h, 18 + QFontMetrics(Grid.View()->font()).height());
}

TEST_F(TGridFixture, AFixedCaptionWidthStaysThroughResizes) {
    Grid.SetCaptionWidth(164);
    for (int width : {420, 300, 611}) {
        Grid.resize(width, 480);
        QTest::qWait(1);
        EXPECT_EQ(Grid.View()->header()->sectionSize(0), 164);
    }
    // Zero gives up the fixed width. The column is back at half the viewport at once, without
    // waiting for a resize.
    Grid.SetCaptionWidth(0);
    EXPECT_EQ(Grid.View()->header()->sectionSize(0), Grid.View()->viewport()->width() / 2);
}

TEST_F(TGridFixture, MouseReleaseAndDoubleClickAreReported) {
    QSignalSpy released(&Grid, &TPropertyGrid::MouseReleased);
    QSignalSpy doubled(&Grid, &TPropertyGrid::RowDoubleClicked);
    ClickCell(Url, 0);
    EXPECT_EQ(released.size(), 1);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, Cell(Url, 0).center());
    // At least one report is asked for and the last one read, so the check doesn't hang on how
    // many events a simulated double click sends.
    ASSERT_GE(doubled.size(), 1);
    EXPECT_EQ(doubled.last()[0].toInt(), Url);
}

} // namespace
