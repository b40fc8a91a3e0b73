/*
 * Splits a typed query into a file part and a mode part, ranks files and symbols against those
 * parts, finds a word in a text, and builds the HTML rows that show the hits. SetFiles folds a
 * file list once; Rank or RankAmong then matches against the folded forms but scores the original
 * paths, where letter case still shows word starts. RankAmong also hands back its matches, which a
 * longer query can take as its candidates. Scoring and highlighting search separately, so the runs
 * marked in a row need not be the ones that earned its score.
 */
#include "search/fuzzyrank.h"
#include "foundation/proclib.h"
#include "foundation/stringprocs.h"

#include <algorithm>
#include <cstdint>

namespace {

// Digits, "_", "/" and "." are not letters here, so the score sees a word edge beside them: "bar"
// in "foo_bar" begins a word.
bool IsAsciiLetter(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}
bool IsAsciiLower(QChar C) {
    return C >= u'a' && C <= u'z';
}
bool IsAsciiUpper(QChar C) {
    return C >= u'A' && C <= u'Z';
}

// ASCII letters in lower case, "\" as "/": the comparison form of the score and the marks.
QString FoldAscii(const QString& Text) {
    QString out = Text;
    // Each character is replaced by exactly one other, so the length holds. The score and the
    // highlighting rely on this when they use positions found in the folded text on the original
    // one.
    for (QChar& c : out) {
        if (IsAsciiUpper(c))
            c = QChar(c.unicode() + 32);
        else if (c == u'\\')
            c = u'/';
    }
    return out;
}

// Two results equal in score and path length compare false both ways, as the sort requires; their
// order among themselves is then not fixed.
bool ScoreBefore(const TFileFilteringResult& A, const TFileFilteringResult& B) {
    if (A.Score != B.Score)
        return A.Score > B.Score;
    return A.FPath.size() < B.FPath.size();
}

QString Escaped(const QString& Text) {
    return Text.toHtmlEscaped();
}

} // namespace

// The mode characters are looked for in the order "@", "#", ":", wherever they stand: "a#b@c" is a
// symbol query with file part "a#b". "main.cpp:12" gives kind 3, file part "main.cpp" and Data
// "12". SymFilter is written only for "@" and "#", so Data must be the same object from query to
// query for the earlier symbol part to survive.
void ParseGotoQuery(const QString& Query, TGotoData& Data) {
    Data.Raw = Query;
    Data.FileFilter.clear();
    Data.Data.clear();
    Data.Kind = 0;
    if (Query.isEmpty())
        return;
    qsizetype at = -1;
    // A backslash selects a project only as the first character; further on it stays in the file
    // part as a path separator.
    if (Query.front() == u'\\') {
        Data.Kind = 4;
        at = 0;
    } else if ((at = Query.indexOf(u'@')) >= 0) {
        Data.Kind = 1;
        Data.SymFilter = Query.mid(at + 1);
    } else if ((at = Query.indexOf(u'#')) >= 0) {
        Data.Kind = 2;
        Data.SymFilter = Query.mid(at + 1);
    } else if ((at = Query.indexOf(u':')) >= 0) {
        Data.Kind = 3;
    }
    // With the mode character in front, as in "@foo", the file part stays empty, and a caller can
    // tell that no file was asked for.
    if (at == 0) {
        Data.Data = Query.mid(1);
    } else if (at < 0) {
        Data.FileFilter = Query;
    } else {
        Data.FileFilter = Query.left(at);
        Data.Data = Query.mid(at + 1);
    }
}

