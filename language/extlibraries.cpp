/*
 * Answers completion requests with the items of the external libraries that serve the requested
 * document types. Data moves through three stages: LoadExternalLibraries builds the definitions
 * from the library list, FetchLibraryItems fills a definition with its items on first need, and
 * MergeEntry copies the items of the libraries in use into an entry kept for one exact set of
 * types. GetLibraryItems and GetLibraryPhpItems reach that entry through MergedEntry, which merges
 * again only when the entry is marked deleted or a library is waiting with TempEnabled. The
 * definitions, entries and hooks are shared by all of these functions without locking, so the
 * hooks and definitions must be set before a request can give anything.
 */
#include "language/extlibraries.h"

#include "foundation/datafiles.h"
#include "foundation/proclib.h"
#include "language/codeindexdb.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Replaced as a whole by LoadExternalLibraries, so an index or reference into it does not outlive
// a reload.
tExtLibraryArr Definitions;
// Holds one entry per distinct set of types. Adding an entry can move the others, so a pointer or
// reference to one must not be kept across a request.
tLoadedExtLibraryArr LoadedEntries;
// Either function used here may be unset; calling an empty std::function throws, hence the test
// before each call.
TExtLibraryHooks Hooks;

struct TIniSection {
    QString Name;
    QStringList Lines;
};

// The sections of a data file in file order, a name that occurs twice included. A missing or
// unreadable file has none.
std::vector<TIniSection> ReadIniSections(const QString& Path) {
    std::vector<TIniSection> sections;
    if (!QFileInfo(Path).isFile())
        return sections;
    QStringList lines;
    try {
        TMemDataFile(Path).GetStrings(lines);
    } catch (const EProgramError&) {
        return sections;
    }
    // GetStrings gives each section as its header, its lines and one empty line; a stored line
    // never starts with "[" (the reader took it for a header).
    for (const QString& line : std::as_const(lines)) {
        // "[Counter]" has 9 characters, so the 7 after the first are the name "Counter". A line
        // that opens with "[" but does not end with "]" is kept as an ordinary line.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections.push_back({line.mid(1, line.size() - 2), {}});
        } else if (!line.isEmpty() && !sections.empty()) {
            // Lines before the first header belong to no section and are dropped.
            sections.back().Lines.append(line);
        }
    }
    return sections;
}

// A line split at its first "=": the part before it lower-cased, and the rest.
void SplitKeyLine(const QString& Line, QString& Key, QString& Value) {
    // Only the first "=" splits: "Name=a=b" gives the key "name" and the value "a=b". A line
    // without "=" is all key with an empty value, and blanks around either part stay.
    const qsizetype eq = Line.indexOf(u'=');
    Key = (eq < 0 ? Line : Line.left(eq)).toLower();
    Value = eq < 0 ? QString() : Line.mid(eq + 1);
}

// The parts are joined as they are, so ProgramFolder has to end with a slash.
QString LibrariesDataFolder() {
    return CodeIndexSettings().ProgramFolder + QStringLiteral("data/libraries/");
}

// The fallback equals the initial documentType of a definition, so a library that names no file
// type matches codes without a group.
QString DocTypeNameOf(int Code) {
    return Hooks.DocTypeName ? Hooks.DocTypeName(Code) : QStringLiteral("default");
}

// The names of the document types of a set, in ascending code order.
QStringList DocTypeNames(const TDocTypeSet& DocTypes) {
    // Two codes can give the same name; the callers only test whether a name is contained, so
    // duplicates do no harm.
    QStringList names;
    for (int code : DocTypes.Codes())
        names.append(DocTypeNameOf(code));
    return names;
}

// Compares with letter case. Any other text becomes jitLibitem, which FilterLibraryJsItems treats
// as neither an object or function nor a member.
TJsItemType JsKindOf(const QString& Value) {
    if (Value == QLatin1String("class"))
        return jitExtObj;
    if (Value == QLatin1String("method"))
        return jitExtMethod;
    if (Value == QLatin1String("property"))
        return jitExtProperty;
    if (Value == QLatin1String("function"))
        return jitExtFunction;
    return jitLibitem;
}

