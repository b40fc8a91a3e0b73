// The CSS commands over real style sheets and pages: the rule at the caret by its braces, the
// formatting toggles and where their values go, the web-font import, the value dialogs as one
// undo step, the rule statements, and the colours and sizes the commands remember.
#include "commands/csscommands.h"
#include "commands/tests/textcommandtesting.h"
#include "platform/userinterface.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

namespace {

class CssCommands : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        Connected = ConnectCssCommands(*Actions, *Window);
    }
    void TearDown() override {
        AppSettings.UseStrong = false;
        AppSettings.UseEm = false;
        AppSettings.CSSSelSeparate = false;
        TLarkwell::AssetsBrowseDir.clear();
        TextCommandTest::TearDown();
    }
    QStringList Connected;
};

// The rule whose braces hold the caret: "{" at 1-based StyleStart, caret offsets from 0.
TEST_F(CssCommands, RuleAtTheCaretByItsBraces) {
    const struct {
        const char* Command;
        const char* Name;
        const char* Document;
        const char* After;
    } cases[] = {
        // a rule without blanks: exactly the text between the braces
        {"ActCSSSelProp", "a.css", "a{|color:red}", "a{«|color:red»}"},
        {"ActCSSSelProp", "a.css", "a{color:red|}", "a{«|color:red»}"},
        // right after "{" is inside, right before it and right after "}" are not
        {"ActCSSSelProp", "a.css", "a{|}b{x:1}", "a{|}b{x:1}"},
        {"ActCSSSelProp", "a.css", "a|{x:1}", "a|{x:1}"},
        {"ActCSSSelProp", "a.css", "a{x:1}|b{y:2}", "a{x:1}|b{y:2}"},
        {"ActCSSSelSel", "a.css", "p, div {\n  margin: |0;\n}\nb{}",
         "«|p, div {\n  margin: 0;\n}»\nb{}"},
        {"ActCSSSelSel", "a.css", "@media print {\n  h1 { c|olor: red }\n}",
         "@media print {\n  «|h1 { color: red }»\n}"},
        // the style elements of a page, at their places in the page
        {"ActCSSSelProp", "a.htm", "<p>x</p>\n<style>\nh1 { m|argin: 0 }\n</style>",
         "<p>x</p>\n<style>\nh1 {«| margin: 0 »}\n</style>"},
        {"ActCSSSelSel", "a.htm", "<style>h1{x:1} h2{y:|2}</style>",
         "<style>h1{x:1} «|h2{y:2}»</style>"},
        // no rule: nothing happens
        {"ActCSSSelSel", "a.htm", "<p>|x</p>", "<p>|x</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Document);
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Run(c.Command);
        EXPECT_EQ(Marked(f), c.After);
        CloseAll();
    }
}

// Braces inside a rule go after it, and Navigate Back returns to where the caret was.
TEST_F(CssCommands, InsertBraces) {
    TChildForm* f =
        OpenMarked(QStringLiteral("a.css"), QStringLiteral("a {\n  color: |red;\n}\nb {}"));
    Run("ActCSSBraces");
    EXPECT_EQ(Calls(), "InsertCssRules(||after|one)");
    EXPECT_EQ(Marked(f), "a {\n  color: red;\n}|\nb {}");
    // Navigate Back goes to where the caret was.
    int line = -1, ch = -1;
    f->Editor()->EditSource()->NavigateBack(true, line, ch);
    EXPECT_EQ(QPoint(ch, line), QPoint(9, 1));
    CloseAll();
    f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("a {}\n|"));
    Fake->Calls.clear();
    Run("ActCSSBraces");
    EXPECT_EQ(Calls(), "InsertCssRules(||here|one)");
}

