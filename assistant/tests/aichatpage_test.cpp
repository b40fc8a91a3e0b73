// The AI Chat panel on the real engine with its page laid out beside the tests: messages posted
// before the page loaded show after it in order; an answer's own script, event attributes and
// hostile tag attributes run nothing; quick replies, file buttons and code block buttons send
// their commands; a web link opens on the desktop and the chat page stays; a reload shows the
// recorded conversation once. CORVEL_CHAT_SCREENSHOT=<folder> saves the chat light and dark.
#include "assistant/aichatpanel.h"
#include "assistant/airequestqueue.h"
#include "assistant/aiservice.h"
#include "assistant/chathistory.h"
#include "assistant/conversation.h"
#include "editor/model/easyparserstyles.h"
#include "foundation/registryapi.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/highlighterstyles.h"
#include "tests/support/eventwait.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace chatpagetest {

// The real page, with every command it sends kept.
class TRecordedWebPage : public TAIChatPage {
public:
    explicit TRecordedWebPage(QWidget* Parent) : FInner(MakeAIChatWebPage(Parent)) {
        FInner->OnLoaded = [this] {
            ++LoadCount;
            if (OnLoaded)
                OnLoaded();
        };
        FInner->OnCommand = [this](const QString& Data) {
            Commands << QJsonDocument::fromJson(Data.toUtf8()).object();
            if (OnCommand)
                OnCommand(Data);
        };
        FInner->OnRefusedNavigation = [this](const QUrl& Url, bool Clicked) {
            if (OnRefusedNavigation)
                OnRefusedNavigation(Url, Clicked);
        };
    }
    QWidget* Widget() override { return FInner->Widget(); }
    bool Exists() const override { return FInner->Exists(); }
    void Load(const QUrl& Url) override { FInner->Load(Url); }
    void SendMessage(const QString& Name, const QString& Data) override {
        FInner->SendMessage(Name, Data);
    }
    void RunScript(const QString& Script) override { FInner->RunScript(Script); }
    QWebEnginePage* WebPage() { return static_cast<QWebEngineView*>(Widget())->page(); }
    QList<QJsonObject> Commands;
    int LoadCount = 0;

private:
    std::unique_ptr<TAIChatPage> FInner;
};

QVariant RunInPage(QWebEnginePage* Page, const QString& Script) {
    QVariant result;
    bool done = false;
    Page->runJavaScript(Script, [&](const QVariant& Value) {
        result = Value;
        done = true;
    });
    WaitUntil([&] { return done; });
    return result;
}

class AIChatPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        SetProgramFolder(QDir::currentPath() + u'/');
        ASSERT_TRUE(QFile::exists(QStringLiteral("scripts/aichat/chat.htm")))
            << "the chat page is not laid out beside the tests (target corvel-aichatpage)";
        FRegistry = RegistryFileName;
        FConfig = qgetenv("XDG_CONFIG_HOME");
        RegistryFileName = Root.filePath(QStringLiteral("registry.dat"));
        qputenv("XDG_CONFIG_HOME", Root.filePath(QStringLiteral("config")).toLocal8Bit());
        PortableMode = false;
        InitAppFolders();
        Reset();
        Data = std::make_unique<TDataMain>();
        InitFileTypeGroups(Data->HighlighterLookup());
        auto page = std::make_unique<TRecordedWebPage>(nullptr);
        Page = page.get();
        Panel = std::make_unique<TpnAIChat>(nullptr, std::move(page));
        Panel->resize(560, 760);
        Panel->show();
    }
    void TearDown() override {
        Panel.reset();
        Data.reset();
        InitFileTypeGroups();
        Reset();
        DarkInterfaceActive = false;
        RegistryFileName = FRegistry;
        qputenv("XDG_CONFIG_HOME", FConfig);
    }
    static void Reset() {
        AppSettings.AICurrentConversationFile.clear();
        AIChatHistoryManager().Clear();
        AIChatHistoryManager().StopRecording();
        SetConversation(TAIMessagesHistory());
        ClearAIRequestQueue();
        AIResponseTagsBusy = false;
    }
    QVariant Js(const QString& Script) { return RunInPage(Page->WebPage(), Script); }
    bool Loaded() {
        return WaitUntil([this] { return Panel->CanPreview(); }, 30000);
    }
    // Waits until Script is true in the page.
    bool PageHas(const QString& Script) {
        return WaitUntil([&] { return Js(Script).toBool(); }, 10000);
    }
    void Shot(const QString& Name) {
        const QByteArray folder = qgetenv("CORVEL_CHAT_SCREENSHOT");
        if (folder.isEmpty())
            return;
        RunEventsFor(500);
        Panel->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(Name));
    }
    QTemporaryDir Root;
    QString FRegistry;
    QByteArray FConfig;
    std::unique_ptr<TDataMain> Data;
    TRecordedWebPage* Page = nullptr;
    std::unique_ptr<TpnAIChat> Panel;
};

