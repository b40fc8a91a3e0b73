// A plug-in's one-shot timers, background downloads and dock panels in a sandboxed main window:
// plug-ins load from folders with a real "plugin.ini" and "init.js". Timers fire once, a killed
// one never, and a handle outliving its timer does nothing; downloads from a loopback php -S
// give the page's text for 200 (also after a 302) and "" for anything else; panels dock beside
// the program's panel they name, come back after the user closed them, and at their plug-in's
// unloading close and stop calling into its script.
#include "plugins/tests/plugincommandsfixture.h"

#include "commands/tests/phpserver.h"
#include "platform/qmlistview.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptdock.h"
#include "plugins/scripttimers.h"
#include "search/outputpanel.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QMainWindow>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ScriptTimers : public TPluginCommandsFixture {
protected:
    void TearDown() override {
        UnloadAllPlugins();
        // The panels plug-ins left stay with the window, which goes with the fixture.
        TPluginCommandsFixture::TearDown();
    }

    // A few rounds of the event loop: what is due on the next timer message has run.
    static void Spin() {
        for (int i = 0; i < 5; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    // The Output panel's rows: errors of the scripts.
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Panel->lvOutput()->topLevelItemCount(); ++i)
            rows << Panel->lvOutput()->topLevelItem(i)->text(0);
        return rows;
    }
    QMainWindow& Main() const { return *Window; }
    TToolPanels& Panels() const { return *Window->ToolPanels(); }
    QString Marker(const QString& Name) const { return Box.Path(QStringLiteral("mark-") + Name); }
    // A line of script that leaves a file behind: proof that a function ran even when its
    // plug-in is gone by the time anyone looks.
    QString MarkCall(const QString& Name) const {
        return QStringLiteral("SaveStringToFile('ran', '%1', 1);").arg(Marker(Name));
    }
};

const QByteArray TimerScript = "var log = [];\n"
                               "function Tick() { log.push('tick'); }\n"
                               "function Tock() { log.push('tock'); }\n";

// The main timer paths, each in a fresh plug-in: what the script does, then the log once every
// due timer has run.
TEST_F(ScriptTimers, TimersFireOnceUnlessKilled) {
    const struct {
        const char* Name;
        const char* Script;
        const char* Log;
    } cases[] = {
        {"zero fires once", "Script.TimeOut(0, 'Tick');", "tick"},
        {"negative is zero", "Script.TimeOut(-5, 'Tick');", "tick"},
        {"two calls run twice", "Script.TimeOut(0, 'Tick'); Script.TimeOut(0, 'Tick');",
         "tick,tick"},
        {"killed before firing", "var t = Script.TimeOut(0, 'Tick'); t.Kill();", ""},
        {"one of two killed",
         "var a = Script.TimeOut(0, 'Tick'); Script.TimeOut(0, 'Tock');"
         " a.Kill();",
         "tock"},
        {"no function name", "Script.TimeOut(0, ''); Script.TimeOut(0, 'Tock');", "tock"},
        {"unknown function", "Script.TimeOut(0, 'Nowhere'); Script.TimeOut(0, 'Tock');", "tock"},
        // The handle dropped and collected: the timer still fires.
        {"handle dropped", "(function () { Script.TimeOut(0, 'Tick'); })();", "tick"},
        // Killing itself from inside its own function is harmless.
        {"kill from inside",
         "var s = Script.TimeOut(0, 'Self');"
         "function Self() { log.push('self'); s.Kill(); s.Kill(); }",
         "self"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QStringLiteral("Timers%1").arg(++n);
        TPluginScript* ps = Load(name, TimerScript);
        ASSERT_TRUE(ps);
        Eval(ps, QString::fromLatin1(c.Script));
        ps->Engine().collectGarbage();
        ASSERT_TRUE(WaitUntil([ps] { return PendingScriptTimers(*ps) == 0; }));
        Spin();
        EXPECT_EQ(Eval(ps, QStringLiteral("log.join(',')")), QString::fromLatin1(c.Log));
        UnloadPlugin(ps, false, false, false);
    }
}

// A handle outliving its timer does nothing: a late Kill neither fails nor stops a later timer.
TEST_F(ScriptTimers, ALateKillIsHarmless) {
    TPluginScript* ps = Load(QStringLiteral("LateKill"), TimerScript);
    ASSERT_TRUE(ps);
    Eval(ps, QStringLiteral("var t = Script.TimeOut(0, 'Tick');"));
    ASSERT_TRUE(WaitUntil([ps] { return Eval(ps, QStringLiteral("log.length")) == "1"; }));
    Eval(ps, QStringLiteral("var u = Script.TimeOut(0, 'Tock'); t.Kill(); t.Kill();"));
    ASSERT_TRUE(WaitUntil([ps] { return PendingScriptTimers(*ps) == 0; }));
    Spin();
    EXPECT_EQ(Eval(ps, QStringLiteral("log.join(',')")), QStringLiteral("tick,tock"));
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(u'\n').toStdString();
}

// A timer still due when its plug-in is unloaded never calls into it.
TEST_F(ScriptTimers, UnloadingStopsTheTimers) {
    TPluginScript* ps =
        Load(QStringLiteral("Unloaded"),
             ("function Late() { " + MarkCall(QStringLiteral("late")) + " }\n").toUtf8());
    ASSERT_TRUE(ps);
    Eval(ps, QStringLiteral("var t = Script.TimeOut(0, 'Late'); Script.TimeOut(30, 'Late');"));
    EXPECT_EQ(PendingScriptTimers(*ps), 2);
    UnloadPlugin(ps, false, false, false);
    Spin();
    RunEventsFor(200);
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("late"))));
}

