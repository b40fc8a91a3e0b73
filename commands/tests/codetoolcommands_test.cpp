// The code tools' commands over real documents: which tool runs in which mode for each document
// type, where its reply goes, the messages when there is nothing to process, the built-in CSS
// check's rows and the validators; the tools answered by the recording fake.
#include "commands/codetoolcommands.h"
#include "commands/tests/textcommandtesting.h"
#include "commands/userprompts.h"
#include "foundation/messagetexts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"

#include <QUrl>

namespace {

class CodeToolCommands : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return Replies.isEmpty() ? QMessageBox::No : Replies.takeFirst();
        };
        CodeToolHooks().OnShowCssCheck = [this](const QList<TCssCheckRow>& Rows) {
            ++Shown;
            Rows_ = Rows;
        };
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
        Connected = ConnectCodeToolCommands(*Actions, *Window);
    }
    void TearDown() override {
        UserPrompts() = {};
        CodeToolHooks() = {};
        SetDesktopUrlOpener({});
        TextCommandTest::TearDown();
    }
    std::string ToolCalls() const { return Tools->Calls.join(u'\n').toStdString(); }

    QStringList Connected;
    QStringList Messages;
    QList<QMessageBox::StandardButton> Replies;
    QList<TCssCheckRow> Rows_;
    int Shown = 0;
    QStringList Opened;
};

// Tool, mode, language, embedded flag and reply route for each command and document type; the
// guards leave the other types alone.
TEST_F(CodeToolCommands, ToolAndModeByDocumentType) {
    const struct {
        const char* Command;
        const char* Name;
        const char* Call; // empty: nothing runs
    } cases[] = {
        {"ActCSSFormatter", "a.css", "FormatCSSWithPrettier(2|css|sheet) -> Prettier"},
        {"ActCSSFormatter", "a.less", "FormatCSSWithPrettier(2|less|sheet) -> Prettier"},
        {"ActCSSFormatter", "a.scss", "FormatCSSWithPrettier(2|scss|sheet) -> Prettier"},
        {"ActCSSFormatter", "a.php", "FormatCSSWithPrettier(2|css|embedded) -> Prettier"},
        {"ActCSSFormatter", "a.js", ""},
        {"ActCSSFormatter", "a.md", ""},
        {"ActCSSFormatterLegacyCssComb", "a.htm", "FormatCSSWithCSScomb(2|embedded) -> CSSComb"},
        {"ActCSSCompress", "a.scss", "FormatCSSWithCSScomb(0|sheet) -> CSSComb"},
        {"ActCSSCompress", "a.less", "FormatCSSWithCSScomb(0|sheet) -> CSSComb"},
        {"ActCSSCompress", "a.css", "MinifyCSSWithCSSO(sheet) -> CSSO"},
        {"ActCSSCompress", "a.svg", "MinifyCSSWithCSSO(embedded) -> CSSO"},
        {"ActCSSCompress", "a.txt", ""},
        {"ActCSSCompressLegacy", "a.css", "FormatCSSWithCSScomb(0|sheet) -> CSSComb"},
        {"ActJavaScriptFormat", "a.js", "FormatJSWithPrettier(2|sheet) -> Prettier"},
        {"ActJavaScriptFormat", "a.htm", "FormatJSWithPrettier(2|embedded) -> Prettier"},
        {"ActJavaScriptFormat", "a.txt", "FormatJSWithPrettier(2|embedded) -> Prettier"},
        {"ActJavascriptMinify", "a.js", "MinifyJSWithTerser(sheet) -> Terser"},
        {"ActJavascriptMinify", "a.twig", "MinifyJSWithTerser(embedded) -> Terser"},
        {"ActJavascriptMinify", "a.css", ""},
        {"ActJavaScriptLint", "a.js", "LintJavaScriptWithJSHint(1|4) -> JSHint"},
        {"ActJavaScriptLint", "a.php", "LintJavaScriptWithJSHint(1|9) -> JSHint"},
        {"ActJavaScriptLint", "a.sql", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Name);
        OpenMarked(QLatin1String(c.Name), QStringLiteral("a|"));
        Tools->Calls.clear();
        Run(c.Command);
        EXPECT_EQ(ToolCalls(), c.Call);
        CloseAll();
    }
    EXPECT_TRUE(Messages.isEmpty());
}

// Each run has its own route: replies arriving later, in any order, reach their own applier.
TEST_F(CodeToolCommands, RepliesReachTheirApplier) {
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    for (const char* name : {"ActCSSFormatter", "ActCSSCompress", "ActJavascriptMinify",
                             "ActCSSFormatterLegacyCssComb", "ActJavaScriptLint"})
        Run(name);
    ASSERT_EQ(Tools->Routes.size(), 5);
    Tools->Calls.clear();
    for (int i = int(Tools->Routes.size()) - 1; i >= 0; --i)
        Tools->Routes[i]->Reply(QStringLiteral("r%1").arg(i), QString());
    EXPECT_EQ(ToolCalls(), "ShowJSHintResults(r4)\nProcessCSSCombResults(r3)\n"
                           "ProcessTerserResults(r2)\nProcessCSSOResults(r1)\n"
                           "ProcessPrettierResults(r0)");
}

