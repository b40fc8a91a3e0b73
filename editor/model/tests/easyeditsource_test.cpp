// The document: editing, undo and redo as data tables, change notices, the lazy highlighting
// pass against a fresh full highlight, the bounded history and the modified state.
#include "editor/model/easyeditsource.h"
#include "editor/model/easyinifile.h"
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/tests/qstringprint.h"
#include "editor/model/tools/schemedump.h"
#include "foundation/tests/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "editor/model/tests/testseeds.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Both sides go through toStdString(), so each operand has to be a QString or something else with
// that method; a bare string literal does not compile here. The EXPECT form lets a test run on
// after a mismatch, while the ASSERT form below returns at once and so fits only functions that
// return void.
#define EXPECT_QEQ(A, B) EXPECT_EQ((A).toStdString(), (B).toStdString())
#define ASSERT_QEQ_TEXT(A, B) ASSERT_EQ((A).toStdString(), (B).toStdString())

namespace {

// Reads the lines with GetStr, which gives them as stored with their tabs, unlike Get, which
// expands tabs. Lines are joined with a plain line feed whatever endings a file had, so a
// comparison through this function says nothing about line endings; OpenAndSaveKeepsTheBytes
// compares bytes for that.
QString TextOf(const TCustomEasyEditSource& Doc) {
    QStringList lines;
    for (int i = 0; i < Doc.Strings().Count(); ++i)
        lines.append(Doc.Strings().GetStr(i));
    return lines.join(u'\n');
}

// Splitting an empty text gives one empty string, so the document then holds one empty line and
// not none. A text that ends in a line feed gets an empty last line, which LoadFromStream does not
// add for the final break of a file.
void Load(TCustomEasyEditSource& Doc, const QString& Text) {
    Doc.SetStrings(Text.split(u'\n'));
}

// A view as the document sees it: counts notices and holds a selection.
struct TTestView : TEasyEditSourceView {
    // Counts change notices alone; shifts, caret moves and the like go to Records. Tests set it to
    // 0 after loading, so that the notices of the setup do not count.
    int Notices = 0;
    std::vector<TEasyEditSourceStates> States;
    std::vector<size_t> Records; // kinds (variant indexes) of the other notices
    // Filled in step with States: entry i of both belongs to the same change notice. Notices of
    // other kinds add to neither, so back() is the range of the latest change notice even if
    // another kind came after it.
    std::vector<TEasyChangedRange> Ranges;
    TEasySelType SelType = slStream;
    // The value -1 means that no selection length has been set. A test that undoes twice puts it
    // back to -1 in between, or the length left by the first undo could satisfy the second check.
    int SelLength = -1;
    bool Selection = false;

