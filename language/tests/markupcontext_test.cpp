// HTML and CSS completion contexts over the shipped HTML and CSS schemes, the context inside a
// style attribute's text, and the PHP variable expression around a position.
#include "language/markupcontext.h"

#include "language/tests/contexttesting.h"

#include <gtest/gtest.h>

TEST(MarkupContext, HtmlTagContexts) {
    // Without the scheme the rows could not give their contexts, so its absence is reported once
    // here and ends the test.
    ASSERT_NE(ShippedScheme(QStringLiteral("HTMLParser")), nullptr);
    const struct {
        const char* What;
        // "|" marks the caret and "«" and "»" enclose a selection. The marks are not part of the
        // document's text.
        const char* Text;
        // True when the user asked for completion. It decides the case of "< |", which gives a tag
        // context only when asked for.
        bool UserForced;
        bool Result;
        // In these rows 1 is a tag name, 2 an attribute name, 3 an attribute value, 4 a closing
        // tag still without its ">" and 5 one that has it. Rows with a false Result leave this and
        // the fields below at their defaults.
        int Context = 0;
        // Depends on what follows the word. For an attribute name it is 0 when "=" follows, 3 when
        // a quoted value follows without "=", and 1 when neither does.
        int Completion = 0;
        // The text covered by the returned start and length. It reaches past the caret to the end
        // of the word: "cla|ss" gives "class".
        const char* Range = "";
        const char* Tag = "";
        // The word at the caret. It differs from Range only where the whole class value is
        // selected: the range is "btn pr" and the caret text "btn".
        const char* CaretText = "";
    } rows[] = {
        {"an attribute name being typed", "<div cla|", false, true, 2, 1, "cla", "div", "cla"},
        {"an attribute name before its \"=\"", "<div cla|ss=\"x\">", false, true, 2, 0, "class",
         "div", "class"},
        {"an attribute name missing only its \"=\"", "<div cla|\"x\">", false, true, 2, 3, "cla",
         "div", "cla"},
        {"blanks among the attributes", "<div id=\"a\" | class=\"b\">", false, true, 2, 1, "",
         "div", ""},
        {"after \"=\"", "<a href=|", false, true, 3, 2, "", "a", ""},
        {"after \"=\" and a blank", "<a href= |>", false, true, 3, 2, "", "a", ""},
        {"a class value: the class at the caret", "<div class='btn pr|'", false, true, 3, 0, "pr",
         "div", "pr"},
        {"a class value: the first class", "<div class='bt|n pr'", false, true, 3, 0, "btn", "div",
         "btn"},
        {"a class value: between two classes", "<div class=\"card | shadow\">", false, true, 3, 0,
         "", "div", ""},
        {"an empty class value", "<p class=\"|\"", false, true, 3, 0, "", "p", ""},
        {"a whole class value selected", "<p class=\"«btn pr»\"", false, true, 3, 0, "btn pr", "p",
         "btn"},
        {"a class value with a part selected", "<div class=\"«btn» pr\">", false, true, 3, 0, "btn",
         "div", "btn"},
        {"another attribute's value: the word at the caret", "<input type=\"chec|kbox\">", false,
         true, 3, 0, "checkbox", "input", "checkbox"},
        {"an unquoted value", "<td align=ce|nter>", false, true, 3, 2, "center", "td", "center"},
        {"an unquoted value just begun", "<td align=|>", false, true, 3, 2, "", "td", ""},
        {"a tag name", "<di|", false, true, 1, 1, "di", "di", "di"},
        {"a tag name before another tag", "<di|\n<p>", false, true, 1, 4, "di", "di", "di"},
        {"a closing tag", "</di|", false, true, 4, 4, "di", "di", "di"},
        {"a closing tag with its \">\"", "</div|>", false, true, 5, 4, "div", "div", "div"},
        {"blanks after \"<\" when asked", "< |", true, true, 1, 1, "", "", ""},
        {"blanks after \"<\" when not asked", "< |", false, false},
        {"inside a comment", "<!-- <div cla| -->", false, false},
        {"outside any tag", "<p>some te|xt</p>", false, false},
        {"after a closed tag", "<p>|", false, false},
        {"a blank document", "  |", true, false},
    };
    for (const auto& row : rows) {
        TMarkedDocument doc(QStringLiteral("HTMLParser"), QString::fromUtf8(row.Text));
        QString tag, caretText, attribute;
        // The positions start at -1, which is no valid result, so an output that was never set
        // shows up as a failure.
        int context = -1, wordStart = -1, wordLength = -1, lineOffset = -1, completion = 0;
        // The attribute and lineOffset arguments are received but not compared.
        const bool result =
            GetHtmlTagContext(doc.Editor(), row.UserForced, tag, caretText, attribute, context,
                              wordStart, wordLength, lineOffset, completion);
        EXPECT_EQ(result, row.Result) << row.What;
        // The outputs are compared only when a context was both expected and found; a mismatch of
        // the two is already reported above.
        if (!result || !row.Result)
            continue;
        EXPECT_EQ(context, row.Context) << row.What;
        EXPECT_EQ(completion, row.Completion) << row.What;
        // wordStart counts from 1 and mid() from 0. In "<div cla" the word begins at index 5, so
        // wordStart is 6 and mid(5, 3) gives "cla".
        EXPECT_EQ(doc.Text().mid(wordStart - 1, wordLength), QString::fromUtf8(row.Range))
            << row.What;
        EXPECT_EQ(tag, QString::fromUtf8(row.Tag)) << row.What;
        EXPECT_EQ(caretText, QString::fromUtf8(row.CaretText)) << row.What;
    }
}

