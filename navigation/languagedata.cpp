/*
 * Sorts a data set's name into a kind, finds its definition file, and builds the object and member
 * trees from that file or from the code index. GetDataKind decides first, and DefinitionFileOf and
 * IsIndexLibrary build on its answer. The file loaders read sections of "name=value" lines through
 * SectionLines, NameOf and ValueOf; the two index loaders go through LibraryIndexItems instead.
 * Loaders append to Root and do not clear it, so the caller passes an empty one. Node texts made
 * by an object loader can carry marks, such as the ".." that LoadPhpMembers takes off again.
 */
#include "navigation/languagedata.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "language/codeindexqueries.h"
#include "language/extlibraries.h"
#include "language/markupdefs.h"
#include "shell/appfolders.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

QString DataFolder() {
    return ProgramFolder() + QStringLiteral("data/");
}

// The name of a "name=value" line, and its value.
QString NameOf(const QString& Line) {
    // Only the first "=" divides the line: "a=b=c" has the name "a" and the value "b=c". A line
    // without "=" is all name, and ValueOf then returns an empty text.
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? Line : Line.left(eq);
}

QString ValueOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

QStringList SectionLines(const TMemDataFile& File, const QString& Section) {
    QStringList lines;
    File.ReadSectionValues(Section, lines);
    return lines;
}

// Sorts pairs of text and old position, not the nodes themselves, then hands the old positions in
// their new sequence to PermuteChildren. Children "b", "A" give the order 1, 0. The stable sort
// keeps names that differ only in letter case as they stood. Each child's own level follows by
// recursion.
void SortLevel(TMirrorNode* Node) {
    std::vector<std::pair<QString, int>> keys;
    for (int i = 0; i < Node->ChildCount(); ++i)
        keys.emplace_back(Node->Child(i)->Info.Text, i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& A, const auto& B) {
        return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
    });
    std::vector<int> order;
    for (const auto& k : keys)
        order.push_back(k.second);
    Node->PermuteChildren(order);
    for (int i = 0; i < Node->ChildCount(); ++i)
        SortLevel(Node->Child(i));
}

// The library's own items of the code index, the library taken in for this request.
void LibraryIndexItems(const QString& Name, quint16 Mask, bool GlobalOnly, const QString& Class,
                       TPhpItems& Items) {
    // Cleared before the lookup, so an unknown library gives an empty list and not the caller's
    // earlier items.
    Items.clear();
    const int index = IndexOfExternalLibrary(Name);
    if (index < 0)
        return;
    ExternalLibraries()[size_t(index)].TempEnabled = true;
    TPhpItems all;
    GetLibItemsPHP(Mask, all, GlobalOnly, Class, false, true);
    // The code index names an item's library in brackets.
    const QString library = u'[' + Name + u']';
    // The result is narrowed to the one library by its name, with or without the brackets. This
    // comparison minds letter case.
    for (TPhpItem& item : all)
        if (item.LibName == library || item.LibName == Name)
            Items.push_back(std::move(item));
}

} // namespace

// The built-in names are tested before the library list, so a library called "PHP" would still
// count as dkPhp. The built-in names are compared in lower case, while the library lookup gets the
// name as the caller wrote it. The two paths it fills are dropped here; only its result matters.
TDataKind GetDataKind(const QString& Name) {
    const QString name = Name.toLower();
    if (name == QLatin1String("asp") || name == QLatin1String("javascript common") ||
        name == QLatin1String("javascript complete"))
        return dkScript;
    for (const char* markup : {"html 4.01", "html 5", "xhtml 1.0", "xhtml 1.1", "wml 1.1"})
        if (name == QLatin1String(markup))
            return dkMarkup;
    if (name == QLatin1String("php"))
        return dkPhp;
    QString objects, entries;
    if (!Name.isEmpty() && GetLibraryIniPaths(Name, objects, entries))
        return dkLibrary;
    return dkNone;
}

QStringList LanguageBrowserSets() {
    QStringList sets;
    const QString list = DataFolder() + QStringLiteral("mldefs/markup.dat");
    if (QFileInfo(list).isFile()) {
        // An unreadable list offers no markup sets.
        const QString text = TryLoadTextFile(list);
        // Trimming also takes off the "\r" of Windows line ends. The names are not checked against
        // GetDataKind: a markup name added to the list file must be added there too, or it is not
        // treated as markup.
        for (const QString& line : text.split(u'\n')) {
            const QString name = line.trimmed();
            if (!name.isEmpty())
                sets << name;
        }
    }
    sets << QStringLiteral("JavaScript Common") << QStringLiteral("JavaScript Complete")
         << QStringLiteral("PHP");
    ListExternalLibraries(sets, true);
    return sets;
}

