#pragma once
// A server held in memory for the tests of the remote operations: a tree of folders, files and
// symbolic links with owners and permissions, behind the same session interface the real FTP and
// SFTP sessions have. Every request is written to a journal as the command a server would
// receive ("STOR /www/a.php", "RNFR /www/a.tmp"), so a test can check what was sent and in which
// order. A test can make any command fail on a given path, make transfers break after some
// bytes, and make the server refuse a rename over an existing file as some servers do.

#include "remote/remotesession.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class TMemorySession : public TRemoteSession {
public:
    // Sftp: links to folders list as links (an FTP listing shows them as folders, marked as
    // links). User: the login name; new files belong to it.
    explicit TMemorySession(bool Sftp = false, const QString& User = QStringLiteral("user"));

    // The tree. Paths are absolute; parents are made as needed. Owner empty: the login user.
    void AddFolder(const QString& Path, const QString& Owner = QString(), int Mode = 755);
    void AddFile(const QString& Path, const QByteArray& Bytes, const QString& Owner = QString(),
                 int Mode = 644);
    // A symbolic link to Target (absolute); it lists as a folder when Target is one.
    void AddLink(const QString& Path, const QString& Target);
    // An entry that the listing of Folder shows but that does not exist (hostile names).
    void AddListedOnly(const QString& Folder, const TRemoteFileItem& Item);
    bool Exists(const QString& Path) const;
    bool IsFolder(const QString& Path) const;
    QByteArray Bytes(const QString& Path) const;
    int Mode(const QString& Path) const;
    // Every path of the tree, sorted.
    QStringList Paths() const;

    // The listing leaves out owners and permission texts, as DOS-style listings do.
    void SetUnixListing(bool Unix) { FUnixListing = Unix; }
    // Names beginning with "." are left out of listings, as "LIST" without "-a" does.
    void SetHideDotFiles(bool Hide) { FHideDotFiles = Hide; }
    // RNTO onto an existing file fails with 553.
    void SetRefuseRenameOverFile(bool Refuse) { FRefuseRenameOverFile = Refuse; }
    // The command Verb on Path (any path when empty) fails with Kind and Text. For RETR and
    // STOR, AfterBytes >= 0 first moves that many bytes.
    void FailOn(const QString& Verb, const QString& Path, TRemoteFailureKind Kind,
                const QString& Text, int ReplyCode = 550, qint64 AfterBytes = -1);
    // Transfers stop with an Aborted failure while the flag is set (checked per 4 KiB).
    void SetAbortFlag(const std::atomic<bool>* Abort) { FAbort = Abort; }
    // Called with each journal line, before the command acts.
    std::function<void(const QString& Line)> OnCommand;

    const QStringList& Journal() const { return FJournal; }
    // The journal lines whose verb is one of Verbs.
    QStringList JournalOf(const QStringList& Verbs) const;
    void ClearJournal() { FJournal.clear(); }

    // TRemoteSession
    bool IsSftp() const override { return FSftp; }
    void Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings& Settings,
              TFtpTransferMode Mode) override;
    void Close() noexcept override { FOpen = false; }
    bool IsOpen() const noexcept override { return FOpen; }
    QString HomeDir() override;
    QString ChangeDir(const QString& Dir) override;
    TRemoteFileList List(const QString& Dir) override;
    std::optional<TRemoteFileItem> Stat(const QString& Path) override;
    qint64 Size(const QString& Path) override;
    void MakeDir(const QString& Dir) override;
    void RemoveDir(const QString& Dir) override;
    void DeleteFile(const QString& Path) override;
    void Rename(const QString& From, const QString& To) override;
    void Chmod(const QString& Path, int Permissions) override;
    void Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) override;
    void Upload(QIODevice& Source, const QString& Path, bool Append, bool Ascii) override;
    void KeepAlive(int Choice) noexcept override;
    int CommandCount(const QString& Verb) const override;

private:
    enum class TKind { File, Folder, Link };
    struct TNode {
        TKind Kind = TKind::File;
        QByteArray Data;
        QString Target;
        QString Owner;
        int Mode = 644;
        QDateTime Modified;
    };
    struct TFailure {
        QString Verb;
        QString Path;
        TRemoteFailureKind Kind;
        QString Text;
        int ReplyCode;
        qint64 AfterBytes;
    };

    // Journals the command and throws a failure set for it; the failure's byte count when it
    // breaks a transfer later (-1 when none).
    qint64 Command(const QString& Verb, const QString& Path, const QString& Line = QString());
    void CheckPath(const QString& Path) const;
    [[noreturn]] void Fail(const QString& Text, int ReplyCode = 550) const;
    // The node at Path after following links (at most 8); null when none.
    const TNode* Resolve(const QString& Path, QString* Resolved = nullptr) const;
    bool IsFolderNode(const QString& Path) const;
    QStringList Children(const QString& Folder) const;
    void SetTransferType(bool Ascii);
    QDateTime NextTime();

    bool FSftp;
    QString FUser;
    bool FOpen = true;
    bool FUnixListing = true;
    bool FHideDotFiles = false;
    bool FRefuseRenameOverFile = false;
    bool FAscii = false;
    int FClock = 0;
    const std::atomic<bool>* FAbort = nullptr;
    QMap<QString, TNode> FNodes;
    QMap<QString, TRemoteFileList> FListedOnly;
    QList<TFailure> FFailures;
    QStringList FJournal;
};