// Greedy, without going back: "main" in "src/main.cpp" is one run of 4, worth 16 plus 4/12/2, then
// 2 for starting after "/" and 0.5 for ending before ".", about 18.67 in all. A query that is only
// partly found keeps the score of the runs before the gap.
long double FuzzyMatchScore(const QString& Query, const QString& Candidate) {
    QString q = Query;
    QString c = Candidate;
    q.replace(u'\\', u'/');
    c.replace(u'\\', u'/');
    // This comparison still minds letter case. A lowered query against "Main.cpp" therefore goes
    // through the loop below and gets no cube.
    if (q == c)
        return static_cast<long double>(c.size()) * c.size() * c.size();
    const QString foldedQ = FoldAscii(q);
    const QString foldedC = FoldAscii(c);
    QStringView restQ = foldedQ;
    qsizetype cFrom = 0; // C is what follows the last match
    long double score = 0;
    bool startBonus = true;
    bool endBonus = true;
    while (!restQ.isEmpty()) {
        const QStringView restC = QStringView(foldedC).mid(cFrom);
        qsizetype found = -1;
        qsizetype i = restQ.size();
        for (; i > 0; --i) {
            // A prefix ending in a space is not tried; the space counts only together with a
            // character after it.
            if (restQ[i - 1] == u' ')
                continue;
            found = restC.indexOf(restQ.left(i));
            if (found >= 0)
                break;
        }
        if (found < 0)
            break;
        const qsizetype lengthC = restC.size();
        // The square makes one long run beat several short ones: 4 characters together give 16,
        // two pairs give 8. The second term stays at or below one half, so it mostly separates
        // candidates with equal runs. lengthC is at least 1 here because something was found in
        // it.
        score += static_cast<long double>(i) * i +
                 static_cast<long double>(i) / static_cast<long double>(lengthC) / 2;
        // Positions in the original candidate (same length as its folded form).
        const qsizetype start = cFrom + found;
        const qsizetype end = start + i; // one past the match
        if (i > 1 && startBonus) {
            // found is 0 only at the very start of the candidate: a run directly after the
            // previous one would have been part of that longer prefix. So start - 1 is a valid
            // position whenever it is read. The letters come from c, not foldedC, since folding
            // removes the case change that marks "N" in "getName" as a word start.
            if (found == 0 || !IsAsciiLetter(c[start - 1])) {
                score += found == 0 ? 3 : 2;
                startBonus = false;
            } else if (IsAsciiLower(c[start - 1]) && IsAsciiUpper(c[start])) {
                score += 1;
                startBonus = false;
            }
        }
        if (i > 1 && endBonus) {
            if (end == c.size() || !IsAsciiLetter(c[end])) {
                score += end == c.size() ? 1.5L : 0.5L;
                endBonus = false;
            } else if (IsAsciiLower(c[end - 1]) && IsAsciiUpper(c[end])) {
                score += 0.5L;
                endBonus = false;
            }
        }
        restQ = restQ.mid(i);
        cFrom = end;
    }
    return score;
}

