// The AI Chat panel against a recording page: messages posted before the page loads arrive in
// order once it has; a reload gets the recorded history replayed once, the rest of what waited
// after it; the page's commands (engine choice, path check, editing a question, links, reload);
// the selection status; the busy mark. And the answers' rendering: nothing of an answer's own
// markup survives, the special tags become data for the page, code blocks are highlighted.
#include "assistant/aichatpanel.h"
#include "assistant/aichatrender.h"
#include "assistant/airequest.h"
#include "assistant/airequestqueue.h"
#include "assistant/aiservice.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "assistant/tests/settingsfolder.h"
#include "commands/aiendpoints.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "search/projectfolder.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "tests/support/aistandin.h"
#include "tests/support/chatstandin.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace chatpaneltest {

// What the panel sent: named messages and scripts, in order; the loads asked for.
class TRecordingPage : public TAIChatPage {
public:
    bool Exists() const override { return true; }
    void Load(const QUrl& Url) override { Loads << Url; }
    void SendMessage(const QString& Name, const QString& Data) override {
        Sent.emplace_back(Name, Data);
    }
    void RunScript(const QString& Script) override { Scripts << Script; }
    std::vector<std::pair<QString, QString>> Sent;
    QStringList Scripts;
    QList<QUrl> Loads;
    // The names sent, without the translations.
    QStringList Names() const {
        QStringList names;
        for (const auto& [name, data] : Sent)
            if (name != QLatin1String("set_translations"))
                names << name;
        return names;
    }
};

void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class AIChatPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        Settings.Enter(Root.path());
        Reset();
        auto page = std::make_unique<TRecordingPage>();
        Page = page.get();
        Panel = std::make_unique<TpnAIChat>(nullptr, std::move(page));
    }
    void TearDown() override {
        Panel.reset();
        Reset();
        AIChatPanelHooks() = {};
        Settings.Leave();
    }
    static void Reset() {
        AppSettings.AICurrentConversationFile.clear();
        AIChatHistoryManager().Clear();
        AIChatHistoryManager().StopRecording();
        SetConversation(TAIMessagesHistory());
        AIFilesSent.clear();
        ClearAIRequestQueue();
        AIResponseTagsBusy = false;
    }
    // The page's load end, as the browser reports it.
    void Load() {
        Page->OnLoaded();
        Settle();
    }
    QTemporaryDir Root;
    assistantfiles::TTestSettingsFolder Settings;
    TRecordingPage* Page = nullptr;
    std::unique_ptr<TpnAIChat> Panel;
};

TEST_F(AIChatPanelTest, MessagesPostedBeforeTheLoadArriveInOrderAfterIt) {
    EXPECT_EQ(AIChatPanel, Panel.get());
    ASSERT_EQ(Page->Loads.size(), 1);
    EXPECT_TRUE(Page->Loads[0].toString().endsWith(QLatin1String("scripts/aichat/chat.htm")));
    Panel->AddAIChatQuestion(QStringLiteral("first"), true);
    Panel->AddAIChatError(QStringLiteral("second"));
    Panel->AddAIChatCode(QStringLiteral("third"));
    Panel->BrowserMessageTimerTimer();
    EXPECT_TRUE(Page->Sent.empty());
    Load();
    EXPECT_TRUE(Panel->CanPreview());
    Panel->BrowserMessageTimerTimer();
    const QStringList names = Page->Names();
    // The home screen of an empty history first, then what waited, in posting order.
    EXPECT_EQ(names, (QStringList{QStringLiteral("home_init"), QStringLiteral("add_question"),
                                  QStringLiteral("add_error"), QStringLiteral("add_code")}));
    EXPECT_EQ(Panel->QueuedMessageCount(), 0);
    // Once loaded, a message goes at once.
    Panel->AddAIChatThought(QStringLiteral("now"));
    EXPECT_EQ(Page->Sent.back(),
              std::make_pair(QStringLiteral("add_thought"), QStringLiteral("now")));
}

