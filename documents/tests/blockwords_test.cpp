#include "blockfoldtesting.h"

#include "editor/model/easybrackets.h"
#include "foundation/datafiles.h"

#include <QFile>

namespace {

// A definition written out: its kind ("open", "open4" for an opening word not highlighted while
// unmatched, "close", "both"), "c" when it folds, "h" when it is highlighted, "t" when it is a
// tag word, its dimension and, for an opening word, the word it is matched to. Empty when
// Source has no definition of Word in Style.
std::string Describe(TCustomEasyEditSource& Source, const char* Style, const char* Word) {
    const TEasySpecialWordSearchList* list = Source.SpecialSearchWords();
    const int style = Source.Parser()->GetStyleByName(QString::fromLatin1(Style));
    if (!list || style < 0)
        return {};
    auto wordOf = [](const TEasySpecialWordSearchItem& d) {
        qsizetype i = 0;
        while (i < d.SpWName.size() && d.SpWName[i].isDigit())
            ++i;
        return d.SpWName.mid(i);
    };
    const QString key = EasySpecialWordKey(style, QString::fromUtf8(Word));
    for (int i = 0; i < list->Count(); ++i) {
        const TEasySpecialWordSearchItem& d = (*list)[i];
        if (d.SpWName.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QStringList out;
        if (d.IsOpening && d.IsClosing)
            out << QStringLiteral("both");
        else if (d.IsOpening)
            out << (d.DontHighlightUnmatched ? QStringLiteral("open4") : QStringLiteral("open"));
        else
            out << QStringLiteral("close");
        if (d.UsedInCollapse)
            out << QStringLiteral("c");
        if (d.UsedInHighlighting)
            out << QStringLiteral("h");
        if (d.IsHTMLToken)
            out << QStringLiteral("t");
        out << QString::number(d.Dimension);
        if (d.IsOpening && !d.IsClosing)
            out << (d.MatchingTokID < list->Count() ? wordOf((*list)[d.MatchingTokID])
                                                    : QStringLiteral("?"));
        return out.join(u' ').toStdString();
    }
    return {};
}

void WriteText(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).path());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

} // namespace

using BlockWords = BlockFoldTest;

