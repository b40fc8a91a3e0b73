#pragma once
// The main window's keys: an application event filter that offers every key pressed in the
// main window, a floating document window (TfmFloating) or a floating panel (and in the find
// dialogs, Go to Anything and the AI prompt, registered with SetShortcutFormKind) to the clipboard
// keys of the active editor, Ctrl+F4, the key-bound snippets and macros and then the five action
// lists, in that order. The first enabled and visible action whose key (or a secondary key text)
// matches runs and the key goes no further. Only the second key of the editor's two-key
// commands (Ctrl+K then B ...) comes before all of them: once the first went to the editor, the
// editor takes the key that completes the command. A focused text box other than the editor
// keeps the keys of its own editing (select all, undo, redo, the clipboard keys, Home, End,
// Delete, Backspace and the like): those never reach a command. A control marked with
// SetKeepsItsKeys (a terminal) is asked the same way and keeps whatever keys it accepts.
// Last, Ctrl+F6 and Shift+Ctrl+F6 move the focus between the document and the panels shown
// (TToolPanels::FocusNextPanel) when no command took them and the focused editor's key map (an
// emulation's) has no use for them. F6 itself stays the File Manager's key.
//
// Keys of other windows, modal dialogs among them, stay with those windows: a modal dialog
// runs no command of the main window behind it. Menus never run an action's key themselves
// (its shortcut only shows in them), so this filter is the one way keys reach commands.
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QKeyEvent;
class QWidget;

class TShortcutRouter : public QObject {
    Q_OBJECT
public:
    explicit TShortcutRouter(QWidget* MainWindow, QObject* AParent = nullptr);

    QWidget* MainWindow() const { return FMainWindow; }
    void SetMainWindow(QWidget* Value) { FMainWindow = Value; }

    // Whether keys pressed in Window may run commands.
    bool RoutesWindow(const QWidget* Window) const;
    // Offers a key pressed in Target; true when something took it.
    bool HandleKey(QWidget* Target, const QKeyEvent& Event);

    // The first enabled and visible action that Shortcut runs, the lists in their order.
    static QAction* FindAction(const QList<QAction*>& Actions, quint16 Shortcut);
    // A secondary key text names the key; a "/" in it names both slash keys.
    static bool SecondaryMatches(const QString& Text, quint16 Shortcut);

    // What the router reaches; the defaults use the document list, the active document's
    // editor and the command table.
    std::function<bool(QWidget* Focused)> OnEditorFocused; // the active editor has the focus
    // The focused editor completes a pending two-key command with the key (Key and Shift in the
    // editor's codes); see TCustomEasyEdit::TakesSecondKey.
    std::function<bool(QWidget* Focused, quint16 Key, int Shift)> OnEditorTakesKey;
    std::function<bool()> OnCompletionListOpen;
    std::function<void()> OnCloseCompletionList;
    std::function<void()> OnCopy;
    std::function<void()> OnCut;
    std::function<void()> OnPaste;
    std::function<void()> OnCloseDocument;
    std::function<bool(quint16 Shortcut)> OnExecuteKeyBound; // snippets and macros
    std::function<QList<QAction*>()> OnActions;
    // The active editor's key map has a command for the key (Key and Shift in its codes).
    std::function<bool(quint16 Key, int Shift)> OnEditorBindsKey;
    // The focus to the next panel shown, or the previous one; false when none is shown.
    std::function<bool(bool Forward)> OnCyclePanels;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QWidget* FMainWindow;
};
