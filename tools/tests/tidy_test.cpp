// HTML Tidy tasks over real document windows with the real tidy and stand-ins for it: the
// configuration a task gives Tidy, the report listed for a clean page, warnings and errors, the
// errors-only setting, the document's caption instead of the copy's path, the cleaned text
// written back only when the task says so and only from an output that could be read, and the
// task file's default task.
#include "tools/tests/spytoolpage.h"

#include "foundation/datafiles.h"
#include "foundation/sysprocs.h"
#include "platform/propertygrid.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tools/documenttools.h"
#include "tools/tidy.h"
#include "tools/tidydialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

// Runs tidy tasks end to end and drives the two task dialogs. A test writes tasks into the task
// file, opens a page, starts a task by name and waits for it, then checks the report the hook
// recorded, the recorded message boxes and the editor text. The search path, the tidy hooks, the
// application settings and the prompts are process-wide, so the fixtures set them before each test
// and tests put back what they change beyond that. Dialog tests run a real modal dialog and act on
// it from a timer, then read the task file again to see what was saved.
const QString CleanPage = QStringLiteral("<!DOCTYPE html>\n"
                                         "<html>\n"
                                         "<head>\n"
                                         "<title>t</title>\n"
                                         "</head>\n"
                                         "<body>\n"
                                         "<p>x</p>\n"
                                         "</body>\n"
                                         "</html>");
// No doctype and no title: two warnings.
const QString WarningPage = QStringLiteral("<html><body><p>x</p></body></html>");
// An unknown element is an error.
const QString ErrorPage = QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head>"
                                         "<body><blink2>x</blink2></body></html>");

// The base fixture for running tasks. It owns the recorded report and the saved search path, and
// its helpers are meant to be called in order: tasks written, document opened as the active one,
// task run, results compared.
class Tidy : public ToolCommandTest {
protected:
    void SetUp() override {
        ToolCommandTest::SetUp();
        // Saved before a test can put its own tidy in front, so TearDown restores the same value
        // whether or not the test changed it.
        OldPath = qgetenv("PATH");
        // Takes the place of showing the report. The counter tells a report that was never shown
        // from one shown without lines, and Report keeps just the latest run's lines, so a test
        // with several runs has to reset or count accordingly.
        TidyHooks().OnShowReport = [this](const QList<TTidyReportLine>& Lines) {
            ++Reports;
            Report = Lines;
        };
        // A process-wide setting that some tests switch on and leave on; setting it here keeps the
        // order of the tests from mattering.
        AppSettings.TidyErrorsOnly = false;
    }
    void TearDown() override {
        qputenv("PATH", OldPath);
        // The hook captured this fixture, so it has to go before the fixture is destroyed; a later
        // report would otherwise call into a dead object.
        TidyHooks() = {};
        ToolCommandTest::TearDown();
    }
    // Tasks in "tidy.dat": one section per entry, its name=value lines.
    static void WriteTasks(const QList<QPair<QString, QStringList>>& Tasks) {
        TMemDataFile file(TidyProfileFile());
        // Whatever an earlier call wrote is dropped, so each call defines the whole task list.
        // Called with no tasks it leaves an existing but empty file, which the default task test
        // needs to be different from a missing one.
        file.Clear();
        for (const auto& [name, lines] : Tasks)
            for (const QString& line : lines) {
                // Splits at the first equals sign, so "alt-text=a=b" is stored as name "alt-text"
                // with value "a=b". Each line needs one: without it eq is -1, and both the name
                // and the value become the whole line. A task with an empty list of lines writes
                // nothing, so it gets no section.
                const int eq = line.indexOf(u'=');
                file.WriteString(name, line.left(eq), line.mid(eq + 1));
            }
        file.UpdateFile();
    }
    // A stand-in tidy first on PATH running Body (sh; $2 the configuration, $3 the page).
    void StandInTidy(const QByteArray& Body) {
        const QString bin = Box.Path(QStringLiteral("bin/"));
        WriteFile(bin + QStringLiteral("tidy"), "#!/bin/sh\n" + Body, true);
        // Built from the saved path and not the current one, so calling this twice does not stack
        // folders. The old entries stay behind the new folder because the script still needs cat
        // and rm from them.
        qputenv("PATH", (bin + u':').toUtf8() + OldPath);
    }
    // The task run as Execute Tidy Task runs it, then its end awaited.
    void RunTask(const QString& Name) {
        // The call starts the run and the loop below follows it to its end. QTest::qWait keeps
        // events flowing while polling, where a plain sleep would hold them up. After 60 seconds
        // the helper gives up without failing, so a hung tidy shows up in the caller's checks.
        TCodeDocumentTools().RunTidy(Name);
        QElapsedTimer t;
        t.start();
        while (TidyRunning() && t.elapsed() < 60000)
            QTest::qWait(10);
        // Handles events still queued when the running state ended, so callers look at the settled
        // document and report.
        QApplication::processEvents();
    }
    // One string per report line, image index first, for comparing or for failure messages: a
    // warning reads "1 " followed by its text, an error "2 " followed by its text.
    QStringList ReportTexts() const {
        QStringList texts;
        for (const TTidyReportLine& line : Report)
            texts << QString::number(line.ImageIndex) + u' ' + line.Text;
        return texts;
    }

