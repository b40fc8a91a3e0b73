#include "webserver/webserverhandler.h"

#include "foundation/myunicode.h"
#include "shell/appfolders.h"
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cerrno>

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char* const HtmlType = "text/html; charset=utf-8";

// Path lies in Base or below it, by whole path components: "/srv/web" holds "/srv/web/a" but
// not "/srv/website". Both are clean absolute paths.
bool Inside(const QString& Path, const QString& Base) {
    if (Base.isEmpty() || Path.isEmpty())
        return false;
    if (Base == QLatin1String("/"))
        return Path.startsWith(QLatin1Char('/'));
    return Path == Base || (Path.startsWith(Base) && Path.at(Base.size()) == QLatin1Char('/'));
}

// Path with every link resolved, empty when nothing is there (as QFileInfo's canonical path).
// The kernel names what it opened in one step (an O_PATH descriptor reads or runs nothing, so a
// device or a pipe is harmless), where resolving the path by hand asks about every folder of it:
// this runs for every request.
QString ResolvedPath(const QString& Path) {
    const QByteArray name = QFile::encodeName(Path);
    const int fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return {};
    char target[PATH_MAX];
    const ssize_t size =
        ::readlink(("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    ::close(fd);
    // Without /proc, or for a name the kernel marks (" (deleted)"), the long way.
    if (size <= 0 || size >= qsizetype(sizeof target) || target[0] != '/')
        return QFileInfo(Path).canonicalFilePath();
    const QString resolved = QFile::decodeName(QByteArray(target, size));
    if (resolved.endsWith(QLatin1String(" (deleted)")))
        return QFileInfo(Path).canonicalFilePath();
    return resolved;
}

// Relative (a clean path without "..") opened below the folder Folder names, with every link
// it passes through kept inside that folder: true when it resolves there, false when it leads
// out or cannot be told that way (absolute links, an older kernel); Missing tells when nothing
// is there. One system call where resolving the whole path asks about each of its folders.
bool ResolvesBeneath(int Folder, const QString& Relative, bool& Missing) {
    Missing = false;
    if (Folder < 0)
        return false;
    const QByteArray name = Relative.isEmpty() ? QByteArray(".") : QFile::encodeName(Relative);
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, Folder, name.constData(), &how, sizeof how);
    if (fd >= 0) {
        ::close(int(fd));
        return true;
    }
    Missing = errno == ENOENT;
    return false;
}

bool InsideAny(const QString& Path, const QList<TServedFolder>& Folders, bool Canonical) {
    for (const TServedFolder& folder : Folders) {
        if (Inside(Path, Canonical ? folder.Canonical : folder.Lexical))
            return true;
    }
    return false;
}

QString ErrorPage(const QByteArray& Title) {
    return QStringLiteral("<html><head><title>Error</title></head><body><h1>") +
           QString::fromLatin1(Title) + QStringLiteral("</h1></body></html>");
}

} // namespace

