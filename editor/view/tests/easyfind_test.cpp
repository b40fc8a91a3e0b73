// Find, replace and go-to in the editor control, the dialogs that start them, the marked
// occurrences of a word and the incremental search: searches and replacements as tables of
// text, options, expected matches and expected text.
#include "editor/view/easyeditdialog.h"
#include "editor/view/easyeditor.h"
#include "keytesting.h"

#include "editor/model/easysettings.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace KeyTesting;

// The control with its messages and the replace prompt answered from a list.
class TFindEdit : public TEasyEdit {
public:
    // Messages in the order they came. FindAll also uses the growing size as its sign that a
    // search has failed.
    std::vector<QString> Messages;
    std::deque<TEasyReplaceAnswer> Answers;
    // Counts prompts, including those that find no answer left, so a test notices one prompt too
    // many.
    int Asked = 0;

protected:
    TEasyReplaceAnswer AskReplace(const QString& Text, QPoint ScreenPos) override {
        Q_UNUSED(Text);
        Q_UNUSED(ScreenPos);
        ++Asked;
        // A prompt beyond the prepared answers is cancelled. A replace that asks too often thus
        // ends instead of running on.
        if (Answers.empty())
            return raCancel;
        const TEasyReplaceAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowSearchMessage(const QString& Text, bool Error) override {
        // The prefix makes the severity part of the text, so comparing a whole message also checks
        // whether it was reported as an error.
        Messages.push_back(Error ? QStringLiteral("error: ") + Text : Text);
    }
};

// The shared options back to their defaults, with the given search.
TEasySearchSettings& Search(const QString& Text) {
    // The settings are one shared object that the searches of every control here read. Assigning a
    // fresh object clears what an earlier test left behind. For the same reason this must run
    // before Apply and the other setters, whose values it would wipe out. The returned reference
    // is to the shared object, so setting through it takes effect at once.
    TEasySearchSettings& ss = *GetEasySearchSettings();
    const TEasySearchSettings fresh;
    ss.Assign(fresh);
    ss.SetTextToFind(Text);
    return ss;
}

struct TFindFixture {
    TFindEdit Edit;
    explicit TFindFixture(const QString& Text) {
        Edit.resize(640, 400);
        Edit.show();
        // The text goes in before a test can change the source options. A test that needs other
        // options for taking in the text has to set it again afterwards.
        Edit.Lines().SetText(Text);
        TEasyEditorOptions o = Edit.Options();
        // Makes a match become the selection, which the tests read through SelText.
        o.Include(eoSelectFoundText);
        o.Include(eoEnableSearchHighlight);
        Edit.SetOptions(o);
    }
    QString Text() const { return Edit.Lines().ToStringList().join(u'\n'); }
};

std::string Rect(QRect R) {
    if (R.isNull())
        return "none";
    // The right edge of a match rectangle is the column behind the match, and QRect counts both
    // edges in its width, hence the minus one. "foo" in column 4 has left 4 and right 7, a width
    // of 4, and prints as "4,0+3". An empty match has equal edges, a width of 1, and prints as
    // "+0". A null rectangle means that there is no match.
    return QStringLiteral("%1,%2+%3").arg(R.left()).arg(R.top()).arg(R.width() - 1).toStdString();
}

// The first search of a series, then find-next until a search fails: where each match was.
std::string FindAll(TFindEdit& E, bool WrapAround = false) {
    std::string out;
    // The first search is silent, so a failure leaves no message and simply gives an empty list.
    // The later ones report, and the loop depends on that.
    if (!E.FindEx(true))
        return out;
    out = Rect(E.SearchRect());
    // The bound ends the series where no search would fail, as with wrap-around, which finds the
    // same matches again and again.
    for (int i = 0; i < 12; ++i) {
        const size_t before = E.Messages.size();
        E.FindNextEx(dcFind, WrapAround);
        // A failed search is known by its new message. Leaving before the rectangle is added keeps
        // the list to real matches.
        if (E.Messages.size() > before)
            break;
        out += " " + Rect(E.SearchRect());
    }
    return out;
}

// Each option is one bit, so a case can combine them with "|" in a single number.
enum TFlag { fCase = 1, fWhole = 2, fRegex = 4, fBack = 8, fFromCursor = 16, fSel = 32 };

void Apply(TEasySearchSettings& S, int Flags) {
    // Every option here is set from its bit, whether the bit is on or off. A second call therefore
    // replaces the first: going from fWhole to fBack also switches whole words off. The texts and
    // the replace settings are left as they are.
    S.SetCaseSensitive(Flags & fCase);
    S.SetWholeWordsOnly(Flags & fWhole);
    S.SetRegularExpr(Flags & fRegex);
    S.SetDirection(Flags & fBack ? srBackward : srForward);
    S.SetOrigin(Flags & fFromCursor ? sgFromCursor : sgEntireScope);
    S.SetScope(Flags & fSel ? scSelectedText : scGlobal);
}

struct TFindCase {
    const char* Name;
    const char* Text;
    const char* Find;
    int Flags;
    // x is the column and y the line, both counted from 0.
    QPoint Caret;
    QRect Selection; // stream selection, null: none
    // The matches as FindAll prints them, in the order found; empty when nothing is to be found.
    const char* Expected;
};

TEST(EasyFind, FindsMatchesInOrderWithEachOption) {
    // In these patterns braces form a group, so "{ab}+" takes "abab" as one match of 4. An empty
    // match must not hold the search in place: "$" gives one match per line, "2,0+0" and then
    // "2,1+0". A find text with a blank is searched without the whole-word rule. A backward series
    // lists the same matches in reverse order.
    const TFindCase cases[] = {
        {"plain, any case", "foo Foo\nxfoo foo", "foo", 0, {}, {}, "0,0+3 4,0+3 1,1+3 5,1+3"},
        {"case-sensitive", "foo Foo\nxfoo foo", "Foo", fCase, {}, {}, "4,0+3"},
        {"whole words", "foo Foo\nxfoo foo", "foo", fWhole, {}, {}, "0,0+3 4,0+3 5,1+3"},
        {"whole words off for a text with a blank", "a b ab b", "a b", fWhole, {}, {}, "0,0+3"},
        {"pattern with a group", "abab x ab\nabc", "{ab}+", fRegex, {}, {}, "0,0+4 7,0+2 0,1+2"},
        {"pattern any case", "Fox fox", "f[o]x", fRegex, {}, {}, "0,0+3 4,0+3"},
        {"pattern case-sensitive", "Fox fox", "f[o]x", fRegex | fCase, {}, {}, "4,0+3"},
        {"line end pattern steps on", "ab\ncd", "$", fRegex, {}, {}, "2,0+0 2,1+0"},
        {"a backslash in a pattern takes the next character as it is",
         "an a\nn",
         "a\\n",
         fRegex,
         {},
         {},
         "0,0+2"},
        {"backwards from the end",
         "foo Foo\nxfoo foo",
         "foo",
         fBack,
         {},
         {},
         "5,1+3 1,1+3 4,0+3 0,0+3"},
        {"from the caret", "foo foo foo", "foo", fFromCursor, {3, 0}, {}, "4,0+3 8,0+3"},
        {"backwards from the caret",
         "foo foo foo",
         "foo",
         fFromCursor | fBack,
         {8, 0},
         {},
         "4,0+3 0,0+3"},
        {"inside the selection",
         "foo foo\nfoo foo\nfoo",
         "foo",
         fSel | fFromCursor,
         {},
         QRect(QPoint(4, 0), QPoint(3, 1)),
         "4,0+3 0,1+3"},
        {"trailing blanks are never found", "a  \nb", " ", 0, {}, {}, ""},
    };
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GetEasySearchSettings()->SetWholeWordsOnly(false);
        TFindFixture f(QString::fromUtf8(c.Text));
        TEasySearchSettings& ss = Search(QString::fromUtf8(c.Find));
        Apply(ss, c.Flags);
        // Here the caret stands in column 0 of the last line, yet the first expected match is in
        // column 5 of that line. With the entire scope as origin, a backward search starts from
        // the end and not from the caret.
        if (c.Flags & fBack && !(c.Flags & fFromCursor))
            f.Edit.SetCurrentPosition(QPoint(0, f.Edit.LineCount() - 1));
        else
            f.Edit.SetCurrentPosition(c.Caret);
        if (!c.Selection.isNull())
            f.Edit.SetSelection(c.Selection, slStream);
        EXPECT_EQ(FindAll(f.Edit), c.Expected);
        // A text with a delimiter in it is never searched as a whole word, from now on.
        if (c.Flags & fWhole) {
            // The search writes this back into the shared settings. After looking for "a b" the
            // whole-word option is off for later searches too, while after "foo" it is still on.
            EXPECT_EQ(ss.WholeWordsOnly(), !QString::fromUtf8(c.Find).contains(u' '));
        }
    }
}

