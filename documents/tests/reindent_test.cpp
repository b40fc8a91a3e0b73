// Indentation detection and the conversion of pasted lines: the document's style decides, the
// pasted lines follow it. Lines are written with "." for a blank and ">" for a tab.
#include "documents/reindent.h"

#include "markedtext.h"

#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"

#include <gtest/gtest.h>

namespace {

// Reads the text as UTF-8 because LoadMarked's « and » pass through here too. A real "." or ">"
// cannot appear in a test line, since each one is replaced.
QString Visible(const char* S) {
    QString s = QString::fromUtf8(S);
    s.replace(u'.', u' ').replace(u'>', u'\t');
    return s;
}

// The reverse of Visible, with the lines joined by "|", so one string comparison checks the number
// of lines as well as their text.
std::string Shown(const TEasyStrings& Lines) {
    QString s = Lines.ToStringList().join(u'|');
    s.replace(u' ', u'.').replace(u'\t', u'>');
    return s.toStdString();
}

// Empty parts are kept by the split: "a|" gives two lines, the second empty, and "....a||..b" has
// an empty line in the middle.
void Fill(TEasyStrings& Lines, const char* Text) {
    Lines.Assign(Visible(Text).split(u'|'));
}

// A document that keeps its tabs, with the lines of Text.
class TDocument {
public:
    explicit TDocument(const char* Text = "") {
        // The option is set before the lines are assigned, so it already holds when text with tabs
        // comes in.
        TEasySourceOptions o = Edit.SourceOptions();
        o.Include(srLeaveTabs);
        Edit.SetSourceOptions(o);
        Edit.Lines().Assign(Visible(Text).split(u'|'));
    }
    TEasyEdit Edit;
};

TEST(Reindent, GreatestCommonDivisor) {
    EXPECT_EQ(GreatestCommonDivisor(4, 6), 2);
    EXPECT_EQ(GreatestCommonDivisor(6, 4), 2);
    EXPECT_EQ(GreatestCommonDivisor(2, 5), 1);
    // A zero as the second number leaves the first as it is.
    EXPECT_EQ(GreatestCommonDivisor(3, 0), 3);
    EXPECT_EQ(GreatestCommonDivisor(8, 8), 8);
}

TEST(Reindent, PastedLinesFollowTheDocument) {
    struct Case {
        const char* Name;
        const char* Document; // lines joined by "|"
        bool UseTabs;
        const char* Pasted;
        const char* Expected; // nullptr: unchanged
    } cases[] = {
        {"steps of 2 into steps of 4", "a|....b|........c", false, "x|..y|....z|......w",
         "x|....y|........z|............w"},
        {"multiples of 4 stay", "a|....b|........c", false, "x|....y|........z", nullptr},
        {"blanks become tabs", "a|>b|>>c", true, "x|..y|....z", "x|>y|>>z"},
        {"tabs become blanks", "a|....b|........c", false, "x|>y|>>z", "x|....y|........z"},
        {"an inconsistent document is no model", "a|....b|....c|....d|....e|..f", false,
         "x|..y|....z", nullptr},
        {"a first line with one blank prevents re-stepping", "a|....b", false, ".x|..y|......z",
         nullptr},
        {"an unindented document counts as using tabs", "a|b", true, "x|..y|....z", "x|>y|>>z"},
        {"and as using blanks", "a|b", false, "x|>y", "x|....y"},
        {"blank lines are left alone", "a|....b", false, "x|......|..y", "x|......|....y"},
        {"already tabs stay tabs", "a|>b", true, "x|>y|>>z", nullptr},
        {"tabs into a tab document without use of tabs", "a|>b|>c", false, "x|>y", nullptr},
    };
    // The first case by numbers: pasted indents of 2, 4 and 6 have the common step 2, the
    // document's step is 4, so they become 4, 8 and 12. In the inconsistent document 4 of 5
    // indented lines are on multiples of 4, 80 %, too few to follow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDocument doc(c.Document);
        TEasyStrings pasted;
        Fill(pasted, c.Pasted);
        const bool changed = ReindentPastedText(doc.Edit, pasted, 4, c.UseTabs);
        // The result must agree with the text: a case without Expected has to return false and
        // leave the pasted lines exactly as they were.
        EXPECT_EQ(changed, c.Expected != nullptr);
        EXPECT_EQ(Shown(pasted), c.Expected ? c.Expected : c.Pasted);
    }
}

TEST(Reindent, ConsistencyAndTheCharactersLinesStartWith) {
    TEasyStrings lines;
    // 9 of 10 indented lines on multiples: 90 % is not more than 90 %.
    Fill(lines, "a|....1|....2|....3|....4|....5|....6|....7|....8|....9|..x|.y");
    EXPECT_FALSE(IsIndentConsistent(lines, 4));
    Fill(lines, "....1|....2|....3|....4|....5|....6|....7|....8|....9|....10|..x");
    // 10 of 11 indented lines are on multiples of 4, about 91 %, just above the limit.
    EXPECT_TRUE(IsIndentConsistent(lines, 4));
    Fill(lines, "a|.b|c");
    // A single blank does not count as an indent here. If it did, none of the indented lines would
    // be on a multiple of 4 and the answer would be false.
    EXPECT_TRUE(IsIndentConsistent(lines, 4));

    // 10 of 11 lines start with a tab. Unlike in the indent check, the line with one blank counts:
    // below, 9 of 10 is exactly 90 % and no longer enough.
    TDocument doc(">a|>b|>c|>d|>e|>f|>g|>h|>i|>j|.k");
    EXPECT_TRUE(DocumentUsesTabs(doc.Edit));
    EXPECT_FALSE(DocumentUsesSpaces(doc.Edit));
    doc.Edit.Lines().Assign(Visible(">a|>b|>c|>d|>e|>f|>g|>h|>i|.k").split(u'|'));
    EXPECT_FALSE(DocumentUsesTabs(doc.Edit));
}

