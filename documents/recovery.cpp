#include "documents/recovery.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentarea.h"
#include "documents/documentfiles.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "documents/filelists.h"
#include "documents/filememory.h"
#include "documents/recoveryjournal.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/programerror.h"
#include "foundation/sysprocs.h"
#include "platform/docksite.h"
#include "shell/appfolders.h"
#include "shell/backgroundwriter.h"
#include "shell/documenttext.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <exception>

#include <unistd.h>

bool FlagRecoveryLayoutChanged = false;

namespace {

TRecoveryCounts Counts;

const QString TabsList = QStringLiteral("tabs.dat");
const QString LayoutList = QStringLiteral("layout.dat");
const QString EndedMark = QStringLiteral("ended.dat");
const QString RestoreSessionQuestion =
    QStringLiteral("Restore the documents from the last session?");
// A No to either question keeps the unsaved text: the question says which documents hold some
// and where it goes, as a session question reads like "reopen my tabs?" and not like "throw my
// edits away?".
const QString UnsavedListText =
    QStringLiteral("\r\n\r\nDocuments with text that was never saved:\r\n%1");
const QString MoreUnsavedText = QStringLiteral("and %1 more");
const QString KeepAsideText = QStringLiteral("\r\n\r\nNo keeps that text in\r\n%1");
const QString KeptStatus = QStringLiteral("The unsaved text of the last session is kept in %1");
const QString NotKeptQuestion = QStringLiteral(
    "The unsaved text of the last session could not be kept in\r\n%1\r\n\r\n%2\r\n\r\n"
    "Discard it for good? No restores the documents.");
constexpr int ListedUnsaved = 10;

// The lists' places without making the folder: a pass with nothing to write leaves none.
QString RecoveryList(const QString& Name) {
    return RecoveryFolder() + Name;
}

// The text as the window's save would take it: its encoding is the one the save writes in.
TEasyTextSnapshot CopySnapshot(TChildForm* Form) {
    TEasyTextSnapshot snapshot = Form->Editor()->Lines().Snapshot();
    if (Form->TextEncoding)
        snapshot.Encoding = Form->TextEncoding;
    return snapshot;
}

// FellBack, when given, tells whether the bytes are in UTF-8 in place of the text's encoding.
bool SnapshotCopyBytes(const TEasyTextSnapshot& Snapshot, QByteArray& Bytes, QString& Error,
                       bool* FellBack = nullptr) {
    if (FellBack)
        *FellBack = false;
    if (Snapshot.ToBytes(Bytes, esDefault, &Error))
        return true;
    // Text the encoding cannot hold (typed into a legacy-page document) would have no copy at
    // all; in UTF-8 with its mark it comes back whole, and its save then asks again.
    Error.clear();
    if (FellBack)
        *FellBack = true;
    return Snapshot.ToBytes(Bytes, esUtf8, &Error);
}

} // namespace

// The journal that follows a document's last full recovery copy. The main thread decides what
// goes where; the file's own state belongs to the writer's thread, whose jobs run in order.
struct TRecoveryJournalState {
    // The writer's side of one journal, begun by one full copy.
    struct TFile {
        QString Path;
        TEncodingPtr Encoding; // the copy's, which the records are written in
        std::atomic<bool> Open{false};
    };
    QString Copy; // the copy the journal follows; empty: no full copy yet
    std::shared_ptr<TFile> File;
    bool Open = false; // records may follow
    int Records = 0;   // records since the last full copy
    qint64 Chars = 0;  // their characters
    qint64 CopyChars = 0;
    // The text's form at the full copy: a change of any of them takes a full copy.
    TEncodingPtr Encoding;
    TEasyLineBreak LineBreak = lbLF;
    bool FinalLineBreak = true;
    // The file age the copy's base holds (RecoveryBaseName); -1: the copy has no base.
    qint64 BaseAge = -1;
};

