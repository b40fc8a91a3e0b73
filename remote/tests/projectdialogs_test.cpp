/*
 * Drives the project editor, its small exclusion dialog and the project manager with simulated
 * keys and mouse clicks, then checks both the widgets and what projects.ini holds afterwards. The
 * fixture puts the per-user folders into a temporary directory and installs hooks in UserPrompts()
 * and ProjectDialogHooks(), so questions, folder choices and modal runs are answered by test code
 * instead of blocking. A typical test writes a known projects.ini, installs a step through
 * OnModal, calls the dialog function and reads the file back from disk. The hooks and AppSettings
 * are global, so a hook has to be in place before the action that triggers it, and TearDown resets
 * them for the next test.
 */
#include "remote/projectdialogs.h"

#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "remote/projectstore.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, so text outside ASCII would come through intact as well.
QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

// Per-user folders of its own, the dialogs' questions and modal runs answered by the test.
class ProjectDialogs : public ::testing::Test {
protected:
    // The two variables are set before InitAppFolders runs, because the projects.ini the tests
    // overwrite is meant to lie below FHome and not among the real user's files.
    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FHome.filePath(L1("config"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(FHome.filePath(L1("state"))));
        ASSERT_TRUE(InitAppFolders());
        // Ends in a slash, so tests append a folder name directly: FSites + "shop". The file
        // choice test cuts this slash off again with chopped(1).
        FSites = FHome.filePath(L1("sites")) + u'/';
        QDir().mkpath(FSites + L1("shop/css"));
        QDir().mkpath(FSites + L1("shop/img/sub"));
        QDir().mkpath(FSites + L1("shop2"));
        // "Shop" beside "shop" makes two folders only where the file system tells letter case
        // apart.
        QDir().mkpath(FSites + L1("Shop"));
        QDir().mkpath(FSites + L1("blog"));
        // Stands in for every message box: the text goes into Messages for the test to check, and
        // the current value of Answer is returned. Answer is read at each call, so a test can
        // change it between two questions.
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return Answer;
        };
        AppSettings.SelectedProject.clear();
    }
    // The installed hooks capture the fixture or locals of a test by reference. Assigning freshly
    // constructed hook objects drops those lambdas before what they refer to is used by another
    // test.
    void TearDown() override {
        UserPrompts() = TUserPrompts();
        ProjectDialogHooks() = TProjectDialogHooks();
        AppSettings.SelectedProject.clear();
    }

    // projects.ini as an earlier run left it: Shop and Blog.
    void WriteProjects() {
        // %1 is replaced by FSites, slash included, so "%1shop" becomes the full path of the shop
        // folder. The doubled backslash in the literal is a single one in the file: css\*.*|. The
        // file is flushed and closed when f leaves the scope, before a dialog reads it.
        QFile f(ProjectsIniFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(
            QStringLiteral("[Shop]\nRootFolder=%1shop\nFileTypes=*.php\nExcludeFilters=css\\*.*|\n"
                           "FtpFolder=\nLibraryPaths=%1shop|\nProjectContext=one|||two\n"
                           "BrowseFolder=%1shop\nTemporary=0\nLastFolder=css\n\n"
                           "[Blog]\nRootFolder=%1blog\nFileTypes=*.*\nLibraryPaths=%1blog|\n")
                .arg(FSites)
                .toUtf8());
    }
    // Opens the file anew on each call, so a check sees what was really written and not a value
    // cached by the dialog.
    QString Read(const QString& Section, const char* Key) {
        const TMemDataFile ini(ProjectsIniFile());
        return ini.ReadString(Section, L1(Key));
    }
    // The names come in the order in which they stand in the file; the rename tests compare whole
    // lists to prove that a section kept its place.
    QStringList Sections() {
        const TMemDataFile ini(ProjectsIniFile());
        QStringList names;
        ini.ReadSections(names);
        return names;
    }
    // Runs each modal dialog through Step, which answers it as a person would.
    void OnModal(std::function<void(QDialog&)> Step) {
        // Replaces the blocking modal run: the dialog is only shown, pending events are handled so
        // that layout and focus settle, then Step acts on it in the same call. Step itself is
        // copied into the hook, but whatever it captured by reference has to live until the dialog
        // function returns. The hook stays installed and serves later dialogs of the same test
        // too.
        UserPrompts().Exec = [Step](QDialog& Dialog) {
            Dialog.show();
            QCoreApplication::processEvents();
            Step(Dialog);
            // An OK that was refused leaves the dialog open. Rejecting it here ends the run as a
            // Cancel would, so the caller gets a definite result.
            if (Dialog.isVisible())
                Dialog.reject();
            return Dialog.result();
        };
    }

    QTemporaryDir FHome;
    QString FSites;
    QStringList Messages;
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
};

