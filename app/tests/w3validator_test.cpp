// The online W3C CSS check in the assembled program, its service a loopback stand-in (php -S with
// the tools' recording router): CSS > W3C CSS Validator on a sheet uploads it, the result page
// opens through the desktop (a recording opener here) naming the sheet, and the page is left
// with the window's files to delete at exit (label slow: a real server runs).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/tests/phpserver.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(W3ValidatorScenario, CssValidatorOpensTheResultPage) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir files;
    QProcessEnvironment env;
    env.insert(S("CORVEL_W3C_LOG"), files.filePath(S("log")));
    env.insert(S("CORVEL_W3C_PLAN"), files.filePath(S("plan")));
    // One process: the attempts come one after the other, and a lone server ends with its kill.
    env.insert(S("PHP_CLI_SERVER_WORKERS"), S("1"));
    {
        QFile plan(files.filePath(S("plan")));
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.write("page\n");
    }
    TPhpTestServer server;
    ASSERT_TRUE(server.Start(S(CORVEL_SOURCE_DIR "/tools/tests/fixtures/w3c/router.php"), env,
                             {S("-d"), S("enable_post_data_reading=0")}));
    {
        TRegistryAPI store(PortableMode);
        ASSERT_TRUE(store.OpenKey(SettingsRootPath + S("Tools\\W3C Validator"), true));
        store.WriteString(S("CssService"), server.Url(QString()));
    }
    QStringList opened;
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    QStringList boxes;
    UserPrompts().Ask = [&boxes](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                 QMessageBox::StandardButtons) {
        boxes << Caption + S(" | ") + Text;
        return QMessageBox::Ok;
    };

    TChildForm* sheet = OpenMarked("site.css", "a { colour: red }\n|");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(ClickMenuCommand("ActCSSW3Valid"));

    const QString result = GetTempDir() + S("w3valid.htm");
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(result).toString()});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    const QString page = QString::fromUtf8(FileBytes(result));
    EXPECT_TRUE(page.contains(S("Checked: file://") + sheet->FName + S("</p>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(S("<base href=\"") + server.Url(S("/css-validator/")) + S("\">")))
        << page.toStdString();
    const QByteArray log = FileBytes(files.filePath(S("log")));
    EXPECT_TRUE(log.contains("a { colour: red }")) << log.toStdString();
    EXPECT_TRUE(TestProgram().Window().TempFilesToDelete.contains(result));

    TestProgram().Window().TempFilesToDelete.removeAll(result);
    QFile::remove(result);
    SetDesktopUrlOpener(nullptr);
    UserPrompts() = {};
    CloseAllTestDocuments();
}

} // namespace
