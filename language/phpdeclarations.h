#pragma once
// The declarations of a PHP program across its files: what a document declares together with
// the files it includes and what the code index and the code libraries know, the namespaces a
// document declares, and a guess of the file that declares a class that is not included yet.
// The PHP completion context, go to declaration and the member resolution start here.
//
// Positions are 1-based text positions. Files are found relative to the document with their
// letter case kept; an unreadable file reads as empty text. User-interface thread (the code
// index queries are).
#include "language/phpsource.h"

#include <QString>

// Parses Text as an outline and sorts its items: includes and requires go to Includes, the
// other items whose type is in TypeMask (bit n for TPhpItemType n) to Items. A method (a
// function with a class) is kept only with a CaretPos (not -1) inside the body of its class,
// from the class's Start to Start + Length inclusive; functions outside classes are kept.
// Both lists are cleared first.
void ReadPhpFileDeclarations(const QString& Text, TPhpItems& Includes, quint16 TypeMask,
                             TPhpItems& Items, int CaretPos);

// The declarations of TypeMask visible in a document: its own (ReadPhpFileDeclarations with
// the caret), those of each file it includes above the caret (not the includes of those files;
// every include with a CaretPos of -1), resolved against FileName, and the global items of the
// project index and the code libraries, merged so that no key repeats. WithFilePaths gives the
// items of included files their file's name. Items is cleared first.
void ParsePhpWithIncludes(const QString& Text, const QString& FileName, quint16 TypeMask,
                          TPhpItems& Items, bool WithFilePaths, int CaretPos);

// The namespace declarations of a document (pitNamespaceDeclaration items: Name the namespace,
// empty for a braced global namespace; Start the keyword; Length the extent of a braced
// namespace through its closing brace, 0 for a namespace that runs until the next one). Read
// only when nothing but blanks precedes the first "<?"; strings, comments, heredocs and text
// outside the PHP islands are passed over, and only declarations outside any brace count.
// Items is cleared first.
void ScanPhpNamespaces(const QString& Text, TPhpItems& Items);
// The namespace in effect at Pos by the items of ScanPhpNamespaces: the last declaration that
// starts at or before Pos, unless it is braced and closed before Pos; empty for none.
QString PhpNamespaceAt(const TPhpItems& Namespaces, int Pos);

// Proposes the file that declares ClassName (qualified) by the convention that namespace
// folders mirror the file tree, relative to the document's folder Folder: the leading
// namespace elements ClassName shares with Namespace are dropped, each element left of
// Namespace goes one folder up ("../"), and the rest of the class name, its letter case kept,
// becomes the path ("/" between the elements) with ".php". RelativeName is that path when the
// file exists and no include or require of Includes names it already, else empty.
void GuessClassFileInclude(const QString& ClassName, const QString& Namespace,
                           const QString& Folder, QString& RelativeName, const TPhpItems& Includes);
