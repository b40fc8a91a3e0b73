// Crash recovery and backups around the document windows: the recovery pass writes what the
// saves would write, the next start brings the documents back as they were, the lists follow
// the open documents, copies come only from the recovery folder, and a save backs up the old
// file first or not at all.
#include "documents/recovery.h"

#include "documents/filelists.h"
#include "documents/recoveryjournal.h"
#include "documents/tests/documenttesting.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/documenttext.h"
#include "shell/globalsettings.h"
#include "shell/statustexts.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

QByteArray Utf16LE(const QString& Text) {
    return QByteArray("\xFF\xFE") +
           QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

class Recovery : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        AppSettings.CrashRecovery = true;
        // As the program sets up every document window.
        OnDocumentWindowCreated = [](TChildForm* Form) { WatchForRecovery(Form); };
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages.append(Text); });
    }
    void TearDown() override {
        SetErrorMessageHandler({});
        OnDocumentWindowCreated = nullptr;
        FlagRecoveryLayoutChanged = false;
        DocumentTest::TearDown();
    }
    // A file opened as the program opens files, then typed into at its start.
    TChildForm* OpenTyped(const QString& Name, const QByteArray& Bytes, const QString& Typed) {
        const QString path = File(Name, Bytes);
        EXPECT_TRUE(OpenFile(path, false));
        TChildForm* f = FindDocumentByFileName(path);
        if (f && !Typed.isEmpty())
            f->Editor()->InsertTypedText(Typed);
        return f;
    }
    // The crash: the windows go without a word, the recovery folder stays; the next start is
    // offered its documents back and answers Yes.
    bool CrashAndTakeBack() {
        FlagNoToAll = true;
        CloseAll();
        FlagNoToAll = false;
        Answers = {QMessageBox::Yes};
        return OfferRecovery(Site());
    }
    static QString Copy(TChildForm* Form) {
        return GetRecoveryFileName(Form->FName, Form->Caption());
    }
    // What the next start reads back for Form: its copy with the journal replayed.
    static QByteArray Recovered(TChildForm* Form) {
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(ReadRecoveredBytes(Copy(Form), bytes, error)) << error.toStdString();
        return bytes;
    }
    // What a full copy of Form's text holds now.
    static QByteArray Latest(TChildForm* Form) {
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(RecoveryCopyBytes(Form, bytes, error)) << error.toStdString();
        return bytes;
    }
    // A pass as if every earlier copy had been written quickly: how fast the disk was on a busy
    // machine must not decide which pass writes a copy (ACostlyCopyWaitsItsPasses tests that).
    void Pass() {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            ChildFormManager->GetChild(i)->RecoveryPassesToSkip = 0;
        SaveRecoveryFiles(Site());
        FinishRecoveryWrites();
    }
    static QString Tabs() { return RecoveryFolder() + u"tabs.dat"_s; }
    static QString Layout() { return RecoveryFolder() + u"layout.dat"_s; }

    QStringList Messages;
};

