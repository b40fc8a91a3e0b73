// Block keywords of the editor control: the pair of block keywords round the caret, the words
// without a partner, the intervals bracket matching keeps to, and the words the painter
// colours.
//
// The pairing itself is TEasyBlockMatch's, made again only when the document's keyword index
// changed; a caret move asks it about the caret and repaints only the words whose colouring
// changed.
#include "editor/view/easyeditor.h"

#include <QElapsedTimer>

#include <algorithm>
#include <tuple>

namespace {

// Earlier in the text as drawn (line, then column).
bool DrawnBefore(const TEasySpecialWordItem& A, const TEasySpecialWordItem& B) {
    const QPoint a = A.FPointDrawCheck, b = B.FPointDrawCheck;
    return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
}

// One coloured word: line, column, length and how it is coloured (1 matched, 2 unmatched).
using TColouredWord = std::tuple<int, int, int, int>;

std::vector<TColouredWord> ColouredWords(const std::vector<TEasySpecialWordItem>& Words,
                                         const std::vector<int>& Invalid, int Start, int End) {
    std::vector<TColouredWord> out;
    const auto add = [&](int K, int Kind) {
        if (K < 0 || K >= int(Words.size()))
            return;
        const TEasySpecialWordItem& w = Words[size_t(K)];
        if (Kind == 2 && w.FDontHighlightIfNotClosed)
            return;
        out.emplace_back(w.FPointDrawCheck.y(), w.FPointDrawCheck.x(), w.FLength, Kind);
    };
    for (const int k : Invalid)
        add(k, 2);
    add(Start, 1);
    add(End, 1);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

bool TCustomEasyEdit::BlockMatchActive() const {
    return FOptions2.Contains(eoHighlightSpecialWords) || FOptions.Contains(eoHighlightBrackets);
}

bool TCustomEasyEdit::BlockMatchStale() const {
    const TEasySpecialWordsList* list = EditSource()->SpecialWords();
    return list && (list != FBlockMatchList || list->Revision() != FBlockMatchRevision);
}

bool TCustomEasyEdit::BlockMatchOutdated() const {
    // Another view of the document may have seen (and cleared) the deletion flag first.
    return EditSource()->SpecDeleted() || (FBlockMatchList && BlockMatchStale());
}

void TCustomEasyEdit::UpdateBlockMatch() {
    TCustomEasyEditSource* doc = EditSource();
    TEasySpecialWordsList* list = doc->SpecialWords();
    const int lines = LineCount();
    if (!list || lines > BlockMatchMaxLines) {
        ClearBlockMatch();
        return;
    }
    const QPoint caret = CurrentPosition();
    const QPoint c(doc->GetRealChar(caret.y(), caret.x()), caret.y());
    // A block may close anywhere below: the index must hold every line. After an edit that
    // costs the few lines it changed; a text not highlighted that far yet is matched when the
    // background pass is done, and meanwhile shows nothing it would have to take back.
    if (doc->Parser() && !doc->ParseToLineWithin(lines - 1, BlockMatchParseBudget)) {
        if (BlockMatchStale())
            ClearBlockMatch();
        StartBackgroundParse();
        return;
    }
    // Words left behind by lines that no longer exist.
    list->RemoveFromLine(lines);
    // What the highlighting just deleted is part of this match.
    doc->SetSpecDeleted(false);
    const std::vector<TEasySpecialWordItem>& words = list->Items();
    const bool rebuilt = BlockMatchStale();
    if (rebuilt) {
        FBlockMatch.Build(words);
        FBlockMatchList = list;
        FBlockMatchRevision = list->Revision();
    }
    const TEasyBlockMatchResult r = FBlockMatch.Match(words, c);
    const bool pairChanged = r.Open != FShownOpen || r.Close != FShownClose;
    const bool remake = rebuilt || !FBlockWordsOwn || r.ShowInvalid != FShownInvalid ||
                        r.ShowLastDropped != FShownLastDropped;
    if (remake) {
        // The unmatched words changed: the list is made anew and the rows whose colouring
        // differs are repainted.
        std::vector<int> invalid;
        FBlockMatch.Invalid(r, invalid);
        std::vector<TEasySpecialWordItem> shown;
        shown.reserve(invalid.size() + 2);
        for (const int k : invalid)
            shown.push_back(words[size_t(k)]);
        std::vector<int> order(invalid.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = int(k);
        int start = -1, end = -1;
        if (r.Open >= 0) {
            end = int(shown.size());
            shown.push_back(words[size_t(r.Close)]);
            start = int(shown.size());
            shown.push_back(words[size_t(r.Open)]);
        }
        SetSpecialWordsDisplayed(std::move(shown), std::move(order), start, end);
        FBlockWordsOwn = true;
        FShownInvalid = r.ShowInvalid;
        FShownLastDropped = r.ShowLastDropped;
        FShownInvalidCount = int(invalid.size());
    } else if (pairChanged) {
        // Only the pair moved: its old and new words are repainted.
        for (const int k : {FSpecialWordStart, FSpecialWordEnd})
            if (k >= 0)
                RepaintSpecialWord(FSpecialWordsDisplayed[size_t(k)]);
        FSpecialWordsDisplayed.resize(size_t(FShownInvalidCount));
        FSpecialWordStart = FSpecialWordEnd = -1;
        if (r.Open >= 0) {
            FSpecialWordEnd = int(FSpecialWordsDisplayed.size());
            FSpecialWordsDisplayed.push_back(words[size_t(r.Close)]);
            FSpecialWordStart = int(FSpecialWordsDisplayed.size());
            FSpecialWordsDisplayed.push_back(words[size_t(r.Open)]);
            for (const int k : {FSpecialWordStart, FSpecialWordEnd})
                RepaintSpecialWord(FSpecialWordsDisplayed[size_t(k)]);
        }
    }
    if (remake || pairChanged)
        SetBracketIntervals(FBlockMatch.Intervals(words, r));
    FShownOpen = r.Open;
    FShownClose = r.Close;
    FOpenBracket2 = r.Open2;
    FCloseBracket2 = r.Close2;
}

void TCustomEasyEdit::StartBackgroundParse() {
    const TCustomEasyEditSource* doc = EditSource();
    if (!FBackgroundParseTimer.isActive() && doc->Parser() && !doc->FullyParsed())
        FBackgroundParseTimer.start(0, this);
}

void TCustomEasyEdit::BackgroundParseTick() {
    TCustomEasyEditSource* doc = EditSource();
    const int count = LineCount();
    const int from = doc->ParserStr();
    // A slice short enough that a key pressed meanwhile waits for nothing a person notices.
    QElapsedTimer slice;
    slice.start();
    const qint64 highlighted = doc->HighlightedLineCount();
    bool done = !doc->Parser() || doc->FullyParsed();
    while (!done && slice.elapsed() < BackgroundParseSliceMs)
        done = doc->ParseToLineWithin(count - 1, 256);
    // Rows shown that the slice highlighted again (their state changed, or a jump far down
    // styled them ahead of it) are painted again. A slice that only stepped over current
    // lines (a key that left the state at its line's end as it was) changed no row.
    const int to = std::min(doc->ParserStr(), count) - 1;
    const int top = DisplayLineToLine(FWindowLine);
    // The last row that fits and the part of one more under it.
    const int bottom = DisplayLineToLine(std::min(WindowLastLine() + 1, VisibleLineCount() - 1));
    if (doc->HighlightedLineCount() != highlighted && to >= from && from <= bottom && to >= top)
        InvalidateTextRange(0, EasyLineEnd, std::max(from, top), std::min(to, bottom));
    if (!done)
        return;
    FBackgroundParseTimer.stop();
    if (BlockMatchActive())
        UpdateBlockMatch();
    if (FBracketsPending)
        HighlightBrackets();
    if (OnBackgroundParseDone)
        OnBackgroundParseDone(this);
}

void TCustomEasyEdit::ClearBlockMatch() {
    if (!FSpecialWordsDisplayed.empty() || !FSpecialWordsInvalid.empty())
        SetSpecialWordsDisplayed({}, {}, -1, -1);
    // Intervals and the second pair made from an index go with it; ones set by hand stay.
    if (FBlockMatchList) {
        FBracketIntervals.clear();
        FOpenBracket2 = FCloseBracket2 = QPoint(-1, -1);
    }
    FBlockMatchList = nullptr;
    FBlockMatchRevision = -1;
    FBlockMatch.Clear();
    FBlockWordsOwn = false;
    FShownOpen = FShownClose = -1;
}

void TCustomEasyEdit::RepaintSpecialWord(const TEasySpecialWordItem& W) {
    const QPoint p = W.FPointDrawCheck;
    if (p.x() < 0 || p.y() < 0)
        return;
    const QPoint px = TextToPixelPoint(p);
    if (px.x() != INT_MAX && px.y() != INT_MAX)
        viewport()->update(QRect(px, QSize(FPainter->GetDefaultCharWidth() * std::max(W.FLength, 0),
                                           FPainter->GetDefaultLineHeight())));
    InvalidateMinimap(p.y(), p.y());
}

void TCustomEasyEdit::RepaintChangedSpecialWords(const std::vector<TEasySpecialWordItem>& OldWords,
                                                 const std::vector<int>& OldInvalid, int OldStart,
                                                 int OldEnd) {
    const std::vector<TColouredWord> before = ColouredWords(OldWords, OldInvalid, OldStart, OldEnd);
    const std::vector<TColouredWord> after = ColouredWords(
        FSpecialWordsDisplayed, FSpecialWordsInvalid, FSpecialWordStart, FSpecialWordEnd);
    std::vector<TColouredWord> changed;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    if (changed.empty())
        return;
    if (changed.size() <= 2) {
        for (const auto& [line, col, len, kind] : changed) {
            Q_UNUSED(kind);
            TEasySpecialWordItem w;
            w.FPointDrawCheck = QPoint(col, line);
            w.FLength = len;
            RepaintSpecialWord(w);
        }
        return;
    }
    // Many words: the rows from the first to the last of them, as far as the window shows them.
    const int first = std::get<0>(changed.front());
    const int last = std::get<0>(changed.back());
    InvalidateMinimap(first, last);
    const int top = PixelToTextPoint(QPoint(0, 0)).y();
    const int bottom = PixelToTextPoint(QPoint(0, viewport()->height())).y();
    if (last >= top && first <= bottom)
        InvalidateTextRange(0, EasyLineEnd, std::max(first, top), std::min(last, bottom));
}

void TCustomEasyEdit::SetSpecialWordsDisplayed(std::vector<TEasySpecialWordItem> Words,
                                               std::vector<int> Invalid, int Start, int End) {
    std::vector<TEasySpecialWordItem> oldWords = std::move(FSpecialWordsDisplayed);
    std::vector<int> oldInvalid = std::move(FSpecialWordsInvalid);
    FSpecialWordsDisplayed = std::move(Words);
    const int n = int(FSpecialWordsDisplayed.size());
    // The painter finds a row's words by binary search: they are kept in text order.
    std::erase_if(Invalid, [n](int K) { return K < 0 || K >= n; });
    const auto byText = [this](int A, int B) {
        return DrawnBefore(FSpecialWordsDisplayed[size_t(A)], FSpecialWordsDisplayed[size_t(B)]);
    };
    if (!std::is_sorted(Invalid.begin(), Invalid.end(), byText))
        std::stable_sort(Invalid.begin(), Invalid.end(), byText);
    FSpecialWordsInvalid = std::move(Invalid);
    const int oldStart = FSpecialWordStart, oldEnd = FSpecialWordEnd;
    FSpecialWordStart = Start >= 0 && Start < n ? Start : -1;
    FSpecialWordEnd = End >= 0 && End < n ? End : -1;
    // Whoever set the list, the block-keyword update makes its own again next time.
    FBlockWordsOwn = false;
    RepaintChangedSpecialWords(oldWords, oldInvalid, oldStart, oldEnd);
}

void TCustomEasyEdit::GetBlockWordRanges(int Line, int From, int To,
                                         std::vector<TEasyColumnRange>& Ranges, int& PairA,
                                         int& PairB) const {
    PairA = PairB = -1;
    if ((!FOptions2.Contains(eoHighlightSpecialWords) && !FOptions.Contains(eoHighlightBrackets)) ||
        FSpecialWordsDisplayed.empty())
        return;
    const auto reaches = [&](const TEasySpecialWordItem& W) {
        const QPoint p = W.FPointDrawCheck;
        return p.y() == Line && W.FLength > 0 && p.x() < To && p.x() + W.FLength > From;
    };
    // The words to colour with their columns; the matched pair marked -1 and -2.
    std::vector<std::pair<int, int>> words;
    for (const int k : {FSpecialWordStart, FSpecialWordEnd})
        if (k >= 0 && reaches(FSpecialWordsDisplayed[size_t(k)]))
            words.push_back({FSpecialWordsDisplayed[size_t(k)].FPointDrawCheck.x(),
                             k == FSpecialWordStart ? -1 : -2});
    // The unmatched words are in text order: those of this stretch are found by binary search,
    // however many a document has.
    const auto first =
        std::partition_point(FSpecialWordsInvalid.begin(), FSpecialWordsInvalid.end(), [&](int K) {
            const TEasySpecialWordItem& w = FSpecialWordsDisplayed[size_t(K)];
            const QPoint p = w.FPointDrawCheck;
            return p.y() < Line || (p.y() == Line && p.x() + w.FLength <= From);
        });
    for (auto it = first; it != FSpecialWordsInvalid.end(); ++it) {
        const TEasySpecialWordItem& w = FSpecialWordsDisplayed[size_t(*it)];
        if (w.FPointDrawCheck.y() != Line || w.FPointDrawCheck.x() >= To)
            break;
        if (reaches(w) && !w.FDontHighlightIfNotClosed)
            words.push_back({w.FPointDrawCheck.x(), *it});
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    for (const auto& [col, k] : words) {
        const int index = k == -1 ? FSpecialWordStart : k == -2 ? FSpecialWordEnd : k;
        if (k == -1)
            PairA = int(Ranges.size());
        else if (k == -2)
            PairB = int(Ranges.size());
        Ranges.push_back({col + 1, col + FSpecialWordsDisplayed[size_t(index)].FLength + 1});
    }
}
