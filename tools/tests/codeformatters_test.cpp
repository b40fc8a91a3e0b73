// The formatting and minifying commands over real document windows, the page answering through
// the recording tool page: the requests each command sends, the blocks of a markup document put
// back at once as one undo step, the errors with their line, and replies that arrive when their
// document changed, is no longer in front or was closed.
#include "tools/tests/spytoolpage.h"

#include "documents/tests/markedtext.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/statustexts.h"

namespace {

const QString Intro =
    QStringLiteral("The operation could not be performed due to following error:\r\n\r\n");

// Three style blocks, the second one's tag indented by 4 spaces on its own line.
const QString ThreeStyles = QStringLiteral("<html>\n"
                                           "<head>\n"
                                           "<style>a{color:red}</style>\n"
                                           "    <style>\n"
                                           "b{}\n"
                                           "    </style>\n"
                                           "<style>c{}</style>\n"
                                           "</head>\n"
                                           "|</html>");

class CodeFormatters : public ToolCommandTest {
protected:
    static TJSExecuterResponseEvent Handler(TToolReplyApplier Applier, TChildForm* Form) {
        return ToolReplyHandler(std::make_shared<const TToolReplyRoute>(Applier, Form));
    }
    static QString Unmarked(QString Marked) {
        return Marked.remove(u'|').remove(u'«').remove(u'»');
    }
};

// Each block goes on its own channel; the document changes only with the last reply, all
// blocks at once (the later ones first, so the earlier offsets hold), each new text on a line
// of its own after the opening tag and indented as the tag is; one undo takes it all back.
TEST_F(CodeFormatters, BlocksAnsweredOutOfOrderChangeTheDocumentOnce) {
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), ThreeStyles);
    const QString before = Text(f);
    ASSERT_TRUE(FormatCSSWithCSScomb(2, Handler(TToolReplyApplier::CSSComb, f), Lines(f), true));
    ASSERT_EQ(Page->Channels(),
              QStringList({"LW_EXEC_CSSCOMB:0", "LW_EXEC_CSSCOMB:1", "LW_EXEC_CSSCOMB:2"}));
    EXPECT_EQ(Page->Runs[0].Lines, QStringList({"a{color:red}"}));
    EXPECT_EQ(Page->Runs[1].Lines, QStringList({"", "b{}", "    "}));
    EXPECT_EQ(Page->Runs[2].Lines, QStringList({"c{}"}));
    EXPECT_EQ(Page->Runs[0].Options, Scripts + QStringLiteral("csscomb/.csscomb.json"));
    const quint64 revision = f->Editor()->Lines().Revision();
    Page->Answer(2, QStringLiteral("C\n"));
    Page->Answer(0, QStringLiteral("A\n"));
    EXPECT_EQ(f->Editor()->Lines().Revision(), revision);
    Page->Answer(1, QStringLiteral("B1\nB2\n"));
    EXPECT_EQ(Text(f).toStdString(), "<html>\n"
                                     "<head>\n"
                                     "<style>\n"
                                     "A\n"
                                     "</style>\n"
                                     "    <style>\n"
                                     "    B1\n"
                                     "    B2\n"
                                     "    </style>\n"
                                     "<style>\n"
                                     "C\n"
                                     "</style>\n"
                                     "</head>\n"
                                     "</html>");
    EXPECT_EQ(f->Editor()->SelStart(), 0);
    EXPECT_TRUE(Boxes.isEmpty());
    f->Editor()->Undo();
    EXPECT_EQ(Text(f), before);
}

// One failing block: nothing changes, the first failing block's error is shown without its
// bracket and the caret goes to the line it names, counted from the block's first line.
TEST_F(CodeFormatters, OneFailingBlockChangesNothing) {
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), ThreeStyles);
    const QString before = Text(f);
    ASSERT_TRUE(MinifyCSSWithCSSO(Handler(TToolReplyApplier::CSSComb, f), Lines(f), true));
    ASSERT_EQ(Page->Runs.size(), 3);
    Page->Answer(0, QStringLiteral("A"));
    Page->Answer(2, QStringLiteral(""), QStringLiteral("[1] Later error"));
    Page->Answer(1, QStringLiteral(""), QStringLiteral("[2] Unknown word\nat b{}"));
    EXPECT_EQ(Text(f), before);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0],
              AppTitle + QStringLiteral(" | ") + Intro + QStringLiteral("Unknown word\nat b{}"));
    // The block's contents start on line 4 (0-based 3); its line 2 is 0-based line 4.
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 4));
}

