// The tag dialog commands over real documents, with the authoring tools recorded: when a
// command edits the tag at the caret and what it hands over, the bare elements of Shift, and
// what each command makes of the dialog's answer.
#include "commands/tagcommands.h"
#include "commands/tests/textcommandtesting.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

namespace {

// The fixture for the tests that run commands on a document. OpenMarked opens a text in which "|"
// is the caret and a pair of angle quotes the selection, Run executes a command by name, and
// Marked gives the text back with the same marks. Calls to the authoring tools are recorded in
// Fake->Calls, and Calls() joins them for comparison.
class TagCommands : public TextCommandTest {
protected:
    // The base class has to be set up first, as connecting needs its Actions and Window.
    void SetUp() override {
        TextCommandTest::SetUp();
        Connected = ConnectTagCommands(*Actions, *Window);
    }
    QStringList Connected;
};

// Put before a document to make it XHTML. It ends in a line break, so the document proper starts
// on a line of its own.
const char* const XhtmlDoctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                                 "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";

// Looks up each name in the list that ConnectTagCommands returns. Further names in that list do
// not fail the test.
TEST_F(TagCommands, EveryCommandIsConnected) {
    for (const char* name :
         {"ActHTMLLink",       "ActHTMLImage",    "ActHTMLLine",         "ActHTMLList",
          "ActHTMLTable",      "ActHTMLCell",     "ActHTMLForm",         "ActHTMLTextBox",
          "ActHTMLTextArea",   "ActHTMLCheckBox", "ActHTMLRadioButt",    "ActHTMLListBox",
          "ActHTMLButton",     "ActHTMLFmImage",  "ActHTMLHidden",       "ActHTMLFrameset",
          "ActHTMLFrame",      "ActHTMLBase",     "ActHTMLIFrame",       "ActHTMLUserMetaVar",
          "ActHTMLSysMetaVar", "ActHTMLMetaRef",  "ActHTMLMetaViewport", "ActHTMLSSLink",
          "ActCSSParagraph"})
        EXPECT_TRUE(Connected.contains(QLatin1String(name))) << name;
}

// Shift inserts the bare element, in the document's syntax and the settings' tag case and
// indentation, without a dialog.
TEST_F(TagCommands, ShiftInsertsTheBareElement) {
    // After is the document with its marks once the command has run, and Calls is what was
    // recorded, with line breaks and tabs written as "\n" and "\t".
    struct Case {
        const char* Command;
        const char* Document;
        bool Xhtml;
        bool Spaces;
        bool UpperTags;
        const char* After;
        const char* Calls;
    };
    // The commands pass tags on in lower case: with UpperTags the call still says "<hr>" while the
    // document gets "<HR>", so the case is applied on insertion. InsertIntoHead is recorded
    // without changing the document, which is why After equals Document in those cases.
    // Indentation is already part of the text handed over: two blanks per level with Spaces,
    // otherwise one tab.
    const Case cases[] = {
        {"ActHTMLLink", "<p>«word»</p>", false, false, false, "<p><a href=\"\">«|word»</a></p>",
         "SurroundWithMarkup(<a href=\"\">|</a>)"},
        {"ActHTMLImage", "<p>|</p>", false, false, false, "<p><img src=\"\">|</p>",
         "InsertMarkup(<img src=\"\">)"},
        {"ActHTMLImage", "<p>|</p>", true, false, false, "<p><img src=\"\" />|</p>",
         "InsertMarkup(<img src=\"\" />)"},
        {"ActHTMLLine", "<p>|</p>", false, false, true, "<p><HR>|</p>", "InsertMarkup(<hr>)"},
        {"ActHTMLCheckBox", "<p>|</p>", true, false, false,
         "<p><input type=\"checkbox\" name=\"\" />|</p>",
         "InsertMarkup(<input type=\"checkbox\" name=\"\" />)"},
        {"ActHTMLCell", "«x»", false, false, false, "<td>«|x»</td>",
         "SurroundWithMarkup(<td>|</td>)"},
        {"ActHTMLTable", "|\n", false, true, false,
         "<table>\n  <tr>\n    <td>|</td>\n  </tr>\n</table>",
         "SurroundWithMarkup(<table>\\n  <tr>\\n    <td>|</td>\\n  </tr>\\n</table>)"},
        {"ActHTMLTable", "|\n", false, false, false,
         "<table>\n\t<tr>\n\t\t<td>|</td>\n\t</tr>\n</table>",
         "SurroundWithMarkup(<table>\\n\\t<tr>\\n\\t\\t<td>|</td>\\n\\t</tr>\\n</table>)"},
        {"ActHTMLForm", "|\n", false, false, false, "<form action=\"\">\n|\n</form>",
         "SurroundWithMarkup(<form action=\"\">\\n|\\n</form>)"},
        // into the head
        {"ActHTMLBase", "<body>|</body>", false, false, false, "<body>|</body>",
         "InsertIntoHead(<base href=\"\">|)"},
        {"ActHTMLMetaRef", "<body>|</body>", true, false, false, "<body>|</body>",
         "InsertIntoHead(<meta http-equiv=\"refresh\" content=\"5\" />|)"},
        {"ActHTMLMetaViewport", "<body>|</body>", false, false, false, "<body>|</body>",
         "InsertIntoHead(<meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1.0, maximum-scale=1.0\">|)"},
        {"ActHTMLSSLink", "<body>|</body>", true, false, false, "<body>|</body>",
         "InsertIntoHead(<link rel=\"stylesheet\" type=\"text/css\" href=\"\" />|)"},
        // no bare form: the dialog runs
        {"ActHTMLList", "<body>|</body>", false, false, false, "<body>|</body>",
         "ShowTagDialog(List|0|)"},
        {"ActHTMLIFrame", "<body>|</body>", false, false, false, "<body>|</body>",
         "ShowTagDialog(Iframe|0|)"},
    };
    Shift = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " " + c.Document);
        // The settings are global and would carry over from the previous case, so each case sets
        // all of them.
        AppSettings.TabsToSpaces = c.Spaces;
        AppSettings.BlockIndent = 2;
        AppSettings.UpperCaseTags = c.UpperTags;
        const QString prefix = c.Xhtml ? QLatin1String(XhtmlDoctype) : QString();
        TChildForm* f =
            OpenMarked(QStringLiteral("page.htm"), prefix + QString::fromUtf8(c.Document));
        // Only what the command itself calls shall be compared, so anything recorded before is
        // dropped.
        Fake->Calls.clear();
        Run(c.Command);
        // Marked returns the whole document, doctype included. The prefix is cut off by its length
        // in bytes, as the marked text is a byte string too.
        std::string after = Marked(f);
        if (c.Xhtml)
            after.erase(0, prefix.toStdString().size());
        EXPECT_EQ(after, c.After);
        EXPECT_EQ(Calls(), c.Calls);
        // The command has changed the text; the document is marked as unmodified before it is
        // closed.
        f->Editor()->SetModified(false);
        CloseAll();
    }
    // AppSettings outlives this test, so the upper case must not stay on for the next one.
    AppSettings.UpperCaseTags = false;
}

