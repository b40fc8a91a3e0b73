// Installing a plug-in in the assembled program as a person does it: Plugins > Manage
// Plugins... clicked in the menu, Install... pressed, the archive (built with Python's zipfile)
// picked in the file dialog, the question about the new plug-in answered Yes. The plug-in's
// command then stands in the Plugins menu with its key, and that key runs it: the text it writes
// is on screen and, saved, on disk.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/shortcuts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "plugins/pluginsdialog.h"
#include "shell/appfolders.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// A plug-in left in "plugins_to_install" before the program starts: it notes the "ready" it
// gets and has a command on Ctrl+Alt+F8.
const bool PendingWritten = BeforeTestProgram([] {
    WriteZipWithPython(
        DefaultUserDataFolder() + QStringLiteral("plugins_to_install/Pending.zip"),
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    z.writestr('plugin.ini', '[Quillmere Larkwell Plugin]\\n'\n"
                       "               'name=Pending\\nversion=1.0\\nenabled=1\\n')\n"
                       "    z.writestr('init.js', 'var readySeen = 0;\\n'\n"
                       "               'function OnReady() { readySeen++; }\\n'\n"
                       "               'function Nothing() {}\\n'\n"
                       "               'Script.ConnectSignal(\"ready\", \"OnReady\");\\n'\n"
                       "               'Script.RegisterAction(\"\", \"Pending Command\", '\n"
                       "               '\"Ctrl+Alt+F8\", \"Nothing\");\\n')\n"));
});

// The archive of a plug-in with one command on Ctrl+Alt+F9 that types a mark into the document.
QString BuildPluginZip() {
    const QString zip = TestHome() + QStringLiteral("/Key Writer.zip");
    return WriteKeyWriterPlugin(zip) ? zip : QString();
}

// A real click on a widget's point.
void ClickAt(QWidget* Target, QPoint Point) {
    QTest::mouseClick(Target, Qt::LeftButton, Qt::NoModifier, Point);
}

// Plugins > Manage Plugins... clicked with the mouse: the menu bar's item, then the menu's.
void ClickManagePlugins() {
    QMenuBar* bar = TestProgram().Window().menuBar();
    QAction* plugins = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String("MenuPlugins"))
            plugins = a;
    ASSERT_NE(plugins, nullptr);
    ClickAt(bar, bar->actionGeometry(plugins).center());
    QMenu* menu = plugins->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000));
    QAction* manage = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("ActManagePlugins") ||
            a->text().remove(u'&') == QLatin1String("Manage Plugins..."))
            manage = a;
    ASSERT_NE(manage, nullptr);
    ASSERT_TRUE(manage->isEnabled());
    ClickAt(menu, menu->actionGeometry(manage).center());
}

QStringList PluginsMenuItems() {
    QStringList items;
    auto* menu = TestProgram().Window().findChild<QMenu*>(QStringLiteral("MenuPlugins"));
    if (!menu)
        return items;
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text().remove(u'&') + QStringLiteral(" [") +
                         a->shortcut().toString(QKeySequence::PortableText) + u']';
    return items;
}

class PluginInstallScenario : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
    }
    void TearDown() override { CloseAllTestDocuments(); }
};

// The archive waiting at the start was installed without a question before the plug-ins got
// "ready" (the new one got it too), deleted, and its command's key written to keyboard.ini.
TEST_F(PluginInstallScenario, APendingArchiveIsInstalledAtTheStart) {
    ASSERT_TRUE(PendingWritten);
    const int i = FindPluginInfo(QStringLiteral("Pending"));
    ASSERT_GE(i, 0);
    ASSERT_NE(PluginInfos()[size_t(i)].PS, nullptr);
    const QJSValue seen =
        PluginInfos()[size_t(i)].PS->Engine().globalObject().property(QStringLiteral("readySeen"));
    EXPECT_EQ(seen.toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(PluginsToInstallFolder() + QStringLiteral("Pending.zip")));
    EXPECT_TRUE(QFileInfo::exists(PluginsFolder() + QStringLiteral("Pending/init.js")));
    EXPECT_TRUE(FileBytes(KeyboardFileName()).contains("Ctrl+Alt+F8"))
        << FileBytes(KeyboardFileName()).toStdString();
}

TEST_F(PluginInstallScenario, InstallFromTheDialogThenTheCommandsKeyRunsIt) {
    const QString zip = BuildPluginZip();
    ASSERT_FALSE(zip.isEmpty()) << "python3 could not build the archive";
    const QString name = WriteTestFile("plugin-install.txt", "ab\n");
    TChildForm* form = OpenTestFile(name);
    ASSERT_NE(form, nullptr);

    QString question;
    QStringList listed;
    bool dialogSeen = false;
    // The Plugins dialog: Install..., the file dialog given the archive, the question
    // answered Yes; then the list read and the dialog closed.
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmPlugins*>(Modal);
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        EXPECT_EQ(OpenPluginsDialog(), dialog);
        AnswerNextModal([&](QWidget* FileModal) {
            auto* files = qobject_cast<QFileDialog*>(FileModal);
            ASSERT_NE(files, nullptr);
            PickInFileDialog(files, zip);
            AnswerQuestion(QMessageBox::Yes, &question);
            auto* buttons = files->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->btnInstall, Qt::LeftButton);
        for (int i = 0; i < dialog->PluginList->topLevelItemCount(); ++i)
            listed << dialog->PluginList->topLevelItem(i)->text(0);
        QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    });
    ClickManagePlugins();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !OpenPluginsDialog(); }, 60000));

    // The question named the plug-in, its version and its author.
    EXPECT_TRUE(question.contains(QLatin1String("Key Writer"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QLatin1String("1.4"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QLatin1String("Zip Maker"))) << question.toStdString();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Pending"), QStringLiteral("Key Writer")}));
    EXPECT_TRUE(QFileInfo::exists(PluginsFolder() + QStringLiteral("Key Writer/init.js")));
    // The command stands in the Plugins menu with its key, which keyboard.ini keeps.
    EXPECT_TRUE(PluginsMenuItems().contains(QStringLiteral("Write Mark [Ctrl+Alt+F9]")))
        << PluginsMenuItems().join(u',').toStdString();
    EXPECT_TRUE(FileBytes(KeyboardFileName()).contains("Ctrl+Alt+F9"))
        << FileBytes(KeyboardFileName()).toStdString();

    // Its key runs it in the document; saved, the mark is on disk.
    TCustomEasyEdit* editor = form->Editor();
    TestProgram().Window().activateWindow();
    editor->setFocus();
    PressKey(editor, Qt::Key_End);
    PressKey(editor, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(MarkedText(editor), QStringLiteral("abmarked by key|"));
    PressKey(editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_EQ(FileBytes(name), QByteArray("abmarked by key\n"));
}

} // namespace
