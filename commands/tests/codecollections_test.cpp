// The PHP and JavaScript snippet collections: their files (the shipped defaults read and written
// to the byte, xmllint, a missing file, a write cut short), the "Snippets" dialog's add, edit,
// delete and arrows with the key registry following, and the menu lists inserting into a real
// document.
#include "commands/codecollections.h"
#include "commands/dataactions.h"
#include "commands/libraryeditor.h"
#include "commands/shortcuts.h"
#include "commands/shortcutsdialog.h"
#include "commands/snippetcommands.h"
#include "commands/tests/librarytesting.h"
#include "documents/activeeditor.h"
#include "documents/tests/documenttesting.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "foundation/myunicode.h"
#include "shell/appfolders.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Builds the path inside the source tree, so the tests read the very files that ship and not
// copies that could drift from them.
QString Shipped(const char* Name) {
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR))
        .absoluteFilePath(QStringLiteral("data/snippets/") + QLatin1String(Name));
}

// Each default file is loaded, saved elsewhere and compared byte for byte, so a change in the
// writer's layout, escaping or line ends shows up here as well as a change in the reader.
TEST(CodeCollections, ShippedDefaultsReadAndWriteBackToTheByte) {
    QTemporaryDir dir;
    for (const char* name : {"php.xml", "js.xml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(XmlLintAccepts(Shipped(name)));
        auto c = TCodeCollection::CreateAndInit(Shipped(name), QStringLiteral("X"));
        EXPECT_GE(c->Count(), 5);
        // GetTemplateSnippets is compared with the full count, so a default added without a call
        // word makes the sizes differ and fails here.
        TCodeItemArray templates;
        c->GetTemplateSnippets(templates);
        EXPECT_EQ(int(templates.size()), c->Count()) << "every default has a call word";
        // Save writes to FFileName. Redirecting it to the temporary folder first keeps the test
        // from overwriting the source tree's own defaults.
        c->FFileName = dir.filePath(QLatin1String(name));
        c->Save();
        EXPECT_EQ(FileBytes(c->FFileName), FileBytes(Shipped(name)));
    }
    auto php = TCodeCollection::CreateAndInit(Shipped("php.xml"), QStringLiteral("PHP"));
    // Line breaks inside the code must come back as "\r\n"; a reader that reduced them to "\n"
    // would fail here.
    EXPECT_EQ(php->GetItem(0)->Code1, QStringLiteral("<?php\r\n"));
    EXPECT_EQ(php->GetItem(1)->CallWord, QStringLiteral("class"));
    EXPECT_EQ(php->GetItem(0)->Code2, QStringLiteral("\r\n?>"));
    // Both ends are probed: -1 and Count() are the nearest indexes outside the valid range 0 to
    // Count() - 1, and each gives null.
    EXPECT_EQ(php->GetItem(-1), nullptr);
    EXPECT_EQ(php->GetItem(php->Count()), nullptr);
}

TEST(CodeCollections, FilesRoundTripAndAFailedWriteKeepsTheOldOne) {
    QTemporaryDir dir;
    // Nothing here creates the "snippets" subfolder, so the first save has to work without it
    // being there.
    const QString file = dir.filePath(QStringLiteral("snippets/js.xml"));
    // A missing file: an empty collection, which the next save writes.
    auto c = TCodeCollection::CreateAndInit(file, QStringLiteral("JavaScript"));
    EXPECT_EQ(c->Count(), 0);
    // The two code halves carry what an XML round trip loses most easily: leading blanks, "<" and
    // "&", a closing "\r\n" and a tab.
    c->AddItem(QStringLiteral("a\\b"), QStringLiteral("  x < y && z\r\n"), QStringLiteral("\t}"),
               EasyTextToShortCut(QStringLiteral("Ctrl+1")), QStringLiteral("ab"));
    // The title repeats the first item's on purpose: titles are no keys, and both items must
    // survive. The emoji lies outside the basic plane, so it takes two UTF-16 units in the QString
    // and four bytes in UTF-8.
    c->AddItem(QStringLiteral("a\\b"), QString::fromUtf8("😀 € ü"), QString(), 0, QString());
    c->Save();
    EXPECT_TRUE(XmlLintAccepts(file));
    auto read = TCodeCollection::CreateAndInit(file, QStringLiteral("JavaScript"));
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->GetItem(0)->Title, QStringLiteral("a\\b")) << "\"\\\" stays in names here";
    EXPECT_EQ(read->GetItem(0)->Code1, QStringLiteral("  x < y && z\r\n"));
    EXPECT_EQ(read->GetItem(0)->Code2, QStringLiteral("\t}"));
    EXPECT_EQ(read->GetItem(0)->ShCut, int(EasyTextToShortCut(QStringLiteral("Ctrl+1"))));
    EXPECT_EQ(read->GetItem(1)->Code1, QString::fromUtf8("😀 € ü"));
    QStringList titles;
    read->ListItems(titles);
    EXPECT_EQ(titles, (QStringList{"a\\b", "a\\b"}));

    // Past the file size limit the write fails midway: every snippet of the old file stays.
    const QByteArray before = FileBytes(file);
    // 300000 characters take at least as many bytes, far beyond the 16384 set below, so the write
    // cannot fit.
    read->AddItem(QStringLiteral("big"), QString(300000, u'x'), QString(), 0, QString());
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write call fails with an error instead, and Save can report it.
    IgnoreFileSizeSignal();
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without extra rights.
    small.rlim_cur = 16384;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // EXPECT and not ASSERT: if nothing is thrown the test still goes on to restore the limit,
    // which holds for the whole process and would break later tests.
    EXPECT_THROW(read->Save(), EXMLIOException);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(FileBytes(file), before);
}

