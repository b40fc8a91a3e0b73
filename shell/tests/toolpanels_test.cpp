// The tool panels: their forms, toggles, Hide Panels and the dock layout files.
#include "shell/toolpanels.h"

#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/tests/shelltesting.h"

#include <QApplication>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Joins the lines with newlines, so that two whole layouts compare as one string and a failed
// EXPECT_EQ shows them line by line.
std::string Text(const QStringList& Lines) {
    return Lines.join(u'\n').toStdString();
}

// Each name is the key for Panel() and the calls that open or close a panel. It is also the first
// word of the panel's line in DescribeLayout() and the "name" of its entry in a saved layout, so
// changing one breaks lookups and layout files alike.
const QString Explorer = QStringLiteral("dockPanelFileExplorer");
const QString Inspector = QStringLiteral("dockPanelInspector");
const QString Library = QStringLiteral("dockPanelLibrary");
const QString Output = QStringLiteral("dockPanelOutput");
const QString Code = QStringLiteral("dockPanelCodeExplorer");
const QString Sql = QStringLiteral("dockPanelSQL");
const QString Chat = QStringLiteral("dockPanelAIChat");

// A main window with a document area and the panels, out of its loading state. The records
// come first: the window, going last, still reports its panels closing.
struct TPanelWindow {
    // One entry per report, in order of arrival: the command's name followed by "+" for open or
    // "-" for closed, as in "ActInspector+".
    QStringList Mirrored;
    QStringList Errors;
    // The two callbacks are set only after TToolPanels has been built, so nothing it does in its
    // constructor is recorded and both lists start empty. The lambdas hold this, so the struct has
    // to stay where it was made.
    TPanelWindow() {
        Window.setCentralWidget(new QPlainTextEdit(&Window));
        Window.resize(1000, 700);
        Panels = new TToolPanels(&Window);
        Panels->FlagDocksLoading = false;
        Panels->OnPanelVisibilityChanged = [this](const QString& Action, bool Checked) {
            Mirrored << Action + (Checked ? QStringLiteral("+") : QStringLiteral("-"));
        };
        Panels->OnLayoutError = [this](const QString& Message) { Errors << Message; };
    }
    QMainWindow Window;
    TToolPanels* Panels;
};

class ToolPanels : public ::testing::Test {
protected:
    // AppSettings and ClosingRequested belong to the whole process and outlive a test. Without the
    // reset, a HidePanels or LockToolbars left on by one test would change the next one. The
    // assertions stop a test before it touches any file if the sandbox or the folders could not be
    // set up.
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        ASSERT_TRUE(InitAppFolders());
        ResetGlobalSettings();
        // An earlier test's window may have been closed.
        TLarkwell::ClosingRequested = false;
    }
    // Form registrations are static and would carry over into the next test. Some factories also
    // capture locals of the test body by reference, and those are gone by now, so no factory may
    // stay registered.
    void TearDown() override {
        for (const auto& info : TToolPanels::PanelInfos())
            TToolPanels::UnregisterPanelForm(info.Name);
    }
    // gtest builds a new fixture for each test, so every test gets its own sandbox, which lives
    // until TearDown() has finished.
    TShellSandbox Box;
};

TEST_F(ToolPanels, ElevenPanelsWithTheirCaptionsAllClosedAtFirst) {
    TPanelWindow w;
    ASSERT_EQ(w.Panels->Panels().size(), 11);
    // A caption cannot be derived from the name: dockPanelOutput is titled "Messages" and
    // dockPanelDebug "Debug Tools". That is why both are spelled out here.
    const struct {
        QString Name;
        const char* Caption;
    } cases[] = {{Chat, "AI Chat"},
                 {QStringLiteral("dockPanelClipboard"), "Clipboard"},
                 {Code, "Code Explorer"},
                 {QStringLiteral("dockPanelDebug"), "Debug Tools"},
                 {Explorer, "File Explorer"},
                 {Inspector, "Inspector"},
                 {QStringLiteral("dockPanelLanguageBrowser"), "Language Browser"},
                 {Library, "Library"},
                 {Output, "Messages"},
                 {QStringLiteral("dockPanelSearch"), "Search"},
                 {Sql, "SQL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        QDockWidget* dock = w.Panels->Panel(c.Name);
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->windowTitle(), QString::fromLatin1(c.Caption));
        EXPECT_FALSE(w.Panels->IsPanelOpen(c.Name));
    }
    EXPECT_EQ(w.Panels->Panel(QStringLiteral("dockPanelNone")), nullptr);

    // Opened, each panel lies at its default place, tabbed with its neighbours there.
    w.Window.show();
    for (const auto& info : TToolPanels::PanelInfos())
        w.Panels->ShowDockPanel(info.Name, false);
    // Docks settle their places and tabs through posted events, so the layout is read only after
    // these have run.
    QApplication::processEvents();
    const QStringList layout = w.Panels->DescribeLayout();
    for (const auto& info : TToolPanels::PanelInfos()) {
        if (info.TabWith.isEmpty())
            continue;
        // filter() matches substrings, and a panel's name also turns up in the tab lists of its
        // neighbours' lines. The trailing space picks out the panel's own line, and the size check
        // below proves that it picked just one.
        const QStringList line = layout.filter(info.Name + QLatin1Char(' '));
        ASSERT_EQ(line.size(), 1) << info.Name.toStdString();
        EXPECT_TRUE(line[0].contains(QStringLiteral(" tabs=")) && line[0].contains(info.TabWith))
            << line[0].toStdString();
    }
}

