#pragma once
// What the markup, CSS and text commands share: the active document window, whether Shift is
// held while a command runs, the file dialogs they ask through, edits of the active editor by
// offsets as one undo step, and the tag at the caret.
//
// Offsets are the editor's (0-based, every line break counted as two characters), and text
// positions 1-based over the window's CrLfText(), the text in that same form: position P is
// offset P - 1.
#include "documents/editprocs.h"
#include "editor/model/easyeditsource.h"
#include "language/markuptags.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TChildForm;
class TDataActions;
class TLarkwell;
class TCustomEasyEdit;

// The active document window; null without one.
TChildForm* ActiveDocumentForm();
// Connects the table's command Name to Run on the active document window (nothing happens
// without one) and adds the name to Connected when the table has the command.
void ConnectDocumentCommand(TDataActions& Actions, QObject* Context, const char* Name,
                            std::function<void(TChildForm&)> Run, QStringList& Connected);

// Whether Shift is held while a command runs: the keyboard's state unless OnCommandShiftHeld is
// set (tests).
bool CommandShiftHeld();
extern std::function<bool()> OnCommandShiftHeld;

// The file dialogs of the commands. Filter is "Description|masks|..." pairs; Folder where the
// dialog starts (empty: where it was). Empty: cancelled. Tests answer through the hooks.
struct TCommandFileDialogs {
    std::function<QString(const QString& Title, const QString& Filter, const QString& Folder)>
        OnOpenFile;
    std::function<QString(const QString& Title, const QString& Filter, const QString& Folder,
                          const QString& DefaultExt)>
        OnSaveFile;
};
TCommandFileDialogs& CommandFileDialogs();
QString AskOpenFileName(const QString& Title, const QString& Filter, const QString& Folder);
// Asks before overwriting a file.
QString AskSaveFileName(const QString& Title, const QString& Filter, const QString& Folder,
                        const QString& DefaultExt);

// Connects the table's command Name to a W3C check (Show runs it and names the file it leaves,
// if any); that file is deleted when the program ends. Runs without a document too.
void ConnectW3ValidatorCommand(TDataActions& Actions, TLarkwell& Window, const char* Name,
                               std::function<void(QString& TempFile)> Show, QStringList& Connected);

// The folder of File becomes the assets folder the pickers open first (remembered for the
// current project too).
void RememberAssetsFolder(const QString& File);

// The length of Text in editor offsets: each line break (LF, CR LF or CR) counts two.
int EditorLength(const QString& Text);
// Replaces Length characters at offset Start by Text (CR LF or LF breaks); the caret ends after
// it, nothing selected.
void ReplaceEditorRange(TCustomEasyEdit& Edit, int Start, int Length, const QString& Text);
// Replaces the whole text of Edit by Text as one undo step, as the tools that rewrite a document
// do: every bookmark cleared, both kinds of selection allowed meanwhile (the user's mode comes
// back however the replacement ends). The caret is left where the replacement put it.
void ReplaceWholeEditorText(TCustomEasyEdit& Edit, const QString& Text);
// Markup about to go in at the caret while the caret (or the start of the selection) stands
// inside a tag ("<select name|="size">"): the caret goes after that tag's ">", nothing
// selected, so that the new markup stands beside the tag instead of breaking it. False (and
// nothing moved) when the caret is in no tag closed by ">".
bool CaretOutOfTag(TCustomEasyEdit& Edit);

// The tag the caret of Form stands in (or right after its "<"), parsed over Form's CrLfText()
// with its attributes as name=value lines in Params: false outside a tag. SearchParam, when
// given, is looked up (Tag.SearchValue).
bool ReadCaretTag(TChildForm& Form, TTagData& Tag, QStringList& Params,
                  const QString& SearchParam = QString());
// name=value lines as the tag dialogs take them: each followed by CR LF.
QString AttributeLines(const QStringList& Params);
// The value of attribute Name (lower case) among name=value lines; empty when absent.
QString AttributeValue(const QStringList& Params, const QString& Name);

// A file path as a link's address: the characters that would end or change it there ("%", a
// blank, a quote, "#", "?", "<", ">") percent-escaped, the rest as it is.
QString LinkAddressOfPath(const QString& Path);
// Text for a double-quoted attribute value: "&", "<", ">" and '"' as entities.
QString AttributeText(const QString& Text);
// Text as the page shows it: the character references of a value or an element's content as
// written in the document ("&amp;", "&lt;", "&#39;", "&copy;" ...) decoded, so that writing it
// back escaped gives the same page instead of escaping the references a second time. A
// reference the program does not know stays as written.
QString PageText(const QString& Written);
