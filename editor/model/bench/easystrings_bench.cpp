// Line buffer figures on a generated file of 1,000,000 lines (about 50 MB): loading time and
// memory, whole-text assembly, and rebuilding the wrap map of 100,000 lines at a new width.
#include "editor/model/easystrings.h"
#include "editor/model/easywrap.h"
#include "tests/support/benchgoal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Times the line buffer and the wrap map on one generated file in the temporary folder. SampleFile
// writes that file on its first call and afterwards only returns its path; the benchmarks load it
// through LoadSample, and main removes it once they have run. Each benchmark keeps its best time,
// which leaves out passes slowed by other work on the machine.
constexpr int LineCount = 1000000;

long RssBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field of statm is the resident set in pages, hence the multiplication by the
        // page size below: 1000 pages of 4096 bytes are 4096000 bytes. A failed read gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// PHP-like lines of varying length, about 50 bytes with the line feed.
const QString& SampleFile() {
    // The process id in the name keeps runs at the same time from sharing a file, and the fixed
    // seed gives the same lines in every run.
    static const QString path = [] {
        const QString p =
            QDir::tempPath() + QStringLiteral("/corvel-bench-lines-%1.txt").arg(getpid());
        static const char* const words[] = {"$value", "=", "array_map(", "function", "($x)",
                                            "{",      "}", "return",     "$this->",  "items;",
                                            "if",     "(", ")",          "echo",     "'text'"};
        QByteArray data;
        data.reserve(52 * qsizetype(LineCount));
        quint32 seed = 12345;
        // The comma operator stores the new seed, wrapped to 32 bits, and returns its bits 16 to
        // 30, a number from 0 to 32767.
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
        for (int i = 0; i < LineCount; ++i) {
            // Indentation is 0, 4, 8 or 12 blanks and the target 24 to 73 characters. Words are
            // added whole, so a line may pass its target: 72 characters and "array_map(" with its
            // blank make 83.
            QByteArray line(int(next() % 4) * 4, ' ');
            const int target = 24 + int(next() % 50);
            while (line.size() < target) {
                line.append(words[next() % 15]);
                line.append(' ');
            }
            data.append(line);
            data.append('\n');
        }
        QFile f(p);
        // After a failure the path is still returned, and LoadSample gives an empty buffer if the
        // file cannot be opened.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(p));
        return p;
    }();
    return path;
}

std::unique_ptr<TEasyStrings> LoadSample() {
    auto lines = std::make_unique<TEasyStrings>();
    QFile f(SampleFile());
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    lines->LoadFromStream(f);
    return lines;
}

