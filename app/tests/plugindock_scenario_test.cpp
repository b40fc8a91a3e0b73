// A plug-in's dock panel in the assembled program: the plug-in, written into the plugins folder
// before the program starts, docks its panel as a tab beside the Library panel and hears the
// panel show and hide. Once the plug-in is disabled its panel is closed and no function of its
// script runs again, whatever shows the panel: a named layout saved while the panel was open,
// a layout saved and loaded afterwards, or the panel shown directly. No layout names the panel.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Where the plug-in's events leave their marks: a file per event, written by the script.
QString Mark(const QString& Event) {
    return TestHome() + QStringLiteral("/dock-mark-") + Event;
}

const bool PluginWritten = BeforeTestProgram([] {
    const QString folder = DefaultUserDataFolder() + QStringLiteral("plugins/dock-demo/");
    WriteFileAt(folder + QStringLiteral("plugin.ini"),
                "[Quillmere Larkwell Plugin]\nname=Dock Demo\nversion=1.0\nenabled=1\n");
    WriteFileAt(folder + QStringLiteral("init.js"),
                ("var Panel = TDockPanel.Create(\"Demo\", \"dockPanelLibrary\");\n"
                 "function Shown(Sender) {\n"
                 "    SaveStringToFile(\"shown\", \"" +
                 Mark(QStringLiteral("show")) +
                 "\", 1);\n"
                 "}\n"
                 "Panel.OnShow = \"Shown\";\n"
                 "Panel.OnHide = function (Sender) {\n"
                 "    SaveStringToFile(\"hidden\", \"" +
                 Mark(QStringLiteral("hide")) +
                 "\", 1);\n"
                 "};\n")
                    .toUtf8());
});

class PluginDockScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PluginWritten);
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
    }
    static TToolPanels& Panels() { return *TestProgram().Window().ToolPanels(); }
    static QDockWidget* Demo() {
        return Panels().FindRunTimePanel(QStringLiteral("ScriptDockDemo"));
    }
    static QDockWidget* Library() { return Panels().Panel(QStringLiteral("dockPanelLibrary")); }
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    // The marks left so far ("show", "hide"), taken away.
    static QStringList TakeMarks() {
        QStringList marks;
        for (const QString& e : {QStringLiteral("show"), QStringLiteral("hide")}) {
            if (QFile::exists(Mark(e)))
                marks << e;
            QFile::remove(Mark(e));
        }
        return marks;
    }
    // The panels a named layout file lists.
    static QStringList LayoutPanels(const QString& Name) {
        QFile f(LayoutsFolder() + Name + QStringLiteral(".lmd"));
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no file)")};
        QStringList names;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(f.readAll()).object().value("panels").toArray())
            names << v.toObject().value("name").toString();
        return names;
    }
};

TEST_F(PluginDockScenario, APanelBesideTheLibraryStopsCallingItsScriptOnceDisabled) {
    const int info = FindPluginInfo(QStringLiteral("Dock Demo"));
    ASSERT_GE(info, 0);
    TPluginScript* ps = PluginInfos()[size_t(info)].PS;
    ASSERT_NE(ps, nullptr);
    QDockWidget* demo = Demo();
    ASSERT_NE(demo, nullptr);
    QMainWindow& window = TestProgram().Window();

    // Tabbed with the Library panel, in front of it.
    Panels().ShowDockPanel(QStringLiteral("dockPanelLibrary"), false);
    ps->Engine().evaluate(QStringLiteral("Panel.Show();"));
    Settle();
    EXPECT_TRUE(window.tabifiedDockWidgets(Library()).contains(demo));
    EXPECT_TRUE(demo->isVisible());
    EXPECT_FALSE(demo->visibleRegion().isEmpty());
    TakeMarks();

    // While the plug-in runs, its events are heard.
    demo->close();
    Settle();
    EXPECT_EQ(TakeMarks(), QStringList{QStringLiteral("hide")});
    ps->Engine().evaluate(QStringLiteral("Panel.Show();"));
    Settle();
    EXPECT_TRUE(demo->isVisible());
    EXPECT_EQ(TakeMarks(), QStringList{QStringLiteral("show")});
    ASSERT_TRUE(Panels().SaveNamedLayout(QStringLiteral("With Demo")));
    EXPECT_FALSE(LayoutPanels(QStringLiteral("With Demo")).isEmpty());
    EXPECT_FALSE(
        LayoutPanels(QStringLiteral("With Demo")).contains(QStringLiteral("ScriptDockDemo")));

    // Disabled: the panel closes and stays with the window, without a call into the script.
    UnloadPlugin(ps, true, false, false);
    Settle();
    EXPECT_EQ(FindPluginInfo(QStringLiteral("Dock Demo")), info);
    EXPECT_EQ(PluginInfos()[size_t(info)].PS, nullptr);
    ASSERT_EQ(Demo(), demo);
    EXPECT_FALSE(demo->isVisible());
    EXPECT_EQ(TakeMarks(), QStringList());

    // The layout saved while the panel was open.
    ASSERT_TRUE(Panels().LoadNamedLayout(QStringLiteral("With Demo")));
    Settle();
    EXPECT_FALSE(demo->isVisible());
    EXPECT_EQ(TakeMarks(), QStringList());

    // A layout saved and loaded now.
    ASSERT_TRUE(Panels().SaveNamedLayout(QStringLiteral("After Demo")));
    EXPECT_FALSE(
        LayoutPanels(QStringLiteral("After Demo")).contains(QStringLiteral("ScriptDockDemo")));
    ASSERT_TRUE(Panels().LoadNamedLayout(QStringLiteral("After Demo")));
    Settle();
    EXPECT_FALSE(demo->isVisible());
    EXPECT_EQ(TakeMarks(), QStringList());

    // Shown and hidden directly.
    demo->show();
    demo->raise();
    Settle();
    demo->close();
    Settle();
    EXPECT_EQ(TakeMarks(), QStringList());
}

} // namespace
