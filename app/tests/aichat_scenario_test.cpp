// The AI Chat in the assembled program against a loopback stand-in of the AI service: View > AI
// Chat opens the panel; a question typed in the chat page goes to the service and its answer
// shows rendered, with the PHP code block highlighted; Script > AI > Simplify on a selection
// sends it at once and opens the Code Preview with the proposal, whose OK puts it in place of
// the selection (label slow: the engine runs).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "assistant/aiaddfile.h"
#include "assistant/aichatpanel.h"
#include "assistant/aichatview.h"
#include "assistant/aicodepreview.h"
#include "assistant/aiprompt.h"
#include "assistant/aiservice.h"
#include "assistant/conversation.h"
#include "commands/aiendpoints.h"
#include "commands/preferencesdialog.h"
#include "commands/preferenceservices.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "tests/support/aiservicestandin.h"
#include "tests/support/aistandin.h"
#include "tests/support/chatstandin.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEngineView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace aichat_scenario {

constexpr int EngineWait = 60000;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// A completed answer of the service: the response and the conversation it ends.
TStandInReply Completed(const QString& Question, const QString& Answer) {
    QJsonObject user{{S("role"), S("user")}, {S("content"), Question}};
    QJsonObject assistant{{S("role"), S("assistant")}, {S("content"), Answer}};
    QJsonArray history{QJsonObject{{S("role"), S("system")}, {S("content"), S("You help.")}}, user,
                       assistant};
    QByteArray extra = "\"history\":" + QJsonDocument(history).toJson(QJsonDocument::Compact);
    return QueueStep(
        {.Status = S("completed"), .Response = Answer, .RemainingCredits = 100, .Extra = extra});
}

class AIChatScenario : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(Server.Start());
        FOld = AppSettings;
        AppSettings.AIServiceAddress = Service.BaseUrl();
        AppSettings.AIEngine = S("OpenAI GPT Luna");
        AppSettings.AIShowPreview = true;
        AITimeScale = 0.01;
        CloseAllTestDocuments();
    }
    void TearDown() override {
        CloseAllTestDocuments();
        AppSettings.AIServiceAddress = FOld.AIServiceAddress;
        AppSettings.AIEngine = FOld.AIEngine;
        AppSettings.AIShowPreview = FOld.AIShowPreview;
        AppSettings.AIToolsReadPermission = FOld.AIToolsReadPermission;
        AITimeScale = 1;
    }
    QWebEngineView* ChatView() {
        auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
        return panel ? panel->findChild<QWebEngineView*>() : nullptr;
    }
    QString Js(const char* Script) { return EvalInPage(ChatView(), S(Script)); }
    TAIStandIn Server;
    TAIServiceStandIn Service{Server};
    TAppSettings FOld;
};

// AI > AI Chat from the editor puts the keys in the chat's input box, also while the page is
// still loading (this row comes first, so the page loads in it): a letter typed then lands in
// the box, and the document is as it was.
TEST_F(AIChatScenario, AIChatFromTheMenuPutsTheKeysInTheChatsInput) {
    TToolPanels* panels = TestProgram().Window().ToolPanels();
    ASSERT_NE(panels, nullptr);
    panels->CloseAIChatPanel();
    const auto closeChat = qScopeGuard([panels] { panels->CloseAIChatPanel(); });
    TChildForm* form = OpenMarked("focus.php", "<?php |echo 1;");
    ASSERT_NE(form, nullptr);
    form->Editor()->setFocus();
    const QString before = MarkedText(form->Editor());
    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->CanPreview(); }, EngineWait));
    QWebEngineView* view = ChatView();
    ASSERT_NE(view, nullptr);
    const auto inView = [view] {
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == view || view->isAncestorOf(focus));
    };
    ASSERT_TRUE(WaitUntil(inView))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    ASSERT_TRUE(WaitUntil([this] {
        return Js("document.activeElement ? document.activeElement.id : ''") == S("input");
    })) << Js("document.activeElement ? document.activeElement.tagName : ''").toStdString();
    TypeText(QApplication::focusWidget(), S("q"));
    EXPECT_TRUE(WaitUntil([this] {
        return Js("document.getElementById('input').value") == S("q");
    })) << Js("document.getElementById('input').value").toStdString();
    EXPECT_EQ(MarkedText(form->Editor()), before);
    Js("(function(){document.getElementById('input').value = ''; return '';})()");
}