// Unlike the score, this goes back when a long prefix leads nowhere. For "abc" in "a bc ab", "ab"
// at 5 leaves no "c", so "a" at 0 is taken and then "bc" at 2, giving "<b>a</b> <b>bc</b> ab".
QString FuzzyHighlight(const QString& Query, const QString& Candidate) {
    const QString q = FoldAscii(Query);
    const QString c = FoldAscii(Candidate);
    const qsizetype n = q.size();
    const qsizetype m = c.size();
    if (n == 0 || m == 0)
        return Escaped(Candidate);
    // lcp[a * (m + 1) + s]: how many characters of q from a equal those of c from s.
    const qsizetype w = m + 1;
    // The extra row and column stay zero and end every run at the edge of either text. Filling
    // from the back means the entry one step further in both texts is ready when it is needed. The
    // cap keeps a count of 65536 from wrapping to 0.
    std::vector<std::uint16_t> lcp(size_t((n + 1) * w), 0);
    for (qsizetype a = n - 1; a >= 0; --a)
        for (qsizetype s = m - 1; s >= 0; --s)
            if (q[a] == c[s])
                lcp[size_t(a * w + s)] =
                    std::uint16_t(std::min<int>(lcp[size_t((a + 1) * w + s + 1)] + 1, 65535));
    // The state (a, from): the rest of q from a highlighted in c from `from`. Each is decided
    // once: 0 open, 1 failed, 2 succeeded with the choice recorded.
    std::vector<std::uint8_t> state(size_t((n + 1) * w), 0);
    std::vector<int> chosenLength(size_t((n + 1) * w), 0);
    std::vector<int> chosenStart(size_t((n + 1) * w), 0);
    std::vector<qsizetype> first(size_t(n + 1), -1);
    const auto solve = [&](auto&& self, qsizetype a, qsizetype from) -> bool {
        const size_t key = size_t(a * w + from);
        if (state[key] != 0)
            return state[key] == 2;
        const qsizetype most = n - a;
        // The first place of each prefix length: a longer prefix never lies earlier.
        std::vector<qsizetype> places(size_t(most + 1), -1);
        qsizetype reached = 0;
        for (qsizetype s = from; s < m && reached < most; ++s) {
            const qsizetype l = std::min<qsizetype>(lcp[size_t(a * w + s)], most);
            for (; reached < l; ++reached)
                places[size_t(reached + 1)] = s;
        }
        // Only the first place of each length needs trying: it leaves the most text behind it, so
        // whatever could follow a later place fits after this one too.
        for (qsizetype d = most; d >= 1; --d) {
            const qsizetype at = places[size_t(d)];
            if (at < 0)
                continue;
            if (a + d == n || self(self, a + d, at + d)) {
                state[key] = 2;
                chosenLength[key] = int(d);
                chosenStart[key] = int(at);
                return true;
            }
        }
        // Recording the failure keeps the work bounded, as other paths can arrive at the same pair
        // of positions.
        state[key] = 1;
        return false;
    };
    if (!solve(solve, 0, 0))
        return Escaped(Candidate);
    QString out;
    qsizetype a = 0;
    qsizetype from = 0;
    while (a < n) {
        const size_t key = size_t(a * w + from);
        const qsizetype at = chosenStart[key];
        const qsizetype d = chosenLength[key];
        // Pieces are cut first and escaped one by one. Escaping the whole candidate beforehand
        // would shift the positions, as "&" becomes five characters.
        out += Escaped(Candidate.mid(from, at - from));
        out += QLatin1String("<b>") + Escaped(Candidate.mid(at, d)) + QLatin1String("</b>");
        a += d;
        from = at + d;
    }
    out += Escaped(Candidate.mid(from));
    return out;
}

// ---- files ------------------------------------------------------------------------------------

namespace {

// FuzzyFold of a project's file name or path. Nearly all are ASCII: one pass lowers the letters
// and turns "\" into "/", and a text with nothing to change is shared rather than copied.
QString FoldFileText(const QString& Text) {
    const char16_t* from = reinterpret_cast<const char16_t*>(Text.constData());
    const qsizetype n = Text.size();
    bool change = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        // One character outside ASCII sends the whole text to FuzzyFold. The fast path has to give
        // what FuzzyFold gives, because Rank compares these texts with a query folded by it.
        if (c >= 0x80)
            return FuzzyFold(Text);
        change |= (c >= u'A' && c <= u'Z') || c == u'\\';
    }
    if (!change)
        return Text;
    QString out(n, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        to[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c == u'\\' ? u'/' : c;
    }
    return out;
}

} // namespace

