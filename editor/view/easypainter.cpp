/*
 * Paints the rows of an edit control cell by cell and converts between text positions and pixels.
 * PaintLine cuts a document line into display rows for PaintRow, which paints the visible columns,
 * the rest of the row and the line marks. Text goes on through SyntaxPaintRow, which groups
 * columns into runs, PaintRun, which splits runs by selection, search and marks, and DoTextOut,
 * which picks colours and draws the cells or their minimap pixels. The positions rest on one cell
 * width and one row height, measured at first use and kept until FontChanged. Members such as
 * FSlice, FFoldStart and FPaintWrapLine are set on the way down for the calls below.
 */
#include "editor/view/easypainter.h"

#include "editor/view/easyeditor.h"
#include "editor/view/easyeditsettings.h"
#include "editor/view/easyfontman.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>

#include <algorithm>

// ---- colour decisions ---------------------------------------------------------------------------

quint16 EasyDecodeStyle(quint16 Style, bool& Misspelt) {
    // A misspelt column stores its style shifted up by EasyMisspelledOffset; the top value of that
    // range, EasyMisspelledNoStyle, means misspelt without a style. Both ends belong to the range,
    // so a new style number must stay below the offset or it would be read as a spelling mark.
    Misspelt = Style >= EasyMisspelledOffset && Style <= EasyMisspelledNoStyle;
    if (!Misspelt)
        return Style;
    return Style == EasyMisspelledNoStyle ? EasyNoStyle : quint16(Style - EasyMisspelledOffset);
}

// Gives the text and background colour that a line's style lays over its runs. The read-only
// colour is a fallback for lines without a style: a read-only line that has one shows the style,
// or nothing when the style ignores colours.
TEasyLineColors EasyLineColors(int LineStyleIndex, const TEasyLineStyles& Styles, bool LineReadOnly,
                               TEasyEditorOptions Options, TEasyColor ReadOnlyColor) {
    TEasyLineColors c;
    const TEasyLineStyle* style = Styles.Item(LineStyleIndex);
    if (!style) {
        if (LineReadOnly && Options.Contains(eoUseReadOnlyColor))
            c.ABkColor = ReadOnlyColor;
        return c;
    }
    if (style->IgnoreColors)
        return c;
    c.ABkColor = style->BackColor;
    // The text colour is handed on just with eoInvertLineStyle. EasyPieceColors tests whether both
    // line colours are set to show a selection inverted, so setting AColor here in other cases
    // would change how selected text looks as well.
    if (Options.Contains(eoInvertLineStyle))
        c.AColor = style->Color;
    return c;
}

// Later tests overwrite earlier ones, so a word range beats a matched bracket, which beats the
// style's background. RangeKind is a value from EasyRangeKinds; 0 leaves the colour chosen so far.
TEasyColor EasyRunBackground(TEasyColor StyleBack, bool Bracket, int RangeKind,
                             const TCustomEasyEditorColors& Colors) {
    TEasyColor c = StyleBack;
    if (Bracket)
        c = Colors.BracketMatchColor();
    if (RangeKind == 1)
        c = Colors.BlockMatchColor();
    else if (RangeKind == 2)
        c = Colors.BlockMatchErrorColor();
    else if (RangeKind == 3)
        c = Colors.SelectedMatchColor();
    return c;
}

// Settles the colours of one piece in falling rank: search match, selection, line style, then the
// run's own colours. A colour left unset tells DoTextOut to take the control's.
TEasyPieceColors EasyPieceColors(const TEasyPieceColorInput& In,
                                 const TCustomEasyEditorColors& Colors) {
    TEasyPieceColors out;
    TEasyColor fontColor = In.NewFontColor;
    // Formatting marks get their own colour in place of the run's, unless the line style brings a
    // text colour, which then wins further down for unselected text.
    if (In.InFmtMark && In.AColor == EasyNoColor)
        fontColor = Colors.FmtMarkColor();
    if (fontColor != EasyNoColor)
        out.Text = fontColor;
    // A search match returns before the selection is looked at, so a piece that is both selected
    // and found shows the search colours.
    if (In.InSearchRect) {
        out.Text = Colors.SearchMatchColor();
        out.Back = Colors.SearchMatchBackColor();
        return out;
    }
    const TEasyColor selText = In.Focused ? Colors.SelColor() : Colors.InActiveSelColor();
    const TEasyColor selBack = In.Focused ? Colors.SelBackColor() : Colors.InActiveSelBackColor();
    if (In.InSel) {
        if (!In.ColorSelection)
            out.Text = selText;
        if (In.AColor != EasyNoColor && In.ABkColor != EasyNoColor) {
            // Selected text on a styled line shows the line style inverted.
            out.Text = In.ABkColor;
            out.Back = In.AColor;
        } else {
            // With ColorSelection the text keeps its own colour on the selection background.
            // Otherwise it takes the selection's text colour, or the inverse of its own when
            // InvertSelectionColors is set and it has one.
            if (In.ColorSelection) {
                if (fontColor != EasyNoColor)
                    out.Text = fontColor;
            } else if (In.InvertSelectionColors && fontColor != EasyNoColor) {
                out.Text = EasyInvertColor(fontColor);
            } else {
                out.Text = selText;
            }
            out.Back = selBack;
        }
        // This comes after both branches above on purpose of rank: a run with a background of its
        // own shows it inverted, even where the selection or an inverted line style had already
        // supplied one.
        if (In.InvertSelectionColors && In.NewColor != EasyNoColor)
            out.Back = EasyInvertColor(In.NewColor);
        return out;
    }
    if (In.ABkColor != EasyNoColor)
        out.Back = In.ABkColor;
    else if (In.NewColor != EasyNoColor)
        out.Back = In.NewColor;
    if (In.AColor != EasyNoColor)
        out.Text = In.AColor;
    else if (fontColor != EasyNoColor)
        out.Text = fontColor;
    return out;
}

// Gives one kind per column: 0 none, 1 a range of the pair PairA and PairB, 2 another block word,
// 3 a found word. Ranges count columns from 1 and exclude To, so out[0] stands for column Char +
// 1. Both lists must be in column order, since the cursors just move forward. With Char 0, Len 6,
// K {2..4} and W {3..5} and no pair the result is 0, 2, 2, 3, 0, 0: the range entered first runs
// to its end, then the other shows its remainder.
std::vector<int> EasyRangeKinds(int Char, int Len, const std::vector<TEasyColumnRange>& K,
                                int PairA, int PairB, const std::vector<TEasyColumnRange>& W) {
    std::vector<int> out(size_t(std::max(Len, 0)), 0);
    const size_t nk = K.size(), nw = W.size();
    size_t ik = 0, iw = 0;
    int kind = 0;
    for (int i = 1; i <= Len; ++i) {
        const int col = Char + i;
        // A range is left at its To column before a new one is sought, so a range starting exactly
        // where another ends is entered in the same step.
        if (kind == 3 && col >= W[iw].To) {
            ++iw;
            kind = 0;
        } else if ((kind == 1 || kind == 2) && col >= K[ik].To) {
            ++ik;
            kind = 0;
        }
        if (kind == 0) {
            // Ranges that ended before this column were never entered: passed over.
            while (iw < nw && W[iw].To <= col)
                ++iw;
            while (ik < nk && K[ik].To <= col)
                ++ik;
            if (iw < nw && W[iw].From <= col) {
                // Found words are tested first and win when both lists cover the column. Block
                // words that end inside the found word are dropped here; a longer one keeps its
                // place and can show after it.
                kind = 3;
                while (ik < nk && K[ik].To <= W[iw].To)
                    ++ik;
            } else if (ik < nk && K[ik].From <= col) {
                // PairA and PairB are indexes into K, not columns. The caller starts them at -1,
                // which matches no index, so without a pair the block words come out as kind 2.
                kind = int(ik) == PairA || int(ik) == PairB ? 1 : 2;
                while (iw < nw && W[iw].To <= K[ik].To)
                    ++iw;
            }
        }
        out[size_t(i - 1)] = kind;
    }
    return out;
}

// ---- indent guides ------------------------------------------------------------------------------

