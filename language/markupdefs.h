#pragma once
// Small readings of the markup definitions (one data file per markup language under
// data/mldefs) for the Inspector, the tag completion and the Language Browser, and the
// DOCTYPE that tells which markup language a document uses.
//
// Conventions of the definitions these rely on: a line beginning with "#" stands for the lines
// of the section of that name ("#" included); an attribute definition may carry ",r"
// (required) and ",d" (deprecated); one holding "<event>" is an event attribute; the section
// "%types" maps a type name such as "<url>" to its expansion ("|" between the values of a
// list); a tag's section holds "%endtag", above 0 when the tag has an end tag.
#include <QString>
#include <QStringList>

class TMemDataFile;

// Every line beginning with "#" replaced, in place, by the lines of its section; included
// sections may include others. After 1000 expansions the rest is left as it is, so a cycle of
// includes ends.
void ExpandTagDefIncludes(const TMemDataFile& Definitions, QStringList& Lines);
// Sorted without regard to case, the lines holding "<event>" after all the others.
void SortEventAttributesLast(QStringList& Lines);
// The definition without its ",r" and ",d" markers.
QString StripAttrDefFlags(const QString& Definition);

// The kind of value an attribute takes (Mode other than 1; TypeText is the definition's value
// part) or whether a tag has an end tag (Mode 1; TypeText is the tag name):
//   -1 none (empty TypeText or expansion), 0 a list of values, free text, a style or a class,
//   1 <boolean>, 2 <event>, 3 <color>, 4 <url>, 5 <imageurl>, 7 <font>,
//   8 a tag with an end tag, 9 a tag without one.
// Expanded receives TypeText with every "|"-separated part replaced by its "%types" entry
// (empty in Mode 1).
int GetAttrValueType(const TMemDataFile& Definitions, const QString& TypeText, int Mode,
                     QString& Expanded);

// The code character of a Language Browser entry: 1 for "1", 2 for "2", 3 for "0", else 0.
int DecodeItemCode(const QString& Code);
// The same without the "0" code: 1 for "1", 2 for "2", else 0.
int DecodeItemCodeShort(const QString& Code);

// The "<!DOCTYPE" declaration (letter case not minded) up to its ">": Start is its 1-based
// position, Length runs to the ">" inclusive; both 0 when there is none or it is not closed.
void FindDocTypeDecl(const QString& Text, int& Start, int& Length);
// The markup language the DOCTYPE names: "XHTML 1.0", "HTML 4.01" and the like from a public
// identifier "//DTD <language> <version>", "HTML 5" for "<!DOCTYPE html>"; empty otherwise.
QString DetectDocType(const QString& Text);
