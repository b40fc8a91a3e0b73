// Code folding in the editor control: the folds of a document computed from its highlighter's
// tokens, cleared, and opened or closed by a click on a fold button. The fold flags, levels and
// texts live in the document's line buffer, so every view of the document shows the same folds.
#include "editor/view/easyeditor.h"

#include "editor/view/easyviewutils.h"

#include <QMouseEvent>

#include <algorithm>
#include <unordered_map>
#include <utility>

// ---- the saved fold states ----------------------------------------------------------------------

void TCollapsedList::AddItem(int Line, TEasyItemStates State) {
    Add(TCollapsedInfo{State, Line});
}

int TCollapsedList::CompareByKey(const TCollapsedInfo& Item, const int& Key) const {
    return (Item.Line > Key) - (Item.Line < Key);
}

int TCollapsedList::Compare(const TCollapsedInfo& Item1, const TCollapsedInfo& Item2) const {
    return CompareByKey(Item1, Item2.Line);
}

namespace {

// Start or end tokens grouped by the token kind they must have: a run is compared only with
// the texts of its own kind, so the matching costs the same for every run however long the
// document is.
class TFoldTokenTable {
public:
    TFoldTokenTable(const QStringList& Texts, const std::vector<int>& Kinds) {
        const int n = std::min(int(Texts.size()), int(Kinds.size()));
        for (int i = 0; i < n; ++i) {
            FByKind[Kinds[size_t(i)]].push_back({Texts[i], i});
            FMaxLength = std::max(FMaxLength, int(Texts[i].size()));
        }
    }
    // The first position whose text is S and whose kind is Kind; -1 when none.
    int Match(int Kind, QStringView S, Qt::CaseSensitivity Cs, qint64& Tests) const {
        if (S.size() > FMaxLength)
            return -1;
        const auto it = FByKind.find(Kind);
        if (it == FByKind.end())
            return -1;
        for (const TEntry& e : it->second) {
            ++Tests;
            if (S.compare(e.Text, Cs) == 0)
                return e.Index;
        }
        return -1;
    }

private:
    struct TEntry {
        QString Text;
        int Index;
    };
    std::unordered_map<int, std::vector<TEntry>> FByKind; // each kind's entries in list order
    int FMaxLength = 0;
};

// A block opened and not yet closed: its start line and the line ranges of the blocks inside
// it that closed already (ascending). Those ranges have their flags and levels: closing this
// block steps over them, so nested blocks do not make the lines inside them be visited again
// for every level.
struct TOpenBlock {
    int Line;
    std::vector<std::pair<int, int>> Closed;
};

} // namespace

