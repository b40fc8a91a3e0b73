#include "editor/model/easywrap.h"

#include <gtest/gtest.h>

namespace {

// Lines of the given lengths wrapped at Width characters.
void WrapLines(TEasyWrapList& Map, const std::vector<int>& Lengths, int Width, int First,
               int Last) {
    for (int line = First; line <= Last && line < int(Lengths.size()); ++line) {
        int start = 0;
        while (Lengths[line] - start > Width) {
            Map.Add({line, start + Width, start, false});
            start += Width;
        }
        Map.Add({line, INT_MAX, start, false});
    }
}

} // namespace

TEST(EasyWrapList, RowBoundariesAndLineEnds) {
    TEasyWrapList map;
    map.Add({0, INT_MAX, 0, false});
    map.Add({1, 40, 0, false});
    map.Add({1, INT_MAX, 80, false});
    map.Add({1, 80, 40, false}); // added out of order: the list sorts it
    map.Add({2, INT_MAX, 0, false});
    struct Case {
        QPoint Point;
        bool CheckEnd;
        QPoint Wrap;
    };
    const Case cases[] = {
        {{40, 1}, false, {0, 2}},  {{40, 1}, true, {40, 1}},
        {{39, 1}, false, {39, 1}}, {{INT_MAX, 1}, false, {INT_MAX, 3}},
        {{85, 1}, false, {5, 3}},  {{5, 2}, false, {5, 4}},
        {{0, 9}, false, {0, 9}}, // a line without entries maps to itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map.PointToWrapPoint(c.Point, c.CheckEnd), c.Wrap)
            << c.Point.x() << "," << c.Point.y();
    }
    EXPECT_EQ(map.WrapPointToPoint({5, 3}), QPoint(85, 1));
    EXPECT_EQ(map.WrapPointToPoint({INT_MAX, 2}), QPoint(INT_MAX, 1));
    EXPECT_EQ(map.WrapPointToPoint({3, 100}), QPoint(3, 2)) << "limited to the last entry";
    EXPECT_EQ(map.WrapPointToPointEx({3, 100}), QPoint(3, 98));
    EXPECT_EQ(map.IndexFromPoint({0, 9}, false).RealIndex, -1);
}

TEST(EasyWrapList, HiddenRowsAreSkipped) {
    TEasyWrapList map;
    WrapLines(map, {10, 10, 10, 10, 10, 50, 10, 10}, 30, 0, 7); // line 5 has two rows
    ASSERT_EQ(map.Count(), 9);
    map.Item(5).Hidden = true;
    map.Item(6).Hidden = true;
    map.SetAnyLineHidden(true);
    EXPECT_EQ(map.GetHiddenCount(), 2);
    const TPointIndex index = map.IndexFromPoint({0, 6}, false);
    EXPECT_EQ(index.RealIndex, 7);
    EXPECT_EQ(index.VisibleLineIndex, 5);
    EXPECT_EQ(map.WrapPointToPoint({0, 5}), QPoint(0, 6));
    EXPECT_EQ(map.WrapPointToPoint({0, 4}), QPoint(0, 4));
}

TEST(EasyWrapList, ConversionsWithHiddenRowsDoNotWalkTheMap) {
    // Every conversion used to count the hidden rows before it by walking the map from the
    // start: a screen of rows over a long folded file cost a walk of the whole map per row.
    const int lines = 500000;
    TEasyWrapList map;
    for (int line = 0; line < lines; ++line)
        map.Add({line, INT_MAX, 0, line % 1000 == 1});
    map.SetAnyLineHidden(true);
    const int hidden = lines / 1000;
    EXPECT_EQ(map.GetHiddenCount(), hidden);
    const qint64 before = map.EntriesVisited();
    for (int k = 0; k < 20000; ++k) {
        const int line = lines - 1 - k * 7;
        if (line % 1000 == 1)
            continue; // a hidden line shares the row of the line after it
        const int row = line - (line + 998) / 1000; // hidden lines 1, 1001, ... before it
        ASSERT_EQ(map.PointToWrapPoint({3, line}, false), QPoint(3, row)) << line;
        ASSERT_EQ(map.WrapPointToPoint({3, row}), QPoint(3, line)) << row;
    }
    // The index of visible rows is built once (one walk of the map); a walk per conversion
    // would be 40,000 walks.
    EXPECT_LE(map.EntriesVisited() - before, 2 * qint64(lines)) << "the map walked per row";
    // A change of the marks is seen by the next conversion.
    map.Item(lines - 2).Hidden = true;
    EXPECT_EQ(map.GetHiddenCount(), hidden + 1);
    EXPECT_EQ(map.PointToWrapPoint({0, lines - 1}, false).y(), lines - 1 - hidden - 1);
    map.ClearLines(0, 1);
    EXPECT_EQ(map.GetHiddenCount(), hidden);
}

TEST(EasyWrapList, WrapsOnDemandWithLookAhead) {
    TEasyWrapList map;
    std::vector<std::pair<int, int>> asked;
    const std::vector<int> lengths(2000, 5);
    map.OnWrap = [&](TEasyWrapList* Sender, int First, int Last) {
        asked.emplace_back(First, Last);
        WrapLines(*Sender, lengths, 80, First, Last);
    };
    WrapLines(map, lengths, 80, 0, 9);
    map.IndexFromWrapPoint({0, 1000});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(10, 1255));
    map.PointToWrapPoint({0, 1200}, false);
    EXPECT_EQ(asked.size(), 1u) << "already covered";
    map.PointToWrapPoint({0, 1300}, false);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], std::make_pair(1256, 1556));

    TEasyWrapList empty;
    empty.OnWrap = [&](TEasyWrapList*, int First, int Last) { asked.emplace_back(First, Last); };
    empty.PointToWrapPoint({0, 0}, false);
    EXPECT_EQ(asked.back(), std::make_pair(0, 256));
}

TEST(EasyWrapList, ClearLinesRemovesOnlyThatRange) {
    TEasyWrapList map;
    WrapLines(map, {100, 10, 100, 10, 100}, 40, 0, 4);
    ASSERT_EQ(map.Count(), 11);
    map.ClearLines(1, 2);
    ASSERT_EQ(map.Count(), 7);
    for (int i = 0; i < map.Count(); ++i)
        EXPECT_TRUE(map[i].Line == 0 || map[i].Line >= 3);
    map.ClearLines(4, 100);
    EXPECT_EQ(map.Count(), 4);
    map.ClearLines(7, 9);
    EXPECT_EQ(map.Count(), 4);
    map.ClearList();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.PointToWrapPoint({3, 4}, false), QPoint(3, 4));
    EXPECT_EQ(map.WrapPointToPoint({3, 4}), QPoint(3, 4));
}