// Three modified documents (UTF-16 with CR LF breaks, one without a final break, an untitled
// one) and an unmodified one; the run "crashes" (the windows go without a clean close), and the
// next start brings the modified ones back, which then save to the bytes they held.
TEST_F(Recovery, DocumentsComeBackAsTheyWere) {
    TChildForm* wide = OpenTyped(u"wide.txt"_s, Utf16LE(u"Grüße\r\n日本\r\n"_s), u"X"_s);
    TChildForm* open = OpenTyped(u"open.php"_s, "<?php\necho 1;", u"// "_s);
    TChildForm* saved = OpenTyped(u"saved.php"_s, "<?php\n", QString());
    TChildForm* untitled = NewDocument(u"*.css"_s, u"a {}\r\n"_s, true);
    ASSERT_TRUE(wide && open && saved && untitled);
    const QString wideName = wide->FName, openName = open->FName;
    const QString untitledCaption = untitled->Caption();
    const struct {
        TChildForm* Form;
        QByteArray Bytes;
    } expected[] = {
        {wide, Utf16LE(u"XGrüße\r\n日本\r\n"_s)},
        {open, "// <?php\necho 1;"},
        {untitled, "a {}"},
    };

    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Form->Caption().toStdString());
        EXPECT_EQ(ReadFile(Copy(e.Form)), e.Bytes);
        EXPECT_EQ(QFile::permissions(Copy(e.Form)) & 0x0077, 0) << "readable by others";
    }
    EXPECT_FALSE(QFile::exists(Copy(saved)));
    EXPECT_EQ(ReadFile(Tabs()), (wideName + u"\r\n"_s + openName + u"\r\n"_s + saved->FName +
                                 u"\r\n*.css;"_s + untitledCaption + u"\r\n"_s)
                                    .toUtf8());
    // Nothing changed since: the next pass writes nothing.
    const TRecoveryCounts before = RecoveryCounts();
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_EQ(RecoveryCounts().Copies, before.Copies);
    EXPECT_EQ(RecoveryCounts().Lists, before.Lists);

    // The crash: the windows go, the recovery folder stays. The question names the documents
    // that hold unsaved text, and only those.
    const QString savedName = saved->FName;
    ASSERT_TRUE(CrashAndTakeBack());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(strLoadRecovery)) << Asked[0].toStdString();
    for (const QString& name : {wideName, openName, untitledCaption})
        EXPECT_TRUE(Asked[0].contains(name)) << name.toStdString();
    EXPECT_FALSE(Asked[0].contains(savedName)) << Asked[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));
    ASSERT_EQ(ChildFormManager->FormCount(), 4);
    for (int i = 0; i < 4; ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        EXPECT_EQ(f->Editor()->Modified(), i != 2) << i;
    }
    TChildForm* back = ChildFormManager->GetChild(3);
    EXPECT_EQ(back->FName, u"*.css"_s);
    EXPECT_EQ(back->Caption(), untitledCaption);
    EXPECT_EQ(back->Editor()->Lines().Get(0), u"a {}"_s);
    // Saved, the titled ones write exactly what they held before the crash.
    for (int i = 0; i < 2; ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        ASSERT_TRUE(f->SaveFile(f->FName, false));
        EXPECT_EQ(ReadFile(f->FName), expected[i].Bytes) << f->FName.toStdString();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

// While the typing goes on, a pass writes the lines it changed to the copy's journal, not the
// copy; the copy is written whole once a pass finds no change. At every pass the copy with its
// journal replayed is exactly what a full copy would hold: edits anywhere (lines added and
// removed, at the end with and without a final break), undo, a change the encoding cannot hold,
// the text replaced, across the copies written whole. Seeded: the seed is in the trace.
TEST_F(Recovery, TheJournalBringsBackTheLatestTextAtEveryPass) {
    const struct {
        const char* Name;
        QByteArray Bytes;
        QString Insertable; // characters the edits draw from
        // Most passes write a record. Not where the encoding cannot hold what is typed (the
        // copies go whole), nor with lone CRs among the breaks: a typed CR LF after one can join
        // it to the next line's LF, which only a whole copy keeps, and on some seeds that
        // happens early enough to leave few passes to the journal.
        bool Journaled;
    } documents[] = {
        {"lf.php", "<?php\necho 1;\n$a = 2;\n", u"ab; ü€"_s, true},
        {"crlf16.txt", Utf16LE(u"Grüße\r\n日本\r\nzwei\r\n"_s), u"xy日 "_s, true},
        {"nofinal.txt", "one\ntwo\nthree", u"kl"_s, true},
        {"mixed.txt", "one\r\ntwo\nthree\rfour\n", u"m "_s, false},
        {"legacy.txt", "caf\xE9\nna\xEFve\n", u"é x"_s, true},
        {"unheld.txt", "caf\xE9\nna\xEFve\n", u"é日x"_s, false},
    };
    // RECOVERY_SEED repeats a run.
    const quint32 seed = qEnvironmentVariableIsSet("RECOVERY_SEED")
                             ? qgetenv("RECOVERY_SEED").toUInt()
                             : QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    for (const auto& d : documents) {
        SCOPED_TRACE(d.Name);
        TChildForm* f = OpenTyped(QString::fromLatin1(d.Name), d.Bytes, u"1"_s);
        ASSERT_TRUE(f);
        TCustomEasyEdit* editor = f->Editor();
        Pass();
        ASSERT_EQ(Recovered(f), Latest(f));
        const TRecoveryCounts start = RecoveryCounts();
        int fromJournal = 0;
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            const int len = editor->GetTextLen();
            const int kind = int(random.bounded(8));
            const int copiesBefore = RecoveryCounts().Copies;
            if (kind == 0) {
                editor->Undo();
            } else if (kind == 1) {
                // Nothing typed for a pass: nothing is written, the journal holds it all.
            } else {
                const int at = int(random.bounded(len + 1));
                editor->SetSelStart(at);
                if (kind <= 3)
                    editor->SetSelLength(int(random.bounded(std::min(len - at, 12) + 1)));
                QString text;
                for (int n = int(random.bounded(5)); n > 0; --n) {
                    const int c = int(random.bounded(d.Insertable.size() + 1));
                    text += c == d.Insertable.size() ? u"\r\n"_s : d.Insertable.mid(c, 1);
                }
                if (kind == 4) // at the very end
                    editor->SetSelStart(editor->GetTextLen());
                editor->SetSelText(text);
            }
            Pass();
            if (kind == 1) {
                EXPECT_EQ(RecoveryCounts().Copies, copiesBefore);
            }
            // Undone to what the file holds: no copy.
            if (!editor->Modified()) {
                EXPECT_FALSE(QFile::exists(Copy(f)));
                continue;
            }
            const QByteArray latest = Latest(f);
            ASSERT_EQ(Recovered(f), latest);
            if (ReadFile(Copy(f)) != latest)
                ++fromJournal;
        }
        // Most passes wrote a record, not the copy, and the records came back.
        const TRecoveryCounts end = RecoveryCounts();
        if (d.Journaled) {
            EXPECT_GT(end.Records - start.Records, 10);
            EXPECT_GT(fromJournal, 10);
            EXPECT_LT(end.Copies - start.Copies, 40);
        }

        // The text replaced whole (a tool's result put in): a full copy, and the journal goes on.
        ReloadDocumentText(f, u"replaced\r\ntext\r\n"_s, true, false, true);
        Pass();
        EXPECT_EQ(Recovered(f), Latest(f));
        editor->SetSelStart(0);
        editor->SetSelText(u"again "_s);
        Pass();
        ASSERT_EQ(Recovered(f), Latest(f));
        ASSERT_NE(ReadFile(Copy(f)), Latest(f));

        // The crash: the next start brings the document back from its copy and journal.
        const QByteArray before = Latest(f);
        const QString name = f->FName;
        FlagTabsChanged = true;
        Pass();
        ASSERT_TRUE(CrashAndTakeBack());
        ASSERT_EQ(ChildFormManager->FormCount(), 1);
        TChildForm* back = ChildFormManager->GetChild(0);
        EXPECT_EQ(back->FName, name);
        EXPECT_TRUE(back->Editor()->Modified());
        EXPECT_EQ(Latest(back), before);
        CloseAll();
        Asked.clear();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

// A journal is replayed only on the copy it follows and only as far as its records are whole:
// a record cut short by the crash is left out with everything after it, and a journal left from
// an earlier copy (a crash between the new copy and its new journal) is not replayed on the new
// one.
TEST_F(Recovery, AJournalIsReplayedOnlyOnItsCopyAndOnlyAsFarAsItIsWhole) {
    TChildForm* f = OpenTyped(u"page.php"_s, "<?php\necho 1;\n", u"a"_s);
    ASSERT_TRUE(f);
    Pass();
    const QByteArray copy = ReadFile(Copy(f));
    f->Editor()->InsertTypedText(u"b"_s);
    Pass();
    const QByteArray afterB = Latest(f);
    f->Editor()->InsertTypedText(u"c"_s);
    Pass();
    ASSERT_EQ(Recovered(f), Latest(f));
    ASSERT_EQ(ReadFile(Copy(f)), copy);
    const QString journal = RecoveryJournalName(Copy(f));
    const QByteArray records = ReadFile(journal);
    const struct {
        const char* Case;
        QByteArray Journal;
        QByteArray Expected;
    } cases[] = {
        {"whole", records, Latest(f)},
        {"last record cut short", records.chopped(2), afterB},
        {"last record damaged", records.chopped(1) + char(records.back() ^ 1), afterB},
        {"header damaged", char(records[0] ^ 1) + records.mid(1), copy},
        {"header only", records.left(28), copy},
        {"empty", QByteArray(), copy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        WriteFile(journal, c.Journal);
        EXPECT_EQ(Recovered(f), c.Expected);
    }
    WriteFile(journal, records);
    // A pass without a change writes nothing: the journal holds the typing.
    Pass();
    EXPECT_EQ(ReadFile(Copy(f)), copy);
    EXPECT_EQ(ReadFile(journal), records);
    // The session's end: the copy is written whole and a new journal begins.
    f->FlagIsDirty = true;
    SaveRecoveryFiles(Site(), true);
    FinishRecoveryWrites();
    EXPECT_EQ(ReadFile(Copy(f)), Latest(f));
    const QByteArray fresh = ReadFile(journal);
    EXPECT_LT(fresh.size(), records.size());
    // The journal of the copy before, put back beside the new copy, is not replayed on it.
    WriteFile(journal, records);
    EXPECT_EQ(Recovered(f), Latest(f));
    WriteFile(journal, fresh);
    // Saved, the document keeps neither copy nor journal.
    ASSERT_TRUE(f->SaveFile(f->FName, false));
    RemoveRecoveryCopy(f);
    FinishRecoveryWrites();
    EXPECT_FALSE(QFile::exists(Copy(f)));
    EXPECT_FALSE(QFile::exists(journal));
}

// Text typed into a legacy-page document that the page cannot hold: the save refuses it, the
// copy keeps it (in UTF-8 with its mark) and it comes back whole.
TEST_F(Recovery, TextTheEncodingCannotHoldIsCopiedAllTheSame) {
    TChildForm* f = OpenTyped(u"menu.txt"_s, "caf\xE9\n", u"日本 "_s);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->TextEncoding->CodePage(), 1252);
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_FALSE(f->FlagIsDirty);
    EXPECT_EQ(ReadFile(Copy(f)), "\xEF\xBB\xBF" + u"日本 café\n"_s.toUtf8());
    const QString name = f->FName;
    ASSERT_TRUE(CrashAndTakeBack());
    ASSERT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_EQ(ChildFormManager->GetChild(0)->FName, name);
    EXPECT_EQ(ChildFormManager->GetChild(0)->Editor()->Lines().Get(0), u"日本 café"_s);
}

TEST_F(Recovery, NoAndSwitchedOffOfferNothingAgain) {
    const QString page = File(u"page.php"_s);
    OpenTyped(u"edited.php"_s, "<?php\n", u"// "_s);
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    ASSERT_TRUE(QFile::exists(Tabs()));

    // Switched off: no question, and the data stays for a run that has it on.
    AppSettings.CrashRecovery = false;
    EXPECT_FALSE(OfferRecovery(Site()));
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(QFile::exists(Tabs()));
    // ... and a pass writes nothing.
    QFile::remove(Tabs());
    ChildFormManager->GetChild(0)->Editor()->InsertTypedText(u"x"_s);
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_FALSE(QFile::exists(Tabs()));

    AppSettings.CrashRecovery = true;
    FlagTabsChanged = true;
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    ASSERT_TRUE(QFile::exists(Tabs()));
    const int open = ChildFormManager->FormCount();
    Answers = {QMessageBox::No};
    EXPECT_FALSE(OfferRecovery(Site()));
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(ChildFormManager->FormCount(), open);
    EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));
    EXPECT_FALSE(OfferRecovery(Site()));
    EXPECT_EQ(Asked.size(), 1);
    Q_UNUSED(page);
}