// Bold, italic and underline by the code at the caret and the command's checked state.
TEST_F(CssCommands, FontStyleToggles) {
    struct Case {
        const char* Command;
        const char* Name;
        const char* Document;
        bool Checked;   // before
        bool Strong;    // UseStrong and UseEm
        bool ShiftDown; // Shift held
        bool CssOk;     // SetCssProperty succeeds
        bool TagOk;     // SetTagStyleProperty succeeds
        const char* Calls;
        const char* After;
        bool CheckedAfter;
    };
    const Case cases[] = {
        {"ActCSSBold", "a.css", "p { c|olor: red }", false, false, false, true, true,
         "SetCssProperty(font-weight|bold|plain)", "p { c|olor: red }", true},
        {"ActCSSBold", "a.css", "p { c|olor: red }", true, false, false, true, true,
         "SetCssProperty(font-weight||plain)", "p { c|olor: red }", false},
        // the rule refuses: the style attribute is tried; both refuse: nothing changes
        {"ActCSSItalic", "a.css", "p { c|olor: red }", false, false, false, false, true,
         "SetCssProperty(font-style|italic|plain)\nSetTagStyleProperty(font-style|italic)",
         "p { c|olor: red }", true},
        {"ActCSSUnderline", "a.css", "p { c|olor: red }", true, false, false, false, false,
         "SetCssProperty(text-decoration||plain)\nSetTagStyleProperty(text-decoration|)",
         "p { c|olor: red }", true},
        {"ActCSSBold", "a.htm", "<p cl|ass=\"x\">", false, false, false, true, true,
         "SetTagStyleProperty(font-weight|bold)", "<p cl|ass=\"x\">", true},
        // elsewhere: wrapped, b or strong, i or em, the button released
        {"ActCSSBold", "a.htm", "<p>|</p>", true, false, false, true, true,
         "SurroundWithMarkup(<b>|</b>)", "<p><b>|</b></p>", false},
        {"ActCSSBold", "a.htm", "<p>«x»</p>", false, true, false, true, true,
         "SurroundWithMarkup(<strong>|</strong>)", "<p><strong>«|x»</strong></p>", false},
        {"ActCSSBold", "a.htm", "<p>|</p>", false, false, true, true, true,
         "SurroundWithMarkup(<strong>|</strong>)", "<p><strong>|</strong></p>", false},
        {"ActCSSItalic", "a.htm", "<p>«x»</p>", false, false, false, true, true,
         "SurroundWithMarkup(<i>|</i>)", "<p><i>«|x»</i></p>", false},
        {"ActCSSItalic", "a.php", "<p>«x»</p>", false, true, false, true, true,
         "SurroundWithMarkup(<em>|</em>)", "<p><em>«|x»</em></p>", false},
        {"ActCSSUnderline", "a.htm", "«x»", false, true, true, true, true,
         "SurroundWithMarkup(<u>|</u>)", "<u>«|x»</u>", false},
        // Markdown marks
        {"ActCSSBold", "a.md", "a «b» c", true, false, false, true, true,
         "SurroundWithMarkup(**|**)", "a **«|b»** c", false},
        {"ActCSSItalic", "a.md", "a «b» c", false, false, false, true, true,
         "SurroundWithMarkup(*|*)", "a *«|b»* c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Document);
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        AppSettings.UseStrong = AppSettings.UseEm = c.Strong;
        Shift = c.ShiftDown;
        Fake->CssPropertyResult = c.CssOk;
        Fake->TagStyleResult = c.TagOk;
        Fake->Calls.clear();
        Act(c.Command)->setChecked(c.Checked);
        Run(c.Command);
        EXPECT_EQ(Calls(), c.Calls);
        EXPECT_EQ(Marked(f), c.After);
        EXPECT_EQ(Act(c.Command)->isChecked(), c.CheckedAfter);
        CloseAll();
    }
}

// With the rule really edited: Bold removes the declaration that makes it checked, and a
// second Bold adds it back.
TEST_F(CssCommands, BoldTwiceInARule) {
    Fake->ApplyCss = true;
    TChildForm* f = OpenMarked(QStringLiteral("a.css"),
                               QStringLiteral("p { color: red; font-weight: bold; |}"));
    Actions->RefreshCSSToolbar();
    ASSERT_TRUE(Act("ActCSSBold")->isChecked());
    Run("ActCSSBold");
    EXPECT_FALSE(f->Editor()->Lines().Get(0).contains(QLatin1String("font-weight")));
    EXPECT_FALSE(Act("ActCSSBold")->isChecked());
    Run("ActCSSBold");
    EXPECT_TRUE(f->Editor()->Lines().Get(0).contains(QLatin1String("font-weight: bold")));
    EXPECT_TRUE(Act("ActCSSBold")->isChecked());
}

TEST_F(CssCommands, AlignmentToggles) {
    struct Case {
        const char* Command;
        const char* Name;
        const char* Document;
        bool Checked;
        bool ShiftDown;
        const char* Calls;
        const char* After;
    };
    const Case cases[] = {
        {"ActCSSCenter", "a.css", "p { c|olor: red }", false, false,
         "SetCssProperty(text-align|center|plain)", "p { c|olor: red }"},
        {"ActCSSJustify", "a.css", "p { c|olor: red }", true, false,
         "SetCssProperty(text-align||plain)", "p { c|olor: red }"},
        {"ActCSSRight", "a.htm", "<p i|d=\"x\">", false, false,
         "SetTagStyleProperty(text-align|right)", "<p i|d=\"x\">"},
        {"ActCSSCenter", "a.htm", "«x»", false, true,
         "SurroundWithMarkup(<div style=\"text-align: center\">|</div>)",
         "<div style=\"text-align: center\">«|x»</div>"},
        {"ActCSSLeft", "a.htm", "«x»", true, false,
         "SurroundWithMarkup(<p style=\"text-align: left\">|</p>)",
         "<p style=\"text-align: left\">«|x»</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Document);
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Shift = c.ShiftDown;
        Fake->Calls.clear();
        Act(c.Command)->setChecked(c.Checked);
        Run(c.Command);
        EXPECT_EQ(Calls(), c.Calls);
        EXPECT_EQ(Marked(f), c.After);
        CloseAll();
    }
}

// A web font's import goes into a style sheet once, at the top; in a page the link goes into
// the head, once.
TEST_F(CssCommands, WebFontImportedOnce) {
    const QString import =
        QStringLiteral("@import url('https://fonts.example/css?family=Roboto');");
    Fake->DialogValues.insert(QStringLiteral("SelectCssFontWithImport"),
                              {QStringLiteral("'Roboto', sans-serif"), import});
    TChildForm* f = OpenMarked(QStringLiteral("a.css"),
                               QStringLiteral("h1 {\n  font-family: Arial;\n  color: r|ed;\n}"));
    Run("ActCSSFont");
    Run("ActCSSFont");
    EXPECT_EQ(Calls(), "SelectCssFontWithImport(Arial)\n"
                       "SetCssProperty(font-family|'Roboto', sans-serif|plain)\n"
                       "SelectCssFontWithImport(Arial)\n"
                       "SetCssProperty(font-family|'Roboto', sans-serif|plain)");
    EXPECT_EQ(Marked(f),
              (import + QStringLiteral("\nh1 {\n  font-family: Arial;\n  color: r|ed;\n}"))
                  .toStdString());
    CloseAll();

    Fake->Calls.clear();
    Fake->FontLink = QStringLiteral("<link href=\"https://fonts.example/css?family=Roboto\" "
                                    "rel=\"stylesheet\">");
    f = OpenMarked(QStringLiteral("a.htm"),
                   QStringLiteral("<html><head></head><body><p style=\"font-family: Arial\" "
                                  "i|d=\"x\"></p></body></html>"));
    Run("ActCSSFont");
    EXPECT_EQ(Calls(), "SelectCssFontWithImport(Arial)\n"
                       "SetTagStyleProperty(font-family|'Roboto', sans-serif)\n"
                       "FontImportToLink(" +
                           import.toStdString() +
                           "|html)\n"
                           "InsertIntoHead(" +
                           Fake->FontLink.toStdString() + "|)");
    // The link already there: nothing more goes into the head.
    f->Editor()->SetSelStart(0);
    InsertTextAtCaret(Fake->FontLink);
    f->Editor()->SetSelStart(60);
    Fake->Calls.clear();
    Run("ActCSSFont");
    EXPECT_EQ(Fake->Calls.size(), 3) << Calls();
    // Cancelled: nothing at all.
    Fake->DialogValues.clear();
    Fake->Calls.clear();
    Run("ActCSSFont");
    EXPECT_EQ(Fake->Calls.size(), 1);
}

// Edit Box Properties and the gradient: every change of the rule is one undo step.
TEST_F(CssCommands, BoxAndGradientAreOneUndoStep) {
    Fake->ApplyCss = true;
    const QString rule = QStringLiteral("a { color: red; margin: 0; }");
    TChildForm* f =
        OpenMarked(QStringLiteral("a.css"), QStringLiteral("a { color: red; m|argin: 0; }"));
    Fake->DialogValues.insert(QStringLiteral("EditBoxProperties"),
                              {QStringLiteral("margin=1px"), QStringLiteral("padding=2px"),
                               QStringLiteral("border=1px solid")});
    Run("ActCSSBox");
    EXPECT_EQ(Fake->Calls.value(0).toStdString(), "EditBoxProperties(color=red,margin=0)");
    const QString changed = f->Editor()->Lines().Get(0);
    EXPECT_TRUE(changed.contains(QLatin1String("padding: 2px"))) << changed.toStdString();
    EXPECT_TRUE(changed.contains(QLatin1String("margin: 1px")));
    // The caret back just after the "{".
    EXPECT_EQ(f->Editor()->SelStart(), 3);
    f->Editor()->Undo();
    EXPECT_EQ(f->Editor()->Lines().Get(0), rule);
    CloseAll();

    // The gradient replaces only the declaration that holds one.
    f = OpenMarked(QStringLiteral("a.css"),
                   QStringLiteral("b { background-image: url(x.png);\n  background-image: "
                                  "LINEAR-GRADIENT(red, blue); c|olor: red }"));
    Fake->Calls.clear();
    Fake->DialogValues.insert(QStringLiteral("EditGradient"),
                              {QStringLiteral("linear-gradient(to right, green, white)")});
    Run("ActCSSGradient");
    EXPECT_EQ(Calls(), "EditGradient(LINEAR-GRADIENT(red, blue))");
    EXPECT_EQ(Marked(f), "b {«| background-image: url(x.png);\n  background-image: "
                         "linear-gradient(to right, green, white); color: red »}");
    f->Editor()->Undo();
    EXPECT_EQ(f->Editor()->Lines().Get(1),
              QStringLiteral("  background-image: LINEAR-GRADIENT(red, blue); color: red }"));
    // Without a gradient one is added; outside CSS nothing happens.
    CloseAll();
    f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("b { c|olor: red }"));
    Fake->Calls.clear();
    Run("ActCSSGradient");
    EXPECT_EQ(Calls(), "EditGradient()\n"
                       "SetCssProperty(background-image|linear-gradient(to right, green, "
                       "white)|plain)");
    CloseAll();
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p |style=\"color: red\">"));
    Fake->Calls.clear();
    Run("ActCSSGradient");
    Run("ActCSSTextShadow");
    EXPECT_EQ(Calls(), "");
}

