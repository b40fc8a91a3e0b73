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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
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
    // Wraps the page MakeAIChatWebPage builds and puts itself between it and the panel. The inner
    // callbacks are taken here; this object's own OnLoaded, OnCommand and OnRefusedNavigation are
    // looked up when an event comes, so the panel may set them after construction and an unset one
    // is skipped.
    explicit TRecordedWebPage(QWidget* Parent) : FInner(MakeAIChatWebPage(Parent)) {
        FInner->OnLoaded = [this] {
            // Counted before the event is passed on. The reload tests wait for a count of 2, which
            // tells the second load from the first.
            ++LoadCount;
            if (OnLoaded)
                OnLoaded();
        };
        FInner->OnCommand = [this](const QString& Data) {
            // Recorded before the panel handles it, so a test sees the command even while its
            // handler is still busy, for example with a modal message. Data that is no JSON object
            // is kept as an empty object and still takes a place in the list.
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
    // The cast is unchecked: it relies on the inner page's widget being a QWebEngineView. Scripts
    // run on this page directly, past the panel.
    QWebEnginePage* WebPage() { return static_cast<QWebEngineView*>(Widget())->page(); }
    // Commands in order of arrival, whoever caused them. Tests that look at an index clear the
    // list right before they click, so that entry 0 is the answer to that click.
    QList<QJsonObject> Commands;
    int LoadCount = 0;

private:
    // Declared last and so destroyed first: the command list and the load count outlive the inner
    // page whose callbacks write to them.
    std::unique_ptr<TAIChatPage> FInner;
};

// Makes the asynchronous runJavaScript look like a plain call: the value arrives in a callback
// through the event loop, so the function waits until the callback has set done. The value is that
// of the script's last expression, so scripts run for their effect end in a plain 1.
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

// Gives each test its own registry file, config folder, TDataMain and chat panel over a real web
// page. The chat's global state is reset before and after, because history, queue and conversation
// belong to the process and would carry over from one test to the next.
class AIChatPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        // The program folder is the current directory, with a trailing slash. The check below uses
        // a relative path and so looks in the same place: the tests must be started from the
        // folder that holds scripts/aichat.
        SetProgramFolder(QDir::currentPath() + u'/');
        ASSERT_TRUE(QFile::exists(QStringLiteral("scripts/aichat/chat.htm")))
            << "the chat page is not laid out beside the tests (target corvel-aichatpage)";
        // The process-wide registry name and config variable are remembered for TearDown, then
        // pointed into the temporary folder before InitAppFolders and TDataMain run, so that what
        // these look up there is not the user's own.
        FRegistry = RegistryFileName;
        FConfig = qgetenv("XDG_CONFIG_HOME");
        RegistryFileName = Root.filePath(QStringLiteral("registry.dat"));
        qputenv("XDG_CONFIG_HOME", Root.filePath(QStringLiteral("config")).toLocal8Bit());
        PortableMode = false;
        InitAppFolders();
        Reset();
        Data = std::make_unique<TDataMain>();
        // Needs Data to exist, since the file types get their highlighters through its lookup.
        // TearDown calls it again without a lookup once Data is gone.
        InitFileTypeGroups(Data->HighlighterLookup());
        auto page = std::make_unique<TRecordedWebPage>(nullptr);
        // The raw pointer has to be taken before the move in the next line empties the unique_ptr.
        // From then on the panel owns the page and Page is good for as long as Panel lives.
        Page = page.get();
        Panel = std::make_unique<TpnAIChat>(nullptr, std::move(page));
        // The page needs a real size and a shown widget: mouse clicks are aimed at coordinates of
        // its layout, and the pictures are grabbed from the panel. Loading is not waited for here;
        // tests do that with Loaded(), so one of them can post messages before it.
        Panel->resize(560, 760);
        Panel->show();
    }
    void TearDown() override {
        // Undone in reverse order of SetUp: the panel goes first, together with the web page it
        // owns, while Data and the file types it was built on still exist.
        Panel.reset();
        Data.reset();
        InitFileTypeGroups();
        Reset();
        DarkInterfaceActive = false;
        RegistryFileName = FRegistry;
        qputenv("XDG_CONFIG_HOME", FConfig);
    }
    // Returns the chat's globals to an empty, idle state. It also cleans up after tests that leave
    // something behind, such as a running recording, or the queued prompt and busy flag of the
    // quick reply test.
    static void Reset() {
        AppSettings.AICurrentConversationFile.clear();
        AIChatHistoryManager().Clear();
        AIChatHistoryManager().StopRecording();
        SetConversation(TAIMessagesHistory());
        ClearAIRequestQueue();
        AIResponseTagsBusy = false;
    }
    QVariant Js(const QString& Script) { return RunInPage(Page->WebPage(), Script); }
    // True once the panel reports that its page can take content, false after 30 seconds.
    // CanPreview can still be true from an earlier load, so the tests that reload check LoadCount
    // as well.
    bool Loaded() {
        return WaitUntil([this] { return Panel->CanPreview(); }, 30000);
    }
    // Waits until Script is true in the page.
    bool PageHas(const QString& Script) {
        // Messages reach the page asynchronously, so tests wait here for their effect before they
        // read details with Js. The script is run again and again and must therefore change
        // nothing. One that throws because its element is not there yet yields no value, counts as
        // false and is tried again.
        return WaitUntil([&] { return Js(Script).toBool(); }, 10000);
    }
    // Does nothing unless CORVEL_CHAT_SCREENSHOT names a folder, so an ordinary run neither waits
    // nor writes pictures.
    void Shot(const QString& Name) {
        const QByteArray folder = qgetenv("CORVEL_CHAT_SCREENSHOT");
        if (folder.isEmpty())
            return;
        // The page is painted some time after its DOM has changed; grabbing at once could catch
        // the previous picture.
        RunEventsFor(500);
        Panel->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(Name));
    }
    QTemporaryDir Root;
    QString FRegistry;
    QByteArray FConfig;
    std::unique_ptr<TDataMain> Data;
    // Not owned: the panel holds the page. Kept to reach the recorded commands, the load count and
    // the web page behind the panel.
    TRecordedWebPage* Page = nullptr;
    std::unique_ptr<TpnAIChat> Panel;
};

// Both messages are posted before Loaded() is waited for, so they have to be held back and
// delivered after the load. The checks also tell the two kinds of text apart: a question is shown
// as typed, an answer is rendered from Markdown.
TEST_F(AIChatPage, MessagesBeforeTheLoadShowInOrderAfterIt) {
    Panel->AddAIChatQuestion(QStringLiteral("first <b>question</b>"), true);
    Panel->AddAIChatResponse(QStringLiteral("The **answer**."));
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.box').length == 2")));
    // textContent still contains the tags, so they were inserted as characters. Had they been
    // parsed as markup, the text would read "first question".
    EXPECT_EQ(Js(QStringLiteral("document.querySelector('.question .question-text').textContent"))
                  .toString(),
              QStringLiteral("first <b>question</b>"));
    EXPECT_EQ(Js(QStringLiteral("document.querySelector('.answer strong').textContent")).toString(),
              QStringLiteral("answer"));
    // querySelector returns the first match in document order, so this checks that the question
    // stands before the answer.
    EXPECT_EQ(Js(QStringLiteral("document.querySelector('.box').className")).toString(),
              QStringLiteral("box question"));
}

