// Completion requests in PHP documents of 10,000, 100,000 and 1,000,000 lines (tcpdf.php again
// and again, as the whole-program typing benchmark makes them), the caret on a line of its own
// inside a method near the middle: the processor time of the user-interface thread
// (CLOCK_THREAD_CPUTIME_ID) from the request to the list or hint shown, for "$this->", "$",
// "self::", a function name ("str", the built-in functions and the document's) and a
// parameter hint ("$this->Cell("). The window's insight has read the document before the
// requests (its reading runs on its worker and is not timed); the requests follow one edit,
// the line typed, so it is a few edits old as while typing.
//
// After the Google Benchmark runs a table gives p50 and p99 per request and size, and the 1M
// row against the 10k row of the same request (the reference in this run). Goals: p99 <= 16 ms
// at 1,000,000 lines, and at most twice the 10k row.
#include "documents/bench/benchprogram.h"
#include "documents/childform.h"
#include "documents/completion.h"

#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "language/documentinsight.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"
#include "tests/support/corpus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString TcpdfFile = CorpusPath("php/tcpdf/tcpdf.php");
constexpr int Samples = 40;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// tcpdf.php's lines again and again (its opening tag once) until the text has Lines lines.
QString RepeatedTcpdf(const QString& One, int Lines) {
    const QStringList source = One.split(u'\n');
    QString text;
    text.reserve(qsizetype(Lines) * 38);
    int written = 0;
    int i = 0;
    while (written < Lines) {
        if (i == source.size())
            i = 1;
        text += source[i++];
        text += u'\n';
        ++written;
    }
    return text;
}

