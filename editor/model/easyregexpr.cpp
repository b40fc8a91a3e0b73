#include "editor/model/easyregexpr.h"

#include <algorithm>

EEasyRegExprError::EEasyRegExprError(const QString& pattern, int position)
    : EProgramError(QStringLiteral("%1 is invalid mask at (%2)").arg(pattern).arg(position)),
      FPosition(position) {}

namespace {

// Characters that "\" escapes inside a class; before any other character the backslash is
// itself a member.
bool IsClassEscapable(QChar c) {
    static const QString chars = QStringLiteral("!$*+-.[\\]^{|}");
    return chars.contains(c);
}

class TPatternCompiler {
public:
    TPatternCompiler(const QString& pattern, bool caseSensitive,
                     std::vector<TEasyRegExprItem>& items)
        : FPat(pattern), FCs(caseSensitive), FItems(items) {}

    void Run();

private:
    struct TGroup {
        int Open;     // item index
        int Position; // 0-based position of the brace in the pattern
        bool Lookahead;
        bool Negative;
    };

    [[noreturn]] void Error(int position1) const { throw EEasyRegExprError(FPat, position1); }

    char16_t Fold(char16_t c) const { return FCs ? c : EasyUpCase(c); }

    int Add(TEasyRegExprItem item) {
        item.Negate = FNeg;
        item.Lookahead = item.Lookahead || FLaDepth > 0;
        FItems.push_back(item);
        // Inside a group "!" negates one item; at the level it was given for it stays on.
        if (FNeg && FDepth != FNegLevel)
            FNeg = false;
        return int(FItems.size()) - 1;
    }

    // Reads "#" + decimal digits at FPat[i]; returns the code and moves i past the digits.
    int ReadCode(int& i) const {
        int start = i;
        ++i;
        qint64 value = 0;
        int digits = 0;
        while (i < FPat.size() && FPat[i] >= u'0' && FPat[i] <= u'9') {
            value = value * 10 + (FPat[i].unicode() - u'0');
            if (value > 0xFFFF)
                Error(start + 1);
            ++i;
            ++digits;
        }
        if (digits == 0)
            Error(start + 1);
        return int(value);
    }

    void ParseClass(int& i);
    void ApplyOperator(TEasyRegExprItemKind kind, int position);

