// The mouse as data: presses, moves and releases sent to the viewport as real mouse events,
// with the caret, selection and text they must leave; drops of text and files as drop events.
#include "editor/view/easyeditor.h"
#include "editor/view/tests/blocktesting.h"
#include "editor/view/tests/foldtesting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kText = "alpha beta gamma\n"
                          "second line here\n"
                          "third one\n"
                          "fourth";

// What a step does: a press, a move with the left button held (Hover: with none), a release,
// the second press of a double click, a click (press and release), or one tick of the
// selection timer.
enum TKind { kPress, kMove, kHover, kRelease, kDouble, kClick, kTick };

// A step at a text point; a column of -1 is on the gutter beside the line, Dx moves the pixel.
struct TStep {
    TKind Kind;
    // x is the column and y the line, both counted from 0, so {7, 1} is the "l" of "line" in
    // kText.
    QPoint At;
    Qt::KeyboardModifiers Mods = Qt::NoModifier;
    // For a move this is the button held during it, for a press or release the one that changes;
    // hovers and ticks ignore it.
    Qt::MouseButton Button = Qt::LeftButton;
    // Shifts the pixel without changing the text point, so two clicks can fall on one column and
    // still differ in place.
    int Dx = 0;
};

// Turns a text point into viewport pixels by asking the control where that column and line stand,
// so it follows the control's own layout and not fixed numbers.
QPoint PixelOf(TCustomEasyEdit& E, QPoint At, int Dx = 0) {
    const int lh = E.Painter().GetDefaultLineHeight();
    if (At.x() < 0) {
        // Column 0 is asked for only to learn the row's height on screen; x is then replaced by 2,
        // close to the left edge and so on the gutter.
        const QPoint p = E.TextToPixelPoint(QPoint(0, At.y()));
        return QPoint(2 + Dx, p.y() + lh / 2);
    }
    // A pixel inside the left half of the column's cell.
    const QPoint p = E.TextToPixelPoint(At);
    // Half a line height down is the middle of the row, clear of the rows above and below.
    return QPoint(p.x() + 1 + Dx, p.y() + lh / 2);
}

// In Qt, Button is the button that caused the event and Buttons the state after it: a press has
// its button in both, a release only in the first, a move at most in the second. A wrong pair
// makes a move look like one without a held button, which ends a selection.
void Send(TCustomEasyEdit& E, QEvent::Type Type, QPoint P, Qt::MouseButton Button,
          Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods) {
    // The event lives on the stack: sendEvent handles it before returning and takes no ownership,
    // so a test can check the editor's state right after the call.
    QMouseEvent ev(Type, QPointF(P), E.viewport()->mapToGlobal(QPointF(P)), Button, Buttons, Mods);
    QApplication::sendEvent(E.viewport(), &ev);
}

// Works on a raw viewport pixel, so tests can also reach places that have no text point, such as
// above or below the window or on the minimap.
void SendAt(TCustomEasyEdit& E, TKind Kind, QPoint P, Qt::MouseButton Button,
            Qt::KeyboardModifiers Mods) {
    switch (Kind) {
    case kPress:
        Send(E, QEvent::MouseButtonPress, P, Button, Button, Mods);
        break;
    case kMove:
        // A move is caused by no button; the held one is passed as state, which is what tells a
        // drag from a hover.
        Send(E, QEvent::MouseMove, P, Qt::NoButton, Button, Mods);
        break;
    case kHover:
        // With no button in the state this also stands for the first move after a release the
        // control did not get.
        Send(E, QEvent::MouseMove, P, Qt::NoButton, Qt::NoButton, Mods);
        break;
    case kRelease:
        Send(E, QEvent::MouseButtonRelease, P, Button, Qt::NoButton, Mods);
        break;
    case kDouble:
        // Qt sends a double click in place of the second press, so a full one is written as
        // kClick, kDouble, kRelease.
        Send(E, QEvent::MouseButtonDblClick, P, Button, Button, Mods);
        break;
    case kClick:
        Send(E, QEvent::MouseButtonPress, P, Button, Button, Mods);
        Send(E, QEvent::MouseButtonRelease, P, Button, Qt::NoButton, Mods);
        break;
    case kTick:
        // The tick is called directly, so a test needs no waiting and decides itself how many
        // ticks happen; pixel, button and modifiers play no part.
        E.SelectionTimerTick();
        break;
    }
}

// The pixel is worked out anew before each step, so a step that follows a scroll or a fold still
// lands on its text point.
void Mouse(TCustomEasyEdit& E, const std::vector<TStep>& Steps) {
    for (const TStep& s : Steps)
        SendAt(E, s.Kind, PixelOf(E, s.At, s.Dx), s.Button, s.Mods);
}

// "S(l,t)-(r,b)" for a stream, "B..." for a column block, "-" for none.
std::string SelectionOf(const TCustomEasyEdit& E) {
    if (!E.SelAvail())
        return "-";
    // The rectangle holds two text points and is no area: left and top are the start, right and
    // bottom the end. The end column may be smaller than the start column, as in "S(4,1)-(2,2)",
    // so width and height mean nothing here.
    const QRect r = E.SelRect();
    return QStringLiteral("%1(%2,%3)-(%4,%5)")
        .arg(E.SelType() == slBlock ? QStringLiteral("B") : QStringLiteral("S"))
        .arg(r.left())
        .arg(r.top())
        .arg(r.right())
        .arg(r.bottom())
        .toStdString();
}

// The end point of a selection rectangle; needed where a selection grows upwards and its end is
// the fixed side.
QPoint EndOf(const QRect& R) {
    return QPoint(R.right(), R.bottom());
}

std::string CaretOf(const TCustomEasyEdit& E) {
    const QPoint c = E.CurrentPosition();
    return QStringLiteral("%1,%2").arg(c.x()).arg(c.y()).toStdString();
}

