// The tool round of the chat panel against a recording page: the cards' titles and the consent
// each call needs under the tool permissions, calls that need no consent running at once and
// malformed ones answered at once, the user's decisions (allow, allow all, deny, deny all, deny
// with a message, a reply while calls wait), late and stale answers ignored, and the results and
// the reply going back to the model together, in slot order, once every slot is final.
#include "assistant/aichatpanel.h"
#include "assistant/aiprompt.h"
#include "assistant/airequestqueue.h"
#include "assistant/aitoolpaths.h"
#include "assistant/aitoolround.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "assistant/tests/filetesting.h"
#include "assistant/tests/settingsfolder.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace toolroundtest {

using assistantfiles::PutFile;

using TJson = nlohmann::ordered_json;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// A call as the model sends it.
TJson Call(const char* Id, const char* Name, const char* Arguments) {
    // The arguments go in as a string of JSON text, not as a nested object, so a test can also
    // pass text that does not parse into the right shape. A null pointer leaves the key out
    // altogether, which is how the ide_info calls below are sent.
    TJson call = {{"id", Id}, {"type", "function"}, {"function", {{"name", Name}}}};
    if (Arguments)
        call["function"]["arguments"] = Arguments;
    return call;
}

// Stands in for the web page: it loads nothing and runs no script, and keeps the messages whose
// name starts with "round_" in the order they were sent. Other messages are dropped, so a test can
// search or count Sent without filtering out chat text.
class TRoundPage : public TAIChatPage {
public:
    bool Exists() const override { return true; }
    void Load(const QUrl&) override {}
    void SendMessage(const QString& Name, const QString& Data) override {
        if (Name.startsWith(QLatin1String("round_")))
            Sent.emplace_back(Name, QJsonDocument::fromJson(Data.toUtf8()).object());
    }
    void RunScript(const QString&) override {}
    // The last round message of that name.
    QJsonObject Last(const char* Name) const {
        // Searches from the back because a message such as round_update can be sent many times in
        // one test and the newest state is the one to check. With no match the result is an empty
        // object, whose value() calls give empty defaults, so an expectation fails instead of
        // crashing.
        for (auto it = Sent.rbegin(); it != Sent.rend(); ++it)
            if (it->first == QLatin1String(Name))
                return it->second;
        return {};
    }
    std::vector<std::pair<QString, QJsonObject>> Sent;
};

// The tools work in a temporary project "shop" holding a.php (three lines).
class TToolProjectFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // The canonical path is taken because a temporary folder may be reached through a symbolic
        // link. Paths built from Root would otherwise differ in text from resolved ones, and the
        // comparisons of paths inside and outside the project would depend on the machine.
        Root = QFileInfo(Dir.path()).canonicalFilePath();
        PutFile(Root + S("/a.php"), "<?php\necho 1;\necho 2;\n");
        const QString root = Root;
        // The hook stands for the project list and knows one name, "shop". It captures a copy of
        // the path instead of the fixture, so it holds no pointer to a test object, and TearDown
        // still removes it so that the next test does not load this folder.
        ProjectHooks().OnLoadProject = [root](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P.RootFolder = root + u'/';
            return true;
        };
        // The whole settings object is copied, but TearDown puts back just the selected project
        // and the four tool permissions. A test that changes another setting has to restore it
        // itself.
        FOld = AppSettings;
        AppSettings.SelectedProject = S("shop");
        // As the table of cases below shows, 1 makes a read, search or browse call wait for the
        // user and 2 lets it run without asking. Starting from 1 gives the panel tests calls that
        // stay pending until a decision is made.
        AppSettings.AIToolsReadPermission = 1;
        AppSettings.AIToolsSearchPermission = 1;
        AppSettings.AIToolsBrowsePermission = 1;
        AppSettings.AIToolsWritePermission = 1;
    }
    void TearDown() override {
        ProjectHooks() = {};
        AppSettings.SelectedProject = FOld.SelectedProject;
        AppSettings.AIToolsReadPermission = FOld.AIToolsReadPermission;
        AppSettings.AIToolsSearchPermission = FOld.AIToolsSearchPermission;
        AppSettings.AIToolsBrowsePermission = FOld.AIToolsBrowsePermission;
        AppSettings.AIToolsWritePermission = FOld.AIToolsWritePermission;
    }
    QTemporaryDir Dir;
    QString Root;
    TAppSettings FOld;
};

