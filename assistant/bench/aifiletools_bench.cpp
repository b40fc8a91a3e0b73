// The model's read_file on a large file: lines 1-500 of a 50 MB file (about 700,000 lines) in a
// project folder, read, decoded and numbered.
#include "assistant/aifiletools.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_ReadFileFirst500Lines50MB(benchmark::State& State) {
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    {
        // The file lives in its own block so that it is closed, and its buffered data written,
        // before the first read.
        QFile f(root + QStringLiteral("big.php"));
        if (!f.open(QIODevice::WriteOnly)) {
            State.SkipWithError("the file was not written");
            return;
        }
        QByteArray line = "    $value = compute($a, $b) + strlen('caf\xC3\xA9') * 42; // note\n";
        QByteArray block;
        // The block grows by whole lines of 61 bytes until it reaches 1 MB, which takes 17,190 of
        // them. Its copies therefore join without a broken line.
        while (block.size() < 1024 * 1024)
            block += line;
        for (int i = 0; i < 50; ++i)
            f.write(block);
    }
    // The hook answers each project name with the temporary folder, so the relative name big.php
    // resolves there.
    ProjectHooks().OnLoadProject = [root](const QString&, TSearchProject& P) {
        P.RootFolder = root;
        return true;
    };
    AppSettings.SelectedProject = QStringLiteral("bench");
    for (auto _ : State) {
        const QString text = ReadFileWithLineNumbers(QStringLiteral("big.php"), 1, 500);
        // The number of the last requested line shows that the read got that far.
        if (!text.contains(QLatin1String("500 | "))) {
            State.SkipWithError("the lines were not read");
            break;
        }
    }
    // The hook holds the path of a folder that is removed on return, so it is taken out together
    // with the selected project.
    ProjectHooks() = {};
    AppSettings.SelectedProject.clear();
}
BENCHMARK(BM_ReadFileFirst500Lines50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
