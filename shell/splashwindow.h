#pragma once
// The window shown while the program starts: a borderless picture in the middle of the screen,
// from before the data module is made until the main window is first shown.
#include <QPixmap>
#include <QWidget>

class QLabel;

class TfmSplash : public QWidget {
public:
    TfmSplash();
    QLabel* lbVersion() const { return FVersion; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QPixmap FPicture;
    QLabel* FVersion;
};

// The start's one splash window. Showing it costs no waiting: it is painted with the main
// window's first events, never by running the event loop early.
void ShowSplash();
// Hides and frees it; nothing when none is shown.
void HideSplash();
TfmSplash* Splash();
