// A terminal panel in the assembled program on a real X server (its own Xvfb): a bash profile
// opens in a dock panel, printf typed with real key events into the page comes back on the
// terminal's screen, a "src/a.php:12" link in the output clicked with the mouse opens a.php at
// line 12, and File > Exit with the panel open leaves no bash behind. The keys a terminal
// program lives on (Ctrl+U, Ctrl+D, Ctrl+S, Ctrl+V ...) reach the program and never the PHP
// document open behind the panel; Ctrl+Shift+V pastes the clipboard's text bracketed. The
// panel's close button asks before it ends bash, its background jobs and a daemon it started. Two
// Claude Code panels (a stand-in agent on the search path) open as tabs of one dock area, each
// captioned with its folder. Without Xvfb the tests are skipped.
// CORVEL_TERMINAL_SCREENSHOT=<file.png> saves a picture of the window with the panel.
#include "agents/claudelauncher.h"
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "terminal/conptysession.h"
#include "terminal/terminalpanel.h"
#include "tests/support/eventwait.h"
#include "webbridge/hostedpage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// "claude" on the search path is a stand-in that says it runs and waits; the agent's
// configuration folder lies in the test's folder.
const bool StandInInstalled = BeforeTestProgram([] {
    InstallStandInClaude("#!/bin/sh\nprintf '\\033]0;Working on it\\007'\n"
                         "echo STANDIN AGENT RUNS\nexec cat >/dev/null\n");
});

QVariant RunInPage(QWebEnginePage* Page, const QString& Script) {
    QVariant result;
    bool done = false;
    Page->runJavaScript(Script, [&](const QVariant& Value) {
        result = Value;
        done = true;
    });
    WaitUntil([&] { return done; }, 20000);
    return result;
}

QString Screen(TpnTerminal* Panel) {
    return RunInPage(Panel->Page(), S("window.Larkwell_TerminalText()")).toString();
}

// Where Text stands on the terminal's screen, in the view's coordinates (the middle of its
// first half), found in the rows the terminal draws; null when it is not shown.
QPoint WhereOnScreen(TpnTerminal* Panel, const QString& Text) {
    const QVariant at = RunInPage(
        Panel->Page(),
        S("(function (t) {"
          "  const rows = document.querySelectorAll('.xterm-rows > div');"
          "  for (const row of rows) {"
          "    const walk = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);"
          "    for (let n = walk.nextNode(); n; n = walk.nextNode()) {"
          "      const i = n.data.indexOf(t);"
          "      if (i < 0) continue;"
          "      const range = document.createRange();"
          "      range.setStart(n, i);"
          "      range.setEnd(n, i + t.length);"
          "      const r = range.getBoundingClientRect();"
          "      return [Math.round(r.left + r.width / 4), Math.round(r.top + r.height / 2)];"
          "    }"
          "  }"
          "  return null;"
          "})(") +
            QStringLiteral("'%1')").arg(Text));
    const QVariantList xy = at.toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
}

QByteArray ReadAll(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString EditorText(TChildForm* Form) {
    return Form->Editor()->Lines().ToStringList().join(u'\n');
}

// Live processes of the terminal session Sid other than its leader (the jobs a shell started).
QList<qint64> SessionJobs(qint64 Sid) {
    QList<qint64> jobs;
    for (const QString& name : QDir(S("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number || pid == Sid)
            continue;
        const QByteArray stat = ReadAll(S("/proc/%1/stat").arg(name));
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 3 && fields[0] != "Z" && fields[3].toLongLong() == Sid)
            jobs << pid;
    }
    return jobs;
}

// Gone, or a zombie nobody has reaped yet: nothing of it runs.
bool ProcessGone(qint64 Pid) {
    const QByteArray stat = ReadAll(S("/proc/%1/stat").arg(Pid));
    if (stat.isEmpty())
        return true;
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

// Waits until the terminal's page has the keyboard focus; the widget keys go to.
QWidget* FocusedTerminal(TpnTerminal* Panel) {
    Panel->FocusTerminal();
    QWidget* keys = Panel->View()->focusProxy();
    if (!keys)
        return nullptr;
    const bool focused = WaitUntil([Panel] {
        return RunInPage(Panel->Page(),
                         S("document.activeElement && "
                           "document.activeElement.classList.contains('xterm-helper-textarea')"))
            .toBool();
    });
    return focused ? keys : nullptr;
}

// Every modal window that comes up while this lives is recorded and closed (a command that ran
// behind the terminal would otherwise hold the test in its dialog).
class TModalWatch {
public:
    TModalWatch() {
        FTimer.setInterval(50);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Seen << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') +
                            modal->windowTitle();
                modal->close();
            }
        });
        FTimer.start();
    }
    QStringList Seen;

private:
    QTimer FTimer;
};

} // namespace

