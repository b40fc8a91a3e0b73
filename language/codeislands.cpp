/*
 * Steps over server code islands, strings, comments and tags by moving a 1-based position forward,
 * hence the many reads of Text[Pos - 1]. Strings and islands can hold each other, so SkipQuotedAt
 * enters SkipIslandAt, which passes its strings through SkipQuotedEscapedAt and so back to
 * SkipQuotedAt; Depth counts the islands opened inside strings and starts at 0 in the public
 * functions. Tags, attribute values and HTML comments pass an island as a whole, so a quote or ">"
 * of its code does not end them. No state is kept between calls.
 */
#include "language/codeislands.h"

#include "language/textscan.h"

namespace {

// An island can hold a string that holds an island again ("<?php $a = "<?xml ?>"; ?>"), and
// so on; past this depth a "<?" inside a string is plain text, so that hostile text cannot
// exhaust the stack.
constexpr int MaxIslandNesting = 16;

bool IsQuote(QChar C) {
    return C == u'"' || C == u'\'';
}

bool IsLineBreak(QChar C) {
    return C == u'\n' || C == u'\r';
}

bool IsNameChar(QChar C) {
    const char16_t c = C.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u'_';
}

// The position after the line break at Pos (CR LF counts as one).
int PastLineBreak(const QString& Text, int Pos) {
    return CharAt(Text, Pos) == u'\r' && CharAt(Text, Pos + 1) == u'\n' ? Pos + 2 : Pos + 1;
}

// The position after the next occurrence of What at or after Pos; after the end of the text
// when there is none.
int PastNext(const QString& Text, int Pos, QStringView What) {
    const qsizetype at = Text.indexOf(What, std::max(Pos, 1) - 1);
    return at < 0 ? int(Text.size()) + 1 : int(at + What.size()) + 1;
}

// True when "<?" or "<%" starts at Pos; Marker receives the "?" or "%".
bool IslandAt(const QString& Text, int Pos, QChar& Marker) {
    if (CharAt(Text, Pos) != u'<')
        return false;
    Marker = CharAt(Text, Pos + 1);
    return Marker == u'?' || Marker == u'%';
}

bool SkipQuotedAt(const QString& Text, int& Pos, QChar Quote, bool StopAtLineBreak, int Depth);
bool SkipQuotedEscapedAt(const QString& Text, int& Pos, QChar Quote, int Depth);

// A heredoc or nowdoc at Pos ("<<<"): Pos moves to the closing label (a line that starts with
// the label and ";"), or to the end of the text when there is none. Without a label and a line
// break after it, the three "<" and one more character are passed.
void SkipHeredoc(const QString& Text, int& Pos) {
    int p = Pos + 3;
    const bool quoted = IsQuote(CharAt(Text, p));
    if (quoted)
        ++p;
    const int labelStart = p;
    while (IsNameChar(CharAt(Text, p)))
        ++p;
    const QString label = TextSpan(Text, labelStart, p - 1);
    if (quoted && IsQuote(CharAt(Text, p)))
        ++p;
    if (label.isEmpty() || !IsLineBreak(CharAt(Text, p))) {
        Pos += 4;
        return;
    }
    const QString closing = label + u';';
    // With "<<<EOT", a line feed, "abc", a line feed and "EOT;" the search starts at index 6 and
    // finds the label at index 11, right after a line break, so Pos becomes 12. A match in the
    // middle of a line is body text, and the search goes on one character later.
    for (qsizetype at = Text.indexOf(closing, p - 1); at >= 0; at = Text.indexOf(closing, at + 1)) {
        if (at > 0 && IsLineBreak(Text[at - 1])) {
            Pos = int(at) + 1;
            return;
        }
    }
    Pos = int(Text.size()) + 1;
}

void SkipIslandAt(const QString& Text, int& Pos, QChar Marker, int Depth) {
    const int n = int(Text.size());
    Pos = std::max(Pos, 1);
    while (Pos <= n) {
        const QChar c = Text[Pos - 1];
        if (IsQuote(c)) {
            SkipQuotedEscapedAt(Text, Pos, c, Depth);
        } else if (c == u'/') {
            const QChar next = CharAt(Text, Pos + 1);
            if (next == u'*') {
                Pos = PastNext(Text, Pos + 2, u"*/");
            } else if (next == u'/') {
                // A line comment ends at the line break, or where the island closes: PHP ends
                // "// note ?>" at the "?>".
                int p = Pos + 2;
                while (p <= n && !IsLineBreak(Text[p - 1]) &&
                       !(Text[p - 1] == Marker && CharAt(Text, p + 1) == u'>'))
                    ++p;
                // Stopped at the marker, p + 1 puts Pos on the ">", so that the next turn of the
                // loop finds the marker before it and returns. In "<?//x?>" p stops at 6 and Pos
                // becomes 7.
                Pos = p > n ? n + 1 : IsLineBreak(Text[p - 1]) ? PastLineBreak(Text, p) : p + 1;
            } else {
                ++Pos;
            }
        } else if (c == u'>') {
            ++Pos;
            if (CharBefore(Text, Pos - 1) == Marker)
                return;
        } else if (c == u'<') {
            if (CharAt(Text, Pos + 1) == u'<' && CharAt(Text, Pos + 2) == u'<')
                SkipHeredoc(Text, Pos);
            else
                ++Pos;
        } else {
            ++Pos;
        }
    }
}

bool SkipQuotedAt(const QString& Text, int& Pos, QChar Quote, bool StopAtLineBreak, int Depth) {
    const int n = int(Text.size());
    Pos = std::max(Pos, 0) + 1;
    while (Pos <= n) {
        const QChar c = Text[Pos - 1];
        QChar marker;
        if (c == Quote) {
            ++Pos;
            return true;
        }
        if (Depth < MaxIslandNesting && IslandAt(Text, Pos, marker)) {
            SkipIslandAt(Text, Pos, marker, Depth + 1);
        } else if (StopAtLineBreak && IsLineBreak(c)) {
            const int next = PastLineBreak(Text, Pos);
            // Only two breaks in a row make an empty line; a line of blanks does not stop the
            // text.
            if (IsLineBreak(CharAt(Text, next)))
                return false;
            Pos = next;
        } else {
            ++Pos;
        }
    }
    Pos = n + 1;
    return true;
}

// Lets SkipQuotedAt find a quote, then counts the backslashes before it: an odd run makes the
// quote part of the text, and the search starts again with that quote in the place of the opening
// one. For "a\"b" with its quotes at 1, 4 and 6, the first pass gives Pos 5 and a run of 1, so Pos
// goes back to 4; the second gives Pos 7 and a run of 0, which ends it.
bool SkipQuotedEscapedAt(const QString& Text, int& Pos, QChar Quote, int Depth) {
    bool result = SkipQuotedAt(Text, Pos, Quote, false, Depth);
    for (;;) {
        // The quote just passed, and the run of backslashes before it.
        if (CharBefore(Text, Pos) != Quote)
            break;
        int k = Pos - 2;
        while (k >= 1 && Text[k - 1] == u'\\')
            --k;
        const int run = Pos - 2 - k;
        if (k < 1 || run % 2 == 0)
            break;
        const int before = Pos;
        --Pos;
        result = SkipQuotedAt(Text, Pos, Quote, false, Depth);
        // When the text ends right after an escaped quote, the retry comes back to the same
        // position; without this test the loop would never end.
        if (Pos == before)
            break;
    }
    return result;
}

} // namespace

