#include "shell/backups.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/programerror.h"
#include "shell/documenttext.h"
#include "shell/globalsettings.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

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
