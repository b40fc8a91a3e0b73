/*
 * Lets the user build a text-shadow or a two-colour linear-gradient with a live browser preview.
 * Free functions read a CSS value into fields, write the value text and wrap it in a preview page;
 * the two dialogs connect them to their controls. Callers set Code, and for the shadow Css, and
 * then call FormShow, which parses Code before the first Change overwrites it. From then on each
 * handler ends in Change, which rebuilds Code from the controls and, once the view has finished
 * its first page, shows it. The entry functions at the end compare Code with what FormShow
 * produced to tell an edit from a plain OK.
 */
#include "authoring/shadowdialogs.h"

#include "authoring/authoringtools.h"
#include "authoring/cssvaluetext.h"
#include "authoring/dialogpreview.h"
#include "commands/userprompts.h"
#include "language/cssdeclarations.h"
#include "language/cssreaders.h"
#include "shell/colorswatch.h"
#include "shell/larkwell.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cmath>

namespace {

// The colour of a colour text the dialogs accept (hex, a colour function or a colour name), or
// ColorNone.
TColorValue ShadowPartColor(const QString& Part) {
    // Colour names go through the second lookup, where an empty hex text means that the word is no
    // colour name. ReadTextShadow relies on ColorNone to tell lengths from colours.
    if (IsCssColorValue(Part))
        return HtmlToColor(CssColorToHtml(Part));
    const QString hex = CssColorNameToHex(Part);
    return hex.isEmpty() ? TColorValue(ColorNone) : HtmlToColor(hex);
}

// Text put into a style element cannot end it.
QString StyleText(const QString& Css) {
    // An HTML parser ends the element at "</style" wherever it stands, even inside a CSS string.
    // The CSS escape for the character hides it from that parser, and the space after it ends the
    // escape, so that a following letter such as "a" is not read as one more hex digit.
    QString out = Css;
    return out.replace(u'<', QLatin1String("\\3C "));
}

// The track bars show whole numbers; "0.5" sits at 1, "-1.5" at -2.
int SliderPosition(const QString& Text) {
    // Text that is not yet a number, such as "" or "-" while typing, puts the bar at 0.
    bool ok = false;
    const double value = Text.toDouble(&ok);
    return ok ? int(std::lround(value)) : 0;
}

QLineEdit* NumberBox(QWidget* Parent, const QString& Text) {
    auto* box = new QLineEdit(Text, Parent);
    // Digits, a leading minus sign and one decimal point: "0.5" must stay what it is.
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), box));
    box->setMaximumWidth(60);
    return box;
}

QToolButton* ToggleButton(QWidget* Parent, const QString& Text, const QString& Tip) {
    auto* button = new QToolButton(Parent);
    button->setText(Text);
    button->setToolTip(Tip);
    button->setCheckable(true);
    button->setMinimumWidth(28);
    return button;
}

// A dialog's browser view: it shows what the controls make and takes no input.
QWebEngineView* PreviewView(QWidget* Panel) {
    auto* layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    QWebEngineView* view = CreateDialogPreview(Panel);
    view->setEnabled(false);
    layout->addWidget(view);
    return view;
}

// Indexed by TGradientType. GradientWords and the items and icons of cbxType follow the same
// order, so a new type needs an entry at the same place in all of them.
const char* const GradientDirections[] = {"to bottom", "to right", "to bottom right",
                                          "to bottom left"};

// The words read as each type, and those read as it with the colours swapped.
struct TDirectionWords {
    const char* Same[2];
    const char* Swapped[2];
};
// The row number is the type. The short words name the side where the gradient starts, so "top"
// means the same as "to bottom". The opposite direction is the same picture with the colours
// exchanged: "to top, red, blue" looks like "to bottom, blue, red".
const TDirectionWords GradientWords[] = {
    {{"to bottom", "top"}, {"to top", "bottom"}},
    {{"to right", "left"}, {"to left", "right"}},
    {{"to bottom right", "top left"}, {"to top left", "bottom right"}},
    {{"to bottom left", "top right"}, {"to top right", "bottom left"}},
};

