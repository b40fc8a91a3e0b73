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
        QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/CSS/font-weight"),
        QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/CSS/Reference"),
        QStringLiteral("https://sass-lang.com/documentation/Sass/Script/Functions.html"
                       "#darken-instance_method"),
    };
    EXPECT_EQ(Opened, expected);
    // A name from the document cannot leave the reference's path.
    EXPECT_EQ(HtmlReferenceUrl(QStringLiteral("../../x?y#z")).path(QUrl::FullyEncoded),
              QStringLiteral("/en-US/docs/Web/HTML/Element/..%2F..%2Fx%3Fy%23z"));
    EXPECT_EQ(CssReferenceUrl(QStringLiteral("a/../b")).path(QUrl::FullyEncoded),
              QStringLiteral("/en-US/docs/Web/CSS/a%2F..%2Fb"));
}

// JavaScript names: the language's global objects and their members, statements and operators
// have pages of their own; anything else is searched for, the name encoded into the query.
TEST_F(HelpLookups, JavaScriptReferencePages) {
    const QString reference =
        QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/JavaScript/Reference");
    const QString search = QStringLiteral("https://developer.mozilla.org/en-US/search?q=");
    const struct {
        const char* Name;
        QString Expected;
    } cases[] = {
        {"", reference},
        {"Math", reference + QStringLiteral("/Global_Objects/Math")},
        {"Math.floor", reference + QStringLiteral("/Global_Objects/Math/floor")},
        {"JSON.parse", reference + QStringLiteral("/Global_Objects/JSON/parse")},
        {"parseInt", reference + QStringLiteral("/Global_Objects/parseInt")},
        {"for", reference + QStringLiteral("/Statements/for")},
        {"else", reference + QStringLiteral("/Statements/if...else")},
        {"catch", reference + QStringLiteral("/Statements/try...catch")},
        {"typeof", reference + QStringLiteral("/Operators/typeof")},
        // a global function is no object with members; a member of an unknown object is
        // searched by its own name; a name of the page's own is searched as it is
        {"parseInt.x", search + QStringLiteral("x")},
        {"list.push", search + QStringLiteral("push")},
        {"document.getElementById", search + QStringLiteral("getElementById")},
        {"myHelper", search + QStringLiteral("myHelper")},
        // letter case matters in the language: "math" is no global object, "For" no keyword
        {"math.floor", search + QStringLiteral("floor")},
        {"For", search + QStringLiteral("For")},
        {"a&b=c#d e", search + QStringLiteral("a%26b%3Dc%23d%20e")},
    };
    for (const auto& c : cases) {
        const QUrl url = JavaScriptReferenceUrl(QString::fromUtf8(c.Name));
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.Expected) << c.Name;
        EXPECT_EQ(url.host(), QStringLiteral("developer.mozilla.org")) << c.Name;
    }
    // Opened through the desktop as any reference.
    EXPECT_TRUE(OpenJavaScriptReference(QStringLiteral("Array")));
    EXPECT_EQ(Opened, QStringList{reference + QStringLiteral("/Global_Objects/Array")});
}

// The name the caret touches in a line of script, with the object it is read from.
TEST_F(HelpLookups, JavaScriptNameAtTheCaret) {
    const struct {
        const char* Line; // "|" marks the caret
        const char* Name;
    } cases[] = {
        {"var n = Math.fl|oor(x);", "Math.floor"},
        {"var n = Math.floor|(x);", "Math.floor"},
        {"var n = Math.|floor(x);", "Math.floor"},
        {"var n = Ma|th.floor(x);", "Math"},
        {"|for (;;) {}", "for"},
        {"a.b.c|d();", "b.cd"},
        {"$el.fi|nd('x');", "$el.find"},
        {"x = _pr|ivate;", "_private"},
        {"f(a, |b)", "b"},
        {"f(a,| b)", ""},
        {"|", ""},
        {"a = | ;", ""},
        {"(1).|toFixed(2)", "toFixed"},
    };
    for (const auto& c : cases) {
        QString line = QString::fromUtf8(c.Line);
        const int caret = int(line.indexOf(u'|'));
        line.remove(caret, 1);
        EXPECT_EQ(JavaScriptNameAt(line, caret), QString::fromUtf8(c.Name)) << c.Line;
    }
    // A caret outside the line names nothing.
    EXPECT_EQ(JavaScriptNameAt(QStringLiteral("abc"), -1), QString());
    EXPECT_EQ(JavaScriptNameAt(QStringLiteral("abc"), 4), QString());
}

TEST_F(HelpLookups, PhpHelpAddresses) {
    const QStringList functions = {QStringLiteral("str_replace=mixed str_replace(...)"),
                                   QStringLiteral("strlen=int strlen(string $s)"),
                                   QStringLiteral("array_map"), QStringLiteral("count")};
    const QStringList classes = {QStringLiteral("ArrayObject"), QStringLiteral("DateTime"),
                                 QStringLiteral("Count"), QStringLiteral("Spl_Thing")};
    const struct {
        const char* Doc;
        const char* Function;
        const char* Expected;
    } cases[] = {
        // classes: "class." pages, lower case, "_" as "-"
        {"https://www.php.net/manual/en/", "ArrayObject",
         "https://www.php.net/manual/en/class.arrayobject.php"},
        {"https://www.php.net/manual/en/", "spl_thing",
         "https://www.php.net/manual/en/class.spl-thing.php"},
        {"https://www.php.net/manual/en/", "datetime",
         "https://www.php.net/manual/en/class.datetime.php"},
        {"/usr/share/doc/php-doc/html/", "DateTime",
         "/usr/share/doc/php-doc/html/class.datetime.html"},
        // a name that is both: the function's page
        {"https://www.php.net/manual/en/", "count",
         "https://www.php.net/manual/en/function.count.php"},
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
        EXPECT_EQ(
            PhpHelpAddress(QLatin1String(c.Doc), QLatin1String(c.Function), functions, classes),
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

// The classes come from the "%objects" section of "data/phpobj.ini" beside the program; the
// classes' own sections (their methods) are not names of the list.
TEST_F(HelpLookups, PhpHelpReadsTheClassListBesideTheProgram) {
    AppSettings.PHPDoc = QStringLiteral("https://www.php.net/manual/en/");
    EXPECT_TRUE(OpenPhpHelp(QStringLiteral("ArrayObject")));
    WriteFile(ProgramFolder() + QStringLiteral("data/phpobj.ini"),
              "; made from reflection\r\n\r\n[%objects]\r\nArrayObject\r\nDateTime\r\n\r\n"
              "[ArrayObject]\r\ncount=public count() : int\r\n");
    EXPECT_TRUE(OpenPhpHelp(QStringLiteral("ArrayObject")));
    EXPECT_TRUE(OpenPhpHelp(QStringLiteral("count")));
    const QStringList expected = {
        QStringLiteral("https://www.php.net/manual/en/"),
        QStringLiteral("https://www.php.net/manual/en/class.arrayobject.php"),
        QStringLiteral("https://www.php.net/manual/en/"),
    };
    EXPECT_EQ(Opened, expected);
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
