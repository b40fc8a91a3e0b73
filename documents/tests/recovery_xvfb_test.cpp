// The program itself on a private X server: three modified documents (one never saved, one in
// UTF-16 with a name that is not ASCII, one of about a megabyte whose latest keys are only in the
// journal beside its copy), the program killed, started again after a logout emptied the runtime
// folder: it offers the recovery data, and accepted, every document is back holding exactly the
// bytes it held. Ended by TERM (a logout, a shut-down), the program writes its settings, layout
// and copies without asking and ends, and the next start brings the session back without
// blaming a crash.
#include "documents/recoveryjournal.h"
#include "editor/view/tests/xvfbtesting.h"
#include "shell/constants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

class RecoveryOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = MissingForProgramRun({"Xvfb", "xdotool"});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(Folder.isValid());
        QString error;
        ASSERT_TRUE(X.Start(error)) << error.toStdString();
        // The window fills the screen; no first-start wizard waits for the user.
        const QString store = Folder.filePath(u"config/Quillmere Works"_s);
        QDir().mkpath(store);
        QDir().mkpath(Folder.filePath(u"run"_s));
        WriteBytes(store + u"/registry.dat"_s,
                   "[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\General]\n"
                   "Top=0\nLeft=0\nWidth=1024\nHeight=700\nShowWelcome=0\n");
    }
    void TearDown() override {
        for (QProcess* p : {&First, &Second, &Third, &Fourth})
            Kill(*p);
    }
    QProcessEnvironment Env() const {
        QProcessEnvironment env = X.Environment();
        env.insert(u"XDG_CONFIG_HOME"_s, Folder.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, Folder.filePath(u"share"_s));
        env.insert(u"XDG_STATE_HOME"_s, Folder.filePath(u"state"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, Folder.filePath(Runtime));
        return env;
    }
    // A logout empties the runtime folder: the next start gets a fresh one.
    void NewRuntimeFolder() {
        Runtime = u"run2"_s;
        QDir().mkpath(Folder.filePath(Runtime));
    }
    QString Recovery() const {
        return Folder.filePath(u"state/Quillmere/Corvel PHP/LWRecovery/"_s);
    }
    // The recovery copy of a file of the test's folder (its folders below the root).
    QString CopyOf(const QString& File) const { return Recovery() + File.mid(1); }
    // The journal that follows that copy.
    QString JournalOf(const QString& File) const {
        return Recovery() + u"@journal/"_s + File.mid(1);
    }
    // What the next start reads back from the copy Copy: the copy with its journal replayed.
    QByteArray RecoveredAt(const QString& Copy) const {
        QByteArray bytes = ReadBytes(Copy);
        const QByteArray journal =
            ReadBytes(Recovery() + u"@journal/"_s + Copy.mid(Recovery().size()));
        if (!journal.isEmpty())
            ReplayRecoveryJournal(bytes, journal);
        return bytes;
    }
    QByteArray RecoveredOf(const QString& File) const { return RecoveredAt(CopyOf(File)); }
    void Start(QProcess& P, const QStringList& Args) const {
        P.setProcessEnvironment(Env());
        P.setWorkingDirectory(Folder.path());
        P.start(TProgramRun::Program(), Args);
        ASSERT_TRUE(P.waitForStarted(10000));
    }
    static void Kill(QProcess& P) {
        if (P.state() != QProcess::NotRunning) {
            P.kill();
            P.waitForFinished(5000);
        }
    }
    QString WaitForWindow(const QString& Pattern, int Ms = 20000) const {
        return X.WaitForWindow(Pattern, Ms);
    }
    static bool WaitFor(const std::function<bool()>& Done, int Ms = 20000) {
        return TXServer::WaitFor(Done, Ms);
    }
    // What a copy holds against what it should, for a failure's message.
    std::string Describe(const QString& File, const QByteArray& Expected) const {
        const QByteArray copy = ReadBytes(CopyOf(File));
        qsizetype at = 0;
        while (at < copy.size() && at < Expected.size() && copy[at] == Expected[at])
            ++at;
        return QFileInfo(File).fileName().toStdString() + ": " + std::to_string(copy.size()) +
               " bytes instead of " + std::to_string(Expected.size()) + ", from byte " +
               std::to_string(at) + ": " + copy.mid(at, 24).toHex().toStdString() + " instead of " +
               Expected.mid(at, 24).toHex().toStdString() + "\n";
    }
    void Type(const QString& Window, const QString& Text) const {
        QString error;
        EXPECT_TRUE(X.Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, Window}, error))
            << error.toStdString();
        EXPECT_TRUE(X.Run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"30"_s, Text}, error))
            << error.toStdString();
    }

    TXServer X;
    QTemporaryDir Folder;
    QString Runtime = u"run"_s;
    QProcess First, Second, Third, Fourth;
};

