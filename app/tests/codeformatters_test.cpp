// The JavaScript formatter in the assembled program, run in the real hidden tool page with a fake
// tool in its scripts folder (its handler upper-cases the text it is given, or answers an error
// for a text holding "ERROR"): Script > JavaScript > Format JavaScript Code... changes the open
// script to the tool's output, the reply goes to the document it was asked for when another one
// came to the front meanwhile, and a document edited before the reply is left as it was edited,
// the status bar saying why.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/servicefeatures.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "platform/qmlistview.h"
#include "search/outputpanel.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "tests/support/eventwait.h"
#include "tools/jsexecuter.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The page's handler: the data is the file name, the options and the input lines.
// JSHint's stand-in reports every "bad" as a warning and every "var" as an error, at the line
// and character (1-based) where it finds them in its input.
const char FakeHandler[] = R"JS(
function Larkwell_OnData(c, d) {
    var m = /^(LW_EXEC_[A-Z]+)(:.*)?$/.exec(c);
    var reply = m[1] + '_RESULTS' + (m[2] || '');
    var lines = d.split('\n').slice(2, -1);
    if (m[1] === 'LW_EXEC_JSHINT') {
        var errors = [];
        lines.forEach(function (line, i) {
            [['bad', 'W117'], ['var', 'E001']].forEach(function (w) {
                var at = line.indexOf(w[0]);
                if (at >= 0)
                    errors.push({line: i + 1, character: at + 1, code: w[1],
                                 reason: "'" + w[0] + "' is not defined."});
            });
        });
        LarkwellData.SendNative(reply, '', JSON.stringify({errors: errors}));
        return;
    }
    var input = lines.join('\n');
    if (input.indexOf('ERROR') >= 0)
        LarkwellData.SendNative(reply, '', '[2] Fake error');
    else
        LarkwellData.SendNative(reply, input.toUpperCase() + '\n', '');
})JS";

