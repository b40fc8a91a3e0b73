#pragma once
// Which commands fit the active document: whether it has text, whether undo and redo are
// possible, whether there is a selection or a word at the caret, the document type and the
// language at the caret decide. The decision is a plain function of those inputs; the window
// writes it through the commands registered by name (the command table and the main window's
// menu items register theirs).
#include <QString>

#include <functional>
#include <vector>

class QAction;

struct TActionStateInput {
    bool HasText = false;
    bool Selection = false;
    bool WordAtCaret = false;
    bool CanUndo = false;
    bool CanRedo = false;
    // Both brackets of the matched pair at the caret are text points.
    bool BracketPairValid = false;
    // The closed-documents list holds a name.
    bool ClosedTabs = false;
    int DocType = 0;
    // The language at the caret (0 none, 1 HTML, 2 XML, 3 CSS, 4 JavaScript, 5 WML, 6 PHP,
    // 7 ASP, 8 Ruby, 9 Smarty, 10 C#); read only for the full check.
    int CodeType = 0;
};

struct TActionState {
    const char* Name;
    bool Enabled;
    // Why the command is greyed, for the commands that say it (nullptr for the others).
    const char* Reason = nullptr;
};

// A page: a document type whose text is markup with a head (HTML and the server page types).
bool IsPageDocument(int DocType);

// The enabled state of every command the document decides, in the order they are written.
// Without FullCheck only the cheap ones (no language at the caret).
std::vector<TActionState> DocumentActionStates(const TActionStateInput& Input, bool FullCheck);

// Commands and menu items by name. A command that is gone (its owner freed it) is skipped.
void RegisterDocumentAction(const QString& Name, QAction* Action);
void RegisterDocumentItem(const QString& Name, std::function<void(bool Enabled)> SetEnabled);
QAction* DocumentAction(const QString& Name);
void SetDocumentActionEnabled(const QString& Name, bool Enabled);
// As above; a registered command greyed says Reason in its hint and status text, and gets its
// own texts back when it turns on.
void SetDocumentActionEnabled(const QString& Name, bool Enabled, const QString& Reason);
// A greyed command's hint and status text say what it waits for (Reason); an empty Reason gives
// the command its own texts back.
void ShowGreyedReason(QAction* Action, const QString& Reason);
bool DocumentActionChecked(const QString& Name);
void ClearDocumentActions();
