/*
 * Sorts a name into an address, a bare command name or a path, then either launches it as a
 * detached process or passes it to the desktop, and reduces the outcome to one result code.
 * ShellStart does the sorting and calls itself again once a local file address or a bare name
 * found in the current folder has been turned into a path. ShellResultText puts a code into words,
 * and ShellExecuteChecked joins the two and shows the words in a box. Nothing is kept between
 * calls.
 */
#include "commands/shellexecute.h"

#include "commands/userprompts.h"
#include "platform/userinterface.h"
#include "shell/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// "https://x", "mailto:x", "file:///x": a scheme of two letters or more (a single letter would be
// a drive of another system, never a scheme here).
bool IsAddress(const QString& Name) {
    const QUrl url(Name);
    return !Name.startsWith(u'/') && url.isValid() && url.scheme().size() > 1;
}

// A path handed over as URL text could have a "#" or "%" in its name read as syntax; fromLocalFile
// keeps them part of the name.
int OpenWithDesktop(const QString& Path) {
    return OpenDesktopUrl(QUrl::fromLocalFile(Path)) ? srStarted : srNoAssociation;
}

} // namespace

int ShellStart(const QString& FileName, const QStringList& Arguments, const QString& Folder) {
    if (FileName.trimmed().isEmpty())
        return srOtherFailure;
    if (IsAddress(FileName)) {
        const QUrl url(FileName);
        // A file address goes through the same checks as a plain path, so one that names a program
        // starts it with Arguments instead of going to the desktop.
        if (url.isLocalFile())
            return ShellStart(url.toLocalFile(), Arguments, Folder);
        return OpenDesktopUrl(url) ? srStarted : srNoAssociation;
    }
    QString path = FileName;
    if (!path.contains(u'/')) {
        // The search path comes first. Only when it has no such program is a file of that name in
        // the current folder taken, as an absolute path whose slashes keep the second call out of
        // this branch.
        path = QStandardPaths::findExecutable(FileName);
        if (path.isEmpty())
            return QFileInfo::exists(FileName)
                       ? ShellStart(QDir::current().absoluteFilePath(FileName), Arguments, Folder)
                       : srFileNotFound;
    }
    const QFileInfo info(path);
    // The folder tells the two failures apart: for a missing "/a/b.txt" the answer is
    // srFileNotFound when "/a" exists and srPathNotFound when it does not.
    if (!info.exists())
        return info.absoluteDir().exists() ? srFileNotFound : srPathNotFound;
    // Folders must be handled before the program test, since a folder that may be entered also
    // counts as executable.
    if (info.isDir())
        return OpenWithDesktop(info.absoluteFilePath());
    if (info.isExecutable()) {
        // A missing start folder would make the launch itself fail and be reported as a bad
        // program, so it is told apart beforehand.
        if (!Folder.isEmpty() && !QFileInfo(Folder).isDir())
            return srPathNotFound;
        QProcess process;
        process.setProgram(info.absoluteFilePath());
        process.setArguments(Arguments);
        process.setWorkingDirectory(Folder);
        // The detached program reads an empty input rather than sharing this process's own.
        process.setStandardInputFile(QProcess::nullDevice());
        if (process.startDetached())
            return srStarted;
        // The file is there and marked as a program, yet the system would not run it: it holds
        // no program it knows (exec's "format error") or it is not allowed to.
        return info.isReadable() ? srBadFormat : srOtherFailure;
    }
    if (!info.isReadable())
        return srBadFormat;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (type.isDefault())
        return srBadFormat;
    if (!DesktopHasHandler(info.absoluteFilePath()))
        return srNoAssociation;
    return OpenWithDesktop(info.absoluteFilePath());
}

QString ShellResultText(int Result, const QString& FileName) {
    switch (Result) {
    case srOutOfMemory:
        return QStringLiteral("Can not perform the task while the computer is out of "
                              "memory.\n\nPlease close some programs and then try again.");
    case srFileNotFound:
        return QStringLiteral("File %1 not found.").arg(FileName);
    case srPathNotFound:
        return QStringLiteral("Path %1 not found.").arg(QFileInfo(FileName).path());
    case srBadFormat:
        return QStringLiteral("The file %1 is invalid or corrupted.").arg(FileName);
    case srNoAssociation:
        return QStringLiteral("No application is associated with this file type.");
    default:
        // Any other code up to 32, srOtherFailure among them, gets the general sentence.
        return Result > 32 ? QString() : QStringLiteral("Can not run specified command.");
    }
}

bool ShellExecuteChecked(QWidget* Owner, const QString& FileName, const QStringList& Arguments,
                         const QString& Folder) {
    (void)Owner; // the box goes over the active window, as every question of the commands
    const int result = ShellStart(FileName, Arguments, Folder);
    if (result > 32)
        return true;
    AskUser(AppTitle, ShellResultText(result, FileName),
            result == srNoAssociation ? QMessageBox::Information : QMessageBox::Critical,
            QMessageBox::Ok);
    return false;
}
