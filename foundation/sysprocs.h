#pragma once
// System helpers shared by the whole program: the delayed main-thread call queue, console
// programs with their output captured, the private temporary folder, the user's special folders,
// the proxy named by the environment and deleting a folder tree.
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QProcess;
class QUrl;
class QTimer;
class QObject;
class TConsoleOutputDecoder;

// Queues Proc to run on the main thread once its event loop gets there and returns at once.
// Any thread may call it; procedures run in the order they were queued. An exception thrown by
// Proc is shown as an error message and the queue goes on. Without an application object there
// is no main loop to run it and Proc is dropped.
void RunOnMainThreadLater(std::function<void()> proc);
// The same, queued to Context instead (it lives on the main thread): Proc is dropped when
// Context is destroyed before it runs.
void RunOnMainThreadLater(QObject* Context, std::function<void()> proc);

// Where messages for the user go. This library has no windows: without a handler a message is
// written to the log, which is what tests see. The program installs a handler at start-up that
// shows message boxes (platform's InstallMessageBoxes); an empty handler restores the log. Any
// thread may show a message; the handler runs on the thread that shows it.
enum class TMessageKind { Error, Information };
using TErrorMessageHandler =
    std::function<void(TMessageKind kind, const QString& caption, const QString& text)>;
void SetErrorMessageHandler(TErrorMessageHandler handler);
// An error (caption "Error").
void ShowErrorMessage(const QString& text);
// An error with its own caption.
void ShowErrorMessage(const QString& caption, const QString& text);
// A notice that is not an error, with its own caption.
void ShowInformationMessage(const QString& caption, const QString& text);
// Shows the system's text for the error of the last failed system call (errno) the same way.
void ShowLastError();

// Results of RunConsoleCapture and TConsoleCapture. (1, a pipe that could not be made, cannot
// happen apart from a failed start here.)
enum TConsoleCaptureResult : int {
    ccrSuccess = 0,     // the program ran (whatever its exit code)
    ccrStartFailed = 2, // the program could not be started (the message has been shown)
    ccrTimedOut = 3,    // the time limit passed; the program and its children were killed
    ccrCancelled = 4,   // the caller's cancel flag was set; the program and its children killed
};

constexpr int ConsoleCaptureTimeoutMs = 60000;
// A run of this many bytes without a line break is reported when the caller asks for it.
constexpr int ConsoleCaptureLongLine = 60000;

// Runs Program with Arguments (never through a shell), no standard input, standard output and
// error merged, and returns one of TConsoleCaptureResult; Output receives everything the program
// wrote, also after a time-out. DecodeWhole decodes the bytes once at the end with the detection
// of DecodeTextBytes (byte-order mark, UTF-8, else the legacy code page; nothing lost);
// otherwise each line is decoded that way as it arrives, characters split between reads
// included. ReportLongLine shows "Line too long
// for the buffer. Please report this to the technical support." once when a line passes 60000
// bytes (line mode only). A negative TimeoutMs sets no time limit.
// Blocks the calling thread until the program ends or the time limit passes: call it from worker
// threads only; the UI thread uses TConsoleCapture.
// A Cancel flag that becomes true (looked at every 100 ms) ends the run as a time-out would.
int RunConsoleCapture(const QString& program, const QStringList& arguments, QString& output,
                      bool reportLongLine, bool decodeWhole,
                      int timeoutMs = ConsoleCaptureTimeoutMs,
                      const std::atomic<bool>* Cancel = nullptr);
// The same run keeping the output's bytes as they came, for a caller that decodes them itself.
int RunConsoleCaptureBytes(const QString& program, const QStringList& arguments, QByteArray& output,
                           int timeoutMs = ConsoleCaptureTimeoutMs,
                           const std::atomic<bool>* Cancel = nullptr);

// The same run driven by the event loop of the thread that owns the object, for the UI thread.
// OnFinished is called exactly once per Start with the result and the whole output, unless the
// object is destroyed first (which kills the program); it may start the next run or destroy the
// object. Start while a run is going is ignored.
class TConsoleCapture : public QObject {
public:
    explicit TConsoleCapture(QObject* parent = nullptr);
    ~TConsoleCapture() override;

    void Start(const QString& program, const QStringList& arguments, bool reportLongLine,
               bool decodeWhole, int timeoutMs = ConsoleCaptureTimeoutMs);
    bool Running() const;
    // The exit code of the last run that ended by itself; -1 before, after a failed start, a
    // time-out or a crash.
    int ExitCode() const { return FExitCode; }

    std::function<void(int result, const QString& output)> OnFinished;
    // For the runs started afterwards: standard input read from this file instead of nothing,
    // and standard output written to this file instead of captured (the output then holds
    // what the program wrote to standard error). Empty: as RunConsoleCapture.
    QString InputFile;
    QString OutputFile;

private:
    void Finish(int result);

    // Released with deleteLater: OnFinished may restart or destroy this object while the process
    // is still inside its own signal.
    struct TDeleteLater {
        void operator()(QObject* object) const;
    };
    std::unique_ptr<QProcess, TDeleteLater> FProcess;
    std::unique_ptr<QTimer, TDeleteLater> FTimer;
    std::unique_ptr<TConsoleOutputDecoder> FDecoder;
    bool FRunning = false;
    int FExitCode = -1;
};

// The private per-user temporary folder with a trailing "/": $XDG_RUNTIME_DIR/corvel-php, else
// /tmp/corvel-php-<uid>. Checked on every call: made again when it was removed, its mode set back
// to 0700. A folder of that name that is not ours, or a link in its place, is never used; a fresh
// one is made instead. Any thread may call it.
QString GetTempDir();

// Shell folder numbers the program asks for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_PROFILE = 0x0028,
};

// The folder behind a shell folder number, without trailing delimiter: application data is the
// XDG configuration home, the shared and local application data the XDG data home; documents,
// desktop and the home folder as the desktop reports them. Empty for any other number.
QString GetSpecialFolder(int csidl);

// Every platform this program runs on counts as the newest: 10 ("any later version"). Callers
// compare it to switch off work-arounds for old systems.
int GetWindowsVersion();

// The proxy for Scheme as the environment names it ("<scheme>_proxy", then "all_proxy"); Host
// empty and Port 0 when there is none.
void GetInternetProxy(const QString& scheme, QString& host, int& port);

// Picks the proxy for Scheme out of a list such as "http=proxy:8080;https=secure:443" or a single
// default entry. Host empty and Port 0 when the list gives none; Port 80 when the entry has none.
void ParseProxyList(const QString& list, const QString& scheme, QString& host, int& port);

// Deletes Folder with everything inside, permanently and silently. False for an empty name, a
// missing folder, the file-system root or any error.
bool DeleteFolderTree(const QString& folder);

// Whether a clicked link may open without asking: only http, https and mailto addresses do.
// Anything else (local files, other programs' schemes, scripts) is shown to the user first.
bool OpensWithoutAsking(const QUrl& url);