    const QString& FPat;
    bool FCs;
    std::vector<TEasyRegExprItem>& FItems;
    std::vector<TGroup> FGroups;
    int FDepth = 0;
    int FLaDepth = 0;
    bool FNeg = false;
    int FNegLevel = 0;
    int FElemStart = -1; // the element an operator applies to, or -1 when none may follow
    int FElemEnd = -1;
};

void TPatternCompiler::ParseClass(int& i) {
    const int open = i;
    ++i;
    TEasyRegExprItem item;
    item.Kind = rikClass;
    if (i < FPat.size() && FPat[i] == u'^') {
        item.ClassNegated = true;
        ++i;
    }
    bool any = false;
    auto addMember = [&](int code) {
        const unsigned c = FCs ? unsigned(code) : TEasyRegExprItem::FoldClassCode(unsigned(code));
        if (c < 256) {
            item.Set[c >> 6] |= quint64(1) << (c & 63);
            any = true;
        }
    };
    // One member as written at FPat[i]: "#" + digits, "\" + an escapable character, or any
    // other character.
    auto readMember = [&]() -> int {
        if (FPat[i] == u'#' && i + 1 < FPat.size() && FPat[i + 1] == u'L') {
            i += 2;
            item.UnicodeWord = true;
            any = true;
            for (int c = 128; c < 256; ++c)
                if (EasyIsUnicodeWordChar(char16_t(c)))
                    addMember(c);
            return -1; // not a range start
        }
        if (FPat[i] == u'#')
            return ReadCode(i);
        if (FPat[i] == u'\\') {
            if (i + 1 >= FPat.size())
                Error(open + 1);
            if (IsClassEscapable(FPat[i + 1])) {
                i += 2;
                return FPat[i - 1].unicode();
            }
            ++i;
            return u'\\';
        }
        return FPat[i++].unicode();
    };
    int prev = -1;
    for (;;) {
        if (i >= FPat.size())
            Error(open + 1);
        if (FPat[i] == u']') {
            ++i;
            break;
        }
        if (FPat[i] == u'-') {
            // A range a-b; its start stays the previous member, so a-c-e adds a..c and a..e.
            if (prev < 0)
                Error(i + 1);
            ++i;
            if (i >= FPat.size())
                Error(open + 1);
            int last = readMember();
            if (last < 0)
                Error(i); // "#L" cannot end a range
            for (int c = prev; c <= last; ++c)
                addMember(c);
            continue;
        }
        prev = readMember();
        if (prev >= 0)
            addMember(prev);
    }
    if (!any)
        Error(i); // the closing "]"
    int idx = Add(item);
    FElemStart = FElemEnd = idx;
}

void TPatternCompiler::ApplyOperator(TEasyRegExprItemKind kind, int position) {
    if (FElemStart < 0)
        Error(position + 1);
    int s = FElemStart;
    int e = FElemEnd;
    if (s == e) {
        // A single element is wrapped in an implicit group so that it can be repeated.
        TEasyRegExprItem open;
        open.Kind = rikGroupOpen;
        open.Negate = FItems[s].Negate;
        open.Lookahead = FItems[s].Lookahead;
        TEasyRegExprItem close = open;
        close.Kind = rikGroupClose;
        FItems.insert(FItems.begin() + s, open);
        FItems.push_back(close);
        e = s + 2;
        FItems[s].Partner = e;
        FItems[e].Partner = s;
    }
    for (int k = s; k <= e; ++k)
        if (FItems[k].Jump < 0)
            FItems[k].Jump = e;
    TEasyRegExprItem op;
    op.Kind = kind;
    Add(op);
    FElemStart = FElemEnd = -1;
}

void TPatternCompiler::Run() {
    const int n = FPat.size();
    int i = 0;
    while (i < n) {
        const QChar c = FPat[i];
        TEasyRegExprItem item;
        switch (c.unicode()) {
        case u'\\': {
            if (i + 1 >= n)
                Error(i + 1);
            item.Kind = rikEscaped;
            item.Char = Fold(FPat[i + 1].unicode());
            FElemStart = FElemEnd = Add(item);
            i += 2;
            break;
        }
        case u'#': {
            item.Kind = rikChar;
            item.Char = Fold(char16_t(ReadCode(i)));
            FElemStart = FElemEnd = Add(item);
            break;
        }
        case u'.':
            item.Kind = rikAny;
            FElemStart = FElemEnd = Add(item);
            ++i;
            break;
        case u'^':
        case u'$':
            item.Kind = c == u'^' ? rikLineStart : rikLineEnd;
            Add(item);
            FElemStart = FElemEnd = -1;
            ++i;
            break;
        case u'[':
            ParseClass(i);
            break;
        case u'{': {
            // Matching and the first-character analysis recurse once per nested group; a
            // pattern nested deeper than any real rule could otherwise exhaust the stack.
            if (FDepth >= TEasyRegExpr::MaxGroupDepth)
                Error(i + 1);
            TGroup g{0, i, false, false};
            item.Kind = rikGroupOpen;
            item.Explicit = true;
            if (i + 1 < n && FPat[i + 1] == u'?') {
                if (i + 2 >= n || (FPat[i + 2] != u'=' && FPat[i + 2] != u'!'))
                    Error(std::min(i + 3, n));
                g.Lookahead = true;
                g.Negative = FPat[i + 2] == u'!';
                if (g.Negative) {
                    FNeg = true;
                    FNegLevel = FDepth + 1;
                }
                item.OpensLookahead = true;
                item.Lookahead = true;
                ++FLaDepth;
                i += 3;
            } else {
                ++i;
            }
            ++FDepth;
            g.Open = Add(item);
            FGroups.push_back(g);
            FElemStart = FElemEnd = -1;
            break;
        }
        case u'}': {
            if (FGroups.empty())
                Error(i + 1);
            TGroup g = FGroups.back();
            FGroups.pop_back();
            if (g.Negative) {
                FNeg = false;
                FNegLevel = 0;
            }
            item.Kind = rikGroupClose;
            item.Explicit = true;
            item.OpensLookahead = g.Lookahead;
            item.Lookahead = g.Lookahead;
            int idx = Add(item);
            --FDepth;
            if (g.Lookahead)
                --FLaDepth;
            FItems[g.Open].Partner = idx;
            FItems[idx].Partner = g.Open;
            FElemStart = g.Open;
            FElemEnd = idx;
            ++i;
            break;
        }
        case u'!': {
            if (i + 1 >= n)
                Error(i + 1);
            QChar next = FPat[i + 1];
            if (next == u'*' || next == u'+' || next == u'|')
                Error(i + 2);
            FNeg = true;
            if (next == u'{')
                FNegLevel = FDepth + 1;
            FElemStart = FElemEnd = -1;
            ++i;
            break;
        }
        case u'*':
            ApplyOperator(rikZeroOrMore, i);
            ++i;
            break;
        case u'+':
            ApplyOperator(rikOneOrMore, i);
            ++i;
            break;
        case u'|':
            ApplyOperator(rikOptional, i);
            ++i;
            break;
        default:
            item.Kind = rikChar;
            item.Char = Fold(c.unicode());
            FElemStart = FElemEnd = Add(item);
            ++i;
            break;
        }
    }
    TEasyRegExprItem end;
    end.Kind = rikEnd;
    const int endIndex = Add(end);
    if (!FGroups.empty())
        Error(FGroups.back().Position + 1);
    // An operand followed by "|" ends the group around it, not the whole match: each "|"
    // learns the close of that group. Implicit groups are closed before their operator, so the
    // innermost group still open is the one around it.
    std::vector<int> open;
    for (int k = 0; k < endIndex; ++k) {
        TEasyRegExprItem& it = FItems[k];
        if (it.Kind == rikGroupOpen)
            open.push_back(k);
        else if (it.Kind == rikGroupClose)
            open.pop_back();
        else if (it.Kind == rikOptional)
            it.Partner = open.empty() ? endIndex : FItems[open.back()].Partner;
        it.OperandStart = it.Jump >= 0 && FItems[it.Jump].Partner == k;
    }
}

// One anchored match over a compiled item list. Follows the engine's own rules: greedy
// repetition that gives back one repetition at a time, "|" as "operand, or else the rest of the
// group" (after either, matching goes on behind the group), and "!" turning a failing item into
// a one-character success.
//
// Groups are not matched by recursion with a return path: a backtrack point is a flat (position,
// row), and a run resumed inside a group goes on through its close. Reaching an operator that
// way means the repetition or the alternative just finished, so repeating goes on from there.
class TMatcher {
public:
    TMatcher(const std::vector<TEasyRegExprItem>& items, bool cs, bool capture,
             TEasyRegExprContext& ctx, QStringView text, int start, bool lineStart)
        : FIt(items.data()), FLast(int(items.size()) - 1), FT(text.utf16()), FLen(text.size()),
          FStart(start), FLineStart(lineStart), FCs(cs), FCapture(capture), C(ctx) {}

