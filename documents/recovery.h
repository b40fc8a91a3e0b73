#pragma once
// Crash recovery. While "CrashRecovery" is on, the main window's recovery timer runs a pass
// every 3000 ms that keeps, in the private recovery folder (RecoveryFolder), a copy of every
// modified document, the list of open documents "tabs.dat" and the document area's zones
// "layout.dat". A clean shut-down deletes the folder; a "tabs.dat" found at the next start means
// the last run did not end properly (OfferRecovery asks whether to load the copies) or ended
// with the session, the user logging out (the documents come back).
//
// A copy holds exactly the bytes the document's save would write (its encoding with its mark,
// its own line breaks, its final break or none), and a copy comes back through the document
// reader, which keeps all of that: a recovered document saves to the bytes it would have saved
// to before the crash. Copies and lists are written atomically with mode 0600 in folders of
// mode 0700, so no other user can read an unsaved document, learn which files are open or put
// a file in a copy's place.
//
// While its user types, a document's copy is not written again at every pass: the lines
// changed since the last pass go to the copy's journal (recoveryjournal.h), a few hundred bytes
// where the copy of a large document is tens of megabytes; the whole copy is written again once
// the typing pauses for a pass, or when the journal has grown long. The next start reads the
// copy with its journal replayed.
#include "editor/model/easyeditsource.h"
#include "shell/constants.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

class TChildForm;
class TDockSite;

// Set by every change of the document area's zones; the next pass writes "layout.dat".
extern bool FlagRecoveryLayoutChanged;

// The bytes of Form's recovery copy: its document as the save would write it in the window's
// encoding; in UTF-8 with its mark when that encoding cannot hold the text (the save of such a
// document fails, and the copy must not). False, with the reason in Error, when not even that
// could be made.
bool RecoveryCopyBytes(TChildForm* Form, QByteArray& Bytes, QString& Error);

// A change the document windows of Form's document tell the recovery pass about: an edit, the
// modified mark, the caret, bookmarks or folds make each of them dirty.
void NoteRecoveryChange(TChildForm* Form, TEasyEditSourceStates State);
// Makes Form's editor tell its changes to NoteRecoveryChange, after the handler it has (the
// program calls it for every new document window, once the window's own handlers are set).
void WatchForRecovery(TChildForm* Form);

// Removes the recovery copy of Form's document (after its save, at its close) in order with
// the copies being written, so that a copy queued just before never comes back.
void RemoveRecoveryCopy(TChildForm* Form);
// Waits until the copies asked for so far are written (or removed) and their outcomes told.
void FinishRecoveryWrites();

// One pass (nothing while "CrashRecovery" is off): each dirty window's document in list order,
// a modified one as its copy (taken now, encoded and written on the recovery writer's thread;
// not again while its text is unchanged) or as a record of its journal, an unmodified one as its
// per-file memory (and its copy, now stale, removed); a window whose copy could not be written
// stays dirty for the next pass, and so does one whose journal holds records. Then
// "tabs.dat" when the tabs changed and "layout.dat" (the zones of Site) when the layout did;
// with no document open both lists go, so that a crash offers nothing.
//
// A titled local document's copy keeps its base beside it (RecoveryBaseName): the file's age as
// the window knows it and the file's size, written with every full copy and again when the
// window's file age moves on, so that the next start can tell a file changed while the editor
// was down. A copy, record or list that cannot be written is told in the status bar at each
// failure, and once a run in a message naming the recovery folder; the status text goes once
// every one of them has been written.
//
// A document's full copy costs the writer time in proportion to its size: after a copy that took
// TookMs, RecoveryPassesToWait(TookMs) passes go by before the next full copy of that document,
// so that the writer spends at most about 1/RecoveryCopyShare of a processor on it (a copy of
// less than 100 ms goes at every pass; one of a 30 MB document every fourth). Meanwhile the
// journal takes the changes; a change it cannot take (a new encoding or line-break style, the
// text replaced by a reload) waits with its window dirty until the copy is due. A journal of more
// than RecoveryJournalChars characters, and more than a quarter of the copy, asks for a full
// copy. Now writes every copy whole at once (the end of a session).
inline constexpr int RecoveryCopyShare = 30;
inline constexpr qint64 RecoveryJournalChars = 1 << 20;
constexpr int RecoveryPassesToWait(qint64 TookMs) {
    return int(std::min<qint64>(TookMs * RecoveryCopyShare / RecoveryPassMs, 100));
}
void SaveRecoveryFiles(TDockSite* Site, bool Now = false);

// Notes in the recovery folder ("ended.dat", 0600) that the session ended in order without
// anybody to answer (TERM, HUP, INT: a logout), once its copies and lists are written; nothing
// when no list was written (no document open).
void MarkSessionEnded();

// At the first show: with "CrashRecovery" on and a "tabs.dat" left behind, brings the recovery
// data back. After a crash it asks first whether the application that did not close properly
// should load it; after a session ended by MarkSessionEnded it loads it without a question,
// unless documents were kept unsaved as copies: then it asks whether to restore the documents
// of the last session. Loading opens the list (titled documents from their copies or files,
// untitled ones from their copies), re-docks the zones of "layout.dat" once the current event
// is done and brings a document to the front (ActivateFrontDocument): after a logout LastFront,
// the document in front then. True when the data was loaded.
//
// Unsaved text is never thrown away by a No: the question names the documents whose copies hold
// some and the folder No keeps them in, a new set in DeclinedRecoveryFolder() (the copies with
// their journals written out, "tabs.dat" naming the documents), of which the last
// KeptDeclinedSets stay; the status bar names it after the No. When the set cannot be made, a
// second question asks before the copies go, and its No restores them. Otherwise the recovery
// folder is deleted.
bool OfferRecovery(TDockSite* Site, const QString& LastFront = QString());
// Where declined recovery sets are kept, in the state folder: "Declined recovery/" with one
// folder per set, named by the time it was declined ("2024-05-01 09.30.00").
QString DeclinedRecoveryFolder();
inline constexpr int KeptDeclinedSets = 5;

// The work of the passes so far, for the tests and benchmarks: full copies, lists and journal
// records written, and the bytes of copies, journals and records together.
struct TRecoveryCounts {
    int Copies = 0;
    int Lists = 0;
    int Records = 0;
    qint64 Bytes = 0;
};
TRecoveryCounts RecoveryCounts();
