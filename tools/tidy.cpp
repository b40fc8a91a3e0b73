/*
 * Runs the outside program tidy over a temporary copy of a document's text and turns its console
 * output into report lines. Tasks are sections of one data file, which each function opens anew,
 * so a change made by one is seen by the next. RunTidyTask hands the text to StartTidyRun, which
 * writes the copy and the configuration made by TidyConfigText and then starts the program; the
 * answer comes back through a callback. There TidyDroppedText decides whether the new text may
 * replace the document, and TidyReportLines prepares what is shown through TidyHooks. The capture
 * object behind TidyRun is shared by all runs, which is why a second one is turned away while one
 * is going.
 */
#include "tools/tidy.h"

#include "commands/commandediting.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "tools/codeformatters.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString WriteBackKey = QStringLiteral("write-back");
const QString DefaultKey = QStringLiteral("default");
const QString ShippedTidyTask = QStringLiteral("Check only");

// The run going on, owned by the application: its end (or the program's) kills tidy.
TConsoleCapture& TidyRun() {
    // The guarded pointer becomes null when the application object deletes its children, so a
    // later call makes a new capture instead of using a dead one.
    static QPointer<TConsoleCapture> run;
    if (!run)
        run = new TConsoleCapture(QCoreApplication::instance());
    return *run;
}

// Without "=" the whole line counts as the name; "wrap = 68" gives "wrap".
QString LineName(const QString& Line) {
    const int eq = Line.indexOf(u'=');
    return (eq < 0 ? Line : Line.left(eq)).trimmed();
}