// Whole mode: an error naming line 12 puts the caret on line 12 and shows the error without the
// bracket, CSSO's (its parse errors) as Prettier's.
TEST_F(CodeFormatters, WholeModeErrorsWithTheirLine) {
    QString sheet;
    for (int i = 0; i < 20; ++i)
        sheet += QStringLiteral("p%1{}\n").arg(i);
    TChildForm* f = OpenMarked(QStringLiteral("a.css"), u'|' + sheet);
    ASSERT_TRUE(FormatCSSWithPrettier(2, Handler(TToolReplyApplier::Prettier, f), Lines(f),
                                      QStringLiteral("css"), false));
    ASSERT_EQ(Page->Channels(), QStringList({"LW_EXEC_CSSPRETTIER"}));
    EXPECT_EQ(Page->Runs[0].Lines, Lines(f));
    Page->Answer(0, QString(), QStringLiteral("[12] CssSyntaxError: Unknown word"));
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 11));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], AppTitle + QStringLiteral(" | ") + Intro +
                            QStringLiteral("CssSyntaxError: Unknown word"));
    EXPECT_EQ(Text(f), Unmarked(sheet).chopped(1));

    f->Editor()->SetSelStart(0);
    ASSERT_TRUE(MinifyCSSWithCSSO(Handler(TToolReplyApplier::CSSO, f), Lines(f), false));
    Page->Answer(1, QString(), QStringLiteral("[7] Unexpected"));
    EXPECT_EQ(f->Editor()->CurrentPosition(), QPoint(0, 6));
    EXPECT_EQ(Boxes.value(1),
              AppTitle + QStringLiteral(" | ") + Intro + QStringLiteral("Unexpected"));
    EXPECT_EQ(Text(f), Unmarked(sheet).chopped(1));
}

// Whole mode without error: the text replaced by the result without its final line break, the
// bookmarks gone, the caret at the start.
TEST_F(CodeFormatters, WholeModeReplacesTheText) {
    TChildForm* f = OpenMarked(QStringLiteral("a.js"), QStringLiteral("var a=1;\nb(|)"));
    f->Editor()->EditSource()->SetBookMark(1, QPoint(0, 1));
    ASSERT_EQ(f->Editor()->EditSource()->BookMarks().Count(), 1);
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, f), Lines(f), false));
    ASSERT_EQ(Page->Channels(), QStringList({"LW_EXEC_PRETTIER"}));
    EXPECT_EQ(Page->Runs[0].Options, Scripts + QStringLiteral("prettier/.jsprettierrc.json"));
    EXPECT_EQ(Page->Runs[0].Script, Scripts + QStringLiteral("prettier/script.js"));
    Page->Answer(0, QStringLiteral("var a = 1;\nb();\r\n"));
    EXPECT_EQ(Text(f), QStringLiteral("var a = 1;\nb();"));
    EXPECT_EQ(f->Editor()->SelStart(), 0);
    EXPECT_EQ(f->Editor()->EditSource()->BookMarks().Count(), 0);
}

// A result equal to the text writes nothing: no undo step, no change mark, the bookmarks kept;
// only the caret goes to the start.
TEST_F(CodeFormatters, AResultEqualToTheTextWritesNothing) {
    TChildForm* f = OpenMarked(QStringLiteral("same.js"), QStringLiteral("var a = 1;\nb(|);"));
    f->Editor()->EditSource()->SetBookMark(1, QPoint(0, 1));
    const quint64 revision = f->Editor()->Lines().Revision();
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, f), Lines(f), false));
    Page->Answer(0, QStringLiteral("var a = 1;\nb();\n"));
    EXPECT_EQ(f->Editor()->Lines().Revision(), revision);
    EXPECT_FALSE(f->Editor()->Modified());
    EXPECT_FALSE(f->Editor()->CanUndo());
    EXPECT_EQ(f->Editor()->EditSource()->BookMarks().Count(), 1);
    EXPECT_EQ(f->Editor()->SelStart(), 0);
    EXPECT_TRUE(Boxes.isEmpty());
}