TEST_F(AIChatScenario, AQuestionTypedInTheChatIsAnsweredWithHighlightedCode) {
    TToolPanels* panels = TestProgram().Window().ToolPanels();
    ASSERT_NE(panels, nullptr);
    // The AI commands work on a document: one is open.
    TChildForm* form = OpenMarked("chat.php", "<?php |echo 1;");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    ASSERT_TRUE(panels->IsPanelOpen(S("dockPanelAIChat")));
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->CanPreview(); }, EngineWait));

    Service.QueuePrompt(
        S("q1"), {Completed(S("How do I print?"), S("Like this:\n\n```php\necho 'hi';\n```\n"))});
    // Typed into the page's input and sent with Enter.
    Js("(function(){var i = document.getElementById('input'); i.focus(); "
       "i.value = 'How do I print?'; i.dispatchEvent(new KeyboardEvent('keydown', "
       "{key: 'Enter', bubbles: true})); return 'sent';})()");
    ASSERT_TRUE(WaitUntil(
        [this] {
            return Js("String(document.querySelectorAll(\".answer .code-block "
                      "span[class^='t-php-']\").length > 0)") == S("true");
        },
        EngineWait))
        << Js("document.getElementById('conversation').innerHTML").toStdString();
    EXPECT_EQ(Js("document.querySelector('.question .question-text').textContent"),
              S("How do I print?"));
    EXPECT_EQ(Js("document.querySelector('.answer code').textContent"), S("echo 'hi';"));
    EXPECT_EQ(Js("String(document.querySelectorAll('.answer .code-buttons button.insert').length)"),
              S("1"));
    // CORVEL_CHAT_SCREENSHOT=<folder>: the window with the answered chat.
    if (const QByteArray folder = qgetenv("CORVEL_CHAT_SCREENSHOT"); !folder.isEmpty()) {
        RunEventsFor(500);
        TestProgram().Window().grab().save(
            QDir(QString::fromLocal8Bit(folder)).filePath(S("aichat-window.png")));
    }
    // Selecting text in the document tells the chat, which shows that the selection goes along.
    EXPECT_EQ(Js("String(document.getElementById('selection-status').hidden)"), S("true"));
    RunSteps(form->Editor(), S("Shift+End"));
    EXPECT_TRUE(WaitUntil([this] {
        return Js("String(document.getElementById('selection-status').hidden)") == S("false");
    }));
    ASSERT_EQ(Service.Requests(S("ai-prompt")).size(), 1);
    const QJsonObject body =
        QJsonDocument::fromJson(Service.Requests(S("ai-prompt"))[0].Body).object();
    EXPECT_TRUE(QJsonDocument(body).toJson().contains("How do I print?"));
}

TEST_F(AIChatScenario, SimplifyOnASelectionOpensTheCodePreviewWithTheProposal) {
    TChildForm* form = OpenMarked("simplify.php", "<?php\n|if ($a == true) { return true; } "
                                                  "else { return false; }\n");
    ASSERT_NE(form, nullptr);
    RunSteps(form->Editor(), S("Shift+End"));
    ASSERT_FALSE(GetActiveEditor()->SelText().isEmpty());
    Service.QueuePrompt(S("q2"), {Completed(S("simplify"), S("```php\nreturn $a == true;\n```"))});
    // The Code Preview is answered with OK once it shows the proposal.
    QString proposal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&proposal] {
        auto* preview = qobject_cast<TfmAICodePreview*>(QApplication::activeModalWidget());
        if (!preview || !preview->isVisible() || !preview->btnOK->isVisible())
            return;
        proposal = preview->EditorExample->Lines().ToStringList().join(u'\n');
        preview->btnOK->click();
    });
    watch.start(50);
    ASSERT_TRUE(ClickMenuCommand("ActAISimplify"));
    ASSERT_TRUE(WaitUntil([&proposal] { return !proposal.isEmpty(); }, EngineWait));
    watch.stop();
    EXPECT_EQ(proposal, S("return $a == true;"));
    EXPECT_EQ(Service.Requests(S("ai-prompt")).size(), 1);
    EXPECT_TRUE(WaitUntil([form] {
        return form->Editor()->Lines().ToStringList().value(1).startsWith(S("return $a == true;"));
    }));
}

