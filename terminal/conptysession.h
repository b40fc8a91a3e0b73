#pragma once
// A console program on a pseudo-terminal: the program is started on the slave side with an
// argument list and an environment of its own, its output comes to the owner in chunks read from
// the master on the main thread, and typed input, size changes and the end of the program go the
// other way. The owner (the terminal panel) shows the output; this class holds no user interface.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

// One console program on a pseudo-terminal. Main (GUI) thread only.
class TConPtySession {
public:
    using TConPtyDataEvent = std::function<void(const QByteArray& Chunk)>;
    using TConPtyExitEvent = std::function<void(quint32 ExitCode)>;
    TConPtySession();
    ~TConPtySession(); // kills the token, terminates, releases; no callbacks afterwards
    TConPtySession(const TConPtySession&) = delete;
    TConPtySession& operator=(const TConPtySession&) = delete;
    // Argv[0] is looked up in PATH by execvpe-like rules of our own (the lookup done BEFORE
    // fork); Env is the child's whole environment (the caller builds it: the IDE's own plus the
    // profile's variables).
    bool Start(const QStringList& Argv, const QString& WorkDir, quint16 Cols, quint16 Rows,
               const QProcessEnvironment& Env);
    void WriteInput(const QString& S); // UTF-8, queued and written when the pty takes it
    void WriteInput(const QByteArray& Bytes);
    void Resize(quint16 Cols, quint16 Rows);
    // Ends the session: each process group of it gets the hang-up, and so does every program
    // that still carries the session's mark in its environment though it left the session (a
    // daemon started with setsid); what is left after a grace time is killed.
    void Terminate();
    bool Running() const;
    qint64 ProcessId() const; // 0 when none
    // Flow control: the owner reports how many bytes of output it holds unsent. Reading the pty
    // stops while that is above the high-water mark and resumes once it falls below the
    // low-water mark, so the kernel slows the program as any terminal does.
    void SetBacklog(qint64 Bytes);
    static constexpr qint64 HighWater = 64 * 1024, LowWater = 32 * 1024;
    TConPtyDataEvent OnData;
    TConPtyExitEvent OnExit;

private:
    void ReadOutput();
    void WritePending();
    void UpdateReading();
    void EndOfOutput();
    void PollExit();
    void StopWatching();
    void Release();

    int FMaster = -1;
    qint64 FPid = 0;
    // The value of the variable that marks every program this session started (see Terminate).
    QByteArray FMarker;
    bool FRunning = false;
    bool FOutputEnded = false; // the master gave end of file or EIO
    bool FPaused = false;      // reading stopped by the backlog
    quint16 FCols = 0, FRows = 0;
    qint64 FBacklog = 0;
    QByteArray FPendingInput;
    qsizetype FPendingDone = 0; // bytes of FPendingInput already written
    std::unique_ptr<QSocketNotifier> FReadNotifier;
    std::unique_ptr<QSocketNotifier> FWriteNotifier;
    // Every callback holds a weak reference to this: the owner may destroy the session from
    // inside OnData or OnExit, and the code after the call must then touch nothing of it.
    std::shared_ptr<char> FAlive;
    // Waiting for the program to become reapable after its output ended.
    std::unique_ptr<QTimer> FExitPoll;
};

bool ConPtyAvailable();        // true where posix_openpt works (checked once)
void ShutdownConPtyChildren(); // terminates every live session's program (shut-down)
