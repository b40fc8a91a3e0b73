// The spelling check: the parser's walk over a real editor (reading, ranges, selecting,
// replacing as one undo step, tabs), and the spelling dialog offscreen with the system's English
// dictionary, its suggestions compared with the hunspell program run now.
#include "commands/userprompts.h"
#include "editor/model/easyeditsource.h"
#include "editor/view/easyeditor.h"
#include "shell/spellchecker.h"
#include "tests/support/eventwait.h"
#include "tools/spellcheck.h"
#include "tools/spellcheckdialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spellcheck_test {

std::string EditorText(TCustomEasyEdit& Edit) {
    return Edit.Lines().ToStringList().join(u'\n').toStdString();
}

// What MoveNext reads from the position set: each character read, character 0 as "0".
std::string ReadAll(TEasyAddictParser& Parser, int Limit = 1000) {
    QString read;
    while (Limit-- > 0 && Parser.MoveNext()) {
        const QChar c = Parser.GetChar();
        read += c.isNull() ? QChar(u'0') : c;
    }
    return read.toStdString();
}

struct TReadCase {
    const char* Name;
    const char* Text;
    QPoint Start;
    QPoint End; // (-1, -1): no end
    const char* Read;
};

TEST(SpellAdapter, ReadsEveryLineWithABlankAtItsEndAndStopsAtTheRangesEnd) {
    const TReadCase cases[] = {
        // An empty line reads as " "; past the last line the walk is over.
        {"whole text", "ab\n\ncd", {0, 0}, {-1, -1}, "ab 0 0cd "},
        {"from a column", "hello world", {6, 0}, {-1, -1}, "world "},
        // The end stops one character after its column: the character that ends a word.
        {"range in a line", "hello world\nnext", {0, 0}, {5, 0}, "hello "},
        {"range to the next line", "ab\ncd ef", {1, 0}, {2, 1}, "b 0cd "},
        // A range ending at the end of a line does not run on into the next line.
        {"range to a line end", "ab\ncd", {0, 0}, {2, 0}, "ab "},
        {"start beyond the text", "ab", {0, 5}, {-1, -1}, ""},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEasyEdit edit;
        edit.Lines().SetText(QString::fromUtf8(c.Text));
        TEasyAddictParser parser;
        parser.Initialize(&edit);
        parser.SetPosition(c.Start.x(), c.Start.y(), TControlParser::ptCurrent);
        if (c.End.x() >= 0)
            parser.SetPosition(c.End.x(), c.End.y(), TControlParser::ptEnd);
        EXPECT_EQ(ReadAll(parser), c.Read);
        // Once over, it stays over.
        EXPECT_FALSE(parser.MoveNext());
    }
}

TEST(SpellAdapter, EdgesOfTheDocumentAndOfPositions) {
    TEasyEdit edit;
    edit.Lines().Clear();
    ASSERT_EQ(edit.Lines().Count(), 0);
    TEasyAddictParser parser;
    parser.Initialize(&edit);
    EXPECT_EQ(parser.GetChar(), QChar(0));
    QString line = QStringLiteral("x");
    parser.GetLine(line);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(parser.MoveNext());

    edit.Lines().SetText(QStringLiteral("one\ntwo"));
    parser.Initialize(&edit);
    parser.SetPosition(-4, -2, TControlParser::ptCurrent);
    int x = -1, y = -1;
    parser.GetPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(0, 0));
    // Position 1 is the first character; the line comes with its blank.
    ASSERT_TRUE(parser.MoveNext());
    EXPECT_EQ(parser.GetChar(), u'o');
    parser.GetLine(line);
    EXPECT_EQ(line, QStringLiteral("one "));
    // Walking back before column 0 of a line lands on the last character of the line above.
    parser.SetPosition(0, 1, TControlParser::ptCurrent);
    ASSERT_TRUE(parser.MoveNext()); // (1, 1)
    EXPECT_EQ(parser.GetChar(), u't');
    ASSERT_TRUE(parser.MovePrevious()); // (0, 1)
    EXPECT_EQ(parser.GetChar(), QChar(0));
    ASSERT_TRUE(parser.MovePrevious()); // before the line: the last character of "one"
    parser.GetPosition(x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(3, 0));
    EXPECT_EQ(parser.GetChar(), u'e');
}

