/*
 * Works out what is being typed at a caret in a markup tag, a style sheet, a bare declaration list
 * or a PHP expression, and which span of text a completion would replace. The two editor entry
 * points wrap the editor's text in a TEditorText, let a scanner in the anonymous namespace fill
 * the outputs in that text's 1-based positions, then convert the starts back for the caller. The
 * other two take a plain string and need no conversion. CompletionKind goes both ways in the three
 * context functions: the value passed in is a base, and on success a small code describing the
 * surroundings of the word is added to it.
 */
#include "language/markupcontext.h"

#include "language/contextchars.h"

#include "language/codeislands.h"
#include "language/documentinsight.h"
#include "language/editortext.h"
#include "language/markuptags.h"
#include "language/stylesheet.h"
#include "language/textscan.h"

#include <algorithm>

using namespace ContextChars;

namespace {

// Tag and attribute names.
bool IsMarkupNameChar(QChar C) {
    return IsAsciiLetter(C) || IsAsciiDigit(C) || C == u'-' || C == u':';
}

// Wider than the tag name set, so that names such as "@click", "#ref" or "[value]" are read whole.
// "(" and "_" are not in it: an attribute cannot start with "(", and "data_x" ends before the "_".
bool IsMarkupAttributeChar(QChar C) {
    return IsMarkupNameChar(C) || C == u'#' || C == u'.' || C == u'@' || C == u'[' || C == u']';
}

// Parentheses belong to the set, so a backward walk takes "calc(1px" as one word, while blanks,
// commas, colons and slashes end it. Null is ruled out first, which ends a walk at a null
// character.
bool IsCssWordChar(QChar C) {
    return IsAsciiLetter(C) || IsAsciiDigit(C) ||
           (!C.isNull() && QStringView(u"#%()-.\\_").contains(C));
}

// Narrower than IsCssWordChar: without "#", "%", "." and parentheses, a walk back over a property
// name stops at characters that can occur in values or selectors but not in the name.
bool IsCssIdentifierChar(QChar C) {
    return IsAsciiLetter(C) || IsAsciiDigit(C) || C == u'-' || C == u'\\' || C == u'_';
}

// Names compared with what TokenOf returns. They share the prefix "tcss", by which CssContextAt
// recognises any style-sheet token.
const QString CssCommentToken = QStringLiteral("tcsscomment");
const QString CssStringToken = QStringLiteral("tcssstring");
const QString CssSymbolToken = QStringLiteral("tcsssymbol");

// The word range: each part is set only while it is still 0, so the first rule wins.
struct TContextWordRange {
    // References to the caller's outputs: whatever a rule has set stays there even when the scan
    // later gives up and answers false.
    int& Start;
    int& Length;
    // 0 can stand for "not set" because positions count from 1.
    void SetStart(int Value) {
        if (Start == 0)
            Start = Value;
    }
    // Setting a length of 0 leaves the length open, so a later rule can still fill it.
    void SetLength(int Value) {
        if (Length == 0)
            Length = Value;
    }
};

// The code for an attribute name whose attribute characters end before End: 0 when "=" follows
// them, 3 when a quote does (only the "=" is missing), else 1.
int HtmlAttributeNameCode(const QString& Text, int End) {
    // The rest of the name is passed first, so a caret before or inside "href" in href="x" gets
    // the same answer, 0. Blanks are not passed: "href =" gives 1.
    while (IsMarkupAttributeChar(CharAt(Text, End)))
        ++End;
    const QChar c = CharAt(Text, End);
    return c == u'=' ? 0 : IsQuote(c) ? 3 : 1;
}

// The first non-blank character from Pos on.
QChar NextNonBlankChar(const QString& Text, int Pos) {
    while (IsAllBlank(CharAt(Text, Pos)))
        ++Pos;
    return CharAt(Text, Pos);
}

// Pos (on a "(") moves past the parenthesised group; a group that a ";", "{" or "}" cuts short
// ends before that character and the blanks before it.
void SkipCssParenGroup(const QString& Text, int& Pos) {
    SkipParenGroup(Text, Pos);
    if (CharAt(Text, Pos - 1) != u')') {
        // Steps back onto the character that cut the group short, then over the blanks before it,
        // so Pos ends as the first position after the kept text. The bound keeps it within one
        // past the last character.
        Pos = std::min(Pos - 1, int(Text.size()) + 1);
        while (IsAllBlank(CharAt(Text, Pos - 1)))
            --Pos;
    }
}

// The end of a quoted value starting at Pos (the position after its closing quote); an
// unterminated one runs to the end of its line.
int HtmlQuotedValueEnd(const QString& Text, int Pos) {
    const QChar quote = CharAt(Text, Pos);
    int end = Pos;
    SkipQuoted(Text, end, quote, false);
    // The second test makes sure the quote found is not the opening one itself, as it would be for
    // a lone quote with nothing after it.
    if (CharAt(Text, end - 1) == quote && end - 1 > Pos)
        return end;
    int lineEnd = Pos + 1;
    while (lineEnd <= Text.size() && !IsLineBreak(CharAt(Text, lineEnd)))
        ++lineEnd;
    return lineEnd;
}

// Finds the tag around the caret, then walks its attributes from left to right until one of them,
// or a gap between them, holds the caret. ContextKind becomes 1 for a tag name, 2 for an attribute
// name, 3 for an attribute value, 4 for a closing tag's name and 5 for one with ">" directly after
// it. On a false answer CompletionKind keeps its value, but other outputs such as CaretText,
// TagName or LineOffset may already be filled.
bool HtmlTagContextAt(const TEditorText& ed, bool UserForced, QString& TagName, QString& CaretText,
                      QString& AttributeName, int& ContextKind, int& WordStart, int& WordLength,
                      int& LineOffset, int& CompletionKind) {
    TagName.clear();
    CaretText.clear();
    AttributeName.clear();
    ContextKind = 0;
    WordStart = 0;
    WordLength = 0;
    LineOffset = 0;
    const int base = CompletionKind;
    const QString& text = ed.Text();
    if (IsBlankText(text))
        return false;
    LineOffset = ed.CaretBeyondLineEnd();
    const int o = ed.CaretPos();
    // Both neighbours of the caret are tested, so a caret touching either end of a comment counts
    // as being in it.
    if (ed.TokenOf(o) == QLatin1String("tcomment") ||
        ed.TokenOf(o - 1) == QLatin1String("tcomment"))
        return false;
    TContextWordRange range{WordStart, WordLength};
    {
        // The character before the caret is preferred, so a caret at the end of a word still finds
        // it. In "<di|v" the caret is at 4 and the walk starts at 3: s becomes 2, e becomes 5, and
        // the word is "div". With no word character on either side s and e stay equal and the word
        // is empty.
        const int around = IsCssWordChar(CharAt(text, o - 1)) ? o - 1 : o;
        int s = around;
        while (IsCssWordChar(CharAt(text, s - 1)))
            --s;
        int e = around;
        while (IsCssWordChar(CharAt(text, e)))
            ++e;
        CaretText = text.mid(s - 1, std::max(e - s, 0)).trimmed();
    }
    // Set before the other rules, so a selection remains the range whatever is found below; the
    // context itself is still judged from the caret.
    if (ed.SelLength() > 0) {
        range.SetStart(o);
        range.SetLength(ed.SelLength());
    }
    // On a ">" the tag wanted is the one it closes, so the lookup starts one position earlier. In
    // "<|>" that position already holds the "<".
    int h = 0;
    if (CharAt(text, o) == u'>')
        h = CharAt(text, o - 1) == u'<' ? o - 1 : GetTagStartAt(text, o - 1);
    else
        h = GetTagStartAt(text, o);
    // A "<" at the caret or after it does not count: a caret just before a tag is outside it.
    if (h <= 0 || h >= o)
        return false;

    int p = h + 1;
    const bool closing = CharAt(text, p) == u'/';
    if (closing) {
        ++p;
        if (CaretText.startsWith(u'/'))
            CaretText.remove(0, 1);
    }
    const int nameStart = p;
    while (IsMarkupNameChar(CharAt(text, p)))
        ++p;
    const int nameEnd = p;
    TagName = text.mid(nameStart - 1, nameEnd - nameStart);
    // In a closing tag the range is the whole name wherever the caret stands. "</di|v>" gives kind
    // 5; "</div >" gives 4, since the ">" must follow the name directly.
    if (closing) {
        range.SetStart(nameStart);
        range.SetLength(nameEnd - nameStart);
        ContextKind = CharAt(text, nameEnd) == u'>' ? 5 : 4;
        CompletionKind = base + 4;
        return true;
    }
    // 4 when another "<" is the next thing after the name, so that nothing more of this tag
    // follows, as in "<di" with "<p>" on the next line; otherwise 1, also at the end of the text.
    auto tagNameCode = [&](int After) { return NextNonBlankChar(text, After) == u'<' ? 4 : 1; };
    // A name directly followed by "/" skips this branch and fails the blank test below, so a caret
    // in the name of "<br/>" gets no context.
    if (o <= nameEnd && CharAt(text, nameEnd) != u'/') {
        range.SetStart(nameStart);
        range.SetLength(nameEnd - nameStart);
        ContextKind = 1;
        CompletionKind = base + tagNameCode(nameEnd);
        return true;
    }
    if (!IsAllBlank(CharAt(text, nameEnd)))
        return false;

    // The attributes, up to the one at the caret.
    int q = nameEnd;
    // Each pass takes the blanks, one name and its optional value, and leaves q after them. As the
    // pieces are tested in text order, the first one that reaches the caret decides.
    for (;;) {
        const int blanks = q;
        while (IsAllBlank(CharAt(text, q)))
            ++q;
        // Both ends count: a caret right after a closing quote, or right before the next
        // attribute's name, is a place for a new attribute. The range is then empty, so nothing
        // already written is replaced.
        if (blanks <= o && o <= q) {
            // Nothing but blanks between "<" and the caret means a tag name is still missing
            // rather than an attribute. That is answered on an explicit request only, with the
            // range starting right after the "<".
            bool onlyBlanks = true;
            for (int k = h + 1; k < o; ++k)
                onlyBlanks = onlyBlanks && IsAllBlank(text[k - 1]);
            if (onlyBlanks) {
                if (!UserForced)
                    return false;
                range.SetStart(h + 1);
                ContextKind = 1;
                CompletionKind = base + tagNameCode(o);
                return true;
            }
            range.SetStart(o);
            ContextKind = 2;
            AttributeName.clear();
            CompletionKind = base + HtmlAttributeNameCode(text, o);
            return true;
        }
        const int a = q;
        while (IsMarkupAttributeChar(CharAt(text, q)))
            ++q;
        if (q == a)
            return false; // the end of the tag, or something no attribute starts with
        AttributeName = text.mid(a - 1, q - a);
        if (a <= o && o <= q) {
            range.SetStart(a);
            range.SetLength(q - a);
            ContextKind = 2;
            CompletionKind = base + HtmlAttributeNameCode(text, q);
            return true;
        }
        int r = q;
        while (IsAllBlank(CharAt(text, r)))
            ++r;
        const bool equals = CharAt(text, r) == u'=';
        if (equals) {
            ++r;
            while (IsAllBlank(CharAt(text, r)))
                ++r;
        }
        // The caret lies between the name and its value. Without a "=" it must be short of r: at r
        // it stands before the next attribute, and the next pass answers that as an attribute
        // name.
        if (q < o && o <= r && (equals || o < r)) {
            range.SetStart(o);
            // Looks back over blanks for the "=": with the caret after it, as in "href= |", the
            // code is 2; before it, or without one, the code is 1.
            int k = o - 1;
            while (k > q && IsAllBlank(CharAt(text, k)))
                --k;
            ContextKind = 3;
            CompletionKind = base + (CharAt(text, k) == u'=' ? 2 : 1);
            return true;
        }
        if (!equals)
            continue; // an attribute without a value
        const QChar v = CharAt(text, r);
        if (IsQuote(v)) {
            const int end = HtmlQuotedValueEnd(text, r);
            // A caret at end is already past the closing quote, so the next pass takes it as a
            // place for a new attribute.
            if (o >= end) {
                q = end;
                continue;
            }
            ContextKind = 3;
            const int valueStart = r + 1;
            // The closing quote is kept out of the replaceable range; an unterminated value is
            // usable up to the end of its line.
            const int valueEnd = CharAt(text, end - 1) == v ? end - 1 : end;
            if (AttributeName.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0) {
                // One class of the list: the blank-free word at the caret, so that the class
                // chosen takes the place of what was typed of it and the others stay; inside
                // the value's quotes it goes in bare (code 0), as any other value's word does.
                int s = o;
                while (s > valueStart && !IsAllBlank(CharAt(text, s - 1)))
                    --s;
                int e = o;
                while (e < valueEnd && !IsAllBlank(CharAt(text, e)))
                    ++e;
                CaretText = text.mid(s - 1, e - s);
                range.SetStart(s);
                range.SetLength(e - s);
                CompletionKind = base;
            } else {
                // Values other than class lists are replaced by the run of name characters at the
                // caret: in src="img/lo|go.png" that is "logo". If the character before the caret
                // is no such character, the run starts at the caret, and it may be empty.
                auto runChar = [](QChar C) { return IsMarkupNameChar(C) || C == u'_'; };
                int s = o - 1;
                while (s > valueStart && runChar(CharAt(text, s - 1)))
                    --s;
                if (!runChar(CharAt(text, s)))
                    s = o;
                int e = std::max(s, o);
                while (e < valueEnd && runChar(CharAt(text, e)))
                    ++e;
                CaretText = text.mid(s - 1, e - s);
                range.SetStart(s);
                range.SetLength(e - s);
                CompletionKind = base;
            }
            return true;
        }
        int e = r;
        while (IsCssWordChar(CharAt(text, e)))
            ++e;
        if (e == r && v != u'>')
            return false;
        // A caret at the end of an unquoted value still belongs to it when ">" follows, as in "<a
        // href=x|>". Before a blank it goes on to the next pass, as a place for a new attribute.
        if (e < o || (e == o && CharAt(text, o) != u'>')) {
            q = e;
            continue;
        }
        // The value as written is replaced by the quoted pick: a range empty at its start put
        // the pick in front of it, and the value stood twice.
        range.SetStart(r);
        range.SetLength(e - r);
        ContextKind = 3;
        CompletionKind = base + 2;
        return true;
    }
}

// Works in stages: the word at the caret, a surrounding "var(", the token at the caret, the part
// of the declaration it belongs to, and lastly the text behind the word, which picks the code.
// ContextKind becomes 1 for a property name or a place for one and 2 for a value, where Property
// holds the name before the ":". The token names decide how characters are read, so the result
// depends on the highlighting as well as on the text.
bool CssContextAt(const TEditorText& ed, bool UserForced, QString& Property, QString& CaretText,
                  QString& VarName, bool& InVar, int& VarStart, int& VarLength, int& ContextKind,
                  int& WordStart, int& WordLength, int& LineOffset, int& CompletionKind) {
    Property.clear();
    CaretText.clear();
    VarName.clear();
    InVar = false;
    VarStart = 0;
    VarLength = 0;
    ContextKind = 0;
    WordStart = 0;
    WordLength = 0;
    LineOffset = 0;
    const int base = CompletionKind;
    const QString& text = ed.Text();
    const int n = int(text.size());
    // Set before the blank test, so a blank text reports it too, unlike in HtmlTagContextAt.
    LineOffset = ed.CaretBeyondLineEnd();
    if (IsBlankText(text))
        return false;
    const int o = ed.CaretPos();

    // The word at the caret, a call's parentheses with it.
    {
        const int around = IsCssWordChar(CharAt(text, o - 1)) ? o - 1 : o;
        int s = around;
        while (IsCssWordChar(CharAt(text, s - 1)))
            --s;
        int e = around;
        // Stops at the "(" so that the whole group can be added, blanks and commas included: a
        // caret in the name of "rgb(1, 2)" yields the complete call.
        while (IsCssWordChar(CharAt(text, e)) && CharAt(text, e) != u'(')
            ++e;
        if (CharAt(text, e) == u'(')
            SkipCssParenGroup(text, e);
        CaretText = text.mid(s - 1, std::max(std::min(e, n + 1) - s, 0)).trimmed();
    }
    // A custom property being written inside "var(".
    {
        auto varChar = [](QChar C) {
            return IsAsciiLetter(C) || IsAsciiDigit(C) || C == u'-' || C == u'_';
        };
        int p = varChar(CharAt(text, o - 1)) || CharAt(text, o - 1) == u'(' ? o - 1 : o;
        while (p >= 1 &&
               (IsAllBlank(CharAt(text, p)) || varChar(CharAt(text, p)) || CharAt(text, p) == u'('))
            --p;
        // Position p as a 0-based index is the character after the one that stopped the walk. For
        // "a:var(--x" with the caret at 10 the walk stops at the ":" in 2, "var(" is found at
        // index 2, its "(" at 6 lies before the caret, VarStart is 7 and VarName "--x".
        const qsizetype at = text.indexOf(QLatin1String("var("), std::max(p, 0));
        // The "(" must lie before the caret. What is set here stays set even if the function
        // answers false further down.
        if (at >= 0 && at + 4 <= o - 1) {
            InVar = true;
            int k = int(at) + 5;
            while (IsAllBlank(CharAt(text, k)))
                ++k;
            VarStart = k;
            while (varChar(CharAt(text, k)))
                ++k;
            VarName = text.mid(VarStart - 1, k - VarStart);
            VarLength = int(VarName.size());
        }
    }
    if (!UserForced && CharAt(text, o - 1) == u';')
        return false;

    TContextWordRange range{WordStart, WordLength};
    int p = o;
    if (ed.SelLength() > 0) {
        range.SetStart(o);
        range.SetLength(ed.SelLength());
    } else {
        // The word the caret ends is examined also when a ";" or ")" follows it directly.
        const bool wordBefore = IsCssWordChar(CharAt(text, o - 1));
        const bool wordAfter = IsCssWordChar(CharAt(text, o));
        // With no word on either side the range is empty at the caret, and the later SetStart
        // calls cannot move it; only the string case assigns WordStart directly.
        if (!wordBefore && !wordAfter)
            range.SetStart(o);
        if (wordBefore && !wordAfter)
            p = o - 1;
    }

    // The style-sheet token there.
    QString token = ed.TokenOf(p);
    if (!token.startsWith(QLatin1String("tcss"))) {
        QString found;
        bool onlyNone = true;
        // Steps back over at most six positions, through "tnone" tokens alone. A direct neighbour
        // passes on its own token; one further away counts as a plain symbol, so the caret is
        // treated as standing between parts. If nothing but "tnone" was met, an explicit request
        // is still answered.
        for (int k = 1; k <= 6 && p - k >= 1; ++k) {
            const QString t = ed.TokenOf(p - k);
            if (t.startsWith(QLatin1String("tcss"))) {
                found = k == 1 ? t : CssSymbolToken;
                onlyNone = false;
                break;
            }
            if (t != QLatin1String("tnone")) {
                onlyNone = false;
                break;
            }
        }
        if (found.isEmpty() && onlyNone && UserForced)
            found = CssSymbolToken;
        token = found;
    }
    if (token.isEmpty() || token == CssCommentToken)
        return false;

    // Whether a property name ends before From (a ":" there passed over) with only blanks and
    // comments between it and the ";" or "{" before it; the range starts at that name.
    auto propertyName = [&](int From, QString& Run) {
        int k = From;
        if (CharAt(text, k) == u':')
            --k;
        while (k >= 1 && IsAllBlank(CharAt(text, k)))
            --k;
        const int runEnd = k;
        while (k >= 1 && IsCssIdentifierChar(CharAt(text, k)))
            --k;
        const int runStart = k + 1;
        // Set before the check below and kept when it fails. With the caret after "red" in
        // "a{color: red" the run is "red" and the answer is false, but the value search then goes
        // on with its start already at "red".
        range.SetStart(runStart);
        for (;;) {
            while (k >= 1 && IsAllBlank(CharAt(text, k)))
                --k;
            if (k >= 1 && ed.TokenOf(k, true) == CssCommentToken) {
                while (k >= 1 && ed.TokenOf(k, true) == CssCommentToken)
                    --k;
                continue;
            }
            break;
        }
        if (CharAt(text, k) != u';' && CharAt(text, k) != u'{')
            return false;
        Run = text.mid(runStart - 1, runEnd - runStart + 1);
        return true;
    };

    // The tests run in this order and the first success decides. Name, AfterColon and
    // NewDeclaration start from the token at p; Value is tried last, by walking back to a ":".
    enum { None, Name, AfterColon, NewDeclaration, Value } found = None;
    QString run;
    if (token == QLatin1String("tcssproperty") || token == QLatin1String("tcssresword")) {
        if (propertyName(p, run)) {
            found = Name;
            CaretText = run;
        }
    } else if (token == CssSymbolToken && CharAt(text, p) == u':') {
        // The character at p is the ":" itself, as in "color |:", so the caret belongs to the name
        // before it and not to a value.
        if (propertyName(p, run)) {
            found = AfterColon;
            CaretText = run;
        }
    }
    const bool bracket = token == QLatin1String("tcssbracket");
    if (found == None && ((token == CssSymbolToken && IsAllBlank(CharAt(text, p))) || bracket ||
                          (token == CssSymbolToken && CharAt(text, p) == u';'))) {
        // From a bracket or ";" the walk starts one earlier, so that the character at p does not
        // stop it. In "a{color:red; |}" it goes from the "}" over the blank to the ";", which
        // makes this a new declaration. A ":" on the way stops it and leaves the case to the value
        // search.
        int k = bracket || CharAt(text, p) == u';' ? p - 1 : p;
        while (k >= 1 && (IsAllBlank(CharAt(text, k)) || IsCssIdentifierChar(CharAt(text, k)) ||
                          ed.TokenOf(k, true) == CssCommentToken))
            --k;
        if (CharAt(text, k) == u';' || CharAt(text, k) == u'{') {
            found = NewDeclaration;
            range.SetStart(o);
        }
    }
    if (found == None) {
        // A value: back from P to the ":" after its property.
        int k = p;
        bool inString = ed.TokenOf(p, true) == CssStringToken;
        bool caretAtQuote = false;
        // A caret just before a string is outside it, although the token at p is already the
        // string's; clearing inString keeps the walk from treating an earlier string as the one at
        // the caret.
        if (inString && ed.TokenOf(p - 1, true) != CssStringToken) {
            range.SetStart(p); // just before the opening quote
            caretAtQuote = true;
            inString = false;
        } else if (IsQuote(CharAt(text, p - 1)) && ed.TokenOf(p - 1, true) == CssStringToken &&
                   (IsAllBlank(CharAt(text, p)) ||
                    QStringView(u",/;}").contains(CharAt(text, p)))) {
            k = p - 1; // just after the closing quote: into the string
            caretAtQuote = true;
            inString = true;
        } else if (inString && !IsCssWordChar(CharAt(text, p - 1))) {
            range.SetStart(p);
        }
        // The first blank met fixes the start of the word; later blanks are passed, since from
        // then on the search is after the ":" alone.
        bool blanksStop = true;
        while (found == None) {
            int j = k - 1;
            while (j >= 1) {
                const QChar c = CharAt(text, j);
                if ((blanksStop && IsAllBlank(c)) || IsQuote(c) || c == u':' || c == u';' ||
                    c == u'{' || c == u'}')
                    break;
                --j;
            }
            if (j < 1)
                return false;
            const QChar c = CharAt(text, j);
            const QString t = ed.TokenOf(j, true);
            if (t == CssCommentToken) {
                while (j >= 1 && ed.TokenOf(j, true) == CssCommentToken)
                    --j;
                // The next step starts at k - 1, which is the character just before the comment.
                k = j + 1;
                continue;
            }
            if (IsAllBlank(c)) {
                blanksStop = false;
                range.SetStart(j + 1);
                k = j;
                continue;
            }
            if (IsQuote(c) && t == CssStringToken) {
                if (inString) {
                    // The opening quote of the string the caret is in: the range is the string.
                    int close = j;
                    SkipQuotedEscaped(text, close, c);
                    const int end =
                        CharAt(text, close - 1) == c && close - 1 > j ? close - 1 : close;
                    // In a{content:"ab"} the quotes are at 11 and 14. A caret between them gives
                    // start 12 and length 2, the bare text; a caret right after the closing quote
                    // gives start 11 and length 4, quotes included.
                    const int from = caretAtQuote ? j : j + 1;
                    const int to = caretAtQuote ? std::min(end + 1, n + 1) : end;
                    // Assigned directly, past the first-rule-wins setters, because the string
                    // replaces any start chosen earlier.
                    WordStart = from;
                    WordLength = to - from;
                    CaretText = text.mid(j, end - j - 1).trimmed();
                    inString = false;
                    k = j;
                    continue;
                }
                // The closing quote of an earlier string: over it.
                range.SetStart(j + 1);
                int open = j - 1;
                while (open >= 1 && !(CharAt(text, open) == c && CharAt(text, open - 1) != u'\\'))
                    --open;
                // The walk resumes before the opening quote, so a ":" or ";" inside the string is
                // not taken for the declaration's own.
                k = std::max(open, 1);
                continue;
            }
            if (c == u':') {
                // A ":" that is itself part of a value does not end the search.
                if (t == QLatin1String("tcssvalue")) {
                    k = j;
                    continue;
                }
                range.SetStart(j + 1);
                if (propertyName(j, run)) {
                    found = Value;
                    Property = run;
                    break;
                }
                // This ":" follows no property name, as in the selector "a:hover", so the search
                // goes on to the left and fails if it meets ";", a brace or the start of the text
                // first.
                k = j;
                continue;
            }
            if (c == u'}' || c == u';' || c == u'{')
                return false;
            range.SetStart(j + 1);
            k = j;
        }
    }

    // The end of the word and what comes after it.
    ContextKind = found == Value ? 2 : 1;
    // With a selection, what follows is judged from its end; otherwise from the start of the word.
    const int from = ed.SelLength() > 0 ? o + ed.SelLength() : WordStart;
    auto wordStop = [](QChar C) {
        return C.isNull() || IsAllBlank(C) || IsQuote(C) || QStringView(u"(),/:;{}").contains(C);
    };
    int e = std::max(from, 1);
    while (e <= n && !wordStop(CharAt(text, e)))
        ++e;
    if (CharAt(text, e) == u'(')
        SkipCssParenGroup(text, e);
    e = std::min(e, n + 1);
    range.SetLength(e - WordStart);
    // Finds the first character behind the word that tells how the declaration goes on. Blanks,
    // tabs and comments are passed; anything else that is no mark sets wordBetween. At the end of
    // the text mark stays null, which counts as a line end.
    int m = e;
    bool wordBetween = false;
    QChar mark;
    while (m <= n) {
        const QChar c = CharAt(text, m);
        if (c == u' ' || c == u'\t') {
            ++m;
        } else if (c == u'/' && CharAt(text, m + 1) == u'*') {
            const qsizetype close = text.indexOf(QLatin1String("*/"), m + 1);
            m = close < 0 ? n + 1 : int(close) + 3;
        } else if (IsLineBreak(c) || IsQuote(c) || QStringView(u"()/:;{}").contains(c)) {
            mark = c;
            break;
        } else {
            wordBetween = true;
            ++m;
        }
    }
    const bool lineEnd = mark.isNull() || IsLineBreak(mark) || mark == u'}';
    int code = 2;
    switch (found) {
    case Name:
        // "colo;" gives 3, "color:" gives 2 as the ":" is directly behind, "color :" gives 0, and
        // a name with nothing else on its line gives 0 too. Other followers keep 2.
        if (mark == u';')
            code = 3;
        else if (mark == u':')
            code = m == e ? 2 : 0;
        else if (lineEnd && !wordBetween)
            code = 0;
        break;
    case AfterColon:
        code = 2;
        break;
    case NewDeclaration:
        if (lineEnd || (mark == u':' && m != e))
            code = 0;
        else if (mark == u';')
            code = 3;
        break;
    case Value:
        // A value that ends its line or stands before "}" gives 1; one followed by ";" or by
        // another word gives 2.
        code = (mark == u':' || lineEnd) && !wordBetween ? 1 : 2;
        break;
    case None:
        return false;
    }
    if (e > n && IsQuote(CharAt(text, WordStart))) {
        int w = o;
        while (IsCssWordChar(CharAt(text, w)))
            ++w;
        WordLength = w - WordStart;
    }
    CompletionKind = base + code;
    return true;
}

} // namespace