    // The notifier captures this, so a view has to stay at its address once attached: do not copy
    // it into a container or move it while the document can still send notices. The second
    // argument of AddNotifier is the same pointer, which tells this registration from others on
    // the document.
    void Attach(TCustomEasyEditSource& Doc) {
        Doc.AddNotifier(
            [this](TCustomEasyEditSource* Sender, TEasyNotice& Notice) {
                if (const auto* changed = std::get_if<TEasyChangeNotice>(&Notice)) {
                    ++Notices;
                    States.push_back(Sender->State());
                    // Holds in each test that attaches a view: the states carried by the notice
                    // equal what the document reports while it is sending it. A document that
                    // cleared or extended its state around the call would fail here, far from the
                    // test that seems to be about something else.
                    EXPECT_EQ(changed->States, Sender->State());
                    Ranges.push_back(changed->Range);
                } else {
                    Records.push_back(Notice.index());
                }
            },
            this);
        // Besides hearing notices, the view becomes the one the document asks about its selection
        // and tells about a new one. UndoSelectsReinsertedText depends on this call, because
        // SelType and SelLength are written through the interface and not by the notifier.
        Doc.SetActiveEdit(this);
    }
    bool SelAvail() const override { return Selection; }
    void SetSelType(TEasySelType Value) override { SelType = Value; }
    void SetSelLength(int Value) override { SelLength = Value; }
};

// The options a script can switch by name. A name absent here makes the opt operation report a
// failure, so an option has to be added before a table row can use it; tests that need others,
// such as srAllowHiddenLines or srLiveSpell, set them directly. The map is static because
// RunScript compares iterators from two separate calls, which is valid only within one and the
// same map.
const std::map<QString, TEasySourceOption>& OptionNames() {
    static const std::map<QString, TEasySourceOption> names = {
        {"srUseTab", srUseTab},
        {"srSmartTab", srSmartTab},
        {"srGroupUndo", srGroupUndo},
        {"srBeyondEol", srBeyondEol},
        {"srBeyondEof", srBeyondEof},
        {"srTabIndent", srTabIndent},
        {"srOptimalFill", srOptimalFill},
        {"srUndoAfterSave", srUndoAfterSave},
        {"srUndoOnlyChanges", srUndoOnlyChanges},
        {"srLeaveTrailSpaces", srLeaveTrailSpaces},
        {"srAllowUndo", srAllowUndo},
        {"srAlwaysOnTabs", srAlwaysOnTabs},
        {"srPrevIndent", srPrevIndent},
        {"srBackUnindents", srBackUnindents},
    };
    return names;
}

// Runs a script of document operations separated by ";". Text arguments are quoted.
//   jump X Y | nav DX DY | ins "s" | type "s" (one bracket per character, caret moving on,
//   as a view types) | del N | back | break | enter (break and caret to the next line) | join
//   | undo | redo | undoall | redoall | save | rec | stop | play | lock | unlock
//   | opt +name -name | tabs "4"
void RunScript(TCustomEasyEditSource& Doc, const QString& Script) {
    // The script is cut at each semicolon before quotes are looked at, so a quoted argument cannot
    // contain one. That is why a piece such as EOT; can be typed by the first random test, which
    // calls the document itself, but could not be passed through a script.
    for (QString cmd : Script.split(u';', Qt::SkipEmptyParts)) {
        cmd = cmd.trimmed();
        if (cmd.isEmpty())
            continue;
        QString arg;
        const int q = int(cmd.indexOf(u'"'));
        if (q >= 0) {
            // The argument runs from the first quote to the last one of the command, and only the
            // part before it is trimmed. Blanks inside the quotes therefore survive: type "a "
            // types two characters, the second a blank, which the trimming and grouping cases rely
            // on.
            arg = cmd.mid(q + 1, cmd.lastIndexOf(u'"') - q - 1);
            arg.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
            cmd = cmd.left(q).trimmed();
        }
        const QStringList w = cmd.split(u' ', Qt::SkipEmptyParts);
        const QString op = w.value(0);
        auto num = [&](int i) { return w.value(i).toInt(); };
        if (op == u"jump") {
            Doc.JumpTo(num(1), num(2));
        } else if (op == u"nav") {
            Doc.Navigate(num(1), num(2));
        } else if (op == u"ins") {
            Doc.InsertString(arg);
        } else if (op == u"type") {
            for (QChar c : arg) {
                // InsertString leaves the caret in front of the new text, so typing has to move
                // it, or "abc" would come out as "cba". The bracket closes at the end of each pass
                // of the loop: every character is an insertion and a caret move that belong
                // together, and the document decides whether neighbouring characters merge into
                // one undo step.
                TEasySourceUpdate update(Doc, oprInsert);
                Doc.InsertString(QString(c));
                Doc.Navigate(1, 0);
            }
        } else if (op == u"del") {
            Doc.DeleteString(num(1));
        } else if (op == u"back") {
            Doc.DeleteLeft();
        } else if (op == u"break") {
            Doc.BreakString();
        } else if (op == u"enter") {
            TEasySourceUpdate update(Doc, oprBreak);
            Doc.BreakString();
            // BreakString leaves the caret on the first half, so the new line is the one after the
            // current one. The move sits in the same bracket as the break, which makes one undo
            // take back both and return the caret to where the line was broken.
            Doc.JumpTo(0, Doc.CurrentPosition().y() + 1);
        } else if (op == u"join") {
            Doc.JoinStrings();
        } else if (op == u"undo") {
            Doc.Undo();
        } else if (op == u"redo") {
            Doc.Redo();
        } else if (op == u"undoall") {
            // The limit keeps a history that never reports its end from hanging the test run; the
            // comparison of the text afterwards then fails instead. The same guard stands in the
            // other loops that undo or redo to the end.
            for (int i = 0; i < 10000 && Doc.UndoAvailable(); ++i)
                Doc.Undo();
        } else if (op == u"redoall") {
            for (int i = 0; i < 10000 && Doc.RedoAvailable(); ++i)
                Doc.Redo();
        } else if (op == u"save") {
            Doc.SetJustSaved();
        } else if (op == u"rec") {
            Doc.StartRecordingMacro();
        } else if (op == u"stop") {
            Doc.StopRecordingMacro();
        } else if (op == u"play") {
            Doc.PlayMacro();
        } else if (op == u"lock") {
            Doc.LockUndo();
        } else if (op == u"unlock") {
            Doc.UnlockUndo();
        } else if (op == u"tabs") {
            Doc.SetTabStops(arg);
        } else if (op == u"opt") {
            TEasySourceOptions o = Doc.Options();
            // Word 0 is the operation itself. Each further word is a sign and a name: a plus
            // switches the option on, and another first character switches it off. The changes are
            // collected in a copy and applied by one SetOptions call, so the document never sees a
            // half-changed set.
            for (int i = 1; i < w.size(); ++i) {
                const auto it = OptionNames().find(w[i].mid(1));
                if (it == OptionNames().end())
                    ADD_FAILURE() << "unknown option " << w[i].toStdString();
                else
                    o.Set(it->second, w[i].startsWith(u'+'));
            }
            Doc.SetOptions(o);
        } else {
            ADD_FAILURE() << "unknown operation " << op.toStdString();
        }
    }
}

// One row of the editing table: the starting text, a script for RunScript and what the document
// must look like at the end. Modified is checked along with the text because the two can part:
// after a save, undoing back to the loaded text leaves a modified document.
struct TEditCase {
    const char* Name;
    const char* Text;
    const char* Script;
    const char* Expected;
    bool Modified;
    // Where the caret must be afterwards; unchecked when X is -1.
    int CaretX = -1;
    int CaretY = -1;
};

// GoogleTest finds this overload by the argument's type and uses it when it prints a parameter, so
// a failure shows the name of the row and not the raw bytes of the struct.
void PrintTo(const TEditCase& c, std::ostream* os) {
    *os << c.Name;
}

class EasyEditSourceEdits : public testing::TestWithParam<TEditCase> {};

TEST_P(EasyEditSourceEdits, GiveTheExpectedTextAndModifiedState) {
    const TEditCase& c = GetParam();
    TEasyEditSource doc;
    // What comes before "load;" prepares the empty document (options that apply to loading).
    QString script = QString::fromUtf8(c.Script);
    // The first "load;" splits the script, and 5 is its length, so it has to be written without a
    // blank before the semicolon. Options in front of it are in force when the text arrives, which
    // matters for rows whose text holds tabs. Without the marker the whole script runs on the
    // loaded text.
    const int load = int(script.indexOf(QLatin1String("load;")));
    if (load >= 0) {
        RunScript(doc, script.left(load));
        script = script.mid(load + 5);
    }
    Load(doc, QString::fromUtf8(c.Text));
    RunScript(doc, script);
    EXPECT_QEQ(TextOf(doc), QString::fromUtf8(c.Expected)) << c.Script;
    EXPECT_EQ(doc.Modified(), c.Modified) << c.Script;
    if (c.CaretX >= 0) {
        EXPECT_EQ(doc.CurrentPosition(), QPoint(c.CaretX, c.CaretY)) << c.Script;
    }
}

// Worked rows: at column 10 of "abc" an insertion first pads with seven blanks. With tab stops
// every 4 and optimal fill, column 10 of an empty line is reached by two tabs (8) and two blanks.
// Typing at column 2 inside a tab puts two blanks before the new character and keeps the tab after
// it. Without srGroupUndo, "abc def" is undone as "def", then the blank, then "abc"; with it, all
// at once.
const TEditCase EditCases[] = {
    // Insertion and padding.
    {"InsertPadsBeyondTheEnd", "abc", "jump 10 0; ins \"X\"", "abc       X", true},
    {"InsertCreatesMissingLines", "a", "opt +srBeyondEof; jump 0 2; ins \"x\"", "a\n\nx", true},
    // The lines typing adds below the end are part of the edit: undo takes them away with the
    // text, redo brings them back, and the caret comes back to where it was typed.
    {"TypingBelowTheEndUndo", "a\nb", "opt +srBeyondEof; jump 3 4; type \"x\"; undo", "a\nb", false,
     3, 4},
    {"TypingMoreBelowTheEndUndoAll", "a\nb", "opt +srBeyondEof; jump 3 4; type \"xy\"; undoall",
     "a\nb", false},
    {"TypingBelowTheEndRedo", "a\nb", "opt +srBeyondEof; jump 2 3; type \"x\"; undo; redo",
     "a\nb\n\n  x", true},
    {"TypingBelowTheEndOfAnEmptyText", "", "opt +srBeyondEof; jump 0 2; type \"x\"; undoall", "",
     false},
    {"OnlyChangesTypingBelowTheEndUndo", "a\nb",
     "opt +srBeyondEof +srUndoOnlyChanges; load; jump 1 3; type \"x\"; undoall", "a\nb", false},
    {"OptimalFillOnBlankLine", "",
     "opt +srUseTab +srTabIndent +srOptimalFill; tabs \"4\"; jump 10 0; ins \"X\"", "\t\t  X",
     true},
    {"TypingInsideATabSplitsIt", "\tx", "opt +srUseTab; load; jump 2 0; type \"a\"", "  a\tx",
     true},
    {"TypingInsideATabUndoesInOneStep", "\tx", "opt +srUseTab; load; jump 2 0; type \"a\"; undo",
     "\tx", false},
    // Deletion.
    {"DeleteWithinLine", "abcdef", "jump 1 0; del 3", "aef", true},
    {"DeletePastTheEndStopsAtIt", "abc", "jump 1 0; del 50", "a", true},
    {"DeleteBeyondTheEndChangesNothing", "abc", "jump 5 0; del 2", "abc", false},
    {"DeleteUndo", "abcdef", "jump 1 0; del 3; undo", "abcdef", false},
    {"DeleteOneColumnOfATabDeletesTheTab", "\tx", "opt +srUseTab; load; jump 2 0; del 1", "  x",
     true},
    {"BackspaceDeletesLeft", "abc", "jump 2 0; back", "ac", true},
    {"BackspaceAtLineStartDeletesNothing", "abc", "jump 0 0; back", "abc", false},
    {"BackspaceUnindentsToThePreviousIndent", "x\n    a\n        b", "jump 8 2; back",
     "x\n    a\n    b", true},
    // Breaking and joining.
    {"BreakSplitsTheLine", "abcd", "jump 2 0; break", "ab\ncd", true},
    {"BreakTrimsTheFirstPart", "ab  cd", "jump 4 0; break", "ab\ncd", true},
    {"BreakUndo", "ab  cd", "jump 4 0; enter; undo", "ab  cd", false},
    {"JoinAtTheEnd", "ab\ncd", "jump 2 0; join", "abcd", true},
    {"JoinBeyondTheEndPads", "ab\ncd", "jump 4 0; join", "ab  cd", true},
    {"JoinBeforeTheEndDoesNothing", "abcd\nef", "jump 2 0; join", "abcd\nef", false},
    {"JoinOnTheLastLineDoesNothing", "ab", "jump 2 0; join", "ab", false},
    {"JoinUndo", "ab\ncd", "jump 2 0; join; undo", "ab\ncd", false},
    {"JoinRedo", "ab\ncd", "jump 2 0; join; undo; redo", "abcd", true},
    // Undo gives back exactly the text it started from.
    {"JoinOnTheLastCharacterUndo", "abc\nde", "jump 2 0; join; undo", "abc\nde", false},
    {"JoinBeyondTheEndUndo", "ab\ncd", "jump 4 0; join; undo", "ab\ncd", false},
    {"BreakBeyondTheEndUndo", "ab", "jump 5 0; enter; undo", "ab", false},
    {"InsertBeyondTheEndUndo", "abc", "jump 10 0; type \"X\"; undo", "abc", false},
    {"UndoBackspaceThenTheTyping", "", "type \"abc\"; back; undo; undo", "", false},
    {"UndoBackspaceRedoIt", "", "type \"abc\"; back; undo; redo", "ab", true},
    // Grouping of typed text.
    {"UngroupedUndoTakesAWordRun", "", "opt -srGroupUndo; type \"abc def\"; undo", "abc ", true},
    {"UngroupedUndoThenTheBlank", "", "opt -srGroupUndo; type \"abc def\"; undo; undo", "abc",
     true},
    {"UngroupedUndoThenTheFirstWord", "", "opt -srGroupUndo; type \"abc def\"; undo; undo; undo",
     "", false},
    {"GroupedUndoTakesAllTyping", "", "opt +srGroupUndo; type \"abc def\"; undo", "", false},
    {"LockedGroupUndoesAtOnce", "hello", "lock; jump 0 0; del 2; ins \"HE\"; unlock; undo", "hello",
     false},
    // Redo.
    {"RedoRestoresTyping", "ab", "type \"xy\"; undo; redo", "xyab", true},
    {"RedoTwiceAfterTwoUndos", "ab",
     "opt -srGroupUndo; type \"x-\"; type \"!\"; undo; undo; "
     "redo; redo",
     "x-!ab", true},
    {"NewEditClearsRedo", "ab", "type \"x\"; undo; type \"y\"; redo", "yab", true},
    {"RedoAfterMovingTheCaretActsWhereTheEditWas", "abcdef",
     "jump 2 0; type \"XY\"; undo; jump 6 0; redo", "abXYcdef", true},
    {"RedoOfADeletionAfterMovingTheCaret", "abcdef", "jump 1 0; del 2; undo; jump 5 0; redo",
     "adef", true},
    // Save point.
    {"UndoPastTheSaveIsModified", "ab", "opt +srUndoAfterSave; type \"x\"; save; undo", "ab", true},
    {"RedoBackToTheSaveIsUnmodified", "ab", "opt +srUndoAfterSave; type \"x\"; save; undo; redo",
     "xab", false},
    {"UndoToTheSavePointIsUnmodified", "ab",
     "opt +srUndoAfterSave -srGroupUndo; type \"x\"; save; type \"!\"; undo", "xab", false},
    {"GroupedUndoPastTheSavePointIsModified", "ab",
     "opt +srUndoAfterSave; type \"x\"; save; type \"y\"; undo", "ab", true},
    {"EditAfterUndoingPastTheSaveStaysModified", "ab",
     "opt +srUndoAfterSave; type \"xy\"; save; undo; type \"zw\"", "zwab", true},
    {"UndoPastAJustSavedPointIsModified", "ab", "type \"x\"; save; type \"y\"; undo", "ab", true},
    {"UndoToAJustSavedPointIsUnmodified", "ab",
     "opt -srGroupUndo; type \"x\"; save; type \"!\"; undo", "xab", false},
    // Macros.
    {"PlayedJoinJoinsAtTheCaret", "a\nb\nc", "jump 1 0; rec; join; stop; jump 2 0; play", "abc",
     true},
    {"PlayedBreakBreaksAtTheCaret", "abcd", "jump 1 0; rec; break; stop; jump 1 1; play",
     "a\nb\ncd", true},
    {"PlayedMacroIsUndoable", "a\nb\nc", "jump 1 0; rec; join; stop; jump 2 0; play; undo", "ab\nc",
     true},
    // Leaving a line an edit changed trims its trailing blanks (and tabs). Edits made before
    // the trim undo on the line as it was, so no text lands in the wrong column.
    {"LeavingAnEditedLineTrimsIt", "ab  \ncd", "jump 0 0; del 1; jump 0 1", "b\ncd", true},
    {"UndoPastATrimGivesTheBlanksBack", "ab  \ncd",
     "opt -srGroupUndo; load; jump 0 0; del 1; jump 0 1; undo", "b  \ncd", true, 0, 0},
    // A line the caret only passes keeps its bytes; so does a line as it was saved, or as an
    // undo gave it back.
    {"PassingALineKeepsItsBlanks", "ab  \ncd \nef", "jump 4 0; jump 0 1; jump 3 1; nav 0 1",
     "ab  \ncd \nef", false},
    {"ASavedLineKeepsItsBlanks", "ab\ncd", "jump 2 0; type \"x \"; save; jump 0 1", "abx \ncd",
     false},
    {"AnUndoneLineKeepsItsBlanks", "ab  \ncd", "jump 0 0; del 1; undo; jump 0 1", "ab  \ncd",
     false},
    {"TheNextLineAfterAnEditIsOnlyPassed", "ab\ncd  \nef",
     "jump 2 0; type \"x\"; jump 4 1; jump 0 2", "abx\ncd  \nef", true},
    {"UndoPastATrimmedTab", "abX\ncd",
     "opt +srUseTab; tabs \"4\"; load; jump 2 0; ins \"\t\"; jump 4 0; del 1; jump 0 1; undoall",
     "abX\ncd", false},
    {"UndoPastATrimmedIndentKeepsTheText", "X\ncd",
     "opt +srUseTab +srTabIndent +srOptimalFill; tabs \"4\"; load; ins \"    \"; jump 4 0; "
     "del 1; jump 0 1; undoall",
     "X\ncd", false},
    {"RedoRepeatsTheTrim", "abX\ncd",
     "opt +srUseTab; tabs \"4\"; load; jump 2 0; ins \"\t\"; jump 4 0; del 1; jump 0 1; "
     "undoall; redoall",
     "ab\ncd", true, 0, 1},
    // While redo waits, leaving a line trims nothing: the redo records were written for it.
    {"RedoAfterLeavingALine", "ab\t\ncd",
     "opt +srUseTab; tabs \"4\"; load; jump 4 0; type \"X\"; undo; jump 0 1; redo", "ab\tX\ncd",
     true, 5, 0},
    {"TrimWithoutBeyondEolIsAnEdit", "ab  \ncd",
     "opt -srBeyondEol -srGroupUndo; load; jump 0 0; del 1; jump 0 1; undo", "b  \ncd", true},
    // Undo of a line break puts the caret back without selecting the trimmed blanks.
    {"UndoBreakPutsTheCaretBack", "ab  cd", "jump 4 0; enter; undo", "ab  cd", false, 4, 0},
    // With srUndoOnlyChanges an undo acts where its record says; the records of an edit made
    // away from the caret say where the edit was.
    {"OnlyChangesInsertBeyondTheEndUndo", "abc",
     "opt +srUndoOnlyChanges; load; jump 10 0; type \"X\"; undoall", "abc", false},
    {"OnlyChangesJoinBeyondTheEndUndo", "ab\ncd",
     "opt +srUndoOnlyChanges; load; jump 4 0; join; undoall", "ab\ncd", false},
    {"OnlyChangesJoinOnTheLastCharacterUndo", "abc\nde",
     "opt +srUndoOnlyChanges; load; jump 2 0; join; undoall", "abc\nde", false},
    {"OnlyChangesBreakBeyondTheEndUndo", "ab\ncd",
     "opt +srUndoOnlyChanges; load; jump 5 0; break; undoall", "ab\ncd", false},
    {"OnlyChangesTypingInsideATabUndo", "\tx",
     "opt +srUseTab +srUndoOnlyChanges; load; jump 2 0; type \"a\"; undoall", "\tx", false},
    {"OnlyChangesRedo", "ab\ncd",
     "opt +srUndoOnlyChanges; load; jump 4 0; join; jump 1 0; type \"X\"; undoall; redoall",
     "aXb  cd", true},
    // Tabs no longer kept: the text is expanded in place; the history goes, the modified state
    // and the caret stay.
    {"DroppingKeptTabsKeepsAModifiedDocumentModified", "\tx\ny",
     "opt +srUseTab; tabs \"4\"; load; jump 0 1; ins \"z\"; jump 1 1; opt -srUseTab; undo",
     "    x\nzy", true, 1, 1},
    {"DroppingKeptTabsOfAnUnmodifiedDocument", "\tx\ny",
     "opt +srUseTab; tabs \"4\"; load; jump 0 1; opt -srUseTab", "    x\ny", false, 0, 1},
    // Refusals.
    {"UndoWithoutHistoryDoesNothing", "ab", "undo; redo", "ab", false},
};

INSTANTIATE_TEST_SUITE_P(Table, EasyEditSourceEdits, testing::ValuesIn(EditCases),
                         [](const testing::TestParamInfo<TEditCase>& i) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the table and made of letters and digits: GoogleTest rejects
                             // duplicates, blanks and punctuation.
                             return std::string(i.param.Name);
                         });