// Selects all, deletes and types through key events instead of calling setText, because QLineEdit
// emits textEdited only for changes made by a user. An empty Text leaves the field empty.
void Retype(QLineEdit* Field, const QString& Text) {
    Field->setFocus();
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_Backspace);
    QTest::keyClicks(Field, Text);
}

// Clicks the centre of the button. A disabled button ignores the click, as it would for a person.
void Click(QAbstractButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
}

} // namespace

// What OK refuses, and where it leaves the person: the refused field focused on the General
// page, with the reason; a change of letter case alone is no new name.
TEST_F(ProjectDialogs, OkRefusesBadNamesAndRootsOnTheGeneralPage) {
    // One refused attempt: which project is edited, what is typed into the name and root fields,
    // and which message and focused field must follow.
    struct TRow {
        const char* Edited; // "" for a new project
        const char* Name;
        const char* Root; // below the sites folder; "" for an empty field
        const char* Message;
        bool RootFocused;
    };
    // Name checks compare without letter case, so "BLOG" and "blog" both collide with the stored
    // Blog. Renaming Shop to "blog" is refused in the same way as creating it. In the last three
    // rows the name is acceptable, which leaves the root as the only reason to refuse.
    const TRow rows[] = {
        {"", "", "shop", "Please enter a project name", false},
        {"", "[x]", "shop", "Please enter a project name", false},
        {"", " Lead", "shop", "Please enter a project name", false},
        {"", "shop", "shop", "A project with the specified name already exists", false},
        {"", "BLOG", "blog", "A project with the specified name already exists", false},
        {"Shop", "blog", "shop", "A project with the specified name already exists", false},
        {"Shop", "", "shop", "Please enter a project name", false},
        {"", "Docs", "missing", "Please specify a valid and existing project root", true},
        {"", "Docs", "", "Please specify a valid and existing project root", true},
        {"Shop", "Shop", "missing", "Please specify a valid and existing project root", true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.Edited) + " -> " + row.Name + " in " + row.Root);
        WriteProjects();
        QFile before(ProjectsIniFile());
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // The whole file is compared byte for byte, so even a rewrite with equal values but
        // another layout would be noticed.
        const QByteArray bytes = before.readAll();
        before.close();
        Messages.clear();
        bool refusedWhereExpected = false;
        OnModal([&](QDialog& Dialog) {
            // The hook passes a plain QDialog&. The cast holds because the editor is the dialog
            // these two functions run; it is not checked at run time.
            auto& editor = static_cast<TfmProjectEditor&>(Dialog);
            Retype(editor.edName, L1(row.Name));
            Retype(editor.edRoot, *row.Root ? FSites + L1(row.Root) : QString());
            // OK is pressed from another page on purpose: only then does finding General in front
            // show that the refusal switched the page.
            editor.PageControl->setCurrentWidget(editor.tsAI);
            Click(editor.btnOK);
            QWidget* field = row.RootFocused ? editor.edRoot : editor.edName;
            // focusWidget() gives the child of this window that last took the focus, so the check
            // does not depend on the window being the active one on the desktop.
            refusedWhereExpected = editor.isVisible() &&
                                   editor.PageControl->currentWidget() == editor.tsGeneral &&
                                   editor.focusWidget() == field;
        });
        // The name goes in and out by reference: empty for a new project, otherwise the project to
        // edit.
        QString name = L1(row.Edited);
        const bool done = *row.Edited ? EditProjectDialog(name) : NewProjectDialog(name);
        EXPECT_FALSE(done);
        EXPECT_TRUE(refusedWhereExpected);
        // Exactly one message, and an ASSERT because the next line indexes the list.
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].startsWith(L1(row.Message))) << Messages[0].toStdString();
        QFile after(ProjectsIniFile());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
    }
}

