#pragma once
// A sandboxed main window with the program's menus and command table, the keys of a private
// "keyboard.ini" and an Output panel: what plug-ins' commands need. Every plug-in is unloaded
// when the test ends.
#include "documents/tests/documenttesting.h"

#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "commands/shortcuts.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "search/outputpanel.h"

#include <QJSValue>

#include <map>
#include <memory>

class TPluginCommandsFixture : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Actions = std::make_unique<TDataActions>();
        Menus = BuildMainMenus(*Window, *Actions, {});
        BindShortcutsToCommandTable(*Actions);
        SetKeyboardFileName(Box.Path(QStringLiteral("keyboard.ini")));
        Panel = std::make_unique<TpnOutput>();
        SetPluginsAppReady(true);
    }
    void TearDown() override {
        UnloadAllPlugins();
        Panel.reset();
        SetKeyboardFileName(QString());
        ClearKBShortcutList();
        CloseAll();
        DocumentTest::TearDown();
        Actions.reset();
    }

    // A plug-in folder with its manifest and "init.js" (and further files), loaded.
    TPluginScript* Load(const QString& Name, const QByteArray& Source,
                        const std::map<QString, QByteArray>& Files = {}) {
        const QString folder = FolderOf(Name);
        WriteFile(folder + QStringLiteral("plugin.ini"),
                  "[Quillmere Larkwell Plugin]\nname=" + Name.toUtf8() +
                      "\nversion=1.0\nenabled=1\n");
        WriteFile(folder + QStringLiteral("init.js"), Source);
        for (const auto& [file, bytes] : Files)
            WriteFile(folder + file, bytes);
        EXPECT_TRUE(LoadPlugin(folder, false, true)) << Name.toStdString();
        return Script(Name);
    }
    QString FolderOf(const QString& Name) const {
        return Box.Path(QStringLiteral("plugins/") + QString(Name).replace(u' ', u'_') + u'/');
    }
    static TPluginScript* Script(const QString& Name) {
        const int i = FindPluginInfo(Name);
        return i < 0 ? nullptr : PluginInfos()[size_t(i)].PS;
    }
    // The script's value as text; an error fails the test.
    static QString Eval(TPluginScript* PS, const QString& Source) {
        const QJSValue v = PS->Engine().evaluate(Source);
        EXPECT_FALSE(v.isError()) << Source.toStdString() << " -> " << v.toString().toStdString();
        return v.toString();
    }

    std::unique_ptr<TDataActions> Actions;
    TMainMenus Menus;
    std::unique_ptr<TpnOutput> Panel;
};
