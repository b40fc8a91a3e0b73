#include "language/docstylesheets.h"

#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexqueries.h"
#include "language/cssstrings.h"
#include "language/markuptags.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

bool IsImportBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n' || C == u'\f';
}

// Characters of a class, id or element name: letters, digits, "-", "_", the backslash of an
// escape, and everything beyond ASCII.
bool IsSelectorChar(QChar C) {
    const char16_t c = C.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_' || c == u'\\' || c >= 0x80;
}

// The name that starts at I (0-based): name characters, a backslash taking the character after
// it whatever it is. I moves past it.
QString TakeSelectorName(const QString& Text, qsizetype& I) {
    const qsizetype from = I;
    while (I < Text.size() && IsSelectorChar(Text[I]))
        I += Text[I] == u'\\' && I + 1 < Text.size() ? 2 : 1;
    return Text.mid(from, I - from);
}

// A class or id name as a selector can name it: not starting with a digit, nor with "-" and a
// digit (so the "5" of a keyframe selector ‹12.5%› is none).
bool IsSelectorName(const QString& Name) {
    if (Name.isEmpty() || Name[0].isDigit())
        return false;
    return !(Name[0] == u'-' && Name.size() > 1 && Name[1].isDigit());
}

// From an opening bracket at I (0-based) past the one that balances it, quoted strings and
// escapes passed over; the end of the text when none does.
qsizetype SkipSelectorGroup(const QString& Text, qsizetype I, QChar Open, QChar Close) {
    int depth = 0;
    while (I < Text.size()) {
        const QChar c = Text[I];
        if (c == u'\\') {
            I += 2;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            int pos = int(I) + 1;
            SkipCssString(Text, pos, c);
            I = pos - 1;
            continue;
        }
        ++I;
        if (c == Open) {
            ++depth;
        } else if (c == Close && --depth == 0) {
            break;
        }
    }
    return std::min(I, Text.size());
}

// The rule's selector without the header of its grouping at-rule, which the parser appends in
// parentheses.
QString SelectorOnly(const TStyleSelector& Rule) {
    if (!Rule.Media.isEmpty()) {
        const QString tail = QLatin1String(" (") + Rule.Media + u')';
        if (Rule.Name.endsWith(tail))
            return Rule.Name.left(Rule.Name.size() - tail.size());
    }
    return Rule.Name;
}

