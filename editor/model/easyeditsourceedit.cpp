// The document's editing primitives and caret movement: every text change and caret move of
// the editor passes through these, inside its own update bracket, writing its undo records.
#include "editor/model/easyeditsource.h"
#include "editor/model/easyutils.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

struct TCounterGuard {
    explicit TCounterGuard(int& Counter, bool Active = true) : C(Counter), A(Active) {
        if (A)
            ++C;
    }
    ~TCounterGuard() {
        if (A)
            --C;
    }
    int& C;
    bool A;
};

// Undo class of inserted text: 1 one word character, 2 only blanks and control characters.
quint8 UndoClass(const QString& S) {
    if (S.size() == 1) {
        const char16_t c = S[0].unicode();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-')
            return 1;
    }
    if (S.isEmpty())
        return 0;
    for (QChar c : S)
        if (c.unicode() > 32)
            return 0;
    return 2;
}

QString Blanks(int N) {
    return N > 0 ? QString(N, QLatin1Char(' ')) : QString();
}

// Style data cut or padded with "no style" to Len.
QString FitData(QString Data, int Len) {
    if (Data.size() > Len)
        Data.truncate(Len);
    else if (Data.size() < Len)
        Data.append(QString(Len - Data.size(), QChar(EasyNoStyle)));
    return Data;
}

} // namespace

bool TCustomEasyEditSource::LineReadOnly(int Line) const {
    return FStrings->GetLineReadOnly(Line);
}

int TCustomEasyEditSource::PosToRealPos(const QString& S, int Col, int& Dif) const {
    Dif = 0;
    if (Col == EasyLineEnd)
        return int(S.size());
    if (!NeedTabs())
        return Col;
    int alen = 0;
    return FTabStopList.PosToRealPos(S, Col, Dif, alen);
}

// Screen columns taken by Count characters of S from FromChar on.
int TCustomEasyEditSource::ColumnWidth(const QString& S, int FromChar, int Count) const {
    if (!NeedTabs())
        return Count;
    return FTabStopList.RealPosToPos(S, FromChar + Count) - FTabStopList.RealPosToPos(S, FromChar);
}

void TCustomEasyEditSource::EnsureLine(int Line) {
    const int before = FStrings->Count();
    if (Line < before)
        return;
    // An empty document has its one empty line without a record, as BreakString gives it;
    // undoing the edit that needed it takes the line away again.
    if (before == 0) {
        FStrings->Add(QString());
        FFirstLineUndoDepth = FOptions.Contains(srAllowUndo) ? UndoList().Count() : -1;
    }
    const int last = FStrings->Count() - 1;
    if (Line > last && FOptions.Contains(srAllowUndo)) {
        // Lines added below the end (the caret beyond the end of the file) are line breaks at
        // the end of the last line: undo joins them away again and redo breaks them again. The
        // caret stays where it is; the records take it to the end of the last line and back.
        const QPoint caret = FCurrentPosition;
        const int endCol = LineEndCol(last);
        LockUndo();
        AddUndoRecord(oprNavigate, udPair, endCol - caret.x(), last - caret.y(), 0);
        for (int i = last; i < Line; ++i)
            AddUndoRecordEx(oprBreak, 0, 0, QPoint(endCol, last));
        AddUndoRecord(oprNavigate, udPair, caret.x() - endCol, caret.y() - last, 0);
        UnlockUndo();
    }
    while (FStrings->Count() <= Line)
        FStrings->Add(QString());
    MarkChanged(0, EasyLineEnd, before, EasyLineEnd, true);
}

// A person's edit (typing, a command, a played macro) makes the caret line one that leaving it
// tidies. Undo and redo give back the text the history holds: the line is as it was then, and
// a trim of it now would change bytes nobody touched.
void TCustomEasyEditSource::NoteLineEdited(int Line) {
    if (FTrimming > 0)
        return;
    const bool undoing = FExecutingUndo > 0 && FMacroState != csPlayingMacro;
    FEditedLine = undoing ? -1 : Line;
}

