#include "language/tokennames.h"

#include "editor/model/easyeditsource.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easystrings.h"
#include "editor/model/easytextaccess.h"

#include <algorithm>

namespace {

// The name of a style index; empty when the highlighter keeps no names.
QString StyleName(const TCustomEasyParser& Parser, int Style) {
    if (const auto* p = dynamic_cast<const TEasyEditorParser*>(&Parser)) {
        if (Style < p->Styles().Count())
            return p->Styles().Items(Style)->Name();
    } else if (const auto* p = dynamic_cast<const TEasyParser*>(&Parser)) {
        if (Style < p->Tokens().size())
            return p->Tokens()[Style];
    }
    return QString();
}

// What the token search needs of the highlighter and the line buffer.
class TTokenReader {
public:
    TTokenReader(const TCustomEasyParser& Parser, const TEasyStrings& Lines)
        : FLines(Lines), FCount(Parser.GetStyleCount()),
          FNone(Parser.GetStyleByName(QStringLiteral("tnone"))),
          FWhitespace(Parser.GetStyleByName(QStringLiteral("twhitespace"))) {}

    bool IsStyle(int Style) const { return Style >= 0 && Style < FCount; }

    // The style of the character at the 1-based CharPos. A misspelled word keeps its style
    // 32767 higher: it still is the token it was.
    int StyleAt(int Line, int CharPos) const {
        const int style = FLines.GetData(Line, CharPos);
        if (!IsStyle(style) && IsStyle(style - EasyMisspelledOffset))
            return style - EasyMisspelledOffset;
        return style;
    }

    // Blank space and text without a token: the search for the token before a place steps
    // over it.
    bool IsBlank(int Style) const {
        return Style == FNone || Style == FWhitespace || Style == EasyNoStyle ||
               Style == EasyMisspelledNoStyle;
    }

private:
    const TEasyStrings& FLines;
    const int FCount;
    const int FNone;
    const int FWhitespace;
};

} // namespace

QString GetTokenAtPoint(const TEasyTextAccess& Editor, QPoint Point, bool Exact) {
    TCustomEasyEditSource& source = *Editor.AccessSource();
    const TCustomEasyParser* parser = source.Parser();
    int line = Point.y();
    if (!parser || line < 0)
        return QString();
    const TEasyStrings& lines = source.Strings();
    int col = std::max(Point.x(), 0);
    if (line >= lines.Count()) {
        // Below the text only the search backwards can find something: from the end.
        if (Exact)
            return QString();
        line = lines.Count() - 1;
        col = EasyLineEnd;
    }
    const TTokenReader reader(*parser, lines);
    bool failed = line < 0;
    int i = 0;
    int style = EasyNoStyle;
    if (!failed) {
        // Highlighting is lazy: the line must be styled (far below the highlighted part from
        // the last state known, as a view shows it).
        source.ParseShownLines(line, line);
        col = std::min(col, source.LineEndCol(line));
        i = source.GetRealChar(line, col) + 1;
        style = reader.StyleAt(line, i);
    }
    if (!Exact && !failed) {
        while (i < 1 || reader.IsBlank(style)) {
            --i;
            while (i < 1 && line > 0) {
                --line;
                source.ParseShownLines(line, line);
                i = source.GetRealChar(line, source.LineEndCol(line));
            }
            if (i < 1) {
                failed = true;
                break;
            }
            style = reader.StyleAt(line, i);
        }
    }
    if (failed) {
        // Nothing but blanks from the document's start up to the place.
        return lines.Count() == 0 || lines.GetLength(0) == 0 ? QStringLiteral("tnone")
                                                             : QStringLiteral("twhitespace");
    }
    if (reader.IsStyle(style))
        return StyleName(*parser, style);
    // Beyond the end of the line's text (an exact place after it, or an empty line).
    if (lines.GetLength(line) < i)
        return QStringLiteral("twhitespace");
    return QString();
}

QString GetTokenAtColLine(const TEasyTextAccess& Editor, int Col, int Line, bool Exact) {
    return GetTokenAtPoint(Editor, QPoint(Col, Line), Exact);
}

QString GetTokenAt(const TEasyTextAccess& Editor, int Col, int Line) {
    return GetTokenAtPoint(Editor, QPoint(Col, Line), false);
}