// Trailing blanks inside a PHP string, heredoc or nowdoc are the string's text (a Markdown hard
// break, a fixed-width column): no edit, move or line break of the line trims them. Blanks after
// the code of an edited line still go.
TEST(EasyEditSourceTrim, BlanksInsideStringsStay) {
    // Lines 0 to 10.
    const QString Text = QStringLiteral("<?php\n"
                                        "$md = <<<EOT\n"
                                        "line one  \n"
                                        "    \n"
                                        "EOT;\n"
                                        "$raw = <<<'RAW'\n"
                                        "raw line  \n"
                                        "RAW;\n"
                                        "$s = \"first  \n"
                                        "second\";\n"
                                        "$x = 1;  ");
    const struct {
        const char* Name;
        const char* Script;
        int Line;
        const char* Expected; // the line afterwards
    } Cases[] = {
        {"passing every line",
         "jump 0 0; nav 0 1; nav 0 1; nav 0 1; nav 0 1; nav 0 1; nav 0 1; nav 0 1; nav 0 1; "
         "nav 0 1; nav 0 1; nav 0 -10",
         10, "$x = 1;  "},
        {"typing in a heredoc line", "jump 0 2; type \"> \"; jump 0 0", 2, "> line one  "},
        {"a blank heredoc line edited", "jump 4 3; type \" \"; jump 0 0", 3, "     "},
        {"a line break in a heredoc", "jump 10 2; enter; jump 0 0", 2, "line one  "},
        {"typing in a nowdoc line", "jump 0 6; type \"> \"; jump 0 0", 6, "> raw line  "},
        {"typing in a string's first line", "jump 0 8; type \"$t \"; jump 0 0", 8,
         "$t $s = \"first  "},
        {"typing in code", "jump 0 10; type \"$t \"; jump 0 0", 10, "$t $x = 1;"},
        {"a line break in code", "jump 9 10; enter; jump 0 0", 10, "$x = 1;"},
        {"the line after a heredoc", "jump 4 4; type \"  \"; jump 0 0", 4, "EOT;"},
    };
    TEasyParser Parser;
    QString Error;
    // Whether a blank belongs to a string is known only from the highlighting, so without the
    // scheme the rows would test nothing; the assertion stops here with the loader's message. The
    // parser is shared by the documents created for the rows below.
    ASSERT_TRUE(SchemeDumpLoad(
        Parser, QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"), &Error))
        << Error.toStdString();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TEasyEditSource Doc;
        // Names the tokens whose text counts as string content. They are given together with the
        // parser before the text is loaded, so both are in place when the script first leaves a
        // line.
        Doc.SetStringTokens({QStringLiteral("tstring"), QStringLiteral("tphpstring")});
        Doc.SetParser(&Parser);
        Load(Doc, Text);
        RunScript(Doc, QString::fromUtf8(C.Script));
        EXPECT_QEQ(Doc.Strings().GetStr(C.Line), QString::fromUtf8(C.Expected));
        // This row makes no edit, so here the whole text must be unchanged and the document
        // unmodified; the other rows edit a line and are judged by that line alone.
        if (QLatin1String(C.Name) == QLatin1String("passing every line")) {
            EXPECT_QEQ(TextOf(Doc), Text);
            EXPECT_FALSE(Doc.Modified());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Caret, options, notices

// ---------------------------------------------------------------------------------------------
// Every primitive undone and redone: undo gives back the text, the caret, the marks outside
// the edited text and the modified state; redo gives back the state after the edit. Undoing a
// deletion leaves the caret at the start of the text it puts back (which the view selects).

struct TUndoCase {
    const char* Name;
    const char* Prepare; // options before the text is loaded
    const char* Text;
    // X and Y are relative to Text. The test puts a line above it, so the caret goes to line Y + 1
    // of the document.
    int X;
    int Y;
    // Takes the base class so that the generic lambdas of the table need no type of their own.
    // Each one must make exactly one undo step, because the test calls Undo once; a row with
    // several operations joins them with a bracket or with LockUndo.
    std::function<void(TCustomEasyEditSource&)> Edit;
    int UndoX = -1; // the caret after undo when not where it was before the edit
};

void PrintTo(const TUndoCase& c, std::ostream* os) {
    *os << c.Name;
}

// What an undo has to bring back, compared as a whole by the defaulted operator. A field added
// here is checked by every row at once, provided that StateOf fills it.
struct TDocState {
    QString Text;
    QPoint Caret;
    std::vector<QPoint> Marks;
    bool Modified = false;
    bool operator==(const TDocState&) const = default;
};

void PrintTo(const TDocState& s, std::ostream* os) {
    *os << '"' << s.Text.toStdString() << "\" caret " << s.Caret.x() << ',' << s.Caret.y()
        << " modified " << s.Modified << " marks";
    for (QPoint p : s.Marks)
        *os << ' ' << p.x() << ',' << p.y();
}

TDocState StateOf(const TCustomEasyEditSource& Doc) {
    TDocState s{TextOf(Doc), Doc.CurrentPosition(), {}, Doc.Modified()};
    // Numbers run up to and including MaxBookMarkNumber(). Only the positions of the marks found
    // are kept, in the order of their numbers, so a lost mark shortens the list and a shifted one
    // changes it; both break the equality.
    for (int n = 0; n <= Doc.MaxBookMarkNumber(); ++n) {
        QPoint p;
        if (Doc.FindBookMark(n, p))
            s.Marks.push_back(p);
    }
    return s;
}

class EasyEditSourceUndoEveryEdit : public testing::TestWithParam<TUndoCase> {};

// Takes a snapshot before and after the edit, then expects undo to give the first, redo the second
// and another undo the first again. The second undo matters because redo has to rebuild the undo
// records: a redo that restores the text but records it badly passes the first two checks and
// fails the third.
TEST_P(EasyEditSourceUndoEveryEdit, RestoresTextCaretMarksAndModified) {
    const TUndoCase& c = GetParam();
    TEasyEditSource doc;
    RunScript(doc, QString::fromUtf8(c.Prepare));
    // A line above and a line below the edited one, with a mark each and one at the start of
    // the edited line.
    Load(doc, QStringLiteral("above\n") + QString::fromUtf8(c.Text) + QStringLiteral("\nbelow"));
    doc.SetBookMark(0, QPoint(2, 0));
    doc.SetBookMark(1, QPoint(0, 1));
    doc.SetBookMark(2, QPoint(3, doc.Strings().Count() - 1));
    doc.JumpTo(c.X, c.Y + 1);
    TDocState before = StateOf(doc);
    c.Edit(doc);
    const TDocState after = StateOf(doc);
    // If the edit did nothing, undo and redo would compare equal states and the row would pass
    // without testing anything, so the test stops here.
    ASSERT_NE(after.Text, before.Text) << "the edit must change something";
    ASSERT_TRUE(after.Modified);
    // Backspace at column 2 of "abcd" removes the character at column 1; undo puts it back and
    // leaves the caret at its start, column 1, not at 2. Rows of this kind give the expected
    // column in UndoX, and the line stays as it was.
    if (c.UndoX >= 0)
        before.Caret.setX(c.UndoX);
    doc.Undo();
    EXPECT_EQ(StateOf(doc), before) << "undo";
    doc.Redo();
    EXPECT_EQ(StateOf(doc), after) << "redo";
    doc.Undo();
    EXPECT_EQ(StateOf(doc), before) << "undo again";
}

// In BackspaceUnindents the caret is at column 8 before the text, and the line above is indented
// by 4, so one backspace removes four blanks and undo leaves the caret at 4. The tab variant
// reaches the same columns with two tabs at stops of 4. DeleteToTheEnd passes EasyLineEnd as a
// length, which is cut at the end of the line.
const TUndoCase UndoCases[] = {
    {"Insert", "", "abcd", 2, 0, [](auto& d) { d.InsertString(QStringLiteral("xy")); }},
    {"InsertBeyondTheEnd", "", "ab", 5, 0, [](auto& d) { d.InsertString(QStringLiteral("x")); }},
    {"InsertInsideATab", "opt +srUseTab", "a\tb", 2, 0,
     [](auto& d) { d.InsertString(QStringLiteral("x")); }},
    {"Delete", "", "abcd", 1, 0, [](auto& d) { d.DeleteString(2); }},
    {"DeleteInsideATab", "opt +srUseTab", "a\tb", 3, 0, [](auto& d) { d.DeleteString(2); }},
    {"DeleteToTheEnd", "", "abcd", 1, 0, [](auto& d) { d.DeleteString(EasyLineEnd); }},
    {"Join", "", "ab\ncd", 2, 0, [](auto& d) { d.JoinStrings(); }},
    {"JoinBeyondTheEnd", "", "ab\ncd", 4, 0, [](auto& d) { d.JoinStrings(); }},
    {"JoinOnTheLastCharacter", "", "ab\ncd", 1, 0, [](auto& d) { d.JoinStrings(); }},
    {"JoinWithTabs", "opt +srUseTab", "\tab\n\tcd", 10, 0, [](auto& d) { d.JoinStrings(); }},
    {"Break", "", "abcd", 2, 0, [](auto& d) { d.BreakString(); }},
    {"BreakBeyondTheEnd", "", "ab", 4, 0, [](auto& d) { d.BreakString(); }},
    {"BreakTrimmingBlanks", "", "ab  cd", 4, 0, [](auto& d) { d.BreakString(); }},
    {"BreakInsideATab", "opt +srUseTab", "a\tb", 2, 0, [](auto& d) { d.BreakString(); }},
    {"Backspace", "", "abcd", 2, 0, [](auto& d) { d.DeleteLeft(); }, 1},
    {"BackspaceUnindents", "", "    a\n        b", 8, 1, [](auto& d) { d.DeleteLeft(); }, 4},
    {"BackspaceUnindentsTabs", "opt +srUseTab; tabs \"4\"", "\ta\n\t\tb", 8, 1,
     [](auto& d) { d.DeleteLeft(); }, 4},
    {"IndentWithBlanks", "", "ab", 0, 0, [](auto& d) { d.InsertIndent(true, 4); }},
    {"IndentWithTabs", "opt +srUseTab +srOptimalFill; tabs \"4\"", "ab", 0, 0,
     [](auto& d) { d.InsertIndent(true, 6); }},
    {"IndentLikeThePreviousLine", "opt +srUseTab +srPrevIndent; tabs \"4\"", "\t  x\nab", 0, 1,
     [](auto& d) { d.InsertIndent(true, 5); }},
    {"AddALine", "", "ab", 1, 0, [](auto& d) { d.AddString(2, QStringLiteral("new")); }},
    {"TrimAsAnEdit", "", "ab  ", 1, 0, [](auto& d) { d.TrimLineEnd(true); }},
    {"TypeAndMove", "", "ab", 1, 0,
     [](auto& d) {
         TEasySourceUpdate update(d, oprInsert);
         d.InsertString(QStringLiteral("x"));
         d.Navigate(1, 0);
     }},
    {"LockedGroup", "", "abcd", 1, 0,
     [](auto& d) {
         // Between lock and unlock the deletion, the insertion and the jump to the start of the
         // text count as one step. A single undo therefore takes back all three and ends at column
         // 1, where the deletion began, although the caret had gone to another line since.
         d.LockUndo();
         d.DeleteString(2);
         d.InsertString(QStringLiteral("XYZ"));
         d.JumpTo(0, 0);
         d.UnlockUndo();
     },
     1},
};

INSTANTIATE_TEST_SUITE_P(Table, EasyEditSourceUndoEveryEdit, testing::ValuesIn(UndoCases),
                         [](const testing::TestParamInfo<TUndoCase>& i) {
                             return std::string(i.param.Name);
                         });

TEST(EasyEditSource, NavigatePastTheLastLineStopsAtTheEndOfIt) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("0\n1\n2\n3\n4\n5\n6\n7\n8\nlast"));
    doc.Navigate(0, 5000);
    EXPECT_EQ(doc.CurrentPosition(), QPoint(4, 9));
    doc.JumpTo(EasyLineEnd, 3);
    EXPECT_EQ(doc.CurrentPosition(), QPoint(1, 3));
    doc.Navigate(-50, -50);
    EXPECT_EQ(doc.CurrentPosition(), QPoint(0, 0));
}

TEST(EasyEditSource, UseTabAndSmartTabNeverStayTogether) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srSmartTab);
    doc.SetOptions(o);
    // The set passed in now holds both options, so the document itself has to drop one. The option
    // just added wins, and srSmartTab goes although the caller never excluded it.
    o.Include(srUseTab);
    doc.SetOptions(o);
    EXPECT_TRUE(doc.Options().Contains(srUseTab));
    EXPECT_FALSE(doc.Options().Contains(srSmartTab));
}

