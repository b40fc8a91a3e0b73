// A language plug-in in the assembled program: the sample "Acme" of the plug-in guide
// (docs/examples/acme-language), copied into the plugins folder before the program starts, adds
// its PHP library at its start and its constants to the completion list. A person who switched
// the library on types "acme_" in a PHP file and the completion list offers the library's
// functions with the program's function picture and the plug-in's constants with the constant
// picture; the library's rows lie in the user's library database. The plug-in's panel docks
// beside the Library panel.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "foundation/registryapi.h"
#include "plugins/languageapi.h"
#include "plugins/pluginloader.h"
#include "plugins/pluginscript.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/shelldialogs.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The sample as a person copies it into the plugins folder.
const bool AcmeCopied = BeforeTestProgram([] {
    const QString from = QDir(QStringLiteral(CORVEL_SOURCE_DIR))
                             .absoluteFilePath(QStringLiteral("docs/examples/acme-language/"));
    const QString to = DefaultUserDataFolder() + QStringLiteral("plugins/acme-language/");
    QDir().mkpath(to);
    for (const char* name : {"plugin.ini", "init.js", "panel.html"})
        QFile::copy(from + QLatin1String(name), to + QLatin1String(name));
});

TPluginScript* Acme() {
    for (TPluginScript* ps : LoadedPlugins())
        if (ps->PluginName == QLatin1String("Acme"))
            return ps;
    return nullptr;
}

// The rows of the open list: the name in bold and the picture's index.
QStringList ShownRows(TCustomEasyEdit* Editor) {
    QStringList rows;
    if (!Editor->PopupListVisible())
        return rows;
    const QString bold = QStringLiteral("{\\rtf\\b ");
    TEasyListBox* list = Editor->PopupListBox();
    for (int i = 0; i < list->Items().size(); ++i) {
        const QString& row = list->Items()[i];
        const qsizetype at = row.indexOf(bold);
        const qsizetype end = row.indexOf(u'}', at + bold.size());
        const QString name =
            at < 0 ? row : row.mid(at + bold.size(), end - at - bold.size()).trimmed();
        rows << name + QStringLiteral(" #%1").arg(list->GetImageIndex(i));
    }
    return rows;
}

class LanguagePluginScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AcmeCopied);
        if (!ScenarioSkipReason().isEmpty())
            GTEST_SKIP() << ScenarioSkipReason().toStdString();
        Saved = AppSettings;
        AppSettings.AutoComplete = true;
        AppSettings.PHPAutoAC = true;
    }
    void TearDown() override {
        CloseAllTestDocuments();
        AppSettings = Saved;
    }
    TAppSettings Saved;
};

