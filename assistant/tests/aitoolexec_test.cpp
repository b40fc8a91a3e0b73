// One consented tool call run against a recording round: the arguments' defaults and limits as
// the back ends receive them (seen in their result texts), wrongly typed arguments, arrays sent
// as text, the choices of "user_choice", images that travel as attachments, busy files, the
// executions held back while a file change is reviewed, and the searches' completions (found,
// stopped, arriving after the panel has gone). The project is a tree the tests make.
#include "assistant/aicontentsearch.h"
#include "assistant/aifiletools.h"
#include "assistant/aiglobsearch.h"
#include "assistant/aiidetools.h"
#include "assistant/airequestqueue.h"
#include "assistant/aitoolexec.h"
#include "assistant/aitoolpaths.h"
#include "assistant/aitoolround.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/tests/documenttesting.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace aitoolexectest {

using TJson = nlohmann::ordered_json;

// One report the execution made to the round.
struct TReport {
    // Tells which half of the fields below was filled. The other half keeps its defaults, so State
    // still reads tsPending after a FinishSlot report, and Content stays empty after a
    // SetSlotResult report.
    bool ViaFinish = false; // FinishSlot; else SetSlotResult
    int Generation = 0;
    QString Id;
    QStringList Files;
    QString Status;
    bool IsError = false;
    QString Content;                  // FinishSlot
    QString FunctionName;             // FinishSlot
    TToolSlotState State = tsPending; // SetSlotResult
    QString ResultJson;               // SetSlotResult
};

// The chat panel as the execution sees it: slots answer for the ids given, every report is kept.
class TRecordingHost : public TToolRoundHost {
public:
    // Differs from the 0 a TReport starts with, so a report that shows 7 proves the execution
    // handed on the number it read from RoundGeneration.
    int Generation = 7;
    // The ids RoundHasSlot says yes to. A call with another id, such as "gone" or an empty one,
    // has no slot to answer.
    QStringList SlotIds{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};
    // Kept in order of arrival. The tests on held-back calls read that order, and RunText empties
    // the list before each call.
    std::vector<TReport> Reports;
    // Lent out by reference through DeferredToolActions, so the execution adds to and empties this
    // very list, and a test can read its size even in the middle of a review.
    std::vector<TDeferredToolAction> Deferred;
    // The object whose lifetime stands for the panel's. Resetting it destroys the context while
    // the host itself lives on, and RoundContext then answers null.
    std::unique_ptr<QObject> Panel = std::make_unique<QObject>();

    int RoundGeneration() const override { return Generation; }
    bool RoundHasSlot(const QString& ToolCallId) const override {
        return SlotIds.contains(ToolCallId);
    }
    // Records the plain outcome of a call, with its text in Content and the tool's name beside it.
    // State is not touched here.
    void FinishSlot(int Gen, const QString& ToolCallId, const QStringList& Files,
                    const QString& DisplayStatus, bool IsError, const QString& Content,
                    const QString& FunctionName) override {
        TReport r;
        r.ViaFinish = true;
        r.Generation = Gen;
        r.Id = ToolCallId;
        r.Files = Files;
        r.Status = DisplayStatus;
        r.IsError = IsError;
        r.Content = Content;
        r.FunctionName = FunctionName;
        Reports.push_back(r);
    }
    // Records an outcome that carries its own slot state. The text is then inside ResultJson,
    // which a test has to parse, as Content is not set on this path.
    void SetSlotResult(int Gen, const QString& ToolCallId, TToolSlotState State,
                       const QStringList& Files, const QString& DisplayStatus,
                       const QString& ResultJson) override {
        TReport r;
        r.Generation = Gen;
        r.Id = ToolCallId;
        r.Files = Files;
        r.Status = DisplayStatus;
        r.State = State;
        r.ResultJson = ResultJson;
        Reports.push_back(r);
    }
    std::vector<TDeferredToolAction>& DeferredToolActions() override { return Deferred; }
    QObject* RoundContext() override { return Panel.get(); }
};

// A tool call as the round hands it over; Arguments is the text the model sent.
QString CallText(const QString& Id, const QString& Name, const QString& Arguments,
                 const TJson& Extra = TJson::object()) {
    // The arguments become a string inside the call, not a nested object, so they are JSON within
    // JSON: {"filename":"a"} travels as "{\"filename\":\"a\"}". This lets a test send argument
    // text that does not parse, such as "not json".
    TJson call = TJson::object();
    call["id"] = Id.toStdString();
    call["type"] = "function";
    call["function"] = {{"name", Name.toStdString()}, {"arguments", Arguments.toStdString()}};
    // Members of Extra land beside "id" and "function", not among the arguments. This is where
    // "invalid_request" goes. A key that is already there is overwritten.
    for (const auto& [key, value] : Extra.items())
        call[key] = value;
    return QString::fromStdString(call.dump());
}

QString Call(const QString& Id, const QString& Name, const TJson& Args,
             const TJson& Extra = TJson::object()) {
    // The arguments are dumped to text here and escaped again when CallText dumps the whole call,
    // so the receiver has to parse twice.
    return CallText(Id, Name, QString::fromStdString(Args.dump()), Extra);
}

QString Lines(int From, int To, const QString& Word = QStringLiteral("line")) {
    QString s;
    for (int i = From; i <= To; ++i)
        s += QStringLiteral("%1 %2\n").arg(Word).arg(i);
    return s;
}

int Count(const QString& Text, const QString& Part) {
    return int(Text.count(Part));
}