struct TMouseEditor {
    TEasyEdit Edit;
    explicit TMouseEditor(const QString& Text = QString::fromLatin1(kText),
                          QSize Size = QSize(420, 250)) {
        // The control is given its size and text without being shown, and the scroll bars are
        // updated after both, since their range depends on the two. A test that needs the real
        // window width has to call show() itself.
        Edit.resize(Size);
        Edit.Lines().SetText(Text);
        Edit.UpdateScrollBars();
    }
};

} // namespace

TEST(EasyMouse, PressMoveAndReleasePlaceTheCaretAndSelect) {
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        std::string Selection;
        std::string Caret;
    } cases[] = {
        {"a click places the caret", {{kClick, {7, 1}}}, "-", "7,1"},
        {"a click past a line's end", {{kClick, {12, 3}}}, "-", "12,3"},
        {"a drag selects a stream",
         {{kPress, {2, 0}}, {kMove, {4, 0}}, {kMove, {8, 1}}, {kRelease, {8, 1}}},
         "S(2,0)-(8,1)",
         "8,1"},
        {"a drag backwards",
         {{kPress, {8, 1}}, {kMove, {2, 0}}, {kRelease, {2, 0}}},
         "S(2,0)-(8,1)",
         "2,0"},
        {"a press and release in one place selects nothing",
         {{kPress, {3, 2}}, {kMove, {3, 2}}, {kRelease, {3, 2}}},
         "-",
         "3,2"},
        {"shift-click extends from the caret",
         {{kClick, {2, 0}}, {kClick, {5, 1}, shift}},
         "S(2,0)-(5,1)",
         "5,1"},
        {"shift-click again keeps the anchor",
         {{kClick, {2, 0}}, {kClick, {5, 1}, shift}, {kClick, {1, 0}, shift}},
         "S(1,0)-(2,0)",
         "1,0"},
        {"shift-click after a drag extends from its anchor",
         {{kPress, {4, 1}}, {kMove, {9, 1}}, {kRelease, {9, 1}}, {kClick, {2, 2}, shift}},
         "S(4,1)-(2,2)",
         "2,2"},
        {"a double click selects the word",
         {{kClick, {7, 0}}, {kDouble, {7, 0}}, {kRelease, {7, 0}}},
         "S(6,0)-(10,0)",
         "10,0"},
        {"a drag after a double click extends",
         {{kClick, {7, 0}}, {kDouble, {7, 0}}, {kMove, {3, 1}}, {kRelease, {3, 1}}},
         "S(6,0)-(3,1)",
         "3,1"},
        {"Alt drags a column block",
         {{kPress, {2, 0}}, {kMove, {5, 2}, Qt::AltModifier}, {kRelease, {5, 2}, Qt::AltModifier}},
         "B(2,0)-(5,2)",
         "5,2"},
        {"a gutter click puts the caret at the line's start", {{kClick, {-1, 2}}}, "-", "0,2"},
        {"a drag down the gutter selects whole lines",
         {{kPress, {-1, 0}}, {kMove, {-1, 1}}, {kMove, {-1, 2}}, {kRelease, {-1, 2}}},
         "S(0,0)-(0,2)",
         "0,2"},
        {"a double click on the gutter selects the line",
         {{kClick, {-1, 1}}, {kDouble, {-1, 1}}, {kRelease, {-1, 1}}},
         "S(0,1)-(0,2)",
         "0,1"},
        {"a right click places no caret",
         {{kClick, {2, 0}}, {kClick, {7, 1}, Qt::NoModifier, Qt::RightButton}},
         "-",
         "2,0"},
        {"a middle click places the caret",
         {{kClick, {7, 1}, Qt::NoModifier, Qt::MiddleButton}},
         "-",
         "7,1"},
    };
    // A new editor for each case keeps anchors, pending double clicks and selections of one case
    // out of the next.
    for (const TCase& c : cases) {
        TMouseEditor f;
        Mouse(f.Edit, c.Steps);
        EXPECT_EQ(SelectionOf(f.Edit), c.Selection) << c.Name;
        EXPECT_EQ(CaretOf(f.Edit), c.Caret) << c.Name;
        // The sequences all end with a button released, so no selecting state and no running timer
        // may be left behind.
        EXPECT_EQ(f.Edit.SelState(), seNone) << c.Name;
        EXPECT_FALSE(f.Edit.SelectionTimerActive()) << c.Name;
        // Selecting and placing the caret, even past the end of "fourth" at column 12, must not
        // add spaces or change the text in another way.
        EXPECT_EQ(Text(f.Edit), QString::fromLatin1(kText)) << c.Name;
    }
}

// With eoWordSelection a drag takes whole words: the word under the mouse and, once the
// selection has grown out of it, the word it started in.
TEST(EasyMouse, WordSelectionDragsByWholeWords) {
    struct TCase {
        const char* Name;
        QPoint From, To;
        std::string Selection;
        // The caret goes with the moving side: dragging backwards over the same two words leaves
        // it at column 0, dragging forwards at column 10.
        std::string Caret;
    } cases[] = {
        {"forwards", {2, 0}, {8, 0}, "S(0,0)-(10,0)", "10,0"},
        {"backwards", {8, 0}, {2, 0}, "S(0,0)-(10,0)", "0,0"},
        {"onto the next line", {8, 0}, {3, 1}, "S(6,0)-(6,1)", "6,1"},
        {"inside one word", {1, 0}, {3, 0}, "S(1,0)-(3,0)", "3,0"},
    };
    for (const TCase& c : cases) {
        TMouseEditor f;
        TEasyEditorOptions o = f.Edit.Options();
        o.Include(eoWordSelection);
        // The changed set takes effect through SetOptions, so it has to be handed back before the
        // mouse steps.
        f.Edit.SetOptions(o);
        Mouse(f.Edit, {{kPress, c.From}, {kMove, c.To}, {kRelease, c.To}});
        EXPECT_EQ(SelectionOf(f.Edit), c.Selection) << c.Name;
        EXPECT_EQ(CaretOf(f.Edit), c.Caret) << c.Name;
    }
}

