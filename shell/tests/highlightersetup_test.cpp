// The highlighters' set-up on first use, against the rule files the program ships and a
// temporary settings store: rules once, default then stored colours, SVG on the HTML rules, the
// user's replacement rule file, the CSS property list, and the two callbacks.
#include "shell/highlightersetup.h"

#include "editor/model/easyparserstyles.h"
#include "editor/model/tools/schemedump.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/parserstyles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "shell/tests/shelltesting.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

namespace {

QString ShippedRules(const QString& Name) {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() +
           QStringLiteral("/data/parsers/") + Name + QStringLiteral(".dat");
}

// The program's own folder is the source tree (its data/parsers); the store is temporary, and
// the file-type groups point at this data module's highlighters.
class HighlighterSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        FRegistry = RegistryFileName;
        RegistryFileName = Root.path() + QStringLiteral("/registry.dat");
        PortableMode = false;
        SetProgramFolder(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath());
        ResetGlobalSettings();
        Dm = std::make_unique<TDataMain>();
        InitFileTypeGroups(Dm->HighlighterLookup());
    }
    void TearDown() override {
        Dm.reset();
        InitFileTypeGroups();
        RegistryFileName = FRegistry;
        SetProgramFolder(QString());
        DarkInterfaceActive = false;
        ResetGlobalSettings();
        JsxTagRecogniser = {};
    }
    // The shipped rules as the set-up makes them: the CSS definition's properties written
    // between the CSS markers (the definition lists the prefixed properties too).
    QStringList WithCssProperties(QStringList Rules) const {
        Dm->InitParserCustomReswords(Rules);
        return Rules;
    }
    TParserData& Entry(const char* Component) {
        for (TParserData& e : ParserDataTable)
            if (e.Parser == Dm->ParserByName(QString::fromLatin1(Component)))
                return e;
        ADD_FAILURE() << Component;
        return ParserDataTable.first();
    }

    QTemporaryDir Root;
    std::unique_ptr<TDataMain> Dm;

private:
    QString FRegistry;
};

TEST_F(HighlighterSetup, EveryHighlighterStartsEmptyWithTheFixedStyles) {
    for (const char* name : TDataMain::HighlighterNames()) {
        const TEasyEditorParser* p = Dm->ParserByName(QString::fromLatin1(name));
        EXPECT_LE(p->Rules().size(), 1) << name;
        EXPECT_EQ(p->Styles().Count(), 5) << name;
        EXPECT_NE(StyleOf(*p, "ReadOnly Color"), nullptr) << name;
    }
}

// A PHP file's highlighter reads its rules once; the default colours come first, the stored
// ones over them, and the CSS colour token takes the integer's stored colour unless it has
// one of its own.
TEST_F(HighlighterSetup, PhpGetsRulesOnceThenDefaultAndStoredColours) {
    const struct {
        const char* What;
        bool OwnCssColor;
        quint32 CssColor;
    } cases[] = {
        {"inherited from the integer", false, 0x112233},
        {"stored colour wins", true, 0x445566},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Dm = std::make_unique<TDataMain>();
        InitFileTypeGroups(Dm->HighlighterLookup());
        QFile::remove(RegistryFileName);
        StoreFontColor("Parsers", "PHP", "tphpvar", 0x00AA00);
        StoreFontColor("Parsers", "PHP", "tcssinteger", 0x112233);
        if (c.OwnCssColor)
            StoreFontColor("Parsers", "PHP", "tcsscolor", 0x445566);
        // Another mode's and another group's colours are not this one's.
        StoreFontColor("ParsersDark", "PHP", "tphpresword", 0xABCDEF);
        StoreFontColor("Parsers", "HTML", "tphpresword", 0xABCDEF);

        TEasyEditorParser* p = Dm->ParserForFile(QStringLiteral("/web/index.php"));
        ASSERT_EQ(p, Dm->ParserByName(QStringLiteral("PHPParser")));
        EXPECT_EQ(Dm->RuleFileReads(), 1);
        TEasyEditorParser shipped;
        ASSERT_TRUE(SchemeDumpLoad(shipped, ShippedRules("PHPParser")));
        EXPECT_EQ(p->Rules(), WithCssProperties(shipped.Rules()));
        EXPECT_EQ(StyleOf(*p, "tphpvar")->FontColor(), EasyRgbHex(0x00AA00));
        EXPECT_EQ(StyleOf(*p, "tphpresword")->FontColor(), EasyRgbHex(0x000080));
        EXPECT_EQ(StyleOf(*p, "tphpresword")->FontStyle(), fsBold);
        EXPECT_EQ(StyleOf(*p, "tcsscolor")->FontColor(), EasyRgbHex(c.CssColor));
        EXPECT_TRUE(p->CustomStyleFunction != nullptr);
        EXPECT_TRUE(p->JsxLookaheadFunction != nullptr);
        EXPECT_EQ(p->Tag(), 0);

        // Loaded: a second document and the settings writer find it ready.
        Dm->ParserForFile(QStringLiteral("other.inc"));
        Dm->InitParserScript(p);
        EXPECT_EQ(Dm->RuleFileReads(), 1);
    }
}