namespace {

std::atomic<qint64> BytesWritten{0};
std::atomic<int> RecordsWritten{0};

// Recovery data that could not be written is told where the person looks, as a failed save is:
// the status bar at every failure and, once a run, a message naming the folder. Warnings on the
// terminal reach nobody, and a crash would then lose the text typed since.
const QString CopyFailedStatus =
    QStringLiteral("The crash-recovery copy of %1 was not written: %3 (in %2)");
const QString CopyFailedMessage = QStringLiteral(
    "The crash-recovery copies of unsaved documents cannot be written to\r\n%1\r\n\r\n%2"
    "\r\n\r\nUntil they can, a crash loses what was typed since the last save: make room "
    "there, or save the documents.");
// What was told of failed writes, for the one main window that shows it (a test's next window
// starts afresh): the copies (or lists) whose last write failed, the status text shown until
// they are all written, whether the message came.
struct TFailureNotice {
    QPointer<TLarkwell> Window;
    QSet<QString> Failing;
    QString Status;
    bool Told = false;
};

TFailureNotice& FailureNotice() {
    static TFailureNotice notice;
    if (notice.Window != TLarkwell::MainForm()) {
        notice = TFailureNotice();
        notice.Window = TLarkwell::MainForm();
    }
    return notice;
}

void RecoveryWriteFailed(const QString& Copy, const QString& What, const QString& Error) {
    qWarning("The recovery copy %s was not written: %s", qPrintable(Copy), qPrintable(Error));
    TFailureNotice& notice = FailureNotice();
    notice.Failing.insert(Copy);
    notice.Status = CopyFailedStatus.arg(What, RecoveryFolder(), Error);
    SetStatusText(notice.Status, true);
    if (notice.Told || !notice.Window)
        return;
    notice.Told = true;
    // Not from inside the pass or the writer's reply: the message waits for the event loop.
    // A window that closed meanwhile (the end of a session writes its copies with nobody there
    // to answer) shows none.
    QTimer::singleShot(0, notice.Window, [Error] {
        TLarkwell* window = TLarkwell::MainForm();
        if (FlagAppClosing || !window || !window->isVisible())
            return;
        AskDocumentQuestion(CopyFailedMessage.arg(RecoveryFolder(), Error), QMessageBox::Warning,
                            QMessageBox::Ok);
    });
}

void RecoveryWriteDone(const QString& Copy) {
    TFailureNotice& notice = FailureNotice();
    if (!notice.Failing.remove(Copy) || !notice.Failing.isEmpty())
        return;
    if (!notice.Status.isEmpty() && GetStatusText() == notice.Status)
        SetStatusText(QString());
    notice.Status.clear();
}

// How a document is named in those notices.
QString DocumentTitle(TChildForm* Form) {
    return Form->FName.startsWith(u'*') ? Form->Caption() : DisplayFileName(Form->FName);
}

// The base the window's document stands on now: its file's age as the window knows it, and the
// file's size when the file on disk still has that age.
QByteArray CurrentBase(const TChildForm* Form) {
    qint64 size = -1;
    if (Form->FAge != 0 && TChildForm::FileAgeOf(Form->FName) == Form->FAge)
        size = QFileInfo(Form->FName).size();
    return RecoveryBaseRecord(Form->FAge, size);
}

// The document's journal state, shared by every view of it.
TRecoveryJournalState& JournalOf(TChildForm* Form) {
    std::shared_ptr<TRecoveryJournalState> state = Form->RecoveryJournal;
    const QList<TChildForm*> views = Form->DocumentViews();
    for (TChildForm* view : views)
        if (!state && view->RecoveryJournal)
            state = view->RecoveryJournal;
    if (!state)
        state = std::make_shared<TRecoveryJournalState>();
    Form->RecoveryJournal = state;
    for (TChildForm* view : views)
        view->RecoveryJournal = state;
    return *state;
}

void ForgetJournal(TChildForm* Form) {
    TRecoveryJournalState& journal = JournalOf(Form);
    journal = TRecoveryJournalState();
}

// A failed copy or record: the next pass takes a full copy.
void JournalFailed(TChildForm* Form) {
    ForgetJournal(Form);
    Form->RecoveryRevision = ~quint64(0);
    Form->FlagIsDirty = true;
}

// The copy is encoded and written on the recovery writer's thread: a large document would
// hold the window for the whole encoding. Only the snapshot is taken here. A new journal
// follows the copy; a copy that could not be written leaves its window dirty for the next pass.
void WriteCopy(TChildForm* Form) {
    const QString copy = GetRecoveryFileName(Form->FName, Form->Caption());
    CreateRecoveryFolder(QFileInfo(copy).path());
    // The base goes first, in the copy's job: a copy is never left without its base.
    const QString baseFile = IsLocalDocumentName(Form->FName) ? RecoveryBaseName(copy) : QString();
    const QByteArray base = baseFile.isEmpty() ? QByteArray() : CurrentBase(Form);
    if (!baseFile.isEmpty())
        CreateRecoveryFolder(QFileInfo(baseFile).path());
    TEasyStrings& lines = Form->Editor()->Lines();
    Form->RecoveryRevision = lines.Revision();
    TEasyTextSnapshot snapshot = CopySnapshot(Form);
    lines.MarkChanges();
    TRecoveryJournalState& journal = JournalOf(Form);
    journal = TRecoveryJournalState();
    journal.Copy = copy;
    journal.File = std::make_shared<TRecoveryJournalState::TFile>();
    journal.File->Path = RecoveryJournalName(copy);
    journal.Open = snapshot.Encoding && EncodingKeepsJournal(*snapshot.Encoding);
    journal.CopyChars = lines.TextLength();
    journal.Encoding = snapshot.Encoding;
    journal.LineBreak = lines.LineBreak();
    journal.FinalLineBreak = lines.FinalLineBreak();
    journal.BaseAge = baseFile.isEmpty() ? -1 : Form->FAge;
    if (journal.Open)
        CreateRecoveryFolder(QFileInfo(journal.File->Path).path());
    QPointer<TChildForm> form(Form);
    const int lineCount = int(snapshot.Lines.size());
    BackgroundFileWriter().Do(
        [snapshot = std::move(snapshot), copy, file = journal.File, lineCount, keep = journal.Open,
         baseFile, base](QString& Error) {
            QByteArray bytes;
            bool fellBack = false;
            if (!SnapshotCopyBytes(snapshot, bytes, Error, &fellBack) ||
                (!baseFile.isEmpty() && !WriteFileAtomic(baseFile, base, true, Error)) ||
                !WriteFileAtomic(copy, bytes, true, Error))
                return false;
            BytesWritten += bytes.size();
            // A copy in UTF-8 in place of an encoding that cannot hold the text keeps no
            // journal: records in the document's encoding would not fit it.
            // The journal of the copy before goes: a crash now finds this copy alone (a journal
            // of another copy would not be replayed on it anyway).
            const QByteArray header =
                keep && !fellBack ? RecoveryJournalHeader(bytes, *snapshot.Encoding, lineCount,
                                                          snapshot.FinalLineBreak)
                                  : QByteArray();
            QString ignored;
            if (!header.isEmpty() && WriteFileAtomic(file->Path, header, true, ignored)) {
                BytesWritten += header.size();
                file->Encoding = snapshot.Encoding;
                file->Open = true;
            } else if (QFileInfo::exists(file->Path)) {
                QFile::remove(file->Path);
            }
            return true;
        },
        [form, copy, file = journal.File, title = DocumentTitle(Form)](const QString& Error,
                                                                       qint64 TookMs) {
            if (Error.isEmpty()) {
                ++Counts.Copies;
                RecoveryWriteDone(copy);
                if (form) {
                    // Every view: whichever the next pass comes to first waits.
                    for (TChildForm* view : form->DocumentViews())
                        view->RecoveryPassesToSkip = RecoveryPassesToWait(TookMs);
                    // No journal could follow this copy: the next change takes a full one.
                    TRecoveryJournalState& journal = JournalOf(form);
                    if (journal.File == file && !file->Open)
                        journal.Open = false;
                }
                return;
            }
            RecoveryWriteFailed(copy, title, Error);
            if (form)
                JournalFailed(form);
        });
}

// The file's age moved on under a copy whose text did not (a reload that kept the edits, an
// outside change answered): the copy's base follows, so that the next start asks about the file
// only when it changed after that.
void WriteBase(TChildForm* Form) {
    TRecoveryJournalState& journal = JournalOf(Form);
    journal.BaseAge = Form->FAge;
    const QString baseFile = RecoveryBaseName(journal.Copy);
    CreateRecoveryFolder(QFileInfo(baseFile).path());
    BackgroundFileWriter().Do(
        [baseFile, base = CurrentBase(Form)](QString& Error) {
            return WriteFileAtomic(baseFile, base, true, Error);
        },
        [form = QPointer<TChildForm>(Form), copy = journal.Copy,
         title = DocumentTitle(Form)](const QString& Error, qint64) {
            if (Error.isEmpty()) {
                RecoveryWriteDone(copy);
                return;
            }
            RecoveryWriteFailed(copy, title, Error);
            if (form)
                JournalFailed(form);
        });
}

// The lines changed since the last copy or record, as one record of the journal; false when
// the journal cannot take them (the next copy is a full one).
bool AppendRecord(TChildForm* Form) {
    TRecoveryJournalState& journal = JournalOf(Form);
    TEasyStrings& lines = Form->Editor()->Lines();
    const TEncodingPtr encoding = Form->TextEncoding ? Form->TextEncoding : lines.Encoding();
    int first = 0, tail = 0, marked = 0;
    if (!journal.Open || !journal.File ||
        journal.Copy != GetRecoveryFileName(Form->FName, Form->Caption()) ||
        journal.Encoding != encoding || journal.LineBreak != lines.LineBreak() ||
        journal.FinalLineBreak != lines.FinalLineBreak() ||
        !lines.ChangesSinceMark(first, tail, marked))
        return false;
    const int count = lines.Count();
    // A change at the end may give the line before it a break or take it away.
    if (tail == 0 && first > 0)
        --first;
    const int old = marked - tail - first;
    const int fresh = count - tail - first;
    QString text;
    for (int i = first; i < first + fresh; ++i) {
        // A break inside a line would split it on the way back.
        const QStringView line = lines.GetStrView(i);
        if (line.contains(u'\r') || line.contains(u'\n'))
            return false;
    }
    // So would a line ending in a lone CR before an empty line ending in LF: the two read back
    // as one line ending in CR LF.
    for (int i = std::max(first - 1, 0); i <= first + fresh && i + 1 < count; ++i)
        if (lines.LineBreakOf(i) == lbCR && lines.GetLength(i + 1) == 0 &&
            lines.LineBreakOf(i + 1) == lbLF && (i + 2 < count || lines.FinalLineBreak()))
            return false;
    lines.AppendSavedLines(text, first, first + fresh);
    // Typed characters the document's encoding cannot hold: the full copy keeps them (in
    // UTF-8 with its mark).
    bool encodable = true;
    encoding->Encode(text, &encodable);
    if (!encodable)
        return false;
    lines.MarkChanges();
    Form->RecoveryRevision = lines.Revision();
    ++journal.Records;
    journal.Chars += text.size();
    QPointer<TChildForm> form(Form);
    const bool endsWithBreak = first + fresh < count || lines.FinalLineBreak();
    BackgroundFileWriter().Do(
        [file = journal.File, first, old, fresh, endsWithBreak,
         text = std::move(text)](QString& Error) {
            if (!file->Open) {
                Error = QStringLiteral("The journal was not begun.");
                return false;
            }
            bool ok = true;
            const QByteArray bytes = file->Encoding->Encode(text, &ok);
            if (!ok) {
                // The copy's encoding cannot hold what was typed: the next copy is a full one,
                // in UTF-8 with its mark.
                file->Open = false;
                Error = QStringLiteral("The text holds characters that cannot be written in %1.")
                            .arg(file->Encoding->EncodingName());
                return false;
            }
            const QByteArray record =
                RecoveryJournalRecord(first, old, fresh, endsWithBreak, bytes);
            QFile out(file->Path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Append) ||
                out.write(record) != record.size() || !out.flush() ||
                ::fdatasync(out.handle()) != 0) {
                // What follows would be written against a record that may be missing.
                file->Open = false;
                Error = out.errorString();
                return false;
            }
            BytesWritten += record.size();
            ++RecordsWritten;
            return true;
        },
        [form, file = journal.File, copy = journal.Copy,
         title = DocumentTitle(Form)](const QString& Error, qint64) {
            if (Error.isEmpty()) {
                RecoveryWriteDone(copy);
                return;
            }
            RecoveryWriteFailed(copy, title, Error);
            if (form && JournalOf(form).File == file)
                JournalFailed(form);
        });
    return true;
}

