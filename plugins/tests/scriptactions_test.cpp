// The plug-ins' commands in a sandboxed main window with the program's menus and command table:
// plug-ins load from folders with a real "plugin.ini" and "init.js", their commands appear in
// the Plugins menu (or a category's sub-menu), run their functions when the menu item or the key
// is used, and are greyed or gone as the plug-in is disabled or removed. Also the "Script"
// object's settings and properties, the "Actions" object and "PluginManager".
#include "plugins/tests/plugincommandsfixture.h"

#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "commands/shortcutrouter.h"
#include "commands/shortcuts.h"
#include "editor/view/easykeymap.h"
#include "foundation/datafiles.h"
#include "platform/qmdpiimagelist.h"
#include "platform/qmlistview.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "plugins/scriptactions.h"
#include "search/outputpanel.h"
#include "shell/statustexts.h"

#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

class PluginCommands : public TPluginCommandsFixture {
protected:
    void SetUp() override {
        TPluginCommandsFixture::SetUp();
        TQmDpiImageList::SetScreenPixelsPerInch(96);
    }
    void TearDown() override {
        UnloadAllPlugins();
        TQmDpiImageList::SetScreenPixelsPerInch(0);
        TPluginCommandsFixture::TearDown();
    }

    QMenu* PluginsMenu() const { return Menus.Menu(QStringLiteral("MenuPlugins")); }
    // The menu item of a command, anywhere under the Plugins menu.
    QAction* Item(const QString& Name) const {
        return PluginsMenu()->findChild<QAction*>(QStringLiteral("Cmd") + Name);
    }
    // Where the item stands: "Plugins" or the sub-menu's title, "" when there is none.
    QString ItemMenu(const QString& Name) const {
        QAction* item = Item(Name);
        if (!item)
            return QString();
        auto* menu = qobject_cast<QMenu*>(item->parent());
        if (!menu)
            return QStringLiteral("?");
        return menu == PluginsMenu() ? QStringLiteral("Plugins") : menu->title();
    }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Panel->lvOutput()->topLevelItemCount(); ++i)
            rows << Panel->lvOutput()->topLevelItem(i)->text(0);
        return rows;
    }
    int PluginActionCount() const {
        int n = 0;
        for (const QAction* a : Actions->AllActions())
            n += a->objectName().startsWith(QLatin1String("ActPlugin"));
        return n;
    }
};