TEST_F(AIChatPage, AnAnswerRunsNothingOfItsOwn) {
    ASSERT_TRUE(Loaded());
    // Starts at 0, and each snippet below would write a number of its own, 1 to 7. If one of them
    // runs, the value found at the end tells which: 3 is the quick reply's text, 6 the javascript
    // link.
    Js(QStringLiteral("window.pwned = 0; 1"));
    Panel->AddAIChatResponse(QStringLiteral(
        "<script>window.pwned = 1</script>\n\n<img src=x onerror=\"window.pwned = 2\">\n\n"
        "<quick_response text=\"&quot;&gt;&lt;img src=x onerror=window.pwned=3&gt;\" />\n\n"
        "<show_file_to_user_button name=\"&lt;img src=x onerror=window.pwned=4&gt;\" line=\"1\" />"
        "\n\n<context_request>{\"files\":[{\"path\":\"<img src=x onerror=window.pwned=5>\"}]}"
        "</context_request>\n\n[x](javascript:window.pwned=6) done"));
    Panel->AddAIChatError(QStringLiteral("<img src=x onerror=\"window.pwned = 7\">"));
    // The error was posted after the answer, so once its box is there the answer has been drawn
    // too.
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.error').length == 1")));
    // A broken image reports its error only after the attempt to load it, so a handler would run
    // later than the insertion. Checking the number at once would prove nothing.
    RunEventsFor(300);
    // The page may drop the javascript link altogether or keep it as a link without effect; the
    // test accepts both and clicks it only if it is there.
    Js(QStringLiteral("var a = document.querySelector('.answer a'); if (a) a.click(); 1"));
    RunEventsFor(300);
    EXPECT_EQ(Js(QStringLiteral("window.pwned")).toInt(), 0);
    // The page's own scripts are loaded with a src attribute, so an inline script could only come
    // from the messages. The same goes for images.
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
    // Drops what the page sent while loading, so that entries 0 and 1 below are the two clicks.
    Page->Commands.clear();
    AIResponseTagsBusy = true; // a request runs: what is sent waits in the queue
    Js(QStringLiteral("document.querySelector('.quick-response').click(); 1"));
    Js(QStringLiteral("document.querySelector('.code-block button.insert').click(); 1"));
    // The clicks return before their commands have reached the program. The commands arrive in the
    // order of the clicks, which the indices below rely on.
    ASSERT_TRUE(WaitUntil([this] { return Page->Commands.size() >= 2; }));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("command")).toString(),
              QStringLiteral("SendMessage"));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("Yes, apply the fix"));
    EXPECT_EQ(Page->Commands[1].value(QStringLiteral("command")).toString(),
              QStringLiteral("InsertText"));
    // The code goes to the editor without its fences and without the line break in front of the
    // closing one.
    EXPECT_EQ(Page->Commands[1].value(QStringLiteral("text")).toString(),
              QStringLiteral("echo 1;"));
    {
        // The queue is read under its lock. The inner block gives the lock back before the next
        // button is clicked, so it is not held while that command is handled.
        QMutexLocker lock(&AIRequestLock);
        ASSERT_EQ(AIRequestQueue.size(), 1u);
        EXPECT_EQ(AIRequestQueue[0].Prompt, QStringLiteral("Yes, apply the fix"));
        EXPECT_EQ(AIRequestQueue[0].Action, 100);
    }
    // The file button names the file and its line (the program says it cannot find it).
    Page->Commands.clear();
    // The program answers the next command with a modal message, which runs an event loop of its
    // own and would hold the test until somebody closed it. The timer keeps firing inside that
    // loop and closes whatever modal window is active.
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
    // Name and line travel in one string, separated by a bar: name="src/a.php" and line="12"
    // become "src/a.php|12".
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("src/a.php|12"));
    // The highlighted code takes its colours from the editor's styles.
    EXPECT_TRUE(Js(QStringLiteral("getComputedStyle(document.documentElement)"
                                  ".getPropertyValue('--editor-font').length > 0"))
                    .toBool());
    // At least one span must carry a PHP token class. The selector compares the start of the class
    // attribute, so the token class has to come first in it.
    EXPECT_GT(Js(QStringLiteral("document.querySelectorAll(\".code-block span[class^='t-php-']\")"
                                ".length"))
                  .toInt(),
              0);
}

TEST_F(AIChatPage, AWebLinkOpensOnTheDesktopAndThePageStays) {
    QList<QUrl> opened;
    // Stands in for the desktop, so no browser is started. Returning true reports the link as
    // opened.
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url;
        return true;
    });
    ASSERT_TRUE(Loaded());
    Panel->AddAIChatResponse(QStringLiteral("See [the manual](https://example.org/manual)."));
    ASSERT_TRUE(PageHas(QStringLiteral("!!document.querySelector('.answer a')")));
    Js(QStringLiteral("document.querySelector('.answer a').click(); 1"));
    const bool went = WaitUntil([&opened] { return !opened.isEmpty(); });
    // The opener writes into the local list opened, so it is taken back before the next check,
    // which leaves the test at once when it fails.
    SetDesktopUrlOpener(nullptr);
    ASSERT_TRUE(went);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/manual")));
    // Time in which a navigation of the chat page itself would show. The answer must then still be
    // there and the load count still 1, the first load.
    RunEventsFor(200);
    EXPECT_TRUE(Js(QStringLiteral("!!document.querySelector('.answer a')")).toBool());
    EXPECT_EQ(Page->LoadCount, 1);
}

TEST_F(AIChatPage, AReloadShowsTheRecordedConversationOnce) {
    ASSERT_TRUE(Loaded());
    // Recording has to run before the messages are added, since the reloaded page is filled from
    // what was recorded.
    AIChatHistoryManager().StartRecording();
    Panel->AddAIChatQuestion(QStringLiteral("What is 2+2?"), true);
    Panel->AddAIChatResponse(QStringLiteral("It is **4**."));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.box').length == 2")));
    // Handed to the panel directly, in the JSON form in which the page sends its commands.
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"NeedsReload\"}"));
    // Both conditions are needed: CanPreview may still hold from the first load, and the count
    // goes up before the panel has been told of the load.
    ASSERT_TRUE(WaitUntil([this] { return Page->LoadCount == 2 && Panel->CanPreview(); }, 30000));
    // Waits for at least two boxes, not exactly two: if the conversation were shown twice, the
    // counts below should report it instead of this wait running out.
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.box').length >= 2")));
    // Leaves time for a second replay to arrive, which would raise the counts to 2.
    RunEventsFor(300);
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('.question').length")).toInt(), 1);
    EXPECT_EQ(Js(QStringLiteral("document.querySelectorAll('.answer').length")).toInt(), 1);
    EXPECT_TRUE(Js(QStringLiteral("document.getElementById('home').hidden")).toBool());
}