// The caret right after ";" gives no context unless asked for, while a blank between them is
// enough to start a new declaration. Right after "{" no blank is needed.
TEST(MarkupContext, CssContexts) {
    ASSERT_NE(ShippedScheme(QStringLiteral("CSSParser")), nullptr);
    const struct {
        const char* What;
        const char* Text;
        bool UserForced;
        bool Result;
        // 1 is a property name and 2 a value.
        int Context = 0;
        int Completion = 0; // added to the base 6
        const char* Range = "";
        const char* Property = "";
        // When this is not empty the row also expects the caret to be reported as inside var().
        const char* VarName = "";
    } rows[] = {
        {"a property name", "a { col| }", false, true, 1, 6, "col"},
        {"a property name before its colon", "a { col|or: red; }", false, true, 1, 8, "color"},
        {"a property name before a \";\"", "a {\n  col|;\n}", false, true, 1, 9, "col"},
        {"a value", "a { color: re| }", false, true, 2, 7, "re", "color"},
        {"a value followed by another word", "a { margin: 0 au|to 1px; }", false, true, 2, 8,
         "auto", "margin"},
        {"a new declaration after \";\"", "a { color: red; | }", false, true, 1, 6, ""},
        {"a new declaration after \"{\"", "a {|}", false, true, 1, 6, ""},
        {"just after \";\" without being asked", "a { color: red;| }", false, false},
        {"a custom property inside var(", "a { color: var(--ma| }", false, true, 2, 7, "var(--ma",
         "color", "--ma"},
        {"inside a comment", "a { /* col| */ }", false, false},
        {"a blank document", " |", true, false},
    };
    for (const auto& row : rows) {
        TMarkedDocument doc(QStringLiteral("CSSParser"), QString::fromUtf8(row.Text));
        QString property, caretText, varName;
        bool inVar = false;
        // completion goes in as the base 6 and comes back with the case added. A property name
        // with its colon after the caret adds 2 and gives 8; a value with nothing more after it
        // adds 1 and gives 7.
        int varStart = -1, varLength = -1, context = -1, wordStart = -1, wordLength = -1,
            lineOffset = -1, completion = 6;
        const bool result = GetCssCompletionContext(
            doc.Editor(), row.UserForced, property, caretText, varName, inVar, varStart, varLength,
            context, wordStart, wordLength, lineOffset, completion);
        EXPECT_EQ(result, row.Result) << row.What;
        if (!result || !row.Result)
            continue;
        EXPECT_EQ(context, row.Context) << row.What;
        EXPECT_EQ(completion, row.Completion) << row.What;
        EXPECT_EQ(doc.Text().mid(wordStart - 1, wordLength), QString::fromUtf8(row.Range))
            << row.What;
        EXPECT_EQ(property, QString::fromUtf8(row.Property)) << row.What;
        EXPECT_EQ(varName, QString::fromUtf8(row.VarName)) << row.What;
        EXPECT_EQ(inVar, *row.VarName != 0) << row.What;
        // The variable has a range of its own inside the word's. In "a { color: var(--ma }" the
        // word "var(--ma" starts at 12 with length 8, and the variable "--ma" at 16 with length 4.
        if (inVar) {
            EXPECT_EQ(doc.Text().mid(varStart - 1, varLength), varName) << row.What;
        }
    }
}