// The pass follows the documents: a copy that could not be written is tried again, a document
// no longer modified loses its copy, the zones are written when they changed, and with the
// last document closed both lists go, so that a crash then offers nothing.
TEST_F(Recovery, PassFollowsTheDocuments) {
    TChildForm* f = OpenTyped(u"page.php"_s, "<?php\n", u"// "_s);
    ASSERT_TRUE(f);
    // A folder where the copy belongs: the window stays dirty, and the person is told, as a
    // failed save is told: in the status bar at every failure, once in a message naming the
    // recovery folder. Once the copy is written the status text goes.
    QDir().mkpath(Copy(f));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        SetStatusText(QString());
        SaveRecoveryFiles(Site());
        FinishRecoveryWrites();
        Settle();
        EXPECT_TRUE(f->FlagIsDirty);
        EXPECT_TRUE(GetStatusText().contains(u"page.php"_s) &&
                    GetStatusText().contains(RecoveryFolder()))
            << GetStatusText().toStdString();
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked[0].contains(RecoveryFolder()) && Asked[0].contains(u"crash"_s))
            << Asked[0].toStdString();
    }
    Asked.clear();
    QDir(Copy(f)).removeRecursively();
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_FALSE(f->FlagIsDirty);
    EXPECT_EQ(ReadFile(Copy(f)), "// <?php\n");
    EXPECT_EQ(GetStatusText(), QString());

    // Every view of a document hears of its changes.
    TChildForm* second = DuplicateActiveDocument(0);
    ASSERT_TRUE(second);
    second->FlagIsDirty = f->FlagIsDirty = false;
    NoteRecoveryChange(second, TEasyEditSourceStates{csPositionChanged});
    EXPECT_TRUE(f->FlagIsDirty && second->FlagIsDirty);
    second->CloseForm();
    Settle();

    // Undone to what the file holds: the copy would bring back text the user no longer has.
    f->Editor()->SetModified(false);
    f->FlagIsDirty = true;
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_FALSE(QFile::exists(Copy(f)));

    FlagRecoveryLayoutChanged = true;
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_TRUE(ReadFile(Layout()).contains("zonelist"));
    ASSERT_TRUE(QFile::exists(Tabs()));

    f->CloseForm();
    Settle();
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_FALSE(QFile::exists(Tabs()));
    EXPECT_FALSE(QFile::exists(Layout()));
    EXPECT_FALSE(OfferRecovery(Site()));
    EXPECT_TRUE(Asked.isEmpty());
}

