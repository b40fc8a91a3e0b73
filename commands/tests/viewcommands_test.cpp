// The View, Help and workspace commands over the sandboxed main window: panels and their
// checks, the document tabs, the browsers and product pages, layouts and the external
// comparison.
#include "commands/customizebar.h"
#include "commands/dataactions.h"
#include "commands/layoutsdialog.h"
#include "commands/mainmenus.h"
#include "commands/tests/fakefeatures.h"
#include "commands/viewcommands.h"
#include "commands/workspacecommands.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ViewCommandsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        ViewCommandHooks() = {};
        WorkspaceCommandHooks() = {};
        SetDesktopUrlOpener([this](const QUrl& Url) {
            Opened << Url.toString();
            return true;
        });
        Window->OnStartProgram = [this](const QString& Program, const QStringList& Arguments) {
            Started << (QStringList{Program} + Arguments);
            return true;
        };
        Connect();
    }
    void TearDown() override {
        SetDesktopUrlOpener({});
        ViewCommandHooks() = {};
        WorkspaceCommandHooks() = {};
        // The panels' checks point at the actions: the window's close must not reach them.
        Window->ToolPanels()->OnPanelVisibilityChanged = nullptr;
        Actions.reset();
        TToolPanels::UnregisterPanelForm(QStringLiteral("dockPanelFileExplorer"));
        DocumentTest::TearDown();
    }
    void Connect() {
        Actions = std::make_unique<TDataActions>();
        Connected =
            ConnectViewCommands(*Actions, *Window) + ConnectWorkspaceCommands(*Actions, *Window);
    }
    QAction* Act(const char* Name) const { return Actions->Action(QLatin1String(Name)); }
    void Run(const char* Name) const { Act(Name)->trigger(); }
    TToolPanels& Panels() const { return *Window->ToolPanels(); }

    std::unique_ptr<TDataActions> Actions;
    QStringList Connected;
    QStringList Opened;
    QList<QStringList> Started;
};

