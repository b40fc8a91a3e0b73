// Script completion end to end at the end of a 300 KB page (jQuery in a script element, a form,
// a last script), with the shipped definitions and a project index of 50,000 script items
// parsed from the Debian JavaScript corpus (libjs-*, WordPress): the list after "document." and
// the parameter hint of "document.getElementById(". Goal: <= 80 ms each. The first requests (the
// project's tree read from the index, the hint index built from the definitions) are printed
// apart, and so is what a copy of the project's whole tree costs, which a request no longer
// makes.
#include "editor/model/easyeditsource.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easytextaccess.h"
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "language/bench/benchindex.h"
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/jscompletion.h"
#include "language/jsdefinitions.h"
#include "language/jsparser.h"
#include "language/tests/jspage.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int IndexItems = 50000;
constexpr int PageSize = 300 * 1024;
const QString Project = QStringLiteral("bench");

int CountItems(const TPArrJsItems& Items) {
    int n = 0;
    for (const PTJsItem& item : Items)
        n += 1 + CountItems(item->Childs);
    return n;
}

// The corpus's scripts in sorted order, parsed as the index scanner parses them, until the
// index holds IndexItems items.
bool BuildIndex() {
    if (CreateLibraryTables(Project) == ciFailed)
        return false;
    QStringList scripts;
    for (const QString& folder : {CorpusPath("javascript"), CorpusPath("wordpress"),
                                  CorpusPath("nodejs"), QStringLiteral("/usr/lib/node_modules")}) {
        QDirIterator it(folder, {QStringLiteral("*.js")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (!file.endsWith(QLatin1String(".min.js")))
                scripts << file;
        }
    }
    scripts.sort();
    QStringList files;
    int stored = 0;
    // Stored in batches, counted as the index gives them back.
    for (qsizetype i = 0; i < scripts.size() && stored < IndexItems;) {
        TPArrJsItems items;
        for (const qsizetype end = std::min(i + 20, scripts.size()); i < end; ++i) {
            TPArrJsItems parsed;
            int caret = 0;
            ParseJsSource(ReadJsScript(scripts[i]), false, caret, false, scripts[i], true, parsed);
            for (PTJsItem& item : parsed)
                items.push_back(std::move(item));
            files << scripts[i];
        }
        if (!StoreJsItems(items, Project))
            return false;
        TPArrJsItems back;
        LoadJsItemsFromIndex(back, Project);
        stored = CountItems(back);
    }
    std::printf("project index: %d script items from %d files\n", stored, int(files.size()));
    return stored >= IndexItems && InsertIndexedFiles(files, Project);
}

struct TPageDocument {
    TEasyEditorParser Parser;
    TEasyEditSource Source;
    std::unique_ptr<TEasySourceTextAccess> Editor;
};

std::unique_ptr<TPageDocument> Page(const QString& Tail) {
    auto page = std::make_unique<TPageDocument>();
    QFile rules(GetExeDir() + QStringLiteral("data/parsers/HTMLParser.dat"));
    if (!rules.open(QIODevice::ReadOnly))
        return nullptr;
    page->Parser.SetRulesText(QString::fromUtf8(rules.readAll()));
    // Lines of filler until the page is 300 KB; the caret's "|" is the last one (jQuery has
    // its own).
    const QString bare = JsTestPage(Tail);
    if (bare.isEmpty())
        return nullptr;
    const int filler = std::max(0, int((PageSize - bare.size()) / 54));
    QString text = JsTestPage(Tail, filler);
    const qsizetype at = text.lastIndexOf(u'|');
    text.remove(at, 1);
    // jQuery is indented with tabs; the editor keeps them.
    TEasySourceOptions options = page->Source.Options();
    options.Include(srUseTab);
    page->Source.SetOptions(options);
    page->Source.SetParser(&page->Parser);
    page->Source.Strings().SetText(text);
    page->Editor = std::make_unique<TEasySourceTextAccess>(page->Source);
    const qsizetype lineStart = text.lastIndexOf(u'\n', at - 1) + 1;
    page->Editor->SetCaret(QPoint(int(at - lineStart), int(text.left(at).count(u'\n'))));
    // The editor has highlighted what it showed on the way to the page's end.
    page->Source.ParseToLine(page->Source.Strings().Count() - 1);
    return page;
}

std::unique_ptr<TMemDataFile> Defs;
std::unique_ptr<TPageDocument> MemberPage;
std::unique_ptr<TPageDocument> HintPage;

struct TRequest {
    bool Result = false;
    int Items = 0;
    QString Context;
};

TRequest Ask(const TPageDocument& Page, bool Hint) {
    TRequest r;
    TPArrJsItems items;
    int paramIndex = 0, acType = 10, lineOffset = 0, wordLength = 0, wordStart = 0;
    r.Result = GetJsCompletionItems(*Page.Editor, true, false, QStringLiteral("page.html"), Hint,
                                    r.Context, *Defs, items, paramIndex, acType, lineOffset,
                                    wordLength, wordStart);
    r.Items = int(items.size());
    return r;
}

void BM_DocumentMembers(benchmark::State& State) {
    TRequest r;
    for (auto _ : State) {
        r = Ask(*MemberPage, false);
        benchmark::DoNotOptimize(r);
    }
    State.counters["items"] = r.Items;
}

void BM_ParameterHint(benchmark::State& State) {
    TRequest r;
    for (auto _ : State) {
        r = Ask(*HintPage, true);
        benchmark::DoNotOptimize(r);
    }
}

void BM_CopyOfTheProjectTree(benchmark::State& State) {
    for (auto _ : State) {
        TPArrJsItems copy;
        GetProjectJsItems(copy);
        benchmark::DoNotOptimize(copy);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    UseBenchProject(tmp.path() + QStringLiteral("/user/"), Project);
    Defs = std::make_unique<TMemDataFile>(GetExeDir() + QStringLiteral("data/javascr.ini"));
    MemberPage = Page(QStringLiteral("document.|"));
    HintPage = Page(QStringLiteral("document.getElementById(|"));
    if (!MemberPage || !HintPage || !Defs->SectionExists(QStringLiteral("Document")) ||
        !BuildIndex()) {
        std::printf("libjs-jquery, the corpus packages or data/javascr.ini are missing\n");
        return 0;
    }
    std::printf("page: %d KB\n", int(MemberPage->Source.Strings().GetTextAsStr().size() / 1024));

    // What the first requests pay for once.
    SetAllIndexRefreshFlags();
    QElapsedTimer t;
    t.start();
    const int projectItems = CountItems(ProjectJsItemTree());
    const double projectLoad = ElapsedMs(t);
    t.restart();
    BuildJsHintCache(*Defs);
    const double hintIndex = ElapsedMs(t);
    std::printf("first requests: the project's %d items from the index %.1f ms, the hint index "
                "%.1f ms\n",
                projectItems, projectLoad, hintIndex);
    const TRequest members = Ask(*MemberPage, false);
    const TRequest hint = Ask(*HintPage, true);
    std::printf("document.: %s, %d items; hint: %s\n", members.Result ? "a list" : "nothing",
                members.Items, qPrintable(hint.Context.left(hint.Context.indexOf(u'\r'))));
    std::printf("goal: <= 80 ms per request\n");

    benchmark::RegisterBenchmark("document. at the end of the page", BM_DocumentMembers)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("hint of document.getElementById( there", BM_ParameterHint)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("a copy of the project's whole tree (no longer made)",
                                 BM_CopyOfTheProjectTree)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks({
        {"document. at the end of the page", "", 80},
        {"hint of document.getElementById( there", "", 80},
    });
    MemberPage.reset();
    HintPage.reset();
    ResetJsHintCache();
    SetCurrentProjectSource(nullptr);
    return exitCode;
}
