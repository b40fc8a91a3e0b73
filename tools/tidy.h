#pragma once
// HTML Tidy tasks: the task file "tidy.dat" in the settings folder (one section per task, the
// section name being the task name; in it Tidy's options as name=value lines, "write-back" and
// "default"), the run of a task on the active document by the outside program tidy, and its
// report in the Output panel's message list.
#include "foundation/myunicode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TChildForm;

// "tidy.dat" in the settings folder; written with one ready default task, "Check only" (a report
// that leaves the document as it is), when the folder has none yet.
QString TidyProfileFile();
// The task names, in file order.
QStringList LoadTidyProfileNames();
// Of the tasks whose "default" is above 0, the last one in file order; empty when none.
QString GetDefaultTidyProfile();
bool TidyProfileExists(const QString& TaskName);
// "default" = 1 in that task and 0 in every other, the file saved.
void SetDefaultTidyProfile(const QString& TaskName);

// "true" when Text in lower case is "yes", "true", "y" or "t", otherwise "false".
QString NormalizeTidyBool(const QString& Text);
// "yes" when Text in lower case is "true", otherwise "no".
QString TidyBoolToYesNo(const QString& Text);

// The configuration Tidy is given for a task whose section holds Lines (name=value): WriteBack
// receives whether the task's "write-back" is "yes"; the text has "write-back: yes", no line
// with an empty value, no "default" line and, for a document whose encoding is not a one-byte
// one, the input and output encodings of the document unless the task names them. Each line is
// "name: value" (only the first "=" of a line separates: a value keeps its own "=").
QString TidyConfigText(const QStringList& Lines, const TEncoding& Encoding, bool& WriteBack);

// One line of Tidy's report as the message list shows it: its text and its picture (TpnOutput:
// 0 information, 1 warning, 2 error, 3 the "must be fixed" line).
struct TTidyReportLine {
    QString Text;
    int ImageIndex = 0;
};
// Tidy's console output as report lines, the temporary file's path replaced by Caption; empty
// when there is nothing to show (no output, or "TidyErrorsOnly" is on and no line is a warning
// or an error).
QList<TTidyReportLine> TidyReportLines(const QString& Output, const QString& TempFile,
                                       const QString& Caption, bool ErrorsOnly);

// The first line of Tidy's report saying it left a piece of the page out (an end tag it did not
// expect, the value of a repeated attribute, an element it emptied away): "[<line>] " and a
// message naming the line, column and Tidy's words; empty when Tidy kept all it was given.
QString TidyDroppedText(const QString& Output);

// Runs the task on the active document: its text to a temporary file in the document's
// encoding, tidy on it with the task's configuration (tidy found on PATH), then, when the task
// writes back and Tidy's output could be read, the document replaced by it as one undo step,
// and the report listed. A result Tidy left part of the page out of is refused with the first
// such report line, the caret on its line. A run that cannot start, or a document gone meanwhile,
// changes nothing. One run at a time.
void RunTidyTask(const QString& TaskName);
// What a run of tidy left: its console output, the copy it worked on, whether the task writes
// back and, when it does, whether the copy could be read back whole and its text.
struct TTidyRunResult {
    bool Ran = true; // false: tidy did not start or was stopped at the time limit
    QString Output;
    QString TempFile;
    bool WriteBack = false;
    bool Read = false;
    QString Text;
};
// The run behind RunTidyTask on Text in Encoding: false when nothing was started (a run going,
// a copy or configuration that could not be written, no tidy). Done is called on this thread
// when the run has ended. The copies are removed after Done, unless tidy did not run.
bool StartTidyRun(const QString& Text, const TEncodingPtr& Encoding, const QString& TaskName,
                  std::function<void(const TTidyRunResult&)> Done);
// Whether a run is still to answer.
bool TidyRunning();
// Whether tidy is on PATH.
bool TidyFound();

struct TTidyHooks {
    // The Output panel shown and reset (validation source 0), the lines added.
    std::function<void(const QList<TTidyReportLine>& Lines)> OnShowReport;
};
TTidyHooks& TidyHooks();
