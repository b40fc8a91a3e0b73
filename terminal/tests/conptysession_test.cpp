// Real programs on real pseudo-terminals: what reaches the owner, when, and what is left of the
// programs on the machine afterwards (read from /proc).
#include "terminal/conptysession.h"

#include "tests/support/eventwait.h"
#include "tests/support/proctable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Ids of the processes whose process group is Group.
std::vector<qint64> ProcessesInGroup(qint64 Group) {
    // The process table is asked for anew on each call, so GroupGone can be polled until the group
    // has emptied.
    std::vector<qint64> found;
    for (const TProcEntry& process : ProcessTable())
        if (process.Group == Group)
            found.push_back(process.Pid);
    return found;
}

// A zombie keeps its /proc entry until its parent waits for it, so true here means the process was
// reaped and has not merely ended.
bool ProcessGone(qint64 Pid) {
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(Pid));
}

// Nothing of the program's group is left, its leader not even as a zombie.
bool GroupGone(qint64 Pid) {
    // The pid doubles as the group id, which holds because the tests pass the pid of a program
    // that leads its own group. Both checks are needed: the leader may be reaped while something
    // it started, such as the sleep of a pipeline, still runs in the group.
    return ProcessGone(Pid) && ProcessesInGroup(Pid).empty();
}

// Zombies among this process's children: a started program that nobody reaped.
int OwnZombies() {
    // Counts for the whole test process, so a zombie left by an earlier test shows up here as
    // well.
    int count = 0;
    for (const TProcEntry& process : ProcessTable())
        if (process.State == 'Z' && process.Parent == getpid())
            ++count;
    return count;
}

// One session with its output and exits recorded.
struct TRun {
    // Held by pointer so that a test can destroy the session with reset() and still read the
    // recorded output and exit count afterwards.
    std::unique_ptr<TConPtySession> Session = std::make_unique<TConPtySession>();
    QByteArray Out;
    int Exits = 0;
    quint32 Code = 0;
    bool DataAfterExit = false;

    // The callbacks capture this, so a TRun must stay at its address once constructed.
    // ShutdownLeavesNoChild therefore keeps its runs behind pointers instead of directly in a
    // vector that moves them when it grows.
    TRun() {
        Session->OnData = [this](const QByteArray& Chunk) {
            // Once set, the flag stays set, so a single late chunk is enough to fail the check
            // made after the wait.
            if (Exits > 0)
                DataAfterExit = true;
            Out += Chunk;
        };
        Session->OnExit = [this](quint32 ExitCode) {
            ++Exits;
            Code = ExitCode;
        };
    }
    // Env comes before the size here, unlike in the session's own Start, so that most tests can
    // leave the 80 by 24 default alone.
    bool Start(const QStringList& Argv, const QString& WorkDir = QString(),
               const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment(),
               quint16 Cols = 80, quint16 Rows = 24) {
        return Session->Start(Argv, WorkDir, Cols, Rows, Env);
    }
    // Waits for the callback and not for Running() to turn false, so Code is filled in when this
    // succeeds.
    bool WaitExit(int Ms = 30000) {
        return WaitUntil([this] { return Exits > 0; }, Ms);
    }
    // Searches everything received so far, because the text may arrive split over two chunks. Text
    // from an earlier step matches at once, so a test that waits for the same words twice has to
    // clear Out in between.
    bool WaitOutput(const QByteArray& Text, int Ms = 30000) {
        return WaitUntil([this, &Text] { return Out.contains(Text); }, Ms);
    }
};

QStringList Sh(const QString& Script) {
    return {QStringLiteral("sh"), QStringLiteral("-c"), Script};
}

// The IDE's main thread as a program may leave it: SIGPIPE ignored, SIGTERM blocked. Neither may
// reach the programs it starts.
class TIdeSignalState {
public:
    // An ignored signal and a blocked signal mask both survive fork and exec. Programs started
    // while this object lives would inherit them unless the session resets both for the child.
    TIdeSignalState() {
        FOldPipe = signal(SIGPIPE, SIG_IGN);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        // The mask belongs to the calling thread, and a child takes over the mask of the thread
        // that forks it. The object must therefore be made on the thread that calls Start.
        pthread_sigmask(SIG_BLOCK, &term, &FOldMask);
    }
    ~TIdeSignalState() {
        signal(SIGPIPE, FOldPipe);
        // SIG_SETMASK puts back the whole earlier mask. Unblocking SIGTERM instead would be wrong
        // if it had been blocked before the test.
        pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
    }

private:
    sighandler_t FOldPipe;
    sigset_t FOldMask;
};

