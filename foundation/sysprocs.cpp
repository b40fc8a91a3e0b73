#include "foundation/sysprocs.h"

#include "foundation/myunicode.h"

#ifdef __SANITIZE_THREAD__
#include <sanitizer/tsan_interface.h>
extern "C" void AnnotateIgnoreWritesBegin(const char* File, int Line);
extern "C" void AnnotateIgnoreWritesEnd(const char* File, int Line);
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Messages and the delayed call queue

namespace {

QMutex gMessageLock;
TErrorMessageHandler gMessageHandler;

void ShowMessage(TMessageKind kind, const QString& caption, const QString& text) {
    TErrorMessageHandler handler;
    {
        QMutexLocker lock(&gMessageLock);
        handler = gMessageHandler;
    }
    if (handler)
        handler(kind, caption, text);
    else
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
}

// Qt's event queue hands a queued call over under its own lock, inside a library that
// ThreadSanitizer does not see into: what the caller did before is released to the main thread
// here, and the copy Qt makes of the call is not taken for a write racing with its run.
#ifdef __SANITIZE_THREAD__
char gQueueHandOver;
void QueueHandOverBegin() {
    __tsan_release(&gQueueHandOver);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
}
void QueueHandOverEnd() {
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
}
void QueueHandOverAcquire() {
    __tsan_acquire(&gQueueHandOver);
}
#else
void QueueHandOverBegin() {}
void QueueHandOverEnd() {}
void QueueHandOverAcquire() {}
#endif

void RunGuarded(const std::function<void()>& proc) {
    try {
        proc();
    } catch (const std::exception& e) {
        ShowErrorMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorMessage(QStringLiteral("Unknown error in a queued call."));
    }
}

} // namespace

void RunOnMainThreadLater(std::function<void()> proc) {
    // The application object always lives on the main thread.
    RunOnMainThreadLater(QCoreApplication::instance(), std::move(proc));
}

void RunOnMainThreadLater(QObject* Context, std::function<void()> proc) {
    if (!Context || !proc)
        return;
    QueueHandOverBegin();
    // Queued calls to one receiver are delivered in the order they were posted, and those to a
    // receiver destroyed first are dropped.
    QMetaObject::invokeMethod(
        Context,
        [proc = std::move(proc)] {
            QueueHandOverAcquire();
            RunGuarded(proc);
        },
        Qt::QueuedConnection);
    QueueHandOverEnd();
}

void SetErrorMessageHandler(TErrorMessageHandler handler) {
    QMutexLocker lock(&gMessageLock);
    gMessageHandler = std::move(handler);
}

void ShowErrorMessage(const QString& text) {
    ShowMessage(TMessageKind::Error, QStringLiteral("Error"), text);
}

void ShowErrorMessage(const QString& caption, const QString& text) {
    ShowMessage(TMessageKind::Error, caption, text);
}

void ShowInformationMessage(const QString& caption, const QString& text) {
    ShowMessage(TMessageKind::Information, caption, text);
}

void ShowLastError() {
    // Taken at once: whatever runs next may set errno again.
    const int error = errno;
    ShowErrorMessage(QString::fromLocal8Bit(std::strerror(error)));
}

// ---------------------------------------------------------------------------------------------
// Console programs

namespace {

const char* const LongLineMessage =
    "Line too long for the buffer. Please report this to the technical support.";

// Program output decoded as text files are (UTF-8 when the bytes are UTF-8, else the legacy code
// page), so that no byte is lost; program output has no "<meta" charset to go by.
QString DecodeOutputBytes(const QByteArray& bytes) {
    TEncodingPtr encoding;
    bool recognised = false;
    return DecodeTextBytes(bytes, encoding, recognised, false);
}

void PrepareProcess(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that a time-out also ends whatever the program started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void KillProcessTree(QProcess& process) {
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process.kill();
}

QString StartErrorText(const QProcess& process) {
    return QStringLiteral("%1: %2").arg(process.program(), process.errorString());
}

} // namespace

// Collects a program's output and turns it into text, either as it arrives or once at the end.
class TConsoleOutputDecoder {
public:
    TConsoleOutputDecoder(bool reportLongLine, bool decodeWhole)
        : FReportLongLine(reportLongLine), FDecodeWhole(decodeWhole) {}

    void Feed(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        FPending += bytes;
        if (FDecodeWhole)
            return;
        for (char c : bytes) {
            if (c == '\n' || c == '\r') {
                FLineBytes = 0;
            } else if (++FLineBytes > ConsoleCaptureLongLine && FReportLongLine && !FReported) {
                FReported = true;
                ShowErrorMessage(QString::fromLatin1(LongLineMessage));
            }
        }
        // Each finished line is decoded on its own, so one line in the legacy code page does
        // not change how the others read; the unfinished last line waits for the rest of its
        // bytes (characters cut between two reads included).
        qsizetype from = 0;
        for (qsizetype i = 0; i < FPending.size(); ++i) {
            if (FPending[i] == '\n' || FPending[i] == '\r') {
                FText += DecodeOutputBytes(FPending.sliced(from, i + 1 - from));
                from = i + 1;
            }
        }
        FPending.remove(0, from);
    }

