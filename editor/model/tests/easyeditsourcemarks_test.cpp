// Marks and indexes of a document seen through the document itself: bookmarks and line styles
// moving with real edits, the bracket index and the block keywords built by the highlighting
// pass with the program's own PHP scheme.
#include "editor/model/easyeditsource.h"

#include "editor/model/easyparser.h"
#include "editor/model/easysettings.h"
#include "editor/model/tools/schemedump.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <random>

namespace {

// Joins with a bare line feed and no trailing one, so Lines(6) is exactly six lines, numbered 0 to
// 5. The edit cases below use column 5 as the end of such a line, which holds only while the line
// number has one digit.
QString Lines(int Count) {
    QStringList lines;
    for (int i = 0; i < Count; ++i)
        lines << QStringLiteral("line%1").arg(i); // five characters each below line 10
    return lines.join(u'\n');
}

// Walks the numbers from 0 up to the highest one set and skips the gaps, so the order is by
// bookmark number and not by place in the text. Without bookmarks the highest number is -1, the
// loop does not run and the result is empty. Every entry ends in a space, which the expected
// strings must have too.
std::string Show(const TCustomEasyEditSource& Doc) {
    std::string s;
    for (int number = 0; number <= Doc.MaxBookMarkNumber(); ++number) {
        QPoint p;
        if (Doc.FindBookMark(number, p))
            s += std::to_string(number) + ":(" + std::to_string(p.x()) + "," +
                 std::to_string(p.y()) + ") ";
    }
    return s;
}

// The views' side of the notice: the flags and ranges of every closed bracket.
struct TNoticeLog {
    // Counts change notices only. Tests set it back to 0 by hand to measure a single call; the
    // other fields keep the values of the latest notice.
    int Count = 0;
    TEasyEditSourceStates Last;
    int FirstLine = -1;
    int LastLine = -1;
    bool JumpToBookMark = false;
    // The handler captures this log's address, so notices land in this very object and a copy of
    // the log would not receive them.
    void Attach(TCustomEasyEditSource& Doc) {
        Doc.AddNotifier(
            [this](TCustomEasyEditSource* D, TEasyNotice& N) {
                // The notice is a variant and other kinds, such as TEasyShiftNotice, come through
                // the same handler. They are left out so that Count stands for change notices
                // alone.
                if (!std::holds_alternative<TEasyChangeNotice>(N))
                    return;
                ++Count;
                // The document is read while the notice is being handled, because these values
                // describe the change in progress. JumpToBookMark, for one, is already false again
                // once GoToBookmark has returned.
                Last = D->State();
                FirstLine = D->FirstChangedLine();
                LastLine = D->LastChangedLine();
                JumpToBookMark = D->JumpToBookMark();
            },
            this);
    }
};

} // namespace

// ---- bookmarks moving with edits --------------------------------------------------------------

struct TMarkEditCase {
    // Used as the suffix of the generated test name, so it must be unique in the suite and consist
    // of letters, digits and underscores as GoogleTest requires.
    const char* Name;
    std::function<void(TCustomEasyEditSource&)> Edit;
    // The exact result of Show after the edit, trailing space included.
    const char* After;
    // False where the edit deletes characters, for which the test compares neither the text nor
    // the marks after undo.
    bool UndoRestores;
};

// Carries no state of its own: each case builds its document afresh, so the cases do not depend on
// each other's order.
class EasyDocumentBookMarks : public testing::TestWithParam<TMarkEditCase> {};

// Six lines "line0" ... "line5"; bookmark 1 at (0, 2), 2 at (3, 2), 3 at (0, 4).
TEST_P(EasyDocumentBookMarks, MoveWithTheText) {
    const TMarkEditCase& c = GetParam();
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(6));
    doc.SetBookMark(1, QPoint(0, 2));
    doc.SetBookMark(2, QPoint(3, 2));
    doc.SetBookMark(3, QPoint(0, 4));
    const std::string before = Show(doc);
    const QString text = doc.Strings().Text();
    // Checks the starting point first, so that a later mismatch can be put down to the edit and
    // not to the setting of the marks.
    ASSERT_EQ(before, "1:(0,2) 2:(3,2) 3:(0,4) ");
    c.Edit(doc);
    EXPECT_EQ(Show(doc), c.After);
    if (c.UndoRestores) {
        // One case may record several undo steps, hence the loop. It runs until nothing is left to
        // undo, so it can end at the loaded text only because SetText leaves no undo step behind.
        while (doc.UndoAvailable())
            doc.Undo();
        EXPECT_EQ(doc.Strings().Text(), text);
        EXPECT_EQ(Show(doc), before) << "undone edits move the marks back";
    }
}

