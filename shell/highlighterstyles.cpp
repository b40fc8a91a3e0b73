#include "shell/highlighterstyles.h"

#include "shell/filetypes.h"

#include <QFileInfo>
#include <QStringList>

#include <initializer_list>

namespace {

struct THighlighterStyleEntry {
    const char* Name;
    const char* Desc;
    TEasyFontStyles Style;
    quint32 Light; // font colour, #RRGGBB
};

constexpr TEasyFontStyles kHsNone = 0;
constexpr TEasyFontStyles kHsBold = fsBold;
constexpr TEasyFontStyles kHsItalic = fsItalic;
constexpr TEasyFontStyles kHsUnderline = fsUnderline;

const THighlighterStyleEntry kHsCommon[] = {
    {"tnone", "Default", kHsNone, 0x000000},
    {"turl", "URL", kHsUnderline, 0x0000FF},
    {"twhitespace", "Whitespace", kHsNone, 0x000000},
};

const THighlighterStyleEntry kHsHtml[] = {
    {"tresword", "HTML Known Tag Name", kHsNone, 0x0000FF},
    {"tunknown", "HTML Unknown Tag Name", kHsNone, 0xFF0000},
    {"tident", "HTML Identifier", kHsNone, 0x000080},
    {"tcomment", "HTML Comment", kHsItalic, 0x808080},
    {"tstring", "HTML Value", kHsNone, 0x008080},
    {"tsymbol", "HTML Symbol", kHsNone, 0x0000FF},
    {"tentity", "HTML Entity", kHsNone, 0x008000},
    {"thtmlstyle", "HTML Style Tag", kHsNone, 0x800080},
    {"thtmlscript", "HTML JavaScript Tag", kHsNone, 0x800080},
    {"tdoctype", "DOCTYPE Section", kHsItalic, 0x808000},
    {"tXMLinstr", "XML Processing Instruction", kHsItalic, 0x008080},
};
// Black on yellow, unlike every other entry.
const THighlighterStyleEntry kHsHtmlAsp = {"thtmlasp", "ASP in HTML", kHsNone, 0x000000};
constexpr quint32 kHsHtmlAspBack = 0xFFFF00;

const THighlighterStyleEntry kHsCss[] = {
    {"tcssstring", "CSS String", kHsNone, 0x008000},
    {"tcsscomment", "CSS Comment", kHsItalic, 0x808080},
    {"tcsscolor", "CSS Color", kHsNone, 0x800080},
    {"tcssinteger", "CSS Integer", kHsNone, 0x800080},
    {"tcssfloat", "CSS Float", kHsNone, 0x800080},
    {"tcssresword", "CSS Known Property", kHsNone, 0x000000},
    {"tcssproperty", "CSS Unknown Property", kHsNone, 0xFF0000},
    {"tcssbracket", "CSS Bracket", kHsBold, 0x000080},
    {"tcssselector", "CSS Selector", kHsBold, 0x800000},
    {"tcssvalue", "CSS Value", kHsNone, 0x0000FF},
    {"tcsssymbol", "CSS Symbol", kHsNone, 0x000000},
    {"tcssonelinerule", "CSS @import, charset, namespace", kHsItalic, 0x008080},
    {"tcssembedrules", "CSS @media, page, font-face", kHsBold | kHsItalic, 0x000000},
    {"tcssimportant", "CSS !important", kHsNone, 0x000000},
};
// The style-sheet highlighters' variants and extra entries.
const THighlighterStyleEntry kHsCssSheet[] = {
    {"tcsssymbol", "CSS Symbol", kHsNone, 0x808080},
    {"tcssembedrules", "CSS @media, page, font-face", kHsBold | kHsItalic, 0x008080},
    {"tcssvariable", "CSS Pre-processor Variable", kHsNone, 0x808000},
    {"tcssfunction", "CSS Pre-processor Function", kHsNone, 0x000080},
};

const THighlighterStyleEntry kHsJs[] = {
    {"tjsstring", "JavaScript String", kHsNone, 0x008000},
    {"tjscomment", "JavaScript Comment", kHsItalic, 0x808080},
    {"tjsident", "JavaScript Identifier", kHsNone, 0x000080},
    {"tjsinteger", "JavaScript Integer", kHsBold, 0x800080},
    {"tjsfloat", "JavaScript Float", kHsNone, 0x800080},
    {"tjsresword", "JavaScript Reserved Word", kHsBold, 0x000080},
    {"tjssymbol", "JavaScript Symbol", kHsNone, 0x000000},
    {"tjssymbol2", "JavaScript Brackets", kHsNone, 0x000000},
};
// The JavaScript highlighter's own descriptions; its integers are not bold.
const THighlighterStyleEntry kHsJsOwn[] = {
    {"tjsstring", "String", kHsNone, 0x008000},
    {"tjscomment", "Comment", kHsItalic, 0x808080},
    {"tjsident", "Identifier", kHsNone, 0x000080},
    {"tjsinteger", "Integer", kHsNone, 0x800080},
    {"tjsfloat", "Float", kHsNone, 0x800080},
    {"tjsresword", "Reserved Word", kHsBold, 0x000080},
    {"tjssymbol", "Symbol", kHsNone, 0x000000},
    {"tjssymbol2", "Brackets", kHsNone, 0x000000},
    {"tjshtmlinjs", "Embedded HTML", kHsNone, 0x000000},
};

const THighlighterStyleEntry kHsPhp[] = {
    {"tphpstring", "PHP String", kHsNone, 0x008000},
    {"tphpcomment", "PHP Comment", kHsItalic, 0x808080},
    {"tphpinteger", "PHP Integer", kHsNone, 0x800080},
    {"tphpfloat", "PHP Float", kHsNone, 0x800080},
    {"tphpident", "PHP Identifier", kHsNone, 0x000000},
    {"tphpresword", "PHP Reserved Word", kHsBold, 0x000080},
    {"tphpvar", "PHP Variable", kHsNone, 0xFF0000},
    {"tphpstringvar", "PHP Variable In String", kHsNone, 0x008000},
    {"tphpsymbol", "PHP Symbol", kHsNone, 0x808080},
    {"tphptag", "PHP Tag", kHsBold, 0x000080},
};

const THighlighterStyleEntry kHsXml[] = {
    {"tXMLattrname", "Attribute Name", kHsNone, 0x0000FF},
    {"tXMLattrvalue", "Attribute Value", kHsNone, 0x000080},
    {"tXMLcomment", "Comment", kHsItalic, 0x808080},
    {"tXMLident", "Element Name", kHsNone, 0x800000},
    {"tXMLinteger", "Integer", kHsNone, 0x800080},
    {"tXMLfloat", "Float", kHsNone, 0x800080},
    {"tXMLresword", "Reserved Word", kHsBold, 0x008000},
    {"tXMLinstr", "Processing Instruction", kHsItalic, 0x008080},
    {"tXMLcdata", "CDATA Section", kHsItalic, 0x808000},
    {"tXMLdoctype", "DOCTYPE Section", kHsItalic, 0x0000FF},
    {"tXMLsymbol", "Symbol", kHsNone, 0x0000FF},
};

const THighlighterStyleEntry kHsSql[] = {
    {"tsqlstring", "String", kHsNone, 0x008000},
    {"tsqlcomment", "Comment", kHsItalic, 0x808080},
    {"tsqlident", "Identifier", kHsNone, 0x000000},
    {"tsqlinteger", "Integer", kHsNone, 0x800080},
    {"tsqlfloat", "Float", kHsNone, 0x800080},
    {"tsqlresword", "Reserved Word", kHsBold, 0x000080},
};

class THighlighterStyleWriter {
public:
    explicit THighlighterStyleWriter(TEasyEditorParser& Parser) : FParser(Parser) {}