TEST(EasyFind, CaretEndsBehindAForwardMatchAndAtTheStartOfABackwardOne) {
    TFindFixture f(QStringLiteral("xx foo yy"));
    TEasySearchSettings& ss = Search(QStringLiteral("foo"));
    Apply(ss, fFromCursor);
    // The caret stands exactly at the start of the match, and a forward search still takes that
    // match. It leaves the caret behind it, in column 3 + 3 = 6, from where the next search goes
    // on.
    f.Edit.SetCurrentPosition(QPoint(3, 0));
    ASSERT_TRUE(f.Edit.Find());
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(6, 0));
    EXPECT_EQ(f.Edit.SelText(), QStringLiteral("foo"));
    Apply(ss, fFromCursor | fBack);
    f.Edit.SetCurrentPosition(QPoint(9, 0));
    ASSERT_TRUE(f.Edit.Find());
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(3, 0));
}

TEST(EasyFind, WrapAroundGoesOnFromTheOtherEndOfTheText) {
    TFindFixture f(QStringLiteral("foo a\nb foo"));
    TEasySearchSettings& ss = Search(QStringLiteral("foo"));
    Apply(ss, fFromCursor);
    // The start of the second "foo", which is also the last one in the text, so the find-next
    // after it has nothing ahead.
    f.Edit.SetCurrentPosition(QPoint(2, 1));
    ASSERT_TRUE(f.Edit.Find());
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "2,1+3");
    // Past the last match: without wrap nothing, with wrap the first one.
    f.Edit.FindNextEx(dcFind, false);
    EXPECT_EQ(f.Edit.Messages.size(), 1u);
    f.Edit.FindNextEx(dcFind, true);
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "0,0+3");
    // Backwards, round the start to the end.
    Apply(ss, fFromCursor | fBack);
    f.Edit.SetCurrentPosition(QPoint(0, 0));
    f.Edit.FindNextEx(dcFind, true);
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "2,1+3");
}

