#pragma once
// The editor family's own pattern language, used by scheme rules, heredoc closings and the
// pattern mode of buffer search. It is not a standard regular-expression dialect: braces group,
// "!" negates, "|" means "this, or else the rest of the group" (of the pattern at the top
// level), characters can be written by decimal code ("#32"), and a match is always anchored at a
// given position. Inside a class "#L" stands for every Unicode letter, mark and decimal digit
// above U+007F (names in most languages).
//
// A pattern compiles once into a flat item list that is matched by a backtracking walk. The
// compiled pattern is immutable; everything a match changes lives in a TEasyRegExprContext, so
// one pattern can be matched from several threads at once, each with its own context.
#include "editor/model/easyutils.h"
#include "foundation/programerror.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <bitset>
#include <memory>
#include <stdexcept>
#include <vector>

// Raised by the pattern compiler. The text is "<pattern> is invalid mask at (<position>)" with
// the 1-based position of the offending character.
class EEasyRegExprError : public EProgramError {
public:
    EEasyRegExprError(const QString& pattern, int position);
    int Position() const { return FPosition; }

private:
    int FPosition;
};

enum TEasyRegExprItemKind : quint8 {
    rikChar = 0,        // literal character
    rikAny = 1,         // "."
    rikClass = 2,       // "[...]"
    rikLineStart = 3,   // "^"
    rikLineEnd = 4,     // "$"
    rikGroupOpen = 5,   // "{", "{?=", "{?!" or the implicit group round a quantified element
    rikGroupClose = 6,  // "}" or the implicit close
    rikEscaped = 7,     // "\c": a literal character written with a backslash
    rikOneOrMore = 8,   // "+"
    rikOptional = 9,    // "|"
    rikZeroOrMore = 10, // "*"
    rikEnd = 11,        // end of the pattern (always the last item)
};

// One compiled element of a pattern.
struct TEasyRegExprItem {
    int Jump = -1; // last item of the quantified operand this item belongs to, or -1
    // Group items: the index of the matching open or close item. "|": the close of the
    // innermost group around it (the end item at the top level), where matching goes on once
    // its operand has matched.
    int Partner = -1;
    char16_t Char = 0; // rikChar, rikEscaped (upper-cased when the pattern ignores case)
    TEasyRegExprItemKind Kind = rikEnd;
    bool Negate = false;          // a "!" was in force when the item was added
    bool ClassNegated = false;    // "[^...]"
    bool Lookahead = false;       // the item belongs to a look-ahead group (its braces included)
    bool OpensLookahead = false;  // the "{?=" / "{?!" item itself and its closing "}"
    bool Explicit = false;        // a brace written in the pattern (not an implicit group)
    bool OperandStart = false;    // the first item of a quantified operand (Jump is its last)
    bool UnicodeWord = false;     // "#L" in a class: letters, marks and digits above 255
    std::array<quint64, 4> Set{}; // class members 0..255 ("#L" adds those of 128..255)

    // Code as the class compares it: case-folded (FoldClassCode) when the pattern ignores case.
    bool HasMember(unsigned code) const {
        if (code < 256)
            return (Set[code >> 6] >> (code & 63)) & 1;
        return UnicodeWord && EasyIsUnicodeWordChar(char16_t(code));
    }
    // The one folding of class members and tested characters when case is ignored: the upper
    // case where it stays below 256, else the character itself (so "ÿ" and "µ" are members
    // of the ranges that hold them).
    static unsigned FoldClassCode(unsigned code) {
        const char16_t u = EasyUpCase(char16_t(code));
        return u < 256 ? u : code;
    }
    bool IsConsuming() const {
        return Kind == rikChar || Kind == rikAny || Kind == rikClass || Kind == rikEscaped;
    }
};

// Scratch memory of a match: the backtracking stack and the look-ahead and capture chains.
// Reused from match to match so that matching allocates nothing once it is warm.
//
// The open look-aheads and the capture events live as linked chains in one arena that only
// grows during a match: a backtrack point keeps the two chain heads, so saving and restoring
// the state costs the same however many groups were entered before.
struct TEasyRegExprContext {
    struct TNode {
        int Value;  // a text position
        int Prev;   // the node below, -1 at the bottom of the chain
        bool Close; // capture chain: the event closes the latest open group (else opens one)
    };
    struct TBacktrack {
        int P;
        int Row;
        int La;  // head of the look-ahead chain
        int Cap; // head of the capture chain
        bool LineEnd;
    };
    struct TCapture {
        int Start;
        int End; // -1 while open
    };
    std::vector<TBacktrack> Stack;
    std::vector<TNode> Nodes;
    std::vector<TCapture> Captures; // rebuilt from the capture chain when a match succeeds
    std::vector<int> OpenCaptures;  // scratch of that rebuild
    std::vector<int> CaptureEvents; // scratch of that rebuild

    // Step accounting: every item test and every backtrack counts one step. A match that
    // needs more than StepLimit steps fails and sets Capped.
    qint64 StepLimit = 0; // 0: the default limit for the subject's length
    qint64 Steps = 0;     // steps of the last match
    bool Capped = false;

    TEasyRegExprContext() { Stack.reserve(16); }
};

