// The editor control's drawing around the text: the ruler indent bands, the gutter with line
// numbers, fold lines and buttons, line-style and bookmark images and the wrap mark, the right
// margin, and the minimap with its shaded viewport. Every element is offered to the
// application first (DoCustomDraw with the element's draw state and csdBeforePaint; a handled
// element is not drawn) and reported again after it was drawn (csdAfterPaint).
#include "editor/view/easyeditor.h"

#include "editor/view/easyfontman.h"

#include <QPainter>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <cstring>

// The minimap's first row follows the window in proportion: the window's top row is to the
// rows below a window's height what the minimap's first row is to the rows below a minimap's
// height. Rows the minimap still shows move with it; only those that come into view are drawn.
void TCustomEasyEdit::UpdateMinimapTop(int Height) {
    const qint64 r = qint64(MaxVisibleLine()) + 1;
    const qint64 p = std::max(GetPageSize().height(), 1);
    const qint64 hRows = Height / 2;
    int first = 0;
    if (r > p && r >= hRows && FWindowLine >= 0)
        first = int(std::llround(double(FWindowLine) / double(r - p) * double(r - hRows)));
    first = std::clamp(first, 0, int(std::max<qint64>(r - 1, 0)));
    const int old = FMiniMap->TopLine();
    if (first == old)
        return;
    FMiniMap->SetTopLine(first);
    bool created = false;
    QImage& bmp = FMiniMap->GetBitmap(FMiniMap->GetWidth(), Height, created);
    const qint64 shift = qint64(first) - old;
    if (created || std::abs(shift) >= hRows) {
        FMiniMap->InvalidateLines(0, EasyLineEnd);
        return;
    }
    // Two pixel rows a display row.
    const int dy = int(shift) * 2;
    const int rowBytes = int(bmp.bytesPerLine());
    const int rows = Height;
    uchar* bits = bmp.bits();
    if (dy > 0)
        std::memmove(bits, bits + qsizetype(dy) * rowBytes, qsizetype(rows - dy) * rowBytes);
    else
        std::memmove(bits - qsizetype(dy) * rowBytes, bits, qsizetype(rows + dy) * rowBytes);
    // The rows that came into view.
    const int fromRow = dy > 0 ? first + int(hRows - shift) : first;
    const int toRow = dy > 0 ? first + int(hRows) : first + int(-shift);
    const int last = MaxVisibleLine();
    if (fromRow > last)
        return;
    FMiniMap->InvalidateLines(DisplayLineToLine(std::max(fromRow - 1, 0)),
                              toRow >= last ? EasyLineEnd : DisplayLineToLine(toRow + 1));
}

