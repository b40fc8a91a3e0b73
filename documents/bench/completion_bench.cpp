// Completion in a document window from the typed key to the list on the screen, with a project
// index of 50,000 PHP items parsed from Debian's wordpress and php-symfony (filled up from the
// rest of the Debian PHP corpus) and PHP\PHPAutoAC on:
//  - "$obj->": ">" typed after "$obj = new WP_Query();\n$obj-" at the end of WordPress's
//    wp-includes/query.php (the class is found in the index, its members listed);
//  - "new ": " " typed after "new" there (the built-in classes and those of the index);
//  - a three-letter prefix: "r" typed after "ar" there (the built-in functions and constants
//    cut to "arr", the document's own items with its includes);
//  - "document.": "." typed after "document" at the end of a 300 KB page (jQuery in a script
//    element, a form).
// And a shown parameter hint refreshed after each caret move, the caret going back and forth
// between two arguments of a call: str_replace at the end of query.php, and
// document.createElement in the page.
// Goals: < 30 ms for the PHP lists, <= 80 ms for "document.", <= 5 ms per hint refresh. The
// completion delay is 0 here: the figure is the work, not the user's pause. The first request
// of each (the caches loaded) is printed apart.
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "documents/completion.h"

#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "language/bench/benchindex.h"
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/tests/jspage.h"
#include "shell/globalsettings.h"
#include "tests/support/corpus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int IndexItems = 50000;
constexpr int PageSize = 300 * 1024;
const QString Project = QStringLiteral("bench");
const QString QueryPhp = CorpusPath("wordpress/wp-includes/query.php");

// The project: WordPress and Symfony in sorted order, parsed as the scanner parses them (some
// 38,000 distinct items), then the rest of the Debian PHP corpus until the index holds
// IndexItems distinct PHP items.
bool BuildIndex() {
    if (CreateLibraryTables(Project) == ciFailed)
        return false;
    QStringList folders = {CorpusPath("wordpress"), CorpusPath("php/Symfony")};
    for (const QString& folder : PhpCorpusFolders())
        if (!folders.contains(folder))
            folders << folder;
    QStringList files;
    TPhpItems items;
    size_t parsed = 0;
    if (!CollectCorpusPhpItems(IndexItems, QString(), items, files, parsed, folders)) {
        std::printf("the packages give %d PHP items, %d distinct\n", int(parsed),
                    int(items.size()));
        return false;
    }
    std::printf("project index: %d PHP items from %d files\n", int(items.size()),
                int(files.size()));
    return InsertIndexedFiles(files, Project) && StorePhpItems(items, Project);
}

// A document window of the program's kind holding Text with the caret at its "|", shown, its
// completion installed.
class TBenchWindow {
public:
    TBenchWindow(const QString& Name, QString Text) {
        Form.FName = Name;
        Form.InitDocType(true);
        Form.resize(1000, 700);
        Form.show();
        Form.FormActivate();
        const qsizetype at = Text.lastIndexOf(u'|');
        Text.remove(at, 1);
        TEasyEdit& e = *Form.Editor();
        e.Lines().SetText(Text);
        const qsizetype lineStart = Text.lastIndexOf(u'\n', at - 1) + 1;
        e.SetCurrentPosition(QPoint(int(at - lineStart), int(Text.left(at).count(u'\n'))));
        e.EnsureCaretVisible();
        // What the editor showed on the way to the caret has been highlighted by its paint.
        Form.EditSource()->ParseToLine(e.Lines().Count() - 1);
        e.SetAutoCompletePause(0);
        InstallDocumentCompletion(Form);
        QApplication::processEvents();
    }
    ~TBenchWindow() {
        Form.Editor()->HidePopupListBox();
        Form.Editor()->HidePopupHint();
        Form.Editor()->SetModified(false);
    }
    TEasyEdit& Edit() { return *Form.Editor(); }
    TChildForm Form;
};