TEST(ToolRoundIds, AGeneratedIdHashesTheCallText) {
    // Shifting left by five bits and then xoring in the next character gives this value: 0x61,
    // then 0xC20 ^ 0x62 = 0xC42, then 0x18840 ^ 0x63 = 0x18823. It is written as eight hexadecimal
    // digits, padded with zeros, after "gen_".
    EXPECT_EQ(GenerateToolCallId(S("abc")), S("gen_00018823"));
    EXPECT_EQ(GenerateToolCallId(QString()), S("gen_00000000"));
}

using ToolSlotTexts = TToolProjectFixture;

TEST_F(ToolSlotTexts, TitlesMessagesAndConsentFollowTheCallAndThePermissions) {
    struct TCase {
        const char* Name;
        const char* Arguments;
        int Permission; // of the call's own group (read, search or browse)
        const char* Title;
        const char* Message; // "" when only the title is checked
        TToolConsent Consent;
    };
    const TCase cases[] = {
        {"read_file", R"({"filename":"a.php","line_from":40,"line_to":10})", 1,
         R"(Read file <file_link line="40">a.php</file_link> (lines 40-90))",
         R"(AI wants to read file <file_link line="40">a.php</file_link> (lines 40 to 90, 51 lines total))",
         tcAsk},
        {"read_file", R"({"filename":"a.php"})", 2, "Read file <file_link>a.php</file_link>",
         "AI wants to read entire file <file_link>a.php</file_link>", tcAuto},
        {"read_file", R"({"filename":"a.php","line_to":20})", 0,
         "Read file <file_link>a.php</file_link> (lines 1-20)", "", tcAsk},
        {"read_file", R"({"filename":"a.php","line_from":null})", 1,
         R"(Read file <file_link line="1">a.php</file_link> (lines 1-end))", "", tcAsk},
        {"read_file", "{}", 2, "AI wants to read a file but provided invalid parameters", "",
         tcInvalid},
        {"search_content",
         R"({"text":"foo","directories":["src"],"filename_patterns":["*.php","*.js"]})", 2,
         R"(Search for text "foo" in files in directory "src" (*.php, *.js))",
         R"(AI wants to search for text "foo" in files in directory "src" (*.php, *.js))", tcAuto},
        {"search_content", R"({"text":"x","is_regex":true,"files":["a.php","b.php"]})", 1,
         R"(Search for regex pattern "x" in 2 specific files)", "", tcAsk},
        {"search_content", R"({"text":"x","files":["a.php"]})", 1,
         R"(Search for text "x" in file <file_link>a.php</file_link>)", "", tcAsk},
        {"search_content", R"({"text":"x","directories":["."]})", 1,
         R"(Search for text "x" in files)", "", tcAsk},
        {"search_content", R"({"text":"x","directories":["a","b"]})", 1,
         R"(Search for text "x" in files in 2 directories)", "", tcAsk},
        {"search_content", R"({"text":5})", 2,
         "AI wants to search for content but provided invalid parameters", "", tcInvalid},
        {"search_php_symbols", R"({"symbol":"Cart"})", 2, R"(Search PHP symbol "Cart")",
         R"(AI wants to search for PHP symbol "Cart")", tcAuto},
        {"glob", R"({"pattern":"*.php","cwd":"./"})", 2, R"(Glob "*.php")",
         R"(AI wants to find files matching glob pattern "*.php" in project root)", tcAuto},
        {"glob", R"({"pattern":"*.php","cwd":"src"})", 1, R"(Glob "*.php" in directory "src")", "",
         tcAsk},
        {"list_files", "[]", 2, "List all files (*.*)",
         R"(AI wants to list all files matching pattern "*.*" in project root)", tcAuto},
        {"list_files", R"({"path":"src","recursive":false,"filename_regex":"^a"})", 1,
         R"(List files (*.*) with regex filter "^a" in directory "src")", "", tcAsk},
        {"write_entire_file", R"({"filename":"a.php","content":"x"})", 0,
         "Receive File Content: <file_link>a.php</file_link>", "", tcAuto},
        {"apply_diff", R"({"filename":"a.php"})", 0,
         "Receive File Changes: <file_link>a.php</file_link>", "", tcAuto},
        {"write_entire_file", "{}", 2,
         "AI wants to write a file but provided invalid parameters: {}", "", tcInvalid},
        {"user_choice", R"({"question":"Which one?","options":["A","B"]})", 1, "Which one?", "",
         tcChoice},
        {"user_choice", R"({"question":"Which one?","options":[]})", 1, "Which one?", "", tcAsk},
        {"ide_info", nullptr, 0, "Get IDE info", "", tcNone},
        {"status_update", R"({"message":"  Working  "})", 0, "Working", "", tcNone},
        {"frobnicate", "{}", 2, "AI wants to execute function: frobnicate", "", tcAsk},
        // A wrongly typed argument makes the call malformed, with the reason.
        {"read_file", R"({"filename":"a.php","line_from":"x"})", 2, "", "", tcInvalid},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + (c.Arguments ? c.Arguments : "(none)"));
        // The same number goes into the three groups, so a row need not say which group its tool
        // belongs to. The write permission is left at the 1 from SetUp, so the number in the
        // write_entire_file and apply_diff rows has no influence on their consent.
        AppSettings.AIToolsReadPermission = c.Permission;
        AppSettings.AIToolsSearchPermission = c.Permission;
        AppSettings.AIToolsBrowsePermission = c.Permission;
        TToolRoundSlot slot;
        BuildToolSlot(Call("t1", c.Name, c.Arguments), slot);
        EXPECT_EQ(slot.Consent, c.Consent);
        EXPECT_EQ(slot.FunctionName, S(c.Name));
        // An empty title in a row means the wording is not pinned. The last row uses it: what
        // matters there is that the call is found invalid, not how the reason is phrased.
        if (*c.Title) {
            EXPECT_EQ(slot.Title, S(c.Title));
        }
        if (*c.Message) {
            EXPECT_EQ(slot.Message, S(c.Message));
        }
        // Of the tools in the table, just search_content and glob may be stopped while they run.
        // The flag depends on the function name alone, so it is expected even in the rows whose
        // arguments are invalid.
        EXPECT_EQ(slot.CanStop, S(c.Name) == S("search_content") || S(c.Name) == S("glob"));
    }
}

