// The ".lay" files of the layouts folder have one form whoever writes them: a named layout saved
// from the Window menu, the wizard's copy of one as "Default.lay", and "Default.lay" written at
// the end of a run. Each is read back whole by every reader; files of the earlier named-layout
// form still load, and a file of no form of ours changes nothing.
#include "commands/barstore.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/tests/shelltesting.h"
#include "shell/toolpanels.h"
#include "shell/welcomewizard.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

namespace {

// A main window as the program makes it: tool panels, then the command table's menus and
// toolbars, the panels' named layouts keeping their toolbars through the toolbar store.
struct TLayoutWindow {
    TDataActions Actions;
    QMainWindow Window;
    TToolPanels* Panels = new TToolPanels(&Window);
    TMainMenus Menus = BuildMainMenus(Window, Actions, {});
    QStringList Errors;
    TLayoutWindow() {
        Window.setCentralWidget(new QPlainTextEdit(&Window));
        Window.resize(1000, 700);
        Panels->FlagDocksLoading = false;
        Panels->OnLayoutError = [this](const QString& Message) { Errors << Message; };
        ConnectNamedLayoutToolbars(*Panels, Window, Menus);
    }
    QToolBar* Bar(const QString& Name) const {
        for (QToolBar* b : Menus.ToolBars)
            if (b->objectName() == Name)
                return b;
        return nullptr;
    }
    QList<TBarLayout> Toolbars() const { return ReadToolbars(Window, Menus.ToolBars); }
};

// What a user makes of the toolbars: other buttons on the standard bar, one of them with a
// caption of the user's, the search bar hidden, the PHP bar shown on the left.
void ChangeToolbars(TLayoutWindow& W) {
    ApplyBarLinks(W.Bar(QStringLiteral("barStandard")),
                  {{.ItemName = QStringLiteral("ActFileSave")},
                   {.ItemName = QStringLiteral("ActCut"), .BeginGroup = true},
                   {.ItemName = QStringLiteral("ActFind"),
                    .UserDefine = TBarItemLink::udCaption,
                    .UserCaption = QStringLiteral("Look, for it")}},
                  MainBarResolver(W.Menus));
    W.Bar(QStringLiteral("barSearch"))->hide();
    W.Window.addToolBar(Qt::LeftToolBarArea, W.Bar(QStringLiteral("barPHP")));
    W.Bar(QStringLiteral("barPHP"))->show();
}

TBarLayout* Find(QList<TBarLayout>& Bars, const QString& Name) {
    for (TBarLayout& b : Bars)
        if (b.Name == Name)
            return &b;
    return nullptr;
}

// The wizard of the first start, run to its end with the layout Name chosen.
void ChooseInWizard(const QString& Name) {
    TfmWelcome wizard;
    wizard.show();
    wizard.cbxLayouts->setCurrentText(Name);
    ASSERT_EQ(wizard.cbxLayouts->currentText(), Name);
    while (wizard.CurrentPage() < TfmWelcome::PageCount - 1)
        wizard.btnNext->click();
    wizard.btnNext->click();
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
}

// The main window as the program starts it: the window with its tool panels, then the menus and
// toolbars, "Default.lay" and the named layouts' toolbars, then the first show. Exit() ends the
// run as the program does: the window closes, then "Default.lay" is written.
struct TStartedWindow {
    TDataActions Actions;
    TLarkwell Window;
    TMainMenus Menus = BuildMainMenus(Window, Actions, {});
    TStartedWindow() {
        Window.resize(1000, 700);
        LoadMainBars(Window, Menus, LayoutsFolder());
        ConnectNamedLayoutToolbars(*Window.ToolPanels(), Window, Menus);
        Window.show();
        QApplication::processEvents();
    }
    QToolBar* Bar(const char* Name) const {
        for (QToolBar* b : Menus.ToolBars)
            if (b->objectName() == QLatin1String(Name))
                return b;
        return nullptr;
    }
    void Exit() {
        ASSERT_TRUE(Window.close());
        SaveMainBars(Window, Menus, LayoutsFolder());
    }
};

// Where the toolbars and panels stand as the user sees them: each side's shown toolbars (the
// pinned panels' strips among them) row by row in their order ("/" between rows), the hidden
// ones with their sides, the toolbars that begin a row and the open panels with their sides; a
// line each.
std::string Arrangement(const TStartedWindow& W) {
    const QMainWindow& Window = W.Window;
    const QList<QToolBar*> Bars = Window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly);
    struct TPlace {
        int Area, Across, Along;
        QString Name;
    };
    QList<TPlace> shown;
    QStringList hidden, breaks;
    for (QToolBar* bar : Bars) {
        const int area = Window.toolBarArea(bar);
        if (Window.toolBarBreak(bar))
            breaks << bar->objectName();
        if (bar->isHidden()) {
            hidden << QStringLiteral("%1@%2").arg(bar->objectName()).arg(area);
            continue;
        }
        const bool rows = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
        const QPoint at = bar->geometry().topLeft();
        shown.append({area, rows ? at.y() : at.x(), rows ? at.x() : at.y(), bar->objectName()});
    }
    std::sort(shown.begin(), shown.end(), [](const TPlace& A, const TPlace& B) {
        return std::tie(A.Area, A.Across, A.Along) < std::tie(B.Area, B.Across, B.Along);
    });
    QStringList result;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const TPlace& p = shown[i];
        if (i == 0 || shown[i - 1].Area != p.Area)
            result << QStringLiteral("area %1:").arg(p.Area);
        else if (shown[i - 1].Across != p.Across)
            result.last() += QStringLiteral(" /");
        result.last() += u' ' + p.Name;
    }
    QStringList panels;
    for (QDockWidget* dock : W.Window.ToolPanels()->Panels())
        if (W.Window.ToolPanels()->IsPanelOpen(dock->objectName()))
            panels
                << QStringLiteral("%1@%2").arg(dock->objectName()).arg(Window.dockWidgetArea(dock));
    hidden.sort();
    breaks.sort();
    panels.sort();
    result << QStringLiteral("hidden: ") + hidden.join(u' ')
           << QStringLiteral("breaks: ") + breaks.join(u' ')
           << QStringLiteral("panels: ") + panels.join(u' ');
    return result.join(u'\n').toStdString();
}

