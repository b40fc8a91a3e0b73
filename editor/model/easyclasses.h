#pragma once
// Small containers and helpers shared by the whole editor family: the sorted list behind the
// wrap map, the fold and bookmark indexes; the record list behind the undo list; the notifier
// list of a highlighter; the sorted word table of the scheme compiler. All of them are
// single-threaded (a word table that is no longer filled may be searched from several threads)
// and report misuse by throwing EEasyError with a fixed text.
#include "foundation/programerror.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// The error every class of the editor family throws on misuse.
class EEasyError : public EProgramError {
public:
    using EProgramError::EProgramError;
};

// A list was addressed outside its items.
class EEasyListError : public EEasyError {
public:
    using EEasyError::EEasyError;
};

// Throws EEasyListError "List Index out of bounds Index: <Index>".
[[noreturn]] void EasyListError(qint64 Index);
// Throws EEasyListError "String list does not allow duplicates".
[[noreturn]] void EasyDuplicateError();

// What a sorted list does with an item equal to one it already holds.
enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// What a list tells its descendants about an item: it came in, or it is being removed.
enum TEasyListNotification { lnAdded, lnDeleted };

// Whether Add goes on to insert an item equal to one the list holds: true with dupAccept, false
// with dupIgnore (Add then gives the index of the one there); dupError throws.
bool EasyAddDuplicate(TDuplicates Duplicates);

// A small set over an enumeration whose values are 0..31, kept as bits.
template <class TEnum> class TEasySet {
public:
    constexpr TEasySet() = default;
    constexpr TEasySet(std::initializer_list<TEnum> Values) {
        for (TEnum v : Values)
            Include(v);
    }
    static constexpr TEasySet FromBits(quint32 Bits) {
        TEasySet s;
        s.FBits = Bits;
        return s;
    }
    constexpr bool Contains(TEnum Value) const { return FBits & Bit(Value); }
    constexpr void Include(TEnum Value) { FBits |= Bit(Value); }
    constexpr void Exclude(TEnum Value) { FBits &= ~Bit(Value); }
    constexpr void Set(TEnum Value, bool On) { On ? Include(Value) : Exclude(Value); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr quint32 Bits() const { return FBits; }
    constexpr bool operator==(const TEasySet&) const = default;

private:
    static constexpr quint32 Bit(TEnum Value) { return quint32(1) << int(Value); }
    quint32 FBits = 0;
};

// The binary search of the family's sorted lists. Compare(I) is the sign of element I against
// the key. True when an element equals the key: Index is then the first of several equal
// elements when FirstOfEqual, else the one the search met; otherwise Index is where the key
// would be inserted.
template <class TCompare>
bool EasyBinarySearch(int Count, bool FirstOfEqual, TCompare Compare, int& Index) {
    int lo = 0;
    int hi = Count - 1;
    bool result = false;
    while (lo <= hi) {
        const int mid = int((unsigned(lo) + unsigned(hi)) >> 1);
        const int c = Compare(mid);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                result = true;
                if (!FirstOfEqual)
                    lo = mid; // ends the loop on this element
            }
        }
    }
    Index = lo;
    return result;
}