// The fallback ditLibitem also means "no plain kind named": LoadDefaultItemsFromIni drops such
// sections when TypedOnly is set, which keeps a section with "ittype=method" out of the plain
// items.
TDefItemType DefKindOf(const QString& Value) {
    if (Value == QLatin1String("css-class"))
        return ditCssClass;
    if (Value == QLatin1String("css-id"))
        return ditCssId;
    if (Value == QLatin1String("css-var"))
        return ditCssVar;
    if (Value == QLatin1String("html-tag"))
        return ditHtmlTag;
    if (Value == QLatin1String("html-attribute"))
        return ditHtmlAttrib;
    return ditLibitem;
}

// The signature number N of a key Prefix + N (+ Tail): 1 to Count, else nothing.
std::optional<int> SignatureNumber(QStringView Digits, int Count) {
    bool ok = false;
    const int n = Digits.toInt(&ok);
    // toInt accepts a sign, so without the last two tests "+1" would be a second spelling of
    // signature 1. With Count 3, "2" gives 2, while "0" and "4" give nothing.
    if (!ok || n < 1 || n > Count || Digits.startsWith(u'+') || Digits.startsWith(u'-'))
        return std::nullopt;
    return n;
}

struct TJsSignature {
    TJsItem Item; // kind jitExternal until the section names one
    // Each argument as its index and text; ordered by the index.
    std::vector<std::pair<QString, QString>> Arguments;
};

// The number an argument's index stands for, for ordering; a text that is none sorts last.
qint64 ArgumentOrder(const QString& Index) {
    // A number too large for 64 bits also fails to convert and sorts last.
    bool ok = false;
    const qint64 n = Index.toLongLong(&ok);
    return ok ? n : std::numeric_limits<qint64>::max();
}