// The cases place the caret before, at, between and behind the marks. The expected strings follow
// from two rules: text behind the caret takes its marks along, and a mark exactly at a line break
// goes down with the text.
INSTANTIATE_TEST_SUITE_P(Edits, EasyDocumentBookMarks,
                         testing::Values(TMarkEditCase{"LineInsertedBefore",
                                                       [](TCustomEasyEditSource& d) {
                                                           d.JumpTo(5, 1);
                                                           d.BreakString();
                                                       },
                                                       "1:(0,3) 2:(3,3) 3:(0,5) ", true},
                                         TMarkEditCase{"LineInsertedAtTheMarksStart",
                                                       [](TCustomEasyEditSource& d) {
                                                           // The break is exactly where bookmark 1 stands. The
                                                           // mark belongs to the text behind the caret, so it
                                                           // moves to (0,3) instead of staying on the new empty
                                                           // line.
                                                           d.JumpTo(0, 2);
                                                           d.BreakString();
                                                       },
                                                       "1:(0,3) 2:(3,3) 3:(0,5) ", true},
                                         TMarkEditCase{"LineBrokenBetweenMarks",
                                                       [](TCustomEasyEditSource& d) {
                                                           // Bookmark 1 in column 0 is before the break and
                                                           // stays. Bookmark 2 in column 3 is one character
                                                           // behind it and lands at 3 - 2 = 1 on the new line.
                                                           d.JumpTo(2, 2);
                                                           d.BreakString();
                                                       },
                                                       "1:(0,2) 2:(1,3) 3:(0,5) ", true},
                                         TMarkEditCase{"LineInsertedAfter",
                                                       [](TCustomEasyEditSource& d) {
                                                           // Bookmark 3 is on the broken line but in column 0,
                                                           // before the caret, so nothing moves.
                                                           d.JumpTo(5, 4);
                                                           d.BreakString();
                                                       },
                                                       "1:(0,2) 2:(3,2) 3:(0,4) ", true},
                                         TMarkEditCase{"LineDeletedBefore",
                                                       [](TCustomEasyEditSource& d) {
                                                           d.JumpTo(5, 0);
                                                           d.JoinStrings();
                                                       },
                                                       "1:(0,1) 2:(3,1) 3:(0,3) ", true},
                                         TMarkEditCase{"MarkedLineJoinedToThePrevious",
                                                       [](TCustomEasyEditSource& d) {
                                                           // Here the marked line itself is appended behind the
                                                           // five characters of "line1", so its marks gain five
                                                           // columns, 0 to 5 and 3 to 8, while bookmark 3 only
                                                           // goes up a line.
                                                           d.JumpTo(5, 1);
                                                           d.JoinStrings();
                                                       },
                                                       "1:(5,1) 2:(8,1) 3:(0,3) ", true},
                                         TMarkEditCase{"NextLineJoinedToTheMarked",
                                                       [](TCustomEasyEditSource& d) {
                                                           d.JumpTo(5, 2);
                                                           d.JoinStrings();
                                                       },
                                                       "1:(0,2) 2:(3,2) 3:(0,3) ", true},
                                         TMarkEditCase{"TextInsertedInside",
                                                       [](TCustomEasyEditSource& d) {
                                                           // Two characters go in at column 1: the mark at
                                                           // column 0 is before them and stays, the one at
                                                           // column 3 moves to 5.
                                                           d.JumpTo(1, 2);
                                                           d.InsertString(QStringLiteral("xy"));
                                                       },
                                                       "1:(0,2) 2:(5,2) 3:(0,4) ", true},
                                         TMarkEditCase{"TextDeletedOverAMark",
                                                       [](TCustomEasyEditSource& d) {
                                                           // Columns 1 to 3 are removed. Bookmark 2 at column 3
                                                           // lies inside the removed piece and falls back to
                                                           // its start, column 1.
                                                           d.JumpTo(1, 2);
                                                           d.DeleteString(3);
                                                       },
                                                       "1:(0,2) 2:(1,2) 3:(0,4) ", false},
                                         TMarkEditCase{"WholeLineDeletedAsAViewDoes",
                                                       [](TCustomEasyEditSource& d) {
                                                           d.JumpTo(0, 3);
                                                           d.DeleteString(5);
                                                           d.JoinStrings();
                                                       },
                                                       "1:(0,2) 2:(3,2) 3:(0,3) ", false}),
                         [](const testing::TestParamInfo<TMarkEditCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// With kept tabs a bookmark stands at a screen column: a line break or a join moves it by the
// width of the text before it, tabs expanded (tab stops of 4).
struct TTabMarkCase {
    const char* Name;
    const char* Text;
    // Mark, Caret and After are screen columns and lines, not character indexes. In "\tabcd" the
    // tab fills columns 0 to 3, so the letter d, character 4, stands at column 7.
    QPoint Mark;
    QPoint Caret;
    bool Join; // else a line break
    QPoint After;
};

// GoogleTest finds this overload by argument lookup and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const TTabMarkCase& c, std::ostream* os) {
    *os << c.Name;
}

class EasyDocumentTabMarks : public testing::TestWithParam<TTabMarkCase> {};

TEST_P(EasyDocumentTabMarks, MoveByColumns) {
    const TTabMarkCase& c = GetParam();
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    // Tabs are kept and the stops set before the text and the mark go in, so that the columns of
    // the case are measured with stops of 4 from the start.
    o.Include(srUseTab);
    doc.SetOptions(o);
    doc.SetTabStops(QStringLiteral("4"));
    doc.Strings().SetText(QString::fromUtf8(c.Text));
    doc.SetBookMark(1, c.Mark);
    // Each entry is the place of a shift followed by its column and line distance: x, y, DeltaX,
    // DeltaY.
    std::vector<std::array<int, 4>> shifts;
    doc.AddNotifier(
        [&](TCustomEasyEditSource*, TEasyNotice& Notice) {
            // Change notices arrive at the same handler and are passed over; only the position
            // shifts matter here.
            if (const auto* shift = std::get_if<TEasyShiftNotice>(&Notice))
                shifts.push_back({shift->At.x(), shift->At.y(), shift->DeltaX, shift->DeltaY});
        },
        &shifts);
    doc.JumpTo(c.Caret.x(), c.Caret.y());
    if (c.Join)
        doc.JoinStrings();
    else
        doc.BreakString();
    QPoint p;
    ASSERT_TRUE(doc.FindBookMark(1, p));
    EXPECT_EQ(p, c.After);
    // The views move their own positions by the same columns (a trim of the first part may
    // follow).
    ASSERT_FALSE(shifts.empty());
    // Only the first shift is compared. In BreakAfterATab the mark goes from column 7 to 1, so
    // DeltaX must be -6; in JoinAfterATab it goes from 1 to 7, so it must be 6. A distance counted
    // in characters would fail both.
    EXPECT_EQ(c.Mark.x() + shifts[0][2], c.After.x());
}

// BreakInsideATab puts the caret at column 3, in the middle of the tab that fills columns 2 and 3
// of "ab\tcd". The tab stays whole with the first part, so the mark on d moves by 4 columns, from
// 5 to 1, and not by 3. JoinBeyondTheEnd has its caret at column 9 behind a text 6 columns wide:
// the joined text starts at the caret, so the mark goes from 1 to 10.
INSTANTIATE_TEST_SUITE_P(
    Edits, EasyDocumentTabMarks,
    testing::Values(
        TTabMarkCase{"BreakAfterATab", "\tabcd", QPoint(7, 0), QPoint(6, 0), false, QPoint(1, 1)},
        TTabMarkCase{"BreakInsideATab", "ab\tcd", QPoint(5, 0), QPoint(3, 0), false, QPoint(1, 1)},
        TTabMarkCase{"JoinAfterATab", "\tab\ncd", QPoint(1, 1), QPoint(6, 0), true, QPoint(7, 0)},
        TTabMarkCase{"JoinBeyondTheEnd", "\tab\ncd", QPoint(1, 1), QPoint(9, 0), true,
                     QPoint(10, 0)}),
    [](const testing::TestParamInfo<TTabMarkCase>& Info) { return std::string(Info.param.Name); });

TEST(EasyDocumentBookMarkOps, SetToggleFindAndGoTo) {
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(30));
    EXPECT_EQ(doc.MaxBookMarkNumber(), -1);
    // Starts from a point that is neither the default nor (-1, -1), so the check below proves that
    // a failed search overwrites its output argument.
    QPoint p(5, 5);
    EXPECT_FALSE(doc.FindBookMark(-1, p));
    EXPECT_EQ(p, QPoint(-1, -1));

    doc.SetBookMark(3, QPoint(5, 10));
    doc.SetBookMark(3, QPoint(0, 20));
    EXPECT_EQ(Show(doc), "3:(0,20) ") << "a number names one bookmark";
    EXPECT_EQ(doc.GetLineBookMark(20), 3);
    EXPECT_EQ(doc.GetLineBookMark(10), -1);

    // The toggle compares lines and ignores columns: (7, 4) sets the mark and (2, 4) clears it,
    // although the columns differ.
    doc.ToggleBookMark(1, QPoint(7, 4));
    EXPECT_TRUE(doc.FindBookMark(1, p));
    doc.ToggleBookMark(1, QPoint(2, 4));
    EXPECT_FALSE(doc.FindBookMark(1, p)) << "a second toggle on the line clears it";
    doc.ToggleBookMark(1, QPoint(7, 4));
    doc.ToggleBookMark(1, QPoint(1, 6));
    EXPECT_TRUE(doc.FindBookMark(1, p));
    EXPECT_EQ(p, QPoint(1, 6)) << "a toggle on another line moves it";

    // The line comes first and the number second. The bookmark is set in column 0, which Show
    // lists as 9:(0,8).
    doc.SetLineBookMark(8, 9);
    EXPECT_EQ(doc.MaxBookMarkNumber(), 9);
    doc.SetLineBookMark(8, -2);
    doc.SetBookMark(-4, QPoint(0, 1));
    doc.ClearBookmark(-1);
    EXPECT_EQ(Show(doc), "1:(1,6) 3:(0,20) 9:(0,8) ") << "negative numbers are refused";

    TNoticeLog log;
    log.Attach(doc);
    // The flag is up only while the notice goes out, so the log sees true and a question after the
    // call gets false.
    doc.GoToBookmark(3);
    EXPECT_EQ(doc.CurrentPosition(), QPoint(0, 20));
    EXPECT_TRUE(log.JumpToBookMark) << "the views see the bookmark jump";
    EXPECT_FALSE(doc.JumpToBookMark());
    const int notices = log.Count;
    // Neither a free number nor a negative one is a target: the caret stays where it is and no
    // change notice is sent.
    doc.GoToBookmark(7);
    doc.GoToBookmark(-1);
    EXPECT_EQ(doc.CurrentPosition(), QPoint(0, 20));
    EXPECT_EQ(log.Count, notices);
}