    // The search path as it was before the test, used both to restore it and as the tail of the
    // path that StandInTidy sets.
    QByteArray OldPath;
    int Reports = 0;
    QList<TTidyReportLine> Report;
};

// What a task's section becomes for Tidy.
TEST(TidyConfig, TaskLinesBecomeTidysConfiguration) {
    // Expected and WriteBack are separate on purpose. The text for tidy says "write-back: yes" in
    // each case because tidy works on a temporary copy; whether the document may be replaced is
    // carried by the flag alone.
    struct Case {
        const char* Name;
        QStringList Lines;
        bool Utf8;
        QString Expected;
        bool WriteBack;
    };
    // The expected texts also fix the order: the task's own lines stay in sequence, write-back is
    // added at the end unless the task named it, and the encodings follow. With
    // "input-encoding=latin1" on a UTF-8 document just the output encoding is added, since the
    // input one is already there.
    const QList<Case> cases = {
        {"empty values and the default mark are dropped",
         {"indent=auto", "doctype=", "default=1", "wrap=80"},
         false,
         "indent: auto\nwrap: 80\nwrite-back: yes\n",
         false},
        {"write-back yes is kept and remembered",
         {"write-back=yes", "clean=no"},
         false,
         "write-back: yes\nclean: no\n",
         true},
        {"write-back no still lets Tidy write its copy",
         {"write-back=no"},
         false,
         "write-back: yes\n",
         false},
        {"a UTF-8 document names its encodings",
         {"indent=yes"},
         true,
         "indent: yes\nwrite-back: yes\ninput-encoding: utf8\noutput-encoding: utf8\n",
         false},
        {"encodings the task names stay",
         {"input-encoding=latin1"},
         true,
         "input-encoding: latin1\nwrite-back: yes\noutput-encoding: utf8\n",
         false},
        {"only the first = of a line separates",
         {"alt-text=a=b"},
         false,
         "alt-text: a=b\nwrite-back: yes\n",
         false},
        {"a missing task still runs with Tidy's defaults", {}, false, "write-back: yes\n", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a function that forgot to set its
        // output parameter would fail in every case.
        bool writeBack = !c.WriteBack;
        const TEncodingPtr encoding = c.Utf8 ? TEncoding::UTF8() : TEncoding::ANSI();
        EXPECT_EQ(TidyConfigText(c.Lines, *encoding, writeBack), c.Expected) << c.Name;
        EXPECT_EQ(writeBack, c.WriteBack) << c.Name;
    }
}

// Tidy 5.6 ends its count "Tidy found ...": what follows is its explanatory text, not items.
TEST_F(Tidy, TheRealTidysReportIsListed) {
    // Without the program the test fails here and is not skipped, so a machine lacking tidy cannot
    // pass it unnoticed.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty());
    WriteTasks({{QStringLiteral("check"), {QStringLiteral("write-back=no")}}});
    struct Case {
        const char* Name;
        QString Page;
        bool Warnings;
        bool Errors;
    };
    // The page with the unknown element is expected to give warnings in addition to its error,
    // hence both flags true in the last case.
    for (const Case& c :
         {Case{"clean", CleanPage, false, false}, Case{"warnings", WarningPage, true, false},
          Case{"errors", ErrorPage, true, true}}) {
        // All three cases run in one fixture object, so the count and the lines of the previous
        // page have to be cleared before the next run.
        Reports = 0;
        Report.clear();
        TChildForm* f =
            OpenMarked(QStringLiteral("%1.html").arg(QLatin1String(c.Name)), u'|' + c.Page);
        RunTask(QStringLiteral("check"));
        ASSERT_EQ(Reports, 1) << c.Name;
        int warnings = 0, errors = 0;
        for (const TTidyReportLine& line : std::as_const(Report)) {
            // The comparison adds 1 when it is true: index 1 counts as a warning, index 2 as an
            // error, and lines with other indexes are left out of both counts.
            warnings += line.ImageIndex == 1;
            errors += line.ImageIndex == 2;
            EXPECT_FALSE(line.Text.contains(QLatin1String("Bug reports"))) << c.Name;
            EXPECT_FALSE(line.Text.contains(QLatin1String("mailing list"))) << c.Name;
            EXPECT_FALSE(line.Text.contains(QLatin1String("tidy.htm.tmp"))) << c.Name;
        }
        const std::string shown = ReportTexts().join(u'\n').toStdString();
        EXPECT_EQ(warnings > 0, c.Warnings) << c.Name << shown;
        EXPECT_EQ(errors > 0, c.Errors) << c.Name << shown;
        // The count ends the list: nothing of the text after it became an item.
        if (!c.Warnings && !c.Errors)
            EXPECT_EQ(Report.last().Text, QStringLiteral("No warnings or errors were found."));
        else
            EXPECT_TRUE(Report.last().Text.contains(QLatin1String("error"))) << shown;
        // The task does not write back: the page stays as it was.
        EXPECT_EQ(Text(f), c.Page) << c.Name;
        // Both temporary files have to be gone once the run is over, the copy of the page as well
        // as the configuration.
        EXPECT_FALSE(QFile::exists(GetTempDir() + QStringLiteral("tidy.htm.tmp")));
        EXPECT_FALSE(QFile::exists(GetTempDir() + QStringLiteral("tidy.cfg.tmp")));
    }
}

TEST_F(Tidy, ErrorsOnlyListsNothingForACleanPage) {
    // Despite its name the setting does not hide warnings here: it suppresses the report of a page
    // with no findings. The clean page leaves the count at 0, and the page with warnings but no
    // errors brings it to 1.
    AppSettings.TidyErrorsOnly = true;
    WriteTasks({{QStringLiteral("check"), {QStringLiteral("write-back=no")}}});
    OpenMarked(QStringLiteral("clean.html"), u'|' + CleanPage);
    RunTask(QStringLiteral("check"));
    EXPECT_EQ(Reports, 0);
    OpenMarked(QStringLiteral("warned.html"), u'|' + WarningPage);
    RunTask(QStringLiteral("check"));
    EXPECT_EQ(Reports, 1);
}

TEST_F(Tidy, WriteBackReplacesTheDocumentWithTidysText) {
    WriteTasks({{QStringLiteral("clean"), {QStringLiteral("write-back=yes")}},
                {QStringLiteral("look"), {QStringLiteral("write-back=no")}}});
    TChildForm* f = OpenMarked(QStringLiteral("warned.html"), u'|' + WarningPage);
    // The task that does not write back goes first, while the page is still in its original form;
    // after the other task has replaced the text this check could no longer be made.
    RunTask(QStringLiteral("look"));
    EXPECT_EQ(Text(f), WarningPage);
    RunTask(QStringLiteral("clean"));
    EXPECT_TRUE(Text(f).startsWith(QLatin1String("<!DOCTYPE html>"))) << Text(f).toStdString();
    // The page has no title, and tidy adds an empty one. Finding it shows that the text came from
    // tidy's output and was not just given a doctype.
    EXPECT_TRUE(Text(f).contains(QLatin1String("<title></title>"))) << Text(f).toStdString();
    // One undo step brings the page back.
    f->Editor()->Undo();
    EXPECT_EQ(Text(f), WarningPage);
}

// A task that writes back is refused when Tidy left a piece of the page out (an end tag it did
// not expect, the value of a repeated attribute): the first such line of its report in a box,
// the caret on its line, the page as it was; the report is still listed. PHP islands Tidy keeps
// are written back.
TEST_F(Tidy, WriteBackRefusesAResultTidyLeftPartOf) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty());
    WriteTasks({{QStringLiteral("clean"), {QStringLiteral("write-back=yes")}}});
    const struct {
        const char* Name;
        QString Page;
        int Line; // 1-based
        const char* Words;
    } rows[] = {
        {"stray.html",
         QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n"
                        "<div><p>Hello world</p></div>\n</div>\n<p>after</p>\n</body></html>"),
         4, "discarding unexpected </div>"},
        {"attribute.html",
         QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n\n"
                        "<p class=\"lead\" class=\"wide\">x</p>\n</body></html>"),
         4, "dropping value"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Boxes.clear();
        Reports = 0;
        TChildForm* f = OpenMarked(QLatin1String(row.Name), u'|' + row.Page);
        RunTask(QStringLiteral("clean"));
        EXPECT_EQ(Text(f), row.Page);
        // The refusal has to come without touching the editor: replacing the text and putting it
        // back would give the same text but could leave the document marked as changed.
        EXPECT_FALSE(f->Editor()->Modified());
        EXPECT_EQ(Reports, 1);
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].contains(QLatin1String(row.Words))) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(QStringLiteral("line %1,").arg(row.Line)))
            << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(QLatin1String("the document was not changed")));
        EXPECT_FALSE(Boxes[0].contains(u'[')) << Boxes[0].toStdString();
        EXPECT_EQ(f->Editor()->CurrentPosition().y(), row.Line - 1);
    }

    Boxes.clear();
    // Two kinds of island: one that is the whole content of an element, and a pair that opens and
    // closes a condition around markup. Tidy has to carry both through unchanged.
    const QString php = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n"
        "<div class=\"x\"><?php echo $name; ?></div>\n<?php if ($a) { ?><b>yes</b><?php } ?>\n"
        "</body></html>");
    TChildForm* f = OpenMarked(QStringLiteral("islands.php"), u'|' + php);
    RunTask(QStringLiteral("clean"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'/').toStdString();
    // Needed for the checks that follow: the original page already contains both fragments, so
    // finding them proves something only once the text is known to have been replaced.
    EXPECT_NE(Text(f), php);
    for (const char* kept : {"<?php echo $name; ?>", "<?php if ($a) { ?><b>yes</b><?php } ?>"})
        EXPECT_TRUE(Text(f).contains(QLatin1String(kept))) << Text(f).toStdString();
}

