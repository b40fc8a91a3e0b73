// What a person's keys and clicks do to the text of the assembled window: the completion list
// and its delay, the value picks, the block keywords of PHP tags, the middle button's paste and
// the keys of the numbered bookmarks. The completion delay never runs on the clock here: a
// pause between two keys is the delay expiring at that moment.
#include "app/tests/programfixture.h"
#include "documents/childform.h"
#include "documents/completion.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypopup.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

QString TestFile(const char* Name, const QByteArray& Bytes) {
    const QString name = TestHome() + u'/' + QString::fromLatin1(Name);
    WriteBytes(name, Bytes);
    return name;
}

// The editor's text with "|" at the caret.
QString Marked(TCustomEasyEdit* Editor) {
    const QPoint caret = Editor->CurrentPosition();
    QStringList lines;
    for (int i = 0; i < Editor->Lines().Count(); ++i)
        lines << Editor->Lines().GetStr(i);
    if (caret.y() >= 0 && caret.y() < lines.size()) {
        QString& line = lines[caret.y()];
        const int at = std::min<int>(Editor->EditSource()->GetRealChar(caret.y(), caret.x()),
                                     int(line.size()));
        line.insert(at, u'|');
    }
    return lines.join(u'\n');
}

// A mouse button pressed and released on the text at Point (column, line).
void ClickText(TCustomEasyEdit* Editor, QPoint Point, Qt::MouseButton Button) {
    QWidget* port = Editor->viewport();
    const QPointF at = Editor->TextToPixelPoint(Point) + QPoint(1, 2);
    const QPointF global = port->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Button, Button, Qt::NoModifier);
    QApplication::sendEvent(port, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(port, &release);
    QCoreApplication::processEvents();
}

// One step of a row: a key, typed text, the completion delay running out, a click.
// Steps are separated by blanks: 'text' types the text; "~" is a pause (the waiting
// completion request runs, as its delay would run it); "Home", "End", "Enter", "Left",
// "Right", "Esc", "Down", with "Shift+" in front for a selection; "away" moves the focus out
// of the editor and back; "click:L:C" and "middle:L:C" press a button on line L, column C.
void RunSteps(TCustomEasyEdit* Editor, const QString& Steps) {
    static const struct {
        const char* Name;
        int Key;
        const char* Text;
    } keys[] = {{"Home", Qt::Key_Home, ""},      {"End", Qt::Key_End, ""},
                {"Enter", Qt::Key_Return, "\r"}, {"Left", Qt::Key_Left, ""},
                {"Right", Qt::Key_Right, ""},    {"Down", Qt::Key_Down, ""},
                {"Up", Qt::Key_Up, ""},          {"Esc", Qt::Key_Escape, "\x1b"}};
    QString rest = Steps.trimmed();
    while (!rest.isEmpty()) {
        QString step;
        if (rest.startsWith(u'\'')) {
            const qsizetype close = rest.indexOf(u'\'', 1);
            ASSERT_GT(close, 0) << Steps.toStdString();
            TypeText(Editor, rest.mid(1, close - 1));
            rest = rest.mid(close + 1).trimmed();
            continue;
        }
        const qsizetype blank = rest.indexOf(u' ');
        step = blank < 0 ? rest : rest.left(blank);
        rest = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
        if (step == QLatin1String("~")) {
            Editor->ExpireAutoCompleteTimer();
            QCoreApplication::processEvents();
            continue;
        }
        if (step == QLatin1String("away")) {
            QLineEdit other(Editor->window());
            other.show();
            other.setFocus();
            QCoreApplication::processEvents();
            Editor->setFocus();
            QCoreApplication::processEvents();
            continue;
        }
        if (step.startsWith(QLatin1String("click:")) || step.startsWith(QLatin1String("middle:"))) {
            const QStringList parts = step.split(u':');
            ASSERT_EQ(parts.size(), 3) << step.toStdString();
            ClickText(Editor, QPoint(parts[2].toInt(), parts[1].toInt()),
                      parts[0] == QLatin1String("click") ? Qt::LeftButton : Qt::MiddleButton);
            continue;
        }
        Qt::KeyboardModifiers mods = Qt::NoModifier;
        if (step.startsWith(QLatin1String("Shift+"))) {
            mods = Qt::ShiftModifier;
            step = step.mid(6);
        }
        bool found = false;
        for (const auto& k : keys)
            if (step == QLatin1String(k.Name)) {
                PressKey(Editor, k.Key, mods, QString::fromLatin1(k.Text));
                found = true;
            }
        ASSERT_TRUE(found) << "unknown step " << step.toStdString();
    }
}

