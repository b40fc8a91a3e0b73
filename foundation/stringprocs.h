#pragma once
// String and pattern helpers that almost every subsystem calls: searching backwards, cutting
// text between markers, splitting, regular expressions (PCRE2 through its 16-bit API, straight on
// QString data), quoting text for patterns, the fuzzy path match of Go to Anything, escaping for
// bar-separated lists, variant-to-text, offsets to line and column, version comparison and
// percent-encoding.
//
// Positions handed out here are 1-based UTF-16 indexes with 0 for "not found", unless a function
// says otherwise. Everything is stateless and safe to call from worker threads.

#include "foundation/programerror.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

// Raised by the regular-expression wrapper: a pattern that does not compile, or a match that
// PCRE2 gave up on (match or depth limits). Message() is PCRE2's own text.
class ERegExError : public EProgramError {
public:
    explicit ERegExError(const QString& Message, qsizetype Offset = -1);
    // Offset of the error in the pattern (UTF-16 units), -1 when it is not a compile error.
    qsizetype Offset() const { return FOffset; }

private:
    qsizetype FOffset;
};

// Raised while matching when the pattern needs more work on this text than PCRE2's limits allow
// (backtracking steps, nesting depth or memory). The pattern itself is valid; a search may keep
// the matches it found before.
class ERegExTooComplex : public ERegExError {
public:
    using ERegExError::ERegExError;
};

// One match: start and end (0-based UTF-16 offsets into the subject, end exclusive) of group 0
// (the whole match) and of every capturing group; -1 for a group that did not take part.
struct TRegExMatch {
    QList<qsizetype> FOffsets; // two entries per group: start, end

    int GroupCount() const { return int(FOffsets.size() / 2); } // group 0 included
    bool Matched(int Group) const;
    qsizetype Start(int Group = 0) const;
    qsizetype End(int Group = 0) const;
    qsizetype Length(int Group = 0) const;
    QString Text(QStringView Subject, int Group = 0) const;
};

// A subject too long to be handed over as one string (a document held as lines): a walk asks
// for it a window at a time, so that a search from one place to a match near it reads only the
// text between them.
class TRegExWindowSource {
public:
    virtual ~TRegExWindowSource() = default;
    // The subject's length in UTF-16 units.
    virtual qsizetype Size() const = 0;
    // Sets Text to the subject from Base on, to at least MinEnd (to the end when it is shorter).
    // Base is at or before From and is 0 or just after a line break; the text ends just after a
    // line break or at the subject's end. Cut there, a window never splits a surrogate pair or
    // a CR LF, and "^" and "\b" read its start as they read that place in the whole subject.
    virtual void Window(qsizetype From, qsizetype MinEnd, QString& Text, qsizetype& Base) = 0;
};

// A compiled PCRE2 pattern with the options every pattern of the program gets: multi-line ("^"
// and "$" at line breaks), dot-all, UTF (surrogate pairs are one character; an unpaired
// surrogate in the subject is matched as U+FFFD), caseless on request. CR, LF and CR LF all
// count as line breaks, and "\R" matches exactly those. JIT-compiled where the library allows it.
// A compiled pattern is never changed after construction and may be shared between threads.
//
// Replacement syntax (Expand, Replace): "$N", "\N" and "${N}" insert group N ("$0" the whole
// match; two digits are read when that group exists), "${name}" a named group; "$$" and "\\" give
// "$" and "\"; "\n", "\r" and "\t" give LF, CR and TAB; any other character stands for itself.
// A group that did not take part, or does not exist, inserts nothing.
class TPcreRegEx {
public:
    // Throws ERegExError when the pattern does not compile. Windowed also prepares the JIT code
    // of the windowed walk (without it that walk runs in the slower interpreter).
    TPcreRegEx(const QString& Pattern, bool CaseLess, bool Windowed = false);
    ~TPcreRegEx();
    TPcreRegEx(const TPcreRegEx&) = delete;
    TPcreRegEx& operator=(const TPcreRegEx&) = delete;

    // Number of capturing groups, group 0 not counted.
    int GroupCount() const;
    // Number of a named group, -1 when there is none of that name.
    int GroupNumber(QStringView Name) const;

    // First match at or after Start (0-based). Characters before Start are still seen by
    // look-behinds and "^". False when there is none; throws ERegExError when matching fails
    // (ERegExTooComplex when it hit a limit).
    // Each call checks the whole subject once: walk a text with ForEachMatch, not a loop of these.
    bool Match(QStringView Subject, qsizetype Start, TRegExMatch& Match) const;

    // Every match from Start on, left to right, as a global replace walks them: after an empty
    // match the next one may not be empty at the same place. Visit returns false to stop.
    void ForEachMatch(QStringView Subject, qsizetype Start,
                      const std::function<bool(const TRegExMatch&)>& Visit) const;

