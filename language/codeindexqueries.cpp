#include "language/codeindexqueries.h"

#include "foundation/proclib.h"
#include "language/codeindexdb.h"
#include "language/codeindexflags.h"
#include "language/codeindexproject.h"
#include "language/extlibraries.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

constexpr int MaxKeyedPhpItems = 50000;
constexpr int MaxDedupedCssItems = 50000;

// The project caches (user-interface thread), with the project each was loaded for.
TPhpItems ProjectPhpItems;
TCSSItems ProjectCssItems;
TPArrJsItems ProjectJsItems;
QString PhpCacheProject;
QString CssCacheProject;
QString JsCacheProject;

// The unit separator cannot occur in a name: "set" of class "Up" and a function "setUp" of no
// class are two items.
QString CssItemKey(const TCSSItem& Item) {
    if (Item.ItemType == citCssVar)
        return Item.Name.toCaseFolded();
    return (Item.ContextElement + (Item.ItemType == citCSSId ? u'#' : u'.') + Item.Name)
        .toCaseFolded();
}

// Appends to Kept the items of From whose key was not kept before.
// From is a list the caller still needs (copied from) or one it gives up (moved from): a scan
// dedupes every file's items, and copying each record's dozen strings showed in its profile.
template <typename TFrom>
void AppendUniquePhpItems(TPhpItems& Kept, QSet<TPhpItemKey>& Keys, TFrom&& From) {
    for (auto& item : From) {
        if (int(Kept.size()) <= MaxKeyedPhpItems) {
            const TPhpItemKey key = PhpItemKey(item);
            if (Keys.contains(key))
                continue;
            Keys.insert(key);
        }
        if constexpr (std::is_const_v<std::remove_reference_t<TFrom>>)
            Kept.push_back(item);
        else
            Kept.push_back(std::move(item));
    }
}

