// The HTML edits of the authoring tools on real documents: text with its caret or selection,
// one operation, the text and selection it leaves, and one undo that gives the text back. The
// markup they write is read back by outside parsers where those are installed.
#include "authoring/tests/authoringtesting.h"
#include "authoring/tests/markuporacle.h"
#include "documents/blockwords.h"
#include "shell/globalsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace {

// Runs calls on Authoring against documents opened from short strings in which | stands for the
// caret and « » for the selection. Small factory functions turn literal arguments into callables,
// and tables pair each callable with a starting text and an expected result. A table loop opens
// the text, runs the callable on the shared Authoring object and compares what the editor then
// holds. The program-wide HTMLSpecList is swapped for a fixed one around each test, while
// AppSettings is assigned inside the loops before a document is opened. Two further tests cover
// the calls with no document and the callback on a changed DOCTYPE, and the last compares files
// written before and after an edit.
class HtmlEditing : public AuthoringTest {
protected:
    void SetUp() override {
        AuthoringTest::SetUp();
        // The copy has to be taken before the next statement overwrites the list, or TearDown
        // would put the test's own names back.
        SavedSpecs = HTMLSpecList;
        // These spellings are the ones the cases use: "HTML 5" and "HTML 4.01" as the Spec of a
        // case, "XHTML 1.0" as the name expected back from GetDocumentDoctype.
        HTMLSpecList = {QStringLiteral("HTML 5"), QStringLiteral("HTML 4.01"),
                        QStringLiteral("XHTML 1.0")};
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, own state first and the base class last. GoogleTest calls
        // this after a failed assertion too, so the replaced list does not reach later tests.
        HTMLSpecList = SavedSpecs;
        AuthoringTest::TearDown();
    }
    QStringList SavedSpecs;
};

// What the settings of one case are.
struct TTagCase {
    bool Upper = false;
    // Narrows Upper to the tag name. With both true <base href="/"> is written as <BASE href="/">;
    // with Upper alone it becomes <BASE HREF="/">.
    bool UpperNames = false;
    // The one row that sets this to false has no DOCTYPE in its text and gets its markup style
    // from Spec instead.
    bool UseDoctype = true;
    const char* Spec = "HTML 5";
};

// One row of the operations table. Before and After both carry the caret and selection marks, so a
// row checks where the caret lands as well as the text.
struct TEditCase {
    const char* Title;
    const char* File;
    QString Before;
    std::function<void(TAuthoringTools&)> Run;
    QString After;
    // The default lets a row end after After; it then runs with lower-case tags, UseDoctype on and
    // HTML 5.
    TTagCase Settings = {};
};

// The break inside this declaration is CR LF, while the row that uses it expects a bare LF in the
// result. That pair checks line ends as well as the replacement.
const char* const Html4Doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\r\n"
                                 "\"http://www.w3.org/TR/html4/strict.dtd\">";
// A QString and not a char pointer, so that the rows can join page text to it with +.
const QString XhtmlDoctype =
    QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");

