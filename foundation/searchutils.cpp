/*
 * Finds and replaces text, literally or by regular expression, and reports matches as records of
 * position, length, line and column. SearchInText splits the text into a part to search and the
 * pieces around it, then gives the part to a replace function or to one of the two FindMatches
 * functions. Literal finding and replacing both run through TPlainSearcher::Scan, whose callback
 * collects or substitutes; regular expressions go through TPcreRegEx. Both finders pass their
 * spans in text order to MakeRecords, which counts lines in one forward walk. Folding keeps the
 * length, so offsets in folded text need no conversion.
 */
#include "foundation/searchutils.h"

#include "foundation/messagetexts.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"

#include <QStringMatcher>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

namespace {

void ShowRegExError(QObject* Window, const QString& Text = strRegExInvalid) {
    if (Window)
        ShowInformationMessage(QStringLiteral("Find"), Text);
}

// Simple lower-case mapping of every UTF-16 unit, built once. Only mappings that keep the length
// are used, so positions in folded text are positions in the original.
const char16_t* FoldTable() {
    // A function-local static is initialised once even when several threads make the first call.
    // The table is only read after that, so concurrent searches share it without a lock.
    static const std::unique_ptr<char16_t[]> Table = [] {
        auto T = std::make_unique<char16_t[]>(0x10000);
        for (char32_t U = 0; U < 0x10000; ++U) {
            const char32_t L = QChar::toLower(U);
            // A lower case that does not fit in 16 bits cannot be stored as one unit, so such a
            // unit maps to itself.
            T[U] = L < 0x10000 ? char16_t(L) : char16_t(U);
        }
        return T;
    }();
    return Table.get();
}

// Out starts uninitialised, so every unit must be written: the pair branch writes two and steps
// over the second, the table branch writes one. A surrogate without its partner goes through the
// table like any other unit.
QString Fold(QStringView Text) {
    const char16_t* Table = FoldTable();
    QString Out(Text.size(), Qt::Uninitialized);
    QChar* D = Out.data();
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        const char16_t C = Text[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < N && Text[I + 1].isLowSurrogate()) {
            const char32_t L = QChar::toLower(QChar::surrogateToUcs4(C, Text[I + 1].unicode()));
            if (QChar::requiresSurrogates(L)) {
                D[I] = QChar(QChar::highSurrogate(L));
                D[I + 1] = QChar(QChar::lowSurrogate(L));
            } else {
                D[I] = QChar(C);
                D[I + 1] = Text[I + 1];
            }
            ++I;
            continue;
        }
        D[I] = QChar(Table[C]);
    }
    return Out;
}

// Letters that have no case, such as CJK ideographs, fail this test and therefore bound a whole
// word just as a space does.
bool IsWordCodePoint(char32_t C) {
    return (C >= U'0' && C <= U'9') || QChar::toUpper(C) != QChar::toLower(C);
}

// Looks at the code point that ends just before I, joining a surrogate pair first: half a pair has
// no case, so a cased letter outside the 16-bit range would otherwise pass for a boundary. The
// start of the text gives false and so bounds a word.
bool WordCharBefore(QStringView Text, qsizetype I) {
    if (I <= 0)
        return false;
    char32_t C = Text[I - 1].unicode();
    if (QChar::isLowSurrogate(C) && I >= 2 && Text[I - 2].isHighSurrogate())
        C = QChar::surrogateToUcs4(Text[I - 2].unicode(), char16_t(C));
    return IsWordCodePoint(C);
}

