#pragma once
// Character offsets of a document's lines: the offset of a line's start counts every character
// of the lines above it plus two for each line break, whatever break style the document uses
// (the model of the selection offsets and the edit-control methods). Lines below the last one
// count as empty.
//
// The starts are a prefix sum built only as far as a question reaches and dropped from the
// first changed line on when the document reports a change, so a question about line 1,000,000
// walks the lines once after a load, and after an edit only the lines from the edit on. A
// change the cache was not told of (another buffer, or the buffer's revision moved without a
// notice) drops everything: an answer is never taken from stale starts.
#include <QtGlobal>

#include <vector>

class TEasyStrings;

class TEasyLineOffsets {
public:
    // The lines from FromLine on changed; Revision is the buffer's revision after the change.
    void Invalidate(int FromLine, quint64 Revision);
    // Offset of the start of Line (below the last line: as if the lines there were empty).
    qint64 LineStart(const TEasyStrings& Lines, int Line);
    // The line Pos falls on and that line's start: the first line whose end (start plus
    // length) is at or after Pos. An offset inside a line break belongs to the next line.
    int LineOf(const TEasyStrings& Lines, qint64 Pos, qint64& Start);
    // Offsets of the whole text: every line and the breaks between them.
    qint64 TextLength(const TEasyStrings& Lines);
    // Line starts measured since the last reset: the work the questions cost.
    qint64 LinesMeasured() const { return FLinesMeasured; }
    void ResetLinesMeasured() { FLinesMeasured = 0; }

private:
    // Drops the starts when they belong to another buffer or to a text that has changed since.
    void Check(const TEasyStrings& Lines);
    // Measures starts up to (and including) that of line Line (at most the line count).
    void Extend(const TEasyStrings& Lines, int Line);

    // FStarts[i] is the start of line i, for i up to the line count (the last entry is the
    // start of the line that would follow the text).
    std::vector<qint64> FStarts{0};
    const TEasyStrings* FLines = nullptr;
    quint64 FRevision = 0;
    qint64 FLinesMeasured = 0;
};