int TIndentPainter::Indent(int LineNum) {
    // The result is kept by line number, so an entry holds only while the line keeps both its
    // number and its text; an edit that shifts lines makes the entries below it stale.
    const auto it = FIndents.constFind(LineNum);
    if (it != FIndents.constEnd())
        return *it;
    // Tabs do not count: the guides follow blanks only.
    const QString s = FEdit->Lines().GetStr(LineNum);
    int n = 0;
    while (n < s.size() && s[n] == u' ')
        ++n;
    // -2 marks a line with nothing but white space, as distinct from 0, a line whose text starts
    // at the margin. Depth looks to the neighbours for the first and takes the second as it is.
    const int indent = s.trimmed().isEmpty() ? -2 : n;
    FIndents.insert(LineNum, indent);
    return indent;
}

// Gives the column up to which guides run on a line. A line with text uses its own indent; a blank
// one takes the largest of its own blanks and the indents of the nearest text lines above and
// below. A blank line between indents of 4 and 8 gets 8, so guides run through gaps in a block.
int TIndentPainter::Depth(int LineNum) {
    const int count = FEdit->LineCount();
    if (LineNum < 0 || LineNum >= count)
        return 0;
    const int own = Indent(LineNum);
    if (own != -2)
        return own;
    const QString s = FEdit->Lines().GetStr(LineNum);
    int depth = 0;
    while (depth < s.size() && s[depth] == u' ')
        ++depth;
    // The nearest lines with text above and below, a bounded stretch away: a long run of
    // blank lines costs what the window shows, not what the document holds.
    for (int l = LineNum - 1; l >= 0 && l >= LineNum - NeighbourReach; --l) {
        // Goes through Indent so that a neighbour scanned for one blank line is already counted
        // for the next ones.
        const int i = Indent(l);
        if (i != -2) {
            depth = std::max(depth, i);
            break;
        }
    }
    // The first line has nothing above and does not look below, so when blank it counts just its
    // own blanks.
    if (LineNum > 0 && LineNum < count - 1) {
        for (int l = LineNum + 1; l < count && l <= LineNum + NeighbourReach; ++l) {
            const int i = Indent(l);
            if (i != -2) {
                depth = std::max(depth, i);
                break;
            }
        }
    }
    return depth;
}

// Draws a dotted guide at the multiples of the block indent that lie strictly between column 0 and
// the line's depth: depth 8 with step 4 gives one guide, at column 4. R.left() must be the pixel
// of column 0, because StartChar merely skips columns and does not shift the rest.
void TIndentPainter::PaintLine(QPainter& P, int StartChar, int LineHeight, int LineNum,
                               const QRect& R) {
    if (LineNum < 0 || LineNum >= FEdit->LineCount())
        return;
    const int depth = Depth(LineNum);
    // A block indent of 0 would make the remainder below divide by zero.
    const int step = std::max(FEdit->BlockIndent(), 1);
    const int cw = FEdit->Painter().GetDefaultCharWidth();
    QPen pen(EasyToQColor(FColor, &FEdit->palette()), 1);
    pen.setCosmetic(true);
    pen.setDashPattern({1, 1});
    // Dots of consecutive rows stay in phase.
    const int y = (qint64(LineHeight) * LineNum) % 2 == 0 ? R.top() + 1 : R.top();
    P.save();
    P.setPen(pen);
    for (int d = std::max(1, StartChar); d < depth; ++d) {
        if (d % step != 0)
            continue;
        const int x = R.left() + cw * d;
        if (x > R.right())
            break;
        P.drawLine(x, y, x, R.bottom());
    }
    P.restore();
}

// Derives a face from the base font. A style name set on a font takes precedence over weight and
// slant when Qt matches it, so it is cleared first; otherwise bold and italic could have no
// effect.
QFont EasyStyledFont(const QFont& Base, TEasyFontStyles Style) {
    QFont f = Base;
    if (Style & (fsBold | fsItalic))
        f.setStyleName(QString());
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    return f;
}

// ---- metrics ------------------------------------------------------------------------------------

TEasyPainter::TEasyPainter(TCustomEasyEdit* AOwner) : FEdit(AOwner) {}

TEasyPainter::~TEasyPainter() = default;

// Width 0 means not measured yet. The result is at least 1, since pixel positions are divided by
// it throughout.
int TEasyPainter::GetDefaultCharWidth() {
    if (FCharWidth == 0) {
        const QFont f = FEdit->font();
        FCharWidth = std::max(1, GetFontInfo(f)->AveCharWidth);
        const QFont bold = EasyStyledFont(f, fsBold);
        // Positive when the bold face is narrower than the plain one, negative when it is wider.
        FCharWidthDelta = FCharWidth - GetFontInfo(bold)->AveCharWidth;
    }
    return FCharWidth;
}

int TEasyPainter::GetCharWidthDelta() {
    // Called for its side effect: it measures the delta together with the width.
    GetDefaultCharWidth();
    return FCharWidthDelta;
}

// The row height is one pixel more than the plain face, or the tallest styled face if that is
// more: a plain height of 16 gives 17, and a bold face of 18 raises it to 18. The styles count
// just with syntax painting on, so the kept height depends on the parser and FSyntaxPaint as they
// were when it was measured.
int TEasyPainter::GetDefaultLineHeight() {
    if (FLineHeight == 0) {
        const QFont f = FEdit->font();
        int h = GetFontInfo(f)->FontHeight + 1;
        TCustomEasyParser* parser = FEdit->Parser();
        if (FSyntaxPaint && parser) {
            // A bold or italic style may be taller than the plain face.
            for (int s = 0; s < parser->GetStyleCount(); ++s) {
                TEasyColor c;
                TEasyFontStyles st = 0;
                parser->GetFont(s, c, st);
                if (st == 0)
                    continue;
                h = std::max(h, GetFontInfo(EasyStyledFont(f, st))->FontHeight);
            }
        }
        FLineHeight = std::max(1, h);
    }
    return FLineHeight;
}

int TEasyPainter::GetBaseLine() {
    if (FBaseLine == 0)
        FBaseLine = GetFontInfo(FEdit->font())->Ascent;
    return FBaseLine;
}

// INT_MAX stands for no limit and is passed through; multiplied by the cell width it would
// overflow.
int TEasyPainter::GetOffsetFromChar(int X) {
    return X == INT_MAX ? INT_MAX : X * GetDefaultCharWidth();
}

QSize TEasyPainter::GetCaretSize() {
    const bool block = TCustomEasyEdit::Overwrite() && FEdit->Options().Contains(eoOverwriteCaret);
    return QSize(block ? GetDefaultCharWidth() : 2, GetDefaultLineHeight());
}

// Sets the measures back to 0 so that the next use takes them again. InitWordWrap must come last,
// as it divides by the new cell width. The minimap cache can stay, because the font family is part
// of its key.
void TEasyPainter::FontChanged() {
    FCharWidth = FCharWidthDelta = FLineHeight = FBaseLine = 0;
    FStyleFonts.clear();
    FDxBuffer.clear(); // made again, of the new cell width, when next asked for
    InitWordWrap(FWidth);
}

// Gives at least N cell advances, all the same width. 512 is also the longest piece PaintRun cuts,
// so painting a run does not make it grow. A later call with a larger N may move the data, so the
// reference should not be kept.
const std::vector<int>& TEasyPainter::GetDxBuffer(int N) {
    if (FDxBuffer.empty() || int(FDxBuffer.size()) < N)
        FDxBuffer.assign(size_t(std::max(N, 512)), GetDefaultCharWidth());
    return FDxBuffer;
}

// Counts whole cells and rows; QRect's right and bottom are inclusive, hence the added 1. An empty
// side gives -1, which is distinct from 0 for a side smaller than one cell.
QSize TEasyPainter::ScrollPageSize(const QRect& ARect) {
    const int w = ARect.right() + 1 - ARect.left();
    const int h = ARect.bottom() + 1 - ARect.top();
    return QSize(w > 0 ? w / GetDefaultCharWidth() : -1, h > 0 ? h / GetDefaultLineHeight() : -1);
}