// With stops every 4, the tab after "ab" covers columns 2 and 3 and becomes two blanks, while the
// one at the line start becomes four. As long as srUseTab is on, expansion happens only on reading
// through Get; switching it off rewrites the stored lines.
TEST(EasyEditSource, DroppingKeptTabsExpandsThem) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srUseTab);
    doc.SetOptions(o);
    doc.SetTabStops(QStringLiteral("4"));
    Load(doc, QStringLiteral("\tx\nab\ty"));
    EXPECT_EQ(doc.Strings().Get(1), QStringLiteral("ab  y"));    // read expanded
    EXPECT_EQ(doc.Strings().GetStr(1), QStringLiteral("ab\ty")); // stored as it is
    o.Exclude(srUseTab);
    doc.SetOptions(o);
    EXPECT_QEQ(TextOf(doc), QStringLiteral("    x\nab  y"));
}

TEST(EasyEditSource, OneNoticePerOutermostBracket) {
    TEasyEditSource doc;
    TTestView view;
    view.Attach(doc);
    Load(doc, QStringLiteral("abc\ndef"));
    view.Notices = 0;
    {
        // Everything up to the closing brace is one bracket, and the operations inside open none
        // that reach the view. The check for 0 notices has to stand inside the block, because the
        // single notice is sent when this object is destroyed.
        TEasySourceUpdate outer(doc, oprOther);
        doc.JumpTo(1, 0);
        doc.InsertString(QStringLiteral("x"));
        doc.BreakString();
        doc.DeleteString(1);
        EXPECT_EQ(view.Notices, 0);
    }
    EXPECT_EQ(view.Notices, 1);
    EXPECT_TRUE(view.States.back().Contains(csEdit));
    EXPECT_TRUE(view.States.back().Contains(csCountChanged));
    EXPECT_TRUE(view.States.back().Contains(csModifiedChanged));

    view.Notices = 0;
    { TEasySourceUpdate empty(doc, oprOther); }
    EXPECT_EQ(view.Notices, 0) << "an empty bracket is silent";
    // Outside a bracket even a move by nothing sends a notice, with csPositionChanged set. This
    // differs from the empty bracket above, which is silent, so the notice comes from the caret
    // call and not from a change of position.
    doc.Navigate(0, 0);
    EXPECT_EQ(view.Notices, 1);
    EXPECT_TRUE(view.States.back().Contains(csPositionChanged));

    view.Notices = 0;
    doc.Undo();
    EXPECT_EQ(view.Notices, 1) << "one undo step, one notice";
    EXPECT_TRUE(view.States.back().Contains(csUndo));
}

// The notice at the end of a bracket carries what a view repaints: the changed lines and the
// lines that came and went.
TEST(EasyEditSource, NoticesCarryTheChangedRange) {
    struct Case {
        const char* Name;
        const char* Script;
        TEasyChangedRange Range; // of the last notice
    };
    const Case cases[] = {
        {"type in a line", "jump 1 1; ins \"x\"", {1, 1, 0, 0}},
        {"break a line", "jump 1 1; break", {1, EasyLineEnd, 1, 0}},
        {"join two lines", "jump 3 1; join", {1, EasyLineEnd, 0, 1}},
        {"break and move down", "jump 1 1; enter", {1, EasyLineEnd, 1, 0}},
        {"undo a break", "jump 1 1; break; undo", {1, EasyLineEnd, 0, 1}},
        {"caret move only", "jump 2 2", {-1, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        TEasyEditSource doc;
        TTestView view;
        view.Attach(doc);
        Load(doc, QStringLiteral("abc\ndef\nghi"));
        // Drops the range of the load, so that back() below belongs to the script. The check that
        // the list is not empty is an assertion because back() on an empty vector is undefined.
        view.Ranges.clear();
        RunScript(doc, QString::fromUtf8(c.Script));
        ASSERT_FALSE(view.Ranges.empty()) << c.Name;
        EXPECT_EQ(view.Ranges.back(), c.Range) << c.Name;
        EXPECT_EQ(doc.ChangedRange(), c.Range) << c.Name;
    }

    // A load replaces every line.
    TEasyEditSource doc;
    TTestView view;
    view.Attach(doc);
    Load(doc, QStringLiteral("abc\ndef\nghi"));
    Load(doc, QStringLiteral("x\ny"));
    // The second load puts two lines in place of three, hence 2 added and 3 removed rather than a
    // net count of one removed.
    EXPECT_EQ(view.Ranges.back(), (TEasyChangedRange{0, EasyLineEnd, 2, 3}));

    // Edits inside a block update outside any bracket: one lines notice with the block's range.
    std::vector<TEasyChangedRange> lines;
    doc.AddNotifier(
        [&](TCustomEasyEditSource*, TEasyNotice& Notice) {
            if (const auto* n = std::get_if<TEasyLinesNotice>(&Notice))
                lines.push_back(n->Range);
        },
        &lines);
    doc.BeginBlockUpdate();
    RunScript(doc, QStringLiteral("jump 1 1; break; jump 0 0; join; jump 0 0; ins \"z\""));
    EXPECT_TRUE(lines.empty());
    doc.EndBlockUpdate();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (TEasyChangedRange{0, EasyLineEnd, 1, 1}));
}

TEST(EasyEditSource, ViewsHearShiftsAndAnswerCaretMovesBeyondTheEnd) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("abc\ndef"));
    std::vector<std::array<int, 4>> shifts;
    doc.AddNotifier(
        [&](TCustomEasyEditSource*, TEasyNotice& Notice) {
            if (const auto* shift = std::get_if<TEasyShiftNotice>(&Notice)) {
                shifts.push_back({shift->At.x(), shift->At.y(), shift->DeltaX, shift->DeltaY});
            } else if (auto* move = std::get_if<TEasyCaretMoveNotice>(&Notice)) {
                // The notice is passed by reference and this branch changes it: the view answers
                // by writing into it. The asked move of ten columns from column 0 is beyond the
                // end of "abc", and the answer 1 replaces it, so the caret ends at column 1.
                move->DeltaX = 1; // this view keeps the caret one column right of the end
            }
        },
        &shifts);
    doc.JumpTo(1, 1);
    doc.InsertString(QStringLiteral("xy"));
    doc.BreakString();
    ASSERT_EQ(shifts.size(), 2u);
    // A shift holds the place and how far the text behind it moved. Inserting two characters at
    // (1,1) gives 2 columns and 0 lines. The caret is still at column 1 when the line is broken
    // there, so what follows goes back 1 column and down 1 line, giving -1 and 1.
    EXPECT_EQ(shifts[0], (std::array<int, 4>{1, 1, 2, 0}));
    EXPECT_EQ(shifts[1], (std::array<int, 4>{1, 1, -1, 1}));
    doc.JumpTo(0, 0);
    doc.Navigate(10, 0); // beyond the end: the view's answer stands
    EXPECT_EQ(doc.CurrentPosition(), QPoint(1, 0));
}

TEST(EasyEditSource, PlayedMacroReplaysViewRecordsThroughTheView) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("abc"));
    std::vector<std::pair<int, int>> calls;
    QString typed;
    // Stands in for the view during playback. Data can be null, because not all macro records
    // carry a payload, so it is tested before its text is read.
    doc.OnExecuteMacroOperation = [&](TEasyMacroViewOperation Id, int Code,
                                      const TEasyUndoPayload* Data) {
        calls.push_back({int(Id), Code});
        if (Id == TEasyMacroViewOperation::TypedText && Data)
            typed = Data->Rec.AString;
    };
    doc.StartRecordingMacro();
    doc.AddMacroRecordEx2(oprMacroNavigating, 42, 0);
    TEasyUndoPayload keys;
    keys.Rec.AString = QStringLiteral("hello");
    doc.AddMacroRecord(oprKeyPressDoInsertString, std::move(keys), 0);
    doc.AddMacroRecordEx2(oprMacroProcessKey, 7, 0);
    doc.StopRecordingMacro();
    ASSERT_EQ(doc.MacroList().Count(), 3);
    doc.PlayMacro();
    EXPECT_EQ(doc.MacroState(), csNoAction);
    // The calls come in the order of recording, each with the view operation and its code:
    // navigation with 42, the typed text with 0 and the key with 7. The document stays "abc",
    // since typed text recorded by a view is handed back to the view and not inserted by the
    // document.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 42}, {7, 0}, {5, 7}}));
    EXPECT_QEQ(typed, QStringLiteral("hello"));
    EXPECT_QEQ(TextOf(doc), QStringLiteral("abc"));
}

