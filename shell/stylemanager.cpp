#include "shell/stylemanager.h"

#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"
#include "platform/docksite.h"
#include "platform/qmdpiimagelist.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/datamain.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <stdexcept>

bool TLarkwellStyleManager::FDarkSkinLoaded = false;
TSkin TLarkwellStyleManager::FDarkSkin;
QString TLarkwellStyleManager::FCurrentDockStyleName;
QHash<QString, TDockStyle> TLarkwellStyleManager::FDockStyles;
QColor TLarkwellStyleManager::FStatusBarColor;
QColor TLarkwellStyleManager::FDocumentTabsColor;
QColor TLarkwellStyleManager::FFindWindowColor;
int TLarkwellStyleManager::FFilesRead = 0;
bool TLarkwellStyleManager::FDesktopPaletteKept = false;
QPalette TLarkwellStyleManager::FDesktopPalette;
QPointer<QWidget> TLarkwellStyleManager::FindBar;
QPointer<QWidget> TLarkwellStyleManager::FindInFilesBar;
std::function<void()> TLarkwellStyleManager::OnApplyEditorSettings;
std::function<void(const QColor& Color)> TLarkwellStyleManager::OnDocumentTabsColor;

namespace {

// Colours as the settings write them, 0x00BBGGRR; ButtonFace stands for the desktop's button
// colour.
constexpr int ButtonFaceColor = -1;

QColor FromBgr(int Bgr) {
    return QColor(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF);
}

// How the status bar paints its background.
enum TStatusLook {
    slPlain,    // the style's colour
    slSystem,   // the palette's own, a line along the top
    slGradient, // a light gradient of the button colour, a line along the top
};

// One interface style: the rows of the style list.
struct TStyleRow {
    const char* Name;
    bool Dark;
    // Menus and toolbars: a soft gradient of the window colour, or plain.
    bool GradientBars;
    TStatusLook StatusLook;
    int StatusColor; // slPlain: the bar's colour
    bool WhiteStatusText;
    const char* DockStyle;
    int WindowColor;
    int FindColor; // 0: the status bar's colour
};

// clang-format off
const TStyleRow StyleRows[] = {
    {"Flat Blue",        false, true,  slPlain,    0x00FBF5F0, false, "LightBlue", 0x00FBF5F0,      0},
    {"Flat Gray",        false, true,  slPlain,    0x00F2EFEF, false, "Default",   0x00F2EFEF,      0},
    {"Flat Dark",        true,  false, slPlain,    0x00333333, true,  "Dark",      0x00333333,      0},
    {"Flat Dark Blue",   false, true,  slPlain,    0x00553929, true,  "DarkBlue",  0x00553929,      0x00E2D3CA},
    {"Modern Blue",      false, true,  slGradient, 0x00FBF5F0, false, "LightBlue", 0x00FBF5F0,      0x00FBF5F0},
    {"Classic Neutral",  false, true,  slSystem,   0,          false, "Classic",   ButtonFaceColor, ButtonFaceColor},
    {"Classic Colorful", false, true,  slGradient, 0,          false, "Classic",   ButtonFaceColor, ButtonFaceColor},
    {"Classic Flat",     false, false, slSystem,   0,          false, "Classic",   ButtonFaceColor, 0x00F2F2F2},
};
// clang-format on
constexpr int StyleCount = int(std::size(StyleRows));

// The least contrast text of a style's own must have on its background.
constexpr double ReadableContrast = 4.5;

} // namespace

