#pragma once
// How the built-in web server answers a request: files of the document root, folders handed out
// for previews under the virtual folder "/~" (an absolute local path, to this machine only),
// index files, PHP scripts through the CGI runner, the session page, and the error pages. Every
// path is resolved (links and "..") before anything is read or run; one that leaves the root and
// the handed-out folders is refused with 403.
#include <QString>
#include <QStringList>

#include <memory>

class THttpExchange;
class TidCGIRunner;

class TWebServerHandler {
public:
    // The document root in use (an existing folder).
    QString WebRootFolder;
    // The PHP CGI interpreter.
    QString PhpPath;
    // Runs ".php" requests; not owned.
    TidCGIRunner* CGIRunner = nullptr;
    // Folder of "MsgAccessDenied.htm" and "MsgPhpNotFound.htm" (the program's "data/webserver/").
    QString MessagesFolder;

    // Lets "/~" + Folder and what lies below it be served to local clients.
    void HandOutFolder(const QString& Folder);
    QStringList HandedOutFolders() const { return FHandedOut; }

    // Answers Exchange (now, or later when a script runs).
    void Answer(const std::shared_ptr<THttpExchange>& Exchange);

    // The built-in texts of the two error pages.
    static QString AccessDeniedText();
    static QString PhpNotFoundText();

private:
    QStringList FHandedOut;
};