// Draws the same conversation in both modes. The light pass uses the page as first loaded, the
// dark one asks for a reload, so the expected load count of 2 holds for exactly one reload in this
// test.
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
        // Each pass starts with an empty chat. Otherwise the dark picture could contain boxes of
        // the light one, and the wait for exactly one error below could not be relied on.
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
        // The error is the last message posted, so the whole conversation is on the page before
        // the picture is taken.
        ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.error').length == 1")));
        EXPECT_EQ(Js(QStringLiteral("document.body.classList.contains('dark-mode')")).toBool(),
                  dark);
        Shot(dark ? QStringLiteral("aichat-dark.png") : QStringLiteral("aichat-light.png"));
    }
}

// ---- the tool round's cards ----

QString RoundJson(const QJsonObject& Object) {
    // The panel and the page take the data of a message as a string, so the object is packed into
    // compact JSON. Also used for a call's args, which are themselves JSON inside a string.
    return QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Compact));
}

// Updates and closes find their round by this id: a message with another id leaves the block
// alone.
const QString FourSlotRoundId = QStringLiteral("r3-call_1");

// A round as the host shows it: a call waiting for consent, a choice of two, a malformed call
// answered at once and a search already running.
QJsonObject FourSlotRound() {
    const QString readTitle =
        QStringLiteral("Read file <file_link line=\"40\">src/a.php</file_link> (lines 40-90)");
    const QString readMessage = QStringLiteral(
        "AI wants to read file <file_link line=\"40\">src/a.php</file_link> (lines 40 to 90, 51 "
        "lines total)");
    const QString invalid =
        QStringLiteral("AI wants to read a file but provided invalid parameters");
    // One call for each kind of consent used here: ask, choice, invalid and auto. Two are pending,
    // so the header counts 2 decisions; the malformed one already has its final state, and the
    // running search is the one that can be stopped.
    const QJsonArray calls{
        QJsonObject{{"id", "call_1"},
                    {"fn", "read_file"},
                    {"message", readMessage},
                    {"title", readTitle},
                    {"consent", "ask"},
                    {"stoppable", false},
                    {"state", "pending"}},
        QJsonObject{{"id", "call_2"},
                    {"fn", "user_choice"},
                    {"message", "Which indentation?"},
                    {"title", "Which indentation?"},
                    {"consent", "choice"},
                    {"options", QJsonArray{"Tabs", "Spaces"}},
                    {"stoppable", false},
                    {"state", "pending"}},
        QJsonObject{{"id", "call_3"},
                    {"fn", "read_file"},
                    {"message", invalid},
                    {"title", invalid},
                    {"consent", "invalid"},
                    {"stoppable", false},
                    {"state", "error"},
                    {"status", "Error, invalid parameters"}},
        QJsonObject{{"id", "call_4"},
                    {"fn", "search_content"},
                    {"message", "AI wants to search for text \"TODO\" in files"},
                    {"title", "Search for text \"TODO\" in files"},
                    {"consent", "auto"},
                    {"stoppable", true},
                    {"state", "running"}},
    };
    return QJsonObject{
        {"id", FourSlotRoundId}, {"phase", "deciding"}, {"reply_queued", false}, {"slots", calls}};
}

// Adds helpers for the tool round cards: Show and Update post the host's messages, Text, Labels
// and Count read what the page made of them, Click uses the mouse, and RoundCommands picks out
// what the cards sent back.
class AIChatRound : public AIChatPage {
protected:
    QString Text(const QString& Selector) {
        return Js(QStringLiteral("(function () { var e = document.querySelector(%1); "
                                 "return e ? e.textContent : '<none>'; })()")
                      .arg(Quoted(Selector)))
            .toString();
    }
    // The labels of the buttons the selector finds, joined with "|".
    QString Labels(const QString& Selector) {
        // Gives the texts in document order. No match gives an empty string; an empty element
        // still leaves its separator, so "new()|" means two elements, the second one empty.
        return Js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll(%1), "
                                 "function (b) { return b.textContent; }).join('|')")
                      .arg(Quoted(Selector)))
            .toString();
    }
    int Count(const QString& Selector) {
        return Js(QStringLiteral("document.querySelectorAll(%1).length").arg(Quoted(Selector)))
            .toInt();
    }
    // Turns any text into a JavaScript string literal by letting the JSON writer do the escaping.
    // The text is written as an array of one and the brackets are cut off: for the letter a, ["a"]
    // has 5 characters, and the 3 from position 1 are "a" with its quotes.
    static QString Quoted(const QString& Text) {
        const QString array =
            QString::fromUtf8(QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact));
        return array.mid(1, array.size() - 2);
    }
    // A real mouse click in the middle of the element, as a person clicks it.
    bool Click(const QString& Selector) {
        // Scrolls the element into view first, because the rectangle is relative to the visible
        // part of the page. The answer is the centre as "x,y": left 20, width 50, top 100 and
        // height 30 give "45,115".
        const QString at =
            Js(QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) "
                              "return ''; e.scrollIntoView({block: 'center'}); var r = "
                              "e.getBoundingClientRect(); return Math.round(r.left + r.width / "
                              "2) + ',' + Math.round(r.top + r.height / 2); })()")
                   .arg(Quoted(Selector)))
                .toString();
        const QStringList xy = at.split(u',');
        // A missing element yields an empty string, which splits into one piece, so Click reports
        // false without touching the mouse.
        if (xy.size() != 2)
            return false;
        QWidget* view = Page->Widget();
        // Qt WebEngine takes input through a child widget that is the view's focus proxy; events
        // sent to the view itself would not reach the page. Page coordinates are used unchanged,
        // which assumes a zoom of 1.
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        const QPoint point(xy[0].toInt(), xy[1].toInt());
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
        // True means that the click was sent, not that anything reacted. Callers wait for its
        // effect themselves.
        return true;
    }
    // The commands the round's cards sent.
    QList<QJsonObject> RoundCommands() const {
        // Keeps just the two kinds of command the cards' decision and stop buttons send, so that
        // others, such as ShowFileToUser, do not disturb the counts.
        QList<QJsonObject> result;
        for (const QJsonObject& c : Page->Commands) {
            const QString command = c.value(QStringLiteral("command")).toString();
            if (command == QLatin1String("RoundAction") || command == QLatin1String("StopSearch"))
                result << c;
        }
        return result;
    }
    void Show(const QJsonObject& Round) {
        // Goes through the panel, not straight to the page, so that the round is recorded when a
        // recording runs. The replay test depends on it.
        Panel->PostPageMessage(QStringLiteral("round_show"), RoundJson(Round));
    }
    void Update(const QJsonObject& Update) {
        Panel->PostPageMessage(QStringLiteral("round_update"), RoundJson(Update));
    }
};

