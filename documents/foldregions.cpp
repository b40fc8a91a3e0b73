#include "documents/foldregions.h"

#include "editor/model/easybrackets.h"
#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyeditsettings.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

qint64 BlockFoldLinesMarked = 0;

namespace {

constexpr int MaxLevel = 255; // a line's level is a byte

quint8 LevelByte(int Level) {
    return quint8(std::clamp(Level, 0, MaxLevel));
}

bool IsFoldStart(const TEasyStrings& Lines, int Line) {
    const TEasyItemStates st = Lines.GetItemState(Line);
    return st.Contains(istExpanded) || st.Contains(istCollapsed);
}

// Makes a line an open or a closed fold start (never both), without the visibility update the
// buffer's own setters run: the callers derive it once for all lines.
void SetStartMark(TEasyStrings& Lines, int Line, TEasyItemState Mark) {
    TEasyItemStates st = Lines.GetItemState(Line);
    st.Exclude(istExpanded);
    st.Exclude(istCollapsed);
    st.Include(Mark);
    Lines.SetItemState(Line, st);
}

// A region opened by a block word and not closed yet: its start line and the bodies of the
// regions inside it that closed already (ascending). Their lines carry their marks and deeper
// levels, so closing this region steps over them: nested regions do not make their lines be
// walked again for every level around them.
struct TOpenRegion {
    int Line;
    std::vector<std::pair<int, int>> Closed;
};

// The numbers of a stored list; what is not a number is left out.
std::vector<int> ParseLineList(const QString& Text) {
    std::vector<int> out;
    for (const QStringView part : QStringView(Text).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (ok)
            out.push_back(v);
    }
    return out;
}

// A stored list read in step with the lines.
class TLineListReader {
public:
    explicit TLineListReader(const QString& Text) : FItems(ParseLineList(Text)) {}
    // Passes over the entries behind Line (a record that no longer fits the text, or out of
    // order); true when the next one is Line, which is then taken.
    bool Take(int Line) {
        while (FPos < FItems.size() && FItems[FPos] < Line)
            ++FPos;
        if (FPos < FItems.size() && FItems[FPos] == Line) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool Exhausted() const { return FPos >= FItems.size(); }

private:
    std::vector<int> FItems;
    size_t FPos = 0;
};

QString JoinLines(const std::vector<int>& Lines) {
    QStringList parts;
    parts.reserve(qsizetype(Lines.size()));
    for (int l : Lines)
        parts << QString::number(l);
    return parts.join(u',');
}

} // namespace

int LineNumberIndent(TCustomEasyEdit& Editor) {
    // An image is drawn 2 pixels into its cell; the digits start 5 pixels after the indent and
    // keep 2 pixels away from the image.
    return Editor.Gutter().ImagesWidth() + 2 + 2 - 5;
}

void ApplyFoldingMode(TCustomEasyEdit& Editor, bool AllowHiddenLines, bool SelectionFolding) {
    TEasySourceOptions options = Editor.SourceOptions();
    if (AllowHiddenLines) {
        options.Include(srAllowHiddenLines);
        Editor.SetSourceOptions(options);
        Editor.UnCollapseCode();
    } else {
        options.Exclude(srAllowHiddenLines);
        Editor.SetSourceOptions(options);
    }
    Editor.LineNumbers().SetLeftIndent(LineNumberIndent(Editor));
    if (AllowHiddenLines && !SelectionFolding)
        RefreshBlockWordFolding(Editor);
}

void RefreshBlockWordFolding(TCustomEasyEdit& Editor) {
    BlockFoldLinesMarked = 0;
    TCustomEasyEditSource* doc = Editor.EditSource();
    TEasySpecialWordsList* words = doc->SpecialCollapseWords();
    if (!words)
        return;
    TEasyStrings& lines = Editor.Lines();
    const int count = lines.Count();
    // The document highlights only as far as a view looked; the words below it are not known
    // yet. Lines highlighted before and not changed since are not highlighted again.
    doc->ParseToLine(count - 1);
    words->RemoveFromLine(count);
    if (words->Count() == 0)
        return;
    {
        TEasySourceUpdate update(*doc, oprOther);
        TCollapsedList saved;
        for (int i = 0; i < count; ++i)
            if (IsFoldStart(lines, i))
                saved.AddItem(i, lines.GetItemState(i));
        lines.ClearFolds();

        int depth = 1;
        std::vector<TOpenRegion> open;
        auto openAt = [&](int Line, bool SameLine) {
            int at = -1;
            if ((SameLine || !IsFoldStart(lines, Line)) && saved.FindByKey(Line, at)) {
                const TEasyItemStates old = saved[at].State;
                if (old.Contains(istExpanded))
                    SetStartMark(lines, Line, istExpanded);
                else if (old.Contains(istCollapsed))
                    SetStartMark(lines, Line, istCollapsed);
            }
            open.push_back({Line, {}});
        };
        auto closeAt = [&](int Line) {
            // A closing word without an opening one closes nothing.
            if (open.empty())
                return;
            TOpenRegion region = std::move(open.back());
            open.pop_back();
            if (region.Line < Line && !lines.GetCollapsed(region.Line))
                SetStartMark(lines, region.Line, istExpanded);
            const int last = std::min(Line, count - 1);
            const quint8 level = LevelByte(depth);
            auto mark = [&](int L) {
                ++BlockFoldLinesMarked;
                TEasyItemStates st = lines.GetItemState(L);
                st.Include(istHidden);
                lines.SetItemState(L, st);
                if (lines.GetHiddenLevel(L) == 0)
                    lines.SetHiddenLevel(L, level);
            };
            int l = region.Line + 1;
            for (const auto& [from, to] : region.Closed) {
                for (; l < from && l <= last; ++l)
                    mark(l);
                l = std::max(l, to + 1);
            }
            for (; l <= last; ++l)
                mark(l);
            if (!open.empty() && region.Line + 1 <= last)
                open.back().Closed.emplace_back(region.Line + 1, last);
            depth = std::max(depth - 1, 0);
        };

        // The closing word seen last: its region closes when the next word comes, so that
        // closing words on several lines in a row end regions from the inside out.
        int pending = -1;
        int previous = -1;
        const int n = words->Count();
        for (int i = 0; i < n;) {
            const TEasySpecialWordItem& w = (*words)[i];
            const int line = w.FPoint.y();
            if (line != previous) {
                int balance = 0;
                int j = i;
                for (; j < n && (*words)[j].FPoint.y() == line; ++j)
                    balance += (*words)[j].FOpen ? 1 : -1;
                if (balance == 0) {
                    // "} else {" goes on with the region it is in.
                    previous = line;
                    i = j;
                    continue;
                }
            }
            if (w.FOpen) {
                if (pending != -1) {
                    closeAt(pending);
                    pending = -1;
                }
                ++depth;
                openAt(line, line == previous);
            } else {
                if (pending != -1)
                    closeAt(pending);
                pending = line;
            }
            previous = line;
            ++i;
        }
        if (pending != -1)
            closeAt(pending);
        // Which lines show follows from the marks, by the rule the editor's fold buttons use.
        lines.UpdateAllFoldVisibility();
    }
    Editor.SynchronizeWrapList();
}

void FoldSelection(TCustomEasyEdit& Editor) {
    TEasyStrings& lines = Editor.Lines();
    const int count = lines.Count();
    if (!Editor.HiddenLinesAllowed() || Editor.SelType() == slNone || count == 0)
        return;
    const QRect sel = Editor.SelRect();
    const int first = sel.top();
    const int last = std::min(sel.bottom(), count - 1);
    if (first < 0 || first >= last || IsFoldStart(lines, first))
        return;
    {
        TEasySourceUpdate update(*Editor.EditSource(), oprOther);
        for (int l = first + 1; l <= last; ++l) {
            TEasyItemStates st = lines.GetItemState(l);
            st.Include(istHidden);
            lines.SetItemState(l, st);
            lines.SetHiddenLevel(l, LevelByte(lines.GetHiddenLevel(l) + 1));
        }
        SetStartMark(lines, first, istExpanded);
        lines.UpdateAllFoldVisibility();
    }
    Editor.SynchronizeWrapList();
}

void DropOpenFoldRegions(TCustomEasyEdit& Editor) {
    if (!Editor.EditSource() || !Editor.HiddenLinesAllowed())
        return;
    TEasyStrings& lines = Editor.Lines();
    const int count = lines.Count();
    bool changed = false;
    {
        TEasySourceUpdate update(*Editor.EditSource(), oprOther);
        bool insideCollapsed = false;
        for (int i = 0; i < count; ++i) {
            TEasyItemStates st = lines.GetItemState(i);
            const TEasyItemStates before = st;
            int level = lines.GetHiddenLevel(i);
            const bool shown = lines.GetLineVisible(i);
            if (shown)
                insideCollapsed = false;
            // Shown body lines belong to open regions; a line with a level outside every
            // closed region does too.
            if ((st.Contains(istHidden) && shown) || (level != 0 && !insideCollapsed)) {
                level = 0;
                st.Exclude(istHidden);
            }
            if (st.Contains(istCollapsed))
                insideCollapsed = true;
            if (level == 0 && st.Contains(istExpanded))
                st.Exclude(istExpanded);
            if (st != before || level != lines.GetHiddenLevel(i)) {
                lines.SetItemState(i, st);
                lines.SetHiddenLevel(i, LevelByte(level));
                changed = true;
            }
        }
        // Called after every key and click: a walk that changed nothing repaints nothing.
        if (changed)
            lines.UpdateAllFoldVisibility();
    }
    if (changed)
        Editor.SynchronizeWrapList();
}

void UpdateSelectionFold(TCustomEasyEdit& Editor, bool DropFirst) {
    if (DropFirst)
        DropOpenFoldRegions(Editor);
    if (Editor.SelType() != slNone && Editor.SelRect().top() != Editor.SelRect().bottom())
        FoldSelection(Editor);
}

void ExtendDragOverFold(TCustomEasyEdit& Editor, int MouseLine) {
    if (!Editor.HiddenLinesAllowed() || Editor.SelType() == slNone)
        return;
    TEasyStrings& lines = Editor.Lines();
    const int count = lines.Count();
    const QRect sel = Editor.SelRect();
    const bool oneLine =
        sel.top() == sel.bottom() ||
        (Editor.SelType() == slStream && sel.bottom() == sel.top() + 1 && sel.right() == 0);
    if (!oneLine || sel.top() != MouseLine || MouseLine < 0 || MouseLine >= count ||
        !lines.GetCollapsed(MouseLine))
        return;
    int next = MouseLine + 1;
    while (next < count && !lines.GetLineVisible(next))
        ++next;
    const QPoint end = next < count ? QPoint(0, next)
                                    : QPoint(Editor.EditSource()->LineEndCol(count - 1), count - 1);
    Editor.SetSelection(QRect(QPoint(0, MouseLine), end), slStream);
}

void SaveFoldState(TCustomEasyEdit& Editor, QString& IncCollapse, QString& DecCollapse,
                   QString& sExpanded, QString& sLineVisible, QString& sVisible) {
    DropOpenFoldRegions(Editor);
    const TEasyStrings& lines = Editor.Lines();
    const int count = lines.Count();
    std::vector<int> inc, dec, expanded, lineVisible, visible;
    // The level each rise started from: a fall past several of them (regions that end on one
    // line) is written once for each, so that the levels after it read back as they were.
    std::vector<int> rises;
    int previousLevel = 0;
    bool previousVisible = true;
    bool previousShown = true;
    for (int i = 0; i < count; ++i) {
        const int level = lines.GetHiddenLevel(i);
        const bool isVisible = lines.GetVisible(i);
        const bool shown = lines.GetLineVisible(i);
        if (level > previousLevel) {
            inc.push_back(i - 1);
            rises.push_back(previousLevel);
        } else if (level < previousLevel) {
            int falls = 0;
            while (!rises.empty() && rises.back() >= level) {
                rises.pop_back();
                ++falls;
            }
            dec.insert(dec.end(), size_t(std::max(falls, 1)), i - 1);
        }
        if (isVisible != previousVisible)
            visible.push_back(i);
        if (shown != previousShown)
            lineVisible.push_back(i);
        if (lines.GetExpanded(i))
            expanded.push_back(i);
        previousLevel = level;
        previousVisible = isVisible;
        previousShown = shown;
    }
    if (count > 0 && previousLevel > 0) {
        // The regions still open at the end close on the last line, once for each rise.
        dec.insert(dec.end(), std::max<size_t>(rises.size(), 1), count - 1);
        visible.push_back(count);
        lineVisible.push_back(count);
    }
    IncCollapse = JoinLines(inc);
    DecCollapse = JoinLines(dec);
    sExpanded = JoinLines(expanded);
    sLineVisible = JoinLines(lineVisible);
    sVisible = JoinLines(visible);
}

void RestoreFoldState(TCustomEasyEdit& Editor, const QString& IncCollapse,
                      const QString& DecCollapse, const QString& sExpanded,
                      const QString& sLineVisible, const QString& sVisible) {
    Q_UNUSED(sLineVisible);
    TEasyStrings& lines = Editor.Lines();
    const int count = lines.Count();
    TLineListReader inc(IncCollapse), dec(DecCollapse), expanded(sExpanded), visible(sVisible);
    {
        TEasySourceUpdate update(*Editor.EditSource(), oprOther);
        int level = 0;
        bool isVisible = true;
        for (int i = 0; i < count; ++i) {
            lines.SetHiddenLevel(i, LevelByte(level));
            if (visible.Take(i))
                isVisible = !isVisible;
            else if (visible.Exhausted())
                isVisible = true;
            TEasyItemStates st = lines.GetItemState(i);
            st.Set(istHidden, !isVisible);
            st.Exclude(istExpanded);
            st.Exclude(istCollapsed);
            if (inc.Take(i)) {
                st.Include(expanded.Take(i) ? istExpanded : istCollapsed);
                int rise = 1;
                while (inc.Take(i))
                    ++rise;
                level += rise;
            } else if (expanded.Take(i)) {
                st.Include(istExpanded);
            }
            while (dec.Take(i))
                --level;
            level = std::max(level, 0);
            lines.SetItemState(i, st);
        }
        lines.UpdateAllFoldVisibility();
    }
    Editor.SynchronizeWrapList();
}
