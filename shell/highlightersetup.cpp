// The highlighters' set-up on first use: rules, CSS property list, default, replacement and
// stored styles, and the two callbacks.
#include "shell/highlightersetup.h"

#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/programerror.h"
#include "language/jsxparser.h"
#include "shell/appfolders.h"
#include "shell/colorswatch.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/globalsettings_p.h"
#include "shell/highlighterstyles.h"
#include "shell/parserstyles.h"

#include <QFileInfo>
#include <QRegularExpression>

// JsxLookahead tests this before calling it, because calling an empty std::function throws.
std::function<TJsxTagKind(QStringView Text)> JsxTagRecogniser;

namespace {

// Both markers survive the replacement in InitParserCustomReswords: only the text between them is
// exchanged.
const QString CssStartMarker = QStringLiteral("//@@@CSS");
const QString CssEndMarker = QStringLiteral("//CSS@@@");

// The lines of a rule file; a final line break ends the last line.
QStringList RuleLines(const QString& Text) {
    // "\r\n" has to come first in the alternation; otherwise a Windows line break would count as
    // two breaks and put an empty line after each rule.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\n|\\r"));
    QStringList lines = Text.split(breaks);
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped. Only one empty entry goes, so
    // a blank line before the final break is kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList ReadRuleFile(const QString& FileName) {
    return RuleLines(ReadTextFile(FileName).Text);
}

// The parser-data entry of a highlighter: by the component it points at, else (the table made
// without the data module's lookup) by the component name of the entry.
const TParserData* ParserDataOf(const TEasyEditorParser& Parser) {
    // An entry that already points at another component is not tried by name. The result points
    // into the table, so the caller must not delete it.
    for (int i = 0; i < ParserDataTable.size(); ++i)
        if (ParserDataTable[i].Parser == &Parser ||
            (!ParserDataTable[i].Parser && ParserComponentName(i) == Parser.Name()))
            return &ParserDataTable[i];
    return nullptr;
}

bool IsCssIdentChar(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u'_';
}

} // namespace

QString CssColorTextAt(const QString& Line, int Pos) {
    if (Pos < 0 || Pos >= Line.size())
        return {};
    int end = Pos;
    // Letters beyond F are taken too: "#12xyz;" yields "#12xyz". Whether the text is a colour is
    // left to ParseCssColor.
    if (Line[Pos] == u'#') {
        ++end;
        while (end < Line.size() && Line[end].isLetterOrNumber())
            ++end;
        return end - Pos > 1 ? Line.mid(Pos, end - Pos) : QString();
    }
    if (!Line[Pos].isLetter())
        return {};
    while (end < Line.size() && IsCssIdentChar(Line[end]))
        ++end;
    // In "rgb(1, 2, 3) solid" the name ends at 3 and the first ")" is at 11, so 12 characters are
    // returned. A function that is not closed on this line yields nothing.
    if (end < Line.size() && Line[end] == u'(') {
        const int close = int(Line.indexOf(u')', end));
        if (close < 0)
            return {};
        end = close + 1;
    }
    return Line.mid(Pos, end - Pos);
}