    bool Run(int pos, TEasyRegExprMatch& result);

private:
    enum TTest { tMatch, tFail, tZero, tEnd };

    bool Step() {
        if (++C.Steps > C.StepLimit) {
            C.Capped = true;
            return false;
        }
        return true;
    }

    TTest Test(const TEasyRegExprItem& t, int& p);
    int NewNode(int value, int prev, bool close) {
        C.Nodes.push_back({value, prev, close});
        return int(C.Nodes.size()) - 1;
    }
    void Push(int p, int row);
    void Pop(int& p, int& row);
    void Drop(size_t mark);
    bool Group(int first, int last, int& p);
    void Repeat(int first, int J, int& p);
    // Whether the item at row is the first of a quantified operand that ends before last (a
    // sequence run over the operand itself treats its items as plain ones).
    bool StartsOperand(int row, int last) const {
        return FIt[row].OperandStart && FIt[row].Jump != last;
    }
    bool Seq(int row, int last, int& p);
    void CollectCaptures();

    const TEasyRegExprItem* FIt;
    int FLast;
    const char16_t* FT;
    int FLen;
    int FStart;
    bool FLineStart;
    bool FCs;
    bool FCapture;
    TEasyRegExprContext& C;
    int FLa = -1;  // innermost open look-ahead (its start position), -1 when none
    int FCap = -1; // latest capture event, -1 when none
    int FGroupDepth = 0;
    bool FLineEnd = false;
    int FSuccessEnd = 0;      // end of the match on success
    bool FNegSuccess = false; // the match ended through a negated item
};

TMatcher::TTest TMatcher::Test(const TEasyRegExprItem& t, int& p) {
    switch (t.Kind) {
    case rikEnd:
        return tEnd;
    case rikChar:
    case rikEscaped: {
        if (p >= FLen)
            return tFail;
        char16_t c = FT[p];
        if (!FCs)
            c = EasyUpCase(c);
        return c == t.Char ? tMatch : tFail;
    }
    case rikAny:
        return tMatch;
    case rikClass: {
        unsigned code = p < FLen ? FT[p] : 0;
        if (!FCs)
            code = TEasyRegExprItem::FoldClassCode(code);
        return t.HasMember(code) != t.ClassNegated ? tMatch : tFail;
    }
    case rikLineStart:
        return (p == FStart && FLineStart) ? tZero : tFail;
    case rikLineEnd:
        if (p >= FLen) {
            FLineEnd = true;
            return tZero;
        }
        return tFail;
    case rikGroupOpen:
        if (t.OpensLookahead)
            FLa = NewNode(p, FLa, false);
        else if (FCapture && t.Explicit && !t.Lookahead)
            FCap = NewNode(p, FCap, false);
        return tZero;
    case rikGroupClose:
        if (t.OpensLookahead) {
            if (FLa >= 0) {
                const int node = FLa;
                p = C.Nodes[node].Value;
                FLa = C.Nodes[node].Prev;
                // Nothing can come back to a node that no backtrack point or repetition saw.
                if (node + 1 == int(C.Nodes.size()) && C.Stack.empty() && FGroupDepth == 0)
                    C.Nodes.pop_back();
            }
        } else if (FCapture && t.Explicit && !t.Lookahead) {
            FCap = NewNode(p, FCap, true);
        }
        return tZero;
    default:
        return tZero;
    }
}

// A backtrack point keeps everything a later resume needs: the position, the row and the
// heads of the look-ahead and capture chains.
void TMatcher::Push(int p, int row) {
    C.Stack.push_back({p, row, FLa, FCap, FLineEnd});
}

// A backtrack point pushed just before an attempt that failed leads exactly where matching goes
// on anyway: resumed, it would search everything after it a second time, and with repeated
// groups inside repeated groups such copies multiply. The point goes, or when the failed
// attempt left points of its own above it, it is marked dead.
void TMatcher::Drop(size_t mark) {
    if (mark + 1 == C.Stack.size())
        C.Stack.pop_back();
    else
        C.Stack[mark].Row = -1;
}

void TMatcher::Pop(int& p, int& row) {
    const TEasyRegExprContext::TBacktrack b = C.Stack.back();
    C.Stack.pop_back();
    p = b.P;
    row = b.Row;
    FLa = b.La;
    FCap = b.Cap;
    FLineEnd = b.LineEnd;
}

// One repetition of a quantified operand; it counts only when it consumed something.
bool TMatcher::Group(int first, int last, int& p) {
    const int p0 = p;
    const int la = FLa;
    const int cap = FCap;
    const bool lineEnd = FLineEnd;
    ++FGroupDepth;
    const bool ok = Seq(first, last, p);
    --FGroupDepth;
    if (ok && p != p0)
        return true;
    p = p0;
    FLa = la;
    FCap = cap;
    FLineEnd = lineEnd;
    return false;
}

// The captures of the successful match, in order of group entry: the chain replayed from its
// first event, a close ending the latest group still open.
void TMatcher::CollectCaptures() {
    C.Captures.clear();
    C.OpenCaptures.clear();
    C.CaptureEvents.clear();
    for (int node = FCap; node >= 0; node = C.Nodes[node].Prev)
        C.CaptureEvents.push_back(node);
    for (auto it = C.CaptureEvents.rbegin(); it != C.CaptureEvents.rend(); ++it) {
        const TEasyRegExprContext::TNode& e = C.Nodes[*it];
        if (!e.Close) {
            C.OpenCaptures.push_back(int(C.Captures.size()));
            C.Captures.push_back({e.Value, -1});
        } else if (!C.OpenCaptures.empty()) {
            C.Captures[C.OpenCaptures.back()].End = e.Value;
            C.OpenCaptures.pop_back();
        }
    }
}

// Repetitions of the operand first..J, as many as match, each leaving a backtrack point that
// goes on after the operator.
void TMatcher::Repeat(int first, int J, int& p) {
    for (;;) {
        const size_t mark = C.Stack.size();
        Push(p, J + 2);
        if (!Group(first, J, p)) {
            Drop(mark);
            return;
        }
        if (p >= FLen)
            return;
    }
}

bool TMatcher::Seq(int row, int last, int& p) {
    bool pending = false;
    bool endReached = false;
    while (row <= last) {
        if (!Step())
            return false;
        const TEasyRegExprItem* I = &FIt[row];
        // A run resumed from a backtrack point inside a quantified operand comes to the
        // operator after it: that repetition, or that alternative, has just been completed.
        const bool resumed = I->Kind >= rikOneOrMore && I->Kind <= rikZeroOrMore;
        if (resumed || StartsOperand(row, last)) {
            // The operand runs from first to J; the operator follows it.
            const int J = resumed ? row - 1 : I->Jump;
            const int first = FIt[J].Partner;
            const TEasyRegExprItemKind op = FIt[J + 1].Kind;
            bool matched = resumed;
            if (resumed) {
                if (op != rikOptional && p < FLen)
                    Repeat(first, J, p);
            } else if (p >= FLen) {
                if (op == rikOneOrMore)
                    return false;
            } else {
                if (op == rikOneOrMore && !Group(first, J, p))
                    return false;
                if (C.Capped)
                    return false;
                if (op == rikOptional) {
                    const size_t mark = C.Stack.size();
                    Push(p, J + 2);
                    matched = Group(first, J, p);
                    if (!matched)
                        Drop(mark);
                } else {
                    Repeat(first, J, p);
                }
            }
            if (C.Capped)
                return false;
            if (op == rikOptional && matched) {
                // The operand matched, so the rest of its group is skipped; that rest is
                // tried from the backtrack point above only when what follows fails.
                const int close = FIt[J + 1].Partner;
                if (close == FLast) {
                    FSuccessEnd = p;
                    FNegSuccess = false;
                    return true;
                }
                row = close;
                continue;
            }
            I = &FIt[first];
            row = J + 2;
            if (row > last)
                break;
            if (StartsOperand(row, last))
                continue;
        }
        if (FLa < 0)
            pending = I->Negate;
        switch (Test(FIt[row], p)) {
        case tEnd:
            if (pending)
                return false;
            FSuccessEnd = p;
            FNegSuccess = false;
            return true;
        case tZero:
            ++row;
            break;
        case tMatch:
            if (I->Negate && I->Lookahead)
                return false;
            ++row;
            if (endReached)
                return false;
            if (p >= FLen)
                endReached = true;
            else
                ++p;
            break;
        case tFail:
            if (pending || (I->Negate && I->Lookahead)) {
                pending = false;
                if (p < FLen)
                    ++p;
                if (FLa < 0) {
                    // A negated item that fails ends the match: one character, whatever
                    // came before it.
                    FSuccessEnd = p;
                    FNegSuccess = true;
                    return true;
                }
                ++row;
                if (p < FLen)
                    ++p;
                break;
            }
            return false;
        }
    }
    return !pending;
}

bool TMatcher::Run(int pos, TEasyRegExprMatch& result) {
    int p = pos;
    FLineEnd = false;
    bool ok = Seq(0, FLast, p);
    while (!ok && !C.Capped && !C.Stack.empty()) {
        if (!Step())
            break;
        int row;
        Pop(p, row);
        if (row >= 0)
            ok = Seq(row, FLast, p);
    }
    if (!ok || C.Capped)
        return false;
    result.End = FSuccessEnd;
    result.NegatedEnd = FNegSuccess;
    if (FNegSuccess) {
        result.Length = 1;
    } else {
        result.Length = FSuccessEnd - FStart;
        if (result.Length <= 0)
            result.Length = 1;
    }
    result.LineEndMatched = FLineEnd;
    if (FCapture) {
        CollectCaptures();
        for (const auto& cap : C.Captures) {
            int end = cap.End < 0 ? std::max(cap.Start, FSuccessEnd) : cap.End;
            result.Captures.emplace_back(cap.Start, std::max(0, end - cap.Start));
        }
    }
    return true;
}

// Buckets of characters above 255 whose upper case falls below 256 (dotless i, long s...).
const std::bitset<257>& LowUppersOfHighChars() {
    static const std::bitset<257> set = [] {
        std::bitset<257> s;
        for (int c = 256; c < 0x10000; ++c) {
            char16_t u = QChar(char16_t(c)).toUpper().unicode();
            if (u < 256)
                s.set(u);
        }
        return s;
    }();
    return set;
}

} // namespace

