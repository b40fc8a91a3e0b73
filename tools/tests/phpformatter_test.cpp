// The PHP formatter: each options file of a table formats real files of Debian's wordpress package
// exactly as the system's code sniffer fixer does when run directly with the same rule set; the
// interpreter's version gate; "fmt.phar", when present, called as the formatter expects; a run
// whose interpreter never ends killed at its time limit with nothing left running; and the
// Format PHP command on a document: the options dialog, the text replaced as one undo step.
#include "tools/tests/spytoolpage.h"

#include "commands/commandediting.h"
#include "documents/tests/markedtext.h"
#include "editor/view/easyeditor.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/eventwait.h"
#include "tools/documenttools.h"
#include "tools/phpbeautydialog.h"
#include "tools/phpformatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QUuid>

namespace {

// Runs Args with Input on standard input; the exit code, standard output in Out.
int RunProgram(const QString& Program, const QStringList& Args, const QByteArray& Input,
               QByteArray& Out) {
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(Input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return -1;
    Out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProcessesWith(const QString& Marker) {
    QByteArray out;
    return RunProgram(QStringLiteral("pgrep"), {QStringLiteral("-f"), Marker}, {}, out) == 0;
}

class PhpFormatter : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        AppSettings.PHPExe = QStandardPaths::findExecutable(QStringLiteral("php"));
        OldLimits = PhpFormatterLimits();
        OldFixer = PhpCodeSnifferFixer();
    }
    void TearDown() override {
        PhpFormatterLimits() = OldLimits;
        PhpCodeSnifferFixer() = OldFixer;
        ToolCommandTest::TearDown();
    }
    // A stand-in interpreter: a shell script with Body.
    QString StandIn(const QString& Name, const QByteArray& Body) {
        const QString path = Box.Path(QStringLiteral("bin/") + Name);
        WriteFile(path, "#!/bin/sh\n" + Body);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
    struct TResult {
        bool Done = false;
        bool Success = false;
        QString Output;
        QString Error;
    };
    // Formats Lines with the options file Settings and waits for the answer.
    TResult Format(const QString& Settings, const QStringList& Lines, int Ms = 60000) {
        TResult r;
        auto run = FormatPHPWithPHPFmt(Settings, &Lines,
                                       [&r](bool Success, const QString& Out, const QString& Err) {
                                           r = {true, Success, Out, Err};
                                       });
        WaitUntil([&r] { return r.Done; }, Ms);
        return r;
    }
    QString Ini(const QByteArray& Text) {
        const QString path =
            Box.Path(QStringLiteral("ini/") + QUuid::createUuid().toString(QUuid::Id128) +
                     QStringLiteral(".ini"));
        WriteFile(path, Text);
        return path;
    }

    TPhpFormatterLimits OldLimits;
    QString OldFixer;
};

// One options file of the table and what its rule set must do on a small sample besides
// matching the fixer run directly.
struct TIniRow {
    const char* Ini;
    const char* Sample;
    const char* Expected; // the sample formatted
};

const TIniRow IniRows[] = {
    // PSR-2 with its four spaces, class and function braces on their own line.
    {"psr1=1\npsr2=1\n", "<?php\nclass A{\nfunction f(){\nif($a){\nreturn 1;\n}\n}\n}\n",
     "<?php\nclass A\n{\n    function f()\n    {\n        if ($a) {\n            return 1;\n"
     "        }\n    }\n}\n"},
    // Two spaces.
    {"psr1=1\npsr2=1\nindent_with_space=2\n", "<?php\nif ($a) {\nb();\n}\n",
     "<?php\nif ($a) {\n  b();\n}\n"},
    // Tabs: no standard and no spaces; K&R braces.
    {"exclude=PSR2IndentWithSpace\n", "<?php\nfunction f()\n{\n    return 1;\n}\n",
     "<?php\nfunction f() {\n\treturn 1;\n}\n"},
    // PSR-2 with the indent pass excluded: tabs.
    {"psr1=1\npsr2=1\nexclude=PSR2IndentWithSpace\n", "<?php\nif ($a) {\n    b();\n}\n",
     "<?php\nif ($a) {\n\tb();\n}\n"},
    // Allman braces for functions under PSR-1.
    {"psr1=1\nindent_with_space=4\npasses=AllmanStyleBraces\nexclude=PSR2CurlyOpenNextLine\n",
     "<?php\nfunction f() {\nreturn 1;\n}\n", "<?php\nfunction f()\n{\n    return 1;\n}\n"},
    // K&R braces chosen over PSR-2's.
    {"psr1=1\npsr2=1\nexclude=PSR2CurlyOpenNextLine,AllmanStyleBraces\n",
     "<?php\nfunction f()\n{\n    return 1;\n}\n", "<?php\nfunction f() {\n    return 1;\n}\n"},
    // Short arrays, long arrays.
    {"psr1=1\npsr2=1\npasses=ShortArray\nexclude=LongArray\n", "<?php\n$a = array(1, 2);\n",
     "<?php\n$a = [1, 2];\n"},
    {"psr1=1\npsr2=1\npasses=LongArray\nexclude=ShortArray\n", "<?php\n$a = [1, 2];\n",
     "<?php\n$a = array(1, 2);\n"},
    // Duplicated empty lines in a function.
    {"psr1=1\npsr2=1\npasses=EliminateDuplicatedEmptyLines\n",
     "<?php\nfunction f()\n{\n    a();\n\n\n\n    b();\n}\n",
     "<?php\nfunction f()\n{\n    a();\n\n    b();\n}\n"},
    // Aligned assignments.
    {"psr1=1\npsr2=1\npasses=AlignEquals\n", "<?php\n$a = 1;\n$bbb = 2;\n",
     "<?php\n$a   = 1;\n$bbb = 2;\n"},
    // A blank line between methods.
    {"psr1=1\npsr2=1\npasses=SpaceBetweenMethods\n",
     "<?php\nclass A\n{\n    function f()\n    {\n    }\n    function g()\n    {\n    }\n}\n",
     "<?php\nclass A\n{\n    function f()\n    {\n    }\n\n    function g()\n    {\n    }\n}\n"},
    // Spaces inside parentheses.
    {"psr1=1\npsr2=1\npasses=SpaceAroundParentheses\n", "<?php\nif ($a) {\n    f($b);\n}\n",
     "<?php\nif ( $a ) {\n    f( $b );\n}\n"},
    // A blank line after a control structure; empty lines inside one stripped.
    {"psr1=1\npsr2=1\npasses=SpaceAroundControlStructures\n",
     "<?php\nif ($a) {\n    b();\n}\nc();\n", "<?php\nif ($a) {\n    b();\n}\n\nc();\n"},
    {"psr1=1\npasses=StripSpaceWithinControlStructures\nindent_with_space=4\n",
     "<?php\nif ($a) {\n\n    b();\n\n}\n", "<?php\nif ($a) {\n    b();\n}\n"},
    // The closing tag of a file of PHP only.
    {"psr1=1\npasses=PSR2SingleEmptyLineAndStripClosingTag\nindent_with_space=4\n",
     "<?php\necho 1;\n?>\n", "<?php\necho 1;\n"},
    // The program's default options; lines after a section header do not count.
    {"psr1=1\npsr2=1\nindent_with_space=4\n[other]\nindent_with_space=2\n",
     "<?php\nif ($a) {\nb();\n}\n", "<?php\nif ($a) {\n    b();\n}\n"},
};

const char* const WordPressFiles[] = {
    "wp-includes/class-wp-error.php",
    "wp-includes/class-wp-http-cookie.php",
    "wp-includes/class-wp-list-util.php",
    "wp-content/themes/twentytwentyone/comments.php",
};

// For every row: the rule set is one the fixer accepts, a sample shows the option at work, and
// each wordpress file comes out exactly as the fixer run directly with the same rule set.
TEST_F(PhpFormatter, EveryOptionsRowFormatsAsTheFixerRunDirectly) {
    const QString fixer = PhpCodeSnifferFixer();
    if (fixer.isEmpty())
        GTEST_SKIP() << "phpcbf is not installed";
    int checkedFiles = 0;
    for (const TIniRow& row : IniRows) {
        SCOPED_TRACE(row.Ini);
        const QString ini = Ini(row.Ini);
        const QString ruleset = Box.Path(QStringLiteral("ruleset.xml"));
        WriteFile(ruleset, PhpCodeSnifferRuleset(ReadPhpFmtOptions(ini)).toUtf8());
        const auto oracle = [&](const QByteArray& Input, QByteArray& Out) {
            return RunProgram(fixer, {QStringLiteral("--standard=") + ruleset, QStringLiteral("-")},
                              Input, Out);
        };
        QByteArray expected;
        const int code = oracle(row.Sample, expected);
        ASSERT_TRUE(code == 0 || code == 1) << code << expected.toStdString();
        EXPECT_EQ(expected.toStdString(), row.Expected);
        TResult sample = Format(ini, QString::fromUtf8(row.Sample).split(u'\n'));
        ASSERT_TRUE(sample.Done);
        EXPECT_TRUE(sample.Success) << sample.Error.toStdString();
        EXPECT_EQ(sample.Output.toStdString(), row.Expected);

        for (const char* name : WordPressFiles) {
            const QString path = QStringLiteral("/usr/share/wordpress/") + QLatin1String(name);
            const QByteArray input = ReadBytes(path);
            if (input.isEmpty())
                continue;
            SCOPED_TRACE(name);
            ++checkedFiles;
            QByteArray direct;
            const int fixed = oracle(input, direct);
            ASSERT_TRUE(fixed == 0 || fixed == 1) << fixed;
            TResult ours = Format(ini, QString::fromUtf8(input).split(u'\n'));
            ASSERT_TRUE(ours.Done);
            ASSERT_TRUE(ours.Success) << ours.Error.toStdString();
            EXPECT_EQ(ours.Output.toUtf8(), direct);
        }
    }
    if (checkedFiles == 0)
        GTEST_SKIP() << "the wordpress package is not installed";
}

// The version gate and the errors of interpreters that do not run, or run and do not format.
TEST_F(PhpFormatter, InterpreterErrors) {
    const QString ini = Ini("psr1=1\npsr2=1\n");
    struct TRow {
        const char* Name;
        QByteArray Body;
        const char* Error;
    } rows[] = {
        {"php", "echo 'PHP 5.4.0 (cli)'\n",
         "PHP version 5.6 or newer is required for formatter to run."},
        {"php", "echo 'PHP 5.5.38 (cli)'\n",
         "PHP version 5.6 or newer is required for formatter to run."},
        {"php", "echo 'Python 3.11'\n",
         "PHP formatter was unable to run due to misconfigured or invalid php.exe."},
        {"php", "exit 3\n",
         "PHP formatter was unable to run due to misconfigured or invalid php.exe."},
        // The version passes, the format run prints a failure and exits with an error.
        {"php", "[ \"$1\" = -v ] && { echo 'PHP 8.2.0 (cli)'; exit 0; }\necho broken; exit 3\n",
         "PHP formatter was unable to format this file."},
        {"php8", "[ \"$1\" = -v ] && { echo 'PHP 8.2.0 (cli)'; exit 0; }\nexit 3\n",
         "PHP formatter was unable to format this file.\r\n\r\nMake sure you have correctly "
         "configured php.exe path in settings (currently set to php8 instead of php.exe)"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Body.toStdString());
        AppSettings.PHPExe = StandIn(QLatin1String(row.Name), row.Body);
        TResult r = Format(ini, {QStringLiteral("<?php"), QStringLiteral("echo 1;")});
        ASSERT_TRUE(r.Done);
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Error.toStdString(), row.Error);
    }
    // No interpreter at all.
    AppSettings.PHPExe = Box.Path(QStringLiteral("bin/missing-php"));
    TResult r = Format(ini, {QStringLiteral("<?php")});
    EXPECT_EQ(r.Error.toStdString(),
              "PHP formatter was unable to run due to misconfigured or invalid php.exe.");
}

// A present "fmt.phar" is run by the interpreter with its four arguments, after the version
// check; the input file holds the lines joined with line breaks and none after the last.
TEST_F(PhpFormatter, PresentPharIsCalledWithItsFourArguments) {
    const QString phar = Scripts + QStringLiteral("phpfmt/fmt.phar");
    WriteFile(phar, "stand-in\n");
    ASSERT_EQ(PhpFmtPhar(), phar);
    const QString argv = Box.Path(QStringLiteral("argv.txt"));
    AppSettings.PHPExe = StandIn(QStringLiteral("php"),
                                 "[ \"$1\" = -v ] && { echo 'PHP 7.4.3 (cli)'; exit 0; }\n"
                                 "printf '%s\\n' \"$@\" > '" +
                                     argv.toUtf8() +
                                     "'\n"
                                     "out=${2#-o=}\n"
                                     "cat \"$4\" > \"$out\"; printf ' formatted' >> \"$out\"\n"
                                     "echo 'fmt says hello'\n");
    const QString ini = Ini("psr1=1\n");
    TResult r = Format(ini, {QStringLiteral("<?php"), QStringLiteral("echo 1;")});
    ASSERT_TRUE(r.Done);
    ASSERT_TRUE(r.Success) << r.Error.toStdString();
    EXPECT_EQ(r.Output, QStringLiteral("<?php\necho 1; formatted"));
    const QString temp = GetTempDir();
    EXPECT_EQ(
        QString::fromUtf8(ReadBytes(argv)).split(u'\n', Qt::SkipEmptyParts),
        QStringList({phar, QStringLiteral("-o=") + temp + QStringLiteral("phpfmt_output.php"),
                     QStringLiteral("--config=") + ini, temp + QStringLiteral("phpfmt.php")}));
    EXPECT_EQ(ReadBytes(temp + QStringLiteral("phpfmt.php")), QByteArray("<?php\necho 1;"));
    EXPECT_EQ(ReadBytes(temp + QStringLiteral("phpfmt.log")), QByteArray("fmt says hello\n"));
}

// An interpreter older than 5.6 gives way to the shared PHP installation's when that holds php
// and php-cgi; the shared one is never replaced by itself.
TEST_F(PhpFormatter, OldInterpreterGivesWayToTheSharedOne) {
    WriteFile(Scripts + QStringLiteral("phpfmt/fmt.phar"), "stand-in\n");
    const QString shared = SharedPhpFolder();
    ASSERT_FALSE(shared.isEmpty());
    const QByteArray formats = "[ \"$1\" = -v ] && { echo 'PHP 8.1.0 (cli)'; exit 0; }\n"
                               "echo shared > \"${2#-o=}\"\n";
    for (const char* name : {"php", "php-cgi"}) {
        const QString path = shared + QLatin1String(name);
        WriteFile(path, "#!/bin/sh\n" + formats);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    ASSERT_TRUE(HasPhpExecutables());
    const QString ini = Ini("psr1=1\n");
    AppSettings.PHPExe = StandIn(QStringLiteral("php"), "echo 'PHP 5.4.0 (cli)'\n");
    TResult r = Format(ini, {QStringLiteral("<?php")});
    ASSERT_TRUE(r.Done);
    EXPECT_TRUE(r.Success) << r.Error.toStdString();
    EXPECT_EQ(r.Output, QStringLiteral("shared\n"));

    // The shared one itself too old: the version error.
    WriteFile(shared + QStringLiteral("php"), "#!/bin/sh\necho 'PHP 5.5.0 (cli)'\n");
    AppSettings.PHPExe = shared + QStringLiteral("php");
    r = Format(ini, {QStringLiteral("<?php")});
    EXPECT_EQ(r.Error.toStdString(), "PHP version 5.6 or newer is required for formatter to run.");
}

// An interpreter that never ends is killed at the time limit, its children with it, in the
// version check and in the format run; nothing of it keeps running.
TEST_F(PhpFormatter, HangingInterpreterIsKilledAtItsTimeLimit) {
    PhpFormatterLimits() = {300, 300};
    const QString ini = Ini("psr1=1\n");
    for (const bool inVersionCheck : {true, false}) {
        SCOPED_TRACE(inVersionCheck);
        const QString marker =
            QStringLiteral("corvelhang") + QUuid::createUuid().toString(QUuid::Id128);
        const QByteArray hang = "sh -c 'sleep 300; echo " + marker.toUtf8() + "' & wait\n";
        AppSettings.PHPExe = StandIn(
            QStringLiteral("php"),
            inVersionCheck ? hang
                           : "[ \"$1\" = -v ] && { echo 'PHP 8.2.0 (cli)'; exit 0; }\n" + hang);
        TResult r = Format(ini, {QStringLiteral("<?php"), QStringLiteral("echo 1;")});
        ASSERT_TRUE(r.Done);
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Error.toStdString(),
                  inVersionCheck
                      ? "PHP formatter was unable to run due to misconfigured or invalid php.exe."
                      : "PHP formatter was unable to format this file.");
        EXPECT_TRUE(WaitUntil([&] { return !ProcessesWith(marker); }, 5000));
    }
    // A run given up before its end (a newer preview, a closed dialog) stops its program too.
    const QString marker =
        QStringLiteral("corvelgone") + QUuid::createUuid().toString(QUuid::Id128);
    PhpFormatterLimits() = {10000, 20000};
    AppSettings.PHPExe =
        StandIn(QStringLiteral("php"), "sh -c 'sleep 300; echo " + marker.toUtf8() + "' & wait\n");
    bool answered = false;
    const QStringList lines = {QStringLiteral("<?php")};
    auto run = FormatPHPWithPHPFmt(ini, &lines,
                                   [&](bool, const QString&, const QString&) { answered = true; });
    ASSERT_TRUE(WaitUntil([&] { return ProcessesWith(marker); }, 5000));
    run.reset();
    EXPECT_FALSE(ProcessesWith(marker));
    RunEventsFor(50);
    EXPECT_FALSE(answered);
}

// Format PHP Code on a document: the options dialog (OK), then the document's text is the
// fixer's output for the options written, as one undo step; Cancel changes nothing.
TEST_F(PhpFormatter, CommandFormatsTheActiveDocumentAfterTheDialog) {
    if (PhpCodeSnifferFixer().isEmpty())
        GTEST_SKIP() << "phpcbf is not installed";
    TCodeDocumentTools tools;
    const QString source = QStringLiteral("<?php\nif($a){\nb();\n}\n");
    TChildForm* f = OpenMarked(QStringLiteral("a.php"), source + u'|');
    const QString before = Text(f);
    bool shown = false;
    UserPrompts().Exec = [&](QDialog& D) {
        shown = D.windowTitle() == QStringLiteral("PHP Formatter Settings");
        return int(QDialog::Rejected);
    };
    tools.FormatActivePhpDocument();
    EXPECT_TRUE(shown);
    RunEventsFor(100);
    EXPECT_EQ(Text(f), before);
    EXPECT_FALSE(QFile::exists(SettingsFolder() + QStringLiteral(".phpfmt.ini")));

    UserPrompts().Exec = [](QDialog& D) {
        auto& dialog = static_cast<TfmPHPBeauty&>(D);
        dialog.rbSpaces->setChecked(true);
        dialog.edIndent->setValue(3);
        QMetaObject::invokeMethod(dialog.findChild<QPushButton*>(QStringLiteral("btnOK")), "click");
        return dialog.result();
    };
    tools.FormatActivePhpDocument();
    const QString expected = QStringLiteral("<?php\nif ($a) {\n   b();\n}");
    ASSERT_TRUE(WaitUntil([&] { return Text(f) != before; }));
    EXPECT_EQ(Text(f), expected);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'\n').toStdString();
    EXPECT_TRUE(ReadBytes(SettingsFolder() + QStringLiteral(".phpfmt.ini"))
                    .contains("indent_with_space=3\n"));
    f->Editor()->Undo();
    EXPECT_EQ(Text(f), before);
}

} // namespace