// Each case starts with "beta" selected and the caret at its end, so "10,0" in a result means that
// the click did not move the caret.
TEST(EasyMouse, ClicksOnASelection) {
    struct TCase {
        const char* Name;
        // Options switched on for this case on top of the editor's own.
        TEasyEditorOptions Add;
        std::vector<TStep> Steps;
        std::string Selection;
        std::string Caret;
    } cases[] = {
        {"a click inside deselects at the click", {}, {{kClick, {8, 0}}}, "-", "8,0"},
        {"a right click inside keeps it",
         {},
         {{kClick, {8, 0}, Qt::NoModifier, Qt::RightButton}},
         "S(6,0)-(10,0)",
         "10,0"},
        {"a right click outside keeps it",
         {},
         {{kClick, {3, 2}, Qt::NoModifier, Qt::RightButton}},
         "S(6,0)-(10,0)",
         "10,0"},
        {"with eoMoveOnRightClick a right click outside moves and deselects",
         {eoMoveOnRightClick},
         {{kClick, {3, 2}, Qt::NoModifier, Qt::RightButton}},
         "-",
         "3,2"},
        {"with eoMoveOnRightClick a right click inside keeps it",
         {eoMoveOnRightClick},
         {{kClick, {8, 0}, Qt::NoModifier, Qt::RightButton}},
         "S(6,0)-(10,0)",
         "10,0"},
    };
    for (const TCase& c : cases) {
        TMouseEditor f;
        TEasyEditorOptions o = f.Edit.Options();
        // An option named in a case's Add counts only if it is also listed in this loop; any other
        // would be dropped without a message and the case would run without it.
        for (TEasyEditorOption opt : {eoMoveOnRightClick})
            if (c.Add.Contains(opt))
                o.Include(opt);
        f.Edit.SetOptions(o);
        // A left click at column 8 falls inside this selection, so its press could begin a drag;
        // released in place, it has to end as a plain click that deselects.
        Prepare(f.Edit, QString::fromLatin1(kText), QPoint(10, 0), Sel(6, 0, 10, 0), slStream);
        Mouse(f.Edit, c.Steps);
        EXPECT_EQ(SelectionOf(f.Edit), c.Selection) << c.Name;
        EXPECT_EQ(CaretOf(f.Edit), c.Caret) << c.Name;
    }
}

TEST(EasyMouse, ATripleClickSelectsTheLineOnlyAtTheSamePixel) {
    struct TCase {
        const char* Name;
        bool Option;
        // One pixel still hits the same column, so the second case shows that the pixel is
        // compared and not the text position.
        int Dx; // the third click's distance from the double click
        std::string Selection;
    } cases[] = {
        {"same pixel", true, 0, "S(0,1)-(0,2)"},
        {"one pixel away", true, 1, "-"},
        {"without eoTripleClickLine", false, 0, "-"},
    };
    for (const TCase& c : cases) {
        TMouseEditor f;
        TEasyEditorOptions o = f.Edit.Options();
        // Set to on or off explicitly, so the cases do not depend on the editor's default.
        o.Set(eoTripleClickLine, c.Option);
        f.Edit.SetOptions(o);
        Mouse(f.Edit, {{kClick, {8, 1}}, {kDouble, {8, 1}}, {kRelease, {8, 1}}});
        // The double click on column 8 takes "line", columns 7 to 10, with or without the option;
        // the option matters for the third click alone.
        EXPECT_EQ(SelectionOf(f.Edit), "S(7,1)-(11,1)") << c.Name;
        EXPECT_EQ(f.Edit.TripleClickPending(), c.Option) << c.Name;
        Mouse(f.Edit, {{kClick, {8, 1}, Qt::NoModifier, Qt::LeftButton, c.Dx}});
        EXPECT_EQ(SelectionOf(f.Edit), c.Selection) << c.Name;
        // A click elsewhere leaves the chance open until the double-click time is over.
        EXPECT_EQ(f.Edit.TripleClickPending(), c.Option && c.Dx != 0) << c.Name;
    }
}

TEST(EasyMouse, DraggingTheSelectionMovesOrCopiesItAsOneUndoStep) {
    struct TCase {
        const char* Name;
        // The drop point in the text as it stands before the move. For {16, 0} the removal of four
        // characters to its left pulls it back to 12, so the moved word ends up at (12,0)-(16,0).
        QPoint To;
        Qt::KeyboardModifiers Mods;
        const char* Text;
        std::string Selection;
    } cases[] = {
        {"moved",
         {0, 2},
         Qt::NoModifier,
         "alpha  gamma\nsecond line here\nbetathird one\nfourth",
         "S(0,2)-(4,2)"},
        {"copied with Ctrl",
         {0, 2},
         Qt::ControlModifier,
         "alpha beta gamma\nsecond line here\nbetathird one\nfourth",
         "S(0,2)-(4,2)"},
        {"moved to the right on its own line",
         {16, 0},
         Qt::NoModifier,
         "alpha  gammabeta\nsecond line here\nthird one\nfourth",
         "S(12,0)-(16,0)"},
        {"dropped inside itself", {8, 0}, Qt::NoModifier, kText, "-"},
    };
    for (const TCase& c : cases) {
        TMouseEditor f;
        TEasyEdit& e = f.Edit;
        Prepare(e, QString::fromLatin1(kText), QPoint(10, 0), Sel(6, 0, 10, 0), slStream);
        // Column 7 lies inside the selection from 6 to 10, so this press starts a drag of the text
        // and not a new selection.
        Mouse(e, {{kPress, {7, 0}}});
        EXPECT_EQ(e.SelState(), seDrag) << c.Name;
        EXPECT_TRUE(e.TextIsDragging()) << c.Name;
        EXPECT_TRUE(e.SelectionTimerActive()) << c.Name;
        // The press had no modifier; Ctrl comes with the move and the release, so copying can be
        // chosen after the drag has begun.
        Mouse(e, {{kMove, c.To, c.Mods}});
        // The caret shows the drop point; the selection stays.
        EXPECT_EQ(e.CurrentPosition(), c.To) << c.Name;
        // A move alone must not touch the selection, as it still marks the text that is to be
        // moved.
        EXPECT_EQ(SelectionOf(e), "S(6,0)-(10,0)") << c.Name;
        Mouse(e, {{kRelease, c.To, c.Mods}});
        EXPECT_EQ(Text(e), QString::fromLatin1(c.Text)) << c.Name;
        // The dropped text is selected at its new place. A drop inside the selection moves nothing
        // and leaves none.
        EXPECT_EQ(SelectionOf(e), c.Selection) << c.Name;
        EXPECT_FALSE(e.SelectionTimerActive()) << c.Name;
        // One Undo has to bring back both the removal and the insertion. If they were two steps,
        // the text would have "beta" missing or twice after it.
        e.Undo();
        EXPECT_EQ(Text(e), QString::fromLatin1(kText)) << c.Name;
    }
}

