#pragma once
// The data of the Language Browser: which data sets it offers, what kind each one is, and the
// two trees of a set read from its definition file (or, for a library kept in the code index,
// from there): the objects (tags, script objects, PHP classes, library categories and classes)
// and the members of one of them (attributes, properties, methods and events, library
// functions and variables). Plain functions over a mirror tree, so that they are tested
// without the panel.
#include "navigation/mirrortree.h"

#include <QString>
#include <QStringList>

class TMemDataFile;

enum TDataKind { dkNone, dkScript, dkMarkup, dkPhp, dkLibrary };

// The kind of a data set by the name shown: "ASP", "JavaScript Common" and "JavaScript
// Complete" are scripts; "HTML 4.01", "HTML 5", "XHTML 1.0", "XHTML 1.1" and "WML 1.1" markup;
// "PHP"; a name the library list knows a library; anything else none. Letter case aside.
TDataKind GetDataKind(const QString& Name);
// The sets the box offers: the lines of "data/mldefs/markup.dat" (when it exists),
// "JavaScript Common", "JavaScript Complete", "PHP", the libraries with a browser file.
QStringList LanguageBrowserSets();
// The definition file of a set ("data/mldefs/<name>.ini", "data/javascr.ini", "data/asp.ini",
// "data/phpobj.ini", a library's browser file); empty when it has none.
QString DefinitionFileOf(const QString& Name);
// A library taken from the code index instead of a file.
bool IsIndexLibrary(const QString& Name);

// ---- object trees, into an empty Root ----
// One node per "%tags" line: image 4 with an end tag, 5 without.
void LoadMarkupTags(const TMemDataFile& File, TMirrorNode* Root);
// "Objects" with the objects of "%objects_common" (Common) or "%objects" (image "%type" + 1),
// then one node per "%SimpleSections" line (image 0).
void LoadScriptObjects(const TMemDataFile& File, bool Common, TMirrorNode* Root);
// "Objects" with one child per "%objects" line (image 1), ".." after the names of those whose
// section holds members.
void LoadPhpObjects(const TMemDataFile& File, TMirrorNode* Root);
// A library's browser file: categories nested by "%categories" (image 0), classes under their
// category (image 1), and "<Name> functions" when "%functions" has lines; every level sorted.
// Expand: fewer than 200 lines in all (the whole tree opens; else the top level only).
void LoadLibraryFileTree(const TMemDataFile& File, const QString& Name, TMirrorNode* Root,
                         bool& Expand);
// A library of the code index: "<Name> classes" first (the classes, sorted) when it has
// classes, "<Name> functions" when it has functions. Expand: fewer than 3000 classes.
void LoadLibraryIndexTree(const QString& Name, TMirrorNode* Root, bool& Expand);

// ---- member trees, into an empty Root ----
// The attributes of a tag: includes expanded, sorted with the events last; image 4 for
// booleans, 1 for events, 3 for the others.
void LoadTagAttributes(const TMemDataFile& File, const QString& Tag, TMirrorNode* Root);
// The members of a script object and its ancestors ("%inheritance"), up to (not into) Node,
// HTMLElement, Element, EventTarget and CharacterData; under "Properties", "Methods" and
// "Events" (empty groups left out), or flat for a simple section. Members whose code's third
// character is "0" are hidden.
void LoadScriptMembers(const TMemDataFile& File, const QString& Object, bool Simple,
                       TMirrorNode* Root);
// The keys of a PHP object's section (a trailing ".." of the name is dropped), image 2.
void LoadPhpMembers(const TMemDataFile& File, const QString& Name, TMirrorNode* Root);
// The members of a library's class, or its functions (Functions), under the groups of
// "%entrytypes", with the images of "%icons".
void LoadLibraryFileMembers(const TMemDataFile& File, const QString& Class, bool Functions,
                            TMirrorNode* Root);
// The same from the code index: "Variables", "Functions" and "Constants", each member with its
// hint (signature, description, return type).
void LoadLibraryIndexMembers(const QString& Name, const QString& Class, bool Functions,
                             TMirrorNode* Root);

// The object names whose members are never listed for the types that inherit from them.
bool IsHiddenScriptAncestor(const QString& Object);