// The selector with attribute tests, parenthesised arguments, pseudo-classes and elements and
// quoted strings taken out, and combinators and commas made blanks: what remains are compounds
// of element names, classes and ids separated by blanks.
QString CleanSelector(const QString& Selector) {
    QString out;
    out.reserve(Selector.size());
    qsizetype i = 0;
    const qsizetype n = Selector.size();
    while (i < n) {
        const QChar c = Selector[i];
        if (c == u'\\') {
            out += Selector.mid(i, 2);
            i += 2;
        } else if (c == u'"' || c == u'\'') {
            int pos = int(i) + 1;
            SkipCssString(Selector, pos, c);
            i = pos - 1;
        } else if (c == u'[') {
            i = SkipSelectorGroup(Selector, i, u'[', u']');
        } else if (c == u'(') {
            i = SkipSelectorGroup(Selector, i, u'(', u')');
        } else if (c == u':') {
            ++i;
            if (i < n && Selector[i] == u':')
                ++i;
            TakeSelectorName(Selector, i);
        } else if (c == u',' || c == u'>' || c == u'+' || c == u'~') {
            out += u' ';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The position of the first "." or "#" of a compound that is not escaped, -1 when none.
qsizetype FirstMarker(const QString& Compound) {
    for (qsizetype k = 0; k < Compound.size(); ++k) {
        if (Compound[k] == u'\\')
            ++k;
        else if (Compound[k] == u'.' || Compound[k] == u'#')
            return k;
    }
    return -1;
}

// The classes and ids of one compound after its first marker, with the element before it.
struct TCompound {
    QString Element; // the name run directly before the first marker
    QList<std::pair<QChar, QString>> Parts;
};

TCompound ReadCompound(const QString& Compound) {
    TCompound result;
    qsizetype k = FirstMarker(Compound);
    if (k < 0)
        return result;
    qsizetype j = k;
    while (j > 0 && IsSelectorChar(Compound[j - 1]))
        --j;
    result.Element = Compound.mid(j, k - j);
    while (k < Compound.size()) {
        const QChar c = Compound[k];
        if (c == u'\\') {
            k += 2;
        } else if (c == u'.' || c == u'#') {
            ++k;
            const QString name = TakeSelectorName(Compound, k);
            if (IsSelectorName(name))
                result.Parts.append({c, name});
        } else {
            ++k;
        }
    }
    return result;
}

void AddVariable(TCSSItems& Items, const TCSSVariable& Variable, const QString& FileName) {
    TCSSItem item;
    item.ItemType = citCssVar;
    item.Name = Variable.VarName;
    item.Start = Variable.VarStart;
    item.FilePath = FileName;
    Items.push_back(std::move(item));
}

// A rule split at its commas gives one entry per selector, each with the rule's custom
// properties: those are taken from its first entry only.
bool FirstPieceOfRule(const TStyleSelectors& Rules, size_t Index) {
    return Index == 0 || Rules[Index - 1].StyleStart != Rules[Index].StyleStart ||
           Rules[Index].StyleStart == 0;
}

// The "@import" at Index (0-based) lies inside a <style> element: the last "<style" before it
// is not closed before it, and a "</style" follows it.
bool InsideStyleElement(const QString& Text, qsizetype Index) {
    qsizetype open = Index;
    for (;;) {
        open = open > 0 ? Text.lastIndexOf(QLatin1String("<style"), open - 1, Qt::CaseInsensitive)
                        : -1;
        if (open < 0)
            return false;
        const qsizetype after = open + 6;
        if (after >= Text.size() || !IsSelectorChar(Text[after]))
            break;
    }
    const qsizetype close = Text.lastIndexOf(QLatin1String("</style"), Index, Qt::CaseInsensitive);
    if (close > open)
        return false;
    return Text.indexOf(QLatin1String("</style"), Index, Qt::CaseInsensitive) >= 0;
}

QString ReadSheet(const QString& FileName) {
    return SafeLoadTextFile(FileName);
}

// The linked and imported sheets parsed once per version of their file: a page asks for the
// same sheets at every caret move into another tag (the Inspector's class and id lists), and a
// sheet such as a framework's is a few hundred kilobytes to read and parse. A version is the
// file's size with its modification and status-change times, so that a save, a copy renamed
// into place and a touch each make a new one.
struct TSheetStamp {
    qint64 Size = -1;
    qint64 Modified = 0;
    qint64 Changed = 0;
    bool operator==(const TSheetStamp& O) const {
        return Size == O.Size && Modified == O.Modified && Changed == O.Changed;
    }
};

// A sheet's rules, and the class and id names its selectors give, read once per version.
struct TParsedSheet {
    TStyleSelectors Rules;
    // In rule order: what is written before the first "." or "#" of a compound (lower case:
    // empty, "*" or an element), the marker, the name and the rule's start.
    struct TName {
        QString Before;
        QChar Marker;
        QString Name;
        int Start = 0;
    };
    std::vector<TName> Names;
};

struct TCachedSheet {
    TSheetStamp Stamp;
    std::shared_ptr<const TParsedSheet> Sheet;
    quint64 LastUse = 0;
};

struct TSheetCache {
    // Sheets kept at most; the one used longest ago goes first.
    static constexpr int Capacity = 32;
    QMutex Lock;
    QHash<QString, TCachedSheet> Sheets;
    quint64 Uses = 0;
    std::atomic<qint64> Parsed{0};
};

TSheetCache& SheetCache() {
    static TSheetCache cache;
    return cache;
}

// The names GetDocumentStyleSelectors offers from a sheet's rules, as it reads them.
void CollectSheetNames(TParsedSheet& Sheet) {
    for (const TStyleSelector& rule : Sheet.Rules)
        for (const QString& word : SelectorOnly(rule).split(u' ', Qt::SkipEmptyParts)) {
            // Combinators and a lone "*" name nothing.
            if (word.size() == 1 && !word[0].isLetterOrNumber())
                continue;
            const qsizetype at = FirstMarker(word);
            if (at < 0)
                continue;
            const QString before = word.left(at).toLower();
            for (const auto& [m, name] : ReadCompound(word).Parts)
                Sheet.Names.push_back({before, m, name, rule.Start});
        }
}

// The rules of a style sheet file; null when the file does not exist.
std::shared_ptr<const TParsedSheet> SheetFile(const QString& FileName) {
    if (!IsLocalFileExisting(FileName))
        return nullptr;
    const QFileInfo info(FileName);
    TSheetStamp stamp;
    stamp.Size = info.size();
    stamp.Modified = info.lastModified().toMSecsSinceEpoch();
    stamp.Changed = info.metadataChangeTime().toMSecsSinceEpoch();
    TSheetCache& cache = SheetCache();
    {
        QMutexLocker lock(&cache.Lock);
        const auto it = cache.Sheets.find(FileName);
        if (it != cache.Sheets.end() && it->Stamp == stamp) {
            it->LastUse = ++cache.Uses;
            return it->Sheet;
        }
    }
    // Read and parsed outside the lock; two threads asking for a new sheet at once both parse
    // it, and the later one's copy is kept.
    auto sheet = std::make_shared<TParsedSheet>();
    ParseStyleSheet(ReadSheet(FileName), true, sheet->Rules);
    CollectSheetNames(*sheet);
    ++cache.Parsed;
    QMutexLocker lock(&cache.Lock);
    if (cache.Sheets.size() >= TSheetCache::Capacity && !cache.Sheets.contains(FileName)) {
        auto oldest = cache.Sheets.begin();
        for (auto it = cache.Sheets.begin(); it != cache.Sheets.end(); ++it)
            if (it->LastUse < oldest->LastUse)
                oldest = it;
        cache.Sheets.erase(oldest);
    }
    cache.Sheets.insert(FileName, {stamp, sheet, ++cache.Uses});
    return sheet;
}

// Calls Visit with the resolved path of every linked style sheet of a markup text.
template <typename TVisit>
void ForEachStylesheetLink(const QString& Text, const QString& DocFileName, TVisit Visit) {
    TMarkupTag tag;
    int pos = 1;
    while (FindNextTag(Text, pos, QString(), tag, false)) {
        pos = tag.Position + std::max(tag.Length, 1);
        if (tag.Name.compare(QLatin1String("link"), Qt::CaseInsensitive) != 0)
            continue;
        QStringList params;
        TTagData data;
        data.TagStart = tag.Position;
        data.Params = &params;
        ParseTagData(Text, data);
        if (GetTagParam(data, QStringLiteral("rel"))
                .trimmed()
                .compare(QLatin1String("stylesheet"), Qt::CaseInsensitive) != 0)
            continue;
        const QString href = GetTagParam(data, QStringLiteral("href")).trimmed();
        if (!href.isEmpty())
            Visit(ResolveLinkPath(DocFileName, href), data);
    }
}

// Calls Visit with the resolved path, start and length of every "@import" of a text.
template <typename TVisit>
void ForEachImport(const QString& Text, const QString& DocFileName, bool InStyleOnly,
                   TVisit Visit) {
    int from = 1;
    for (;;) {
        int start = 0, length = 0;
        QString ref;
        FindCssImport(Text, start, length, ref, from, InStyleOnly);
        if (start == 0)
            return;
        from = start + 1;
        if (!ref.trimmed().isEmpty())
            Visit(ResolveLinkPath(DocFileName, ref.trimmed()), start, length);
    }
}

} // namespace

void FindCssImport(const QString& Text, int& Start, int& Length, QString& FileRef, int FromOffset,
                   bool InStyleOnly) {
    Start = 0;
    Length = 0;
    FileRef.clear();
    const qsizetype n = Text.size();
    qsizetype at = std::max(FromOffset, 1) - 1;
    for (;; ++at) {
        at = Text.indexOf(QLatin1String("@import"), at, Qt::CaseInsensitive);
        if (at < 0)
            return;
        const qsizetype after = at + 7;
        if (after < n && !IsImportBlank(Text[after]) && Text[after] != u'"' && Text[after] != u'\'')
            continue; // "@imports", "@import-x"
        if (!InStyleOnly || InsideStyleElement(Text, at))
            break;
    }
    Start = int(at) + 1;
    qsizetype p = at + 7;
    while (p < n && IsImportBlank(Text[p]))
        ++p;
    // The name in quotes, either quote, or in url(...) with or without them.
    auto readQuoted = [&](QChar Quote) {
        const qsizetype end = Text.indexOf(Quote, p + 1);
        if (end < 0) {
            p = n;
            return;
        }
        FileRef = Text.mid(p + 1, end - p - 1);
        p = end + 1;
    };
    if (p < n && (Text[p] == u'"' || Text[p] == u'\'')) {
        readQuoted(Text[p]);
    } else if (QStringView(Text).mid(p, 4).compare(QLatin1String("url("), Qt::CaseInsensitive) ==
               0) {
        p += 4;
        while (p < n && IsImportBlank(Text[p]))
            ++p;
        if (p < n && (Text[p] == u'"' || Text[p] == u'\'')) {
            readQuoted(Text[p]);
        } else {
            const qsizetype from = p;
            while (p < n && Text[p] != u')' && Text[p] != u'\r' && Text[p] != u'\n')
                ++p;
            FileRef = Text.mid(from, p - from).trimmed();
        }
    }
    while (p < n && Text[p] != u';' && Text[p] != u'\r' && Text[p] != u'\n')
        ++p;
    Length = int(std::min(p, n - 1) - at) + 1;
}

bool FindStylesheetLink(const QString& Text, const QString& DocFileName, const QString& TargetFile,
                        int& Length, int& Start) {
    Length = 0;
    Start = 0;
    if (TargetFile.isEmpty())
        return false;
    const QString target = NormalizeLocalPath(TargetFile);
    ForEachStylesheetLink(Text, DocFileName, [&](const QString& Path, const TTagData& Data) {
        if (Path == target) {
            Start = Data.TagStart;
            Length = Data.TagEnd - Data.TagStart + 1;
        }
    });
    if (Start > 0)
        return true;
    ForEachImport(Text, DocFileName, true, [&](const QString& Path, int At, int Size) {
        if (Start == 0 && Path == target) {
            Start = At;
            Length = Size;
        }
    });
    return Start > 0;
}

void CollectCssItemsFromText(const QString& Text, const QString& FileName, TCSSItems& Items,
                             bool WithVars) {
    TStyleSelectors rules;
    ParseStyleSheet(Text, true, rules);
    // A nested rule's selector holds the selectors of the rules around it (‹.a { & .b {} }›
    // is ‹.a .b›): their names are theirs, at their own place, and come once. The rules
    // around the current one, outermost first, with the names each gave.
    struct TEnclosing {
        int StyleStart;
        int StyleEnd;
        QSet<QString> Names;
    };
    std::vector<TEnclosing> around;
    for (size_t r = 0; r < rules.size(); ++r) {
        const TStyleSelector& rule = rules[r];
        while (!around.empty() && around.back().StyleStart != rule.StyleStart &&
               !(around.back().StyleStart < rule.StyleStart &&
                 rule.StyleStart < around.back().StyleEnd))
            around.pop_back();
        if (around.empty() || around.back().StyleStart != rule.StyleStart)
            around.push_back({rule.StyleStart, rule.StyleEnd, {}});
        const QString cleaned = CleanSelector(SelectorOnly(rule));
        for (const QString& compound : cleaned.split(u' ', Qt::SkipEmptyParts)) {
            const TCompound parts = ReadCompound(compound);
            for (const auto& [marker, name] : parts.Parts) {
                const QString key = marker + parts.Element + u' ' + name;
                if (std::any_of(around.begin(), around.end() - 1,
                                [&](const TEnclosing& E) { return E.Names.contains(key); }))
                    continue;
                around.back().Names.insert(key);
                TCSSItem item;
                item.ItemType = marker == u'.' ? citCSSClass : citCSSId;
                item.Name = name;
                item.ContextElement = parts.Element;
                item.Start = rule.Start;
                item.FilePath = FileName;
                Items.push_back(std::move(item));
            }
        }
        if (WithVars && FirstPieceOfRule(rules, r))
            for (const TCSSVariable& v : rule.Variables)
                AddVariable(Items, v, FileName);
    }
}

void CollectCssItems(const QString& FileName, TCSSItems& Items, bool WithVars) {
    if (FileName.isEmpty() || !IsLocalFileExisting(FileName))
        return;
    CollectCssItemsFromText(ReadSheet(FileName), FileName, Items, WithVars);
}

namespace {

enum : unsigned {
    stSheet = 1,
    stBlocks = 2,
    stLinks = 4,
    stStyleImports = 8,
    stImports = 16,
};

// The parts What of a document's style read from its text.
void ReadStyleText(const QString& Text, const QString& FileName, unsigned What,
                   TDocumentStyleText& Style) {
    if (What & stSheet)
        ParseStyleSheet(Text, true, Style.SheetRules);
    if (What & stBlocks)
        ParseStyleBlocks(Text, true, Style.BlockRules);
    if (!IsLocalFileExisting(FileName))
        return;
    if (What & stLinks)
        ForEachStylesheetLink(Text, FileName,
                              [&](const QString& Path, const TTagData&) { Style.Links << Path; });
    if (What & stStyleImports)
        ForEachImport(Text, FileName, true,
                      [&](const QString& Path, int, int) { Style.StyleImports << Path; });
    if (What & stImports)
        ForEachImport(Text, FileName, false,
                      [&](const QString& Path, int, int) { Style.Imports << Path; });
}

} // namespace

void ReadDocumentStyleText(const QString& Text, const QString& FileName,
                           TDocumentStyleText& Style) {
    Style = TDocumentStyleText();
    ReadStyleText(Text, FileName, stSheet | stBlocks | stLinks | stStyleImports | stImports, Style);
}

void ReadDocumentSelectorSources(const QString& Text, const QString& FileName,
                                 TDocumentStyleText& Style) {
    Style = TDocumentStyleText();
    ReadStyleText(Text, FileName, stBlocks | stLinks | stStyleImports, Style);
}

qint64 StyleSheetFilesParsed() {
    return SheetCache().Parsed.load();
}

void GetDocumentStyleSelectors(const QString& Text, const QString& TagName,
                               const QString& DocFileName, TStyleSelectors& Selectors,
                               const TStyleSearch& Search, int ItemKind, TCSSItems& Items,
                               bool CollectItems) {
    Selectors.clear();
    Items.clear();
    if (ItemKind != 1 && ItemKind != 2)
        return;
    TDocumentStyleText style;
    ReadDocumentSelectorSources(Text, DocFileName, style);
    GetDocumentStyleSelectors(style, TagName, Selectors, Search, ItemKind, Items, CollectItems);
}

void GetDocumentStyleSelectors(const TDocumentStyleText& Style, const QString& TagName,
                               TStyleSelectors& Selectors, const TStyleSearch& Search, int ItemKind,
                               TCSSItems& Items, bool CollectItems) {
    Selectors.clear();
    Items.clear();
    if (ItemKind != 1 && ItemKind != 2)
        return;
    const QString tag = TagName.toLower();
    const QChar marker = ItemKind == 1 ? u'.' : u'#';
    const TCSSItemType kind = ItemKind == 1 ? citCSSClass : citCSSId;
    QSet<QString> names;
    const QStringList classes = Search.sClass.split(u' ', Qt::SkipEmptyParts);
    auto addName = [&](const QString& Name, const QString& FileName, int Start) {
        if (names.contains(Name))
            return;
        names.insert(Name);
        TCSSItem item;
        item.ItemType = kind;
        item.Name = Name;
        item.ContextElement = tag;
        item.FilePath = FileName;
        item.Start = Start;
        Items.push_back(std::move(item));
    };
    // The element part of a word is absent, "*" or the element; its classes and ids those of
    // the element searched for.
    auto wordMatches = [&](const QString& Word) {
        qsizetype k = 0;
        while (k < Word.size() && Word[k].isLetterOrNumber())
            ++k;
        const QString element = Word.left(k);
        const TCompound compound = ReadCompound(Word);
        if (element.isEmpty() && compound.Parts.isEmpty())
            return false;
        if (!element.isEmpty() && element.toLower() != tag)
            return false;
        for (const auto& [m, name] : compound.Parts) {
            if (m == u'.' ? !classes.contains(name) : name != Search.sID)
                return false;
        }
        return true;
    };
    auto examine = [&](const TStyleSelectors& Rules, const QString& FileName, bool Collect) {
        for (const TStyleSelector& rule : Rules) {
            bool matched = false;
            for (const QString& word : SelectorOnly(rule).split(u' ', Qt::SkipEmptyParts)) {
                // Combinators and a lone "*" name nothing.
                if (word.size() == 1 && !word[0].isLetterOrNumber())
                    continue;
                if (Collect) {
                    const qsizetype at = FirstMarker(word);
                    const QString before = at < 0 ? QString() : word.left(at).toLower();
                    if (at >= 0 && (before.isEmpty() || before == u"*" || before == tag)) {
                        for (const auto& [m, name] : ReadCompound(word).Parts)
                            if (m == marker)
                                addName(name, FileName, rule.Start);
                    }
                }
                if (Search.DoSearch && !matched)
                    matched = wordMatches(word);
            }
            if (matched) {
                TStyleSelector found = rule;
                found.FileName = FileName;
                Selectors.push_back(std::move(found));
            }
        }
    };
    // A linked sheet's names were read with the sheet: only the rules are searched.
    for (const QStringList* paths : {&Style.Links, &Style.StyleImports})
        for (const QString& path : *paths) {
            const auto sheet = SheetFile(path);
            if (!sheet)
                continue;
            if (CollectItems)
                for (const TParsedSheet::TName& n : sheet->Names)
                    if (n.Marker == marker &&
                        (n.Before.isEmpty() || n.Before == u"*" || n.Before == tag))
                        addName(n.Name, path, n.Start);
            if (Search.DoSearch)
                examine(sheet->Rules, path, false);
        }
    if (CollectItems) {
        TCSSItems known;
        GetLibItemsCSS(tag, CssKind(kind), known, true, true);
        for (const TCSSItem& item : known)
            addName(item.Name, item.FilePath, item.Start);
    }
    examine(Style.BlockRules, QString(), CollectItems);
}

void GetDocumentCssItems(const QString& Text, const QString& FileName, bool Dedupe,
                         TCSSItems& Items) {
    TDocumentStyleText style;
    ReadStyleText(Text, FileName, stSheet | stImports, style);
    GetDocumentCssItems(style, Dedupe, Items);
}

void GetDocumentCssItems(const TDocumentStyleText& Style, bool Dedupe, TCSSItems& Items) {
    Items.clear();
    QSet<QString> names;
    auto addRules = [&](const TStyleSelectors& Rules, const QString& File) {
        for (size_t r = 0; r < Rules.size(); ++r) {
            if (!FirstPieceOfRule(Rules, r))
                continue;
            for (const TCSSVariable& v : Rules[r].Variables) {
                if (Dedupe) {
                    if (names.contains(v.VarName))
                        continue;
                    names.insert(v.VarName);
                }
                AddVariable(Items, v, File);
            }
        }
    };
    addRules(Style.SheetRules, QString());
    for (const QString& path : Style.Imports)
        if (const auto sheet = SheetFile(path))
            addRules(sheet->Rules, path);
    if (!Dedupe)
        return;
    TCSSItems known;
    GetLibItemsCSS(QString(), CssKind(citCssVar), known, true, true);
    for (TCSSItem& item : known) {
        if (names.contains(item.Name))
            continue;
        names.insert(item.Name);
        Items.push_back(std::move(item));
    }
}
