/*
 * Finds plain text or a regular expression in a string or in a document's lines, and works out
 * what each match is replaced with. The constructor settles which of three ways a search goes: a
 * plain search, plain text split at its line breaks, or a compiled pattern; the other methods
 * branch on that same state. The regular expression walks over a string and over lines meet in one
 * collector, so both treat first, last and empty matches alike. Offsets count from 0 in the whole
 * text, while the integer records count from 1.
 */
#include "search/textsearch.h"
#include "editor/model/easystrings.h"
#include "editor/model/easyutils.h"
#include "foundation/messagetexts.h"
#include "foundation/searchutils.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

// Without a window nothing is shown, so such a caller learns of a bad pattern only from the state
// of the search.
void ShowFindMessage(QObject* Window, const QString& Text) {
    if (Window)
        ShowInformationMessage(QStringLiteral("Find"), Text);
}

// A place outside the text is no word character, so the start and the end of the text count as
// word edges.
bool WordAt(const QString& Text, qsizetype I) {
    return I >= 0 && I < Text.size() && IsWordChar(Text[I]);
}

// Every line break of Text written as Break.
QString WithLineBreaks(const QString& Text, const QString& Break) {
    const QStringList parts = SplitAtLineBreaks(Text);
    return parts.size() == 1 ? Text : parts.join(Break);
}

// The length of the line break at I, 0 when there is none (or it would pass To).
qsizetype BreakAt(const QString& Text, qsizetype I, qsizetype To) {
    // To cuts a CR LF in two: in "a\r\nb" the break at 1 is 2 long when To is 3, but 1 when To is
    // 2.
    if (I >= To)
        return 0;
    if (Text[I] == u'\r')
        return I + 1 < To && Text[I + 1] == u'\n' ? 2 : 1;
    return Text[I] == u'\n' ? 1 : 0;
}

// A document's lines as the regular expression walks them: the text the lines make with a CR LF
// after each (none after the last), up to To, copied a window of whole lines at a time.
class TLinesWindows : public TRegExWindowSource {
public:
    // Lines is held by reference and must neither go nor change during the walk, as the remembered
    // line start is a sum of line lengths.
    TLinesWindows(const TEasyStrings& Lines, qsizetype To) : FLines(Lines), FTo(To) {}

    qsizetype Size() const override { return FTo; }

    // Fills Text from its beginning, whatever it held before, and sets Base to the offset of its
    // first character. Base may lie before From, since a window starts at a line start.
    void Window(qsizetype From, qsizetype MinEnd, QString& Text, qsizetype& Base) override {
        // The line holding From (its break counts to it), found from the last one asked for:
        // the walk asks for places that mostly lie a little further on.
        const int count = FLines.Count();
        // Stepping back takes off the length of the line before and its CR LF, so FLine and FStart
        // stay a pair.
        while (FLine > 0 && FStart > From) {
            --FLine;
            FStart -= FLines.GetLength(FLine) + 2;
        }
        // With lines "ab" and "c", the second starts at 4; From 3, the LF, still belongs to the
        // first line. The last line is not left, even when From is the end of the text.
        while (FLine + 1 < count && FStart + FLines.GetLength(FLine) + 2 <= From) {
            FStart += FLines.GetLength(FLine) + 2;
            ++FLine;
        }
        Base = FStart;
        // Whole lines with their breaks until MinEnd is reached; cut at To.
        qsizetype size = 0;
        qsizetype at = Base;
        for (int i = FLine; i < count && at < FTo && at < MinEnd; ++i) {
            const QStringView line = FLines.GetStrView(i);
            const qsizetype take = std::min(line.size(), FTo - at);
            // What is left up to To decides how much of the break is copied: both characters, the
            // CR alone, or nothing. As To is at most the length of the text, the last line gets no
            // break.
            const qsizetype breaks = std::min<qsizetype>(2, FTo - at - take);
            // Doubling the size keeps a window of many short lines from being resized at each of
            // them; the surplus is cut off after the loop.
            if (Text.size() < size + take + breaks)
                Text.resize(std::max(size + take + breaks, 2 * Text.size()));
            // The pointer is taken anew for each line because the resize above may move the
            // buffer.
            char16_t* d = reinterpret_cast<char16_t*>(Text.data()) + size;
            if (take > 0)
                std::memcpy(d, line.utf16(), size_t(take) * sizeof(char16_t));
            if (breaks > 0)
                d[take] = u'\r';
            if (breaks > 1)
                d[take + 1] = u'\n';
            size += take + breaks;
            at += take + breaks;
        }
        Text.resize(size);
    }

private:
    const TEasyStrings& FLines;
    qsizetype FTo;
    int FLine = 0;        // the line the last window started at
    qsizetype FStart = 0; // its start
};

} // namespace

