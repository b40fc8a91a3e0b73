// Markup completion as a person meets it in the assembled window: a class chosen inside an
// attribute value's quotes (the second one put there by the editor as the first was typed)
// keeps those quotes and the other classes of the value, and one chosen for a value written
// without quotes takes its place; the name typed after "<" decides the tag the list picks
// first; a modal message that comes up over the window (a save that failed) closes the list,
// and a completion whose delay ends under it opens none; the HTML after a closed PHP block
// completes as HTML.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "editor/view/easycontrols.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class MarkupCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = AppSettings;
        AppSettings.AutoComplete = true;
    }
    void TearDown() override {
        CloseAllTestDocuments();
        AppSettings = Saved;
        // A window manager gives the activation back to the main window once a message is
        // answered; the offscreen platform leaves none active, and the next scenario's keys
        // would go nowhere.
        QApplication::setActiveWindow(&TestProgram().Window());
    }
    TAppSettings Saved;
};

// Ctrl+Space, the key that shows the completion list.
void ShowList(TCustomEasyEdit* Editor) {
    PressKey(Editor, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
}

// The code of the item the open list has picked; "(closed)" without a list.
QString Picked(TCustomEasyEdit* Editor) {
    if (!Editor->PopupListVisible())
        return QStringLiteral("(closed)");
    const int row = Editor->PopupListBox()->GetSelectedIndex();
    const QStringList& codes = Editor->PopupWindow().CodeStrings;
    return row >= 0 && row < codes.size() ? codes[row] : QStringLiteral("(none)");
}

// Saves the active document with Ctrl+S.
void Save(TCustomEasyEdit* Editor) {
    PressKey(Editor, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
}

} // namespace

// The classes of the page's own style: what was typed of a class picks it, and Enter puts it in
// the value's quotes, in place of what was typed of it alone. An unquoted value gets quotes.
TEST_F(MarkupCompletion, AClassChosenInsideQuotesKeepsTheValuesQuotesAndClasses) {
    const QByteArray style =
        "<style>.card { top: 0 } .lead { top: 0 } .shadow { top: 0 }</style>\n";
    const struct {
        const char* What;
        const char* Line;   // "|" at the caret
        const char* Before; // typed before Ctrl+Space
        const char* After;  // typed into the open list
        const char* Picked;
        const char* Written;
    } rows[] = {
        {"a quote typed, the second one the editor's", "<p class=|", "\"", "lea", "lead",
         "<p class=\"lead|\""},
        {"single quotes", "<p class='|'>", "", "lea", "lead", "<p class='lead|'>"},
        {"no quotes yet", "<p class=|>", "", "sha", "shadow", "<p class=\"shadow\"|>"},
        {"after another class", "<div class=\"card |\">", "", "sha", "shadow",
         "<div class=\"card shadow|\">"},
        {"before another class", "<div class=\"| card\">", "", "le", "lead",
         "<div class=\"lead| card\">"},
        {"the prefix typed before the list", "<div class=\"card |\">", "le", "", "lead",
         "<div class=\"card lead|\">"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TChildForm* form = OpenMarked("classes.html", style + row.Line + '\n');
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        TypeText(editor, QString::fromUtf8(row.Before));
        ShowList(editor);
        TypeText(editor, QString::fromUtf8(row.After));
        EXPECT_EQ(Picked(editor).toStdString(), row.Picked);
        RunSteps(editor, QStringLiteral("Enter"));
        EXPECT_FALSE(editor->PopupListVisible());
        EXPECT_EQ(MarkedText(editor).section(u'\n', 1).toStdString(), row.Written);
        Save(editor);
        EXPECT_EQ(FileBytes(form->FName), style + QByteArray(row.Written).replace("|", "") + '\n');
        CloseAllTestDocuments();
    }
}

// A value written without quotes is replaced by the value chosen, in quotes.
TEST_F(MarkupCompletion, AnUnquotedValueIsReplacedByTheOneChosen) {
    const struct {
        const char* Line; // "|" at the caret
        const char* Written;
    } rows[] = {
        {"<input type=chec|kbox>", "<input type=\"checkbox\"|>"},
        {"<input type=|>", "<input type=\"button\"|>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Line);
        TChildForm* form = OpenMarked("unquoted.html", QByteArray(row.Line) + '\n');
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        ShowList(editor);
        ASSERT_TRUE(editor->PopupListVisible());
        RunSteps(editor, QStringLiteral("Enter"));
        EXPECT_EQ(MarkedText(editor).toStdString(), row.Written);
        Save(editor);
        EXPECT_EQ(FileBytes(form->FName), QByteArray(row.Written).replace("|", "") + '\n');
        CloseAllTestDocuments();
    }
}

// After "<" the list picks the tag whose name begins with what was typed; the block a tag would
// close is picked first only when its name begins so too. Enter writes the tag picked.
TEST_F(MarkupCompletion, TheTypedPrefixDecidesTheTagPicked) {
    const struct {
        const char* What;
        const char* Text;
        const char* Picked;
        const char* Line; // the caret's line after Enter
    } rows[] = {
        {"another block after the caret", "<body>\n<di|\n<main>\n</main>\n</body>\n", "dialog",
         "<dialog|"},
        {"the block that takes the tag, begun so", "<body>\n<s|\n<section>\n</section>\n</body>\n",
         "section", "<section|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TChildForm* form = OpenMarked("tags.html", row.Text);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        const int line = editor->CurrentPosition().y();
        ShowList(editor);
        EXPECT_EQ(Picked(editor).toStdString(), row.Picked);
        RunSteps(editor, QStringLiteral("Enter"));
        EXPECT_EQ(MarkedText(editor).section(u'\n', line, line).toStdString(), row.Line);
        CloseAllTestDocuments();
    }
}

// A save that fails (the file has become a folder, of the same time, so that no outside change
// is asked about first) shows its message: the list open at that moment is gone while the
// message is up, and a completion whose delay ends while it is up opens no list over it. The
// text stays as it was, still to be saved.
TEST_F(MarkupCompletion, AModalMessageClosesTheList) {
    const struct {
        const char* What;
        bool ListOpen; // Ctrl+Space before the save, else a blank whose completion waits
    } rows[] = {{"a list open", true}, {"a completion waiting", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        TChildForm* form =
            OpenMarked("failing.html", "<style>.lead { top: 0 }</style>\n<p class=\"|\">\n");
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        if (row.ListOpen) {
            TypeText(editor, QStringLiteral("le"));
            ShowList(editor);
            ASSERT_TRUE(editor->PopupListVisible());
        } else {
            RunSteps(editor, QStringLiteral("Right ' '"));
            ASSERT_FALSE(editor->PopupListVisible());
        }
        const QString text = editor->Lines().Text();
        const QByteArray path = QFile::encodeName(form->FName);
        struct stat before {};
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        ASSERT_TRUE(QFile::remove(form->FName));
        ASSERT_TRUE(QDir().mkdir(form->FName));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);

        QString message;
        bool listOverMessage = true;
        AnswerNextModal([&](QWidget* Modal) {
            // The delay of a waiting completion ends while the message waits for its answer.
            editor->ExpireAutoCompleteTimer();
            listOverMessage = editor->PopupListVisible();
            if (auto* box = qobject_cast<QMessageBox*>(Modal))
                message = box->text();
            qobject_cast<QDialog*>(Modal)->reject();
        });
        Save(editor);
        EXPECT_TRUE(message.contains(QStringLiteral("is a folder now"))) << message.toStdString();
        EXPECT_FALSE(listOverMessage);
        EXPECT_FALSE(editor->PopupListVisible());
        EXPECT_EQ(editor->Lines().Text(), text);
        EXPECT_TRUE(editor->Modified());
        EXPECT_TRUE(QFileInfo(form->FName).isDir());
        CloseAllTestDocuments();
        QDir().rmdir(form->FName);
    }
}

// Typing in the page's HTML after a PHP block has closed completes HTML, not PHP: a letter
// typed there must not open the PHP constants, which Enter would write into the page. The block
// typed just before, a long one the highlighter reaches late and a short echo count too.
TEST_F(MarkupCompletion, TheHtmlAfterAClosedPhpBlockIsNotPhp) {
    QByteArray longBlock = "<?php\n";
    for (int i = 0; i < 300; ++i)
        longBlock += "$a = " + QByteArray::number(i) + ";\n";
    longBlock += "?>\n<p>|</p>\n";
    const struct {
        const char* What;
        QByteArray Text;
        const char* Typed; // before the "Z"
    } rows[] = {
        {"the line after the block", "<?php $a = 1; ?>\n|\n", ""},
        {"the block's own line", "<p><?php echo 1; ?> |</p>\n", ""},
        {"right after the block", "<?php $a = 1; ?>|", ""},
        {"after a string holding ?>", "<?php $s = '?>'; ?>\n|\n", ""},
        {"after a short echo", "<title><?= $t ?></title>\n|\n", ""},
        {"inside an alternative syntax block", "<?php if ($x): ?>\n<p>|</p>\n<?php endif; ?>\n",
         ""},
        {"after a long block", longBlock, ""},
        {"the block closed by typing", "<?php $a = 1; |\n", "?>\n"},
    };
    for (const char* file : {"page.php", "page.phtml"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(file) + ": " + row.What);
            TChildForm* form = OpenMarked(file, row.Text);
            ASSERT_NE(form, nullptr);
            TCustomEasyEdit* editor = form->Editor();
            TypeText(editor, QString::fromUtf8(row.Typed));
            editor->ExpireAutoCompleteTimer();
            if (editor->PopupListVisible())
                RunSteps(editor, QStringLiteral("Escape"));
            TypeText(editor, QStringLiteral("Z"));
            editor->ExpireAutoCompleteTimer();
            const auto listsConstants = [editor] {
                return editor->PopupListVisible() && editor->PopupWindow().CodeStrings.contains(
                                                         QStringLiteral("ZEND_THREAD_SAFE"));
            };
            EXPECT_FALSE(listsConstants()) << "typed";
            ShowList(editor);
            EXPECT_FALSE(listsConstants()) << "Ctrl+Space";
            CloseAllTestDocuments();
        }
    }
}
