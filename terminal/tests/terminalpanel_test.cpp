// Terminal panels with the real page on the real engine (the program's own Xvfb) and real
// programs on the pseudo-terminal: the acknowledged output stream and its flow control, the
// watchdog over a page that never gets ready, a killed renderer, dropped paths typed into bash,
// the link, title and dock-name rules, KeepBusy, and the IDE's environment left alone.
#include "terminal/terminalpanel.h"

#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/toolpanels.h"
#include "terminal/conptysession.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"
#include "webbridge/hostedpage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <utility>

namespace terminaltest {

QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A main window with its tool panels, in which the terminal panels are made; the log lines of
// the terminals kept.
class TerminalPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        SetProgramFolder(QDir::currentPath() + u'/');
        SetTerminalDir(QString());
        ASSERT_TRUE(QFile::exists(QStringLiteral("scripts/terminal/terminal.htm")))
            << "the terminal page is not laid out beside the tests (target corvel-terminalpage)";
        Window = std::make_unique<QMainWindow>();
        Window->setCentralWidget(new QPlainTextEdit(Window.get()));
        Window->resize(1200, 800);
        Panels = new TToolPanels(Window.get());
        Panels->FlagDocksLoading = false;
        SetTerminalToolPanels(Panels);
        Window->show();
        TerminalLogHook() = [this](const QString& Line) { Log << Line; };
    }
    void TearDown() override {
        ShutdownTerminals();
        TerminalLogHook() = nullptr;
        TpnTerminal::SetTickInterval(1000);
        SetTerminalDir(QString());
        SetTerminalToolPanels(nullptr);
        Window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TTerminalProfile Bash(const QString& Id, const QString& Script = QString()) const {
        TTerminalProfile p;
        p.Id = Id;
        p.Title = Id;
        p.Argv = Script.isEmpty()
                     ? QStringList{QStringLiteral("bash"), QStringLiteral("--norc"),
                                   QStringLiteral("--noprofile"), QStringLiteral("-i")}
                     : QStringList{QStringLiteral("bash"), QStringLiteral("-c"), Script};
        p.WorkDir = Root.path();
        p.EnvNames = {QStringLiteral("PS1")};
        p.EnvValues = {QStringLiteral("READY$ ")};
        return p;
    }
    // Opens the profile and waits until its program runs in a ready page.
    TpnTerminal* OpenRunning(const TTerminalProfile& Profile) {
        TpnTerminal* panel = OpenTerminalPanel(Profile, false);
        EXPECT_TRUE(
            WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 30000));
        return panel;
    }
    // Opens bash running Body once a key is pressed, with the terminal's echo off beforehand and
    // its ready mark seen by the page, so the key the test presses is never echoed into the
    // output counted (on a slow machine the key could come before `stty -echo` ran).
    TpnTerminal* OpenWaitingForAKey(const QString& Id, const QString& Body) {
        TpnTerminal* panel = OpenRunning(
            Bash(Id, QStringLiteral("stty -echo; printf R; read x; %1; read y").arg(Body)));
        EXPECT_TRUE(WaitUntil([panel] {
            return panel->SentBytes() == 1 && !panel->AwaitingAck() && panel->PendingOutput() == 0;
        })) << panel->SentBytes();
        return panel;
    }
    QString Screen(TpnTerminal* Panel) {
        return RunInPage(Panel->Page(), QStringLiteral("window.Larkwell_TerminalText()"))
            .toString();
    }
    bool ScreenShows(TpnTerminal* Panel, const QString& Text, int Ms = 20000) {
        return WaitUntil([&] { return Screen(Panel).contains(Text); }, Ms);
    }
    bool Logged(const QString& Part) const {
        return std::any_of(Log.cbegin(), Log.cend(),
                           [&](const QString& L) { return L.contains(Part); });
    }
    // Holds back the page's messages of the commands named, until Release hands them on;
    // Observe sees every message.
    struct THeld {
        std::function<void(const QString&)> Inner;
        std::function<void(const QJsonObject&)> Observe;
        QStringList Commands;
        QStringList Held;
    };
    static std::shared_ptr<THeld> HoldPageMessages(TpnTerminal* Panel,
                                                   const QStringList& Commands) {
        auto held = std::make_shared<THeld>();
        held->Inner = Panel->Page()->OnChannelMessage;
        held->Commands = Commands;
        Panel->Page()->OnChannelMessage = [held](const QString& Data) {
            const QJsonObject o = QJsonDocument::fromJson(Data.toUtf8()).object();
            if (held->Observe)
                held->Observe(o);
            if (held->Commands.contains(o.value(QStringLiteral("command")).toString()))
                held->Held << Data;
            else
                held->Inner(Data);
        };
        return held;
    }
    static void Release(const std::shared_ptr<THeld>& Held) {
        Held->Commands.clear();
        const QStringList waiting = std::exchange(Held->Held, {});
        for (const QString& m : waiting)
            Held->Inner(m);
    }

    QTemporaryDir Root;
    std::unique_ptr<QMainWindow> Window;
    TToolPanels* Panels = nullptr;
    QStringList Log;
};