// The chat page's "Add files" (the files a summary asks for again) opens the picker with the
// suggested file checked; OK sends that file's content to the service as a request of its own.
TEST_F(AIChatScenario, AddFilesFromTheChatSendsTheChosenFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(S("cart.php"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php // the cart\n");
    }
    ASSERT_NE(OpenMarked("files.php", "<?php |"), nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->CanPreview(); }, EngineWait));
    Service.QueuePrompt(S("q2"), {Completed(S("files"), S("Noted."))});

    QStringList offered;
    bool closed = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* picker = qobject_cast<TfmAIAddFile*>(QApplication::activeModalWidget());
        if (!picker || closed)
            return;
        closed = true;
        offered = picker->GetSelectedFilesFullPath();
        picker->btnOK->click();
    });
    watch.start();
    const QString command = QString::fromUtf8(
        QJsonDocument(
            QJsonObject{
                {S("command"), S("Add Files")},
                {S("text"),
                 QString::fromUtf8(QJsonDocument(QJsonObject{{S("files"), QJsonArray{QJsonObject{
                                                                              {S("path"), file}}}}})
                                       .toJson(QJsonDocument::Compact))}})
            .toJson(QJsonDocument::Compact));
    EvalInPage(ChatView(),
               S("LarkwellData.Send('Webkit GPT Channel', %1); 'sent'")
                   .arg(QString::fromUtf8(
                            QJsonDocument(QJsonArray{command}).toJson(QJsonDocument::Compact))
                            .mid(1)
                            .chopped(1)));
    ASSERT_TRUE(WaitUntil([&] { return closed; }, EngineWait));
    EXPECT_EQ(offered, QStringList{file});
    ASSERT_TRUE(
        WaitUntil([this] { return !Service.Requests(S("ai-prompt")).isEmpty(); }, EngineWait));
    const QByteArray body = Service.Requests(S("ai-prompt"))[0].Body;
    EXPECT_TRUE(body.contains("the cart")) << body.left(2000).toStdString();
    EXPECT_TRUE(body.contains("\"action\":\"custom\"")) << body.left(2000).toStdString();
    EXPECT_TRUE(AIFilesSent.contains(file));
}

