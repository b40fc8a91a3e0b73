/*
 * Picks the highlighter for a file name and gives a highlighter's token styles their default look
 * in dark or light mode. The defaults sit in constant tables, grouped by language, whose rows are
 * keyed by style name. ApplyDefaultHighlighterStyles selects tables by the highlighter's name and
 * passes them to a THighlighterStyleWriter, which looks each row up among the parser's styles,
 * skips names it does not find and counts its writes. Rows overwrite earlier rows for the same
 * style, so the order of the calls decides the result. The parser's rules must be set first, since
 * rows are matched against the styles it already has.
 */
#include "shell/highlighterstyles.h"

#include "shell/filetypes.h"

#include <QFileInfo>
#include <QStringList>

#include <initializer_list>

namespace {

// One default style. The rows hold plain literals and #RRGGBB numbers; conversion to QString and
// TEasyColor happens when a row is applied.
struct THighlighterStyleEntry {
    // The lookup key among the parser's styles. A name the rule file does not define has no
    // effect.
    const char* Name;
    const char* Desc;
    // Used in both modes; only the colours differ between dark and light.
    TEasyFontStyles Style;
    quint32 Dark;  // font colour in the dark mode, #RRGGBB
    quint32 Light; // font colour in the light mode
};

// Short names for the font-style flags, which combine with "|" as in the "tcssembedrules" row.
constexpr TEasyFontStyles kHsNone = 0;
constexpr TEasyFontStyles kHsBold = fsBold;
constexpr TEasyFontStyles kHsItalic = fsItalic;
constexpr TEasyFontStyles kHsUnderline = fsUnderline;
constexpr TEasyFontStyles kHsStrikeOut = fsStrikeOut;

// Every entry's background, by mode.
constexpr quint32 kHsDarkBack = 0x202020;
// The default for the writer's LightBack parameter, which a single row can override.
constexpr quint32 kHsLightBack = 0xFFFFFF;

// ApplyCommon addresses these rows by position: 0 is the default text, 1 the URL, 2 the
// whitespace. Inserting or reordering rows changes what each of its callers applies.
const THighlighterStyleEntry kHsCommon[] = {
    {"tnone", "Default", kHsNone, 0xD0D0D0, 0x000000},
    {"turl", "URL", kHsUnderline, 0x6A9FB5, 0x0000FF},
    {"twhitespace", "Whitespace", kHsNone, 0xD0D0D0, 0x000000},
};

// The JSParser branch picks "tresword", "tstring", "tident" and "tsymbol" out of this table by
// exact spelling. Renaming one here would silently drop it from that highlighter.
const THighlighterStyleEntry kHsHtml[] = {
    {"tresword", "HTML Known Tag Name", kHsNone, 0x6A9FB5, 0x0000FF},
    {"tunknown", "HTML Unknown Tag Name", kHsNone, 0xAC4142, 0xFF0000},
    {"tident", "HTML Identifier", kHsNone, 0xAA759F, 0x000080},
    {"tcomment", "HTML Comment", kHsItalic, 0x505050, 0x808080},
    {"tstring", "HTML Value", kHsNone, 0x75B5AA, 0x008080},
    {"tsymbol", "HTML Symbol", kHsNone, 0x6A9FB5, 0x0000FF},
    {"tentity", "HTML Entity", kHsNone, 0x90A959, 0x008000},
    {"thtmlstyle", "HTML Style Tag", kHsNone, 0xD28445, 0x800080},
    {"thtmlscript", "HTML JavaScript Tag", kHsNone, 0xAA759F, 0x800080},
    {"tdoctype", "DOCTYPE Section", kHsItalic, 0xF4BF75, 0x808000},
    {"tXMLinstr", "XML Processing Instruction", kHsItalic, 0x75B5AA, 0x008080},
};
// Black on yellow in the light mode, unlike every other entry.
const THighlighterStyleEntry kHsHtmlAsp = {"thtmlasp", "ASP in HTML", kHsNone, 0x75B5AA, 0x000000};
// Applies to the light mode only; in the dark mode the ASP entry gets the same background as the
// others.
constexpr quint32 kHsHtmlAspLightBack = 0xFFFF00;
// The template highlighters' HTML comments: upright, olive in the light mode.
const THighlighterStyleEntry kHsHtmlTemplateComment = {"tcomment", "HTML Comment", kHsNone,
                                                       0x505050, 0x808000};

// Shared by the markup, template and style-sheet highlighters. The name "tcsscolor" is also what
// ColorPreviewStyleFunction looks for, so this row's colours show wherever the preview does not
// replace them.
const THighlighterStyleEntry kHsCss[] = {
    {"tcssstring", "CSS String", kHsNone, 0x90A959, 0x008000},
    {"tcsscomment", "CSS Comment", kHsItalic, 0x505050, 0x808080},
    {"tcsscolor", "CSS Color", kHsNone, 0xAA759F, 0x800080},
    {"tcssinteger", "CSS Integer", kHsNone, 0xAA759F, 0x800080},
    {"tcssfloat", "CSS Float", kHsNone, 0xAA759F, 0x800080},
    {"tcssresword", "CSS Known Property", kHsNone, 0xD0D0D0, 0x000000},
    {"tcssproperty", "CSS Unknown Property", kHsNone, 0xAC4142, 0xFF0000},
    {"tcssbracket", "CSS Bracket", kHsBold, 0xD0D0D0, 0x000080},
    {"tcssselector", "CSS Selector", kHsBold, 0xD28445, 0x800000},
    {"tcssvalue", "CSS Value", kHsNone, 0x6A9FB5, 0x0000FF},
    {"tcsssymbol", "CSS Symbol", kHsNone, 0xB0B0B0, 0x000000},
    {"tcssonelinerule", "CSS @import, charset, namespace", kHsItalic, 0x75B5AA, 0x008080},
    {"tcssembedrules", "CSS @media, page, font-face", kHsBold | kHsItalic, 0xAA759F, 0x000000},
    {"tcssimportant", "CSS !important", kHsNone, 0xAA759F, 0x000000},
};
// The pre-processor entries, after the rest of the CSS entries.
const THighlighterStyleEntry kHsCssPre[] = {
    {"tcssvariable", "CSS Pre-processor Variable", kHsNone, 0xAC4142, 0x808000},
    {"tcssfunction", "CSS Pre-processor Function", kHsNone, 0x6A9FB5, 0x000080},
};
// The style-sheet highlighters' variants.
const THighlighterStyleEntry kHsCssSheet[] = {
    {"tcsssymbol", "CSS Symbol", kHsNone, 0xB0B0B0, 0x808080},
    {"tcssembedrules", "CSS @media, page, font-face", kHsBold | kHsItalic, 0xAA759F, 0x008080},
};

// For JavaScript embedded in another language; the prefixed descriptions tell these styles from
// the HTML, CSS or PHP ones of the same highlighter. The colours match those of the JavaScript
// highlighter's own tables, so a change here usually belongs there too.
const THighlighterStyleEntry kHsJs[] = {
    {"tjsstring", "JavaScript String", kHsNone, 0x90A959, 0x008000},
    {"tjscomment", "JavaScript Comment", kHsItalic, 0x505050, 0x808080},
    {"tjsident", "JavaScript Identifier", kHsNone, 0xD0D0D0, 0x000080},
    {"tjsinteger", "JavaScript Integer", kHsBold, 0xAA759F, 0x800080},
    {"tjsfloat", "JavaScript Float", kHsNone, 0xAA759F, 0x800080},
    {"tjsresword", "JavaScript Reserved Word", kHsBold, 0x6A9FB5, 0x000080},
    {"tjssymbol", "JavaScript Symbol", kHsNone, 0xB0B0B0, 0x000000},
    {"tjssymbol2", "JavaScript Brackets", kHsNone, 0xD0D0D0, 0x000000},
};
// Applied for Smarty and Twig only. The HTML and PHP branches leave this style as their rules
// define it.
const THighlighterStyleEntry kHsJsHtml = {"tjshtmlinjs", "Embedded HTML", kHsNone, 0xD0D0D0,
                                          0x000000};
// The JavaScript highlighter's own descriptions; its integers are not bold.
const THighlighterStyleEntry kHsJsOwn[] = {
    {"tjsstring", "String", kHsNone, 0x90A959, 0x008000},
    {"tjscomment", "Comment", kHsItalic, 0x505050, 0x808080},
    {"tjsident", "Identifier", kHsNone, 0xD0D0D0, 0x000080},
    {"tjsinteger", "Integer", kHsNone, 0xAA759F, 0x800080},
    {"tjsfloat", "Float", kHsNone, 0xAA759F, 0x800080},
    {"tjsresword", "Reserved Word", kHsBold, 0x6A9FB5, 0x000080},
};
// Applied after the common rows. No name occurs in both, so the split does not affect the final
// colours.
const THighlighterStyleEntry kHsJsOwnTail[] = {
    {"tjssymbol", "Symbol", kHsNone, 0xB0B0B0, 0x000000},
    {"tjssymbol2", "Brackets", kHsNone, 0xD0D0D0, 0x000000},
    {"tjshtmlinjs", "Embedded HTML", kHsNone, 0xD0D0D0, 0x000000},
};

// Covers PHP code and its tags only; the surrounding HTML, CSS and JavaScript get their looks from
// their own tables.
const THighlighterStyleEntry kHsPhp[] = {
    {"tphpstring", "PHP String", kHsNone, 0x90A959, 0x008000},
    {"tphpcomment", "PHP Comment", kHsItalic, 0x505050, 0x808080},
    {"tphpinteger", "PHP Integer", kHsNone, 0xAA759F, 0x800080},
    {"tphpfloat", "PHP Float", kHsNone, 0xAA759F, 0x800080},
    {"tphpident", "PHP Identifier", kHsNone, 0xD0D0D0, 0x000000},
    {"tphpresword", "PHP Reserved Word", kHsBold, 0x6A9FB5, 0x000080},
    {"tphpvar", "PHP Variable", kHsNone, 0xAC4142, 0xFF0000},
    {"tphpstringvar", "PHP Variable In String", kHsNone, 0xF4BF75, 0x008000},
    {"tphpsymbol", "PHP Symbol", kHsNone, 0xB0B0B0, 0x808080},
    {"tphptag", "PHP Tag", kHsBold, 0xD0D0D0, 0x000080},
};

// "tXMLinstr" also occurs in kHsHtml under another description, but no highlighter gets both
// tables.
const THighlighterStyleEntry kHsXml[] = {
    {"tXMLattrname", "Attribute Name", kHsNone, 0xAA759F, 0x0000FF},
    {"tXMLattrvalue", "Attribute Value", kHsNone, 0x75B5AA, 0x000080},
    {"tXMLcomment", "Comment", kHsItalic, 0x505050, 0x808080},
    {"tXMLident", "Element Name", kHsNone, 0x6A9FB5, 0x800000},
    {"tXMLinteger", "Integer", kHsNone, 0xAA759F, 0x800080},
    {"tXMLfloat", "Float", kHsNone, 0xAA759F, 0x800080},
    {"tXMLresword", "Reserved Word", kHsBold, 0x6A9FB5, 0x008000},
    {"tXMLinstr", "Processing Instruction", kHsItalic, 0x75B5AA, 0x008080},
    {"tXMLcdata", "CDATA Section", kHsItalic, 0xF4BF75, 0x808000},
    {"tXMLdoctype", "DOCTYPE Section", kHsItalic, 0xF4BF75, 0x0000FF},
    {"tXMLsymbol", "Symbol", kHsNone, 0x6A9FB5, 0x0000FF},
};

// Applied after the shared HTML, CSS and JavaScript rows of the template branch, and for Smarty
// alone; Twig gets kHsTwig in its place.
const THighlighterStyleEntry kHsSmarty[] = {
    {"tsmstring", "Smarty String", kHsNone, 0x90A959, 0x008000},
    {"tsmscomment", "Smarty Comment", kHsItalic, 0x505050, 0x808080},
    {"tsmresword1", "Smarty Reserved Word (1)", kHsBold, 0xD28445, 0x000080},
    {"tsmresword2", "Smarty Reserved Word (2)", kHsNone, 0xD28445, 0x800080},
    {"tsmresword3", "Smarty Qualifiers", kHsNone, 0x75B5AA, 0x008000},
    {"tsmresword4", "Smarty Variable Modifiers", kHsItalic, 0xD28445, 0x808000},
    {"tsmident", "Smarty Identifier", kHsNone, 0xF4BF75, 0x000000},
    {"tsmvar", "Smarty Variable", kHsNone, 0xAC4142, 0x808000},
    {"tsmsymbol", "Smarty Symbol", kHsNone, 0xD28445, 0x000000},
    {"tsminteger", "Smarty Integer", kHsNone, 0xAA759F, 0x800080},
    {"tsmfloat", "Smarty Float", kHsNone, 0xAA759F, 0x800080},
    {"tsmtemplate", "Smarty Template Tags", kHsBold, 0xD28445, 0x000080},
};

const THighlighterStyleEntry kHsTwig[] = {
    {"ttwstring", "Twig String", kHsNone, 0x90A959, 0x008000},
    {"ttwcomment", "Twig Comment", kHsItalic, 0x505050, 0x808080},
    {"ttwresword", "Twig Reserved Word", kHsBold, 0xD28445, 0x808000},
    {"ttwident", "Twig Identifier", kHsNone, 0xF4BF75, 0x808000},
    {"ttwbrackets", "Twig Brackets", kHsBold, 0xD28445, 0x808000},
    {"ttwsymbol", "Twig Symbol", kHsNone, 0xD28445, 0x808080},
    {"ttwinteger", "Twig Integer", kHsNone, 0xAA759F, 0x800080},
    {"ttwfloat", "Twig Float", kHsNone, 0xAA759F, 0x800080},
};

const THighlighterStyleEntry kHsSql[] = {
    {"tsqlstring", "String", kHsNone, 0x90A959, 0x008000},
    {"tsqlcomment", "Comment", kHsItalic, 0x505050, 0x808080},
    {"tsqlident", "Identifier", kHsNone, 0xD0D0D0, 0x000000},
    {"tsqlinteger", "Integer", kHsNone, 0xAA759F, 0x800080},
    {"tsqlfloat", "Float", kHsNone, 0xAA759F, 0x800080},
    {"tsqlresword", "Reserved Word", kHsBold, 0x6A9FB5, 0x000080},
};

const THighlighterStyleEntry kHsApache[] = {
    {"tapcomment", "Comment", kHsItalic, 0x505050, 0x808080},
    {"tapdirective", "Directive", kHsBold, 0xAA759F, 0x000080},
    {"tapdirective2", "Nested Directive", kHsNone, 0x6A9FB5, 0x0000FF},
    {"tapvariable", "Variable", kHsNone, 0xAC4142, 0x0000FF},
    {"tapvalue", "Value", kHsNone, 0xD0D0D0, 0x808000},
    {"tapstring", "String", kHsNone, 0x90A959, 0x008000},
    {"tapdirvalue", "Directive Parameter", kHsNone, 0x90A959, 0x008000},
    {"tapflags", "Flags", kHsNone, 0xF4BF75, 0x008080},
};

// The font style carries much of the meaning here: bold, italic and struck-out text share the
// default text colour and differ only in their flags.
const THighlighterStyleEntry kHsMarkdown[] = {
    {"theader", "Header", kHsBold, 0xD0D0D0, 0x000080},
    {"tbold", "Bold", kHsBold, 0xD0D0D0, 0x000000},
    {"titalic", "Italic", kHsItalic, 0xD0D0D0, 0x000000},
    {"tbolitalic", "Bold Italic", kHsBold | kHsItalic, 0xD0D0D0, 0x000000},
    {"tstrikethrough", "Strikethrough", kHsStrikeOut, 0xD0D0D0, 0x000000},
    {"tlistmarker", "List Marker", kHsNone, 0x75B5AA, 0x008080},
    {"tquotemarker", "Quote Marker", kHsNone, 0x90A959, 0x008000},
    {"tlink", "Link", kHsNone, 0x6A9FB5, 0x0000FF},
    {"tinlinecode", "Inline Code", kHsNone, 0xD28445, 0x800080},
    {"tcodeblock", "Code Block", kHsNone, 0xD28445, 0x800080},
};

// Writes table rows into one parser's styles for one mode. It keeps a reference, so the parser
// must outlive it; ApplyDefaultHighlighterStyles uses it as a local object.
class THighlighterStyleWriter {
public:
    THighlighterStyleWriter(TEasyEditorParser& Parser, bool Dark) : FParser(Parser), FDark(Dark) {}