TEST(Reindent, OnlyTheFirstLinesAreMeasured) {
    TEasyEdit edit;
    QStringList doc;
    for (int i = 0; i < MaxIndentLinesExamined; ++i)
        doc << QStringLiteral("    x");
    // Far below, lines indented by 2: never looked at.
    for (int i = 0; i < 20000; ++i)
        doc << QStringLiteral("  y");
    edit.Lines().Assign(doc);
    EXPECT_TRUE(IsIndentConsistent(edit.Lines(), 4));
    EXPECT_TRUE(DocumentUsesSpaces(edit));
}

// The step is measured on the first lines only; a line below them with a remainder keeps the
// whole steps and loses the rest.
TEST(Reindent, RemainderBelowTheMeasuredLines) {
    TDocument doc("a|....b");
    QStringList pasted{QStringLiteral("x")};
    for (int i = 1; i < MaxIndentLinesExamined; ++i)
        pasted << QStringLiteral("  y");
    // This line has the index MaxIndentLinesExamined, the first one not measured. Measured, its 5
    // blanks would bring the common step from 2 down to 1.
    pasted << QStringLiteral("     z");
    TEasyStrings lines;
    lines.Assign(pasted);
    EXPECT_TRUE(ReindentPastedText(doc.Edit, lines, 4, false));
    EXPECT_EQ(lines.GetStr(1), QStringLiteral("    y"));
    // 5 blanks hold two whole steps of 2, which become 2 * 4 = 8; the fifth blank is dropped.
    EXPECT_EQ(lines.GetStr(MaxIndentLinesExamined), QStringLiteral("        z"));
}

TEST(Reindent, MinLeadingCount) {
    TEasyStrings lines;
    Fill(lines, "....a||..b|...|......c");
    EXPECT_EQ(MinLeadingCount(lines, 0, 4, u' '), 2);
    EXPECT_EQ(MinLeadingCount(lines, 3, 4, u' '), 3); // a line of blanks counts them all
    // A range with nothing but an empty line gives 0.
    EXPECT_EQ(MinLeadingCount(lines, 1, 1, u' '), 0);
    EXPECT_EQ(MinLeadingCount(lines, 0, 4, u'\t'), 0);
}

TEST(Reindent, AlignToTheCaret) {
    struct Case {
        const char* Name;
        const char* Document; // marked
        bool UseTabs;
        const char* Lines;
        const char* Expected;
    } cases[] = {
        {"behind blanks", "x\n        |", false, "a|b|c", "a|........b|........c"},
        {"behind a word the lines stay", "  echo |", false, "a|b", "a|b"},
        {"behind tabs with tabs", ">>|", true, "a|b", "a|>>b"},
        {"lines with their own indent stay", "    |", false, "a|..b|..c", "a|..b|..c"},
        {"one unindented line indents them all", "    |", false, "a|..b|c", "a|......b|....c"},
        {"one line stays", "    |", false, "a|", "a|"},
        {"a selection over lines takes their least indent", "  «....a\n..b»", false, "x|y",
         "x|..y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDocument doc;
        // In Document "|" marks the caret, « and » the selection, and a line break divides lines;
        // in Lines "|" divides them.
        LoadMarked(doc.Edit, Visible(c.Document));
        TEasyStrings lines;
        Fill(lines, c.Lines);
        AlignIndentToCaret(doc.Edit, lines, c.UseTabs);
        // The first line goes in at the caret, so it gets no indent of its own. In the selection
        // case the lines have 6 and 2 blanks, so the second pasted line gets 2.
        EXPECT_EQ(Shown(lines), c.Expected);
    }
    // Beyond the end of a tab-indented line: one tab per tab stop up to the caret's column
    // (not one per column).
    TDocument doc("x|>");
    TEasySourceOptions o = doc.Edit.SourceOptions();
    // Without this option the caret could not be relied on to stay at column 8, past the end of a
    // line that holds one tab; the assertion below confirms the position.
    o.Include(srBeyondEol);
    doc.Edit.SetSourceOptions(o);
    doc.Edit.EditSource()->SetTabStops(QStringLiteral("4"));
    doc.Edit.SetCurrentPosition(QPoint(8, 1));
    ASSERT_EQ(doc.Edit.CurrentPosition(), QPoint(8, 1));
    TEasyStrings lines;
    Fill(lines, "a|b");
    AlignIndentToCaret(doc.Edit, lines, true);
    // Column 8 with tab stops every 4 columns makes two tabs.
    EXPECT_EQ(Shown(lines), "a|>>b");
}

} // namespace
