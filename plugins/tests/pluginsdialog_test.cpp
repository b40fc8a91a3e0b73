// The Plugins dialog offscreen on plug-in folders written for each test: what the buttons offer
// for each kind of row, the About text, Disable asking from its button and not from the
// PluginManager's call, Enable firing "enabled" then "ready", Remove deleting the folder,
// Options opening Plugin Properties with the plug-in reading the saved values, Shortcuts...
// starting on the plug-in's first command with the key given there kept when the plug-in loads
// again, and the gallery address.
#include "plugins/tests/plugincommandsfixture.h"

#include "commands/dataactions.h"
#include "commands/mainmenus.h"
#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/userprompts.h"
#include "editor/view/easykeymap.h"
#include "foundation/datafiles.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginproperties.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsdialog.h"
#include "search/outputpanel.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Keeps every signal the plug-in gets in the global "log", in order.
const QByteArray LoggingScript = "var log = [];\n"
                                 "function Note(S) { return function () { log.push(S); }; }\n"
                                 "var Enabled = Note(\"enabled\"), Ready = Note(\"ready\");\n"
                                 "var Disabled = Note(\"disabled\");\n"
                                 "Script.ConnectSignal(\"enabled\", \"Enabled\");\n"
                                 "Script.ConnectSignal(\"ready\", \"Ready\");\n"
                                 "Script.ConnectSignal(\"disabled\", \"Disabled\");\n";

class PluginsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FOldAsk = UserPrompts().Ask;
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Asked << Caption + QStringLiteral(" | ") + Text;
            return Answer;
        };
    }
    void TearDown() override {
        UserPrompts().Ask = FOldAsk;
        UserPrompts().Exec = nullptr;
        UnloadAllPlugins();
    }

    // A plug-in folder; loaded (listed, and running when Enabled).
    QString AddPlugin(const QString& Folder, const QString& Name, bool Enabled,
                      const QByteArray& Extra = QByteArray(), bool Options = false) {
        const QString dir = FDir.path() + QLatin1Char('/') + Folder + QLatin1Char('/');
        WriteFile(dir + QStringLiteral("plugin.ini"),
                  "[Quillmere Larkwell Plugin]\nname=" + Name.toUtf8() +
                      "\nenabled=" + (Enabled ? "1" : "0") + "\n" + Extra);
        WriteFile(dir + QStringLiteral("init.js"), LoggingScript);
        if (Options)
            WriteFile(dir + QStringLiteral("properties.ini"), "[Properties]\na=string\n");
        LoadPlugin(dir, false, true);
        return dir;
    }

    static QStringList Log(const QString& Name) {
        const int i = FindPluginInfo(Name);
        if (i < 0 || !PluginInfos()[size_t(i)].PS)
            return {QStringLiteral("<not loaded>")};
        const QJSValue log =
            PluginInfos()[size_t(i)].PS->Engine().globalObject().property(QStringLiteral("log"));
        return log.toVariant().toStringList();
    }

    static QString ManifestEnabled(const QString& Dir) {
        return TMemDataFile(Dir + QStringLiteral("plugin.ini"))
            .ReadString(QStringLiteral("Quillmere Larkwell Plugin"), QStringLiteral("enabled"));
    }

    QTemporaryDir FDir;
    QStringList Asked;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    decltype(UserPrompts().Ask) FOldAsk;
};

