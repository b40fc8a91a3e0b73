/*
 * Turns the definitions file into completion items and member hints by two separate paths. The
 * loaders read their sections from the file at each call and append items to the caller's list,
 * following the parents as they go. Hints come from one shared index, filled from the file of the
 * first lookup; later lookups use it whatever file they pass, until it is reset. A hint request
 * asks the index first, then climbs the parents named in the file, and at the end adds matching
 * library functions to the text.
 */
#include "language/jsdefinitions.h"

#include "foundation/datafiles.h"
#include "language/codeindexqueries.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

namespace {

// The index reads these sections like those of the types. A line such as "if=expression" has a
// single field, so it leaves no member record there.
const QString ObjectsSection = QStringLiteral("%objects");
const QString InheritanceSection = QStringLiteral("%inheritance");
const QString KeywordsSection = QStringLiteral("%keywords");

// Section and type names compare as the data file compares them.
QString TypeKey(const QString& Name) {
    // The keys of the section, parent and object tables and of the sets that stop cycles are all
    // made here, so "window" and "Window" meet in one entry.
    return Name.toCaseFolded();
}

// A member line split into its name and fields; false for a line without "=".
bool SplitMemberLine(const QString& Line, QString& Name, QStringList& Fields) {
    // The first "=" divides the line, so a later one stays in the fields. After true, Fields has
    // at least one entry, empty for a line like "a=", so callers may read fields[0]. After false,
    // Name and Fields keep what they held.
    const qsizetype eq = Line.indexOf(u'=');
    if (eq < 0)
        return false;
    Name = Line.left(eq);
    Fields = Line.mid(eq + 1).split(u';');
    return true;
}

QString FieldAt(const QStringList& Fields, int Index) {
    // Lines may stop early: a field past the end reads as empty instead of indexing out of range.
    return Index < Fields.size() ? Fields[Index] : QString();
}

// The name of an item up to its parameter list.
QStringView BareName(const QString& Name) {
    // The result is a view into Name, so the string must outlive it and stay unchanged.
    const qsizetype paren = Name.indexOf(u'(');
    return paren < 0 ? QStringView(Name) : QStringView(Name).left(paren);
}

// The hint index: every section's member lines that can give a hint, the parents, the global
// objects, and the record each member name alone stands for.
class THintIndex {
public:
    // The order of the passes matters: the last one asks IsOwner and WalkChain, which need the
    // sections, the parents and the objects already in place.
    explicit THintIndex(const TCustomDataFile& File) {
        QStringList sections;
        File.ReadSections(sections);
        QStringList lines;
        for (const QString& section : std::as_const(sections)) {
            const QString key = TypeKey(section);
            if (FSectionByKey.contains(key))
                continue; // the file reads the first section of a name
            File.ReadSectionValues(section, lines);
            TSection s;
            s.Name = section;
            s.Lines = lines;
            QString name;
            QStringList fields;
            for (int i = 0; i < int(lines.size()); ++i) {
                // At least three fields are required because MakeRecord reads fields[2] unchecked.
                // When a section repeats a member, its first line is kept.
                if (!SplitMemberLine(lines[i], name, fields) || fields.size() <= 2 ||
                    s.Members.contains(name))
                    continue;
                s.Members.insert(name, i);
                s.Order.push_back(i);
            }
            // The size before the push is the index the new section is about to get.
            FSectionByKey.insert(key, int(FSections.size()));
            FSections.push_back(std::move(s));
        }
        File.ReadSectionValues(InheritanceSection, lines);
        for (const QString& line : std::as_const(lines)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString key = TypeKey(line.left(eq));
            // With several lines for one type the first parent stays.
            if (!FParents.contains(key))
                FParents.insert(key, line.mid(eq + 1));
        }
        File.ReadSectionValues(ObjectsSection, lines);
        for (const QString& line : std::as_const(lines))
            FObjects.insert(TypeKey(line));
        // "." + member: the nearest record of each global object, the object read last
        // winning.
        for (int owner = 0; owner < int(FSections.size()); ++owner) {
            if (!IsOwner(owner))
                continue;
            WalkChain(owner, [&](int Section) {
                const TSection& s = FSections[size_t(Section)];
                for (const int line : s.Order) {
                    const QString name = MemberName(s.Lines[line]);
                    // A walk visits the nearest type first, so a record with the same owner is
                    // nearer and stays, while one left by an earlier owner is replaced. If A and
                    // its parent B both have "x", A keeps its own "x" until a later global object
                    // with an "x" takes the entry.
                    auto it = FDot.find(name);
                    if (it == FDot.end())
                        FDot.insert(name, {owner, Section, line});
                    else if (it->Owner != owner)
                        *it = {owner, Section, line};
                }
                // Never stops the walk early: the ancestors may add members that the nearer types
                // lack.
                return false;
            });
        }
    }

