// Search hits shown without a dialog: the marked occurrences of a word, and the incremental
// search that follows the keys typed.
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QStringMatcher>

#include <algorithm>

// ---- find-word highlighting -------------------------------------------------------------------

void TCustomEasyEdit::InvalidateFindWords(int First, int Last) {
    if (FWordsToHilight.empty() || Last < First)
        return;
    const auto from = std::lower_bound(FWordsToHilight.begin(), FWordsToHilight.end(), First,
                                       [](const TEasyMarkedWord& W, int L) { return W.Line < L; });
    const int cw = FPainter->GetDefaultCharWidth();
    const int lh = FPainter->GetDefaultLineHeight();
    for (auto it = from; it != FWordsToHilight.end() && it->Line <= Last; ++it) {
        const QPoint p = TextToPixelPoint(QPoint(std::max(0, it->Char - 1), it->Line));
        if (p.x() == INT_MAX || p.y() == INT_MAX)
            continue;
        viewport()->update(QRect(p, QSize(cw * std::max(it->Length, 0), lh)));
        ++FindWordRepaints;
    }
}

bool TCustomEasyEdit::HighlightFindWords(const QString& StrToHighlight, bool CaseSensitive) {
    UnHighlightFindWords();
    if (StrToHighlight.isEmpty())
        return false;
    const TCustomEasyEditSource* doc = EditSource();
    const TEasyCharSet& delims = doc->Delimiters();
    // Prepared once for every line: the option decides how letters compare.
    const QStringMatcher matcher(StrToHighlight,
                                 CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const qsizetype n = StrToHighlight.size();
    const TEasyStrings& lines = Lines();
    const bool shown = doc->NeedTabs();
    std::vector<TEasyMarkedWord> words;
    QString expanded;
    for (int y = 0; y < lines.Count(); ++y) {
        // The columns are the ones the line shows: with tabs kept, its expanded text.
        QStringView s;
        if (shown) {
            expanded = lines.Get(y);
            s = expanded;
        } else {
            s = lines.GetStrView(y);
        }
        qsizetype p = 0;
        while (p < s.size()) {
            const qsizetype f = matcher.indexIn(s, p);
            if (f < 0)
                break;
            const bool whole = (f + n >= s.size() || IsCharInSet(s[f + n], delims)) &&
                               (f == 0 || IsCharInSet(s[f - 1], delims));
            if (whole) {
                words.push_back({int(f) + 1, y, int(n)});
                p = f + n;
            } else {
                // The next try starts one character on: an occurrence may begin inside this one.
                p = f + 1;
            }
        }
    }
    FWordsToHilight = std::move(words);
    if (FWordsToHilight.empty())
        return false;
    // Only what the window shows is painted again; the rest is drawn with the marks when it
    // comes into view. The minimap has its own picture of the text.
    InvalidateFindWords(GetFirstVisibleLine(), WindowLastLine());
    InvalidateMinimap(FWordsToHilight.front().Line, FWordsToHilight.back().Line);
    return true;
}

void TCustomEasyEdit::UnHighlightFindWords() {
    if (FWordsToHilight.empty())
        return;
    InvalidateFindWords(GetFirstVisibleLine(), WindowLastLine());
    InvalidateMinimap(FWordsToHilight.front().Line, FWordsToHilight.back().Line);
    std::vector<TEasyMarkedWord>().swap(FWordsToHilight);
}

void TCustomEasyEdit::SelectHilightedNext(bool MoveDownwards) {
    TCustomEasyEditSource* doc = EditSource();
    const QPoint caret = CurrentPosition();
    if (FWordsToHilight.empty()) {
        if (SelAvail())
            return;
        // The word at the caret: the one under it, else the one that ends at it.
        const QString s = GetDisplayText(caret.y());
        const int n = int(s.size());
        const auto word = [&](int I) {
            return I >= 0 && I < n && !IsCharInSet(s[I], doc->Delimiters());
        };
        const int at = word(caret.x()) ? caret.x() : caret.x() - 1;
        if (!word(at))
            return;
        int from = at;
        while (word(from - 1))
            --from;
        int to = at + 1;
        while (word(to))
            ++to;
        ActivateForEdit();
        doc->JumpTo(from, caret.y());
        SetSelection(QRect(QPoint(from, caret.y()), QPoint(to, caret.y())), slStream);
        return;
    }
    // The first occurrence that holds the caret or comes after it.
    const auto it =
        std::find_if(FWordsToHilight.begin(), FWordsToHilight.end(), [&](const TEasyMarkedWord& W) {
            return W.Line > caret.y() || (W.Line == caret.y() && W.Char + W.Length >= caret.x());
        });
    const int count = int(FWordsToHilight.size());
    int k = it == FWordsToHilight.end() ? -1 : int(it - FWordsToHilight.begin());
    // An occurrence that starts after the caret is the next one itself; one the caret stands
    // in (or at the edge of) is the current one.
    const bool ahead = k >= 0 && (it->Line > caret.y() || it->Char - 1 > caret.x());
    if (MoveDownwards)
        k = ahead ? k : k + 1;
    else
        k = k < 0 ? count - 1 : k - 1;
    if (k < 0)
        k = count - 1;
    if (k >= count)
        k = 0;
    const TEasyMarkedWord& w = FWordsToHilight[size_t(k)];
    const int x = std::max(0, w.Char - 1);
    ActivateForEdit();
    doc->JumpTo(x, w.Line);
    SetSelection(QRect(QPoint(x, w.Line), QPoint(x + w.Length, w.Line)), slStream);
}

// ---- incremental search ---------------------------------------------------------------------

void TCustomEasyEdit::InitIncrementalSearch(quint8 Code) {
    Q_UNUSED(Code);
    FInIncrementalSearch = true;
    GetEasySearchSettings()->SetInReplace(false);
    TCustomEasyEditSource* doc = EditSource();
    TEasySourceUpdate update(*doc, oprOther);
    doc->IncludeState(csIncrementalSearchChanged);
}

void TCustomEasyEdit::DoneIncrementalSearch() {
    if (!FInIncrementalSearch)
        return;
    TCustomEasyEditSource* doc = EditSource();
    TEasySourceUpdate update(*doc, oprOther);
    FInIncrementalSearch = false;
    FIncrSearchString.clear();
    doc->IncludeState(csIncrementalSearchChanged);
    SetSearchRect(QRect());
}

bool TCustomEasyEdit::IncrementalSearch(const QString& Text, bool Shorten) {
    QString candidate = FIncrSearchString;
    if (Shorten) {
        // The last character goes whole, both halves of a surrogate pair.
        const qsizetype n = candidate.size();
        candidate.chop(
            n >= 2 && candidate[n - 1].isLowSurrogate() && candidate[n - 2].isHighSurrogate() ? 2
                                                                                              : 1);
    } else {
        candidate += Text;
    }
    if (!FIncrementalSettings)
        FIncrementalSettings = std::make_unique<TEasySearchSettings>();
    TEasySearchSettings& is = *FIncrementalSettings;
    const TEasySearchSettings& shared = *GetEasySearchSettings();
    is.SetCaseSensitive(shared.CaseSensitive());
    is.SetDirection(shared.Direction());
    is.SetTextToFind(candidate);
    is.SetWholeWordsOnly(false);
    is.SetRegularExpr(false);
    is.SetReplaceAll(false);
    is.SetInReplace(false);
    is.SetFirstSearch(false);
    is.SetScope(scGlobal);
    ActivateForEdit();
    QPoint pt = CurrentPosition();
    const bool forward = is.Direction() == srForward;
    if (forward)
        pt.rx() += 1;
    int len = 0;
    const bool found =
        !candidate.isEmpty() && is.Search(Lines(), pt, EditSource()->Delimiters(), len);
    if (found) {
        FIncrSearchString = candidate;
        QScopedValueRollback<bool> own(FIncrSearchFlag, true);
        ShowFoundText(scGlobal, is.Direction(), !forward, len, pt);
        return true;
    }
    if (Shorten) {
        FIncrSearchString.clear();
        SetSearchRect(QRect());
    }
    return false;
}

bool TCustomEasyEdit::IncrementalSearchKey(quint16 Key, int Shift, const QString& Text) {
    if (!FInIncrementalSearch)
        return false;
    const bool plain = (Shift & (ssCtrlFlag | ssAltFlag)) == 0;
    if (Key == vkEscape && Shift == 0) {
        DoneIncrementalSearch();
        return true;
    }
    if (Key == vkBack && plain) {
        IncrementalSearch(QString(), true);
        return true;
    }
    if (!Text.isEmpty() && Text.front().unicode() >= 32 && Text.front().unicode() != 127 && plain) {
        IncrementalSearch(Text, false);
        return true;
    }
    return false;
}

void TCustomEasyEdit::IncrementalSearchNotice(TEasyEditSourceStates States) {
    if (!FInIncrementalSearch || FIncrSearchFlag || States.Contains(csIncrementalSearchChanged))
        return;
    const bool moved = States.Contains(csPositionChanged) && EditSource()->ActiveEdit() == this;
    if (moved || States.Contains(csEdit))
        DoneIncrementalSearch();
}