QByteArray Png(int Size) {
    QImage image(Size, Size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The action names and where the commands go, from a plug-in named "Demo X".
TEST_F(PluginCommands, NamesAndPlacesOfRegisteredCommands) {
    TPluginScript* ps = Load(QStringLiteral("Demo X"), "function Go(Sender) { }\n");
    ASSERT_TRUE(ps);
    const int before = PluginActionCount();
    const struct {
        const char* Call;
        const char* Name;
        const char* Menu;
    } table[] = {
        {"Script.RegisterAction('My Tools', '', '', 'Go')", "", ""},
        {"Script.RegisterAction('My Tools', 'Do it!', '', '')", "", ""},
        {"Script.RegisterAction('My Tools', 'Do it!', '', 'Go')",
         "ActPluginDemo_X__My_Tools__Do_it_", "My Tools"},
        {"Script.RegisterAction('', 'Do it!', '', 'Go')", "ActPluginDemo_X____Do_it_", "Plugins"},
        {"Script.RegisterDocumentAction('My Tools', 'Äpfel & mehr', '', 'Go')",
         "ActPluginDemo_X__My_Tools___pfel___mehr", "My Tools"},
    };
    for (const auto& c : table) {
        const QString name = Eval(ps, QString::fromUtf8(c.Call));
        EXPECT_EQ(name, QLatin1String(c.Name)) << c.Call;
        EXPECT_EQ(ItemMenu(name), QLatin1String(c.Menu)) << c.Call;
        if (!name.isEmpty()) {
            EXPECT_TRUE(Actions->Action(name)) << c.Call;
        }
    }
    EXPECT_EQ(PluginActionCount(), before + 3);
    // The category's sub-menu is named after it, once.
    EXPECT_EQ(
        PluginsMenu()->findChildren<QMenu*>(QStringLiteral("CmdPluginCategory__My_Tools")).size(),
        1);
    EXPECT_EQ(Eval(ps, QStringLiteral("Script.RegisteredMenuActions.join()")),
              QStringLiteral("ActPluginDemo_X__My_Tools__Do_it_,ActPluginDemo_X____Do_it_,"
                             "ActPluginDemo_X__My_Tools___pfel___mehr"));
    // A document command is greyed while no document is open.
    EXPECT_FALSE(
        Actions->Action(QStringLiteral("ActPluginDemo_X__My_Tools___pfel___mehr"))->isEnabled());
    EXPECT_TRUE(Actions->Action(QStringLiteral("ActPluginDemo_X____Do_it_"))->isEnabled());
}

// The menu item and the key run the script's function, which edits the active document.
TEST_F(PluginCommands, MenuItemAndKeyRunTheFunction) {
    auto* router = new TShortcutRouter(Window.get(), Window.get());
    qApp->installEventFilter(router);
    TChildForm* f = Open(QStringLiteral("a.txt"), QStringLiteral("abc"));
    f->FlagNotYetActuallyVisible = false;
    Settle();
    TPluginScript* ps = Load(QStringLiteral("Upper"),
                             "var senders = [];\n"
                             "function Upper(Sender) {\n"
                             "    senders.push(Sender.objectName);\n"
                             "    Editor.Text = Editor.Text.toUpperCase() + '!';\n"
                             "}\n"
                             "Script.RegisterDocumentAction('Text', 'Upper case', 'Ctrl+Alt+U',"
                             " 'Upper');\n");
    ASSERT_TRUE(ps);
    const QString name = QStringLiteral("ActPluginUpper__Text__Upper_case");
    QAction* item = Item(name);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("Upper case"));
    EXPECT_EQ(ItemMenu(name), QStringLiteral("Text"));
    item->trigger();
    EXPECT_EQ(Eval(ps, QStringLiteral("Editor.Text")), QStringLiteral("ABC!"));
    EXPECT_EQ(Eval(ps, QStringLiteral("senders.join()")), name);

    f->Editor()->setFocus();
    QTest::keyClick(f->Editor(), Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Eval(ps, QStringLiteral("Editor.Text")), QStringLiteral("ABC!!"));
    qApp->removeEventFilter(router);
}

// Registering the same plug-in's category and caption again keeps one command, bound to the
// second function; another caption or plug-in whose name comes out the same gets its own.
TEST_F(PluginCommands, SameCommandReplacedCollidingNamesKept) {
    TPluginScript* one = Load(QStringLiteral("Demo X"), "var ran = [];\n"
                                                        "function A() { ran.push('A'); }\n"
                                                        "function B() { ran.push('B'); }\n"
                                                        "function Q() { ran.push('Q'); }\n");
    TPluginScript* two =
        Load(QStringLiteral("Demo-X"), "var ran = [];\n"
                                       "function Other() { ran.push('Other'); }\n");
    ASSERT_TRUE(one && two);
    const QString base = QStringLiteral("ActPluginDemo_X__Tools__Do_it_");
    const struct {
        TPluginScript* PS;
        const char* Call;
        const char* Name;
        int Commands;
    } steps[] = {
        {one, "Script.RegisterAction('Tools', 'Do it!', '', 'A')", "", 1},
        {one, "Script.RegisterAction('Tools', 'Do it!', '', 'B')", "", 1},
        {one, "Script.RegisterAction('Tools', 'Do it?', '', 'Q')", "_2", 2},
        {two, "Script.RegisterAction('Tools', 'Do it!', '', 'Other')", "_3", 3},
        {one, "Script.RegisterAction('Tools', 'Do it?', '', 'Q')", "_2", 3},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Eval(s.PS, QString::fromLatin1(s.Call)), base + QLatin1String(s.Name)) << s.Call;
        EXPECT_EQ(PluginActionCount(), s.Commands) << s.Call;
    }
    for (const char* suffix : {"", "_2", "_3"}) {
        ASSERT_TRUE(Item(base + QLatin1String(suffix))) << suffix;
        Item(base + QLatin1String(suffix))->trigger();
    }
    EXPECT_EQ(Eval(one, QStringLiteral("ran.join()")), QStringLiteral("B,Q"));
    EXPECT_EQ(Eval(two, QStringLiteral("ran.join()")), QStringLiteral("Other"));
    EXPECT_EQ(Actions->Action(base + QStringLiteral("_2"))->text(), QStringLiteral("Do it?"));
    EXPECT_EQ(Eval(one, QStringLiteral("Script.RegisteredMenuActions.join()")),
              base + u',' + base + QStringLiteral("_2"));
    EXPECT_EQ(PluginsMenu()
                  ->findChild<QMenu*>(QStringLiteral("CmdPluginCategory__Tools"))
                  ->actions()
                  .size(),
              3);
}

