#include "language/jsxparser.h"

#include "language/textscan.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

thread_local qint64 ThreadReadCount = 0;

// Runs of blanks longer than this are not passed over in one step.
constexpr qsizetype MaxWhitespaceRun = 100000;
// Characters of a name after its first one.
constexpr qsizetype MaxNameRest = 500;
// Unmatched "}" after which the listing stops.
constexpr int ListingBraceDepth = 10000;

// The character sets, as tests: they run for every character a check reads.
bool IsWhitespace(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r';
}

bool IsLetter(char16_t C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

bool IsAttributeExtra(char16_t C) {
    return C == u'#' || C == u'.' || C == u':' || C == u'@' || C == u'[' || C == u']';
}

bool IsNameStart(QChar C, bool Attribute) {
    return IsLetter(C.unicode()) || (Attribute && IsAttributeExtra(C.unicode()));
}

bool IsNameRest(QChar C, bool Attribute) {
    const char16_t c = C.unicode();
    return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'$' || c == u'-' || c == u'_' ||
           (Attribute && IsAttributeExtra(c));
}

// After these a "/" starts a regular expression rather than a division.
const TTextCharSet& RegexAllowing() {
    static const TTextCharSet set("!%&(*;=>[^|~");
    return set;
}

bool IsQuote(QChar C, bool AllowBacktick) {
    return C == u'"' || C == u'\'' || (AllowBacktick && C == u'`');
}

// The characters of names, keywords and numbers in code.
bool IsCodeWordChar(QChar C) {
    const char16_t c = C.unicode();
    return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' ||
           (c >= 0x80 && C.isLetterOrNumber());
}

// Keywords after which an expression, and so an element, may follow ("return <a/>").
bool IsExpressionKeyword(QStringView Word) {
    static constexpr QStringView words[] = {
        u"return", u"typeof", u"instanceof", u"in",   u"of",    u"new",   u"delete",  u"void",
        u"throw",  u"case",   u"do",         u"else", u"yield", u"await", u"default", u"extends"};
    return Word.size() <= 10 &&
           std::find(std::begin(words), std::end(words), Word) != std::end(words);
}

// What a token of code lets follow it: an expression (true), or an operator, where "<" is
// the less-than operator (false). Word: a name, keyword or number; AfterDot: it follows ".",
// so it is a property name and never a keyword.
bool ExpressionMayFollowWord(QStringView Word, bool AfterDot) {
    return !AfterDot && IsExpressionKeyword(Word);
}

// The same after a character that is not part of a word; Before: the character before it.
bool ExpressionMayFollowChar(QChar C, QChar Before) {
    switch (C.unicode()) {
    case u')':
    case u']':
    case u'"':
    case u'\'':
    case u'`':
    case u'.':
        return false;
    case u'+':
    case u'-':
        return Before != C; // "a++ < b"
    default:
        return true;
    }
}

} // namespace

TJsxParser::TJsxParser(QStringView Text, qint64 ReadLimit)
    : FText(Text), FReadLimit(ReadLimit), FReadsAllowed(ReadLimit) {}

TJsxParser::~TJsxParser() {
    ThreadReadCount += FReads;
}

qint64 TJsxParser::ThreadReads() {
    return ThreadReadCount;
}

bool TJsxParser::SkipWhitespace(qsizetype& P) {
    qsizetype n = 0;
    while (n < MaxWhitespaceRun && CanRead(P + n) && IsWhitespace(FText[P + n]))
        ++n;
    P += n;
    return n > 0;
}

bool TJsxParser::ReadChar(qsizetype& P, char16_t C) {
    if (!IsAt(P, C))
        return false;
    ++P;
    return true;
}

bool TJsxParser::ReadName(qsizetype& P, bool Attribute) {
    if (!CanRead(P) || !IsNameStart(FText[P], Attribute))
        return false;
    qsizetype q = P + 1;
    for (qsizetype n = 0; n < MaxNameRest && CanRead(q) && IsNameRest(FText[q], Attribute); ++n)
        ++q;
    P = q;
    return true;
}

// A tag's name; a script element is markup, never JSX.
bool TJsxParser::ReadTagName(qsizetype& P) {
    qsizetype q = P;
    if (!ReadName(q, false))
        return false;
    if (q - P == 6 && FText.sliced(P, 6).compare(u"script", Qt::CaseInsensitive) == 0)
        return false;
    P = q;
    return true;
}