TEST_F(RecoveryOnX11, KilledProgramOffersItsDocumentsBackIntact) {
    // A UTF-16 file with CR LF breaks, and a large one whose last line has no break.
    const QString wide = Folder.filePath(u"docs/Grüße wide.txt"_s);
    const QString large = Folder.filePath(u"docs/large.txt"_s);
    QDir().mkpath(Folder.filePath(u"docs"_s));
    const QString wideText = u"Grüße aus Köln\r\n日本語のテキスト\r\n"_s;
    const auto utf16 = [](const QString& Text) {
        return QByteArray("\xFF\xFE") +
               QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    };
    WriteBytes(wide, utf16(wideText));
    QByteArray largeBytes;
    for (int i = 0; largeBytes.size() < 1024 * 1024; ++i)
        largeBytes += "line " + QByteArray::number(i) + " of a large file, ü\n";
    largeBytes += "the end";
    WriteBytes(large, largeBytes);

    // The first run: a new document typed into, then each file handed over by a later start
    // and typed into at its start.
    Start(First, {});
    const QString window = WaitForWindow(u"Untitled1"_s);
    ASSERT_FALSE(window.isEmpty());
    Type(window, u"never saved"_s);
    Start(Second, {wide});
    ASSERT_TRUE(Second.waitForFinished(15000));
    ASSERT_FALSE(WaitForWindow(u"wide\\.txt"_s).isEmpty());
    Type(window, u"typed "_s);
    Start(Third, {large});
    ASSERT_TRUE(Third.waitForFinished(15000));
    ASSERT_FALSE(WaitForWindow(u"large\\.txt"_s).isEmpty());
    Type(window, u"typed "_s);

    // The passes keep each document as its save would write it (the copy and the journal of
    // the keys typed after it).
    const QByteArray wideExpected = utf16(u"typed "_s + wideText);
    const QByteArray largeExpected = "typed " + largeBytes;
    const QString untitled = Recovery() + u"@Untitled1.php"_s;
    ASSERT_TRUE(WaitFor([&] {
        return RecoveredOf(wide) == wideExpected && RecoveredOf(large) == largeExpected &&
               RecoveredAt(untitled).startsWith("never saved") &&
               QFile::exists(Recovery() + u"tabs.dat"_s);
    })) << Describe(wide, wideExpected)
        << Describe(large, largeExpected) << "untitled: " << ReadBytes(untitled).toStdString()
        << ", tabs.dat: " << ReadBytes(Recovery() + u"tabs.dat"_s).toStdString();
    // The new document's own bytes (its template decides its last line break).
    const QByteArray untitledExpected = RecoveredAt(untitled);
    // Typed into again, the large document's latest keys go to the journal beside its copy
    // (a pause in the typing does not write the copy whole again): only the copy and its
    // journal together hold the latest text.
    Type(window, u"latest "_s);
    const QByteArray largeLatest = "typed latest " + largeBytes;
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(JournalOf(large)).contains("latest "); }))
        << "journal: " << ReadBytes(JournalOf(large)).size() << " bytes";
    ::kill(pid_t(First.processId()), SIGKILL);
    First.waitForFinished(5000);
    EXPECT_EQ(RecoveredOf(large), largeLatest);
    EXPECT_FALSE(ReadBytes(CopyOf(large)).contains("latest "));

    // The next start asks; Yes brings the three back, and their copies, written again by the
    // new run's pass from the recovered documents, are the same bytes.
    NewRuntimeFolder();
    Start(Fourth, {});
    ASSERT_FALSE(WaitForWindow(u"^Corvel PHP"_s).isEmpty());
    QThread::msleep(1000);
    QString error;
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, u"Return"_s}, error)) << error.toStdString();
    // The offer deletes the folder; the copies come back with the first pass.
    EXPECT_TRUE(WaitFor([&] { return !QFile::exists(Recovery() + u"tabs.dat"_s); }, 10000));
    EXPECT_TRUE(WaitFor([&] {
        return ReadBytes(CopyOf(wide)) == wideExpected && ReadBytes(CopyOf(large)) == largeLatest &&
               ReadBytes(untitled) == untitledExpected;
    })) << "after recovery: "
        << Describe(wide, wideExpected) << Describe(large, largeLatest);
    const QString tabs = QString::fromUtf8(ReadBytes(Recovery() + u"tabs.dat"_s));
    EXPECT_TRUE(tabs.contains(wide) && tabs.contains(large) &&
                tabs.contains(u"*.php;Untitled1.php"_s))
        << tabs.toStdString();
}

