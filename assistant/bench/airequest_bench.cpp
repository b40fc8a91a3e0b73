// Building one AI chat request that attaches 20 files of 5 MB each, two of them images: the
// files read and decoded, the images in base64, the whole body written as JSON.
#include "assistant/airequest.h"
#include "assistant/airequestqueue.h"
#include "assistant/aiservice.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "assistant/tests/settingsfolder.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr qsizetype FileSize = 5 * 1024 * 1024;

bool WriteBenchFile(const QString& Path, const QByteArray& Bytes) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

void BM_BuildRequestWith20Attachments(benchmark::State& State) {
    QTemporaryDir dir;
    QStringList files;
    QByteArray text;
    const QByteArray line =
        "    $total = $cart->sum($items) + strlen('caf\xC3\xA9') * 42; // note\n";
    while (text.size() < FileSize)
        text += line;
    text.truncate(FileSize);
    QByteArray image(FileSize, '\0');
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(image.data()), FileSize / 4);
    for (int i = 0; i < 20; ++i) {
        const bool isImage = i == 4 || i == 13;
        const QString path =
            dir.filePath(QStringLiteral("file%1.%2").arg(i).arg(isImage ? "png" : "php"));
        if (!WriteBenchFile(path, isImage ? image : text)) {
            State.SkipWithError("the files were not written");
            return;
        }
        files << path;
    }
    // No service address: the request ends at once without leaving the process.
    AppSettings.AIServiceAddress.clear();
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    for (auto _ : State) {
        State.PauseTiming();
        SetConversation({});
        AIFilesSent.clear();
        TAIRequestQueue batch(1);
        MakeAIRequestQueueItem(QStringLiteral("Look at these"), QStringLiteral("Look at these"),
                               101, batch[0], false, false, files, ahmNewConversation);
        State.ResumeTiming();
        DoAIRequestBatch(std::move(batch));
        State.PauseTiming();
        if (AIFilesSent.size() != 20) {
            State.SkipWithError("the files were not sent");
            break;
        }
        // The request's ending and its completion are left to the event loop.
        QCoreApplication::processEvents();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_BuildRequestWith20Attachments)->Unit(benchmark::kMillisecond)->Iterations(5);

// The machine's cost of memory never touched before: the request's texts are new memory of
// several hundred MB each time (its UTF-16 text, UTF-8 copies, the JSON body), so where a
// first touch is slow (some virtual machines) the request is too.
void BM_FirstTouchOf400MB(benchmark::State& State) {
    for (auto _ : State) {
        QByteArray block(400 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); i += 4096)
            block[i] = char(i);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_FirstTouchOf400MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    assistantfiles::TTestSettingsFolder settings;
    settings.Enter(home.path());
    std::printf("goal: a request with 20 attachments of 5 MB, two of them images <= 300 ms\n");
    return benchgoal::RunBenchmarks({{"BM_BuildRequestWith20Attachments", "", 300}}, true);
}