double TLarkwellStyleManager::ContrastRatio(const QColor& A, const QColor& B) {
    const auto luminance = [](const QColor& C) {
        const auto channel = [](double V) {
            return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(C.redF()) + 0.7152 * channel(C.greenF()) +
               0.0722 * channel(C.blueF());
    };
    const double a = luminance(A), b = luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor TLarkwellStyleManager::ContrastText(const QColor& Back, const QColor& Wanted) {
    // White on a dark background. On a light one the desktop's window text where it reads
    // there; a dark desktop's is pale, and the style's background stays light whatever the
    // desktop is, so the text is black then.
    QColor text = Qt::white;
    if (Back.lightness() >= 128) {
        const QColor desktop = DesktopPalette().color(QPalette::WindowText);
        text = ContrastRatio(desktop, Back) >= ReadableContrast ? desktop : QColor(Qt::black);
    }
    if (!Wanted.isValid())
        return text;
    // The wanted colour mixed with that text in twentieths, the first mix that reads.
    for (int step = 0; step < 20; ++step) {
        const double t = step / 20.0;
        const auto mix = [t](double A, double B) { return A + (B - A) * t; };
        const QColor c = QColor::fromRgbF(float(mix(Wanted.redF(), text.redF())),
                                          float(mix(Wanted.greenF(), text.greenF())),
                                          float(mix(Wanted.blueF(), text.blueF())));
        if (ContrastRatio(c, Back) >= ReadableContrast)
            return step ? c : Wanted;
    }
    return text;
}

QPalette TLarkwellStyleManager::DesktopPalette() {
    return FDesktopPaletteKept ? FDesktopPalette : QGuiApplication::palette();
}

namespace {

// Widgets of the menu bar that are not its items.
QList<QWidget*> MenuBarCorners(QMenuBar* Bar) {
    QList<QWidget*> l;
    for (Qt::Corner c : {Qt::TopLeftCorner, Qt::TopRightCorner})
        if (QWidget* w = Bar->cornerWidget(c))
            l << w;
    return l;
}

QString DataFile(const QString& Name) {
    return ProgramFolder() + QStringLiteral("data/") + Name;
}

// The scaled variant of a file when the screen is dense enough for it and it exists.
QString ScaledFile(const QString& Folder, const QString& Base, const QString& Ext, double Dpi,
                   double Over200, double Over150) {
    const QString f200 = DataFile(Folder + Base + QStringLiteral("_200") + Ext);
    if (Dpi > Over200 && QFileInfo(f200).isFile())
        return f200;
    const QString f150 = DataFile(Folder + Base + QStringLiteral("_150") + Ext);
    if (Dpi > Over150 && QFileInfo(f150).isFile())
        return f150;
    return DataFile(Folder + Base + Ext);
}

// The application's style: Fusion, whose disabled icons are turned grey and faint where the
// window is dark, and whose greyed menu items can be pointed at. Fusion's own disabled icons spread
// their greys from black to white around the window colour, which on a dark window leaves them as
// bright as enabled ones.
class TLarkwellAppStyle : public QProxyStyle {
public:
    TLarkwellAppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QPixmap generatedIconPixmap(QIcon::Mode Mode, const QPixmap& Pixmap,
                                const QStyleOption* Option) const override {
        const QPalette pal = Option ? Option->palette : QGuiApplication::palette();
        if (Mode != QIcon::Disabled || pal.color(QPalette::Window).lightness() >= 128)
            return QProxyStyle::generatedIconPixmap(Mode, Pixmap, Option);
        return FaintGrey(Pixmap);
    }

    // A check box on a dark window: Fusion edges its box in a shade of the window, which
    // leaves an empty box all but invisible there. Ours is edged in the placeholder grey, and a
    // ticked one is filled with the selection colour and shows its tick, at every scale: the
    // box is the option's rectangle, in logical pixels that Qt scales with everything else.
    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget) const override {
        if (Element != PE_IndicatorCheckBox || !Option ||
            Option->palette.color(QPalette::Window).lightness() >= 128) {
            QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
            return;
        }
        DrawDarkCheckBox(*Option, *Painter);
    }

    // A greyed menu item can be pointed at, so the status bar shows what it waits for.
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        if (Hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }

    static void DrawDarkCheckBox(const QStyleOption& Option, QPainter& P) {
        const QPalette& pal = Option.palette;
        const bool enabled = Option.state & State_Enabled;
        const bool ticked = Option.state & State_On;
        const bool partly = Option.state & State_NoChange;
        const int side = qMin(Option.rect.width(), Option.rect.height());
        const QRectF box = QRectF(QRect(Option.rect.topLeft(), QSize(side, side))
                                      .translated(0, (Option.rect.height() - side) / 2))
                               .adjusted(0.5, 0.5, -0.5, -0.5);
        P.save();
        P.setRenderHint(QPainter::Antialiasing);
        QColor edge =
            ticked && enabled ? pal.color(QPalette::Link) : pal.color(QPalette::PlaceholderText);
        if (!enabled)
            edge = pal.color(QPalette::Light);
        const QColor fill =
            ticked && enabled ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        P.setPen(QPen(edge, 1));
        P.setBrush(fill);
        P.drawRect(box);
        if (ticked || partly) {
            const QColor mark = ticked && enabled ? pal.color(QPalette::HighlightedText)
                                                  : pal.color(QPalette::Text);
            const qreal w = box.width();
            P.setPen(
                QPen(mark, qMax<qreal>(1.5, w / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            P.setBrush(Qt::NoBrush);
            const QPointF o = box.topLeft();
            if (ticked)
                P.drawPolyline(QPolygonF{o + QPointF(w * 0.22, w * 0.52),
                                         o + QPointF(w * 0.42, w * 0.72),
                                         o + QPointF(w * 0.78, w * 0.30)});
            else
                P.drawLine(o + QPointF(w * 0.25, w * 0.5), o + QPointF(w * 0.75, w * 0.5));
        }
        P.restore();
    }

    static QPixmap FaintGrey(const QPixmap& Pixmap) {
        QImage image = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
            }
        }
        QPixmap out = QPixmap::fromImage(image);
        out.setDevicePixelRatio(Pixmap.devicePixelRatio());
        return out;
    }
};

QColor ColorAttribute(const QXmlStreamAttributes& A, const char* Name) {
    const QString text = A.value(QLatin1String(Name)).toString().trimmed();
    return text.isEmpty() ? QColor() : QColor::fromString(text);
}

} // namespace

const QStringList& TLarkwellStyleManager::StyleNames() {
    static const QStringList names = [] {
        QStringList l;
        for (const TStyleRow& r : StyleRows)
            l << QString::fromLatin1(r.Name);
        return l;
    }();
    return names;
}

int TLarkwellStyleManager::CurrentStyleIndex() {
    const int s = AppSettings.UIStyle2;
    return s >= 1 && s < StyleCount ? s : 0;
}

bool TLarkwellStyleManager::DarkModeActive() {
    return DarkInterfaceActive;
}

QPalette TLarkwellStyleManager::BarPalette(const QBrush& Back) {
    QColor back = Back.color();
    if (Back.gradient() && !Back.gradient()->stops().isEmpty())
        back = Back.gradient()->stops().constFirst().second;
    const QColor text = ContrastText(back);
    const QColor dim =
        QColor::fromRgbF((text.redF() + back.redF()) / 2, (text.greenF() + back.greenF()) / 2,
                         (text.blueF() + back.blueF()) / 2);
    QPalette pal;
    pal.setBrush(QPalette::Window, Back);
    // The base style fills tabs and buttons with the button colour and edges them with its
    // shades: left to the desktop, a dark desktop's would sit under a light style's text.
    const QPalette shades(back, back);
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Light, QPalette::Midlight,
                                     QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        pal.setColor(role, shades.color(QPalette::Active, role));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText}) {
        pal.setColor(role, text);
        pal.setColor(QPalette::Disabled, role, dim);
    }
    return pal;
}

