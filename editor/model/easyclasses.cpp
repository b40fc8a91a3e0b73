#include "editor/model/easyclasses.h"

#include "editor/model/easyutils.h"

void EasyListError(qint64 Index) {
    throw EEasyListError(QStringLiteral("List Index out of bounds Index: %1").arg(Index));
}

void EasyDuplicateError() {
    throw EEasyListError(QStringLiteral("String list does not allow duplicates"));
}

bool EasyAddDuplicate(TDuplicates Duplicates) {
    if (Duplicates == dupError)
        EasyDuplicateError();
    return Duplicates == dupAccept;
}

// ---------------------------------------------------------------------------------------------
// TEasyNotifierList

void TEasyNotifierList::AddItem(const void* Object, const QByteArray& Key, TEasyNotifyEvent Proc,
                                std::function<void(QObject*)> OnRemove) {
    DeleteItem(Object, Key); // a method is never registered twice
    TEasyNotifierListItem item;
    item.FSerial = ++FNextSerial;
    item.FObject = Object;
    item.FMethodKey = Key;
    item.FProc = std::move(Proc);
    item.FOnRemove = std::move(OnRemove);
    FItems.push_back(std::move(item));
}

void TEasyNotifierList::DeleteItem(const void* Object, const QByteArray& Key) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->SameMethod(Object, Key)) {
            FItems.erase(it);
            return;
        }
    }
}

void TEasyNotifierList::SendNotification(QObject* Sender, int Param) {
    // A receiver may change the list while it is told, even unregister (and free) another
    // receiver: each registration is looked up again before it is called.
    std::vector<quint64> serials;
    serials.reserve(FItems.size());
    for (const auto& item : FItems)
        serials.push_back(item.FSerial);
    for (const quint64 serial : serials) {
        const auto it = std::find_if(FItems.begin(), FItems.end(),
                                     [serial](const auto& item) { return item.FSerial == serial; });
        if (it == FItems.end() || !it->FProc)
            continue;
        const TEasyNotifyEvent proc = it->FProc; // the item may go while its method runs
        proc(Sender, Param);
    }
}

void TEasyNotifierList::BeforeDestroy(QObject* Sender) {
    int i = Count() - 1;
    while (i >= 0) {
        // A copy: the receiver may delete its own item while it is told.
        const auto onRemove = FItems[i].FOnRemove;
        if (onRemove)
            onRemove(Sender);
        i = std::min(i, Count()) - 1;
    }
}

const TEasyNotifierListItem& TEasyNotifierList::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    return FItems[Index];
}

// ---------------------------------------------------------------------------------------------
// TFastStringList

TFastStringList::TFastStringList(bool CaseSensitive) : FCaseSensitive(CaseSensitive) {}

const QString& TFastStringList::Strings(int Index) const {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    return FItems[Index].S;
}

void* TFastStringList::Objects(int Index) const {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    return FItems[Index].Object;
}

void TFastStringList::PutObject(int Index, void* Object) {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    FItems[Index].Object = Object;
}

int TFastStringList::AddObject(const QString& S, void* Object) {
    int index = 0;
    if (Find(S, index) && !EasyAddDuplicate(FDuplicates))
        return index;
    FItems.insert(FItems.begin() + index, TEntry{S, Object});
    return index;
}

void TFastStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    FItems.erase(FItems.begin() + Index);
}

int TFastStringList::IndexOf(const QString& S) const {
    int index = -1;
    return Find(S, index) ? index : -1;
}

int TFastStringList::CompareFull(const QString& A, const QString& B) const {
    return FCaseSensitive ? CompareStrFast(A, B.constData(), int(B.size()))
                          : CompareTextFast(A, B.constData(), int(B.size()));
}

int TFastStringList::CompareLimited(QStringView Entry, QStringView Text, int Len) const {
    Len = std::clamp(Len, 0, int(Text.size()));
    return FCaseSensitive ? CompareStrFast(Entry, Text.data(), Len)
                          : CompareTextFast(Entry, Text.data(), Len);
}

int TFastStringList::CompareBlankAware(QStringView Entry, QStringView Text, int& Len) const {
    const int textLen = int(Text.size());
    int k = std::max(Len, std::min(textLen, int(Entry.size())));
    // An entry may not end in the middle of a word of the text: take one more character, which
    // then makes the lengths differ. Between a word character and another one is the middle of
    // a word; after "(" or a blank is not ("else if (" matches "else if (x").
    if (k > 0 && k < textLen && EasyIsWordChar(Text[k].unicode()) &&
        EasyIsWordChar(Text[k - 1].unicode()))
        ++k;
    k = std::min(k, textLen);
    const int c = CompareLimited(Entry, Text, k);
    if (c == 0)
        Len = k;
    return c;
}

int TFastStringList::CompareEntry(QStringView Entry, QStringView Text, int& Len) const {
    if (FUseSpaces)
        return CompareBlankAware(Entry, Text, Len);
    return CompareLimited(Entry, Text, Len);
}

bool TFastStringList::Find(const QString& S, int& Index) const {
    return FindEx(S, int(S.size()), Index);
}

bool TFastStringList::FindEx(QStringView Text, int Len, int& Index) const {
    Len = std::clamp(Len, 0, int(Text.size()));
    if (FUseSpaces) {
        // Comparing more characters than the word for some entries than for others does not
        // follow the sort order ("else if" against "else {" would send the search past
        // "else"). So: find the entries that begin with the word, which lie together, and take
        // the first of them that matches.
        const int first = PrefixLowerBound(Text, Len);
        for (int i = first; i < Count() && BeginsWith(FItems[i].S, Text, Len); ++i) {
            int len = Len;
            if (CompareBlankAware(FItems[i].S, Text, len) == 0) {
                Index = i;
                return true;
            }
        }
        Index = first;
        return false;
    }
    return EasyBinarySearch(
        Count(), FDuplicates == dupAccept,
        [&](int I) { return CompareLimited(FItems[I].S, Text, Len); }, Index);
}

bool TFastStringList::BeginsWith(QStringView Entry, QStringView Text, int Len) const {
    return Entry.size() >= Len && CompareLimited(Entry.left(Len), Text, Len) == 0;
}

int TFastStringList::PrefixLowerBound(QStringView Text, int Len) const {
    // Entries shorter than the word that agree with its start sort before it.
    int lo = 0;
    int hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const QStringView entry = FItems[mid].S;
        const int n = std::min(int(entry.size()), Len);
        int c = CompareLimited(entry.left(n), Text, n);
        if (c == 0 && entry.size() < Len)
            c = -1;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool TFastStringList::FindLast(const QString& S, int& Index, int& Len) const {
    return FindLastEx(S, Index, Len);
}

bool TFastStringList::FindLastEx(QStringView Text, int& Index, int& Len) const {
    if (Index < 0 || Index >= Count())
        return false;
    const int firstLen = std::clamp(Len, 0, int(Text.size()));
    bool found = false;
    // Entries that share the first word lie together in sorted order; an entry in between that
    // does not match ("else do" before "else if") must not end the walk.
    for (int i = Index; i < Count() && BeginsWith(FItems[i].S, Text, firstLen); ++i) {
        int len = firstLen;
        if (CompareEntry(FItems[i].S, Text, len) == 0) {
            Index = i;
            Len = len;
            found = true;
        }
    }
    return found;
}

void TFastStringList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(), [this](const TEntry& a, const TEntry& b) {
        return CompareFull(a.S, b.S) < 0;
    });
}
