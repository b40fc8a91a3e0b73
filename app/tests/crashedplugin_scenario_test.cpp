// A plug-in that crashed the program, from the crash to the next start's question. The built
// program runs first as a person starts it, in the test's own home, with one installed and enabled
// plug-in whose "ready" handler leaves a mark and then waits on a question nobody answers; while
// that handler runs the program gets a fatal signal, and its crash handler names the plug-in's
// folder beside crash.log. The program of this test then starts over the same home: it asks once
// whether to disable that plug-in, naming it, and Yes leaves it disabled, on disk and in the
// program, with the mark of the crash gone.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "plugins/pluginloader.h"
#include "shell/appfolders.h"
#include "shell/crashreport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

const char* const CrasherName = "Ready crasher";

// The logs folder of the program's runs over the test's home (the program names it as it starts).
QString Logs() {
    return StateFolder() + QStringLiteral("logs/");
}

QString CrasherFolder() {
    return DefaultUserDataFolder() + QStringLiteral("plugins/ready-crasher/");
}

// What the first run left and what the start of this test's program asked.
struct TFirstRun {
    bool MarkSeen = false;
    bool Crashed = false;
    QString Output;           // the run's own output, for a failure's message
    QByteArray CulpritOnDisk; // "crashed-plugin" as the next start finds it
    QStringList Questions;    // asked during this program's start, in order
};

TFirstRun& FirstRun() {
    static TFirstRun run;
    return run;
}

// The environment of a person's session over the test's home: the same per-user folders this
// test program's own program uses, no display but offscreen, no session bus.
QProcessEnvironment SessionOverTestHome() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), TestHome());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR", "CLAUDE_CONFIG_DIR"})
        env.insert(QLatin1String(name), qEnvironmentVariable(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/corvel-crashedplugin-test-bus"));
    return env;
}

// Runs the built program until the plug-in's handler has left its mark, then ends it with a
// segmentation fault, as a fault inside that handler would.
void CrashInTheHandler() {
    // Listing the tests runs nothing.
    if (GTEST_FLAG_GET(list_tests))
        return;
    const QString mark = TestHome() + QStringLiteral("/handler-running");
    WriteFileAt(CrasherFolder() + QStringLiteral("plugin.ini"),
                QByteArray("[Quillmere Larkwell Plugin]\nname=") + CrasherName +
                    "\nversion=1.0\nenabled=1\n");
    WriteFileAt(CrasherFolder() + QStringLiteral("init.js"),
                "function OnReady() {\n"
                "    SaveStringToFile('running', '" +
                    mark.toUtf8() +
                    "', 2);\n"
                    "    Confirm('Still there?');\n"
                    "}\n"
                    "Script.ConnectSignal('ready', 'OnReady');\n");
    QProcess p;
    p.setProcessEnvironment(SessionOverTestHome());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(TestHome());
    // Beside this test program (there is no application object yet to ask).
    p.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2) +
                QStringLiteral("/corvel-php"),
            {});
    TFirstRun& run = FirstRun();
    // Turns, not time: a hang guard of two minutes.
    for (int i = 0; i < 2400 && p.state() != QProcess::NotRunning && !QFileInfo::exists(mark); ++i)
        p.waitForFinished(50);
    run.MarkSeen = QFileInfo::exists(mark);
    if (p.state() != QProcess::NotRunning) {
        if (run.MarkSeen)
            ::kill(pid_t(p.processId()), SIGSEGV);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    run.Crashed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGSEGV;
    run.Output = p.errorString() + u'\n' + QString::fromLocal8Bit(p.readAll()).right(2000);
    QFile culprit(CrashCulpritFile(Logs()));
    if (culprit.open(QIODevice::ReadOnly))
        run.CulpritOnDisk = culprit.readAll();
    // This program's start answers for the person: Yes to the question about the plug-in.
    UserPrompts().Ask = [](const QString&, const QString& Text, QMessageBox::Icon,
                           QMessageBox::StandardButtons Buttons) {
        FirstRun().Questions << Text;
        return Buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    };
}

const bool Crashed = BeforeTestProgram(CrashInTheHandler);

TEST(CrashedPlugin, TheNextStartAsksAboutItAndYesDisablesIt) {
    ASSERT_TRUE(Crashed);
    UserPrompts() = TUserPrompts();
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const TFirstRun& run = FirstRun();
    ASSERT_TRUE(run.MarkSeen) << "the handler never ran: " << run.Output.toStdString();
    ASSERT_TRUE(run.Crashed) << run.Output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Logs() + QStringLiteral("crash.log")));
    EXPECT_EQ(QDir(QString::fromUtf8(run.CulpritOnDisk)).canonicalPath(),
              QDir(CrasherFolder()).canonicalPath());

    // One question at this start, naming the plug-in, answered Yes.
    EXPECT_EQ(run.Questions,
              QStringList{QStringLiteral("Plugin %1 crashed the program on previous application "
                                         "launch.\r\nWould you like to disable it?")
                              .arg(QLatin1String(CrasherName))});
    // Disabled: not loaded, listed as disabled in the Plugins dialog, "enabled" 0 on disk.
    const int i = FindPluginInfo(QLatin1String(CrasherName));
    ASSERT_GE(i, 0);
    EXPECT_FALSE(PluginInfos()[size_t(i)].Enabled);
    EXPECT_EQ(PluginInfos()[size_t(i)].PS, nullptr);
    EXPECT_TRUE(LoadedPlugins().empty());
    const TMemDataFile manifest(CrasherFolder() + QStringLiteral("plugin.ini"));
    EXPECT_EQ(manifest.ReadString(PluginManifestSection, QStringLiteral("enabled")),
              QStringLiteral("0"));
    // Asked once: the mark of the crash is gone, so no later start asks again.
    EXPECT_FALSE(QFileInfo::exists(CrashCulpritFile(Logs())));
}

} // namespace