// With the caret in a tag of its kind a command asks its dialog to edit it, handing over the
// tag's attributes; in any other tag it inserts.
TEST_F(TagCommands, EditOrInsertByTheTagAtTheCaret) {
    // The second part of a recorded call is "edit" for the tag at the caret and "0" for a new one;
    // the third lists the attributes, one "name=value" per line. Names and types match without
    // regard to letter case, yet values are passed on as written: "SUBMIT" selects the button
    // dialog and arrives there as "SUBMIT". An input without a type counts as a text box.
    const struct {
        const char* Command;
        const char* Document;
        const char* Calls;
    } cases[] = {
        {"ActHTMLLine", "<h|r class=\"x\">", "ShowTagDialog(Line|edit|class=x\\n)"},
        {"ActHTMLLine", "<p |class=\"x\">", "ShowTagDialog(Line|0|)"},
        {"ActHTMLTextBox", "<input type=\"email\" |name=\"q\">",
         "ShowTagDialog(TextBox|edit|type=email\\nname=q\\n)"},
        {"ActHTMLTextBox", "<input |name=\"q\">", "ShowTagDialog(TextBox|edit|name=q\\n)"},
        // a number field is one of the dialog's types: it is edited
        {"ActHTMLTextBox", "<input type=\"number\" na|me=\"q\">",
         "ShowTagDialog(TextBox|edit|type=number\\nname=q\\n)"},
        // a colour field is not: a new text box is made
        {"ActHTMLTextBox", "<input type=\"color\" na|me=\"q\">", "ShowTagDialog(TextBox|0|)"},
        {"ActHTMLButton", "<input type=\"SUBMIT\"| value=\"Go\">",
         "ShowTagDialog(Button|edit|type=SUBMIT\\nvalue=Go\\n)"},
        {"ActHTMLCheckBox", "<input type=\"radio\"| name=\"r\">", "ShowTagDialog(CheckBox|0|)"},
        {"ActHTMLRadioButt", "<input type=\"radio\"| name=\"r\">",
         "ShowTagDialog(RadioButton|edit|type=radio\\nname=r\\n)"},
        {"ActHTMLForm", "<FORM act|ion=\"a.php\">", "ShowTagDialog(Form|edit|action=a.php\\n)"},
        {"ActHTMLIFrame", "<iframe |src=\"x.htm\">", "ShowTagDialog(Iframe|edit|src=x.htm\\n)"},
        // commands without an edit case always insert
        {"ActHTMLFrame", "<frame |src=\"x.htm\">", "ShowTagDialog(Frame|0|)"},
        {"ActHTMLFrameset", "<frameset |rows=\"*\">", "ShowTagDialog(Frameset|0|)"},
        // outside any tag
        {"ActHTMLTable", "<p>a|b</p>", "ShowTagDialog(Table|0|)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Document);
        OpenMarked(QStringLiteral("page.htm"), QString::fromUtf8(c.Document));
        Fake->Calls.clear();
        Run(c.Command);
        EXPECT_EQ(Calls(), c.Calls);
        CloseAll();
    }
}

// "Edit this HTML Tag" and the input commands agree on every input type: the editor it picks is
// the one command that edits the input; a type none edits (color) leaves it without one.
TEST_F(TagCommands, EditThisTagPicksTheCommandThatEditsTheInput) {
    // The commands that may edit an input tag. A new one has to be added here, or the comparison
    // below will not see it.
    const char* const commands[] = {"ActHTMLTextBox", "ActHTMLCheckBox", "ActHTMLRadioButt",
                                    "ActHTMLButton",  "ActHTMLFmImage",  "ActHTMLHidden"};
    // The empty string stands for an input without a type attribute, and "TEL" checks that letter
    // case does not matter.
    for (const char* type :
         {"", "date", "datetime-local", "email", "file", "password", "tel", "text", "time", "TEL",
          "checkbox", "radio", "button", "submit", "reset", "image", "hidden", "number", "color"}) {
        SCOPED_TRACE(type);
        // The empty type gets a tag of its own, because type="" would be a different case from
        // having no such attribute.
        const QString tag = *type ? QStringLiteral("<input type=\"%1\" |name=\"q\">").arg(type)
                                  : QStringLiteral("<input |name=\"q\">");
        OpenMarked(QStringLiteral("page.htm"), tag);
        // InvokeCodeFeatures has to run first: it examines the code at the caret, and
        // ActionRefCommand then names the command it picked, or is empty when there is none.
        Actions->InvokeCodeFeatures(TCodeFeatures(0x2F));
        const QString picked = Actions->ActionRefCommand();
        EXPECT_EQ(Act("ActEditThisTag")->isEnabled(), !picked.isEmpty());
        EXPECT_EQ(picked.isEmpty(), QLatin1String(type) == u"color");
        QStringList editing;
        // Runs all the commands on the same tag and collects those whose dialog was asked to edit.
        // No answer is set, as the tag must stay the same from one command to the next.
        for (const char* command : commands) {
            Fake->Calls.clear();
            Run(command);
            // value(0) gives an empty string if the command recorded nothing, where an index would
            // be out of range.
            if (Fake->Calls.value(0).contains(QLatin1String("|edit|")))
                editing << QLatin1String(command);
        }
        // The lists must be equal, so the test also fails if two commands claim the same type or
        // if one edits a type for which nothing was picked.
        EXPECT_EQ(editing, picked.isEmpty() ? QStringList() : QStringList{picked});
        CloseAll();
    }
}

// An insert answer goes in at the caret, a surround answer round the selection.
TEST_F(TagCommands, InsertAndSurroundAnswers) {
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<p>«go»</p>"));
    // A surround answer has two parts, the text before the selection and the text after it. The
    // selection still covers "go" afterwards.
    AnswerDialog(tdrSurround, QStringLiteral("<a href=\"x.htm\">"), QStringLiteral("</a>"));
    Run("ActHTMLLink");
    EXPECT_EQ(Marked(f), "<p><a href=\"x.htm\">«|go»</a></p>");
    AnswerDialog(tdrInsert, QStringLiteral("<hr>"));
    // This also drops the selection, so the insert answer goes in at the start and leaves the
    // caret behind the new tag.
    f->Editor()->SetSelStart(0);
    Run("ActHTMLLine");
    EXPECT_EQ(Marked(f), "<hr>|<p><a href=\"x.htm\">go</a></p>");
}

TEST(MailLinks, ParametersOfTheOldLinkAreCarriedOver) {
    // The new link is kept as it is, and parameters of the old one are appended in their order
    // unless the new link names them or they are the subject. The first case drops the old subject
    // and adds "&body=Text" and then the "cc" part; without a query in the new link the first one
    // added takes "?" instead. Names match without regard to letter case, so "SUBJECT" is dropped
    // as well.
    const struct {
        const char* New;
        const char* Old;
        const char* Expected;
    } cases[] = {
        // a changed address keeps the body and the copy address
        {"mailto:b@x.org?subject=Hi", "mailto:a@x.org?subject=Hi&body=Text&cc=c@x.org",
         "mailto:b@x.org?subject=Hi&body=Text&cc=c@x.org"},
        // an old link without subject: its body is kept, and "?" starts the new query
        {"mailto:b@x.org", "mailto:a@x.org?body=Text", "mailto:b@x.org?body=Text"},
        {"mailto:b@x.org?subject=New", "mailto:a@x.org?body=Text",
         "mailto:b@x.org?subject=New&body=Text"},
        // the subject is the new link's, also when it has none
        {"mailto:b@x.org", "mailto:a@x.org?subject=Old&cc=c@x.org", "mailto:b@x.org?cc=c@x.org"},
        {"mailto:b@x.org?subject=New", "mailto:a@x.org?SUBJECT=Old", "mailto:b@x.org?subject=New"},
        // what the new link names itself is not doubled
        {"mailto:b@x.org?body=New", "mailto:a@x.org?body=Old&bcc=d@x.org",
         "mailto:b@x.org?body=New&bcc=d@x.org"},
        {"mailto:b@x.org", "mailto:a@x.org", "mailto:b@x.org"},
        // a link that is no longer a mail link takes nothing
        {"https://x.org/", "mailto:a@x.org?body=Text", "https://x.org/"},
        {"mailto:b@x.org", "https://x.org/?body=Text", "mailto:b@x.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergeMailParameters(QLatin1String(c.New), QLatin1String(c.Old)).toStdString(),
                  c.Expected)
            << c.New << " " << c.Old;
}

TEST_F(TagCommands, EditingAMailLinkKeepsItsOtherParameters) {
    OpenMarked(QStringLiteral("page.htm"),
               QStringLiteral("<a hr|ef=\"mailto:a@x.org?body=See%20you\">mail</a>"));
    // The answer to an edit holds the new tag and, as its second part, a text that reaches
    // ApplyTagAttributes unchanged, here "class".
    AnswerDialog(tdrEditTag, QStringLiteral("<a href=\"mailto:b@x.org?subject=Hi\" title=\"t\">"),
                 QStringLiteral("class"));
    Run("ActHTMLLink");
    // The parameters are merged before the tag is applied. The new address already has a query, so
    // the old body is joined with "&", and its "%20" is neither decoded nor encoded again.
    EXPECT_EQ(Calls(), "ShowTagDialog(Link|edit|href=mailto:a@x.org?body=See%20you\\n)\n"
                       "ApplyTagAttributes(<a href=\"mailto:b@x.org?subject=Hi&body=See%20you\" "
                       "title=\"t\">|class|keep)");
    // Any other answer changes nothing.
    Fake->Calls.clear();
    // The dialog is handed the old address again, because ApplyTagAttributes was only recorded and
    // the document still holds the first link.
    AnswerDialog(tdrInsert, QStringLiteral("<a>"));
    Run("ActHTMLLink");
    EXPECT_EQ(Calls(), "ShowTagDialog(Link|edit|href=mailto:a@x.org?body=See%20you\\n)");
}

// An image in a link: the dialog sees the link; clearing its link fields removes the "a" tags,
// and the edit is one undo step.
TEST_F(TagCommands, ImageInALinkAndUnlinking) {
    TChildForm* f = OpenMarked(
        QStringLiteral("page.htm"),
        QStringLiteral("<p><a href=\"big.png\" target=\"_blank\"><img s|rc=\"a.png\"></a></p>"));
    // The last part of the answer describes the link round the image; empty means that there shall
    // be none.
    AnswerDialog(tdrEditTag, QStringLiteral("<img src=\"a.png\">"), QString(), QString());
    Run("ActHTMLImage");
    // The attributes of the link follow those of the image with an "a" before their names, so
    // "href" and "target" become "ahref" and "atarget" and cannot be mixed up with the image's
    // own.
    EXPECT_EQ(Fake->Calls.value(0).toStdString(),
              "ShowTagDialog(Image|edit|src=a.png\\nahref=big.png\\natarget=_blank\\n)");
    EXPECT_EQ(Marked(f), "<p><img s|rc=\"a.png\"></p>");
    // A single undo has to bring back both the opening and the closing tag.
    f->Editor()->Undo();
    // Text() ends each line with "\r\n", the last one included, so the expected text has a line
    // break that the opened document did not have.
    EXPECT_EQ(
        f->Editor()->Lines().Text(),
        QStringLiteral("<p><a href=\"big.png\" target=\"_blank\"><img src=\"a.png\"></a></p>\r\n"));
}

TEST_F(TagCommands, ImageGetsALinkOrItsLinkChanged) {
    TChildForm* f =
        OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<p><img src=\"a.png\"|></p>"));
    // The link part has two lines: the "a" tag and, after the line break, the text that goes with
    // it as the second argument of ApplyTagAttributes. The second line is empty here.
    AnswerDialog(tdrEditTag, QStringLiteral("<img src=\"a.png\">"), QString(),
                 QStringLiteral("<a href=\"big.png\">\r\n"));
    Run("ActHTMLImage");
    EXPECT_EQ(Fake->Calls.value(0).toStdString(), "ShowTagDialog(Image|edit|src=a.png\\n)");
    // An image without a link gets the tag put round it directly. The caret keeps its place inside
    // the image tag although text was inserted before it.
    EXPECT_EQ(Marked(f), "<p><a href=\"big.png\"><img src=\"a.png\"|></a></p>");
    f->Editor()->Undo();
    EXPECT_EQ(f->Editor()->Lines().Text(), QStringLiteral("<p><img src=\"a.png\"></p>\r\n"));

    // A linked image whose link fields changed: the "a" tag takes them.
    CloseAll();
    f = OpenMarked(QStringLiteral("page.htm"),
                   QStringLiteral("<a href=\"x\" target=\"t\"><img |src=\"a.png\"></a>"));
    Fake->Calls.clear();
    AnswerDialog(tdrEditTag, QStringLiteral("<img src=\"b.png\">"), QStringLiteral("alt"),
                 QStringLiteral("<a href=\"y\">\r\ntarget"));
    Run("ActHTMLImage");
    // The image is updated first and the link after it, each by a call of its own. The second line
    // of the link part, "target", goes with the "a" tag, and "alt" with the image.
    EXPECT_EQ(Calls(), "ShowTagDialog(Image|edit|src=a.png\\nahref=x\\natarget=t\\n)\n"
                       "ApplyTagAttributes(<img src=\"b.png\">|alt|keep)\n"
                       "ApplyTagAttributes(<a href=\"y\">|target|keep)");
    // The caret is back in the image tag where it stood.
    EXPECT_EQ(Marked(f), "<a href=\"x\" target=\"t\"><img |src=\"a.png\"></a>");
}