// A copy that took the writer long (a huge document) is not written again at every pass: the
// window waits the passes its last copy earned, staying dirty meanwhile, and so does its other
// view; the end of a session writes it at once all the same.
TEST_F(Recovery, ACostlyCopyWaitsItsPasses) {
    const struct {
        qint64 TookMs;
        int Passes;
    } waits[] = {{0, 0}, {99, 0}, {100, 1}, {340, 3}, {1000, 10}, {3600000, 100}};
    for (const auto& w : waits)
        EXPECT_EQ(RecoveryPassesToWait(w.TookMs), w.Passes) << w.TookMs;

    TChildForm* f = OpenTyped(u"big.php"_s, "<?php\n", u"a"_s);
    ASSERT_TRUE(f);
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    ASSERT_EQ(ReadFile(Copy(f)), "a<?php\n");
    TChildForm* second = DuplicateActiveDocument(0);
    ASSERT_TRUE(second);

    // As after a copy of a third of a second, which both views of the document are told; the
    // text put in whole (a tool's result) is a change the journal cannot take.
    f->RecoveryPassesToSkip = second->RecoveryPassesToSkip = RecoveryPassesToWait(340);
    ReloadDocumentText(f, u"ab<?php\n"_s, true, false, true);
    for (int pass = 0; pass < 3; ++pass) {
        SaveRecoveryFiles(Site());
        FinishRecoveryWrites();
        EXPECT_EQ(ReadFile(Copy(f)), "a<?php\n") << pass;
        EXPECT_TRUE(f->FlagIsDirty) << pass;
    }
    SaveRecoveryFiles(Site());
    FinishRecoveryWrites();
    EXPECT_EQ(ReadFile(Copy(f)), "ab<?php\n");
    EXPECT_FALSE(f->FlagIsDirty);

    f->RecoveryPassesToSkip = second->RecoveryPassesToSkip = 5;
    f->Editor()->InsertTypedText(u"c"_s);
    SaveRecoveryFiles(Site(), true);
    FinishRecoveryWrites();
    EXPECT_EQ(ReadFile(Copy(f)), Latest(f));
    EXPECT_TRUE(ReadFile(Copy(f)).contains('c'));
    second->CloseForm();
    Settle();
}