TEST_F(TerminalPanel, BashRunsInTheDockPanelAndTypedInputComesBack) {
    TpnTerminal* panel = OpenRunning(Bash(QStringLiteral("Bash")));
    QDockWidget* dock = Panels->FindRunTimePanel(QStringLiteral("dockPanelTerm_Bash"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(ScreenShows(panel, QStringLiteral("READY$")));
    panel->ExecutePageCommand(
        QStringLiteral(R"({"command":"Input","text":"printf 'x%sy\\n' 41\r"})"));
    EXPECT_TRUE(ScreenShows(panel, QStringLiteral("x41y"))) << Screen(panel).toStdString();
}

// 70,000 bytes that waited for the page go as two whole chunks of 32768 at once (only whole
// chunks go behind one in flight) and the 4464 left once nothing is in flight, with totals
// counted from the page's last "Loaded".
TEST_F(TerminalPanel, OutputThatWaitedGoesInAcknowledgedChunks) {
    TpnTerminal* panel = OpenWaitingForAKey(QStringLiteral("stream"),
                                            QStringLiteral("head -c 70000 /dev/zero | tr '\\0' a"));

    // The page loads again and is held back from saying "Ready" while the output comes.
    auto held = HoldPageMessages(panel, {QStringLiteral("Ready")});
    panel->Page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(WaitUntil([&] { return held->Held.size() == 1; }, 30000));
    EXPECT_FALSE(panel->PageReady());
    QStringList events;
    panel->OnSendToPage = [&events](const QString& Command, const QString& Data) {
        if (Command == QLatin1String("term_data"))
            events << QStringLiteral("send %1").arg(QByteArray::fromBase64(Data.toLatin1()).size());
    };
    held->Observe = [&events](const QJsonObject& O) {
        if (O.value(QStringLiteral("command")).toString() == QLatin1String("Ack"))
            events << QStringLiteral("ack %1").arg(qint64(O.value(QStringLiteral("n")).toDouble()));
    };
    panel->Session()->WriteInput(QStringLiteral("\r"));
    // More than the session's high-water mark waits: the rest stays in the pty until the page
    // takes some.
    static_assert(70000 > TConPtySession::HighWater);
    ASSERT_TRUE(WaitUntil([panel] { return panel->PendingOutput() > TConPtySession::HighWater; }))
        << panel->PendingOutput();
    EXPECT_TRUE(events.isEmpty());
    // Totals restarted with the page.
    EXPECT_EQ(panel->SentBytes(), 0);

    Release(held);
    ASSERT_TRUE(
        WaitUntil([panel] { return panel->SentBytes() == 70000 && !panel->AwaitingAck(); }));
    EXPECT_EQ(events.join(u','), QStringLiteral("send 32768,send 32768,ack 32768,ack 65536,"
                                                "send 4464,ack 70000"));
    EXPECT_EQ(panel->AckedBytes(), 70000);
    EXPECT_EQ(panel->InFlightBytes(), 0);
    EXPECT_EQ(panel->SentSum(), quint32(70000u * 'a'));
    EXPECT_EQ(panel->ChunkSeq(), 3);
    EXPECT_FALSE(Logged(QStringLiteral("TERM STREAM MISMATCH")));
    EXPECT_TRUE(ScreenShows(panel, QStringLiteral("aaaaaaaaaa"))) << Screen(panel).toStdString();
}

// Chunks are cut by bytes, wherever that falls: a UTF-8 character split by the first cut and an
// escape sequence split by the second still arrive as one character and one colour change (the
// fillers are carriage returns, so both lines stay on the screen).
TEST_F(TerminalPanel, CharactersAndEscapesSplitBetweenChunksArriveWhole) {
    TpnTerminal* panel = OpenWaitingForAKey(
        QStringLiteral("splits"),
        QStringLiteral(
            "head -c 32767 /dev/zero | tr '\\0' '\\r'; printf '\\303\\251Z\\n'; "
            "head -c 32762 /dev/zero | tr '\\0' '\\r'; printf '\\033[31mRED\\033[0m\\n'"));
    auto held = HoldPageMessages(panel, {QStringLiteral("Ready")});
    panel->Page()->triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(WaitUntil([&] { return held->Held.size() == 1; }, 30000));
    QList<QByteArray> chunks;
    panel->OnSendToPage = [&chunks](const QString& Command, const QString& Data) {
        if (Command == QLatin1String("term_data"))
            chunks << QByteArray::fromBase64(Data.toLatin1());
    };
    panel->Session()->WriteInput(QStringLiteral("\r"));
    ASSERT_TRUE(WaitUntil([panel] { return panel->PendingOutput() > 2 * TpnTerminal::ChunkSize; }))
        << panel->PendingOutput();
    Release(held);
    ASSERT_TRUE(WaitUntil([panel] { return panel->SentBytes() == 65548 && !panel->AwaitingAck(); }))
        << panel->SentBytes();
    panel->OnSendToPage = nullptr;
    ASSERT_GE(chunks.size(), 3);
    EXPECT_TRUE(chunks[0].endsWith("\r\xc3")) << chunks[0].right(4).toHex().toStdString();
    EXPECT_TRUE(chunks[1].endsWith("\r\x1b[")) << chunks[1].right(4).toHex().toStdString();
    EXPECT_TRUE(ScreenShows(panel, QStringLiteral("RED"))) << Screen(panel).toStdString();
    const QString screen = Screen(panel);
    EXPECT_TRUE(screen.contains(QStringLiteral("\u00e9Z"))) << screen.toStdString();
    EXPECT_FALSE(screen.contains(QStringLiteral("31m"))) << screen.toStdString();
    EXPECT_FALSE(screen.contains(QChar(0xfffd))) << screen.toStdString();
    EXPECT_FALSE(Logged(QStringLiteral("TERM STREAM MISMATCH")));
}

TEST_F(TerminalPanel, MismatchingAckIsOnlyLogged) {
    TpnTerminal* panel = OpenRunning(Bash(QStringLiteral("acks")));
    ASSERT_TRUE(WaitUntil([panel] { return panel->SentBytes() > 0 && !panel->AwaitingAck(); }));
    const qint64 sent = panel->SentBytes();
    const quint32 sum = panel->SentSum();
    const struct {
        const char* Ack;
        bool Logged;
    } rows[] = {{R"({"command":"Ack"})", false},
                {R"({"command":"Ack","n":-1,"c":5})", false},
                {"right", false},
                {R"({"command":"Ack","n":1,"c":2})", true},
                {"wrong sum", true}};
    for (const auto& r : rows) {
        Log.clear();
        QString ack = QString::fromLatin1(r.Ack);
        if (ack == QLatin1String("right"))
            ack = QStringLiteral(R"({"command":"Ack","n":%1,"c":%2})").arg(sent).arg(sum);
        else if (ack == QLatin1String("wrong sum"))
            ack = QStringLiteral(R"({"command":"Ack","n":%1,"c":%2})").arg(sent).arg(sum + 1);
        panel->ExecutePageCommand(ack);
        EXPECT_EQ(
            Logged(QStringLiteral("TERM STREAM MISMATCH [acks] sent=%1/%2").arg(sent).arg(sum)),
            r.Logged)
            << r.Ack;
        // Nothing is sent again.
        EXPECT_EQ(panel->SentBytes(), sent) << r.Ack;
    }
}

// A page that stops answering slows the program down instead of growing the IDE's memory; once
// the Acks come again every byte arrives, in order.
TEST_F(TerminalPanel, StalledPageHoldsTheProgramBackAndLosesNothing) {
    TpnTerminal* panel =
        OpenWaitingForAKey(QStringLiteral("flood"), QStringLiteral("yes | head -c 200M"));
    // The page counts what it gets instead of drawing it: 100M lines of "y\r\n" (the terminal
    // turns each line end into CR LF), checked byte by byte against that pattern.
    RunInPage(panel->Page(), QStringLiteral(R"(
        window.__got = 0; window.__bad = -1;
        const inner = window.Larkwell_OnData;
        let n = 0, c = 0;
        window.Larkwell_OnData = function (cmd, data) {
            if (cmd !== 'term_data') return inner(cmd, data);
            const s = atob(data);
            for (let i = 0; i < s.length; ++i) {
                const want = 'y\r\n'.charCodeAt((window.__got + i) % 3);
                if (window.__bad < 0 && s.charCodeAt(i) !== want) window.__bad = window.__got + i;
                c = (c + s.charCodeAt(i)) >>> 0;
            }
            window.__got += s.length;
            n += s.length;
            LarkwellData.Send('Terminal Channel', JSON.stringify({command: 'Ack', n: -1, c: -1}));
        };)"));
    auto held = HoldPageMessages(panel, {QStringLiteral("Ack")});
    panel->Session()->WriteInput(QStringLiteral("\r"));
    // Stalled: the chunks in flight up to their limit, the rest waiting here, and the program
    // held back: what was read from it stops growing while it still runs.
    constexpr qint64 HighWater = TConPtySession::HighWater;
    constexpr qint64 InFlightLimit = TpnTerminal::InFlightLimit;
    ASSERT_TRUE(WaitUntil([panel] { return panel->PendingOutput() >= HighWater; }));
    qint64 most = 0;
    for (int i = 0; i < 50; ++i) {
        RunEventsFor(20);
        most = std::max(most, panel->PendingOutput());
    }
    EXPECT_LE(most, HighWater + TpnTerminal::ChunkSize)
        << "the buffer grew while the page did not answer";
    EXPECT_GT(held->Held.size(), 1);
    EXPECT_LE(panel->InFlightBytes(), InFlightLimit);
    EXPECT_GT(panel->InFlightBytes(), InFlightLimit - TpnTerminal::ChunkSize);
    const qint64 read = panel->SentBytes() + panel->PendingOutput();
    RunEventsFor(1000);
    EXPECT_EQ(panel->SentBytes() + panel->PendingOutput(), read)
        << "the program's output was still read while the page did not answer";
    EXPECT_TRUE(panel->SessionRunning());

    Release(held);
    // The ready mark, then 100M lines of "y\r\n".
    constexpr qint64 Total = 1 + 200LL * 1024 * 1024 / 2 * 3;
    ASSERT_TRUE(
        WaitUntil([&] { return panel->SentBytes() >= Total && !panel->AwaitingAck(); }, 400000))
        << panel->SentBytes();
    EXPECT_EQ(panel->SentBytes(), Total);
    EXPECT_EQ(RunInPage(panel->Page(), QStringLiteral("window.__got")).toLongLong(), Total - 1);
    EXPECT_EQ(RunInPage(panel->Page(), QStringLiteral("window.__bad")).toLongLong(), -1);
}

// With many chunks in flight the page still gets the program's output whole and in order: every
// byte of `seq` checked against the numbers as the page receives them, then drawn and answered
// by the page itself with its running totals, which match what was sent.
TEST_F(TerminalPanel, ChunksInFlightArriveWholeAndInOrder) {
    constexpr int Last = 300000;
    TpnTerminal* panel =
        OpenWaitingForAKey(QStringLiteral("order"), QStringLiteral("seq 1 %1").arg(Last));
    qint64 total = 0;
    for (int n = 1; n <= Last; ++n)
        total += QByteArray::number(n).size() + 2;
    RunInPage(panel->Page(), QStringLiteral(R"(
        window.__got = 0; window.__bad = -1;
        const inner = window.Larkwell_OnData;
        let line = 1, text = '1\r\n', at = 0;
        window.Larkwell_OnData = function (cmd, data) {
            if (cmd === 'term_data') {
                const s = atob(data);
                for (let i = 0; i < s.length; ++i) {
                    if (window.__bad < 0 && s.charCodeAt(i) !== text.charCodeAt(at))
                        window.__bad = window.__got + i;
                    if (++at === text.length) { ++line; text = line + '\r\n'; at = 0; }
                }
                window.__got += s.length;
            }
            return inner(cmd, data);
        };)"));
    const qint64 start = panel->SentBytes();
    qint64 mostInFlight = 0;
    panel->OnSendToPage = [&](const QString&, const QString&) {
        mostInFlight = std::max(mostInFlight, panel->InFlightBytes());
    };
    // The Acks held back at first, so the page has the whole window to work through.
    auto held = HoldPageMessages(panel, {QStringLiteral("Ack")});
    panel->Session()->WriteInput(QStringLiteral("\r"));
    constexpr qint64 InFlightLimit = TpnTerminal::InFlightLimit;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return held->Held.size() > 1 &&
                   panel->InFlightBytes() > InFlightLimit - TpnTerminal::ChunkSize;
        },
        30000))
        << held->Held.size();
    Release(held);
    ASSERT_TRUE(WaitUntil(
        [&] { return panel->AckedBytes() == start + total && !panel->AwaitingAck(); }, 120000))
        << panel->AckedBytes() - start << " of " << total;
    panel->OnSendToPage = nullptr;
    EXPECT_LE(mostInFlight, InFlightLimit);
    EXPECT_EQ(panel->SentBytes(), start + total);
    EXPECT_EQ(RunInPage(panel->Page(), QStringLiteral("window.__got")).toLongLong(), total);
    EXPECT_EQ(RunInPage(panel->Page(), QStringLiteral("window.__bad")).toLongLong(), -1);
    EXPECT_FALSE(Logged(QStringLiteral("TERM STREAM MISMATCH")));
    EXPECT_TRUE(ScreenShows(panel, QString::number(Last))) << Screen(panel).toStdString();
    // The page draws sparingly while output streams in: the frame after the last chunk still
    // comes, and the drawn rows (not only the emulator's buffer) end in the last line.
    const QString drawn =
        QStringLiteral("Array.from(document.querySelectorAll('.xterm-rows > div'))"
                       ".map(function (r) { return r.textContent; }).join('\\n')");
    EXPECT_TRUE(WaitUntil([&] {
        return RunInPage(panel->Page(), drawn).toString().contains(QString::number(Last));
    })) << RunInPage(panel->Page(), drawn).toString().right(300).toStdString();
    // The scroll bar, brought up to date with the frames rather than at every line, ends at the
    // bottom of its track: what is shown is the end of the output.
    const QString sliderGap = QStringLiteral(R"((function () {
        var bar = document.querySelector('.xterm .scrollbar.vertical');
        var slider = bar && bar.querySelector('.slider');
        if (!slider || !bar.clientHeight) return -1;
        return Math.abs(bar.clientHeight - slider.offsetTop - slider.offsetHeight);
    })())");
    EXPECT_TRUE(WaitUntil([&] {
        const int gap = RunInPage(panel->Page(), sliderGap).toInt();
        return gap >= 0 && gap <= 1;
    })) << RunInPage(panel->Page(), sliderGap).toInt();
    EXPECT_FALSE(Logged(QStringLiteral("scroll bar sync not deferred")));
}