// The minimap: every character a cell of 1 x 2 pixels, rows from the minimap's top line, with
// the shadow strip stretched down its left edge. Only the lines invalidated since the last paint
// are drawn into its picture.
void TCustomEasyEdit::PaintMinimap(QPainter& P) {
    const QPalette& pal = palette();
    const QColor back = EasyToQColor(CurrentBackColor(), &pal);
    const int w = FMiniMap->GetWidth();
    const int h = viewport()->height();
    const int left = viewport()->width() - w;
    bool created = false;
    QImage& bmp = FMiniMap->GetBitmap(w, h, created);
    if (created || back != FMinimapBack) {
        FMinimapBack = back;
        FMiniMap->InvalidateLines(0, EasyLineEnd);
    }
    UpdateMinimapTop(h);
    int from = FMiniMap->InvalidatedLinesStart();
    int to = FMiniMap->InvalidatedLinesEnd();
    if (from >= 0 || to >= 0) {
        from = std::max(from, 0);
        to = to < 0 ? from : to;
        const int first = FMiniMap->TopLine();
        const int count = VisibleLineCount();
        // Highlighting runs as far as the minimap shows.
        const int lastRow = std::min(first + h / 2, count - 1);
        TCustomEasyEditSource* doc = EditSource();
        if (lastRow >= 0) {
            const int lastLine = std::min(DisplayLineToLine(lastRow), to);
            doc->ParseShownLines(DisplayLineToLine(std::min(first, lastRow)), lastLine);
        }
        QPainter bp(&bmp);
        // Back to normal painting however the lines end.
        struct TMinimapScope {
            TEasyPainter& Painter;
            ~TMinimapScope() {
                Painter.SetMinimapMode(false);
                Painter.SetMinimapBitmap(nullptr);
            }
        } scope{*FPainter};
        FPainter->SetMinimapMode(true);
        FPainter->SetMinimapBitmap(&bmp);
        FPainter->SetRecord(nullptr);
        // From the first invalidated line in view; a line that starts above the minimap's top
        // starts above its first row.
        int row = std::max(first, LineToDisplayLine(from));
        int line, startChar, endChar;
        if (DisplayRow(row, line, startChar, endChar) && startChar > 0) {
            const int start = LineToDisplayLine(line);
            row = start;
        }
        int y = (row - first) * 2;
        while (y < h) {
            if (!DisplayRow(row, line, startChar, endChar) || line > to)
                break;
            // The line's rows are cleared, then painted.
            int rows = 1;
            if (FWordWrap) {
                const int next = line + 1 < LineCount() ? LineToDisplayLine(line + 1) : count;
                rows = std::max(next - row, 1);
            }
            bp.fillRect(QRect(0, y, w + 1, rows * 2), back);
            QString text, fmt;
            GetPaintText(line, text, fmt);
            const int lh =
                FPainter->PaintLine(bp, 0, line, text, QString(), QRect(0, y, w, 2), true);
            if (lh <= 0)
                break;
            row += lh / 2;
            y += lh;
        }
        // Below the last line nothing but the background.
        if (y < h && (row >= count || to >= LineCount() - 1))
            bp.fillRect(QRect(0, std::max(y, 0), w + 1, h + 2 - std::max(y, 0)), back);
        FMiniMap->Validate();
    }
    FMiniMap->RefreshShadowBitmap(back, GetPageSize().height() > 0);
    const QImage& shadow = FMiniMap->ShadowBitmap();
    P.drawImage(QRect(left - shadow.width(), 0, shadow.width(), h), shadow);
    P.drawImage(QPoint(left, 0), bmp, QRect(0, 0, w, h));
    PaintMinimapViewport(P);
}

namespace {

qint64 SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The background counts as light when its luminance is above the middle.
bool IsLight(const QColor& C) {
    return 0.299 * C.red() + 0.587 * C.green() + 0.114 * C.blue() > 127;
}

} // namespace

int TCustomEasyEdit::CollapseButtonSize() const {
    return EasyScaleToScreen(9, logicalDpiX());
}

// ---- ruler indents ------------------------------------------------------------------------------

void TCustomEasyEdit::PaintRulerIndents(QPainter& P) {
    const int leftIndent = FRuler->LeftIndent();
    const int topIndent = FRuler->TopIndent();
    if (leftIndent <= 0 && topIndent <= 0)
        return;
    const QPalette& pal = palette();
    const bool layout = FPageType == ptPageLayout;
    const bool vert = FRuler->VertRulerVisible();
    const bool horz = FRuler->HorzRulerVisible();
    const bool gutter = FOptions.Contains(eoPaintGutter);
    const int rulerLeft = GetRulerLeft();
    const int rulerTop = GetRulerTop();
    const int w = viewport()->width();
    const int h = viewport()->height();
    if (leftIndent > 0) {
        const TEasyColor c = vert     ? EasyColorBtnFace
                             : layout ? FBorderColor
                             : gutter ? FGutter->Brush().Color
                                      : FColor;
        int top = rulerTop;
        if (!horz || vert || (!layout && gutter))
            top -= topIndent;
        P.fillRect(QRect(rulerLeft - leftIndent, top, leftIndent, h - top), EasyToQColor(c, &pal));
    }
    if (topIndent > 0) {
        const TEasyColor c = horz ? EasyColorBtnFace : layout ? FBorderColor : FColor;
        int left = rulerLeft;
        if (!vert && (layout || !gutter))
            left -= leftIndent;
        P.fillRect(QRect(left, rulerTop - topIndent, w - left, topIndent), EasyToQColor(c, &pal));
        // Above the gutter the band is the gutter's.
        if (!layout && gutter)
            P.fillRect(QRect(rulerLeft, rulerTop - topIndent, FGutter->GetWidth(), topIndent),
                       EasyToQColor(FGutter->Brush().Color, &pal));
    }
}