// A run that waits behind another on its channel goes with the file name of the document that
// asked for it, whichever is in front when it goes; a page that stopped before it answered
// leaves no run waiting, and the status bar says so.
TEST_F(CodeFormatters, WaitingRunsKeepTheirFileAndALostPageFreesTheChannels) {
    TChildForm* a = OpenMarked(QStringLiteral("first.scss"), QStringLiteral("a{}|"));
    ASSERT_TRUE(FormatCSSWithPrettier(2, Handler(TToolReplyApplier::Prettier, a), Lines(a),
                                      QStringLiteral("scss"), false));
    TChildForm* b = OpenMarked(QStringLiteral("second.less"), QStringLiteral("b{}|"));
    ASSERT_TRUE(FormatCSSWithPrettier(2, Handler(TToolReplyApplier::Prettier, b), Lines(b),
                                      QStringLiteral("less"), false));
    ChildFormManager->SetActiveChild(a);
    ASSERT_EQ(Page->Runs.size(), 1);
    EXPECT_EQ(Page->Runs[0].FileName, a->FName);
    Page->Answer(0, QStringLiteral("a {\n}\n"));
    ASSERT_EQ(Page->Runs.size(), 2);
    EXPECT_EQ(Page->Runs[1].FileName, b->FName);

    // The page stops with the second run unanswered: the channel takes a new run at once.
    EXPECT_EQ(PendingJsToolReplies(QStringLiteral("LW_EXEC_CSSPRETTIER_RESULTS")), 1);
    JsToolPageLost();
    EXPECT_EQ(PendingJsToolReplies(QStringLiteral("LW_EXEC_CSSPRETTIER_RESULTS")), 0);
    EXPECT_EQ(GetStatusText(), QStringLiteral("The tool page stopped before it answered: run the "
                                              "command again."));
    ASSERT_TRUE(FormatCSSWithPrettier(2, Handler(TToolReplyApplier::Prettier, a), Lines(a),
                                      QStringLiteral("scss"), false));
    EXPECT_EQ(Page->Runs.size(), 3);
}

// Terser in a page: the script block around the caret, else the next one after it; a result
// without a final line break gets one; none after the caret: nothing runs.
TEST_F(CodeFormatters, TerserTakesTheBlockAtOrAfterTheCaret) {
    const QString page = QStringLiteral("<p>text</p>\n"
                                        "<script>\n"
                                        "var a = 1;\n"
                                        "</script>\n"
                                        "<script>b()</script>\n"
                                        "<p>end</p>");
    const struct {
        const char* Caret; // the text before the caret
        const char* Sent;  // the block's lines, "|" between them; empty: nothing runs
        const char* Expected;
    } cases[] = {
        {"<p>te", "|var a = 1;|",
         "<p>text</p>\n<script>\nA\n</script>\n<script>b()</script>\n<p>end</p>"},
        {"<p>text</p>\n<script>\nvar a", "|var a = 1;|",
         "<p>text</p>\n<script>\nA\n</script>\n<script>b()</script>\n<p>end</p>"},
        {"<p>text</p>\n<script>\nvar a = 1;\n</script>\n<script>b(", "b()",
         "<p>text</p>\n<script>\nvar a = 1;\n</script>\n<script>\nA\n</script>\n<p>end</p>"},
        {"<p>text</p>\n<script>\nvar a = 1;\n</script>\n<script>b()</script>\n<p>e", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caret);
        const QString before = QLatin1String(c.Caret);
        TChildForm* f =
            OpenMarked(QStringLiteral("t.htm"), before + u'|' + page.mid(before.size()));
        Page->Runs.clear();
        bool started = true;
        const TCustomEasyEdit& e = *f->Editor();
        ASSERT_TRUE(MinifyJSWithTerser(Handler(TToolReplyApplier::Terser, f), Lines(f), true,
                                       e.SelStart(), e.SelLength(), started));
        if (!*c.Sent) {
            EXPECT_FALSE(started);
            EXPECT_TRUE(Page->Runs.isEmpty());
        } else {
            EXPECT_TRUE(started);
            ASSERT_EQ(Page->Channels(), QStringList({"LW_EXEC_TERSER"}));
            EXPECT_EQ(Page->Runs[0].Lines.join(u'|'), QLatin1String(c.Sent));
            Page->Answer(0, QStringLiteral("A"));
            EXPECT_EQ(Text(f), QLatin1String(c.Expected));
        }
        CloseAll();
    }
    // A JavaScript document goes whole.
    TChildForm* js = OpenMarked(QStringLiteral("a.js"), QStringLiteral("var a = 1;|"));
    Page->Runs.clear();
    bool started = false;
    ASSERT_TRUE(MinifyJSWithTerser(Handler(TToolReplyApplier::Terser, js), Lines(js), false, 0, 0,
                                   started));
    EXPECT_TRUE(started);
    ASSERT_EQ(Page->Runs.size(), 1);
    Page->Answer(0, QStringLiteral("var a=1"));
    EXPECT_EQ(Text(js), QStringLiteral("var a=1"));
    EXPECT_TRUE(Boxes.isEmpty());
}

