// The online W3C checks against a loopback stand-in for the services (php -S with a router that
// records every upload and answers as each case plans): the form's parts and their order, the
// result page rewritten and opened through the desktop, the retries with one box per failure.
#include "tools/tests/spytoolpage.h"

#include "commands/tests/phpserver.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "tools/documenttools.h"
#include "tools/w3validator.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

QString RouterPath() {
    return QStringLiteral(CORVEL_SOURCE_DIR "/tools/tests/fixtures/w3c/router.php");
}

void SetService(TW3ValidatorType Kind, const QString& Base) {
    TRegistryAPI store(PortableMode);
    ASSERT_TRUE(store.OpenKey(SettingsRootPath + QStringLiteral("Tools\\W3C Validator"), true));
    store.WriteString(Kind == w3CSS ? QStringLiteral("CssService") : QStringLiteral("HtmlService"),
                      Base);
}

class W3Validator : public ToolCommandTest {
protected:
    static void SetUpTestSuite() {
        Files = std::make_unique<QTemporaryDir>();
        QProcessEnvironment env;
        env.insert(QStringLiteral("CORVEL_W3C_LOG"), Files->filePath(QStringLiteral("log")));
        env.insert(QStringLiteral("CORVEL_W3C_PLAN"), Files->filePath(QStringLiteral("plan")));
        // One process: the attempts come one after another, and a lone server ends with its kill.
        env.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("1"));
        Server = std::make_unique<TPhpTestServer>();
        ServerUp =
            Server->Start(RouterPath(), env,
                          {QStringLiteral("-d"), QStringLiteral("enable_post_data_reading=0")});
    }
    static void TearDownTestSuite() {
        Server.reset();
        Files.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(ServerUp) << "php -S did not start";
        ToolCommandTest::SetUp();
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
        const QString base = Server->Url(QString());
        SetService(w3HTML, base);
        SetService(w3CSS, base);
    }
    void TearDown() override {
        SetDesktopUrlOpener(nullptr);
        ToolCommandTest::TearDown();
    }
    // The answers of the next requests, one a line ("page", "empty", "fail"); the log emptied.
    static void Plan(const QString& Answers) {
        QFile::remove(Files->filePath(QStringLiteral("log")));
        QFile plan(Files->filePath(QStringLiteral("plan")));
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly | QIODevice::Truncate));
        plan.write(Answers.toUtf8());
    }
    // The requests the stand-in recorded, in order.
    static QList<QJsonObject> Requests() {
        QList<QJsonObject> requests;
        QFile log(Files->filePath(QStringLiteral("log")));
        if (!log.open(QIODevice::ReadOnly))
            return requests;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.isEmpty())
                requests << QJsonDocument::fromJson(line).object();
        return requests;
    }
    // The parts of a request as "name filename type = body", in order.
    static QStringList Parts(const QJsonObject& Request) {
        QStringList parts;
        for (const QJsonValue& v : Request.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject p = v.toObject();
            QString text = p.value(QStringLiteral("name")).toString();
            if (!p.value(QStringLiteral("filename")).isNull())
                text += u' ' + p.value(QStringLiteral("filename")).toString();
            if (!p.value(QStringLiteral("type")).isNull())
                text += u' ' + p.value(QStringLiteral("type")).toString();
            parts << text + QStringLiteral(" = ") + p.value(QStringLiteral("body")).toString();
        }
        return parts;
    }
    // The command as the program runs it: the installed document tools' check of Kind.
    static QString Check(TW3ValidatorType Kind) {
        QString temp;
        TCodeDocumentTools tools;
        if (Kind == w3CSS)
            tools.ShowCssW3Validator(temp);
        else
            tools.ShowHtmlValidator(temp);
        return temp;
    }

    QStringList Opened;
    static inline std::unique_ptr<QTemporaryDir> Files;
    static inline std::unique_ptr<TPhpTestServer> Server;
    static inline bool ServerUp = false;
};

QString Unreachable() {
    return AppTitle + QStringLiteral(" | The remote web site could not be reached.");
}