void TLarkwellStyleManager::ApplyApplicationPalette(QWidget* Widget) {
    const QPalette app = QGuiApplication::palette();
    QPalette pal;
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            pal.setBrush(group, role, app.brush(group, role));
        }
    Widget->setPalette(pal);
}

const TDockStyle* TLarkwellStyleManager::DockStyle(const QString& Name) {
    auto it = FDockStyles.constFind(Name);
    return it == FDockStyles.constEnd() ? nullptr : &it.value();
}

void TLarkwellStyleManager::Reset() {
    FDarkSkinLoaded = false;
    FDarkSkin = TSkin();
    FCurrentDockStyleName.clear();
    FDockStyles.clear();
    FStatusBarColor = FDocumentTabsColor = FFindWindowColor = QColor();
    FFilesRead = 0;
    if (FDesktopPaletteKept && qApp) {
        QApplication::setPalette(FDesktopPalette);
        qApp->setStyleSheet(QString());
    }
    FDesktopPaletteKept = false;
    DarkInterfaceActive = false;
}

QColor TLarkwellStyleManager::ButtonFace() {
    return DesktopPalette().color(QPalette::Button);
}

// ---- Files ------------------------------------------------------------------------------------

bool TLarkwellStyleManager::ReadDockStyleFile(const QString& FileName, TDockStyle& Style) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    ++FFilesRead;
    QXmlStreamReader xml(&f);
    TDockStyle s;
    bool root = false, site = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (!root) {
            if (xml.name() != QLatin1String("DockStyle"))
                return false;
            root = true;
        } else if (xml.name() == QLatin1String("Site")) {
            s.Background = ColorAttribute(a, "Background");
            s.Margin = qBound(0, a.value(QLatin1String("Margin")).toInt(), 32);
            site = true;
        } else if (xml.name() == QLatin1String("Tabs")) {
            s.ActiveTab = ColorAttribute(a, "Active");
            s.InactiveTab = ColorAttribute(a, "Inactive");
            s.Border = ColorAttribute(a, "Border");
            s.Text = ColorAttribute(a, "Text");
        }
    }
    if (xml.hasError() || !site)
        return false;
    Style = s;
    return true;
}