double Ms(std::chrono::steady_clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

// The floor for producing Bytes of new text: allocating and first writing that much memory
// (page faults dominate in virtual machines).
double FreshMemoryMs(qsizetype Bytes) {
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QByteArray block(Bytes, Qt::Uninitialized);
        std::memset(block.data(), i, size_t(Bytes));
        // Keeps the compiler from dropping the writes to a block nobody reads.
        benchmark::DoNotOptimize(block.data());
        best = std::min(best, Ms(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void BM_LoadMillionLines(benchmark::State& State) {
    const double fileBytes = double(QFileInfo(SampleFile()).size());
    double bestMs = 1e18;
    double rssDelta = -1;
    for (auto _ : State) {
        const long before = RssBytes();
        const auto start = std::chrono::steady_clock::now();
        auto lines = LoadSample();
        const double ms = Ms(std::chrono::steady_clock::now() - start);
        // Only the first load counts: later ones may reuse memory the process already holds and
        // would show too little growth.
        if (rssDelta < 0)
            rssDelta = double(RssBytes() - before);
        bestMs = std::min(bestMs, ms);
        benchmark::DoNotOptimize(lines->Count());
        // The file ends with a line feed, so this also requires that the last one starts no extra
        // line.
        if (lines->Count() != LineCount)
            State.SkipWithError("wrong line count");
    }
    State.counters["load_ms"] = bestMs;
    State.counters["rss_delta_MB"] = rssDelta / 1048576.0;
    State.counters["rss_per_file_byte"] = rssDelta / fileBytes;
    std::printf("load %d lines, %.1f MB: %.0f ms (target < 1000 ms); RSS delta %.1f MB = %.2f x "
                "the file (target < 3)\n",
                LineCount, fileBytes / 1048576.0, bestMs, rssDelta / 1048576.0,
                rssDelta / fileBytes);
}
BENCHMARK(BM_LoadMillionLines)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_GetTextAsStr(benchmark::State& State) {
    const auto lines = LoadSample();
    double bestMs = 1e18;
    for (auto _ : State) {
        const auto start = std::chrono::steady_clock::now();
        const QString text = lines->GetTextAsStr();
        bestMs = std::min(bestMs, Ms(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(text.size());
    }
    State.counters["ms"] = bestMs;
    // Two bytes per character: a text of 50 million characters is compared with writing 100
    // million bytes.
    const double floorMs = FreshMemoryMs(lines->GetTextAsStr().size() * 2);
    State.counters["fresh_memory_ms"] = floorMs;
    std::printf("GetTextAsStr of %d lines: %.0f ms (target < 150 ms); writing as many bytes "
                "into fresh memory alone takes %.0f ms on this machine\n",
                lines->Count(), bestMs, floorMs);
}
BENCHMARK(BM_GetTextAsStr)->Iterations(5)->Unit(benchmark::kMillisecond);

// Rows at Width characters, broken after the last blank of a row when there is one.
void WrapLines(TEasyWrapList& Map, const TEasyStrings& Lines, int Width, int First, int Last) {
    Last = std::min(Last, Lines.Count() - 1);
    for (int line = First; line <= Last; ++line) {
        const QStringView s = Lines.GetStrView(line);
        int start = 0;
        // At Width 40, a line of 60 characters whose last blank in reach is at 35 gives a row from
        // 0 to 36 and one from 36 on. Without a blank the row is cut at exactly Width, which must
        // be at least 1 for the loop to advance.
        while (s.size() - start > Width) {
            int end = start + Width;
            for (int k = end - 1; k > start; --k)
                if (s[k] == u' ') {
                    end = k + 1;
                    break;
                }
            Map.Add({line, end, start, false});
            start = end;
        }
        // The last row is open-ended, and an empty line still gets this one row.
        Map.Add({line, INT_MAX, start, false});
    }
}

void BM_WrapRebuild100k(benchmark::State& State) {
    auto lines = std::make_unique<TEasyStrings>();
    {
        // The scope frees the full million lines before the measurement; only the first 100000 are
        // kept.
        const auto all = LoadSample();
        QStringList first;
        for (int i = 0; i < 100000; ++i)
            first.append(all->GetStr(i));
        lines->Assign(first);
    }
    TEasyWrapList map;
    int width = 40;
    // The lambda holds width and lines by reference, so a changed width takes effect at the next
    // rebuild without setting the handler again.
    map.OnWrap = [&](TEasyWrapList* Sender, int First, int Last) {
        WrapLines(*Sender, *lines, width, First, Last);
    };
    double bestMs = 1e18;
    for (auto _ : State) {
        // Alternating widths make each pass compute different rows: 33, 40, 33, 40 over the four
        // iterations, so the row count reported is the one for 40.
        width = width == 40 ? 33 : 40;
        const auto start = std::chrono::steady_clock::now();
        map.ClearList();
        map.CheckWrapUpdated(lines->Count() - 1, false);
        bestMs = std::min(bestMs, Ms(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(map.Count());
    }
    State.counters["ms"] = bestMs;
    State.counters["rows"] = map.Count();
    std::printf("wrap map rebuild, %d lines at a new width: %.0f ms, %d rows (target < 300 ms)\n",
                lines->Count(), bestMs, map.Count());
}
BENCHMARK(BM_WrapRebuild100k)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const int exitCode = benchgoal::RunBenchmarks();
    // Runs after the benchmarks, since they all read this file; the exit code is kept from before
    // the removal.
    QFile::remove(SampleFile());
    return exitCode;
}
