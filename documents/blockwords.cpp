#include "documents/blockwords.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/model/easybrackets.h"
#include "editor/model/easyeditsource.h"
#include "foundation/datafiles.h"
#include "foundation/programerror.h"
#include "language/markupdefs.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <initializer_list>

namespace {

bool OneOf(int Value, std::initializer_list<int> Values) {
    return std::find(Values.begin(), Values.end(), Value) != Values.end();
}

// Document types that get block words at all, and those of them whose markup tags are block
// words.
bool TypeHasBlockWords(int DocType) {
    return OneOf(DocType, {dtHTML, dtCSS, dtJavaScript, dtVBScript, dtWML, dtPHP, dtASP, dtERuby,
                           dtASPX, dtCSharp, dtSmarty, dtSass, dtLess, dtTwig, dtSVG});
}

bool TypeHasTagWords(int DocType) {
    return OneOf(DocType, {dtHTML, dtWML, dtPHP, dtASP, dtERuby, dtASPX, dtSmarty, dtTwig, dtSVG});
}

quint16 MatchOf(int Index) {
    return Index < 0 ? EasyNoMatchingWord : quint16(Index);
}

// Registers definitions on a document, each (style, word) once: the document refuses a second
// definition of a name with an error, and a definitions file may well list a tag twice.
class TWordRegistrar {
public:
    explicit TWordRegistrar(TCustomEasyEditSource& Source) : FSource(Source) {}

    // The definition's index, -1 when the document left it out.
    int Add(const QString& Word, const QString& Style, quint16 Kind, quint16 Match,
            quint16 Dimension, bool HtmlToken, bool Highlighted, bool Collapse) {
        const QString key = Style + QLatin1Char(' ') + Word.toLower();
        const auto known = FDone.constFind(key);
        if (known != FDone.constEnd())
            return *known;
        const int index = FSource.AddSpecialSearchWord(Word, Style, Kind, Match, Dimension,
                                                       HtmlToken, Highlighted, Collapse);
        FDone.insert(key, index);
        if (index >= 0)
            ++FAdded;
        return index;
    }
    // A closing word and the opening words that match it.
    void AddPair(const QString& Close, const QStringList& Opens, quint16 OpenKind,
                 const QString& Style, quint16 Dimension, bool HtmlToken, bool Highlighted,
                 bool Collapse) {
        const int close =
            Add(Close, Style, 2, EasyNoMatchingWord, Dimension, HtmlToken, Highlighted, Collapse);
        for (const QString& open : Opens)
            Add(open, Style, OpenKind, MatchOf(close), Dimension, HtmlToken, Highlighted, Collapse);
    }
    int Added() const { return FAdded; }

private:
    TCustomEasyEditSource& FSource;
    QHash<QString, int> FDone;
    int FAdded = 0;
};

// The tag names of a section of a markup definitions file with the end-tag value of each; a
// file that is missing or cannot be read has none.
struct TTagDef {
    QString Name;
    int EndTag = 0;
};

std::vector<TTagDef> ReadTagDefs(const QString& FileName, const QString& Section) {
    std::vector<TTagDef> tags;
    try {
        const TMemDataFile defs(FileName);
        QStringList lines;
        defs.ReadSectionValues(Section, lines);
        for (const QString& line : lines) {
            const QString name = line.trimmed();
            if (!name.isEmpty())
                tags.push_back({name, defs.ReadInteger(name, QStringLiteral("%endtag"), 0)});
        }
    } catch (const EProgramError&) {
        tags.clear();
    }
    return tags;
}

void RegisterTagWords(TWordRegistrar& Words, int DocType, const TBlockWordSettings& Settings,
                      const QString& HtmlSpecName) {
    const bool svg = DocType == dtSVG;
    const QString file = ProgramFolder() + QStringLiteral("data/mldefs/") +
                         (svg ? QStringLiteral("HTML 5") : HtmlSpecName) + QStringLiteral(".ini");
    const QString resword = QStringLiteral("tresword");
    const bool ht = Settings.HighlightTokens;
    const bool cc2 = Settings.CodeCollapse2;
    const QStringList svgStructure = {QStringLiteral("svg"), QStringLiteral("style"),
                                      QStringLiteral("g"), QStringLiteral("defs")};
    for (const TTagDef& tag :
         ReadTagDefs(file, svg ? QStringLiteral("%svgtags") : QStringLiteral("%tags"))) {
        // No end tag, or one that is routinely left out: such a start tag has no partner.
        if (tag.EndTag == 0 || tag.EndTag == 3)
            continue;
        const bool collapsible = IsCollapsibleTag(tag.Name);
        if (ht) {
            if (tag.Name.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0) {
                // Only the words of an HTML script element pair up: its name is part of the
                // "<script" token. An SVG document pairs only its few structural elements.
                if (!svg)
                    Words.AddPair(QStringLiteral("</script>"), {QStringLiteral("<script")}, 1,
                                  QStringLiteral("thtmlscript"), 1, false, ht, cc2);
            } else if (!collapsible && (!svg || svgStructure.contains(tag.Name))) {
                Words.Add(tag.Name, resword, 3, EasyNoMatchingWord, 1, true, ht, false);
            }
        }
        if ((cc2 || ht) && collapsible)
            Words.Add(tag.Name, resword, 3, EasyNoMatchingWord, 1, true, ht, cc2);
    }
}

void RegisterBracketWords(TWordRegistrar& Words, const TBlockWordSettings& Settings) {
    const bool hb = Settings.HighlightBrackets;
    const bool cc2 = Settings.CodeCollapse2;
    QStringList styles;
    if (hb)
        styles = QStringLiteral("tphpsymbol#trbsymbol#tjssymbol2#tsymbol#tvbsymbol#tcshsymbol#"
                                "tcssbracket")
                     .split(QLatin1Char('#'));
    else if (cc2)
        styles = {QStringLiteral("tphpsymbol"), QStringLiteral("tjssymbol2"),
                  QStringLiteral("trbsymbol")};
    // The styles whose braces enclose code blocks, as opposed to markup punctuation.
    const QStringList folding = {QStringLiteral("tphpsymbol"), QStringLiteral("tjssymbol2"),
                                 QStringLiteral("trbsymbol"),  QStringLiteral("tcshsymbol"),
                                 QStringLiteral("tvbsymbol"),  QStringLiteral("tcssbracket")};
    struct TPair {
        QString Open, Close;
    };
    std::vector<TPair> pairs = {{QStringLiteral("{"), QStringLiteral("}")}};
    if (hb) {
        pairs.push_back({QStringLiteral("["), QStringLiteral("]")});
        pairs.push_back({QStringLiteral("("), QStringLiteral(")")});
    }
    for (const QString& style : styles)
        for (const TPair& pair : pairs) {
            const bool collapse = cc2 && pair.Open == QLatin1String("{") && folding.contains(style);
            if (collapse || hb)
                Words.AddPair(pair.Close, {pair.Open}, 1, style, 2, false, hb, collapse);
        }
}

// The collapsible tag names, read once per program folder.
struct TCollapsibleTags {
    QMutex Lock;
    QString Folder;
    bool Loaded = false;
    QStringList Names;
};

TCollapsibleTags& CollapsibleTags() {
    static TCollapsibleTags tags;
    return tags;
}

QStringList LoadCollapsibleTags(const QString& FileName) {
    QStringList names;
    try {
        const TMemDataFile file(FileName);
        QStringList lines;
        file.ReadSectionValues(QStringLiteral("Collapsible"), lines);
        for (const QString& line : lines) {
            const QString name = line.trimmed();
            if (!name.isEmpty())
                names << name;
        }
    } catch (const EProgramError&) {
        names.clear();
    }
    if (names.isEmpty())
        names = {QStringLiteral("head"),    QStringLiteral("body"),   QStringLiteral("article"),
                 QStringLiteral("section"), QStringLiteral("nav"),    QStringLiteral("aside"),
                 QStringLiteral("header"),  QStringLiteral("footer"), QStringLiteral("div"),
                 QStringLiteral("table"),   QStringLiteral("ul"),     QStringLiteral("ol")};
    return names;
}

} // namespace