// Each kind posts its form to its own address, the parts in the order the services expect;
// the answer is saved with the document's name for the upload and a base at the service, and
// opened through the desktop; the upload's copy is gone.
TEST_F(W3Validator, UploadsTheDocumentAndOpensTheRewrittenPage) {
    // The text as the document would be saved (these end without a line break).
    const QString sheet = QStringLiteral("a { colour: red }\nb { color: bl\u00FCe }");
    const QString page = QStringLiteral("<!DOCTYPE html>\n<title>t</title>\n<p>caf\u00E9");
    const struct {
        TW3ValidatorType Kind;
        bool Saved; // the document's file is on disk
        const char* Name;
        QString Text;
        const char* Path;
        QStringList Parts;
        const char* Base;
    } cases[] = {
        {w3CSS,
         true,
         "site.css",
         sheet,
         "/css-validator/validator",
         {QStringLiteral("submit = Check"), QStringLiteral("usermedium = all"),
          QStringLiteral("file w3test.css text/css = ") + sheet},
         "/css-validator/"},
        {w3HTML,
         true,
         "index.html",
         page,
         "/nu/",
         {QStringLiteral("file w3test.htm text/html = ") + page},
         "/nu/"},
        // Never saved: the page names no file.
        {w3HTML,
         false,
         "draft.html",
         page,
         "/nu/",
         {QStringLiteral("file w3test.htm text/html = ") + page},
         "/nu/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Plan(QStringLiteral("page\n"));
        Opened.clear();
        Boxes.clear();
        const QString path = Box.Path(QStringLiteral("docs/") + QLatin1String(c.Name));
        if (c.Saved)
            WriteFile(path, c.Text.toUtf8());
        TChildForm* f = Open(path, c.Text);
        ChildFormManager->SetActiveChild(f);

        const QString temp = Check(c.Kind);

        const QList<QJsonObject> requests = Requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        EXPECT_EQ(requests[0].value(QStringLiteral("path")).toString(), QLatin1String(c.Path));
        EXPECT_EQ(requests[0].value(QStringLiteral("accept")).toString(),
                  QStringLiteral("text/html, */*"));
        EXPECT_EQ(Parts(requests[0]).join(u'\n').toStdString(), c.Parts.join(u'\n').toStdString());
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();

        EXPECT_EQ(temp, GetTempDir() + QStringLiteral("w3valid.htm"));
        EXPECT_EQ(Opened, QStringList{QUrl::fromLocalFile(temp).toString()});
        QFile saved(temp);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        const QString result = QString::fromUtf8(bytes);
        const QString named = QStringLiteral("file://") + (c.Saved ? path : QString());
        EXPECT_EQ(result.count(QStringLiteral("for ") + named + QStringLiteral("</h1>")), 1)
            << result.toStdString();
        EXPECT_EQ(result.count(QStringLiteral("Checked: ") + named + QStringLiteral("</p>")), 1)
            << result.toStdString();
        EXPECT_FALSE(result.contains(QStringLiteral("w3test"))) << result.toStdString();
        EXPECT_TRUE(result.contains(QStringLiteral("<head><base href=\"") + Server->Url(c.Base) +
                                    QStringLiteral("\"><title>Results \u2713</title>")))
            << result.toStdString();
        EXPECT_FALSE(QFile::exists(GetTempDir() + QStringLiteral("w3test.css")));
        EXPECT_FALSE(QFile::exists(GetTempDir() + QStringLiteral("w3test.htm")));
        f->Editor()->SetModified(false);
        CloseAll();
    }
}

// Up to three attempts and at most one box, after the last, naming the address tried and the
// reason; a service that answers nothing fails without a box; a page after a failure still
// opens, with no box.
TEST_F(W3Validator, RetriesTwiceAfterAFailure) {
    const struct {
        const char* Plan;
        bool Refused; // the service's port is closed
        int Requests;
        int Boxes;
        bool Opens;
    } cases[] = {
        {"fail\npage\n", false, 2, 0, true},        // a failure, then the page
        {"empty\nfail\npage\n", false, 3, 0, true}, // the third attempt answers
        {"fail\n", false, 3, 1, false},             // three failures, one box
        {"fail\nempty\n", false, 3, 1, false},      // the failure is still told at the end
        {"empty\n", false, 3, 0, false},            // nothing but empty answers
        {"page\n", true, 0, 1, false},              // nobody listens
    };
    TChildForm* f = Open(File(QStringLiteral("a.css"), "a { color: red }\n"), "a { color: red }\n");
    ChildFormManager->SetActiveChild(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Plan);
        SCOPED_TRACE(c.Refused);
        Plan(QLatin1String(c.Plan));
        Opened.clear();
        Boxes.clear();
        QFile::remove(GetTempDir() + QStringLiteral("w3valid.htm"));
        if (c.Refused) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 port = probe.serverPort();
            probe.close();
            SetService(w3CSS, QStringLiteral("http://127.0.0.1:%1/").arg(port));
        } else {
            SetService(w3CSS, Server->Url(QString()));
        }

        const QString temp = Check(w3CSS);

        EXPECT_EQ(Requests().size(), c.Requests);
        ASSERT_EQ(Boxes.size(), c.Boxes) << Boxes.join(u'\n').toStdString();
        if (c.Boxes > 0) {
            const QStringList lines = Boxes.first().split(u'\n');
            ASSERT_GE(lines.size(), 4) << Boxes.first().toStdString();
            EXPECT_EQ(lines.at(0), Unreachable());
            EXPECT_EQ(lines.at(2), W3PostAddress(w3CSS));
            EXPECT_FALSE(lines.at(3).trimmed().isEmpty());
            if (c.Refused) {
                EXPECT_TRUE(lines.at(3).contains(QStringLiteral("refused"), Qt::CaseInsensitive))
                    << lines.at(3).toStdString();
            }
        }
        EXPECT_EQ(Opened.size(), c.Opens ? 1 : 0);
        EXPECT_EQ(temp.isEmpty(), !c.Opens);
        EXPECT_EQ(QFile::exists(GetTempDir() + QStringLiteral("w3valid.htm")), c.Opens);
        EXPECT_FALSE(QFile::exists(GetTempDir() + QStringLiteral("w3test.css")));
    }
}