TEST(EasyEditSource, LoadingStartsAFreshHistory) {
    TEasyEditSource doc;
    TTestView view;
    view.Attach(doc);
    Load(doc, QStringLiteral("abc"));
    RunScript(doc, QStringLiteral("jump 1 0; type \"xyz\"; rec; join; stop"));
    ASSERT_TRUE(doc.Modified());
    // Both breaks are two-character ones and the last ends the text, so two lines are loaded and
    // no empty third one. The buffer reads from this array without taking it over, so the array
    // has to live as long as the buffer is used.
    QByteArray bytes("one\r\ntwo\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    view.Notices = 0;
    doc.LoadFromStream(buffer);
    EXPECT_QEQ(TextOf(doc), QStringLiteral("one\ntwo"));
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.CurrentPosition(), QPoint(0, 0));
    EXPECT_FALSE(doc.UndoAvailable());
    EXPECT_FALSE(doc.RedoAvailable());
    EXPECT_EQ(doc.MacroList().Count(), 0);
    // Replacing the text, moving the caret and clearing the histories reach the view as one
    // notice, so it never paints a document that is only partly loaded.
    EXPECT_EQ(view.Notices, 1);
}

TEST(EasyEditSource, UndoSelectsReinsertedText) {
    TEasyEditSource doc;
    TTestView view;
    view.Attach(doc);
    Load(doc, QStringLiteral("one two\nthree"));
    doc.JumpTo(4, 0);
    doc.DeleteString(3);
    doc.Undo();
    EXPECT_QEQ(TextOf(doc), QStringLiteral("one two\nthree"));
    EXPECT_EQ(doc.CurrentPosition(), QPoint(4, 0));
    EXPECT_EQ(view.SelType, slNone);
    EXPECT_EQ(view.SelLength, 3);

    // A deletion across a line break taken back: the text and the break are selected, the
    // break counting two.
    doc.JumpTo(4, 0);
    {
        // The bracket makes one step of two edits: deleting "two" to the end of the line and then
        // joining the next line. A single undo restores both, and the selection is 3 characters
        // plus 2 for the break, which gives the 5 checked below. Without the bracket the undo
        // would take back the join alone.
        TEasySourceUpdate update(doc, oprDelete);
        doc.DeleteString(EasyLineEnd);
        doc.JoinStrings();
    }
    EXPECT_QEQ(TextOf(doc), QStringLiteral("one three"));
    view.SelLength = -1;
    doc.Undo();
    EXPECT_QEQ(TextOf(doc), QStringLiteral("one two\nthree"));
    EXPECT_EQ(doc.CurrentPosition(), QPoint(4, 0));
    EXPECT_EQ(view.SelLength, 5);
}

TEST(EasyEditSource, BreakInsideAFoldKeepsTheNewLineInTheBlock) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srAllowHiddenLines);
    doc.SetOptions(o);
    Load(doc, QStringLiteral("head {\n  body\n}"));
    doc.Strings().SetExpanded(0, true);
    doc.Strings().SetHiddenLevel(0, 3);
    doc.JumpTo(4, 0);
    doc.BreakString();
    EXPECT_FALSE(doc.Strings().GetVisible(1));
    EXPECT_EQ(doc.Strings().GetHiddenLevel(1), 3);
}

TEST(EasyEditSource, ChangedRangeFollowsTheEndState) {
    TEasyEditorParser parser;
    QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    parser.SetRulesText(QString::fromUtf8(f.readAll()));
    TEasyEditSource doc;
    doc.SetParser(&parser);
    QStringList lines{QStringLiteral("<?php")};
    for (int i = 1; i < 1000; ++i)
        lines.append(QStringLiteral("$a%1 = %1;").arg(i));
    doc.SetStrings(lines);
    // The end states of all lines must be known before the edits: the document finds out how far a
    // change reaches by comparing the state at the end of the edited line with the stored one.
    doc.ParseToLine(EasyLineEnd);
    doc.JumpTo(1, 10);
    doc.InsertString(QStringLiteral("x"));
    EXPECT_EQ(doc.FirstChangedLine(), 10);
    EXPECT_EQ(doc.LastChangedLine(), 10);
    doc.JumpTo(0, 10);
    doc.InsertString(QStringLiteral("/*"));
    EXPECT_EQ(doc.FirstChangedLine(), 10);
    EXPECT_EQ(doc.LastChangedLine(), EasyLineEnd);
    EXPECT_EQ(doc.ParserStr(), 10) << "the next ParseToLine starts at the changed line";
}

TEST(EasyEditSource, UndoAvailableIgnoresBareMarkers) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srUndoOnlyChanges);
    doc.SetOptions(o);
    Load(doc, QStringLiteral("abc\ndef"));
    doc.JumpTo(2, 1);
    // A caret move leaves a record in the list but nothing that could be undone, so a menu that
    // looked at the count would offer an undo without effect. UndoAvailable looks past such
    // markers and turns true with the first real edit.
    EXPECT_GT(doc.UndoList().Count(), 0);
    EXPECT_FALSE(doc.UndoAvailable());
    doc.InsertString(QStringLiteral("x"));
    EXPECT_TRUE(doc.UndoAvailable());
    doc.JumpTo(0, 0);
    doc.Undo();
    EXPECT_QEQ(TextOf(doc), QStringLiteral("abc\ndef"));
}

TEST(EasyEditSource, ReadOnlyRefusesEdits) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("abc\ndef"));
    doc.SetReadOnly(true);
    RunScript(doc, QStringLiteral("jump 1 0; ins \"x\"; del 1; break; jump 3 0; join"));
    EXPECT_QEQ(TextOf(doc), QStringLiteral("abc\ndef"));
    doc.SetReadOnly(false);
    doc.Strings().SetLineReadOnly(1, true);
    RunScript(doc, QStringLiteral("jump 3 0; join; jump 1 1; ins \"x\""));
    EXPECT_QEQ(TextOf(doc), QStringLiteral("abc\ndef"));
    EXPECT_FALSE(doc.Modified());
}

// In "  foo bar  baz" the words start at columns 2, 6 and 11. GetWord counts from the given
// column, not from the start of the word: column 3 gives 3 to 5, the end lying one past the last
// letter; with the following blank it is 6, and from 7 up to the next word it is 11. A negative
// column gives 0 and 0.
TEST(EasyEditSource, WordsAtAPoint) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("  foo bar  baz"));
    int b = 0;
    int e = 0;
    doc.GetWord(QPoint(3, 0), b, e, wsWord);
    EXPECT_EQ(std::make_pair(b, e), std::make_pair(3, 5));
    doc.GetWord(QPoint(3, 0), b, e, wsWordAndSpace);
    EXPECT_EQ(std::make_pair(b, e), std::make_pair(3, 6));
    doc.GetWord(QPoint(7, 0), b, e, wsToNextWord);
    EXPECT_EQ(std::make_pair(b, e), std::make_pair(7, 11));
    EXPECT_EQ(doc.GetTextAt(QPoint(5, 0), true), QString());
    EXPECT_EQ(doc.GetTextAt(QPoint(5, 0), false), QStringLiteral("foo")); // the word before
    EXPECT_EQ(doc.GetTextAt(QPoint(0, 0), false), QStringLiteral("foo")); // the next word
    EXPECT_EQ(doc.GetTextAt(QPoint(7, 0), true), QStringLiteral("bar"));
    EXPECT_EQ(doc.GetTextAt(QPoint(40, 0), true), QString());
    doc.GetWord(QPoint(-1, 0), b, e, wsWord);
    EXPECT_EQ(std::make_pair(b, e), std::make_pair(0, 0));
}

TEST(EasyEditSource, FoldTextSpan) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srAllowHiddenLines);
    doc.SetOptions(o);
    doc.SetUseCollapsingMarks(true);
    Load(doc, QStringLiteral("abc\n  body\nend"));
    doc.Strings().SetCollapsed(0, true);
    int offset = 0;
    int markLen = 0;
    EXPECT_FALSE(doc.GetFoldMarkSpan(3, 0, offset, markLen, false));
    EXPECT_TRUE(doc.GetFoldMarkSpan(4, 0, offset, markLen, false));
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(markLen, 2);
    EXPECT_TRUE(doc.GetFoldMarkSpan(5, 0, offset, markLen, true));
    EXPECT_FALSE(doc.GetFoldMarkSpan(6, 0, offset, markLen, true));
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(EasyEditSource, SaveAndFailedSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TEasyEditSource doc;
    Load(doc, QStringLiteral("abc"));
    RunScript(doc, QStringLiteral("type \"x\""));
    ASSERT_TRUE(doc.Modified());

    // A failed save leaves the document modified with its history.
    const QString bad = dir.filePath(QStringLiteral("missing/folder/file.txt"));
    // A failed SaveToFile throws, while SafeSaveToFile reports by its result and leaves the
    // modified state alone. Only a successful SaveToFile clears that state and makes the path the
    // document's file name.
    EXPECT_THROW(doc.SaveToFile(bad), EEasyError);
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.UndoAvailable());

    EXPECT_TRUE(doc.SafeSaveToFile(dir.filePath(QStringLiteral("copy.txt"))));
    EXPECT_TRUE(doc.Modified()) << "a safe save changes nothing of the document";

    const QString good = dir.filePath(QStringLiteral("file.txt"));
    doc.SaveToFile(good);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.FileName(), good);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The document has one line, yet the file ends in a line feed; reading it back gives one line
    // again, as the second document shows.
    EXPECT_EQ(f.readAll(), QByteArray("xabc\n")) << "new text: UTF-8, LF";

    TEasyEditSource other;
    other.LoadFromFile(good);
    EXPECT_QEQ(TextOf(other), QStringLiteral("xabc"));
    EXPECT_FALSE(other.Modified());
    EXPECT_THROW(other.LoadFromFile(dir.filePath(QStringLiteral("nope.txt"))), EEasyError);
    EXPECT_QEQ(TextOf(other), QStringLiteral("xabc"));
}

// A write cut short (a full disk, here a file size limit) fails and keeps the old file whole:
// a buffered write would have committed the truncated text and reported success.
TEST(EasyEditSource, SaveCutShortKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    WriteBytes(path, "old contents");
    TEasyEditSource doc;
    // The text of 8001 single-byte characters is about twice the limit of 4096 set below, so the
    // write is sure to stop partway. The old file is written before the limit takes effect.
    Load(doc, QString(8000, u'x'));
    RunScript(doc, QStringLiteral("type \"y\""));
    TFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(doc.SafeSaveToFile(path));
    EXPECT_THROW(doc.SaveToFile(path), EEasyError);
    limit.Release();
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
    // Just the original file may be left in the folder. A save that writes a second file first has
    // to remove it when it fails, or each failed attempt would leave one behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The document's own load and save go through foundation's reader, decoder and writer: a file
// opened and saved unchanged is the same bytes.
TEST(EasyEditSource, OpenAndSaveKeepsTheBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The first case gives its length because it contains a zero byte, at which a plain string
    // literal would be cut. The last one mixes a lone carriage return with a two-character break
    // and has no break at the end: each line keeps its own ending, and no final one is added.
    const QByteArray cases[] = {
        QByteArray("abc\0def\r\n", 9),
        QByteArray("\xEF\xBB\xBF<?php\r\n// \xC3\xA9\xFF\n"),
        QByteArray("\xFE\xFF\0a\0\r\0\n\0b"),
        QByteArray("\0a\0\n\0b\0c\0\n"),
        QByteArray("caf\xC3\xA9\rline\r\nlast"),
    };
    int n = 0;
    for (const QByteArray& bytes : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(++n));
        WriteBytes(path, bytes);
        TEasyEditSource doc;
        doc.LoadFromFile(path);
        doc.SaveToFile(path);
        // Compared as hexadecimal text, so that a failure shows control characters and invalid
        // bytes readably. The number printed with it is the position of the case, counted from 1.
        EXPECT_EQ(ReadBytes(path).toHex(' ').toStdString(), bytes.toHex(' ').toStdString()) << n;
    }
}

