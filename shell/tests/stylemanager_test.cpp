// The interface styles: what each style gives the main window, the dock site, the tab rows and
// the find bars; the dark mode's round trip through the editors' colours and the loaded
// highlighters; the skin and dock style files, their scaled variants and their failures.
#include "shell/stylemanager.h"

#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "platform/docksite.h"
#include "platform/qmdpiimagelist.h"
#include "shell/appfolders.h"
#include "shell/datamain.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>

#include "shell/tests/shelltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

QString SourceData(const QString& Name) {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absoluteFilePath(QStringLiteral("data/") + Name);
}

// The program's folder in the sandbox holds the shipped skins, dock styles and rule files
// (copied or linked, so that single files can be taken away).
class StyleManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        TLarkwellStyleManager::Reset();
        FDesktop = QGuiApplication::palette();
        const QString data = ProgramFolder() + QStringLiteral("data/");
        for (const char* folder : {"skins", "dockstyles"}) {
            const QString name = QString::fromLatin1(folder);
            QDir().mkpath(data + name);
            for (const QString& f : QDir(SourceData(name)).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(SourceData(name) + u'/' + f, data + name + u'/' + f));
        }
        for (const char* folder : {"parsers", "cssdefs"})
            QFile::link(SourceData(QString::fromLatin1(folder)),
                        data + QString::fromLatin1(folder));
    }
    void TearDown() override {
        Window.reset();
        Dm.reset();
        InitFileTypeGroups();
        TLarkwellStyleManager::Reset();
        TLarkwellStyleManager::OnApplyEditorSettings = {};
        TLarkwellStyleManager::OnDocumentTabsColor = {};
        TQmDpiImageList::SetScreenPixelsPerInch(0);
        QApplication::setPalette(FDesktop);
    }
    void Apply(int Style) {
        AppSettings.UIStyle2 = Style;
        TLarkwellStyleManager::UpdateInterfaceStyle();
    }
    void Remove(const QString& Name) {
        ASSERT_TRUE(QFile::remove(ProgramFolder() + QStringLiteral("data/") + Name))
            << Name.toStdString();
    }

    TShellSandbox Box;
    std::unique_ptr<TDataMain> Dm;
    std::unique_ptr<TLarkwell> Window;
    QPalette FDesktop;
};