// Which words each kind of document gets under which settings, with the markup definitions the
// program ships.
TEST_F(BlockWords, RegisteredWordsByDocumentTypeAndSettings) {
    const TBlockWordSettings bracketsOff{true, false, true};
    const struct {
        const char* Parser;
        int DocType;
        TBlockWordSettings Settings;
        const char* Style;
        const char* Word;
        const char* Expected;
    } cases[] = {
        // PHP with everything on: PHP tags, tags with end tags, the script element, brackets.
        {"PHPParser", dtPHP, AllOn, "tphptag", "?>", "close c h t 1"},
        {"PHPParser", dtPHP, AllOn, "tphptag", "<?php", "open4 c h t 1 ?>"},
        {"PHPParser", dtPHP, AllOn, "tphptag", "<?", "open4 c h t 1 ?>"},
        {"PHPParser", dtPHP, AllOn, "tphptag", "<?=", "open4 c h t 1 ?>"},
        {"PHPParser", dtPHP, AllOn, "tresword", "div", "both c h t 1"},
        {"PHPParser", dtPHP, AllOn, "tresword", "table", "both c h t 1"},
        {"PHPParser", dtPHP, AllOn, "tresword", "span", "both h t 1"},
        {"PHPParser", dtPHP, AllOn, "tresword", "tbody", "both h t 1"},
        {"PHPParser", dtPHP, AllOn, "tresword", "p", ""},
        {"PHPParser", dtPHP, AllOn, "tresword", "li", ""},
        {"PHPParser", dtPHP, AllOn, "tresword", "br", ""},
        {"PHPParser", dtPHP, AllOn, "tresword", "img", ""},
        {"PHPParser", dtPHP, AllOn, "tresword", "script", ""},
        {"PHPParser", dtPHP, AllOn, "thtmlscript", "</script>", "close c h 1"},
        {"PHPParser", dtPHP, AllOn, "thtmlscript", "<script", "open c h 1 </script>"},
        {"PHPParser", dtPHP, AllOn, "tphpsymbol", "{", "open c h 2 }"},
        {"PHPParser", dtPHP, AllOn, "tphpsymbol", "}", "close c h 2"},
        {"PHPParser", dtPHP, AllOn, "tphpsymbol", "(", "open h 2 )"},
        {"PHPParser", dtPHP, AllOn, "tphpsymbol", "[", "open h 2 ]"},
        {"PHPParser", dtPHP, AllOn, "tsymbol", "{", "open h 2 }"},
        {"PHPParser", dtPHP, AllOn, "tcssbracket", "{", "open c h 2 }"},
        {"PHPParser", dtPHP, AllOn, "tjssymbol2", "(", "open h 2 )"},
        // Folding alone: only the folding words, none highlighted.
        {"PHPParser", dtPHP, FoldOnly, "tphptag", "?>", "close c t 1"},
        {"PHPParser", dtPHP, FoldOnly, "tphptag", "<?php", "open4 c t 1 ?>"},
        {"PHPParser", dtPHP, FoldOnly, "tresword", "div", "both c t 1"},
        {"PHPParser", dtPHP, FoldOnly, "tresword", "span", ""},
        {"PHPParser", dtPHP, FoldOnly, "thtmlscript", "<script", ""},
        {"PHPParser", dtPHP, FoldOnly, "tphpsymbol", "{", "open c 2 }"},
        {"PHPParser", dtPHP, FoldOnly, "tjssymbol2", "{", "open c 2 }"},
        {"PHPParser", dtPHP, FoldOnly, "tphpsymbol", "(", ""},
        {"PHPParser", dtPHP, FoldOnly, "tcssbracket", "{", ""},
        {"PHPParser", dtPHP, FoldOnly, "tsymbol", "{", ""},
        // Without bracket highlighting the braces that fold stay, highlighted not.
        {"PHPParser", dtPHP, bracketsOff, "tphpsymbol", "{", "open c 2 }"},
        {"PHPParser", dtPHP, bracketsOff, "tphpsymbol", "(", ""},
        // Other document types.
        {"HTMLParser", dtHTML, AllOn, "tresword", "section", "both c h t 1"},
        {"HTMLParser", dtHTML, AllOn, "tresword", "svg", "both h t 1"},
        {"HTMLParser", dtHTML, AllOn, "tphptag", "<?php", ""},
        {"CSSParser", dtCSS, AllOn, "tcssbracket", "{", "open c h 2 }"},
        {"SmartyParser", dtSmarty, FoldOnly, "tsmtemplate", "{", "open c t 1 }"},
        {"SmartyParser", dtSmarty, FoldOnly, "tresword", "div", "both c t 1"},
        {"XMLParser", dtXML, AllOn, "tsymbol", "{", ""},
        {"TxtParser", dtText, AllOn, "tnone", "{", ""},
        // SVG: its four structural elements and the collapsible tags, from the SVG list.
        {"SVGParser", dtSVG, AllOn, "tresword", "svg", "both h t 1"},
        {"SVGParser", dtSVG, AllOn, "tresword", "g", "both h t 1"},
        {"SVGParser", dtSVG, AllOn, "tresword", "defs", "both h t 1"},
        {"SVGParser", dtSVG, AllOn, "tresword", "style", "both h t 1"},
        {"SVGParser", dtSVG, AllOn, "tresword", "text", ""},
        {"SVGParser", dtSVG, AllOn, "tresword", "linearGradient", ""},
        {"SVGParser", dtSVG, AllOn, "tresword", "circle", ""},
        {"SVGParser", dtSVG, AllOn, "tresword", "div", ""},
        {"SVGParser", dtSVG, AllOn, "thtmlscript", "<script", ""},
    };
    for (const auto& c : cases) {
        TBlockDoc d(Parser(c.Parser), c.DocType, QString(), c.Settings);
        EXPECT_EQ(Describe(d.Doc(), c.Style, c.Word), c.Expected)
            << c.Parser << " type " << c.DocType << " " << c.Style << " " << c.Word;
    }
}

