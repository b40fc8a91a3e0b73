// Word wrap in the editor control: the view's map of display rows (one wrap-list entry a row),
// rebuilt for a range of lines, wrapped further on demand, and kept in step with the width of
// the text area, the margin or the page.
#include "editor/view/easyeditor.h"

#include "editor/view/easypages.h"

#include <QMetaObject>
#include <QScopedValueRollback>

#include <algorithm>

int TCustomEasyEdit::WindowBottomRow() const {
    // In the page-layout view the window's offset is in pixels. A row takes at least a line
    // height of them, so pixels over the line height are never fewer than the rows above.
    if (FPageType == ptPageLayout) {
        const qint64 lh = std::max(FPainter->GetDefaultLineHeight(), 1);
        return int(
            std::min<qint64>((qint64(FWindowLine) + viewport()->height()) / lh + 1, INT_MAX / 2));
    }
    return int(
        std::min<qint64>(qint64(FWindowLine) + std::max(GetPageSize().height(), 1), INT_MAX / 2));
}

int TCustomEasyEdit::UnwrappedLineCount(bool VisibleOnly) const {
    const int count = LineCount();
    const int first = FWrapLine + 1;
    if (first >= count)
        return 0;
    if (!VisibleOnly || !HiddenLinesAllowed())
        return count - first;
    // The buffer's index of folded lines answers without a walk.
    const TEasyStrings& lines = Lines();
    return lines.LineToVisibleLine(count) - lines.LineToVisibleLine(first);
}

int TCustomEasyEdit::WrapLineCount() const {
    if (!FWordWrap)
        return LineCount();
    // The window and a look-ahead below it are wrapped; every line after the wrapped ones
    // counts as one row. So while wrapping has not reached the end the count is an estimate,
    // never above the real one (a scroll position it allows always has text), which becomes
    // exact as the rest is wrapped.
    FWrapList->CheckWrapUpdated(WindowBottomRow() + TEasyWrapList::WrapLookAhead, true);
    return FWrapList->Count() + UnwrappedLineCount(false);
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
    int row = -1;
    if (target.y() < LineCount()) {
        FWrapList->CheckWrapUpdated(LineToDisplayLine(target.y()) + 1, true);
        const TPointIndex index = FWrapList->IndexFromPoint(target, false);
        if (index.RealIndex >= 0 && index.RealIndex < FWrapList->Count()) {
            const TEasyWrapItem& e = (*FWrapList)[index.RealIndex];
            // Inside a row the line continues on: the caret stays where it was sent.
            if (e.Line == target.y() && e.EndChar != INT_MAX)
                return;
            if (e.Line == target.y()) {
                rowStart = e.StartChar;
                row = index.VisibleLineIndex;
            }
        }
    }
    // The width the row was wrapped at: the margin, the text area or the page's text.
    const int cells = row >= 0 ? WrapCellsAtRow(row) : FPainter->WrapLen();
    if (qint64(target.x()) - rowStart <= cells)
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
    NextWrapPos(S, I, FPainter->GetWrapLenForLine(Line));
}

void TCustomEasyEdit::NextWrapPos(const QString& S, int& I, int N) const {
    const int len = int(S.size());
    const int n = std::max(N, 1);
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
    const int oldWrapLine = FWrapLine;
    const int before = FWrapList->Count();
    const bool full = FromLine == 0 && ToLine == INT_MAX;
    // A rebuild open to the end stops once the rows reach a look-ahead below the window: the
    // lines after it are wrapped when the map is first asked about them, so a new width, a new
    // font or an edit that moves the lines below costs what the window shows. A range with an
    // end (what the map asks for on demand) is wrapped whole.
    const bool open = ToLine == INT_MAX;
    // Pages of different widths: each row takes the width of the page it lands on, so the
    // shown rows before it are counted.
    const bool pageWidths = !FWrapRuns.empty();
    // Shown rows above the line being wrapped (rows of folded lines take no room).
    qint64 rows = 0;
    const bool rowsBelow = !open && FromLine <= FWrapLine; // entries after the range stay
    if (pageWidths && rowsBelow && FromLine > 0)
        rows = FWrapList->PointToWrapPoint(QPoint(0, FromLine), true).y();
    if (full)
        FWrapList->ClearList();
    else
        FWrapList->ClearLines(FromLine, ToLine);
    if ((open || pageWidths) && !rowsBelow && FWrapList->Count() > 0)
        rows = qint64(FWrapList->Count()) - FWrapList->GetHiddenCount();
    const qint64 stopRow = qint64(WindowBottomRow()) + TEasyWrapList::WrapLookAhead;
    const bool hidden = HiddenLinesAllowed();
    const int last = std::min(ToLine, count - 1);
    for (int line = FromLine; line <= last; ++line) {
        ++LinesWrapped;
        BeforeWrapLine(line);
        const QString S = GetDisplayText(line);
        const bool isHidden = hidden && !Lines().GetLineVisible(line);
        int row = 0;
        if (S.isEmpty()) {
            AddWrapItem(S, line, 0, row++, INT_MAX);
        } else {
            int I = 1;
            int start = 0;
            while (I <= S.size()) {
                const int prev = I;
                if (pageWidths)
                    NextWrapPos(S, I, WrapCellsAtRow(rows + (isHidden ? 0 : row)));
                else
                    NextWrapPos(line, S, I);
                if (I == prev)
                    I = I < S.size() ? I + 1 : INT_MAX;
                AddWrapItem(S, line, start, row++, I);
                if (I != INT_MAX)
                    start = I - 1;
            }
        }
        if (!isHidden)
            rows += row;
        if (open && rows > stopRow)
            break;
    }
    FWrapLine = FWrapList->Count() > 0 ? (*FWrapList)[FWrapList->Count() - 1].Line : -1;
    const bool changed = !(FromLine == ToLine && before == FWrapList->Count());
    // Rows of lines that had rows before changed: the pages from the one before them are laid
    // out again when next needed. (Rows added on demand below the wrapped part move no page:
    // the layout itself asks for them.)
    if (changed && FromLine <= oldWrapLine && PagesFromList())
        FPageList->TextChanged(FromLine);
    if (Update)
        WordWrapUpdated(full);
    return changed;
}