// The configuration and the page reach the program as [-config, configuration, page]; a line
// naming the copy shows the document's caption.
TEST_F(Tidy, TheTaskReachesTidyAndTheCaptionReplacesTheCopysPath) {
    const QString record = Box.Path(QStringLiteral("record.txt"));
    // The shell's printf repeats its format for each argument, giving "-config|", the
    // configuration path and "|", the page path and "|". The configuration file is then appended,
    // so one record holds both the arguments and the settings. The script prints a warning that
    // begins with the page's path, followed by the count line.
    StandInTidy(QStringLiteral("printf '%s|' \"$@\" > '%1'\ncat \"$2\" >> '%1'\n"
                               "echo \"$3: line 1 column 1 - Warning: stand-in\"\n"
                               "echo 'Tidy found 1 warning and 0 errors!'\n")
                    .arg(record)
                    .toUtf8());
    WriteTasks(
        {{QStringLiteral("alt"), {QStringLiteral("alt-text=a=b"), QStringLiteral("default=1")}}});
    TChildForm* f = OpenMarked(QStringLiteral("alt.html"), u'|' + CleanPage);
    // Set explicitly because the two encoding lines expected in the configuration are added for a
    // UTF-8 document.
    f->TextEncoding = TEncoding::UTF8();
    RunTask(QStringLiteral("alt"));
    const QString cfg = GetTempDir() + QStringLiteral("tidy.cfg.tmp");
    const QString htm = GetTempDir() + QStringLiteral("tidy.htm.tmp");
    EXPECT_EQ(QString::fromUtf8(ReadFile(record)),
              QStringLiteral("-config|%1|%2|alt-text: a=b\nwrite-back: yes\n"
                             "input-encoding: utf8\noutput-encoding: utf8\n")
                  .arg(cfg, htm));
    ASSERT_EQ(Reports, 1);
    // The warning and the count line, nothing else. The first of them must begin with the caption
    // where the script printed the path of the copy.
    ASSERT_EQ(Report.size(), 2);
    EXPECT_EQ(Report[0].Text,
              f->Caption() + QStringLiteral(": line 1 column 1 - Warning: stand-in"));
    EXPECT_EQ(Report[0].ImageIndex, 1);
}