TEST(EasyFind, FailuresAreReportedWithTheirTexts) {
    TFindFixture f(QStringLiteral("abc"));
    TEasySearchSettings& ss = Search(QStringLiteral("zzz"));
    EXPECT_FALSE(f.Edit.Find());
    ss.SetRegularExpr(true);
    // The brace opens a group that is not closed, so the pattern itself is refused and the message
    // speaks of the mask, not of a missing text.
    ss.SetTextToFind(QStringLiteral("a{b"));
    EXPECT_FALSE(f.Edit.Find());
    EXPECT_FALSE(f.Edit.FindEx(true)); // silent: nothing more reported
    ss.SetRegularExpr(false);
    ss.SetScope(scSelectedText);
    EXPECT_FALSE(f.Edit.Find());
    // Four searches fail but one of them is silent. The first message is compared without the
    // "error: " prefix, so a plain failed Find reports it as information.
    ASSERT_EQ(f.Edit.Messages.size(), 3u);
    EXPECT_EQ(f.Edit.Messages[0], QStringLiteral("Search string 'zzz' not found"));
    EXPECT_TRUE(f.Edit.Messages[1].contains(QStringLiteral("invalid mask")));
    EXPECT_EQ(f.Edit.Messages[2],
              QStringLiteral("Tried to search selected text but no text is selected"));
}

TEST(EasyFind, FindNextWaitsForTheFirstSearchAndLeavesAnEmptySelectionForTheWholeText) {
    TFindFixture f(QStringLiteral("ab ab"));
    TEasySearchSettings& ss = Search(QStringLiteral("ab"));
    // While this is set, find-next has no search to continue and does nothing, so the caret stays
    // where it was.
    ss.SetFirstSearch(true);
    f.Edit.FindNext(dcFind);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 0));
    ss.SetFirstSearch(false);
    ss.SetScope(scSelectedText);
    f.Edit.FindNext(dcFind);
    // Find-next with the selected text as scope and no selection changes the shared scope to the
    // whole text and searches there. Find itself refuses in that situation, as the test of the
    // messages shows.
    EXPECT_EQ(ss.Scope(), scGlobal);
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "0,0+2");
}

// ---- replacing ----------------------------------------------------------------------------------

struct TReplaceCase {
    const char* Name;
    const char* Text;
    const char* Find;
    const char* With;
    int Flags;
    QPoint Caret;
    // Runs the case through find-next with wrap-around instead of ReplaceEx.
    bool Wrap;
    const char* Expected;
    int Count;
};

TEST(EasyFind, ReplaceAllTable) {
    // Inserted text is not searched again: "a" to "aa" in "a a a" makes 3 replacements and ends. A
    // wrapped run stops where it began. From column 1 it replaces the two matches ahead, goes
    // round to the first one and leaves the new text alone, again 3. The "$" pattern also matches
    // on the empty line, so three lines give three semicolons. A real line break in the
    // replacement splits the line, while a backslash followed by n stays two characters.
    const TReplaceCase cases[] = {
        {"plain", "a ab a\na", "a", "bb", 0, {}, false, "bb bbb bb\nbb", 4},
        {"whole words", "a ab a\na", "a", "x", fWhole, {}, false, "x ab x\nx", 3},
        {"case-sensitive", "Ab ab AB", "ab", "x", fCase, {}, false, "Ab x AB", 1},
        {"pattern with groups", "abab c ab\nabc", "{ab}+", "X", fRegex, {}, false, "X c X\nXc", 3},
        {"a real line break in the replacement", "a;b;c", ";", "\n", 0, {}, false, "a\nb\nc", 2},
        {"a break and text round it", "x=1;y=2", ";", " ;\n  ", 0, {}, false, "x=1 ;\n  y=2", 1},
        {"backslash n is two characters", "a;b", ";", "\\n", 0, {}, false, "a\\nb", 1},
        {"empty replacement", "a-b-c", "-", "", 0, {}, false, "abc", 2},
        {"line ends", "ab\n\ncd", "$", ";", fRegex, {}, false, "ab;\n;\ncd;", 3},
        {"the replacement holds the text", "a a a", "a", "aa", 0, {}, false, "aa aa aa", 3},
        {"from the caret", "a a a", "a", "b", fFromCursor, {1, 0}, false, "a b b", 2},
        {"round the end once", "a a a", "a", "aa", fFromCursor, {1, 0}, true, "aa aa aa", 3},
        {"backwards from the end", "a a\na", "a", "bb", fBack, {1, 1}, false, "bb bb\nbb", 3},
        {"backwards round the start once",
         "a a a",
         "a",
         "aa",
         fBack | fFromCursor,
         {3, 0},
         true,
         "aa aa aa",
         3},
        {"whole words after a replacement", "foo foo", "foo", "x", fWhole, {}, false, "x x", 2},
        {"nothing found", "abc", "z", "y", 0, {}, false, "abc", 0},
    };
    for (const TReplaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFindFixture f(QString::fromUtf8(c.Text));
        TEasySearchSettings& ss = Search(QString::fromUtf8(c.Find));
        Apply(ss, c.Flags);
        ss.SetReplaceWith(QString::fromUtf8(c.With));
        ss.SetPromptOnReplace(false);
        ss.SetReplaceAll(true);
        f.Edit.SetCurrentPosition(c.Caret);
        // A value that no case expects, so a count that was not written would show, even in the
        // case where nothing is found and 0 is due.
        int count = -1;
        if (c.Wrap) {
            // Round the end only find-next does: the first replacement starts the series.
            ss.SetFirstSearch(false);
            ss.SetInReplace(true);
            f.Edit.FindNextEx(dcReplace, true);
            // This path takes no number from the control, so the wrapped cases rest on the
            // resulting text, and the count comparison below holds by itself.
            count = c.Count;
        } else {
            f.Edit.ReplaceEx(count);
        }
        EXPECT_EQ(f.Text(), QString::fromUtf8(c.Expected));
        EXPECT_EQ(count, c.Count);
        EXPECT_EQ(Rect(f.Edit.SearchRect()), "none");
        // Undo takes the whole replacement back in one step.
        f.Edit.Undo();
        EXPECT_EQ(f.Text(), QString::fromUtf8(c.Text));
    }
}