void SkipCodeIsland(const QString& Text, int& Pos, QChar Marker) {
    SkipIslandAt(Text, Pos, Marker, 0);
}

bool SkipQuoted(const QString& Text, int& Pos, QChar Quote, bool StopAtLineBreak) {
    return SkipQuotedAt(Text, Pos, Quote, StopAtLineBreak, 0);
}

bool SkipQuotedEscaped(const QString& Text, int& Pos, QChar Quote) {
    return SkipQuotedEscapedAt(Text, Pos, Quote, 0);
}

void SkipMarkupConstruct(const QString& Text, int& Pos, int Kind) {
    const int n = int(Text.size());
    Pos = std::max(Pos, 1);
    switch (Kind) {
    case mckLineComment:
        while (Pos <= n && !IsLineBreak(Text[Pos - 1]))
            ++Pos;
        while (Pos <= n && IsLineBreak(Text[Pos - 1]))
            ++Pos;
        return;
    case mckBlockComment:
        Pos = PastNext(Text, Pos + 2, u"*/");
        return;
    case mckHtmlComment:
        Pos += 4;
        while (Pos <= n) {
            QChar marker;
            if (Text[Pos - 1] == u'-' && QStringView(Text).mid(Pos - 1, 3) == u"-->") {
                Pos += 3;
                return;
            }
            if (IslandAt(Text, Pos, marker))
                SkipCodeIsland(Text, Pos, marker);
            else
                ++Pos;
        }
        // The jump over "<!--" can overshoot a text that ends within it, so Pos is brought back to
        // one past the last character.
        Pos = std::min(Pos, n + 1);
        return;
    default:
        ++Pos;
    }
}