TEST_F(AIChatPanelTest, AReloadReplaysTheHistoryOnceAndDeliversTheRest) {
    Load();
    AIChatHistoryManager().StartRecording();
    Panel->AddAIChatQuestion(QStringLiteral("Q1"), true);
    Panel->AddAISentFiles(QStringLiteral("{\"files\":1}"));
    Panel->AddAIChatError(QStringLiteral("not recorded"));
    ASSERT_EQ(AIChatHistoryManager().History().DisplayEvents.size(), 2);
    Page->Sent.clear();
    // The page asks to be reloaded: nothing goes until it has loaded again.
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"NeedsReload\",\"text\":\"\"}"));
    EXPECT_FALSE(Panel->CanPreview());
    EXPECT_EQ(Page->Loads.size(), 2);
    Panel->AddAIChatQuestion(QStringLiteral("Q2"), true);      // recorded: comes by the replay
    Panel->AddAIChatError(QStringLiteral("error while away")); // not recorded: delivered after
    Panel->BrowserMessageTimerTimer();
    EXPECT_TRUE(Page->Sent.empty());
    Load();
    Panel->BrowserMessageTimerTimer();
    QStringList names = Page->Names();
    const QStringList expected = {QStringLiteral("clear"),        QStringLiteral("set_restoring"),
                                  QStringLiteral("add_question"), QStringLiteral("add_sent_files"),
                                  QStringLiteral("add_question"), QStringLiteral("set_restoring"),
                                  QStringLiteral("add_error")};
    EXPECT_EQ(names, expected);
    std::vector<std::pair<QString, QString>> sent;
    for (const auto& m : Page->Sent)
        if (m.first != QLatin1String("set_translations"))
            sent.push_back(m);
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[1].second, QStringLiteral("1"));
    EXPECT_EQ(sent[2].second, QStringLiteral("Q1"));
    // A JSON object's data carries "dontSendResponse" in the replay; plain text stays.
    const QJsonObject files = QJsonDocument::fromJson(sent[3].second.toUtf8()).object();
    EXPECT_EQ(files.value(QStringLiteral("files")).toInt(), 1);
    EXPECT_EQ(files.value(QStringLiteral("dontSendResponse")), QJsonValue(true));
    EXPECT_EQ(sent[4].second, QStringLiteral("Q2"));
    EXPECT_EQ(sent[5].second, QStringLiteral("0"));
    EXPECT_EQ(sent[6].second, QStringLiteral("error while away"));
    // The replay recorded nothing, and recording is on again.
    EXPECT_EQ(AIChatHistoryManager().History().DisplayEvents.size(), 3);
    EXPECT_TRUE(AIChatHistoryManager().RecordingEnabled());
}

TEST_F(AIChatPanelTest, APageWhoseProcessEndedLoadsAgainAndGetsTheReplay) {
    Load();
    AIChatHistoryManager().StartRecording();
    Panel->AddAIChatQuestion(QStringLiteral("Q1"), true);
    Page->OnPageLost();
    Settle();
    EXPECT_FALSE(Panel->CanPreview());
    EXPECT_EQ(Page->Loads.size(), 2);
    Panel->AddAIChatError(QStringLiteral("lost with the page"));
    Page->Sent.clear();
    Load();
    Panel->BrowserMessageTimerTimer();
    // The error was queued after the loss and goes; the question comes back by the replay.
    EXPECT_EQ(Page->Names(),
              (QStringList{QStringLiteral("clear"), QStringLiteral("set_restoring"),
                           QStringLiteral("add_question"), QStringLiteral("set_restoring"),
                           QStringLiteral("add_error")}));
}

TEST_F(AIChatPanelTest, TranslationsGoAsOneObjectInTheirOrder) {
    Load();
    QString json;
    for (const auto& [name, data] : Page->Sent)
        if (name == QLatin1String("set_translations"))
            json = data;
    ASSERT_TRUE(json.startsWith(QLatin1String("{\"continue_conversation\":")));
    EXPECT_TRUE(json.endsWith(
        QLatin1String("\"unresolved_note\":\"Session ended before the requests were answered\","
                      "\"thinking\":\"Thinking...\",\"thought\":\"Thought\","
                      "\"new_chat\":\"New Chat\","
                      "\"usage\":\"Last answer: %d tokens in, %d out\"}")));
    const QJsonObject texts = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(texts.size(), 54);
    EXPECT_EQ(texts.value(QStringLiteral("summarize_continue")).toString(),
              QStringLiteral("Summarize & Continue"));
    EXPECT_EQ(texts.value(QStringLiteral("translate_select_ai_model")).toString(),
              QStringLiteral("Select AI Model"));
}

