#pragma once
// One running program per user: the first start takes a lock and listens at once on a local
// socket in the user's private temporary folder; a later start hands its documents to it there
// and ends (the first program keeps them until its window is up). A start that finds the lock
// taken but nobody listening (the first program hangs) runs as a program of its own, and so
// does one whose hand-over is not answered in time: documents are never dropped on the way.
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The switches of the command line; every other parameter names a document.
struct TStartupSwitches {
    bool LogLibrary = false; // "-loglibrary"
    bool FtpLog = false;     // "-ftplog"
    bool NoGpu = false;      // "-disable-gpu"
    bool SafeMode = false;   // "-safe-mode"
    // "-checkfreezes" / "-nocheckfreezes": the last one given wins; -1 when neither is.
    int CheckFreezes = -1;
};

// The command line (the program's name not included) is options and documents: a parameter
// that begins with "-" is an option, up to a parameter "--", after which every parameter names
// a document ("corvel-php -- -notes.php"). After "--webEngineArgs" every parameter is the web
// engine's.

// The options among Params, in order.
QStringList CommandLineOptions(const QStringList& Params);
// Applies the switches among Params in order. Switch names are compared exactly: "-LOGLIBRARY"
// is no switch.
TStartupSwitches ParseCommandLineSwitches(const QStringList& Params);
// The documents among Params, made absolute against WorkingFolder (a name of a remote file,
// "FTP::...", stays as it is).
QStringList DocumentParameters(const QStringList& Params, const QString& WorkingFolder);

// What a start asks for before any window: the usage, the version, or the program.
enum TCommandLineRequest { crRun, crHelp, crVersion };
// "--help" or "--version" among the options; the first one given wins.
TCommandLineRequest CommandLineRequest(const QStringList& Params);
// The options the program does not take (they change nothing), in the order given.
QStringList UnknownCommandLineOptions(const QStringList& Params);
// The text of "--help": how the program is started and every option it takes.
QString CommandLineUsage();

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum TRole {
        irPrimary,       // this start holds the lock: the program of the user
        irForwarded,     // the documents went to the running program: end now
        irSecondPrimary, // no hand-over was possible: run as a program of its own
    };

    // Name: the lock's and the socket's name in the private temporary folder.
    explicit TSingleInstance(const QString& Name = DefaultName(), QObject* AParent = nullptr);
    ~TSingleInstance() override;

    // "Larkwell-<uid>".
    static QString DefaultName();

    // Decides this start's role and, for a later start, hands Documents (absolute names) over.
    // Waits at most ReadyWait for the running program to listen and AnswerWait for its answer.
    TRole Start(const QStringList& Documents);
    TRole Role() const { return FRole; }
    // Starts taking hand-overs; the program calls it as soon as it holds the lock. False when
    // the socket could not be made (the message is in ErrorText).
    bool Listen();
    QString ErrorText() const { return FErrorText; }

    // Told on the main thread, once per hand-over, with the documents it named (possibly none:
    // the window should come to the front all the same).
    std::function<void(const QStringList& Documents)> OnDocumentsReceived;

    int ReadyWait = 3000;   // ms
    int AnswerWait = 10000; // ms
    // The largest hand-over read (bytes); a longer one is refused.
    static constexpr qint64 MaxPayload = 16 * 1024 * 1024;

    static QByteArray EncodePayload(const QStringList& Documents);
    // False when Bytes is not a whole payload.
    static bool DecodePayload(const QByteArray& Bytes, QStringList& Documents);

private:
    void ReadConnection(QLocalSocket* Socket);
    QString SocketPath() const;

    QString FName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    TRole FRole = irSecondPrimary;
    QString FErrorText;
};