// What each button offers for each kind of row, and the silver of a disabled row.
TEST_F(PluginsDialogTest, ButtonStatesFollowTheSelection) {
    AddPlugin(QStringLiteral("a"), QStringLiteral("With options"), true, {}, true);
    AddPlugin(QStringLiteral("b"), QStringLiteral("Plain"), true);
    AddPlugin(QStringLiteral("c"), QStringLiteral("Switched off"), false, {}, true);
    TfmPlugins dialog;
    ASSERT_EQ(dialog.PluginList->topLevelItemCount(), 3);
    struct TCase {
        const char* Select; // none for no selection
        bool Options, Disable, DisableShown, Enable, EnableShown, RemoveAbout;
    };
    const TCase cases[] = {
        {nullptr, false, false, true, false, false, false},
        {"With options", true, true, true, false, false, true},
        {"Plain", false, true, true, false, false, true},
        {"Switched off", true, false, false, true, true, true},
        {nullptr, false, false, true, false, false, false},
    };
    for (const TCase& c : cases) {
        if (c.Select)
            dialog.SelectByName(QLatin1String(c.Select));
        else
            dialog.PluginList->clearSelection();
        const char* row = c.Select ? c.Select : "no row";
        EXPECT_EQ(dialog.btnOptions->isEnabled(), c.Options) << row;
        EXPECT_EQ(dialog.btnDisable->isEnabled(), c.Disable) << row;
        EXPECT_EQ(!dialog.btnDisable->isHidden(), c.DisableShown) << row;
        EXPECT_EQ(dialog.btnEnable->isEnabled(), c.Enable) << row;
        EXPECT_EQ(!dialog.btnEnable->isHidden(), c.EnableShown) << row;
        EXPECT_EQ(dialog.btnRemove->isEnabled(), c.RemoveAbout) << row;
        EXPECT_EQ(dialog.btnAbout->isEnabled(), c.RemoveAbout) << row;
    }
    const QColor silver(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(dialog.PluginList->topLevelItem(2)->foreground(0).color(), silver);
    EXPECT_NE(dialog.PluginList->topLevelItem(0)->foreground(0).color(), silver);
}

TEST_F(PluginsDialogTest, AboutShowsNameVersionAuthorAndText) {
    AddPlugin(QStringLiteral("a"), QStringLiteral("Demo"), true,
              "version=1.2\nauthor=Ann\nabout=Does things.\\nWell.\n");
    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("Demo"));
    dialog.btnAbout->click();
    EXPECT_EQ(Asked, QStringList{QStringLiteral(
                         "About Demo | Demo 1.2\r\nAuthor: Ann\r\n\r\nDoes things.\r\nWell.")});
}

// From its button Disable asks and only Yes disables (the manifest too, with the plug-in's
// "disabled" signal); the PluginManager's call disables without a question.
TEST_F(PluginsDialogTest, DisableAsksFromTheButtonOnly) {
    const QString dir = AddPlugin(QStringLiteral("a"), QStringLiteral("Demo"), true);
    const QString question = QStringLiteral(" | Are you sure you want to disable plugin \"Demo\"?");
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        TfmPlugins dialog;
        Asked.clear();
        Answer = answer;
        dialog.SelectByName(QStringLiteral("Demo"));
        dialog.btnDisable->click();
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked[0].endsWith(question)) << Asked[0].toStdString();
        EXPECT_TRUE(PluginInfos()[0].Enabled);
        EXPECT_NE(PluginInfos()[0].PS, nullptr);
    }
    {
        TfmPlugins dialog;
        Asked.clear();
        Answer = QMessageBox::Yes;
        dialog.SelectByName(QStringLiteral("Demo"));
        dialog.btnDisable->click();
        EXPECT_EQ(Asked.size(), 1);
        EXPECT_FALSE(PluginInfos()[0].Enabled);
        EXPECT_EQ(PluginInfos()[0].PS, nullptr);
        EXPECT_EQ(ManifestEnabled(dir), QStringLiteral("0"));
        // The row turned silver and offers Enable now.
        dialog.SelectByName(QStringLiteral("Demo"));
        EXPECT_TRUE(dialog.btnEnable->isEnabled());
        EXPECT_TRUE(dialog.btnDisable->isHidden());
    }

    // Through PluginManager's call, with no dialog open: no question.
    SetPluginEnabledByName(QStringLiteral("Demo"), true);
    ASSERT_TRUE(PluginInfos()[0].Enabled);
    Asked.clear();
    SetPluginEnabledByName(QStringLiteral("Demo"), false);
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'\n').toStdString();
    EXPECT_FALSE(PluginInfos()[0].Enabled);
    EXPECT_EQ(ManifestEnabled(dir), QStringLiteral("0"));
    // A name that is not installed changes nothing.
    SetPluginEnabledByName(QStringLiteral("Nobody"), true);
    EXPECT_FALSE(PluginInfos()[0].Enabled);
}

// The open dialog is the one PluginManager acts through: its list shows the change.
TEST_F(PluginsDialogTest, PluginManagerActsThroughTheOpenDialog) {
    AddPlugin(QStringLiteral("a"), QStringLiteral("Demo"), true);
    UserPrompts().Exec = [](QDialog& D) {
        EXPECT_EQ(OpenPluginsDialog(), &D);
        auto* dialog = static_cast<TfmPlugins*>(&D);
        SetPluginEnabledByName(QStringLiteral("Demo"), false);
        EXPECT_EQ(dialog->PluginList->topLevelItem(0)->foreground(0).color(),
                  QColor(0xC0, 0xC0, 0xC0));
        return int(QDialog::Rejected);
    };
    ManagePlugins(nullptr);
    EXPECT_EQ(OpenPluginsDialog(), nullptr);
    EXPECT_FALSE(PluginInfos()[0].Enabled);
}