// ---- downloads --------------------------------------------------------------------------------

class ScriptDownloads : public ScriptTimers {
protected:
    void SetUp() override {
        ScriptTimers::SetUp();
        QProcessEnvironment env;
        // One process: the server ends with its kill.
        env.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVEL_HTTP_GATE"), Gate());
        ASSERT_TRUE(Server.Start(
            QStringLiteral(CORVEL_SOURCE_DIR "/plugins/tests/fixtures/http/router.php"), env))
            << "php -S did not start";
    }
    QString Gate() const { return Box.Path(QStringLiteral("gate")); }
    TPhpTestServer Server;
};

const QByteArray DownloadScript = "var got = [];\n"
                                  "function Done(Text) { got.push(Text); }\n";

// The text of a page answering 200, also through a redirect; "" for 404 and for no answer.
TEST_F(ScriptDownloads, OnCompleteGetsThePageOrNothing) {
    const QString page = QStringLiteral("Grüße from the page\nsecond line");
    const struct {
        const char* Name;
        QString Url;
        QString Text;
    } cases[] = {
        {"200", Server.Url(QStringLiteral("/page.txt")), page},
        {"302 followed", Server.Url(QStringLiteral("/moved")), page},
        {"404", Server.Url(QStringLiteral("/missing.txt")), QString()},
        {"no scheme", Server.Url(QStringLiteral("/page.txt")).mid(7), page},
        {"nobody listening", QStringLiteral("http://127.0.0.1:1/page.txt"), QString()},
    };
    TPluginScript* ps = Load(QStringLiteral("Downloads"), DownloadScript);
    ASSERT_TRUE(ps);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Eval(ps, QStringLiteral("got = []; var d = Script.HTTPGet(%1, 'Done');")
                     .arg(QString::fromUtf8(
                              QJsonDocument(QJsonArray{c.Url}).toJson(QJsonDocument::Compact))
                              .mid(1)
                              .chopped(1)));
        ASSERT_TRUE(WaitUntil([ps] { return PendingScriptDownloads(*ps) == 0; }));
        Spin();
        EXPECT_EQ(Eval(ps, QStringLiteral("got.length")), QStringLiteral("1"));
        EXPECT_EQ(Eval(ps, QStringLiteral("got[0]")), c.Text);
        // The object the call gave stays, and does nothing.
        EXPECT_EQ(Eval(ps, QStringLiteral("typeof d")), QStringLiteral("object"));
    }
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(u'\n').toStdString();
}

// A download still running when its plug-in is unloaded ends without calling it.
TEST_F(ScriptDownloads, UnloadingAbortsTheDownloads) {
    TPluginScript* ps =
        Load(QStringLiteral("Gated"),
             ("function Done(Text) { " + MarkCall(QStringLiteral("done")) + " }\n").toUtf8());
    ASSERT_TRUE(ps);
    Eval(ps,
         QStringLiteral("Script.HTTPGet('%1', 'Done');").arg(Server.Url(QStringLiteral("/gated"))));
    EXPECT_EQ(PendingScriptDownloads(*ps), 1);
    UnloadPlugin(ps, false, false, false);
    WriteFile(Gate(), "open");
    RunEventsFor(300);
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("done"))));
}