// Whether any character of Line from From (0-based) on is highlighted as a string. A line the
// highlighter has not made current counts as one: its styles may be a guess from far above (a
// heredoc opened there would not show).
bool TCustomEasyEditSource::BlanksInString(int Line, int From) const {
    if (!FParser)
        return false;
    if (!FStrings->GetItemState(Line).Contains(istParsed))
        return true;
    const int length = FStrings->GetLength(Line);
    for (int i = From; i < length; ++i)
        if (IsStringToken(Line, i + 1, true))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Text edits

void TCustomEasyEditSource::InsertStringWithData(const QString& S, const QString& Data,
                                                 bool DisableSpellingCheck) {
    const int x = FCurrentPosition.x();
    const int y = FCurrentPosition.y();
    if (GetReadOnly() || LineReadOnly(y) || !CanEdit(TEasyLineEditKind::Insert, S, 0))
        return;
    TCounterGuard own(FStringUpateCount);
    TEasySourceUpdate update(*this, oprInsert);
    // Lines added below the end and the text typed there are one undo step.
    const bool grows = y >= FStrings->Count() && FOptions.Contains(srAllowUndo);
    if (grows)
        LockUndo();
    const auto unlock = qScopeGuard([&] {
        if (grows)
            UnlockUndo();
    });
    EnsureLine(y);
    QString line = FStrings->GetStr(y);
    int dif = 0;
    int p = PosToRealPos(line, x, dif);
    QString text = S;
    QString textData = Data;
    if (NeedTabs() && dif > 0) {
        // The caret stands inside a tab: the blanks up to the caret replace that much of it.
        text.prepend(Blanks(dif));
        if (!textData.isEmpty())
            textData.prepend(QString(dif, QChar(EasyNoStyle)));
    }
    QString data = FStrings->GetStrData(y);
    const int oldLen = int(line.size());
    const int oldWidth = NeedTabs() ? FTabStopList.RealPosToPos(line, oldLen) : oldLen;
    if (line.size() < p) {
        bool blank =
            std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
        const int targetCol = NeedTabs() ? x : p;
        if (blank && NeedTabs() && FOptions.Contains(srTabIndent) &&
            FOptions.Contains(srOptimalFill)) {
            // An indent made of tabs as far as they fit, then blanks.
            int width = FTabStopList.RealPosToPos(line, int(line.size()));
            while (true) {
                const int next = FTabStopList.Get(width);
                if (next > targetCol)
                    break;
                line.append(QLatin1Char('\t'));
                width = next;
            }
            line.append(Blanks(targetCol - width));
        } else {
            const int width =
                NeedTabs() ? FTabStopList.RealPosToPos(line, int(line.size())) : int(line.size());
            line.append(Blanks(targetCol - width));
        }
        p = int(line.size());
    }
    const QString newLine = line.left(p) + text + line.mid(p);
    QString newData = FitData(data, int(line.size()));
    newData.insert(p, FitData(textData, int(text.size())));
    BeforeLineEdit(x, y, textData, int(text.size()), TEasyLineEditKind::Insert);
    FStrings->Put(y, newLine);
    FStrings->SetStrData(y, newData);
    AfterLineEdit(x, y, TEasyLineEditKind::Insert);
    NoteLineEdited(y);
    if (FOptions.Contains(srAllowUndo)) {
        const int padCount = int(line.size()) - oldLen;
        if (padCount > 0) {
            // The blanks (or tabs) that carried the line out to the caret are part of the
            // insertion: undo removes them too, the caret going to where they began and back.
            LockUndo();
            AddUndoRecord(oprNavigate, udPair, oldWidth - x, 0, 0);
            AddUndoRecordEx(oprInsert, padCount, 2, QPoint(oldWidth, y));
            AddUndoRecord(oprNavigate, udPair, x - oldWidth, 0, 0);
            AddUndoRecordEx(oprInsert, int(text.size()), UndoClass(S));
            UnlockUndo();
        } else if (NeedTabs() && dif > 0) {
            LockUndo();
            AddUndoRecord(oprNavigate, udPair, -dif, 0, 0);
            AddUndoRecordEx(oprInsert, int(text.size()), UndoClass(S), QPoint(x - dif, y));
            AddUndoRecord(oprNavigate, udPair, dif, 0, 0);
            UnlockUndo();
        } else {
            AddUndoRecordEx(oprInsert, int(text.size()), UndoClass(S));
        }
    }
    const bool endChanged = ReparseLine(y);
    MarkChanged(x, EasyLineEnd, y, endChanged ? EasyLineEnd : y, true);
    const int width = NeedTabs() ? FTabStopList.RealPosToPos(newLine, p + int(text.size())) - x
                                 : int(text.size());
    ShiftMarks(width, 0);
    if (!DisableSpellingCheck)
        SpellCheckLine(y);
}

void TCustomEasyEditSource::InsertString(const QString& S, bool DisableSpellingCheck) {
    InsertStringWithData(S, QString(), DisableSpellingCheck);
}

void TCustomEasyEditSource::AddString(int Index, const QString& S) {
    TEasySourceUpdate update(*this, oprInsert);
    if (Index <= 0)
        JumpTo(0, 0);
    else
        JumpTo(LineEndCol(Index - 1), Index - 1);
    BreakString();
    JumpTo(0, std::max(Index, 0));
    InsertString(S);
}

void TCustomEasyEditSource::DeleteString(int Len) {
    const int y = FCurrentPosition.y();
    if (GetReadOnly() || LineReadOnly(y) || !CanEdit(TEasyLineEditKind::Delete, QString(), Len) ||
        Len <= 0)
        return;
    TCounterGuard own(FStringUpateCount);
    TEasySourceUpdate update(*this, oprDelete);
    const bool playing = FMacroState == csPlayingMacro;
    const bool undoing = FExecutingUndo > 0 && !playing;
    if (NeedTabs() && FCurrentPosition.x() != EasyLineEnd) {
        int dif = 0;
        PosToRealPos(FStrings->GetStr(y), FCurrentPosition.x(), dif);
        if (dif >= 1) {
            // Inside a tab: split it into blanks first, as one undo step with the deletion.
            LockUndo();
            try {
                Navigate(-dif, 0);
                InsertString(Blanks(dif));
                Navigate(dif, 0);
                DeleteString(Len);
            } catch (...) {
                UnlockUndo();
                throw;
            }
            UnlockUndo();
            return;
        }
    }
    const int x = FCurrentPosition.x();
    const QString line = FStrings->GetStr(y);
    int dif = 0;
    const int p = PosToRealPos(line, x, dif);
    int n = Len;
    if (NeedTabs() && Len != EasyLineEnd && (!undoing || playing)) {
        int endDif = 0;
        const qint64 endCol = qint64(x) + Len;
        int endP = PosToRealPos(line, int(std::min<qint64>(endCol, EasyLineEnd - 1)), endDif);
        if (endDif > 0)
            ++endP;
        n = endP - p;
    }
    if (p >= line.size() || n <= 0)
        return;
    n = int(std::min<qint64>(n, line.size() - p));
    const QString deleted = line.mid(p, n);
    const QString data = FStrings->GetStrData(y);
    if (FOptions.Contains(srAllowUndo)) {
        TEasyUndoPayload payload;
        payload.Rec.AString = deleted;
        payload.Rec.AData = data.mid(p, n);
        payload.Rec.Pt = FCurrentPosition;
        payload.Rec.Len = 0;
        const bool viewSelection = FActiveEdit && FActiveEdit->SelAvail();
        // Nothing to select again after undoing a trim, or an undo taken back by a redo.
        payload.Rec.Sel =
            FTrimming > 0 || (undoing && FInUndo && !viewSelection) ? 0 : int(deleted.size());
        AddUndoRecord(oprDelete, std::move(payload), 0);
    }
    const int width = ColumnWidth(line, p, n);
    QString newLine = line;
    newLine.remove(p, n);
    QString newData = data;
    if (newData.size() > p)
        newData.remove(p, std::min<qsizetype>(n, newData.size() - p));
    BeforeLineEdit(x, y, data.mid(p, n), n, TEasyLineEditKind::Delete);
    FStrings->Put(y, newLine);
    FStrings->SetStrData(y, newData);
    AfterLineEdit(x, y, TEasyLineEditKind::Delete);
    NoteLineEdited(y);
    const bool endChanged = ReparseLine(y);
    MarkChanged(x, EasyLineEnd, y, endChanged ? EasyLineEnd : y, true);
    ShiftMarks(-width, 0);
    SpellCheckLine(y);
}

void TCustomEasyEditSource::JoinStrings() {
    const int x = FCurrentPosition.x();
    const int y = FCurrentPosition.y();
    if (GetReadOnly() || LineReadOnly(y) || LineReadOnly(y + 1) ||
        !CanEdit(TEasyLineEditKind::Join, QString(), 0))
        return;
    TCounterGuard own(FStringUpateCount);
    TEasySourceUpdate update(*this, oprJoin);
    QString line = FStrings->GetStr(y);
    int dif = 0;
    const int p = PosToRealPos(line, x, dif);
    if (FChangedState.Contains(csUndo) && line.size() > p + 1 &&
        std::all_of(line.begin() + p, line.end(), [](QChar c) { return IsTrailingBlank(c); }))
        line.truncate(p);
    const int count = FStrings->Count();
    if (y >= count - 1 || line.size() > p + 1 || count == 1)
        return;
    const int pad = std::max(p - int(line.size()), 0);
    const QString next = FStrings->GetStr(y + 1);
    QString data = FitData(FStrings->GetStrData(y), int(line.size()) + pad);
    data += FStrings->GetStrData(y + 1);
    const bool markBelow = FStrings->NavigateBackLines().FindByLine(y + 2) >= 0;
    BeforeLineEdit(x, y, QString(), 0, TEasyLineEditKind::Join);
    FStrings->Put(y, line + Blanks(pad) + next);
    FStrings->SetStrData(y, data);
    FStrings->Delete(y + 1);
    if (!markBelow)
        FStrings->NavigateBackLines().RemoveNavigateBackMark(y + 1);
    AfterLineEdit(x, y, TEasyLineEditKind::Join);
    NoteLineEdited(y);
    if (FOptions.Contains(srAllowUndo)) {
        // Undo breaks the line at the caret. Joined elsewhere than at the caret (the caret on
        // the last character, or beyond the end with blanks added), the records also take the
        // caret to the join point and remove the added blanks.
        const int lineEnd = int(line.size());
        if (p == lineEnd) {
            AddUndoRecordEx(oprJoin, 0, 0);
        } else {
            const int toEnd =
                NeedTabs() ? FTabStopList.RealPosToPos(line, lineEnd) - x : lineEnd - p;
            LockUndo();
            if (pad > 0) {
                AddUndoRecord(oprNavigate, udPair, toEnd, 0, 0);
                AddUndoRecordEx(oprInsert, pad, 2, QPoint(x + toEnd, y));
                AddUndoRecord(oprNavigate, udPair, pad, 0, 0);
                AddUndoRecordEx(oprJoin, 0, 0);
            } else {
                AddUndoRecord(oprNavigate, udPair, toEnd, 0, 0);
                AddUndoRecordEx(oprJoin, 0, 0, QPoint(x + toEnd, y));
                AddUndoRecord(oprNavigate, udPair, -toEnd, 0, 0);
            }
            UnlockUndo();
        }
    }
    if (FMacroState == csRecordingMacro)
        AddMacroRecord(oprJoin, udValue, 0, 0, 0);
    ReparseLine(y);
    MarkChanged(x, EasyLineEnd, y, EasyLineEnd, true);
    // Marks stand at screen columns: the joined text moves right by the width of the first
    // part (tabs expanded), not by its length.
    const int joinedWidth = int(line.size()) + pad;
    ShiftMarks(
        NeedTabs() ? FTabStopList.RealPosToPos(line + Blanks(pad), joinedWidth) : joinedWidth, -1);
}

void TCustomEasyEditSource::BreakString() {
    const int x = FCurrentPosition.x();
    const int y = FCurrentPosition.y();
    if (GetReadOnly() || LineReadOnly(y) || !CanEdit(TEasyLineEditKind::Break, QString(), 0))
        return;
    {
        TCounterGuard own(FStringUpateCount);
        TEasySourceUpdate update(*this, oprBreak);
        if (FStrings->Count() == 0)
            FStrings->Add(QString());
        if (y > FStrings->Count() - 1)
            return;
        const QString line = FStrings->GetStr(y);
        const QString data = FStrings->GetStrData(y);
        BeforeLineEdit(x, y, QString(), 0, TEasyLineEditKind::Break);
        FStrings->Insert(y + 1, QString());
        const TEasyItemStates st = FStrings->GetItemState(y);
        if (st.Contains(istHidden) || st.Contains(istExpanded) || st.Contains(istCollapsed)) {
            FStrings->SetVisible(y + 1, false);
            FStrings->SetHiddenLevel(y + 1, FStrings->GetHiddenLevel(y));
        }
        int dif = 0;
        int p = PosToRealPos(line, x, dif);
        if (dif > 0)
            ++p;
        int firstLen = int(line.size());
        if (p < line.size()) {
            firstLen = p;
            FStrings->Put(y, line.left(p));
            FStrings->SetStrData(y, data.left(p));
            FStrings->Put(y + 1, line.mid(p));
            FStrings->SetStrData(y + 1, data.mid(p));
        }
        AfterLineEdit(x, y, TEasyLineEditKind::Break);
        NoteLineEdited(y);
        if (FOptions.Contains(srAllowUndo)) {
            if (p > line.size()) {
                // Broken beyond the end: undo joins at the line's end, not out at the caret
                // (which would leave blanks behind).
                const int toEnd = (NeedTabs() ? FTabStopList.RealPosToPos(line, int(line.size()))
                                              : int(line.size())) -
                                  x;
                LockUndo();
                AddUndoRecord(oprNavigate, udPair, toEnd, 0, 0);
                AddUndoRecordEx(oprBreak, 0, 0, QPoint(x + toEnd, y));
                AddUndoRecord(oprNavigate, udPair, -toEnd, 0, 0);
                UnlockUndo();
            } else {
                AddUndoRecordEx(oprBreak, 0, 0);
            }
        }
        if (FMacroState == csRecordingMacro)
            AddMacroRecord(oprBreak, udValue, 0, 0, 0);
        ReparseLine(y);
        MarkChanged(x, EasyLineEnd, y, EasyLineEnd, true);
        // The text after the break starts at column 0 of the new line: it moves left by the
        // width of the first part.
        ShiftMarks(NeedTabs() ? -FTabStopList.RealPosToPos(line, firstLen) : -firstLen, 1);
        if (FExecutingUndo == 0 || FMacroState == csPlayingMacro)
            TrimLineEnd(true);
    }
    FStrings->NavigateBackLines().RemoveNavigateBackMark(y);
    FStrings->PlaceNavigateBackMark(y + 1, 0, QPoint(0, y + 1), true);
}

void TCustomEasyEditSource::Clear() {
    TEasySourceUpdate update(*this, oprOther);
    FChangedState.Include(csBookMarkChanged);
    FStrings->Clear();
    ClearAllMarks();
}

void TCustomEasyEditSource::ExpandAllTabs() {
    int first = -1;
    int last = -1;
    for (int i = 0; i < FStrings->Count(); ++i) {
        if (FStrings->GetStrView(i).contains(u'\t')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    // The document's own write, not a new text: the caret and the marks stay, a modified
    // document stays modified and an unmodified one takes the expanded text as its own. The
    // records were counted in columns and characters of the text with tabs, so the history
    // goes.
    const QScopedValueRollback<bool> skipModify(FSkipModifyFlag, true);
    TEasySourceUpdate update(*this, oprOther);
    TCounterGuard own(FStringUpateCount);
    FStrings->BeginUpdate();
    try {
        for (int i = first; i <= last; ++i) {
            const QString s = FStrings->GetStr(i);
            if (s.contains(QLatin1Char('\t')))
                FStrings->Put(i, FTabStopList.GetRealString(s));
        }
    } catch (...) {
        // Ending the update tells the document's listeners: work a guard's destructor must
        // not do, so it stays a call of its own on both ways out.
        FStrings->EndUpdate();
        throw;
    }
    FStrings->EndUpdate();
    MarkChanged(0, EasyLineEnd, first, last, true);
    ClearHistory(true);
}

bool TCustomEasyEditSource::TrimLineEnd(bool Flag) {
    if (FOptions.Contains(srLeaveTrailSpaces))
        return false;
    const int y = FCurrentPosition.y();
    const QString line = FStrings->GetStr(y);
    int keep = int(line.size());
    while (keep > 0 && IsTrailingBlank(line[keep - 1]))
        --keep;
    if (keep == line.size() || GetReadOnly() || LineReadOnly(y) || BlanksInString(y, keep))
        return false;
    TEasySourceUpdate update(*this, oprDelete);
    const int keepCol = NeedTabs() ? FTabStopList.RealPosToPos(line, keep) : keep;
    {
        const bool hadBeyondEol = FOptions.Contains(srBeyondEol);
        FOptions.Include(srBeyondEol);
        const auto restore = qScopeGuard([&] { FOptions.Set(srBeyondEol, hadBeyondEol); });
        // Without Flag the trim is the document's own tidying, not an edit of the user's. It
        // is still recorded (silently): the records written before it were written for the
        // line with its blanks (and tabs), and undoing them on the trimmed line would put
        // text in the wrong columns.
        TCounterGuard trimming(FTrimming);
        TCounterGuard silent(FSilentEdit, !Flag);
        const int x = FCurrentPosition.x();
        JumpTo(keepCol, y);
        DeleteString(EasyLineEnd);
        JumpTo(x, y);
    }
    MarkChanged(keepCol, EasyLineEnd, y, y, true);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Caret movement

void TCustomEasyEditSource::Navigate(int DeltaX, int DeltaY) {
    if (FUpdateCount == 0)
        FOldPosition = FCurrentPosition;
    const int x0 = FCurrentPosition.x();
    const int y0 = FCurrentPosition.y();
    const bool playing = FMacroState == csPlayingMacro;
    const bool undoing = FExecutingUndo > 0 && !playing;
    qint64 x = DeltaX == EasyLineEnd ? qint64(EasyLineEnd) : qint64(x0) + DeltaX;
    qint64 y = qint64(y0) + DeltaY;
    x = std::clamp<qint64>(x, 0, EasyLineEnd);
    y = std::clamp<qint64>(y, 0, EasyLineEnd);
    const int count = FStrings->Count();
    if (!FOptions.Contains(srBeyondEof) || FUsePages) {
        if (y >= count) {
            y = std::max(count - 1, 0);
            x = LineEndCol(int(y));
        }
    }
    const int len = LineEndCol(int(y));
    // The end-of-line column stands for the end of the line, never for a caret out there.
    if (x == EasyLineEnd)
        x = len;
    if (x > len) {
        if (FOptions.Contains(srBeyondEol) || FTemplateInsFlag) {
            TEasyNotice notice = TEasyCaretMoveNotice{
                {x0, y0}, int(std::clamp<qint64>(x - x0, INT_MIN, INT_MAX)), int(y - y0)};
            SendNotification(notice);
            const auto& move = std::get<TEasyCaretMoveNotice>(notice);
            x = std::clamp<qint64>(qint64(x0) + move.DeltaX, 0, EasyLineEnd - 1);
            y = std::clamp<qint64>(qint64(y0) + move.DeltaY, 0, EasyLineEnd - 1);
        } else if (playing || !undoing) {
            x = len;
        }
    }
    if (NeedTabs() && FOptions.Contains(srAlwaysOnTabs) && FOptions.Contains(srUseTab)) {
        const QString s = FStrings->GetStr(int(y));
        int dif = 0;
        int alen = 0;
        FTabStopList.PosToRealPos(s, int(x), dif, alen);
        if (dif > 0) {
            const int width = alen + 1;
            x = dif > width / 2 ? x - dif + width : x - dif;
        }
    } else {
        int offset = 0;
        int markLen = 0;
        if (GetFoldMarkSpan(int(x), int(y), offset, markLen, true)) {
            const int width = markLen + 1;
            x = offset > width / 2 ? x - offset + width : x - offset;
        }
    }
    if (x == x0 && y == y0) {
        TEasySourceUpdate update(*this, oprNavigate);
        FPosFlag = true;
        return;
    }
    TEasySourceUpdate update(*this, oprNavigate);
    // Undo and redo replay the history exactly, trims included: they trim nothing themselves.
    // Nor does a tidying trim while redo waits: the redo records were written for the line as
    // it is.
    // A line only passed keeps its bytes: trailing blanks there are the file's, not ours.
    const bool redoWaits = !FInUndo && FRedoList->Count() > 0;
    if (y != y0 && FEditedLine == y0 && !undoing &&
        !(FOptions.Contains(srBeyondEol) && redoWaits)) {
        const bool hadEdit = FChangedState.Contains(csEdit);
        const bool trimmed = TrimLineEnd(!FOptions.Contains(srBeyondEol));
        if (trimmed && FOptions.Contains(srBeyondEol) && !hadEdit)
            FChangedState.Include(csLineTrimmed);
    }
    if (y != y0)
        FEditedLine = -1;
    // Trimming with undo moves the caret and returns it: measure from where it is now.
    const int fromX = FCurrentPosition.x();
    const int fromY = FCurrentPosition.y();
    FCurrentPosition = QPoint(int(x), int(y));
    if (FOptions.Contains(srAllowUndo)) {
        const int dx = int(x) - fromX;
        const int dy = int(y) - fromY;
        if (FOptions.Contains(srUndoOnlyChanges) && FCurOperation != oprInsert) {
            AddUndoRecord(oprNavigate, udNone, 0, 0, 0);
        } else {
            AddUndoRecord(oprNavigate, udPair, dx, dy, 0);
            KeepRedoInPlace(dx, dy);
        }
    }
    if (FJumpFlag && !FStrings->GetLineVisible(int(y)) && !FDoNotExpandLinesAutomatically) {
        FStrings->ShowLine(int(y));
        LinesCollapseChanged();
    }
}

void TCustomEasyEditSource::JumpTo(int Char, int Line) {
    const QScopedValueRollback<bool> jumping(FJumpFlag, true);
    const int dx = Char == EasyLineEnd
                       ? EasyLineEnd
                       : int(std::clamp<qint64>(qint64(Char) - FCurrentPosition.x(),
                                                -qint64(EasyLineEnd), EasyLineEnd - 1));
    Navigate(dx, int(std::clamp<qint64>(qint64(Line) - FCurrentPosition.y(), -qint64(EasyLineEnd),
                                        EasyLineEnd - 1)));
}

void TCustomEasyEditSource::MoveLeft() {
    const int x = FCurrentPosition.x();
    const int y = FCurrentPosition.y();
    if (NeedTabs() && x > 0 &&
        (!FOptions.Contains(srCursorThroughTabs) || FOptions.Contains(srAlwaysOnTabs))) {
        int dif = 0;
        PosToRealPos(FStrings->GetStr(y), x - 1, dif);
        if (dif > 0) {
            Navigate(-(dif + 1), 0);
            return;
        }
    }
    int offset = 0;
    int markLen = 0;
    if (x > 0 && GetFoldMarkSpan(x - 1, y, offset, markLen, false)) {
        Navigate(-(offset + 1), 0);
        return;
    }
    if (x > 0 || !FOptions.Contains(srMoveUpAtLineBegin))
        Navigate(-1, 0);
    else if (y > 0)
        JumpTo(LineEndCol(y - 1), y - 1);
}

void TCustomEasyEditSource::StepRight(bool Force) {
    const int x = FCurrentPosition.x();
    const int y = FCurrentPosition.y();
    if (NeedTabs() &&
        (Force || !FOptions.Contains(srCursorThroughTabs) || FOptions.Contains(srAlwaysOnTabs))) {
        int dif = 0;
        int alen = 0;
        FTabStopList.PosToRealPos(FStrings->GetStr(y), x + 1, dif, alen);
        if (dif > 0) {
            Navigate(alen - dif + 2, 0);
            return;
        }
    }
    int offset = 0;
    int markLen = 0;
    if (GetFoldMarkSpan(x + 1, y, offset, markLen, false)) {
        Navigate(markLen - offset + 2, 0);
        return;
    }
    if (FOptions.Contains(srMoveDownAtLineEnd) && x >= LineEndCol(y) &&
        (y < FStrings->Count() - 1 || FOptions.Contains(srBeyondEof))) {
        JumpTo(0, y + 1);
        return;
    }
    Navigate(1, 0);
}

int TCustomEasyEditSource::PreviousIndent(int Line, int Col) const {
    for (int i = Line - 1; i >= 1; --i) {
        const QString s = FStrings->Get(i);
        const int first = FirstNonBlankPos(s);
        if (first > s.size())
            continue; // blank line
        int indent = first - 1;
        if (indent > Col)
            continue;
        if (indent >= Col) {
            while (indent > 0 && indent <= s.size() && IsCharInSet(s[indent - 1], EasyBlanks()))
                --indent;
        }
        return std::max(indent, 0);
    }
    return 0;
}

void TCustomEasyEditSource::DeleteLeft() {
    const int x = FCurrentPosition.x();
    const int y = FCurrentPosition.y();
    const QString s = FStrings->Get(y);
    const int first = FirstNonBlankPos(s);
    const bool blankLine = first > s.size();
    TEasySourceUpdate update(*this, oprDelete);
    if (FOptions.Contains(srBackUnindents) && x > 0 &&
        (first - 1 == x || (blankLine && x == s.size()))) {
        const int target = PreviousIndent(y, x);
        JumpTo(target, y);
        DeleteString(x - target);
        if (NeedTabs()) {
            const QString now = FStrings->Get(y);
            const int indent = std::min<int>(FirstNonBlankPos(now) - 1, int(now.size()));
            if (indent < target) {
                JumpTo(indent, y);
                InsertString(Blanks(target - indent));
            }
        }
        JumpTo(target, y);
        return;
    }
    MoveLeft();
    // Only a step left on the same line deletes: at the start of the line (or after moving up
    // to the previous line) backspace must not eat the character after the caret.
    if (FCurrentPosition.y() == y && FCurrentPosition.x() < x)
        DeleteString(1);
}

void TCustomEasyEditSource::InsertIndent(bool Flag, int Width) {
    if (!FOptions.Contains(srAutoIndent))
        return;
    TEasySourceUpdate update(*this, oprInsert);
    const int y = FCurrentPosition.y();
    if (Flag && Width > 0) {
        if (!FOptions.Contains(srUseTab)) {
            InsertString(Blanks(Width));
        } else if (FOptions.Contains(srOptimalFill)) {
            QString indent;
            int col = 0;
            while (true) {
                const int next = FTabStopList.Get(col);
                if (next > Width)
                    break;
                indent.append(QLatin1Char('\t'));
                col = next;
            }
            indent.append(Blanks(Width - col));
            InsertString(indent);
        } else if (FOptions.Contains(srPrevIndent) && y > 0) {
            const QString prev = FStrings->GetStr(y - 1);
            const int chars = FTabStopList.PosToRealPos(prev, Width);
            InsertString(prev.left(chars));
        } else {
            InsertString(Blanks(Width));
        }
    }
    JumpTo(Width, y);
}

// ---------------------------------------------------------------------------------------------
// Words and columns

bool TCustomEasyEditSource::IsDelimiter(const QString& S, int Index) const {
    if (Index < 1 || Index > S.size())
        return false;
    return IsCharInSet(S[Index - 1], FDelimiters);
}

void TCustomEasyEditSource::GetWord(QPoint APoint, int& ABegin, int& AEnd,
                                    TEasyWordSelType AType) const {
    ABegin = 0;
    AEnd = 0;
    const QString s = FStrings->Get(APoint.y());
    const int len = int(s.size());
    if (APoint.x() < 0 || len == 0)
        return;
    auto at = [&](int i) { return s[i - 1].unicode(); };
    int i = int(std::min<qint64>(qint64(APoint.x()) + 1, len));
    const int start = i;
    while (i > 0 && IsDelimiter(s, i))
        --i;
    bool stepped = false;
    while (i >= 2) {
        if (IsDelimiter(s, i - 1) || at(i) == 1 || (at(i - 1) == 1 && stepped))
            break;
        --i;
        stepped = true;
    }
    if (i == 0)
        i = start;
    while (i <= len && IsDelimiter(s, i))
        ++i;
    if (i > len)
        return;
    ABegin = i;
    stepped = false;
    while (i < len) {
        if (IsDelimiter(s, i + 1) || at(i) == 1 || (at(i + 1) == 1 && stepped))
            break;
        ++i;
        stepped = true;
    }
    if (AType == wsWordAndSpace) {
        if (i < len && s[i] == QLatin1Char(' '))
            ++i;
    } else if (AType == wsToNextWord) {
        while (i < len && IsDelimiter(s, i + 1))
            ++i;
    }
    AEnd = i;
}

QString TCustomEasyEditSource::GetTextAt(QPoint Pt, bool CheckWord) const {
    const QString s = FStrings->Get(Pt.y());
    if (CheckWord && (Pt.x() < 0 || Pt.x() >= s.size() || IsDelimiter(s, Pt.x() + 1)))
        return QString();
    int b = 0;
    int e = 0;
    GetWord(Pt, b, e, wsWord);
    if (b < e || (b == e && b > 0))
        return s.mid(b - 1, e - b + 1);
    return QString();
}

bool TCustomEasyEditSource::GetFoldMarkSpan(int Col, int Line, int& Offset, int& MarkLen,
                                            bool CheckEnd) const {
    if (!FUseCollapsingMarks || !FOptions.Contains(srAllowHiddenLines) || Line < 0 ||
        Line >= FStrings->Count() || !FStrings->GetCollapsed(Line))
        return false;
    QString mark = FStrings->GetHiddenMark(Line);
    if (mark.isEmpty())
        mark = QStringLiteral("...");
    const int l = LineEndCol(Line);
    const int m = int(mark.size());
    if (Col <= l || (CheckEnd && Col >= l + m))
        return false;
    Offset = Col - l;
    MarkLen = m > 0 ? m - 1 : 0;
    return true;
}

int TCustomEasyEditSource::GetRealChar(int Line, int Char) const {
    if (!NeedTabs() || Char == EasyLineEnd)
        return Char;
    return FTabStopList.PosToRealPos(FStrings->GetStr(Line), Char);
}

int TCustomEasyEditSource::GetRelativeChar(int Line, int Char) const {
    if (!NeedTabs() || Char == EasyLineEnd)
        return Char;
    return FTabStopList.RealPosToPos(FStrings->GetStr(Line), Char);
}

int TCustomEasyEditSource::GetRelativeCharCache(int Line, int Char, int LenS, int& CacheRes,
                                                int& CacheLen, int& CacheP) const {
    if (!NeedTabs() || Char == EasyLineEnd)
        return Char;
    return FTabStopList.RealPosToPosCache(FStrings->GetStr(Line), Char, LenS, CacheRes, CacheLen,
                                          CacheP);
}

int TCustomEasyEditSource::LineEndCol(int Line) const {
    return int(FStrings->Get(Line).size());
}

QPoint TCustomEasyEditSource::CharacterPos() const {
    if (!NeedTabs())
        return FCurrentPosition;
    return QPoint(GetRealChar(FCurrentPosition.y(), FCurrentPosition.x()), FCurrentPosition.y());
}
