#pragma once
// What the AI chat's request, queue and answer tests share: a main window with documents, the
// AI service's stand-in on loopback, a chat view that records what it is told, recording hooks,
// and a project of the test's own.
#include "assistant/aianswer.h"
#include "assistant/aichathooks.h"
#include "assistant/aichatview.h"
#include "assistant/aiidetools.h"
#include "assistant/airequest.h"
#include "assistant/airequestqueue.h"
#include "assistant/aiservice.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "commands/featureservices.h"
#include "documents/tests/documenttesting.h"
#include "editor/model/tests/qstringprint.h"
#include "search/projectfolder.h"
#include "shell/globalsettings.h"
#include "tests/support/aiservicestandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/eventwait.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace aichatlogictest {

// Every panel operation as one line "Name: argument".
class TRecordingChatView : public TAIChatView {
public:
    // In the order of the calls, so a test can compare the whole list to check the sequence, or
    // pick lines with Only.
    QStringList Events;
    // Set by a test to pretend that a tool round is open; CancelRoundSilently clears it.
    bool OpenRound = false;

    // An editable question is marked with a star: "question*: More" against "question: More".
    void AddAIChatQuestion(const QString& Text, bool Editable) override {
        Events << QStringLiteral("question%1: ").arg(Editable ? QStringLiteral("*") : QString()) +
                      Text;
    }
    void AddAIChatCode(const QString& Code) override { Events << QStringLiteral("code: ") + Code; }
    void AddAIChatResponse(const QString& Answer) override {
        Events << QStringLiteral("response: ") + Answer;
    }
    void AddAIChatThought(const QString& Text) override {
        Events << QStringLiteral("thought: ") + Text;
    }
    void AddAIChatError(const QString& Text) override {
        Events << QStringLiteral("error: ") + Text;
    }
    void AddAIChatErrorWithCompressionButton(const QString& Text) override {
        Events << QStringLiteral("error+compress: ") + Text;
    }
    void AddToolsStatus() override { Events << QStringLiteral("tools status"); }
    void AddAISentFiles(const QString& FileNames) override {
        Events << QStringLiteral("sent files: ") + FileNames;
    }
    void SendFileSentInfo(const QString& FileName) override {
        Events << QStringLiteral("file sent: ") + FileName;
    }
    void ClearAIChat() override { Events << QStringLiteral("clear"); }
    void ShowAbortButton() override { Events << QStringLiteral("abort button"); }
    // Leaves no line, so comparisons of the whole event list need not reckon with it. The same
    // goes for StopHistoryRecording.
    void SendGPT40Hint() override {}
    // One user message and a severe warning give "long warning: 1 strong".
    void ShowLongWarning(int UserMessageCount, bool Severe) override {
        Events << QStringLiteral("long warning: %1 %2")
                      .arg(UserMessageCount)
                      .arg(Severe ? QStringLiteral("strong") : QStringLiteral("mild"));
    }
    void StartHistoryRecording() override { Events << QStringLiteral("recording"); }
    void StopHistoryRecording() override {}
    void BeginConversationSegment(const QString& SegmentType) override {
        Events << QStringLiteral("segment: ") + SegmentType;
    }
    void EndConversationSegment() override { Events << QStringLiteral("segment end"); }
    void ProcessToolsRequest(const QString& RequestJson) override {
        Events << QStringLiteral("tools request: ") + RequestJson;
    }
    bool HasOpenRound() const override { return OpenRound; }
    // Closes the round as well as recording it, so that HasOpenRound answers false from then on.
    void CancelRoundSilently(const QString& Why) override {
        Events << QStringLiteral("round cancelled: ") + Why;
        OpenRound = false;
    }
    // The two unnamed arguments are not recorded. Files are joined by commas and DenyPending is
    // written as 1 or 0.
    void ReplyInsteadOfRound(const QString& Prompt, const QString&, int Action,
                             const QStringList& Files, bool, bool DenyPending) override {
        Events << QStringLiteral("round reply: %1 %2 %3 %4")
                      .arg(Prompt)
                      .arg(Action)
                      .arg(Files.join(u','))
                      .arg(DenyPending ? 1 : 0);
    }
    // The events whose line starts with Prefix.
    QStringList Only(const QString& Prefix) const {
        // A plain comparison of the line start: "error" also picks "error+compress: " lines, while
        // "error: " does not.
        QStringList out;
        for (const QString& e : Events)
            if (e.startsWith(Prefix))
                out << e;
        return out;
    }
};