// Lies on the html element behind the gradient, so that transparent colours can be seen as such.
// Four layers draw corner triangles, and their offsets join these into squares. The text goes into
// a double-quoted style attribute and must therefore contain no double quotes.
const char* const Checkerboard =
    "background-image: -webkit-gradient(linear, 0 100%, 100% 0, color-stop(.25, #BFBFBF), "
    "color-stop(.25, transparent)), -webkit-gradient(linear, 0 0, 100% 100%, color-stop(.25, "
    "#BFBFBF), color-stop(.25, transparent)), -webkit-gradient(linear, 0 100%, 100% 0, "
    "color-stop(.75, transparent), color-stop(.75, #BFBFBF)), -webkit-gradient(linear, 0 0, "
    "100% 100%, color-stop(.75, transparent), color-stop(.75, #BFBFBF)); "
    "-webkit-background-size:20px 21px; background-position:0 0, 10px 0, 10px -10px, 0px 10px; "
    "padding: 0; margin: 0;";

QIcon GradientIcon(TGradientType Type, const QSize& Size) {
    QPixmap pixmap(Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The half-pixel inset centres the one-pixel outline on the outermost pixels: for a 16 pixel
    // icon the rectangle runs from 0.5 to 15.5 and the border is not cut off.
    const QRectF r(0.5, 0.5, Size.width() - 1, Size.height() - 1);
    QLinearGradient gradient;
    switch (Type) {
    case gtVertical:
        gradient = QLinearGradient(r.topLeft(), r.bottomLeft());
        break;
    case gtHorizontal:
        gradient = QLinearGradient(r.topLeft(), r.topRight());
        break;
    case gtDiagonal1:
        gradient = QLinearGradient(r.topLeft(), r.bottomRight());
        break;
    case gtDiagonal2:
        gradient = QLinearGradient(r.topRight(), r.bottomLeft());
        break;
    }
    gradient.setColorAt(0, QColor(0x5C, 0xC3, 0xFF));
    gradient.setColorAt(1, QColor(0x00, 0x60, 0xBF));
    painter.fillRect(r, gradient);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(r);
    return QIcon(pixmap);
}

// Draws the icon 1 pixel from the left and the text 5 pixels right of it, both centred.
class TImageComboDelegate : public QStyledItemDelegate {
public:
    // The combo box is the parent and so owns the delegate.
    TImageComboDelegate(TQmImageCombo* Combo, QSize ImageSize)
        : QStyledItemDelegate(Combo), FImageSize(ImageSize) {}

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette& pal = Option.palette;
        Painter->fillRect(Option.rect, selected ? pal.highlight() : pal.base());
        Painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        // Without an icon the text starts 5 pixels in. With a 16 pixel icon it starts at 1 + 16 +
        // 5 = 22.
        int left = Option.rect.left() + 5;
        const QIcon icon = Index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const int top = Option.rect.top() + (Option.rect.height() - FImageSize.height()) / 2;
            icon.paint(Painter, QRect(QPoint(Option.rect.left() + 1, top), FImageSize));
            left = Option.rect.left() + 1 + FImageSize.width() + 5;
        }
        QRect text = Option.rect;
        text.setLeft(left);
        Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          Index.data(Qt::DisplayRole).toString());
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Two pixels above and below the icon: 16 gives a row of 20, and paint then puts the icon
        // 2 pixels from the top.
        size.setHeight(FImageSize.height() + 4);
        return size;
    }

private:
    QSize FImageSize;
};

} // namespace

// ---- text-shadow -------------------------------------------------------------------------------