TEST_F(AIChatPanelTest, EngineChoiceTakesWholeListedNamesOnly) {
    const QString savedList = AIModelListText;
    AIModelListText = QStringLiteral("Claude Fable\r\nClaude Opus thinking\r\nOpenAI GPT Luna\r\n"
                                     "OpenAI GPT Terra\r\nOpenAI o3-mini-high");
    const struct {
        const char* Text;
        const char* Engine; // after the command, from "OpenAI GPT Terra"
    } cases[] = {
        {"OpenAI GPT Luna", "OpenAI GPT Luna"},
        {"Claude Opus", "Claude Opus thinking"}, // the thinking variant is the listed one
        {"GPT", "OpenAI GPT Terra"},             // part of a name
        {"o3", "OpenAI GPT Terra"},
        {"OpenAI o3-mini", "OpenAI GPT Terra"}, // part of "OpenAI o3-mini-high"
        {"Luna\r\nOpenAI GPT", "OpenAI GPT Terra"},
        {"", "OpenAI GPT Terra"},
    };
    for (const auto& c : cases) {
        AppSettings.AIEngine = QStringLiteral("OpenAI GPT Terra");
        QJsonObject command{{QStringLiteral("command"), QStringLiteral("AIModel")},
                            {QStringLiteral("text"), QString::fromUtf8(c.Text)}};
        Panel->ExecutePageCommand(QString::fromUtf8(QJsonDocument(command).toJson()));
        EXPECT_EQ(AppSettings.AIEngine, QString::fromUtf8(c.Engine)) << c.Text;
        // A stored engine is checked the same way at start-up.
        QString stored = QString::fromUtf8(c.Text);
        CheckAIEngine(stored);
        EXPECT_EQ(stored, IsListedAIEngine(QString::fromUtf8(c.Text), AIModelListText)
                              ? QString::fromUtf8(c.Text)
                              : QStringLiteral("OpenAI GPT Luna"))
            << c.Text;
    }
    AIModelListText = savedList;
}

