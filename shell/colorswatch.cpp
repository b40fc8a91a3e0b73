/*
 * Reads and writes CSS colour texts, and keeps a colour on ordinary widgets that serve as
 * swatches. SetColorPanel is where a swatch's state is written: two dynamic properties, the
 * palette, the caption and, when the panel has a picture child, that picture's text, colour and
 * alpha. The getters read the same state back. PickColorForPanel asks a hook or a colour dialog
 * and stores the answer through SetColorPanel. Parsed alpha is a fraction, while the picture holds
 * a byte from 0 to 255.
 */
#include "shell/colorswatch.h"

#include "editor/view/easyedittypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Two different values stand for no colour, so code here tests with this rather than comparing
// with one of them.
bool IsNone(TEasyColor Color) {
    return Color == ColorNone || Color == EasyNoColor;
}

// A number of a CSS function; Percent tells whether it was written with "%" (the caller knows
// what a plain number counts to).
bool ReadCssNumber(QStringView Text, double& Value, bool& Percent) {
    Percent = Text.endsWith(u'%');
    if (Percent)
        Text.chop(1);
    bool ok = false;
    Value = Text.toDouble(&ok);
    // The conversion also accepts words such as "inf" and "nan", which are refused here before
    // they reach the rounding and clamping.
    return ok && std::isfinite(Value);
}

int Channel(double Value) {
    // Rounds first, then limits: 127.5 gives 128, 300 gives 255 and -5 gives 0.
    return int(std::clamp(std::round(Value), 0.0, 255.0));
}

bool ParseHexColor(QStringView Hex, TEasyColor& Color, double& Alpha) {
    // Checked up front, because the two helpers below do not look at whether their conversion
    // succeeded.
    for (const QChar c : Hex) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    const auto digit = [&](qsizetype I) { return QStringView(Hex).mid(I, 1).toInt(nullptr, 16); };
    const auto pair = [&](qsizetype I) { return QStringView(Hex).mid(I, 2).toInt(nullptr, 16); };
    switch (Hex.size()) {
    case 3:
    case 4:
        // Multiplying by 17 doubles a digit: f is 15 * 17 = 255 and 8 is 8 * 17 = 136, so "#f80"
        // reads as 255, 136, 0.
        Color = EasyRgb(digit(0) * 17, digit(1) * 17, digit(2) * 17);
        // Alpha is written only when the text has a fourth digit; otherwise the caller's starting
        // value stands. An 8 there gives 136 / 255, about 0.53.
        if (Hex.size() == 4)
            Alpha = digit(3) * 17 / 255.0;
        return true;
    case 6:
    case 8:
        Color = EasyRgb(pair(0), pair(2), pair(4));
        if (Hex.size() == 8)
            Alpha = pair(6) / 255.0;
        return true;
    default:
        return false;
    }
}

bool ParseCssFunction(const QString& Text, TEasyColor& Color, double& Alpha) {
    const qsizetype open = Text.indexOf(u'(');
    if (open < 0 || !Text.endsWith(u')'))
        return false;
    const QString name = Text.left(open).trimmed();
    const bool rgb = name == u"rgb" || name == u"rgba";
    const bool hsl = name == u"hsl" || name == u"hsla";
    if (!rgb && !hsl)
        return false;
    // Takes what is between the brackets: in "rgb(1,2,3)" the bracket is at 3 and the size is 10,
    // so 5 characters are taken from 4.
    QString arguments = Text.mid(open + 1, Text.size() - open - 2);
    // With commas and the slash turned into spaces, both ways of writing arguments split alike:
    // "255, 0, 0, 50%" and "255 0 0 / 50%" each give four parts.
    arguments.replace(u',', u' ').replace(u'/', u' ');
    const QStringList parts = arguments.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    double values[4] = {0, 0, 0, 1};
    bool percent[4] = {false, false, false, false};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QStringView part(parts[i]);
        // Only the hue may carry a unit; "deg" after another part makes the number unreadable and
        // the whole text is refused.
        if (hsl && i == 0 && part.endsWith(u"deg"))
            part.chop(3);
        if (!ReadCssNumber(part, values[i], percent[i]))
            return false;
    }
    // Not limited to 0..1 here; AlphaByte does that when the value becomes a byte.
    if (parts.size() == 4)
        Alpha = percent[3] ? values[3] / 100 : values[3];
    if (rgb) {
        int channels[3];
        for (int i = 0; i < 3; ++i)
            channels[i] = Channel(percent[i] ? values[i] * 255 / 100 : values[i]);
        Color = EasyRgb(channels[0], channels[1], channels[2]);
        return true;
    }
    // The remainder keeps the sign of the hue, so a negative one needs a full turn added: -30
    // becomes 330, and 390 becomes 30.
    double hue = std::fmod(values[0], 360.0);
    if (hue < 0)
        hue += 360;
    const double saturation = std::clamp(values[1] / (percent[1] ? 100 : 1), 0.0, 1.0);
    const double lightness = std::clamp(values[2] / (percent[2] ? 100 : 1), 0.0, 1.0);
    Color = EasyFromQColor(QColor::fromHslF(float(hue / 360), float(saturation), float(lightness)));
    return true;
}