TEST_F(AIChatPage, MessagesBeforeTheLoadShowInOrderAfterIt) {
    Panel->AddAIChatQuestion(QStringLiteral("first <b>question</b>"), true);
    Panel->AddAIChatResponse(QStringLiteral("The **answer**."));
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.box').length == 2")));
    EXPECT_EQ(Js(QStringLiteral("document.querySelector('.question .question-text').textContent"))
                  .toString(),
              QStringLiteral("first <b>question</b>"));
    EXPECT_EQ(Js(QStringLiteral("document.querySelector('.answer strong').textContent")).toString(),
              QStringLiteral("answer"));
    EXPECT_EQ(Js(QStringLiteral("document.querySelector('.box').className")).toString(),
              QStringLiteral("box question"));
}

TEST_F(AIChatPage, AnAnswerRunsNothingOfItsOwn) {
    ASSERT_TRUE(Loaded());
    Js(QStringLiteral("window.pwned = 0; 1"));
    Panel->AddAIChatResponse(QStringLiteral(
        "<script>window.pwned = 1</script>\n\n<img src=x onerror=\"window.pwned = 2\">\n\n"
        "<quick_response text=\"&quot;&gt;&lt;img src=x onerror=window.pwned=3&gt;\" />\n\n"
        "<show_file_to_user_button name=\"&lt;img src=x onerror=window.pwned=4&gt;\" line=\"1\" />"
        "\n\n<context_request>{\"files\":[{\"path\":\"<img src=x onerror=window.pwned=5>\"}]}"
        "</context_request>\n\n[x](javascript:window.pwned=6) done"));
    Panel->AddAIChatError(QStringLiteral("<img src=x onerror=\"window.pwned = 7\">"));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.error').length == 1")));
    RunEventsFor(300);
    Js(QStringLiteral("var a = document.querySelector('.answer a'); if (a) a.click(); 1"));
    RunEventsFor(300);
    EXPECT_EQ(Js(QStringLiteral("window.pwned")).toInt(), 0);
    EXPECT_EQ(
        Js(QStringLiteral("document.querySelectorAll('img, script:not([src])').length")).toInt(),
        0);
    // The tags' hostile attributes came out as text on their buttons.
    EXPECT_TRUE(Js(QStringLiteral("document.querySelector('.quick-response').textContent"))
                    .toString()
                    .contains(QLatin1String("onerror")))
        << Js(QStringLiteral("document.querySelector('.answer').innerHTML"))
               .toString()
               .toStdString();
}

TEST_F(AIChatPage, QuickRepliesFileAndCodeButtonsSendTheirCommands) {
    ASSERT_TRUE(Loaded());
    Panel->AddAIChatResponse(
        QStringLiteral("Open <show_file_to_user_button name=\"src/a.php\" line=\"12\" /> and:\n\n"
                       "```php\necho 1;\n```\n\n<quick_response text=\"Yes, apply the fix\" />"));
    ASSERT_TRUE(PageHas(QStringLiteral("!!document.querySelector('.quick-response')")));
    Page->Commands.clear();
    AIResponseTagsBusy = true; // a request runs: what is sent waits in the queue
    Js(QStringLiteral("document.querySelector('.quick-response').click(); 1"));
    Js(QStringLiteral("document.querySelector('.code-block button.insert').click(); 1"));
    ASSERT_TRUE(WaitUntil([this] { return Page->Commands.size() >= 2; }));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("command")).toString(),
              QStringLiteral("SendMessage"));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("Yes, apply the fix"));
    EXPECT_EQ(Page->Commands[1].value(QStringLiteral("command")).toString(),
              QStringLiteral("InsertText"));
    EXPECT_EQ(Page->Commands[1].value(QStringLiteral("text")).toString(),
              QStringLiteral("echo 1;"));
    {
        QMutexLocker lock(&AIRequestLock);
        ASSERT_EQ(AIRequestQueue.size(), 1u);
        EXPECT_EQ(AIRequestQueue[0].Prompt, QStringLiteral("Yes, apply the fix"));
        EXPECT_EQ(AIRequestQueue[0].Action, 100);
    }
    // The file button names the file and its line (the program says it cannot find it).
    Page->Commands.clear();
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);
    Js(QStringLiteral("document.querySelector('.file-button').click(); 1"));
    ASSERT_TRUE(WaitUntil([this] { return !Page->Commands.isEmpty(); }));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("command")).toString(),
              QStringLiteral("ShowFileToUser"));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("src/a.php|12"));
    // The highlighted code takes its colours from the editor's styles.
    EXPECT_TRUE(Js(QStringLiteral("getComputedStyle(document.documentElement)"
                                  ".getPropertyValue('--editor-font').length > 0"))
                    .toBool());
    EXPECT_GT(Js(QStringLiteral("document.querySelectorAll(\".code-block span[class^='t-php-']\")"
                                ".length"))
                  .toInt(),
              0);
}

