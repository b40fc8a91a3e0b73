// JSHint over real document windows, the page answering through the recording tool page: the
// block at the caret blanked into place, the live check's skipped blocks, the option file found
// above the document, the report read into messages and the Output panel's rows, and the live
// check's replies reaching their own window.
#include "tools/tests/spytoolpage.h"

#include "documents/syntaxchecker.h"
#include "documents/tests/markedtext.h"
#include "editor/model/easyeditsource.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tools/jslint.h"

namespace {

class JsLint : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        JsLintHooks().OnShowRows = [this](const QString& Column,
                                          const QList<TValidationRow>& Rows) {
            Shown << Column;
            for (const TValidationRow& row : Rows)
                Shown << row.Caption + u'|' + row.Data + u'|' + QString::number(row.ImageIndex);
        };
        JsLintHooks().OnClearVisible = [this] { Shown << QStringLiteral("cleared"); };
    }
    void TearDown() override {
        JsLintHooks() = {};
        LiveJavaScriptCheck() = nullptr;
        ToolCommandTest::TearDown();
    }
    static TJsReplyMessage Report(const QString& Json) {
        TJsReplyMessage msg;
        msg.Args = {QStringLiteral("LW_EXEC_JSHINT_RESULTS"), QString(), Json};
        return msg;
    }
    QStringList Shown;
};

// A page with two script blocks, the caret in the second: only its contents go, every other
// character blanked so that the lines and columns are the page's; a finding on its line is
// listed with that line. The caret before the first block takes the first.
TEST_F(JsLint, TheBlockAtTheCaretKeepsItsPlace) {
    const QString page = QStringLiteral("<html>\n"
                                        "<script>var a = 1;</script>\n"
                                        "<p>text</p>\n"
                                        "  <script type=\"module\">let b = 2;\n"
                                        "c(|b)\n"
                                        "  d();</script> <p>after</p>\n"
                                        "</html>");
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), page);
    bool started = false;
    LintJavaScriptWithJSHint(
        f, false, [](const TJsReplyMessage& Msg, const TJsExtra&) { ShowJSHintResults(Msg); },
        f->DocType, started);
    ASSERT_TRUE(started);
    ASSERT_EQ(Page->Channels(), QStringList({"LW_EXEC_JSHINT"}));
    const TJsToolRun& run = Page->Runs[0];
    EXPECT_EQ(run.MaxErr, 0);
    EXPECT_EQ(run.Script, Scripts + QStringLiteral("jshint/script.js"));
    EXPECT_EQ(run.Options, Scripts + QStringLiteral("jshint/.jshintrc"));
    EXPECT_EQ(run.Lines,
              QStringList({"", "", "", QString(24, u' ') + "let b = 2;", "c(b)", "  d();", ""}));
    // The blanked text puts "c" where the page has it: line 5, character 1.
    Page->Answer(0, QString(),
                 QStringLiteral(R"({"errors":[{"line":5,"character":1,"code":"W117",)"
                                R"("reason":"'c' is not defined."}]})"));
    EXPECT_EQ(Shown,
              QStringList({"JavaScript Lint Errors and Warnings", "  'c' is not defined.|5;1|1"}));

    SelectMarked(*f->Editor(), u'|' + page.mid(0).remove(u'|'));
    QStringList input;
    ASSERT_TRUE(JSHintInput(Lines(f), f->DocType, 0, 0, false, input));
    EXPECT_EQ(input.mid(0, 3), QStringList({"", "        var a = 1;", ""}));
    // A JavaScript document goes as it is; a page without a script sends nothing.
    EXPECT_TRUE(JSHintInput({"a(", "b"}, 4, 0, 0, true, input));
    EXPECT_EQ(input, QStringList({"a(", "b"}));
    EXPECT_FALSE(JSHintInput({"<p>x</p>"}, 1, 0, 0, false, input));
}