// The keys a person types into a terminal program, pressed on the focused terminal with a PHP
// document open behind it: each reaches the program as the bytes a terminal sends, no command
// of the main window runs (no dialog comes up) and the document stays byte for byte what it
// was, in the editor and on disk. The program is a recorder that puts its terminal in raw mode
// (so that no key is taken by the line discipline), asks for bracketed paste and writes every
// byte it reads to a file.
TEST(TerminalScenario, KeysTypedInTheTerminalReachTheProgramAndNeverTheDocument) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    ASSERT_TRUE(IsTerminalAvailable()) << TerminalDir().toStdString();
    const QString work = TestHome() + S("/terminal-keys");
    ASSERT_TRUE(QDir().mkpath(work));
    const QString php = work + S("/page.php");
    const QByteArray phpBytes = "<?php\necho 'first';\necho 'second';\n";
    {
        QFile f(php);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(phpBytes);
    }
    TLarkwell& window = TestProgram().Window();
    window.showMaximized();
    QApplication::setActiveWindow(&window);
    TChildForm* form = OpenTestFile(php);
    ASSERT_NE(form, nullptr);
    const QString text = EditorText(form);

    const QString record = work + S("/received.bin");
    TTerminalProfile profile;
    profile.Id = S("Recorder");
    profile.Title = S("Recorder");
    profile.Argv = {S("sh"), S("-c"),
                    S("stty raw -echo -iexten; printf '\\033[?2004hRECORDING\\r\\n'; "
                      "exec cat > \"$0\""),
                    record};
    profile.WorkDir = work;
    TpnTerminal* panel = OpenTerminalPanel(profile, false);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(
        WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 30000));
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("RECORDING")); }, 20000));
    QWidget* keys = FocusedTerminal(panel);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(GetActiveEditor(), form->Editor());

    QApplication::clipboard()->setText(S("echo pasted"));
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        QByteArray Received;
    } rows[] = {
        {"Ctrl+U erases the line", Qt::Key_U, Qt::ControlModifier, "\x15"},
        {"Ctrl+D ends the input", Qt::Key_D, Qt::ControlModifier, "\x04"},
        {"Ctrl+S stops the output", Qt::Key_S, Qt::ControlModifier, "\x13"},
        {"Ctrl+V quotes the next key", Qt::Key_V, Qt::ControlModifier, "\x16"},
        {"Ctrl+E goes to the line's end", Qt::Key_E, Qt::ControlModifier, "\x05"},
        {"Ctrl+B goes back", Qt::Key_B, Qt::ControlModifier, "\x02"},
        {"Ctrl+I is a tab", Qt::Key_I, Qt::ControlModifier, "\t"},
        {"Ctrl+Shift+V pastes the text bracketed", Qt::Key_V,
         Qt::ControlModifier | Qt::ShiftModifier, "\x1b[200~echo pasted\x1b[201~"},
        {"a letter after them all", Qt::Key_Z, Qt::NoModifier, "z"},
    };
    TModalWatch modals;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const qsizetype before = ReadAll(record).size();
        QTest::keyClick(keys, r.Key, r.Mods);
        const QByteArray expected = r.Received;
        EXPECT_TRUE(
            WaitUntil([&] { return ReadAll(record).size() >= before + expected.size(); }, 10000));
        RunEventsFor(200);
        EXPECT_EQ(ReadAll(record).mid(before).toHex(' ').toStdString(),
                  expected.toHex(' ').toStdString());
        EXPECT_TRUE(modals.Seen.isEmpty()) << modals.Seen.join(S(", ")).toStdString();
        modals.Seen.clear();
        EXPECT_EQ(EditorText(form).toStdString(), text.toStdString());
        EXPECT_FALSE(form->Editor()->Modified());
    }
    EXPECT_EQ(ReadAll(php), phpBytes);
    CloseAllTestDocuments();
}

