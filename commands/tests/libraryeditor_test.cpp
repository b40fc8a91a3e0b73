// The Library Editor's and the Library panel's node operations as data (new folders and
// subfolders, titles with "\", moves, deletes with their questions, renames, the drop rules of
// both trees), each checked against the library it must mirror; the Snippet Editor's call-word
// keys and its refusals; the Library Editor dialog itself.
#include "commands/libraryeditor.h"
#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/tests/librarytesting.h"
#include "commands/tests/shortcutstesting.h"
#include "editor/view/easykeymap.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The library as the tree should show it: subfolders, then snippets.
std::string Outline(const TFolderCollection& Folders, int Level = 0) {
    std::string out;
    // Each folder writes its own line first, then the recursion writes its subfolders, then its
    // snippets follow. The tree compared with this text must keep the same order, so a new
    // subfolder is expected above the snippets of its folder.
    for (int i = 0; i < Folders.Count(); ++i) {
        const TFolderCollectionItem* f = Folders.Folder(i);
        out += std::string(Level * 2, ' ') + f->Title.toStdString() + "\n";
        // The recursion indents subfolders at Level + 1, which is the indent the snippets get
        // below. With Level 0, "PHP" starts at column 0, and both its subfolder "Loops" and its
        // snippet "foreach" start after two spaces.
        out += Outline(*f->SubFolders, Level + 1);
        for (int j = 0; j < f->Snippets->Count(); ++j)
            out += std::string(Level * 2 + 2, ' ') + f->Snippets->Snippet(j)->Title.toStdString() +
                   "\n";
    }
    return out;
}

// The tree's lines without the expanded marks of its folders.
std::string Shown(const TLibraryTree& Tree) {
    // Skipping the empty parts drops the piece after the last line break. The return puts one line
    // break back at the end, so the text ends as the one from Outline does and the two can be
    // compared as whole strings.
    QStringList lines = QString::fromStdString(TreeText(Tree)).split(u'\n', Qt::SkipEmptyParts);
    for (QString& l : lines) {
        qsizetype at = 0;
        while (at < l.size() && l[at] == u' ')
            ++at;
        // One character at most goes from each line, the first after the indent. A "+" or "-"
        // further on in a title stays, and the indent itself is kept, since it shows the depth.
        if (at < l.size() && (l[at] == u'+' || l[at] == u'-'))
            l.remove(at, 1);
    }
    return (lines.join(u'\n') + u'\n').toStdString();
}

// The members are public because the tables below hold functions that take a LibraryNodesTest&.
// Each TEST_F body belongs to a class derived from this one, and such a class could not reach
// protected members through a reference to the base.
class LibraryNodesTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Reload();
    }
    // Gives a test, or one row of a table, the fixture library afresh. The bytes are copied into
    // the temporary folder, so edits and saves never touch the fixture file. The tree is replaced
    // as well, so a node taken before the call must not be used after it.
    void Reload() {
        WriteBytes(Dir.filePath(QStringLiteral("library.xml")),
                   FileBytes(LibraryFixture(QStringLiteral("library.xml"))));
        Library = std::make_unique<TSnippetLibrary>(Dir.filePath(QStringLiteral("library.xml")));
        Tree = std::make_unique<TLibraryTree>();
        Library->LoadTree(*Tree);
        // Tests that find their nodes by path and never call Select still start with nothing
        // selected.
        Tree->SelectNode(nullptr);
    }
    // A path is the titles from the root down joined by "/", as in "PHP/Loops/while"; the empty
    // path clears the selection. A failed ASSERT here leaves only this function, so the calling
    // test reports the failure and runs on.
    void Select(const char* Path) {
        if (!*Path) {
            Tree->SelectNode(nullptr);
            return;
        }
        QStandardItem* node = NodeAt(*Tree, QString::fromUtf8(Path));
        ASSERT_TRUE(node) << Path;
        Tree->SelectNode(node);
    }
    // The empty path gives nullptr, which the drop tests use for the empty space below the nodes.
    // A path that leads nowhere is not reported here; the caller has to check the node.
    QStandardItem* Node(const char* Path) const {
        return *Path ? NodeAt(*Tree, QString::fromUtf8(Path)) : nullptr;
    }
    // The tree mirrors the library: returns the outline both show.
    std::string Mirrored() const {
        // The check is an EXPECT because gtest allows its ASSERT macros only in functions that
        // return void. After a mismatch the library's outline is still returned, and the caller
        // compares that one with its expected text.
        const std::string library = Outline(*Library->Folders);
        EXPECT_EQ(Shown(*Tree), library) << "the tree and the library part";
        return library;
    }
    TFolderCollection& Root() const { return *Library->Folders; }

    // Members are destroyed in reverse order: the tree first, then the library, and the temporary
    // folder with its library.xml last. Keep the folder declared before the two that depend on it.
    QTemporaryDir Dir;
    std::unique_ptr<TSnippetLibrary> Library;
    std::unique_ptr<TLibraryTree> Tree;
};