// A page that never says "Ready" is reloaded twice, then its view is made again (ticks of 20 ms
// instead of a second).
TEST_F(TerminalPanel, WatchdogReloadsTwiceThenMakesANewView) {
    QTemporaryDir pageDir;
    ASSERT_TRUE(pageDir.isValid());
    QFile page(pageDir.filePath(QStringLiteral("terminal.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!DOCTYPE html><html><body><script>"
               "LarkwellData.Send('Terminal Channel', JSON.stringify({command:'Loaded'}));"
               "</script></body></html>");
    page.close();
    QFile(pageDir.filePath(QStringLiteral("xterm.min.js"))).open(QIODevice::WriteOnly);
    SetTerminalDir(pageDir.path());
    TpnTerminal::SetTickInterval(20);
    TpnTerminal* panel = OpenTerminalPanel(Bash(QStringLiteral("mute")), false);
    ASSERT_TRUE(WaitUntil([panel] { return panel->ViewsMade() == 2; }, 60000));
    QStringList watchdog = Log.filter(QStringLiteral("term page handshake TIMEOUT [mute]"));
    ASSERT_EQ(watchdog.size(), 3) << Log.join(u'\n').toStdString();
    EXPECT_TRUE(watchdog[0].endsWith(QStringLiteral("reload #1")));
    EXPECT_TRUE(watchdog[1].endsWith(QStringLiteral("reload #2")));
    EXPECT_TRUE(watchdog[2].endsWith(QStringLiteral("closing the browser for recreation")));
    // Nothing was started meanwhile: the profile waits for a ready page.
    EXPECT_FALSE(panel->SessionRunning());
    EXPECT_TRUE(panel->SessionBusy());
}

// Paths dropped on the terminal are typed in so that the shell reads them back unchanged.
TEST_F(TerminalPanel, DroppedPathsComeBackUnchangedFromBash) {
    TpnTerminal* panel = OpenRunning(Bash(QStringLiteral("drops")));
    ASSERT_TRUE(ScreenShows(panel, QStringLiteral("READY$")));
    const QStringList paths = {QStringLiteral("/tmp/plain-name_1.txt"),
                               QStringLiteral("/tmp/with blank/a b.php"),
                               QStringLiteral("/tmp/it's.txt"),
                               QStringLiteral("/tmp/$HOME and ${PATH}"),
                               QStringLiteral("/tmp/`id`.txt"),
                               QStringLiteral("/tmp/say \"hi\".txt"),
                               QStringLiteral("/tmp/line\nbreak"),
                               QStringLiteral("/tmp/semi;colon&amp|pipe*?[x]~<>(#)!")};
    const QString out = Root.filePath(QStringLiteral("dropped.out"));
    panel->ExecutePageCommand(QStringLiteral(R"({"command":"Input","text":"printf '%s\\0' "})"));
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    panel->DropIntoTerminal(&data);
    // The paste goes through the page, which types it in; the rest of the line follows it.
    ASSERT_TRUE(ScreenShows(panel, QStringLiteral("(#)!'"))) << Screen(panel).toStdString();
    QJsonObject input{{QStringLiteral("command"), QStringLiteral("Input")},
                      {QStringLiteral("text"), QStringLiteral(" > ") + out + QStringLiteral("\r")}};
    panel->ExecutePageCommand(QString::fromUtf8(QJsonDocument(input).toJson()));
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(out).count('\0') >= paths.size(); }))
        << Screen(panel).toStdString();
    QStringList back = QString::fromUtf8(ReadAll(out)).split(QChar(0));
    back.removeLast();
    EXPECT_EQ(back, paths);
}

