// The active-editor helpers on real document windows: text at the caret, wrapping the
// selection, snippets, indent and unindent, word lookups and the bookmarks. Texts marked as
// markedtext.h says.
#include "documents/activeeditor.h"

#include "documents/actionstates.h"
#include "documenttesting.h"
#include "markedtext.h"

#include "shell/globalsettings.h"

#include <QAction>

#include <algorithm>

namespace {

// Gives each test a fresh empty document that is also the active one. Helpers such as
// InsertTextAtCaret take no editor argument and must find this document themselves, while the
// tests check the result through Edit().
class ActiveEditor : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // Set before the document is opened, so that it is created under these settings. The
        // expected texts count on blanks instead of tabs and on steps of four.
        AppSettings.TabsToSpaces = true;
        AppSettings.BlockIndent = 4;
        Form = Open(QStringLiteral("a.txt"), QString());
        Form->FormActivate();
        Form->Editor()->SetBlockIndent(4);
    }
    void TearDown() override {
        // The hook is global and the lambdas put into it refer to locals of a test, so it must be
        // emptied even when a failed assertion leaves the test early.
        OnAskSnippetValue = nullptr;
        DocumentTest::TearDown();
    }
    TEasyEdit& Edit() { return *Form->Editor(); }
    void Load(const char* Marked) { LoadMarked(Edit(), QString::fromUtf8(Marked)); }
    std::string Shown() { return ShowMarked(Edit()); }

    TChildForm* Form = nullptr;
};

