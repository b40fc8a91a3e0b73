#pragma once
// The block keywords of a document paired with their partners, for the highlight of the block
// round the caret. Which word closes which, and which words have no partner at all, does not
// depend on the caret: it is worked out once for each state of the document's keyword index
// (one pass over it), so that a caret move costs binary searches and a walk over the blocks
// that enclose the caret instead of a pass over the whole index.
//
// The pairing: an opening word waits on a stack, one stack for the words of dimension 1 (the
// markup level: tags, the PHP tags) and one for every other dimension (brackets of code); a
// closing word takes the nearest opening word on its stack whose end type is its start type,
// and the words above that one are left without a partner. A closing word whose stacks are
// both empty has none either, nor has any word still waiting at the end, except that when the
// last word of the index closes the bottom-most block of its stack, the words still open on
// that stack are only shown while the caret is inside that block (the end tags a markup
// document may leave out).
#include "editor/model/easybrackets.h"

#include <QPoint>

#include <climits>
#include <vector>

// What the caret at one place gets.
struct TEasyBlockMatchResult {
    // The innermost pair round the caret (indexes into the word list); -1 when none.
    int Open = -1;
    int Close = -1;
    // A bracket pair round the caret that crosses a markup block, so that it cannot be the
    // pair above: where its words start (character index, line); (-1, -1) when none.
    QPoint Open2{-1, -1};
    QPoint Close2{-1, -1};
    // Words lie at or after the caret: only then are the words without a partner shown.
    bool ShowInvalid = false;
    // The words still open when the last word closed the bottom-most block are shown too
    // (the caret is inside that block).
    bool ShowLastDropped = false;
};

class TEasyBlockMatch {
public:
    // More interval numbers than this are not worth a search: bracket matching then ignores
    // the intervals (and they are left empty).
    static constexpr int MaxIntervalInts = 10000;

    // Pairs Words (in index order) afresh: one pass over them.
    void Build(const std::vector<TEasySpecialWordItem>& Words);
    void Clear();
    int Count() const { return int(FPartner.size()); }

    // The pair round the caret C (character index, line) and what else it shows. Words is the
    // list Build was given, unchanged since.
    TEasyBlockMatchResult Match(const std::vector<TEasySpecialWordItem>& Words, QPoint C) const;
    // The words without a partner that R shows, as indexes in index order.
    void Invalid(const TEasyBlockMatchResult& R, std::vector<int>& Out) const;
    // The stretches of text in which bracket matching stays for R, as (column, line) numbers,
    // four for each stretch (from, to, both included), in text order: with a pair, its words
    // and the blocks directly inside it cut the pair's range into the stretches of its own
    // level; without one, the text outside the outermost blocks, up to (INT_MAX, INT_MAX).
    // Empty: brackets count everywhere.
    std::vector<int> Intervals(const std::vector<TEasySpecialWordItem>& Words,
                               const TEasyBlockMatchResult& R) const;

    // The partner of a word; -1 when it has none.
    int Partner(int Index) const { return FPartner[size_t(Index)]; }

    // Work counters for the tests: the words and tree nodes the queries looked at, and the
    // passes over a whole list.
    mutable qint64 Steps = 0;
    qint64 Builds = 0;

private:
    // First index in [From, To] of the running balance whose value lies outside [Low, High];
    // -1 when there is none.
    int FirstOutside(int From, int To, int Low, int High) const;
    int FirstOutside(int Node, int NodeLow, int NodeHigh, int From, int To, int Low,
                     int High) const;
    void AddPoint(std::vector<int>& Out, QPoint P) const;
    static void FinishIntervals(std::vector<int>& Points, bool TopLevel);

    std::vector<int> FPartner;
    // The opening word of the innermost pair of the same stack that encloses a word.
    std::vector<int> FParent;
    std::vector<bool> FEligible; // a closing word's pair may be the one shown
    std::vector<int> FClassWords[2];
    std::vector<int> FInvalid;     // without a partner, whatever the caret
    std::vector<int> FLastDropped; // open when the last word closed its stack's bottom block
    int FLastOpen = -1;
    int FLastClose = -1;
    // The balance before each word (+1 for an opening word, -1 for a closing one) and a tree
    // of its minima and maxima, to find where it next leaves a band.
    std::vector<int> FBalance;
    std::vector<int> FTreeMin;
    std::vector<int> FTreeMax;
    int FLeaves = 0;
    std::vector<int> FTopIntervals;
};