// A command's function may register its command again (to bind another function) while it runs,
// from the menu item or through Actions.Execute.
TEST_F(PluginCommands, ACommandRegisteringItselfWhileRunning) {
    TPluginScript* ps = Load(QStringLiteral("Toggle"),
                             "var ran = [];\n"
                             "function On() { ran.push('on');"
                             " Script.RegisterAction('', 'Switch', '', 'Off'); }\n"
                             "function Off() { ran.push('off');"
                             " Script.RegisterAction('', 'Switch', '', 'On'); }\n"
                             "var name = Script.RegisterAction('', 'Switch', '', 'On');\n");
    ASSERT_TRUE(ps);
    const QString name = QStringLiteral("ActPluginToggle____Switch");
    Item(name)->trigger();
    Settle();
    ASSERT_TRUE(Item(name));
    Item(name)->trigger();
    Settle();
    EXPECT_EQ(Eval(ps, QStringLiteral("Actions.Execute(name); ran.join()")),
              QStringLiteral("on,off,on"));
    Settle();
    EXPECT_EQ(PluginActionCount(), 1);
    EXPECT_EQ(Eval(ps, QStringLiteral("Script.RegisteredMenuActions.join()")), name);
}

// A command whose function is missing, or whose function throws, reports in the Output panel;
// an editing group the function opened is closed.
TEST_F(PluginCommands, FailingCommandsReportAndCloseEditing) {
    TChildForm* f = Open(QStringLiteral("b.txt"), QStringLiteral("one"));
    f->FlagNotYetActuallyVisible = false;
    Settle();
    TPluginScript* ps =
        Load(QStringLiteral("Faulty"), "function Half() {\n"
                                       "    Editor.BeginEditing();\n"
                                       "    Editor.Text = 'two';\n"
                                       "    throw new Error('boom');\n"
                                       "}\n"
                                       "Script.RegisterAction('', 'Missing', '', 'Nowhere');\n"
                                       "Script.RegisterAction('', 'Half', '', 'Half');\n"
                                       "var Late = function () { Script.Message('late ran'); };\n"
                                       "Script.RegisterAction('', 'Late', '', 'Late');\n");
    ASSERT_TRUE(ps);
    Item(QStringLiteral("ActPluginFaulty____Missing"))->trigger();
    Item(QStringLiteral("ActPluginFaulty____Half"))->trigger();
    EXPECT_EQ(Rows(), QStringList({
                          QStringLiteral("Plugin \"Faulty\": The command \"Missing\" cannot run: "
                                         "the script has no function \"Nowhere\"."),
                          QStringLiteral("Plugin \"Faulty\": Line 4: boom"),
                      }));
    EXPECT_EQ(Eval(ps, QStringLiteral("Editor.IsEditing")), QStringLiteral("false"));
    EXPECT_EQ(Eval(ps, QStringLiteral("Editor.Text")), QStringLiteral("two"));
    // The change made before the error undoes as one step.
    f->Editor()->Undo();
    EXPECT_EQ(Eval(ps, QStringLiteral("Editor.Text")), QStringLiteral("one"));
    // A function assigned after the registration is found when the command runs (its message
    // comes after the errors, which stay).
    Item(QStringLiteral("ActPluginFaulty____Late"))->trigger();
    EXPECT_EQ(Rows().value(Rows().size() - 1), QStringLiteral("late ran"));
    EXPECT_EQ(Rows().size(), 3);
}

