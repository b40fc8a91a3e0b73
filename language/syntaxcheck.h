#pragma once
// What an outside syntax checker printed, turned into what the program shows: a message with
// its line, or the fact that nothing was found. The PHP interpreter in lint mode ("php -n -l
// file") and script engines that print a message line, the source line and a marker line are
// read here; the caller runs the checker (QProcess with an argument list, both channels read)
// and hands over its output. Also the validation message record that the syntax check, the CSS
// validator, the document window and the Output panel pass between them.
#include <QList>
#include <QString>

enum TMsgTYPE : quint8 { msgError, msgWarning, msgInfo };

// One validation or syntax message.
struct TVldtnMsg {
    int Start = 0;  // a text position or a line number: the producer decides
    int Length = 0; // extent of the marked text; for lint output the marker line's length
    TMsgTYPE MsgType = msgError;
    QString MsgToShow; // the text shown to the user
    QString str1;      // an additional text; for lint output the quoted source line
};
using TVldtnMsgs = QList<TVldtnMsg>;

// Reads PHP lint output. NoErrors is set when the output says "No syntax errors detected"; then
// LineNo and Msg keep their values. Otherwise LineNo is the number after the first "on line "
// (0 when there is none) and Msg the first line of the message, after "Parse error:" when that
// occurs, with every RunFileName replaced by ShowFileName and "<b>", "</b>", "<br />" removed,
// trimmed and its first letter upper-cased. With Compact the file reference (" in " up to
// ".php") is dropped and "\", "{" and "}" are escaped for rich text.
// CheckerRuns is false only when the output is the system loader's "The specified module could
// not be found"; a checker that does not start at all prints nothing, so the caller tells that
// from the process (QProcess::FailedToStart) and clears CheckerRuns itself.
void ParseSyntaxCheckOutput(int& LineNo, QString& Msg, const QString& RunFileName,
                            const QString& ShowFileName, const QString& Output, bool& NoErrors,
                            bool& CheckerRuns, bool Compact);

// Reads one script-engine message from Output at or after Pos (from 1): a line with
// "SyntaxError:" (only those with ErrorsOnly) or "Warning:", the source line and the marker
// line under it. Pos moves past the keyword. Msg gets the line number (the digits before the
// nearest ")" back from the keyword, 1 when there are none) as Start, the type, the label and
// the message as MsgToShow, the source line as str1 and the marker line's length as Length.
// False, and Msg untouched, when no further message follows.
bool ParseLintMessage(int& Pos, const QString& Output, bool ErrorsOnly, TVldtnMsg& Msg);

// NoErrors is true unless Output holds a syntax error, which is then read into Msg.
void CheckLintOutput(TVldtnMsg& Msg, const QString& Output, bool& NoErrors);