// The close button of a panel whose bash runs a background job (and one that ignores the
// hang-up) asks first: Cancel keeps the panel and bash; Close ends bash and every job of its
// terminal, and the panel goes.
TEST(TerminalScenario, ClosingAPanelWithARunningProgramAsksAndEndsEveryJob) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    ASSERT_TRUE(IsTerminalAvailable()) << TerminalDir().toStdString();
    TLarkwell& window = TestProgram().Window();
    window.showMaximized();
    QApplication::setActiveWindow(&window);

    TTerminalProfile profile;
    profile.Id = S("Jobs");
    profile.Title = S("Jobs");
    profile.Argv = {S("bash"), S("--norc"), S("--noprofile"), S("-i")};
    profile.WorkDir = TestHome();
    profile.EnvNames = {S("PS1")};
    profile.EnvValues = {S("READY$ ")};
    TpnTerminal* panel = OpenTerminalPanel(profile, false);
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = window.ToolPanels()->FindRunTimePanel(S("dockPanelTerm_Jobs"));
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(
        WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 30000));
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("READY$")); }, 20000));
    const qint64 bash = panel->Session()->ProcessId();
    QWidget* keys = FocusedTerminal(panel);
    ASSERT_NE(keys, nullptr);
    QTest::keyClicks(keys, S("sleep 1000 &"));
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, S("sh -c 'trap \"\" HUP; exec sleep 1001' &"));
    QTest::keyClick(keys, Qt::Key_Return);
    // A daemon as agents start one: forked twice, in a session of its own, deaf to the hang-up.
    const QString pidFile = TestHome() + S("/daemon.pid");
    QFile::remove(pidFile);
    QTest::keyClicks(keys, S("(setsid -f sh -c 'trap \"\" HUP; echo $$ >daemon.pid; "
                             "exec sleep 1002' </dev/null >/dev/null 2>&1)"));
    QTest::keyClick(keys, Qt::Key_Return);
    QList<qint64> jobs;
    ASSERT_TRUE(WaitUntil(
        [&] {
            jobs = SessionJobs(bash);
            return jobs.size() >= 2;
        },
        20000))
        << Screen(panel).toStdString();
    qint64 daemon = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            daemon = ReadAll(pidFile).trimmed().toLongLong();
            return daemon > 0 && ReadAll(S("/proc/%1/cmdline").arg(daemon)).startsWith("sleep");
        },
        20000))
        << Screen(panel).toStdString();
    EXPECT_EQ(::getsid(pid_t(daemon)), daemon);
    EXPECT_FALSE(SessionJobs(bash).contains(daemon));

    auto* close = dock->findChild<QAbstractButton*>(S("qt_dockwidget_closebutton"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    QString asked;
    AnswerQuestion(QMessageBox::Cancel, &asked);
    QTest::mouseClick(close, Qt::LeftButton);
    RunEventsFor(300);
    EXPECT_TRUE(asked.contains(S("still running"))) << asked.toStdString();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(panel->SessionRunning());
    EXPECT_EQ(::kill(pid_t(bash), 0), 0);
    EXPECT_EQ(SessionJobs(bash).size(), jobs.size());
    EXPECT_FALSE(ProcessGone(daemon));

    asked.clear();
    AnswerQuestion(QMessageBox::Close, &asked);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, 10000));
    EXPECT_TRUE(WaitUntil([dock] { return !dock->isVisible(); }, 5000));
    EXPECT_FALSE(panel->SessionRunning());
    EXPECT_TRUE(WaitUntil([bash] { return ::kill(pid_t(bash), 0) != 0 && errno == ESRCH; }, 10000));
    for (qint64 job : jobs)
        EXPECT_TRUE(WaitUntil([job] { return ProcessGone(job); }, 10000)) << job;
    EXPECT_TRUE(WaitUntil([daemon] { return ProcessGone(daemon); }, 10000)) << daemon;

    // Opened again, the panel runs a new bash rather than showing the old one.
    OpenTerminalPanel(profile, true);
    ASSERT_TRUE(WaitUntil([panel] { return panel->SessionRunning(); }, 30000));
    EXPECT_NE(panel->Session()->ProcessId(), bash);
    EXPECT_TRUE(dock->isVisible());
    // A panel whose program ended closes without a question.
    panel->Session()->Terminate();
    ASSERT_TRUE(WaitUntil([panel] { return !panel->SessionRunning(); }, 10000));
    dock->close();
    EXPECT_FALSE(dock->isVisible());
}