// A list of items kept in the order of a virtual comparison (or in insertion order when not
// sorted). Items are held by value, so a list of records owns them and frees them on removal.
// Descendants override Compare and CompareByKey (the base compares the values themselves), and
// Notify to hear of every item that comes in or goes.
template <class TItem, class TKey = TItem> class TEasySortedList {
public:
    TEasySortedList() = default;
    virtual ~TEasySortedList() = default;
    TEasySortedList(const TEasySortedList&) = default;
    TEasySortedList& operator=(const TEasySortedList&) = default;

    int Count() const { return int(FItems.size()); }
    const TItem& operator[](int Index) const { return FItems[CheckIndex(Index)]; }
    // Mutable access; changing the sort key of an item is the caller's business.
    TItem& Item(int Index) {
        ++FRevision;
        return FItems[CheckIndex(Index)];
    }
    const std::vector<TItem>& Items() const { return FItems; }
    // Items moved in memory so far by insertions and removals in the middle: the work the
    // list's edits cost.
    qint64 MovedItems() const { return FMovedItems; }
    // Changes with every change of the items (also through Item()), so that a reader can keep
    // what it derived from them until they change.
    qint64 Revision() const { return FRevision; }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value) {
        if (Value == FSorted)
            return;
        FSorted = Value;
        if (FSorted)
            Sort();
    }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    // Index of the last element the near search probed.
    int NearIndex() const { return FNearIndex; }

    int Add(const TItem& Item) {
        if (!FSorted) {
            FItems.push_back(Item);
            ++FRevision;
            Notify(FItems.back(), lnAdded);
            return Count() - 1;
        }
        int index = 0;
        if (Find(Item, index) && !EasyAddDuplicate(FDuplicates))
            return index;
        InsertAt(index, Item);
        return index;
    }

    // Sorted: the same as Add (Index is ignored). Otherwise inserts at Index.
    int Insert(int Index, const TItem& Item) {
        if (FSorted)
            return Add(Item);
        if (Index < 0 || Index > Count())
            EasyListError(Index);
        InsertAt(Index, Item);
        return Index;
    }

    int Remove(const TItem& Item) {
        int index = -1;
        if (!Find(Item, index))
            return -1;
        Delete(index);
        return index;
    }

    void Delete(int Index) {
        CheckIndex(Index);
        Notify(FItems[Index], lnDeleted);
        FItems.erase(FItems.begin() + Index);
        FMovedItems += Count() - Index;
        FCachedIndex = -1;
        ++FRevision;
    }

    // Removes DelCount items from Index on; each removed item (and no other) is told.
    void DeleteRange(int Index, int DelCount) {
        if (DelCount <= 0)
            return;
        if (Index < 0 || qint64(Index) + DelCount - 1 >= Count())
            EasyListError(Index);
        for (int i = Index; i < Index + DelCount; ++i)
            Notify(FItems[i], lnDeleted);
        FItems.erase(FItems.begin() + Index, FItems.begin() + Index + DelCount);
        FMovedItems += Count() - Index;
        FCachedIndex = -1;
        ++FRevision;
    }

    void Clear() {
        for (const TItem& item : FItems)
            Notify(item, lnDeleted);
        if (!FItems.empty())
            ++FRevision;
        FItems.clear();
        FCachedIndex = -1;
    }

    bool Find(const TItem& Item, int& Index) {
        if (!FSorted) {
            Index = IdentitySearch(Item);
            return Index >= 0;
        }
        return Search(Index, [&](const TItem& a) { return Compare(a, Item); });
    }

    bool FindByKey(const TKey& Key, int& Index) {
        if (!FSorted) {
            Index = IndexOfKey(Key);
            return Index >= 0;
        }
        return Search(Index, [&](const TItem& a) { return CompareByKey(a, Key); });
    }

    // A starting point for callers that step to the exact place themselves: the index of an
    // equal element (true), or the lower end of the last window searched (false).
    bool FindNearest(const TItem& Item, int& Index) {
        if (!FSorted) {
            Index = IdentitySearch(Item);
            return Index >= 0;
        }
        int lo = 0;
        int hi = Count() - 1;
        if (lo > hi) {
            Index = 0;
            return false;
        }
        while (hi - lo > 1) {
            const int mid = int((unsigned(lo) + unsigned(hi)) >> 1);
            FNearIndex = mid;
            const int c = Compare(FItems[mid], Item);
            if (c == 0) {
                Index = mid;
                return true;
            }
            if (c < 0)
                lo = mid;
            else
                hi = mid;
        }
        if (Compare(FItems[lo], Item) == 0) {
            Index = lo;
            return true;
        }
        Index = lo;
        return false;
    }

    int IndexOf(const TItem& Item) {
        int index = -1;
        return Find(Item, index) ? index : -1;
    }

    int IndexOfKey(const TKey& Key) {
        if (FSorted) {
            int index = -1;
            return FindByKey(Key, index) ? index : -1;
        }
        for (int i = 0; i < Count(); ++i)
            if (CompareByKey(FItems[i], Key) == 0)
                return i;
        return -1;
    }

    void Sort() {
        std::stable_sort(FItems.begin(), FItems.end(),
                         [this](const TItem& a, const TItem& b) { return Compare(a, b) < 0; });
        FCachedIndex = -1;
        ++FRevision;
    }

protected:
    virtual int CompareByKey(const TItem& Item, const TKey& Key) const {
        if constexpr (std::is_convertible_v<TKey, TItem>)
            return ThreeWay(Item, TItem(Key));
        else
            return 0;
    }
    virtual int Compare(const TItem& Item1, const TItem& Item2) const {
        return ThreeWay(Item1, Item2);
    }
    // After an item came into the list, and before one leaves it.
    virtual void Notify(const TItem& Item, TEasyListNotification Action) {
        Q_UNUSED(Item);
        Q_UNUSED(Action);
    }

    void InsertAt(int Index, const TItem& Item) {
        FItems.insert(FItems.begin() + Index, Item);
        FMovedItems += Count() - 1 - Index;
        FCachedIndex = -1;
        ++FRevision;
        Notify(FItems[Index], lnAdded);
    }

    int CheckIndex(int Index) const {
        if (Index < 0 || Index >= Count())
            EasyListError(Index);
        return Index;
    }

    std::vector<TItem> FItems;
    qint64 FMovedItems = 0;
    qint64 FRevision = 0;
    int FCachedIndex = -1;
    int FNearIndex = 0;
    bool FSorted = true;
    TDuplicates FDuplicates = dupIgnore;

