#pragma once
// The File Transfer window: one connection, one command, one caller called back; the one
// transfer slot the windows take in turn.
//
// A window waits in line (first come, first served) until the slot is free, connects, enters
// its start folder (an empty one is the login folder), runs its command, reports and closes
// itself. It lets its worker go at the end (detached: no event of it arrives any more), so the
// window completes on its own instead of waiting for the worker's last event; the worker is
// retired and joined once its thread has ended, or at shut-down.
#include "foundation/myunicode.h"
#include "remote/remotesession.h"
#include "remote/remotetypes.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TFtpThread;

enum TFtpTransferCommand : int {
    cmdNone = 0,
    cmdUpload,
    cmdDownload,
    cmdPublish,
    cmdReload,
    cmdDeleteIfExists,
    cmdDownloadAndUpload
};

using TFtpSaveTextFinishedEvent = std::function<void(const QString& ID)>;
using TFtpOpenTextFinishedEvent = std::function<void(const QString& ID, const QString& Text,
                                                     const TEncodingPtr& Encoding, bool Silent)>;
using TFtpPublishFinishedEvent =
    std::function<void(const QString& ID, const QStringList& TransferResults)>;
using TFtpDeleteFinishedEvent = std::function<void(const QString& ID, const QString& Local)>;
using TFtpFileNotDownloadedEvent = std::function<void(const QString& ID)>;
// A download handed over as the file it arrived in (its bytes as the server has them); the file
// goes when the window does, right after the call.
using TFtpFileDownloadedEvent =
    std::function<void(const QString& ID, const QString& LocalCopy, bool Silent)>;

class TfrmTransfer : public QWidget {
    Q_OBJECT
public:
    TfrmTransfer();
    ~TfrmTransfer() override;

    // The text an upload sends, written in Encoding (with its byte-order mark when it has one).
    void SetText(const QString& Text, const TEncodingPtr& Encoding);
    // Takes the slot and connects when it is free and no window waits before this one;
    // otherwise waits in line until the windows before it have finished.
    void CheckForMyTurn();
    // Asks for a connection with the connection dialog in Quick Connect mode; false (nothing
    // set) when the person cancels.
    bool QuickConnect();
    // Shows the window without taking the focus, at the bottom right of the screen; a silent
    // window is not shown.
    void ShowTransfer();
    // Stops the transfer (or the wait) and completes the window: no success callback, no error
    // box; publish and reload still report what they finished.
    void Cancel();
    // Ends a window that never started (a cancelled password prompt): no callback at all.
    void Discard();

    // Filled by the starter before the transfer begins.
    TFtpTransferCommand Command = cmdNone;
    TFtpDeleteFinishedEvent OnDeleteFinished;
    TFtpPublishFinishedEvent OnPublishFinished;
    TFtpSaveTextFinishedEvent OnSaveTextFinished;
    TFtpOpenTextFinishedEvent OnOpenTextFinished;
    TFtpFileDownloadedEvent OnFileDownloaded;
    TFtpFileNotDownloadedEvent OnFileNotDownloaded;
    bool Aborted = false;
    // The remote file, relative to the start folder.
    QString FtpFile;
    QStringList Files;
    QStringList LocalBaseDirList;
    QString LocalBaseDir;
    QString TransferID;
    // The remote folder the command runs in; empty for the folder the login starts in.
    QString StartFolder;
    bool Silent = false;

    // The worker, null once it has been let go.
    TFtpThread* Worker() const { return FWorker.get(); }
    QString TempFileName() const { return FTempFile; }
    // 1 when the command succeeded, 2 when it failed or was cancelled, 0 while it runs.
    int TransferResult() const { return FModalResult; }
    bool HoldsSlot() const;
    bool Waiting() const;
    QStringList Results() const { return FResults; }

    QLabel* lbStatus() const { return FStatus; }
    QProgressBar* ProgressBar() const { return FBar; }
    QLabel* lbOverall() const { return FOverallLabel; }
    QProgressBar* ProgressBar2() const { return FOverall; }
    QPushButton* btnClose() const { return FClose; }

protected:
    void changeEvent(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    enum class TPhase {
        Created,
        Waiting,
        Connecting,
        Connected,
        Checking,
        Running,
        Finishing,
        Ended
    };

    void BeginConnect();
    void RunCommand();
    void Connected();
    void NeedRefresh();
    void Error(TFtpError Type, const QString& Message);
    void Progress(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal, qint64 ItemsDone,
                  const QString& ItemName, TFtpInfoType InfoType);
    void Overwrite(const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                   const QString& LocalDate, const QString& RemoteDate);
    void FileSent();
    void FileReceived();
    void FileNotReceived();
    void FileDeleted();
    void Listed();
    void Disconnected();
    // The command is over: the worker closes its session, and the window completes once the
    // session's last progress report has arrived.
    void Finish(int Result);
    // Shows Text as the transfer's failure (not after a Cancel) and completes.
    void Fail(const QString& Text);
    void RecordItem(const QString& Name, TFtpInfoType Type);
    // Records every item of a batch that reached its end not yet recorded.
    void RecordRest(TFtpInfoType Type);
    // Detaches the worker (no more events), stops it and retires it.
    void LetWorkerGo(bool AbortIt);
    void Complete();
    void HideTransfer();

    std::unique_ptr<TFtpThread> FWorker;
    QPointer<QWidget> FReturnTo;
    TPhase FPhase = TPhase::Created;
    int FModalResult = 0;
    QString FTempFile;
    QString FText;
    TEncodingPtr FEncoding;
    bool FCanCloseNow = false;
    bool FCompleted = false;
    bool FKeepResults = false;
    QStringList FResults;
    QSet<QString> FResultNames;
    // The names the worker's batch goes through, by position (publish); the names the progress
    // showed for each position (the report of an item's end may have been merged away).
    QStringList FBatchNames;
    QMap<qint64, QString> FSeenItems;
    qint64 FNextUnrecorded = 0;
    TFtpInfoType FBatchType = fitNone;
    QString FDeleteError;

    QLabel* FStatus;
    QProgressBar* FBar;
    QLabel* FOverallLabel;
    QProgressBar* FOverall;
    QPushButton* FClose;
};

// True while a File Transfer window holds the one transfer slot.
bool FtpTransferInProgress();
// At shut-down: every File Transfer window goes, its worker let go, and the temporary files this
// process made are deleted.
void FinishTransferWindows();
// The overall bar: folders made fill 0-20, the items 20-100; Current when the report moves
// nothing.
int OverallProgress(TFtpInfoType Type, qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal,
                    qint64 ItemsDone, int Current);
// The File Transfer windows alive, oldest first.
QList<TfrmTransfer*> TransferWindows();
// The sessions the windows' workers make; empty restores the real ones. Tests put memory
// sessions here.
void SetTransferSessionFactory(TRemoteSessionFactory Factory);

// Queues the upload of a publish: each relative file (either delimiter) goes from its base
// folder (BaseDirList's entry when the list matches Files one to one, else BaseDir) to the same
// relative path below the worker's folder. Returns the remote names in the worker's order.
QStringList PutPublishFiles(TFtpThread& Worker, const QStringList& Files, const QString& BaseDir,
                            const QStringList& BaseDirList);
// Queues the download of a reload: each relative file from below the worker's folder to the same
// path below BaseDir.
QStringList GetReloadFiles(TFtpThread& Worker, const QStringList& Files, const QString& BaseDir);