void TFileRankList::SetFiles(const QStringList& Names, const QStringList& RelativePaths) {
    FNames = Names;
    FPaths = RelativePaths;
    FFoldedNames.clear();
    FFoldedPaths.clear();
    FFoldedNames.reserve(Names.size());
    FFoldedPaths.reserve(RelativePaths.size());
    // The paths are folded before the names because most of the work for a name is to point into
    // its folded path.
    for (const QString& p : RelativePaths)
        FFoldedPaths << FoldFileText(p);
    for (qsizetype i = 0; i < Names.size(); ++i) {
        const QString& name = Names[i];
        const QString& path = i < RelativePaths.size() ? RelativePaths[i] : QString();
        const QString& folded = i < FFoldedPaths.size() ? FFoldedPaths[i] : QString();
        // A name is its path's end, and an ASCII path, folded character by character, ends with
        // the name folded: that end is used in place, with nothing copied. The folded
        // paths are never changed while the names refer to them.
        const bool ascii =
            std::all_of(path.begin(), path.end(), [](QChar C) { return C.unicode() < 0x80; });
        // For "src/Main.cpp" and "Main.cpp" the name begins at 12 - 8 = 4 of the folded path. Such
        // an entry does not own its characters: the buffer in FFoldedPaths must live, unmodified,
        // as long as it is used.
        if (ascii && !name.isEmpty() && folded.size() == path.size() && path.endsWith(name))
            FFoldedNames << QString::fromRawData(folded.constData() + folded.size() - name.size(),
                                                 name.size());
        else
            FFoldedNames << FoldFileText(name);
    }
}

TFileFilteringResults TFileRankList::Rank(const QString& FileFilter, int Keep) const {
    TFileFilteringResults results;
    const QString f = FileFilter.toLower();
    if (f.isEmpty())
        return results;
    const QString folded = FuzzyFold(f);
    std::vector<bool> used(size_t(FNames.size()), false);
    // The score is taken from the path even when the name matched. For "main.cpp" and
    // "src/main.cpp" that is 64 + 8/12/2 + 2 + 1.5, about 67.83, and the 100 for a name hit makes
    // it about 167.83.
    const auto take = [&](int I, long double Extra) {
        used[size_t(I)] = true;
        results.push_back({I, FNames[I], FPaths[I], FuzzyMatchScore(f, FPaths[I]) + Extra});
    };
    const int count = int(FNames.size());
    // The size is tested before a file is taken, so this pass can leave 101 results, and the later
    // ones 10001.
    for (int i = 0; i < count && results.size() <= 100; ++i)
        if (FFoldedNames[i] == folded)
            take(i, 100);
    if (results.size() < 50)
        for (int i = 0; i < count && results.size() <= 10000; ++i)
            if (!used[size_t(i)] && FuzzyMatchFolded(folded, FFoldedNames[i]))
                take(i, 100);
    if (results.size() < 50)
        for (int i = 0; i < count && results.size() <= 10000; ++i)
            if (!used[size_t(i)] && FuzzyMatchFolded(folded, FFoldedPaths[i]))
                take(i, 0);
    // Keep must not be negative. Results past it stay in the list in no particular order.
    const auto keep = results.begin() + std::min<qsizetype>(Keep, qsizetype(results.size()));
    std::partial_sort(results.begin(), keep, results.end(), ScoreBefore);
    return results;
}