// Writes four numbers a match: start, length, line and column, with start, line and column counted
// from 1. In "ab\r\ncd" the match "d" at offset 5 gives 6, 1, 2, 2. The text is walked once, so
// the matches must come in ascending order; an earlier one would get the line of the one before
// it.
QList<int> MatchRecords(const QString& Text, const std::vector<TTextMatch>& Matches) {
    QList<int> out;
    out.reserve(qsizetype(Matches.size()) * 4);
    int line = 1;
    qsizetype lineStart = 0;
    qsizetype at = 0;
    for (const TTextMatch& m : Matches) {
        while (at < m.Start) {
            const qsizetype n = BreakAt(Text, at, m.Start);
            if (n == 0) {
                ++at;
                continue;
            }
            at += n;
            ++line;
            lineStart = at;
        }
        out << m.Start + 1 << m.Length << line << int(m.Start - lineStart) + 1;
    }
    return out;
}

TTextSearch::TTextSearch(const TTextSearchOptions& Options, QObject* Window)
    : FOptions(Options), FWindow(Window) {
    // An empty search text leaves the object without a pattern, and Valid() then says false.
    if (FOptions.Search.isEmpty())
        return;
    FReplacement = WithLineBreaks(FOptions.Replace, FOptions.LineBreak);
    if (!FOptions.RegEx) {
        FSegments = SplitAtLineBreaks(FOptions.Search);
        // One part means there is no break in the search text; the list is emptied, and an empty
        // list is what sends Find and MatchAt to the ordinary plain search.
        if (FSegments.size() == 1)
            FSegments.clear();
        return;
    }
    // A pattern holding a real line break means it as written; else "\n" is any one break.
    FPattern = FOptions.Search.contains(QLatin1String("\r\n")) ? FOptions.Search
                                                               : WidenLineBreaks(FOptions.Search);
    FReplacement = ReplacementLineBreaks(FReplacement, FOptions.LineBreak);
    try {
        FRegEx = std::make_unique<TPcreRegEx>(FPattern, !FOptions.CaseSensitive, FOptions.InLines);
    } catch (const ERegExError&) {
        // FRegEx stays null here, which makes Valid() false, so later searches return before they
        // use it.
        FPatternError = true;
        ShowFindMessage(FWindow, strRegExInvalid);
    }
}

TTextSearch::~TTextSearch() = default;

bool TTextSearch::Valid() const {
    return !FOptions.Search.isEmpty() && (!FOptions.RegEx || FRegEx);
}

// Serves the plain searches only; for a regular expression the replacement is expanded from the
// match itself.
QString TTextSearch::ReplacementFor(const QString& Text, const TTextMatch& Match) const {
    if (FOptions.PreserveCase)
        return ApplyCasePattern(Text.mid(Match.Start, Match.Length), FReplacement);
    return FReplacement;
}

// Any kind of break in Text matches a break of the search text, so a match can be longer than what
// was searched for. Searching "a\nb" in "xa\r\nb" finds "a" at 1, a break of 2 at 2 and "b" at 4:
// start 1, length 4.
std::vector<TTextMatch> TTextSearch::FindAcrossBreaks(const QString& Text, int From, int To,
                                                      bool FirstOnly, bool Backward,
                                                      bool Replacements) const {
    std::vector<TTextMatch> out;
    const Qt::CaseSensitivity cs = FOptions.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString& first = FSegments.front();
    const QStringView text(Text);
    qsizetype from = From;
    while (from < To) {
        // A candidate: the first part (or, when the text begins with a break, any break).
        qsizetype at = from;
        // A search text that begins with a break has an empty first part, which would be found
        // everywhere; the next break is looked for instead.
        if (!first.isEmpty()) {
            at = Text.indexOf(first, from, cs);
        } else {
            while (at < To && BreakAt(Text, at, To) == 0)
                ++at;
        }
        // Later candidates lie further on still, so the first one that passes To ends the search.
        if (at < 0 || at + first.size() > To)
            break;
        qsizetype p = at + first.size();
        bool ok = true;
        for (qsizetype i = 1; ok && i < FSegments.size(); ++i) {
            const qsizetype n = BreakAt(Text, p, To);
            const QString& part = FSegments[i];
            ok = n > 0 && p + n + part.size() <= To &&
                 text.mid(p + n, part.size()).compare(part, cs) == 0;
            p += n + part.size();
        }
        // The neighbours are read from the whole text, so the edge of a selection inside a word
        // does not make a whole word.
        if (ok && FOptions.WholeWords && (WordAt(Text, at - 1) || WordAt(Text, p)))
            ok = false;
        if (!ok) {
            // Only one character on, as the next candidate may overlap the failed one: "a\nb" in
            // "aa\nb" fails at 0 and is found at 1.
            from = at + 1;
            continue;
        }
        TTextMatch m{int(at), int(p - at), QString()};
        if (Replacements)
            m.Replacement = ReplacementFor(Text, m);
        // Searching backward for one match still runs forward, each match taking the place of the
        // one before, so the last remains.
        if (FirstOnly && Backward && !out.empty())
            out.back() = std::move(m);
        else
            out.push_back(std::move(m));
        if (FirstOnly && !Backward)
            break;
        // Matches do not overlap. A match holds at least one break, so this moves on even when the
        // parts are empty.
        from = p;
    }
    return out;
}

