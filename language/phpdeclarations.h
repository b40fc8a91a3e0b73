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

#include <memory>

class TEditorText;
struct TPhpInsight;

// The PHP text a request at a caret reads: the whole text of a document, or for a long one the
// lines around the caret (a TEditorText window) with the declarations its insight read from the
// whole of it a few edits ago (none until the first reading ends). Positions are those of the
// whole text; with a window, those of the insight's copy (the window's own positions are
// translated: its first line stands where the copy has that line, so the lines above an edit
// keep their places). Without a copy read yet, window positions are whole-text positions.
class TPhpCaretSource {
public:
    explicit TPhpCaretSource(const QString& Text);
    TPhpCaretSource(const TEditorText& Window, std::shared_ptr<const TPhpInsight> Kept);
    ~TPhpCaretSource();

    bool IsWindow() const { return FWindow; }
    // Positions in the window's text (TEditorText::Text) and in the source.
    int FromWindow(int Pos) const { return Pos + FShift; }
    int ToWindow(int Pos) const { return Pos - FShift; }
    // A position over the whole text (what the document window keeps) in the source.
    int FromWhole(int Pos) const { return FromWindow(Pos - FBase); }

    // ParsePhpSource over the source with CaretPos (a source position), no occurrences grouped,
    // locals and imports read. A window gives what its own text declares, its positions
    // translated; the declarations of the rest of the document are Kept.
    void Parse(bool AllVariables, bool FindVarClass, bool InferTypes, int CaretPos,
               const QString& VarName, QString& VarClass, int ParamMode, TPhpItems& Items) const;
    // The character at a source position of the text read (a window's own lines only); 0
    // outside it.
    QChar At(int Pos) const;
    // The declarations (no variables) of the whole document read by the insight; null for a
    // whole text, and before the first reading.
    const TPhpItems* Kept() const;
    // Of the whole document's classes (source positions): the last one starting at or before
    // Pos (Inside: whose body holds Pos); null without them.
    const TPhpItem* KeptClassAt(int Pos, bool Inside) const;
    // The namespace in effect at Pos.
    QString NamespaceAt(int Pos) const;
    // ReadPhpFileDeclarations of the document, with the whole document's declarations where the
    // insight has read them.
    void FileDeclarations(TPhpItems& Includes, quint16 TypeMask, TPhpItems& Items,
                          int CaretPos) const;

private:
    // The whole text; or the window's text, with "<?php " in front when the window starts
    // inside PHP code (the parser reads code only after an opening tag).
    QString FText;
    int FPrefix = 0;
    bool FWindow = false;
    int FShift = 0;
    int FBase = 0; // the window's TEditorText::Base
    std::shared_ptr<const TPhpInsight> FKept;
    mutable TPhpItems FNamespaces;
    mutable bool FNamespacesRead = false;
};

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
// The same over a caret's source (CaretPos a source position).
void ParsePhpWithIncludes(const TPhpCaretSource& Source, const QString& FileName, quint16 TypeMask,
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
