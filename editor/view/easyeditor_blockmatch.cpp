// Block keywords of the editor control: the words shown round the caret and the words the
// painter colours.
#include "editor/view/easyeditor.h"

#include <algorithm>

void TCustomEasyEdit::SetSpecialWordsDisplayed(std::vector<TEasySpecialWordItem> Words,
                                               std::vector<int> Invalid, int Start, int End) {
    FSpecialWordsDisplayed = std::move(Words);
    FSpecialWordsInvalid = std::move(Invalid);
    const int n = int(FSpecialWordsDisplayed.size());
    FSpecialWordStart = Start >= 0 && Start < n ? Start : -1;
    FSpecialWordEnd = End >= 0 && End < n ? End : -1;
    viewport()->update();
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
    for (const int k : FSpecialWordsInvalid) {
        if (k < 0 || k >= int(FSpecialWordsDisplayed.size()))
            continue;
        const TEasySpecialWordItem& w = FSpecialWordsDisplayed[size_t(k)];
        if (reaches(w) && !w.FDontHighlightIfNotClosed)
            words.push_back({w.FPointDrawCheck.x(), k});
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