// Fixes how many cells a wrapped row holds. Even a width of 0, or one narrower than a cell, gives
// 1, so a row always takes in some text.
void TEasyPainter::InitWordWrap(int AWidth) {
    FWidth = AWidth;
    FWrapLen = std::max(AWidth / GetDefaultCharWidth(), 1);
}

// Counts the document lines from StartPos to the last row that fits whole, and reports in EndChar
// where the page breaks inside a wrapped line. Folded lines in between are counted, as the result
// is a difference of document line numbers.
int TEasyPainter::LinesOnPage(QPoint StartPos, const QRect& ARect, int& EndChar) {
    const int h = ARect.height();
    TEasyBeyondEofScope beyond(*this);
    // The height serves both as the point and as the limit, which makes PixelToTextPoint step back
    // from the row the edge cuts. With rows of 20, a height of 110 falls in row 5 and gives row 4,
    // so five rows fit; a height of 100 gives row 4 too.
    const QPoint p = PixelToTextPoint(QPoint(0, h), StartPos, h, false, false, false, true);
    EndChar = INT_MAX;
    const int count = FEdit->LineCount();
    // The page reaches past the text: what is left of the document is on it, and EndChar stays
    // INT_MAX.
    if (p.y() >= count && count > 0)
        return count - StartPos.y();
    if (FEdit->WordWrap()) {
        TEasyWrapList& list = FEdit->WrapList();
        // A page that ends in the middle of a wrapped line reports the last character of that row,
        // the row's EndChar being the first character of the next one.
        const int index = list.IndexFromPoint(p, false).RealIndex;
        if (index >= 0 && list[index].EndChar != INT_MAX)
            EndChar = list[index].EndChar - 1;
    }
    return p.y() - StartPos.y() + 1;
}

// ---- positions
// ------------------------------------------------------------------------------------

QPoint TEasyPainter::TextToPixelPoint(QPoint APoint, QPoint StartAt, bool Wrapped, bool EndOfLine) {
    // Gives the pixel offset of a text point from the row of StartAt; a point above that row comes
    // out with a negative y. The x counts from column 0 of the row and does not take off StartAt's
    // column. Wrapped says that StartAt is a display row already.
    QPoint p = APoint;
    QPoint s = StartAt;
    // A character folded away has no place on the screen.
    if (APoint.y() != INT_MAX && FEdit->HiddenLinesAllowed() &&
        !FEdit->Lines().GetLineVisible(APoint.y()))
        return QPoint(INT_MAX, INT_MAX);
    if (FEdit->WordWrap() && APoint.y() != INT_MAX) {
        TEasyWrapList& list = FEdit->WrapList();
        p = list.PointToWrapPoint(p, EndOfLine);
        if (!Wrapped)
            s = list.PointToWrapPoint(s, false);
    } else if (APoint.y() != INT_MAX) {
        // Rows count only lines that are shown; the start is a display row already, except
        // on a page, which starts at a document line.
        p.setY(FEdit->LineToDisplayLine(p.y()));
        if (FEdit->PageType() == ptPageLayout)
            s.setY(FEdit->LineToDisplayLine(s.y()));
    }
    const int x = GetOffsetFromChar(p.x());
    // A point on line INT_MAX has no row to measure; its x is still worth giving, so just the y
    // stays INT_MAX.
    if (APoint.y() == INT_MAX)
        return QPoint(x, INT_MAX);
    return QPoint(x, GetDefaultLineHeight() * (p.y() - s.y()));
}

// The way back from TextToPixelPoint: the row is found by division, then PixelToTextChar gives the
// column. StartAt is the text at the origin; Wrapped says its y is already a display row. MaxLine,
// unless INT_MAX, is a bottom limit in pixels that the result must not pass.
QPoint TEasyPainter::PixelToTextPoint(QPoint APoint, QPoint StartAt, int MaxLine, bool Wrapped,
                                      bool CheckLineEnd, bool EndOfLine, bool Exact) {
    const bool wrap = FEdit->WordWrap();
    QPoint s = StartAt;
    if (wrap && !Wrapped)
        s = FEdit->WrapList().PointToWrapPoint(s, false);
    else if (!wrap && FEdit->PageType() == ptPageLayout)
        s.setY(FEdit->LineToDisplayLine(s.y()));
    int y = APoint.y();
    if (MaxLine != INT_MAX)
        y = std::min(y, MaxLine);
    // Rounding goes downward on both sides of the origin: with rows of 20, y -1 and y -20 give row
    // -1, y -21 gives row -2. Plain division would put y -1 in row 0.
    const int h = GetDefaultLineHeight();
    // Pixels above the origin belong to the rows above it.
    int row = y >= 0 ? y / h : -((-y + h - 1) / h);
    // A row that the limit cuts off is given up for the one above. Row 0 stays even when it does
    // not fit, so the answer does not slip above the origin.
    if (row > 0 && MaxLine != INT_MAX && MaxLine < h * row + h)
        --row;
    int line = std::max(0, row + s.y());
    // Without wrapping, the row becomes a document line here, passing over folded lines; with
    // wrapping, PixelToTextChar does that through its reference argument.
    if (!wrap)
        line = FEdit->DisplayLineToLine(line);
    // Kept as a statement of its own because the call may change line; as an argument of QPoint
    // beside line, the order of the two reads would be open.
    const int col = PixelToTextChar(line, APoint.x(), CheckLineEnd, EndOfLine, Exact);
    return QPoint(col, line);
}

// Turns an x offset into a column. When wrapping, WrapLine goes in as a display row and comes out
// as the document line, with the row's first column added to the result; otherwise it is left
// alone.
int TEasyPainter::PixelToTextChar(int& WrapLine, int X, bool CheckLineEnd, bool EndOfLine,
                                  bool Exact) {
    const bool wrap = FEdit->WordWrap();
    int col = 0;
    if (X == INT_MAX) {
        col = INT_MAX;
    } else if (X >= 0) {
        const int w = GetDefaultCharWidth();
        col = X / w;
        // Unless Exact, the nearer cell edge is taken, as for placing a caret. With cells of 8, x
        // 20 stays at column 2 and x 21 gives 3. Right of the wrap width a wrapped row does not
        // round up.
        if (!Exact && (!wrap || X < FWidth) && 2 * (X % w) > w)
            ++col;
    }
    if (!wrap)
        return col;
    TEasyWrapList& list = FEdit->WrapList();
    const int index = list.IndexFromWrapPoint(QPoint(0, WrapLine));
    if (index < 0)
        return col;
    // Hidden rows are in the list but take no display row, so they are left out of the last row's
    // number.
    const int lastRow = list.Count() - list.GetHiddenCount() - 1;
    if (FBeyondEof > 0 && WrapLine > lastRow) {
        // Rows below the text count one line each from the last row's line on.
        const int lastLine = list[list.IndexFromWrapPoint(QPoint(0, lastRow))].Line;
        WrapLine = int(std::min<qint64>(qint64(WrapLine) + lastLine - lastRow, INT_MAX - 1));
        return col;
    }
    const TEasyWrapItem e = list[index];
    WrapLine = e.Line;
    // INT_MAX - 1 caps the sum so that a large but real column cannot turn into INT_MAX, the mark
    // for the line's end.
    if (col != INT_MAX)
        col = int(std::min<qint64>(qint64(col) + e.StartChar, INT_MAX - 1));
    // Right of a wrapped row's text: the row's end (or its last character), never a column
    // of the next row.
    if (CheckLineEnd && e.EndChar != INT_MAX)
        col = std::min(col, EndOfLine ? e.EndChar : e.EndChar - 1);
    return col;
}

// ---- painting
// ---------------------------------------------------------------------------------------