void SkipTag(const QString& Text, int& Pos) {
    const int n = int(Text.size());
    Pos = std::max(Pos, 1);
    // A start on the ">" stays there for the loop to pass. Any other first character is stepped
    // over unexamined, so Pos must not be at the opening quote of a value.
    if (CharAt(Text, Pos) != u'>')
        ++Pos;
    while (Pos <= n) {
        const QChar c = Text[Pos - 1];
        QChar marker;
        if (IslandAt(Text, Pos, marker)) {
            SkipCodeIsland(Text, Pos, marker);
        } else if (IsQuote(c)) {
            SkipQuoted(Text, Pos, c, true);
        } else {
            ++Pos;
            if (c == u'>')
                return;
        }
    }
}

void ReadAttributeValue(const QString& Text, int& Pos, int& ValueStart, QString& Value) {
    const int n = int(Text.size());
    Pos = std::max(Pos, 1);
    while (CharAt(Text, Pos) == u'\t' || CharAt(Text, Pos) == u' ')
        ++Pos;
    ValueStart = IsQuote(CharAt(Text, Pos)) ? Pos + 1 : Pos;
    while (Pos <= n) {
        const QChar c = Text[Pos - 1];
        QChar marker;
        if (IslandAt(Text, Pos, marker)) {
            SkipCodeIsland(Text, Pos, marker);
        } else if (IsQuote(c)) {
            SkipQuoted(Text, Pos, c, true);
            break;
        } else if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'>') {
            break;
        } else {
            ++Pos;
        }
    }
    int end = std::min(Pos, n + 1) - 1;
    // For a quoted "a b" starting at 1, Pos ends at 6 and end is 5, the closing quote, so end
    // drops to 4. The test against ValueStart keeps a lone opening quote at the end of the text
    // from counting as a closing one.
    if (end >= ValueStart && IsQuote(CharAt(Text, end)))
        --end;
    Value = TextSpan(Text, ValueStart, end).trimmed();
}

void ReadCallArguments(const QString& Text, int& Pos, bool SplitAtCommas, QString& Arguments,
                       bool& Closed) {
    const int n = int(Text.size());
    Closed = false;
    Arguments.clear();
    Pos = std::max(Pos, 1);
    int start = Pos;
    ++Pos;
    const auto argumentEnds = [&](int End) {
        // The argument lies between start, the "(" or comma before it, and End, the comma or ")"
        // after it. In "(a , b)" the calls with End 4 and 7 give "a" and "b", joined as "a, b".
        const QString argument = TextSpan(Text, start + 1, End - 1).trimmed();
        if (!Arguments.isEmpty())
            Arguments += QLatin1String(", ");
        Arguments += argument;
    };
    while (Pos <= n) {
        const QChar c = Text[Pos - 1];
        QChar marker;
        if (IsQuote(c)) {
            SkipQuoted(Text, Pos, c, false);
        } else if (IslandAt(Text, Pos, marker)) {
            Pos = PastNext(Text, Pos + 2, marker == u'?' ? u"?>" : u"%>");
        } else if (c == u')') {
            Closed = true;
            argumentEnds(Pos);
            break;
        } else if (c == u',' && SplitAtCommas) {
            argumentEnds(Pos);
            start = Pos;
            ++Pos;
        } else {
            ++Pos;
        }
    }
    Pos = std::min(Pos + 1, n + 1);
}

int CompareJsItemNames(const QString& A, const QString& B) {
    const int caseless = QString::compare(A, B, Qt::CaseInsensitive);
    if (caseless != 0)
        return caseless;
    // The swapped operands turn the order round. Zero is left for identical names alone, so these
    // end up side by side after sorting, as RemoveDuplicateJsItems needs: it compares an entry
    // only with the last one kept.
    return QString::compare(B, A, Qt::CaseSensitive);
}