TEST_F(AIChatPage, AWebLinkOpensOnTheDesktopAndThePageStays) {
    QList<QUrl> opened;
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url;
        return true;
    });
    ASSERT_TRUE(Loaded());
    Panel->AddAIChatResponse(QStringLiteral("See [the manual](https://example.org/manual)."));
    ASSERT_TRUE(PageHas(QStringLiteral("!!document.querySelector('.answer a')")));
    Js(QStringLiteral("document.querySelector('.answer a').click(); 1"));
    const bool went = WaitUntil([&opened] { return !opened.isEmpty(); });
    SetDesktopUrlOpener(nullptr);
    ASSERT_TRUE(went);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/manual")));
    RunEventsFor(200);
    EXPECT_TRUE(Js(QStringLiteral("!!document.querySelector('.answer a')")).toBool());
    EXPECT_EQ(Page->LoadCount, 1);
}

TEST_F(AIChatPage, AReloadShowsTheRecordedConversationOnce) {
    ASSERT_TRUE(Loaded());
    AIChatHistoryManager().StartRecording();
    Panel->AddAIChatQuestion(QStringLiteral("What is 2+2?"), true);
    Panel->AddAIChatResponse(QStringLiteral("It is **4**."));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.box').length == 2")));
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"NeedsReload\"}"));
    ASSERT_TRUE(WaitUntil([this] { return Page->LoadCount == 2 && Panel->CanPreview(); }, 30000));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.box').length >= 2")));
    RunEventsFor(300);
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('.question').length")).toInt(), 1);
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('.answer').length")).toInt(), 1);
    EXPECT_TRUE(Js(QStringLiteral("document.getElementById('home').hidden")).toBool());
}

TEST_F(AIChatPage, LightAndDarkPictures) {
    for (const bool dark : {false, true}) {
        DarkInterfaceActive = dark;
        // The highlighters in the mode's colours, as the program sets them.
        for (const char* name : {"PHPParser", "HTMLParser", "CSSParser", "JSParser"})
            if (TEasyEditorParser* parser = Data->ParserByName(QString::fromLatin1(name))) {
                Data->InitParserScript(parser);
                ApplyDefaultHighlighterStyles(*parser, QString::fromLatin1(name), dark);
            }
        if (dark) {
            Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"NeedsReload\"}"));
            ASSERT_TRUE(
                WaitUntil([this] { return Page->LoadCount == 2 && Panel->CanPreview(); }, 30000));
        } else {
            ASSERT_TRUE(Loaded());
        }
        Panel->ClearAIChat();
        Panel->AddToolsStatus();
        Panel->AddAIChatQuestion(QStringLiteral("How do I read a file line by line?"), true);
        Panel->AddAIChatThought(QStringLiteral("The user wants a PHP example."));
        Panel->AddAIChatResponse(QStringLiteral(
            "Use `fopen` and `fgets` (see <show_file_to_user_button name=\"src/io.php\" "
            "line=\"3\" />):\n\n```php\n<?php\n$h = fopen('data.txt', 'r'); // open\nwhile "
            "(($line = fgets($h)) !== false) {\n    echo trim($line), \"\\n\";\n}\nfclose($h);"
            "\n```\n\nShall I add error handling?\n\n<quick_response text=\"Yes, add error "
            "handling\" /> <quick_response text=\"No, thanks\" />"));
        Panel->AddAIChatError(QStringLiteral("Request error. The service did not answer."));
        ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.error').length == 1")));
        EXPECT_EQ(Js(QStringLiteral("document.body.classList.contains('dark-mode')")).toBool(),
                  dark);
        Shot(dark ? QStringLiteral("aichat-dark.png") : QStringLiteral("aichat-light.png"));
    }
}

} // namespace chatpagetest