void TEasyPainter::InitPainterRecord(TSimplePainterRecord& R) {
    // Completes a record whose paint and page rectangles are given: the visible column window, the
    // paint rectangle widened to whole cells and rows, and the text point its top row starts at.
    const int w = GetDefaultCharWidth();
    const int h = GetDefaultLineHeight();
    if (FEdit->HiddenLinesAllowed() && FEdit->CollapseOptions().Contains(coPaintCollapsedButtons)) {
        // Whole rows, so that the fold marks at the rows' ends stay visible.
        R.BegChar = 0;
        R.EndChar = INT_MAX;
    } else {
        // BegChar is the first cell touched and EndChar the one past the last. With cells of 8,
        // the page at 0 and pixels 20 to 59, this gives 2 and 8, that is pixels 16 to 63; the left
        // edge is then moved back to 16.
        R.BegChar = std::max(0, (R.PaintRect.left() - R.PageRect.left()) / w);
        R.EndChar = (R.PaintRect.right() + 1 - R.PageRect.left()) / w + 1;
    }
    R.PaintRect.setLeft(w * R.BegChar + R.PageRect.left());
    R.PaintRect.setTop(((R.PaintRect.top() - R.PageRect.top()) / h) * h + R.PageRect.top());
    // A paint that starts below the text starts past its last line. A page starts at a text
    // point; the window's record at a display row.
    TEasyBeyondEofScope beyond(*this);
    const QPoint p = PixelToTextPoint(QPoint(0, R.PaintRect.top() - R.PageRect.top()),
                                      QPoint(R.PageStartChar, R.PageStartLine), INT_MAX,
                                      FEdit->PageType() != ptPageLayout, false, true, true);
    R.StartLine = p.y();
    R.StartChar = R.PageStartChar;
    // A paint may begin at a continuation row of a wrapped line, so the start character is taken
    // from that row and not from the page. Past the last line there is no row to ask.
    if (FEdit->WordWrap() && p.y() < FEdit->LineCount()) {
        const int index = FEdit->WrapList().IndexFromPoint(p, false).RealIndex;
        R.StartChar = index >= 0 ? FEdit->WrapList()[index].StartChar : 0;
    }
    if (R.StartChar != 0)
        ++R.StartChar;
}

// Builds the font, its raw face and its ascent once per style. The returned reference points into
// the cache and ends when FontChanged clears it.
const TEasyPainter::TStyleFont& TEasyPainter::StyleFont(TEasyFontStyles Style) {
    auto it = FStyleFonts.find(Style);
    if (it != FStyleFonts.end())
        return *it;
    TStyleFont sf;
    sf.Font = EasyStyledFont(FEdit->font(), Style);
    sf.Raw = QRawFont::fromFont(sf.Font);
    sf.Ascent = QFontMetrics(sf.Font).ascent();
    return *FStyleFonts.insert(Style, sf);
}

// Draws text on a fixed grid: a character's left edge follows from its index, never from the
// glyphs before it. It changes the painter's pen and font, so the caller saves and restores them,
// and it leaves the background alone.
void TEasyPainter::DrawCells(QPainter& P, const QRect& R, QStringView S, const QColor& Color,
                             TEasyFontStyles Style) {
    if (S.isEmpty())
        return;
    const TStyleFont& sf = StyleFont(Style);
    const int y = R.top() + sf.Ascent;
    TEasyFontItem& item = EasyFontManager().Item(sf.Font);
    // Every character advances by its cell.
    const std::vector<int>& dx = GetDxBuffer(int(S.size()));
    std::vector<int> left(size_t(S.size()) + 1);
    left[0] = R.left();
    for (size_t i = 0; i < size_t(S.size()); ++i)
        left[i + 1] = left[i] + dx[i];
    const int cw = GetDefaultCharWidth();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(S.size());
    positions.reserve(S.size());
    // Characters the face has are set as one glyph run, each in its own cell; the rest go
    // through the fallback fonts one by one.
    struct TFallback {
        int Index;
        int Len;
        bool Wide;
    };
    std::vector<TFallback> fallback;
    for (int i = 0; i < S.size();) {
        const QChar c = S[i];
        int len = 1;
        char32_t ucs = c.unicode();
        // A surrogate pair is one glyph but keeps two cells: it is placed at the first, and the
        // next character starts after the second, so columns go on matching string indexes.
        if (c.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(c, S[i + 1]);
            len = 2;
        }
        // Blanks need no glyph; DoTextOut has dealt with the background by now.
        if (ucs == ' ' || ucs == '\t') {
            i += len;
            continue;
        }
        quint32 glyph = 0;
        int n = 1;
        if (sf.Raw.isValid() && !item.IsMissing(ucs)) {
            QChar buf[2] = {c, len == 2 ? S[i + 1] : QChar()};
            sf.Raw.glyphIndexesForChars(buf, len, &glyph, &n);
        }
        // Glyph 0 is a font's placeholder for a character it lacks, so it goes to the fallback
        // just like one already known to be missing.
        if (glyph != 0) {
            glyphs.push_back(glyph);
            positions.push_back(QPointF(left[size_t(i)], y));
        } else {
            const QString one = S.mid(i, len).toString();
            const int w = QFontMetrics(sf.Font).horizontalAdvance(one);
            // More than a third wider than a cell counts as wide: with cells of 9 the bound is 12,
            // so a glyph of 13 is set smaller.
            fallback.push_back({i, len, w > cw * 4 / 3});
        }
        i += len;
    }
    P.setPen(Color);
    if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(sf.Raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        run.setUnderline(Style & fsUnderline);
        run.setStrikeOut(Style & fsStrikeOut);
        // The glyph positions are already in painter coordinates, hence the origin of (0, 0).
        P.drawGlyphRun(QPointF(0, 0), run);
    }
    for (const TFallback& f : fallback) {
        ++FallbackGlyphs;
        const QString one = S.mid(f.Index, f.Len).toString();
        const int x = left[size_t(f.Index)];
        if (f.Wide) {
            // A wide character the face lacks is set smaller, a quarter row lower, so that it
            // stays inside its cell.
            QFont small = sf.Font;
            // Five eighths of the size: 12 points become 7.5.
            small.setPointSizeF(sf.Font.pointSizeF() * 5 / 8);
            P.setFont(small);
            // The smaller glyph's top sits a quarter row below the row's top.
            P.drawText(
                QPointF(x, R.top() + GetDefaultLineHeight() / 4 + QFontMetrics(small).ascent()),
                one);
        } else {
            P.setFont(sf.Font);
            P.drawText(QPointF(x, y), one);
        }
    }
}

// Gives the points of a wave along the rectangle's bottom as Bézier segments. Both ends are moved
// out to multiples of 6: a left of 8 becomes 6, -2 becomes -6, and an end of 20 becomes 24.
// Neighbouring pieces thus share one phase and their waves join; the caller clips what sticks out.
std::vector<QPoint> EasySpellWavePoints(const QRect& R) {
    // The heights repeat every three points, so a segment starts and ends at the top of the wave
    // and its control points pull it down.
    static const int offsets[3] = {-2, 0, 2};
    const int x0 = R.left() - ((R.left() % 6) + 6) % 6;
    const int right = R.right() + 1;
    const int x1 = right + ((6 - right % 6) % 6 + 6) % 6;
    const int y = R.bottom() - 1;
    std::vector<QPoint> pts;
    // The ends being multiples of 6 and the step 2, the count comes out as three per segment plus
    // one: 6 to 24 gives 10 points, three segments. The maximum ensures one segment for an empty
    // rectangle.
    for (int x = x0, k = 0; x <= std::max(x1, x0 + 6); x += 2, ++k)
        pts.emplace_back(x, y + offsets[k % 3]);
    // One start point and whole cubic segments of three points each.
    while (pts.size() < 4 || (pts.size() - 1) % 3 != 0)
        pts.push_back(pts.back());
    return pts;
}

void TEasyPainter::DoFillRect(QPainter& P, const QRect& R, TEasyColor ABkColor) {
    // Without a colour of its own a fill leaves what lies under the row showing.
    if (R.isEmpty() || (ABkColor == EasyNoColor && FPaintBackground && !FMinimapMode))
        return;
    P.fillRect(R, EasyToQColor(ABkColor == EasyNoColor ? FEdit->CurrentBackColor() : ABkColor,
                               &FEdit->palette()));
}

// Offers a piece to the application before it is painted; true means it drew the piece and the
// caller must not. The minimap does not ask.
bool TEasyPainter::CustomDraw(QPainter& P, const QRect& R, int ALine, int AChar, QStringView S,
                              TEasyDrawStates States) {
    if (FMinimapMode)
        return false;
    States.Include(csdBeforePaint);
    return FEdit->DoCustomDraw(P, R, States, ALine, AChar, S);
}