TEST(EasyEditSource, FilesThatAreNotTextFilesAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pipe.php"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("big.log"));
    WriteBytes(big, QByteArray(3000, 'x'));
    struct Case {
        QString Path;
        qint64 Limit;
        const char* Said;
    };
    const Case cases[] = {
        {pipe, 0, "named pipe"},
        {dir.path(), 0, "folder"},
        {big, 2048, "3000 bytes"},
    };
    for (const Case& c : cases) {
        TEasyEditSource doc;
        Load(doc, QStringLiteral("kept"));
        // Opening a named pipe for reading waits until somebody opens it for writing, so a
        // document that did not refuse it would hang the whole run. The load runs on another
        // thread and is given ten seconds. The lambda returns the message of the error, or an
        // empty string if nothing was thrown, which then fails the check of the text.
        auto future = std::async(std::launch::async, [&] {
            try {
                doc.LoadFromFile(c.Path, c.Limit);
            } catch (const EEasyError& e) {
                return e.Message();
            }
            return QString();
        });
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Frees a reader that is stuck: opening the write end lets its open return, and
            // closing it at once gives it the end of the file. O_NONBLOCK keeps this open from
            // waiting in turn. The wait that follows is needed because the thread uses doc and c,
            // which go out of scope with this pass.
            const int fd = ::open(QFile::encodeName(c.Path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            future.wait();
            ADD_FAILURE() << "blocked reading " << c.Said;
            continue;
        }
        const QString message = future.get();
        EXPECT_TRUE(message.contains(QLatin1String(c.Said))) << message.toStdString();
        EXPECT_QEQ(TextOf(doc), QStringLiteral("kept"));
    }
    // The flat INI file refuses the pipe too, and then writes nothing in its place.
    auto future = std::async(std::launch::async, [&] {
        TEasyIniFile ini(pipe);
        ini.WriteString(QStringLiteral("a"), QStringLiteral("1"));
        // UpdateFile runs on the thread as well, since either the constructor or the update could
        // block on the pipe. Its result must be false: a true would mean that the values had been
        // written over something that is not a regular file.
        return ini.UpdateFile();
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        future.wait();
        FAIL() << "the INI file blocked on a named pipe";
    }
    EXPECT_FALSE(future.get());
}

// ---------------------------------------------------------------------------------------------
// The bounded history

TEST(EasyEditSourceHistory, StaysWithinItsBound) {
    TEasyEditSource doc;
    // The 500 rounds below, without grouping, make far more records than 64, so the oldest have to
    // be dropped. What is dropped can never be undone, which is why undoing to the end must
    // neither reach "base" nor clear the modified state.
    doc.SetMaxUndoRecords(64);
    Load(doc, QStringLiteral("base"));
    RunScript(doc, QStringLiteral("opt -srGroupUndo"));
    for (int i = 0; i < 500; ++i)
        RunScript(doc, QStringLiteral("type \"a \""));
    EXPECT_LE(doc.UndoList().Count(), 64);
    EXPECT_TRUE(doc.Modified());
    // Undo as far as the history goes: the loaded text is out of reach, and the document
    // must not claim to be unmodified.
    for (int i = 0; i < 2000 && doc.UndoAvailable(); ++i)
        doc.Undo();
    EXPECT_NE(TextOf(doc), QStringLiteral("base"));
    EXPECT_TRUE(doc.Modified());
    // What was kept still redoes cleanly.
    const QString undone = TextOf(doc);
    for (int i = 0; i < 2000 && doc.RedoAvailable(); ++i)
        doc.Redo();
    // Typing starts at column 0 and the caret moves along, so the full text is the 500 pairs
    // followed by "base". Redo must reach it exactly even though the undo that came before stopped
    // in the middle.
    EXPECT_QEQ(TextOf(doc), QStringLiteral("a ").repeated(500) + QStringLiteral("base"));
    EXPECT_NE(undone, TextOf(doc));
}

TEST(EasyEditSourceHistory, ASavePointInsideTheBoundStaysReachable) {
    for (const bool afterSave : {false, true}) {
        SCOPED_TRACE(afterSave ? "srUndoAfterSave" : "plain");
        TEasyEditSource doc;
        doc.SetMaxUndoRecords(64);
        Load(doc, QStringLiteral("base"));
        RunScript(doc, QStringLiteral("opt -srGroupUndo"));
        if (afterSave)
            RunScript(doc, QStringLiteral("opt +srUndoAfterSave"));
        // Overflows the bound before the save, so the start of the history is gone when the save
        // point is set. The save point must still count: the "xy" typed after it is one word, so a
        // single undo returns to the saved text, unmodified.
        for (int i = 0; i < 300; ++i)
            RunScript(doc, QStringLiteral("type \"b \""));
        doc.SetJustSaved();
        const QString saved = TextOf(doc);
        RunScript(doc, QStringLiteral("type \"xy\""));
        EXPECT_TRUE(doc.Modified());
        doc.Undo();
        EXPECT_QEQ(TextOf(doc), saved);
        EXPECT_FALSE(doc.Modified());
        // Keep typing until the save point itself is dropped.
        for (int i = 0; i < 100; ++i)
            RunScript(doc, QStringLiteral("type \"c \""));
        for (int i = 0; i < 2000 && doc.UndoAvailable(); ++i)
            doc.Undo();
        // After the 100 further rounds the save point itself has been dropped. However far undo
        // goes now, it stops at a text that is not the saved one, so the document must stay
        // modified.
        EXPECT_TRUE(doc.Modified()) << TextOf(doc).left(40).toStdString();
    }
}

TEST(EasyEditSourceHistory, ClearingTheHistoryOfAModifiedDocumentKeepsItModified) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("abc"));
    RunScript(doc, QStringLiteral("type \"x\""));
    // The two record forms do not mix: switching clears the history.
    RunScript(doc, QStringLiteral("opt +srUndoOnlyChanges; type \"y\"; undo"));
    // The undo takes back the "y" alone, because switching the record form has removed the record
    // of the "x". No history leads back to "abc" any more, so the document has to remain modified
    // although nothing is left to undo.
    EXPECT_QEQ(TextOf(doc), QStringLiteral("xabc"));
    EXPECT_TRUE(doc.Modified());
}

TEST(EasyEditSourceHistory, LongTypingStaysBounded) {
    TEasyEditSource doc;
    doc.SetMaxUndoRecords(100000);
    Load(doc, QStringLiteral(""));
    for (int i = 0; i < 200000; ++i) {
        TEasySourceUpdate update(doc, oprInsert);
        doc.InsertString(QStringLiteral("a"), true);
        doc.Navigate(1, 0);
        // Lines are broken as soon as the caret passes column 100, inside the bracket of the
        // character just typed, so the text grows downwards and the records include breaks as well
        // as insertions.
        if (doc.CurrentPosition().x() > 100) {
            doc.BreakString();
            doc.JumpTo(0, doc.CurrentPosition().y() + 1);
        }
    }
    EXPECT_LE(doc.UndoList().Count(), 100000);
    // The bound on the count alone would allow records that each grow large. This one allows
    // 3,200,000 in total, an average of 32 for each of the 100,000 records.
    EXPECT_LT(doc.UndoList().MemoryUsage(), 100000 * 16 * 2);
}

// ---------------------------------------------------------------------------------------------
// Highlighting

class EasyEditSourceHighlight : public testing::Test {
protected:
    // Failed assertions here keep the test body from running, so no test works with a highlighter
    // whose rules did not load or compile.
    void SetUp() override {
        QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Parser.SetRulesText(QString::fromUtf8(f.readAll()));
        ASSERT_TRUE(Parser.CompileError().isEmpty()) << Parser.CompileError().toStdString();
    }

    // Styles of a whole document highlighted from scratch, line by line.
    std::vector<QString> Fresh(const TCustomEasyEditSource& Doc) {
        // A new document without stored states or earlier edits, with the same highlighter and
        // options, serves as the reference for Styles. The options are set before the lines, as
        // they can affect how lines are taken in, and the lines are copied with GetStr so that
        // tabs remain as stored.
        TEasyEditSource ref;
        ref.SetOptions(Doc.Options());
        ref.SetParser(&Parser);
        QStringList lines;
        for (int i = 0; i < Doc.Strings().Count(); ++i)
            lines.append(Doc.Strings().GetStr(i));
        ref.SetStrings(lines);
        ref.ParseToLine(EasyLineEnd);
        std::vector<QString> out;
        for (int i = 0; i < ref.Strings().Count(); ++i)
            out.push_back(ref.Strings().GetStrData(i));
        return out;
    }

    // Finishes the highlighting of the document first, so the call itself changes how far the lazy
    // pass has come and how many lines it has counted. Checks of those numbers have to stand
    // before it.
    std::vector<QString> Styles(TCustomEasyEditSource& Doc) {
        Doc.ParseToLine(EasyLineEnd);
        std::vector<QString> out;
        for (int i = 0; i < Doc.Strings().Count(); ++i)
            out.push_back(Doc.Strings().GetStrData(i));
        return out;
    }

    // The position in GetData counts from 1, hence the + 1 for a character index from 0. It reads
    // what is stored and highlights nothing, so the line must have been passed before. A number
    // beyond the token table comes back as digits.
    QString TokenAt(TCustomEasyEditSource& Doc, int Line, int Char) {
        const int t = Doc.Strings().GetData(Line, Char + 1);
        return t < Parser.Tokens().size() ? Parser.Tokens()[t] : QString::number(t);
    }

    TEasyEditorParser Parser;
};

// Gives N lines in all, the opening tag included, so line i holds the number i. Each line ends in
// the state it began in, which lets the tests see how far a single edit spreads.
QString PhpLines(int N) {
    QStringList lines{QStringLiteral("<?php")};
    for (int i = 1; i < N; ++i)
        lines.append(QStringLiteral("$v%1 = \"text\" . f(%1); // note").arg(i));
    return lines.join(u'\n');
}

struct THighlightCase {
    const char* Name;
    const char* Setup;  // edits before the document is highlighted to its end
    const char* Script; // edits after that
    int ViewLast;       // the view asks for lines up to this one
    int Rehighlighted;  // lines run through the highlighter by the edit and the view
    int CheckLine;      // a line whose style is checked after the view's request
    int CheckChar;
    const char* Token; // expected token there
};

void PrintTo(const THighlightCase& c, std::ostream* os) {
    *os << c.Name;
}

class EasyEditSourceHighlightRows : public EasyEditSourceHighlight,
                                    public testing::WithParamInterface<THighlightCase> {};