TEST_F(AIChatRound, CardsOfferTheirChoicesAndSendTheRoundActions) {
    ASSERT_TRUE(Loaded());
    Show(FourSlotRound());
    ASSERT_TRUE(
        PageHas(QStringLiteral("document.querySelectorAll('.round .tool-card').length == 4")));
    // call_1 and call_2 are pending. The malformed call and the running search need no decision.
    EXPECT_EQ(Text(QStringLiteral(".round-header")),
              QStringLiteral("AI is waiting for 2 decision(s)"));
    EXPECT_TRUE(Js(QStringLiteral("document.querySelector('.round-reply').hidden")).toBool());
    EXPECT_EQ(Text(QStringLiteral("[data-slot='call_1'] .card-title")),
              QStringLiteral("Read file src/a.php (lines 40-90)"));
    EXPECT_EQ(Text(QStringLiteral("[data-slot='call_1'] .card-message")),
              QStringLiteral("AI wants to read file src/a.php (lines 40 to 90, 51 lines total)"));
    // What each card offers follows its consent and state.
    const struct {
        // Buttons are the labels in order, State the text beside them. The running search offers
        // Stop and has no state text, unlike call_1 in the next test, which cannot be stopped and
        // shows "Executing..." when it runs.
        const char* Slot;
        const char* Buttons;
        const char* State;
    } cards[] = {
        {"call_1", "Allow|Deny|Deny with message", ""},
        {"call_2", "Tabs|Spaces|Deny", ""},
        {"call_3", "", "Error, invalid parameters"},
        {"call_4", "Stop", ""},
    };
    for (const auto& card : cards) {
        const QString slot = QStringLiteral("[data-slot='%1'] ").arg(QLatin1String(card.Slot));
        EXPECT_EQ(Labels(slot + QStringLiteral(".card-buttons button")),
                  QLatin1String(card.Buttons))
            << card.Slot;
        EXPECT_EQ(Text(slot + QStringLiteral(".card-state")), QLatin1String(card.State))
            << card.Slot;
    }
    // Allow all counts the pending calls that are not choices.
    EXPECT_EQ(Labels(QStringLiteral(".round-buttons button")),
              QStringLiteral("Allow all (1)|Deny all|Deny with message|Reply...|Cancel"));

    // Every button, clicked with the mouse, sends its action for its round and call.
    const struct {
        // An empty Slot means that the action is for the whole round. Choices are numbered from 0
        // in the action but from 1 in the selector, so nth-of-type(2), "Spaces", sends choice_1.
        // No update follows these clicks and the cards keep their buttons, which lets the whole
        // table run on one round.
        const char* Selector;
        const char* Slot;
        const char* Action;
    } clicks[] = {
        {"[data-slot='call_1'] button.allow", "call_1", "allow"},
        {"[data-slot='call_1'] button.deny", "call_1", "deny"},
        {"[data-slot='call_1'] button.deny-msg", "call_1", "deny_msg"},
        {"[data-slot='call_2'] button.choice:nth-of-type(1)", "call_2", "choice_0"},
        {"[data-slot='call_2'] button.choice:nth-of-type(2)", "call_2", "choice_1"},
        {"[data-slot='call_2'] button.deny", "call_2", "deny"},
        {".round-buttons button.allow-all", "", "allow_all"},
        {".round-buttons button.deny-all", "", "deny_all"},
        {".round-buttons button.deny-all-msg", "", "deny_all_msg"},
        {".round-buttons button.reply", "", "reply"},
        {".round-buttons button.round-cancel", "", "abort"},
    };
    for (const auto& click : clicks) {
        Page->Commands.clear();
        ASSERT_TRUE(Click(QLatin1String(click.Selector))) << click.Selector;
        ASSERT_TRUE(WaitUntil([this] { return !RoundCommands().isEmpty(); })) << click.Selector;
        // Time for a surplus command to arrive, so that the size of 1 below means sent once and
        // not merely sent.
        RunEventsFor(50);
        const QList<QJsonObject> sent = RoundCommands();
        ASSERT_EQ(sent.size(), 1) << click.Selector;
        EXPECT_EQ(sent[0].value(QStringLiteral("command")).toString(),
                  QStringLiteral("RoundAction"));
        EXPECT_EQ(sent[0].value(QStringLiteral("id")).toString(), FourSlotRoundId);
        EXPECT_EQ(sent[0].value(QStringLiteral("slot")).toString(), QLatin1String(click.Slot))
            << click.Selector;
        EXPECT_EQ(sent[0].value(QStringLiteral("action")).toString(), QLatin1String(click.Action))
            << click.Selector;
    }

    // Stop asks for the search to stop, once, and says it is stopping.
    Page->Commands.clear();
    ASSERT_TRUE(Click(QStringLiteral("[data-slot='call_4'] button.stop")));
    ASSERT_TRUE(WaitUntil([this] { return !RoundCommands().isEmpty(); }));
    EXPECT_EQ(RoundCommands()[0].value(QStringLiteral("command")).toString(),
              QStringLiteral("StopSearch"));
    EXPECT_EQ(RoundCommands()[0].value(QStringLiteral("toolCallId")).toString(),
              QStringLiteral("call_4"));
    // The page changes the label by itself; no update from the host has been posted.
    EXPECT_EQ(Labels(QStringLiteral("[data-slot='call_4'] .card-buttons button")),
              QStringLiteral("Stopping..."));
    // The result is ignored on purpose: the click is aimed at the button whether or not it still
    // takes clicks, and what counts is that no second command follows.
    Click(QStringLiteral("[data-slot='call_4'] button.stop"));
    RunEventsFor(200);
    EXPECT_EQ(RoundCommands().size(), 1);

    // The file in the title opens at its line, like the answers' file buttons.
    Page->Commands.clear();
    // As in the quick reply test, the program's message about the file is modal and has to be
    // closed for the test to go on.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(50);
    ASSERT_TRUE(Click(QStringLiteral("[data-slot='call_1'] .card-title a.file-link")));
    ASSERT_TRUE(WaitUntil([this] { return !Page->Commands.isEmpty(); }));
    // Read from the full list, since RoundCommands leaves this command out. The 40 comes from the
    // line attribute of the title's marker.
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("command")).toString(),
              QStringLiteral("ShowFileToUser"));
    EXPECT_EQ(Page->Commands[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("src/a.php|40"));
}