// Nothing to process: the minifier's and the checker's own messages, and no reply waited for.
TEST_F(CodeToolCommands, NoScriptAtTheCaret) {
    Tools->ToolFound = false;
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    Run("ActJavascriptMinify");
    Run("ActJavaScriptLint");
    ASSERT_EQ(Messages.size(), 2);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("JavaScript minifier only works")));
    EXPECT_TRUE(Messages[1].startsWith(QStringLiteral("JavaScript syntax checking only works")));
}

// The CSS check: the types it reads and the markup flag; Sass and Less neither check nor say
// anything; nothing to check is said; no results leave the panel alone.
TEST_F(CodeToolCommands, CssCheckByDocumentType) {
    TCssCheckResult rule;
    rule.Selector = QStringLiteral("p");
    rule.Messages << TCssCheckMessage{0, msgError, QStringLiteral("x")};
    Tools->CssResults = {rule};
    const struct {
        const char* Name;
        const char* Call;
    } cases[] = {
        {"a.css", "ValidateCss(CSS Actual|sheet)"},
        {"a.htm", "ValidateCss(CSS Actual|markup)"},
        {"a.php", "ValidateCss(CSS Actual|markup)"},
        {"a.svg", "ValidateCss(CSS Actual|markup)"},
        {"a.twig", "ValidateCss(CSS Actual|markup)"},
        {"a.scss", ""},
        {"a.less", ""},
        {"a.js", ""},
    };
    const QString savedSpec = AppSettings.CSSSpec;
    AppSettings.CSSSpec = QStringLiteral("CSS Actual");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenMarked(QLatin1String(c.Name), QStringLiteral("a|"));
        Tools->Calls.clear();
        Shown = 0;
        Run("ActCSSValidate");
        EXPECT_EQ(ToolCalls(), c.Call);
        EXPECT_EQ(Shown, *c.Call ? 1 : 0);
        CloseAll();
    }
    EXPECT_TRUE(Messages.isEmpty());
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    Shown = 0;
    Tools->CssResults.clear();
    Run("ActCSSValidate");
    EXPECT_EQ(Shown, 0);
    EXPECT_TRUE(Messages.isEmpty());
    Tools->CssNothingToCheck = true;
    Run("ActCSSValidate");
    EXPECT_EQ(Shown, 0);
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral("There are no style blocks or they all are empty.")});
    AppSettings.CSSSpec = savedSpec;
}

// The rows: rules from the last to the first, messages in their order, the position as the
// line and column of the offset (CR LF, LF and CR each one break), the picture by type, the
// text trimmed.
TEST(CssCheckRows, ReverseRulesWithPositionsAndPictures) {
    const QString text = QStringLiteral("a { x: 1 }\r\nb {\n y: 2 }\rc { z: 3 }");
    const auto message = [](int Start, TMsgTYPE Type, const char* Text) {
        return TCssCheckMessage{Start, Type, QLatin1String(Text)};
    };
    TCssCheckResult a{QStringLiteral("a"), {message(4, msgError, " bad x ")}};
    TCssCheckResult b{QStringLiteral("b"),
                      {message(17, msgWarning, "y?"), message(12, msgInfo, "note")}};
    TCssCheckResult c{QStringLiteral("c"), {message(int(text.indexOf(u'z')), msgError, "z")}};
    QStringList got;
    for (const TCssCheckRow& r : CssCheckRows({a, b, c}, text))
        got << QStringLiteral("%1|%2|%3|%4")
                   .arg(r.Caption, r.Data)
                   .arg(r.ImageIndex)
                   .arg(r.Message);
    EXPECT_EQ(got.join(u'\n').toStdString(), "  c|4;5|2|z\n"
                                             "  b|3;2|1|y?\n"
                                             "  b|2;1|-1|note\n"
                                             "  a|1;5|2|bad x");
}

// The validators: the W3C check's leftover file is deleted at exit; the CSS HTML Validator's
// library cannot be here, so it says so, and offers its page when the product has a web site.
TEST_F(CodeToolCommands, Validators) {
    Tools->ValidatorTempFile = QStringLiteral("/tmp/w3c.css");
    Run("ActCSSW3Valid");
    EXPECT_EQ(ToolCalls(), "ShowCssW3Validator()");
    EXPECT_TRUE(Window->TempFilesToDelete.contains(QStringLiteral("/tmp/w3c.css")));
    // The product's own guide has no download page: the message offers nothing.
    const QString saved = strURLGeneral;
    strURLGeneral = QStringLiteral("guide/index.html");
    Run("ActCseValidator");
    EXPECT_EQ(Messages, QStringList{QStringLiteral("CSE Validator not found. You need to install "
                                                   "CSE Validator 8.0 or later.")});
    EXPECT_TRUE(Opened.isEmpty());
    // A product web site offers the validator's page there.
    Messages.clear();
    strURLGeneral = QStringLiteral("https://example.org/app/");
    Run("ActCseValidator");
    EXPECT_EQ(Messages, QStringList{strCseNotFound});
    EXPECT_TRUE(Opened.isEmpty());
    Replies = {QMessageBox::Yes};
    Run("ActCseValidator");
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.org/cse/")});
    strURLGeneral = saved;
    // The legacy formatter is gone: it says so and changes nothing.
    TChildForm* f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("p {|}"));
    Messages.clear();
    Tools->Calls.clear();
    Run("ActCSSFormatterLegacy");
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Deprecated action")});
    EXPECT_TRUE(Tools->Calls.isEmpty());
    EXPECT_EQ(Marked(f), "p {|}");
}

} // namespace
