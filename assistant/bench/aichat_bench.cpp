// The AI Chat panel on the real engine (its own Xvfb): a 10,000-token answer streamed into the
// page as growing partial answers, one poll every 50 ms at a tenth of the time, with the longest
// stall of the user-interface thread measured by a 1 ms probe timer (goal <= 16 ms); and the final
// rendering of a 1 MB Markdown answer with 200 code blocks, on the host and until the page shows
// it (label bench).
#include "assistant/aichatpanel.h"
#include "assistant/aichatrender.h"
#include "assistant/chathistory.h"
#include "foundation/myunicode.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "tests/support/benchgoal.h"
#include "tests/support/eventwait.h"
#include "tests/support/privatexserver.h"
#include "tests/support/stallwatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace {

// About Tokens tokens of answer (4 characters each): prose with a PHP block every 40 lines.
QString MakeAnswer(int Tokens, int Blocks) {
    // The text grows section by section, each filled with lines until its share of the total is
    // reached. With 10,000 tokens and 20 blocks the target is 40,000 characters, so section 1 ends
    // just past 2,000 and section 2 just past 4,000. Whole lines are added, so the result can be
    // slightly longer than the target. With no blocks there is one section of plain prose.
    QString text;
    const int chars = Tokens * 4;
    const int sections = std::max(1, Blocks);
    int line = 0;
    for (int block = 1; block <= sections; ++block) {
        // One arg call replaces every %1, so each block defines and calls a function of its own,
        // f1, f2 and so on.
        if (Blocks > 0)
            text += QStringLiteral("\n```php\n<?php\nfunction f%1($a, $b) {\n    // sum\n"
                                   "    return $a + $b * %1; // \"quoted\"\n}\necho f%1(1, 2);\n"
                                   "```\n\n")
                        .arg(block);
        while (text.size() < qsizetype(chars) * block / sections)
            text += QStringLiteral("Line %1 of the answer with **bold**, `code` and a "
                                   "[link](https://example.org/%1).\n")
                        .arg(line++);
    }
    return text;
}

bool PageShows(QWebEngineView* View, const QString& Script, int Ms) {
    // runJavaScript answers later through the event loop, so each attempt waits for its own
    // callback: first says that the answer came, second holds its value. An attempt may wait 30
    // seconds, so a page that does not answer can hold this longer than Ms.
    return WaitUntil(
        [&] {
            // The answer may come after the wait gave up: it lands in a state of its own.
            auto state = std::make_shared<std::pair<bool, bool>>(false, false);
            View->page()->runJavaScript(Script, [state](const QVariant& V) {
                state->second = V.toBool();
                state->first = true;
            });
            WaitUntil([&] { return state->first; }, 30000);
            return state->second;
        },
        Ms);
}

// A page that takes every message and shows nothing: the panel's own share of the work.
class TNullPage : public TAIChatPage {
public:
    bool Exists() const override { return true; }
    void Load(const QUrl&) override {}
    void SendMessage(const QString&, const QString&) override {}
    void RunScript(const QString&) override {}
};

// The same stream into a page that shows nothing: the longest stall of the panel's own work.
void StreamWithoutEngine(const QString& Answer, int Polls) {
    TpnAIChat panel(nullptr, std::make_unique<TNullPage>());
    panel.Page()->OnLoaded();
    QCoreApplication::processEvents();
    TStallWatch probe(1, false);
    int poll = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(5);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        ++poll;
        panel.UpdatePartialResponse(Answer.left(Answer.size() * poll / Polls));
        // The final answer is added in the same timer call as the last partial one, so both count
        // as a single stall of the thread.
        if (poll >= Polls) {
            feeder.stop();
            panel.AddAIChatResponse(Answer);
        }
    });
    probe.Start();
    feeder.start();
    WaitUntil([&] { return poll >= Polls; }, 120000);
    probe.Stop();
    const qint64 longest = probe.Longest;
    benchgoal::Goal("stream 10,000 tokens (200 partials), page stand-in: longest stall",
                    std::to_string(longest) + " ms", "<= 16 ms", "the panel's own work",
                    longest <= 16);
}