// What starts nothing: no handler, Prettier's CSS mode 0, a cancelled options dialog, no block
// in block mode, a missing tool script. Only the first three say false; none shows anything.
TEST_F(CodeFormatters, RunsThatStartNothing) {
    TChildForm* f = OpenMarked(QStringLiteral("p.htm"), QStringLiteral("<p>|no style</p>"));
    const TJSExecuterResponseEvent handler = Handler(TToolReplyApplier::CSSComb, f);
    EXPECT_FALSE(FormatCSSWithCSScomb(2, nullptr, Lines(f), true));
    EXPECT_FALSE(FormatCSSWithPrettier(0, handler, Lines(f), QStringLiteral("css"), false));
    QStringList asked;
    JsToolDialogs().OnCssPrettierOptions = [&asked](const QString& Language) {
        asked << Language;
        return false;
    };
    EXPECT_FALSE(FormatCSSWithPrettier(2, handler, Lines(f), QStringLiteral("scss"), false));
    EXPECT_EQ(asked, QStringList({"scss"}));
    // Mode 1 is the preview: no dialog.
    EXPECT_TRUE(FormatCSSWithPrettier(1, handler, Lines(f), QStringLiteral("scss"), true));
    EXPECT_TRUE(FormatCSSWithCSScomb(0, handler, Lines(f), true));
    EXPECT_TRUE(MinifyCSSWithCSSO(handler, Lines(f), true));
    EXPECT_TRUE(FormatJSWithPrettier(0, handler, Lines(f), true));
    QFile::remove(Scripts + QStringLiteral("beautifyhtml/script.js"));
    EXPECT_TRUE(FormatHTMLWithJsBeautify(0, handler, Lines(f)));
    EXPECT_TRUE(Page->Runs.isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(asked.size(), 1);
}

// The option file beside the tools unless the settings folder holds one of that name, also one
// the options dialog has just written there.
TEST_F(CodeFormatters, OptionFileFromTheSettingsFolderWins) {
    TChildForm* f = OpenMarked(QStringLiteral("a.css"), QStringLiteral("p{}|"));
    const TJSExecuterResponseEvent handler = Handler(TToolReplyApplier::CSSComb, f);
    ASSERT_TRUE(FormatCSSWithCSScomb(0, handler, Lines(f), false));
    Page->Answer(0, QStringLiteral("p{}"));
    WriteFile(SettingsFolder() + QStringLiteral(".min.csscomb.json"), "{}");
    ASSERT_TRUE(FormatCSSWithCSScomb(0, handler, Lines(f), false));
    Page->Answer(1, QStringLiteral("p{}"));
    JsToolDialogs().OnCssCombOptions = [] {
        WriteFile(SettingsFolder() + QStringLiteral(".csscomb.json"), "{}");
        return true;
    };
    ASSERT_TRUE(FormatCSSWithCSScomb(2, handler, Lines(f), false));
    ASSERT_EQ(Page->Runs.size(), 3);
    EXPECT_EQ(Page->Runs[0].Options, Scripts + QStringLiteral("csscomb/.min.csscomb.json"));
    EXPECT_EQ(Page->Runs[1].Options, SettingsFolder() + QStringLiteral(".min.csscomb.json"));
    EXPECT_EQ(Page->Runs[2].Options, SettingsFolder() + QStringLiteral(".csscomb.json"));
    QFile::remove(SettingsFolder() + QStringLiteral(".min.csscomb.json"));
    QFile::remove(SettingsFolder() + QStringLiteral(".csscomb.json"));
}

// A reply belongs to the document it was asked for, as that document's text stood: an edit
// meanwhile or a closed window drops it (the status bar says why); another document brought
// to the front meanwhile is left alone and the asking one gets its result; runs of two
// documents on one channel go one after the other, each getting its own reply.
TEST_F(CodeFormatters, RepliesGoToTheirOwnDocumentAsItWas) {
    TChildForm* a = OpenMarked(QStringLiteral("a.js"), QStringLiteral("a(|)"));
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, a), Lines(a), false));
    a->Editor()->SetSelText(QStringLiteral("x"));
    const QString edited = Text(a);
    Page->Answer(0, QStringLiteral("a();\n"));
    EXPECT_EQ(Text(a), edited);
    EXPECT_EQ(GetStatusText(),
              QStringLiteral("The formatter's result was not applied: the document changed "
                             "meanwhile."));

    // Another document in front: it stays as it is, the asking one gets the result, and an
    // error's line is looked up in the asking one.
    TChildForm* b = OpenMarked(QStringLiteral("b.js"), QStringLiteral("b(|)"));
    ChildFormManager->SetActiveChild(a);
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, a), Lines(a), false));
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, a), Lines(a), false));
    ChildFormManager->SetActiveChild(b);
    ASSERT_EQ(ChildFormManager->ActiveChild(), b);
    const QPoint bCaret = b->Editor()->CurrentPosition();
    Page->Answer(1, QString(), QStringLiteral("[1] SyntaxError"));
    EXPECT_EQ(Boxes.size(), 1);
    Page->Answer(2, QStringLiteral("ax();\n"));
    EXPECT_EQ(Text(a), QStringLiteral("ax();"));
    EXPECT_EQ(Text(b), QStringLiteral("b()"));
    EXPECT_EQ(b->Editor()->CurrentPosition(), bCaret);

    // Two documents waiting on the same channel.
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, a), Lines(a), false));
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, b), Lines(b), false));
    EXPECT_EQ(PendingJsToolReplies(QStringLiteral("LW_EXEC_PRETTIER_RESULTS")), 2);
    // The second goes when the first is answered (the page may finish runs out of order).
    ASSERT_EQ(Page->Runs.size(), 4);
    Page->Answer(3, QStringLiteral("A"));
    ASSERT_EQ(Page->Runs.size(), 5);
    EXPECT_EQ(Page->Runs[4].Lines, QStringList({"b()"}));
    Page->Answer(4, QStringLiteral("B"));
    EXPECT_EQ(Text(a), QStringLiteral("A"));
    EXPECT_EQ(Text(b), QStringLiteral("B"));
    EXPECT_EQ(PendingJsToolReplies(QStringLiteral("LW_EXEC_PRETTIER_RESULTS")), 0);

    // Closed before its reply.
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, b), Lines(b), false));
    b->Editor()->SetModified(false);
    b->CloseForm();
    Settle();
    Page->Answer(5, QStringLiteral("B2"));
    EXPECT_EQ(GetStatusText(),
              QStringLiteral("The formatter's result was not applied: the document was closed "
                             "meanwhile."));
    EXPECT_EQ(Text(a), QStringLiteral("A"));
}

