#pragma once
// The application's hint window: where a hint goes on the screen, and when it comes with an
// animation.
#include <QElapsedTimer>
#include <QLabel>
#include <QRect>

// Where a hint for R goes on the monitor: R with 4 more pixels below, no larger than the
// monitor, moved up or left to end at its bottom or right edge, its left edge kept on it, and
// never above its top.
QRect HintWindowBounds(const QRect& R, const QRect& Monitor);

enum THintAnimation { haNone, haFade, haSlideDown, haSlideUp };
// Animated only when the last hint is more than 250 ms ago, the text is shorter than 100
// characters and the desktop animates tool tips: fading when it fades them, otherwise sliding
// away from the pointer.
THintAnimation HintAnimation(qint64 MsSinceLastHint, int TextLength, bool AnimateTooltips,
                             bool FadeTooltips, bool BelowPointer);

class TLWHintWindow : public QLabel {
public:
    explicit TLWHintWindow(QWidget* Parent = nullptr);
    // Shows Text at R (screen co-ordinates) without taking the focus, kept on R's monitor.
    void ActivateHint(const QRect& R, const QString& Text);
    // The animation the last ActivateHint chose.
    THintAnimation LastAnimation() const { return FLastAnimation; }
    bool Activating() const { return FActivating; }

private:
    QElapsedTimer FLastActivation;
    THintAnimation FLastAnimation = haNone;
    bool FActivating = false;
};