bool TLarkwellStyleManager::ReadSkinFile(const QString& FileName, TSkin& Skin) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    ++FFilesRead;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    TSkin s;
    s.Palette = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    int roleCount = 0;
    enum { None, Palette, Sheet } section = None;
    QStringList sheet;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("[Palette]")) {
            section = Palette;
        } else if (line == QLatin1String("[StyleSheet]")) {
            section = Sheet;
        } else if (section == Sheet) {
            sheet << raw;
        } else if (section == Palette && !line.isEmpty() && !line.startsWith(QLatin1Char(';'))) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            bool known = false;
            const int role =
                roles.keyToValue(line.left(eq).trimmed().toLatin1().constData(), &known);
            const QColor c = QColor::fromString(line.mid(eq + 1).trimmed());
            // A role or colour this program does not know is passed over, not guessed at.
            if (!known || !c.isValid() || role < 0 || role >= QPalette::NColorRoles)
                continue;
            s.Palette.setColor(QPalette::ColorRole(role), c);
            // Disabled text is the text at half strength unless the file says otherwise.
            if (role == QPalette::WindowText || role == QPalette::Text ||
                role == QPalette::ButtonText) {
                QColor d = c;
                d.setAlpha(128);
                s.Palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), d);
            }
            ++roleCount;
        }
    }
    if (roleCount == 0)
        return false;
    s.StyleSheet = sheet.join(QLatin1Char('\n')).trimmed();
    Skin = s;
    return true;
}

QString TLarkwellStyleManager::GetDarkSkinFileName() {
    const double dpi = TQmDpiImageList::ScreenPixelsPerInch();
    // From 192 on: the file's threshold is inclusive where the dock styles' is not.
    return ScaledFile(QStringLiteral("skins/"), QStringLiteral("Dark"), QStringLiteral(".vsf"), dpi,
                      191, 133);
}

// ---- Operations -------------------------------------------------------------------------------

void TLarkwellStyleManager::SetGeneralColorsDarkOrLight() {
    ::SetGeneralColorsDarkOrLight();
}

bool TLarkwellStyleManager::SetDarkMode(bool On) {
    if (On == DarkInterfaceActive)
        return true;
    DarkInterfaceActive = On;
    if (!FDesktopPaletteKept) {
        FDesktopPalette = QGuiApplication::palette();
        FDesktopPaletteKept = true;
    }
    if (On) {
        if (!FDarkSkinLoaded) {
            const QString file = GetDarkSkinFileName();
            TSkin skin;
            if (!QFileInfo(file).isFile() || !ReadSkinFile(file, skin)) {
                if (QFileInfo(file).isFile())
                    qWarning("The dark skin %s holds no palette.", qPrintable(file));
                DarkInterfaceActive = false;
                return false;
            }
            FDarkSkin = skin;
            FDarkSkinLoaded = true;
        }
        QApplication::setPalette(FDarkSkin.Palette);
        qApp->setStyleSheet(FDarkSkin.StyleSheet);
    } else {
        QApplication::setPalette(FDesktopPalette);
        qApp->setStyleSheet(QString());
    }
    SetGeneralColorsDarkOrLight();
    // A highlighter takes its default and stored colours when it is set up: each loaded one is
    // set up again for the new mode (once, should two file types share it). The window being
    // made has none loaded yet.
    if (!TLarkwell::Creating) {
        if (TDataMain* data = DataMain()) {
            QSet<TEasyEditorParser*> done;
            for (TParserData& e : ParserDataTable) {
                TEasyEditorParser* p = e.Parser;
                if (!p || p->Rules().size() <= 1 || done.contains(p))
                    continue;
                done.insert(p);
                p->SetRules({});
                data->InitParserScript(p);
            }
        }
    }
    if (OnApplyEditorSettings)
        OnApplyEditorSettings();
    return true;
}

