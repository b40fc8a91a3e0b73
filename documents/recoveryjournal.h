#pragma once
// The journal beside a document's recovery copy. Writing the whole copy of a large document at
// every recovery pass costs the encoding and the disk writes of the whole text every few
// seconds while its user types; instead the copy (the bytes the save would write) is written
// now and then, and the lines changed since go to a small journal, one record per pass. The
// next start reads the copy, replays the journal on its bytes and gets exactly the bytes a
// copy of the latest text would have held; a copy with no journal is read as it stands.
//
// A journal names the copy it belongs to by its size and checksum: a journal left from an
// earlier copy (a crash between a new copy and its new journal) is not replayed on a newer one.
// Its records carry a checksum each; replay stops at the first record cut short or damaged,
// keeping what came before (each record holds the whole lines one pass changed, so the text
// stays whole lines as they stood at some pass).
//
// Lines are the copy's own: its bytes split after each break (CR LF, CR or LF), the last line
// without one unless the text ends in a break. A record replaces a range of those lines by
// new ones, already encoded as the copy is. Only encodings whose bytes encode each line on its
// own, where a break is always a break (single-byte pages, UTF-8, UTF-16), keep a journal;
// a document in any other encoding is copied whole every time.
#include "foundation/myunicode.h"

#include <QByteArray>
#include <QString>

// The journal's file: in "@journal/" of the recovery folder, at the copy's place below it, so
// that no document's copy can take its name. Copy is a path inside RecoveryFolder().
QString RecoveryJournalName(const QString& Copy);

// The base of a copy: the file its document was read from or last saved to, as the document
// knew it, by its age (TChildForm::FileAgeOf) and its size then (-1 when not known). It lies in
// "@base/" of the recovery folder, at the copy's place below it, and lets the next start tell
// whether another program changed the file while the editor was down: the copy alone would be
// saved over that change without a word.
QString RecoveryBaseName(const QString& Copy);
QByteArray RecoveryBaseRecord(qint64 Age, qint64 Size);
// The base kept beside Copy; false when there is none (a copy of an untitled or remote
// document, or one an earlier version wrote) or it is damaged.
bool ReadRecoveryBase(const QString& Copy, qint64& Age, qint64& Size);
// The age a document recovered from Copy for the local file FileName starts with. The file's age
// now when the file is still the copy's base (or no base is known); otherwise an age the file's
// does not match, so that the outside-change check asks about the file at the document's first
// activation and at its save: the base's own age, or, when the file has that age but not its
// size, one next to it. A file gone since keeps the base's age, so that the check tells of it.
qint64 RecoveredFileAge(const QString& Copy, const QString& FileName);

// Whether the bytes of Encoding split into lines at its breaks alone.
bool EncodingKeepsJournal(const TEncoding& Encoding);

// The journal's header for a copy of Bytes (written in Encoding, with its mark) of a text of
// Lines lines, the last with a break when FinalBreak. Empty when Bytes do not split into those
// lines (a line ending in a lone CR before an empty line ending in LF reads back as one line):
// that copy keeps no journal.
QByteArray RecoveryJournalHeader(const QByteArray& Bytes, const TEncoding& Encoding, int Lines,
                                 bool FinalBreak);

// One record: lines First to First + Old - 1 of the copy as the journal left it become the lines
// held in Bytes (New lines, each with its break but the last one unless EndsWithBreak, encoded
// as the copy is).
QByteArray RecoveryJournalRecord(int First, int Old, int New, bool EndsWithBreak,
                                 const QByteArray& Bytes);

// Replays Journal on Copy, the bytes of the copy it was written for; false, Copy untouched,
// when the journal belongs to another copy or is no journal. Records ++ for each one replayed.
bool ReplayRecoveryJournal(QByteArray& Copy, const QByteArray& Journal, int* Records = nullptr);

// The bytes the recovery copy File stands for: the copy with its journal replayed. False with
// the reason in Error when the copy cannot be read.
bool ReadRecoveredBytes(const QString& File, QByteArray& Bytes, QString& Error);
