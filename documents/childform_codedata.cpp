// The code context at the caret: which language the text there is written in, and the word, tag
// or style rule it names. Completion, hints, the typing aids, the panels and the commands all
// ask, often several times for one key, so the answer is kept until something resets it.
#include "documents/childform.h"

#include "language/tokennames.h"
#include "shell/filetypes.h"

namespace {

// The characters of a CSS keyword or function name, and of a PHP name.
bool IsCssWordChar(QChar C) {
    return C == u'-' || C == u'_' || C.isLetterOrNumber();
}
bool IsPhpWordChar(QChar C) {
    return C == u'_' || C.isLetterOrNumber();
}

// The word of InSet characters around the caret at Index of Line: from the character before
// the caret leftwards, and on to the right past the caret. Empty when the character before
// the caret is not part of one.
QString WordAroundCaret(const QString& Line, int Index, bool (*InSet)(QChar)) {
    if (Index <= 0 || Index > Line.size() || !InSet(Line[Index - 1]))
        return QString();
    int b = Index - 1;
    while (b > 0 && InSet(Line[b - 1]))
        --b;
    int e = Index;
    while (e < Line.size() && InSet(Line[e]))
        ++e;
    return Line.mid(b, e - b);
}

bool IsMarkupDocType(int DocType) {
    switch (DocType) {
    case dtHTML:
    case dtPHP:
    case dtASP:
    case dtERuby:
    case dtASPX:
    case dtSmarty:
    case dtTwig:
    case dtSVG:
        return true;
    default:
        return false;
    }
}

// Forgets a parsed tag, keeping where its attributes go.
void ClearTagData(TTagData& Data) {
    QStringList* params = Data.Params;
    Data = TTagData();
    Data.Params = params;
    if (params)
        params->clear();
}

// Positions read in a part of the text moved to the whole text's (0 stays "none").
void ShiftPositions(int Delta, std::initializer_list<int*> Positions) {
    for (int* p : Positions)
        if (*p > 0)
            *p += Delta;
}

void ShiftTagData(TTagData& Data, int Delta) {
    ShiftPositions(Delta,
                   {&Data.TagStart, &Data.TagEnd, &Data.SearchParamStart, &Data.SearchValueStart});
}

void ShiftStyleData(TStyleData& Data, int Delta) {
    ShiftPositions(Delta, {&Data.StyleStart, &Data.StyleEnd, &Data.SearchParamStart,
                           &Data.SearchValueStart, &Data.LastParamEnd});
}

void ClearStyleData(TStyleData& Data) {
    QStringList* params = Data.Params;
    Data = TStyleData();
    Data.Params = params;
}

} // namespace

const QString& TChildForm::CrLfText() const {
    const TEasyStrings& lines = FEditor->Lines();
    if (FCrLfLines != &lines || FCrLfRevision != lines.Revision() || FCrLfText.isNull()) {
        FCrLfText = lines.Text();
        FCrLfRevision = lines.Revision();
        FCrLfLines = &lines;
    }
    return FCrLfText;
}

const TChildForm::TCaretText& TChildForm::CaretText() const {
    const TEasyStrings& lines = FEditor->Lines();
    const int caretLine =
        std::clamp(FEditor->CurrentPosition().y(), 0, std::max(lines.Count(), 1) - 1);
    if (FCaretTextLines == &lines && FCaretTextRevision == lines.Revision() &&
        FCaretTextLine == caretLine)
        return FCaretText;
    // Whole lines on either side until the reach is used up; the caret line always.
    const int count = lines.Count();
    int first = caretLine;
    int last = std::min(caretLine, count - 1);
    qint64 above = 0;
    while (first > 0 && above + lines.GetLength(first - 1) + 2 <= CaretTextReach)
        above += lines.GetLength(--first) + 2;
    qint64 below = 0;
    while (last + 1 < count && below + lines.GetLength(last + 1) + 2 <= CaretTextReach)
        below += lines.GetLength(++last) + 2;
    TCaretText& t = FCaretText;
    t.FirstLine = first;
    t.LastLine = last;
    t.WholeText = first == 0 && last >= count - 1;
    t.Offset = count > 0 ? FEditor->TextPointToPos(QPoint(0, first)) : 0;
    t.Text.clear();
    for (int i = first; i <= last && i < count; ++i) {
        t.Text += lines.GetStrView(i);
        t.Text += QLatin1String("\r\n");
    }
    FCaretTextLines = &lines;
    FCaretTextRevision = lines.Revision();
    FCaretTextLine = caretLine;
    return FCaretText;
}

