#include "webserver/cgirunner.h"

#include "webserver/httpserver.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// ---- the environment ------------------------------------------------------------------------

namespace {

// The value of a header looked up by key: the key itself, then without a leading "HTTP_", then
// with "_" written as "-" (so "CACHE_CONTROL" finds "Cache-Control").
QByteArray HeaderByKey(const THttpRequest& Request, const QByteArray& Key) {
    QByteArray value = Request.Header(Key);
    if (!value.isEmpty())
        return value;
    QByteArray name = Key.startsWith("HTTP_") ? Key.mid(5) : Key;
    value = Request.Header(name);
    if (!value.isEmpty())
        return value;
    return Request.Header(name.replace('_', '-'));
}

QString AddressText(const QHostAddress& Address) {
    // A client reaching a dual-stack socket over IPv4 shows as "::ffff:a.b.c.d"; scripts expect
    // the plain IPv4 form.
    bool isV4 = false;
    const quint32 v4 = Address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : Address.toString();
}

struct THeaderVariable {
    const char* Variable;
    const char* Key;
};

constexpr THeaderVariable HeaderVariables[] = {
    {"HTTP_DATE", "DATE"},
    {"HTTP_CACHE_CONTROL", "CACHE_CONTROL"},
    {"HTTP_ACCEPT", "ACCEPT"},
    {"HTTP_FROM", "FROM"},
    {"HTTP_HOST", "HOST"},
    {"HTTP_IF_MODIFIED_SINCE", "IF-MODIFIED-SINCE"},
    {"HTTP_REFERER", "REFERER"},
    {"HTTP_CONTENT_ENCODING", "CONTENT-ENCODING"},
    {"HTTP_CONTENT_VERSION", "CONTENT-VERSION"},
    {"HTTP_DERIVED_FROM", "DERIVED-FROM"},
    {"HTTP_EXPIRES", "EXPIRES"},
    {"HTTP_TITLE", "TITLE"},
    {"HTTP_CONNECTION", "CONNECTION"},
    {"HTTP_AUTHORIZATION", "AUTHORIZATION"},
    {"HTTP_ACCEPT_LANGUAGE", "ACCEPT-LANGUAGE"},
    {"HTTP_ACCEPT_ENCODING", "ACCEPT-ENCODING"},
};

// The host of a Host value: "localhost:8089" -> "localhost", "[::1]:8089" -> "[::1]".
QString HostWithoutPort(const QString& Host) {
    if (Host.startsWith(QLatin1Char('['))) {
        const qsizetype close = Host.indexOf(QLatin1Char(']'));
        return close < 0 ? Host : Host.left(close + 1);
    }
    const qsizetype colon = Host.indexOf(QLatin1Char(':'));
    return colon < 0 ? Host : Host.left(colon);
}

QString ScriptPathOf(const THttpRequest& Request, const TCgiEnvironmentInfo& Info) {
    if (!Info.ScriptPath.isEmpty())
        return QDir::cleanPath(QFileInfo(Info.ScriptPath).absoluteFilePath());
    return QDir::cleanPath(
        QFileInfo(Info.DocumentRoot + QLatin1Char('/') + Request.Path).absoluteFilePath());
}

} // namespace