// A change of letter case alone renames the project where it stands, keys that the dialog does
// not show included.
TEST_F(ProjectDialogs, ACaseOnlyRenameIsAcceptedInPlace) {
    WriteProjects();
    OnModal([&](QDialog& Dialog) {
        auto& editor = static_cast<TfmProjectEditor&>(Dialog);
        // Shows the stored forms turned into dialog forms: "css\*.*|" is one list line without its
        // separator, and "one|||two" is two lines of text.
        EXPECT_EQ(editor.edRoot->text(), FSites + L1("shop"));
        EXPECT_EQ(editor.ExcludeItems(), QStringList{L1("css\\*.*")});
        EXPECT_EQ(editor.edAIProjectContext->toPlainText(), L1("one\ntwo"));
        Retype(editor.edName, L1("SHOP"));
        Click(editor.btnOK);
    });
    QString name = L1("Shop");
    ASSERT_TRUE(EditProjectDialog(name));
    // The caller's variable takes the new spelling, so it can go on using it as the project's key.
    EXPECT_EQ(name, L1("SHOP"));
    EXPECT_TRUE(Messages.isEmpty());
    // SHOP stays first. Deleting the section and appending a new one would have given Blog, SHOP.
    EXPECT_EQ(Sections(), (QStringList{L1("SHOP"), L1("Blog")}));
    EXPECT_EQ(Read(L1("SHOP"), "LastFolder"), L1("css"));
    EXPECT_EQ(Read(L1("SHOP"), "Temporary"), L1("0"));
    EXPECT_EQ(Read(L1("SHOP"), "ExcludeFilters"), L1("css\\*.*|"));
}

// The current project follows its rename: the stored choice names it under its new name.
TEST_F(ProjectDialogs, RenamingTheCurrentProjectKeepsItCurrent) {
    WriteProjects();
    AppSettings.SelectedProject = L1("Shop");
    OnModal([&](QDialog& Dialog) {
        auto& editor = static_cast<TfmProjectEditor&>(Dialog);
        Retype(editor.edName, L1("Market"));
        Click(editor.btnOK);
    });
    // name is a copy of the setting, so the two checks below are independent: one covers the
    // returned name, the other the global choice that the dialog function has to update itself.
    QString name = AppSettings.SelectedProject;
    ASSERT_TRUE(EditProjectDialog(name));
    EXPECT_EQ(name, L1("Market"));
    EXPECT_EQ(AppSettings.SelectedProject, L1("Market"));
    EXPECT_EQ(Sections(), (QStringList{L1("Market"), L1("Blog")}));
}

// OK writes into projects.ini as it is then, not as it was when the dialog opened: what another
// window wrote meanwhile stays.
TEST_F(ProjectDialogs, EditWritesIntoTheFileAsItIsAtOk) {
    WriteProjects();
    OnModal([&](QDialog& Dialog) {
        auto& editor = static_cast<TfmProjectEditor&>(Dialog);
        // A second object on the same file plays the other window. It saves while the editor is
        // open, after the editor has already loaded LastFolder as "css"; writing that loaded value
        // back would undo "img".
        TMemDataFile other(ProjectsIniFile());
        other.WriteString(L1("Shop"), L1("LastFolder"), L1("img"));
        other.WriteString(L1("Docs"), L1("RootFolder"), FSites + L1("blog"));
        other.UpdateFile();
        editor.edAIProjectContext->setFocus();
        // Moves to the end of the text "one", "two"; the keys that follow add a line "three" and
        // two line breaks after it.
        QTest::keyClick(editor.edAIProjectContext, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor.edAIProjectContext, Qt::Key_Return);
        QTest::keyClicks(editor.edAIProjectContext, L1("three"));
        QTest::keyClick(editor.edAIProjectContext, Qt::Key_Return);
        QTest::keyClick(editor.edAIProjectContext, Qt::Key_Return);
        Click(editor.btnOK);
    });
    QString name = L1("Shop");
    ASSERT_TRUE(EditProjectDialog(name));
    EXPECT_EQ(Read(L1("Shop"), "LastFolder"), L1("img"));
    EXPECT_EQ(Read(L1("Docs"), "RootFolder"), FSites + L1("blog"));
    // Trimmed of the line breaks at its end, each break inside stored as "|||".
    EXPECT_EQ(Read(L1("Shop"), "ProjectContext"), L1("one|||two|||three"));
    // This value was loaded and not edited, and has to survive the save unchanged.
    EXPECT_EQ(Read(L1("Shop"), "BrowseFolder"), FSites + L1("shop"));
}

