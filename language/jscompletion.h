#pragma once
// Script completion and parameter hints at the caret of a JavaScript document, of a script
// element of a page, or of a page's event attribute (onclick="..."). The expression before the
// caret is read backwards with the editor's token names, the document is parsed with type
// inference (jsparser.h), and the expression's member chain is followed (jschain.h) through the
// definitions file (jsdefinitions.h), the page's elements (jsdom.h), the document's items and
// the project's. The answer is a list of items, a hint text, or a list kind the document window
// fills itself from the markup and CSS definitions:
//
//     ACType on return      the window shows                         Context
//     10 (the caller's)     the returned items                       -
//     13                    the attribute names of a tag             the tag
//     14                    the tag names                            -
//     15                    the values of an attribute of a tag      tag "#" attribute
//     16                    CSS values, quoted                       a style property as
//     17                    CSS values, not quoted                   written, or the tag
//
// A document with a TDocumentInsight is read around the caret (TEditorText::AroundCaret): the
// document's items and page elements are then the insight's, a few edits old, and the locals of
// every block of the function around the caret are offered.
//
// User-interface thread (the hint index and the project cache are its own).
#include "language/jsitems.h"

#include <QString>

class TCustomDataFile;
class TEasyTextAccess;

// The completion list (HintMode false) or the parameter hint (HintMode true) at the caret of
// Edit. IsHtml: the document is a page, only its script elements are parsed. UserForced: the
// user asked for the list, so a caret after a blank still gets one. File: the definitions file.
// Completion: Items receives the list (sorted by name without regard to case, duplicates
// dropped), WordStart (1-based) and WordLength the text the chosen item replaces, LineOffset the
// columns the caret stands beyond the end of its line, ACType (raised from the caller's 10) and
// Context the list kind. Hint: Context receives the hint text of the call whose argument list
// holds the caret, ParamIndex the index (from 0) of the argument at the caret; calls whose "("
// lies 5000 or more characters back give none. Context, WordStart, WordLength, LineOffset and
// ParamIndex are reset on entry. True when there is something to show.
bool GetJsCompletionItems(const TEasyTextAccess& Edit, bool IsHtml, bool UserForced,
                          const QString& FileName, bool HintMode, QString& Context,
                          const TCustomDataFile& File, TPArrJsItems& Items, int& ParamIndex,
                          int& ACType, int& LineOffset, int& WordLength, int& WordStart);

// The list for a caret inside a page's attribute value (an event handler): the page's visible
// script items, the members written after the object before the caret elsewhere in the page,
// and the libraries' items for it. Word is the text the item replaces, from WordStart (1-based)
// for WordLength characters. False when the caret is not in an attribute value.
bool GetJsStringContext(const TEasyTextAccess& Edit, QString& Word, int& WordStart,
                        const QString& FileName, TPArrJsItems& Items, int& WordLength);

// The items visible at the 1-based position Caret, as copies without children, appended to
// Result: properties and global variables (with their members), functions, methods and classes
// at the top level or inside Owner, and inside the function that holds the caret its parameters
// (Result) and the local variables declared at brace level Level or above (Locals). Items named
// "function" (anonymous functions) only with AllowAnonymous.
void FlattenVisibleItems(const TPArrJsItems& Items, const TJsItem* Owner, TPArrJsItems& Locals,
                         bool AllowAnonymous, int Level, int Caret, bool InScope,
                         TPArrJsItems& Result);