TEST_F(ToolPanels, FormMadeOnFirstShowOnlyAndStandInUntilRegistered) {
    int made = 0;
    // The factory counts its calls in a local. This works because made is declared before the
    // window and so outlives it.
    TToolPanels::RegisterPanelForm(Inspector, [&made] {
        ++made;
        auto* form = new QLabel(QStringLiteral("inspector form"));
        form->setObjectName(QStringLiteral("InspectorForm"));
        return form;
    });
    TPanelWindow w;
    EXPECT_EQ(made, 0) << "no form before its panel is shown";
    w.Panels->ShowDockPanel(Inspector, false);
    w.Panels->ClosePanel(Inspector);
    w.Panels->ShowDockPanel(Inspector, true);
    // Two shows with a close in between still make one form: closing hides the form but keeps it
    // for the next show.
    EXPECT_EQ(made, 1);
    QWidget* form = w.Panels->PanelForm(Inspector);
    ASSERT_NE(form, nullptr);
    // The factory returns a label without a parent, which would be a window of its own. These two
    // checks prove that the panel has taken it in as a child.
    EXPECT_TRUE(w.Panels->Panel(Inspector)->isAncestorOf(form));
    EXPECT_FALSE(form->isWindow());

    // Without a registered form, one plain line; a form registered while the panel is open
    // takes its place at once.
    w.Panels->ShowDockPanel(Library, false);
    auto* line = w.Panels->Panel(Library)->findChild<QLabel*>(QStringLiteral("lbUnavailable"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("The Library panel is not available in this version."));
    // The window is never shown in this test, so isVisible() would be false for everything in it.
    // isVisibleTo() asks whether the label would show if the window did.
    EXPECT_TRUE(line->isVisibleTo(&w.Window));
    EXPECT_EQ(w.Panels->PanelForm(Library), nullptr);
    TToolPanels::RegisterPanelForm(Library, [] { return new QLabel(QStringLiteral("lib")); });
    EXPECT_NE(w.Panels->PanelForm(Library), nullptr);
    EXPECT_FALSE(line->isVisibleTo(&w.Window));
}

TEST_F(ToolPanels, TogglesKeepTheMirroringCommandsInStep) {
    TPanelWindow w;
    w.Window.show();
    const struct {
        QString Name;
        QString Action; // empty: no command mirrors it
    } cases[] = {{Explorer, QStringLiteral("ActFileExplorer")},
                 {Output, QStringLiteral("ActWinOutput")},
                 {QStringLiteral("dockPanelLanguageBrowser"), QStringLiteral("ActWinObjects")},
                 {QStringLiteral("dockPanelClipboard"), QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // Cleared for each row, so that the reports of an earlier panel cannot satisfy the checks
        // for this one.
        w.Mirrored.clear();
        w.Panels->TogglePanel(c.Name, false);
        EXPECT_TRUE(w.Panels->IsPanelOpen(c.Name));
        w.Panels->TogglePanel(c.Name, false);
        EXPECT_FALSE(w.Panels->IsPanelOpen(c.Name));
        // The user's own close button ends the same way.
        w.Panels->TogglePanel(c.Name, false);
        // close() goes straight to the dock widget and past TogglePanel() and ClosePanel(), so the
        // panels have to notice the closing by themselves.
        w.Panels->Panel(c.Name)->close();
        EXPECT_FALSE(w.Panels->IsPanelOpen(c.Name));
        if (c.Action.isEmpty()) {
            // A panel without a command must report nothing at all. A report with an empty name
            // would still leave a bare "+" or "-" in the list.
            EXPECT_TRUE(w.Mirrored.isEmpty()) << w.Mirrored.join(u' ').toStdString();
        } else {
            ASSERT_FALSE(w.Mirrored.isEmpty());
            // The row opens and closes the panel twice. Only the last report and the presence of a
            // "+" are checked, so a state reported more than once is accepted.
            EXPECT_EQ(w.Mirrored.last(), c.Action + QStringLiteral("-"));
            EXPECT_TRUE(w.Mirrored.contains(c.Action + QStringLiteral("+")));
        }
    }
}

TEST_F(ToolPanels, HidePanelsKeepsFloatingOnesAndBringsBackTheSameTabs) {
    TPanelWindow w;
    w.Window.show();
    for (const QString& name : {Explorer, Inspector, Library, Output, Code})
        w.Panels->ShowDockPanel(name, false);
    w.Panels->Panel(Library)->raise(); // Library in front of the Inspector
    w.Panels->Panel(Code)->setFloating(true);
    QApplication::processEvents();
    // Taken with Library in front of the Inspector and Code floating. Both later comparisons go
    // back to this snapshot.
    const QStringList before = w.Panels->DescribeLayout();

    w.Panels->ToggleHidePanels();
    EXPECT_TRUE(AppSettings.HidePanels);
    EXPECT_TRUE(w.Panels->IsPanelOpen(Code)) << "a floating panel stays";
    for (const QString& name : {Explorer, Inspector, Library, Output})
        EXPECT_FALSE(w.Panels->IsPanelOpen(name)) << name.toStdString();
    // The active panels are those that were in front of their tab group. Inspector was hidden as
    // well, but it lay behind Library, so it is missing from this list.
    EXPECT_TRUE(w.Panels->HiddenActivePanels().contains(Library));
    EXPECT_FALSE(w.Panels->HiddenActivePanels().contains(Inspector));

    // Written only while Hide Panels is on; a name that is no panel of the window is skipped.
    const QString ini = Box.Path(QStringLiteral("HiddenPanels.ini"));
    w.Panels->SaveHiddenPanels(ini);
    {
        // The block matters: QSettings writes its changes out at the latest when it is destroyed,
        // and the file has to be complete before the other window loads it.
        QSettings edited(ini, QSettings::IniFormat);
        const QStringList hidden = w.Panels->HiddenPanels();
        EXPECT_EQ(edited.value(QStringLiteral("hidden/0")).toString(), hidden.value(0));
        // Slot 0 now names a panel that no window has, and the real names move up by one, so
        // hidden[0] is stored as hidden/1. The loader therefore has to skip an entry and go on,
        // not stop at the first one it cannot match.
        edited.setValue(QStringLiteral("hidden/0"), QStringLiteral("dockPanelGone"));
        for (int i = 0; i < hidden.size(); ++i)
            edited.setValue(QStringLiteral("hidden/%1").arg(i + 1), hidden[i]);
    }
    TPanelWindow other;
    other.Panels->LoadHiddenPanels(ini);
    EXPECT_EQ(other.Panels->HiddenPanels(), w.Panels->HiddenPanels());
    EXPECT_EQ(other.Panels->HiddenActivePanels(), w.Panels->HiddenActivePanels());

    // Opening any panel ends Hide Panels: every hidden panel returns, its tab group as it was.
    w.Panels->ShowDockPanel(Inspector, false);
    QApplication::processEvents();
    EXPECT_FALSE(AppSettings.HidePanels);
    EXPECT_TRUE(w.Panels->HiddenPanels().isEmpty());
    // The call above asked for the Inspector, while the snapshot has Library in front. Raising
    // Library again leaves only the restored places and groups to compare.
    w.Panels->Panel(Library)->raise();
    QApplication::processEvents();
    EXPECT_EQ(Text(w.Panels->DescribeLayout()), Text(before));

    // On and off again with no raise() by hand, so the front tab has to come from the recorded
    // active panels.
    w.Panels->ToggleHidePanels();
    w.Panels->ToggleHidePanels();
    QApplication::processEvents();
    EXPECT_EQ(Text(w.Panels->DescribeLayout()), Text(before))
        << "off again restores the selected tabs";
    // The four reports come from the first toggle, from opening the Inspector, and from the last
    // two toggles. The filter drops the reports of the single panels, and the exact list shows
    // that no change was reported twice.
    EXPECT_EQ(w.Mirrored.filter(QStringLiteral("ActHidePanels")),
              QStringList({QStringLiteral("ActHidePanels+"), QStringLiteral("ActHidePanels-"),
                           QStringLiteral("ActHidePanels+"), QStringLiteral("ActHidePanels-")}));
}

// Docked, tabbed, floating, pinned and closed panels; the window shown as the user has it.
void Arrange(TPanelWindow& W) {
    // Everything is opened first, because the later steps move panels that already have a place.
    // The outcome is the Inspector in front of Library, SQL alone at the top, Code floating, AI
    // Chat pinned on the left, and Messages closed but still belonging to the bottom.
    W.Window.show();
    for (const QString& name : {Explorer, Inspector, Library, Output, Code, Sql, Chat})
        W.Panels->ShowDockPanel(name, false);
    W.Panels->Panel(Inspector)->raise();
    W.Window.addDockWidget(Qt::TopDockWidgetArea, W.Panels->Panel(Sql));
    W.Panels->Panel(Code)->setFloating(true);
    W.Panels->SetPanelPinned(Chat, true);
    W.Panels->ClosePanel(Output);
    QApplication::processEvents();
}

TEST_F(ToolPanels, LayoutRoundTripKeepsPlacesTabsFloatingPinnedAndClosed) {
    TPanelWindow a;
    Arrange(a);
    const QStringList arranged = a.Panels->DescribeLayout();
    // A line reads name, place, state. A pinned panel counts as open even while it is only a
    // button in its strip, and a closed one keeps its side, as the line for dockPanelOutput below
    // shows.
    EXPECT_TRUE(arranged.contains(QStringLiteral("dockPanelAIChat pinned-left open")))
        << arranged.join(u'\n').toStdString();
    EXPECT_TRUE(arranged.contains(QStringLiteral("dockPanelCodeExplorer float open")));
    EXPECT_TRUE(arranged.contains(QStringLiteral("dockPanelOutput bottom closed")));
    EXPECT_TRUE(arranged.contains(QStringLiteral("dockPanelSQL top open")));
    const QString file = LayoutsFolder() + QStringLiteral("Default.lmd");
    ASSERT_TRUE(a.Panels->SaveLayoutToFile(file));

    TPanelWindow b;
    b.Window.show();
    AppSettings.HidePanels = true; // a loaded layout always ends Hide Panels
    EXPECT_TRUE(b.Panels->LoadLayoutFromFile(file));
    QApplication::processEvents();
    EXPECT_EQ(Text(b.Panels->DescribeLayout()), Text(arranged));
    EXPECT_TRUE(b.Errors.isEmpty());
    EXPECT_FALSE(AppSettings.HidePanels);
    // The commands follow the loaded panels.
    EXPECT_TRUE(b.Mirrored.contains(QStringLiteral("ActInspector+")));
    // This panel was closed in the new window all along, and the load reports it all the same. The
    // commands are brought in line even for panels whose state did not change.
    EXPECT_TRUE(b.Mirrored.contains(QStringLiteral("ActWinOutput-")));

    // A missing file is no error and changes nothing.
    EXPECT_FALSE(b.Panels->LoadLayoutFromFile(Box.Path(QStringLiteral("none.lmd"))));
    EXPECT_EQ(Text(b.Panels->DescribeLayout()), Text(arranged));
    EXPECT_TRUE(b.Errors.isEmpty());
}

TEST_F(ToolPanels, LayoutNamingPanelsThatNoLongerExistLoadsTheRest) {
    // An older window had one more panel, docked and tabbed with the Inspector.
    TPanelWindow a;
    auto* gone = new QDockWidget(QStringLiteral("Gone"), &a.Window);
    // QMainWindow knows docks by their object name when it saves and restores its state. With a
    // name set, this dock ends up in the saved state although TToolPanels does not know it.
    gone->setObjectName(QStringLiteral("dockPanelGone"));
    a.Window.addDockWidget(Qt::RightDockWidgetArea, gone);
    Arrange(a);
    a.Window.tabifyDockWidget(a.Panels->Panel(Inspector), gone);
    // tabifyDockWidget() lays the extra dock over the Inspector, so the Inspector is raised to be
    // the front tab in both the saved and the expected layout.
    a.Panels->Panel(Inspector)->raise();
    QApplication::processEvents();
    // Saved while the extra dock still exists, so the window state inside the file has a place for
    // it. Deleting it earlier would leave nothing unknown to restore.
    QJsonObject root = QJsonDocument::fromJson(a.Panels->SaveLayout()).object();
    QJsonArray panels = root[QStringLiteral("panels")].toArray();
    // The unknown entry goes first, so a loader that gave up on it would lose every real panel
    // after it. It also asks to be pinned on a side that does not exist. toArray() returns a copy,
    // which is why the array is put back into root afterwards.
    panels.prepend(QJsonObject{{QStringLiteral("name"), QStringLiteral("dockPanelGone")},
                               {QStringLiteral("open"), true},
                               {QStringLiteral("pinned"), true},
                               {QStringLiteral("side"), QStringLiteral("nowhere")}});
    root[QStringLiteral("panels")] = panels;
    // With the dock gone, the old window shows what should remain after loading: the same
    // arrangement without the extra panel.
    delete gone;
    QApplication::processEvents();
    const QStringList expected = a.Panels->DescribeLayout();
    const QString file = Box.Path(QStringLiteral("old.lmd"));
    WriteFile(file, QJsonDocument(root).toJson());

    TPanelWindow b;
    b.Window.show();
    EXPECT_TRUE(b.Panels->LoadLayoutFromFile(file));
    QApplication::processEvents();
    EXPECT_EQ(Text(b.Panels->DescribeLayout()), Text(expected));
    EXPECT_TRUE(b.Errors.isEmpty());
}

TEST_F(ToolPanels, CorruptLayoutGivesTheDefaultLayoutAndOneMessage) {
    TPanelWindow good;
    Arrange(good);
    const QByteArray saved = good.Panels->SaveLayout();
    QJsonObject root = QJsonDocument::fromJson(saved).object();
    // Decoded so that the cases below can damage the window state itself. Once encoded again, the
    // JSON and the base64 around it are intact, and only restoring the state can fail.
    const QByteArray state =
        QByteArray::fromBase64(root[QStringLiteral("state")].toString().toLatin1());
    // Works on a copy of root, so each case differs from a good layout in one value only.
    const auto withState = [&root](const QByteArray& State) {
        QJsonObject o = root;
        o[QStringLiteral("state")] = QString::fromLatin1(State.toBase64());
        return QJsonDocument(o).toJson();
    };
    const auto withFormat = [&root](const QString& Format) {
        QJsonObject o = root;
        o[QStringLiteral("format")] = Format;
        return QJsonDocument(o).toJson();
    };
    // The cases go from the outside in: the file, its JSON, the format mark, then the window
    // state. For "state not base64", the first eight characters of the encoded state give way to
    // eight that are outside the base64 alphabet, and the JSON around them stays valid. The last
    // case is 5 * 1024 * 1024 = 5242880 blanks.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"not JSON", QByteArray("[Layout]\nPanels=3\n")},
        {"cut short", saved.left(saved.size() / 2)},
        {"another format", withFormat(QStringLiteral("something else"))},
        {"state cut short", withState(state.left(state.size() / 2))},
        {"state of noise", withState(QByteArray(200, '\x7f'))},
        {"state not base64",
         QByteArray(saved).replace(root[QStringLiteral("state")].toString().left(8).toLatin1(),
                                   "@@@@!!!!")},
        {"too large", QByteArray(5 * 1024 * 1024, ' ')},
    };
    TPanelWindow fresh;
    // A new window has all its panels closed at their default sides. A failed load has to come
    // back to exactly this description.
    const QStringList defaults = fresh.Panels->DescribeLayout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fully arranged window, so the default layout can only come from
        // the failed load undoing that arrangement. The new window also starts with no errors,
        // which makes the count of one below hold for this case alone.
        TPanelWindow w;
        Arrange(w);
        const QString file = Box.Path(QStringLiteral("bad.lmd"));
        WriteFile(file, c.Bytes);
        // The result is the same as for a missing file, but the effect is not: a missing file
        // leaves the layout alone and is silent, while a damaged one resets it and gives a message
        // that names the file.
        EXPECT_FALSE(w.Panels->LoadLayoutFromFile(file));
        QApplication::processEvents();
        EXPECT_EQ(Text(w.Panels->DescribeLayout()), Text(defaults));
        ASSERT_EQ(w.Errors.size(), 1);
        EXPECT_TRUE(w.Errors[0].contains(file)) << w.Errors[0].toStdString();
        // The window works on: a panel opens at its default place.
        w.Panels->ShowDockPanel(Explorer, false);
        QApplication::processEvents();
        const QStringList now = w.Panels->DescribeLayout();
        EXPECT_EQ(now.filter(QStringLiteral("dockPanelFileExplorer left open")).size(), 1)
            << Text(now);
    }
}