QStringList BuildCgiEnvironment(const THttpRequest& Request, const TCgiEnvironmentInfo& Info) {
    QStringList env;
    QStringList names; // upper-case names already written, so extra headers never repeat them
    auto add = [&](const QString& Name, const QString& Value) {
        env << Name + QLatin1Char('=') + Value;
        names << Name;
    };
    auto fromBytes = [](const QByteArray& Bytes) { return QString::fromUtf8(Bytes); };

    const QString path = Request.Path;
    QString url = path;
    const qsizetype exe = path.toUpper().indexOf(QLatin1String(".EXE"));
    if (exe >= 0)
        url = path.left(exe + 4);
    // CONTENT_LENGTH must tell the body's real size: a chunked body arrives decoded and without
    // a Content-Length header, and the interpreter reads exactly CONTENT_LENGTH bytes.
    const QString contentLength = !Request.Body.isEmpty()
                                      ? QString::number(Request.Body.size())
                                      : fromBytes(Request.Header("Content-Length"));
    const QString script = ScriptPathOf(Request, Info);
    QString requestUri = QString::fromUtf8(Request.Target);
    if (requestUri.isEmpty())
        requestUri = path + (Request.Query.isEmpty()
                                 ? QString()
                                 : QLatin1Char('?') + QString::fromLatin1(Request.Query));

    if (!Info.ServerSoftware.isEmpty())
        add(QStringLiteral("SERVER_SOFTWARE"), Info.ServerSoftware);
    add(QStringLiteral("HTTP_CONTENT_TYPE"), fromBytes(Request.Header("Content-Type")));
    add(QStringLiteral("CONTENT_TYPE"), fromBytes(Request.Header("Content-Type")));
    add(QStringLiteral("URL"), url);
    if (Info.PHPSupport) {
        // An empty PHPRC (or one in quotes) makes the interpreter look for its settings in a
        // folder that does not exist; without PHPRC it uses its own.
        if (!Info.PHPIniPath.isEmpty())
            add(QStringLiteral("PHPRC"), Info.PHPIniPath);
        add(QStringLiteral("REDIRECT_STATUS"), QStringLiteral("200"));
        add(QStringLiteral("HTTP_REDIRECT_STATUS"), QStringLiteral("200"));
        // No REDIRECT_URL: beside it the interpreter takes PATH_TRANSLATED for the script (the
        // way of servers that run it as a handler) and hides PATH_INFO.
    }
    add(QStringLiteral("CONTENT_LENGTH"), contentLength);
    add(QStringLiteral("HTTP_CONTENT_LENGTH"), contentLength);
    // The name only: scripts build their own addresses from it and SERVER_PORT. A request
    // without a Host header is named by the address it reached.
    const QString host = HostWithoutPort(Request.Host().trimmed());
    add(QStringLiteral("SERVER_NAME"), host.isEmpty() ? AddressText(Request.LocalAddress) : host);
    add(QStringLiteral("SERVER_PROTOCOL"), QString::fromLatin1(Request.Version));
    add(QStringLiteral("SERVER_PORT"), QString::number(Request.LocalPort));
    add(QStringLiteral("GATEWAY_INTERFACE"), QStringLiteral("CGI/1.1"));
    add(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(Request.Method));
    add(QStringLiteral("SCRIPT_NAME"), url);
    add(QStringLiteral("QUERY_STRING"), QString::fromLatin1(Request.Query));
    add(QStringLiteral("REMOTE_ADDR"), AddressText(Request.RemoteAddress));
    add(QStringLiteral("REMOTE_HOST"), QHostInfo::localHostName());
    add(QStringLiteral("PATH"), QString::fromLocal8Bit(qgetenv("PATH")));
    // Both only when the path goes on after the script: a PATH_INFO naming the script itself
    // would make the interpreter see it twice in PHP_SELF.
    if (!Info.PathInfo.isEmpty())
        add(QStringLiteral("PATH_INFO"), Info.PathInfo);
    add(QStringLiteral("REQUEST_URI"), requestUri);
    if (!Info.PathInfo.isEmpty())
        add(QStringLiteral("PATH_TRANSLATED"),
            QDir::cleanPath(Info.DocumentRoot + QLatin1Char('/') + Info.PathInfo));
    // The script, not the interpreter: the interpreter then finds it whether or not it honours
    // REDIRECT_URL, and a wrong path gets its own "No input file" answer instead of the
    // interpreter's file being read as a script.
    add(QStringLiteral("SCRIPT_FILENAME"), script);
    for (const THeaderVariable& header : HeaderVariables)
        add(QLatin1String(header.Variable), fromBytes(HeaderByKey(Request, header.Key)));
    add(QStringLiteral("HTTP_USER_AGENT"), fromBytes(Request.Header("User-Agent")));
    add(QStringLiteral("HTTP_COOKIE"), fromBytes(Request.Header("cookie")));
    add(QStringLiteral("SERVER_ADDR"), AddressText(Request.LocalAddress));
    add(QStringLiteral("DOCUMENT_ROOT"), Info.DocumentRoot);
    add(QStringLiteral("SERVER_ADMIN"), Info.ServerAdmin);
    add(QStringLiteral("PHP_SELF"), path + Info.PathInfo);
    if (!Info.XdebugConfig.isEmpty())
        add(QStringLiteral("XDEBUG_CONFIG"), Info.XdebugConfig);
    if (!Info.XdebugSessionStart.isEmpty())
        add(QStringLiteral("XDEBUG_SESSION_START"), Info.XdebugSessionStart);

    // Every other request header reaches the script as HTTP_<NAME>, as with any CGI server
    // (X-Requested-With, Origin...). "Proxy" never does: HTTP_PROXY would steer the script's
    // own outgoing requests to a host the client chose.
    for (const THttpHeader& header : Request.Headers) {
        bool plain = !header.Name.isEmpty();
        for (const char c : header.Name)
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
        if (!plain)
            continue;
        const QString name =
            QStringLiteral("HTTP_") + QString::fromLatin1(header.Name).toUpper().replace('-', '_');
        if (name == QLatin1String("HTTP_PROXY") || names.contains(name))
            continue;
        add(name, fromBytes(header.Value));
    }
    return env;
}