bool WordCharAt(QStringView Text, qsizetype I) {
    if (I >= Text.size())
        return false;
    char32_t C = Text[I].unicode();
    if (QChar::isHighSurrogate(C) && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
        C = QChar::surrogateToUcs4(char16_t(C), Text[I + 1].unicode());
    return IsWordCodePoint(C);
}

// Walks a text forwards and tells the line and column of positions in increasing order. A
// CR LF counts once, at its LF, so the count is right wherever a walk is cut.
class TLineCounter {
public:
    explicit TLineCounter(QStringView Text) : FText(Text) {}

    // P must not exceed the text's length, since every unit up to it is read. A P behind the
    // current place changes nothing, so positions must come in increasing order to get the right
    // line.
    void AdvanceTo(qsizetype P) {
        const char16_t* T = FText.utf16();
        const qsizetype N = FText.size();
        for (qsizetype I = FPos; I < P; ++I) {
            const char16_t C = T[I];
            // Both break characters are at or below CR, so a single comparison disposes of nearly
            // all ordinary text.
            if (C > u'\r')
                continue;
            // In "a\r\nb" the CR at 1 is passed over because an LF follows, and the LF at 2 counts
            // and sets the line start to 3. AdvanceTo(3) thus gives one break, and Column(3) is 1.
            // The look-ahead may read beyond P but stays inside the text.
            if (C == u'\n' || (C == u'\r' && (I + 1 >= N || T[I + 1] != u'\n'))) {
                ++FBreaks;
                FLineStart = I + 1;
            }
        }
        if (P > FPos)
            FPos = P;
    }
    int Breaks() const { return FBreaks; }
    // Meaningful only for the position last advanced to. The lower limit matters when counting
    // began one past a match, at the LF of a split CR LF: the column is then 1 rather than 0.
    int Column(qsizetype P) const { return int(qMax<qsizetype>(P - FLineStart, 0)) + 1; }

private:
    QStringView FText;
    qsizetype FPos = 0;
    qsizetype FLineStart = 0;
    int FBreaks = 0;
};

// Match starts and lengths in increasing order -> the four-integer records.
using TSpans = std::vector<std::pair<qsizetype, qsizetype>>;

TIntegerArray MakeRecords(QStringView Text, const TSpans& Found, qsizetype CountFrom, int PosOffset,
                          int LineOffset, bool Backward, bool FirstOnly) {
    // A backward search collects every match, so the reduction to a single one happens here, by
    // starting at the last span. The test for empty keeps size() - 1 from wrapping around.
    const qsizetype First = Backward && FirstOnly && !Found.empty() ? Found.size() - 1 : 0;
    const qsizetype Count = qsizetype(Found.size()) - First;
    TLineCounter Lines(Text);
    Lines.AdvanceTo(CountFrom);
    // Breaks ahead of CountFrom are subtracted below, so a match on the line where counting starts
    // gets LineOffset + 1.
    const int BreaksBefore = Lines.Breaks();
    TIntegerArray Out(Count * 4);
    int* Record = Out.data();
    for (qsizetype I = 0; I < Count; ++I) {
        const auto [Start, Length] = Found[First + I];
        Lines.AdvanceTo(Start);
        // Backward lists the last match first.
        int* R = Record + 4 * (Backward ? Count - 1 - I : I);
        R[0] = PosOffset + int(Start) + 1;
        R[1] = int(Length);
        R[2] = LineOffset + Lines.Breaks() - BreaksBefore + 1;
        R[3] = Lines.Column(Start);
    }
    return Out;
}

} // namespace

// The folded needle and Horspool's shift per low byte of a folded unit.
struct TPlainSearcher::TFolded {
    QString Needle;
    // Units that share a low byte share an entry, which holds the smallest shift any of them
    // needs. A collision can only shorten a jump, never carry it past an occurrence.
    std::array<qsizetype, 256> Skip{};
};

// FMatcher compares exactly, so for a case-insensitive search it is given the folded needle and
// must only be run over folded text.
TPlainSearcher::TPlainSearcher(const QString& Search, bool WholeWord, bool IgnoreCase)
    : FSearch(Search), FWholeWord(WholeWord), FIgnoreCase(IgnoreCase),
      FMatcher(IgnoreCase ? Fold(Search) : Search) {
    if (!IgnoreCase || Search.isEmpty())
        return;
    // A needle without surrogates is compared with the text folded unit by unit where it is
    // looked at (a surrogate never folds to a unit outside the surrogates, so pairs need no
    // care): no block of the text is folded. One with surrogates folds the text in blocks.
    const QString needle = Fold(Search);
    for (const QChar c : needle)
        if (c.isSurrogate())
            return;
    auto folded = std::make_shared<TFolded>();
    folded->Needle = needle;
    const qsizetype m = needle.size();
    folded->Skip.fill(m);
    // Later positions overwrite earlier ones with smaller shifts. For "abca" (m = 4) this gives a
    // = 3, b = 2, c = 1 and 4 for other low bytes. The last unit is left out, as its shift would
    // be 0 and the scan would stand still.
    for (qsizetype j = 0; j + 1 < m; ++j)
        folded->Skip[needle[j].unicode() & 0xFF] = m - 1 - j;
    FFolded = std::move(folded);
}