// The live check leaves a script block holding server code alone: "<?" in PHP, "<%" in the
// ASP family; the check on demand takes it.
TEST_F(JsLint, LiveSkipsServerCodeBlocks) {
    const struct {
        int DocType;
        const char* Script;
        bool Live;
    } cases[] = {
        {9, "var a = <?php echo 1 ?>;", false},
        {10, "var a = <%= 1 %>;", false},
        {13, "var a = <%= 1 %>;", false},
        {14, "var a = <%= 1 %>;", false},
        {12, "var a = <%= 1 %>;", false},
        {9, "var a = 1 % 2;", true},
        {10, "var a = [1];", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        const QStringList lines = {QStringLiteral("<script>") + QLatin1String(c.Script) +
                                   QStringLiteral("</script>")};
        QStringList input;
        EXPECT_EQ(JSHintInput(lines, c.DocType, 10, 0, true, input), c.Live);
        EXPECT_TRUE(JSHintInput(lines, c.DocType, 10, 0, false, input));
    }
    // Through the document window: nothing sent, not started.
    TChildForm* f = OpenMarked(QStringLiteral("a.php"),
                               QStringLiteral("<script>var a = <?php echo 1 ?>|;</script>"));
    bool started = true;
    LintJavaScriptWithJSHint(
        f, true, [](const TJsReplyMessage&, const TJsExtra&) {}, f->DocType, started);
    EXPECT_FALSE(started);
    EXPECT_TRUE(Page->Runs.isEmpty());
}

// The live check looks for a ".jshintrc" from the document's folder up (here two levels above
// it); the settings folder's own file wins; the check on demand uses the program's unless the
// settings folder has one.
TEST_F(JsLint, ProjectOptionFileAboveTheDocument) {
    const QString project = Box.Path(QStringLiteral("project/"));
    WriteFile(project + QStringLiteral(".jshintrc"), "{\"esversion\": 11}");
    const QString doc = project + QStringLiteral("src/js/app.js");
    WriteFile(doc, "a();\n");
    EXPECT_EQ(JSHintOptionFile(doc, true), project + QStringLiteral(".jshintrc"));
    EXPECT_EQ(JSHintOptionFile(doc, false), Scripts + QStringLiteral("jshint/.jshintrc"));
    EXPECT_EQ(JSHintOptionFile(QStringLiteral("*.js"), true),
              Scripts + QStringLiteral("jshint/.jshintrc"));
    // Nothing above a file outside any project: the walk ends at "/".
    const QString lone = Box.Path(QStringLiteral("lone/app.js"));
    WriteFile(lone, "a();\n");
    EXPECT_EQ(JSHintOptionFile(lone, true), Scripts + QStringLiteral("jshint/.jshintrc"));
    const QString own = SettingsFolder() + QStringLiteral(".jshintrc");
    WriteFile(own, "{}");
    EXPECT_EQ(JSHintOptionFile(doc, true), own);
    EXPECT_EQ(JSHintOptionFile(doc, false), own);
    QFile::remove(own);

    // Through a live check of the open document: the project's file and the live error limit.
    TChildForm* f = CreateDocumentWindow(doc, doc, QStringLiteral("a();\n"), nullptr, false, false);
    ASSERT_TRUE(f);
    ASSERT_TRUE(StartLiveJSHint(*f));
    ASSERT_EQ(Page->Runs.size(), 1);
    EXPECT_EQ(Page->Runs[0].Options, project + QStringLiteral(".jshintrc"));
    EXPECT_EQ(Page->Runs[0].MaxErr, 999);
}

// The report as the page's script writes it, read into messages.
TEST_F(JsLint, ReportParsing) {
    const struct {
        QString Report;
        bool Ok;
        const char* Messages; // "type line;character reason" per message, "," between
    } cases[] = {
        {R"({"errors":[{"line":3,"character":5,"code":"W033","reason":"Missing semicolon."}]})",
         true, "1 3;5 Missing semicolon."},
        {R"({"errors":[null,{"line":2,"character":1,"code":"E019","reason":"Unmatched '{'."},)"
         R"({"line":7,"code":"I001","reason":"Note"},7]})",
         true, "0 2;1 Unmatched '{'.,2 7;0 Note"},
        {R"({"errors":[]})", true, ""},
        {R"({"functions":[]})", true, ""},
        {R"({"errors":[)", false, ""},
        {R"([1,2])", false, ""},
        {QString(), false, ""},
        // Over-long: 400,001 characters, and 350,000 characters of 3 UTF-8 bytes each.
        {R"({"errors":[],"x":")" + QString(400001 - 20, u'a') + R"("})", false, ""},
        {R"({"errors":[],"x":")" + QString(350000, QChar(0x20AC)) + R"("})", false, ""},
        {R"({"errors":[],"x":")" + QString(300000, QChar(0x20AC)) + R"("})", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Report.left(80).toStdString());
        TVldtnMsgs msgs;
        EXPECT_EQ(ParseJSHintResults(Report(c.Report), msgs), c.Ok);
        QStringList got;
        for (const TVldtnMsg& m : msgs)
            got << QStringLiteral("%1 %2;%3 %4")
                       .arg(int(m.MsgType))
                       .arg(m.Start)
                       .arg(m.Length)
                       .arg(m.MsgToShow);
        EXPECT_EQ(got.join(u','), QLatin1String(c.Messages));
    }
}

// The rows of the Output panel, and the box when there is nothing to list.
TEST_F(JsLint, OutputRowsAndTheEmptyReport) {
    ShowJSHintResults(Report(
        QStringLiteral(R"({"errors":[{"line":3,"character":5,"code":"W033","reason":" Missing )"
                       R"(semicolon. "},{"line":9,"character":2,"code":"E041","reason":"Stop"},)"
                       R"({"line":1,"character":1,"code":"I","reason":"Info"}]})")));
    EXPECT_EQ(Shown, QStringList({"JavaScript Lint Errors and Warnings",
                                  "  Missing semicolon.|3;5|1", "  Stop|9;2|2", "  Info|1;1|-1"}));
    EXPECT_TRUE(Boxes.isEmpty());
    Shown.clear();
    ShowJSHintResults(Report(QStringLiteral(R"({"errors":[]})")));
    EXPECT_EQ(Boxes, QStringList({"JavaScript Syntax Check | No syntax errors and warnings "
                                  "found."}));
    EXPECT_EQ(Shown, QStringList({"cleared"}));
    // A report that does not read shows nothing.
    Boxes.clear();
    Shown.clear();
    ShowJSHintResults(Report(QStringLiteral("{")));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(Shown.isEmpty());
}