// ---- the output ---------------------------------------------------------------------------

bool ParseCgiOutput(const QByteArray& Output, THttpResponse& Response) {
    // The blank line is looked for in the bytes: the body may hold anything, and only the
    // header block is text.
    const qsizetype crlf = Output.indexOf("\r\n\r\n");
    const qsizetype lf = Output.indexOf("\n\n");
    qsizetype headEnd = -1, bodyStart = -1;
    if (crlf >= 0 && (lf < 0 || crlf < lf)) {
        headEnd = crlf;
        bodyStart = crlf + 4;
    } else if (lf >= 0) {
        headEnd = lf;
        bodyStart = lf + 2;
    }
    if (headEnd < 0) {
        Response.ContentType = "text/html";
        return false;
    }

    bool hasStatus = false, hasLocation = false;
    int status = 200;
    QByteArray statusText;
    for (QByteArray line : Output.left(headEnd).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        // Only the first ":" parts name from value: "X-A: b: c" keeps "b: c".
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Status", Qt::CaseInsensitive) == 0) {
            hasStatus = true;
            bool ok = false;
            const int number = value.left(3).toInt(&ok);
            status = ok ? number : 200;
            statusText = ok ? value.mid(3).trimmed() : QByteArray();
            continue;
        }
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            Response.ContentType = value;
            continue;
        }
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            hasLocation = true;
        Response.Headers.append({name, value});
    }
    // A redirect the script sent with a status of its own (301, 303, 307) keeps that status.
    if (hasLocation && !hasStatus)
        status = 302;
    Response.Status = status;
    Response.StatusText = statusText;
    Response.Body = Output.mid(bodyStart);
    return true;
}

// ---- the error output ----------------------------------------------------------------------