// ul to ol renames both tags of the element, nested lists of the same name counted; one undo.
TEST_F(TagCommands, ListRenamedWithItsClosingTag) {
    const QString doc = QStringLiteral(
        "<ul class=\"a\">\n<li><ul><li>x</li></ul></li>\n<li>y</li>\n</ul>\n<ul><li>z</li></ul>");
    // Position 4 is just behind "<ul ", inside the outer list's tag. The text without the mark is
    // kept for the comparison after the undo.
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), QString(doc).insert(4, u'|'));
    // The last part of the answer is the element name wanted. It alone decides on renaming: the
    // tag in the answer still says "ul".
    AnswerDialog(tdrEditTag, QStringLiteral("<ul class=\"b\">"), QString(), QStringLiteral("ol"));
    Run("ActHTMLList");
    // The entry "#tag#" in front of the attributes tells the dialog which element it is editing,
    // as one dialog serves several list elements.
    EXPECT_EQ(Calls(), "ShowTagDialog(List|edit|#tag#=ul\\nclass=a\\n)\n"
                       "ApplyTagAttributes(<ul class=\"b\">||keep)");
    // The inner "<ul>" raises the depth and its "</ul>" lowers it again, so the closing tag
    // renamed is the one after "y". The inner list and the one that follows keep their names. The
    // class is still "a", since the attribute change is only recorded.
    EXPECT_EQ(Marked(f), "<ol |class=\"a\">\n<li><ul><li>x</li></ul></li>\n<li>y</li>\n</ol>\n"
                         "<ul><li>z</li></ul>");
    f->Editor()->Undo();
    EXPECT_EQ(Marked(f).find("<ol"), std::string::npos);
    EXPECT_EQ(f->Editor()->Lines().Text(),
              QString(doc).replace(u'\n', QLatin1String("\r\n")) + QStringLiteral("\r\n"));

    // The inner list alone; the same name keeps the tags as they are.
    CloseAll();
    // The tags are in upper case here: the pair is found regardless of case, and both names are
    // replaced by the answer's "ol".
    f = OpenMarked(QStringLiteral("page.htm"),
                   QStringLiteral("<ul>\n<li><UL|><li>x</li></UL></li>\n</ul>"));
    AnswerDialog(tdrEditTag, QStringLiteral("<ol>"), QString(), QStringLiteral("ol"));
    Run("ActHTMLList");
    EXPECT_EQ(Marked(f), "<ul>\n<li><ol|><li>x</li></ol></li>\n</ul>");
    // "OL" and "ol" count as the same name, so nothing is replaced, not even the letter case.
    AnswerDialog(tdrEditTag, QStringLiteral("<ol>"), QString(), QStringLiteral("OL"));
    Run("ActHTMLList");
    EXPECT_EQ(Marked(f), "<ul>\n<li><ol|><li>x</li></ol></li>\n</ul>");
}