TEST_F(AIChatPanelTest, PathCheckReturnsEntriesAsReceived) {
    QTemporaryDir project;
    ASSERT_TRUE(project.isValid());
    QDir(project.path()).mkpath(QStringLiteral("src/sub"));
    for (const char* name : {"src/a.php", "src/sub/b.js", "top.txt"}) {
        QFile f(project.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile outside(Root.filePath(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    Load();
    const QString text = QStringLiteral(
        "src/a.php||/top.txt|src\\sub\\b.js|missing.php|src|../outside.txt|src/sub/b.js");
    auto lastResult = [this] {
        EXPECT_FALSE(Page->Sent.empty());
        EXPECT_EQ(Page->Sent.back().first, QStringLiteral("file_validation_result"));
        return Page->Sent.back().second;
    };
    // Without a project nothing is valid.
    AppSettings.SelectedProject.clear();
    Panel->ExecutePageCommand(
        QStringLiteral("{\"command\":\"ValidateFilePaths\",\"text\":\"%1\"}")
            .arg(QString(text).replace(QLatin1String("\\"), QLatin1String("\\\\"))));
    EXPECT_EQ(lastResult(), QString());
    ProjectHooks().OnLoadProject = [&project](const QString& Name, TSearchProject& P) {
        if (Name != QLatin1String("shop"))
            return false;
        P.RootFolder = project.path() + u'/';
        return true;
    };
    AppSettings.SelectedProject = QStringLiteral("shop");
    Panel->ExecutePageCommand(
        QStringLiteral("{\"command\":\"ValidateFilePaths\",\"text\":\"%1\"}")
            .arg(QString(text).replace(QLatin1String("\\"), QLatin1String("\\\\"))));
    EXPECT_EQ(lastResult(), QStringLiteral("src/a.php|/top.txt|src\\sub\\b.js|src/sub/b.js"));
    ProjectHooks() = {};
    AppSettings.SelectedProject.clear();
}

TEST_F(AIChatPanelTest, EditingTheFirstQuestionStartsAnewALaterOneContinuesTruncated) {
    Load();
    TAIMessagesHistory conversation;
    for (const auto& [role, content] : {std::pair{"system", "S"},
                                        {"user", "one"},
                                        {"assistant", "A1"},
                                        {"user", "two"},
                                        {"assistant", "A2"},
                                        {"user", "three"},
                                        {"assistant", "A3"}}) {
        TAIMessage m;
        m.role = QString::fromLatin1(role);
        m.content = QString::fromLatin1(content);
        conversation.push_back(m);
    }
    // A request in progress: what is submitted waits in the queue, where it can be seen.
    AIResponseTagsBusy = true;
    auto edit = [this](const char* Asked, int Index) {
        Page->Sent.clear();
        ClearAIRequestQueue();
        Panel->ExecutePageCommand(
            QStringLiteral("{\"command\":\"EditMessage\",\"text\":\"%1\",\"index\":%2,"
                           "\"files\":\"\",\"edited\":\"edited\"}")
                .arg(QString::fromLatin1(Asked))
                .arg(Index));
        ASSERT_FALSE(Page->Sent.empty());
        EXPECT_EQ(Page->Sent.front(),
                  std::make_pair(QStringLiteral("clear_from_message"), QString::number(Index)));
    };
    // A later question: the conversation is cut back before it and continues.
    SetConversation(conversation);
    edit("two", 1);
    EXPECT_EQ(AIConversation.size(), 3u);
    {
        QMutexLocker lock(&AIRequestLock);
        ASSERT_EQ(AIRequestQueue.size(), 1u);
        EXPECT_EQ(AIRequestQueue[0].Prompt, QStringLiteral("edited"));
        EXPECT_EQ(AIRequestQueue[0].HistoryMode, ahmContinueLast);
        EXPECT_EQ(AIRequestQueue[0].Action, 100);
    }
    // The first question: a new conversation (the chat is cleared for it at once when the engine
    // analyses the prompt first, else when the queued request goes).
    SetConversation(conversation);
    edit("one", 0);
    {
        QMutexLocker lock(&AIRequestLock);
        const bool queuedAnew = AIRequestQueue.size() == 1 &&
                                AIRequestQueue[0].HistoryMode == ahmNewConversation &&
                                AIRequestQueue[0].Action == 0;
        const bool clearedAnew = Page->Names().contains(QStringLiteral("clear"));
        EXPECT_TRUE(queuedAnew || clearedAnew);
    }
    CancelCurrentAIRequest();
    // Through the prompt dialog when there is one: its text and files are what is sent.
    QString shown;
    AIChatPanelHooks().EditPrompt =
        [&shown](const QString& Text, int, const QStringList&,
                 std::function<void(const QString&, const QStringList&)> Continue) {
            shown = Text;
            Continue(QStringLiteral("from dialog"), {});
        };
    SetConversation(conversation);
    ClearAIRequestQueue();
    Panel->EditAIMessage(QStringLiteral("three"), 2, QString());
    EXPECT_EQ(shown, QStringLiteral("three"));
    EXPECT_EQ(AIConversation.size(), 5u);
    QMutexLocker lock(&AIRequestLock);
    ASSERT_EQ(AIRequestQueue.size(), 1u);
    EXPECT_EQ(AIRequestQueue[0].Prompt, QStringLiteral("from dialog"));
    AIResponseTagsBusy = false;
}

// A message typed in the chat is not a prompt of the dialog: an error or an Abort must not bring
// the dialog back with whatever it held. The dialog's own prompts still return to it.
TEST_F(AIChatPanelTest, AChatMessageIsNotAPromptOfTheDialog) {
    Load();
    AIResponseTagsBusy = true; // a request runs: what is sent waits in the queue
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"SendMessage\",\"text\":\"hi\"}"));
    {
        QMutexLocker lock(&AIRequestLock);
        ASSERT_EQ(AIRequestQueue.size(), 1u);
        EXPECT_EQ(AIRequestQueue[0].Prompt, QStringLiteral("hi"));
        EXPECT_EQ(AIRequestQueue[0].Action, 100);
        EXPECT_FALSE(AIRequestQueue[0].FromDialog);
    }
    AIResponseTagsBusy = false;
}

// New Chat: the chat and the conversation start over at the home screen, and a request waiting
// is dropped.
TEST_F(AIChatPanelTest, NewChatStartsOverAtTheHomeScreen) {
    Load();
    TAIMessagesHistory conversation;
    for (const auto& [role, content] :
         {std::pair{"system", "S"}, {"user", "one"}, {"assistant", "A1"}}) {
        TAIMessage m;
        m.role = QString::fromLatin1(role);
        m.content = QString::fromLatin1(content);
        conversation.push_back(m);
    }
    SetConversation(conversation);
    AIFilesSent << QStringLiteral("/p/a.php");
    AIResponseTagsBusy = true;
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"SendMessage\",\"text\":\"q\"}"));
    AIResponseTagsBusy = false;
    Page->Sent.clear();
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"NewChat\"}"));
    EXPECT_TRUE(AIConversation.empty());
    EXPECT_TRUE(AIFilesSent.isEmpty());
    {
        QMutexLocker lock(&AIRequestLock);
        EXPECT_TRUE(AIRequestQueue.empty());
    }
    const QStringList names = Page->Names();
    ASSERT_TRUE(names.contains(QStringLiteral("clear"))) << names.join(u',').toStdString();
    ASSERT_TRUE(names.contains(QStringLiteral("home_init"))) << names.join(u',').toStdString();
    EXPECT_LT(names.indexOf(QStringLiteral("clear")), names.indexOf(QStringLiteral("home_init")));
}

TEST_F(AIChatPanelTest, WebLinksOpenOnTheDesktopAndThePageStays) {
    QList<QUrl> opened;
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url;
        return true;
    });
    Load();
    Page->OnRefusedNavigation(QUrl(QStringLiteral("https://example.org/docs?a=1")), true);
    Page->OnRefusedNavigation(QUrl(QStringLiteral("http://example.org/")), false);
    // A script of the page that goes elsewhere on its own opens nothing.
    Page->OnRefusedNavigation(QUrl(QStringLiteral("file:///etc/passwd")), false);
    Settle();
    SetDesktopUrlOpener(nullptr);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/docs?a=1")),
                                   QUrl(QStringLiteral("http://example.org/"))}));
    EXPECT_EQ(Page->Loads.size(), 1);
}