// Walks to just after the first Length-letter word at the start of line Line and selects it.
void SelectFirstWord(TEasyAddictParser& Parser, int Line, int Skip, int Length) {
    Parser.SetPosition(Skip, Line, TControlParser::ptCurrent);
    for (int i = 0; i <= Length; ++i)
        ASSERT_TRUE(Parser.MoveNext());
    Parser.SelectWord(Length);
}

TEST(SpellAdapter, ReplacingAWordIsOneUndoStepAndMovesTheRangesEnd) {
    struct TCase {
        const char* Name;
        const char* Text;
        bool Tabs;
        const char* Replacement;
        const char* After;
        const char* ReadOn; // what the walk reads after the replacement
    };
    const TCase cases[] = {
        // Longer on the end line: the range's end moves right, "sat" is still read to its end.
        {"longer", "teh cat sat\nnext", false, "thee", "thee cat sat\nnext", "cat sat "},
        {"shorter", "thhe cat\nnext", false, "the", "the cat\nnext", "cat "},
        // A tab spans several columns: the word after it is still the one replaced.
        {"after a tab", "\tteh cat\nnext", true, "the", "\tthe cat\nnext", "cat "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEasyEdit edit;
        if (c.Tabs) {
            TEasySourceOptions options = edit.SourceOptions();
            options.Include(srUseTab);
            edit.SetSourceOptions(options);
        }
        const QString text = QString::fromUtf8(c.Text);
        edit.Lines().SetText(text);
        // The line as the editor shows it: a tab spans the columns to the next tab stop.
        const QString shown = edit.Lines().Get(0);
        int skip = 0;
        while (!shown.at(skip).isLetter())
            ++skip;
        const int length = int(shown.indexOf(u' ', skip)) - skip;
        TEasyAddictParser parser;
        parser.Initialize(&edit);
        parser.SetPosition(int(shown.size()), 0, TControlParser::ptEnd);
        SelectFirstWord(parser, 0, skip, length);
        EXPECT_EQ(edit.SelText().toStdString(), text.mid(c.Tabs ? 1 : 0, length).toStdString());
        parser.ReplaceWord(QString::fromUtf8(c.Replacement), 0);
        EXPECT_EQ(EditorText(edit), c.After);
        EXPECT_EQ(ReadAll(parser), c.ReadOn);
        edit.Undo();
        EXPECT_EQ(EditorText(edit), text.toStdString());
    }
}

TEST(SpellAdapter, IgnoringAWordSkipsItAndCentringKeepsTheSelection) {
    TEasyEdit edit;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines[150] = QStringLiteral("wrnog word");
    edit.Lines().SetText(lines.join(u'\n'));
    edit.resize(400, 200);
    TEasyAddictParser parser;
    parser.Initialize(&edit);
    SelectFirstWord(parser, 150, 0, 5);
    ASSERT_EQ(edit.SelText(), QStringLiteral("wrnog"));
    const QPoint caret = edit.CurrentPosition();
    parser.CenterSelection();
    EXPECT_EQ(edit.CurrentPosition(), caret);
    EXPECT_EQ(edit.SelText(), QStringLiteral("wrnog"));
    EXPECT_GT(edit.WindowLine(), 100);
    int xs = 0, ys = 0, xe = 0, ye = 0;
    parser.GetSelectionPosition(xs, ys, xe, ye);
    EXPECT_EQ(QRect(QPoint(xs, ys), QPoint(xe, ye)), QRect(QPoint(0, 150), QPoint(5, 150)));
    ASSERT_FALSE(edit.Modified());
    parser.IgnoreWord(0);
    EXPECT_FALSE(edit.Modified()) << "a word skipped is no change to the document";
    EXPECT_EQ(ReadAll(parser, 15), "word 0line 151 ") << "the walk goes on after the word";
}

// ---- the walk and the dialog with the system's dictionary -------------------------------------

const QString Dictionary = QStringLiteral("en_US");

// Suggestions of the hunspell program for Word ("& word n offset: a, b, c"); empty when it
// knows the word.
QStringList OracleSuggestions(const QString& Word) {
    QProcess hunspell;
    hunspell.start(QStringLiteral("hunspell"),
                   {QStringLiteral("-d"), Dictionary, QStringLiteral("-a")});
    if (!hunspell.waitForStarted())
        return {QStringLiteral("<hunspell did not start>")};
    hunspell.write(Word.toUtf8() + '\n');
    hunspell.closeWriteChannel();
    hunspell.waitForFinished();
    for (const QString& line : QString::fromUtf8(hunspell.readAllStandardOutput()).split(u'\n')) {
        if (!line.startsWith(QStringLiteral("& ")))
            continue;
        return line.section(QStringLiteral(": "), 1).split(QStringLiteral(", "));
    }
    return {};
}

class SpellDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("hunspell")).isEmpty())
            GTEST_SKIP() << "hunspell missing (scripts/install-deps.sh installs it)";
        WordsFile = Home.filePath(QStringLiteral("config/userwords.dic"));
        Spell.SetUserWordsFile(WordsFile);
        ASSERT_TRUE(Spell.Open(Dictionary))
            << "no en_US dictionary (hunspell-en-us, scripts/install-deps.sh)";
    }
    // The dialog over Text, shown on its first unknown word; null when the text has none.
    TfmSpellCheck* Start(const QString& Text) {
        Edit.Lines().SetText(Text);
        Parser.Initialize(&Edit);
        Walk = std::make_unique<TSpellCheckWalk>(Parser, Spell);
        if (!Walk->FindNext())
            return nullptr;
        Dialog = std::make_unique<TfmSpellCheck>(*Walk, Parser);
        Dialog->show();
        return Dialog.get();
    }
    QStringList Shown() const {
        QStringList items;
        for (int i = 0; i < Dialog->lbSuggestions->count(); ++i)
            items << Dialog->lbSuggestions->item(i)->text();
        return items;
    }

    QTemporaryDir Home;
    QString WordsFile;
    TSpellChecker Spell;
    TEasyEdit Edit;
    TEasyAddictParser Parser;
    std::unique_ptr<TSpellCheckWalk> Walk;
    std::unique_ptr<TfmSpellCheck> Dialog;
};