// Like the factories below, this returns a callable that fits the Run member. It keeps only the
// pointer, so the argument must outlive the table; string literals do, the data of a temporary
// string would not.
auto SetDoctype(const char* Declaration) {
    return [Declaration](TAuthoringTools& T) { T.SetDoctype(QString::fromUtf8(Declaration)); };
}
auto IntoHead(const char* Before, const char* After = "") {
    return [Before, After](TAuthoringTools& T) {
        // The caret ends between the two parts, or behind the markup when After is empty. With the
        // caret outside an existing head the markup goes on its own line before </head>, indented
        // like the line above: four blanks before <title> give four before the new <link>. With
        // the caret inside the head, or with no head at all, it goes in at the caret and replaces
        // a selection.
        T.InsertIntoHead(QString::fromUtf8(Before), QString::fromUtf8(After));
    };
}
auto Charset(const char* Name) {
    // The same call has different results by document type: HTML 5 gets a charset attribute, the
    // other two a content-type tag, closed with /> for XHTML. A value already there is replaced
    // and left selected; a new tag leaves the caret behind it.
    return [Name](TAuthoringTools& T) { T.SetCharset(QString::fromUtf8(Name)); };
}
// A is a tag whose attributes are to be set. B names those to remove, as a tag, a bare name or one
// name per line, and may be empty. An attribute already there keeps its place and new ones follow,
// so a title written first in A still lands behind an existing href.
auto Apply(const char* A, const char* B, bool KeepCaret = true) {
    return [A, B, KeepCaret](TAuthoringTools& T) {
        // Keeping the caret means keeping its offset, not its neighbours. In <p id="a" cl|ass="x">
        // it stands at 12, and after id is gone 12 falls right behind class="y". If the new tag is
        // too short, the caret stops before its >: from 27 it comes back to 16 in the 17
        // characters of <img src="b.png">.
        T.ApplyTagAttributes(QString::fromUtf8(A), QString::fromUtf8(B), KeepCaret);
    };
}
auto ApplyContent(const char* A, const char* B, const char* C) {
    return [A, B, C](TAuthoringTools& T) {
        // C replaces everything after the opening tag up to and including the old closing tag, so
        // C has to bring its own </textarea>. An empty value in A, such as cols="", adds nothing
        // when the tag lacks that attribute.
        T.ApplyTagAttributesAndContent(QString::fromUtf8(A), QString::fromUtf8(B),
                                       QString::fromUtf8(C));
    };
}
auto WrapList(const char* Open, const char* ItemOpen, const char* ItemClose, const char* Close) {
    return [=](TAuthoringTools& T) {
        // Blanks leading a selected line are dropped before ItemOpen is put there, so "   two"
        // becomes <li>two</li>. Empty Open and Close add no lines of their own, which leaves plain
        // prefixes such as "- ". A selection that ends at the start of a line does not take that
        // line in.
        T.WrapLinesInList(QString::fromUtf8(Open), QString::fromUtf8(ItemOpen),
                          QString::fromUtf8(ItemClose), QString::fromUtf8(Close));
    };
}