TEST_F(AIChatPanelTest, SelectionStatusOnlyWhenItChanges) {
    Load();
    Page->Sent.clear();
    Panel->SelectionUpdated();
    Panel->SelectionUpdated();
    Panel->SelectionUpdated();
    ASSERT_EQ(Page->Names(), QStringList{QStringLiteral("set_selection_status")});
    EXPECT_EQ(Page->Sent[0].second, QStringLiteral("0"));
}

TEST_F(AIChatPanelTest, BusyCaptionTurnsEveryThreeTicksAndOutlastsShortPauses) {
    bool busy = false;
    AIChatPanelHooks().IsBusy = [&busy] { return busy; };
    Panel->setWindowTitle(QStringLiteral("AI Chat"));
    QStringList captions;
    auto tick = [&](bool Busy) {
        busy = Busy;
        Panel->AIRequestQueueTimerTimer();
        captions << Panel->windowTitle();
    };
    for (int i = 0; i < 12; ++i)
        tick(true);
    const QString a = QStringLiteral("\u25F4 AI Chat"), b = QStringLiteral("\u25F7 AI Chat"),
                  c = QStringLiteral("\u25F6 AI Chat"), d = QStringLiteral("\u25F5 AI Chat");
    EXPECT_EQ(captions, (QStringList{a, a, b, b, b, c, c, c, d, d, d, a}));
    captions.clear();
    // Four idle ticks keep the mark; busy again, it goes on turning.
    for (int i = 0; i < 4; ++i)
        tick(false);
    tick(true);
    EXPECT_TRUE(captions.back().startsWith(QChar(u'\u25F4')) ||
                captions.back().startsWith(QChar(u'\u25F7')));
    EXPECT_NE(captions.back(), QStringLiteral("AI Chat"));
    // Five idle ticks in a row end it.
    for (int i = 0; i < 5; ++i)
        tick(false);
    EXPECT_EQ(captions.back(), QStringLiteral("AI Chat"));
}

TEST_F(AIChatPanelTest, HomeScreenAndToolsStatus) {
    const QString savedList = AIModelListText;
    AIModelListText = QStringLiteral("Claude Opus thinking\r\nClaude Code\r\nOpenAI GPT Luna");
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    const QJsonObject home = Panel->HomePanelData();
    const QJsonArray models = home.value(QStringLiteral("models")).toArray();
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Claude Opus"));
    EXPECT_FALSE(models[0].toObject().contains(QStringLiteral("selected")));
    EXPECT_EQ(models[1].toObject().value(QStringLiteral("selected")), QJsonValue(1));
    EXPECT_EQ(models[1].toObject().value(QStringLiteral("description")).toString(),
              QStringLiteral("Fast and very affordable for high-volume tasks and coding."));
    const QJsonArray buttons = home.value(QStringLiteral("buttons")).toArray();
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_EQ(buttons[0].toObject().value(QStringLiteral("command")).toString(),
              QStringLiteral("btnAsk"));
    AIModelListText = savedList;

    const int saved[] = {AppSettings.AIToolsReadPermission, AppSettings.AIToolsWritePermission,
                         AppSettings.AIToolsSearchPermission, AppSettings.AIToolsBrowsePermission};
    AppSettings.AIEnableTools = true;
    AppSettings.AIEngine = QStringLiteral("OpenAI GPT Luna");
    AppSettings.AIToolsReadPermission = 2;
    AppSettings.AIToolsWritePermission = 0;
    AppSettings.AIToolsSearchPermission = 1;
    AppSettings.AIToolsBrowsePermission = 0;
    EXPECT_EQ(TpnAIChat::ToolsStatusText(), QStringLiteral("Tools: Read, Search"));
    AppSettings.AIToolsReadPermission = AppSettings.AIToolsSearchPermission = 0;
    EXPECT_EQ(TpnAIChat::ToolsStatusText(), QStringLiteral("All tools disabled"));
    AppSettings.AIToolsReadPermission = saved[0];
    AppSettings.AIToolsWritePermission = saved[1];
    AppSettings.AIToolsSearchPermission = saved[2];
    AppSettings.AIToolsBrowsePermission = saved[3];
}