// A run whose output cannot be read back leaves the document as it was.
TEST_F(Tidy, AnUnreadableOutputLeavesTheDocument) {
    // Deletes the copy it was given and then reports success, so the messages look fine and the
    // failure lies solely in reading the result back. The report must still be shown, while the
    // document keeps its text.
    StandInTidy("rm -f \"$3\"\necho 'No warnings or errors were found.'\n");
    WriteTasks({{QStringLiteral("clean"), {QStringLiteral("write-back=yes")}}});
    TChildForm* f = OpenMarked(QStringLiteral("page.html"), u'|' + WarningPage);
    RunTask(QStringLiteral("clean"));
    EXPECT_EQ(Text(f), WarningPage);
    EXPECT_EQ(Reports, 1);
}

TEST_F(Tidy, TheDefaultTaskIsTheLastMarkedOne) {
    // Two tasks carry the mark; "c" wins as the later one in the file. After "b" is made the
    // default it is the answer although "c" comes after it, which is possible only if the mark on
    // "c" was removed.
    WriteTasks({{QStringLiteral("a"), {QStringLiteral("default=1")}},
                {QStringLiteral("b"), {QStringLiteral("indent=yes")}},
                {QStringLiteral("c"), {QStringLiteral("default=1")}}});
    EXPECT_EQ(LoadTidyProfileNames(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(GetDefaultTidyProfile(), QStringLiteral("c"));
    SetDefaultTidyProfile(QStringLiteral("b"));
    EXPECT_EQ(TCodeDocumentTools().DefaultTidyProfile(), QStringLiteral("b"));
    EXPECT_TRUE(TidyProfileExists(QStringLiteral("a")));
    EXPECT_FALSE(TidyProfileExists(QStringLiteral("d")));
    WriteTasks({});
    EXPECT_EQ(GetDefaultTidyProfile(), QString());
    // A new profile has one ready task, the default, which reports and writes nothing back; a
    // list the person emptied stays empty.
    ASSERT_TRUE(QFile::remove(TidyProfileFile()));
    // Asking for the names is enough to create the ready task when the file is missing. The value
    // is then read through a newly opened data file, so the task must have been stored and not
    // just returned.
    EXPECT_EQ(LoadTidyProfileNames(), QStringList{QStringLiteral("Check only")});
    EXPECT_EQ(GetDefaultTidyProfile(), QStringLiteral("Check only"));
    EXPECT_EQ(TMemDataFile(TidyProfileFile())
                  .ReadString(QStringLiteral("Check only"), QStringLiteral("write-back")),
              QStringLiteral("no"));
    // Now the file exists and is empty, unlike the missing file above, so the ready task must not
    // come back.
    WriteTasks({});
    EXPECT_EQ(LoadTidyProfileNames(), QStringList());
}

// The task editor over the schema the build wrote from tidy's own option list beside the
// program (the tests run in the program's folder).
class TidyTaskEditor : public Tidy {
protected:
    void SetUp() override {
        Tidy::SetUp();
        // The schema is looked up from the program folder, so the folder has to be set before the
        // check below and before a dialog is created.
        SetProgramFolder(QDir::currentPath() + u'/');
        ASSERT_TRUE(QFileInfo::exists(TidySchemaFile())) << TidySchemaFile().toStdString();
    }
    // The editor shown for Name (Copy: copying it), Step run while it is open, then OK unless
    // Step closed it; whether it ended with OK.
    bool Edit(const QString& Name, bool Copy, const std::function<void(TfmTidyConfig&)>& Step) {
        TfmTidyConfig dialog;
        dialog.edTaskName->setText(Name);
        dialog.JustCopy = Copy;
        // The timer cannot fire until exec() below runs its event loop, so Step finds the dialog
        // already open. A failed ASSERT inside Step leaves just Step, and the closing code after
        // it still runs.
        QTimer::singleShot(0, &dialog, [&dialog, &Step] {
            Step(dialog);
            // The dialog may refuse to accept, for instance over a name in use, and then stays
            // visible. The reject that follows ends exec() in that case, so a refused save gives
            // false and does not hang the test.
            if (dialog.isVisible())
                dialog.accept();
            if (dialog.isVisible())
                dialog.reject();
        });
        return dialog.exec() == QDialog::Accepted;
    }
    // Finds an option by its caption and passes over group rows, which have captions too. Gives -1
    // when there is no such option, which is why callers check for a value of at least 0.
    static TGridRowId Row(const TfmTidyConfig& Dialog, const QString& Option) {
        for (const TGridRowId row : Dialog.Inspector->Rows())
            if (!Dialog.Inspector->IsGroup(row) && Dialog.Inspector->Caption(row) == Option)
                return row;
        return -1;
    }
    // Opens the task file anew on each call, so it sees what was saved and not what a dialog
    // holds. An option the task lacks reads as an empty string.
    static QString TaskValue(const QString& Task, const QString& Option) {
        return TMemDataFile(TidyProfileFile()).ReadString(Task, Option);
    }
    // The view's value cell of an option's row (its group expanded).
    static QRect ValueCell(TfmTidyConfig& Dialog, const QString& Option) {
        QTreeView* view = Dialog.Inspector->View();
        const QAbstractItemModel* model = view->model();
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            for (int r = 0; r < model->rowCount(group); ++r) {
                const QModelIndex index = model->index(r, 0, group);
                if (index.data().toString() == Option) {
                    // The group has to be expanded and the row scrolled into view before its
                    // rectangle is taken: a row hidden in a collapsed group has none, and a click
                    // needs a position inside the visible area.
                    view->setExpanded(group, true);
                    view->scrollTo(index);
                    return view->visualRect(index.siblingAtColumn(1));
                }
            }
        }
        return {};
    }
    // The spin box open in the value column of the current row, or null when no editor is open
    // there or it is of another kind. Fetch it again after moving to another row, since it belongs
    // to the row that was current.
    static QSpinBox* OpenSpin(TfmTidyConfig& Dialog) {
        QTreeView* view = Dialog.Inspector->View();
        QWidget* editor = view->indexWidget(view->currentIndex().siblingAtColumn(1));
        return editor ? editor->findChild<QSpinBox*>() : nullptr;
    }
    static QPushButton* Button(QWidget& Dialog, const QString& Text) {
        for (QPushButton* b : Dialog.findChildren<QPushButton*>())
            if (b->text() == Text)
                return b;
        return nullptr;
    }
};

TEST_F(TidyTaskEditor, EveryOptionOfTidyHasARowOfItsType) {
    QProcess tidy;
    tidy.start(QStringLiteral("tidy"), {QStringLiteral("-xml-config")});
    ASSERT_TRUE(tidy.waitForFinished(60000));
    QXmlStreamReader xml(tidy.readAllStandardOutput());
    // The expected options come from the installed tidy itself, so the test follows that program
    // and no fixed list. An option's name comes before its type in the XML, so the name is
    // remembered until the type completes the pair.
    QList<QPair<QString, QString>> options; // name, type
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name")
            name = xml.readElementText();
        else if (xml.name() == u"type")
            options << qMakePair(name, xml.readElementText());
    }
    // Guards against a silent pass: if the output could not be parsed, the loop over the options
    // would have nothing to check.
    ASSERT_GT(options.size(), 50);
    // Set at the very end of the step. A failed ASSERT in the lambda leaves it early without
    // ending the test, and the flag then stays false.
    bool checked = false;
    Edit(QString(), false, [&](TfmTidyConfig& D) {
        for (const auto& [option, type] : std::as_const(options)) {
            const TGridRowId row = Row(D, option);
            ASSERT_GE(row, 0) << option.toStdString();
            // Encodings share the drop-down with enumerations because both are a choice from given
            // values; types not named here are edited as plain text.
            const TGridEditor expected = type == u"Boolean"   ? TGridEditor::CheckBox
                                         : type == u"Integer" ? TGridEditor::Integer
                                         : type == u"Enum" || type == u"Encoding"
                                             ? TGridEditor::DropDown
                                             : TGridEditor::Text;
            EXPECT_EQ(D.Inspector->Editor(row), expected)
                << option.toStdString() << " " << type.toStdString();
            // Under its group's row.
            EXPECT_GE(D.Inspector->Parent(row), 0) << option.toStdString();
        }
        checked = true;
        D.reject();
    });
    EXPECT_TRUE(checked);
}