// Each operation: what it leaves, and that one undo step gives the text back.
TEST_F(HtmlEditing, OperationsLeaveTheTextAndUndoInOneStep) {
    // Rows do not depend on each other, since each opens its own document and assigns all four
    // settings. Some expect no change at all, such as a caret outside any tag or an answer that is
    // not a tag.
    const TEditCase cases[] = {
        // ---- the DOCTYPE
        {"a lower-case declaration is replaced, not doubled", "a.html",
         "<!doctype html>\n<html>|</html>", SetDoctype(Html4Doctype),
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\n"
         "\"http://www.w3.org/TR/html4/strict.dtd\">|\n<html></html>"},
        {"an old declaration over two lines is replaced", "a.html",
         "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\n\"x.dtd\">\n<p>|</p>",
         SetDoctype("<!DOCTYPE html>"), "<!DOCTYPE html>|\n<p></p>"},
        {"without one it goes first, an empty line after it", "a.html", "<p>a|b</p>",
         SetDoctype("<!DOCTYPE html>"), "<!DOCTYPE html>\n\n|<p>ab</p>"},
        // ---- into the head
        {"</head> at the start of the first line: a line of its own before it", "a.html",
         "</head><body>|</body>", IntoHead("<meta name=\"a\" content=\"b\">"),
         "<meta name=\"a\" content=\"b\">|\n</head><body></body>"},
        {"indented like the line above </head>", "a.html",
         "<html>\n<head>\n    <title>t</title>\n  </head>\n<body>|</body>",
         IntoHead("<link rel=\"icon\" href=\"i.png\">"),
         "<html>\n<head>\n    <title>t</title>\n    <link rel=\"icon\" href=\"i.png\">|\n"
         "  </head>\n<body></body>"},
        {"a tab before </head> is a blank like any other", "a.html",
         "<head>\n  <title>t</title>\n\t</head>\n<body>|</body>", IntoHead("<base href=\"/\">"),
         "<head>\n  <title>t</title>\n  <base href=\"/\">|\n\t</head>\n<body></body>"},
        {"a block with a line between its parts", "a.html",
         "<head>\n  <title>t</title>\n</head>\n<body>|</body>",
         IntoHead("<style type=\"text/css\">\n", "\n</style>"),
         "<head>\n  <title>t</title>\n  <style type=\"text/css\">\n  |\n  </style>\n"
         "</head>\n<body></body>"},
        {"text before </head> on its line: </head> moves down", "a.html",
         "<head><title>t</title></head>\n<body>|</body>", IntoHead("<base href=\"/\">"),
         "<head><title>t</title>\n<base href=\"/\">|\n</head>\n<body></body>"},
        {"the caret inside the head: at the caret", "a.html",
         "<head>\n  <title>t</title>|\n</head>", IntoHead("<base href=\"/\">"),
         "<head>\n  <title>t</title><base href=\"/\">|\n</head>"},
        {"no head: at the caret", "a.html", "<p>|</p>", IntoHead("<base href=\"/\">"),
         "<p><base href=\"/\">|</p>"},
        {"text selected in the body stays", "a.html", "<head>\n</head>\n<p>«kept»</p>",
         IntoHead("<base href=\"/\">"), "<head>\n<base href=\"/\">|\n</head>\n<p>kept</p>"},
        {"at the caret the markup takes the selection's place", "a.html", "<p>«gone»</p>",
         IntoHead("<base href=\"/\">"), "<p><base href=\"/\">|</p>"},
        {"an upper-case </HEAD> is found", "a.html",
         "<HTML><HEAD>\n<TITLE>t</TITLE>\n</HEAD>\n<BODY>|</BODY>", IntoHead("<BASE HREF=\"/\">"),
         "<HTML><HEAD>\n<TITLE>t</TITLE>\n<BASE HREF=\"/\">|\n</HEAD>\n<BODY></BODY>"},
        {"tag case on the way into the head",
         "a.html",
         "<head>\n</head>\n<p>|</p>",
         IntoHead("<base href=\"/\">"),
         "<head>\n<BASE HREF=\"/\">|\n</head>\n<p></p>",
         {true, false}},
        {"tag names alone upper-cased at the caret",
         "a.html",
         "<p>|</p>",
         IntoHead("<base href=\"/\">"),
         "<p><BASE href=\"/\">|</p>",
         {true, true}},
        // ---- the character set
        {"HTML 5: the charset value is replaced and selected", "a.html",
         "<!DOCTYPE html>\n<head>\n<meta name=\"x\" content=\"y\">\n"
         "<meta charset=\"iso-8859-1\">\n</head>\n<p>|</p>",
         Charset("utf-8"),
         "<!DOCTYPE html>\n<head>\n<meta name=\"x\" content=\"y\">\n"
         "<meta charset=\"«|utf-8»\">\n</head>\n<p></p>"},
        {"HTML 5 without one: a charset tag into the head", "a.html",
         "<!DOCTYPE html>\n<head>\n  <title>t</title>\n</head>\n<p>|</p>", Charset("utf-8"),
         "<!DOCTYPE html>\n<head>\n  <title>t</title>\n  <meta charset=\"utf-8\">|\n</head>\n"
         "<p></p>"},
        {"XHTML 1.0: the content-type tag's content is replaced", "a.html",
         (XhtmlDoctype +
          "\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x\" />\n"
          "</head>\n<p>|</p>"),
         Charset("iso-8859-1"),
         (XhtmlDoctype + "\n<head>\n<meta http-equiv=\"Content-Type\" "
                         "content=\"«|text/html; charset=iso-8859-1»\" />\n"
                         "</head>\n<p></p>")},
        {"XHTML 1.0 without one: a closed content-type tag into the head", "a.html",
         (XhtmlDoctype + "\n<head>\n</head>\n<p>|</p>"), Charset("utf-8"),
         (XhtmlDoctype +
          "\n<head>\n<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" "
          "/>|\n</head>\n<p></p>")},
        {"HTML 4.01 by the setting, no DOCTYPE read",
         "a.html",
         "<head>\n</head>\n<p>|</p>",
         Charset("utf-8"),
         "<head>\n<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">|\n"
         "</head>\n<p></p>",
         {false, false, false, "HTML 4.01"}},
        // ---- a tag edited by its dialog's answer
        {"set, added, removed; the caret stays", "a.html", "<p id=\"a\" cl|ass=\"x\">t</p>",
         Apply("<p class=\"y\" title='say \"hi\" & go'>", "<p id=\"\">"),
         "<p class=\"y\"| title=\"say &quot;hi&quot; & go\">t</p>"},
        {"a \"<\" in a value written first leads no later change astray", "a.html",
         "<a id=\"a\" hr|ef=\"x\">t</a>", Apply("<a title=\"1 < 2\" href=\"<?= $u ?>\">", "id"),
         "<a href=\"<?=| $u ?>\" title=\"1 < 2\">t</a>"},
        {"removal names as lines, an empty value kept", "a.html", "<img s|rc=\"a.png\" alt=\"a\">",
         Apply("<img alt=\"\">", "width\nheight"), "<img s|rc=\"a.png\" alt=\"\">"},
        {"a caret beyond the shorter tag comes back before its >", "a.html",
         "<img src=\"a.png\" alt=\"long\"|>text", Apply("<img src=\"b.png\">", "alt"),
         "<img src=\"b.png\"|>text"},
        {"a caret outside any tag: nothing changes", "a.html", "<img src=\"a.png\">|text",
         Apply("<img src=\"b.png\">", ""), "<img src=\"a.png\">|text"},
        {"an answer that is no tag changes nothing", "a.html", "<p cl|ass=\"x\">",
         Apply("class=\"y\"", ""), "<p cl|ass=\"x\">"},
        {"an attribute added in upper case by the setting",
         "a.html",
         "<img s|rc=\"a.png\">",
         Apply("<img alt=\"b\">", ""),
         "<img s|rc=\"a.png\" ALT=\"b\">",
         {true, false}},
        {"the content of the element replaced through its closing tag", "a.html",
         "<form><textarea r|ows=\"2\">old\ntext</textarea></form>",
         ApplyContent("<textarea rows=\"3\" cols=\"\"></textarea>", "", "\nnew\n</textarea>"),
         "<form><textarea r|ows=\"3\">\nnew\n</textarea></form>"},
        // ---- lists
        {"selected lines become items", "a.html", "«one\n   two»",
         WrapList("<ul>", "\t<li>", "</li>", "</ul>"),
         "<ul>\n\t<li>one</li>\n\t<li>two</li>\n</ul>|"},
        {"a selection ending at a line start leaves that line below", "a.html", "«a\nb\n»c",
         WrapList("<ol>", "<li>", "</li>", "</ol>"), "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n|c"},
        {"without a selection one empty item", "a.html", "x|",
         WrapList("<ul>", "<li>", "</li>", "</ul>"), "x<ul>\n<li>|</li>\n</ul>"},
        {"upper-case tags in the list",
         "a.html",
         "«a»",
         WrapList("<ul>", "<li>", "</li>", "</ul>"),
         "<UL>\n<LI>a</LI>\n</UL>|",
         {true, false}},
        {"item marks alone, each line prefixed", "a.md", "«a\nb»", WrapList("", "- ", "", ""),
         "- a\n- b|"},
        {"item marks alone without a selection", "a.md", "x\n|y", WrapList("", "- ", "", ""),
         "x\n- |y"},
    };
    for (const TEditCase& c : cases) {
        // Adds the row's title to a failure message, which would otherwise name only the line in
        // the loop shared by all rows.
        SCOPED_TRACE(c.Title);
        // Assigned for every row, defaults included, so that an upper-case row does not affect the
        // one after it. This comes before the document is opened and the operation run.
        AppSettings.UpperCaseTags = c.Settings.Upper;
        AppSettings.UpperCaseTagNames = c.Settings.UpperNames;
        AppSettings.UseDoctype = c.Settings.UseDoctype;
        AppSettings.HTMLSpec = QString::fromUtf8(c.Settings.Spec);
        // The row is const and remove() changes a string in place, hence the copy.
        TChildForm* f = OpenMarked(QString::fromUtf8(c.File), QString(c.Before).remove(u'\r'));
        c.Run(*Authoring);
        // EXPECT and not ASSERT, so that one failing row does not keep the rest from running.
        // After is compared as written, so its line breaks must be bare LF.
        EXPECT_EQ(Marked(f), c.After.toStdString());
        // Called once on purpose: an operation that made its change in two undo steps would leave
        // half of it here and fail the next check.
        f->Editor()->Undo();
        // Only the text is compared, without caret or selection. For rows that change nothing, it
        // also requires that undo leave the opened text alone.
        EXPECT_EQ(TextOf(f), Plain(c.Before).remove(u'\r'));
        CloseAll();
    }
}