TEST_F(TagCommands, CellRenamedAndNewListsWrapTheLines) {
    TChildForm* f =
        OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<tr><td| class=\"c\">1</td></tr>"));
    // A table cell uses the same form of answer as a list: the name in the last part turns both
    // "td" tags into "th".
    AnswerDialog(tdrEditTag, QStringLiteral("<td class=\"c\">"), QString(), QStringLiteral("th"));
    Run("ActHTMLCell");
    EXPECT_EQ(Fake->Calls.value(0).toStdString(), "ShowTagDialog(Cell|edit|#tag#=td\\nclass=c\\n)");
    EXPECT_EQ(Marked(f), "<tr><th| class=\"c\">1</th></tr>");

    // Outside a list the answer wraps the selected lines into items.
    AppSettings.TabsToSpaces = false;
    // With tabs as indentation, each item is expected to start with a tab before "<li>". The
    // selection covers two whole lines, and the two parts of the answer become the lines before
    // and after the items.
    OpenMarked(QStringLiteral("list.htm"), QStringLiteral("«one\ntwo»"));
    Fake->Calls.clear();
    AnswerDialog(tdrInsert, QStringLiteral("<ol type=\"a\">"), QStringLiteral("</ol>"));
    Run("ActHTMLList");
    EXPECT_EQ(Calls(), "ShowTagDialog(List|0|)\n"
                       "WrapLinesInList(<ol type=\"a\">|\\t<li>|</li>|</ol>)");
}