// An absent file gives a marker instead of an empty array, so it cannot pass for an empty file in
// a comparison. The file is opened without text translation, which keeps CR and LF visible to the
// tests.
QByteArray Bytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Gives each test a small project on disk, selected under the name "shop", and a host that records
// reports. Tests go through Run, RunText or Done when one call gives one report, and call
// ExecuteToolAction themselves when they need another action, several calls or a raw command. The
// settings, hooks and marks used here are global, so SetUp puts them into a known state and
// TearDown releases what a test has hooked in.
class AIToolExecTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The slash at the end belongs to the value: Put and the tests append relative names
        // directly, as in Root + "src/a.php".
        Root = Box.Path(QStringLiteral("proj")) + u'/';
        // Several tests compare the file with exactly these bytes to show that nothing was
        // written, so a change here has to be made there as well.
        Put("src/a.php", "<?php\necho 'a';\n");
        // 6000 lines with a line feed after the last, which read_file counts as 6001. The expected
        // "5990-6001" depends on it.
        Put("src/long.txt", Lines(1, 6000).toUtf8());
        // A file whose name is a number, for the case that sends 42 instead of "42" as the
        // filename.
        Put("42", "the answer\n");
        // Answers for the one project name the tests select and declines others by returning
        // false. It captures the fixture, so it must not outlive it; TearDown replaces the hooks.
        ProjectHooks().OnLoadProject = [this](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = Root;
            return true;
        };
        AppSettings.SelectedProject = QStringLiteral("shop");
        // With 1 a file change passes through OnReviewFileChange. Tests that want the write to
        // happen without a review raise it to 2, and since TearDown does not put it back, it is
        // set anew here for each test.
        AppSettings.AIToolsWritePermission = 1;
        // While this mark is set, calls are held back instead of run. Left over from an earlier
        // test it would make Run wait its full time for a report that does not come.
        AIResponseTagsBusy = false;
    }
    void TearDown() override {
        // Comes before the hooks are cleared and before the host is destroyed, because a search
        // still running calls OnToolSearchFileDone and reports to the host.
        ShutdownToolSearches();
        OnToolSearchFileDone = nullptr;
        // The hooks the tests install hold references to their local variables, which no longer
        // exist at this point.
        OnReviewFileChange = nullptr;
        AIResponseTagsBusy = false;
        ProjectHooks() = {};
        AppSettings.SelectedProject.clear();
        // A path allowed in one test would otherwise stay allowed in the next, and the test that
        // expects an image outside the project to be refused would fail.
        AIToolAllowedPaths.clear();
        DocumentTest::TearDown();
    }
    void Put(const QString& Name, const QByteArray& Bytes) { WriteFile(Root + Name, Bytes); }

    // Runs the call "c1" and answers its one report (the searches' after their completion).
    TReport Run(const QString& Name, const TJson& Args, const TJson& Extra = TJson::object()) {
        return RunText(Name, QString::fromStdString(Args.dump()), Extra);
    }
    // Runs one allowed call and waits for its report. Searches finish later than ExecuteToolAction
    // returns, so the wait is needed for them. Arguments is passed as raw text, which makes this
    // the entry for malformed arguments; Run is for those that are valid JSON.
    TReport RunText(const QString& Name, const QString& Arguments,
                    const TJson& Extra = TJson::object()) {
        // Makes the size check below count the reports of this call alone.
        Host.Reports.clear();
        ExecuteToolAction(Host, QStringLiteral("allow"),
                          CallText(QStringLiteral("c1"), Name, Arguments, Extra));
        EXPECT_TRUE(WaitUntil([this] { return !Host.Reports.empty(); }, 30000))
            << Name.toStdString();
        // A call has to be answered exactly once. Two reports would mean that its slot was
        // finished twice.
        EXPECT_EQ(Host.Reports.size(), 1u);
        // EXPECT does not leave the function, so after a timeout the list can be empty, and back()
        // on an empty vector is undefined. A default report lets the test fail in its own checks.
        return Host.Reports.empty() ? TReport() : Host.Reports.back();
    }
    // The result text of a done call (fails the test for anything else).
    std::string Done(const QString& Name, const TJson& Args) {
        const TReport r = Run(Name, Args);
        // A default report from a timed-out run has IsError false, so it would pass the next
        // check; this one catches it. It also turns away results that came through SetSlotResult.
        EXPECT_TRUE(r.ViaFinish);
        EXPECT_FALSE(r.IsError) << r.Content.toStdString();
        EXPECT_EQ(r.FunctionName, Name);
        return r.Content.toStdString();
    }

    QString Root;
    // A member, so it is destroyed after TearDown has shut the searches down and is still there
    // for a completion that arrives before that.
    TRecordingHost Host;
};

// ---- reading the arguments ---------------------------------------------------------------------

// read_file's line range: what ReadFileWithLineNumbers was given shows in the block's
// "lines" attribute and, beyond its 500 lines, in the notice's "of N lines".
TEST_F(AIToolExecTest, ReadFileLineRangesKeepTheirLimits) {
    const struct {
        TJson Args;
        const char* Expected;
    } cases[] = {
        {{{"filename", "src/long.txt"}, {"line_from", 10}, {"line_to", 5}}, "lines=\"10-60\""},
        {{{"filename", "src/long.txt"}, {"line_from", 10}, {"line_to", 9000}},
         "Showing only 500 of 5001 lines"},
        {{{"filename", "src/long.txt"}, {"line_from", 10}, {"line_to", 5010}},
         "Showing only 500 of 5001 lines"},
        {{{"filename", "src/long.txt"}, {"line_from", 20}, {"line_to", 20}}, "lines=\"20-20\""},
        {{{"filename", "src/long.txt"}, {"line_to", 3}}, "lines=\"1-3\""},
        {{{"filename", "src/long.txt"}, {"line_from", nullptr}, {"line_to", 2}}, "lines=\"1-2\""},
        {{{"filename", "src/long.txt"}, {"line_from", 7.9}, {"line_to", 8}}, "lines=\"7-8\""},
        {{{"filename", "src/long.txt"}, {"line_from", 5990}}, "lines=\"5990-6001\""},
        // Far beyond 32 bits: kept within range, nothing wraps into a small number.
        {{{"filename", "src/long.txt"}, {"line_from", 1e12}, {"line_to", 1}},
         "<error>Invalid line range.</error>"},
        {{{"filename", "src/long.txt"}, {"line_from", 2147483647}, {"line_to", 2147483647}},
         "<error>Invalid line range.</error>"},
        // A number given for the name is its text.
        {{{"filename", 42}}, "  1 | the answer"},
    };
    for (const auto& c : cases) {
        // Done insists on a result that is not an error, so an invalid range counts as a finished
        // call here too: its "<error>" text is the content, and the is-error flag stays off.
        const std::string text = Done(QStringLiteral("read_file"), c.Args);
        EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Args.dump() << "\n" << text;
    }
}

// A member of the wrong type ends the call with the general error; the round goes on.
TEST_F(AIToolExecTest, AWronglyTypedArgumentGivesTheGeneralError) {
    const struct {
        const char* Tool;
        TJson Args;
        // Members put beside the function object in the call. An entry written as {} is a null
        // value, which the loop turns into an empty object.
        TJson Extra;
        // The middle part of the message. The loop adds the fixed beginning and the advice to
        // retry, so an entry names just the parameter and the type it must have.
        const char* Problem;
    } cases[] = {
        {"read_file", {{"filename", true}}, {}, "parameter \"filename\" must be a string"},
        {"read_file",
         {{"filename", "src/a.php"}, {"line_from", "10"}},
         {},
         "parameter \"line_from\" must be a number"},
        {"search_content",
         {{"text", "x"}, {"is_regex", "yes"}},
         {},
         "parameter \"is_regex\" must be true or false"},
        {"search_content",
         {{"text", "x"}, {"files", TJson::array({TJson{{"name", "a"}}})}},
         {},
         "parameter \"files\" must be an array of strings"},
        {"glob",
         {{"pattern", "*"}, {"max_results", "5"}},
         {},
         "parameter \"max_results\" must be a number"},
        {"list_files", {{"recursive", 1}}, {}, "parameter \"recursive\" must be true or false"},
        {"list_files", {{"path", {"src"}}}, {}, "parameter \"path\" must be a string"},
        {"write_entire_file",
         {{"filename", "src/a.php"}, {"content", "x"}, {"ends_without_newline", "no"}},
         {},
         "parameter \"ends_without_newline\" must be true or false"},
        {"status_update",
         TJson::object(),
         {{"invalid_request", "yes"}},
         "parameter \"invalid_request\" must be true or false"},
    };
    for (const auto& c : cases) {
        const TReport r =
            Run(QString::fromLatin1(c.Tool), c.Args, c.Extra.is_null() ? TJson::object() : c.Extra);
        EXPECT_TRUE(r.IsError) << c.Tool;
        EXPECT_EQ(r.FunctionName.toStdString(), c.Tool);
        EXPECT_EQ(r.Content.toStdString(), std::string("Error: Tool call failed: ") + c.Problem +
                                               ". Check the parameter values/types and retry.");
    }
    // The write_entire_file entry has a good filename and content, and just its flag is of the
    // wrong type. The unchanged bytes show that the flag is read before anything is written.
    EXPECT_EQ(Bytes(Root + QStringLiteral("src/a.php")), QByteArray("<?php\necho 'a';\n"));
}

