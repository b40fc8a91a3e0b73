// Insert Hosted JavaScript Library in the assembled program, the library page served on loopback
// by php -S (the tools' fixture page): the command opens the dialog with the page's libraries, a
// click on one closes it, and the library's style sheet link and script go into the page's head,
// on disk once saved and gone again with one undo (label slow: the engine and a server run).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/tests/phpserver.h"
#include "documents/childform.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"
#include "tools/jslibrarydialog.h"
#include "tools/tests/jslibrarytesting.h"
#include "webbridge/pagebridge.h"

#include <QAction>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace jslibrary_scenario {

constexpr int EngineWait = 60000;

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(JsLibraryScenario, ChosenLibraryGoesIntoTheHead) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TPhpTestServer server;
    // One process: a lone server ends with its kill.
    QProcessEnvironment env;
    env.insert(S("PHP_CLI_SERVER_WORKERS"), S("1"));
    ASSERT_TRUE(
        server.Start(S(CORVEL_SOURCE_DIR "/tools/tests/fixtures/jslibraries/router.php"), env));
    {
        TRegistryAPI store(PortableMode);
        ASSERT_TRUE(store.OpenKey(SettingsRootPath + S("Tools\\JavaScript Libraries"), true));
        store.WriteString(S("LibraryPage"), server.Url(S("/libraries.html")));
    }
    const QByteArray before = "<!DOCTYPE html>\n<html>\n<head>\n  <title>Page</title>\n"
                              "</head>\n<body>\n<p>Text|</p>\n</body>\n</html>\n";
    TChildForm* form = OpenMarked("page.html", before);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();

    QStringList headings;
    bool answered = false;
    AnswerNextModal([&](QWidget* Modal) {
        answered = true;
        auto* dialog = qobject_cast<TfmInsertJSLibrary*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), S("Insert Google Hosted JavaScript Library"));
        ASSERT_TRUE(WaitUntil(
            [&] {
                return dialog->ListsShown > 0 &&
                       EvalInPage(dialog->WebkitBrowser,
                                  S("String(document.querySelectorAll('h3').length)")) ==
                           QString::number(dialog->Entries.size());
            },
            EngineWait));
        for (const TJsLibraryEntry& e : std::as_const(dialog->Entries))
            headings << e.Heading;
        const QPoint at = JsLibraryHeadingCentre(*dialog, S("jQuery UI"));
        ASSERT_NE(at, QPoint(-1, -1));
        QWidget* target = dialog->WebkitBrowser->focusProxy() ? dialog->WebkitBrowser->focusProxy()
                                                              : dialog->WebkitBrowser;
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        EXPECT_TRUE(WaitUntil([&] { return !dialog->isVisible(); }, EngineWait));
        if (dialog->isVisible())
            dialog->reject();
    });
    ASSERT_TRUE(ClickMenuCommand("ActJSLibrary"));
    ASSERT_TRUE(WaitUntil([&] { return answered; }, EngineWait));
    QCoreApplication::processEvents();
    EXPECT_EQ(headings, (QStringList{S("Dojo"), S("jQuery (3.x snippet)"),
                                     S("jQuery (2.x snippet)"), S("jQuery UI")}));

    const QString after =
        S("<!DOCTYPE html>\n<html>\n<head>\n  <title>Page</title>\n"
          "  <link rel=\"stylesheet\" href=\"https://cdn.test/ajax/libs/jqueryui/1.12.1/themes/"
          "smoothness/jquery-ui.css\">\n"
          "  <script src=\"https://cdn.test/ajax/libs/jqueryui/1.12.1/jquery-ui.min.js\">"
          "</script>\n"
          "</head>\n<body>\n<p>Text</p>\n</body>\n</html>");
    EXPECT_EQ(MarkedText(editor).remove(u'|'), after);
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(QString::fromUtf8(FileBytes(form->FName)), after + u'\n');

    // One step undoes it.
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MarkedText(editor).remove(u'|'), QString::fromUtf8(before).remove(u'|').chopped(1));
    CloseAllTestDocuments();
}

// The command is for pages: in a script file and a style sheet it is greyed and says why, so
// no tag lands in the code; in a page it is on again with its own hint.
TEST(JsLibraryScenario, GreyedOutsidePagesWithItsReason) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QAction* command = ProgramAction("ActJSLibrary");
    ASSERT_NE(command, nullptr);
    const QString hint = command->toolTip();
    const struct {
        const char* File;
        QByteArray Text;
    } others[] = {{"code.js", "const a = 1;|\n"}, {"sheet.css", "p { color: red; }|\n"}};
    for (const auto& c : others) {
        TChildForm* form = OpenMarked(c.File, c.Text);
        ASSERT_NE(form, nullptr);
        form->Editor()->setFocus();
        RunSteps(form->Editor(), S("End"));
        EXPECT_FALSE(ClickMenuCommand("ActJSLibrary")) << c.File;
        EXPECT_FALSE(command->isEnabled()) << c.File;
        EXPECT_EQ(command->statusTip(), S("Only in a page: the library's tags go into its head"));
        EXPECT_TRUE(command->toolTip().endsWith(
            S("(Only in a page: the library's tags go into its head)")));
        EXPECT_FALSE(form->Editor()->Modified()) << c.File;
        EXPECT_EQ(FileBytes(form->FName), QByteArray(c.Text).replace('|', "")) << c.File;
        CloseAllTestDocuments();
    }
    TChildForm* page = OpenMarked("page.html", "<html><head></head><body>|</body></html>\n");
    ASSERT_NE(page, nullptr);
    page->Editor()->setFocus();
    RunSteps(page->Editor(), S("End"));
    EXPECT_TRUE(command->isEnabled());
    EXPECT_EQ(command->toolTip(), hint);
    CloseAllTestDocuments();
}

} // namespace jslibrary_scenario
