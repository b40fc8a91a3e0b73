// Undo, redo and macro playback of a document. Undo executes records backwards through the
// ordinary edit operations, which write their own records into the redo list; redo is the same
// machine with the two lists' roles swapped; a macro plays its records forwards.
#include "editor/model/easyeditsource.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Swaps the roles of the undo and redo lists for a scope.
struct TRoleSwap {
    explicit TRoleSwap(bool& InUndo, bool Active) : F(InUndo), A(Active) {
        if (A)
            F = !F;
    }
    ~TRoleSwap() {
        if (A)
            F = !F;
    }
    bool& F;
    bool A;
};

struct TDepthGuard {
    explicit TDepthGuard(int& Depth, bool Active = true) : D(Depth), A(Active) {
        if (A)
            ++D;
    }
    ~TDepthGuard() {
        if (A)
            --D;
    }
    int& D;
    bool A;
};

} // namespace

bool TCustomEasyEditSource::UndoAvailable() const {
    if (!FOptions.Contains(srAllowUndo))
        return false;
    const TEasyUndoList& list = FInUndo ? *FRedoList : *FUndoList;
    for (int i = list.Count() - 1; i >= 0; --i)
        if (!list.Items(i).IsBareNavigation())
            return true;
    return false;
}

bool TCustomEasyEditSource::RedoAvailable() const {
    if (!FOptions.Contains(srAllowUndo))
        return false;
    const TEasyUndoList& list = FInUndo ? *FUndoList : *FRedoList;
    for (int i = list.Count() - 1; i >= 0; --i)
        if (!list.Items(i).IsBareNavigation())
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Writing records

namespace {

// The fields every undo and macro record takes from the document's state when it is written.
TEasyUndoRecord NewRecord(TEasyOperation Operation, TEasyOperation CurOperation, bool Lock,
                          bool SingleOperation, quint8 MultiCharUndo) {
    TEasyUndoRecord r;
    r.Operation = Operation;
    r.CurOperation = CurOperation;
    r.Lock = Lock;
    r.SingleOperation = SingleOperation;
    r.MultiCharUndo = MultiCharUndo;
    return r;
}

} // namespace

void TCustomEasyEditSource::AddUndoRecord(TEasyOperation AOperation, TEasyUndoDataKind Kind,
                                          int Value1, int Value2, quint8 AMultiCharUndo) {
    TEasyUndoRecord r =
        NewRecord(AOperation, FCurOperation, FLockUndoCount > 0, FSingleOperation, AMultiCharUndo);
    r.DataKind = Kind == udPayload ? udNone : Kind;
    r.Silent = FSilentEdit > 0;
    r.Trim = FTrimming > 0;
    r.Value1 = Value1;
    r.Value2 = Value2;
    TEasyUndoList& list = UndoList();
    list.Add(r);
    FSingleOperation = false;
    AfterRecordAdded(list);
}

void TCustomEasyEditSource::AddUndoRecord(TEasyOperation AOperation, TEasyUndoPayload AData,
                                          quint8 AMultiCharUndo) {
    TEasyUndoRecord r =
        NewRecord(AOperation, FCurOperation, FLockUndoCount > 0, FSingleOperation, AMultiCharUndo);
    r.Silent = FSilentEdit > 0;
    r.Trim = FTrimming > 0;
    TEasyUndoList& list = UndoList();
    list.AddPayload(r, std::move(AData));
    FSingleOperation = false;
    AfterRecordAdded(list);
}

void TCustomEasyEditSource::AddUndoRecordEx(TEasyOperation AOperation, int ALen,
                                            quint8 AMultiCharUndo) {
    AddUndoRecordEx(AOperation, ALen, AMultiCharUndo, FCurrentPosition);
}

void TCustomEasyEditSource::AddUndoRecordEx(TEasyOperation AOperation, int ALen,
                                            quint8 AMultiCharUndo, QPoint At) {
    if (FOptions.Contains(srUndoOnlyChanges)) {
        TEasyUndoPayload payload;
        payload.Rec.Pt = At;
        payload.Rec.Len = ALen;
        AddUndoRecord(AOperation, std::move(payload), AMultiCharUndo);
    } else {
        AddUndoRecord(AOperation, udValue, ALen, 0, AMultiCharUndo);
    }
}

void TCustomEasyEditSource::AddMacroRecord(TEasyOperation AOperation, TEasyUndoDataKind Kind,
                                           int Value1, int Value2, quint8 AMultiCharUndo) {
    TEasyUndoRecord r =
        NewRecord(AOperation, FCurOperation, FLockUndoCount > 0, FSingleOperation, AMultiCharUndo);
    r.DataKind = Kind == udPayload ? udNone : Kind;
    r.Value1 = Value1;
    r.Value2 = Value2;
    FMacroList->Add(r);
    FSingleOperation = false;
}

void TCustomEasyEditSource::AddMacroRecord(TEasyOperation AOperation, TEasyUndoPayload AData,
                                           quint8 AMultiCharUndo) {
    TEasyUndoRecord r =
        NewRecord(AOperation, FCurOperation, FLockUndoCount > 0, FSingleOperation, AMultiCharUndo);
    FMacroList->AddPayload(r, std::move(AData));
    FSingleOperation = false;
}

void TCustomEasyEditSource::AddMacroRecordEx2(TEasyOperation AOperation, int ALen,
                                              quint8 AMultiCharUndo) {
    switch (AOperation) {
    case oprMacroNavigating:
    case oprMacroDelete:
    case oprMacroProcessBlock:
    case oprMacroSetSelection:
    case oprMacroProcessKey:
        AddMacroRecord(AOperation, udPair, ALen, 0, 0);
        return;
    default:
        break;
    }
    if (FOptions.Contains(srUndoOnlyChanges)) {
        TEasyUndoPayload payload;
        payload.Rec.Pt = FCurrentPosition;
        payload.Rec.Len = ALen;
        AddMacroRecord(AOperation, std::move(payload), AMultiCharUndo);
    } else {
        AddMacroRecord(AOperation, udValue, ALen, 0, AMultiCharUndo);
    }
}

void TCustomEasyEditSource::LockUndo() {
    ++FLockUndoCount;
}

void TCustomEasyEditSource::UnlockUndo() {
    if (FLockUndoCount <= 0)
        return;
    if (--FLockUndoCount > 0 || !FOptions.Contains(srAllowUndo))
        return;
    AddUndoRecord(oprBlockUndo, udNone, 0, 0, 0);
    if (FMacroState == csRecordingMacro)
        AddMacroRecord(oprBlockUndo, udNone, 0, 0, 0);
}

// The undo and redo lists are bounded. Dropping the oldest records must not make the document
// claim to be unmodified when undo can no longer get back to the saved text.
void TCustomEasyEditSource::AfterRecordAdded(TEasyUndoList& List) {
    if (!List.OverLimit())
        return;
    // Drop in batches so that the front of the list is not moved for every new record.
    const int excess = List.Count() - List.MaxRecords();
    const int wanted = std::max(excess, List.MaxRecords() / 16);
    if (&List == FUndoList.get()) {
        // The save point as an undo count; the loaded text (or a save that emptied the list)
        // is position 0.
        const int s = std::max(FSaveModifiedIdx, 0);
        const int n = List.PlanDrop(wanted);
        // Records in [s, n) led away from the saved text; without them undo cannot get back.
        if (n > s && List.HasChangesBetween(s, n))
            FSavePointLost = true;
        List.DropFront(n);
        if (FSaveModifiedIdx >= 0)
            FSaveModifiedIdx = std::max(FSaveModifiedIdx - n, 0);
    } else {
        // The save point's place in the redo list is counted from the front by
        // UpdateModifiedFromHistory; dropping there needs no bookkeeping.
        List.DropOldest(wanted);
    }
}

// Undo and redo records move the caret by deltas, so each assumes the caret where the record
// before it left it. A caret move the list knows nothing of (the user moved while redo records
// wait; undo placed the caret on restored text to select it) would make the next record act at
// the wrong place. Such a move gives the list its way back: a caret record that belongs to the
// list's next step and undoes the move first.
void TCustomEasyEditSource::KeepListInPlace(TEasyUndoList& List, int DeltaX, int DeltaY) {
    if (List.Count() == 0 || FOptions.Contains(srUndoOnlyChanges) || (DeltaX == 0 && DeltaY == 0))
        return;
    TEasyUndoRecord r = List.Last();
    r.Operation = oprNavigate;
    r.SingleOperation = false;
    r.MultiCharUndo = 0;
    r.Silent = false;
    r.Trim = false;
    r.DataKind = udPair;
    r.Value1 = DeltaX;
    r.Value2 = DeltaY;
    List.Add(r);
    AfterRecordAdded(List);
}

void TCustomEasyEditSource::KeepRedoInPlace(int DeltaX, int DeltaY) {
    if (FInUndo || FExecutingUndo > 0)
        return;
    KeepListInPlace(*FRedoList, DeltaX, DeltaY);
}

// One undo step may take back several brackets that grouping joined: typing in overwrite mode,
// or an input method that replaced what it had just committed, leaves deletions and insertions
// in one group. The start of the text put back moves with every later edit before it; an edit
// at its start leaves it there (more text put back in front of it belongs to it), and an edit
// that removes any of it leaves nothing to select.
void TCustomEasyEditSource::FollowRestoredText(QPoint At, int DeltaX, int DeltaY) {
    if (!FDelUndoFixFlag || FExecutingUndo == 0)
        return;
    QPoint& s = FDelUndoFixPos;
    const bool before = At.y() < s.y() || (At.y() == s.y() && At.x() < s.x());
    if (DeltaY > 0 || (DeltaY == 0 && DeltaX >= 0)) {
        // An insertion or a line break.
        if (!before)
            return;
        if (At.y() == s.y())
            s = QPoint(std::max(s.x() + DeltaX, 0), s.y() + DeltaY);
        else
            s.ry() += DeltaY;
        return;
    }
    // A removal: of -DeltaX columns at At, or (DeltaY < 0) of the line break after line At.y(),
    // the next line moving up to column DeltaX.
    if (DeltaY == 0) {
        if (At.y() < s.y())
            return;
        if (At.y() == s.y() && At.x() - DeltaX <= s.x()) {
            s.rx() += DeltaX;
            return;
        }
    } else if (At.y() + 1 < s.y()) {
        s.ry() += DeltaY;
        return;
    } else if (At.y() + 1 == s.y()) {
        s = QPoint(s.x() + DeltaX, At.y());
        return;
    }
    // Past the end of text put back on one line the removal leaves it alone.
    const bool afterIt = FDelUndoFixNlLen == 0 &&
                         (At.y() > s.y() || (At.y() == s.y() && At.x() >= s.x() + FDelUndoFixLen));
    if (afterIt)
        return;
    FDelUndoFixFlag = false;
    FDelUndoFixLen = 0;
    FDelUndoFixNlLen = 0;
}

// Text put back at At continues the text put back so far: it goes in at its start or at its
// end. Across restored line breaks the pieces are taken as one, as before.
bool TCustomEasyEditSource::AdjoinsRestoredText(QPoint At) const {
    if (FDelUndoFixNlLen > 0)
        return true;
    const QPoint s = FDelUndoFixPos;
    if (At.y() != s.y())
        return false;
    const int at = GetRealChar(At.y(), At.x());
    const int start = GetRealChar(s.y(), s.x());
    return at == start || at == start + FDelUndoFixLen;
}

// ---------------------------------------------------------------------------------------------
// Executing records

void TCustomEasyEditSource::ExecuteUndoRecord(const TEasyUndoList& List,
                                              const TEasyUndoRecord& Record) {
    const bool playing = FMacroState == csPlayingMacro;
    const TEasyUndoPayload* payload = List.Payload(Record);
    TEasyOperation op = Record.Operation;
    // Taking back a silent change is silent too, and taking back a trim is one.
    TDepthGuard silent(FSilentEdit, Record.Silent);
    TDepthGuard trim(FTrimming, Record.Trim);
    if (FOptions.Contains(srUndoOnlyChanges) && !playing && payload && op >= oprInsert &&
        op <= oprBreak)
        JumpTo(payload->Rec.Pt.x(), payload->Rec.Pt.y());
    if (playing) {
        // A played record repeats its edit instead of reversing it.
        switch (op) {
        case oprInsert:
            op = oprDelete;
            break;
        case oprDelete:
            op = oprInsert;
            break;
        case oprJoin:
            op = oprBreak;
            break;
        case oprBreak:
            op = oprJoin;
            break;
        default:
            break;
        }
    }
    auto macro = [&](TEasyMacroViewOperation Id) {
        if (OnExecuteMacroOperation)
            OnExecuteMacroOperation(Id, payload ? payload->Value : Record.Value1, payload);
    };
    switch (op) {
    case oprNavigate:
        if (Record.DataKind == udPair)
            Navigate(-Record.Value1, -Record.Value2);
        else
            AddUndoRecord(oprNavigate, udNone, 0, 0, 0);
        break;
    case oprInsert: {
        int len = payload ? payload->Rec.Len : Record.Value1;
        // A played deletion may carry its text instead of a length.
        if (payload && len == 0)
            len = int(payload->Rec.AString.size());
        DeleteString(len);
        break;
    }
    case oprDelete:
        if (payload) {
            InsertStringWithData(payload->Rec.AString, payload->Rec.AData, false);
            // Only text the user deleted is selected again; trimmed blanks are not, and the
            // caret stays where the records bring it. Text put back at a second place (a
            // Replace All taken back) is not selected: one selection cannot cover both.
            if (payload->Rec.Sel > 0 && FDelUndoFixFlag && !AdjoinsRestoredText(payload->Rec.Pt))
                FDelUndoFixApart = true;
            if (payload->Rec.Sel > 0 && !FDelUndoFixFlag) {
                FDelUndoFixPos = payload->Rec.Pt;
                FDelUndoFixFlag = true;
            }
            FDelUndoFixLen += payload->Rec.Sel;
        }
        break;
    case oprJoin:
        FDelUndoFixNlLen += 2;
        BreakString();
        break;
    case oprBreak:
        JoinStrings();
        break;
    case oprBlockUndo:
        AddUndoRecord(oprBlockUndo, udNone, 0, 0, 0);
        break;
    case oprUpdateData:
        if (payload) {
            const int x = std::max(payload->Rec.Pt.x(), 0);
            const int y = payload->Rec.Pt.y();
            if (y < 0 || y >= FStrings->Count())
                break;
            const QString& restore = payload->Rec.AData;
            QString data = FStrings->GetStrData(y);
            if (data.size() < x + restore.size())
                data.append(QString(x + restore.size() - data.size(), QChar(EasyNoStyle)));
            TEasyUndoPayload back;
            back.Rec.Pt = payload->Rec.Pt;
            back.Rec.AData = data.mid(x, restore.size());
            AddUndoRecord(oprUpdateData, std::move(back), 0);
            data.replace(x, restore.size(), restore);
            FStrings->SetStrData(y, data);
            MarkChanged(x, EasyLineEnd, y, y, true);
        }
        break;
    case oprMacroNavigating:
        macro(TEasyMacroViewOperation::CaretMove);
        break;
    case oprMacroSelectBlock:
        macro(TEasyMacroViewOperation::SelectBlock);
        break;
    case oprMacroProcessBlock:
        macro(TEasyMacroViewOperation::ProcessBlock);
        break;
    case oprMacroDelete:
        macro(TEasyMacroViewOperation::Delete);
        break;
    case oprMacroProcessKey:
        macro(TEasyMacroViewOperation::Key);
        break;
    case oprMacroSetSelection:
        macro(TEasyMacroViewOperation::SetSelection);
        break;
    case oprKeyPressDoInsertString:
        macro(TEasyMacroViewOperation::TypedText);
        break;
    default:
        break;
    }
}

void TCustomEasyEditSource::Undo() {
    const bool playing = FMacroState == csPlayingMacro;
    const bool macroLeft = playing && FMacroList->CurItem() < FMacroList->Count();
    if (!macroLeft && !(FOptions.Contains(srAllowUndo) && UndoList().Count() > 0))
        return;
    if (GetReadOnly())
        return;
    TDepthGuard depth(FExecutingUndo);
    TRoleSwap swap(FInUndo, !playing);
    // The source: the old undo list (now in the redo role), or the macro list at CurItem.
    TEasyUndoList& src = playing ? *FMacroList : RedoList();
    auto hasCurrent = [&] { return playing ? src.CurItem() < src.Count() : src.Count() > 0; };
    auto current = [&]() -> TEasyUndoRecord {
        return playing ? src.Items(src.CurItem()) : src.Last();
    };
    auto consume = [&] {
        if (playing)
            src.SetCurItem(src.CurItem() + 1);
        else
            src.DeleteLast();
    };
    FDelUndoFixNlLen = 0;
    FDelUndoFixApart = false;
    // Bare navigation markers on top are moved over one by one.
    while (hasCurrent() && current().IsBareNavigation()) {
        {
            TEasySourceUpdate update(*this, oprNavigate);
            FChangedState.Include(csUndo);
            ExecuteUndoRecord(src, current());
        }
        consume();
    }
    if (!hasCurrent())
        return;
    const TEasyUndoRecord r0 = current();
    const TEasyOperation groupKind = r0.CurOperation;
    bool select = false;
    int selLength = 0;
    {
        TEasySourceUpdate update(*this, r0.CurOperation);
        BeginBlockUpdate();
        try {
            bool block = r0.Operation == oprBlockUndo;
            // Still inside the bracket of the first record (its first record not yet taken).
            bool inFirstBracket = true;
            int cls = 255;
            while (hasCurrent()) {
                FChangedState.Include(csUndo);
                const TEasyUndoRecord r = current();
                if (r.CurOperation != r0.CurOperation && !r.Lock)
                    break;
                if (cls == 255 && r.MultiCharUndo != 0)
                    cls = r.MultiCharUndo;
                // A block marker ends the step, unless it lies inside the bracket being taken
                // back (an edit made of a locked group and a caret move is one step).
                if (r.Operation == oprBlockUndo && !block && !inFirstBracket)
                    break;
                ExecuteUndoRecord(src, r);
                consume();
                if (playing)
                    break;
                if (r.SingleOperation && !r.Lock)
                    inFirstBracket = false;
                if (r.SingleOperation && !r.Lock && !FOptions.Contains(srGroupUndo)) {
                    if (!hasCurrent())
                        break;
                    const TEasyUndoRecord next = current();
                    if (next.MultiCharUndo != cls && next.Operation != oprNavigate)
                        break;
                    if (next.Operation == oprNavigate &&
                        !(src.Count() >= 2 && src.Items(src.Count() - 2).MultiCharUndo == cls))
                        break;
                }
                block = false;
            }
        } catch (...) {
            EndBlockUpdate();
            FDelUndoFixFlag = false;
            FDelUndoFixLen = 0;
            FDelUndoFixNlLen = 0;
            throw;
        }
        EndBlockUpdate();
        // Re-inserted text is selected: the caret goes to its start, inside the step's own
        // bracket so that the move belongs to the step (one notice, one redo step).
        if (FDelUndoFixFlag) {
            const QPoint pt = FDelUndoFixPos;
            selLength = FDelUndoFixLen + FDelUndoFixNlLen;
            if (selLength < 1 || groupKind == oprOther)
                selLength = 0;
            FDelUndoFixFlag = false;
            FDelUndoFixLen = 0;
            // A redo that re-typed text leaves the caret behind it, where its own caret
            // records put it: moving it back to the start would make the next redo insert in
            // front.
            const bool redoing = !playing && !FInUndo;
            if (!redoing || selLength > 0) {
                const QPoint from = FCurrentPosition;
                // A caret the records put back inside the first character given back (a tab)
                // already stands at it.
                const bool there = from.y() == pt.y() &&
                                   GetRealChar(pt.y(), from.x()) == GetRealChar(pt.y(), pt.x());
                if (!there) {
                    JumpTo(pt.x(), pt.y());
                    if (!playing)
                        KeepListInPlace(src, FCurrentPosition.x() - from.x(),
                                        FCurrentPosition.y() - from.y());
                }
                select = true;
            }
        }
    }
    if (select && FActiveEdit) {
        FActiveEdit->SetSelType(slNone);
        FActiveEdit->SetSelLength(FDelUndoFixApart ? 0 : selLength);
    }
    FDelUndoFixNlLen = 0;
    // Back before the edit that gave an empty document its first line: the document is empty
    // again, not one empty line (which saves as a line break). Redoing that edit adds the line
    // anew.
    if (!playing && FInUndo && src.Count() == FFirstLineUndoDepth && FStrings->Count() == 1 &&
        FStrings->GetLength(0) == 0) {
        FFirstLineUndoDepth = -1;
        TDepthGuard own(FStringUpateCount);
        TEasySourceUpdate update(*this, groupKind);
        FChangedState.Include(csUndo);
        FStrings->Clear();
        MarkChanged(0, EasyLineEnd, 0, EasyLineEnd, true);
    }
}

void TCustomEasyEditSource::Redo() {
    TRoleSwap swap(FInUndo, true);
    Undo();
}

// ---------------------------------------------------------------------------------------------
// Macros

void TCustomEasyEditSource::StartRecordingMacro() {
    FMacroList->Clear();
    FMacroState = csRecordingMacro;
}

void TCustomEasyEditSource::StopRecordingMacro() {
    FMacroState = csNoAction;
}

void TCustomEasyEditSource::PlayMacro() {
    FMacroState = csPlayingMacro;
    const auto stopped = qScopeGuard([this] { FMacroState = csNoAction; });
    FMacroList->SetCurItem(0);
    const int n = FMacroList->Count();
    for (int i = 0; i < n && FMacroList->CurItem() < FMacroList->Count(); ++i)
        Undo();
}
