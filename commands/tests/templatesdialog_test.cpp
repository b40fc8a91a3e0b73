// New from Template over a fixture tree (a "%tabs" name without a folder, a folder "%tabs" does
// not name, a template in a subfolder, one that cannot be read) with the documents it makes;
// the per-user folder seeded from the program's templates; the command's message; the
// two-field input dialog.
#include "commands/dataactions.h"
#include "commands/filecommands.h"
#include "commands/inputquery2.h"
#include "commands/templatesdialog.h"
#include "commands/tests/librarytesting.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds a small template tree and its newdoc.ini, then drives the dialog through its widgets: a
// tab picks a folder, a row picks a template, and Exec turns that row into a document. Two helpers
// flatten the tabs and the list into one string for comparison, and a third picks a row and runs
// Exec. The tree and the ini file must exist before the dialog is constructed, since it is given
// both there. The seeding case uses the same tree as its source, and the input dialog is tested on
// its own with scripted answers.
class TemplatesTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        Root = Box.Path(QStringLiteral("templates/"));
        Ini = Box.Path(QStringLiteral("newdoc.ini"));
        // Three names are listed but only PHP and HTML get a folder below, so Missing becomes a
        // tab with an empty list.
        WriteBytes(Ini, "[%tabs]\nPHP\nHTML\nMissing\n\n[php]\nTemplate=PHP/Hello World.php\n");
        WriteBytes(Root + QStringLiteral("PHP/Hello World.php"), "<?php\necho 'hi';\n");
        WriteBytes(Root + QStringLiteral("PHP/sub/Inner.inc"), "<?php // inner\n");
        WriteBytes(Root + QStringLiteral("HTML/Default.htm"), "<!DOCTYPE html>\n<p>x</p>\n");
        WriteBytes(Root + QStringLiteral("HTML/notes.txt"), "plain\n");
        // Created before Another, yet its tab is expected after it: folders that are not listed
        // come sorted by name, not in the order they were made.
        WriteBytes(Root + QStringLiteral("Extra/style.css"), "a { }\n");
        WriteBytes(Root + QStringLiteral("Another/x.js"), "x();\n");
        // A template that cannot be read: a named pipe is never opened.
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(Root + QStringLiteral("PHP/broken.php")).constData(), 0644),
            0);
    }
    std::string Tabs(const TfmTemplates& D) const {
        QStringList tabs;
        for (int i = 0; i < D.tcTemplates->count(); ++i)
            tabs << D.tcTemplates->tabText(i);
        return tabs.join(u',').toStdString();
    }
    // Gives "label=image number" for each item. The label lacks the extension, so the image is
    // worked out from the string stored under Qt::UserRole + 1.
    std::string Items(const TfmTemplates& D) const {
        QStringList items;
        for (int i = 0; i < D.lvTemplates->count(); ++i)
            items << D.lvTemplates->item(i)->text() + u'=' +
                         QString::number(TfmTemplates::TemplateImage(
                             D.lvTemplates->item(i)->data(Qt::UserRole + 1).toString()));
        return items.join(u',').toStdString();
    }
    // The template in the current tab's row, chosen and made into a document.
    TChildForm* Make(TfmTemplates& D, int Row) const {
        // Exec works on the current row, so the row is set first; with no row chosen it returns
        // null.
        D.lvTemplates->setCurrentRow(Row);
        return D.Exec();
    }

    // Ends with "/", as file names are appended to it directly.
    QString Root;
    QString Ini;
};