// The order of the CSS lists: by name without regard to case, names that differ only in case
// in ordinal order, so that equal names lie together and the merge compares as it sorts.
bool CssNameLess(const QString& A, const QString& B) {
    const int c = A.compare(B, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : A < B;
}

// A cache is loaded again when its flag was set (taken and cleared in one step, so that a
// report of the scanner meanwhile is kept for the next query) or the current project is
// another than the one it holds.
bool TakeRefresh(TIndexRefreshFlag Flag, const QString& CacheProject, const QString& Project) {
    const bool flagged = TakeIndexRefreshFlag(Flag);
    return flagged || CacheProject != Project;
}

void RefreshPhpCache() {
    const QString project = CurrentProjectName();
    if (!TakeRefresh(rfPhpItems, PhpCacheProject, project))
        return;
    // Loaded again into the memory it held: the list is as large as before or about so, and
    // memory the process already has costs nothing to fill where fresh pages are each mapped
    // on their first use.
    if (project.isEmpty())
        TPhpItems().swap(ProjectPhpItems);
    else
        ProjectPhpItems.clear();
    PhpCacheProject = project;
    if (!project.isEmpty())
        LoadPhpItemsFromIndex(ProjectPhpItems, true, project);
}

// The CSS cache is also loaded whenever it is empty.
void RefreshCssCache() {
    const QString project = CurrentProjectName();
    if (!TakeRefresh(rfCssItems, CssCacheProject, project) && !ProjectCssItems.empty())
        return;
    TCSSItems().swap(ProjectCssItems);
    CssCacheProject = project;
    if (project.isEmpty())
        return;
    LoadCssItemsFromIndex(ProjectCssItems, project);
    std::stable_sort(
        ProjectCssItems.begin(), ProjectCssItems.end(),
        [](const TCSSItem& A, const TCSSItem& B) { return CssNameLess(A.Name, B.Name); });
}

void RefreshJsCache() {
    const QString project = CurrentProjectName();
    if (!TakeRefresh(rfJsItems, JsCacheProject, project))
        return;
    DisposeJsItems(ProjectJsItems);
    JsCacheProject = project;
    if (!project.isEmpty())
        LoadJsItemsFromIndex(ProjectJsItems, project);
}

// The parent class a library class records: its inheritance text up to the first ":".
QString ParentOf(const TPhpItem& Class) {
    const qsizetype colon = Class.inheritanceInfo.indexOf(u':');
    return (colon < 0 ? Class.inheritanceInfo : Class.inheritanceInfo.left(colon)).trimmed();
}

// One GetLibItemsPHP request.
class TPhpQuery {
public:
    TPhpQuery(quint16 TypeMask, bool GlobalOnly, const QString& ClassName, TPhpItems& Items,
              size_t Room)
        : FTypeMask(TypeMask), FGlobalOnly(GlobalOnly), FClassName(ClassName), FItems(Items),
          FRoom(Room) {}

    // Copies the items of List that belong to ClassName and to each of its ancestors in turn;
    // Copied (when given) marks the items taken. True when ClassName names a parent in List.
    bool WalkAncestors(const TPhpItems& List, std::vector<bool>* Copied) {
        bool hasParent = false;
        QSet<QString> walked;
        QString c = FClassName;
        for (;;) {
            walked.insert(c);
            QString parent;
            for (size_t i = 0; i < List.size(); ++i) {
                const TPhpItem& item = List[i];
                if (item.ItemType == pitClass && !c.isEmpty() && item.Name == c)
                    parent = ParentOf(item);
                if (Passes(item, c) && Copy(item) && Copied)
                    (*Copied)[i] = true;
            }
            if (c == FClassName && !parent.isEmpty())
                hasParent = true;
            // A class that names itself, or a cycle in the data, ends the walk.
            if (parent.isEmpty() || walked.contains(parent))
                return hasParent;
            c = parent;
        }
    }

    // The class was not found with a parent in List: its members and those of the classes it
    // extends or uses, by their ClassExtends, each class once.
    void WalkExtends(const TPhpItems& List, std::vector<bool>& Copied) {
        QStringList classes = FClassName.split(u'/');
        QString lastTaken;
        for (qsizetype n = 0; n < classes.size(); ++n) {
            const QString name = classes[n];
            if (name.isEmpty())
                continue;
            for (size_t i = 0; i < List.size(); ++i) {
                if (!Copied[i] && List[i].ClassName == name && Copy(List[i]))
                    Copied[i] = true;
            }
            const auto cls = std::find_if(List.begin(), List.end(), [&](const TPhpItem& Item) {
                return Item.ItemType == pitClass && Item.Name == name;
            });
            if (cls == List.end() || cls->ClassExtends.isEmpty() || cls->ClassExtends == lastTaken)
                continue;
            const QStringList parts = cls->ClassExtends.split(u',');
            lastTaken = parts.first();
            for (const QString& part : parts) {
                const QString parent = part.trimmed();
                if (!parent.isEmpty() && !classes.contains(parent))
                    classes.append(parent);
            }
        }
    }

private:
    bool Passes(const TPhpItem& Item, const QString& C) const {
        if (FGlobalOnly && !Item.ClassName.isEmpty())
            return false;
        if (C.isEmpty())
            return FTypeMask == 0 ||
                   (int(Item.ItemType) <= 15 && (FTypeMask & (1u << Item.ItemType)));
        return Item.ClassName == C;
    }

    bool Copy(const TPhpItem& Item) {
        if (FItems.size() >= FRoom)
            return false;
        FItems.push_back(Item);
        if (!FClassName.isEmpty() && !FItems.back().ClassName.isEmpty())
            FItems.back().ClassName = FClassName;
        return true;
    }

    quint16 FTypeMask;
    bool FGlobalOnly;
    QString FClassName;
    TPhpItems& FItems;
    size_t FRoom;
};

const TPhpItems NoPhpItems;
const TCSSItems NoCssItems;

} // namespace

void EmptyProjectItemCaches() {
    TPhpItems().swap(ProjectPhpItems);
    TCSSItems().swap(ProjectCssItems);
    DisposeJsItems(ProjectJsItems);
    SetAllIndexRefreshFlags();
}

void EmptyProjectJsCache() {
    DisposeJsItems(ProjectJsItems);
    SetIndexRefreshFlag(rfJsItems);
}

