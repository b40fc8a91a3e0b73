// What a terminal panel shows, compared with another terminal emulator: bash, vim and less run in
// a panel with the real page on the real engine (the program's own Xvfb), the keys typed as the
// page's "Input" messages, and the screen read back from the page equals tmux's capture of the
// same program, started the same way at the same size and sent the same keys, after every step.
// Only trailing blanks are normalised. The content depends neither on the time nor on the
// versions of the programs (the same ones run on both sides): printf of known text, a committed
// file opened in vim and less. And vttest's first screens, pictured into
// terminal_screens/ beside the tests for a person to look at (and compared as text too).
#include "terminal/terminalpanel.h"

#include "editor/model/tests/qstringprint.h"
#include "shell/appfolders.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"
#include "tests/support/tmuxscreen.h"
#include "webbridge/hostedpage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// One step of a screen case: keys typed, then the screen both terminals must come to. The
// screen is taken once it shows Shown (and not Gone, when given) and has stayed the same for a
// moment (a program may draw a screen in several writes).
struct TStep {
    const char* Keys;
    const char* Shown;
    const char* Gone = nullptr;
};

struct TScreenCase {
    const char* Name;
    std::vector<TStep> Steps;
};

void PrintTo(const TScreenCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

// Every program starts from the same bash with the same environment on both sides: a plain
// prompt, no history file, UTF-8, and less without the user's settings or input filters.
const QStringList ShellArgv = {S("env"),
                               S("-u"),
                               S("LESSOPEN"),
                               S("-u"),
                               S("LESSCLOSE"),
                               S("-u"),
                               S("LESS"),
                               S("-u"),
                               S("VIMINIT"),
                               S("-u"),
                               S("EXINIT"),
                               S("TERM=xterm-256color"),
                               S("LANG=C.UTF-8"),
                               S("LC_ALL=C.UTF-8"),
                               S("PS1=$ "),
                               S("HISTFILE=/dev/null"),
                               S("LESSHISTFILE=-"),
                               S("bash"),
                               S("--norc"),
                               S("--noprofile"),
                               S("-i")};

// The markers are computed by the shell (M$((6*7)) prints M42), so the command line typed does
// not show them before the output does.
const std::vector<TScreenCase>& ScreenCases() {
    static const std::vector<TScreenCase> cases = {
        {"bash printf",
         {
             {"", "$"},
             // tabs, UTF-8 with wide characters
             {R"(printf 'a\tb\tc\n%s\n' 'café Straße 日本語'; echo M$((6*7)))"
              "\r",
              "M42"},
             // a line longer than the screen wraps
             {R"(printf '%0150d\n' 7; echo W$((2*3)))"
              "\r",
              "W6"},
             // output past the bottom scrolls
             {"seq 1 80; echo S$((2+3))\r", "S5"},
             // clear, cursor addressing, deleted and inserted characters, erase to the end
             {R"(printf '\033[2J\033[H\033[3;10Hat 3,10\033[5;1Hline five\033[5;3H\033[2P)"
              R"(\033[6;1Hsix\033[6;2H\033[3@\033[7;1Habcdef\033[7;4H\033[K\033[9;1H';)"
              R"( echo C$((4+4)))"
              "\r",
              "C8"},
             // a scrolling region: two line feeds at its bottom scroll only rows 3 to 8
             {R"(printf '\033[2J\033[H'; seq 1 12; printf '\033[3;8r\033[8;1H\n\n\033[r)"
              R"(\033[14;1H'; echo R$((5+5)))"
              "\r",
              "R10"},
             // the alternate screen leaves the main screen as it was
             {R"(printf '\033[?1049h\033[Hon the alternate screen\033[?1049l'; echo A$((1+1)))"
              "\r",
              "A2"},
         }},
        {"vim",
         {
             {"vim.tiny -u NONE -i NONE -N -n sample.txt\r", "\"sample.txt\" 120L"},
             {"50%", "060 The quick"},
             {"G", "120 The quick"},
             {":set number\r", "120 120 The quick"},
             {"gg", "  1 001 The quick"},
             {"dd", "  1 002 The quick"},
             {"ix\x1b", "  1 x002 The quick", "-- INSERT --"},
             {":set nonumber\r", "x002 The quick", "  1 x002"},
         }},
        {"less",
         {
             {"less sample.txt\r", "001 The quick"},
             {" ", ":", "001 The quick"},
             {"/Straße\r", "Straße", "001 The quick"},
             {"G", "(END)"},
             {"g", "001 The quick", "(END)"},
             {"q", "$ less sample.txt", "001 The quick"},
         }},
    };
    return cases;
}

// A main window with its tool panels, in which the terminal panels are made; the fixture file
// in the programs' working folder.
class TerminalScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Work.isValid());
        SetProgramFolder(QDir::currentPath() + u'/');
        SetTerminalDir(QString());
        ASSERT_TRUE(QFile::exists(S("scripts/terminal/terminal.htm")))
            << "the terminal page is not laid out beside the tests (target corvel-terminalpage)";
        ASSERT_TRUE(
            QFile::copy(S(CORVEL_TEST_DATA "/screens/sample.txt"), Work.filePath(S("sample.txt"))));
        Window = std::make_unique<QMainWindow>();
        Window->setCentralWidget(new QPlainTextEdit(Window.get()));
        Window->resize(1200, 800);
        Panels = new TToolPanels(Window.get());
        Panels->FlagDocksLoading = false;
        SetTerminalToolPanels(Panels);
        Window->show();
    }
    void TearDown() override {
        ShutdownTerminals();
        SetTerminalToolPanels(nullptr);
        Window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens a panel running Argv in the working folder; null when the page or the program did
    // not get going.
    TpnTerminal* OpenRunning(const QString& Id, const QStringList& Argv) {
        TTerminalProfile p;
        p.Id = Id;
        p.Title = Id;
        p.Argv = Argv;
        p.WorkDir = Work.path();
        TpnTerminal* panel = OpenTerminalPanel(p, false);
        // The dock panel takes most of the window, so the terminal is a roomy one.
        if (QDockWidget* dock = Panels->FindRunTimePanel(TerminalDockPanelName(Id))) {
            Window->resizeDocks({dock}, {1000}, Qt::Horizontal);
            Window->resizeDocks({dock}, {700}, Qt::Vertical);
        }
        if (!WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 30000))
            return nullptr;
        // The page's size settles once the layout has: no Resize for a moment.
        int cols = 0, rows = 0;
        QDeadlineTimer quiet(500);
        const QDeadlineTimer deadline(10000);
        while (!quiet.hasExpired() && !deadline.hasExpired()) {
            if (panel->Cols() != cols || panel->Rows() != rows) {
                cols = panel->Cols();
                rows = panel->Rows();
                quiet.setRemainingTime(500);
            }
            RunEventsFor(30);
        }
        return panel;
    }

    // Starts the same bash in tmux and waits for its prompt: keys typed before bash has drawn
    // it are echoed ahead of it, so both sides start typing at a prompt.
    bool StartAtPrompt(TTmuxScreen& Tmux, int Cols, int Rows) {
        if (!Tmux.Start(ShellArgv, Cols, Rows, Work.path()))
            return false;
        return Tmux
            .WaitForScreen([](const QString& Screen) { return Screen.contains(u'$'); }, 20000)
            .contains(u'$');
    }

    static QString Screen(TpnTerminal* Panel) {
        return TTmuxScreen::NormaliseScreen(
            RunInPage(Panel->Page(), S("window.Larkwell_TerminalText()")).toString());
    }

    // Keys as the page sends what is typed into it: an "Input" message on the page's channel.
    static void Type(TpnTerminal* Panel, const QString& Keys) {
        QJsonObject o;
        o.insert(S("command"), S("Input"));
        o.insert(S("text"), Keys);
        const QString json = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        // The message text as a script's string literal: JSON's is one.
        const QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact))
                .mid(1)
                .chopped(1);
        RunInPage(Panel->Page(), S("LarkwellData.Send('Terminal Channel', %1)").arg(literal));
    }

    static bool Matches(const QString& Screen, const TStep& Step) {
        return Screen.contains(S(Step.Shown)) && (!Step.Gone || !Screen.contains(S(Step.Gone)));
    }

    // The screen Read gives once it matches Step, differs from Previous and has not changed
    // for a moment; the last screen read when that does not happen in time.
    static QString SettledScreen(const std::function<QString()>& Read, const TStep& Step,
                                 const QString& Previous = QString()) {
        const QDeadlineTimer deadline(20000);
        QString last;
        QDeadlineTimer quiet(400);
        for (;;) {
            const QString screen = Read();
            if (screen != last) {
                last = screen;
                quiet.setRemainingTime(400);
            } else if (Matches(last, Step) && last != Previous && quiet.hasExpired()) {
                return last;
            }
            if (deadline.hasExpired())
                return last;
            RunEventsFor(30);
        }
    }

    QTemporaryDir Work;
    std::unique_ptr<QMainWindow> Window;
    TToolPanels* Panels = nullptr;
};