// ---- gutter -------------------------------------------------------------------------------------

void TCustomEasyEdit::PaintGutter(QPainter& P, const QRect& Rect, int FirstRow, int LastRow) {
    Q_UNUSED(LastRow);
    const int left = GetRulerLeft();
    const int textLeft = GetTextLeft();
    const int top = std::max(Rect.top(), GetTextTop());
    if (textLeft <= left || top > Rect.bottom())
        return;
    const QRect band(left, top, textLeft - left, Rect.bottom() + 1 - top);
    P.save();
    P.setClipRect(band.intersected(Rect));
    PaintGutterBackground(P, band);
    // The rows from the first one the paint reaches; below the text the rows of the lines
    // that would follow (their numbers show with lnPaintBeyondEof).
    const int lh = FPainter->GetDefaultLineHeight();
    const int y = GetTextTop() + (FirstRow - FWindowLine) * lh;
    int line = 0, startChar = 0, endChar = 0;
    if (!DisplayRow(FirstRow, line, startChar, endChar)) {
        const int textRows = VisibleLineCount() - (EofMarkRow() ? 1 : 0);
        line = LineCount() + std::max(FirstRow - textRows, 0);
        startChar = 0;
    }
    PaintGutterLines(P, QRect(left, y, textLeft - left, Rect.bottom() + 1 - y), -1, line, startChar,
                     0);
    P.restore();
}

void TCustomEasyEdit::PaintGutterBackground(QPainter& P, const QRect& Rect) {
    if (Rect.isEmpty())
        return;
    const QPalette& pal = palette();
    const QColor back = EasyToQColor(CurrentBackColor(), &pal);
    const int gw = FGutter->GetWidth();
    int x = Rect.left();
    if (gw > 0) {
        const int edge = x + gw - 2;
        const QRect g(x, Rect.top(), std::max(gw - 2, 0), Rect.height());
        if (!DoCustomDraw(P, g, {csdBeforePaint, csdGutter}, -1, -1, QStringView())) {
            P.fillRect(g,
                       FGutter->Brush().Clear ? back : EasyToQColor(FGutter->Brush().Color, &pal));
            DoCustomDraw(P, g, {csdAfterPaint, csdGutter}, -1, -1, QStringView());
        }
        const QRect e(edge, Rect.top(), 2, Rect.height());
        if (!DoCustomDraw(P, e, {csdBeforePaint, csdGutterLine}, -1, -1, QStringView())) {
            P.save();
            P.setPen(QPen(EasyToQColor(FGutter->BackColor(), &pal), 1));
            P.drawLine(edge, Rect.top(), edge, Rect.bottom());
            const TEasyPen& pen = FGutter->Pen();
            if (pen.Width > 0) {
                P.setPen(QPen(EasyToQColor(pen.Color, &pal), pen.Width, pen.Style));
                P.drawLine(edge + 1, Rect.top(), edge + 1, Rect.bottom());
            } else {
                P.fillRect(QRect(edge + 1, Rect.top(), 1, Rect.height()), back);
            }
            P.restore();
            DoCustomDraw(P, e, {csdAfterPaint, csdGutterLine}, -1, -1, QStringView());
        }
        x += gw;
    }
    // The line-number column, the gutter indent and the fold-button column: the numbers fill
    // their rows themselves, the rest is the text's background.
    if (x <= Rect.right())
        P.fillRect(QRect(x, Rect.top(), Rect.right() + 1 - x, Rect.height()), back);
}

int TCustomEasyEdit::FoldCellLeft(int GutterLeft, bool& Fits) const {
    const int iw = FGutter->ImagesWidth();
    if (FCollapseOptions.Contains(coCollapseButtonOnGutter) && FOptions.Contains(eoPaintGutter)) {
        Fits = iw <= FGutter->GetWidth() - 2;
        return GutterLeft;
    }
    // The fold column follows the gutter, the line-number column and the gutter indent; it has
    // room only while hidden lines are allowed and the buttons are not on the gutter.
    int x = GutterLeft + FGutter->GetWidth();
    if (FLineNumbers->Visible() && !FLineNumbers->Options().Contains(lnPaintOnGutter))
        x += FLineNumberWidth;
    x += FGutter->Indent();
    Fits = HiddenLinesAllowed() && !FCollapseOptions.Contains(coCollapseButtonOnGutter);
    return x;
}

