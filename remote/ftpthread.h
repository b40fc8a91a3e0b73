#pragma once
// The remote worker: a thread that holds one session with one server and runs one command at a
// time for the window that owns it. Posting a command returns at once; what happens is reported
// through events that run on the user-interface thread, queued, never after Detach. The owner
// holds the worker; destroying it detaches, aborts and joins.

#include "remote/ftpoperations.h"
#include "remote/remotesession.h"
#include "remote/remotetypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TFtpThreadPrivate;

// The worker's sense of time and chance. Tests replace it so that idle passes are counted, not
// waited for; every member left empty keeps the real one.
struct TFtpWorkerClock {
    // Called while idle instead of the real wait, without the worker's lock: returning means
    // Ms milliseconds passed unless a command or Terminate came meanwhile.
    std::function<void(qint64 Ms)> IdleWait;
    // A whole number from 0 to Bound - 1 (keep-alive spacing and choice).
    std::function<int(int Bound)> Random;
    // Milliseconds from any fixed point (the progress throttle).
    std::function<qint64()> NowMs;
};

class TFtpThread {
public:
    TFtpThread();
    // Detaches, aborts, stops and joins; never throws.
    ~TFtpThread();
    TFtpThread(const TFtpThread&) = delete;
    TFtpThread& operator=(const TFtpThread&) = delete;

    // Life: Start runs the loop; Terminate asks it to end after the command in hand; Wait joins.
    void Start();
    void Terminate();
    void Wait();
    bool IsRunning() const;
    // Drops a pending command and stops the running one; the session closes. Any thread.
    void Abort();
    // No event reaches the owner from now on, also none already queued. For good.
    void Detach();

    // Properties; copies under the lock.
    TFtpConnectionData Connection() const;
    void SetConnection(const TFtpConnectionData& Value);
    TFtpConnectionSettings ConnectionSettings() const;
    void SetConnectionSettings(const TFtpConnectionSettings& Value);
    QString AsciiExts() const;
    void SetAsciiExts(const QString& Value);
    TFtpTransferMode TransferMode() const;
    void SetTransferMode(TFtpTransferMode Value);
    QString InitialDirectory() const;
    void SetInitialDirectory(const QString& Value);
    bool AutoList() const;
    void SetAutoList(bool Value);
    bool Connected() const;
    QString CurrentDirectory() const;
    // "ftp://", "ftps://" (implicit TLS) or "sftp://", the host ("[::1]" for IPv6), the port
    // unless it is the type's default, and the current folder ending in "/".
    QString Url() const;
    // The last listing of the current folder (a copy).
    TRemoteFileList FileList() const;

    // Posting. The batch ones (PutFilesAndDirs ... Chmods) are refused while a batch runs.
    void Connect();
    void Disconnect();
    void List();
    void ChangeDir(const QString& DirName);
    void MakeDir(const QString& DirName);
    void RemoveDir(const QString& DirName);
    void Rename(const QString& SourceName, const QString& DestName);
    void RenameCustomDir(const QString& ParentDir, const QString& SourceName,
                         const QString& DestName);
    void DeleteFile(const QString& FileName);
    void PutFilesAndDirs(const QStringList& LocalNames, const QStringList& RemoteNames,
                         bool SafeMode);
    void GetFilesAndDirs(const QStringList& LocalNames, const QStringList& RemoteNames);
    void GetFilesAndDirsFromFolder(const QStringList& LocalNames, const QStringList& RemoteNames,
                                   const QString& Dir);
    void RemoveDirs(const QStringList& DirNames);
    void DeleteFiles(const QStringList& FileNames);
    // ParentDir, when given, becomes the current folder first (a folder chosen in the tree may be
    // the current one, which then no longer exists to be listed); nothing is deleted when it
    // cannot be entered.
    void DeleteFilesAndDirs(const QStringList& FileNames, const QStringList& DirNames,
                            const QString& ParentDir = QString());
    void MoveFilesAndDirs(const QStringList& FileNames, const QStringList& DirNames,
                          const QString& ParentDir, const QString& TargetDir);
    void GetFile(const QString& LocalName, const QString& RemoteName);
    void GetFiles(const QStringList& LocalNames, const QStringList& RemoteNames);
    void PutFile(const QString& LocalName, const QString& RemoteName, bool SafeMode);
    // SafeMode: an existing file is replaced through a temporary copy and a rename. Every
    // upload command says it; none inherits it from an earlier command.
    void PutFiles(const QStringList& LocalNames, const QStringList& RemoteNames, bool SafeMode);
    void GetAndPutFile(const QString& LocalName, const QString& RemoteNameSource,
                       const QString& RemoteFileTarget, bool SafeMode);
    void Chmod(const QString& RemoteName, int ChmodValue, bool ChmodRecursively);
    void Chmods(const QStringList& RemoteNames, int ChmodValue, bool ChmodRecursively);