QString DefinitionFileOf(const QString& Name) {
    switch (GetDataKind(Name)) {
    case dkMarkup:
        // The name enters the path in the caller's letter case, though the kind was found without
        // regard to it.
        return DataFolder() + QStringLiteral("mldefs/") + Name + QStringLiteral(".ini");
    case dkScript:
        // Both JavaScript sets share one file. What sets them apart is the Common flag of
        // LoadScriptObjects, which picks the list of objects.
        return DataFolder() + (Name.compare(QLatin1String("ASP"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("asp.ini")
                                   : QStringLiteral("javascr.ini"));
    case dkPhp:
        return DataFolder() + QStringLiteral("phpobj.ini");
    case dkLibrary: {
        QString objects, entries;
        GetLibraryIniPaths(Name, objects, entries);
        return objects;
    }
    default:
        return QString();
    }
}

// Goes by the file name alone, whatever the folder. The kind is tested first, so for other sets no
// path is worked out.
bool IsIndexLibrary(const QString& Name) {
    return GetDataKind(Name) == dkLibrary &&
           QFileInfo(DefinitionFileOf(Name))
                   .fileName()
                   .compare(QLatin1String("libraries.sqlite"), Qt::CaseInsensitive) == 0;
}

// ---- object trees -------------------------------------------------------------------------------

void LoadMarkupTags(const TMemDataFile& File, TMirrorNode* Root) {
    for (const QString& line : SectionLines(File, QStringLiteral("%tags"))) {
        const QString tag = NameOf(line).trimmed();
        if (tag.isEmpty())
            continue;
        // The tag keeps its listed spelling in the tree, but its section is looked up in lower
        // case. Without a "%endtag" entry the default 0 gives image 5.
        const bool endTag = File.ReadInteger(tag.toLower(), QStringLiteral("%endtag"), 0) >= 1;
        Root->AddChild(tag, endTag ? 4 : 5);
    }
}

void LoadScriptObjects(const TMemDataFile& File, bool Common, TMirrorNode* Root) {
    TMirrorNode* objects = Root->AddChild(QStringLiteral("Objects"), 0);
    const QString list = Common ? QStringLiteral("%objects_common") : QStringLiteral("%objects");
    for (const QString& line : SectionLines(File, list)) {
        const QString name = NameOf(line).trimmed();
        if (name.isEmpty())
            continue;
        // The shift by one keeps image 0 for the group nodes: a "%type" of 2 shows image 3, and a
        // missing one shows image 1.
        objects->AddChild(name, File.ReadInteger(name, QStringLiteral("%type"), 0) + 1);
    }
    // These nodes stand beside "Objects", not under it. Their members are meant for the flat form
    // of LoadScriptMembers.
    for (const QString& line : SectionLines(File, QStringLiteral("%SimpleSections"))) {
        const QString name = NameOf(line).trimmed();
        if (!name.isEmpty())
            Root->AddChild(name, 0);
    }
}

void LoadPhpObjects(const TMemDataFile& File, TMirrorNode* Root) {
    TMirrorNode* objects = Root->AddChild(QStringLiteral("Objects"), 0);
    for (const QString& line : SectionLines(File, QStringLiteral("%objects"))) {
        const QString name = NameOf(line).trimmed();
        if (name.isEmpty())
            continue;
        // The ".." becomes part of the node's text, so code that uses the text as a name has to
        // drop it, as LoadPhpMembers does.
        objects->AddChild(File.SectionExists(name) ? name + QStringLiteral("..") : name, 1);
    }
}

void LoadLibraryFileTree(const TMemDataFile& File, const QString& Name, TMirrorNode* Root,
                         bool& Expand) {
    const QStringList categories = SectionLines(File, QStringLiteral("%categories"));
    const QStringList classes = SectionLines(File, QStringLiteral("%classes"));
    const QStringList functions = SectionLines(File, QStringLiteral("%functions"));
    QHash<QString, QString> parents;
    // All parents are gathered before a node is made, so a category may be listed ahead of its
    // parent.
    for (const QString& line : categories)
        parents.insert(NameOf(line).trimmed(), ValueOf(line).trimmed());
    QHash<QString, TMirrorNode*> made;
    // A category under its listed parent (made first when needed); a parent the list does not
    // name, or a cycle, puts it at the top.
    std::function<TMirrorNode*(const QString&, int)> category = [&](const QString& C, int Depth) {
        // A category may already exist because an earlier line needed it as a parent; its node is
        // then reused.
        if (TMirrorNode* n = made.value(C))
            return n;
        const QString parent = parents.value(C);
        TMirrorNode* under = Root;
        if (!parent.isEmpty() && parent != C && parents.contains(parent) && Depth < 64)
            under = category(parent, Depth + 1);
        TMirrorNode* n = under->AddChild(C, 0);
        made.insert(C, n);
        return n;
    };
    for (const QString& line : categories) {
        const QString c = NameOf(line).trimmed();
        if (!c.isEmpty())
            category(c, 0);
    }
    for (const QString& line : classes) {
        const QString c = NameOf(line).trimmed();
        if (c.isEmpty())
            continue;
        // A class without a category, or with one that was not made above, goes to the top level.
        TMirrorNode* under = made.value(ValueOf(line).trimmed(), Root);
        under->AddChild(c, 1);
    }
    if (!functions.isEmpty())
        Root->AddChild(Name + QStringLiteral(" functions"), 0);
    // Sorting comes after the functions node is added, so that node takes its alphabetical place
    // among the categories and need not be last.
    SortLevel(Root);
    // Counts lines, not nodes: 199 lines open the whole tree, 200 do not.
    Expand = categories.size() + classes.size() + functions.size() < 200;
}

void LoadLibraryIndexTree(const QString& Name, TMirrorNode* Root, bool& Expand) {
    UnloadExternalLibrary(Name);
    TPhpItems items;
    // The mask has one bit per item type. Functions are asked for only to learn whether there are
    // any; LoadLibraryIndexMembers fetches them by name later.
    LibraryIndexItems(Name, quint16((1u << pitClass) | (1u << pitFunction)), true, QString(),
                      items);
    QStringList classes;
    bool functions = false;
    for (const TPhpItem& item : items) {
        if (item.ItemType == pitClass)
            classes << item.Name;
        else if (item.ItemType == pitFunction)
            functions = true;
    }
    // A class the index returns more than once gets one node. Names that differ in letter case
    // count as different and both stay.
    classes.removeDuplicates();
    std::sort(classes.begin(), classes.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    if (!classes.isEmpty()) {
        TMirrorNode* node = Root->AddChild(Name + QStringLiteral(" classes"), 0);
        for (const QString& c : std::as_const(classes))
            node->AddChild(c, 1);
    }
    if (functions)
        Root->AddChild(Name + QStringLiteral(" functions"), 0);
    Expand = classes.size() < 3000;
}

// ---- member trees -------------------------------------------------------------------------------

void LoadTagAttributes(const TMemDataFile& File, const QString& Tag, TMirrorNode* Root) {
    QStringList lines = SectionLines(File, Tag.toLower());
    // Includes are expanded before the sort, so that the attributes they bring in are put in order
    // along with the tag's own.
    ExpandTagDefIncludes(File, lines);
    SortEventAttributesLast(lines);
    for (const QString& line : std::as_const(lines)) {
        const QString name = NameOf(line);
        // Names with "%" are settings of the section, such as "%endtag", not attributes.
        if (name.isEmpty() || name.contains(u'%'))
            continue;
        QString expanded;
        const int type = GetAttrValueType(File, ValueOf(line), 0, expanded);
        Root->AddChild(StripAttrDefFlags(name).trimmed(), type == 1 ? 4 : type == 2 ? 1 : 3);
    }
}

// Compares with exact letter case. LoadScriptMembers asks this about parents only, so an object of
// one of these names still lists its own members when it is chosen itself.
bool IsHiddenScriptAncestor(const QString& Object) {
    for (const char* name : {"Node", "HTMLElement", "Element", "EventTarget", "CharacterData"})
        if (Object == QLatin1String(name))
            return true;
    return false;
}

void LoadScriptMembers(const TMemDataFile& File, const QString& Object, bool Simple,
                       TMirrorNode* Root) {
    TMirrorNode* properties = nullptr;
    TMirrorNode* methods = nullptr;
    TMirrorNode* events = nullptr;
    if (!Simple) {
        properties = Root->AddChild(QStringLiteral("Properties"), 0);
        methods = Root->AddChild(QStringLiteral("Methods"), 0);
        events = Root->AddChild(QStringLiteral("Events"), 0);
    }
    QString object = Object;
    QStringList seen;
    // Climbs from the object to its ancestors, one section per round. The list of names already
    // seen ends the climb if "%inheritance" leads back to one of them.
    while (!object.isEmpty() && !seen.contains(object)) {
        seen << object;
        for (const QString& line : SectionLines(File, object)) {
            const QString name = NameOf(line);
            const QString code = ValueOf(line);
            // The code is read by position: the first character is the kind, the third hides the
            // member when it is "0". So "100" is hidden, "101" is a method, and "10" is too short
            // to be hidden.
            if (name.isEmpty() || name.contains(u'%') || (code.size() > 2 && code[2] == u'0'))
                continue;
            const QChar kind = code.isEmpty() ? QChar() : code[0];
            TMirrorNode* group = Simple         ? Root
                                 : kind == u'1' ? methods
                                 : kind == u'2' ? events
                                                : properties;
            // Kind "0" is a property, as completion reads the file, as is any other kind
            // that is no method or event (objects).
            const int image = kind == u'1' ? 2 : kind == u'2' ? 3 : 1;
            group->AddChild(name, image);
        }
        const QString parent = File.ReadString(QStringLiteral("%inheritance"), object).trimmed();
        if (parent.isEmpty() || IsHiddenScriptAncestor(parent))
            break;
        object = parent;
    }
    if (!Simple) {
        // Runs from the last group to the first, because a deletion shifts the groups behind it.
        // If only "Methods" has members, "Events" goes at 2, "Methods" stays at 1 and "Properties"
        // goes at 0.
        for (int i = Root->ChildCount() - 1; i >= 0; --i)
            if (Root->Child(i)->ChildCount() == 0)
                Root->DeleteChildren(i, 1);
    }
}

void LoadPhpMembers(const TMemDataFile& File, const QString& Name, TMirrorNode* Root) {
    QString name = Name;
    if (name.endsWith(QLatin1String("..")))
        name.chop(2);
    QStringList keys;
    File.ReadSection(name, keys);
    for (const QString& key : std::as_const(keys))
        if (!key.isEmpty())
            Root->AddChild(key, 2);
}

void LoadLibraryFileMembers(const TMemDataFile& File, const QString& Class, bool Functions,
                            TMirrorNode* Root) {
    // A vector keeps the groups in file order, which the fallback to the first group below relies
    // on.
    std::vector<std::pair<QString, TMirrorNode*>> groups; // kind -> group
    for (const QString& line : SectionLines(File, QStringLiteral("%entrytypes"))) {
        const QString caption = NameOf(line).trimmed();
        if (!caption.isEmpty())
            groups.emplace_back(ValueOf(line).trimmed(), Root->AddChild(caption, 0));
    }
    const QStringList members =
        SectionLines(File, Functions ? QStringLiteral("%Functions") : Class);
    for (const QString& line : members) {
        const QString name = NameOf(line).trimmed();
        if (name.isEmpty() || name.contains(u'%'))
            continue;
        const QString kind = ValueOf(line).trimmed();
        // A member of an unlisted kind falls into the first group, or directly under Root when
        // "%entrytypes" gave no groups.
        TMirrorNode* under = groups.empty() ? Root : groups.front().second;
        for (const auto& [k, group] : groups)
            if (k == kind) {
                under = group;
                break;
            }
        bool number = false;
        // The image is looked up by kind. A missing or non-numeric entry fails the conversion and
        // gives image 1.
        int image = File.ReadString(QStringLiteral("%icons"), kind).trimmed().toInt(&number);
        if (!number)
            image = 1;
        under->AddChild(name, image);
    }
}

void LoadLibraryIndexMembers(const QString& Name, const QString& Class, bool Functions,
                             TMirrorNode* Root) {
    TMirrorNode* variables = Root->AddChild(QStringLiteral("Variables"), 0);
    TMirrorNode* functions = Root->AddChild(QStringLiteral("Functions"), 0);
    Root->AddChild(QStringLiteral("Constants"), 0);
    TPhpItems items;
    if (Functions)
        LibraryIndexItems(Name, quint16(1u << pitFunction), true, QString(), items);
    else
        LibraryIndexItems(Name,
                          quint16((1u << pitFunction) | (1u << pitVariable) | (1u << pitProperty)),
                          false, Class, items);
    // Sorting the whole list before it is split leaves each group in alphabetical order. Items of
    // the same name keep the order the index gave.
    std::stable_sort(items.begin(), items.end(), [](const TPhpItem& A, const TPhpItem& B) {
        return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
    });
    for (const TPhpItem& item : items) {
        TTreeNodeInfo info;
        info.Text = item.Name;
        if (item.ItemType == pitFunction) {
            info.ImageIndex = 2;
            // The first line is the signature, or the bare name without one. Contents "f($a)",
            // description "Adds." and return type "int" give the three lines "f($a)", "Adds." and
            // "Returns: int".
            info.Hint = (item.Contents.isEmpty() ? item.Name : item.Contents) + u'\n' +
                        item.Description.trimmed();
            if (!item.Returns.isEmpty() && item.Returns != QLatin1String("void"))
                info.Hint += QStringLiteral("\nReturns: ") + item.Returns;
            functions->AddChild(std::make_unique<TMirrorNode>(std::move(info)));
        } else {
            info.ImageIndex = 1;
            info.Hint = item.Name + u'\n' + item.Description.trimmed();
            variables->AddChild(std::make_unique<TMirrorNode>(std::move(info)));
        }
    }
}