void TCustomEasyEdit::PaintGutterLines(QPainter& P, const QRect& Rect, int PageIndex, int StartLine,
                                       int StartChar, int PageLeft) {
    const bool layout =
        FPageType == ptPageLayout && PageIndex >= 0 && PageIndex < int(FPages.size());
    const TEasyPageArea* page = layout ? &FPages[size_t(PageIndex)] : nullptr;
    const int gutterLeft = page ? page->TextLeft - FWindowChar : GetRulerLeft() + PageLeft;
    const int lh = FPainter->GetDefaultLineHeight();
    const int count = LineCount();
    const bool numbers = FLineNumbers->Visible();
    const bool numbersOwn = numbers && !FLineNumbers->Options().Contains(lnPaintOnGutter);
    const int numLeft = numbersOwn ? gutterLeft + FGutter->GetWidth() : gutterLeft;
    const bool foldLines = HiddenLinesAllowed() && FCollapseOptions.Contains(coPaintCollapseLines);
    bool cellFits = false;
    const int cellLeft = FoldCellLeft(gutterLeft, cellFits);
    const int iw = FGutter->ImagesWidth();
    const TEasyStrings& lines = Lines();
    TCustomEasyEditSource* doc = EditSource();
    // The display row of the first row; lines past the end have rows of their own below.
    const int textRows = VisibleLineCount() - (EofMarkRow() ? 1 : 0);
    int row;
    if (StartLine >= count)
        row = textRows + (StartLine - count);
    else if (FWordWrap)
        row = FWrapList->PointToWrapPoint(QPoint(StartChar, StartLine), false).y();
    else
        row = LineToDisplayLine(StartLine);
    P.save();
    P.setPen(QPen(EasyToQColor(FColors->CollapseLineColor(), &palette()), 1, Qt::SolidLine));
    for (int y = Rect.top(); y <= Rect.bottom(); y += lh, ++row) {
        int line = 0, startChar = 0, endChar = INT_MAX;
        const bool real = row < textRows && DisplayRow(row, line, startChar, endChar);
        if (!real)
            line = count + std::max(row - textRows, 0);
        if (page &&
            (!real || line > page->EndLine ||
             (line == page->EndLine && page->EndChar != INT_MAX && startChar > page->EndChar)))
            break;
        const QRect rowRect(gutterLeft, y, Rect.right() + 1 - gutterLeft, lh);
        if (numbers)
            PaintLineNumber(P, QRect(numLeft, y, rowRect.right() + 1 - numLeft, lh), startChar != 0,
                            line);
        if (!real)
            continue;
        // The line's last row: the next row shows another line (or none).
        bool lastRow = true;
        if (FWordWrap) {
            int next = 0, nextStart = 0, nextEnd = 0;
            lastRow = !(row + 1 < textRows && DisplayRow(row + 1, next, nextStart, nextEnd) &&
                        next == line);
        }
        if (foldLines && cellFits) {
            const TEasyItemStates st = lines.GetItemState(line);
            if (st.Contains(istHidden) && !st.Contains(istExpanded) && !st.Contains(istCollapsed))
                PaintFoldLine(P, QRect(cellLeft, y, iw, lh), line, lastRow);
        }
        PaintGutterImages(&P, startChar, endChar, -1, false, rowRect, doc->GetLineStyle(line),
                          gutterLeft, line);
    }
    P.restore();
}

int TCustomEasyEdit::NearestDisplayedLine(int Line, int Step) const {
    int row = LineToDisplayLine(Line);
    const int textRows = VisibleLineCount() - (EofMarkRow() ? 1 : 0);
    int line = 0, startChar = 0, endChar = 0;
    if (Step < 0)
        return row > 0 && DisplayRow(row - 1, line, startChar, endChar) ? line : -1;
    // Past the line's own rows.
    for (++row; row < textRows && DisplayRow(row, line, startChar, endChar); ++row)
        if (line != Line)
            return line;
    return -1;
}