TEST_F(TidyTaskEditor, ATaskGoesThroughTheGridAsItWasWritten) {
    WriteTasks(
        {{QStringLiteral("mine"),
          {QStringLiteral("clean=Y"), QStringLiteral("indent=auto"), QStringLiteral("wrap=120"),
           QStringLiteral("alt-text=x=y"), QStringLiteral("default=1")}}});
    ASSERT_TRUE(Edit(QStringLiteral("mine"), false, [](TfmTidyConfig& D) {
        // Editing keeps the name; "Y" shows checked.
        EXPECT_FALSE(D.edTaskName->isEnabled());
        // A checked box holds the option's own name as its value, not "yes". Saving turns it into
        // the word tidy understands, so the "Y" of the task file comes back below as "yes".
        EXPECT_EQ(D.Inspector->Value(Row(D, QStringLiteral("clean"))), QStringLiteral("clean"));
        EXPECT_EQ(D.Inspector->Value(Row(D, QStringLiteral("wrap"))), QStringLiteral("120"));
        // The default mark travels beside the grid in this flag; the saved task is checked for it
        // below, so editing the default task does not take away its mark.
        EXPECT_TRUE(D.FlagDefault);
    }));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("clean")), QStringLiteral("yes"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("indent")), QStringLiteral("auto"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("wrap")), QStringLiteral("120"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("alt-text")), QStringLiteral("x=y"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("default")), QStringLiteral("1"));
    // Options the task did not name are written with their defaults.
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("markup")), QStringLiteral("yes"));

    // Copying proposes " Copy" and keeps the values.
    ASSERT_TRUE(Edit(QStringLiteral("mine"), true, [](TfmTidyConfig& D) {
        EXPECT_TRUE(D.edTaskName->isEnabled());
        EXPECT_EQ(D.edTaskName->text(), QStringLiteral("mine Copy"));
    }));
    EXPECT_EQ(TaskValue(QStringLiteral("mine Copy"), QStringLiteral("wrap")),
              QStringLiteral("120"));
    EXPECT_EQ(LoadTidyProfileNames(), QStringList({"mine", "mine Copy"}));
}