TEST_F(AIChatRound, UpdatesAndTheCloseRedrawTheRoundInPlace) {
    ASSERT_TRUE(Loaded());
    Show(FourSlotRound());
    ASSERT_TRUE(
        PageHas(QStringLiteral("document.querySelectorAll('.round .tool-card').length == 4")));
    // A reply typed meanwhile, then the first call allowed.
    Update(QJsonObject{{"id", FourSlotRoundId}, {"phase", "deciding"}, {"reply_queued", true}});
    // The update had no slots: it changes the round's own line and leaves the cards as they were.
    ASSERT_TRUE(PageHas(QStringLiteral("!document.querySelector('.round-reply').hidden")));
    EXPECT_EQ(Text(QStringLiteral(".round-reply")), QStringLiteral("Your reply is queued"));
    Update(QJsonObject{{"id", FourSlotRoundId},
                       {"phase", "deciding"},
                       {"reply_queued", true},
                       {"slots", QJsonArray{QJsonObject{{"id", "call_1"}, {"state", "running"}}}}});
    ASSERT_TRUE(PageHas(QStringLiteral(
        "document.querySelector(\"[data-slot='call_1']\").dataset.state == 'running'")));
    // Looks for buttons anywhere in the card, not just in its button row: once the call runs there
    // is nothing left to decide, and this tool cannot be stopped.
    EXPECT_EQ(Labels(QStringLiteral("[data-slot='call_1'] button")), QString());
    EXPECT_EQ(Text(QStringLiteral("[data-slot='call_1'] .card-state")),
              QStringLiteral("Executing..."));
    EXPECT_EQ(Text(QStringLiteral(".round-header")),
              QStringLiteral("AI is waiting for 1 decision(s)"));
    // With one call left to decide the round offers no "all" buttons.
    EXPECT_EQ(Labels(QStringLiteral(".round-buttons button")), QStringLiteral("Reply...|Cancel"));

    // A final state shows its status, else the state's own words.
    const struct {
        // An empty Status stands for an update without a status, in which case the card falls back
        // on words for the state itself.
        const char* State;
        const char* Status;
        const char* Shown;
    } states[] = {
        {"done", "", "Finished"},
        {"done", "51 lines read", "51 lines read"},
        {"denied", "", "Request denied"},
        {"denied", "Request denied: use the cache", "Request denied: use the cache"},
        {"denied_replied", "", "Denied, you replied instead"},
        {"error", "", "Error"},
        {"stopped", "", "Stopped, partial result"},
        {"cancelled", "", "Cancelled"},
    };
    for (const auto& s : states) {
        QJsonObject brief{{"id", "call_1"}, {"state", QLatin1String(s.State)}};
        // Tests the first character, so the key is left out entirely for an empty status instead
        // of being sent as an empty string.
        if (*s.Status)
            brief.insert(QStringLiteral("status"), QLatin1String(s.Status));
        Update(QJsonObject{{"id", FourSlotRoundId},
                           {"phase", "deciding"},
                           {"reply_queued", true},
                           {"slots", QJsonArray{brief}}});
        // No two neighbouring rows show the same text, and the card starts from "Executing...", so
        // the wait cannot succeed on the text left by the row before. Keep that in mind when
        // adding rows.
        ASSERT_TRUE(
            PageHas(QStringLiteral("document.querySelector(\"[data-slot='call_1'] .card-state\")"
                                   ".textContent == %1")
                        .arg(Quoted(QLatin1String(s.Shown)))))
            << s.State << " " << s.Status << ": "
            << Text(QStringLiteral("[data-slot='call_1'] .card-state")).toStdString();
    }
    // An update for another round changes nothing.
    Update(QJsonObject{{"id", "r2-old"},
                       {"phase", "sending"},
                       {"slots", QJsonArray{QJsonObject{{"id", "call_2"}, {"state", "done"}}}}});
    // There is no change to wait for, so the test gives the update a fixed time and then checks
    // that header and buttons are as before.
    RunEventsFor(200);
    EXPECT_EQ(Text(QStringLiteral(".round-header")),
              QStringLiteral("AI is waiting for 1 decision(s)"));
    EXPECT_EQ(Labels(QStringLiteral("[data-slot='call_2'] button")),
              QStringLiteral("Tabs|Spaces|Deny"));

    // The choice made: the tools run.
    Update(QJsonObject{{"id", FourSlotRoundId},
                       {"phase", "executing"},
                       {"reply_queued", true},
                       {"slots", QJsonArray{QJsonObject{{"id", "call_2"}, {"state", "running"}}}}});
    // Calls that have ended in any way count here: call_1 was last set to cancelled and call_3 is
    // an error, which makes 2, while call_2 and call_4 still run.
    ASSERT_TRUE(PageHas(QStringLiteral(
        "document.querySelector('.round-header').textContent == 'Running tools, 2 of 4 done'")));
    EXPECT_EQ(Count(QStringLiteral(".round-buttons button")), 0);

    // Cancelled: every call shows how it ended, no button is left and the block stays.
    Panel->PostPageMessage(
        QStringLiteral("round_close"),
        RoundJson(QJsonObject{
            {"id", FourSlotRoundId},
            {"reason", "aborted"},
            {"slots", QJsonArray{QJsonObject{{"id", "call_1"}, {"state", "done"}},
                                 QJsonObject{{"id", "call_2"}, {"state", "cancelled"}},
                                 QJsonObject{{"id", "call_3"},
                                             {"state", "error"},
                                             {"status", "Error, invalid parameters"}},
                                 QJsonObject{{"id", "call_4"}, {"state", "cancelled"}}}}}));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelector('.round.closed') !== null")));
    EXPECT_EQ(Count(QStringLiteral(".round button")), 0);
    // Read in card order: the states given in the close replace what the cards showed, so call_1
    // goes from "Cancelled" back to "Finished".
    EXPECT_EQ(Labels(QStringLiteral(".round .card-state")),
              QStringLiteral("Finished|Cancelled|Error, invalid parameters|Cancelled"));
    EXPECT_EQ(Text(QStringLiteral(".round-header")), QStringLiteral("Cancelled"));
    // The reply was still marked as queued in the last update; closing the round hides the note
    // all the same.
    EXPECT_TRUE(Js(QStringLiteral("document.querySelector('.round-reply').hidden")).toBool());
    // Nothing revives a closed round.
    Update(QJsonObject{{"id", FourSlotRoundId},
                       {"phase", "deciding"},
                       {"slots", QJsonArray{QJsonObject{{"id", "call_2"}, {"state", "pending"}}}}});
    // Again nothing should change. A round brought back to life would show the buttons of call_2
    // within this time.
    RunEventsFor(200);
    EXPECT_EQ(Count(QStringLiteral(".round button")), 0);
    EXPECT_EQ(Count(QStringLiteral(".round")), 1);
}

