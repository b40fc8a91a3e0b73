/*
 * Tells document names apart by their prefix and reduces local ones to a comparable path, so that
 * two spellings of one file match.
 */
#include "documentfiles.h"

#include <QDir>
#include <QFileInfo>

bool IsRemoteDocumentName(const QString& Name) {
    return Name.startsWith(QLatin1String("FTP::"), Qt::CaseInsensitive);
}

bool IsLocalDocumentName(const QString& Name) {
    return !Name.isEmpty() && !Name.startsWith(QLatin1Char('*')) && !IsRemoteDocumentName(Name);
}

QString DocumentFileIdentity(const QString& FileName) {
    if (!IsLocalDocumentName(FileName))
        return FileName;
    const QFileInfo info(FileName);
    // Qt returns an empty string here when the file does not exist, which leads to the cleaned
    // path below.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    return QDir::cleanPath(info.absoluteFilePath());
}

bool SameDocumentFile(const QString& A, const QString& B) {
    if (A == B)
        return true;
    if (!IsLocalDocumentName(A) || !IsLocalDocumentName(B))
        return false;
    return DocumentFileIdentity(A) == DocumentFileIdentity(B);
}
