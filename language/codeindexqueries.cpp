#include "language/codeindexqueries.h"

#include <QSet>

#include <atomic>

namespace {

constexpr int MaxKeyedPhpItems = 50000;
constexpr int MaxDedupedCssItems = 50000;

std::atomic<bool> RefreshPhp{true};
std::atomic<bool> RefreshCss{true};
std::atomic<bool> RefreshJs{true};

// The project caches (user-interface thread).
TPhpItems ProjectPhpItems;
TCSSItems ProjectCssItems;
TPArrJsItems ProjectJsItems;

// The unit separator cannot occur in a name: "set" of class "Up" and a function "setUp" of no
// class are two items.
QString PhpItemKey(const TPhpItem& Item) {
    return QString::number(int(Item.ItemType)) + QChar(0x1f) + Item.Name + QChar(0x1f) +
           Item.ClassName;
}

QString CssItemKey(const TCSSItem& Item) {
    if (Item.ItemType == citCssVar)
        return Item.Name.toCaseFolded();
    return (Item.ContextElement + (Item.ItemType == citCSSId ? u'#' : u'.') + Item.Name)
        .toCaseFolded();
}

// Appends to Kept the items of From whose key was not kept before.
void AppendUniquePhpItems(TPhpItems& Kept, QSet<QString>& Keys, const TPhpItems& From) {
    for (const TPhpItem& item : From) {
        if (int(Kept.size()) <= MaxKeyedPhpItems) {
            const QString key = PhpItemKey(item);
            if (Keys.contains(key))
                continue;
            Keys.insert(key);
        }
        Kept.push_back(item);
    }
}

} // namespace

void SetRefreshItemsFromFiles() {
    RefreshPhp = true;
    RefreshCss = true;
    RefreshJs = true;
}

bool IsRefreshPhpItemsFromFiles() {
    return RefreshPhp;
}

bool IsRefreshCSSItemsFromFiles() {
    return RefreshCss;
}

bool IsRefreshJsItemsFromFiles() {
    return RefreshJs;
}

void EmptyProjectItemCaches() {
    TPhpItems().swap(ProjectPhpItems);
    TCSSItems().swap(ProjectCssItems);
    DisposeJsItems(ProjectJsItems);
    SetRefreshItemsFromFiles();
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
    QSet<QString> keys;
    AppendUniquePhpItems(kept, keys, Dest);
    AppendUniquePhpItems(kept, keys, Src);
    Dest = std::move(kept);
}

void RemoveDuplicatePhpItems(TPhpItems& Items) {
    TPhpItems kept;
    kept.reserve(Items.size());
    QSet<QString> keys;
    AppendUniquePhpItems(kept, keys, Items);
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
