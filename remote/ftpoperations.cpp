#include "remote/ftpoperations.h"

#include "foundation/proclib.h"
#include "remote/localtargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

// Helpers of this file only, in a namespace of their own: the library is built in unity batches.
namespace ftpops {
namespace {

// What the SFTP family puts before a failure's text, per operation.
const char* const ListPrefix = "Failed to retrieve file list.";
const char* const ChangeDirPrefix = "Unable to change directory.";
const char* const MakeDirPrefix = "Failed to create directory.";
const char* const DeletePrefix = "Failed to delete file.";
const char* const RemoveDirPrefix = "Failed to delete directory.";
const char* const ChmodPrefix = "Failed to set attributes.";
const char* const DownloadPrefix = "Failed to download file.";
const char* const UploadPrefix = "Failed to upload file.";
const char* const DownloadsPrefix = "Failed to download files.";
const char* const UploadsPrefix = "Failed to upload files.";

// A failed overwrite as the person reads it: the failure as a sentence of its own (the
// library's words end without a full stop), then each path alone on its line under what it is,
// so that neither runs into the next sentence and each can be copied whole.
QString OverwriteFailureText(const QString& Failure,
                             std::initializer_list<std::pair<const char*, QString>> Paths) {
    QString text = Failure.trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    for (const auto& [what, path] : Paths)
        text += u'\n' + QString::fromLatin1(what) + QStringLiteral(":\n") + path;
    return text;
}

QString JoinRemote(const QString& Folder, const QString& Name) {
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

// The listings one command has seen, by folder, kept in step with what the command itself
// changes: a batch of many uploads into one folder lists it once instead of once per file.
class TListingCache {
public:
    explicit TListingCache(TRemoteSession& Session) : FSession(Session) {}

    void Store(const QString& Folder, const TRemoteFileList& List) {
        FFolders.insert(Folder, List);
        FUnlistable.remove(Folder);
    }
    void Forget(const QString& Folder) { FFolders.remove(Folder); }

    // The listing of Folder, from the server on first use; null when the server refuses to list
    // it (a failure of the connection is thrown).
    const TRemoteFileList* Listing(const QString& Folder) {
        auto it = FFolders.constFind(Folder);
        if (it != FFolders.constEnd())
            return &*it;
        if (FUnlistable.contains(Folder))
            return nullptr;
        try {
            return &*FFolders.insert(Folder, FSession.List(Folder));
        } catch (const ERemote& e) {
            if (e.Kind() != TRemoteFailureKind::Protocol)
                throw;
            FUnlistable.insert(Folder);
            return nullptr;
        }
    }

    // The entry at Path, by exact name; the server's own answer when its folder cannot be
    // listed.
    std::optional<TRemoteFileItem> Find(const QString& Path) {
        if (Path == QLatin1String("/"))
            return std::nullopt;
        const TRemoteFileList* list = Listing(RemoteParentDir(Path));
        if (!list)
            return FSession.Stat(Path);
        const QString name = RemoteFileName(Path);
        for (const TRemoteFileItem& item : *list)
            if (item.Name == name)
                return item;
        if (name.startsWith(QLatin1Char('.')))
            return FindHidden(Path);
        return std::nullopt;
    }

    // Our own write: Item is now at Path.
    void Put(const QString& Path, const TRemoteFileItem& Item) {
        auto it = FFolders.find(RemoteParentDir(Path));
        if (it == FFolders.end())
            return;
        for (TRemoteFileItem& item : *it)
            if (item.Name == Item.Name) {
                item = Item;
                return;
            }
        it->append(Item);
    }

    // Our own delete or the source of a rename: nothing is at Path, nor below it.
    void Remove(const QString& Path) {
        auto it = FFolders.find(RemoteParentDir(Path));
        if (it != FFolders.end()) {
            const QString name = RemoteFileName(Path);
            it->removeIf([&](const TRemoteFileItem& item) { return item.Name == name; });
        }
        const QString below = JoinRemote(Path, QString());
        for (auto f = FFolders.begin(); f != FFolders.end();)
            f = f.key() == Path || f.key().startsWith(below) ? FFolders.erase(f) : std::next(f);
    }

    void Renamed(const QString& From, const QString& To) {
        std::optional<TRemoteFileItem> moved;
        auto it = FFolders.constFind(RemoteParentDir(From));
        if (it != FFolders.constEnd())
            for (const TRemoteFileItem& item : *it)
                if (item.Name == RemoteFileName(From))
                    moved = item;
        Remove(From);
        Remove(To);
        if (moved) {
            moved->Name = RemoteFileName(To);
            Put(To, *moved);
        } else {
            Forget(RemoteParentDir(To));
        }
    }

private:
    // Many servers leave names that begin with "." out of a listing unless asked: such a file
    // (".htaccess") is asked for by itself, so that it is not overwritten without a question.
    std::optional<TRemoteFileItem> FindHidden(const QString& Path) {
        qint64 size = -1;
        try {
            size = FSession.Size(Path);
        } catch (const ERemote& e) {
            if (e.Kind() != TRemoteFailureKind::Protocol)
                throw;
        }
        if (size < 0)
            return std::nullopt;
        TRemoteFileItem item;
        item.Name = RemoteFileName(Path);
        item.Size = size;
        Put(Path, item);
        return item;
    }

    TRemoteSession& FSession;
    QHash<QString, TRemoteFileList> FFolders;
    QSet<QString> FUnlistable;
};

enum class TWalkMode { Collect, Delete, Chmod };

// One file found by a collecting walk: its remote path and the local folder, relative to the
// walk's start, it belongs in ("" for the start itself).
struct TCollectedFile {
    QString Remote;
    QString LocalFolder;
    QString Name;
};

// One command's work. Everything a pass of the worker keeps between the steps of one command
// (the overwrite answer that holds for all, the batch counters, the listings seen) lives here
// and is gone when the command ends.
class TOperationRun {
public:
    TOperationRun(TFtpOperationHost& Host, const TFtpCommandArgs& Args, QString& LoginOwner)
        : FHost(Host), FArgs(Args), FCache(Host.Session()), FLoginOwner(LoginOwner) {}

    void Dispatch(TFtpCommand Command);
    // Dispatch, then the summary of what was skipped, also when the command ended by a failure.
    void Run(TFtpCommand Command) {
        try {
            Dispatch(Command);
        } catch (...) {
            ReportSkipped();
            throw;
        }
        ReportSkipped();
    }

private:
    TRemoteSession& Session() { return FHost.Session(); }
    bool Sftp() const { return FHost.ServerType() == fstSFTP; }
    bool Busy() const { return FHost.VeryBusy(); }
    bool Stopped() const { return FStopped || FHost.AbortFlag().load(); }
    void Refresh() { FHost.Raise(TFtpEventKind::NeedRefresh); }

    // An owner's name as an absolute path; a name that would end a command early is refused
    // before anything is sent.
    QString Absolute(const QString& Name) const {
        if (HasLineBreakOrNul(Name))
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("The name \"%1\" holds a line break or a NUL character; "
                                         "nothing was sent.")
                              .arg(VisibleName(Name)));
        return AbsoluteRemotePath(FHost.CurrentDir(), Name);
    }
    // A listed name that cannot be a local file name (a path, a line break, a NUL, longer than a
    // file name may be here) is never shortened or changed: it is skipped, the rest goes on,
    // and one summary names every skipped entry when the command ends.
    void ReportUnsafe(const QString& Folder, const QString& Name) {
        FSkipped << JoinRemote(Folder, Name);
    }
    void ReportSkipped() {
        if (FSkipped.isEmpty())
            return;
        FHost.ReportMessage(feUnknown, SkippedNamesSummary(FSkipped));
        FSkipped.clear();
    }
    // A local failure of a transfer: reported, and a batch stops after it.
    void FailLocal(const QString& Text) {
        FHost.ReportMessage(feUnknown, Text);
        FStopped = Busy() || FStopped;
    }
    void FailRemote(const ERemote& Error, const char* Prefix) {
        FHost.ReportError(Error, QString::fromLatin1(Prefix));
        FStopped = Busy() || FStopped;
    }
    QString ItemNameOr(const QString& Name) const { return Busy() ? FItemName : Name; }
    bool AsciiFor(const QString& RemoteName) const {
        const QString list = FHost.AsciiExts();
        if (list.trimmed().isEmpty())
            return FHost.TransferMode() == fmodeAscii;
        return IsAsciiExt(list, RemoteExtension(RemoteFileName(RemoteName)));
    }
    // Whose file an existing entry is. A listing may name the owner by the login name, by
    // another name the account has on the server, or by a number ("1001"): anything but the
    // login name is compared with the owner this login's own files show, learned from the first
    // temporary copy it makes, and is unknown until then.
    enum class TOwnership { Ours, Unknown, Other };
    TOwnership OwnershipOf(const TRemoteFileItem& Item) const {
        if (Item.OwnerName.isEmpty() || Item.OwnerName == FHost.Username())
            return TOwnership::Ours;
        if (FLoginOwner.isEmpty())
            return TOwnership::Unknown;
        return Item.OwnerName == FLoginOwner ? TOwnership::Ours : TOwnership::Other;
    }
    void Progress(qint64 WorkTotal, qint64 WorkDone, TFtpInfoType Info) {
        FHost.RaiseProgress(WorkTotal, WorkDone, FItemsTotal, FItemsDone, FItemName, Info);
    }
    TFtpOverwriteAction Answer(const QString& Name, const QDateTime& Local,
                               const QDateTime& Remote) {
        if (!FForAll) {
            const TOverwriteAnswer answer =
                FHost.AskOverwrite(Name, OverwriteDateText(Local), OverwriteDateText(Remote));
            FAction = answer.Action;
            FForAll = answer.ForAll;
        }
        return FAction;
    }

    // A batch: VeryBusy for its length, items run until one stops it or the owner aborts.
    void Batch(const QStringList& Names, bool SkipEqualErrors,
               const std::function<void(int)>& Each);

    // Operations.
    void ListCurrent();
    void OpList();
    bool ChangeDirTo(const QString& Target);
    void OpMakeDir();
    bool RenameOne(const QString& Source, const QString& Dest);
    void OpRenameCustomDir();
    void DeleteOne(const QString& Name);
    void RemoveTree(const QString& Name);
    void OpMove();
    void ChmodOne(const QString& Name);
    void GetOne(const QString& Remote, const QString& Local);
    void PutOne(const QString& Local, const QString& Remote, bool SafeMode);
    void SafeReplace(QFile& Source, const QString& Target,
                     const std::optional<TRemoteFileItem>& Existing, bool Ascii, bool LearnOwner);
    void LearnLoginOwner(const QString& Temp);
    QString FreeTempName(const QString& Target, const QString& Suffix = QStringLiteral(".tmp"));
    void GetFilesBatch(const QStringList& Remote, const QStringList& Local);
    void PutFilesBatch(const QStringList& Local, const QStringList& Remote, bool SafeMode);
    void GetFilesAndDirs(const QString& Folder, bool Publish);
    void CollectInto(const QString& Remote, const QString& LocalBase, QStringList& Remotes,
                     QStringList& Locals);
    void OpPutFilesAndDirs();
    void EnsureRemoteFolder(const QString& Path);
    void Walk(TWalkMode Mode, const QString& Root, int ChmodValue = 0);

    TFtpOperationHost& FHost;
    const TFtpCommandArgs& FArgs;
    QStringList FSkipped;
    TListingCache FCache;
    // The owner text of this login's own files; kept by TFtpOperations for the session.
    QString& FLoginOwner;
    TFtpOverwriteAction FAction = foaNone;
    bool FForAll = false;
    bool FStopped = false;
    qint64 FItemsTotal = 0;
    qint64 FItemsDone = 0;
    QString FItemName;
    std::vector<TCollectedFile> FCollected;
    QStringList FCollectedFolders;
    // Remote folders an upload of folders found or made.
    QSet<QString> FFoldersThere;
};

// Keeps VeryBusy set for a scope and gives back what it was.
class TBusyScope {
public:
    explicit TBusyScope(TFtpOperationHost& Host) : FHost(Host), FWas(Host.VeryBusy()) {
        FHost.SetVeryBusy(true);
    }
    ~TBusyScope() { FHost.SetVeryBusy(FWas); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TFtpOperationHost& FHost;
    bool FWas;
};

void TOperationRun::Batch(const QStringList& Names, bool SkipEqualErrors,
                          const std::function<void(int)>& Each) {
    TBusyScope busy(FHost);
    if (SkipEqualErrors)
        FHost.SetSkipEqualErrors(true);
    FItemsTotal = Names.size();
    for (int i = 0; i < Names.size() && !Stopped(); ++i) {
        FItemsDone = i;
        FItemName = Names[i];
        Each(i);
    }
    FItemsTotal = 0;
    FItemsDone = 0;
    FItemName.clear();
    if (SkipEqualErrors)
        FHost.SetSkipEqualErrors(false);
}

void TOperationRun::ListCurrent() {
    const QString dir = FHost.CurrentDir();
    const TRemoteFileList list = Session().List(dir);
    FCache.Store(dir, list);
    FHost.SetFileList(list);
    if (!Busy())
        FHost.Raise(TFtpEventKind::List);
}

void TOperationRun::OpList() {
    try {
        ListCurrent();
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(ListPrefix));
    }
}

bool TOperationRun::ChangeDirTo(const QString& Target) {
    try {
        const QString path =
            Target == QLatin1String("..") ? RemoteParentDir(FHost.CurrentDir()) : Absolute(Target);
        const QString named = Session().ChangeDir(path);
        FHost.SetCurrentDir(named.isEmpty() ? path : named);
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(ChangeDirPrefix));
        if (Sftp() && !FHost.AutoList())
            Refresh();
        return false;
    }
    if (FHost.AutoList())
        OpList();
    else
        Refresh();
    return true;
}

void TOperationRun::OpMakeDir() {
    try {
        const QString path = Absolute(FArgs.MakeDir);
        Session().MakeDir(path);
        TRemoteFileItem made;
        made.Name = RemoteFileName(path);
        made.ItemType = ritDirectory;
        FCache.Put(path, made);
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(MakeDirPrefix));
        return;
    }
    Refresh();
}