// The outline of the untouched fixture. Its three root folders have the indexes 0 "PHP", 1 "HTML"
// and 2 "Empty", and the tests below reach them as Folder(1) and Folder(2), so a change in the
// fixture's order has to be followed there too.
const char* const Original = "PHP\n"
                             "  Loops\n"
                             "    Deep\n"
                             "      only blanks\n"
                             "    while\n"
                             "  foreach\n"
                             "  Special <&> \"quotes\" é € 😀\n"
                             "HTML\n"
                             "  div\n"
                             "Empty\n";

TEST_F(LibraryNodesTest, FoldersMovesDeletesAndRenames) {
    ASSERT_EQ(Mirrored(), Original);
    // One operation on a fresh library. Selected is chosen before Run; rows that move or rename
    // leave it empty because their functions carry the path of the node themselves.
    struct Case {
        const char* Name;
        const char* Selected;
        std::function<void(LibraryNodesTest&)> Run;
        // The names given to the prompts of the operation. The loop expects none to be left over,
        // so a row with a name also proves that the prompt was opened. The row for a cancelled
        // prompt has an empty list.
        QStringList Inputs;
        QList<QMessageBox::StandardButton> Replies;
        const char* After; // nullptr: the original outline
        // Rows that leave this out expect no question at all, since the loop compares the whole
        // list. That is how deleting the folder "Empty" is held to go without a question.
        QStringList Asked = {};
    };
    // The last argument decides the place. With false the new folder goes beside the selected one,
    // so "Arrays" with "PHP/Loops" selected lands in "PHP"; with true it goes inside the selected
    // folder, or inside the folder of a selected snippet.
    const auto newFolder = [](LibraryNodesTest& T) { AddNewFolder(T.Root(), *T.Tree, false); };
    const auto subfolder = [](LibraryNodesTest& T) { AddNewFolder(T.Root(), *T.Tree, true); };
    // Builds the function for one row, with Moves as the expected return value. The captures are
    // copies because the arguments are gone when the row runs. The node is looked up only then,
    // since Reload has replaced the tree since the table was built.
    const auto move = [](const char* Path, bool Up, bool Moves) {
        return [Path, Up, Moves](LibraryNodesTest& T) {
            EXPECT_EQ(MoveLibraryNode(T.Root(), *T.Tree, T.Node(Path), Up), Moves);
        };
    };
    const auto remove = [](LibraryNodesTest& T) { DeleteLibraryNode(T.Root(), *T.Tree); };
    // The old title is read before the node's text changes, because RenameLibraryNode is called
    // when the node already shows the typed text. If it refuses, the node has to show the old
    // title again: after "HTML" is refused the title "PHP", the tree must still match the original
    // outline.
    const auto rename = [](const char* Path, const char* Text, bool Renamed) {
        return [Path, Text, Renamed](LibraryNodesTest& T) {
            QStandardItem* node = T.Node(Path);
            const QString old = node->text();
            node->setText(QString::fromUtf8(Text)); // as the in-place editor leaves it
            EXPECT_EQ(RenameLibraryNode(T.Root(), node, old, QString::fromUtf8(Text)), Renamed);
        };
    };
    // The questions are compared character by character, line breaks included, so new wording in
    // the program needs the same change here.
    const QString folderQuestion =
        QStringLiteral("Library|You are about to delete the selected folder with its snippets and "
                       "subfolders.\r\n\r\nAre you sure you want to delete the selected folder?");
    const QString snippetQuestion =
        QStringLiteral("Library|Are you sure you want to delete the selected snippet?");
    // Folders and snippets share the rows of the tree but are counted apart in the library. Under
    // "PHP" the tree has "Loops", "foreach" and "Special", while "foreach" is snippet 0. Moving it
    // up must therefore return false, although a row stands above it, and moving "Loops" down must
    // return false, although rows follow.
    const Case cases[] = {
        {"new folder at the root, its \"\\\" removed",
         "",
         newFolder,
         {"To\\ols"},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\n  div\nEmpty\nTools\n"},
        {"new folder beside a subfolder, before its folder's snippets",
         "PHP/Loops",
         newFolder,
         {"Arrays"},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  Arrays\n  foreach\n  Special "
         "<&> \"quotes\" é € 😀\nHTML\n  div\nEmpty\n"},
        {"subfolder before the folder's snippets",
         "HTML",
         subfolder,
         {"a\\b"},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\n  ab\n  div\nEmpty\n"},
        {"subfolder of a selected snippet's folder",
         "HTML/div",
         subfolder,
         {"Forms"},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\n  Forms\n  div\nEmpty\n"},
        {"a name the place holds adds nothing", "Empty", newFolder, {"HTML"}, {}, nullptr},
        {"a name of nothing but \"\\\" adds nothing", "", newFolder, {"\\\\"}, {}, nullptr},
        {"cancelled name", "", newFolder, {}, {}, nullptr},
        {"snippet up",
         "",
         move("PHP/Special <&> \"quotes\" é € 😀", true, true),
         {},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  Special <&> \"quotes\" é € "
         "😀\n  foreach\nHTML\n  div\nEmpty\n"},
        {"first snippet up: nothing, not past the folders",
         "",
         move("PHP/foreach", true, false),
         {},
         {},
         nullptr},
        {"folder down",
         "",
         move("PHP", false, true),
         {},
         {},
         "HTML\n  div\nPHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  "
         "Special <&> \"quotes\" é € 😀\nEmpty\n"},
        {"last folder down: nothing", "", move("Empty", false, false), {}, {}, nullptr},
        {"last subfolder down: nothing, not past the snippets",
         "",
         move("PHP/Loops", false, false),
         {},
         {},
         nullptr},
        {"folder with children, No",
         "PHP",
         remove,
         {},
         {QMessageBox::No},
         nullptr,
         {folderQuestion}},
        {"folder with children, Yes",
         "PHP",
         remove,
         {},
         {QMessageBox::Yes},
         "HTML\n  div\nEmpty\n",
         {folderQuestion}},
        {"empty folder: no question",
         "Empty",
         remove,
         {},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\n  div\n"},
        {"snippet, Yes",
         "PHP/Loops/while",
         remove,
         {},
         {QMessageBox::Yes},
         "PHP\n  Loops\n    Deep\n      only blanks\n  foreach\n  Special <&> \"quotes\" é € "
         "😀\nHTML\n  div\nEmpty\n",
         {snippetQuestion}},
        {"nothing selected: nothing", "", remove, {}, {}, nullptr},
        {"rename a folder to a\\b",
         "",
         rename("PHP/Loops", "a\\b", true),
         {},
         {},
         "PHP\n  ab\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\n  div\nEmpty\n"},
        {"rename a snippet",
         "",
         rename("HTML/div", "block", true),
         {},
         {},
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\n  block\nEmpty\n"},
        {"rename to a sibling's title is refused",
         "",
         rename("HTML", "PHP", false),
         {},
         {},
         nullptr},
        {"rename to nothing is refused", "", rename("Empty", "\\", false), {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The order matters: the library is loaded first, then the prompt answers are set, then
        // the node is selected in the new tree. A selection made before Reload would be lost with
        // the old tree.
        Reload();
        TPromptAnswers answers;
        answers.Inputs = c.Inputs;
        answers.Replies = c.Replies;
        Select(c.Selected);
        c.Run(*this);
        // Mirrored checks the tree against the library first, then this line checks the library
        // against the row. An operation that changes only one of the two fails even when the other
        // matches.
        EXPECT_EQ(Mirrored(), c.After ? c.After : Original);
        EXPECT_EQ(answers.Asked, c.Asked);
        EXPECT_TRUE(answers.Inputs.isEmpty());
    }
}

TEST_F(LibraryNodesTest, NewAndEditedSnippetsThroughTheSnippetEditor) {
    // Stands in for the user in this test. The functions queued in Dialogs answer the editors in
    // the order they are opened, so each one is added before the call that opens its editor.
    TPromptAnswers answers;
    // The editor's answer: the fields filled in, then OK.
    const auto fill = [](const char* Name, const char* After) {
        // Name and After are captured as copies because the function runs later, when the editor
        // opens. It leaves memBefore alone, so the text the editor was opened with reaches the
        // snippet unchanged.
        return [Name, After](QDialog& D) {
            // A cast of a reference throws if some other dialog was opened, so the test fails at
            // once and does not fill in the wrong window.
            auto& s = dynamic_cast<TfmLibSnippet&>(D);
            s.show();
            s.edName->setText(QString::fromUtf8(Name));
            s.memAfter->setPlainText(QString::fromUtf8(After));
            s.btnOK->click();
            // A refused OK leaves the editor open, and a result is only meaningful once it has
            // closed. An editor still visible therefore counts as cancelled. This has to be read
            // before hide(), which would make both cases look alike.
            const int result = s.isVisible() ? int(QDialog::Rejected) : s.result();
            s.hide();
            return result;
        };
    };
    // The selection is a snippet, so the new one belongs in that snippet's folder. "Para\graph"
    // loses its "\" and goes last in "HTML", after "div".
    Select("HTML/div");
    answers.Dialogs << [fill](QDialog& D) {
        auto& s = dynamic_cast<TfmLibSnippet&>(D);
        EXPECT_EQ(s.edName->text(), QString());
        EXPECT_EQ(s.memBefore->toPlainText(), QStringLiteral("<p>\nselected"));
        return fill("Para\\graph", "</p>")(D);
    };
    NewLibrarySnippet(Root(), *Tree, nullptr, QStringLiteral("<p>\nselected"));
    EXPECT_EQ(Mirrored(), "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  "
                          "Special <&> \"quotes\" é € 😀\nHTML\n  div\n  Paragraph\nEmpty\n");
    EXPECT_EQ(Tree->SelectedNode(), Node("HTML")) << "the folder node is selected";
    const TSnippetCollectionItem* added =
        FindLibrarySnippet(*Root().Folder(1)->Snippets, QStringLiteral("Paragraph"));
    // An ASSERT, since the lines after it read through the pointer.
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Contents1, QStringLiteral("<p>\nselected"));
    EXPECT_EQ(added->Contents2, QStringLiteral("</p>"));

    // A name the folder holds keeps the editor open with a message; Cancel then adds nothing.
    answers.Dialogs << [&](QDialog& D) {
        // "HTML" is still selected from the step before and already holds "div", so OK is refused.
        // The editor is closed by its Cancel button, whose result is returned.
        auto& s = dynamic_cast<TfmLibSnippet&>(D);
        s.show();
        s.edName->setText(QStringLiteral("div"));
        s.btnOK->click();
        EXPECT_TRUE(s.isVisible());
        s.btnCancel->click();
        return s.result();
    };
    const std::string before = Mirrored();
    NewLibrarySnippet(Root(), *Tree, nullptr, QString());
    EXPECT_EQ(Mirrored(), before);
    // The list has grown since the start of the test. A size of 1 therefore shows also that adding
    // "Paragraph" raised no message.
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked[0].contains(QStringLiteral("\"div\"")))
        << answers.Asked[0].toStdString();

    // Nothing selected: no editor, nothing added.
    Tree->SelectNode(nullptr);
    NewLibrarySnippet(Root(), *Tree, nullptr, QString());
    EXPECT_EQ(Mirrored(), before);

    // Editing renames the node; the snippet's own name may stay.
    Select("HTML/div");
    // "di\v2" becomes "div2". The node is renamed where it stands and remains selected, which the
    // second edit below relies on.
    answers.Dialogs << fill("di\\v2", "</div>\n");
    EditSelectedLibrarySnippet(Root(), *Tree, nullptr);
    EXPECT_EQ(Node("HTML/div2"), Tree->SelectedNode());
    EXPECT_EQ(FindLibrarySnippet(*Root().Folder(1)->Snippets, QStringLiteral("div2"))->Contents2,
              QStringLiteral("</div>\n"));
    // The title is typed again as it was. It equals one in the folder, but that is the edited
    // snippet itself, so it must not count as a duplicate, and the new text "x" is stored.
    answers.Dialogs << fill("div2", "x");
    EditSelectedLibrarySnippet(Root(), *Tree, nullptr);
    EXPECT_EQ(FindLibrarySnippet(*Root().Folder(1)->Snippets, QStringLiteral("div2"))->Contents2,
              QStringLiteral("x"));
    // Called for the check inside it; the returned outline is not needed.
    Mirrored();
}

TEST_F(LibraryNodesTest, DropRulesOfTheEditorAndThePanel) {
    // Panel chooses the pair of functions to test, for the Library panel or for the Library
    // Editor. Accepted is the answer to whether the drop is allowed, After is what the drop then
    // leaves, and the two are independent: a drop can be accepted and change nothing.
    struct Case {
        const char* Name;
        bool Panel;
        const char* Dragged;
        const char* Target; // "": empty space
        bool Accepted;
        const char* After; // nullptr: unchanged
    };
    // Some accepted drops show no change only because of where the items stand. "Loops" dropped on
    // "PHP" goes last among its subfolders, but it is the only one. In the panel a snippet goes
    // before the one it is dropped on, so "foreach" dropped on "Special" lands where it was.
    const Case cases[] = {
        // The Library Editor: onto folders only, and folders onto empty space.
        {"editor: snippet onto a folder goes last", false, "HTML/div", "PHP", true,
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\n  div\nHTML\nEmpty\n"},
        {"editor: snippet onto a snippet", false, "HTML/div", "PHP/foreach", false, nullptr},
        {"editor: snippet onto empty space", false, "HTML/div", "", false, nullptr},
        {"editor: folder onto itself", false, "PHP/Loops", "PHP/Loops", false, nullptr},
        {"editor: folder onto a folder inside it", false, "PHP", "PHP/Loops/Deep", false, nullptr},
        {"editor: folder onto a folder, after its subfolders", false, "Empty", "PHP", true,
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  Empty\n  foreach\n  Special "
         "<&> \"quotes\" é € 😀\nHTML\n  div\n"},
        {"editor: folder onto a folder without children", false, "HTML", "Empty", true,
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nEmpty\n  HTML\n    div\n"},
        {"editor: subfolder onto empty space goes last at the root", false, "PHP/Loops/Deep", "",
         true,
         "PHP\n  Loops\n    while\n  foreach\n  Special <&> \"quotes\" é € 😀\nHTML\n  "
         "div\nEmpty\nDeep\n  only blanks\n"},
        {"editor: folder onto its own parent goes last there", false, "PHP/Loops", "PHP", true,
         nullptr},
        // The panel: onto any node but a folder onto itself or a folder inside it.
        {"panel: snippet onto the first snippet of another folder", true, "HTML/div", "PHP/foreach",
         true,
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  div\n  foreach\n  Special <&> "
         "\"quotes\" é € 😀\nHTML\nEmpty\n"},
        {"panel: snippet onto a snippet above it in its folder", true,
         "PHP/Special <&> \"quotes\" é € 😀", "PHP/foreach", true,
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  Special <&> \"quotes\" é € "
         "😀\n  foreach\nHTML\n  div\nEmpty\n"},
        {"panel: snippet onto a snippet below it in its folder", true, "PHP/foreach",
         "PHP/Special <&> \"quotes\" é € 😀", true, nullptr},
        {"panel: snippet onto a folder goes last", true, "PHP/foreach", "Empty", true,
         "PHP\n  Loops\n    Deep\n      only blanks\n    while\n  Special <&> \"quotes\" é € "
         "😀\nHTML\n  div\nEmpty\n  foreach\n"},
        {"panel: snippet onto itself changes nothing", true, "HTML/div", "HTML/div", true, nullptr},
        {"panel: folder onto a snippet changes nothing", true, "Empty", "HTML/div", true, nullptr},
        {"panel: folder onto itself", true, "PHP", "PHP", false, nullptr},
        {"panel: folder onto a folder inside it", true, "PHP", "PHP/Loops/Deep", false, nullptr},
        {"panel: folder onto a snippet inside it", true, "PHP", "PHP/Loops/while", true, nullptr},
        {"panel: folder onto a folder", true, "PHP/Loops/Deep", "HTML", true,
         "PHP\n  Loops\n    while\n  foreach\n  Special <&> \"quotes\" é € 😀\nHTML\n  Deep\n  "
         "  only blanks\n  div\nEmpty\n"},
        {"panel: nowhere", true, "HTML/div", "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reload();
        // The nodes are found after Reload, as they belong to the new tree. The check on the
        // target tells a mistyped path from the empty one, for which nullptr is intended.
        QStandardItem* dragged = Node(c.Dragged);
        QStandardItem* target = Node(c.Target);
        ASSERT_TRUE(dragged);
        ASSERT_TRUE(target || !*c.Target);
        const bool accepted = c.Panel ? CanDropInLibraryPanel(Root(), dragged, target)
                                      : CanDropInLibraryEditor(Root(), dragged, target);
        EXPECT_EQ(accepted, c.Accepted);
        // The drop is carried out even where it was not accepted. The functions must hold to the
        // rules by themselves and leave the tree and the library as they were, whether or not the
        // caller asked first.
        if (c.Panel)
            DropInLibraryPanel(Root(), *Tree, dragged, target);
        else
            DropInLibraryEditor(Root(), *Tree, dragged, target);
        EXPECT_EQ(Mirrored(), c.After ? c.After : Original);
    }
}

// A move that would give a collection two items of one title is refused: lookups by title would
// reach only the first of them.
TEST_F(LibraryNodesTest, DropsNeverDoubleATitle) {
    // "Empty" is given a snippet "div" like the one in "HTML" and a subfolder "Loops" like the one
    // in "PHP". Both go straight into the library, so the tree has to be loaded again before Node
    // can find "Empty/div".
    Root().Folder(2)->Snippets->AddSnippet(QStringLiteral("div"), {}, 0, {}, {});
    Root().Folder(2)->SubFolders->AddFolder(QStringLiteral("Loops"));
    Library->LoadTree(*Tree);
    EXPECT_FALSE(CanDropInLibraryEditor(Root(), Node("HTML/div"), Node("Empty")));
    EXPECT_FALSE(CanDropInLibraryPanel(Root(), Node("HTML/div"), Node("Empty")));
    // A drop on a snippet puts the item into that snippet's folder, so the titles of that folder
    // count here as well.
    EXPECT_FALSE(CanDropInLibraryPanel(Root(), Node("HTML/div"), Node("Empty/div")));
    EXPECT_FALSE(CanDropInLibraryEditor(Root(), Node("PHP/Loops"), Node("Empty")));
    // The same target takes a snippet whose title it does not hold, which shows that the refusals
    // above come from the titles and not from the folder.
    EXPECT_TRUE(CanDropInLibraryEditor(Root(), Node("PHP/foreach"), Node("Empty")));
}

// ---- Snippet Editor -----------------------------------------------------------------------------

class SnippetEditorTest : public TKeyboardFileTest {
protected:
    // Sets up one holder for each kind of shortcut: a command on Ctrl+S, a library snippet on
    // Ctrl+L, a macro on Ctrl+M and a PHP snippet on Ctrl+P. The base class is set up first, and
    // the tests below count on exactly these keys.
    void SetUp() override {
        TKeyboardFileTest::SetUp();
        Add("ActFileSave", "&Save", "Ctrl+S");
        KBShortcutSources().LibrarySnippets = [] {
            return QList<TKBShortcutItem>{{Key("Ctrl+L"), "Header", [] {}}};
        };
        KBShortcutSources().Macros = [] {
            return QList<TKBShortcutItem>{{Key("Ctrl+M"), "Tidy up", {}}};
        };
        KBShortcutSources().PhpSnippets = [] {
            return QList<TKBShortcutItem>{{Key("Ctrl+P"), "echo", [] {}}};
        };
        // Replaces the message box, which would wait for a user, and keeps the text for the tests
        // to check. The function captures this, so it must not be called once the fixture is gone.
        KBShortcutAsk = [this](const QString&, const QString& Text, QMessageBox::Icon,
                               QMessageBox::StandardButtons) {
            FMessages << Text;
            return QMessageBox::Ok;
        };
    }
};

// Sends the press and the release straight to the widget, whichever one has the focus. Text has to
// be given along with the key, because a line edit inserts the text of the event and not its key
// code. The calls return after the events are handled, so both can live on the stack.
void SendKey(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
    QApplication::sendEvent(Target, &release);
}

TEST_F(SnippetEditorTest, CallWordTakesLettersAndDigitsOnly) {
    TfmLibSnippet dialog;
    dialog.show();
    dialog.edCallWord->setFocus();
    // Qt's codes for letter keys are those of the capitals, hence toUpper for the key while the
    // text keeps its case. Of the twelve characters "f", "o", "r", "1" and "Z" remain; "é" is a
    // letter too but is refused.
    for (const QChar c : QString::fromUtf8("fo-r é1 _Z.$"))
        SendKey(dialog.edCallWord, c.isLetter() ? c.toUpper().unicode() : c.unicode(),
                c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    EXPECT_EQ(dialog.edCallWord->text(), QStringLiteral("for1Z"));
    // Backspace brings the control character "\b" as its text. It is neither a letter nor a digit,
    // yet it has to pass, or the field could not be corrected.
    SendKey(dialog.edCallWord, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(dialog.edCallWord->text(), QStringLiteral("for1"));
    // Pasted text is held to the same rule.
    dialog.edCallWord->clear();
    // One wrong character refuses the whole insertion: "a b" leaves the field empty and is not
    // shortened to "ab".
    dialog.edCallWord->insert(QStringLiteral("a b"));
    EXPECT_EQ(dialog.edCallWord->text(), QString());
}

TEST_F(SnippetEditorTest, AKeySomethingHoldsKeepsTheEditorOpen) {
    // Backspace, Enter and Space with a shift key become the key instead of acting.
    {
        TfmLibSnippet dialog;
        dialog.show();
        SendKey(dialog.hkShortcut, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
        EXPECT_EQ(EasyShortCutToText(dialog.hkShortcut->ShortCut()), QStringLiteral("Ctrl+Space"));
        // In a dialog Enter would normally press the default button. The check that the dialog is
        // still visible shows that the key field kept the key for itself.
        SendKey(dialog.hkShortcut, Qt::Key_Return, Qt::AltModifier, QStringLiteral("\r"));
        EXPECT_EQ(EasyShortCutToText(dialog.hkShortcut->ShortCut()), QStringLiteral("Alt+Enter"));
        EXPECT_TRUE(dialog.isVisible());
    }
    // The holder is looked for in the message as the user reads it: the command "&Save" appears
    // without its "&", and the PHP snippet "echo" appears as "PHP - echo". The last two rows, a
    // free key and no key at all, must close the editor without a message.
    const struct {
        const char* Key;
        const char* Holder; // empty: free
    } keys[] = {
        {"Ctrl+S", "command \"Save\""},   {"Ctrl+M", "macro \"Tidy up\""},
        {"Ctrl+L", "snippet \"Header\""}, {"Ctrl+P", "snippet \"PHP - echo\""},
        {"Shift+Ctrl+F12", ""},           {"", ""},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Key);
        FMessages.clear();
        TfmLibSnippet dialog;
        // The editor opens with shortcut 0, so a key set afterwards is a new one for this snippet
        // and is checked against the holders.
        dialog.SetValues(QStringLiteral("n"), {}, {}, 0, {});
        dialog.show();
        dialog.hkShortcut->SetShortCut(Key(k.Key));
        dialog.btnOK->click();
        if (*k.Holder) {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(FMessages.size(), 1);
            EXPECT_TRUE(FMessages[0].contains(QString::fromUtf8(k.Holder)))
                << FMessages[0].toStdString();
        } else {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(FMessages.isEmpty());
        }
    }
    // The snippet's own key, shown when the editor opened, needs no check.
    TfmLibSnippet own;
    // Ctrl+L is refused in the table above because the snippet "Header" holds it. Here it comes in
    // through SetValues as the key the snippet already has, so OK must accept it, or no snippet
    // with a shortcut could be edited.
    own.SetValues(QStringLiteral("Header"), {}, {}, Key("Ctrl+L"), {});
    own.show();
    own.btnOK->click();
    EXPECT_EQ(own.result(), QDialog::Accepted);
    EXPECT_TRUE(FMessages.isEmpty());
}

// ---- Library Editor -----------------------------------------------------------------------------

// The Library Editor's buttons, "1" for each enabled one: New Folder, Subfolder, New Snippet,
// Edit, Delete, Rename, Up, Down.
std::string EnabledButtons(const TfmLibEdit& Dialog) {
    // The order of this list fixes the meaning of each digit in the expected strings. A folder
    // gives "11101111", where only Edit is off; a snippet gives "10011111", where Subfolder and
    // New Snippet are off.
    std::string s;
    for (QPushButton* b :
         {Dialog.btnNewFolder, Dialog.btnSubfolder, Dialog.btnNewSnippet, Dialog.btnEditSnippet,
          Dialog.btnDelete, Dialog.btnRename, Dialog.btnUp, Dialog.btnDown})
        s += b->isEnabled() ? '1' : '0';
    return s;
}

TEST_F(LibraryNodesTest, TheLibraryEditorDialog) {
    TPromptAnswers answers;
    // The dialog works on the fixture's library but shows it in a tree of its own. The fixture's
    // Tree does not follow these edits, so this test checks the library and the dialog's tree
    // directly and does not use Mirrored.
    auto dialog = std::make_unique<TfmLibEdit>(*Library);
    dialog->show();
    TLibraryTree& tree = *dialog->tvLibrary;
    const auto enabled = [&] { return EnabledButtons(*dialog); };
    EXPECT_EQ(enabled(), "10000000") << "nothing selected";
    tree.SelectNode(NodeAt(tree, QStringLiteral("HTML")));
    EXPECT_EQ(enabled(), "11101111");
    tree.SelectNode(NodeAt(tree, QStringLiteral("HTML/div")));
    EXPECT_EQ(enabled(), "10011111");

    // Rename in place: the typed text without "\" becomes the title.
    tree.SelectNode(NodeAt(tree, QStringLiteral("Empty")));
    dialog->Rename();
    ASSERT_TRUE(tree.viewport()->findChild<QLineEdit*>()) << "an editor over the node";
    // Writing through the model stands for the in-place editor handing over its text. The dialog
    // has to take out the "\" and pass the title on to the library, so node and folder are both
    // checked.
    tree.Model()->setData(tree.currentIndex(), QStringLiteral("Spare\\s"));
    EXPECT_EQ(NodeAt(tree, QStringLiteral("Spares"))->text(), QStringLiteral("Spares"));
    EXPECT_EQ(Library->Folders->Folder(2)->Title, QStringLiteral("Spares"));

    // A rename given up (Escape, or another node chosen with the text unchanged) leaves nothing
    // pending: the snippet renamed later in the Snippet Editor shows its new name, and its node
    // still finds it.
    const struct {
        const char* Way;
        const char* From;
        const char* To;
    } givenUp[] = {{"Escape", "div", "division"}, {"another node", "division", "div"}};
    // The rounds build on each other: the first turns "div" into "division", the second turns it
    // back. The steps after the loop look for "HTML/div" again, so the order of the rows matters.
    for (const auto& c : givenUp) {
        SCOPED_TRACE(c.Way);
        QStandardItem* node = NodeAt(tree, QStringLiteral("HTML/") + QLatin1String(c.From));
        ASSERT_TRUE(node);
        tree.SelectNode(node);
        dialog->Rename();
        // Qt deletes a closed in-place editor only later, so the box of an earlier rename may
        // still be among the children. The visible one is the one just opened.
        QLineEdit* box = nullptr;
        for (QLineEdit* e : tree.viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                box = e;
        ASSERT_TRUE(box);
        // The std::string on the right makes this a comparison of the characters; two const char*
        // would be compared by address.
        if (c.Way == std::string("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            // Moving to another node and back closes the in-place editor with its text unchanged,
            // and leaves the snippet selected for the Edit button.
            tree.SelectNode(NodeAt(tree, QStringLiteral("HTML")));
            tree.SelectNode(node);
        }
        answers.Dialogs << [To = c.To](QDialog& D) {
            auto& s = dynamic_cast<TfmLibSnippet&>(D);
            s.show();
            s.edName->setText(QLatin1String(To));
            s.btnOK->click();
            return s.result();
        };
        dialog->btnEditSnippet->click();
        EXPECT_EQ(Library->Folders->Folder(1)->Snippets->Snippet(0)->Title, QLatin1String(c.To));
        // The node was taken before both renames. It must be the same node that now shows the new
        // title, not one put in its place.
        EXPECT_EQ(node->text(), QLatin1String(c.To));
    }

    // The arrows and Delete work on the selection.
    tree.SelectNode(NodeAt(tree, QStringLiteral("Spares")));
    // "Spares" moves from index 2 to 1, which pushes "HTML" to index 2. The lines below therefore
    // use Folder(2) for "HTML", where the loop above used Folder(1).
    dialog->btnUp->click();
    EXPECT_EQ(Library->Folders->Folder(1)->Title, QStringLiteral("Spares"));
    // The answer is queued before the click because the question comes up while the click is being
    // handled.
    answers.Replies << QMessageBox::Yes;
    tree.SelectNode(NodeAt(tree, QStringLiteral("HTML/div")));
    dialog->btnDelete->click();
    EXPECT_EQ(Library->Folders->Folder(2)->Snippets->Count(), 0);
    // The tree selects the deleted node's folder; the buttons follow.
    EXPECT_EQ(tree.SelectedNode(), NodeAt(tree, QStringLiteral("HTML")));
    EXPECT_EQ(enabled(), "11101111") << "after a deletion";

    // Closing stores the expanded folders and saves the library.
    tree.setExpanded(NodeAt(tree, QStringLiteral("HTML"))->index(), true);
    dialog->btnClose->click();
    // Reads the file into a second library, so the checks below see what was written on closing
    // and not what the dialog still holds in memory.
    TSnippetLibrary saved(Library->FileName());
    EXPECT_EQ(Outline(*saved.Folders), "PHP\n"
                                       "  Loops\n"
                                       "    Deep\n"
                                       "      only blanks\n"
                                       "    while\n"
                                       "  foreach\n"
                                       "  Special <&> \"quotes\" é € 😀\n"
                                       "Spares\n"
                                       "HTML\n");
    EXPECT_TRUE(saved.Folders->Folder(2)->Expanded);
    // The titles hold "<", "&", quotes and characters beyond ASCII, so the file parses only if
    // they were written with proper escaping and encoding.
    EXPECT_TRUE(XmlLintAccepts(Library->FileName()));
}

// The buttons follow the selection, not only the current node: a click on the current node
// selects it without moving it, Ctrl+click and code clear it.
TEST_F(LibraryNodesTest, TheLibraryEditorButtonsFollowTheSelectionHoweverItChanges) {
    auto dialog = std::make_unique<TfmLibEdit>(*Library);
    dialog->show();
    TLibraryTree& tree = *dialog->tvLibrary;
    QItemSelectionModel& selection = *tree.selectionModel();
    const auto enabled = [&] { return EnabledButtons(*dialog); };
    // Indexes may be kept here because no case adds, moves or removes a node.
    const QModelIndex html = NodeAt(tree, QStringLiteral("HTML"))->index();
    const QModelIndex div = NodeAt(tree, QStringLiteral("HTML/div"))->index();
    // The rectangle is taken at the moment of the click and is in the viewport's coordinates, so
    // the event has to go to the viewport and not to the tree widget.
    const auto click = [&](Qt::KeyboardModifiers Modifiers) {
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Modifiers,
                          tree.visualRect(html).center());
    };
    const struct {
        const char* Name;
        bool StartSelected;
        std::function<void()> Change;
        const char* Enabled;
    } cases[] = {
        {"a click on the current folder", false, [&] { click(Qt::NoModifier); }, "11101111"},
        {"Ctrl+click on the selected folder", true, [&] { click(Qt::ControlModifier); },
         "10000000"},
        {"a snippet selected in code", false,
         [&] { selection.select(div, QItemSelectionModel::ClearAndSelect); }, "10011111"},
        {"the selection cleared in code", true, [&] { selection.clearSelection(); }, "10000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // "HTML" becomes the current node either way; only the selection differs. A click on it,
        // or a selection made in code, then leaves the current node where it is, so buttons that
        // listened only for a new current node would keep their old state.
        selection.setCurrentIndex(html, c.StartSelected ? QItemSelectionModel::ClearAndSelect
                                                        : QItemSelectionModel::Clear);
        // Brings the buttons in line with the starting state by hand, and the ASSERT confirms it.
        // What is seen after Change is then the work of that change alone, with no further call to
        // UpdateButtons.
        dialog->UpdateButtons();
        ASSERT_EQ(enabled(), c.StartSelected ? "11101111" : "10000000");
        c.Change();
        EXPECT_EQ(enabled(), c.Enabled);
    }
}

} // namespace