// TERM ends the program at once, with no question: the typed documents' copies are written
// before it ends (no recovery pass had to run first), the settings and the toolbars too, and the
// next start offers the documents back.
TEST_F(RecoveryOnX11, TermWritesEverythingAndAsksNothing) {
    const QString page = Folder.filePath(u"docs/Seite ü.php"_s);
    QDir().mkpath(Folder.filePath(u"docs"_s));
    WriteBytes(page, "<?php\necho 1;\n");
    Start(First, {page});
    const QString window = WaitForWindow(u"Seite"_s);
    ASSERT_FALSE(window.isEmpty());
    Type(window, u"kept "_s);
    const QString registry = Folder.filePath(u"config/Quillmere Works/registry.dat"_s);
    const QByteArray before = ReadBytes(registry);
    First.terminate();
    ASSERT_TRUE(First.waitForFinished(20000));
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First.exitCode(), 0);

    EXPECT_EQ(ReadBytes(CopyOf(page)), QByteArray("kept <?php\necho 1;\n"));
    EXPECT_TRUE(QFile::exists(Recovery() + u"tabs.dat"_s));
    // The file itself is as it was: nobody agreed to a save.
    EXPECT_EQ(ReadBytes(page), QByteArray("<?php\necho 1;\n"));
    const QByteArray after = ReadBytes(registry);
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains("VersionRun")) << after.toStdString();
    EXPECT_TRUE(
        QFile::exists(Folder.filePath(u"config/Quillmere/Corvel PHP/layouts/14.0/Default.lay"_s)));

    NewRuntimeFolder();
    Start(Second, {});
    ASSERT_FALSE(WaitForWindow(u"^Corvel PHP"_s).isEmpty());
    QThread::msleep(1000);
    QString error;
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, u"Return"_s}, error)) << error.toStdString();
    EXPECT_FALSE(WaitForWindow(u"Seite"_s).isEmpty());
    EXPECT_TRUE(WaitFor([&] {
        return ReadBytes(CopyOf(page)) == QByteArray("kept <?php\necho 1;\n") &&
               QFile::exists(Recovery() + u"tabs.dat"_s);
    }));
}

