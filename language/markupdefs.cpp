/*
 * Turns the raw lines and type names of a markup definitions file into forms a caller can list or
 * switch on, and reads the language out of a document's DOCTYPE. Nothing is kept between calls:
 * the loaded definitions are passed in and only read. Includes belong before sorting, since lines
 * inserted later would stand unsorted where their "#" line was. DetectDocType builds on
 * FindDocTypeDecl and takes its Start of 0 as "none".
 */
#include "language/markupdefs.h"

#include "foundation/datafiles.h"
#include "foundation/stringsu.h"

#include <utility>

namespace {

constexpr int MaxIncludeExpansions = 1000;

// The value of a "%types" entry, the name itself when there is none.
QString ExpandTypeName(const TMemDataFile& Definitions, const QString& Name) {
    // An empty part, as in "a||b", stays empty without a lookup, so the number of parts is kept.
    if (Name.isEmpty())
        return Name;
    return Definitions.ReadString(QStringLiteral("%types"), Name, Name);
}

} // namespace

void ExpandTagDefIncludes(const TMemDataFile& Definitions, QStringList& Lines) {
    int expansions = 0;
    qsizetype i = 0;
    while (i < Lines.size()) {
        if (!Lines[i].startsWith(u'#')) {
            ++i;
            continue;
        }
        if (expansions > MaxIncludeExpansions)
            return;
        ++expansions;
        QStringList included;
        Definitions.ReadSectionValues(Lines[i], included);
        // The index stays put, so the first inserted line is examined next; an empty section
        // simply makes the "#" line vanish.
        Lines.removeAt(i);
        for (qsizetype k = 0; k < included.size(); ++k)
            Lines.insert(i + k, included[k]);
        // The inserted lines are read next: they may include further sections.
    }
}

void SortEventAttributesLast(QStringList& Lines) {
    QStringList others;
    QStringList events;
    for (const QString& line : std::as_const(Lines))
        (line.contains(QLatin1String("<event>")) ? events : others).append(line);
    SortStringListNoCase(others, 0, int(others.size()) - 1);
    SortStringListNoCase(events, 0, int(events.size()) - 1);
    Lines = others + events;
}

QString StripAttrDefFlags(const QString& Definition) {
    QString result = Definition;
    result.remove(QLatin1String(",r"));
    result.remove(QLatin1String(",d"));
    return result;
}

int GetAttrValueType(const TMemDataFile& Definitions, const QString& TypeText, int Mode,
                     QString& Expanded) {
    Expanded.clear();
    if (TypeText.isEmpty())
        return -1;
    // A tag whose section lacks "%endtag" reads as 0 and so gives 9. Expanded stays empty on this
    // path.
    if (Mode == 1)
        return Definitions.ReadInteger(TypeText.toLower(), QStringLiteral("%endtag"), 0) > 0 ? 8
                                                                                             : 9;
    QStringList parts = TypeText.split(u'|');
    for (QString& part : parts)
        part = ExpandTypeName(Definitions, part);
    Expanded = parts.join(u'|');
    if (Expanded.isEmpty())
        return -1;
    // With "<url>" missing from "%types", the expansion is "<url>" itself and the table below
    // gives 4; were it mapped to "a|b", the result would be 0 before the table is reached.
    if (Expanded.contains(u'|') || !Expanded.contains(u'<'))
        return 0;
    // A single type: what it is called decides, not what it expands to.
    static const struct {
        const char* Name;
        int Type;
    } types[] = {
        {"<url>", 4},  {"<imageurl>", 5}, {"<color>", 3},
        {"<font>", 7}, {"<event>", 2},    {"<boolean>", 1},
    };
    for (const auto& t : types)
        if (TypeText == QLatin1String(t.Name))
            return t.Type;
    return 0;
}

int DecodeItemCode(const QString& Code) {
    if (Code == u"0")
        return 3;
    return DecodeItemCodeShort(Code);
}

int DecodeItemCodeShort(const QString& Code) {
    if (Code == u"1")
        return 1;
    if (Code == u"2")
        return 2;
    return 0;
}

void FindDocTypeDecl(const QString& Text, int& Start, int& Length) {
    Start = 0;
    Length = 0;
    // HTML takes the keyword in any letter case, and documents are written both ways.
    const qsizetype at = Text.indexOf(QLatin1String("<!DOCTYPE"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return;
    const qsizetype end = Text.indexOf(u'>', at);
    if (end < 0)
        return;
    // For "<!DOCTYPE html>" at the very start, at is 0 and end is 14, giving Start 1 and Length
    // 15.
    Start = int(at) + 1;
    Length = int(end - at) + 1;
}

QString DetectDocType(const QString& Text) {
    int start = 0, length = 0;
    FindDocTypeDecl(Text, start, length);
    if (start == 0)
        return QString();
    // Start is 1-based while mid counts from 0. Lower case lets the searches below ignore how the
    // document is written.
    const QString decl = Text.mid(start - 1, length).toLower();
    const QLatin1String dtd("//dtd ");
    const qsizetype at = decl.indexOf(dtd);
    if (at >= 0) {
        // "//dtd xhtml 1.0 strict//en": the language, one separator, the version.
        qsizetype i = at + dtd.size();
        QString name;
        while (i < decl.size() && decl[i] >= u'a' && decl[i] <= u'z')
            name += decl[i++];
        ++i;
        name += u' ';
        while (i < decl.size() && ((decl[i] >= u'0' && decl[i] <= u'9') || decl[i] == u'.'))
            name += decl[i++];
        return name.toUpper();
    }
    // Only "html" directly before the ">" counts, so "<!DOCTYPE html >" yields an empty result.
    if (decl.contains(QLatin1String("html>")))
        return QStringLiteral("HTML 5");
    return QString();
}
