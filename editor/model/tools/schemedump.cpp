/*
 * Turns a scheme and a text into a plain-text dump that can be read or compared line by line.
 * SchemeDumpLoad fills the parser first; SchemeDump then writes the scheme's names and compile
 * messages and highlights the lines in order, with one line state handed from each line to the
 * next. The remaining functions turn state and token numbers, runs and line states into text. No
 * state is kept here between calls: all of it is in the parser and the arguments.
 */
#include "editor/model/tools/schemedump.h"

#include <QFile>

// "a\r\n\nb" gives "a", "" and "b"; an empty text gives no lines at all, not one empty line.
QStringList SchemeDumpSplitLines(const QString& Text) {
    QStringList lines;
    int start = 0;
    const int n = int(Text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(Text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // After a final line break start equals n, so nothing is added; only an unfinished last line
    // is picked up here.
    if (start < n)
        lines.append(Text.mid(start));
    return lines;
}

bool SchemeDumpLoad(TEasyParser& Parser, const QString& FileName, QString* Error) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = f.errorString();
        return false;
    }
    // True means only that the file was read. Errors in the rules are left in the parser, where
    // callers find them through CompileError or CompileMessages.
    Parser.SetRules(SchemeDumpSplitLines(QString::fromUtf8(f.readAll())));
    return true;
}

QString SchemeDumpStateName(const TEasyParser& Parser, int State) {
    if (State >= 0 && State < Parser.States().size())
        return Parser.States()[State];
    return QStringLiteral("#%1").arg(State);
}

QString SchemeDumpTokenName(const TEasyParser& Parser, int Token) {
    if (Token >= 0 && Token < Parser.Tokens().size())
        return Parser.Tokens()[Token];
    // Negative tokens show as "-", unlike negative states, which keep their number, as in "#-1".
    return Token < 0 ? QStringLiteral("-") : QStringLiteral("#%1").arg(Token);
}

namespace {

QString Quote(QStringView s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 32 || c.unicode() == 127)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString Bools(const QList<bool>& list) {
    QString s;
    for (bool b : list)
        s += b ? u'1' : u'0';
    return s;
}

} // namespace

QString SchemeDumpLineState(const TEasyParser& Parser, const TEasyParserLineState& State) {
    QString s = SchemeDumpStateName(Parser, State.State);
    // State 0 counts as nothing saved and is left out, which keeps ordinary lines short.
    if (State.SaveState != 0)
        s += QStringLiteral(" save=") + SchemeDumpStateName(Parser, State.SaveState);
    if (!State.SaveStack.isEmpty()) {
        QStringList names;
        for (int st : State.SaveStack)
            names.append(SchemeDumpStateName(Parser, st));
        s += QStringLiteral(" stack=[") + names.join(u',') + u']';
    }
    const TEasyHeredocState& h = State.Params.Heredoc;
    // The three values go in through one arg call, so a "%1" inside the heredoc's identifier is
    // not taken for a place marker.
    if (!h.Id.isEmpty())
        s += QStringLiteral(" heredoc=%1@%2>%3")
                 .arg(Quote(h.Id), SchemeDumpStateName(Parser, h.State),
                      SchemeDumpStateName(Parser, h.ReturnState));
    // One non-empty list is enough to print both: an opening list of true, false and an empty
    // closing list give "jsx=10/".
    if (!State.Params.JsxIsOpeningTag.isEmpty() || !State.Params.JsxIsClosingTag.isEmpty())
        s += QStringLiteral(" jsx=%1/%2")
                 .arg(Bools(State.Params.JsxIsOpeningTag), Bools(State.Params.JsxIsClosingTag));
    return s;
}

QString SchemeDump(const TEasyParser& Parser, const QStringList& Lines) {
    QString out;
    if (!Parser.Language().isEmpty())
        out += QStringLiteral("language: %1\n").arg(Parser.Language());
    out += QStringLiteral("states: %1\n").arg(Parser.States().join(u' '));
    out += QStringLiteral("tokens: %1\n").arg(Parser.Tokens().join(u' '));
    // The message text is filled in last, so percent signs in it are not replaced by a later arg.
    for (const TEasySchemeMessage& m : Parser.CompileMessages())
        out += QStringLiteral("%1 line %2: %3\n")
                   .arg(m.Error ? QLatin1String("error") : QLatin1String("warning"))
                   .arg(m.Line)
                   .arg(m.Text);
    out += u'\n';

    // HighlightLine reads this as the state at the line's start and leaves the end state in it, so
    // the lines must be taken in order.
    TEasyParserLineState state = Parser.InitialLineState();
    std::vector<TEasyTokenRun> runs;
    TEasyHighlightStats stats;
    for (int i = 0; i < Lines.size(); ++i) {
        const QString& line = Lines[i];
        Parser.HighlightLine(line, state, &runs, &stats);
        out += QStringLiteral("%1:").arg(i + 1);
        // Neighbouring runs of one token are shown as one.
        for (size_t k = 0; k < runs.size();) {
            // Runs at 0 and 3 with lengths 3 and 2 and the same token give end 5 and one quoted
            // piece of five characters; j stops on the last run joined and k goes on after it.
            size_t j = k;
            int end = runs[k].Start + runs[k].Length;
            while (j + 1 < runs.size() && runs[j + 1].Token == runs[k].Token) {
                ++j;
                end = runs[j].Start + runs[j].Length;
            }
            out += u' ' + SchemeDumpTokenName(Parser, runs[k].Token) +
                   Quote(QStringView(line).mid(runs[k].Start, end - runs[k].Start));
            k = j + 1;
        }
        out += QStringLiteral(" => ") + SchemeDumpLineState(Parser, state) + u'\n';
    }
    // The stats object is shared by all lines, so a limit is reported once, after the last of
    // them; a negative line means none was hit.
    if (stats.CappedRuleLine >= 0)
        out +=
            QStringLiteral("limit hit by the rule on scheme line %1\n").arg(stats.CappedRuleLine);
    return out;
}