void TLarkwellStyleManager::SetDockStyle(const QString& Name) {
    if (!FDockStyles.contains(Name)) {
        const double dpi = TQmDpiImageList::ScreenPixelsPerInch();
        const QString file =
            ScaledFile(QStringLiteral("dockstyles/"), Name, QStringLiteral(".xml"), dpi, 162, 133);
        TDockStyle style;
        if (!ReadDockStyleFile(file, style))
            throw std::runtime_error(
                QStringLiteral("The dock style \"%1\" could not be loaded from %2.")
                    .arg(Name, file)
                    .toStdString());
        FDockStyles.insert(Name, style);
        style.Margin = 0;
        FDockStyles.insert(Name + QStringLiteral("ML"), style);
    }
    FCurrentDockStyleName = Name;
    TLarkwell* main = TLarkwell::MainForm();
    if (!main || !main->DockSite())
        return;
    const TDockStyle& s = FDockStyles[Name];
    TDockSite* site = main->DockSite();
    // Only the roles set here are the site's own; the rest follow the application's palette.
    QPalette pal;
    const QColor back = s.Background.isValid() ? s.Background : ButtonFace();
    pal.setColor(QPalette::Window, back);
    if (s.ActiveTab.isValid())
        pal.setColor(QPalette::Highlight, s.ActiveTab);
    if (s.InactiveTab.isValid())
        pal.setColor(QPalette::Dark, s.InactiveTab);
    if (s.Border.isValid())
        pal.setColor(QPalette::Mid, s.Border);
    // The tabs' captions: the other tabs' on the site's colour, the selected tab's on the text
    // background it is painted on, a dock style's own text colour kept where it reads.
    pal.setColor(QPalette::WindowText, ContrastText(back, s.Text));
    const QColor page = QGuiApplication::palette().color(QPalette::Base);
    site->SetSelectedTabColors(page, ContrastText(page, s.Text));
    site->setPalette(pal);
    site->setAutoFillBackground(true);
    site->setContentsMargins(s.Margin, s.Margin, s.Margin, s.Margin);
    site->update();
}

void TLarkwellStyleManager::SetDocumentTabsColor(const QColor& Color) {
    FDocumentTabsColor = Color;
    if (OnDocumentTabsColor)
        OnDocumentTabsColor(Color);
}

void TLarkwellStyleManager::RefreshSystemColors() {
    TLarkwell* main = TLarkwell::MainForm();
    const QRect geometry = main ? main->normalGeometry() : QRect();
    const Qt::WindowStates state = main ? main->windowState() : Qt::WindowStates();
    // What the desktop sends when its colours change: every window polishes itself again.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QEvent e(QEvent::ThemeChange);
        QCoreApplication::sendEvent(w, &e);
    }
    if (main && main->isVisible()) {
        main->setGeometry(geometry);
        main->setWindowState(state);
    }
}

