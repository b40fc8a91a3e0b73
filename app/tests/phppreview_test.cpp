// A PHP page previewed in a program started on an empty profile, as a new user meets it: with
// php-cgi on the search path the page runs through the built-in web server without any
// settings page visited, and the address box shows the page's address; without php-cgi the
// preview shows the page that says what is missing, and once php-cgi is there a refresh runs
// the page. Its own program: no other scenario has chosen a setting or made the server's
// window before.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "foundation/registryapi.h"
#include "preview/childformpreview.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"
#include "webserver/webserverform.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

QString WritePage(const char* Name, const QByteArray& Bytes) {
    const QString file = TestHome() + u'/' + L1(Name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
    return file;
}

// The text the preview's page shows.
QString PageText(TChildFormPreview& Preview) {
    QString shown;
    bool done = false;
    Preview.Engine().View()->page()->runJavaScript(
        L1("document.body ? document.body.innerText : ''"), [&](const QVariant& V) {
            shown = V.toString();
            done = true;
        });
    EXPECT_TRUE(WaitUntil([&] { return done; }));
    return shown;
}

bool StoredValueExists(const QString& Key, const QString& Name) {
    TRegistryAPI store;
    return store.OpenKey(Key, false) && store.ValueExists(Name);
}

class PhpPreviewScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        CloseAllTestDocuments();
    }
    void TearDown() override { CloseAllTestDocuments(); }
};

} // namespace

// Nothing chosen: the stored settings hold neither the server switch nor a PHP program, and
// the preview tab (and the split view) of a PHP page shows what the script printed, from its
// address on the built-in server, which the address box shows. The engine buttons offer no
// Edge.
TEST_F(PhpPreviewScenario, APhpPageRunsThroughTheServerOnAnEmptyProfile) {
    EXPECT_FALSE(StoredValueExists(L1("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Tools"),
                                   L1("UseWebServer")));
    EXPECT_FALSE(StoredValueExists(L1("\\Software\\Quillmere Works\\Common\\BuiltInWebServer\\"),
                                   L1("PhpPath")));
    EXPECT_TRUE(AppSettings.UseWebServer);
    const QString file = WritePage("site/hello page.php", "<?php echo 'Hello ' . (6 * 7); ?>\n");
    for (const int mode : {int(tabPreview), int(tabVSplitPreview)}) {
        SCOPED_TRACE(mode);
        TChildFormPreview* preview = PreviewInMode(file, mode);
        ASSERT_NE(preview, nullptr);
        TfmWebServer* w = WebServerWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Running());
        EXPECT_FALSE(w->isVisible());
        const QString location = preview->GetPreviewLocation();
        EXPECT_TRUE(location.startsWith(QStringLiteral("http://localhost:%1/").arg(w->Port())))
            << location.toStdString();
        EXPECT_EQ(PageText(*preview).trimmed(), L1("Hello 42"));

        QComboBox* box = preview->Form().cbxFileLocation();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->currentText(), location);
        EXPECT_EQ(box->currentIndex(), 0);
        ASSERT_NE(preview->Action("ActWebkit"), nullptr);
        ASSERT_NE(preview->Action("ActEdge"), nullptr);
        EXPECT_TRUE(preview->Action("ActWebkit")->isVisible());
        EXPECT_FALSE(preview->Action("ActEdge")->isVisible());

        // Enter on the shown address refreshes the page; it does not become a chosen address.
        box->lineEdit()->setFocus();
        bool reloaded = false;
        QObject::connect(preview, &TChildFormPreview::PreviewLoaded, box,
                         [&reloaded](bool) { reloaded = true; });
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return reloaded; }, 30000));
        EXPECT_EQ(preview->Form().PName, file);
        EXPECT_EQ(preview->GetPreviewLocation(), location);
        CloseAllTestDocuments();
    }
}

// No php-cgi on the search path (a search path of one empty folder, and a named php-cgi that is
// gone): the preview shows the page beside the program, which says php-cgi is needed and speaks
// of no language the program does not run. With php-cgi back on the path, the preview's Refresh
// runs the page through the server.
TEST_F(PhpPreviewScenario, WithoutPhpCgiThePreviewSaysWhatIsMissing) {
    const QByteArray path = qgetenv("PATH");
    const QString empty = TestHome() + L1("/no programs");
    QDir().mkpath(empty);
    qputenv("PATH", empty.toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    if (TfmWebServer* w = WebServerWindow())
        w->edPhpPath->setText(empty + L1("/php-cgi"));

    const QString file = WritePage("nophp/index.php", "<?php echo 'Ran ' . (6 * 7); ?>\n");
    TChildFormPreview* preview = PreviewInMode(file, tabHSplitPreview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(QUrl(preview->GetPreviewLocation()),
              QUrl::fromLocalFile(ProgramFolder() + L1("preview.htm")));
    const QString text = PageText(*preview);
    EXPECT_TRUE(text.contains(L1("php-cgi"))) << text.toStdString();
    EXPECT_TRUE(text.contains(L1("sudo apt install php-cgi"))) << text.toStdString();
    for (const char* other : {"Ruby", "ASP", "Python", "Perl", "JSP", "Windows", ".exe"})
        EXPECT_FALSE(text.contains(L1(other), Qt::CaseInsensitive)) << other;
    EXPECT_FALSE(text.contains(L1("Ran 42")));
    QComboBox* box = preview->Form().cbxFileLocation();
    EXPECT_EQ(box->currentText(), box->itemText(0));

    // php-cgi installed meanwhile: Refresh finds it and runs the page.
    restore.dismiss();
    qputenv("PATH", path);
    bool loaded = false;
    QObject::connect(preview, &TChildFormPreview::PreviewLoaded, box,
                     [&loaded](bool) { loaded = true; });
    ASSERT_NE(preview->Action("ActRefresh"), nullptr);
    preview->Action("ActRefresh")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return loaded; }, 30000));
    EXPECT_TRUE(preview->GetPreviewLocation().startsWith(L1("http://localhost:")));
    EXPECT_EQ(PageText(*preview).trimmed(), L1("Ran 42"));
    EXPECT_EQ(box->currentText(), preview->GetPreviewLocation());
}
