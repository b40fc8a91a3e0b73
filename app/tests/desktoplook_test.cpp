// Every interface style readable on a light and on a dark desktop, at the scale this program
// runs at (built twice: as it comes, and with Qt scaling everything by 2): the text of the menu
// bar, the panels' titles, the status bar, the tab rows (the document area's row of file names
// among them) and the File Explorer's buttons against the background it is painted on, as the
// window shows them; and a ticked check box that shows its tick, no bigger than its text. Built
// a third time for the desktop as people run it with a dark GTK theme: Qt's GTK 3 platform theme
// gives the program its palette, on an X server of the test's own.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/preferencesdialog.h"
#include "documents/childform.h"
#include "platform/docksite.h"
#include "platform/qmdpiimagelist.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/stylemanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegion>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The scale this test program was built for (the test main has Qt scale by it).
#ifdef CORVEL_TEST_SCALE
const double Scale = CORVEL_TEST_SCALE;
#else
const double Scale = 1;
#endif

double Contrast(const QColor& A, const QColor& B) {
    return TLarkwellStyleManager::ContrastRatio(A, B);
}

// A desktop's palette as its platform theme gives it to the program.
[[maybe_unused]] QPalette LightDesktop() {
    QPalette p(QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF));
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    return p;
}

[[maybe_unused]] QPalette DarkDesktop() {
    // A dark GTK theme's colours: pale text on dark grey.
    QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text,
                                     QPalette::ToolTipText, QPalette::BrightText})
        p.setColor(role, QColor(0xEE, 0xEE, 0xEC));
    p.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The style Style applied on a desktop whose palette is Desktop, as the program finds it when
// it starts there: the one before is left the way the style list leaves it, then the desktop's
// palette is the application's before the style comes. Without a palette the desktop is the
// platform theme's as it is: the style is chosen from the style list.
void ApplyStyleOnDesktop(int Style, const QPalette* Desktop) {
    if (Desktop) {
        AppSettings.UIStyle2 = 0;
        TLarkwellStyleManager::UpdateInterfaceStyle();
        TLarkwellStyleManager::Reset();
        QApplication::setPalette(*Desktop);
    }
    AppSettings.UIStyle2 = Style;
    TLarkwellStyleManager::UpdateInterfaceStyle();
    QCoreApplication::processEvents();
}

// What the window shows in Area of W: of its pixels the one that stands out most from the
// background around it (a glyph's core: the text colour as drawn), and that background.
struct TShown {
    QColor Back; // where Text is
    QColor Text;
};

TShown Shown(QWidget* W, const QRect& Area) {
    // The whole window, as a part of it grabbed alone misses the gradients the bars are
    // shaded with.
    QWidget* window = W->window();
    const QImage whole = window->grab().toImage();
    const QRect area(W->mapTo(window, Area.topLeft()), Area.size());
    const double ratio = whole.devicePixelRatio();
    const QImage image =
        whole.copy(QRect(qRound(area.x() * ratio), qRound(area.y() * ratio),
                         qRound(area.width() * ratio), qRound(area.height() * ratio)));
    // A bar's shading runs from top to bottom: each row has a background of its own, the
    // colour more than half of it is painted in.
    TShown s;
    double best = -1;
    for (int y = 0; y < image.height(); ++y) {
        std::map<QRgb, int> counts;
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
        QRgb back = 0;
        int most = 0;
        for (const auto& [rgb, n] : counts)
            if (n > most) {
                most = n;
                back = rgb;
            }
        // A row through a glyph's stroke may be more stroke than background.
        if (most * 2 <= image.width())
            continue;
        for (const auto& [rgb, n] : counts)
            if (const double c = Contrast(QColor(rgb), QColor(back)); c > best) {
                best = c;
                s.Back = QColor(back);
                s.Text = QColor(rgb);
            }
    }
    return s;
}

struct TTextPlace {
    QString Name;
    QWidget* Widget;
    QRect Area;
    QPalette::ColorRole Role; // the role the base style draws this text in
    QColor Text = QColor();   // else the colour the window was given for it
};