// Reads one item section into Out (appended); false when none of its lines had a known key.
bool ReadJsSection(const QStringList& Lines, TPArrJsItems& Out) {
    // The lines are read twice because the signature count may stand anywhere in the section,
    // while the keys that name a signature can only be checked once the count is known.
    QString key, value;
    int count = 0;
    for (const QString& line : Lines) {
        SplitKeyLine(line, key, value);
        if (key == QLatin1String("signaturecount")) {
            bool ok = false;
            // The clamp bounds the memory a section can ask for: "500" becomes 256 and "-3"
            // becomes 0. If the key is repeated, the last one counts.
            count = std::clamp(value.trimmed().toInt(&ok), 0, MaxJsSignatures);
            if (!ok)
                count = 0;
        }
    }
    TJsItem item;
    item.ItemType = jitLibitem;
    // Sized once and never grown, so the pointers that signatureFor returns stay valid.
    std::vector<TJsSignature> signatures(count);
    for (TJsSignature& s : signatures)
        s.Item.ItemType = jitExternal;
    bool known = false;
    // A key Prefix + N: the signature it names, or none (no number, or out of range).
    auto signatureFor = [&](const QString& Prefix) -> TJsSignature* {
        if (!key.startsWith(Prefix))
            return nullptr;
        // Uses the key of the line split last, so SplitKeyLine must run before each call.
        // Signature numbers start at 1 and the vector at 0.
        const auto n = SignatureNumber(QStringView(key).mid(Prefix.size()), count);
        return n ? &signatures[*n - 1] : nullptr;
    };
    for (const QString& line : Lines) {
        SplitKeyLine(line, key, value);
        // The bare key describes the whole section; "ittype2" fails this exact comparison and
        // reaches the numbered branch below, where it sets the kind of signature 2.
        if (key == QLatin1String("ittype")) {
            item.ItemType = JsKindOf(value);
            known = true;
        } else if (key == QLatin1String("s1") || key == QLatin1String("name")) {
            item.Name = value;
            known = true;
        } else if (key == QLatin1String("signaturecount")) {
            // The value was taken in the first pass; here the key only marks the section as known.
            known = true;
        } else if (TJsSignature* s = signatureFor(QStringLiteral("signatureversion"))) {
            s->Item.VersionNumber = value;
            known = true;
        } else if (TJsSignature* s = signatureFor(QStringLiteral("signaturedescr"))) {
            s->Item.Text = value;
            known = true;
        } else if (TJsSignature* s = signatureFor(QStringLiteral("signaturereturns"))) {
            s->Item.ObjClass = value;
            known = true;
        } else if (TJsSignature* s = signatureFor(QStringLiteral("casename"))) {
            s->Item.Name = value;
            known = true;
        } else if (TJsSignature* s = signatureFor(QStringLiteral("ittype"))) {
            s->Item.ItemType = JsKindOf(value);
            known = true;
        } else if (key.startsWith(QLatin1String("argument"))) {
            // The 8 is the length of "argument". For "argument2_10=x" the rest is "2_10":
            // signature 2 gets the argument "x" with the index "10".
            const QStringView rest = QStringView(key).mid(8);
            const qsizetype bar = rest.indexOf(u'_');
            if (bar < 0)
                continue;
            const auto n = SignatureNumber(rest.left(bar), count);
            if (!n)
                continue;
            signatures[*n - 1].Arguments.emplace_back(rest.mid(bar + 1).toString(), value);
            known = true;
        }
    }
    if (!known)
        return false;
    // Without signatures the section itself is the item, and one without a name adds nothing
    // although the section counts as known.
    if (signatures.empty()) {
        if (!item.Name.isEmpty())
            Out.push_back(std::make_unique<TJsItem>(std::move(item)));
        return true;
    }
    for (TJsSignature& s : signatures) {
        // A "casename" of the signature wins over the section's name. The name is all that a
        // signature takes from the section's own item.
        if (s.Item.Name.isEmpty())
            s.Item.Name = item.Name;
        // Arguments in the order of their numbers: the tenth after the ninth.
        std::stable_sort(s.Arguments.begin(), s.Arguments.end(), [](const auto& A, const auto& B) {
            const qint64 a = ArgumentOrder(A.first), b = ArgumentOrder(B.first);
            if (a != b)
                return a < b;
            // Reached for equal numbers such as "1" and "01" and for indexes that are no numbers;
            // arguments equal here too keep their file order.
            return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
        });
        QStringList arguments;
        for (const auto& argument : s.Arguments)
            arguments.append(argument.second);
        // The name "open" with the arguments "url" and "mode" becomes "open(url, mode)"; without
        // arguments the name gets no parentheses.
        const QString joined = arguments.join(QStringLiteral(", "));
        if (!joined.isEmpty())
            s.Item.Name += u'(' + joined + u')';
        Out.push_back(std::make_unique<TJsItem>(std::move(s.Item)));
    }
    return true;
}

// The merged entry kept for exactly this set of types.
tLoadedExtLibrary* FindEntry(const TDocTypeSet& DocTypes) {
    for (tLoadedExtLibrary& entry : LoadedEntries)
        if (entry.DocTypes == DocTypes)
            return &entry;
    return nullptr;
}

// Keeps DocTypes, so FindEntry still finds the entry and MergedEntry fills it again. Swapping with
// a new vector releases the memory, which clear() would hold on to.
void EmptyEntry(tLoadedExtLibrary& Entry) {
    Entry.FrmState = stFrmDeleted;
    DisposeJsItems(Entry.jsItems);
    TPhpItems().swap(Entry.phpItems);
    TDefaultACItems().swap(Entry.defaultItems);
}