QString QColorHex(const QColor& Color) {
    return QString::asprintf("#%02X%02X%02X", Color.red(), Color.green(), Color.blue());
}

// The alpha of a CSS text as the image draws it: clamped to 0..1, ties rounding to even.
int AlphaByte(double Alpha) {
    return int(std::nearbyint(std::clamp(Alpha, 0.0, 1.0) * 255));
}

} // namespace

bool ParseCssColor(const QString& Text, TEasyColor& Color, double& Alpha) {
    const QString text = Text.trimmed().toLower();
    // Parsed into locals and handed over only on success, so a failed call leaves the caller's
    // Color and Alpha untouched. Alpha starts opaque for the forms that do not state one.
    TEasyColor color = ColorNone;
    double alpha = 1;
    bool ok = false;
    if (text.startsWith(u'#')) {
        ok = ParseHexColor(QStringView(text).mid(1), color, alpha);
    } else if (text.contains(u'(')) {
        ok = ParseCssFunction(text, color, alpha);
    } else if (!text.isEmpty() &&
               std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) {
        // Only texts made of letters get here, so this call is used for names alone. A name can
        // carry an alpha too: "transparent" gives 0.
        const QColor named = QColor::fromString(text);
        ok = named.isValid();
        if (ok) {
            color = EasyFromQColor(named);
            alpha = named.alphaF();
        }
    }
    if (!ok)
        return false;
    Color = color;
    Alpha = alpha;
    return true;
}

// An opaque colour becomes "#RRGGBB". Red with alpha 128 becomes "rgba(255, 0, 0, 0.502)", and
// reading that back gives 0.502 * 255 = 128.01, which is 128 again.
QString CssColorText(const QColor& Color) {
    if (Color.alpha() == 255)
        return QColorHex(Color);
    // Three significant digits give every alpha byte back when the text is read again.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(Color.red())
        .arg(Color.green())
        .arg(Color.blue())
        .arg(QString::number(Color.alpha() / 255.0, 'g', 3));
}

QString ColorToHexText(TEasyColor Color) {
    return IsNone(Color) ? QString() : QColorHex(EasyToQColor(Color));
}

TAlphaColorImage::TAlphaColorImage(QWidget* AParent) : QLabel(AParent) {
    // The panel below owns the click, and the picture never asks for more room than it has.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(1, 1);
}

void TAlphaColorImage::GenerateDrawGrid() {
    // Both the text and the colour must be set: a text that could not be parsed comes with no
    // colour and shows an empty picture.
    if (SelectedColorString.isEmpty() || IsNone(SelectedColor) || width() <= 0 || height() <= 0) {
        clear();
        return;
    }
    constexpr int Square = 6;
    QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const QColor grey(0xBF, 0xBF, 0xBF);
    // Runs while a square starts inside the picture, so the edge is covered by a partly clipped
    // one: a height of 22 takes rows at 0, 6, 12 and 18.
    for (int row = 0; row * Square < picture.height(); ++row) {
        for (int column = 0; column * Square < picture.width(); ++column) {
            if ((row + column) % 2 == 0)
                painter.fillRect(column * Square, row * Square, Square, Square, grey);
        }
    }
    QColor color = EasyToQColor(SelectedColor);
    color.setAlpha(std::clamp(SelectedAlpha, 0, 255));
    // Blended over the squares, which show through as far as the alpha is below 255.
    painter.fillRect(picture.rect(), color);
    painter.end();
    setPixmap(QPixmap::fromImage(picture));
}

