// Quoted strings and "url(" values of CSS text.
#include "language/cssstrings.h"

#include <algorithm>

namespace {
// Tab, line feed, form feed, carriage return and space. A constant: the readers share no state.
bool IsCssBlank(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f';
}

bool IsCssQuote(QChar C) {
    return C == u'"' || C == u'\'';
}

// The character at the 1-based P; 0 outside the text.
QChar CssCharAt(QStringView Text, int P) {
    // Lets the readers look past either end without a bounds check: the null character is neither
    // a blank nor a bracket, so their loops stop there.
    return P >= 1 && P <= Text.size() ? Text[P - 1] : QChar();
}
} // namespace

bool SkipCssString(QStringView Text, int& Pos, QChar Quote) {
    const int len = int(Text.size());
    int p = Pos + 1;
    while (p <= len) {
        const QChar c = Text[p - 1];
        if (c == u'\\') {
            // Takes the escaped character unseen; a backslash at the very end puts p at len + 2.
            p += 2;
            continue;
        }
        if (c == Quote) {
            Pos = p + 1;
            return true;
        }
        ++p;
    }
    // Set from len, since p may have overshot by one after a final backslash.
    Pos = len + 1;
    return false;
}

bool CheckCssUrl(QStringView Text, int& EndPos, int& Mode) {
    // Read at once because Mode is overwritten on success; a caller reusing the variable must set
    // it to 1 again for another strict check.
    const bool strict = Mode == 1;
    const int len = int(Text.size());
    if (len < 4 || Text.left(3).compare(u"url", Qt::CaseInsensitive) != 0)
        return false;
    int p = 4;
    if (CssCharAt(Text, p) != u'(') {
        if (!IsCssBlank(CssCharAt(Text, p)))
            return false;
        while (IsCssBlank(CssCharAt(Text, p)))
            ++p;
        if (CssCharAt(Text, p) != u'(')
            return false;
    }
    ++p; // past "("
    if (strict && CssCharAt(Text, p) == u' ' && CssCharAt(Text, p + 1) == u' ')
        return false;
    while (IsCssBlank(CssCharAt(Text, p)))
        ++p;

    bool valid = false;
    if (IsCssQuote(CssCharAt(Text, p))) {
        // The quote is passed by value, so moving p does not change what is searched for.
        if (!SkipCssString(Text, p, CssCharAt(Text, p)))
            return false;
        if (CssCharAt(Text, p) != u')') {
            if (strict && CssCharAt(Text, p) == u' ' && CssCharAt(Text, p + 1) != u')')
                return false;
            while (IsCssBlank(CssCharAt(Text, p)))
                ++p;
        }
        valid = CssCharAt(Text, p) == u')';
    } else {
        while (p <= len) {
            const QChar c = Text[p - 1];
            if (c == u'\\') {
                p += 2; // the escaped character is part of the address
                continue;
            }
            if (c == u')') {
                valid = true;
                break;
            }
            if (IsCssBlank(c)) {
                // Looks ahead: blanks end the address only if ")" follows. Otherwise they lie
                // inside it, as in ‹url(a b)›, which only the strict form refuses.
                int q = p;
                while (IsCssBlank(CssCharAt(Text, q)))
                    ++q;
                if (CssCharAt(Text, q) == u')') {
                    p = q;
                    valid = true;
                    break;
                }
                if (strict)
                    return false;
                p = q;
                continue;
            }
            if (IsCssQuote(c) || c == u'(' || c == u'{' || c == u'}')
                return false;
            ++p;
        }
    }
    if (!valid)
        return false;
    // For ‹url(a)› p is 6, so an EndPos of 0 becomes 7 while 20 stays 20. Every failure returns
    // earlier, leaving EndPos and Mode untouched.
    EndPos = std::max(EndPos, p + 1);
    Mode = EndPos;
    return true;
}
