// A Tidy task on a 1 MB page (label bench): the task's run (the copy and configuration written,
// tidy run, its output read back and the report parsed) beside tidy run directly on the same
// page with the same configuration, the cleaned texts compared. Beside it, the spelling walk over
// a 1 MB text in an editor (GPL-3's prose, repeated, a few words broken), in words per second:
// it runs on the user-interface thread between the spelling dialog's steps.
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/spellchecker.h"
#include "tests/support/benchgoal.h"
#include "tools/spellcheck.h"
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

// The walk over about 1 MB of prose, each unknown word passed with Ignore All as a person
// going through the dialog would; the dictionary is opened before the clock starts.
void SpellingWalkRow() {
    const std::string row = "Spelling walk over a 1 MB text";
    TSpellChecker spell;
    if (!spell.Open(QStringLiteral("en_US"))) {
        benchgoal::Skipped(row, "none", "hunspell-en-us missing");
        return;
    }
    const QString prose =
        QString::fromUtf8(ReadRegularFile(QStringLiteral("/usr/share/common-licenses/GPL-3")));
    if (prose.isEmpty()) {
        benchgoal::Skipped(row, "none", "corpus missing: base-files' GPL-3");
        return;
    }
    QString text;
    for (int i = 0; text.size() < 1000000; ++i)
        text += QString(prose).replace(QStringLiteral("program"),
                                       QStringLiteral("porgram%1").arg(QChar(u'a' + i % 26)));
    TEasyEdit edit;
    edit.resize(800, 600);
    edit.Lines().SetText(text);
    TEasyAddictParser parser;
    parser.Initialize(&edit);
    TSpellCheckWalk walk(parser, spell);
    int stops = 0;
    QElapsedTimer clock;
    clock.start();
    while (walk.FindNext()) {
        ++stops;
        walk.IgnoreAll();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (walk.WordsChecked() < 100000 || stops < 26)
        benchgoal::Fail(row, "none", "the walk did not read the text's words");
    else
        benchgoal::Figure(
            row, benchgoal::Format("%.0f words/s", walk.WordsChecked() * 1000.0 / ms) +
                     benchgoal::Format(", %.0f ms", ms) + benchgoal::Format(", %.0f stops", stops));
}

} // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SpellingWalkRow();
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
