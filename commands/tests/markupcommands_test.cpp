// The markup text commands over real documents: insertions and wrappings in HTML, XHTML and
// Markdown, the tag commands, entities by the shipped table, line breaks, stamps, the style
// block and its move into a real style sheet, and the document tools they start.
#include "commands/markupcommands.h"
#include "commands/tests/textcommandtesting.h"
#include "foundation/messagetexts.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QLocale>

namespace {

class MarkupCommands : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        Connected = ConnectMarkupCommands(*Actions, *Window);
    }
    void TearDown() override {
        OnStampClock = nullptr;
        TextCommandTest::TearDown();
    }
    QStringList Connected;
};

const QString XhtmlDoctype =
    QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                   "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n");
const QString Html4Doctype = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                                            "\"http://www.w3.org/TR/html4/strict.dtd\">\n");

// Insertions and wrappings by document type, doctype and settings.
TEST_F(MarkupCommands, InsertionsAndWrappings) {
    struct Case {
        const char* Command;
        const char* Name;
        QString Prefix; // a doctype line
        bool Spaces;
        const char* Document;
        const char* After;
        const char* Calls;
    };
    const Case cases[] = {
        {"ActHTMLBreak", "a.htm", {}, false, "<p>a|b</p>", "<p>a<br>|b</p>", "InsertMarkup(<br>)"},
        {"ActHTMLBreak", "a.htm", XhtmlDoctype, false, "<p>a|b</p>", "<p>a<br />|b</p>",
         "InsertMarkup(<br />)"},
        {"ActHTMLBreak",
         "a.svg",
         {},
         false,
         "<svg>|</svg>",
         "<svg><br />|</svg>",
         "InsertMarkup(<br />)"},
        {"ActHTMLSpace", "a.htm", {}, false, "a|b", "a&nbsp;|b", "InsertMarkup(&nbsp;)"},
        {"ActHTMLParagraph",
         "a.htm",
         {},
         false,
         "«text»",
         "<p>«|text»</p>",
         "SurroundWithMarkup(<p>|</p>)"},
        // without a selection: an empty pair at the caret
        {"ActHTMLParagraph",
         "a.htm",
         {},
         false,
         "x|y",
         "x<p>|</p>y",
         "SurroundWithMarkup(<p>|</p>)"},
        {"ActHTMLRow",
         "a.htm",
         {},
         false,
         "«c»",
         "<tr>«|c»</tr>",
         "SurroundWithMarkup(<tr>|</tr>)"},
        {"ActHTMLCellTd",
         "a.htm",
         {},
         false,
         "«c»",
         "<td>«|c»</td>",
         "SurroundWithMarkup(<td>|</td>)"},
        {"ActHTMLSupScr",
         "a.htm",
         {},
         false,
         "x«2»",
         "x<sup>«|2»</sup>",
         "SurroundWithMarkup(<sup>|</sup>)"},
        {"ActHTMLSubScr",
         "a.htm",
         {},
         false,
         "H«2»O",
         "H<sub>«|2»</sub>O",
         "SurroundWithMarkup(<sub>|</sub>)"},
        {"ActHTMLNoframes",
         "a.htm",
         {},
         false,
         "<body>|</body>",
         "<body><noframes>|</noframes></body>",
         "SurroundWithMarkup(<noframes>|</noframes>)"},
        // HTML 5 has no big and small elements: a styled span instead
        {"ActHTMLBig", "a.htm", {}, false, "«t»", "«|t»", "WrapInStyledSpan(font-size|larger)"},
        {"ActHTMLSmall", "a.htm", {}, false, "«t»", "«|t»", "WrapInStyledSpan(font-size|smaller)"},
        {"ActHTMLBig", "a.htm", Html4Doctype, false, "«t»", "<big>«|t»</big>",
         "SurroundWithMarkup(<big>|</big>)"},
        {"ActHTMLSmall", "a.htm", XhtmlDoctype, false, "«t»", "<small>«|t»</small>",
         "SurroundWithMarkup(<small>|</small>)"},
        // headings: "#" marks in Markdown
        {"ActH3", "a.md", {}, false, "«Title»", "### «|Title»", "SurroundWithMarkup(### |)"},
        {"ActH1", "a.md", {}, false, "|Title", "# |Title", "SurroundWithMarkup(# |)"},
        {"ActH3",
         "a.htm",
         {},
         false,
         "«Title»",
         "<h3>«|Title»</h3>",
         "SurroundWithMarkup(<h3>|</h3>)"},
        {"ActH6", "a.php", {}, false, "«T»", "<h6>«|T»</h6>", "SurroundWithMarkup(<h6>|</h6>)"},
        // lists: item prefixes in Markdown, items indented by the settings otherwise
        {"ActHTMLUList", "a.md", {}, false, "«a\nb\nc»", "«|a\nb\nc»", "WrapLinesInList(|- ||)"},
        {"ActHTMLOList", "a.md", {}, false, "«a»", "«|a»", "WrapLinesInList(|1. ||)"},
        {"ActHTMLUList",
         "a.htm",
         {},
         false,
         "«a»",
         "«|a»",
         "WrapLinesInList(<ul>|\\t<li>|</li>|</ul>)"},
        {"ActHTMLOList",
         "a.htm",
         {},
         true,
         "«a»",
         "«|a»",
         "WrapLinesInList(<ol>|  <li>|</li>|</ol>)"},
        // the style block goes into the head; in XHTML inside a CDATA section
        {"ActHTMLStyle",
         "a.htm",
         {},
         false,
         "|",
         "|",
         "InsertIntoHead(<style type=\"text/css\">\\n|\\n</style>)"},
        {"ActHTMLStyle", "a.htm", XhtmlDoctype, false, "<p>|</p>", "<p>|</p>",
         "InsertIntoHead(<style type=\"text/css\">\\n/*<![CDATA[*/\\n|\\n/*]]>*/\\n</style>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Name + " " + c.Document);
        AppSettings.TabsToSpaces = c.Spaces;
        AppSettings.BlockIndent = 2;
        TChildForm* f = OpenMarked(QLatin1String(c.Name), c.Prefix + QString::fromUtf8(c.Document));
        Fake->Calls.clear();
        Run(c.Command);
        std::string after = Marked(f);
        after.erase(0, c.Prefix.toStdString().size());
        EXPECT_EQ(after, c.After);
        EXPECT_EQ(Calls(), c.Calls);
        CloseAll();
    }
}

TEST_F(MarkupCommands, TagSelectionDeletionAndCase) {
    const struct {
        const char* Command;
        const char* Name;
        const char* Document;
        const char* After;
    } cases[] = {
        {"ActSelectTag", "a.htm", "<p>x<b cl|ass=\"y\">z</b></p>",
         "<p>x«|<b class=\"y\">»z</b></p>"},
        {"ActSelectContent", "a.htm", "<div><p|>x<p>y</p></p></div>",
         "<div><p>«|x<p>y</p>»</p></div>"},
        {"ActSelectTagBlock", "a.htm", "<div><p|>x</p></div>", "<div>«|<p>x</p>»</div>"},
        {"ActDeleteTag", "a.htm", "<p>x<b|r>y</p>", "<p>x|y</p>"},
        {"ActUpperTag", "a.htm", "«<a href=\"x\">y</a>»", "«<A HREF=\"x\">y</A>|»"},
        {"ActUpperTagName", "a.htm", "«<a href=\"x\">y</a>»", "«<A href=\"x\">y</A>|»"},
        {"ActLowerTag", "a.php", "«<A HREF=\"X\">Y</A>»", "«<a href=\"X\">Y</a>|»"},
        {"ActLowerTagName", "a.htm", "«<A HREF=\"X\">»", "«<a HREF=\"X\">|»"},
        // tags are a markup document's: a style sheet keeps its text
        {"ActUpperTag", "a.css", "«<a>»", "«|<a>»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Document);
        TChildForm* f = OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Run(c.Command);
        EXPECT_EQ(Marked(f), c.After);
        CloseAll();
    }
}

// The program's own attribute edit of the tag at the caret (what the authoring base does until
// the HTML tools install theirs): replaced, added before the tag's end, removed with its blanks,
// kept empty on request, the tag renamed; the new value selected.
TEST_F(MarkupCommands, BaseSetsTheTagAttribute) {
    const struct {
        const char* Document;
        const char* Name;
        const char* Value;
        int Flags;
        bool Upper;
        bool Result;
        const char* After;
    } cases[] = {
        {"<img sr|c=\"a.png\">", "src", "b.png", 0, false, true, "<img src=\"«|b.png»\">"},
        {"<img src=a.png |>", "SRC", "b", 0, false, true, "<img src=\"«|b»\" >"},
        {"<b|r>", "class", "x", 0, false, true, "<br class=\"«|x»\">"},
        {"<b|r/>", "class", "x", 0, false, true, "<br class=\"«|x»\"/>"},
        {"<b|r />", "class", "x", 0, false, true, "<br class=\"«|x»\" />"},
        {"<a| title=\"t\">", "title", "say \"hi\"", 0, false, true,
         "<a title=\"«|say &quot;hi&quot;»\">"},
        {"<a| id=\"i\"  title=\"t\">", "title", "", 0, false, true, "<a id=\"i\"|>"},
        {"<a| id=\"i\">", "title", "", 0, false, true, "<a| id=\"i\">"},
        {"<a| id=\"i\">", "title", "", tafKeepEmpty, false, true, "<a id=\"i\" title=\"|\">"},
        {"<a| id=\"i\">", "alt", "x", 0, true, true, "<a id=\"i\" ALT=\"«|x»\">"},
        {"<a| id=\"i\">", "", "b", tafRenameTag, false, true, "<«|b» id=\"i\">"},
        {"<p>te|xt</p>", "id", "x", 0, false, false, "<p>te|xt</p>"},
        {"<p|", "id", "x", 0, false, false, "<p|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Document);
        AppSettings.UpperCaseTags = c.Upper;
        AppSettings.UpperCaseTagNames = false;
        TChildForm* f = OpenMarked(QStringLiteral("a.htm"), QString::fromUtf8(c.Document));
        TMarkupAuthoring base;
        EXPECT_EQ(
            base.SetTagAttribute(QString::fromUtf8(c.Name), QString::fromUtf8(c.Value), c.Flags),
            c.Result);
        EXPECT_EQ(Marked(f), c.After);
        // One undo step.
        f->Editor()->Undo();
        EXPECT_EQ(f->Editor()->Lines().Text().trimmed().toStdString(),
                  QString::fromUtf8(c.Document).remove(u'|').toStdString());
        CloseAll();
    }
}

// The entity table: writing applies its lines in file order, each to the whole text, so an "&"
// after the others turns the "&" of the entities written before it into "&amp;" too; reading
// reads each entity once and never what it put in.
TEST_F(MarkupCommands, EntitiesByTheTable) {
    const QString table = Box.Path(QStringLiteral("entities.ini"));
    // "&" after the others and "&amp;" before "&lt;".
    WriteFile(table, "[Replacement]\r\n169=&copy;\r\n38=&amp;\r\n60=&lt;\r\nx=&zero;\r\n"
                     "[General]\r\n169=&copy;|Copyright\r\n");
    const struct {
        const char* Text;
        bool FromEntities;
        const char* Expected;
    } cases[] = {
        {"\xC2\xA9 & <", false, "&amp;copy; &amp; &lt;"},
        {"&copy; &amp;lt; &lt;", true, "\xC2\xA9 &lt; <"},
        {"&amp;amp;", true, "&amp;"},
        {"no entities", false, "no entities"},
        {"", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ConvertHTMLEntities(QString::fromUtf8(c.Text), c.FromEntities, table).toStdString(),
            c.Expected)
            << c.Text;
    // An invalid code stands for the character 0.
    EXPECT_EQ(ConvertHTMLEntities(QStringLiteral("&zero;"), true, table), QString(QChar(0)));
    EXPECT_EQ(
        ConvertHTMLEntities(QStringLiteral("\xA9"), false, Box.Path(QStringLiteral("none.ini"))),
        QStringLiteral("\xA9"));

    // The shipped table ("&" first): there and back again for text without entities of its own;
    // the markup characters stay as they are.
    const QString sample = QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\x93 \xC2\xA9 2025 \xE2\x82\xAC"
                                             "5 a<b & \"c\"");
    const QString coded = ConvertHTMLEntities(sample, false);
    EXPECT_EQ(coded.toStdString(), "Caf&eacute; &ndash; &copy; 2025 &euro;5 a<b &amp; \"c\"");
    EXPECT_EQ(ConvertHTMLEntities(coded, true), sample);
}

TEST_F(MarkupCommands, EntityCommandsReplaceTheSelection) {
    TChildForm* f =
        OpenMarked(QStringLiteral("a.htm"), QString::fromUtf8("<p>«Caf\xC3\xA9 \xC2\xA9»</p>"));
    Run("ActCharsToEntities");
    EXPECT_EQ(Marked(f), "<p>«Caf&eacute; &copy;|»</p>");
    Run("ActEntitiesToChars");
    EXPECT_EQ(Marked(f), "<p>«Caf\xC3\xA9 \xC2\xA9|»</p>");
    // Nothing selected: nothing to convert.
    f->Editor()->SetSelStart(0);
    Run("ActCharsToEntities");
    EXPECT_EQ(Marked(f), "|<p>Caf\xC3\xA9 \xC2\xA9</p>");
}

TEST_F(MarkupCommands, LineBreakTags) {
    const struct {
        QString Prefix;
        const char* Document;
        const char* After;
    } cases[] = {
        {{}, "«one\ntwo\nthree»", "«one<br>\ntwo<br>\nthree|»"},
        {XhtmlDoctype, "«one\ntwo»", "«one<br />\ntwo|»"},
        // a selection without a line break changes nothing
        {{}, "«one two»", "«|one two»"},
    };
    for (const auto& c : cases) {
        TChildForm* f =
            OpenMarked(QStringLiteral("a.htm"), c.Prefix + QString::fromUtf8(c.Document));
        Run("ActAddLineBreaks");
        std::string after = Marked(f);
        after.erase(0, c.Prefix.toStdString().size());
        EXPECT_EQ(after, c.After);
        CloseAll();
    }
}

TEST_F(MarkupCommands, DateAndTimeStamps) {
    const QDateTime now(QDate(2025, 3, 9), QTime(14, 5));
    OnStampClock = [now] { return now; };
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QString time = locale.toString(now.time(), QLocale::ShortFormat);
    TChildForm* f = OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    Run("ActHTMLDateStamp");
    EXPECT_EQ(Marked(f), ("<p><!--%DateStamp%-->" + date + "<!---->|</p>").toStdString());
    f->Editor()->SetSelStart(3);
    Run("ActHTMLTimeStamp");
    EXPECT_EQ(f->Editor()->Lines().Get(0), QStringLiteral("<p><!--%TimeStamp%-->") + date + u' ' +
                                               time + QStringLiteral("<!----><!--%DateStamp%-->") +
                                               date + QStringLiteral("<!----></p>"));
}

// Two style elements move into one real style sheet; one link takes their place.
TEST_F(MarkupCommands, ConvertStyleBlocksWritesTheSheetAndLinksIt) {
    AppSettings.DefaultEncoding = 2; // UTF-8 without mark
    AppSettings.TextFormat = 1;
    const QString page = QStringLiteral(
        "<html><head>\n<style type=\"text/css\">\n<!--\np { color: red; }\n-->\n</style>\n"
        "<title>t</title>\n<STYLE>/*<![CDATA[*/ h1 { margin: 0 } /*]]>*/</STYLE>\n</head>"
        "<body>|<p>\u00e9</p></body></html>");
    TChildForm* f = OpenMarked(QStringLiteral("site/page.htm"), page);
    const QString sheet = Box.Path(QStringLiteral("docs/site/css/site.css"));
    QDir().mkpath(QFileInfo(sheet).path());
    SaveAnswers << sheet;
    Run("ActHTMLConvertStyle");
    EXPECT_EQ(Asked.value(0).toStdString(),
              ("save Cascading Style Sheets (*.css)|*.css|All Files (*.*)|*.* in " +
               Box.Path(QStringLiteral("docs/site/")) + " .CSS")
                  .toStdString());
    EXPECT_EQ(ReadFile(sheet).toStdString(), "\np { color: red; }\nh1 { margin: 0 }\n");
    EXPECT_EQ(Marked(f),
              "|<html><head>\n<title>t</title>\n</head><body><p>\u00e9</p></body></html>");
    EXPECT_EQ(Calls(), "InsertIntoHead(<link rel=\"stylesheet\" href=\"css/site.css\" "
                       "type=\"text/css\">|)");
    // One undo step brings the elements back.
    f->Editor()->Undo();
    EXPECT_TRUE(f->Editor()->Lines().Text().contains(QLatin1String("<STYLE>")));
    EXPECT_TRUE(f->Editor()->Lines().Text().contains(QLatin1String("<style type")));
}

TEST_F(MarkupCommands, ConvertStyleBlocksRefusals) {
    // Only a comment in the style element: nothing to move.
    TChildForm* f =
        OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<style><!-- --></style><p>|x</p>"));
    Run("ActHTMLConvertStyle");
    EXPECT_EQ(Asked, QStringList{strNoStyleBlocks});
    EXPECT_EQ(Marked(f), "<style><!-- --></style><p>|x</p>");
    CloseAll();

    // An untitled page saved on the way; then the sheet cannot be written: the page stays.
    Asked.clear();
    QDir().mkpath(Box.Path(QStringLiteral("docs")));
    TChildForm* u = NewDocument(QStringLiteral("*.htm"), QString(), false);
    ChildFormManager->SetActiveChild(u);
    LoadMarked(*u->Editor(), QStringLiteral("<style>p{}</style>|"));
    Answers << QMessageBox::Ok;
    SaveAsNames << Box.Path(QStringLiteral("docs/new.htm"));
    SaveAnswers << Box.Path(QStringLiteral("docs/missing/folder/x.css"));
    Run("ActHTMLConvertStyle");
    EXPECT_EQ(u->FName, Box.Path(QStringLiteral("docs/new.htm")));
    EXPECT_EQ(Marked(u), "<style>p{}</style>|");
    EXPECT_TRUE(Fake->Calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Box.Path(QStringLiteral("docs/missing/folder/x.css"))));

    // An unclosed style element is neither moved nor cut off with the rest of the page.
    CloseAll();
    Asked.clear();
    f = OpenMarked(QStringLiteral("b.htm"),
                   QStringLiteral("<style>a{}</style>\n<p>|x</p>\n<style>b{}\n<p>y</p>"));
    SaveAnswers << Box.Path(QStringLiteral("docs/b.css"));
    Run("ActHTMLConvertStyle");
    EXPECT_EQ(ReadFile(Box.Path(QStringLiteral("docs/b.css"))).toStdString(), "\na{}\n");
    EXPECT_EQ(Marked(f), "|<p>x</p>\n<style>b{}\n<p>y</p>");
}

TEST_F(MarkupCommands, DocumentToolsAndTheReference) {
    QStringList opened;
    SetDesktopUrlOpener([&](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    Tools->ValidatorTempFile = Box.Path(QStringLiteral("validator.htm"));
    Run("ActHTMLW3Valid");
    EXPECT_TRUE(Window->TempFilesToDelete.contains(Box.Path(QStringLiteral("validator.htm"))));
    Run("ActHTMLChar");
    Run("ActHTMLRef");
    EXPECT_EQ(opened, QStringList{QStringLiteral(
                          "https://developer.mozilla.org/en-US/docs/Web/HTML/Reference")});
    Tools->WizardResult = true;
    Tools->WizardText = QStringLiteral("<html></html>");
    Run("ActHTMLNewDoc");
    TChildForm* f = ChildFormManager->ActiveChild();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FName, QStringLiteral("*.htm"));
    EXPECT_TRUE(f->Editor()->Modified());
    Run("ActHTMLFormatter");
    EXPECT_EQ(Tools->Calls.join(u' ').toStdString(),
              "ShowHtmlValidator() ShowSpecialCharacters() ExecNewHTMLDocument() FormatHtml(1)");
    SetDesktopUrlOpener(nullptr);
}

} // namespace
