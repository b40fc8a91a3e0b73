// The macro store: macros recorded in an editor, written to the settings folder, read back by
// another store (and another process) and played again.
#include "editor/view/macrosutils.h"

#include "editor/view/easyeditor.h"
#include "foundation/sysprocs.h"
#include "foundation/xmlworks2.h"
#include "keytesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace KeyTesting;

void PrintTo(const QString& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}

namespace {

// A start text, the keys recorded on it, and what the text is after them. Typed blanks, a
// selection replaced by typing, a deleted character and a line break between them.
const QString StartText = QStringLiteral("alpha\nbeta\ngamma\ndelta");
const char* const RecordedKeys = "Home 'x' Space '=' Space Shift+Right Shift+Right 'Q' End BkSp "
                                 "Enter Tab '1' Down";
const QString RecordedText = QStringLiteral("x = Qph\n        1\nbeta\ngamma\ndelta");

QString FileText(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

struct TMacroEdit {
    TEasyEdit Edit;
    TMacroEdit() {
        Edit.resize(640, 400);
        Edit.show();
        Edit.SetWantTabs(true);
    }

    void Load(const QString& Text, QPoint Caret = QPoint(0, 0)) {
        Edit.Lines().SetText(Text);
        Edit.SetCurrentPosition(Caret);
    }
    QString Text() const { return Edit.Lines().ToStringList().join(u'\n'); }
    TCustomEasyEditSource& Doc() const { return *Edit.EditSource(); }

    // Keys as the key maps name them; 'text' (no blanks) is typed.
    void Press(const QString& Sequence) {
        for (const QString& name : KeyNames(Sequence)) {
            if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
                TypeText(Edit, name.mid(1, name.size() - 2));
            else
                SendKey(Edit, name);
        }
    }

    void Record(const QString& Sequence) {
        Doc().StartRecordingMacro();
        Press(Sequence);
        Doc().StopRecordingMacro();
    }

    // Plays a macro read from Store into this editor's document.
    bool PlayStored(TMacrosCollection& Store, const QString& Title) {
        QString title = Title;
        bool save = false;
        if (!Store.ReadMacro(title, -1, save, Doc().MacroList()))
            return false;
        Doc().PlayMacro();
        return true;
    }
};

// Messages for the user land here instead of the log while a case runs.
struct TMessageCatcher {
    QStringList Messages;
    TMessageCatcher() {
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages << Text; });
    }
    ~TMessageCatcher() { SetErrorMessageHandler({}); }
};

struct TStoreFolder {
    QTemporaryDir Dir;
    QString Path() const { return Dir.path() + u'/'; }
    QString Main() const { return Path() + QStringLiteral("macros.xml"); }
    QString Backup() const { return Path() + QStringLiteral("macros.xml.bak"); }
    // A store as a fresh run of the program has it.
    std::unique_ptr<TMacrosCollection> Store() const {
        auto store = std::make_unique<TMacrosCollection>();
        store->SetSettingsFolder(Dir.path());
        return store;
    }
    // Records Keys on the start text in a fresh editor and adds it as Title.
    void AddRecorded(TMacrosCollection& Store, const QString& Title, const QString& Keys) const {
        TMacroEdit e;
        e.Load(StartText);
        e.Record(Keys);
        ASSERT_TRUE(Store.AddMacro(Title, e.Doc().MacroList(), false)) << Title.toStdString();
    }
};

QStringList Titles(TMacrosCollection& Store) {
    QStringList titles;
    for (const TRecMacrosSignature& s : Store.ReadMacrosTitles())
        titles << s.Name;
    return titles;
}

} // namespace

TEST(MacroStore, ARecordedMacroPlaysTheSameFromTheFileAsFromTheRecording) {
    TStoreFolder folder;
    TMacroEdit rec;
    rec.Load(StartText);
    rec.Record(QString::fromLatin1(RecordedKeys));
    ASSERT_EQ(rec.Text(), RecordedText);
    auto store = folder.Store();
    ASSERT_TRUE(store->AddMacro(QStringLiteral("Assign"), rec.Doc().MacroList(), true));
    store.reset();

    // The recording itself, played on the start text...
    TMacroEdit direct;
    direct.Load(StartText);
    CopyUndoListToMacro(rec.Doc().MacroList(), direct.Doc().MacroList());
    direct.Doc().PlayMacro();
    EXPECT_EQ(direct.Text(), RecordedText);
    // ...and the one another store reads from the file.
    TMacroEdit played;
    played.Load(StartText);
    auto again = folder.Store();
    QString title = QStringLiteral("Assign");
    bool save = false;
    ASSERT_TRUE(again->ReadMacro(title, -1, save, played.Doc().MacroList()));
    EXPECT_TRUE(save);
    EXPECT_EQ(played.Doc().MacroList().Count(), rec.Doc().MacroList().Count());
    played.Doc().PlayMacro();
    EXPECT_EQ(played.Text(), RecordedText);
}