// SetIcon: a picture of 16, 24 or 32 pixels from a TBitmap, a file or a data address; any other
// size raises the size error naming the size of the present display scale.
TEST_F(PluginCommands, SetIconSizes) {
    const QString folder = FolderOf(QStringLiteral("Icons"));
    TPluginScript* ps = Load(QStringLiteral("Icons"),
                             "function Go() { }\n"
                             "var name = Script.RegisterAction('', 'Pic', '', 'Go');\n"
                             "function Set(icon) {\n"
                             "    try { Actions.SetIcon(name, icon); return 'ok'; }\n"
                             "    catch (e) { return e.message; }\n"
                             "}\n"
                             "function Bmp(file) {\n"
                             "    var b = TBitmap.Create(); LoadFileToBitmap(file, b); return b;\n"
                             "}\n",
                             {{QStringLiteral("16.png"), Png(16)},
                              {QStringLiteral("20.png"), Png(20)},
                              {QStringLiteral("24.png"), Png(24)},
                              {QStringLiteral("32.png"), Png(32)}});
    ASSERT_TRUE(ps);
    QAction* a = Actions->Action(QStringLiteral("ActPluginIcons____Pic"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->icon().isNull());
    const QString dataUrl =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png(24).toBase64());
    const struct {
        int Ppi;
        QString Icon;
        const char* Result;
    } table[] = {
        {96, QStringLiteral("Bmp(Script.Path + '16.png')"), "ok"},
        {96, QStringLiteral("Script.Path + '32.png'"), "ok"},
        {96, u'\'' + dataUrl + u'\'', "ok"},
        {96, QStringLiteral("Bmp(Script.Path + '20.png')"),
         "Invalid action icon size, expected 16x16"},
        {96, QStringLiteral("TBitmap.Create()"), "Invalid action icon size, expected 16x16"},
        {192, QStringLiteral("Script.Path + '20.png'"), "Invalid action icon size, expected 32x32"},
        {144, QStringLiteral("'data:image/png;base64,AAAA'"),
         "Invalid action icon size, expected 24x24"},
    };
    for (const auto& c : table) {
        TQmDpiImageList::SetScreenPixelsPerInch(c.Ppi);
        EXPECT_EQ(Eval(ps, QStringLiteral("Set(%1)").arg(c.Icon)), QLatin1String(c.Result))
            << c.Icon.left(60).toStdString();
    }
    // Each size is one picture of the icon; the menu item shows it.
    QList<int> sizes;
    for (const QSize& s : a->icon().availableSizes())
        sizes << s.width();
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, QList<int>({16, 24, 32}));
    EXPECT_FALSE(Item(a->objectName())->icon().isNull());
    EXPECT_GE(ActionImageIndex(a), 0);
    // An unknown action is left alone without an error.
    EXPECT_EQ(Eval(ps, QStringLiteral("Set(TBitmap.Create(), 'x') && Actions.SetIcon('ActNone',"
                                      " TBitmap.Create()) === undefined")),
              QStringLiteral("true"));
    (void)folder;
}

