// Preview figures (label bench): a 1 MB Markdown document rendered with its source lines, and a
// 1 MB HTML document's copy written and the page loaded again by the real engine (on its own
// Xvfb), as the refresh after a keystroke does it, beside the same reload in a bare engine view.
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "foundation/myunicode.h"
#include "preview/childformpreview.h"
#include "preview/previewpages.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/benchgoal.h"
#include "tests/support/privatexserver.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

namespace {

// The size is tested before each append, so the text ends with a whole section, a little past 1 <<
// 20 = 1,048,576 UTF-16 units. One arg(i) fills all three %1 places in a section, so no two
// sections are alike.
QString MegabyteOfMarkdown() {
    QString text;
    for (int i = 0; text.size() < 1 << 20; ++i)
        text += QStringLiteral("## Section %1\n\nA paragraph with *emphasis*, `code` and a "
                               "[link](https://example.com/%1).\n\n- one\n- two\n\n> quoted %1\n\n")
                    .arg(i);
    return text;
}

// The text is built once, ahead of the loop, so that only process() is timed.
void BM_MarkdownWithSourceLines(benchmark::State& State) {
    const QString text = MegabyteOfMarkdown();
    TCommonMarkProcessorLineNumbers processor;
    for (auto _ : State)
        benchmark::DoNotOptimize(processor.process(text));
    // size() counts UTF-16 units of two bytes each, hence the factor: a text of 1,048,576 units
    // counts as 2,097,152 bytes per pass.
    State.SetBytesProcessed(State.iterations() * text.size() * 2);
}
BENCHMARK(BM_MarkdownWithSourceLines)->Unit(benchmark::kMillisecond);

QString MegabyteOfHtml() {
    QString html = QStringLiteral("<!DOCTYPE html><html><body>\n");
    for (int i = 0; html.size() < 1 << 20; ++i)
        html += QStringLiteral("<div class=\"row\"><p>Paragraph %1 with <b>bold</b> and "
                               "<a href=\"#%1\">a link</a>.</p></div>\n")
                    .arg(i);
    html += QStringLiteral("</body></html>\n");
    return html;
}

void BM_HtmlCopyWrittenAndReloaded(benchmark::State& State) {
    QTemporaryDir dir;
    // Both variables point below the temporary folder, and are set before InitAppFolders and the
    // windows, so that code following them stays out of the user's own folders.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("run")).toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
    InitAppFolders();
    auto data = std::make_unique<TDataMain>();
    InitFileTypeGroups(data->HighlighterLookup());
    auto window = std::make_unique<TLarkwell>();
    window->resize(1200, 800);
    window->show();
    // Set before CreateDocumentWindow, so that the window made below has the preview that is then
    // fetched from it with f->Preview().
    OnDocumentWindowCreated = [](TChildForm* Form) { InstallDocumentPreview(*Form); };
    const QString html = MegabyteOfHtml();
    const QString file = dir.filePath(QStringLiteral("big.html"));
    SaveTextToFile(html, file, NoBOMUtf8Encoding());
    TChildForm* f = CreateDocumentWindow(file, file, html, nullptr, false, false);
    f->FormActivate();
    auto* p = dynamic_cast<TChildFormPreview*>(f->Preview());
    {
        // The first showing, which creates the engine, is done before the timed loop. The spy is
        // connected before the tab changes, so the signal cannot come unseen.
        QSignalSpy loaded(p, &TChildFormPreview::PreviewLoaded);
        f->TabSet()->setCurrentIndex(tabHSplitPreview);
        loaded.wait(20000);
    }
    int n = 0;
    for (auto _ : State) {
        // Every pass puts a different comment line on top (1, then 2, and so on), so each refresh
        // has changed text to write, as after a keystroke.
        f->Editor()->Lines().Insert(0, QStringLiteral("<!-- %1 -->").arg(++n));
        f->Editor()->SetModified(true);
        QSignalSpy loaded(p, &TChildFormPreview::PreviewLoaded);
        p->ActRefreshExecute();
        if (!loaded.wait(20000))
            State.SkipWithError("the page did not load");
    }
    // Cleared before the window goes, so that the teardown does not meet a document with unsaved
    // changes. The data module was made before the window and is released after it, once pending
    // events have run.
    f->Editor()->SetModified(false);
    window.reset();
    OnDocumentWindowCreated = nullptr;
    QApplication::processEvents();
    data.reset();
}
BENCHMARK(BM_HtmlCopyWrittenAndReloaded)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor for the figure above: the same page reloaded in a bare engine view, with nothing of
// ours around it.
void BM_HtmlReloadedInBareEngine(benchmark::State& State) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.html"));
    SaveTextToFile(MegabyteOfHtml(), file, NoBOMUtf8Encoding());
    // The profile is declared before the view and so destroyed after it. The page is the view's
    // child, and a page must be gone before its profile is.
    QWebEngineProfile profile;
    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    view.resize(1200, 600);
    view.show();
    {
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.load(QUrl::fromLocalFile(file));
        loaded.wait(20000);
    }
    for (auto _ : State) {
        QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
        view.page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        if (!loaded.wait(20000))
            State.SkipWithError("the page did not load");
    }
}
BENCHMARK(BM_HtmlReloadedInBareEngine)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The X server must run before QApplication connects to a display, and the engine's variables must
// be set before the engine starts.
int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    QProcess server;
    if (!StartPrivateXServer(server, QStringLiteral("1400x900x24")))
        return 1;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging --log-level=3");
    // The inner block destroys the application, and with it the display connection, before the
    // server is told to stop. The exit code is kept outside so that it outlives the block.
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        exitCode = benchgoal::RunBenchmarks();
    }
    server.terminate();
    server.waitForFinished(3000);
    return exitCode;
}
