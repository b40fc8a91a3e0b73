// The typing aids of the document window, through real key events: a document type, a text
// with its caret marked (markedtext.h), the settings, the keys typed (keytyping.h) and the text,
// caret and selection expected. One table per family of aids.
#include "documents/childform.h"
#include "documents/pluginsignals.h"
#include "documents/smarttag.h"

#include "documenttesting.h"
#include "keytyping.h"
#include "markedtext.h"

#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/highlightersetup.h"

#include <QContextMenuEvent>

#include <functional>

namespace {

// One row: the file the window is for, the text before, the keys, the text after, and what to
// set first.
struct TTypingCase {
    const char* Name;
    // Its extension picks the document type, and with it the aids that apply.
    const char* File;
    const char* Before;
    // Plain characters are typed as they stand and named keys are written in braces, with S- for
    // Shift and C- for Ctrl, as in {S-Tab}. A lone "{" without a name after it is typed as a
    // brace.
    const char* Keys;
    const char* After;
    // Runs after the fixture's settings are restored and before the window opens, so a change
    // holds for this row only. Left empty, the row runs with the fixture's settings.
    std::function<void()> Settings = nullptr;
};

class TypingAids : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The recogniser is a global that outlasts the fixture, so TearDown takes it away again.
        // The JSX rows of ClosingTags rely on it.
        JsxTagRecogniser = ScanJsxTag;
        // Off, so that the rows test the text alone; the test that looks at the Smart Tag switches
        // it on for itself.
        AppSettings.SmartButton = false;
        AppSettings.TabsToSpaces = true;
        AppSettings.SmartTabs = false;
        // The expected texts are written for this width: a line inside a block at indent 2 starts
        // at column 6.
        AppSettings.BlockIndent = 4;
        AppSettings.TabSize = 4;
        AppSettings.LeaveTrailSpaces = false;
        AppSettings.UseDoctype = true;
        // The names a document specification is chosen from; one row of ClosingTags sets "XHTML
        // 1.0" from this list as its HTMLSpec.
        HTMLSpecList = QStringList{"HTML 5", "HTML 4.01", "XHTML 1.0"};
        // Must stay the last assignment: Run copies this state back before each row, so a setting
        // made after it would be lost at the first row.
        Saved = AppSettings;
    }
    void TearDown() override {
        JsxTagRecogniser = nullptr;
        HTMLSpecList.clear();
        DocumentTest::TearDown();
    }
    // Types each case into a fresh window of its file and compares the outcome.
    void Run(const std::vector<TTypingCase>& Cases) {
        // A row that fails does not stop the others, as the comparison is an EXPECT; the trace
        // adds the row's name to the failure message.
        for (const TTypingCase& c : Cases) {
            SCOPED_TRACE(c.Name);
            // Undoes what the row before set. Without it a row that switches an aid off would
            // switch it off for all the rows after it too.
            AppSettings = Saved;
            if (c.Settings)
                c.Settings();
            TChildForm* f = Open(QString::fromLatin1(c.File), QString());
            f->FormActivate();
            f->RefreshEditor(false);
            // The text goes in only after the window is active and refreshed, so the keys meet a
            // window already set up for the row's settings.
            LoadMarked(*f->Editor(), QString::fromUtf8(c.Before));
            TypeKeys(f->Editor(), QString::fromUtf8(c.Keys));
            EXPECT_EQ(ShowMarked(*f->Editor()), c.After);
            // The typed changes are dropped and the window is closed before the next row, because
            // many rows open a file of the same name.
            f->Editor()->SetModified(false);
            f->CloseForm();
            Settle();
        }
    }
    TAppSettings Saved;
};