// A copy that leads out of the recovery folder was not written by the pass: it is not opened,
// and a titled document then comes from its own file.
TEST_F(Recovery, CopiesComeOnlyFromTheRecoveryFolder) {
    const QString page = File(u"page.php"_s, "<?php // on disk\n");
    const QString planted = File(u"planted.txt"_s, "planted text\n");
    const QString copy = GetRecoveryFileName(page, QString());
    const QString untitled = GetRecoveryFileName(u"*.php"_s, u"Untitled4.php"_s);
    QDir().mkpath(QFileInfo(copy).path());
    ASSERT_TRUE(QFile::link(planted, copy));
    ASSERT_TRUE(QFile::link(planted, untitled));
    WriteFile(Tabs(), (page + u"\r\n*.php;Untitled4.php\r\n"_s).toUtf8());
    LoadFileList(Tabs(), true);
    ASSERT_EQ(ChildFormManager->FormCount(), 1);
    TChildForm* f = ChildFormManager->GetChild(0);
    EXPECT_EQ(f->Editor()->Lines().Get(0), u"<?php // on disk"_s);
    EXPECT_FALSE(f->Editor()->Modified());
}

// A save backs up the file as it was before the save; a backup that cannot be made stops the
// save, the file and the modified mark left as they were.
TEST_F(Recovery, SaveBacksUpTheOldFileFirst) {
    AppSettings.Backups = true;
    TChildForm* f = OpenTyped(u"page.php"_s, "<?php // 1\n", u"// 2"_s);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->SaveFile(f->FName, false));
    EXPECT_EQ(ReadFile(f->FName + u".bak"_s), "<?php // 1\n");
    EXPECT_EQ(ReadFile(f->FName), "// 2<?php // 1\n");

    f->Editor()->InsertTypedText(u"3"_s);
    QFile::remove(f->FName + u".bak"_s);
    QDir().mkpath(f->FName + u".bak"_s);
    EXPECT_FALSE(f->SaveFile(f->FName, false));
    EXPECT_EQ(ReadFile(f->FName), "// 2<?php // 1\n");
    EXPECT_TRUE(f->Editor()->Modified());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].contains(u"backup"_s)) << Asked[0].toStdString();
}

