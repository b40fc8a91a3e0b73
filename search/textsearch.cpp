#include "search/textsearch.h"
#include "foundation/messagetexts.h"
#include "foundation/searchutils.h"
#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"

#include <algorithm>

namespace {

void ShowFindMessage(QObject* Window, const QString& Text) {
    if (Window)
        ShowInformationMessage(QStringLiteral("Find"), Text);
}

bool WordAt(const QString& Text, qsizetype I) {
    return I >= 0 && I < Text.size() && IsWordChar(Text[I]);
}

} // namespace

TTextSearch::TTextSearch(const TTextSearchOptions& Options, QObject* Window)
    : FOptions(Options), FWindow(Window) {
    if (!FOptions.RegEx || FOptions.Search.isEmpty())
        return;
    // A pattern holding a real line break means it as written; else "\n" is any one break.
    FPattern = FOptions.Search.contains(QLatin1String("\r\n")) ? FOptions.Search
                                                               : WidenLineBreaks(FOptions.Search);
    FReplacement = ReplacementLineBreaks(FOptions.Replace, QStringLiteral("\r\n"));
    try {
        FRegEx = std::make_unique<TPcreRegEx>(FPattern, !FOptions.CaseSensitive);
    } catch (const ERegExError&) {
        FPatternError = true;
        ShowFindMessage(FWindow, strRegExInvalid);
    }
}

TTextSearch::~TTextSearch() = default;

bool TTextSearch::Valid() const {
    return !FOptions.Search.isEmpty() && (!FOptions.RegEx || FRegEx);
}

QString TTextSearch::ReplacementFor(const QString& Text, const TTextMatch& Match) const {
    if (FOptions.PreserveCase)
        return ApplyCasePattern(Text.mid(Match.Start, Match.Length), FOptions.Replace);
    return FOptions.Replace;
}

std::vector<TTextMatch> TTextSearch::Find(const QString& Text, int From, int To, bool FirstOnly,
                                          bool Backward, int NotEmptyAt, bool Replacements) const {
    std::vector<TTextMatch> out;
    From = std::clamp(From, 0, int(Text.size()));
    To = std::clamp(To, From, int(Text.size()));
    if (!Valid())
        return out;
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
            m.Start = From + int(found[i].first);
            m.Length = int(found[i].second);
            if (Replacements)
                m.Replacement = ReplacementFor(Text, m);
            out.push_back(std::move(m));
        }
        return out;
    }
    const QStringView subject = QStringView(Text).left(To);
    try {
        FRegEx->ForEachMatch(subject, From, [&](const TRegExMatch& M) {
            if (M.Length() == 0 && M.Start() == NotEmptyAt)
                return true;
            TTextMatch m;
            m.Start = int(M.Start());
            m.Length = int(M.Length());
            if (Replacements)
                m.Replacement = FRegEx->Expand(FReplacement, subject, M);
            if (FirstOnly && Backward && !out.empty())
                out.back() = std::move(m);
            else
                out.push_back(std::move(m));
            return !FirstOnly || Backward;
        });
    } catch (const ERegExTooComplex&) {
        // The pattern is valid: what was found before the stop is kept.
        ShowFindMessage(FWindow, strSearchTooComplex);
    } catch (const ERegExError&) {
        ShowFindMessage(FWindow, strRegExInvalid);
        out.clear();
    }
    return out;
}

bool TTextSearch::MatchAt(const QString& Text, int Start, int Length, TTextMatch& Match) const {
    if (!Valid() || Start < 0 || Length < 0 || Start + Length > Text.size())
        return false;
    Match = TTextMatch{Start, Length, QString()};
    if (!FOptions.RegEx) {
        if (Length != FOptions.Search.size())
            return false;
        // Compared as the search compares: the same folding of letter case.
        const TIntegerArray same = FindMatchesPlain(Text.mid(Start, Length), FOptions.Search, false,
                                                    !FOptions.CaseSensitive, false, true, 0, 0);
        if (same.size() < 4 || same[0] != 1 || same[1] != Length)
            return false;
        if (FOptions.WholeWords && (WordAt(Text, Start - 1) || WordAt(Text, Start + Length)))
            return false;
        Match.Replacement = ReplacementFor(Text, Match);
        return true;
    }
    bool found = false;
    try {
        FRegEx->ForEachMatch(Text, Start, [&](const TRegExMatch& M) {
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
        return false;
    }
    return found;
}