bool TOperationRun::RenameOne(const QString& Source, const QString& Dest) {
    try {
        const QString from = Absolute(Source);
        const QString to = Absolute(Dest);
        Session().Rename(from, to);
        FCache.Renamed(from, to);
    } catch (const ERemote& e) {
        FHost.ReportError(e);
        return false;
    }
    if (!Busy())
        Refresh();
    return true;
}

void TOperationRun::OpRenameCustomDir() {
    try {
        // Every name is checked before the first command goes out.
        Absolute(FArgs.RenameSource);
        Absolute(FArgs.RenameDest);
        const QString parent = Absolute(FArgs.RenameParentDir);
        const QString named = Session().ChangeDir(parent);
        Session().Rename(AbsoluteRemotePath(parent, FArgs.RenameSource),
                         AbsoluteRemotePath(parent, FArgs.RenameDest));
        FHost.SetCurrentDir(named.isEmpty() ? parent : named);
    } catch (const ERemote& e) {
        FHost.ReportError(e);
        return;
    }
    Refresh();
}

void TOperationRun::DeleteOne(const QString& Name) {
    if (!Session().IsOpen())
        return;
    try {
        const QString path = Absolute(Name);
        Session().DeleteFile(path);
        FCache.Remove(path);
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(DeletePrefix));
        return;
    }
    if (!Busy()) {
        FHost.Raise(TFtpEventKind::FileDeleted);
        Refresh();
    }
}

