// The code context at the caret of real document windows (the program's highlighters): the
// language, the word, the tag and the CSS block there, and when the kept answer is read again.
#include "documenttesting.h"
#include "markedtext.h"

#include "shell/globalsettings.h"
#include "shell/highlightersetup.h"

namespace {

class CodeData : public DocumentTest {
protected:
    // JSX tags are told from comparisons as the program tells them.
    void SetUp() override {
        DocumentTest::SetUp();
        JsxTagRecogniser = ScanJsxTag;
    }
    void TearDown() override {
        JsxTagRecogniser = nullptr;
        DocumentTest::TearDown();
    }
    // A window for File holding the marked text, the caret placed.
    TChildForm* At(const char* File, const char* Marked) {
        TChildForm* f = Open(QString::fromLatin1(File), QString());
        LoadMarked(*f->Editor(), QString::fromUtf8(Marked));
        f->ResetCodeDataCache();
        return f;
    }
};

TEST_F(CodeData, LanguageWordAndTagAcrossMixedDocuments) {
    struct Case {
        const char* Name;
        const char* File;
        const char* Marked;
        int Code;
        const char* Word;
        const char* Tag; // the enclosing tag's name
    } cases[] = {
        {"style text", "a.html", "<style>\nbody { col|or: red; }\n</style>", 3, "color", ""},
        {"style start tag", "a.html", "<sty|le>\nbody { }\n</style>", 1, "style", "style"},
        {"style element's first line", "a.html", "<style>|\nb { }\n</style>", 3, "", ""},
        {"attribute name", "a.html", "<p>x</p><div cl|ass=\"a\">", 1, "div", "div"},
        {"attribute value", "a.html", "<div class=\"a|b\">", 1, "div", "div"},
        {"between tags", "a.html", "<p>te|xt</p>", 1, "", ""},
        {"script text", "a.html", "<script>\nva|r x = 1;\n</script>", 4, "", ""},
        {"script start tag", "a.html", "<scr|ipt src=\"a.js\"></script>", 1, "script", "script"},
        {"script element's first line", "a.html", "<script>|\nvar x;\n</script>", 4, "", ""},
        {"php keyword", "a.php", "<p><?php ec|ho $a; ?></p>", 6, "echo", ""},
        {"php variable", "a.php", "<p><?php echo $a|; ?></p>", 6, "", ""},
        {"php name", "a.php", "<?php\nmy_fu|nc(1);\n", 6, "my_func", ""},
        {"php open tag from the markup", "a.php", "<p><?php| echo 1; ?></p>", 1, "", ""},
        {"markup of a php page", "a.php", "<?php echo 1; ?>\n<ul id=|\"x\">", 1, "ul", "ul"},
        {"svg element", "a.svg", "<svg><rect wid|th=\"3\"/></svg>", 1, "rect", "rect"},
        {"smarty tag", "a.tpl", "<p>{i|f $x}a{/if}</p>", 9, "", ""},
        {"smarty page's markup", "a.tpl", "<p>{$x}</p><sp|an>", 1, "span", "span"},
        {"twig expression", "a.twig", "<p>{{ na|me }}</p>", 1, "", ""},
        {"javascript", "a.js", "var x| = 1;", 4, "", ""},
        {"jsx attribute", "a.jsx", "const a = <div classN|ame=\"b\">x</div>;", 1, "div", "div"},
        {"css property", "a.css", "a {\n  col|or: red;\n}", 3, "color", ""},
        {"css function", "a.css", "a { color: rg|ba(1, 2, 3, 0.5); }", 3, "rgba", ""},
        {"css value", "a.css", "a { color: re|d; }", 3, "", ""},
        {"xml", "a.xml", "<root><it|em/></root>", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildForm* f = At(c.File, c.Marked);
        QString word = QStringLiteral("left over");
        const int code = f->GetCodeData(word, false);
        EXPECT_EQ(code, c.Code) << f->CodeDataCache.TokenPrev.toStdString() << " / "
                                << f->CodeDataCache.TokenNext.toStdString();
        EXPECT_EQ(word.toStdString(), c.Word);
        EXPECT_EQ(f->CodeDataCache.HtmlTagData.TagName.toStdString(), c.Tag);
        EXPECT_TRUE(f->CodeDataCache.Valid);
        EXPECT_EQ(f->CodeDataCache.CodeWord, word);
        f->Editor()->SetModified(false);
        f->CloseForm();
        Settle();
    }
}

// The tag's attributes and the CSS block's declarations land in the window's one list, with
// positions that address the editor's offsets (every line break two characters).
TEST_F(CodeData, TagAndStyleRecordsAddressTheText) {
    TChildForm* f = At("a.html", "<p>\n<a href=\"x.html\"\n   tit|le=\"t\">link</a>");
    QString word;
    ASSERT_EQ(f->GetCodeData(word, false), 1);
    const TTagData& tag = f->CodeDataCache.HtmlTagData;
    EXPECT_EQ(tag.TagName, QStringLiteral("a"));
    // "<p>" CR LF, then the "<": position 6.
    EXPECT_EQ(tag.TagStart, 6);
    EXPECT_EQ(f->CodeDataCacheStrings, (QStringList{"href=x.html", "title=t"}));

    f = At("b.css", "h1 {\n  margin: 0;\n  padding: 1px|;\n}\n");
    ASSERT_EQ(f->GetCodeData(word, false), 3);
    const TStyleData& css = f->CodeDataCache.CssData;
    EXPECT_EQ(css.StyleStart, 4);
    EXPECT_TRUE(css.Multiline);
    EXPECT_EQ(f->CodeDataCacheStrings, (QStringList{"margin=0", "padding=1px"}));
    // Outside every block nothing of that block is left to read.
    LoadMarked(*f->Editor(), QStringLiteral("h1 { margin: 0; }\nh|2"));
    ASSERT_EQ(f->GetCodeData(word, false), 3);
    EXPECT_EQ(f->CodeDataCache.CssData.StyleStart, 0);
    EXPECT_TRUE(f->CodeDataCacheStrings.isEmpty());
}

// A ">" inside a quoted value ends the tag for the plain search; the advanced one looks past it.
TEST_F(CodeData, AdvancedTagStartSearchPassesQuotedValues) {
    const char* marked = "<div title=\"a>b\" cl|ass=\"x\">";
    TChildForm* f = At("a.html", marked);
    QString word;
    EXPECT_EQ(f->GetCodeData(word, true), 1);
    EXPECT_EQ(word, QStringLiteral("div"));
    f->ResetCodeDataCache();
    EXPECT_EQ(f->GetCodeData(word, false), 1);
    EXPECT_EQ(word, QString());
}

TEST_F(CodeData, WithoutHighlighterNothingIsKnownOrKept) {
    TChildForm* f = At("a.html", "<di|v>");
    f->EditSource()->SetParser(nullptr);
    f->ResetCodeDataCache();
    QString word = QStringLiteral("x");
    EXPECT_EQ(f->GetCodeData(word, true), 0);
    EXPECT_EQ(word, QString());
    EXPECT_FALSE(f->CodeDataCache.Valid);
    EXPECT_EQ(f->GetCodeData(word, true), 0);
}

// The kept answer holds until a reset, whatever happens to the caret meanwhile; a caret move
// through the editor resets it once the move is complete.
TEST_F(CodeData, KeptAnswerHoldsUntilTheEditorReportsAMove) {
    TChildForm* f = At("a.php", "<p>te|xt</p>\n<?php echo 1; ?>\n");
    QString word;
    ASSERT_EQ(f->GetCodeData(word, false), 1);
    TEasyEdit& e = *f->Editor();
    {
        TEasySourceUpdate update(*f->EditSource(), oprOther);
        e.SetCurrentPosition(QPoint(9, 1)); // on "echo"
        EXPECT_EQ(f->GetCodeData(word, false), 1);
        EXPECT_EQ(word, QString());
    }
    EXPECT_EQ(f->GetCodeData(word, false), 6);
    EXPECT_EQ(word, QStringLiteral("echo"));
    // Typing changes the text: the answer is read again.
    e.KeyPressChar(u'x');
    EXPECT_FALSE(f->CodeDataCache.Valid);
    EXPECT_EQ(f->GetCodeData(word, false), 6);
    EXPECT_EQ(word, QStringLiteral("echxo"));
}

TEST_F(CodeData, TokenLookups) {
    TChildForm* f = At("a.php", "<?php\n$a = 'x';|\n\necho 1;\n");
    // Before the caret: the ";"; after it, at the end of the line: the first character of the
    // next line with text.
    EXPECT_EQ(f->GetCurrentToken(false, true).toStdString(), "tphpsymbol");
    EXPECT_EQ(f->GetCurrentToken(true, false).toStdString(), "tphpresword");
    EXPECT_EQ(f->GetTokenByPos(7, 1, true).toStdString(), "tphpstring");
    EXPECT_EQ(f->GetTokenByPos(0, 1, true).toStdString(), "");
    LoadMarked(*f->Editor(), QStringLiteral("<?php\n$a| = 1;\n"));
    EXPECT_EQ(f->GetCurrentToken(true, true).toStdString(), "tphpvar");
    EXPECT_EQ(f->GetCurrentToken(true, false).toStdString(), "twhitespace");
    // Not exact: back over the blank to the variable.
    EXPECT_EQ(f->GetCurrentToken(false, false).toStdString(), "tphpvar");
}

} // namespace

namespace {

// The language's tag lookup reads the editor's caret in the document's own line breaks: in a
// document with LF breaks the tag is found on any line.
TEST_F(CodeData, TagAtTheEditorsCaretInAnLfDocument) {
    for (const TEasyLineBreak brk : {lbLF, lbCRLF}) {
        TChildForm* f = At("a.html", "<p>\n<b>x</b>\n<a href=\"y\"|>\ntext");
        f->Editor()->Lines().SetLineBreak(brk);
        TTagData tag;
        QString params;
        EXPECT_TRUE(GetTagAtCaret(f->Editor(), tag, params)) << int(brk);
        EXPECT_EQ(tag.TagName.toStdString(), "a") << int(brk);
        EXPECT_EQ(params.toStdString(), "href=y\n") << int(brk);
    }
}

} // namespace
