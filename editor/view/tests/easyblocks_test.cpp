// Selection and block commands of the editor control: the selection model, extending it by
// caret moves, the block commands as data (text, selection, command, expected text, caret and
// selection), undo and redo of every command, and column blocks over tabs and wide characters.
#include "blocktesting.h"
#include "editor/view/easyeditor.h"

#include "editor/model/easysettings.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// A control whose caret commands are a few plain moves: enough to drive the selection by
// navigation without the key commands.
class TNavEdit : public TEasyEdit {
public:
    // Counts the calls of Navigate, also those whose code moves nothing. The replay test sets it
    // to zero first and then expects one call for each recorded step.
    int NavigateCalls = 0;
    // The selecting methods get their caret move through this override: SelectStreamBlock(kRight)
    // ends up here with code 3. A code outside the six handled ones leaves the caret where it is
    // but is still counted.
    void Navigate(quint8 Code) override {
        ++NavigateCalls;
        TCustomEasyEditSource* doc = EditSource();
        // Read before the move, because Home and End need the line the caret is on. The two
        // Navigate calls below take a distance in columns and lines, while JumpTo takes an
        // absolute position.
        const QPoint c = CurrentPosition();
        switch (Code) {
        case 0:
            doc->Navigate(0, -1);
            break;
        case 1:
            doc->Navigate(0, 1);
            break;
        case 2:
            doc->MoveLeft();
            break;
        case 3:
            doc->MoveRight();
            break;
        case 10:
            doc->JumpTo(0, c.y());
            break;
        case 11:
            doc->JumpTo(doc->LineEndCol(c.y()), c.y());
            break;
        default:
            break;
        }
    }
};

// The values have to match the case labels in TNavEdit::Navigate; a code without a label there
// would leave the caret still. They are quint8 because that is the type the code has on its way
// through the control and in the macro record.
enum : quint8 { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kHome = 10, kEnd = 11 };

// Turns a rectangle into text so that a failed comparison prints its four edges. The edges are
// shown as they are, without sorting: a stream from (6,0) to (2,1) has its left edge greater than
// its right one and is still valid.
std::string Show(QRect R) {
    return QStringLiteral("(%1,%2)-(%3,%4)")
        .arg(R.left())
        .arg(R.top())
        .arg(R.right())
        .arg(R.bottom())
        .toStdString();
}

// Gives a test its own control, so text, options, undo steps and selection do not pass from one
// test to the next. The clipboard, the overwrite mode and the search settings are shared by the
// process and are not covered by this.
struct TEditFixture {
    TNavEdit Edit;
    TEditFixture() { Edit.resize(640, 400); }
};

} // namespace

// ---- the selection model -----------------------------------------------------------------------

TEST(EasySelection, SetSelectionKeepsOnlySelectionsThatHoldSomething) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abc\ndefg\nhij"));
    int changes = 0;
    e.OnSelectionChanged = [&](TCustomEasyEdit*) { ++changes; };
    // A stream needs an end that comes after its start in reading order. A block needs a left edge
    // not greater than its right one, and a smaller one when blocks are reduced. So (2,0)-(2,2) is
    // a block one column wide normally and an empty one with eoReduceBlockSel. A refused request
    // leaves the type slNone and a rectangle of zeros.
    struct Case {
        const char* Name;
        QRect Rect;
        TEasySelType Type;
        bool Reduce;
        TEasySelType Expected;
    } cases[] = {
        {"stream", Sel(1, 0, 2, 1), slStream, false, slStream},
        {"stream ends where it starts", Sel(2, 1, 2, 1), slStream, false, slNone},
        {"stream ends before it starts", Sel(3, 1, 1, 1), slStream, false, slNone},
        {"stream bottom above top", Sel(0, 2, 0, 1), slStream, false, slNone},
        {"one-column block", Sel(2, 0, 2, 2), slBlock, false, slBlock},
        {"zero-width block when reduced", Sel(2, 0, 2, 2), slBlock, true, slNone},
        {"block right of its end", Sel(3, 0, 2, 2), slBlock, false, slNone},
    };
    for (const Case& c : cases) {
        TEasyEditorOptions o = e.Options();
        // Set in both directions, since the control is shared by the cases and the option would
        // otherwise stay on from the reduced case.
        o.Set(eoReduceBlockSel, c.Reduce);
        e.SetOptions(o);
        e.SetSelection(c.Rect, c.Type);
        EXPECT_EQ(e.SelType(), c.Expected) << c.Name;
        EXPECT_EQ(e.SelRect(), c.Expected == slNone ? Sel(0, 0, 0, 0) : c.Rect) << c.Name;
        // Back to no selection, so that what the next case reads comes from its own request.
        e.SetSelection(Sel(0, 0, 0, 0), slNone);
    }
    // Nothing selected and an empty request: no change, no event.
    changes = 0;
    e.SetSelection(Sel(1, 1, 1, 1), slStream);
    EXPECT_EQ(changes, 0);
    e.SetSelection(Sel(0, 0, 2, 0), slStream);
    // The same rectangle and type again must not raise the event: the count after both calls is 1,
    // not 2.
    e.SetSelection(Sel(0, 0, 2, 0), slStream);
    EXPECT_EQ(changes, 1);
}

TEST(EasySelection, ABlocksRightColumnIsItsOwnUnlessReduced) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abcdef\nabcdef"));
    // Columns 1 to 3 with the right one included, hence "bcd" and three columns for which
    // InsideBlock is true. Once eoReduceBlockSel is on, the same rectangle stands for columns 1
    // and 2 and gives "bc"; the rectangle itself is not set again.
    e.SetSelection(Sel(1, 0, 3, 1), slBlock);
    EXPECT_FALSE(e.InsideBlock(0, 0));
    EXPECT_TRUE(e.InsideBlock(1, 1));
    EXPECT_TRUE(e.InsideBlock(3, 1));
    EXPECT_FALSE(e.InsideBlock(4, 1));
    EXPECT_EQ(e.SelectedLines(), QStringList({"bcd", "bcd"}));
    TEasyEditorOptions o = e.Options();
    o.Include(eoReduceBlockSel);
    e.SetOptions(o);
    EXPECT_FALSE(e.InsideBlock(3, 1));
    EXPECT_EQ(e.SelectedLines(), QStringList({"bc", "bc"}));
    int from = 0, to = 0;
    // The range comes back half open here: from 1 to 3 holds the two columns 1 and 2, matching the
    // "bc" above.
    ASSERT_TRUE(e.GetSelectionOnLine(1, 1, from, to, false));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
}

