// Colour swatch panels: CSS colour texts, the panel's colour, caption and reset button, and the
// alpha image drawn over its checkerboard.
#include "shell/colorswatch.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Colour channels are rounded and limited to 0..255, so 50% (127.5) gives 128, 300 gives 255 and
// -5 gives 0. Alpha is handed on as written: 1.7 stays 1.7. In the short hex forms each digit
// counts twice, so the last digit of "#0f08" means 0x88, or 136 / 255.
TEST(CssColors, ReadsTheUsualForms) {
    const struct {
        const char* Text;
        bool Ok;
        TEasyColor Color;
        double Alpha;
    } cases[] = {
        {"#f00", true, EasyRgb(255, 0, 0), 1},
        {" #1A2b3C ", true, EasyRgb(0x1A, 0x2B, 0x3C), 1},
        {"#FF000080", true, EasyRgb(255, 0, 0), 128 / 255.0},
        {"#0f08", true, EasyRgb(0, 255, 0), 136 / 255.0},
        {"rgb(255, 0, 0)", true, EasyRgb(255, 0, 0), 1},
        {"rgba(255,0,0,0.5)", true, EasyRgb(255, 0, 0), 0.5},
        {"RGBA(10, 20, 30, 1.7)", true, EasyRgb(10, 20, 30), 1.7},
        {"rgb(100%, 50%, 0%)", true, EasyRgb(255, 128, 0), 1},
        {"rgba(0 0 255 / 25%)", true, EasyRgb(0, 0, 255), 0.25},
        {"rgb(300, -5, 12.4)", true, EasyRgb(255, 0, 12), 1},
        {"hsl(120, 100%, 50%)", true, EasyRgb(0, 255, 0), 1},
        {"hsla(240deg, 100%, 50%, 0.3)", true, EasyRgb(0, 0, 255), 0.3},
        {"red", true, EasyRgb(255, 0, 0), 1},
        {"SteelBlue", true, EasyRgb(70, 130, 180), 1},
        {"transparent", true, EasyRgb(0, 0, 0), 0},
        {"", false, 0, 0},
        {"#12", false, 0, 0},
        {"#ggg", false, 0, 0},
        {"rgb(1, 2)", false, 0, 0},
        {"rgb(a, b, c)", false, 0, 0},
        {"rgb(1, 2, 3", false, 0, 0},
        {"cmyk(1, 2, 3, 4)", false, 0, 0},
        {"notacolour", false, 0, 0},
        {"url(x)", false, 0, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at 7, which no row expects, so a value that was not written shows up.
        // For a text that is no colour, the colour must still be 7 afterwards.
        TEasyColor color = 7;
        double alpha = 7;
        EXPECT_EQ(ParseCssColor(QString::fromUtf8(c.Text), color, alpha), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(color, c.Color) << c.Text;
            EXPECT_NEAR(alpha, c.Alpha, 1e-9) << c.Text;
        } else {
            EXPECT_EQ(color, 7) << c.Text; // left alone
        }
    }
}

// Three decimals are enough to get an alpha back: neighbouring values lie 1 / 255, about 0.0039,
// apart, while rounding moves one by at most 0.0005. For example 128 / 255 = 0.50196 is written as
// 0.502, and 0.502 * 255 = 128.01 rounds to 128.
TEST(CssColors, PickerTextsGiveEveryAlphaBack) {
    EXPECT_EQ(CssColorText(QColor(255, 0, 16)), QStringLiteral("#FF0010"));
    EXPECT_EQ(CssColorText(QColor(255, 0, 0, 128)), QStringLiteral("rgba(255, 0, 0, 0.502)"));
    // 255 is left out because an opaque colour is written as "#RRGGBB", without an alpha.
    for (int a = 0; a < 255; ++a) {
        TEasyColor color = 0;
        double alpha = 0;
        ASSERT_TRUE(ParseCssColor(CssColorText(QColor(1, 2, 3, a)), color, alpha)) << a;
        EXPECT_EQ(color, EasyRgb(1, 2, 3));
        EXPECT_EQ(int(std::nearbyint(alpha * 255)), a);
    }
    EXPECT_EQ(ColorToHexText(EasyRgb(0x12, 0xAB, 0xEF)), QStringLiteral("#12ABEF"));
    EXPECT_EQ(ColorToHexText(ColorNone), QString());
    EXPECT_EQ(ColorToHexText(EasyNoColor), QString());
}

// A form with the swatch "pnlBorder" and its reset button "btnDefBorder".
struct TSwatchForm {
    // Both object names end in "Border". The swatch functions are given just the panel, yet they
    // also show and hide this button.
    TSwatchForm() {
        auto* layout = new QVBoxLayout(&Form);
        Panel = new QLabel(&Form);
        Panel->setObjectName(QStringLiteral("pnlBorder"));
        // 48 by 24 pixels hold 8 by 4 whole squares of the checkerboard; the pixel positions in
        // the tests rely on this size.
        Panel->setFixedSize(48, 24);
        Button = new QPushButton(&Form);
        Button->setObjectName(QStringLiteral("btnDefBorder"));
        layout->addWidget(Panel);
        layout->addWidget(Button);
    }
    // Grabs the alpha image rather than the panel, so AttachAlphaColorImage has to come first. The
    // conversion gives pixels without an alpha of their own.
    QImage Picture() const {
        return GetPanelAlphaImage(Panel)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QWidget Form;
    // Panel and button are children of Form, which deletes them; these pointers own nothing.
    QLabel* Panel = nullptr;
    QPushButton* Button = nullptr;
};

// Allows a difference of 1 per channel, since blending may round either way.
void ExpectPixel(const QImage& Image, int X, int Y, QColor Expected, const char* What) {
    const QColor got = Image.pixelColor(X, Y);
    EXPECT_LE(std::abs(got.red() - Expected.red()), 1) << What << " at " << X << "," << Y;
    EXPECT_LE(std::abs(got.green() - Expected.green()), 1) << What << " at " << X << "," << Y;
    EXPECT_LE(std::abs(got.blue() - Expected.blue()), 1) << What << " at " << X << "," << Y;
}

TEST(ColorSwatches, AlphaImageBlendsOverTheCheckerboard) {
    TSwatchForm f;
    AttachAlphaColorImage(f.Panel);
    ASSERT_TRUE(HasAlphaColorImage(f.Panel));
    TAlphaColorImage* image = GetPanelAlphaImage(f.Panel);
    f.Form.show();
    EXPECT_EQ(image->size(), f.Panel->size());
    // Clicks reach the panel, whose own handler picks the colour.
    EXPECT_EQ(f.Panel->childAt(10, 10), nullptr);

    SetColorPanel(f.Panel, EasyRgb(255, 0, 0), QStringLiteral("rgba(255, 0, 0, 0.5)"));
    // 0.5 * 255 = 127.5 is rounded up to 128.
    EXPECT_EQ(image->SelectedAlpha, 128);
    EXPECT_EQ(image->SelectedColor, EasyRgb(255, 0, 0));
    EXPECT_EQ(GetColorPanelText(f.Panel), QStringLiteral("rgba(255, 0, 0, 0.5)"));
    EXPECT_EQ(GetColorPanelColor(f.Panel), EasyRgb(255, 0, 0));
    // Tag is 0 while the panel has a colour and 1 when it has none.
    EXPECT_EQ(f.Panel->property("Tag").toInt(), 0);
    EXPECT_FALSE(f.Button->isHidden());
    const QImage half = f.Picture();
    // Keeps the picture for a look by eye when the variable is set; the checks do not depend on
    // it.
    if (!qEnvironmentVariableIsEmpty("CORVEL_SAVE_PICTURES"))
        half.save(QDir::temp().filePath(QStringLiteral("swatch.png")));
    // Squares of 6 pixels, grey where column + row is even, white elsewhere, half red over both.
    const QColor overGrey(128 + 191 * 127 / 255, 191 * 127 / 255, 191 * 127 / 255);
    // Red at alpha 128 leaves 127 / 255 of the square beneath. Grey 191 adds 191 * 127 / 255 = 95,
    // giving 223, 95, 95; white adds 127, giving 255, 127, 127.
    const QColor overWhite(255, 127, 127);
    ExpectPixel(half, 0, 0, overGrey, "square 0,0");
    ExpectPixel(half, 5, 5, overGrey, "square 0,0");
    ExpectPixel(half, 6, 0, overWhite, "square 1,0");
    ExpectPixel(half, 0, 6, overWhite, "square 0,1");
    ExpectPixel(half, 7, 7, overGrey, "square 1,1");
    // The last pixel: 47 / 6 = 7 and 23 / 6 = 3, and 7 + 3 is even, so the square is grey. At x =
    // 41 the column is 6, the sum 9 is odd, and the square is white.
    ExpectPixel(half, 47, 23, overGrey, "square 7,3");
    ExpectPixel(half, 41, 23, overWhite, "square 6,3");

    // An alpha above 1 is drawn opaque.
    SetColorPanel(f.Panel, EasyRgb(255, 0, 0), QStringLiteral("rgba(255, 0, 0, 1.7)"));
    // The parser hands 1.7 on unchanged, so the limit has to be applied on the way to the image.
    EXPECT_EQ(image->SelectedAlpha, 255);
    const QImage opaque = f.Picture();
    for (const QPoint p : {QPoint(0, 0), QPoint(6, 0), QPoint(47, 23)})
        ExpectPixel(opaque, p.x(), p.y(), QColor(255, 0, 0), "opaque");

    // A colour without a text replaces the one shown before, opaque.
    SetColorPanel(f.Panel, EasyRgb(0, 0, 255));
    // The text is made from the colour itself; the rgba text set before must not linger.
    EXPECT_EQ(GetColorPanelText(f.Panel), QStringLiteral("#0000FF"));
    // This pixel lies in a white square, where a leftover transparency would show as a lighter
    // blue.
    ExpectPixel(f.Picture(), 6, 0, QColor(0, 0, 255), "blue");

    // No colour: the button face, "Default", no reset button and an empty picture.
    SetColorPanel(f.Panel, ColorNone);
    EXPECT_EQ(f.Panel->property("Tag").toInt(), 1);
    EXPECT_EQ(f.Panel->text(), QStringLiteral("Default"));
    EXPECT_TRUE(f.Button->isHidden());
    EXPECT_EQ(GetColorPanelColor(f.Panel), ColorNone);
    EXPECT_EQ(GetColorPanelText(f.Panel), QString());
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(f.Panel->palette().color(f.Panel->backgroundRole()),
              f.Panel->palette().color(QPalette::Button));

    // A second image is not attached; a panel with another child gets none.
    AttachAlphaColorImage(f.Panel);
    EXPECT_EQ(f.Panel->findChildren<TAlphaColorImage*>().size(), 1);
    QWidget other;
    // The child belongs to its parent, which deletes it. Its presence alone keeps the alpha image
    // away.
    new QWidget(&other);
    AttachAlphaColorImage(&other);
    EXPECT_FALSE(HasAlphaColorImage(&other));
}

TEST(ColorSwatches, PlainPanelsShowTheirColour) {
    TSwatchForm f;
    EXPECT_EQ(GetColorPanelColor(f.Panel), ColorNone); // never set
    SetColorPanel(f.Panel, EasyRgb(0, 255, 0));
    EXPECT_EQ(GetColorPanelColor(f.Panel), EasyRgb(0, 255, 0));
    EXPECT_EQ(GetColorPanelText(f.Panel), QStringLiteral("#00FF00"));
    EXPECT_EQ(f.Panel->text(), QString());
    // Without an alpha image the colour is the panel's own background, so both the palette and a
    // grabbed pixel are checked.
    EXPECT_EQ(f.Panel->palette().color(f.Panel->backgroundRole()), QColor(0, 255, 0));
    f.Form.show();
    ExpectPixel(f.Panel->grab().toImage(), 3, 3, QColor(0, 255, 0), "panel");
    // The editor's own "no colour" is no colour here too.
    SetColorPanel(f.Panel, EasyNoColor);
    // EasyNoColor comes back as ColorNone, so a reader of the panel has one value to test for.
    EXPECT_EQ(GetColorPanelColor(f.Panel), ColorNone);
    EXPECT_TRUE(f.Button->isHidden());
}

// Answers the next colour dialog with Colour (OK) or cancels it.
void AnswerColorDialog(const QColor& Colour, bool Ok) {
    // The dialog blocks its caller, so the answer has to be arranged before PickColorForPanel is
    // called. The timer fires every 5 ms and does nothing until a colour dialog is visible.
    auto* timer = new QTimer(qApp);
    // The values are captured by copy because this function has returned by the time the timer
    // fires.
    QObject::connect(timer, &QTimer::timeout, [timer, Colour, Ok] {
        QColorDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QColorDialog*>(widget); d && d->isVisible())
                dialog = d;
        }
        if (!dialog)
            return;
        // Stopped first, so that one call answers one dialog. The timer is deleted later because
        // this code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        dialog->setCurrentColor(Colour);
        if (Ok)
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start(5);
}

TEST(ColorSwatches, PickerGivesACssTextWithAlpha) {
    TSwatchForm f;
    AttachAlphaColorImage(f.Panel);
    f.Form.show();
    SetColorPanel(f.Panel, EasyRgb(0, 0, 255), QStringLiteral("#0000ff"));
    AnswerColorDialog(QColor(255, 0, 0, 64), true);
    PickColorForPanel(f.Panel);
    // 64 / 255 = 0.25098 is written as 0.251, and 0.251 * 255 = 64.005 gives the image its 64
    // back.
    EXPECT_EQ(GetColorPanelText(f.Panel), QStringLiteral("rgba(255, 0, 0, 0.251)"));
    EXPECT_EQ(GetColorPanelColor(f.Panel), EasyRgb(255, 0, 0));
    EXPECT_EQ(GetPanelAlphaImage(f.Panel)->SelectedAlpha, 64);
    AnswerColorDialog(QColor(0, 128, 0), true);
    PickColorForPanel(f.Panel);
    EXPECT_EQ(GetColorPanelText(f.Panel), QStringLiteral("#008000"));
    // A cancelled dialog must leave the panel as it was, although a colour had been set in it.
    AnswerColorDialog(QColor(1, 1, 1), false);
    PickColorForPanel(f.Panel);
    EXPECT_EQ(GetColorPanelText(f.Panel), QStringLiteral("#008000"));

    TSwatchForm plain;
    plain.Form.show();
    SetColorPanel(plain.Panel, ColorNone);
    AnswerColorDialog(QColor(10, 20, 30, 40), true);
    PickColorForPanel(plain.Panel);
    EXPECT_EQ(GetColorPanelColor(plain.Panel), EasyRgb(10, 20, 30));
    // This panel has no alpha image, so the alpha of 40 is dropped and the text holds just 10, 20,
    // 30 in hex.
    EXPECT_EQ(GetColorPanelText(plain.Panel), QStringLiteral("#0A141E"));
    EXPECT_FALSE(plain.Button->isHidden());
}

} // namespace