void TOperationRun::RemoveTree(const QString& Name) {
    if (!Session().IsOpen())
        return;
    try {
        const QString root = Absolute(Name);
        if (root == QLatin1String("/"))
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("The root folder of the server is not removed."));
        // A link chosen for removal is removed as itself: what it points to stays.
        const std::optional<TRemoteFileItem> entry = FCache.Find(root);
        if (entry && entry->IsLink)
            Session().DeleteFile(root);
        else
            Walk(TWalkMode::Delete, root);
        FCache.Remove(root);
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(RemoveDirPrefix));
    }
    if (!Busy())
        Refresh();
}

void TOperationRun::Walk(TWalkMode Mode, const QString& Root, int ChmodValue) {
    struct TFrame {
        QString Path;
        QString Local;
        int Depth = 0;
        TRemoteFileList Entries;
        int Next = 0;
    };
    std::vector<TFrame> stack;
    QSet<QString> visited;
    // Listed folders are walked with an explicit stack: a deep or looping tree ends in an error,
    // never in a stack overflow.
    const auto enter = [&](const QString& Path, const QString& Local, int Depth) {
        if (Depth > TFtpOperations::MaxTreeDepth)
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("%1 lies more than %2 folders below %3; the walk stopped "
                                         "there.")
                              .arg(Path)
                              .arg(TFtpOperations::MaxTreeDepth)
                              .arg(Root));
        if (visited.contains(Path))
            return;
        visited.insert(Path);
        TFrame frame;
        frame.Path = Path;
        frame.Local = Local;
        frame.Depth = Depth;
        if (Mode == TWalkMode::Collect) {
            FCollectedFolders.append(Local);
            try {
                frame.Entries = Session().List(Path);
            } catch (const ERemote& e) {
                if (e.Kind() != TRemoteFailureKind::Protocol)
                    throw;
                // One folder that cannot be read does not cost the rest of the tree.
                FHost.ReportError(e, QString::fromLatin1(ListPrefix));
                stack.push_back(std::move(frame));
                return;
            }
        } else {
            frame.Entries = Session().List(Path);
        }
        FCache.Store(Path, frame.Entries);
        stack.push_back(std::move(frame));
    };

    enter(Root, QString(), 0);
    while (!stack.empty()) {
        if (FHost.AbortFlag().load())
            throw ERemote(TRemoteFailureKind::Aborted, QStringLiteral("Aborted."));
        TFrame& top = stack.back();
        if (top.Next < top.Entries.size()) {
            const TRemoteFileItem item = top.Entries[top.Next++];
            if (item.Name == QLatin1String(".") || item.Name == QLatin1String(".."))
                continue;
            if (!IsSafeRemoteName(item.Name) || !IsSafeLocalName(item.Name)) {
                ReportUnsafe(top.Path, item.Name);
                continue;
            }
            const QString path = JoinRemote(top.Path, item.Name);
            const QString local =
                top.Local.isEmpty() ? item.Name : top.Local + QLatin1Char('/') + item.Name;
            const int depth = top.Depth + 1;
            if (item.IsDirectory()) {
                enter(path, local, depth); // `top` may be gone from here on
                continue;
            }
            switch (Mode) {
            case TWalkMode::Delete:
                // A link, to a folder or not, goes as itself; its target is never entered.
                Session().DeleteFile(path);
                break;
            case TWalkMode::Chmod:
                // Permissions of a link are those of its target, which may lie anywhere.
                if (!item.IsLink)
                    Session().Chmod(path, ChmodValue);
                break;
            case TWalkMode::Collect:
                if (!(item.IsLink && item.ItemType == ritDirectory))
                    FCollected.push_back({path, top.Local, item.Name});
                break;
            }
            continue;
        }
        const QString done = top.Path;
        stack.pop_back();
        if (Mode == TWalkMode::Delete) {
            Session().RemoveDir(done);
            FCache.Remove(done);
        } else if (Mode == TWalkMode::Chmod) {
            // After the folder's entries: a value that takes away reading still lets the walk
            // list it first.
            Session().Chmod(done, ChmodValue);
        }
    }
}

