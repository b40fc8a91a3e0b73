#include "editor/model/easybookmarks.h"

#include <gtest/gtest.h>

#include <climits>

#include <vector>

namespace {

using TMarks = std::vector<TEasyBookMark>;

TMarks Marks(const TEasyBookMarkList& List) {
    return List.Items();
}

std::string Show(const TMarks& Marks) {
    std::string s;
    for (const TEasyBookMark& m : Marks)
        s += "(" + std::to_string(m.X) + "," + std::to_string(m.Y) + ":" + std::to_string(m.Value) +
             ")";
    return s;
}

} // namespace

TEST(EasyBookMarkList, AddsOnceAndKeepsOrder) {
    TEasyBookMarkList list;
    list.AddMark(QPoint(5, 3), 2);
    list.AddMark(QPoint(1, 3), 7);
    list.AddMark(QPoint(1, 3), 4);
    list.AddMark(QPoint(0, 9), 1);
    list.AddMark(QPoint(0, 0), 3);
    list.AddMark(QPoint(1, 3), 4); // the same record again: nothing
    EXPECT_EQ(Show(Marks(list)), "(0,0:3)(1,3:4)(1,3:7)(5,3:2)(0,9:1)");
    EXPECT_EQ(list.ValueOfLine(3), 4) << "lowest column, then lowest value";
    EXPECT_EQ(list.ValueOfLine(4), -1);
    EXPECT_EQ(list.ValueOfLine(9), 1);
}

TEST(EasyBookMarkList, FindsAndRemovesByValue) {
    TEasyBookMarkList list;
    list.AddMark(QPoint(0, 2), 5);
    list.AddMark(QPoint(0, 8), 5);
    list.AddMark(QPoint(0, 4), 6);
    int index = 0;
    ASSERT_TRUE(list.IndexOfValue(5, index));
    EXPECT_EQ(list[index].Y, 8) << "searched from the end";
    EXPECT_FALSE(list.IndexOfValue(9, index));
    int line = -1;
    ASSERT_TRUE(list.RemoveValue(5, line));
    EXPECT_EQ(line, 8);
    ASSERT_TRUE(list.RemoveValue(5, line));
    EXPECT_EQ(line, 2);
    EXPECT_FALSE(list.RemoveValue(5, line));
    EXPECT_EQ(Show(Marks(list)), "(0,4:6)");
}

// Edits as the document reports them: the caret (X, Y) and what moved behind it.
struct TShiftCase {
    const char* Name;
    int X, Y, DeltaLines, DeltaChars;
    TMarks Before;
    TMarks After;
    bool Moved;
};

class EasyBookMarkShift : public testing::TestWithParam<TShiftCase> {};