void TAlphaColorImage::resizeEvent(QResizeEvent* Event) {
    QLabel::resizeEvent(Event);
    // The picture is painted at the label's exact size, so a new size needs a new picture.
    GenerateDrawGrid();
}

namespace {

// Tag is 1 for a panel at its default and 0 for one with a colour; Color holds the value shown in
// either case.
const char* const TagProperty = "Tag";
const char* const ColorProperty = "Color";

void SetPanelCaption(QWidget* Panel, const QString& Caption) {
    if (auto* label = qobject_cast<QLabel*>(Panel)) {
        label->setAlignment(Qt::AlignCenter);
        label->setText(Caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Panel)) {
        button->setText(Caption);
    }
}

QWidget* CompanionButton(const QWidget* Panel) {
    const QString name = Panel->objectName();
    if (name.size() <= 3)
        return nullptr;
    // The first three characters of the panel's name are replaced: "pnlBack" looks for
    // "btnDefBack" anywhere in the same window.
    return Panel->window()->findChild<QWidget*>(QLatin1String("btnDef") + name.mid(3));
}

} // namespace

void SetColorPanel(QWidget* Panel, TEasyColor Color, const QString& CssText) {
    if (!Panel)
        return;
    const bool none = IsNone(Color);
    // A panel without a colour is painted in the button face colour. Tag is what keeps that from
    // being read back as a choice.
    const TEasyColor shown = none ? EasyColorBtnFace : Color;
    Panel->setProperty(TagProperty, none ? 1 : 0);
    Panel->setProperty(ColorProperty, quint32(shown));
    QPalette palette = Panel->palette();
    palette.setColor(Panel->backgroundRole(), EasyToQColor(shown));
    Panel->setPalette(palette);
    Panel->setAutoFillBackground(true);
    SetPanelCaption(Panel, none ? QStringLiteral("Default") : QString());
    if (QWidget* button = CompanionButton(Panel))
        button->setVisible(!none);
    TAlphaColorImage* image = GetPanelAlphaImage(Panel);
    if (!image)
        return;
    // No colour takes precedence over the text: CssText is ignored and the picture is emptied.
    if (none) {
        image->SelectedColorString.clear();
        image->SelectedColor = ColorNone;
        image->SelectedAlpha = 255;
    } else if (!CssText.isEmpty()) {
        // The text is kept as it was given, while the picture's colour and alpha are parsed from
        // it. The Color property comes from the Color argument, so callers must pass a colour and
        // a text that belong together.
        image->SelectedColorString = CssText;
        TEasyColor parsed = ColorNone;
        double alpha = 1;
        if (!ParseCssColor(CssText, parsed, alpha))
            alpha = 1;
        image->SelectedColor = parsed;
        image->SelectedAlpha = AlphaByte(alpha);
    } else {
        // The colour itself too: the picture must not go on showing the one before.
        image->SelectedColorString = ColorToHexText(Color);
        image->SelectedColor = Color;
        image->SelectedAlpha = 255;
    }
    image->GenerateDrawGrid();
}

TEasyColor GetColorPanelColor(const QWidget* Panel) {
    if (!Panel)
        return ColorNone;
    const QVariant tag = Panel->property(TagProperty);
    const QVariant color = Panel->property(ColorProperty);
    // A panel that was never set has no Color property and also reads as no colour.
    if (tag.toInt() != 0 || !color.isValid())
        return ColorNone;
    return TEasyColor(color.toUInt());
}

