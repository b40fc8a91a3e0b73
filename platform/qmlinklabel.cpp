/*
 * Draws a label as a link through its palette, font and cursor, and turns a left-button release
 * over it into Click.
 */
#include "platform/qmlinklabel.h"

#include "platform/userinterface.h"

#include <QMouseEvent>

TQmLinkLabel::TQmLinkLabel(QWidget* AParent)
    : QLabel(AParent), FVersion(QStringLiteral("TQmLinkLabel v1.0")) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
}

void TQmLinkLabel::Click() {
    if (!FAddress.isEmpty())
        OpenLinkAddress(FAddress, this);
    if (OnClick)
        OnClick(this);
}

void TQmLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // A press that is dragged off the label and let go outside does not count as a click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Click();
}