TEST(EasyDocumentBookMarkOps, ChangesReachTheViews) {
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(30));
    TNoticeLog log;
    log.Attach(doc);
    // One call gives one notice whose line range is just the marked line. It does not count as an
    // edit, and the document stays unmodified, since a bookmark is not part of the text.
    doc.SetBookMark(2, QPoint(4, 12));
    EXPECT_EQ(log.Count, 1);
    EXPECT_TRUE(log.Last.Contains(csBookMarkChanged));
    EXPECT_FALSE(log.Last.Contains(csEdit));
    EXPECT_EQ(log.FirstLine, 12);
    EXPECT_EQ(log.LastLine, 12);
    EXPECT_FALSE(doc.Modified());

    // A second mark on another line, so that clearing has to report a range: from the first marked
    // line, 3, to the last, 12, in a single notice.
    doc.SetBookMark(5, QPoint(0, 3));
    log.Count = 0;
    doc.ClearAllBookmarks();
    EXPECT_EQ(log.Count, 1) << "the gutter marks must go";
    EXPECT_TRUE(log.Last.Contains(csBookMarkChanged));
    EXPECT_EQ(log.FirstLine, 3);
    EXPECT_EQ(log.LastLine, 12);
    EXPECT_EQ(doc.MaxBookMarkNumber(), -1);
    log.Count = 0;
    doc.ClearAllBookmarks();
    EXPECT_EQ(log.Count, 0) << "nothing to clear, nothing to repaint";

    // A bookmark beyond the text is kept but marks no line.
    doc.SetBookMark(1, QPoint(0, 99));
    EXPECT_EQ(log.Count, 0);
    EXPECT_EQ(doc.GetLineBookMark(99), 1);
}

// ---- line styles ------------------------------------------------------------------------------

TEST(EasyDocumentLineStyles, SetToggleAndTemporaryHighlight) {
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(20));
    TNoticeLog log;
    log.Attach(doc);
    doc.SetLineStyle(5, 2);
    EXPECT_EQ(doc.GetLineStyle(5), 2);
    EXPECT_TRUE(log.Last.Contains(csLineStyleChanged));
    EXPECT_EQ(log.FirstLine, 5);
    // Toggling the style the line already has removes it, and -1 is the answer for a line without
    // a style. Toggling a different one replaces it, as the step from 2 to 4 shows.
    doc.ToggleLineStyle(5, 2);
    EXPECT_EQ(doc.GetLineStyle(5), -1);
    doc.ToggleLineStyle(5, 2);
    doc.ToggleLineStyle(5, 4);
    EXPECT_EQ(doc.GetLineStyle(5), 4) << "another style replaces the line's style";
    // Gives the line a lasting style again, so that the temporary highlight below has something to
    // cover and to give back.
    doc.SetLineStyle(5, 2);

    // The temporary style hides the line's own style 2 without losing it, and TempHighlightStr
    // names the line that carries it.
    doc.TempHighlightLine(5, 7);
    EXPECT_EQ(doc.GetLineStyle(5), 7);
    EXPECT_EQ(doc.TempHighlightStr(), 5);
    doc.TempHighlightLine(9, 7);
    EXPECT_EQ(doc.GetLineStyle(5), 2) << "one temporary highlight at a time";
    EXPECT_EQ(doc.GetLineStyle(9), 7);
    doc.JumpTo(1, 1);
    EXPECT_EQ(doc.GetLineStyle(9), -1) << "gone with the next caret move";
    EXPECT_EQ(doc.GetLineStyle(5), 2);
    EXPECT_EQ(doc.TempHighlightStr(), -1);
    doc.TempHighlightLine(5, 7);
    doc.JumpTo(2, 1);
    EXPECT_EQ(doc.GetLineStyle(5), 2);

    // Styles follow whole lines.
    doc.SetLineStyle(6, 3);
    doc.JumpTo(0, 5);
    doc.BreakString();
    EXPECT_EQ(doc.GetLineStyle(5), -1);
    EXPECT_EQ(doc.GetLineStyle(6), 2);
    EXPECT_EQ(doc.GetLineStyle(7), 3);
    // Joining brings line 7's style onto line 6; clearing the line clears both.
    doc.JumpTo(5, 6);
    doc.JoinStrings();
    EXPECT_EQ(doc.GetLineStyle(6), 2);
    doc.SetLineStyle(6, -1);
    EXPECT_EQ(doc.GetLineStyle(6), -1);
    EXPECT_EQ(doc.LineStyles().Count(), 0);
}

// ---- the syntax check's error lines ----------------------------------------------------------

struct TSyntaxLineCase {
    const char* Name;
    std::function<void(TCustomEasyEditSource&)> Edit;
    // The expected numbers of the error line and the previous error line, where -1 means that
    // there is none.
    int Error, Old;         // after the edit
    // Kept apart from the starting numbers 4 and 6, because undo does not bring the error number
    // back in every case.
    int UndoError, UndoOld; // after undoing it
};

void PrintTo(const TSyntaxLineCase& c, std::ostream* os) {
    *os << c.Name;
}

class EasyDocumentSyntaxLines : public testing::TestWithParam<TSyntaxLineCase> {};