class TerminalScreenCases : public TerminalScreens,
                            public ::testing::WithParamInterface<TScreenCase> {};

TEST_P(TerminalScreenCases, DrawWhatTmuxDraws) {
    const TScreenCase& c = GetParam();
    TpnTerminal* panel = OpenRunning(S("screens"), ShellArgv);
    ASSERT_NE(panel, nullptr);
    // The page's size once bash runs in it: tmux gets the same.
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(u'$'); }, 20000));
    const int cols = panel->Cols();
    const int rows = panel->Rows();
    ASSERT_GE(cols, 60);
    ASSERT_GE(rows, 15);
    TTmuxScreen tmux;
    ASSERT_TRUE(StartAtPrompt(tmux, cols, rows)) << tmux.Error().toStdString();
    int n = 0;
    for (const TStep& step : c.Steps) {
        SCOPED_TRACE(QStringLiteral("step %1: %2").arg(++n).arg(S(step.Keys)).toStdString());
        const QString keys = S(step.Keys);
        if (!keys.isEmpty()) {
            Type(panel, keys);
            ASSERT_TRUE(tmux.SendText(keys)) << tmux.Error().toStdString();
        }
        QString oracle = SettledScreen([&] { return tmux.Capture(); }, step);
        QString ours = SettledScreen([&] { return Screen(panel); }, step);
        // A program held up on a busy machine may still be drawing after a quiet moment: two
        // screens that differ are read again for a while before they count as different.
        const QDeadlineTimer again(5000);
        while (ours != oracle && !again.hasExpired()) {
            RunEventsFor(200);
            oracle = tmux.Capture();
            ours = Screen(panel);
        }
        ASSERT_TRUE(Matches(oracle, step)) << "tmux:\n" << oracle.toStdString();
        ASSERT_TRUE(Matches(ours, step)) << "panel:\n" << ours.toStdString();
        EXPECT_EQ(ours, oracle) << "panel " << panel->Cols() << "x" << panel->Rows() << ", tmux "
                                << cols << "x" << rows;
    }
    // The page kept its size throughout, or the comparison compared unlike screens.
    EXPECT_EQ(panel->Cols(), cols);
    EXPECT_EQ(panel->Rows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalScreenCases, ::testing::ValuesIn(ScreenCases()),
                         [](const ::testing::TestParamInfo<TScreenCase>& Info) {
                             QString name = S(Info.param.Name);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

// vttest's menu and the first screens of its cursor test: pictured for a person to look at
// (terminal_screens/vttest-*.png beside the tests), and compared with tmux as text.
TEST_F(TerminalScreens, VttestFirstScreens) {
    if (QStandardPaths::findExecutable(S("vttest")).isEmpty())
        GTEST_SKIP() << "needs vttest (Debian package vttest)";
    const QString pictures = QCoreApplication::applicationDirPath() + S("/terminal_screens");
    ASSERT_TRUE(QDir().mkpath(pictures));
    TpnTerminal* panel = OpenRunning(S("vttest"), ShellArgv);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return Screen(panel).contains(u'$'); }, 20000));
    const int cols = panel->Cols();
    const int rows = panel->Rows();
    TTmuxScreen tmux;
    ASSERT_TRUE(StartAtPrompt(tmux, cols, rows)) << tmux.Error().toStdString();
    // From the third screen on vttest switches between 80 and 132 columns: an emulator that
    // keeps its width (as ours does) also keeps the screen where a VT100 clears it, so those
    // screens are pictured and not compared.
    const struct {
        const char* Keys;
        TStep Step;
        const char* Picture;
        bool Compared;
    } steps[] = {
        {"vttest\r", {"", "Enter choice number"}, "vttest-1-menu.png", true},
        {"1\r", {"", "Push <RETURN>", "Enter choice number"}, "vttest-2-border.png", true},
        {"\r", {"", "Push <RETURN>"}, "vttest-3-wide-border.png", false},
        {"\r", {"", "Push <RETURN>"}, "vttest-4-autowrap.png", false},
    };
    QString before, oracleBefore;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Picture);
        Type(panel, S(s.Keys));
        ASSERT_TRUE(tmux.SendText(S(s.Keys))) << tmux.Error().toStdString();
        // Each key brings a new screen.
        const QString ours = SettledScreen([&] { return Screen(panel); }, s.Step, before);
        const QString oracle = SettledScreen([&] { return tmux.Capture(); }, s.Step, oracleBefore);
        before = ours;
        oracleBefore = oracle;
        // The page has drawn what it holds by the time a frame or two has passed.
        RunEventsFor(300);
        EXPECT_TRUE(panel->grab().save(pictures + u'/' + S(s.Picture)));
        if (s.Compared) {
            EXPECT_TRUE(Matches(ours, s.Step)) << "panel:\n" << ours.toStdString();
            EXPECT_EQ(ours, oracle);
        }
    }
}

} // namespace