// Block mode: an edit between the first and the last reply drops the whole set.
TEST_F(CodeFormatters, BlocksDroppedAfterAnEdit) {
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), ThreeStyles);
    ASSERT_TRUE(FormatCSSWithCSScomb(0, Handler(TToolReplyApplier::CSSComb, f), Lines(f), true));
    Page->Answer(0, QStringLiteral("A"));
    f->Editor()->SetSelText(QStringLiteral("<!-- -->"));
    const QString edited = Text(f);
    Page->Answer(1, QStringLiteral("B"));
    Page->Answer(2, QStringLiteral("C"));
    EXPECT_EQ(Text(f), edited);
    EXPECT_EQ(GetStatusText(),
              QStringLiteral("The formatter's result was not applied: the document changed "
                             "meanwhile."));
    EXPECT_TRUE(Boxes.isEmpty());
}

} // namespace

namespace {

// A tool that cannot be loaded: its error is shown and it keeps no place in the channel's queue,
// so the next run's reply is that run's; the live check says nothing while the person types.
TEST_F(CodeFormatters, AToolThatCannotLoadKeepsNoPlace) {
    TChildForm* f = OpenMarked(QStringLiteral("a.js"), QStringLiteral("a(|)"));
    Page->FailWith = QStringLiteral("The file bundle.js could not be read.");
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, f), Lines(f), false));
    EXPECT_EQ(Boxes, QStringList({AppTitle + QStringLiteral(" | ") + Intro +
                                  QStringLiteral("The file bundle.js could not be read.")}));
    EXPECT_EQ(PendingJsToolReplies(QStringLiteral("LW_EXEC_PRETTIER_RESULTS")), 0);
    TJsToolRun run;
    run.Tool = TJsTool::JSHint;
    run.Channel = QStringLiteral("LW_EXEC_JSHINT");
    EXPECT_FALSE(SendJsToolRun(run, {}, {}, true));
    EXPECT_EQ(Boxes.size(), 1);
    Page->FailWith.clear();
    ASSERT_TRUE(FormatJSWithPrettier(1, Handler(TToolReplyApplier::Prettier, f), Lines(f), false));
    Page->Answer(0, QStringLiteral("b()"));
    EXPECT_EQ(Text(f), QStringLiteral("b()"));
}

} // namespace
