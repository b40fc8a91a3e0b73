#include "terminal/conptysession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <type_traits>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A chunk handed to the owner is at most one read of this size.
constexpr size_t ReadSize = 8192;
// Reads done for one wake-up of the notifier before the event loop gets its turn again.
constexpr int ReadsPerWake = 16;
// Time a terminated program's group has to end after SIGHUP before it gets SIGKILL.
constexpr int HangupGraceMs = 2000;
// The same at shut-down, where the main thread waits for it.
constexpr int ShutdownGraceMs = 500;
constexpr int ReapPollMs = 20;

// Sessions whose program runs, for the shut-down.
std::vector<TConPtySession*>& LiveSessions() {
    static std::vector<TConPtySession*> sessions;
    return sessions;
}

void Forget(TConPtySession* Session) {
    auto& live = LiveSessions();
    live.erase(std::remove(live.begin(), live.end(), Session), live.end());
}

// The variable every program of a terminal session inherits, with a value of that session's
// own: a daemon that left the session (setsid, a double fork) still carries it, and ending the
// session ends it too.
constexpr char MarkerName[] = "CORVEL_TERMINAL_SESSION";

QByteArray NewMarker() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QByteArray ReadProcFile(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when the environment block (NUL-separated) holds the entry Entry.
bool HoldsEntry(const QByteArray& Environ, const QByteArray& Entry) {
    for (qsizetype at = Environ.indexOf(Entry); at >= 0; at = Environ.indexOf(Entry, at + 1)) {
        const qsizetype end = at + Entry.size();
        if ((at == 0 || Environ[at - 1] == '\0') && (end == Environ.size() || Environ[end] == '\0'))
            return true;
    }
    return false;
}

// Every live process of the terminal session Sid (the program leads it: the program, its
// pipelines and every job it started in a group of its own), read from /proc, and with a
// Marker every process that carries it in its environment wherever it went; the leader itself,
// this program and zombies are left out.
std::vector<pid_t> SessionMembers(pid_t Sid, const QByteArray& Marker) {
    std::vector<pid_t> members;
    const QByteArray entry =
        Marker.isEmpty() ? QByteArray() : QByteArray(MarkerName) + '=' + Marker;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : entries) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number || pid == Sid || pid == getpid())
            continue;
        // "pid (name) state ppid pgrp session ...": the name may hold blanks and ")".
        const QByteArray line = ReadProcFile(QStringLiteral("/proc/%1/stat").arg(name));
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 4 || fields[0] == "Z")
            continue;
        // Another user's environment cannot be read: such a process is not ours to end.
        if (fields[3].toLongLong() == Sid ||
            (!entry.isEmpty() &&
             HoldsEntry(ReadProcFile(QStringLiteral("/proc/%1/environ").arg(name)), entry)))
            members.push_back(pid);
    }
    return members;
}

// Each process group of the session gets Signal: the jobs a shell started in groups of their
// own too, not only the program's group, and the marked daemons that left the session.
void SignalSession(pid_t Sid, const QByteArray& Marker, int Signal) {
    kill(-Sid, Signal);
    for (pid_t member : SessionMembers(Sid, Marker)) {
        const pid_t group = getpgid(member);
        if (group > 0 && group != Sid && group != getpgrp())
            kill(-group, Signal);
        kill(member, Signal);
    }
}

// Programs that were told to end: they are watched until reaped, outliving their sessions, so
// that no zombie stays behind and a program that ignores the hang-up is killed after the grace,
// with every job of its session that is still there.
class TReaper {
public:
    void Add(pid_t Pid, const QByteArray& Marker) {
        FDoomed.push_back({Pid, Marker, QDeadlineTimer(HangupGraceMs), false});
        if (!FTimer && QCoreApplication::instance()) {
            FTimer = new QTimer(QCoreApplication::instance());
            FTimer->setInterval(ReapPollMs);
            QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { Poll(false); });
        }
        if (FTimer && !FTimer->isActive())
            FTimer->start();
    }

    // Shut-down: waits up to the grace for every watched program, kills what is left, and
    // waits for that too. The main thread blocks here; the event loop has stopped anyway.
    void Drain() {
        QDeadlineTimer grace(ShutdownGraceMs);
        while (!FDoomed.empty() && !grace.hasExpired()) {
            Poll(false);
            Nap();
        }
        QDeadlineTimer hard(2000);
        bool force = true;
        while (!FDoomed.empty() && !hard.hasExpired()) {
            Poll(force);
            force = false;
            Nap();
        }
    }