// ReadSetting and WriteSetting work on [Values] of "properties.ini", written at once; without
// the file nothing is stored.
TEST_F(PluginCommands, SettingsInPropertiesIni) {
    TPluginScript* without = Load(QStringLiteral("Plain"), "\n");
    TPluginScript* with = Load(
        QStringLiteral("Configured"), "\n",
        {{QStringLiteral("properties.ini"), "[Values]\ncolor=red\n[Options]\ncolor=Colour\n"}});
    ASSERT_TRUE(without && with);
    EXPECT_EQ(Eval(without, QStringLiteral("Script.WriteSetting('a', '1'); "
                                           "Script.ReadSetting('a', 'default')")),
              QStringLiteral("default"));
    EXPECT_FALSE(
        QFileInfo::exists(FolderOf(QStringLiteral("Plain")) + QStringLiteral("properties.ini")));

    const QString ini = FolderOf(QStringLiteral("Configured")) + QStringLiteral("properties.ini");
    const struct {
        const char* Source;
        const char* Result;
    } table[] = {
        {"Script.ReadSetting('color', 'blue')", "red"},
        {"Script.ReadSetting('size', '12')", "12"},
        {"Script.ReadSetting('size')", ""},
        {"Script.WriteSetting('size', '14'); Script.ReadSetting('size', '12')", "14"},
    };
    for (const auto& c : table)
        EXPECT_EQ(Eval(with, QString::fromLatin1(c.Source)), QLatin1String(c.Result)) << c.Source;
    // On disk at once, the other sections kept.
    EXPECT_EQ(TMemDataFile(ini).ReadString(QStringLiteral("Values"), QStringLiteral("size")),
              QStringLiteral("14"));
    EXPECT_EQ(TMemDataFile(ini).ReadString(QStringLiteral("Options"), QStringLiteral("color")),
              QStringLiteral("Colour"));
    // A change Plugin Properties saved is read at once, and a later WriteSetting of another key
    // does not write the older values back.
    {
        TMemDataFile file(ini);
        file.WriteString(QStringLiteral("Values"), QStringLiteral("color"),
                         QStringLiteral("green"));
        file.UpdateFile();
    }
    EXPECT_EQ(Eval(with, QStringLiteral("Script.ReadSetting('color', '')")),
              QStringLiteral("green"));
    {
        TMemDataFile file(ini);
        file.WriteString(QStringLiteral("Values"), QStringLiteral("color"), QStringLiteral("blue"));
        file.UpdateFile();
    }
    Eval(with, QStringLiteral("Script.WriteSetting('size', '16')"));
    EXPECT_EQ(TMemDataFile(ini).ReadString(QStringLiteral("Values"), QStringLiteral("color")),
              QStringLiteral("blue"));
    with->ResetSettingsCache();
    EXPECT_EQ(Eval(with, QStringLiteral("Script.ReadSetting('color', '') + "
                                        "Script.ReadSetting('size', '')")),
              QStringLiteral("blue16"));
    // The file gone: nothing is stored any more.
    QFile::remove(ini);
    EXPECT_EQ(Eval(with, QStringLiteral("Script.WriteSetting('size', '18'); "
                                        "Script.ReadSetting('size', 'none')")),
              QStringLiteral("none"));
    EXPECT_FALSE(QFileInfo::exists(ini));
}

// The "Script" object's properties.
TEST_F(PluginCommands, ScriptProperties) {
    TPluginScript* ps = Load(QStringLiteral("Props"), "\n");
    ASSERT_TRUE(ps);
    EXPECT_EQ(Eval(ps, QStringLiteral("Script.Status = 'Working'; Script.Status")),
              QStringLiteral("Working"));
    EXPECT_EQ(GetStatusText(), QStringLiteral("Working"));
    EXPECT_EQ(Eval(ps, QStringLiteral("Script.Path == Script.GetPath()")), QStringLiteral("true"));
    EXPECT_TRUE(Eval(ps, QStringLiteral("Script.Path")).endsWith(QStringLiteral("/Props/")));
    TQmDpiImageList::SetScreenPixelsPerInch(144);
    EXPECT_EQ(Eval(ps, QStringLiteral("Script.DpiScale")), QStringLiteral("1.5"));
    EXPECT_EQ(Eval(ps, QStringLiteral("typeof Script.IsDarkTheme")), QStringLiteral("boolean"));
    EXPECT_EQ(Eval(ps, QStringLiteral("Script.RegisteredMenuActions.length")), QStringLiteral("0"));
}