TEST_F(ToolSlotTexts, MalformedCallsSayWhatIsWrong) {
    // The checks run from the outside in: first the type, where a missing one is reported like an
    // empty one, then whether "function" is an object, then whether it has a name. A call with
    // several faults is therefore reported by the first, as in the second row, whose function part
    // is fine.
    const std::pair<TJson, const char*> cases[] = {
        {TJson{{"id", "x"}, {"type", "tool"}, {"function", {{"name", "read_file"}}}},
         R"(Unsupported tool request type "tool")"},
        {TJson{{"id", "x"}, {"function", {{"name", "read_file"}}}},
         R"(Unsupported tool request type "")"},
        {TJson{{"id", "x"}, {"type", "function"}, {"function", "read_file"}},
         "Tool request without a function object"},
        {TJson{{"id", "x"}, {"type", "function"}, {"function", TJson::object()}},
         "Tool request without a function name"},
    };
    for (const auto& [call, message] : cases) {
        TToolRoundSlot slot;
        BuildToolSlot(call, slot);
        EXPECT_EQ(slot.Consent, tcInvalid) << message;
        EXPECT_EQ(slot.Message, S(message));
        // Title and message are the same here, because a call that cannot be understood has no
        // file or search text from which a shorter title could be made.
        EXPECT_EQ(slot.Title, S(message));
    }
}