QList<TScriptMessage> ParseScriptMessages(const QByteArray& ErrorOutput) {
    // "[01-Jan-2024 10:00:00 UTC] PHP Warning:  ..." (a log line) or "PHP Warning:  ...".
    static const QRegularExpression start(QStringLiteral("^(?:\\[[^\\]]*\\] )?PHP ([A-Za-z ]+):"));
    static const QRegularExpression places[] = {
        // The last " in ": the message before it may hold one ("... in array in /x.php").
        QRegularExpression(QStringLiteral("^.* in (.+?) on line (\\d+)\\s*$")),
        QRegularExpression(QStringLiteral("^\\s*#\\d+ (.+)\\((\\d+)\\): ")),
        QRegularExpression(QStringLiteral("^.* in (/.+?):(\\d+)\\s*$")),
    };
    QList<TScriptMessage> messages;
    qsizetype first = 0; // the first line of the message being read
    const auto placeMessage = [&messages](qsizetype From) {
        // Lines without a place of their own take the first one the message names.
        QString file;
        int line = 0;
        for (qsizetype i = From; i < messages.size() && file.isEmpty(); ++i) {
            file = messages[i].File;
            line = messages[i].Line;
        }
        for (qsizetype i = From; i < messages.size(); ++i) {
            if (messages[i].File.isEmpty()) {
                messages[i].File = file;
                messages[i].Line = line;
            }
        }
    };
    TScriptMessage::TKind kind = TScriptMessage::Information;
    for (const QString& raw : QString::fromUtf8(ErrorOutput).split(QLatin1Char('\n'))) {
        QString text = raw;
        while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (text.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch label = start.match(text);
        if (label.hasMatch()) {
            placeMessage(first);
            first = messages.size();
            const QString name = label.captured(1).toLower();
            kind = name.contains(QLatin1String("error"))     ? TScriptMessage::Error
                   : name.contains(QLatin1String("warning")) ? TScriptMessage::Warning
                                                             : TScriptMessage::Information;
        }
        TScriptMessage message;
        message.Text = text;
        message.Kind = kind;
        for (const QRegularExpression& place : places) {
            const QRegularExpressionMatch m = place.match(text);
            if (m.hasMatch()) {
                message.File = m.captured(1);
                message.Line = m.captured(2).toInt();
                break;
            }
        }
        messages.append(message);
    }
    placeMessage(first);
    return messages;
}

// ---- runs -----------------------------------------------------------------------------------

class TCgiRun {
public:
    std::shared_ptr<THttpExchange> Exchange;
    std::unique_ptr<QProcess> Process;
    std::unique_ptr<QTimer> Timer;
    std::function<void()> PreviousOnClosed;
    QByteArray Output;
    QByteArray Errors;
    qsizetype ErrorsLeftOut = 0;
    qint64 Group = 0;
    bool Answered = false;

    // Ends the process and everything it started: the interpreter leads a process group of its
    // own, so a child the script started (a shell, a sleep) goes with it.
    void Kill() {
        if (Group > 0)
            ::killpg(static_cast<pid_t>(Group), SIGKILL);
        if (Process && Process->state() != QProcess::NotRunning)
            Process->kill();
    }
};

TidCGIRunner::TidCGIRunner(QObject* Parent) : QObject(Parent) {}

TidCGIRunner::~TidCGIRunner() {
    // The owner stops its processes: nothing outlives the runner. The QProcess destructors reap
    // the killed interpreters.
    for (const auto& run : FRuns) {
        QObject::disconnect(run->Process.get(), nullptr, nullptr, nullptr);
        run->Kill();
        if (run->Exchange)
            run->Exchange->OnClosed = std::move(run->PreviousOnClosed);
        if (!run->Answered) {
            run->Answered = true;
            run->Exchange->Response = THttpResponse();
            run->Exchange->Response.Status = 500;
            run->Exchange->Response.ContentType = "text/html";
            run->Exchange->Response.Body = TimeOutMsg;
            run->Exchange->Send();
        }
    }
    FRuns.clear();
}

void TidCGIRunner::Execute(const QString& LocalDoc, const std::shared_ptr<THttpExchange>& Exchange,
                           const QString& DocumentRoot, const QString& PathInfo,
                           const QString& ScriptPath) {
    // A client that has already gone gets nothing run for it.
    if (Exchange->Closed())
        return;
    if (OnBeforeExecute)
        OnBeforeExecute();
    TCgiEnvironmentInfo info;
    info.ServerSoftware = ServerSoftware;
    info.PHPSupport = PHPSupport;
    info.PHPIniPath = PHPIniPath;
    info.LocalDoc = LocalDoc;
    info.DocumentRoot = DocumentRoot;
    info.PathInfo = PathInfo;
    info.ScriptPath = ScriptPath;
    info.ServerAdmin = ServerAdmin;
    info.XdebugConfig = XDEBUG_CONFIG;
    info.XdebugSessionStart = XDEBUG_SESSION_START;
    const THttpRequest& request = Exchange->Request;

    FRuns.push_back(std::make_unique<TCgiRun>());
    TCgiRun* run = FRuns.back().get();
    run->Exchange = Exchange;
    run->Process = std::make_unique<QProcess>();
    QProcess* process = run->Process.get();

    QProcessEnvironment env;
    for (const QString& entry : BuildCgiEnvironment(request, info)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process->setProcessEnvironment(env);
    process->setProgram(LocalDoc);
    // An argument list, never a command line through a shell: paths with blanks or quotes stay
    // one argument each.
    QStringList arguments;
    if (!PHPIniPath.isEmpty())
        arguments << QStringLiteral("-c") << PHPIniPath;
    if (OnInterpreterOptions)
        arguments += OnInterpreterOptions();
    process->setArguments(arguments);
    // The script's folder, so that its relative includes and file names work.
    const QString folder = QFileInfo(ScriptPathOf(request, info)).absolutePath();
    if (QFileInfo(folder).isDir())
        process->setWorkingDirectory(folder);
    // The interpreter's messages come on their own channel, never into the header block: the
    // person sees them in the program, the client does not.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const bool hasBody = !request.Body.isEmpty();
    if (!hasBody)
        process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setpgid(0, 0); });

    connect(process, &QProcess::started, this, [run, hasBody] {
        if (hasBody) {
            run->Process->write(run->Exchange->Request.Body);
            // Closed after the body (once it is written): a script reading its input to the end
            // never waits for more.
            run->Process->closeWriteChannel();
        }
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, run] {
        run->Output += run->Process->readAllStandardOutput();
        if (run->Output.size() > MaxOutputBytes && !run->Answered) {
            run->Kill();
            Answer(run, 500, ErrorMsg);
        }
    });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, run] { TakeErrors(run, run->Process->readAllStandardError()); });
    connect(process, &QProcess::finished, this, [this, run] {
        TakeErrors(run, run->Process->readAllStandardError());
        if (!run->Answered) {
            run->Output += run->Process->readAllStandardOutput();
            THttpResponse& response = run->Exchange->Response;
            response = THttpResponse();
            if (ParseCgiOutput(run->Output, response)) {
                run->Answered = true;
                run->Exchange->Send();
            } else {
                // Output without a header block (a crashed interpreter, a program that is no
                // CGI script) is no answer of its own.
                Answer(run, 500, ErrorMsg);
            }
        }
        Finished(run);
    });
    connect(process, &QProcess::errorOccurred, this, [this, run](QProcess::ProcessError Error) {
        if (Error != QProcess::FailedToStart)
            return;
        Answer(run, 500, StartFailedMsg.isEmpty() ? ErrorMsg : StartFailedMsg);
        Finished(run);
    });

    if (TimeOut > 0) {
        run->Timer = std::make_unique<QTimer>();
        run->Timer->setSingleShot(true);
        connect(run->Timer.get(), &QTimer::timeout, this, [this, run] {
            run->Kill();
            Answer(run, 500, TimeOutMsg);
        });
        run->Timer->start(static_cast<int>(std::min<quint32>(TimeOut, INT_MAX)));
    }

    // A client that went away no longer waits for the answer: its run ends.
    run->PreviousOnClosed = Exchange->OnClosed;
    Exchange->OnClosed = [run] {
        if (run->PreviousOnClosed)
            run->PreviousOnClosed();
        run->Answered = true;
        run->Kill();
    };

    process->start();
    // A start failure may have ended the run inside start().
    const bool alive = std::any_of(FRuns.begin(), FRuns.end(),
                                   [run](const auto& Owned) { return Owned.get() == run; });
    if (alive && process->processId() > 0) {
        run->Group = process->processId();
        // The parent sets the group too, so a kill that comes before the child has run its own
        // setpgid still reaches the whole group.
        ::setpgid(static_cast<pid_t>(run->Group), static_cast<pid_t>(run->Group));
    }
}