// Eight lines "line0" ... "line7"; the error on line 4, drawn in line style 3, the previous
// error on line 6. The numbers follow the text as the style does; the error line deleted with
// its text takes the number with it (its style is the window's to clear).
TEST_P(EasyDocumentSyntaxLines, FollowTheText) {
    const TSyntaxLineCase& c = GetParam();
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(8));
    // The style and the two numbers are set by separate calls. The style is there as a witness:
    // after each edit the error number has to name the line on which the style is found.
    doc.SetLineStyle(4, 3);
    doc.SetInvalidSyntaxLine(4);
    doc.SetOldInvalidSyntaxLine(6);
    const QString text = doc.Strings().Text();
    c.Edit(doc);
    EXPECT_EQ(doc.InvalidSyntaxLine(), c.Error);
    EXPECT_EQ(doc.OldInvalidSyntaxLine(), c.Old);
    // With -1 there is no line to look up, so the style and the text are compared only while an
    // error line remains.
    if (c.Error >= 0) {
        EXPECT_EQ(doc.GetLineStyle(c.Error), 3) << "the number names the marked line";
        EXPECT_TRUE(doc.Strings().Get(c.Error).contains(QLatin1String("line4")))
            << "the marked text is still on it";
    }
    while (doc.UndoAvailable())
        doc.Undo();
    // The line numbers after undo mean something only if the text is back exactly, so the test
    // stops here when it is not.
    ASSERT_EQ(doc.Strings().Text(), text);
    EXPECT_EQ(doc.InvalidSyntaxLine(), c.UndoError) << "after undo";
    EXPECT_EQ(doc.OldInvalidSyntaxLine(), c.UndoOld) << "after undo";
    if (c.UndoError >= 0) {
        EXPECT_EQ(doc.GetLineStyle(c.UndoError), 3) << "after undo";
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, EasyDocumentSyntaxLines,
                         testing::Values(TSyntaxLineCase{"LineInsertedAbove",
                                                         [](TCustomEasyEditSource& d) {
                                                             // Two empty lines come in above both numbers, so 4
                                                             // becomes 6 and 6 becomes 8.
                                                             d.JumpTo(5, 1);
                                                             d.BreakString();
                                                             d.BreakString();
                                                         },
                                                         6, 8, 4, 6},
                                         TSyntaxLineCase{"LineInsertedAtTheErrorLinesStart",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(0, 4);
                                                             d.BreakString();
                                                         },
                                                         5, 7, 4, 6},
                                         TSyntaxLineCase{"LineBrokenAtTheErrorLinesEnd",
                                                         [](TCustomEasyEditSource& d) {
                                                             // The same line broken at its end keeps its text, so
                                                             // the error stays on 4; only the previous error
                                                             // below moves, from 6 to 7.
                                                             d.JumpTo(5, 4);
                                                             d.BreakString();
                                                         },
                                                         4, 7, 4, 6},
                                         TSyntaxLineCase{"LineDeletedAboveAsAViewDoes",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(0, 1);
                                                             d.DeleteString(5);
                                                             d.JoinStrings();
                                                         },
                                                         3, 5, 4, 6},
                                         TSyntaxLineCase{"LinesJoinedAbove",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(5, 1);
                                                             d.JoinStrings();
                                                         },
                                                         3, 5, 4, 6},
                                         TSyntaxLineCase{"EditedBelow",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(2, 5);
                                                             d.InsertString(QStringLiteral("xy"));
                                                             d.JumpTo(5, 6);
                                                             d.BreakString();
                                                             d.JumpTo(5, 7);
                                                             d.JoinStrings();
                                                         },
                                                         4, 6, 4, 6},
                                         TSyntaxLineCase{"ErrorLineDeletedAsAViewDoes",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(0, 4);
                                                             d.DeleteString(5);
                                                             d.JoinStrings();
                                                         },
                                                         -1, 5, -1, 6},
                                         TSyntaxLineCase{"ErrorLineDeletedFromThePreviousLinesEnd",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(0, 4);
                                                             d.DeleteString(5);
                                                             d.JumpTo(5, 3);
                                                             d.JoinStrings();
                                                         },
                                                         -1, 5, -1, 6},
                                         // Joined to the line above, the error's text lives on
                                         // there; undo breaks that line behind its own text and the
                                         // whole-line mark stays on it, as the line style does.
                                         TSyntaxLineCase{"ErrorLineJoinedToThePrevious",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(5, 3);
                                                             d.JoinStrings();
                                                         },
                                                         3, 5, 3, 6},
                                         TSyntaxLineCase{"NextLineJoinedToTheErrorLine",
                                                         [](TCustomEasyEditSource& d) {
                                                             d.JumpTo(5, 4);
                                                             d.JoinStrings();
                                                         },
                                                         4, 5, 4, 6}),
                         [](const testing::TestParamInfo<TSyntaxLineCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// An emptied document has no error line.
TEST(EasyDocumentSyntaxLineOps, ClearedWithTheText) {
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(8));
    doc.SetInvalidSyntaxLine(4);
    doc.SetOldInvalidSyntaxLine(6);
    // Neither number is reset by the test itself, so both values of -1 must come from Clear.
    doc.Clear();
    EXPECT_EQ(doc.InvalidSyntaxLine(), -1);
    EXPECT_EQ(doc.OldInvalidSyntaxLine(), -1);
}

// ---- brackets and block keywords on real PHP --------------------------------------------------

