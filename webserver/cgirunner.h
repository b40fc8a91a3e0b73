#pragma once
// Answers one HTTP request by running a program as a CGI/1.1 script (the PHP CGI interpreter for
// the built-in web server): the environment is built from the request, the program runs in a
// process group of its own with the request body on its input, and its output becomes the
// response (status, headers, body) once it ends. Runs are asynchronous on the thread that owns
// the runner; several may run at once. A run that passes TimeOut, or is waiting when Stop is
// called (the stop event of every waiting run), is killed with everything it started and
// answered with TimeOutMsg and status 500.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class THttpExchange;
class THttpRequest;
class THttpResponse;
class TCgiRun;

// What the environment is built from besides the request.
struct TCgiEnvironmentInfo {
    QString ServerSoftware; // empty: no SERVER_SOFTWARE
    bool PHPSupport = true;
    QString PHPIniPath; // PHPRC only when not empty
    QString LocalDoc;   // the program run (the interpreter)
    QString DocumentRoot;
    // The script's local path as the caller resolved it (a path under the virtual folder "/~"
    // does not lie below DocumentRoot); empty: DocumentRoot followed by the request path. It is
    // SCRIPT_FILENAME.
    QString ScriptPath;
    // What the request path names after the script ("/route" of "/index.php/route"): PATH_INFO,
    // and below DocumentRoot PATH_TRANSLATED; empty: neither is set. The request path itself
    // names the script (SCRIPT_NAME).
    QString PathInfo;
    QString ServerAdmin;
    QString XdebugConfig;       // XDEBUG_CONFIG when not empty
    QString XdebugSessionStart; // XDEBUG_SESSION_START when not empty
};

// The whole environment of a run, "NAME=value" entries in their order; nothing of the program's
// own environment but PATH. Header variables of missing headers are present and empty; request
// headers outside the fixed table follow as HTTP_<NAME> (never HTTP_PROXY). SERVER_NAME is the
// host the client asked for, without its port.
QStringList BuildCgiEnvironment(const THttpRequest& Request, const TCgiEnvironmentInfo& Info);

// Turns a script's whole output into Response: the header block up to the first blank line
// (CR LF CR LF, or LF LF) read as Latin-1, "Status" (200 when missing or not a number),
// "Content-Type", every header passed on, a "Location" without Status giving 302, and the bytes
// after the blank line as the body, untouched. False when the output holds no blank line: then
// only the content type "text/html" is set and the server sends its default reply.
bool ParseCgiOutput(const QByteArray& Output, THttpResponse& Response);

// One line a script's interpreter wrote to its error output, with the place it names: its own
// ("in /x.php on line 3", a stack frame "#0 /x.php(3): f()", "in /x.php:3"), else the place of
// the message it belongs to (a line starting "PHP ..." begins one, the lines after it continue
// it). Kind from the message's label: "... error" is an error, "Warning" a warning.
struct TScriptMessage {
    enum TKind { Information, Warning, Error };
    QString Text;
    QString File; // empty: no place named
    int Line = 0;
    TKind Kind = Information;
};
// The lines of ErrorOutput (UTF-8, CR LF or LF), blank ones left out.
QList<TScriptMessage> ParseScriptMessages(const QByteArray& ErrorOutput);

class TidCGIRunner : public QObject {
    Q_OBJECT
public:
    explicit TidCGIRunner(QObject* Parent = nullptr);
    ~TidCGIRunner() override;

    QString PHPIniPath;
    bool PHPSupport = true;
    QString ServerSoftware;
    // Longest wait for a run in milliseconds; 0 waits without limit.
    quint32 TimeOut = 0;
    QByteArray TimeOutMsg = "<html><body><h1><center>Process was terminated.</body></html>";
    QByteArray ErrorMsg = "<html><body><h1><center>Internal Server Error</body></html>";
    // Body of the 500 answer when the interpreter cannot be started (the handler's PHP-not-found
    // page); empty: ErrorMsg.
    QByteArray StartFailedMsg;
    // A run whose output grows past this is killed and answered with 500 and ErrorMsg, so a
    // runaway script cannot exhaust the memory.
    qsizetype MaxOutputBytes = qsizetype(1) << 30;
    // What a run writes to its error output is kept up to this; the rest is counted and left
    // out, so a script writing warnings in a loop cannot exhaust the memory either.
    qsizetype MaxErrorBytes = 64 * 1024;
    // Called once a run has ended, however it ended, when it wrote to its error output: its
    // lines (the last one saying how much was left out past MaxErrorBytes). The error output
    // never becomes part of the answer.
    std::function<void(const QList<TScriptMessage>& Messages)> OnScriptMessages;
    QString ServerAdmin;
    QString XDEBUG_CONFIG;
    QString XDEBUG_SESSION_START;
    // Options added to the interpreter's command line, asked for at every run: while the
    // debugger listens it loads and sets up its engine this way ("-d" settings), so that no
    // system configuration has to be changed.
    std::function<QStringList()> OnInterpreterOptions;
    std::function<void()> OnBeforeExecute;
    std::function<void()> OnAfterExecute;

    // Runs LocalDoc (the interpreter) for Exchange's request and sends the exchange when the
    // run ends, however it ends. Returns at once.
    // PathInfo, ScriptPath: see TCgiEnvironmentInfo. The run's working folder is the script's
    // folder, so relative includes work.
    void Execute(const QString& LocalDoc, const std::shared_ptr<THttpExchange>& Exchange,
                 const QString& DocumentRoot, const QString& PathInfo,
                 const QString& ScriptPath = QString());
    // The stop event: ends every run that is waiting now (status 500, TimeOutMsg). Runs started
    // later are not affected.
    void Stop();
    // Runs not yet ended.
    int RunningCount() const;
    // The process group ids of the runs not yet ended (each run's interpreter leads its group).
    QList<qint64> ProcessGroups() const;

private:
    friend class TCgiRun;
    void Finished(TCgiRun* Run);
    void Answer(TCgiRun* Run, int Status, const QByteArray& Body);
    void TakeErrors(TCgiRun* Run, const QByteArray& Bytes);
    std::vector<std::unique_ptr<TCgiRun>> FRuns;
};
