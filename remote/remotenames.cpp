/*
 * Splits and builds the one-string names of remote documents by searching for their delimiters.
 * The part readers return an empty string when a delimiter is missing, which looks the same as an
 * empty part. IsUsableRemoteDocumentName therefore looks for both delimiters first and only then
 * judges the parts.
 */
#include "remote/remotenames.h"

#include "foundation/proclib.h"
#include "remote/remotetypes.h"

QString FtpPathSite(const QString& Name) {
    const QString rest = Name.mid(5);
    const qsizetype slash = rest.indexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : rest.left(slash);
}

QString FtpPathFolder(const QString& Name) {
    const qsizetype slash = Name.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return QString();
    const qsizetype bar = Name.indexOf(QLatin1Char('|'), slash + 1);
    // For "FTP::Shop\/css|a.css" the slash is at 9 and the bar at 14, so four characters from 10
    // on give "/css".
    return bar < 0 ? QString() : Name.mid(slash + 1, bar - slash - 1);
}

QString FtpPathFile(const QString& Name) {
    const qsizetype bar = Name.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : Name.mid(bar + 1);
}

bool IsValidRemoteFileName(const QString& Name) {
    static const QString Refused = QStringLiteral("/\\:*?\"<>|");
    for (QChar c : Name)
        if (Refused.contains(c))
            return false;
    return !Name.isEmpty();
}

QString LastPathPart(const QString& Path) {
    // Local paths here use "/", and a remote path may come with either delimiter.
    const qsizetype slash =
        qMax(Path.lastIndexOf(QLatin1Char('\\')), Path.lastIndexOf(QLatin1Char('/')));
    // A path ending in a delimiter gives an empty name here, while RemoteFileName strips trailing
    // slashes first.
    return slash < 0 ? Path : Path.mid(slash + 1);
}

QString MakeRemoteName(const QString& Site, const QString& Folder, const QString& File) {
    return QStringLiteral("FTP::") + Site + QLatin1Char('\\') + Folder + QLatin1Char('|') + File;
}

bool IsUsableRemoteDocumentName(const QString& Name) {
    if (!IsFtpPath(Name) || !Name.contains(QLatin1Char('\\')) || !Name.contains(QLatin1Char('|')))
        return false;
    const QString folder = FtpPathFolder(Name);
    if (HasLineBreakOrNul(folder) || HasLineBreakOrNul(FtpPathSite(Name)))
        return false;
    if (!folder.isEmpty() && !folder.startsWith(QLatin1Char('/')))
        return false;
    // A "|" ahead of the first "\" is caught here too: the file part then still holds the
    // backslash and is refused.
    return IsSafeRemoteName(FtpPathFile(Name));
}
