// Word wrap in the editor control: the view's map of display rows (one wrap-list entry a row),
// rebuilt for a range of lines, wrapped further on demand, and kept in step with the width of
// the text area, the margin or the page.
#include "editor/view/easyeditor.h"

#include "editor/view/easypages.h"

#include <QScopedValueRollback>

#include <algorithm>

int TCustomEasyEdit::WrapLineCount() const {
    if (!FWordWrap)
        return LineCount();
    // Lines are wrapped on demand a stretch beyond the window; below that every line counts
    // as one row until it is wrapped.
    FWrapList->CheckWrapUpdated(FWindowLine + TEasyWrapList::WrapLookAhead, true);
    return std::max(LineCount(), FWrapList->Count());
}

void TCustomEasyEdit::AdjustWrapNavigate(QPoint Caret, int& DeltaX, int& DeltaY) {
    if (FSkipNavigate)
        return;
    const qint64 tx = qint64(Caret.x()) + DeltaX;
    const qint64 ty = qint64(Caret.y()) + DeltaY;
    if (tx < 0 || ty < 0 || tx >= INT_MAX || ty >= INT_MAX)
        return;
    const QPoint target{int(tx), int(ty)};
    int rowStart = 0;
    if (target.y() < LineCount()) {
        FWrapList->CheckWrapUpdated(LineToDisplayLine(target.y()) + 1, true);
        const int index = FWrapList->IndexFromPoint(target, false).RealIndex;
        if (index >= 0 && index < FWrapList->Count()) {
            const TEasyWrapItem& e = (*FWrapList)[index];
            // Inside a row the line continues on: the caret stays where it was sent.
            if (e.Line == target.y() && e.EndChar != INT_MAX)
                return;
            if (e.Line == target.y())
                rowStart = e.StartChar;
        }
    }
    const int cw = FPainter->GetDefaultCharWidth();
    const int width = FOptions.Contains(eoBreakWordsAtMargin)
                          ? std::max(FMargin->Position(), 1) * cw
                          : GetTextRight() - GetTextLeft();
    if (qint64(target.x() - rowStart) * cw <= width)
        return;
    // Past the right edge of a wrapped view: the start of the next line, or no column
    // move on the last line.
    if (target.y() >= LineCount() - 1) {
        DeltaX = 0;
    } else {
        DeltaX = -Caret.x();
        DeltaY += 1;
    }
}

void TCustomEasyEdit::SynchronizeWrapList() {
    Lines().SynchronizeHiddenLinesWithWrapList(FWrapList.get());
}

void TCustomEasyEdit::NextWrapPos(int Line, const QString& S, int& I) const {
    const int len = int(S.size());
    const int n = std::max(FPainter->GetWrapLenForLine(Line), 1);
    if (len - I + 1 > n) {
        // The last character that fits; the row breaks after the nearest delimiter left of
        // it, an embedded object going to the next row whole.
        int k = n + I - 1;
        const TEasyCharSet& delims = EditSource()->Delimiters();
        for (int j = k; j > k - n && j >= I; --j) {
            const char16_t c = S[j - 1].unicode();
            if (c == 1) {
                k = j - 1;
                break;
            }
            if (c < 256 && delims.test(c)) {
                k = j;
                break;
            }
        }
        I = k + 1;
        if (len >= I)
            return;
    }
    I = INT_MAX;
}

bool TCustomEasyEdit::UpdateWordWrap(int FromLine, int ToLine, bool Update) {
    const int count = LineCount();
    if (FromLine >= count && FromLine != 0) {
        // Lines at the end went: their rows must not outlive them.
        const int before = FWrapList->Count();
        if (FWordWrap && FromLine <= FWrapLine) {
            FWrapList->ClearLines(FromLine, INT_MAX);
            FWrapLine = FWrapList->Count() > 0 ? (*FWrapList)[FWrapList->Count() - 1].Line : -1;
        }
        return before != FWrapList->Count();
    }
    if (!FWordWrap) {
        QScopedValueRollback<bool> guard(FInWordWrapUpdate, true);
        FWrapList->ClearList();
        FWrapLine = -1;
        if (Update)
            WordWrapUpdated(false);
        return false;
    }
    QScopedValueRollback<bool> guard(FInWordWrapUpdate, true);
    // No line is skipped: the map holds the lines 0 .. FWrapLine without a gap.
    FromLine = std::max(0, std::min(FromLine, FWrapLine + 1));
    const int before = FWrapList->Count();
    const bool full = FromLine == 0 && ToLine == INT_MAX;
    if (full)
        FWrapList->ClearList();
    else
        FWrapList->ClearLines(FromLine, ToLine);
    // A range open to the end stops a little below the window: the lines after it are wrapped
    // when the map is first asked about them, so a long document costs what the window shows.
    const bool open = ToLine >= count - 1;
    const int stopRow =
        FWindowLine + std::max(GetPageSize().height(), 1) + TEasyWrapList::WrapLookAhead;
    const bool hidden = HiddenLinesAllowed();
    const int last = std::min(ToLine, count - 1);
    int line = FromLine;
    for (; line <= last; ++line) {
        const QString S = GetDisplayText(line);
        const bool isHidden = hidden && !Lines().GetLineVisible(line);
        auto add = [&](int Start, int End) {
            FWrapList->Add({line, End == INT_MAX ? INT_MAX : End - 1, Start, isHidden});
            if (isHidden)
                FWrapList->SetAnyLineHidden(true);
        };
        if (S.isEmpty()) {
            add(0, INT_MAX);
        } else {
            int I = 1;
            int start = 0;
            while (I <= S.size()) {
                const int prev = I;
                NextWrapPos(line, S, I);
                if (I == prev)
                    I = I < S.size() ? I + 1 : INT_MAX;
                add(start, I);
                if (I != INT_MAX)
                    start = I - 1;
            }
        }
        if (open && FWrapList->Count() > stopRow)
            break;
    }
    FWrapLine = FWrapList->Count() > 0 ? (*FWrapList)[FWrapList->Count() - 1].Line : -1;
    const bool changed = !(FromLine == ToLine && before == FWrapList->Count());
    if (Update)
        WordWrapUpdated(full);
    return changed;
}

