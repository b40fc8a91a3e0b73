// Key commands of the editor control: caret movement, deleting and inserting, Enter, Tab and
// Escape, undo and redo.
#include "editor/view/easyeditor.h"

void TCustomEasyEdit::Navigate(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::DeleteStr(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::InsertStr(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::ProcessKey(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::UndoOrRedo(quint8 Code) {
    Q_UNUSED(Code);
}