TEST_F(TemplatesTest, TabsTemplatesAndTheDocumentsTheyMake) {
    TfmTemplates dialog(nullptr, Root, Ini);
    // Shown without a modal loop, which leaves the test free to switch tabs and rows itself.
    dialog.show();
    EXPECT_EQ(Tabs(dialog), "PHP,HTML,Missing,Another,Extra")
        << "the named tabs, then the other folders by name";
    // A subfolder's templates first, then the folder's own; names without their extension.
    EXPECT_EQ(Items(dialog), "Inner=4,Hello World=4,broken=4");
    // Switching the tab refills the list. The image number follows the file type: 1 for .htm and 0
    // for .txt here, 4 for both .php and .inc before.
    dialog.tcTemplates->setCurrentIndex(1);
    EXPECT_EQ(Items(dialog), "Default=1,notes=0");
    EXPECT_EQ(dialog.lvTemplates->currentRow(), 0) << "the first item has the focus";
    dialog.tcTemplates->setCurrentIndex(2);
    EXPECT_EQ(Items(dialog), "") << "a tab without a folder";
    EXPECT_EQ(dialog.Exec(), nullptr) << "nothing chosen: nothing made";
    // Indexes count along the tab string checked above: 4 is Extra and 3 is Another.
    dialog.tcTemplates->setCurrentIndex(4);
    EXPECT_EQ(Items(dialog), "style=2");
    dialog.tcTemplates->setCurrentIndex(3);
    EXPECT_EQ(Items(dialog), "x=3");

    // Rows count in the list order checked above, so tab 0, row 2 is the named pipe "broken" and
    // tab 0, row 0 is "Inner" from the subfolder.
    const struct {
        int Tab, Row;
        const char* Text;
        int DocType;
        const char* Ext;
    } made[] = {
        {0, 0, "<?php // inner", dtPHP, ".inc"}, // from a subfolder, with its own text
        {0, 2, "", dtPHP, ".php"},               // unreadable: empty, of its type
        {1, 0, "<!DOCTYPE html>\n<p>x</p>", dtHTML, ".htm"},
        {4, 0, "a { }", dtCSS, ".css"},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.Text);
        dialog.tcTemplates->setCurrentIndex(m.Tab);
        TChildForm* f = Make(dialog, m.Row);
        ASSERT_TRUE(f);
        // Joined with "\n" and trimmed, so the line break at the end of a template does not
        // matter.
        EXPECT_EQ(f->Editor()->Lines().ToStringList().join(u'\n').trimmed().toStdString(), m.Text);
        EXPECT_EQ(f->DocType, m.DocType);
        // The document takes the template's text and extension but not its name, and it starts out
        // unmodified.
        EXPECT_TRUE(f->Caption().startsWith(QStringLiteral("Untitled")));
        EXPECT_TRUE(f->Caption().endsWith(QLatin1String(m.Ext))) << f->Caption().toStdString();
        EXPECT_FALSE(f->Editor()->Modified());
    }
}

TEST_F(TemplatesTest, WithoutTheFolderTheDesignedTabAloneAndWithoutTabsTheMessage) {
    {
        // This folder is never created, which is a different case from an existing empty one: here
        // the tab "New" remains.
        TfmTemplates dialog(nullptr, Box.Path(QStringLiteral("none/")), Ini);
        EXPECT_EQ(Tabs(dialog), "New");
        EXPECT_EQ(dialog.lvTemplates->count(), 0);
    }
    // The folder exists but is empty and "%tabs" names nothing: no tab, and the command says so.
    const QString empty = Box.Path(QStringLiteral("empty/"));
    // Without this the path would not exist and the dialog would keep its "New" tab as above, so
    // the message would not be reached.
    QDir().mkpath(empty);
    WriteBytes(Ini, "[%tabs]\n");
    TfmTemplates dialog(nullptr, empty, Ini);
    EXPECT_EQ(Tabs(dialog), "");

    FileCommandHooks() = {};
    // Reports whether there is a tab to offer. With none it returns false, and the command answers
    // that with the message.
    FileCommandHooks().OnNewFromTemplate = [&] { return dialog.tcTemplates->count() > 0; };
    TDataActions actions;
    ConnectFileCommands(actions, *Window);
    actions.Action(QStringLiteral("ActFileTemplates"))->trigger();
    // The hook refers to the local dialog, so it is removed before that goes out of scope.
    FileCommandHooks() = {};
    EXPECT_EQ(Asked, QStringList{"There are no templates available. Please reinstall the "
                                 "software to restore default templates."});
}