TTextShadowFields ReadTextShadow(const QString& Value) {
    // An empty value returns the defaults of the struct. Any other value starts from zeros and no
    // colour text, so that parts the value leaves out are not filled with those defaults: "red 2px
    // 3px" gives X "2", Y "3" and Blur "0".
    TTextShadowFields fields;
    const QString value = Value.toLower().trimmed();
    if (value.isEmpty())
        return fields;
    fields.X = fields.Y = fields.Blur = QStringLiteral("0");
    fields.Color = 0;
    fields.ColorText.clear();
    QStringList shadows;
    SplitCssValueList(value, shadows);
    // Just the first shadow of the list is read; the flag makes the dialog warn that the others
    // will be lost.
    fields.MoreShadows = shadows.size() > 1;
    if (shadows.isEmpty())
        return fields;
    QStringList parts;
    SplitCssValue(shadows.first(), parts);
    bool haveColor = false;
    int number = 0;
    for (const QString& part : parts) {
        // The colour may stand before or after the lengths, so parts are tested for it until one
        // is found. It is skipped with continue so that it does not use up a position in the count
        // of numbers.
        if (!haveColor) {
            const TColorValue color = ShadowPartColor(part);
            if (color != TColorValue(ColorNone)) {
                fields.Color = color;
                fields.ColorText = part;
                haveColor = true;
                continue;
            }
        }
        // A word that is neither a colour nor a length has no number to give.
        const QString n = CssNumberPart(part);
        if (n.isEmpty())
            continue;
        // The order of the numbers gives their meaning: "1px 2px 4px" fills X, Y and Blur. Further
        // numbers are counted but not stored.
        if (number == 0)
            fields.X = n;
        else if (number == 1)
            fields.Y = n;
        else if (number == 2)
            fields.Blur = n;
        ++number;
    }
    return fields;
}

// For 1, 1, 3 and "#888888" the text is "1px 1px 3px #888888". The unit is added here, so the
// arguments are bare numbers.
QString TextShadowCode(const QString& X, const QString& Y, const QString& Blur,
                       const QString& ColorText) {
    return X + QLatin1String("px ") + Y + QLatin1String("px ") + Blur + QLatin1String("px ") +
           ColorText;
}