// The journal grew as large as a good part of the copy: a full copy is cheaper to read back.
bool JournalTooLong(const TRecoveryJournalState& Journal) {
    return Journal.Chars > std::max<qint64>(RecoveryJournalChars, Journal.CopyChars / 4);
}

// An unmodified document (saved, or its changes undone) keeps no copy: one left from an
// earlier pass would bring back text the user no longer has.
void DropCopy(TChildForm* Form) {
    Form->RecoveryRevision = ~quint64(0);
    if (!QFileInfo::exists(RecoveryFolder()))
        return;
    RemoveRecoveryCopy(Form);
}

// Whether Name, a file's path below the recovery folder, is a document's copy: not a list, a
// journal or a base.
bool IsRecoveryCopyName(const QString& Name) {
    return Name != TabsList && Name != LayoutList && Name != EndedMark &&
           !Name.startsWith(QLatin1String("@journal/")) &&
           !Name.startsWith(QLatin1String("@base/"));
}

// Whether the folder holds a document's copy, not only the lists.
bool HoldsRecoveryCopies() {
    const QString folder = RecoveryFolder();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = file.mid(folder.size());
        if (IsRecoveryCopyName(name))
            return true;
    }
    return false;
}

// The documents of the recovery list Tabs that hold unsaved text (a copy), as the person knows
// them: a file by its path, an untitled document by its caption.
QStringList UnsavedDocuments(const QString& Tabs) {
    QStringList names;
    for (const TRecoveryListEntry& entry : ReadRecoveryList(Tabs)) {
        if (entry.Copy.isEmpty())
            continue;
        names << (entry.Name.startsWith(u'*')        ? entry.Caption
                  : IsRemoteDocumentName(entry.Name) ? DisplayFileName(entry.Name)
                                                     : entry.Name);
    }
    if (names.size() > ListedUnsaved) {
        const qsizetype more = names.size() - (ListedUnsaved - 1);
        names.resize(ListedUnsaved - 1);
        names << MoreUnsavedText.arg(more);
    }
    return names;
}

