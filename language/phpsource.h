#pragma once
// The declarations of a PHP text: classes, interfaces, traits and enums, functions and methods,
// properties, variables, parameters, constants and enum cases, includes and requires, and `use`
// imports, as one flat list. Everything that offers PHP code insight reads this list (the Code
// Explorer, completion, the class of a variable, go to declaration, the project code index).
//
// The parser is one forward scan, not a grammar: it looks for the next keyword or punctuation
// mark of interest, reads what follows with simple character rules and keeps a little state
// (brace depth, the open classes and functions, the namespace, pending modifiers and doc-comment
// values). It never fails; malformed or partial text yields whatever could be read. It keeps
// nothing between calls and writes nothing but its result, so the user-interface thread and the
// code-index scanner may parse at the same time.
//
// Positions are 1-based indexes of UTF-16 code units in the text.
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Kinds of declaration. Bit n of a type mask stands for value n (1028: classes and class
// aliases; 4: classes only).
enum TPhpItemType : std::uint8_t {
    pitInclude,
    pitRequire,
    pitClass,
    pitFunction,
    pitVariable,
    pitProperty,
    pitConstant,
    pitSourceTextItem,        // a word of the document text, made by completion
    pitNamespaceDeclaration,  // made by the namespace scan of a document
    pitFunctionAlias,         // `use function`
    pitNamespaceOrClassAlias, // `use` of a class or namespace
};

// Visibility of members (the first four); class modifiers of class-like items.
enum TPhpItemScope : std::uint8_t {
    pscUnknown,
    pscPrivate,
    pscPublic,
    pscProtected,
    pscAbstract,
    pscFinal,
    pscTrait,
    pscInterface,
    pscEnum,
};

struct TPhpItem;
using TPhpItems = std::vector<TPhpItem>;

// One declaration. The code index stores these records as they are.
struct TPhpItem {
    QString Name; // namespace-qualified class, function or constant name; "$x" for variables,
                  // properties and parameters; the file expression of an include; an import's
                  // alias
    TPhpItemType ItemType = pitInclude;
    TPhpItemScope ItemScope = pscUnknown;
    bool isStatic = false;   // a class item: the class declares a static member
    int Start = 0;           // the keyword, or the "$" of a variable
    int Length = 0;          // to the closing brace of a body, inclusive; 0 until it closes
    QString Contents;        // functions: "name ($a, $b = 1)"; variables: the assigned expression
                             // (with InferTypes); imports: the full imported name
    QString Description;     // the first description line of the doc comment
    QString ClassName;       // the class a member belongs to; a variable plainly assigned from
                             // another one (with FindVarClass): that variable
    QString ClassExtends;    // classes: the parent class, then "," and each trait used
    QString LibName;         // the code library the item comes from; empty here
    QString Returns;         // functions: return type; variables and properties: type; enum cases:
                             // the enum; a backed enum: the type of its cases' values
    QString FilePath;        // the file the item comes from; empty here
    TPhpItems Occurrs;       // with GroupOccurrences: every occurrence, the first one included
    QString inheritanceInfo; // kept by the code index; empty here
    QString ClassImplements; // classes and enums: the interfaces they implement; interfaces:
                             // those they extend; "," between them (not kept by the index)
};

// Parses Text (a whole document; markup around PHP islands is passed over) into Items, which is
// cleared first.
//  AllVariables      variables everywhere; otherwise only property declarations
//  GroupOccurrences  one item per variable name and list, its occurrences in Occurrs
//  FindVarClass      look for the class of VarName into VarClass, qualified (a declared type:
//                    without its nullable mark; built-in and union types as written);
//                    VarName "this": the class whose body holds CaretPos
//  IncludeLocals     variables inside function bodies too, and `use` imports
//  InferTypes        the assigned expression of each variable, types from `new`, and the
//                    assignment chain of VarName resolved at the end
//  CaretPos          the position parameters and `$this` are judged against (-1: none)
//  ParamMode         0 no parameters; 1 every parameter as a variable; 2 the parameters of the
//                    function around CaretPos, and promoted constructor parameters as
//                    properties; 3 only those promoted parameters
void ParsePhpSource(const QString& Text, bool AllVariables, bool GroupOccurrences,
                    bool FindVarClass, bool IncludeLocals, bool InferTypes, int CaretPos,
                    const QString& VarName, QString& VarClass, int ParamMode, TPhpItems& Items);

// The outline of a document: its declarations with locals and imports, promoted constructor
// parameters as properties and no other parameters.
void ParsePhpOutline(const QString& Text, bool AllVariables, bool GroupOccurrences,
                     TPhpItems& Items);

// The work the parses of the calling thread have done so far: characters looked at and list
// entries visited. The tests bound the parser's cost with it, whatever the machine's speed.
std::uint64_t PhpSourceWork();

// The name an anonymous class ("new class { ... }") is given: its members belong to it, and no
// name written in PHP can equal it ("@" is no name character), so nothing global or named
// takes its members for its own.
inline constexpr char16_t PhpAnonymousClassName[] = u"class@anonymous";
bool IsAnonymousPhpClass(const QString& Name);

// What makes two items one declaration where lists are merged: kind, name and class.
using TPhpItemKey = std::pair<int, std::pair<QString, QString>>;
inline TPhpItemKey PhpItemKey(const TPhpItem& Item) {
    return {int(Item.ItemType), {Item.Name, Item.ClassName}};
}

// Qualifies a class name as written in the source: a leading backslash is dropped; an import
// (pitNamespaceOrClassAlias in Items) named like the name or its first segment replaces that
// part by the imported name; otherwise a name in a namespace gets the namespace in front.
void ResolvePhpClassName(QString& Name, const QString& Namespace, const TPhpItems& Items);
