#pragma once
// The code tools' commands: CSS formatting and compression, JavaScript formatting, minifying and
// JSHint checking in the hidden browser, the built-in CSS check listed in the Output panel, the
// online W3C CSS check and the outside CSS HTML Validator.
//
// Which tool runs for which document type and in which mode is decided here; each run gets its
// own reply route (TToolReplyRoute) to the matching result applier of the document tools.
#include "commands/authoring.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDataActions;
class TLarkwell;

// Connects the commands; the names connected.
QStringList ConnectCodeToolCommands(TDataActions& Actions, TLarkwell& Window);

// Document types that can hold CSS, that can hold scripts, and the style-sheet types (CSS, Sass,
// Less); the types the built-in CSS check reads (not Sass and Less).
bool DocTypeHoldsCss(int DocType);
bool DocTypeHoldsScript(int DocType);
bool IsStyleSheetDocType(int DocType);
bool CssCheckDocType(int DocType);
// The language Prettier formats CSS of DocType in: "scss" for Sass, "less" for Less, else "css".
QString PrettierCssLanguage(int DocType);

// One row of the CSS check's list: caption two blanks and the selector, data "line;column"
// (both from 1), the picture (TpnOutput: 1 warning, 2 error, -1 none for information) and the
// message.
struct TCssCheckRow {
    QString Caption;
    QString Data;
    int ImageIndex = -1;
    QString Message;
};
// The rows of a check of Text: rules from the last to the first, each rule's messages in their
// own order.
QList<TCssCheckRow> CssCheckRows(const QList<TCssCheckResult>& Results, const QString& Text);

struct TCodeToolHooks {
    // The Output panel shown, reset and given the rows under the columns "Selector" and
    // "Message", its double click jumping to a row's "line;column".
    std::function<void(const QList<TCssCheckRow>& Rows)> OnShowCssCheck;
};
TCodeToolHooks& CodeToolHooks();

// What the CSS HTML Validator command does where the validator's library cannot be: it says so
// and offers the validator's web page. False: the validator window is not shown.
bool TryLoadCse();
