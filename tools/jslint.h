#pragma once
// JSHint in the hidden tool page: a JavaScript document linted whole, any other document only
// in the script block at the caret with every other character blanked, so that the reported
// lines and columns are the document's. The on-demand command lists the findings in the Output
// panel; the live check of a document window hands them to that window.
#include "language/syntaxcheck.h"
#include "tools/jsexecuter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TChildForm;

// The input JSHint gets for Lines (a document of DocType, the selection at editor offsets
// SelStart and SelLength): the lines as they are for JavaScript (4); otherwise the script
// block around the end of the selection, or else the next one after its start, with every line
// outside it empty, the characters before it on its first line spaces and its last line cut
// after it. Live skips a block holding "<?" in PHP (9) or "<%" in ASP, Ruby, eRuby and ASPX
// (10, 12, 13, 14). False when there is no block to lint.
bool JSHintInput(const QStringList& Lines, int DocType, int SelStart, int SelLength, bool Live,
                 QStringList& Input);
// The option file: the settings folder's ".jshintrc", else (Live) the first ".jshintrc" from
// the folder of FileName upward, else the one beside the program.
QString JSHintOptionFile(const QString& FileName, bool Live);

// Lints Form's text (DocType is its type): Started tells whether a check was sent (for a
// missing script, whether one would have been). On demand (Live false) the options dialog hook
// comes first; Cancel ends the command.
void LintJavaScriptWithJSHint(TChildForm* Form, bool Live, TJSExecuterResponseEvent Handler,
                              int DocType, bool& Started);
// The live check of Form: its reply reaches Form's ProcessJsHintResults, unless Form was
// closed or a newer live check of Form was sent since. True when a check was sent.
bool StartLiveJSHint(TChildForm& Form);

// The findings of a JSHint reply (its report in argument 2). False for a report longer than
// 400,000 characters or 1,000,000 UTF-8 bytes, or one that does not read as a JSON object.
bool ParseJSHintResults(const TJsReplyMessage& Msg, TVldtnMsgs& Msgs);
// The on-demand command's handler.
void ShowJSHintResults(const TJsReplyMessage& Msg);

// One row of the Output panel's validation list: caption, data "line;column", picture (1 a
// warning, 2 an error, -1 none).
struct TValidationRow {
    QString Caption;
    QString Data;
    int ImageIndex = -1;
};
QList<TValidationRow> ValidationRows(const TVldtnMsgs& Msgs);
// Fills the Output panel with Msgs under one column ColumnCaption; no messages: a box saying
// so under Caption, and the panel's list emptied when it is shown.
void ShowValidationMessages(const QString& ColumnCaption, const TVldtnMsgs& Msgs,
                            const QString& Caption);

// What the Output panel does for the lint, set by the program.
struct TJsLintHooks {
    // The panel shown and reset: one column ColumnCaption with its header, validation source
    // 1, the rows added.
    std::function<void(const QString& ColumnCaption, const QList<TValidationRow>& Rows)> OnShowRows;
    // The panel's list emptied when the panel is visible.
    std::function<void()> OnClearVisible;
};
TJsLintHooks& JsLintHooks();