TEST(EasySelection, TheAllowedKindsDecideWhatARequestGives) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abc\ndefg\nhij"));
    // The mode is applied together with word wrap. bsBoth keeps the kind asked for, but under wrap
    // a block becomes a stream. bsBlock turns a stream into a block, and under wrap gives nothing,
    // as a stream is not allowed as a substitute. bsStream turns a block into a stream, and
    // ebsNone refuses the request.
    struct Case {
        TEasyBlockSelMode Mode;
        bool Wrap;
        TEasySelType Asked, Expected;
    } cases[] = {
        {bsBoth, false, slBlock, slBlock},    {bsBoth, true, slBlock, slStream},
        {bsBlock, true, slBlock, slNone},     {bsBlock, false, slStream, slBlock},
        {bsStream, false, slBlock, slStream}, {ebsNone, false, slStream, slNone},
    };
    for (const Case& c : cases) {
        e.SetWordWrap(c.Wrap);
        e.SetBlockSelMode(c.Mode);
        e.SetSelection(Sel(1, 0, 2, 1), c.Asked);
        EXPECT_EQ(e.SelType(), c.Expected) << int(c.Mode) << " wrap " << c.Wrap;
        e.SetSelection(Sel(0, 0, 0, 0), slNone);
    }
    // A mode change passes the selection through the new mode.
    e.SetWordWrap(false);
    e.SetBlockSelMode(bsBoth);
    // The block has to exist before the mode changes: the point is that bsStream converts it into
    // a stream and does not drop it.
    e.SetSelection(Sel(1, 0, 2, 1), slBlock);
    e.SetBlockSelMode(bsStream);
    EXPECT_EQ(e.SelType(), slStream);
    // Selection switched off: every request ends with none.
    TEasyEditorOptions o = e.Options();
    o.Exclude(eoEnableSelection);
    e.SetOptions(o);
    e.SetSelection(Sel(0, 0, 2, 0), slStream);
    EXPECT_EQ(e.SelType(), slNone);
}

TEST(EasySelection, WithoutPositionsPastTheLineEndALineEndSelectionIsDropped) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abc\ndefg"));
    TEasySourceOptions o = e.EditSource()->Options();
    o.Exclude(srBeyondEol);
    e.EditSource()->SetOptions(o);
    e.SetSelection(Sel(3, 0, 5, 0), slStream);
    EXPECT_EQ(e.SelType(), slNone);
    // Going on to the next line is a real selection.
    e.SetSelection(Sel(3, 0, 1, 1), slStream);
    EXPECT_EQ(e.SelType(), slStream);
    o.Include(srBeyondEol);
    e.EditSource()->SetOptions(o);
    // The request refused above is accepted as soon as positions past the line end are allowed
    // again.
    e.SetSelection(Sel(3, 0, 5, 0), slStream);
    EXPECT_EQ(e.SelType(), slStream);
}

TEST(EasySelection, HidingTheSelectionKeepsItForTheNextToggle) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abc\ndefg"));
    e.SetSelection(Sel(1, 0, 2, 1), slBlock);
    // Hiding makes the control report slNone; the next toggle has to bring back the kind as well
    // as the rectangle.
    e.ToggleSelectionVisible(0);
    EXPECT_EQ(e.SelType(), slNone);
    e.ToggleSelectionVisible(0);
    EXPECT_EQ(e.SelType(), slBlock);
    EXPECT_EQ(e.SelRect(), Sel(1, 0, 2, 1));
    // Another selection in between forgets the hidden one.
    e.ToggleSelectionVisible(0);
    e.SetSelection(Sel(0, 0, 1, 0), slStream);
    // The selection made in between is cleared too, so the toggle that follows finds nothing
    // selected. Were the hidden block still remembered, it would reappear at this point.
    e.SetSelection(Sel(0, 0, 0, 0), slNone);
    e.ToggleSelectionVisible(0);
    EXPECT_EQ(e.SelType(), slNone);
}

// ---- extending the selection by caret moves ---------------------------------------------------

TEST(EasySelectByNavigation, StreamAndColumnSelectionsFollowTheCaret) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    // One move: Square picks SelectSquareBlock over SelectStreamBlock. Expected is not compared
    // when Type is slNone, so the zeros in those rows only fill the place.
    struct Step {
        bool Square;
        quint8 Code;
        QRect Expected;
        TEasySelType Type;
    };
    // The anchor is the caret position before the first step. In the first case it is column 1 and
    // the caret goes 2, 3, 2, 1, 0: on the anchor the selection vanishes, and beyond it the ends
    // change places, giving (0,0)-(1,0). The column case differs on the anchor column: with the
    // caret at (1,2) the block (1,0)-(1,2) remains, because it still covers one column.
    struct Case {
        const char* Name;
        QPoint Caret;
        std::vector<Step> Steps;
    } cases[] = {
        {"right, then back over the anchor",
         {1, 0},
         {{false, kRight, Sel(1, 0, 2, 0), slStream},
          {false, kRight, Sel(1, 0, 3, 0), slStream},
          {false, kLeft, Sel(1, 0, 2, 0), slStream},
          {false, kLeft, Sel(0, 0, 0, 0), slNone},
          {false, kLeft, Sel(0, 0, 1, 0), slStream}}},
        {"down and up",
         {2, 1},
         {{false, kDown, Sel(2, 1, 2, 2), slStream},
          {false, kUp, Sel(0, 0, 0, 0), slNone},
          {false, kUp, Sel(2, 0, 2, 1), slStream},
          {false, kEnd, Sel(6, 0, 2, 1), slStream}}},
        {"column block",
         {1, 0},
         {{true, kRight, Sel(1, 0, 2, 0), slBlock},
          {true, kDown, Sel(1, 0, 2, 1), slBlock},
          {true, kDown, Sel(1, 0, 2, 2), slBlock},
          {true, kLeft, Sel(1, 0, 1, 2), slBlock},
          {true, kLeft, Sel(0, 0, 1, 2), slBlock},
          {true, kUp, Sel(0, 0, 1, 1), slBlock}}},
    };
    for (const Case& c : cases) {
        e.Lines().SetText(QStringLiteral("abcdef\nghijkl\nmnopqr"));
        // Set before the steps run, as the first of them takes its anchor from here.
        e.SetCurrentPosition(c.Caret);
        int i = 0;
        for (const Step& s : c.Steps) {
            if (s.Square)
                e.SelectSquareBlock(s.Code);
            else
                e.SelectStreamBlock(s.Code);
            EXPECT_EQ(e.SelType(), s.Type) << c.Name << " step " << i;
            if (s.Type != slNone) {
                EXPECT_EQ(Show(e.SelRect()), Show(s.Expected)) << c.Name << " step " << i;
            }
            ++i;
        }
    }
}

