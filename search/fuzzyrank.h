#pragma once
// The ranking behind Go to Anything: the query's parts, the fuzzy score and highlighting of a
// candidate, the three passes over a project's files, the symbol ranking and the word search
// of a text. Plain functions of their input; any thread.
//
// Scores are long doubles. "/" and "\" are one character in queries and candidates alike;
// paths are shown with the "/" they have. Every row is HTML whose texts (names, paths, symbols,
// lines) are escaped before the "<b>" marks go in.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The parsed query. Kind: 0 file, 1 symbol ("@"), 2 word ("#"), 3 line number (":"), 4 project
// (a "\" in front), the order of the mode box.
struct TGotoData {
    QString Raw;
    QString FileFilter; // the file part
    QString SymFilter;  // the symbol or word part; kept from the last query without one
    int Kind = 0;
    QString Data; // the part after the mode character
};
void ParseGotoQuery(const QString& Query, TGotoData& Data);

// The score of Query against Candidate: the cube of its length when both are equal; else the
// longest prefixes of the query found one after another in the candidate (letter case of ASCII
// letters ignored), each worth its length squared plus a little for a short candidate, with a
// bonus once for a match at a word start and once for one at a word end.
long double FuzzyMatchScore(const QString& Query, const QString& Candidate);
// Candidate as HTML with the runs the query matched (longest prefixes first, each in what
// follows the one before) in "<b>" and "</b>"; Candidate escaped and unmarked when the query
// does not match that way. Bounded work: each pair of positions is tried once.
QString FuzzyHighlight(const QString& Query, const QString& Candidate);

// A file hit: the index of the file in the list, its name and relative path, its score.
struct TFileFilteringResult {
    int Index = -1;
    QString FName;
    QString FPath;
    long double Score = 0;
};
using TFileFilteringResults = std::vector<TFileFilteringResult>;

// The project's files prepared once for ranking: names and root-relative paths in the same
// order, and their folded forms.
class TFileRankList {
public:
    void SetFiles(const QStringList& Names, const QStringList& RelativePaths);
    int Count() const { return int(FNames.size()); }
    const QStringList& Names() const { return FNames; }
    const QStringList& Paths() const { return FPaths; }

    // The three passes for the lowered file part: names equal to it (stopping after more than
    // 100), then, with fewer than 50 results, names that match fuzzily, then, with still fewer
    // than 50, paths that do (stopping after more than 10000 each); names found carry 100 more.
    // Higher scores first; equal scores put the shorter path first. Only the first Keep results
    // are sorted (all are counted).
    TFileFilteringResults Rank(const QString& FileFilter, int Keep = 50) const;
    // Rank over Candidates only (file indexes in increasing order; null for every file), for a
    // query that narrows an earlier one: any file whose name or path matches a file part also
    // matches every prefix of it, so the matches of a prefix hold all of them, and in the same
    // order the results are the same as Rank's. Matches gets the candidates whose name or path
    // matched, for the next narrowing. ShouldStop is asked every thousand candidates or so;
    // when it says yes the ranking is abandoned, false returned and both outputs are partial.
    bool RankAmong(const QString& FileFilter, const std::vector<int>* Candidates, int Keep,
                   TFileFilteringResults& Results, std::vector<int>& Matches,
                   const std::function<bool()>& ShouldStop = nullptr) const;

private:
    QStringList FNames;
    QStringList FPaths;
    QStringList FFoldedNames;
    QStringList FFoldedPaths;
};

// The grey of a row's secondary text: a file row's path line and the list's loading notice.
// The list's painter finds it in a row's markup to keep it readable on the selection.
constexpr char SecondaryRowColor[] = "#999999";

// One row of the file list: the name and the path highlighted with the file part.
QString FileRowHtml(const TFileFilteringResult& Result, const QString& FileFilter);

enum TSymbolType { stClass, stFunction, stClassMethod, stClassProperty, stCss, stOther };

struct TProjectSymbol {
    QString Name;
    QString DispName;
    QString FPath;
    bool IsRelativeFPath = false;
    int Position = 0; // from 1
    TSymbolType SymbolType = stOther;
};

struct TSymbolFilteringResult {
    TProjectSymbol Symbol;
    long double Score = 0;
};
using TSymbolFilteringResults = std::vector<TSymbolFilteringResult>;

// The symbols whose names match the lowered symbol part, scored by the name plus 10 (class),
// 7 (function), 5 (method) or 2 (property), and 100 more in ChosenFile (compared as paths);
// higher scores first, equal ones in their order; stops after more than 100.
TSymbolFilteringResults RankSymbols(const QString& SymFilter,
                                    const std::vector<TProjectSymbol>& Symbols,
                                    const QString& ChosenFile);
QString SymbolRowHtml(const TSymbolFilteringResult& Result, const QString& SymFilter,
                      const QString& FileFilter);

// Every occurrence of the lowered Word in Text (the next search one character after the last
// hit), up to more than 100: stOther symbols of File at the occurrence (from 1), with their
// rows (the identifier around it, and the line around it).
struct TWordHit {
    TProjectSymbol Symbol;
    QString Row;
};
std::vector<TWordHit> FindWordHits(const QString& Text, const QString& Word, const QString& File);