TEST(EasyMouse, AReadOnlyDocumentSelectsInsteadOfDragging) {
    TMouseEditor f;
    TEasyEdit& e = f.Edit;
    Prepare(e, QString::fromLatin1(kText), QPoint(10, 0), Sel(6, 0, 10, 0), slStream);
    // Comes after Prepare has filled the document and selected "beta", so the press below meets
    // the same selection as in the dragging test.
    e.SetReadOnly(true);
    Mouse(e, {{kPress, {7, 0}}, {kMove, {2, 1}}, {kRelease, {2, 1}}});
    EXPECT_EQ(Text(e), QString::fromLatin1(kText));
    // The press at column 7, inside the old selection, becomes the anchor of a new one, in place
    // of a drag that could not change the text.
    EXPECT_EQ(SelectionOf(e), "S(7,0)-(2,1)");
}

// The release went elsewhere (a window took the mouse): the first move without the button
// ends the selection where it stands and stops the timer.
TEST(EasyMouse, AMoveWithoutTheButtonEndsALostSelection) {
    // Both states that run the timer are tried: selecting from the press on, and dragging a
    // selected word.
    for (const bool drag : {false, true}) {
        TMouseEditor f;
        TEasyEdit& e = f.Edit;
        // With "beta" selected the press at (7,0) starts a drag; without it the same press starts
        // a selection.
        if (drag)
            Prepare(e, QString::fromLatin1(kText), QPoint(10, 0), Sel(6, 0, 10, 0), slStream);
        Mouse(e, {{kPress, {7, 0}}, {kMove, {4, 1}}});
        EXPECT_TRUE(e.SelectionTimerActive()) << drag;
        // While selecting this is "S(7,0)-(4,1)"; while dragging it is still the word,
        // "S(6,0)-(10,0)".
        const std::string sel = SelectionOf(e);
        // The position of the hover must not count: the selection stays where the last real move
        // left it and is not extended to (9,2).
        Mouse(e, {{kHover, {9, 2}}});
        EXPECT_FALSE(e.SelectionTimerActive()) << drag;
        EXPECT_EQ(e.SelState(), seNone) << drag;
        EXPECT_EQ(SelectionOf(e), sel) << drag;
        // In the dragging case this shows that a lost release is no drop: the word stays where it
        // was.
        EXPECT_EQ(Text(e), QString::fromLatin1(kText)) << drag;
    }
}

