#pragma once
// The find, replace and go-to dialogs the editor control runs come from the program (through
// OnBeforeCreateDialog or a registered dialog). A dialog that wants to take part in running
// them implements this interface beside its widget class; one that does not is shown modally
// and the command runs with the code it was opened for.
#include <QtGlobal>

class TCustomEasyEdit;

// Command codes of the dialog commands (one code space with the key commands).
enum TEasyDialogCode : quint8 {
    dcFind = 26,           // find dialog, then Find
    dcReplace = 27,        // replace dialog, then Replace
    dcGotoLine = 28,       // go-to-line dialog, then GotoLine
    dcFindHook = 68,       // find dialog, then ExecuteFindHook
    dcReplaceHook = 69,    // replace dialog, then ExecuteReplaceHook, not replacing all
    dcReplaceAll = 70,     // replace dialog, then Replace replacing all
    dcReplaceAllHook = 71, // replace dialog, then ExecuteReplaceHook replacing all
};

class TEasyEditDialog {
public:
    virtual ~TEasyEditDialog() = default;
    // The dialog was obtained for command Code of Edit. True: it runs by itself (the editor
    // shows it and leaves it alone); false: the editor runs it modally.
    virtual bool EditDialogOpened(TCustomEasyEdit* Edit, quint8 Code) = 0;
    // The modal dialog closed with a result other than cancel, before its command runs. Code is
    // the command the editor will run; the dialog may change it (Replace All, for example).
    virtual void EditDialogAccepted(TCustomEasyEdit* Edit, quint8& Code) = 0;
};