TEST_F(AIChatRound, WhatTheModelWroteStaysText) {
    ASSERT_TRUE(Loaded());
    // As in the answer test, each snippet below would set a number of its own, 1 to 7, in the
    // round id, message, title, file name, option and status.
    Js(QStringLiteral("window.pwned = 0; 1"));
    const QString title = QStringLiteral("<img src=x onerror=\"window.pwned = 1\">");
    // Has markup both outside and inside the marker, because the page handles the two separately:
    // the outer part becomes plain text, the inner part the text of the link.
    const QString linked =
        QStringLiteral("<img src=x onerror=window.pwned=7> Read file "
                       "<file_link><img src=x onerror=window.pwned=2></file_link>");
    Show(QJsonObject{
        {"id", "r1-'\"><img src=x onerror=window.pwned=3>"},
        {"phase", "deciding"},
        {"reply_queued", false},
        {"slots",
         QJsonArray{QJsonObject{{"id", "c'1"},
                                {"fn", "status_update"},
                                {"message", "<script>window.pwned = 4</script>"},
                                {"title", title},
                                {"consent", "ask"},
                                {"state", "pending"}},
                    QJsonObject{{"id", "c2"},
                                {"fn", "user_choice"},
                                {"message", linked},
                                {"title", linked},
                                {"consent", "choice"},
                                {"options", QJsonArray{"<b onmouseover=window.pwned=5>bold</b>"}},
                                {"state", "pending"}},
                    QJsonObject{{"id", "c3"},
                                {"fn", "glob"},
                                {"message", "m"},
                                {"title", "t"},
                                {"consent", "invalid"},
                                {"state", "error"},
                                {"status", "<img src=x onerror=window.pwned=6>"}}}}});
    ASSERT_TRUE(
        PageHas(QStringLiteral("document.querySelectorAll('.round .tool-card').length == 3")));
    RunEventsFor(300);
    EXPECT_EQ(Js(QStringLiteral("window.pwned")).toInt(), 0);
    // The option's b element is looked for inside the round only, and inline scripts and images in
    // the whole page.
    EXPECT_EQ(Count(QStringLiteral("img, script:not([src]), .round b")), 0);
    EXPECT_EQ(Text(QStringLiteral(".tool-card .card-title")), title);
    EXPECT_EQ(Text(QStringLiteral(".tool-card .card-message")),
              QStringLiteral("<script>window.pwned = 4</script>"));
    // The first link on the cards is in c2, the one call whose texts carry a file_link marker. Its
    // text is exactly what stood between the tags.
    EXPECT_EQ(Text(QStringLiteral(".tool-card a.file-link")),
              QStringLiteral("<img src=x onerror=window.pwned=2>"));
    EXPECT_EQ(Labels(QStringLiteral("[data-slot='c2'] button.choice")),
              QStringLiteral("<b onmouseover=window.pwned=5>bold</b>"));
    EXPECT_EQ(Text(QStringLiteral("[data-slot='c3'] .card-state")),
              QStringLiteral("<img src=x onerror=window.pwned=6>"));
    // The odd ids go back as they came.
    Page->Commands.clear();
    // Found by its class, which is enough because c1 is the only call that asks for consent. Its
    // id contains a quote and could not be put into the usual data-slot selector as it is.
    ASSERT_TRUE(Click(QStringLiteral(".tool-card button.allow")));
    ASSERT_TRUE(WaitUntil([this] { return !RoundCommands().isEmpty(); }));
    EXPECT_EQ(RoundCommands()[0].value(QStringLiteral("id")).toString(),
              QStringLiteral("r1-'\"><img src=x onerror=window.pwned=3>"));
    EXPECT_EQ(RoundCommands()[0].value(QStringLiteral("slot")).toString(), QStringLiteral("c'1"));
}

// The round stands between a question and an error when it is shown a second time under the same
// id, now with one call and a queued reply.
TEST_F(AIChatRound, ARedrawReplacesTheBlockWhereItStands) {
    ASSERT_TRUE(Loaded());
    Panel->AddAIChatQuestion(QStringLiteral("Read a.php"), true);
    Show(FourSlotRound());
    Panel->AddAIChatError(QStringLiteral("after the round"));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.error').length == 1")));
    QJsonObject again = FourSlotRound();
    // Keeps call_1 alone. Inserting under an existing key replaces its value, so the round then
    // has one slot where it had four.
    QJsonArray one{again.value(QStringLiteral("slots")).toArray().at(0)};
    again.insert(QStringLiteral("slots"), one);
    again.insert(QStringLiteral("reply_queued"), true);
    Show(again);
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.tool-card').length == 1")));
    EXPECT_EQ(Count(QStringLiteral(".round")), 1);
    // The conversation's children are the question at 0, the round at 1 and the error at 2. A
    // block removed and appended again would be found at 2.
    EXPECT_EQ(Js(QStringLiteral("Array.prototype.indexOf.call(document.getElementById("
                                "'conversation').children, document.querySelector('.round'))"))
                  .toInt(),
              1);
    EXPECT_EQ(Text(QStringLiteral(".round-header")),
              QStringLiteral("AI is waiting for 1 decision(s)"));
    EXPECT_FALSE(Js(QStringLiteral("document.querySelector('.round-reply').hidden")).toBool());
    // One call to decide: its own buttons do it, the round offers no "all" buttons.
    EXPECT_EQ(Labels(QStringLiteral(".round-buttons button")), QStringLiteral("Reply...|Cancel"));
}

// A reloaded page replays the history: recorded rounds come back as records that send nothing,
// one that never closed says so, and the host's fresh "round_show" of the open round draws it
// once with its buttons.
TEST_F(AIChatRound, ReplayedRoundsAreRecordsAndTheOpenRoundComesBackOnce) {
    ASSERT_TRUE(Loaded());
    // The panel records from here on, so the question and both rounds below are in the history
    // that the reloaded page replays.
    AIChatHistoryManager().StartRecording();
    Panel->AddAIChatQuestion(QStringLiteral("Read a.php"), true);
    // The same calls under another id, so that the two rounds are separate blocks: this one gets
    // closed, the next one stays open.
    QJsonObject resolved = FourSlotRound();
    resolved.insert(QStringLiteral("id"), QStringLiteral("r1-call_0"));
    Show(resolved);
    Panel->PostPageMessage(
        QStringLiteral("round_close"),
        RoundJson(QJsonObject{
            {"id", "r1-call_0"},
            {"reason", "resolved"},
            {"slots", QJsonArray{QJsonObject{{"id", "call_1"}, {"state", "done"}},
                                 QJsonObject{{"id", "call_2"}, {"state", "done"}},
                                 QJsonObject{{"id", "call_3"}, {"state", "error"}},
                                 QJsonObject{{"id", "call_4"}, {"state", "stopped"}}}}}));
    Show(FourSlotRound()); // never closed: the session ended with it open
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.round').length == 2")));
    Page->Commands.clear();
    Panel->ExecutePageCommand(QStringLiteral("{\"command\":\"NeedsReload\"}"));
    ASSERT_TRUE(WaitUntil([this] { return Page->LoadCount == 2 && Panel->CanPreview(); }, 30000));
    // The count alone does not show that the replay is finished; the wait also asks for a header
    // in a block marked as a record.
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.round').length == 2 && "
                                       "!!document.querySelector('.round.record .round-header')")));
    RunEventsFor(300);
    EXPECT_EQ(Count(QStringLiteral(".round")), 2);
    EXPECT_EQ(Count(QStringLiteral(".round button")), 0);
    // A closed round counts the calls that ended as done: call_1 and call_2. The error and the
    // stopped search are left out, whereas the header of a running round counts ended calls of any
    // kind.
    EXPECT_EQ(Text(QStringLiteral(".round[data-round='r1-call_0'] .round-header")),
              QStringLiteral("2 of 4 done"));
    EXPECT_EQ(Text(QStringLiteral(".round[data-round='r3-call_1'] .round-header")),
              QStringLiteral("Session ended before the requests were answered"));
    EXPECT_EQ(Labels(QStringLiteral(".round[data-round='r1-call_0'] .card-state")),
              QStringLiteral("Finished|Finished|Error|Stopped, partial result"));
    // The list was cleared before the reload, so this covers the replay itself: drawing the old
    // rounds must not send decisions again.
    EXPECT_TRUE(RoundCommands().isEmpty());

    // The host shows its open round again after the replay: the same block, live.
    AIChatHistoryManager().StopRecording();
    // Sent to the page directly and with the recording stopped, as a message that is not part of
    // the history.
    Page->SendMessage(QStringLiteral("round_show"), RoundJson(FourSlotRound()));
    ASSERT_TRUE(PageHas(QStringLiteral(
        "document.querySelectorAll(\".round[data-round='r3-call_1'] button.allow\").length == 1")));
    // The record with the same id was replaced by the live round; a third block would mean that it
    // had been added beside it.
    EXPECT_EQ(Count(QStringLiteral(".round")), 2);
    EXPECT_EQ(Text(QStringLiteral(".round[data-round='r3-call_1'] .round-header")),
              QStringLiteral("AI is waiting for 2 decision(s)"));
}

