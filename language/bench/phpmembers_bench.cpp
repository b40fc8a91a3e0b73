// "$this->" at the end of a generated PHP class of some 900 KB (one class, a few thousand
// methods that call one another and a property of a class type), against the same request at
// the end of a class of 20 methods (the reference, in this run): the time from the request to a
// filled member list.
//  - whole text: GetPhpCompletionContext over the document's whole text, as every request read
//    it before a document had an insight and as go to declaration still does;
//  - with insight: the document has a TDocumentInsight that has read it (on its worker, not
//    timed), so the request reads the window around the caret, as the document window does.
// The parser's counted work per request is printed beside the times. Goal: the large class
// with insight within twice the small one.
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "language/documentinsight.h"
#include "language/phpcontext.h"
#include "language/phpsource.h"
#include "language/tests/contexttesting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TMemDataFile> PhpObj;

// A class of Methods methods (each some 300 characters) with "$this->" typed in the last one.
QString ClassText(int Methods) {
    QString text =
        QStringLiteral("<?php\nnamespace App\\Billing;\n\nuse App\\Money\\Money;\n\n"
                       "class Money2 { public function cur(): string {} }\n\n"
                       "/** An invoice with far too many methods. */\n"
                       "final class Invoice extends Document\n{\n"
                       "    private Money $price;\n    protected array $lines = [];\n\n");
    for (int i = 0; i < Methods; ++i)
        text +=
            QStringLiteral("    /**\n     * Line %1 of the invoice, as the template shows it.\n"
                           "     * @return string\n     */\n"
                           "    public function line%1(int $index, ?Money $amount = null): string\n"
                           "    {\n        $total = $this->price->add($amount);\n"
                           "        $text = sprintf('%s: %s', $index, $total->format());\n"
                           "        return $this->line%2($index) . $text;\n    }\n\n")
                .arg(i)
                .arg(i > 0 ? i - 1 : 0);
    text += QStringLiteral("    public function last(): void\n    {\n        $this->");
    return text;
}

struct TDoc {
    std::unique_ptr<TMarkedDocument> Doc;
    std::shared_ptr<TDocumentInsight> Insight;
};

TDoc MakeDoc(int Methods, bool WithInsight) {
    const QString text = ClassText(Methods);
    TDoc d;
    d.Doc = std::make_unique<TMarkedDocument>(QStringLiteral("PHPParser"),
                                              text + QStringLiteral("\n    }\n}\n"),
                                              TMarkedDocument::TCaretOffset{text.size()});
    // Highlighted to the caret, as the window is where a person types.
    d.Doc->Document().ParseToLine(d.Doc->Document().Strings().Count() - 1);
    if (WithInsight) {
        d.Insight = TDocumentInsight::ForSource(d.Doc->Document());
        d.Insight->Want(TDocumentInsight::ipPhp);
        QEventLoop loop;
        QObject::connect(d.Insight.get(), &TDocumentInsight::Updated, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        d.Insight->ReadNow();
        if (d.Insight->Pending())
            loop.exec();
    }
    return d;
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
    r.Result = GetPhpCompletionContext(
        Doc.Editor(), false, false, word, wordStart, wordLength, lineOffset, r.Kind, r.Items,
        QStringLiteral("/nowhere/Invoice.php"), PhpObj.get(), docClass, space, false);
    return r;
}

void BM_Request(benchmark::State& State, const TMarkedDocument* Doc) {
    TRequest r;
    std::uint64_t work = 0;
    for (auto _ : State) {
        const std::uint64_t before = PhpSourceWork();
        r = Complete(*Doc);
        work = PhpSourceWork() - before;
        benchmark::DoNotOptimize(r);
    }
    State.counters["items"] = double(r.Items.size());
    State.counters["parser work"] = double(work);
    if (r.Kind != 20 || r.Items.size() < 3) {
        std::printf("kind %d result %d items %d\n", r.Kind, int(r.Result), int(r.Items.size()));
        State.SkipWithError("no member list");
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PhpObj = std::make_unique<TMemDataFile>(GetExeDir() + QStringLiteral("data/phpobj.ini"));
    const TDoc small = MakeDoc(20, false);
    const TDoc large = MakeDoc(3000, false);
    const TDoc largeInsight = MakeDoc(3000, true);
    std::printf("small class: %lld characters; large class: %lld characters\n",
                (long long)small.Doc->Text().size(), (long long)large.Doc->Text().size());
    std::printf("goal: the large class with insight within twice the small one (reference)\n");
    benchmark::RegisterBenchmark("$this-> in a class of 20 methods (reference)", BM_Request,
                                 small.Doc.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("$this-> in a 900 KB class, whole text", BM_Request,
                                 large.Doc.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("$this-> in a 900 KB class, with insight", BM_Request,
                                 largeInsight.Doc.get())
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