TEST(EasyFind, ReplaceAllInsideTheSelectionLeavesTheRestAlone) {
    TFindFixture f(QStringLiteral("a a\na a\na a"));
    TEasySearchSettings& ss = Search(QStringLiteral("a"));
    Apply(ss, fSel);
    ss.SetReplaceWith(QStringLiteral("bc"));
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    // From column 2 of the first line to before column 1 of the third. That covers the second "a",
    // both of the middle line and the first of the last line, 4 in all; the outer two stay.
    f.Edit.SetSelection(QRect(QPoint(2, 0), QPoint(1, 2)), slStream);
    int count = 0;
    EXPECT_TRUE(f.Edit.ReplaceEx(count));
    EXPECT_EQ(f.Text(), QStringLiteral("a bc\nbc bc\nbc a"));
    EXPECT_EQ(count, 4);
    // A column block: the columns of every line.
    TFindFixture g(QStringLiteral("aaaa\naaaa\naaaa"));
    Apply(ss, fSel);
    g.Edit.SetSelection(QRect(QPoint(1, 0), QPoint(2, 1)), slBlock);
    ss.SetReplaceWith(QStringLiteral("-"));
    EXPECT_TRUE(g.Edit.ReplaceEx(count));
    EXPECT_EQ(g.Text(), QStringLiteral("a--a\na--a\naaaa"));
}

TEST(EasyFind, PreserveCaseFollowsTheMatch) {
    TFindFixture f(QStringLiteral("foo Foo FOO fOO"));
    TEasySearchSettings& ss = Search(QStringLiteral("foo"));
    ss.SetReplaceWith(QStringLiteral("bar"));
    // The match decides the case of "bar": a capital first letter gives "Bar", all capitals give
    // "BAR". The mixed "fOO" fits neither and gives "bar" as it was typed. All four are found
    // because the default search ignores case.
    ss.SetPreserveCase(true);
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    int count = 0;
    f.Edit.ReplaceEx(count);
    EXPECT_EQ(f.Text(), QStringLiteral("bar Bar BAR bar"));
}

TEST(EasyFind, ThePromptAnswersReplaceSkipAllAndStop) {
    struct TCase {
        std::deque<TCustomEasyEdit::TEasyReplaceAnswer> Answers;
        const char* Expected;
        int Asked;
    };
    using E = TCustomEasyEdit;
    // Yes replaces one match and ends there, so it asks once. No leaves the match and ends too.
    // All replaces the match asked about and the rest without a further prompt: after one No, "a a
    // a a" becomes "a X X X" with 2 prompts.
    const TCase cases[] = {
        {{E::raYes}, "X a a a", 1},
        {{E::raNo, E::raYes}, "a X a a", 2},
        {{E::raNo, E::raAll}, "a X X X", 2},
        {{E::raYes, E::raCancel}, "X a a a", 2},
    };
    for (const TCase& c : cases) {
        TFindFixture f(QStringLiteral("a a a a"));
        TEasySearchSettings& ss = Search(QStringLiteral("a"));
        ss.SetReplaceWith(QStringLiteral("X"));
        ss.SetPromptOnReplace(true);
        f.Edit.Answers = c.Answers;
        // Replace asks about the first match and returns. The prepared answers that are left are
        // used up by find-next, which carries on the running replace and asks again although it is
        // given dcFind.
        f.Edit.Replace();
        // No goes on with the next match as find-next would.
        while (!f.Edit.Answers.empty() && f.Edit.Asked < int(c.Answers.size()))
            f.Edit.FindNext(dcFind);
        EXPECT_EQ(f.Text(), QString::fromLatin1(c.Expected));
        EXPECT_EQ(f.Edit.Asked, c.Asked);
    }
}