// A panel's command opens and closes it; its check follows the panel also when the panel is
// closed by other means (its own close button, Hide Panels).
TEST_F(ViewCommandsTest, PanelChecksFollowThePanels) {
    const struct {
        const char* Action;
        const char* Panel;
    } cases[] = {
        {"ActFileExplorer", "dockPanelFileExplorer"},
        {"ActInspector", "dockPanelInspector"},
        {"ActCodeExplorer", "dockPanelCodeExplorer"},
        {"ActWinObjects", "dockPanelLanguageBrowser"},
        {"ActSqlExplorer", "dockPanelSQL"},
        {"ActWinOutput", "dockPanelOutput"},
        {"ActAIChat", "dockPanelAIChat"},
        {"ActLibrary", "dockPanelLibrary"},
        {"ActDebugTools", "dockPanelDebug"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        const QString panel = QLatin1String(c.Panel);
        ASSERT_TRUE(Connected.contains(QLatin1String(c.Action)));
        EXPECT_FALSE(Act(c.Action)->isChecked());
        Run(c.Action);
        EXPECT_TRUE(Panels().IsPanelOpen(panel));
        EXPECT_TRUE(Act(c.Action)->isChecked());
        Run(c.Action);
        EXPECT_FALSE(Panels().IsPanelOpen(panel));
        EXPECT_FALSE(Act(c.Action)->isChecked());
        // Closed by the panel's own button.
        Run(c.Action);
        Panels().Panel(panel)->close();
        EXPECT_FALSE(Act(c.Action)->isChecked());
    }
    // Hide Panels takes the open panels' checks with it and brings them back.
    Run("ActFileExplorer");
    Run("ActHidePanels");
    EXPECT_TRUE(Act("ActHidePanels")->isChecked());
    EXPECT_FALSE(Act("ActFileExplorer")->isChecked());
    Run("ActHidePanels");
    EXPECT_FALSE(Act("ActHidePanels")->isChecked());
    EXPECT_TRUE(Act("ActFileExplorer")->isChecked());
}

// With a coding agent as the AI engine, AI Chat opens that agent's session and leaves the AI
// Chat panel as it is.
TEST_F(ViewCommandsTest, AIChatOpensTheSelectedAgent) {
    auto fake = std::make_unique<TFakeAssistants>();
    TFakeAssistants* ai = fake.get();
    SetAssistants(std::move(fake));
    const QString panel = QStringLiteral("dockPanelAIChat");
    ai->ClaudeCode = true;
    Run("ActAIChat");
    EXPECT_FALSE(Panels().IsPanelOpen(panel));
    EXPECT_FALSE(Act("ActAIChat")->isChecked());
    ai->ClaudeCode = false;
    ai->Codex = true;
    Run("ActAIChat");
    EXPECT_FALSE(Panels().IsPanelOpen(panel));
    EXPECT_EQ(ai->Calls, (QStringList{QStringLiteral("OpenClaudeCodeSession()"),
                                      QStringLiteral("OpenCodexSession()")}));
    ai->Codex = false;
    Run("ActAIChat");
    EXPECT_TRUE(Panels().IsPanelOpen(panel));
    SetAssistants(nullptr);
}

// Activate File Explorer does nothing while the panel is closed; open, the first control of
// its form that takes the focus gets it (a label before it does not).
// Activate File Explorer on a closed panel opens it (its form made, its command checked) and
// gives the focus to the form's first control.
TEST_F(ViewCommandsTest, FocusCommandOpensAClosedPanel) {
    QPointer<QLineEdit> tree;
    TToolPanels::RegisterPanelForm(QStringLiteral("dockPanelFileExplorer"), [&tree] {
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        layout->addWidget(new QLabel(QStringLiteral("Folders"), form));
        tree = new QLineEdit(form);
        layout->addWidget(tree);
        return form;
    });
    QApplication::setActiveWindow(Window.get());
    Run("ActFileExplorerFocus");
    ASSERT_FALSE(tree.isNull());
    EXPECT_TRUE(Panels().IsPanelOpen(QStringLiteral("dockPanelFileExplorer")));
    EXPECT_TRUE(Act("ActFileExplorer")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), tree.data());
    Window->setFocus();
    Run("ActFileExplorerFocus");
    EXPECT_EQ(QApplication::focusWidget(), tree.data());
    EXPECT_TRUE(Panels().IsPanelOpen(QStringLiteral("dockPanelFileExplorer")));
}

// Next and Previous Tab go round the window list's ends and leave the chosen document active.
TEST_F(ViewCommandsTest, NextAndPreviousTabWrapRound) {
    TChildForm* a = Open(File(QStringLiteral("a.php")));
    Open(File(QStringLiteral("b.php")));
    TChildForm* c = Open(File(QStringLiteral("c.php")));
    ASSERT_EQ(ChildFormManager->ActiveChild(), c);
    Run("ActTabNext");
    EXPECT_EQ(ChildFormManager->ActiveChild(), a);
    EXPECT_EQ(List(), "*a.php,b.php,c.php");
    Run("ActTabPrevious");
    EXPECT_EQ(ChildFormManager->ActiveChild(), c);
    Run("ActTabPrevious");
    EXPECT_EQ(List(), "a.php,*b.php,c.php");
}

// Columns, then Single: every document back in one tab group, in the order the columns showed
// them, the active one in front.
TEST_F(ViewCommandsTest, SingleGathersTheDocumentsInOneGroup) {
    Open(File(QStringLiteral("a.php")));
    Open(File(QStringLiteral("b.php")));
    TChildForm* c = Open(File(QStringLiteral("c.php")));
    const std::string single = Tree();
    ASSERT_EQ(single, "TABS[a.php,b.php,*c.php]");
    Run("ActTabColumns3");
    const std::string columns = Tree();
    EXPECT_NE(columns, single);
    Run("ActTabReset");
    EXPECT_EQ(Tree(), "TABS[b.php,a.php,*c.php]") << columns;
    EXPECT_EQ(ChildFormManager->ActiveChild(), c);
    EXPECT_EQ(Site()->ActivePanel(), c->DockPanel());
}