TEST_F(TidyTaskEditor, ANameInUseIsRefused) {
    WriteTasks({{QStringLiteral("mine"), {QStringLiteral("indent=auto")}}});
    bool stayed = false;
    EXPECT_FALSE(Edit(QString(), false, [&](TfmTidyConfig& D) {
        D.edTaskName->setText(QStringLiteral("mine"));
        D.accept();
        stayed = D.isVisible();
        D.reject();
    }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes, QStringList({"HTML Tidy | Task with the specified name already exists. "
                                  "Please specify a different name."}));
    // Saving writes a value for options the task did not name, so a "wrap" that is still missing
    // proves that the refused dialog wrote nothing into the existing task.
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("indent")), QStringLiteral("auto"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("wrap")), QString());
}

// Every row written with its default is an option and a value the real tidy accepts.
TEST_F(TidyTaskEditor, ATaskSavedFromTheGridRunsWithoutConfigurationComplaints) {
    // Nothing but the name is entered, so the saved task consists of the grid's defaults. Tidy
    // then judges them: a complaint about its configuration would be listed as a line starting
    // with "Config:".
    ASSERT_TRUE(Edit(QString(), false, [](TfmTidyConfig& D) {
        D.edTaskName->setText(QStringLiteral("from the grid"));
    }));
    ASSERT_TRUE(TidyProfileExists(QStringLiteral("from the grid")));
    TChildForm* f = OpenMarked(QStringLiteral("clean.html"), u'|' + CleanPage);
    RunTask(QStringLiteral("from the grid"));
    ASSERT_EQ(Reports, 1);
    for (const TTidyReportLine& line : std::as_const(Report))
        EXPECT_FALSE(line.Text.startsWith(QLatin1String("Config:"))) << line.Text.toStdString();
    EXPECT_EQ(Report.last().Text, QStringLiteral("No warnings or errors were found."))
        << ReportTexts().join(u'\n').toStdString();
    EXPECT_EQ(Text(f), CleanPage);
}