// The value is not trimmed, so a value of one blank is not empty; a line without "=" has an empty
// one.
QString LineValue(const QString& Line) {
    const int eq = Line.indexOf(u'=');
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

// The first match counts, whatever its case; -1 when there is none.
int IndexOfName(const QStringList& Lines, const QString& Name) {
    for (int i = 0; i < Lines.size(); ++i)
        if (LineName(Lines[i]).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The name Tidy knows a multi-byte document's encoding by.
QString TidyEncodingName(const TEncoding& Encoding) {
    // Every code page but the two UTF-16 ones falls to "utf8", so this is only meant for encodings
    // that are not single-byte, as TidyConfigText makes sure.
    switch (Encoding.CodePage()) {
    case 1200:
        return QStringLiteral("utf16le");
    case 1201:
        return QStringLiteral("utf16be");
    default:
        return QStringLiteral("utf8");
    }
}

// The endings are compared with the line as it stands, so a blank after the last word prevents a
// match, while the newer form is trimmed first. "2 warnings, 0 errors were found!" matches the
// first entry.
bool EndsTidySummary(const QString& Line) {
    static const QStringList ends = {
        QStringLiteral(" errors were found!"),
        QStringLiteral(" error were found!"),
        QStringLiteral(" Not all warnings/errors were shown."),
        QStringLiteral("No warnings or errors were found."),
        QStringLiteral("This document has errors that must be fixed before"),
    };
    for (const QString& end : ends)
        if (Line.endsWith(end))
            return true;
    // Newer Tidy ends its count "Tidy found 1 warning and 0 errors!".
    return Line.trimmed().startsWith(QLatin1String("Tidy found"));
}

} // namespace

QString TidyProfileFile() {
    const QString file = SettingsFolder() + QStringLiteral("tidy.dat");
    // A new profile starts with one ready task, the default: a report of what Tidy finds that
    // leaves the document as it is. A file the person emptied stays empty.
    if (!SettingsFolder().isEmpty() && QDir(SettingsFolder()).exists() &&
        !QFileInfo::exists(file)) {
        QString error;
        // The arguments fill the text in one pass: a section "[Check only]" holding
        // "write-back=no" and "default=1".
        WriteFileAtomic(file,
                        QStringLiteral("[%1]\n%2=no\n%3=1\n")
                            .arg(ShippedTidyTask, WriteBackKey, DefaultKey)
                            .toUtf8(),
                        false, error);
    }
    return file;
}

QStringList LoadTidyProfileNames() {
    QStringList names;
    TMemDataFile(TidyProfileFile()).ReadSections(names);
    return names;
}

// The loop does not stop at the first hit, which is how the last one wins. A "default" that is not
// a number converts to 0 and so does not count.
QString GetDefaultTidyProfile() {
    const TMemDataFile file(TidyProfileFile());
    QStringList names;
    file.ReadSections(names);
    QString result;
    for (const QString& name : std::as_const(names))
        if (file.ReadString(name, DefaultKey, QStringLiteral("0")).trimmed().toInt() > 0)
            result = name;
    return result;
}

bool TidyProfileExists(const QString& TaskName) {
    return TMemDataFile(TidyProfileFile()).SectionExists(TaskName);
}

// The name is compared with its case here. A name that matches no section sets every task to 0 and
// so leaves no default.
void SetDefaultTidyProfile(const QString& TaskName) {
    TMemDataFile file(TidyProfileFile());
    QStringList names;
    file.ReadSections(names);
    for (const QString& name : std::as_const(names))
        file.WriteString(name, DefaultKey,
                         name == TaskName ? QStringLiteral("1") : QStringLiteral("0"));
    file.UpdateFile();
}

// Text is not trimmed, and "1" is not among the accepted words: both " yes" and "1" give "false".
QString NormalizeTidyBool(const QString& Text) {
    const QString t = Text.toLower();
    return t == u"yes" || t == u"true" || t == u"y" || t == u"t" ? QStringLiteral("true")
                                                                 : QStringLiteral("false");
}

// Only the normalized word counts: "yes" itself gives "no", so pass text through NormalizeTidyBool
// first.
QString TidyBoolToYesNo(const QString& Text) {
    return Text.toLower() == u"true" ? QStringLiteral("yes") : QStringLiteral("no");
}

// For a UTF-8 document, the lines "write-back=no", "default=1", "wrap=68" and "doctype=" become
// "write-back: yes", "wrap: 68", "input-encoding: utf8" and "output-encoding: utf8", and WriteBack
// is false.
QString TidyConfigText(const QStringList& Lines, const TEncoding& Encoding, bool& WriteBack) {
    QStringList lines = Lines;
    // The task's own answer has to be read before its line is overwritten below.
    const int wb = IndexOfName(lines, WriteBackKey);
    WriteBack = wb >= 0 && LineValue(lines[wb]).trimmed().compare(u"yes", Qt::CaseInsensitive) == 0;
    // Tidy always writes its result into the copy; whether it comes back is decided here.
    const QString writeBack = WriteBackKey + QStringLiteral("=yes");
    if (wb >= 0)
        lines[wb] = writeBack;
    else
        lines << writeBack;
    // Goes from the end so that a removal does not shift the lines still to be looked at.
    for (int i = lines.size() - 1; i >= 0; --i)
        if (LineValue(lines[i]).isEmpty() ||
            LineName(lines[i]).compare(DefaultKey, Qt::CaseInsensitive) == 0)
            lines.removeAt(i);
    // Comes after the empty values are gone: a task with a blank "input-encoding=" has lost that
    // line by now and gets the document's encoding like a task that never named one.
    if (!Encoding.IsSingleByte()) {
        const QString name = TidyEncodingName(Encoding);
        for (const QString& key :
             {QStringLiteral("input-encoding"), QStringLiteral("output-encoding")})
            if (IndexOfName(lines, key) < 0)
                lines << key + u'=' + name;
    }
    // Has to be the last step, since LineName and LineValue find their parts by the "=" that is
    // replaced here.
    for (QString& line : lines) {
        const int eq = line.indexOf(u'=');
        if (eq >= 0)
            line = line.left(eq) + QStringLiteral(": ") + line.mid(eq + 1);
    }
    return lines.join(u'\n') + u'\n';
}

// Works in passes: lines up to the summary are taken one by one, the text after it is folded into
// paragraphs, then the whole is filtered and each line given its picture.
QList<TTidyReportLine> TidyReportLines(const QString& Output, const QString& TempFile,
                                       const QString& Caption, bool ErrorsOnly) {
    // Dropping the carriage returns makes both kinds of line end split alike.
    QStringList all = QString(Output).remove(u'\r').split(u'\n');
    while (!all.isEmpty() && all.first().isEmpty())
        all.removeFirst();
    if (all.isEmpty())
        return {};
    QStringList lines;
    int i = 0;
    for (; i < all.size(); ++i) {
        QString line = all[i];
        // An empty search text would make replace insert the caption around every character, hence
        // the test.
        if (!TempFile.isEmpty())
            line.replace(TempFile, Caption);
        if (!line.isEmpty())
            lines << line;
        if (EndsTidySummary(line)) {
            // The break skips the loop's own step, so without this the summary line would be
            // listed a second time with the text after it.
            ++i;
            break;
        }
    }
    // Tidy's explanatory text: its paragraphs each become one line.
    if (i < all.size()) {
        // Four line ends in a row, three blank lines, mark a new paragraph and become a lone "\n";
        // the single ends left over become blanks, and only then do the marks become line ends
        // again. The order keeps the two apart: "a", "b", three blank lines, "c" gives "a b", an
        // empty line and "c". The empty line is skipped further down.
        QString rest = all.mid(i).join(QStringLiteral("\r\n"));
        rest.replace(QStringLiteral("\r\n\r\n\r\n\r\n"), QStringLiteral("\n"));
        rest.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        rest.replace(QStringLiteral("\n"), QStringLiteral("\r\n\r\n"));
        lines << rest.split(QStringLiteral("\r\n"));
    }
    const QLatin1String warning(" - Warning: "), error(" - Error: ");
    bool found = false;
    for (const QString& line : std::as_const(lines))
        if (line.contains(warning) || line.contains(error))
            found = true;
    // One warning or error is enough to keep the whole report, its plain information lines
    // included.
    if (ErrorsOnly && !found)
        return {};
    QList<TTidyReportLine> report;
    for (const QString& line : std::as_const(lines)) {
        const QString text = line.trimmed();
        if (text.isEmpty() || text.contains(QLatin1String("About HTML Tidy:")) ||
            text.contains(QLatin1String("Do you speak a language other than English,")))
            continue;
        // The tests run from weakest to strongest and each may overwrite the one before, so the
        // "must be fixed" line ends as 3 whatever else it contains.
        TTidyReportLine item{text, 0};
        if (line.contains(warning))
            item.ImageIndex = 1;
        if (line.contains(error))
            item.ImageIndex = 2;
        if (line.contains(QLatin1String("This document has errors that must be fixed")))
            item.ImageIndex = 3;
        report << item;
    }
    return report;
}

QString TidyDroppedText(const QString& Output) {
    // Tidy says so in its own words: "discarding unexpected </div>", "dropping value "a" for
    // repeated attribute", "trimming empty <p>".
    static const QRegularExpression dropped(
        QStringLiteral("line ([0-9]+) column ([0-9]+) - (?:Warning|Error): "
                       "((?:<[^>\\r\\n]*> )?(?:discarding|dropping|trimming)\\b[^\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dropped.match(Output);
    if (!m.hasMatch())
        return QString();
    // The arguments are put in together, so a "%2" within Tidy's own words stays as it is; the
    // line number fills both places marked %1.
    return QStringLiteral("[%1] Tidy would leave out part of the page at line %1, column %2 (%3), "
                          "so the document was not changed: what it leaves out would be lost.")
        .arg(m.captured(1), m.captured(2), m.captured(3).trimmed());
}

bool TidyRunning() {
    return TidyRun().Running();
}

bool TidyFound() {
    return !QStandardPaths::findExecutable(QStringLiteral("tidy")).isEmpty();
}

// When this returns false, Done is not called, so the caller must not wait for it.
bool StartTidyRun(const QString& Text, const TEncodingPtr& Encoding, const QString& TaskName,
                  std::function<void(const TTidyRunResult&)> Done) {
    TConsoleCapture& run = TidyRun();
    // A second start would replace the OnFinished handler of the run still going, so it is refused
    // before a file is touched.
    if (run.Running() || !Encoding)
        return false;
    const QString htm = TempPathFile(QStringLiteral("tidy.htm.tmp"));
    const QString cfg = TempPathFile(QStringLiteral("tidy.cfg.tmp"));
    if (htm.isEmpty() || cfg.isEmpty() || !SaveTextToFile(Text, htm, Encoding))
        return false;
    QStringList section;
    TMemDataFile(TidyProfileFile()).ReadSectionValues(TaskName, section);
    bool writeBack = false;
    const QString config = TidyConfigText(section, *Encoding, writeBack);
    QString error;
    if (!WriteFileAtomic(cfg, config.toUtf8(), true, error)) {
        QFile::remove(htm);
        return false;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (program.isEmpty())
        return false;
    // The handler runs after this function has returned and therefore holds its own copies of the
    // paths, the encoding and the write-back answer.
    run.OnFinished = [htm, cfg, Encoding, writeBack,
                      Done = std::move(Done)](int Result, const QString& Output) {
        TTidyRunResult result;
        // A run that did not start, or did not end, leaves its files.
        if (Result != ccrSuccess) {
            // Done is called for a failed run too, which lets RunTidyTask take back its wait
            // cursor.
            result.Ran = false;
            Done(result);
            return;
        }
        result.Output = Output;
        result.TempFile = htm;
        result.WriteBack = writeBack;
        if (writeBack) {
            QByteArray bytes;
            QString readError;
            // Read stays false when the copy cannot be read, which tells a failure from a page
            // that is really empty.
            if (ReadRegularFile(htm, bytes, readError) == TFileStatus::Regular) {
                // A byte order mark at the start is cut off before decoding, so that it is not
                // handed on as part of the page.
                const QByteArray preamble = Encoding->GetPreamble();
                if (!preamble.isEmpty() && bytes.startsWith(preamble))
                    bytes.remove(0, preamble.size());
                result.Read = true;
                result.Text = Encoding->Decode(bytes);
            }
        }
        Done(result);
        QFile::remove(htm);
        QFile::remove(cfg);
    };
    // The handler is in place before the start, so no answer can come too early. The configuration
    // is named ahead of the page because Tidy applies options to the files that follow them.
    run.Start(program, {QStringLiteral("-config"), cfg, htm}, false, true);
    return true;
}

void RunTidyTask(const QString& TaskName) {
    TChildForm* form = ActiveDocumentForm();
    if (!form || !form->Editor())
        return;
    // The document may be closed while tidy works; the guarded pointer then reads as null in the
    // callback.
    QPointer<TChildForm> target(form);
    const auto revision = form->Editor()->Lines().Revision();
    const bool started = StartTidyRun(form->Editor()->Lines().Snapshot().Text(), form->TextEncoding,
                                      TaskName, [target, revision](const TTidyRunResult& Result) {
                                          // Comes before the early return, because override
                                          // cursors stack and each one set needs its own restore.
                                          QApplication::restoreOverrideCursor();
                                          if (!Result.Ran || !target || !target->Editor())
                                              return;
                                          // The document is replaced only by what could be read
                                          // back whole, only while it is still the text Tidy was
                                          // given, and only when Tidy kept every piece of it.
                                          QString dropped;
                                          if (Result.WriteBack && Result.Read &&
                                              target->Editor()->Lines().Revision() == revision) {
                                              dropped = TidyDroppedText(Result.Output);
                                              if (dropped.isEmpty())
                                                  ReplaceDocumentText(*target, Result.Text);
                                          }
                                          // The report is shown even when the text was edited
                                          // during the run or the result was refused; only the
                                          // replacement is skipped then.
                                          const QList<TTidyReportLine> report = TidyReportLines(
                                              Result.Output, Result.TempFile, target->Caption(),
                                              AppSettings.TidyErrorsOnly);
                                          if (!report.isEmpty() && TidyHooks().OnShowReport)
                                              TidyHooks().OnShowReport(report);
                                          if (!dropped.isEmpty())
                                              ShowToolError(target, dropped, 0, true);
                                      });
    // Without a started run the callback never comes, and a cursor set here would stay.
    if (started)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

// One object for the whole program: whoever sets OnShowReport through this reference sets it for
// RunTidyTask. It may stay unset; the report is then not shown.
TTidyHooks& TidyHooks() {
    static TTidyHooks hooks;
    return hooks;
}