// The copies of the recovery folder with their journals replayed: a kept set holds each
// document's text as plain bytes a person can open. A copy whose text could not be written out
// keeps its journal beside it.
void WriteOutJournals() {
    const QString folder = RecoveryFolder();
    bool all = true;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString copy = it.next();
        const QString journal = RecoveryJournalName(copy);
        if (!IsRecoveryCopyName(copy.mid(folder.size())) || !QFileInfo(journal).isFile())
            continue;
        QByteArray bytes;
        QString error;
        if (ReadRecoveredBytes(copy, bytes, error) && WriteFileAtomic(copy, bytes, true, error))
            QFile::remove(journal);
        else
            all = false;
    }
    if (all)
        DeleteFolderTree(folder + QStringLiteral("@journal"));
    DeleteFolderTree(folder + QStringLiteral("@base"));
}

// A declined set: the time it was declined, and a number after it for a second set within
// the same second.
struct TDeclinedSet {
    QString Stamp;
    int Number;
    QString Path;
};

// The declined sets kept, oldest first.
std::vector<TDeclinedSet> DeclinedSets() {
    static const QRegularExpression name(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d)(-(\\d+))?$"));
    std::vector<TDeclinedSet> sets;
    const QString folder = DeclinedRecoveryFolder();
    for (const QString& entry :
         QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (m.hasMatch())
            sets.push_back({m.captured(1), m.captured(3).isEmpty() ? 1 : m.captured(3).toInt(),
                            folder + entry + u'/'});
    }
    std::sort(sets.begin(), sets.end(), [](const TDeclinedSet& A, const TDeclinedSet& B) {
        return A.Stamp != B.Stamp ? A.Stamp < B.Stamp : A.Number < B.Number;
    });
    return sets;
}

