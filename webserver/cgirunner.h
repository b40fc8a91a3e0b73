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
    // PATH_TRANSLATED and SCRIPT_FILENAME.
    QString ScriptPath;
    QString Action; // PATH_INFO when not empty, else the request path
    QString ServerAdmin;
    QString XdebugConfig;       // XDEBUG_CONFIG when not empty
    QString XdebugSessionStart; // XDEBUG_SESSION_START when not empty
};

// The whole environment of a run, "NAME=value" entries in their order; nothing of the program's
// own environment but PATH. Header variables of missing headers are present and empty; request
// headers outside the fixed table follow as HTTP_<NAME> (never HTTP_PROXY).
QStringList BuildCgiEnvironment(const THttpRequest& Request, const TCgiEnvironmentInfo& Info);

// Turns a script's whole output into Response: the header block up to the first blank line
// (CR LF CR LF, or LF LF) read as Latin-1, "Status" (200 when missing or not a number),
// "Content-Type", every header passed on, a "Location" without Status giving 302, and the bytes
// after the blank line as the body, untouched. False when the output holds no blank line: then
// only the content type "text/html" is set and the server sends its default reply.
bool ParseCgiOutput(const QByteArray& Output, THttpResponse& Response);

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
    // ScriptPath: see TCgiEnvironmentInfo::ScriptPath. The run's working folder is the script's
    // folder, so relative includes work.
    void Execute(const QString& LocalDoc, const std::shared_ptr<THttpExchange>& Exchange,
                 const QString& DocumentRoot, const QString& Action,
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
    std::vector<std::unique_ptr<TCgiRun>> FRuns;
};