// ---- dock panels ------------------------------------------------------------------------------

class ScriptDockPanelsTest : public ScriptTimers {
protected:
    void SetUp() override {
        ScriptTimers::SetUp();
        Panels().ShowDockPanel(QStringLiteral("dockPanelLibrary"), false);
        Spin();
    }
    QDockWidget* Library() const { return Panels().Panel(QStringLiteral("dockPanelLibrary")); }
    QDockWidget* Dock(const QString& Name) const {
        return Panels().FindRunTimePanel(QStringLiteral("ScriptDock") + Name);
    }
    bool BesideLibrary(QDockWidget* D) const {
        return Main().tabifiedDockWidgets(Library()).contains(D);
    }
};

TEST_F(ScriptDockPanelsTest, APanelDocksBesideItsZoneOnce) {
    TPluginScript* ps = Load(QStringLiteral("Docks"), "var P = TDockPanel.Create('Acme', "
                                                      "'dockPanelLibrary');\n"
                                                      "var Q = TDockPanel.Create('Acme', "
                                                      "'dockPanelOutput');\n");
    ASSERT_TRUE(ps);
    Spin();
    QDockWidget* dock = Dock(QStringLiteral("Acme"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), QStringLiteral("ScriptDockAcme"));
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Acme"));
    EXPECT_EQ(Panels().RunTimePanels().size(), 1);
    EXPECT_EQ(ScriptDockPanels(*ps).size(), 1);
    EXPECT_EQ(Eval(ps, QStringLiteral("P === Q")), QStringLiteral("true"));
    // Tabbed with the Library panel, and the tab in front.
    EXPECT_TRUE(BesideLibrary(dock));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_FALSE(dock->visibleRegion().isEmpty());
    EXPECT_TRUE(Library()->visibleRegion().isEmpty());
    // Its form takes a page: a widget with a layout, what a script's Parent stands for.
    TScriptDockPanel* face = ScriptDockPanels(*ps).value(0);
    ASSERT_NE(face->Form(), nullptr);
    EXPECT_EQ(face->Form(), dock->widget());
    EXPECT_NE(face->Form()->layout(), nullptr);
    EXPECT_EQ(ScriptParentWidget(ps->Engine().globalObject().property(QStringLiteral("P"))),
              face->Form());
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(u'\n').toStdString();
}

// A zone the window has no panel of, or none at all: docked all the same.
TEST_F(ScriptDockPanelsTest, AnUnknownZoneStillDocks) {
    TPluginScript* ps = Load(QStringLiteral("Nowhere"), "TDockPanel.Create('One', 'NoSuchPanel');\n"
                                                        "TDockPanel.Create('Two', '');\n");
    ASSERT_TRUE(ps);
    Spin();
    for (const QString& name : {QStringLiteral("One"), QStringLiteral("Two")}) {
        SCOPED_TRACE(name.toStdString());
        QDockWidget* dock = Dock(name);
        ASSERT_NE(dock, nullptr);
        EXPECT_NE(Main().dockWidgetArea(dock), Qt::NoDockWidgetArea);
        EXPECT_FALSE(dock->isFloating());
        EXPECT_TRUE(dock->isVisible());
        // Room for a page, though its form is empty.
        EXPECT_GE(dock->width(), 140);
    }
}