std::vector<TTextMatch> TTextSearch::Find(const QString& Text, int From, int To, bool FirstOnly,
                                          bool Backward, int NotEmptyAt, bool Replacements) const {
    std::vector<TTextMatch> out;
    From = std::clamp(From, 0, int(Text.size()));
    // To is clamped to From at least, so a reversed range becomes an empty one.
    To = std::clamp(To, From, int(Text.size()));
    if (!Valid())
        return out;
    if (!FSegments.isEmpty())
        return FindAcrossBreaks(Text, From, To, FirstOnly, Backward, Replacements);
    if (!FOptions.RegEx) {
        // The range as a view: no copy of the text, and no lines counted.
        const auto found =
            TPlainSearcher(FOptions.Search, FOptions.WholeWords, !FOptions.CaseSensitive)
                .Find(QStringView(Text).mid(From, To - From), FirstOnly && !Backward);
        // Searching backward for one match, it is the last one.
        const size_t first = FirstOnly && Backward && !found.empty() ? found.size() - 1 : 0;
        out.reserve(found.size() - first);
        for (size_t i = first; i < found.size(); ++i) {
            TTextMatch m;
            // The searcher counts from the start of the view, so From is added back.
            m.Start = From + int(found[i].first);
            m.Length = int(found[i].second);
            if (Replacements)
                m.Replacement = ReplacementFor(Text, m);
            out.push_back(std::move(m));
        }
        return out;
    }
    // Cut at the end only: offsets stay those of Text and a look-behind can see what lies before
    // From, while "\z" matches at To.
    const QStringView subject = QStringView(Text).left(To);
    return RegExMatches([&](const auto& Visit) { FRegEx->ForEachMatch(subject, From, Visit); },
                        FirstOnly, Backward, NotEmptyAt, Replacements ? &subject : nullptr);
}

template <class TWalk>
std::vector<TTextMatch> TTextSearch::RegExMatches(TWalk&& Walk, bool FirstOnly, bool Backward,
                                                  int NotEmptyAt,
                                                  const QStringView* Subject) const {
    std::vector<TTextMatch> out;
    try {
        Walk(std::function<bool(const TRegExMatch&)>([&](const TRegExMatch& M) {
            // Returning true passes over this empty match and goes on; a match with a length at
            // the same place is still taken.
            if (M.Length() == 0 && M.Start() == NotEmptyAt)
                return true;
            TTextMatch m;
            m.Start = int(M.Start());
            m.Length = int(M.Length());
            if (Subject)
                m.Replacement = FRegEx->Expand(FReplacement, *Subject, M);
            if (FirstOnly && Backward && !out.empty())
                out.back() = std::move(m);
            else
                out.push_back(std::move(m));
            // False ends the walk. Only a forward search for one match stops early; a backward one
            // must see them all to know the last.
            return !FirstOnly || Backward;
        }));
    } catch (const ERegExTooComplex&) {
        // The pattern is valid: what was found before the stop is kept.
        ShowFindMessage(FWindow, strSearchTooComplex);
    } catch (const ERegExError&) {
        ShowFindMessage(FWindow, strRegExInvalid);
        // Any other error gives up the matches already collected too.
        out.clear();
    }
    return out;
}