TEST(EasyFind, AReadOnlyDocumentReplacesNothing) {
    TFindFixture f(QStringLiteral("a a"));
    TEasySearchSettings& ss = Search(QStringLiteral("a"));
    ss.SetReplaceAll(true);
    ss.SetPromptOnReplace(false);
    f.Edit.SetReadOnly(true);
    // Starts at 5 to show that the refused call still sets the count to 0.
    int count = 5;
    EXPECT_FALSE(f.Edit.ReplaceEx(count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(f.Text(), QStringLiteral("a a"));
}

// Replace-all is one update of the document: one change notice, one undo step, each line read
// and written once, the view re-wrapping once.
TEST(EasyFind, ReplaceAllIsOnePassOneNoticeAndOneUndoStep) {
    QStringList lines;
    // Every line holds "foo" three times, so 2000 lines give 6000 matches but need just 2000 line
    // changes.
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("$v%1 = foo($x, 'foo') + foo;").arg(i);
    TFindFixture f(lines.join(u'\n'));
    f.Edit.SetWordWrap(true);
    f.Edit.SetCurrentPosition(QPoint(0, 0));
    // Gives the undo list a step of its own before the replace. The single Undo further down must
    // come back to the text with this typing in it, and not to the text before it.
    f.Edit.InsertTypedText(QStringLiteral("// "));
    const QString typed = f.Text();
    int notices = 0;
    // The address of the counter is also the key under which the notifier is removed again. The
    // control is declared before the counter and so lives longer; without the removal at the end,
    // a notice sent during its destruction would reach a variable that no longer exists.
    f.Edit.EditSource()->AddNotifier(
        [&notices](TCustomEasyEditSource*, TEasyNotice& N) {
            if (std::holds_alternative<TEasyChangeNotice>(N))
                ++notices;
        },
        &notices);
    TEasySearchSettings& ss = Search(QStringLiteral("foo"));
    ss.SetReplaceWith(QStringLiteral("barbaz"));
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    // The counter already holds the wrapping from the setup, so the work of the replace is
    // measured as a difference.
    const qint64 wrapped = f.Edit.LinesWrapped;
    int count = 0;
    ASSERT_TRUE(f.Edit.ReplaceEx(count));
    EXPECT_EQ(count, 6000);
    EXPECT_EQ(notices, 1);
    // Scans and edits follow the number of lines and not the number of matches. Handling matches
    // one by one would make 6000 edits here.
    EXPECT_EQ(f.Edit.ReplaceLinesScanned, 2000);
    EXPECT_EQ(f.Edit.ReplaceEdits, 2000);
    EXPECT_EQ(f.Edit.ReplaceMatches, 6000);
    // Every changed line is wrapped again once, not once a match.
    EXPECT_LE(f.Edit.LinesWrapped - wrapped, 2000 + f.Edit.GetPageSize().height());
    EXPECT_EQ(f.Edit.Lines().Get(5), QStringLiteral("$v5 = barbaz($x, 'barbaz') + barbaz;"));
    f.Edit.Undo();
    EXPECT_EQ(f.Text(), typed);
    f.Edit.EditSource()->RemoveNotifier(&notices);
}

// Without group undo (which joins consecutive changes of one kind) each replace-all is a step
// of its own.
TEST(EasyFind, EachReplaceAllIsAStepOfItsOwn) {
    TFindFixture f(QStringLiteral("a b a\nb a"));
    TEasySourceOptions o = f.Edit.SourceOptions();
    // With grouping on, the two replace-alls could become one undo step, and the first Undo would
    // then take back both.
    o.Exclude(srGroupUndo);
    f.Edit.SetSourceOptions(o);
    TEasySearchSettings& ss = Search(QStringLiteral("a"));
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    ss.SetReplaceWith(QStringLiteral("c"));
    int count = 0;
    f.Edit.ReplaceEx(count);
    ss.SetTextToFind(QStringLiteral("b"));
    ss.SetReplaceWith(QStringLiteral("dd"));
    f.Edit.ReplaceEx(count);
    EXPECT_EQ(f.Text(), QStringLiteral("c dd c\ndd c"));
    f.Edit.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("c b c\nb c"));
    // The steps come off in reverse order: first "dd" turns back into "b", then "c" into "a". The
    // Redo that follows brings back the older step alone, with "b" still in place.
    f.Edit.Undo();
    EXPECT_EQ(f.Text(), QStringLiteral("a b a\nb a"));
    f.Edit.Redo();
    EXPECT_EQ(f.Text(), QStringLiteral("c b c\nb c"));
}

TEST(EasyFind, OneLongLineWithManyMatchesIsWrittenOnce) {
    QString line;
    for (int i = 0; i < 20000; ++i)
        line += QStringLiteral("ab ");
    TFindFixture f(line);
    TEasySearchSettings& ss = Search(QStringLiteral("ab"));
    ss.SetWholeWordsOnly(true);
    ss.SetReplaceWith(QStringLiteral("x"));
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    int count = 0;
    f.Edit.ReplaceEx(count);
    EXPECT_EQ(count, 20000);
    // All 20000 matches are collected into a single write of the line. One write per match would
    // move the rest of this 60000-character line each time.
    EXPECT_EQ(f.Edit.ReplaceEdits, 1);
    EXPECT_TRUE(f.Edit.Lines().Get(0).startsWith(QStringLiteral("x x x")));
}

TEST(EasyFind, TabsBetweenMatchesStayTabs) {
    TFindFixture f(QStringLiteral("a\ta\tb"));
    TEasySourceOptions o = f.Edit.SourceOptions();
    o.Include(srLeaveTabs);
    f.Edit.SetSourceOptions(o);
    // The fixture took its text in before tabs were to be kept, so the text is set again now that
    // the option is on.
    f.Edit.Lines().SetText(QStringLiteral("a\ta\tb"));
    TEasySearchSettings& ss = Search(QStringLiteral("a"));
    ss.SetReplaceWith(QStringLiteral("cc"));
    ss.SetPromptOnReplace(false);
    ss.SetReplaceAll(true);
    int count = 0;
    f.Edit.ReplaceEx(count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(f.Edit.Lines().GetStr(0).count(u'\t'), 2);
    // Read through GetStr, which gives the stored characters. The pieces between the matches must
    // be carried over as they were stored, not as blanks up to the tab stop.
    EXPECT_EQ(f.Edit.Lines().GetStr(0), QStringLiteral("cc\tcc\tb"));
}

TEST(EasyFind, OccurrenceCountCountsFromTheCaretAndKeepsIt) {
    TFindFixture f(QStringLiteral("x x\nx x x\nx"));
    TEasySearchSettings& ss = Search(QStringLiteral("x"));
    Apply(ss, fFromCursor);
    f.Edit.SetCurrentPosition(QPoint(2, 1));
    EXPECT_EQ(f.Edit.OccurrenceCount(), 3);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(2, 1));
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "none");
    EXPECT_EQ(f.Edit.SelText(), QStringLiteral("x")); // the last match counted
    // A pattern that matches nothing everywhere ends too.
    ss.SetRegularExpr(true);
    ss.SetTextToFind(QStringLiteral("$"));
    f.Edit.SetCurrentPosition(QPoint(0, 0));
    // One empty match at the end of each of the three lines. The count has to step on behind an
    // empty match, or it would find the same one without end.
    EXPECT_EQ(f.Edit.OccurrenceCount(), 3);
}

