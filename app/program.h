#pragma once
// The assembled program: the settings, the data modules, the main window and every hook and
// service that joins the libraries, made in the order the program starts. The executable's
// main() runs one; the scenario tests and the benchmarks build the very same program (offscreen)
// so that what they measure and check is what a person gets.
//
//     TProgram::BeforeApplication(true, params);
//     QApplication app(argc, argv);
//     TProgram program(app.arguments().mid(1));
//     if (program.HandedOver()) return 0;
//     program.Show();
//     return program.Exec();
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;
class TCommandHandlers;
class TDataActions;
class TDataMain;
class TFreezeWatchdog;
class TLarkwell;
class TSingleInstance;

class TProgram {
public:
    struct TOptions {
        // One program per user: a later start hands its documents over. Tests run their own
        // program beside any other and leave it out.
        bool SingleInstance = true;
        // The crash reporter and the freeze watchdog (tests keep their own handlers).
        bool CrashReports = true;
    };

    // What must happen before the application object exists: the web engine's switches and,
    // with EndOnSignals, the handlers through which TERM, HUP and INT end the program as a
    // logout does (test programs keep Ctrl+C for themselves). Params: the command line, whose
    // "-disable-gpu" reaches the web engine only from here.
    static void BeforeApplication(bool EndOnSignals = true, const QStringList& Params = {});

    explicit TProgram(const QStringList& Arguments);
    TProgram(const QStringList& Arguments, const TOptions& Options);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // True when the documents went to the program already running: nothing else was made.
    bool HandedOver() const { return FHandedOver; }
    TLarkwell& Window() { return *FWindow; }
    TDataActions& Actions() { return *FDataActions; }

    void Show();
    // Runs the event loop and what follows the window's close; the program's exit code.
    int Exec();

private:
    void Build(const QStringList& Arguments);
    void Finish();
    // The test hook's text, taken as the documents close, before their editors go.
    void KeepFinalText();
    // TERM, HUP or INT arrived: the program ends as a logout ends it.
    void EndOnSignal();

    TOptions FOptions;
    QElapsedTimer FStartClock;
    bool FHandedOver = false;
    bool FFinished = false;
    QString FDump;
    qint64 FSettingsDone = 0;
    qint64 FHighlighterTime = 0;
    std::optional<QString> FFinalText;
    // Documents handed over before the window existed.
    QStringList FEarlyDocuments;
    int FSignalTries = 0;
    std::unique_ptr<QSocketNotifier> FTermNotifier;
    std::unique_ptr<TSingleInstance> FInstance;
    std::unique_ptr<TFreezeWatchdog> FWatchdog;
    std::unique_ptr<TDataMain> FDataMain;
    std::unique_ptr<TDataActions> FDataActions;
    std::unique_ptr<TLarkwell> FWindow;
    std::unique_ptr<TCommandHandlers> FCommands;
};