// One file is there beforehand and the other is missing, so a single call shows both sides:
// php.xml is seeded, while js.xml, though it holds no snippet, counts as the user's and is left
// alone.
TEST(CodeCollections, DefaultsSeedOnlyMissingFiles) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("settings/"));
    WriteBytes(settings + QStringLiteral("snippets/js.xml"),
               "<?xml version = \"1.0\"?><Code-list></Code-list>");
    CreateCodeCollections(settings, QStringLiteral(CORVEL_SOURCE_DIR) + QStringLiteral("/data/"));
    ASSERT_TRUE(PhpSnippets() && JsSnippets());
    EXPECT_EQ(PhpSnippets()->FTitle, QStringLiteral("PHP"));
    EXPECT_GE(PhpSnippets()->Count(), 5) << "seeded from the program's defaults";
    EXPECT_EQ(JsSnippets()->Count(), 0) << "the user's own (empty) file stays";
    PhpSnippets()->Delete(0);
    // The deletion above has changed only the collection in memory. This call writes it out and
    // clears the global pointers, so the count below has to come from the file.
    SaveAndFreeCodeCollections();
    EXPECT_EQ(PhpSnippets(), nullptr);
    auto php = TCodeCollection::CreateAndInit(settings + QStringLiteral("snippets/php.xml"),
                                              QStringLiteral("PHP"));
    auto shipped = TCodeCollection::CreateAndInit(Shipped("php.xml"), QStringLiteral("PHP"));
    EXPECT_EQ(php->Count(), shipped->Count() - 1) << "saved at the end";
}