// The model asks to read the open file: the call shows as a card in the chat with Allow and Deny;
// a mouse click on Allow reads the file and sends its content back to the service, whose next
// answer shows in the chat.
TEST_F(AIChatScenario, AReadFileCallShowsACardAndAllowSendsTheFileBack) {
    AppSettings.AIToolsReadPermission = 1;
    TChildForm* form = OpenMarked("tools.php", "<?php |echo 'from the tool';");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->CanPreview(); }, EngineWait));

    const QString calls = S(R"([{"id":"call_7","type":"function","function":{"name":"read_file",)"
                            R"("arguments":"{\"filename\":\"tools.php\"}"}}])");
    const QByteArray toolUse =
        "\"tool_use\":" +
        QJsonDocument(QJsonArray{calls}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    QJsonArray history{
        QJsonObject{{S("role"), S("system")}, {S("content"), S("You help.")}},
        QJsonObject{{S("role"), S("user")}, {S("content"), S("What does tools.php print?")}},
        QJsonObject{{S("role"), S("assistant")},
                    {S("content"), S("Let me look.")},
                    {S("tool_use"), QJsonDocument::fromJson(calls.toUtf8()).array()}}};
    Service.QueuePrompt(
        S("q1"), {QueueStep({.Status = S("completed"),
                             .Response = S("Let me look."),
                             .RemainingCredits = 100,
                             .Extra = toolUse + ",\"history\":" +
                                      QJsonDocument(history).toJson(QJsonDocument::Compact)})});
    // The answer to the tool's result, asked for once Allow is clicked.
    Service.QueuePrompt(S("q2"), {Completed(S("tool result"), S("It prints *from the tool*."))});
    Js("(function(){var i = document.getElementById('input'); i.focus(); "
       "i.value = 'What does tools.php print?'; i.dispatchEvent(new KeyboardEvent('keydown', "
       "{key: 'Enter', bubbles: true})); return 'sent';})()");
    ASSERT_TRUE(WaitUntil(
        [this] {
            return Js("String(document.querySelectorAll('.tool-card button.allow').length)") ==
                   S("1");
        },
        EngineWait))
        << Js("document.getElementById('conversation').innerHTML").toStdString();
    EXPECT_TRUE(panel->HasOpenRound());
    EXPECT_TRUE(Js("document.querySelector('.tool-card .card-title').textContent")
                    .startsWith(S("Read file tools.php")));
    if (const QByteArray folder = qgetenv("CORVEL_CHAT_SCREENSHOT"); !folder.isEmpty()) {
        RunEventsFor(500);
        TestProgram().Window().grab().save(
            QDir(QString::fromLocal8Bit(folder)).filePath(S("aichat-tool-card.png")));
    }

    // A person's click in the middle of the Allow button.
    const QStringList xy =
        Js("(function () { var e = document.querySelector('.tool-card button.allow'); "
           "e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect(); "
           "return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2); "
           "})()")
            .split(u',');
    ASSERT_EQ(xy.size(), 2);
    QWidget* view = ChatView();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint point(xy[0].toInt(), xy[1].toInt());
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);

    ASSERT_TRUE(
        WaitUntil([this] { return Service.Requests(S("ai-prompt")).size() == 2; }, EngineWait));
    const QByteArray body = Service.Requests(S("ai-prompt"))[1].Body;
    EXPECT_TRUE(body.contains("call_7")) << body.left(3000).toStdString();
    EXPECT_TRUE(body.contains("from the tool")) << body.left(3000).toStdString();
    EXPECT_FALSE(panel->HasOpenRound());
    EXPECT_TRUE(WaitUntil(
        [this] {
            return Js("String(document.body.textContent.indexOf('It prints') >= 0)") == S("true");
        },
        EngineWait));
    EXPECT_EQ(Js("String(document.querySelectorAll('.tool-card button').length)"), S("0"));
}