// A new project stores the library list the dialog shows (not its root), every list line
// followed by "|", the context's line breaks as "|||".
TEST_F(ProjectDialogs, NewProjectStoresTheDialogsLists) {
    // Answers the folder chooser: the choice is returned through Folder, and true means that one
    // was made.
    ProjectDialogHooks().BrowseFolder = [this](QString& Folder, const QString&, bool) {
        Folder = FSites + L1("blog");
        return true;
    };
    // Collects name, folders and root of each scan in one flat list, so a second scan would show
    // up as extra entries.
    QStringList scanned;
    ProjectDialogHooks().ScanLibraries =
        [&](const QString& Name, const QString&, const QString& Folders, const QStringList&,
            const QString& Root) { scanned << Name << Folders << Root; };
    OnModal([&](QDialog& Dialog) {
        auto& editor = static_cast<TfmProjectEditor&>(Dialog);
        QTest::keyClicks(editor.edName, L1("Docs"));
        // Typing the root first puts it into the library list by itself; the Add click then
        // appends blog. That is why the stored list has shop before blog.
        Retype(editor.edRoot, FSites + L1("shop"));
        Click(editor.btnAdd);
        editor.edAIProjectContext->setFocus();
        // The leading blank is deliberate: it has to be kept, since only the end of the text is
        // trimmed.
        QTest::keyClicks(editor.edAIProjectContext, L1(" a"));
        QTest::keyClick(editor.edAIProjectContext, Qt::Key_Return);
        QTest::keyClicks(editor.edAIProjectContext, L1("b"));
        Click(editor.btnOK);
    });
    QString name;
    ASSERT_TRUE(NewProjectDialog(name));
    EXPECT_EQ(name, L1("Docs"));
    EXPECT_EQ(Read(name, "LibraryPaths"), FSites + L1("shop|") + FSites + L1("blog|"));
    EXPECT_EQ(Read(name, "RootFolder"), FSites + L1("shop"));
    EXPECT_EQ(Read(name, "ProjectContext"), L1(" a|||b"));
    // The file types were not touched here, so "*" is what a new project gets by default.
    EXPECT_EQ(Read(name, "FileTypes"), L1("*"));
    // The first build of its index runs under its name, over the listed folders.
    EXPECT_EQ(scanned, (QStringList{name, FSites + L1("shop|") + FSites + L1("blog|"),
                                    FSites + L1("shop/")}));
}

// The same step cancels both dialogs, an edit with a changed name and a new project with a name
// typed in. Neither may change the caller's variable or the sections in the file.
TEST_F(ProjectDialogs, CancelWritesNothing) {
    WriteProjects();
    OnModal([&](QDialog& Dialog) {
        auto& editor = static_cast<TfmProjectEditor&>(Dialog);
        Retype(editor.edName, L1("Docs"));
        Click(editor.btnCancel);
    });
    QString name = L1("Shop");
    EXPECT_FALSE(EditProjectDialog(name));
    EXPECT_EQ(name, L1("Shop"));
    QString other;
    EXPECT_FALSE(NewProjectDialog(other));
    EXPECT_EQ(Sections(), (QStringList{L1("Shop"), L1("Blog")}));
}