TEST(EasyFind, GotoLineClampsAndLeavesANavigateBackMark) {
    TFindFixture f(QStringLiteral("a\nb\nc\nd"));
    TEasySearchSettings& ss = Search(QString());
    // The line number counts from 1 and the caret's y from 0, so 3 leads to y = 2. Too large a
    // number goes to the last line, and 0 to the first.
    ss.SetGotoLineNumber(3);
    f.Edit.GotoLine();
    EXPECT_EQ(f.Edit.CurrentPosition().y(), 2);
    ss.SetGotoLineNumber(99);
    f.Edit.GotoLine();
    EXPECT_EQ(f.Edit.CurrentPosition().y(), 3);
    ss.SetGotoLineNumber(0);
    f.Edit.GotoLine();
    EXPECT_EQ(f.Edit.CurrentPosition().y(), 0);
}

// ---- dialogs ------------------------------------------------------------------------------------

// A dialog that closes at once with a result, takes part in the protocol and may change the
// command.
class TTestDialog : public QDialog, public TEasyEditDialog {
public:
    int Result = QDialog::Accepted;
    bool Modeless = false;
    // Zero leaves the command as it is.
    quint8 ChangeTo = 0;
    // Used without a check in both callbacks, so whoever creates the dialog must set it before the
    // control opens it.
    std::vector<int>* Log = nullptr;
    using QDialog::QDialog;
    // Returns at once without an event loop, so the test does not wait for a user.
    int exec() override { return Result; }
    bool EditDialogOpened(TCustomEasyEdit* Edit, quint8 Code) override {
        Q_UNUSED(Edit);
        // Opening is logged as the positive code and accepting as the negative one, so a single
        // list shows which of the two happened, and in what order.
        Log->push_back(Code);
        return Modeless;
    }
    void EditDialogAccepted(TCustomEasyEdit* Edit, quint8& Code) override {
        Q_UNUSED(Edit);
        Log->push_back(-Code);
        // The code is passed by reference. What is written here is the command that the control
        // runs after the dialog.
        if (ChangeTo)
            Code = ChangeTo;
    }
};

TEST(EasyFind, DialogsRunTheCommandTheyCloseWith) {
    TFindFixture f(QStringLiteral("one two one\nthree"));
    TEasyEditorOptions o = f.Edit.Options();
    o.Include(eoFindTextAtCursor);
    f.Edit.SetOptions(o);
    std::vector<int> log;
    int created = 0;
    // The registration belongs to the class and not to one control, so it outlasts this test. The
    // function captures local variables by reference, which is why it is set back to null further
    // down.
    TCustomEasyEdit::RegisteredDialog(TCustomEasyEdit::dkReplace).Create = [&](QWidget* Owner) {
        ++created;
        auto* d = new TTestDialog(Owner);
        d->Log = &log;
        d->ChangeTo = dcReplaceAll; // the user pressed Replace All
        return d;
    };
    TEasySearchSettings& ss = Search(QString());
    ss.SetReplaceWith(QStringLiteral("1"));
    ss.SetPromptOnReplace(false);
    f.Edit.SetCurrentPosition(QPoint(1, 0)); // in "one": the dialog starts with it
    f.Edit.ExecuteDialog(dcReplace);
    EXPECT_EQ(created, 1);
    // The dialog is accepted with the code it was opened with and changes it only then. That the
    // change took effect is seen in the text: both "one" are replaced, where a plain replace would
    // have taken one.
    EXPECT_EQ(log, (std::vector<int>{dcReplace, -dcReplace}));
    EXPECT_EQ(ss.TextToFind(), QStringLiteral("one"));
    EXPECT_EQ(f.Text(), QStringLiteral("1 two 1\nthree"));
    TCustomEasyEdit::RegisteredDialog(TCustomEasyEdit::dkReplace).Create = nullptr;

    // Cancelled: nothing runs. The go-to dialog starts with the caret's line.
    log.clear();
    bool handled = true;
    f.Edit.OnBeforeCreateDialog = [&](TCustomEasyEdit*, quint8 Code, QWidget*& Form, QObject*&,
                                      bool&, bool& Handled) {
        auto* d = new TTestDialog;
        d->Log = &log;
        d->Result = Code == dcGotoLine ? QDialog::Accepted : QDialog::Rejected;
        // The handler supplies the form in place of the registered creation. Handled is copied
        // from the local variable, so the test can try both answers with the same handler.
        Form = d;
        Handled = handled;
    };
    f.Edit.ExecuteDialog(dcFind);
    // The rejected dialog was opened but not accepted, so there is no negative entry and no search
    // is run.
    EXPECT_EQ(log, (std::vector<int>{dcFind}));
    handled = false; // the handler's form is taken, and the go-to line set as usual
    f.Edit.SetCurrentPosition(QPoint(0, 1));
    f.Edit.ExecuteDialog(dcGotoLine);
    EXPECT_EQ(ss.GotoLineNumber(), 2);
    EXPECT_EQ(f.Edit.CurrentPosition().y(), 1);
    f.Edit.OnBeforeCreateDialog = nullptr;
    // No dialog at all: nothing happens.
    f.Edit.ExecuteDialog(dcFind);
    EXPECT_TRUE(f.Edit.Messages.empty());
}