TEST(EasySelectByNavigation, ASelectionMadeByACommandGrowsFromItsFarCorner) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abc\ndef"));
    e.SetCurrentPosition(QPoint(1, 0));
    e.SelectStreamBlock(kRight); // the anchor is now (1, 0)
    // Puts the caret on (3,1), the end of the text and so also the end of what SelectAll selects.
    // That makes (0,0) the far corner. With the old anchor the step left would give (1,0)-(2,1) in
    // place of (0,0)-(2,1).
    e.SetCurrentPosition(QPoint(3, 1));
    e.SelectAll();
    ASSERT_EQ(e.SelRect(), Sel(0, 0, 3, 1));
    // Shrinking from the caret's end keeps the start of the whole text, not the old anchor.
    e.SelectStreamBlock(kLeft);
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(0, 0, 2, 1)));
}

TEST(EasySelectByNavigation, WordWrapTurnsAColumnRequestIntoAStreamOrNothing) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abcdef\nghijkl"));
    e.SetWordWrap(true);
    e.SetCurrentPosition(QPoint(1, 0));
    e.SelectSquareBlock(kRight);
    EXPECT_EQ(e.SelType(), slStream);
    e.SetSelection(Sel(0, 0, 0, 0), slNone);
    // With blocks as the one allowed kind, the stream that replaced the block above is not allowed
    // either, so the same key selects nothing.
    e.SetBlockSelMode(bsBlock);
    e.SelectSquareBlock(kRight);
    EXPECT_EQ(e.SelType(), slNone);
}

TEST(EasySelectByNavigation, PersistentBlocksGrowFromTheCornerAtTheCaret) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    TEasyEditorOptions o = e.Options();
    o.Include(eoPersistentBlocks);
    e.SetOptions(o);
    e.Lines().SetText(QStringLiteral("abcdef\nghijkl"));
    e.SetCurrentPosition(QPoint(1, 0));
    // The caret goes from (1,0) to (2,0) and then down to (2,1). The second step extends the
    // selection from its other corner, (1,0), because the caret stands on the corner that the
    // first step moved.
    e.SelectStreamBlock(kRight);
    e.SelectStreamBlock(kDown);
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(1, 0, 2, 1)));
    // The caret moves away without Shift: the selection stays; from there a new one starts.
    e.Navigate(kRight);
    EXPECT_EQ(e.SelType(), slStream);
    // The caret is now at (3,1), which is no corner of the selection (1,0)-(2,1). The step
    // therefore starts afresh from the caret and ends at (4,1).
    e.SelectStreamBlock(kRight);
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(3, 1, 4, 1)));
}

TEST(EasySelectByNavigation, AStepIsRecordedOnceAndItsRecordReadsBack) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abcdef\nghijkl"));
    e.SetCurrentPosition(QPoint(2, 0));
    TCustomEasyEditSource* doc = e.EditSource();
    doc->StartRecordingMacro();
    // This step moves the caret and changes the selection, but must leave a single record. A
    // separate record for either part would make a replay do that part twice.
    e.SelectSquareBlock(kDown);
    doc->StopRecordingMacro();
    TEasyUndoList& macro = doc->MacroList();
    ASSERT_EQ(macro.Count(), 1);
    EXPECT_EQ(macro.Items(0).Operation, oprMacroSelectBlock);
    const TEasyUndoPayload* payload = macro.Payload(0);
    // A hard assertion, since the lines below read through the pointer.
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->Block.size(), 16);
    TEasySelectBlockRecord r;
    // The bytes must convert back before the fields are read. The record holds the kinds before
    // and after the step, the caret code and the anchor, which is the caret position before the
    // move: (2,0), not (2,1).
    ASSERT_TRUE(TEasySelectBlockRecord::FromBytes(payload->Block, r));
    EXPECT_EQ(r.OldSelType, quint8(slNone));
    EXPECT_EQ(r.NewSelType, quint8(slBlock));
    EXPECT_EQ(QPoint(r.AnchorChar, r.AnchorLine), QPoint(2, 0));
    EXPECT_EQ(r.Code, kDown);
    // The value beside the bytes is slNone although the step made a block, so it agrees with the
    // old kind in the record and not with the new one.
    EXPECT_EQ(payload->Value, int(slNone));
}

