// The main window's key routing.
#include "commands/shortcutrouter.h"

#include "commands/dataactions.h"
#include "commands/shortcuts.h"
#include "documents/activeeditor.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "editor/model/easyutils.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easykeymap.h"
#include "editor/view/easykeys.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

void RunAction(const char* Name) {
    QAction* action = FindShortcutAction(QLatin1String(Name));
    if (action && action->isEnabled())
        action->trigger();
}

bool DescendsFrom(const QWidget* Widget, const QWidget* Ancestor) {
    for (const QWidget* w = Widget; w; w = w->parentWidget())
        if (w == Ancestor)
            return true;
    return false;
}

// A text box other than the editor (a line edit, a spin box's or an editable combo box's edit,
// a plain or rich text edit) that wants the key for its own editing: select all, undo and
// redo, the clipboard keys, Home, End, Delete, Backspace and the like. The box says so itself,
// the way Qt asks a focused widget before a shortcut takes its key.
// A control marked as keeping its own keys (a terminal) is asked the same way.
bool TextBoxTakesKey(QWidget* Target, const QKeyEvent& Event) {
    const auto* combo = qobject_cast<const QComboBox*>(Target);
    if (!qobject_cast<QLineEdit*>(Target) && !qobject_cast<QAbstractSpinBox*>(Target) &&
        !qobject_cast<QPlainTextEdit*>(Target) && !qobject_cast<QTextEdit*>(Target) &&
        !(combo && combo->isEditable()) && !KeepsItsKeys(Target))
        return false;
    QKeyEvent ask(QEvent::ShortcutOverride, Event.key(), Event.modifiers(), Event.text(),
                  Event.isAutoRepeat(), ushort(Event.count()));
    ask.ignore();
    QApplication::sendEvent(Target, &ask);
    return ask.isAccepted();
}

} // namespace

TShortcutRouter::TShortcutRouter(QWidget* MainWindow, QObject* AParent)
    : QObject(AParent), FMainWindow(MainWindow) {
    OnEditorFocused = [](QWidget* Focused) {
        TEasyEdit* editor = GetActiveEditor();
        return editor && DescendsFrom(Focused, editor);
    };
    OnEditorTakesKey = [](QWidget* Focused, quint16 Key, int Shift) {
        TEasyEdit* editor = GetActiveEditor();
        return editor && DescendsFrom(Focused, editor) && editor->TakesSecondKey(Key, Shift);
    };
    OnCopy = CopyFromActiveEditor;
    OnCut = CutFromActiveEditor;
    OnPaste = PasteToActiveEditor;
    OnCloseDocument = [] { RunAction("ActClose"); };
    OnExecuteKeyBound = ExecuteKBShortcut;
    OnActions = KBShortcutActions;
    OnEditorBindsKey = [](quint16 Key, int Shift) {
        TEasyEdit* editor = GetActiveEditor();
        return editor && editor->Keys().FindKeyData(Key, Shift, 0);
    };
    OnCyclePanels = [](bool Forward) {
        TLarkwell* main = TLarkwell::MainForm();
        TToolPanels* panels = main ? main->ToolPanels() : nullptr;
        return panels && panels->FocusNextPanel(Forward);
    };
}

bool TShortcutRouter::RoutesWindow(const QWidget* Window) const {
    if (!Window || Window->isModal() || Window == QApplication::activeModalWidget())
        return false;
    if (Window == FMainWindow)
        return true;
    // The SQL browser keeps every key, snippets and macros included: nothing of the main
    // window acts behind it.
    switch (ShortcutFormKind(Window)) {
    case sfkFindDialog:
    case sfkFindInFilesDialog:
    case sfkGotoAnything:
    case sfkAIPrompt:
        return true;
    default:
        break;
    }
    // A floating window of documents, or a floating panel of the main window.
    return Window->inherits("TfmFloating") ||
           (qobject_cast<const QDockWidget*>(Window) && DescendsFrom(Window, FMainWindow));
}