// A logout (TERM) is no crash: two files side by side in two columns, the second in front, come
// back at the next start without a question, in two columns, the second in front and taking the
// keys; the lists and copies that name them are the user's alone. With a document kept unsaved
// the start after asks first.
TEST_F(RecoveryOnX11, LogoutComesBackAsItWasWithoutBlamingACrash) {
    const QString first = Folder.filePath(u"docs/first.php"_s);
    const QString second = Folder.filePath(u"docs/second.txt"_s);
    QDir().mkpath(Folder.filePath(u"docs"_s));
    WriteBytes(first, "<?php\necho 1;\n");
    WriteBytes(second, "line one\nline two\n");
    const auto mode = [](const QString& Path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                      : -1;
    };
    const QString docsXml = Folder.filePath(u"config/Quillmere/Corvel PHP/layouts/14.0/docs.xml"_s);
    // The document area's groups as the close wrote them (only a split area is written).
    const auto groups = [&] { return int(ReadBytes(docsXml).count("kind=\"TABS\"")); };

    Start(First, {first});
    const QString window = WaitForWindow(u"first\\.php"_s);
    ASSERT_FALSE(window.isEmpty());
    Start(Second, {second});
    ASSERT_TRUE(Second.waitForFinished(15000));
    ASSERT_FALSE(WaitForWindow(u"second\\.txt"_s).isEmpty());
    // Window > All Tabs > Columns: 2, by its access keys.
    QString error;
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window}, error));
    for (const char* key : {"alt+w", "a", "c"}) {
        EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, QString::fromLatin1(key)}, error))
            << error.toStdString();
        QThread::msleep(300);
    }
    First.terminate();
    ASSERT_TRUE(First.waitForFinished(20000));
    EXPECT_EQ(First.exitCode(), 0);
    ASSERT_EQ(groups(), 2) << ReadBytes(docsXml).toStdString();
    EXPECT_EQ(mode(Folder.filePath(u"state/Quillmere/Corvel PHP"_s)), 0700);
    EXPECT_EQ(mode(Recovery()), 0700);
    for (const char* list : {"tabs.dat", "layout.dat"})
        EXPECT_EQ(mode(Recovery() + QString::fromLatin1(list)), 0600) << list;

    // The next start asks nothing: the documents are back, the one in front at the logout is the
    // active one (the title names it) and takes the keys without a click.
    QFile::remove(docsXml);
    NewRuntimeFolder();
    Start(Third, {});
    const QString back = WaitForWindow(u"second\\.txt"_s);
    ASSERT_FALSE(back.isEmpty()) << "the start waits for an answer or another document is active";
    QThread::msleep(500);
    Type(back, u"typed "_s);
    QThread::msleep(300);
    Third.terminate();
    ASSERT_TRUE(Third.waitForFinished(20000));
    // The keys went into the document in front; the area was still two groups.
    EXPECT_EQ(ReadBytes(CopyOf(second)), QByteArray("typed line one\nline two\n"));
    EXPECT_FALSE(QFile::exists(CopyOf(first)));
    EXPECT_EQ(groups(), 2) << ReadBytes(docsXml).toStdString();
    // Every folder from the recovery folder down to the copy, the copy and the lists: 0700, 0600.
    for (QString folder = QFileInfo(CopyOf(second)).path(); folder.size() >= Recovery().size() - 1;
         folder = QFileInfo(folder).path())
        EXPECT_EQ(mode(folder), 0700) << folder.toStdString();
    for (const QString& file :
         {CopyOf(second), Recovery() + u"tabs.dat"_s, Recovery() + u"layout.dat"_s})
        EXPECT_EQ(mode(file), 0600) << file.toStdString();

    // A document kept unsaved: the start after waits for an answer, and Yes brings it back.
    NewRuntimeFolder();
    Start(Fourth, {});
    ASSERT_FALSE(WaitForWindow(u"^Corvel PHP"_s).isEmpty());
    QThread::msleep(1000);
    EXPECT_TRUE(WaitForWindow(u"second\\.txt"_s, 1000).isEmpty());
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, u"Return"_s}, error)) << error.toStdString();
    EXPECT_FALSE(WaitForWindow(u"second\\.txt"_s).isEmpty());
}