TEST(EasySelectByNavigation, ARecordedStepReplaysToTheSameSelection) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    const QString text = QStringLiteral("abcdef\nghijkl\nmnopqr");
    e.Lines().SetText(text);
    e.SetCurrentPosition(QPoint(1, 0));
    TCustomEasyEditSource* doc = e.EditSource();
    // The three steps take the caret along (1,0), (2,0), (2,1), (3,1) and change from a block to a
    // stream on the way, so the replay has to restore the kind of selection as well as its
    // corners.
    doc->StartRecordingMacro();
    e.SelectSquareBlock(kRight);
    e.SelectSquareBlock(kDown);
    e.SelectStreamBlock(kRight);
    doc->StopRecordingMacro();
    const QRect made = e.SelRect();
    const TEasySelType kind = e.SelType();
    ASSERT_EQ(doc->MacroList().Count(), 3);
    // Replay needs the starting state of the recording: no selection and the caret at (1,0). This
    // has to come after recording has stopped, because a SetSelection call is itself recorded and
    // would add an entry to the list being replayed.
    e.SetSelection(Sel(0, 0, 0, 0), slNone);
    e.SetCurrentPosition(QPoint(1, 0));
    // The moves made while recording were counted too, so the count starts again here.
    e.NavigateCalls = 0;
    for (int i = 0; i < doc->MacroList().Count(); ++i)
        e.ReplaySelectBlock(doc->MacroList().Payload(i)->Block);
    EXPECT_EQ(e.NavigateCalls, 3); // one caret move a step
    EXPECT_EQ(Show(e.SelRect()), Show(made));
    EXPECT_EQ(e.SelType(), kind);
}

TEST(EasySelectByNavigation, AfterADoubleClickTheSelectionGrowsByWholeWords) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("one two three\nfour five"));
    e.SetCurrentPosition(QPoint(5, 0));
    // "two" covers columns 4 to 6, so the selection ends at 7 and the caret goes there. The state
    // seWord is what makes the following step grow by words.
    e.MarkLineOrWord(); // a double click on "two"
    EXPECT_EQ(e.SelState(), seWord);
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(4, 0, 7, 0)));
    EXPECT_EQ(e.CurrentPosition(), QPoint(7, 0));
    // From (7,0) the caret goes down to (7,1). In "four five" the second word runs from column 5
    // to 8, so the end moves on from 7 to 9. The start stays at 4, the beginning of the word first
    // marked.
    e.SelectStreamBlock(kDown);
    // The end lands inside "five" and takes the whole word.
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(4, 0, 9, 1)));
    // With whole-line double clicks the caret line is selected instead.
    TEasyEditorOptions o = e.Options();
    o.Include(eoDblClickLine);
    e.SetOptions(o);
    e.SetSelection(Sel(0, 0, 0, 0), slNone);
    e.SetCurrentPosition(QPoint(2, 1));
    e.MarkLineOrWord();
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(0, 1, 0, 2)));
    EXPECT_EQ(e.CurrentPosition(), QPoint(0, 1));
}

TEST(EasySelectByNavigation, AClickMovesTheCaretAndKeepsTheSelection) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abcdef\nghijkl"));
    e.SetSelection(Sel(1, 0, 3, 0), slStream);
    const int cw = e.Painter().GetDefaultCharWidth();
    const int lh = e.Painter().GetDefaultLineHeight();
    e.SetPosByMouse(e.GetTextLeft() + 4 * cw + 1, e.GetTextTop() + lh + 1);
    EXPECT_EQ(e.CurrentPosition(), QPoint(4, 1));
    EXPECT_EQ(e.SelType(), slStream);
}

// ---- block commands as data ---------------------------------------------------------------------

