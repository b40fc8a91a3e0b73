#pragma once
// The program's own crash and freeze reports, written into the logs folder: a crash (a fatal
// signal) leaves "crash.log" with the signal and the call stack; a main thread that stops
// taking events for longer than the watchdog's limit leaves a line in "freeze.log" (and one
// more when it comes back, with how long it was gone).
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QTimer;

// Installs the fatal-signal handlers once; the report goes to Folder + "crash.log" (the folder
// is made now, as the handler cannot). The default action of the signal follows the report.
void InstallCrashReporter(const QString& Folder);
// Shut-down mode, set once the main window's close is accepted: a crash from then on writes its
// report (marked as one during the shut-down) and ends the process at once with exit status 128
// plus the signal, with no core dump and nothing for the desktop's crash reporter: the user
// already chose to quit. A crash signal never lets the program carry on.
void SetCrashShutdownMode(bool On);
bool CrashShutdownMode();

// A line the crash report writes after its first line, naming what was running (a plug-in's
// script call); an empty text takes it away. Set from one thread at a time; the handler reads
// the last complete text without locking.
void SetCrashNote(const QString& Line);
QString CrashNote();

// What a crash is blamed on (the folder of the plug-in whose script runs): a crash writes it
// alone into CrashCulpritFile beside "crash.log", so that the next start can ask about it
// without reading the report. Set like the note; an empty text takes it away.
void SetCrashCulprit(const QString& Text);
QString CrashCulprit();
// The file a crash leaves the culprit in, in the logs folder Folder.
QString CrashCulpritFile(const QString& Folder);

// Watches the main thread: a timer there beats every half second, a thread of the watchdog
// checks the beats. Make it on the main thread.
class TFreezeWatchdog : public QObject {
    Q_OBJECT
public:
    explicit TFreezeWatchdog(QObject* AParent = nullptr);
    ~TFreezeWatchdog() override;

    // (Re)starts watching with the limit in seconds; the report goes to ReportFile.
    void Start(int LimitSeconds, const QString& ReportFile);
    void Stop();
    bool Running() const { return FThread.joinable(); }
    // Freezes reported since the start (tests).
    int FreezeCount() const { return FFreezes.load(); }
    // The beat interval and the check interval in milliseconds (tests shorten them).
    int BeatInterval = 500;
    int CheckInterval = 1000;

private:
    void Watch(std::chrono::milliseconds Limit, QString ReportFile);
    static std::chrono::steady_clock::rep Now();

    QTimer* FBeat;
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::atomic<std::chrono::steady_clock::rep> FLastBeat{0};
    std::atomic<int> FFreezes{0};
};