void TCustomEasyEdit::PaintFoldLine(QPainter& P, const QRect& Cell, int Line, bool LastRowOfLine) {
    if (DoCustomDraw(P, Cell, {csdBeforePaint, csdCollapsedLine}, Line, -1, QStringView()))
        return;
    const TEasyStrings& lines = Lines();
    const int mid = Cell.left() + Cell.width() / 2;
    P.drawLine(mid, Cell.top(), mid, Cell.bottom());
    if (LastRowOfLine) {
        // The block ends here: the next line is in no fold, or in an outer one.
        const int next = Line + 1;
        if (next >= lines.Count() || lines.GetVisible(next) ||
            lines.GetHiddenLevel(next) < lines.GetHiddenLevel(Line))
            P.drawLine(mid, Cell.bottom(), Cell.right(), Cell.bottom());
    }
    DoCustomDraw(P, Cell, {csdAfterPaint, csdCollapsedLine}, Line, -1, QStringView());
}

void TCustomEasyEdit::PaintFoldButton(QPainter& P, const QRect& Cell, int Index, int Line,
                                      bool Image) {
    const int s = CollapseButtonSize();
    const QRect square(Cell.left() + (Cell.width() - s) / 2 + 1,
                       Cell.top() + (Cell.height() - s) / 2, s, s);
    if (Image) {
        const int ih = TEasyGutterImages::Height;
        const int y = Cell.top() + (Cell.height() > ih ? (Cell.height() - ih) / 2 : 0);
        const QRect r(Cell.left() + 2, y, FGutter->ImagesWidth(), ih);
        if (!DoCustomDraw(P, r, {csdBeforePaint, csdGutterImage}, Index, -1, QStringView())) {
            FGutter->Images().Draw(P, r.left(), r.top(), Index);
            DoCustomDraw(P, r, {csdAfterPaint, csdGutterImage}, Index, -1, QStringView());
        }
    } else if (!DoCustomDraw(P, square, {csdBeforePaint, csdCollapsedLine}, Line, -1,
                             QStringView())) {
        P.drawRect(square.adjusted(0, 0, -1, -1));
        const int midY = square.top() + s / 2;
        const int midX = square.left() + s / 2;
        P.drawLine(square.left() + 2, midY, square.right() - 2, midY);
        if (Index == TEasyGutterImages::CollapsedButton)
            P.drawLine(midX, square.top() + 2, midX, square.bottom() - 2);
        DoCustomDraw(P, square, {csdAfterPaint, csdCollapsedLine}, Line, -1, QStringView());
    }
    if (!FCollapseOptions.Contains(coPaintCollapseLines) || Cell.height() <= s)
        return;
    // The line of an outer fold runs on through a button inside it; an open block's line goes
    // on down from its button.
    const TEasyStrings& lines = Lines();
    const bool inFold = !lines.GetVisible(Line);
    const int mid = Cell.left() + Cell.width() / 2;
    const int above = inFold ? NearestDisplayedLine(Line, -1) : -1;
    const int below = NearestDisplayedLine(Line, 1);
    const bool down = below >= 0 && !lines.GetVisible(below) &&
                      (inFold || Index == TEasyGutterImages::ExpandedButton);
    auto connect = [&](int Top, int Bottom) {
        const QRect r(mid, Top, 1, Bottom - Top + 1);
        if (r.height() <= 0 ||
            DoCustomDraw(P, r, {csdBeforePaint, csdCollapsedButton}, Line, -1, QStringView()))
            return;
        P.drawLine(mid, Top, mid, Bottom);
        DoCustomDraw(P, r, {csdAfterPaint, csdCollapsedButton}, Line, -1, QStringView());
    };
    if (above >= 0)
        connect(Cell.top(), square.top() - 1);
    if (down)
        connect(square.bottom() + 1, Cell.bottom());
}