// The tool's own errors and the call-level ones, each answered once with is-error set.
TEST_F(AIToolExecTest, CallLevelErrorsAreAnsweredToTheModel) {
    // Argument text that does not parse is treated like missing arguments, so "not json" and "{}"
    // get the same answer. The invalid_request mark makes read_file and search_php_symbols report
    // their main parameter even when it is present. An empty content is a missing one for
    // write_entire_file, and the text "[1, 2]" is no array of blocks, since its elements lack the
    // two fields.
    const struct {
        const char* Tool;
        const char* Arguments;
        TJson Extra;
        const char* Content;
    } cases[] = {
        {"frobnicate", "{}", {}, "Unknown function: frobnicate. This function is not supported."},
        {"read_file",
         "{}",
         {},
         "Error: Invalid or missing parameter \"filename\" for read_file function."},
        {"read_file",
         "not json",
         {},
         "Error: Invalid or missing parameter \"filename\" for read_file function."},
        {"read_file",
         "{\"filename\": \"src/a.php\"}",
         {{"invalid_request", true}},
         "Error: Invalid or missing parameter \"filename\" for read_file function."},
        {"search_content",
         "{\"text\": \"\"}",
         {},
         "Error: Invalid or missing parameter \"text\" for search_content function."},
        {"glob", "{}", {}, "Error: Invalid or missing parameter \"pattern\" for glob function."},
        {"search_php_symbols",
         "{\"symbol\": \"Foo\"}",
         {{"invalid_request", true}},
         "Error: Invalid or missing parameter \"symbol\" for search_php_symbols function."},
        {"write_entire_file",
         "{\"content\": \"x\"}",
         {},
         "Error: Invalid or missing parameter \"filename\" for write_entire_file function."},
        {"write_entire_file",
         "{\"filename\": \"src/n.php\", \"content\": \"\"}",
         {},
         "Error: Missing content for write_entire_file function."},
        {"apply_diff",
         "{\"diff_blocks\": []}",
         {},
         "Error: Invalid or missing parameter \"filename\" for apply_diff function."},
        {"apply_diff",
         "{\"filename\": \"src/a.php\", \"diff_blocks\": []}",
         {},
         "Error: Missing or empty diff_blocks array for apply_diff function."},
        {"apply_diff",
         "{\"filename\": \"src/a.php\", \"diff_blocks\": \"[1, 2]\"}",
         {},
         "Error: Missing or empty diff_blocks array for apply_diff function."},
        {"", "{}", {}, "Error: tool call without a function name."},
    };
    for (const auto& c : cases) {
        const TReport r = RunText(QString::fromLatin1(c.Tool), QString::fromLatin1(c.Arguments),
                                  c.Extra.is_null() ? TJson::object() : c.Extra);
        EXPECT_TRUE(r.ViaFinish);
        EXPECT_TRUE(r.IsError) << c.Tool;
        EXPECT_EQ(r.Generation, 7);
        EXPECT_EQ(r.Id.toStdString(), "c1");
        EXPECT_EQ(r.Content.toStdString(), c.Content) << c.Tool << " " << c.Arguments;
        // An error must not carry attachments, as the files of a report go to the model together
        // with its text.
        EXPECT_TRUE(r.Files.isEmpty());
    }
    // The entry with an empty content names this file; refusing the call must not leave an empty
    // file behind.
    EXPECT_FALSE(QFile::exists(Root + QStringLiteral("src/n.php")));

    // Shapes of the call itself: no function object, a name that is not text (answered, not left
    // running), an action the tools do not know.
    const struct {
        // These commands are broken outside the arguments, so they are written as raw JSON.
        // RunText cannot send them, because it builds a well-formed call and uses the action
        // "allow".
        const char* Action;
        const char* Command;
        const char* Content;
        // The name that could be read from the call: empty when there is no function object or the
        // name is not a text, but still "read_file" when just the action is unknown.
        const char* FunctionName;
    } shapes[] = {
        {"allow", R"({"id": "c1", "function": "read_file"})",
         "Error: tool call without a function object.", ""},
        {"allow", R"({"id": "c1", "function": {"name": {"x": 1}, "arguments": "{}"}})",
         "Error: Tool call failed: parameter \"name\" must be a string. Check the parameter "
         "values/types and retry.",
         ""},
        {"deny", R"({"id": "c1", "function": {"name": "read_file", "arguments": "{}"}})",
         "Error: unsupported tool action \"deny\".", "read_file"},
    };
    for (const auto& s : shapes) {
        Host.Reports.clear();
        ExecuteToolAction(Host, QString::fromLatin1(s.Action), QString::fromUtf8(s.Command));
        // No wait is needed, since these errors are reported before ExecuteToolAction returns. It
        // is an ASSERT because the lines below index the first report.
        ASSERT_EQ(Host.Reports.size(), 1u) << s.Command;
        EXPECT_TRUE(Host.Reports[0].IsError);
        EXPECT_EQ(Host.Reports[0].Content.toStdString(), s.Content);
        EXPECT_EQ(Host.Reports[0].FunctionName.toStdString(), s.FunctionName);
    }
}

// Nothing is reported for a call the round does not hold, nor for a command that is no object.
TEST_F(AIToolExecTest, WithoutItsSlotACallIsIgnored) {
    // Two calls without a slot, an array instead of an object, an object that is cut off and an
    // empty text. The cut-off one contains "c1", which has a slot, but the id cannot be used when
    // the text does not parse.
    const QString commands[] = {
        Call(QStringLiteral("gone"), QStringLiteral("status_update"), TJson::object()),
        CallText(QString(), QStringLiteral("status_update"), QStringLiteral("{}")),
        QStringLiteral("[1, 2]"),
        QStringLiteral("{\"id\": \"c1\""),
        QString(),
    };
    for (const QString& command : commands) {
        ExecuteToolAction(Host, QStringLiteral("allow"), command);
        // Choices take a path of their own through the execution, so the same commands are tried
        // with that action as well.
        ExecuteToolAction(Host, QStringLiteral("choice_0"), command);
    }
    EXPECT_TRUE(Host.Reports.empty());
    EXPECT_TRUE(Host.Deferred.empty());
}