// Occurrences left to right without overlap; Accept(At, Len) returns false to stop.
template <typename F> void TPlainSearcher::Scan(QStringView Text, F&& Accept) const {
    const qsizetype N = Text.size();
    if (FSearch.isEmpty() || FSearch.size() > N)
        return;
    // Boundaries are read from the original text, not the folded copy, so they may lie outside the
    // block currently folded.
    const auto wordBounded = [&](qsizetype At, qsizetype Len) {
        return !FWholeWord || (!WordCharBefore(Text, At) && !WordCharAt(Text, At + Len));
    };
    if (FFolded) {
        // Horspool over the text folded where it is looked at.
        const char16_t* table = FoldTable();
        const auto* p = reinterpret_cast<const char16_t*>(Text.utf16());
        const auto* needle = reinterpret_cast<const char16_t*>(FFolded->Needle.utf16());
        const qsizetype m = FFolded->Needle.size();
        const char16_t lastUnit = needle[m - 1];
        qsizetype at = 0;
        while (at <= N - m) {
            // The window's last unit is tested first, and it also picks the shift when the window
            // fails. The inner loop then compares only the m - 1 units before it.
            const char16_t c = table[p[at + m - 1]];
            if (c == lastUnit) {
                qsizetype j = 0;
                while (j + 1 < m && table[p[at + j]] == needle[j])
                    ++j;
                if (j + 1 == m && wordBounded(at, m)) {
                    if (!Accept(at, m))
                        return;
                    // Moving on by the whole length prevents overlap: "aa" is found once in "aaa".
                    // A window refused for its word boundaries takes the ordinary shift instead,
                    // so an occurrence overlapping it can still be found.
                    at += m;
                    continue;
                }
            }
            at += FFolded->Skip[c & 0xFF];
        }
        return;
    }
    const qsizetype Len = FSearch.size();
    constexpr qsizetype BlockSize = 1 << 16;
    // Case-insensitive search with a needle of surrogates folds the text in blocks into one
    // small buffer rather than folding a copy of the whole text: big files stay cheap.
    QString Buffer;
    qsizetype BlockStart = 0;                  // text index of Buffer[0]
    // With -1 the first pass through the loop folds a block. In a case-sensitive search BlockEnd
    // is N from the start, so the folding step is never entered and BlockStart stays 0.
    qsizetype BlockEnd = FIgnoreCase ? -1 : N; // matches must start before this
    QStringView Hay = Text;                    // case-sensitive: the text itself
    qsizetype From = 0;
    while (From <= N - Len) {
        if (FIgnoreCase && From >= BlockEnd) {
            BlockStart = From;
            BlockEnd = qMin(N, From + BlockSize);
            if (BlockEnd < N && Text[BlockEnd - 1].isHighSurrogate())
                ++BlockEnd; // keep a surrogate pair in one block
            // A match starting in the block may run on past its end.
            Buffer = Fold(Text.mid(BlockStart, qMin(N, BlockEnd + Len - 1) - BlockStart));
            // The view must be set again after each refill, because Buffer's previous storage may
            // be gone.
            Hay = Buffer;
        }
        const qsizetype Found = FMatcher.indexIn(Hay, From - BlockStart);
        const qsizetype At = Found < 0 ? -1 : Found + BlockStart;
        // The buffer holds Len - 1 extra units so that a match can cross the block's end. With Len
        // = 4, one starting at 65535 is found in the first block, while one starting at 65536 is
        // left to the next, which begins there.
        if (At < 0 || At >= BlockEnd) {
            if (!FIgnoreCase || BlockEnd >= N)
                return;
            From = BlockEnd; // nothing more starts in this block
            continue;
        }
        if (!wordBounded(At, Len)) {
            // Steps one unit, not Len: searching "a a" as a whole word in "xa a a", the hit at 1
            // is refused because of the x, and the good one at 3 overlaps it.
            From = At + 1;
            continue;
        }
        if (!Accept(At, Len))
            return;
        From = At + Len;
    }
}

