#include "language/phpmembers.h"

#include "language/contextchars.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "language/codeindexqueries.h"
#include "language/extlibraries.h"
#include "language/phpdeclarations.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

using namespace ContextChars;

namespace {

// The read-only property every case of an enum has ("$name", and "$value" of a backed one).
TPhpItem EnumProperty(const QString& Name, const QString& Type, const QString& Enum) {
    TPhpItem item;
    item.Name = Name;
    item.ItemType = pitProperty;
    item.ItemScope = pscPublic;
    item.ClassName = Enum;
    item.Returns = Type;
    return item;
}

bool IsClassMember(const TPhpItem& Item) {
    return Item.ItemType == pitFunction || Item.ItemType == pitProperty ||
           Item.ItemType == pitConstant;
}

// Type names that name no class: the scalar types and PHP's other built-in and pseudo types.
bool IsNonClassTypeName(const QString& Type) {
    static const QSet<QString> names = {
        QStringLiteral("void"),     QStringLiteral("int"),     QStringLiteral("mixed"),
        QStringLiteral("string"),   QStringLiteral("array"),   QStringLiteral("bool"),
        QStringLiteral("float"),    QStringLiteral("null"),    QStringLiteral("false"),
        QStringLiteral("true"),     QStringLiteral("object"),  QStringLiteral("callable"),
        QStringLiteral("iterable"), QStringLiteral("never"),   QStringLiteral("resource"),
        QStringLiteral("integer"),  QStringLiteral("boolean"), QStringLiteral("double")};
    return IsScalarType(Type) || names.contains(Type.toLower());
}

// The documentation of a member that says it is its parent's.
bool IsInheritDocMarker(const QString& Description) {
    return Description.compare(QLatin1String("{@inheritdoc}"), Qt::CaseInsensitive) == 0;
}

bool IsSelfClassWord(const QString& Name) {
    return SameName(Name, QStringLiteral("self")) || SameName(Name, QStringLiteral("static"));
}

// The class names of a type: a union or intersection ("/", "|", "&") split, each without a
// nullable mark or leading backslash.
QStringList SplitPhpTypeNames(const QString& Type) {
    QStringList names;
    QString part;
    auto flush = [&] {
        QString name = part.trimmed();
        if (name.startsWith(u'?'))
            name.remove(0, 1);
        if (name.startsWith(u'\\'))
            name.remove(0, 1);
        if (!name.isEmpty())
            names << name;
        part.clear();
    };
    for (const QChar c : Type) {
        if (c == u'/' || c == u'|' || c == u'&')
            flush();
        else
            part += c;
    }
    flush();
    return names;
}

// The class a declared return or property type leads to: of a union, the first part that
// names a class (else the last part); "self", "static" and "$this" stand for Current. Empty
// for a scalar type or no type.
QString ClassOfPhpType(const QString& Type, const QString& Current) {
    const QStringList parts = SplitPhpTypeNames(Type);
    if (parts.isEmpty())
        return QString();
    QString chosen = parts.last();
    for (const QString& part : parts)
        if (!IsNonClassTypeName(part)) {
            chosen = part;
            break;
        }
    if (IsSelfClassWord(chosen) || chosen == QLatin1String("$this"))
        return Current;
    if (IsNonClassTypeName(chosen))
        return QString();
    return chosen;
}

// The variable's class noted in an index item: a name starting with "$" marks a plain
// assignment from another variable, not a class.
QString NotedVariableClass(const TPhpItem& Item) {
    return Item.ClassName.startsWith(u'$') ? QString() : Item.ClassName;
}

// One member resolution: the declarations it gathers and the look-ups over them. The
// project index and the code libraries are fetched once, at the first look-up that needs
// them, and searched in place of a copy merged into the document's declarations: a library
// item whose key (kind, name, class) the document holds is passed over, as a merge would.
class TMemberRequest {
public:
    TMemberRequest(const QString& FileName, const TCustomDataFile* PhpObjFile, bool WithFilePaths)
        : FFileName(FileName), FPhpObjFile(PhpObjFile), FWithFilePaths(WithFilePaths),
          FUntitled(FileName.isEmpty() || FileName.startsWith(u'*')) {}

    // The document's declarations (with those merged into them), and its own includes. For a
    // long document Doc holds what the window around the caret declares, and Kept the
    // declarations of the whole document its insight read (searched after Doc, in place).
    TPhpItems Doc;
    const TPhpItems* Kept = nullptr;
    TPhpItems DocIncludes;
    QString Namespace;
    QString ThisClass; // the class of $this

    // The document's lists: Doc, then Kept (or an empty list).
    std::array<const TPhpItems*, 2> DocLists() const {
        static const TPhpItems none;
        return {&Doc, Kept ? Kept : &none};
    }
    // ResolvePhpClassName with the imports of the document's lists.
    void ResolveClassName(QString& Name) const {
        if (!Kept) {
            ResolvePhpClassName(Name, Namespace, Doc);
            return;
        }
        // The whole document's imports, then those the window holds.
        TPhpItems aliases;
        for (const TPhpItems* list : {Kept, &Doc})
            for (const TPhpItem& item : *list)
                if (item.ItemType == pitNamespaceOrClassAlias)
                    aliases.push_back(item);
        ResolvePhpClassName(Name, Namespace, aliases);
    }

    // The project's and the libraries' items, read in place (valid until a query of the code
    // index runs again: LibItems forgets them).
    std::array<const TPhpItems*, 2> Indexed() {
        if (!FProject) {
            FProject = &GetProjectPhpItems();
            FLibrary = &GetLibraryPhpItems();
        }
        return {FProject, FLibrary};
    }
    // The document's items, then those.
    std::array<const TPhpItems*, 4> AllLists() {
        const auto indexed = Indexed();
        const auto doc = DocLists();
        return {doc[0], doc[1], indexed[0], indexed[1]};
    }
    // GetLibItemsPHP with project and library items alike.
    void LibItems(quint16 TypeMask, TPhpItems& Items, const QString& ClassName) {
        FProject = FLibrary = nullptr;
        GetLibItemsPHP(TypeMask, Items, false, ClassName, true, true);
    }