TEST(EasyMouse, ShiftPressInsideTheSelectionDragsItOutOfTheControl) {
    // Counts the calls in place of carrying out the drag, so the test can tell when the control
    // asks for one.
    struct TDragEdit : TEasyEdit {
        int Drags = 0;
        void DragSelectedText() override { ++Drags; }
    };
    TDragEdit e;
    e.resize(420, 250);
    Prepare(e, QString::fromLatin1(kText), QPoint(10, 0), Sel(6, 0, 10, 0), slStream);
    // The drag starts once the press is handled; the release after it keeps the selection.
    Mouse(e, {{kPress, {7, 0}, Qt::ShiftModifier}});
    // The press handler must have returned before the drag begins, so nothing is counted until the
    // event loop runs.
    EXPECT_EQ(e.Drags, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(e.Drags, 1);
    Mouse(e, {{kRelease, {7, 0}, Qt::ShiftModifier}});
    EXPECT_EQ(e.SelState(), seNone);
    // Unlike a plain click inside the selection, this release must not deselect.
    EXPECT_EQ(SelectionOf(e), "S(6,0)-(10,0)");
    EXPECT_EQ(Text(e), QString::fromLatin1(kText));
    // A control gone before the drag would start starts none.
    auto gone = std::make_unique<TDragEdit>();
    gone->resize(420, 250);
    Prepare(*gone, QString::fromLatin1(kText), QPoint(10, 0), Sel(6, 0, 10, 0), slStream);
    Mouse(*gone, {{kPress, {7, 0}, Qt::ShiftModifier}});
    // The press has left a start waiting and the editor is destroyed before the event loop gets to
    // it. There is no EXPECT for this part: a start that still ran would use a deleted object, and
    // the processEvents call is there to give it the chance.
    gone.reset();
    QCoreApplication::processEvents();
}

// The mouse beyond the window's bottom edge: every tick of the selection timer scrolls and
// the selection follows, until the release.
TEST(EasyMouse, DraggingBeyondTheWindowScrollsWithTheTimer) {
    QStringList lines;
    // Far more lines than a window 160 pixels high shows, so that each tick below still has
    // somewhere to scroll to.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1 of the text").arg(i);
    TMouseEditor f(lines.join(u'\n'), QSize(300, 160));
    TEasyEdit& e = f.Edit;
    Mouse(e, {{kPress, {2, 1}}});
    EXPECT_TRUE(e.SelectionTimerActive());
    const int rows = e.GetPageSize().height();
    ASSERT_GT(rows, 2);
    // Five pixels under the viewport there is no row, so the raw pixel is sent through SendAt and
    // not a text point through Mouse.
    const QPoint below(40, e.viewport()->height() + 5);
    SendAt(e, kMove, below, Qt::LeftButton, Qt::NoModifier);
    // The move itself already scrolls once, before the first tick.
    int top = e.WindowLine();
    EXPECT_GT(top, 0);
    for (int tick = 0; tick < 5; ++tick) {
        SendAt(e, kTick, below, Qt::LeftButton, Qt::NoModifier);
        // Compared with the line of the previous tick, so a tick that does not scroll fails at its
        // own number.
        EXPECT_GT(e.WindowLine(), top) << tick;
        top = e.WindowLine();
        // The caret stands on the row under the mouse, the last the window shows.
        EXPECT_EQ(e.CurrentPosition().y(), e.WindowLastLine()) << tick;
        // The anchor is the pressed point (2,1), although that line has scrolled out of view.
        EXPECT_EQ(e.SelRect().topLeft(), QPoint(2, 1)) << tick;
        EXPECT_EQ(e.SelRect().bottom(), e.CurrentPosition().y()) << tick;
    }
    SendAt(e, kRelease, below, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(e.SelectionTimerActive());
    // Kept because it is both the end of this selection and the line of the next press.
    const int end = e.CurrentPosition().y();
    // No more scrolling once the button is up.
    e.SelectionTimerTick();
    EXPECT_EQ(e.WindowLine(), top);
    EXPECT_EQ(SelectionOf(e),
              QStringLiteral("S(2,1)-(%1,%2)").arg(e.CurrentPosition().x()).arg(end).toStdString());
    // And back up above the top edge, from a press after the selection's end.
    Mouse(e, {{kPress, {15, end}}});
    // A negative y is above the viewport's top edge, the mirror image of the point below it.
    const QPoint above(40, -5);
    SendAt(e, kMove, above, Qt::LeftButton, Qt::NoModifier);
    for (int tick = 0; tick < 3; ++tick)
        e.SelectionTimerTick();
    EXPECT_LT(e.WindowLine(), top);
    // Scrolling up, the caret stands on the first visible line, as it stood on the last one when
    // scrolling down.
    EXPECT_EQ(e.CurrentPosition().y(), e.WindowLine());
    SendAt(e, kRelease, above, Qt::LeftButton, Qt::NoModifier);
    // The press at (15,end) is now the later point, so the anchor appears as the selection's end
    // while the start moves up.
    EXPECT_EQ(EndOf(e.SelRect()), QPoint(15, end));
}

// With word wrap the end of a row and the start of the next are one column: a drag past a
// row's text ends on that row, as a click there does.
TEST(EasyMouse, ADragPastAWrappedRowEndsOnThatRow) {
    TMouseEditor f(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa "
                                  "lambda mu nu xi omicron pi rho sigma tau"),
                   QSize(200, 160));
    TEasyEdit& e = f.Edit;
    e.show(); // the rows follow the width the window really has
    // Lets the events of showing the window through, so the width is settled before the wrapping
    // is switched on.
    QCoreApplication::processEvents();
    e.SetWordWrap(true);
    // One row for the drag and one for the click below are needed; if the text did not wrap, the
    // checks would say nothing.
    ASSERT_GT(e.WrapList().Count(), 2);
    const int lh = e.Painter().GetDefaultLineHeight();
    const int y = e.GetTextTop() + lh / 2;
    // Three pixels inside the right edge of the text area, where the first row is taken to have no
    // more text, at half the row's height.
    const QPoint pastRow(e.GetTextRight() - 3, y);
    SendAt(e, kPress, PixelOf(e, QPoint(0, 0)), Qt::LeftButton, Qt::NoModifier);
    SendAt(e, kMove, pastRow, Qt::LeftButton, Qt::NoModifier);
    SendAt(e, kRelease, pastRow, Qt::LeftButton, Qt::NoModifier);
    // CaretPos gives the row on screen, CurrentPosition the place in the text. The whole text is
    // one line, so the line number stays 0 on each row and only CaretPos can tell the rows apart.
    EXPECT_EQ(e.CaretPos().y(), 0);
    EXPECT_GT(e.CurrentPosition().x(), 0);
    EXPECT_EQ(SelectionOf(e),
              QStringLiteral("S(0,0)-(%1,0)").arg(e.CurrentPosition().x()).toStdString());
    // The same pixel one row down: the caret on the second row.
    SendAt(e, kClick, pastRow + QPoint(0, lh), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(e.CaretPos().y(), 1);
}

TEST(EasyMouse, TheWheelScrollsAndLeavesCaretAndSelectionAlone) {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    TMouseEditor f(lines.join(u'\n'), QSize(300, 160));
    TEasyEdit& e = f.Edit;
    // Leaves the selection (1,1)-(3,2) with the caret at its end, the state the wheel must not
    // change.
    Mouse(e, {{kPress, {1, 1}}, {kMove, {3, 2}}, {kRelease, {3, 2}}});
    const std::string sel = SelectionOf(e);
    // The pixel delta is left empty, so the angle delta counts: -120 is one notch of a common
    // wheel turned towards the user, which scrolls down.
    QWheelEvent wheel(QPointF(40, 40), e.viewport()->mapToGlobal(QPointF(40, 40)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(e.viewport(), &wheel);
    EXPECT_GT(e.WindowLine(), 0);
    EXPECT_EQ(SelectionOf(e), sel);
    EXPECT_EQ(CaretOf(e), "3,2");
    EXPECT_EQ(e.SelState(), seNone);
}

TEST(EasyMouse, GutterClicksReportLineImageAndButton) {
    TMouseEditor f;
    TEasyEdit& e = f.Edit;
    // One list for both handlers, so the order of the two kinds of call is checked along with
    // their values.
    std::vector<std::string> log;
    e.OnGutterClick = [&](TCustomEasyEdit*, int Line, int Index, int Shift) {
        log.push_back("click " + std::to_string(Line) + " " + std::to_string(Index) + " " +
                      std::to_string(Shift));
    };
    e.OnGutterDblClick = [&](TCustomEasyEdit*, int Line, int Index, int Shift) {
        log.push_back("double " + std::to_string(Line) + " " + std::to_string(Index) + " " +
                      std::to_string(Shift));
    };
    Mouse(e, {{kClick, {-1, 1}},
              {kClick, {-1, 2}, Qt::ShiftModifier, Qt::RightButton},
              {kDouble, {-1, 3}},
              {kRelease, {-1, 3}},
              // Pressed on the gutter, released on the text: no gutter click.
              {kPress, {-1, 0}},
              {kRelease, {4, 0}}});
    const std::vector<std::string> want = {"click 1 -1 8", "click 2 -1 17", "double 3 -1 8",
                                           "click 3 -1 8"};
    EXPECT_EQ(log, want);
}

TEST(EasyMouse, FoldButtonsAndFoldMarks) {
    TFoldEditor f(QStringLiteral("<?php\nfunction a() {\n  one();\n  two();\n}\nend();\n"));
    TEasyEdit& e = f.Edit;
    FoldLines(e, 2, 4);
    e.UpdateScrollBars();
    TEasyStrings& s = e.Lines();
    std::vector<bool> hover;
    e.OnCollapsedMarkHover = [&](TCustomEasyEdit*, bool On) { hover.push_back(On); };
    // The fold mark stands right after the folded line's text.
    const QPoint mark(s.GetLength(1) + 1, 1);
    Mouse(e, {{kHover, mark}});
    EXPECT_TRUE(e.CollapsedHint());
    EXPECT_EQ(e.CollapseHintPos(), mark);
    // Resting there brings the hint of the folded text after the hint pause.
    EXPECT_TRUE(e.HintTimerActive());
    // Moving off the mark has to take back the hint and stop the timer, or a hint would come up
    // for a place the mouse has left.
    Mouse(e, {{kHover, {2, 0}}});
    EXPECT_FALSE(e.CollapsedHint());
    EXPECT_FALSE(e.HintTimerActive());
    // One call on entering the mark and one on leaving it.
    EXPECT_EQ(hover, (std::vector<bool>{true, false}));
    // A double click on the mark opens the fold and selects nothing.
    Mouse(e, {{kClick, mark}, {kDouble, mark}, {kRelease, mark}});
    // The fold state is read from the lines and not from the picture: expanded and collapsed are
    // asked separately and must agree.
    EXPECT_TRUE(s.GetExpanded(1));
    EXPECT_FALSE(s.GetCollapsed(1));
    EXPECT_EQ(SelectionOf(e), "-");
    // A click on the fold button closes it again and is reported with the button's image.
    std::vector<int> images;
    e.OnGutterClick = [&](TCustomEasyEdit*, int Line, int Index, int) {
        EXPECT_EQ(Line, 1);
        images.push_back(Index);
    };
    const int y = PixelOf(e, QPoint(0, 1)).y();
    int button = -1;
    // Goes through the gutter pixel by pixel until the control reports image 13, so the test does
    // not depend on the order or width of the gutter's columns. The -1 in button means not yet
    // found and also ends the loop once it is replaced.
    for (int x = 0; x < e.GetTextLeft() && button < 0; ++x) {
        int line = -1;
        if (e.GutterImageAt(QPoint(x, y), line) == 13)
            button = x;
    }
    // Without a button found the clicks would go to x = -1, so the test stops here.
    ASSERT_GE(button, 0);
    SendAt(e, kClick, QPoint(button, y), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(s.GetCollapsed(1));
    SendAt(e, kClick, QPoint(button, y), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(s.GetExpanded(1));
    // The reported image is the one shown before the click: 13 for the click that closes the fold,
    // 12 for the one that opens it again.
    EXPECT_EQ(images, (std::vector<int>{13, 12}));
}

TEST(EasyMouse, AClickWhileRecordingAMacroDropsWhatWasRecorded) {
    TMouseEditor f;
    TEasyEdit& e = f.Edit;
    TCustomEasyEditSource* doc = e.EditSource();
    doc->StartRecordingMacro();
    e.KeyPressChar(u'x');
    // Makes sure something was recorded; otherwise the empty list after the click would prove
    // nothing.
    EXPECT_GT(doc->MacroList().Count(), 0);
    Mouse(e, {{kClick, {3, 1}}});
    EXPECT_EQ(doc->MacroList().Count(), 0);
    // Only the recorded steps go; the recording itself goes on, so the keys after the click start
    // a new list.
    EXPECT_EQ(doc->MacroState(), csRecordingMacro);
    doc->StopRecordingMacro();
}

TEST(EasyMouse, TheMinimapScrollsTheWindow) {
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1").arg(i);
    TMouseEditor f(lines.join(u'\n'), QSize(500, 200));
    TEasyEdit& e = f.Edit;
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoMinimap);
    e.SetOptions2(o);
    (void)e.viewport()->grab();
    // Five pixels from the viewport's right edge, where the minimap is drawn.
    const int x = e.viewport()->width() - 5;
    const int rows = e.GetPageSize().height();
    // Hovering shades the minimap.
    SendAt(e, kHover, QPoint(x, 150), Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(e.MouseOverMinimap());
    // A click below the window's frame centres the clicked line.
    SendAt(e, kClick, QPoint(x, 150), Qt::LeftButton, Qt::NoModifier);
    // The minimap uses two pixels a line and begins two pixels down, so y = 150 is (150 - 2) / 2 =
    // 74 lines below its top line, the same as 150 / 2 - 1.
    const int line = e.MiniMap().TopLine() + 150 / 2 - 1;
    // Half a page above the clicked line becomes the top of the window, which puts that line in
    // the middle.
    EXPECT_EQ(e.WindowLine(), line - rows / 2);
    EXPECT_EQ(CaretOf(e), "0,0");
    // Dragging the frame moves the window with it.
    (void)e.viewport()->grab();
    // The same sum backwards: from the window's first line to the pixel where its frame begins. It
    // is taken after the click has scrolled both, so the press hits the frame and not the map
    // beside it.
    const int frameY = (e.WindowLine() - e.MiniMap().TopLine()) * 2 + 2;
    // Taken before the press, so the check after the move sees the effect of the drag.
    const int before = e.WindowLine();
    SendAt(e, kPress, QPoint(x, frameY), Qt::LeftButton, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(e.GetMinimapLightness(), 0.7);
    // Twenty pixels are ten lines on the minimap, enough to move the window visibly.
    SendAt(e, kMove, QPoint(x, frameY + 20), Qt::LeftButton, Qt::NoModifier);
    EXPECT_GT(e.WindowLine(), before);
    SendAt(e, kRelease, QPoint(x, frameY + 20), Qt::LeftButton, Qt::NoModifier);
    // A drag on the minimap must not be taken for a drag in the text beneath the same pixels.
    EXPECT_EQ(SelectionOf(e), "-");
    EXPECT_EQ(CaretOf(e), "0,0");
    // The leave event goes to the control itself and not to its viewport as the mouse events do.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&e, &leave);
    EXPECT_FALSE(e.MouseOverMinimap());
}

namespace {

// Receives what the desktop would open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // The addresses in the order they were opened; the test empties it between its steps.
    QStringList Opened;
public slots:
    // Has to be a slot, as QDesktopServices finds it by its name "Open" at run time. That needs
    // Q_OBJECT, and since the class is declared in a .cpp file, also the .moc include at the end.
    void Open(const QUrl& Url) { Opened << Url.toString(); }
};

} // namespace

TEST(EasyMouse, ClickedLinksOpenDirectlyOnlyForWebAndMail) {
    TUrlRecorder recorder;
    const char* schemes[] = {"http", "https", "mailto", "file", "ftp"};
    // From here on QDesktopServices hands these schemes to the recorder, so the test starts no
    // browser or mail program and can see what would be opened.
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    struct TCase {
        const char* Name;
        const char* Line;
        int Confirm; // -1 no handler, 0 the user says no, 1 yes
        // What the confirm handler must be asked, and what must be opened in the end. Web and mail
        // go straight to Opened; file and ftp open only after a yes, and with no handler to ask,
        // file opens nothing. The mail address gets its "mailto:" on the way.
        QStringList Asked;
        QStringList Opened;
    } cases[] = {
        {"web page", "see http://example.com/a here", -1, {}, {"http://example.com/a"}},
        {"mail address", "mail someone@example.org now", -1, {}, {"mailto:someone@example.org"}},
        {"file without a handler", "open file:///etc/passwd now", -1, {}, {}},
        {"file refused", "open file:///etc/passwd now", 0, {"file:///etc/passwd"}, {}},
        {"file agreed",
         "open file:///etc/passwd now",
         1,
         {"file:///etc/passwd"},
         {"file:///etc/passwd"}},
        {"ftp site", "get ftp://example.com/x now", 0, {"ftp://example.com/x"}, {}},
    };
    for (const TCase& c : cases) {
        // The recorder is shared by all cases, so what the previous one opened has to go first.
        recorder.Opened.clear();
        TMouseEditor f(QString::fromLatin1(c.Line));
        TEasyEdit& e = f.Edit;
        (void)e.viewport()->grab(); // highlights the line: the address gets its style
        QStringList asked;
        // With -1 the handler stays unset, which is a different case from a handler that says no.
        if (c.Confirm >= 0)
            e.OnConfirmUrl = [&](TCustomEasyEdit*, const QString& Url, bool& Allow) {
                asked << Url;
                Allow = c.Confirm == 1;
            };
        const int at = QString::fromLatin1(c.Line).indexOf(u' ') + 3;
        ASSERT_TRUE(e.IsUrlAt(PixelOf(e, QPoint(at, 0)))) << c.Name;
        // Column 1 is in the word before the address, so the link must not reach back over the
        // space.
        EXPECT_FALSE(e.IsUrlAt(PixelOf(e, QPoint(1, 0)))) << c.Name;
        // The hand over the address, the text cursor again beside it.
        Mouse(e, {{kHover, {at, 0}}});
        EXPECT_EQ(e.viewport()->cursor().shape(), Qt::PointingHandCursor) << c.Name;
        Mouse(e, {{kHover, {1, 0}}});
        EXPECT_EQ(e.viewport()->cursor().shape(), Qt::IBeamCursor) << c.Name;
        Mouse(e, {{kClick, {at, 0}}});
        EXPECT_EQ(asked, c.Asked) << c.Name;
        EXPECT_EQ(recorder.Opened, c.Opened) << c.Name;
        // A press on the address that becomes a selection opens nothing.
        recorder.Opened.clear();
        asked.clear();
        // The press is on the address as before, but four columns of movement make it a selection,
        // and the release must not count as a click.
        Mouse(e, {{kPress, {at, 0}}, {kMove, {at + 4, 0}}, {kRelease, {at + 4, 0}}});
        EXPECT_TRUE(recorder.Opened.isEmpty()) << c.Name;
        EXPECT_TRUE(asked.isEmpty()) << c.Name;
    }
    // The recorder is a local object; a handler left registered would point to it after the test
    // has ended.
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

namespace {

// Drops data at a text point of the control; true when the control took it.
bool Drop(TCustomEasyEdit& E, QMimeData& Data, QPoint At,
          Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    const QPointF p(PixelOf(E, At));
    // Plays the part of Qt's drag and drop: enter, move, drop, all at one point. Copy and move are
    // both offered, so the choice is left to the control.
    QDragEnterEvent enter(p.toPoint(), Qt::CopyAction | Qt::MoveAction, &Data, Qt::NoButton, Mods);
    QApplication::sendEvent(E.viewport(), &enter);
    // In Qt a widget that does not accept the enter event gets no drop, so the sequence ends here
    // as a refusal.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(p.toPoint(), Qt::CopyAction | Qt::MoveAction, &Data, Qt::NoButton, Mods);
    QApplication::sendEvent(E.viewport(), &move);
    QDropEvent drop(p, Qt::CopyAction | Qt::MoveAction, &Data, Qt::NoButton, Mods);
    QApplication::sendEvent(E.viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

TEST(EasyMouse, DroppedTextGoesInAtTheDropPointAsOneUndoStep) {
    struct TCase {
        const char* Name;
        const char* Dropped;
        // Where the text is dropped. At {9, 3} the line "fourth" has only 6 characters, so three
        // spaces fill the gap before the "!".
        QPoint At;
        const char* Text;
        // The dropped text is selected afterwards. For "x\r\ny" at (3,2) it ends at (1,3), as CR
        // LF counts as one line break and the "y" begins the next line.
        std::string Selection;
    } cases[] = {
        {"a word",
         "NEW",
         {6, 0},
         "alpha NEWbeta gamma\nsecond line here\nthird one\nfourth",
         "S(6,0)-(9,0)"},
        {"lines with CR LF",
         "x\r\ny",
         {3, 2},
         "alpha beta gamma\nsecond line here\nthix\ny"
         "rd one\nfourth",
         "S(3,2)-(1,3)"},
        {"past the end of a line",
         "!",
         {9, 3},
         "alpha beta gamma\nsecond line here\nthird "
         "one\nfourth   !",
         "S(9,3)-(10,3)"},
    };
    for (const TCase& c : cases) {
        TMouseEditor f;
        TEasyEdit& e = f.Edit;
        // Empties the undo list, so the one Undo below can take back nothing but the drop.
        e.ClearUndo();
        QMimeData data;
        data.setText(QString::fromLatin1(c.Dropped));
        EXPECT_TRUE(Drop(e, data, c.At)) << c.Name;
        EXPECT_EQ(Text(e), QString::fromLatin1(c.Text)) << c.Name;
        EXPECT_EQ(SelectionOf(e), c.Selection) << c.Name;
        // For the drop past the line's end this has to remove the filling spaces together with the
        // "!".
        e.Undo();
        EXPECT_EQ(Text(e), QString::fromLatin1(kText)) << c.Name;
    }
}

TEST(EasyMouse, DroppedFilesGoToTheProgramAndNeverBecomeText) {
    struct TCase {
        const char* Name;
        bool Handler;
        bool WithText; // file managers offer the paths as text too
        bool ReadOnly;
        // Whether the control accepts the drop. A read-only document still does, as the files go
        // to the handler and the text is not touched; without a handler it refuses, even when the
        // paths are offered as text.
        bool Taken;
        QStringList Files;
    } cases[] = {
        {"files to the handler", true, false, false, true, {"/tmp/a.php", "/tmp/b c.php"}},
        {"paths offered as text too", true, true, false, true, {"/tmp/a.php", "/tmp/b c.php"}},
        {"no handler", false, true, false, false, {}},
        {"read-only document", true, true, true, true, {"/tmp/a.php", "/tmp/b c.php"}},
    };
    for (const TCase& c : cases) {
        TMouseEditor f;
        TEasyEdit& e = f.Edit;
        e.SetReadOnly(c.ReadOnly);
        QStringList got;
        // Starts at a point no drop can have, so a handler that was not called shows up in the
        // check below.
        QPoint gotAt(-1, -1);
        if (c.Handler)
            e.OnDropFiles = [&](TCustomEasyEdit*, const QStringList& Files, QPoint At) {
                got = Files;
                gotAt = At;
            };
        QMimeData data;
        // The third address is not a local file and must be missing from the list the handler
        // gets.
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.php")),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/b c.php")),
                      QUrl(QStringLiteral("http://example.com/"))});
        if (c.WithText)
            data.setText(QStringLiteral("/tmp/a.php\n/tmp/b c.php"));
        EXPECT_EQ(Drop(e, data, QPoint(2, 1)), c.Taken) << c.Name;
        EXPECT_EQ(got, c.Files) << c.Name;
        if (c.Handler) {
            // The handler gets the drop place as a text point, column and line, and not as a
            // pixel.
            EXPECT_EQ(gotAt, QPoint(2, 1)) << c.Name;
        }
        EXPECT_EQ(Text(e), QString::fromLatin1(kText)) << c.Name;
        // Modified is checked as well as the text, since a change that was taken back at once
        // would leave the text equal.
        EXPECT_FALSE(e.Modified()) << c.Name;
    }
}

TEST(EasyMouse, ReadOnlyDocumentsRefuseDroppedText) {
    TMouseEditor f;
    f.Edit.SetReadOnly(true);
    QMimeData data;
    data.setText(QStringLiteral("NEW"));
    // Drop gives false whether the control refuses at the enter event or at the drop, so the test
    // does not fix the moment of the refusal.
    EXPECT_FALSE(Drop(f.Edit, data, QPoint(2, 1)));
    EXPECT_EQ(Text(f.Edit), QString::fromLatin1(kText));
}

#include "easymouse_test.moc"