namespace {
// One row of the table: the state before, the command code, and the state after. A row that
// expects slNone leaves ExpectedRect empty, since it is not compared then.
struct TBlockCase {
    const char* Name;
    const char* Text;
    // Matters also for commands that work on the selection: copy and move (30 and 40) use it as
    // their target, and the line and word commands take it as their place when nothing is
    // selected.
    QPoint Caret;
    // Read according to Type. Deleting (1,0)-(2,2) from "abc", "defg", "hij" as a stream removes
    // the text from "bc" to "hi" and leaves "aj". As a block it takes columns 1 and 2 out of each
    // line and leaves "a", "dg", "h".
    QRect Rect;
    TEasySelType Type;
    // Similar commands differ in detail. Code 33 indents by two columns, while 64 goes to the
    // caret's next tab stop, from column 0 to 8, and shifts a selection end at column 4 to 12.
    // Code 25 deletes the selection and 74 removes the whole lines it touches.
    quint8 Code;
    const char* Expected;
    QPoint ExpectedCaret;
    QRect ExpectedRect;
    TEasySelType ExpectedType;
};

const TBlockCase kBlockCases[] = {
    {"delete in a line",
     "abc\ndefg\nhij",
     {3, 0},
     Sel(1, 0, 3, 0),
     slStream,
     25,
     "a\ndefg\nhij",
     {1, 0},
     {},
     slNone},
    {"delete over lines",
     "abc\ndefg\nhij",
     {2, 2},
     Sel(1, 0, 2, 2),
     slStream,
     41,
     "aj",
     {1, 0},
     {},
     slNone},
    {"delete to the start of the next line",
     "abc\ndefg\nhij",
     {0, 1},
     Sel(1, 0, 0, 1),
     slStream,
     25,
     "adefg\nhij",
     {1, 0},
     {},
     slNone},
    {"delete a column block",
     "abc\ndefg\nhij",
     {2, 2},
     Sel(1, 0, 2, 2),
     slBlock,
     25,
     "a\ndg\nh",
     {1, 0},
     {},
     slNone},
    {"delete a block past short lines",
     "abcdef\nab\nabcdef",
     {0, 0},
     Sel(3, 0, 4, 2),
     slBlock,
     25,
     "abcf\nab\nabcf",
     {3, 0},
     {},
     slNone},
    {"select the caret line",
     "abc\ndefg\nhij",
     {1, 1},
     {},
     slNone,
     34,
     "abc\ndefg\nhij",
     {1, 1},
     Sel(0, 1, 0, 2),
     slStream},
    {"select all",
     "abc\ndefg\nhij",
     {1, 1},
     {},
     slNone,
     44,
     "abc\ndefg\nhij",
     {1, 1},
     Sel(0, 0, 3, 2),
     slStream},
    {"select the row",
     "abc\ndefg\nhij",
     {1, 1},
     {},
     slNone,
     66,
     "abc\ndefg\nhij",
     {1, 1},
     Sel(0, 1, 4, 1),
     slStream},
    {"select the word",
     "Hello WORLD",
     {8, 0},
     {},
     slNone,
     39,
     "Hello WORLD",
     {11, 0},
     Sel(6, 0, 11, 0),
     slStream},
    {"remove the selection",
     "abc",
     {0, 0},
     Sel(0, 0, 2, 0),
     slStream,
     58,
     "abc",
     {0, 0},
     {},
     slNone},
    {"upper case",
     "abc\ndefg\nhij",
     {2, 1},
     Sel(1, 0, 2, 1),
     slStream,
     35,
     "aBC\nDEfg\nhij",
     {2, 1},
     Sel(1, 0, 2, 1),
     slStream},
    {"lower case",
     "ABC\nDEFG",
     {0, 0},
     Sel(1, 0, 2, 1),
     slStream,
     36,
     "Abc\ndeFG",
     {0, 0},
     Sel(1, 0, 2, 1),
     slStream},
    {"toggle case",
     "aBc1",
     {0, 0},
     Sel(0, 0, 4, 0),
     slStream,
     46,
     "AbC1",
     {0, 0},
     Sel(0, 0, 4, 0),
     slStream},
    {"capitalise",
     "hello wORLD\nfoo-bar",
     {0, 0},
     Sel(0, 0, 7, 1),
     slStream,
     59,
     "Hello World\nFoo-bar",
     {0, 0},
     Sel(0, 0, 7, 1),
     slStream},
    {"upper case of a block",
     "abcd\nef\nghij",
     {0, 0},
     Sel(1, 0, 2, 2),
     slBlock,
     35,
     "aBCd\neF\ngHIj",
     {0, 0},
     Sel(1, 0, 2, 2),
     slBlock},
    {"upper case of upper case text changes nothing",
     "ABC",
     {1, 0},
     Sel(0, 0, 3, 0),
     slStream,
     35,
     "ABC",
     {1, 0},
     Sel(0, 0, 3, 0),
     slStream},
    {"lower case of the word at the caret",
     "Hello WORLD",
     {8, 0},
     {},
     slNone,
     31,
     "Hello world",
     {8, 0},
     {},
     slNone},
    {"upper case of the word at the caret",
     "Hello world",
     {8, 0},
     {},
     slNone,
     32,
     "Hello WORLD",
     {8, 0},
     {},
     slNone},
    {"indent",
     "abc\ndefg\n\nhij",
     {2, 1},
     Sel(0, 0, 0, 3),
     slStream,
     33,
     "  abc\n  defg\n\nhij",
     {0, 0},
     Sel(0, 0, 0, 3),
     slStream},
    {"indent from the key list: to the caret's next tab stop",
     "abc\ndefg",
     {0, 0},
     Sel(0, 0, 4, 1),
     slStream,
     64,
     "        abc\n        defg",
     {0, 0},
     Sel(0, 0, 12, 1),
     slStream},
    {"unindent",
     "  abc\n    defg\n x\nyz",
     {0, 0},
     Sel(0, 0, 2, 3),
     slStream,
     37,
     "abc\n  defg\nx\nyz",
     {0, 0},
     Sel(0, 0, 2, 3),
     slStream},
    {"unindent from the key list",
     "  abc\n defg",
     {0, 0},
     Sel(0, 0, 5, 1),
     slStream,
     65,
     "abc\ndefg",
     {0, 0},
     Sel(0, 0, 4, 1),
     slStream},
    {"copy the block to the caret",
     "abc\ndefg\nhij",
     {4, 1},
     Sel(0, 0, 2, 0),
     slStream,
     30,
     "abc\ndefgab\nhij",
     {6, 1},
     Sel(4, 1, 6, 1),
     slStream},
    {"move the block to the caret",
     "abc\ndefg\nhij",
     {4, 1},
     Sel(0, 0, 2, 0),
     slStream,
     40,
     "c\ndefgab\nhij",
     {6, 1},
     Sel(4, 1, 6, 1),
     slStream},
    {"move the block right on its line",
     "abcdef",
     {5, 0},
     Sel(0, 0, 2, 0),
     slStream,
     40,
     "cdeabf",
     {5, 0},
     Sel(3, 0, 5, 0),
     slStream},
    {"move lines down",
     "one\ntwo\nthree\nfour",
     {0, 3},
     Sel(0, 0, 0, 2),
     slStream,
     40,
     "three\none\ntwo\nfour",
     {0, 3},
     Sel(0, 1, 0, 3),
     slStream},
    {"move a column block",
     "abcd\nefgh\nijkl",
     {4, 2},
     Sel(0, 0, 0, 1),
     slBlock,
     40,
     "bcd\nfgh\nijkla\n    e",
     {4, 3},
     Sel(4, 2, 4, 3),
     slBlock},
    {"a block onto a caret inside it stays",
     "abcdef",
     {2, 0},
     Sel(1, 0, 4, 0),
     slStream,
     40,
     "abcdef",
     {2, 0},
     Sel(1, 0, 4, 0),
     slStream},
    {"cut the caret line",
     "abc\ndefg\nhij",
     {1, 1},
     {},
     slNone,
     74,
     "abc\nhij",
     {0, 1},
     {},
     slNone},
    {"cut the lines a selection touches",
     "abc\ndefg\nhij\nk",
     {1, 2},
     Sel(1, 1, 1, 2),
     slStream,
     74,
     "abc\nk",
     {0, 1},
     {},
     slNone},
    {"cut",
     "abc\ndefg\nhij",
     {2, 1},
     Sel(1, 0, 2, 1),
     slStream,
     23,
     "afg\nhij",
     {1, 0},
     {},
     slNone},
    {"copy changes no text",
     "abc",
     {2, 0},
     Sel(1, 0, 2, 0),
     slStream,
     22,
     "abc",
     {2, 0},
     Sel(1, 0, 2, 0),
     slStream},
    {"an unknown code does nothing",
     "abc",
     {2, 0},
     Sel(1, 0, 2, 0),
     slStream,
     99,
     "abc",
     {2, 0},
     Sel(1, 0, 2, 0),
     slStream},
};
} // namespace