TEST_F(AIChatPanelTest, AnswersGoRenderedWithTheEditorStylesFirst) {
    Load();
    Page->Sent.clear();
    Page->Scripts.clear();
    Panel->AddAIChatResponse(QStringLiteral("Hello **there** <script>alert(1)</script>"));
    ASSERT_EQ(Page->Scripts.size(), 1);
    EXPECT_TRUE(Page->Scripts[0].contains(QLatin1String("--editor-font")));
    EXPECT_TRUE(Page->Scripts[0].contains(QLatin1String("NeedsReload")));
    ASSERT_EQ(Page->Names(), QStringList{QStringLiteral("add_response")});
    EXPECT_TRUE(Page->Sent[0].second.contains(QLatin1String("<strong>there</strong>")));
    EXPECT_FALSE(Page->Sent[0].second.contains(QLatin1String("<script")));
    // Page data that is no command is ignored.
    for (const char* junk : {"", "[]", "{\"text\":\"x\"}", "{\"command\":3}", "not json"})
        Panel->ExecutePageCommand(QString::fromLatin1(junk));
}

// A chat with a chat-completions endpoint, through the request, the stream and the answer as the
// program runs them: a 15 KB answer streamed in some 260 pieces adds one partial event to the
// history, not each of them, and the saved files stay far below 100 KB; a question with an
// attached file goes out as one user message, so the roles the endpoint sees alternate; a
// question that ended in an error is in the saved conversation after a restart.
TEST_F(AIChatPanelTest, AnEndpointsStreamedAnswersKeepTheHistorySmallAndEveryQuestion) {
    TAIStandIn server;
    ASSERT_TRUE(server.Start());
    TChatStandIn chat(server);
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldEngine = AppSettings.AIEngine;
    const QString engine = QStringLiteral("OpenAI GPT Luna");
    qputenv("HOME", Root.path().toUtf8());
    const auto restore = qScopeGuard([&] {
        CancelCurrentAIRequest();
        SetCompatibleEndpoint(engine, TCompatibleEndpoint());
        AppSettings.AIEngine = oldEngine;
        qputenv("HOME", oldHome);
    });
    TCompatibleEndpoint endpoint;
    endpoint.Address = chat.Address();
    endpoint.Model = QStringLiteral("local-model");
    SetCompatibleEndpoint(engine, endpoint);
    AppSettings.AIEngine = engine;
    Load();
    const auto idle = [] {
        return WaitUntil([] { return !CurrentAIRequest && !AIResultPending; }, 20000);
    };
    const auto ask = [](const QString& Prompt, const QStringList& Files, TAIHistoryMode Mode) {
        SubmitAIRequest(Prompt, Prompt, 0, TPromptMetaAnalysisResult(), false, false, false, Files,
                        {}, Mode);
    };

    // 15 KB in pieces of about 58 characters, each sent on its own.
    QList<TChatPiece> pieces;
    QString answer;
    for (int i = 0; answer.size() < 15 * 1024; ++i) {
        const QString piece = QStringLiteral("Line %1 of the answer, with a few more words.\n\n")
                                  .arg(i, 3, 10, QLatin1Char('0'));
        answer += piece;
        pieces << TChatPiece::Content(piece, 1);
    }
    pieces << TChatPiece::Finish(QStringLiteral("stop"));
    chat.Answer(TChatStandIn::Stream(pieces));
    ask(QStringLiteral("Tell me a long story."), {}, ahmNewConversation);
    ASSERT_TRUE(idle());
    ASSERT_EQ(chat.Requests().size(), 1);
    const auto sentCount = [this](const char* Name) {
        return std::count_if(Page->Sent.begin(), Page->Sent.end(),
                             [Name](const auto& m) { return m.first == QLatin1String(Name); });
    };
    // The page saw the answer grow; the history keeps the last partial and the answer.
    EXPECT_GT(sentCount("add_partial_response"), 50);
    EXPECT_EQ(sentCount("add_response"), 1);
    int partials = 0;
    for (const TAIChatDisplayEvent& e : AIChatHistoryManager().History().DisplayEvents)
        partials += e.Command == QLatin1String("add_partial_response");
    EXPECT_EQ(partials, 1);
    const QString name = AppSettings.AICurrentConversationFile;
    ASSERT_FALSE(name.isEmpty());
    const QString path = ConversationFolder() + name;
    const qsizetype held =
        ReadHistoryUtf8(path).size() + ReadHistoryUtf8(GetApiCompanionFileName(path)).size();
    EXPECT_GT(held, answer.size());
    EXPECT_LT(held, 100 * 1024);

    // A file attached to the next question goes in the question's own user message.
    const QString file = Root.filePath(QStringLiteral("cart.php"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php // the cart\n");
    }
    chat.Answer(TChatStandIn::Stream({TChatPiece::Content(QStringLiteral("It is a cart.")),
                                      TChatPiece::Finish(QStringLiteral("stop"))}));
    ask(QStringLiteral("What is in this file?"), {file}, ahmContinueLast);
    ASSERT_TRUE(idle());
    ASSERT_EQ(chat.Requests().size(), 2);
    const QJsonArray messages =
        QJsonDocument::fromJson(chat.Requests()[1].Body).object().value("messages").toArray();
    QStringList roles;
    for (const QJsonValue& m : messages)
        if (m[QLatin1String("role")].toString() != QLatin1String("tool"))
            roles << m[QLatin1String("role")].toString();
    EXPECT_EQ(roles.join(u',').toStdString(), "system,user,assistant,user");
    const QString last = messages.last()[QLatin1String("content")].toString();
    EXPECT_TRUE(last.contains(QLatin1String("the cart"))) << last.toStdString();
    EXPECT_TRUE(last.endsWith(QLatin1String("What is in this file?"))) << last.toStdString();

    // A question the endpoint fails is saved with the conversation and back after a restart.
    chat.Answer(TChatStandIn::Error(500, R"({"error":{"message":"model crashed"}})"));
    ask(QStringLiteral("Will this one fail?"), {}, ahmContinueLast);
    ASSERT_TRUE(idle());
    ASSERT_EQ(chat.Requests().size(), 3);
    AIChatHistoryManager().Clear();
    SetConversation(TAIMessagesHistory());
    RestoreCurrentConversation();
    EXPECT_EQ(AppSettings.AICurrentConversationFile, name);
    QStringList questions;
    for (const TAIChatDisplayEvent& e : AIChatHistoryManager().History().DisplayEvents)
        if (e.Command.startsWith(QLatin1String("add_question")))
            questions << e.Data;
    ASSERT_EQ(questions.size(), 3) << questions.join(u'|').toStdString();
    EXPECT_TRUE(questions[2].contains(QLatin1String("Will this one fail?")))
        << questions[2].toStdString();
    // The conversation goes on from its last answer.
    EXPECT_EQ(AIConversation.back().role, QStringLiteral("assistant"));
}

// The round's debug lines name the calls by id and tool, never with what the model proposes to
// write or searches for: the debug output goes to the terminal and into logs.
TEST_F(AIChatPanelTest, TheRoundsDebugLinesCarryNamesAndIdsOnly) {
    Load();
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("corvel.ai.round.debug=true"));
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& Text) { lines << Text; });
    const auto restore = qScopeGuard([old] {
        qInstallMessageHandler(old);
        QLoggingCategory::setFilterRules(QString());
        AppSettings.AIToolsWritePermission = 1;
    });
    AppSettings.AIToolsWritePermission = 1;
    Panel->ProcessToolsRequest(QStringLiteral(
        R"([{"id":"call_9","type":"function","function":{"name":"write_entire_file",)"
        R"("arguments":"{\"filename\":\"secret-name.php\",\"content\":\"TOP-SECRET\"}"}}])"));
    Panel->CancelRoundSilently(QStringLiteral("test over"));
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QLatin1String("call_9 write_entire_file"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("TOP-SECRET"))) << all.toStdString();
}

