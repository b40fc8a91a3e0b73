// Script > PHP > Format PHP Code... in the assembled program with the real interpreter and the
// system's code sniffer fixer: the options dialog comes up, OK reformats the open document, the
// saved bytes are what the fixer run directly with the same rule set gives, and one undo takes
// the change back. Its own program: it drives real programs (label slow).
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"
#include "tools/phpbeautydialog.h"
#include "tools/phpformatter.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QByteArray UglyPhp = "<?php\n"
                           "class Shop{\n"
                           "function total($items){\n"
                           "$sum=0;\n"
                           "foreach($items as $item){\n"
                           "if($item>0){\n"
                           "$sum+=$item;\n"
                           "}\n"
                           "}\n"
                           "return $sum;\n"
                           "}\n"
                           "}\n";

QString EditorText(TChildForm* F) {
    return F->Editor()->Lines().ToStringList().join(u'\n');
}

// The fixer run directly on Input with the rule set of the options file Ini.
QByteArray FixerOutput(const QString& Ini, const QByteArray& Input) {
    const QString ruleset = TestHome() + QStringLiteral("/oracle-ruleset.xml");
    QFile file(ruleset);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(PhpCodeSnifferRuleset(ReadPhpFmtOptions(Ini)).toUtf8());
    file.close();
    QProcess p;
    p.start(PhpCodeSnifferFixer(), {QStringLiteral("--standard=") + ruleset, QStringLiteral("-")});
    if (!p.waitForStarted(10000))
        return {};
    p.write(Input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() > 1)
        return {};
    return p.readAllStandardOutput();
}

TEST(PhpFormat, FormatPhpCodeReformatsTheDocumentAsTheFixerDoes) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    if (PhpCodeSnifferFixer().isEmpty())
        GTEST_SKIP() << "phpcbf is not installed";
    AppSettings.PHPExe = QStandardPaths::findExecutable(QStringLiteral("php"));
    QStringList boxes;
    UserPrompts().Ask = [&boxes](const QString&, const QString& Text, QMessageBox::Icon,
                                 QMessageBox::StandardButtons) {
        boxes << Text;
        return QMessageBox::Ok;
    };
    const QString name = WriteTestFile("shop.php", UglyPhp);
    TChildForm* f = OpenTestFile(name);
    ASSERT_NE(f, nullptr);
    const QString before = EditorText(f);

    // The dialog as a person answers it: two spaces, then OK.
    bool sawDialog = false;
    AnswerNextModal([&sawDialog](QWidget* W) {
        auto* d = dynamic_cast<TfmPHPBeauty*>(W);
        if (!d)
            return;
        sawDialog = d->windowTitle() == QStringLiteral("PHP Formatter Settings");
        QTest::mouseClick(d->rbSpaces, Qt::LeftButton);
        d->edIndent->selectAll();
        QTest::keyClicks(d->edIndent, QStringLiteral("2"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActPHPFormat"));
    EXPECT_TRUE(sawDialog);
    ASSERT_TRUE(WaitUntil([&] { return EditorText(f) != before || !boxes.isEmpty(); }, 60000));
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    const QString ini = SettingsFolder() + QStringLiteral(".phpfmt.ini");
    EXPECT_TRUE(FileBytes(ini).contains("indent_with_space=2\n"));
    const QByteArray expected = FixerOutput(ini, UglyPhp);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(expected.contains("\n  function total($items)\n  {\n"));
    TriggerCommand("ActFileSave");
    EXPECT_EQ(FileBytes(name), expected);

    // One undo step takes the whole change back.
    TriggerCommand("ActUndo");
    EXPECT_EQ(EditorText(f), before);
    UserPrompts() = {};
    CloseAllTestDocuments();
}

} // namespace