std::vector<TTextMatch> TTextSearch::Find(const TEasyStrings& Lines, int From, int To,
                                          bool FirstOnly, bool Backward, int NotEmptyAt,
                                          qsizetype WindowUnits) const {
    // Only a regular expression is walked in windows; other searches copy the whole text, without
    // the break after its last line, so that the offsets agree.
    if (!FOptions.RegEx || !Valid()) {
        QString text = Lines.Text();
        if (text.endsWith(QLatin1String("\r\n")))
            text.chop(2);
        return Find(text, From, To, FirstOnly, Backward, NotEmptyAt);
    }
    // The length of the text the lines make, as Find clamps the range to it.
    qsizetype length = 0;
    for (int i = 0; i < Lines.Count(); ++i)
        length += Lines.GetLength(i) + 2;
    // The last line has no break: lengths 25, 22, 0, 23 and 10 with 2 each make 90, and the text
    // is 88 long. Without lines the sum would be -2, hence the lower bound.
    length = std::max<qsizetype>(length - 2, 0);
    From = int(std::clamp<qsizetype>(From, 0, length));
    To = int(std::clamp<qsizetype>(To, From, length));
    TLinesWindows windows(Lines, To);
    // No subject is passed, as no single string holds the text, so these matches come without
    // replacements.
    return RegExMatches(
        [&](const auto& Visit) { FRegEx->ForEachMatch(windows, From, Visit, WindowUnits); },
        FirstOnly, Backward, NotEmptyAt, nullptr);
}

QList<int> TTextSearch::FindRecords(const QString& Text) const {
    if (!Valid())
        return {};
    // Plain text: the foundation's records count the lines as they find.
    if (BreakFree())
        return FindMatchesPlain(Text, FOptions.Search, FOptions.WholeWords, !FOptions.CaseSensitive,
                                false, false, 0, 0);
    return MatchRecords(Text, Find(Text, 0, int(Text.size()), false, false));
}

// Tells whether the search matches exactly Length characters at Start, and fills in the
// replacement. Match may be overwritten even when the answer is false, so it counts only after
// true.
bool TTextSearch::MatchAt(const QString& Text, int Start, int Length, TTextMatch& Match) const {
    if (!Valid() || Start < 0 || Length < 0 || Start + Length > Text.size())
        return false;
    Match = TTextMatch{Start, Length, QString()};
    if (!FSegments.isEmpty()) {
        const std::vector<TTextMatch> found =
            FindAcrossBreaks(Text, Start, Start + Length, true, false, true);
        // The range ends where the match should, but a shorter match or a later start is still
        // possible and is refused.
        if (found.empty() || found.front().Start != Start || found.front().Length != Length)
            return false;
        if (FOptions.WholeWords && (WordAt(Text, Start - 1) || WordAt(Text, Start + Length)))
            return false;
        Match = found.front();
        return true;
    }
    if (!FOptions.RegEx) {
        if (Length != FOptions.Search.size())
            return false;
        // Compared as the search compares: the same folding of letter case.
        const TIntegerArray same = FindMatchesPlain(Text.mid(Start, Length), FOptions.Search, false,
                                                    !FOptions.CaseSensitive, false, true, 0, 0);
        // The records count from 1, so a match at the start of the cut-out piece has 1 as its
        // first number; fewer than four numbers mean no match.
        if (same.size() < 4 || same[0] != 1 || same[1] != Length)
            return false;
        // The piece was searched without its neighbours, so whole words are checked here against
        // the full text.
        if (FOptions.WholeWords && (WordAt(Text, Start - 1) || WordAt(Text, Start + Length)))
            return false;
        Match.Replacement = ReplacementFor(Text, Match);
        return true;
    }
    bool found = false;
    try {
        FRegEx->ForEachMatch(Text, Start, [&](const TRegExMatch& M) {
            // The walk starts at Start, so a match that begins elsewhere means there is no further
            // one here. The whole text is given, not just the piece, so that look-arounds and
            // anchors see their surroundings.
            if (M.Start() != Start)
                return false;
            if (M.Length() == Length) {
                found = true;
                Match.Replacement = FRegEx->Expand(FReplacement, Text, M);
                return false;
            }
            return true;
        });
    } catch (const ERegExError&) {
        // A walk that fails counts as no match, and no message is shown.
        return false;
    }
    return found;
}

QString ReplacementsLacking(const std::vector<TTextMatch>& Matches, const TEncoding& Encoding) {
    QSet<QString> seen;
    QList<char32_t> lacking;
    for (const TTextMatch& m : Matches) {
        // Many matches often share one replacement, which needs checking only once.
        if (seen.contains(m.Replacement))
            continue;
        seen.insert(m.Replacement);
        for (char32_t c : UnencodableCharacters(m.Replacement, Encoding))
            if (!lacking.contains(c))
                lacking << c;
    }
    QStringList names;
    for (char32_t c : std::as_const(lacking))
        names << CharacterDescription(c);
    // The characters stand in the order they were first met, each once; the result is empty when
    // the encoding can hold them all.
    return names.join(QStringLiteral(", "));
}