// The places of the window that show text in the style's own colours.
QList<TTextPlace> TextPlaces(TLarkwell& Main, TChildForm* Form) {
    QList<TTextPlace> places;
    QMenuBar* menu = Main.menuBar();
    places.append({QStringLiteral("menu bar \"%1\"").arg(menu->actions().value(0)->text()), menu,
                   // Short of the bar's edge line below it.
                   menu->actionGeometry(menu->actions().value(0)).adjusted(0, 2, 0, -3),
                   QPalette::ButtonText});
    for (QDockWidget* dock : Main.findChildren<QDockWidget*>()) {
        if (!dock->isVisible())
            continue;
        if (auto* caption = dock->findChild<QLabel*>(QStringLiteral("lbCaption"));
            caption && !caption->visibleRegion().isEmpty() && !caption->text().isEmpty())
            places.append({QStringLiteral("panel title \"%1\"").arg(caption->text()), caption,
                           caption->rect(), QPalette::WindowText});
    }
    for (QLabel* label : Main.statusBar()->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().trimmed().isEmpty())
            places.append({QStringLiteral("status bar \"%1\"").arg(label->text()), label,
                           label->contentsRect(), QPalette::WindowText});
    // The panels' tab rows, the document's own and the document area's row of file names: the
    // selected file's tab lies on the text background and takes the text colour, the others
    // lie on the row's own colour.
    QList<QTabBar*> tabs = Main.findChildren<QTabBar*>();
    for (QTabBar* bar : tabs) {
        bool files = Main.DockSite() && Main.DockSite()->isAncestorOf(bar);
        for (QWidget* w = bar; w && files; w = w->parentWidget())
            files = !dynamic_cast<TChildForm*>(w);
        if (bar->visibleRegion().isEmpty() ||
            (bar != Form->TabSet() && !files && !qobject_cast<QMainWindow*>(bar->parentWidget())))
            continue;
        // A tab the row has no room for (how many fit depends on the fonts at hand) is scrolled
        // out of it, cut at its end or lies under its scroll buttons: nothing of it to measure.
        QSet<QWidget*> tabButtons;
        for (int i = 0; i < bar->count(); ++i)
            for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                if (QWidget* b = bar->tabButton(i, side))
                    tabButtons.insert(b);
        QRegion shown = bar->visibleRegion();
        for (QWidget* b : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (b->isVisible() && !tabButtons.contains(b))
                shown -= b->geometry();
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty() ||
                !QRegion(bar->tabRect(i)).subtracted(shown).isEmpty())
                continue;
            // The caption alone: a close button's cross beside it would stand out for it.
            QRect area = bar->tabRect(i).adjusted(2, 2, -2, -2);
            if (QWidget* close = bar->tabButton(i, QTabBar::RightSide))
                area.setRight(std::min(area.right(), close->geometry().left() - 1));
            if (QWidget* close = bar->tabButton(i, QTabBar::LeftSide))
                area.setLeft(std::max(area.left(), close->geometry().right() + 1));
            const bool selected = files && i == bar->currentIndex();
            places.append({QStringLiteral("%1tab \"%2\"%3")
                               .arg(files ? QStringLiteral("file ") : QString(), bar->tabText(i),
                                    selected ? QStringLiteral(" (selected)") : QString()),
                           bar, area, QPalette::WindowText,
                           selected ? Main.DockSite()->SelectedTabText() : QColor()});
        }
    }
    // The buttons with a caption on the window's toolbars and on the File Explorer's own.
    for (QToolBar* bar : Main.findChildren<QToolBar*>()) {
        if (bar->visibleRegion().isEmpty() ||
            (bar->parentWidget() != &Main && bar->objectName() != QLatin1String("FilexToolbar")))
            continue;
        for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            // A button with no picture shows its caption whatever the bar's button style.
            const bool picture = !button->icon().isNull();
            const bool caption =
                !picture || (button->toolButtonStyle() != Qt::ToolButtonIconOnly &&
                             (button->toolButtonStyle() != Qt::ToolButtonFollowStyle ||
                              bar->toolButtonStyle() != Qt::ToolButtonIconOnly));
            // A greyed button's caption is dimmed on purpose.
            if (!button->isVisible() || !button->isEnabled() || button->visibleRegion().isEmpty() ||
                button->text().isEmpty() || !caption ||
                button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            // The caption alone, beside the picture.
            QRect area = button->rect().adjusted(3, 3, -3, -3);
            if (picture && button->toolButtonStyle() != Qt::ToolButtonTextOnly)
                area.setLeft(area.left() + button->iconSize().width() + 2);
            places.append({QStringLiteral("%1 button \"%2\"")
                               .arg(bar->parentWidget() == &Main ? QStringLiteral("toolbar")
                                                                 : QStringLiteral("File Explorer"),
                                    button->text().remove(QLatin1Char('&'))),
                           button, area, QPalette::ButtonText});
        }
    }
    // The File Explorer's buttons along its foot, which pick what it lists.
    if (auto* foot = Main.findChild<QToolBar*>(QStringLiteral("FilexViewBar"));
        foot && !foot->visibleRegion().isEmpty())
        for (QAction* action : foot->actions())
            if (QWidget* button = foot->widgetForAction(action); button && button->isVisible())
                places.append(
                    {QStringLiteral("File Explorer button \"%1\"%2")
                         .arg(action->text(),
                              action->isChecked() ? QStringLiteral(" (checked)") : QString()),
                     button, button->rect().adjusted(3, 3, -3, -3), QPalette::ButtonText});
    return places;
}