// Comes after the piece whoever painted it, so the application can draw on top in both cases.
void TEasyPainter::CustomDrawAfter(QPainter& P, const QRect& R, int ALine, int AChar, QStringView S,
                                   TEasyDrawStates States) {
    if (FMinimapMode)
        return;
    States.Include(csdAfterPaint);
    FEdit->DoCustomDraw(P, R, States, ALine, AChar, S);
}

// Fills a rectangle in up to three stretches. AColor is for the parts outside the selection and
// ABkColor for the selected part, the selection colour standing in when there is none. ARight is
// exclusive: for pixels 0 to 99 with 20 and 50, AColor fills 0 to 19 and 50 to 99, the selection
// 20 to 49. Without an overlap, the whole gets AColor.
void TEasyPainter::DoFillSelRect(QPainter& P, const QRect& Rect, int ALeft, int ARight,
                                 TEasyColor AColor, TEasyColor ABkColor) {
    QRect r = Rect;
    const int a = std::min(r.right() + 1, ARight);
    const int c = std::max(r.left(), ALeft);
    if (r.left() < a && c < a) {
        DoFillRect(P, QRect(QPoint(r.left(), r.top()), QPoint(c - 1, r.bottom())), AColor);
        const TEasyColor sel =
            ABkColor != EasyNoColor ? ABkColor : FEdit->Colors().GetSelBackColor(FEdit->hasFocus());
        DoFillRect(P, QRect(QPoint(c, r.top()), QPoint(a - 1, r.bottom())), sel);
        r.setLeft(a);
    }
    DoFillRect(P, r, AColor);
}

// Clears the row and shows the mark in its first cell. The line number passed on is LineCount, one
// past the last line, since the mark belongs to no line of the text.
void TEasyPainter::PaintEofMark(QPainter& P, QChar Mark, const QRect& R) {
    DoFillRect(P, R, EasyNoColor);
    const int cw = GetDefaultCharWidth();
    const QString s(Mark);
    DoTextOut(P, QRect(R.left(), R.top(), cw, R.height()), s, 0, EasyNoColor, EasyNoColor, false,
              false, true, EasyNoColor, EasyNoColor, FEdit->LineCount(), 0);
}

// The last step for a piece of uniform look: gathers the control's state for EasyPieceColors, then
// paints minimap pixels or full cells. Callers must have split the text so that selection, search
// and mark flags hold for all of S.
void TEasyPainter::DoTextOut(QPainter& P, const QRect& R, QStringView S,
                             TEasyFontStyles NewFontStyle, TEasyColor NewFontColor,
                             TEasyColor NewColor, bool InSel, bool InSearchRect, bool InFmtMark,
                             TEasyColor AColor, TEasyColor ABkColor, int ALine, int AChar) {
    ++PaintedPieces;
    TEasyPieceColorInput in;
    in.NewFontColor = NewFontColor;
    in.NewColor = NewColor;
    in.AColor = AColor;
    in.ABkColor = ABkColor;
    in.InSel = InSel;
    in.InSearchRect = InSearchRect;
    in.InFmtMark = InFmtMark;
    in.Focused = FEdit->hasFocus();
    in.ColorSelection = FEdit->Options().Contains(eoColorSelection);
    in.InvertSelectionColors = FEdit->InvertSelectionColors();
    const TEasyPieceColors c = EasyPieceColors(in, FEdit->Colors());
    const QPalette& pal = FEdit->palette();
    TEasyDrawStates states{csdText};
    if (InSel)
        states.Include(csdSelection);
    if (InSearchRect)
        states.Include(csdSearchMark);
    // R is in pixels of the minimap picture here, one per character, and the application is not
    // called before or after.
    if (FMinimapMode) {
        // A run without colours of its own takes the control's.
        PaintMinimapCells(
            P, R, S,
            EasyToQColor(c.Back == EasyNoColor ? FEdit->CurrentBackColor() : c.Back, &pal).rgb(),
            (c.Text == EasyNoColor ? pal.color(QPalette::Text) : EasyToQColor(c.Text, &pal)).rgb(),
            NewFontStyle);
        return;
    }
    // The application may draw the piece itself.
    if (!CustomDraw(P, R, ALine, AChar, S, states)) {
        // Painting straight on the control every cell paints its background; over what lies
        // under the row (a picture, the current line) only a colour other than the control's.
        const QColor controlBack = EasyToQColor(FEdit->CurrentBackColor(), &pal);
        if (!FPaintBackground)
            P.fillRect(R, c.Back == EasyNoColor ? controlBack : EasyToQColor(c.Back, &pal));
        else if (c.Back != EasyNoColor && EasyToQColor(c.Back, &pal) != controlBack)
            P.fillRect(R, EasyToQColor(c.Back, &pal));
        const QColor text =
            c.Text == EasyNoColor ? pal.color(QPalette::Text) : EasyToQColor(c.Text, &pal);
        P.save();
        // Glyphs that hang over their cells are cut at the piece's edge, so repainting one piece
        // leaves nothing on its neighbours. Intersecting keeps the clip already set.
        P.setClipRect(R, Qt::IntersectClip);
        DrawCells(P, R, S, text, NewFontStyle);
        P.restore();
    }
    CustomDrawAfter(P, R, ALine, AChar, S, states);
}

// Renders a character as two stacked pixels, top and bottom. The key holds everything that changes
// the pixels, colours included, so entries need not be dropped when the font or colours change; a
// new influence on the drawing has to join the key.
std::pair<QRgb, QRgb> TEasyPainter::MinimapCell(QChar Ch, QRgb Back, QRgb Text,
                                                TEasyFontStyles Style) {
    const QString face = FEdit->font().family().left(31);
    const int weight = (Style & fsBold) ? 900 : 700;
    const auto key = std::make_tuple(face, weight, bool(Style & fsItalic),
                                     bool(Style & fsUnderline), Back, Text, Ch.unicode());
    auto it = FMinimapCache.find(key);
    if (it != FMinimapCache.end())
        return it->second;
    ++MinimapGlyphsRendered;
    // A blank is just the background twice. Rebuilding the colour from its parts makes it opaque.
    std::pair<QRgb, QRgb> cell{qRgb(qRed(Back), qGreen(Back), qBlue(Back)),
                               qRgb(qRed(Back), qGreen(Back), qBlue(Back))};
    if (Ch != u' ') {
        // The glyph at three pixels high, its middle falling into the cell's two pixels.
        if (FMinimapSprite.isNull())
            FMinimapSprite = QImage(1, 2, QImage::Format_RGB32);
        FMinimapSprite.fill(cell.first);
        QFont f(face);
        f.setPixelSize(3);
        f.setWeight(QFont::Weight(weight));
        f.setItalic(Style & fsItalic);
        f.setUnderline(Style & fsUnderline);
        f.setStyleStrategy(QFont::PreferAntialias);
        QPainter sp(&FMinimapSprite);
        sp.setFont(f);
        sp.setPen(QColor(Text));
        sp.drawText(QRect(0, -1, 3, 3), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                    QString(Ch));
        // The painter must be finished before the sprite's pixels are read.
        sp.end();
        cell = {FMinimapSprite.pixel(0, 0) | 0xFF000000u, FMinimapSprite.pixel(0, 1) | 0xFF000000u};
    }
    FMinimapCache.emplace(key, cell);
    return cell;
}

void TEasyPainter::PaintMinimapCells(QPainter& P, const QRect& R, QStringView S, QRgb Back,
                                     QRgb Text, TEasyFontStyles Style) {
    // A row takes two pixel lines, so the last line of the picture cannot start one.
    if (!FMinimapBitmap || S.isEmpty() || R.top() < 0 || R.top() >= FMinimapBitmap->height() - 1)
        return;
    for (int i = 0; i < S.size(); ++i) {
        const int x = R.left() + i;
        if (x >= FMinimapBitmap->width() - 1)
            break;
        if (x < 0)
            continue;
        // Straight into the picture's rows, as the picture's own pixels.
        const std::pair<QRgb, QRgb> cell = MinimapCell(S[i], Back, Text, Style);
        // Writing QRgb values straight into the rows requires a picture with 32 bits per pixel;
        // another format would be overrun or garbled.
        reinterpret_cast<QRgb*>(FMinimapBitmap->scanLine(R.top()))[x] = cell.first;
        reinterpret_cast<QRgb*>(FMinimapBitmap->scanLine(R.top() + 1))[x] = cell.second;
    }
}