// The "Actions" object on the program's command table.
TEST_F(PluginCommands, ActionsObject) {
    TPluginScript* ps = Load(QStringLiteral("Act"),
                             "var runs = 0;\n"
                             "function Run() { runs++; }\n"
                             "var mine = Script.RegisterAction('', '&Run it', '', 'Run');\n");
    ASSERT_TRUE(ps);
    const QString first = Actions->AllActions().first()->objectName();
    const struct {
        const char* Source;
        QString Result;
    } table[] = {
        {"Actions.List().indexOf(mine) >= 0", QStringLiteral("true")},
        {"Actions.List()[0]", first},
        {"Actions.List().every(function (n) { return n.indexOf('Act') == 0; })",
         QStringLiteral("true")},
        {"Actions.GetCaption(mine)", QStringLiteral("Run it")},
        {"Actions.GetCaption('ActNoSuch') + Actions.IsEnabled('ActNoSuch') + "
         "Actions.IsChecked('ActNoSuch')",
         QStringLiteral("falsefalse")},
        {"Actions.SetChecked('ActNoSuch', true); Actions.SetEnabled('ActNoSuch', true); "
         "Actions.Execute('ActNoSuch'); 1",
         QStringLiteral("1")},
        {"Actions.Execute(mine); runs", QStringLiteral("1")},
        {"Actions.SetEnabled(mine, false); Actions.Execute(mine); [Actions.IsEnabled(mine), runs]",
         QStringLiteral("false,1")},
        {"Actions.SetEnabled(mine, true); Actions.Execute(mine); runs", QStringLiteral("2")},
        {"Actions.SetChecked(mine, true); Actions.IsChecked(mine)", QStringLiteral("true")},
    };
    for (const auto& c : table)
        EXPECT_EQ(Eval(ps, QString::fromLatin1(c.Source)), c.Result) << c.Source;
    // The menu item follows: checkable and checked.
    const QString mine = Eval(ps, QStringLiteral("mine"));
    EXPECT_EQ(mine, QStringLiteral("ActPluginAct_____Run_it"));
    ASSERT_TRUE(Item(mine));
    EXPECT_TRUE(Item(mine)->isCheckable());
    EXPECT_TRUE(Item(mine)->isChecked());

    // A command that toggles its own check: each use flips it once.
    Eval(ps, QStringLiteral("function Toggle() { Actions.SetChecked(sw, !Actions.IsChecked(sw)); }"
                            "var sw = Script.RegisterAction('', 'Switch', '', 'Toggle');"));
    const QString sw = Eval(ps, QStringLiteral("sw"));
    for (const bool expected : {true, false, true}) {
        Item(sw)->trigger();
        EXPECT_EQ(Actions->Action(sw)->isChecked(), expected);
        EXPECT_EQ(Item(sw)->isChecked(), expected);
    }
}

// Disabling greys the commands (also when a document opens), enabling again brings them back
// as one command each; removing the plug-in takes them and their sub-menu away; the program's
// end leaves none behind.
TEST_F(PluginCommands, CommandsFollowThePluginsLifecycle) {
    const QByteArray script = "var runs = 0; function Go() { runs++; }\n"
                              "Script.RegisterDocumentAction('Life', 'Go', '', 'Go');\n"
                              "Script.RegisterAction('', 'Free', '', 'Go');\n";
    TPluginScript* ps = Load(QStringLiteral("Cycle"), script);
    ASSERT_TRUE(ps);
    const QString doc = QStringLiteral("ActPluginCycle__Life__Go");
    const QString free = QStringLiteral("ActPluginCycle____Free");
    UnloadPlugin(ps, true, false, false);
    ASSERT_FALSE(Script(QStringLiteral("Cycle")));
    EXPECT_EQ(PluginActionNames(QStringLiteral("Cycle")), QStringList({doc, free}));
    for (const QString& name : {doc, free}) {
        ASSERT_TRUE(Item(name)) << name.toStdString();
        EXPECT_FALSE(Item(name)->isEnabled()) << name.toStdString();
    }
    Open(QStringLiteral("c.txt"), QStringLiteral("x"));
    Actions->EnableActions();
    EXPECT_FALSE(Actions->Action(doc)->isEnabled());
    Item(free)->trigger(); // nothing to call: no crash

    ASSERT_TRUE(LoadPlugin(FolderOf(QStringLiteral("Cycle")), true, true));
    ps = Script(QStringLiteral("Cycle"));
    ASSERT_TRUE(ps);
    EXPECT_EQ(PluginActionCount(), 2);
    EXPECT_TRUE(Item(doc)->isEnabled());
    Item(doc)->trigger();
    EXPECT_EQ(Eval(ps, QStringLiteral("runs")), QStringLiteral("1"));

    // Disabled, then removed from the list (the Plugins dialog's Remove of a disabled one).
    UnloadPlugin(ps, true, false, false);
    RemovePluginInfo(PluginInfos()[size_t(FindPluginInfo(QStringLiteral("Cycle")))], false);
    EXPECT_EQ(PluginActionCount(), 0);
    EXPECT_FALSE(Item(doc));
    EXPECT_FALSE(PluginsMenu()->findChild<QMenu*>(QStringLiteral("CmdPluginCategory__Life")));

    // Uninstalled while loaded.
    ps = Load(QStringLiteral("Cycle"), script);
    ASSERT_TRUE(ps);
    EXPECT_EQ(PluginActionCount(), 2);
    UnloadPlugin(ps, false, true, true);
    EXPECT_EQ(PluginActionCount(), 0);
    EXPECT_FALSE(Item(free));
    EXPECT_TRUE(PluginActionNames().isEmpty());

    // The program's end.
    Load(QStringLiteral("End"), "function Go() { }\nScript.RegisterAction('', 'Go', '', 'Go');\n");
    EXPECT_EQ(PluginActionCount(), 1);
    UnloadAllPlugins();
    EXPECT_EQ(PluginActionCount(), 0);
    EXPECT_TRUE(PluginActionNames().isEmpty());
}