// Merges the libraries of the types into Entry, from nothing.
void MergeEntry(tLoadedExtLibrary& Entry, const QStringList& TypeNames) {
    // Everything below appends, so items left from an earlier merge would appear twice.
    EmptyEntry(Entry);
    const bool withJs = Entry.DocTypes.Contains(ldtJavaScript);
    const bool withPhp = Entry.DocTypes.Contains(ldtPHP);
    bool tookSwitchedOff = false;
    for (tExtLibrary& library : Definitions) {
        // This comparison respects letter case, unlike the one in FetchLibraryItems, so "filetype"
        // must be spelled exactly like the group's name.
        if (!TypeNames.contains(library.documentType))
            continue;
        const bool enabled = IsFrameworkEnabled(library.libname);
        if (!enabled && !library.TempEnabled)
            continue;
        tookSwitchedOff |= !enabled;
        // Cleared for a switched-on library too; a flag left set would make MergedEntry merge at
        // every request.
        library.TempEnabled = false;
        if (!library.itemsFetched)
            FetchLibraryItems(library);
        Entry.defaultItems.insert(Entry.defaultItems.end(), library.defaultItems.begin(),
                                  library.defaultItems.end());
        // The items are copied because the library keeps its own for the entries of other sets of
        // types.
        if (withJs)
            for (const PTJsItem& item : library.jsItems)
                Entry.jsItems.push_back(CopyJsItem(*item));
        if (withPhp)
            Entry.phpItems.insert(Entry.phpItems.end(), library.phpItems.begin(),
                                  library.phpItems.end());
    }
    // A library taken for one request only must not stay in the entry: the next request
    // merges again without it.
    Entry.FrmState = tookSwitchedOff ? stFrmDeleted : stFrmNormal;
}

// The JavaScript items of the entry for ObjectName (see GetLibraryItems).
void FilterLibraryJsItems(const TPArrJsItems& Items, const QString& ObjectName, TPArrJsItems& Out) {
    // The first pass collects the classes of the items named ObjectName, the second picks the
    // items. If "$" has the class "Lib", then "Lib.ajax" is offered for "$" as "ajax". If no item
    // has that name, members without a dot are offered unchanged.
    bool knownObject = false;
    QStringList classes;
    if (!ObjectName.isEmpty()) {
        for (const PTJsItem& item : Items) {
            if (item->Name != ObjectName)
                continue;
            // Set even when the item names no class; the class list may then stay empty, and
            // nothing is kept for that object.
            knownObject = true;
            if (!item->ObjClass.isEmpty() && !classes.contains(item->ObjClass))
                classes.append(item->ObjClass);
        }
    }
    for (const PTJsItem& item : Items) {
        const TJsItemType kind = item->ItemType;
        const bool member = kind == jitExtMethod || kind == jitExtProperty;
        if (!ObjectName.isEmpty() && (kind == jitExtObj || kind == jitExtFunction))
            continue;
        if (ObjectName.isEmpty() && member)
            continue;
        QString name = item->Name;
        if (!ObjectName.isEmpty() && !knownObject && member && name.contains(u'.'))
            continue;
        if (knownObject) {
            bool kept = false;
            for (const QString& c : std::as_const(classes)) {
                // The length test keeps the index in range, and the dot stops the class "Lib" from
                // matching "LibExtra.run".
                if (name.size() > c.size() && name.startsWith(c) && name[c.size()] == u'.') {
                    name.remove(0, c.size() + 1);
                    kept = true;
                    break;
                }
            }
            if (!kept)
                continue;
        }
        // The name is shortened in a copy because the entry's items serve later requests with
        // other object names.
        auto copy = std::make_unique<TJsItem>(item->WithoutChilds());
        copy->Name = name;
        Out.push_back(std::move(copy));
    }
}