// Reads the style at a column counted from 1. Where tabs are in use the column on display differs
// from the place in the stored line, so it is mapped back first, counting from 0 in between. The
// application gets the last word on the style.
quint16 TEasyPainter::GetSyntaxData(int Line, int Char) {
    TCustomEasyEditSource* doc = FEdit->EditSource();
    int pos = Char;
    if (doc->NeedTabs())
        pos = doc->TabStopList().PosToRealPos(doc->Strings().GetStr(Line), Char - 1) + 1;
    quint16 style = doc->Strings().GetData(Line, pos);
    FEdit->DoGetDrawStyle(Line, Char, style);
    return style;
}

// Same result as GetSyntaxData, but the tab mapping remembers its place between calls. The three
// cache values must be kept together and started anew for a row, as SyntaxPaintRow does with -1.
quint16 TEasyPainter::GetSyntaxDataCache(int Line, int Char, int& CacheNextP, int& CacheLen,
                                         int& CacheP) {
    TCustomEasyEditSource* doc = FEdit->EditSource();
    int pos = Char;
    if (doc->NeedTabs())
        pos = doc->TabStopList().PosToRealPosCache(doc->Strings(), Line, Char - 1, CacheNextP,
                                                   CacheLen, CacheP) +
              1;
    quint16 style = doc->Strings().GetData(Line, pos);
    FEdit->DoGetDrawStyle(Line, Char, style);
    return style;
}

// Turns a decoded style into background, text colour and font style. Web addresses get the link
// look even when there is no parser to give styles.
void TEasyPainter::StyleColors(quint16 Style, TEasyColor& Back, TEasyColor& Font,
                               TEasyFontStyles& FStyle) {
    TCustomEasyParser* parser = FEdit->Parser();
    const bool urls = FEdit->EditSource()->Options().Contains(srHighlightUrls);
    if (!FSyntaxPaint || !parser) {
        Back = FEdit->CurrentBackColor();
        if ((urls && Style == EasyUrlStyleNoParser) || Style == EasyUrlStyleDefault) {
            Font = FEdit->Colors().HyperStringColor();
            FStyle = fsUnderline;
        } else {
            Font = EasyNoColor;
            FStyle = 0;
        }
        return;
    }
    if (Style == EasyUrlStyleDefault) {
        Back = FEdit->CurrentBackColor();
        Font = FEdit->Colors().HyperStringColor();
        FStyle = fsUnderline;
        return;
    }
    Back = parser->GetColor(Style);
    // A parser background equal to the control's own colour becomes the current one, which lets
    // DoTextOut see it as no special background and leave a picture or the current line's colour
    // showing.
    if (Back == FEdit->Color())
        Back = FEdit->CurrentBackColor();
    parser->GetFont(Style, Font, FStyle);
    // Printed in black on white.
    if (FEdit->DisableColorPrint()) {
        Back = EasyRgb(0xFF, 0xFF, 0xFF);
        Font = EasyRgb(0, 0, 0);
    }
}

// Paints a run of one style. It settles the run's colours, lets a custom style function change
// them, lays bracket and word marks over the background, and then cuts the run into pieces for
// DoTextOut. Char is the document column of the first cell, counted from 0.
void TEasyPainter::PaintRun(QPainter& P, QStringView s, QStringView FmtS, int Char, int Line,
                            quint16 Style, bool Bracket, int RangeKind, TEasyLineColors LineColors,
                            QRect R) {
    bool misspelt = false;
    const quint16 v = EasyDecodeStyle(Style, misspelt);
    TEasyColor back = EasyNoColor;
    TEasyColor font = EasyNoColor;
    TEasyFontStyles fstyle = 0;
    StyleColors(v, back, font, fstyle);
    TCustomEasyParser* parser = FEdit->Parser();
    if (FSyntaxPaint && parser && parser->CustomStyleFunction && FSlice) {
        // The offset of the run inside the slice SyntaxPaintRow put up; the function is given it
        // counted from 1.
        const int pos = Char - FSliceChar;
        const QString fmtRun = FSliceFmt && FSliceFmt->size() == FSlice->size()
                                   ? FSliceFmt->mid(pos, s.size())
                                   : QString();
        const TEasyColor before = back;
        parser->CustomStyleFunction(parser, FEdit, FSliceChar, Line, FPaintWrapLine, v, *FSlice,
                                    pos + 1, s.toString(), fmtRun, back, font, fstyle);
        // In the minimap a run's new background shows even on a line with a background.
        if (FMinimapMode && back != before)
            LineColors.ABkColor = EasyNoColor;
    }
    // Done after the custom style function, so that a matched bracket or word stays visible over a
    // background the function sets.
    back = EasyRunBackground(back, Bracket, RangeKind, FEdit->Colors());
    const int cw = CellWidth();
    const bool sel = FEdit->SelType() != slNone && (!FEdit->HideSelection() || FEdit->hasFocus());
    const bool search =
        FEdit->Options().Contains(eoEnableSearchHighlight) && !FEdit->SearchRect().isNull();
    // Marks replace blanks cell by cell, so they are used just when the mark text is as long as
    // the run.
    const bool marks = (FEdit->Options().Contains(eoPaintFormattingMarks) ||
                        FEdit->CollapseOptions().Contains(coPaintCollapsedButtons)) &&
                       FmtS.size() == s.size() && !FmtS.isEmpty();
    // Pieces of equal selection, search and blank state, at most 512 cells each.
    int start = 0;
    const int n = int(s.size());
    const bool split = sel || search || marks;
    // One bit per state: 1 selected, 2 search match, 4 a blank shown as its mark, 8 part of the
    // fold mark. A piece ends where any of them changes.
    auto flags = [&](int i) {
        const int col = Char + i;
        return (sel && FEdit->InsideBlock(col, Line) ? 1 : 0) |
               (search && FEdit->InsideSearchRect(col, Line) ? 2 : 0) |
               (marks && s[i] == u' ' ? 4 : 0) |
               (marks && col >= FFoldStart && col < FFoldEnd ? 8 : 0);
    };
    // With nothing that could split the run, the flags stay 0 and the columns are not queried at
    // all.
    int cur = split && n > 0 ? flags(0) : 0;
    for (int i = 1; i <= n; ++i) {
        const int f = i < n && split ? flags(i) : cur;
        // The last column closes the final piece, as i runs one past the text. A plain run of 1200
        // cells gives pieces of 512, 512 and 176.
        if (i == n || f != cur || i - start >= 512) {
            QRect pr(R.left() + start * cw, R.top(), (i - start) * cw, R.height());
            const bool blank = cur & 4;
            // A blank piece shows its marks (and a folded line's fold mark) instead.
            DoTextOut(P, pr, blank ? FmtS.mid(start, i - start) : s.mid(start, i - start), fstyle,
                      font, back, cur & 1, cur & 2, blank, LineColors.AColor, LineColors.ABkColor,
                      Line, Char + start);
            if (cur & 8) {
                P.save();
                P.setPen(EasyToQColor(FEdit->Colors().FmtMarkColor(), &FEdit->palette()));
                P.setBrush(Qt::NoBrush);
                P.drawRect(pr.adjusted(0, 0, -1, -1));
                P.restore();
            }
            if (misspelt && !FMinimapMode && FEdit->EditSource()->Options().Contains(srLiveSpell)) {
                // The wave runs just under the base line, not at the row's bottom.
                QRect wr = pr;
                // For example, with the base line at 14 in a row of 24 the bottom moves from 23 to
                // 18, and the wave swings between 15 and 19. Low rows keep their own bottom.
                if (GetBaseLine() != 0)
                    wr.setBottom(std::min(wr.bottom(), wr.top() + GetBaseLine() + 4));
                const std::vector<QPoint> pts = EasySpellWavePoints(wr);
                QPainterPath path(pts[0]);
                for (size_t k = 1; k + 2 < pts.size(); k += 3)
                    path.cubicTo(pts[k], pts[k + 1], pts[k + 2]);
                P.save();
                // The wave's ends lie outside the piece, so it is cut there; the neighbouring
                // piece draws its own part in the same phase.
                P.setClipRect(pr, Qt::IntersectClip);
                P.setPen(
                    QPen(EasyToQColor(FEdit->Colors().LiveSpellColor(), &FEdit->palette()), 1));
                P.setBrush(Qt::NoBrush);
                P.drawPath(path);
                P.restore();
            }
            start = i;
            cur = f;
        }
    }
}