int FileMode(const QString& Path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The declined sets kept, oldest first (those of one second numbered after the first).
QStringList KeptSets() {
    QStringList sets;
    const QString folder = DeclinedRecoveryFolder();
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sets << folder + name + u'/';
    std::sort(sets.begin(), sets.end(), [](const QString& A, const QString& B) {
        const auto key = [](const QString& S) {
            const QString name = S.chopped(1).section(u'/', -1);
            return std::make_pair(name.left(19), name.size() > 20 ? name.mid(20).toInt() : 1);
        };
        return key(A) < key(B);
    });
    return sets;
}

// A No to either question throws no text away: the question names the documents that hold
// unsaved text and the folder No keeps it in; the copies go there with the journal written
// into them (a person opens them as files), private, with the list that names them, and the
// status bar names the folder. Nothing is offered again.
TEST_F(Recovery, NoKeepsTheUnsavedTextAside) {
    for (const bool logout : {false, true}) {
        SCOPED_TRACE(logout ? "logout" : "crash");
        TChildForm* page = OpenTyped(u"page.php"_s, "<?php\necho 1;\n", u"// "_s);
        TChildForm* draft = NewDocument(u"*.txt"_s, u"draft\r\n"_s, true);
        ASSERT_TRUE(page && draft);
        Pass();
        page->Editor()->InsertTypedText(u"more "_s);
        Pass();
        ASSERT_NE(ReadFile(Copy(page)), Latest(page)) << "the journal holds the latest keys";
        const QString pageName = page->FName, draftCaption = draft->Caption();
        const QString pageBelow = Copy(page).mid(RecoveryFolder().size());
        const QString draftBelow = Copy(draft).mid(RecoveryFolder().size());
        const QByteArray pageBytes = Latest(page), draftBytes = Latest(draft);
        if (logout)
            MarkSessionEnded();
        const QStringList before = KeptSets();
        FlagNoToAll = true;
        CloseAll();
        FlagNoToAll = false;
        Asked.clear();
        Answers = {QMessageBox::No};
        EXPECT_FALSE(OfferRecovery(Site()));
        EXPECT_EQ(ChildFormManager->FormCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));

        const QStringList after = KeptSets();
        ASSERT_EQ(after.size(), before.size() + 1);
        const QString set = after.back();
        ASSERT_EQ(Asked.size(), 1);
        const QString& question = Asked[0];
        EXPECT_TRUE(question.startsWith(logout ? u"Restore the documents from the last session?"_s
                                               : strLoadRecovery))
            << question.toStdString();
        for (const QString& part : {pageName, draftCaption, set.chopped(1)})
            EXPECT_TRUE(question.contains(part))
                << question.toStdString() << " lacks " << part.toStdString();
        EXPECT_TRUE(GetStatusText().contains(set.chopped(1))) << GetStatusText().toStdString();
        EXPECT_EQ(ReadFile(set + pageBelow), pageBytes);
        EXPECT_EQ(ReadFile(set + draftBelow), draftBytes);
        EXPECT_FALSE(QFileInfo::exists(set + u"@journal"_s));
        const QByteArray tabs = ReadFile(set + u"tabs.dat"_s);
        EXPECT_TRUE(tabs.contains(pageName.toUtf8()) && tabs.contains(draftCaption.toUtf8()))
            << tabs.toStdString();
        EXPECT_EQ(FileMode(DeclinedRecoveryFolder()), 0700);
        EXPECT_EQ(FileMode(set), 0700);
        EXPECT_EQ(FileMode(set + pageBelow), 0600);

        Asked.clear();
        EXPECT_FALSE(OfferRecovery(Site()));
        EXPECT_TRUE(Asked.isEmpty());
    }

    // Only the last few sets stay, the newest: each older one goes as a new one comes.
    for (int n = 0; n < KeptDeclinedSets + 1; ++n) {
        OpenTyped(u"set.php"_s, "<?php\n", u"set %1 "_s.arg(n));
        Pass();
        FlagNoToAll = true;
        CloseAll();
        FlagNoToAll = false;
        Answers = {QMessageBox::No};
        EXPECT_FALSE(OfferRecovery(Site()));
    }
    const QStringList sets = KeptSets();
    ASSERT_EQ(sets.size(), KeptDeclinedSets);
    const QString below =
        GetRecoveryFileName(File(u"set.php"_s), QString()).mid(RecoveryFolder().size());
    for (int i = 0; i < KeptDeclinedSets; ++i)
        EXPECT_TRUE(ReadFile(sets[i] + below).contains(u"set %1 "_s.arg(i + 1).toUtf8()))
            << sets[i].toStdString() << ": " << ReadFile(sets[i] + below).toStdString();
}