TEST_F(TemplatesTest, ThePerUserFolderGetsTheTemplatesItLacks) {
    const QString user = Box.Path(QStringLiteral("user/templates/"));
    // Same relative path as a program template but different bytes, so an overwrite would show.
    WriteBytes(user + QStringLiteral("PHP/Hello World.php"), "<?php // mine\n");
    SeedUserTemplates(Root, user);
    EXPECT_EQ(FileBytes(user + QStringLiteral("PHP/Hello World.php")), "<?php // mine\n")
        << "the user's own file stays";
    // Missing files are copied with their subfolders, which are created on the way.
    EXPECT_EQ(FileBytes(user + QStringLiteral("PHP/sub/Inner.inc")), "<?php // inner\n");
    EXPECT_EQ(FileBytes(user + QStringLiteral("Extra/style.css")), "a { }\n");
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("PHP/broken.php")))
        << "only regular files are copied";
    // The same folder (portable mode): nothing happens.
    SeedUserTemplates(Root, Root);
    // The program's own templates fill an empty per-user folder with the start templates.
    const QString fresh = Box.Path(QStringLiteral("fresh/"));
    SeedUserTemplates(QStringLiteral(CORVEL_SOURCE_DIR) + QStringLiteral("/templates"), fresh);
    for (const char* name :
         {"PHP/Hello World.php", "HTML/Default.htm", "CSS/Default.css", "JavaScript/Default.js"})
        EXPECT_TRUE(QFileInfo(fresh + QLatin1String(name)).isFile()) << name;
    TfmTemplates dialog(nullptr, fresh,
                        QStringLiteral(CORVEL_SOURCE_DIR) + QStringLiteral("/data/newdoc.ini"));
    // A folder that the ini file does not name would get a tab of its own, so this also shows that
    // seeding brought no other folders.
    EXPECT_EQ(Tabs(dialog), "PHP,HTML,CSS,JavaScript");
}

TEST(InputQuery2, GivesBothValuesOnOkOnly) {
    TPromptAnswers answers;
    QString first = QStringLiteral("a"), second = QStringLiteral("b");
    // Queued before InputQuery2 is called, because that call does not return until its dialog is
    // finished; the function plays the user's part.
    answers.Dialogs << [](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Replace Rule"));
        const QList<QLabel*> labels = D.findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* l : labels)
            texts << l->text();
        EXPECT_EQ(texts, (QStringList{"&Replace:", "&With:"}));
        // The fields are taken by position: the first belongs to "&Replace:" and the second to
        // "&With:".
        const QList<QLineEdit*> edits = D.findChildren<QLineEdit*>();
        EXPECT_EQ(edits[0]->text(), QStringLiteral("a"));
        EXPECT_EQ(edits[1]->text(), QStringLiteral("b"));
        edits[0]->setText(QStringLiteral("teh"));
        edits[1]->setText(QStringLiteral("the"));
        // The click closes the dialog and sets its result, so result() is read only afterwards.
        D.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return D.result();
    };
    // The two strings serve both ways: they fill the fields at the start and receive the edited
    // texts on OK.
    EXPECT_TRUE(InputQuery2(nullptr, QStringLiteral("Replace Rule"), QStringLiteral("&Replace:"),
                            first, QStringLiteral("&With:"), second));
    EXPECT_EQ(first, QStringLiteral("teh"));
    EXPECT_EQ(second, QStringLiteral("the"));
    answers.Dialogs << [](QDialog& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Input")) << "no caption given";
        // Only the first field is edited before Cancel, so "teh" would become "changed" if the
        // values were written back regardless of the button.
        D.findChildren<QLineEdit*>()[0]->setText(QStringLiteral("changed"));
        D.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        return D.result();
    };
    EXPECT_FALSE(
        InputQuery2(nullptr, QString(), QStringLiteral("1"), first, QStringLiteral("2"), second));
    EXPECT_EQ(first, QStringLiteral("teh")) << "Cancel leaves the values";
}

} // namespace
