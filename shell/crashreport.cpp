/*
 * Prepares what a crash report needs while the program still runs normally, writes it from the
 * signal handler, and watches the main thread from a second one. InstallCrashReporter fills the
 * path buffers before it installs the handler; the note and culprit setters publish finished texts
 * through atomic pointers that the handler only reads. The watchdog's timer and its thread share
 * an atomic beat time, while a mutex and a condition variable serve to end that thread. Start and
 * Stop belong on the thread that owns the timer.
 */
#include "shell/crashreport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Made before any crash: the handler may only use what is ready.
char GCrashFile[4096];
char GCulpritFile[4096];
// A sig_atomic_t, because the handler reads it and may interrupt other code at any point.
volatile sig_atomic_t GShutdownMode = 0;
// The crash note: written into the buffer not in use, then made the current one in one atomic
// store, so the handler never reads a half-written line.
constexpr size_t NoteSize = 512;
char GNotes[2][NoteSize];
std::atomic<const char*> GNote{nullptr};
constexpr size_t CulpritSize = 4096;
char GCulprits[2][CulpritSize];
std::atomic<const char*> GCulprit{nullptr};
constexpr int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void WriteText(int Fd, const char* Text) {
    const size_t n = std::strlen(Text);
    [[maybe_unused]] const ssize_t w = ::write(Fd, Text, n);
}

void OnFatalSignal(int Signal) {
    const int fd = ::open(GCrashFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteText(fd, "Corvel PHP ended on signal ");
        const char* name = sigabbrev_np(Signal);
        WriteText(fd, name ? name : "?");
        if (GShutdownMode)
            WriteText(fd, " while shutting down");
        WriteText(fd, "\n");
        if (const char* note = GNote.load()) {
            WriteText(fd, note);
            WriteText(fd, "\n");
        }
        WriteText(fd, "Call stack:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        WriteText(fd, "\n");
        ::close(fd);
    }
    if (const char* culprit = GCulprit.load()) {
        // Truncated where the report is appended to: the file names the culprit of the latest
        // crash alone.
        const int cfd = ::open(GCulpritFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (cfd >= 0) {
            WriteText(cfd, culprit);
            ::close(cfd);
        }
    }
    // _exit runs no exit handlers or static destructors, which could crash again. SIGSEGV, number
    // 11, gives status 139.
    if (GShutdownMode)
        ::_exit(128 + Signal);
    // The default action now: the core dump or the end the system would have given.
    std::signal(Signal, SIG_DFL);
    ::raise(Signal);
}
} // namespace

void InstallCrashReporter(const QString& Folder) {
    QDir().mkpath(Folder);
    const QByteArray name = QFile::encodeName(QDir(Folder).filePath(QStringLiteral("crash.log")));
    if (name.size() >= qsizetype(sizeof(GCrashFile)))
        return;
    std::memcpy(GCrashFile, name.constData(), size_t(name.size()) + 1);
    const QByteArray culprit = QFile::encodeName(CrashCulpritFile(Folder));
    if (culprit.size() < qsizetype(sizeof(GCulpritFile)))
        std::memcpy(GCulpritFile, culprit.constData(), size_t(culprit.size()) + 1);
    // backtrace loads its unwinder on first use, which a signal handler must not do.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // The handler runs once for each signal: a second fault of the same kind inside it meets the
    // default action instead of looping.
    action.sa_flags = SA_RESETHAND;
    for (const int s : FatalSignals)
        ::sigaction(s, &action, nullptr);
}

void SetCrashShutdownMode(bool On) {
    GShutdownMode = On ? 1 : 0;
}

bool CrashShutdownMode() {
    return GShutdownMode != 0;
}

void SetCrashNote(const QString& Line) {
    if (Line.isEmpty()) {
        GNote.store(nullptr);
        return;
    }
    const char* current = GNote.load();
    // The handler may be reading the current buffer, so the other one is filled. The first call
    // finds no current note and takes GNotes[0], the next takes GNotes[1], and so on in turn.
    char* buffer = current == GNotes[0] ? GNotes[1] : GNotes[0];
    QByteArray bytes = Line.toUtf8();
    bytes.replace('\n', ' ');
    const size_t n = std::min(size_t(bytes.size()), NoteSize - 1);
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = 0;
    GNote.store(buffer);
}

QString CrashNote() {
    const char* note = GNote.load();
    return note ? QString::fromUtf8(note) : QString();
}

void SetCrashCulprit(const QString& Text) {
    const QByteArray bytes = Text.toUtf8();
    // A text of 4096 bytes or more is dropped, not shortened as a note is: a cut path would name
    // another folder.
    if (bytes.isEmpty() || size_t(bytes.size()) >= CulpritSize) {
        GCulprit.store(nullptr);
        return;
    }
    const char* current = GCulprit.load();
    char* buffer = current == GCulprits[0] ? GCulprits[1] : GCulprits[0];
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()) + 1);
    GCulprit.store(buffer);
}

QString CrashCulprit() {
    const char* culprit = GCulprit.load();
    return culprit ? QString::fromUtf8(culprit) : QString();
}

QString CrashCulpritFile(const QString& Folder) {
    return QDir(Folder).filePath(QStringLiteral("crashed-plugin"));
}

TFreezeWatchdog::TFreezeWatchdog(QObject* AParent) : QObject(AParent), FBeat(new QTimer(this)) {
    // The timer fires only while the main thread's event loop runs, so a blocked loop leaves the
    // beat time standing still.
    connect(FBeat, &QTimer::timeout, this, [this] { FLastBeat.store(Now()); });
}

TFreezeWatchdog::~TFreezeWatchdog() {
    Stop();
}

std::chrono::steady_clock::rep TFreezeWatchdog::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TFreezeWatchdog::Start(int LimitSeconds, const QString& ReportFile) {
    // Assigning to a std::thread that is still joinable would end the program, so an earlier watch
    // is joined first. The fresh beat then keeps idle time before the start from counting as a
    // freeze.
    Stop();
    FLastBeat.store(Now());
    FBeat->start(BeatInterval);
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = false;
    }
    FThread = std::thread(&TFreezeWatchdog::Watch, this,
                          std::chrono::milliseconds(qint64(LimitSeconds) * 1000), ReportFile);
}

void TFreezeWatchdog::Stop() {
    FBeat->stop();
    if (!FThread.joinable())
        return;
    {
        // Set under the mutex so that the change cannot slip between the watcher's test of FStop
        // and its wait.
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TFreezeWatchdog::Watch(std::chrono::milliseconds Limit, QString ReportFile) {
    const auto report = [&ReportFile](const QString& Line) {
        QFile f(ReportFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + Line +
                     QLatin1Char('\n'))
                        .toUtf8());
    };
    bool frozen = false;
    std::unique_lock<std::mutex> lock(FMutex);
    // wait_for gives the value of FStop: false after a full check interval, when the beat is
    // looked at, and true as soon as Stop wakes it.
    while (
        !FWake.wait_for(lock, std::chrono::milliseconds(CheckInterval), [this] { return FStop; })) {
        const auto since = Now() - FLastBeat.load();
        // With a limit of 10 s, a beat 10400 ms old is reported as 10 s. The flag keeps one freeze
        // to one line until a beat no older than two beat intervals, 1000 ms by default, shows
        // that the thread is back.
        if (!frozen && since > Limit.count()) {
            frozen = true;
            FFreezes.fetch_add(1);
            report(QStringLiteral("The main thread has not answered for %1 s.").arg(since / 1000));
        } else if (frozen && since <= 2 * BeatInterval) {
            frozen = false;
            report(QStringLiteral("The main thread answers again."));
        }
    }
}