// When the declined copies cannot be kept aside, a second question asks before they go: its No
// brings the documents back, its Yes lets them go.
TEST_F(Recovery, CopiesThatCannotBeKeptGoOnlyWhenAskedAgain) {
    // A file where the folder of the kept sets belongs.
    WriteFile(DeclinedRecoveryFolder().chopped(1), "in the way\n");
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discarded" : "restored");
        OpenTyped(u"page.php"_s, "<?php\n", u"typed "_s);
        Pass();
        FlagNoToAll = true;
        CloseAll();
        FlagNoToAll = false;
        Asked.clear();
        Answers = {QMessageBox::No, discard ? QMessageBox::Yes : QMessageBox::No};
        EXPECT_EQ(OfferRecovery(Site()), !discard);
        ASSERT_EQ(Asked.size(), 2);
        EXPECT_TRUE(Asked[1].contains(u"could not be kept"_s) &&
                    Asked[1].contains(DeclinedRecoveryFolder()))
            << Asked[1].toStdString();
        ASSERT_EQ(ChildFormManager->FormCount(), discard ? 0 : 1);
        if (!discard) {
            TChildForm* back = ChildFormManager->GetChild(0);
            EXPECT_TRUE(back->Editor()->Modified());
            EXPECT_EQ(back->Editor()->Lines().Get(0), u"typed <?php"_s);
        }
        EXPECT_FALSE(QFileInfo::exists(RecoveryFolder()));
        CloseAll();
    }
}

