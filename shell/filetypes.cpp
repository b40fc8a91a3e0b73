/*
 * Maps file names to languages, document type codes and highlighter entries by their extension.
 * InitFileTypeGroups copies the built-in table into two global lists, FileTypeGroups and
 * ParserDataTable, and has to run before the other functions can find a match. The lookups then
 * scan FileTypeGroups as it stands at the moment of the call, so extension lists replaced later
 * take effect without another step. They scan to the end instead of stopping at a hit, which lets
 * a later group win over an earlier one.
 */
#include "shell/filetypes.h"

#include <QFileInfo>

namespace {
struct TBuiltInGroup {
    const char* Name;
    const char* Extensions;
    int DocType;
    const char* Highlighter;
    bool SeparateAssoc;
};

// Row order matters: a row's position is the index ParserComponentName answers for, and of two
// rows naming the same extension the later one wins in the lookups.
constexpr TBuiltInGroup BuiltInGroups[] = {
    {"HTML", "htm,html,htt,hta,cfm,sgm,sgml,shtm,shtml,stm,stml,pht,phtml,xhtml,vue", dtHTML,
     "HTMLParser", true},
    {"CSS", "css", dtCSS, "CSSParser", true},
    {"SASS", "scss", dtSass, "SassParser", false},
    {"LESS", "less", dtLess, "LessParser", false},
    {"JavaScript", "js,json,jsx,mjs,cjs", dtJavaScript, "JSParser", true},
    {"PHP", "php,inc,class", dtPHP, "PHPParser", true},
    {"Smarty", "tpl", dtSmarty, "SmartyParser", true},
    {"Twig", "twig", dtTwig, "TwigParser", true},
    {"XML", "xml,xsd,xsl,xslt", dtXML, "XMLParser", true},
    {"Apache Config", "", dtApache, "ApacheParser", false},
    {"SQL", "sql", dtSQL, "SqlParser", true},
    {"Text", "txt,ini,inf,log,bat", dtText, "TxtParser", true},
    {"SVG", "svg", dtSVG, "SVGParser", true},
    {"Markdown", "md,markdown,mdown,mkd,mkdn", dtMarkdown, "MarkdownParser", true},
};

// The name part of a path (local "/" or a remote name's part after its last "\" or "|").
QString NamePart(const QString& FileName) {
    // A separator that does not occur gives -1, so a plain name has cut = -1 and mid(0) returns it
    // whole.
    const qsizetype cut =
        std::max({FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')),
                  FileName.lastIndexOf(QLatin1Char('|'))});
    return FileName.mid(cut + 1);
}
} // namespace

void InitFileTypeGroups(const THighlighterLookup& Lookup) {
    FileTypeGroups.clear();
    ParserDataTable.clear();
    for (const TBuiltInGroup& g : BuiltInGroups) {
        const QString component = QString::fromLatin1(g.Highlighter);
        TSupportedFileType group;
        group.Name = QString::fromLatin1(g.Name);
        group.Extensions = QString::fromLatin1(g.Extensions);
        group.DocType = g.DocType;
        // The entry is appended before its group so that its index can go into the group. With
        // both lists empty at the start, row n gets entry n.
        group.ParserDataIndex = AddParserData(group.Name, Lookup ? Lookup(component) : nullptr);
        AddFileTypeGroup(group);
        // AddFileTypeGroup clears the flag on what it is given, so the table's value has to be set
        // on the stored copy afterwards.
        FileTypeGroups.back().SeparateAssoc = g.SeparateAssoc;
    }
}

void AddFileTypeGroup(TSupportedFileType Group) {
    Group.SeparateAssoc = false;
    FileTypeGroups.append(std::move(Group));
}

int AddParserData(const QString& LanguageName, TEasyEditorParser* Parser) {
    TParserData entry;
    entry.ParserName = LanguageName;
    entry.Parser = Parser;
    ParserDataTable.append(entry);
    return int(ParserDataTable.size()) - 1;
}

QString ParserComponentName(int Index) {
    // The limit is the built-in table, not ParserDataTable: entries appended after the built-in
    // ones get an empty name.
    if (Index < 0 || Index >= int(std::size(BuiltInGroups)))
        return {};
    return QString::fromLatin1(BuiltInGroups[Index].Highlighter);
}

bool FileMatchesExtensions(const QString& List, const QString& FileName) {
    const QString name = NamePart(FileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot stays in the extension. "a.PHP" gives ".php", "a." gives "." and counts as having an
    // extension, and ".htaccess" is all extension.
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower().trimmed();
    if (ext.isEmpty() && List.contains(QLatin1String("<none>")))
        return true;
    if (ext.isEmpty())
        return false;
    // An empty item (the Apache group's empty list, a doubled comma) names no extension, not
    // the names that end in a dot.
    for (const QString& item : List.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (QLatin1Char('.') + item.toLower() == ext)
            return true;
    }
    return false;
}

int FileTypeGroupForFile(const QString& FileName) {
    int found = -1;
    for (int i = 0; i < FileTypeGroups.size(); ++i) {
        if (FileMatchesExtensions(FileTypeGroups[i].Extensions, FileName))
            found = i;
    }
    return found;
}

int GetDocTypeForFile(const QString& FileName) {
    int result = 0;
    for (const TSupportedFileType& group : FileTypeGroups) {
        if (FileMatchesExtensions(group.Extensions, FileName))
            result = group.DocType;
    }
    // Reached only when no group matched, so a group that lists "htaccess" or "conf" decides
    // before these fixed names do.
    if (result == 0) {
        const QString name = NamePart(FileName).toLower();
        if (name == QLatin1String(".htaccess") || name == QLatin1String("httpd.conf"))
            result = dtApache;
    }
    return result;
}

bool CanUsePreviewTabs(int DocType) {
    switch (DocType) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 13:
    case 14:
    case 22:
    case 23:
        return true;
    default:
        return false;
    }
}

QString GetDocTypeName(int DocType) {
    QString result = QStringLiteral("default");
    for (const TSupportedFileType& group : FileTypeGroups) {
        if (group.DocType == DocType)
            result = group.Name;
    }
    return result;
}

int GetDocTypeByName(const QString& Name) {
    int result = 0;
    for (const TSupportedFileType& group : FileTypeGroups) {
        if (group.Name == Name)
            result = group.DocType;
    }
    return result;
}