namespace {

// The expected positions in the tests below are columns and lines of this text, counted from 0:
// the brace of the if is at (29, 0), the one in the comment at (34, 0) and the closing one at (18,
// 3). A character added or removed here shifts them.
const char* const PhpSample[] = {
    "<div class=\"x\"><?php if ($a) { // } in a comment",
    "    echo ($b[1]); foreach ($b as $c): ?>",
    "  <DIV></div>",
    "<?php endforeach; } ?>",
    "</div>",
};

QString PhpText() {
    QStringList lines;
    for (const char* line : PhpSample)
        lines << QString::fromUtf8(line);
    return lines.join(u'\n');
}

struct TPhpDoc {
    // Declared before Doc on purpose to keep: Doc is given a pointer to the parser, and members
    // are destroyed in reverse order, so the parser outlives the document that uses it.
    TEasyParser Parser;
    TEasyEditSource Doc;
    TPhpDoc() {
        QString error;
        // CORVEL_SOURCE_DIR is joined to the literal next to it, so the build must define it as a
        // quoted string.
        const bool loaded = SchemeDumpLoad(
            Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"), &error);
        // ASSERT macros return from the function and cannot be used in a constructor. A failed
        // load is therefore reported, but the test goes on with the parser as it is.
        EXPECT_TRUE(loaded) << error.toStdString();
        Doc.SetSpellTokens({QStringLiteral("tstring"), QStringLiteral("tcomment"),
                            QStringLiteral("tphpcomment"), QStringLiteral("tphpstring")});
        Doc.SetStringTokens({QStringLiteral("tstring"), QStringLiteral("tphpstring")});
        Doc.SetParser(&Parser);
        Doc.Strings().SetText(PhpText());
    }
    // Brings highlighting, and with it the switched-on bracket and keyword indexes, up to the end
    // of the text. Tests call it again after edits.
    void ParseAll() { Doc.ParseToLine(Doc.Strings().Count()); }
};

// Writes the brackets in list order, "+" for an opening and "-" for a closing one, each with
// column and line. A missing list gives "none" and an empty one an empty string, so the two cannot
// be confused.
std::string Points(const TEasyBracketsList* List) {
    std::string s;
    if (!List)
        return "none";
    for (const TEasyBracketItem& b : List->Items())
        s += (b.FOpen ? "+" : "-") + std::to_string(b.FPoint.x()) + "," +
             std::to_string(b.FPoint.y()) + " ";
    return s;
}

// Pairs the keywords as the views do: an opening word waits on a stack for a closing word
// whose start type is its end type.
std::map<std::pair<int, int>, std::pair<int, int>> PairWords(const TEasySpecialWordsList& L) {
    std::map<std::pair<int, int>, std::pair<int, int>> pairs;
    // Holds pointers to the entries of L, which must not change while the pairing runs.
    std::vector<const TEasySpecialWordItem*> open;
    for (const TEasySpecialWordItem& w : L.Items()) {
        if (w.FOpen) {
            open.push_back(&w);
            continue;
        }
        // Searches from the innermost open word outwards. A closing word that matches no open one
        // is ignored and leaves the stack as it is.
        for (int i = int(open.size()) - 1; i >= 0; --i) {
            if (open[i]->FEndtype == w.FStartType) {
                pairs[{open[i]->FPoint.x(), open[i]->FPoint.y()}] = {w.FPoint.x(), w.FPoint.y()};
                // Drops the matched word and those opened after it. In the sample the closing
                // brace at (18, 3) meets the stack div, {, foreach: it matches the second entry,
                // and the foreach above it goes too, as its endforeach is not in this list.
                open.resize(i);
                break;
            }
        }
    }
    return pairs;
}

} // namespace

// Code insight reads the token name at the caret from the styles the document stores: every
// character of a name, ASCII or not, carries the name's token, and the word at the caret is
// the whole name.
TEST(EasyDocumentIndexes, TokenAtTheCaretCoversAWholeUnicodeName) {
    TPhpDoc php;
    TEasyEditSource& doc = php.Doc;
    doc.Strings().SetText(QStringLiteral("<?php $caf\u00e9 = f\u00fcnf($\u65e5\u672c);"));
    // The signs of the sample that border on names are added to the default delimiters; otherwise
    // the word at the caret could run on over them.
    TEasyCharSet delims = TCustomEasyEditSource::DefaultDelimiters();
    for (char c : std::string("=();"))
        delims.set(uchar(c));
    doc.SetDelimiters(delims);
    php.ParseAll();
    const QString line = doc.Strings().Get(0);
    const struct {
        QString Name;
        const char* Token;
    } names[] = {{QStringLiteral("$caf\u00e9"), "tphpvar"},
                 {QStringLiteral("f\u00fcnf"), "tphpident"},
                 {QStringLiteral("$\u65e5\u672c"), "tphpvar"}};
    for (const auto& n : names) {
        const int at = int(line.indexOf(n.Name));
        ASSERT_GE(at, 0);
        // The characters of the names all fit in one UTF-16 unit, so stepping by QString index
        // visits each character once.
        for (int k = at; k < at + n.Name.size(); ++k) {
            // GetData counts characters from 1 while k counts from 0, hence k + 1.
            EXPECT_EQ(php.Parser.Tokens().value(doc.Strings().GetData(0, k + 1)).toStdString(),
                      n.Token)
                << n.Name.toStdString() << " character " << k - at;
            // Asks from every position within the name, so the word has to be extended to both
            // sides, over the non-ASCII letters and the dollar sign.
            EXPECT_EQ(doc.GetTextAt(QPoint(k, 0), true), n.Name) << k;
        }
    }
}

TEST(EasyDocumentIndexes, BracketsOfRealPhp) {
    TPhpDoc php;
    TEasyEditSource& doc = php.Doc;
    EXPECT_EQ(doc.RoundBrackets(), nullptr) << "created when switched on";
    doc.SetNeedBrackets(true);
    php.ParseAll();
    // Entries stand in text order, and the index includes the brace at (34, 0) although it lies in
    // a comment.
    EXPECT_EQ(Points(doc.CurlyBrackets()), "+29,0 -34,0 -18,3 ");
    EXPECT_EQ(Points(doc.RoundBrackets()), "+24,0 -27,0 +9,1 -15,1 +26,1 -35,1 ");
    EXPECT_EQ(Points(doc.SquareBrackets()), "+12,1 -14,1 ");
    // With brackets switched on the angle list exists but stays empty, since angle brackets are
    // not among the supported characters yet.
    EXPECT_EQ(doc.AngleBrackets()->Count(), 0);

    // The text scan skips the brace in the comment; the index keeps it for the views.
    QPoint p(29, 0);
    ASSERT_TRUE(doc.FindCloseBracket(u'{', p));
    EXPECT_EQ(p, QPoint(18, 3));
    // The point is both input and output: it still holds (18, 3) from the search before, so this
    // search runs back from there and must return to the start.
    ASSERT_TRUE(doc.FindOpenBracket(u'}', p));
    EXPECT_EQ(p, QPoint(29, 0));
    p = QPoint(9, 1);
    ASSERT_TRUE(doc.FindCloseBracket(u'(', p));
    EXPECT_EQ(p, QPoint(15, 1));

    // Editing a line re-indexes it.
    doc.JumpTo(9, 1);
    doc.DeleteString(8); // "($b[1]);"
    php.ParseAll();
    EXPECT_EQ(doc.SquareBrackets()->Count(), 0);
    EXPECT_EQ(Points(doc.RoundBrackets()), "+24,0 -27,0 +18,1 -27,1 ");

    // Angle brackets only when asked for.
    TEasyCharSet withAngles = doc.SupportedBrackets();
    // Adds to the supported set instead of replacing it, so the other kinds stay indexed. The
    // sample holds twelve angle brackets, tags and PHP marks together.
    withAngles |= EasyCharSet(u"<>");
    doc.SetSupportedBrackets(withAngles);
    php.ParseAll();
    EXPECT_GT(doc.AngleBrackets()->Count(), 10);
    doc.SetNeedBrackets(false);
    EXPECT_NE(doc.AngleBrackets(), nullptr) << "switching off keeps the lists";
}

// The bracket index comes from the text: a jump far down indexes the lines above without
// highlighting them, rows highlighted far below leave no gap in it, and an edit above
// re-indexes from there.
TEST(EasyDocumentIndexes, BracketsIndexedWithoutHighlighting) {
    TEasyParser parser;
    ASSERT_TRUE(
        SchemeDumpLoad(parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/TxtParser.dat")));
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines.append(QStringLiteral("plain line %1").arg(i));
    // The round bracket opened here closes about 9000 lines further down, so the pair can only be
    // found when the lines between are indexed without a gap.
    lines[2] = QStringLiteral("f(a[1],");
    lines[9000] = QStringLiteral("  b)");
    TEasyEditSource doc;
    doc.SetParser(&parser);
    doc.SetNeedBrackets(true);
    doc.SetStrings(lines);
    // Sets the counter to zero so that it counts only the lines highlighted from here on.
    doc.ResetHighlightedLineCount();
    // Highlights ten lines at the very end while the lines above are not indexed yet. Taking up
    // these rows would leave a hole above them, so the index must still be empty afterwards.
    doc.ParseLines(9990, 9999);
    EXPECT_EQ(doc.RoundBrackets()->Count(), 0) << "nothing below the indexed lines";
    doc.IndexBracketsToLine(9999);
    EXPECT_EQ(doc.HighlightedLineCount(), 10);
    EXPECT_EQ(doc.BracketStr(), 10000);
    EXPECT_EQ(Points(doc.RoundBrackets()), "+1,2 -3,9000 ");
    EXPECT_EQ(Points(doc.SquareBrackets()), "+3,2 -5,2 ");
    // Starts between the brackets, on the a behind the "(", and not on a bracket itself. The
    // search gives the closing bracket of the surrounding pair.
    QPoint p(2, 2);
    ASSERT_TRUE(doc.RoundBrackets()->FindCloseBracket(p));
    EXPECT_EQ(p, QPoint(3, 9000));
    // An edit above: the lines it wrote are indexed again at once, the entries below move
    // with the text, and the index still covers the whole text.
    doc.JumpTo(0, 1);
    doc.InsertString(QStringLiteral("g(x)"));
    doc.BreakString();
    EXPECT_EQ(doc.BracketStr(), 10001);
    ASSERT_EQ(doc.Strings().Get(2).toStdString(), "g(x)plain line 1");
    EXPECT_EQ(Points(doc.RoundBrackets()), "+1,2 -3,2 +1,3 -3,9001 ");
    // A further request over the whole text must change nothing, neither doubling entries nor
    // losing them.
    doc.IndexBracketsToLine(EasyLineEnd);
    EXPECT_EQ(Points(doc.RoundBrackets()), "+1,2 -3,2 +1,3 -3,9001 ");
}

TEST(EasyDocumentIndexes, BlockKeywordsOfRealPhpAndHtml) {
    TPhpDoc php;
    TEasyEditSource& doc = php.Doc;
    // A definition needs a token name that the parser knows and a valid kind. Both refused calls
    // return -1 and use up no index, as the next definition still gets 0.
    EXPECT_EQ(doc.AddSpecialSearchWord(QStringLiteral("div"), QStringLiteral("tnosuchstyle"), 3, 0,
                                       0, true, true, true),
              -1);
    EXPECT_EQ(doc.AddSpecialSearchWord(QStringLiteral("div"), QStringLiteral("tresword"), 5, 0, 0,
                                       true, true, true),
              -1)
        << "no such kind of word";
    ASSERT_EQ(doc.AddSpecialSearchWord(QStringLiteral("div"), QStringLiteral("tresword"), 3, 0, 1,
                                       true, true, true),
              0);
    // The fourth argument is the index of the closing definition: 2 for the "}" added next, and 4
    // for endforeach in the case of foreach. The order of these calls therefore matters, which is
    // why every returned index is asserted.
    ASSERT_EQ(doc.AddSpecialSearchWord(QStringLiteral("{"), QStringLiteral("tphpsymbol"), 1, 2, 0,
                                       false, true, true),
              1);
    ASSERT_EQ(doc.AddSpecialSearchWord(QStringLiteral("}"), QStringLiteral("tphpsymbol"), 2, 0, 0,
                                       false, true, true),
              2);
    // The last two flags choose the lists. With true, false the word foreach goes into
    // SpecialWords only; endforeach with false, true goes into SpecialCollapseWords only.
    ASSERT_EQ(doc.AddSpecialSearchWord(QStringLiteral("foreach"), QStringLiteral("tphpresword"), 4,
                                       4, 0, false, true, false),
              3);
    ASSERT_EQ(doc.AddSpecialSearchWord(QStringLiteral("endforeach"), QStringLiteral("tphpresword"),
                                       2, 0, 0, false, false, true),
              4);
    const int style = php.Parser.GetStyleByName(QStringLiteral("tresword"));
    // The lookup key is the style number followed by the word, so the same word in another token
    // style is a different key. The lookup ignores case, as the search for DIV shows.
    EXPECT_EQ((*doc.SpecialSearchWords())[0].SpWName,
              QString::number(style) + QStringLiteral("div"));
    EXPECT_GE(doc.GetSpcSrchWrdsHashIdx(QString::number(style) + QStringLiteral("DIV")), 0);
    // Five definitions use only three token styles: tresword, tphpsymbol and tphpresword.
    EXPECT_EQ(doc.SupportedSpecialWordIDs().size(), 3u);

    doc.SetNeedSpecialWords(true);
    php.ParseAll();
    const TEasySpecialWordsList& words = *doc.SpecialWords();
    std::string found;
    for (const TEasySpecialWordItem& w : words.Items())
        found += std::to_string(w.FPoint.x()) + "," + std::to_string(w.FPoint.y()) +
                 (w.FOpen ? "+ " : "- ");
    // div, {, foreach; DIV and the closing div; } (the brace in the comment is no symbol);
    // the last closing div. endforeach is only used for folding.
    EXPECT_EQ(found, "1,0+ 29,0+ 18,1+ 3,2+ 9,2- 18,3- 2,4- ");
    // Entry 2 is the foreach. Its endforeach is not in this list, so it never finds a partner
    // here, and the flag tells the views not to highlight it then.
    EXPECT_TRUE(words[2].FDontHighlightIfNotClosed);
    EXPECT_EQ(words[0].FDimension, 1);

    const auto pairs = PairWords(words);
    EXPECT_EQ(pairs.at({1, 0}), std::make_pair(2, 4)) << "div with the last closing div";
    EXPECT_EQ(pairs.at({3, 2}), std::make_pair(9, 2)) << "DIV with its closing div";
    EXPECT_EQ(pairs.at({29, 0}), std::make_pair(18, 3)) << "the PHP braces";

    const TEasySpecialWordsList& folding = *doc.SpecialCollapseWords();
    std::string folded;
    for (const TEasySpecialWordItem& w : folding.Items())
        folded += std::to_string(w.FPoint.x()) + "," + std::to_string(w.FPoint.y()) + " ";
    // The folding list has endforeach at (6, 3) but not the foreach at (18, 1), the reverse of the
    // list above.
    EXPECT_EQ(folded, "1,0 29,0 3,2 9,2 6,3 18,3 2,4 ");

    // A line that no longer holds a keyword loses its occurrences.
    doc.SetSpecDeleted(false);
    doc.JumpTo(0, 2);
    doc.DeleteString(EasyLineEnd);
    php.ParseAll();
    EXPECT_TRUE(doc.SpecDeleted());
    for (const TEasySpecialWordItem& w : doc.SpecialWords()->Items())
        EXPECT_NE(w.FPoint.y(), 2);
    EXPECT_EQ(doc.SpecialWords()->Count(), 5);

    // Drops the definitions together with the occurrences found for them, and the lookup no longer
    // knows their keys.
    doc.ClearSpecialSearchWords();
    EXPECT_EQ(doc.SpecialWords()->Count(), 0);
    EXPECT_EQ(doc.SpecialSearchWords()->Count(), 0);
    EXPECT_EQ(doc.GetSpcSrchWrdsHashIdx(QString::number(style) + QStringLiteral("div")), -1);
}

TEST(EasyDocumentIndexes, AtMost256KeywordDefinitions) {
    TPhpDoc php;
    TEasyEditSource& doc = php.Doc;
    // Fills the table to its limit. The returned index must equal i, which shows that definitions
    // are numbered in order without gaps.
    for (int i = 0; i < EasyMaxSpecialSearchWords; ++i)
        ASSERT_EQ(doc.AddSpecialSearchWord(QStringLiteral("w%1").arg(i),
                                           QStringLiteral("tphpident"), 1, 0, 0, false, true,
                                           false),
                  i);
    EXPECT_EQ(doc.AddSpecialSearchWord(QStringLiteral("extra"), QStringLiteral("tphpident"), 1, 0,
                                       0, false, true, false),
              -1);
    // A full table has no free slot for a new key, so the search for one must end with -1, and
    // looking up the absent key must end as well.
    EXPECT_EQ(doc.DoSpcSrchWrdsHash(QStringLiteral("99extra")), -1) << "the table is full";
    EXPECT_EQ(doc.GetSpcSrchWrdsHashIdx(QStringLiteral("99extra")), -1);
    const int style = php.Parser.GetStyleByName(QStringLiteral("tphpident"));
    // Every word must still be found in the full table, where keys compete for slots. The capital
    // W checks at the same time that case does not matter.
    for (int i = 0; i < EasyMaxSpecialSearchWords; ++i) {
        const int slot =
            doc.GetSpcSrchWrdsHashIdx(QString::number(style) + QStringLiteral("W%1").arg(i));
        ASSERT_GE(slot, 0) << i;
    }
    // Clearing must free the slots and restart the numbering, so the word refused above is now
    // accepted as number 0.
    doc.ClearSpecialSearchWords();
    EXPECT_EQ(doc.AddSpecialSearchWord(QStringLiteral("extra"), QStringLiteral("tphpident"), 1, 0,
                                       0, false, true, false),
              0);
}

namespace {

// Puts the three bracket lists and both keyword lists into one string, so that two documents can
// be compared with a single check. FPointDrawCheck is included because it has to move with the
// text just like FPoint.
std::string IndexDump(TEasyEditSource& Doc) {
    std::string s = "curly " + Points(Doc.CurlyBrackets()) + "round " +
                    Points(Doc.RoundBrackets()) + "square " + Points(Doc.SquareBrackets());
    for (const TEasySpecialWordsList* list : {Doc.SpecialWords(), Doc.SpecialCollapseWords()}) {
        s += "| ";
        for (const TEasySpecialWordItem& w : list->Items())
            s += std::to_string(w.FPoint.x()) + "," + std::to_string(w.FPoint.y()) + "/" +
                 std::to_string(w.FPointDrawCheck.x()) + "," +
                 std::to_string(w.FPointDrawCheck.y()) + (w.FOpen ? "+ " : "- ");
    }
    return s;
}

// The "{" refers to definition 2, so this must be called on a document without definitions, where
// "}" gets that index. Both switches are set last; the entries appear with the next ParseAll.
void DefineWords(TEasyEditSource& Doc) {
    Doc.AddSpecialSearchWord(QStringLiteral("div"), QStringLiteral("tresword"), 3, 0, 0, true, true,
                             true);
    Doc.AddSpecialSearchWord(QStringLiteral("{"), QStringLiteral("tphpsymbol"), 1, 2, 0, false,
                             true, true);
    Doc.AddSpecialSearchWord(QStringLiteral("}"), QStringLiteral("tphpsymbol"), 2, 0, 0, false,
                             true, true);
    Doc.SetNeedSpecialWords(true);
    Doc.SetNeedBrackets(true);
}

} // namespace

// Lines inserted or removed above indexed lines move their entries at once, before the lines
// are highlighted again; after any edits the indexes equal those of the same text indexed
// afresh.
TEST(EasyDocumentIndexes, StayInStepWithEdits) {
    TPhpDoc php;
    TEasyEditSource& doc = php.Doc;
    DefineWords(doc);
    php.ParseAll();
    const std::string original = IndexDump(doc);

    doc.JumpTo(doc.Strings().GetLength(0), 0);
    doc.BreakString();
    EXPECT_EQ(Points(doc.SquareBrackets()), "+12,2 -14,2 ") << "moved before re-highlighting";
    EXPECT_EQ(doc.SpecialWords()->Items().back().FPoint, QPoint(2, 5));
    EXPECT_EQ(doc.SpecialWords()->Items().back().FPointDrawCheck, QPoint(2, 5));
    doc.JumpTo(doc.Strings().GetLength(0), 0);
    doc.JoinStrings();
    EXPECT_EQ(Points(doc.SquareBrackets()), "+12,1 -14,1 ");
    php.ParseAll();
    EXPECT_EQ(IndexDump(doc), original);

    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a
    // failure can be repeated from the seed and step in the message. Adding or removing a single
    // draw changes the edits that follow it.
    const unsigned seed = 20240611u;
    std::mt19937 random(seed);
    for (int step = 0; step < 150; ++step) {
        const int lines = doc.Strings().Count();
        const int y = int(random() % unsigned(lines));
        // The added 1 lets the caret also stand behind the last character of the line.
        const int x = int(random() % unsigned(doc.Strings().GetLength(y) + 1));
        doc.JumpTo(x, y);
        switch (random() % 6) {
        case 0:
            doc.BreakString();
            break;
        case 1:
            doc.JumpTo(doc.Strings().GetLength(y), y);
            doc.JoinStrings();
            break;
        case 2:
            // Takes four characters starting at 0 to 5, from "{(<d" to "v>[x", so the text fills
            // with brackets that are not closed and with pieces of tags.
            doc.InsertString(QStringLiteral("{(<div>[x])}").mid(int(random() % 6), 4));
            break;
        // The braces limit the life of the update object, which holds the edits of this case
        // together and closes them at the end of the block.
        case 3: {
            // Several lines in one step, as a paste writes them, or a whole line added.
            TEasySourceUpdate update(doc, oprInsert);
            // Splitting at the bars keeps empty parts, so the two bars in a row give an empty line
            // in the middle. From position 0 the parts are "a{", "(b[", an empty one and "}c)]".
            const QStringList parts =
                QStringLiteral("a{|(b[||}c)]").mid(int(random() % 5)).split(u'|');
            for (int k = 0; k < parts.size(); ++k) {
                if (k > 0)
                    doc.BreakString();
                doc.InsertString(parts[k]);
            }
            doc.AddString(int(random() % unsigned(doc.Strings().Count())), QStringLiteral("}(x"));
            break;
        }
        case 4:
            if (doc.UndoAvailable())
                doc.Undo();
            break;
        default:
            doc.DeleteString(int(random() % 4) + 1);
            break;
        }
        // The bracket index comes from the text: without any highlighting it already equals
        // the index of the same text made afresh.
        doc.IndexBracketsToLine(EasyLineEnd);
        // A new document for each step, given the same text and only the bracket switch, serves as
        // the reference for the lists that have been moved and patched since the start.
        TPhpDoc now;
        now.Doc.SetNeedBrackets(true);
        now.Doc.Strings().SetText(doc.Strings().Text());
        now.Doc.IndexBracketsToLine(EasyLineEnd);
        ASSERT_EQ(Points(doc.RoundBrackets()) + Points(doc.CurlyBrackets()) +
                      Points(doc.SquareBrackets()),
                  Points(now.Doc.RoundBrackets()) + Points(now.Doc.CurlyBrackets()) +
                      Points(now.Doc.SquareBrackets()))
            << "seed " << seed << " step " << step;
        // Highlighting runs on about a third of the steps, so that several edits pile up between
        // two passes and the keyword lists have to survive that too.
        if (random() % 3 == 0)
            php.ParseAll();
    }
    php.ParseAll();
    TPhpDoc fresh;
    DefineWords(fresh.Doc);
    // The definitions are in place before the text arrives, and one pass over it gives the
    // reference for all lists, keywords included.
    fresh.Doc.Strings().SetText(doc.Strings().Text());
    fresh.ParseAll();
    EXPECT_EQ(IndexDump(doc), IndexDump(fresh.Doc)) << "seed " << seed;

    // Takes back the random edits and the break and join at the start as well, so the text must
    // equal the untouched sample and the indexes the dump made first.
    while (doc.UndoAvailable())
        doc.Undo();
    php.ParseAll();
    EXPECT_EQ(doc.Strings().Text(), TPhpDoc().Doc.Strings().Text()) << "seed " << seed;
    EXPECT_EQ(IndexDump(doc), original) << "seed " << seed;

    // A shorter text leaves nothing behind its last line; an emptied document has no entries.
    doc.Strings().SetText(QStringLiteral("<?php f(1); ?>"));
    php.ParseAll();
    // The new text has one line, so entries left over from the longer text would show up here
    // behind (9, 0).
    EXPECT_EQ(Points(doc.RoundBrackets()), "+7,0 -9,0 ");
    EXPECT_EQ(doc.SpecialWords()->Count(), 0);
    doc.Clear();
    EXPECT_EQ(doc.RoundBrackets()->Count(), 0);
}

// A document without highlighter, URL or spelling pass keeps its bracket index all the same:
// edited lines are indexed again when a view asks for them.
TEST(EasyDocumentIndexes, PlainTextBracketsFollowEdits) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    // No parser is set either, so ParseToLine has no highlighting to do and must still bring the
    // bracket index up to date.
    o.Exclude(srHighlightUrls);
    doc.SetOptions(o);
    doc.Strings().SetText(QStringLiteral("a(b)\nc\n[d]"));
    doc.SetNeedBrackets(true);
    doc.ParseToLine(EasyLineEnd);
    EXPECT_EQ(Points(doc.RoundBrackets()), "+1,0 -3,0 ");
    doc.JumpTo(1, 1);
    doc.InsertString(QStringLiteral("()"));
    doc.JumpTo(0, 0);
    doc.DeleteString(2);
    doc.ParseToLine(EasyLineEnd);
    EXPECT_EQ(Points(doc.RoundBrackets()), "-1,0 +1,1 -2,1 ");
    EXPECT_EQ(Points(doc.SquareBrackets()), "+0,2 -2,2 ");
}

// A very long line full of brackets and block words above many indexed lines: indexing it
// again after an edit puts its entries in at once instead of moving the entries below it for
// each of them (which took minutes).
TEST(EasyDocumentIndexes, LongLinesIndexInLinearTime) {
    TPhpDoc php;
    TEasyEditSource& doc = php.Doc;
    // Folding words only: the folding list has no bound, so it grows as large as the text.
    doc.AddSpecialSearchWord(QStringLiteral("{"), QStringLiteral("tphpsymbol"), 1, 1, 0, false,
                             false, true);
    doc.AddSpecialSearchWord(QStringLiteral("}"), QStringLiteral("tphpsymbol"), 2, 0, 0, false,
                             false, true);
    doc.SetNeedSpecialWords(true);
    doc.SetNeedBrackets(true);
    // The long line gives 300000 entries and the short lines below add 100000, hence the 400000
    // expected in each list.
    QStringList lines{QStringLiteral("<?php ") + QStringLiteral("{}").repeated(150000)};
    for (int i = 0; i < 50000; ++i)
        lines.append(QStringLiteral("{}"));
    doc.Strings().SetText(lines.join(u'\n'));
    php.ParseAll();
    ASSERT_EQ(doc.CurlyBrackets()->Count(), 400000);
    ASSERT_EQ(doc.SpecialCollapseWords()->Count(), 400000);
    // MovedItems is a running total that has already grown while the text was indexed, so the test
    // compares differences. Counting moves instead of time gives the same result on a slow
    // machine.
    const qint64 curlyMoved = doc.CurlyBrackets()->MovedItems();
    const qint64 wordsMoved = doc.SpecialCollapseWords()->MovedItems();
    // Column 6 is just behind "<?php ", so the whole run of braces shifts by one and the long line
    // has to be indexed again in full.
    doc.JumpTo(6, 0);
    doc.InsertString(QStringLiteral("("));
    php.ParseAll();
    // Indexing the long line again moves the 100000 entries below it a few times, not once for
    // each of its 300000 entries.
    EXPECT_LE(doc.CurlyBrackets()->MovedItems() - curlyMoved, 400000);
    // Moving the 100000 entries below once for each of the 300000 on the line would come to
    // 30000000000 moves; the limit allows those below to move four times.
    EXPECT_LE(doc.SpecialCollapseWords()->MovedItems() - wordsMoved, 400000);
    EXPECT_EQ(doc.RoundBrackets()->Count(), 1);
    EXPECT_EQ(doc.CurlyBrackets()->Count(), 400000);
    EXPECT_EQ(doc.SpecialCollapseWords()->Count(), 400000);
    EXPECT_EQ(doc.SpecialCollapseWords()->Items().back().FPoint, QPoint(1, 50000));
}

TEST(EasyDocumentNavigateBack, MarksOnValidLinesOnly) {
    TEasyEditSource doc;
    doc.Strings().SetText(Lines(60));
    doc.ResetNavigateBackMarks();
    int line = 0;
    int ch = 0;
    // The line and the column are output arguments, and both become -1 when there is no mark to go
    // to.
    doc.NavigateBack(true, line, ch);
    EXPECT_EQ(QPoint(ch, line), QPoint(-1, -1)) << "no marks";

    doc.PlaceNavigateBackMark(-1, 0, QPoint(0, 30), true);
    doc.PlaceNavigateBackMark(60, 0, QPoint(0, 30), true);
    doc.PlaceNavigateBackMark(35, 2, QPoint(0, 30), false); // within 10 lines of the old place
    doc.NavigateBack(true, line, ch);
    EXPECT_EQ(line, -1);

    doc.PlaceNavigateBackMark(50, 3, QPoint(0, 30), false);
    doc.PlaceNavigateBackMark(5, 1, QPoint(0, 50), false);
    doc.NavigateBack(true, line, ch);
    EXPECT_EQ(QPoint(ch, line), QPoint(3, 50));
    doc.NavigateBack(false, line, ch);
    EXPECT_EQ(QPoint(ch, line), QPoint(1, 5));
    doc.ResetNavigateBackMarks();
    doc.NavigateBack(false, line, ch);
    EXPECT_EQ(line, -1);
}

namespace {

// Settings that give every document tab stops of 3.
class TTabSettings : public TEasySettings {
public:
    void ApplySettings(QObject* Instance) override {
        // The settings object is handed a plain QObject, so the cast picks out documents, and
        // other objects pass through unchanged.
        if (auto* doc = qobject_cast<TCustomEasyEditSource*>(Instance))
            doc->SetTabStops(QStringLiteral("3"));
    }
};

} // namespace

TEST(EasyDocumentGlobalSettings, AppliedWhenSwitchedOn) {
    TEasyEditSource doc;
    // Without a registered settings class the switch changes nothing and the tab stops stay at the
    // default of 8.
    doc.SetUseGlobalSettings(true);
    EXPECT_EQ(doc.TabStops(), QStringLiteral("8")) << "nothing registered";
    // Settings are applied at the moment of switching on, so the switch has to go off before the
    // registration and on again after it.
    doc.SetUseGlobalSettings(false);
    // The first function decides which objects the settings belong to, the second creates the
    // settings object and gives up ownership of it.
    RegisterGlobalSettings(
        [](QObject* o) { return qobject_cast<TCustomEasyEditSource*>(o) != nullptr; },
        [] { return std::make_unique<TTabSettings>(); });
    doc.SetUseGlobalSettings(true);
    EXPECT_EQ(doc.TabStops(), QStringLiteral("3"));
    // The registration is global to the process. Without this call it would stay for tests that
    // run later, and documents that switch on global settings there would get tab stops of 3.
    FreeGlobalSettings();
}