// A browser without a program of its own gets the document as a file address: blanks and "#"
// escaped, an address left as it is.
TEST_F(ViewCommandsTest, PreviewAddressesForTheDesktopBrowser) {
    const struct {
        const char* Name;
        const char* Url;
    } cases[] = {
        {"/srv/my site/index.htm", "file:///srv/my%20site/index.htm"},
        {"/srv/a#b.htm", "file:///srv/a%23b.htm"},
        {"http://127.0.0.1:8080/x.php", "http://127.0.0.1:8080/x.php"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewLaunchAddress(QString::fromUtf8(c.Name)).toEncoded().toStdString(), c.Url);

    AppSettings.Edge.clear();
    AppSettings.UseMappings = false;
    AppSettings.NoSavePrev = false;
    // The window's services see the documents as the program shows them to it.
    Window->OnDocumentNames = [] {
        QStringList names;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            names << ChildFormManager->GetChild(i)->FName;
        return names;
    };
    Window->OnActiveDocumentIndex = [] { return ChildFormManager->ActiveChildIndex(); };
    const QString page = File(QStringLiteral("my page.htm"), "<p>x</p>\n");
    Open(page);
    Run("ActPreviewEdge");
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(QUrl(Opened.first()), QUrl::fromLocalFile(page));
    EXPECT_TRUE(QUrl(Opened.first()).toEncoded().endsWith("/docs/my%20page.htm"));
    EXPECT_TRUE(Started.isEmpty());
}

// The product's pages open on the desktop: the guide's pages below the help address whether or
// not it ends with "/", the web site and support links as they are or, as files of the program's
// own, beside it; a product without a web site or support page opens nothing.
TEST_F(ViewCommandsTest, ProductPagesOpenOnTheDesktop) {
    const QString help = strURLHelp, general = strURLGeneral, support = strURLSupport;
    strURLHelp = QStringLiteral("https://help.example/corvel");
    strURLGeneral = QStringLiteral("guide/index.html");
    strURLSupport = QStringLiteral("https://support.example/");
    Run("ActHelpTopics");
    Run("ActUSBInstall");
    strURLHelp = QStringLiteral("guide/");
    Run("ActHelpTopics");
    Run("ActUSBInstall");
    Run("ActWebSite");
    Run("ActOnlineSupport");
    strURLGeneral.clear();
    strURLSupport.clear();
    Run("ActWebSite");
    Run("ActOnlineSupport");
    strURLHelp = help;
    strURLGeneral = general;
    strURLSupport = support;
    const QString guide =
        QUrl::fromLocalFile(ProgramFolder() + QStringLiteral("guide/")).toString();
    EXPECT_EQ(Opened, (QStringList{QStringLiteral("https://help.example/corvel/index.html"),
                                   QStringLiteral("https://help.example/corvel/portable.html"),
                                   guide + QStringLiteral("index.html"),
                                   guide + QStringLiteral("portable.html"),
                                   guide + QStringLiteral("index.html"),
                                   QStringLiteral("https://support.example/")}));
}

// Commands of subsystems the program does not have yet stay unconnected; with their hook they
// work. The preview options are stored and handed on with the active window (none here).
TEST_F(ViewCommandsTest, CommandsOfMissingSubsystemsStayUnconnected) {
    for (const char* name : {"ActRefreshPreview", "ActPreviewToolbar", "ActPreviewTabs",
                             "ActHelpCode", "ActWebLinksEdit", "ActPreferences", "ActLibEdit",
                             "ActLayout", "ActPreviewFull", "ActAILoadChat"})
        EXPECT_FALSE(Connected.contains(QLatin1String(name))) << name;
    QStringList applied;
    ViewCommandHooks().OnApplyPreviewOption = [&applied](TChildForm* Form, const QString& O) {
        applied << O + (Form ? QStringLiteral(" doc") : QStringLiteral(" none"));
    };
    Connect();
    EXPECT_TRUE(Connected.contains(QStringLiteral("ActPreviewTabs")));
    const bool tabs = AppSettings.PreviewTabs;
    Run("ActPreviewTabs");
    EXPECT_EQ(AppSettings.PreviewTabs, !tabs);
    EXPECT_EQ(Act("ActPreviewTabs")->isChecked(), !tabs);
    EXPECT_EQ(applied, QStringList{QStringLiteral("PreviewTabs none")});
}

// Show Minimap switches the map of every open document at once.
TEST_F(ViewCommandsTest, MinimapInEveryDocument) {
    AppSettings.MiniMap = false;
    Connect();
    QList<TChildForm*> forms{Open(File(QStringLiteral("a.php"))),
                             Open(File(QStringLiteral("b.css"), "a{}\n"))};
    for (bool on : {true, false}) {
        Run("ActMinimap");
        EXPECT_EQ(AppSettings.MiniMap, on);
        EXPECT_EQ(Act("ActMinimap")->isChecked(), on);
        for (TChildForm* f : forms)
            EXPECT_EQ(f->Editor()->Options2().Contains(eoMinimap), on);
    }
}

// Status Bar and Lock Toolbars: each press flips the state, and the check shows the state, not
// Qt's own flip of it.
TEST_F(ViewCommandsTest, SwitchesShowTheirState) {
    AppSettings.LockToolbars = false;
    Connect();
    for (bool on : {false, true, false}) {
        Run("ActStatusBar");
        EXPECT_EQ(Window->statusBar()->isHidden(), !on);
        EXPECT_EQ(Act("ActStatusBar")->isChecked(), on);
    }
    for (bool on : {true, false}) {
        Run("ActLockToolbars");
        EXPECT_EQ(AppSettings.LockToolbars, on);
        EXPECT_EQ(Act("ActLockToolbars")->isChecked(), on);
    }
}

// Save Layout refuses a name in use until a new one is given; the new one is listed.
TEST_F(ViewCommandsTest, SaveLayoutTakesOnlyANewName) {
    ASSERT_TRUE(QDir().mkpath(LayoutsFolder()));
    WriteFile(LayoutsFolder() + QStringLiteral("Work.lay"), "[toolbars]\n");
    QStringList names{QStringLiteral("Work"), QStringLiteral("../x"), QStringLiteral("Review")};
    WorkspaceCommandHooks().OnAskLayoutName = [&names](const QString&) {
        return names.isEmpty() ? QString() : names.takeFirst();
    };
    int refills = 0;
    WorkspaceCommandHooks().OnLayoutsChanged = [&refills] { ++refills; };
    Run("ActSaveLayout");
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(Asked.size(), 2) << Asked.join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(LayoutsFolder() + QStringLiteral("Review.lmd")));
    EXPECT_EQ(refills, 1);
    QMenu menu;
    FillLayoutsMenuList(&menu, *Window);
    QStringList listed;
    for (QAction* a : menu.actions())
        listed << a->text();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Review"), QStringLiteral("Work")}));
}