int TCustomEasyEdit::PaintGutterImages(QPainter* P, int StartChar, int EndChar, int MouseX,
                                       bool TestOnly, const QRect& RowRect, int LineStyle, int X,
                                       int Line) {
    if (!TestOnly && !P)
        return -1;
    const int gutterLeft = X;
    const int gw = FGutter->GetWidth();
    const int iw = FGutter->ImagesWidth();
    const int ih = TEasyGutterImages::Height;
    const bool firstRow = StartChar == 0;
    const TEasyStrings& lines = Lines();
    TCustomEasyEditSource* doc = EditSource();
    int result = -1;
    auto exists = [](int Index) { return Index >= 0 && Index < TEasyGutterImages::Count; };
    // An image is drawn only where it fits into the gutter, left of its edge.
    auto fits = [&](int At) { return At + iw <= gutterLeft + gw - 2; };
    auto hit = [&](int At) { return MouseX >= At && MouseX < At + iw; };
    // Draws image Index in the cell at At, or tells whether the mouse is on it.
    auto place = [&](int Index, int At) {
        if (TestOnly)
            return hit(At);
        const int y = RowRect.top() + (RowRect.height() > ih ? (RowRect.height() - ih) / 2 : 0);
        const QRect r(At + 2, y, iw, ih);
        if (!DoCustomDraw(*P, r, {csdBeforePaint, csdGutterImage}, Index, -1, QStringView())) {
            FGutter->Images().Draw(*P, r.left(), r.top(), Index);
            DoCustomDraw(*P, r, {csdAfterPaint, csdGutterImage}, Index, -1, QStringView());
        }
        result = Index;
        return false;
    };
    // 1. The fold button of a fold start, on the gutter or in the fold column.
    if (firstRow && HiddenLinesAllowed()) {
        const int index = lines.GetExpanded(Line)    ? TEasyGutterImages::ExpandedButton
                          : lines.GetCollapsed(Line) ? TEasyGutterImages::CollapsedButton
                                                     : -1;
        if (index >= 0) {
            bool cellFits = false;
            const int cell = FoldCellLeft(gutterLeft, cellFits);
            if (FCollapseOptions.Contains(coCollapseButtonOnGutter) &&
                FOptions.Contains(eoPaintGutter))
                X += iw;
            if (cellFits) {
                if (TestOnly) {
                    if (hit(cell))
                        return index;
                } else {
                    PaintFoldButton(*P, QRect(cell, RowRect.top(), iw, RowRect.height()), index,
                                    Line, FCollapseOptions.Contains(coUseEditorImages));
                    result = index;
                }
            }
        }
    }
    if (!FOptions.Contains(eoPaintGutter))
        return result;
    // 2. The line style's image.
    if (firstRow) {
        const TEasyLineStyle* style = FLineStyles->Item(LineStyle);
        if (style && exists(style->ImageIndex)) {
            if (fits(X) && place(style->ImageIndex, X))
                return style->ImageIndex;
            X += iw;
        }
    }
    // 3. The first bookmark of the line (with word wrap: of this row) that has an image.
    const std::vector<TEasyBookMark>& marks = doc->BookMarks().Items();
    auto it = std::lower_bound(marks.begin(), marks.end(), Line,
                               [](const TEasyBookMark& M, int L) { return M.Y < L; });
    const bool lastRow = EndChar >= lines.GetLength(Line);
    for (; it != marks.end() && it->Y == Line; ++it) {
        if (FWordWrap && (it->X < StartChar || (it->X >= EndChar && !lastRow)))
            continue;
        if (!exists(it->Value))
            continue;
        if (fits(X) && place(it->Value, X))
            return it->Value;
        X += iw;
        break;
    }
    // 4. The wrap mark on the rows that go on a wrapped line.
    if (FWordWrap && !firstRow && FOptions.Contains(eoPaintWrapBookmark)) {
        const int wrapMark = TEasyGutterImages::WrapMark;
        if (fits(X) && place(wrapMark, X))
            return wrapMark;
        X += iw;
    }
    // 5. Room for an image of the application's own (a breakpoint, say).
    if (!TestOnly)
        DoCustomDraw(*P, QRect(X, RowRect.top(), iw, RowRect.height()),
                     {csdBeforePaint, csdCustomGutterImage}, Line, result, QStringView());
    return TestOnly ? -1 : result;
}

