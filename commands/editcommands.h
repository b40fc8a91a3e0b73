#pragma once
// The Edit menu's commands over the active editor (undo, the clipboard, lines, indentation,
// a colour value) and the editor options that apply to every open document (word wrap,
// clickable addresses, hidden characters, block selection and the two folding modes).
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class TCustomEasyEdit;
class TDataActions;
class TLarkwell;

struct TEditCommandHooks {
    // The clipboard history panel shown and activated; the command is connected only when set.
    std::function<void()> OnShowClipboardPanel;
    // The colour picker over Initial (the selected text) with the colours of the document and
    // of the project as extra palettes: true with Chosen set when the user confirmed. None:
    // the colour dialog.
    std::function<bool(const QString& Initial, const QStringList& DocumentColors,
                       const QStringList& ProjectColors, QColor& Chosen)>
        OnPickColor;
    // The program's colour picker, before OnPickColor: Chosen is the colour text as the user
    // chose to write it, put in place as it is.
    std::function<bool(const QString& Initial, const QStringList& DocumentColors,
                       const QStringList& ProjectColors, QString& Chosen)>
        OnPickColorText;
};
TEditCommandHooks& EditCommandHooks();

// Connects the edit and editor-option commands to the table's actions; the names connected.
QStringList ConnectEditCommands(TDataActions& Actions, TLarkwell& Window);

// Undoes (or redoes) one step in the active editor; the undo and redo commands and the
// modified pane follow the editor's state afterwards.
void UndoActiveEditor(TDataActions& Actions, bool Redo);
// Before the colour picker opens: a colour function call round the caret is selected, or a
// hex colour or colour word the caret stands in (with its "#"). Otherwise the selection stays.
void SelectColorAtCaret(TCustomEasyEdit& Edit);
// The text of Color in the notation of Original: "rgb()", "rgba()", "hsl()", "hsla()", else
// "#RRGGBB" (or "rgba()" when the colour is not opaque).
QString CssColorLike(const QString& Original, const QColor& Color);
// Selects the colour at the caret, lets the user pick one and puts it in place.
void InsertColorAtCaret(TLarkwell& Window);
// Word wrap for every document, the setting and the command's check.
void ToggleWordWrap(TDataActions& Actions);
// The two folding modes, one at a time: ForCode is "Code Collapse for Code".
void ToggleCodeCollapse(TDataActions& Actions, bool ForCode);