// Every style, and values outside the list, by what it gives out: the mode, the dock style,
// the tab rows', find bars' and main window's colours.
TEST_F(StyleManager, EachStyleColoursTheWindowTabsAndFindBars) {
    Window = std::make_unique<TLarkwell>();
    QWidget findBar, findInFilesBar;
    TLarkwellStyleManager::FindBar = &findBar;
    QColor tabs;
    TLarkwellStyleManager::OnDocumentTabsColor = [&tabs](const QColor& C) { tabs = C; };
    const QColor button = FDesktop.color(QPalette::Button);
    const struct {
        int UIStyle2;
        bool Dark;
        const char* Dock;
        QColor Window; // also the tab rows'
        QColor Find;
    } cases[] = {
        {0, false, "LightBlue", QColor(0xF0F5FB), QColor(0xF0F5FB)},
        {1, false, "Default", QColor(0xEFEFF2), QColor(0xEFEFF2)},
        {2, true, "Dark", QColor(0x333333), QColor(0x333333)},
        {3, false, "DarkBlue", QColor(0x293955), QColor(0xCAD3E2)},
        {4, false, "LightBlue", QColor(0xF0F5FB), QColor(0xF0F5FB)},
        {5, false, "Classic", button, button},
        {6, false, "Classic", button, button},
        {7, false, "Classic", button, QColor(0xF2F2F2)},
        {9, false, "LightBlue", QColor(0xF0F5FB), QColor(0xF0F5FB)},
        {-1, false, "LightBlue", QColor(0xF0F5FB), QColor(0xF0F5FB)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.UIStyle2);
        // The second bar comes and goes: only the bars that exist are coloured.
        TLarkwellStyleManager::FindInFilesBar = c.UIStyle2 % 2 ? &findInFilesBar : nullptr;
        Apply(c.UIStyle2);
        EXPECT_EQ(TLarkwellStyleManager::DarkModeActive(), c.Dark);
        EXPECT_EQ(DarkInterfaceActive, c.Dark);
        EXPECT_EQ(TLarkwellStyleManager::CurrentDockStyleName(), QString::fromLatin1(c.Dock));
        EXPECT_EQ(tabs, c.Window);
        EXPECT_EQ(Window->palette().color(QPalette::Window), c.Window);
        EXPECT_EQ(Window->palette().color(QPalette::WindowText).lightness() > 127,
                  c.Window.lightness() < 128);
        // The status bar: its own colour, or the system's look for the classic ones; the
        // menu bar's items readable on their background.
        EXPECT_EQ(TLarkwellStyleManager::StatusBarColor(), c.Window);
        const bool systemStatus = c.UIStyle2 == 5 || c.UIStyle2 == 7;
        EXPECT_EQ(Window->statusBar()->autoFillBackground(), !systemStatus);
        EXPECT_EQ(Window->menuBar()->palette().color(QPalette::ButtonText).lightness() > 127,
                  c.Window.lightness() < 128);
        EXPECT_EQ(findBar.palette().color(QPalette::Window), c.Find);
        EXPECT_TRUE(findBar.autoFillBackground());
        if (c.UIStyle2 % 2) {
            EXPECT_EQ(findInFilesBar.palette().color(QPalette::Window), c.Find);
        }
        const TDockStyle* dock = TLarkwellStyleManager::DockStyle(QString::fromLatin1(c.Dock));
        ASSERT_NE(dock, nullptr);
        const QColor site = dock->Background.isValid() ? dock->Background : button;
        EXPECT_EQ(Window->DockSite()->palette().color(QPalette::Window), site);
        EXPECT_EQ(Window->DockSite()->contentsMargins().left(), dock->Margin);
        // The margin-less twin of each dock style.
        const TDockStyle* ml =
            TLarkwellStyleManager::DockStyle(QString::fromLatin1(c.Dock) + QStringLiteral("ML"));
        ASSERT_NE(ml, nullptr);
        EXPECT_EQ(ml->Margin, 0);
        EXPECT_EQ(ml->Background, dock->Background);
    }
    // Five dock styles and one skin, each read once however often it was chosen.
    EXPECT_EQ(TLarkwellStyleManager::FilesRead(), 6);
    // The list of the toolbar shows the stored style and applies the chosen one.
    std::unique_ptr<QComboBox> list(TLarkwellStyleManager::CreateInterfaceStyleList(nullptr));
    EXPECT_EQ(list->count(), 8);
    EXPECT_EQ(list->currentIndex(), 0); // -1 reads as the first
    EXPECT_EQ(list->itemText(2), QStringLiteral("Flat Dark"));
    // A window given the focus hands it to the document, not to the list.
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    emit list->activated(1);
    EXPECT_EQ(AppSettings.UIStyle2, 1);
    EXPECT_EQ(TLarkwellStyleManager::CurrentDockStyleName(), QStringLiteral("Default"));
}

// Light, dark, dark again and light: the editors' colour set, the loaded highlighters (each set
// up again once per switch, the others left alone), the application's palette and style
// sheet, and nothing written to the settings.
TEST_F(StyleManager, DarkModeRoundTripGivesEditorsAndHighlightersTheirColours) {
    AppSettings.Colors.MarginColor = 0x00EEEEEE;
    AppSettings.ColorsDark.MarginColor = 0x00303030;
    StoreFontColor(QStringLiteral("Parsers"), QStringLiteral("PHP"), QStringLiteral("tphpvar"),
                   0x00AA00);
    StoreFontColor(QStringLiteral("ParsersDark"), QStringLiteral("PHP"), QStringLiteral("tphpvar"),
                   0x66DD66);
    Dm = std::make_unique<TDataMain>();
    InitFileTypeGroups(Dm->HighlighterLookup());
    TEasyEditorParser* php = Dm->ParserForFile(QStringLiteral("index.php"));
    TEasyEditorParser* css = Dm->ParserForFile(QStringLiteral("site.css"));
    ASSERT_TRUE(php && css);
    TEasyEditorParser* js = Dm->ParserByName(QStringLiteral("JSParser"));
    ASSERT_EQ(Dm->RuleFileReads(), 2);
    int editorRefreshes = 0;
    TLarkwellStyleManager::OnApplyEditorSettings = [&] { ++editorRefreshes; };
    const QByteArray stored = ReadFile(RegistryFilePath());
    Apply(0);
    const QColor lightWindow = QGuiApplication::palette().color(QPalette::Window);

    const struct {
        int UIStyle2;
        bool Dark;
        int Reads; // rule files read so far
        int Refreshes;
    } steps[] = {
        {2, true, 4, 1},  {2, true, 4, 1}, // the mode is already on: nothing is set up again
        {0, false, 6, 2}, {2, true, 8, 3}, {1, false, 10, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.UIStyle2);
        Apply(s.UIStyle2);
        EXPECT_EQ(DarkInterfaceActive, s.Dark);
        EXPECT_EQ(GeneralColors, s.Dark ? AppSettings.ColorsDark : AppSettings.Colors);
        EXPECT_EQ(Dm->RuleFileReads(), s.Reads);
        EXPECT_EQ(editorRefreshes, s.Refreshes);
        EXPECT_GT(php->Rules().size(), 1);
        EXPECT_LE(js->Rules().size(), 1); // never used, never loaded
        EXPECT_EQ(StyleOf(*php, "tphpvar")->FontColor(), EasyRgbHex(s.Dark ? 0x66DD66 : 0x00AA00));
        // The defaults of the mode where nothing is stored: a dark comment background.
        EXPECT_EQ(StyleOf(*css, "tcsscomment")->Color(), EasyRgbHex(s.Dark ? 0x202020 : 0xFFFFFF));
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        EXPECT_EQ(window, s.Dark ? QColor(0x2D2D30) : lightWindow);
        EXPECT_EQ(qApp->styleSheet().isEmpty(), !s.Dark);
    }
    EXPECT_TRUE(TLarkwellStyleManager::DarkSkinLoaded());
    EXPECT_EQ(ReadFile(RegistryFilePath()), stored);
}

