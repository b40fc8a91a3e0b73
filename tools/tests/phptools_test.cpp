// The PHP tools over real document windows with the real php and stand-ins for it: the check on
// demand (the box, the caret on the line php names, the document's name instead of the copy's,
// a php that never ends killed at the limit with nothing left behind), the questions that find a
// missing interpreter, and the Add Tool dialog with real keys.
#include "tools/tests/spytoolpage.h"

#include "documents/syntaxchecker.h"
#include "documents/tests/markedtext.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "tools/addtool.h"
#include "tools/documenttools.h"
#include "tools/phpsyntaxcheck.h"
#include "tools/phptools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <csignal>

namespace {

// Twelve lines, the last one broken.
const QString BrokenClass = QStringLiteral("<?php\n"
                                           "class Greeter\n"
                                           "{\n"
                                           "    private $name;\n"
                                           "\n"
                                           "    public function __construct($name)\n"
                                           "    {\n"
                                           "        $this->name = $name;\n"
                                           "    }\n"
                                           "\n"
                                           "    public function greet() {\n"
                                           "        return 'Hello ' . ;\n"
                                           "    }\n"
                                           "}\n");

class PhpTools : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty());
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Caption + QStringLiteral(" | ") + Text;
            return Replies.isEmpty() ? QMessageBox::Ok : Replies.takeFirst();
        };
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
        AppSettings.PHPExe.clear();
        PhpSyntaxCheckTimeLimit() = 60000;
    }
    void TearDown() override {
        ProgramBrowser() = nullptr;
        SetDesktopUrlOpener(nullptr);
        PhpSyntaxCheckTimeLimit() = ConsoleCaptureTimeoutMs;
        ToolCommandTest::TearDown();
    }
    // Syntax Check on the active document, then its box (empty when none came in a minute).
    QString CheckNow() {
        // The command's own object, as the program installs it.
        TCodeDocumentTools().CheckPhpSyntax();
        QElapsedTimer t;
        t.start();
        while (PhpSyntaxCheckRunning() && t.elapsed() < 60000)
            QTest::qWait(10);
        return Boxes.isEmpty() ? QString() : Boxes.takeFirst();
    }
    QString StandIn(const QString& Name, const QByteArray& Body) {
        const QString path = Box.Path(QStringLiteral("bin/") + Name);
        WriteFile(path, "#!/bin/sh\n" + Body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static int TempCopies() {
        return int(QDir(GetTempDir()).entryList({QStringLiteral("SynCheck*")}).size());
    }
    QList<QMessageBox::StandardButton> Replies;
    QStringList Opened;
};

TEST_F(PhpTools, CheckOnDemandWithTheRealPhp) {
    TChildForm* f = OpenMarked(QStringLiteral("class.php"), u'|' + BrokenClass);
    const QString box = CheckNow();
    EXPECT_TRUE(box.startsWith(QStringLiteral("PHP Syntax Check | "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("class.php"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("on line 12"))) << box.toStdString();
    EXPECT_FALSE(box.contains(GetTempDir())) << box.toStdString();
    EXPECT_EQ(CaretLine(f), 11);
    EXPECT_EQ(f->Editor()->CaretPos().x(), 0);
    EXPECT_EQ(TempCopies(), 0);

    // Mended: the box says so and the caret stays where it is.
    f->Editor()->Lines().SetText(
        QString(BrokenClass).replace(QStringLiteral(". ;"), QStringLiteral(". $this->name;")));
    f->Editor()->SetCurrentPosition(QPoint(2, 3));
    EXPECT_EQ(CheckNow(), QStringLiteral("PHP Syntax Check | No syntax errors were found."));
    EXPECT_EQ(CaretLine(f), 3);
    EXPECT_TRUE(Boxes.isEmpty());
}

// The languages on demand: PHP runs, Ruby has no checker, JavaScript is checked live only
// (its copy is written and removed, and the box says so); without a document nothing starts.
TEST_F(PhpTools, LanguagesOnDemand) {
    TChildForm* f = OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php echo 1;|"));
    const struct {
        int Language;
        int Result;
        int Checker;
        const char* Box;
    } cases[] = {
        {1, 1, 9, "PHP Syntax Check | No syntax errors were found."},
        {2, 0, 12, ""},
        {3, 0, 4, "Not Supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        Boxes.clear();
        int checker = -2;
        int tag = 0;
        EXPECT_EQ(CheckSyntaxExternal(f, false, checker, tag, c.Language), c.Result);
        EXPECT_EQ(checker, c.Checker);
        QElapsedTimer t;
        t.start();
        while (PhpSyntaxCheckRunning() && t.elapsed() < 60000)
            QTest::qWait(10);
        EXPECT_EQ(Boxes.join(u'\n').toStdString(),
                  *c.Box && c.Language == 3 ? AppTitle.toStdString() + " | " + c.Box : c.Box);
        EXPECT_EQ(TempCopies(), 0);
    }
    int checker = -2;
    int tag = 0;
    EXPECT_EQ(CheckSyntaxExternal(nullptr, false, checker, tag, 1), 0);
    EXPECT_EQ(checker, -1);
}

// A stand-in whose start-up warning says it could not load: the warning comes once per run.
TEST_F(PhpTools, CheckerThatFailsToLoadIsReportedOnce) {
    OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php echo 1;|"));
    AppSettings.PHPExe =
        StandIn(QStringLiteral("warn-php"),
                "echo \"PHP Warning:  PHP Startup: Unable to load dynamic library 'x.so'\"\n"
                "echo \"No syntax errors detected in $3\"\n");
    EXPECT_EQ(CheckNow(), QStringLiteral("PHP Syntax Check | No syntax errors were found."));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(AppTitle + QStringLiteral(" | It appears the PHP Syntax")));
    Boxes.clear();
    EXPECT_EQ(CheckNow(), QStringLiteral("PHP Syntax Check | No syntax errors were found."));
    EXPECT_TRUE(Boxes.isEmpty());
}

// No php: the question; No ends it with nothing run; Yes browses, and the chosen program runs.
TEST_F(PhpTools, MissingPhpIsAskedFor) {
    OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php echo 1;|"));
    const QString mark = Box.Path(QStringLiteral("ran"));
    const QString recording =
        StandIn(QStringLiteral("recording-php"),
                "touch '" + mark.toUtf8() + "'\necho \"No syntax errors detected in $3\"\n");
    AppSettings.PHPExe = Box.Path(QStringLiteral("bin/no-such-php"));
    QStringList browsed;
    ProgramBrowser() = [&](QWidget*, const QString& Title, QString& Path) {
        browsed << Title;
        Path = recording;
        return true;
    };
    Replies = {QMessageBox::No};
    EXPECT_EQ(CheckNow(), QStringLiteral("PHP Syntax Check | In order to use this feature you "
                                         "must specify a path to your php file.\r\n\r\nWould "
                                         "you like to specify it now?"));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(browsed.isEmpty());
    EXPECT_FALSE(PhpSyntaxCheckRunning());
    EXPECT_EQ(TempCopies(), 0);

    Replies = {QMessageBox::Yes};
    EXPECT_TRUE(CheckNow().contains(QStringLiteral("Would you like to specify it now?")));
    EXPECT_EQ(browsed, QStringList{QStringLiteral("PHP Syntax Check")});
    EXPECT_EQ(AppSettings.PHPExe, recording);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], QStringLiteral("PHP Syntax Check | No syntax errors were found."));
    EXPECT_TRUE(QFile::exists(mark));
}

// A php that never ends is killed at the limit: nothing is shown and no process is left.
TEST_F(PhpTools, HangingPhpIsKilledAtItsLimit) {
    OpenMarked(QStringLiteral("a.php"), QStringLiteral("<?php echo 1;|"));
    const QString pidFile = Box.Path(QStringLiteral("pid"));
    AppSettings.PHPExe = StandIn(QStringLiteral("hanging-php"),
                                 "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
    PhpSyntaxCheckTimeLimit() = 300;
    EXPECT_EQ(CheckNow(), QString());
    EXPECT_FALSE(PhpSyntaxCheckRunning());
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Killed and reaped: not even a zombie keeps its number.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(TempCopies(), 0);
}

// The formatter's question: Browse sets the interpreter, Download opens the page on installing
// PHP and stops, Cancel stops; a present interpreter asks nothing.
TEST_F(PhpTools, AskForPhpExe) {
    const QString php = StandIn(QStringLiteral("php-chosen"), "exit 0\n");
    ProgramBrowser() = [&](QWidget*, const QString& Title, QString& Path) {
        EXPECT_EQ(Title, QStringLiteral("Open php"));
        Path = php;
        return true;
    };
    const struct {
        const char* Button;
        bool Stop;
        const char* Opened;
    } cases[] = {
        {"Cancel", true, ""},
        {"Download", true, "webserver"},
        {"Browse", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        AppSettings.PHPExe = Box.Path(QStringLiteral("bin/no-such-php"));
        Opened.clear();
        QString title;
        UserPrompts().Exec = [&](QDialog& Dialog) {
            title = Dialog.windowTitle();
            for (QPushButton* b : Dialog.findChildren<QPushButton*>())
                if (b->text() == QLatin1String(c.Button))
                    b->click();
            return Dialog.result();
        };
        EXPECT_EQ(AskForPhpExe(), c.Stop);
        EXPECT_EQ(title, AppTitle);
        if (*c.Opened) {
            ASSERT_EQ(Opened.size(), 1);
            EXPECT_EQ(Opened[0], ProductHelpPage(TGuidePage::WebServer).toString());
        } else {
            EXPECT_TRUE(Opened.isEmpty());
        }
    }
    EXPECT_EQ(AppSettings.PHPExe, php);
    // Present now: no question.
    UserPrompts().Exec = [](QDialog&) -> int {
        ADD_FAILURE() << "asked again";
        return 0;
    };
    EXPECT_FALSE(AskForPhpExe());
}

// The Add Tool dialog with real keys: OK refuses empty fields (the title field focused again),
// a lone "%file" is quoted whether or not OK takes, and the caller's fields come back filled.
TEST_F(PhpTools, AddToolDialog) {
    const struct {
        const char* Name;
        const char* Path;
        const char* Params;
        bool Accepted;
        const char* ParamsAfter;
    } cases[] = {
        {"Terminal", "/usr/bin/xterm", "%file", true, "\"%file\""},
        {"", "/usr/bin/xterm", "%file", false, "\"%file\""},
        {"Diff", "", "-a %file", false, "-a %file"},
        {"Lint", "/usr/bin/php", "-l %file", true, "-l %file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        TToolFields fields;
        QString paramsAfter;
        bool nameFocused = false;
        UserPrompts().Exec = [&](QDialog& Dialog) {
            auto& d = static_cast<TfmAddTool&>(Dialog);
            d.show();
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Tool"));
            QTest::keyClicks(d.edName, QLatin1String(c.Name));
            QTest::keyClicks(d.edPath, QLatin1String(c.Path));
            QTest::keyClicks(d.edParams, QLatin1String(c.Params));
            d.edParams->setFocus();
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
            paramsAfter = d.edParams->text();
            nameFocused = d.focusWidget() == d.edName;
            const int result = d.isVisible() ? QDialog::Rejected : d.result();
            d.hide();
            return result;
        };
        EXPECT_EQ(ExecAddTool(nullptr, fields), c.Accepted);
        EXPECT_EQ(paramsAfter.toStdString(), c.ParamsAfter);
        if (c.Accepted) {
            EXPECT_TRUE(Boxes.isEmpty());
            EXPECT_EQ(fields.Name, QLatin1String(c.Name));
            EXPECT_EQ(fields.Path, QLatin1String(c.Path));
            EXPECT_EQ(fields.Params.toStdString(), c.ParamsAfter);
        } else {
            EXPECT_EQ(Boxes, QStringList{AppTitle + QStringLiteral(" | Please specify Name and "
                                                                   "Path field values.")});
            EXPECT_TRUE(nameFocused);
        }
    }
    // Browse fills the path with the chosen program; Help opens the tools' page of the guide.
    ProgramBrowser() = [](QWidget*, const QString& Title, QString& Path) {
        EXPECT_EQ(Title, QStringLiteral("Browse"));
        Path = QStringLiteral("/usr/bin/chosen");
        return true;
    };
    TfmAddTool dialog;
    QTest::mouseClick(dialog.btnBrowse, Qt::LeftButton);
    EXPECT_EQ(dialog.edPath->text(), QStringLiteral("/usr/bin/chosen"));
    ASSERT_FALSE(ProductHelpPage(TGuidePage::MenuTools).isEmpty());
    QTest::mouseClick(dialog.btnHelp, Qt::LeftButton);
    EXPECT_EQ(Opened, QStringList{ProductHelpPage(TGuidePage::MenuTools).toString()});
}

} // namespace