    QString Finish() {
        if (FDecodeWhole)
            FText = DecodeOutputBytes(FPending);
        else if (!FPending.isEmpty())
            FText += DecodeOutputBytes(FPending);
        FPending.clear();
        return FText;
    }

private:
    bool FReportLongLine;
    bool FDecodeWhole;
    bool FReported = false;
    qint64 FLineBytes = 0;
    QByteArray FPending;
    QString FText;
};

namespace {

// The blocking run both captures share: Feed receives the output's bytes as they come.
int RunCaptureLoop(const QString& program, const QStringList& arguments, int timeoutMs,
                   const std::atomic<bool>* Cancel,
                   const std::function<void(const QByteArray&)>& Feed) {
    QProcess process;
    PrepareProcess(process, program, arguments);
    process.start();
    if (!process.waitForStarted(-1)) {
        ShowErrorMessage(StartErrorText(process));
        return ccrStartFailed;
    }
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    bool timedOut = false;
    bool cancelled = false;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            timedOut = true;
            break;
        }
        if (Cancel && *Cancel) {
            cancelled = timedOut = true;
            break;
        }
        const qint64 left = deadline.remainingTime();
        int wait = left < 0 || left > INT_MAX ? -1 : static_cast<int>(left);
        if (Cancel)
            wait = wait < 0 ? 100 : std::min(wait, 100);
        if (!process.waitForReadyRead(wait) && process.state() != QProcess::NotRunning &&
            !deadline.hasExpired())
            process.waitForFinished(qMin(wait < 0 ? 100 : wait, 100));
        Feed(process.readAll());
    }
    if (timedOut)
        KillProcessTree(process);
    process.waitForFinished(timedOut ? 5000 : -1);
    Feed(process.readAll());
    return cancelled ? ccrCancelled : timedOut ? ccrTimedOut : ccrSuccess;
}

} // namespace

int RunConsoleCapture(const QString& program, const QStringList& arguments, QString& output,
                      bool reportLongLine, bool decodeWhole, int timeoutMs,
                      const std::atomic<bool>* Cancel) {
    output.clear();
    TConsoleOutputDecoder decoder(reportLongLine, decodeWhole);
    const int result = RunCaptureLoop(program, arguments, timeoutMs, Cancel,
                                      [&decoder](const QByteArray& Bytes) { decoder.Feed(Bytes); });
    if (result != ccrStartFailed)
        output = decoder.Finish();
    return result;
}

int RunConsoleCaptureBytes(const QString& program, const QStringList& arguments, QByteArray& output,
                           int timeoutMs, const std::atomic<bool>* Cancel) {
    output.clear();
    return RunCaptureLoop(program, arguments, timeoutMs, Cancel,
                          [&output](const QByteArray& Bytes) { output += Bytes; });
}

void TConsoleCapture::TDeleteLater::operator()(QObject* object) const {
    if (object)
        object->deleteLater();
}

TConsoleCapture::TConsoleCapture(QObject* parent) : QObject(parent) {}

TConsoleCapture::~TConsoleCapture() {
    if (FProcess) {
        QObject::disconnect(FProcess.get(), nullptr, this, nullptr);
        if (FProcess->state() != QProcess::NotRunning) {
            KillProcessTree(*FProcess);
            FProcess->waitForFinished(5000);
        }
    }
    if (FTimer)
        QObject::disconnect(FTimer.get(), nullptr, this, nullptr);
}

bool TConsoleCapture::Running() const {
    return FRunning;
}

void TConsoleCapture::Start(const QString& program, const QStringList& arguments,
                            bool reportLongLine, bool decodeWhole, int timeoutMs) {
    if (FRunning)
        return;
    FRunning = true;
    FDecoder = std::make_unique<TConsoleOutputDecoder>(reportLongLine, decodeWhole);
    if (FProcess)
        QObject::disconnect(FProcess.get(), nullptr, this, nullptr);
    if (FTimer)
        QObject::disconnect(FTimer.get(), nullptr, this, nullptr);
    FExitCode = -1;
    FProcess.reset(new QProcess);
    PrepareProcess(*FProcess, program, arguments);
    if (!InputFile.isEmpty())
        FProcess->setStandardInputFile(InputFile);
    if (!OutputFile.isEmpty()) {
        FProcess->setProcessChannelMode(QProcess::SeparateChannels);
        FProcess->setStandardOutputFile(OutputFile);
        FProcess->setReadChannel(QProcess::StandardError);
    }
    FTimer.reset(new QTimer);
    FTimer->setSingleShot(true);

    auto timedOut = std::make_shared<bool>(false);
    QProcess* process = FProcess.get();
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { FDecoder->Feed(process->readAll()); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { FDecoder->Feed(process->readAll()); });
    connect(process, &QProcess::finished, this, [this, process, timedOut] {
        FDecoder->Feed(process->readAll());
        if (!*timedOut && process->exitStatus() == QProcess::NormalExit)
            FExitCode = process->exitCode();
        Finish(*timedOut ? ccrTimedOut : ccrSuccess);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || !FRunning)
            return;
        ShowErrorMessage(StartErrorText(*process));
        Finish(ccrStartFailed);
    });
    connect(FTimer.get(), &QTimer::timeout, this, [process, timedOut] {
        *timedOut = true;
        KillProcessTree(*process);
    });
    if (timeoutMs >= 0)
        FTimer->start(timeoutMs);
    process->start();
}