// The half of the next case that runs in a process of its own: it reads the store the first
// process wrote and plays the macro on the start text.
TEST(DISABLED_MacroStoreChild, PlaysTheStoredMacro) {
    const QString folder = qEnvironmentVariable("CORVEL_MACRO_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    TMacrosCollection store;
    store.SetSettingsFolder(folder);
    TMacroEdit e;
    e.Load(StartText);
    ASSERT_TRUE(e.PlayStored(store, QStringLiteral("Assign")));
    WriteFile(folder + QStringLiteral("/played.txt"), e.Text().toUtf8());
}

TEST(MacroStore, AMacroSavedByOneRunPlaysInTheNext) {
    TStoreFolder folder;
    {
        auto store = folder.Store();
        folder.AddRecorded(*store, QStringLiteral("Assign"), QString::fromLatin1(RecordedKeys));
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVEL_MACRO_FOLDER"), folder.Dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DISABLED_MacroStoreChild.PlaysTheStoredMacro")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(FileText(folder.Path() + QStringLiteral("played.txt")), RecordedText);
}

TEST(MacroStore, EveryChangeIsWrittenAtOnceWithThePreviousFileAsBackup) {
    TStoreFolder folder;
    auto store = folder.Store();
    struct Step {
        const char* What;
        std::function<bool(TMacrosCollection&)> Change;
        QStringList Titles;
    } steps[] = {
        {"add",
         [&](TMacrosCollection& s) {
             folder.AddRecorded(s, QStringLiteral("one"), QStringLiteral("'a'"));
             return true;
         },
         {"one"}},
        {"add another",
         [&](TMacrosCollection& s) {
             folder.AddRecorded(s, QStringLiteral("two"), QStringLiteral("'b'"));
             return true;
         },
         {"one", "two"}},
        {"rename",
         [](TMacrosCollection& s) {
             return s.UpdateMacro(QStringLiteral("one"), QStringLiteral("first"), 7);
         },
         {"first", "two"}},
        {"delete",
         [](TMacrosCollection& s) { return s.DeleteByName(QStringLiteral("two")); },
         {"first"}},
    };
    for (const Step& s : steps) {
        const QString before = FileText(folder.Main());
        ASSERT_TRUE(s.Change(*store)) << s.What;
        EXPECT_FALSE(store->Modified()) << s.What;
        EXPECT_EQ(Titles(*folder.Store()), s.Titles) << s.What;
        if (!before.isEmpty()) {
            EXPECT_EQ(FileText(folder.Backup()), before) << s.What;
        }
    }
    EXPECT_EQ(folder.Store()->ReadMacroNameByShortCut(7), QStringLiteral("first"));

    // The last macro deleted: the file holds an empty list, the backup stays as it was, and
    // the next run does not bring the deleted macros back from it.
    const QString backup = FileText(folder.Backup());
    ASSERT_TRUE(store->DeleteByName(QStringLiteral("first")));
    EXPECT_EQ(FileText(folder.Main()), QStringLiteral("<?xml version = \"1.0\"?><Macros-list>"
                                                      "</Macros-list>"));
    EXPECT_EQ(FileText(folder.Backup()), backup);
    EXPECT_EQ(Titles(*folder.Store()), QStringList());
    // A store without its file, or with a file that holds no list, reads the backup.
    TMessageCatcher messages;
    for (const QByteArray& damaged : {QByteArray(), QByteArray("<?xml version = \"1.0\"?><Mac")}) {
        QFile::remove(folder.Main());
        if (!damaged.isEmpty())
            WriteFile(folder.Main(), damaged);
        EXPECT_EQ(Titles(*folder.Store()), (QStringList{"first", "two"})) << damaged.size();
    }
}

TEST(MacroStore, TheFirstQuestionReadsTheFile) {
    TStoreFolder folder;
    {
        auto store = folder.Store();
        folder.AddRecorded(*store, QStringLiteral("Macro"), QStringLiteral("'abc' Enter"));
    }
    // Each question first in a fresh store: none may answer from an empty store.
    {
        auto store = folder.Store();
        QString title = QStringLiteral("Macro");
        bool save = true;
        TEasyUndoList ops;
        EXPECT_TRUE(store->ReadMacro(title, -1, save, ops));
        EXPECT_GT(ops.Count(), 0);
        EXPECT_FALSE(save);
    }
    {
        auto store = folder.Store();
        EXPECT_TRUE(store->UpdateMacro(QStringLiteral("Macro"), QStringLiteral("Renamed"), 3));
        // The rename did not write a store holding only what it knew.
        EXPECT_EQ(Titles(*folder.Store()), QStringList{"Renamed"});
    }
    {
        auto store = folder.Store();
        EXPECT_TRUE(store->DeleteByName(QStringLiteral("Renamed")));
        EXPECT_TRUE(Titles(*folder.Store()).isEmpty());
    }
    // A store that never read the file does not empty it on its way out.
    const QString kept = FileText(folder.Backup());
    {
        auto store = folder.Store();
        store->SaveMacrosToFile();
    }
    EXPECT_EQ(FileText(folder.Backup()), kept);
}

TEST(MacroStore, TitlesAndShortcutsFindMacros) {
    TStoreFolder folder;
    auto store = folder.Store();
    folder.AddRecorded(*store, QStringLiteral("Test"), QStringLiteral("'t'"));
    folder.AddRecorded(*store, QStringLiteral("Other"), QStringLiteral("'o'"));
    TMacroEdit e;
    e.Load(StartText);
    e.Record(QStringLiteral("'z'"));
    const TEasyUndoList& ops = e.Doc().MacroList();
    EXPECT_FALSE(store->AddMacro(QStringLiteral("Test"), ops, false));
    EXPECT_TRUE(store->AddMacro(QStringLiteral("test"), ops, false)); // titles are case-sensitive
    TEasyUndoList empty;
    EXPECT_FALSE(store->AddMacro(QStringLiteral("nothing"), empty, false));
    // A rename onto another macro's title would leave that title naming two macros.
    EXPECT_FALSE(store->UpdateMacro(QStringLiteral("Other"), QStringLiteral("Test"), 0));
    EXPECT_TRUE(store->UpdateMacro(QStringLiteral("Other"), QStringLiteral("Other"), 42));
    EXPECT_EQ(Titles(*store), (QStringList{"Test", "Other", "test"}));
    EXPECT_TRUE(store->MacroExists(QStringLiteral("test")));
    EXPECT_FALSE(store->MacroExists(QStringLiteral("TEST")));

    TEasyUndoList target;
    QString title;
    bool save = false;
    EXPECT_FALSE(store->ReadMacro(title, -1, save, target));
    EXPECT_EQ(target.Count(), 0);
    EXPECT_TRUE(store->ReadMacro(title, 42, save, target));
    EXPECT_EQ(title, QStringLiteral("Other"));
    EXPECT_GT(target.Count(), 0);
    title = QStringLiteral("missing");
    EXPECT_FALSE(store->ReadMacro(title, -1, save, target));
    EXPECT_EQ(target.Count(), 0); // cleared even when nothing is found
    EXPECT_EQ(store->ReadMacroNameByShortCut(5), QString());
}

// A macro file of a later version: one step names an operation this one does not have.
TEST(MacroStore, AnUnknownOperationIsReportedAndTheRestLoads) {
    TStoreFolder folder;
    {
        auto store = folder.Store();
        folder.AddRecorded(*store, QStringLiteral("Future"), QStringLiteral("'f' Enter"));
        folder.AddRecorded(*store, QStringLiteral("Today"), QStringLiteral("'t' Space 'u'"));
    }
    QString text = FileText(folder.Main());
    const QString known = QStringLiteral("<prOperation>oprKeyPressDoInsertString</prOperation>");
    const qsizetype at = text.indexOf(known);
    ASSERT_GE(at, 0);
    text.replace(at, known.size(), QStringLiteral("<prOperation>oprFuture</prOperation>"));
    WriteFile(folder.Main(), text.toUtf8());

    TMessageCatcher messages;
    auto store = folder.Store();
    EXPECT_EQ(Titles(*store), (QStringList{"Future", "Today"}));
    ASSERT_EQ(messages.Messages.size(), 1);
    EXPECT_TRUE(messages.Messages[0].contains(QStringLiteral("\"Future\" (oprFuture)")))
        << messages.Messages[0].toStdString();

    TMacroEdit e;
    e.Load(StartText);
    EXPECT_FALSE(e.PlayStored(*store, QStringLiteral("Future")));
    EXPECT_EQ(e.Doc().MacroList().Count(), 0);
    EXPECT_EQ(messages.Messages.size(), 2);
    EXPECT_TRUE(e.PlayStored(*store, QStringLiteral("Today")));
    EXPECT_EQ(e.Text(), QStringLiteral("t ualpha\nbeta\ngamma\ndelta"));

    // Writing the store again keeps the step as it was written.
    folder.AddRecorded(*store, QStringLiteral("Later"), QStringLiteral("'l'"));
    EXPECT_TRUE(FileText(folder.Main()).contains(QStringLiteral("oprFuture")));
}

TEST(MacroStore, ABrokenFileIsReportedAndWhatCouldBeReadIsKept) {
    TStoreFolder folder;
    {
        auto store = folder.Store();
        folder.AddRecorded(*store, QStringLiteral("Whole"), QStringLiteral("'w'"));
        folder.AddRecorded(*store, QStringLiteral("Cut"), QStringLiteral("'c'"));
    }
    const QString text = FileText(folder.Main());
    WriteFile(folder.Main(), text.left(text.indexOf(QStringLiteral("<prTitle>Cut"))).toUtf8());
    TMessageCatcher messages;
    auto store = folder.Store();
    EXPECT_EQ(Titles(*store), QStringList{"Whole"});
    EXPECT_EQ(messages.Messages.size(), 1);
    EXPECT_TRUE(store->MacrosLoaded());
}

TEST(MacroStore, RepeatedPlayingCountsPassesOrStopsAtTheEnd) {
    TMacroEdit e;
    e.Load(QStringLiteral("a\nb\nc\nd\ne"));
    e.Record(QStringLiteral("Home '#' Down"));
    ASSERT_EQ(e.Text(), QStringLiteral("#a\nb\nc\nd\ne"));
    PlayMacroRepeated(e.Edit, 0, false); // at least once
    EXPECT_EQ(e.Text(), QStringLiteral("#a\n#b\nc\nd\ne"));
    PlayMacroRepeated(e.Edit, 2, false);
    EXPECT_EQ(e.Text(), QStringLiteral("#a\n#b\n#c\n#d\ne"));
    // To the end: one pass a line at most, and none once the caret stays on the last line.
    PlayMacroRepeated(e.Edit, 0, true);
    EXPECT_EQ(e.Text(), QStringLiteral("#a\n#b\n#c\n#d\n#e"));

    // A macro that deletes the line it is on runs until the document is empty.
    TMacroEdit d;
    d.Load(QStringLiteral("1\n2\n3\n4"));
    d.Record(QStringLiteral("Home Shift+Down Del"));
    ASSERT_EQ(d.Text(), QStringLiteral("2\n3\n4"));
    PlayMacroRepeated(d.Edit, 0, true);
    EXPECT_EQ(d.Text(), QString());

    TMacroEdit none;
    none.Load(QStringLiteral("x"));
    PlayMacroRepeated(none.Edit, 3, true); // nothing recorded: nothing happens
    EXPECT_EQ(none.Text(), QStringLiteral("x"));
}

TEST(MacroStore, ACopiedRecordingOutlivesItsSource) {
    TMacroEdit e;
    e.Load(StartText);
    e.Record(QString::fromLatin1(RecordedKeys));
    TEasyUndoList copy;
    CopyUndoListToMacro(e.Doc().MacroList(), copy);
    ASSERT_EQ(copy.Count(), e.Doc().MacroList().Count());
    e.Doc().MacroList().Clear();
    TMacroEdit p;
    p.Load(StartText);
    CopyUndoListToMacro(copy, p.Doc().MacroList());
    p.Doc().PlayMacro();
    EXPECT_EQ(p.Text(), RecordedText);
}

// The backup is a copy: a "macros.xml" that links to a file kept elsewhere stays that link,
// and the file it names gets the new macros.
TEST(MacroStore, ALinkedFileStaysLinked) {
    TStoreFolder folder;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("my-macros.xml"));
    {
        TMacrosCollection first;
        first.SetSettingsFolder(elsewhere.path());
        folder.AddRecorded(first, QStringLiteral("one"), QStringLiteral("'1'"));
        ASSERT_TRUE(QFile::rename(first.FileName(), target));
    }
    const QString before = FileText(target);
    ASSERT_TRUE(QFile::link(target, folder.Main()));
    auto store = folder.Store();
    folder.AddRecorded(*store, QStringLiteral("two"), QStringLiteral("'2'"));
    EXPECT_TRUE(QFileInfo(folder.Main()).isSymLink());
    EXPECT_TRUE(FileText(target).contains(QStringLiteral("<prTitle>two</prTitle>")));
    EXPECT_FALSE(QFileInfo(folder.Backup()).isSymLink());
    EXPECT_EQ(FileText(folder.Backup()), before);
}