bool TFileRankList::RankAmong(const QString& FileFilter, const std::vector<int>* Candidates,
                              int Keep, TFileFilteringResults& Results, std::vector<int>& Matches,
                              const std::function<bool()>& ShouldStop) const {
    Results.clear();
    Matches.clear();
    const QString f = FileFilter.toLower();
    // An empty file part leaves Matches empty although it rules out no file, so these Matches must
    // not serve as candidates for the next query; null is the right argument then.
    if (f.isEmpty())
        return true;
    const QString folded = FuzzyFold(f);
    const auto stop = [&ShouldStop] { return ShouldStop && ShouldStop(); };
    // Each match is tested once; its kind keeps what Rank's three passes ask of it.
    enum : std::uint8_t { EqualName = 1, MatchedName = 2, MatchedPath = 4 };
    std::vector<std::uint8_t> kinds;
    const qsizetype total = Candidates ? qsizetype(Candidates->size()) : qsizetype(FNames.size());
    for (qsizetype k = 0; k < total; ++k) {
        // The test also holds for k = 0, so a ranking already out of date ends before any file is
        // matched. Without a ShouldStop the ranking runs to its end.
        if ((k & 1023) == 0 && stop())
            return false;
        const int i = Candidates ? (*Candidates)[size_t(k)] : int(k);
        std::uint8_t kind = 0;
        const QString& name = FFoldedNames[i];
        const QString& path = FFoldedPaths[i];
        if (FuzzyMatchFolded(folded, name))
            kind = name == folded ? EqualName | MatchedName : MatchedName;
        // A name kept as its path's end matches there too; the path is then not looked at.
        const bool tail =
            kind != 0 && name.constData() == path.constData() + path.size() - name.size();
        // The test for a shared tail compares addresses, not texts. A name that was folded on its
        // own fails it, and its path is then matched separately.
        if (tail || FuzzyMatchFolded(folded, path))
            kind |= MatchedPath;
        // Every match is recorded, including those the result limits later leave out, since a
        // longer query may still need them. Matches and kinds grow together and share one index.
        if (kind != 0) {
            Matches.push_back(i);
            kinds.push_back(kind);
        }
    }
    // Rank's passes over the matches alone: the files they skip would be skipped there too.
    const size_t count = Matches.size();
    std::vector<bool> used(count, false);
    // K is a position in Matches, not a file index; used and kinds go by K, the names and paths by
    // i.
    const auto take = [&](size_t K, long double Extra) {
        used[K] = true;
        const int i = Matches[K];
        Results.push_back({i, FNames[i], FPaths[i], FuzzyMatchScore(f, FPaths[i]) + Extra});
    };
    for (size_t k = 0; k < count && Results.size() <= 100; ++k)
        if (kinds[k] & EqualName)
            take(k, 100);
    for (const auto& [kind, extra] : {std::pair{MatchedName, 100}, std::pair{MatchedPath, 0}}) {
        if (Results.size() >= 50)
            break;
        for (size_t k = 0; k < count && Results.size() <= 10000; ++k) {
            if ((k & 255) == 0 && stop())
                return false;
            if (!used[k] && (kinds[k] & kind))
                take(k, extra);
        }
    }
    const auto keep = Results.begin() + std::min<qsizetype>(Keep, qsizetype(Results.size()));
    std::partial_sort(Results.begin(), keep, Results.end(), ScoreBefore);
    return true;
}

// Name and path are highlighted independently. With "src/main", the name "main.cpp" cannot hold
// the whole query and stays unmarked, while the path "src/main.cpp" is marked.
QString FileRowHtml(const TFileFilteringResult& Result, const QString& FileFilter) {
    const QString f = FileFilter.toLower();
    return QLatin1String("<font size=11>") + FuzzyHighlight(f, Result.FName) +
           QLatin1String("</font><br><font color=\"") + QLatin1String(SecondaryRowColor) +
           QLatin1String("\">") + FuzzyHighlight(f, Result.FPath) + QLatin1String("</font>");
}

// ---- symbols and words ------------------------------------------------------------------------

TSymbolFilteringResults RankSymbols(const QString& SymFilter,
                                    const std::vector<TProjectSymbol>& Symbols,
                                    const QString& ChosenFile) {
    TSymbolFilteringResults results;
    const QString s = SymFilter.toLower();
    for (const TProjectSymbol& sym : Symbols) {
        if (!FuzzyMatch(s, sym.Name))
            continue;
        // "get" on a function "getName" scores 9 + 3/7/2 + 3 + 0.5, about 12.71, and 7 more for
        // its type.
        long double score = FuzzyMatchScore(s, sym.Name);
        switch (sym.SymbolType) {
        case stClass:
            score += 10;
            break;
        case stFunction:
            score += 7;
            break;
        case stClassMethod:
            score += 5;
            break;
        case stClassProperty:
            score += 2;
            break;
        default:
            break;
        }
        if (!ChosenFile.isEmpty() && SamePath(sym.FPath, ChosenFile))
            score += 100;
        results.push_back({sym, score});
        // The limit counts matches in the order of Symbols, before sorting, so that order decides
        // which 101 are ranked.
        if (results.size() > 100)
            break;
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const TSymbolFilteringResult& A, const TSymbolFilteringResult& B) {
                         return A.Score > B.Score;
                     });
    return results;
}