// Runs the dialog on a three-item collection in a temporary folder and makes that same collection
// the source of PHP keys for the global shortcut registry. The registry outlives each test, so
// SetUp replaces its sources and TearDown puts the defaults back.
class SnippetsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Collection = TCodeCollection::CreateAndInit(Dir.filePath(QStringLiteral("php.xml")),
                                                    QStringLiteral("PHP"));
        for (const char* t : {"one", "two", "three"})
            Collection->AddItem(QLatin1String(t), QLatin1String(t), QString(), 0, QString());
        // Only "two" gets a key, so the tests can tell a key that is taken away from one that was
        // never there.
        Collection->GetItem(1)->ShCut = EasyTextToShortCut(QStringLiteral("Ctrl+2"));
        KBShortcutSources() = TKBShortcutSources();
        // The source reads Collection anew at each call, so a rebuilt registry sees the dialog's
        // latest changes. Items whose ShCut is 0 have no key and are left out. The lambda holds
        // this fixture's pointer, so it must not stay registered after the test.
        KBShortcutSources().PhpSnippets = [this] {
            QList<TKBShortcutItem> items;
            for (int i = 0; i < Collection->Count(); ++i)
                if (Collection->GetItem(i)->ShCut)
                    items.append({quint16(Collection->GetItem(i)->ShCut),
                                  Collection->GetItem(i)->Title, [] {}});
            return items;
        };
        // Drops what was collected from earlier sources, so that keys of a previous test cannot
        // answer here.
        ClearKBShortcutList();
        Dialog = std::make_unique<TfmStructures>(*Collection);
        Dialog->show();
    }
    // The dialog goes first because it works on the collection by reference. The sources are then
    // replaced before the fixture they point to is destroyed, and the list is cleared of entries
    // taken from it.
    void TearDown() override {
        Dialog.reset();
        KBShortcutSources() = DefaultKBShortcutSources();
        ClearKBShortcutList();
    }
    // Gives the list as one string with "*" before the current row, as in "one,*TWO,three". It
    // shows the current row, not the selection; the two can differ.
    std::string Rows() const {
        QStringList rows;
        for (int i = 0; i < Dialog->lbItems->count(); ++i)
            rows << (i == Dialog->lbItems->currentRow() ? QStringLiteral("*") : QString()) +
                        Dialog->lbItems->item(i)->text();
        return rows.join(u',').toStdString();
    }
    // The four buttons must agree with each other; a mismatch is reported here, and the Edit
    // button's state is returned for all of them.
    bool Buttons() const {
        const bool on = Dialog->btnEdit->isEnabled();
        EXPECT_EQ(Dialog->btnDelete->isEnabled(), on);
        EXPECT_EQ(Dialog->btnUp->isEnabled(), on);
        EXPECT_EQ(Dialog->btnDown->isEnabled(), on);
        return on;
    }
    bool KeyHeld(const char* Key) const {
        TKBShortcutData d;
        return FindKBShortcut(EasyTextToShortCut(QLatin1String(Key)), d);
    }

    // The order of declaration matters: members are destroyed in reverse, so the dialog goes
    // before the collection it refers to, and the folder goes last.
    QTemporaryDir Dir;
    std::unique_ptr<TCodeCollection> Collection;
    std::unique_ptr<TfmStructures> Dialog;
};

TEST_F(SnippetsDialogTest, AddEditDeleteAndMove) {
    TPromptAnswers answers;
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("PHP Snippets"));
    EXPECT_EQ(Rows(), "one,two,three");
    EXPECT_FALSE(Buttons()) << "nothing selected at first";
    EXPECT_TRUE(KeyHeld("Ctrl+2"));

    // The answer is queued before the click, because the click opens the dialog and returns only
    // once it has been answered. The cast to a reference throws if a dialog of another type comes
    // up.
    answers.Dialogs << [](QDialog& D) {
        auto& s = dynamic_cast<TfmLibSnippet&>(D);
        EXPECT_EQ(s.edName->text(), QString()) << "Add opens empty";
        s.edName->setText(QStringLiteral("four\\4"));
        s.memBefore->setPlainText(QStringLiteral("echo"));
        s.hkShortcut->SetShortCut(EasyTextToShortCut(QStringLiteral("Ctrl+4")));
        s.show();
        s.btnOK->click();
        return s.result();
    };
    Dialog->btnAdd->click();
    EXPECT_EQ(Rows(), "one,two,three,*four\\4");
    EXPECT_TRUE(Buttons());
    EXPECT_TRUE(KeyHeld("Ctrl+4")) << "the registry is rebuilt";
    EXPECT_EQ(Collection->GetItem(3)->Code1, QStringLiteral("echo"));

    Dialog->lbItems->setCurrentRow(1);
    answers.Dialogs << [](QDialog& D) {
        auto& s = dynamic_cast<TfmLibSnippet&>(D);
        EXPECT_EQ(s.edName->text(), QStringLiteral("two"));
        s.edName->setText(QStringLiteral("TWO"));
        // 0 means no key. The source above skips such items, so Ctrl+2 must be gone from the
        // registry after the edit.
        s.hkShortcut->SetShortCut(0);
        s.show();
        s.btnOK->click();
        return s.result();
    };
    Dialog->btnEdit->click();
    EXPECT_EQ(Rows(), "one,*TWO,three,four\\4");
    EXPECT_FALSE(KeyHeld("Ctrl+2"));

    Dialog->btnDown->click();
    EXPECT_EQ(Rows(), "one,three,*TWO,four\\4");
    // "TWO" stands at index 2: the first click takes it to 1, the second to 0, and the third must
    // change nothing.
    Dialog->btnUp->click();
    Dialog->btnUp->click();
    Dialog->btnUp->click(); // not from the first place
    EXPECT_EQ(Rows(), "*TWO,one,three,four\\4");

    // Deleting the last selects the new last; the Del key deletes too; the only one leaves
    // nothing selected and the buttons off.
    Dialog->lbItems->setCurrentRow(3);
    Dialog->btnDelete->click();
    EXPECT_EQ(Rows(), "TWO,one,*three");
    EXPECT_FALSE(KeyHeld("Ctrl+4")) << "a deleted snippet no longer answers its key";
    // The event is delivered straight to the list and handled before sendEvent returns, so the
    // test does not depend on which widget has the focus.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(Dialog->lbItems, &del);
    EXPECT_EQ(Rows(), "TWO,*one");
    // Row 0 of "TWO,one" is deleted first. "one" then takes its place and must be selected by the
    // dialog, or the second click would have nothing to delete.
    Dialog->lbItems->setCurrentRow(0);
    Dialog->btnDelete->click();
    Dialog->btnDelete->click();
    EXPECT_EQ(Rows(), "");
    EXPECT_FALSE(Buttons());
    EXPECT_EQ(Collection->Count(), 0);
}