    // The class item named Name: the document's first, then the indexed one; a name without
    // a namespace also finds a class of the namespace at the caret, then one whose last
    // segment it is when only one such class exists.
    const TPhpItem* FindClass(const QString& Name) {
        if (Name.isEmpty())
            return nullptr;
        for (const TPhpItems* list : AllLists())
            if (const TPhpItem* found = FindClassIn(Name, *list))
                return found;
        if (Name.contains(u'\\'))
            return nullptr;
        if (!Namespace.isEmpty())
            if (const TPhpItem* found = FindClass(Namespace + u'\\' + Name))
                return found;
        const TPhpItem* only = nullptr;
        for (const TPhpItems* list : AllLists())
            for (const TPhpItem& item : *list)
                if (item.ItemType == pitClass && item.Name.endsWith(Name, Qt::CaseInsensitive) &&
                    item.Name.size() > Name.size() &&
                    item.Name[item.Name.size() - Name.size() - 1] == u'\\') {
                    if (only && !SameName(only->Name, item.Name))
                        return nullptr;
                    only = &item;
                }
        return only;
    }

    // The name of a class as the declarations spell it (its class item's), or Name itself.
    QString ClassSpelling(const QString& Name) {
        const TPhpItem* cls = FindClass(Name);
        return cls ? cls->Name : Name;
    }

    // The built-in members of a class, read once.
    const TPhpItems* Builtin(const QString& Class) {
        const QString key = Class.toLower();
        auto found = FBuiltin.find(key);
        if (found == FBuiltin.end()) {
            TPhpItems items;
            std::unique_ptr<TPhpItems> listed;
            if (ReadBuiltinClassMembers(Class, FPhpObjFile, items))
                listed = std::make_unique<TPhpItems>(std::move(items));
            found = FBuiltin.emplace(key, std::move(listed)).first;
        }
        return found->second.get();
    }

    // The members of a class with those of its parents and traits, each name once (the
    // nearest declaration wins), as the completion list shows them; Found tells whether the
    // class was found at all.
    const TPhpItems& MembersOf(const QString& Class, bool* Found = nullptr) {
        const QString key = Class.toLower();
        auto cached = FMembers.find(key);
        if (cached == FMembers.end()) {
            auto entry = std::make_unique<TMemberList>();
            entry->Found = Collect(Class, entry->Items, false, nullptr);
            cached = FMembers.emplace(key, std::move(entry)).first;
        }
        if (Found)
            *Found = cached->second->Found;
        return cached->second->Items;
    }

    // The member walk: the classes of ClassName (a type, unions split) with their parents and
    // traits; members go to Items, each member name once. First gets the first class's name.
    // True when any class was found.
    bool Collect(const QString& ClassName, TPhpItems& Items, bool AddClassItems, QString* First) {
        QStringList classes = SplitPhpTypeNames(ClassName);
        // The place in Items of each member given, by name (a property's with its "$").
        QHash<QString, size_t> listed;
        const size_t from = Items.size();
        QString previousExtends;
        bool anyFound = false;
        for (qsizetype n = 0; n < classes.size(); ++n) {
            const QString cls = classes[n];
            if (n == 0 && First)
                *First = ClassSpelling(cls);
            QString extends;
            bool found = false;
            bool enumCases = false;
            auto give = [&](const TPhpItem& Item, const QString& FilePath) {
                if (Item.Name.isEmpty())
                    return; // a closure in a method is no member
                if (Item.ItemType == pitConstant && !Item.Returns.isEmpty() &&
                    SameName(Item.Returns, Item.ClassName))
                    enumCases = true;
                if (n > 0) {
                    if (const auto it = listed.constFind(Item.Name); it != listed.constEnd()) {
                        // An override that defers to its parent's documentation gets it.
                        TPhpItem& nearer = Items[it.value()];
                        if (IsInheritDocMarker(nearer.Description) &&
                            !IsInheritDocMarker(Item.Description))
                            nearer.Description = Item.Description;
                        return;
                    }
                }
                listed.insert(Item.Name, Items.size());
                Items.push_back(Item);
                if (FWithFilePaths && !FilePath.isEmpty() && Items.back().FilePath.isEmpty())
                    Items.back().FilePath = FilePath;
            };
            if (const TPhpItems* builtin = Builtin(cls)) {
                for (const TPhpItem& item : *builtin)
                    give(item, QString());
                found = true;
            } else {
                found = SearchClass(cls, give, AddClassItems ? &Items : nullptr, extends);
            }
            if (!found)
                continue;
            anyFound = true;
            // An enum: every case has its name, a backed enum's its value too; the static
            // methods PHP gives enums are those of its built-in interfaces.
            const TPhpItem* declared = FindClass(cls);
            const QString backing = declared ? declared->Returns : QString();
            if (enumCases || !backing.isEmpty() || (declared && declared->ItemScope == pscEnum)) {
                const QString owner = declared ? declared->Name : cls;
                give(EnumProperty(QStringLiteral("$name"), QStringLiteral("string"), owner),
                     QString());
                if (!backing.isEmpty())
                    give(EnumProperty(QStringLiteral("$value"), backing, owner), QString());
                const QString builtin =
                    backing.isEmpty() ? QStringLiteral("UnitEnum") : QStringLiteral("BackedEnum");
                if (std::none_of(classes.begin(), classes.end(),
                                 [&](const QString& C) { return SameName(C, builtin); }))
                    classes << builtin;
            }
            if (extends.isEmpty() || extends == previousExtends)
                continue;
            previousExtends = extends;
            for (const QString& part : extends.split(u',')) {
                const QString parent = part.trimmed();
                if (parent.isEmpty())
                    continue;
                const bool known =
                    std::any_of(classes.begin(), classes.end(),
                                [&](const QString& C) { return SameName(C, parent); });
                if (!known)
                    classes << parent;
            }
        }
        InheritInterfaceDocs(classes, Items, from);
        return anyFound;
    }