// What a user makes of the window: the File Explorer pinned to the left, Navigate before Standard
// on the first row, HTML alone on a second one, Search hidden, PHP on the left after the pinned
// panels' strip; the Messages panel open.
void ArrangeToolbars(TStartedWindow& W) {
    QMainWindow& window = W.Window;
    W.Window.ToolPanels()->SetPanelPinned(QStringLiteral("dockPanelFileExplorer"), true);
    window.insertToolBar(W.Bar("barStandard"), W.Bar("barNavigate"));
    W.Bar("barNavigate")->show();
    window.addToolBarBreak(Qt::TopToolBarArea);
    window.addToolBar(Qt::TopToolBarArea, W.Bar("barHTML"));
    W.Bar("barHTML")->show();
    W.Bar("barSearch")->hide();
    window.addToolBar(Qt::LeftToolBarArea, W.Bar("barPHP"));
    W.Bar("barPHP")->show();
    W.Window.ToolPanels()->ShowDockPanel(QStringLiteral("dockPanelOutput"), false);
    QApplication::processEvents();
}

class LayoutFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        Environment() = TEnvironment();
        // The wizard asks the desktop about file associations: of the sandbox's home.
        FHome = qgetenv("HOME");
        qputenv("HOME", Box.Path(QStringLiteral("home")).toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", FHome);
        Environment() = TEnvironment();
        for (const auto& info : TToolPanels::PanelInfos())
            TToolPanels::UnregisterPanelForm(info.Name);
    }
    static QString Layout(const QString& Name) { return LayoutsFolder() + Name; }
    static void ClearLayouts() {
        QDir folder(LayoutsFolder());
        for (const QString& f : folder.entryList(QDir::Files))
            folder.remove(f);
    }
    TShellSandbox Box;
    QByteArray FHome;
};

} // namespace

