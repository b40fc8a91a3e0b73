#pragma once
// Completion in Smarty templates ({tagname attribute=value|modifier}): what is being typed at the
// caret (a tag name, a closing tag name, an attribute, an attribute value or a modifier) and
// the tag it belongs to; and, for documents without a completion of their own, the default
// items of the document type with the member words the document uses after the same object.
//
// Decided from the editor's token names of the shipped Smarty scheme ("tsmtemplate" for the
// delimiters, "tsmsymbol", "tsmresword1" tag names, "tsmresword2" attribute names,
// "tsmresword4" modifiers, "tsmident" other names). Positions are 1-based text positions; the
// caret position is the editor's SelStart plus 1. A document with a TDocumentInsight is read
// around the caret (TEditorText::AroundCaret). User-interface thread.
#include "language/extlibraries.h"

#include <QString>

class TEasyTextAccess;

// Kind codes: the caller sets Kind to 28 before the call.
enum TSmartyCompletionKind : int {
    sckTagNames = 28,        // tag (function) names after "{"
    sckClosingTagNames = 29, // tag names after "{/"
    sckAttributes = 30,      // attribute names inside a tag
    sckAttributeValues = 31, // attribute values (after "=")
    sckModifiers = 32,       // modifiers after "|"
};

// True when the caret is in a Smarty tag: Word, WordStart and WordLength are the word an
// inserted item replaces, TagName the tag's name (for attributes and values), LineOffset 0.
bool GetSmartyCompletionContext(const TEasyTextAccess& Editor, QString& Word, int& Kind,
                                int& LineOffset, int& WordLength, int& WordStart, QString& TagName);

// The tag, attribute and modifier at the caret, for the hint of a tag: true when both the
// tag's and the attribute's names, or a modifier, were found.
bool GetSmartyModifierContext(const TEasyTextAccess& Editor, QString& TagName,
                              QString& AttributeName, int& AttributePos, QString& Modifier);

// The name of the tag Pos lies in, read backwards to its "{" ("{/" for a closing tag; empty
// when Pos is in no tag). AttributePos: -2 when Pos touches no word; else the position of the
// attribute name an "=" before Pos belongs to; -1 when there is none.
void GetSmartyTagNameBack(const TEasyTextAccess& Editor, int Pos, QString& TagName,
                          int& AttributePos);

// The default items of the document type DocType (the code libraries' for the set holding it)
// for the word at the caret; after an object and an operator ("obj." "obj->") those for the
// object, with the member words the document uses after the same object elsewhere (as source
// text items, in name order). Word, WordStart and WordLength are the word an inserted item
// replaces; with the caret beyond the end of its line LineOffset tells by how much. Always true.
bool GetSourceTextItems(const TEasyTextAccess& Editor, int DocType, TDefaultACItems& Items,
                        int& LineOffset, int& WordLength, int& WordStart, QString& Word);