// Enable loads the disabled plug-in (its manifest switched on) and fires "enabled", then
// "ready", to it alone.
TEST_F(PluginsDialogTest, EnableFiresEnabledThenReady) {
    const QString dir = AddPlugin(QStringLiteral("a"), QStringLiteral("Off"), false);
    AddPlugin(QStringLiteral("b"), QStringLiteral("Other"), true);
    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("Off"));
    dialog.btnEnable->click();
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(Log(QStringLiteral("Off")),
              (QStringList{QStringLiteral("enabled"), QStringLiteral("ready")}));
    EXPECT_EQ(Log(QStringLiteral("Other")), QStringList());
    EXPECT_EQ(ManifestEnabled(dir), QStringLiteral("1"));
    EXPECT_NE(dialog.PluginList->topLevelItem(0)->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
}

// Remove asks; No keeps everything, Yes unloads the plug-in and deletes its folder; a disabled
// plug-in's folder goes too.
TEST_F(PluginsDialogTest, RemoveDeletesTheFolderAfterTheQuestion) {
    const QString on = AddPlugin(QStringLiteral("a"), QStringLiteral("On"), true);
    const QString off = AddPlugin(QStringLiteral("b"), QStringLiteral("Off"), false);
    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("On"));
    Answer = QMessageBox::No;
    dialog.btnRemove->click();
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].endsWith(
        QStringLiteral(" | Are you sure you want to uninstall and remove plugin \"On\"?\r\n"
                       "All plugin scripts and files will be deleted.")))
        << Asked[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(on + QStringLiteral("init.js")));
    EXPECT_EQ(LoadedPlugins().size(), 1u);

    Answer = QMessageBox::Yes;
    dialog.SelectByName(QStringLiteral("On"));
    dialog.btnRemove->click();
    EXPECT_FALSE(QFileInfo::exists(on));
    EXPECT_TRUE(LoadedPlugins().empty());
    EXPECT_EQ(FindPluginInfo(QStringLiteral("On")), -1);
    dialog.SelectByName(QStringLiteral("Off"));
    dialog.btnRemove->click();
    EXPECT_FALSE(QFileInfo::exists(off));
    EXPECT_TRUE(PluginInfos().empty());
    EXPECT_EQ(dialog.PluginList->topLevelItemCount(), 0);
}

// Options and a double click open Plugin Properties on the plug-in's "properties.ini"; a
// plug-in without one opens nothing.
TEST_F(PluginsDialogTest, OptionsOpenThePluginsProperties) {
    const QString dir = AddPlugin(QStringLiteral("a"), QStringLiteral("Demo"), true, {}, true);
    AddPlugin(QStringLiteral("b"), QStringLiteral("Plain"), true);
    QStringList shown;
    UserPrompts().Exec = [&shown](QDialog& D) {
        if (auto* properties = qobject_cast<TfmPluginProperties*>(&D))
            shown << properties->windowTitle() + QStringLiteral(": ") +
                         properties->Options().at(0).Name;
        return int(QDialog::Rejected);
    };
    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("Demo"));
    dialog.btnOptions->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Demo Properties: a")});
    shown.clear();
    for (const char* name : {"Demo", "Plain"}) {
        dialog.SelectByName(QLatin1String(name));
        QTreeWidgetItem* row = dialog.PluginList->currentItem();
        ASSERT_NE(row, nullptr);
        emit dialog.PluginList->itemDoubleClicked(row, 0);
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("Demo Properties: a")});
}

// The plug-in reads the options Plugin Properties saved: its settings cache is dropped.
TEST_F(PluginsDialogTest, OptionsDropThePluginsSettingsCache) {
    const QString dir = AddPlugin(QStringLiteral("a"), QStringLiteral("Demo"), true, {}, true);
    const QString ini = dir + QStringLiteral("properties.ini");
    WriteFile(ini, "[Properties]\na=string\n[Values]\na=old\n");
    TPluginScript* ps = PluginInfos()[0].PS;
    ASSERT_NE(ps, nullptr);
    const QString read = QStringLiteral("Script.ReadSetting('a', 'none')");
    EXPECT_EQ(ps->Engine().evaluate(read).toString(), QStringLiteral("old"));
    // What the dialog's OK does to the file.
    UserPrompts().Exec = [&ini](QDialog&) {
        TMemDataFile file(ini);
        file.WriteString(QStringLiteral("Values"), QStringLiteral("a"), QStringLiteral("new"));
        file.UpdateFile();
        return int(QDialog::Accepted);
    };
    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("Demo"));
    dialog.btnOptions->click();
    EXPECT_EQ(ps->Engine().evaluate(read).toString(), QStringLiteral("new"));
}

