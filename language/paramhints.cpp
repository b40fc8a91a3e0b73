/*
 * Finds the span of one parameter in a single forward scan from the first "(", then escapes the
 * text before, inside and after it separately, so that only the braces added here act as RTF. A
 * scan that settles on no span leaves the signature plain. The list form cuts its text into
 * signature and description lines and puts each signature through that scan with the same index
 * and name.
 */
#include "language/paramhints.h"

#include "editor/model/easyrtfexport.h"
#include "foundation/stringprocs.h"
#include "language/textscan.h"

namespace {

// The second group is left open: code that appends text after this must add the closing "}".
const QLatin1String GreyGroupStart("{\\colortbl\\red128\\green128\\blue128}{\\cf0 ");

// Whether Text holds Name as a whole word. Name is taken literally, never as a pattern.
bool HoldsWord(const QString& Text, const QString& Name) {
    // The closing \b keeps "$id" from matching inside "$idx".
    const QString pattern = QLatin1String("\\b") + QuoteRegExChars(Name) + QLatin1String("\\b");
    try {
        return !RegExMatchText(Text, pattern, false).isEmpty();
    } catch (const ERegExError&) {
        return false;
    }
}

} // namespace

QString FormatParamHintRtf(const QString& Signature, int ParamIndex, const QString& NamedParam) {
    const QString& s = Signature;
    const int n = int(s.size());
    const int open = int(s.indexOf(u'(')) + 1;
    if (open == 0 || ParamIndex < 0)
        return RtfEscape(s);

    static const TTextCharSet stops("\"'(),");
    const bool named = !NamedParam.isEmpty();
    // For "f(a, b)" and index 1, k starts at 2, the comma lowers it to 1 and the ")" accepts the
    // last parameter; index 2 would reach the ")" with k at 2 and mark nothing.
    int k = ParamIndex + 1; // parameter ends still to pass
    int depth = 1;
    int f = open + 1; // start of the current parameter
    int e = 0;        // end of the marked span, exclusive; 0 for none
    int p = open + 1;
    while (p <= n) {
        TakeUntilCharInSet(s, stops, p);
        if (p > n)
            break;
        const QChar c = s[p - 1];
        if (c == u'"' || c == u'\'') {
            // A backslash skips two characters, so an escaped quote does not end the string. An
            // unclosed string runs p past n and leaves e at 0.
            const TTextCharSet inString = TTextCharSet("\\").Add(c == u'"' ? "\"" : "'");
            ++p;
            while (p <= n) {
                TakeUntilCharInSet(s, inString, p);
                if (p <= n && s[p - 1] == u'\\')
                    p += 2;
                else
                    break;
            }
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth == 0) {
                if (named)
                    e = HoldsWord(TextSpan(s, f, p - 1), NamedParam) ? p : 0;
                else
                    e = k <= 1 ? p : 0;
                break;
            }
        } else if (depth == 1) { // ","
            --k;
            if (named ? HoldsWord(TextSpan(s, f, p), NamedParam) : k == 0) {
                e = p + 1;
                break;
            }
            f = p + 1;
        }
        ++p;
    }

    // "f()" ends here with e equal to f.
    if (e <= 0 || e == f)
        return RtfEscape(s);
    // In "f(a[, b])" with index 1, e moves from 9 to 8, leaving the "]" unmarked.
    while (e - 1 >= f &&
           (s[e - 2] == u'\n' || s[e - 2] == u'\r' || s[e - 2] == u'[' || s[e - 2] == u']'))
        --e;
    while (f + 1 < e && s[f] == u'[')
        ++f;
    while (f < e && (s[f - 1] == u'\n' || s[f - 1] == u'\r'))
        ++f;
    if (f >= e)
        return RtfEscape(s);
    return RtfEscape(s.left(f - 1)) + QLatin1String("{\\b ") + RtfEscape(TextSpan(s, f, e - 1)) +
           QLatin1Char('}') + RtfEscape(s.mid(e - 1));
}

QString FormatJsHintRtf(const QString& Hint, int ParamIndex, const QString& NamedParam) {
    static const TTextCharSet cr("\r");
    const QLatin1String lineEnd("\r\n");
    QString r;
    const int n = int(Hint.size());
    int q = 1;
    // Up to the last character: a one-character signature at the end is an entry too.
    while (q <= n) {
        const QString signature = TakeUntilCharInSet(Hint, cr, q);
        if (!r.isEmpty())
            r += QLatin1String("\r\n \r\n");
        r += FormatParamHintRtf(signature, ParamIndex, NamedParam) + lineEnd;
        // Steps over both CR and LF, so a lone CR would cost the next line its first character.
        q += 2;
        const QString description = TakeUntilCharInSet(Hint, cr, q);
        r += GreyGroupStart + RtfEscape(description) + QLatin1Char('}');
        q += 2;
    }
    return r;
}
