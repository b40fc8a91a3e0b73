// The editor control's gutter and minimap: line numbers down the gutter, and the minimap's
// picture of the document beside the text.
#include "editor/view/easyeditor.h"

#include "editor/view/easyfontman.h"

#include <QPainter>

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
            if (doc->ParserStr() <= lastLine)
                doc->ParseToLine(lastLine);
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
}

void TCustomEasyEdit::PaintGutter(QPainter& P, const QRect& Rect, int FirstRow, int LastRow) {
    const QPalette& pal = palette();
    const int lh = FPainter->GetDefaultLineHeight();
    const int top = GetTextTop();
    const int gw = FGutter->GetWidth();
    const int textLeft = GetTextLeft();
    const QRect area(0, Rect.top(), textLeft, Rect.height());
    P.fillRect(area, EasyToQColor(CurrentBackColor(), &pal));
    const bool onGutter = FLineNumbers->Options().Contains(lnPaintOnGutter);
    if (gw > 0) {
        const QRect g(0, Rect.top(), gw, Rect.height());
        if (!FGutter->Brush().Clear)
            P.fillRect(g, EasyToQColor(FGutter->Brush().Color, &pal));
        const TEasyPen& pen = FGutter->Pen();
        P.setPen(QPen(EasyToQColor(FGutter->BackColor(), &pal), 1));
        P.drawLine(gw - 2, Rect.top(), gw - 2, Rect.bottom());
        if (pen.Width > 0) {
            P.setPen(QPen(EasyToQColor(pen.Color, &pal), pen.Width, pen.Style));
            P.drawLine(gw - 1, Rect.top(), gw - 1, Rect.bottom());
        }
    }
    if (!FLineNumbers->Visible())
        return;
    // The numbers' rectangle: inside the gutter up to its edge, or their own column after it.
    const int numLeft = onGutter ? 0 : gw;
    const int numRight = onGutter ? gw - 2 : gw + FLineNumberWidth;
    if (numRight <= numLeft)
        return;
    const bool transparent = onGutter && FGutter->Brush().Clear;
    const TEasyColor numBack = onGutter ? FGutter->Brush().Color : FLineNumbers->BackColor();
    if (!transparent)
        P.fillRect(QRect(numLeft, Rect.top(), numRight - numLeft, Rect.height()),
                   EasyToQColor(numBack, &pal));
    P.save();
    P.setClipRect(QRect(numLeft, Rect.top(), numRight - numLeft, Rect.height()));
    P.setFont(font());
    P.setPen(EasyToQColor(FLineNumbers->Color(), &pal));
    const int cw = FPainter->GetDefaultCharWidth();
    const int ascent = GetFontInfo(font())->Ascent;
    const int x0 = numLeft + FLineNumbers->LeftIndent() + 5;
    const bool right = FLineNumbers->Alignment() == lnRight;
    int y = top + (FirstRow - FWindowLine) * lh;
    for (int row = FirstRow; row <= LastRow; ++row, y += lh) {
        int line, startChar, endChar;
        if (!DisplayRow(row, line, startChar, endChar))
            break;
        // A wrapped line is numbered on its first row only.
        if (startChar != 0)
            continue;
        // Padded to the widest number's digits: right-aligned numbers end in one column.
        QString n = QString::number(qint64(line) + FLineNumbers->StartFrom());
        n = right ? n.rightJustified(FLineNumberLength) : n.leftJustified(FLineNumberLength);
        for (int i = 0; i < n.size(); ++i)
            if (n[i] != u' ')
                P.drawText(QPointF(x0 + i * cw, y + ascent), QString(n[i]));
    }
    P.restore();
}
