// A Tidy task on a 1 MB page (label bench): the task's run (the copy and configuration written,
// tidy run, its output read back and the report parsed) beside tidy run directly on the same
// page with the same configuration, the cleaned texts compared.
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "tests/support/benchgoal.h"
#include "tools/tidy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A page of about Bytes bytes: sections of paragraphs, lists and tables, some of them left
// unclosed so that Tidy has work on every section.
QString PageOfBytes(int Bytes) {
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<title>bench</title>\n"
                                  "</head>\n<body>\n");
    for (int i = 0; page.size() < Bytes; ++i)
        page += QStringLiteral("<div class=\"s%1\"><h2>Section %1</h2>\n<p>Some <b>bold text and "
                               "<i>more</b></i> words in section %1\n<ul><li>one<li>two</ul>\n"
                               "<table><tr><td>a<td>b</tr></table></div>\n")
                    .arg(i);
    return page + QStringLiteral("</body>\n</html>\n");
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string row = "Tidy task on a 1 MB page";
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (tidy.isEmpty()) {
        benchgoal::Skipped(row, "none", "tidy missing");
        return benchgoal::ExitCode();
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
    InitAppFolders();
    {
        TMemDataFile tasks(TidyProfileFile());
        tasks.WriteString(QStringLiteral("bench"), QStringLiteral("write-back"),
                          QStringLiteral("yes"));
        tasks.WriteString(QStringLiteral("bench"), QStringLiteral("indent"),
                          QStringLiteral("auto"));
        tasks.WriteString(QStringLiteral("bench"), QStringLiteral("tidy-mark"),
                          QStringLiteral("no"));
        tasks.UpdateFile();
    }
    const QString page = PageOfBytes(1000000);
    const TEncodingPtr utf8 = TEncoding::UTF8();

    // ---- tidy directly, on the same page with the same configuration
    const QString file = home.filePath(QStringLiteral("direct.htm"));
    const QString cfg = home.filePath(QStringLiteral("direct.cfg"));
    QString error;
    WriteFileAtomic(file, page.toUtf8(), false, error);
    WriteFileAtomic(cfg,
                    "indent: auto\ntidy-mark: no\ninput-encoding: utf8\noutput-encoding: utf8\n",
                    false, error);
    QElapsedTimer clock;
    clock.start();
    QProcess direct;
    direct.start(tidy, {QStringLiteral("-config"), cfg, QStringLiteral("-o"),
                        home.filePath(QStringLiteral("direct.out")), file});
    direct.waitForFinished(-1);
    const double directMs = double(clock.nsecsElapsed()) / 1e6;
    const QString expected =
        QString::fromUtf8(ReadRegularFile(home.filePath(QStringLiteral("direct.out"))));

    // ---- the task's run
    QEventLoop loop;
    TTidyRunResult result;
    int reportLines = -1;
    clock.restart();
    const bool started =
        StartTidyRun(page, utf8, QStringLiteral("bench"), [&](const TTidyRunResult& Result) {
            result = Result;
            reportLines =
                int(TidyReportLines(Result.Output, Result.TempFile, QStringLiteral("page"), false)
                        .size());
            loop.quit();
        });
    if (started)
        loop.exec();
    const double ours = double(clock.nsecsElapsed()) / 1e6;
    const std::string anchor = benchgoal::Format("tidy directly %.0f ms", directMs);
    if (!started || !result.Ran || !result.Read)
        benchgoal::Fail(row, "none", "the task did not run or its output was not read");
    else if (result.Text != expected)
        benchgoal::Fail(row, "none", "the cleaned text differs from tidy's own");
    else
        benchgoal::Figure(row,
                          benchgoal::Format("%.0f ms", ours) +
                              benchgoal::Format(", %.0f report lines", reportLines),
                          anchor);
    return benchgoal::ExitCode();
}