void Run() {
    // Program folder and page are looked up from the current directory, so the bench has to be
    // started where scripts/aichat is laid out.
    SetProgramFolder(QDir::currentPath() + u'/');
    if (!QFile::exists(QStringLiteral("scripts/aichat/chat.htm"))) {
        benchgoal::Fail("chat page", "none", "scripts/aichat/chat.htm is not laid out");
        return;
    }
    // Declared before the panel and therefore destroyed after it: the file type groups are set up
    // with a lookup taken from this object.
    auto data = std::make_unique<TDataMain>();
    InitFileTypeGroups(data->HighlighterLookup());
    TpnAIChat panel;
    panel.resize(700, 900);
    panel.show();
    auto* view = panel.findChild<QWebEngineView*>();
    if (!view || !WaitUntil([&] { return panel.CanPreview(); }, 60000)) {
        benchgoal::Fail("chat page", "none", "the page did not load");
        return;
    }
    // Gives the page time to settle, which keeps work left over from loading out of the stall
    // measured next.
    RunEventsFor(500);

    // ---- streaming: growing partial answers, one poll per 50 ms scaled to 5 ms ----
    const QString answer = MakeAnswer(10000, 20);
    const int polls = 200;
    TStallWatch probe(1, false);
    int poll = 0;
    double pollMax = 0;
    double renderMax = 0;
    int renderAt = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    // 200 polls at 5 ms take about one second at best, in place of the ten seconds they would take
    // at 50 ms.
    feeder.setInterval(5);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        ++poll;
        QElapsedTimer one;
        one.start();
        const QString part = answer.left(answer.size() * poll / polls);
        QElapsedTimer r;
        r.start();
        // Rendered here just to time it; the panel is given the Markdown. The clock named one runs
        // across both, so the longest poll includes this rendering as well as the panel's update.
        const QString html = RenderChatAnswer(part);
        // Has to come before renderMax is raised, since afterwards the new time could no longer be
        // recognised as the longest.
        if (r.nsecsElapsed() / 1000000.0 > renderMax)
            renderAt = poll;
        renderMax = std::max(renderMax, r.nsecsElapsed() / 1000000.0);
        panel.UpdatePartialResponse(part);
        pollMax = std::max(pollMax, one.nsecsElapsed() / 1000000.0);
        if (poll >= polls)
            feeder.stop();
    });
    QElapsedTimer total;
    total.start();
    probe.Start();
    feeder.start();
    WaitUntil([&] { return poll >= polls; }, 120000);
    // Read before the final answer is added, so the report can tell the stall while streaming from
    // the overall one; the probe goes on running until the page shows the answer.
    const qint64 streamStall = probe.Longest;
    QElapsedTimer finalClock;
    finalClock.start();
    panel.AddAIChatResponse(answer);
    const double finalMs = finalClock.nsecsElapsed() / 1e6;
    // The last partial answer is already the whole text with its 20 code blocks, so counting
    // blocks is not enough: the partial answer must also be gone.
    const bool shown =
        PageShows(view,
                  QStringLiteral("document.querySelectorAll('.answer .code-block').length == 20 && "
                                 "!document.querySelector('.answer.partial')"),
                  60000);
    probe.Stop();
    const qint64 longest = probe.Longest;
    if (!shown)
        benchgoal::Fail("stream 10,000 tokens: longest stall", "<= 16 ms",
                        "the final answer did not show");
    else
        benchgoal::Goal("stream 10,000 tokens (200 partials): longest stall",
                        std::to_string(longest) + " ms", "<= 16 ms",
                        benchgoal::Format("%.0f ms in all", double(total.elapsed())) +
                            benchgoal::Format(", longest poll %.1f ms", pollMax) +
                            benchgoal::Format(", rendering %.1f ms", renderMax) + " at poll " +
                            std::to_string(renderAt) +
                            benchgoal::Format(", final answer %.1f ms", finalMs) +
                            ", stall while streaming " + std::to_string(streamStall) + " ms",
                        longest <= 16);

    StreamWithoutEngine(answer, polls);

    // ---- the final rendering of 1 MB with 200 code blocks ----
    panel.ClearAIChat();
    // The page should have dropped the streamed answer before the next one is added. The script
    // below expects exactly 200 blocks, and 20 old ones would make it 220.
    RunEventsFor(300);
    // 262,144 tokens of 4 characters are 1,048,576 characters.
    QString big = MakeAnswer(262144, 200);
    QElapsedTimer render;
    render.start();
    const QString html = RenderChatAnswer(big);
    const double hostMs = render.nsecsElapsed() / 1e6;
    // Checked before the answer goes to the page, so a lost block is reported as a rendering
    // failure at once, not as a page that stays incomplete for two minutes.
    if (html.count(QLatin1String("class=\"code-block\"")) != 200) {
        benchgoal::Fail("1 MB answer, 200 code blocks: host rendering", "none",
                        "the rendering lost code blocks");
        return;
    }
    // The size is doubled because a QString holds two bytes per UTF-16 unit.
    benchgoal::Figure("1 MB answer, 200 code blocks: Markdown and highlighting on the host",
                      benchgoal::Format("%.0f ms", hostMs),
                      benchgoal::Format("%.0f KB of HTML", html.size() * 2 / 1024.0));
    // The panel receives the Markdown, not the HTML made above, so this figure includes the
    // panel's own handling of the answer.
    QElapsedTimer shownClock;
    shownClock.start();
    panel.AddAIChatResponse(big);
    if (!PageShows(view,
                   QStringLiteral("document.querySelectorAll('.answer .code-block').length == 200"),
                   120000))
        benchgoal::Fail("1 MB answer, 200 code blocks: shown in the page", "none",
                        "the page did not show it");
    else
        benchgoal::Figure("1 MB answer, 200 code blocks: from the answer to the page showing it",
                          benchgoal::Format("%.0f ms", double(shownClock.elapsed())));
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    QProcess server;
    // Started before QApplication exists, because the application connects to the display when it
    // is constructed.
    if (!StartPrivateXServer(server, QStringLiteral("1400x900x24")))
        return 1;
    // Both variables are read when the web engine starts, so they are set before the application
    // is created.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging --log-level=3");
    int exitCode = 0;
    {
        // The inner block destroys the application before the X server is stopped; in the other
        // order it would lose its display while still running. The exit code is stored outside so
        // that it survives the block.
        QApplication app(argc, argv);
        Run();
        exitCode = benchgoal::ExitCode();
    }
    server.terminate();
    server.waitForFinished(3000);
    return exitCode;
}