    // The same walk over a subject read a window at a time, with the same matches (offsets in
    // the whole subject). A window is matched with PCRE2's hard partial matching: a match that
    // might change with the text after the window makes the window longer, and a window starts
    // far enough before the place searched for every look-behind of the pattern. Patterns whose
    // matches depend on where a match call starts ("\G", verbs, callouts) get one window to the
    // end. WindowUnits is the length a window is made from the place searched (tests make it
    // tiny, so that every match meets a window's edge).
    void ForEachMatch(TRegExWindowSource& Source, qsizetype Start,
                      const std::function<bool(const TRegExMatch&)>& Visit,
                      qsizetype WindowUnits = 32768) const;

    // The replacement text for one match, references expanded.
    QString Expand(QStringView Replacement, QStringView Subject, const TRegExMatch& Match) const;

    // Every match replaced by the expanded Replacement; Count (when given) receives the number.
    QString Replace(QStringView Subject, QStringView Replacement, int* Count = nullptr) const;

private:
    struct TData;
    std::unique_ptr<TData> FData;

    int MatchAt(QStringView Subject, qsizetype Start, quint32 Options, void* MatchData) const;
};

// Searching and cutting.

// Position of the last occurrence of Sub in Text; 0 when none or when Sub is empty.
int LastPos(const QString& Sub, const QString& Text);
// Text after the first StartMarker (empty marker: from the start) up to the next EndMarker after
// it (empty marker: to the end). Empty when either marker is missing. Letter case counts.
QString ExtractBetween(const QString& StartMarker, const QString& EndMarker, const QString& Text);

// Splitting and lists.

// The texts between the occurrences of Delimiter, left to right without overlap: always one
// part more than there are occurrences (a trailing delimiter gives an empty last part). An empty
// Delimiter gives Text as the only part.
QStringList SplitToArray(const QString& Delimiter, const QString& Text);
// Splits at the earliest occurrence of any non-empty delimiter (at equal positions the one listed
// first wins); empty parts are dropped.
QStringList SplitByDelimiters(const QStringList& Delimiters, const QString& Text);
// True when Text equals one of Items exactly.
bool InArrayOfString(const QString& Text, const QStringList& Items);
// Doubles every "\" and turns every "|" into U+2502 so the text can stand in a "|" list.
QString EscapeListField(const QString& Text);

// Regular expressions (see TPcreRegEx for options and replacement syntax). A pattern that does
// not compile raises ERegExError to the caller.

// Every match of Pattern in Text replaced by Replacement.
QString RegExReplace(const QString& Text, const QString& Pattern, const QString& Replacement,
                     bool CaseLess);
// Text of the first match; empty when there is none.
QString RegExMatchText(const QString& Text, const QString& Pattern, bool CaseLess);
// One row per match, in order: the texts and 1-based positions of group 0 and of every group of
// the pattern (empty text and 0 for a group that did not take part). Both lists are replaced.
void RegExMatchAll(const QString& Text, const QString& Pattern, bool CaseLess,
                   QList<QStringList>& Groups, QList<QList<int>>& Offsets);
// A backslash before every \ [ - { } ( ) * + ? . ^ $ | # so Text matches literally.
QString QuoteRegExChars(const QString& Text);
// UTF-16 units of subjects checked for valid UTF by this thread's matches so far: a walk over
// a text checks it once, however many matches it finds.
qint64 RegExSubjectUnitsChecked();

// Other conversions.

// True when the characters of Query occur in Path in order (letter case ignored, "/" and "\" the
// same, a blank in Query matching any one character); false for an empty Query or Path.
bool FuzzyMatch(const QString& Query, const QString& Path);
// FuzzyMatch on texts already folded by FuzzyFold: no copies, for ranking long lists.
bool FuzzyMatchFolded(QStringView Query, QStringView Path);
// Lower case with "\" read as "/".
QString FuzzyFold(const QString& Text);
// Null or invalid: empty; a string as it is; integers in decimal; floating values in the shortest
// form that reads back to the same value, with "." whatever the locale; anything else empty.
QString VariantToText(const QVariant& Value);
// Lines joined with two-character breaks: Line becomes the 0-based line holding the 0-based
// character Offset and Column the offset in it. Past the end, Line is the last index and Column
// is left as it was.
void OffsetToLineCol(const QStringList& Lines, int Offset, int& Line, int& Column);
// Dot-separated parts compared in turn: two parts of digits by their numeric values ("10" after
// "9", "010" equal to "10"), any other pair as texts (ordinal), a missing part counting as
// empty; the first unequal pair decides: negative, 0 or positive. "1.10" is newer than "1.9".
int CompareVersionStrings(const QString& A, const QString& B);
// Percent-encoding for URLs: the unreserved characters - . 0-9 A-Z _ a-z ~ stay, every other
// character is written as its UTF-8 bytes, each "%" plus two upper-case hex digits.
QString UrlEncodeText(const QString& Text);
