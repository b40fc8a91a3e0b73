#pragma once
// What is being typed at the caret of markup and style sheets: a tag name, an attribute name or
// value, a closing tag, a CSS property name, a CSS value or a custom property inside "var(",
// with the range of text an inserted item replaces and a code for how the insertion must end.
// The lists themselves are the document window's. Also the PHP variable expression around a
// position, which the markup hints use.
//
// Decided from the text around the caret and the editor's token names of the shipped schemes
// ("tcomment", "tnone", "tcss..."). Positions are 1-based text positions: O, the caret's
// position, is the editor's SelStart plus 1 (the character after the caret). Outputs are
// cleared first, CompletionKind keeping the caller's base, to which the code found is added.
// A false result means no context; the outputs then carry no meaning. A document with a
// TDocumentInsight is read around the caret (TEditorText::AroundCaret). User-interface thread.
#include <QString>

class TEasyTextAccess;

// ContextKind: 1 tag name, 2 attribute name, 3 attribute value, 4 closing tag, 5 closing tag
// with its ">". CompletionKind (added to the base, 0 for markup): for tag names 4 when the tag
// is not closed (a "<" is the next thing after the name), else 1; 4 for closing tags; for
// attribute names 0 when "=" follows, 3 when a quote follows directly, else 1; for values 2
// (an empty value, or the whole value of "class"), 1 (blanks after an attribute without "="),
// 0 (a word inside another attribute's value).
bool GetHtmlTagContext(const TEasyTextAccess& Editor, bool UserForced, QString& TagName,
                       QString& CaretText, QString& AttributeName, int& ContextKind, int& WordStart,
                       int& WordLength, int& LineOffset, int& CompletionKind);

// ContextKind: 1 property name, 2 value (Property: the property the value belongs to).
// CompletionKind (added to the base, 6): for property names 3 when a ";" follows, 2 when a ":"
// follows the name directly, 0 when the declaration is still to be written; for values 1 when
// the value is the last word before a ":", a line break or "}", else 2. InVar, VarName,
// VarStart, VarLength: the custom property being written inside "var(" before the caret.
bool GetCssCompletionContext(const TEasyTextAccess& Editor, bool UserForced, QString& Property,
                             QString& CaretText, QString& VarName, bool& InVar, int& VarStart,
                             int& VarLength, int& ContextKind, int& WordStart, int& WordLength,
                             int& LineOffset, int& CompletionKind);

// The same question inside a declaration text (a style attribute's value), Offset being the
// caret's position in it. False when Offset is 0 or equals the WordLength passed in.
bool GetCssDeclarationContext(const QString& Text, int Offset, QString& Property, QString& Word,
                              int& CompletionKind, int& WordLength, int& WordStart,
                              int& ContextKind);

// The PHP variable expression around Pos ("$a->b['k'][0]"), from its "$"; empty unless Pos lies
// within the text and a "$" starts the chain.
void GetPhpVariableBefore(const QString& Text, int Pos, QString& Expression);
