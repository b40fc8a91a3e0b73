#include "editor/view/easyblockmatch.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The two stacks: the markup level (dimension 1) and everything else.
int StackOf(const TEasySpecialWordItem& W) {
    return W.FDimension == 1 ? 0 : 1;
}

// The word starts at or before C and the other one ends at or after it: the pair encloses C.
bool Encloses(const TEasySpecialWordItem& Open, const TEasySpecialWordItem& Close, QPoint C) {
    return TEasySpecialWordsList::PosIsLess(Open, C, true) &&
           TEasySpecialWordsList::PosIsGreater(Close, C, true);
}

// An opening word waiting for its partner, and where to find the nearest one of each end type
// quickly: a closing word searches its stack from the top for the first opening word whose
// end type is its start type, and with many words of other types waiting (unclosed markup
// tags) that search would cost the depth of the stack every time.
struct TWaiting {
    std::vector<int> Words; // indexes of the waiting opening words, bottom first
    // Per end type the (height, word) entries pushed; an entry is current while the stack
    // still holds that word at that height.
    std::unordered_map<quint16, std::vector<std::pair<int, int>>> ByType;

    void Push(int Word, quint16 EndType) {
        ByType[EndType].emplace_back(int(Words.size()), Word);
        Words.push_back(Word);
    }
    // The height of the nearest waiting word of that end type; -1 when none.
    int Find(quint16 EndType) {
        const auto it = ByType.find(EndType);
        if (it == ByType.end())
            return -1;
        std::vector<std::pair<int, int>>& v = it->second;
        while (!v.empty() && (v.back().first >= int(Words.size()) ||
                              Words[size_t(v.back().first)] != v.back().second))
            v.pop_back();
        return v.empty() ? -1 : v.back().first;
    }
};

} // namespace

void TEasyBlockMatch::Clear() {
    FPartner.clear();
    FParent.clear();
    FEligible.clear();
    FClassWords[0].clear();
    FClassWords[1].clear();
    FInvalid.clear();
    FLastDropped.clear();
    FLastOpen = FLastClose = -1;
    FBalance.clear();
    FTreeMin.clear();
    FTreeMax.clear();
    FLeaves = 0;
    FTopIntervals.clear();
}

