#pragma once
// Help and reference lookups: the online HTML, CSS, JavaScript and Sass references and the PHP
// manual, all opened in the user's browser; and whether the preview windows offer a choice of
// engine ("data/preview.ini"). A name taken from a document is percent-encoded wherever it
// becomes part of an address, so it can never leave the reference's path.
//
// A compiled help file (".chm") has no viewer on this system: a PHP manual configured as one
// gets a message naming the manuals that work instead, never a lookup.
#include <QString>
#include <QStringList>
#include <QUrl>

// The reference pages: the element's (or, for an empty name, the reference's index page), the
// property's (or the index), the Sass function's entry.
QUrl HtmlReferenceUrl(const QString& Tag);
QUrl CssReferenceUrl(const QString& Property);
QUrl SassReferenceUrl(const QString& Function);
// The JavaScript reference's page of Name: a global object, function or value of the language
// ("Math", "parseInt"), a member of a global object ("Math.floor"), a statement's or an
// operator's keyword ("for", "typeof"); any other name (a member of something else, a name of
// the page's own) gives the reference's search for it, for a member the member's name. An empty
// Name gives the reference's index.
QUrl JavaScriptReferenceUrl(const QString& Name);
// Open those pages through the desktop; false when it did not take the address.
bool OpenHtmlReference(const QString& Tag);
bool OpenCssReference(const QString& Property);
bool OpenSassReference(const QString& Function);
bool OpenJavaScriptReference(const QString& Name);
// The script name the caret at Index of Line touches (the identifier before or after it), with
// the name before a "." in front of it ("Math.floor"); empty when the caret touches none.
QString JavaScriptNameAt(const QString& Line, int Index);

// True when the PHP manual setting names a compiled help file (ends with ".chm", any case).
bool IsCompiledHelpFile(const QString& PhpDoc);
// The address of the PHP help for Name: when Functions holds the name (without regard to case)
// the function's page, "function." + the name lower-cased with "_" as "-"; else when Classes
// holds it the class's page, "class." + the name in the same form; else the manual itself. A
// page ends with ".php" on the official manual's site ("php.net" in the address), else with
// ".html". Empty when PhpDoc or Name is empty.
QString PhpHelpAddress(const QString& PhpDoc, const QString& Name, const QStringList& Functions,
                       const QStringList& Classes = {});
// The PHP function list (name=hint lines) of "data/phpfunc.ini" beside the program, read as
// UTF-8 on first use; a missing file leaves it empty, and a later use tries again.
const QStringList& PhpFunctionList();
// The built-in PHP classes and interfaces: the section "%objects" of "data/phpobj.ini" beside the
// program, read the same way.
const QStringList& PhpClassList();
// PHP help for Name (a function or a class) by the "PHPDoc" setting. A compiled help file shows
// the message below instead (through foundation's messages). False when nothing was opened.
bool OpenPhpHelp(const QString& Name);
extern const QString strCompiledHelpUnavailable;

// "IE" of section "Browsers" in "data/preview.ini" beside the program (unchanged when the file
// or the value is missing): whether the preview windows show the choice of engine.
extern bool ShowBrowserChoice;
void ReadPreviewIni();
