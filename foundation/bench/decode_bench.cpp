// Decoding speed of the text encodings against glibc iconv, in the same run, on about 48 MB of
// PHP-like text in each encoding: windows-1252 with accented letters and typographic quotes,
// UTF-16 LE and BE with non-Latin letters and surrogate pairs, with their mark and without it
// ("-nom"), UTF-8 with the same text, and pure ASCII. MB/s are of the encoded bytes.
//
// The rows of each encoding:
//   decode   the encoding object's Decode on bytes in memory;
//   detect   DecodeBytesLossless, the path every opened file takes (mark or test, proof of a
//            lossless decoding, fallback);
//   file     ReadTextFile: reading the file from the page cache and detecting;
//   iconv    iconv converting the same bytes to UTF-16, the reference: "fresh" into a new string
//            as a decoder returns one, "warm" into a buffer kept over the runs (the conversion
//            alone, without the first touch of new memory).
// Each row runs once untimed, then five times; a table at the end puts the medians side by side,
// "vs warm" being decode against warm iconv.
//
// Run: ctest --test-dir build -L bench -V   (or build/bin/foundation_decode_bench)

#include "foundation/myunicode.h"
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype TargetBytes = 48 * 1000 * 1000;

struct TCorpus {
    const char* Name;
    const char* IconvName; // what iconv calls the bytes after the mark
    TEncodingPtr Encoding;
    qsizetype MarkSize = 0; // a byte-order mark at the start, skipped by "decode" and "iconv"
    QByteArray Bytes;
    QString Path;
};

std::vector<TCorpus>* Corpora = nullptr;

// PHP-like lines from Words until Units characters are reached.
QString MakeText(const std::vector<const char*>& Words, qsizetype Units) {
    std::mt19937 Random(7);
    std::uniform_int_distribution<size_t> Pick(0, Words.size() - 1);
    std::uniform_int_distribution<int> Length(3, 14);
    QString Out;
    Out.reserve(Units + 200);
    while (Out.size() < Units) {
        Out += QLatin1String("    ");
        const int N = Length(Random);
        for (int I = 0; I < N; ++I) {
            if (I)
                Out += u' ';
            Out += QString::fromUtf8(Words[Pick(Random)]);
        }
        Out += QLatin1String(";\n");
    }
    return Out;
}

const std::vector<const char*> CommonWords = {
    "$value", "$items",    "foreach", "function", "return", "array_map", "strlen", "$this->db",
    "query",  "'SELECT *", "echo",    "isset",    "null",   "=>",        "->",     "class",
    "public", "private",   "static",  "new",      "if",     "else",      "while",  "count($rows)",
};

QString WesternText(qsizetype Units) {
    std::vector<const char*> Words = CommonWords;
    Words.insert(Words.end(), {"// Größe", "'naïve café'", "“quoted”", "€ 12,50", "/* Ærø */"});
    return MakeText(Words, Units);
}

QString WorldText(qsizetype Units) {
    std::vector<const char*> Words = CommonWords;
    Words.insert(Words.end(), {"// é à ü", "/* 中文 */", "'Привет'", "😀", "“quoted”"});
    return MakeText(Words, Units);
}

QByteArray Utf16Bytes(const QString& Text, bool Big) {
    QByteArray Out(Text.size() * 2, Qt::Uninitialized);
    char* P = Out.data();
    for (QChar C : Text) {
        const char Hi = char(C.unicode() >> 8);
        const char Lo = char(C.unicode() & 0xFF);
        *P++ = Big ? Hi : Lo;
        *P++ = Big ? Lo : Hi;
    }
    return Out;
}

QByteArrayView Body(const TCorpus& C) {
    return QByteArrayView(C.Bytes).sliced(C.MarkSize);
}

// One row's work on a corpus, once; false with Error set when it went wrong.
using TRowWork = bool (*)(const TCorpus& C, const char*& Error);

bool Decode(const TCorpus& C, const char*& Error) {
    bool Lossy = true;
    const QString Text = C.Encoding->Decode(Body(C), &Lossy);
    benchmark::DoNotOptimize(Text.data());
    Error = "lossy";
    return !Lossy;
}

bool Detect(const TCorpus& C, const char*& Error) {
    const TDecodedText R = DecodeBytesLossless(C.Bytes);
    benchmark::DoNotOptimize(R.Text.data());
    Error = "detected another encoding";
    return R.Encoding->CodePage() == C.Encoding->CodePage();
}

bool File(const TCorpus& C, const char*& Error) {
    const TDecodedText R = ReadTextFile(C.Path);
    benchmark::DoNotOptimize(R.Text.data());
    Error = "detected another encoding";
    return R.Encoding->CodePage() == C.Encoding->CodePage();
}

// Into Out, room for as many units as the corpus has bytes: enough for every single-byte page,
// UTF-8 and UTF-16.
bool Iconv(const TCorpus& C, char16_t* Out, const char*& Error) {
    const iconv_t Cd = iconv_open("UTF-16LE", C.IconvName);
    if (Cd == reinterpret_cast<iconv_t>(-1)) {
        Error = "iconv lacks the encoding";
        return false;
    }
    const QByteArrayView In = Body(C);
    char* InP = const_cast<char*>(In.data());
    size_t InLeft = size_t(In.size());
    char* OutP = reinterpret_cast<char*>(Out);
    size_t OutLeft = size_t(C.Bytes.size()) * 2;
    const bool Ok = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) != size_t(-1);
    if (!Ok)
        Error = strerror(errno);
    iconv_close(Cd);
    benchmark::DoNotOptimize(Out);
    benchmark::ClobberMemory();
    return Ok;
}