TEST(ConPtySession, ProgramsDeliverAllOutputThenOneExit) {
    TIdeSignalState ideState;
    struct TCase {
        const char* Name;
        QString Script;
        QByteArray Output;
        quint32 Code;
    };
    // Holds no line feed, so the terminal adds no bytes and the size must come out as exactly
    // 300000.
    const QByteArray many(300000, 'a');
    // A program ended by a signal reports 128 plus the signal's number, as a shell does: SIGKILL
    // is 9 and gives 137, SIGPIPE 13 gives 141, SIGTERM 15 gives 143. If the ignored or blocked
    // state reached the shell, it would go on to print "survived" and end with 0, so both the
    // output and the code would differ.
    const std::vector<TCase> cases = {
        // The line discipline turns each line feed into CR LF.
        {"printf then exit 3", QStringLiteral("printf 'one\\ntwo\\n'; exit 3"), "one\r\ntwo\r\n",
         3},
        {"output far beyond one read", QStringLiteral("head -c 300000 /dev/zero | tr '\\0' a"),
         many, 0},
        {"killed by SIGKILL", QStringLiteral("kill -KILL $$"), "", 128 + SIGKILL},
        {"SIGPIPE ignored by the IDE", QStringLiteral("kill -PIPE $$; echo survived"), "",
         128 + SIGPIPE},
        {"SIGTERM blocked by the IDE", QStringLiteral("kill -TERM $$; echo survived"), "",
         128 + SIGTERM},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRun run;
        ASSERT_TRUE(run.Start(Sh(c.Script)));
        // Taken before the wait, because ProcessId() is 0 once the exit has been reported and the
        // pid is still needed for the /proc check.
        const qint64 pid = run.Session->ProcessId();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(run.Session->Running());
        ASSERT_TRUE(run.WaitExit());
        // The size is compared first and at most 200 bytes are printed below, so a failure of the
        // large case does not flood the log.
        EXPECT_EQ(run.Out.size(), c.Output.size());
        EXPECT_TRUE(run.Out == c.Output) << run.Out.left(200).toStdString();
        EXPECT_EQ(run.Code, c.Code);
        EXPECT_FALSE(run.Session->Running());
        EXPECT_EQ(run.Session->ProcessId(), 0);
        // Nothing after the exit, and the program was reaped.
        RunEventsFor(50);
        EXPECT_EQ(run.Exits, 1);
        EXPECT_FALSE(run.DataAfterExit);
        EXPECT_TRUE(ProcessGone(pid));
    }
}