// Without a document every operation does nothing, and nothing fails.
TEST_F(HtmlEditing, WithoutADocumentNothingHappens) {
    Authoring->SetDoctype(QStringLiteral("<!DOCTYPE html>"));
    Authoring->SetCharset(QStringLiteral("utf-8"));
    Authoring->InsertIntoHead(QStringLiteral("<base>"), QString());
    Authoring->ApplyTagAttributes(QStringLiteral("<p id=\"a\">"), QString(), true);
    Authoring->ApplyTagAttributesAndContent(QStringLiteral("<p>"), QString(), QStringLiteral("x"));
    Authoring->WrapLinesInList(QStringLiteral("<ul>"), QStringLiteral("<li>"),
                               QStringLiteral("</li>"), QStringLiteral("</ul>"));
    // The calls return nothing to check, so the test rests on their coming back without a crash
    // and on none of them having opened a document.
    EXPECT_EQ(GetActiveEditor(), nullptr);
}

// A new DOCTYPE tells the program, which reloads what follows the document's specification.
TEST_F(HtmlEditing, ANewDoctypeIsAnnounced) {
    int told = 0;
    QString spec;
    Authoring->OnDoctypeChanged = [&] {
        ++told;
        // Read inside the callback, so the check on spec holds only if the new declaration is
        // already in the document when the callback runs.
        spec = GetDocumentDoctype();
    };
    OpenMarked(QStringLiteral("a.html"), QStringLiteral("<!DOCTYPE html>\n<p>|</p>"));
    Authoring->SetDoctype(XhtmlDoctype);
    // Exactly one call is expected for one replacement; opening the document comes after the
    // callback is set and must not count either.
    EXPECT_EQ(told, 1);
    // The page started as HTML 5, so this and the two checks below fail if an answer from the old
    // declaration is still in use.
    EXPECT_EQ(spec, QStringLiteral("XHTML 1.0"));
    EXPECT_FALSE(IsHtml5Doctype());
    EXPECT_TRUE(UseXhtmlSyntax());
}