    // The interfaces Class implements (an interface: those it extends), as its declaration
    // says: a class item the index gave is read again from its file, which the index keeps
    // without them.
    QStringList InterfacesOf(const QString& Class) {
        const TPhpItem* cls = FindClass(Class);
        for (const TReadFile& file : FFiles)
            if (!cls)
                cls = FindClassIn(Class, file.Items);
        if (!cls)
            return {};
        if (cls->ClassImplements.isEmpty() && !cls->FilePath.isEmpty() && !FUntitled) {
            const QString path = IndexPathFromPortable(cls->FilePath);
            if (!FRead.contains(path) && QFileInfo(path).isFile()) {
                FRead.insert(path);
                TReadFile file;
                file.Path = path;
                const QString text = SafeLoadTextFile(path);
                QString varClass;
                ParsePhpSource(text, false, false, false, true, true, -1, QString(), varClass, 1,
                               file.Items);
                FFiles.push_back(std::move(file));
                if (const TPhpItem* read = FindClassIn(Class, FFiles.back().Items))
                    cls = read;
            }
        }
        QStringList names;
        for (const QString& part : cls->ClassImplements.split(u',', Qt::SkipEmptyParts))
            names.append(part.trimmed());
        return names;
    }

    // Members from From on whose documentation is their parent's ("{@inheritdoc}") and whom no
    // parent class documented: the interfaces of the classes walked (and the interfaces
    // those extend) give it.
    void InheritInterfaceDocs(const QStringList& Classes, TPhpItems& Items, size_t From) {
        QHash<QString, size_t> waiting;
        for (size_t i = From; i < Items.size(); ++i)
            if (IsInheritDocMarker(Items[i].Description))
                waiting.insert(Items[i].Name, i);
        if (waiting.isEmpty())
            return;
        QStringList interfaces;
        const auto add = [&interfaces](const QStringList& Names) {
            for (const QString& name : Names)
                if (std::none_of(interfaces.begin(), interfaces.end(),
                                 [&](const QString& I) { return SameName(I, name); }))
                    interfaces << name;
        };
        for (const QString& cls : Classes)
            add(InterfacesOf(cls));
        auto give = [&](const TPhpItem& Item, const QString&) {
            const auto it = waiting.find(Item.Name);
            if (it == waiting.end() || Item.Description.isEmpty() ||
                IsInheritDocMarker(Item.Description))
                return;
            Items[it.value()].Description = Item.Description;
            waiting.erase(it);
        };
        for (qsizetype n = 0; n < interfaces.size() && !waiting.isEmpty(); ++n) {
            QString extends;
            if (const TPhpItems* builtin = Builtin(interfaces[n])) {
                for (const TPhpItem& item : *builtin)
                    give(item, QString());
            } else {
                SearchClass(interfaces[n], give, nullptr, extends);
            }
            add(InterfacesOf(interfaces[n]));
        }
    }

    // The classes whose private members code in the class Around may use (it and its traits)
    // and those whose protected ones it may use (with every parent and their traits).
    void ScopeOf(const QString& Around, TPhpMemberScope& Scope) {
        Scope.Own.clear();
        Scope.Related.clear();
        if (Around.isEmpty())
            return;
        QStringList queue{Around};
        const auto known = [&Scope](const QString& Name) {
            return std::any_of(Scope.Related.begin(), Scope.Related.end(),
                               [&](const QString& C) { return SameName(C, Name); });
        };
        bool own = true;
        // Each class (the parent chain) with its traits; the first one's traits are its own.
        for (qsizetype n = 0; n < queue.size() && n < 64; ++n) {
            const QString cls = queue[n];
            if (known(cls))
                continue;
            QString extends;
            if (const TPhpItem* item = FindClass(cls)) {
                extends = item->ClassExtends;
            } else {
                auto none = [](const TPhpItem&, const QString&) {};
                SearchClass(cls, none, nullptr, extends);
            }
            const QStringList parts = extends.split(u',');
            const QString parent = parts.isEmpty() ? QString() : parts.front().trimmed();
            Scope.Related << ClassSpelling(cls);
            if (own)
                Scope.Own << ClassSpelling(cls);
            for (qsizetype k = 1; k < parts.size(); ++k)
                if (const QString t = parts[k].trimmed(); !t.isEmpty()) {
                    if (own)
                        Scope.Own << t;
                    Scope.Related << t;
                }
            own = false;
            if (!parent.isEmpty())
                queue << parent;
        }
    }

    // A file the document includes, read for it: the class search does not read it again but
    // follows its includes.
    void MarkRead(const QString& Path, const TPhpItems& Items) {
        FRead.insert(Path);
        for (const TPhpItem& item : Items)
            if (item.ItemType == pitInclude || item.ItemType == pitRequire)
                FLaterIncludes.push_back({item.Name, Path});
    }

private:
    struct TMemberList {
        TPhpItems Items;
        bool Found = false;
    };
    // A file read during the member walk, with what it declares.
    struct TReadFile {
        QString Path;
        TPhpItems Items;
    };
    // An include waiting to be read: its argument and the file it stands in.
    struct TQueued {
        QString Argument;
        QString From;
    };

    static const TPhpItem* FindClassIn(const QString& Name, const TPhpItems& List) {
        for (const TPhpItem& item : List)
            if (item.ItemType == pitClass && SameName(item.Name, Name))
                return &item;
        return nullptr;
    }

