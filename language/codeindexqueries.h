#pragma once
// What completion, hints and the Language Browser ask of the code index: the PHP, CSS, HTML and
// JavaScript items of the current project and of the switched-on libraries. The project's items
// are kept in three caches in memory, loaded from the project index when it has data the caches
// have not seen; the libraries' items come from the library definitions (extlibraries.h).
//
// The caches and the queries belong to the user-interface thread. The three refresh flags
// (codeindexflags.h) are shared with the index scanner, which sets them from its own thread
// after every scan; a query takes a flag and clears it in one atomic step, so a report that
// arrives meanwhile is kept for the next query. A cache is loaded again when its flag was set
// or the current project is another than the one it was loaded for; the CSS cache also
// whenever it is empty. Emptying a cache sets its flag: an emptied cache is loaded again from
// the index at the next query instead of leaving the project's items out until a scan ends.
//
// The de-duplications here are also what the scanner runs over the items of a scan.
#include "language/htmlitems.h"
#include "language/jsitems.h"
#include "language/phpsource.h"
#include "language/stylesheet.h"

#include <QString>

// Empties the project PHP, CSS and JavaScript caches and sets their refresh flags (a file of
// the project is about to be indexed again). User-interface thread.
void EmptyProjectItemCaches();

// The items whose type is in TypeMask (bit n for type n, types 0 to 15), or all when TypeMask
// is 0, in their order.
void FilterPhpItemsByType(quint16 TypeMask, TPhpItems& Items);
// Dest followed by the items of Src whose key Dest does not hold yet. The key of a PHP item is
// its type, its name and its class; Dest's own repeats go too. Keys are kept for the first
// 50,000 items kept; later items are kept unchecked.
void MergePhpItems(TPhpItems& Dest, const TPhpItems& Src);
// The first item of each key, in order (as MergePhpItems counts them).
void RemoveDuplicatePhpItems(TPhpItems& Items);
// Of the first 50,000 items (later ones are dropped), the first of each key, compared without
// regard to case: a custom property's name, else the context element, "#" for an id or "."
// for a class, and the name.
void RemoveDuplicateCssItems(TCSSItems& Items);

// The kinds of CSS item a query wants: bit n for TCSSItemType n.
using TCSSItemKinds = unsigned;
constexpr TCSSItemKinds CssKind(TCSSItemType Type) {
    return 1u << Type;
}
// The kinds of HTML item GetLibItemsHTML lists.
enum THtmlLibKind : unsigned { hlkTags = 1, hlkAttributes = 2 };

// The PHP items of the project (IncludeProject) and of the switched-on PHP libraries
// (IncludeLibraries). GlobalOnly leaves out the members of classes. Without ClassName: the
// items whose type is in TypeMask (bit n for type n; 0 for all). With ClassName: the members
// of that class and of its ancestors as the index and the libraries record them, each shown as
// a member of ClassName; a class named again further up (itself, or a cycle) ends the walk.
// True when Items is not empty.
bool GetLibItemsPHP(quint16 TypeMask, TPhpItems& Items, bool GlobalOnly, const QString& ClassName,
                    bool IncludeProject, bool IncludeLibraries);
// The project's PHP items as GetLibItemsPHP reads them (the cache loaded first when it must
// be), without copying them: valid until the next call of this module.
const TPhpItems& GetProjectPhpItems();
// The project's CSS items (ordered by name without regard to case), read as GetLibItemsCSS
// reads them, without copying: valid until the next call of this module.
const TCSSItems& GetProjectCssItems();
// The CSS classes, ids or custom properties (Kinds) of the project that suit the element
// Context (those without a context, or with that element), merged with those of the
// switched-on HTML libraries. The list is ordered by name without regard to case (names that
// differ only in case: in ordinal order), and a library item is left out when the list already
// holds an item of that kind with exactly its name. True when Items is not empty.
bool GetLibItemsCSS(const QString& Context, TCSSItemKinds Kinds, TCSSItems& Items,
                    bool IncludeProject, bool IncludeLibraries);
// The tags or attributes (Kinds, one of THtmlLibKind) of the switched-on HTML and JavaScript
// libraries, ordered by name. True when Items is not empty.
bool GetLibItemsHTML(unsigned Kinds, THtmlItems& Items);
// Appends a copy of the project's JavaScript tree.
void GetProjectJsItems(TPArrJsItems& Items);
// The project's JavaScript tree as the cache holds it (loaded first when it is stale), for
// readers that copy only the items they use; valid until the cache is next refreshed or
// emptied.
const TPArrJsItems& ProjectJsItemTree();
// Appends the library JavaScript items for ObjectName (see GetLibraryItems) whose kind is in
// TypeMask (bit n for kind n; 0 for all).
void GetLibJsItems(quint32 TypeMask, TPArrJsItems& Items, const QString& ObjectName);
// Appends deep copies of Src's items.
void CopyJsItemTree(const TPArrJsItems& Src, TPArrJsItems& Dst);

// The current project changed: the caches are emptied and loaded from its index when next
// asked for.
void ResetProjectItemCache();
// The project's legacy PHP cache file, "phplib_<project>.xml" beside the project indexes.
QString GetLegacyPhpCachePath(const QString& Project);
// A project was renamed: its legacy PHP cache file follows it (both deleted when the new name
// has one too). The index under the old name stays; the renamed project is indexed afresh.
void RenameProjectLibraryFile(const QString& OldName, const QString& NewName);
// A project was removed: its legacy PHP cache file goes and the caches are emptied. The index
// stays.
void DeleteProjectLibraryFile(const QString& Project);
// Frees the project's JavaScript cache (sets its refresh flag).
void EmptyProjectJsCache();
