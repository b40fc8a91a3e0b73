/*
 * Drives one line list through the life of its navigate-back marks: adding, dropping the oldest
 * beyond five, stepping with wrap-around, shifting with edits, numbering through a callback and
 * resetting. The steps share that list, so the expectations depend on the marks left by earlier
 * steps.
 */
#include "editor/model/easynavigatebacklineslist.h"

#include "editor/model/easystrings.h"

#include <QPoint>

#include <gtest/gtest.h>

TEST(EasyNavigateBackLinesList, MarksFollowTheLines) {
    TEasyStrings lines;
    for (int i = 0; i < 200; ++i)
        lines.Add(QString());
    auto& marks = lines.NavigateBackLines();
    for (int line : {10, 30, 50, 70, 90})
        lines.PutNavigateBackMark(line);
    EXPECT_EQ(marks.Count(), 5);
    lines.PutNavigateBackMark(90); // the line just added
    marks.AddItem(30, 4);          // a line that has a mark
    EXPECT_EQ(marks.Count(), 5);
    lines.PutNavigateBackMark(110);
    EXPECT_EQ(marks.Count(), 5);
    EXPECT_EQ(marks.FindByLine(10), -1) << "the oldest went";
    lines.PlaceNavigateBackMark(95, 0, QPoint(0, 100), false);
    EXPECT_EQ(marks.FindByLine(95), -1) << "within ten lines";
    // True places the mark although 90 is only 5 lines away. The list is full, so 30 goes, leaving
    // 50, 70, 90, 110, 95 from oldest to newest.
    lines.PlaceNavigateBackMark(95, 0, QPoint(0, 100), true);
    EXPECT_GE(marks.FindByLine(95), 0);

    int line = 0, ch = 0;
    marks.CurPos = marks.QuickSortByIdx().front(); // the oldest
    lines.NavigateBack(true, line, ch);
    EXPECT_EQ(line, 95) << "from the oldest, up wraps to the newest";
    lines.NavigateBack(false, line, ch);
    EXPECT_EQ(line, 50) << "and down wraps to the oldest";

    lines.Delete(50); // its mark moves to line 49
    EXPECT_GE(marks.FindByLine(49), 0);
    lines.Insert(0, QString());
    EXPECT_GE(marks.FindByLine(50), 0);
    lines.Delete(0);
    lines.Delete(0);
    EXPECT_GE(marks[0].Line, 0) << "no mark above the first line";

    quint32 given = 0;
    // Idx is passed by reference: the value the handler stores becomes the new mark's IDx.
    lines.OnNavMarkAdded = [&](TEasyStrings* S, quint32& Idx) {
        EXPECT_EQ(S, &lines);
        Idx = given = 1000;
    };
    lines.PutNavigateBackMark(150);
    EXPECT_EQ(marks[marks.FindByLine(150)].IDx, given);
    lines.ResetNavigateBackMarks();
    lines.NavigateBack(true, line, ch);
    EXPECT_EQ(line, -1);
}