// A model server refusing the key: the chat shows its status and its own message as a sentence,
// not the raw JSON, naming the AI page of Preferences as a link; a person's click on the link
// opens Preferences at that page.
TEST_F(AIChatScenario, AnErrorSaysWhatTheServerSaidAndItsLinkOpensTheAIPreferences) {
    TChatStandIn endpoint(Server);
    endpoint.Answer(TChatStandIn::WrongKey());
    const QString engine = AppSettings.AIEngine;
    SetCompatibleEndpoint(engine, {endpoint.Address(), S("sk-wrong"), S("local-model")});
    const auto restore =
        qScopeGuard([engine] { SetCompatibleEndpoint(engine, TCompatibleEndpoint()); });
    ASSERT_NE(OpenMarked("error.php", "<?php |echo 1;"), nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->CanPreview(); }, EngineWait));
    Js("(function(){var i = document.getElementById('input'); i.focus(); "
       "i.value = 'Why?'; i.dispatchEvent(new KeyboardEvent('keydown', "
       "{key: 'Enter', bubbles: true})); return 'sent';})()");
    ASSERT_TRUE(WaitUntil([&] { return endpoint.Requests().size() == 1; }, EngineWait));
    const char* lastError = "(function(){var e = document.querySelectorAll('.error'); "
                            "return e.length ? e[e.length - 1].textContent : '';})()";
    ASSERT_TRUE(WaitUntil([&] { return Js(lastError).contains(S("401")); }, EngineWait))
        << Js("document.getElementById('conversation').textContent").toStdString();
    EXPECT_EQ(Js(lastError),
              S("Request error. The AI server answered 401 (Unauthorized): Incorrect API key "
                "provided. Check the key on the AI page of Preferences."));

    // A person's click in the middle of the link.
    const QStringList xy =
        Js("(function () { var e = document.querySelectorAll('.error a.preferences-link'); "
           "if (!e.length) return ''; e = e[e.length - 1]; "
           "e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect(); "
           "return Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2); "
           "})()")
            .split(u',');
    ASSERT_EQ(xy.size(), 2);
    QString page;
    bool addressShown = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr) << Modal->metaObject()->className();
        if (QTreeWidgetItem* item = preferences->tvNavigator->currentItem())
            page = item->text(0);
        addressShown = preferences->edAIEndpointAddress->isVisible();
        preferences->reject();
    });
    QWidget* view = ChatView();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint point(xy[0].toInt(), xy[1].toInt());
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    ASSERT_TRUE(WaitUntil([&] { return !page.isEmpty(); }, EngineWait));
    EXPECT_EQ(page, S("AI"));
    EXPECT_TRUE(addressShown);
}

// Tools > Preferences on a new profile, the AI page chosen in its list: the endpoint typed in for
// the engine the page shows (address, key and model) and OK. The chat then asks that endpoint:
// the question typed there reaches it with the key and the model, and its answer shows. (The
// page once showed the list's first engine while none was chosen, the endpoint was kept under
// it, and every request said that no address was set up.)
TEST(AIChatPreferences, TheEndpointSetOnANewProfileAnswersTheChat) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TAIStandIn server;
    ASSERT_TRUE(server.Start());
    TChatStandIn endpoint(server);
    endpoint.ServeModels({S("census-model"), S("other-model")});
    endpoint.Answer(
        TChatStandIn::Stream({TChatPiece::Content(S("Use ")), TChatPiece::Content(S("echo.")),
                              TChatPiece::Finish(S("stop"))}));
    const TAppSettings before = AppSettings;
    QString shown;
    const auto restore = qScopeGuard([&] {
        if (!shown.isEmpty())
            SetCompatibleEndpoint(shown, TCompatibleEndpoint());
        AppSettings.AIEngine = before.AIEngine;
        AppSettings.AIServiceAddress = before.AIServiceAddress;
        CloseAllTestDocuments();
    });
    // A new profile as one was met: no engine stored, no AI service here.
    AppSettings.AIEngine.clear();
    AppSettings.AIServiceAddress.clear();
    ASSERT_NE(OpenMarked("endpoint.php", "<?php |echo 1;"), nullptr);
    shown = SetAIEndpointInPreferences(endpoint.Address(), S("sk-census-key"), S("census-model"));
    ASSERT_FALSE(shown.isEmpty());
    // The engine shown is the one used, and the page asked the endpoint for its models.
    EXPECT_EQ(PlainEngineName(AppSettings.AIEngine), shown);
    EXPECT_FALSE(endpoint.ModelRequests().isEmpty());

    ASSERT_TRUE(ClickMenuCommand("ActAIChat"));
    auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitUntil([panel] { return panel->CanPreview(); }, EngineWait));
    QWebEngineView* view = panel->findChild<QWebEngineView*>();
    const auto js = [view](const char* Script) { return EvalInPage(view, S(Script)); };
    // The home screen names the model in use where the engine's description stood.
    EXPECT_TRUE(WaitUntil([&] {
        return js("document.getElementById('home-title').textContent")
            .contains(S("census-model at ") + endpoint.Address());
    })) << js("document.getElementById('home').textContent").toStdString();
    EXPECT_TRUE(js("document.querySelector('#home-models li.selected').textContent")
                    .contains(S("census-model at ")))
        << js("document.getElementById('home-models').textContent").toStdString();
    js("(function(){var i = document.getElementById('input'); i.focus(); "
       "i.value = 'How do I print?'; i.dispatchEvent(new KeyboardEvent('keydown', "
       "{key: 'Enter', bubbles: true})); return 'sent';})()");
    ASSERT_TRUE(WaitUntil([&] { return endpoint.Requests().size() == 1; }, EngineWait))
        << js("document.getElementById('conversation').textContent").toStdString();
    const TStandInRequest asked = endpoint.Requests()[0];
    EXPECT_EQ(asked.Header("Authorization"), QByteArray("Bearer sk-census-key"));
    const QJsonObject body = QJsonDocument::fromJson(asked.Body).object();
    EXPECT_EQ(body.value(S("model")).toString(), S("census-model"));
    EXPECT_TRUE(asked.Body.contains("How do I print?")) << asked.Body.left(2000).toStdString();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return js("(function(){var a = document.querySelectorAll('.answer'); "
                      "return a.length ? a[a.length - 1].textContent : '';})()")
                .contains(S("Use echo."));
        },
        EngineWait))
        << js("document.getElementById('conversation').textContent").toStdString();
    if (const QByteArray folder = qgetenv("CORVEL_CHAT_SCREENSHOT"); !folder.isEmpty()) {
        RunEventsFor(500);
        TestProgram().Window().grab().save(
            QDir(QString::fromLocal8Bit(folder)).filePath(S("aichat-endpoint-answer.png")));
    }
}

