#pragma once
// JSX inside JavaScript text: whether a "<" starts a JSX opening tag, a closing tag or a whole
// element, and where the elements of a script lie. The highlighter asks at a "<" whether a tag
// starts there, the lint run blanks out the elements it lists, the script parser steps over an
// element. A small scanner that builds no tree: each call scans once and keeps nothing.
//
// What it takes for JSX: a tag name is a letter followed by letters, digits, "$", "-" and "_"
// (so <Foo.Bar>, <svg:rect> and the fragment <> are no tags); a tag named "script" in any case
// is never JSX; an attribute is a name, optionally "=" and a quoted string, an element or a
// braced expression, with no blanks around the "="; "{...}" spreads; "/" must be followed
// directly by ">"; a closing tag is "</name>" with nothing in between and is not compared with
// the opening tag's name. Braced expressions are read as code: strings (a backquoted one as a
// plain string), comments, regular expressions where one may start (after one of
// "!%&(*;=>[^|~", or a "{" inside the expression; blanks and line breaks between them make no
// difference), and elements at a "<" where an expression may start (ElementMayStartAfter); a
// "<" after a name, a number, ")" or "]" is the less-than operator. A NUL character ends the
// text as its end does.
//
// Bounds: a check never nests more than MaxNesting elements inside one another (the scan
// recurses through them, so this bounds its stack) and never reads more than its share of
// characters (a character read again after a step back counts again): MaxTagReads for a tag
// check, MaxElementReads for a whole element and for each element the listing tries. A check
// that reaches either bound answers false. So a "<" deep inside a text, where the highlighter
// asks, costs at most MaxTagReads however far the text goes on, and an element nested deeper
// than MaxNesting costs a listing about MaxNesting opening tags per "<" before it gives up.
// Within one scan every "<" tried is read once: its answer is remembered, so an element met
// again (after the element around it turned out unclosed) is neither read nor listed twice.
//
// Positions handed in and out are 1-based indexes of UTF-16 code units.
#include <QHash>
#include <QList>
#include <QStringView>

#include <limits>

// One JSX element found by ListJsxTags.
struct TJsxTagMarker {
    qint32 Start = 0;  // 1-based, counted from where the listing began (1 is that position)
    qint32 Length = 0; // from the element's "<" up to and including the ">" that ends it
    bool operator==(const TJsxTagMarker& Other) const = default;
};
using TJsxTagMarkers = QList<TJsxTagMarker>;

class TJsxParser {
public:
    // Elements nested in one another that one check follows.
    static constexpr int MaxNesting = 64;
    // Characters an opening or closing tag check may read.
    static constexpr qint64 MaxTagReads = 16 * 1024;
    // Characters a whole-element check, or one element the listing tries, may read.
    static constexpr qint64 MaxElementReads = 4 * 1024 * 1024;

    // A JSX opening tag starts at AP[0] (the view runs to the end of the text); IsSelfClosing
    // is set to whether it ends with "/>" (left as it was when no tag starts there).
    static bool CheckJsxOpeningTag(QStringView AP, bool& IsSelfClosing);
    // The same; when no whole tag starts there, OpenAtEnd tells whether the text ends inside
    // one: a tag name, and what follows it reads as the tag's attributes until the text runs
    // out (a tag that goes on past the line the highlighter hands over).
    static bool CheckJsxOpeningTag(QStringView AP, bool& IsSelfClosing, bool& OpenAtEnd);
    // A JSX closing tag starts at AP[0].
    static bool CheckJsxClosingTag(QStringView AP);
    // A whole JSX element starts at AP[0].
    static bool CheckJsxFullTag(QStringView AP);
    // A whole element starts at S[APos] (1-based); APos then moves to the first position after
    // it.
    static bool CheckJsxFullTagString(QStringView S, int& APos);
    // An opening tag starts at S[APos]; APos then moves past it.
    static bool CheckJsxOpeningTagString(QStringView S, int& APos, bool& IsSelfClosing);
    // Scans S as code from APos to its end (or until more than 10,000 unmatched "}" ended it):
    // Markers become every element found, inner elements before the element holding them, and
    // APos where the scan stopped. True for any non-empty S.
    // The string forms answer false, and change nothing, for an empty S or an APos outside
    // 1 .. S.size() + 1.
    static bool ListJsxTags(QStringView S, int& APos, TJsxTagMarkers& Markers);