void ColorPreviewStyleFunction(TCustomEasyParser* Sender, QObject* Edit, int Char, int Line,
                               int WrapLine, int AData, const QString& LineStr, int PosInLine,
                               const QString& S, const QString& FmtS, TEasyColor& AColor,
                               TEasyColor& AFontColor, TEasyFontStyles& AFontStyle) {
    const auto* parser = dynamic_cast<TEasyEditorParser*>(Sender);
    // The order matters: parser is tested before its styles are read, and AData is checked against
    // their count before it serves as an index.
    if (!AppSettings.InlineColorPreview || !parser || !qobject_cast<TCustomEasyEdit*>(Edit) ||
        Char < 0 || Line < 0 || AData < 0 || AData >= parser->Styles().Count() ||
        parser->Styles().Items(AData)->Name() != u"tcsscolor")
        return;
    // The painter hands over the row's slice from Char on, with the run at PosInLine (from 1).
    const QString text = CssColorTextAt(LineStr, PosInLine - 1);
    TEasyColor color = EasyNoColor;
    double alpha = 1;
    if (text.isEmpty() || !ParseCssColor(text, color, alpha) || color == ColorNone ||
        color == EasyNoColor)
        return;
    // The output colours are written only after every check has passed, so each early return
    // leaves the run as the painter set it. AFontStyle is not touched.
    AColor = color;
    // A TEasyColor keeps red in the lowest byte and blue in the third, the reverse of #RRGGBB.
    const int r = color & 0xFF;
    const int g = (color >> 8) & 0xFF;
    const int b = (color >> 16) & 0xFF;
    // Weighted brightness from 0 to 255. Yellow (255, 255, 0) gives about 226 and gets dark text;
    // pure red gives about 76 and gets white.
    const double brightness = 0.299 * r + 0.587 * g + 0.114 * b;
    AFontColor = brightness >= 190 ? EasyRgbHex(0x333333) : EasyRgbHex(0xFFFFFF);
}

TJsxTagKind ScanJsxTag(QStringView Text) {
    if (TJsxParser::CheckJsxClosingTag(Text))
        return jtClosing;
    // openAtEnd matters only when CheckJsxOpeningTag answers false: it separates a tag cut off by
    // the line end from text that is no tag.
    bool selfClosing = false, openAtEnd = false;
    if (TJsxParser::CheckJsxOpeningTag(Text, selfClosing, openAtEnd))
        return selfClosing ? jtSelfClosing : jtOpening;
    // A tag whose attributes go on over the next lines: an opening tag until its end shows
    // (its "/>" closes it then).
    return openAtEnd ? jtOpening : jtNone;
}

bool JsxLookahead(TEasySpecialDirective Special, TSpecialParamRec& ASpecialParams, QStringView P,
                  bool& IsOpening, bool& IsClosing) {
    if (Special == sdLookaheadJsx) {
        const TJsxTagKind kind = JsxTagRecogniser ? JsxTagRecogniser(P) : jtNone;
        if (kind == jtNone)
            return false;
        // An opening tag gives true/false, a closing tag false/true, and a self-closing tag true
        // for both.
        IsOpening = kind != jtClosing;
        IsClosing = kind != jtOpening;
        // The two stacks are pushed and popped together, so equal positions describe the same tag.
        ASpecialParams.JsxIsOpeningTag.append(IsOpening);
        ASpecialParams.JsxIsClosingTag.append(IsClosing);
        return true;
    }
    if (Special == sdLookaheadJsxEnded) {
        // takeLast needs a non-empty list, so an end without a recorded tag is refused here.
        if (ASpecialParams.JsxIsOpeningTag.isEmpty() || ASpecialParams.JsxIsClosingTag.isEmpty())
            return false;
        IsOpening = ASpecialParams.JsxIsOpeningTag.takeLast();
        IsClosing = ASpecialParams.JsxIsClosingTag.takeLast();
        // "/>" ends a tag that went on past its line, which was taken for an opening tag.
        if (ASpecialParams.StringData == u"/>")
            IsClosing = true;
        // For "<div>" the popped pair is true/false and the answer is false; for "<br/>" it is
        // true. The entry is gone from the stacks either way.
        return IsClosing;
    }
    return false;
}