// From the opening Quote at P to the one that closes it, a backslash escaping the character
// after it. Fails, leaving P, when the text ends first.
bool TJsxParser::ReadDelimited(qsizetype& P, char16_t Quote) {
    qsizetype q = P + 1;
    for (;;) {
        while (CanRead(q) && FText[q] != Quote && FText[q] != u'\\')
            ++q;
        if (!CanRead(q))
            return false;
        if (FText[q] == Quote) {
            P = q + 1;
            return true;
        }
        ++q; // the backslash
        if (!CanRead(q))
            return false;
        ++q;
    }
}

bool TJsxParser::ReadStringLiteral(qsizetype& P, bool AllowBacktick) {
    if (!CanRead(P) || !IsQuote(FText[P], AllowBacktick))
        return false;
    return ReadDelimited(P, FText[P].unicode());
}

// Flags after the closing "/" are left to the code scan.
bool TJsxParser::ReadRegexLiteral(qsizetype& P) {
    return IsAt(P, u'/') && ReadDelimited(P, u'/');
}

// JavaScript code up to the "}" that makes Depth negative (consumed), or to the end of the
// text; at P a "{" that is consumed first, unless NoOpenBrace. Braces are counted, not
// recursed into, so any number of them costs no stack.
bool TJsxParser::ScanCode(qsizetype& P, int Depth, bool NoOpenBrace) {
    if (!NoOpenBrace && !ReadChar(P, u'{'))
        return false;
    bool regexAllowed = false;
    // An element may start at a "<" only where an expression may; blanks and comments keep it.
    bool elementAllowed = true;
    bool afterDot = false; // the last code read, blanks and comments aside, is a "."
    while (Depth >= 0 && CanRead(P)) {
        const qsizetype step = P;
        const QChar c = FText[P];
        if (IsCodeWordChar(c)) {
            qsizetype q = P + 1;
            while (CanRead(q) && IsCodeWordChar(FText[q]))
                ++q;
            elementAllowed = ExpressionMayFollowWord(FText.sliced(P, q - P), afterDot);
            regexAllowed = false;
            afterDot = false;
            P = q;
            continue;
        }
        bool code = true; // neither blanks nor a comment
        if (c == u'{') {
            ++Depth;
            regexAllowed = true;
            elementAllowed = true;
            ++P;
        } else if (c == u'}') {
            --Depth;
            regexAllowed = false;
            elementAllowed = true;
            ++P;
        } else if (IsQuote(c, true)) {
            if (ReadStringLiteral(P, true))
                regexAllowed = false;
            elementAllowed = false;
        } else if (c == u'/' && IsAt(P + 1, u'/')) {
            code = false;
            P += 2;
            while (CanRead(P) && FText[P] != u'\n' && FText[P] != u'\r')
                ++P;
        } else if (c == u'/' && IsAt(P + 1, u'*')) {
            code = false;
            regexAllowed = false;
            P += 2;
            for (;;) {
                while (CanRead(P) && FText[P] != u'*')
                    ++P;
                if (!CanRead(P))
                    break;
                ++P;
                if (ReadChar(P, u'/'))
                    break;
            }
        } else if (c == u'/') {
            if (regexAllowed && ReadRegexLiteral(P)) {
                regexAllowed = false;
                elementAllowed = false;
            } else {
                elementAllowed = true; // a division
            }
        } else if (c == u'<' && elementAllowed && ReadFragment(P)) {
            regexAllowed = false;
            elementAllowed = false;
        } else if (c == u'<') {
            const bool element = elementAllowed && TryElement(P);
            regexAllowed = !element;
            // Elements one after another are the children of a fragment more likely than
            // comparisons with an element.
            elementAllowed = element;
            // "<<" is one operator: its second "<" starts nothing.
            if (!element && IsAt(P + 1, u'<'))
                P += 2;
        } else if (IsWhitespace(c)) {
            code = false;
        } else {
            // Blanks and line breaks keep what the character before them allowed: the "/" in
            // "x = /<b>/" starts a regular expression as much as in "x=/<b>/".
            regexAllowed = RegexAllowing().Contains(c);
            elementAllowed = ExpressionMayFollowChar(c, QChar());
            // "++" and "--" are read whole, so that "a+++<b/>" is not taken for "a++ + <b/>".
            if ((c == u'+' || c == u'-') && IsAt(P + 1, c.unicode())) {
                elementAllowed = false;
                P += 2;
            }
        }
        if (code)
            afterDot = c == u'.';
        if (P == step)
            ++P;
    }
    return true;
}