    // One class in the declarations, then in the files its search reads: the document's
    // declarations with the indexed ones, then every file read so far in this request, then
    // the includes met and the file a namespaced name suggests, each file read once.
    template <class TGive>
    bool SearchClass(const QString& Class, TGive& Give, TPhpItems* ClassItems, QString& Extends) {
        const TPhpItem* cls = FindClass(Class);
        const QString name = cls ? cls->Name : Class;
        bool found = cls != nullptr;
        if (cls) {
            Extends = cls->ClassExtends;
            if (ClassItems)
                ClassItems->push_back(*cls);
        }
        // The document's members of the class, then the indexed ones it does not hold. A
        // member declared twice (a class declared again further on) is given once.
        QSet<TPhpItemKey> docKeys;
        for (const TPhpItems* list : DocLists())
            for (const TPhpItem& item : *list)
                if (IsClassMember(item) && SameName(item.ClassName, name)) {
                    const TPhpItemKey key = PhpItemKey(item);
                    if (docKeys.contains(key))
                        continue;
                    docKeys.insert(key);
                    Give(item, QString());
                    found = true;
                }
        QSet<TPhpItemKey> indexKeys;
        for (const TPhpItems* list : Indexed())
            for (const TPhpItem& item : *list)
                if (IsClassMember(item) && SameName(item.ClassName, name)) {
                    const TPhpItemKey key = PhpItemKey(item);
                    if (docKeys.contains(key) || indexKeys.contains(key))
                        continue;
                    indexKeys.insert(key);
                    Give(item, QString());
                    found = true;
                }
        if (FUntitled)
            return found;
        if (!FDocIncludesQueued) {
            for (const TPhpItem& item : DocIncludes)
                FQueue.push_back({item.Name, FFileName});
            FQueue.insert(FQueue.end(), FLaterIncludes.begin(), FLaterIncludes.end());
            FDocIncludesQueued = true;
        }
        // The files read for the classes before.
        for (const TReadFile& file : FFiles)
            if (SearchFile(file, name, Give, ClassItems, Extends))
                found = true;
        if (!found) {
            QString guess;
            if (!IsFtpPath(FFileName))
                GuessClassFileInclude(name, Namespace,
                                      FFileName.left(FFileName.lastIndexOf(u'/') + 1), guess,
                                      DocIncludes);
            if (!guess.isEmpty())
                FQueue.push_back({guess, FFileName});
        }
        while (!found && !FQueue.empty()) {
            const TQueued next = FQueue.front();
            FQueue.pop_front();
            const QString path = ResolveLinkPathEx(next.From, next.Argument);
            if (path.isEmpty() || FRead.contains(path))
                continue;
            FRead.insert(path);
            if (!QFileInfo(path).isFile())
                continue;
            TReadFile file;
            file.Path = path;
            const QString text = SafeLoadTextFile(path);
            QString varClass;
            ParsePhpSource(text, false, false, false, true, true, -1, QString(), varClass, 1,
                           file.Items);
            if (file.Items.empty())
                continue;
            for (const TPhpItem& item : file.Items)
                if (item.ItemType == pitInclude || item.ItemType == pitRequire)
                    FQueue.push_back({item.Name, path});
            FFiles.push_back(std::move(file));
            if (SearchFile(FFiles.back(), name, Give, ClassItems, Extends))
                found = true;
        }
        return found;
    }

    template <class TGive>
    bool SearchFile(const TReadFile& File, const QString& Class, TGive& Give, TPhpItems* ClassItems,
                    QString& Extends) {
        bool found = false;
        for (const TPhpItem& item : File.Items) {
            if (item.ItemType == pitClass && SameName(item.Name, Class)) {
                if (Extends.isEmpty())
                    Extends = item.ClassExtends;
                if (ClassItems) {
                    ClassItems->push_back(item);
                    if (FWithFilePaths)
                        ClassItems->back().FilePath = File.Path;
                }
                found = true;
            } else if (IsClassMember(item) && SameName(item.ClassName, Class)) {
                Give(item, File.Path);
                found = true;
            }
        }
        return found;
    }

    const QString FFileName;
    const TCustomDataFile* FPhpObjFile;
    const bool FWithFilePaths;
    const bool FUntitled;
    const TPhpItems* FProject = nullptr;
    const TPhpItems* FLibrary = nullptr;
    bool FDocIncludesQueued = false;
    std::unordered_map<QString, std::unique_ptr<TPhpItems>> FBuiltin;
    std::unordered_map<QString, std::unique_ptr<TMemberList>> FMembers;
    QSet<QString> FRead;
    std::deque<TQueued> FQueue;
    std::vector<TQueued> FLaterIncludes; // the includes of the files the document includes
    std::deque<TReadFile> FFiles;
};

// ResolveChainType over a request.
class TChainReader {
public:
    TChainReader(TMemberRequest& Request) : R(Request) {}

    // The class of a variable (its name without "$") a chain starts from, when the caller
    // gives none.
    std::function<QString(const QString&)> VariableClass;