QString Picture(const QString& Name) {
    const QByteArray folder = qgetenv("CORVEL_STYLE_SCREENSHOTS");
    return folder.isEmpty() ? QString() : QDir(QString::fromLocal8Bit(folder)).filePath(Name);
}

class TDesktopLook : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
    }
    void TearDown() override {
        if (!ScenarioSkipReason().isEmpty())
            return;
#ifdef CORVEL_TEST_GTK_DARK
        ApplyStyleOnDesktop(0, nullptr);
#else
        const QPalette light = LightDesktop();
        ApplyStyleOnDesktop(0, &light);
#endif
    }
};

// The cases named by the scale: the two programs' cases side by side in one test run.
#ifdef CORVEL_TEST_GTK_DARK
using DesktopLookOnGtkDark = TDesktopLook;
#define LOOK_TEST(Name) TEST_F(DesktopLookOnGtkDark, Name)
#elif CORVEL_TEST_SCALE == 2
using DesktopLookAtScale2 = TDesktopLook;
#define LOOK_TEST(Name) TEST_F(DesktopLookAtScale2, Name)
#else
using DesktopLookAtScale1 = TDesktopLook;
#define LOOK_TEST(Name) TEST_F(DesktopLookAtScale1, Name)
#endif

LOOK_TEST(QtScalesTheScreenThisProgramWasBuiltFor) {
    // The table below means nothing at a scale other than the one it is built for.
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), Scale);
    // Skins and image lists are chosen by the unscaled screen's density: Qt scales them itself.
    EXPECT_EQ(TQmDpiImageList::ScreenPixelsPerInch(),
              qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    EXPECT_EQ(TLarkwellStyleManager::GetDarkSkinFileName().toStdString(),
              (ProgramFolder() + QStringLiteral("data/skins/Dark.vsf")).toStdString());
}

LOOK_TEST(EveryStyleReadsOnLightAndDarkDesktops) {
    TLarkwell& main = TestProgram().Window();
    const QString file = WriteTestFile("look.php", "<?php\necho 1;\n");
    TChildForm* form = OpenTestFile(file);
    ASSERT_NE(form, nullptr);
    // Two panels side by side in one place, the explorers: their titles and tab rows. The File
    // Explorer comes to the front as a person brings it there, through the View menu, with the
    // window on screen: its foot's buttons are on show then.
    for (const char* command : {"ActFileExplorer", "ActCodeExplorer"})
        ASSERT_TRUE(ClickMenuCommand(command)) << command;
    main.resize(1200, 800);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(ClickMenuCommand("ActFileExplorerFocus"));
    QCoreApplication::processEvents();
#ifdef CORVEL_TEST_GTK_DARK
    // The desktop's palette is the GTK theme's: a dark one, or the theme did not come.
    ASSERT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128)
        << "the GTK theme's dark palette did not reach the program";
    // The style of the first start (the default) as the program came up with it, then each
    // other one as the style list chooses it.
    const struct {
        const char* Name;
        QPalette (*Palette)();
    } desktops[] = {{"GTK dark", nullptr}};
#else
    const struct {
        const char* Name;
        QPalette (*Palette)();
    } desktops[] = {{"light", LightDesktop}, {"dark", DarkDesktop}};
