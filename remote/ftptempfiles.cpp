#include "remote/ftptempfiles.h"

#include "foundation/sysprocs.h"
#include "remote/remotetypes.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

QMutex NamesLock;
// Only these are ours to delete: another running instance shares the temporary folder.
QSet<QString>& HandedOutNames() {
    static QSet<QString> names;
    return names;
}

void Remember(const QString& Name) {
    QMutexLocker locker(&NamesLock);
    HandedOutNames().insert(Name);
}

// A new empty file from Template ("XXXXXX" replaced), made exclusively; empty when it fails.
QString CreateFromTemplate(const QString& Template) {
    QTemporaryFile file(GetTempDir() + Template);
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString name = file.fileName();
    file.close();
    return name;
}

bool CreateExclusive(const QString& Name) {
    const int fd =
        ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

QString NewFtpTempFileName() {
    const QString name = CreateFromTemplate(QStringLiteral("lwftpXXXXXX.tmp"));
    if (!name.isEmpty())
        Remember(name);
    return name;
}

void MakeFtpTempFileNames(QStringList& List, int N) {
    List.clear();
    if (N <= 0)
        return;
    // The first name reserves the stem; a name of the batch that another process made meanwhile
    // gives the whole batch up for a new stem.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString first = CreateFromTemplate(QStringLiteral("lwftpXXXXXX_0.tmp"));
        if (first.isEmpty())
            return;
        const QString stem = first.chopped(QStringLiteral("0.tmp").size());
        QStringList made{first};
        for (int i = 1; i < N; ++i) {
            const QString name = stem + QString::number(i) + QStringLiteral(".tmp");
            if (!CreateExclusive(name))
                break;
            made.append(name);
        }
        if (made.size() == N) {
            for (const QString& name : made)
                Remember(name);
            List = made;
            return;
        }
        for (const QString& name : made)
            QFile::remove(name);
    }
}

void DeleteFtpTempFiles() {
    QSet<QString> names;
    {
        QMutexLocker locker(&NamesLock);
        names.swap(HandedOutNames());
    }
    for (const QString& name : names)
        QFile::remove(name);
}

QString FtpCompareFolder() {
    return GetTempDir() + QStringLiteral("lw_ftpcompare");
}

QString FtpCompareFileName(const QString& RelativePath) {
    QString path = RelativePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute path would leave the compare folder; a trailing delimiter names no file.
    if (path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    for (const QString& part : parts)
        if (!IsSafeRemoteName(part))
            return QString();
    QString folder = FtpCompareFolder();
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        folder += QLatin1Char('/') + parts[i];
    if (!QDir().mkpath(folder))
        return QString();
    return folder + QLatin1Char('/') + parts.last();
}