// The toolbars' menu opened over a toolbar ends with Customize, which customises that
// toolbar; over the menu bar it offers nothing more.
TEST_F(ViewCommandsTest, ToolbarMenuCustomisesTheToolbarUnderIt) {
    const TMainMenus menus = BuildMainMenus(*Window, *Actions, {});
    SetLayoutCommandMenus(&menus);
    const auto restore = qScopeGuard([] { SetLayoutCommandMenus(nullptr); });
    ConnectLayoutCommands(*Actions, *Window);
    ASSERT_TRUE(Window->OnToolbarMenu);
    QToolBar* bar = Window->findChild<QToolBar*>(QStringLiteral("barNavigate"));
    ASSERT_NE(bar, nullptr);
    QMenu overMenuBar;
    Window->OnToolbarMenu(&overMenuBar, nullptr);
    EXPECT_TRUE(overMenuBar.actions().isEmpty());
    QMenu overBar;
    Window->OnToolbarMenu(&overBar, bar);
    ASSERT_FALSE(overBar.actions().isEmpty());
    QAction* customize = overBar.actions().constLast();
    EXPECT_EQ(customize->text(), QStringLiteral("Customize..."));
    // The dialog shows the toolbar's own items; its first is removed and OK applies that.
    QStringList shown;
    QTimer::singleShot(0, [&] {
        TfmCustomizeBar* dialog = TfmCustomizeBar::Active();
        ASSERT_NE(dialog, nullptr);
        for (const TBarItemLink& l : dialog->Links())
            shown << l.ItemName;
        dialog->lbItems->setCurrentRow(0);
        dialog->btnRemove->click();
        dialog->accept();
    });
    const QList<TBarItemLink> before = ReadBarLinks(bar);
    customize->trigger();
    QStringList names;
    for (const TBarItemLink& l : before)
        names << l.ItemName;
    EXPECT_EQ(shown, names);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(ReadBarLinks(bar).size(), before.size() - 1);
}