    QString Read(const QString& Chain, const QString& VarClass) {
        QString current;
        const int n = int(Chain.size());
        int i = 0;
        auto isStop = [](QChar c) { return QStringView(u"()-:>?").contains(c); };
        while (i < n) {
            const int w = i;
            while (i < n && !isStop(Chain[i]))
                ++i;
            const QString word = Chain.mid(w, i - w).trimmed();
            const int p = i;
            while (i < n && (Chain[i] == u'(' || Chain[i] == u')'))
                ++i;
            const bool parens = i > p;
            const int o = i;
            while (i < n && QStringView(u"-:>?").contains(Chain[i]))
                ++i;
            const QString op = Chain.mid(o, i - o);
            if (word.startsWith(u'$')) {
                if (word == QLatin1String("$this") && !R.ThisClass.isEmpty())
                    current = R.ThisClass;
                else if (!VarClass.isEmpty())
                    current = VarClass;
                else if (VariableClass)
                    current = VariableClass(word.mid(1));
                if (current.isEmpty())
                    return QString();
            } else if (current.isEmpty() && parens) {
                const TPhpItem* function = FindFunction(word);
                if (!function)
                    return QString();
                current = ClassOfPhpType(function->Returns, QString());
                if (current.isEmpty())
                    return QString();
            } else if (!current.isEmpty() && !word.isEmpty()) {
                const TPhpItem* member = FindMember(current, word, parens);
                if (!member)
                    return QString();
                current = ClassOfPhpType(member->Returns, current);
                if (current.isEmpty())
                    return QString();
            } else if (current.isEmpty() && !parens && op == QLatin1String("::") &&
                       !word.isEmpty()) {
                if (IsSelfClassWord(word)) {
                    current = R.ThisClass;
                } else if (SameName(word, QStringLiteral("parent"))) {
                    const TPhpItem* cls = R.FindClass(R.ThisClass);
                    current = cls ? cls->ClassExtends.section(u',', 0, 0) : QString();
                } else {
                    current = word;
                    R.ResolveClassName(current);
                }
                if (current.isEmpty())
                    return QString();
            }
        }
        return current;
    }

private:
    // A function of no class named Word (or Word in the namespace at the caret): the
    // document's first, then the indexed ones.
    const TPhpItem* FindFunction(QString Word) {
        if (Word.startsWith(u'\\'))
            Word.remove(0, 1);
        const QString inSpace = R.Namespace.isEmpty() ? QString() : R.Namespace + u'\\' + Word;
        for (const TPhpItems* list : R.AllLists())
            for (const TPhpItem& item : *list)
                if (item.ItemType == pitFunction && item.ClassName.isEmpty() &&
                    (SameName(item.Name, Word) ||
                     (!inSpace.isEmpty() && SameName(item.Name, inSpace))))
                    return &item;
        return nullptr;
    }

    // The member of Class (with its parents, traits and built-in members) that a link names:
    // a method for a call, else a property ("$" + Word) or a constant.
    const TPhpItem* FindMember(const QString& Class, const QString& Word, bool Call) {
        const TPhpItems& members = R.MembersOf(Class);
        const QString property = u'$' + Word;
        for (const TPhpItem& item : members) {
            if (Call) {
                if (item.ItemType == pitFunction && SameName(item.Name, Word))
                    return &item;
            } else if ((item.ItemType == pitProperty && item.Name == property) ||
                       (item.ItemType == pitConstant && item.Name == Word)) {
                return &item;
            }
        }
        return nullptr;
    }

    TMemberRequest& R;
};

// The class a variable of the document holds at a place, as the document's own lines tell:
// the last assignment to it before that place in the same function (a `new`, a chain read link
// by link, a @var comment), else that function's typed parameter. A variable a chain starts
// from is followed the same way from its assignment back, a few steps at most. Only the first
// OwnCount declarations of the request are the document's own (their positions are its).
class TAssignedTypes {
public:
    TAssignedTypes(TMemberRequest& Request, const TPhpCaretSource& Source, size_t OwnCount)
        : R(Request), S(Source), FOwn(OwnCount) {
        for (size_t i = 0; i < FOwn; ++i)
            if (R.Doc[i].ItemType == pitFunction && R.Doc[i].Start > 0)
                FFunctions.push_back(i);
    }