    void Apply(const THighlighterStyleEntry& E, quint32 Back = 0xFFFFFF) {
        TEasyParserStyles& styles = FParser.Styles();
        const int k = styles.IndexOfName(QString::fromLatin1(E.Name));
        if (k < 0)
            return;
        TEasyParserStyle* s = styles.Items(k);
        s->SetColor(EasyRgbHex(Back));
        s->SetFontColor(EasyRgbHex(E.Light));
        s->SetFontStyle(E.Style);
        s->SetDescription(QString::fromLatin1(E.Desc));
        ++Count;
    }
    template <size_t N> void Apply(const THighlighterStyleEntry (&Table)[N]) {
        for (const THighlighterStyleEntry& e : Table)
            Apply(e);
    }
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
        s->SetColor(EasyColorHighlight);
        s->SetFontColor(EasyColorHighlightText);
        s->SetFontStyle(kHsNone);
        s->SetDescription(QString());
        ++Count;
    }

    int Count = 0;

private:
    TEasyEditorParser& FParser;
};

} // namespace

QString HighlighterForFile(const QString& FileName) {
    // The file-type groups decide, as the user edited their extension lists.
    const int group = FileTypeGroupForFile(FileName);
    if (group >= 0)
        return ParserComponentName(FileTypeGroups[group].ParserDataIndex);
    if (GetDocTypeForFile(FileName) == dtApache)
        return QStringLiteral("ApacheParser");
    // Languages the program colours without a group of their own.
    const QString ext = QFileInfo(FileName).suffix().toLower();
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

int ApplyDefaultHighlighterStyles(TEasyEditorParser& Parser, const QString& Name) {
    THighlighterStyleWriter w(Parser);
    Parser.Styles().BeginUpdate();
    const auto css = [&] {
        for (const THighlighterStyleEntry& e : kHsCss)
            w.Apply(e);
    };
    if (Name == u"HTMLParser" || Name == u"SVGParser") {
        w.ApplyCommon({0, 1, 2});
        w.Apply(kHsHtml);
        css();
        w.Apply(kHsJs);
    } else if (Name == u"PHPParser") {
        w.ApplyCommon({0, 1, 2});
        w.Apply(kHsHtml);
        w.Apply(kHsHtmlAsp, kHsHtmlAspBack);
        w.Apply(kHsPhp);
        css();
        w.Apply(kHsJs);
    } else if (Name == u"CSSParser" || Name == u"LessParser" || Name == u"SassParser") {
        css();
        w.Apply(kHsCssSheet);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"JSParser") {
        w.Apply(kHsJsOwn);
        w.ApplyCommon({0, 1, 2});
        for (const THighlighterStyleEntry& e : kHsHtml)
            if (QByteArray(e.Name) == "tresword" || QByteArray(e.Name) == "tstring" ||
                QByteArray(e.Name) == "tident" || QByteArray(e.Name) == "tsymbol")
                w.Apply(e);
    } else if (Name == u"XMLParser") {
        w.Apply(kHsXml);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"SqlParser") {
        w.Apply(kHsSql);
        w.ApplyCommon({0, 1, 2});
    } else if (Name == u"TxtParser") {
        w.ApplyCommon({0, 1, 2});
    } else {
        // The other highlighters keep the colours their rules give.
        Parser.Styles().EndUpdate();
        return 0;
    }
    w.InactiveSelection();
    Parser.Styles().EndUpdate();
    return w.Count;
}