TEST_F(SpellDialog, StopsAtEachUnknownWordWithTheDictionarysSuggestions) {
    TfmSpellCheck* d = Start(QStringLiteral("We don't recieve 'quoted' letters,\nnor 42nd "
                                            "wrnog ones."));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->edNotFound->text(), QStringLiteral("recieve"));
    EXPECT_EQ(Edit.SelText(), QStringLiteral("recieve"));
    EXPECT_EQ(Shown(), OracleSuggestions(QStringLiteral("recieve")));
    EXPECT_EQ(d->edChangeTo->text(), Shown().value(0));
    QTest::mouseClick(d->btnIgnore, Qt::LeftButton);
    // "42nd" holds a digit and is not checked.
    EXPECT_EQ(d->edNotFound->text(), QStringLiteral("wrnog"));
    EXPECT_EQ(Shown(), OracleSuggestions(QStringLiteral("wrnog")));
    EXPECT_EQ(Edit.SelText(), QStringLiteral("wrnog"));
    QTest::mouseClick(d->btnIgnore, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(EditorText(Edit), "We don't recieve 'quoted' letters,\nnor 42nd wrnog ones.");
    EXPECT_FALSE(Edit.Modified());
}

TEST_F(SpellDialog, ChangeAllReplacesEveryOccurrenceAndIgnoreAllPassesThem) {
    TfmSpellCheck* d = Start(QStringLiteral("teh cat, wrnog dog\nand teh end; wrnog teh"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->edNotFound->text(), QStringLiteral("teh"));
    d->edChangeTo->setText(QStringLiteral("the"));
    QTest::mouseClick(d->btnChangeAll, Qt::LeftButton);
    ASSERT_EQ(d->edNotFound->text(), QStringLiteral("wrnog"));
    QTest::mouseClick(d->btnIgnoreAll, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible()) << d->edNotFound->text().toStdString();
    EXPECT_EQ(EditorText(Edit), "the cat, wrnog dog\nand the end; wrnog the");
    EXPECT_EQ(Walk->Replacements(), 3);
    // Each replacement goes back in one step (the caret's moves between them are steps of
    // their own): no step gives back half a word.
    std::vector<std::string> texts;
    for (int i = 0; i < 8 && Edit.CanUndo(); ++i) {
        Edit.Undo();
        if (texts.empty() || texts.back() != EditorText(Edit))
            texts.push_back(EditorText(Edit));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"the cat, wrnog dog\nand the end; wrnog teh",
                                               "the cat, wrnog dog\nand teh end; wrnog teh",
                                               "teh cat, wrnog dog\nand teh end; wrnog teh"}));
}

