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
#include "tools/formatterdialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QByteArray UglyScript = "function add(a,b){var sum=a+b;if(sum>10){return sum-1}\n"
                              "return [sum,{name:'x',list:[1,2,3]}].map(x=>x)}\n"
                              "var   s = add( 1,2 )  ;\n";

QString EditorText(TCustomEasyEdit* Edit) {
    return Edit->Lines().ToStringList().join(u'\n');
}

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
        // The formatters' options dialogs: shown, run by DialogSteps, closed with OK.
        UserPrompts().Exec = [this](QDialog& Dialog) {
            Dialog.show();
            if (DialogSteps)
                DialogSteps(Dialog);
            if (Dialog.isVisible())
                QTest::mouseClick(Dialog.findChild<QPushButton*>(QStringLiteral("btnOK")),
                                  Qt::LeftButton);
            return Dialog.result();
        };
    }
    void TearDown() override {
        UserPrompts() = {};
        CloseAllTestDocuments();
        // The options the dialogs wrote: the next scenario starts from the shipped ones.
        for (const char* name : {".jsprettierrc.json", ".preview.jsprettierrc.json",
                                 ".prettierrc.json", ".preview.prettierrc.json"})
            QFile::remove(SettingsFolder() + QLatin1String(name));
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
    // What a person does in an options dialog before OK.
    std::function<void(QDialog&)> DialogSteps;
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

// Tools > CSS > Format CSS Code... shows the options dialog: its preview is the real formatter's
// output on the sample; a click on "Set to a tab" (on the Misc page) brings a new preview
// indented with tabs; OK writes the options to the settings folder and the style sheet is
// formatted with them.
TEST_F(RealJavaScriptTools, CssFormatterOptionsPreviewThenFormat) {
    QFile::remove(SettingsFolder() + QStringLiteral(".prettierrc.json"));
    TChildForm* f = OpenTestFile(WriteTestFile("options.css", "a{color:red;background:blue}\n"));
    ASSERT_NE(f, nullptr);
    QStringList previews;
    DialogSteps = [&](QDialog& D) {
        auto* preview = D.findChild<TEasyEdit*>(QStringLiteral("EditorExample"));
        ASSERT_NE(preview, nullptr);
        const auto text = [preview] { return EditorText(preview); };
        const QString sample = text();
        ASSERT_TRUE(WaitUntil([&] { return text() != sample || !Boxes.isEmpty(); }, 20000));
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral(" / ")).toStdString();
        previews << text();
        EXPECT_TRUE(text().contains(QStringLiteral("\n  margin: 0")));
        auto* pages = D.findChild<QTabWidget*>(QStringLiteral("Pages"));
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                          pages->tabBar()->tabRect(1).center());
        ASSERT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("Misc"));
        auto* tab = D.findChild<QRadioButton*>(QStringLiteral("rbIndentTab"));
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(8, tab->height() / 2));
        ASSERT_TRUE(tab->isChecked());
        ASSERT_TRUE(WaitUntil(
            [&] { return text().contains(QStringLiteral("\n\tmargin: 0")) || !Boxes.isEmpty(); },
            60000))
            << text().toStdString();
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral(" / ")).toStdString();
        previews << text();
    };
    const QString before = EditorText(f);
    ASSERT_TRUE(ClickMenuCommand("ActCSSFormatter"));
    ASSERT_EQ(previews.size(), 2);
    const QByteArray written = FileBytes(SettingsFolder() + QStringLiteral(".prettierrc.json"));
    EXPECT_TRUE(written.contains("\"useTabs\":true")) << written.toStdString();
    EXPECT_TRUE(written.endsWith("}\n"));
    ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !Boxes.isEmpty(); }, 60000));
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(EditorText(f).toStdString(), "a {\n\tcolor: red;\n\tbackground: blue;\n}");
}

namespace {

// What the pinned CSSO gives under node for Text.
QString NodeCsso(const QByteArray& Text) {
    QProcess node;
    node.setWorkingDirectory(QDir(QStringLiteral(CORVEL_SOURCE_DIR)).absolutePath() +
                             QStringLiteral("/scripts/jstools"));
    node.start(
        QStringLiteral("node"),
        {QStringLiteral("-e"), QStringLiteral("process.stdout.write(require('csso').minify("
                                              "require('fs').readFileSync(0, 'utf8')).css)")});
    node.write(Text);
    node.closeWriteChannel();
    if (!node.waitForFinished(60000) || node.exitCode() != 0)
        return QString();
    return QString::fromUtf8(node.readAllStandardOutput());
}

} // namespace