// An end tag is added with the caret left before it, unless the element is empty, the tag is
// already closed, or the ">" is not the end of a tag at all: in "<a title="x|">" it belongs to the
// value, and in PHP code or after "if (a" it compares.
TEST_F(TypingAids, ClosingTags) {
    Run({
        {"element with an end tag", "a.html", "<div class=\"a\"|", ">", "<div class=\"a\">|</div>"},
        {"end tag usually left out", "a.html", "<p|", ">", "<p>|</p>"},
        {"empty element in HTML", "a.html", "<br|", ">", "<br>|"},
        {"empty element in XHTML by the DOCTYPE", "a.html",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<br|",
         ">",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<br />|"},
        {"empty element in XHTML by the setting", "a.html", "<img src=\"a.png\"|", ">",
         "<img src=\"a.png\" />|",
         [] {
             // With the DOCTYPE out of play, the specification in the settings decides. The text
             // has no DOCTYPE, yet ">" must write " />" as XHTML wants it.
             AppSettings.UseDoctype = false;
             AppSettings.HTMLSpec = QStringLiteral("XHTML 1.0");
         }},
        {"empty element written closed", "a.html", "<br/|", ">", "<br/>|"},
        {"element written closed", "a.html", "<div/|", ">", "<div/>|"},
        {"inside an attribute value", "a.html", "<a title=\"x|\">", ">", "<a title=\"x>|\">"},
        {"closing tag", "a.html", "<p>x</p|", ">", "<p>x</p>|"},
        {"after text", "a.html", "<p>a |", ">", "<p>a >|"},
        {"markup of a PHP page", "a.php", "<?php $a = 1; ?>\n<ul|", ">",
         "<?php $a = 1; ?>\n<ul>|</ul>"},
        {"PHP code", "a.php", "<?php if ($a |", ">", "<?php if ($a >|"},
        {"JSX element", "a.jsx", "const a = <div className=\"b\"|", ">",
         "const a = <div className=\"b\">|</div>"},
        {"JavaScript comparison", "a.js", "if (a |", ">", "if (a >|"},
        {"JSX element after return", "a.jsx", "return <b|", ">", "return <b>|</b>"},
        // "<" after a name, ")" or "]" compares: the ">" typed after it closes nothing.
        {"comparison that reads as a tag", "a.js", "if (a <b|", ">", "if (a <b>|"},
        {"comparison after a call", "a.jsx", "if (f(a) <div|", ">", "if (f(a) <div>|"},
        {"comparison after an index", "a.jsx", "x = a[0] <div|", ">", "x = a[0] <div>|"},
        {"comparison going on from the line above", "a.js", "if (a\n\n    <b|", ">",
         "if (a\n\n    <b>|"},
        {"JSX element on the line after \"(\"", "a.jsx", "return (\n    <b|", ">",
         "return (\n    <b>|</b>"},
        {"switched off", "a.html", "<div|", ">", "<div>|",
         [] { AppSettings.HtmlAutoComplete = false; }},
    });
}

// RuleFormat 0 gives the one-line rule. In the multi-line form the inner line gets the selector's
// indent plus BlockIndent, so "  h1" puts the caret at 2 + 4 = 6 and the closing brace at 2. The
// line break after the closing brace is added only if none follows already, otherwise "h1 |\np {
// }" would gain an empty line.
TEST_F(TypingAids, CssBraces) {
    Run({
        {"one-line rule", "a.css", "h1 |", "{", "h1 { | }", [] { AppSettings.RuleFormat = 0; }},
        {"multi-line rule with an empty line after", "a.css", "h1 |", "{", "h1 {\n    |\n}\n"},
        {"multi-line rule without", "a.css", "h1 |", "{", "h1 {\n    |\n}",
         [] { AppSettings.InsertEmptyLine = false; }},
        {"a line break already follows", "a.css", "h1 |\np { }", "{", "h1 {\n    |\n}\np { }"},
        {"indented selector", "a.css", "  h1 |", "{", "  h1 {\n      |\n  }\n"},
        {"selection replaced", "a.css", "h1 «x»", "{", "h1 {\n    |\n}\n"},
        {"style element", "a.html", "<style>\nh1 |\n</style>", "{",
         "<style>\nh1 {\n    |\n}\n</style>"},
        {"in a comment a brace stays alone", "a.css", "/* a | */", "{", "/* a {| */"},
        {"switched off: the pair", "a.css", "h1 |", "{", "h1 {|}",
         [] { AppSettings.CompleteBraces = false; }},
    });
}

// A closing character typed right before the same character moves over it, even when the pair was
// in the text from the start, as in "foo(|)". One setting governs both halves: with
// optRoundBracketAutoComplete off, "(" stays alone and ")" is inserted a second time. Inside
// strings and comments no pair is made, and a selection is replaced by the single bracket.
TEST_F(TypingAids, PairsAndTypingOver) {
    Run({
        {"round bracket", "a.php", "<?php foo|", "(", "<?php foo(|)"},
        {"typed over", "a.php", "<?php foo|", "()", "<?php foo()|"},
        {"typed over after text", "a.php", "<?php foo|", "(1, 2)", "<?php foo(1, 2)|"},
        {"square and curly", "a.php", "<?php $a|", "[{", "<?php $a[{|}]"},
        {"single quotes", "a.php", "<?php $a = |", "'", "<?php $a = '|'"},
        {"second quote types over", "a.php", "<?php $a = |", "''", "<?php $a = ''|"},
        {"text between quotes", "a.php", "<?php $a = |", "\"x\";", "<?php $a = \"x\";|"},
        {"in a string", "a.php", "<?php $a = 'x|';", "(", "<?php $a = 'x(|';"},
        {"in a comment", "a.php", "<?php // a|", "(\"", "<?php // a(\"|"},
        {"in a CSS string", "a.css", "a { content: \"x|\"; }", "[", "a { content: \"x[|\"; }"},
        {"over a selection", "a.php", "<?php «x»", "(", "<?php (|"},
        {"closing bracket without a pair", "a.php", "<?php foo(|)", ")", "<?php foo()|"},
        {"switched off", "a.php", "<?php foo|", "(", "<?php foo(|",
         [] { AppSettings.optRoundBracketAutoComplete = false; }},
        {"type-over switched off", "a.php", "<?php foo(|)", ")", "<?php foo()|)",
         [] { AppSettings.optRoundBracketAutoComplete = false; }},
    });
}

// Between a pair, one Enter makes two line breaks: the caret's line goes one BlockIndent deeper
// and the closing part returns to the indent of the opening line. Blanks between brace and caret
// go away, so "f({  |})" does not add them to the new line. Elements that hold nothing, comments
// and a brace in a string get a plain break. Tags and braces have a setting each.
TEST_F(TypingAids, EnterBetweenTagsAndBraces) {
    Run({
        {"between tags", "a.html", "<div>|</div>", "{Enter}", "<div>\n    |\n</div>"},
        {"between indented tags", "a.html", "  <ul>|</ul>", "{Enter}", "  <ul>\n      |\n  </ul>"},
        {"after an opening tag", "a.html", "<div>|", "{Enter}", "<div>\n    |"},
        {"after an empty element", "a.html", "<br>|", "{Enter}", "<br>\n|"},
        {"after a closed element", "a.html", "<img src=\"a\" />|", "{Enter}",
         "<img src=\"a\" />\n|"},
        {"after a comment", "a.html", "<!-- a -->|", "{Enter}", "<!-- a -->\n|"},
        {"switched off", "a.html", "<div>|</div>", "{Enter}", "<div>\n|</div>",
         [] { AppSettings.HtmlAutoIndent = false; }},
        {"between braces", "a.php", "<?php\nfunction f() {|}", "{Enter}",
         "<?php\nfunction f() {\n    |\n}"},
        {"after a brace", "a.php", "<?php\n  if ($a) {|", "{Enter}", "<?php\n  if ($a) {\n      |"},
        {"blanks after the brace", "a.js", "f({  |})", "{Enter}", "f({\n    |\n})"},
        {"brace in a string", "a.php", "<?php $a = '{|';", "{Enter}", "<?php $a = '{\n|';"},
        {"CSS rule", "a.css", "h1 {|}", "{Enter}", "h1 {\n    |\n}"},
        {"braces switched off", "a.php", "<?php\nif (1) {|}", "{Enter}", "<?php\nif (1) {\n|}",
         [] { AppSettings.CurlyBracketAutoIndent = false; }},
    });
}

// "</" on a line indented otherwise than the element it closes takes that element's indent.
TEST_F(TypingAids, ClosingTagTakesItsElementsIndent) {
    // The indent changes only when blanks alone stand before the "</": after "<li>x " the line
    // stays as it is. The aid acts on the release of the slash, which is why the last row, whose
    // release is passed over, keeps its six blanks.
    Run({
        {"deeper than the element", "a.html", "<ul>\n  <li>x\n      |", "</",
         "<ul>\n  <li>x\n  </|"},
        {"keypad slash", "a.html", "<ul>\n  <li>x\n      <|", "{KpDivide}", "<ul>\n  <li>x\n  </|"},
        {"already in line", "a.html", "<ul>\n  <li>x\n  |", "</", "<ul>\n  <li>x\n  </|"},
        {"text before it", "a.html", "<ul>\n  <li>x |", "</", "<ul>\n  <li>x </|"},
        {"switched off", "a.html", "<ul>\n  <li>x\n      |", "</", "<ul>\n  <li>x\n      </|",
         [] { AppSettings.HtmlAutoIndent = false; }},
        // The main window says the release is not the editor's: it goes by once.
        {"release not the editor's", "a.html", "<ul>\n  <li>x\n      <|", "/",
         "<ul>\n  <li>x\n      </|", [this] { Window->FlagLockEditorKeyUp = true; }},
    });
    // The release that was passed over also cleared the flag; left set, it would swallow the next
    // release as well.
    EXPECT_FALSE(Window->FlagLockEditorKeyUp);
}

TEST_F(TypingAids, SmartHome) {
    // The last row leaves this out and so relies on SmartHome being off in the fixture's settings.
    const auto on = [] { AppSettings.SmartHome = true; };
    // The first {Home} stops at the first character that is not a blank or tab, a second one goes
    // on to column 0. With Shift the anchor stays put: from "    e|cho" two steps right and
    // {S-Home} leave just the "e" selected, because the anchor is still behind it.
    Run({
        {"to the first character", "a.php", "    echo 1;|", "{Home}", "    |echo 1;", on},
        {"then to the line start", "a.php", "    echo 1;|", "{Home}{Home}", "|    echo 1;", on},
        {"after tabs", "a.php", "\t\techo|", "{Home}", "\t\t|echo", on},
        {"with Shift", "a.php", "    echo| 1;", "{S-Home}", "    «|echo» 1;", on},
        {"with Shift from a selection", "a.php", "    e|cho 1;", "{S-Right}{S-Right}{S-Home}",
         "    «|e»cho 1;", on},
        {"switched off", "a.php", "    echo 1;|", "{Home}", "|    echo 1;"},
    });
}

TEST_F(TypingAids, TabIndentAndBlanksForTabs) {
    const auto tabIndent = [] { AppSettings.TabIndent = true; };
    // Tab fills up to the next stop rather than adding a fixed width: "ab" at column 2 gets 2
    // blanks, "abcd" at column 4 gets 4, and "a" with the selection gone gets 3. {S-Tab} takes
    // away up to one BlockIndent, so six blanks become two, and without selected lines the caret
    // lands on the first character.
    Run({
        {"indent of selected lines", "a.txt", "«a\nb»\nc", "{Tab}", "«|    a\n    b»\nc",
         tabIndent},
        {"unindent of selected lines", "a.txt", "«    a\n    b»", "{S-Tab}", "«|a\nb»", tabIndent},
        {"unindent of the caret line", "a.txt", "      x|", "{S-Tab}", "  |x", tabIndent},
        {"unindent with blanks selected", "a.txt", "    «  »x", "{S-Tab}", "  |x", tabIndent},
        {"blanks to the next stop", "a.txt", "ab|", "{Tab}", "ab  |", tabIndent},
        {"blanks from a stop", "a.txt", "abcd|", "{Tab}", "abcd    |", tabIndent},
        {"blanks replace the selection", "a.txt", "a«bcdef»", "{Tab}", "a   |",
         [] { AppSettings.TabIndent = false; }},
        {"a tab kept as a tab", "a.txt", "ab|", "{Tab}", "ab\t|",
         [] {
             AppSettings.TabIndent = true;
             // The only row with TabsToSpaces off, so the key leaves a real tab character.
             AppSettings.TabsToSpaces = false;
         }},
    });
}

TEST_F(TypingAids, AutoReplace) {
    // Each entry is a name, "=" and the replacement. In the replacement "|" marks where the caret
    // goes and "\n" is a line break; in a name "\e" stands for "=", which would otherwise end the
    // name, so "a\eb" is typed as "a=b".
    Environment().AutoReplace = {
        QStringLiteral("teh=the"),
        QStringLiteral("rq=require '|';"),
        QStringLiteral("<tb=<table>|</table>"),
        QStringLiteral("fn=function() {\\n|\\n}"),
        QStringLiteral("two=one\\ntwo"),
        QStringLiteral("a\\eb=equals"),
    };
    const auto on = [] { AppSettings.AutoReplace = true; };
    // The key that triggers a replacement is swallowed when it is a blank: "x teh" becomes "x the"
    // with no blank after it, while the unreplaced "xteh" gets one. Enter is swallowed if the
    // replacement has a bar, but after "two", which has none, the break still follows. Added lines
    // take the indent of the line the name stands on.
    Run({
        {"after a blank", "a.txt", "x teh|", "{Space}", "x the|", on},
        {"at the line start", "a.txt", "teh|", "{Space}", "the|", on},
        {"after a boundary character", "a.txt", "(teh|", "{Space}", "(the|", on},
        {"inside a word", "a.txt", "xteh|", "{Space}", "xteh |", on},
        {"caret where the bar was", "a.txt", "rq|", "{Space}", "require '|';", on},
        {"tag outside a tag", "a.html", "<tb|", "{Space}", "<table>|</table>", on},
        {"tag inside a tag", "a.html", "<tb| class=\"x\">", "{Space}", "<tb | class=\"x\">", on},
        {"lines around the caret", "a.txt", "  fn|", "{Enter}", "  function() {\n  |\n  }", on},
        {"lines without a bar, then the break", "a.txt", "  two|", "{Enter}", "  one\n  two\n  |",
         on},
        {"escaped name", "a.txt", "a=b|", "{Space}", "equals|", on},
        {"switched off", "a.txt", "teh|", "{Space}", "teh |",
         [] { AppSettings.AutoReplace = false; }},
    });
}

// While a macro is recorded the editor handles every key itself.
TEST_F(TypingAids, NoAidWhileAMacroIsRecorded) {
    // Not a table row, because recording has to start after the text is loaded and before the
    // first key.
    TChildForm* f = Open(QStringLiteral("a.html"), QString());
    LoadMarked(*f->Editor(), QStringLiteral("<div|</div>"));
    f->EditSource()->StartRecordingMacro();
    TypeKeys(f->Editor(), QStringLiteral(">(x"));
    f->EditSource()->StopRecordingMacro();
    // Neither an end tag after ">" nor a ")" after "(" may appear; the text holds just the three
    // characters typed.
    EXPECT_EQ(ShowMarked(*f->Editor()), "<div>(x|</div>");
}

// The clipboard keys act once; Copy without a selection copies the word at the caret.
TEST_F(TypingAids, ClipboardKeysActOnce) {
    TChildForm* f = Open(QStringLiteral("a.txt"), QString());
    f->FormActivate();
    LoadMarked(*f->Editor(), QStringLiteral("alpha be|ta"));
    // The copy takes "beta" around the caret although nothing is selected. Pasted behind the new
    // blank it must appear once; a key handled by both window and editor would give "betabeta".
    TypeKeys(f->Editor(), QStringLiteral("{C-c}{End}{Space}{C-v}"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "alpha beta beta|");
    LoadMarked(*f->Editor(), QStringLiteral("«one» two"));
    TypeKeys(f->Editor(), QStringLiteral("{C-x}"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "| two");
    // The cut text must still be on the clipboard, so the paste rebuilds the line with the caret
    // behind "one".
    TypeKeys(f->Editor(), QStringLiteral("{C-v}"));
    EXPECT_EQ(ShowMarked(*f->Editor()), "one| two");
}

// A plug-in may suppress a key or change the character typed.
TEST_F(TypingAids, PluginSignals) {
    TChildForm* f = Open(QStringLiteral("a.txt"), QString());
    LoadMarked(*f->Editor(), QStringLiteral("ab|"));
    QStringList seen;
    PluginSignals().KeyDown = [&](QString& Name, int) {
        seen << Name;
        // Clearing the name suppresses the key. It is noted before that, so "Home" is still in the
        // list although the caret never moves from the end of "ab".
        if (Name == QLatin1String("Home"))
            Name.clear();
    };
    PluginSignals().KeyPress = [&](QString& Text) {
        if (Text == QLatin1String("x"))
            Text = QStringLiteral("yz");
    };
    // Of the "yz" put in place of "x" only the first character is typed, and "q" passes unchanged:
    // "ab" becomes "abyq".
    TypeKeys(f->Editor(), QStringLiteral("{Home}xq"));
    // The signals are global and the functions refer to the local list, so they have to go before
    // this test returns.
    PluginSignals() = TPluginSignalHub();
    EXPECT_EQ(ShowMarked(*f->Editor()), "abyq|");
    // Letter keys are reported by the key's name, in capitals, and not as the character typed.
    EXPECT_EQ(seen, (QStringList{"Home", "X", "Q"}));
}

} // namespace

namespace {

// What later parts do (completion lists, parameter hints) is asked through the window's hooks
// at the right keys; the Smart Tag shows the feature that acted, and the next key closes it.
TEST_F(TypingAids, CompletionAndSmartTagFollowTheAids) {
    QStringList asked;
    // Records each request as its key, with " now" added when the list is wanted at once; the line
    // feed is spelled out to be readable in a failure message.
    ChildFormHooks().AutoComplete = [&](TChildForm*, QChar Key, bool Now) {
        asked << QString(Key == u'\n' ? QStringLiteral("LF") : QString(Key)) +
                     (Now ? QStringLiteral(" now") : QString());
    };
    // Needed here because the fixture switches the Smart Tag off.
    AppSettings.SmartButton = true;
    TChildForm* f = Open(QStringLiteral("a.php"), QString());
    f->FormActivate();
    LoadMarked(*f->Editor(), QStringLiteral("<?php\nfoo|"));
    TypeKeys(f->Editor(), QStringLiteral("("));
    EXPECT_EQ(asked, QStringList{"( now"});
    ASSERT_TRUE(SmartTag()->isVisible());
    EXPECT_EQ(SmartTag()->SmartButtonType(), sbtRoundBracketComplete);
    // Any aid's Smart Tag lasts until the next key; "x" sets off no aid, so no new one takes its
    // place.
    TypeKeys(f->Editor(), QStringLiteral("x"));
    EXPECT_FALSE(SmartTag()->isVisible());

    asked.clear();
    LoadMarked(*f->Editor(), QStringLiteral("<?php\nif (1) {|}"));
    // Enter between braces reports the indent aid and asks with a line feed, without " now",
    // unlike the round bracket.
    TypeKeys(f->Editor(), QStringLiteral("{Enter}"));
    EXPECT_EQ(SmartTag()->SmartButtonType(), sbtCurlyBracketIndent);
    EXPECT_EQ(asked, QStringList{"LF"});

    TChildForm* css = Open(QStringLiteral("a.css"), QString());
    css->FormActivate();
    LoadMarked(*css->Editor(), QStringLiteral("h1 |"));
    asked.clear();
    TypeKeys(css->Editor(), QStringLiteral("{"));
    EXPECT_EQ(SmartTag()->SmartButtonType(), sbtCSSBraceComplete);
    // The rule leaves the caret on an empty indented line, and the request carries a blank instead
    // of the brace that was typed.
    EXPECT_EQ(asked, QStringList{" "});

    TChildForm* tpl = Open(QStringLiteral("a.tpl"), QString());
    tpl->FormActivate();
    LoadMarked(*tpl->Editor(), QStringLiteral("<p>|</p>"));
    asked.clear();
    TypeKeys(tpl->Editor(), QStringLiteral("{"));
    // In the markup of a template the brace gets a plain pair and no rule layout, but the request
    // again carries a blank.
    EXPECT_EQ(ShowMarked(*tpl->Editor()), "<p>{|}</p>");
    EXPECT_EQ(asked, QStringList{" "});
    EXPECT_EQ(tpl->ActionAfterAC, acaReject);
    CloseSmartTag();
    // The hook refers to the local list, so it is taken out before the list goes out of scope.
    ChildFormHooks() = TChildFormHooks();
}

} // namespace

namespace {

// The context-menu key opens the editor's menu at the start of the line below the caret.
TEST_F(TypingAids, ContextMenuKeyOpensTheMenuBelowTheCaretLine) {
    TChildForm* f = Open(QStringLiteral("a.txt"), QString());
    TEasyEdit& e = *f->Editor();
    LoadMarked(e, QStringLiteral("a\nb|c\nd"));
    // As the program has it: the editor's menu comes from the main window.
    e.setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> asked;
    QObject::connect(&e, &QWidget::customContextMenuRequested,
                     [&](const QPoint& At) { asked << At; });
    TypeKeys(&e, QStringLiteral("{Menu}"));
    // An ASSERT, because the lines below read the first entry and there would be none to read.
    ASSERT_EQ(asked.size(), 1);
    // Column 0 of the second line, as the point is (column, line) counted from 0. TextToPixelPoint
    // answers relative to the viewport, while the signal reports positions relative to the whole
    // editor, hence the added corner.
    const QPoint line = e.TextToPixelPoint(QPoint(0, 1)) + e.viewport()->geometry().topLeft();
    EXPECT_EQ(asked.front(), line + QPoint(0, e.Painter().GetDefaultLineHeight()));
    // The desktop's request for the key (made for the caret, before the key comes) opens it
    // there too, and the key then opens it no second time.
    QContextMenuEvent fromDesktop(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(&e, &fromDesktop);
    TypeKeys(&e, QStringLiteral("{Menu}"));
    // Two entries, not three: one from the first key, one from the desktop's request, none from
    // the key after it. Both are the same point, so the request's own (5, 5) was not used.
    EXPECT_EQ(asked, (QList<QPoint>{asked.front(), asked.front()}));
}

} // namespace
