// Completion queries on a project index of 50,000 PHP items parsed from the Debian PHP corpus
// (WordPress, TCPDF, Symfony, Twig, Smarty), with the CSS items of the corpus's style sheets and
// the shipped libraries (Laravel in the library database, Bootstrap 5's item file) switched
// on: every PHP item, the members of one Laravel class with its ancestors, and the classes
// usable on an element. Goal: < 10 ms each once the caches are loaded; the loads (the project's
// PHP and CSS caches from the index, Laravel's items from the library database) are printed.
#include "foundation/proclib.h"
#include "language/bench/benchindex.h"
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/docstylesheets.h"
#include "language/extlibraries.h"
#include "language/tests/phpcorpus.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int IndexItems = 50000;
const QString Project = QStringLiteral("bench");
// Four generations of Laravel classes: MorphToMany, BelongsToMany, Relation.
const QString DeepClass = QStringLiteral("Illuminate\\Database\\Eloquent\\Relations\\MorphToMany");

// The project's files: the corpus in sorted order (a project with Laravel among its sources,
// which is a library here too), parsed as the scanner parses them, until the index holds
// IndexItems distinct PHP items.
bool BuildIndex() {
    if (CreateLibraryTables(Project) == ciFailed)
        return false;
    QStringList files;
    TPhpItems items;
    // Enough files for IndexItems distinct items (the scanner keeps one item per key).
    size_t parsed = 0;
    if (!CollectCorpusPhpItems(IndexItems, QStringLiteral("\r\n"), items, files, parsed)) {
        std::printf("the corpus gives %d PHP items, %d distinct\n", int(parsed), int(items.size()));
        return false;
    }
    TCSSItems css;
    for (const QString& folder : {CorpusPath("wordpress"), CorpusPath("javascript/bootstrap4")}) {
        QDirIterator it(folder, {QStringLiteral("*.css")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files << file;
            CollectCssItems(file, css, true);
        }
    }
    RemoveDuplicateCssItems(css);
    std::printf("project index: %d PHP items, %d CSS items from %d files\n", int(items.size()),
                int(css.size()), int(files.size()));
    return InsertIndexedFiles(files, Project) && StorePhpItems(items, Project) &&
           StoreCssItems(css, Project);
}

void BM_AllPhpItems(benchmark::State& State) {
    TPhpItems items;
    for (auto _ : State) {
        GetLibItemsPHP(0, items, false, QString(), true, true);
        benchmark::DoNotOptimize(items);
    }
    State.counters["items"] = double(items.size());
}

void BM_ClassWithAncestors(benchmark::State& State) {
    TPhpItems items;
    for (auto _ : State) {
        GetLibItemsPHP(0, items, false, DeepClass, true, true);
        benchmark::DoNotOptimize(items);
    }
    State.counters["items"] = double(items.size());
}

void BM_CssClasses(benchmark::State& State) {
    TCSSItems items;
    for (auto _ : State) {
        GetLibItemsCSS(QStringLiteral("div"), CssKind(citCSSClass), items, true, true);
        benchmark::DoNotOptimize(items);
    }
    State.counters["items"] = double(items.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    UseBenchProject(tmp.path() + QStringLiteral("/user/"), Project);
    TExtLibraryHooks hooks;
    hooks.IsFrameworkEnabled = [](const QString&) { return true; };
    hooks.DocTypeName = [](int Code) {
        return Code == ldtHTML  ? QStringLiteral("HTML")
               : Code == ldtPHP ? QStringLiteral("PHP")
                                : QStringLiteral("default");
    };
    SetExtLibraryHooks(hooks);
    LoadExternalLibraries();
    if (IndexOfExternalLibrary(QStringLiteral("Laravel")) < 0 || !BuildIndex()) {
        std::printf("the corpus packages or data/libraries are missing\n");
        return 0;
    }

    // The loads a first request pays for.
    SetAllIndexRefreshFlags();
    TPhpItems php;
    QElapsedTimer t;
    t.start();
    GetLibItemsPHP(0, php, false, QString(), true, false);
    const double phpLoad = ElapsedMs(t);
    t.restart();
    GetLibItemsPHP(0, php, false, QString(), false, true);
    const double laravelLoad = ElapsedMs(t);
    const int laravel = int(php.size());
    TCSSItems css;
    t.restart();
    GetLibItemsCSS(QStringLiteral("div"), CssKind(citCSSClass), css, true, true);
    const double cssLoad = ElapsedMs(t);
    std::printf("first requests: project PHP cache %.1f ms, Laravel's %d items from the library "
                "database %.1f ms, project CSS cache and Bootstrap 5 %.1f ms\n",
                phpLoad, laravel, laravelLoad, cssLoad);
    GetLibItemsPHP(0, php, false, DeepClass, true, true);
    std::printf("%s: %d members with its ancestors'\n", qPrintable(DeepClass), int(php.size()));
    std::printf("goal: < 10 ms per request with the caches loaded\n");

    benchmark::RegisterBenchmark("GetLibItemsPHP, every item", BM_AllPhpItems)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GetLibItemsPHP, one class with its ancestors",
                                 BM_ClassWithAncestors)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GetLibItemsCSS, classes for div", BM_CssClasses)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks({
        {"GetLibItemsPHP, every item", "", 10},
        {"GetLibItemsPHP, one class with its ancestors", "", 10},
        {"GetLibItemsCSS, classes for div", "", 10},
    });
    FreeLibraryItems();
    SetCurrentProjectSource(nullptr);
    return exitCode;
}