// "keyboard.ini", read before the plug-ins load, decides a plug-in command's key over the one
// it asks for; a key another command has is not taken.
TEST_F(PluginCommands, KeysFromKeyboardIniAndTakenKeys) {
    WriteFile(Box.Path(QStringLiteral("keyboard.ini")),
              "[Shortcuts]\nActPluginKeys____Stored=Ctrl+Alt+K\n");
    TPluginScript* ps =
        Load(QStringLiteral("Keys"), "function Go() { }\n"
                                     "Script.RegisterAction('', 'Stored', 'Ctrl+Alt+J', 'Go');\n"
                                     "Script.RegisterAction('', 'Asked', 'Ctrl+Alt+L', 'Go');\n"
                                     "Script.RegisterAction('', 'Taken', 'Ctrl+Alt+L', 'Go');\n");
    ASSERT_TRUE(ps);
    const struct {
        const char* Name;
        const char* Key;
    } table[] = {
        {"ActPluginKeys____Stored", "Ctrl+Alt+K"},
        {"ActPluginKeys____Asked", "Ctrl+Alt+L"},
        {"ActPluginKeys____Taken", ""},
    };
    for (const auto& c : table) {
        QAction* a = Actions->Action(QLatin1String(c.Name));
        ASSERT_TRUE(a) << c.Name;
        EXPECT_EQ(ShortCutMenuText(ActionShortCut(a)), QLatin1String(c.Key)) << c.Name;
    }

    // The Keyboard Shortcuts dialog's file: "Asked" loses its key, "Taken" gets one; the next
    // loading of the plug-in (a restart) keeps both, and "Stored" keeps the stored key.
    const QString asked = QStringLiteral("ActPluginKeys____Asked");
    const QString taken = QStringLiteral("ActPluginKeys____Taken");
    WriteKeyboardShortcuts(Actions->AllActions(), [&](QAction* a) -> quint16 {
        if (a->objectName() == asked)
            return 0;
        if (a->objectName() == taken)
            return EasyTextToShortCut(QStringLiteral("Ctrl+Alt+T"));
        return ActionShortCut(a);
    });
    UnloadPlugin(ps, false, false, false);
    EXPECT_FALSE(Actions->Action(asked));
    ASSERT_TRUE(LoadPlugin(FolderOf(QStringLiteral("Keys")), false, true));
    const struct {
        QString Name;
        const char* Key;
    } after[] = {
        {QStringLiteral("ActPluginKeys____Stored"), "Ctrl+Alt+K"},
        {asked, ""},
        {taken, "Ctrl+Alt+T"},
    };
    for (const auto& c : after) {
        QAction* a = Actions->Action(c.Name);
        ASSERT_TRUE(a) << c.Name.toStdString();
        EXPECT_EQ(ShortCutMenuText(ActionShortCut(a)), QLatin1String(c.Key))
            << c.Name.toStdString();
    }
}