void SendKey(QWidget* Target, QChar Key) {
    const QString text(Key);
    const int code = Key == u' ' ? int(Qt::Key_Space) : int(Key.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(Target, &release);
}

// Key typed at the caret, then the event loop run until the list is shown (false when none
// came within a second).
bool KeyToList(TEasyEdit& E, QChar Key) {
    SendKey(&E, Key);
    QElapsedTimer t;
    t.start();
    while (!E.PopupListVisible() && t.elapsed() < 1000)
        QApplication::processEvents();
    return E.PopupListVisible();
}

// The list closed and the typed key taken back.
void TakeBack(TEasyEdit& E, QPoint At) {
    E.HidePopupListBox();
    E.HidePopupHint();
    const QPoint caret = E.CurrentPosition();
    E.SetSelection(QRect(At, caret), slStream);
    E.ClearSelection();
    E.SetCurrentPosition(At);
    QApplication::processEvents();
}

int ListCount(TEasyEdit& E) {
    return int(E.PopupWindow().Strings.size());
}

struct TKeyCase {
    TBenchWindow* Window;
    QChar Key;
};

void BM_KeyToList(benchmark::State& State, TKeyCase Case) {
    TEasyEdit& e = Case.Window->Edit();
    const QPoint at = e.CurrentPosition();
    int items = 0;
    bool shown = true;
    for (auto _ : State) {
        shown = KeyToList(e, Case.Key) && shown;
        State.PauseTiming();
        items = ListCount(e);
        TakeBack(e, at);
        State.ResumeTiming();
    }
    State.counters["items"] = items;
    if (!shown)
        State.SkipWithError("no list");
}

// A hint shown for the call at the caret, then the caret moved between two places in the call
// with each move's refresh timed.
void BM_HintRefresh(benchmark::State& State, TBenchWindow* Window) {
    TEasyEdit& e = Window->Edit();
    const QPoint first = e.CurrentPosition();
    e.ExecAutoCompleteNow(u'(');
    if (!e.PopupHintVisible()) {
        State.SkipWithError("no hint");
        return;
    }
    TDocumentCompletion& completion = *TDocumentCompletion::Of(&Window->Form);
    // The first argument and the one the caret started in.
    const QString line = e.Lines().GetStr(first.y());
    const QPoint second(int(line.indexOf(u'(')) + 2, first.y());
    int i = 0;
    for (auto _ : State) {
        e.SetCurrentPosition((i++ & 1) ? first : second);
        completion.RefreshActiveParamHint();
    }
    if (!e.PopupHintVisible())
        State.SkipWithError("the hint went");
    e.HidePopupHint();
    e.SetCurrentPosition(first);
}

std::unique_ptr<TBenchWindow> MemberWindow, NewWindow, PrefixWindow, PageWindow;
std::unique_ptr<TBenchWindow> PhpHintWindow, JsHintWindow;

// The 300 KB page with Tail as its last script's text.
QString Page(const QString& Tail) {
    const QString bare = JsTestPage(Tail);
    if (bare.isEmpty())
        return QString();
    return JsTestPage(Tail, std::max(0, int((PageSize - bare.size()) / 54)));
}

// The calling thread's processor time in milliseconds.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct TFirstRequest {
    double Ms = 0;
    double CpuMs = 0;
    int Items = -1; // -1: no list came
};