TEST_P(EasyBookMarkShift, MovesWithTheText) {
    const TShiftCase& c = GetParam();
    TEasyBookMarkList list;
    for (const TEasyBookMark& m : c.Before)
        list.AddMark(QPoint(m.X, m.Y), m.Value);
    EXPECT_EQ(list.ShiftPoints(c.X, c.Y, c.DeltaLines, c.DeltaChars), c.Moved);
    TEasyBookMarkList expected;
    for (const TEasyBookMark& m : c.After)
        expected.AddMark(QPoint(m.X, m.Y), m.Value);
    EXPECT_EQ(Show(Marks(list)), Show(Marks(expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EasyBookMarkShift,
    testing::Values(
        // Typing 3 characters at column 4 of line 7.
        TShiftCase{"InsertInside",
                   4,
                   7,
                   0,
                   3,
                   {{4, 7, 1}, {3, 7, 2}, {9, 7, 3}, {4, 8, 4}, {0, 6, 5}},
                   {{7, 7, 1}, {3, 7, 2}, {12, 7, 3}, {4, 8, 4}, {0, 6, 5}},
                   true},
        // Deleting 3 characters at column 4: a mark inside the deleted text goes to column 4,
        // never into the text before it.
        TShiftCase{"DeleteInside",
                   4,
                   7,
                   0,
                   -3,
                   {{5, 7, 1}, {4, 7, 2}, {8, 7, 3}, {6, 7, 4}, {9, 8, 5}},
                   {{4, 7, 1}, {4, 7, 2}, {5, 7, 3}, {4, 7, 4}, {9, 8, 5}},
                   true},
        TShiftCase{"DeleteAfterEveryMark",
                   9,
                   7,
                   0,
                   -3,
                   {{5, 7, 1}, {2, 8, 2}},
                   {{5, 7, 1}, {2, 8, 2}},
                   false},
        // Breaking line 10 at column 5.
        TShiftCase{"BreakInside",
                   5,
                   10,
                   1,
                   -5,
                   {{8, 10, 1}, {2, 10, 2}, {5, 10, 3}, {4, 11, 4}, {0, 9, 5}},
                   {{3, 11, 1}, {2, 10, 2}, {0, 11, 3}, {4, 12, 4}, {0, 9, 5}},
                   true},
        // Breaking at column 0 inserts a line before the mark.
        TShiftCase{"BreakBefore",
                   0,
                   2,
                   1,
                   0,
                   {{0, 5, 1}, {3, 2, 2}, {0, 1, 3}},
                   {{0, 6, 1}, {3, 3, 2}, {0, 1, 3}},
                   true},
        TShiftCase{"BreakAfterEveryMark",
                   0,
                   20,
                   1,
                   0,
                   {{0, 5, 1}, {3, 19, 2}},
                   {{0, 5, 1}, {3, 19, 2}},
                   false},
        // Joining line 10 (caret at its end, column 6) with line 11.
        TShiftCase{"JoinInside",
                   6,
                   10,
                   -1,
                   6,
                   {{2, 11, 1}, {3, 10, 2}, {0, 12, 3}, {0, 11, 4}, {0, 9, 5}},
                   {{8, 10, 1}, {3, 10, 2}, {0, 11, 3}, {6, 10, 4}, {0, 9, 5}},
                   true},
        // Marks of the line that stays stay on it, even at or beyond the caret column.
        TShiftCase{"JoinKeepsTheFirstLine",
                   6,
                   10,
                   -1,
                   6,
                   {{6, 10, 1}, {9, 10, 2}},
                   {{6, 10, 1}, {9, 10, 2}},
                   false},
        // Joining an empty line 2 with line 3 deletes a line before the marks below.
        TShiftCase{"JoinEmptyLineBefore",
                   0,
                   2,
                   -1,
                   0,
                   {{0, 2, 1}, {0, 3, 2}, {4, 5, 3}, {0, 1, 4}},
                   {{0, 2, 1}, {0, 2, 2}, {4, 4, 3}, {0, 1, 4}},
                   true},
        // Marks at the largest column or line stay there instead of wrapping round.
        TShiftCase{
            "InsertBeforeTheLargestColumn", 0, 3, 0, 2, {{INT_MAX, 3, 1}}, {{INT_MAX, 3, 1}}, true},
        TShiftCase{
            "BreakAboveTheLargestLine", 0, 0, 1, 0, {{0, INT_MAX, 1}}, {{0, INT_MAX, 1}}, true},
        TShiftCase{"NoDeltas", 3, 3, 0, 0, {{3, 3, 1}}, {{3, 3, 1}}, false},
        TShiftCase{"EmptyList", 3, 3, 1, 0, {}, {}, false}),
    [](const testing::TestParamInfo<TShiftCase>& Info) { return std::string(Info.param.Name); });

// Line styles move by whole lines only (DeltaChars 0), and the first record of a line is what
// the views show.
TEST(EasyBookMarkList, LineStylesFollowBreaksAndJoins) {
    TEasyBookMarkList styles;
    styles.AddMark(QPoint(0, 10), 2);
    styles.AddMark(QPoint(0, 11), 3);
    EXPECT_TRUE(styles.ShiftPoints(5, 10, 1, 0)); // break inside line 10
    EXPECT_EQ(styles.ValueOfLine(10), 2);
    EXPECT_EQ(styles.ValueOfLine(12), 3);
    EXPECT_TRUE(styles.ShiftPoints(0, 10, 1, 0)); // break at the start of line 10
    EXPECT_EQ(styles.ValueOfLine(10), -1);
    EXPECT_EQ(styles.ValueOfLine(11), 2);
    EXPECT_EQ(styles.ValueOfLine(13), 3);
    EXPECT_TRUE(styles.ShiftPoints(0, 10, -1, 0)); // join the empty line 10 with line 11
    EXPECT_EQ(styles.ValueOfLine(10), 2);
    EXPECT_EQ(styles.ValueOfLine(12), 3);
}
