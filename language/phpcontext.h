#pragma once
// What to complete at the caret of PHP code, decided from the editor's token name there and
// the text around it: variables, the members of an object or class, class names after `new`
// or `extends`, traits or namespaces after `use`, or plain words; with the items for it and
// the word an inserted item replaces. Go to declaration asks the same question to find where
// the word at the caret is declared.
//
// Positions are 1-based text positions; the caret position is the editor's SelStart plus 1.
// A document with a TDocumentInsight is read around the caret (TEditorText::AroundCaret): its
// whole-document declarations are the insight's, a few edits old, and the positions of the
// items found are those of the insight's copy. Go to declaration reads the whole text.
// User-interface thread.
#include "language/phpsource.h"

#include <QString>

class TCustomDataFile;
class TEasyTextAccess;

// Kind codes: the caller sets Kind to 18 before the call; the context adds to it or sets it.
enum TPhpCompletionKind : int {
    pckVariables = 18,      // the word after a "$"
    pckWords = 19,          // plain word completion (+1)
    pckMembers = 20,        // members after "->", "?->" or "::" (+2)
    pckNewClasses = 22,     // class names after `new` or before "::" (+4)
    pckExtendsClasses = 33, // class names after `extends`; classes reached through "::"
    pckTraits = 34,         // traits after `use` inside a class
    pckUseNames = 35,       // namespaces and classes after `use` outside a class
};

// True when a completion context was found at the caret. Word is the word at the caret
// (lower-cased for members), WordStart and WordLength the text an inserted item replaces,
// LineOffset the columns the caret stands beyond the end of its line (word completion only).
// Items found are appended; DocClass is the class whose members are listed; Namespace the
// namespace in effect at the caret. UserForced: completion was asked for; AllowWords: plain
// word completion may be offered. WithFilePaths: items from other files carry their file.
bool GetPhpCompletionContext(const TEasyTextAccess& Editor, bool UserForced, bool AllowWords,
                             QString& Word, int& WordStart, int& WordLength, int& LineOffset,
                             int& Kind, TPhpItems& Items, const QString& FileName,
                             const TCustomDataFile* PhpObjFile, QString& DocClass,
                             QString& Namespace, bool WithFilePaths);

// Where the word at the caret is declared: true with the declaration's Start as Position and
// its file as DeclFile (a local path; empty for the document itself). Kind is the starting
// kind code (18).
bool FindDeclarationAt(const TEasyTextAccess& Editor, int Kind, const QString& FileName,
                       int& Position, QString& DeclFile);

// Adds, as pitSourceTextItem items, the member names the document uses after the same
// variable or chain elsewhere: every occurrence of VarName not preceded by a name character,
// other than the one at Pos, with the token name Pos has, followed by "->", "?->" or "::".
// Names an item of Items already has are not added. True when any name was found.
bool AddChainSourceTextItems(const TEasyTextAccess& Editor, const QString& VarName, int Pos,
                             TPhpItems& Items);