    // Whether a "<" right after Before (the code before it, as much as the caller has) can
    // start an element, as it can wherever an expression may start: at the start of the text,
    // after an operator or punctuation ("(", "[", "{", "}", ",", ";", "=", "=>", "?", ":",
    // "&&", "||", "!", a single "+" or "-"), and after a keyword that an expression follows
    // (`return`, `typeof`, `case`, `else`, `yield`, `await`, ...). Not after a name, a number,
    // `this`, a string or template, ")", "]", "++" or "--", where "<" compares, nor right after
    // another "<" ("<<"). Blanks, line breaks and block comments before the "<" are passed
    // over; only the last LookBack characters of Before are looked at.
    static bool ElementMayStartAfter(QStringView Before);
    static constexpr qsizetype LookBack = 4096;

    // The characters the scans of the calling thread have read so far (tests, benchmarks).
    static qint64 ThreadReads();

private:
    TJsxParser(QStringView Text, qint64 ReadLimit);
    ~TJsxParser();
    TJsxParser(const TJsxParser&) = delete;
    TJsxParser& operator=(const TJsxParser&) = delete;

    // Every reader asks here before it looks at a character, so this is where the share of
    // characters runs out: from then on nothing is readable and the check fails.
    bool CanRead(qsizetype P) {
        if (FAborted)
            return false;
        if (P >= FText.size() || FText[P].unicode() == 0) {
            FReachedEnd = true;
            return false;
        }
        if (++FReads > FReadsAllowed) {
            FAborted = true;
            return false;
        }
        return true;
    }
    bool IsAt(qsizetype P, char16_t C) { return CanRead(P) && FText[P] == C; }
    bool SkipWhitespace(qsizetype& P);
    bool ReadChar(qsizetype& P, char16_t C);
    bool ReadName(qsizetype& P, bool Attribute);
    bool ReadTagName(qsizetype& P);
    bool ReadDelimited(qsizetype& P, char16_t Quote);
    bool ReadStringLiteral(qsizetype& P, bool AllowBacktick);
    bool ReadRegexLiteral(qsizetype& P);
    bool ScanCode(qsizetype& P, int Depth, bool NoOpenBrace);
    bool ReadAttributeValue(qsizetype& P);
    void ReadAttributes(qsizetype& P);
    bool ReadOpeningTag(qsizetype& P, bool& IsSelfClosing);
    bool ReadClosingTag(qsizetype& P);
    bool ReadElement(qsizetype& P);
    void ReadChildren(qsizetype& P);
    bool ReadFragment(qsizetype& P);
    bool TryElement(qsizetype& P);

    QStringView FText;           // the whole text; its end is the first character not to read
    qsizetype FBufferStart = -1; // where marker starts are counted from; -1: none recorded
    qint64 FReads = 0;           // characters read so far
    qint64 FReadLimit;           // for each check, or each element the listing tries
    qint64 FReadsAllowed = std::numeric_limits<qint64>::max(); // FReads may not go beyond
    bool FAborted = false;    // a bound was reached: the check answers false
    bool FReachedEnd = false; // a reader asked for a character beyond the text's end
    bool FListing = false;    // ListJsxTags: each element tried at the top gets a share
    int FNesting = 0;         // elements open
    QHash<qsizetype, qsizetype> FElementEnds; // per "<" tried: the element's end, -1 for none
    TJsxTagMarkers JsxTags;
};