// A program that cannot start is named in the page, its argv quoted as a shell would read it.
TEST_F(TerminalPanel, FailedStartIsShownWithTheQuotedArgv) {
    TTerminalProfile p = Bash(QStringLiteral("missing"));
    p.Argv = {QStringLiteral("/no/such/program"), QStringLiteral("a b"), QStringLiteral("it's")};
    TpnTerminal* panel = OpenTerminalPanel(p, false);
    QStringList statuses;
    panel->OnSendToPage = [&statuses](const QString& Command, const QString& Data) {
        if (Command == QLatin1String("status"))
            statuses << QJsonDocument::fromJson(Data.toUtf8())
                            .object()
                            .value(QStringLiteral("text"))
                            .toString();
    };
    ASSERT_TRUE(WaitUntil([&] { return !statuses.isEmpty(); }, 30000));
    const QString expected = QStringLiteral("Failed to start: /no/such/program 'a b' 'it'\\''s'");
    EXPECT_EQ(statuses, QStringList{expected});
    EXPECT_FALSE(panel->SessionBusy());
    EXPECT_TRUE(ScreenShows(panel, expected)) << Screen(panel).toStdString();
}

// A picture on the clipboard is saved as a PNG file in the private temporary folder, and its
// path typed in.
TEST_F(TerminalPanel, ClipboardPictureIsPastedAsTheFileItWasSavedTo) {
    TpnTerminal* panel = OpenRunning(Bash(QStringLiteral("picture")));
    QString pasted;
    panel->OnSendToPage = [&pasted](const QString& Command, const QString& Data) {
        if (Command == QLatin1String("paste"))
            pasted = Data;
    };
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QApplication::clipboard()->setImage(image);
    ASSERT_TRUE(WaitUntil([] { return QApplication::clipboard()->mimeData()->hasImage(); }));
    panel->PasteSpecial();
    ASSERT_FALSE(pasted.isEmpty());
    EXPECT_TRUE(pasted.startsWith(GetTempDir() + QStringLiteral("lw_terminal_clip/clip_")))
        << pasted.toStdString();
    const QImage saved(pasted);
    EXPECT_EQ(saved.size(), QSize(4, 3));
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(Qt::red));
    QFile::remove(pasted);
}

