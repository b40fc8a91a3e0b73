#pragma once
// Tags in markup text, found by scanning: the editor keeps no markup tree, so whatever needs to
// know about tags (the tag at the caret, the tag that closes or opens it) reads the document
// text with these functions. The scans are textual: a ">" inside a quoted value ends a tag for
// the finders; server code islands ("<?" ... "?>", "<%" ... "%>") and comments are passed over.
// Positions are 1-based indexes of UTF-16 code units into the text; 0 means none. Names
// compare case-sensitively.
#include <QString>
#include <QStringList>

#include <functional>

class TEasyTextAccess;

// One tag parsed by ParseTagDataEx. The caller sets TagStart, SearchParam and Params first.
struct TTagData {
    QString TagName;               // as written: letters and digits only
    int TagStart = 0;              // the "<"
    int TagEnd = 0;                // the ">" that ends the tag, or a "<" that interrupts it
    QString SearchParam;           // an attribute to locate (compared lower-cased); empty for none
    QString SearchValue;           // its value without quotes
    int SearchParamStart = 0;      // where the scan for it began (the blanks before its name)
    int SearchValueStart = 0;      // the value's first character (its opening quote); for a
                                   // name written without "=", the position after the name
    int SearchValueLength = 0;     // with the quotes; 0 for a name written without "="
    bool SearchBare = false;       // the attribute found is a name without "=" ("required")
    QStringList* Params = nullptr; // receives name=value per attribute, and the bare name for
                                   // one written without "=" ("required"); caller's
};

// One tag found in text.
struct TMarkupTag {
    QString Name;     // "/" in front for a closing tag ("!" for a declaration when allowed)
    QString Contents; // between "<" and ">"
    int Position = 0; // the "<"
    int Length = 0;   // "<" to ">" inclusive; 0 when no ">" follows before the end of the text
};

// One element with its contents, taken by GetTagBlock or GetEnclosingTagBlock.
struct TMarkupBlock {
    QString Contents; // between the opening and the closing tag
    int Position = 0; // the first position after the opening tag's ">"
    int TagStart = 0; // the opening tag's "<"
    int TagEnd = 0;   // the first position after the closing tag's ">"
};

// The "<" of the tag that encloses Pos (the caret after the first Pos characters), 0 when Pos
// is not inside a tag.
int GetTagStartAt(const QString& Text, int Pos);
// The same, passing over quoted strings after the last "<" or ">"; beyond 5000 characters of
// them it falls back to GetTagStartAt.
int GetTagStartAtSkipQuotes(const QString& Text, int Pos);
// Parses the tag at TagData.TagStart (SkipLeading: "/" in front of the name passed over).
// True when a ">" closed it.
bool ParseTagDataEx(const QString& Text, bool SkipLeading, TTagData& TagData);
bool ParseTagData(const QString& Text, TTagData& TagData);
// The tag the caret of Editor (null: no editor, false) stands in, parsed into TagData over the
// whole document text; ParamsText receives its attribute lines name=value, each followed by a
// line feed. False when the caret is not inside a tag or the tag is not closed by ">".
bool GetTagAtCaret(const TEasyTextAccess* Editor, TTagData& TagData, QString& ParamsText);
// The value of the first attribute in TagData.Params whose lower-cased name is Name (given in
// lower case); empty when there is none or no Params.
QString GetTagParam(const TTagData& TagData, const QString& Name);
// The next tag from StartPos named Name (empty: any).
bool FindNextTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag,
                 bool AllowBang);
// The nearest tag before StartPos named Name (empty: any), its ">" at or before StartPos.
bool FindPrevTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag);
// From StartPos (after an opening tag Name) the closing tag that balances it, counting nested
// tags of the same name; a tag written self-closed ("<div/>") opens nothing. A tag left open at
// the end of the text ends the search (false), whatever its name.
bool FindMatchingCloseTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag);
// Backwards from StartPos (before a closing tag of Name) the opening tag that balances it.
bool FindMatchingOpenTag(const QString& Text, int StartPos, const QString& Name, TMarkupTag& Tag);

// The opening tag of the element that encloses StartPos, of any name, passing over the elements
// closed before StartPos, tags written self-closed and tags that have no end tag: those whose
// section in the markup definitions file DefinitionsFile holds "%endtag=0".
// The definitions file is read once and kept, keyed by its name, until another name is passed:
// that cache is UI-thread state, so call this on the UI thread only.
bool GetEnclosingTag(const QString& Text, int StartPos, TMarkupTag& Tag,
                     const QString& DefinitionsFile);
// The next element named Name from StartPos with its contents, up to the closing tag that
// balances it. Block keeps what was found even when the result is false. A self-closed
// opening tag gives an empty element.
bool GetTagBlock(const QString& Text, int StartPos, const QString& Name, TMarkupBlock& Block);
// Every element named Name in text order (GetTagBlock from the end of the one before), each
// handed to Visit; an element left open at the end of the text is the last one.
void ForEachTagBlock(const QString& Text, const QString& Name,
                     const std::function<void(const TMarkupBlock&)>& Visit);
// The element named Name that encloses StartPos with its contents: its opening tag found
// backwards and its closing tag forwards from StartPos, nesting counted both ways.
bool GetEnclosingTagBlock(const QString& Text, int StartPos, const QString& Name,
                          TMarkupBlock& Block);
// (The "{" of the CSS rule around a position, GetCssBlockStart, is in cssdeclarations.h.)
