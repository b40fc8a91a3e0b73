#pragma once
// The search of the find and replace commands over a document's whole text, as the editor's
// offsets count it (every line break CR LF): plain text with case and whole-word options, or a
// regular expression (PCRE2 as the foundation runs it: multi-line, dot-all, caseless unless
// case-sensitive; "\n" in a pattern is one line break of the text). A regular expression sees
// the whole text before and after the part searched, so look-behinds, "^" and "\b" work at the
// part's edges; it never runs past the part's end.
//
// A line break in a plain search text matches any one line break of the text (CR LF, LF or
// CR), as "\n" does in a regular expression, so a text copied from a document finds its
// place in a file whatever breaks the file uses.
//
// Empty matches ("^", "a*", "\b") are matches: after one the search steps on as a global
// replace does, so a run over a text lists every one and never stops early.
#include "foundation/myunicode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QObject;
class TEasyStrings;
class TPcreRegEx;

struct TTextSearchOptions {
    QString Search;
    QString Replace;
    bool CaseSensitive = false;
    bool WholeWords = false;
    bool RegEx = false;
    bool PreserveCase = false;
    // The text's own line break: every line break of a replacement (written, or "\n" in a
    // regular expression's) is written as it. Documents count every break as CR LF; a file
    // rewritten in place keeps its own.
    QString LineBreak = QStringLiteral("\r\n");
    // The search will walk a document's lines (the Find that takes them): a regular expression
    // is prepared for matching a window of them at a time.
    bool InLines = false;
};

// One match: 0-based start and length in the whole text, and, when asked for, its replacement
// (back-references expanded, or given the match's letter case with PreserveCase on plain text).
struct TTextMatch {
    int Start = 0;
    int Length = 0;
    QString Replacement;
};

// The characters of the matches' replacements that Encoding has no form for, described as
// "€ (U+20AC)" and joined by ", "; empty when Encoding holds every replacement. Each distinct
// replacement is looked at once.
QString ReplacementsLacking(const std::vector<TTextMatch>& Matches, const TEncoding& Encoding);

// The records of matches (0-based starts in Text, in text order): position from 1, length,
// line and column from 1; CR LF, LF and CR each end a line.
QList<int> MatchRecords(const QString& Text, const std::vector<TTextMatch>& Matches);

class TTextSearch {
public:
    // Compiles a regular expression; an invalid one shows the message "The regular expression
    // you entered is incomplete or erroneous." over Window (none: no message) and makes the
    // search find nothing.
    TTextSearch(const TTextSearchOptions& Options, QObject* Window = nullptr);
    ~TTextSearch();
    TTextSearch(const TTextSearch&) = delete;
    TTextSearch& operator=(const TTextSearch&) = delete;

    const TTextSearchOptions& Options() const { return FOptions; }
    // False for an empty search text or an invalid pattern.
    bool Valid() const;
    bool PatternError() const { return FPatternError; }

    // The matches in Text[From, To), in text order. FirstOnly keeps the first one (the last
    // with Backward). An empty match at NotEmptyAt does not count (a search from the caret must
    // move on). With Replacements each match carries its replacement.
    std::vector<TTextMatch> Find(const QString& Text, int From, int To, bool FirstOnly,
                                 bool Backward, int NotEmptyAt = -1,
                                 bool Replacements = false) const;
    // The same search over a document's lines, offsets counted as in their whole text (every
    // line followed by CR LF, the last one without), which is never made: a regular expression
    // reads the lines a window at a time from From on (WindowUnits long, see TPcreRegEx), so
    // that a match near From costs the lines up to it. Plain text goes through the whole text.
    // No replacements.
    std::vector<TTextMatch> Find(const TEasyStrings& Lines, int From, int To, bool FirstOnly,
                                 bool Backward, int NotEmptyAt = -1,
                                 qsizetype WindowUnits = 32768) const;
    // Every match in the whole Text as records (MatchRecords' form), counted in one pass.
    QList<int> FindRecords(const QString& Text) const;
    // A plain search text without line breaks: its matches are the same whatever line breaks
    // the text has.
    bool BreakFree() const { return !FOptions.RegEx && FSegments.isEmpty(); }
    // Whether Text[Start, Start + Length) is a match of the search at its place (a regular
    // expression matched in the whole text from Start, so that its context counts); Match gets
    // it with its replacement.
    bool MatchAt(const QString& Text, int Start, int Length, TTextMatch& Match) const;

private:
    // The regular expression's matches as Walk hands them over (one of TPcreRegEx's walks):
    // the first only, the last only (Backward) or all, with replacements when Subject is given.
    template <class TWalk>
    std::vector<TTextMatch> RegExMatches(TWalk&& Walk, bool FirstOnly, bool Backward,
                                         int NotEmptyAt, const QStringView* Subject) const;
    std::vector<TTextMatch> FindAcrossBreaks(const QString& Text, int From, int To, bool FirstOnly,
                                             bool Backward, bool Replacements) const;
    QString ReplacementFor(const QString& Text, const TTextMatch& Match) const;

    TTextSearchOptions FOptions;
    std::unique_ptr<TPcreRegEx> FRegEx;
    QString FPattern;
    QString FReplacement;  // the replacement with its line breaks made LineBreak
    QStringList FSegments; // plain text holding line breaks: the parts between them
    bool FPatternError = false;
    QObject* FWindow;
};