// The commands reach the tools: the Doctype and Encoding lists and the dialogs' answers.
TEST_F(HtmlEditing, TheToolsProvideTheMarkupFeatures) {
    EXPECT_TRUE(MarkupAuthoring().Provides(TServiceFeature::MarkupTools));
    EXPECT_TRUE(MarkupAuthoring().Provides(TServiceFeature::CssRules));
    EXPECT_TRUE(MarkupAuthoring().Provides(TServiceFeature::TagDialogs));
}

// What the edits write is markup the outside parsers accept: Tidy finds no error or warning
// that the page did not have before, and html5lib reads each attribute back as it was set,
// quotes included.
TEST_F(HtmlEditing, WrittenMarkupParsesBackAsSet) {
    QString tidy, python;
    // MissingOracle fills in both program paths and returns a text when something is lacking. The
    // test is then reported as skipped with that text, not as failed.
    if (const QString missing = MissingOracle(tidy, python); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // The directory and the pages written into it are deleted when this object goes out of scope,
    // also when an ASSERT leaves the test early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Case {
        const char* Title;
        QString Before;
        std::function<void(TAuthoringTools&)> Run;
        const char* Tag;
        // One name=value line per attribute, then a line with -- for each element. A leftover
        // second meta would add another block and fail the comparison.
        const char* Attributes; // html5lib's reading of the elements named Tag afterwards
    };
    // The caret stands inside the <p> tag, which the attribute case needs, and outside the head,
    // so the charset and link cases have to find </head> themselves.
    const QString page5 = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                         "  <title>t</title>\n</head>\n<body>\n"
                                         "<p id=\"p1\"|>text</p>\n</body>\n</html>");
    // Differs from page5 mainly in its declaration, which is why the charset call is expected to
    // write an http-equiv tag here.
    const QString page4 =
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                       "\"http://www.w3.org/TR/html4/strict.dtd\">\n<html>\n<head>\n"
                       "  <title>t</title>\n</head>\n<body>\n<p>|text</p>\n</body>\n</html>");
    // The title value shows the round trip: it is given in single quotes, its inner double quotes
    // are written as &quot;, and the parser must return them as plain quotes. For the list only
    // the attributes of ul are read back; its items are checked by Tidy alone.
    const Case cases[] = {
        {"HTML 5 charset", page5, Charset("utf-8"), "meta", "charset=utf-8\n--\n"},
        {"HTML 4.01 content type", page4, Charset("iso-8859-1"), "meta",
         "http-equiv=content-type\ncontent=text/html; charset=iso-8859-1\n--\n"},
        {"attributes with quotes, ampersands and brackets", page5,
         Apply("<p class=\"a b\" title='say \"hi\" & <go>' data-x=\"\">", "<p id=\"\">"), "p",
         // (An empty value adds no attribute the tag lacks: a dialog closed unchanged.)
         "class=a b\ntitle=say \"hi\" & <go>\n--\n"},
        {"a link into the head", page5, IntoHead("<link rel=\"stylesheet\" href=\"a b.css\">"),
         "link", "rel=stylesheet\nhref=a b.css\n--\n"},
        {"a list from lines",
         QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title>"
                        "</head>\n<body>\n«one\ntwo»\n</body></html>"),
         WrapList("<ul class=\"l\">", "  <li>", "</li>", "</ul>"), "ul", "class=l\n--\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        AppSettings.UpperCaseTags = false;
        TChildForm* f = OpenMarked(QStringLiteral("p.html"), c.Before);
        // The number keeps the pairs of different cases apart: before0.html and after0.html, then
        // before1.html and after1.html.
        const QString before = dir.filePath(QStringLiteral("before%1.html").arg(n));
        const QString after = dir.filePath(QStringLiteral("after%1.html").arg(n));
        ++n;
        // Must be written before Run, as it is the baseline. It is taken from the editor, so the
        // caret and selection marks are not in the file.
        ASSERT_TRUE(WriteUtf8(before, TextOf(f)));
        c.Run(*Authoring);
        ASSERT_TRUE(WriteUtf8(after, TextOf(f)));
        // The pages may draw messages of their own, so these are collected first and only texts
        // not among them count as failures below. A message that disappears after the edit is
        // accepted.
        const QSet<QString> old = TidyMessages(tidy, before);
        for (const QString& message : TidyMessages(tidy, after))
            EXPECT_TRUE(old.contains(message)) << "new from tidy: " << message.toStdString();
        // Compared whole, so a missing, extra or reordered attribute fails as well as a wrong
        // value.
        EXPECT_EQ(Html5libAttributes(python, after, QString::fromUtf8(c.Tag)).toStdString(),
                  c.Attributes);
        CloseAll();
    }
}

} // namespace