// The buttons follow the selection, not only the current row: a click on the current row
// selects it without moving it, Ctrl+click and code clear it.
TEST_F(SnippetsDialogTest, TheButtonsFollowTheSelectionHoweverItChanges) {
    QListWidget& list = *Dialog->lbItems;
    const auto click = [&list](int Row, Qt::KeyboardModifiers Modifiers) {
        // Item views take mouse events on their viewport, and visualItemRect gives its rectangle
        // in the viewport's coordinates, so its centre can be used as it is.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Modifiers,
                          list.visualItemRect(list.item(Row)).center());
    };
    const struct {
        const char* Name;
        bool StartSelected;
        std::function<void()> Change;
        bool On;
    } cases[] = {
        {"a click on the current row", false, [&] { click(1, Qt::NoModifier); }, true},
        {"a click on another row", false, [&] { click(2, Qt::NoModifier); }, true},
        {"Ctrl+click on the selected row", true, [&] { click(1, Qt::ControlModifier); }, false},
        {"the item selected in code", false, [&] { list.item(1)->setSelected(true); }, true},
        {"the selection cleared in code", true, [&] { list.clearSelection(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Makes row 1 current either with or without selecting it. The second state is the one
        // where a click on that row changes the selection but not the current row.
        list.setCurrentRow(1, c.StartSelected ? QItemSelectionModel::ClearAndSelect
                                              : QItemSelectionModel::Clear);
        // Sets the buttons to a known start by hand, so that what is checked after Change comes
        // from the dialog reacting to the change itself.
        Dialog->UpdateButtons();
        ASSERT_EQ(Buttons(), c.StartSelected);
        c.Change();
        EXPECT_EQ(!list.selectedItems().isEmpty(), c.On);
        EXPECT_EQ(Buttons(), c.On);
    }
}

TEST_F(SnippetsDialogTest, EditItemsWritesTheFileWhenTheDialogCloses) {
    // EditItems opens a dialog of its own on the collection, so the fixture's one is closed first.
    Dialog.reset();
    TPromptAnswers answers;
    answers.Dialogs << [](QDialog& D) {
        auto& s = dynamic_cast<TfmStructures&>(D);
        s.show();
        s.lbItems->setCurrentRow(0);
        s.btnDelete->click();
        s.btnClose->click();
        return s.result();
    };
    bool refilled = false;
    Collection->EditItems(nullptr, [&] { refilled = true; });
    EXPECT_TRUE(refilled);
    // The test never calls Save, so a fresh read of the file proves that EditItems wrote the
    // deletion.
    auto read = TCodeCollection::CreateAndInit(Collection->FFileName, QStringLiteral("PHP"));
    QStringList titles;
    read->ListItems(titles);
    EXPECT_EQ(titles, (QStringList{"two", "three"}));
}

// Adds the snippet tools to the document fixture. They need its window, so they start after the
// base SetUp and stop before the base TearDown. The prompt hook is global and may refer to a
// test's local variables, so it is cleared here too.
class SnippetListsTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        StartSnippetTools(SettingsFolder(), QStringLiteral(CORVEL_SOURCE_DIR), TemplatesFolder(),
                          Window.get());
    }
    void TearDown() override {
        StopSnippetTools();
        OnAskSnippetValue = nullptr;
        DocumentTest::TearDown();
    }
};