TEST_F(ToolSlotTexts, ACallReachingOutsideTheProjectIsAlwaysAskedForAndSaysWhere) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString file = QFileInfo(outside.path()).canonicalFilePath() + S("/secret.txt");
    PutFile(file, "s");
    // Permission 2 would let these calls run without asking inside the project. It is set here so
    // that the expected tcAsk can come from nothing but the path lying outside.
    AppSettings.AIToolsReadPermission = 2;
    AppSettings.AIToolsWritePermission = 2;
    AppSettings.AIToolsBrowsePermission = 2;
    for (const char* name : {"read_file", "write_entire_file"}) {
        TToolRoundSlot slot;
        // The arguments are built through QJsonDocument so that characters of the temporary path
        // that need escaping in JSON are escaped. One argument object serves both tools: the extra
        // "content" does not make read_file malformed.
        BuildToolSlot(Call("o", name,
                           QJsonDocument(QJsonObject{{S("filename"), file}, {S("content"), S("x")}})
                               .toJson()
                               .constData()),
                      slot);
        EXPECT_EQ(slot.Consent, tcAsk) << name;
        EXPECT_TRUE(slot.Message.contains(file)) << slot.Message.toStdString();
        // The path is also kept as data in the slot, not just as words in the message, and it is
        // listed once although it is an absolute path to an existing file.
        EXPECT_EQ(slot.OutsidePaths, QStringList{file});
    }
    TToolRoundSlot listing;
    BuildToolSlot(Call("l", "list_files", R"({"path":"/"})"), listing);
    EXPECT_EQ(listing.Consent, tcAsk);
    // Inside the project the permission decides.
    TToolRoundSlot inside;
    BuildToolSlot(Call("i", "read_file", R"({"filename":"a.php"})"), inside);
    EXPECT_EQ(inside.Consent, tcAuto);
    EXPECT_TRUE(inside.OutsidePaths.isEmpty());
}

// ---- the round in the panel ------------------------------------------------------------------

class ToolRoundPanel : public TToolProjectFixture {
protected:
    // The base fixture goes first because Settings.Enter needs Root. The global chat state is
    // cleared before the panel is built, so the panel does not start from what an earlier test
    // left. OnLoaded plays the page's signal that it is ready, and the event loop then runs what
    // was posted by it.
    void SetUp() override {
        TToolProjectFixture::SetUp();
        Settings.Enter(Root);
        Reset();
        auto page = std::make_unique<TRoundPage>();
        // The panel takes ownership of the page in the next statement, so this raw pointer is kept
        // for the tests to look at the messages. It must not be used once Panel has been reset.
        Page = page.get();
        Panel = std::make_unique<TpnAIChat>(nullptr, std::move(page));
        Page->OnLoaded();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The panel goes before the shared state it works on is cleared and before the settings
        // folder is left. The prompt dialog is freed as well, since one test opens it and the next
        // must not find it among the top-level windows.
        Panel.reset();
        FreeAIPromptDialog();
        Reset();
        Settings.Leave();
        TToolProjectFixture::TearDown();
    }
    // Clears the chat state that lives outside the panel: history, conversation, the files already
    // sent, the request queue and the busy flag. It runs before and after each panel test, so a
    // test may leave a round half decided or the flag set.
    static void Reset() {
        AIChatHistoryManager().Clear();
        AIChatHistoryManager().StopRecording();
        SetConversation(TAIMessagesHistory());
        AIFilesSent.clear();
        ClearAIRequestQueue();
        AIResponseTagsBusy = false;
    }
    void Open(const TJson& Calls) {
        Panel->ProcessToolsRequest(QString::fromStdString(Calls.dump()));
    }
    // Gives tsCancelled when there is no open round or no such slot. The tests here compare with
    // other states, so a round that closed too early shows up as a failed expectation and not as a
    // null pointer.
    TToolSlotState State(const char* Id) const {
        const TToolRound* round = Panel->Round();
        const int i = round ? round->IndexOf(S(Id)) : -1;
        return i < 0 ? tsCancelled : round->Slots[size_t(i)].State;
    }
    // Sends the decision as the JSON command the page would send, so parsing and the check of the
    // round id are tested too. Actions for the whole round, such as "allow_all", leave the slot
    // empty. Without an open round the id is empty.
    void Act(const char* Action, const char* Slot = "") {
        QJsonObject command{{S("command"), S("RoundAction")},
                            {S("id"), Panel->Round() ? Panel->Round()->Id : QString()},
                            {S("slot"), S(Slot)},
                            {S("action"), S(Action)}};
        Panel->ExecutePageCommand(QString::fromUtf8(QJsonDocument(command).toJson()));
    }
    // What the round sent back: the queued items, the queue emptied.
    TAIRequestQueue Submitted() {
        // Asks the panel to send the round, which does nothing while a slot still waits, and then
        // takes whatever is in the queue. The swap happens under the queue's lock and leaves the
        // queue empty, so a second call does not return the same items again.
        Panel->SubmitResolvedRound();
        TAIRequestQueue items;
        {
            QMutexLocker lock(&AIRequestLock);
            items = std::exchange(AIRequestQueue, {});
        }
        return items;
    }
    // A tool result travels as JSON text in the item's prompt, with tool_use_id, content and
    // is_error. For a prompt that is ordinary text this gives an empty object.
    static QJsonObject Result(const TAIRequestQueueItem& Item) {
        return QJsonDocument::fromJson(Item.Prompt.toUtf8()).object();
    }

