#pragma once
// What a completion context reads of an editor, in text positions: the document's whole text
// (its lines joined by the document's line break), the caret and selection, the caret's
// place beyond the end of its line, and the token names at text positions.
//
// Positions are 1-based: the caret position is the editor's SelStart plus 1, the position of
// the character after the caret.
#include <QPoint>
#include <QString>

#include <vector>

class TEasyTextAccess;

class TEditorText {
public:
    explicit TEditorText(const TEasyTextAccess& Editor);

    const TEasyTextAccess& Editor() const { return FEditor; }
    const QString& Text() const { return FText; }
    // The caret (a selection's start), 1-based.
    int CaretPos() const { return FCaretPos; }
    int SelLength() const { return FSelLength; }
    // The columns the caret stands beyond the end of its line; 0 when it is not beyond it.
    int CaretBeyondLineEnd() const { return FBeyond; }

    // The editor place (column with tabs expanded, line; both from 0) of the character at Pos.
    QPoint PosToPoint(int Pos) const;
    // The token name of the character at Pos, or (not exact) of the nearest styled character at
    // or before it.
    QString TokenOf(int Pos, bool Exact = false) const;
    // The token name at the editor place before the character at Pos (a caret there): that of
    // the character before the place, or (not exact) of the nearest styled character before it,
    // across line starts. Nothing before the place at all: "twhitespace" ("tnone" when the first
    // line is empty), or, exact at the start of a line, "tnone" for an empty line and empty
    // otherwise.
    QString TokenAtPlace(int Pos, bool Exact = false) const;

private:
    const TEasyTextAccess& FEditor;
    QString FText;
    int FCaretPos = 1;
    int FSelLength = 0;
    int FBeyond = 0;
    std::vector<int> FLineStarts; // the 1-based position of each line's first character
};
