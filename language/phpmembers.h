#pragma once
// The members an object or class offers after "->" or "::": which class the variable or member
// chain before the caret has, and that class's methods, properties and constants with those
// of its parents and traits. Declarations come from the document, the files it includes, a
// file guessed from a namespaced class name, the project code index and the code libraries,
// and the built-in classes of "phpobj.ini". The PHP completion context, go to declaration and
// the parameter hint ask here.
//
// Positions are 1-based text positions. User-interface thread (the code index queries are).
#include "language/phpsource.h"

#include <QString>
#include <QStringList>

class TCustomDataFile;
class TPhpCaretSource;

// Which members code at a place may use: the public ones everywhere; inside a class the
// private ones of that class (and of the traits it uses) and the protected ones of it, its
// parents and their traits. Outside every class both lists are empty.
struct TPhpMemberScope {
    QStringList Own;     // the class around the place, then the traits it uses
    QStringList Related; // those, then each parent with its traits
    bool Visible(const TPhpItem& Member) const;
};

// The members of the class of the chain before CaretPos, appended to Items; true when the
// class was found with members.
//  Text          the document text
//  VarName       the variable the chain starts from, without "$" (may be empty)
//  Chain         the member chain before the caret, as "$a->b()->" (may be empty)
//  FileName      the document's file name; a name beginning with "*" (an untitled document)
//                reads no other files
//  PhpObjFile    the built-in class definitions, or none
//  ClassName     in: a class already known (the class before "::", "self", "parent",
//                "static"); out: the class resolved
//  WithFilePaths members taken from other files carry their file's name
//  AddClassItems the class items of the classes visited are added too
//  Scope         when given, receives what code at CaretPos may use (the class around it)
bool ResolvePhpCallItems(const QString& Text, int CaretPos, const QString& VarName,
                         const QString& Chain, TPhpItems& Items, const QString& FileName,
                         const TCustomDataFile* PhpObjFile, QString& ClassName, bool WithFilePaths,
                         bool AddClassItems, TPhpMemberScope* Scope = nullptr);
// The same over a caret's source (a whole text, or a long document's window with its
// insight's declarations); CaretPos is a source position.
bool ResolvePhpCallItems(const TPhpCaretSource& Source, int CaretPos, const QString& VarName,
                         const QString& Chain, TPhpItems& Items, const QString& FileName,
                         const TCustomDataFile* PhpObjFile, QString& ClassName, bool WithFilePaths,
                         bool AddClassItems, TPhpMemberScope* Scope = nullptr);

// The class a member chain ("$a->b()->c->", "Foo::make()->") leads to, read link by link:
// ThisClass is the class of $this, VarClass that of the variable the chain starts from;
// class names are qualified against Namespace and the imports among Declarations. Functions
// and members are looked up in Declarations, the project index and the code libraries, and
// the built-in classes. Empty when a link cannot be resolved or leads to a scalar type.
QString ResolveChainType(const QString& Chain, const QString& ThisClass, const QString& VarClass,
                         const QString& Namespace, const TPhpItems& Declarations,
                         const TCustomDataFile* PhpObjFile);

// Appends the members "phpobj.ini" lists for ClassName (its section; letter case ignored) as
// public functions of that class; false when the file is none or does not list the class.
// A line is "name=[public ][static ]name(params)[ : type] - description".
bool ReadBuiltinClassMembers(const QString& ClassName, const TCustomDataFile* PhpObjFile,
                             TPhpItems& Items);

// C is A, or a class named A in Declarations lists C as its parent or one of its traits.
// Letter case is ignored.
bool IsClassOrParent(const QString& C, const QString& A, const TPhpItems& Declarations);

// "void", "int", "mixed", "string", "array", "bool" or "float" (case-sensitive).
bool IsScalarType(const QString& TypeName);

// "if", "while", "switch", "catch", "elseif", "for" or "foreach" (case-sensitive): a word
// before "(" that is no function.
bool IsControlKeyword(const QString& Word);