// The entry of a set of types, merged when it must be.
tLoadedExtLibrary& MergedEntry(const TDocTypeSet& DocTypes) {
    const QStringList names = DocTypeNames(DocTypes);
    tLoadedExtLibrary* entry = FindEntry(DocTypes);
    // A waiting TempEnabled library forces a merge even when the entry is up to date; otherwise
    // the flag would have no effect until the entry was next emptied.
    bool oneRequest = false;
    for (const tExtLibrary& library : Definitions)
        oneRequest |= library.TempEnabled && names.contains(library.documentType);
    if (!entry) {
        LoadedEntries.emplace_back();
        entry = &LoadedEntries.back();
        entry->DocTypes = DocTypes;
        // A new entry starts as stFrmNormal, so without this line the merge below would be skipped
        // and the entry would stay empty.
        entry->FrmState = stFrmDeleted;
    }
    if (entry->FrmState == stFrmDeleted || oneRequest)
        MergeEntry(*entry, names);
    return *entry;
}

} // namespace

// ---- TDocTypeSet ----

TDocTypeSet::TDocTypeSet(std::initializer_list<int> Codes) {
    for (int code : Codes)
        Add(code);
}

bool TDocTypeSet::Contains(int Code) const {
    // The range test comes first because shifting a 64-bit value by a negative count or by 64 or
    // more is undefined.
    return Code >= 0 && Code < 64 && (FBits >> Code & 1u) != 0;
}

void TDocTypeSet::Add(int Code) {
    // Codes out of range are ignored. The 1 is widened before the shift so that codes above 30
    // work too; the codes 1 and 4 give the bits 2 + 16 = 18.
    if (Code >= 0 && Code < 64)
        FBits |= quint64(1) << Code;
}

std::vector<int> TDocTypeSet::Codes() const {
    std::vector<int> codes;
    for (int code = 0; code < 64; ++code)
        if (Contains(code))
            codes.push_back(code);
    return codes;
}

// ---- definitions ----

void SetExtLibraryHooks(TExtLibraryHooks NewHooks) {
    // Entries already merged are left alone, so they keep what the former hooks selected until
    // they are emptied.
    Hooks = std::move(NewHooks);
}

// Only the list can come from the user's folder; the item files it names are looked up in the
// program's folder.
QString ExternalLibrariesIniPath() {
    const QString user =
        CodeIndexSettings().UserDataFolder + QStringLiteral("library_data/libraries.ini");
    if (QFileInfo(user).isFile())
        return user;
    return LibrariesDataFolder() + QStringLiteral("libraries.ini");
}