// No lines give an empty string, while one empty line gives "|", so the two stay distinct. Line
// breaks inside an item split it: "a\r\nb" becomes a and b, with the pair \r\n counted as one
// break and not as two.
TEST(ProjectDialogLists, EveryLineIsFollowedBySeparator) {
    struct TRow {
        QStringList Lines;
        const char* Stored;
    } rows[] = {
        {{L1("a"), L1("b")}, "a|b|"},
        {{}, ""},
        {{L1("")}, "|"},
        {{L1("a\r\nb"), L1("c\rd"), L1("e\nf")}, "a|b|c|d|e|f|"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(JoinDialogList(row.Lines), L1(row.Stored)) << row.Stored;
}

// The library list follows the root while it holds nothing or just the root; once the person
// changed the list, or when it names another folder, it is theirs.
TEST_F(ProjectDialogs, TheLibraryListFollowsTheRootUntilTouched) {
    // One starting state of the editor, an optional click on Add or Remove, and the list expected
    // after the root was retyped.
    struct TRow {
        QStringList Libraries;
        const char* Root;
        bool New;
        const char* Touch; // "add", "remove" or ""
        QStringList After; // after the root became "/srv/www"
    };
    const QString www = L1("/srv/www");
    // An empty list is filled from the root only for a new project; an edited project with an
    // empty list keeps it empty. /srv/Shop against the root /srv/shop is another folder, so that
    // list stays. In the "add" row the result starts with /srv/shop, which shows that the root had
    // already been entered before the click.
    const TRow rows[] = {
        {{}, "", true, "", {www}},
        {{}, "/srv/shop", true, "", {www}},
        {{L1("/srv/shop")}, "/srv/shop", false, "", {www}},
        {{L1("/srv/Shop")}, "/srv/shop", false, "", {L1("/srv/Shop")}},
        {{}, "/srv/shop", false, "", {}},
        {{L1("/srv/shop"), L1("/srv/lib")},
         "/srv/shop",
         false,
         "",
         {L1("/srv/shop"), L1("/srv/lib")}},
        {{}, "/srv/shop", true, "add", {L1("/srv/shop"), L1("/srv/lib")}},
        {{}, "/srv/shop", true, "remove", {}},
    };
    ProjectDialogHooks().BrowseFolder = [](QString& Folder, const QString&, bool) {
        Folder = L1("/srv/lib");
        return true;
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.Root) + " " + row.Touch + (row.New ? " new" : " edited") +
                     " " + row.Libraries.join(u',').toStdString());
        TfmProjectEditor editor(nullptr);
        editor.edName->setText(row.New ? QString() : L1("Shop"));
        // The starting values are set by code and not typed, so they do not count as changes made
        // by the person. SetNewProjectProperties comes last because it works on the values already
        // in place.
        editor.edRoot->setText(L1(row.Root));
        editor.SetLibraryItems(row.Libraries);
        if (row.New)
            editor.SetNewProjectProperties();
        editor.show();
        if (QLatin1String(row.Touch) == QLatin1String("add")) {
            Click(editor.btnAdd);
        } else if (QLatin1String(row.Touch) == QLatin1String("remove")) {
            // Remove needs a current row; row 0 holds the root here. The list is empty afterwards,
            // and it has to stay empty although the root changes, because the person emptied it.
            editor.lbLibraryPaths->setCurrentRow(0);
            Click(editor.btnRemoveLib);
        }
        Retype(editor.edRoot, www);
        EXPECT_EQ(editor.LibraryItems(), row.After);
    }
}

