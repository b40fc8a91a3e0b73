#include "terminal/agentlog.h"

#include "shell/appfolders.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Server threads and the main thread write; the lock is held only while the file is opened,
// appended to and closed. A std::mutex needs no start-up and has nothing to undo at the end,
// so it is there for a write from any thread at any time of the process.
std::mutex LogLock;
// Set once by ShutdownAgentLog, read and written under LogLock.
bool LogEnded = false;

// One call, one line: a line break in a message (a tool's text, a JSON body pretty-printed by
// the agent) would otherwise start a line that looks like an entry of its own, and a terminal
// escape would act on the terminal of whoever reads the log with cat or tail.
QString EscapeForLine(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if ((u < 0x20 && u != u'\t') || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

enum class TAppend { Written, Failed, NoFolder };

TAppend AppendToFile(const QByteArray& Path, const QByteArray& Line) {
    // Never through a symbolic link (a link planted in its place would have us append to any
    // file of the user), and never blocking on a pipe that waits for a reader.
    const int fd = ::open(
        Path.constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return errno == ENOENT ? TAppend::NoFolder : TAppend::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TAppend::Failed;
    }
    // The log holds the servers' tokens and the code the tools return: the owner's alone, also
    // when the file was made by someone with a wider umask.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, st.st_mode & 0700);
    // One write for the whole line: with O_APPEND the kernel puts it at the end in one piece,
    // also beside another process writing the same file.
    const char* data = Line.constData();
    qsizetype left = Line.size();
    bool failed = false;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        data += n;
        left -= n;
    }
    ::close(fd);
    return failed ? TAppend::Failed : TAppend::Written;
}

} // namespace

QString AgentLogFileName() {
    // A log is state, not configuration: it lives with the crash reports in the logs folder of
    // the state folder, which survives a logout and is no part of a settings backup.
    const QString folder = LogsFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("claudecode.log");
}

void WriteAgentLog(const QString& Text) {
    try {
        // Before the folders are set the name would be relative, and the log would land in
        // whatever folder the program was started from.
        const QString path = AgentLogFileName();
        if (path.isEmpty())
            return;
        const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(),
                                                    QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        const QByteArray line =
            (stamp + QStringLiteral("  ") + EscapeForLine(Text) + QLatin1Char('\n')).toUtf8();
        const QByteArray file = QFile::encodeName(path);

        const std::lock_guard<std::mutex> guard(LogLock);
        if (LogEnded)
            return;
        if (AppendToFile(file, line) == TAppend::NoFolder) {
            const QString folder = QFileInfo(path).absolutePath();
            // The folder is the owner's alone, as the file is.
            if (QDir().mkpath(folder) &&
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner))
                AppendToFile(file, line);
        }
    } catch (...) {
        // The log never stops what it reports on.
    }
}

void ShutdownAgentLog() {
    try {
        const std::lock_guard<std::mutex> guard(LogLock);
        LogEnded = true;
    } catch (...) {
    }
}