void FilterPhpItemsByType(quint16 TypeMask, TPhpItems& Items) {
    if (TypeMask == 0)
        return;
    std::erase_if(Items, [TypeMask](const TPhpItem& Item) {
        return int(Item.ItemType) > 15 || (TypeMask & (1u << Item.ItemType)) == 0;
    });
}

void MergePhpItems(TPhpItems& Dest, const TPhpItems& Src) {
    TPhpItems kept;
    kept.reserve(Dest.size() + Src.size());
    QSet<TPhpItemKey> keys;
    AppendUniquePhpItems(kept, keys, std::move(Dest));
    AppendUniquePhpItems(kept, keys, Src);
    Dest = std::move(kept);
}

void RemoveDuplicatePhpItems(TPhpItems& Items) {
    TPhpItems kept;
    kept.reserve(Items.size());
    QSet<TPhpItemKey> keys;
    AppendUniquePhpItems(kept, keys, std::move(Items));
    Items = std::move(kept);
}

void RemoveDuplicateCssItems(TCSSItems& Items) {
    if (int(Items.size()) > MaxDedupedCssItems)
        Items.resize(MaxDedupedCssItems);
    QSet<QString> keys;
    TCSSItems kept;
    kept.reserve(Items.size());
    for (TCSSItem& item : Items) {
        const QString key = CssItemKey(item);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        kept.push_back(std::move(item));
    }
    Items = std::move(kept);
}

bool GetLibItemsPHP(quint16 TypeMask, TPhpItems& Items, bool GlobalOnly, const QString& ClassName,
                    bool IncludeProject, bool IncludeLibraries) {
    Items.clear();
    RefreshPhpCache();
    const TPhpItems& library = IncludeLibraries ? GetLibraryPhpItems() : NoPhpItems;
    const TPhpItems& project = IncludeProject ? ProjectPhpItems : NoPhpItems;
    if (ClassName.isEmpty() && TypeMask == 0 && !GlobalOnly) {
        // Everything: no walk to make.
        Items.reserve(project.size() + library.size());
        Items.insert(Items.end(), project.begin(), project.end());
        Items.insert(Items.end(), library.begin(), library.end());
        return !Items.empty();
    }
    TPhpQuery query(TypeMask, GlobalOnly, ClassName, Items, project.size() + library.size());
    query.WalkAncestors(project, nullptr);
    std::vector<bool> copied(library.size());
    const bool found = query.WalkAncestors(library, &copied);
    if (!found)
        query.WalkExtends(library, copied);
    return !Items.empty();
}

const TPhpItems& GetProjectPhpItems() {
    RefreshPhpCache();
    return ProjectPhpItems;
}

const TCSSItems& GetProjectCssItems() {
    RefreshCssCache();
    return ProjectCssItems;
}

bool GetLibItemsCSS(const QString& Context, TCSSItemKinds Kinds, TCSSItems& Items,
                    bool IncludeProject, bool IncludeLibraries) {
    Items.clear();
    const QString context = Context.toLower();
    RefreshCssCache();
    // The library items of the kinds wanted, typed as CSS items, in the cache's order.
    TCSSItems library;
    if (IncludeLibraries) {
        TDefaultACItems plain;
        TPArrJsItems js;
        TPhpItems php;
        GetLibraryItems(QString(), {ldtHTML}, plain, js, php);
        for (const TDefaultACItem& item : plain) {
            TCSSItemType type;
            if (item.itType == ditCssClass)
                type = citCSSClass;
            else if (item.itType == ditCssId)
                type = citCSSId;
            else if (item.itType == ditCssVar)
                type = citCssVar;
            else
                continue;
            if ((Kinds & CssKind(type)) == 0)
                continue;
            TCSSItem css;
            css.ItemType = type;
            css.Name = item.itName;
            css.FilePath = item.description;
            library.push_back(std::move(css));
        }
        std::stable_sort(library.begin(), library.end(), [](const TCSSItem& A, const TCSSItem& B) {
            return CssNameLess(A.Name, B.Name);
        });
    }
    const TCSSItems& project = IncludeProject ? ProjectCssItems : NoCssItems;
    // Both lists are in one order; equal names lie together, the project's first. The kinds
    // taken for the name at hand keep a library item of the same name and kind out.
    QString runName;
    unsigned runKinds = 0;
    auto take = [&](const TCSSItem& Item) {
        if (Item.Name != runName) {
            runName = Item.Name;
            runKinds = 0;
        }
        runKinds |= CssKind(Item.ItemType);
        Items.push_back(Item);
    };
    size_t j = 0, i = 0;
    while (j < project.size() || i < library.size()) {
        const bool projectTurn =
            j < project.size() &&
            (i >= library.size() || !CssNameLess(library[i].Name, project[j].Name));
        if (projectTurn) {
            const TCSSItem& item = project[j++];
            if ((item.ContextElement.isEmpty() ||
                 item.ContextElement.compare(context, Qt::CaseInsensitive) == 0) &&
                (Kinds & CssKind(item.ItemType)))
                take(item);
        } else {
            const TCSSItem& item = library[i++];
            if (item.Name == runName && (runKinds & CssKind(item.ItemType)))
                continue;
            take(item);
        }
    }
    return !Items.empty();
}