    QString ClassAt(const QString& Name, int Pos, int Steps = 0) {
        if (Name.isEmpty() || Name == QLatin1String("this") || Steps > 8)
            return QString();
        const QString key = u'$' + Name;
        std::vector<size_t> named; // the variable's places before Pos, the last first
        for (size_t i = 0; i < FOwn; ++i) {
            const TPhpItem& item = R.Doc[i];
            if (item.ItemType == pitVariable && item.Start < Pos && item.Name == key)
                named.push_back(i);
        }
        std::sort(named.begin(), named.end(),
                  [this](size_t A, size_t B) { return R.Doc[A].Start > R.Doc[B].Start; });
        const TPhpItem* scope = FunctionAround(Pos);
        for (const size_t i : named) {
            const TPhpItem& item = R.Doc[i];
            if (FunctionAround(item.Start) != scope)
                continue;
            int value = 0;
            if (IsAssigned(item, value))
                return AssignedClass(item, value, Steps);
            // A parameter of the function: its declared type.
            if (scope && !item.Returns.isEmpty() && InHeader(*scope, item.Start))
                return Qualified(ClassOfPhpType(item.Returns, QStringLiteral("self")), item.Start);
            // "catch (NotFound | Gone $e)": the first class caught.
            const QString caught = CaughtClass(item.Start);
            if (!caught.isEmpty())
                return Qualified(caught, item.Start);
        }
        return QString();
    }

private:
    QString AssignedClass(const TPhpItem& Item, int Value, int Steps) {
        // A first-class callable ("strlen(...)", "$o->m(...)") is a Closure, whatever it calls.
        int end = Value;
        while (end < Value + 2000 && !S.At(end).isNull() && S.At(end) != u';')
            ++end;
        int last = end - 1;
        while (last > Value && S.At(last).isSpace())
            --last;
        if (S.At(last) == u')' && S.At(last - 1) == u'.' && S.At(last - 2) == u'.' &&
            S.At(last - 3) == u'.' && S.At(last - 4) == u'(')
            return QStringLiteral("Closure");
        if (S.At(Value).toLower() == u'n' && S.At(Value + 1).toLower() == u'e' &&
            S.At(Value + 2).toLower() == u'w' && S.At(Value + 3).isSpace()) {
            int i = Value + 3;
            while (S.At(i).isSpace())
                ++i;
            QString name;
            while (IsQualifiedChar(S.At(i)))
                name += S.At(i++);
            // "new class": an anonymous class has no name to complete with.
            return SameName(name, QStringLiteral("class")) ? QString()
                                                           : Qualified(name, Item.Start);
        }
        // A closure or an arrow function.
        if (Item.Contents.compare(QLatin1String("function()"), Qt::CaseInsensitive) == 0 ||
            Item.Contents.compare(QLatin1String("fn()"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Closure");
        if (!Item.Contents.isEmpty()) {
            TChainReader chains(R);
            chains.VariableClass = [&](const QString& Name) {
                return ClassAt(Name, Item.Start, Steps + 1);
            };
            const QString outer = R.ThisClass;
            R.ThisClass = ClassAround(Item.Start);
            const QString found = chains.Read(Item.Contents, QString());
            R.ThisClass = outer;
            if (!found.isEmpty())
                return found;
        }
        // A @var comment before the assignment.
        return Qualified(ClassOfPhpType(Item.Returns, QStringLiteral("self")), Item.Start);
    }

    // The variable at Item is assigned ("=", not "==" or "=>"); Value is where the
    // expression starts.
    bool IsAssigned(const TPhpItem& Item, int& Value) const {
        int i = Item.Start + int(Item.Name.size());
        while (S.At(i) == u' ' || S.At(i) == u'\t')
            ++i;
        if (S.At(i) != u'=' || S.At(i + 1) == u'=' || S.At(i + 1) == u'>')
            return false;
        ++i;
        while (S.At(i).isSpace())
            ++i;
        Value = i;
        return true;
    }

    // The first class of the catch whose variable starts at Pos; empty when it is none.
    QString CaughtClass(int Pos) const {
        const int stop = std::max(1, Pos - 1000);
        int open = Pos - 1;
        while (open > stop &&
               (IsQualifiedChar(S.At(open)) || S.At(open) == u'|' || S.At(open).isSpace()))
            --open;
        if (S.At(open) != u'(')
            return QString();
        int k = open - 1;
        while (k > stop && S.At(k).isSpace())
            --k;
        // "catch" ends at k, as a word of its own.
        if (k - 4 < 1 || IsQualifiedChar(S.At(k - 5)))
            return QString();
        for (int j = 0; j < 5; ++j)
            if (S.At(k - 4 + j).toLower() != QLatin1Char("catch"[j]))
                return QString();
        QString first;
        for (int i = open + 1; i < Pos && S.At(i) != u'|'; ++i)
            first += S.At(i);
        return first.trimmed();
    }

    // Pos lies in the parameter list of Function: nothing between its keyword and Pos opens
    // its body or ends its declaration.
    bool InHeader(const TPhpItem& Function, int Pos) const {
        for (int i = Function.Start; i < Pos; ++i)
            if (S.At(i) == u'{' || S.At(i) == u';')
                return false;
        return Function.Start < Pos;
    }

    // The innermost function (closures included) of the document whose body holds Pos.
    const TPhpItem* FunctionAround(int Pos) const {
        const TPhpItem* around = nullptr;
        for (const size_t i : FFunctions) {
            const TPhpItem& f = R.Doc[i];
            if (f.Start < Pos && (f.Length == 0 || Pos < f.Start + f.Length) &&
                (!around || f.Start > around->Start))
                around = &f;
        }
        return around;
    }

    // The class whose body holds Pos: the document's innermost, or the whole document's.
    QString ClassAround(int Pos) const {
        const TPhpItem* around = nullptr;
        for (size_t i = 0; i < FOwn; ++i) {
            const TPhpItem& c = R.Doc[i];
            if (c.ItemType == pitClass && c.Start > 0 && c.Start < Pos &&
                (c.Length == 0 || Pos < c.Start + c.Length) && (!around || c.Start > around->Start))
                around = &c;
        }
        if (!around)
            around = S.KeptClassAt(Pos, true);
        return around ? around->Name : QString();
    }

    // A class name written at Pos, qualified; "self" and "static" are the class around it.
    QString Qualified(QString Name, int Pos) const {
        if (Name.isEmpty())
            return Name;
        if (IsSelfClassWord(Name))
            return ClassAround(Pos);
        R.ResolveClassName(Name);
        return Name;
    }

    TMemberRequest& R;
    const TPhpCaretSource& S;
    const size_t FOwn;
    std::vector<size_t> FFunctions;
};
} // namespace

bool IsScalarType(const QString& TypeName) {
    static const QSet<QString> scalars = {QStringLiteral("void"),  QStringLiteral("int"),
                                          QStringLiteral("mixed"), QStringLiteral("string"),
                                          QStringLiteral("array"), QStringLiteral("bool"),
                                          QStringLiteral("float")};
    return scalars.contains(TypeName);
}

bool IsControlKeyword(const QString& Word) {
    static const QSet<QString> words = {QStringLiteral("if"),     QStringLiteral("while"),
                                        QStringLiteral("switch"), QStringLiteral("catch"),
                                        QStringLiteral("elseif"), QStringLiteral("for"),
                                        QStringLiteral("foreach")};
    return words.contains(Word);
}

bool IsClassOrParent(const QString& C, const QString& A, const TPhpItems& Declarations) {
    if (SameName(C, A))
        return true;
    for (const TPhpItem& item : Declarations) {
        if (item.ItemType != pitClass || !SameName(item.Name, A))
            continue;
        for (const QString& part : item.ClassExtends.split(u','))
            if (SameName(part.trimmed(), C))
                return true;
    }
    return false;
}

bool ReadBuiltinClassMembers(const QString& ClassName, const TCustomDataFile* PhpObjFile,
                             TPhpItems& Items) {
    if (!PhpObjFile || ClassName.isEmpty())
        return false;
    QString section = ClassName;
    if (section.startsWith(u'\\'))
        section.remove(0, 1);
    QStringList lines;
    PhpObjFile->ReadSectionValues(section, lines);
    if (lines.isEmpty())
        return false;
    for (const QString& line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        TPhpItem item;
        item.Name = line.left(eq).trimmed();
        item.ItemType = pitFunction;
        item.ItemScope = pscPublic;
        item.ClassName = section;
        const QString value = line.mid(eq + 1);
        // The signature ends after the return type, or at the ")" before the description.
        qsizetype end = -1;
        qsizetype marker = value.indexOf(QLatin1String(") :"));
        const qsizetype marker2 = value.indexOf(QLatin1String("): "));
        if (marker < 0 || (marker2 >= 0 && marker2 < marker))
            marker = marker2;
        if (marker >= 0) {
            qsizetype k = marker + 3;
            while (k < value.size() && (value[k] == u' ' || value[k] == u'\t'))
                ++k;
            const qsizetype typeStart = k;
            while (k < value.size() && value[k] != u' ' && value[k] != u'\t')
                ++k;
            item.Returns = value.mid(typeStart, k - typeStart);
            end = k;
        } else {
            const qsizetype close = value.indexOf(QLatin1String(") "));
            if (close >= 0)
                end = close + 1;
        }
        if (end >= 0) {
            qsizetype k = end;
            while (k < value.size() && (value[k] == u' ' || value[k] == u'\t' || value[k] == u'-'))
                ++k;
            item.Description = value.mid(k).trimmed();
            QString signature = value.left(end).trimmed();
            for (const char* word : {"public ", "private "})
                if (signature.startsWith(QLatin1String(word)))
                    signature.remove(0, int(qstrlen(word)));
            if (signature.startsWith(QLatin1String("static "))) {
                signature.remove(0, 7);
                item.isStatic = true;
            }
            if (signature.startsWith(QLatin1String("readonly ")))
                signature.remove(0, 9);
            item.Contents = signature;
        }
        Items.push_back(std::move(item));
    }
    return true;
}

QString ResolveChainType(const QString& Chain, const QString& ThisClass, const QString& VarClass,
                         const QString& Namespace, const TPhpItems& Declarations,
                         const TCustomDataFile* PhpObjFile) {
    TMemberRequest request(QStringLiteral("*"), PhpObjFile, false);
    request.Doc = Declarations;
    request.Namespace = Namespace;
    request.ThisClass = ThisClass;
    return TChainReader(request).Read(Chain, VarClass);
}

bool ResolvePhpCallItems(const QString& Text, int CaretPos, const QString& VarName,
                         const QString& Chain, TPhpItems& Items, const QString& FileName,
                         const TCustomDataFile* PhpObjFile, QString& ClassName, bool WithFilePaths,
                         bool AddClassItems, TPhpMemberScope* Scope) {
    return ResolvePhpCallItems(TPhpCaretSource(Text), CaretPos, VarName, Chain, Items, FileName,
                               PhpObjFile, ClassName, WithFilePaths, AddClassItems, Scope);
}

bool ResolvePhpCallItems(const TPhpCaretSource& Source, int CaretPos, const QString& VarName,
                         const QString& Chain, TPhpItems& Items, const QString& FileName,
                         const TCustomDataFile* PhpObjFile, QString& ClassName, bool WithFilePaths,
                         bool AddClassItems, TPhpMemberScope* Scope) {
    TMemberRequest request(FileName, PhpObjFile, WithFilePaths);
    request.Namespace = Source.NamespaceAt(CaretPos);
    request.Kept = Source.Kept();
    TPhpItems& doc = request.Doc;

    // The document, and the class of the variable as far as it tells.
    QString var = VarName;
    const bool classGiven = !ClassName.isEmpty();
    if (classGiven) {
        QString unused;
        Source.Parse(false, false, true, CaretPos, var, unused, 1, doc);
        if (!IsSelfClassWord(ClassName) && !SameName(ClassName, QStringLiteral("parent")))
            request.ResolveClassName(ClassName);
    } else if (var.isEmpty() || var == QLatin1String("this")) {
        // No variable to type ("$this->", "f()->"): the declarations tell the rest, the
        // document's variables are not read.
        Source.Parse(false, !var.isEmpty(), true, CaretPos, var, ClassName, 1, doc);
    } else {
        // A variable copied from another one ("$b = $a;") is followed below, with the rest of
        // its assignments.
        Source.Parse(true, true, true, CaretPos, var, ClassName, 1, doc);
    }
    const size_t ownCount = doc.size();

    // The files the document includes.
    if (!FileName.isEmpty() && !FileName.startsWith(u'*')) {
        TPhpItems& includes = request.DocIncludes;
        QSet<QString> named;
        for (const TPhpItems* list : request.DocLists())
            for (const TPhpItem& item : *list)
                if ((item.ItemType == pitInclude || item.ItemType == pitRequire) &&
                    !named.contains(item.Name)) {
                    named.insert(item.Name);
                    includes.push_back(item);
                }
        for (auto it = includes.rbegin(); it != includes.rend(); ++it) {
            const QString path = ResolveLinkPathEx(FileName, it->Name);
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            const QString text = SafeLoadTextFile(path);
            TPhpItems theirs;
            QString varClass;
            ParsePhpSource(text, true, false, ClassName.isEmpty(), true, true, int(text.size()) + 1,
                           var, varClass, 1, theirs);
            request.MarkRead(path, theirs);
            if (ClassName.isEmpty() && !varClass.isEmpty())
                ClassName = varClass;
            if (WithFilePaths)
                for (TPhpItem& item : theirs)
                    if (item.FilePath.isEmpty())
                        item.FilePath = path;
            MergePhpItems(doc, theirs);
        }
    }

    // The variable's last assignment before the caret in the caret's function (or its typed
    // parameter there), read as a chain whose variables are followed the same way; it comes
    // after whatever else gave the variable a class.
    TAssignedTypes assigned(request, Source, ownCount);
    if (!classGiven && !VarName.isEmpty()) {
        const QString found = assigned.ClassAt(VarName, CaretPos);
        if (!found.isEmpty())
            ClassName = found;
    }
    TChainReader chains(request);
    chains.VariableClass = [&](const QString& Name) { return assigned.ClassAt(Name, CaretPos); };

    // The class of $this, and what the libraries and the index know of its ancestors. Of a long
    // document's other classes the member walk finds the ancestors itself.
    {
        TPhpItems inherited;
        QSet<QString> parents;
        auto inherit = [&](const TPhpItem& Class) {
            for (const QString& part : Class.ClassExtends.split(u',')) {
                const QString parent = part.trimmed();
                if (parent.isEmpty() || parents.contains(parent.toLower()))
                    continue;
                parents.insert(parent.toLower());
                TPhpItems members;
                request.LibItems(40, members, parent);
                inherited.insert(inherited.end(), members.begin(), members.end());
            }
        };
        if (const TPhpItem* around = Source.KeptClassAt(CaretPos, false)) {
            request.ThisClass = around->Name;
            inherit(*around);
        }
        for (size_t i = 0; i < ownCount; ++i) {
            const TPhpItem& item = doc[i];
            if (item.Start > CaretPos)
                break;
            if (item.ItemType != pitClass)
                continue;
            request.ThisClass = item.Name;
            inherit(item);
        }
        if (!inherited.empty())
            MergePhpItems(doc, inherited);
    }

    if (!Chain.isEmpty())
        ClassName = chains.Read(Chain, ClassName);

    // A global variable of the index or the libraries.
    if (ClassName.isEmpty() && !var.isEmpty()) {
        TPhpItems variables;
        request.LibItems(16, variables, QString());
        const QString key = u'$' + var;
        for (const TPhpItem& item : variables) {
            if (item.ItemType != pitVariable || item.Name != key)
                continue;
            ClassName = NotedVariableClass(item);
            if (ClassName.isEmpty() && !item.FilePath.isEmpty()) {
                const QString path = IndexPathFromPortable(item.FilePath);
                if (QFileInfo(path).isFile()) {
                    const QString text = SafeLoadTextFile(path);
                    TPhpItems theirs;
                    ParsePhpSource(text, true, false, true, false, false, int(text.size()) + 1, var,
                                   ClassName, 1, theirs);
                }
            }
            break;
        }
    }

    // The class whose body holds the caret.
    const TPhpItem* around = Source.KeptClassAt(CaretPos, true);
    for (size_t i = 0; i < ownCount; ++i) {
        const TPhpItem& item = doc[i];
        if (item.ItemType == pitClass && item.Start < CaretPos &&
            (item.Length == 0 || CaretPos < item.Start + item.Length))
            around = &item;
    }
    const QString aroundName = around ? around->Name : QString();
    if (Scope) {
        Scope->Own.clear();
        Scope->Related.clear();
    }
    if (ClassName.isEmpty())
        return false;
    if (IsSelfClassWord(ClassName) || SameName(ClassName, QStringLiteral("parent"))) {
        if (!around)
            return false;
        ClassName = IsSelfClassWord(ClassName) ? around->Name
                                               : around->ClassExtends.section(u',', 0, 0).trimmed();
        if (ClassName.isEmpty())
            return false;
    }
    if (IsControlKeyword(ClassName))
        return false;

    QString first;
    const size_t before = Items.size();
    const bool found = request.Collect(ClassName, Items, AddClassItems, &first);
    ClassName = first;
    // The class around the caret is looked up after the member walk, which has read the
    // files its parents are likely in.
    if (Scope)
        request.ScopeOf(aroundName, *Scope);

    // Members the code index records as inherited, named in the class's inheritance text.
    const TPhpItem* asked = request.FindClass(first);
    if (asked && !asked->inheritanceInfo.isEmpty()) {
        QSet<QString> listed;
        for (size_t i = before; i < Items.size(); ++i)
            listed.insert(u'$' + Items[i].Name + u'$');
        for (const QString& group : asked->inheritanceInfo.split(u';')) {
            const qsizetype colon = group.indexOf(u':');
            if (colon < 0)
                continue;
            const QString owner = group.left(colon).trimmed();
            for (QString member : group.mid(colon + 2).split(u',')) {
                member = member.trimmed();
                if (member.endsWith(QLatin1String("()")))
                    member.chop(2);
                if (member.isEmpty())
                    continue;
                const QString key = u'$' + member + u'$';
                if (listed.contains(key))
                    continue;
                const TPhpItemType kind = member.startsWith(u'$') ? pitProperty : pitFunction;
                for (const TPhpItems* list : request.AllLists()) {
                    const auto it =
                        std::find_if(list->begin(), list->end(), [&](const TPhpItem& I) {
                            return I.ItemType == kind && I.Name == member &&
                                   SameName(I.ClassName, owner);
                        });
                    if (it == list->end())
                        continue;
                    TPhpItem copy = *it;
                    copy.Description += QStringLiteral(" [inherited from ") + owner + u']';
                    copy.ClassName = first;
                    Items.push_back(std::move(copy));
                    listed.insert(key);
                    break;
                }
            }
        }
    }
    return found;
}

bool TPhpMemberScope::Visible(const TPhpItem& Member) const {
    const auto in = [&Member](const QStringList& Classes) {
        return std::any_of(Classes.begin(), Classes.end(),
                           [&](const QString& C) { return SameName(C, Member.ClassName); });
    };
    if (Member.ItemScope == pscPrivate)
        return in(Own);
    if (Member.ItemScope == pscProtected)
        return in(Related);
    return true;
}
