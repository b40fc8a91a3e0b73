// "$this->" at the end of a generated PHP class of some 1 MB (one class, 3,000 methods that
// call one another and use a property of a class type), against the same request at the end of
// a file of 6 classes of 20 methods (40 KB, as much as the window a long document's request
// reads; the reference, in this run): the time from the request to a filled member list.
//  - whole text: GetPhpCompletionContext over the document's whole text, as a document without
//    an insight (one of at most 256 K characters) is read and as go to declaration reads it;
//  - with insight: the document has a TDocumentInsight that has read it (on its worker, not
//    timed), so the request reads the window around the caret, as the document window does;
//  - a 1 MB file of 150 classes of 20 methods, the caret in the last one, with insight: what
//    the document's size costs when the list is as long as the reference's.
// The parser's counted work per request is printed beside the times. Goal: the 1 MB file of
// small classes within twice the reference; the 1 MB class costs its 3,000 members.
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "language/documentinsight.h"
#include "language/phpcontext.h"
#include "language/phpsource.h"
#include "language/tests/contexttesting.h"
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TMemDataFile> PhpObj;

// One class of Methods methods (some 330 characters each) named Name; with Typed, the last
// method holds it and the text ends there.
QString ClassText(const QString& Name, int Methods, const QString& Typed = QString()) {
    QString text = QStringLiteral("/** An invoice with far too many methods. */\n"
                                  "final class %1 extends Document\n{\n"
                                  "    private Money $price;\n    protected array $lines = [];\n\n")
                       .arg(Name);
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
    if (!Typed.isEmpty())
        return text + QStringLiteral("    public function last(): void\n    {\n        ") + Typed;
    return text + QStringLiteral("}\n\n");
}

// Classes classes of Methods methods, "$this->" typed in the last method of the last one.
QString FileText(int Methods, int Classes) {
    QString text = QStringLiteral("<?php\nnamespace App\\Billing;\n\nuse App\\Money\\Money;\n\n");
    for (int c = 1; c < Classes; ++c)
        text += ClassText(QStringLiteral("Invoice%1").arg(c), Methods);
    return text + ClassText(QStringLiteral("Invoice"), Methods, QStringLiteral("$this->"));
}

struct TDoc {
    std::unique_ptr<TMarkedDocument> Doc;
    std::shared_ptr<TDocumentInsight> Insight;
};

TDoc MakeDoc(int Methods, bool WithInsight, int Classes = 1) {
    const QString text = FileText(Methods, Classes);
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
    if (r.Kind != 20 || r.Items.size() < 3)
        State.SkipWithError("no member list");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PhpObj = std::make_unique<TMemDataFile>(GetExeDir() + QStringLiteral("data/phpobj.ini"));
    const TDoc small = MakeDoc(20, false, 6);
    const TDoc manyClasses = MakeDoc(20, true, 150);
    const TDoc large = MakeDoc(3000, false);
    const TDoc largeInsight = MakeDoc(3000, true);
    std::printf("characters: the reference %lld, 150 classes %lld, one class %lld\n",
                (long long)small.Doc->Text().size(), (long long)manyClasses.Doc->Text().size(),
                (long long)large.Doc->Text().size());
    std::printf("goal: the 1 MB file of small classes within twice the reference\n");
    const struct {
        const char* Name;
        const TMarkedDocument* Doc;
    } rows[] = {
        {"$this-> in a 40 KB file of 6 classes of 20 methods (reference)", small.Doc.get()},
        {"$this-> in a 1 MB file of 150 such classes, with insight", manyClasses.Doc.get()},
        {"$this-> in a 1 MB class, whole text", large.Doc.get()},
        {"$this-> in a 1 MB class, with insight", largeInsight.Doc.get()},
    };
    for (const auto& row : rows)
        benchmark::RegisterBenchmark(row.Name, BM_Request, row.Doc)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks();
    const double reference = benchgoal::RunMs()[rows[0].Name];
    const double measured = benchgoal::RunMs()[rows[1].Name];
    if (reference > 0 && measured > 0) {
        const double times = measured / reference;
        benchgoal::Goal("$this-> in the 1 MB file of 150 classes against the 40 KB reference",
                        benchgoal::Format("%.2fx", times), "<= 2x the reference",
                        benchgoal::Format("reference %.3g ms", reference), times <= 2);
    }
    return exitCode;
}