int TCustomEasyEdit::GutterImageAt(QPoint ClientPoint, int& Line) {
    Line = -1;
    const int lh = FPainter->GetDefaultLineHeight();
    int gutterLeft = 0;
    int row = 0;
    int rowTop = 0;
    const TEasyPageArea* page = nullptr;
    if (FPageType == ptPageLayout) {
        page = PageAtPixel(ClientPoint + QPoint(FWindowChar, FWindowLine - GetTextTop()));
        if (!page)
            return -1;
        gutterLeft = page->TextLeft - FWindowChar;
        const int textTop = page->Rect.top() + page->TopIndent - FWindowLine;
        if (ClientPoint.y() < textTop)
            return -1;
        const int first =
            FWordWrap
                ? FWrapList->PointToWrapPoint(QPoint(page->StartChar, page->StartLine), false).y()
                : LineToDisplayLine(page->StartLine);
        row = first + (ClientPoint.y() - textTop) / lh;
        rowTop = textTop + (row - first) * lh;
    } else {
        gutterLeft = GetRulerLeft();
        if (ClientPoint.y() < GetTextTop())
            return -1;
        row = FWindowLine + (ClientPoint.y() - GetTextTop()) / lh;
        rowTop = GetTextTop() + (row - FWindowLine) * lh;
    }
    if (ClientPoint.x() < gutterLeft || ClientPoint.x() >= gutterLeft + GutterWidth(true))
        return -1;
    int line = 0, startChar = 0, endChar = 0;
    if (!DisplayRow(row, line, startChar, endChar))
        return -1;
    // Below the last row of a page lies its margin, not the next page's text.
    if (page && (line > page->EndLine ||
                 (line == page->EndLine && page->EndChar != INT_MAX && startChar > page->EndChar)))
        return -1;
    Line = line;
    const QRect rowRect(gutterLeft, rowTop, GutterWidth(true), lh);
    return PaintGutterImages(nullptr, startChar, endChar, ClientPoint.x(), true, rowRect,
                             EditSource()->GetLineStyle(line), gutterLeft, line);
}

void TCustomEasyEdit::PaintLineNumber(QPainter& P, const QRect& Rect, bool ContinuationRow,
                                      int Line) {
    const bool own = !FLineNumbers->Options().Contains(lnPaintOnGutter);
    if (!own && !FOptions.Contains(eoPaintGutter))
        return;
    const int right = own ? Rect.left() + FLineNumberWidth : Rect.left() + FGutter->GetWidth() - 2;
    const QRect r(Rect.left(), Rect.top(), right - Rect.left(), Rect.height());
    if (r.width() <= 0)
        return;
    const QPalette& pal = palette();
    // On a gutter without a brush the numbers stand on what lies under them.
    if (own || !FGutter->Brush().Clear)
        P.fillRect(r, EasyToQColor(own ? FLineNumbers->BackColor() : FGutter->Brush().Color, &pal));
    // An empty document still has the line its caret stands on.
    if (ContinuationRow ||
        (Line >= std::max(LineCount(), 1) && !FLineNumbers->Options().Contains(lnPaintBeyondEof)))
        return;
    // Padded to the widest number's digits: right-aligned numbers end in one column.
    QString n = QString::number(qint64(Line) + FLineNumbers->StartFrom());
    n = FLineNumbers->Alignment() == lnRight ? n.rightJustified(FLineNumberLength)
                                             : n.leftJustified(FLineNumberLength);
    P.save();
    P.setClipRect(r, Qt::IntersectClip);
    P.setFont(font());
    P.setPen(EasyToQColor(FLineNumbers->Color(), &pal));
    const int cw = FPainter->GetDefaultCharWidth();
    const int ascent = GetFontInfo(font())->Ascent;
    const int x0 = r.left() + FLineNumbers->LeftIndent() + 5;
    for (int i = 0; i < n.size(); ++i)
        if (n[i] != u' ')
            P.drawText(QPointF(x0 + i * cw, r.top() + ascent), QString(n[i]));
    P.restore();
}

// ---- margin -------------------------------------------------------------------------------------

