#pragma once
#include "editor/model/easyclasses.h"

#include <QPoint>

#include <functional>
#include <vector>

// One navigate-back mark.
struct TEasyNavigateBackLine {
    int Char = 0;
    int Line = 0;
    quint32 IDx = 0; // creation number: larger is newer
};

class TEasyNavigateBackLinesList;
// Lets the owner number a new mark (Idx 0 keeps the list's own counter).
using TOnBeforeNavItemAddEvent =
    std::function<void(TEasyNavigateBackLinesList* Sender, quint32& Idx)>;

// The navigate-back marks, sorted by line, at most one per line, at most AllowedListLength.
class TEasyNavigateBackLinesList : public TEasySortedList<TEasyNavigateBackLine, int> {
public:
    TEasyNavigateBackLinesList();

    TOnBeforeNavItemAddEvent OnBeforeNavItemAdded;
    int AllowedListLength = 5;
    int CurPos = 0; // list position of the current mark

    int CachedAddedLine() const { return FCachedAddedLine; }
    void SetCachedAddedLine(int Value) { FCachedAddedLine = Value; }
    bool AddingLocked() const { return FAddingLocked; }
    void SetAddingLocked(bool Value) { FAddingLocked = Value; }

    void AddItem(int Line, int Char);
    // Adds a mark unless forced is false and OldPos lies within 10 lines of Line.
    void PlaceNavigateBackMark(int Line, int Char, QPoint OldPos, bool Forced);
    // Steps to the older (MoveUp) or newer mark, wrapping round; (-1, -1) without marks.
    void NavigateBack(bool MoveUp, int& Line, int& Char);
    void LineChanged(int Line, int Delta);
    void RemoveItems(int CountToRem);
    // List positions ordered by creation number, oldest first.
    std::vector<int> QuickSortByIdx() const;
    int FindByLine(int Line);
    void RemoveNavigateBackMark(int Line);
    void SetAllowedLength(int Value);
    void ResetNavigateBackMarks();

protected:
    int Compare(const TEasyNavigateBackLine& Item1,
                const TEasyNavigateBackLine& Item2) const override;
    int CompareByKey(const TEasyNavigateBackLine& Item, const int& Key) const override;

private:
    quint32 FIDCounter = 0;
    int FCachedAddedLine = 0;
    bool FAddingLocked = false;
};