TEST(EasyBlockCommands, CommandsAsData) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    for (const TBlockCase& c : kBlockCases) {
        // The rows share one control, so text, caret and selection are set again for each of them;
        // a row does not depend on the ones before it.
        Prepare(e, QString::fromUtf8(c.Text), c.Caret, c.Rect, c.Type);
        e.ProcessBlock(c.Code);
        // A std::string is compared with the C string by content; two plain C strings would be
        // compared by address.
        EXPECT_EQ(Text(e).toStdString(), c.Expected) << c.Name;
        EXPECT_EQ(e.CurrentPosition(), c.ExpectedCaret) << c.Name;
        EXPECT_EQ(e.SelType(), c.ExpectedType) << c.Name;
        if (c.ExpectedType != slNone) {
            EXPECT_EQ(Show(e.SelRect()), Show(c.ExpectedRect)) << c.Name;
        }
    }
}

TEST(EasyBlockCommands, UndoAndRedoOfEveryCommandGiveBackTheExactText) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    // Leading blanks, a tab, mixed case, an empty line and several words, so that commands for
    // case, indent and lines have something to change.
    const char* text = "  First line\n\tsecond LINE here\nthird\n\n  fifth (x)";
    struct TSetup {
        const char* Name;
        QPoint Caret;
        QRect Rect;
        TEasySelType Type;
    } setups[] = {
        {"stream", {3, 4}, Sel(2, 0, 5, 2), slStream},
        {"block", {1, 4}, Sel(1, 0, 4, 2), slBlock},
        {"no selection", {4, 1}, {}, slNone},
    };
    // Collects, for each setup, the codes that changed the text with either setting of
    // srLeaveTabs. It is compared with fixed sets after the loops.
    std::map<std::string, std::set<int>> edited;
    for (bool tabs : {false, true}) {
        TEasySourceOptions o = e.EditSource()->Options();
        o.Set(srLeaveTabs, tabs);
        e.EditSource()->SetOptions(o);
        // The range also takes in codes the table above does not list. Those that leave the text
        // alone are passed over below.
        for (int code = 20; code <= 80; ++code) {
            for (const TSetup& s : setups) {
                // Filled again each time, because cut and copy replace the clipboard and a later
                // paste would then depend on the command tried before it.
                QGuiApplication::clipboard()->setText(QStringLiteral("pasted\ntext"));
                Prepare(e, QString::fromUtf8(text), s.Caret, s.Rect, s.Type);
                // Read back from the control, not taken from the literal, so that undo is measured
                // against the text as the control gives it before the command.
                const QString before = Text(e);
                e.ProcessBlock(quint8(code));
                const QString after = Text(e);
                // No edit means no undo step to test; selecting and copying end here.
                if (after == before)
                    continue;
                edited[s.Name].insert(code);
                const std::string name =
                    std::to_string(code) + " " + s.Name + (tabs ? " tabs" : "");
                ASSERT_TRUE(e.CanUndo()) << name;
                e.Undo();
                EXPECT_EQ(Text(e).toStdString(), before.toStdString()) << name;
                // This needs Prepare to leave no undo step of its own. A command made of several
                // edits, such as a move that deletes and inserts, has to be a single step.
                EXPECT_FALSE(e.CanUndo()) << name << ": one step takes the command back";
                e.Redo();
                EXPECT_EQ(Text(e).toStdString(), after.toStdString()) << name;
                // A second undo shows that redo put the step back in a form that can be undone
                // again, not just the text.
                e.Undo();
                EXPECT_EQ(Text(e).toStdString(), before.toStdString()) << name;
            }
        }
    }
    // Every command that edits did edit in the table (a command that quietly does nothing
    // would pass the checks above).
    const std::set<int> withSelection{23, 24, 25, 30, 32, 33, 35, 36,
                                      37, 40, 41, 46, 59, 64, 65, 74};
    // Compared as whole sets: a command that stops editing fails the test, and so does a code that
    // begins to edit.
    EXPECT_EQ(edited["stream"], withSelection);
    EXPECT_EQ(edited["block"], withSelection);
    // Without a selection, paste, upper case of the word and cutting the line still have something
    // to work on. Code 31 is absent because lowering a word already in lower case changes nothing.
    EXPECT_EQ(edited["no selection"], std::set<int>({24, 32, 74}));
}

TEST(EasyBlockCommands, ACommandIsRecordedAsOneRecord) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    Prepare(e, QStringLiteral("Hello WORLD\nx"), QPoint(8, 0), {}, slNone);
    TCustomEasyEditSource* doc = e.EditSource();
    // Started after Prepare, so that setting up the text and caret cannot add to the records
    // counted below.
    doc->StartRecordingMacro();
    e.ProcessBlock(31);
    e.SetSelection(Sel(0, 0, 1, 1), slStream);
    e.ProcessBlock(74);
    doc->StopRecordingMacro();
    // Three calls, three records. The edits that a command makes, here the changed word and the
    // removed lines, are not recorded on their own, as replaying the command code makes them
    // again.
    ASSERT_EQ(doc->MacroList().Count(), 3);
    EXPECT_EQ(doc->MacroList().Items(0).Operation, oprMacroProcessBlock);
    EXPECT_EQ(doc->MacroList().Items(0).Value1, 31);
    EXPECT_EQ(doc->MacroList().Items(1).Operation, oprMacroSetSelection);
    // For a selection Value1 holds its kind, where a block command's record holds the command
    // code.
    EXPECT_EQ(doc->MacroList().Items(1).Value1, int(slStream));
    EXPECT_EQ(doc->MacroList().Items(2).Operation, oprMacroProcessBlock);
    EXPECT_EQ(doc->MacroList().Items(2).Value1, 74);
}

