// What a person's keys and clicks do in the assembled window: the completion list and its
// delay, the value picks, the block keywords of PHP tags and the keys of the numbered
// bookmarks. The completion delay never runs on the clock here: a pause between two keys is the
// delay running out at that moment.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "documents/completion.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "editor/view/easypopup.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Typing : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = AppSettings;
        SavedPicks = ValuePickDialogs();
        AppSettings.AutoComplete = true;
        AppSettings.HtmlAutoComplete = true;
    }
    void TearDown() override {
        // The program's own dialogs again, as a test that answers in their place found them.
        ValuePickDialogs() = SavedPicks;
        CloseAllTestDocuments();
        AppSettings = Saved;
    }
    TAppSettings Saved;
    TValuePickDialogs SavedPicks;
};

struct TTypingCase {
    const char* Name;
    const char* File;
    QByteArray Before; // "|" marks where the caret starts
    const char* Steps;
    const char* After; // the text afterwards, "|" at the caret
    bool ListOpen;     // the completion list is open at the end
};

// Opens the case's file with the caret at its mark, runs its steps and checks the text, the
// caret and whether the list is open.
void RunCase(const TTypingCase& C) {
    SCOPED_TRACE(C.Name);
    TChildForm* form = OpenMarked(C.File, C.Before);
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    RunSteps(editor, QString::fromUtf8(C.Steps));
    EXPECT_EQ(MarkedText(editor).toStdString(), C.After);
    EXPECT_EQ(editor->PopupListVisible(), C.ListOpen);
    editor->HidePopupListBox();
    CloseAllTestDocuments();
}

} // namespace

// A completion request waits for the completion delay; whatever moves the caret, selects or
// takes the focus away before it runs out drops it, so no list opens over text the person has
// moved on from (and Enter then does what Enter does).
TEST_F(Typing, CaretMovesDropAWaitingCompletion) {
    const TTypingCase cases[] = {
        {"Home, then Shift+End selects the line", "a.php", "<?php\n|\n",
         "'echo $foo' Home Shift+End ~ Right", "<?php\necho $foo|", false},
        {"Home and End: back where it was asked", "b.php", "<?php\n|\n", "'echo $foo' Home End ~",
         "<?php\necho $foo|", false},
        {"Shift+Left, Shift+Right", "c.php", "<?php\n|\n", "'$a = new ' Shift+Left Shift+Right ~",
         "<?php\n$a = new |", false},
        {"the focus left and came back", "d.php", "<?php\n|\n", "'$a = new ' away ~",
         "<?php\n$a = new |", false},
        {"a click on the same line", "e.php", "<?php\n|\n", "'$a = new ' click:1:2 ~",
         "<?php\n$a| = new ", false},
        // Without a move the request still opens its list when the delay runs out.
        {"no move", "f.php", "<?php\n|\n", "'$a = new ' ~", "<?php\n$a = new |", true},
    };
    for (const TTypingCase& c : cases)
        RunCase(c);
}

// Text typed while a list is open narrows or moves its choice, and the chosen item replaces
// it too, however long the pause before Enter was.
TEST_F(Typing, ItemChosenAfterAPauseReplacesWhatWasTyped) {
    const TTypingCase cases[] = {
        {"a tag name", "a.html", "<body>\n|\n</body>\n", "'<' ~ 'div' ~ Enter",
         "<body>\n<div|\n</body>", false},
        {"a tag name, then > closes it", "b.html", "<body>\n|\n</body>\n",
         "'<' ~ 'div' ~ Enter '>'", "<body>\n<div>|</div>\n</body>", false},
        {"a slip taken back while the list is open", "g.html", "<body>\n|\n</body>\n",
         "'<' ~ 'dv' ~ Back 'iv' ~ Enter", "<body>\n<div|\n</body>", false},
        {"a tag name without a pause", "c.html", "<body>\n|\n</body>\n", "'<' ~ 'div' Enter",
         "<body>\n<div|\n</body>", false},
        {"an attribute name", "d.html", "<body>\n<div|>\n</body>\n", "' ' ~ 'cla' ~ Enter",
         "<body>\n<div class=\"|\">\n</body>", false},
        {"a CSS property", "e.css", "p {|\n}\n", "Enter ~ 'colo' ~ Enter", "p {\n    color: |\n}",
         false},
        // The list that follows a chosen name (the values after a property) still comes.
        {"a CSS property, then its values", "h.css", "p {|\n}\n", "Enter ~ 'colo' ~ Enter ~",
         "p {\n    color: |\n}", true},
        {"a CSS property in a style attribute", "f.html", "<p style=\"|\">\n",
         "' ' ~ 'colo' ~ Enter", "<p style=\" color: |\">", false},
    };
    for (const TTypingCase& c : cases)
        RunCase(c);
}

