// The tag-dialog glue: what a dialog is handed, and each of its answers applied to the active
// document; the paths relative to the active document.
#include "commands/tagdialogs.h"
#include "commands/tests/textcommandtesting.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

namespace {

// Checks both directions of the glue with the authoring tools replaced by a fake: it records each
// request and each markup call, and hands back the answers queued in it. Documents are written
// with markers, « and » around the selection and | for the caret, and Marked reads the editor back
// in the same notation. Some cases stop at the request, some apply a result code directly, and
// ExecTagDialog covers the whole way from asking to applying. Settings and the browse folder live
// outside the fixture, so a case sets the ones it compares before it builds a request.
class TagDialogGlue : public TextCommandTest {};

TEST_F(TagDialogGlue, TheRequestCarriesTheEditorAndTheConfiguration) {
    // Both settings are read back from the request: without spaces for tabs CodeIndent is a single
    // tab, and the rule format 2 turns up as loCSSRuleFormat=2.
    AppSettings.TabsToSpaces = false;
    AppSettings.RuleFormat = 2;
    // Goes out as BrowsePath and is then overwritten by the answer's BrowseDir, so the two folders
    // must differ for the checks below to tell them apart.
    TLarkwell::AssetsBrowseDir = QStringLiteral("/srv/assets/");
    OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<p>a «bc» d</p>"));
    TFakeAuthoring::TDialogAnswer answer;
    answer.Code = tdrEditTag;
    answer.Data.TextBuffA = QStringLiteral("A");
    answer.Data.TextBuffB = QStringLiteral("B");
    answer.Data.TextBuffC = QStringLiteral("C");
    answer.Data.CodeA = true;
    answer.Data.BrowseDir = QStringLiteral("/srv/images/");
    Fake->DialogAnswers << answer;

    // CallTagDialog returns the answer's code and copies its texts and flags into this variable;
    // ApplyTagDialogResult is what takes such a pair further.
    TReceivedData received;
    EXPECT_EQ(CallTagDialog(TTagDialog::Image, 1, QStringLiteral("src=a.png\r\n"), received),
              tdrEditTag);
    // An assertion that stops the test, because the next line takes a reference to element 0.
    ASSERT_EQ(Fake->DialogRequests.size(), 1);
    const TGetAppData& d = Fake->DialogRequests[0].Data;
    EXPECT_EQ(Fake->DialogRequests[0].Dialog, TTagDialog::Image);
    // Mode 1 is the edit request: "DoingReplace" in the configuration, mode 0 handed on.
    EXPECT_EQ(d.ConfigString,
              QStringLiteral("HTMLSpec=") + ProgramFolder() +
                  QStringLiteral("data/mldefs/HTML 5.ini;CSSSpec=") + ProgramFolder() +
                  QStringLiteral("data/cssdefs/CSS Actual.ini;strURLHelp=") + strURLHelp +
                  QStringLiteral(";FOLDER_SETTINGS=") + SettingsFolder() +
                  QStringLiteral(";loCSSRuleFormat=2;DoingReplace=true;"));
    EXPECT_EQ(d.iData, 0);
    EXPECT_EQ(d.sData, QStringLiteral("src=a.png\r\n"));
    EXPECT_EQ(d.EditorSelText, QStringLiteral("bc"));
    // The markers are not part of the text, and the last line gains a line break. Counted from 0,
    // "<p>a " fills positions 0 to 4, so the selection "bc" starts at 5 with length 2.
    EXPECT_EQ(d.EditorText, QStringLiteral("<p>a bc d</p>\r\n"));
    EXPECT_EQ(d.EditorSelStart, 5);
    EXPECT_EQ(d.EditorSelLength, 2);
    EXPECT_EQ(d.DocFileName, Box.Path(QStringLiteral("docs/page.htm")));
    EXPECT_EQ(d.CodeIndent, QStringLiteral("\t"));
    EXPECT_FALSE(d.DocIsXHTML);
    EXPECT_EQ(d.DocType, 0);
    EXPECT_EQ(d.Language, AppSettings.InterfaceLanguage);
    EXPECT_EQ(d.BrowsePath, QStringLiteral("/srv/assets/"));
    // The answer, and the folder the user browsed to remembered.
    EXPECT_EQ(received.TextA, QStringLiteral("A"));
    EXPECT_EQ(received.TextB, QStringLiteral("B"));
    EXPECT_EQ(received.TextC, QStringLiteral("C"));
    EXPECT_TRUE(received.CodeA);
    EXPECT_FALSE(received.CodeB);
    EXPECT_EQ(TLarkwell::AssetsBrowseDir, QStringLiteral("/srv/images/"));
    // A static member outlives the test, so the folder is emptied again for whatever runs next.
    TLarkwell::AssetsBrowseDir.clear();
}

TEST_F(TagDialogGlue, OtherModesAndTheDocumentsSyntax) {
    AppSettings.TabsToSpaces = true;
    // With TabsToSpaces on, this width becomes the indent itself: 2 gives a CodeIndent of two
    // spaces.
    AppSettings.BlockIndent = 2;
    OpenMarked(QStringLiteral("page.xhtml.htm"),
               QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                              "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<p>|</p>"));
    TReceivedData received;
    // No answer is queued, so the fake replies tdrCancel, yet both requests are recorded and can
    // be examined.
    EXPECT_EQ(CallTagDialog(TTagDialog::Table, 0, QString(), received), tdrCancel);
    EXPECT_EQ(CallTagDialog(TTagDialog::Table, 2, QStringLiteral("x"), received), tdrCancel);
    ASSERT_EQ(Fake->DialogRequests.size(), 2);
    const TGetAppData& first = Fake->DialogRequests[0].Data;
    EXPECT_FALSE(first.ConfigString.contains(QLatin1String("DoingReplace")));
    EXPECT_TRUE(first.ConfigString.contains(QLatin1String("data/mldefs/XHTML 1.0.ini;")))
        << first.ConfigString.toStdString();
    EXPECT_TRUE(first.DocIsXHTML);
    EXPECT_EQ(first.CodeIndent, QStringLiteral("  "));
    // Only mode 1 is rewritten to 0 among the modes tried here; mode 2 arrives unchanged, and a
    // caret without a selection gives an empty EditorSelText.
    EXPECT_EQ(Fake->DialogRequests[1].Data.iData, 2);
    EXPECT_TRUE(Fake->DialogRequests[1].Data.EditorSelText.isEmpty());
}

