// A terminal panel in the assembled program on a real X server (its own Xvfb): a bash profile
// opens in a dock panel, printf typed with real key events into the page comes back on the
// terminal's screen, a "src/a.php:12" link in the output clicked with the mouse opens a.php at
// line 12, and File > Exit with the panel open leaves no bash behind. Without Xvfb the test is
// skipped. CORVEL_TERMINAL_SCREENSHOT=<file.png> saves a picture of the window with the panel.
#include "app/program.h"
#include "app/tests/programfixture.h"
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

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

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

} // namespace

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