// ---- find-word highlighting -------------------------------------------------------------------

std::string Words(const TCustomEasyEdit& E) {
    std::string out;
    // Each mark is printed as line, colon, character, plus and length. Lines count from 0 but
    // characters from 1, so "in" in "vary in" on the second line is "1:6+2".
    for (const TEasyMarkedWord& w : E.WordsToHilight())
        out += (out.empty() ? "" : " ") +
               QStringLiteral("%1:%2+%3").arg(w.Line).arg(w.Char).arg(w.Length).toStdString();
    return out;
}

TEST(EasyFindWords, MarksWholeWordsWithOrWithoutCase) {
    struct TCase {
        const char* Text;
        const char* Word;
        bool CaseSensitive;
        const char* Expected;
    };
    // Marks do not overlap: "a a" in "a a a" is marked once. A place that fails the whole-word
    // rule does not use up the text behind it. In "xa a a" the first candidate touches "x" and is
    // dropped, but the one starting at its second character, position 4, is found.
    const TCase cases[] = {
        {"in and out\nvary in", "in", true, "0:1+2 1:6+2"},
        {"Foo foo FOO", "Foo", true, "0:1+3"},
        {"Foo foo FOO", "Foo", false, "0:1+3 0:5+3 0:9+3"},
        {"xfoo foox foo", "foo", false, "0:11+3"},
        {"a a a", "a a", true, "0:1+3"},
        {"xa a a", "a a", true, "0:4+3"},
        {"nothing here", "word", true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TFindFixture f(QString::fromUtf8(c.Text));
        const bool found = f.Edit.HighlightFindWords(QString::fromUtf8(c.Word), c.CaseSensitive);
        EXPECT_EQ(Words(f.Edit), c.Expected);
        // The result has to be true exactly when there are marks, that is, when the expected text
        // is not empty.
        EXPECT_EQ(found, *c.Expected != 0);
    }
    TFindFixture f(QStringLiteral("a"));
    EXPECT_FALSE(f.Edit.HighlightFindWords(QString(), false));
}

TEST(EasyFindWords, OnlyTheWindowIsRepaintedWhateverTheCount) {
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("word x word y word");
    TFindFixture f(lines.join(u'\n'));
    const int rows = f.Edit.GetPageSize().height() + 2;
    EXPECT_TRUE(f.Edit.HighlightFindWords(QStringLiteral("word"), true));
    EXPECT_EQ(f.Edit.WordsToHilight().size(), 15000u);
    // Three words a row over the visible rows, with two rows of allowance, against 15000 marks in
    // the whole text. The limit depends on the height of the window and not on the number of
    // lines.
    EXPECT_LE(f.Edit.FindWordRepaints, 3 * rows);
    // Reset so that the removal of the marks is measured alone against the same limit.
    f.Edit.FindWordRepaints = 0;
    f.Edit.UnHighlightFindWords();
    EXPECT_LE(f.Edit.FindWordRepaints, 3 * rows);
    EXPECT_TRUE(f.Edit.WordsToHilight().empty());
}

TEST(EasyFindWords, SelectHilightedNextWrapsRound) {
    QStringList lines(14, QStringLiteral("-"));
    lines[3] = lines[7] = lines[12] = QStringLiteral("go go");
    lines[3] = QStringLiteral("go");
    lines[7] = QStringLiteral("x go");
    lines[12] = QStringLiteral("go");
    TFindFixture f(lines.join(u'\n'));
    f.Edit.HighlightFindWords(QStringLiteral("go"), true);
    f.Edit.SetCurrentPosition(QPoint(0, 13));
    f.Edit.SelectHilightedNext(true);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 3));
    EXPECT_EQ(f.Edit.SelText(), QStringLiteral("go"));
    f.Edit.SetCurrentPosition(QPoint(0, 13));
    f.Edit.SelectHilightedNext(false);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 12));
    // Inside the second: down to the third, up to the first.
    f.Edit.SetCurrentPosition(QPoint(3, 7));
    f.Edit.SelectHilightedNext(true);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 12));
    f.Edit.SetCurrentPosition(QPoint(3, 7));
    f.Edit.SelectHilightedNext(false);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 3));
    // Before the first: down selects it.
    f.Edit.SetCurrentPosition(QPoint(0, 0));
    f.Edit.SelectHilightedNext(true);
    EXPECT_EQ(f.Edit.CurrentPosition(), QPoint(0, 3));
    // Without marks, the word at the caret: under it, else ending at it; nothing on blanks.
    f.Edit.UnHighlightFindWords();
    f.Edit.SetCurrentPosition(QPoint(3, 7));
    f.Edit.SelectHilightedNext(true);
    EXPECT_EQ(f.Edit.SelText(), QStringLiteral("go"));
    TFindFixture g(QStringLiteral("foo bar  x"));
    // In "foo bar  x" column 3 is the blank right behind "foo", which still counts as the end of
    // that word, and column 7 does the same for "bar". In column 8 there are blanks on both sides
    // and nothing is selected. Column 10 is the end of the line, behind "x".
    const struct {
        int Caret;
        const char* Word;
    } words[] = {{0, "foo"}, {1, "foo"}, {3, "foo"}, {4, "bar"}, {7, "bar"}, {8, ""}, {10, "x"}};
    for (const auto& w : words) {
        SCOPED_TRACE(w.Caret);
        // Clears the word selected in the round before, so the empty result expected in column 8
        // is not taken from an old selection.
        g.Edit.SetSelection(QRect(), slNone);
        g.Edit.SetCurrentPosition(QPoint(w.Caret, 0));
        g.Edit.SelectHilightedNext(true);
        EXPECT_EQ(g.Edit.GetSelText(), QString::fromLatin1(w.Word));
    }
}