// The folder of a declined set not made yet: named by the time, so that the sets sort in the
// order they were declined; numbered past the sets of the same second.
QString NewDeclinedSet() {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    int number = 0;
    for (const TDeclinedSet& set : DeclinedSets())
        if (set.Stamp == stamp)
            number = std::max(number, set.Number);
    return DeclinedRecoveryFolder() + stamp +
           (number == 0 ? QString() : u'-' + QString::number(number + 1));
}

// The recovery folder moved aside to Set, whole, with the sets before it but the last few.
bool KeepDeclinedSet(const QString& Set, QString& Error) {
    const QString folder = DeclinedRecoveryFolder();
    CreatePrivateFolder(folder, folder);
    WriteOutJournals();
    const QByteArray from = QFile::encodeName(QDir::cleanPath(RecoveryFolder()));
    if (::rename(from.constData(), QFile::encodeName(Set).constData()) != 0) {
        Error = qt_error_string(errno);
        return false;
    }
    const std::vector<TDeclinedSet> sets = DeclinedSets();
    for (size_t i = 0; i + KeptDeclinedSets < sets.size(); ++i)
        DeleteFolderTree(sets[i].Path);
    return true;
}

} // namespace

QString DeclinedRecoveryFolder() {
    return StateFolder() + QStringLiteral("Declined recovery/");
}