QString GetColorPanelText(const QWidget* Panel) {
    if (const TAlphaColorImage* image = GetPanelAlphaImage(Panel))
        return image->SelectedColorString;
    // Without a picture there is no stored text, so it is made from the colour; a null panel gives
    // an empty string.
    return ColorToHexText(GetColorPanelColor(Panel));
}

TColorPickerHooks& ColorPickerHooks() {
    static TColorPickerHooks hooks;
    return hooks;
}

void PickColorForPanel(QWidget* Panel) {
    if (!Panel)
        return;
    TAlphaColorImage* image = GetPanelAlphaImage(Panel);
    const TColorPickerHooks& hooks = ColorPickerHooks();
    // A swatch with a picture takes the hook that edits CSS text, a plain one the hook that edits
    // a colour. The dialog further down serves when the fitting hook is not set.
    if (image && hooks.PickCssColor) {
        QString text = image->SelectedColorString;
        if (!hooks.PickCssColor(Panel->window(), text, {}, {}))
            return;
        TEasyColor color = ColorNone;
        double alpha = 1;
        // Text that is no colour leaves the swatch at "Default".
        if (!ParseCssColor(text, color, alpha))
            color = ColorNone;
        SetColorPanel(Panel, color, text);
        return;
    }
    if (!image && hooks.PickColor) {
        TEasyColor color = GetColorPanelColor(Panel);
        if (hooks.PickColor(Panel->window(), color))
            SetColorPanel(Panel, color, QString());
        return;
    }
    // The dialog opens on white when the swatch has no colour or its text cannot be parsed.
    QColor initial(Qt::white);
    if (image) {
        TEasyColor color = ColorNone;
        double alpha = 1;
        if (ParseCssColor(image->SelectedColorString, color, alpha)) {
            initial = EasyToQColor(color);
            initial.setAlpha(AlphaByte(alpha));
        }
    } else if (const TEasyColor color = GetColorPanelColor(Panel); !IsNone(color)) {
        initial = EasyToQColor(color);
    }
    QColorDialog dialog(initial, Panel->window());
    // Our own dialog: it always offers the alpha channel the style colours need.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Alpha is offered only when there is a picture to hold it; a plain swatch stores just the
    // colour.
    dialog.setOption(QColorDialog::ShowAlphaChannel, image != nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid())
        return;
    if (!image) {
        SetColorPanel(Panel, EasyFromQColor(chosen), QString());
        return;
    }
    // The colour is read back from the text that is stored, so that both agree. The result needs
    // no test, since CssColorText writes only forms the parser reads.
    const QString text = CssColorText(chosen);
    TEasyColor color = ColorNone;
    double alpha = 1;
    ParseCssColor(text, color, alpha);
    SetColorPanel(Panel, color, text);
}

void AttachAlphaColorImage(QWidget* Panel) {
    // A panel that already has a child widget is left alone, so a second call adds nothing and the
    // picture is the first child, where GetPanelAlphaImage looks for it.
    if (!Panel || !Panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        return;
    auto* image = new TAlphaColorImage(Panel);
    QLayout* layout = Panel->layout();
    if (!layout) {
        layout = new QVBoxLayout(Panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(image);
    // Gives the picture its size at once, without waiting for the layout to run.
    image->setGeometry(Panel->contentsRect());
    image->show();
}

QLabel* CreateColorSwatch(QWidget* Parent, const QString& Name) {
    auto* panel = new QLabel(Parent);
    panel->setObjectName(Name);
    panel->setFrameShape(QFrame::Box);
    panel->setMinimumSize(60, 22);
    panel->setCursor(Qt::PointingHandCursor);
    AttachAlphaColorImage(panel);
    return panel;
}

TAlphaColorImage* GetPanelAlphaImage(const QWidget* Panel) {
    if (!Panel)
        return nullptr;
    const QList<QWidget*> children = Panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only the first direct child is looked at; when it is some other widget, the panel counts as
    // having no picture.
    return children.isEmpty() ? nullptr : qobject_cast<TAlphaColorImage*>(children.first());
}

bool HasAlphaColorImage(const QWidget* Panel) {
    return GetPanelAlphaImage(Panel) != nullptr;
}