// The projects as the remote sites' code gives them: one project "shop".
class TChatTestSites : public TRemoteSites {
public:
    // Handed out by copy, so a change made here takes effect at the next LoadProject.
    TProjectFolder Shop;
    bool LoadProject(const QString& Name, TProjectFolder& Project) override {
        // For other names Project is left untouched.
        if (Name != QLatin1String("shop"))
            return false;
        Project = Shop;
        return true;
    }
};

// Owns the server, the service on it and the view. The order in SetUp and TearDown matters,
// because global pointers and hooks refer to these members while a test runs.
class AIChatLogicTest : public DocumentTest {
public:
    void SetUp() override {
        // Comes first because the test's file area, Box, is used below for the project folder.
        DocumentTest::SetUp();
        ASSERT_TRUE(Server.Start());
        Service = std::make_unique<TAIServiceStandIn>(Server);
        // Runs before Sites is set, which is why ResetChat checks that pointer for null.
        ResetChat();
        auto sites = std::make_unique<TChatTestSites>();
        // Ownership moves away in the next line; the plain pointer stays so that tests can change
        // the project.
        Sites = sites.get();
        FOldSites = ExchangeRemoteSites(std::move(sites));
        ProjectRoot = Box.Path(QStringLiteral("site"));
        Sites->Shop.RootFolder = ProjectRoot;
        // Search code finds the project through this hook and other code through the remote sites;
        // both must name the same root folder.
        ProjectHooks().OnLoadProject = [this](const QString& Name, TSearchProject& P) {
            if (Name != QLatin1String("shop"))
                return false;
            P = TSearchProject();
            P.Name = Name;
            P.RootFolder = ProjectRoot;
            return true;
        };
    }
    // The settings, the conversation, the chat and the recorded requests as a test starts.
    void ResetChat() {
        // A request left running could otherwise put its result into the state that is cleared
        // below. The events that follow let the cancellation finish.
        CancelCurrentAIRequest();
        RunEventsFor(20);
        Server.ClearRequests();
        Service = std::make_unique<TAIServiceStandIn>(Server);
        View.Events.clear();
        View.OpenRound = false;
        PanelShown.clear();
        EditorFocus = 0;
        DialogExists = false;
        DialogShownAgain = 0;
        AppSettings.AIServiceAddress = Service->BaseUrl();
        AITimeScale = 0.01;
        AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
        // The expected messages in the tests are English texts.
        AppSettings.InterfaceLanguage = QStringLiteral("English");
        AppSettings.AccountToken.clear();
        AppSettings.AIUserContext.clear();
        AppSettings.AIEnableTools = true;
        AppSettings.AIToolsReadPermission = 1;
        AppSettings.AIToolsWritePermission = 1;
        AppSettings.AIToolsSearchPermission = 1;
        AppSettings.AIToolsBrowsePermission = 1;
        AppSettings.AIShowPreview = true;
        AppSettings.AIPreviewPreferDiff = false;
        AppSettings.SelectedProject.clear();
        AIToolRoundsAvailable = false;
        RoundCancelledByUser = false;
        AIResultPending = false;
        AIResponseTagsBusy = false;
        ClearAIRequestQueue();
        SetConversation({});
        AIFilesSent.clear();
        AIChatHistoryManager().Clear();
        AIChatPanel = &View;
        // Starts from empty hooks, so one that a test has set does not survive; only the four
        // below are then connected.
        AIChatHooks() = TAIChatHooks();
        AIChatHooks().ShowAIChatPanel = [this](bool Shown) {
            PanelShown << (Shown ? QStringLiteral("shown") : QStringLiteral("kept"));
        };
        AIChatHooks().SetEditorFocus = [this] { ++EditorFocus; };
        AIChatHooks().PromptDialogExists = [this] { return DialogExists; };
        AIChatHooks().ShowPromptDialogAgain = [this] { ++DialogShownAgain; };
        // The remote sites do not exist yet when SetUp calls this for the first time.
        if (Sites)
            Sites->Shop.ProjectContext.clear();
    }
    void TearDown() override {
        // What a test left running ends before the stand-in goes.
        CancelCurrentAIRequest();
        RunEventsFor(30);
        ClearAIRequestQueue();
        // The view is a member and is destroyed with the fixture, so the global pointer must not
        // outlive it. The project hook captures the fixture and is cleared for the same reason.
        AIChatPanel = nullptr;
        AIChatHooks() = TAIChatHooks();
        ProjectHooks().OnLoadProject = nullptr;
        IdeToolsHooks() = TIdeToolsHooks();
        // Puts the previous sites back. The test's own come back as the return value and are
        // destroyed at once, so Sites must not be used after this.
        ExchangeRemoteSites(std::move(FOldSites));
        AIToolRoundsAvailable = false;
        AITimeScale = 1.0;
        RoundCancelledByUser = false;
        OnAnswerPreviewShown = nullptr;
        SetConversation({});
        AIFilesSent.clear();
        DocumentTest::TearDown();
    }