TRecoveryCounts RecoveryCounts() {
    TRecoveryCounts counts = Counts;
    counts.Records = RecordsWritten;
    counts.Bytes = BytesWritten;
    return counts;
}

void RemoveRecoveryCopy(TChildForm* Form) {
    Form->RecoveryRevision = ~quint64(0);
    ForgetJournal(Form);
    // The journal first: a journal is never left without its copy.
    const QString copy = GetRecoveryFileName(Form->FName, Form->Caption());
    BackgroundFileWriter().Remove(RecoveryJournalName(copy));
    BackgroundFileWriter().Remove(copy);
    // The base last: a copy is never left without the base it stands on.
    BackgroundFileWriter().Remove(RecoveryBaseName(copy));
    // A copy no longer kept cannot be failing.
    RecoveryWriteDone(copy);
}

void FinishRecoveryWrites() {
    BackgroundFileWriter().Flush();
    // The outcomes are told through the event loop; a test or the end of the program wants
    // them now.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
}

bool RecoveryCopyBytes(TChildForm* Form, QByteArray& Bytes, QString& Error) {
    return SnapshotCopyBytes(CopySnapshot(Form), Bytes, Error);
}

void NoteRecoveryChange(TChildForm* Form, TEasyEditSourceStates State) {
    if (!State.Contains(csEdit) && !State.Contains(csModifiedChanged) &&
        !State.Contains(csPositionChanged) && !State.Contains(csBookMarkChanged) &&
        !State.Contains(csVisibleChanged))
        return;
    for (TChildForm* f : Form->DocumentViews())
        f->FlagIsDirty = true;
}

void WatchForRecovery(TChildForm* Form) {
    const auto before = Form->Editor()->OnSourceChanged;
    Form->Editor()->OnSourceChanged = [Form, before](TCustomEasyEdit* Sender,
                                                     TEasyEditSourceStates State) {
        if (before)
            before(Sender, State);
        NoteRecoveryChange(Form, State);
    };
}

void SaveRecoveryFiles(TDockSite* Site, bool Now) {
    if (!AppSettings.CrashRecovery)
        return;
    QSet<const TEasyEditSource*> done;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* form = ChildFormManager->GetChild(i);
        if (!form->EditSource())
            continue;
        // Whether or not anything else changed.
        if (form->Editor()->Modified()) {
            if (const TRecoveryJournalState& journal = JournalOf(form);
                !journal.Copy.isEmpty() && journal.BaseAge >= 0 && journal.BaseAge != form->FAge)
                WriteBase(form);
        }
        if (!form->FlagIsDirty)
            continue;
        // A second view: its document was looked at through the first one.
        if (done.contains(form->EditSource())) {
            form->FlagIsDirty = false;
            continue;
        }
        try {
            if (form->Editor()->Modified()) {
                const TRecoveryJournalState& journal = JournalOf(form);
                const bool changed = form->RecoveryRevision != form->Editor()->Lines().Revision();
                // Caret moves, bookmarks and folds alone leave the copy as it is.
                if (!changed && journal.Records == 0) {
                    done.insert(form->EditSource());
                    form->FlagIsDirty = false;
                    continue;
                }
                const bool due = Now || form->RecoveryPassesToSkip <= 0;
                if (!due)
                    --form->RecoveryPassesToSkip;
                // The lines changed go to the journal; a full copy, once it is due, when the
                // journal grew long, when it cannot take the change, or when the session
                // ends. A pause in the typing writes nothing: the journal already holds every
                // change, and a full copy of a large document at each pause would cost a write
                // of the whole text for every key typed slowly. The window stays dirty until
                // a pass finds nothing new, and its other views with it.
                const bool longJournal = JournalTooLong(journal);
                const bool record = changed && !(due && (Now || longJournal)) && AppendRecord(form);
                if (!record && due && (changed || Now || longJournal))
                    WriteCopy(form);
                done.insert(form->EditSource());
                if (record || !due)
                    continue;
            } else {
                SaveFileMemory(form, true);
                DropCopy(form);
            }
            done.insert(form->EditSource());
            form->FlagIsDirty = false;
        } catch (const std::exception& e) {
            // The window stays dirty: the next pass tries again.
            RecoveryWriteFailed(GetRecoveryFileName(form->FName, form->Caption()),
                                DocumentTitle(form), QString::fromUtf8(e.what()));
        }
    }
    if (ChildFormManager->FormCount() == 0) {
        QFile::remove(RecoveryList(TabsList));
        QFile::remove(RecoveryList(LayoutList));
        FlagTabsChanged = false;
        FlagRecoveryLayoutChanged = false;
        return;
    }
    // A list that could not be written is tried again at the next pass: without "tabs.dat" the
    // next start would not even offer the copies.
    if (FlagTabsChanged) {
        const QString tabs = GetRecoveryFileName(TabsList, QString());
        try {
            SaveFileList(tabs, true, true);
            FlagTabsChanged = false;
            ++Counts.Lists;
            RecoveryWriteDone(tabs);
        } catch (const std::exception& e) {
            RecoveryWriteFailed(tabs, QStringLiteral("the list of open documents"),
                                QString::fromUtf8(e.what()));
        }
    }
    if (FlagRecoveryLayoutChanged && Site) {
        const QString layout = GetRecoveryFileName(LayoutList, QString());
        try {
            ChildFormManager->SaveDocumentLayoutFile(layout, Site->SpaceZone(), true);
            FlagRecoveryLayoutChanged = false;
            ++Counts.Lists;
            RecoveryWriteDone(layout);
        } catch (const std::exception& e) {
            RecoveryWriteFailed(layout, QStringLiteral("the document layout"),
                                QString::fromUtf8(e.what()));
        }
    }
}

