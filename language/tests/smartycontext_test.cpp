// Smarty completion contexts over the shipped Smarty scheme, and the source-text words of
// documents without a completion of their own.
#include "language/smartycontext.h"

#include "language/tests/contexttesting.h"

#include <gtest/gtest.h>

// Each test is a table of short texts with the caret written as "|", and a loop that builds an
// editor document from each row and compares what the context functions report there. The first
// two tests open the text with the Smarty scheme and check the completion context and the tag,
// attribute and modifier at the caret. The last opens plain text and checks the member names
// gathered from the text itself. A new case is a new row. Smarty's own bar before a modifier is
// written "¦" in the rows, because a plain "|" marks the caret.
TEST(SmartyContext, CompletionContexts) {
    // Without the scheme every row below would be meaningless, so the test stops here.
    ASSERT_NE(ShippedScheme(QStringLiteral("SmartyParser")), nullptr);
    const struct {
        const char* What;
        const char* Text;
        bool Result;
        // The rows show the kinds: 28 tag name, 29 closing tag name, 30 attribute name, 31
        // attribute value, 32 modifier. Rows that expect false leave this and the later fields at
        // their defaults.
        int Kind = 0;
        const char* Word = "";
        const char* Range = "";
        const char* TagName = "";
    } rows[] = {
        {"a tag name being typed", "<p>{fore|</p>", true, 28, "fore", "fore"},
        {"a known tag name", "{foreach|}", true, 28, "foreach", "foreach"},
        {"a closing tag name", "{/fore|", true, 29, "fore", "fore"},
        {"just after \"{/\"", "{/|}", true, 29, "", ""},
        // "{" and a blank are text, not a tag.
        {"blanks after \"{\"", "{ |}", false},
        {"an attribute name", "{foreach fr|}", true, 30, "fr", "fr", "foreach"},
        {"between attributes", "{foreach from=$items |}", true, 30, "", "", "foreach"},
        {"an attribute value after \"=\"", "{foreach from=$items item=|", true, 31, "", "",
         "foreach"},
        {"a value being typed", "{foreach from=$it|ems}", true, 31, "items", "items", "foreach"},
        {"a modifier", "{$title¦upp|}", true, 32, "upp", "upp"},
        {"a known modifier", "{$title¦upper|}", true, 32, "upper", "upper"},
        {"outside any tag", "<p>hello wor|ld</p>", false},
        {"a blank document", " |\n", false},
    };
    for (const auto& row : rows) {
        TMarkedDocument doc(QStringLiteral("SmartyParser"), QString::fromUtf8(row.Text));
        // The stale texts make a success that forgets to clear an output fail, since many rows
        // expect an empty word or tag name.
        QString word = QStringLiteral("stale"), tagName = QStringLiteral("stale");
        int kind = 28, lineOffset = -1, wordLength = -1, wordStart = -1;
        const bool result = GetSmartyCompletionContext(doc.Editor(), word, kind, lineOffset,
                                                       wordLength, wordStart, tagName);
        EXPECT_EQ(result, row.Result) << row.What;
        // The outputs are compared only when a context is both expected and found; a wrong result
        // has already been reported above.
        if (!result || !row.Result)
            continue;
        EXPECT_EQ(kind, row.Kind) << row.What;
        EXPECT_EQ(word, QString::fromUtf8(row.Word)) << row.What;
        // wordStart counts from 1. In "<p>{fore</p>" the word begins at index 4, so wordStart is 5
        // and the length 4.
        EXPECT_EQ(doc.Text().mid(wordStart - 1, wordLength), QString::fromUtf8(row.Range))
            << row.What;
        EXPECT_EQ(tagName, QString::fromUtf8(row.TagName)) << row.What;
        EXPECT_EQ(lineOffset, 0) << row.What;
    }
}

TEST(SmartyContext, TagAttributeAndModifierAtTheCaret) {
    const struct {
        const char* Text;
        // False does not mean empty outputs: "{/foreach|}" gives false and still names the tag, so
        // the loop compares the outputs for every row.
        bool Result;
        const char* Tag;
        const char* Attribute;
        const char* Modifier;
    } rows[] = {
        {"{html_options name=fo|o}", true, "html_options", "name", ""},
        {"{html_options  name = \"x\" selected=$s|}", true, "html_options", "selected", ""},
        {"{/foreach|}", false, "foreach", "", ""},
        {"{$x¦trunc|}", true, "", "", "trunc"},
        {"{$x¦ trunc|:8}", true, "", "", "trunc"},
        {"text} more na|me", false, "", "", ""},
    };
    for (const auto& row : rows) {
        TMarkedDocument doc(QStringLiteral("SmartyParser"), QString::fromUtf8(row.Text));
        QString tag, attribute, modifier;
        int attributePos = 0;
        EXPECT_EQ(GetSmartyModifierContext(doc.Editor(), tag, attribute, attributePos, modifier),
                  row.Result)
            << row.Text;
        EXPECT_EQ(tag, QString::fromUtf8(row.Tag)) << row.Text;
        EXPECT_EQ(attribute, QString::fromUtf8(row.Attribute)) << row.Text;
        EXPECT_EQ(modifier, QString::fromUtf8(row.Modifier)) << row.Text;
    }
}

TEST(SmartyContext, SourceTextWords) {
    const struct {
        const char* Text;
        // How far past the end of the line the caret stands; the same number must come back as the
        // line offset.
        int Beyond;
        const char* Word;
        const char* Range;
        const char* Items; // names, with "*" for a source text item
        int LineOffset;
    } rows[] = {
        // The members used after the same object elsewhere, in name order, each once.
        {"obj.zeta = 1; obj.name(); x.other; obj.name; obj[0]; obj.|\n", 0, "", "",
         "*name *name( *zeta", 0},
        {"obj.zeta = 1; obj.age; obj.na|me", 0, "name", "name", "*age *zeta", 0},
        {"obj->first; obj->|", 0, "", "", "*first", 0},
        // No object: the default items alone (no library is loaded here).
        {"plain wor|d", 0, "word", "word", "", 0},
        // Beyond the end of the line.
        {"obj.a; obj.b|", 4, "", "", "", 4},
    };
    for (const auto& row : rows) {
        TMarkedDocument doc(QStringLiteral("TxtParser"), QString::fromUtf8(row.Text), row.Beyond);
        TDefaultACItems items;
        int lineOffset = -1, wordLength = -1, wordStart = -1;
        QString word;
        EXPECT_TRUE(
            GetSourceTextItems(doc.Editor(), 0, items, lineOffset, wordLength, wordStart, word));
        QStringList names;
        for (const TDefaultACItem& item : items) {
            // The star keeps a default item of the same name from passing as a source text item.
            names << (item.itType == ditSourceTextItem ? u'*' + item.itName : item.itName);
            if (item.itType == ditSourceTextItem) {
                EXPECT_EQ(item.description, QStringLiteral("source text item"));
            }
        }
        // Joining the names checks order and duplicates together: "zeta" is written first but
        // listed last, and "name" and "name(" stay two items.
        EXPECT_EQ(names.join(u' '), QString::fromUtf8(row.Items)) << row.Text;
        EXPECT_EQ(word, QString::fromUtf8(row.Word)) << row.Text;
        EXPECT_EQ(lineOffset, row.LineOffset) << row.Text;
        // The range is compared only for a caret within the line. For "obj.na|me" in the second
        // row wordStart is 28 and the length 4, covering "name" on both sides of the caret.
        if (row.Beyond == 0) {
            EXPECT_EQ(doc.Text().mid(wordStart - 1, wordLength), QString::fromUtf8(row.Range))
                << row.Text;
        }
    }
}