    assistantfiles::TTestSettingsFolder Settings;
    TRoundPage* Page = nullptr;
    std::unique_ptr<TpnAIChat> Panel;
};

TEST_F(ToolRoundPanel, CallsWithoutConsentRunAtOnceAndTheResultsGoBackInSlotOrder) {
    TJson invalid = Call("c3", "read_file", "{}");
    // The three calls cover the three ways a slot starts: one that runs without consent, one that
    // has to wait, and one that is malformed. The waiting one is in the middle, so results sent in
    // order of completion would come out as c1, c3, c2 and fail the check below.
    Open(TJson::array({Call("c1", "ide_info", nullptr),
                       Call("c2", "read_file", R"({"filename":"a.php"})"), invalid}));
    ASSERT_TRUE(Panel->HasOpenRound());
    const int generation = Panel->Round()->Generation;
    // The id joins the generation number with the id of the first call. For generation 4 it would
    // be "r4-c1", so two rounds with the same calls still have different ids.
    EXPECT_EQ(Panel->Round()->Id, QStringLiteral("r%1-c1").arg(generation));
    const QJsonObject show = Page->Last("round_show");
    EXPECT_EQ(show.value(S("id")).toString(), Panel->Round()->Id);
    EXPECT_EQ(show.value(S("phase")).toString(), S("deciding"));
    const QJsonArray cards = show.value(S("slots")).toArray();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0].toObject().value(S("consent")).toString(), S("none"));
    EXPECT_EQ(cards[1].toObject().value(S("consent")).toString(), S("ask"));
    EXPECT_EQ(cards[1].toObject().value(S("state")).toString(), S("pending"));
    EXPECT_EQ(cards[2].toObject().value(S("consent")).toString(), S("invalid"));
    // The arguments are not sent to the page; its cards work from the texts the panel has
    // prepared.
    EXPECT_FALSE(cards[1].toObject().contains(S("args")));

    // The informational call ran; the malformed one was answered at once; the read waits.
    EXPECT_EQ(State("c1"), tsDone);
    EXPECT_EQ(State("c3"), tsError);
    EXPECT_EQ(Panel->Round()->Slots[2].DisplayStatus, S("Error, invalid parameters"));
    EXPECT_EQ(State("c2"), tsPending);
    EXPECT_TRUE(Submitted().empty()) << "nothing goes while a call waits";

    Act("allow", "c2");
    // The state is final as soon as the command returns, with no turn of the event loop between,
    // so reading the file happens inside the command.
    EXPECT_EQ(State("c2"), tsDone);
    const TAIRequestQueue items = Submitted();
    EXPECT_FALSE(Panel->HasOpenRound());
    ASSERT_EQ(items.size(), 3u);
    const char* ids[] = {"c1", "c2", "c3"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].Action, 102);
        EXPECT_TRUE(items[i].CanUseTools);
        EXPECT_EQ(Result(items[i]).value(S("tool_use_id")).toString(), S(ids[i]));
    }
    // The last line of a.php proves that the file was really read through the selected project,
    // not just that some result came back.
    EXPECT_TRUE(Result(items[1]).value(S("content")).toString().contains(S("echo 2;")));
    EXPECT_TRUE(Result(items[2]).value(S("is_error")).toBool());
    EXPECT_TRUE(Result(items[2])
                    .value(S("content"))
                    .toString()
                    .startsWith(S("Error: Invalid tool call parameters for \"read_file\": ")));
    EXPECT_EQ(Page->Last("round_close").value(S("reason")).toString(), S("resolved"));
}

