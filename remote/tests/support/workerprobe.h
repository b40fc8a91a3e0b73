#pragma once
// A remote worker held the way its owner holds it, for the tests and the benchmark against real
// servers: every event counted and kept on the user-interface thread, the questions answered as
// the caller says, the real sessions made with a known-hosts file of the test's own. Run posts a
// command and spins the event loop until the command has ended, bounded by a generous count.
#include "remote/ftpthread.h"
#include "remote/remotesession.h"
#include "remote/remotetypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace testservers {

// A command of the worker, from posting to its last event, never waits longer than this.
inline constexpr int CommandBound = 120000;

class TWorkerProbe {
public:
    explicit TWorkerProbe(const QString& KnownHostsFile) {
        T.SetSessionFactory(
            [KnownHostsFile](TFtpServerType Type, const TRemoteSessionHooks& Hooks) {
                TRemoteSessionHooks hooks = Hooks;
                hooks.KnownHostsFile = KnownHostsFile;
                return MakeRemoteSession(Type, hooks);
            });
        T.OnConnected = [this] { ++Connected; };
        T.OnConnectedOnce = [this] { ++ConnectedOnce; };
        T.OnDisconnected = [this] { ++Disconnected; };
        T.OnList = [this] { ++Lists; };
        T.OnBusy = [this] { ++Busy; };
        T.OnReady = [this] { ++Ready; };
        T.OnNeedRefresh = [this] { ++Refreshes; };
        T.OnFileReceived = [this] { ++FilesReceived; };
        T.OnFileNotReceived = [this] { ++FilesNotReceived; };
        T.OnFileSent = [this] { ++FilesSent; };
        T.OnFileDeleted = [this] { ++FilesDeleted; };
        T.OnError = [this](TFtpError Kind, const QString& Text) {
            ErrorKinds << Kind;
            Errors << Text;
        };
        T.OnProgress = [this](qint64 WorkTotal, qint64 WorkDone, qint64, qint64, const QString&,
                              TFtpInfoType) {
            ++Progress;
            MaxWorkDone = std::max(MaxWorkDone, WorkDone);
            MaxWorkTotal = std::max(MaxWorkTotal, WorkTotal);
            if (OnProgress)
                OnProgress(WorkTotal, WorkDone);
        };
        T.OnOverwrite = [this](const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                               const QString&, const QString&) {
            OverwriteQuestions << FileName;
            if (Overwrite)
                Overwrite(FileName, Action, ForAll);
            else
                Action = foaOverwrite;
        };
        T.OnFileAltered = [this](const QString& Name) { Altered << Name; };
        T.OnHostKey = [this](const THostKeyQuestion& Question) {
            HostKeyQuestions.push_back(Question);
            return HostKeyAnswer;
        };
        T.OnCertificate = [this](const TCertificateQuestion& Question) {
            CertificateQuestions.push_back(Question);
            return CertificateAnswer;
        };
        T.OnHostKeyChanged = [this](const THostKeyQuestion& Question) {
            HostKeyChanges.push_back(Question);
            return ReplaceAnswer;
        };
        T.OnCertificateChanged = [this](const TCertificateQuestion& Question) {
            CertificateChanges.push_back(Question);
            return ReplaceAnswer;
        };
        T.OnCertificatePinned = [this](const QString& Sha256, const QByteArray& Certificate) {
            Pinned << Sha256;
            PinnedCertificates << Certificate;
        };
        T.SetAutoList(true);
        T.Start();
    }

    ~TWorkerProbe() {
        T.Detach();
        T.Terminate();
        T.Wait();
    }

    // Posts a command and spins the event loop until it has ended: OnReady (the session is
    // still open), or an error with the session closed, or the session lost. Then takes the
    // events still queued behind that one. LastMs: from the post to the end, without those.
    bool Run(const std::function<void()>& Post, int Bound = CommandBound) {
        const int ready = Ready;
        const int disconnected = Disconnected;
        const qsizetype errors = Errors.size();
        QElapsedTimer clock;
        clock.start();
        Post();
        const bool ended = SpinUntil(
            [&] {
                return Ready > ready || Disconnected > disconnected ||
                       (Errors.size() > errors && !T.Connected());
            },
            Bound);
        LastMs = double(clock.nsecsElapsed()) / 1e6;
        Settle();
        return ended;
    }

    bool Connect(const TFtpConnectionData& Data,
                 const TFtpConnectionSettings& Settings = TFtpConnectionSettings()) {
        T.SetConnection(Data);
        T.SetConnectionSettings(Settings);
        return Run([this] { T.Connect(); }) && T.Connected();
    }

    // Runs the event loop until Done holds, woken by each event the worker queues (a timer only
    // checks the bound); false after Bound milliseconds.
    static bool SpinUntil(const std::function<bool()>& Done, int Bound) {
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.start(20);
        while (!Done()) {
            if (clock.elapsed() > Bound)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    // The events a worker queues right behind the one a wait ended on.
    static void Settle() {
        SpinUntil([] { return false; }, 30);
    }

    bool Listed(const QString& Name) const {
        for (const TRemoteFileItem& item : T.FileList())
            if (item.Name == Name)
                return true;
        return false;
    }

    std::optional<TRemoteFileItem> Item(const QString& Name) const {
        for (const TRemoteFileItem& item : T.FileList())
            if (item.Name == Name)
                return item;
        return std::nullopt;
    }

    TFtpThread T;
    int Connected = 0, ConnectedOnce = 0, Disconnected = 0, Lists = 0, Busy = 0, Ready = 0,
        Refreshes = 0, FilesReceived = 0, FilesNotReceived = 0, FilesSent = 0, FilesDeleted = 0,
        Progress = 0;
    qint64 MaxWorkDone = 0, MaxWorkTotal = 0;
    double LastMs = 0;
    QStringList Errors, OverwriteQuestions, Altered, Pinned;
    QList<TFtpError> ErrorKinds;
    std::vector<THostKeyQuestion> HostKeyQuestions;
    std::vector<TCertificateQuestion> CertificateQuestions;
    // The questions about a changed host key or pinned certificate, and their answer (true:
    // replace); refusing is the default, as for the person.
    std::vector<THostKeyQuestion> HostKeyChanges;
    std::vector<TCertificateQuestion> CertificateChanges;
    QList<QByteArray> PinnedCertificates;
    bool HostKeyAnswer = true;
    bool CertificateAnswer = false;
    bool ReplaceAnswer = false;
    std::function<void(const QString&, TFtpOverwriteAction&, bool&)> Overwrite;
    std::function<void(qint64 Total, qint64 Done)> OnProgress;
};

} // namespace testservers