    // A project "shop" with a few files, selected.
    void SelectProject(const QString& Context = QString()) {
        // The files are really written, since requests and tools may read them. Call this after
        // ResetChat, which clears both the selection and the context.
        WriteFile(ProjectRoot + QStringLiteral("/index.php"), "<?php\necho 1;\n");
        WriteFile(ProjectRoot + QStringLiteral("/css/site.css"), "body {}\n");
        Sites->Shop.ProjectContext = Context;
        AppSettings.SelectedProject = QStringLiteral("shop");
    }

    // The body of the Index-th "ai-prompt" request (waits for it); empty when none came.
    QString PromptBody(int Index = 0, const QString& Method = QStringLiteral("ai-prompt")) {
        // Index counts from zero, so Index 1 waits until two requests have arrived. An empty
        // result means the time ran out.
        if (!WaitUntil([&] { return Service->Requests(Method).size() > Index; }, 5000))
            return QString();
        return QString::fromUtf8(Service->Requests(Method).at(Index).Body);
    }
    // Counts what has arrived so far without waiting, so a test that expects no further request
    // has to let events run first.
    int PromptCount(const QString& Method = QStringLiteral("ai-prompt")) const {
        return int(Service->Requests(Method).size());
    }
    // Waits until the assistant is idle (the answer handled).
    bool WaitIdle() {
        // Both conditions are needed: the request may be over while its result still waits to be
        // handled. They also hold before a request has begun.
        return WaitUntil([] { return !CurrentAIRequest && !AIResultPending; }, 5000);
    }

    // A plain answer of the service.
    static TStandInReply Answer(const QByteArray& Response = "Done.") {
        // Response is pasted unescaped into two JSON strings, so quotes and backslashes in it must
        // already be escaped by the caller.
        return TStandInReply::Json("{\"response\":\"" + Response +
                                   "\",\"history\":[{\"role\":\"system\",\"content\":\"s\"},"
                                   "{\"role\":\"user\",\"content\":\"q\"},{\"role\":\"assistant\","
                                   "\"content\":\"" +
                                   Response + "\"}],\"remaining_credits\":7}");
    }

    // The prompt is passed for both text arguments, so the chat shows the same text that is sent.
    // By default it starts a new conversation with tools allowed.
    static void Ask(const QString& Prompt, int Action = 0, TAIHistoryMode Mode = ahmNewConversation,
                    const QStringList& Files = {}, const TPromptMetaAnalysisResult& Meta = {},
                    bool Blocking = false, bool CanUseTools = true) {
        SubmitAIRequest(Prompt, Prompt, Action, Meta, CanUseTools, false, Blocking, Files, {},
                        Mode);
    }

    // Declared before Service, which is built on it: members are destroyed in reverse order, so
    // the service goes first.
    TAIStandIn Server;
    std::unique_ptr<TAIServiceStandIn> Service;
    TRecordingChatView View;
    TChatTestSites* Sites = nullptr;
    QString ProjectRoot;
    QStringList PanelShown;
    int EditorFocus = 0;
    bool DialogExists = false;
    int DialogShownAgain = 0;

private:
    // Holds the sites that were in place before the test, from SetUp until TearDown.
    std::unique_ptr<TRemoteSites> FOldSites;
};

// A text as a JSON string literal, as the request bodies write it.
inline QString JsonQuoted(const QString& Text) {
    return QString::fromLatin1(AIJsonAscii(TAIJson(Text.toStdString())));
}

// Body with the content of its first message (the system prompt) replaced by "%SYS%", so that
// a test can compare the rest exactly; the prompt goes to SystemPrompt.
inline QString WithoutSystemPrompt(const QString& Body, QString* SystemPrompt = nullptr) {
    // Parsing without exceptions gives a discarded value for bad input, which is not an object, so
    // such a body comes back unchanged.
    TAIJson body = TAIJson::parse(Body.toStdString(), nullptr, false);
    if (!body.is_object() || !body.contains("messages") || body["messages"].empty())
        return Body;
    TAIJson& first = body["messages"][0];
    // The content must be a string when the prompt is asked for; get throws on another type.
    if (SystemPrompt)
        *SystemPrompt = QString::fromStdString(first["content"].get<std::string>());
    first["content"] = "%SYS%";
    // The rest is serialised again, so an exact comparison is with the form AIJsonAscii writes and
    // not with the bytes that were sent.
    return QString::fromLatin1(AIJsonAscii(body));
}

} // namespace aichatlogictest
