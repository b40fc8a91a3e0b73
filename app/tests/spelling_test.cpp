// Spelling Check in the assembled program with the system's English dictionary: the command from
// its menu opens the spelling dialog on the page's unknown word, selected in the editor; Change
// with a suggestion fixes it, the check says it is complete, and one Ctrl+Z gives the word back.
// Add puts a word in the personal word list of the settings folder.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/preferencesdialog.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "shell/spellchecker.h"
#include "tests/support/eventwait.h"
#include "tools/spellcheckdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace spelling_scenario {

// Runs the program's spelling command against real pages, with message boxes replaced by a
// recorder so that none has to be answered. Each test sets up its answer to the next modal dialog
// first and only then triggers the command, because the dialog is worked through while the command
// is still running. What the dialog showed is kept in locals or checked on the spot; the page, the
// recorded messages and the word list are checked afterwards.
class SpellingScenario : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but GoogleTest still calls TearDown, which
        // therefore has to work when no prompt was replaced.
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (!ProgramSpellChecker().IsOpen())
            GTEST_SKIP() << "no en_US dictionary (hunspell-en-us, scripts/install-deps.sh)";
        // Only the text is kept, and OK is returned at once, so a message never becomes a modal
        // window that would take the answer meant for a dialog.
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        };
    }
    void TearDown() override {
        // The replaced prompt captured this fixture's pointer, so it has to go before the fixture
        // is destroyed.
        UserPrompts() = {};
        CloseAllTestDocuments();
    }
    // Message texts in the order they were asked. Tests compare the whole list, so an extra
    // message fails as surely as a missing one.
    QStringList Boxes;
};

TEST_F(SpellingScenario, ChangeFixesTheUnknownWordInOneUndoStep) {
    TChildForm* form = OpenMarked("page.html", "<div>\n<p>The wrnog word is here.</p>\n</div>");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    // An ASSERT inside the lambda leaves only the lambda, not the test. The flag, set after the
    // dialog's type is confirmed, lets the test body stop when the spelling dialog never came.
    bool shown = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = dynamic_cast<TfmSpellCheck*>(Modal);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->edNotFound->text(), QStringLiteral("wrnog"));
        EXPECT_EQ(editor->SelText(), QStringLiteral("wrnog"));
        const QList<QListWidgetItem*> wrong =
            dialog->lbSuggestions->findItems(QStringLiteral("wrong"), Qt::MatchExactly);
        ASSERT_EQ(wrong.size(), 1);
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list widget itself.
        const QRect item = dialog->lbSuggestions->visualItemRect(wrong.first());
        QTest::mouseClick(dialog->lbSuggestions->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_EQ(dialog->edChangeTo->text(), QStringLiteral("wrong"));
        QTest::mouseClick(dialog->btnChange, Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActSpellCheck"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(editor->Lines().ToStringList().join(u'\n'),
              QStringLiteral("<div>\n<p>The wrong word is here.</p>\n</div>"));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("The spelling check is complete.")});
    // A single undo must restore the whole word; a change recorded as a deletion plus an insertion
    // would leave the page half restored here.
    PressKey(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->Lines().ToStringList().join(u'\n'),
              QStringLiteral("<div>\n<p>The wrnog word is here.</p>\n</div>"));
}