TEST_F(AIChatRound, FileToolsShowWhatTheyWouldWrite) {
    ASSERT_TRUE(Loaded());
    const QString content = QStringLiteral("<?php\necho '<b>x</b>';\n");
    // The args of a call are a string holding JSON, not an object, so the page has to parse them
    // before it can show a preview.
    const QString write = RoundJson(QJsonObject{{"filename", "a.php"}, {"content", content}});
    // The blocks sent as text, with a stray closing tag behind them, as models do.
    const QString blocks =
        QStringLiteral("[{\"search_content\":\"old()\",\"replace_content\":\"new()\"},"
                       "{\"search_content\":\"<i>\",\"replace_content\":\"\"}]</invoke>");
    const QString diff = RoundJson(QJsonObject{{"filename", "b.php"}, {"diff_blocks", blocks}});
    auto slot = [](const char* Id, const char* Fn, const QString& Args) {
        return QJsonObject{{"id", Id},
                           {"fn", Fn},
                           {"message", "Receive File Content: <file_link>a.php</file_link>"},
                           {"title", "Receive File Content: <file_link>a.php</file_link>"},
                           {"consent", "auto"},
                           {"args", Args},
                           {"state", "running"}};
    };
    Show(QJsonObject{
        {"id", "r5-w"},
        {"phase", "executing"},
        {"slots", QJsonArray{slot("w", "write_entire_file", write), slot("d", "apply_diff", diff),
                             slot("x", "write_entire_file", "{not json")}}});
    ASSERT_TRUE(
        PageHas(QStringLiteral("document.querySelectorAll('.preview-toggle').length == 3")));
    // The label follows the tool, not its arguments: the third call gets its toggle although its
    // args cannot be parsed.
    EXPECT_EQ(Labels(QStringLiteral(".preview-toggle")),
              QStringLiteral("Preview content|Show changes|Preview content"));
    EXPECT_EQ(Count(QStringLiteral(".card-preview")), 0);

    ASSERT_TRUE(Click(QStringLiteral("[data-slot='w'] .preview-toggle")));
    ASSERT_TRUE(PageHas(QStringLiteral("!!document.querySelector(\"[data-slot='w'] pre\")")));
    // The whole content, including the tags and the line breaks, must come out as text.
    EXPECT_EQ(Text(QStringLiteral("[data-slot='w'] pre")), content);
    EXPECT_EQ(Text(QStringLiteral("[data-slot='w'] .preview-toggle")), QStringLiteral("Hide"));
    EXPECT_EQ(Count(QStringLiteral(".round b, .round i")), 0);

    ASSERT_TRUE(Click(QStringLiteral("[data-slot='d'] .preview-toggle")));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.diff-block').length == 2")));
    EXPECT_EQ(Labels(QStringLiteral(".diff-search")), QStringLiteral("old()|<i>"));
    // The second block replaces its text with nothing. The trailing bar shows that its empty
    // replacement still has an element.
    EXPECT_EQ(Labels(QStringLiteral(".diff-replace")), QStringLiteral("new()|"));

    // Arguments that do not parse are shown as they came.
    ASSERT_TRUE(Click(QStringLiteral("[data-slot='x'] .preview-toggle")));
    ASSERT_TRUE(PageHas(QStringLiteral("!!document.querySelector(\"[data-slot='x'] pre\")")));
    EXPECT_EQ(Text(QStringLiteral("[data-slot='x'] pre")), QStringLiteral("{not json"));

    // A finished tool keeps its preview open; Hide closes it.
    Update(QJsonObject{{"id", "r5-w"},
                       {"phase", "executing"},
                       {"slots", QJsonArray{QJsonObject{{"id", "w"}, {"state", "done"}}}}});
    ASSERT_TRUE(PageHas(
        QStringLiteral("document.querySelector(\"[data-slot='w']\").dataset.state == 'done'")));
    // The update redraws the state of the card but must not close a preview the user has opened.
    EXPECT_EQ(Text(QStringLiteral("[data-slot='w'] pre")), content);
    ASSERT_TRUE(Click(QStringLiteral("[data-slot='w'] .preview-toggle")));
    ASSERT_TRUE(PageHas(QStringLiteral("!document.querySelector(\"[data-slot='w'] pre\")")));
    EXPECT_EQ(Text(QStringLiteral("[data-slot='w'] .preview-toggle")),
              QStringLiteral("Preview content"));
    // Opening and closing previews is the page's own affair: none of the clicks in this test may
    // reach the host as a round command.
    EXPECT_TRUE(RoundCommands().isEmpty());
}

// A finished write names its file with the host's marker: the card shows it as a link, never
// the marker itself.
TEST_F(AIChatRound, AWriteCardsStatusLinksItsFile) {
    ASSERT_TRUE(Loaded());
    Show(QJsonObject{
        {"id", "r6-w"},
        {"phase", "executing"},
        {"slots", QJsonArray{QJsonObject{{"id", "w"},
                                         {"fn", "write_entire_file"},
                                         {"message", "Write <file_link>b.php</file_link>"},
                                         {"title", "Write <file_link>b.php</file_link>"},
                                         {"consent", "auto"},
                                         {"state", "running"}}}}});
    ASSERT_TRUE(PageHas(QStringLiteral("!!document.querySelector(\"[data-slot='w']\")")));
    Update(QJsonObject{
        {"id", "r6-w"},
        {"phase", "executing"},
        {"slots", QJsonArray{QJsonObject{
                      {"id", "w"},
                      {"state", "done"},
                      {"status", "File rewritten successfully: <file_link>b.php</file_link>"}}}}});
    ASSERT_TRUE(PageHas(
        QStringLiteral("document.querySelector(\"[data-slot='w']\").dataset.state == 'done'")));
    // The text is free of the marker, while the next check finds the name alone in a link: the
    // status gets the same treatment as title and message.
    EXPECT_EQ(Text(QStringLiteral("[data-slot='w'] .card-state")),
              QStringLiteral("File rewritten successfully: b.php"));
    EXPECT_EQ(Text(QStringLiteral("[data-slot='w'] .card-state a.file-link")),
              QStringLiteral("b.php"));
}

