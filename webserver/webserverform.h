#pragma once
// The built-in web server's window: port, document root and PHP interpreter, and the Start/Stop
// button. It owns the server, the request handler and the CGI runner. One window exists at
// most, made on first need and kept until the program ends; the rest of the program reaches the
// server through the functions below.
#include "webserver/cgirunner.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QToolButton;
class THttpServer;
class TidCGIRunner;
class TWebServerHandler;

// The port of a box that holds none that can be used (empty, 0, past 65535): the common
// unprivileged web port (80 would need root).
constexpr quint16 DefaultWebServerPort = 8089;
// The port a box's text names; DefaultWebServerPort when it names none.
quint16 PortOfText(const QString& Text);
// The first port after Port that is free on the loopback addresses (within a hundred); 0 when
// none is.
quint16 NextFreePort(quint16 Port);
// The host names of the "other host names" box: separated by commas or blanks, as the server
// compares them.
QStringList HostNamesOfText(const QString& Text);
// The PHP CGI interpreter for the server: beside PhpExe (the PHP setting) when that names a
// file, else beside or as Box's file; else php-cgi on the search path. Never the command-line
// "php". Box when nothing is found and nothing names a file.
QString FindPhpCgi(const QString& PhpExe, const QString& Box);

class TfmWebServer : public QDialog {
    Q_OBJECT
public:
    explicit TfmWebServer(QWidget* Parent = nullptr);
    ~TfmWebServer() override;

    QLineEdit* edPort = nullptr;
    QLineEdit* edRoot = nullptr;
    QLineEdit* edPhpPath = nullptr;
    // Host names the server answers besides this machine's own (a name in /etc/hosts for a
    // site, say): a page elsewhere could otherwise reach the server through any name.
    QLineEdit* edHosts = nullptr;
    QToolButton* btnRoot = nullptr;
    QToolButton* btnPhpPath = nullptr;
    // The script that answers what the root does not hold (a site's front controller); empty:
    // none.
    QLineEdit* edRouter = nullptr;
    QToolButton* btnRouter = nullptr;
    QPushButton* btnStartStop = nullptr;
    QPushButton* btnClose = nullptr;

    // The document root in use, taken from the root box at every start and stop.
    QString WebRootFolder;

    // Starts a stopped server or stops a running one, as the button does. Errors are shown.
    // A port another program holds is said in words with the next free port: taken at once
    // when the box holds the default port, offered otherwise.
    void StartStop();
    bool Running() const;
    // The port the server listens on (the box's port while stopped).
    quint16 Port() const;
    // Finds the PHP CGI interpreter: once per window, and again while the box names no file
    // (php-cgi installed since, or the one found before gone) unless the person typed or
    // chose what it names.
    void DetectPhpPath();
    // Whether the interpreter the server would run is there to be run.
    bool PhpFound() const;

    THttpServer* Server() const { return FServer.get(); }
    TidCGIRunner* CGIRunner() const { return FRunner.get(); }
    TWebServerHandler* Handler() const { return FHandler.get(); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // WebRootFolder (and the handler's root) from the root box.
    void TakeWebRoot();
    void Start();
    void ChooseRoot();
    void ChoosePhpPath();
    void ChooseRouter();
    void LoadSettings();
    void SaveSettings();
    void UpdateState();
    std::unique_ptr<THttpServer> FServer;
    std::unique_ptr<TidCGIRunner> FRunner;
    std::unique_ptr<TWebServerHandler> FHandler;
    bool FAlreadyDetected = false;
    bool FPhpPathTyped = false;
    // The default port was taken and the server runs on the box's port instead: the box shows
    // the default again when the server stops, and the settings keep the default.
    bool FDefaultPortMoved = false;
};

// What lies beyond the server: the program shows the scripts' messages where it likes.
struct TWebServerHooks {
    // The lines a script wrote to its error output (its warnings and errors), once its run
    // has ended.
    std::function<void(const QList<TScriptMessage>& Messages)> OnScriptMessages;
};
TWebServerHooks& WebServerHooks();

// The window, null until first needed.
TfmWebServer* WebServerWindow();
// Makes the window (owned by Parent, the main window) when there is none; with Start, starts a
// stopped server; finds the interpreter; true when the server runs.
bool EnsureWebServer(bool Start, QWidget* Parent = nullptr);
// Whether the server has a PHP interpreter to run pages with (looked for first, as a start
// would); false without the window.
bool WebServerFindsPhp();
// The server's address of local file Path: below the document root its address there (so the
// page sees the root as DOCUMENT_ROOT), else "http://localhost:<port>/~" + Path, handing out
// Path's folder; empty without the window.
QString GetWebServerURL(const QString& Path);
// Lets the server show Folder (the current project's root) under "/~".
void HandOutWebServerFolder(const QString& Folder);
// Ends every script run that is waiting (the debugger's Stop).
void StopWebServerScripts();
// Stops the server and frees the window, which writes its settings.
void FreeWebServer();