void TCustomEasyEdit::AddWrapItem(const QString& S, int Line, int StartChar, int Row, int EndChar) {
    Q_UNUSED(S);
    Q_UNUSED(Row);
    const bool isHidden = HiddenLinesAllowed() && !Lines().GetLineVisible(Line);
    FWrapList->Add({Line, EndChar == INT_MAX ? INT_MAX : EndChar - 1, StartChar, isHidden});
    if (isHidden)
        FWrapList->SetAnyLineHidden(true);
}

int TCustomEasyEdit::WrapListNeedsLines(int FromLine, int ToLine) {
    if (FromLine >= LineCount())
        return 0;
    // The map counts the lines it asks for as one row each; folded lines have none, so the
    // range reaches as many shown lines further.
    if (HiddenLinesAllowed() && ToLine < LineCount() && Lines().HiddenLineCount() > 0) {
        const TEasyStrings& lines = Lines();
        const qint64 wanted = qint64(ToLine) - FromLine + 1;
        const qint64 row = lines.LineToVisibleLine(FromLine) + wanted - 1;
        ToLine = std::max(ToLine, lines.VisibleLineToLine(int(std::min<qint64>(row, INT_MAX))));
    }
    const int before = FWrapList->Count();
    UpdateWordWrap(FromLine, ToLine, false);
    const int added = FWrapList->Count() - before;
    // The scroll bars hear of the new rows once the paint or lookup that asked is over.
    if (added > 0)
        WrapReport();
    return added;
}

void TCustomEasyEdit::WrapReport() {
    if (FWrapReportQueued)
        return;
    FWrapReportQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FWrapReportQueued = false;
            if (FWordWrap)
                UpdateScrollBars();
        },
        Qt::QueuedConnection);
}

int TCustomEasyEdit::WrapCellsAtRow(qint64 Row) const {
    if (FWrapRuns.empty())
        return FPainter->WrapLen();
    auto it = std::upper_bound(
        FWrapRuns.begin(), FWrapRuns.end(), Row,
        [](qint64 R, const TEasyWrapRun& Run) { return R < qint64(Run.FirstRow); });
    return it == FWrapRuns.begin() ? FWrapRuns.front().Cells : std::prev(it)->Cells;
}

void TCustomEasyEdit::RowsMovedFrom(int Line) {
    if (FWrapRuns.empty() || !FWordWrap || Line > FWrapLine)
        return;
    FWrapList->ClearLines(std::max(Line, 0), INT_MAX);
    FWrapLine = FWrapList->Count() > 0 ? (*FWrapList)[FWrapList->Count() - 1].Line : -1;
    if (PagesFromList())
        FPageList->TextChanged(Line);
}

void TCustomEasyEdit::ReachTheEnd() {
    if (FPageType == ptPageLayout && PagesFromList()) {
        if (!FPageList->LaidOutToEnd())
            FPageList->LayOutTo(INT_MAX / 2);
    } else if (FWordWrap && FWrapLine < LineCount() - 1) {
        FWrapList->CheckWrapUpdated(LineCount() - 1, false);
    }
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
    if (before != FWrapList->Count() && last != INT_MAX)
        RowsMovedFrom(last + 1);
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
    if (!FWordWrap) {
        UpdateWordWrap(0, INT_MAX, false);
        FWindowLine = std::clamp(LineToDisplayLine(top.y()), 0, MaxVisibleLine());
        return;
    }
    // The lines down to the top one, for the row the window now starts at; then the window
    // and the look-ahead below it, measured from that row (the old one may lie much further
    // down when the rows got wider).
    UpdateWordWrap(0, top.y(), false);
    FWindowLine = std::max(0, FWrapList->PointToWrapPoint(top, false).y());
    UpdateWordWrap(top.y() + 1, INT_MAX, false);
    SynchronizeWrapList();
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
    // Pages of another width than the default one's wrap their rows at their own width.
    std::vector<TEasyWrapRun> runs;
    if (PagesFromList() && FPageType == ptPageLayout && !FOptions.Contains(eoBreakWordsAtMargin))
        runs = FPageList->WrapRuns();
    if (runs.size() <= 1)
        runs.clear();
    const bool sameRuns = runs == FWrapRuns;
    FWrapRuns = std::move(runs);
    if (!FWordWrap || (oldLen == FPainter->WrapLen() && sameRuns))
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
