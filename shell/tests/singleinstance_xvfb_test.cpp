// The program itself on a private X server: a second start hands its file to the first and
// ends; the first one killed, the next start becomes the program of the user.
#include "editor/view/tests/xvfbtesting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = MissingForProgramRun({"Xvfb", "xdotool"});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        QString error;
        ASSERT_TRUE(X.Start(error)) << error.toStdString();
        // The killed program's recovery data would be offered at the next start, a question
        // that waits for the user before the start's file opens.
        const QString store = Folder.filePath(QStringLiteral("config/Quillmere Works"));
        QDir().mkpath(store);
        QFile settings(store + QStringLiteral("/registry.dat"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The first start's wizard would wait for the user too.
        settings.write("[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Files]\n"
                       "CrashRecovery=0\n"
                       "[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\General]\n"
                       "ShowWelcome=0\n");
    }
    // The environment every start shares: the same user folders and runtime folder.
    QProcessEnvironment Env() const {
        QProcessEnvironment env = X.Environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), Folder.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder.path());
        return env;
    }
    QString MakeFile(const QString& Name) const {
        QFile f(Folder.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php echo 1;\n");
        return f.fileName();
    }
    // A visible window whose title holds Text, within the time; its id or empty.
    QString WaitForWindow(const QString& Text, int Ms = 20000) const {
        // xdotool reads the name as a pattern.
        const QString pattern = QRegularExpression::escape(Text);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) {
            QString ignored;
            QByteArray out;
            X.Run(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), pattern},
                  ignored, &out);
            const QByteArray id = out.split('\n').value(0).trimmed();
            if (!id.isEmpty())
                return QString::fromLatin1(id);
            QThread::msleep(200);
        }
        return {};
    }
    void Start(QProcess& P, const QStringList& Args) const {
        P.setProcessEnvironment(Env());
        P.setWorkingDirectory(Folder.path());
        P.start(TProgramRun::Program(), Args);
        ASSERT_TRUE(P.waitForStarted(10000));
    }
    static void Stop(QProcess& P) {
        if (P.state() != QProcess::NotRunning) {
            P.kill();
            P.waitForFinished(5000);
        }
    }

    TXServer X;
    QTemporaryDir Folder;
};

TEST_F(ProgramOnX11, ALaterStartHandsItsFileToTheRunningProgram) {
    MakeFile(QStringLiteral("a.php"));
    MakeFile(QStringLiteral("b c.php"));
    QProcess first, second, third;
    Start(first, {});
    ASSERT_FALSE(WaitForWindow(QStringLiteral("Corvel PHP")).isEmpty());

    // A relative name with a blank, and a switch: the file reaches the first program (its
    // empty editor shows it) and the second start ends at once.
    Start(second, {QStringLiteral("b c.php"), QStringLiteral("-safe-mode")});
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(WaitForWindow(QStringLiteral("b c.php]")).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first program killed: its lock is left behind, and the next start takes it over and
    // shows its own file.
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished(5000);
    Start(third, {QStringLiteral("a.php")});
    EXPECT_FALSE(WaitForWindow(QStringLiteral("/a.php]")).isEmpty());
    EXPECT_EQ(third.state(), QProcess::Running);
    Stop(second);
    Stop(third);
}

// Files after "--" open whatever they look like, also when a later start hands them over, and
// the window carries the program's icon (what title bars, docks and task switchers show).
TEST_F(ProgramOnX11, FilesAfterTheDoubleDashOpenAndTheWindowHasTheProgramsIcon) {
    const QString missing = MissingForProgramRun({"xprop"});
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    MakeFile(QStringLiteral("-dash.php"));
    MakeFile(QStringLiteral("--help"));
    QProcess first, second;
    Start(first, {QStringLiteral("--"), QStringLiteral("-dash.php")});
    const QString window = WaitForWindow(QStringLiteral("/-dash.php]"));
    ASSERT_FALSE(window.isEmpty());

    QString error;
    QByteArray icon;
    ASSERT_TRUE(X.Run(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), window, QStringLiteral("-len"), QStringLiteral("64"),
                       QStringLiteral("_NET_WM_ICON")},
                      error, &icon))
        << error.toStdString();
    EXPECT_TRUE(icon.startsWith("_NET_WM_ICON(CARDINAL) = ")) << icon.constData();

    // Handed over: the running program opens the file named like an option; the later start
    // ends at once.
    Start(second, {QStringLiteral("--"), QStringLiteral("--help")});
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), QByteArray());
    EXPECT_FALSE(WaitForWindow(QStringLiteral("/--help]")).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
    Stop(first);
}

// A file opened while the first start still waits in its configuration wizard goes to that
// program: the later start ends at once (no second wizard), and the file opens once the
// wizard is done. The choices of the wizard are written then, before the program ends.
TEST_F(ProgramOnX11, AStartDuringTheFirstStartsWizardHandsItsFileOver) {
    const QString registry = Folder.filePath(QStringLiteral("config/Quillmere Works/registry.dat"));
    {
        QFile settings(registry);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Files]\n"
                       "CrashRecovery=0\n");
    }
    MakeFile(QStringLiteral("early.php"));
    QProcess first, second;
    Start(first, {});
    ASSERT_FALSE(WaitForWindow(QStringLiteral("Configuration Wizard")).isEmpty());
    Start(second, {QStringLiteral("early.php")});
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);

    // Cancelled, the wizard keeps the defaults, but it is not shown again at the next start.
    QString error;
    const QString wizard = WaitForWindow(QStringLiteral("Configuration Wizard"));
    EXPECT_TRUE(X.Run(QStringLiteral("xdotool"),
                      {QStringLiteral("windowfocus"), QStringLiteral("--sync"), wizard}, error))
        << error.toStdString();
    EXPECT_TRUE(
        X.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}, error))
        << error.toStdString();
    EXPECT_FALSE(WaitForWindow(QStringLiteral("/early.php]")).isEmpty());
    QFile settings(registry);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("ShowWelcome=0"));
    Stop(first);
}

} // namespace
