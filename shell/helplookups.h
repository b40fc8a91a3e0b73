#pragma once
// Help and reference lookups: the online HTML, CSS and Sass references and the PHP manual, all
// opened in the user's browser; and whether the preview windows offer a choice of engine
// ("data/preview.ini").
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
// Open those pages through the desktop; false when it did not take the address.
bool OpenHtmlReference(const QString& Tag);
bool OpenCssReference(const QString& Property);
bool OpenSassReference(const QString& Function);

// True when the PHP manual setting names a compiled help file (ends with ".chm", any case).
bool IsCompiledHelpFile(const QString& PhpDoc);
// The address of the PHP help for Function: the manual itself, or when Functions holds the name
// (without regard to case) the function's page: "function." + the name lower-cased with "_" as
// "-", and ".php" on the official manual's site ("php.net" in the address), else ".html". Empty
// when PhpDoc or Function is empty.
QString PhpHelpAddress(const QString& PhpDoc, const QString& Function,
                       const QStringList& Functions);
// The PHP function list (name=hint lines) of "data/phpfunc.ini" beside the program, read as
// UTF-8 on first use; a missing file leaves it empty, and a later use tries again.
const QStringList& PhpFunctionList();
// PHP help for Function by the "PHPDoc" setting. A compiled help file shows the message below
// instead (through foundation's messages). False when nothing was opened.
bool OpenPhpHelp(const QString& Function);
extern const QString strCompiledHelpUnavailable;

// "IE" of section "Browsers" in "data/preview.ini" beside the program (unchanged when the file
// or the value is missing): whether the preview windows show the choice of engine.
extern bool ShowBrowserChoice;
void ReadPreviewIni();
