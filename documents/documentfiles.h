#pragma once
// Which open document a file name belongs to. Two names are one document when they reach the
// same file: links are followed and the comparison is exact, so "Readme.md" and "README.md"
// stay two documents on a file system that tells them apart. Untitled ("*.php") and remote
// ("FTP::...") names are not files and compare as they are written.
#include <QString>

// A remote document's name: "FTP::", the site, the folder and the file.
bool IsRemoteDocumentName(const QString& Name);
// A local file's name: neither untitled nor remote.
bool IsLocalDocumentName(const QString& Name);

// The name a file is known by: the canonical path of an existing local file, otherwise the
// cleaned absolute path (a file about to be created, a name of a deleted file), or the name
// itself for untitled and remote documents.
QString DocumentFileIdentity(const QString& FileName);

// True when both names reach the same document.
bool SameDocumentFile(const QString& A, const QString& B);