void TCustomEasyEdit::PaintMarginLine(QPainter& P, int Top, int Bottom, int PageIndex) {
    if (!FOptions.Contains(eoPaintMargin) || Bottom < Top)
        return;
    const int textLeft = GetTextLeft();
    const int margin = FPainter->GetOffsetFromChar(FMargin->Position());
    int x;
    if (FPageType == ptPageLayout) {
        if (PageIndex < 0 || PageIndex >= int(FPages.size()))
            return;
        const TEasyPageArea& page = FPages[size_t(PageIndex)];
        x = margin + textLeft + page.TextLeft + page.LeftIndent - FWindowChar;
        // Only where the margin falls on the page.
        if (x > page.Rect.right() - FWindowChar)
            return;
    } else {
        x = textLeft + margin - FPainter->GetOffsetFromChar(FWindowChar);
        if (x < textLeft || x >= GetTextRight())
            return;
    }
    const TEasyPen& pen = FMargin->Pen();
    P.save();
    P.setPen(QPen(EasyToQColor(pen.Color, &palette()), std::max(1, pen.Width), pen.Style));
    P.drawLine(x, Top, x, Bottom);
    P.restore();
}

// ---- minimap viewport and shading ---------------------------------------------------------------

void TCustomEasyEdit::PaintMinimapViewport(QPainter& P) {
    const int w = FMiniMap->GetWidth();
    const int h = viewport()->height();
    if (w <= 0 || h <= 0)
        return;
    bool created = false;
    const QImage& bmp = FMiniMap->GetBitmap(w, h, created);
    if (created)
        return;
    const int pad = FMiniMap->PaddingWidth();
    // The window's rows, two pixel rows each, and one more row pair.
    const qint64 y0 = (qint64(FWindowLine) - FMiniMap->TopLine()) * 2;
    const qint64 from = std::max<qint64>(y0, 0);
    const qint64 to = std::min<qint64>(y0 + qint64(GetPageSize().height()) * 2 + 2, h);
    if (to <= from)
        return;
    QImage& page = FMiniMap->GetPageBitmap(w + pad, int(to - from));
    const double f = GetMinimapLightness();
    FPageLightness = f;
    const QColor back = EasyToQColor(CurrentBackColor(), &palette());
    const bool light = IsLight(back);
    // A light background is darkened, a dark one lightened, channel by channel.
    quint8 table[256];
    for (int c = 0; c < 256; ++c)
        table[c] = quint8(light ? std::lround(c * f) : std::lround(c + (255 - c) * (1.0 - f)));
    auto shade = [&](QRgb C) { return qRgb(table[qRed(C)], table[qGreen(C)], table[qBlue(C)]); };
    const QRgb padding = shade(back.rgb());
    for (int y = int(from); y < int(to); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(bmp.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(page.scanLine(y - int(from)));
        for (int x = 0; x < pad; ++x)
            dst[x] = padding;
        for (int x = 0; x < w; ++x)
            dst[pad + x] = shade(src[x]);
    }
    P.drawImage(QPoint(std::max(0, viewport()->width() - w - pad), int(from)), page);
}

double TCustomEasyEdit::GetMinimapLightness() {
    return GetMinimapLightness(SteadyMs());
}

double TCustomEasyEdit::GetMinimapLightness(qint64 NowMs) {
    if (FMouseOnMinimapPage)
        return 0.7;
    const qint64 t = FMouseOverMinimapTime != 0 ? NowMs - FMouseOverMinimapTime : -1;
    if (t >= 0 && t < 100)
        return FMouseOverMinimap ? 0.95 - double(t) / 100.0 * 0.15 : 0.8 + double(t) / 100.0 * 0.15;
    FMouseOverMinimapTime = 0;
    return FMouseOverMinimap ? 0.8 : 0.95;
}

void TCustomEasyEdit::SetMinimapHover(bool OverMinimap, bool OnPage, qint64 NowMs) {
    if (NowMs < 0)
        NowMs = SteadyMs();
    if (OverMinimap != FMouseOverMinimap) {
        FMouseOverMinimap = OverMinimap;
        FMouseOverMinimapTime = std::max<qint64>(NowMs, 1);
    }
    FMouseOnMinimapPage = OnPage;
    if (!FMinimapTimer.isActive())
        FMinimapTimer.start(30, this);
    MinimapTimerTick(NowMs);
}

void TCustomEasyEdit::MinimapTimerTick(qint64 NowMs) {
    if (NowMs < 0)
        NowMs = SteadyMs();
    const double f = GetMinimapLightness(NowMs);
    if (f != FPageLightness)
        InvalidateMinimap(-1, -1);
    // Once the fade is over and painted the timer rests until the mouse comes or goes again.
    else if (FMouseOverMinimapTime == 0)
        FMinimapTimer.stop();
}
