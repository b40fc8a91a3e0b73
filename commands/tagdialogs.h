#pragma once
// The glue between the active editor and the tag dialogs: the record a dialog is handed (the
// editor's text and selection, the document's markup and CSS definitions, the indent step,
// the program's version and language, the assets folder), the dialog run, and its answer applied
// to the document by its result code. Also the paths the dialogs and commands write into a
// document: a file relative to the active document, with "/" between folders.
#include "commands/authoring.h"

#include <QString>

// Appends Name + "=" + Value + ";" to Config.
void AppendConfigPair(QString& Config, const QString& Name, const QString& Value);

// The record for a dialog run from the active editor (empty texts without one). Mode 1 asks the
// dialog to edit: the configuration gets "DoingReplace=true;" and iData becomes 0. Text is the
// dialog's sData (the tag's attribute lines when it edits one).
TGetAppData TagDialogRequest(int Mode, const QString& Text);
// Fills the request, runs the dialog (MarkupAuthoring().ShowTagDialog) and returns its result
// code with its texts in Received; a browse folder the dialog answers with becomes the assets
// browse folder.
int CallTagDialog(TTagDialog Dialog, int Mode, const QString& Text, TReceivedData& Received);
// CallTagDialog, then the answer applied to the active document by its code (see
// TTagDialogResult; 6 and 7 refresh the Inspector afterwards). False when cancelled.
bool ExecTagDialog(TTagDialog Dialog, int Mode, const QString& Text);
// Applies an answer of the code Code; true for every code but 0. Code 5 without an active
// editor changes nothing.
bool ApplyTagDialogResult(int Code, const TReceivedData& Received);

// The feature refresh of the Inspector after the tag at the caret was edited.
void RefreshInspectorAtCaret();

// MakeRelativeToActiveDocument: documents/documentservice.h.