    // Events, run on the user-interface thread; set them before Start.
    std::function<void()> OnConnected, OnConnectedOnce, OnDisconnected, OnList, OnBusy, OnReady,
        OnNeedRefresh, OnFileReceived, OnFileNotReceived, OnFileSent, OnFileDeleted, OnTerminate;
    std::function<void(TFtpError ErrorType, const QString& ErrorMsg)> OnError;
    std::function<void(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal, qint64 ItemsDone,
                       const QString& ItemName, TFtpInfoType InfoType)>
        OnProgress;
    // Answered in place: the action and whether it holds for the rest of the command.
    std::function<void(const QString& FileName, TFtpOverwriteAction& Action, bool& ForAll,
                       const QString& LocalDate, const QString& RemoteDate)>
        OnOverwrite;
    std::function<void(const QString& FileName)> OnFileAltered;
    // An unknown SSH host key or an untrusted certificate: true accepts it.
    std::function<bool(const THostKeyQuestion&)> OnHostKey;
    std::function<bool(const TCertificateQuestion&)> OnCertificate;
    // A host key or pinned certificate that changed, the question showing both: true replaces
    // the remembered one. Unset, a changed one is refused without a question.
    std::function<bool(const THostKeyQuestion&)> OnHostKeyChanged;
    std::function<bool(const TCertificateQuestion&)> OnCertificateChanged;
    // The certificate the person accepted (or put in place of a changed one), to be stored
    // with the site: its SHA-256 and the certificate itself (DER).
    std::function<void(const QString& Sha256, const QByteArray& Certificate)> OnCertificatePinned;

    // The sessions the worker makes; fakes in tests. Before Start.
    void SetSessionFactory(TRemoteSessionFactory Factory);
    // Before Start.
    void SetWorkerClock(const TFtpWorkerClock& Clock);

private:
    std::unique_ptr<TFtpThreadPrivate> d;
};

// At shut-down: every worker still alive is detached, aborted and joined.
void StopFtpWorkers();

// Files one worker wrote on a server: the windows that show that server's folders through
// other workers (a File Transfer window's save, a File Explorer upload next to a Browse FTP
// window) list them again instead of showing the sizes they had.
struct TRemoteWriteNotice {
    // The login the files were written through: another login may see other folders.
    QString Server;
    int Port = 0;
    QString Username;
    TFtpServerType ServerType = fstFTP;
    // Absolute remote paths of the uploaded files and folders.
    QStringList Paths;
    // The worker that wrote them; it refreshes its own window by its own events.
    const TFtpThread* Writer = nullptr;

    // Whether a window listing Folder through a login to Connection shows one of the paths
    // (their folder, or a folder inside an uploaded one).
    bool Touches(const TFtpConnectionData& Connection, const QString& Folder) const;
};

// Listeners run on the user-interface thread after every upload command of any worker, also
// one whose owner has let it go; the id removes the listener again.
int AddRemoteWriteListener(std::function<void(const TRemoteWriteNotice&)> Listener);
void RemoveRemoteWriteListener(int Id);