// The informational tools answer at once; ide_info gives the IDE description as it stands.
TEST_F(AIToolExecTest, InformationalToolsAnswerAtOnce) {
    EXPECT_EQ(Done(QStringLiteral("status_update"), {{"message", "Working"}}), "Continue");
    // A number for keywords is accepted and not reported as a wrong type, and the answer is the
    // same text BuildIdeInfo gives for an empty string.
    EXPECT_EQ(Done(QStringLiteral("ide_info"), {{"keywords", 5}}),
              BuildIdeInfo(QString()).toStdString());
    // Finding no symbol is a normal result with advice for the model. Done would fail if it were
    // flagged as an error.
    EXPECT_EQ(Done(QStringLiteral("search_php_symbols"), {{"symbol", "NoSuchThing"}}),
              "No PHP symbols found matching \"NoSuchThing\". If you're certain this symbol "
              "exists, consider using search_content instead, as the symbol index may not "
              "include all files or might need updating.");
}

// list_files: depth, entry count, the empty pattern and the flags as the listing receives them.
TEST_F(AIToolExecTest, ListFilesKeepsItsLimits) {
    // One path of 25 nested folders, deep/n01/n02 and so on, created with the file at its end. It
    // goes deeper than the greatest depth allowed, so the cut at n21 can be seen.
    QString chain = QStringLiteral("deep");
    for (int i = 1; i <= 25; ++i)
        chain += QStringLiteral("/n%1").arg(i, 2, 10, QLatin1Char('0'));
    Put(chain + QStringLiteral("/end.txt"), "x\n");
    // More files than the upper limit of 1000, so that the notice about the first files shown
    // appears for each count in the table, the capped one included.
    for (int i = 0; i < 1200; ++i)
        Put(QStringLiteral("wide/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), "");
    Put("wide/.hidden", "");
    Put("wide/sub/inner.txt", "");

    // The deepest folder entry shown: depth 0 lists n01, each level one more.
    const struct {
        // Depth 0 lists n01, so a depth of N ends at n(N+1). Missing, 0 and negative values use
        // the default of 5 and end at n06, 3 ends at n04, and 50 is cut to 20 and ends at n21 just
        // as 20 does.
        TJson Depth;
        int Deepest;
    } depths[] = {{nullptr, 6}, {0, 6}, {-3, 6}, {3, 4}, {20, 21}, {50, 21}};
    for (const auto& d : depths) {
        // A null in the table means that the parameter is left out of the call, not that null is
        // sent.
        TJson args = {{"path", "deep"}};
        if (!d.Depth.is_null())
            args["max_depth"] = d.Depth;
        const QString text = QString::fromStdString(Done(QStringLiteral("list_files"), args));
        const auto entry = [](int N) {
            return QStringLiteral("  n%1/ [dir]").arg(N, 2, 10, QLatin1Char('0'));
        };
        EXPECT_TRUE(text.contains(entry(d.Deepest))) << d.Depth.dump();
        // The entry above shows that the limit is not too small, and the absence of the next level
        // that it is not too large. One check alone would accept a wrong limit on the other side.
        EXPECT_FALSE(text.contains(entry(d.Deepest + 1))) << d.Depth.dump();
    }

    const struct {
        // Missing, 0 and negative counts fall back to 200, and 5000 is cut to 1000.
        TJson MaxFiles;
        int Shown;
    } counts[] = {{nullptr, 200}, {0, 200}, {-1, 200}, {10, 10}, {1000, 1000}, {5000, 1000}};
    for (const auto& c : counts) {
        TJson args = {{"path", "wide"}};
        if (!c.MaxFiles.is_null())
            args["max_files"] = c.MaxFiles;
        const QString text = QString::fromStdString(Done(QStringLiteral("list_files"), args));
        EXPECT_TRUE(text.contains(QStringLiteral("Showing first %1 files found.").arg(c.Shown)))
            << c.MaxFiles.dump();
    }

    // Empty pattern means every file; not recursive stays in the folder; hidden on request.
    const std::string all =
        Done(QStringLiteral("list_files"),
             {{"path", "wide/sub"}, {"pattern", ""}, {"filename_regex", "inner"}});
    // The listing states the pattern it used, so the empty one can be seen to have become *.*
    // before the search.
    EXPECT_NE(all.find("Pattern: *.*\r\n"), std::string::npos);
    EXPECT_NE(all.find("inner.txt"), std::string::npos);
    const TJson flat = {{"path", "wide"}, {"pattern", "*.hidden"}, {"recursive", false}};
    // The two spaces in front are the indentation of an entry. Without them the text would also be
    // found in the pattern "*.hidden", should the listing repeat it.
    EXPECT_EQ(Done(QStringLiteral("list_files"), flat).find("  .hidden"), std::string::npos);
    // Differs from the listing before in this one flag, so the entry that now appears is due to it
    // alone.
    TJson hidden = flat;
    hidden["include_hidden"] = true;
    EXPECT_NE(Done(QStringLiteral("list_files"), hidden).find("  .hidden"), std::string::npos);
    // The invalid flag does not stop a listing.
    const TReport r =
        Run(QStringLiteral("list_files"), {{"path", "wide/sub"}}, {{"invalid_request", true}});
    // The same mark turns a read_file call into an error. list_files has no parameter it cannot do
    // without, and lists as usual.
    EXPECT_FALSE(r.IsError);
    EXPECT_TRUE(r.Content.contains(QLatin1String("inner.txt")));
}

// ---- arrays sent as text -----------------------------------------------------------------------

TEST(AIToolExecArrays, ArraysSentAsTextAreRead) {
    const struct {
        const char* Key;
        TJson Value;
        const char* Expected; // the array read, or "" for none
    } cases[] = {
        {"files", TJson::array({"a", "b"}), R"(["a","b"])"},
        {"files", "[\"a\", \"b\"]", R"(["a","b"])"},
        {"files", "  [\"a\"]\n</invoke>  ", R"(["a"])"},
        {"files", "[\"a\"]</invoke>", R"(["a"])"},
        {"files", "a, b", ""},
        {"files", "[\"a\", ", ""},
        {"files", "[1, 2", ""},
        {"files", "[1, 2] [3]", ""},
        {"files", 12, ""},
        {"files", TJson::object(), ""},
        {"files", nullptr, ""},
        // The blocks of a diff are taken from text only when they carry both fields.
        {"diff_blocks", "[{\"search_content\": \"a\", \"replace_content\": \"b\"}]",
         R"([{"search_content":"a","replace_content":"b"}])"},
        {"diff_blocks", "[{\"search_content\": \"a\", \"replace_content\": \"b\"}]\n</invoke>",
         R"([{"search_content":"a","replace_content":"b"}])"},
        {"diff_blocks", "[{\"search_content\": \"a\"}]", ""},
        {"diff_blocks", "[\"x\"]", ""},
        {"options", "[\"yes\", \"no\"]", R"(["yes","no"])"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since GetJsonArrayParam writes the array it has read back into
        // the arguments.
        TJson args = {{c.Key, c.Value}};
        const std::optional<TJson> array = GetJsonArrayParam(args, c.Key);
        if (*c.Expected == '\0') {
            EXPECT_FALSE(array.has_value()) << c.Value.dump();
            EXPECT_EQ(args[c.Key], c.Value) << "a member that is not read stays as it was";
            continue;
        }
        ASSERT_TRUE(array.has_value()) << c.Value.dump();
        EXPECT_EQ(array->dump(), c.Expected);
        EXPECT_EQ(args[c.Key].dump(), c.Expected) << "the text is replaced by the array";
    }
    // The arguments themselves can be something other than an object. The function has to answer
    // with no value then, and likewise when the key is absent, instead of throwing.
    TJson notObject = TJson::array({1});
    EXPECT_FALSE(GetJsonArrayParam(notObject, "files").has_value());
    TJson missing = TJson::object();
    EXPECT_FALSE(GetJsonArrayParam(missing, "files").has_value());
}

// apply_diff with its blocks sent as the text of an array (trailing "</invoke>" too) changes the
// file on disk; without the blocks' fields the text is no array of blocks.
TEST_F(AIToolExecTest, DiffBlocksSentAsTextAreApplied) {
    // With 2 the change is written without a review, so the result can be checked on disk and no
    // review hook is needed.
    AppSettings.AIToolsWritePermission = 2;
    const QString file = Root + QStringLiteral("src/d.php");
    WriteFile(file, "<?php\n$a = 1;\n$b = 2;\n");
    // An array holding a single object with both fields. Its dump is sent as a string, so it has
    // to go through the reading of arrays from text before apply_diff sees any blocks.
    const TJson blocks =
        TJson::array({{{"search_content", "$a = 1;"}, {"replace_content", "$a = 10;"}}});
    const TReport r =
        Run(QStringLiteral("apply_diff"), {{"filename", "src/d.php"},
                                           {"diff_blocks", blocks.dump() + "\n</invoke>"},
                                           {"reason", "bigger"}});
    EXPECT_FALSE(r.IsError) << r.Content.toStdString();
    EXPECT_EQ(r.FunctionName.toStdString(), "apply_diff");
    EXPECT_FALSE(r.Status.isEmpty());
    // Just the line that was searched for has changed, and the file keeps its LF line ends.
    EXPECT_EQ(Bytes(file), QByteArray("<?php\n$a = 10;\n$b = 2;\n"));
    EXPECT_FALSE(AIResponseTagsBusy);

    // Valid JSON, but its object has neither of the two fields, so it is refused before the file
    // is touched, although "$b" does occur in it.
    const TReport wrong = Run(QStringLiteral("apply_diff"),
                              {{"filename", "src/d.php"}, {"diff_blocks", "[{\"find\": \"$b\"}]"}});
    EXPECT_EQ(wrong.Content.toStdString(),
              "Error: Missing or empty diff_blocks array for apply_diff function.");
    EXPECT_EQ(Bytes(file), QByteArray("<?php\n$a = 10;\n$b = 2;\n"));
}

// ---- choices -----------------------------------------------------------------------------------

TEST_F(AIToolExecTest, ChoicesAnswerTheChosenOptionOrTheirError) {
    const TJson three = {{"question", "Which?"}, {"options", {"Red", "Green", "Blue"}}};
    const struct {
        // The number after "choice_" counts from 0: with three options choice_2 is Blue and
        // choice_3 is one past the end. -1 is a number and fails the range check, while "x" and
        // the empty text fail as numbers and get a different message.
        const char* Action;
        // The whole command, because some entries break the call itself. Options may also come as
        // text with a closing tag, as the entry that selects "No" shows.
        QString Command;
        bool IsError;
        const char* Content;
        const char* Status;
    } cases[] = {
        {"choice_0", Call("c1", "user_choice", three), false, "User selected option: Red",
         "Selected: Red"},
        {"choice_2", Call("c1", "user_choice", three), false, "User selected option: Blue",
         "Selected: Blue"},
        {"choice_1", Call("c1", "user_choice", {{"options", "[\"Yes\", \"No\"]</invoke>"}}), false,
         "User selected option: No", "Selected: No"},
        {"choice_3", Call("c1", "user_choice", three), true, "Error: invalid option index.", ""},
        {"choice_-1", Call("c1", "user_choice", three), true, "Error: invalid option index.", ""},
        {"choice_x", Call("c1", "user_choice", three), true,
         "Error: Tool call failed: \"x\" is not a valid option index.", ""},
        {"choice_", Call("c1", "user_choice", three), true,
         "Error: Tool call failed: \"\" is not a valid option index.", ""},
        {"choice_0", Call("c1", "read_file", {{"filename", "src/a.php"}}), true,
         "Error: a choice was sent for a tool that is not user_choice.", ""},
        {"choice_0", CallText("c1", "user_choice", "[\"Red\"]"), true,
         "Error: user_choice has no readable arguments.", ""},
        {"choice_0", Call("c1", "user_choice", {{"question", "Which?"}}), true,
         "Error: user_choice has no options array.", ""},
        {"choice_0", QStringLiteral(R"({"id": "c1", "function": 3})"), true,
         "Error: tool call without a function object.", ""},
    };
    for (const auto& c : cases) {
        Host.Reports.clear();
        ExecuteToolAction(Host, QString::fromLatin1(c.Action), c.Command);
        // Choices are answered before ExecuteToolAction returns, so there is nothing to wait for,
        // and the first report can be read once this has passed.
        ASSERT_EQ(Host.Reports.size(), 1u) << c.Action;
        const TReport& r = Host.Reports[0];
        EXPECT_TRUE(r.ViaFinish);
        EXPECT_EQ(r.IsError, c.IsError) << c.Action;
        EXPECT_EQ(r.Content.toStdString(), c.Content) << c.Action << " " << c.Command.toStdString();
        EXPECT_EQ(r.Status.toStdString(), c.Status);
        EXPECT_EQ(r.Id.toStdString(), "c1");
    }
}

// ---- files -------------------------------------------------------------------------------------

// An image goes to the model as an attachment of the result; a missing one is an error, and one
// outside the project (not allowed) is refused without attaching it.
TEST_F(AIToolExecTest, AnImageIsReadAsAnAttachment) {
    Put("img/logo.png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    // Lies beside the project folder, not in it, and no test step allows it, so reading it must be
    // refused though it exists.
    WriteFile(Box.Path(QStringLiteral("outside/photo.jpg")), "jpeg");
    const TReport image = Run(QStringLiteral("read_file"), {{"filename", "img/logo.png"}});
    EXPECT_FALSE(image.IsError);
    EXPECT_EQ(image.Content.toStdString(), "Here is the content of img/logo.png");
    // The text repeats the name as the model wrote it, but the attachment is given with its full
    // path.
    EXPECT_EQ(image.Files, QStringList{Root + QStringLiteral("img/logo.png")});
    EXPECT_EQ(image.FunctionName.toStdString(), "read_file");

    const TReport missing = Run(QStringLiteral("read_file"), {{"filename", "img/none.pdf"}});
    EXPECT_TRUE(missing.IsError);
    EXPECT_EQ(missing.Content.toStdString(), "Error reading file \"img/none.pdf\". The file may "
                                             "not exist or is not accessible.");
    EXPECT_TRUE(missing.Files.isEmpty());

    const QString outside = Box.Path(QStringLiteral("outside/photo.jpg"));
    const TReport refused = Run(QStringLiteral("read_file"), {{"filename", outside.toStdString()}});
    EXPECT_TRUE(refused.IsError);
    EXPECT_TRUE(refused.Files.isEmpty());
    EXPECT_TRUE(refused.Content.startsWith(QLatin1String("Error: ")))
        << refused.Content.toStdString();
    // Checked on its own because contains() is true for an empty string: with an empty refusal the
    // next check would accept any text.
    EXPECT_EQ(ResolveToolFile(outside).Refusal.isEmpty(), false);
    EXPECT_TRUE(refused.Content.contains(ResolveToolFile(outside).Refusal));
}

// A file another tool of this turn works on is skipped by both file-changing tools.
TEST_F(AIToolExecTest, ABusyFileIsSkipped) {
    // With 2 a write would go through without a review, so the unchanged file at the end is due to
    // the busy mark and not to a review that did not happen.
    AppSettings.AIToolsWritePermission = 2;
    // Takes the file under the same relative name the two calls use. The call has to succeed, or
    // the skips below would come from a mark someone else had set.
    ASSERT_TRUE(MarkFileBusyInTurn(QStringLiteral("src/a.php")));
    const TReport write = Run(QStringLiteral("write_entire_file"),
                              {{"filename", "src/a.php"}, {"content", "gone\n"}});
    const TReport diff = Run(
        QStringLiteral("apply_diff"),
        {{"filename", "src/a.php"},
         {"diff_blocks", {{{"search_content", "echo 'a';"}, {"replace_content", "echo 'b';"}}}}});
    // TearDown does not clear this mark, and other tests write the same file, so it is taken back
    // before the checks.
    ClearFileBusyInTurn(QStringLiteral("src/a.php"));
    for (const TReport& r : {write, diff}) {
        EXPECT_TRUE(r.IsError);
        EXPECT_EQ(r.Status.toStdString(), "Skipped");
        EXPECT_EQ(r.Content.toStdString(), "Skipped: this file is already being processed by "
                                           "another tool call in this turn.");
    }
    EXPECT_EQ(write.FunctionName.toStdString(), "write_entire_file");
    EXPECT_EQ(diff.FunctionName.toStdString(), "apply_diff");
    EXPECT_EQ(Bytes(Root + QStringLiteral("src/a.php")), QByteArray("<?php\necho 'a';\n"));
    EXPECT_FALSE(AIResponseTagsBusy);
}

// The content's end as the review receives it.
TEST_F(AIToolExecTest, TheFinalLineBreakFollowsEndsWithoutNewline) {
    QString proposed;
    OnReviewFileChange = [&proposed](const QString&, const QString&, const QString& Proposed,
                                     bool) {
        // Keeps the text as the review gets it, which is before anything reaches the disk.
        proposed = Proposed;
        return TChangeReview{1, {}, {}}; // cancelled: nothing is written
    };
    // Without the flag, a content that has no line break at its end gets one, here CR LF, and one
    // that ends in LF, CR or CR LF stays as it is. With the flag, the whole run of CR and LF at
    // the end goes, so "a\n\r\n\r" becomes "a", while the blank line inside "a\n\nb\n" stays. A
    // lone "\n" becomes empty and is still reviewed, not refused as missing.
    const struct {
        const char* Content;
        TJson Flag;
        const char* Proposed;
    } cases[] = {
        {"a", nullptr, "a\r\n"},      {"a", false, "a\r\n"},     {"a\n", false, "a\n"},
        {"a\r", false, "a\r"},        {"a\r\n", false, "a\r\n"}, {"a", true, "a"},
        {"a\n", true, "a"},           {"a\r\n\r\n", true, "a"},  {"a\n\r\n\r", true, "a"},
        {"a\n\nb\n", true, "a\n\nb"}, {"\n", true, ""},
    };
    for (const auto& c : cases) {
        // Replaced by the hook when the review takes place. Without it a call that skipped the
        // review could pass with the text of the case before.
        proposed = QStringLiteral("<not reviewed>");
        TJson args = {{"filename", "src/a.php"}, {"content", c.Content}};
        if (!c.Flag.is_null())
            args["ends_without_newline"] = c.Flag;
        const TReport r = Run(QStringLiteral("write_entire_file"), args);
        EXPECT_EQ(proposed.toStdString(), c.Proposed) << c.Flag.dump() << " " << c.Content;
        EXPECT_EQ(r.Status.toStdString(), "File write cancelled");
    }
    EXPECT_EQ(Bytes(Root + QStringLiteral("src/a.php")), QByteArray("<?php\necho 'a';\n"));
}

// While a write waits in its review, a read and a second write of the same file are held back;
// they run in order once the first write is done, the read seeing its text on disk, and the
// editor and the file end with the second write.
TEST_F(AIToolExecTest, CallsDuringAReviewWaitAndRunAfterIt) {
    const QString file = Root + QStringLiteral("src/a.php");
    // The file is open in an editor during the writes, so both the editor's text and the file on
    // disk can be compared at the end.
    ASSERT_TRUE(OpenFile(file, false));
    TChildForm* form = FindDocumentByFileName(file);
    ASSERT_NE(form, nullptr);
    int reviews = 0;
    bool busyInReview = false;
    size_t heldInReview = 0;
    // Starts at a value that cannot be right, because 0 is expected: if the hook never ran, the
    // check would fail.
    size_t reportsInReview = 99;
    OnReviewFileChange = [&](const QString&, const QString&, const QString& Proposed, bool) {
        // The held-back write is reviewed too and comes through this same hook. Sending the calls
        // in the first review alone keeps them from being queued again each time.
        if (++reviews == 1) {
            // What the chat page may send while the modal review is open.
            ExecuteToolAction(Host, QStringLiteral("allow"),
                              Call("c2", "read_file", {{"filename", "src/a.php"}}));
            ExecuteToolAction(Host, QStringLiteral("allow"),
                              Call("c3", "write_entire_file",
                                   {{"filename", "src/a.php"}, {"content", "<?php\necho 3;"}}));
            // The state is copied here and checked after the outer call has returned, since by
            // then the held-back calls have run and the list is empty again.
            busyInReview = AIResponseTagsBusy;
            heldInReview = Host.Deferred.size();
            reportsInReview = Host.Reports.size();
        }
        // 0 accepts the change with the text proposed; the test of the final line break returns 1
        // to cancel.
        return TChangeReview{0, Proposed, {}};
    };
    // Returns after the first write and the two calls held back during it are done, so the checks
    // below need no waiting.
    ExecuteToolAction(Host, QStringLiteral("allow"),
                      Call("c1", "write_entire_file",
                           {{"filename", "src/a.php"}, {"content", "<?php\necho 1;\n"}}));
    EXPECT_TRUE(busyInReview);
    EXPECT_EQ(heldInReview, 2u);
    EXPECT_EQ(reportsInReview, 0u);
    // One review for c1 and one for c3. The read c2 does not ask for one.
    EXPECT_EQ(reviews, 2);
    ASSERT_EQ(Host.Reports.size(), 3u);
    EXPECT_EQ(Host.Reports[0].Id.toStdString(), "c1");
    EXPECT_EQ(Host.Reports[1].Id.toStdString(), "c2");
    EXPECT_EQ(Host.Reports[2].Id.toStdString(), "c3");
    for (const TReport& r : Host.Reports)
        EXPECT_FALSE(r.IsError) << r.Content.toStdString();
    EXPECT_EQ(Host.Reports[0].Status.toStdString(),
              "File rewritten successfully: <file_link>src/a.php</file_link>");
    // This text was on disk just between the two writes. Run during the review, the read would
    // have shown echo 'a', and after the second write echo 3.
    EXPECT_TRUE(Host.Reports[1].Content.contains(QLatin1String("  2 | echo 1;")))
        << Host.Reports[1].Content.toStdString();
    EXPECT_TRUE(Host.Deferred.empty());
    EXPECT_FALSE(AIResponseTagsBusy);
    // The second write's content had no final line break: one was added, in the file's own LF.
    EXPECT_EQ(Bytes(file), QByteArray("<?php\necho 3;\n"));
    EXPECT_EQ(form->Editor()->Lines().ToStringList().join(u'|').toStdString(), "<?php|echo 3;");
}

// A review that fails still ends the file change: the error goes to the model, the mark is
// cleared and what waited runs.
TEST_F(AIToolExecTest, AFailingFileChangeStillRunsWhatWaited) {
    // The return type is written out because the body only throws; without it the lambda would be
    // taken to return nothing and would not fit the hook.
    OnReviewFileChange = [this](const QString&, const QString&, const QString&,
                                bool) -> TChangeReview {
        // Sent before the failure, so it is already waiting when the exception leaves the review.
        // If the waiting calls ran on success alone, c2 would never be answered.
        ExecuteToolAction(Host, QStringLiteral("allow"),
                          Call("c2", "status_update", TJson::object()));
        throw std::runtime_error("the review window failed");
    };
    ExecuteToolAction(
        Host, QStringLiteral("allow"),
        Call("c1", "write_entire_file", {{"filename", "src/a.php"}, {"content", "x\n"}}));
    ASSERT_EQ(Host.Reports.size(), 2u);
    // The failed write is reported before the call that waited for it, as after a successful one.
    EXPECT_EQ(Host.Reports[0].Id.toStdString(), "c1");
    EXPECT_TRUE(Host.Reports[0].IsError);
    EXPECT_EQ(Host.Reports[0].FunctionName.toStdString(), "write_entire_file");
    EXPECT_EQ(Host.Reports[0].Content.toStdString(),
              "Error: Tool call failed: the review window failed. Check the parameter "
              "values/types and retry.");
    EXPECT_EQ(Host.Reports[1].Id.toStdString(), "c2");
    EXPECT_EQ(Host.Reports[1].Content.toStdString(), "Continue");
    EXPECT_FALSE(AIResponseTagsBusy);
    EXPECT_TRUE(Host.Deferred.empty());
    EXPECT_EQ(Bytes(Root + QStringLiteral("src/a.php")), QByteArray("<?php\necho 'a';\n"));
}

// While the answer's own file-edit tags run, calls wait in the panel's list; whoever cleared the
// mark runs them.
TEST_F(AIToolExecTest, CallsWaitWhileTheAnswersTagsRun) {
    AIResponseTagsBusy = true;
    ExecuteToolAction(Host, QStringLiteral("allow"), Call("c1", "status_update", TJson::object()));
    // The command is not even JSON, yet it is held back like the others: a call is queued as it
    // came and read when it runs.
    ExecuteToolAction(Host, QStringLiteral("choice_9"), QStringLiteral("anything"));
    EXPECT_TRUE(Host.Reports.empty());
    ASSERT_EQ(Host.Deferred.size(), 2u);
    EXPECT_EQ(Host.Deferred[1].Action.toStdString(), "choice_9");
    // Has to come before the deferred calls are run, because ExecuteToolAction holds calls back as
    // long as the mark is set.
    AIResponseTagsBusy = false;
    RunDeferredToolActions(Host);
    // Two calls were waiting but one report comes: the text "anything" names no slot, so that call
    // is dropped without an answer.
    ASSERT_EQ(Host.Reports.size(), 1u);
    EXPECT_EQ(Host.Reports[0].Content.toStdString(), "Continue");
    EXPECT_TRUE(Host.Deferred.empty());
}

// ---- searches ----------------------------------------------------------------------------------

// The content search's and the glob's result counts show the limits the back ends received.
TEST_F(AIToolExecTest, SearchesKeepTheirResultLimits) {
    // 150 hits in a single file. Each match shown has its own "File: " line, so counting these
    // counts matches, not files, and 150 is enough to pass the limit of 100.
    Put("many/hits.txt", Lines(1, 150, QStringLiteral("needle")).toUtf8());
    for (int i = 0; i < 600; ++i)
        Put(QStringLiteral("globs/g%1.txt").arg(i, 3, 10, QLatin1Char('0')), "");
    // The same number has different limits in the two tools. Missing, 0 and negative give 20
    // matches and 100 files; 150 is cut to 100 matches but kept for the files; 900 is cut to 100
    // and 500. The 600 files made above are there to pass that last limit.
    const struct {
        TJson Max;
        int Content; // matches shown
        int Glob;    // files shown
    } cases[] = {{nullptr, 20, 100}, {0, 20, 100},    {-5, 20, 100},
                 {7, 7, 7},          {150, 100, 150}, {900, 100, 500}};
    for (const auto& c : cases) {
        TJson search = {{"text", "needle"}, {"directories", {"many"}}};
        TJson glob = {{"pattern", "*.txt"}, {"cwd", "globs"}};
        if (!c.Max.is_null()) {
            search["max_results"] = c.Max;
            glob["max_results"] = c.Max;
        }
        const QString found =
            QString::fromStdString(Done(QStringLiteral("search_content"), search));
        EXPECT_EQ(Count(found, QStringLiteral("File: ")), c.Content) << c.Max.dump();
        const QString files = QString::fromStdString(Done(QStringLiteral("glob"), glob));
        // Each file stands on a line of its own behind two spaces, and the names begin with g, so
        // this counts entries and leaves the lines around them out.
        EXPECT_EQ(Count(files, QStringLiteral("\r\n  g")), c.Glob) << c.Max.dump();
    }
}

// A line's length as cut for the model: 1000 by default and below 1, 10000 at most.
TEST_F(AIToolExecTest, ContentSearchKeepsItsLineLengthLimits) {
    // 11990 letters and the 6 of "needle" make 11996, more than the upper limit of 10000, so the
    // line is cut in each case and the note at its end names that length.
    Put("wide/line.txt", (QString(11990, u'x') + QStringLiteral("needle")).toUtf8() + "\n");
    const QString line = QString(11990, u'x') + QStringLiteral("needle");
    const struct {
        TJson Max;
        int Received; // the limit the search was given
    } cases[] = {{nullptr, 1000}, {0, 1000}, {-1, 1000}, {50, 50}, {20000, 10000}};
    for (const auto& c : cases) {
        TJson args = {{"text", "needle"}, {"files", "[\"wide/line.txt\"]"}};
        if (!c.Max.is_null())
            args["max_line_length"] = c.Max;
        const QString text = QString::fromStdString(Done(QStringLiteral("search_content"), args));
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // Guards the access to the third line, where the text of the match stands. On a shorter
        // result the index would be out of range.
        ASSERT_GE(lines.size(), 3) << text.toStdString();
        // The expected line comes from the same function the search uses to cut, called with the
        // limit that should have arrived. This checks the limit, not how the cutting works.
        EXPECT_EQ(lines[2],
                  TruncateLineAroundMatch(line, QStringLiteral("needle"), c.Received, false))
            << c.Max.dump();
        EXPECT_TRUE(lines[2].endsWith(QLatin1String("[truncated from 11996 chars]")));
    }
}

// The texts of searches that ran: matches, none, the case rule, a regular expression.
TEST_F(AIToolExecTest, SearchResultsAreTheBackEndsTexts) {
    Put("find/a.php", "<?php\nfunction FindMe() {}\n");
    Put("find/b.txt", "findme here\n");
    // No case rule is sent, and just the file with exactly "FindMe" is found, so this search is
    // case-sensitive by default. The next one turns that off and finds both files.
    const std::string cased =
        Done(QStringLiteral("search_content"), {{"text", "FindMe"}, {"directories", {"find"}}});
    EXPECT_EQ(Count(QString::fromStdString(cased), QStringLiteral("File: ")), 1) << cased;
    const std::string loose =
        Done(QStringLiteral("search_content"),
             {{"text", "findme"}, {"case_sensitive", false}, {"directories", "[\"find\"]"}});
    EXPECT_EQ(Count(QString::fromStdString(loose), QStringLiteral("File: ")), 2) << loose;
    const std::string regex =
        Done(QStringLiteral("search_content"),
             {{"text", "Find[A-Z]e\\("}, {"is_regex", true}, {"filename_patterns", {"*.php"}}});
    EXPECT_NE(regex.find("a.php"), std::string::npos) << regex;
    const std::string none = Done(QStringLiteral("search_content"),
                                  {{"text", "absent text"}, {"directories", {"find"}}});
    EXPECT_NE(none.find("No matches found for \"absent text\""), std::string::npos) << none;
    // The glob ignores case unless told otherwise, the reverse of the content search: *.PHP finds
    // a.php here and no longer does once case_sensitive is true. The file lies directly in "find",
    // so ** also stands for no folder at all.
    const std::string glob =
        Done(QStringLiteral("glob"), {{"pattern", "**/*.PHP"}, {"cwd", "find"}});
    EXPECT_NE(glob.find("  a.php"), std::string::npos) << glob;
    const std::string globCase = Done(QStringLiteral("glob"), {{"pattern", "**/*.PHP"},
                                                               {"cwd", "find"},
                                                               {"case_sensitive", true},
                                                               {"ignore", "[\"b.txt\"]"}});
    EXPECT_EQ(globCase.find("  a.php"), std::string::npos) << globCase;
}

// A content search the user stops ends "stopped" with what it found so far.
TEST_F(AIToolExecTest, AStoppedSearchReportsItsPartialResult) {
    for (int i = 0; i < 40; ++i)
        Put(QStringLiteral("stop/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "stop here\n");
    // Atomic because the hook sleeps while the test goes on to cancel the search, so it is counted
    // up on another thread than the one that reads it.
    std::atomic<int> entered{0};
    // Holds the search after a file until it is told to stop, so it cannot get through the 40
    // files before the cancel arrives. The 20 seconds let the search go on if the stop never
    // comes, and the test then fails instead of hanging.
    OnToolSearchFileDone = [&entered](const QString&, const std::atomic<bool>& Stop) {
        ++entered;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Stop.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    ExecuteToolAction(Host, QStringLiteral("allow"),
                      Call("c2", "search_content", {{"text", "here"}, {"directories", {"stop"}}}));
    // Waits until a file is done, so that there is a partial result to report when the search is
    // stopped.
    ASSERT_TRUE(WaitUntil([&entered] { return entered.load() > 0; }, 20000));
    EXPECT_TRUE(Host.Reports.empty()) << "the slot stays running until the search ends";
    ASSERT_TRUE(CancelContentSearch(QStringLiteral("c2")));
    ASSERT_TRUE(WaitUntil([this] { return !Host.Reports.empty(); }, 20000));
    ASSERT_EQ(Host.Reports.size(), 1u);
    const TReport& r = Host.Reports[0];
    // A stopped search comes through SetSlotResult, because FinishSlot has no way to give the
    // state tsStopped. Its text is therefore read from ResultJson below.
    EXPECT_FALSE(r.ViaFinish);
    EXPECT_EQ(r.State, tsStopped);
    EXPECT_EQ(r.Id.toStdString(), "c2");
    EXPECT_EQ(r.Generation, 7);
    EXPECT_EQ(r.Status.toStdString(), "Stopped, partial result");
    const TJson result = TJson::parse(r.ResultJson.toStdString());
    EXPECT_EQ(result["tool_use_id"], "c2");
    EXPECT_EQ(result["name"], "search_content");
    // Being stopped by the user is not a failure; the model gets the partial matches as a usable
    // result.
    EXPECT_EQ(result["is_error"], false);
    const QString content = QString::fromStdString(result["content"].get<std::string>());
    EXPECT_TRUE(content.startsWith(QLatin1String("Search stopped by the user before it finished. "
                                                 "Partial results:\r\n")))
        << content.toStdString();
    EXPECT_GE(Count(content, QStringLiteral("File: ")), 1);
    // Fewer than the 40 files made above, which shows that the search really ended early and was
    // not just labelled as stopped.
    EXPECT_LT(Count(content, QStringLiteral("File: ")), 40);
    // The stop mark was taken with the result.
    EXPECT_FALSE(TakeSearchCancelled(QStringLiteral("c2")));
}

// A search that ends after the panel has gone reports nothing.
TEST_F(AIToolExecTest, ACompletionAfterThePanelHasGoneDoesNothing) {
    Put("late/a.txt", "late hit\n");
    ExecuteToolAction(Host, QStringLiteral("allow"),
                      Call("c1", "search_content", {{"text", "hit"}, {"directories", {"late"}}}));
    ExecuteToolAction(Host, QStringLiteral("allow"),
                      Call("c2", "glob", {{"pattern", "*.txt"}, {"cwd", "late"}}));
    // No events are run between starting the searches and this line, so a completion that is
    // delivered through the event loop finds the context object already destroyed.
    Host.Panel.reset();
    EXPECT_TRUE(WaitUntil([] { return !AnyToolSearchRunning(); }, 30000));
    // The end of the searches does not mean that their completions have been delivered, so events
    // run a little longer to give a late report the chance to show up.
    RunEventsFor(50);
    EXPECT_TRUE(Host.Reports.empty());
}

} // namespace aitoolexectest
