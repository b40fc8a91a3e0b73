/*
 * Draws the gutter's pictures from vector shapes and keeps each one as a pixmap. Draw asks Pixmap
 * for the variant that suits the painter's device, and Pixmap calls Render when that variant has
 * not been made yet. The two caches are mutable, so the const methods do change the object.
 */
#include "editor/view/easygutterimages.h"

#include <QPainter>
#include <QPainterPath>

QPixmap TEasyGutterImages::Render(int Index, int Scale) {
    QPixmap pm(Width * Scale, Height * Scale);
    // Set before the painter opens, so that the coordinates below stay in logical units: at Scale
    // 2 the pixmap has 32 x 30 pixels but is still drawn on as 16 x 15.
    pm.setDevicePixelRatio(Scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (Index < 10) {
        // A numbered bookmark: a small flag with its digit.
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(QColor(0x3A, 0x6E, 0xD8));
        QPainterPath flag;
        flag.moveTo(2.5, 1.5);
        flag.lineTo(13.5, 1.5);
        flag.lineTo(13.5, 13.5);
        flag.lineTo(8, 10.5);
        flag.lineTo(2.5, 13.5);
        flag.closeSubpath();
        p.drawPath(flag);
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 1, 12, 9), Qt::AlignCenter, QString::number(Index));
    } else if (Index == WrapMark) {
        // The wrap mark: a bar that runs on, bends down and comes back left as an arrow.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x60, 0xB0));
        // The bars overlap at the corners: the first ends at x 12, inside the second (11 to 13),
        // and the second ends at y 11, level with the lower edge of the third.
        p.drawRect(QRectF(2, 3, 10, 2));
        p.drawRect(QRectF(11, 3, 2, 8));
        p.drawRect(QRectF(6, 9, 7, 2));
        const QPointF head[] = {{2, 10}, {6, 6}, {6, 14}};
        p.drawPolygon(head, 3);
    } else if (Index == Breakpoint) {
        // A breakpoint: a red dot.
        p.setPen(QPen(QColor(0x80, 0x10, 0x10), 1));
        p.setBrush(QColor(0xDC, 0x32, 0x2F));
        p.drawEllipse(QPointF(8, 7.5), 5, 5);
    } else if (Index == 11 || Index == DebuggerBreak) {
        // The execution line.
        p.setPen(QPen(QColor(0x60, 0x50, 0x00), 1));
        p.setBrush(QColor(0xF0, 0xC8, 0x20));
        const QPointF arrow[] = {{2, 5}, {8, 5}, {8, 2}, {14, 7.5}, {8, 13}, {8, 10}, {2, 10}};
        p.drawPolygon(arrow, 7);
    } else {
        // A fold button: a box with a plus (collapsed) or a minus (expanded).
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 9, 9));
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(5, 7.5), QPointF(10, 7.5));
        // Both states share the horizontal stroke; the upright one turns the minus into a plus.
        if (Index == CollapsedButton)
            p.drawLine(QPointF(7.5, 5), QPointF(7.5, 10));
    }
    return pm;
}

QPixmap TEasyGutterImages::Pixmap(int Index, qreal DevicePixelRatio) const {
    if (Index < 0 || Index >= Count)
        return QPixmap();
    // Ratios of 1.5 and 3 both take the double variant, which the painter then scales to the
    // device.
    const bool high = DevicePixelRatio > 1.0;
    QPixmap& slot = high ? FDouble[size_t(Index)] : FPlain[size_t(Index)];
    // A null pixmap in the slot means not drawn yet.
    if (slot.isNull())
        slot = Render(Index, high ? 2 : 1);
    return slot;
}

// A painter without a device counts as ratio 1, and an index out of range draws nothing.
void TEasyGutterImages::Draw(QPainter& P, int X, int Y, int Index) const {
    const QPixmap pm = Pixmap(Index, P.device() ? P.device()->devicePixelRatioF() : 1.0);
    if (!pm.isNull())
        P.drawPixmap(X, Y, pm);
}
