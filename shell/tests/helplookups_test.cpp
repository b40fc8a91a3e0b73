// The references and the PHP help: the addresses they open through the desktop (a stand-in
// opener records them), the function list beside the program, the compiled help file that cannot
// be shown, and the preview's engine choice.
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "shell/helplookups.h"
#include "shell/tests/shelltesting.h"

#include <gtest/gtest.h>

namespace {

class HelpLookups : public ::testing::Test {
protected:
    void SetUp() override {
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages << Text; });
    }
    void TearDown() override {
        SetDesktopUrlOpener(nullptr);
        SetErrorMessageHandler(nullptr);
    }
    TShellSandbox Box;
    QStringList Opened;
    QStringList Messages;
};

TEST_F(HelpLookups, ReferencePagesByName) {
    OpenHtmlReference(QStringLiteral("blockquote"));
    OpenHtmlReference(QString());
    OpenCssReference(QStringLiteral("font-weight"));
    OpenCssReference(QString());
    OpenSassReference(QStringLiteral("darken"));
    const QStringList expected = {
        QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML/Element/blockquote"),
        QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML/Reference"),
        QStringLiteral("https://developer.mozilla.org/en-US/docs/CSS/font-weight"),
        QStringLiteral("https://developer.mozilla.org/en-US/docs/CSS/CSS_Reference"),
        QStringLiteral("https://sass-lang.com/documentation/Sass/Script/Functions.html"
                       "#darken-instance_method"),
    };
    EXPECT_EQ(Opened, expected);
    // A name from the document cannot leave the reference's path.
    EXPECT_EQ(HtmlReferenceUrl(QStringLiteral("../../x?y#z")).path(QUrl::FullyEncoded),
              QStringLiteral("/en-US/docs/Web/HTML/Element/..%2F..%2Fx%3Fy%23z"));
}

TEST_F(HelpLookups, PhpHelpAddresses) {
    const QStringList functions = {QStringLiteral("str_replace=mixed str_replace(...)"),
                                   QStringLiteral("strlen=int strlen(string $s)"),
                                   QStringLiteral("array_map")};
    const struct {
        const char* Doc;
        const char* Function;
        const char* Expected;
    } cases[] = {
        // the official manual: ".php" pages, "_" as "-", lower case
        {"https://www.php.net/manual/en/", "Str_Replace",
         "https://www.php.net/manual/en/function.str-replace.php"},
        {"https://www.php.net/manual/en/", "array_map",
         "https://www.php.net/manual/en/function.array-map.php"},
        // a function the list lacks: the manual's own address
        {"https://www.php.net/manual/en/", "my_helper", "https://www.php.net/manual/en/"},
        // a mirror or a local manual in HTML: ".html" pages
        {"https://docs.example.org/php/", "strlen",
         "https://docs.example.org/php/function.strlen.html"},
        {"/usr/share/doc/php-doc/html/", "strlen",
         "/usr/share/doc/php-doc/html/function.strlen.html"},
        // nothing to open
        {"", "strlen", ""},
        {"https://www.php.net/manual/en/", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhpHelpAddress(QLatin1String(c.Doc), QLatin1String(c.Function), functions),
                  QLatin1String(c.Expected))
            << c.Doc << " " << c.Function;
}

TEST_F(HelpLookups, PhpHelpReadsTheFunctionListBesideTheProgram) {
    AppSettings.PHPDoc = QStringLiteral("https://www.php.net/manual/en/");
    // No list yet: every request opens the manual itself.
    EXPECT_TRUE(OpenPhpHelp(QStringLiteral("str_replace")));
    WriteFile(ProgramFolder() + QStringLiteral("data/phpfunc.ini"),
              "\xEF\xBB\xBFstr_replace=mixed str_replace(...)\r\nstrlen=int strlen()\r\n");
    EXPECT_TRUE(OpenPhpHelp(QStringLiteral("str_replace")));
    // A local manual opens as a file.
    AppSettings.PHPDoc = QStringLiteral("/usr/share/doc/php manual/");
    EXPECT_TRUE(OpenPhpHelp(QStringLiteral("strlen")));
    AppSettings.PHPDoc.clear();
    EXPECT_FALSE(OpenPhpHelp(QStringLiteral("strlen")));
    const QStringList expected = {
        QStringLiteral("https://www.php.net/manual/en/"),
        QStringLiteral("https://www.php.net/manual/en/function.str-replace.php"),
        QStringLiteral("file:///usr/share/doc/php manual/function.strlen.html"),
    };
    EXPECT_EQ(Opened, expected);
    EXPECT_TRUE(Messages.isEmpty());
}

// A compiled help file has no viewer here: the user is told which manuals work, nothing opens.
TEST_F(HelpLookups, CompiledHelpFileGivesAMessage) {
    AppSettings.PHPDoc = QStringLiteral("/home/u/php_manual_en.CHM");
    EXPECT_FALSE(OpenPhpHelp(QStringLiteral("strlen")));
    EXPECT_TRUE(Opened.isEmpty());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QLatin1String("/home/u/php_manual_en.CHM")));
    EXPECT_TRUE(Messages[0].contains(QLatin1String("https://www.php.net/manual/en/")));
    EXPECT_TRUE(Messages[0].contains(QLatin1String("HTML")));
}

TEST_F(HelpLookups, PreviewIniDecidesTheEngineChoice) {
    ShowBrowserChoice = false;
    ReadPreviewIni(); // no file: unchanged
    EXPECT_FALSE(ShowBrowserChoice);
    WriteFile(ProgramFolder() + QStringLiteral("data/preview.ini"), "[Browsers]\r\nIE=1\r\n");
    ReadPreviewIni();
    EXPECT_TRUE(ShowBrowserChoice);
    WriteFile(ProgramFolder() + QStringLiteral("data/preview.ini"), "[Browsers]\r\nOther=0\r\n");
    ReadPreviewIni(); // no value: unchanged
    EXPECT_TRUE(ShowBrowserChoice);
    WriteFile(ProgramFolder() + QStringLiteral("data/preview.ini"), "[Browsers]\r\nIE=0\r\n");
    ReadPreviewIni();
    EXPECT_FALSE(ShowBrowserChoice);
}

} // namespace