// A document window holding Text with its completion installed, the caret on a new line after
// a statement of a method near the middle, the lines above it highlighted and the insight's
// reading done.
class TBenchWindow {
public:
    TBenchWindow(const QString& Text) {
        Form.FName = QStringLiteral("bench.php");
        Form.InitDocType(true);
        Form.resize(1000, 700);
        Form.show();
        Form.FormActivate();
        TEasyEdit& e = *Form.Editor();
        e.Lines().SetText(Text);
        e.EditSource()->ClearUndoRedo();
        InstallDocumentCompletion(Form);
        // A statement of code, not of an example in a comment.
        int line = e.Lines().Count() / 2;
        for (int i = line; i < e.Lines().Count(); ++i) {
            const QString s = e.Lines().GetStr(i); // as stored, its tabs kept
            if (!s.startsWith(QLatin1String("\t\t$this->")) || !s.endsWith(u';'))
                continue;
            Form.EditSource()->ParseToLine(i);
            const QString token =
                Form.GetTokenByPos(e.EditSource()->GetRelativeChar(i, 3), i, true);
            if (token.startsWith(QLatin1String("tphp")) && !token.contains(u"comment") &&
                !token.contains(u"string")) {
                line = i;
                break;
            }
        }
        e.SetCurrentPosition(QPoint(e.EditSource()->LineEndCol(line), line));
        e.EnsureCaretVisible();
        Form.EditSource()->ParseToLine(line);
        e.InsertTypedText(QStringLiteral("\n"));
        Line = e.CurrentPosition().y();
        e.SetAutoCompletePause(0);
        TDocumentInsight& insight = TDocumentCompletion::Of(&Form)->Insight();
        QEventLoop loop;
        QObject::connect(&insight, &TDocumentInsight::Updated, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        insight.ReadNow();
        if (insight.Pending())
            loop.exec();
        Read = !insight.Pending();
    }
    ~TBenchWindow() {
        Form.Editor()->HidePopupListBox();
        Form.Editor()->HidePopupHint();
        Form.Editor()->SetModified(false);
    }
    // The caret's line holds Typed with the caret at its end.
    void Type(const QString& Typed) {
        TEasyEdit& e = *Form.Editor();
        e.HidePopupListBox();
        e.HidePopupHint();
        e.SetCurrentPosition(QPoint(0, Line));
        e.SetSelection(QRect(QPoint(0, Line), QPoint(e.EditSource()->LineEndCol(Line), Line)),
                       slStream);
        e.InsertTypedText(QStringLiteral("        ") + Typed);
    }
    TChildForm Form;
    int Line = 0;
    bool Read = false;
};

struct TRequest {
    const char* Name;
    const char* Typed;
    char Key;
    bool Hint;
};

const TRequest Requests[] = {
    {"$this->", "$this->", '>', false},  {"$", "$", '$', false},
    {"self::", "self::", ':', false},    {"function name", "$x = str", 'r', false},
    {"hint", "$this->Cell(", '(', true},
};

const int Sizes[] = {10000, 100000, 1000000};
std::map<int, std::unique_ptr<TBenchWindow>> Windows;
std::map<std::pair<int, int>, std::vector<double>> Figures; // (size, request) -> ms

void BM_Request(benchmark::State& State, int Size, int Request) {
    TBenchWindow& w = *Windows.at(Size);
    const TRequest& r = Requests[Request];
    w.Type(QString::fromLatin1(r.Typed));
    TEasyEdit& e = *w.Form.Editor();
    std::vector<double>& figures = Figures[{Size, Request}];
    bool shown = true;
    for (auto _ : State) {
        e.HidePopupListBox();
        e.HidePopupHint();
        // A key resets the window's code context; the request asks it again.
        w.Form.ResetCodeDataCache();
        w.Form.UserForcedAC = false;
        const double cpu0 = ThreadCpuMs();
        e.ExecAutoCompleteNow(QChar::fromLatin1(r.Key));
        const double ms = ThreadCpuMs() - cpu0;
        State.SetIterationTime(ms / 1000);
        figures.push_back(ms);
        shown = shown && (r.Hint ? e.PopupHintVisible() : e.PopupListVisible());
    }
    if (!shown)
        State.SkipWithError("no list or hint");
    e.HidePopupListBox();
    e.HidePopupHint();
}

double Pct(std::vector<double> V, double P) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    return V[std::min(V.size() - 1, size_t(P * double(V.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    AppSettings.AutoComplete = true;
    AppSettings.PHPAutoAC = true;
    QFile file(TcpdfFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("SKIPPED: %s is missing (php-tcpdf)\n", qPrintable(TcpdfFile));
        return 0;
    }
    const QString one = QString::fromUtf8(file.readAll());
    for (const int size : Sizes) {
        QElapsedTimer t;
        t.start();
        Windows[size] = std::make_unique<TBenchWindow>(RepeatedTcpdf(one, size));
        std::printf("%d lines: window ready in %.1f s (the insight %s)\n", size,
                    double(t.elapsed()) / 1000, Windows[size]->Read ? "read it" : "NOT READ");
        for (int r = 0; r < int(std::size(Requests)); ++r)
            benchmark::RegisterBenchmark(
                (QStringLiteral("%1 at %2 lines").arg(QLatin1String(Requests[r].Name)).arg(size))
                    .toStdString()
                    .c_str(),
                [size, r](benchmark::State& State) { BM_Request(State, size, r); })
                ->UseManualTime()
                ->Iterations(Samples)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // The goals are judged on the table's p99 below, not on the runs' means.
    const int exitCode = benchgoal::RunBenchmarks({}, false);

    std::printf("\n%-16s %9s | %9s %9s | %s\n", "request (cpu ms)", "lines", "p50", "p99",
                "p99 against 10k");
    bool met = true;
    for (int r = 0; r < int(std::size(Requests)); ++r)
        for (const int size : Sizes) {
            const auto it = Figures.find({size, r});
            if (it == Figures.end())
                continue;
            const double p99 = Pct(it->second, 0.99);
            const double small = Pct(Figures[{Sizes[0], r}], 0.99);
            const double ratio = small > 0 ? p99 / std::max(small, 1.0) : 0;
            std::printf("%-16s %9d | %9.2f %9.2f | %.1fx\n", Requests[r].Name, size,
                        Pct(it->second, 0.5), p99, ratio);
            if (size == Sizes[2] && (p99 > 16 || ratio > 2))
                met = false;
            if (size == Sizes[2]) {
                const std::string row = std::string(Requests[r].Name) + " at 1,000,000 lines";
                benchgoal::Goal(row + ", p99", benchgoal::Format("%.2f ms", p99), "<= 16 ms",
                                "none", p99 <= 16);
                benchgoal::Goal(row + ", p99 against the 10k row",
                                benchgoal::Format("%.1fx", ratio), "<= 2x the 10k row",
                                benchgoal::Format("10k p99 %.2f ms", small), ratio <= 2);
            }
        }
    std::printf("\nGoals at 1,000,000 lines (p99 <= 16 ms, at most 2x the 10k row): %s\n",
                met ? "met" : "MISSED");
    Windows.clear();
    data.reset();
    return exitCode;
}
