#pragma once
// The one data model of JavaScript code insight: a tree of TJsItem records. The JavaScript
// parser makes it from source text, the code index stores it, the Code Explorer and Go to
// Anything show it, and the completion and hint code fills result lists with the same records.
// Each record owns its children and each array owns its records, so a tree has exactly one
// owner and frees itself; a copy that keeps its children copies them (CopyJsItem), it never
// shares them. Positions are 1-based, 0 for items that come from definitions.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TEasyTextAccess;
class TEditorText;
class TTextCharSet;

enum TJsItemType : std::uint8_t {
    jitExternal,        // an external script: a script element's src, an imported module
    jitFunction,        // a function declaration or expression
    jitLocalVariable,   // a variable local to a function
    jitGlobalVariable,  // a global variable, and the object part of a dotted name
    jitParameter,       // a function parameter
    jitBuiltInObj,      // a built-in object from the definitions file
    jitBuiltInEvent,    // a built-in event
    jitBuiltInProperty, // a built-in property
    jitBuiltInFunc,     // a built-in function or method
    jitHTMLAttribute,   // an HTML attribute
    jitString,          // a string value offered in a string context
    jitDOMItem,         // a named element of the HTML document
    jitFunction2,       // a member name seen in the text followed by "("
    jitSourceTextItem,  // a member name seen in the text
    jitLibitem,         // an item of a library item file
    jitExtObj,          // a class of an external library definition
    jitExtFunction,     // a function of an external library definition
    jitExtMethod,       // a method of an external library definition
    jitExtProperty,     // a property of an external library definition
    jitKeyword,         // a keyword
    jitProperty,        // a member assigned through a dotted name, "this." or an object literal
    jitMethod,          // a function assigned to a member, a class method, a prototype function
    jitClass,           // a class
};

struct TJsItem;
using PTJsItem = std::unique_ptr<TJsItem>;
using TPArrJsItems = std::vector<PTJsItem>;

// One symbol. Copying a record copies its whole subtree.
struct TJsItem {
    QString Name;     // the symbol; "name(" ... ")" for a call seen in the text; a file for
                      // an external script
    QString Text;     // display or signature text, "name(params)" for functions and classes
    QString ObjClass; // inferred type of a variable ("String", "Array", "Number", the value)
    TJsItemType ItemType = jitGlobalVariable;
    int Start = 0;         // 1-based position of the name in the source, 0 from definitions
    int Length = 0;        // the extent of the item's body with type inference, else 0
    int CodeLevel = 0;     // brace depth of the declaration
    QString Formatting;    // "#BOLD#" to show the item in bold in a completion list
    QString VersionNumber; // version text of library items
    QString FilePath;      // the file the item was parsed from
    bool IsRef = false;    // records a use (a call, a value read), not a declaration
    bool IsConst = false;  // declared with "const"
    TPArrJsItems Childs;   // members, parameters, locals

    TJsItem() = default;
    TJsItem(const TJsItem& Other);
    TJsItem& operator=(const TJsItem& Other);
    TJsItem(TJsItem&&) noexcept = default;
    TJsItem& operator=(TJsItem&&) noexcept = default;
    // Copying and freeing walk the subtree without recursion: a tree as deep as the text
    // that nested it (a hundred thousand functions) cannot exhaust the stack.
    ~TJsItem();

    // The record without its children.
    TJsItem WithoutChilds() const;
};

// The marker of a dead item, dropped by RemoveMarkedJsItems.
inline constexpr char16_t JsRemovedName[] = u"removed__";
inline constexpr char16_t JsRemovedText[] = u"removed!";

// A new record with Item's fields and a copy of its whole subtree.
PTJsItem CopyJsItem(const TJsItem& Item);
// Appends a copy of Item without children.
void AppendJsItem(TPArrJsItems& Items, const TJsItem& Item);
// The same; the name the flattening of trees into lists uses.
void AppendJsItemCopy(TPArrJsItems& Items, const TJsItem& Item);
// Inserts a copy of Item without children in name order (ordinal, case-sensitive), unless an
// item is named exactly like Item's key: the leading run of Item's name made of "$", "-", ".",
// digits, letters and "_". So a variable "foo" keeps a later "foo()" out.
void InsertJsItemSorted(TPArrJsItems& Items, const TJsItem& Item);
void InsertJsItemsSorted(TPArrJsItems& Items, const TPArrJsItems& Source);
// Frees P with its subtree and sets it to null; null does nothing.
void DisposeJsItem(PTJsItem& P);
// Frees every element and empties the array.
void DisposeJsItems(TPArrJsItems& Items);
// Removes, at any depth, every item marked dead (Name "removed__" and Text "removed!").
void RemoveMarkedJsItems(TPArrJsItems& Items);
// Removes, at any depth, every reference item with its subtree.
void RemoveRefJsItems(TPArrJsItems& Items);
// The number of top-level items that are not references.
int CountDeclaredJsItems(const TPArrJsItems& Items);
// The Text of the first top-level function, method or class named exactly Name.
bool FindJsFunctionText(const QString& Name, const TPArrJsItems& Items, QString& Text);

// Adds to List the words that follow Prefix and a separator anywhere in the document of Edit
// (Prefix found case-sensitively, not preceded by a word character, its token at its first
// character being the token at CaretOffset or TokenName). A word followed by a call character
// keeps that character ("b("). CaretOffset is the 0-based offset where the occurrence being
// typed starts, as the editor counts offsets; that occurrence is passed over.
void CollectMemberWords(const TEasyTextAccess& Edit, const QString& Prefix, int CaretOffset,
                        const TTextCharSet& WordChars, const TTextCharSet& SeparatorChars,
                        const TTextCharSet& CallChars, QStringList& List, const QString& TokenName);
// The same over the text a TEditorText read (the window around the caret of a long
// document), CaretOffset 0-based in its Text().
void CollectMemberWords(const TEditorText& Ed, const QString& Prefix, int CaretOffset,
                        const TTextCharSet& WordChars, const TTextCharSet& SeparatorChars,
                        const TTextCharSet& CallChars, QStringList& List, const QString& TokenName);
// The words of CollectMemberWords for JavaScript (identifier characters, "." and "(") as items
// of kind jitSourceTextItem ("%source text item%"), or jitFunction2 named "word()" for a word
// followed by "(", inserted sorted into Items. True when any word was found.
bool AddSourceMemberItems(const TEasyTextAccess& Edit, const QString& Prefix, int CaretOffset,
                          const QString& FilePath, const QString& TokenName, TPArrJsItems& Items);
bool AddSourceMemberItems(const TEditorText& Ed, const QString& Prefix, int CaretOffset,
                          const QString& FilePath, const QString& TokenName, TPArrJsItems& Items);
