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

// Message boxes answered OK and kept, so that a tool's error fails the test with its text
// instead of waiting for a click.
class TRealToolBoxes {
public:
    TRealToolBoxes() {
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Texts << Text;
            return QMessageBox::Ok;
        };
    }
    ~TRealToolBoxes() { UserPrompts() = {}; }
    TRealToolBoxes(const TRealToolBoxes&) = delete;
    TRealToolBoxes& operator=(const TRealToolBoxes&) = delete;
    std::string Shown() const { return Texts.join(QStringLiteral(" / ")).toStdString(); }
    QStringList Texts;
};

} // namespace

TEST(RealJavaScriptTools, FormatJavaScriptGivesTheFormattersOwnOutput) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const QString expected = NodePrettier(UglyScript);
    ASSERT_FALSE(expected.isEmpty()) << "node could not run the pinned formatter";
    CloseAllTestDocuments();
    TRealToolBoxes boxes;
    TChildForm* f = OpenTestFile(WriteTestFile("script.js", UglyScript));
    ASSERT_NE(f, nullptr);
    const QString before = EditorText(f);
    ASSERT_TRUE(ClickMenuCommand("ActJavaScriptFormat"));
    ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !boxes.Texts.isEmpty(); }, 60000))
        << "the formatter's reply never changed the document";
    ASSERT_TRUE(boxes.Texts.isEmpty()) << boxes.Shown();
    EXPECT_EQ(EditorText(f).toStdString(), expected.toStdString());
    // One undo step takes the whole change back.
    PressKey(f->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EditorText(f).toStdString(), before.toStdString());
    CloseAllTestDocuments();
}

TEST(RealJavaScriptTools, ATabSwitchBeforeTheReplyLeavesTheOtherDocumentAlone) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    const QString expected = NodePrettier(UglyScript);
    ASSERT_FALSE(expected.isEmpty()) << "node could not run the pinned formatter";
    CloseAllTestDocuments();
    TRealToolBoxes boxes;
    const QString otherFile =
        WriteTestFile("other.js", "var   untouched = [ 1,2 ] ;\nfunction  keep ( ) { }\n");
    TChildForm* other = OpenTestFile(otherFile);
    TChildForm* f = OpenTestFile(WriteTestFile("switched.js", UglyScript));
    ASSERT_TRUE(other && f);
    const QString before = EditorText(f);
    const QString otherBefore = EditorText(other);
    ASSERT_TRUE(ClickMenuCommand("ActJavaScriptFormat"));
    // The other tab comes to the front before the page has answered.
    ASSERT_EQ(OpenTestFile(otherFile), other);
    ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !boxes.Texts.isEmpty(); }, 60000))
        << "the reply never reached the document it was asked for";
    ASSERT_TRUE(boxes.Texts.isEmpty()) << boxes.Shown();
    EXPECT_EQ(EditorText(f).toStdString(), expected.toStdString());
    EXPECT_EQ(EditorText(other).toStdString(), otherBefore.toStdString());
    EXPECT_FALSE(other->Editor()->Modified());
    CloseAllTestDocuments();
}