TEST(ConPtySession, StartFailsWithoutExitOrChild) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(other));
    // The ASSERT returns from the lambda only, which is why the lambda has no return value.
    auto script = [](const QString& Path, const QByteArray& Text, bool Executable) {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + Text + "\n");
        file.close();
        // A newly written file has no execute bit, so it is set explicitly for the scripts that
        // are meant to run.
        file.setPermissions(Executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    };
    script(bin + QStringLiteral("/corvel-probe"), "echo from-bin", true);
    // The same name, not executable, earlier in PATH: skipped as execvp skips it.
    script(other + QStringLiteral("/corvel-probe"), "echo from-other", false);
    script(bin + QStringLiteral("/corvel-plain"), "echo plain", false);
    // A folder normally carries execute bits too, so a lookup that tests only the permission would
    // accept it.
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/corvel-folder")));

    QProcessEnvironment withBin = QProcessEnvironment::systemEnvironment();
    // The lookup of corvel-probe goes through "other" first, then "bin". The output "from-bin"
    // therefore proves that the file without the execute bit was passed over and the search went
    // on.
    withBin.insert(QStringLiteral("PATH"),
                   other + QLatin1Char(':') + bin + QLatin1Char(':') + withBin.value("PATH"));
    // Copied before the PATH of this process is extended below. Taken later, it would contain the
    // bin folder, and the case "found on the IDE's PATH only" would start the program.
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    struct TCase {
        const char* Name;
        QStringList Argv;
        QString WorkDir;
        // Points at withBin or plain, which both outlive the table.
        const QProcessEnvironment* Env;
        bool Starts;
        QByteArray Output;
    };
    const std::vector<TCase> cases = {
        {"missing program", {QStringLiteral("corvel-no-such-program")}, {}, &plain, false, {}},
        {"missing absolute path", {QStringLiteral("/nonexistent/corvel")}, {}, &plain, false, {}},
        {"not executable", {QStringLiteral("corvel-plain")}, {}, &withBin, false, {}},
        {"a folder", {QStringLiteral("corvel-folder")}, {}, &withBin, false, {}},
        {"missing working folder",
         {QStringLiteral("true")},
         dir.filePath("gone"),
         &plain,
         false,
         {}},
        {"no arguments", {}, {}, &plain, false, {}},
        {"empty program name", {QString()}, {}, &plain, false, {}},
        // The lookup uses the child's PATH, not the IDE's.
        {"found on the child's PATH",
         {QStringLiteral("corvel-probe")},
         {},
         &withBin,
         true,
         "from-bin\r\n"},
        {"found on the IDE's PATH only", {QStringLiteral("corvel-probe")}, {}, &plain, false, {}},
        {"relative path from the working folder",
         {QStringLiteral("./corvel-probe")},
         bin,
         &plain,
         true,
         "from-bin\r\n"},
    };
    // The IDE's own PATH has the program, which must not matter.
    const QByteArray idePath = qgetenv("PATH");
    qputenv("PATH", idePath + ":" + QFile::encodeName(bin));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRun run;
        EXPECT_EQ(run.Start(c.Argv, c.WorkDir, *c.Env), c.Starts);
        if (c.Starts) {
            ASSERT_TRUE(run.WaitExit());
            EXPECT_EQ(run.Out, c.Output);
            continue;
        }
        EXPECT_FALSE(run.Session->Running());
        EXPECT_EQ(run.Session->ProcessId(), 0);
        // Gives an exit that was wrongly queued by the failed start time to arrive before the
        // count is checked.
        RunEventsFor(50);
        EXPECT_EQ(run.Exits, 0);
        // A start that fails only after a child was forked must also have reaped that child by
        // now.
        EXPECT_EQ(OwnZombies(), 0);
    }
    qputenv("PATH", idePath);
}

TEST(ConPtySession, ResizeReachesTheProgram) {
    TRun run;
    // Before Start there is nothing to resize; the size given to Start holds.
    run.Session->Resize(100, 40);
    // Each "read x" stops the script until a newline is typed, so every size is printed after the
    // resize made before that newline. stty prints rows first, so 80 columns by 24 rows reads "24
    // 80".
    ASSERT_TRUE(run.Start(Sh(QStringLiteral("stty size; read x; stty size; read x; stty size")), {},
                          QProcessEnvironment::systemEnvironment(), 80, 24));
    ASSERT_TRUE(run.WaitOutput("24 80"));
    run.Session->Resize(132, 30);
    // Sent only after the resize: the other way round, the shell could run stty while the old size
    // still holds.
    run.Session->WriteInput(QByteArray("\n"));
    ASSERT_TRUE(run.WaitOutput("30 132"));
    // The same size again and a zero size change nothing.
    run.Session->Resize(132, 30);
    run.Session->Resize(0, 50);
    run.Session->WriteInput(QByteArray("\n"));
    ASSERT_TRUE(run.WaitExit());
    // The terminal echoes the typed newlines, which adds empty lines to the output. Only lines
    // made of two numbers are kept, and there must be exactly three, one for each stty.
    QStringList sizes;
    const QRegularExpression size(QStringLiteral("^\\d+ \\d+$"));
    for (const QString& line : QString::fromUtf8(run.Out).split(QStringLiteral("\r\n")))
        if (size.match(line).hasMatch())
            sizes << line;
    EXPECT_EQ(sizes, QStringList({"24 80", "30 132", "30 132"}));
}