TEST_F(TagCommands, TextAreaHandsItsContentsAsValueLines) {
    OpenMarked(QStringLiteral("page.htm"),
               QStringLiteral("<textarea |name=\"t\">\nline 1\nline 2\n</textarea>"));
    Run("ActHTMLTextArea");
    // Each line of the contents becomes a "value" entry of its own. The line breaks right after
    // the opening tag and right before the closing one do not add empty entries.
    EXPECT_EQ(Calls(), "ShowTagDialog(TextArea|edit|name=t\\nvalue=line 1\\nvalue=line 2\\n)");
    CloseAll();
    OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<textarea |rows=\"2\"></textarea>"));
    Fake->Calls.clear();
    // This kind of answer carries contents as well as a tag, so both go to
    // ApplyTagAttributesAndContent in one call, with the contents as its last argument.
    AnswerDialog(tdrEditTagContent, QStringLiteral("<textarea rows=\"3\">"), QString(),
                 QStringLiteral("hello"));
    Run("ActHTMLTextArea");
    // An empty text area still yields one "value" entry, with nothing after the equals sign.
    EXPECT_EQ(Calls(), "ShowTagDialog(TextArea|edit|rows=2\\nvalue=\\n)\n"
                       "ApplyTagAttributesAndContent(<textarea rows=\"3\">||hello)");
}