// A named layout is its panels (".lmd"), its toolbars (".lay", handed to the toolbar store:
// written after the panels, read before them) and a picture. Toolbars that cannot be loaded are
// reported and the panels still load; without a toolbar store there is no ".lay".
TEST_F(ToolPanels, NamedLayoutsKeepPanelsToolbarsAndAPicture) {
    QStringList calls;
    bool loadFails = false;
    const auto storeToolbars = [&](TPanelWindow& W) {
        W.Panels->OnSaveToolbars = [&](const QString& FileName, QString&) {
            // The entry gets " after panels" only if Work.lmd is already on disk when the toolbars
            // are saved. The list thus proves the order of the two writes.
            calls << QStringLiteral("save ") + QFileInfo(FileName).fileName() +
                         (QFileInfo::exists(LayoutsFolder() + QStringLiteral("Work.lmd"))
                              ? QStringLiteral(" after panels")
                              : QString());
            WriteFile(FileName, "bars");
            return true;
        };
        W.Panels->OnLoadToolbars = [&](const QString& FileName, QString& Error) {
            calls << QStringLiteral("load ") + QFileInfo(FileName).fileName();
            // The error text is set even when loading succeeds. It may be reported only when the
            // callback returns false, which the empty error list after the first load confirms.
            Error = QStringLiteral("damaged");
            return !loadFails;
        };
    };
    TPanelWindow a;
    storeToolbars(a);
    auto* bar = new QToolBar(QStringLiteral("Standard"), &a.Window);
    // The toolbar in the other window carries the same object name, because that is how the window
    // state finds the bar it has to place.
    bar->setObjectName(QStringLiteral("barStandard"));
    a.Window.addToolBar(Qt::TopToolBarArea, bar);
    Arrange(a);
    // Moved to the left before saving, while the other window starts with its bar at the top. The
    // bar can then reach the left there only through the loaded state.
    a.Window.addToolBar(Qt::LeftToolBarArea, bar);
    QApplication::processEvents();
    const QStringList arranged = a.Panels->DescribeLayout();
    ASSERT_TRUE(a.Panels->SaveNamedLayout(QStringLiteral("Work")));
    for (const char* ext : {".lmd", ".lay", ".png"})
        EXPECT_TRUE(
            QFileInfo::exists(LayoutsFolder() + QStringLiteral("Work") + QString::fromLatin1(ext)))
            << ext;
    EXPECT_EQ(calls, QStringList{QStringLiteral("save Work.lay after panels")});
    // Three files make one layout: the list has the bare name once, without an extension.
    EXPECT_EQ(TToolPanels::NamedLayouts(), QStringList{QStringLiteral("Work")});

    TPanelWindow b;
    storeToolbars(b);
    auto* bbar = new QToolBar(QStringLiteral("Standard"), &b.Window);
    bbar->setObjectName(QStringLiteral("barStandard"));
    b.Window.addToolBar(Qt::TopToolBarArea, bbar);
    b.Window.show();
    calls.clear();
    ASSERT_TRUE(b.Panels->LoadNamedLayout(QStringLiteral("Work")));
    QApplication::processEvents();
    EXPECT_EQ(calls, QStringList{QStringLiteral("load Work.lay")});
    EXPECT_EQ(Text(b.Panels->DescribeLayout()), Text(arranged));
    // The panels' window state places the toolbars too.
    EXPECT_EQ(b.Window.toolBarArea(bbar), Qt::LeftToolBarArea);
    EXPECT_TRUE(b.Errors.isEmpty());

    loadFails = true;
    // Back to the default layout first. Otherwise the arrangement of the earlier load would still
    // be there, and the comparison would prove nothing about this one.
    b.Panels->ApplyDefaultLayout();
    EXPECT_TRUE(b.Panels->LoadNamedLayout(QStringLiteral("Work")));
    EXPECT_EQ(Text(b.Panels->DescribeLayout()), Text(arranged));
    // The load counts as done because the panels came back. The toolbar failure shows only here,
    // in a single message with the file's name and the store's own error text.
    ASSERT_EQ(b.Errors.size(), 1);
    EXPECT_TRUE(b.Errors[0].contains(QStringLiteral("Work.lay"))) << b.Errors[0].toStdString();
    EXPECT_TRUE(b.Errors[0].contains(QStringLiteral("damaged"))) << b.Errors[0].toStdString();

    TPanelWindow bare;
    ASSERT_TRUE(bare.Panels->SaveNamedLayout(QStringLiteral("Panels only")));
    EXPECT_FALSE(QFileInfo::exists(LayoutsFolder() + QStringLiteral("Panels only.lay")));
    // Work does have a ".lay" file, but this window has no callback to hand it to, so it is passed
    // over without an error.
    EXPECT_TRUE(bare.Panels->LoadNamedLayout(QStringLiteral("Work")));
    EXPECT_TRUE(bare.Errors.isEmpty());

    // A name is a file name in the layouts folder, never a path.
    for (const char* bad : {"", " ", "../Work", "a/b", "..", "x\\y"}) {
        EXPECT_FALSE(TToolPanels::IsValidLayoutName(QString::fromLatin1(bad))) << bad;
        // Saving checks the name itself, so a caller that skipped IsValidLayoutName() still gets
        // false and not a file outside the folder.
        EXPECT_FALSE(b.Panels->SaveNamedLayout(QString::fromLatin1(bad))) << bad;
    }
    // The list still holds the toolbar message from above, and the check below compares the whole
    // list. Unlike a missing file given to LoadLayoutFromFile(), a missing named layout is
    // reported, because it was asked for by name.
    b.Errors.clear();
    EXPECT_FALSE(b.Panels->LoadNamedLayout(QStringLiteral("Missing")));
    EXPECT_EQ(b.Errors, QStringList{QStringLiteral("The layout \"Missing\" could not be loaded.")});
}

