#pragma once
// The work of each command the remote worker takes: listing, folder changes, renames and moves,
// deletes of files and whole trees, permissions, and transfers of files and trees in both
// directions with the overwrite question and the safe replacement of remote files. Runs on the
// worker thread over one TRemoteSession; what it reports goes through TFtpOperationHost, which
// the worker implements.

#include "remote/remotesession.h"
#include "remote/remotetypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

// The arguments of a posted command, copied out of the worker's fields under its lock.
struct TFtpCommandArgs {
    QString ChangeDir;
    QString MakeDir;
    QString RemoveDir;
    QString RenameParentDir;
    QString RenameSource;
    QString RenameDest;
    QString MoveDest;
    QString MoveParentDir;
    QString Delete;
    QString DeleteParentDir;
    QString GetFileLocal;
    QString GetFileRemote;
    QString PutFileLocal;
    QString PutFileRemote;
    QString ChmodFile;
    QString DownloadDir;
    // Given with every upload command: the worker keeps no safe mode from an earlier one.
    bool PutSafeMode = false;
    bool ChmodRecursively = false;
    int ChmodValue = 0;
    QStringList FilesRemote;
    QStringList FilesLocal;
};

// The events an operation raises; the worker queues them to its owner (none after Detach).
enum class TFtpEventKind {
    List,
    NeedRefresh,
    FileReceived,
    FileNotReceived,
    FileSent,
    FileDeleted,
};

struct TOverwriteAnswer {
    TFtpOverwriteAction Action = foaNone;
    bool ForAll = false;
};

// What the worker gives its operations.
class TFtpOperationHost {
public:
    virtual ~TFtpOperationHost() = default;
    // The session; never null while a command runs (it may be closed).
    virtual TRemoteSession& Session() = 0;
    virtual TFtpServerType ServerType() const = 0;
    virtual QString CurrentDir() const = 0;
    virtual void SetCurrentDir(const QString& Dir) = 0;
    // Replaces the listing the owner reads, under the worker's lock.
    virtual void SetFileList(const TRemoteFileList& List) = 0;
    virtual bool AutoList() const = 0;
    // True exactly while a batch runs: single-item events are held back, and batch commands
    // posted meanwhile are refused.
    virtual bool VeryBusy() const = 0;
    virtual void SetVeryBusy(bool Busy) = 0;
    // Set by the owner's Abort; checked between items.
    virtual const std::atomic<bool>& AbortFlag() const = 0;
    virtual void ClearAbort() = 0;
    virtual void Raise(TFtpEventKind Kind) = 0;
    // Progress of the item in work and of the batch (throttled by the worker).
    virtual void RaiseProgress(qint64 WorkTotal, qint64 WorkDone, qint64 ItemsTotal,
                               qint64 ItemsDone, const QString& ItemName,
                               TFtpInfoType InfoType) = 0;
    virtual void RaiseFileAltered(const QString& FileName) = 0;
    // Asks the owner what to do with a file that exists; blocks for the answer. foaCancel when
    // nobody answers (detached, aborted, shutting down).
    virtual TOverwriteAnswer AskOverwrite(const QString& FileName, const QString& LocalDate,
                                          const QString& RemoteDate) = 0;
    // Reports a failure as the worker's error tables say; SftpPrefix ("Failed to delete
    // file.") goes before the text of an SFTP failure.
    virtual void ReportError(const ERemote& Error, const QString& SftpPrefix = QString()) = 0;
    // A failure that did not come from the session (a local file, a hostile name).
    virtual void ReportMessage(TFtpError Kind, const QString& Text) = 0;
    // Within a batch: an error equal to the one before is not reported again.
    virtual void SetSkipEqualErrors(bool Skip) = 0;
    virtual QString AsciiExts() const = 0;
    virtual TFtpTransferMode TransferMode() const = 0;
    // The login name: a safe upload keeps the original's permissions only when the user owns it.
    virtual QString Username() const = 0;
};

// A date for the overwrite question in the system's formats: the short date, a blank and the
// long time, the time left out at midnight; empty for an unknown date.
QString OverwriteDateText(const QDateTime& Time);

// Runs every command but connect, disconnect and keep-alive. Each Run starts afresh: the
// overwrite answer given "for all" and the listings it has seen last for that command only.
class TFtpOperations {
public:
    // How deep a tree walk goes below its start before it stops with an error.
    static constexpr int MaxTreeDepth = 64;

    explicit TFtpOperations(TFtpOperationHost& Host);
    void Run(TFtpCommand Command, const TFtpCommandArgs& Args);

private:
    TFtpOperationHost& FHost;
    // The owner text the server lists for this login's own files, learned from a temporary
    // copy the first time a listed owner is not the login name; empty until then. The worker
    // makes a new TFtpOperations for each login.
    QString FLoginOwner;
};