void TOperationRun::OpMove() {
    if (IncludeTrailingSlash(FArgs.MoveParentDir) != IncludeTrailingSlash(FHost.CurrentDir()))
        if (!ChangeDirTo(FArgs.MoveParentDir))
            return; // renaming names of another folder would move the wrong items
    QString dest;
    try {
        dest = Absolute(FArgs.MoveDest);
    } catch (const ERemote& e) {
        FHost.ReportError(e);
        return;
    }
    if (IncludeTrailingSlash(dest) == IncludeTrailingSlash(FHost.CurrentDir()))
        return;
    const auto moveAll = [&](const QStringList& Names) {
        Batch(Names, true,
              [&](int i) { RenameOne(Names[i], JoinRemote(dest, RemoteFileName(Names[i]))); });
    };
    moveAll(FArgs.FilesRemote);
    if (!Stopped())
        moveAll(FArgs.FilesLocal);
    FHost.ClearAbort();
    Refresh();
}

void TOperationRun::ChmodOne(const QString& Name) {
    try {
        const int value = FArgs.ChmodValue;
        bool valid = value >= 0 && value <= 7777;
        for (int rest = value; valid && rest > 0; rest /= 10)
            valid = rest % 10 <= 7;
        if (!valid)
            throw ERemote(TRemoteFailureKind::Other,
                          QStringLiteral("%1 is not a permission value.").arg(value));
        const QString path = Absolute(ExcludeTrailingSlash(Name));
        if (FArgs.ChmodRecursively) {
            const std::optional<TRemoteFileItem> entry = FCache.Find(path);
            if (entry && entry->IsLink)
                return; // its permissions are its target's, which the walk does not touch
            if (entry && !entry->IsDirectory())
                Session().Chmod(path, value);
            else
                Walk(TWalkMode::Chmod, path, value);
        } else {
            Session().Chmod(path, value);
        }
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(ChmodPrefix));
        return;
    }
    if (!Busy()) {
        Refresh();
        FHost.RaiseFileAltered(Name);
    }
}