#endif
    for (const auto& desktop : desktops) {
        for (int style = 0; style < TLarkwellStyleManager::StyleNames().size(); ++style) {
            const QString name = TLarkwellStyleManager::StyleNames()[style];
            SCOPED_TRACE(QStringLiteral("%1 on a %2 desktop at scale %3")
                             .arg(name, desktop.Name)
                             .arg(Scale)
                             .toStdString());
            if (desktop.Palette) {
                const QPalette palette = desktop.Palette();
                ApplyStyleOnDesktop(style, &palette);
            } else if (style != AppSettings.UIStyle2) {
                ApplyStyleOnDesktop(style, nullptr);
            }
            const QList<TTextPlace> places = TextPlaces(main, form);
            // The menu bar, a panel's title, the status bar, the panels' and the document's
            // tab rows.
            for (const char* kind :
                 {"menu bar", "panel title \"File Explorer\"", "status bar",
                  "tab \"File Explorer\"", "tab \"Code Editor\"", "tab \"Preview\"",
                  "file tab \"look.php\" (selected)", "file tab \"Untitled",
                  "File Explorer button \"Project\"", "File Explorer button \"FTP\"",
                  "File Explorer button \"Folders\" (checked)", "File Explorer button \"View\"",
                  "toolbar button \"Save All\""})
                EXPECT_TRUE(std::any_of(
                    places.begin(), places.end(),
                    [kind](const auto& P) { return P.Name.startsWith(QLatin1String(kind)); }))
                    << kind << " not shown";
            for (const TTextPlace& place : places) {
                const TShown shown = Shown(place.Widget, place.Area);
                const QColor text =
                    place.Text.isValid() ? place.Text : place.Widget->palette().color(place.Role);
                EXPECT_GE(Contrast(text, shown.Back), 4.5)
                    << place.Name.toStdString() << ": " << text.name().toStdString() << " on "
                    << shown.Back.name().toStdString();
                EXPECT_GE(Contrast(shown.Text, shown.Back), 4.5)
                    << place.Name.toStdString() << " shows " << shown.Text.name().toStdString()
                    << " on " << shown.Back.name().toStdString();
            }
            if (const QString picture =
                    Picture(QStringLiteral("%1-%2-x%3.png")
                                .arg(QString(name).replace(QLatin1Char(' '), QLatin1Char('-')),
                                     desktop.Name)
                                .arg(Scale));
                !picture.isEmpty())
                main.grab().save(picture);
        }
    }
    CloseAllTestDocuments();
}

// The indicator of Box as the window shows it.
QImage Indicator(QCheckBox* Box) {
    QStyleOptionButton option;
    option.initFrom(Box);
    const QRect r = Box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, Box);
    return Box->grab(r).toImage();
}

// Pixels of Image inside its edge that stand out from its middle's colour by at least 3:1.
int MarksIn(const QImage& Image) {
    const QColor fill = Image.pixelColor(Image.width() / 5, Image.height() / 5);
    int marks = 0;
    const int edge = Image.width() / 5;
    for (int y = edge; y < Image.height() - edge; ++y)
        for (int x = edge; x < Image.width() - edge; ++x)
            marks += Contrast(Image.pixelColor(x, y), fill) >= 3;
    return marks;
}

LOOK_TEST(TickedCheckBoxesShowTheirTickAtTheirTextsSize) {
    for (const int style : {0, 2}) {
        const QString name = TLarkwellStyleManager::StyleNames()[style];
        SCOPED_TRACE(QStringLiteral("%1 at scale %2").arg(name).arg(Scale).toStdString());
#ifdef CORVEL_TEST_GTK_DARK
        ApplyStyleOnDesktop(style, nullptr);
#else
        const QPalette light = LightDesktop();
        ApplyStyleOnDesktop(style, &light);
#endif
        int seen = 0;
        AnswerNextModal([&](QWidget* Modal) {
            auto* preferences = qobject_cast<TfmPreferences*>(Modal);
            ASSERT_NE(preferences, nullptr);
            QCheckBox* ticked = nullptr;
            QCheckBox* clear = nullptr;
            for (QCheckBox* box : preferences->findChildren<QCheckBox*>()) {
                if (!box->isVisible() || !box->isEnabled())
                    continue;
                (box->isChecked() ? ticked : clear) = box;
            }
            ASSERT_TRUE(ticked && clear) << "the first page has no ticked and clear box";
            const QImage on = Indicator(ticked), off = Indicator(clear);
            EXPECT_NE(on, off);
            EXPECT_GT(MarksIn(on), on.width() / 2) << "no tick in the ticked box";
            EXPECT_EQ(MarksIn(off), 0);
            // In device pixels: Qt's scale and no more.
            const int text = qRound(ticked->fontMetrics().height() * Scale);
            EXPECT_LE(on.width(), text) << "text " << text;
            EXPECT_LE(on.height(), text);
            if (const QString picture =
                    Picture(QStringLiteral("preferences-%1-x%2.png")
                                .arg(QString(name).replace(QLatin1Char(' '), QLatin1Char('-')))
                                .arg(Scale));
                !picture.isEmpty())
                preferences->grab().save(picture);
            seen = 1;
            preferences->reject();
        });
        EXPECT_TRUE(ClickMenuCommand("ActPreferences"));
        EXPECT_EQ(seen, 1);
    }
}

} // namespace