// Open Claude Code from two documents of two folders (the second with a prompt, as the chat
// hands one over): two agent panels, tabs of one dock area, each captioned with the program
// and its folder, followed by the title the agent sets itself.
TEST(TerminalScenario, TwoAgentPanelsOpenAsTabsNamedAfterTheirFolders) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    ASSERT_TRUE(IsTerminalAvailable()) << TerminalDir().toStdString();
    TLarkwell& window = TestProgram().Window();
    window.showMaximized();
    QApplication::setActiveWindow(&window);
    const QStringList folders{TestHome() + S("/shop"), TestHome() + S("/blog")};
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + S("/index.php"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php\n");
    }
    ASSERT_NE(OpenTestFile(folders[0] + S("/index.php")), nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActAIClaudeCode"));
    TpnTerminal* first = FindTerminalPanel(S("claude"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(WaitUntil([first] { return first->SessionRunning(); }, 30000));
    ASSERT_NE(OpenTestFile(folders[1] + S("/index.php")), nullptr);
    LaunchClaudeCode(S("- rename the blog's index"));
    TpnTerminal* second = FindTerminalPanel(S("claude2"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(WaitUntil([second] { return second->SessionRunning(); }, 30000));
    ASSERT_TRUE(
        WaitUntil([second] { return Screen(second).contains(S("STANDIN AGENT RUNS")); }, 20000));

    QDockWidget* one = window.ToolPanels()->FindRunTimePanel(S("dockPanelTerm_claude"));
    QDockWidget* two = window.ToolPanels()->FindRunTimePanel(S("dockPanelTerm_claude2"));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(window.tabifiedDockWidgets(one).contains(two));
    EXPECT_FALSE(one->isFloating());
    // The agent sets a title of its own: it follows the program and the folder.
    EXPECT_TRUE(WaitUntil(
        [one] { return one->windowTitle() == S("Claude Code - shop - Working on it"); }, 20000))
        << one->windowTitle().toStdString();
    EXPECT_TRUE(WaitUntil(
        [two] { return two->windowTitle() == S("Claude Code - blog - Working on it"); }, 20000))
        << two->windowTitle().toStdString();
    CloseAllTestDocuments();
    for (TpnTerminal* p : {first, second})
        p->Session()->Terminate();
}

// Last: it ends the program.
TEST(TerminalScenario, BashInADockPanelTypedIntoLinkedAndEndedWithTheProgram) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    ASSERT_TRUE(IsTerminalAvailable()) << TerminalDir().toStdString();
    const QString work = TestHome() + S("/terminal-work");
    ASSERT_TRUE(QDir().mkpath(work + S("/src")));
    {
        QFile php(work + S("/src/a.php"));
        ASSERT_TRUE(php.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 30; ++i)
            php.write(QStringLiteral("<?php // line %1\n").arg(i).toUtf8());
    }
    TLarkwell& window = TestProgram().Window();
    window.showMaximized();
    QApplication::setActiveWindow(&window);

    TTerminalProfile profile;
    profile.Id = S("Terminal");
    profile.Title = S("Terminal");
    profile.Argv = {S("bash"), S("--norc"), S("--noprofile"), S("-i")};
    profile.WorkDir = work;
    profile.EnvNames = {S("PS1")};
    profile.EnvValues = {S("READY$ ")};
    TpnTerminal* panel = OpenTerminalPanel(profile, false);
    ASSERT_NE(panel, nullptr);
    QDockWidget* dock = window.ToolPanels()->FindRunTimePanel(S("dockPanelTerm_Terminal"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    ASSERT_TRUE(
        WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 30000));
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("READY$")); }, 20000));
    const qint64 bash = panel->Session()->ProcessId();
    ASSERT_GT(bash, 0);

    // Real keys, into the page's terminal.
    panel->FocusTerminal();
    QWidget* keys = panel->View()->focusProxy();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(WaitUntil([panel] {
        return RunInPage(panel->Page(),
                         S("document.activeElement && "
                           "document.activeElement.classList.contains('xterm-helper-textarea')"))
            .toBool();
    }));
    QTest::keyClicks(keys, S("printf 'x%sy\\n' 41"));
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("\nx41y")); }, 20000))
        << Screen(panel).toStdString();

    // A link of the output, clicked.
    QTest::keyClicks(keys, S("echo see src/a.php:12, here"));
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(S("\nsee src/a.php:12, here")); },
                          20000));
    if (const QString shot = qEnvironmentVariable("CORVEL_TERMINAL_SCREENSHOT"); !shot.isEmpty()) {
        QTest::keyClicks(keys, S("ls --color=always -la /usr/share/doc | head -20"));
        QTest::keyClick(keys, Qt::Key_Return);
        RunEventsFor(1500);
        window.grab().save(shot);
        // A full-screen program, and the screen back after it.
        QTest::keyClicks(keys, S("vi src/a.php"));
        QTest::keyClick(keys, Qt::Key_Return);
        RunEventsFor(1500);
        window.grab().save(QString(shot).replace(S(".png"), S("-vi.png")));
        QTest::keyClicks(keys, S(":q!"));
        QTest::keyClick(keys, Qt::Key_Return);
        RunEventsFor(500);
    }
    QPoint at;
    ASSERT_TRUE(WaitUntil([&] {
        at = WhereOnScreen(panel, S("src/a.php:12"));
        return !at.isNull();
    }));
    // The terminal finds links where the mouse hovers; the click then opens the file.
    QTest::mouseMove(keys, at);
    RunEventsFor(300);
    QTest::mouseMove(keys, at + QPoint(1, 0));
    RunEventsFor(300);
    QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 0));
    const QString file = QFileInfo(work + S("/src/a.php")).canonicalFilePath();
    ASSERT_TRUE(WaitUntil([&] {
        TChildForm* active = ChildFormManager->ActiveChild();
        return active && QFileInfo(active->FName).canonicalFilePath() == file;
    }));
    ASSERT_NE(GetActiveEditor(), nullptr);
    EXPECT_EQ(GetActiveEditor()->CurrentPosition().y(), 11);

    // File > Exit with the panel open, from inside the program's own event loop.
    CloseAllTestDocuments();
    EXPECT_TRUE(ExitFromTheProgramsLoop()) << "the program went on running after File > Exit";
    EXPECT_FALSE(window.isVisible());
    // Ended and reaped: not even a zombie is left.
    EXPECT_TRUE(WaitUntil([bash] { return ::kill(pid_t(bash), 0) != 0 && errno == ESRCH; }, 10000));
}