TEST(ConPtySession, EndedProgramsLeaveNothingAndReportNoExit) {
    enum class TEnd { Terminate, Destroy };
    struct TCase {
        const char* Name;
        QStringList Argv;
        QByteArray Ready; // output that shows the program is set up, empty when nothing to wait
        TEnd End;
    };
    // A plain sleep dies of a hang-up. With the trap, the shell ignores it and so does the sleep
    // it starts, because an ignored signal stays ignored across exec, so that group has to be
    // ended by other means. The pipeline checks that the processes below the shell go too.
    const std::vector<TCase> cases = {
        {"sleep terminated", {QStringLiteral("sleep"), QStringLiteral("100")}, {}, TEnd::Terminate},
        {"sleep destroyed", {QStringLiteral("sleep"), QStringLiteral("100")}, {}, TEnd::Destroy},
        // The trailing ':' keeps the shell waiting for sleep instead of becoming it.
        {"hang-up ignored, killed after the grace",
         Sh(QStringLiteral("trap '' HUP; echo ready; sleep 100; :")), "ready", TEnd::Terminate},
        {"pipeline destroyed", Sh(QStringLiteral("echo ready; sleep 100 | cat; :")), "ready",
         TEnd::Destroy},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRun run;
        ASSERT_TRUE(run.Start(c.Argv));
        const qint64 pid = run.Session->ProcessId();
        // Without this wait the session could be ended before the shell has run its trap, and the
        // case would pass without testing a program that ignores the hang-up.
        if (!c.Ready.isEmpty()) {
            ASSERT_TRUE(run.WaitOutput(c.Ready));
        }
        // A running session does not start a second program.
        EXPECT_FALSE(run.Start({QStringLiteral("true")}));
        EXPECT_EQ(run.Session->ProcessId(), pid);
        if (c.End == TEnd::Terminate) {
            // The session lets go of the program at once, so Running() and ProcessId() are checked
            // directly. The processes themselves may take longer and are waited for below.
            run.Session->Terminate();
            EXPECT_FALSE(run.Session->Running());
            EXPECT_EQ(run.Session->ProcessId(), 0);
        } else {
            run.Session.reset();
        }
        EXPECT_TRUE(WaitUntil([pid] { return GroupGone(pid); }, 20000));
        // An end asked for by the owner is not reported back. The wait above has run the event
        // loop, so a late report would have been counted.
        EXPECT_EQ(run.Exits, 0);
    }
}

TEST(ConPtySession, CallsAfterTheExitDoNothing) {
    TRun run;
    ASSERT_TRUE(run.Start(Sh(QStringLiteral("printf done"))));
    ASSERT_TRUE(run.WaitExit());
    const QByteArray out = run.Out;
    // The text and the byte form of WriteInput are separate overloads, so both are called.
    run.Session->WriteInput(QStringLiteral("echo more\n"));
    run.Session->WriteInput(QByteArray("x"));
    run.Session->Resize(10, 10);
    run.Session->SetBacklog(0);
    run.Session->Terminate();
    RunEventsFor(50);
    EXPECT_EQ(run.Out, out);
    EXPECT_EQ(run.Exits, 1);
    EXPECT_FALSE(run.Session->Running());
}

TEST(ConPtySession, ChildGetsItsOwnEnvironmentFolderAndDescriptors) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A descriptor of the IDE opened without close-on-exec, as a library may leave one.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // These checks make the later ones meaningful: HOME has to exist for its removal to show, and
    // the new variable has to be absent here for its presence in the child to prove anything.
    const QByteArray homeBefore = qgetenv("HOME");
    ASSERT_FALSE(homeBefore.isEmpty());
    ASSERT_FALSE(qEnvironmentVariableIsSet("CORVEL_PROFILE_VALUE"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The value holds a space, a second equals sign and a letter outside ASCII. Only the first
    // equals sign separates the name from the value.
    env.insert(QStringLiteral("CORVEL_PROFILE_VALUE"), QStringLiteral("a b=c ü"));
    env.remove(QStringLiteral("HOME"));
    TRun run;
    // ls -m joins the names with commas, so three descriptors appear as the line "0, 1, 2" and an
    // inherited fourth would change that line. The leaked one stays open until the exit, or the
    // check would prove nothing.
    ASSERT_TRUE(
        run.Start(Sh(QStringLiteral("env; echo cwd=$(pwd); ls -m /proc/$$/fd")), dir.path(), env));
    ASSERT_TRUE(run.WaitExit());
    ::close(leaked);
    const QStringList lines = QString::fromUtf8(run.Out).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("CORVEL_PROFILE_VALUE=a b=c ü")));
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^HOME="))).isEmpty());
    // Links are resolved on the expected side, because the temporary folder may itself lie behind
    // a symbolic link.
    EXPECT_TRUE(lines.contains(QStringLiteral("cwd=") + QDir(dir.path()).canonicalPath()));
    // The shell holds the terminal and nothing else of the IDE.
    EXPECT_TRUE(lines.contains(QStringLiteral("0, 1, 2"))) << run.Out.toStdString();
    // The IDE's own environment is as it was.
    EXPECT_FALSE(qEnvironmentVariableIsSet("CORVEL_PROFILE_VALUE"));
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
}

