// The JavaScript tools as a person uses them in the assembled window: Script > JavaScript >
// Format JavaScript Code... on an open script gives what the same pinned formatter gives under
// node, and a tab switch before the reply comes leaves the other document as it was.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "tests/support/eventwait.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QByteArray UglyScript = "function add(a,b){var sum=a+b;if(sum>10){return sum-1}\n"
                              "return [sum,{name:'x',list:[1,2,3]}].map(x=>x)}\n"
                              "var   s = add( 1,2 )  ;\n";

QString EditorText(TChildForm* Form) {
    return Form->Editor()->Lines().ToStringList().join(u'\n');
}

// What the formatter gives under node for Text with the options the command reads (the
// program's default options file: the test's settings folder has none).
QString NodePrettier(const QByteArray& Text) {
    QProcess node;
    node.setWorkingDirectory(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() +
                             QStringLiteral("/scripts/jstools"));
    node.start(QStringLiteral("node"),
               {QStringLiteral("-e"),
                QStringLiteral("const fs = require('fs'); const p = require('prettier');"
                               "const o = JSON.parse(fs.readFileSync(process.argv[1], 'utf8'));"
                               "p.format(fs.readFileSync(0, 'utf8'), o)"
                               ".then(r => process.stdout.write(r))"
                               ".catch(e => { console.error(e); process.exit(1); });"),
                ProgramFolder() + QStringLiteral("scripts/prettier/.jsprettierrc.json")});
    node.write(Text);
    node.closeWriteChannel();
    if (!node.waitForFinished(60000) || node.exitCode() != 0)
        return QString();
    QString out = QString::fromUtf8(node.readAllStandardOutput());
    // The document takes the result without its last line break.
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

// Each scenario: the formatter's output under node to compare with, no document open, and the
// message boxes answered OK and kept, so that a tool's error fails the test with its text
// instead of waiting for a click.
class RealJavaScriptTools : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
        Expected = NodePrettier(UglyScript);
        ASSERT_FALSE(Expected.isEmpty()) << "node could not run the pinned formatter";
        CloseAllTestDocuments();
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Boxes << Text;
            return QMessageBox::Ok;
        };
    }
    void TearDown() override {
        UserPrompts() = {};
        CloseAllTestDocuments();
    }
    // Runs the formatter from its menu item on the active document F and waits for its reply
    // to change F; a box the tool raised instead fails with its text.
    void FormatAndWait(TChildForm* F) {
        const QString before = EditorText(F);
        ASSERT_TRUE(ClickMenuCommand("ActJavaScriptFormat"));
        if (AfterClick)
            AfterClick();
        ASSERT_TRUE(WaitUntil([&] { return EditorText(F) != before || !Boxes.isEmpty(); }, 60000))
            << "the formatter's reply never changed the document";
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral(" / ")).toStdString();
    }

    QString Expected;
    QStringList Boxes;
    // What a person does between the click and the reply.
    std::function<void()> AfterClick;
};

} // namespace

TEST_F(RealJavaScriptTools, FormatJavaScriptGivesTheFormattersOwnOutput) {
    TChildForm* f = OpenTestFile(WriteTestFile("script.js", UglyScript));
    ASSERT_NE(f, nullptr);
    const QString before = EditorText(f);
    FormatAndWait(f);
    EXPECT_EQ(EditorText(f).toStdString(), Expected.toStdString());
    // One undo step takes the whole change back.
    PressKey(f->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EditorText(f).toStdString(), before.toStdString());
}

TEST_F(RealJavaScriptTools, ATabSwitchBeforeTheReplyLeavesTheOtherDocumentAlone) {
    const QString otherFile =
        WriteTestFile("other.js", "var   untouched = [ 1,2 ] ;\nfunction  keep ( ) { }\n");
    TChildForm* other = OpenTestFile(otherFile);
    TChildForm* f = OpenTestFile(WriteTestFile("switched.js", UglyScript));
    ASSERT_TRUE(other && f);
    const QString otherBefore = EditorText(other);
    // The other tab comes to the front before the page has answered.
    AfterClick = [&] { ASSERT_EQ(OpenTestFile(otherFile), other); };
    FormatAndWait(f);
    EXPECT_EQ(EditorText(f).toStdString(), Expected.toStdString());
    EXPECT_EQ(EditorText(other).toStdString(), otherBefore.toStdString());
    EXPECT_FALSE(other->Editor()->Modified());
}