// The program killed with a key typed into a file, another program appending a line to that
// file, the program started again and the recovery accepted: the recovered document asks about
// the file before anything saves over the new line.
TEST_F(RecoveryOnX11, AFileChangedWhileTheProgramWasDownIsAskedAbout) {
    const QString page = Folder.filePath(u"docs/base.php"_s);
    QDir().mkpath(Folder.filePath(u"docs"_s));
    const QByteArray base = "<?php\necho \"base\";\n";
    WriteBytes(page, base);
    Start(First, {page});
    const QString window = WaitForWindow(u"base\\.php"_s);
    ASSERT_FALSE(window.isEmpty());
    Type(window, u"Q"_s);
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(CopyOf(page)) == "Q" + base; }))
        << ReadBytes(CopyOf(page)).toStdString();
    ::kill(pid_t(First.processId()), SIGKILL);
    First.waitForFinished(5000);
    // The other program's line, at a later time than the file had.
    {
        const QDateTime age = QFileInfo(page).lastModified();
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("echo \"new\";\n");
        f.setFileTime(age.addSecs(5), QFileDevice::FileModificationTime);
    }

    NewRuntimeFolder();
    Start(Second, {});
    ASSERT_FALSE(WaitForWindow(u"^Corvel PHP"_s).isEmpty());
    // The recovery question (a window with the program's bare title), then Yes.
    const QString box = u"^"_s + AppTitle + u"$"_s;
    const QString offer = WaitForWindow(box);
    ASSERT_FALSE(offer.isEmpty());
    QThread::msleep(500);
    QString error;
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, u"Return"_s}, error)) << error.toStdString();
    ASSERT_FALSE(WaitForWindow(u"base\\.php"_s).isEmpty());
    // The question about the file comes by itself; Escape answers No, and the file keeps the
    // other program's line.
    QString question;
    EXPECT_TRUE(WaitFor([&] {
        QByteArray out;
        X.Run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, box}, error, &out);
        for (const QByteArray& id : out.split('\n'))
            if (!id.trimmed().isEmpty() && QString::fromLatin1(id.trimmed()) != offer)
                question = QString::fromLatin1(id.trimmed());
        return !question.isEmpty();
    }));
    ASSERT_FALSE(question.isEmpty()) << "nothing asked about the changed file";
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, question}, error));
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, u"Escape"_s}, error)) << error.toStdString();
    QThread::msleep(500);
    Kill(Second);
    EXPECT_EQ(ReadBytes(page), base + "echo \"new\";\n");
}

// The state folder on a file system that is full: the program, run with a small one of its own
// mounted there (a private mount namespace), tells once, in a message, that the copies of the
// typed document cannot be written; typing on asks nothing more.
TEST_F(RecoveryOnX11, AFullStateFolderIsToldOnce) {
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    QProcess probe;
    if (!unshare.isEmpty())
        probe.start(unshare, {u"-rm"_s, u"true"_s});
    if (unshare.isEmpty() || !probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "needs unshare -rm (util-linux, user namespaces)";
    const QString page = Folder.filePath(u"docs/big.php"_s);
    QDir().mkpath(Folder.filePath(u"docs"_s));
    QByteArray big = "<?php\n";
    while (big.size() < 400 * 1024)
        big += "echo \"a line of a large page\";\n";
    WriteBytes(page, big);
    const QString state = Folder.filePath(u"state"_s);
    QDir().mkpath(state);
    First.setProcessEnvironment(Env());
    First.setWorkingDirectory(Folder.path());
    // The mount is the program's alone and goes with it.
    First.start(unshare, {u"-rm"_s, u"sh"_s, u"-c"_s,
                          u"mount -t tmpfs -o size=128k tmpfs \"$1\" && exec \"$2\" \"$3\""_s,
                          u"sh"_s, state, TProgramRun::Program(), page});
    ASSERT_TRUE(First.waitForStarted(10000));
    const QString window = WaitForWindow(u"big\\.php"_s);
    ASSERT_FALSE(window.isEmpty()) << First.readAllStandardError().toStdString();
    Type(window, u"Q"_s);
    const QString box = u"^"_s + AppTitle + u"$"_s;
    const QString told = WaitForWindow(box);
    ASSERT_FALSE(told.isEmpty()) << "nothing told of the full state folder";
    QString error;
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, told}, error));
    EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, u"Return"_s}, error)) << error.toStdString();
    EXPECT_TRUE(WaitFor([&] { return WaitForWindow(box, 200).isEmpty(); }, 10000));
    // Typed on, passes fail again (one every three seconds): no second message.
    Type(window, u"R"_s);
    EXPECT_TRUE(WaitForWindow(box, 8000).isEmpty());
    EXPECT_EQ(First.state(), QProcess::Running);
}

} // namespace