TEST_P(EasyEditSourceHighlightRows, RehighlightOnlyWhatChanged) {
    const THighlightCase& c = GetParam();
    TEasyEditSource doc;
    doc.SetParser(&Parser);
    Load(doc, PhpLines(1000));
    doc.ParseToLine(EasyLineEnd);
    RunScript(doc, QString::fromUtf8(c.Setup));
    doc.ParseToLine(EasyLineEnd);
    // The counter starts after the setup has been highlighted to the end. What it then shows is
    // the work of the script and of the view's request together, and it is read before Styles adds
    // the rest.
    doc.ResetHighlightedLineCount();
    RunScript(doc, QString::fromUtf8(c.Script));
    doc.ParseToLine(c.ViewLast);
    EXPECT_EQ(doc.HighlightedLineCount(), c.Rehighlighted);
    EXPECT_EQ(TokenAt(doc, c.CheckLine, c.CheckChar), QString::fromUtf8(c.Token));
    EXPECT_EQ(Styles(doc), Fresh(doc)) << "the lazy pass agrees with a full highlight";
}

const THighlightCase HighlightCases[] = {
    {"TypeOneCharacter", "", "jump 3 10; ins \"x\"", 60, 1, 10, 3, "tphpvar"},
    {"TypeInAComment", "", "jump 30 10; ins \"x\"", 60, 1, 10, 30, "tphpcomment"},
    {"OpenAComment", "", "jump 0 10; ins \"/*\"", 60, 51, 40, 2, "tphpcomment"},
    {"OpenACommentAndUndo", "", "jump 0 10; ins \"/*\"; undo", 60, 3, 40, 0, "tphpvar"},
    {"CloseTheComment", "jump 0 10; ins \"/*\"", "jump 0 20; ins \"*/\"", 60, 41, 40, 0, "tphpvar"},
    {"CloseTheCommentFarBelow", "jump 0 10; ins \"/*\"", "jump 0 900; ins \"*/\"", 60, 1, 40, 2,
     "tphpcomment"},
    // The two halves and the line below them; the lines further down only moved.
    {"BreakALine", "", "jump 5 10; enter", 60, 4, 11, 0, "tphpsymbol"},
};

INSTANTIATE_TEST_SUITE_P(Table, EasyEditSourceHighlightRows, testing::ValuesIn(HighlightCases),
                         [](const testing::TestParamInfo<THighlightCase>& i) {
                             return std::string(i.param.Name);
                         });