TEST(TerminalRules, QuotingForPosixShells) {
    const struct {
        const char* Path;
        const char* Typed;
    } rows[] = {{"/srv/www/a.php", "/srv/www/a.php"},
                {"/srv/my files/a.php", "'/srv/my files/a.php'"},
                {"/srv/it's", "'/srv/it'\\''s'"},
                {"$HOME", "'$HOME'"},
                {"`id`", "'`id`'"},
                {"a\"b", "'a\"b'"},
                {"a\nb", "'a\nb'"},
                {"~/x", "'~/x'"},
                {"", "''"}};
    for (const auto& r : rows)
        EXPECT_EQ(QuoteIfNeeded(QString::fromUtf8(r.Path)).toStdString(), r.Typed) << r.Path;
    EXPECT_EQ(JoinArgvForShell({QStringLiteral("/no/such"), QStringLiteral("a b")}),
              QStringLiteral("/no/such 'a b'"));
}

TEST(TerminalRules, LinksTitlesAndDockNames) {
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("src")));
    QFile(work.filePath(QStringLiteral("src/app.php"))).open(QIODevice::WriteOnly);
    const QString inWork = work.filePath(QStringLiteral("src/app.php"));
    const struct {
        QString Text;
        QString Path;
        int Line;
    } links[] = {{QStringLiteral("src/app.php:120,"), inWork, 120},
                 {QStringLiteral("  src/app.php:7);. "), inWork, 7},
                 {QStringLiteral("src/app.php"), inWork, 0},
                 {QStringLiteral("/var/x.php"), QStringLiteral("/var/x.php"), 0},
                 {QStringLiteral("/var/x.php:0"), QStringLiteral("/var/x.php:0"), 0},
                 {QStringLiteral("notes:abc"), QStringLiteral("notes:abc"), 0},
                 {QStringLiteral("gone/b.php:5"), QStringLiteral("gone/b.php"), 5},
                 {QStringLiteral("a:5"), QStringLiteral("a:5"), 0}};
    for (const auto& l : links) {
        QString path;
        int line = -1;
        ResolveTerminalLink(l.Text, work.path(), path, line);
        EXPECT_EQ(path, l.Path) << l.Text.toStdString();
        EXPECT_EQ(line, l.Line) << l.Text.toStdString();
    }

    const QString eighty = QString(80, u'x');
    const struct {
        QString Title;
        QString Caption;
    } titles[] = {{eighty, QString(57, u'x') + QStringLiteral("...")},
                  {QString(60, u'y'), QString(60, u'y')},
                  {QString(61, u'z'), QString(57, u'z') + QStringLiteral("...")},
                  {QStringLiteral("   "), QStringLiteral("Profile")},
                  {QStringLiteral("  vim a.php "), QStringLiteral("vim a.php")}};
    for (const auto& t : titles)
        EXPECT_EQ(TerminalCaption(t.Title, QStringLiteral("Profile")), t.Caption)
            << t.Title.toStdString();

    // An agent panel keeps its program and folder in front; only the program's title is cut.
    const QString agent = QStringLiteral("Claude Code - shop");
    const struct {
        QString Title;
        QString Caption;
    } after[] = {
        {QStringLiteral(" \u2733 Fixing tests "), agent + QStringLiteral(" - \u2733 Fixing tests")},
        {QStringLiteral("  "), agent},
        {QStringLiteral("claude code"), agent},
        {eighty, agent + QStringLiteral(" - ") + QString(36, u'x') + QStringLiteral("...")},
        {QString(39, u'y'), agent + QStringLiteral(" - ") + QString(39, u'y')}};
    for (const auto& t : after)
        EXPECT_EQ(TerminalCaption(t.Title, agent, true), t.Caption) << t.Title.toStdString();
    const QString longAgent = QStringLiteral("OpenAI Codex - ") + QString(50, u'f');
    EXPECT_EQ(TerminalCaption(QStringLiteral("working"), longAgent, true),
              longAgent + QStringLiteral(" - w..."));

    const struct {
        const char* Id;
        const char* Name;
    } names[] = {{"Claude 2", "dockPanelTerm_Claude_2"},
                 {"codex-install", "dockPanelTerm_codex_install"},
                 {"a.b/c_d9", "dockPanelTerm_a_b_c_d9"},
                 {"\xc3\xa9t\xc3\xa9", "dockPanelTerm__t_"}};
    for (const auto& n : names)
        EXPECT_EQ(TerminalDockPanelName(QString::fromUtf8(n.Id)).toStdString(), n.Name);
}