// The chat on an OpenAI-compatible endpoint, as a person meets it: questions typed into the
// chat's input with the keyboard, Abort and New Chat clicked with the mouse.
class AIChatEndpointScenario : public AIChatScenario {
protected:
    void SetUp() override {
        AIChatScenario::SetUp();
        if (IsSkipped())
            return;
        SetCompatibleEndpoint(AppSettings.AIEngine,
                              {Endpoint.Address(), S("sk-chat"), S("chat-model")});
    }
    void TearDown() override {
        if (!IsSkipped())
            SetCompatibleEndpoint(AppSettings.AIEngine, TCompatibleEndpoint());
        if (AIPromptDialog())
            AIPromptDialog()->hide();
        AIChatScenario::TearDown();
    }
    TpnAIChat* OpenChat() {
        if (!ClickMenuCommand("ActAIChat"))
            return nullptr;
        auto* panel = dynamic_cast<TpnAIChat*>(AIChatPanel);
        if (!panel || !WaitUntil([panel] { return panel->CanPreview(); }, EngineWait))
            return nullptr;
        return panel;
    }
    // The chat's input clicked, the text typed and Enter pressed.
    void Ask(const QString& Text) {
        QWidget* view = ChatView();
        ASSERT_TRUE(Click("#input"));
        ASSERT_TRUE(WaitUntil([this, view] {
            const QWidget* focus = QApplication::focusWidget();
            return focus && (focus == view || view->isAncestorOf(focus)) &&
                   Js("document.activeElement ? document.activeElement.id : ''") == S("input");
        }));
        QWidget* target = QApplication::focusWidget();
        TypeText(target, Text);
        ASSERT_TRUE(WaitUntil([&] { return Js("document.getElementById('input').value") == Text; }))
            << Js("document.getElementById('input').value").toStdString() << " / "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        QTest::keyClick(target, Qt::Key_Return);
    }
    // A mouse click in the middle of the element the selector finds.
    bool Click(const char* Selector) {
        const QStringList xy =
            EvalInPage(ChatView(),
                       S("(function () { var e = document.querySelector(\"%1\"); if (!e) "
                         "return ''; e.scrollIntoView({block: 'center'}); var r = "
                         "e.getBoundingClientRect(); return Math.round(r.left + r.width / 2) + "
                         "',' + Math.round(r.top + r.height / 2); })()")
                           .arg(S(Selector)))
                .split(u',');
        if (xy.size() != 2)
            return false;
        QWidget* view = ChatView();
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPoint point(xy[0].toInt(), xy[1].toInt());
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
        return true;
    }
    QString Conversation() { return Js("document.getElementById('conversation').textContent"); }
    TChatStandIn Endpoint{Server};
};