bool GetHtmlTagContext(const TEasyTextAccess& Editor, bool UserForced, QString& TagName,
                       QString& CaretText, QString& AttributeName, int& ContextKind, int& WordStart,
                       int& WordLength, int& LineOffset, int& CompletionKind) {
    const TEditorText ed(Editor, InsightSpan(Editor));
    const bool found =
        HtmlTagContextAt(ed, UserForced, TagName, CaretText, AttributeName, ContextKind, WordStart,
                         WordLength, LineOffset, CompletionKind);
    // 0 means that no start was set and is passed on as it is. The conversion also runs after a
    // false answer, since a start may have been set by then.
    if (WordStart > 0)
        WordStart = ed.ToWhole(WordStart);
    return found;
}

bool GetCssCompletionContext(const TEasyTextAccess& Editor, bool UserForced, QString& Property,
                             QString& CaretText, QString& VarName, bool& InVar, int& VarStart,
                             int& VarLength, int& ContextKind, int& WordStart, int& WordLength,
                             int& LineOffset, int& CompletionKind) {
    const TEditorText ed(Editor, InsightSpan(Editor));
    const bool found =
        CssContextAt(ed, UserForced, Property, CaretText, VarName, InVar, VarStart, VarLength,
                     ContextKind, WordStart, WordLength, LineOffset, CompletionKind);
    if (WordStart > 0)
        WordStart = ed.ToWhole(WordStart);
    if (VarStart > 0)
        VarStart = ed.ToWhole(VarStart);
    return found;
}