TEST_F(BlockWords, AllSettingsOffLeaveNoBlockWords) {
    TBlockDoc d(Parser("PHPParser"), dtPHP, Text({"<?php", "if ($a) {", "}", "?>"}));
    d.Doc().ParseToLine(3);
    ASSERT_GT(d.Doc().SpecialCollapseWords()->Count(), 0);
    bool created = false;
    CreateSpecialWords(d.Doc(), dtPHP, TBlockWordSettings{}, QStringLiteral("HTML 5"), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(d.Doc().SpecialSearchWords()->Count(), 0);
    EXPECT_EQ(d.Doc().SpecialCollapseWords()->Count(), 0);
    EXPECT_EQ(d.Doc().SpecialWords()->Count(), 0);
    // A type without block words clears the words of the type before.
    CreateSpecialWords(d.Doc(), dtPHP, AllOn, QStringLiteral("HTML 5"), created);
    ASSERT_GT(d.Doc().SpecialSearchWords()->Count(), 0);
    CreateSpecialWords(d.Doc(), dtText, AllOn, QStringLiteral("HTML 5"), created);
    EXPECT_EQ(d.Doc().SpecialSearchWords()->Count(), 0);
}

// The highlighter finds the registered words where they are, including in text it had
// highlighted before they were registered, and the regions follow from them.
TEST_F(BlockWords, HighlighterFindsTheWordsAndTheyFold) {
    const QString text = Text({
        "<div>",       // 0
        "<?php",       // 1
        "if ($a) {",   // 2
        "    echo 1;", // 3
        "}",           // 4
        "?>",          // 5
        "<p>x</p>",    // 6: tags without folding, on one line
        "</div>",      // 7
    });
    TBlockDoc d(Parser("PHPParser"), dtPHP, text);
    // Registered again after the whole text was highlighted: the words must still be found.
    d.Doc().ParseToLine(7);
    bool created = false;
    CreateSpecialWords(d.Doc(), dtPHP, AllOn, QStringLiteral("HTML 5"), created);
    d.Doc().ParseToLine(7);

    QStringList found;
    const TEasySpecialWordsList& words = *d.Doc().SpecialCollapseWords();
    for (int i = 0; i < words.Count(); ++i)
        found << QStringLiteral("%1:%2").arg(words[i].FPoint.y()).arg(words[i].FPoint.x()) +
                     (words[i].FOpen ? QStringLiteral("(") : QStringLiteral(")"));
    EXPECT_EQ(found.join(u' ').toStdString(), "0:1( 1:0( 2:8( 4:0) 5:0) 7:2)");
    // The highlighting list also holds the words that only highlight.
    EXPECT_GT(d.Doc().SpecialWords()->Count(), words.Count());

    RefreshBlockWordFolding(d.Edit);
    EXPECT_EQ(FoldMarks(d.Lines()), "-. -2 -3 4 4 3 2 2");
}

// The tags come from the named definitions file of the program folder: each listed tag with an
// end tag, once however often it is listed; tags without one, with one routinely left out or
// without an end-tag value are no block words.
TEST_F(BlockWords, TagsComeFromTheNamedDefinitions) {
    // The rules come from the real program folder, the definitions from the one made here.
    TEasyEditorParser* php = Parser("PHPParser");
    TEasyEditorParser* svg = Parser("SVGParser");
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    WriteText(program.filePath(QStringLiteral("data/mldefs/Mini.ini")),
              "[%tags]\nbox\nleaf\nopt\nbox\nnokey\nWide\n\n"
              "[box]\n%endtag=1\n[leaf]\n%endtag=0\n[opt]\n%endtag=3\n[wide]\n%endtag=2\n");
    WriteText(program.filePath(QStringLiteral("data/mldefs/HTML 5.ini")),
              "[%svgtags]\nsvg\ntext\nmarker\n[svg]\n%endtag=1\n[text]\n%endtag=1\n"
              "[marker]\n%endtag=1\n");
    WriteText(program.filePath(QStringLiteral("data/collapsibletags.ini")),
              "[Collapsible]\nbox\ntext\n");
    SetProgramFolder(program.path() + QLatin1Char('/'));

    TBlockDoc d(php, dtPHP, QString());
    bool created = false;
    CreateSpecialWords(d.Doc(), dtPHP, AllOn, QStringLiteral("Mini"), created);
    const struct {
        const char* Word;
        const char* Expected;
    } cases[] = {
        {"box", "both c h t 1"},
        {"Wide", "both h t 1"},
        {"leaf", ""},
        {"opt", ""},
        {"nokey", ""},
        {"div", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(d.Doc(), "tresword", c.Word), c.Expected) << c.Word;

    // An SVG document reads the SVG elements of "HTML 5" whatever the specification: its
    // collapsible ones fold, of the others only the structural ones are words.
    TBlockDoc image(svg, dtSVG, QString());
    CreateSpecialWords(image.Doc(), dtSVG, AllOn, QStringLiteral("Mini"), created);
    EXPECT_EQ(Describe(image.Doc(), "tresword", "text"), "both c h t 1");
    EXPECT_EQ(Describe(image.Doc(), "tresword", "svg"), "both h t 1");
    EXPECT_EQ(Describe(image.Doc(), "tresword", "marker"), "");
    EXPECT_EQ(Describe(image.Doc(), "tresword", "box"), "");

    // A specification without a file: no tags, the other words as ever.
    CreateSpecialWords(d.Doc(), dtPHP, AllOn, QStringLiteral("Missing"), created);
    EXPECT_EQ(Describe(d.Doc(), "tresword", "box"), "");
    EXPECT_EQ(Describe(d.Doc(), "tphpsymbol", "{"), "open c h 2 }");
}

TEST_F(BlockWords, TheShippedDefinitionsGiveEveryTagAnEndTagValue) {
    const TMemDataFile defs(SourceFolder() + QStringLiteral("data/mldefs/HTML 5.ini"));
    for (const char* section : {"%tags", "%svgtags"}) {
        QStringList tags;
        defs.ReadSectionValues(QString::fromLatin1(section), tags);
        EXPECT_GT(tags.size(), 50) << section;
        for (const QString& tag : tags)
            EXPECT_TRUE(defs.ValueExists(tag, QStringLiteral("%endtag")))
                << section << " " << tag.toStdString();
    }
    // Void elements, required and routinely omitted end tags.
    const struct {
        const char* Tag;
        int EndTag;
    } cases[] = {{"br", 0},     {"img", 0},
                 {"input", 0},  {"div", 1},
                 {"script", 1}, {"body", 2},
                 {"tbody", 2},  {"p", 3},
                 {"li", 3},     {"td", 3},
                 {"svg", 1},    {"g", 1},
                 {"circle", 0}, {"linearGradient", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(defs.ReadInteger(QString::fromLatin1(c.Tag), QStringLiteral("%endtag"), -1),
                  c.EndTag)
            << c.Tag;
}

// The list of collapsible tags lies beside the program, whatever the current folder; without
// it, or with an empty list, the built-in names apply. Names compare exactly.
TEST_F(BlockWords, CollapsibleTagsFromTheProgramFolder) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A list in the current folder is not the program's.
    WriteText(work.filePath(QStringLiteral("cwd/data/collapsibletags.ini")),
              "[Collapsible]\ncwdtag\n");
    WriteText(work.filePath(QStringLiteral("own/data/collapsibletags.ini")),
              "[Collapsible]\nspan\nli\n");
    WriteText(work.filePath(QStringLiteral("empty/data/collapsibletags.ini")),
              "[Collapsible]\n[Other]\nspan\n");
    QDir().mkpath(work.filePath(QStringLiteral("none")));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.filePath(QStringLiteral("cwd"))));

    const struct {
        const char* Program;
        const char* Tag;
        bool Collapsible;
    } cases[] = {
        {"none", "div", true},   {"none", "ol", true},      {"none", "DIV", false},
        {"none", "span", false}, {"none", "cwdtag", false}, {"own", "span", true},
        {"own", "li", true},     {"own", "div", false},     {"own", "cwdtag", false},
        {"empty", "div", true},  {"empty", "span", false},
    };
    for (const auto& c : cases) {
        SetProgramFolder(work.filePath(QString::fromLatin1(c.Program)) + QLatin1Char('/'));
        EXPECT_EQ(IsCollapsibleTag(QString::fromLatin1(c.Tag)), c.Collapsible)
            << c.Program << " " << c.Tag;
    }
    QDir::setCurrent(saved);
}

TEST_F(BlockWords, DocumentDoctypeIsTheSetting) {
    const QString saved = AppSettings.HTMLSpec;
    AppSettings.HTMLSpec = QStringLiteral("XHTML 1.0");
    EXPECT_EQ(GetDocumentDoctype(), QStringLiteral("XHTML 1.0"));
    AppSettings.HTMLSpec = saved;
}
