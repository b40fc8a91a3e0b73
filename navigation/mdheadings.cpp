// The Markdown heading scanner of the Code Explorer: line rules only, no block structure beyond
// front matter and fences, so that it follows the text as fast as the user types.
#include "navigation/explorerloaders.h"

namespace {

struct TLine {
    int Start = 0;
    QStringView Text;
};

std::vector<TLine> SplitLines(const QString& Text) {
    std::vector<TLine> lines;
    const int n = int(Text.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back({start, QStringView(Text).mid(start, i - start)});
        if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back({start, QStringView(Text).mid(start)});
    return lines;
}

bool IsBlankChar(QChar C) {
    return C == u' ' || C == u'\t';
}

int IndentOf(QStringView Line) {
    int i = 0;
    while (i < Line.size() && IsBlankChar(Line[i]))
        ++i;
    return i;
}

// The fence character of a fence line, or none.
QChar FenceChar(QStringView Line, int Indent) {
    if (Indent > 3 || Line.size() < Indent + 3)
        return QChar();
    const QChar c = Line[Indent];
    if ((c != u'`' && c != u'~') || Line[Indent + 1] != c || Line[Indent + 2] != c)
        return QChar();
    return c;
}

// The level of an ATX heading line (0: not one), and where its text begins.
int AtxLevel(QStringView Line, int Indent, int& TextStart) {
    if (Indent > 3)
        return 0;
    int i = Indent;
    while (i < Line.size() && Line[i] == u'#')
        ++i;
    const int level = i - Indent;
    if (level < 1 || level > 6)
        return 0;
    if (i < Line.size() && !IsBlankChar(Line[i]))
        return 0;
    TextStart = i;
    return level;
}

// The level of an underline line ("=" 1, "-" 2), 0 when it is not one.
int UnderlineLevel(QStringView Line, int Indent) {
    if (Indent > 3 || Indent >= Line.size())
        return 0;
    const QChar c = Line[Indent];
    if (c != u'=' && c != u'-')
        return 0;
    int i = Indent;
    while (i < Line.size() && Line[i] == c)
        ++i;
    while (i < Line.size() && IsBlankChar(Line[i]))
        ++i;
    if (i < Line.size())
        return 0;
    return c == u'=' ? 1 : 2;
}

QString AtxText(QStringView Line, int TextStart, int Level) {
    QString text = Line.mid(TextStart).toString().trimmed();
    // A closing run of "#": after a blank or a tab, or the whole text.
    int end = int(text.size());
    while (end > 0 && text[end - 1] == u'#')
        --end;
    if (end < text.size() && (end == 0 || IsBlankChar(text[end - 1])))
        text = text.left(end).trimmed();
    if (text.isEmpty())
        text = QString(Level, u'#');
    return text;
}

} // namespace

void ParseMarkdownHeadings(const QString& Text, TMdHeadings& Headings) {
    Headings.clear();
    const std::vector<TLine> lines = SplitLines(Text);
    size_t first = 0;
    if (!lines.empty() && lines[0].Text.trimmed() == QLatin1String("---")) {
        for (size_t i = 1; i < lines.size(); ++i) {
            const QStringView t = lines[i].Text.trimmed();
            if (t == QLatin1String("---") || t == QLatin1String("...")) {
                first = i + 1;
                break;
            }
        }
    }
    QChar fence;
    // The plain text line directly above, if the line before was one.
    const TLine* plain = nullptr;
    for (size_t i = first; i < lines.size(); ++i) {
        const TLine& line = lines[i];
        const QStringView s = line.Text;
        const int indent = IndentOf(s);
        const bool blank = indent == s.size();
        const TLine* previous = plain;
        plain = nullptr;
        if (!fence.isNull()) {
            if (FenceChar(s, indent) == fence)
                fence = QChar();
            continue;
        }
        if (blank)
            continue;
        const QChar opens = FenceChar(s, indent);
        if (!opens.isNull()) {
            fence = opens;
            continue;
        }
        int textStart = 0;
        if (const int level = AtxLevel(s, indent, textStart)) {
            Headings.push_back({AtxText(s, textStart, level), line.Start, level});
            continue;
        }
        if (const int level = UnderlineLevel(s, indent)) {
            if (previous) {
                const QString text = previous->Text.toString().trimmed();
                if (!text.isEmpty())
                    Headings.push_back({text, previous->Start, level});
            }
            continue;
        }
        plain = &line;
    }
}