// Works on a plain string, without an editor or a scheme, as a style attribute holds bare
// declarations with no selector or braces. The context numbers are those of the CSS test: 1 for a
// property name, 2 for a value.
TEST(MarkupContext, StyleAttributeDeclarations) {
    const struct {
        const char* Text; // "|" the caret
        bool Result;
        int Context = 0;
        // A property name gives 3 when no colon follows it and 2 when one does.
        int Completion = 0;
        const char* Word = "";
        const char* Property = "";
    } rows[] = {
        {"color: red; back|", true, 1, 3, "back"},       {"color: |", true, 2, 2, "", "color"},
        {"color: re|d", true, 2, 2, "red", "color"},     {"back|: red", true, 1, 2, "back"},
        {"color: red; back|: blue", true, 1, 2, "back"}, {"|", false},
    };
    for (const auto& row : rows) {
        QString text = QString::fromUtf8(row.Text);
        // The caret position counts from 1. In "color: |" the mark is at index 7, so the offset is
        // 8; the mark is then removed from the text.
        const int offset = int(text.indexOf(u'|')) + 1;
        text.remove(offset - 1, 1);
        QString property, word;
        int completion = 0, wordLength = 0, wordStart = 0, context = 0;
        // A caret at the very start is passed as 0, the position for which no context is expected.
        const int passed = offset == 1 ? 0 : offset;
        EXPECT_EQ(GetCssDeclarationContext(text, passed, property, word, completion, wordLength,
                                           wordStart, context),
                  row.Result)
            << row.Text;
        if (!row.Result)
            continue;
        EXPECT_EQ(context, row.Context) << row.Text;
        EXPECT_EQ(completion, row.Completion) << row.Text;
        // The word takes in the characters after the caret too, so "re|d" gives "red".
        EXPECT_EQ(word, QString::fromUtf8(row.Word)) << row.Text;
        EXPECT_EQ(property, QString::fromUtf8(row.Property)) << row.Text;
    }
}

// The expression is taken whole from a position inside it, not just up to that position: both
// "a->" and "b[" lead to $a->b['k'][0]. Quoted and numeric keys belong to it, a variable index
// ends it before the bracket, and a chain that does not begin with "$" gives nothing.
TEST(MarkupContext, PhpVariableBefore) {
    const struct {
        const char* Text;
        const char* At; // the position is this text's first character
        const char* Expected;
    } rows[] = {
        {"<?= $a->b['k'][0] ?>", "b[", "$a->b['k'][0]"},
        {"<?= $a->b['k'][0] ?>", "a->", "$a->b['k'][0]"},
        {"<?= $a->b[\"k\"] ?>", "b[", "$a->b[\"k\"]"},
        {"<?= $a[$i] ?>", "a[", "$a"},
        {"<?= $a[x] ?>", "a[", "$a["},
        {"<?= $user->name ?>", "name", "$user->name"},
        {"<?= foo->bar ?>", "bar", ""},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf8(row.Text);
        // The old content shows that the function also clears its output when it finds no
        // variable, as in the foo->bar row.
        QString expression = QStringLiteral("stale");
        // Positions count from 1. In the first row "b[" is at index 8, so 9 is passed.
        GetPhpVariableBefore(text, int(text.indexOf(QString::fromUtf8(row.At))) + 1, expression);
        EXPECT_EQ(expression, QString::fromUtf8(row.Expected)) << row.Text << " @" << row.At;
    }
    QString expression;
    // The text has two characters, so position 3 is just past its end and must give nothing.
    GetPhpVariableBefore(QStringLiteral("$a"), 3, expression);
    EXPECT_TRUE(expression.isEmpty());
}