// Without the dark skin "Flat Dark" stays light and applies none of its other settings.
TEST_F(StyleManager, MissingDarkSkinLeavesTheInterfaceAsItWas) {
    Remove(QStringLiteral("skins/Dark.vsf"));
    Apply(1);
    const TGeneralColors before = GeneralColors;
    const QPalette palette = QGuiApplication::palette();
    Apply(2);
    EXPECT_FALSE(DarkInterfaceActive);
    EXPECT_FALSE(TLarkwellStyleManager::DarkSkinLoaded());
    EXPECT_EQ(GeneralColors, before);
    EXPECT_EQ(TLarkwellStyleManager::CurrentDockStyleName(), QStringLiteral("Default"));
    EXPECT_EQ(TLarkwellStyleManager::DockStyle(QStringLiteral("Dark")), nullptr);
    EXPECT_EQ(TLarkwellStyleManager::FindWindowColor(), QColor(0xEFEFF2));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), palette.color(QPalette::Window));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // A skin file that holds no palette is no better than a missing one.
    WriteFile(ProgramFolder() + QStringLiteral("data/skins/Dark.vsf"),
              "[StyleSheet]\nQWidget {}\n");
    Apply(2);
    EXPECT_FALSE(DarkInterfaceActive);
}

// The scaled files: the skin's 200 % variant from 192 dots per inch, the dock style's above 162;
// both 150 % variants above 133; a variant that is missing falls back to the plain file.
TEST_F(StyleManager, ScaledSkinAndDockStyleFilesByScreenDensity) {
    const struct {
        int Dpi;
        const char* Missing;
        const char* Skin;
        int DockMargin; // the shipped LightBlue variants: 2, 3 and 4 pixels
    } cases[] = {
        {96, nullptr, "Dark.vsf", 2},      {133, nullptr, "Dark.vsf", 2},
        {144, nullptr, "Dark_150.vsf", 3}, {162, nullptr, "Dark_150.vsf", 3},
        {163, nullptr, "Dark_150.vsf", 4}, {191, nullptr, "Dark_150.vsf", 4},
        {192, nullptr, "Dark_200.vsf", 4}, {144, "_150", "Dark.vsf", 2},
        {192, "_200", "Dark_150.vsf", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Dpi << " " << (c.Missing ? c.Missing : ""));
        TLarkwellStyleManager::Reset();
        const QStringList missing =
            c.Missing ? QStringList{QStringLiteral("skins/Dark%1.vsf"),
                                    QStringLiteral("dockstyles/LightBlue%1.xml")}
                            .replaceInStrings(QStringLiteral("%1"), QLatin1String(c.Missing))
                      : QStringList();
        for (const QString& name : missing)
            Remove(name);
        auto restore = qScopeGuard([&] {
            for (const QString& name : missing)
                QFile::copy(SourceData(name), ProgramFolder() + QStringLiteral("data/") + name);
        });
        TQmDpiImageList::SetScreenPixelsPerInch(c.Dpi);
        EXPECT_EQ(QFileInfo(TLarkwellStyleManager::GetDarkSkinFileName()).fileName(),
                  QString::fromLatin1(c.Skin));
        Apply(0);
        ASSERT_NE(TLarkwellStyleManager::DockStyle(QStringLiteral("LightBlue")), nullptr);
        EXPECT_EQ(TLarkwellStyleManager::DockStyle(QStringLiteral("LightBlue"))->Margin,
                  c.DockMargin);
    }
}