TEST_F(ToolPanels, PinnedPanelSlidesOutOverTheDocumentAreaUntilItLosesTheFocus) {
    TPanelWindow w;
    w.Window.show();
    w.Panels->ShowDockPanel(Inspector, false);
    auto* pin = w.Panels->Panel(Inspector)->findChild<QToolButton*>(QStringLiteral("btnPin"));
    ASSERT_NE(pin, nullptr);
    pin->click();
    QApplication::processEvents();
    EXPECT_TRUE(w.Panels->IsPanelPinned(Inspector));
    // The button in the strip is named "pin_" plus the panel's name. It stands in for the dock,
    // which is itself out of sight while pinned.
    auto* button = w.Window.findChild<QToolButton*>(QStringLiteral("pin_dockPanelInspector"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(&w.Window));
    EXPECT_FALSE(w.Panels->Panel(Inspector)->isVisibleTo(&w.Window));
    button->click();
    QApplication::processEvents();
    auto* slide = w.Window.findChild<QWidget*>(QStringLiteral("slideOut"));
    ASSERT_NE(slide, nullptr);
    EXPECT_TRUE(slide->isVisible());
    // The document area in the window's coordinates, to be compared with the geometry of the
    // slid-out frame.
    const QRect area(w.Window.centralWidget()->mapTo(&w.Window, QPoint()),
                     w.Window.centralWidget()->size());
    EXPECT_TRUE(area.contains(slide->geometry())) << "lies over the document area";
    EXPECT_EQ(slide->geometry().right(), area.right()) << "at the panel's side";

    // The editor takes the focus: the panel slides back into its strip.
    QPointer<QWidget> shown = slide;
    w.Window.centralWidget()->setFocus();
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests made at this level, so they are
    // delivered by hand. Without this line the frame could still exist when the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    // Back in its strip, the panel is still open: sliding in is not closing.
    EXPECT_TRUE(w.Panels->IsPanelOpen(Inspector));

    // Unpinned from its slid-out frame, it docks again on its side; closed, its button goes.
    button->click();
    QApplication::processEvents();
    // Looked up only now, because the earlier frame was deleted and each slide-out makes a new one
    // with its own buttons.
    auto* unpin = w.Window.findChild<QToolButton*>(QStringLiteral("btnUnpin"));
    ASSERT_NE(unpin, nullptr);
    unpin->click();
    QApplication::processEvents();
    EXPECT_FALSE(w.Panels->IsPanelPinned(Inspector));
    EXPECT_TRUE(
        w.Panels->DescribeLayout().contains(QStringLiteral("dockPanelInspector right open")));
    w.Panels->SetPanelPinned(Inspector, true);
    // Held in a QPointer because closing the panel may either delete the button or just hide it,
    // and the last check accepts both.
    QPointer<QToolButton> again =
        w.Window.findChild<QToolButton*>(QStringLiteral("pin_dockPanelInspector"));
    ASSERT_FALSE(again.isNull());
    w.Panels->ClosePanel(Inspector);
    EXPECT_FALSE(w.Panels->IsPanelOpen(Inspector));
    EXPECT_TRUE(again.isNull() || !again->isVisibleTo(&w.Window));
}

// The title's buttons are drawn in the title's text colour: still visible when a dark style
// turns the window dark and its text light.
TEST_F(ToolPanels, TitleButtonsTakeTheTextColourOfEveryStyle) {
    TPanelWindow w;
    w.Window.show();
    w.Panels->ShowDockPanel(Inspector, false);
    // Measures an icon by its lightest pixel, on the 0 to 255 scale. Pixels with an alpha of 200
    // or less are passed over, since soft edges do not carry the full colour. It returns a value,
    // so it cannot use ASSERT_NE and has to leave by hand when the button is missing.
    const auto inkLightness = [&](const char* Name) {
        auto* b = w.Panels->Panel(Inspector)->findChild<QToolButton*>(QString::fromLatin1(Name));
        EXPECT_NE(b, nullptr) << Name;
        if (!b)
            return 0;
        const QImage image = b->icon().pixmap(QSize(12, 12)).toImage();
        int lightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200)
                    lightest = std::max(lightest, QColor(image.pixel(x, y)).lightness());
        return lightest;
    };
    for (const QColor text : {QColor(Qt::black), QColor(0xF1F1F1)}) {
        SCOPED_TRACE(text.name().toStdString());
        QPalette pal = w.Window.palette();
        pal.setColor(QPalette::WindowText, text);
        // The background is set against the text: black text has lightness 0 and gets a white
        // window, while 0xF1F1F1 has 241 and gets a dark one.
        pal.setColor(QPalette::Window, text.lightness() > 127 ? QColor(0x2D2D30) : Qt::white);
        w.Window.setPalette(pal);
        QApplication::processEvents();
        // With a tolerance of 8, the light text accepts icon pixels from 233 to 249, so an icon
        // left black from the first pass fails. The icon is fetched anew for each check.
        for (const char* name : {"btnPin", "btnClose"})
            EXPECT_NEAR(inkLightness(name), text.lightness(), 8) << name;
    }
}