// Closed while it waits (Esc): the answer that comes later opens nothing, and the upload's copy
// is gone.
TEST_F(W3Validator, ClosedWhileWaiting) {
    Plan(QStringLiteral("slow\n"));
    TChildForm* f = Open(File(QStringLiteral("a.css"), "a { color: red }\n"), "a { color: red }\n");
    ChildFormManager->SetActiveChild(f);
    QTimer::singleShot(500, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_TRUE(Check(w3CSS).isEmpty());
    QTest::qWait(2500);
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    EXPECT_FALSE(QFile::exists(GetTempDir() + QStringLiteral("w3test.css")));
}

// Without a document there is nothing to upload: no window, no request.
TEST_F(W3Validator, NothingWithoutADocument) {
    Plan(QStringLiteral("page\n"));
    EXPECT_TRUE(Check(w3HTML).isEmpty());
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_TRUE(Opened.isEmpty());
}

// The page's name for the upload: replaced wherever it stands only when "file://" comes before
// the upload's name; the document's name escaped for the markup it goes into; every head gets
// the base.
TEST(W3ResultPage, Rewrite) {
    QTemporaryDir dir;
    const QString odd = dir.filePath(QStringLiteral("a<b>&c.css"));
    QFile(odd).open(QIODevice::WriteOnly);
    const QString plain = dir.filePath(QStringLiteral("site.css"));
    QFile(plain).open(QIODevice::WriteOnly);
    const struct {
        const char* Page;
        QString File;
        QString Expected;
    } cases[] = {
        {"<p>file://w3test.css</p><a href=\"file://w3test.css\">", plain,
         "<p>file://" + plain + "</p><a href=\"file://" + plain + "\">"},
        {"<p>file:///tmp/x/w3test.css</p>", QString(), "<p>file://</p>"},
        {"<p>file://w3test.css</p>", dir.filePath(QStringLiteral("gone.css")), "<p>file://</p>"},
        {"<p>file://w3test.css</p>", odd, "<p>file://" + odd.toHtmlEscaped() + "</p>"},
        // The upload's name before any "file://": left as it is.
        {"<p>w3test.css file://x</p>", plain, "<p>w3test.css file://x</p>"},
        {"<p>w3test.css</p>", plain, "<p>w3test.css</p>"},
        // A link to another file before the upload's address: only the address is replaced, the
        // text between them stays.
        {"<a href=\"file://x/readme.txt\">r</a><p>file:///tmp/x/w3test.css</p>", plain,
         "<a href=\"file://x/readme.txt\">r</a><p>file://" + plain + "</p>"},
        {"<p>file://x</p><p>w3test.css</p>", plain, "<p>file://x</p><p>w3test.css</p>"},
        {"<head></head><head>", plain,
         "<head><base href=\"https://s/css-validator/\"></head>"
         "<head><base href=\"https://s/css-validator/\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        EXPECT_EQ(RewriteW3ResultPage(QLatin1String(c.Page), QStringLiteral("w3test.css"), c.File,
                                      QStringLiteral("https://s/css-validator/")),
                  c.Expected);
    }
}

// The services' addresses: https by default, the settings' base (with or without "/") else.
TEST(W3ResultPage, ServiceAddresses) {
    TShellSandbox box;
    EXPECT_EQ(W3PostAddress(w3HTML), QStringLiteral("https://validator.w3.org/nu/"));
    EXPECT_EQ(W3PostAddress(w3CSS),
              QStringLiteral("https://jigsaw.w3.org/css-validator/validator"));
    EXPECT_EQ(W3PageBase(w3CSS), QStringLiteral("https://jigsaw.w3.org/css-validator/"));
    SetService(w3CSS, QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(W3PostAddress(w3CSS),
              QStringLiteral("http://127.0.0.1:8080/css-validator/validator"));
    EXPECT_EQ(W3PageBase(w3HTML), QStringLiteral("https://validator.w3.org/nu/"));
}

} // namespace