TEST_F(TerminalPanel, ProfilesAreFoundWithoutCaseAndKeepBusyLeavesTheProgram) {
    TTerminalProfile first = Bash(QStringLiteral("Claude 2"), QStringLiteral("sleep 100"));
    TpnTerminal* panel = OpenRunning(first);
    const qint64 pid = panel->Session()->ProcessId();
    ASSERT_GT(pid, 0);
    TTerminalProfile again = first;
    again.Id = QStringLiteral("CLAUDE 2");
    EXPECT_EQ(FindTerminalPanel(QStringLiteral("claude 2")), panel);
    // Busy and KeepBusy: the same program goes on.
    EXPECT_EQ(OpenTerminalPanel(again, true), panel);
    EXPECT_EQ(panel->Session()->ProcessId(), pid);
    EXPECT_EQ(Panels->RunTimePanels().size(), 1);
    EXPECT_NE(Panels->FindRunTimePanel(QStringLiteral("dockPanelTerm_Claude_2")), nullptr);
    // Without KeepBusy the program is ended and the profile starts again.
    EXPECT_EQ(OpenTerminalPanel(again, false), panel);
    ASSERT_TRUE(WaitUntil([panel] { return panel->SessionRunning(); }));
    EXPECT_NE(panel->Session()->ProcessId(), pid);
    EXPECT_TRUE(WaitUntil([pid] { return ::kill(pid_t(pid), 0) != 0; }));
}

