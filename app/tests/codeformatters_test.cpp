// The JavaScript formatter in the assembled program, run in the real hidden tool page with a fake
// tool in its scripts folder (its handler upper-cases the text it is given, or answers an error
// for a text holding "ERROR"): Script > JavaScript > Format JavaScript Code... changes the open
// script to the tool's output, the reply goes to the document it was asked for when another one
// came to the front meanwhile, and a document edited before the reply is left as it was edited,
// the status bar saying why.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/view/easyeditor.h"
#include "shell/statustexts.h"
#include "tests/support/eventwait.h"
#include "tools/jsexecuter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The page's handler: the data is the file name, the options and the input lines.
const char FakeHandler[] = R"JS(
function Larkwell_OnData(c, d) {
    var m = /^(LW_EXEC_[A-Z]+)(:.*)?$/.exec(c);
    var reply = m[1] + '_RESULTS' + (m[2] || '');
    var input = d.split('\n').slice(2, -1).join('\n');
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
        ASSERT_NE(GetJsExecuter(), nullptr);
        OldFolder = GetJsExecuter()->ScriptsFolder();
        GetJsExecuter()->SetScriptsFolder(Dir.path());
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        };
    }
    void TearDown() override {
        UserPrompts() = {};
        if (GetJsExecuter())
            GetJsExecuter()->SetScriptsFolder(OldFolder);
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

} // namespace
