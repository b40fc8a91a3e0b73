// Throughput of the search helpers over a generated 50 MB source text, next to ripgrep on the same
// file in the same run. Each row reports MB/s of the file's size (wall-clock time) and the number
// of matches, so both sides can be checked to do the same work.
//
// The loading rows read and decode the 50 MB file (UTF-8 with some non-ASCII text) and a pure
// ASCII one of the same size, with QString::fromUtf8 of the same bytes in memory as the floor.
//
// Run: ctest --test-dir build -L bench -V   (or build/bin/foundation_search_bench)

#include "foundation/myunicode.h"
#include "foundation/searchutils.h"
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <utility>

namespace {

// Decimal megabytes, in line with the division by 1e6 in SetRate.
constexpr qsizetype TargetBytes = 50 * 1000 * 1000;

// One text in the forms the rows need: files for the loading rows and for rg, bytes for the
// decoders, and the decoded text for the searches in memory.
struct TCorpus {
    QString Path;
    qint64 Bytes = 0;
    QString Text;
    QByteArray Raw;      // the file's bytes
    QString AsciiPath;   // a pure ASCII file of the same size
    QByteArray AsciiRaw; // its bytes
};

// Points at a local variable of main, which lives until the benchmarks have run. The registered
// functions read it only when they are called, so it must be set before RunBenchmarks.
TCorpus* Corpus = nullptr;

// PHP-like lines with a little non-ASCII text; "needle_token" in about one line of 2000.
QByteArray MakeText() {
    // "Needle_Token" is found only when case is ignored, which gives the plain ignore-case rows
    // far more matches than the exact ones. It is never followed by "()", so the regular
    // expression with parentheses does not match it in either mode.
    static const char* const Words[] = {
        "$value",    "$items",       "foreach",   "function",     "return",
        "array_map", "strlen",       "$this->db", "query",        "'SELECT * FROM users'",
        "echo",      "isset",        "null",      "true",         "false",
        "=>",        "->",           "class",     "public",       "private",
        "static",    "new",          "Exception", "// é à ü",     "/* 中文 */",
        "if",        "else",         "while",     "count($rows)", "json_encode",
        "$request",  "Needle_Token",
    };
    constexpr int WordCount = int(sizeof Words / sizeof Words[0]);
    // The fixed seed repeats the same text on every run with the same standard library, which
    // keeps timings and match counts comparable.
    std::mt19937 Random(42);
    std::uniform_int_distribution<int> Pick(0, WordCount - 1);
    std::uniform_int_distribution<int> Length(3, 14);
    std::uniform_int_distribution<int> Rare(0, 1999);
    QByteArray Out;
    Out.reserve(TargetBytes + 200);
    // The size is tested between lines, so the text ends with a whole line and may be slightly
    // longer than the target.
    while (Out.size() < TargetBytes) {
        Out += "    ";
        const int N = Length(Random);
        for (int I = 0; I < N; ++I) {
            if (I)
                Out += ' ';
            Out += Words[Pick(Random)];
        }
        // This call is the only source of the lower-case token, and the only text that
        // "needle_\w+\(\)" matches.
        if (Rare(Random) == 0)
            Out += " needle_token();";
        Out += ";\n";
    }
    return Out;
}

// Call it after the timing loop, when the number of iterations is final. Five passes over 50 MB in
// 2.5 s are reported as 100 MB/s. The ASCII rows can use the same Bytes because their file has the
// same size.
void SetRate(benchmark::State& State, qsizetype Found) {
    State.counters["MB/s"] = benchmark::Counter(double(Corpus->Bytes) / 1e6 * State.iterations(),
                                                benchmark::Counter::kIsRate);
    State.counters["matches"] = double(Found);
}

// Times reading the file together with finding its encoding and decoding it; BM_Decode leaves out
// the reading.
void BM_LoadFile(benchmark::State& State, const QString& Path) {
    for (auto _ : State) {
        TEncodingPtr Encoding;
        bool Recognised = false;
        QString Text = DecodeTextFile(Path, Encoding, Recognised);
        // 65001 is the code page number of UTF-8. With another encoding the row would time a
        // different decoder and could not be compared with the fromUtf8 floor.
        if (!Encoding || Encoding->CodePage() != 65001)
            State.SkipWithError("not read as UTF-8");
        benchmark::DoNotOptimize(Text.size());
    }
    // Loading has no matches, so the column shows 0.
    SetRate(State, 0);
}

// Detection and decoding alone, the bytes already in memory.
void BM_Decode(benchmark::State& State, const QByteArray& Bytes) {
    for (auto _ : State) {
        TDecodedText R = DecodeBytesLossless(Bytes);
        benchmark::DoNotOptimize(R.Text.size());
    }
    SetRate(State, 0);
}

// The floor: Qt's UTF-8 decoder on the same bytes, without any check.
void BM_FromUtf8(benchmark::State& State, const QByteArray& Bytes) {
    for (auto _ : State) {
        QString Text = QString::fromUtf8(Bytes);
        benchmark::DoNotOptimize(Text.size());
    }
    SetRate(State, 0);
}

void BM_FindPlain(benchmark::State& State, bool IgnoreCase) {
    qsizetype Found = 0;
    for (auto _ : State) {
        const TIntegerArray M = FindMatchesPlain(Corpus->Text, QStringLiteral("needle_token"),
                                                 false, IgnoreCase, false, false, 0, 0);
        // The array is counted as four integers for each match.
        Found = M.size() / 4;
    }
    SetRate(State, Found);
}

void BM_FindRegEx(benchmark::State& State, const QString& Pattern, bool CaseLess) {
    qsizetype Found = 0;
    for (auto _ : State) {
        bool Error = false;
        const TIntegerArray M = FindMatchesRegEx(0, 0, 0, Corpus->Text, Pattern, CaseLess, false,
                                                 false, nullptr, Error);
        // A pattern that fails would return quickly and look like a very fast search, so the row
        // ends with an error instead.
        if (Error)
            State.SkipWithError("pattern error");
        Found = M.size() / 4;
    }
    SetRate(State, Found);
}

// Args is taken by value because the common switches and the path are added to it.
void BM_Ripgrep(benchmark::State& State, QStringList Args) {
    // Found once before the loop, so the search for the program is not part of the time.
    const QString Rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    if (Rg.isEmpty()) {
        State.SkipWithError("reference skipped: rg is not installed");
        return;
    }
    // --count-matches counts every occurrence and not just the lines that have one, which makes it
    // comparable with the arrays above. --no-config keeps a user's own settings out of the run.
    Args << QStringLiteral("--count-matches") << QStringLiteral("--no-config") << Corpus->Path;
    qsizetype Found = 0;
    for (auto _ : State) {
        // Each iteration starts a new process, so the time includes its start and the reading of
        // the file. The in-memory rows have neither.
        QProcess Process;
        Process.start(Rg, Args);
        if (!Process.waitForFinished(120000)) {
            State.SkipWithError("rg did not finish");
            return;
        }
        // For a single file rg prints just the number. When nothing matches it prints nothing, and
        // the empty text converts to 0.
        Found = Process.readAllStandardOutput().trimmed().toLongLong();
    }
    SetRate(State, Found);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;
    TCorpus C;
    C.Path = Dir.filePath(QStringLiteral("corpus.php"));
    C.AsciiPath = Dir.filePath(QStringLiteral("ascii.php"));
    {
        C.Raw = MakeText();
        C.AsciiRaw = C.Raw;
        // Replaced byte for byte, which keeps the file size: the two UTF-8 bytes of "é" become two
        // underscores.
        for (char& Ch : C.AsciiRaw)
            if (uchar(Ch) >= 0x80)
                Ch = '_';
        for (const auto& [Path, Bytes] : {std::pair{C.Path, C.Raw}, {C.AsciiPath, C.AsciiRaw}}) {
            QFile File(Path);
            if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size())
                return 1;
        }
        C.Bytes = C.Raw.size();
    }
    TEncodingPtr Encoding;
    bool Recognised = false;
    // Decoded once here, so the search rows time the search alone.
    C.Text = DecodeTextFile(C.Path, Encoding, Recognised);
    Corpus = &C;