TEST_F(ToolRoundPanel, TheUsersDecisionsOnTheCards) {
    const TJson calls =
        TJson::array({Call("a", "read_file", R"({"filename":"a.php"})"),
                      Call("b", "user_choice", R"({"question":"Which?","options":["A","B"]})"),
                      Call("c", "list_files", "{}")});
    struct TStep {
        const char* Action;
        const char* Slot;
        TToolSlotState A, B, C;
    };
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
    };
    // "allow_all" cannot settle a user_choice, because running it needs an option, so b stays
    // pending until "choice_1" names one. "deny_all" needs no option and settles b too. In the
    // last case the slot is already done, so neither a deny nor an unknown action may alter it.
    const TCase cases[] = {
        {"allow all leaves the choice waiting",
         {{"allow_all", "", tsDone, tsPending, tsDone}, {"choice_1", "b", tsDone, tsDone, tsDone}}},
        {"deny one, then deny all",
         {{"deny", "a", tsDenied, tsPending, tsPending},
          {"deny_all", "", tsDenied, tsDenied, tsDenied}}},
        {"a deny of a call that is no longer waiting changes nothing",
         {{"allow", "a", tsDone, tsPending, tsPending},
          {"deny", "a", tsDone, tsPending, tsPending},
          {"unknown", "a", tsDone, tsPending, tsPending}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(calls);
        for (const TStep& step : c.Steps) {
            Act(step.Action, step.Slot);
            EXPECT_EQ(State("a"), step.A) << step.Action;
            EXPECT_EQ(State("b"), step.B) << step.Action;
            EXPECT_EQ(State("c"), step.C) << step.Action;
        }
        // The cases share one panel, so the round is dropped and the queue emptied before the next
        // one opens. Otherwise a typed or finished item of one case could join the round of the
        // next.
        Panel->CancelRoundSilently(S("next case"));
        ClearAIRequestQueue();
    }
}

TEST_F(ToolRoundPanel, AChoiceIsAnsweredWithTheOption) {
    Open(TJson::array({Call("b", "user_choice", R"({"question":"Which?","options":["A","B"]})")}));
    // The number in the action counts from zero, so "choice_1" with the options A and B selects B.
    Act("choice_1", "b");
    const TAIRequestQueue items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Result(items[0]).value(S("content")).toString(), S("User selected option: B"));
}

TEST_F(ToolRoundPanel, StaleAndLateAnswersChangeNothing) {
    Open(TJson::array({Call("a", "read_file", R"({"filename":"a.php"})")}));
    const int old = Panel->Round()->Generation;
    // An action for another round id.
    QJsonObject stale{{S("command"), S("RoundAction")},
                      {S("id"), S("r0-zz")},
                      {S("slot"), S("a")},
                      {S("action"), S("deny")}};
    Panel->ExecutePageCommand(QString::fromUtf8(QJsonDocument(stale).toJson()));
    EXPECT_EQ(State("a"), tsPending);
    // A new round replaces the open one; a result of the old one is ignored.
    Open(TJson::array({Call("a", "read_file", R"({"filename":"a.php"})")}));
    EXPECT_GT(Panel->Round()->Generation, old);
    EXPECT_EQ(Page->Last("round_close").value(S("reason")).toString(), S("aborted"));
    Panel->FinishSlot(old, S("a"), {}, {}, false, S("late"), S("read_file"));
    EXPECT_EQ(State("a"), tsPending);
    // A second result for a final slot is dropped.
    const int now = Panel->Round()->Generation;
    Panel->FinishSlot(now, S("a"), {}, {}, false, S("first"), S("read_file"));
    // The second result differs in its error flag as well as its text. One item with the text
    // "first" shows that the first result to arrive stays and that the slot is not sent twice.
    Panel->FinishSlot(now, S("a"), {}, {}, true, S("second"), S("read_file"));
    const TAIRequestQueue items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Result(items[0]).value(S("content")).toString(), S("first"));
}

