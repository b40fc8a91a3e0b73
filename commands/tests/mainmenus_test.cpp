// The menu layout against the command table: every command has its place, every place names a
// command, and the menus built from it hold the table's own actions.
#include "commands/dataactions.h"
#include "commands/mainmenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

#include <gtest/gtest.h>

TEST(MainMenusTest, EveryCommandHasOnePlaceAndEveryPlaceNamesACommand) {
    TDataActions actions;
    QSet<QString> placed;
    for (const TMenuLayoutItem& item : MainMenuLayout()) {
        if (item.Kind != TMenuLayoutItem::ikAction)
            continue;
        EXPECT_NE(actions.Action(item.Name), nullptr) << item.Name.toStdString();
        placed.insert(item.Name);
    }
    for (QAction* a : actions.AllActions()) {
        const bool keyOnly = KeyOnlyActions().contains(a->objectName());
        EXPECT_NE(placed.contains(a->objectName()), keyOnly) << a->objectName().toStdString();
    }
    // Menus, sub-menus, lists and toolbars are found by their names: one name, one place.
    QSet<QString> containers;
    for (const TMenuLayoutItem& item : MainMenuLayout())
        if (item.Kind != TMenuLayoutItem::ikAction && item.Kind != TMenuLayoutItem::ikSeparator) {
            EXPECT_FALSE(item.Name.isEmpty()) << item.Caption.toStdString();
            EXPECT_FALSE(containers.contains(item.Name)) << item.Name.toStdString();
            containers.insert(item.Name);
        }
}

TEST(MainMenusTest, MenusHoldTheTablesActionsAndListsFillWhenTheyOpen) {
    TDataActions actions;
    QMainWindow window;
    int filled = 0;
    const TMainMenus menus =
        BuildMainMenus(window, actions, {{QStringLiteral("WindowList"), [&filled](QMenu* List) {
                                              ++filled;
                                              List->clear();
                                              List->addAction(QStringLiteral("a.php"));
                                          }}});
    ASSERT_NE(menus.Menu(QStringLiteral("MenuFile")), nullptr);
    EXPECT_EQ(window.menuBar()->actions().first()->menu(), menus.Menu(QStringLiteral("MenuFile")));
    // The File menu's Save is the table's ActFileSave itself, so its state shows there.
    QAction* save = actions.Action(QStringLiteral("ActFileSave"));
    EXPECT_TRUE(menus.Menu(QStringLiteral("MenuFile"))->actions().contains(save));
    // A sub-menu nested two deep: the PHP items under Script.
    QMenu* php = menus.Menu(QStringLiteral("MenuPHP"));
    ASSERT_NE(php, nullptr);
    EXPECT_TRUE(php->actions().contains(actions.Action(QStringLiteral("ActPHPTag"))));
    EXPECT_TRUE(menus.Menu(QStringLiteral("MenuScript"))->actions().contains(php->menuAction()));
    // A bookmark command stands in both bookmark menus.
    QAction* mark = actions.Action(QStringLiteral("Bookmark3Act"));
    EXPECT_TRUE(menus.Menu(QStringLiteral("MenuToggleBookmarks"))->actions().contains(mark));
    EXPECT_TRUE(menus.Menu(QStringLiteral("MenuGotoBookmarks"))->actions().contains(mark));
    // Lists: the one with a filler fills each time it opens; one without stays disabled.
    QMenu* windows = menus.Menu(QStringLiteral("WindowList"));
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(windows->isEnabled());
    emit windows->aboutToShow();
    emit windows->aboutToShow();
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(windows->actions().size(), 1);
    EXPECT_FALSE(menus.Menu(QStringLiteral("ListDoctype"))->isEnabled());
    // The standard toolbar shares the actions too.
    ASSERT_FALSE(menus.ToolBars.isEmpty());
    EXPECT_TRUE(menus.ToolBars.first()->actions().contains(save));
}

// Within one menu no two items read the same: each caption tells its item apart (the
// accelerator's "&" aside), so that a person can see which tool an item runs.
TEST(MainMenusTest, NoTwoItemsOfAMenuShareACaption) {
    TDataActions actions;
    QMainWindow window;
    BuildMainMenus(window, actions, {});
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        QSet<QString> seen;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const QString caption = QString(a->text()).remove(u'&');
            EXPECT_FALSE(seen.contains(caption))
                << menu->objectName().toStdString() << ": " << caption.toStdString();
            seen.insert(caption);
        }
    }
}
