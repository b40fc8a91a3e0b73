/*
 * Stores fixed-size edit records in one vector and their larger data in a pool of slots. A record
 * names its slot by number in Value1, so records can shift without renumbering the pool.
 * DeleteLast, Delete and DropFront call FreePayload before erasing a record; it empties the slot
 * and lists it for reuse by AddPayload. Adding does not enforce the record limit: the owner checks
 * OverLimit and calls DropOldest, where PlanDrop chooses the cut and DropFront makes it.
 */
#include "editor/model/easyundo.h"

#include "editor/model/easyclasses.h"

#include <algorithm>

const TEasyUndoRecord& TEasyUndoList::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    return FItems[size_t(Index)];
}

const TEasyUndoPayload* TEasyUndoList::Payload(const TEasyUndoRecord& Record) const {
    // A freed slot also yields null. The pointer survives growth of the pool, since each payload
    // has its own allocation, but not the removal of its record.
    if (Record.DataKind != udPayload || Record.Value1 < 0 || Record.Value1 >= int(FPayloads.size()))
        return nullptr;
    return FPayloads[size_t(Record.Value1)].get();
}

const TEasyUndoPayload* TEasyUndoList::Payload(int Index) const {
    return Payload(Items(Index));
}

// Grows by a quarter at a time: a history of millions of records must not double its block.
void TEasyUndoList::Reserve() {
    if (FItems.size() < FItems.capacity())
        return;
    const size_t n = FItems.capacity();
    FItems.reserve(n + std::max<size_t>(n / 4, 16));
}

int TEasyUndoList::Add(const TEasyUndoRecord& Record) {
    Reserve();
    // A copied record could carry a slot number from another list; deleting it here would then
    // free some other record's data.
    TEasyUndoRecord r = Record;
    if (r.DataKind == udPayload) // a slot only comes from AddPayload
        r.DataKind = udNone;
    FItems.push_back(r);
    return Count() - 1;
}

int TEasyUndoList::AddPayload(TEasyUndoRecord Record, TEasyUndoPayload Payload) {
    qint32 slot;
    if (!FFreePayloads.empty()) {
        slot = FFreePayloads.back();
        FFreePayloads.pop_back();
        FPayloads[size_t(slot)] = std::make_unique<TEasyUndoPayload>(std::move(Payload));
    } else {
        slot = qint32(FPayloads.size());
        FPayloads.push_back(std::make_unique<TEasyUndoPayload>(std::move(Payload)));
    }
    Record.DataKind = udPayload;
    Record.Value1 = slot;
    Reserve();
    FItems.push_back(Record);
    return Count() - 1;
}

void TEasyUndoList::FreePayload(const TEasyUndoRecord& Record) {
    // The test for an empty slot keeps a number from entering the free list twice, which would
    // give two later records the same slot.
    if (Record.DataKind != udPayload || Record.Value1 < 0 ||
        Record.Value1 >= int(FPayloads.size()) || !FPayloads[size_t(Record.Value1)])
        return;
    FPayloads[size_t(Record.Value1)].reset();
    FFreePayloads.push_back(Record.Value1);
}

void TEasyUndoList::Clear() {
    FItems.clear();
    FItems.shrink_to_fit();
    // Pool and free list are emptied together: a slot number left behind would index past the end
    // of the pool.
    FPayloads.clear();
    FFreePayloads.clear();
    FCurItem = 0;
}

void TEasyUndoList::DeleteLast() {
    if (FItems.empty())
        return;
    FreePayload(FItems.back());
    FItems.pop_back();
}

void TEasyUndoList::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        EasyListError(Index);
    FreePayload(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
}

static bool ChangesText(const TEasyUndoRecord& R) {
    return R.Operation != oprNavigate && R.Operation != oprBlockUndo && !R.Silent;
}

bool TEasyUndoList::HasChangesAfter(int Index) const {
    for (int i = std::max(Index, 0); i < Count(); ++i)
        if (ChangesText(FItems[size_t(i)]))
            return true;
    return false;
}

bool TEasyUndoList::HasChangesBetween(int From, int To) const {
    const int to = std::min(To, Count());
    for (int i = std::max(From, 0); i < to; ++i)
        if (ChangesText(FItems[size_t(i)]))
            return true;
    return false;
}

int TEasyUndoList::PlanDrop(int Wanted) const {
    int n = std::clamp(Wanted, 0, Count());
    if (n == 0)
        return 0;
    // An undo step runs from the first record of a bracket up to the next one; a group held
    // together by LockUndo runs to its block marker. Cut only where a new step begins.
    while (n < Count()) {
        // If Wanted is 1 and unlocked steps begin at records 0, 3 and 5, n moves from 1 to 3. With
        // no later start, the whole list goes.
        const TEasyUndoRecord& r = FItems[size_t(n)];
        if (r.SingleOperation && !r.Lock)
            break;
        ++n;
    }
    return n;
}

void TEasyUndoList::DropFront(int N) {
    const int n = std::clamp(N, 0, Count());
    if (n == 0)
        return;
    for (int i = 0; i < n; ++i)
        FreePayload(FItems[size_t(i)]);
    FItems.erase(FItems.begin(), FItems.begin() + n);
    // The pool can be emptied only when no record is left, as remaining records refer to their
    // slots by number.
    if (FItems.empty()) {
        FPayloads.clear();
        FFreePayloads.clear();
    }
    // A list that shrank a lot gives its memory back.
    if (FItems.capacity() > 4 * FItems.size() + 1024)
        FItems.shrink_to_fit();
}

qint64 TEasyUndoList::MemoryUsage() const {
    qint64 bytes = qint64(FItems.capacity()) * qint64(sizeof(TEasyUndoRecord));
    bytes += qint64(FPayloads.capacity()) * qint64(sizeof(void*));
    // A freed slot costs only its pointer, already counted above.
    for (const auto& p : FPayloads) {
        if (!p)
            continue;
        bytes += qint64(sizeof(TEasyUndoPayload)) + 16;
        bytes += qint64(p->Rec.AString.capacity() + p->Rec.AData.capacity()) * 2;
        bytes += p->Block.capacity();
    }
    return bytes;
}