qint64 TEasyRegExpr::DefaultStepLimit(int subjectLength) {
    return 20000 + qint64(64) * std::max(0, subjectLength);
}

TEasyRegExpr::TEasyRegExpr(const QString& RegExpr, bool CaseSensitive)
    : FCaseSensitive(CaseSensitive), FRegExpr(RegExpr) {
    CompilePattern();
}

TEasyRegExpr::~TEasyRegExpr() = default;

void TEasyRegExpr::CompilePattern() {
    FList.clear();
    TPatternCompiler(FRegExpr, FCaseSensitive, FList).Run();
    // The characters a match can start at, for Find to pass over the rest untried: only where
    // every match consumes a first character that the first buckets name (a pattern that can
    // match without consuming one, such as "a*" or "^$", is nullable).
    bool front = false;
    bool negated = false;
    FStartBuckets.reset();
    const bool nullable = FirstWalk(0, int(FList.size()), FStartBuckets, front, negated);
    FStartFilter = !nullable && !negated && !FStartBuckets.all();
    for (unsigned code = 0; code < 256; ++code)
        FStartUnits[code] = FStartBuckets[size_t(Bucket(char16_t(code), FCaseSensitive))];
}

int TEasyRegExpr::Bucket(char16_t Ch, bool CaseSensitive) {
    char16_t u = CaseSensitive ? Ch : EasyUpCase(Ch);
    return u < 256 ? u : 256;
}