// CSS > Compress CSS Code on sheets its parser cannot read whole: the minifier would drop the
// rules after the fault (or everything), so the run is refused with the parser's message, the
// caret on the line it names (counted in the document, in a page's style block too) and the
// document and its file untouched. A sheet whose unread pieces stay in the output as written is
// compressed as under node.
TEST_F(RealJavaScriptTools, CompressCssRefusesASheetItCannotReadWhole) {
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "a{";
    const struct {
        const char* File;
        QByteArray Text;
        int Line; // 1-based line of the caret after the refusal
        const char* Message;
    } rows[] = {
        {"stray.css", "/* shop */\n.a{color:red}\n.b{{color:blue} .c{color:green}\n", 3,
         "Identifier is expected"},
        {"nested.css", ".card{color:red;\n&:hover{color:blue}}\n", 2, "Identifier is expected"},
        {"range.css", "p{margin:0}\n\n@media (width >= 600px){.a{color:red}}\n", 3,
         "Colon is expected"},
        {"deep.css", deep, 1, "Colon is expected"},
        {"page.htm", "<html>\n<head>\n<style>\n.a{x:y}\n.b{{color:blue}\n</style>\n</head>\n", 5,
         "Identifier is expected"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.File);
        Boxes.clear();
        const QString file = WriteTestFile(row.File, row.Text);
        TChildForm* f = OpenTestFile(file);
        ASSERT_NE(f, nullptr);
        const QString before = EditorText(f);
        ASSERT_TRUE(ClickMenuCommand("ActCSSCompress"));
        ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !Boxes.isEmpty(); }, 60000));
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].contains(QLatin1String(row.Message))) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(QStringLiteral("nothing was compressed")))
            << Boxes[0].toStdString();
        EXPECT_EQ(EditorText(f), before);
        EXPECT_FALSE(f->Editor()->Modified());
        EXPECT_EQ(f->Editor()->CurrentPosition().y(), row.Line - 1);
        EXPECT_EQ(FileBytes(file), row.Text);
        CloseAllTestDocuments();
    }

    Boxes.clear();
    // Two pieces its parser does not read but keeps as written.
    const QByteArray sound = "@layer base, theme;\n.a { color: #ff0000; margin: 0px }\n"
                             ".b{background:url(\"data:image/png;base64,AA;B\")}\n"
                             ".c{filter: alpha(opacity=60)}\n"
                             "@container (min-width: 400px){.d{color:red}}\n";
    const QString expected = NodeCsso(sound);
    ASSERT_FALSE(expected.isEmpty()) << "node could not run the pinned CSSO";
    TChildForm* f = OpenTestFile(WriteTestFile("sound.css", sound));
    ASSERT_NE(f, nullptr);
    const QString before = EditorText(f);
    ASSERT_TRUE(ClickMenuCommand("ActCSSCompress"));
    ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !Boxes.isEmpty(); }, 60000));
    ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(EditorText(f).toStdString(), expected.toStdString());
}

// The other formatters and minifiers on text their parsers cannot read: each refuses with its
// parser's message and the caret on the line it names, the document and its file untouched
// (none of them leaves part of a sheet or script out of what it gives); the sound modern sheet
// (a media range query, nesting) still formats.
TEST_F(RealJavaScriptTools, FormattersRefuseTextTheirParsersCannotRead) {
    const QByteArray stray = "/* shop */\n.a{color:red}\n.b{{color:blue} .c{color:green}\n";
    const QByteArray string = ".a{x:y}\n.b{content:\"abc;\n.c{color:red}\n";
    const QByteArray range = ".x{margin:0}\n\n@media (width >= 600px){.a{color:red}}\n";
    const QByteArray nested = ".card{color:red}\n.d{color:blue;\n&:hover{color:blue}}\n";
    const QByteArray script = "function a() {\n  return 1;\n}\nvar x = = 2;\n"
                              "function b() {\n  return 2;\n}\n";
    const QByteArray open = "var a = 1;\nvar b = 2;\nvar c = \"abc;\nvar d = 3;\n";
    const struct {
        const char* Command;
        const char* File;
        QByteArray Text;
        int Line; // 1-based line of the caret after the refusal
        const char* Message;
    } rows[] = {
        {"ActCSSFormatter", "stray.css", stray, 3, "Unclosed block"},
        {"ActCSSFormatter", "string.css", string, 2, "Unclosed string"},
        {"ActCSSFormatterLegacyCssComb", "stray.css", stray, 3, "check validity of the block"},
        {"ActCSSFormatterLegacyCssComb", "range.css", range, 3, "check validity of the block"},
        {"ActCSSFormatterLegacyCssComb", "nested.css", nested, 3, "check validity of the block"},
        {"ActCSSCompressLegacy", "stray.css", stray, 3, "check validity of the block"},
        {"ActCSSCompressLegacy", "string.css", string, 2, "check validity of the block"},
        {"ActJavaScriptFormat", "middle.js", script, 4, "Unexpected token"},
        {"ActJavaScriptFormat", "open.js", open, 3, "Unterminated string constant"},
        {"ActJavascriptMinify", "middle.js", script, 4, "Unexpected token"},
        {"ActJavascriptMinify", "open.js", open, 3, "Unterminated string constant"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Command) + " " + row.File);
        Boxes.clear();
        const QString file = WriteTestFile(row.File, row.Text);
        TChildForm* f = OpenTestFile(file);
        ASSERT_NE(f, nullptr);
        const QString before = EditorText(f);
        ASSERT_TRUE(ClickMenuCommand(row.Command));
        ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !Boxes.isEmpty(); }, 60000));
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral(" / ")).toStdString();
        EXPECT_TRUE(Boxes[0].contains(QLatin1String(row.Message))) << Boxes[0].toStdString();
        EXPECT_EQ(EditorText(f), before);
        EXPECT_FALSE(f->Editor()->Modified());
        EXPECT_EQ(f->Editor()->CurrentPosition().y(), row.Line - 1);
        EXPECT_EQ(FileBytes(file), row.Text);
        CloseAllTestDocuments();
    }

    // Sound modern sheets: formatted, every word kept.
    for (const QByteArray& sheet : {range, nested}) {
        SCOPED_TRACE(sheet.toStdString());
        Boxes.clear();
        TChildForm* f = OpenTestFile(WriteTestFile("modern.css", sheet));
        ASSERT_NE(f, nullptr);
        const QString before = EditorText(f);
        ASSERT_TRUE(ClickMenuCommand("ActCSSFormatter"));
        ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !Boxes.isEmpty(); }, 60000));
        ASSERT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral(" / ")).toStdString();
        static const QRegularExpression word(QStringLiteral("[A-Za-z][\\w-]*"));
        for (const QRegularExpressionMatch& m : word.globalMatch(QString::fromUtf8(sheet)))
            EXPECT_TRUE(EditorText(f).contains(m.captured())) << m.captured().toStdString();
        CloseAllTestDocuments();
    }
}