TEST(EasyBlockCommands, BlockMarksSelectFromOneMarkToTheOther) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    e.Lines().SetText(QStringLiteral("abcdef\nghijkl"));
    e.SetCurrentPosition(QPoint(1, 0));
    e.ProcessBlock(29); // begin: no selection, no mark yet
    EXPECT_EQ(e.SelType(), slNone);
    e.SetCurrentPosition(QPoint(3, 1));
    e.ProcessBlock(38); // end: from the mark to the caret
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(1, 0, 3, 1)));
    // With a selection the marks move its ends.
    TEasyEditorOptions o = e.Options();
    // With this option a selection outlasts caret moves, and the marks below are set after moving
    // the caret.
    o.Include(eoPersistentBlocks);
    e.SetOptions(o);
    e.SetCurrentPosition(QPoint(2, 0));
    // The begin mark replaces the start and leaves the end alone: (1,0)-(3,1) becomes (2,0)-(3,1).
    // The end mark then does the reverse and moves (3,1) to (5,1).
    e.ProcessBlock(29);
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(2, 0, 3, 1)));
    e.SetCurrentPosition(QPoint(5, 1));
    e.ProcessBlock(38);
    EXPECT_EQ(Show(e.SelRect()), Show(Sel(2, 0, 5, 1)));
    // An edit forgets a mark left without a selection.
    e.SetSelection(Sel(0, 0, 0, 0), slNone);
    e.EditSource()->InsertString(QStringLiteral("x"));
    e.SetCurrentPosition(QPoint(0, 0));
    e.ProcessBlock(29);
    EXPECT_EQ(e.SelType(), slNone);
    // The edit comes between the two marks. If the begin mark set above survived it, the end mark
    // would select up to (2,1) instead of nothing.
    e.EditSource()->InsertString(QStringLiteral("x"));
    e.SetCurrentPosition(QPoint(2, 1));
    e.ProcessBlock(38);
    EXPECT_EQ(e.SelType(), slNone);
}

TEST(EasyBlockCommands, DeletingIntoAFoldMarkTakesTheFoldedLines) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    TCustomEasyEditSource* doc = e.EditSource();
    TEasySourceOptions o = doc->Options();
    o.Include(srAllowHiddenLines);
    doc->SetOptions(o);
    const QString text = QStringLiteral("head\nfold {\n  body 1\n  body 2\n}\ntail");
    const auto fold = [&] {
        e.Lines().SetText(text);
        TEasyStrings& s = e.Lines();
        s.SetHideLines(true);
        for (int i = 2; i <= 3; ++i) {
            // The states are changed on a copy and written back, which adds istHidden and keeps
            // what else was set for the line.
            TEasyItemStates st = s.GetItemState(i);
            st.Include(istHidden);
            s.SetItemState(i, st);
            s.SetHiddenLevel(i, 1);
        }
        s.SetExpanded(1, true);
        s.SetCollapsed(1, true);
    };
    // The selection ends inside the "..." after "fold {".
    fold();
    e.SetSelection(Sel(2, 0, 7, 1), slStream);
    e.ProcessBlock(25);
    EXPECT_EQ(Text(e), QStringLiteral("he\n}\ntail"));
    // Ending at the end of the line's text leaves the folded lines alone.
    fold();
    // Column 6 is exactly the end of the text. Just "ad", the line break and "fold {" go, and both
    // body lines remain.
    e.SetSelection(Sel(2, 0, 6, 1), slStream);
    e.ProcessBlock(25);
    EXPECT_EQ(Text(e), QStringLiteral("he\n  body 1\n  body 2\n}\ntail"));
}

// ---- column blocks over tabs and wide characters ----------------------------------------------

TEST(EasyColumnBlocks, TabsAreCutAsTheBlanksTheyShow) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    TEasySourceOptions o = e.EditSource()->Options();
    o.Include(srLeaveTabs);
    e.EditSource()->SetOptions(o);
    // Tab stops every 8 columns: "a" at 0, the tab over 1..7, "b" at 8.
    const QString text = QString::fromUtf8("a\tb\n\u4e2d\u6587\u5b57x\nxy");
    // Columns 2 to 5 of the first line are four of the seven columns the tab covers. On the second
    // line they hold the third Han character, the "x" and two columns past the end, which are read
    // as blanks.
    Prepare(e, text, {0, 0}, Sel(2, 0, 5, 1), slBlock);
    // A Han character takes one column, as every UTF-16 unit does on the grid.
    EXPECT_EQ(e.SelectedLines(),
              QStringList({QStringLiteral("    "), QString::fromUtf8("\u5b57x  ")}));
    // Of the seven columns of the tab three remain, so "a" and "b" end up three blanks apart. The
    // tab cannot be cut in part and has to give way to blanks; undo must bring back the tab
    // itself, not blanks of the same width.
    e.ProcessBlock(25);
    // Compares the text as displayed, so the check does not depend on how the remaining blanks are
    // stored.
    EXPECT_EQ(e.GetDisplayText(0), QStringLiteral("a   b"));
    EXPECT_EQ(e.GetDisplayText(1), QString::fromUtf8("\u4e2d\u6587"));
    e.Undo();
    EXPECT_EQ(Text(e), text);
}

TEST(EasyColumnBlocks, ABlockEdgeNeverSplitsASurrogatePair) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    const QString smiley = QString::fromUtf16(u"\U0001F600");
    // "x" at 0, the pair over 1..2, "y" at 3; the block takes column 2 only.
    Prepare(e, QStringLiteral("x") + smiley + QStringLiteral("y\nabcd"), {0, 0}, Sel(2, 0, 2, 1),
            slBlock);
    // Column 2 is the second half of the pair, yet the selected text holds both halves. The block
    // is widened for that line alone: on the line below, the same column gives just "c".
    EXPECT_EQ(e.SelectedLines(), QStringList({smiley, QStringLiteral("c")}));
    e.ProcessBlock(25);
    EXPECT_EQ(Text(e), QStringLiteral("xy\nabd"));
    // Deleting has to follow the same rule as reading. Half a pair left behind would be an invalid
    // character in the text, and this looks for one directly.
    for (const QString& line : e.Lines().ToStringList())
        for (int i = 0; i < line.size(); ++i)
            EXPECT_FALSE(line[i].isSurrogate());
}