QString TEasyRegExpr::Escape(const QString& Text) {
    QString out;
    out.reserve(Text.size() * 2);
    for (QChar c : Text) {
        out += u'\\';
        out += c;
    }
    return out;
}

bool TEasyRegExpr::Match(TEasyRegExprContext& Ctx, QStringView Text, int Pos, int Start,
                         bool LineStart, TEasyRegExprMatch& Result) const {
    Result = TEasyRegExprMatch();
    Ctx.Stack.clear();
    Ctx.Nodes.clear();
    Ctx.Captures.clear();
    Ctx.Steps = 0;
    Ctx.Capped = false;
    qint64 limit = Ctx.StepLimit;
    if (limit <= 0)
        limit = DefaultStepLimit(int(Text.size()) - Pos);
    const qint64 saved = Ctx.StepLimit;
    Ctx.StepLimit = limit;
    TMatcher m(FList, FCaseSensitive, MustCaptureGroups, Ctx, Text, Start, LineStart);
    bool ok = m.Run(Pos, Result);
    Ctx.StepLimit = saved;
    return ok;
}

TEasyRegExprContext& TEasyRegExpr::Context() {
    if (!FContext)
        FContext = std::make_unique<TEasyRegExprContext>();
    return *FContext;
}

bool TEasyRegExpr::StringMatch(QStringView Text, int Pos, bool LineStart, bool& LineEndMatched,
                               int& ALen) {
    TEasyRegExprMatch m;
    CaptureGroups.clear();
    LineEndMatched = false;
    ALen = 0;
    if (!Match(Context(), Text, Pos, LineStart, m))
        return false;
    ALen = m.Length;
    LineEndMatched = m.LineEndMatched;
    for (const auto& cap : m.Captures)
        CaptureGroups.append(Text.mid(cap.first, cap.second).toString());
    return true;
}

