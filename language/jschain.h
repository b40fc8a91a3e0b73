#pragma once
// The member chain of script completion: the expression before the caret split at "." (the
// last part "%%%" when the member after a dot is being completed) is followed to the type or
// the document item it leads to, whose members are listed; or it gives the parameter hint of
// its last part, or names a list the document window fills from the markup or CSS definitions
// (attribute names, tag names, attribute values, CSS values). Types come from the definitions
// file (jsdefinitions.h) and the page's elements (jsdom.h), items from the parsed document and
// the project's index. The completion (jscompletion.h) prepares the state and makes up to five
// attempts, each of which may put the inferred type of a variable in place of the chain's first
// name for the next one.
#include "language/jsdom.h"
#include "language/jsitems.h"

#include <QString>
#include <QStringList>

#include <functional>

class TCustomDataFile;

// What one completion request prepared for the chain resolution, and what it answers besides
// the items.
struct TJsChainState {
    const TCustomDataFile* File = nullptr;      // the definitions file
    QString FilePath;                           // the document's file
    const TPDomElements* Elements = nullptr;    // the page's elements
    const TPArrJsItems* DocItems = nullptr;     // the parsed document
    const TPArrJsItems* ProjectItems = nullptr; // the project's tree, read and never copied
    // The items visible at the caret (copies without children), made when first asked for.
    std::function<const TPArrJsItems&()> Visible;

    bool HintMode = false;
    bool InArgument = false;  // the last part stands in an argument list or an index
    bool NoComma = false;     // the argument at the caret is the first one
    bool AfterEquals = false; // the expression is a value: only expression keywords
    QString HintWord;         // the called name, in hint mode
    QString WordBefore;       // the word before the one being completed ("new")

    // Out: the list kind (raised from the caller's value) and its context, or the hint text.
    int ACType = 10;
    QString Context;
};

// One attempt on Parts. True when it produced a hint, a special list kind or the list for a
// chain without parts; the members it lists are added to Items either way. Parts may be
// replaced for the next attempt (the first name by a variable's inferred type) when no part
// could be followed and Final is not set. Ended tells that the type walk ended. TypeMode:
// follow types at all (not for a chain rewritten from "this." or ".prototype.").
bool ResolveJsChain(TJsChainState& State, QStringList& Parts, TPArrJsItems& Items, bool& Ended,
                    bool TypeMode, bool Final);

// Over Items, the items named exactly Name (every item when Name is empty), leaving out
// external scripts and items named "this" or "prototype" in any case. Without All: the first
// one is Found. With All: each is inserted sorted into Dest, and so are its descendants (with
// the same exclusions). True when any item was considered.
bool CollectMembers(const TPArrJsItems& Items, const QString& Name, TPArrJsItems* Dest, bool All,
                    const TJsItem*& Found);