std::vector<std::pair<qsizetype, qsizetype>> TPlainSearcher::Find(QStringView Text,
                                                                  bool FirstOnly) const {
    std::vector<std::pair<qsizetype, qsizetype>> found;
    Scan(Text, [&](qsizetype At, qsizetype Len) {
        found.emplace_back(At, Len);
        return !FirstOnly;
    });
    return found;
}

namespace {

// Occurrences of Search in Text, left to right without overlap, with the plain-search options.
template <typename F>
void ScanPlain(QStringView Text, const QString& Search, bool WholeWord, bool IgnoreCase,
               F&& Accept) {
    // Prepares the needle on each call; code that searches many texts for one needle should keep a
    // TPlainSearcher instead.
    TPlainSearcher(Search, WholeWord, IgnoreCase).Scan(Text, std::forward<F>(Accept));
}

} // namespace

// Copies the pattern while tracking whether the walk is inside a character class or a look-behind,
// since that decides how a break escape is rewritten. It works on the escapes as typed, a
// backslash followed by a letter, and leaves real line-break characters alone.
QString WidenLineBreaks(const QString& Pattern) {
    QString Out;
    const QStringView P = Pattern;
    const qsizetype N = P.size();
    bool InClass = false;
    QList<bool> Groups; // open groups: true for a look-behind
    int LookBehinds = 0;
    qsizetype I = 0;
    while (I < N) {
        const QChar C = P[I];
        if (C == u'\\' && I + 1 < N) {
            const QChar D = P[I + 1];
            if (D == u'Q') {
                const qsizetype End = P.indexOf(u"\\E", I + 2);
                // An unclosed \Q quotes up to the end of the pattern. Copying the quoted stretch
                // whole keeps its brackets and parentheses from changing the tracked state.
                const qsizetype Stop = End < 0 ? N : End + 2;
                Out += P.mid(I, Stop - I);
                I = Stop;
                continue;
            }
            // Inside a class the two escapes are separate members, so the pair is not merged:
            // "[^\r\n]" becomes "[^\r\r\n]", which matches the same characters.
            const bool CrLf = !InClass && D == u'r' && P.mid(I + 2, 2) == u"\\n";
            if (CrLf || D == u'n') {
                if (InClass)
                    Out += QLatin1String("\\r\\n");
                else if (LookBehinds > 0)
                    Out += QLatin1String("[\\r\\n]");
                else
                    Out += QLatin1String("\\R");
                I += CrLf ? 4 : 2;
                continue;
            }
            // Any other escape is copied as a pair. An escaped backslash before "n" is thus not
            // taken for a line break, and "\[" or "\(" opens nothing.
            Out += C;
            Out += D;
            I += 2;
            continue;
        }
        if (InClass) {
            // The "]" that ends a name such as "[:alpha:]" must not be taken for the end of the
            // class around it.
            if (C == u'[' && I + 1 < N && P[I + 1] == u':') {
                const qsizetype End = P.indexOf(u":]", I + 2);
                if (End >= 0) {
                    Out += P.mid(I, End + 2 - I);
                    I = End + 2;
                    continue;
                }
            }
            if (C == u']')
                InClass = false;
            Out += C;
            ++I;
            continue;
        }
        if (C == u'[') {
            InClass = true;
            Out += C;
            ++I;
            if (I < N && P[I] == u'^')
                Out += P[I++];
            if (I < N && P[I] == u']') // a "]" first in a class is literal
                Out += P[I++];
            continue;
        }
        if (C == u'(') {
            // Every group is pushed, not only look-behinds, so that each ")" closes the right one.
            // In "(?<=\n(a))\n" the inner ")" leaves LookBehinds at 1 and the outer one brings it
            // to 0, so the first "\n" becomes "[\r\n]" and the last "\R".
            const bool Behind = P.mid(I, 4) == u"(?<=" || P.mid(I, 4) == u"(?<!";
            Groups << Behind;
            LookBehinds += Behind;
        } else if (C == u')' && !Groups.isEmpty()) {
            LookBehinds -= Groups.takeLast();
        }
        Out += C;
        ++I;
    }
    return Out;
}