// ---- rendering ----

TEST(AIChatRender, AnAnswersOwnMarkupNeverBecomesMarkup) {
    const char* hostile[] = {
        "<script>alert(1)</script>",
        "<img src=x onerror=alert(1)>",
        "text <b onmouseover=alert(1)>bold</b>",
        "[link](javascript:alert(1))",
        "<quick_response text=\"\"><script>alert(1)</script>\" />",
        "<show_file_to_user_button name=\"a.php\" line=\"1\" onerror=\"alert(1)\" />",
        "<context_request>{\"files\":[{\"path\":\"<img src=x onerror=alert(1)>\"}]}"
        "</context_request>",
        "```php\n<?php echo '<script>alert(1)</script>'; ?>\n```",
    };
    for (const char* text : hostile) {
        const QString html = RenderChatAnswer(QString::fromUtf8(text));
        EXPECT_FALSE(html.contains(QLatin1String("<script"), Qt::CaseInsensitive)) << text;
        EXPECT_FALSE(html.contains(QLatin1String("<img"), Qt::CaseInsensitive)) << text;
        // Text may say anything; no element of the output carries an event attribute.
        static const QRegularExpression handler(QStringLiteral("<[^>]*\\son[a-z]+\\s*="),
                                                QRegularExpression::CaseInsensitiveOption);
        QString tags = html;
        tags.remove(QRegularExpression(QStringLiteral("\"[^\"]*\""))); // attribute values
        EXPECT_FALSE(handler.match(tags).hasMatch()) << text << "\n" << html.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String("javascript:"), Qt::CaseInsensitive)) << text;
    }
}