    // The record of Member on the global object Type (with its ancestors); an empty Type gives
    // the record of the member alone.
    bool Find(const QString& Type, const QString& Member, THintLookupRecord& Record) const {
        // Record is written only when the result is true. Type is matched without regard to case,
        // Member exactly.
        if (Type.isEmpty()) {
            const auto it = FDot.constFind(Member);
            if (it == FDot.constEnd())
                return false;
            Record = MakeRecord(*it);
            return true;
        }
        const int owner = FSectionByKey.value(TypeKey(Type), -1);
        // A type can have a section and still fail here because it is not listed as a global
        // object; GetJsMemberHint then goes on to its parents.
        if (owner < 0 || !IsOwner(owner))
            return false;
        bool found = false;
        WalkChain(owner, [&](int Section) {
            const TSection& s = FSections[size_t(Section)];
            const auto it = s.Members.constFind(Member);
            if (it == s.Members.constEnd())
                return false;
            // The owner stays the type that was asked for even when an ancestor holds the line, so
            // the hint shows the asked type in its brackets.
            Record = MakeRecord({owner, Section, *it});
            found = true;
            return true;
        });
        return found;
    }

private:
    struct TSection {
        QString Name;
        QStringList Lines;
        QHash<QString, int> Members; // member name -> its first line with more than two fields
        std::vector<int> Order;      // those lines in file order
    };
    // Positions instead of pointers, because FSections may move its elements while it grows. Owner
    // is where the walk began, Section where the line was found, and Line an index into that
    // section's Lines.
    struct TRef {
        int Owner = 0;
        int Section = 0;
        int Line = 0;
    };

    bool IsOwner(int Section) const {
        return FObjects.contains(TypeKey(FSections[size_t(Section)].Name));
    }

    // Expects a line with "="; the lines listed in Order have passed that test.
    static QString MemberName(const QString& Line) { return Line.left(Line.indexOf(u'=')); }

    // Visit(section index) for Section and each ancestor that has a section, nearest first,
    // until Visit returns true or a type comes round again.
    template <class TVisit> void WalkChain(int Section, TVisit&& Visit) const {
        // The set of visited keys ends a cycle such as A to B to A after one visit to each.
        QSet<QString> seen;
        QString key = TypeKey(FSections[size_t(Section)].Name);
        while (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            // A type without a section is not visited, but its parent is still followed. A type
            // without a parent gives an empty key, which ends the loop.
            const int s = FSectionByKey.value(key, -1);
            if (s >= 0 && Visit(s))
                return;
            key = TypeKey(FParents.value(key));
        }
    }

    // Splits the stored line again. For "foo=1;0;(a);;;Number;text" and the owner Bar, the hint is
    // "foo(a)", CR LF, "[Bar] text Returns: Number", and RetType is "Number".
    THintLookupRecord MakeRecord(const TRef& Ref) const {
        QString name;
        QStringList fields;
        SplitMemberLine(FSections[size_t(Ref.Section)].Lines[Ref.Line], name, fields);
        THintLookupRecord record;
        record.RetType = FieldAt(fields, 5);
        record.Hint = name + fields[2] + QStringLiteral("\r\n[") +
                      FSections[size_t(Ref.Owner)].Name + QStringLiteral("] ") +
                      FieldAt(fields, 6) + QStringLiteral(" Returns: ") + record.RetType;
        return record;
    }

    std::vector<TSection> FSections;
    QHash<QString, int> FSectionByKey;
    QHash<QString, QString> FParents;
    QSet<QString> FObjects;
    QHash<QString, TRef> FDot;
};

// Holds null until the first build and again after a reset.
std::unique_ptr<THintIndex>& HintIndex() {
    static std::unique_ptr<THintIndex> index;
    return index;
}

const THintIndex& BuiltHintIndex(const TCustomDataFile& File) {
    // Must come before the dereference, since the pointer may still be null. The reference
    // returned is valid until ResetJsHintCache.
    BuildJsHintCache(File);
    return *HintIndex();
}

} // namespace

void LoadJsObjectMembers(const TCustomDataFile& File, const QString& Section, TPArrJsItems& Items,
                         bool Inherited) {
    // The names Items holds, for the inherited members a type's own ones hide (views into
    // the names of the items, which stay where they are while Items grows).
    QSet<QStringView> taken;
    // Counts the items already noted, so each call looks only at those added since the last one.
    size_t noted = 0;
    const auto noteTaken = [&] {
        for (; noted < Items.size(); ++noted)
            if (Items[noted])
                taken.insert(BareName(Items[noted]->Name));
    };
    QSet<QString> seen;
    QString section = Section;
    bool inherited = Inherited;
    QStringList lines;
    for (;;) {
        seen.insert(TypeKey(section));
        const bool objects = section == ObjectsSection;
        // Applies to inherited members only: the same interface loaded directly as the starting
        // type keeps its bold marks.
        const bool plain = inherited && IsDomBaseInterface(section);
        File.ReadSectionValues(section, lines);
        // Noted before the section is read, so the members of one section do not hide one another,
        // while those of nearer types do.
        if (inherited)
            noteTaken();
        for (const QString& line : std::as_const(lines)) {
            QString name;
            QStringList fields;
            if (objects) {
                name = line;
                // One empty field makes the kind match none of the codes below, so the item
                // becomes an object.
                fields = QStringList{QString()};
            } else if (!SplitMemberLine(line, name, fields)) {
                name = line;
                fields = QStringList{QString()};
            }
            if (name.contains(u'%'))
                continue;
            if (inherited && taken.contains(QStringView(name)))
                continue;
            auto item = std::make_unique<TJsItem>();
            const QString kind = fields[0];
            item->ItemType = kind == u"0"   ? jitBuiltInProperty
                             : kind == u"1" ? jitBuiltInFunc
                             : kind == u"2" ? jitBuiltInEvent
                                            : jitBuiltInObj;
            if (!plain && FieldAt(fields, 1) == u"1")
                item->Formatting = QStringLiteral("#BOLD#");
            item->Name = name;
            // The name grows from "foo" to "foo(a)", which is why the taken names are cut at the
            // parenthesis before they are compared.
            if (item->ItemType == jitBuiltInFunc && fields.size() >= 3)
                item->Name += fields[2];
            if (fields.size() >= 6)
                item->Text = u'%' + fields[5] + u'%';
            Items.push_back(std::move(item));
        }
        if (objects)
            return;
        const QString parent = File.ReadString(InheritanceSection, section);
        // Besides a missing parent, a type already loaded ends the walk, as otherwise a cycle
        // would append its members forever.
        if (parent.isEmpty() || seen.contains(TypeKey(parent)))
            return;
        section = parent;
        inherited = true;
    }
}

