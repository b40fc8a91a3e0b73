#pragma once
// The built-in objects of JavaScript and of the browser, as script completion and hints know
// them: read from the definitions file "data/javascr.ini" (the document window opens it and
// passes it in; nothing here opens it). The file lists the global objects ("%objects"), the one
// parent of each type ("%inheritance"), the keywords ("%keywords", the class "expression" for
// those an expression may start with) and one section per type with its members:
//     member=kind;bold;params;;;return;description
// kind "0" a property, "1" a method, "2" an event, anything else an object; bold "1"; params
// the parameter list with its parentheses; return the member's type; description plain text.
//
// Member hints come from a process-wide index of the file built on first use and kept until
// the program ends (a changed file takes effect after a restart). The index and its lookups
// belong to the user-interface thread. Section names compare without regard to case, as the
// data file does; member names compare exactly.
//
// The chains of parents are followed until a type comes round again: a file whose
// "%inheritance" lines form a cycle lists each type of the cycle once.
#include "language/jsitems.h"

#include <QString>

class TCustomDataFile;

// A member hint: the text shown and the member's return type.
struct THintLookupRecord {
    QString Hint;    // "member(params)", CR LF, "[Owner] description Returns: type"
    QString RetType; // the return field of the member line
};

// Appends the members of the type Section and then those of its ancestors ("%inheritance"),
// each type once. "%objects" gives one object item per line and no ancestors. A function's
// parameter list is appended to its name; Text is the return type between two "%" when the
// line has it. Formatting is "#BOLD#" for a member marked bold, except for the members that a
// type inherits from the DOM base interfaces (Inherited). With Inherited, a member whose name
// (up to a "(") Items already holds is left out: a type's own member hides the one it inherits.
void LoadJsObjectMembers(const TCustomDataFile& File, const QString& Section, TPArrJsItems& Items,
                         bool Inherited);
// Appends the keywords, or only the expression keywords, as bold jitKeyword items.
void LoadJsKeywords(const TCustomDataFile& File, bool ExpressionOnly, TPArrJsItems& Items);
// Appends the JavaScript items of the switched-on libraries for ObjectName (empty: their
// objects and functions), of every kind.
void AddLibraryJsItems(const QString& ObjectName, TPArrJsItems& Items);
// True for "Node", "HTMLElement", "Element", "EventTarget" and "CharacterData".
bool IsDomBaseInterface(const QString& Name);

// Builds the hint index from File unless it exists.
void BuildJsHintCache(const TCustomDataFile& File);
// The hint of Member on the object type ObjectType: the member of the global object or type
// ObjectType (one of "%objects" with a section) or of its ancestors, then of the ancestors of
// ObjectType, nearest first. An empty ObjectType gives the member of whichever global object
// declares it last. On entry Hint holds the object expression the library lookup is made for:
// the library functions and methods of that object whose name is Member followed by "(" are
// appended. True when any hint was found; Hint is then the text, entries separated by CR LF.
bool GetJsMemberHint(const TCustomDataFile& File, const QString& ObjectType, const QString& Member,
                     QString& Hint);
// The hint record stored for a global object type and member (ObjectType empty: the record of
// "." + Member), as GetJsMemberHint finds it before it walks further ancestors. False when
// there is none.
bool FindJsHintRecord(const TCustomDataFile& File, const QString& ObjectType, const QString& Member,
                      THintLookupRecord& Record);
// Forgets the hint index, so the next lookup builds it from the file it is given (tests).
void ResetJsHintCache();

// The parent "%inheritance" names for Type; empty when none.
QString JsParentType(const TCustomDataFile& File, const QString& Type);
// True when the file has a section named Type (in any letter case), even an empty one.
bool JsTypeSectionExists(const TCustomDataFile& File, const QString& Type);