void MarkSessionEnded() {
    if (!QFileInfo::exists(RecoveryList(TabsList)))
        return;
    QString error;
    if (!WriteFileAtomic(GetRecoveryFileName(EndedMark, QString()), QByteArray(), true, error))
        qWarning("The end of the session was not noted: %s", qPrintable(error));
}

bool OfferRecovery(TDockSite* Site, const QString& LastFront) {
    if (!AppSettings.CrashRecovery)
        return false;
    const QString tabs = RecoveryList(TabsList);
    if (!QFileInfo::exists(tabs))
        return false;
    // From now on the passes write the list of this run's documents.
    FlagTabsChanged = true;
    // A session ended by a logout comes back as it was; only documents kept unsaved are worth
    // a question, and nothing went wrong to be blamed. Anything else did not end properly.
    const bool ended = QFileInfo(RecoveryList(EndedMark)).isFile();
    const bool copies = HoldsRecoveryCopies();
    const QString set = copies ? NewDeclinedSet() : QString();
    QString question = ended ? RestoreSessionQuestion : strLoadRecovery;
    if (copies) {
        if (const QStringList names = UnsavedDocuments(tabs); !names.isEmpty())
            question += UnsavedListText.arg(names.join(QStringLiteral("\r\n")));
        question += KeepAsideText.arg(set);
    }
    bool load = (ended && !copies) ||
                AskDocumentQuestion(question, QMessageBox::Information,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    FinishRecoveryWrites();
    if (!load && copies) {
        QString error;
        if (KeepDeclinedSet(set, error)) {
            SetStatusText(KeptStatus.arg(set), true);
            return false;
        }
        // Nothing is thrown away unasked.
        load = AskDocumentQuestion(NotKeptQuestion.arg(set, error), QMessageBox::Warning,
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes;
    }
    if (load) {
        // The layout is read now: the folder goes before the zones are restored.
        QByteArray layout;
        if (QFileInfo::exists(RecoveryList(LayoutList))) {
            try {
                layout = ReadRegularFile(RecoveryList(LayoutList), TDockZoneStreamer::MaxFileSize);
            } catch (const std::exception& e) {
                qWarning("The recovery layout was not read: %s", e.what());
            }
        }
        BeginRecentListsUpdate();
        LoadFileList(tabs, true);
        EndRecentListsUpdate();
        // The document in front at the logout is in front again; after a crash the one the
        // restored zones show.
        LoadDocumentLayoutLater(Site, std::move(layout), ended ? LastFront : QString());
    }
    FinishRecoveryWrites();
    DeleteFolderTree(RecoveryFolder());
    return load;
}