// Failures show the bars as text (the printers of the toolbar store's own tests).
void PrintTo(const TBarItemLink& L, std::ostream* Os);
void PrintTo(const TBarLayout& B, std::ostream* Os);

// Changed toolbars travel every way a ".lay" is written and read, and whatever wrote the file,
// it is the text "Default.lay" has at the end of a run.
TEST_F(LayoutFilesTest, ToolbarsRoundTripThroughEveryWriterAndReader) {
    const QString work = QStringLiteral("Work");
    const struct {
        const char* Name;
        std::function<void(TLayoutWindow&)> Write;
        const char* File; // the ".lay" written
        std::function<void(TLayoutWindow&)> Read;
    } trips[] = {
        {"named layout saved, then loaded from the Layouts list",
         [&](TLayoutWindow& W) { ASSERT_TRUE(W.Panels->SaveNamedLayout(work)); }, "Work.lay",
         [&](TLayoutWindow& W) { EXPECT_TRUE(W.Panels->LoadNamedLayout(work)); }},
        {"named layout chosen in the wizard, then the start",
         [&](TLayoutWindow& W) {
             ASSERT_TRUE(W.Panels->SaveNamedLayout(work));
             ChooseInWizard(work);
         },
         "Default.lay", [](TLayoutWindow& W) { LoadMainBars(W.Window, W.Menus, LayoutsFolder()); }},
        {"end of a run, then the start",
         [](TLayoutWindow& W) { SaveMainBars(W.Window, W.Menus, LayoutsFolder()); }, "Default.lay",
         [](TLayoutWindow& W) { LoadMainBars(W.Window, W.Menus, LayoutsFolder()); }},
        {"end of a run, then \"Default\" chosen in the Layouts list",
         [](TLayoutWindow& W) { SaveMainBars(W.Window, W.Menus, LayoutsFolder()); }, "Default.lay",
         [](TLayoutWindow& W) {
             EXPECT_TRUE(W.Panels->LoadNamedLayout(QStringLiteral("Default")));
         }},
    };
    for (const auto& trip : trips) {
        SCOPED_TRACE(trip.Name);
        ClearLayouts();
        QList<TBarLayout> changed;
        {
            TLayoutWindow w;
            ChangeToolbars(w);
            changed = w.Toolbars();
            trip.Write(w);
        }
        ASSERT_NE(TLayoutWindow().Toolbars(), changed);
        EXPECT_EQ(ReadFile(Layout(QString::fromLatin1(trip.File))), ToolbarsToText(changed));

        TLayoutWindow fresh;
        trip.Read(fresh);
        EXPECT_EQ(fresh.Toolbars(), changed);
        EXPECT_EQ(fresh.Bar(QStringLiteral("barStandard"))->actions().last()->text(),
                  QStringLiteral("Look, for it"));
        EXPECT_TRUE(fresh.Errors.isEmpty()) << fresh.Errors.join(u'\n').toStdString();
    }
}