void TCustomEasyEdit::WordWrapUpdated(bool Full) {
    if (Full) {
        SynchronizeWrapList();
        viewport()->update();
    }
    UpdateScrollBars();
}

bool TCustomEasyEdit::WrapChangedLines(const TEasyChangedRange& Range) {
    if (!FWordWrap || Range.IsEmpty())
        return false;
    // Lines past the wrapped part have no rows yet: they are wrapped when asked for.
    if (Range.FirstLine > FWrapLine + 1)
        return false;
    // Lines came or went: the rows of every line below are renumbered, so they go and are
    // wrapped again on demand.
    const int last = Range.LineDelta() != 0 ? INT_MAX : std::min(Range.LastLine, FWrapLine);
    const int before = FWrapList->Count();
    const bool changed = UpdateWordWrap(Range.FirstLine, last, false);
    return changed && (last != Range.FirstLine || before != FWrapList->Count());
}

void TCustomEasyEdit::RewrapAll() {
    if (FPageType == ptPageLayout) { // pages and rulers: the window keeps its pixel offset
        FWrapList->ClearList();
        FWrapLine = -1;
        UpdateWordWrap(0, INT_MAX, false);
        SynchronizeWrapList();
        FWindowLine = std::min(FWindowLine, MaxTopLine());
        return;
    }
    // The text at the top of the window stays there.
    QPoint top(0, 0);
    if (FWrapList->Count() > 0)
        top = FWrapList->WrapPointToPoint(QPoint(0, FWindowLine));
    else if (LineCount() > 0)
        top = QPoint(0, std::min(FWindowLine, LineCount() - 1));
    FWrapList->ClearList();
    FWrapLine = -1;
    UpdateWordWrap(0, INT_MAX, false);
    SynchronizeWrapList();
    FWindowLine = std::max(0, FWordWrap ? FWrapList->PointToWrapPoint(top, false).y()
                                        : LineToDisplayLine(top.y()));
    FWindowLine = std::min(FWindowLine, MaxVisibleLine());
}

void TCustomEasyEdit::UpdateWrapWidth() {
    const int cw = FPainter->GetDefaultCharWidth();
    const int width = FOptions.Contains(eoBreakWordsAtMargin)
                          ? std::max(FMargin->Position(), 1) * cw
                          : std::max(PagesFromList() && FPageType == ptPageLayout
                                         ? FPageList->DefaultTextWidth()
                                         : GetTextRight() - GetTextLeft(),
                                     cw);
    const int oldLen = FPainter->WrapLen();
    FPainter->InitWordWrap(width);
    if (!FWordWrap || oldLen == FPainter->WrapLen())
        return;
    RewrapAll();
    UpdateScrollBars();
    viewport()->update();
}

void TCustomEasyEdit::SetWordWrap(bool Value) {
    if (Value == FWordWrap)
        return;
    // The line at the top of the window (the line of its row with wrap on).
    const int top = std::clamp(DisplayLineToLine(FWindowLine), 0, std::max(LineCount() - 1, 0));
    UpdateWrapWidth(); // measured while still off: nothing is wrapped by it
    FWordWrap = Value;
    FWrapList->ClearList();
    FWrapLine = -1;
    UpdateWordWrap(0, INT_MAX, false);
    SynchronizeWrapList();
    FWindowLine = std::clamp(LineToDisplayLine(top), 0, MaxVisibleLine());
    FWindowChar = 0;
    UpdateScrollBars();
    EnsureCaretVisible();
    viewport()->update();
}