void TChildForm::ResetCodeDataCache() {
    CodeDataCache.Valid = false;
}

QString TChildForm::TokenBefore(QPoint Point, bool Exact) const {
    const TEasyStrings& lines = FEditor->Lines();
    const int line = Point.y();
    if (line < 0 || line >= lines.Count())
        return GetTokenAtPoint(*FEditor, Point, Exact);
    const int col = std::min(std::max(Point.x(), 0), FEditSource->LineEndCol(line));
    const int index = FEditSource->GetRealChar(line, col);
    if (index > 0)
        return GetTokenAtPoint(*FEditor,
                               QPoint(FEditSource->GetRelativeChar(line, index - 1), line), Exact);
    // At a line's start the search goes on from the end of the line above.
    if (!Exact && line > 0)
        return GetTokenAtPoint(*FEditor, QPoint(FEditSource->LineEndCol(line - 1) + 1, line - 1),
                               false);
    if (lines.GetLength(line) == 0)
        return QStringLiteral("tnone");
    return Exact ? QString() : QStringLiteral("twhitespace");
}

QString TChildForm::GetTokenByPos(int Column, int Line, bool GetCurrent) const {
    return TokenBefore(QPoint(Column, Line), GetCurrent);
}

QString TChildForm::GetCurrentToken(bool AcceptNone, bool Before) const {
    const TEasyEdit& e = *FEditor;
    QPoint p = e.CurrentPosition();
    if (!Before) {
        // The character after the caret: one offset on. At the end of a line that is the
        // first character of the next line that has any.
        const QPoint next = e.PosToTextPoint(e.TextPointToPos(p) + 1);
        if (next.y() != p.y()) {
            const TEasyStrings& lines = e.Lines();
            int line = next.y();
            while (line < lines.Count() - 1 && lines.GetLength(line) == 0)
                ++line;
            p = QPoint(1, line);
        } else {
            p = next;
        }
    }
    return TokenBefore(p, AcceptNone);
}

int TChildForm::GetCodeData() {
    QString ignored;
    return GetCodeData(ignored, false);
}

