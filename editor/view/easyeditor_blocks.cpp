// Selection and block commands of the editor control: extending the selection by keyboard,
// copy, cut, paste and delete, indenting and case changes, bracket matching.
#include "editor/view/easyeditor.h"

void TCustomEasyEdit::ProcessBlock(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::SelectStreamBlock(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::SelectSquareBlock(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::ToggleSelectionVisible(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::Toggle(quint8 Code) {
    Q_UNUSED(Code);
}

void TCustomEasyEdit::FindBracket(quint8 Code) {
    Q_UNUSED(Code);
}