// Library folders compare with letter case: /srv/Lib is another folder than /srv/lib.
TEST_F(ProjectDialogs, LibraryAddComparesFoldersWithCase) {
    // Starting from /srv/lib, choosing the same folder adds no second line, while a longer name
    // with the same beginning is a folder of its own.
    struct TRow {
        const char* Chosen;
        QStringList After;
    } rows[] = {
        {"/srv/lib", {L1("/srv/lib")}},
        {"/srv/Lib", {L1("/srv/lib"), L1("/srv/Lib")}},
        {"/srv/lib2", {L1("/srv/lib"), L1("/srv/lib2")}},
    };
    for (const auto& row : rows) {
        ProjectDialogHooks().BrowseFolder = [&](QString& Folder, const QString&, bool NewFolder) {
            EXPECT_FALSE(NewFolder);
            Folder = L1(row.Chosen);
            return true;
        };
        TfmProjectEditor editor(nullptr);
        editor.edName->setText(L1("Shop"));
        editor.edRoot->setText(FSites + L1("shop"));
        editor.SetLibraryItems({L1("/srv/lib")});
        editor.show();
        Click(editor.btnAdd);
        EXPECT_EQ(editor.LibraryItems(), row.After) << row.Chosen;
        // Holds in each row, also in the first one, where the chosen folder was already listed and
        // the list did not change.
        EXPECT_TRUE(editor.NeedRefreshLibs());
    }
}