void TCustomEasyEdit::CollapseCode(const QStringList& StartTokens, const QStringList& EndTokens,
                                   const QStringList& TokenMarks, const std::vector<int>& Tokens,
                                   bool CaseSensitive, bool UpdateCaret, bool KeepCollapsing,
                                   bool UsePrevLine) {
    CollapseLinesHighlighted = 0;
    CollapseTokenTests = 0;
    CollapseLinesMarked = 0;
    TCustomEasyParser* parser = Parser();
    if (!parser)
        return;
    TEasyStrings& lines = Lines();
    const Qt::CaseSensitivity cs = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const TFoldTokenTable starts(StartTokens, Tokens);
    const TFoldTokenTable ends(EndTokens, Tokens);
    {
        TEasySourceUpdate update(*EditSource(), oprOther);
        const int count = lines.Count();
        TCollapsedList saved;
        if (KeepCollapsing)
            for (int i = 0; i < count; ++i) {
                const TEasyItemStates st = lines.GetItemState(i);
                if (st.Contains(istExpanded) || st.Contains(istCollapsed))
                    saved.AddItem(i, st);
            }
        lines.ClearFolds();
        std::vector<TOpenBlock> stack;
        // The lines this run made fold starts, and those of them whose block hides a line.
        std::vector<int> flagged;
        std::vector<bool> bodied(size_t(std::max(count, 0)), false);

        auto open = [&](int Line, int Index) {
            TEasyItemStates st = lines.GetItemState(Line);
            if (!st.Contains(istExpanded) && !st.Contains(istCollapsed)) {
                // An outermost block starts closed, a nested one open, unless the line keeps
                // the state it had.
                bool expanded = !stack.empty();
                int at = -1;
                if (KeepCollapsing && saved.FindByKey(Line, at)) {
                    const TEasyItemStates old = saved[at].State;
                    if (old.Contains(istExpanded))
                        expanded = true;
                    else if (old.Contains(istCollapsed))
                        expanded = false;
                }
                st.Include(expanded ? istExpanded : istCollapsed);
                lines.SetItemState(Line, st);
                flagged.push_back(Line);
                lines.SetHiddenMark(Line,
                                    Index < TokenMarks.size() ? TokenMarks[Index] : QString());
            }
            stack.push_back({Line, {}});
        };

        auto close = [&](int Line) {
            // An end token without a start is ignored.
            if (stack.empty())
                return;
            TOpenBlock block = std::move(stack.back());
            stack.pop_back();
            // The level of a line is the depth of the innermost block holding it, less one.
            const quint8 level = quint8(std::min<size_t>(stack.size(), 255));
            const int last = std::min(Line, count - 1);
            auto mark = [&](int L) {
                ++CollapseLinesMarked;
                TEasyItemStates st = lines.GetItemState(L);
                st.Include(istHidden);
                lines.SetItemState(L, st);
                if (lines.GetHiddenLevel(L) == 0)
                    lines.SetHiddenLevel(L, level);
            };
            int l = block.Line + 1;
            for (const auto& [from, to] : block.Closed) {
                for (; l < from && l <= last; ++l)
                    mark(l);
                l = std::max(l, to + 1);
            }
            for (; l <= last; ++l)
                mark(l);
            if (block.Line + 1 > last)
                return;
            bodied[size_t(block.Line)] = true;
            if (!stack.empty())
                stack.back().Closed.emplace_back(block.Line + 1, last);
        };

        // One highlighting pass over the document, each run a token.
        TEasyParserLineState state = parser->InitialLineState();
        std::vector<TEasyTokenRun> runs;
        for (int i = 0; i < count; ++i) {
            const QStringView text = lines.GetStrView(i);
            parser->HighlightLine(text, state, &runs);
            ++CollapseLinesHighlighted;
            for (const TEasyTokenRun& run : runs) {
                const QStringView token = text.mid(run.Start, run.Length);
                const int s = starts.Match(run.Token, token, cs, CollapseTokenTests);
                if (s >= 0) {
                    open(UsePrevLine ? std::max(i - 1, 0) : i, s);
                    continue;
                }
                if (ends.Match(run.Token, token, cs, CollapseTokenTests) >= 0)
                    close(i);
            }
        }
        // A fold start whose blocks hide nothing (closed on their own line, or never closed)
        // is none: it would show a button and a fold mark that fold nothing, and closing it
        // would hide the lines after it in the block around it.
        for (int line : flagged)
            if (!bodied[size_t(line)]) {
                TEasyItemStates st = lines.GetItemState(line);
                st.Exclude(istExpanded);
                st.Exclude(istCollapsed);
                lines.SetItemState(line, st);
            }
        lines.UpdateAllFoldVisibility();
        if (UpdateCaret)
            lines.ShowLine(CurrentPosition().y());
    }
    if (UpdateCaret)
        EnsureCaretVisible();
}

void TCustomEasyEdit::UnCollapseCode() {
    TEasySourceUpdate update(*EditSource(), oprOther);
    Lines().ClearFolds();
}

void TCustomEasyEdit::DoGutterClick(int Line, int Index, int Shift) {
    if (HiddenLinesAllowed() && (Index == 12 || Index == 13) && Line >= 0 && Line < LineCount()) {
        TEasyStrings& lines = Lines();
        if (lines.GetExpanded(Line)) {
            lines.SetCollapsed(Line, true);
            // A caret inside the block that closed goes to its first line: it would stand in
            // text nobody sees.
            const QPoint c = CurrentPosition();
            if (c.y() > Line && !lines.GetLineVisible(c.y()))
                SetCurrentPosition(QPoint(std::min(c.x(), lines.GetLength(Line)), Line));
        } else if (lines.GetCollapsed(Line)) {
            lines.SetExpanded(Line, true);
        }
        if (FWordWrap)
            EditSource()->LinesCollapseChanged();
    }
    if (OnGutterClick)
        OnGutterClick(this, Line, Index, Shift);
}