TEST_F(CssCommands, TextShadowSeesTheRuleWithoutIt) {
    OpenMarked(QStringLiteral("a.css"),
               QStringLiteral("h1 { color: red; text-shadow: 1px 1px #000; m|argin: 0 }"));
    Fake->DialogValues.insert(QStringLiteral("EditTextShadow"), {QStringLiteral("2px 2px red")});
    Run("ActCSSTextShadow");
    EXPECT_EQ(Calls(), "EditTextShadow(1px 1px #000|color: red; margin: 0)\n"
                       "SetCssProperty(text-shadow|2px 2px red|plain)");
}

TEST_F(CssCommands, ImportAndMediaRules) {
    TLarkwell::AssetsBrowseDir = Box.Path(QStringLiteral("assets/"));
    TChildForm* f = OpenMarked(QStringLiteral("site/a.css"), QStringLiteral("|body {}"));
    OpenAnswers << Box.Path(QStringLiteral("docs/site/css/base.css"));
    Fake->DialogValues.insert(QStringLiteral("EditMediaQuery"), {QStringLiteral(" screen ")});
    Run("ActCSSImport");
    // On a line of its own at the top of the sheet, the caret after it.
    EXPECT_EQ(Marked(f), "@import url(\"css/base.css\") screen;|\nbody {}");
    EXPECT_EQ(Asked.value(0),
              QStringLiteral("open Cascading Style Sheets (*.css)|*.css|All Files (*.*)|*.* in ") +
                  Box.Path(QStringLiteral("assets/")));
    EXPECT_EQ(TLarkwell::AssetsBrowseDir, Box.Path(QStringLiteral("docs/site/css/")));
    // No media: no blank before the ";".
    CloseAll();
    f = OpenMarked(QStringLiteral("site/a.css"), QStringLiteral("|x"));
    OpenAnswers << Box.Path(QStringLiteral("docs/other.css"));
    Fake->DialogValues.insert(QStringLiteral("EditMediaQuery"), {QString()});
    Run("ActCSSImport");
    EXPECT_EQ(Marked(f), "@import url(\"../other.css\");|\nx");
    CloseAll();
    // From inside a rule with a selection: after the @charset, the comments and the @imports
    // at the top, the selection left alone.
    f = OpenMarked(
        QStringLiteral("site/a.css"),
        QStringLiteral("@charset \"utf-8\";\n/* theme; header */\n@import url(\"a;b.css\");"
                       "\nb { color: «red» }\n@import url(late.css);"));
    OpenAnswers << Box.Path(QStringLiteral("docs/other.css"));
    Fake->DialogValues.insert(QStringLiteral("EditMediaQuery"), {QString()});
    Run("ActCSSImport");
    EXPECT_EQ(Marked(f),
              "@charset \"utf-8\";\n/* theme; header */\n@import url(\"a;b.css\");\n"
              "@import url(\"../other.css\");|\nb { color: red }\n@import url(late.css);");
    CloseAll();
    // In a page, at the top of the <style> element round the caret.
    f = OpenMarked(QStringLiteral("site/a.html"),
                   QStringLiteral("<p>x</p>\n<style>\np { co|lor: red }\n</style>"));
    OpenAnswers << Box.Path(QStringLiteral("docs/other.css"));
    Run("ActCSSImport");
    EXPECT_EQ(Marked(f),
              "<p>x</p>\n<style>\n@import url(\"../other.css\");|\np { color: red }\n</style>");
    CloseAll();

    f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("«p { }»"));
    Fake->DialogValues.insert(QStringLiteral("EditMediaQuery"),
                              {QStringLiteral("(max-width: 600px)")});
    Run("ActCSSMedia");
    EXPECT_EQ(Marked(f), "@media (max-width: 600px){\n«|p { }»\n}");
    Fake->DialogValues.remove(QStringLiteral("EditMediaQuery"));
    Run("ActCSSMedia");
    EXPECT_EQ(Marked(f), "@media (max-width: 600px){\n«|p { }»\n}");
    // Never glued to the "}" before it, nor to the text after it.
    CloseAll();
    f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("a { }|b { }"));
    Fake->DialogValues.insert(QStringLiteral("EditMediaQuery"),
                              {QStringLiteral("(max-width:767.98px)")});
    Run("ActCSSMedia");
    EXPECT_EQ(Marked(f), "a { }\n@media (max-width:767.98px){\n|\n}\nb { }");
}

