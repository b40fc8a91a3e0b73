#pragma once
// Where the servers a test or benchmark starts keep their folders. The servers drop to system
// users of their own (the FTP login, postgres), so every folder above theirs must let other
// users pass. A TMPDIR of the runner's own with mode 0700 does not: then the folders go to the
// first of /tmp and /var/tmp that does.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <stdlib.h>
#include <sys/stat.h>

// True when a user other than the owner may pass through Dir and every folder above it.
inline bool OthersCanPassThrough(const QString& Dir) {
    QString path = QDir(Dir).canonicalPath();
    if (path.isEmpty())
        return false;
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_mode & S_IXOTH) == 0)
            return false;
        if (path == QLatin1String("/"))
            return true;
        path = QFileInfo(path).path();
    }
}

// The temporary folder when others can pass through it, else /tmp or /var/tmp; the temporary
// folder still when none of them can (the server then reports what it could not open).
inline QString SharedTempRoot() {
    const QStringList candidates = {QDir::tempPath(), QStringLiteral("/tmp"),
                                    QStringLiteral("/var/tmp")};
    for (const QString& dir : candidates)
        if (OthersCanPassThrough(dir))
            return QDir(dir).canonicalPath();
    return QDir::tempPath();
}

// For the tests: TMPDIR pointed at a fresh folder of mode 0700 for the object's life (as a
// runner's private TMPDIR is), then back as it was and the folder removed.
class TPrivateTmpdir {
public:
    TPrivateTmpdir() : FOld(qgetenv("TMPDIR")), FHadOld(qEnvironmentVariableIsSet("TMPDIR")) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/corvel-private-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            FPath = QFile::decodeName(pattern);
            ::chmod(pattern.constData(), 0700);
            qputenv("TMPDIR", pattern);
        }
    }
    ~TPrivateTmpdir() {
        if (FHadOld)
            qputenv("TMPDIR", FOld);
        else
            qunsetenv("TMPDIR");
        if (!FPath.isEmpty())
            QDir(FPath).removeRecursively();
    }
    TPrivateTmpdir(const TPrivateTmpdir&) = delete;
    TPrivateTmpdir& operator=(const TPrivateTmpdir&) = delete;
    // Empty when the folder could not be made.
    QString Path() const { return FPath; }

private:
    QByteArray FOld;
    bool FHadOld;
    QString FPath;
};
