// Timings of the text helpers whose tests count their work instead: empty regular-expression
// matches over a big text, a sort of an order that defeats a middle pivot, the folder tree of
// many paths, and a long section of a data file filled and read.
#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"
#include "foundation/stringsu.h"
#include "tests/support/benchgoal.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_RegExEmptyMatchesOnABigText(benchmark::State& State) {
    // 40,000 lines of 9 characters, 360,000 in all.
    const QString Lines = QStringLiteral("$x = 1;\r\n").repeated(40000);
    // Compiled outside the loop, so only the replacing is timed. "^" matches without consuming a
    // character, so the replacing has to move forward by itself.
    const TPcreRegEx Start(QStringLiteral("^"), false);
    for (auto _ : State) {
        int Count = 0;
        benchmark::DoNotOptimize(Start.Replace(Lines, QStringLiteral("// "), &Count));
    }
}
BENCHMARK(BM_RegExEmptyMatchesOnABigText)->Unit(benchmark::kMillisecond);

// The keys rise from K0000000 to K0099999 and then fall from k0100000 to k0000001, which puts the
// largest in the middle. Most numbers occur twice, differing only in the case of the letter.
void BM_SortOrganPipe(benchmark::State& State) {
    const int N = 200000;
    QStringList Pipe;
    for (int I = 0; I < N / 2; ++I)
        Pipe << QString::asprintf("K%07d", I);
    for (int I = N / 2; I > 0; --I)
        Pipe << QString::asprintf("k%07d", I);
    for (auto _ : State) {
        // The sort works in place. Without a fresh copy, every iteration after the first would get
        // sorted input.
        QStringList Copy = Pipe;
        SortStringArray(Copy, 0, int(Copy.size()) - 1);
        benchmark::DoNotOptimize(Copy);
    }
}
BENCHMARK(BM_SortOrganPipe)->Unit(benchmark::kMillisecond);

// 40,000 paths: half of them in one cache folder, the other half directly in its parent.
void BM_FolderTreeOfManyPaths(benchmark::State& State) {
    QStringList Many;
    for (int I = 0; I < 20000; ++I) {
        Many << QStringLiteral("/p/a/cache/f%1").arg(I);
        Many << QStringLiteral("/p/a/data%1").arg(I);
    }
    for (auto _ : State)
        benchmark::DoNotOptimize(BuildFolderTreeText(Many, QStringLiteral("/p")));
}
BENCHMARK(BM_FolderTreeOfManyPaths)->Unit(benchmark::kMillisecond);

void BM_DataFileLongSection(benchmark::State& State) {
    QTemporaryDir Dir;
    const QString Section = QStringLiteral("Project");
    for (auto _ : State) {
        // UpdateFile is never called, so the file never appears on disk and each iteration starts
        // with an empty object.
        TMemDataFile File(Dir.filePath(QStringLiteral("upload.ini")));
        for (int I = 0; I < 40000; ++I)
            File.WriteString(Section, QStringLiteral("img\\%1.png").arg(I), QString::number(I));
        // Asked for in upper case although written in lower case, so a hit depends on names being
        // compared without regard to case.
        for (int I = 0; I < 40000; ++I)
            benchmark::DoNotOptimize(
                File.ReadInteger(Section, QStringLiteral("IMG\\%1.PNG").arg(I), -1));
    }
}
BENCHMARK(BM_DataFileLongSection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return benchgoal::RunBenchmarks();
}