// The profile's variables reach the program; the IDE's own environment never changes.
TEST_F(TerminalPanel, ProfileVariablesGoToTheProgramOnly) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("CORVEL_TERM_PROBE"));
    qputenv("CORVEL_TERM_KEPT", "ide");
    const QString out = Root.filePath(QStringLiteral("env.out"));
    TTerminalProfile p =
        Bash(QStringLiteral("env"), QStringLiteral("printf '%s|%s' \"$CORVEL_TERM_PROBE\" "
                                                   "\"$CORVEL_TERM_KEPT\" > ") +
                                        QuoteIfNeeded(out) + QStringLiteral("; sleep 100"));
    p.EnvNames << QStringLiteral("CORVEL_TERM_PROBE") << QStringLiteral("CORVEL_TERM_KEPT");
    p.EnvValues << QStringLiteral("probe value") << QStringLiteral("profile");
    TpnTerminal* panel = OpenRunning(p);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("CORVEL_TERM_PROBE"));
    EXPECT_EQ(qgetenv("CORVEL_TERM_KEPT"), QByteArray("ide"));
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(out) == "probe value|profile"; }))
        << ReadAll(out).toStdString();
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("CORVEL_TERM_PROBE"));
    EXPECT_EQ(qgetenv("CORVEL_TERM_KEPT"), QByteArray("ide"));
    qunsetenv("CORVEL_TERM_KEPT");
    (void)panel;
}