void TConsoleCapture::Finish(int result) {
    if (!FRunning)
        return;
    FRunning = false;
    FTimer->stop();
    const QString text = FDecoder->Finish();
    // A copy: the handler may destroy this object, and its own function object with it.
    const auto handler = OnFinished;
    if (handler)
        handler(result, text);
}

// ---------------------------------------------------------------------------------------------
// Folders and system information

namespace {

// A folder only this user can enter: created when missing; refused when it is no folder, belongs
// to someone else or is a link (lstat: a link planted in our place must not redirect our files);
// any mode but 0700 is set back to it.
bool EnsurePrivateDir(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString XdgHome(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

} // namespace

QString GetTempDir() {
    // The usual names are checked on every call: the environment may name another runtime
    // folder, and cleaners of /tmp may remove the folder while the program runs.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) {
        const QByteArray folder = runtime + "/corvel-php";
        if (EnsurePrivateDir(folder))
            return QFile::decodeName(folder) + QLatin1Char('/');
    }
    const QByteArray shared = "/tmp/corvel-php-" + QByteArray::number(::getuid());
    if (EnsurePrivateDir(shared))
        return QFile::decodeName(shared) + QLatin1Char('/');

    // Someone else holds the usual names: a fresh folder of our own, kept for the whole run.
    static QMutex lock;
    static QByteArray fallback;
    QMutexLocker locker(&lock);
    if (fallback.isEmpty() || !EnsurePrivateDir(fallback)) {
        QByteArray name = shared + "-XXXXXX";
        if (::mkdtemp(name.data()))
            fallback = name;
    }
    if (!fallback.isEmpty())
        return QFile::decodeName(fallback) + QLatin1Char('/');
    // Not even that could be made: the system's own folder, where writing is likely to fail too.
    return QDir::tempPath() + QLatin1Char('/');
}

QString GetSpecialFolder(int csidl) {
    switch (csidl) {
    case CSIDL_APPDATA:
        return XdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        return XdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSIDL_PROFILE:
        return QDir::homePath();
    default:
        return QString();
    }
}

int GetWindowsVersion() {
    return 10;
}

void ParseProxyList(const QString& list, const QString& scheme, QString& host, int& port) {
    host.clear();
    port = 0;
    QString text = list;
    text.replace(QLatin1Char(' '), QLatin1Char(';'));
    text += QLatin1Char(';');
    QString chosen;
    QString fallback;
    bool found = false;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            if (entry.left(eq).compare(scheme, Qt::CaseInsensitive) == 0) {
                chosen = entry.mid(eq + 1);
                found = true;
                break;
            }
        } else if (fallback.isEmpty()) {
            fallback = entry;
        }
    }
    QString rest = found ? chosen : fallback;
    const qsizetype sep = rest.indexOf(QStringLiteral("://"));
    if (sep >= 0)
        rest = rest.mid(sep + 3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        rest.truncate(slash);
    // Proxies from the environment may carry "user:password@"; the host starts after it.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        rest = rest.mid(at + 1);
    if (rest.isEmpty())
        return;
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && colon > rest.lastIndexOf(QLatin1Char(']'))) {
        host = rest.left(colon);
        bool ok = false;
        port = rest.mid(colon + 1).toInt(&ok);
        if (!ok)
            port = 0;
    } else {
        host = rest;
        port = 80;
    }
}

void GetInternetProxy(const QString& scheme, QString& host, int& port) {
    auto variable = [](const QString& name) {
        QString value = qEnvironmentVariable(name.toLower().toLocal8Bit().constData());
        if (value.isEmpty())
            value = qEnvironmentVariable(name.toUpper().toLocal8Bit().constData());
        return value.trimmed();
    };
    QString list;
    const QString own = variable(scheme + QStringLiteral("_proxy"));
    if (!own.isEmpty() && !scheme.isEmpty())
        list = scheme + QLatin1Char('=') + own;
    const QString all = variable(QStringLiteral("all_proxy"));
    if (!all.isEmpty() && !all.contains(QLatin1Char('=')))
        list += QLatin1Char(';') + all;
    ParseProxyList(list, scheme, host, port);
}

// ---------------------------------------------------------------------------------------------
// The file system

bool DeleteFolderTree(const QString& folder) {
    QString path = folder;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link to a folder goes alone: the folder it points to is not ours to empty.
    if (info.isSymLink())
        return info.isDir() && QFile::remove(path);
    if (!info.isDir() || info.canonicalFilePath() == QStringLiteral("/"))
        return false;
    return QDir(path).removeRecursively();
}

bool OpensWithoutAsking(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}