TEST(AIChatRender, SpecialTagsBecomeDataForThePage) {
    const QString html = RenderChatAnswer(QStringLiteral(
        "See <show_file_to_user_button name=\"src/a.php\" line=\"12\" /> or pick:\n\n"
        "<quick_response text=\"Yes, apply the fix\" /> <quick_response text='Skip &amp; go' />"
        "\n\n<context_request>{\"category\":\"codebase_dependent\",\"files\":[{\"path\":\"a.php\","
        "\"reason\":\"x\"}]}</context_request>\n\n"
        "<div class=\"compression-success\">&#x2714; Conversation summarized</div>"));
    EXPECT_TRUE(html.contains(QLatin1String(
        "<span class=\"chat-tag\" data-tag=\"show_file_to_user_button\" data-name=\"src/a.php\" "
        "data-line=\"12\"></span>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(
        QLatin1String("data-tag=\"quick_response\" data-text=\"Yes, apply the fix\"")));
    EXPECT_TRUE(html.contains(QLatin1String("data-text=\"Skip &amp; go\"")));
    EXPECT_TRUE(html.contains(
        QLatin1String("data-json=\"{&quot;category&quot;:&quot;codebase_dependent&quot;")));
    EXPECT_TRUE(html.contains(QLatin1String("data-tag=\"compression_success\"")));
    // An attribute's markup stays text inside the attribute.
    const QString hostile = RenderChatAnswer(
        QStringLiteral("<quick_response text=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\" />"));
    EXPECT_TRUE(hostile.contains(
        QLatin1String("data-text=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\"")))
        << hostile.toStdString();
    // A token of another rendering is only text.
    const QString forged = RenderChatAnswer(QStringLiteral("Corvel0000000000000000T0Z"));
    EXPECT_TRUE(forged.contains(QLatin1String("Corvel0000000000000000T0Z")));
}

// Tables render as tables; markup the answer writes shows as the text it is, with the words
// around it (cmark dropped it with them); the compression note keeps its check mark.
TEST(AIChatRender, TablesRenderAndWrittenMarkupShowsAsText) {
    const struct {
        const char* Markdown;
        std::vector<const char*> Has;
        std::vector<const char*> HasNot;
    } cases[] = {
        {"| a | b |\n|---|:-:|\n| 1 | *2* |\n",
         {"<table>", "<th>a</th>", "<td>1</td>", "<em>2</em>", "</table>"},
         {"| a |"}},
        {"Wrap it in a <form> tag and close it with </form>.",
         {"Wrap it in a &lt;form&gt; tag and close it with &lt;/form&gt;."},
         {"<form", "raw HTML"}},
        {"Before\n\n<div class=\"x\">\n<b>bold?</b>\n</div>\n\nAfter",
         {"&lt;div class=&quot;x&quot;&gt;<br />", "&lt;b&gt;bold?&lt;/b&gt;", "<p>After</p>"},
         {"<div", "<b>", "raw HTML"}},
        {"| tag | use |\n|---|---|\n| <td> | a cell |\n", {"<td>&lt;td&gt;</td>"}, {}},
        {"<div class=\"compression-success\">\u2714 Conversation summarized</div>",
         {"data-text=\"\u2714 Conversation summarized\""},
         {"&amp;#x2714;"}},
    };
    for (const auto& c : cases) {
        const QString html = RenderChatAnswer(QString::fromUtf8(c.Markdown));
        for (const char* has : c.Has)
            EXPECT_TRUE(html.contains(QString::fromUtf8(has))) << c.Markdown << "\n"
                                                               << html.toStdString();
        for (const char* hasNot : c.HasNot)
            EXPECT_FALSE(html.contains(QString::fromUtf8(hasNot))) << c.Markdown << "\n"
                                                                   << html.toStdString();
    }
}

TEST(AIChatRender, CodeBlocksAreHighlightedIntoStyleSpans) {
    SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + u'/');
    auto data = std::make_unique<TDataMain>();
    InitFileTypeGroups(data->HighlighterLookup());
    const QString html = RenderChatAnswer(
        QStringLiteral("Try:\n\n```php src/x.php\nfunction f($a) { return \"<b>\"; }\n```\n"
                       "\n```text\n<b>plain</b>\n```\n"));
    EXPECT_TRUE(html.contains(QLatin1String("<div class=\"code-block\" data-lang=\"php\" "
                                            "data-file=\"src/x.php\"><pre><code>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("<span class=\"t-php-")));
    EXPECT_TRUE(html.contains(QLatin1String("&lt;b&gt;"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String(
        "<div class=\"code-block\" data-lang=\"text\"><pre><code>&lt;b&gt;plain&lt;/b&gt;"
        "</code></pre></div>")));
    // Code blocks are not wrapped in paragraphs.
    EXPECT_FALSE(html.contains(QLatin1String("<p><div")));
    data.reset();
    InitFileTypeGroups();
}

} // namespace chatpaneltest
