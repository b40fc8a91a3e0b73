#pragma once
// Marks of a document that move with its text: numbered bookmarks and line styles (breakpoint,
// error line, execution line ...). Both are kept in a TEasyBookMarkList of (column, line,
// value) records ordered by line, column and value; the document shifts them after every edit.
#include "editor/model/easyclasses.h"

#include <QPoint>

// One mark: X column, Y line, Value the bookmark number or the line-style number.
struct TEasyBookMark {
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Value = 0;

    bool operator==(const TEasyBookMark&) const = default;
};

// The records sorted by line, then column, then value; duplicates are accepted. Key searches
// compare the line only and land on the first record of a line.
class TEasyBookMarkList : public TEasySortedList<TEasyBookMark, int> {
public:
    TEasyBookMarkList();

    // Adds (Point, Value) unless exactly that record exists; the position of the record.
    int AddMark(QPoint Point, int Value);
    // The value of the first record on the line (lowest column, then lowest value); -1 when
    // the line has none.
    int ValueOfLine(int Line) const;
    // The position of the last record carrying Value.
    bool IndexOfValue(int Value, int& Index) const;
    // Removes the last record carrying Value and reports its line.
    bool RemoveValue(int Value, int& Line);
    // Moves the records after an edit at (X, Y) that moved the text behind it by DeltaLines
    // lines and DeltaChars columns. A break (DeltaLines > 0) takes the records at or after X
    // on line Y to the new line; a join (DeltaLines < 0) brings the records of the joined line
    // up behind the text of line Y; an edit inside line Y moves the records behind X. True when
    // anything moved.
    bool ShiftPoints(int X, int Y, int DeltaLines, int DeltaChars);
    // Moves one mark the way ShiftPoints moves each record; true when it moved. Marks kept
    // outside a list (the syntax check's error line) follow the text with it.
    static bool ShiftPoint(TEasyBookMark& Mark, int X, int Y, int DeltaLines, int DeltaChars);

protected:
    int Compare(const TEasyBookMark& Item1, const TEasyBookMark& Item2) const override;
    int CompareByKey(const TEasyBookMark& Item, const int& Key) const override;
};
