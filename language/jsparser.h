#pragma once
// The outline parser of JavaScript: ParseJsSource turns a script, or an HTML page with inline
// scripts, into a TJsItem tree (jsitems.h): functions with their parameters and locals,
// classes with their methods and fields (private ones keeping their "#"), variables, properties
// assigned through dotted names and object literals, prototype methods, external scripts and
// imported or required modules, and on request references (calls and values used but not declared
// here) and inferred value types. It is not a grammar: it jumps from token to token, keeps a stack
// of open constructs and attaches each declaration to the item that forms its context. The code
// index, the Code Explorer, Go to Anything and the JavaScript completion call it. Nothing here
// throws: text the rules do not recognise is stepped over, and limits (600 top-level items, 300
// children per item) silently stop additions. Positions are 1-based.
#include "language/jsitems.h"

#include <QString>

// The steps the parser borrows from scanners that live elsewhere, as plain function pointers
// so a caller (or a test) can put its own in. The defaults are this file's own.
struct TJsScanHooks {
    // Moves Pos (at "<?" or "<%"; Marker '?' or '%') past the server code island's "?>" or
    // "%>", or to the end of the text. By default the markup readers' own step.
    void (*SkipCodeIsland)(const QString& Text, int& Pos, QChar Marker);
    // True when a whole JSX element starts at Pos; Pos then moves just past it. Null: the
    // parser knows no JSX and steps over a "<" by one character. By default the JSX scanner.
    bool (*CheckJsxFullTagString)(const QString& Text, int& Pos);

    TJsScanHooks();
};

// The parse. Items is emptied first and receives the tree; the caller owns it.
// CaretPos: on entry a 1-based position (0 without a caret); on return the brace level that
// was current when the scan first passed it, or the final level when it never did; an empty
// Source leaves it alone. IsHtml: only the contents of script elements are parsed.
// InferTypes: variables get ObjClass from their initialisers, and functions and objects a
// Length reaching their closing brace. FileName goes into every item's FilePath, and modules
// given to require() and import() are looked for beside it. KeepRefs: reference items stay.
void ParseJsSource(const QString& Source, bool IsHtml, int& CaretPos, bool InferTypes,
                   const QString& FileName, bool KeepRefs, TPArrJsItems& Items,
                   const TJsScanHooks& Hooks = TJsScanHooks());

// Where require("Name") or import("Name") in the file FileName points: the first existing
// file of FileName's folder + Name, + Name.js, node_modules/Name.js, Name/index.js and
// node_modules/Name/index.js; an absolute Name as it is, or + ".js". Relative names are never
// looked up in the working folder of the process. None found: Name as written.
QString ResolveJsModule(const QString& Name, const QString& FileName);

// Whether a script element whose type attribute is Type (empty: none) holds JavaScript:
// no type, "module", or a JavaScript MIME type (parameters after ";" aside), in any letter
// case.
bool IsJavaScriptType(const QString& Type);