void TidCGIRunner::TakeErrors(TCgiRun* Run, const QByteArray& Bytes) {
    const qsizetype room = std::max<qsizetype>(0, MaxErrorBytes - Run->Errors.size());
    Run->Errors += Bytes.left(room);
    Run->ErrorsLeftOut += std::max<qsizetype>(0, Bytes.size() - room);
}

void TidCGIRunner::Answer(TCgiRun* Run, int Status, const QByteArray& Body) {
    if (Run->Answered)
        return;
    Run->Answered = true;
    THttpResponse& response = Run->Exchange->Response;
    response = THttpResponse();
    response.Status = Status;
    response.ContentType = "text/html";
    response.Body = Body;
    Run->Exchange->Send();
}

void TidCGIRunner::Stop() {
    for (const auto& run : FRuns) {
        if (run->Answered)
            continue;
        run->Kill();
        Answer(run.get(), 500, TimeOutMsg);
    }
}

int TidCGIRunner::RunningCount() const {
    return static_cast<int>(FRuns.size());
}

QList<qint64> TidCGIRunner::ProcessGroups() const {
    QList<qint64> groups;
    for (const auto& run : FRuns) {
        if (run->Group > 0)
            groups << run->Group;
    }
    return groups;
}

void TidCGIRunner::Finished(TCgiRun* Run) {
    const auto it = std::find_if(FRuns.begin(), FRuns.end(),
                                 [Run](const auto& Owned) { return Owned.get() == Run; });
    if (it == FRuns.end())
        return;
    std::unique_ptr<TCgiRun> owned = std::move(*it);
    FRuns.erase(it);
    if (owned->Exchange->OnClosed)
        owned->Exchange->OnClosed = std::move(owned->PreviousOnClosed);
    if (owned->Timer)
        owned->Timer->stop();
    // This runs inside a signal of the process: it is deleted once the signal has returned.
    QObject::disconnect(owned->Process.get(), nullptr, this, nullptr);
    owned->Process.release()->deleteLater();
    if (OnScriptMessages && (!owned->Errors.isEmpty() || owned->ErrorsLeftOut > 0)) {
        QList<TScriptMessage> messages = ParseScriptMessages(owned->Errors);
        if (owned->ErrorsLeftOut > 0) {
            TScriptMessage more;
            more.Text = QStringLiteral("(%1 more bytes of error output left out)")
                            .arg(owned->ErrorsLeftOut);
            messages.append(more);
        }
        OnScriptMessages(messages);
    }
    if (OnAfterExecute)
        OnAfterExecute();
}