void TLarkwellStyleManager::ApplyBars(int Style) {
    const TStyleRow& row = StyleRows[Style];
    const QColor window =
        row.WindowColor == ButtonFaceColor ? ButtonFace() : FromBgr(row.WindowColor);
    // The bars are coloured through their palettes, not style sheets: a style sheet over the
    // main window would take the palettes of everything inside it out of play.
    const auto colour = [](QWidget* W, const QBrush& Back, const QColor& Text) {
        QPalette pal = BarPalette(Back);
        if (Text.isValid()) {
            pal.setColor(QPalette::WindowText, Text);
            pal.setColor(QPalette::ButtonText, Text);
        }
        W->setPalette(pal);
        W->setAutoFillBackground(true);
    };
    const auto gradient = [](const QColor& From, const QColor& To) {
        QLinearGradient g(0, 0, 0, 1);
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, From);
        g.setColorAt(1, To);
        return QBrush(g);
    };
    TLarkwell* main = TLarkwell::MainForm();
    // Menus and toolbars on the window's colour, softly shaded unless the style is flat.
    const QBrush bars = row.GradientBars && !row.Dark
                            ? gradient(window.lighter(104), window.darker(104))
                            : QBrush(window);
    if (main) {
        colour(main->menuBar(), bars, QColor());
        // A toolbar of the main window is shaded by the base style itself from its window
        // colour, which it takes as a plain colour: a gradient brush reads as black there.
        for (QToolBar* t : main->findChildren<QToolBar*>())
            colour(t, QBrush(window), QColor());
        for (QWidget* w : MenuBarCorners(main->menuBar()))
            ApplyApplicationPalette(w);
    }
    // The status bar.
    QBrush status;
    QColor statusText;
    switch (row.StatusLook) {
    case slPlain:
        FStatusBarColor = FromBgr(row.StatusColor);
        status = FStatusBarColor;
        if (row.WhiteStatusText)
            statusText = Qt::white;
        break;
    case slSystem:
        FStatusBarColor = ButtonFace();
        break;
    case slGradient:
        // A custom gradient from and to the style's colour, or the office one of the buttons.
        FStatusBarColor = row.StatusColor ? FromBgr(row.StatusColor) : ButtonFace();
        status = row.StatusColor
                     ? QBrush(FStatusBarColor)
                     : gradient(FStatusBarColor.lighter(108), FStatusBarColor.darker(106));
        break;
    }
    if (!main || !main->statusBar())
        return;
    if (status.style() == Qt::NoBrush) {
        main->statusBar()->setPalette(QPalette());
        main->statusBar()->setAutoFillBackground(false);
    } else {
        colour(main->statusBar(), status, statusText);
    }
}