TEST_F(TidyTaskEditor, TheTaskListDeletesAfterAskingAndMarksTheDefault) {
    // Written as "b" and then "a" so that the two orders differ: the dialog sorts by name, while
    // the file keeps the order of writing, as the name lists below show.
    WriteTasks({{QStringLiteral("b"), {QStringLiteral("default=1")}},
                {QStringLiteral("a"), {QStringLiteral("indent=yes")}}});
    TfmTidy dialog;
    // Sorted by name, the first one selected.
    ASSERT_EQ(dialog.lvTaskName->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.lvTaskName->topLevelItem(0)->text(0), QStringLiteral("a"));
    EXPECT_EQ(dialog.lvTaskName->topLevelItem(1)->text(1), QStringLiteral("Yes"));
    EXPECT_TRUE(dialog.lvTaskName->topLevelItem(0)->isSelected());
    EXPECT_TRUE(dialog.btnDelete->isEnabled());

    dialog.btnSetDefault->click();
    EXPECT_EQ(GetDefaultTidyProfile(), QStringLiteral("a"));
    EXPECT_EQ(dialog.lvTaskName->topLevelItem(0)->text(1), QStringLiteral("Yes"));
    EXPECT_EQ(dialog.lvTaskName->topLevelItem(1)->text(1), QString());

    // The question comes first; Ok (not Yes) keeps the task.
    dialog.btnDelete->click();
    // The fixture's prompt records the question and answers Ok. Deleting requires Yes, so the task
    // must survive this first click.
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QLatin1String("HTML Tidy | Once deleted, this task")));
    EXPECT_EQ(LoadTidyProfileNames(), QStringList({"b", "a"}));
    // Replaces the recording prompt with one that answers Yes; the boxes are no longer recorded
    // from here on.
    UserPrompts().Ask = [](const QString&, const QString&, QMessageBox::Icon,
                           QMessageBox::StandardButtons) { return QMessageBox::Yes; };
    dialog.btnDelete->click();
    EXPECT_EQ(LoadTidyProfileNames(), QStringList({"b"}));
    ASSERT_EQ(dialog.lvTaskName->topLevelItemCount(), 1);
}

// Integer options are spin boxes; a value written by hand that is no number survives a save.
TEST_F(TidyTaskEditor, IntegerOptionsStepWithTheArrowsAndKeepWhatTheyCannotShow) {
    WriteTasks({{QStringLiteral("mine"),
                 {QStringLiteral("wrap=120"), QStringLiteral("tab-size=auto"),
                  QStringLiteral("default=0")}}});
    ASSERT_TRUE(Edit(QStringLiteral("mine"), false, [&](TfmTidyConfig& D) {
        // The arrow keys below need the keyboard focus, which a window gets only once it is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&D));
        const QRect wrap = ValueCell(D, QStringLiteral("wrap"));
        ASSERT_TRUE(wrap.isValid());
        QTest::mouseClick(D.Inspector->View()->viewport(), Qt::LeftButton, {},
                          QPoint(wrap.left() + 10, wrap.center().y()));
        ASSERT_EQ(D.Inspector->Caption(D.Inspector->FocusedRow()), QStringLiteral("wrap"));
        QSpinBox* spin = OpenSpin(D);
        ASSERT_TRUE(spin);
        EXPECT_EQ(spin->value(), 120);
        EXPECT_EQ(spin->minimum(), 0);
        // Two steps up take 120 to 122. Clicking the next row then closes this box, and the saved
        // task is checked for 122, so leaving the row must commit the value.
        QTest::keyClick(spin, Qt::Key_Up);
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(spin->value(), 122);

        const QRect tab = ValueCell(D, QStringLiteral("tab-size"));
        QTest::mouseClick(D.Inspector->View()->viewport(), Qt::LeftButton, {},
                          QPoint(tab.left() + 10, tab.center().y()));
        ASSERT_EQ(D.Inspector->Caption(D.Inspector->FocusedRow()), QStringLiteral("tab-size"));
        ASSERT_TRUE(OpenSpin(D));
        // The text is read from the line edit inside the spin box because the box's value is a
        // number and cannot show that "auto" is still there. Saving without typing must write
        // "auto" back.
        EXPECT_EQ(OpenSpin(D)->findChild<QLineEdit*>()->text(), QStringLiteral("auto"));
        // OK with the keyboard still in the box.
        QTest::mouseClick(D.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("wrap")), QStringLiteral("122"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("tab-size")),
              QStringLiteral("auto"));
    EXPECT_EQ(TaskValue(QStringLiteral("mine"), QStringLiteral("show-errors")),
              QStringLiteral("6"));
}

// Help opens the option reference at the focused row's caption, the task list's Help the guide's
// page of the HTML menu, both through the desktop.
TEST_F(TidyTaskEditor, HelpOpensTheFocusedOptionsReferenceAndTheGuide) {
    QStringList opened;
    // Catches the addresses in a list so that no browser is started. The function refers to a
    // local variable, so it has to be removed before the test ends.
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url.toString(QUrl::FullyEncoded);
        return true;
    });
    const QString reference = AppSettings.TidyOptionHelp;
    ASSERT_FALSE(reference.isEmpty());
    Edit(QString(), false, [&](TfmTidyConfig& D) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&D));
        ASSERT_TRUE(D.btnHelp->isVisible());
        const QRect wrap = ValueCell(D, QStringLiteral("wrap"));
        // Twenty pixels left of the value cell lies in the caption column, so the click focuses
        // the row by its name.
        QTest::mouseClick(D.Inspector->View()->viewport(), Qt::LeftButton, {},
                          QPoint(wrap.left() - 20, wrap.center().y()));
        QTest::mouseClick(D.btnHelp, Qt::LeftButton);
        // A group row: its caption.
        D.Inspector->SetFocusedRow(
            D.Inspector->FindGroup(QStringLiteral("InspectorGroupTidyPrettyPrint")));
        QTest::mouseClick(D.btnHelp, Qt::LeftButton);
        // No reference set: nothing opens.
        AppSettings.TidyOptionHelp.clear();
        QTest::mouseClick(D.btnHelp, Qt::LeftButton);
        D.reject();
    });
    AppSettings.TidyOptionHelp = reference;
    // Three clicks but two addresses: the one made with an empty reference opened nothing. The
    // caption becomes the fragment, and the space in "Pretty Print" is encoded as "%20".
    EXPECT_EQ(opened, QStringList({reference + QStringLiteral("#wrap"),
                                   reference + QStringLiteral("#Pretty%20Print")}));

    opened.clear();
    TfmTidy list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::mouseClick(list.btnHelp, Qt::LeftButton);
    ASSERT_FALSE(ProductHelpPage(TGuidePage::MenuHtml).isEmpty());
    EXPECT_EQ(opened, QStringList{ProductHelpPage(TGuidePage::MenuHtml).toString()});
    EXPECT_TRUE(opened.value(0).endsWith(QLatin1String("/menu-html.html")));
    SetDesktopUrlOpener(nullptr);
}