// Reads a list of declarations in which ":" and ";" are the only separators; braces, comments and
// strings have no meaning here. The nearest separator to the left of the word decides: a ":" makes
// it a value (kind 2), a ";" or the start of the text a property name (kind 1).
bool GetCssDeclarationContext(const QString& Text, int Offset, QString& Property, QString& Word,
                              int& CompletionKind, int& WordLength, int& WordStart,
                              int& ContextKind) {
    // WordLength is read here before it is reset, so the value the caller passes in matters: an
    // Offset equal to it answers false and leaves the outputs untouched.
    if (Offset == 0 || Offset == WordLength)
        return false;
    const int base = CompletionKind;
    Property.clear();
    Word.clear();
    WordStart = Offset;
    WordLength = 0;
    ContextKind = 0;
    int code = 2;
    int pos = Offset;
    int wordEnd = Offset;
    bool colonAfterWord = false;
    if (IsCssWordChar(CharAt(Text, Offset)) || IsCssWordChar(CharAt(Text, Offset - 1))) {
        // For "color:red;" with Offset 9 the walk starts at 8 and gives s = 7, e = 10 and the word
        // "red". The search for a separator then starts at 6, finds the ":" there, and Property
        // becomes "color".
        const int around = IsCssWordChar(CharAt(Text, Offset - 1)) ? Offset - 1 : Offset;
        int s = around;
        while (IsCssWordChar(CharAt(Text, s - 1)))
            --s;
        int e = around;
        while (IsCssWordChar(CharAt(Text, e)))
            ++e;
        WordStart = s;
        WordLength = e - s;
        Word = Text.mid(s - 1, e - s);
        colonAfterWord = CharAt(Text, e) == u':';
        pos = s - 1;
        wordEnd = e;
    } else if (CharAt(Text, Offset) == u':' || CharAt(Text, Offset) == u';') {
        // Steps off the separator at the caret, so that the search finds the one before it.
        pos = Offset - 1;
    }
    int j = std::min(pos, int(Text.size()));
    while (j >= 1 && CharAt(Text, j) != u':' && CharAt(Text, j) != u';')
        --j;
    if (j < 1 || CharAt(Text, j) == u';') {
        ContextKind = 1;
        // 3 when no ":" comes before the next ";" or the end of the text, 2 when the name already
        // has its ":".
        code = 3;
        for (int k = wordEnd; k <= Text.size(); ++k) {
            if (CharAt(Text, k) == u';')
                break;
            if (CharAt(Text, k) == u':') {
                code = 2;
                break;
            }
        }
    } else {
        ContextKind = 2;
        int k = j - 1;
        while (k >= 1 && IsAllBlank(CharAt(Text, k)))
            --k;
        const int end = k;
        while (k >= 1 && IsCssIdentifierChar(CharAt(Text, k)))
            --k;
        // k is the position before the name, which as a 0-based index is the name's first
        // character.
        Property = Text.mid(k, end - k);
        // A word after a ":" that has a ":" of its own, as in "color: width:1px", is the next
        // declaration's name. The length 0 keeps it from being replaced; Word and WordStart still
        // describe it.
        if (colonAfterWord) {
            WordLength = 0;
            code = 1;
        }
    }
    CompletionKind = base + code;
    return true;
}