// Fresh: into a new string each time, as a decoder must return one (its pages are touched for
// the first time while converting).
bool IconvFresh(const TCorpus& C, const char*& Error) {
    QString Text(C.Bytes.size(), Qt::Uninitialized);
    return Iconv(C, reinterpret_cast<char16_t*>(Text.data()), Error);
}

// Warm: into one buffer kept over the runs, the conversion alone; the stricter reference.
bool IconvWarm(const TCorpus& C, const char*& Error) {
    static QString Kept;
    if (Kept.size() < C.Bytes.size())
        Kept = QString(C.Bytes.size(), u' ');
    return Iconv(C, reinterpret_cast<char16_t*>(Kept.data()), Error);
}

// Runs Work once untimed, so that no row pays for the state the one before left memory in (the
// kernel gathering free pages for the first large strings), then timed.
void RunRow(benchmark::State& State, const TCorpus& C, TRowWork Work) {
    const char* Error = "";
    if (!Work(C, Error)) {
        State.SkipWithError(Error);
        return;
    }
    for (auto _ : State) {
        if (!Work(C, Error)) {
            State.SkipWithError(Error);
            return;
        }
    }
    State.counters["MB/s"] = benchmark::Counter(double(C.Bytes.size()) / 1e6 * State.iterations(),
                                                benchmark::Counter::kIsRate);
}

// The console output, and the median MB/s of every row kept for the table at the end: on a
// shared machine the mean of a few runs swings with whatever else runs.
class TTableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.error_occurred)
                benchgoal::Fail(R.benchmark_name(), "none", R.error_message);
            if (R.error_occurred || R.aggregate_name != "median")
                continue;
            const auto It = R.counters.find("MB/s");
            if (It != R.counters.end())
                FRates[R.run_name.function_name] = It->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %9s %9s %9s %12s %12s %9s\n", "MB/s", "decode", "detect", "file",
                    "iconv fresh", "iconv warm", "vs warm");
        for (const TCorpus& C : *Corpora) {
            const double Decode = Rate(C.Name, "decode");
            const double Warm = Rate(C.Name, "iconv warm");
            std::printf("%-12s %9.0f %9.0f %9.0f %12.0f %12.0f %8.2fx\n", C.Name, Decode,
                        Rate(C.Name, "detect"), Rate(C.Name, "file"), Rate(C.Name, "iconv fresh"),
                        Warm, Warm > 0 ? Decode / Warm : 0.0);
            benchgoal::Figure(
                std::string(C.Name) + " decode",
                benchgoal::Format("%.0f MB/s", Decode) +
                    benchgoal::Format(" (%.2fx iconv warm)", Warm > 0 ? Decode / Warm : 0.0),
                benchgoal::Format("iconv warm %.0f MB/s", Warm));
        }
    }

private:
    double Rate(const char* Corpus, const char* Row) const {
        const auto It = FRates.find(std::string(Corpus) + ' ' + Row);
        return It == FRates.end() ? 0.0 : It->second;
    }
    std::map<std::string, double> FRates;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;

    const QString Western = WesternText(TargetBytes);
    const QString World = WorldText(TargetBytes / 2);
    const TEncodingPtr Cp1252 = TEncoding::GetEncoding(1252);
    if (!Cp1252)
        return 1;
    QByteArray Ascii = Western.toLatin1();
    for (char& Ch : Ascii)
        if (uchar(Ch) >= 0x80)
            Ch = '_';
    std::vector<TCorpus> All;
    // The bytes of a file in E: its preamble, then Body.
    auto Add = [&All](const char* Name, const char* IconvName, const TEncodingPtr& E,
                      const QByteArray& Body) {
        const QByteArray Mark = E->GetPreamble();
        All.push_back({Name, IconvName, E, Mark.size(), Mark + Body, {}});
    };
    Add("cp1252", "WINDOWS-1252", Cp1252, Cp1252->Encode(Western));
    Add("utf16le", "UTF-16LE", TEncoding::Unicode(), Utf16Bytes(World, false));
    Add("utf16le-nom", "UTF-16LE", NoBOMUnicodeEncoding(), Utf16Bytes(World, false));
    Add("utf16be", "UTF-16BE", TEncoding::BigEndianUnicode(), Utf16Bytes(World, true));
    Add("utf16be-nom", "UTF-16BE", NoBOMBigEndianUnicodeEncoding(), Utf16Bytes(World, true));
    Add("utf8", "UTF-8", NoBOMUtf8Encoding(), World.toUtf8());
    Add("ascii", "UTF-8", NoBOMUtf8Encoding(), Ascii);
    for (TCorpus& C : All) {
        C.Path = Dir.filePath(QLatin1String(C.Name) + QLatin1String(".php"));
        QFile File(C.Path);
        if (!File.open(QIODevice::WriteOnly) || File.write(C.Bytes) != C.Bytes.size())
            return 1;
    }
    Corpora = &All;

    for (const TCorpus& C : All) {
        const std::pair<const char*, TRowWork> Rows[] = {{"decode", Decode},
                                                         {"detect", Detect},
                                                         {"file", File},
                                                         {"iconv fresh", IconvFresh},
                                                         {"iconv warm", IconvWarm}};
        for (const auto& [Row, Work] : Rows)
            benchmark::RegisterBenchmark(
                (std::string(C.Name) + ' ' + Row).c_str(),
                [&C, Work = Work](benchmark::State& S) { RunRow(S, C, Work); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(5)
                ->DisplayAggregatesOnly(true);
    }

    benchmark::Initialize(&argc, argv);
    TTableReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return benchgoal::ExitCode();
}
