#pragma once
// Counters of the work that passes over a document cost, kept per thread: the characters read
// out of the line buffers, the index entries moved in memory, the line states looked at and the
// lines of a copy compared with the buffer. Reading
// them around a key event shows whether the key cost what it touched or what the document holds,
// however busy the machine is (a test bounds them where a clock would be noise).
#include <QtGlobal>

struct TWorkCounters {
    qint64 CharactersRead = 0; // characters handed out of a line buffer (lines or whole texts)
    qint64 EntriesMoved = 0;   // entries of an index moved in memory to make or close a gap
    qint64 StatesRead = 0;     // line flags read (a walk over lines for the ones not current)
    qint64 LinesCompared = 0;  // lines of a copy compared with the buffer's by their storage
    qint64 SnapshotLines = 0;  // line places written into a snapshot's table

    TWorkCounters operator-(const TWorkCounters& Earlier) const {
        return {CharactersRead - Earlier.CharactersRead, EntriesMoved - Earlier.EntriesMoved,
                StatesRead - Earlier.StatesRead, LinesCompared - Earlier.LinesCompared,
                SnapshotLines - Earlier.SnapshotLines};
    }
};

// The calling thread's counters.
inline TWorkCounters& ThreadWorkCounters() {
    thread_local TWorkCounters counters;
    return counters;
}
