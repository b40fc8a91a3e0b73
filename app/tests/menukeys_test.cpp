// The menu bar's access keys as a person uses them in the assembled window: every top-level menu
// and every entry of one menu has a key of its own, Alt with a menu's key opens that menu and no
// other, and the Keyboard Shortcuts dialog writes a key as the menus write it.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "commands/shortcutsdialog.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// The sub-menus the program fills as they open (recent files, windows ...): their entries are
// the user's names.
bool IsListMenu(const QMenu* Menu) {
    for (const TMenuLayoutItem& item : MainMenuLayout())
        if (item.Kind == TMenuLayoutItem::ikList && item.Name == Menu->objectName())
            return true;
    return false;
}

// Every entry of Menu with a text (separators and the entries the program lists as the menu
// opens left out) has a key no other entry of it has. A menu of more entries than letters may
// leave an entry without one, but only when every letter and digit of its text is another's
// key; a sub-menu always has one. Then its sub-menus the same way.
void CheckMenu(QMenu* Menu, const QString& Path, QStringList& Faults) {
    // Opened as a person opens it: entries added while the program runs are there then.
    Menu->popup(QPoint(10, 10));
    Menu->close();
    std::map<QChar, QString> taken;
    QList<QAction*> without;
    for (QAction* a : Menu->actions()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const QString where = Path + QStringLiteral(" > ") + a->text();
        const QChar key = MenuAccessKey(a->text());
        if (key.isNull())
            without << a;
        else if (!taken.emplace(key, a->text()).second)
            Faults << where + QStringLiteral(": '%1' also opens ").arg(key) + taken[key];
        if (a->menu() && key.isNull())
            Faults << where + QStringLiteral(": a sub-menu without an access key");
    }
    for (QAction* a : std::as_const(without))
        for (const QChar c : a->text())
            if (c.isLetterOrNumber() && !taken.count(c.toLower())) {
                Faults << Path + QStringLiteral(" > ") + a->text() +
                              QStringLiteral(": no access key, though '%1' is free").arg(c);
                break;
            }
    for (QAction* a : Menu->actions())
        if (QMenu* sub = a->menu(); sub && !IsListMenu(sub))
            CheckMenu(sub, Path + QStringLiteral(" > ") + a->text(), Faults);
}

// Each test leaves the keyboard where it found it: the scenarios after it type into the editor.
class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override { FFocus = QApplication::focusWidget(); }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QWidget* window = TLarkwell::MainForm();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        if (FFocus)
            FFocus->setFocus();
        QCoreApplication::processEvents();
    }
    QPointer<QWidget> FFocus;
};

QMenuBar* MenuBar() {
    return TLarkwell::MainForm()->menuBar();
}

// The property over the real menu bar: no top-level menu and no entry of one menu shares its
// access key with another, and none goes without one.
TEST_F(MenuKeys, EveryMenuAndEntryHasAKeyOfItsOwn) {
    QStringList faults;
    std::map<QChar, QString> taken;
    int menus = 0;
    for (QAction* a : MenuBar()->actions()) {
        if (!a->menu() || !a->isVisible())
            continue;
        ++menus;
        const QChar key = MenuAccessKey(a->text());
        if (key.isNull())
            faults << a->text() + QStringLiteral(": no access key");
        else if (!taken.emplace(key, a->text()).second)
            faults << a->text() + QStringLiteral(": '%1' also opens ").arg(key) + taken[key];
        CheckMenu(a->menu(), a->text(), faults);
    }
    EXPECT_GE(menus, 10);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Alt with each menu's key, pressed in the window, opens that menu alone; Alt+H opens the HTML
// menu and the Help menu has a key of its own.
TEST_F(MenuKeys, AltWithAMenusKeyOpensThatMenu) {
    QWidget* window = TLarkwell::MainForm();
    window->activateWindow();
    QMenu* help = nullptr;
    QMenu* html = nullptr;
    for (QAction* a : MenuBar()->actions()) {
        if (!a->menu() || !a->isVisible() || !a->isEnabled())
            continue;
        if (a->menu()->objectName() == QLatin1String("MenuHelp"))
            help = a->menu();
        if (a->menu()->objectName() == QLatin1String("MenuHTML"))
            html = a->menu();
        const QChar key = MenuAccessKey(a->text());
        ASSERT_FALSE(key.isNull()) << a->text().toStdString();
        SCOPED_TRACE(a->text().toStdString());
        QTest::keyClick(window, key.toUpper().toLatin1(), Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), a->menu(), 5000);
        QTest::keyClick(a->menu(), Qt::Key_Escape);
        QTest::keyClick(MenuBar(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, 5000);
    }
    ASSERT_NE(help, nullptr);
    ASSERT_NE(html, nullptr);
    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), html, 5000);
    QTest::keyClick(html, Qt::Key_Escape);
    QTest::keyClick(MenuBar(), Qt::Key_Escape);
    EXPECT_NE(MenuAccessKey(help->menuAction()->text()), u'h');
}

// The Keyboard Shortcuts dialog's list writes each key as the command's menu entry does:
// "Ctrl+Shift+S", not the stored "Shift+Ctrl+S".
TEST_F(MenuKeys, ShortcutsDialogWritesKeysAsTheMenus) {
    TfmShortcuts dialog(TLarkwell::MainForm());
    dialog.LoadShortcuts();
    int compared = 0;
    bool sawShiftCtrl = false;
    for (int i = 0; i < dialog.lvActions->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = dialog.lvActions->topLevelItem(i);
        QAction* action = nullptr;
        for (QAction* a : dialog.OnActions())
            if (a->objectName() == row->data(0, Qt::UserRole).toString())
                action = a;
        if (!action || action->shortcut().isEmpty())
            continue;
        ++compared;
        const QString menuText = action->shortcut().toString(QKeySequence::NativeText);
        EXPECT_EQ(row->text(1), menuText) << action->objectName().toStdString();
        sawShiftCtrl = sawShiftCtrl || menuText.contains(QLatin1String("Ctrl+Shift+"));
        EXPECT_FALSE(row->text(1).startsWith(QLatin1String("Shift+Ctrl")));
    }
    EXPECT_GE(compared, 50);
    EXPECT_TRUE(sawShiftCtrl) << "a command with Ctrl+Shift among the defaults";
}

} // namespace