namespace {

// The first line break of Text; LF when it has none.
QString TextLineBreak(const QString& Text) {
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] == u'\n')
            return QStringLiteral("\n");
        if (Text[I] == u'\r')
            return I + 1 < Text.size() && Text[I + 1] == u'\n' ? QStringLiteral("\r\n")
                                                               : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

} // namespace

// Only the typed escapes are replaced; real line breaks stay as they are. Other escapes are copied
// in pairs, so an escaped backslash before "n" stays intact for the regular-expression replace
// that reads the result.
QString ReplacementLineBreaks(const QString& Replacement, const QString& Break) {
    QString Out;
    const qsizetype N = Replacement.size();
    qsizetype I = 0;
    while (I < N) {
        if (Replacement[I] == u'\\' && I + 1 < N) {
            const QChar D = Replacement[I + 1];
            if (D == u'r' && QStringView(Replacement).mid(I + 2, 2) == u"\\n") {
                Out += Break;
                I += 4;
                continue;
            }
            if (D == u'n') {
                Out += Break;
                I += 2;
                continue;
            }
            Out += Replacement[I];
            Out += D;
            I += 2;
            continue;
        }
        Out += Replacement[I++];
    }
    return Out;
}

QString NormalizeLineBreaks(const QString& Text) {
    const qsizetype N = Text.size();
    bool Needed = false;
    // A first pass looks for a lone CR or LF, so a text already in CR LF throughout is returned
    // without building a new one.
    for (qsizetype I = 0; I < N && !Needed; ++I) {
        if (Text[I] == u'\r') {
            if (I + 1 < N && Text[I + 1] == u'\n')
                ++I;
            else
                Needed = true;
        } else if (Text[I] == u'\n') {
            Needed = true;
        }
    }
    if (!Needed)
        return Text;
    QString Out;
    Out.reserve(N + N / 16);
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Text[I];
        // A CR takes a following LF with it, so the LF branch sees only lone ones and a CR LF is
        // not doubled.
        if (C == u'\r') {
            if (I + 1 < N && Text[I + 1] == u'\n')
                ++I;
            Out += QLatin1String("\r\n");
        } else if (C == u'\n') {
            Out += QLatin1String("\r\n");
        } else {
            Out += C;
        }
    }
    return Out;
}

int CountChar(QChar Ch, const QString& Text) {
    return int(Text.count(Ch));
}

// Judges a single UTF-16 unit, so half of a surrogate pair is no word character here, whereas the
// whole-word search joins pairs before testing.
bool IsWordChar(QChar Ch) {
    return IsWordCodePoint(Ch.unicode());
}

// The order of the tests decides the unclear cases. A Found without letters, such as "123", equals
// its own upper case and turns "abc" into "ABC"; a lone capital "A" does the same. "Foo" turns
// "bar" into "Bar", and "fOO" leaves the replacement as given.
QString ApplyCasePattern(const QString& Found, const QString& Replacement) {
    if (Found == Found.toUpper())
        return Replacement.toUpper();
    if (Found == Found.toLower())
        return Replacement.toLower();
    if (!Found.isEmpty() && Found[0].isUpper() && !Replacement.isEmpty())
        return Replacement.left(1).toUpper() + Replacement.mid(1);
    return Replacement;
}

QString ReplaceAllEx(const QString& Text, const QString& Old, const QString& New, int& Count,
                     bool WholeWord, bool IgnoreCase, bool PreserveCase) {
    Count = 0;
    if (Text.isEmpty())
        return QString();
    if (Old.isEmpty() || Text.size() < Old.size())
        return Text;
    QString Out;
    qsizetype Last = 0;
    // Last is the end of the previous occurrence. Replacing "-" by "+" in "a-b-c" adds "a+" at 1
    // and "b+" at 3, and the tail "c" follows after the scan. Inserted text is never searched, so
    // New may contain Old.
    ScanPlain(Text, Old, WholeWord, IgnoreCase, [&](qsizetype At, qsizetype Len) {
        Out += QStringView(Text).mid(Last, At - Last);
        Out += PreserveCase ? ApplyCasePattern(Text.mid(At, Len), New) : New;
        Last = At + Len;
        ++Count;
        return true;
    });
    if (Count == 0)
        return Text;
    Out += QStringView(Text).mid(Last);
    return Out;
}