class JavaScriptFormatter : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = ScenarioSkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(Dir.isValid());
        Write(QStringLiteral("handler.js"), FakeHandler);
        for (const char* name : {"standalone.js", "babel.js", "estree.js", "postcss.js",
                                 "postcssextended.js", "script.js"})
            Write(QStringLiteral("prettier/") + QLatin1String(name), "// fake\n");
        Write(QStringLiteral("jshint/jshint.js"), "// fake\n");
        Write(QStringLiteral("beautifyhtml/bundle.js"), "// fake\n");
        Write(QStringLiteral("beautifyhtml/script.js"), "// fake\n");
        Write(QStringLiteral("jshint/script.js"), "// fake\n");
        ASSERT_NE(GetJsExecuter(), nullptr);
        OldFolder = GetJsExecuter()->ScriptsFolder();
        GetJsExecuter()->SetScriptsFolder(Dir.path());
        // The tools' commands turn on with the page's scripts there.
        NoteServicesChanged();
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        };
        // The options dialogs before the runs end as OK would, writing nothing: the runs read
        // the shipped options.
        UserPrompts().Exec = [](QDialog&) { return int(QDialog::Accepted); };
    }
    void TearDown() override {
        UserPrompts() = {};
        if (GetJsExecuter())
            GetJsExecuter()->SetScriptsFolder(OldFolder);
        NoteServicesChanged();
        CloseAllTestDocuments();
    }
    void Write(const QString& Name, const QByteArray& Text) {
        QDir(Dir.path()).mkpath(QFileInfo(Dir.filePath(Name)).path());
        QFile file(Dir.filePath(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }
    static QString Text(TChildForm* F) { return F->Editor()->Lines().ToStringList().join(u'\n'); }

    QTemporaryDir Dir;
    QString OldFolder;
    QStringList Boxes;
};

TEST_F(JavaScriptFormatter, FormatsTheDocumentItWasRunOn) {
    TChildForm* a = OpenMarked("script.js", "var a = 1;\n|b();\n");
    ASSERT_NE(a, nullptr);
    const QString before = Text(a);
    ASSERT_TRUE(ClickMenuCommand("ActJavaScriptFormat"));
    ASSERT_TRUE(WaitUntil([&] { return Text(a) != before; }));
    EXPECT_EQ(Text(a), QStringLiteral("VAR A = 1;\nB();"));
    EXPECT_TRUE(Boxes.isEmpty());

    // Another document brought to the front before the reply: it stays as it is.
    TChildForm* b = OpenMarked("other.js", "other();|\n");
    ASSERT_NE(b, nullptr);
    ChildFormManager->SetActiveChild(a);
    a->Editor()->SetSelText(QStringLiteral("c();"));
    TriggerCommand("ActJavaScriptFormat");
    ChildFormManager->SetActiveChild(b);
    ASSERT_TRUE(WaitUntil([&] { return Text(a).startsWith(QStringLiteral("C();")); }));
    EXPECT_EQ(Text(a), QStringLiteral("C();VAR A = 1;\nB();"));
    EXPECT_EQ(Text(b), QStringLiteral("other();"));

    // Edited before the reply: the edit stays, the status bar says why.
    ChildFormManager->SetActiveChild(b);
    TriggerCommand("ActJavaScriptFormat");
    b->Editor()->SetSelText(QStringLiteral("x"));
    const QString edited = Text(b);
    ASSERT_TRUE(WaitUntil([] {
        return GetStatusText().startsWith(QStringLiteral("The formatter's result was not applied"));
    }));
    EXPECT_EQ(GetStatusText(), QStringLiteral("The formatter's result was not applied: the "
                                              "document changed meanwhile."));
    EXPECT_EQ(Text(b), edited);

    // The tool's error: the box without the bracket, the caret on the line it names.
    TChildForm* c = OpenMarked("broken.js", "|a();\nERROR\n");
    TriggerCommand("ActJavaScriptFormat");
    ASSERT_TRUE(WaitUntil([this] { return !Boxes.isEmpty(); }));
    EXPECT_EQ(Boxes[0], QStringLiteral("The operation could not be performed due to following "
                                       "error:\r\n\r\nFake error"));
    EXPECT_EQ(c->Editor()->CurrentPosition(), QPoint(0, 1));
    EXPECT_EQ(Text(c), QStringLiteral("a();\nERROR"));
}

// Script > JavaScript > JSHint on a page: only the script block at the caret is checked, in its
// place, so a finding in the page's second script block is listed with its document line and
// column in the Output panel; a clean block says so in a box.
TEST_F(JavaScriptFormatter, JSHintListsTheBlockAtTheCaretWithItsDocumentLines) {
    TChildForm* page = OpenMarked("lint.html", "<html>\n"
                                               "<script>var a = 1;</script>\n"
                                               "<p>x</p>\n"
                                               "<script>\n"
                                               "ok();\n"
                                               "  bad();|\n"
                                               "</script>\n"
                                               "<script>good();</script>\n"
                                               "</html>\n");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(ClickMenuCommand("ActJavaScriptLint"));
    TToolPanels* panels = TestProgram().Window().ToolPanels();
    const auto output = [panels] {
        return qobject_cast<TpnOutput*>(panels->PanelForm(QStringLiteral("dockPanelOutput")));
    };
    ASSERT_TRUE(WaitUntil([&] {
        return output() && output()->lvOutput()->topLevelItemCount() > 0 &&
               output()->lvOutput()->headerItem()->text(0) ==
                   QStringLiteral("JavaScript Lint Errors and Warnings");
    }));
    QTreeWidget* list = output()->lvOutput();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("  'bad' is not defined."));
    EXPECT_EQ(row->data(0, TpnOutput::DataTextRole).toString(), QStringLiteral("6;3"));
    EXPECT_EQ(row->data(0, TQmListView::ImageIndexRole).toInt(), 1);
    EXPECT_EQ(output()->ValidationSource, 1);
    EXPECT_TRUE(Boxes.isEmpty());

    // The third block is clean.
    page->Editor()->SetSelStart(page->Editor()->TextPointToPos(QPoint(10, 7)));
    TriggerCommand("ActJavaScriptLint");
    ASSERT_TRUE(WaitUntil([this] { return !Boxes.isEmpty(); }));
    EXPECT_EQ(Boxes, QStringList({"No syntax errors and warnings found."}));
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

// With the live check on, a JavaScript error typed into a script is marked on its line once the
// caret has left that line: the check runs in the tool page and its reply reaches the document.
TEST_F(JavaScriptFormatter, LiveCheckMarksTheErrorLine) {
    TChildForm* f = OpenMarked("live.js", "ok();\n|\nmore();\n");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->EditSource()->InvalidSyntaxLine(), -1);
    RunSteps(f->Editor(), QStringLiteral("'var x = 1;' Down"));
    ASSERT_TRUE(WaitUntil([f] { return f->EditSource()->InvalidSyntaxLine() >= 0; }));
    EXPECT_EQ(f->EditSource()->InvalidSyntaxLine(), 1);
}

// HTML > Format HTML Code... (its own service, no longer waiting for the other HTML tools)
// replaces the page with the formatter's output.
TEST_F(JavaScriptFormatter, FormatHtmlReplacesThePage) {
    TChildForm* f = OpenMarked("format.html", "<p>|x</p>\n<i>y</i>\n");
    ASSERT_NE(f, nullptr);
    const QString before = Text(f);
    ASSERT_TRUE(ClickMenuCommand("ActHTMLFormatter"));
    ASSERT_TRUE(WaitUntil([&] { return Text(f) != before; }));
    EXPECT_EQ(Text(f), QStringLiteral("<P>X</P>\n<I>Y</I>"));
}

} // namespace

namespace {

// Without the page's scripts beside the program the tools' commands are greyed with their need.
TEST(JavaScriptTools, GreyedWithoutThePageScripts) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ASSERT_NE(GetJsExecuter(), nullptr);
    const QString old = GetJsExecuter()->ScriptsFolder();
    QTemporaryDir empty;
    GetJsExecuter()->SetScriptsFolder(empty.path());
    NoteServicesChanged();
    for (const char* name : {"ActJavaScriptFormat", "ActJavaScriptLint", "ActHTMLFormatter"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MissingCommandNeed(QLatin1String(name)),
                  QLatin1String(std::string_view(name) == "ActHTMLFormatter"
                                    ? "Needs the HTML formatter"
                                    : "Needs the code formatters"));
    }
    GetJsExecuter()->SetScriptsFolder(old);
    NoteServicesChanged();
}

} // namespace