double Contrast(const QColor& A, const QColor& B) {
    return TLarkwellStyleManager::ContrastRatio(A, B);
}

// The document area's tab captions: the other tabs' on the site's colour, the selected tab's on
// the background it is painted on, both readable on a light and a dark desktop. A dock style's
// own text colour is kept where it reads; a dimmed one that does not is darkened or lightened
// only as far as it takes, so it stays dimmer than plain text.
TEST_F(StyleManager, DocumentTabCaptionsReadInTheDockStylesOwnColours) {
    Window = std::make_unique<TLarkwell>();
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(0xEE, 0xEE, 0xEC));
    dark.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
    const struct {
        const char* What;
        const char* Site; // the site's colour
        const char* Text; // the dock style's text colour; none: the style chooses
        bool Kept;        // the dock style's text reads on the site as it stands
    } cases[] = {
        {"light site, no text colour", "#F0F5FB", nullptr, false},
        {"light site, dimmed text that reads", "#F0F5FB", "#5F6B7A", true},
        {"light site, text dimmed past reading", "#F0F5FB", "#A7B6CC", false},
        {"dark site, dimmed text that reads", "#293955", "#B8C4D8", true},
        {"dark site, text dimmed past reading", "#293955", "#4D6082", false},
    };
    const struct {
        const char* Name;
        QPalette Palette;
    } desktops[] = {{"light", FDesktop}, {"dark", dark}};
    const QString file = ProgramFolder() + QStringLiteral("data/dockstyles/LightBlue.xml");
    for (const auto& desktop : desktops)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.What << " on a " << desktop.Name << " desktop");
            TLarkwellStyleManager::Reset();
            QApplication::setPalette(desktop.Palette);
            QFile::remove(file);
            WriteFile(file,
                      QStringLiteral("<DockStyle><Site Background=\"%1\"/>"
                                     "<Tabs Active=\"#3C7FD1\" %2/></DockStyle>")
                          .arg(QLatin1String(c.Site),
                               c.Text ? QStringLiteral("Text=\"%1\"").arg(QLatin1String(c.Text))
                                      : QString())
                          .toUtf8());
            Apply(0);
            TDockSite* site = Window->DockSite();
            const QColor back(QLatin1String(c.Site));
            const QColor other = site->palette().color(QPalette::WindowText);
            EXPECT_EQ(site->palette().color(QPalette::Window), back);
            EXPECT_GE(Contrast(other, back), 4.5) << other.name().toStdString();
            ASSERT_TRUE(site->SelectedTabBack().isValid());
            EXPECT_EQ(site->SelectedTabBack(), QApplication::palette().color(QPalette::Base));
            EXPECT_GE(Contrast(site->SelectedTabText(), site->SelectedTabBack()), 4.5)
                << site->SelectedTabText().name().toStdString() << " on "
                << site->SelectedTabBack().name().toStdString();
            const QColor plain = TLarkwellStyleManager::ContrastText(back);
            if (!c.Text) {
                EXPECT_EQ(other, plain);
                continue;
            }
            const QColor wanted(QLatin1String(c.Text));
            if (c.Kept) {
                EXPECT_EQ(other, wanted);
            } else {
                // Readable, yet still dimmer than the plain text on that colour.
                EXPECT_NE(other, plain);
                EXPECT_LT(Contrast(other, back), Contrast(plain, back));
                EXPECT_LT(Contrast(other, back), 5.5) << "moved further than it takes";
            }
        }
}