TEST_F(TagDialogGlue, WithoutADocumentTheRequestHasNoEditorText) {
    // Builds the request without asking any dialog. No document is open, so the editor fields stay
    // empty while the caller's text is still passed on.
    const TGetAppData d = TagDialogRequest(0, QStringLiteral("t"));
    EXPECT_TRUE(d.EditorText.isEmpty());
    EXPECT_TRUE(d.DocFileName.isEmpty());
    EXPECT_EQ(d.sData, QStringLiteral("t"));
}

// Every result code applied to the active document.
TEST_F(TagDialogGlue, EachResultCodeIsApplied) {
    struct Case {
        int Code;
        const char* A;
        const char* B;
        const char* C;
        bool Returned;
        const char* After; // the document afterwards
        const char* Calls; // what the authoring tools were asked beside the dialog
    };
    // Each row starts from "<p>a «bc» d</p>". Insert replaces the selection, giving "<p>a <br>|
    // d</p>", while surround keeps it selected between the two tags. In both edit rows the text
    // stays as opened, because the fake only notes the call. Replacing the text involves no
    // authoring call, hence its empty last column.
    const Case cases[] = {
        {tdrCancel, "<b>", "</b>", "", false, "<p>a «|bc» d</p>", ""},
        {tdrInsert, "<br>", "", "", true, "<p>a <br>| d</p>", "InsertMarkup(<br>)"},
        {tdrSurround, "<b>", "</b>", "", true, "<p>a <b>«|bc»</b> d</p>",
         "SurroundWithMarkup(<b>|</b>)"},
        {tdrReplaceText, "<h1>new</h1>", "", "", true, "<h1>new</h1>|", ""},
        {tdrEditTag, "<p class=\"x\">", "id", "", true, "<p>a «|bc» d</p>",
         "ApplyTagAttributes(<p class=\"x\">|id|keep)"},
        {tdrEditTagContent, "<p>", "", "new content", true, "<p>a «|bc» d</p>",
         "ApplyTagAttributesAndContent(<p>||new content)"},
        // an unknown code does nothing, but is no cancel
        {9, "x", "", "", true, "<p>a «|bc» d</p>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        TChildForm* f = OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<p>a «bc» d</p>"));
        // Cleared after opening and before applying, so that the comparison sees the calls of this
        // row alone.
        Fake->Calls.clear();
        TReceivedData r;
        r.TextA = QLatin1String(c.A);
        r.TextB = QLatin1String(c.B);
        r.TextC = QLatin1String(c.C);
        EXPECT_EQ(ApplyTagDialogResult(c.Code, r), c.Returned);
        EXPECT_EQ(Marked(f), c.After);
        EXPECT_EQ(Calls(), c.Calls);
        // Insert, surround and replace leave the text changed; resetting the flag lets CloseAll
        // find nothing unsaved before the next row opens the same file name.
        f->Editor()->SetModified(false);
        CloseAll();
    }
}