QPixmap TLarkwellStyleManager::StylePreview(int Style, const QSize& Size) {
    const TStyleRow& row = StyleRows[Style >= 0 && Style < StyleCount ? Style : 0];
    const QColor window =
        row.WindowColor == ButtonFaceColor ? ButtonFace() : FromBgr(row.WindowColor);
    const QColor text = row.Dark ? QColor(0xE0, 0xE0, 0xE0) : ContrastText(window);
    TDockStyle dock;
    if (!ReadDockStyleFile(
            DataFile(QStringLiteral("dockstyles/%1.xml").arg(QString::fromLatin1(row.DockStyle))),
            dock))
        dock = {};
    const QColor tabs = dock.Background.isValid() ? dock.Background : window;
    const QColor activeTab = dock.ActiveTab.isValid() ? dock.ActiveTab : QColor(0x33, 0x99, 0xFF);
    const QColor border = dock.Border.isValid() ? dock.Border : window.darker(130);
    const auto shaded = [&](const QRect& R, const QColor& C, bool Gradient) {
        if (!Gradient)
            return QBrush(C);
        QLinearGradient g(R.topLeft(), R.bottomLeft());
        g.setColorAt(0, C.lighter(104));
        g.setColorAt(1, C.darker(106));
        return QBrush(g);
    };

    QPixmap picture(Size);
    picture.fill(window);
    QPainter p(&picture);
    const int w = Size.width(), h = Size.height();
    const int bar = qMax(10, h / 14);
    // Menu bar with a few captions, then the toolbar with its buttons.
    const QRect menu(0, 0, w, bar);
    p.fillRect(menu, shaded(menu, window, row.GradientBars && !row.Dark));
    p.setPen(Qt::NoPen);
    QColor faint = text;
    faint.setAlphaF(0.55);
    for (int i = 0, x = 6; i < 6; ++i, x += 22 + (i % 3) * 4) {
        p.setBrush(faint);
        p.drawRoundedRect(QRect(x, bar / 2 - 2, 16 + (i % 3) * 4, 4), 2, 2);
    }
    const QRect tools(0, bar, w, bar + 2);
    p.fillRect(tools, shaded(tools, window, row.GradientBars && !row.Dark));
    static const QColor icons[] = {QColor(0x3C, 0x8D, 0xDB), QColor(0xE8, 0xA3, 0x17),
                                   QColor(0x4C, 0xAF, 0x50), QColor(0xD9, 0x53, 0x4F)};
    for (int i = 0; i < 9; ++i) {
        p.setBrush(icons[i % 4]);
        p.drawRoundedRect(QRect(6 + i * (bar + 2), bar + 3, bar - 4, bar - 4), 2, 2);
    }
    p.setPen(border);
    p.drawLine(0, 2 * bar + 2, w, 2 * bar + 2);

    // The status bar.
    const QRect status(0, h - bar, w, bar);
    QColor statusColor = window;
    bool statusGradient = false;
    QColor statusText = text;
    switch (row.StatusLook) {
    case slPlain:
        statusColor = FromBgr(row.StatusColor);
        statusText = row.WhiteStatusText ? QColor(Qt::white) : ContrastText(statusColor);
        break;
    case slSystem:
        statusColor = ButtonFace();
        break;
    case slGradient:
        statusColor = row.StatusColor ? FromBgr(row.StatusColor) : ButtonFace();
        statusGradient = !row.StatusColor;
        break;
    }
    p.fillRect(status, shaded(status, statusColor, statusGradient));
    statusText.setAlphaF(0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(statusText);
    p.drawRoundedRect(QRect(6, h - bar / 2 - 2, w / 4, 4), 2, 2);
    p.drawRoundedRect(QRect(w - w / 5 - 6, h - bar / 2 - 2, w / 5, 4), 2, 2);

    // A side panel on the left, the document area on the right.
    const int top = 2 * bar + 3, bottom = h - bar;
    const QRect side(0, top, w / 4, bottom - top);
    p.fillRect(side, window);
    p.setPen(border);
    p.drawLine(side.topRight(), side.bottomRight());
    p.setPen(Qt::NoPen);
    for (int i = 0, y = top + 8; y < bottom - 8; ++i, y += 9) {
        p.setBrush(i % 4 == 0 ? icons[0] : faint);
        p.drawRoundedRect(QRect(8 + (i % 4 ? 8 : 0), y, side.width() - 24 - (i % 3) * 6, 4), 2, 2);
    }
    const QRect tabRow(side.right() + 1, top, w - side.width() - 1, bar + 2);
    p.fillRect(tabRow, tabs);
    const QColor tabText = ContrastText(tabs);
    for (int i = 0; i < 3; ++i) {
        const QRect tab(tabRow.left() + 4 + i * 54, top + 2, 50, bar);
        if (i == 0) {
            p.fillRect(tab, row.Dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
            p.fillRect(QRect(tab.left(), tab.top(), tab.width(), 2), activeTab);
        }
        QColor c = i == 0 && !row.Dark ? QColor(0x40, 0x40, 0x40) : tabText;
        c.setAlphaF(0.6);
        p.setBrush(c);
        p.drawRoundedRect(QRect(tab.left() + 6, tab.center().y() - 2, 34, 4), 2, 2);
    }
    p.setPen(border);
    p.drawLine(tabRow.bottomLeft(), tabRow.bottomRight());
    p.setPen(Qt::NoPen);
    // The editor: a few lines of coloured code.
    const QRect editor(tabRow.left(), tabRow.bottom() + 1, tabRow.width(),
                       bottom - tabRow.bottom() - 1);
    p.fillRect(editor, row.Dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
    static const QColor code[] = {QColor(0x00, 0x00, 0xC0), QColor(0x80, 0x00, 0x80),
                                  QColor(0x00, 0x80, 0x00), QColor(0xA0, 0x50, 0x00)};
    static const QColor darkCode[] = {QColor(0x56, 0x9C, 0xD6), QColor(0xC5, 0x86, 0xC0),
                                      QColor(0x6A, 0x99, 0x55), QColor(0xCE, 0x91, 0x78)};
    for (int i = 0, y = editor.top() + 8; y < editor.bottom() - 6; ++i, y += 9) {
        const int indent = (i % 5 == 0 || i % 5 == 4) ? 0 : 14;
        int x = editor.left() + 8 + indent;
        for (int part = 0; part < 3 && x < editor.right() - 20; ++part) {
            const int len = 10 + ((i * 7 + part * 13) % 30);
            p.setBrush(row.Dark ? darkCode[(i + part) % 4] : code[(i + part) % 4]);
            p.drawRoundedRect(QRect(x, y, len, 4), 2, 2);
            x += len + 6;
        }
    }
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

void TLarkwellStyleManager::UpdateFindWindowStyle() {
    const TStyleRow& row = StyleRows[CurrentStyleIndex()];
    if (row.FindColor == ButtonFaceColor)
        FFindWindowColor = ButtonFace();
    else if (row.FindColor)
        FFindWindowColor = FromBgr(row.FindColor);
    else
        FFindWindowColor = FStatusBarColor.isValid() ? FStatusBarColor : FromBgr(row.StatusColor);
    for (QWidget* bar : {FindBar.data(), FindInFilesBar.data()}) {
        if (!bar)
            continue;
        bar->setPalette(BarPalette(FFindWindowColor));
        bar->setAutoFillBackground(true);
    }
}

namespace {

// Gives a widget its parent's palette when it is first polished or moves to another parent,
// unless it has one of its own.
class TInheritedPalettes : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Polish || Event->type() == QEvent::ParentChange)
            if (auto* w = qobject_cast<QWidget*>(Watched);
                w && !w->isWindow() && w->parentWidget() && !w->testAttribute(Qt::WA_SetPalette))
                w->setPalette(QPalette());
        return false;
    }
};

} // namespace

void TLarkwellStyleManager::InstallInheritedPalettes() {
    static QPointer<QObject> filter;
    if (!qApp || filter)
        return;
    filter = new TInheritedPalettes(qApp);
    qApp->installEventFilter(filter);
}

void TLarkwellStyleManager::UpdateInterfaceStyle() {
    const int style = CurrentStyleIndex();
    const TStyleRow& row = StyleRows[style];
    // Fusion draws the same on every desktop and takes any palette, the dark one included.
    // Under the dark skin's style sheet QApplication::style() is the sheet's style around ours:
    // it is set again then, which leaves no colour of the skin behind on the bars.
    if (qApp && !dynamic_cast<TLarkwellAppStyle*>(QApplication::style()))
        QApplication::setStyle(new TLarkwellAppStyle);
    // A widget the dark skin's style sheet has polished takes no palette from its parent any
    // more, not even once the sheet is gone: the panels would keep the text colour of the style
    // before. Palettes reach every child here; the sheet colours nothing the palettes do. With
    // that, though, a widget made or moved later (a panel opened the first time) takes no
    // palette from its new parent and shows the desktop's colours, pale text on a light style's
    // bars where the desktop is dark: each one takes its parent's as it is first polished.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    InstallInheritedPalettes();
    if (!SetDarkMode(row.Dark))
        return;
    ApplyBars(style);
    RefreshSystemColors();
    SetDockStyle(QString::fromLatin1(row.DockStyle));
    const QColor window =
        row.WindowColor == ButtonFaceColor ? ButtonFace() : FromBgr(row.WindowColor);
    SetDocumentTabsColor(window);
    if (TLarkwell* main = TLarkwell::MainForm()) {
        // The panels' titles and tab rows are drawn on the window's colour.
        main->setPalette(BarPalette(window));
    }
    UpdateFindWindowStyle();
}

QComboBox* TLarkwellStyleManager::CreateInterfaceStyleList(QWidget* Parent) {
    auto* list = new QComboBox(Parent);
    list->setObjectName(QStringLiteral("InterfaceStyleList"));
    list->setToolTip(QStringLiteral("Interface Style"));
    list->addItems(StyleNames());
    list->setCurrentIndex(CurrentStyleIndex());
    // On a coloured bar the list keeps the colours of a field. Like a toolbar button it never
    // takes the focus from the document.
    ApplyApplicationPalette(list);
    list->setFocusPolicy(Qt::NoFocus);
    QObject::connect(list, &QComboBox::activated, list, [list](int Index) {
        AppSettings.UIStyle2 = Index;
        try {
            UpdateInterfaceStyle();
        } catch (const std::exception& e) {
            QMessageBox::warning(list->window(), AppTitle, QString::fromStdString(e.what()));
        }
    });
    return list;
}