// The outcome of one anchored match.
struct TEasyRegExprMatch {
    int Length = 0;              // characters matched, at least 1 on success
    bool LineEndMatched = false; // a "$" matched the end of the text
    int End = 0;                 // where the match ended in the subject
    bool NegatedEnd = false;     // it ended through a failing negated item
    // Captured texts as (start, length) in the subject, in order of group entry; only filled
    // when the pattern captures (MustCaptureGroups).
    std::vector<std::pair<int, int>> Captures;
};

class TEasyRegExpr {
public:
    // The number of step a match may take before it gives up: generous for real rules, small
    // enough that a pathological pattern cannot freeze the editor.
    static qint64 DefaultStepLimit(int subjectLength);

    // Groups nested deeper than this are a syntax error.
    static constexpr int MaxGroupDepth = 256;

    // Compiles RegExpr; raises EEasyRegExprError on bad syntax.
    TEasyRegExpr(const QString& RegExpr, bool CaseSensitive);
    virtual ~TEasyRegExpr();
    TEasyRegExpr(const TEasyRegExpr&) = delete;
    TEasyRegExpr& operator=(const TEasyRegExpr&) = delete;

    const QString& Expression() const { return FRegExpr; }
    bool CaseSensitive() const { return FCaseSensitive; }

    // When set, explicit groups capture the text they consume (heredoc rules use it).
    bool MustCaptureGroups = false;
    // Texts captured by the last StringMatch, one per explicit group entered, in order of entry.
    QStringList CaptureGroups;

    // Anchored match at Pos (0-based) of Text; the end of Text is the end of the line. On
    // success ALen is the number of characters matched (a zero-width match counts as 1) and
    // LineEndMatched tells whether "$" matched the end of the text. Uses this object's own
    // scratch: not for use from several threads.
    bool StringMatch(QStringView Text, int Pos, bool LineStart, bool& LineEndMatched, int& ALen);

    // Searches Text from Pos (0-based) forwards or backwards; on success Pos is the 0-based
    // start and MatchLen the length (0 for an empty match); on failure Pos is -1.
    // A search that would need more than FindStepBudget steps in all gives up, as does a
    // candidate that needs more than its own match limit: FindCapped() then tells that a false
    // result means "not searched to the end".
    bool Find(QStringView Text, bool Forward, int& MatchLen, int& Pos);
    bool FindString(const QString& S, int& Pos, bool Forward, int& Len);
    bool FindCapped() const { return FFindCapped; }
    // The steps the last Find took over all its candidates.
    qint64 FindSteps() const { return FFindSteps; }
    // The steps one Find may take over a text of the given length: every candidate position can
    // cost a scan to the line end, so a search over a long line could otherwise take hours.
    static qint64 FindStepBudget(int TextLength);

    // True when the pattern is exactly "^", "$" or "^$" (it matches an empty line).
    bool EmptyLine() const;

    // The item that decides the first characters the pattern can start with: the first
    // consuming item, or the "*" after it when the pattern starts with "^"; the end item when
    // there is no consuming item.
    const TEasyRegExprItem* FirstItem() const;

    // Reentrant anchored match: all match state lives in Ctx. Start is where "^" may match
    // and what the length is measured from (Pos for an anchored match, 0 for a search).
    bool Match(TEasyRegExprContext& Ctx, QStringView Text, int Pos, bool LineStart,
               TEasyRegExprMatch& Result) const {
        return Match(Ctx, Text, Pos, Pos, LineStart, Result);
    }
    bool Match(TEasyRegExprContext& Ctx, QStringView Text, int Pos, int Start, bool LineStart,
               TEasyRegExprMatch& Result) const;

    // Bucket values (Bucket()) of every character the pattern can start a match at; Front is
    // set when the pattern may succeed on any character because its first element is negated.
    // A pattern that can only match an empty text gives bucket 0 alone.
    void FirstBuckets(std::bitset<257>& Buckets, bool& Front) const;

    // The bucket a text character falls into: its code (upper-cased when the comparison ignores
    // case) below 256, else 256. Filing and look-up both use it, so they always agree.
    static int Bucket(char16_t Ch, bool CaseSensitive);

    const std::vector<TEasyRegExprItem>& Items() const { return FList; }

    // Writes Text as a pattern that matches it literally (every character escaped).
    static QString Escape(const QString& Text);

private:
    void CompilePattern();
    bool FirstWalk(int From, int To, std::bitset<257>& Buckets, bool& Front, bool& Negated) const;
    void AddClassBuckets(const TEasyRegExprItem& It, std::bitset<257>& Buckets) const;

    // Whether a text character can be the first one a match consumes: the pattern's first
    // buckets, as a table for the characters below 256. Only for patterns that cannot match
    // without consuming one and have no negated first element; Find passes over the others.
    bool CanStart(char16_t Ch) const {
        return Ch < 256 ? FStartUnits[Ch] : FStartBuckets[size_t(Bucket(Ch, FCaseSensitive))];
    }

    std::vector<TEasyRegExprItem> FList;
    bool FCaseSensitive;
    QString FRegExpr;
    bool FStartFilter = false;
    std::bitset<257> FStartBuckets;
    std::array<bool, 256> FStartUnits{};
    TEasyRegExprContext& Context();

    std::unique_ptr<TEasyRegExprContext> FContext; // scratch of StringMatch/Find, made on use
    bool FFindCapped = false;
    qint64 FFindSteps = 0;
};
