#pragma once
// Find in files' work on a file's bytes before (and mostly instead of) decoding it: reading into
// a buffer a thread keeps, telling NUL and high bytes in one pass, finding an ASCII text, and
// counting the UTF-16 units and line breaks of UTF-8 bytes. Sixteen bytes at a time (SSE2, which
// every x86-64 processor has); a plain loop elsewhere.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

// Reads the regular file Name whole into Buffer, which keeps its memory from file to file;
// false (Buffer empty) when it is not a regular file, larger than Limit or cannot be read. The
// file is opened without waiting (a pipe put in its place does not block) and looked at
// through the descriptor before a byte is read.
bool ReadFileInto(const QString& Name, QByteArray& Buffer, qint64 Limit);

// One pass: whether Bytes hold a NUL and whether they hold a byte of 0x80 or above (stops at a
// NUL, where HasHigh may be short of the truth).
void ScanNulAndHigh(QByteArrayView Bytes, bool& HasNul, bool& HasHigh);

// The first place at or after From of Needle (ASCII) in Bytes, without regard to ASCII letter
// case when Caseless (Needle then in lower case); -1 when there is none.
qsizetype FindAscii(QByteArrayView Bytes, QByteArrayView Needle, bool Caseless, qsizetype From);

// The UTF-16 units valid UTF-8 bytes decode to.
qsizetype Utf16Units(const char* Bytes, qsizetype Size);

// How many times C occurs in Bytes.
qsizetype CountByte(const char* Bytes, qsizetype Size, char C);