TEST_F(HighlighterSetup, DarkAndLightModesEachTheirColours) {
    DarkInterfaceActive = true;
    StoreFontColor("Parsers", "CSS", "tcssselector", 0x010101);
    StoreFontColor("ParsersDark", "CSS", "tcssselector", 0xEEDDCC);
    TEasyEditorParser* p = Dm->ParserForFile(QStringLiteral("site.css"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(StyleOf(*p, "tcssselector")->FontColor(), EasyRgbHex(0xEEDDCC));
    EXPECT_EQ(StyleOf(*p, "tcsscomment")->FontColor(), EasyRgbHex(0x505050));
    EXPECT_EQ(StyleOf(*p, "tcsscomment")->Color(), EasyRgbHex(0x202020));
    // Back to light: the style manager empties the rules, the next use loads them again.
    DarkInterfaceActive = false;
    p->SetRules({});
    Dm->InitParserScript(p);
    EXPECT_EQ(Dm->RuleFileReads(), 2);
    EXPECT_EQ(StyleOf(*p, "tcssselector")->FontColor(), EasyRgbHex(0x010101));
    EXPECT_EQ(StyleOf(*p, "tcsscomment")->FontColor(), EasyRgbHex(0x808080));
    EXPECT_EQ(StyleOf(*p, "tcsscomment")->Color(), EasyRgbHex(0xFFFFFF));
}

// SVG documents are coloured by the HTML rules but keep colours of their own.
TEST_F(HighlighterSetup, SvgUsesTheHtmlRulesAndItsOwnColours) {
    StoreFontColor("Parsers", "HTML", "tresword", 0x111111);
    StoreFontColor("Parsers", "SVG", "tresword", 0x222222);
    TEasyEditorParser* svg = Dm->ParserForFile(QStringLiteral("logo.svg"));
    ASSERT_EQ(svg, Dm->ParserByName(QStringLiteral("SVGParser")));
    TEasyEditorParser html;
    ASSERT_TRUE(SchemeDumpLoad(html, ShippedRules("HTMLParser")));
    EXPECT_EQ(svg->Rules(), WithCssProperties(html.Rules()));
    EXPECT_EQ(StyleOf(*svg, "tresword")->FontColor(), EasyRgbHex(0x222222));
    // The HTML highlighter itself is still untouched.
    EXPECT_LE(Dm->ParserByName(QStringLiteral("HTMLParser"))->Rules().size(), 1);
}

// The user's rule file replaces the shipped one; the stored colours still apply to it. A
// missing one is ignored.
TEST_F(HighlighterSetup, ReplacementRuleFileReplacesTheShippedOne) {
    const QString custom = Root.path() + QStringLiteral("/my rules/Twig.dat");
    WriteFile(custom, "State=stext\r\n\r\nToken=tnone {Default}\r\nToken=tmine {Mine}\r\n"
                      "\r\nstext x stext tmine\r\n");
    StoreFontColor("Parsers", "Twig", "tmine", 0x123456);
    Entry("TwigParser").CustomParser = custom;
    Entry("SmartyParser").CustomParser = Root.path() + QStringLiteral("/gone.dat");

    TEasyEditorParser* twig = Dm->ParserForFile(QStringLiteral("page.twig"));
    ASSERT_NE(twig, nullptr);
    EXPECT_EQ(twig->Rules(), QStringList({"State=stext", "", "Token=tnone {Default}",
                                          "Token=tmine {Mine}", "", "stext x stext tmine"}));
    EXPECT_EQ(twig->Tag(), 1);
    ASSERT_NE(StyleOf(*twig, "tmine"), nullptr);
    EXPECT_EQ(StyleOf(*twig, "tmine")->FontColor(), EasyRgbHex(0x123456));

    TEasyEditorParser* smarty = Dm->ParserForFile(QStringLiteral("page.tpl"));
    TEasyEditorParser shipped;
    ASSERT_TRUE(SchemeDumpLoad(shipped, ShippedRules("SmartyParser")));
    EXPECT_EQ(smarty->Rules(), WithCssProperties(shipped.Rules()));
    EXPECT_EQ(smarty->Tag(), 0);
}

// Languages without a parser-data entry get their rules only.
TEST_F(HighlighterSetup, OtherLanguagesGetTheirRulesOnly) {
    TEasyEditorParser* py = Dm->ParserForFile(QStringLiteral("tool.py"));
    ASSERT_EQ(py, Dm->ParserByName(QStringLiteral("PythonParser")));
    TEasyEditorParser shipped;
    ASSERT_TRUE(SchemeDumpLoad(shipped, ShippedRules("PythonParser")));
    EXPECT_EQ(py->Rules(), shipped.Rules());
    for (int i = 0; i < py->Styles().Count(); ++i) {
        const TEasyParserStyle* s = py->Styles().Items(i);
        const TEasyParserStyle* t = shipped.Styles().Items(i);
        EXPECT_EQ(s->FontColor(), t->FontColor()) << s->Name().toStdString();
    }
    EXPECT_EQ(Dm->ParserForFile(QStringLiteral("README")), nullptr);
}

// In a program folder of its own: no rule file leaves the highlighter empty; the CSS property
// list replaces the block between the markers only when both are there.
TEST_F(HighlighterSetup, CssPropertyListAndMissingRuleFiles) {
    const QString program = Root.path() + QStringLiteral("/opt/corvel/");
    SetProgramFolder(program);
    TEasyEditorParser* js = Dm->ParserByName(QStringLiteral("JSParser"));
    Dm->InitParserScript(js);
    EXPECT_LE(js->Rules().size(), 1);
    EXPECT_FALSE(js->CustomStyleFunction);
    EXPECT_EQ(Dm->RuleFileReads(), 0);

    const QByteArray head = "State=scssstyle\r\nState=scssafterproperty\r\n\r\n"
                            "Token=tnone {Default}\r\nToken=tcssresword {Known}\r\n";
    const struct {
        const char* What;
        QByteArray Rules;
        bool WithDefinitions;
        QStringList Expected;
    } cases[] = {
        {"both markers",
         head + "//@@@CSS\r\nscssstyle 'old' scssafterproperty tcssresword\r\n//CSS@@@\r\n",
         true,
         {"//@@@CSS", "scssstyle 'color' scssafterproperty tcssresword",
          "scssstyle 'margin-top' scssafterproperty tcssresword", "//CSS@@@"}},
        {"start marker only",
         head + "//@@@CSS\r\nscssstyle 'old' scssafterproperty tcssresword\r\n",
         true,
         {"//@@@CSS", "scssstyle 'old' scssafterproperty tcssresword"}},
        {"no definition file",
         head + "//@@@CSS\r\nscssstyle 'old' scssafterproperty tcssresword\r\n//CSS@@@\r\n",
         false,
         {"//@@@CSS", "scssstyle 'old' scssafterproperty tcssresword", "//CSS@@@"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(program + QStringLiteral("data/cssdefs/CSS Actual.ini"));
        if (c.WithDefinitions)
            WriteFile(program + QStringLiteral("data/cssdefs/CSS Actual.ini"),
                      "[%values]\r\nauto\r\n[%properties]\r\ncolor\r\nmargin-top\r\n");
        WriteFile(program + QStringLiteral("data/parsers/LessParser.dat"), c.Rules);
        TEasyEditorParser* less = Dm->ParserByName(QStringLiteral("LessParser"));
        less->SetRules({});
        Dm->InitParserScript(less);
        const QStringList rules = less->Rules();
        const qsizetype from = rules.indexOf(QStringLiteral("//@@@CSS"));
        ASSERT_GE(from, 0);
        EXPECT_EQ(rules.mid(from), c.Expected);
    }
}

// With "InlineColorPreview" on, a CSS colour value is painted on itself: dark grey text on a
// light colour, white on a dark one. Anything else keeps its style.
TEST_F(HighlighterSetup, ColourPreviewPaintsCssColours) {
    TEasyEditorParser* css = Dm->ParserForFile(QStringLiteral("site.css"));
    ASSERT_NE(css, nullptr);
    const int colorStyle = css->Styles().IndexOfName(QStringLiteral("tcsscolor"));
    const int otherStyle = css->Styles().IndexOfName(QStringLiteral("tcssvalue"));
    ASSERT_GE(colorStyle, 0);
    TEasyEdit edit;
    const TEasyColor keep = EasyRgbHex(0x010203);
    const struct {
        const char* What;
        bool Preview;
        int Style;
        const char* Slice;
        int Pos;
        TEasyColor Back, Font;
    } cases[] = {
        {"white", true, colorStyle, "color: #fff;", 8, EasyRgbHex(0xFFFFFF), EasyRgbHex(0x333333)},
        {"navy", true, colorStyle, "a{color:#000080}", 9, EasyRgbHex(0x000080),
         EasyRgbHex(0xFFFFFF)},
        {"name", true, colorStyle, "red", 1, EasyRgbHex(0xFF0000), EasyRgbHex(0xFFFFFF)},
        {"function", true, colorStyle, "x: rgb(255, 255, 0)", 4, EasyRgbHex(0xFFFF00),
         EasyRgbHex(0x333333)},
        {"not a colour", true, colorStyle, "#zz", 1, keep, keep},
        {"preview off", false, colorStyle, "#fff", 1, keep, keep},
        {"other style", true, otherStyle, "#fff", 1, keep, keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        AppSettings.InlineColorPreview = c.Preview;
        TEasyColor back = keep, font = keep;
        TEasyFontStyles style = 0;
        ASSERT_TRUE(css->CustomStyleFunction);
        css->CustomStyleFunction(css, &edit, 0, 0, 0, c.Style, QString::fromLatin1(c.Slice), c.Pos,
                                 QString(), QString(), back, font, style);
        EXPECT_EQ(back, c.Back);
        EXPECT_EQ(font, c.Font);
    }
    // Not painted for an editor: nothing.
    TEasyColor back = keep, font = keep;
    TEasyFontStyles style = 0;
    AppSettings.InlineColorPreview = true;
    ColorPreviewStyleFunction(css, nullptr, 0, 0, 0, colorStyle, QStringLiteral("#fff"), 1, {}, {},
                              back, font, style);
    EXPECT_EQ(back, keep);
}

// An opening tag a, a self-closing tag b and the closing tag of a: pushed in order, popped in
// reverse.
TEST_F(HighlighterSetup, JsxLookaheadKeepsItsStacks) {
    JsxTagRecogniser = [](QStringView Text) {
        if (Text.startsWith(u"</"))
            return jtClosing;
        if (Text.startsWith(u"<b/>"))
            return jtSelfClosing;
        if (Text.startsWith(u"<"))
            return jtOpening;
        return jtNone;
    };
    TSpecialParamRec params;
    bool opening = false, closing = false;
    EXPECT_FALSE(JsxLookahead(sdLookaheadJsx, params, u"a < b", opening, closing));
    EXPECT_FALSE(JsxLookahead(sdLookaheadJsxEnded, params, u"", opening, closing));
    const struct {
        const char16_t* Text;
        bool Opening, Closing;
    } pushes[] = {{u"<a>", true, false}, {u"<b/>", true, true}, {u"</a>", false, true}};
    for (const auto& p : pushes) {
        ASSERT_TRUE(JsxLookahead(sdLookaheadJsx, params, p.Text, opening, closing));
        EXPECT_EQ(opening, p.Opening);
        EXPECT_EQ(closing, p.Closing);
    }
    EXPECT_EQ(params.JsxIsOpeningTag, QList<bool>({true, true, false}));
    EXPECT_EQ(params.JsxIsClosingTag, QList<bool>({false, true, true}));
    for (const bool answer : {true, true, false})
        EXPECT_EQ(JsxLookahead(sdLookaheadJsxEnded, params, u"", opening, closing), answer);
    EXPECT_TRUE(params.JsxIsOpeningTag.isEmpty());
    EXPECT_FALSE(JsxLookahead(sdLineEndMatched, params, u"<a>", opening, closing));
}

// The JSX scanner as the program sets it: its answers at the starts of the line pieces the
// rules hand over, and the shipped script rules highlighting their JSX sample with it exactly
// as the reviewed dump (made with a stand-in of the scanner) shows.
TEST_F(HighlighterSetup, JsxScannerAnswersTheLookahead) {
    const struct {
        const char16_t* Text;
        TJsxTagKind Kind;
    } cases[] = {
        {u"<div className=\"a\">x</div>;", jtOpening},
        {u"<Icon name=\"plus\" size={16} />", jtSelfClosing},
        {u"</div>", jtClosing},
        {u"< b", jtNone},
        {u"<b ? 1 : 2", jtNone},
        {u"<script>", jtNone},
        {u"<Foo.Bar>", jtNone},
        // the rest of the tag is on the next lines
        {u"<a b={1", jtOpening},
        {u"<Button", jtOpening},
        {u"<b && c", jtNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanJsxTag(c.Text), c.Kind) << QString::fromUtf16(c.Text).toStdString();

    JsxTagRecogniser = ScanJsxTag;
    TEasyParser p;
    ASSERT_TRUE(SchemeDumpLoad(p, ShippedRules("JSParser")));
    p.JsxLookaheadFunction = JsxLookahead;
    const QString schemes =
        QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() + QStringLiteral("/tests/schemes/");
    const auto read = [](const QString& File) {
        QFile f(File);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString expected = read(schemes + QStringLiteral("expected/JSParser.txt"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(
        SchemeDump(p, SchemeDumpSplitLines(read(schemes + QStringLiteral("samples/JSParser.jsx"))))
            .toStdString(),
        expected.toStdString());
}

// An opening tag whose attributes go on over the next lines is a tag from its first line on:
// its attributes are attributes, its content JSX text, and after its "/>" (self-closing) or its
// closing tag the code is script again; a comparison at a line's end stays one.
TEST_F(HighlighterSetup, JsxTagOverSeveralLines) {
    JsxTagRecogniser = ScanJsxTag;
    TEasyParser p;
    ASSERT_TRUE(SchemeDumpLoad(p, ShippedRules("JSParser")));
    p.JsxLookaheadFunction = JsxLookahead;
    const QStringList lines = {
        "const e = (",               // 0
        "  <Button",                 // 1
        "    onClick={() => go(1)}", // 2
        "    disabled",              // 3
        "  >",                       // 4
        "    Go on",                 // 5
        "  </Button>",               // 6
        ");",                        // 7
        "const f = <Input",          // 8
        "  value=\"x\"",             // 9
        "/>;",                       // 10
        "if (a <b && c) go(2);",     // 11
    };
    std::vector<std::vector<TEasyTokenRun>> runs(size_t(lines.size()));
    TEasyParserLineState st = p.InitialLineState();
    for (int i = 0; i < lines.size(); ++i)
        p.HighlightLine(lines[i], st, &runs[size_t(i)]);
    const auto tokenAt = [&](int Line, const char* Word) {
        const int column = int(lines[Line].indexOf(QLatin1String(Word)));
        for (const TEasyTokenRun& r : runs[size_t(Line)])
            if (column >= r.Start && column < r.Start + r.Length)
                return r.Token;
        return -1;
    };
    const struct {
        int Line;
        const char* Word;
        const char* Style;
    } cases[] = {
        {1, "Button", "tresword"}, {2, "onClick", "tident"},    {2, "go", "tjsident"},
        {3, "disabled", "tident"}, {5, "Go on", "tjshtmlinjs"}, {6, "Button", "tresword"},
        {8, "Input", "tresword"},  {9, "value", "tident"},      {10, ";", "tjssymbol"},
        {11, "if", "tjsresword"},  {11, "b", "tjsident"},       {11, "go", "tjsident"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenAt(c.Line, c.Word), p.GetStyleByName(QLatin1String(c.Style)))
            << c.Line << " " << c.Word;
    // Nothing is left open at the end.
    EXPECT_EQ(st, p.InitialLineState());
}

// A comparison whose right side is a name at a line's end ("if (a <b", going on below) is no
// tag, whatever precedes the "<"; where an expression starts the same line begins a tag that
// goes on over the next lines.
TEST_F(HighlighterSetup, JsxComparisonsAtALineEnd) {
    JsxTagRecogniser = ScanJsxTag;
    TEasyParser p;
    ASSERT_TRUE(SchemeDumpLoad(p, ShippedRules("JSParser")));
    p.JsxLookaheadFunction = JsxLookahead;
    const struct {
        const char* Text;
        bool Tag; // the name after the first "<" is a tag name
    } cases[] = {
        {"if (a <b\n    && c) go();", false},
        {"if (a <b) go();", false},
        {"if (x.length <max\n) go();", false},
        {"while (i <n\n) i++;", false},
        {"if (f(a) <b\n) go();", false},
        {"if (a[0] <b\n) go();", false},
        {"if (1 <b\n) go();", false},
        {"if (this <b\n) go();", false},
        {"if (a++ <b\n) go();", false},
        {"if ('s' <b\n) go();", false},
        {"if (a <<b\n) go();", false},
        {"if (a\n<b\n) go();", false},
        {"for (let i = 0; i <n\n; i++) {}", false},
        {"return <Button\n  a=\"b\" />;", true},
        {"const e = (\n  <Button\n    x={1}\n  />\n);", true},
        {"x = a ? <b\n c=\"d\"/> : null;", true},
        {"x = typeof <b/>;", true},
    };
    for (const auto& c : cases) {
        const QStringList lines = SchemeDumpSplitLines(QString::fromUtf8(c.Text));
        TEasyParserLineState st = p.InitialLineState();
        int token = -1;
        for (const QString& line : lines) {
            std::vector<TEasyTokenRun> runs;
            p.HighlightLine(line, st, &runs);
            // the run of the name after the first "<" (or "<<")
            qsizetype name = line.indexOf(u'<');
            while (name >= 0 && name < line.size() && line[name] == u'<')
                ++name;
            for (const TEasyTokenRun& r : runs)
                if (token < 0 && name > 0 && r.Start <= name && name < r.Start + r.Length)
                    token = r.Token;
        }
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(token, p.GetStyleByName(c.Tag ? QStringLiteral("tresword")
                                                : QStringLiteral("tjsident")));
        // Nothing is left open at the end.
        EXPECT_EQ(st, p.InitialLineState());
    }
}

// The brackets of a text that the editor would mark as having no partner, as "line:column c"
// (both from 1). The block words of script brackets are "(" ")" "[" "]" "{" "}" of the bracket
// styles; a closing one takes the nearest waiting opening one of its own style and kind, the
// ones waiting above it are left without a partner, and so are those still waiting at the end.
QStringList UnmatchedBrackets(const TEasyParser& P, const QStringList& Lines) {
    struct TBracket {
        int Line, Column, Style;
        QChar Char;
    };
    const QList<int> styles = {P.GetStyleByName(QStringLiteral("tjssymbol2")),
                               P.GetStyleByName(QStringLiteral("tsymbol"))};
    const QString opening = QStringLiteral("([{"), closing = QStringLiteral(")]}");
    std::vector<TBracket> waiting;
    QStringList out;
    const auto note = [&out](const TBracket& B) {
        out << QStringLiteral("%1:%2 %3").arg(B.Line + 1).arg(B.Column + 1).arg(B.Char);
    };
    TEasyParserLineState st = P.InitialLineState();
    for (int line = 0; line < Lines.size(); ++line) {
        std::vector<TEasyTokenRun> runs;
        P.HighlightLine(Lines[line], st, &runs);
        for (const TEasyTokenRun& r : runs) {
            if (r.Length != 1 || !styles.contains(r.Token))
                continue;
            const TBracket b{line, r.Start, r.Token, Lines[line][r.Start]};
            if (opening.contains(b.Char)) {
                waiting.push_back(b);
                continue;
            }
            const qsizetype kind = closing.indexOf(b.Char);
            if (kind < 0)
                continue;
            auto it = std::find_if(waiting.rbegin(), waiting.rend(), [&](const TBracket& w) {
                return w.Style == b.Style && w.Char == opening[kind];
            });
            if (it == waiting.rend()) {
                note(b);
                continue;
            }
            for (auto above = waiting.rbegin(); above != it; ++above)
                note(*above);
            waiting.erase(std::prev(it.base()), waiting.end());
        }
    }
    for (const TBracket& b : waiting)
        note(b);
    return out;
}

QStringList ReadLines(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? SchemeDumpSplitLines(QString::fromUtf8(f.readAll()))
                                       : QStringList();
}

// Every bracket of script code has its partner, with the program's JSX scanner deciding what
// is a tag: template literals and their "${...}" parts in plain code, in JSX attribute
// expressions and in JSX children, nested and over several lines, regular expressions in them,
// a closing tag whose opening tag goes on past its line; script blocks of markup share the
// rules. Then the components the JSX scanner is tested on and real scripts of Debian packages.
TEST_F(HighlighterSetup, ScriptBracketsAllHaveTheirPartners) {
    JsxTagRecogniser = ScanJsxTag;
    std::map<QString, std::unique_ptr<TEasyParser>> parsers;
    const auto parser = [&parsers](const char* Name) -> const TEasyParser& {
        std::unique_ptr<TEasyParser>& p = parsers[QString::fromLatin1(Name)];
        if (!p) {
            p = std::make_unique<TEasyParser>();
            EXPECT_TRUE(SchemeDumpLoad(*p, ShippedRules(QString::fromLatin1(Name)))) << Name;
            p->JsxLookaheadFunction = JsxLookahead;
        }
        return *p;
    };
    const struct {
        const char* Scheme;
        const char* Text;
    } cases[] = {
        {"JSParser", "const s = `${a}`;\nf(s);"},
        {"JSParser", "function f() {\n  return `x ${a ? 'b' : ''} y`;\n}"},
        {"JSParser", "g(() => {\n  t = `${xs.filter((i) => !i.done).length} open`;\n}, [xs]);"},
        {"JSParser", "const t = `a ${`b ${c({ d: [1] })}`} e`;"},
        {"JSParser", "const t = `a ${\n  b + { c: 1 }.c\n} d`;\nh([t]);"},
        {"JSParser", "const t = `$ {x} \\${y} {z} $`;\nh([t]);"},
        {"JSParser", "a[0] = `'${a[0].replace(/'/g, `'\\\\''`)}'`;\n"
                     "if (x) {\n  f(/[(]/, `${/[{]/.test(s)}`, `${n / 2}`);\n}"},
        {"JSParser", "const re = { c: /^[^@![\\].,$*+?^{}()|\\\\/]+/ };\n"
                     "if (!/(^[*!]|[/()[\\]{}\"])/.test(s)) {\n}"},
        {"JSParser",
         "function T() {\n  return (\n    <li className={`todo ${d ? 'x' : ''}`} id={i}>\n"
         "      {l}\n    </li>\n  );\n}"},
        {"JSParser", "const e = <a title={`${n}%`} style={{ w: `${w / 2}px` }} />;\nf([e]);"},
        {"JSParser", "const e = <a b={`${`${c}`}`}>{`${d}`}</a>;\nf({ e });"},
        {"JSParser", "const e = (\n  <p>\n    {xs.map((x) => <b key={`k${x.id}`}>{`${x}`}</b>)}\n"
                     "  </p>\n);"},
        {"JSParser", "const e = <input\n  id={`signup-${name}`}\n  value={v[name]}\n/>;\nf([e]);"},
        {"JSParser", "const e = (\n  <nav>\n    {fs.map((f) => (\n      <b key={f}\n"
                     "         id={`${f}`}>\n        {f}\n      </b>\n    ))}\n  </nav>\n);"},
        {"HTMLParser", "<script>\nif (x) {\n  el.title = `${s.replace(/'/g, '')} ${n}`;\n}\n"
                       "</script>"},
        {"PHPParser", "<script>\nif (x) {\n  el.title = `${<?= $a ?>} ${f([1])}`;\n}\n</script>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnmatchedBrackets(parser(c.Scheme), QString::fromUtf8(c.Text).split(u'\n'))
                      .join(u' ')
                      .toStdString(),
                  "")
            << c.Scheme << ":\n"
            << c.Text;

    QStringList files;
    const QString fixtures = QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() +
                             QStringLiteral("/language/tests/fixtures/");
    for (const char* name : {"jsx_todo_list.jsx", "jsx_dashboard.jsx", "jsx_signup_form.jsx"})
        files << fixtures + QString::fromLatin1(name);
    files << CorpusPath("javascript/bootstrap5/js/bootstrap.js")
          << CorpusPath("javascript/jquery/jquery.js");
    for (const QString& file : files) {
        if (!file.startsWith(fixtures) && !QFileInfo::exists(file))
            continue; // the Debian packages of scripts/install-deps.sh
        const QStringList lines = ReadLines(file);
        ASSERT_FALSE(lines.isEmpty()) << file.toStdString();
        EXPECT_EQ(UnmatchedBrackets(parser("JSParser"), lines).join(u' ').toStdString(), "")
            << file.toStdString();
    }
}

// The settings writer loads a highlighter never used this run before a settings export.
TEST_F(HighlighterSetup, SettingsWriterLoadsThroughTheDataModule) {
    TEasyEditorParser* md = Dm->ParserByName(QStringLiteral("MarkdownParser"));
    ASSERT_TRUE(LoadHighlighterRules);
    LoadHighlighterRules(*md);
    EXPECT_GT(md->Rules().size(), 1);
    Dm.reset();
    EXPECT_FALSE(LoadHighlighterRules);
    for (const TParserData& e : ParserDataTable)
        EXPECT_EQ(e.Parser, nullptr);
}

} // namespace