// A dock style that cannot be had reaches the caller; the mode change before it stays done.
TEST_F(StyleManager, UnreadableDockStyleThrows) {
    const struct {
        const char* What;
        const char* Content; // none: the file is missing
    } cases[] = {
        {"missing", nullptr},
        {"not XML", "Default\n"},
        {"another root", "<Dock><Site Background=\"#FFFFFF\"/></Dock>"},
        {"no site", "<DockStyle><Tabs Active=\"#000000\"/></DockStyle>"},
        {"broken", "<DockStyle><Site Background=\"#FFFFFF\"></DockStyle>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TLarkwellStyleManager::Reset();
        const QString file = ProgramFolder() + QStringLiteral("data/dockstyles/Default.xml");
        QFile::remove(file);
        if (c.Content)
            WriteFile(file, c.Content);
        AppSettings.UIStyle2 = 1;
        EXPECT_THROW(TLarkwellStyleManager::UpdateInterfaceStyle(), std::runtime_error);
        EXPECT_EQ(TLarkwellStyleManager::DockStyle(QStringLiteral("Default")), nullptr);
        EXPECT_TRUE(TLarkwellStyleManager::CurrentDockStyleName().isEmpty());
    }
}

// The skin's palette lines: known roles take their colours, anything else is passed over.
TEST_F(StyleManager, SkinFileReadsKnownRolesOnly) {
    const QString file = Box.Path(QStringLiteral("skin.vsf"));
    WriteFile(file, "; a comment\n[Palette]\nWindow=#102030\nNoSuchRole=#FFFFFF\n"
                    "Base=not a colour\n=#123456\nHighlight = #ABCDEF\n"
                    "[StyleSheet]\nQToolTip { color: red; }\nWindow=#FFFFFF\n");
    TSkin skin;
    ASSERT_TRUE(TLarkwellStyleManager::ReadSkinFile(file, skin));
    EXPECT_EQ(skin.Palette.color(QPalette::Window), QColor(0x102030));
    EXPECT_EQ(skin.Palette.color(QPalette::Highlight), QColor(0xABCDEF));
    EXPECT_EQ(skin.Palette.color(QPalette::Base),
              QApplication::style()->standardPalette().color(QPalette::Base));
    EXPECT_EQ(skin.StyleSheet, QStringLiteral("QToolTip { color: red; }\nWindow=#FFFFFF"));
    // Every shipped skin holds a palette.
    for (const QString& f : QDir(SourceData(QStringLiteral("skins"))).entryList(QDir::Files)) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_TRUE(
            TLarkwellStyleManager::ReadSkinFile(SourceData(QStringLiteral("skins/")) + f, skin));
    }
}

} // namespace

// What the bars show, not only what their palettes say: from dark back to light a toolbar is
// painted in the light style's colour, and a disabled icon on the dark bars is fainter than an
// enabled one, as on the light bars.
TEST_F(StyleManager, BarsArePaintedInTheStyleTheyWereGiven) {
    Window = std::make_unique<TLarkwell>();
    QToolBar* bar = Window->addToolBar(QStringLiteral("Standard"));
    bar->setIconSize(QSize(16, 16));
    QPixmap blue(16, 16);
    blue.fill(QColor(0x3060D0));
    QAction* enabled = bar->addAction(QIcon(blue), QStringLiteral("On"));
    QAction* disabled = bar->addAction(QIcon(blue), QStringLiteral("Off"));
    disabled->setEnabled(false);
    Window->resize(900, 600);
    Window->show();
    const auto centre = [&](QAction* A) {
        QWidget* button = bar->widgetForAction(A);
        const QImage image = button->grab().toImage();
        return QColor(image.pixel(image.width() / 2, image.height() / 2));
    };
    const auto distance = [](const QColor& A, const QColor& B) {
        return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) +
               std::abs(A.blue() - B.blue());
    };
    for (int style : {0, 2, 0, 1, 2, 1}) {
        SCOPED_TRACE(style);
        Apply(style);
        QCoreApplication::processEvents();
        const QColor expected = Window->palette().color(QPalette::Window);
        const QImage image = bar->grab().toImage();
        // A point of the bar's own background, clear of its buttons.
        const QColor painted(image.pixel(image.width() - 3, image.height() / 2));
        EXPECT_LT(std::abs(painted.lightness() - expected.lightness()), 24)
            << painted.name().toStdString() << " for " << expected.name().toStdString();
        // Faint: nearer the bar's colour than the enabled icon is, and much nearer on the
        // dark bars, where the base style's own disabled icons come out as bright as the rest.
        const int on = distance(centre(enabled), painted);
        const int off = distance(centre(disabled), painted);
        EXPECT_LT(off * (DarkInterfaceActive ? 2 : 1), on) << on << " " << off;
    }
}
