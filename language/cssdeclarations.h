#pragma once
// CSS declaration blocks read without validating them: the "{" of the block around a position,
// and a block's declarations as name=value lines, with one property searched for or the one
// under the caret found. The CSS toolbar, the Inspector and the rule commands rest on these.
// Positions are 1-based indexes of UTF-16 code units into the text; 0 means none. Property
// names are compared lower-cased. Malformed text never fails loudly: the parse reports whether
// it found the closing "}" and fills in what it could read.
#include <QString>
#include <QStringList>

// The blanks of a style sheet: tab, line feed, carriage return and space; and the same without
// the tab, which the readers pass over after a declaration's name and colon.
inline bool IsCssFullBlank(QChar C) {
    return C == u'\t' || C == u'\n' || C == u'\r' || C == u' ';
}
inline bool IsCssLineBlank(QChar C) {
    return C == u'\n' || C == u'\r' || C == u' ';
}

// One declaration block. The caller fills StyleStart, SearchParam, SearchValueMatch and
// Params; the parse fills the rest.
struct TStyleData {
    int StyleStart = 0;  // in: the "{" that opens the block
    int StyleEnd = 0;    // the closing "}"
    QString Style;       // the text between the braces
    QString SearchParam; // in: the lower-case name searched for; in caret mode the caret's one
    // A declaration matches only when its value begins with one of these (none: any value).
    QStringList SearchValueMatch;
    QString SearchValue;       // the trimmed value of the match
    int SearchParamStart = 0;  // the match's start, blanks before its name included
    int SearchParamLength = 0; // up to its ";" inclusive, or to the end of its value
    int SearchValueStart = 0;
    int SearchValueLength = 0;
    // The ";" of the last declaration, else its value's last character (or the final "/" of a
    // comment, or the "}" of a nested block, when those come last).
    int LastParamEnd = 0;
    // Receives "name=value" per declaration outside nested blocks; the caller's list, or none.
    QStringList* Params = nullptr;
    // The block is empty or its last declaration ends with ";" or a nested block.
    bool EndSemiColon = true;
    // The block spans more than one line (any line break).
    bool Multiline = false;
};

// Where the whole that starts at P ends (the position after it): a quoted string, a comment,
// an unquoted url() address or a "<? ?>" code island, whose ";" and braces are no CSS; P
// itself when none starts there. Every reader that looks for rules and declarations steps
// over these.
int SkipCssWhole(const QString& Text, int P);
// The "{" of the innermost CSS block open at Pos (the characters before it read with
// SkipCssWhole, a page's text from its last <style> before Pos); 0 outside a block.
int GetCssBlockStart(const QString& Text, int Pos);
// Parses the block whose "{" is at Data.StyleStart. CaretPos is a text position (caret mode:
// SearchParam becomes the name of the declaration under it) or -1 to search SearchParam. True
// when the closing "}" was found.
bool ParseStyleData(const QString& Text, TStyleData& Data, int CaretPos);
// The value of the property Name (lower case) in declaration text without braces (a style
// attribute's value); empty when absent.
QString GetStyleProperty(const QString& Style, const QString& Name);
// Sets the property Name (lower case) of declaration text without braces to Value: replaces
// its value, appends the declaration when absent, removes it when Value is empty. The result is
// trimmed.
void SetStyleProperty(QString& Style, const QString& Name, const QString& Value);
// Appends the blank-separated parts of a value ("1px solid rgb(1, 2, 3)": three parts).
void SplitCssValue(const QString& Value, QStringList& Parts);
// Appends the comma-separated items of a value, commas inside parentheses kept.
void SplitCssValueList(const QString& Value, QStringList& Items);
