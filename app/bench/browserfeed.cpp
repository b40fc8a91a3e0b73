/*
 * Times the terminal emulator in a browser of its own: an in-process HTTP server on the loopback
 * address holds the page, the emulator's files and the output, and headless Chromium is started on
 * the page's address with the sizes in its query. Server and caller share one thread, so requests
 * are answered only while RunBrowserFeed turns the event loop, which it does until the figures are
 * posted, the browser ends or the time is up. The peaks come from text files under /proc, so this
 * part is tied to Linux. Each failure comes back as text in Error with Ok left false.
 */
#include "app/bench/browserfeed.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <signal.h>

namespace {

// A loopback HTTP server just big enough for the page: GET of a few fixed paths, one POST of
// the figures; every answer closes its connection.
class TFeedServer {
public:
    // Keys are paths without a query, since Read cuts it off: "/feed.htm?cols=100" finds
    // "/feed.htm".
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> Files; // path -> type, body
    QByteArray Posted;
    bool HasPost = false;

    // Port 0 lets the system choose a free port, so Port() is of use only after this has
    // succeeded.
    bool Listen() {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                // One buffer per connection, as a request may come in several pieces; the
                // readyRead handler owns it, so it lives as long as that connection.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s,
                                 [this, s, buffer] { Read(s, *buffer); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return FServer.listen(QHostAddress::LocalHost, 0);
    }
    quint16 Port() const { return FServer.serverPort(); }

private:
    // Runs at every arrival and parses the collected bytes from the start until the request is
    // whole. With the blank line at index 120 and a Content-Length of 80, nothing is answered
    // before 120 + 4 + 80 = 204 bytes are there.
    void Read(QTcpSocket* S, QByteArray& Buffer) {
        Buffer += S->readAll();
        const qsizetype headEnd = Buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = Buffer.left(headEnd).split('\n');
        // Splitting at line feeds leaves a carriage return, which trimmed() takes off. value()
        // yields an empty array for a missing word, so a malformed request line ends in the 404
        // answer.
        const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
        // Stays 0 without a Content-Length header, so a plain GET is complete at its blank line.
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (Buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray method = request.value(0);
        const QByteArray path = request.value(1).split('?').value(0);
        if (method == "POST" && path == "/result") {
            Posted = Buffer.mid(headEnd + 4, length);
            HasPost = true;
            Answer(S, "200 OK", "text/plain", "ok");
        } else if (const auto it = Files.find(path); method == "GET" && it != Files.end()) {
            Answer(S, "200 OK", it->second.first, it->second.second);
        } else {
            Answer(S, "404 Not Found", "text/plain", "not here");
        }
        // Bytes arriving after the answer must not make the same request match again.
        Buffer.clear();
    }

    static void Answer(QTcpSocket* S, const QByteArray& Status, const QByteArray& Type,
                       const QByteArray& Body) {
        S->write("HTTP/1.1 " + Status + "\r\nContent-Type: " + Type +
                 "\r\nContent-Length: " + QByteArray::number(Body.size()) +
                 "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
        S->write(Body);
        // Closes only after the queued bytes are written; the disconnected signal then deletes the
        // socket.
        S->disconnectFromHost();
    }

    // Accepted sockets are its children. Being the last member, it is destroyed first, while Files
    // and Posted still exist.
    QTcpServer FServer;
};

// A file that cannot be opened looks like an empty one; the callers treat both as nothing there.
QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString ChromiumProgram() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// Field is matched as a prefix and must include the colon: for "VmHWM:" the rest of "VmHWM: 123456
// kB" trims to "123456 kB" and gives 123456, while "VmHWM" would leave the colon before the number
// and give 0.
qint64 ProcessStatusKb(qint64 Pid, const char* Field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(qsizetype(qstrlen(Field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Takes one snapshot of the parent links and walks down from Root, which is not in the result
// itself. Linux gives a process whose parent has ended a new parent, so such a process is no
// longer found under the old Root.
QList<qint64> DescendantProcesses(qint64 Root) {
    std::multimap<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        // A process that ended after the folder was listed reads as empty and is left out.
        if (close < 0)
            continue;
        // Skips the parenthesis and the blank: "812 (a) b) S 700 ..." leaves "S 700 ...", so field
        // 0 is the state and field 1 the parent, 700.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        children.emplace(fields.value(1).toLongLong(), pid);
    }
    QList<qint64> found;
    QList<qint64> open{Root};
    while (!open.isEmpty()) {
        const qint64 parent = open.takeLast();
        const auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found << it->second;
            open << it->second;
        }
    }
    return found;
}

QString ProcessCommandLine(qint64 Pid) {
    QByteArray text = ReadAll(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    // The kernel ends each argument with a NUL; the blank made from the last one is trimmed off.
    // An argument that holds blanks itself can no longer be told from several.
    text.replace('\0', ' ');
    return QString::fromLocal8Bit(text).trimmed();
}

// Blocks the caller but handles its other Qt events meanwhile, and needs an existing
// QCoreApplication.
TBrowserFeedResult RunBrowserFeed(const QByteArray& Output, const QString& XtermDir,
                                  const QString& PagePath, int Cols, int Rows, int Scrollback,
                                  int ChunkBytes, int TimeoutMs) {
    TBrowserFeedResult result;
    const QString chromium = ChromiumProgram();
    if (chromium.isEmpty()) {
        result.Error = QStringLiteral("no chromium (Debian package chromium)");
        return result;
    }
    TFeedServer server;
    server.Files["/feed.htm"] = {"text/html; charset=utf-8", ReadAll(PagePath)};
    server.Files["/xterm.min.js"] = {"text/javascript",
                                     ReadAll(XtermDir + QStringLiteral("/xterm.min.js"))};
    server.Files["/xterm.css"] = {"text/css", ReadAll(XtermDir + QStringLiteral("/xterm.css"))};
    server.Files["/data"] = {"application/octet-stream", Output};
    // Checked before anything starts, because a missing script would otherwise be served as an
    // empty file and might show only as a timeout, ten minutes by default. An empty Output is
    // refused here too.
    for (const auto& [path, file] : server.Files)
        if (file.second.isEmpty()) {
            result.Error = QStringLiteral("nothing to serve as %1").arg(QString::fromLatin1(path));
            return result;
        }
    if (!server.Listen()) {
        result.Error = QStringLiteral("no loopback port");
        return result;
    }
    // A fresh profile keeps the run apart from a Chromium the user has open. It is declared before
    // the process so that it is destroyed after it.
    QTemporaryDir profile;
    QProcess browser;
    // Error output joins standard output, so the message for an early end can quote its last 400
    // characters.
    browser.setProcessChannelMode(QProcess::MergedChannels);
    const QString url = QStringLiteral("http://127.0.0.1:%1/feed.htm?cols=%2&rows=%3&scrollback=%4"
                                       "&chunk=%5")
                            .arg(server.Port())
                            .arg(Cols)
                            .arg(Rows)
                            .arg(Scrollback)
                            .arg(ChunkBytes);
    browser.start(chromium,
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                   QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                   QStringLiteral("--disable-extensions"), QStringLiteral("--window-size=1400,900"),
                   QStringLiteral("--user-data-dir=") + profile.path(), url});
    if (!browser.waitForStarted(10000)) {
        result.Error = QStringLiteral("chromium did not start");
        return result;
    }
    // Starts only once the process runs, so the wait for the start is not taken from TimeoutMs.
    const QDeadlineTimer deadline(TimeoutMs);
    // The page's requests are served inside this call; merely sleeping here would leave the
    // browser without answers.
    while (!server.HasPost && browser.state() == QProcess::Running && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The peaks before the browser goes: its renderer is the page's process.
    const qint64 browserPid = browser.processId();
    result.BrowserPeakKb = ProcessStatusKb(browserPid, "VmHWM:");
    for (const qint64 pid : DescendantProcesses(browserPid))
        if (ProcessCommandLine(pid).contains(QStringLiteral("--type=renderer")))
            result.RendererPeakKb = std::max(result.RendererPeakKb, ProcessStatusKb(pid, "VmHWM:"));
    const QByteArray said = browser.readAll();
    // The browser's helpers outlive it by a moment and write into its profile meanwhile: they
    // are waited for (and ended, when they stay) before the profile folder goes.
    const QList<qint64> helpers = DescendantProcesses(browserPid);
    browser.terminate();
    if (!browser.waitForFinished(5000)) {
        browser.kill();
        browser.waitForFinished(5000);
    }
    const QDeadlineTimer helpersGone(5000);
    const auto alive = [&helpers] {
        QList<qint64> left;
        for (const qint64 pid : helpers)
            if (QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
                left << pid;
        return left;
    };
    while (!alive().isEmpty() && !helpersGone.hasExpired())
        QThread::msleep(20);
    for (const qint64 pid : alive())
        kill(pid_t(pid), SIGKILL);
    // The post alone decides: figures that arrived count even if the browser ended right after
    // sending them.
    if (!server.HasPost) {
        result.Error = deadline.hasExpired()
                           ? QStringLiteral("the page posted no figures in time")
                           : QStringLiteral("chromium ended: ") +
                                 QString::fromLocal8Bit(said.right(400)).trimmed();
        return result;
    }
    // Text that is not a JSON object gives an empty object, whose missing "ok" reads as false and
    // is reported as a failure of the page.
    const QJsonObject figures = QJsonDocument::fromJson(server.Posted).object();
    if (!figures.value(QStringLiteral("ok")).toBool()) {
        result.Error = QStringLiteral("the page failed: ") +
                       figures.value(QStringLiteral("error")).toString().left(400);
        return result;
    }
    result.Ok = true;
    result.Ms = figures.value(QStringLiteral("ms")).toDouble();
    // Read as a double because toInt() falls back to 0 for a number beyond the int range; a double
    // holds whole numbers exactly up to 2^53.
    result.Bytes = qint64(figures.value(QStringLiteral("bytes")).toDouble());
    result.Cols = figures.value(QStringLiteral("cols")).toInt();
    result.Rows = figures.value(QStringLiteral("rows")).toInt();
    result.LastLine = figures.value(QStringLiteral("lastLine")).toString();
    return result;
}