void TOperationRun::GetOne(const QString& Remote, const QString& Local) {
    if (!Session().IsOpen())
        return;
    const bool text = AsciiFor(Remote);
    try {
        const QString path = Absolute(Remote);
        const std::optional<TRemoteFileItem> entry = FCache.Find(path);
        qint64 size = -1;
        if (entry && !entry->IsLink && entry->ItemType == ritFile)
            size = entry->Size;
        else if (!entry || entry->IsLink)
            size = Session().Size(path); // a link's listed size is that of its text
        Progress(size, 0, fitFileDownload);
        if (!FForAll)
            FAction = foaNone;
        const QFileInfo local(Local);
        const bool exists = local.exists() || local.isSymLink();
        TFtpOverwriteAction action = foaOverwrite;
        if (exists && size >= 0)
            action = Answer(ItemNameOr(Local), local.lastModified(),
                            entry ? entry->ModifiedDate : QDateTime());
        if (size < 0 || action == foaCancel || action == foaNone) {
            if (!Busy())
                FHost.Raise(TFtpEventKind::FileNotReceived);
            return;
        }
        const QString folder = local.absolutePath();
        if (!QDir().mkpath(folder)) {
            FailLocal(QStringLiteral("Cannot make the folder %1.").arg(folder));
            return;
        }
        const bool resume = action == foaResume && local.size() <= size;
        TDownloadFile file(Local);
        QString error;
        if (!file.Open(resume, error)) {
            FailLocal(error);
            return;
        }
        const qint64 resumeAt = resume ? file.StartSize() : 0;
        // The bytes travel as the server holds them; a file of a text type gets LF line ends
        // here afterwards, when it is whole and holds no NUL byte.
        if (resumeAt < size || size == 0)
            Session().Download(path, file.Device(), resumeAt, false);
        if (!file.Commit(text && resumeAt == 0, error)) {
            FailLocal(error);
            return;
        }
        Progress(size, size, fitFileDownload);
    } catch (const ERemote& e) {
        FailRemote(e, DownloadPrefix);
        return;
    }
    if (!Busy())
        FHost.Raise(TFtpEventKind::FileReceived);
}

QString TOperationRun::FreeTempName(const QString& Target, const QString& Suffix) {
    // A file of the person's that happens to carry the name is never replaced.
    for (int n = 0; n < 1000; ++n) {
        const QString name =
            n == 0 ? Target + Suffix : Target + QLatin1Char('.') + QString::number(n) + Suffix;
        if (!FCache.Find(name))
            return name;
    }
    throw ERemote(TRemoteFailureKind::Other,
                  QStringLiteral("No free name for a temporary copy of %1.").arg(Target));
}

void TOperationRun::LearnLoginOwner(const QString& Temp) {
    // Listed afresh: the copy was made just now by this login, so its owner is the login's.
    FCache.Forget(RemoteParentDir(Temp));
    const std::optional<TRemoteFileItem> made = FCache.Find(Temp);
    if (made && !made->OwnerName.isEmpty())
        FLoginOwner = made->OwnerName;
}

void TOperationRun::SafeReplace(QFile& Source, const QString& Target,
                                const std::optional<TRemoteFileItem>& Existing, bool Ascii,
                                bool LearnOwner) {
    const QString temp = FreeTempName(Target);
    try {
        Session().Upload(Source, temp, false, Ascii);
    } catch (const ERemote& e) {
        // A refused new file (a folder that takes none, while the file itself is writable)
        // goes straight to the target; a full disk or a broken connection does not, as that
        // would cost the original too. The partial copy goes only once the fallback worked.
        const bool full = e.ReplyCode() == 452 || e.ReplyCode() == 552;
        if (e.Kind() == TRemoteFailureKind::Protocol && !full && Session().IsOpen()) {
            Source.seek(0);
            Session().Upload(Source, Target, false, Ascii);
            try {
                Session().DeleteFile(temp);
            } catch (const ERemote&) {
            }
            return;
        }
        // The original was not touched. What arrived of the copy goes while the session can
        // still remove it; after a broken connection the person is told where it lies.
        bool removed = false;
        if (!RemoteFailureEndsSession(e.Kind()) && Session().IsOpen()) {
            try {
                Session().DeleteFile(temp);
                removed = true;
            } catch (const ERemote&) {
            }
        }
        FCache.Forget(RemoteParentDir(temp));
        const char* const unchanged = "The file on the server is unchanged";
        const QString text =
            removed
                ? OverwriteFailureText(e.Text(), {{unchanged, Target}})
                : OverwriteFailureText(e.Text(), {{unchanged, Target},
                                                  {"The incomplete copy may be left as", temp}});
        throw ERemote(e.Kind(), text, e.ReplyCode(), e.CurlCode());
    }
    TRemoteFileItem placed;
    placed.Name = RemoteFileName(temp);
    placed.Size = Source.size();
    FCache.Put(temp, placed);
    const auto kept = [&](const ERemote& e) {
        return ERemote(e.Kind(),
                       OverwriteFailureText(e.Text(), {{"The new contents are kept in", temp}}),
                       e.ReplyCode(), e.CurlCode());
    };
    // Written in place over the target; the copy stays until that has worked, and a failure
    // says what the target now holds: a refused opening leaves it as it was, anything later
    // may have cut it short.
    const auto inPlace = [&] {
        Source.seek(0);
        try {
            Session().Upload(Source, Target, false, Ascii);
        } catch (const ERemote& e) {
            const bool refused = e.ReplyCode() == 550 || e.ReplyCode() == 553;
            const char* const state = !Existing ? "The file was not made on the server"
                                      : refused ? "The file on the server is unchanged"
                                                : "The file on the server may not be whole";
            throw ERemote(e.Kind(),
                          OverwriteFailureText(
                              e.Text(), {{state, Target}, {"The new contents are kept in", temp}}),
                          e.ReplyCode(), e.CurlCode());
        }
        try {
            Session().DeleteFile(temp);
            FCache.Remove(temp);
        } catch (const ERemote&) {
        }
    };
    if (LearnOwner && Existing) {
        LearnLoginOwner(temp);
        if (!FLoginOwner.isEmpty() && Existing->OwnerName != FLoginOwner) {
            // Another account's file: a rename would hand it to this login.
            inPlace();
            return;
        }
    }
    if (Existing && Existing->ItemAttrib.size() >= 10) {
        // Without a permission text there is nothing to keep; the server's default stands.
        const int permissions = PermissionTextToNumber(Existing->ItemAttrib);
        if (permissions > 0) {
            try {
                Session().Chmod(temp, permissions);
            } catch (const ERemote&) {
            }
        }
    }
    try {
        Session().Rename(temp, Target);
        FCache.Remove(temp);
        return;
    } catch (const ERemote& e) {
        if (e.Kind() != TRemoteFailureKind::Protocol)
            throw kept(e);
    }
    if (!Existing) {
        // Nothing there to lose: a server that refuses renames gets the file under its name.
        inPlace();
        return;
    }
    // Some servers refuse to rename over an existing file, others refuse renames altogether.
    // The original is never deleted before the copy is in its place: it is moved aside first,
    // and where even that is refused the file is written in place.
    const QString aside = FreeTempName(Target, QStringLiteral(".old"));
    try {
        Session().Rename(Target, aside);
    } catch (const ERemote& e) {
        if (e.Kind() != TRemoteFailureKind::Protocol)
            throw kept(e);
        inPlace();
        return;
    }
    FCache.Renamed(Target, aside);
    try {
        Session().Rename(temp, Target);
        FCache.Remove(temp);
    } catch (const ERemote& e) {
        try {
            Session().Rename(aside, Target);
            FCache.Renamed(aside, Target);
        } catch (const ERemote&) {
            throw ERemote(e.Kind(),
                          OverwriteFailureText(
                              e.Text(), {{"The file on the server was moved aside from", Target},
                                         {"to", aside},
                                         {"The new contents are kept in", temp}}),
                          e.ReplyCode(), e.CurlCode());
        }
        throw ERemote(
            e.Kind(),
            OverwriteFailureText(e.Text(), {{"The file on the server is unchanged", Target},
                                            {"The new contents are kept in", temp}}),
            e.ReplyCode(), e.CurlCode());
    }
    try {
        Session().DeleteFile(aside);
        FCache.Remove(aside);
    } catch (const ERemote& e) {
        // The new file is in place; the previous one must not lie there unnoticed.
        FHost.ReportMessage(
            feUnknown,
            OverwriteFailureText(
                e.Text(), {{"The new file is in place on the server", Target},
                           {"Its previous version could not be removed and is left as", aside}}));
    }
}

