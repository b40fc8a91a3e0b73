/*
 * Copies, frees, orders and filters trees of symbol records, and turns words found in editor text
 * into such records. Deep copying, destruction and removal keep a work list on the heap instead of
 * recursing, so the depth of a tree costs no call stack. The append and insert functions store
 * childless copies, so a result list shares nothing with the tree it was filled from. For member
 * completion, control runs from AddSourceMemberItems through CollectMemberWords, which gathers
 * plain words, to InsertJsItemSorted, which relies on the target list being in name order already.
 */
#include "language/jsitems.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/model/easytextaccess.h"
#include "language/editortext.h"
#include "language/textscan.h"
#include "language/tokennames.h"

#include <algorithm>

namespace {

// The fields of a record, its children left out.
void CopyFields(TJsItem& To, const TJsItem& From) {
    To.Name = From.Name;
    To.Text = From.Text;
    To.ObjClass = From.ObjClass;
    To.ItemType = From.ItemType;
    To.Start = From.Start;
    To.Length = From.Length;
    To.CodeLevel = From.CodeLevel;
    To.Formatting = From.Formatting;
    To.VersionNumber = From.VersionNumber;
    To.FilePath = From.FilePath;
    To.IsRef = From.IsRef;
    To.IsConst = From.IsConst;
}

} // namespace

// Works through pairs of copy and original. The copied children sit behind their own heap
// pointers, so the addresses kept in pending stay good while the Childs arrays grow. Siblings keep
// their order although the pairs are taken last first; null children are left out of the copy.
TJsItem::TJsItem(const TJsItem& Other) {
    CopyFields(*this, Other);
    // Pairs of (copy, original) whose children are still to be copied.
    std::vector<std::pair<TJsItem*, const TJsItem*>> pending{{this, &Other}};
    while (!pending.empty()) {
        // Taken by value, because emplace_back below can move the storage of pending.
        const auto [to, from] = pending.back();
        pending.pop_back();
        to->Childs.reserve(from->Childs.size());
        for (const PTJsItem& child : from->Childs) {
            if (!child)
                continue;
            auto copy = std::make_unique<TJsItem>();
            CopyFields(*copy, *child);
            pending.emplace_back(copy.get(), child.get());
            to->Childs.push_back(std::move(copy));
        }
    }
}

// Moves all descendants into one flat list, so that each record dies with an empty Childs and its
// own destructor returns at the first test.
TJsItem::~TJsItem() {
    if (Childs.empty())
        return;
    TPArrJsItems pending = std::move(Childs);
    while (!pending.empty()) {
        PTJsItem item = std::move(pending.back());
        pending.pop_back();
        if (!item)
            continue;
        for (PTJsItem& child : item->Childs)
            pending.push_back(std::move(child));
        item->Childs.clear();
    }
}

TJsItem& TJsItem::operator=(const TJsItem& Other) {
    if (this != &Other) {
        // The copy is complete before the old children go, so assigning a record from one of its
        // own descendants works too.
        TJsItem copy(Other);
        *this = std::move(copy);
    }
    return *this;
}

TJsItem TJsItem::WithoutChilds() const {
    TJsItem result;
    CopyFields(result, *this);
    return result;
}

PTJsItem CopyJsItem(const TJsItem& Item) {
    return std::make_unique<TJsItem>(Item);
}

void AppendJsItem(TPArrJsItems& Items, const TJsItem& Item) {
    Items.push_back(std::make_unique<TJsItem>(Item.WithoutChilds()));
}

void AppendJsItemCopy(TPArrJsItems& Items, const TJsItem& Item) {
    AppendJsItem(Items, Item);
}