// Named layouts of the earlier form (section "toolbars", "<name>=<visible>,<area>") keep
// loading, by name and as "Default.lay" after the wizard copied one: where each toolbar stands
// and whether it shows, its buttons untouched. A file of no form of ours changes nothing and is
// reported when a named layout is loaded.
TEST_F(LayoutFilesTest, EarlierAndForeignFilesLoadOrChangeNothing) {
    const struct {
        const char* Name;
        QByteArray Text;
        bool Loads;
        QStringList Hidden; // toolbars the file hides
        QStringList Left;   // toolbars it puts on the left, shown
    } cases[] = {
        {"earlier named layout, as it was written",
         "[toolbars]\nbarSearch=\"0,4\"\nbarPHP=\"1,1\"\n",
         true,
         {"barSearch"},
         {"barPHP"}},
        {"earlier form, values unquoted and entries of no use",
         "[toolbars]\r\nbarPHP=1,1\r\nbarSearch=yes\r\nbarGone=0,2\r\nbarStandard=0\r\n",
         true,
         {},
         {"barPHP"}},
        {"earlier form, no toolbars", "[toolbars]\n", true, {}, {}},
        {"another program's bar file", "[Bar]\r\nLargeIcons=1\r\nVisible=1\r\n", false, {}, {}},
        {"not a settings text", "old lay", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TBarLayout> expected = TLayoutWindow().Toolbars();
        if (c.Loads) {
            for (const QString& name : c.Hidden)
                Find(expected, name)->Visible = false;
            for (const QString& name : c.Left) {
                Find(expected, name)->Visible = true;
                Find(expected, name)->Area = Qt::LeftToolBarArea;
            }
        }
        ClearLayouts();
        WriteFile(Layout(QStringLiteral("Old.lay")), c.Text);
        WriteFile(Layout(QStringLiteral("Old.png")), "png");
        {
            TLayoutWindow named;
            EXPECT_EQ(named.Panels->LoadNamedLayout(QStringLiteral("Old")), c.Loads);
            EXPECT_EQ(named.Toolbars(), expected);
            EXPECT_EQ(named.Errors.size(), c.Loads ? 0 : 1);
        }
        // The wizard copies a layout only with its panels.
        WriteFile(Layout(QStringLiteral("Old.lmd")), TLayoutWindow().Panels->SaveLayout());
        ChooseInWizard(QStringLiteral("Old"));
        ASSERT_EQ(ReadFile(Layout(QStringLiteral("Default.lay"))), c.Text);
        TLayoutWindow started;
        LoadMainBars(started.Window, started.Menus, LayoutsFolder());
        EXPECT_EQ(started.Toolbars(), expected);
        // The end of that run writes the file in the one form.
        SaveMainBars(started.Window, started.Menus, LayoutsFolder());
        EXPECT_EQ(ReadFile(Layout(QStringLiteral("Default.lay"))),
                  ToolbarsToText(started.Toolbars()));
    }
}

// The toolbars' places (side, row, order, shown or not) and the panels come back whole: at the
// next start, with or without "Default.lay" beside "Default.lmd", and from a named layout loaded
// into a window that stands otherwise.
TEST_F(LayoutFilesTest, ToolbarPlacesComeBackAtTheNextStartAndFromANamedLayout) {
    std::string defaults;
    {
        TStartedWindow w;
        defaults = Arrangement(w);
    }
    const struct {
        const char* Name;
        std::function<void(TStartedWindow&)> Keep;  // in the arranged window
        std::function<void(TStartedWindow&)> Bring; // in the next run's window
    } trips[] = {
        {"the end of a run, then the start", [](TStartedWindow& W) { W.Exit(); },
         [](TStartedWindow&) {}},
        {"the end of a run, then a start without \"Default.lay\"",
         [](TStartedWindow& W) {
             W.Exit();
             ASSERT_TRUE(QFile::remove(Layout(QStringLiteral("Default.lay"))));
         },
         [](TStartedWindow&) {}},
        {"a named layout, loaded into a window standing as it does at first",
         [](TStartedWindow& W) {
             ASSERT_TRUE(W.Window.ToolPanels()->SaveNamedLayout(QStringLiteral("Work")));
         },
         [](TStartedWindow& W) {
             EXPECT_TRUE(W.Window.ToolPanels()->LoadNamedLayout(QStringLiteral("Work")));
             QApplication::processEvents();
         }},
    };
    for (const auto& trip : trips) {
        SCOPED_TRACE(trip.Name);
        ClearLayouts();
        std::string arranged;
        {
            TStartedWindow w;
            ArrangeToolbars(w);
            arranged = Arrangement(w);
            trip.Keep(w);
        }
        ASSERT_NE(arranged, defaults);
        TStartedWindow next;
        trip.Bring(next);
        EXPECT_EQ(Arrangement(next), arranged);
    }
}
