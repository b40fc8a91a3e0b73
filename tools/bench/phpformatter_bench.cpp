// The PHP formatter (label bench): a 1 MB PHP file formatted through the formatter's run (the
// version check, the input file, the code sniffer's fixer under the interpreter, the output
// read back) beside the fixer run directly with the same rule set, the outputs compared; whether
// that fits the formatter's time limit; and the user-interface thread while the options
// dialog's preview runs again and again, each change superseding the run before: a 10 ms timer
// never waits more than 30 ms.
#include "editor/view/easyeditor.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tests/support/benchgoal.h"
#include "tools/phpbeautydialog.h"
#include "tools/phpformatter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A PHP file of about Bytes bytes: classes with a method each, written carelessly so that the
// fixer has work on every line.
QStringList PhpOfBytes(int Bytes) {
    QStringList lines = {QStringLiteral("<?php")};
    int size = 6;
    for (int i = 0; size < Bytes; ++i) {
        const QStringList part = {
            QStringLiteral("class Item%1{").arg(i),
            QStringLiteral("function total%1($a,$b){").arg(i),
            QStringLiteral("$total=$a+$b*%1;if($total>10){$total=$total-1;}").arg(i),
            QStringLiteral("for($k=0;$k<$b;$k++){$total+=$k%2?$k:-$k;}"),
            QStringLiteral("$o=array('name'=>'item%1','value'=>$total,'list'=>array(1,2,3));")
                .arg(i),
            QStringLiteral("return $o['value'];"),
            QStringLiteral("}"),
            QStringLiteral("}"),
        };
        for (const QString& line : part)
            size += int(line.size()) + 1;
        lines << part;
    }
    lines << QString();
    return lines;
}

// Runs the formatter on Lines and waits; the milliseconds, -1 on failure (Error set).
double TimeFormatter(const QString& Ini, const QStringList& Lines, QString& Output,
                     QString& Error) {
    QEventLoop loop;
    bool ok = false;
    QElapsedTimer clock;
    clock.start();
    auto run =
        FormatPHPWithPHPFmt(Ini, &Lines, [&](bool Success, const QString& Out, const QString& Err) {
            ok = Success;
            Output = Out;
            Error = Err;
            loop.quit();
        });
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString fixer = PhpCodeSnifferFixer();
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    const std::string row = "Format 1 MB of PHP (PSR-2, 4 spaces)";
    if (fixer.isEmpty() || php.isEmpty()) {
        benchgoal::Skipped(row, "none", "php-codesniffer or php-cli missing");
        return benchgoal::ExitCode();
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
    InitAppFolders();
    AppSettings.PHPExe = php;

    // ---- 1 MB through the formatter beside the fixer run directly
    const QString ini = home.filePath(QStringLiteral("phpfmt.ini"));
    const QString ruleset = home.filePath(QStringLiteral("ruleset.xml"));
    QString error;
    WriteFileAtomic(ini, "psr1=1\npsr2=1\nindent_with_space=4\n", false, error);
    WriteFileAtomic(ruleset, PhpCodeSnifferRuleset(ReadPhpFmtOptions(ini)).toUtf8(), false, error);
    const QStringList lines = PhpOfBytes(1000000);
    const QByteArray input = lines.join(u'\n').toUtf8();

    QElapsedTimer clock;
    clock.start();
    QProcess direct;
    direct.start(fixer, {QStringLiteral("--standard=") + ruleset, QStringLiteral("-")});
    direct.waitForStarted();
    direct.write(input);
    direct.closeWriteChannel();
    direct.waitForFinished(-1);
    const double directMs = double(clock.nsecsElapsed()) / 1e6;
    const QByteArray expected = direct.readAllStandardOutput();

    // The time limit lifted for the comparison; the limit's own verdict follows.
    const TPhpFormatterLimits limits = PhpFormatterLimits();
    PhpFormatterLimits().FormatMs = 30 * 60 * 1000;
    PhpFormatterLimits().FormatMsPerMB = 0;
    QString output;
    const double ours = TimeFormatter(ini, lines, output, error);
    PhpFormatterLimits() = limits;
    const std::string anchor = benchgoal::Format("phpcbf directly %.0f ms", directMs);
    if (ours < 0)
        benchgoal::Fail(row, "none", error.toStdString());
    else if (output.toUtf8() != expected)
        benchgoal::Fail(row, "none", "the output differs from phpcbf's");
    else
        benchgoal::Figure(row, benchgoal::Format("%.0f ms", ours), anchor);
    benchgoal::Goal("1 MB of PHP within the formatter's time limit",
                    benchgoal::Format("%.0f ms", ours < 0 ? -1.0 : ours),
                    benchgoal::Format("<= %.0f ms", double(PhpFormatTimeLimit(input.size()))),
                    anchor, ours >= 0 && ours <= PhpFormatTimeLimit(input.size()));

    // ---- the user-interface thread while the preview runs
    {
        TfmPHPBeauty dialog;
        dialog.show();
        dialog.chAutomaticRefresh->setChecked(true);
        QElapsedTimer gap;
        double worst = 0;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            worst = std::max(worst, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        // Every 150 ms a change, each preview superseding the one before; then the last runs
        // to its end.
        int changes = 0;
        QTimer changer;
        changer.setInterval(150);
        QObject::connect(&changer, &QTimer::timeout, [&] {
            if (++changes > 20) {
                changer.stop();
                return;
            }
            dialog.edIndent->setValue(2 + changes % 4);
        });
        gap.start();
        ticks.start();
        changer.start();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!changer.isActive() && !dialog.PreviewRunning())
                loop.quit();
        });
        poll.start();
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        ticks.stop();
        const QString shown = dialog.EditorExample->Lines().ToStringList().join(u'\n');
        if (dialog.PreviewRunning() || !shown.contains(QStringLiteral("class Greeter")))
            benchgoal::Fail("UI timer while the PHP preview runs (21 previews)", "<= 30 ms",
                            "the preview did not finish");
        else
            benchgoal::Goal("UI timer while the PHP preview runs (21 previews), worst gap",
                            benchgoal::Format("%.1f ms", worst), "<= 30 ms", "none", worst <= 30);
    }
    return benchgoal::ExitCode();
}