    // LightBack, when given, is the light mode's background of this entry.
    void Apply(const THighlighterStyleEntry& E, quint32 LightBack = kHsLightBack) {
        TEasyParserStyles& styles = FParser.Styles();
        const int k = styles.IndexOfName(QString::fromLatin1(E.Name));
        // Different rule files define different subsets of the names, so a missing one is normal
        // and is not counted.
        if (k < 0)
            return;
        TEasyParserStyle* s = styles.Items(k);
        // LightBack has no effect in the dark mode. The ASP row, for example, is black on 0xFFFF00
        // in light but 0x75B5AA on 0x202020 in dark.
        s->SetColor(EasyRgbHex(FDark ? kHsDarkBack : LightBack));
        s->SetFontColor(EasyRgbHex(FDark ? E.Dark : E.Light));
        s->SetFontStyle(E.Style);
        s->SetDescription(QString::fromLatin1(E.Desc));
        // Counts writes, not distinct styles: a style set by two tables, such as "tcsssymbol" in a
        // style sheet, adds two.
        ++Count;
    }
    // The array's length is deduced from its type, so a table is passed by name alone, while a
    // single row goes to the other overload. Every row gets the standard light background.
    template <size_t N> void Apply(const THighlighterStyleEntry (&Table)[N]) {
        for (const THighlighterStyleEntry& e : Table)
            Apply(e);
    }
    // Rows are indexes into kHsCommon and must lie between 0 and 2.
    void ApplyCommon(std::initializer_list<int> Rows) {
        for (int i : Rows)
            Apply(kHsCommon[i]);
    }
    // The selection of an unfocused view looks like the system's selection.
    void InactiveSelection() {
        TEasyParserStyles& styles = FParser.Styles();
        const int k = styles.IndexOfName(QStringLiteral("Inactive Selection"));
        if (k < 0)
            return;
        TEasyParserStyle* s = styles.Items(k);
        // System colours are used in place of table values, so this style is the same in both
        // modes.
        s->SetColor(EasyColorHighlight);
        s->SetFontColor(EasyColorHighlightText);
        s->SetFontStyle(kHsNone);
        s->SetDescription(QString());
        ++Count;
    }