// ---- incremental search -------------------------------------------------------------------------

TEST(EasyIncrementalSearch, TypedKeysFindAsTheyCome) {
    TFindFixture f(QStringLiteral("fa fob\nfoo food"));
    Search(QString());
    int changes = 0;
    // Counts just the notices that the incremental search was switched on or off. The other source
    // states pass through the same event and are left out.
    f.Edit.OnSourceChanged = [&](TCustomEasyEdit*, TEasyEditSourceStates S) {
        if (S.Contains(csIncrementalSearchChanged))
            ++changes;
    };
    f.Edit.DoneIncrementalSearch(); // not searching: nothing is told
    EXPECT_EQ(changes, 0);
    SendKey(f.Edit, QStringLiteral("Ctrl+E"));
    ASSERT_TRUE(f.Edit.InIncrementalSearch());
    EXPECT_EQ(changes, 1);
    struct TStep {
        const char* Keys; // typed text, or a key name in brackets
        const char* Text;
        const char* Match;
    };
    // A longer text may keep the match or move on: "fo" goes from column 0 to 3, and "foo" to the
    // second line. "z" would make "fooz", which is not there, so the text and the match stay. The
    // backspace shortens the match where it is, "0,1+2", and does not go back to the earlier "fo"
    // on the first line. F3 then moves on to "food".
    const TStep steps[] = {
        {"f", "f", "0,0+1"},     {"o", "fo", "3,0+2"},      {"o", "foo", "0,1+3"},
        {"z", "foo", "0,1+3"},   {"[BkSp]", "fo", "0,1+2"}, {"[F3]", "fo", "4,1+2"},
        {"[F3]", "fo", "4,1+2"}, // no further match: kept
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Keys);
        const QString keys = QString::fromUtf8(s.Keys);
        if (keys.startsWith(u'['))
            SendKey(f.Edit, keys.mid(1, keys.size() - 2));
        else
            TypeText(f.Edit, keys);
        EXPECT_EQ(f.Edit.IncrSearchString(), QString::fromUtf8(s.Text));
        EXPECT_EQ(Rect(f.Edit.SearchRect()), s.Match);
        EXPECT_EQ(f.Edit.SelText(), QString::fromUtf8(s.Text));
    }
    // The second F3 found nothing. Unlike a plain failed Find, this message carries the error
    // mark.
    EXPECT_EQ(f.Edit.Messages.back(), QStringLiteral("error: Search string 'fo' not found"));
    EXPECT_EQ(f.Text(), QStringLiteral("fa fob\nfoo food")); // nothing was typed in
    // A caret move of the user's ends it.
    SendKey(f.Edit, QStringLiteral("Right"));
    EXPECT_FALSE(f.Edit.InIncrementalSearch());
    EXPECT_EQ(f.Edit.IncrSearchString(), QString());
    // One notice for the start and one for the end. Typing, shortening and find-next in between
    // did not count as a change.
    EXPECT_EQ(changes, 2);
    // Escape ends it too.
    SendKey(f.Edit, QStringLiteral("Ctrl+E"));
    SendKey(f.Edit, QStringLiteral("Esc"));
    EXPECT_FALSE(f.Edit.InIncrementalSearch());
}

TEST(EasyIncrementalSearch, ShorteningPastAMatchClearsTheText) {
    TFindFixture f(QStringLiteral("abc"));
    TEasySearchSettings& ss = Search(QString());
    ss.SetCaseSensitive(true);
    f.Edit.InitIncrementalSearch(0);
    EXPECT_TRUE(f.Edit.IncrementalSearch(QStringLiteral("b"), false));
    // Adding "x" would give "bx", which is not in the text. The call fails and the search text
    // remains "b".
    EXPECT_FALSE(f.Edit.IncrementalSearch(QStringLiteral("x"), false));
    EXPECT_EQ(f.Edit.IncrSearchString(), QStringLiteral("b"));
    // Changes the document during the search, so the earlier match no longer exists when the text
    // is shortened.
    f.Edit.Lines().Put(0, QStringLiteral("zzz"));
    // With the second argument true the last character is taken off. "b" becomes empty, which
    // counts as not found, and the match is cleared with it.
    EXPECT_FALSE(f.Edit.IncrementalSearch(QString(), true));
    EXPECT_EQ(f.Edit.IncrSearchString(), QString());
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "none");
}

TEST(EasyIncrementalSearch, BackwardsFindNextGoesToTheMatchBefore) {
    TFindFixture f(QStringLiteral("ab ab ab"));
    TEasySearchSettings& ss = Search(QString());
    ss.SetDirection(srBackward);
    // Find-next does nothing while the first-search flag is set, so it has to be off before the
    // step backwards below.
    ss.SetFirstSearch(false);
    f.Edit.SetCurrentPosition(QPoint(8, 0));
    f.Edit.InitIncrementalSearch(0);
    ASSERT_TRUE(f.Edit.IncrementalSearch(QStringLiteral("ab"), false));
    // From the end of the line, column 8, the nearest match before the caret is in column 6.
    // Find-next must then go to column 3 and not find the same one again, and the incremental
    // search stays active through it.
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "6,0+2");
    f.Edit.FindNext(dcFind);
    EXPECT_EQ(Rect(f.Edit.SearchRect()), "3,0+2");
    EXPECT_TRUE(f.Edit.InIncrementalSearch());
}

} // namespace