// A recovered document starts from the file its copy was based on, so that what another program
// wrote while the editor was down is asked about at the document's activation instead of being
// saved over; a file still as it was asks nothing and takes the recovered text on a save. The
// base follows the window: a change the window already took (another program wrote the very
// text the document holds) is no change at the next start.
TEST_F(Recovery, ARecoveredDocumentStartsFromTheFileItsCopyWasBasedOn) {
    const QByteArray original = "<?php\necho 1;\n";
    const QByteArray typed = "Q<?php\necho 1;\n";
    const auto rewrite = [](const QString& Name, const QByteArray& Bytes, int Seconds) {
        const QDateTime age = QFileInfo(Name).lastModified();
        QFile f(Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
        // Moved on, or kept as it was (a copy that keeps times).
        f.setFileTime(age.addSecs(Seconds), QFileDevice::FileModificationTime);
    };
    const struct {
        const char* Name;
        std::function<void(TChildForm*)> WhileRunning, WhileDown;
        QString Asked;     // what the activation asks or tells; empty: nothing
        QByteArray OnDisk; // the file after that, the question answered No
    } cases[] = {
        {"unchanged", nullptr, nullptr, QString(), original},
        {"rewritten", nullptr,
         [&](TChildForm* F) { rewrite(F->FName, "<?php\necho 1;\necho 2;\n", 5); },
         u"Another application has updated file"_s, "<?php\necho 1;\necho 2;\n"},
        {"other size, same age", nullptr,
         [&](TChildForm* F) { rewrite(F->FName, "<?php\necho 3;\n\n", 0); },
         u"Another application has updated file"_s, "<?php\necho 3;\n\n"},
        {"deleted", nullptr, [](TChildForm* F) { QFile::remove(F->FName); }, u"no longer on disk"_s,
         QByteArray()},
        {"taken while running",
         [&](TChildForm* F) {
             rewrite(F->FName, typed, 5);
             F->OnActivateTimer();
         },
         nullptr, QString(), typed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A file of its own: the caret the last one was closed with would come back with it.
        TChildForm* f = OpenTyped(QString::fromLatin1(c.Name) + u".php"_s, original, u"Q"_s);
        ASSERT_TRUE(f);
        Pass();
        if (c.WhileRunning) {
            c.WhileRunning(f);
            Pass();
            qint64 age = 0, size = 0;
            EXPECT_TRUE(ReadRecoveryBase(Copy(f), age, size));
            EXPECT_EQ(age, f->FAge);
            EXPECT_EQ(size, typed.size());
        }
        if (c.WhileDown)
            c.WhileDown(f);
        const QString name = f->FName;
        Asked.clear();
        ASSERT_TRUE(CrashAndTakeBack());
        Asked.clear();
        ASSERT_EQ(ChildFormManager->FormCount(), 1);
        TChildForm* back = ChildFormManager->GetChild(0);
        back->OnActivateTimer();
        if (c.Asked.isEmpty()) {
            EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();
            ASSERT_TRUE(back->SaveFile(name, false));
            EXPECT_EQ(ReadFile(name), typed);
            EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();
        } else {
            ASSERT_EQ(Asked.size(), 1);
            EXPECT_TRUE(Asked[0].contains(c.Asked) && Asked[0].contains(name))
                << Asked[0].toStdString();
            EXPECT_EQ(QFile::exists(name) ? ReadFile(name) : QByteArray(), c.OnDisk);
            EXPECT_TRUE(back->Editor()->Modified());
            EXPECT_EQ(Latest(back), typed);
        }
        CloseAll();
    }
}

} // namespace