// A view painting far down asks for its rows alone. A highlighter whose lines all start in its
// initial state highlights just those; any other runs from the top, so that the state the rows
// start in is right. Either way the rows come out as a full highlight makes them, and a later
// pass from the top does not highlight them again.
TEST(EasyEditSourceLazy, PaintedRowsAloneWhenLinesAreIndependent) {
    const struct {
        const char* Scheme;
        bool Independent;
    } cases[] = {
        {"TxtParser.dat", true},
        {"PHPParser.dat", false},
        // One rule leading to another state is enough to make lines depend on those above.
        {"", false},
    };
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines.append(QStringLiteral("line %1 see http://x.org/%1 and $v%1 /* note").arg(i));
    for (const auto& c : cases) {
        TEasyEditorParser parser;
        if (*c.Scheme) {
            QFile f(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/") + QLatin1String(c.Scheme));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            parser.SetRulesText(QString::fromUtf8(f.readAll()));
        } else {
            parser.SetRulesText(QStringLiteral("State=sa\nState=sb\nToken=t1\nToken=t2\n"
                                               "sa /\\* sb t2\nsb \\*/ sa t2\n"));
        }
        ASSERT_TRUE(parser.CompileError().isEmpty()) << parser.CompileError().toStdString();
        EXPECT_EQ(parser.LinesIndependent(), c.Independent) << c.Scheme;
        TEasyEditSource full;
        full.SetParser(&parser);
        full.SetStrings(lines);
        full.ParseToLine(EasyLineEnd);
        TEasyEditSource doc;
        doc.SetParser(&parser);
        doc.SetStrings(lines);
        doc.ResetHighlightedLineCount();
        doc.ParseLines(15000, 15040);
        EXPECT_EQ(doc.HighlightedLineCount(), c.Independent ? 41 : 15041) << c.Scheme;
        EXPECT_EQ(doc.ParserStr(), c.Independent ? 0 : 15041) << c.Scheme;
        for (int line : {15000, 15020, 15040})
            EXPECT_QEQ(doc.Strings().GetStrData(line), full.Strings().GetStrData(line))
                << c.Scheme << " " << line;
        doc.ParseToLine(EasyLineEnd);
        // A total of 20000 means that each line was highlighted once: with independent lines the
        // later pass adds 19959 to the 41 already done and skips those rows on its way.
        EXPECT_EQ(doc.HighlightedLineCount(), 20000) << c.Scheme;
        EXPECT_EQ(doc.ParserStr(), 20000);
    }
}

TEST_F(EasyEditSourceHighlight, HeredocStateBelongsToTheDocument) {
    const QString text = QStringLiteral("<?php\n$a = <<<EOT\nbody $x\nmore\nEOT;\necho 1;");
    TEasyEditSource a;
    TEasyEditSource b;
    a.SetParser(&Parser);
    b.SetParser(&Parser);
    Load(a, text);
    Load(b, text);
    // Interleave the two documents on one highlighter, each resuming in the middle.
    a.ParseToLine(2);
    b.ParseToLine(1);
    b.ParseToLine(3);
    a.ParseToLine(EasyLineEnd);
    b.ParseToLine(EasyLineEnd);
    EXPECT_EQ(TokenAt(a, 3, 0), QStringLiteral("tphpstring"));
    EXPECT_EQ(TokenAt(b, 5, 0), QStringLiteral("tphpresword"));
    EXPECT_EQ(Styles(a), Fresh(a));
    EXPECT_EQ(Styles(b), Fresh(b));
    // Editing inside the heredoc resumes there with the heredoc still open.
    RunScript(a, QStringLiteral("jump 0 3; ins \"x\""));
    EXPECT_EQ(TokenAt(a, 3, 0), QStringLiteral("tphpstring"));
    // Deleting the first letter of the closing mark turns "EOT;" into "OT;", so the heredoc stays
    // open and the echo line becomes string text. One undo restores the mark, and the line must
    // become a reserved word again.
    RunScript(a, QStringLiteral("jump 0 4; del 1"));
    a.ParseToLine(EasyLineEnd);
    EXPECT_EQ(TokenAt(a, 5, 0), QStringLiteral("tphpstring")) << "the heredoc no longer ends";
    EXPECT_EQ(Styles(a), Fresh(a));
    a.Undo();
    a.ParseToLine(EasyLineEnd);
    EXPECT_EQ(TokenAt(a, 5, 0), QStringLiteral("tphpresword"));
    EXPECT_EQ(Styles(a), Fresh(a));
}

// The states the document stores are the highlighter's own line by line, and the lines inside
// one heredoc point at one record.
TEST_F(EasyEditSourceHighlight, StoredLineStatesAreTheHighlightersAndShareRecords) {
    const QString text =
        QStringLiteral("<?php\n$a = <<<EOT\nbody $x\nmore\nstill\nEOT;\necho 1;\n?>\n<p>");
    TEasyEditSource doc;
    doc.SetParser(&Parser);
    Load(doc, text);
    doc.ParseToLine(EasyLineEnd);
    const TEasyStrings& lines = doc.Strings();
    TEasyParserLineState st = Parser.InitialLineState();
    for (int i = 0; i < lines.Count(); ++i) {
        Parser.HighlightLine(lines.GetStr(i), st, nullptr);
        EXPECT_TRUE(lines.GetLineState(i) == st) << "line " << i + 1;
        EXPECT_EQ(doc.LineEndState(i), st) << "line " << i + 1;
    }
    ASSERT_FALSE(lines.GetLineState(1).Params().Heredoc.Id.isEmpty()) << "the heredoc is open";
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(lines.GetLineState(i).SharesRecord(lines.GetLineState(1))) << "line " << i + 1;
    EXPECT_TRUE(lines.GetLineState(5).Params().Heredoc.Id.isEmpty());
}

// A worker highlights a copy of the lines with the document's own highlighter while the
// document highlights on its thread; it compares the buffer's revision to know whether its
// result still fits.
TEST_F(EasyEditSourceHighlight, AWorkerHighlightsACopyWithTheSharedHighlighter) {
    const QString text = PhpLines(3000) + QStringLiteral("\n$h = <<<EOT\nin $x\nEOT;\n/* a\nb */");
    TEasyEditSource doc;
    TEasyEditSource other;
    doc.SetParser(&Parser);
    other.SetParser(&Parser);
    Load(doc, text);
    Load(other, text);
    // The worker reads this copy and never the document's lines, which belong to the thread of the
    // document. The revision taken right after it identifies the text that was copied.
    QStringList copy;
    for (int i = 0; i < doc.Strings().Count(); ++i)
        copy.append(doc.Strings().GetStr(i));
    const quint64 revision = doc.Strings().Revision();

    // What the threads share is the highlighter, and the worker reaches it through a const
    // reference. The state and the runs are the worker's own variables, so both threads can be in
    // HighlightLine at the same time without mixing their positions.
    const TCustomEasyParser& shared = Parser;
    std::vector<QString> workerStyles;
    std::thread worker([&] {
        for (int round = 0; round < 3; ++round) {
            workerStyles.clear();
            TEasyParserLineState st = shared.InitialLineState();
            std::vector<TEasyTokenRun> runs;
            for (const QString& line : copy) {
                shared.HighlightLine(line, st, &runs);
                // Builds the same form as GetStrData: one character per character of the line,
                // first all without a style. Each run then overwrites the Length places from Start
                // on with its token, so gaps between runs stay unstyled.
                QString data(line.size(), QChar(EasyNoStyle));
                for (const TEasyTokenRun& r : runs)
                    std::fill(data.begin() + r.Start, data.begin() + r.Start + r.Length,
                              QChar(quint16(r.Token)));
                workerStyles.push_back(data);
            }
        }
    });
    for (int round = 0; round < 3; ++round) {
        // Makes the lines count as not highlighted. Without it the rounds after the first would
        // find everything done, and the two threads would hardly overlap.
        doc.ParserChanged();
        doc.ParseToLine(EasyLineEnd);
        other.ParserChanged();
        other.ParseToLine(EasyLineEnd);
    }
    // The worker writes workerStyles without a lock, so the result may be read only after this
    // join.
    worker.join();
    EXPECT_EQ(doc.Strings().Revision(), revision) << "highlighting does not change the text";
    EXPECT_EQ(workerStyles, Styles(doc));
    EXPECT_EQ(Styles(other), Styles(doc));
    RunScript(doc, QStringLiteral("jump 0 5; ins \"x\""));
    EXPECT_NE(doc.Strings().Revision(), revision) << "the worker's copy is out of date";
}

// No parser is set here, yet addresses are still marked, with a style of their own. Positions
// count from 1: the address fills 5 to 24, and the blank at 25 is unstyled again.
TEST_F(EasyEditSourceHighlight, UrlsWithAndWithoutHighlighter) {
    TEasyEditSource doc;
    Load(doc, QStringLiteral("see http://example.org/x now"));
    doc.ParseToLine(0);
    EXPECT_EQ(doc.Strings().GetData(0, 5), EasyUrlStyleNoParser);
    EXPECT_EQ(doc.Strings().GetData(0, 24), EasyUrlStyleNoParser);
    EXPECT_EQ(doc.Strings().GetData(0, 25), EasyNoStyle);
    EXPECT_EQ(doc.Strings().GetData(0, 1), EasyNoStyle);
}

TEST_F(EasyEditSourceHighlight, MisspelledWordsInCommentsOnly) {
    TEasyEditSource doc;
    TEasySourceOptions o = doc.Options();
    o.Include(srLiveSpell);
    doc.SetOptions(o);
    doc.OnWordSpell = [](QObject*, const QString& S, bool& Correct) {
        Correct = S != QLatin1String("teh");
    };
    doc.SetParser(&Parser);
    doc.SetSpellTokens({QStringLiteral("tphpcomment")});
    Load(doc, QStringLiteral("<?php\n$teh = 1; // teh cat"));
    doc.ParseToLine(EasyLineEnd);
    const int comment = Parser.GetStyleByName(QStringLiteral("tphpcomment"));
    EXPECT_EQ(doc.Strings().GetData(1, 2), Parser.GetStyleByName(QStringLiteral("tphpvar")));
    // A misspelled word keeps its token and has the offset added, so the painter can still tell
    // that it is a comment. The handler rejects the same word in the variable name too, but
    // position 2 has the plain variable style, since only tokens named in SetSpellTokens are
    // checked.
    EXPECT_EQ(doc.Strings().GetData(1, 14), quint16(comment + EasyMisspelledOffset));
    EXPECT_EQ(doc.Strings().GetData(1, 18), comment);
}

// Edits at random with undo back to the start: the text and the styles come back, and the
// lazy pass agrees with a full highlight all along.
TEST_F(EasyEditSourceHighlight, RandomEditsUndoBackToTheStart) {
    // This seed once caught undo leaving the document modified.
    const quint32 seed = TestSeed(2357863205u);
    // Puts the seed into each failure message of this test, as the sequence of edits can be
    // repeated only with the same seed.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator rnd(seed);
    const QString original = QStringLiteral(
        "<?php\n$a = 1; /* c */\n$b = <<<EOT\nbody $x\nEOT;\necho \"s\";\n?>\n<p>html</p>\n"
        "<?php f($a, [1, 2]); // end\n");
    static const char* pieces[] = {"/*", "*/", "\"", "'", "<<<EOT", "EOT;", "<?php", "?>", "//",
                                   "$x", " ",  "ab", "(", ")",      "{",    "}",     "#"};
    for (const bool group : {true, false}) {
        TEasyEditSource doc;
        TEasySourceOptions o = doc.Options();
        o.Set(srGroupUndo, group);
        doc.SetOptions(o);
        doc.SetParser(&Parser);
        Load(doc, original);
        const std::vector<QString> originalStyles = Styles(doc);
        for (int step = 0; step < 150; ++step) {
            const int lines = doc.Strings().Count();
            // The line may be one below the last and the column up to two beyond the end of the
            // text, so that padding and clamping are exercised as well. The column is taken from
            // an existing line, because LineEndCol is asked for at most line count minus one.
            const int y = int(rnd.bounded(lines + 1));
            const int x = int(rnd.bounded(doc.LineEndCol(std::min(y, lines - 1)) + 3));
            const QString piece = QString::fromLatin1(pieces[rnd.bounded(int(std::size(pieces)))]);
            doc.JumpTo(x, y);
            switch (rnd.bounded(7)) {
            case 0: // typed, a bracket per character with the caret moving on
                for (QChar c : piece) {
                    TEasySourceUpdate update(doc, oprInsert);
                    doc.InsertString(QString(c));
                    doc.Navigate(1, 0);
                }
                break;
            case 1:
                doc.InsertString(piece);
                break;
            case 2:
                doc.DeleteString(int(rnd.bounded(6)));
                break;
            case 3: {
                TEasySourceUpdate update(doc, oprBreak);
                doc.BreakString();
                doc.JumpTo(0, doc.CurrentPosition().y() + 1);
                break;
            }
            case 4:
                doc.JoinStrings();
                break;
            case 5:
                doc.DeleteLeft();
                break;
            default:
                if (rnd.bounded(2))
                    doc.Undo();
                else
                    doc.Redo();
                break;
            }
            // Views look at varying parts of the document.
            doc.ParseToLine(int(rnd.bounded(doc.Strings().Count() + 1)));
            // Styles highlights to the end, so a check at each step would leave the lazy pass no
            // unfinished stretch to catch up with. Between the checks, edits meet documents
            // highlighted only down to a random line.
            if (step % 25 == 0) {
                ASSERT_EQ(Styles(doc), Fresh(doc)) << "step " << step;
            }
        }
        ASSERT_EQ(Styles(doc), Fresh(doc));
        // The random steps may end with undone edits still waiting. Redoing them first makes this
        // the furthest state of the history, which is what redoing everything at the end returns
        // to; a text taken earlier would not match.
        for (int i = 0; i < 5000 && doc.RedoAvailable(); ++i)
            doc.Redo();
        const QString last = TextOf(doc);
        for (int i = 0; i < 5000 && doc.UndoAvailable(); ++i)
            doc.Undo();
        EXPECT_QEQ(TextOf(doc), original) << group;
        EXPECT_EQ(Styles(doc), originalStyles);
        EXPECT_FALSE(doc.Modified());
        // And forward again, trims included.
        for (int i = 0; i < 5000 && doc.RedoAvailable(); ++i)
            doc.Redo();
        EXPECT_QEQ(TextOf(doc), last);
        EXPECT_EQ(Styles(doc), Fresh(doc));
    }
}

// Edits at random under the options that change how text and caret moves are recorded (kept
// tabs, tab fill, caret beyond the line end or not, records that keep only changes): undoing
// everything gives back the loaded text exactly, unmodified, and redoing everything gives back
// the edited text exactly.
TEST(EasyEditSourceHistory, RandomEditsUndoAndRedoExactlyUnderEveryOption) {
    const quint32 seed = TestSeed(3141592653u);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator rnd(seed);
    const QString original =
        QStringLiteral("<?php\n\t$a = 1; /* c */\n  $b\t= 2;  \n\necho \"s\";\n\t\tx \t\n");
    static const char* pieces[] = {"\t", "  ", " \t ", "ab", "(", "}", "x"};
    // Each set is added to the three options that are on in every round, on top of an otherwise
    // empty set, so an option not listed is off whatever the document's defaults are.
    const std::vector<std::vector<TEasySourceOption>> optionSets = {
        {},
        {srBeyondEol},
        {srUseTab},
        {srUseTab, srBeyondEol},
        {srUseTab, srCursorThroughTabs, srBeyondEol},
        {srUseTab, srAlwaysOnTabs},
        {srLeaveTabs, srBeyondEol},
        {srUndoOnlyChanges, srBeyondEol},
        {srUndoOnlyChanges, srUseTab},
        {srUseTab, srOptimalFill, srTabIndent, srBeyondEol},
        {srUseTab, srOptimalFill, srTabIndent},
        {srGroupUndo, srUseTab, srBeyondEol},
        {srUndoAfterSave, srBeyondEol},
        // The caret may go below the last line: typing there adds lines.
        {srBeyondEof},
        {srBeyondEof, srBeyondEol},
        {srBeyondEof, srBeyondEol, srUseTab, srOptimalFill, srTabIndent},
        {srBeyondEof, srUndoOnlyChanges, srBeyondEol},
        {srBeyondEof, srGroupUndo, srBeyondEol},
    };
    for (const auto& set : optionSets) {
        for (int round = 0; round < 4; ++round) {
            TEasySourceOptions o;
            for (TEasySourceOption option : {srAllowUndo, srAutoIndent, srBackUnindents})
                o.Include(option);
            for (TEasySourceOption option : set)
                o.Include(option);
            SCOPED_TRACE(testing::Message() << "options " << o.Bits() << " round " << round);
            TEasyEditSource doc;
            doc.SetOptions(o);
            // Even rounds use uneven stops, 3 and 8, and odd ones a stop every 4 columns, so each
            // option set is run twice with either form.
            doc.SetTabStops(round % 2 ? QStringLiteral("4") : QStringLiteral("3,8"));
            Load(doc, original);
            // The reference is the text as the document holds it, not the original string, because
            // the options in force decide what loading does with tabs.
            const QString loaded = TextOf(doc);
            for (int step = 0; step < 120; ++step) {
                const int lines = doc.Strings().Count();
                const int y = int(rnd.bounded(lines + 3));
                const int x = int(rnd.bounded(doc.LineEndCol(std::min(y, lines - 1)) + 4));
                const QString piece =
                    QString::fromLatin1(pieces[rnd.bounded(int(std::size(pieces)))]);
                doc.JumpTo(x, y);
                switch (rnd.bounded(9)) {
                case 0:
                    RunScript(doc, QStringLiteral("type \"%1\"").arg(piece));
                    break;
                case 1:
                    doc.InsertString(piece);
                    break;
                case 2:
                    doc.DeleteString(int(rnd.bounded(6)));
                    break;
                case 3:
                    RunScript(doc, QStringLiteral("enter"));
                    break;
                case 4:
                    doc.JoinStrings();
                    break;
                case 5:
                    doc.DeleteLeft();
                    break;
                case 6:
                    // Moves the caret without editing. Such moves can add records of their own and
                    // trim a line that was edited, so they have to fit between the edits when
                    // everything is undone.
                    doc.MoveLeft();
                    doc.StepRight(true);
                    break;
                case 7:
                    doc.TrimLineEnd(rnd.bounded(2) == 0);
                    break;
                default:
                    if (rnd.bounded(2))
                        doc.Undo();
                    else
                        doc.Redo();
                    break;
                }
            }
            RunScript(doc, QStringLiteral("redoall"));
            const QString edited = TextOf(doc);
            // Kept rather than assumed to be true: random steps may cancel out or change nothing.
            // After undoing and redoing everything, the state must be the same as it was here,
            // along with the text.
            const bool modified = doc.Modified();
            RunScript(doc, QStringLiteral("undoall"));
            ASSERT_QEQ_TEXT(TextOf(doc), loaded);
            EXPECT_FALSE(doc.Modified());
            RunScript(doc, QStringLiteral("redoall"));
            ASSERT_QEQ_TEXT(TextOf(doc), edited);
            EXPECT_EQ(doc.Modified(), modified);
        }
    }
}

} // namespace

// Text that only ever opens nested script blocks (a template literal's "${" in a script island)
// must not make every later line carry an ever longer stack: the document keeps the same bound
// as the highlighter's own line pass.
TEST_F(EasyEditSourceHighlight, NestedOpeningsKeepTheSaveStackBounded) {
    QStringList lines{QStringLiteral("<script>")};
    // Every line opens further nested blocks and closes none, so an unlimited stack would grow
    // with each of the 3000 lines and each stored line state would hold a longer copy.
    for (int i = 0; i < 3000; ++i)
        lines.append(QStringLiteral("x = `${ `${ {"));
    TEasyEditSource doc;
    doc.SetParser(&Parser);
    doc.SetStrings(lines);
    doc.ParseToLine(EasyLineEnd);
    int deepest = 0;
    // Looks at the end state of each line and not just the last, since the stack could exceed the
    // bound in the middle and shrink later. A depth of 0 would satisfy the bound without proving
    // anything, which is why the first check below demands nesting.
    for (int i = 0; i < doc.Strings().Count(); ++i)
        deepest = std::max(deepest, int(doc.LineEndState(i).SaveStack.size()));
    EXPECT_GT(deepest, 0) << "the sample no longer nests: pick one that does";
    EXPECT_LE(deepest, TEasyParserLineState::MaxSaveStack);
}