TEST_F(LanguagePluginScenario, TypingAcmeOffersTheLibraryAndThePluginsItemsWithPictures) {
    ASSERT_NE(Acme(), nullptr);
    // The library is listed and its rows stored (read by the sqlite3 program).
    const QString ini = UserLibrariesIniPath();
    QFile list(ini);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << ini.toStdString();
    const QString listed = QString::fromUtf8(list.readAll());
    EXPECT_EQ(listed.count(QStringLiteral("PHP=Acme\n")), 1) << listed.toStdString();
    if (!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {UserLibrariesDatabasePath(),
                      QStringLiteral("SELECT name FROM phpitems WHERE libname = 'Acme' "
                                     "ORDER BY name")});
        ASSERT_TRUE(sqlite.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).simplified(),
                  QStringLiteral("AcmeConnection acme_close acme_connect acme_query"));
    }

    // The person switches the library on in the Frameworks dialog: a click on its row, Space
    // to tick it, OK.
    bool ticked = false;
    AnswerNextModal([&ticked](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmFrameworks*>(Modal);
        ASSERT_NE(dialog, nullptr);
        QTreeWidget* list = dialog->lvOptions();
        const QList<QTreeWidgetItem*> found =
            list->findItems(QStringLiteral("Acme"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTreeWidgetItem* row = found.first();
        ASSERT_EQ(row->checkState(0), Qt::Unchecked);
        list->scrollToItem(row);
        const QRect at = list->visualItemRect(row);
        ClickAt(list->viewport(), QPointF(at.right() - 4, at.center().y()), Qt::LeftButton);
        PressKey(list, Qt::Key_Space);
        ticked = row->checkState(0) == Qt::Checked;
        ClickAt(dialog->btnOK(), QRectF(dialog->btnOK()->rect()).center(), Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActSelectFrameworks"));
    ASSERT_TRUE(ticked);
    {
        TRegistryAPI store;
        ASSERT_TRUE(store.OpenKey(TfmFrameworks::FrameworksKey, false));
        EXPECT_TRUE(store.ReadBool(QStringLiteral("Acme")));
    }
    const QString file = WriteTestFile("class.php", "<?php\n\n");
    TChildForm* form = OpenTestFile(file);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    RunSteps(editor, QStringLiteral("Ctrl+End 'acme_' ~"));
    ASSERT_TRUE(editor->PopupListVisible());
    const QStringList rows = ShownRows(editor);
    const QString shown = rows.join(u'|');
    // The library's functions with the function picture, the plug-in's constants with the
    // constant picture; nothing else begins with "acme_".
    for (const char* row : {"acme_close #10", "acme_connect #10", "acme_query #10",
                            "ACME_TIMEOUT #17", "ACME_VERSION #17"})
        EXPECT_TRUE(rows.contains(QLatin1String(row))) << row << " in " << shown.toStdString();
    EXPECT_EQ(rows.size(), 5) << shown.toStdString();

    // The scene as a picture to look at: the window with the list where it stands.
    if (const QString shot = qEnvironmentVariable("CORVEL_LANGUAGEPLUGIN_SHOT"); !shot.isEmpty()) {
        QWidget* main = editor->window();
        QWidget* popup = editor->PopupListBox()->window();
        const QRect area = main->geometry().united(popup->geometry());
        QPixmap picture(area.size());
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        painter.drawPixmap(main->geometry().topLeft() - area.topLeft(), main->grab());
        painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
        painter.end();
        picture.save(shot);
    }

    // Narrowing keeps the pictures with their items; Enter puts the chosen one in.
    RunSteps(editor, QStringLiteral("'q'"));
    EXPECT_EQ(ShownRows(editor), QStringList{QStringLiteral("acme_query #10")});
    RunSteps(editor, QStringLiteral("Enter"));
    EXPECT_FALSE(editor->PopupListVisible());
    EXPECT_TRUE(MarkedText(editor).section(u'\n', -1).startsWith(QStringLiteral("acme_query(")))
        << MarkedText(editor).toStdString();
}

// The plug-in's panel "ScriptDockAcme" docks beside the Library panel: in its area, and as a tab
// with it once the Library panel is open; the plug-in's page loads in it.
TEST_F(LanguagePluginScenario, ThePanelDocksBesideTheLibraryPanel) {
    TPluginScript* acme = Acme();
    ASSERT_NE(acme, nullptr);
    TToolPanels* panels = TestProgram().Window().ToolPanels();
    QDockWidget* panel = panels->FindRunTimePanel(QStringLiteral("ScriptDockAcme"));
    ASSERT_NE(panel, nullptr);
    QDockWidget* library = panels->Panel(QStringLiteral("dockPanelLibrary"));
    ASSERT_NE(library, nullptr);
    QMainWindow& window = TestProgram().Window();
    EXPECT_EQ(window.dockWidgetArea(panel), window.dockWidgetArea(library));
    panels->ShowDockPanel(QStringLiteral("dockPanelLibrary"), false);
    acme->Engine().evaluate(QStringLiteral("AcmePanel.Show();"));
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 60000));
    EXPECT_TRUE(window.tabifiedDockWidgets(library).contains(panel));
    auto* page = panel->findChild<QWebEngineView*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return page->title() == QLatin1String("Acme"); }, 60000))
        << page->url().toString().toStdString() << " " << page->title().toStdString();
    if (const QString shot = qEnvironmentVariable("CORVEL_LANGUAGEPLUGIN_DOCK_SHOT");
        !shot.isEmpty())
        window.grab().save(shot);
}

} // namespace