class Typing : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = AppSettings;
        AppSettings.AutoComplete = true;
        AppSettings.HtmlAutoComplete = true;
    }
    void TearDown() override {
        ValuePickDialogs() = TValuePickDialogs();
        CloseAllTestDocuments();
        AppSettings = Saved;
    }
    TAppSettings Saved;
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
    QByteArray bytes = C.Before;
    const qsizetype mark = bytes.indexOf('|');
    bytes.remove(mark, 1);
    TChildForm* form = OpenTestFile(TestFile(C.File, bytes));
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    editor->setFocus();
    const QByteArray head = C.Before.left(mark);
    const int line = int(head.count('\n'));
    const int column = int(head.size() - (head.lastIndexOf('\n') + 1));
    editor->SetCurrentPosition(QPoint(column, line));
    QCoreApplication::processEvents();
    RunSteps(editor, QString::fromUtf8(C.Steps));
    EXPECT_EQ(Marked(editor).toStdString(), C.After);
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
        {"a tag name without a pause", "c.html", "<body>\n|\n</body>\n", "'<' ~ 'div' Enter",
         "<body>\n<div|\n</body>", false},
        {"an attribute name", "d.html", "<body>\n<div|>\n</body>\n", "' ' ~ 'cla' ~ Enter",
         "<body>\n<div class=\"|\">\n</body>", false},
        {"a CSS property", "e.css", "p {|\n}\n", "Enter ~ 'colo' ~ Enter", "p {\n    color: |\n}",
         false},
        {"a CSS property in a style attribute", "f.html", "<p style=\"|\">\n",
         "' ' ~ 'colo' ~ Enter", "<p style=\" color: |\">", false},
    };
    for (const TTypingCase& c : cases)
        RunCase(c);
}

// A value pick ("Choose Color...", "Length...") is offered only where its dialog exists; the
// file picks always have theirs.
TEST_F(Typing, ValuePicksWithoutTheirDialogAreNotOffered) {
    const struct {
        const char* Name;
        const char* File;
        QByteArray Before;
        const char* Steps;
        const char* Offered;    // an item the open list offers
        const char* NotOffered; // an item it must not offer
    } cases[] = {
        {"a colour", "a.css", "p {\n    color:|\n}\n", "' ' ~", "red", "Choose Color..."},
        {"a length", "b.css", "p {\n    margin:|\n}\n", "' ' ~", "auto", "Length..."},
        {"a length and its value type", "c.css", "p {\n    margin:|\n}\n", "' ' ~", "auto",
         "<length>"},
        {"a font", "d.css", "p {\n    font-family:|\n}\n", "' ' ~", "monospace", "Choose Font..."},
        {"a shadow", "e.css", "p {\n    box-shadow:|\n}\n", "' ' ~", "none", "Box Shadow..."},
        {"an image", "f.css", "p {\n    background-image:|\n}\n", "' ' ~", "Choose Image...",
         "Gradient..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = c.Before;
        const qsizetype mark = bytes.indexOf('|');
        bytes.remove(mark, 1);
        TChildForm* form = OpenTestFile(TestFile(c.File, bytes));
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        const QByteArray head = c.Before.left(mark);
        editor->SetCurrentPosition(
            QPoint(int(head.size() - (head.lastIndexOf('\n') + 1)), int(head.count('\n'))));
        RunSteps(editor, QString::fromUtf8(c.Steps));
        ASSERT_TRUE(editor->PopupListVisible());
        const QStringList& codes = editor->PopupWindow().CodeStrings;
        EXPECT_TRUE(codes.contains(QString::fromUtf8(c.Offered))) << codes.join(u' ').toStdString();
        EXPECT_FALSE(codes.contains(QString::fromUtf8(c.NotOffered)))
            << codes.join(u' ').toStdString();
        editor->HidePopupListBox();
        CloseAllTestDocuments();
    }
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
        TChildForm* form = OpenTestFile(TestFile("tags.php", c.Text));
        ASSERT_NE(form, nullptr);
        TCustomEasyEdit* editor = form->Editor();
        editor->setFocus();
        // The words are matched again as the caret moves.
        PressKey(editor, Qt::Key_End);
        PressKey(editor, Qt::Key_Home);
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