void TDataMain::InitParserScript(TEasyEditorParser* TheParser) {
    // More than one rule means the highlighter is already set up, so repeated calls cost nothing.
    if (!TheParser || TheParser->Rules().size() > 1)
        return;
    // SVG reads the HTML rule file, but its styles are still looked up under its own name.
    const QString name =
        TheParser->Name() == u"SVGParser" ? QStringLiteral("HTMLParser") : TheParser->Name();
    const QString file =
        ProgramFolder() + QStringLiteral("data/parsers/") + name + QStringLiteral(".dat");
    if (!QFileInfo::exists(file))
        return;
    try {
        QStringList rules = ReadRuleFile(file);
        ++FRuleFileReads;
        // The CSS properties must be in the list before SetRules takes it, and the styles come
        // after the rules because they are matched against the style names those define.
        InitParserCustomReswords(rules);
        TheParser->SetRules(rules);
        InitParserStyles(TheParser);
        TheParser->JsxLookaheadFunction = JsxLookahead;
        TheParser->CustomStyleFunction = ColorPreviewStyleFunction;
    } catch (const std::exception& e) {
        // A highlighter that cannot be set up paints without colours; the document still opens.
        qWarning("The highlighter %s could not be set up: %s", qPrintable(name), e.what());
    }
}

void TDataMain::InitParserCustomReswords(QStringList& TheRules) const {
    QString text = TheRules.join(QStringLiteral("\r\n"));
    const qsizetype start = text.indexOf(CssStartMarker);
    // The search begins at the start marker, so an end marker further up is ignored.
    const qsizetype end = start < 0 ? -1 : text.indexOf(CssEndMarker, start);
    if (start < 0 || end < 0)
        return;
    QStringList properties;
    try {
        TMemDataFile defs(ProgramFolder() + QStringLiteral("data/cssdefs/") + AppSettings.CSSSpec +
                          QStringLiteral(".ini"));
        defs.ReadSectionValues(QStringLiteral("%properties"), properties);
    } catch (const EProgramError&) {
        // Without a readable definition file the property rules already in the rule file stay in
        // force.
        return;
    }
    QStringList lines;
    // A property "color" becomes the rule line: scssstyle 'color' scssafterproperty tcssresword.
    for (const QString& p : properties)
        lines.append(QStringLiteral("scssstyle '") + p +
                     QStringLiteral("' scssafterproperty tcssresword"));
    // The outer line breaks keep the first and last property off the markers' own lines. With no
    // properties the block is blank and the rules are left alone.
    const QString block =
        QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (block.trimmed().isEmpty())
        return;
    const qsizetype from = start + CssStartMarker.size();
    text.replace(from, end - from, block);
    TheRules = RuleLines(text);
}

void TDataMain::InitParserStyles(TEasyEditorParser* TheParser) {
    if (!TheParser)
        return;
    const QString group = ParserStyleGroup(TheParser->Name());
    // The languages without a parser-data entry keep the colours their rules give.
    if (group.isEmpty())
        return;
    // Each mode has its own settings root, so the styles stored for dark and light stay apart.
    const QString root =
        DarkInterfaceActive ? QStringLiteral("ParsersDark\\") : QStringLiteral("Parsers\\");
    ApplyDefaultHighlighterStyles(*TheParser, TheParser->Name(), DarkInterfaceActive);
    if (const TParserData* entry = ParserDataOf(*TheParser);
        entry && !entry->CustomParser.isEmpty() && QFileInfo::exists(entry->CustomParser)) {
        try {
            // A file that cannot be read throws before SetRules, so the program's own rules remain
            // and the tag is not set.
            const QStringList rules = ReadRuleFile(entry->CustomParser);
            TheParser->SetRules(rules);
            TheParser->SetTag(1);
        } catch (const EProgramError& e) {
            qWarning("The rule file %s is left unused: %s", qPrintable(entry->CustomParser),
                     qPrintable(e.Message()));
        }
    }
    // This comes last so that the stored styles are loaded over the defaults and any replacement
    // rules.
    LoadParserStyles(*TheParser, SettingsKeyPath(root + group),
                     {QStringLiteral("tcsscolor=tcssinteger")});
}

// InitParserScript accepts null and returns early for a finished highlighter, so this can be
// called for every file.
TEasyEditorParser* TDataMain::ParserForFile(const QString& FileName) {
    TEasyEditorParser* parser = ParserByName(HighlighterForFile(FileName));
    InitParserScript(parser);
    return parser;
}
