#pragma once
// The search engine behind find and replace, the find bar, find in files and the AI assistant's
// content search: plain search with case and whole-word options, regular-expression search over
// PCRE2, replace-all with optional letter-case adaptation, and line-break normalisation.
//
// Matches come back as a flat list of four integers each: 1-based position in the whole text,
// length, 1-based line, 1-based column. CR LF, LF alone and CR alone each count as one line
// break. All functions are stateless and may run on worker threads (with a null Window). Window
// is only asked whether to report an invalid pattern: through ShowInformationMessage (sysprocs),
// which the program shows over the active window.

#include <QList>
#include <QString>
#include <QStringMatcher>

#include <memory>
#include <utility>
#include <vector>

class QObject;

// Four entries per match: position, length, line, column (see above).
using TIntegerArray = QList<int>;

// Every line break of Text, whatever its style (CR LF, LF, CR, or a mix), as CR LF. A text that
// mixes styles is normalised too: search results in it are positions in an editor, where every
// line break counts two characters, and a lone LF left behind would shift all that follow.
QString NormalizeLineBreaks(const QString& Text);
// Number of occurrences of one character.
int CountChar(QChar Ch, const QString& Text);
// A character whose upper- and lower-case forms differ, or a digit 0-9. "_" is not one.
bool IsWordChar(QChar Ch);

// Replaces every non-overlapping occurrence of Old, left to right; Count receives the number.
// IgnoreCase folds both sides with the simple Unicode lower-case mapping; WholeWord accepts an
// occurrence only between non-word characters (or the ends of the text); PreserveCase adapts each
// replacement to the text it replaces (ApplyCasePattern).
QString ReplaceAllEx(const QString& Text, const QString& Old, const QString& New, int& Count,
                     bool WholeWord, bool IgnoreCase, bool PreserveCase);
// ReplaceAllEx in the argument order the find and replace commands use.
QString ReplaceAllPlain(const QString& Text, const QString& Search, const QString& Replacement,
                        bool PreserveCase, bool CaseLess, bool WholeWords, int& Count);
// Replacement in upper case when Found has no lower-case letter, in lower case when Found has no
// upper-case letter, else with its first character upper-cased when Found's is upper case.
QString ApplyCasePattern(const QString& Found, const QString& Replacement);
// Every match of Pattern replaced (group references as in TPcreRegEx); Count receives the number.
// An invalid pattern gives Text and Count 0, and shows a message over Window when one is given;
// so does a pattern too complex for the text (with its own message). PreserveCase has no effect.
QString RegExReplaceCount(QObject* Window, const QString& Text, const QString& Pattern,
                          const QString& Replacement, int& Count, bool CaseLess, bool PreserveCase);

// A plain search prepared once, to run over many texts (the lines of a document): matches left
// to right without overlap, letter case ignored through the simple lower case of each
// character, a whole word bounded by anything but a letter or a digit ("_" bounds it too).
class TPlainSearcher {
public:
    TPlainSearcher(const QString& Search, bool WholeWord, bool IgnoreCase);
    // The matches in Text as (0-based start, length) in text order; FirstOnly stops at one.
    std::vector<std::pair<qsizetype, qsizetype>> Find(QStringView Text, bool FirstOnly) const;
    // The same with a callback: Accept(At, Len) returns false to stop (searchutils.cpp only).
    template <typename F> void Scan(QStringView Text, F&& Accept) const;

private:
    struct TFolded;
    QString FSearch;
    bool FWholeWord;
    bool FIgnoreCase;
    QStringMatcher FMatcher;
    std::shared_ptr<const TFolded> FFolded; // null: the matcher, over blocks folded when needed
};
// Occurrences of Search in Text. Positions are PosOffset + the 1-based position in Text, lines
// LineOffset + the 1-based line in Text. Backward returns the matches last first; FirstOnly keeps
// the first match (the last one when Backward).
TIntegerArray FindMatchesPlain(const QString& Text, const QString& Search, bool WholeWord,
                               bool IgnoreCase, bool Backward, bool FirstOnly, int PosOffset,
                               int LineOffset);
// Matches of Pattern in Text from index ContextLen on (the characters before it are seen by
// look-behinds and anchors only); lines count from ContextLen. Empty matches are matches too
// ("^" finds every line start): after one the search goes on as a global replace walks a text
// (at the same place only a match that is not empty, else one character further).
// A pattern longer than the text is still tried: "\d+" finds "7".
// An invalid pattern or a failed match sets PatternError, gives no matches and shows a message
// over Window when one is given. A pattern too complex for the text (PCRE2's match limits) is
// no pattern error: the matches found before it stopped are kept, and the message over Window
// says the search stopped.
TIntegerArray FindMatchesRegEx(int PosOffset, int ContextLen, int LineOffset, const QString& Text,
                               const QString& Pattern, bool CaseLess, bool Backward, bool FirstOnly,
                               QObject* Window, bool& PatternError);

// A regular-expression search's own pattern: "\n" and "\r\n" become "\R" (any one line break:
// CR LF, LF or CR); inside a character class "\n" becomes "\r\n", and inside a look-behind,
// which must keep a fixed length, both become "[\r\n]" (the last character of any break).
// Escaped backslashes, \Q...\E and POSIX classes are kept as written.
QString WidenLineBreaks(const QString& Pattern);
// "\n" and "\r\n" of a replacement become Break (the text's own line break).
QString ReplacementLineBreaks(const QString& Replacement, const QString& Break);

// The single entry of the find and replace commands. The part searched: SelText (which starts
// after SelStart characters of Text) unless NotSelectionOnly; else all of Text when WholeText;
// else from the 1-based position From on when Forward, the text before it when not.
// A regular expression's "\n" (and "\r\n") matches any line break, and a "\n" in its replacement
// writes the text's own line break.
// Mode 1 replaces in the part: ResultText is the whole text with the part replaced, Count the
// number of replacements. Any other Mode fills Matches with positions, lines and columns in the
// whole Text.
void SearchInText(QObject* Window, const QString& Search, const QString& Replace,
                  const QString& Text, const QString& SelText, bool Forward, bool NotSelectionOnly,
                  bool WholeText, bool CaseSensitive, bool RegEx, bool PreserveCase, bool WholeWord,
                  int SelStart, int From, int& Count, int Mode, TIntegerArray& Matches,
                  bool FirstOnly, QString& ResultText);