TFirstRequest FirstRequest(TBenchWindow& W, QChar Key) {
    const QPoint at = W.Edit().CurrentPosition();
    TFirstRequest r;
    QElapsedTimer t;
    const double cpu = ThreadCpuMs();
    t.start();
    const bool shown = KeyToList(W.Edit(), Key);
    r.Ms = ElapsedMs(t);
    r.CpuMs = ThreadCpuMs() - cpu;
    r.Items = shown ? ListCount(W.Edit()) : -1;
    TakeBack(W.Edit(), at);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    AppSettings.AutoComplete = true;
    AppSettings.PHPAutoAC = true;
    UseBenchProject(home.filePath(QStringLiteral("user/")), Project);
    const QString query = QFile::exists(QueryPhp) ? ReadPhpFile(QueryPhp) : QString();
    const QString page = Page(QStringLiteral("document|"));
    if (query.isEmpty() || page.isEmpty()) {
        std::printf("wp-includes/query.php (wordpress) or jquery.js (libjs-jquery) is "
                    "missing\n");
        return 0;
    }
    if (!BuildIndex()) {
        std::printf("no project index of %d items: the PHP corpus packages are missing\n",
                    IndexItems);
        return 0;
    }
    SetAllIndexRefreshFlags();
    const QString bench = QStringLiteral("bench.php");
    MemberWindow = std::make_unique<TBenchWindow>(
        bench, query + QStringLiteral("\n$obj = new WP_Query();\n$obj-|\n"));
    NewWindow = std::make_unique<TBenchWindow>(bench, query + QStringLiteral("\n$obj = new|\n"));
    PrefixWindow = std::make_unique<TBenchWindow>(bench, query + QStringLiteral("\n$a = ar|\n"));
    PageWindow = std::make_unique<TBenchWindow>(QStringLiteral("bench.html"), page);
    PhpHintWindow = std::make_unique<TBenchWindow>(
        bench, query + QStringLiteral("\n$r = str_replace($search, $replace, |$subject);\n"));
    JsHintWindow = std::make_unique<TBenchWindow>(
        QStringLiteral("bench.html"), Page(QStringLiteral("document.createElement('div', |);")));
    std::printf("query.php: %d lines; page: %d KB\n", MemberWindow->Edit().Lines().Count(),
                int(page.size() / 1024));

    std::printf("first requests (the caches loaded by them):");
    TFirstRequest member;
    bool allShown = true;
    for (auto [window, key, name] :
         {std::tuple{MemberWindow.get(), u'>', "$obj->"}, std::tuple{NewWindow.get(), u' ', "new "},
          std::tuple{PrefixWindow.get(), u'r', "arr"},
          std::tuple{PageWindow.get(), u'.', "document."}}) {
        const TFirstRequest r = FirstRequest(*window, QChar(key));
        if (key == u'>')
            member = r;
        allShown = allShown && r.Items > 0;
        std::printf(" \"%s\" %.1f ms (%.1f ms of processor time, %d items);", name, r.Ms, r.CpuMs,
                    r.Items);
    }
    std::printf("\ngoals: < 30 ms for the PHP lists, <= 80 ms for \"document.\", <= 5 ms per "
                "hint refresh\n");
    std::printf("GOAL | documents_completion_bench | first \"$obj->\" list, caches loaded by it | "
                "%.1f ms | < 30 ms | none | %s\n",
                member.Ms, member.Ms < 30 ? "MET" : "MISSED");
    std::fflush(stdout);
    if (!allShown) {
        std::printf("a first request showed no list\n");
        return 1;
    }

    benchmark::RegisterBenchmark("\"$obj->\" key to list", BM_KeyToList,
                                 TKeyCase{MemberWindow.get(), u'>'})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("\"new \" key to list", BM_KeyToList,
                                 TKeyCase{NewWindow.get(), u' '})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("\"arr\" key to list", BM_KeyToList,
                                 TKeyCase{PrefixWindow.get(), u'r'})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("\"document.\" in a 300 KB page, key to list", BM_KeyToList,
                                 TKeyCase{PageWindow.get(), u'.'})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PHP hint refresh per caret move", BM_HintRefresh,
                                 PhpHintWindow.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("script hint refresh per caret move (300 KB page)", BM_HintRefresh,
                                 JsHintWindow.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MemberWindow.reset();
    NewWindow.reset();
    PrefixWindow.reset();
    PageWindow.reset();
    PhpHintWindow.reset();
    JsHintWindow.reset();
    SetCurrentProjectSource(nullptr);
    data.reset();
    return 0;
}