TEST_F(ActiveEditor, InsertAndSurroundAtTheCaret) {
    // Continuation lines are indented only when nothing but blanks stands before the caret: "
    // |" with "a\nb" gives two lines at column 4, but behind "    echo" the "b" starts at column
    // 0. CRLF and a lone CR count as line breaks like LF. Text2 is used only when Surround is set.
    struct Case {
        const char* Name;
        const char* Before;
        bool Surround;
        const char* Text1;
        const char* Text2;
        const char* After;
    } cases[] = {
        {"continuation lines behind the caret's blanks", "x\n    |", false, "a\nb", "",
         "x\n    a\n    b|"},
        {"behind a word: no indent", "    echo|", false, "a\r\nb", "", "    echoa\nb|"},
        {"at column 0: no indent", "x\n|y", false, "a\rb", "", "x\na\nb|y"},
        {"replaces the selection", "a«old»b", false, "new", "", "anew|b"},
        {"selection kept between the texts", "x «word» y", true, "<b>", "</b>",
         "x <b>«|word»</b> y"},
        {"caret between the texts", "x|y", true, "<b>", "</b>", "x<b>|</b>y"},
        {"braces on an indented empty line", "    |", true, "{\n", "\n}", "    {\n    |\n    }"},
        {"multi-line text behind a word", "if|", true, "{\n", "\n}", "if{\n|\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Before);
        if (c.Surround)
            SurroundSelection(QString::fromUtf8(c.Text1), QString::fromUtf8(c.Text2));
        else
            InsertTextAtCaret(QString::fromUtf8(c.Text1));
        // One comparison covers the text, the caret and the selection, since the marks are part of
        // the string.
        EXPECT_EQ(Shown(), c.After);
    }
}

// The prompt tokens as a table: each row a text, the answers given in turn (a missing answer
// cancels that box), the prompts asked with their proposed values, and the result.
TEST(SnippetTokens, ExpandAsTheUserAnswers) {
    // A token runs from "%[" to the first "]%", and "]=[" inside it splits off the proposed value.
    // So "%[a=b]%" is one prompt "a=b" without a default, and in "a %[open and %[b]% here" the
    // prompt is "open and %[b"; cancelled, it leaves "a  here" with two blanks.
    struct Case {
        const char* Name;
        const char* Text;
        QStringList Answers; // "!" cancels
        QStringList Asked;   // prompt=proposed value
        const char* Result;
        // True as soon as one box is cancelled, even though later prompts are still asked and the
        // result is still built, with the cancelled ones empty.
        bool Cancelled;
    } cases[] = {
        {"no token", "plain %[ text", {}, {}, "plain %[ text", false},
        {"one prompt", "<%[Tag]%>", {"b"}, {"Tag="}, "<b>", false},
        {"a prompt repeated is asked once",
         "<%[Tag]%>x</%[Tag]%>",
         {"em"},
         {"Tag="},
         "<em>x</em>",
         false},
        {"default proposed",
         "Hello %[Name]=[World]%!",
         {"World"},
         {"Name=World"},
         "Hello World!",
         false},
        {"'=' in a prompt shown as typed", "%[a=b]%;%[a=b]%", {"1"}, {"a=b="}, "1;1", false},
        {"default with '=' in it", "%[x]=[a=b]%", {"c"}, {"x=a=b"}, "c", false},
        {"cancelling the first of two still asks the second",
         "%[A]%-%[B]%",
         {"!", "2"},
         {"A=", "B="},
         "-2",
         true},
        {"a cancelled prompt is not asked again",
         "<%[Tag]%>x</%[Tag]%>",
         {"!"},
         {"Tag="},
         "<>x</>",
         true},
        {"an answer holding its own token stays as typed",
         "[%[P]%] [%[P]%]",
         {"%[P]%"},
         {"P="},
         "[%[P]%] [%[P]%]",
         false},
        {"an answer holding another token is not asked",
         "%[P]%|%[Q]%",
         {"%[Q]%", "q"},
         {"P=", "Q="},
         "%[Q]%|q",
         false},
        {"unterminated token stays",
         "a %[open and %[b]% here",
         {"!"},
         {"open and %[b="},
         "a  here",
         true},
        {"unterminated at the end", "x %[y", {}, {}, "x %[y", false},
        {"empty prompt", "%[]%", {"v"}, {"="}, "v", false},
        {"line breaks kept", "a\r\n%[L]%\r\nb", {"1\r\n2"}, {"L="}, "a\r\n1\r\n2\r\nb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList answers = c.Answers;
        QStringList asked;
        // The hook receives the proposed value in Value and replaces it with the answer; returning
        // false means cancelled.
        OnAskSnippetValue = [&](const QString& Prompt, QString& Value) {
            // Recorded before Value is overwritten, so the list shows the proposal and not the
            // answer.
            asked << Prompt + u'=' + Value;
            if (answers.isEmpty())
                return false;
            const QString a = answers.takeFirst();
            if (a == u"!")
                return false;
            Value = a;
            return true;
        };
        bool cancelled = false;
        const QString result = ExpandSnippetTokens(QString::fromUtf8(c.Text), cancelled);
        EXPECT_EQ(result, QString::fromUtf8(c.Result));
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(cancelled, c.Cancelled);
        // Answers left over mean that fewer prompts were asked than the row foresees.
        EXPECT_TRUE(answers.isEmpty()) << "every answer was asked for";
    }
    // The lambda refers to locals of the loop that are gone by now, and this test has no fixture
    // to empty the hook.
    OnAskSnippetValue = nullptr;
}

// A prompt in both parts is asked once; a cancelled prompt inserts nothing.
TEST_F(ActiveEditor, SnippetPrompts) {
    QStringList asked;
    bool cancel = false;
    OnAskSnippetValue = [&](const QString& Prompt, QString& Value) {
        asked << Prompt;
        // Value is filled even when the hook then returns false, so the cancelled run below shows
        // that the return value decides.
        Value = Prompt.toLower();
        return !cancel;
    };
    Load("«x»");
    InsertSnippetText(QStringLiteral("<%[Tag]% id=\"%[Id]%\">"), QStringLiteral("</%[Tag]%>"));
    EXPECT_EQ(asked, (QStringList{"Tag", "Id"}));
    EXPECT_EQ(Shown(), "<tag id=\"id\">«|x»</tag>");

    cancel = true;
    Load("a|b");
    InsertSnippetText(QStringLiteral("<%[Tag]%>"), QString());
    EXPECT_EQ(Shown(), "a|b");
    // Equal text alone could also come from inserting and taking back; the flag shows that the
    // document was not changed.
    EXPECT_FALSE(Edit().Modified());
}

TEST_F(ActiveEditor, SnippetsBecomeCodeTemplates) {
    // Each row gives description, word, text before and text after. The row without a word is
    // dropped, so four rows leave three templates, sorted by word across the lists: Alpha, beta,
    // zeta.
    LoadEditorCodeTemplates(Edit(), {{"Library one", "zeta", "z", ""}, {"No word", "", "n", ""}},
                            {{"Script", "Alpha", "function() {\n", "\n}"}},
                            {{"Php", "beta", "<?php ", " ?>"}});
    const TEasyCodeTemplates& t = Edit().CodeTemplates();
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.Items(0).Name, QStringLiteral("Alpha"));
    EXPECT_EQ(t.Items(0).Desc, QStringLiteral("Script"));
    // The character \x01 stands where the two parts meet. The code is split at line breaks, so
    // "function() {\n" and "\n}" put it on a line of its own, while the Php row stays a single
    // line.
    EXPECT_EQ(t.Items(0).Code, (QStringList{"function() {", QStringLiteral("\x01"), "}"}));
    EXPECT_EQ(t.Items(1).Code, (QStringList{QStringLiteral("<?php \x01 ?>")}));
    EXPECT_EQ(t.Items(2).Name, QStringLiteral("zeta"));
}

TEST_F(ActiveEditor, IndentAndUnindentWholeLines) {
    // Afterwards the selection covers the changed lines in full, with the caret at its start. A
    // selection ending at column 0 of a line leaves that line out when indenting but includes it
    // when unindenting. Unindenting "  x" removes the two blanks there are, not a full step of
    // four.
    struct Case {
        const char* Name;
        bool Unindent;
        const char* Before;
        const char* After;
    } cases[] = {
        {"up to the line before a selection ending at its start", false, "a\n«b\nc\nd\n»e",
         "a\n«|    b\n    c\n    d»\ne"},
        {"unindent takes that line too", true, "    a\n«    b\n    c\n»    e", "    a\n«|b\nc\ne»"},
        {"the caret line alone", false, "a\nb|c\nd", "a\n«|    bc»\nd"},
        {"a selection inside a line takes the line", false, "ab«c»d", "«|    abcd»"},
        {"unindent of less than a step", true, "  x|", "«|x»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Load(c.Before);
        if (c.Unindent)
            UnindentActiveSelection();
        else
            IndentActiveSelection();
        EXPECT_EQ(Shown(), c.After);
    }
}

TEST_F(ActiveEditor, WordsBreakAtUnderscores) {
    Load("$my_var = 1;");
    // Column 5 is the "a" of "var"; the underscore at column 3 ends the word on the left.
    EXPECT_EQ(GetWordAtPoint(Edit(), QPoint(5, 0), true), QStringLiteral("var"));
    // The document's own delimiters are back afterwards.
    EXPECT_EQ(Edit().EditSource()->GetTextAt(QPoint(5, 0), true), QStringLiteral("$my_var"));
    Load("$my_v|ar = 1;");
    MarkWordAtCaret(Edit());
    EXPECT_EQ(Edit().GetSelText(), QStringLiteral("var"));
    // The underscore must not remain a delimiter after marking, or later lookups in this document
    // would split the name.
    EXPECT_FALSE(Edit().EditSource()->Delimiters().test(u'_'));
}

TEST_F(ActiveEditor, SelectionExtendedToTheLineStart) {
    // The start moves only when the selection spans several lines and nothing but blanks precedes
    // it: "x " before it or a selection within one line leaves it alone.
    struct Case {
        const char* Before;
        const char* After;
    } cases[] = {
        {"  «abc\n de»f", "«  abc\n de»f"},
        {"x «abc\n de»f", "x «abc\n de»f"},
        {"  «abc»", "  «abc»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        Load(c.Before);
        ExtendSelectionToLineStart(Edit());
        std::string shown = Shown();
        // Which end holds the caret is not compared here, so its mark is removed.
        shown.erase(std::remove(shown.begin(), shown.end(), '|'), shown.end());
        EXPECT_EQ(shown, c.After);
    }
}

TEST_F(ActiveEditor, NearestBookmark) {
    Load("a\nb\nc\nd\ne\nf\ng");
    TCustomEasyEditSource& doc = *Edit().EditSource();
    doc.SetBookMark(3, QPoint(0, 2));
    doc.SetBookMark(7, QPoint(0, 5));
    doc.SetBookMark(1, QPoint(0, 5));
    struct Case {
        QPoint From;
        bool Backwards;
        int Expected;
    } cases[] = {
        {{0, 0}, false, 3}, {{0, 2}, false, 1}, {{0, 5}, false, -1},
        {{0, 6}, true, 1},  {{0, 5}, true, 3},  {{0, 2}, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNearestBookmark(Edit(), c.From, c.Backwards), c.Expected)
            << c.From.y() << (c.Backwards ? " back" : "");
}

// The bookmarked-line highlight follows the bookmarks; a line in another style keeps it; the
// bookmark commands show which bookmarks the active document has.
TEST_F(ActiveEditor, BookmarkHighlightAndCommands) {
    QAction two(QStringLiteral("Bookmark 2"));
    QAction five(QStringLiteral("Bookmark 5"));
    RegisterDocumentAction(QStringLiteral("Bookmark2Act"), &two);
    RegisterDocumentAction(QStringLiteral("Bookmark5Act"), &five);
    Load("a\nb\nc\nd");
    TCustomEasyEditSource& doc = *Edit().EditSource();
    // Writes the styles of the four lines in order; -1 is a line without one.
    const auto styles = [&] {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += std::to_string(doc.GetLineStyle(i)) + " ";
        return s;
    };
    doc.SetLineStyle(3, 3);
    AppSettings.HighlightBookmarked = true;
    // No refresh is called after this or the other bookmark changes: line styles and check marks
    // must follow by themselves.
    doc.SetBookMark(2, QPoint(0, 1));
    doc.SetBookMark(4, QPoint(0, 3));
    EXPECT_EQ(styles(), "-1 0 -1 3 ");
    EXPECT_TRUE(two.isChecked());
    EXPECT_FALSE(five.isChecked());
    doc.ClearBookmark(2);
    EXPECT_EQ(styles(), "-1 -1 -1 3 ");
    EXPECT_FALSE(two.isChecked());
    doc.SetBookMark(5, QPoint(0, 0));
    EXPECT_TRUE(five.isChecked());
    AppSettings.HighlightBookmarked = false;
    RefreshBookmarkViews(Edit());
    EXPECT_EQ(styles(), "-1 -1 -1 3 ");
    // Both actions are locals of this test, so their names are taken out before they are
    // destroyed.
    ClearDocumentActions();
}

} // namespace