TEST_F(TagCommands, MetaTagsGoIntoTheHead) {
    OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<html><head></head><body>|</body>"));
    // The insert answer of a meta command goes to InsertIntoHead and not to the caret, which
    // stands in the body.
    AnswerDialog(tdrInsert, QStringLiteral("<meta name=\"author\" content=\"me\">"));
    Run("ActHTMLUserMetaVar");
    // After a cancelled dialog only the question itself is recorded.
    AnswerDialog(tdrCancel);
    Run("ActHTMLSysMetaVar");
    // The viewport command asks a wizard of Tools instead of the tag dialog, so the question shows
    // up in Tools->Calls and only the insertion in Calls().
    Tools->WizardResult = true;
    Tools->WizardText = QStringLiteral("<meta name=\"viewport\" content=\"width=500\">");
    Run("ActHTMLMetaViewport");
    EXPECT_EQ(Calls(), "ShowTagDialog(UserMeta|0|)\n"
                       "InsertIntoHead(<meta name=\"author\" content=\"me\">|)\n"
                       "ShowTagDialog(SystemMeta|0|)\n"
                       "InsertIntoHead(<meta name=\"viewport\" content=\"width=500\">|)");
    EXPECT_EQ(Tools->Calls, QStringList{QStringLiteral("ExecMetaViewport(html)")});
}