private:
    // Sign of the comparison, never an overflowing difference.
    static int ThreeWay(const TItem& a, const TItem& b) {
        if constexpr (requires { a < b; })
            return (b < a) - (a < b);
        else
            return 0;
    }

    int IdentitySearch(const TItem& Item) const {
        for (int i = 0; i < Count(); ++i) {
            if constexpr (requires { FItems[i] == Item; }) {
                if (FItems[i] == Item)
                    return i;
            } else if (Compare(FItems[i], Item) == 0) {
                return i;
            }
        }
        return -1;
    }

    // Binary search; with duplicates accepted it ends on the first of several equal elements.
    template <class TCompare> bool Search(int& Index, TCompare C) {
        const bool useCache = FDuplicates != dupAccept;
        if (useCache && FCachedIndex >= 0 && FCachedIndex < Count() &&
            C(FItems[FCachedIndex]) == 0) {
            Index = FCachedIndex;
            return true;
        }
        const bool result = EasyBinarySearch(
            Count(), !useCache, [&](int I) { return C(FItems[I]); }, Index);
        if (result && useCache)
            FCachedIndex = Index;
        return result;
    }
};

// A growable array of fixed-size records with a fixed growth policy. Records are value-
// initialised when they come into use. Every index is checked: reading the free slot behind the
// last record, or setting a count outside 0..Capacity, is an error.
template <class TRecord> class TEasyRecordList {
public:
    TEasyRecordList() = default;
    virtual ~TEasyRecordList() = default;

    int Count() const { return int(FItems.size()); }
    int Capacity() const { return FCapacity; }
    void SetCapacity(int Value) {
        if (Value == FCapacity)
            return;
        if (Value < 0)
            Error(Value);
        if (Value < Count())
            FItems.resize(Value);
        if (Value > FCapacity) {
            FItems.reserve(Value);
        } else {
            std::vector<TRecord> shrunk;
            shrunk.reserve(Value);
            std::move(FItems.begin(), FItems.end(), std::back_inserter(shrunk));
            FItems.swap(shrunk);
        }
        FCapacity = Value;
    }
    static constexpr int RecordSize() { return int(sizeof(TRecord)); }

    // Appends a copy of Data, or a value-initialised record when Data is null.
    int Add(const TRecord* Data = nullptr) {
        if (Count() == FCapacity)
            Grow();
        if (Count() == FCapacity)
            SetCapacity(FCapacity + 1);
        if (Data)
            FItems.push_back(*Data);
        else
            FItems.emplace_back();
        return Count() - 1;
    }
    int Add(const TRecord& Data) { return Add(&Data); }

    TRecord* Get(int Index) {
        if (Index < 0 || Index >= Count()) {
            Error(Index);
            return nullptr;
        }
        return &FItems[Index];
    }
    const TRecord* Get(int Index) const { return const_cast<TEasyRecordList*>(this)->Get(Index); }

    void Delete(int Index) {
        if (Index < 0 || Index >= Count()) {
            Error(Index);
            return;
        }
        FItems.erase(FItems.begin() + Index);
    }

    // Pops or truncates (or extends with value-initialised records up to Capacity).
    void SetCount(int N) {
        if (N < 0 || N > FCapacity) {
            Error(N);
            return;
        }
        FItems.resize(N);
    }

    virtual void Grow() {
        int delta = 4;
        if (FCapacity > 64)
            delta = FCapacity / 4;
        else if (FCapacity > 8)
            delta = 16;
        SetCapacity(FCapacity + delta);
    }
    virtual void Error(int Index) { EasyListError(Index); }
    virtual void Clear() {
        FItems.clear();
        FItems.shrink_to_fit();
        FCapacity = 0;
    }

private:
    std::vector<TRecord> FItems;
    int FCapacity = 0;
};

// The undo list builds on the record list. The pattern engine keeps its backtracking stack in
// plain vectors: the checked record list costs the highlighter measurable time.
template <class TRecord> class TEasyStackList : public TEasyRecordList<TRecord> {};

// Implemented by objects that must hear, through a notifier list, that the list's owner is
// going away (the component free notification of the family).
enum TEasyComponentOperation { opInsert, opRemove };
class TEasyFreeNotification {
public:
    virtual ~TEasyFreeNotification() = default;
    virtual void Notification(QObject* AComponent, TEasyComponentOperation Operation) = 0;
};

// The method a notifier list calls: (Sender, Param).
using TEasyNotifyEvent = std::function<void(QObject* Sender, int Param)>;

