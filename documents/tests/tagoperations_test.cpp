// The tag operations of the document window (select, delete, contents, whole element, tag
// case) and the marking of the selected word, on real windows; texts marked as markedtext.h
// says.
#include "documenttesting.h"
#include "markedtext.h"

#include <functional>

namespace {

class TagOperations : public DocumentTest {
protected:
    // The window opens empty and the text goes in afterwards, because LoadMarked has to turn the
    // marks into a caret and a selection; opened as plain text they would stay in the document as
    // characters.
    TChildForm* Window(const char* File, const char* Marked) {
        TChildForm* f = Open(QString::fromLatin1(File), QString());
        LoadMarked(*f->Editor(), QString::fromUtf8(Marked));
        return f;
    }
};

TEST_F(TagOperations, SelectDeleteAndFindElements) {
    using TOp = std::function<void(TChildForm&)>;
    const TOp select = [](TChildForm& F) { F.SelectTag(); };
    const TOp del = [](TChildForm& F) { F.DelTag(); };
    // With elements of one name inside each other, the partner is the tag at the same depth: from
    // the last tag of "<div><div>a</div>b</d|iv>" the outer contents are selected, inner element
    // included.
    const TOp contents = [](TChildForm& F) { F.SelectTextBetweenTags(); };
    // Selects the whole element, both tags included, from either of its tags; the caret ends at
    // the start of the selection.
    const TOp element = [](TChildForm& F) { F.FindClosingTag(); };
    struct Case {
        const char* Name;
        const TOp& Op;
        const char* Before;
        const char* After;
    } cases[] = {
        {"tag around the caret", select, "<p>x<img sr|c=\"a.png\">y</p>",
         "<p>x«|<img src=\"a.png\">»y</p>"},
        {"right after a tag", select, "<p>a</p>|<b>", "<p>a«|</p>»<b>"},
        {"between tags, not right after one", select, "<p>a</p> |<b>", "<p>a</p> |<b>"},
        {"in text", select, "<p>te|xt</p>", "<p>te|xt</p>"},
        {"over lines", select, "<a\n  hr|ef=\"x\">", "«|<a\n  href=\"x\">»"},
        {"delete from a value", del, "<p>x<img src=\"a|.png\">y</p>", "<p>x|y</p>"},
        {"delete outside tags", del, "<p>a</p> |b", "<p>a</p> |b"},
        {"contents from an opening tag", contents, "<d|iv><div>a</div>b</div>",
         "<div>«|<div>a</div>b»</div>"},
        {"contents from a nested opening tag", contents, "<div><d|iv>a</div>b</div>",
         "<div><div>«|a»</div>b</div>"},
        {"contents from a closing tag", contents, "<div><div>a</div>b</d|iv>",
         "<div>«|<div>a</div>b»</div>"},
        {"contents over lines", contents, "<ul>\n  <li>x</li>\n</u|l>",
         "<ul>«|\n  <li>x</li>\n»</ul>"},
        {"contents in capitals", contents, "<DIV>a</d|iv>", "<DIV>«|a»</div>"},
        {"contents outside tags", contents, "te|xt", "te|xt"},
        {"whole element", element, "<d|iv>x</div> <p>", "«|<div>x</div>» <p>"},
        {"whole element from its end", element, "<p><b>x</b|>", "<p>«|<b>x</b>»"},
    };
    // One window serves every row, since LoadMarked sets text, caret and selection anew; only the
    // document type, taken from the file name, is shared.
    TChildForm* f = Window("a.html", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadMarked(*f->Editor(), QString::fromUtf8(c.Before));
        c.Op(*f);
        // One comparison covers text, selection and caret side: "«|a»" has the caret at the start
        // of the selection, "«a|»" at its end.
        EXPECT_EQ(ShowMarked(*f->Editor()), c.After);
    }
}

TEST_F(TagOperations, TagCaseOnlyInMarkupDocuments) {
    struct Case {
        const char* File;
        bool Upper;
        // When true, only element names change case and "class" stays as it is; when false,
        // attribute names follow too. Attribute values and PHP code keep their case either way.
        bool OnlyNames;
        const char* Before;
        const char* After;
    } cases[] = {
        {"a.html", true, false, "«<div class=\"a\">x</div>»", "«<DIV CLASS=\"a\">x</DIV>|»"},
        {"a.html", true, true, "«<div class=\"a\">x</div>»", "«<DIV class=\"a\">x</DIV>|»"},
        {"a.php", false, false, "«<P ID=\"x\"><?php ECHO 1; ?></P>»",
         "«<p id=\"x\"><?php ECHO 1; ?></p>|»"},
        {"a.css", true, false, "«<div>»", "«|<div>»"},
        {"a.js", true, false, "«<div>»", "«|<div>»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // Each row needs its own window here, because the file name decides whether UpperTags acts
        // at all: for a.css and a.js the text must come back untouched.
        TChildForm* f = Window(c.File, c.Before);
        f->UpperTags(c.Upper, c.OnlyNames);
        EXPECT_EQ(ShowMarked(*f->Editor()), c.After);
    }
}

// A selection with white space at an end marks nothing; without it every occurrence, in any
// case, is marked, and unmarking clears the flag.
TEST_F(TagOperations, SelectedWordHighlight) {
    TChildForm* f = Window("a.php", "<?php\n«$item »= 1;\necho $ITEM;\n$item2 = $item;\n");
    f->DoHighlightSelectedWord();
    EXPECT_FALSE(f->FlagSelectionHighlighted);
    EXPECT_TRUE(f->Editor()->WordsToHilight().empty());
    LoadMarked(*f->Editor(), QStringLiteral("<?php\n«$item» = 1;\necho $ITEM;\n$item2 = $item;\n"));
    f->DoHighlightSelectedWord();
    EXPECT_TRUE(f->FlagSelectionHighlighted);
    // Whole words count: $item, $ITEM and the last $item make three, while the start of $item2
    // would be a fourth.
    EXPECT_EQ(f->Editor()->WordsToHilight().size(), 3u);
    f->DoUnHighlightSelectedWords();
    EXPECT_FALSE(f->FlagSelectionHighlighted);
    EXPECT_TRUE(f->Editor()->WordsToHilight().empty());
}

} // namespace