// "Add Folder...": the selected folders below the root with the masks, or the masks alone for
// every folder; an empty mask keeps the little dialog open.
TEST_F(ProjectDialogs, AddFolderAddsSelectedFoldersOrMasksForAll) {
    // One run of the small dialog: the choice between selected folders and all, the folders
    // picked, the masks typed and the lines that must arrive in the editor.
    struct TRow {
        bool All;
        QStringList Folders; // below the root
        const char* Masks;
        QStringList Added;
    };
    // Each selected folder gives one line, and its masks stay together: "img/sub" with
    // "*.png;*.gif" becomes "img\sub\*.png;*.gif". With All set, the css selection is ignored and
    // the line holds the masks alone.
    const TRow rows[] = {
        {false, {L1("css")}, "*.*", {L1("css\\*.*")}},
        {false,
         {L1("css"), L1("img/sub")},
         "*.png;*.gif",
         {L1("css\\*.png;*.gif"), L1("img\\sub\\*.png;*.gif")}},
        {true, {L1("css")}, "*.log", {L1("*.log")}},
        {false, {L1("css")}, "", {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Masks);
        TfmProjectEditor editor(nullptr);
        editor.edRoot->setText(FSites + L1("shop"));
        editor.show();
        bool keptOpen = false;
        OnModal([&](QDialog& Dialog) {
            auto& add = static_cast<TfmProjectAddExclude&>(Dialog);
            EXPECT_TRUE(add.rbThis->isChecked());
            // SelectFolder takes the full path. Calls add up, so the second row ends with two
            // folders selected.
            for (const QString& folder : row.Folders)
                add.SelectFolder(FSites + L1("shop/") + folder);
            if (row.All) // on its round mark, where a person clicks
                QTest::mouseClick(add.rbAll, Qt::LeftButton, {},
                                  QPoint(6, add.rbAll->height() / 2));
            EXPECT_EQ(add.tvFolders->isEnabled(), !row.All);
            // The masks field has a drop-down list and is not a plain QLineEdit, so Retype cannot
            // take it; the same keys are sent by hand.
            add.edFileTypes->setFocus();
            QTest::keyClick(add.edFileTypes, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(add.edFileTypes, Qt::Key_Backspace);
            QTest::keyClicks(add.edFileTypes, L1(row.Masks));
            Click(add.btnOK);
            keptOpen = add.isVisible();
            // A drop-down list that is still open is closed before OnModal rejects the dialog.
            if (keptOpen)
                add.edFileTypes->hidePopup();
        });
        Click(editor.btnAddPath);
        EXPECT_EQ(editor.ExcludeItems(), row.Added);
        // The row that adds nothing is the one with the empty mask, so an empty result and a
        // dialog still open must coincide.
        EXPECT_EQ(keptOpen, row.Added.isEmpty());
    }
}

// Both Add buttons of the exclusion page want an existing root first: the General page with the
// root field, and no dialog.
TEST_F(ProjectDialogs, AddFolderAndFileNeedAnExistingRoot) {
    // Set by either hook, the modal run or the file chooser, so one flag covers both buttons.
    bool asked = false;
    OnModal([&](QDialog&) { asked = true; });
    ProjectDialogHooks().ChooseFiles = [&](const QString&) {
        asked = true;
        return QStringList();
    };
    // Runs the same steps for both buttons through a pointer to member. Each pass builds a new
    // editor, so page and focus do not carry over from the first button.
    for (QPushButton* TfmProjectEditor::*button :
         {&TfmProjectEditor::btnAddPath, &TfmProjectEditor::btnAddFile}) {
        TfmProjectEditor editor(nullptr);
        editor.edRoot->setText(FSites + L1("missing"));
        editor.show();
        // Starts on the exclusion page, so that being on General afterwards is the effect of the
        // click.
        editor.PageControl->setCurrentWidget(editor.tsExcludes);
        Click(editor.*button);
        EXPECT_FALSE(asked);
        EXPECT_EQ(editor.PageControl->currentWidget(), editor.tsGeneral);
        EXPECT_EQ(editor.focusWidget(), editor.edRoot);
        EXPECT_TRUE(editor.ExcludeItems().isEmpty());
    }
}

// "Add File...": files inside the root by whole path components and with letter case; every
// other file gets its own message.
TEST_F(ProjectDialogs, AddFileTakesFilesInsideTheRootByComponents) {
    // Two of the five are inside the root. shop2 only shares the beginning of the name, Shop
    // differs in letter case, and the last entry is the root itself; these make the three
    // messages. None of the files is created, so the decision rests on the paths alone.
    const QStringList chosen = {FSites + L1("shop/a.css"), FSites + L1("shop2/b.css"),
                                FSites + L1("shop/img/sub/c.png"), FSites + L1("Shop/d.css"),
                                FSites + L1("shop")};
    QStringList starts;
    ProjectDialogHooks().ChooseFiles = [&](const QString& Start) {
        starts << Start;
        return chosen;
    };
    TfmProjectEditor editor(nullptr);
    editor.edRoot->setText(FSites + L1("shop"));
    editor.show();
    Click(editor.btnAddFile);
    EXPECT_EQ(editor.ExcludeItems(), (QStringList{L1("a.css"), L1("img\\sub\\c.png")}));
    ASSERT_EQ(Messages.size(), 3);
    for (const QString& m : Messages)
        EXPECT_EQ(m, L1("The file must be saved in the current project root folder or its "
                        "subfolders."));
    // The next choice starts where the last file was.
    Click(editor.btnAddFile);
    // The last path chosen was .../sites/shop, so the second choice starts in .../sites, without a
    // slash at the end. It counts although that path was refused.
    EXPECT_EQ(starts, (QStringList{FSites + L1("shop"), FSites.chopped(1)}));
}

// "Remove" on the exclusion page takes every selected line; with none selected it takes
// nothing.
TEST_F(ProjectDialogs, RemoveTakesEverySelectedExclusion) {
    // Rows are numbered from 0: removing {1, 3} from a, b, c, d leaves a and c. Taking the lines
    // out one by one must not shift the numbers of those still to go.
    struct TRow {
        QList<int> Selected;
        QStringList After;
    } rows[] = {
        {{1, 3}, {L1("a"), L1("c")}},
        {{0, 1, 2, 3}, {}},
        {{}, {L1("a"), L1("b"), L1("c"), L1("d")}},
        {{3}, {L1("a"), L1("b"), L1("c")}},
    };
    for (const TRow& row : rows) {
        TfmProjectEditor editor(nullptr);
        editor.SetExcludeItems({L1("a"), L1("b"), L1("c"), L1("d")});
        editor.show();
        for (int i : row.Selected) {
            // visualItemRect is in viewport coordinates, so the click goes to the viewport.
            // Control adds each line to the selection instead of replacing it.
            const QRect r = editor.lbExcludes->visualItemRect(editor.lbExcludes->item(i));
            QTest::mouseClick(editor.lbExcludes->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              r.center());
        }
        Click(editor.btnRemovePath);
        EXPECT_EQ(editor.ExcludeItems(), row.After);
        // Where something was removed and something is left, the first line becomes current. The
        // other rows have no such line or no removal.
        if (!row.After.isEmpty() && !row.Selected.isEmpty()) {
            EXPECT_EQ(editor.lbExcludes->currentRow(), 0);
        }
    }
}

// The manager asks before deleting with the Delete key; No keeps the project.
TEST_F(ProjectDialogs, TheManagerAsksBeforeDeleting) {
    WriteProjects();
    AppSettings.SelectedProject = L1("Shop");
    // No comes first: Yes deletes Shop, and the first pass would then have nothing to ask about.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        Answer = answer;
        Messages.clear();
        TfmProjects manager(nullptr);
        manager.show();
        ASSERT_EQ(manager.lvProjects->topLevelItemCount(), 2);
        // The list is sorted by name, though the file has Shop first.
        EXPECT_EQ(manager.lvProjects->topLevelItem(0)->text(0), L1("Blog"));
        ASSERT_NE(manager.lvProjects->currentItem(), nullptr);
        // The manager opens with the current project selected, which is what the Delete key then
        // acts on.
        EXPECT_EQ(manager.lvProjects->currentItem()->text(0), L1("Shop"));
        EXPECT_TRUE(manager.btnDelete->isEnabled());
        QTest::keyClick(manager.lvProjects, Qt::Key_Delete);
        EXPECT_EQ(Messages, QStringList{L1("Delete project Shop?")});
        if (answer == QMessageBox::No) {
            EXPECT_EQ(Sections(), (QStringList{L1("Shop"), L1("Blog")}));
            EXPECT_EQ(manager.lvProjects->topLevelItemCount(), 2);
        } else {
            EXPECT_EQ(Sections(), QStringList{L1("Blog")});
            ASSERT_EQ(manager.lvProjects->topLevelItemCount(), 1);
            // After the deletion the remaining project becomes current, so the keyboard can go on
            // from there.
            EXPECT_EQ(manager.lvProjects->currentItem(), manager.lvProjects->topLevelItem(0));
        }
    }
}

// With nothing selected Edit and Delete are greyed; the Delete key then does nothing.
TEST_F(ProjectDialogs, TheManagersButtonsFollowTheSelection) {
    WriteProjects();
    // SetUp cleared the selected project, so the manager opens without a current item.
    TfmProjects manager(nullptr);
    manager.show();
    EXPECT_FALSE(manager.btnEdit->isEnabled());
    EXPECT_FALSE(manager.btnDelete->isEnabled());
    QTest::keyClick(manager.lvProjects, Qt::Key_Delete);
    // No question was asked, so the key was ignored before the confirmation and not merely
    // answered with OK.
    EXPECT_TRUE(Messages.isEmpty());
    const QTreeWidgetItem* blog = manager.lvProjects->topLevelItem(0);
    const QRect r = manager.lvProjects->visualItemRect(blog);
    QTest::mouseClick(manager.lvProjects->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(manager.btnEdit->isEnabled());
    EXPECT_TRUE(manager.btnDelete->isEnabled());
}

// Edit in the manager (a double click on the project): the item and the current project take
// the new name.
TEST_F(ProjectDialogs, TheManagerRenamesTheCurrentProjectAndKeepsItCurrent) {
    WriteProjects();
    AppSettings.SelectedProject = L1("Shop");
    TfmProjects manager(nullptr);
    manager.show();
    OnModal([&](QDialog& Dialog) {
        auto& editor = static_cast<TfmProjectEditor&>(Dialog);
        Retype(editor.edName, L1("Market"));
        Click(editor.btnOK);
    });
    // The item pointer is kept across the rename and read afterwards, so the manager has to change
    // the text of this item and not rebuild the list.
    QTreeWidgetItem* shop = manager.lvProjects->findItems(L1("Shop"), Qt::MatchExactly).first();
    const QPoint at = manager.lvProjects->visualItemRect(shop).center();
    // A double click is a first click, then a second one the system reports as double.
    QTest::mouseClick(manager.lvProjects->viewport(), Qt::LeftButton, {}, at);
    // The event is delivered within this call, so the editor has been opened, answered and closed
    // when it returns.
    QTest::mouseDClick(manager.lvProjects->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(shop->text(0), L1("Market"));
    EXPECT_EQ(AppSettings.SelectedProject, L1("Market"));
    EXPECT_EQ(Sections(), (QStringList{L1("Market"), L1("Blog")}));
}