// Closed by the user (its close button), Show docks it beside its zone again and ReDock leaves a
// docked panel where it is; the events follow, given as a name or as a function.
TEST_F(ScriptDockPanelsTest, ShowBringsAClosedPanelBackAndTheEventsFollow) {
    TPluginScript* ps = Load(QStringLiteral("Events"),
                             "var log = [];\n"
                             "var P = TDockPanel.Create('Ev', 'dockPanelLibrary');\n"
                             "function Shown(Sender) { log.push(Sender === P ? 'show' : '?'); }\n"
                             "P.OnShow = 'Shown';\n"
                             "P.OnHide = function (Sender) { log.push('hide'); };\n");
    ASSERT_TRUE(ps);
    Spin();
    QDockWidget* dock = Dock(QStringLiteral("Ev"));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(Eval(ps, QStringLiteral("typeof P.OnHide + ' ' + P.OnShow")),
              QStringLiteral("function Shown"));
    dock->close();
    Spin();
    EXPECT_FALSE(dock->isVisible());
    Eval(ps, QStringLiteral("P.ReDock(); log.push(P.CloseQuery());"));
    Spin();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(BesideLibrary(dock));
    Eval(ps, QStringLiteral("P.Close();"));
    Spin();
    EXPECT_FALSE(dock->isVisible());
    Eval(ps, QStringLiteral("P.Show();"));
    Spin();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(BesideLibrary(dock));
    EXPECT_FALSE(dock->visibleRegion().isEmpty());
    // Another tab to the front hides it, its own tab shows it again.
    Library()->raise();
    Spin();
    Eval(ps, QStringLiteral("P.Show();"));
    Spin();
    EXPECT_EQ(Eval(ps, QStringLiteral("log.join(',')")),
              QStringLiteral("hide,show,true,hide,show,hide,show"));
    // Events cleared: nothing is called.
    Eval(ps, QStringLiteral("P.OnShow = null; P.OnHide = ''; P.Close(); P.Show();"));
    Spin();
    EXPECT_EQ(Eval(ps, QStringLiteral("log.length")), QStringLiteral("7"));
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(u'\n').toStdString();
}

TEST_F(ScriptDockPanelsTest, ActivateGivesThePanelTheFocus) {
    Window->activateWindow();
    TPluginScript* ps =
        Load(QStringLiteral("Focus"), "var P = TDockPanel.Create('Fo', 'dockPanelLibrary');\n");
    ASSERT_TRUE(ps);
    QDockWidget* dock = Dock(QStringLiteral("Fo"));
    ASSERT_NE(dock, nullptr);
    dock->widget()->setFocusPolicy(Qt::StrongFocus);
    dock->close();
    Spin();
    Eval(ps, QStringLiteral("P.Activate(true);"));
    Spin();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(Eval(ps, QStringLiteral("P.Active()")), QStringLiteral("true"));
    Eval(ps, QStringLiteral("P.Deactivate();"));
    Spin();
    EXPECT_EQ(Eval(ps, QStringLiteral("P.Active()")), QStringLiteral("false"));
}

// At the unloading the panel closes and stays with the window; nothing that shows it later calls
// into the script that is gone, and a plug-in that makes the same panel gets it with events of
// its own. No saved layout names the panel.
TEST_F(ScriptDockPanelsTest, UnloadingClosesThePanelAndCutsItsEventsOff) {
    const QByteArray source = "var P = TDockPanel.Create('Gone', 'dockPanelLibrary');\n"
                              "P.OnShow = 'Shown';\n"
                              "P.OnHide = function () { " +
                              MarkCall(QStringLiteral("hide")).toUtf8() +
                              " };\n"
                              "function Shown() { " +
                              MarkCall(QStringLiteral("show")).toUtf8() + " }\n";
    TPluginScript* ps = Load(QStringLiteral("Gone"), source);
    ASSERT_TRUE(ps);
    Spin();
    QDockWidget* dock = Dock(QStringLiteral("Gone"));
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(dock->isVisible());
    UnloadPlugin(ps, true, false, false);
    Spin();
    ASSERT_EQ(Dock(QStringLiteral("Gone")), dock);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("hide"))));
    dock->show();
    dock->raise();
    Spin();
    dock->close();
    Spin();
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("show"))));
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("hide"))));

    const QJsonArray saved =
        QJsonDocument::fromJson(Panels().SaveLayout()).object().value("panels").toArray();
    EXPECT_FALSE(saved.isEmpty());
    for (const QJsonValue& v : saved)
        EXPECT_FALSE(v.toObject().value("name").toString().startsWith("ScriptDock"));

    // Another plug-in (or the same one loaded again) takes the closed panel over.
    TPluginScript* again =
        Load(QStringLiteral("Again"), "var log = [];\n"
                                      "var P = TDockPanel.Create('Gone', 'dockPanelOutput');\n"
                                      "P.OnShow = function () { log.push('show'); };\n");
    ASSERT_TRUE(again);
    Spin();
    EXPECT_FALSE(dock->isVisible());
    Eval(again, QStringLiteral("P.Show();"));
    Spin();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(BesideLibrary(dock));
    EXPECT_EQ(Eval(again, QStringLiteral("log.join(',')")), QStringLiteral("show"));
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("show"))));
}

} // namespace