// Without a loaded plug-in's command the Shortcuts dialog starts on Manage Plugins...
TEST_F(PluginsDialogTest, ShortcutsStartOnManagePluginsWithoutCommands) {
    AddPlugin(QStringLiteral("a"), QStringLiteral("Off"), false);
    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("Off"));
    QString selected = QStringLiteral("<not shown>");
    UserPrompts().Exec = [&selected](QDialog& D) {
        if (auto* shortcuts = qobject_cast<TfmShortcuts*>(&D))
            selected = shortcuts->ActionToSelect;
        return int(QDialog::Rejected);
    };
    dialog.btnShortcut->click();
    EXPECT_EQ(selected, QStringLiteral("ActManagePlugins"));
}

// The installed plug-ins in list order, with their versions; characters that would change the
// query's structure are encoded.
TEST_F(PluginsDialogTest, GalleryAddressListsTheInstalledPlugins) {
    const QString base = QStringLiteral("http://127.0.0.1:8000/gallery.php");
    EXPECT_EQ(PluginGalleryAddress(base), base + QStringLiteral("?installed="));
    AddPlugin(QStringLiteral("a"), QStringLiteral("Name"), false, "version=1.2\n");
    AddPlugin(QStringLiteral("b"), QStringLiteral("Plain"), false);
    EXPECT_EQ(PluginGalleryAddress(base), base + QStringLiteral("?installed=Name[1.2],Plain"));
    AddPlugin(QStringLiteral("c"), QStringLiteral("A&B,C#[D]"), false, "version=2.0 beta\n");
    EXPECT_EQ(PluginGalleryAddress(base),
              base + QStringLiteral("?installed=Name[1.2],Plain,A%26B%2CC%23%5BD%5D[2.0 beta]"));
}

// The Plugins dialog with the program's command table and menus, for the plug-ins' commands.
class PluginsDialogCommandsTest : public TPluginCommandsFixture {
protected:
    void TearDown() override {
        UserPrompts().Exec = nullptr;
        TPluginCommandsFixture::TearDown();
    }
    QString ActionKey(const QString& Name) const {
        QAction* a = Actions->Action(Name);
        return a ? ShortCutMenuText(ActionShortCut(a)) : QStringLiteral("<no command>");
    }
};

// Shortcuts... starts on the plug-in's first command; a key given to it there is written to
// keyboard.ini, applied at once and still the command's when the plug-in loads again.
TEST_F(PluginsDialogCommandsTest, ShortcutsSelectThePluginsFirstCommand) {
    const QString dir = Box.Path(QStringLiteral("plugins/keys/"));
    WriteFile(dir + QStringLiteral("plugin.ini"),
              "[Quillmere Larkwell Plugin]\nname=Keys\nenabled=1\n");
    WriteFile(dir + QStringLiteral("init.js"),
              "function Go() { }\n"
              "Script.RegisterAction('', 'First', '', 'Go');\n"
              "Script.RegisterAction('', 'Second', 'Ctrl+Alt+F6', 'Go');\n");
    ASSERT_TRUE(LoadPlugin(dir, false, true));
    const QString first = QStringLiteral("ActPluginKeys____First");
    ASSERT_EQ(ActionKey(first), QString());

    TfmPlugins dialog;
    dialog.SelectByName(QStringLiteral("Keys"));
    QString selected;
    UserPrompts().Exec = [&selected](QDialog& D) {
        auto* shortcuts = qobject_cast<TfmShortcuts*>(&D);
        if (!shortcuts)
            return int(QDialog::Rejected);
        shortcuts->LoadShortcuts();
        selected = TfmShortcuts::RowName(shortcuts->lvActions->currentItem());
        shortcuts->OnAskShortcut = [](quint16& Key) {
            Key = EasyTextToShortCut(QStringLiteral("Ctrl+Alt+F7"));
            return true;
        };
        shortcuts->AssignShortcut();
        shortcuts->btnOK->click();
        return shortcuts->result();
    };
    dialog.btnShortcut->click();
    EXPECT_EQ(selected, first);
    EXPECT_EQ(ActionKey(first), QStringLiteral("Ctrl+Alt+F7"));
    EXPECT_TRUE(ReadFile(KeyboardFileName()).contains("ActPluginKeys____First=Ctrl+Alt+F7"))
        << ReadFile(KeyboardFileName()).toStdString();

    // Loaded again, as after a restart.
    UnloadAllPlugins();
    EXPECT_EQ(ActionKey(first), QStringLiteral("<no command>"));
    ASSERT_TRUE(LoadPlugin(dir, false, true));
    EXPECT_EQ(ActionKey(first), QStringLiteral("Ctrl+Alt+F7"));
    EXPECT_EQ(ActionKey(QStringLiteral("ActPluginKeys____Second")), QStringLiteral("Ctrl+Alt+F6"));
}

} // namespace