void TEasyBlockMatch::Build(const std::vector<TEasySpecialWordItem>& Words) {
    Clear();
    ++Builds;
    const int n = int(Words.size());
    FPartner.assign(size_t(n), -1);
    FParent.assign(size_t(n), -1);
    FEligible.assign(size_t(n), true);
    std::vector<bool> invalid(size_t(n), false);
    TWaiting stacks[2];
    for (int i = 0; i < n; ++i) {
        const TEasySpecialWordItem& w = Words[size_t(i)];
        const int c = StackOf(w);
        FClassWords[c].push_back(i);
        TWaiting& s = stacks[c];
        if (w.FOpen) {
            s.Push(i, w.FEndtype);
            continue;
        }
        const int h = s.Find(w.FStartType);
        if (h < 0) {
            invalid[size_t(i)] = true;
            continue;
        }
        // A bracket pair that a markup block opened after its opening bracket crosses (PHP
        // code broken by "?>" ... "<?php") is not the pair to show.
        FEligible[size_t(i)] =
            c == 0 || stacks[0].Words.empty() || stacks[0].Words.back() < s.Words.back();
        const int open = s.Words[size_t(h)];
        FPartner[size_t(open)] = i;
        FPartner[size_t(i)] = open;
        // The last word closing the bottom-most block: what is still open inside it is shown
        // only while the caret is in that block.
        const bool last = i == n - 1 && h == 0;
        for (size_t k = size_t(h) + 1; k < s.Words.size(); ++k) {
            if (last)
                FLastDropped.push_back(s.Words[k]);
            else
                invalid[size_t(s.Words[k])] = true;
        }
        if (last) {
            FLastOpen = open;
            FLastClose = i;
        }
        s.Words.resize(size_t(h));
    }
    for (const TWaiting& s : stacks)
        for (const int k : s.Words)
            invalid[size_t(k)] = true;
    for (int i = 0; i < n; ++i)
        if (invalid[size_t(i)])
            FInvalid.push_back(i);

    // The enclosing pair of every word, per stack (the pairs of one stack nest).
    std::vector<int> open[2];
    for (int i = 0; i < n; ++i) {
        const TEasySpecialWordItem& w = Words[size_t(i)];
        std::vector<int>& p = open[StackOf(w)];
        const int partner = FPartner[size_t(i)];
        if (!w.FOpen && partner >= 0) {
            while (!p.empty() && p.back() != partner)
                p.pop_back();
            if (!p.empty())
                p.pop_back();
        }
        FParent[size_t(i)] = p.empty() ? -1 : p.back();
        if (w.FOpen && partner >= 0)
            p.push_back(i);
    }

    // The running balance and its tree of minima and maxima.
    FBalance.assign(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        FBalance[size_t(i) + 1] = FBalance[size_t(i)] + (Words[size_t(i)].FOpen ? 1 : -1);
    FLeaves = 1;
    while (FLeaves < n + 1)
        FLeaves *= 2;
    FTreeMin.assign(size_t(FLeaves) * 2, INT_MAX);
    FTreeMax.assign(size_t(FLeaves) * 2, INT_MIN);
    for (int i = 0; i <= n; ++i)
        FTreeMin[size_t(FLeaves + i)] = FTreeMax[size_t(FLeaves + i)] = FBalance[size_t(i)];
    for (int k = FLeaves - 1; k >= 1; --k) {
        FTreeMin[size_t(k)] = std::min(FTreeMin[size_t(2 * k)], FTreeMin[size_t(2 * k + 1)]);
        FTreeMax[size_t(k)] = std::max(FTreeMax[size_t(2 * k)], FTreeMax[size_t(2 * k + 1)]);
    }

    // Without a pair round the caret, bracket matching stays outside the outermost blocks.
    std::vector<int> points;
    AddPoint(points, QPoint(0, 0));
    int balance = 0;
    for (int i = 0; i < n; ++i) {
        const TEasySpecialWordItem& w = Words[size_t(i)];
        if (w.FOpen) {
            if (++balance == 1)
                AddPoint(points, w.FPoint);
        } else if (balance > 0 && --balance == 0) {
            AddPoint(points, w.FPoint);
        }
    }
    FinishIntervals(points, true);
    FTopIntervals = std::move(points);
}

TEasyBlockMatchResult TEasyBlockMatch::Match(const std::vector<TEasySpecialWordItem>& Words,
                                             QPoint C) const {
    TEasyBlockMatchResult r;
    const int n = int(Words.size());
    if (n == 0 || n != Count())
        return r;
    // Nothing is shown for a caret after the last word (or in the middle of none).
    const auto byStart = [](const TEasySpecialWordItem& W, QPoint P) {
        return TEasySpecialWordsList::PosIsLess(W, P, false);
    };
    int first = int(std::lower_bound(Words.begin(), Words.end(), C, byStart) - Words.begin());
    if (first > 0 && TEasySpecialWordsList::PosIsGreater(Words[size_t(first) - 1], C, false))
        --first;
    if (first >= n)
        return r;
    r.ShowInvalid = true;
    if (FLastOpen >= 0)
        r.ShowLastDropped = Encloses(Words[size_t(FLastOpen)], Words[size_t(FLastClose)], C);

    // Per stack, the pairs enclosing C ordered by their closing word: the closing words that
    // touch C, then the blocks round the gap after the last word that starts at or before C,
    // from the inside out. The pair shown is the one whose closing word comes first, among
    // those that may be shown; the first bracket pair that may not is the second pair.
    int bestOpen = -1, bestClose = -1;
    bool second = false;
    for (int c = 0; c < 2; ++c) {
        const std::vector<int>& L = FClassWords[c];
        const auto startsAfter = [&](int K) {
            return !TEasySpecialWordsList::PosIsLess(Words[size_t(K)], C, true);
        };
        const int gap =
            int(std::partition_point(L.begin(), L.end(), [&](int K) { return !startsAfter(K); }) -
                L.begin());
        const int touch = int(std::partition_point(L.begin(), L.begin() + gap,
                                                   [&](int K) {
                                                       return !TEasySpecialWordsList::PosIsGreater(
                                                           Words[size_t(K)], C, true);
                                                   }) -
                              L.begin());
        bool found = false;
        // True when nothing further out matters for this stack.
        const auto consider = [&](int Open, int Close) {
            ++Steps;
            if (FEligible[size_t(Close)]) {
                if (!found) {
                    found = true;
                    if (bestClose < 0 || Close < bestClose) {
                        bestOpen = Open;
                        bestClose = Close;
                    }
                }
            } else if (!second) {
                second = true;
                r.Open2 = Words[size_t(Open)].FPoint;
                r.Close2 = Words[size_t(Close)].FPoint;
            }
            return found && (c == 0 || second);
        };
        bool done = false;
        for (int p = touch; p < gap && !done; ++p) {
            const int k = L[size_t(p)];
            ++Steps;
            if (!Words[size_t(k)].FOpen && FPartner[size_t(k)] >= 0)
                done = consider(FPartner[size_t(k)], k);
        }
        if (done || gap == 0)
            continue;
        const int before = L[size_t(gap) - 1];
        int o = Words[size_t(before)].FOpen && FPartner[size_t(before)] >= 0
                    ? before
                    : FParent[size_t(before)];
        for (; o >= 0 && !done; o = FParent[size_t(o)])
            done = consider(o, FPartner[size_t(o)]);
    }
    r.Open = bestOpen;
    r.Close = bestClose;
    return r;
}

void TEasyBlockMatch::Invalid(const TEasyBlockMatchResult& R, std::vector<int>& Out) const {
    Out.clear();
    if (!R.ShowInvalid)
        return;
    if (!R.ShowLastDropped || FLastDropped.empty()) {
        Out = FInvalid;
        return;
    }
    Out.reserve(FInvalid.size() + FLastDropped.size());
    std::merge(FInvalid.begin(), FInvalid.end(), FLastDropped.begin(), FLastDropped.end(),
               std::back_inserter(Out));
}

void TEasyBlockMatch::AddPoint(std::vector<int>& Out, QPoint P) const {
    Out.push_back(P.x());
    Out.push_back(P.y());
}

// Closes the list of boundaries. A block still open at the end of the range would leave the
// text after its opening word in no stretch at all, the caret's included: that opening word is
// dropped, so the stretch before it runs on.
void TEasyBlockMatch::FinishIntervals(std::vector<int>& Points, bool TopLevel) {
    if (TopLevel) {
        Points.push_back(INT_MAX);
        Points.push_back(INT_MAX);
    }
    if ((Points.size() / 2) % 2 == 1 && Points.size() >= 4)
        Points.erase(Points.end() - 4, Points.end() - 2);
    if (TopLevel && Points.size() == 4)
        Points.clear(); // (0, 0) to the end: everywhere
    if (int(Points.size()) > MaxIntervalInts)
        Points.clear();
}

std::vector<int> TEasyBlockMatch::Intervals(const std::vector<TEasySpecialWordItem>& Words,
                                            const TEasyBlockMatchResult& R) const {
    if (R.Open < 0 || R.Close < 0 || int(Words.size()) != Count())
        return FTopIntervals;
    // Inside the pair the balance starts at 1 (its opening word). The blocks directly inside
    // it start where the balance reaches 2 and end where it falls back to 1; a closing word
    // at 0 keeps it there. Each of those places is found in the tree of the running balance,
    // so the cost follows the blocks of this level, not the words inside them.
    std::vector<int> points;
    AddPoint(points, Words[size_t(R.Open)].FPoint);
    const int last = R.Close;
    int cur = R.Open;
    int base = FBalance[size_t(cur) + 1] - 1; // the balance after word m: FBalance[m + 1] - base
    bool inner = false;
    while (true) {
        // The balance after the words cur + 1 .. last - 1 is FBalance[cur + 2 .. last].
        const int at = inner ? FirstOutside(cur + 2, last, base + 2, INT_MAX)
                             : FirstOutside(cur + 2, last, base, base + 1);
        if (at < 0)
            break;
        const int m = at - 1;
        ++Steps;
        if (inner) {
            AddPoint(points, Words[size_t(m)].FPoint);
            inner = false;
        } else if (FBalance[size_t(at)] > base + 1) {
            AddPoint(points, Words[size_t(m)].FPoint);
            inner = true;
        } else {
            --base; // a closing word at balance 0
        }
        cur = m;
        if (int(points.size()) > MaxIntervalInts + 4)
            return {};
    }
    AddPoint(points, Words[size_t(last)].FPoint);
    FinishIntervals(points, false);
    return points;
}

int TEasyBlockMatch::FirstOutside(int From, int To, int Low, int High) const {
    if (From > To || FLeaves == 0)
        return -1;
    return FirstOutside(1, 0, FLeaves - 1, From, To, Low, High);
}

int TEasyBlockMatch::FirstOutside(int Node, int NodeLow, int NodeHigh, int From, int To, int Low,
                                  int High) const {
    ++Steps;
    if (NodeHigh < From || NodeLow > To ||
        (FTreeMin[size_t(Node)] >= Low && FTreeMax[size_t(Node)] <= High))
        return -1;
    if (NodeLow == NodeHigh)
        return NodeLow;
    const int mid = NodeLow + (NodeHigh - NodeLow) / 2;
    const int left = FirstOutside(2 * Node, NodeLow, mid, From, To, Low, High);
    if (left >= 0)
        return left;
    return FirstOutside(2 * Node + 1, mid + 1, NodeHigh, From, To, Low, High);
}
