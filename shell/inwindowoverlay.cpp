/*
 * Parents a box into a host widget, then sizes, places and raises it in that parent's coordinates;
 * without a parent, placement and clamping do nothing.
 */
#include "shell/inwindowoverlay.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

void MakeInWindowOverlay(QWidget* Box, QWidget* Host) {
    // A sub-window is no window of the desktop's, yet its size grip resizes it.
    Box->setParent(Host, Qt::SubWindow);
    Box->setAutoFillBackground(true);
}

void KeepOverlayInside(QWidget* Box) {
    const QWidget* host = Box->parentWidget();
    if (!host)
        return;
    const QRect area = host->rect();
    const QSize size(std::min(Box->width(), area.width()), std::min(Box->height(), area.height()));
    if (size != Box->size())
        Box->resize(size);
    // QRect's right() is left + width - 1, hence the 1: host 800 and box 300 allow x from 0 to
    // 500. The capped size keeps std::clamp's bounds in order.
    const int x = std::clamp(Box->x(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(Box->y(), area.top(), area.bottom() + 1 - size.height());
    Box->move(x, y);
}

void PlaceOverlayAtTop(QWidget* Box, const QWidget* Over) {
    QWidget* host = Box->parentWidget();
    if (!host)
        return;
    // mapTo needs an ancestor, so a null or unrelated widget falls back to the host.
    if (!Over || (Over != host && !host->isAncestorOf(Over)))
        Over = host;
    const QPoint topLeft = Over == host ? QPoint(0, 0) : Over->mapTo(host, QPoint(0, 0));
    Box->move(topLeft.x() + (Over->width() - Box->width()) / 2, topLeft.y());
    KeepOverlayInside(Box);
    Box->raise();
}

void ReturnFocusFromOverlay(const QWidget* Box, QWidget* Document) {
    QWidget* focused = QApplication::focusWidget();
    // Call this before hiding Box: hiding can already move the focus on, and this test then
    // returns early.
    if (!focused || !Box->isAncestorOf(focused))
        return;
    if (Document && Document->isVisible())
        Document->setFocus(Qt::OtherFocusReason);
    else
        focused->clearFocus();
}