// A message typed in the chat whose answer is an error stays in the chat: the AI Prompt dialog,
// which holds an older prompt of its own, does not come back (it came back on every error and
// Abort). The question stays editable. The next question, answered, goes on in the same chat:
// the first question and its error stay above it (the chat was cleared, as for a new
// conversation, since nothing had been answered yet).
TEST_F(AIChatEndpointScenario, AChatMessageAnsweredWithAnErrorLeavesTheDialogClosed) {
    ASSERT_NE(OpenMarked("dialog.php", "<?php |echo 1;"), nullptr);
    ShowAIPromptDialog(0);
    ASSERT_NE(AIPromptDialog(), nullptr);
    ASSERT_TRUE(WaitUntil([] { return AIPromptDialog()->isVisible(); }));
    TypeText(AIPromptDialog()->edQuery, S("an older prompt"));
    QTest::keyClick(AIPromptDialog(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([] { return !AIPromptDialog() || !AIPromptDialog()->isVisible(); }));
    ASSERT_NE(OpenChat(), nullptr);

    Endpoint.Answer(TChatStandIn::Error(500, "{\"error\":{\"message\":\"boom\"}}"));
    Ask(S("Why does it fail?"));
    ASSERT_TRUE(WaitUntil(
        [this] { return Js("String(document.querySelectorAll('.error').length)") == S("1"); },
        EngineWait))
        << Conversation().toStdString();
    RunEventsFor(300);
    EXPECT_EQ(Endpoint.Requests().size(), 1);
    EXPECT_TRUE(!AIPromptDialog() || !AIPromptDialog()->isVisible());
    EXPECT_EQ(Js("document.querySelector('.question .question-text').textContent"),
              S("Why does it fail?"));
    EXPECT_EQ(Js("String(document.querySelectorAll('.question button.edit').length)"), S("1"));

    Endpoint.Answer(TChatStandIn::Stream(
        {TChatPiece::Content(S("It works now.")), TChatPiece::Finish(S("stop"))}));
    Ask(S("And now?"));
    ASSERT_TRUE(
        WaitUntil([this] { return Conversation().contains(S("It works now.")); }, EngineWait))
        << Conversation().toStdString();
    EXPECT_EQ(Js("Array.from(document.querySelectorAll('.question .question-text'))"
                 ".map(function (e) { return e.textContent; }).join('|')"),
              S("Why does it fail?|And now?"));
    EXPECT_EQ(Js("String(document.querySelectorAll('.error').length)"), S("1"));
    EXPECT_TRUE(Conversation().contains(S("boom"))) << Conversation().toStdString();
    ASSERT_EQ(Endpoint.Requests().size(), 2);
}

// After a first answer, an answer aborted in the middle of its thought, then a new question: the
// new thought and answer get boxes of their own, the old thought keeps what it held, and the
// tokens the endpoint counted for the answer show. New Chat then starts over: the chat shows its
// home screen and the next question goes without the old conversation.
TEST_F(AIChatEndpointScenario, AnAbortedThoughtThenANewAnswerThenNewChat) {
    ASSERT_NE(OpenMarked("thought.php", "<?php |echo 1;"), nullptr);
    ASSERT_NE(OpenChat(), nullptr);
    Endpoint.Answer(TChatStandIn::Stream(
        {TChatPiece::Content(S("The first answer.")), TChatPiece::Finish(S("stop"))}));
    Ask(S("First question"));
    ASSERT_TRUE(
        WaitUntil([this] { return Conversation().contains(S("The first answer.")); }, EngineWait))
        << Conversation().toStdString();
    Endpoint.Answer(TChatStandIn::Stream({TChatPiece::Reasoning(S("weighing the first")),
                                          TChatPiece::Content(S("never shown"), 30000)}));
    Ask(S("Aborted question"));
    ASSERT_TRUE(WaitUntil(
        [this] {
            return Js("(function(){var t = document.querySelector('.thought .thought-text'); "
                      "return t ? t.textContent : '';})()") == S("weighing the first");
        },
        EngineWait))
        << Conversation().toStdString();
    ASSERT_TRUE(WaitUntil(
        [this] { return Js("String(document.getElementById('waiting').hidden)") == S("false"); }));
    ASSERT_TRUE(Click("#abort"));
    ASSERT_TRUE(WaitUntil(
        [this] { return Js("String(document.querySelectorAll('.error').length)") == S("1"); },
        EngineWait))
        << Conversation().toStdString();

    Endpoint.Answer(TChatStandIn::Stream(
        {TChatPiece::Reasoning(S("weighing ")), TChatPiece::Reasoning(S("the second")),
         TChatPiece::Content(S("The second ")), TChatPiece::Content(S("answer.")),
         TChatPiece::Finish(S("stop")),
         TChatPiece::Raw("{\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"choices\":[],"
                         "\"usage\":{\"prompt_tokens\":321,\"completion_tokens\":12,"
                         "\"total_tokens\":333}}")}));
    Ask(S("Second question"));
    ASSERT_TRUE(WaitUntil(
        [this] {
            return Js("(function(){var a = document.querySelectorAll('.answer:not(.partial)'); "
                      "return a.length ? a[a.length - 1].textContent : '';})()")
                .contains(S("The second answer."));
        },
        EngineWait))
        << Conversation().toStdString();
    EXPECT_EQ(Js("Array.prototype.map.call(document.querySelectorAll('.thought .thought-text'), "
                 "function (t) { return t.textContent; }).join('|')"),
              S("weighing the first|weighing the second"))
        << Js("Array.prototype.map.call(document.querySelectorAll('#conversation > *'), "
              "function (b) { return b.className + ':' + b.textContent; }).join('\\n')")
               .toStdString();
    EXPECT_EQ(Js("Array.prototype.map.call(document.querySelectorAll('.thought summary'), "
                 "function (t) { return t.textContent; }).join('|')"),
              S("Thought|Thought"));
    EXPECT_FALSE(Conversation().contains(S("never shown")));
    EXPECT_TRUE(WaitUntil([this] {
        return Js("document.getElementById('usage').textContent") ==
               S("Last answer: 321 tokens in, 12 out");
    })) << Js("document.getElementById('usage').textContent").toStdString();
    ASSERT_EQ(Endpoint.Requests().size(), 3);
    const QJsonObject asked = QJsonDocument::fromJson(Endpoint.Requests()[2].Body).object();
    EXPECT_TRUE(asked.value(S("stream_options")).toObject().value(S("include_usage")).toBool());

    ASSERT_TRUE(Click("#new-chat"));
    ASSERT_TRUE(WaitUntil(
        [this] { return Js("String(document.getElementById('home').hidden)") == S("false"); }));
    EXPECT_EQ(Js("String(document.getElementById('conversation').children.length)"), S("0"));
    EXPECT_EQ(Js("String(document.getElementById('usage').hidden)"), S("true"));
    Endpoint.Answer(
        TChatStandIn::Stream({TChatPiece::Content(S("Fresh.")), TChatPiece::Finish(S("stop"))}));
    Ask(S("Third question"));
    ASSERT_TRUE(WaitUntil([this] { return Endpoint.Requests().size() == 4; }, EngineWait));
    const QByteArray fresh = Endpoint.Requests()[3].Body;
    EXPECT_TRUE(fresh.contains("Third question"));
    EXPECT_FALSE(fresh.contains("Second question")) << fresh.left(3000).toStdString();
    EXPECT_FALSE(fresh.contains("The first answer.")) << fresh.left(3000).toStdString();
    EXPECT_FALSE(fresh.contains("The second answer.")) << fresh.left(3000).toStdString();
    EXPECT_TRUE(WaitUntil([this] { return Conversation().contains(S("Fresh.")); }, EngineWait));
}

} // namespace aichat_scenario