// The colours and the line height start from what the toolbar refresh found and keep the
// user's choice; where they go follows the code at the caret.
TEST_F(CssCommands, ColoursAndLineHeight) {
    OpenMarked(QStringLiteral("a.css"), QStringLiteral("p { color: #123456; l|ine-height: 1.5 }"));
    Actions->RefreshCSSToolbar();
    Fake->DialogValues.insert(QStringLiteral("PickCssColor"), {QStringLiteral("#ffffff")});
    Fake->DialogValues.insert(QStringLiteral("EditNumValue"), {QStringLiteral("2em")});
    Run("ActCSSTextColor");
    Run("ActCSSLine");
    EXPECT_EQ(Calls(), "PickCssColor(#123456||)\nSetCssProperty(color|#ffffff|plain)\n"
                       "EditNumValue(1.5||%|pt|in|pc|mm|cm|px|em|ex)\n"
                       "SetCssProperty(line-height|2em|plain)");
    EXPECT_EQ(Actions->CssColor(), QStringLiteral("#ffffff"));
    EXPECT_EQ(Actions->CssLineHeight(), QStringLiteral("2em"));
    CloseAll();

    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p i|d=\"a\">x</p>"));
    Fake->Calls.clear();
    Run("ActCSSBgColor");
    Run("ActCSSLine");
    EXPECT_EQ(Calls(), "PickCssColor(||)\nSetTagStyleProperty(background-color|#ffffff)\n"
                       "EditNumValue(2em||%|pt|in|pc|mm|cm|px|em|ex)\n"
                       "WrapInStyledSpan(line-height|2em)");
    Fake->DialogValues.remove(QStringLiteral("PickCssColor"));
    Fake->Calls.clear();
    Run("ActCSSTextColor");
    EXPECT_EQ(Calls(), "PickCssColor(#ffffff||)");
}

TEST_F(CssCommands, RuleCommandsWizardAndReference) {
    QStringList opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    Run("ActCSSRef");
    Tools->WizardResult = true;
    Tools->WizardText = QStringLiteral("body {}");
    Run("ActCSSWizard");
    TChildForm* f = ChildFormManager->ActiveChild();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FName, QStringLiteral("*.css"));
    Run("ActCSSSelector");
    Run("ActCSSDuplicate");
    Run("ActCSSDelete");
    EXPECT_EQ(Calls(), "CreateCssRule()\nDuplicateCssRule()\nDeleteCssRule()");
    EXPECT_EQ(opened, QStringList{QStringLiteral(
                          "https://developer.mozilla.org/en-US/docs/Web/CSS/Reference")});
    SetDesktopUrlOpener(nullptr);
}

} // namespace