TEST_F(ToolRoundPanel, AReplyWhileCallsWaitDeniesThemAndFollowsTheResults) {
    Open(TJson::array(
        {Call("a", "read_file", R"({"filename":"a.php"})"), Call("b", "ide_info", nullptr)}));
    // The reply settles the call that still waits, while ide_info has already run and keeps its
    // real result. The model therefore gets an answer to both of its calls before it reads the new
    // message.
    Panel->ReplyInsteadOfRound(S("Use b.php instead"), S("Use b.php instead"), 100, {}, false,
                               true);
    EXPECT_EQ(State("a"), tsDeniedReplied);
    EXPECT_TRUE(Page->Last("round_update").value(S("reply_queued")).toBool());
    // The slots are final now but the round has not been sent, so a second reply is added to the
    // first with an empty line between them instead of becoming an item of its own. That gives
    // three items: two results and one joined reply.
    Panel->ReplyInsteadOfRound(S("and hurry"), S("and hurry"), 100, {Root + S("/a.php")}, true,
                               true);
    const TAIRequestQueue items = Submitted();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(Result(items[0]).value(S("content")).toString(),
              S("Request denied: the user replied with a new message instead."));
    EXPECT_EQ(items[2].Action, 100);
    EXPECT_TRUE(items[2].FromDialog);
    EXPECT_TRUE(items[2].Prompt.startsWith(S("Use b.php instead\r\n\r\nand hurry\r\n\r\n"
                                             "Included full content of file:\r\n")))
        << items[2].Prompt.toStdString();
    EXPECT_TRUE(items[2].Prompt.contains(S("echo 2;")));
    // The text shown in the chat leaves out the file content that the prompt carries. The list of
    // files to send is empty because the content is already in the prompt and would otherwise go
    // out twice.
    EXPECT_EQ(items[2].ShowPrompt, S("Use b.php instead\r\n\r\nand hurry"));
    EXPECT_TRUE(items[2].SendingFiles.isEmpty());
}

TEST_F(ToolRoundPanel, WhatWaitedInTheQueueJoinsOrCancelsTheRound) {
    // A message typed while the model answered becomes the round's reply.
    TAIRequestQueueItem typed;
    typed.Prompt = typed.ShowPrompt = S("typed");
    typed.Action = 100;
    AppendToAIRequestQueue({typed});
    Open(TJson::array({Call("a", "read_file", R"({"filename":"a.php"})")}));
    ASSERT_TRUE(Panel->HasOpenRound());
    EXPECT_TRUE(Panel->Round()->HasReply);
    EXPECT_EQ(Panel->Round()->ReplyPrompt, S("typed"));
    // A message that was queued before the round opened becomes its reply without denying
    // anything. This differs from ReplyInsteadOfRound, which settles the waiting calls.
    EXPECT_EQ(State("a"), tsPending);
    Panel->CancelRoundSilently(S("next"));

    // A new conversation waiting cancels the round at once and stays queued.
    TAIRequestQueueItem fresh;
    fresh.Prompt = S("new");
    fresh.HistoryMode = ahmNewConversation;
    AppendToAIRequestQueue({fresh});
    Open(TJson::array({Call("a", "read_file", R"({"filename":"a.php"})")}));
    EXPECT_FALSE(Panel->HasOpenRound());
    // The queue is read directly here, because Submitted would empty it and ask the panel to send.
    // A size of one also shows that the typed message from the first half is gone from the queue.
    // The lock ends with the test body, before TearDown clears the queue.
    QMutexLocker lock(&AIRequestLock);
    ASSERT_EQ(AIRequestQueue.size(), 1u);
    EXPECT_EQ(AIRequestQueue[0].Prompt, S("new"));
}