// The whole text replaced: the bookmarks go, the user's selection mode comes back, one undo step.
TEST_F(TagDialogGlue, ReplacingTheWholeText) {
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), QStringLiteral("one\ntwo|\nthree"));
    TEasyEdit& e = *f->Editor();
    // The point is column first, then line, both from 0: this marks the start of "two".
    e.EditSource()->SetBookMark(3, QPoint(0, 1));
    e.SetBlockSelMode(bsBlock);
    TReceivedData r;
    r.TextA = QStringLiteral("<p>1</p>\r\n<p>2</p>");
    EXPECT_TRUE(ApplyTagDialogResult(tdrReplaceText, r));
    EXPECT_EQ(e.Lines().Text(), QStringLiteral("<p>1</p>\r\n<p>2</p>\r\n"));
    QPoint mark;
    EXPECT_FALSE(e.EditSource()->FindBookMark(3, mark));
    EXPECT_EQ(e.BlockSelMode(), bsBlock);
    e.Undo();
    // All three lines must return after the single Undo. Line ends are normalised too: text loaded
    // with "\n" reads back with "\r\n" and a final line break.
    EXPECT_EQ(e.Lines().Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
}

TEST_F(TagDialogGlue, ReplacingWithoutAnEditorChangesNothing) {
    TReceivedData r;
    r.TextA = QStringLiteral("x");
    // True means that the dialog was not cancelled, not that something changed; an unknown code is
    // reported the same way.
    EXPECT_TRUE(ApplyTagDialogResult(tdrReplaceText, r));
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
}

TEST_F(TagDialogGlue, ANewDocumentFromTheAnswer) {
    TReceivedData r;
    // For a new document the first text is its name pattern and the second its content.
    r.TextA = QStringLiteral("*.css");
    r.TextB = QStringLiteral("body { color: red; }");
    r.CodeA = true;
    EXPECT_TRUE(ApplyTagDialogResult(tdrNewDocument, r));
    TChildForm* f = ChildFormManager->ActiveChild();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FName, QStringLiteral("*.css"));
    EXPECT_TRUE(f->Editor()->Modified());
    EXPECT_TRUE(f->Editor()->Lines().Text().startsWith(QLatin1String("body { color: red; }")));
}

// The edit answers refresh the Inspector with the tag at the caret.
TEST_F(TagDialogGlue, EditAnswersRefreshTheInspector) {
    // An action can only be checked when it is checkable, so this has to come before setChecked.
    Act("ActInspector")->setCheckable(true);
    Act("ActInspector")->setChecked(true);
    int loads = 0;
    // Captures the counter by reference and counts loads; the caret inside the p tag should give
    // code type 1 every time.
    Actions->OnInspectorLoad = [&](int CodeType, const QString&, int) {
        EXPECT_EQ(CodeType, 1);
        ++loads;
    };
    OpenMarked(QStringLiteral("page.htm"), QStringLiteral("<p cl|ass=\"a\">x</p>"));
    AnswerDialog(tdrEditTag, QStringLiteral("<p class=\"b\">"));
    EXPECT_TRUE(ExecTagDialog(TTagDialog::Line, 1, QString()));
    EXPECT_EQ(loads, 1);
    AnswerDialog(tdrCancel);
    // The cancelled call returns false and the counter stays at 1, so the refresh depends on the
    // answer and not on the dialog having been asked.
    EXPECT_FALSE(ExecTagDialog(TTagDialog::Line, 1, QString()));
    EXPECT_EQ(loads, 1);
}

TEST_F(TagDialogGlue, PathsRelativeToTheActiveDocument) {
    const QString docs = Box.Path(QStringLiteral("docs/"));
    // From docs/site/pages/ the style sheet lies one folder up and then in css, hence
    // "../css/main.css". A blank in a file name stays a blank and is not percent-encoded.
    const struct {
        const char* Document; // empty: untitled
        QString Path;
        const char* Expected;
    } cases[] = {
        {"site/index.htm", docs + QStringLiteral("site/css/main.css"), "css/main.css"},
        {"site/pages/a.htm", docs + QStringLiteral("site/css/main.css"), "../css/main.css"},
        {"site/index.htm", docs + QStringLiteral("site/my file.css"), "my file.css"},
        // an untitled document has no folder: the path itself, with "/"
        {"", QStringLiteral("/srv/x\\y.css"), "/srv/x/y.css"},
    };
    for (const auto& c : cases) {
        if (QByteArray(c.Document).isEmpty()) {
            ChildFormManager->SetActiveChild(
                NewDocument(QStringLiteral("*.htm"), QString(), false));
        } else {
            // The result depends on the active child, so each row sets it explicitly before asking
            // for the path.
            TChildForm* f = Open(docs + QLatin1String(c.Document), QString());
            ChildFormManager->SetActiveChild(f);
        }
        EXPECT_EQ(MakeRelativeToActiveDocument(c.Path).toStdString(), c.Expected) << c.Document;
    }
}

TEST(TagDialogConfig, PairsAreAppended) {
    QString config;
    AppendConfigPair(config, QStringLiteral("a"), QStringLiteral("1"));
    // An empty value still writes its name. Each pair closes with its own ";", so appending needs
    // no look at what is already there.
    AppendConfigPair(config, QStringLiteral("b"), QString());
    EXPECT_EQ(config, QStringLiteral("a=1;b=;"));
}

} // namespace