TServedFolder TWebServerHandler::ServedFolder(const QString& Folder) const {
    if (Folder.isEmpty())
        return {};
    // The root and the handed-out folders are resolved for every request; what their links
    // lead to is looked at again once a second, not each time.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    const qint64 now = clock.elapsed();
    const auto cached = FServedCache.constFind(Folder);
    if (cached != FServedCache.constEnd() && now - cached->ResolvedAt < 1000 &&
        now >= cached->ResolvedAt)
        return cached->Folder;
    const QFileInfo info(Folder);
    TServedFolder folder{QDir::cleanPath(info.absoluteFilePath()), ResolvedPath(Folder), {}};
    if (!folder.Canonical.isEmpty()) {
        const int fd = ::open(QFile::encodeName(folder.Canonical).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            folder.Handle = std::shared_ptr<const int>(new int(fd), [](const int* Fd) {
                ::close(*Fd);
                delete Fd;
            });
    }
    // Only the root and the folders handed out come here; the bound keeps a root that changes
    // often from growing the table.
    if (FServedCache.size() > 64)
        FServedCache.clear();
    FServedCache.insert(Folder, {folder, now});
    return folder;
}

void TWebServerHandler::HandOutFolder(const QString& Folder) {
    if (Folder.isEmpty())
        return;
    const QString clean = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    if (!FHandedOut.contains(clean))
        FHandedOut.append(clean);
}

QString TWebServerHandler::AccessDeniedText() {
    return ErrorPage("Access denied");
}

QString TWebServerHandler::PhpNotFoundText() {
    return ErrorPage("PHP not installed");
}

QString TWebServerHandler::MessagePage(const QString& FileName, const QString& Fallback) const {
    const QString folder = MessagesFolder.isEmpty()
                               ? ProgramFolder() + QStringLiteral("data/webserver/")
                               : QDir(MessagesFolder).filePath(QString());
    const QString path = QDir(folder).filePath(FileName);
    if (QFileInfo(path).isFile()) {
        const QString text = SafeLoadTextFile(path);
        if (!text.isEmpty())
            return text;
    }
    return Fallback;
}

QByteArray TWebServerHandler::PhpNotFoundPage() const {
    return MessagePage(QStringLiteral("MsgPhpNotFound.htm"), PhpNotFoundText()).toUtf8();
}

void TWebServerHandler::AnswerPage(THttpExchange& Exchange, int Status, const QByteArray& Page) {
    Exchange.Response = THttpResponse();
    Exchange.Response.Status = Status;
    Exchange.Response.ContentType = HtmlType;
    Exchange.Response.Body = Page;
    Exchange.Send();
}

void TWebServerHandler::AnswerAccessDenied(THttpExchange& Exchange) const {
    AnswerPage(Exchange, 403,
               MessagePage(QStringLiteral("MsgAccessDenied.htm"), AccessDeniedText()).toUtf8());
}

void TWebServerHandler::AnswerNotFound(THttpExchange& Exchange) {
    AnswerPage(Exchange, 404, ErrorPage(THttpResponse::ReasonText(404)).toUtf8());
}

bool TWebServerHandler::IsSessionPage(const QString& Path) const {
    const QString lower = Path.toLower();
    if (lower != QLatin1String("/session") && lower != QLatin1String("/sessions"))
        return false;
    // A page or folder of the site under that name is the site's, not ours.
    const QFileInfo entry(QDir(WebRootFolder).filePath(Path.mid(1)));
    return !entry.exists() && !entry.isSymLink();
}

void TWebServerHandler::AnswerSessionPage(THttpExchange& Exchange) {
    const THttpRequest& request = Exchange.Request;
    const bool closing = request.Param(QStringLiteral("action"))
                             .compare(QLatin1String("close"), Qt::CaseInsensitive) == 0;
    // The one page that uses a session starts one (not to close it); it counts itself.
    if (!closing && !request.Session && Exchange.StartSession())
        request.Session->Values.insert(QStringLiteral("NumViews"), QStringLiteral("1"));
    const std::shared_ptr<THttpSession>& session = request.Session;
    // Every text shown comes from the client or the script: escaped, never markup.
    const QString self = request.Path.toHtmlEscaped();
    QString page = QStringLiteral("<html><head><title>Virtual folder</title></head><body>");
    if (closing) {
        if (session) {
            session->Values.clear();
            if (Sessions)
                Sessions->End(session->Id);
        }
        page += QStringLiteral("<h1>Session cleared</h1><a href=\"/sessions\">Back</a>");
    } else if (session) {
        const QString name = request.Param(QStringLiteral("ParamName"));
        if (!name.isEmpty())
            session->Values.insert(name, request.Param(QStringLiteral("Param")));
        QString raw;
        for (auto it = session->Values.cbegin(); it != session->Values.cend(); ++it)
            raw += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
        page += QStringLiteral("<h1>Session informations</h1><table border=\"1\">"
                               "<tr><td>SessionID</td><td>%1</td></tr>"
                               "<tr><td>Number of page requested during this session</td>"
                               "<td>%2</td></tr>"
                               "<tr><td>Session data (raw)</td><td><pre>%3</pre></td></tr>"
                               "</table>")
                    .arg(session->Id.toHtmlEscaped(),
                         session->Values.value(QStringLiteral("NumViews")).toHtmlEscaped(),
                         raw.toHtmlEscaped());
        page += QStringLiteral("<h1>Tools:</h1><h2>Add new parameter</h2>"
                               "<form method=\"post\" action=\"%1\">"
                               "Name: <input type=\"text\" name=\"ParamName\"> "
                               "value: <input type=\"text\" name=\"Param\"> "
                               "<input type=\"submit\"> <input type=\"reset\"></form>"
                               "<h2>Other:</h2>"
                               "<a href=\"%1?action=close\">Close current session</a>")
                    .arg(self);
    } else {
        page += QStringLiteral("<p style=\"color:red\">No session</p>");
    }
    page += QStringLiteral("</body></html>");
    AnswerPage(Exchange, 200, page.toUtf8());
}

void TWebServerHandler::Answer(const std::shared_ptr<THttpExchange>& Exchange) {
    THttpRequest& request = Exchange->Request;
    // The page counter the session page shows: every request made in the session counts.
    if (request.Session) {
        QString& views = request.Session->Values[QStringLiteral("NumViews")];
        views = QString::number(views.toLongLong() + 1);
    }

    const QString path = request.Path.isEmpty() ? QStringLiteral("/") : request.Path;
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        AnswerPage(*Exchange, 400, ErrorPage(THttpResponse::ReasonText(400)).toUtf8());
        return;
    }

    // "/~" + an absolute path: a folder handed out for a preview, to this machine only.
    const bool isVirtual = path.startsWith(QLatin1String("/~/"));
    if (isVirtual && !request.FromLoopback()) {
        AnswerAccessDenied(*Exchange);
        return;
    }
    if (!isVirtual && IsSessionPage(path)) {
        AnswerSessionPage(*Exchange);
        return;
    }

    QList<TServedFolder> allowed;
    QString documentRoot;
    QString requestPath; // the path below documentRoot, clean
    if (isVirtual) {
        documentRoot = QStringLiteral("/");
        requestPath = QDir::cleanPath(path.mid(2));
    } else {
        documentRoot = WebRootFolder;
        requestPath = QDir::cleanPath(path);
        allowed.append(ServedFolder(WebRootFolder));
    }
    // A link inside the root may lead into a folder handed out, which this machine may see.
    if (request.FromLoopback()) {
        for (const QString& folder : FHandedOut)
            allowed.append(ServedFolder(folder));
    }
    // Each step resolves the path before anything is read or run: first ".." as written, then
    // every link; either leaving the folders served is refused.
    QString local = QDir::cleanPath(QDir(documentRoot).absolutePath() + requestPath);
    if (!InsideAny(local, allowed, false)) {
        AnswerAccessDenied(*Exchange);
        return;
    }
    // The last path resolved, kept: the checks below ask about the same one again.
    QString resolvedFor;
    QString resolved;
    const auto resolve = [&](const QString& Local) {
        if (Local != resolvedFor) {
            resolvedFor = Local;
            resolved = ResolvedPath(Local);
        }
        return resolved;
    };
    // A path below the root whose links all stay inside the root is known to be served
    // without resolving it in full; it is then opened by the name it was checked under.
    const TServedFolder root = isVirtual || allowed.isEmpty() ? TServedFolder() : allowed.first();
    QString beneath;
    const auto resolvesInside = [&](const QString& Local) {
        if (root.Handle && root.Lexical != QLatin1String("/") && Inside(Local, root.Lexical)) {
            const QString relative = Local.mid(root.Lexical.size() + 1);
            bool missing = false;
            if (ResolvesBeneath(*root.Handle, relative, missing)) {
                beneath = Local;
                return true;
            }
            if (missing)
                return true;
        }
        const QString target = resolve(Local);
        return target.isEmpty() || InsideAny(target, allowed, true);
    };
    if (!resolvesInside(local)) {
        AnswerAccessDenied(*Exchange);
        return;
    }

    // One look at the file system per path: QFileInfo keeps what it read.
    QFileInfo file(local);
    if (file.isDir()) {
        for (const char* name : {"index.html", "index.htm", "index.php"}) {
            const QString candidate = local + QLatin1Char('/') + QLatin1String(name);
            if (!QFileInfo::exists(candidate))
                continue;
            if (!resolvesInside(candidate)) {
                AnswerAccessDenied(*Exchange);
                return;
            }
            local = candidate;
            file = QFileInfo(local);
            // The script's environment is built from the request path: it names the script.
            if (QLatin1String(name) == QLatin1String("index.php")) {
                if (!requestPath.endsWith(QLatin1Char('/')))
                    requestPath += QLatin1Char('/');
                requestPath += QLatin1String(name);
            }
            break;
        }
    }

    // "/index.php/route": nothing of that name, but a script along the path, which gets the
    // rest as its path info (as front controllers expect). The nearest existing entry decides:
    // a folder or a plain file there ends the search.
    QString pathInfo;
    if (!file.exists() && !file.isSymLink()) {
        QString scriptPath = requestPath;
        while (scriptPath.size() > 1) {
            scriptPath.truncate(scriptPath.lastIndexOf(QLatin1Char('/')));
            const QString candidate =
                QDir::cleanPath(QDir(documentRoot).absolutePath() + scriptPath);
            const QFileInfo entry(candidate);
            if (!entry.exists() && !entry.isSymLink())
                continue;
            if (entry.isFile() && entry.suffix().toLower() == QLatin1String("php")) {
                if (!InsideAny(candidate, allowed, false) || !resolvesInside(candidate)) {
                    AnswerAccessDenied(*Exchange);
                    return;
                }
                pathInfo = requestPath.mid(scriptPath.size());
                // What the client wrote after the last name is part of it: "/route/".
                if (path.endsWith(QLatin1Char('/')))
                    pathInfo += QLatin1Char('/');
                requestPath = scriptPath;
                local = candidate;
                file = entry;
            }
            break;
        }
    }

    // isFile follows links: a link to a device is no regular file either.
    if (file.exists() && !file.isDir() && !file.isFile()) {
        // Devices and pipes would stall the connection: only regular files are served.
        AnswerAccessDenied(*Exchange);
        return;
    }

    // What the root does not hold goes to the router script when there is one: it answers for
    // the whole site, with the request path as its own name.
    const bool routed = !isVirtual && !file.isFile() && !RouterScript.isEmpty();
    if (file.suffix().toLower() == QLatin1String("php") || routed) {
        if (PhpPath.isEmpty() || !QFileInfo(PhpPath).isFile()) {
            AnswerPage(*Exchange, 500, PhpNotFoundPage());
            return;
        }
        QString script = file.exists() ? resolve(local) : QString();
        if (routed) {
            const QFileInfo router(QDir(WebRootFolder).absoluteFilePath(RouterScript));
            script = router.isFile() ? router.canonicalFilePath() : QString();
        }
        if (script.isEmpty() || !QFileInfo(script).isFile()) {
            AnswerNotFound(*Exchange);
            return;
        }
        if (!CGIRunner) {
            AnswerPage(*Exchange, 500, ErrorPage(THttpResponse::ReasonText(500)).toUtf8());
            return;
        }
        // The script sees the path it was asked by ("/~" kept, so that links to itself work)
        // and runs the file checked above, wherever that path would lead now.
        if (routed)
            request.Path = path;
        else
            request.Path = (isVirtual ? QStringLiteral("/~") : QString()) + requestPath;
        CGIRunner->StartFailedMsg = PhpNotFoundPage();
        CGIRunner->Execute(PhpPath, Exchange, QDir::cleanPath(documentRoot), pathInfo, script);
        return;
    }

    if (!file.isFile()) {
        AnswerNotFound(*Exchange);
        return;
    }
    // The server sends the file from disk in blocks; for HEAD it sends only its size.
    THttpResponse& response = Exchange->Response;
    response = THttpResponse();
    response.Status = 200;
    // The type follows from the name alone (MatchExtension): looked up once per name.
    const QString name = file.fileName();
    auto known = FTypeCache.constFind(name);
    if (known == FTypeCache.constEnd()) {
        static const QMimeDatabase mimeTypes;
        const QMimeType type = mimeTypes.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        if (FTypeCache.size() >= 1024)
            FTypeCache.clear();
        known = FTypeCache.insert(name, type.isValid() && !type.isDefault()
                                            ? type.name().toLatin1()
                                            : QByteArray("application/octet-stream"));
    }
    response.ContentType = *known;
    response.FileName = local == beneath ? local : resolve(local);
    Exchange->Send();
}