TEST_F(ToolRoundPanel, CallsThatAreNotAnArrayGoBackAsARequestError) {
    // The text is valid JSON but an object, not an array of calls, so there is no slot that could
    // carry an error. The fault goes back to the model as a request, with the received text at its
    // end, while the chat shows the short wording.
    Panel->ProcessToolsRequest(S("{\"id\":1}"));
    EXPECT_FALSE(Panel->HasOpenRound());
    QMutexLocker lock(&AIRequestLock);
    ASSERT_EQ(AIRequestQueue.size(), 1u);
    EXPECT_EQ(AIRequestQueue[0].ShowPrompt, S("Request error."));
    EXPECT_TRUE(AIRequestQueue[0].Prompt.endsWith(S("{\"id\":1}")));
}

TEST_F(ToolRoundPanel, ACallWithoutAnIdGetsAGeneratedOneAndItsResultNoToolUseId) {
    TJson call = Call("x", "ide_info", nullptr);
    call.erase("id");
    Open(TJson::array({call}));
    // The expected id is hashed from the dump of the call without its id. This works because the
    // ordered JSON type keeps the keys in the order they were written, so the same call gives the
    // same text.
    const QString id = GenerateToolCallId(QString::fromStdString(call.dump()));
    EXPECT_EQ(Panel->Round()->Slots[0].ToolCallId, id);
    EXPECT_TRUE(Panel->Round()->Slots[0].RequestJson.contains(id));
    const TAIRequestQueue items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    // The generated id serves the panel and its cards. The model never gave one, so the result
    // must not claim to answer an id the model does not know.
    EXPECT_FALSE(Result(items[0]).contains(S("tool_use_id")));
}

TEST_F(ToolRoundPanel, DenyingWithAMessageTellsTheModelWhy) {
    Open(TJson::array(
        {Call("a", "read_file", R"({"filename":"a.php"})"), Call("b", "list_files", "{}")}));
    // The panel's tick may send the round while the dialog closes: what it queues stays queued.
    AIResponseTagsBusy = true;
    Act("deny_all_msg");
    TfmAIPrompt* dialog = nullptr;
    // The command returns while the dialog is still open, so the test can find it among the
    // application's windows. Visibility is checked because a prompt dialog may exist without being
    // shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TfmAIPrompt*>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    dialog->edQuery->setPlainText(S("Read b.php first"));
    dialog->btnSubmit->click();
    QCoreApplication::processEvents();
    // Works whether the round was already sent while events were processed or is sent by this
    // call: in both cases the items are in the queue, and the busy flag set above keeps them
    // there.
    const TAIRequestQueue items = Submitted();
    const QJsonArray closed = Page->Last("round_close").value(S("slots")).toArray();
    ASSERT_EQ(closed.size(), 2);
    for (const QJsonValue& slot : closed) {
        EXPECT_EQ(slot.toObject().value(S("state")).toString(), S("denied"));
        // The card and the model get different wordings of the same denial: "Request denied: ..."
        // here and "Request denied by user: ..." in the results below.
        EXPECT_EQ(slot.toObject().value(S("status")).toString(),
                  S("Request denied: Read b.php first"));
    }
    ASSERT_EQ(items.size(), 2u);
    for (const TAIRequestQueueItem& item : items)
        EXPECT_EQ(Result(item).value(S("content")).toString(),
                  S("Request denied by user: Read b.php first"));
}

TEST_F(ToolRoundPanel, AReloadShowsTheOpenRoundOnce) {
    AIChatHistoryManager().StartRecording();
    Open(TJson::array({Call("a", "read_file", R"({"filename":"a.php"})")}));
    // Drops the round_show from opening the round, so that the count below covers the reload
    // alone. Both the NeedsReload command and the page's loaded signal could show the round again,
    // and together they must do it once.
    Page->Sent.clear();
    Panel->ExecutePageCommand(S("{\"command\":\"NeedsReload\",\"text\":\"\"}"));
    Page->OnLoaded();
    QCoreApplication::processEvents();
    int shows = 0;
    for (const auto& [name, data] : Page->Sent)
        shows += name == QLatin1String("round_show");
    EXPECT_EQ(shows, 1);
}

} // namespace toolroundtest
