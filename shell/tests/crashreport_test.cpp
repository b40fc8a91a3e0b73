// The freeze watchdog and the crash report, on real stalls and a real crash.
#include "shell/crashreport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Spin(int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(FreezeWatchdog, AStalledMainThreadIsReportedOnce) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("freeze.log"));
    TFreezeWatchdog dog;
    dog.BeatInterval = 20;
    dog.CheckInterval = 50;
    dog.Start(0, log); // a limit of 0 s: any missed beat past the check counts
    // A main thread that keeps taking events is no freeze...
    Spin(50);
    // ...one that sleeps is, once however long it sleeps.
    QThread::msleep(400);
    Spin(200);
    dog.Stop();
    EXPECT_FALSE(dog.Running());
    EXPECT_GE(dog.FreezeCount(), 1);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("has not answered")) << text.constData();
    EXPECT_TRUE(text.contains("answers again")) << text.constData();
}

TEST(CrashReport, AFatalSignalLeavesTheStack) {
    QTemporaryDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashReporter(dir.path());
        SetCrashShutdownMode(false);
        ::raise(SIGSEGV);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The program still ends as the signal would have it.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    QFile f(dir.filePath(QStringLiteral("crash.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("signal SEGV")) << text.constData();
    EXPECT_TRUE(text.contains("Call stack:"));
}

// A note set before the crash stands in the report between the signal's line and the stack; the
// last note set wins, and a cleared note is not written.
TEST(CrashReport, TheNoteSetBeforeTheCrashIsInTheReport) {
    for (const bool cleared : {false, true}) {
        QTemporaryDir dir;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallCrashReporter(dir.path());
            SetCrashNote(QStringLiteral("first note"));
            SetCrashNote(QStringLiteral("PLUGIN wrap-x 3:7"));
            SetCrashCulprit(QStringLiteral("/home/u/plugins/wrap-x/"));
            if (cleared) {
                SetCrashNote(QString());
                SetCrashCulprit(QString());
            }
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        QFile f(dir.filePath(QStringLiteral("crash.log")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].contains("signal SEGV"));
        EXPECT_EQ(lines[1], cleared ? QByteArray("Call stack:") : QByteArray("PLUGIN wrap-x 3:7"));
        // The culprit stands alone in its own file, for the next start to ask about.
        QFile culprit(CrashCulpritFile(dir.path()));
        EXPECT_EQ(culprit.open(QIODevice::ReadOnly), !cleared);
        if (!cleared) {
            EXPECT_EQ(culprit.readAll(), "/home/u/plugins/wrap-x/");
        }
    }
}

// Once the program is shutting down, a crash is reported and the program ends at once, without
// the signal's core dump.
TEST(CrashReport, DuringShutDownTheReportIsWrittenAndTheProcessEnds) {
    QTemporaryDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCrashReporter(dir.path());
        SetCrashShutdownMode(true);
        ::raise(SIGSEGV);
        ::_exit(0); // never reached: the crash does not carry on
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);
    QFile f(dir.filePath(QStringLiteral("crash.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("signal SEGV while shutting down")) << text.constData();
    EXPECT_TRUE(text.contains("Call stack:"));
}

} // namespace