TEST(ConPtySession, InputRoundTripThroughCat) {
    TRun run;
    // With echo on, each line would come back twice, once from the terminal and once from cat.
    // "ready" is printed after stty, so waiting for it ensures that no input is sent while echo is
    // still on.
    ASSERT_TRUE(run.Start(Sh(QStringLiteral("stty -echo; echo ready; exec cat"))));
    ASSERT_TRUE(run.WaitOutput("ready\r\n"));
    // Drops "ready", so that Out can be compared with the input as a whole.
    run.Out.clear();
    // Far more than the terminal takes at once: the rest waits for it to be writable.
    QByteArray lines;
    // Many short lines and not one long one, because a terminal in line mode holds only a limited
    // length of a single line, 4096 bytes on Linux.
    for (int i = 0; lines.size() < 300000; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    const QString text = QStringLiteral("héllo ✓\n");
    run.Session->WriteInput(text);
    run.Session->WriteInput(lines);
    // Ctrl-D. It means end of file only at the start of a line, which holds here because the lines
    // before it end in a line feed; cat then exits with 0.
    run.Session->WriteInput(QByteArray("\x04"));
    ASSERT_TRUE(run.WaitExit());
    EXPECT_EQ(run.Code, 0u);
    QByteArray expected = text.toUtf8() + lines;
    // Only the output side translates: what cat reads has plain line feeds, and what it writes
    // comes back with CR LF.
    expected.replace("\n", "\r\n");
    EXPECT_EQ(run.Out.size(), expected.size());
    EXPECT_TRUE(run.Out == expected);
}

TEST(ConPtySession, BacklogHoldsTheProgramBackThenEverythingArrives) {
    struct TCase {
        const char* Name;
        QString Script;
        qint64 Total;
        // The byte expected at an offset of the whole output.
        std::function<bool(const QByteArray& Out)> Check;
    };
    QByteArray numbers;
    for (int i = 1; i <= 300000; ++i)
        numbers += QByteArray::number(i) + '\n';
    // "stty -opost" switches off the output translation, so each line feed stays one byte and the
    // totals are exact: 200M is 209715200 bytes, and the numbers 1 to 300000 with their line feeds
    // make 1988895.
    const std::vector<TCase> cases = {
        {"yes", QStringLiteral("stty -opost; yes | head -c 200M"), 200LL * 1024 * 1024, nullptr},
        {"seq", QStringLiteral("stty -opost; seq 1 300000"), numbers.size(),
         [&numbers](const QByteArray& Out) { return Out == numbers; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TConPtySession session;
        // received is what the session has delivered and consumed what the owner has dealt with;
        // their difference is the backlog reported to the session. While stalled is true, consumed
        // stays at 0 and the backlog grows with every chunk.
        qint64 received = 0, consumed = 0, maxUnconsumed = 0;
        bool stalled = true, patternOk = true;
        int exits = 0;
        QByteArray kept;
        session.OnData = [&](const QByteArray& Chunk) {
            // Without a Check the bytes are tested as they come, so the 200 MiB need not be kept
            // in memory.
            if (!c.Check) {
                // "y\n" repeated: each byte follows from its offset.
                for (qsizetype i = 0; i < Chunk.size() && patternOk; ++i)
                    patternOk = Chunk[i] == ((received + i) % 2 == 0 ? 'y' : '\n');
            } else {
                kept += Chunk;
            }
            // Raised only after the pattern test, which needs the offset of the chunk's first
            // byte. A chunk that starts at offset 3 must begin with a line feed, since 3 % 2 is 1.
            received += Chunk.size();
            if (!stalled)
                consumed = received;
            maxUnconsumed = std::max(maxUnconsumed, received - consumed);
            // Reported from inside the callback, so the session learns of the backlog before the
            // event loop turns again.
            session.SetBacklog(received - consumed);
        };
        session.OnExit = [&](quint32) { ++exits; };
        ASSERT_TRUE(
            session.Start(Sh(c.Script), {}, 80, 24, QProcessEnvironment::systemEnvironment()));
        ASSERT_TRUE(WaitUntil([&] { return received > TConPtySession::HighWater; }, 60000));
        // The program goes on writing, but nothing more is read while the owner holds it.
        const qint64 held = received;
        // This wait is expected to time out, so its result is not used. It keeps the event loop
        // running for half a second, in which any further read would show.
        WaitUntil([&] { return received != held; }, 500);
        EXPECT_EQ(received, held);
        // The chunk that crosses the mark still arrives whole, so the bound leaves 8192 bytes of
        // room above HighWater.
        EXPECT_LE(maxUnconsumed, TConPtySession::HighWater + 8192);
        // Still above the low-water mark: still held.
        consumed = received - (TConPtySession::LowWater + 1000);
        // The backlog reported here is LowWater + 1000. A smaller backlog alone must not restart
        // the reading; it has to fall to the low mark first.
        session.SetBacklog(received - consumed);
        WaitUntil([&] { return received != held; }, 300);
        EXPECT_EQ(received, held);
        // Below it: reading resumes, and the owner keeps up from now on.
        stalled = false;
        consumed = received;
        session.SetBacklog(0);
        ASSERT_TRUE(WaitUntil([&] { return exits > 0; }, 110000));
        EXPECT_EQ(received, c.Total);
        EXPECT_TRUE(patternOk);
        if (c.Check) {
            EXPECT_TRUE(c.Check(kept));
        }
        EXPECT_EQ(exits, 1);
    }
}

TEST(ConPtySession, DestroyedInsideItsOwnCallbacks) {
    struct TCase {
        const char* Name;
        QStringList Argv;
        bool InExit;
    };
    const std::vector<TCase> cases = {
        {"in OnData, output still coming", {QStringLiteral("yes")}, false},
        {"in OnExit", Sh(QStringLiteral("echo bye")), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto session = std::make_unique<TConPtySession>();
        int calls = 0, callsAfter = 0;
        bool destroyed = false;
        // Calls are split by whether the session is already gone, so one arriving after the
        // destruction is counted separately instead of being hidden in the total.
        auto count = [&] {
            if (destroyed)
                ++callsAfter;
            else
                ++calls;
        };
        // In the OnExit case this only counts: the "bye" passes through here and the session has
        // to live on until its exit.
        session->OnData = [&](const QByteArray&) {
            count();
            if (!c.InExit) {
                session.reset();
                destroyed = true;
            }
        };
        // The lambda goes on using its captures after the reset, so the session must keep a
        // running callback alive until it returns, even though the session itself is destroyed.
        session->OnExit = [&](quint32) {
            count();
            session.reset();
            destroyed = true;
        };
        ASSERT_TRUE(session->Start(c.Argv, {}, 80, 24, QProcessEnvironment::systemEnvironment()));
        // Read before the event loop runs, because the pointer is null once a callback has reset
        // it.
        const qint64 pid = session->ProcessId();
        ASSERT_TRUE(WaitUntil([&] { return destroyed; }));
        // yes never stops writing by itself, so a reader still active after the destruction would
        // call back within this time.
        RunEventsFor(50);
        EXPECT_GE(calls, 1);
        EXPECT_EQ(callsAfter, 0);
        EXPECT_TRUE(WaitUntil([pid] { return GroupGone(pid); }, 20000));
    }
}

TEST(ConPtySession, ShutdownLeavesNoChild) {
    std::vector<std::unique_ptr<TRun>> runs;
    // The order matters below: index 1 is the program that must have set its trap, and index 2 the
    // one whose output is held back.
    const std::vector<QStringList> programs = {
        {QStringLiteral("sleep"), QStringLiteral("100")},
        Sh(QStringLiteral("trap '' HUP; echo ready; sleep 100; :")),
        {QStringLiteral("yes")},
    };
    std::vector<qint64> pids;
    for (const QStringList& argv : programs) {
        runs.push_back(std::make_unique<TRun>());
        ASSERT_TRUE(runs.back()->Start(argv));
        pids.push_back(runs.back()->Session->ProcessId());
    }
    ASSERT_TRUE(runs[1]->WaitOutput("ready"));
    // The output of yes held back: its writes block.
    runs[2]->Session->SetBacklog(TConPtySession::HighWater + 1);
    // Has to cope with three states at once: a program that dies of a hang-up, one that ignores it
    // and one stuck in a write.
    ShutdownConPtyChildren();
    // The programs are reaped when it returns, without the event loop; what they started
    // themselves was killed with them and is left to its new parent to reap.
    for (size_t i = 0; i < pids.size(); ++i) {
        SCOPED_TRACE(programs[i].join(' ').toStdString());
        EXPECT_TRUE(ProcessGone(pids[i]));
        EXPECT_FALSE(runs[i]->Session->Running());
        const qint64 pid = pids[i];
        EXPECT_TRUE(WaitUntil([pid] { return GroupGone(pid); }, 20000));
    }
    EXPECT_EQ(OwnZombies(), 0);
    RunEventsFor(50);
    for (const auto& run : runs)
        EXPECT_EQ(run->Exits, 0);
}

} // namespace