// The live check through the document's own background check: started in the page (2), its
// reply marking the error line of that window; a newer check's reply supersedes an older one,
// and a closed window's reply goes nowhere.
TEST_F(JsLint, LiveRepliesReachTheirOwnWindow) {
    AppSettings.SilentSyntaxChckJavaScript = true;
    LiveJavaScriptCheck() = [](TChildForm& Form) { return StartLiveJSHint(Form); };
    TChildForm* f = OpenMarked(QStringLiteral("a.js"), QStringLiteral("a(|\nb();\nc();"));
    int validator = 0;
    int tag = 0;
    EXPECT_EQ(CheckSyntaxExternal(*f, validator, tag), 2);
    EXPECT_EQ(validator, 4);
    // A second check while the first is in flight waits for its turn.
    ASSERT_TRUE(StartLiveJSHint(*f));
    ASSERT_EQ(Page->Runs.size(), 1);
    const QString error =
        QStringLiteral(R"({"errors":[{"line":%1,"character":1,"code":"E019","reason":"Bad"}]})");
    // The first check's reply comes after the second was asked for: dropped.
    Page->Answer(0, QString(), error.arg(3));
    EXPECT_EQ(f->Editor()->EditSource()->InvalidSyntaxLine(), -1);
    ASSERT_EQ(Page->Runs.size(), 2);
    Page->Answer(1, QString(), error.arg(2));
    EXPECT_EQ(f->Editor()->EditSource()->InvalidSyntaxLine(), 1);

    ASSERT_TRUE(StartLiveJSHint(*f));
    f->Editor()->SetModified(false);
    f->CloseForm();
    Settle();
    Page->Answer(2, QString(), error.arg(1));
    // No hook: the checker starts nothing, as before the tools were there.
    LiveJavaScriptCheck() = nullptr;
    TChildForm* g = OpenMarked(QStringLiteral("b.js"), QStringLiteral("a(|"));
    EXPECT_EQ(CheckSyntaxExternal(*g, validator, tag), 0);
    EXPECT_EQ(Page->Runs.size(), 3);
}

} // namespace