// The box is the setting only once the list closes, by any way.
TEST_F(TidyTaskEditor, TheErrorsOnlyBoxIsStoredWhenTheListCloses) {
    const std::function<void(TfmTidy&)> ways[] = {
        [](TfmTidy& D) { QTest::mouseClick(Button(D, QStringLiteral("Close")), Qt::LeftButton); },
        [](TfmTidy& D) { QTest::keyClick(D.lvTaskName, Qt::Key_Escape); },
        [](TfmTidy& D) { D.close(); },
    };
    for (const auto& close : ways) {
        // Each way of closing starts from false; otherwise the value stored by the previous way
        // would let a way that stores nothing pass.
        AppSettings.TidyErrorsOnly = false;
        TfmTidy dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_FALSE(dialog.cbErrorsOnly->isChecked());
        QTest::mouseClick(dialog.cbErrorsOnly, Qt::LeftButton);
        ASSERT_TRUE(dialog.cbErrorsOnly->isChecked());
        EXPECT_FALSE(AppSettings.TidyErrorsOnly);
        close(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(AppSettings.TidyErrorsOnly);
    }
    // And it shows the setting.
    TfmTidy dialog;
    // The last way of closing left the setting true, so a newly created dialog has to start with
    // the box checked.
    EXPECT_TRUE(dialog.cbErrorsOnly->isChecked());
}

// The option grid takes the window's colour, a dark style's too (a palette with a style sheet
// laid over the base style, as the dark skin is), and a 164 pixel caption column.
TEST_F(TidyTaskEditor, TheGridTakesTheWindowColour) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
    for (const bool darkStyle : {false, true}) {
        const QPalette& style = darkStyle ? dark : light;
        QApplication::setPalette(style);
        if (darkStyle)
            qApp->setStyleSheet(QStringLiteral("QToolTip { color: #F1F1F1; }"));
        const QColor window = style.color(QPalette::Window);
        // The check of the grid's colour tells something only if the window colour differs from
        // the base colour an item view normally paints, so the two are compared first.
        ASSERT_NE(window, style.color(QPalette::Base));
        Edit(QString(), false, [&](TfmTidyConfig& D) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
            EXPECT_EQ(D.Inspector->View()->header()->sectionSize(0), 164);
            // The first call expands the group and scrolls to the row, the short wait lets the
            // view lay itself out, and the second call takes the rectangle that is used for the
            // picture.
            ValueCell(D, QStringLiteral("alt-text"));
            QTest::qWait(1);
            const QRect cell = ValueCell(D, QStringLiteral("alt-text"));
            // The picture covers just the visible part of the grid, so the cell must lie wholly
            // inside it before one of its pixels is read.
            ASSERT_TRUE(D.Inspector->View()->viewport()->rect().contains(cell));
            const QImage shot = D.Inspector->View()->viewport()->grab().toImage();
            // Right of any text, inside the cell.
            EXPECT_EQ(shot.pixelColor(cell.right() - 3, cell.center().y()), window);
            D.reject();
        });
    }
    // The style sheet and the palette belong to the whole application, so both are put back for
    // the tests that follow.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(light);
}

} // namespace
