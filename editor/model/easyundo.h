#pragma once
// The operation records of a document's undo, redo and macro lists. One record per edit or
// caret move: 16 bytes with the small data kept inline (an inserted length, a caret delta);
// only deleted text, typed macro text and view payloads live in a side pool owned by the list.
//
// The undo and redo lists are bounded: past MaxRecords the oldest records go, whole brackets
// at a time (see TEasyUndoList::DropOldest), so typing for hours cannot eat the memory.
#include <QByteArray>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The operation kinds shared by undo records, update brackets and view notifications.
enum TEasyOperation : quint8 {
    oprNavigate,
    oprInsert,
    oprDelete,
    oprJoin,
    oprBreak,
    oprInsertBlock,
    oprDeleteBlock,
    oprInsertObject,
    oprOther,
    oprBlockUndo,
    oprUpdateBlock,
    oprUpdateData,
    oprUpdateObject,
    oprUpdateParagraph,
    oprUpdateLine,
    oprUpdateLines,
    oprMacroNavigating,
    oprMacroDelete,
    oprKeyPressDoInsertString,
    oprMacroSelectBlock,
    oprMacroProcessBlock,
    oprMacroSetSelection,
    oprMacroProcessKey,
    oprLinesCollapsed,
};

// Macro recording state of a document. The document uses the first three; the views use the
// recording sub-states while a block command or typed text is being recorded.
enum TEasyEditSourceMacroState : quint8 {
    csNoAction,
    csRecordingMacro,
    csPlayingMacro,
    csRecordingMacroBlock,
    csRecordingMacroBlockingState,
    csRecordingMacroWaitingString,
};

// Text kept by a record: deleted text with its styles, typed macro text, restored style data.
struct TStoreStringRec {
    QString AString;
    QString AData; // 16-bit style values
    QPoint Pt;
    qint32 Len = 0;
    qint32 Sel = 0;
};

// The owned data of a record that does not fit inline. Block holds what other layers hand in
// (a view's selection record, rich-text paragraph data); Value is its first integer.
struct TEasyUndoPayload {
    TStoreStringRec Rec;
    QByteArray Block;
    qint32 Value = 0;
};

// What the two inline integers of a record mean.
enum TEasyUndoDataKind : quint8 {
    udNone,    // a bare record (a navigation marker, a block marker)
    udValue,   // Value1 (an inserted length; join and break carry 0)
    udPair,    // Value1, Value2 (caret deltas; macro records: value and 0)
    udPayload, // Value1 is the payload slot
};

// One record. Trivially copyable; the payload belongs to the list that holds the record.
struct TEasyUndoRecord {
    TEasyOperation Operation = oprNavigate;    // what was done
    TEasyOperation CurOperation = oprNavigate; // kind of the bracket it was done in
    bool Lock = false;                         // written inside LockUndo / UnlockUndo
    bool SingleOperation = false;              // first record written in its bracket
    quint8 MultiCharUndo = 0;                  // undo class of an insertion
    TEasyUndoDataKind DataKind = udNone;
    // A change the document makes on its own: the trailing blanks a line loses when the caret
    // leaves it. It is undone and redone with its step, so that the records around it find
    // the text they were written for, but it does not make the document modified.
    bool Silent = false;
    // Written while a line's trailing blanks were trimmed (or while such a record was undone
    // or redone): the blanks it gives back are not selected.
    bool Trim = false;
    qint32 Value1 = 0;
    qint32 Value2 = 0;

    bool IsBareNavigation() const { return Operation == oprNavigate && DataKind == udNone; }
};
static_assert(sizeof(TEasyUndoRecord) == 16);

class TEasyUndoList {
public:
    TEasyUndoList() = default;
    TEasyUndoList(const TEasyUndoList&) = delete;
    TEasyUndoList& operator=(const TEasyUndoList&) = delete;

    int Count() const { return int(FItems.size()); }
    const TEasyUndoRecord& Items(int Index) const;
    const TEasyUndoRecord& Last() const { return Items(Count() - 1); }
    // The payload of a record; null when the record keeps its data inline.
    const TEasyUndoPayload* Payload(int Index) const;
    const TEasyUndoPayload* Payload(const TEasyUndoRecord& Record) const;

    // Appends a record with inline data.
    int Add(const TEasyUndoRecord& Record);
    // Appends a record that owns Payload.
    int AddPayload(TEasyUndoRecord Record, TEasyUndoPayload Payload);

    // Frees every record's data, then the records.
    void Clear();
    // Frees the last record's data and removes it.
    void DeleteLast();
    void Delete(int Index);
    // True when a record at a position >= max(Index, 0) changes the text (any kind other than
    // a navigation or a block marker, and not a silent record).
    bool HasChangesAfter(int Index) const;
    // True when a record at a position in [From, To) changes the text.
    bool HasChangesBetween(int From, int To) const;

    bool UndoOnlyChanges() const { return FUndoOnlyChanges; }
    void SetUndoOnlyChanges(bool Value) { FUndoOnlyChanges = Value; }
    // Playback position of a macro list.
    int CurItem() const { return FCurItem; }
    void SetCurItem(int Value) { FCurItem = Value; }

    // The bound: 0 means none. Checked by the owner after appending (see DropOldest).
    int MaxRecords() const { return FMaxRecords; }
    void SetMaxRecords(int Value) { FMaxRecords = Value < 0 ? 0 : Value; }
    bool OverLimit() const { return FMaxRecords > 0 && Count() > FMaxRecords; }
    // How many of the oldest records go when at least Wanted must: the count is extended to
    // the start of the next bracket so that no undo step is cut in half.
    int PlanDrop(int Wanted) const;
    // Removes the N oldest records with their data.
    void DropFront(int N);
    int DropOldest(int Wanted) {
        const int n = PlanDrop(Wanted);
        DropFront(n);
        return n;
    }

    // Heap used by the records and their payloads, in bytes (an estimate for the payloads).
    qint64 MemoryUsage() const;

private:
    void FreePayload(const TEasyUndoRecord& Record);
    void Reserve();

    std::vector<TEasyUndoRecord> FItems;
    std::vector<std::unique_ptr<TEasyUndoPayload>> FPayloads;
    std::vector<qint32> FFreePayloads;
    bool FUndoOnlyChanges = false;
    int FCurItem = 0;
    int FMaxRecords = 0;
};