qint64 TEasyRegExpr::FindStepBudget(int TextLength) {
    return 10000000 + 2 * DefaultStepLimit(TextLength);
}

bool TEasyRegExpr::Find(QStringView Text, bool Forward, int& MatchLen, int& Pos) {
    MatchLen = 0;
    FFindCapped = false;
    FFindSteps = 0;
    const int len = int(Text.size());
    if (FRegExpr == QLatin1String("$") && (Forward || Pos == len - 1)) {
        Pos = len;
        return true;
    }
    if (len == 0) {
        Pos = 0;
        return EmptyLine();
    }
    Pos = std::min(Pos, len - 1);
    int candidate = std::max(Pos, 0);
    TEasyRegExprMatch m;
    TEasyRegExprContext& ctx = Context();
    qint64 budget = FindStepBudget(len);
    const int step = Forward ? 1 : -1;
    while (candidate >= 0 && candidate < len) {
        // A character no match can start with is passed over without a try.
        if (FStartFilter && !CanStart(Text[candidate].unicode())) {
            do
                candidate += step;
            while (candidate >= 0 && candidate < len && !CanStart(Text[candidate].unicode()));
            continue;
        }
        if (budget <= 0) {
            FFindCapped = true;
            break;
        }
        ctx.StepLimit = std::min(DefaultStepLimit(len - candidate), budget);
        // Matched from the text start: "^" only matches at column 0.
        const bool ok = Match(ctx, Text, candidate, 0, true, m);
        budget -= ctx.Steps;
        FFindSteps += ctx.Steps;
        if (ok) {
            ctx.StepLimit = 0;
            Pos = candidate;
            // A match that ended through a negated item counts one character, as in
            // StringMatch; a zero-width match has length 0.
            MatchLen = m.NegatedEnd ? 1 : std::max(0, m.End - candidate);
            return true;
        }
        // A candidate that gave up may have hidden a match: the result is no longer certain.
        if (ctx.Capped)
            FFindCapped = true;
        candidate += step;
    }
    ctx.StepLimit = 0;
    Pos = -1;
    MatchLen = 0;
    return false;
}

