#include "language/syntaxcheck.h"

#include "editor/model/easyrtfexport.h"
#include "language/textscan.h"

namespace {

// Text lower-cased unit by unit, so that positions in it are those of Text.
QString LowerOutput(const QString& Text) {
    QString lower(Text);
    for (QChar& c : lower)
        c = c.toLower();
    return lower;
}

// The line that starts at Pos (up to a CR or LF); Pos moves past its line break (CR LF, LF or
// CR), or past the end.
QString TakeLine(const QString& Text, int& Pos) {
    static const TTextCharSet breaks("\r\n");
    const QString line = TakeUntilCharInSet(Text, breaks, Pos);
    if (CharAt(Text, Pos) == u'\r')
        ++Pos;
    if (CharAt(Text, Pos) == u'\n')
        ++Pos;
    return line;
}

} // namespace

void ParseSyntaxCheckOutput(int& LineNo, QString& Msg, const QString& RunFileName,
                            const QString& ShowFileName, const QString& Output, bool& NoErrors,
                            bool& CheckerRuns, bool Compact) {
    CheckerRuns = !Output.contains(QLatin1String("the specified module could not be found"),
                                   Qt::CaseInsensitive);
    NoErrors = Output.contains(QLatin1String("no syntax errors detected"), Qt::CaseInsensitive);
    if (NoErrors)
        return;

    LineNo = 0;
    QString s = Output;
    if (!RunFileName.isEmpty())
        s.replace(RunFileName, ShowFileName);
    s.remove(QLatin1String("<b>"));
    s.remove(QLatin1String("</b>"));
    s.remove(QLatin1String("<br />"));

    static const QLatin1String parseError("Parse error:");
    const qsizetype at = s.indexOf(parseError);
    if (at >= 0)
        s.remove(0, at + parseError.size() + 1);

    static const QLatin1String onLine("on line ");
    const qsizetype line = s.indexOf(onLine);
    if (line >= 0) {
        qsizetype end = line + onLine.size();
        while (end < s.size() && s[end] >= u'0' && s[end] <= u'9')
            ++end;
        const qsizetype from = line + onLine.size();
        LineNo = QStringView(s).mid(from, end - from).toInt(); // 0 when empty or too long
    }

    // The command-line interpreter starts its report with a line break ("\nFatal error: ..."):
    // the message is the first line that holds something.
    qsizetype first = 0;
    while (first < s.size() && s[first].isSpace())
        ++first;
    s.remove(0, first);
    const qsizetype lf = s.indexOf(u'\n');
    if (lf >= 0)
        s.truncate(lf);

    if (Compact) {
        const qsizetype in = s.indexOf(QLatin1String(" in "));
        const qsizetype php = s.indexOf(QLatin1String(".php "));
        if (in >= 0 && php >= 0 && in < php)
            s.remove(in, php + 4 - in);
        // Shown as rich text: the message's own backslashes (namespaced names, "\n" in a
        // quoted string) and braces must stay text.
        s = RtfEscape(s);
    }

    s = s.trimmed();
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    Msg = s;
}

bool ParseLintMessage(int& Pos, const QString& Output, bool ErrorsOnly, TVldtnMsg& Msg) {
    static const QString syntaxError = QStringLiteral("syntaxerror:");
    static const QString warning = QStringLiteral("warning:");
    const QString lower = LowerOutput(Output);

    bool found = false;
    const QStringList keywords =
        ErrorsOnly ? QStringList{syntaxError} : QStringList{warning, syntaxError};
    int p = Pos;
    FindFirstOfStringsEx(lower, keywords, p, false, false, &found);
    if (!found) {
        Pos = int(Output.size());
        return false;
    }
    const bool isError = QStringView(lower).mid(p - 1).startsWith(syntaxError);
    const int keyword = p;
    const int colon = keyword + int((isError ? syntaxError : warning).size()) - 1;
    Pos = colon + 1;

    // The label: what stands between the previous ":" and the keyword's colon.
    int labelStart = keyword - 1;
    while (labelStart >= 1 && Output[labelStart - 1] != u':')
        --labelStart;
    QString label = TextSpan(Output, labelStart + 1, colon - 1).trimmed();
    if (label.size() > 30)
        label = label.left(30) + QLatin1String("..: ");
    else
        label += QLatin1String(":   ");

    Msg.MsgType = isError ? msgError : msgWarning;

    int close = keyword - 1;
    while (close >= 1 && Output[close - 1] != u')')
        --close;
    int digits = close - 1;
    const QString number =
        close >= 1 ? TakeCharsInSetBack(Output, TTextCharSet("0123456789"), digits) : QString();
    bool ok = false;
    const int lineNo = number.toInt(&ok);
    Msg.Start = ok ? lineNo : 1;

    int q = colon + 1;
    TakeCharsInSet(Output, TTextCharSet("\t "), q);
    Msg.MsgToShow = label + TakeLine(Output, q).trimmed();
    Msg.str1 = TakeLine(Output, q);
    Msg.Length = int(TakeLine(Output, q).size());
    return true;
}

void CheckLintOutput(TVldtnMsg& Msg, const QString& Output, bool& NoErrors) {
    NoErrors = true;
    int pos = 1;
    if (ParseLintMessage(pos, Output, true, Msg))
        NoErrors = false;
}