void CreateSpecialWords(TCustomEasyEditSource& Source, int DocType,
                        const TBlockWordSettings& Settings, const QString& HtmlSpecName,
                        bool& Created) {
    Created = true;
    Source.ClearSpecialSearchWords();
    if (!Settings.HighlightTokens && !Settings.HighlightBrackets && !Settings.CodeCollapse2)
        return;
    if (!TypeHasBlockWords(DocType))
        return;
    TWordRegistrar words(Source);
    const bool ht = Settings.HighlightTokens;
    const bool cc2 = Settings.CodeCollapse2;
    if (TypeHasTagWords(DocType))
        RegisterTagWords(words, DocType, Settings, HtmlSpecName);
    RegisterBracketWords(words, Settings);
    if (DocType == dtPHP && (ht || cc2))
        // The short echo tag opens a block that "?>" closes like the others.
        words.AddPair(QStringLiteral("?>"),
                      {QStringLiteral("<?"), QStringLiteral("<?php"), QStringLiteral("<?=")}, 4,
                      QStringLiteral("tphptag"), 1, true, ht, cc2);
    if (DocType == dtSmarty && (ht || cc2))
        words.AddPair(QStringLiteral("}"), {QStringLiteral("{")}, 1, QStringLiteral("tsmtemplate"),
                      1, true, ht, cc2);
    // Lines highlighted before the words existed hold none of them.
    if (words.Added() > 0 && (Source.ParserStr() > 0 || Source.HighlightedLineCount() > 0))
        Source.ParserChanged();
}

namespace {
// The lines of a document its DOCTYPE is looked for in.
constexpr int DoctypeLinesExamined = 64;
} // namespace

QString GetDocumentDoctype() {
    if (!AppSettings.UseDoctype)
        return AppSettings.HTMLSpec;
    const TChildForm* active = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    if (!active)
        return AppSettings.HTMLSpec;
    const TEasyStrings& lines = active->Editor()->Lines();
    QString head;
    for (int i = 0; i < lines.Count() && i < DoctypeLinesExamined; ++i) {
        head += lines.GetStrView(i);
        head += u'\n';
    }
    const QString found = DetectDocType(head);
    return !found.isEmpty() && HTMLSpecList.contains(found) ? found : AppSettings.HTMLSpec;
}

bool IsHtml5Doctype() {
    return GetDocumentDoctype() == QLatin1String("HTML 5");
}

bool UseXhtmlSyntax() {
    const TChildForm* active = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    return (active && active->DocType == dtSVG) ||
           GetDocumentDoctype().contains(QLatin1String("XHTML"));
}

bool IsCollapsibleTag(const QString& TagName) {
    TCollapsibleTags& tags = CollapsibleTags();
    QMutexLocker lock(&tags.Lock);
    const QString folder = ProgramFolder();
    if (!tags.Loaded || tags.Folder != folder) {
        // Beside the program, whatever the current folder happens to be.
        tags.Names = LoadCollapsibleTags(folder + QStringLiteral("data/collapsibletags.ini"));
        tags.Folder = folder;
        tags.Loaded = true;
    }
    return tags.Names.contains(TagName);
}