QString ReplaceAllPlain(const QString& Text, const QString& Search, const QString& Replacement,
                        bool PreserveCase, bool CaseLess, bool WholeWords, int& Count) {
    // The three flags stand in a different order in the two signatures, and the compiler would not
    // notice a swap between them.
    return ReplaceAllEx(Text, Search, Replacement, Count, WholeWords, CaseLess, PreserveCase);
}

QString RegExReplaceCount(QObject* Window, const QString& Text, const QString& Pattern,
                          const QString& Replacement, int& Count, bool CaseLess,
                          bool PreserveCase) {
    Count = 0;
    if (Text.isEmpty() || Pattern.isEmpty())
        return Text;
    try {
        const TPcreRegEx RegEx(Pattern, CaseLess);
        // The total goes through a local and reaches Count only after Replace returns, so Count is
        // still 0 when an exception is caught.
        int N = 0;
        QString Out = RegEx.Replace(Text, Replacement, &N);
        Count = N;
        return Out;
    } catch (const ERegExTooComplex&) {
        // Replacing only the matches before the stop would leave the text half done.
        ShowRegExError(Window, strSearchTooComplex);
        return Text;
    } catch (const ERegExError&) {
        ShowRegExError(Window);
        return Text;
    }
}

TIntegerArray FindMatchesPlain(const QString& Text, const QString& Search, bool WholeWord,
                               bool IgnoreCase, bool Backward, bool FirstOnly, int PosOffset,
                               int LineOffset) {
    if (Text.isEmpty() || Search.isEmpty() || Search.size() > Text.size())
        return {};
    TSpans Found;
    ScanPlain(Text, Search, WholeWord, IgnoreCase, [&](qsizetype At, qsizetype Len) {
        Found.emplace_back(At, Len);
        // The scan only runs forwards, so the last match is known only once all are found;
        // FirstOnly can stop it early just for a forward search.
        return Backward || !FirstOnly;
    });
    return MakeRecords(Text, Found, 0, PosOffset, LineOffset, Backward, FirstOnly);
}

TIntegerArray FindMatchesRegEx(int PosOffset, int ContextLen, int LineOffset, const QString& Text,
                               const QString& Pattern, bool CaseLess, bool Backward, bool FirstOnly,
                               QObject* Window, bool& PatternError) {
    PatternError = false;
    if (Text.isEmpty() || Pattern.isEmpty())
        return {};
    const qsizetype Context = std::clamp<qsizetype>(ContextLen, 0, Text.size());
    // Declared outside the try block so that the spans gathered before a too-complex stop are
    // still there for MakeRecords.
    TSpans Found;
    try {
        const TPcreRegEx RegEx(Pattern, CaseLess);
        RegEx.ForEachMatch(Text, Context, [&](const TRegExMatch& M) {
            Found.emplace_back(M.Start(), M.Length());
            return Backward || !FirstOnly;
        });
    } catch (const ERegExTooComplex&) {
        // The pattern is valid: what was found before the stop is kept.
        ShowRegExError(Window, strSearchTooComplex);
    } catch (const ERegExError&) {
        PatternError = true;
        ShowRegExError(Window);
        return {};
    }
    // A CR LF split by the context boundary belongs to the line before the searched part.
    qsizetype CountFrom = Context;
    // For "\r\nx" with a context of 1, counting starts at 2. The break is then counted before the
    // searched part, and "x" is on its first line.
    if (Context > 0 && Context < Text.size() && Text[Context - 1] == u'\r' &&
        Text[Context] == u'\n')
        ++CountFrom;
    return MakeRecords(Text, Found, CountFrom, PosOffset, LineOffset, Backward, FirstOnly);
}