    // Read by ApplyDefaultHighlighterStyles once all rows are applied; it includes the inactive
    // selection.
    int Count = 0;

private:
    TEasyEditorParser& FParser;
    bool FDark;
};

} // namespace

QString HighlighterForFile(const QString& FileName) {
    // The file-type groups decide, as the user edited their extension lists.
    const int group = FileTypeGroupForFile(FileName);
    // A negative group means that no file-type group claims the name, and only then do the fixed
    // checks below get a turn.
    if (group >= 0)
        return ParserComponentName(FileTypeGroups[group].ParserDataIndex);
    // Decided by document type and not by the suffix table below.
    if (GetDocTypeForFile(FileName) == dtApache)
        return QStringLiteral("ApacheParser");
    // Languages the program colours without a group of their own.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    // Exts holds suffixes separated by spaces. They are split and compared whole, so "pm" matches
    // "pl pm" but "p" does not.
    static const struct {
        const char* Exts;
        const char* Name;
    } table[] = {
        {"py", "PythonParser"},
        {"rb", "RubyParser"},
        {"pl pm", "PerlParser"},
    };
    if (ext.isEmpty())
        return {};
    for (const auto& row : table)
        if (QString::fromLatin1(row.Exts).split(QLatin1Char(' ')).contains(ext))
            return QString::fromLatin1(row.Name);
    return {};
}

