// The Library panel over the sandboxed main window with real documents: the filter with copies
// of the ancestors, inserting with a prompt token, what needs a document, new and deleted
// snippets reaching the file, the key registry and the editors' code templates, the menu.
#include "commands/libraryeditor.h"
#include "commands/librarypanel.h"
#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/snippetcommands.h"
#include "commands/tests/librarytesting.h"
#include "documents/activeeditor.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "shell/appfolders.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class LibraryPanelTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        WriteBytes(SettingsFolder() + QStringLiteral("library.xml"),
                   FileBytes(LibraryFixture(QStringLiteral("library.xml"))));
        StartSnippetTools(SettingsFolder(), QStringLiteral(CORVEL_SOURCE_DIR), TemplatesFolder(),
                          Window.get());
        Panel = std::make_unique<TpnLibrary>();
        Panel->resize(300, 500);
        Panel->show();
    }
    void TearDown() override {
        Panel.reset();
        StopSnippetTools();
        OnAskSnippetValue = nullptr;
        DocumentTest::TearDown();
    }
    QStandardItem* Node(const char* Path) const {
        return NodeAt(*Panel->tvLibrary, QString::fromUtf8(Path));
    }

    std::unique_ptr<TpnLibrary> Panel;
};

TEST_F(LibraryPanelTest, TheFilterShowsMatchesUnderCopiesOfTheirFolders) {
    const struct {
        const char* Text;
        const char* Shown; // the filter tree; empty: the library tree is shown
    } cases[] = {
        {"FE", "+PHP\n  foreach"},              // a call word, any case
        {"WHILE", "+PHP\n  +Loops\n    while"}, // a title
        {"o", "+PHP\n  +Loops\n    +Deep\n      only blanks\n  foreach\n  Special <&> \"quotes\" "
              "é € 😀"}, // two in one folder: one copy of it
        {"D", "+HTML\n  div"},
        {"nothing like it", ""},
        {"", ""},
    };
    const std::string library = TreeText(*Panel->tvLibrary);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Panel->edFilter->setText(QString::fromUtf8(c.Text));
        const bool filtered = *c.Text != 0;
        EXPECT_EQ(Panel->tvFilter->isVisible(), filtered);
        EXPECT_EQ(Panel->tvLibrary->isVisible(), !filtered);
        if (filtered) {
            EXPECT_EQ(TreeText(*Panel->tvFilter), c.Shown);
        }
    }
    // The library tree kept its own expanded states.
    EXPECT_EQ(TreeText(*Panel->tvLibrary), library);
    EXPECT_EQ(library.substr(0, 12), "+PHP\n  -Loop");

    // A node chosen in the filter tree is the library tree's selection.
    Panel->edFilter->setText(QStringLiteral("div"));
    Panel->tvFilter->SelectNode(NodeAt(*Panel->tvFilter, QStringLiteral("HTML/div")));
    EXPECT_EQ(Panel->tvLibrary->SelectedNode(), Node("HTML/div"));
    EXPECT_TRUE(Panel->actEditSnippet->isEnabled());
}

TEST_F(LibraryPanelTest, InsertsTheSnippetAskingItsPrompts) {
    // Without a document Insert is off and a double click inserts nothing.
    Panel->tvLibrary->SelectNode(Node("HTML/div"));
    EXPECT_FALSE(Panel->actInsert->isEnabled());
    Panel->InsertSelected();

    TChildForm* form = Open(QStringLiteral("page.html"), QStringLiteral("<p>text</p>\n"));
    form->FormActivate();
    Panel->UpdateLibraryActions();
    EXPECT_TRUE(Panel->actInsert->isEnabled());
    QStringList asked;
    OnAskSnippetValue = [&](const QString& Prompt, QString& Value) {
        asked << Prompt;
        Value = QStringLiteral("note");
        return true;
    };
    TEasyEdit* edit = form->Editor();
    edit->SetSelStart(3);
    edit->SetSelLength(4); // "text"
    emit Panel->tvLibrary->doubleClicked(Node("HTML/div")->index());
    EXPECT_EQ(asked, QStringList{"Class"});
    EXPECT_EQ(edit->Lines().ToStringList().join(u'\n').toStdString(),
              "<p><div class=\"note\">text</div></p>");

    // A folder inserts nothing; a snippet without a second part goes in at the caret.
    Panel->tvLibrary->SelectNode(Node("HTML"));
    EXPECT_FALSE(Panel->actInsert->isEnabled());
    Panel->InsertSelected();
    Panel->tvLibrary->SelectNode(Node("PHP/Loops/while"));
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    asked.clear();
    OnAskSnippetValue = [&](const QString& Prompt, QString& Value) {
        asked << Prompt + u'=' + Value;
        return false; // cancelled: nothing goes in
    };
    Panel->actInsert->trigger();
    EXPECT_EQ(asked, QStringList{"Condition=true"});
    EXPECT_EQ(edit->Lines().ToStringList().join(u'\n').toStdString(),
              "<p><div class=\"note\">text</div></p>");
}