TEST_F(SpellDialog, ChangeFixesOneWordAndCancelLeavesTheRest) {
    TfmSpellCheck* d = Start(QStringLiteral("a wrnog and a wrnog"));
    ASSERT_NE(d, nullptr);
    d->edChangeTo->setText(QStringLiteral("wrong"));
    QTest::mouseClick(d->btnChange, Qt::LeftButton);
    // Change is for this one: the next one stops again.
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->edNotFound->text(), QStringLiteral("wrnog"));
    EXPECT_EQ(Edit.SelText(), QStringLiteral("wrnog"));
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(EditorText(Edit), "a wrong and a wrnog");
}

TEST_F(SpellDialog, AnAddedWordStaysKnownInTheNextRun) {
    TfmSpellCheck* d = Start(QStringLiteral("Corvelish text with Corvelish words"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->edNotFound->text(), QStringLiteral("Corvelish"));
    QTest::mouseClick(d->btnAdd, Qt::LeftButton);
    // Known at once: the second one does not stop the walk.
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(Walk->WordsAdded());
    QFile file(WordsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Corvelish\n"));

    // The next run: a checker opened afresh on the same list.
    TSpellChecker next;
    next.SetUserWordsFile(WordsFile);
    ASSERT_TRUE(next.Open(Dictionary));
    TEasyAddictParser parser;
    parser.Initialize(&Edit);
    TSpellCheckWalk walk(parser, next);
    EXPECT_FALSE(walk.FindNext()) << walk.Word().toStdString();
    EXPECT_EQ(walk.WordsChecked(), 5);
}

TEST_F(SpellDialog, InstalledDictionariesNeedBothFiles) {
    const QString folder = Home.filePath(QStringLiteral("dicts"));
    QDir().mkpath(folder);
    for (const char* name : {"xx_YY.aff", "xx_YY.dic", "zz_ZZ.aff", "aa_BB.dic"}) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A language counts only with both of its files.
    EXPECT_EQ(InstalledDictionaries({folder}), QStringList{QStringLiteral("xx_YY")});
    EXPECT_TRUE(InstalledDictionaries(TSpellChecker::DictionaryFolders()).contains(Dictionary));
}

} // namespace spellcheck_test

namespace spellcheck_test {

// The command over a selection checks the selection alone: a change inside it ends the check
// at the selection's end, the words after it untouched.
TEST(SpellCommand, ASelectionIsCheckedAlone) {
    if (!ProgramSpellChecker().IsOpen())
        GTEST_SKIP() << "no en_US dictionary (hunspell-en-us, scripts/install-deps.sh)";
    TEasyEdit edit;
    edit.Lines().SetText(QStringLiteral("<p>wrnog Some café &copy; more</p>\n"
                                        "<a href=\"style.css\">a wrnog link</a>"));
    const QRect cafe(QPoint(14, 0), QPoint(18, 0));
    edit.SetCurrentPosition(QPoint(18, 0));
    edit.SetSelection(cafe, slStream);
    ASSERT_EQ(edit.SelText(), QStringLiteral("café"));
    QStringList stops, boxes;
    UserPrompts().Exec = [&](QDialog& Dialog) {
        auto& d = dynamic_cast<TfmSpellCheck&>(Dialog);
        d.show();
        for (int i = 0; i < 5 && d.isVisible(); ++i) {
            stops << d.edNotFound->text();
            d.edChangeTo->setText(QStringLiteral("cafe"));
            QTest::keyClick(d.edChangeTo, Qt::Key_Return);
        }
        return d.result();
    };
    UserPrompts().Ask = [&](const QString&, const QString& Text, QMessageBox::Icon,
                            QMessageBox::StandardButtons) {
        boxes << Text;
        return QMessageBox::Ok;
    };
    CheckEditorSpelling(edit);
    UserPrompts() = {};
    EXPECT_EQ(stops, QStringList{QStringLiteral("café")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("The spelling check is complete.")});
    EXPECT_EQ(EditorText(edit), "<p>wrnog Some cafe &copy; more</p>\n"
                                "<a href=\"style.css\">a wrnog link</a>");
}

// A read-only document offers no change: its words are only skipped.
TEST(SpellCommand, AReadOnlyDocumentCannotBeChanged) {
    if (!ProgramSpellChecker().IsOpen())
        GTEST_SKIP() << "no en_US dictionary (hunspell-en-us, scripts/install-deps.sh)";
    TEasyEdit edit;
    edit.Lines().SetText(QStringLiteral("a wrnog word"));
    edit.SetReadOnly(true);
    bool changeEnabled = true, changeAllEnabled = true;
    UserPrompts().Exec = [&](QDialog& Dialog) {
        auto& d = dynamic_cast<TfmSpellCheck&>(Dialog);
        d.show();
        changeEnabled = d.btnChange->isEnabled();
        changeAllEnabled = d.btnChangeAll->isEnabled();
        QTest::keyClick(d.edChangeTo, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(d.btnIgnore, Qt::LeftButton);
        return d.result();
    };
    UserPrompts().Ask = [](const QString&, const QString&, QMessageBox::Icon,
                           QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    CheckEditorSpelling(edit);
    UserPrompts() = {};
    EXPECT_FALSE(changeEnabled);
    EXPECT_FALSE(changeAllEnabled);
    EXPECT_EQ(EditorText(edit), "a wrnog word");
}

// A long text is walked a slice at a time: the dialog opens before the walk reaches its first
// unknown word, only Cancel works meanwhile, the window's own events run between the slices,
// and the word after them is found.
TEST(SpellCommand, ALongTextIsWalkedInSlices) {
    if (!ProgramSpellChecker().IsOpen())
        GTEST_SKIP() << "no en_US dictionary (hunspell-en-us, scripts/install-deps.sh)";
    TEasyEdit edit;
    QString text;
    while (text.size() < 4 * SpellWalkSlice)
        text += QStringLiteral("a known word\n");
    const int lines = int(text.count(u'\n'));
    text += QStringLiteral("wrnog\n");
    edit.Lines().SetText(text);
    bool checkingFirst = false;
    int ticks = 0;
    QString found;
    int foundLine = -1;
    UserPrompts().Exec = [&](QDialog& Dialog) {
        auto& d = dynamic_cast<TfmSpellCheck&>(Dialog);
        d.show();
        checkingFirst = !d.btnIgnore->isEnabled() && !d.btnChange->isEnabled() &&
                        d.btnCancel->isEnabled() && d.edNotFound->text().isEmpty();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(0);
        EXPECT_TRUE(WaitUntil([&d] { return d.btnIgnore->isEnabled() || !d.isVisible(); }, 60000));
        found = d.edNotFound->text();
        foundLine = edit.CurrentPosition().y();
        QTest::mouseClick(d.btnIgnore, Qt::LeftButton);
        return d.result();
    };
    QStringList boxes;
    UserPrompts().Ask = [&](const QString&, const QString& Text, QMessageBox::Icon,
                            QMessageBox::StandardButtons) {
        boxes << Text;
        return QMessageBox::Ok;
    };
    CheckEditorSpelling(edit);
    UserPrompts() = {};
    EXPECT_TRUE(checkingFirst);
    EXPECT_GT(ticks, 1) << "the window's events waited for the whole walk";
    EXPECT_EQ(found, QStringLiteral("wrnog"));
    EXPECT_EQ(foundLine, lines);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("The spelling check is complete.")});
    EXPECT_FALSE(edit.Modified());
}

} // namespace spellcheck_test