TEST_F(ToolPanels, AIChatOpensBesideTheFileExplorerAndKnowsWhenItShows) {
    TPanelWindow w;
    w.Window.show();
    w.Panels->ShowDockPanel(Explorer, false);
    // The explorer moved to the right: the chat follows it there.
    w.Window.addDockWidget(Qt::RightDockWidgetArea, w.Panels->Panel(Explorer));
    w.Panels->ShowAIChatPanel(true);
    QApplication::processEvents();
    EXPECT_TRUE(w.Panels->IsAIChatPanelShowing());
    // The chat's usual side is the left, so finding it on the right shows that it went where the
    // File Explorer is now.
    EXPECT_EQ(w.Window.dockWidgetArea(w.Panels->Panel(Chat)), Qt::RightDockWidgetArea);
    EXPECT_TRUE(
        w.Window.tabifiedDockWidgets(w.Panels->Panel(Explorer)).contains(w.Panels->Panel(Chat)));
    // Behind the explorer's tab it is open but not showing; without activation it stays there.
    w.Panels->Panel(Explorer)->raise();
    QApplication::processEvents();
    EXPECT_TRUE(w.Panels->IsPanelOpen(Chat));
    EXPECT_FALSE(w.Panels->IsAIChatPanelShowing());
    w.Panels->ShowAIChatPanel(false);
    QApplication::processEvents();
    EXPECT_FALSE(w.Panels->IsAIChatPanelShowing());
    w.Panels->ShowAIChatPanel(true);
    QApplication::processEvents();
    EXPECT_TRUE(w.Panels->IsAIChatPanelShowing());
    w.Panels->Panel(Chat)->setFloating(true);
    // A floating panel has no tab in front of it, so it counts as showing without being raised.
    EXPECT_TRUE(w.Panels->IsAIChatPanelShowing());
    w.Mirrored.clear();
    w.Panels->CloseAIChatPanel();
    EXPECT_FALSE(w.Panels->IsAIChatPanelShowing());
    EXPECT_EQ(w.Mirrored.last(), QStringLiteral("ActAIChat-"));
    // A closing window opens nothing.
    TLarkwell::ClosingRequested = true;
    w.Panels->ShowAIChatPanel(true);
    // Put back at once, so that the flag covers this one call only. The chat was closed just
    // before, so finding it still closed means the call did nothing.
    TLarkwell::ClosingRequested = false;
    EXPECT_FALSE(w.Panels->IsPanelOpen(Chat));
}