int ApplyDefaultHighlighterStyles(TEasyEditorParser& Parser, const QString& Name, bool Dark) {
    THighlighterStyleWriter w(Parser, Dark);
    // Each BeginUpdate needs its EndUpdate, and the function has two exits that call it. A further
    // early return would have to do the same.
    Parser.Styles().BeginUpdate();
    // The HTML rows, with the ASP row on request: PHP, Smarty and Twig ask for it, HTML and SVG do
    // not.
    const auto html = [&](bool Asp) {
        w.Apply(kHsHtml);
        if (Asp)
            w.Apply(kHsHtmlAsp, kHsHtmlAspLightBack);
    };
    if (Name == u"HTMLParser" || Name == u"SVGParser") {
        w.ApplyCommon({0, 1, 2});
        html(false);
        w.Apply(kHsCss);
        w.Apply(kHsJs);
    } else if (Name == u"PHPParser") {
        w.ApplyCommon({0, 1, 2});
        html(true);
        w.Apply(kHsPhp);
        w.Apply(kHsCss);
        w.Apply(kHsJs);
    } else if (Name == u"CSSParser" || Name == u"LessParser" || Name == u"SassParser") {
        w.Apply(kHsCss);
        // Must follow kHsCss, because it overrides two of its rows: in the light mode "tcsssymbol"
        // ends up 0x808080 instead of black and "tcssembedrules" 0x008080. The dark colours are
        // equal in both tables.
        w.Apply(kHsCssSheet);
        w.Apply(kHsCssPre);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"JSParser") {
        w.Apply(kHsJsOwn);
        w.ApplyCommon({0, 1, 2});
        w.Apply(kHsJsOwnTail);
        // Only the four tag-related HTML rows are wanted here. Wrapping the name in QByteArray
        // compares the characters; a bare == on const char* would compare addresses.
        for (const THighlighterStyleEntry& e : kHsHtml)
            if (QByteArray(e.Name) == "tresword" || QByteArray(e.Name) == "tstring" ||
                QByteArray(e.Name) == "tident" || QByteArray(e.Name) == "tsymbol")
                w.Apply(e);
    } else if (Name == u"XMLParser") {
        w.Apply(kHsXml);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"SmartyParser" || Name == u"TwigParser") {
        w.ApplyCommon({0, 1, 2});
        html(true);
        // Has to come after html(true), whose italic grey "tcomment" it replaces.
        w.Apply(kHsHtmlTemplateComment);
        // Style names compare without regard to case: "tcssOneLineRule" of these rule files
        // takes the one-line-rule entry.
        w.Apply(kHsCss);
        // Template files also get the pre-processor rows, but not kHsCssSheet, so their CSS
        // symbols stay black in the light mode.
        w.Apply(kHsCssPre);
        w.Apply(kHsJs);
        w.Apply(kHsJsHtml);
        if (Name == u"SmartyParser")
            w.Apply(kHsSmarty);
        else
            w.Apply(kHsTwig);
    } else if (Name == u"SqlParser") {
        w.Apply(kHsSql);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"ApacheParser") {
        w.Apply(kHsApache);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"TxtParser") {
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"MarkdownParser") {
        // The URL row is left out for Markdown, so "turl" keeps whatever the rules give it.
        w.ApplyCommon({0});
        w.Apply(kHsMarkdown);
        w.ApplyCommon({2});
    } else {
        // The other highlighters keep the colours their rules give.
        Parser.Styles().EndUpdate();
        // Nothing has been written at this point: an unknown name leaves even the inactive
        // selection as it was.
        return 0;
    }
    w.InactiveSelection();
    Parser.Styles().EndUpdate();
    return w.Count;
}
