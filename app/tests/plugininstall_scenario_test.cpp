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
#include "tests/support/archivebombs.h"
#include "tests/support/foldersnapshot.h"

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
#include <QTimer>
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

// Hostile archives picked through Plugins > Manage Plugins... > Install...: a bomb or an entry
// leaving the folder is refused before the question, with nothing written; an archive whose
// directory lies about an entry's size passes the checks, is asked about, and is stopped while
// unpacking, again with nothing left in the plugins folder. The Plugins dialog answers on.
TEST_F(PluginInstallScenario, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
    using archivebombs::TBomb;
    const std::vector<std::pair<QString, QByteArray>> plugin = {
        {QStringLiteral("plugin.ini"),
         "[Quillmere Larkwell Plugin]\nname=Bomb\nversion=1.0\nenabled=1\n"},
        {QStringLiteral("init.js"), "Script.Message('loaded');\n"}};
    const struct {
        const char* What;
        std::function<bool(const QString&)> Make;
        bool Asked;
        QStringList Said; // in the last message
    } cases[] = {
        {"1 GiB of zeros",
         [&](const QString& Zip) { return archivebombs::MakeBomb(Zip, TBomb::Size, plugin); },
         false,
         {"3 entries", "1024.0 MB", "20000 entries", "256.0 MB"}},
        {"100,000 empty files",
         [&](const QString& Zip) { return archivebombs::MakeBomb(Zip, TBomb::Entries, plugin); },
         false,
         {"100002 entries", "0.0 MB", "20000 entries", "256.0 MB"}},
        {"a directory that lies",
         [&](const QString& Zip) {
             return archivebombs::MakeBomb(Zip, TBomb::LyingDirectory, plugin);
         },
         true,
         {"data.bin", "100 bytes"}},
        {"a parent step",
         [](const QString& Zip) {
             return WriteZipWithPython(
                 Zip, QStringLiteral("import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    z.writestr('plugin.ini', '[Quillmere Larkwell Plugin]"
                                     "\\nname=Bomb\\nenabled=1\\n')\n"
                                     "    z.writestr('init.js', '')\n"
                                     "    z.writestr('../escaped.js', 'x')\n"));
         },
         false,
         {"../escaped.js"}},
        {"a symbolic link",
         [](const QString& Zip) {
             return WriteZipWithPython(
                 Zip, QStringLiteral("import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    z.writestr('plugin.ini', '[Quillmere Larkwell Plugin]"
                                     "\\nname=Bomb\\nenabled=1\\n')\n"
                                     "    i = zipfile.ZipInfo('link')\n"
                                     "    i.create_system = 3\n"
                                     "    i.external_attr = 0o120777 << 16\n"
                                     "    z.writestr(i, '/etc/passwd')\n"));
         },
         false,
         {"link"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString zip = TestHome() + QStringLiteral("/downloads/bomb.zip");
        ASSERT_TRUE(c.Make(zip)) << "python3 could not build the archive";
        const QStringList before = FolderSnapshot(PluginsFolder());
        QStringList said;
        bool dialogSeen = false;
        bool answering = true;
        int afterwards = 0;
        // Every message box answered as it comes (Yes to the question, OK to the rest); the
        // wait shown while unpacking is no message box and closes itself.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!answering || !box || !box->isVisible() || box->property("answered").toBool())
                return;
            box->setProperty("answered", true);
            said << box->text();
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            ASSERT_NE(button, nullptr);
            ClickAt(button, QRect(button->rect()).center());
        });
        AnswerNextModal([&](QWidget* Modal) {
            auto* dialog = qobject_cast<TfmPlugins*>(Modal);
            ASSERT_NE(dialog, nullptr);
            dialogSeen = true;
            AnswerNextModal([&](QWidget* FileModal) {
                auto* files = qobject_cast<QFileDialog*>(FileModal);
                ASSERT_NE(files, nullptr);
                PickInFileDialog(files, zip);
                answer.start(5);
                auto* buttons = files->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
            });
            QTest::mouseClick(dialog->btnInstall, Qt::LeftButton);
            answering = false;
            // The dialog is still there and answers: a timer of its loop fires.
            QTimer::singleShot(0, dialog, [&] { ++afterwards; });
            QTest::qWait(20);
            QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
        });
        ClickManagePlugins();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !OpenPluginsDialog(); }, 60000));
        answer.stop();

        ASSERT_FALSE(said.isEmpty());
        EXPECT_EQ(said.size(), c.Asked ? 2 : 1) << said.join(u'|').toStdString();
        EXPECT_EQ(said.first().startsWith(QLatin1String("Do you want to install plugin")), c.Asked);
        EXPECT_TRUE(said.last().startsWith(QLatin1String("Error while trying to install plugin.")))
            << said.last().toStdString();
        for (const QString& figure : c.Said)
            EXPECT_TRUE(said.last().contains(figure)) << said.last().toStdString();
        EXPECT_EQ(afterwards, 1);
        EXPECT_EQ(FolderSnapshot(PluginsFolder()), before);
        EXPECT_LT(FindPluginInfo(QStringLiteral("Bomb")), 0);
        EXPECT_FALSE(QFileInfo::exists(TestHome() + QStringLiteral("/escaped.js")));
        QFile::remove(zip);
    }
}

} // namespace