TEST_F(LibraryPanelTest, NewAndDeletedSnippetsReachTheFileKeysAndTemplates) {
    TChildForm* form = Open(QStringLiteral("a.php"), QStringLiteral("<?php\n$x = 1;\n"));
    form->FormActivate();
    LoadCodeTemplates(form->Editor());
    form->TemplatesLoaded = true;
    const auto templates = [&] {
        QStringList names;
        const TEasyCodeTemplates& t = form->Editor()->CodeTemplates();
        for (int i = 0; i < t.Count(); ++i)
            names << t.Items(i).Name;
        names.sort();
        return names.join(u',').toStdString();
    };
    // The fixture's call words and the shipped collections' all reach the editor.
    EXPECT_NE(templates().find("wh"), std::string::npos);
    EXPECT_NE(templates().find("fe"), std::string::npos);

    TPromptAnswers answers;
    answers.Dialogs << [](QDialog& D) {
        auto& s = dynamic_cast<TfmLibSnippet&>(D);
        EXPECT_EQ(s.memBefore->toPlainText(), QStringLiteral("$x = 1;"));
        s.edName->setText(QStringLiteral("assign"));
        s.edCallWord->setText(QStringLiteral("asg"));
        s.hkShortcut->SetShortCut(EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F11")));
        s.show();
        s.btnOK->click();
        return s.result();
    };
    form->Editor()->SetSelStart(7);
    form->Editor()->SetSelLength(7);
    Panel->edFilter->setText(QStringLiteral("fe"));
    Panel->tvLibrary->SelectNode(Node("Empty"));
    Panel->actNewSnippet->trigger();
    EXPECT_EQ(Panel->edFilter->text(), QString()) << "the filter is cleared";
    EXPECT_TRUE(Node("Empty/assign"));
    // Saved, a template of the open editor, and its key in the registry.
    TSnippetLibrary saved(SettingsFolder() + QStringLiteral("library.xml"));
    EXPECT_EQ(saved.Folders->Folder(2)->Snippets->Snippet(0)->Contents1, QStringLiteral("$x = 1;"));
    EXPECT_TRUE(XmlLintAccepts(SettingsFolder() + QStringLiteral("library.xml")));
    EXPECT_NE(templates().find("asg"), std::string::npos);
    TKBShortcutData held;
    ASSERT_TRUE(FindKBShortcut(EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F11")), held));
    EXPECT_EQ(held.Description, QStringLiteral("assign"));

    // Running its key inserts it; deleting it frees the key at once.
    form->Editor()->SetSelLength(0);
    EXPECT_TRUE(ExecuteKBShortcut(EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F11"))));
    EXPECT_TRUE(form->Editor()->Lines().Get(1).startsWith(QStringLiteral("$x = 1;")));
    answers.Replies << QMessageBox::Yes;
    Panel->tvLibrary->SelectNode(Node("Empty/assign"));
    Panel->actDelete->trigger();
    EXPECT_FALSE(Node("Empty/assign"));
    EXPECT_FALSE(FindKBShortcut(EasyTextToShortCut(QStringLiteral("Shift+Ctrl+F11")), held));
    EXPECT_EQ(templates().find("asg"), std::string::npos);
    TSnippetLibrary after(SettingsFolder() + QStringLiteral("library.xml"));
    EXPECT_EQ(after.Folders->Folder(2)->Snippets->Count(), 0);
}

TEST_F(LibraryPanelTest, MenuAndToolbarListTheActionsInOrder) {
    const auto texts = [](const QList<QAction*>& Actions) {
        QStringList t;
        for (QAction* a : Actions)
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    };
    const QStringList order = {"&Insert", "-", "&New Snippet...",   "&Edit Snippet...", "-",
                               "&Delete", "-", "&Library Editor..."};
    EXPECT_EQ(texts(Panel->pmLibrary->actions()), order);
    EXPECT_EQ(texts(Panel->tbLibrary->actions()), order);
    EXPECT_EQ(Panel->actInsert->toolTip(), QStringLiteral("Insert Snippet"));
    EXPECT_EQ(Panel->actLibraryEditor->toolTip(), QStringLiteral("Edit Library"));
    // With nothing selected only the Library Editor is on.
    Panel->tvLibrary->SelectNode(nullptr);
    EXPECT_FALSE(Panel->actNewSnippet->isEnabled());
    EXPECT_FALSE(Panel->actDelete->isEnabled());
    EXPECT_TRUE(Panel->actLibraryEditor->isEnabled());
}

} // namespace