// Splits a stretch of a row into runs whose style, bracket state and word mark are equal, and
// hands them to PaintRun. Char is the column of s[0] and R.left() its pixel, so s must be cut to
// the visible part beforehand.
void TEasyPainter::SyntaxPaintRow(QPainter& P, const QString& s, const QString& FmtS, int Char,
                                  int Line, TEasyLineColors LineColors, QRect R) {
    const int n = int(s.size());
    if (n == 0)
        return;
    const int cw = CellWidth();
    const bool syntax = FSyntaxPaint && FEdit->Parser();
    // Block-word and find-word marks of this stretch of the row, as the control supplies them.
    std::vector<TEasyColumnRange> k, w;
    int pairA = -1, pairB = -1;
    FEdit->GetBlockWordRanges(Line, Char, Char + n, k, pairA, pairB);
    FEdit->GetFindWordRanges(Line, Char, Char + n, w);
    std::vector<int> kinds;
    if (!k.empty() || !w.empty())
        kinds = EasyRangeKinds(Char, n, k, pairA, pairB, w);
    const bool brackets = FEdit->Options().Contains(eoHighlightBrackets);
    // Without styles to show the columns still carry web addresses and spelling marks.
    const bool styles = syntax || FNeedSpell || FNeedUrls;
    int cacheNextP = -1, cacheLen = -1, cacheP = -1;
    struct TCol {
        quint16 Style;
        bool Bracket;
        int Kind;
        bool operator!=(const TCol& O) const {
            return Style != O.Style || Bracket != O.Bracket || Kind != O.Kind;
        }
    };
    // Styles are looked up by columns from 1 and brackets by columns from 0, hence the differing
    // offsets. The loop below asks for columns once and in rising order, so the tab cache moves
    // just forward.
    auto at = [&](int i) {
        return TCol{styles ? GetSyntaxDataCache(Line, Char + i + 1, cacheNextP, cacheLen, cacheP)
                           : quint16(0),
                    brackets && FEdit->IsBracketMatch(Char + i, Line),
                    kinds.empty() ? 0 : kinds[size_t(i)]};
    };
    const QStringView fmt = FmtS.size() == s.size() ? QStringView(FmtS) : QStringView();
    // The slice a custom style function is shown with every run.
    FSlice = &s;
    FSliceFmt = &FmtS;
    FSliceChar = Char;
    int start = 0;
    TCol cur = at(0);
    for (int i = 1; i <= n; ++i) {
        const TCol v = i < n ? at(i) : cur;
        // The application may start a run of its own at any column.
        bool split = false;
        if (i < n)
            split = FEdit->DoSplitDraw(Line, Char + i);
        if (i == n || v != cur || split) {
            QRect rr(R.left() + start * cw, R.top(), (i - start) * cw, R.height());
            PaintRun(P, QStringView(s).mid(start, i - start),
                     fmt.isEmpty() ? fmt : fmt.mid(start, i - start), Char + start, Line, cur.Style,
                     cur.Bracket, cur.Kind, LineColors, rr);
            start = i;
            cur = v;
        }
    }
    // The pointers refer to this call's arguments and would dangle afterwards.
    FSlice = FSliceFmt = nullptr;
}

// Paints one display row: text from RowStart up to RowEnd, where INT_MAX marks the line's last
// row, then the space to the right and the marks on top. Off screen, the picture below is put in
// first and the finished row is copied to the control at the end, so the order of steps matters.
void TEasyPainter::PaintRow(QPainter& P, int ALine, const QString& s, const QString& FmtS,
                            int RowStart, int RowEnd, QRect R, TEasyLineColors LineColors) {
    // The minimap shows whole rows.
    const TSimplePainterRecord* rec = FMinimapMode ? nullptr : FCurPainterRecord;
    const int beg = rec ? rec->BegChar : 0;
    const int end = rec ? rec->EndChar : INT_MAX;
    const int cw = CellWidth();
    const bool firstRow = RowStart == 0;
    const bool lastRow = RowEnd == INT_MAX;
    const TEasyLineDivider& divider = FEdit->LineDivider();
    const bool current =
        divider.Options().Contains(ldHighlightCurrentLine) && FEdit->CurrentPosition().y() == ALine;
    // Off screen, the row starts as its part of the picture under the text.
    const bool offscreen = FTarget && !FMinimapMode;
    QRect rowArea = R;
    if (offscreen && P.device()) {
        // In logical pixels of the off-screen picture.
        const qreal dpr = P.device()->devicePixelRatioF();
        rowArea = R.intersected(
            QRect(0, 0, int(P.device()->width() / dpr), int(P.device()->height() / dpr)));
        if (FBackground && !rowArea.isEmpty())
            P.drawImage(QRectF(rowArea), *FBackground,
                        QRectF(rowArea.x() * dpr, rowArea.y() * dpr, rowArea.width() * dpr,
                               rowArea.height() * dpr));
    }
    // The current line's colour lies under the row; cells in the control's colour leave it
    // showing. In the minimap it is the line's colour.
    const QScopedValueRollback<bool> keepBackground(FPaintBackground);
    if (current && !FMinimapMode) {
        FPaintBackground = !divider.Brush().Clear;
        if (FPaintBackground)
            P.fillRect(R, EasyToQColor(divider.Brush().Color, &FEdit->palette()));
    } else if (current && !divider.Brush().Clear && LineColors.ABkColor == EasyNoColor) {
        LineColors.ABkColor = divider.Brush().Color;
    }
    // The row's text ends at its wrap point or at the line's end; of it the visible column
    // window is painted, column RowStart standing at R.left().
    const int n = int(s.size());
    const int rowEnd = lastRow ? n : std::min(RowEnd, n);
    // The window counts from the row's start. With a row from 80 to 160 and a window from 10 to
    // 50, columns 90 to 130 are painted, starting 10 cells in. The wide type keeps the sum from
    // overflowing, and the limit makes the range empty when the text ends left of the window.
    const int from = std::min<qint64>(qint64(RowStart) + beg, rowEnd);
    const int to = end == INT_MAX ? rowEnd : int(std::min<qint64>(qint64(RowStart) + end, rowEnd));
    QRect textRect(R.left() + (from - RowStart) * cw, R.top(), std::max(0, to - from) * cw,
                   R.height());
    if (to > from) {
        const QStringView fmt =
            FmtS.size() == s.size() ? QStringView(FmtS).mid(from, to - from) : QStringView();
        if ((FSyntaxPaint && FEdit->Parser()) || FNeedSpell || FNeedUrls)
            SyntaxPaintRow(P, s.mid(from, to - from), fmt.toString(), from, ALine, LineColors,
                           textRect);
        else
            PaintRun(P, QStringView(s).mid(from, to - from), fmt, from, ALine, EasyNoStyle, false,
                     0, LineColors, textRect);
    }
    // The rest of the row: selected when the selection goes on past the row's text.
    QRect rest(R.left() + (std::max(to, from) - RowStart) * cw, R.top(), 0, R.height());
    rest.setRight(R.right());
    int selFrom = 0, selTo = 0;
    // Selection past the text is shown with eoSelectBeyondEol, and like selected text it goes away
    // without focus when HideSelection is set.
    const bool selBeyond = FEdit->Options().Contains(eoSelectBeyondEol) &&
                           (!FEdit->HideSelection() || FEdit->hasFocus()) &&
                           FEdit->SelectionBeyondRow(ALine, rowEnd, lastRow, selFrom, selTo);
    // The selection's pixels past the text, the column RowStart standing at R.left().
    const auto selX = [&](int Col) {
        if (Col == INT_MAX)
            return R.right() + 1;
        // Limits the pixel to the row before narrowing it, since a far column times the cell width
        // may not fit an int.
        return int(std::clamp<qint64>(R.left() + (qint64(Col) - RowStart) * cw, R.left(),
                                      qint64(R.right()) + 1));
    };
    TEasyDrawStates restStates{csdAfterText};
    if (selBeyond)
        restStates.Include(csdSelection);
    const int restChar = std::max(to, from);
    if (CustomDraw(P, rest, ALine, restChar, QStringView(), restStates)) {
        // drawn by the application
    } else if (selBeyond) {
        // The line's two colours are passed swapped for the selected part, so the empty end of a
        // styled line inverts just as EasyPieceColors inverts its text.
        const bool styled =
            FEdit->Options().Contains(eoLineStyleBeyondEol) && LineColors.AColor != EasyNoColor;
        DoFillSelRect(P, rest, selX(selFrom), selX(selTo),
                      styled ? LineColors.ABkColor : EasyNoColor,
                      styled ? LineColors.AColor : EasyNoColor);
    } else if (FEdit->Options().Contains(eoLineStyleBeyondEol) &&
               LineColors.ABkColor != EasyNoColor) {
        DoFillRect(P, rest, LineColors.ABkColor);
    } else {
        DoFillRect(P, rest, EasyNoColor);
    }
    CustomDrawAfter(P, rest, ALine, restChar, QStringView(), restStates);
    if (FMinimapMode)
        return;
    // Guides belong to a line's indent, which stands on its first row; continuation rows get none.
    if (firstRow && FEdit->Options2().Contains(eoDrawIndentLines))
        FEdit->IndentPainter().PaintLine(P, beg, R.height(), ALine, R);
    const TEasyPen& pen = divider.Pen();
    const QPalette& pal = FEdit->palette();
    // Lines one pixel lower for a two-pixel pen, so that they stay inside the row.
    const int lineTop = R.top() + (pen.Width > 1 ? 1 : 0);
    // The frame round the current line is open between wrapped rows: the first row gets the top
    // edge and the last row the bottom edge.
    if (current && pen.Width > 0 && divider.Options().Contains(ldAlwaysHighlight)) {
        P.setPen(QPen(EasyToQColor(pen.Color, &pal), pen.Width));
        if (firstRow)
            P.drawLine(R.left(), lineTop, R.right(), lineTop);
        if (lastRow)
            P.drawLine(R.left(), R.bottom(), R.right(), R.bottom());
    }
    if ((firstRow && divider.Options().Contains(ldSeparateLines)) ||
        divider.Options().Contains(ldSeparateWrapLines)) {
        // Separators are drawn at least one pixel wide, even with a pen width of 0, which turns
        // off the frame above.
        P.setPen(QPen(EasyToQColor(pen.Color, &pal), std::max(1, pen.Width)));
        P.drawLine(R.left(), lineTop, R.right(), lineTop);
    }
    // The finished row goes to the control; the bookmarks are drawn there.
    if (offscreen) {
        // The source is measured in the picture's device pixels and the target in logical ones, so
        // a scaled screen gets the full resolution. A device that is not a QImage is not copied.
        if (const auto* image = dynamic_cast<const QImage*>(P.device());
            image && !rowArea.isEmpty()) {
            const qreal dpr = image->devicePixelRatio();
            FTarget->drawImage(QRectF(rowArea), *image,
                               QRectF(rowArea.x() * dpr, rowArea.y() * dpr, rowArea.width() * dpr,
                                      rowArea.height() * dpr));
        }
    }
    if (FEdit->DrawLineBookmarks())
        PaintLineBookmarks(offscreen ? *FTarget : P, ALine, RowStart, RowEnd, R);
}