TEST(EasyColumnBlocks, PastingAColumnBlockPadsShortLinesAndMakesMissingOnes) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    struct Case {
        const char* Name;
        const char* Text;
        QPoint Caret;
        QStringList Lines;
        const char* Expected;
        QRect Selected;
    } cases[] = {
        {"short line",
         "0123456\n01\n0123456",
         {3, 0},
         {"ab", "cd"},
         "012ab3456\n01 cd\n0123456",
         Sel(3, 0, 4, 1)},
        {"below the end",
         "aaaa\nbbbb\ncccc",
         {10, 1},
         {"x", "y", "z"},
         "aaaa\nbbbb      x\ncccc      y\n          z",
         Sel(10, 1, 10, 3)},
        {"at the second-to-last line",
         "aaaa\nbbbb\ncccc",
         {2, 1},
         {"x", "y", "z"},
         "aaaa\nbbxbb\nccycc\n  z",
         Sel(2, 1, 2, 3)},
    };
    for (const Case& c : cases) {
        Prepare(e, QString::fromUtf8(c.Text), c.Caret, {}, slNone);
        // Given the strings and their kind directly, so the result does not depend on the
        // clipboard.
        e.PasteStrings(c.Lines, slBlock);
        EXPECT_EQ(Text(e).toStdString(), c.Expected) << c.Name;
        EXPECT_EQ(e.SelType(), slBlock) << c.Name;
        EXPECT_EQ(Show(e.SelRect()), Show(c.Selected)) << c.Name;
        // The caret keeps its column and goes to the last pasted line: three strings from (10,1)
        // leave it at (10,3).
        EXPECT_EQ(e.CurrentPosition(), QPoint(c.Caret.x(), c.Caret.y() + int(c.Lines.size()) - 1))
            << c.Name;
        // One undo has to take back the strings together with the padding blanks and the added
        // lines.
        e.Undo();
        EXPECT_EQ(Text(e).toStdString(), c.Text) << c.Name;
    }
}

TEST(EasyColumnBlocks, ACopiedBlockPastesBackAsTheSameRectangle) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    TEasySourceOptions o = e.EditSource()->Options();
    o.Include(srLeaveTabs);
    e.EditSource()->SetOptions(o);
    Prepare(e, QString::fromUtf8("a\tbc\nxy\n\u4e2d\u6587zz"), {0, 0}, Sel(1, 0, 3, 2), slBlock);
    // Read before the cut, as the yardstick for the end. Columns 1 to 3 lie within the tab on the
    // first line, run past the end of "xy" on the second and start at a Han character on the
    // third.
    const QStringList block = e.SelectedLines();
    e.ProcessBlock(23); // cut
    e.SetCurrentPosition(QPoint(1, 0));
    e.ProcessBlock(24); // paste the same block where it was
    EXPECT_EQ(e.SelType(), slNone);
    // Pasting by command leaves nothing selected, unlike PasteStrings with a block, so the
    // rectangle is selected again to read what it now holds.
    e.SetSelection(Sel(1, 0, 3, 2), slBlock);
    EXPECT_EQ(e.SelectedLines(), block);
    // The clipboard has to remember that its text is a column block; as plain text its three lines
    // would go in as a stream.
    EXPECT_EQ(TCustomEasyEdit::ClipboardSelType(), slBlock);
}

TEST(EasyBlockCommands, AReadOnlyDocumentKeepsItsTextAndTheSelection) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\nz"));
    for (quint8 code : {23, 24, 25, 30, 31, 33, 35, 37, 40, 46, 59, 74}) {
        Prepare(e, QStringLiteral("abc\ndefg"), {1, 1}, Sel(0, 0, 2, 1), slBlock);
        // Set after Prepare, which has to write the text, and switched off again at the end of the
        // round so that the next Prepare can do so.
        e.SetReadOnly(true);
        e.ProcessBlock(code);
        EXPECT_EQ(Text(e), QStringLiteral("abc\ndefg")) << int(code);
        // A refused command must not touch the selection either; a deletion that goes through
        // leaves none.
        EXPECT_EQ(e.SelType(), slBlock) << int(code);
        e.SetReadOnly(false);
    }
    // A column paste that needs lines below the end of a read-only document.
    Prepare(e, QStringLiteral("abc"), {1, 0}, {}, slNone);
    e.SetReadOnly(true);
    e.PasteStrings({"1", "2", "3"}, slBlock);
    e.SetSelText(QStringLiteral("new"));
    EXPECT_EQ(Text(e), QStringLiteral("abc"));
    e.SetReadOnly(false);
}

TEST(EasyBlockCommands, TogglesSwitchInsertModeAndTheSharedSearchOptions) {
    TEditFixture f;
    TNavEdit& e = f.Edit;
    // The mode belongs to the class, not to one control, so the test compares with the value it
    // finds and toggles twice to leave it unchanged for other tests.
    const bool overwrite = TCustomEasyEdit::Overwrite();
    e.Toggle(53);
    EXPECT_NE(TCustomEasyEdit::Overwrite(), overwrite);
    e.Toggle(53);
    EXPECT_EQ(TCustomEasyEdit::Overwrite(), overwrite);
    // The same settings object is read before and after the toggles, so they have to change it in
    // place. Codes 54 and 55 are sent twice for the same reason as above: other users of these
    // settings must find them as they were.
    TEasySearchSettings* s = GetEasySearchSettings();
    const bool caseSensitive = s->CaseSensitive();
    const bool regex = s->RegularExpr();
    e.Toggle(54);
    e.Toggle(55);
    EXPECT_NE(s->CaseSensitive(), caseSensitive);
    EXPECT_NE(s->RegularExpr(), regex);
    e.Toggle(54);
    e.Toggle(55);
    EXPECT_EQ(s->CaseSensitive(), caseSensitive);
    EXPECT_EQ(s->RegularExpr(), regex);
}
