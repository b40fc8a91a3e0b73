#include "remote/sessionlog.h"

#include "remote/remotetypes.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Rule = QString(40, QLatin1Char('='));

QString SafeHostPart(const QString& Server) {
    QString out = Server;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

} // namespace

TFtpSessionLog::TFtpSessionLog() : FClock([] { return QDateTime::currentDateTime(); }) {}

TFtpSessionLog::~TFtpSessionLog() {
    try {
        Close();
    } catch (...) {
    }
}

QString TFtpSessionLog::FileNameFor(const QString& Folder, const QString& Server) {
    QString folder = Folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("ftp.") + SafeHostPart(Server) + QStringLiteral(".log");
}

bool TFtpSessionLog::Open(const QString& Folder, const TFtpConnectionData& Connection) {
    Close();
    const QString name = FileNameFor(Folder, Connection.Server);
    // Made private from the first byte: a log may show user names, folders and file names.
    const int fd = ::open(QFile::encodeName(name).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // A log made by an older run with wider rights is narrowed.
    ::fchmod(fd, 0600);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    FFile = std::move(file);
    FFileName = name;
    FSecrets.clear();
    for (const QString& secret : {Connection.Password, Connection.KeyPassPhrase})
        if (!secret.isEmpty())
            FSecrets << secret;
    // The longer secret first, so that one holding the other is masked whole.
    std::sort(FSecrets.begin(), FSecrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QLocale locale = QLocale::system();
    const QDateTime now = FClock();
    const int port = Connection.Port > 0 ? Connection.Port : DefaultPort(Connection.ServerType);
    WriteRaw(Rule);
    WriteRaw(QStringLiteral("FTP Log Started: ") + locale.toString(now, QLocale::ShortFormat));
    WriteRaw(QStringLiteral("Server: ") + Masked(Connection.Server) + QLatin1Char(':') +
             QString::number(port));
    WriteRaw(QStringLiteral("Username: ") + Masked(Connection.Username));
    return true;
}

void TFtpSessionLog::Line(const QString& Text) {
    if (!FFile)
        return;
    // Each line of a reply on its own, so that a login command inside a block is still masked.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList lines = Text.split(breaks, Qt::SkipEmptyParts);
    for (const QString& line : lines)
        WriteRaw(Stamp() + Masked(line));
}

void TFtpSessionLog::Close() {
    if (!FFile)
        return;
    const QLocale locale = QLocale::system();
    WriteRaw(QStringLiteral("FTP Log Ended: ") + locale.toString(FClock(), QLocale::ShortFormat));
    WriteRaw(Rule);
    WriteRaw(Stamp());
    FFile->close();
    FFile.reset();
    FSecrets.clear();
}

void TFtpSessionLog::WriteRaw(const QString& Text) {
    // A failing write is ignored: the session goes on without its log.
    QString line = Text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    FFile->write(line.toUtf8() + '\n');
    FFile->flush();
}

QString TFtpSessionLog::Stamp() const {
    return QLatin1Char('[') + QLocale::system().toString(FClock().time(), QLocale::LongFormat) +
           QStringLiteral("] ");
}

QString TFtpSessionLog::Masked(const QString& Text) const {
    // The login command's argument is hidden whatever it holds (a proxy login joins several).
    static const QRegularExpression passLine(QStringLiteral("^(\\s*(?:[<>*] )?PASS)\\s.*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = Text;
    out.replace(passLine, QStringLiteral("\\1 ***"));
    for (const QString& secret : FSecrets)
        out.replace(secret, QStringLiteral("***"));
    return out;
}