bool TJsxParser::ReadAttributeValue(qsizetype& P) {
    if (!CanRead(P))
        return false;
    if (FText[P] == u'<')
        return ReadElement(P);
    if (FText[P] == u'{')
        return ScanCode(P, 0, false);
    return ReadStringLiteral(P, false);
}

// At least one blank must follow the tag name. A name with "=" but no value it can read leaves
// the cursor after the name, where the tag's ">" will then be missing.
void TJsxParser::ReadAttributes(qsizetype& P) {
    if (!SkipWhitespace(P))
        return;
    for (;;) {
        const qsizetype pass = P;
        qsizetype q = P;
        if (ReadName(q, true)) {
            P = q;
            if (ReadChar(q, u'=') && ReadAttributeValue(q))
                P = q;
        } else if (IsAt(P, u'{')) {
            ScanCode(P, 0, false); // {...spread}
        } else {
            break;
        }
        SkipWhitespace(P);
        if (P == pass)
            break;
    }
}

bool TJsxParser::ReadOpeningTag(qsizetype& P, bool& IsSelfClosing) {
    qsizetype q = P;
    if (!ReadChar(q, u'<') || !ReadTagName(q))
        return false;
    ReadAttributes(q);
    SkipWhitespace(q);
    const bool selfClosing = ReadChar(q, u'/');
    if (!ReadChar(q, u'>'))
        return false;
    IsSelfClosing = selfClosing;
    P = q;
    return true;
}

bool TJsxParser::ReadClosingTag(qsizetype& P) {
    qsizetype q = P;
    if (!ReadChar(q, u'<') || !ReadChar(q, u'/') || !ReadTagName(q) || !ReadChar(q, u'>'))
        return false;
    P = q;
    return true;
}

// An element from its opening tag to its closing tag. Its answer is remembered per "<", so an
// element is read once in a scan however often the scan comes back to it, and is recorded once.
bool TJsxParser::ReadElement(qsizetype& P) {
    // Only "<" and a letter can start one; anything else spends no nesting level.
    if (!IsAt(P, u'<') || !CanRead(P + 1) || !IsNameStart(FText[P + 1], false))
        return false;
    if (const auto known = FElementEnds.constFind(P); known != FElementEnds.cend()) {
        if (*known < 0)
            return false;
        P = *known;
        return true;
    }
    if (FNesting >= MaxNesting) {
        FAborted = true;
        return false;
    }
    const qsizetype start = P;
    qsizetype q = P;
    bool ok = false;
    {
        const QScopedValueRollback<int> nesting(FNesting, FNesting + 1);
        bool selfClosing = false;
        ok = ReadOpeningTag(q, selfClosing);
        if (ok && !selfClosing) {
            ReadChildren(q);
            ok = ReadClosingTag(q);
        }
    }
    // After a bound was reached nothing is known about this "<".
    if (FAborted)
        return false;
    FElementEnds.insert(start, ok ? q : -1);
    if (!ok)
        return false;
    if (FBufferStart >= 0)
        JsxTags.append({qint32(start - FBufferStart + 1), qint32(q - start)});
    P = q;
    return true;
}

// Text, braced expressions and elements up to the closing tag (or whatever else stops them).
void TJsxParser::ReadChildren(qsizetype& P) {
    for (;;) {
        const qsizetype pass = P;
        while (CanRead(P) && FText[P] != u'<' && FText[P] != u'{')
            ++P;
        const bool tookText = P != pass;
        bool readSomething = false;
        if (IsAt(P, u'{'))
            readSomething = ScanCode(P, 0, false);
        else if (IsAt(P, u'<'))
            readSomething = ReadElement(P);
        if ((!tookText && !readSomething) || P == pass)
            break;
    }
}

// A fragment, "<>" and its children up to "</>", is read past (it is no element itself);
// without its "</>" nothing is read and the scan goes on as code after "<>".
bool TJsxParser::ReadFragment(qsizetype& P) {
    if (!IsAt(P, u'<') || !IsAt(P + 1, u'>'))
        return false;
    qsizetype q = P + 2;
    ReadChildren(q);
    if (!IsAt(q, u'<') || !IsAt(q + 1, u'/') || !IsAt(q + 2, u'>'))
        return false;
    P = q + 3;
    return true;
}