// Marks the bookmarks of one row with a red triangle standing on its bottom edge. The bookmarks
// must be sorted by line for the binary search to find the first one.
void TEasyPainter::PaintLineBookmarks(QPainter& P, int ALine, int RowStart, int RowEnd,
                                      const QRect& R) {
    const std::vector<TEasyBookMark>& marks = FEdit->EditSource()->BookMarks().Items();
    auto it = std::lower_bound(marks.begin(), marks.end(), ALine,
                               [](const TEasyBookMark& M, int Y) { return M.Y < Y; });
    const int cw = GetDefaultCharWidth();
    const int f = R.height() / 4;
    // The triangle's base on the row's last pixel row, so that the row below keeps it.
    const int y = R.bottom();
    for (; it != marks.end() && it->Y == ALine; ++it) {
        // RowStart belongs to the row and RowEnd to the next one, so a bookmark at a wrap point is
        // drawn once, at the start of the lower row.
        if (it->X < RowStart || (RowEnd != INT_MAX && it->X >= RowEnd))
            continue;
        const int x = R.left() + (it->X - RowStart) * cw;
        const QPoint corners[3] = {{x - f, y}, {x + f, y}, {x, y - f}};
        P.save();
        P.setPen(QPen(Qt::red, 1));
        P.setBrush(Qt::red);
        P.drawPolygon(corners, 3);
        P.restore();
    }
}

// Paints the display rows of a document line from the one holding AChar on and returns their
// height in pixels, by which the caller can move down; 0 means that the line starts below the
// painted area.
int TEasyPainter::PaintLine(QPainter& P, int AChar, int ALine, const QString& s,
                            const QString& FmtS, const QRect& ARect, bool ADrawEol) {
    Q_UNUSED(ADrawEol);
    // Rows at or below the bottom of what is painted are left alone.
    int bottom = INT_MAX;
    if (FMinimapMode && FMinimapBitmap)
        bottom = FMinimapBitmap->height();
    else if (FCurPainterRecord)
        bottom =
            std::min(FCurPainterRecord->LinesRect.bottom(), FCurPainterRecord->PaintRect.bottom()) +
            1;
    if (ARect.top() >= bottom)
        return 0;
    ++PaintedLines;
    TCustomEasyEditSource* doc = FEdit->EditSource();
    // A folded line shows its fold mark past its text, framed.
    FFoldStart = FFoldEnd = -1;
    if (FEdit->HiddenLinesAllowed() && FEdit->CollapseOptions().Contains(coPaintCollapsedButtons) &&
        doc->Strings().GetCollapsed(ALine)) {
        const QString mark = doc->Strings().GetHiddenMark(ALine);
        // The columns of the mark follow the display text directly. PaintRun frames the cells in
        // this range, so s and FmtS must carry the mark at the same place; a line without a mark
        // text of its own counts three cells.
        FFoldStart = int(FEdit->GetDisplayText(ALine).size());
        FFoldEnd = FFoldStart + (mark.isEmpty() ? 3 : int(mark.size()));
    }
    const TEasyLineColors lc = EasyLineColors(doc->GetLineStyle(ALine), FEdit->LineStyles(),
                                              doc->Strings().GetLineReadOnly(ALine),
                                              FEdit->Options(), FEdit->Colors().ReadOnlyColor());
    const int h = GetWrapLineHeight();
    if (FEdit->WordWrap()) {
        // The line's display rows from the one that holds AChar, each below the previous.
        TEasyWrapList& list = FEdit->WrapList();
        int index = list.IndexFromPoint(QPoint(AChar, ALine), false).RealIndex;
        int sum = 0;
        for (; index >= 0 && index < list.Count(); ++index) {
            const TEasyWrapItem e = list[index];
            // Ends at the next line's first row or at the bottom edge, so a very long wrapped line
            // costs no more than its visible rows.
            if (e.Line != ALine || ARect.top() + sum >= bottom)
                break;
            FPaintWrapLine = index;
            PaintRow(P, ALine, s, FmtS, e.StartChar, e.EndChar,
                     QRect(ARect.left(), ARect.top() + sum, ARect.width(), h), lc);
            sum += h;
        }
        // When the wrap list gave no row for the line, it is painted below as a single unwrapped
        // row.
        if (sum > 0)
            return sum;
    }
    FPaintWrapLine = ALine;
    PaintRow(P, ALine, s, FmtS, 0, INT_MAX, QRect(ARect.left(), ARect.top(), ARect.width(), h), lc);
    return h;
}