int TChildForm::GetCodeData(QString& Data, bool AdvancedTagStartSearchRequired) {
    TCodeStatusData& cache = CodeDataCache;
    if (cache.Valid) {
        Data = cache.CodeWord;
        return cache.LanguageType;
    }
    // Nothing of an earlier answer may be read as part of this one: a CSS block or a tag
    // from another place of the text would send an editing command to the wrong place.
    cache.LanguageType = 0;
    cache.CodeWord.clear();
    cache.TokenPrev.clear();
    cache.TokenNext.clear();
    ClearTagData(cache.HtmlTagData);
    ClearStyleData(cache.CssData);
    Data.clear();
    if (!FEditSource->Parser())
        return 0;

    const QPoint caret = FEditor->CurrentPosition();
    const QString t = TokenBefore(caret, false);
    const QString c = GetCurrentToken(true, false);
    // This runs after every key: the tag or the rule at the caret is read in the text round
    // the caret, and its places are given in the whole text's positions.
    const TCaretText& window = CaretText();
    const QString& text = window.Text;
    const int pos = window.ToText(FEditor->TextPointToPos(caret));

    // The tag the caret stands in; its name, empty when there is none.
    const auto parseTagAt = [&](int TagStart) {
        cache.HtmlTagData.TagStart = TagStart;
        ParseTagData(text, cache.HtmlTagData);
        ShiftTagData(cache.HtmlTagData, window.Offset);
    };
    const auto tagAtCaret = [&] {
        ClearTagData(cache.HtmlTagData);
        const int start = GetTagStartAt(text, pos);
        if (start > 0)
            parseTagAt(start);
        return !cache.HtmlTagData.TagName.isEmpty();
    };

    // Islands seen from their edges: a PHP tag from the markup side, the text of a style or
    // script element (but not its own start tag).
    int island = -1;
    if (t == QLatin1String("tphptag") && !c.contains(QLatin1String("tphp")))
        island = 1;
    if (t == QLatin1String("thtmlstyle") &&
        (c.contains(QLatin1String("tcss")) || c == QLatin1String("thtmlstyle")) && !tagAtCaret())
        island = 3;
    if (t == QLatin1String("thtmlscript") &&
        (c.contains(QLatin1String("tjs")) || c == QLatin1String("thtmlscript")) && !tagAtCaret())
        island = 4;
    if (island >= 0) {
        cache.Valid = true;
        cache.LanguageType = island;
        return island;
    }

    int code = 0;
    if (t.startsWith(QLatin1String("tphp")))
        code = 6;
    if (t.startsWith(QLatin1String("tsm")))
        code = 9;
    if (t.startsWith(QLatin1String("tXML")) || DocType == dtXML)
        code = 2;
    if (t.startsWith(QLatin1String("tjs")) || DocType == dtJavaScript)
        code = 4;
    if (t.startsWith(QLatin1String("tcss")) || DocType == dtCSS || DocType == dtSass ||
        DocType == dtLess)
        code = 3;
    if (t.startsWith(QLatin1String("tcsh")) || DocType == dtCSharp)
        code = 10;
    if (t.startsWith(QLatin1String("trb")) || DocType == dtRuby)
        code = 8;
    if (code == 0) {
        if (DocType == dtWML)
            code = 5;
        else if (IsMarkupDocType(DocType))
            code = 1;
    }
    // Markup names inside a script: JSX.
    if (code == 4 && (t == QLatin1String("tresword") || t == QLatin1String("tstring") ||
                      t == QLatin1String("tident") || t == QLatin1String("tsymbol")))
        code = 1;

    const QString line = FEditor->Lines().GetStr(caret.y());
    const int index = std::min(FEditSource->GetRealChar(caret.y(), caret.x()), int(line.size()));
    if (code == 1 || code == 5) {
        bool inTag = t == QLatin1String("tnone") || t == QLatin1String("tresword") ||
                     t == QLatin1String("tstring") || t == QLatin1String("tident") ||
                     t == QLatin1String("tunknown") || t.startsWith(QLatin1String("thtml"));
        if (!inTag && t == QLatin1String("tsymbol"))
            inTag = pos > 0 && pos <= text.size() && text[pos - 1] != u'>';
        if (inTag) {
            const int start = AdvancedTagStartSearchRequired ? GetTagStartAtSkipQuotes(text, pos)
                                                             : GetTagStartAt(text, pos);
            if (start > 0 && cache.HtmlTagData.TagName.isEmpty())
                parseTagAt(start);
            Data = cache.HtmlTagData.TagName;
        }
    } else if (code == 3) {
        const int start = GetCssBlockStart(text, pos);
        if (start > 0) {
            cache.CssData.StyleStart = start;
            ParseStyleData(text, cache.CssData, -1);
            ShiftStyleData(cache.CssData, window.Offset);
        }
        if (t == QLatin1String("tcssresword") || t == QLatin1String("tcssfunction"))
            Data = WordAroundCaret(line, index, IsCssWordChar);
    } else if (code == 6) {
        if (t == QLatin1String("tphpident") || t == QLatin1String("tphpresword"))
            Data = WordAroundCaret(line, index, IsPhpWordChar);
    }

    cache.Valid = true;
    cache.CodeWord = Data;
    cache.TokenPrev = t;
    cache.TokenNext = c;
    cache.LanguageType = code;
    return code;
}