// One registered method. Two items are the same when both the object and the method are equal.
class TEasyNotifierListItem {
public:
    const void* Object() const { return FObject; }
    const TEasyNotifyEvent& Proc() const { return FProc; }
    bool SameMethod(const void* Object, const QByteArray& MethodKey) const {
        return FObject == Object && FMethodKey == MethodKey;
    }

private:
    friend class TEasyNotifierList;
    quint64 FSerial = 0; // tells a registration from a later one of the same method
    const void* FObject = nullptr;
    QByteArray FMethodKey;
    TEasyNotifyEvent FProc;
    std::function<void(QObject* Sender)> FOnRemove; // told by BeforeDestroy
};

// The list of methods a highlighter calls when its rules or styles change.
class TEasyNotifierList {
public:
    template <class T> void AddItem(T* Object, void (T::*Method)(QObject*, int)) {
        std::function<void(QObject*)> onRemove;
        if constexpr (std::is_base_of_v<TEasyFreeNotification, T>)
            onRemove = [Object](QObject* Sender) { Object->Notification(Sender, opRemove); };
        AddItem(
            Object, MethodKey(Method),
            [Object, Method](QObject* Sender, int Param) { (Object->*Method)(Sender, Param); },
            std::move(onRemove));
    }
    template <class T> void DeleteItem(T* Object, void (T::*Method)(QObject*, int)) {
        DeleteItem(Object, MethodKey(Method));
    }
    // The same for a method given as a function, registered under Object and Key (an object
    // that registers one method only can leave Key empty). OnRemove, when given, is what
    // BeforeDestroy tells.
    void AddItem(const void* Object, const QByteArray& Key, TEasyNotifyEvent Proc,
                 std::function<void(QObject* Sender)> OnRemove = {});
    void DeleteItem(const void* Object, const QByteArray& Key);

    // Calls the methods registered when it starts, first to last; one unregistered by an
    // earlier call (its receiver may be gone) is skipped.
    void SendNotification(QObject* Sender, int Param);
    // Tells every registered component that Sender goes away; a receiver may unregister itself
    // (or others) from inside the call.
    void BeforeDestroy(QObject* Sender);

    int Count() const { return int(FItems.size()); }
    const TEasyNotifierListItem& Items(int Index) const;

private:
    template <class M> static QByteArray MethodKey(M Method) {
        return QByteArray(reinterpret_cast<const char*>(&Method), sizeof(Method));
    }

    std::vector<TEasyNotifierListItem> FItems;
    quint64 FNextSerial = 0;
};

// A sorted list of strings with an untyped object per entry, searched directly against
// characters of a line (no temporary strings). Case sensitivity is fixed at creation. The
// searches change nothing, so a list that is no longer filled may be searched from several
// threads at once (the highlighter's literal words are).
class TFastStringList {
public:
    explicit TFastStringList(bool CaseSensitive);

    bool CaseSensitive() const { return FCaseSensitive; }
    // True when entries may contain blanks: searches then refuse to end inside a word.
    bool UseSpaces() const { return FUseSpaces; }
    void SetUseSpaces(bool Value) { FUseSpaces = Value; }
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

    int Count() const { return int(FItems.size()); }
    const QString& Strings(int Index) const;
    void* Objects(int Index) const;
    void PutObject(int Index, void* Object);

    int Add(const QString& S) { return AddObject(S, nullptr); }
    int AddObject(const QString& S, void* Object);
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    int IndexOf(const QString& S) const;

    bool Find(const QString& S, int& Index) const;
    // Binary search for the first Len characters of Text (the rest of a line).
    bool FindEx(QStringView Text, int Len, int& Index) const;
    // From a hit at Index, prefers the longest entry that also matches Text: Index and Len end
    // on the last matching entry among those sharing the first Len characters.
    bool FindLast(const QString& S, int& Index, int& Len) const;
    bool FindLastEx(QStringView Text, int& Index, int& Len) const;
    void Sort();

    // Entry against the first Len characters of Text: 0 when equal, else the sign of the order.
    int CompareLimited(QStringView Entry, QStringView Text, int Len) const;
    // As CompareLimited, but an entry may not end inside a word of Text; on a match Len is
    // widened to the characters matched.
    int CompareBlankAware(QStringView Entry, QStringView Text, int& Len) const;

private:
    int CompareFull(const QString& A, const QString& B) const;
    int CompareEntry(QStringView Entry, QStringView Text, int& Len) const;
    bool BeginsWith(QStringView Entry, QStringView Text, int Len) const;
    int PrefixLowerBound(QStringView Text, int Len) const;

    struct TEntry {
        QString S;
        void* Object = nullptr;
    };
    std::vector<TEntry> FItems;
    bool FCaseSensitive;
    bool FUseSpaces = false;
    TDuplicates FDuplicates = dupIgnore;
};
