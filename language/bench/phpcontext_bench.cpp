// PHP completion near the end of php-tcpdf's tcpdf.php (some 25,000 lines, highlighted with the
// shipped PHP scheme) with a project index of 50,000 PHP items from the Debian PHP corpus and
// the shipped Laravel library switched on: the time from the request to a filled item list.
//  - "$o->": GetPhpCompletionContext after "$o = new TCPDF(); $o->" in the last method (the
//    document parsed for the variable's class, the class's members with its parents', the
//    index and the libraries searched for them, the members used on $o elsewhere);
//  - "$": the variable context and the parse that lists the variables at the caret (what the
//    document window fills the list with).
// Goal: <= 50 ms each. The first request (highlighting the document to the caret, loading the
// caches) is printed apart.
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "language/bench/benchindex.h"
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/extlibraries.h"
#include "language/phpcontext.h"
#include "language/tests/contexttesting.h"
#include "language/tests/phpcorpus.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int IndexItems = 50000;
const QString Project = QStringLiteral("bench");
const QString Tcpdf = CorpusPath("php/tcpdf/tcpdf.php");

std::unique_ptr<TMemDataFile> PhpObj;
std::unique_ptr<TMarkedDocument> MemberDoc;
std::unique_ptr<TMarkedDocument> VariableDoc;

// The corpus in sorted order, parsed as the scanner parses project files, until the index holds
// IndexItems distinct items.
bool BuildIndex() {
    if (CreateLibraryTables(Project) == ciFailed)
        return false;
    QStringList files;
    TPhpItems items;
    size_t parsed = 0;
    if (!CollectCorpusPhpItems(IndexItems, QString(), items, files, parsed))
        return false;
    return InsertIndexedFiles(files, Project) && StorePhpItems(items, Project);
}

// tcpdf.php with Insert placed at the start of the last method's body, the caret after it.
std::unique_ptr<TMarkedDocument> NearTheEnd(const QString& Text, const QString& Insert) {
    const qsizetype function = Text.lastIndexOf(QLatin1String("public function "));
    const qsizetype body = Text.indexOf(u'{', function) + 1;
    const QString before = Text.left(body) + QStringLiteral("\n\t\t") + Insert;
    return std::make_unique<TMarkedDocument>(QStringLiteral("PHPParser"),
                                             before + QStringLiteral(";\n") + Text.mid(body),
                                             TMarkedDocument::TCaretOffset{before.size()});
}

struct TRequest {
    bool Result = false;
    int Kind = 18;
    TPhpItems Items;
};

TRequest Complete(const TMarkedDocument& Doc) {
    TRequest r;
    QString word, docClass, space;
    int wordStart = 0, wordLength = 0, lineOffset = 0;
    r.Result =
        GetPhpCompletionContext(Doc.Editor(), false, false, word, wordStart, wordLength, lineOffset,
                                r.Kind, r.Items, Tcpdf, PhpObj.get(), docClass, space, false);
    if (r.Result && r.Kind == 18) {
        // The variables of the caret's scope, as the list shows them.
        QString unused;
        ParsePhpSource(Doc.Text(), true, true, false, true, false,
                       Doc.Editor().AccessSelStart() + 1, QString(), unused, 2, r.Items);
    }
    return r;
}

void BM_Request(benchmark::State& State, const TMarkedDocument* Doc) {
    TRequest r;
    for (auto _ : State) {
        r = Complete(*Doc);
        benchmark::DoNotOptimize(r);
    }
    State.counters["items"] = double(r.Items.size());
    State.counters["kind"] = double(r.Kind);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    UseBenchProject(tmp.path() + QStringLiteral("/user/"), Project);
    TExtLibraryHooks hooks;
    hooks.IsFrameworkEnabled = [](const QString&) { return true; };
    hooks.DocTypeName = [](int Code) {
        return Code == ldtPHP ? QStringLiteral("PHP") : QStringLiteral("default");
    };
    SetExtLibraryHooks(hooks);
    LoadExternalLibraries();
    if (!QFile::exists(Tcpdf) || IndexOfExternalLibrary(QStringLiteral("Laravel")) < 0 ||
        !BuildIndex()) {
        std::printf("php-tcpdf, the corpus packages or data/libraries are missing\n");
        return 0;
    }
    PhpObj = std::make_unique<TMemDataFile>(GetExeDir() + QStringLiteral("data/phpobj.ini"));
    const QString text = ReadPhpFile(Tcpdf);
    MemberDoc = NearTheEnd(text, QStringLiteral("$o = new TCPDF(); $o->"));
    VariableDoc = NearTheEnd(text, QStringLiteral("$"));
    std::printf("tcpdf.php: %d lines, caret on line %d\n", MemberDoc->Document().Strings().Count(),
                MemberDoc->Editor().AccessCaret().y() + 1);

    SetAllIndexRefreshFlags();
    QElapsedTimer t;
    t.start();
    const TRequest members = Complete(*MemberDoc);
    const double firstMembers = ElapsedMs(t);
    t.restart();
    const TRequest variables = Complete(*VariableDoc);
    const double firstVariables = ElapsedMs(t);
    std::printf("first requests (highlighting to the caret, caches loaded): \"$o->\" %.1f ms "
                "(kind %d, %d items), \"$\" %.1f ms (kind %d, %d items)\n",
                firstMembers, members.Kind, int(members.Items.size()), firstVariables,
                variables.Kind, int(variables.Items.size()));
    std::printf("goal: <= 50 ms to a filled item list\n");

    benchmark::RegisterBenchmark("\"$o->\" near the end of tcpdf.php", BM_Request, MemberDoc.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("\"$\" near the end of tcpdf.php", BM_Request, VariableDoc.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks({
        {"\"$o->\" near the end of tcpdf.php", "", 50},
        {"\"$\" near the end of tcpdf.php", "", 50},
    });
    MemberDoc.reset();
    VariableDoc.reset();
    FreeLibraryItems();
    SetCurrentProjectSource(nullptr);
    return exitCode;
}
