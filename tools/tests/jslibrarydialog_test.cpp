// The hosted JavaScript library dialog on the real engine: the list read from a library page
// served on loopback by php -S (tests/fixtures/jslibraries), the built-in list when the page
// lists nothing or cannot be reached, hostile markup in the page kept from running and from the
// bridge, and the snippet a real click gives. With CORVEL_TEST_SHOTS set to a folder, the dialog
// is saved there as a PNG to be looked at.
#include "commands/authoring.h"
#include "commands/tests/phpserver.h"
#include "commands/userprompts.h"
#include "editor/model/tests/qstringprint.h"
#include "shell/appfolders.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"
#include "tools/documenttools.h"
#include "tools/jslibrarydialog.h"
#include "tools/tests/jslibrarytesting.h"
#include "webbridge/pagebridge.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace jslibrarydialog_test {

constexpr int EngineWait = 60000;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

void SaveShot(QWidget& Widget, const char* Name) {
    const QString folder = qEnvironmentVariable("CORVEL_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    // The view paints on its own time: let it catch up with the page.
    RunEventsFor(500);
    Widget.grab().save(QDir(folder).filePath(QLatin1String(Name) + QLatin1String(".png")));
}

// The loopback library pages, one server for the program.
TPhpTestServer& LibraryServer() {
    static TPhpTestServer server;
    static const bool started = server.Start(S(CORVEL_TEST_DATA "/jslibraries/router.php"), [] {
        QProcessEnvironment env;
        env.insert(S("PHP_CLI_SERVER_WORKERS"), S("1"));
        return env;
    }());
    EXPECT_TRUE(started) << "php -S did not start";
    return server;
}

// An address on loopback where nothing listens.
QString ClosedAddress() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return S("http://127.0.0.1:9/");
    const quint16 port = probe.serverPort();
    probe.close();
    return S("http://127.0.0.1:%1/libraries.html").arg(port);
}

// The headings the visible page shows, in order.
QStringList PageHeadings(TfmInsertJSLibrary& Dialog) {
    const QString json = EvalInPage(
        Dialog.WebkitBrowser,
        S("JSON.stringify(Array.from(document.querySelectorAll('h3'), h => h.textContent))"));
    QStringList headings;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
        headings << v.toString();
    return headings;
}

QStringList EntryHeadings(const QList<TJsLibraryEntry>& Entries) {
    QStringList headings;
    for (const TJsLibraryEntry& e : Entries)
        headings << e.Heading;
    return headings;
}

// Shows the dialog on Page and waits until the visible page shows as many headings as the list
// the dialog chose.
bool ShowWithList(TfmInsertJSLibrary& Dialog, const QString& Page) {
    Dialog.LibraryPage = Page;
    Dialog.show();
    return WaitUntil(
        [&] {
            return Dialog.ListsShown > 0 && !Dialog.Entries.isEmpty() &&
                   PageHeadings(Dialog).size() == Dialog.Entries.size();
        },
        EngineWait);
}