void LoadJsKeywords(const TCustomDataFile& File, bool ExpressionOnly, TPArrJsItems& Items) {
    QStringList lines;
    File.ReadSectionValues(KeywordsSection, lines);
    for (const QString& line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        // A keyword without "=" has no class: it is listed in the full set but not among the
        // expression keywords.
        if (name.isEmpty() || (ExpressionOnly && (eq < 0 || line.mid(eq + 1) != u"expression")))
            continue;
        auto item = std::make_unique<TJsItem>();
        item->Name = name;
        item->Text = name;
        item->ItemType = jitKeyword;
        item->Formatting = QStringLiteral("#BOLD#");
        Items.push_back(std::move(item));
    }
}

void AddLibraryJsItems(const QString& ObjectName, TPArrJsItems& Items) {
    GetLibJsItems(0, Items, ObjectName);
}

bool IsDomBaseInterface(const QString& Name) {
    return Name == u"Node" || Name == u"HTMLElement" || Name == u"Element" ||
           Name == u"EventTarget" || Name == u"CharacterData";
}

void BuildJsHintCache(const TCustomDataFile& File) {
    // An existing index is kept as it is, and File is then not read.
    if (!HintIndex())
        HintIndex() = std::make_unique<THintIndex>(File);
}

void ResetJsHintCache() {
    HintIndex().reset();
}

bool FindJsHintRecord(const TCustomDataFile& File, const QString& ObjectType, const QString& Member,
                      THintLookupRecord& Record) {
    return BuiltHintIndex(File).Find(ObjectType, Member, Record);
}

bool GetJsMemberHint(const TCustomDataFile& File, const QString& ObjectType, const QString& Member,
                     QString& Hint) {
    // Hint serves both as input and as output, so the object expression has to be copied before
    // the text is cleared.
    const QString libObject = Hint;
    Hint.clear();
    if (Member.isEmpty())
        return false;
    const THintIndex& index = BuiltHintIndex(File);
    THintLookupRecord record;
    bool found = index.Find(ObjectType, Member, record);
    QSet<QString> seen{TypeKey(ObjectType)};
    QString type = ObjectType;
    // The index has already searched the ancestors of a global object. This climb serves a type
    // that is not one itself but has a global object further up, whose name then stands in the
    // hint. An empty type skips the loop.
    while (!found && !type.isEmpty()) {
        type = JsParentType(File, type);
        if (type.isEmpty() || seen.contains(TypeKey(type)))
            break;
        seen.insert(TypeKey(type));
        found = index.Find(type, Member, record);
    }
    if (found)
        Hint = record.Hint;

    TPArrJsItems library;
    GetLibJsItems(0, library, libObject);
    // The parenthesis makes the match cover the whole name: "get(" does not fit "getAll(x)".
    const QString prefix = Member + u'(';
    for (const PTJsItem& item : library) {
        if (!item || item->IsRef ||
            (item->ItemType != jitExtFunction && item->ItemType != jitExtMethod) ||
            !item->Name.startsWith(prefix))
            continue;
        // Separates the entries, and leaves no blank line at the top when the index gave nothing.
        if (!Hint.isEmpty())
            Hint += QStringLiteral("\r\n");
        Hint += item->Name + QStringLiteral("\r\n") + item->Text.trimmed() +
                QStringLiteral(" Returns: ") + item->ObjClass;
        found = true;
    }
    return found;
}

QString JsParentType(const TCustomDataFile& File, const QString& Type) {
    return Type.isEmpty() ? QString() : File.ReadString(InheritanceSection, Type);
}

bool JsTypeSectionExists(const TCustomDataFile& File, const QString& Type) {
    if (Type.isEmpty())
        return false;
    QStringList sections;
    File.ReadSections(sections);
    for (const QString& section : std::as_const(sections))
        if (section.compare(Type, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