// Goes left from Pos over names and "->" to the "$", then right over further "->name" parts and
// literal "[...]" keys, so the result can reach beyond Pos: for "$a->b['x']" with Pos 2 it is the
// whole text. It is empty when Pos is out of range or no "$" is reached.
void GetPhpVariableBefore(const QString& Text, int Pos, QString& Expression) {
    Expression.clear();
    if (Pos < 1 || Pos > Text.size())
        return;
    auto identifier = [](QChar C) { return IsAsciiLetter(C) || IsAsciiDigit(C) || C == u'_'; };
    int p = Pos;
    for (;;) {
        while (p >= 1 && identifier(CharAt(Text, p)))
            --p;
        // A name must stand before the "->". From "c" in "$a['x']->c" the walk stops behind the
        // "]", finds no "$" and the result stays empty.
        if (CharAt(Text, p) == u'>' && CharAt(Text, p - 1) == u'-' &&
            identifier(CharAt(Text, p - 2))) {
            p -= 2;
            continue;
        }
        break;
    }
    if (CharAt(Text, p) != u'$')
        return;
    int e = p + 1;
    while (identifier(CharAt(Text, e)))
        ++e;
    for (;;) {
        if (CharAt(Text, e) == u'-' && CharAt(Text, e + 1) == u'>' &&
            identifier(CharAt(Text, e + 2))) {
            e += 2;
            while (identifier(CharAt(Text, e)))
                ++e;
            continue;
        }
        if (CharAt(Text, e) != u'[')
            break;
        int k = e + 1;
        const QChar c = CharAt(Text, k);
        if (IsQuote(c)) {
            ++k;
            while (k <= Text.size() && CharAt(Text, k) != c)
                ++k;
            if (CharAt(Text, k) != c)
                break;
            ++k;
        } else if (IsAsciiDigit(c)) {
            while (IsAsciiDigit(CharAt(Text, k)) || CharAt(Text, k) == u'.')
                ++k;
        } else if (c == u'$') {
            break; // a variable key ends the expression before the "["
        } else {
            ++e; // any other key: the expression ends after the "["
            break;
        }
        // e moves on only after a complete literal key with its "]"; in "$a['x'.$b]" it has not
        // moved, and the expression ends before the "[" as "$a".
        if (CharAt(Text, k) != u']')
            break;
        e = k + 1;
    }
    Expression = Text.mid(p - 1, e - p);
}