private:
    struct TDoomed {
        pid_t Pid;
        QByteArray Marker;
        QDeadlineTimer KillAt;
        bool Killed;
    };

    static void Nap() {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }

    // True when the program is gone.
    static bool PollOne(TDoomed& D, bool ForceKill) {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        // WNOWAIT leaves the leader a zombie for a moment: its id cannot be reused meanwhile,
        // so the group it names is still its own when the rest of the group is killed.
        if (waitid(P_PID, D.Pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR;
        const bool expired = ForceKill || D.KillAt.hasExpired();
        if (info.si_pid == D.Pid) {
            // The leader is gone; its jobs get the rest of the grace to act on the hang-up,
            // then whatever is left of the session is killed.
            if (!expired && !SessionMembers(D.Pid, D.Marker).empty())
                return false;
            SignalSession(D.Pid, D.Marker, SIGKILL);
            while (waitpid(D.Pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
            }
            return true;
        }
        if (!D.Killed && expired) {
            SignalSession(D.Pid, D.Marker, SIGKILL);
            kill(D.Pid, SIGKILL);
            D.Killed = true;
        }
        return false;
    }

    void Poll(bool ForceKill) {
        FDoomed.erase(std::remove_if(FDoomed.begin(), FDoomed.end(),
                                     [ForceKill](TDoomed& D) { return PollOne(D, ForceKill); }),
                      FDoomed.end());
        if (FDoomed.empty() && FTimer)
            FTimer->stop();
    }

    std::vector<TDoomed> FDoomed;
    QPointer<QTimer> FTimer;
};

TReaper& Reaper() {
    static TReaper reaper;
    return reaper;
}

// A notifier or timer may be the one whose signal is being handled when the session goes: it is
// silenced now and deleted once control is back in the event loop.
template <class T> void Dispose(std::unique_ptr<T>& Object) {
    if (!Object)
        return;
    QObject::disconnect(Object.get(), nullptr, nullptr, nullptr);
    T* object = Object.release();
    if constexpr (std::is_same_v<T, QSocketNotifier>)
        object->setEnabled(false);
    else
        object->stop();
    if (QCoreApplication::instance())
        object->deleteLater();
    else
        delete object;
}

bool IsExecutableFile(const QByteArray& Path) {
    struct stat info;
    return stat(Path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(Path.constData(), X_OK) == 0;
}

// The program execve runs for Name: a name holding a slash is a path (relative ones from the
// working folder); any other is looked for in the folders of the child's PATH, the first
// executable regular file winning, as execvp does. Empty when there is none.
QByteArray FindProgram(const QString& Name, const QString& PathValue, const QString& Base) {
    const QDir base(Base);
    if (Name.contains(QLatin1Char('/'))) {
        const QByteArray path = QFile::encodeName(base.absoluteFilePath(Name));
        return IsExecutableFile(path) ? path : QByteArray();
    }
    const QStringList folders = PathValue.split(QLatin1Char(':'));
    for (const QString& folder : folders) {
        // An empty entry stands for the current folder, which is the child's working folder.
        const QString dir = base.absoluteFilePath(folder.isEmpty() ? QStringLiteral(".") : folder);
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + Name);
        if (IsExecutableFile(path))
            return path;
    }
    return {};
}

void CloseFd(int& Fd) {
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

// The child between fork and exec: only async-signal-safe calls. Reports errno through
// ErrorPipe when it cannot run the program.
[[noreturn]] void RunChild(int Slave, int ErrorPipe, const char* Program, char* const* Argv,
                           char* const* Envp, const char* WorkDir) {
    // Dispositions and the mask of the IDE's thread would pass through exec: a shell whose
    // SIGPIPE is ignored never dies of a closed pipe, one with SIGTERM blocked ignores kill.
    struct sigaction standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    int error = 0;
    if (setsid() < 0 || ioctl(Slave, TIOCSCTTY, 0) < 0)
        error = errno;
    if (!error && (dup2(Slave, STDIN_FILENO) < 0 || dup2(Slave, STDOUT_FILENO) < 0 ||
                   dup2(Slave, STDERR_FILENO) < 0))
        error = errno;
    if (!error) {
        if (Slave > STDERR_FILENO)
            close(Slave);
        // Descriptors the IDE opened without close-on-exec (sockets of its servers, files)
        // stay out of the program; the error pipe is closed by the exec itself.
        close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        if (WorkDir && chdir(WorkDir) != 0)
            error = errno;
    }
    if (!error) {
        execve(Program, Argv, Envp);
        error = errno;
    }
    ssize_t ignored = write(ErrorPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

} // namespace

bool ConPtyAvailable() {
    static const bool available = [] {
        const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }();
    return available;
}

void ShutdownConPtyChildren() {
    const std::vector<TConPtySession*> live = LiveSessions();
    for (TConPtySession* session : live)
        session->Terminate();
    Reaper().Drain();
}

TConPtySession::TConPtySession() : FAlive(std::make_shared<char>(0)) {}

TConPtySession::~TConPtySession() {
    FAlive.reset();
    Terminate();
    Release();
}

bool TConPtySession::Start(const QStringList& Argv, const QString& WorkDir, quint16 Cols,
                           quint16 Rows, const QProcessEnvironment& Env) {
    if (FRunning || FPid != 0 || Argv.isEmpty() || Argv.first().isEmpty() || !ConPtyAvailable())
        return false;

    // Everything the child needs is built here: after the fork only async-signal-safe calls.
    QProcessEnvironment env =
        Env.inheritsFromParent() ? QProcessEnvironment::systemEnvironment() : Env;
    const QByteArray marker = NewMarker();
    env.insert(QString::fromLatin1(MarkerName), QString::fromLatin1(marker));
    const QString base = WorkDir.isEmpty() ? QDir::currentPath() : WorkDir;
    const QString pathValue = env.contains(QStringLiteral("PATH"))
                                  ? env.value(QStringLiteral("PATH"))
                                  : QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    const QByteArray program = FindProgram(Argv.first(), pathValue, base);
    if (program.isEmpty())
        return false;
    std::vector<QByteArray> argBytes;
    for (const QString& arg : Argv)
        argBytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    const QStringList entries = env.toStringList();
    for (const QString& entry : entries)
        envBytes.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : envBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray workDir = WorkDir.isEmpty() ? QByteArray() : QFile::encodeName(WorkDir);

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char slaveName[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slaveName, sizeof slaveName) != 0 ||
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        CloseFd(master);
        return false;
    }
    const quint16 cols = std::max<quint16>(Cols, 1), rows = std::max<quint16>(Rows, 1);
    winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_col = cols;
    size.ws_row = rows;
    ioctl(master, TIOCSWINSZ, &size);
    int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        CloseFd(master);
        return false;
    }
    // The line discipline erases whole UTF-8 characters, as the text is UTF-8.
    termios modes;
    if (tcgetattr(slave, &modes) == 0) {
        modes.c_iflag |= IUTF8;
        tcsetattr(slave, TCSANOW, &modes);
    }
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        CloseFd(slave);
        CloseFd(master);
        return false;
    }

    const pid_t pid = fork();
    if (pid == 0)
        RunChild(slave, errorPipe[1], program.constData(), argv.data(), envp.data(),
                 workDir.isEmpty() ? nullptr : workDir.constData());
    CloseFd(slave);
    CloseFd(errorPipe[1]);
    if (pid < 0) {
        CloseFd(errorPipe[0]);
        CloseFd(master);
        return false;
    }
    // The pipe closes at the exec; before that the child writes its errno when it fails.
    int childError = 0;
    ssize_t got;
    while ((got = read(errorPipe[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    CloseFd(errorPipe[0]);
    if (got > 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        CloseFd(master);
        return false;
    }

    FMaster = master;
    FPid = pid;
    FMarker = marker;
    FRunning = true;
    FOutputEnded = false;
    FPaused = false;
    FBacklog = 0;
    FCols = cols;
    FRows = rows;
    FPendingInput.clear();
    FPendingDone = 0;
    FReadNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Read);
    QObject::connect(FReadNotifier.get(), &QSocketNotifier::activated, FReadNotifier.get(),
                     [this] { ReadOutput(); });
    LiveSessions().push_back(this);
    return true;
}

void TConPtySession::ReadOutput() {
    const std::weak_ptr<char> alive = FAlive;
    for (int i = 0; i < ReadsPerWake; ++i) {
        if (!FRunning || FPaused || FOutputEnded || FMaster < 0)
            return;
        char buffer[ReadSize];
        const ssize_t n = read(FMaster, buffer, sizeof buffer);
        if (n > 0) {
            if (OnData) {
                // A copy: the owner may replace the handler or destroy the session in it.
                const TConPtyDataEvent handler = OnData;
                handler(QByteArray(buffer, n));
                if (alive.expired())
                    return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file, or EIO once no process holds the slave side any more.
        EndOfOutput();
        return;
    }
}

void TConPtySession::EndOfOutput() {
    FOutputEnded = true;
    Dispose(FReadNotifier);
    Dispose(FWriteNotifier);
    FPendingInput.clear();
    FPendingDone = 0;
    PollExit();
}

// The output can end a moment before the program is reapable (its descriptors close first),
// and a program may close them long before it ends: polled, never waited for.
void TConPtySession::PollExit() {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_t(FPid), &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0) {
        if (!FExitPoll) {
            FExitPoll = std::make_unique<QTimer>();
            FExitPoll->setInterval(10);
            QObject::connect(FExitPoll.get(), &QTimer::timeout, FExitPoll.get(),
                             [this] { PollExit(); });
            FExitPoll->start();
        }
        return;
    }
    quint32 code = 0;
    if (got > 0 && WIFEXITED(status))
        code = quint32(WEXITSTATUS(status));
    else if (got > 0 && WIFSIGNALED(status))
        code = 128 + quint32(WTERMSIG(status));
    FPid = 0; // reaped: nothing left to terminate
    Release();
    if (OnExit) {
        const TConPtyExitEvent handler = OnExit;
        handler(code);
    }
}

void TConPtySession::WriteInput(const QString& S) {
    WriteInput(S.toUtf8());
}

void TConPtySession::WriteInput(const QByteArray& Bytes) {
    if (!FRunning || FOutputEnded || FMaster < 0 || Bytes.isEmpty())
        return;
    FPendingInput += Bytes;
    WritePending();
}

void TConPtySession::WritePending() {
    while (FPendingDone < FPendingInput.size()) {
        const ssize_t n = write(FMaster, FPendingInput.constData() + FPendingDone,
                                size_t(FPendingInput.size() - FPendingDone));
        if (n > 0) {
            FPendingDone += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The slave side is gone: the input has no reader any more.
        FPendingDone = FPendingInput.size();
    }
    if (FPendingDone >= FPendingInput.size()) {
        FPendingInput.clear();
        FPendingDone = 0;
        if (FWriteNotifier)
            FWriteNotifier->setEnabled(false);
        return;
    }
    if (!FWriteNotifier) {
        FWriteNotifier = std::make_unique<QSocketNotifier>(FMaster, QSocketNotifier::Write);
        QObject::connect(FWriteNotifier.get(), &QSocketNotifier::activated, FWriteNotifier.get(),
                         [this] { WritePending(); });
    }
    FWriteNotifier->setEnabled(true);
}

void TConPtySession::Resize(quint16 Cols, quint16 Rows) {
    if (!FRunning || FMaster < 0 || Cols == 0 || Rows == 0 || (Cols == FCols && Rows == FRows))
        return;
    winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_col = Cols;
    size.ws_row = Rows;
    if (ioctl(FMaster, TIOCSWINSZ, &size) == 0) {
        FCols = Cols;
        FRows = Rows;
    }
}

void TConPtySession::Terminate() {
    if (!FRunning)
        return;
    const pid_t pid = pid_t(FPid);
    FPid = 0;
    Release();
    // The program leads its own session: the hang-up reaches its pipelines and the jobs it
    // started in groups of their own too, and SIGCONT wakes a stopped one so that it can act on
    // it.
    SignalSession(pid, FMarker, SIGHUP);
    SignalSession(pid, FMarker, SIGCONT);
    Reaper().Add(pid, FMarker);
}

bool TConPtySession::Running() const {
    return FRunning;
}

qint64 TConPtySession::ProcessId() const {
    return FRunning ? FPid : 0;
}

void TConPtySession::SetBacklog(qint64 Bytes) {
    FBacklog = Bytes;
    UpdateReading();
}

void TConPtySession::UpdateReading() {
    if (!FPaused && FBacklog > HighWater)
        FPaused = true;
    else if (FPaused && FBacklog < LowWater)
        FPaused = false;
    // A disabled notifier leaves the output in the kernel's buffer; once that is full the
    // program's writes block.
    if (FReadNotifier)
        FReadNotifier->setEnabled(FRunning && !FPaused && !FOutputEnded);
}

void TConPtySession::StopWatching() {
    Dispose(FReadNotifier);
    Dispose(FWriteNotifier);
    Dispose(FExitPoll);
}

void TConPtySession::Release() {
    StopWatching();
    CloseFd(FMaster);
    FPendingInput.clear();
    FPendingDone = 0;
    FRunning = false;
    FOutputEnded = false;
    FPaused = false;
    Forget(this);
}