void TOperationRun::PutOne(const QString& Local, const QString& Remote, bool SafeMode) {
    if (!Session().IsOpen())
        return;
    QString target;
    try {
        target = Absolute(Remote);
        const QFileInfo info(Local);
        const qint64 localSize = info.isReadable() ? info.size() : 0;
        Progress(localSize, 0, fitFileUpload);
        if (!FForAll)
            FAction = foaNone;
        const std::optional<TRemoteFileItem> entry = FCache.Find(target);
        const bool exists = entry && !entry->IsDirectory();
        TFtpOverwriteAction action = foaOverwrite;
        if (exists)
            action = Answer(ItemNameOr(Remote), info.lastModified(), entry->ModifiedDate);
        if (action == foaCancel || action == foaNone)
            return;
        QFile source(Local);
        if (!source.open(QIODevice::ReadOnly)) {
            FailLocal(QStringLiteral("Cannot read %1: %2").arg(Local, source.errorString()));
            return;
        }
        // A file of a text type that holds a NUL byte is no text: it goes as it is.
        const bool ascii = AsciiFor(Remote) && !FileHoldsNul(source);
        bool append = exists && action == foaResume;
        if (append) {
            if (entry->Size > localSize)
                append = false; // not a shorter copy of this file: sent again whole
            else
                source.seek(entry->Size);
        }
        // An existing file is replaced through a copy under a temporary name, whatever its
        // size, so that a transfer that breaks off never leaves it cut short. Written in place
        // only when resumed, when it is a link (replacing would turn it into a file), or when it
        // belongs to another account (replacing would hand it to this login).
        const TOwnership owner = exists ? OwnershipOf(*entry) : TOwnership::Ours;
        bool safe = SafeMode && !append && owner != TOwnership::Other && !(exists && entry->IsLink);
        if (safe && Sftp())
            safe = exists;
        if (!(append && source.atEnd())) {
            if (safe)
                SafeReplace(source, target, exists ? entry : std::nullopt, ascii,
                            owner == TOwnership::Unknown);
            else
                Session().Upload(source, target, append, ascii);
        }
        TRemoteFileItem placed = exists ? *entry : TRemoteFileItem();
        if (!exists) {
            placed.Name = RemoteFileName(target);
            placed.OwnerName = FLoginOwner.isEmpty() ? FHost.Username() : FLoginOwner;
        }
        placed.Size = localSize;
        FCache.Put(target, placed);
        Progress(localSize, localSize, fitFileUpload);
    } catch (const ERemote& e) {
        if (!target.isEmpty())
            FCache.Forget(RemoteParentDir(target));
        FailRemote(e, UploadPrefix);
        return;
    }
    if (!Busy()) {
        FHost.Raise(TFtpEventKind::FileSent);
        Refresh();
        FHost.RaiseFileAltered(Remote);
    }
}

