#pragma once
// What a completion context reads of an editor, in text positions: the document's text (its
// lines joined by the document's line break, each line followed by one), the caret and
// selection, the caret's place beyond the end of its line, and the token names at text
// positions.
//
// A context asks for the text around the caret (AroundCaret) and gets a window of whole lines:
// from the line the caret (a selection's start) is on back until ReachBefore characters or
// MaxLinesBefore lines are taken, and on until ReachAfter characters or MaxLinesAfter lines,
// whichever comes first; a document of at most SmallText characters is read whole. So a key
// costs the lines near the caret however long the document is. Knowledge of the whole of a
// long document comes from its TDocumentInsight instead, read off the user-interface thread.
// WholeText reads every line (commands that run once, tests).
//
// Positions here are 1-based positions in Text(), the window: the caret position is the
// character after the caret. ToWhole and ToWindow translate them to and from positions over the
// whole text (what the document window keeps in ACWordStart and the contexts report); with the
// whole text read both are the same.
#include <QPoint>
#include <QString>

#include <vector>

class TEasyStrings;
class TEasyTextAccess;

class TEditorText {
public:
    enum TSpan { WholeText, AroundCaret };

    static constexpr int ReachBefore = 32 * 1024;
    static constexpr int ReachAfter = 8 * 1024;
    static constexpr int MaxLinesBefore = 2000;
    static constexpr int MaxLinesAfter = 500;
    static constexpr int SmallText = 256 * 1024;

    explicit TEditorText(const TEasyTextAccess& Editor, TSpan Span = WholeText);
    // The document holds at most SmallText characters: every span reads all of it.
    static bool IsSmall(const TEasyStrings& Lines);

    const TEasyTextAccess& Editor() const { return FEditor; }
    // The lines read, each followed by the document's line break.
    const QString& Text() const;
    // Every line was read: positions are those of the whole text.
    bool IsWhole() const { return FWhole; }
    // The first and the last line read (from 0).
    int FirstLine() const { return FFirstLine; }
    int LastLine() const { return FFirstLine + int(FLineStarts.size()) - 1; }
    // Characters of the whole text before the first line read.
    int Base() const { return FBase; }
    int ToWhole(int Pos) const { return Pos + FBase; }
    int ToWindow(int WholePos) const { return WholePos - FBase; }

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
    // The whole text is joined only when it is asked for: a command that only turns a position
    // into a place reads no character.
    mutable QString FText;
    mutable bool FJoined = false;
    bool FWhole = true;
    int FFirstLine = 0;
    int FBase = 0;
    int FCaretPos = 1;
    int FSelLength = 0;
    int FBeyond = 0;
    int FBreakLength = 1;
    std::vector<int> FLineStarts; // the position in Text() of each line's first character
};
