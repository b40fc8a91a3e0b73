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

    std::unique_ptr<TDataActions> Actions;
    TMainMenus Menus;
    std::unique_ptr<TpnOutput> Panel;
};
