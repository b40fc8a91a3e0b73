#pragma once
// Keys bound to what the user runs: the commands of the table, the snippets of the JavaScript
// and PHP collections and of the code library, and the stored macros. "keyboard.ini" keeps the
// user's keys for commands; the shortcut registry is one list of every bound key with what it
// runs, used to refuse a key that is taken and to run snippets and macros by key.
//
// "keyboard.ini" (per-user settings folder):
//   [Shortcuts]        every listed command that has a key, "ActFileSave=Ctrl+S": the full
//                      snapshot older program versions read (they take a command without a
//                      line as one without a key)
//   [ShortcutChanges]  what this version reads: only the commands whose key differs from the
//                      table's default; "ActFind=" removes a default key
//   [KeyboardFile]     Format=2 and Snapshot, a digest of the [Shortcuts] lines as written
// A file without that mark, or whose [Shortcuts] no longer matches the digest (an older version
// wrote it since), is a full file: the commands the table had when full files were written take
// their keys from [Shortcuts] alone, and commands added since keep their defaults. It becomes a
// changes file when it is next saved.
#include "commands/dataactions.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;

enum TKBShortcutType { kbsSnippet, kbsLibrary, kbsMacro, kbsAction };

// One bound key of the registry. Link inserts the snippet into the active document (snippets
// and library snippets only; empty for macros and commands).
struct TKBShortcutData {
    quint16 Shortcut = 0;
    TKBShortcutType AssignedType = kbsAction;
    QString Description;
    std::function<void()> Link;
};

// A key-bound item as a snippet collection, the code library or the macro store gives it.
struct TKBShortcutItem {
    quint16 Shortcut = 0;
    QString Title;
    std::function<void()> Insert; // snippets: inserts the item around the selection
};
using TKBShortcutItems = std::function<QList<TKBShortcutItem>()>;

// Where the registry takes its items from and how it reaches the active document. An empty
// hook gives no items; the defaults reach the macro store, the document list and the command
// table.
struct TKBShortcutSources {
    TKBShortcutItems JavaScriptSnippets;
    TKBShortcutItems PhpSnippets;
    // The code library, its folders depth first, each folder's subfolders before its snippets.
    TKBShortcutItems LibrarySnippets;
    // The stored macros, read again from "macros.xml".
    TKBShortcutItems Macros;
    // The commands in list order (alStandard, alTools, alMarkup, alCSS, alScript): the command
    // table's while it exists.
    std::function<QList<QAction*>()> Actions;
    std::function<bool()> HasActiveDocument;
    // Runs the stored macro of that title (bound to the key) in the active document; false
    // when none ran.
    std::function<bool(const QString& Title, quint16 Shortcut)> RunMacroByKey;
};
TKBShortcutSources& KBShortcutSources();
// The sources as the program starts with them: the macro store, the document list, the command
// table, no snippets.
TKBShortcutSources DefaultKBShortcutSources();
// The commands the sources give.
QList<QAction*> KBShortcutActions();
// The command of that name among them; none when there is none.
QAction* FindShortcutAction(const QString& Name);
// The table's run-time commands ask the registry whether their key is taken.
void BindShortcutsToCommandTable(TDataActions& Table);

// Messages to the user: the answer is the button chosen. Tests answer in the user's place.
using TKBShortcutAsk = std::function<QMessageBox::StandardButton(
    const QString& Caption, const QString& Text, QMessageBox::Icon Icon,
    QMessageBox::StandardButtons Buttons)>;
extern TKBShortcutAsk KBShortcutAsk;
QMessageBox::StandardButton AskKBShortcut(const QString& Caption, const QString& Text,
                                          QMessageBox::Icon Icon,
                                          QMessageBox::StandardButtons Buttons);

// "keyboard.ini" in the settings folder (empty while that is not known); SetKeyboardFileName
// changes it (tests), an empty name goes back to the settings folder's.
QString KeyboardFileName();
void SetKeyboardFileName(const QString& FileName);

// Applies "keyboard.ini" to the actions; a missing file leaves the defaults. On the first run
// of a major version the file is written back (with the Ctrl+` move to ActGotoAnything).
void LoadKeyboardShortcuts();
void LoadKeyboardShortcuts(const QList<QAction*>& Actions, bool FirstRun);
// Writes "keyboard.ini" as a changes file, KeyOf giving each action's key (the dialog's working
// copy; the action's present key when empty). Throws EProgramError when it cannot.
void WriteKeyboardShortcuts(const QList<QAction*>& Actions,
                            const std::function<quint16(QAction*)>& KeyOf);

// Commands that "keyboard.ini" and the Keyboard Shortcuts dialog list.
bool IsListedShortcutAction(const QString& Name);
// The commands of the table when "keyboard.ini" held every key: a full file speaks for them.
bool IsFullFileShortcutAction(const QString& Name);

// The registry.
void BuildKBShortcutList();
void EnsureKBShortcutList();
void ClearKBShortcutList();
const QList<TKBShortcutData>& KBShortcutList();
bool FindKBShortcut(quint16 Shortcut, TKBShortcutData& Data);
// True when no item holds the key; otherwise the holder is named in a message.
bool CheckKBShortcutFree(quint16 Shortcut);
// Runs every snippet and macro bound to the key; true when something ran.
bool ExecuteKBShortcut(quint16 Shortcut);

// The default way of running a macro by key: the active editor's document, the store's macro,
// the repeat choice of the macro manager (MacroSettings()).
bool RunMacroByShortcut(const QString& Title, quint16 Shortcut);

// Windows that keep keys from the main window: the SQL browser all of them, the others the
// editing keys (Enter with any shift keys; Ctrl+A, C, V, X, Y, Z and Ctrl+Ins). A window is
// recognised by the kind set on it, else by its object name ("SqlBrowser", "FindDialog",
// "FindInFilesDialog", "GotoAnything", "AIPrompt", "FindBar", "FindInFilesBar").
enum TShortcutFormKind {
    sfkNone,
    sfkSqlBrowser,
    sfkFindDialog,
    sfkFindInFilesDialog,
    sfkGotoAnything,
    sfkAIPrompt,
    sfkFindBar,       // docked in the main window: its controls, not a window
    sfkFindInFilesBar // likewise
};
void SetShortcutFormKind(QWidget* Widget, TShortcutFormKind Kind);
TShortcutFormKind ShortcutFormKind(const QWidget* Widget);
// Key is a virtual key, Shift the shift-state bits (1 Shift, 2 Alt, 4 Ctrl).
bool IsEditingKey(quint16 Key, int Shift);
// Whether the main window may act on the key, with the application's active window and focus.
bool CanHandleMainShortcut(quint16 Key, int Shift);
// The same for a given active window and focused control (either may be none).
bool CanHandleMainShortcut(quint16 Key, int Shift, const QWidget* ActiveForm,
                           const QWidget* Focused);