    // Every row runs exactly five iterations. Wall-clock time is needed for the rg rows, whose
    // work happens in another process and would hardly show in this one's CPU time.
    auto Register = [](const char* Name, auto&& Fn) {
        benchmark::RegisterBenchmark(Name, Fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    };
    Register("load+decode (utf-8)", [](benchmark::State& S) { BM_LoadFile(S, Corpus->Path); });
    Register("load+decode (ascii)", [](benchmark::State& S) { BM_LoadFile(S, Corpus->AsciiPath); });
    Register("decode (utf-8)", [](benchmark::State& S) { BM_Decode(S, Corpus->Raw); });
    Register("decode (ascii)", [](benchmark::State& S) { BM_Decode(S, Corpus->AsciiRaw); });
    Register("QString::fromUtf8 (utf-8)", [](benchmark::State& S) { BM_FromUtf8(S, Corpus->Raw); });
    Register("QString::fromUtf8 (ascii)",
             [](benchmark::State& S) { BM_FromUtf8(S, Corpus->AsciiRaw); });
    Register("plain", [](benchmark::State& S) { BM_FindPlain(S, false); });
    Register("rg plain", [](benchmark::State& S) {
        // -F makes rg take the pattern as literal text, as the plain search does.
        BM_Ripgrep(S, {QStringLiteral("-F"), QStringLiteral("needle_token")});
    });
    Register("plain ignore case", [](benchmark::State& S) { BM_FindPlain(S, true); });
    Register("rg plain ignore case", [](benchmark::State& S) {
        BM_Ripgrep(S, {QStringLiteral("-F"), QStringLiteral("-i"), QStringLiteral("needle_token")});
    });
    Register("regex", [](benchmark::State& S) {
        // The rg row gets the same pattern string, so the match counts of the two rows can be
        // compared.
        BM_FindRegEx(S, QStringLiteral("needle_\\w+\\(\\)"), false);
    });
    Register("rg regex",
             [](benchmark::State& S) { BM_Ripgrep(S, {QStringLiteral("needle_\\w+\\(\\)")}); });
    Register("regex ignore case", [](benchmark::State& S) {
        BM_FindRegEx(S, QStringLiteral("needle_\\w+\\(\\)"), true);
    });
    Register("rg regex ignore case", [](benchmark::State& S) {
        BM_Ripgrep(S, {QStringLiteral("-i"), QStringLiteral("needle_\\w+\\(\\)")});
    });
    // The opposite of the rare token: 5 of the 32 words hold a "$name" and a line has 8.5 words on
    // average, which makes about 1.3 matches a line.
    Register("regex many matches",
             [](benchmark::State& S) { BM_FindRegEx(S, QStringLiteral("\\$\\w+"), false); });
    Register("rg regex many matches",
             [](benchmark::State& S) { BM_Ripgrep(S, {QStringLiteral("\\$\\w+")}); });

    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks();
}