bool TShortcutRouter::SecondaryMatches(const QString& Text, quint16 Shortcut) {
    const quint16 key = EasyTextToShortCut(Text);
    if (key == 0)
        return false;
    if (key == Shortcut)
        return true;
    return (key & 0xFF) == vkOem2 && (Shortcut & 0xFF) == vkDivide &&
           (key & 0xFF00) == (Shortcut & 0xFF00);
}

QAction* TShortcutRouter::FindAction(const QList<QAction*>& Actions, quint16 Shortcut) {
    if (Shortcut == 0)
        return nullptr;
    for (QAction* action : Actions) {
        if (!action->isEnabled() || !action->isVisible())
            continue;
        if (ActionShortCut(action) == Shortcut)
            return action;
        for (const QString& text : ActionSecondaryShortCuts(action))
            if (SecondaryMatches(text, Shortcut))
                return action;
    }
    return nullptr;
}

bool TShortcutRouter::HandleKey(QWidget* Target, const QKeyEvent& Event) {
    const TEasyKeyStroke stroke = EasyKeyStroke(Event);
    if (!Target || stroke.Key == vkNone || EasyIsModifierKey(stroke.Key))
        return false;
    QWidget* form = Target->window();
    if (!RoutesWindow(form))
        return false;
    if (OnEditorTakesKey && OnEditorTakesKey(Target, stroke.Key, stroke.Shift))
        return false;
    const int shift = stroke.Shift & (ssShiftFlag | ssAltFlag | ssCtrlFlag);
    const quint16 word = EasyShortCut(stroke.Key, shift);
    const bool ctrlOnly = shift == ssCtrlFlag;
    const auto closeCompletion = [this] {
        if (OnCompletionListOpen && OnCompletionListOpen() && OnCloseCompletionList)
            OnCloseCompletionList();
    };
    const bool editorFocused = OnEditorFocused && OnEditorFocused(Target);
    if (!editorFocused && TextBoxTakesKey(Target, Event))
        return false;
    const bool completionOpen = OnCompletionListOpen && OnCompletionListOpen();

    bool handled = false;
    if (ctrlOnly && stroke.Key == 'C' && editorFocused) {
        if (OnCopy)
            OnCopy();
        handled = true;
    } else if (ctrlOnly && (stroke.Key == 'X' || stroke.Key == 'V') &&
               (editorFocused || completionOpen)) {
        closeCompletion();
        const std::function<void()>& op = stroke.Key == 'X' ? OnCut : OnPaste;
        if (op)
            op();
        handled = true;
    }
    if (!handled && ctrlOnly && stroke.Key == vkF1 + 3) {
        closeCompletion();
        if (OnCloseDocument)
            OnCloseDocument();
        handled = true;
    }
    if (!handled && (shift != 0 || (stroke.Key >= vkF1 && stroke.Key <= vkF1 + 11)))
        handled = OnExecuteKeyBound && OnExecuteKeyBound(word);
    if (!CanHandleMainShortcut(stroke.Key, shift, form, Target))
        return handled;
    if (!handled && OnActions) {
        if (QAction* action = FindAction(OnActions(), word)) {
            action->trigger();
            handled = true;
        }
    }
    const bool cycleKey = stroke.Key == vkF1 + 5 && (shift & ~ssShiftFlag) == ssCtrlFlag;
    if (!handled && cycleKey && OnCyclePanels &&
        !(editorFocused && OnEditorBindsKey && OnEditorBindsKey(stroke.Key, shift)))
        handled = OnCyclePanels(!(shift & ssShiftFlag));
    return handled;
}

bool TShortcutRouter::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(Watched);
    // Qt offers a key to the focused control, then to its parents while they ignore it: the
    // decision is made once, at the first of them.
    const QWidget* focus = widget->window()->focusWidget();
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    if (QApplication::activePopupWidget())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(Event);
    if (!HandleKey(widget, *keyEvent))
        return false;
    keyEvent->accept();
    return true;
}