TEST_F(SnippetListsTest, TheMenuListInsertsAroundTheSelection) {
    TChildForm* form = Open(QStringLiteral("a.php"), QStringLiteral("<?php\nrun();\n"));
    form->FormActivate();
    TEasyEdit* edit = form->Editor();
    // Positions count from 0 and a line break counts as two: five characters of "<?php" plus two
    // make 7, the start of the second line.
    edit->SetSelStart(7);
    edit->SetSelLength(6); // "run();"
    QMenu list;
    FillSnippetList(&list, PhpSnippets());
    const auto item = [&list](const char* Title) -> QAction* {
        for (QAction* a : list.actions())
            if (a->text() == QLatin1String(Title))
                return a;
        return nullptr;
    };
    ASSERT_TRUE(item("if statement"));
    item("if statement")->trigger();
    EXPECT_EQ(edit->Lines().ToStringList().join(u'\n').toStdString(), "<?php\nif (run();) {\n}");
    // A snippet's prompts are asked as it goes in.
    ASSERT_TRUE(item("function with prompts"));
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    QStringList asked;
    // Returning true with Value untouched accepts the suggested answer. That is why "name" ends up
    // in the inserted text and the parameter list stays empty.
    OnAskSnippetValue = [&asked](const QString& Prompt, QString& Value) {
        asked << Prompt + u'=' + Value;
        return true;
    };
    item("function with prompts")->trigger();
    EXPECT_EQ(asked, (QStringList{"Function name=name", "Parameters="}));
    EXPECT_EQ(edit->Lines().Get(0).toStdString(), "function name()");
    // An empty collection shows one disabled line.
    TCodeCollection empty;
    // The same menu is filled a second time, so finding a single action also shows that the
    // earlier entries were removed.
    FillSnippetList(&list, &empty);
    ASSERT_EQ(list.actions().size(), 1);
    EXPECT_FALSE(list.actions()[0]->isEnabled());
}

TEST_F(SnippetListsTest, TheEditCommandsSaveAndReloadTheTemplates) {
    TDataActions actions;
    const QStringList names = ConnectSnippetCommands(actions, Window.get());
    EXPECT_EQ(names, (QStringList{"ActPHPSnippets", "ActJavaScriptSnippets"}));
    TChildForm* form = Open(QStringLiteral("a.js"), QStringLiteral("x\n"));
    // The form is marked as having its templates already, so the new call word can reach the
    // editor only if the command makes it load them again.
    form->TemplatesLoaded = true;
    TPromptAnswers answers;
    answers.Dialogs << [](QDialog& D) {
        auto& s = dynamic_cast<TfmStructures&>(D);
        EXPECT_EQ(s.windowTitle(), QStringLiteral("JavaScript Snippets"));
        // The snippet is added straight to the collection behind the dialog, without the list or
        // its buttons. What is tested is what the command does after the dialog closes.
        s.CT->AddItem(QStringLiteral("new"), QStringLiteral("n"), QString(), 0,
                      QStringLiteral("zz9"));
        return int(QDialog::Accepted);
    };
    actions.Action(QStringLiteral("ActJavaScriptSnippets"))->trigger();
    const TEasyCodeTemplates& t = form->Editor()->CodeTemplates();
    bool found = false;
    for (int i = 0; i < t.Count(); ++i)
        found = found || t.Items(i).Name == u"zz9";
    EXPECT_TRUE(found);
    auto read = TCodeCollection::CreateAndInit(SettingsFolder() + QStringLiteral("snippets/js.xml"),
                                               QStringLiteral("JavaScript"));
    // AddItem appends, so the new snippet is the last one in the file, after the seeded defaults.
    EXPECT_EQ(read->GetItem(read->Count() - 1)->CallWord, QStringLiteral("zz9"));
}

} // namespace