QString SymbolRowHtml(const TSymbolFilteringResult& Result, const QString& SymFilter,
                      const QString& FileFilter) {
    const QString path = FileFilter.isEmpty()
                             ? Escaped(Result.Symbol.FPath)
                             : FuzzyHighlight(FileFilter.toLower(), Result.Symbol.FPath);
    // The highlighting is done on DispName, whereas RankSymbols matched and scored Name; where the
    // two differ, a hit can appear unmarked.
    return QLatin1String("<font size=11>") +
           FuzzyHighlight(SymFilter.toLower(), Result.Symbol.DispName) +
           QLatin1String("</font><br><font color=\"#999999\">") + path + QLatin1String("</font>");
}

std::vector<TWordHit> FindWordHits(const QString& Text, const QString& Word, const QString& File) {
    std::vector<TWordHit> hits;
    const QString w = Word.toLower();
    if (w.isEmpty())
        return hits;
    const QString lowered = Text.toLower();
    // "-" belongs to an identifier here, so a hit on "size" in "font-size" shows and stores
    // "font-size" as its DispName, while Name stays the searched word.
    const auto identChar = [](QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'-'; };
    qsizetype from = 0;
    while (hits.size() <= 100) {
        const qsizetype at = lowered.indexOf(w, from);
        if (at < 0)
            break;
        const qsizetype end = at + w.size();
        qsizetype identStart = at;
        while (identStart > 0 && identChar(Text[identStart - 1]))
            --identStart;
        qsizetype identEnd = end;
        while (identEnd < Text.size() && identChar(Text[identEnd]))
            ++identEnd;
        qsizetype lineStart = at;
        while (lineStart > 0 && Text[lineStart - 1] != u'\n' && Text[lineStart - 1] != u'\r')
            --lineStart;
        qsizetype lineEnd = end;
        while (lineEnd < Text.size() && Text[lineEnd] != u'\n' && Text[lineEnd] != u'\r')
            ++lineEnd;
        // The text is shortened before it is escaped, so an entity such as "&lt;" is never cut in
        // two. The part nearest the hit is kept: of 45 characters before it, the last 40 follow
        // the dots in the line part.
        const auto before = [&](qsizetype Start, int Most) {
            const QString piece = Text.mid(Start, at - Start);
            return piece.size() > Most ? QLatin1String("...") + Escaped(piece.right(Most))
                                       : Escaped(piece);
        };
        const auto after = [&](qsizetype Stop, int Most) {
            const QString piece = Text.mid(end, Stop - end);
            return piece.size() > Most ? Escaped(piece.left(Most)) + QLatin1String("...")
                                       : Escaped(piece);
        };
        const QString bold =
            QLatin1String("<b>") + Escaped(Text.mid(at, w.size())) + QLatin1String("</b>");
        TWordHit hit;
        hit.Symbol.Name = Word;
        hit.Symbol.DispName = Text.mid(identStart, identEnd - identStart);
        hit.Symbol.FPath = File;
        hit.Symbol.Position = int(at) + 1;
        hit.Symbol.SymbolType = stOther;
        hit.Row = QLatin1String("<font size=11>") + before(identStart, 30) + bold +
                  after(identEnd, 30) + QLatin1String("</font><br><font color=\"#999999\">") +
                  before(lineStart, 40) + bold + after(lineEnd, 40) + QLatin1String("</font>");
        hits.push_back(std::move(hit));
        // Advancing by one character lets hits overlap: "aa" in "aaa" is found at positions 1 and
        // 2.
        from = at + 1;
    }
    return hits;
}