TEST_F(TagCommands, StyleSheetLinkRelativeToThePage) {
    // The folder in which the file dialog starts. It is static, so it is set here and cleared at
    // the end of the test.
    TLarkwell::AssetsBrowseDir = Box.Path(QStringLiteral("assets/"));
    OpenMarked(QStringLiteral("site/index.htm"), QStringLiteral("<p>|</p>"));
    // The next file dialog is answered with this path. Page and style sheet share the folder
    // "docs/site", so the link becomes "css/my%20main.css", relative to the page and with the
    // blank encoded.
    OpenAnswers << Box.Path(QStringLiteral("docs/site/css/my main.css"));
    Run("ActHTMLSSLink");
    EXPECT_EQ(Calls(), "InsertIntoHead(<link rel=\"stylesheet\" type=\"text/css\" "
                       "href=\"css/my%20main.css\">|)");
    EXPECT_EQ(Asked.value(0), QStringLiteral("open CSS (*.css)|*.css|All Files|*.* in ") +
                                  Box.Path(QStringLiteral("assets/")));
    // The folder of the chosen file is remembered and replaces the one the dialog started in.
    EXPECT_EQ(TLarkwell::AssetsBrowseDir, Box.Path(QStringLiteral("docs/site/css/")));

    // On a style-sheet link the link is updated; cancelling the dialog does nothing.
    CloseAll();
    OpenMarked(QStringLiteral("site/index.htm"),
               QStringLiteral("<link rel=\"STYLESHEET\" hr|ef=\"old.css\">"));
    Fake->Calls.clear();
    OpenAnswers << Box.Path(QStringLiteral("docs/site/new.css"));
    // The first run uses up the only answer, so the second finds none and counts as cancelled.
    // That is why a single call is expected from two runs.
    Run("ActHTMLSSLink");
    Run("ActHTMLSSLink");
    EXPECT_EQ(Calls(), "ApplyTagAttributes(<link rel=\"stylesheet\" type=\"text/css\" "
                       "href=\"new.css\">||keep)");
    TLarkwell::AssetsBrowseDir.clear();
}