bool TEasyRegExpr::FindString(const QString& S, int& Pos, bool Forward, int& Len) {
    return Find(S, Forward, Len, Pos);
}

bool TEasyRegExpr::EmptyLine() const {
    return FRegExpr == QLatin1String("^") || FRegExpr == QLatin1String("$") ||
           FRegExpr == QLatin1String("^$");
}

const TEasyRegExprItem* TEasyRegExpr::FirstItem() const {
    bool caretSkipped = false;
    for (size_t k = 0; k < FList.size(); ++k) {
        const TEasyRegExprItem& it = FList[k];
        if (it.Kind == rikLineStart) {
            caretSkipped = true;
            continue;
        }
        if (it.Kind == rikEnd)
            return &it;
        if (!it.IsConsuming())
            continue;
        if (caretSkipped && (it.Kind == rikChar || it.Kind == rikClass)) {
            for (size_t j = k + 1; j < FList.size(); ++j) {
                if (FList[j].Kind == rikGroupClose)
                    continue;
                if (FList[j].Kind == rikZeroOrMore)
                    return &FList[j];
                break;
            }
        }
        return &it;
    }
    return nullptr;
}

void TEasyRegExpr::AddClassBuckets(const TEasyRegExprItem& It, std::bitset<257>& Buckets) const {
    for (unsigned code = 0; code < 256; ++code) {
        const unsigned test = FCaseSensitive ? code : TEasyRegExprItem::FoldClassCode(code);
        if (It.HasMember(test) != It.ClassNegated)
            Buckets.set(Bucket(char16_t(code), FCaseSensitive));
    }
    if (It.UnicodeWord && !It.ClassNegated) {
        Buckets.set(256);
        if (!FCaseSensitive)
            Buckets |= LowUppersOfHighChars();
    }
    if (It.ClassNegated) {
        // Characters above 255 are members only through "#L", so a negated class matches
        // (nearly) all of them.
        Buckets.set(256);
        if (!FCaseSensitive)
            Buckets |= LowUppersOfHighChars();
    }
}

