#include "shell/backups.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/programerror.h"
#include "foundation/sysprocs.h"
#include "shell/documenttext.h"
#include "shell/globalsettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <exception>

#include <cstdio>

QString BackupTargetName(const QString& FileName, const QString& BackupDir) {
    const QString beside = FileName + QStringLiteral(".bak");
    if (BackupDir.isEmpty() || !QFileInfo(BackupDir).isDir())
        return beside;
    QString folder = BackupDir;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString target = folder + GetBackupSubPath(FileName) + ExtractFileNameEx(FileName);
    // A backup folder of "/" maps a file onto itself: the save would then replace its only
    // backup with the new text.
    const QFileInfo file(FileName);
    const QFileInfo copy(target);
    if (QFileInfo(target).absoluteFilePath() == file.absoluteFilePath() ||
        (copy.exists() && copy.canonicalFilePath() == file.canonicalFilePath()))
        return beside;
    return target;
}

bool BackupFile(const QString& FileName, QString& Error) {
    if (!AppSettings.Backups || !QFileInfo::exists(FileName))
        return true;
    const QString target = BackupTargetName(FileName, AppSettings.BackupDir);
    try {
        const QByteArray bytes = ReadRegularFile(FileName);
        CreateDirPath(QFileInfo(target).path());
        // Private first: a file only its owner may read must not pass through a copy others
        // can read, before its own permissions are given to the copy.
        if (!WriteFileAtomic(target, bytes, true, Error))
            return false;
        QFile::setPermissions(target, QFile::permissions(FileName));
        return true;
    } catch (const EProgramError& e) {
        Error = e.Message();
    } catch (const std::exception& e) {
        Error = QString::fromUtf8(e.what());
    }
    return false;
}

bool DeleteFileToRecycleBin(const QString& FileName) {
    // The user's trash as the desktop keeps it: the file under "files", where it came from and
    // when under "info". Written here rather than left to a library call that, when it cannot
    // make the trash, may move the file into the current folder instead.
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || (!info.exists() && !info.isSymLink()))
        return false;
    const QString source = info.absoluteFilePath();
    const QString trash = GetSpecialFolder(CSIDL_LOCAL_APPDATA) + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files")) ||
        !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray record =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(source, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
        "\n";
    const QString base = info.fileName();
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? base : base + QStringLiteral(" (") + QString::number(n) + u')';
        // The record is made first and alone: it reserves the name.
        QFile entry(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        if (!entry.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        const QString target = trash + QStringLiteral("/files/") + name;
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            entry.close();
            entry.remove();
            continue;
        }
        const bool written = entry.write(record) == record.size() && entry.flush();
        entry.close();
        // A rename: the trash on another file system takes nothing.
        if (written && ::rename(QFile::encodeName(source).constData(),
                                QFile::encodeName(target).constData()) == 0)
            return true;
        entry.remove();
        return false;
    }
    return false;
}
