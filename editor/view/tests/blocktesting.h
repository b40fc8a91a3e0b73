#pragma once
// Helpers of the selection, block and clipboard tests: rectangles, the text of a control and
// setting up text, caret and selection in one go.
#include "editor/view/easyeditor.h"

inline QRect Sel(int L, int T, int R, int B) {
    return QRect(QPoint(L, T), QPoint(R, B));
}

inline QString Text(const TCustomEasyEdit& E) {
    return E.Lines().ToStringList().join(QLatin1Char('\n'));
}

// Text, caret and then selection: the caret move would otherwise drop the selection.
inline void Prepare(TCustomEasyEdit& E, const QString& S, QPoint Caret, QRect R, TEasySelType T) {
    E.Lines().SetText(S);
    E.SetCurrentPosition(Caret);
    E.SetSelection(R, T);
    // Setting up is no step to undo.
    E.ClearUndo();
}