// An answer aborted in the middle of its thought: the next answer's thought gets a box of its
// own and the old one keeps what it held; each thought box says what it is. An answer that is
// only tool calls leaves no empty box; the tokens of the last answer show under the input.
TEST_F(AIChatRound, AnAbortedThoughtKeepsItsBoxAndTheNextAnswerGetsItsOwn) {
    ASSERT_TRUE(Loaded());
    Panel->AddAIChatQuestion(QStringLiteral("first"), true);
    Panel->UpdatePartialThought(QStringLiteral("thinking about the first"));
    Panel->UpdatePartialResponse(QStringLiteral("Half an"));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.answer').length == 1")));
    // The thought is unfinished, so its box says so. After the abort and the next answer both
    // boxes are labelled "Thought".
    EXPECT_EQ(Text(QStringLiteral(".thought summary")), QStringLiteral("Thinking..."));
    Panel->AddAIChatError(QStringLiteral("Request cancelled."));
    Panel->AddAIChatQuestion(QStringLiteral("second"), true);
    // This partial text and the final thought after it belong to one box: the final text replaces
    // the partial one, so the list below has two entries and not three.
    Panel->UpdatePartialThought(QStringLiteral("about the second"));
    Panel->AddAIChatThought(QStringLiteral("about the second, done"));
    Panel->AddAIChatResponse(QStringLiteral("The second answer."));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.answer').length == 2")));
    EXPECT_EQ(Labels(QStringLiteral(".thought .thought-text")),
              QStringLiteral("thinking about the first|about the second, done"));
    EXPECT_EQ(Labels(QStringLiteral(".thought summary")), QStringLiteral("Thought|Thought"));
    // Takes the direct children of the conversation in order. The half answer keeps its partial
    // mark after the error, and the second question starts a new thought and a new answer behind
    // it.
    EXPECT_EQ(Js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                "'#conversation > .box'), function (b) { return b.className; })"
                                ".join('|')"))
                  .toString()
                  .toStdString(),
              "box question|box thought|box answer partial|box error|box question|"
              "box thought|box answer");

    // Empty texts, partial and final, as for an answer made of tool calls. ShowUsage is posted
    // after them, so when the usage line is visible both have been handled and the count of 2
    // answers is meaningful.
    Panel->UpdatePartialResponse(QString());
    Panel->AddAIChatResponse(QString());
    Panel->ShowUsage(1234, 56);
    ASSERT_TRUE(PageHas(QStringLiteral("!document.getElementById('usage').hidden")));
    EXPECT_EQ(Count(QStringLiteral(".answer")), 2);
    EXPECT_EQ(Text(QStringLiteral("#usage")),
              QStringLiteral("Last answer: 1234 tokens in, 56 out"));
    Panel->ClearAIChat();
    ASSERT_TRUE(PageHas(QStringLiteral("document.getElementById('usage').hidden")));
}

// The New Chat button, clicked: the chat starts over at its home screen.
TEST_F(AIChatRound, NewChatStartsOverAtTheHomeScreen) {
    ASSERT_TRUE(Loaded());
    Panel->AddAIChatQuestion(QStringLiteral("old question"), true);
    Panel->AddAIChatResponse(QStringLiteral("old answer"));
    ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.answer').length == 1")));
    EXPECT_EQ(Text(QStringLiteral("#new-chat")), QStringLiteral("New Chat"));
    ASSERT_TRUE(Click(QStringLiteral("#new-chat")));
    ASSERT_TRUE(PageHas(QStringLiteral("!document.getElementById('home').hidden")));
    EXPECT_EQ(Count(QStringLiteral("#conversation > *")), 0);
    // The list was not cleared before the click, so it may hold commands from the load as well;
    // the test looks for NewChat anywhere in it.
    bool asked = false;
    for (const QJsonObject& c : Page->Commands)
        asked = asked || c.value(QStringLiteral("command")).toString() == QLatin1String("NewChat");
    EXPECT_TRUE(asked);
}

TEST_F(AIChatRound, RoundPictures) {
    ASSERT_TRUE(Loaded());
    for (const bool dark : {false, true}) {
        DarkInterfaceActive = dark;
        // Both passes show a round with the same id, and the first one ends with it closed.
        // Clearing the chat keeps that closed block away from the second pass, where the wait for
        // a closed round would otherwise succeed too early.
        Panel->ClearAIChat();
        Panel->AddAIChatQuestion(QStringLiteral("Where is the TODO list read?"), true);
        QJsonObject round = FourSlotRound();
        QJsonArray calls = round.value(QStringLiteral("slots")).toArray();
        // A fifth, finished call with args, so that the picture also shows a file preview.
        calls.append(QJsonObject{
            {"id", "call_5"},
            {"fn", "write_entire_file"},
            {"message", "Receive File Content: <file_link>src/todo.php</file_link>"},
            {"title", "Receive File Content: <file_link>src/todo.php</file_link>"},
            {"consent", "auto"},
            {"args", RoundJson(QJsonObject{
                         {"filename", "src/todo.php"},
                         {"content", "<?php\nreturn file('todo.txt', FILE_IGNORE_NEW_LINES);\n"}})},
            {"state", "done"}});
        round.insert(QStringLiteral("slots"), calls);
        round.insert(QStringLiteral("reply_queued"), true);
        Show(round);
        ASSERT_TRUE(PageHas(QStringLiteral("document.querySelectorAll('.tool-card').length == 5")));
        // Clicked by script, since the picture needs the opened preview and not the route of a
        // mouse click.
        Js(QStringLiteral("document.querySelector(\"[data-slot='call_5'] .preview-toggle\")"
                          ".click(); 1"));
        // Unlike LightAndDarkPictures, this test does not reload the page: the change of mode has
        // to reach the page that is already loaded.
        EXPECT_EQ(Js(QStringLiteral("document.body.classList.contains('dark-mode')")).toBool(),
                  dark);
        Shot(dark ? QStringLiteral("aichat-round-dark.png")
                  : QStringLiteral("aichat-round-light.png"));
        // The same round cancelled, as it stays in the chat.
        Panel->PostPageMessage(
            QStringLiteral("round_close"),
            RoundJson(QJsonObject{
                {"id", FourSlotRoundId},
                {"reason", "aborted"},
                {"slots", QJsonArray{QJsonObject{{"id", "call_1"}, {"state", "cancelled"}},
                                     QJsonObject{{"id", "call_2"},
                                                 {"state", "denied"},
                                                 {"status", "Request denied: keep tabs"}},
                                     QJsonObject{{"id", "call_3"},
                                                 {"state", "error"},
                                                 {"status", "Error, invalid parameters"}},
                                     QJsonObject{{"id", "call_4"}, {"state", "stopped"}},
                                     QJsonObject{{"id", "call_5"}, {"state", "done"}}}}}));
        ASSERT_TRUE(PageHas(QStringLiteral("document.querySelector('.round.closed') !== null")));
        // The call_5 preview was open when the round closed, and the count covers its toggle too:
        // a closed round keeps no button of any kind.
        EXPECT_EQ(Count(QStringLiteral(".round button")), 0);
        Shot(dark ? QStringLiteral("aichat-round-closed-dark.png")
                  : QStringLiteral("aichat-round-closed-light.png"));
    }
}

} // namespace chatpagetest