TEST_F(TagCommands, ParagraphStyleByTheCodeAtTheCaret) {
    // Answer holds the declarations the dialog returns, as "name=value". Name decides by its
    // extension whether the document is a style sheet or a page.
    struct Case {
        const char* Name;
        const char* Document;
        bool Shift;
        QStringList Answer; // empty: cancelled
        const char* Calls;  // after the dialog
    };
    // In a style sheet each declaration is set by a call of its own, and "margin=" passes an empty
    // value. Inside a tag they are joined into one style attribute, "color: blue; margin: 0".
    // Elsewhere the selection is surrounded with a paragraph; with Shift that paragraph has no
    // style, although the dialog has returned one.
    const Case cases[] = {
        {"a.css",
         "p { color: red;| margin: 0 }",
         false,
         {QStringLiteral("color=blue"), QStringLiteral("padding=1px"), QStringLiteral("margin=")},
         "SetCssProperty(color|blue|plain)\nSetCssProperty(padding|1px|plain)\n"
         "SetCssProperty(margin||plain)"},
        {"a.htm",
         "<p style=\"color: red\" cl|ass=\"x\">",
         false,
         {QStringLiteral("color=blue"), QStringLiteral("margin=0")},
         "SetTagAttribute(style|color: blue; margin: 0|0)"},
        {"a.htm",
         "<p>«text»</p>",
         false,
         {QStringLiteral("color=blue")},
         "SurroundWithMarkup(<p style=\"color: blue\">|</p>)"},
        {"a.htm",
         "<p>«text»</p>",
         true,
         {QStringLiteral("color=blue")},
         "SurroundWithMarkup(<p>|</p>)"},
        {"a.htm", "<p>«text»</p>", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Document);
        OpenMarked(QLatin1String(c.Name), QString::fromUtf8(c.Document));
        Fake->Calls.clear();
        // An answer stays in DialogValues until it is removed, so a cancelled case has to clear
        // the one left by the case before.
        if (!c.Answer.isEmpty())
            Fake->DialogValues.insert(QStringLiteral("EditParagraphCss"), c.Answer);
        else
            Fake->DialogValues.clear();
        Shift = c.Shift;
        Run("ActCSSParagraph");
        // removeFirst needs a list that is not empty, so each case relies on the command having
        // recorded its dialog, the cancelled one included.
        Fake->Calls.removeFirst(); // the dialog itself
        EXPECT_EQ(Calls(), c.Calls);
        CloseAll();
    }
    // The declarations the dialog starts from.
    OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p style=\"color: red; margin: 0\"|>"));
    Fake->Calls.clear();
    Fake->DialogValues.clear();
    Run("ActCSSParagraph");
    // The style attribute is split into declarations, and the blanks after the colon and the
    // semicolon are gone. Without an answer no other call follows.
    EXPECT_EQ(Calls(), "EditParagraphCss(color=red,margin=0)");
}

// "Edit this HTML Tag" in a cell opens the cell dialog to edit it.
TEST_F(TagCommands, EditThisTagRunsTheEditorOfTheTag) {
    OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<table><tr><td| align=\"left\">x</td>"));
    Actions->InvokeCodeFeatures(cfInspector);
    // The command run below depends on this choice, so the test stops here if another one was
    // picked.
    ASSERT_EQ(Actions->ActionRefCommand(), QStringLiteral("ActHTMLCell"));
    Shift = true; // Shift does not make it insert
    Run("ActEditThisTag");
    // The cell dialog gets the same call as from ActHTMLCell itself, with the element name ahead
    // of the attributes.
    EXPECT_EQ(Calls(), "ShowTagDialog(Cell|edit|#tag#=td\\nalign=left\\n)");
}

} // namespace
