// A long AI conversation saved and loaded back: 5,000 display events of the chat page (questions,
// answers with code, tool notes; about 3 MB of JSON) and 500 API messages, written gzipped as the
// display history, its index entry and its companion file, then restored from those files.
#include "assistant/chathistory.h"
#include "assistant/conversation.h"

#include "assistant/tests/settingsfolder.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString BenchConversationName = QStringLiteral("20250101_120000.json.gz");

// Words of a chat about code, some with letters outside ASCII, drawn from a fixed sequence.
QString BenchWords(quint32& Seed, int Count) {
    // The last literal of the German word is split because an "e" directly after \x9F would be
    // read as another hex digit.
    static const char* const words[] = {"the",
                                        "function",
                                        "returns",
                                        "<code>$value</code>",
                                        "array",
                                        "caf\xC3\xA9",
                                        "request",
                                        "because",
                                        "&amp;",
                                        "null",
                                        "\xE2\x80\x94",
                                        "database",
                                        "query",
                                        "<b>note</b>",
                                        "class",
                                        "Gr\xC3\xBC\xC3\x9F"
                                        "e",
                                        "echo",
                                        "foreach",
                                        "string",
                                        "index.php",
                                        "line",
                                        "error"};
    QString text;
    for (int i = 0; i < Count; ++i) {
        // The unsigned product wraps at 32 bits, which is well defined. Seed is the caller's
        // variable, so successive calls continue one sequence, and the same start value gives the
        // same texts in each run.
        Seed = Seed * 1103515245U + 12345U;
        // The upper half of the seed picks the word, because the low bits of such a generator
        // repeat after very few steps.
        text += QString::fromUtf8(words[(Seed >> 16) % std::size(words)]);
        // Every 17th word ends a sentence and a line: a text of 40 words has breaks after words 17
        // and 34.
        text += (i % 17 == 16) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

// The API messages are made first, then the display events recorded over them, from a single seed.
// The shared history manager is cleared before recording, so calling this again for the second
// benchmark does not add to the events of the first.
void BenchSetUpConversation() {
    quint32 seed = 12345;
    TAIMessagesHistory messages;
    TAIMessage system;
    system.role = QStringLiteral("system");
    system.content = BenchWords(seed, 400);
    messages.push_back(system);
    for (int i = 0; i < 250; ++i) {
        TAIMessage q;
        q.role = QStringLiteral("user");
        q.content = BenchWords(seed, 40);
        messages.push_back(q);
        TAIMessage a;
        a.role = QStringLiteral("assistant");
        a.content = BenchWords(seed, 300);
        a.meta = TAIJson{{"model", "bench"}, {"tokens", i * 10}};
        messages.push_back(a);
    }
    // One system message and 250 pairs make 501. Dropping the last answer leaves the 500 that the
    // load benchmark expects, ending with a question.
    messages.pop_back();
    SetConversation(std::move(messages));
    AIFilesSent = QStringList{QStringLiteral("/srv/site/index.php")};
    TAIChatHistoryManager& h = AIChatHistoryManager();
    h.Clear();
    h.StartRecording();
    h.SetConversationTitle(QStringLiteral("A long conversation"));
    for (int i = 0; i < 5000; ++i) {
        // Ten display events belong to one API index: a question, a tool note and eight answer
        // chunks. Event 4237 has index 423 and remainder 7, so it is a chunk.
        const int api = i / 10;
        switch (i % 10) {
        case 0:
            h.BeginSegment(QStringLiteral("user_question"));
            h.RecordDisplayEvent(QStringLiteral("addQuestion"), BenchWords(seed, 40), api);
            break;
        case 1:
            h.BeginSegment(QStringLiteral("assistant_answer"));
            h.RecordDisplayEvent(QStringLiteral("addToolsStatus"), BenchWords(seed, 8), api);
            break;
        default:
            h.RecordDisplayEvent(QStringLiteral("addAnswerChunk"), BenchWords(seed, 90), api);
            break;
        }
        // The index counts from zero and the count from one, so the last event, with index 499,
        // brings it to 500, the size of the conversation.
        h.SyncWithAPIMessageCount(api + 1, 1);
    }
    h.EndSegment();
    // A fixed file name lets the save benchmark find the file again to report its size.
    AppSettings.AICurrentConversationFile = BenchConversationName;
}

// The conversation is built once, before the timed loop, so each iteration saves the same content
// under the same name. The sizes are read after the loop and cost no measured time.
void BM_SaveConversation5000EventsGzipped(benchmark::State& State) {
    BenchSetUpConversation();
    for (auto _ : State) {
        if (!SaveCurrentConversation()) {
            State.SkipWithError("the conversation was not saved");
            break;
        }
    }
    const QString file = ConversationFolder() + BenchConversationName;
    State.counters["file_kb"] = double(QFileInfo(file).size()) / 1024;
    State.counters["companion_kb"] = double(QFileInfo(GetApiCompanionFileName(file)).size()) / 1024;
    State.counters["json_kb"] = double(ReadHistoryText(file).size()) / 1024;
}
BENCHMARK(BM_SaveConversation5000EventsGzipped)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadConversation5000EventsGzipped(benchmark::State& State) {
    BenchSetUpConversation();
    // The files to load are written by the code's own save, so the benchmark reads the format in
    // current use.
    if (!SaveCurrentConversation()) {
        State.SkipWithError("the conversation was not saved");
        return;
    }
    for (auto _ : State) {
        State.PauseTiming();
        // Both the display history and the API messages are emptied with the timer stopped.
        // Otherwise the check after the restore could pass on what was still in memory.
        AIChatHistoryManager().Clear();
        SetConversation(TAIMessagesHistory());
        State.ResumeTiming();
        RestoreCurrentConversation();
        State.PauseTiming();
        // Both halves are checked, since the display events and the API messages are kept in
        // separate files and one could come back without the other.
        if (AIChatHistoryManager().History().DisplayEvents.size() != 5000 ||
            AIConversation.size() != 500) {
            State.SkipWithError("the conversation did not come back");
            break;
        }
        State.ResumeTiming();
    }
}
BENCHMARK(BM_LoadConversation5000EventsGzipped)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The settings folder of a first start, in a folder of the benchmark's own.
    QTemporaryDir home;
    // The settings object is declared after the folder it enters, so it is destroyed first, while
    // the folder still exists.
    assistantfiles::TTestSettingsFolder settings;
    settings.Enter(home.path());
    std::printf("goal: a conversation of 5,000 display events saved gzipped <= 150 ms\n");
    std::printf("goal: read_file of lines 1-500 of a 50 MB file <= 500 ms\n");
    // The second goal belongs to the read_file benchmark, which registers itself in
    // aifiletools_bench.cpp, a file without a main of its own.
    return benchgoal::RunBenchmarks({{"BM_SaveConversation5000EventsGzipped", "", 150},
                                     {"BM_ReadFileFirst500Lines50MB", "", 500}});
}