// The comparison's command line: the placeholders replaced inside each argument (any case), so
// names with blanks or quotes stay one argument and a name is never replaced again.
TEST_F(ViewCommandsTest, DiffCommandKeepsEachNameOneArgument) {
    const struct {
        const char* DiffPath;
        const char* File1;
        const char* File2;
        QStringList Expected;
    } cases[] = {
        {"meld %file1 %FILE2", "/a b.php", "/c.php", {"meld", "/a b.php", "/c.php"}},
        {"\"/opt/my diff/bin\" --left=%File1 %file2",
         "/x\"; rm -rf ~",
         "/%file2.php",
         {"/opt/my diff/bin", "--left=/x\"; rm -rf ~", "/%file2.php"}},
        {"kdiff3 %file2 %file1 -o out", "1", "2", {"kdiff3", "2", "1", "-o", "out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DiffPath);
        QString program;
        QStringList arguments;
        ASSERT_TRUE(DiffCommand(QString::fromUtf8(c.DiffPath), QString::fromUtf8(c.File1),
                                QString::fromUtf8(c.File2), program, arguments));
        EXPECT_EQ(QStringList{program} + arguments, c.Expected);
    }
    QString program;
    QStringList arguments;
    EXPECT_FALSE(DiffCommand(QStringLiteral("  "), QString(), QString(), program, arguments));
}

// Compare With: no tool set gives the message; an untitled document compares its preview copy
// without asking to save, and so does an open untitled document chosen as the other file; a
// changed document asks first and a Cancel starts nothing.
TEST_F(ViewCommandsTest, CompareWithUsesPreviewCopiesOfUntitledDocuments) {
    TChildForm* other = Open(QStringLiteral("Untitled2.php"));
    TChildForm* untitled = Open(QStringLiteral("Untitled1.php"));
    AppSettings.DiffPath.clear();
    Run("ActDiffCompare");
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().startsWith(QLatin1String("You must first specify")));
    EXPECT_TRUE(Started.isEmpty());

    AppSettings.DiffPath = QStringLiteral("difftool %file1 %file2");
    WorkspaceCommandHooks().OnWritePreviewCopy = [&](TChildForm* Form) {
        const QString copy = Box.Path(QStringLiteral("copies/") + Form->FName);
        WriteFile(copy, "copy\n");
        return copy;
    };
    WorkspaceCommandHooks().OnAskDiffFile = [](const QString&, const QStringList& Open) {
        return Open.first(); // Untitled2.php: no file of that name
    };
    ASSERT_EQ(ChildFormManager->ActiveChild(), untitled);
    Asked.clear();
    Run("ActDiffCompare");
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();
    ASSERT_EQ(Started.size(), 1);
    EXPECT_EQ(Started.first(), (QStringList{QStringLiteral("difftool"),
                                            Box.Path(QStringLiteral("copies/Untitled1.php")),
                                            Box.Path(QStringLiteral("copies/Untitled2.php"))}));
    Q_UNUSED(other);

    Started.clear();
    TChildForm* saved = Open(File(QStringLiteral("s.php")));
    saved->Editor()->SetModified(true);
    Answers = {QMessageBox::Cancel};
    Run("ActDiffCompare");
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked.first().startsWith(QLatin1String("The document has changed")));
    EXPECT_TRUE(Started.isEmpty());
}

} // namespace