void LoadExternalLibraries() {
    // Drops the fetched items and TempEnabled flags along with the definitions.
    Definitions.clear();
    const std::vector<TIniSection> sections = ReadIniSections(ExternalLibrariesIniPath());
    // The first section of a name wins, compared with letter case. The pointer stays valid because
    // the sections do not change during the load.
    auto sectionLines = [&](const QString& Name) -> const QStringList* {
        for (const TIniSection& s : sections)
            if (s.Name == Name)
                return &s.Lines;
        return nullptr;
    };
    QStringList list;
    if (const QStringList* lines = sectionLines(QStringLiteral("%ext_libraries")))
        list = *lines;
    // Whole lines are compared as text, key first, so "10=b" comes before "2=a".
    std::stable_sort(list.begin(), list.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    for (const QString& line : std::as_const(list)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        for (const QString& piece : line.mid(eq + 1).split(u'#')) {
            const QString name = piece.trimmed();
            // The search covers the definitions built so far, so a name is recognised as a repeat
            // across lines as well: "1=A#B" followed by "2=B#C" gives A, B, C.
            if (name.isEmpty() || IndexOfExternalLibrary(name) >= 0)
                continue;
            tExtLibrary library;
            library.libname = name;
            // A library without a section of its own is still added, with no files and the file
            // type "default".
            if (const QStringList* lines = sectionLines(u'%' + name)) {
                for (const QString& entry : *lines) {
                    const qsizetype at = entry.indexOf(u'=');
                    if (at < 0)
                        continue;
                    // Unlike the keys of item files, these are neither lower-cased nor trimmed, so
                    // "Entries" or "entries " would be ignored.
                    const QString key = entry.left(at);
                    const QString value = entry.mid(at + 1);
                    if (key == QLatin1String("entries"))
                        library.entriesINIpath = BackslashToSlash(value);
                    else if (key == QLatin1String("objects"))
                        library.objbrowserINIpath = BackslashToSlash(value);
                    else if (key == QLatin1String("filetype"))
                        library.documentType = value;
                }
            }
            Definitions.push_back(std::move(library));
        }
    }
    // A library added or removed changes what the merged entries should hold.
    for (tLoadedExtLibrary& entry : LoadedEntries)
        EmptyEntry(entry);
}

// The reference is writable, so a caller can set TempEnabled on a library; MergedEntry looks for
// that flag at each request.
tExtLibraryArr& ExternalLibraries() {
    return Definitions;
}

void ListExternalLibraries(QStringList& List, bool OnlyWithObjects) {
    for (const tExtLibrary& library : Definitions)
        if (!OnlyWithObjects || !library.objbrowserINIpath.isEmpty())
            List.append(library.libname);
}

// Both paths are cleared first, so an unknown library leaves no old values behind. Whether the
// files exist is not checked.
bool GetLibraryIniPaths(const QString& Name, QString& ObjectsPath, QString& EntriesPath) {
    ObjectsPath.clear();
    EntriesPath.clear();
    const int index = IndexOfExternalLibrary(Name);
    if (index < 0)
        return false;
    const tExtLibrary& library = Definitions[index];
    if (!library.objbrowserINIpath.isEmpty())
        ObjectsPath = LibrariesDataFolder() + library.objbrowserINIpath;
    if (!library.entriesINIpath.isEmpty())
        EntriesPath = LibrariesDataFolder() + library.entriesINIpath;
    return true;
}

int IndexOfExternalLibrary(const QString& Name) {
    for (size_t i = 0; i < Definitions.size(); ++i)
        if (Definitions[i].libname == Name)
            return int(i);
    return -1;
}

bool IsFrameworkEnabled(const QString& Name) {
    // Asked anew at each merge but not between merges, so a changed switch shows only after
    // UnloadExternalLibrary has emptied the entries concerned.
    return Hooks.IsFrameworkEnabled && Hooks.IsFrameworkEnabled(Name);
}

void UnloadExternalLibrary(const QString& Name) {
    const int index = IndexOfExternalLibrary(Name);
    if (index < 0)
        return;
    // Entries are chosen by the library's type, not by whether they hold its items, because a
    // library just switched on is in none of them yet.
    const QString type = Definitions[index].documentType;
    for (tLoadedExtLibrary& entry : LoadedEntries)
        if (DocTypeNames(entry.DocTypes).contains(type))
            EmptyEntry(entry);
}

// The loaders for plain and JavaScript items append, so call this only while itemsFetched is
// false, as MergeEntry does; a second call would double them.
void FetchLibraryItems(tExtLibrary& Library) {
    const QString file = Library.entriesINIpath.isEmpty()
                             ? QString()
                             : LibrariesDataFolder() + Library.entriesINIpath;
    const QString type = Library.documentType.toLower();
    if (type == QLatin1String("javascript")) {
        // The item file is read twice: here for the JavaScript items, then for the sections that
        // name a CSS or HTML kind.
        LoadJsItemsFromIni(Library.jsItems, file, Library.libname);
        LoadDefaultItemsFromIni(Library.defaultItems, file, true);
    } else if (type == QLatin1String("php")) {
        LoadPhpItemsFromIndex(Library.phpItems, false, Library.libname);
        LoadDefaultItemsFromIni(Library.defaultItems, file, true);
    } else {
        LoadDefaultItemsFromIni(Library.defaultItems, file, false);
    }
    // Set even when the file was missing or empty, so it is not tried again until the definitions
    // are reloaded or FreeLibraryItems resets the flag.
    Library.itemsFetched = true;
}

void LoadDefaultItemsFromIni(TDefaultACItems& Items, const QString& IniPath, bool TypedOnly) {
    if (IniPath.isEmpty())
        return;
    QString key, value;
    for (const TIniSection& section : ReadIniSections(IniPath)) {
        TDefaultACItem item;
        QString names;
        bool hasNames = false;
        bool known = false;
        for (const QString& line : section.Lines) {
            SplitKeyLine(line, key, value);
            if (key == QLatin1String("ittype")) {
                item.itType = DefKindOf(value);
                known = true;
            } else if (key == QLatin1String("s1") || key == QLatin1String("name")) {
                item.itName = value;
                known = true;
            } else if (key == QLatin1String("s2") || key == QLatin1String("description")) {
                item.description = value;
                known = true;
            } else if (key == QLatin1String("s2,") || key == QLatin1String("names")) {
                // The comma in "s2," is part of the key, which sets this list apart from the
                // description under "s2".
                names = value;
                hasNames = true;
                known = true;
            }
        }
        if (!known || (TypedOnly && item.itType == ditLibitem))
            continue;
        if (!hasNames) {
            Items.push_back(item);
            continue;
        }
        // Each name becomes an item with the section's kind and description, replacing a single
        // name: "a,,b" gives "a" and "b". Blanks around a name stay, and an empty list adds
        // nothing.
        for (const QString& name : names.split(u',', Qt::SkipEmptyParts)) {
            item.itName = name;
            Items.push_back(item);
        }
    }
}

void LoadJsItemsFromIni(TPArrJsItems& Items, const QString& IniPath, const QString& LibName) {
    if (IniPath.isEmpty())
        return;
    // Remembers where this call's items begin, so that items already in the list do not get a
    // second prefix.
    const size_t first = Items.size();
    for (const TIniSection& section : ReadIniSections(IniPath)) {
        if (section.Name == QLatin1String("Counter"))
            continue;
        ReadJsSection(section.Lines, Items);
    }
    for (size_t i = first; i < Items.size(); ++i) {
        TJsItem& item = *Items[i];
        // The library "Lib" with version "2.1" and the text "Adds a row" gives "[Lib 2.1] - Adds a
        // row"; an empty version leaves "[Lib ] - ".
        item.Text = u'[' + LibName + u' ' + item.VersionNumber + QStringLiteral("] - ") + item.Text;
    }
}

void GetLibraryItems(const QString& ObjectName, const TDocTypeSet& DocTypes,
                     TDefaultACItems& DefaultItems, TPArrJsItems& JsItems, TPhpItems& PhpItems) {
    // Cleared before the test for an empty set, so a caller never sees the items of an earlier
    // request.
    DefaultItems.clear();
    DisposeJsItems(JsItems);
    PhpItems.clear();
    if (DocTypes.IsEmpty())
        return;
    const tLoadedExtLibrary& entry = MergedEntry(DocTypes);
    if (DocTypes.Contains(ldtPHP))
        PhpItems = entry.phpItems;
    if (DocTypes.Contains(ldtJavaScript))
        FilterLibraryJsItems(entry.jsItems, ObjectName, JsItems);
    DefaultItems = entry.defaultItems;
}

const TPhpItems& GetLibraryPhpItems() {
    // Uses the entry for PHP alone, the one GetLibraryItems keeps for that exact set; a set of PHP
    // and HTML has an entry of its own.
    return MergedEntry({ldtPHP}).phpItems;
}

const tLoadedExtLibraryArr& LoadedExternalLibraries() {
    return LoadedEntries;
}

void FreeLibraryItems() {
    for (tExtLibrary& library : Definitions) {
        DisposeJsItems(library.jsItems);
        TPhpItems().swap(library.phpItems);
        TDefaultACItems().swap(library.defaultItems);
        // Without this reset the next merge would take the emptied lists as already fetched and
        // offer nothing.
        library.itemsFetched = false;
    }
    // The entries go completely, not just their items, so references obtained from
    // GetLibraryPhpItems end here.
    LoadedEntries.clear();
    EmptyProjectJsCache();
}