QString TextShadowPreviewPage(const QString& Code, const QString& Css, bool Bold,
                              TShadowBackground Background) {
    // The element's own declarations follow the options in the same body rule, so a colour or
    // background it sets wins over the toggles. The margins and padding of the page are marked
    // important to hold against them. The shadow goes into the style attribute, which outranks an
    // ordinary text-shadow from the rule, and is HTML-escaped because a quote in it would end the
    // attribute.
    QString options;
    if (Bold)
        options += QLatin1String("font-weight: bold;");
    switch (Background) {
    case sbWhite:
        options += QLatin1String("background-color: #FFFFFF; color: #000000;");
        break;
    case sbGrey:
        options += QLatin1String("background-color: #DFDFDF; color: #111111;");
        break;
    case sbBlack:
        options += QLatin1String("background-color: #111111; color: #EEEEEE;");
        break;
    }
    return QLatin1String("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                         "html{background-color: #FFFFFF;} body {margin: 15px !important; "
                         "padding: 5px !important; font-family: sans-serif;") +
           options + StyleText(Css) +
           QLatin1String("} p {margin: 7px 0px !important}</style></head>"
                         "<body style=\"text-align: center; text-shadow: ") +
           Code.toHtmlEscaped() +
           QLatin1String("\"><div><p style=\"font-size: 14px\">Brown fox jumps over a lazy dog</p>"
                         "<p style=\"font-size: 18px\">Grey cat wears a hat</p>"
                         "<p style=\"font-size: 34px\">Sky is blue</p></div></body></html>");
}

const QList<TTextShadowPreset>& TextShadowPresets() {
    static const QList<TTextShadowPreset> presets = {
        {"Clear", 0, 0, 0, 0x000000, "#000000", sbWhite},
        {"Normal", 1, 1, 3, 0x888888, "#888888", sbWhite},
        {"Outset", 0, 1, 1, 0xCCCCCC, "#CCCCCC", sbWhite},
        {"Pressed", 0, 1, 0, 0xFFFFFF, "#FFFFFF", sbGrey},
        {"Cloudy", 0, 0, 7, 0x999999, "#999999", sbWhite},
    };
    return presets;
}

// ---- linear-gradient ---------------------------------------------------------------------------

TGradientFields ReadGradient(const QString& Value) {
    TGradientFields fields;
    const QString value = Value.toLower();
    if (value.isEmpty())
        return fields;
    // Any non-empty value counts as one to be replaced, even if it holds no gradient or cannot be
    // read further. The early returns below therefore keep the default colours and type but still
    // lead to the warning.
    fields.Replaces = true;
    const int at = int(value.indexOf(QLatin1String("linear-gradient")));
    if (at < 0)
        return fields;
    // 15 is the length of "linear-gradient". Because the name is searched for anywhere in the
    // value, a prefixed form such as "-webkit-linear-gradient" is found too.
    QString rest = value.mid(at + 15).trimmed();
    if (rest.startsWith(u'('))
        rest.remove(0, 1);
    QStringList items;
    SplitCssValueList(rest, items);
    // A direction and two colours are needed; a gradient written without a direction has two items
    // and falls back to the defaults.
    if (items.size() < 3)
        return fields;
    bool swap = false;
    const QString first = items[0].trimmed().toLower();
    // Other directions, such as "45deg", match no row: the type keeps its default and the colours
    // are still read.
    for (int type = 0; type < 4; ++type)
        for (int i = 0; i < 2; ++i) {
            if (first == QLatin1String(GradientWords[type].Same[i]))
                fields.Type = TGradientType(type);
            if (first == QLatin1String(GradientWords[type].Swapped[i])) {
                fields.Type = TGradientType(type);
                swap = true;
            }
        }
    // Takes the first part of a colour stop, leaving out a position after the colour. If it is no
    // colour, the field keeps its default. Color and Text are set together so that they cannot
    // drift apart.
    auto readColor = [](const QString& Item, TColorValue& Color, QString& Text) {
        QStringList parts;
        SplitCssValue(Item, parts);
        if (parts.isEmpty())
            return;
        const QString part = parts.first().trimmed();
        const QString hex = CssColorToHtml(part);
        if (IsCssColorValue(hex)) {
            Color = HtmlToColor(hex);
            Text = part;
        }
    };
    readColor(items[1], fields.Color1, fields.Text1);
    readColor(items[2], fields.Color2, fields.Text2);
    // "to left, red, blue" has become Horizontal by now, which is written as "to right", so the
    // colours change places to keep the picture: blue first, then red.
    if (swap) {
        std::swap(fields.Color1, fields.Color2);
        std::swap(fields.Text1, fields.Text2);
    }
    return fields;
}

// Type indexes GradientDirections unchecked and must be one of the four types. For gtHorizontal,
// "red" and "blue" the text is "linear-gradient(to right, red, blue)".
QString GradientCode(TGradientType Type, const QString& Color1, const QString& Color2) {
    return QLatin1String("linear-gradient(") + QLatin1String(GradientDirections[Type]) +
           QLatin1String(", ") + Color1 + QLatin1String(", ") + Color2 + QLatin1String(")");
}

QString GradientPreviewPage(const QString& Code) {
    // The body is stretched over the view: an empty body has no height to paint on.
    return QLatin1String("<!DOCTYPE html><html style=\"") + QLatin1String(Checkerboard) +
           QLatin1String(" height: 100%;\"><head><meta charset=\"utf-8\"></head>"
                         "<body style=\"background-image: ") +
           Code.toHtmlEscaped() +
           QLatin1String("; padding: 0; margin: 0; height: 100%;\"></body></html>");
}

// ---- TQmImageCombo
// -------------------------------------------------------------------------------

TQmImageCombo::TQmImageCombo(QWidget* Parent) : QComboBox(Parent) {}

// Icons are set on existing items, so SetItems has to be called first; it clears the list and the
// icons with it. Surplus icons are ignored and surplus items stay without one.
void TQmImageCombo::SetImages(const QList<QIcon>& Images, const QSize& Size) {
    FImageSize = Size;
    setIconSize(Size);
    for (int i = 0; i < count() && i < Images.size(); ++i)
        setItemIcon(i, Images[i]);
    setItemDelegate(new TImageComboDelegate(this, Size));
}

void TQmImageCombo::SetItems(const QStringList& Items) {
    clear();
    addItems(Items);
    if (count() > 0)
        setCurrentIndex(0);
}

// ---- TfmCssTextShadow --------------------------------------------------------------------------

TfmCssTextShadow::TfmCssTextShadow(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Text Shadow"));
    auto* grid = new QGridLayout;
    // Box and Bar are references to the member pointers, which the lambda fills. The offsets run
    // from -20 to 20, while blur starts at 0 because CSS allows no negative blur.
    auto addRow = [&](int Row, const QString& Caption, QLineEdit*& Box, QSlider*& Bar,
                      const QString& Text, int Min) {
        auto* label = new QLabel(Caption, this);
        Box = NumberBox(this, Text);
        label->setBuddy(Box);
        Bar = new QSlider(Qt::Horizontal, this);
        Bar->setRange(Min, 20);
        grid->addWidget(label, Row, 0);
        grid->addWidget(Box, Row, 1);
        grid->addWidget(new QLabel(QStringLiteral("px"), this), Row, 2);
        grid->addWidget(Bar, Row, 3);
        Box->installEventFilter(this);
    };
    addRow(0, QStringLiteral("X offset:"), edX, tbX, QStringLiteral("1"), -20);
    addRow(1, QStringLiteral("Y offset:"), edY, tbY, QStringLiteral("1"), -20);
    addRow(2, QStringLiteral("Blur:"), edBlur, tbBlur, QStringLiteral("3"), 0);

    grid->addWidget(new QLabel(QStringLiteral("Color:"), this), 3, 0);
    auto* colorRow = new QHBoxLayout;
    pnlColor = CreateColorSwatch(this, QStringLiteral("pnlColor"));
    pnlColor->installEventFilter(this);
    btnDefColor = new QToolButton(this);
    btnDefColor->setObjectName(QStringLiteral("btnDefColor"));
    btnDefColor->setText(QStringLiteral("x"));
    btnDefColor->setToolTip(QStringLiteral("No color"));
    colorRow->addWidget(pnlColor);
    colorRow->addWidget(btnDefColor);
    colorRow->addStretch();
    grid->addLayout(colorRow, 3, 1, 1, 3);

    auto* presetLabel = new QLabel(QStringLiteral("&Presets:"), this);
    cbxPresets = new QComboBox(this);
    cbxPresets->addItem(QStringLiteral("<none>"));
    for (const TTextShadowPreset& preset : TextShadowPresets())
        cbxPresets->addItem(QLatin1String(preset.Name));
    presetLabel->setBuddy(cbxPresets);
    grid->addWidget(presetLabel, 4, 0);
    grid->addWidget(cbxPresets, 4, 1, 1, 3);

    auto* toggles = new QHBoxLayout;
    btnBold = ToggleButton(this, QStringLiteral("B"), QStringLiteral("Bold"));
    QFont bold = btnBold->font();
    bold.setBold(true);
    btnBold->setFont(bold);
    btnWhite = ToggleButton(this, QStringLiteral("White"), QStringLiteral("White background"));
    btnGrey = ToggleButton(this, QStringLiteral("Grey"), QStringLiteral("Grey background"));
    btnBlack = ToggleButton(this, QStringLiteral("Black"), QStringLiteral("Black background"));
    auto* backgrounds = new QButtonGroup(this);
    backgrounds->setExclusive(true);
    for (QToolButton* b : {btnWhite, btnGrey, btnBlack})
        backgrounds->addButton(b);
    // Agrees with Background, which answers white when neither of the other two buttons is down.
    btnWhite->setChecked(true);
    toggles->addWidget(btnBold);
    toggles->addSpacing(12);
    toggles->addWidget(btnWhite);
    toggles->addWidget(btnGrey);
    toggles->addWidget(btnBlack);
    toggles->addStretch();

    auto* preview = new QFrame(this);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setMinimumSize(380, 170);
    WebkitBrowser = PreviewView(preview);

    lbWarning = new QLabel(QStringLiteral("Existing shadow will be replaced."), this);
    lbWarning->setStyleSheet(QStringLiteral("color: #B00000"));
    lbWarning->hide();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(toggles);
    main->addWidget(preview, 1);
    main->addWidget(lbWarning);
    main->addLayout(buttons);

    SetColorPanel(pnlColor, 0x808080);

    ChangeTimer = new QTimer(this);
    // A single shot from the event loop, so the next page is set after the view's loadFinished
    // signal has returned and not from within it.
    ChangeTimer->setSingleShot(true);
    ChangeTimer->setInterval(1);
    connect(ChangeTimer, &QTimer::timeout, this, [this] {
        CanPreview = true;
        Change();
    });
    // The first page the view finishes is the blank one: from then on it can show previews.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = connect(WebkitBrowser, &QWebEngineView::loadFinished, this, [this, first] {
        disconnect(*first);
        ChangeTimer->start();
    });

    // textEdited reports typing but not setText, so the handlers that fill the boxes do not come
    // back here. The bars have no such signal: valueChanged also follows setValue, which is why
    // edChange raises UpdateControls.
    for (QLineEdit* box : {edX, edY, edBlur})
        connect(box, &QLineEdit::textEdited, this, [this] { edChange(); });
    for (QSlider* bar : {tbX, tbY, tbBlur})
        connect(bar, &QSlider::valueChanged, this, [this] { tbChange(); });
    connect(cbxPresets, &QComboBox::activated, this, [this] { cbxPresetsChange(); });
    connect(btnDefColor, &QToolButton::clicked, this, [this] {
        SetColorPanel(pnlColor, ColorNone);
        Change();
    });
    connect(btnBold, &QToolButton::clicked, this, [this] { Change(); });
    connect(backgrounds, &QButtonGroup::buttonClicked, this, [this] { Change(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TShadowBackground TfmCssTextShadow::Background() const {
    if (btnGrey->isChecked())
        return sbGrey;
    if (btnBlack->isChecked())
        return sbBlack;
    return sbWhite;
}

// The fields are read first because Change overwrites Code. With an empty Code the boxes keep the
// values from the constructor, and these become the shadow on offer.
void TfmCssTextShadow::FormShow() {
    const TTextShadowFields fields = ReadTextShadow(Code);
    if (!Code.trimmed().isEmpty()) {
        edX->setText(fields.X);
        edY->setText(fields.Y);
        edBlur->setText(fields.Blur);
        SetColorPanel(pnlColor, TEasyColor(fields.Color), fields.ColorText);
        if (fields.MoreShadows) {
            lbWarning->show();
            // Makes room for the warning line, so that the preview does not have to give up height
            // for it.
            resize(width(), height() + 24);
        }
        edChange();
    }
    Change();
    cbxPresets->setCurrentIndex(0);
    // Loading the blank page sets off the first loadFinished, and with it the preview.
    WebkitBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
}

// Code is updated before the check, so it matches the controls even while the view is not ready.
// EditTextShadow depends on this when it reads Code right after FormShow.
void TfmCssTextShadow::Change() {
    Code = TextShadowCode(edX->text(), edY->text(), edBlur->text(), GetColorPanelText(pnlColor));
    if (!CanPreview)
        return;
    PreviewHtml = TextShadowPreviewPage(Code, Css, btnBold->isChecked(), Background());
    WebkitBrowser->setHtml(PreviewHtml, QUrl(QStringLiteral("about:blank")));
}

void TfmCssTextShadow::edChange() {
    // Without the flag the first setValue would call tbChange, which writes all three boxes from
    // the bars: a typed "0.5" would turn into "1", and Y and Blur would take the old positions of
    // their bars.
    UpdateControls = true;
    tbX->setValue(SliderPosition(edX->text()));
    tbY->setValue(SliderPosition(edY->text()));
    tbBlur->setValue(SliderPosition(edBlur->text()));
    UpdateControls = false;
    cbxPresets->setCurrentIndex(0);
    Change();
}

void TfmCssTextShadow::tbChange() {
    // The bar is being moved by edChange, and the text in the boxes is the value that counts.
    if (UpdateControls)
        return;
    edX->setText(QString::number(tbX->value()));
    edY->setText(QString::number(tbY->value()));
    edBlur->setText(QString::number(tbBlur->value()));
    cbxPresets->setCurrentIndex(0);
    Change();
}

void TfmCssTextShadow::cbxPresetsChange() {
    const int index = cbxPresets->currentIndex();
    if (index <= 0)
        return;
    const TTextShadowPreset& preset = TextShadowPresets()[index - 1];
    edX->setText(QString::number(preset.X));
    edY->setText(QString::number(preset.Y));
    edBlur->setText(QString::number(preset.Blur));
    SetColorPanel(pnlColor, TEasyColor(preset.Color), QLatin1String(preset.ColorText));
    (preset.Background == sbGrey    ? btnGrey
     : preset.Background == sbBlack ? btnBlack
                                    : btnWhite)
        ->setChecked(true);
    edChange();
    cbxPresets->setCurrentIndex(index);
}

bool TfmCssTextShadow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress) {
        if (Watched == pnlColor) {
            PickColorForPanel(pnlColor);
            cbxPresets->setCurrentIndex(0);
            Change();
            // The click is used up here, so the swatch does not handle it as well.
            return true;
        }
        if (auto* box = qobject_cast<QLineEdit*>(Watched)) {
            // The whole number is selected, so that typing replaces it.
            box->setFocus(Qt::MouseFocusReason);
            box->selectAll();
            // Passing the press on would let the line edit place its cursor and drop the selection
            // again.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- TfmCssGradient ----------------------------------------------------------------------------

TfmCssGradient::TfmCssGradient(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Gradient Assistant"));
    auto* grid = new QGridLayout;
    pnlColor1 = CreateColorSwatch(this, QStringLiteral("pnlColor1"));
    pnlColor2 = CreateColorSwatch(this, QStringLiteral("pnlColor2"));
    pnlColor1->installEventFilter(this);
    pnlColor2->installEventFilter(this);
    btnSwap = new QToolButton(this);
    btnSwap->setText(QStringLiteral("Swap"));
    btnSwap->setToolTip(QStringLiteral("Swap the colors"));
    cbxType = new TQmImageCombo(this);
    // In the order of TGradientType, since the index is cast to it in Change. The items come
    // before SetImages, which puts icons on items already there.
    cbxType->SetItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal"),
                       QStringLiteral("Diagonal 1"), QStringLiteral("Diagonal 2")});
    const QSize iconSize(16, 16);
    cbxType->SetImages({GradientIcon(gtVertical, iconSize), GradientIcon(gtHorizontal, iconSize),
                        GradientIcon(gtDiagonal1, iconSize), GradientIcon(gtDiagonal2, iconSize)},
                       iconSize);
    grid->addWidget(new QLabel(QStringLiteral("Color 1:"), this), 0, 0);
    grid->addWidget(pnlColor1, 0, 1);
    grid->addWidget(btnSwap, 0, 2, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Color 2:"), this), 1, 0);
    grid->addWidget(pnlColor2, 1, 1);
    auto* typeLabel = new QLabel(QStringLiteral("Gradient Type:"), this);
    typeLabel->setBuddy(cbxType);
    grid->addWidget(typeLabel, 2, 0);
    grid->addWidget(cbxType, 2, 1, 1, 2);
    grid->setColumnStretch(3, 1);

    auto* preview = new QFrame(this);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setMinimumSize(300, 150);
    WebkitBrowser = PreviewView(preview);

    lbWarning = new QLabel(QStringLiteral("Existing gradient will be replaced."), this);
    lbWarning->setStyleSheet(QStringLiteral("color: #B00000"));
    lbWarning->hide();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(preview, 1);
    main->addWidget(lbWarning);
    main->addLayout(buttons);

    // The starting colours come from the defaults of TGradientFields, the same ones FormShow uses
    // when a value cannot be read.
    const TGradientFields initial;
    SetColorPanel(pnlColor1, TEasyColor(initial.Color1), initial.Text1);
    SetColorPanel(pnlColor2, TEasyColor(initial.Color2), initial.Text2);

    ChangeTimer = new QTimer(this);
    ChangeTimer->setSingleShot(true);
    ChangeTimer->setInterval(1);
    connect(ChangeTimer, &QTimer::timeout, this, [this] { Change(); });
    // Handles the first finished load alone and then disconnects, since each preview set by Change
    // finishes a load too and would start the timer again.
    auto first = std::make_shared<QMetaObject::Connection>();
    *first = connect(WebkitBrowser, &QWebEngineView::loadFinished, this, [this, first] {
        disconnect(*first);
        CanPreview = true;
        ChangeTimer->start();
    });
    connect(cbxType, &QComboBox::currentIndexChanged, this, [this] { Change(); });
    connect(btnSwap, &QToolButton::clicked, this, [this] { Swap(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmCssGradient::FormShow() {
    // Has to be read before the type is set below: a changed index calls Change at once, which
    // replaces Code while the swatches still hold their old colours. The Change after them puts
    // Code right.
    const TGradientFields fields = ReadGradient(Code);
    cbxType->setCurrentIndex(fields.Type);
    SetColorPanel(pnlColor1, TEasyColor(fields.Color1), fields.Text1);
    SetColorPanel(pnlColor2, TEasyColor(fields.Color2), fields.Text2);
    if (fields.Replaces) {
        lbWarning->show();
        resize(width(), height() + 24);
    }
    Change();
    WebkitBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
    ChangeTimer->start();
}

void TfmCssGradient::Change() {
    // An index of -1, which a combo box gives when nothing is selected, is taken as 0, because the
    // value is used as an index into GradientDirections.
    Code = GradientCode(TGradientType(qMax(0, cbxType->currentIndex())),
                        GetColorPanelText(pnlColor1), GetColorPanelText(pnlColor2));
    if (!CanPreview)
        return;
    PreviewHtml = GradientPreviewPage(Code);
    WebkitBrowser->setHtml(PreviewHtml, QUrl(QStringLiteral("about:blank")));
}

// Colour and text of the first swatch are saved before it is overwritten. The texts move along
// with the colours, so that a colour's wording is not lost by swapping.
void TfmCssGradient::Swap() {
    const TEasyColor color1 = GetColorPanelColor(pnlColor1);
    const QString text1 = GetColorPanelText(pnlColor1);
    SetColorPanel(pnlColor1, GetColorPanelColor(pnlColor2), GetColorPanelText(pnlColor2));
    SetColorPanel(pnlColor2, color1, text1);
    Change();
}

bool TfmCssGradient::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress &&
        (Watched == pnlColor1 || Watched == pnlColor2)) {
        // The cast is sound because the condition above lets just the two swatches through.
        PickColorForPanel(static_cast<QWidget*>(Watched));
        Change();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- entries -----------------------------------------------------------------------------------

bool TAuthoringTools::EditTextShadow(QString& Value, const QString& ElementStyle) {
    // Code and Css have to be in place before FormShow, which parses the one and puts the other
    // into the page.
    TfmCssTextShadow dialog(TLarkwell::MainForm());
    dialog.Code = Value;
    dialog.Css = ElementStyle;
    dialog.FormShow();
    // OK on what the dialog showed over a value writes nothing: "0 0 0" stays as written, and
    // so does a value the dialog could not read. Without one the shadow shown is the choice.
    const QString shown = dialog.Code;
    if (ExecModal(dialog) != QDialog::Accepted ||
        (!Value.trimmed().isEmpty() && dialog.Code == shown))
        return false;
    Value = dialog.Code;
    return true;
}

// Works as EditTextShadow does: Value is written when the dialog is accepted and either Value was
// blank or the gradient differs from the one first shown. So the default gradient can be taken as
// it is for an empty value, while OK without an edit leaves an existing value as it was written.
bool TAuthoringTools::EditGradient(QString& Value) {
    TfmCssGradient dialog(TLarkwell::MainForm());
    dialog.Code = Value;
    dialog.FormShow();
    const QString shown = dialog.Code;
    if (ExecModal(dialog) != QDialog::Accepted ||
        (!Value.trimmed().isEmpty() && dialog.Code == shown))
        return false;
    Value = dialog.Code;
    return true;
}