// Every value pick ("Choose Color...", "Length..." ...) is offered, and choosing one opens the
// program's own dialog for it; cancelling that dialog leaves the text as it was.
TEST_F(Typing, ValuePicksOpenTheProgramsDialogs) {
    const struct {
        const char* Name;
        const char* File;
        QByteArray Before;
        const char* Pick;   // the item chosen from the list
        const char* Dialog; // the caption of the dialog that comes up
    } cases[] = {
        {"a colour", "a.css", "p {\n    color:|\n}\n", "Choose Color...", "Color Picker"},
        {"a length", "b.css", "p {\n    margin:|\n}\n", "Length...", "Edit Value"},
        {"a font", "c.css", "p {\n    font-family:|\n}\n", "Choose Font...", "Select Font"},
        {"a box shadow", "d.css", "p {\n    box-shadow:|\n}\n", "Box Shadow...",
         "Edit Box Properties"},
        {"a text shadow", "e.css", "p {\n    text-shadow:|\n}\n", "Text Shadow...", "Text Shadow"},
        {"a gradient", "f.css", "p {\n    background-image:|\n}\n", "Gradient...",
         "Gradient Assistant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* form = OpenMarked(c.File, c.Before);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        RunSteps(editor, QStringLiteral("' ' ~"));
        ASSERT_TRUE(editor->PopupListVisible());
        const QStringList& codes = editor->PopupWindow().CodeStrings;
        const int pick = int(codes.indexOf(QString::fromUtf8(c.Pick)));
        ASSERT_GE(pick, 0) << codes.join(u' ').toStdString();
        editor->PopupListBox()->SetSelectedIndex(pick);
        QString shown;
        AnswerNextModal([&shown](QWidget* Dialog) {
            shown = Dialog->windowTitle();
            QTest::keyClick(Dialog, Qt::Key_Escape);
        });
        RunSteps(editor, QStringLiteral("Enter"));
        EXPECT_EQ(shown.toStdString(), c.Dialog);
        const QString before = QString::fromUtf8(c.Before).trimmed().replace(QStringLiteral(":|"),
                                                                             QStringLiteral(": |"));
        EXPECT_EQ(MarkedText(editor).toStdString(), before.toStdString());
        CloseAllTestDocuments();
    }
}

// "->" after a variable lists the members of its class when the class is known only step by
// step: from what a method of $this returns, through another variable, to what that one's
// method returns.
TEST_F(Typing, PhpMembersAlongAChainOfVariables) {
    TChildForm* form = OpenMarked("shop.php", "<?php\n"
                                              "class Currency {\n"
                                              "    public function code(): string {}\n"
                                              "    public function rate(): float {}\n"
                                              "}\n"
                                              "class Money {\n"
                                              "    public function cur(): Currency {}\n"
                                              "}\n"
                                              "class Shop {\n"
                                              "    public function price(): Money {}\n"
                                              "    public function total() {\n"
                                              "        $a = $this->price();\n"
                                              "        $c = $a->cur();\n"
                                              "        |\n"
                                              "    }\n"
                                              "}\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    RunSteps(editor, QStringLiteral("'$c->' ~"));
    ASSERT_TRUE(editor->PopupListVisible());
    QStringList names;
    for (const QString& code : editor->PopupWindow().CodeStrings)
        names << code.section(u'#', 0, 0);
    EXPECT_EQ(names.join(u' ').toStdString(), "code() rate()");
    editor->HidePopupListBox();
    CloseAllTestDocuments();
}

// A pick whose dialog is cancelled leaves the text as it was: no empty value, no ";".
TEST_F(Typing, CancelledValuePickLeavesTheText) {
    ValuePickDialogs().OpenFile = [](bool, const QString&) { return QString(); };
    ValuePickDialogs().PickCssColor = [](QString&, const QString&, const QString&) {
        return false;
    };
    const TTypingCase cases[] = {
        {"an image", "a.css", "p {\n    background-image:|\n}\n", "' ' ~ Enter",
         "p {\n    background-image: |\n}", false},
        {"a colour", "b.css", "p {\n    color:|\n}\n", "' ' ~ Enter", "p {\n    color: |\n}",
         false},
        {"a colour in a style attribute", "c.html", "<p style=\"color:|\">\n", "' ' ~ Enter",
         "<p style=\"color: |\">", false},
        {"an image address", "d.html", "<img src=\"|\">\n", "' ' ~ Enter", "<img src=\" |\">",
         false},
    };
    for (const TTypingCase& c : cases)
        RunCase(c);
}

// The block keywords of PHP tags: every "?>" is matched to the tag it closes, whichever
// opening form that tag has, so none is painted as unmatched.
TEST_F(Typing, PhpTagsMatchTheirClosingTags) {
    const struct {
        const char* Name;
        QByteArray Text;
        const char* Unmatched; // the unmatched words shown, "line:column" each
    } cases[] = {
        {"a short echo tag", "<p><?= $a ?></p>\n", ""},
        {"short echo tags among the others",
         "<?php echo 1; ?>\n<b><?= $b ?></b>\n<i><? echo 2 ?></i>\n<u><?=$c?></u>\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* form = OpenMarked("tags.php", c.Text);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        // The words are matched again as the caret moves.
        RunSteps(editor, QStringLiteral("End Home"));
        QStringList unmatched;
        const auto& shown = editor->SpecialWordsDisplayed();
        for (const int i : editor->SpecialWordsInvalid())
            if (i >= 0 && i < int(shown.size()) && i != editor->SpecialWordStart() &&
                i != editor->SpecialWordEnd())
                unmatched << QStringLiteral("%1:%2")
                                 .arg(shown[size_t(i)].FPoint.y())
                                 .arg(shown[size_t(i)].FPoint.x());
        EXPECT_EQ(unmatched.join(u' ').toStdString(), c.Unmatched);
        CloseAllTestDocuments();
    }
}

// PHP 8 attributes: "#[" opens an attribute, not a comment, and its brackets pair like any
// others. With the caret beside one of them both are highlighted as a pair, and no "]" is painted
// as unmatched; a "#" comment still holds its brackets out of the pairing.
TEST_F(Typing, PhpAttributeBracketsPair) {
    const struct {
        const char* Name;
        QByteArray Text;  // "|" marks the caret
        const char* Pair; // the highlighted pair, "line:column" each
    } cases[] = {
        {"caret before the closing bracket", "<?php\n#[AllowDynamicProperties|]\nclass A {}\n",
         "1:1 1:24"},
        {"caret after the opening bracket", "<?php\n#[|Attr(1)]\nclass A {}\n", "1:1 1:9"},
        {"brackets inside the attribute", "<?php\n#[Attr([1|, 2])]\nfunction f() {}\n", "1:7 1:12"},
        {"an attribute on a parameter", "<?php\nfunction f(#[Sens|itive] $p) {}\n", "1:12 1:22"},
        {"a comment's bracket stays out", "<?php\n# [note\n$a = [1|];\n", "2:5 2:7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* form = OpenMarked("attribute.php", c.Text);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        // The pair is looked for again as the caret moves.
        RunSteps(editor, QStringLiteral("Left Right"));
        QStringList pair;
        for (int line = 0; line < editor->LineCount(); ++line)
            for (int col = 0; col <= editor->Lines().GetStrView(line).size(); ++col)
                if (editor->IsBracketMatch(col, line))
                    pair << QStringLiteral("%1:%2").arg(line).arg(col);
        EXPECT_EQ(pair.join(u' ').toStdString(), c.Pair);
        QStringList unmatched;
        const auto& shown = editor->SpecialWordsDisplayed();
        for (const int i : editor->SpecialWordsInvalid())
            if (i >= 0 && i < int(shown.size()) && i != editor->SpecialWordStart() &&
                i != editor->SpecialWordEnd() && !shown[size_t(i)].FDontHighlightIfNotClosed)
                unmatched << QStringLiteral("%1:%2")
                                 .arg(shown[size_t(i)].FPoint.y())
                                 .arg(shown[size_t(i)].FPoint.x());
        // "<?php" without its "?>" is not painted as unmatched; a "]" would be.
        EXPECT_EQ(unmatched.join(u' ').toStdString(), "");
        CloseAllTestDocuments();
    }
}

// The numbered bookmarks by their keys: Ctrl+K then a digit (or Ctrl+digit) sets or clears that
// bookmark, Ctrl+digit goes to it; no command of the window takes Ctrl+K first.
TEST_F(Typing, NumberedBookmarksBySetAndGoKeys) {
    const struct {
        const char* Name;
        QByteArray Before;
        const char* Steps;
        const char* After;
        const char* Bookmarks; // the bookmarks set afterwards, "number:line" each
    } cases[] = {
        {"set, then gone to", "one\n|two\nthree\n", "Ctrl+K 3 Ctrl+End Ctrl+3", "one\n|two\nthree",
         "3:1"},
        {"set with Ctrl held for the digit", "one\ntwo\nthr|ee\n", "Ctrl+K Ctrl+5 Ctrl+Home Ctrl+5",
         "one\ntwo\nthr|ee", "5:2"},
        {"set twice on its line: cleared", "|one\ntwo\n", "Ctrl+K 1 Ctrl+K 1", "|one\ntwo", ""},
        {"moved to another line", "|one\ntwo\n", "Ctrl+K 2 Down Ctrl+K 2 Up Ctrl+2", "one\n|two",
         "2:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* form = OpenMarked("marks.html", c.Before);
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        RunSteps(editor, QString::fromUtf8(c.Steps));
        EXPECT_EQ(MarkedText(editor).toStdString(), c.After);
        QStringList marks;
        for (int n = 0; n <= 9; ++n)
            if (QPoint at; editor->EditSource()->FindBookMark(n, at))
                marks << QStringLiteral("%1:%2").arg(n).arg(at.y());
        EXPECT_EQ(marks.join(u' ').toStdString(), c.Bookmarks);
        CloseAllTestDocuments();
    }
    // The hyperlink command has a key of its own that no other command has.
    const QAction* link = DataActions()->Action(QStringLiteral("ActHTMLLink"));
    ASSERT_NE(link, nullptr);
    const quint16 key = ActionShortCut(link);
    EXPECT_EQ(key, EasyTextToShortCut(QStringLiteral("Ctrl+Alt+K")));
    for (const QAction* a : DataActions()->AllActions()) {
        EXPECT_TRUE(a == link || ActionShortCut(a) != key) << a->objectName().toStdString();
        EXPECT_NE(ActionShortCut(a), EasyTextToShortCut(QStringLiteral("Ctrl+K")))
            << a->objectName().toStdString();
    }
}
