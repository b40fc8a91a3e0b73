#pragma once
// How the built-in web server answers a request: files of the document root, folders handed out
// for previews under the virtual folder "/~" (an absolute local path, to this machine only),
// index files, PHP scripts through the CGI runner (with the path after a script as its path
// info), a router script for what the root does not hold, the session page, and the error
// pages. Every path is resolved (links and "..") before anything is read or run; one that leaves
// the root and the handed-out folders is refused with 403.
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class THttpExchange;
class THttpSessions;
class TidCGIRunner;

// A folder the server may show, in the two forms a path is checked against: as written (to
// refuse "..") and resolved (to refuse links that lead out of it).
struct TServedFolder {
    QString Lexical;
    QString Canonical;
    // The resolved folder, open (O_PATH) for checking the paths below it; null when it could
    // not be opened.
    std::shared_ptr<const int> Handle;
};

class TWebServerHandler {
public:
    // The document root in use (an existing folder).
    QString WebRootFolder;
    // The PHP CGI interpreter.
    QString PhpPath;
    // A script that answers every request of the root that names nothing there (a folder
    // without an index, a missing file), as a site's front controller; relative to the root.
    // Empty: those get 404.
    QString RouterScript;
    // Runs ".php" requests; not owned.
    TidCGIRunner* CGIRunner = nullptr;
    // Folder of "MsgAccessDenied.htm" and "MsgPhpNotFound.htm" (the program's "data/webserver/").
    QString MessagesFolder;
    // The server's session table, for the session page's "close"; not owned. Without it a
    // closed session only loses its values.
    THttpSessions* Sessions = nullptr;

    // Lets "/~" + Folder and what lies below it be served to local clients.
    void HandOutFolder(const QString& Folder);
    QStringList HandedOutFolders() const { return FHandedOut; }

    // Answers Exchange (now, or later when a script runs).
    void Answer(const std::shared_ptr<THttpExchange>& Exchange);

    // The built-in texts of the two error pages.
    static QString AccessDeniedText();
    static QString PhpNotFoundText();
    // The PHP-not-found page as sent: the messages folder's file when present, else the
    // built-in text (also what the runner answers when the interpreter does not start).
    QByteArray PhpNotFoundPage() const;

private:
    QString MessagePage(const QString& FileName, const QString& Fallback) const;
    static void AnswerPage(THttpExchange& Exchange, int Status, const QByteArray& Page);
    void AnswerAccessDenied(THttpExchange& Exchange) const;
    static void AnswerNotFound(THttpExchange& Exchange);
    bool IsSessionPage(const QString& Path) const;
    void AnswerSessionPage(THttpExchange& Exchange);
    TServedFolder ServedFolder(const QString& Folder) const;
    QStringList FHandedOut;
    struct TServedEntry {
        TServedFolder Folder;
        qint64 ResolvedAt = 0;
    };
    mutable QHash<QString, TServedEntry> FServedCache;
    // Content types by file name.
    QHash<QString, QByteArray> FTypeCache;
};