void TOperationRun::GetFilesBatch(const QStringList& Remote, const QStringList& Local) {
    if (Remote.size() != Local.size())
        return;
    Batch(Local, false, [&](int i) { GetOne(Remote[i], Local[i]); });
    // Only a batch that arrived whole reports its files: a stopped or failed one would have its
    // files opened cut short.
    if (!Stopped())
        FHost.Raise(TFtpEventKind::FileReceived);
}

void TOperationRun::PutFilesBatch(const QStringList& Local, const QStringList& Remote,
                                  bool SafeMode) {
    if (Remote.size() != Local.size())
        return;
    Batch(Remote, false, [&](int i) { PutOne(Local[i], Remote[i], SafeMode); });
    FHost.Raise(TFtpEventKind::FileSent);
    Refresh();
}

void TOperationRun::CollectInto(const QString& Remote, const QString& LocalBase,
                                QStringList& Remotes, QStringList& Locals) {
    FCollected.clear();
    FCollectedFolders.clear();
    Walk(TWalkMode::Collect, Remote);
    if (!QDir().mkpath(LocalBase)) {
        FHost.ReportMessage(feUnknown, QStringLiteral("Cannot make the folder %1.").arg(LocalBase));
        return;
    }
    QSet<QString> refused;
    QString error;
    for (const QString& folder : FCollectedFolders) {
        if (folder.isEmpty())
            continue;
        if (MakeSafeLocalFolders(LocalBase, folder, &error).isEmpty()) {
            refused.insert(folder);
            FHost.ReportMessage(feUnknown, error);
        }
    }
    for (const TCollectedFile& file : FCollected) {
        if (refused.contains(file.LocalFolder))
            continue;
        const QString relative = file.LocalFolder.isEmpty()
                                     ? file.Name
                                     : file.LocalFolder + QLatin1Char('/') + file.Name;
        const QString local = SafeLocalTarget(LocalBase, relative, &error);
        if (local.isEmpty()) {
            FHost.ReportMessage(feUnknown, error);
            continue;
        }
        Remotes.append(file.Remote);
        Locals.append(local);
    }
}

void TOperationRun::GetFilesAndDirs(const QString& Folder, bool Publish) {
    if (!Session().IsOpen() || FArgs.FilesRemote.size() != FArgs.FilesLocal.size())
        return;
    TBusyScope busy(FHost);
    QStringList remotes;
    QStringList locals;
    try {
        const TRemoteFileList listing = Session().List(Folder);
        FCache.Store(Folder, listing);
        if (Publish)
            FHost.SetFileList(listing);
        QSet<QString> served;
        for (int i = 0; i < FArgs.FilesRemote.size(); ++i) {
            const QString& wanted = FArgs.FilesRemote[i];
            // The exact name first: on a server that tells letter case apart, "Index.php" is
            // another file than "index.php". Without case only when that leaves one choice.
            const TRemoteFileItem* match = nullptr;
            int caseless = 0;
            const TRemoteFileItem* caselessMatch = nullptr;
            for (const TRemoteFileItem& item : listing) {
                if (item.Name == wanted) {
                    match = &item;
                    break;
                }
                if (item.Name.compare(wanted, Qt::CaseInsensitive) == 0) {
                    ++caseless;
                    caselessMatch = &item;
                }
            }
            if (!match && caseless == 1)
                match = caselessMatch;
            if (!match || served.contains(match->Name))
                continue;
            if (!IsSafeRemoteName(match->Name) || !IsSafeLocalName(match->Name)) {
                ReportUnsafe(Folder, match->Name);
                continue;
            }
            served.insert(match->Name);
            const QString remote = JoinRemote(Folder, match->Name);
            if (match->ItemType == ritDirectory)
                CollectInto(remote, FArgs.FilesLocal[i], remotes, locals);
            else {
                remotes.append(remote);
                locals.append(FArgs.FilesLocal[i]);
            }
        }
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(DownloadsPrefix));
        return;
    }
    GetFilesBatch(remotes, locals);
}

void TOperationRun::EnsureRemoteFolder(const QString& Path) {
    if (FFoldersThere.contains(Path))
        return;
    try {
        const QString parent = RemoteParentDir(Path);
        if (FCache.Listing(parent)) {
            const std::optional<TRemoteFileItem> entry = FCache.Find(Path);
            if (entry) {
                FFoldersThere.insert(Path);
                return; // a folder, a link to one, or a file whose uploads will say so
            }
        } else {
            // A folder that cannot be listed: ask for the child itself.
            try {
                Session().ChangeDir(Path);
                FFoldersThere.insert(Path);
                return;
            } catch (const ERemote& e) {
                if (e.Kind() != TRemoteFailureKind::Protocol || e.ReplyCode() != 550)
                    throw;
            }
        }
        Session().MakeDir(Path);
        TRemoteFileItem made;
        made.Name = RemoteFileName(Path);
        made.ItemType = ritDirectory;
        made.OwnerName = FHost.Username();
        FCache.Put(Path, made);
        FCache.Store(Path, TRemoteFileList()); // made just now: empty
        FFoldersThere.insert(Path);
    } catch (const ERemote& e) {
        // A refusal leaves the next part to try; the uploads below it report their failure.
        if (e.Kind() != TRemoteFailureKind::Protocol)
            throw;
    }
}