bool GetLibItemsHTML(unsigned Kinds, THtmlItems& Items) {
    Items.clear();
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    GetLibraryItems(QString(), {ldtHTML, ldtJavaScript}, plain, js, php);
    std::stable_sort(
        plain.begin(), plain.end(),
        [](const TDefaultACItem& A, const TDefaultACItem& B) { return A.itName < B.itName; });
    for (const TDefaultACItem& item : plain) {
        const bool tag = item.itType == ditHtmlTag && (Kinds & hlkTags);
        const bool attribute = item.itType == ditHtmlAttrib && (Kinds & hlkAttributes);
        if (!tag && !attribute)
            continue;
        THtmlItem html;
        html.Text = item.itName;
        html.ItemType = tag ? htTag : htAttribute;
        Items.push_back(std::move(html));
    }
    return !Items.empty();
}

void GetProjectJsItems(TPArrJsItems& Items) {
    RefreshJsCache();
    CopyJsItemTree(ProjectJsItems, Items);
}

const TPArrJsItems& ProjectJsItemTree() {
    RefreshJsCache();
    return ProjectJsItems;
}

void GetLibJsItems(quint32 TypeMask, TPArrJsItems& Items, const QString& ObjectName) {
    TDefaultACItems plain;
    TPArrJsItems js;
    TPhpItems php;
    GetLibraryItems(ObjectName, {ldtJavaScript}, plain, js, php);
    for (PTJsItem& item : js) {
        const int kind = int(item->ItemType);
        if (TypeMask == 0 || (kind <= 31 && (TypeMask & (quint32(1) << kind))))
            Items.push_back(std::move(item));
    }
}

void CopyJsItemTree(const TPArrJsItems& Src, TPArrJsItems& Dst) {
    Dst.reserve(Dst.size() + Src.size());
    for (const PTJsItem& item : Src)
        Dst.push_back(CopyJsItem(*item));
}

void ResetProjectItemCache() {
    EmptyProjectItemCaches();
}

QString GetLegacyPhpCachePath(const QString& Project) {
    return CodeIndexSettings().UserDataFolder + QStringLiteral("library_data/phplib_") +
           SanitizeFileName(Project) + QStringLiteral(".xml");
}

void RenameProjectLibraryFile(const QString& OldName, const QString& NewName) {
    const QString oldPath = GetLegacyPhpCachePath(OldName);
    const QString newPath = GetLegacyPhpCachePath(NewName);
    if (oldPath == newPath)
        return;
    const bool oldExists = QFile::exists(oldPath);
    if (oldExists && QFile::exists(newPath)) {
        QFile::remove(oldPath);
        QFile::remove(newPath);
    } else if (oldExists) {
        QFile::rename(oldPath, newPath);
    }
}

void DeleteProjectLibraryFile(const QString& Project) {
    QFile::remove(GetLegacyPhpCachePath(Project));
    EmptyProjectItemCaches();
}