// An element met by the code scan. In the listing, each element tried at the top level is a
// check of its own: it gets a fresh share of characters, and reaching a bound fails that
// element only, after which the listing goes on after its "<".
bool TJsxParser::TryElement(qsizetype& P) {
    if (!FListing || FNesting > 0)
        return ReadElement(P);
    FReadsAllowed = FReads + FReadLimit;
    const bool ok = ReadElement(P);
    FReadsAllowed = std::numeric_limits<qint64>::max();
    if (FAborted) {
        FAborted = false;
        return false;
    }
    return ok;
}

bool TJsxParser::CheckJsxOpeningTag(QStringView AP, bool& IsSelfClosing) {
    bool openAtEnd = false;
    return CheckJsxOpeningTag(AP, IsSelfClosing, openAtEnd);
}

bool TJsxParser::CheckJsxOpeningTag(QStringView AP, bool& IsSelfClosing, bool& OpenAtEnd) {
    OpenAtEnd = false;
    TJsxParser scan(AP, MaxTagReads);
    qsizetype p = 0;
    bool selfClosing = false;
    if (scan.ReadOpeningTag(p, selfClosing) && !scan.FAborted) {
        IsSelfClosing = selfClosing;
        return true;
    }
    if (!scan.FReachedEnd || scan.FAborted)
        return false;
    // The text ran out: inside the tag only when a tag name was there to read.
    qsizetype name = 0;
    OpenAtEnd = scan.ReadChar(name, u'<') && scan.ReadTagName(name) && !scan.FAborted;
    return false;
}

bool TJsxParser::CheckJsxClosingTag(QStringView AP) {
    TJsxParser scan(AP, MaxTagReads);
    qsizetype p = 0;
    return scan.ReadClosingTag(p) && !scan.FAborted;
}

bool TJsxParser::CheckJsxFullTag(QStringView AP) {
    TJsxParser scan(AP, MaxElementReads);
    qsizetype p = 0;
    return scan.ReadElement(p) && !scan.FAborted;
}

bool TJsxParser::ElementMayStartAfter(QStringView Before) {
    if (Before.endsWith(u'<'))
        return false; // "<<"
    const QStringView text = Before.last(std::min(Before.size(), LookBack));
    qsizetype p = text.size();
    for (;;) {
        while (p > 0 && IsWhitespace(text[p - 1]))
            --p;
        if (p < 2 || text[p - 1] != u'/' || text[p - 2] != u'*')
            break;
        const qsizetype open = text.first(p - 2).lastIndexOf(u"/*");
        if (open < 0)
            break;
        p = open;
    }
    if (p == 0)
        return true;
    if (!IsCodeWordChar(text[p - 1]))
        return ExpressionMayFollowChar(text[p - 1], p >= 2 ? text[p - 2] : QChar());
    qsizetype s = p - 1;
    while (s > 0 && IsCodeWordChar(text[s - 1]))
        --s;
    return ExpressionMayFollowWord(text.sliced(s, p - s), s > 0 && text[s - 1] == u'.');
}

namespace {

bool ValidStringPos(QStringView S, int APos) {
    return !S.isEmpty() && S.size() < INT_MAX && APos >= 1 && APos <= S.size() + 1;
}

} // namespace

bool TJsxParser::CheckJsxFullTagString(QStringView S, int& APos) {
    if (!ValidStringPos(S, APos))
        return false;
    TJsxParser scan(S, MaxElementReads);
    qsizetype p = APos - 1;
    if (!scan.ReadElement(p) || scan.FAborted)
        return false;
    APos = int(p + 1);
    return true;
}

bool TJsxParser::CheckJsxOpeningTagString(QStringView S, int& APos, bool& IsSelfClosing) {
    if (!ValidStringPos(S, APos))
        return false;
    TJsxParser scan(S, MaxTagReads);
    qsizetype p = APos - 1;
    bool selfClosing = false;
    if (!scan.ReadOpeningTag(p, selfClosing) || scan.FAborted)
        return false;
    IsSelfClosing = selfClosing;
    APos = int(p + 1);
    return true;
}

bool TJsxParser::ListJsxTags(QStringView S, int& APos, TJsxTagMarkers& Markers) {
    if (!ValidStringPos(S, APos))
        return false;
    TJsxParser scan(S, MaxElementReads);
    scan.FListing = true;
    scan.FReadsAllowed = std::numeric_limits<qint64>::max();
    scan.FBufferStart = APos - 1;
    qsizetype p = APos - 1;
    scan.ScanCode(p, ListingBraceDepth, true);
    Markers = std::move(scan.JsxTags);
    APos = int(p + 1);
    return true;
}