void TOperationRun::OpPutFilesAndDirs() {
    if (!Session().IsOpen() || FArgs.FilesRemote.size() != FArgs.FilesLocal.size())
        return;
    TBusyScope busy(FHost);
    QStringList folders;
    for (const QString& name : FArgs.FilesRemote) {
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            folders.append(name.left(slash + 1));
    }
    folders.sort();
    folders.removeDuplicates();
    const QString start = FHost.CurrentDir();
    try {
        for (int i = 0; i < folders.size() && !Stopped(); ++i) {
            QString path = start;
            for (const QString& part : folders[i].split(QLatin1Char('/'))) {
                if (part.isEmpty() || !Session().IsOpen())
                    break;
                if (!IsSafeRemoteName(part))
                    throw ERemote(TRemoteFailureKind::Other,
                                  QStringLiteral("\"%1\" is not a folder name; nothing was sent.")
                                      .arg(VisibleName(part)));
                path = JoinRemote(path, part);
                EnsureRemoteFolder(path);
            }
            FItemName = folders[i];
            FHost.RaiseProgress(folders.size(), i + 1, 0, 0, folders[i], fitMakingDirs);
        }
        FItemName.clear();
    } catch (const ERemote& e) {
        FHost.ReportError(e, QString::fromLatin1(UploadsPrefix));
        return;
    }
    PutFilesBatch(FArgs.FilesLocal, FArgs.FilesRemote, FArgs.PutSafeMode);
    FHost.ClearAbort();
}

void TOperationRun::Dispatch(TFtpCommand Command) {
    switch (Command) {
    case fcList:
        OpList();
        break;
    case fcChangeDir:
        ChangeDirTo(FArgs.ChangeDir);
        break;
    case fcMakeDir:
        OpMakeDir();
        break;
    case fcRename:
        RenameOne(FArgs.RenameSource, FArgs.RenameDest);
        break;
    case fcRenameCustomDir:
        OpRenameCustomDir();
        break;
    case fcDeleteFile:
        DeleteOne(FArgs.Delete);
        break;
    case fcDeleteFiles:
        Batch(FArgs.FilesRemote, true, [&](int i) { DeleteOne(FArgs.FilesRemote[i]); });
        FHost.ClearAbort();
        Refresh();
        break;
    case fcRemoveDir:
        RemoveTree(FArgs.RemoveDir);
        break;
    case fcRemoveDirs:
        if (!Session().IsOpen())
            break;
        Batch(FArgs.FilesLocal, true, [&](int i) { RemoveTree(FArgs.FilesLocal[i]); });
        FHost.ClearAbort();
        Refresh();
        break;
    case fcDeleteFilesAndDirs:
        if (!FArgs.DeleteParentDir.isEmpty() &&
            IncludeTrailingSlash(FArgs.DeleteParentDir) != IncludeTrailingSlash(FHost.CurrentDir()))
            if (!ChangeDirTo(FArgs.DeleteParentDir))
                break; // relative names would name entries of another folder
        Batch(FArgs.FilesRemote, true, [&](int i) { DeleteOne(FArgs.FilesRemote[i]); });
        if (!Stopped())
            Batch(FArgs.FilesLocal, true, [&](int i) { RemoveTree(FArgs.FilesLocal[i]); });
        FHost.ClearAbort();
        Refresh();
        break;
    case fcMoveFilesAndDirs:
        OpMove();
        break;
    case fcChmod:
        ChmodOne(FArgs.ChmodFile);
        break;
    case fcChmods:
        if (!Session().IsOpen())
            break;
        Batch(FArgs.FilesRemote, false, [&](int i) { ChmodOne(FArgs.FilesRemote[i]); });
        FHost.ClearAbort();
        Refresh();
        break;
    case fcGetFile:
        GetOne(FArgs.GetFileRemote, FArgs.GetFileLocal);
        break;
    case fcGetFiles:
        GetFilesBatch(FArgs.FilesRemote, FArgs.FilesLocal);
        FHost.ClearAbort();
        break;
    case fcPutFile:
        PutOne(FArgs.PutFileLocal, FArgs.PutFileRemote, FArgs.PutSafeMode);
        break;
    case fcPutFiles:
        PutFilesBatch(FArgs.FilesLocal, FArgs.FilesRemote, FArgs.PutSafeMode);
        FHost.ClearAbort();
        break;
    case fcGetAndPutFile:
        GetOne(FArgs.GetFileRemote, FArgs.GetFileLocal);
        PutOne(FArgs.PutFileLocal, FArgs.PutFileRemote, FArgs.PutSafeMode);
        break;
    case fcGetFilesAndDirs:
        GetFilesAndDirs(FHost.CurrentDir(), true);
        FHost.ClearAbort();
        break;
    case fcGetFilesAndDirsFromFolder:
        try {
            // Listed where it is: the worker's current folder stays what it was.
            GetFilesAndDirs(Absolute(FArgs.DownloadDir), false);
        } catch (const ERemote& e) {
            FHost.ReportError(e, QString::fromLatin1(DownloadsPrefix));
        }
        FHost.ClearAbort();
        break;
    case fcPutFilesAndDirs:
        OpPutFilesAndDirs();
        break;
    case fcNone:
    case fcConnect:
    case fcDisconnect:
    case fcKeepAlive:
        break;
    }
}

} // namespace
} // namespace ftpops

QString OverwriteDateText(const QDateTime& Time) {
    if (!Time.isValid())
        return QString();
    const QDateTime local = Time.toLocalTime();
    const QLocale locale = QLocale::system();
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    if (local.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(local.time(), QLocale::LongFormat);
    return text;
}

TFtpOperations::TFtpOperations(TFtpOperationHost& Host) : FHost(Host) {}

void TFtpOperations::Run(TFtpCommand Command, const TFtpCommandArgs& Args) {
    ftpops::TOperationRun run(FHost, Args, FLoginOwner);
    run.Run(Command);
}