void SearchInText(QObject* Window, const QString& Search, const QString& Replace,
                  const QString& Text, const QString& SelText, bool Forward, bool NotSelectionOnly,
                  bool WholeText, bool CaseSensitive, bool RegEx, bool PreserveCase, bool WholeWord,
                  int SelStart, int From, int& Count, int Mode, TIntegerArray& Matches,
                  bool FirstOnly, QString& ResultText) {
    Count = 0;
    Matches.clear();
    const qsizetype Len = Text.size();
    QString Before;
    QString Part;
    QString After;
    // Before, Part and After put together give Text again, provided SelText is what stands at
    // SelStart. For "abcdef" with SelStart 2 and "cd" selected they are "ab", "cd" and "ef". Mode
    // 1 relies on this to rebuild the whole text.
    if (!NotSelectionOnly) {
        const qsizetype S = std::clamp<qsizetype>(SelStart, 0, Len);
        Before = Text.left(S);
        Part = SelText;
        After = Text.mid(qMin(Len, S + SelText.size()));
    } else if (WholeText) {
        Part = Text;
    } else {
        // From is 1-based. With From = 3 in "abcdef", F is 2: forwards searches "cdef", backwards
        // searches "ab".
        const qsizetype F = std::clamp<qsizetype>(qsizetype(From) - 1, 0, Len);
        if (Forward) {
            Before = Text.left(F);
            Part = Text.mid(F);
        } else {
            Part = Text.left(F);
            After = Text.mid(F);
        }
    }

    QString Pattern = Search;
    // A pattern that holds a real CR LF, as characters and not as escapes, is used exactly as
    // written.
    if (RegEx && !Search.contains(QLatin1String("\r\n")))
        Pattern = WidenLineBreaks(Search);

    // The line-break style is taken from the whole Text, since the part may hold no break of its
    // own. If the expression fails, the part comes back unchanged and ResultText equals Text when
    // the three pieces do.
    if (Mode == 1) {
        QString Replaced;
        if (RegEx)
            Replaced = RegExReplaceCount(Window, Part, Pattern,
                                         ReplacementLineBreaks(Replace, TextLineBreak(Text)), Count,
                                         !CaseSensitive, PreserveCase);
        else
            Replaced =
                ReplaceAllEx(Part, Search, Replace, Count, WholeWord, !CaseSensitive, PreserveCase);
        ResultText = Before + Replaced + After;
        return;
    }

    const int PosOffset = int(Before.size());
    TLineCounter Lines(Text);
    Lines.AdvanceTo(PosOffset);
    const int LineOffset = Lines.Breaks();
    if (!RegEx) {
        Matches = FindMatchesPlain(Part, Search, WholeWord, !CaseSensitive, !Forward, FirstOnly,
                                   PosOffset, LineOffset);
    } else {
        // Up to three characters before the part let look-behinds and anchors see them.
        qsizetype Context = qMin<qsizetype>(3, Before.size());
        // Reaches one character further back when the context would otherwise start in the middle
        // of a surrogate pair.
        if (Context > 0 && Context < Before.size() &&
            Before[Before.size() - Context].isLowSurrogate())
            ++Context;
        bool PatternError = false;
        // The text passed starts Context characters before the part, so the offset is lowered by
        // as much. With 10 characters before and a context of 3, a match at index 3 gets 7 + 3 + 1
        // = 11, the part's first position.
        Matches = FindMatchesRegEx(PosOffset - int(Context), int(Context), LineOffset,
                                   Before.right(Context) + Part, Pattern, !CaseSensitive, !Forward,
                                   FirstOnly, Window, PatternError);
    }

    // Lines and columns from the whole text: the part may start in the middle of a line.
    QList<qsizetype> Order(Matches.size() / 4);
    std::iota(Order.begin(), Order.end(), 0);
    // The line counter only moves forwards, while backward matches come last first. Sorting a list
    // of indexes lets the lines be filled in by position without changing the order of the
    // records.
    std::sort(Order.begin(), Order.end(),
              [&](qsizetype A, qsizetype B) { return Matches[4 * A] < Matches[4 * B]; });
    TLineCounter Whole(Text);
    for (qsizetype M : Order) {
        // Back to a 0-based index. Len itself is allowed, as an empty match may lie at the very
        // end of the text.
        const qsizetype P = std::clamp<qsizetype>(Matches[4 * M] - 1, 0, Len);
        Whole.AdvanceTo(P);
        Matches[4 * M + 2] = Whole.Breaks() + 1;
        Matches[4 * M + 3] = Whole.Column(P);
    }
}