// The walk reads what a person wrote to be read: text between tags, comments and strings. A
// doctype, tag and attribute names, attribute values of markup and PHP's own words are never
// offered, so Enter (Change) can only ever rewrite prose.
TEST_F(SpellingScenario, PagesAndScriptsAreCheckedOnlyInTextCommentsAndStrings) {
    const struct {
        const char* File;
        const char* Text;
        // The words expected, in page order. The misspelt xyzzy, vraible and fooo are in the pages
        // but not here, so a walk that offered one of them would fail.
        QStringList Stops;
    } cases[] = {
        {"page.html",
         "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n"
         "<title>A wrnog title</title></head>\n<body><!-- a commnet -->\n"
         "<p class=\"xyzzy\" nowrap>Teh text</p></body></html>\n",
         {"wrnog", "commnet", "Teh"}},
        {"page.php",
         "<?php\n// a commnet here\n$vraible = 'a strng';\nfunction fooo() { return 1; }\n"
         "?>\n<!DOCTYPE html><html><body><p class=\"xyzzy\">Teh page "
         "<?= htmlspecialchars($vraible) ?></p></body></html>\n",
         {"commnet", "strng", "Teh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TChildForm* form = OpenMarked(c.File, c.Text);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        QStringList stops;
        AnswerNextModal([&](QWidget* Modal) {
            auto* dialog = dynamic_cast<TfmSpellCheck*>(Modal);
            ASSERT_NE(dialog, nullptr);
            // The dialog hides itself once the walk runs out of words: with three stops, the test
            // of isVisible ends the loop at i = 3. The limit of 10 keeps a dialog that never
            // closes from holding the test for ever.
            for (int i = 0; i < 10 && dialog->isVisible(); ++i) {
                stops << dialog->edNotFound->text();
                EXPECT_EQ(editor->SelText(), dialog->edNotFound->text());
                QTest::mouseClick(dialog->btnIgnore, Qt::LeftButton);
            }
        });
        Boxes.clear();
        ASSERT_TRUE(ClickMenuCommand("ActSpellCheck"));
        EXPECT_EQ(stops, c.Stops);
        // The joined lines carry no final newline while the page text ends in one, so it is added
        // before comparing.
        EXPECT_EQ(editor->Lines().ToStringList().join(u'\n') + u'\n', QString::fromUtf8(c.Text));
        EXPECT_FALSE(editor->Modified());
    }

    // Enter at the first stop of the PHP page changes the comment's word and nothing of the code.
    TChildForm* form = OpenMarked("enter.php", "<?php\n// a commnet\necho 1;\n");
    ASSERT_NE(form, nullptr);
    AnswerNextModal([](QWidget* Modal) {
        auto* dialog = dynamic_cast<TfmSpellCheck*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edNotFound->text(), QStringLiteral("commnet"));
        // Return typed in the line edit reaches Change only because that is the dialog's default
        // button.
        EXPECT_TRUE(dialog->btnChange->isDefault());
        dialog->edChangeTo->setText(QStringLiteral("comment"));
        PressKey(dialog->edChangeTo, Qt::Key_Return);
    });
    ASSERT_TRUE(ClickMenuCommand("ActSpellCheck"));
    EXPECT_EQ(form->Editor()->Lines().ToStringList().join(u'\n'),
              QStringLiteral("<?php\n// a comment\necho 1;"));
}

TEST_F(SpellingScenario, AddKeepsTheWordInThePersonalList) {
    // The word stands twice but Add is clicked once, so the completion message also shows that the
    // second occurrence was accepted during the same walk.
    TChildForm* form = OpenMarked("added.html", "<p>Quillish and Quillish</p>");
    ASSERT_NE(form, nullptr);
    AnswerNextModal([](QWidget* Modal) {
        auto* dialog = dynamic_cast<TfmSpellCheck*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edNotFound->text(), QStringLiteral("Quillish"));
        QTest::mouseClick(dialog->btnAdd, Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActSpellCheck"));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("The spelling check is complete.")});
    QFile list(QDir(SettingsFolder()).filePath(QStringLiteral("userwords.dic")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Splitting into lines makes this match a whole entry, not a part of a longer one.
    EXPECT_TRUE(list.readAll().split('\n').contains("Quillish"));
    // Guards against writing to the personal list of whoever runs the tests: the settings folder
    // must lie under the test home.
    EXPECT_TRUE(QDir(SettingsFolder()).absolutePath().startsWith(QDir(TestHome()).absolutePath()));
    // Known from now on: a second check finds nothing.
    Boxes.clear();
    ASSERT_TRUE(ClickMenuCommand("ActSpellCheck"));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("The spelling check is complete.")});
}

// Preferences > Spelling > Configure Spell Checker...: the installed dictionaries offered, the
// personal list edited (a line of two words refused, the dialog kept open) and known at once.
TEST_F(SpellingScenario, TheOptionsEditThePersonalWordList) {
    const QString file = QDir(SettingsFolder()).filePath(QStringLiteral("userwords.dic"));
    QString language;
    bool offered = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* preferences = qobject_cast<TfmPreferences*>(Modal);
        ASSERT_NE(preferences, nullptr);
        preferences->SelectPage(QStringLiteral("Spelling"));
        auto* configure =
            preferences->findChild<QPushButton*>(QStringLiteral("btnConfigureSpelling"));
        ASSERT_NE(configure, nullptr);
        ASSERT_TRUE(configure->isEnabled());
        // The inner answer is set only now, when Preferences is already up, so that it meets the
        // options dialog opened by the click below.
        AnswerNextModal([&](QWidget* Shown) {
            auto* options = dynamic_cast<TfmSpellOptions*>(Shown);
            ASSERT_NE(options, nullptr);
            language = options->cbLanguage->currentText();
            offered = options->cbLanguage->findText(QStringLiteral("en_US")) >= 0;
            options->memWords->setPlainText(QStringLiteral("Blorptastic\ntwo words\n"));
            options->accept();
            EXPECT_TRUE(options->isVisible());
            // The blank line is dropped and the spaces around Zindlewort are trimmed, which gives
            // the two lines expected in the file.
            options->memWords->setPlainText(QStringLiteral("Blorptastic\n\n  Zindlewort \n"));
            options->accept();
            EXPECT_FALSE(options->isVisible());
        });
        QTest::mouseClick(configure, Qt::LeftButton);
        // Cancelling Preferences does not take the words back; accepting the options dialog has
        // already stored them.
        QTest::mouseClick(preferences->btnCancel, Qt::LeftButton);
    });
    QAction* preferences = ProgramAction("ActPreferences");
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    ASSERT_TRUE(WaitUntil([] { return !TfmPreferences::Instance(); }, 20000));
    // The offscreen platform does not hand the activation back when a dialog closes, so the main
    // window is made active by hand.
    QApplication::setActiveWindow(&TestProgram().Window());
    EXPECT_EQ(language, QStringLiteral("en_US"));
    EXPECT_TRUE(offered);
    // One message for two accepts: the first was refused, the second passed silently.
    EXPECT_EQ(Boxes, QStringList{QStringLiteral(
                         "\"two words\" is not one word: write one word per line.")});
    // Comparing the whole file shows that the edited text replaces the old list instead of being
    // appended to it.
    EXPECT_EQ(FileBytes(file), QByteArray("Blorptastic\nZindlewort\n"));
    EXPECT_TRUE(ProgramSpellChecker().WordAcceptable(QStringLiteral("Zindlewort")));
    EXPECT_TRUE(ProgramSpellChecker().IsOpen());
}

} // namespace spelling_scenario
