#pragma once
// What completion, hints and the Language Browser ask of the code index: the PHP, CSS, HTML and
// JavaScript items of the current project and of the switched-on libraries. The project's items
// are kept in three caches in memory, loaded from the project index when it has data the caches
// have not seen; the libraries' items come from the library definitions (extlibraries.h).
//
// The caches and the queries belong to the user-interface thread. The three refresh flags are
// shared with the index scanner, which sets them from its own thread after every scan; a query
// takes a flag and clears it in one atomic step, so a report that arrives meanwhile is kept for
// the next query. Emptying a cache sets its flag: an emptied cache is loaded again from the
// index at the next query instead of leaving the project's items out until a scan ends.
//
// The de-duplications here are also what the scanner runs over the items of a scan.
#include "language/jsitems.h"
#include "language/phpsource.h"
#include "language/stylesheet.h"

#include <QString>

// The refresh flags: the index holds data that the caches have not loaded. All set at start-up.
// Any thread.
void SetRefreshItemsFromFiles();
bool IsRefreshPhpItemsFromFiles();
bool IsRefreshCSSItemsFromFiles();
bool IsRefreshJsItemsFromFiles();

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