// Collects the buckets of the first characters a match of items From..To-1 can consume;
// returns whether that range can match without consuming anything.
bool TEasyRegExpr::FirstWalk(int From, int To, std::bitset<257>& Buckets, bool& Front,
                             bool& Negated) const {
    const int last = To - 1;
    int k = From;
    while (k < To) {
        const TEasyRegExprItem& it = FList[k];
        if (it.Negate)
            Negated = true;
        if (it.Jump >= 0 && it.Jump != last && it.Jump < To) {
            const int J = it.Jump;
            const bool inner = FirstWalk(k, J + 1, Buckets, Front, Negated);
            if (Negated)
                return false;
            if (FList[J + 1].Kind == rikOneOrMore && !inner)
                return false;
            k = J + 2;
            continue;
        }
        switch (it.Kind) {
        case rikGroupOpen:
            k = it.OpensLookahead && it.Partner > k ? it.Partner + 1 : k + 1;
            break;
        case rikEnd:
            return true;
        case rikChar:
        case rikEscaped:
            Buckets.set(Bucket(it.Char, FCaseSensitive));
            return false;
        case rikAny:
            Buckets.set();
            return false;
        case rikClass:
            AddClassBuckets(it, Buckets);
            return false;
        default:
            ++k;
            break;
        }
    }
    return true;
}

void TEasyRegExpr::FirstBuckets(std::bitset<257>& Buckets, bool& Front) const {
    Buckets.reset();
    Front = false;
    bool negated = false;
    const bool nullable = FirstWalk(0, int(FList.size()), Buckets, Front, negated);
    if (negated) {
        // A negated first element lets the pattern succeed on any character; such patterns
        // are tried after the others of a bucket.
        Buckets.set();
        Front = true;
        return;
    }
    bool consuming = std::any_of(FList.begin(), FList.end(),
                                 [](const TEasyRegExprItem& it) { return it.IsConsuming(); });
    if (!consuming) {
        Buckets.reset();
        Buckets.set(0);
    } else if (nullable && !FList.empty() && FList[0].Kind == rikLineStart) {
        Buckets.set();
    }
}
