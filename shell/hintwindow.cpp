/*
 * Shows hint windows that are fitted to the monitor and may fade or slide in. ActivateHint sets
 * the text, has HintWindowBounds fit the rectangle and asks HintAnimation for an effect, then
 * shows the window and starts the animation. The timer restarted at the end of each activation
 * lets the next one tell whether hints follow each other closely.
 */
#include "shell/hintwindow.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

QRect HintWindowBounds(const QRect& R, const QRect& Monitor) {
    // Makes the hint four pixels taller before it is fitted.
    QRect r = R.adjusted(0, 0, 0, 4);
    if (Monitor.isEmpty())
        return r;
    // Shrinking comes before moving, so that a hint pulled back from one edge cannot stick out
    // over the opposite one.
    if (r.width() > Monitor.width())
        r.setWidth(Monitor.width());
    if (r.height() > Monitor.height())
        r.setHeight(Monitor.height());
    if (r.bottom() > Monitor.bottom())
        r.moveBottom(Monitor.bottom());
    if (r.right() > Monitor.right())
        r.moveRight(Monitor.right());
    if (r.left() < Monitor.left())
        r.moveLeft(Monitor.left());
    // Also a hint that starts above the monitor is shown whole on it.
    if (r.top() < Monitor.top())
        r.moveTop(Monitor.top());
    return r;
}

THintAnimation HintAnimation(qint64 MsSinceLastHint, int TextLength, bool AnimateTooltips,
                             bool FadeTooltips, bool BelowPointer) {
    // A negative time means there was no earlier hint. Hints at most 250 ms apart appear at once.
    if (MsSinceLastHint >= 0 && MsSinceLastHint <= 250)
        return haNone;
    if (TextLength >= 100 || !AnimateTooltips)
        return haNone;
    if (FadeTooltips)
        return haFade;
    return BelowPointer ? haSlideDown : haSlideUp;
}

TLWHintWindow::TLWHintWindow(QWidget* Parent)
    : QLabel(Parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("LWHintWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setMargin(2);
    setWordWrap(true);
}

void TLWHintWindow::ActivateHint(const QRect& R, const QString& Text) {
    FActivating = true;
    setText(Text);
    const QScreen* screen = QGuiApplication::screenAt(R.topLeft());
    // The corner may lie outside every screen; without any screen, an empty rectangle turns the
    // fitting off.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect bounds = HintWindowBounds(R, screen ? screen->geometry() : QRect());
    setGeometry(bounds);
    const qint64 since = FLastActivation.isValid() ? FLastActivation.elapsed() : -1;
    FLastAnimation = HintAnimation(
        since, int(Text.size()), QApplication::isEffectEnabled(Qt::UI_AnimateTooltip),
        QApplication::isEffectEnabled(Qt::UI_FadeTooltip), bounds.top() > QCursor::pos().y());
    show();
    raise();
    if (FLastAnimation == haFade) {
        // The window is the animation's parent, and DeleteWhenStopped frees it when it ends.
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(100);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else if (FLastAnimation != haNone) {
        auto* slide = new QPropertyAnimation(this, "geometry", this);
        slide->setDuration(100);
        // Both slides start one pixel high: sliding down grows from the top edge, sliding up from
        // the bottom edge.
        QRect from = bounds;
        if (FLastAnimation == haSlideDown)
            from.setHeight(1);
        else
            from.setTop(bounds.bottom());
        slide->setStartValue(from);
        slide->setEndValue(bounds);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    repaint();
    FLastActivation.start();
    FActivating = false;
}
