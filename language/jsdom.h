#pragma once
// The elements of an HTML page as script completion sees them: a small tree read from the page
// text with the markup tag scanner, holding each element's tag, name, id and type. Completion
// offers the page's ids and names inside getElementById('...') and the like, the named controls
// of a form, and the DOM interface of an element (HTMLInputElement, HTMLFormElement, ...), whose
// members come from the definitions file (jsdefinitions.h).
//
// Only forms nest: an element between a form's opening and closing tags is a child of that
// form, every other element is top-level, and a form inside a form starts over at the new one.
#include "language/jsitems.h"

#include <QString>

#include <memory>
#include <vector>

struct TDomElement;
using PTDomElement = std::unique_ptr<TDomElement>;
using TPDomElements = std::vector<PTDomElement>;

// One element of the page.
struct TDomElement {
    QString TagType;  // the tag name as written
    QString AttrName; // the name attribute's value
    QString AttrId;   // the id attribute's value
    QString AttrType; // the type attribute's value
    TPDomElements Childs;
};

// The element tree of a page; Elements is emptied first. Server code islands, comments and the
// contents of script and style elements are passed over; a tag left open at the end of the text
// ends the walk.
void BuildDomElements(const QString& Text, TPDomElements& Elements);
// Frees the tree.
void DisposeDomElements(TPDomElements& Elements);

// Forward: the DOM interface of a tag (of an input of type InputType when one is given); a tag
// the table does not know gives "HTMLElement#" followed by the tag; an input without a type is
// a text input. Reverse: the tag of the
// interface Tag ("HTMLInputElement" gives "input"), empty when the table has none. Tags and
// input types compare without regard to case.
QString TagToDomInterface(const QString& Tag, const QString& InputType, bool Reverse);

// The element a chain part selects: Key is reduced to what stands in its first brackets or
// parentheses, quotes left out ("getElementById('x')" gives x, "forms[0]" gives 0); digits
// only are a position among Elements, anything else a name (an id with ById) looked for
// through the children too. True when found; Interface is then the element's interface.
bool FindDomElementType(const QString& Key, bool ById, const TPDomElements& Elements,
                        const TDomElement*& Found, QString& Interface);
// One item per element (children included) whose attribute By ("id" or "name") is set: Name
// the value, Text " - [tag type <- caption]", jitString when AsString (values offered in a
// string) else jitDOMItem, inserted sorted. Suffix (a caption) follows " <- "; the children of
// an element get that element's caption.
void AddDomElementItems(const TPDomElements& Elements, const QString& By, const QString& Suffix,
                        bool AsString, const QString& FilePath, TPArrJsItems& Items);
// One item per element (children included) of the tag Tag with a name, in page order: Text
// "% tag name from source%", jitString when AsString else jitParameter.
void AddNamedTagItems(const QString& Tag, const TPDomElements& Elements, bool AsString,
                      const QString& FilePath, TPArrJsItems& Items);
// The named controls of the form Key selects (by name or id; digits: the n-th form, from 0),
// as AddDomElementItems gives them with the form's caption.
void AddFormElementItems(const QString& Key, const TPDomElements& Elements, const QString& FilePath,
                         TPArrJsItems& Items);
// The interface of the element a bare name refers to: a form control of that name first, then
// a top-level element; the generic "HTMLElement" counts as none. False when none.
bool ElementTypeByName(const QString& Name, const TPDomElements& Elements, QString& Interface);

// The caption of an element in item texts: the tag, a blank and the id, else the name, else
// Fallback.
QString DomElementCaption(const TDomElement& Element, const QString& Fallback);
