#pragma once
// Text transformations for the copies of a document that a preview loads from a temporary
// file. A page loaded from a local file resolves a protocol-relative address ("//host/x")
// against the file system, so the copy gets explicit schemes.
#include <QString>

// Text with every protocol-relative href and src value inside a tag given the "http:" scheme.
// Only the exact openings href="//, src="//, href='// and src='// count (letter case and blanks
// as written); an opening in text content, after a ">", stays as it is.
QString FixProtocolRelativeUrls(const QString& Text);