// Commands registered before the main window has its menus are put into the Plugins menu
// afterwards.
TEST_F(PluginCommands, CommandsRegisteredBeforeTheMenusArePlacedLater) {
    delete PluginsMenu();
    Menus.Menus.remove(QStringLiteral("MenuPlugins"));
    TPluginScript* ps =
        Load(QStringLiteral("Early"), "var runs = 0; function Go() { runs++; }\n"
                                      "Script.RegisterAction('Cat', 'Go', '', 'Go');\n");
    ASSERT_TRUE(ps);
    const QString name = QStringLiteral("ActPluginEarly__Cat__Go");
    QPointer<QAction> action = Actions->Action(name);
    ASSERT_TRUE(action);
    // A toolbar the person customised shows the command already: it keeps its button.
    auto* bar = Window->addToolBar(QStringLiteral("Mine"));
    bar->addAction(action);
    auto* menu = Window->menuBar()->addMenu(QStringLiteral("Plugins"));
    menu->setObjectName(QStringLiteral("MenuPlugins"));
    Menus.Menus.insert(QStringLiteral("MenuPlugins"), menu);
    PlacePluginActions();
    ASSERT_TRUE(Item(name));
    EXPECT_EQ(ItemMenu(name), QStringLiteral("Cat"));
    EXPECT_EQ(Actions->Action(name), action.data());
    EXPECT_TRUE(bar->actions().contains(action.data()));
    Item(name)->trigger();
    EXPECT_EQ(Eval(ps, QStringLiteral("runs")), QStringLiteral("1"));
    // The item follows the action and goes with the plug-in.
    action->setEnabled(false);
    EXPECT_FALSE(Item(name)->isEnabled());
    PlacePluginActions();
    EXPECT_EQ(PluginsMenu()->findChildren<QAction*>(QStringLiteral("Cmd") + name).size(), 1);
    UnloadPlugin(ps, false, true, false);
    EXPECT_FALSE(Item(name));
    EXPECT_FALSE(action);
}

// PluginManager disables and enables another plug-in as the Plugins dialog does, without
// asking: its commands are greyed, then back; a plug-in disabling itself goes once its call
// has returned.
TEST_F(PluginCommands, PluginManagerDisablesAndEnables) {
    TPluginScript* boss =
        Load(QStringLiteral("Boss"), "function Off() { PluginManager.DisablePlugin('Worker'); }\n"
                                     "function On() { PluginManager.EnablePlugin('Worker'); }\n"
                                     "function Self() { PluginManager.DisablePlugin('Boss');"
                                     " Script.Message('still here'); }\n"
                                     "Script.RegisterAction('', 'Self', '', 'Self');\n");
    TPluginScript* worker =
        Load(QStringLiteral("Worker"), "function Go() { }\n"
                                       "Script.RegisterAction('', 'Go', '', 'Go');\n");
    ASSERT_TRUE(boss && worker);
    const QString go = QStringLiteral("ActPluginWorker____Go");
    Eval(boss, QStringLiteral("Off()"));
    Settle();
    EXPECT_FALSE(Script(QStringLiteral("Worker")));
    ASSERT_TRUE(Item(go));
    EXPECT_FALSE(Item(go)->isEnabled());
    EXPECT_TRUE(Asked.isEmpty());
    Eval(boss, QStringLiteral("On()"));
    Settle();
    ASSERT_TRUE(Script(QStringLiteral("Worker")));
    EXPECT_TRUE(Item(go)->isEnabled());
    EXPECT_EQ(PluginActionCount(), 2);

    Item(QStringLiteral("ActPluginBoss____Self"))->trigger();
    EXPECT_EQ(Rows(), QStringList({QStringLiteral("still here")}));
    Settle();
    EXPECT_FALSE(Script(QStringLiteral("Boss")));
    EXPECT_FALSE(Item(QStringLiteral("ActPluginBoss____Self"))->isEnabled());
}