// The program draws for the page, whatever terminal the IDE was started from: TERM and
// COLORTERM are the page's, with the IDE's TERM a console's, a multiplexer's, dumb or unset.
TEST_F(TerminalPanel, TheProgramAlwaysGetsThePagesTerminalType) {
    const QByteArray kept = qgetenv("TERM");
    const bool hadTerm = qEnvironmentVariableIsSet("TERM");
    const char* const ideTerms[] = {"linux", "screen", "dumb", ""};
    int run = 0;
    for (const char* ideTerm : ideTerms) {
        SCOPED_TRACE(ideTerm);
        if (*ideTerm)
            qputenv("TERM", ideTerm);
        else
            qunsetenv("TERM");
        const QString out = Root.filePath(QStringLiteral("term%1.out").arg(run));
        TTerminalProfile p = Bash(QStringLiteral("term%1").arg(run++),
                                  QStringLiteral("printf '%s|%s' \"$TERM\" \"$COLORTERM\" > ") +
                                      QuoteIfNeeded(out) + QStringLiteral("; sleep 100"));
        OpenRunning(p);
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(out) == "xterm-256color|truecolor"; }))
            << ReadAll(out).toStdString();
    }
    if (hadTerm)
        qputenv("TERM", kept);
    else
        qunsetenv("TERM");
}

TEST_F(TerminalPanel, TitleFromTheProgramBecomesTheDockCaption) {
    TpnTerminal* panel = OpenRunning(Bash(QStringLiteral("titles")));
    ASSERT_TRUE(ScreenShows(panel, QStringLiteral("READY$")));
    QDockWidget* dock = Panels->FindRunTimePanel(QStringLiteral("dockPanelTerm_titles"));
    ASSERT_NE(dock, nullptr);
    const QString title = QString(40, u'a') + QString(40, u'b');
    panel->ExecutePageCommand(
        QStringLiteral(R"({"command":"Input","text":"printf '\\033]0;%s\\007' )") + title +
        QStringLiteral(R"(\r"})"));
    EXPECT_TRUE(WaitUntil([&] { return dock->windowTitle().endsWith(QStringLiteral("...")); }))
        << dock->windowTitle().toStdString();
    EXPECT_EQ(dock->windowTitle(), QString(40, u'a') + QString(17, u'b') + QStringLiteral("..."));
}

// A killed render process: the page loads again and the program draws its screen anew (a
// program that redraws when its size changes, as full-screen programs do). Last of the panel
// tests: the engine may hand the next new page to the renderer it is still tearing down, and
// that page then waits for the watchdog's new view.
TEST_F(TerminalPanel, KilledRendererReloadsAndRepaints) {
    TpnTerminal* panel = OpenRunning(Bash(
        QStringLiteral("crash"),
        QStringLiteral("trap 'printf \"\\033[H\\033[2Jredrawn at %s\\n\" \"$(stty size)\"' WINCH; "
                       "printf 'first screen\\n'; while :; do sleep 0.05; done")));
    ASSERT_TRUE(ScreenShows(panel, QStringLiteral("first screen")));
    const qint64 pid = panel->Page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(
        WaitUntil([this] { return Logged(QStringLiteral("term renderer TERMINATED [crash]")); }));
    ASSERT_TRUE(WaitUntil([panel] { return panel->PageReady(); }, 30000));
    // The new page starts empty; the program's redraw after the size change fills it.
    EXPECT_TRUE(ScreenShows(
        panel, QStringLiteral("redrawn at %1 %2").arg(panel->Rows()).arg(panel->Cols())))
        << Screen(panel).toStdString();
    EXPECT_FALSE(Screen(panel).contains(QStringLiteral("first screen")));
    EXPECT_TRUE(panel->SessionRunning());
}

} // namespace terminaltest