namespace {

// A class's private members keep their "#" (‹#items›), which sorts them with their names.
bool IsSortKeyChar(QChar C) {
    const char16_t c = C.unicode();
    return c == u'#' || c == u'$' || c == u'-' || c == u'.' || c == u'_' ||
           (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

// Items must hold no null pointer and be sorted by Name, as the binary search reads Items[mid]
// directly. For key "d" in a, c, e: mid 1 gives "c", low becomes 2; mid 2 gives "e", high becomes
// 1; the new item goes in at index 2.
void InsertJsItemSorted(TPArrJsItems& Items, const TJsItem& Item) {
    if (Items.empty()) {
        AppendJsItem(Items, Item);
        return;
    }
    qsizetype keyLength = 0;
    while (keyLength < Item.Name.size() && IsSortKeyChar(Item.Name[keyLength]))
        ++keyLength;
    const QStringView key = QStringView(Item.Name).left(keyLength);
    int low = 0;
    int high = int(Items.size()) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        // The whole stored name is compared with the shortened key: a stored "foo()" sorts after
        // "foo" and does not block it, while a stored "foo" equals the key of "foo()" and ends the
        // insertion.
        const int order = QStringView(Items[mid]->Name).compare(key, Qt::CaseSensitive);
        if (order > 0)
            high = mid - 1;
        else if (order == 0)
            return;
        else
            low = mid + 1;
    }
    Items.insert(Items.begin() + low, std::make_unique<TJsItem>(Item.WithoutChilds()));
}

void InsertJsItemsSorted(TPArrJsItems& Items, const TPArrJsItems& Source) {
    for (const PTJsItem& item : Source)
        if (item)
            InsertJsItemSorted(Items, *item);
}

void DisposeJsItem(PTJsItem& P) {
    P.reset();
}

void DisposeJsItems(TPArrJsItems& Items) {
    Items.clear();
}

namespace {

// Walks the list from its end: an item that matches goes with its subtree, one that does not
// has its children walked the same way. Iterative, so a degenerate deep tree cannot exhaust
// the stack.
template <typename Pred> void RemoveJsItemsIf(TPArrJsItems& Items, Pred Matches) {
    // Lists still to be walked. An entry points at the Childs of a record that has passed the test
    // and stays; erasing a sibling moves only the owning pointers, not the records, so the address
    // holds.
    std::vector<TPArrJsItems*> lists{&Items};
    while (!lists.empty()) {
        TPArrJsItems* list = lists.back();
        lists.pop_back();
        for (auto it = list->end(); it != list->begin();) {
            --it;
            if (!*it || Matches(**it))
                it = list->erase(it);
            else if (!(*it)->Childs.empty())
                lists.push_back(&(*it)->Childs);
        }
    }
}

} // namespace

void RemoveMarkedJsItems(TPArrJsItems& Items) {
    RemoveJsItemsIf(Items, [](const TJsItem& Item) {
        // Both texts must match, so a script's own symbol named removed__ is kept as long as its
        // Text differs.
        return Item.Name == QStringView(JsRemovedName) && Item.Text == QStringView(JsRemovedText);
    });
}

void RemoveRefJsItems(TPArrJsItems& Items) {
    RemoveJsItemsIf(Items, [](const TJsItem& Item) { return Item.IsRef; });
}

int CountDeclaredJsItems(const TPArrJsItems& Items) {
    return int(std::count_if(Items.begin(), Items.end(),
                             [](const PTJsItem& item) { return item && !item->IsRef; }));
}

bool FindJsFunctionText(const QString& Name, const TPArrJsItems& Items, QString& Text) {
    for (const PTJsItem& item : Items) {
        if (item && item->Name == Name &&
            (item->ItemType == jitFunction || item->ItemType == jitMethod ||
             item->ItemType == jitClass)) {
            Text = item->Text;
            return true;
        }
    }
    return false;
}

void CollectMemberWords(const TEasyTextAccess& Edit, const QString& Prefix, int CaretOffset,
                        const TTextCharSet& WordChars, const TTextCharSet& SeparatorChars,
                        const TTextCharSet& CallChars, QStringList& List,
                        const QString& TokenName) {
    CollectMemberWords(TEditorText(Edit), Prefix, CaretOffset, WordChars, SeparatorChars, CallChars,
                       List, TokenName);
}

void CollectMemberWords(const TEditorText& Ed, const QString& Prefix, int CaretOffset,
                        const TTextCharSet& WordChars, const TTextCharSet& SeparatorChars,
                        const TTextCharSet& CallChars, QStringList& List,
                        const QString& TokenName) {
    if (Prefix.isEmpty())
        return;
    const QString& text = Ed.Text();
    const auto tokenAt = [&Ed, &text](qsizetype Offset) {
        // Offsets are 0-based and TokenOf takes 1-based positions; the clamp brings a caret
        // outside the text back to its nearest end.
        return Ed.TokenOf(int(std::clamp<qsizetype>(Offset, 0, text.size())) + 1);
    };
    const QString caretToken = tokenAt(CaretOffset);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(Prefix, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        from = at + Prefix.size();
        if (at == CaretOffset)
            continue;
        if (at > 0 && WordChars.Contains(text[at - 1]))
            continue;
        const qsizetype after = at + Prefix.size();
        if (after >= text.size() || !SeparatorChars.Contains(text[after]))
            continue;
        const QString token = tokenAt(at);
        if (token != caretToken && token != TokenName)
            continue;
        qsizetype p = after;
        // A run of separators counts as one, so "a..b" yields "b" for the prefix "a".
        while (p < text.size() && SeparatorChars.Contains(text[p]))
            ++p;
        const qsizetype wordStart = p;
        while (p < text.size() && WordChars.Contains(text[p]))
            ++p;
        if (p == wordStart)
            continue;
        QString word = text.mid(wordStart, p - wordStart);
        // With its call character a word differs from the plain one, so both "b" and "b(" can end
        // up in List.
        if (p < text.size() && CallChars.Contains(text[p]))
            word += text[p];
        if (!List.contains(word))
            List.append(word);
    }
}

bool AddSourceMemberItems(const TEasyTextAccess& Edit, const QString& Prefix, int CaretOffset,
                          const QString& FilePath, const QString& TokenName, TPArrJsItems& Items) {
    return AddSourceMemberItems(TEditorText(Edit), Prefix, CaretOffset, FilePath, TokenName, Items);
}

bool AddSourceMemberItems(const TEditorText& Ed, const QString& Prefix, int CaretOffset,
                          const QString& FilePath, const QString& TokenName, TPArrJsItems& Items) {
    static const TTextCharSet wordChars =
        TTextCharSet("$-_").AddRange('0', '9').AddRange('A', 'Z').AddRange('a', 'z');
    static const TTextCharSet separatorChars(".");
    static const TTextCharSet callChars("(");
    QStringList words;
    CollectMemberWords(Ed, Prefix, CaretOffset, wordChars, separatorChars, callChars, words,
                       TokenName);
    for (const QString& word : std::as_const(words)) {
        TJsItem item;
        item.Name = word;
        item.ItemType = jitSourceTextItem;
        item.Text = QStringLiteral("%source text item%");
        if (word.endsWith(u'(')) {
            item.ItemType = jitFunction2;
            // The word "run(" becomes the name "run()", whose sort key is "run"; if "run" is in
            // Items already, this one is dropped.
            item.Name += u')';
        }
        item.FilePath = FilePath;
        InsertJsItemSorted(Items, item);
    }
    // Tells that words were seen, even if each of them was dropped as already listed.
    return !words.isEmpty();
}