// A real click on the heading of that text in the visible page.
bool ClickHeading(TfmInsertJSLibrary& Dialog, const QString& Heading) {
    const QPoint point = JsLibraryHeadingCentre(Dialog, Heading);
    if (point.x() < 0)
        return false;
    QWidget* target = Dialog.WebkitBrowser->focusProxy() ? Dialog.WebkitBrowser->focusProxy()
                                                         : Dialog.WebkitBrowser;
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

// ---- the list as data --------------------------------------------------------------------------

TEST(JsLibraryList, NodesBecomeHeadings) {
    const QString a = S("<script src=\"a.js\"></script>");
    const QString b = S("<script src=\"b.js\"></script>");
    struct TCase {
        const char* Name;
        QList<TJsLibraryNode> Nodes;
        QList<TJsLibraryEntry> Expected;
    };
    const QList<TCase> cases = {
        {"one snippet keeps the plain name",
         {{S("h3"), S(" Dojo\n")}, {S("dt"), S("snippet:")}, {S("code"), a}},
         {{S("Dojo"), a}}},
        {"two snippets give two headings with their labels",
         {{S("h3"), S("jQuery")},
          {S("dt"), S("1.x snippet:")},
          {S("code"), a},
          {S("dt"), S("2.x snippet :\n")},
          {S("code"), b}},
         {{S("jQuery (1.x snippet)"), a}, {S("jQuery (2.x snippet)"), b}}},
        {"a name without a snippet and a snippet before any name are left out",
         {{S("code"), a}, {S("h3"), S("Empty")}, {S("h3"), S("Kept")}, {S("code"), b}},
         {{S("Kept"), b}}},
        {"a snippet of blanks is no snippet",
         {{S("h3"), S("Blank")}, {S("dt"), S("snippet:")}, {S("code"), S(" \n\t ")}},
         {}},
        {"nothing matched", {}, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(JsLibrariesFromNodes(c.Nodes), c.Expected) << c.Name;
}

TEST(JsLibraryList, SnippetLinesForTheDocument) {
    const struct {
        const char* Page;
        const char* Document;
    } cases[] = {
        {"<link href=\"a.css\">\n        <script src=\"a.js\"></script>",
         "<link href=\"a.css\">\r\n<script src=\"a.js\"></script>"},
        {"  <script   src=\"a.js\">\t</script>  \r\n\r\n", "<script src=\"a.js\"> </script>"},
        {"a\r\rb", "a\r\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsLibrarySnippetForDocument(TidyJsLibrarySnippet(S(c.Page))), S(c.Document))
            << c.Page;
    // The page's own text goes through the same way: only blanks after a line break go.
    EXPECT_EQ(JsLibrarySnippetForDocument(S("a\n  b\n c")), S("a\r\nb\r\nc"));
}

TEST(JsLibraryList, BuiltInListFromTheDataFile) {
    const QList<TJsLibraryEntry> list =
        BuiltInJsLibraries(ProgramFolder() + S("data/jslibraries.ini"), S("https://cdn.test/"));
    const QStringList expected = {S("AngularJS"),
                                  S("Angular Material"),
                                  S("Dojo"),
                                  S("Ext Core"),
                                  S("jQuery (1.x snippet)"),
                                  S("jQuery (2.x snippet)"),
                                  S("jQuery Mobile"),
                                  S("jQuery UI"),
                                  S("MooTools"),
                                  S("Prototype"),
                                  S("script.aculo.us"),
                                  S("SPF"),
                                  S("SWFObject"),
                                  S("three.js"),
                                  S("Web Font Loader")};
    EXPECT_EQ(EntryHeadings(list), expected);
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(
        list[4].Snippet,
        S("<script src=\"https://cdn.test/ajax/libs/jquery/1.12.0/jquery.min.js\"></script>"));
    EXPECT_EQ(list[6].Snippet,
              S("<link rel=\"stylesheet\" "
                "href=\"https://cdn.test/ajax/libs/jquerymobile/1.4.5/jquery.mobile.min.css\">\n"
                "<script src=\"https://cdn.test/ajax/libs/jquerymobile/1.4.5/"
                "jquery.mobile.min.js\"></script>"));
    // No file, no list: the dialog then shows an empty list rather than failing.
    EXPECT_TRUE(BuiltInJsLibraries(S("/nonexistent/jslibraries.ini"), S("x")).isEmpty());
}

// ---- the dialog on the engine ------------------------------------------------------------------

TEST(JsLibraryDialog, LibraryPageGivesItsListAndAClickItsSnippet) {
    TfmInsertJSLibrary dialog;
    ASSERT_TRUE(ShowWithList(dialog, LibraryServer().Url(S("/libraries.html"))));
    EXPECT_FALSE(dialog.ShowsBuiltInList);
    EXPECT_EQ(PageHeadings(dialog), (QStringList{S("Dojo"), S("jQuery (3.x snippet)"),
                                                 S("jQuery (2.x snippet)"), S("jQuery UI")}));
    // The page of the list holds the bridge; the library page does not.
    EXPECT_NE(TPageBridge::Of(dialog.WebkitBrowser->page()), nullptr);
    EXPECT_EQ(TPageBridge::Of(dialog.SecretBrowser), nullptr);
    SaveShot(dialog, "jslibrary-list");

    ASSERT_TRUE(ClickHeading(dialog, S("jQuery UI")));
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, EngineWait));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Snippet,
              S("<link rel=\"stylesheet\" "
                "href=\"https://cdn.test/ajax/libs/jqueryui/1.12.1/themes/smoothness/"
                "jquery-ui.css\">\r\n"
                "<script src=\"https://cdn.test/ajax/libs/jqueryui/1.12.1/jquery-ui.min.js\">"
                "</script>"));
}

TEST(JsLibraryDialog, BuiltInListWhenThePageGivesNothing) {
    const struct {
        const char* Name;
        QString Page;
    } cases[] = {
        {"a page without libraries", LibraryServer().Url(S("/nolibraries.html"))},
        {"a page not found", LibraryServer().Url(S("/missing.html"))},
        {"nothing listening", ClosedAddress()},
    };
    const QStringList builtIn = EntryHeadings(ProgramJsLibraries());
    ASSERT_EQ(builtIn.size(), 15);
    for (const auto& c : cases) {
        TfmInsertJSLibrary dialog;
        ASSERT_TRUE(ShowWithList(dialog, c.Page)) << c.Name;
        EXPECT_TRUE(dialog.ShowsBuiltInList) << c.Name;
        EXPECT_EQ(PageHeadings(dialog), builtIn) << c.Name;
        // The spinner is gone with the list.
        EXPECT_EQ(
            EvalInPage(dialog.WebkitBrowser, S("String(!!document.getElementById('loader'))")),
            S("false"))
            << c.Name;
        SaveShot(dialog, "jslibrary-builtin");
        // Cancel closes it with nothing chosen.
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.Name;
        EXPECT_TRUE(dialog.Snippet.isEmpty()) << c.Name;
    }
}

TEST(JsLibraryDialog, HostileMarkupRunsNothingAndCannotReachTheBridge) {
    TfmInsertJSLibrary dialog;
    QList<QVariantList> bridgeMessages;
    TPageBridge* bridge = TPageBridge::Of(dialog.WebkitBrowser->page());
    ASSERT_NE(bridge, nullptr);
    QObject::connect(bridge, &TPageBridge::PageMessage,
                     [&](const QString& Name, const QVariantList& Args) {
                         bridgeMessages << (QVariantList{Name} + Args);
                     });
    ASSERT_TRUE(ShowWithList(dialog, LibraryServer().Url(S("/hostile.html"))));
    // The markup came as text: shown, not parsed.
    EXPECT_EQ(PageHeadings(dialog),
              (QStringList{S("Evil <img src=x "
                             "onerror=\"window.__ran=1;LarkwellData.Send('INSERT_JS_LIB','[]')\">"),
                           S("Plain")}));
    EXPECT_EQ(dialog.Entries.value(0).Snippet, S("<img src=x onerror=\"window.__ran=1\">"));
    // Let whatever the page might have started have its time.
    RunEventsFor(500);
    EXPECT_EQ(EvalInPage(dialog.WebkitBrowser,
                         S("String(document.body.querySelectorAll('img, script').length)")),
              S("0"));
    EXPECT_EQ(EvalInPage(dialog.WebkitBrowser, S("typeof window.__ran")), S("undefined"));
    // Neither the library page's scripts nor its event attributes ran there.
    EXPECT_EQ(dialog.SecretBrowser->title(), S("Hostile"));
    EXPECT_EQ(TPageBridge::Of(dialog.SecretBrowser), nullptr);
    // Nothing chose a snippet for the person, and nothing spoke on the bridge.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Snippet.isEmpty());
    EXPECT_TRUE(bridgeMessages.isEmpty());
    SaveShot(dialog, "jslibrary-hostile");
    dialog.reject();
}

// The command's way in: the document tools run the dialog modal and hand back the snippet only
// when one was chosen.
TEST(JsLibraryDialog, DocumentToolsGiveTheChosenSnippet) {
    TCodeDocumentTools tools;
    EXPECT_TRUE(tools.Provides(TServiceFeature::JsLibraries));
    const QString page = LibraryServer().Url(S("/libraries.html"));
    const auto run = [&](const std::function<void(TfmInsertJSLibrary&)>& Choose) {
        UserPrompts().Exec = [&](QDialog& D) {
            auto& dialog = static_cast<TfmInsertJSLibrary&>(D);
            EXPECT_TRUE(ShowWithList(dialog, page));
            Choose(dialog);
            WaitUntil([&] { return !dialog.isVisible(); }, EngineWait);
            return dialog.result();
        };
        QString snippet = S("unchanged");
        const bool ok = tools.InsertJsLibrary(snippet);
        UserPrompts().Exec = nullptr;
        return std::make_pair(ok, snippet);
    };
    const auto chosen = run([](TfmInsertJSLibrary& D) { ClickHeading(D, S("Dojo")); });
    EXPECT_TRUE(chosen.first);
    EXPECT_EQ(chosen.second,
              S("<script src=\"https://cdn.test/ajax/libs/dojo/1.13.0/dojo/dojo.js\"></script>"));
    // While nothing is chosen OK is greyed: the click does nothing and Cancel inserts nothing.
    const auto none = run([](TfmInsertJSLibrary& D) {
        EXPECT_FALSE(D.btnOK->isEnabled());
        QTest::mouseClick(D.btnOK, Qt::LeftButton);
        EXPECT_TRUE(D.isVisible());
        QTest::mouseClick(D.btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(none.first);
    EXPECT_EQ(none.second, S("unchanged"));
}

} // namespace jslibrarydialog_test