TEST_F(ToolPanels, RunTimePanelsAreFoundWithoutCaseAndRemoved) {
    TPanelWindow w;
    w.Window.show();
    QDockWidget* first =
        w.Panels->MakeRunTimePanel(QStringLiteral("dockPanelTerm_Claude_2"),
                                   QStringLiteral("Claude 2"), new QLabel(QStringLiteral("a")));
    ASSERT_NE(first, nullptr);
    // Tracks who owns the form. The refused call must leave it without a parent, and the caller
    // then has to delete it, as is done here.
    QPointer<QLabel> second = new QLabel(QStringLiteral("b"));
    // A second make of the same name (any case) gives the panel there is and leaves the form.
    EXPECT_EQ(w.Panels->MakeRunTimePanel(QStringLiteral("DOCKPANELTERM_CLAUDE_2"),
                                         QStringLiteral("x"), second),
              first);
    EXPECT_EQ(second->parent(), nullptr);
    delete second;
    w.Panels->MakeRunTimePanel(QStringLiteral("dockPanelTerm_bash"), QStringLiteral("bash"),
                               nullptr);
    // Only case is ignored; otherwise the whole name has to match, so neither a shorter name nor
    // one with a trailing blank finds anything. The panel found keeps the spelling it was made
    // with.
    const struct {
        const char* Name;
        const char* Found; // object name of the panel found, "" for none
    } rows[] = {{"dockPanelTerm_Claude_2", "dockPanelTerm_Claude_2"},
                {"dockpanelterm_claude_2", "dockPanelTerm_Claude_2"},
                {"DOCKPANELTERM_BASH", "dockPanelTerm_bash"},
                {"dockPanelTerm_Claude", ""},
                {"dockPanelTerm_Claude_2 ", ""},
                // The fixed panels are not run-time ones.
                {"dockPanelAIChat", ""}};
    for (const auto& r : rows) {
        QDockWidget* d = w.Panels->FindRunTimePanel(QString::fromLatin1(r.Name));
        EXPECT_EQ(d ? d->objectName().toStdString() : std::string(), r.Found) << r.Name;
    }
    // Three calls, but two panels, since the second call returned the first panel.
    EXPECT_EQ(w.Panels->RunTimePanels().size(), 2);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Claude 2"));
    // None of them is among the fixed panels, which stay eleven.
    EXPECT_EQ(w.Panels->Panels().size(), 11);

    QPointer<QDockWidget> gone = first;
    EXPECT_TRUE(w.Panels->RemoveRunTimePanel(QStringLiteral("DockPanelTerm_Claude_2")));
    // Called before the deferred deletion has run, so the panel has to leave the list at once and
    // not only when its widget is destroyed.
    EXPECT_FALSE(w.Panels->RemoveRunTimePanel(QStringLiteral("dockPanelTerm_Claude_2")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(w.Panels->FindRunTimePanel(QStringLiteral("dockPanelTerm_Claude_2")), nullptr);
    EXPECT_EQ(w.Panels->RunTimePanels().size(), 1);
}

TEST_F(ToolPanels, RunTimePanelTabsWithAIChatAndStaysOutOfSavedLayouts) {
    TPanelWindow w;
    w.Window.show();
    w.Panels->ShowAIChatPanel(true);
    QDockWidget* term = w.Panels->MakeRunTimePanel(QStringLiteral("dockPanelTerm_bash"),
                                                   QStringLiteral("bash"), nullptr);
    term->show();
    term->raise();
    QApplication::processEvents();
    // Adds a line of its own for the run-time panel, with the number of its dock area and its
    // visibility. On the left this reads "term 1 open", as Qt::LeftDockWidgetArea is 1.
    const auto describe = [&w, term] {
        QStringList lines = w.Panels->DescribeLayout();
        lines << QStringLiteral("term ") + QString::number(w.Window.dockWidgetArea(term)) +
                     (term->isVisible() ? QStringLiteral(" open") : QStringLiteral(" closed"));
        return lines;
    };
    const QStringList before = describe();
    // Tabbed with the chat (and the File Explorer it sits with), in front.
    const QString chatLine = before.filter(QStringLiteral("dockPanelAIChat ")).value(0);
    // In a line's tab list, "*" marks the front tab. The run-time panel appears there as a
    // neighbour of the chat.
    EXPECT_TRUE(chatLine.contains(QStringLiteral("*dockPanelTerm_bash")) &&
                chatLine.contains(QStringLiteral("dockPanelAIChat")))
        << chatLine.toStdString();

    const QByteArray saved = w.Panels->SaveLayout();
    QApplication::processEvents();
    const QJsonArray entries =
        QJsonDocument::fromJson(saved).object()[QStringLiteral("panels")].toArray();
    // One entry for each fixed panel, closed ones included, and none for the run-time panel
    // although it is open and in front.
    EXPECT_EQ(entries.size(), 11);
    for (const QJsonValue& e : entries)
        EXPECT_FALSE(e.toObject()[QStringLiteral("name")].toString().startsWith(u"dockPanelTerm"));
    // Saving left the window as it was.
    EXPECT_EQ(Text(describe()), Text(before));

    // Loading a layout leaves the run-time panel open where it is.
    QString error;
    EXPECT_TRUE(w.Panels->LoadLayout(saved, error)) << error.toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(term->isVisible());
    // The layout says nothing about this panel, so its side and its visibility have to survive the
    // load by themselves.
    EXPECT_EQ(w.Window.dockWidgetArea(term), Qt::LeftDockWidgetArea);

    // A window of the next run, without the panel, loads the layout and makes no panel of that
    // name.
    TPanelWindow next;
    next.Window.show();
    EXPECT_TRUE(next.Panels->LoadLayout(saved, error)) << error.toStdString();
    QApplication::processEvents();
    const QStringList loaded = next.Panels->DescribeLayout();
    EXPECT_EQ(next.Window.findChild<QDockWidget*>(QStringLiteral("dockPanelTerm_bash")), nullptr);
    EXPECT_EQ(next.Panels->RunTimePanels().size(), 0);
    // The tab lists are part of these lines, so this also shows that no neighbour still counts the
    // absent panel in its group.
    EXPECT_TRUE(loaded.filter(QStringLiteral("dockPanelTerm")).isEmpty()) << Text(loaded);
}

TEST_F(ToolPanels, ToolbarLockLeavesThePinStripsFixed) {
    TPanelWindow w;
    auto* bar = new QToolBar(QStringLiteral("Standard"), &w.Window);
    bar->setObjectName(QStringLiteral("barStandard"));
    w.Window.addToolBar(bar);
    w.Panels->ShowDockPanel(Inspector, false);
    w.Panels->SetPanelPinned(Inspector, true);
    // The strip for the right side is itself a QToolBar of the window, so code that goes through
    // the window's toolbars comes across it too.
    auto* strip = w.Window.findChild<QToolBar*>(QStringLiteral("sideBarright"));
    ASSERT_NE(strip, nullptr);
    // Unlocking is the telling pass: the ordinary bar becomes movable again, and the strip must
    // not become movable with it.
    for (bool locked : {true, false}) {
        AppSettings.LockToolbars = locked;
        ApplyToolbarLock(&w.Window);
        EXPECT_EQ(bar->isMovable(), !locked);
        EXPECT_FALSE(strip->isMovable());
    }
}

TEST(MainMenuItems, IndentedCaptionsWithoutAcceleratorMarks) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."));
    file->addSeparator();
    QMenu* recent = file->addMenu(QStringLiteral("Re&cent"));
    recent->addAction(QStringLiteral("Tom && Jerry.php"));
    bar.addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
    // Each level is indented by four blanks, so the entry under Recent gets eight. A single "&" is
    // dropped, "&&" becomes one "&", and the separator leaves no line.
    EXPECT_EQ(ListMainMenuItems(&bar), QStringLiteral("File\n    Open...\n    Recent\n"
                                                      "        Tom & Jerry.php\nHelp\n"
                                                      "    About\n"));
}

} // namespace
