/*
 * Acts as a remote server whose files live in memory. FNodes maps absolute paths to nodes in
 * sorted order, so a folder's contents are the keys that begin with its path; the root has no
 * entry and is handled apart. The Add methods fill the tree directly, while path-based session
 * calls first pass through Command, which checks the path, journals the line and applies a
 * scripted failure. Resolve follows links, and Fail turns a refusal into a server-like reply.
 * Transfers move in chunks, so an abort or a scripted break can stop them midway.
 */
#include "remote/tests/support/memorysession.h"

#include <algorithm>

namespace {

// The abort flag is looked at once per chunk, so a transfer goes on for at most this many bytes
// after it is set.
const qint64 ChunkSize = 4096;

QString Parent(const QString& Path) {
    return RemoteParentDir(Path);
}

} // namespace

TMemorySession::TMemorySession(bool Sftp, const QString& User) : FSftp(Sftp), FUser(User) {}

// UTC keeps the stamps the same whatever time zone the test machine has.
QDateTime TMemorySession::NextTime() {
    // Each change is one minute after the one before: dates differ without reading the clock.
    return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(60 * FClock++);
}

// Missing parents are made first, from the top down: for "/a/b/c" in an empty tree, "/a" and
// "/a/b" come before it and get earlier times. They take the default owner and mode, not the ones
// given here. A path that exists is replaced.
void TMemorySession::AddFolder(const QString& Path, const QString& Owner, int Mode) {
    if (Path == QLatin1String("/"))
        return;
    const QString parent = Parent(Path);
    if (parent != QLatin1String("/") && !FNodes.contains(parent))
        AddFolder(parent);
    TNode node;
    node.Kind = TKind::Folder;
    node.Owner = Owner.isEmpty() ? FUser : Owner;
    // Modes are decimal numbers whose digits read like the octal form: 755, not 0755.
    node.Mode = Mode;
    node.Modified = NextTime();
    FNodes.insert(Path, node);
}

void TMemorySession::AddFile(const QString& Path, const QByteArray& Bytes, const QString& Owner,
                             int Mode) {
    const QString parent = Parent(Path);
    if (parent != QLatin1String("/") && !FNodes.contains(parent))
        AddFolder(parent);
    TNode node;
    node.Data = Bytes;
    node.Owner = Owner.isEmpty() ? FUser : Owner;
    node.Mode = Mode;
    node.Modified = NextTime();
    FNodes.insert(Path, node);
}

// Target is not checked, so a broken or circular link can be set up. It has to be an absolute
// path, because Resolve looks it up as a key.
void TMemorySession::AddLink(const QString& Path, const QString& Target) {
    const QString parent = Parent(Path);
    if (parent != QLatin1String("/") && !FNodes.contains(parent))
        AddFolder(parent);
    TNode node;
    node.Kind = TKind::Link;
    node.Target = Target;
    node.Owner = FUser;
    node.Mode = 777;
    node.Modified = NextTime();
    FNodes.insert(Path, node);
}

// Such an item shows up in List but has no node, so Stat, for one, does not find it. Folder must
// be the real path, not a link, since List looks it up after resolving.
void TMemorySession::AddListedOnly(const QString& Folder, const TRemoteFileItem& Item) {
    FListedOnly[Folder].append(Item);
}

bool TMemorySession::Exists(const QString& Path) const {
    return Path == QLatin1String("/") || FNodes.contains(Path);
}

// Does not follow links, unlike IsFolderNode: a link to a folder gives false here.
bool TMemorySession::IsFolder(const QString& Path) const {
    return Path == QLatin1String("/") ||
           (FNodes.contains(Path) && FNodes[Path].Kind == TKind::Folder);
}

// Follows links. An empty result may mean an empty file, a folder or a missing path.
QByteArray TMemorySession::Bytes(const QString& Path) const {
    const TNode* node = Resolve(Path);
    return node && node->Kind == TKind::File ? node->Data : QByteArray();
}

// For a link this is the mode of the link itself; -1 stands for a missing path and for the root.
int TMemorySession::Mode(const QString& Path) const {
    return FNodes.contains(Path) ? FNodes[Path].Mode : -1;
}

QStringList TMemorySession::Paths() const {
    return FNodes.keys();
}

// The entry is not used up: it applies to each later match, and the earliest added match wins.
// With AfterBytes zero or more it breaks a transfer at that point instead of refusing the command.
void TMemorySession::FailOn(const QString& Verb, const QString& Path, TRemoteFailureKind Kind,
                            const QString& Text, int ReplyCode, qint64 AfterBytes) {
    FFailures.append({Verb, Path, Kind, Text, ReplyCode, AfterBytes});
}

QStringList TMemorySession::JournalOf(const QStringList& Verbs) const {
    QStringList result;
    for (const QString& line : FJournal)
        if (Verbs.contains(line.section(QLatin1Char(' '), 0, 0)))
            result.append(line);
    return result;
}

int TMemorySession::CommandCount(const QString& Verb) const {
    // The whole first word has to match, so "TYPE" counts both "TYPE A" and "TYPE I".
    return static_cast<int>(std::count_if(FJournal.begin(), FJournal.end(), [&](const QString& l) {
        return l.section(QLatin1Char(' '), 0, 0) == Verb;
    }));
}

// Runs before the journal is written, so a call with a bad path or on a closed session leaves no
// line.
void TMemorySession::CheckPath(const QString& Path) const {
    if (!FOpen)
        throw ERemote(TRemoteFailureKind::Closed, QStringLiteral("Not connected."));
    if (HasLineBreakOrNul(Path))
        throw ERemote(TRemoteFailureKind::Other, QStringLiteral("A path with a line break."));
    if (!Path.startsWith(QLatin1Char('/')))
        throw ERemote(TRemoteFailureKind::Other,
                      QStringLiteral("The session was given a relative path: ") + Path);
}

// Does not return, and callers rely on that: List uses its node pointer right after the check. The
// text begins with the code, as in "553 /a: File exists."
void TMemorySession::Fail(const QString& Text, int ReplyCode) const {
    throw ERemote(TRemoteFailureKind::Protocol,
                  QString::number(ReplyCode) + QLatin1Char(' ') + Text, ReplyCode);
}

// Returns the number of bytes after which a transfer is to break, or -1 for none. Only Download
// and Upload use the result of their transfer command, so elsewhere a failure with AfterBytes has
// no effect.
qint64 TMemorySession::Command(const QString& Verb, const QString& Path, const QString& Line) {
    CheckPath(Path);
    // Line changes only what is journaled; failures are still matched by Verb and Path.
    const QString line = Line.isEmpty() ? Verb + QLatin1Char(' ') + Path : Line;
    FJournal.append(line);
    // Called before the failures are searched, so one added from the callback already applies to
    // this command.
    if (OnCommand)
        OnCommand(line);
    for (const TFailure& f : FFailures)
        if (f.Verb == Verb && (f.Path.isEmpty() || f.Path == Path)) {
            if (f.AfterBytes >= 0)
                return f.AfterBytes;
            throw ERemote(f.Kind, f.Text, f.ReplyCode);
        }
    return -1;
}

// Follows links in the path as a whole, not in its parent folders. Eight lookups bound the walk:
// seven links in a row still reach their target, and a circle ends in null. On null, Resolved is
// left untouched, which Upload counts on.
const TMemorySession::TNode* TMemorySession::Resolve(const QString& Path, QString* Resolved) const {
    QString path = Path;
    for (int hop = 0; hop < 8; ++hop) {
        if (path == QLatin1String("/")) {
            // Static, so the pointer stays good after the return; other results point into FNodes
            // and hold only until the map changes.
            static const TNode root{TKind::Folder, {}, {}, {}, 755, {}};
            if (Resolved)
                *Resolved = path;
            return &root;
        }
        const auto it = FNodes.constFind(path);
        if (it == FNodes.constEnd())
            return nullptr;
        if (it->Kind != TKind::Link) {
            if (Resolved)
                *Resolved = path;
            return &*it;
        }
        path = it->Target;
    }
    return nullptr;
}

bool TMemorySession::IsFolderNode(const QString& Path) const {
    const TNode* node = Resolve(Path);
    return node && node->Kind == TKind::Folder;
}

QStringList TMemorySession::Children(const QString& Folder) const {
    // The slash at the end keeps "/ab" out of the children of "/a". Keys with a further slash,
    // such as "/a/b/c", lie deeper and are skipped below.
    const QString prefix = Folder == QLatin1String("/") ? Folder : Folder + QLatin1Char('/');
    QStringList result;
    for (auto it = FNodes.lowerBound(prefix); it != FNodes.end() && it.key().startsWith(prefix);
         ++it)
        if (!it.key().mid(prefix.size()).contains(QLatin1Char('/')))
            result.append(it.key());
    return result;
}

// Journaled only on a change, so two binary transfers in a row write "TYPE I" at most once.
void TMemorySession::SetTransferType(bool Ascii) {
    if (Ascii == FAscii)
        return;
    FAscii = Ascii;
    FJournal.append(Ascii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
}

// Bypasses Command, so opening is neither journaled nor open to a scripted failure. Setting FAscii
// directly means a first transfer in the same mode adds no TYPE line.
void TMemorySession::Open(const TFtpConnectionData& Connection, const TFtpConnectionSettings&,
                          TFtpTransferMode Mode) {
    FUser = Connection.Username.isEmpty() ? FUser : Connection.Username;
    FAscii = Mode == fmodeAscii;
    FOpen = true;
}

QString TMemorySession::HomeDir() {
    // The root is passed only to satisfy CheckPath; the journal gets a bare "PWD".
    Command(QStringLiteral("PWD"), QStringLiteral("/"), QStringLiteral("PWD"));
    return QStringLiteral("/");
}

QString TMemorySession::ChangeDir(const QString& Dir) {
    Command(QStringLiteral("CWD"), Dir);
    if (!IsFolderNode(Dir))
        Fail(Dir + QStringLiteral(": No such directory."));
    return Dir;
}

TRemoteFileList TMemorySession::List(const QString& Dir) {
    Command(QStringLiteral("LIST"), Dir);
    QString folder;
    // For a link to a folder, the children are sought under the folder it leads to.
    const TNode* node = Resolve(Dir, &folder);
    if (!node || node->Kind != TKind::Folder)
        Fail(Dir + QStringLiteral(": No such directory."));
    TRemoteFileList result;
    for (const QString& path : Children(folder)) {
        if (FHideDotFiles && RemoteFileName(path).startsWith(QLatin1Char('.')))
            continue;
        const TNode& child = FNodes[path];
        TRemoteFileItem item;
        item.Name = RemoteFileName(path);
        item.ModifiedDate = child.Modified;
        QChar letter = QLatin1Char('-');
        switch (child.Kind) {
        case TKind::File:
            item.ItemType = ritFile;
            item.Size = child.Data.size();
            break;
        case TKind::Folder:
            item.ItemType = ritDirectory;
            letter = QLatin1Char('d');
            break;
        case TKind::Link:
            item.IsLink = true;
            item.LinkTarget = child.Target;
            item.Size = child.Target.size();
            // Over FTP a link to a folder is listed as a directory; over SFTP it stays a link.
            // IsLink is set in both cases.
            item.ItemType = !FSftp && IsFolderNode(child.Target) ? ritDirectory : ritLink;
            letter = QLatin1Char('l');
            break;
        }
        if (FUnixListing) {
            item.ItemAttrib = letter + PermissionNumberToText(child.Mode);
            item.OwnerName = child.Owner;
            item.GroupName = QStringLiteral("users");
        }
        result.append(item);
    }
    result += FListedOnly.value(folder);
    return result;
}

// Describes a link itself rather than its target. A missing path gives no value instead of an
// exception, and so does the root.
std::optional<TRemoteFileItem> TMemorySession::Stat(const QString& Path) {
    Command(QStringLiteral("MLST"), Path);
    if (Path == QLatin1String("/") || !FNodes.contains(Path))
        return std::nullopt;
    const TNode& node = FNodes[Path];
    TRemoteFileItem item;
    item.Name = RemoteFileName(Path);
    item.ItemType = node.Kind == TKind::Folder ? ritDirectory
                    : node.Kind == TKind::Link ? ritLink
                                               : ritFile;
    item.IsLink = node.Kind == TKind::Link;
    item.Size = node.Data.size();
    item.OwnerName = node.Owner;
    item.ModifiedDate = node.Modified;
    if (FUnixListing)
        item.ItemAttrib = (node.Kind == TKind::Folder ? QStringLiteral("d") : QStringLiteral("-")) +
                          PermissionNumberToText(node.Mode);
    return item;
}

// Follows links; a folder or a missing path gives -1 rather than an exception.
qint64 TMemorySession::Size(const QString& Path) {
    Command(QStringLiteral("SIZE"), Path);
    const TNode* node = Resolve(Path);
    return node && node->Kind == TKind::File ? node->Data.size() : -1;
}

void TMemorySession::MakeDir(const QString& Dir) {
    Command(QStringLiteral("MKD"), Dir);
    // A broken link also takes up the name.
    if (Exists(Dir))
        Fail(Dir + QStringLiteral(": File exists."));
    if (!IsFolderNode(Parent(Dir)))
        Fail(Dir + QStringLiteral(": No such directory."));
    TNode node;
    node.Kind = TKind::Folder;
    node.Owner = FUser;
    node.Mode = 755;
    node.Modified = NextTime();
    FNodes.insert(Dir, node);
}

void TMemorySession::RemoveDir(const QString& Dir) {
    Command(QStringLiteral("RMD"), Dir);
    // The root passes IsFolder, so it is refused separately; a link to a folder does not pass and
    // cannot be removed this way.
    if (!IsFolder(Dir) || Dir == QLatin1String("/"))
        Fail(Dir + QStringLiteral(": Not a directory."));
    if (!Children(Dir).isEmpty())
        Fail(Dir + QStringLiteral(": Directory not empty."));
    FNodes.remove(Dir);
}

void TMemorySession::DeleteFile(const QString& Path) {
    Command(QStringLiteral("DELE"), Path);
    // Links are allowed here: the link goes and its target stays.
    if (!FNodes.contains(Path) || FNodes[Path].Kind == TKind::Folder)
        Fail(Path + QStringLiteral(": No such file."));
    FNodes.remove(Path);
}

void TMemorySession::Rename(const QString& From, const QString& To) {
    Command(QStringLiteral("RNFR"), From);
    if (!FNodes.contains(From))
        Fail(From + QStringLiteral(": No such file or directory."));
    // Journaled as a second command after the source was found, so a test can fail either half by
    // its own verb.
    Command(QStringLiteral("RNTO"), To);
    if (!IsFolderNode(Parent(To)))
        Fail(To + QStringLiteral(": No such directory."), 553);
    // An existing file is replaced by the insert at the end, unless the session is set to refuse
    // that; an existing folder is refused in either case.
    if (FNodes.contains(To)) {
        if (FNodes[To].Kind == TKind::Folder)
            Fail(To + QStringLiteral(": Is a directory."), 553);
        if (FRefuseRenameOverFile)
            Fail(To + QStringLiteral(": File exists."), 553);
    }
    const QString prefix = From + QLatin1Char('/');
    QMap<QString, TNode> moved;
    for (auto it = FNodes.begin(); it != FNodes.end();) {
        if (it.key() == From || it.key().startsWith(prefix)) {
            // From "/a" to "/b", the key "/a/x/y" becomes "/b" plus "/x/y". Moved nodes are
            // gathered in a map of their own, so the walk does not meet them again under their new
            // names.
            moved.insert(To + it.key().mid(From.size()), it.value());
            it = FNodes.erase(it);
        } else {
            ++it;
        }
    }
    FNodes.insert(moved);
}

void TMemorySession::Chmod(const QString& Path, int Permissions) {
    Command(QStringLiteral("CHMOD"), Path,
            QStringLiteral("CHMOD ") + QString::number(Permissions) + QLatin1Char(' ') + Path);
    QString resolved;
    // The root has no node, and the assignment below would create one for it. For a link, the mode
    // of the target changes.
    if (!Resolve(Path, &resolved) || resolved == QLatin1String("/"))
        Fail(Path + QStringLiteral(": No such file or directory."));
    FNodes[resolved].Mode = Permissions;
}

void TMemorySession::Download(const QString& Path, QIODevice& Sink, qint64 ResumeAt, bool Ascii) {
    SetTransferType(Ascii);
    // Journaled between TYPE and RETR, and left out when the download starts at zero.
    if (ResumeAt > 0)
        Command(QStringLiteral("REST"), Path, QStringLiteral("REST ") + QString::number(ResumeAt));
    const qint64 breakAfter = Command(QStringLiteral("RETR"), Path);
    const TNode* node = Resolve(Path);
    if (!node || node->Kind != TKind::File)
        Fail(Path + QStringLiteral(": No such file."));
    // Everything below counts from the resume point, the scripted break included. Resuming at or
    // past the end leaves nothing to send.
    const QByteArray data = node->Data.mid(ResumeAt);
    for (qint64 done = 0; done < data.size(); done += ChunkSize) {
        if (FAbort && FAbort->load())
            throw ERemote(TRemoteFailureKind::Aborted, QStringLiteral("Aborted."));
        qint64 length = std::min<qint64>(ChunkSize, data.size() - done);
        // With a break after 5000 bytes, the first chunk of 4096 passes whole; the second writes
        // 904 and then throws.
        if (breakAfter >= 0 && done + length > breakAfter) {
            Sink.write(data.constData() + done, breakAfter - done);
            throw ERemote(TRemoteFailureKind::SocketDropped,
                          QStringLiteral("Connection reset by peer."));
        }
        if (Sink.write(data.constData() + done, length) != length)
            throw ERemote(TRemoteFailureKind::Other, QStringLiteral("Cannot write the file."));
    }
    // A break at or beyond the end still drops the connection, after all the data has been
    // delivered.
    if (breakAfter >= 0)
        throw ERemote(TRemoteFailureKind::SocketDropped,
                      QStringLiteral("Connection reset by peer."));
}

void TMemorySession::Upload(QIODevice& Source, const QString& Path, bool Append, bool Ascii) {
    SetTransferType(Ascii);
    const qint64 breakAfter =
        Command(Append ? QStringLiteral("APPE") : QStringLiteral("STOR"), Path);
    if (!IsFolderNode(Parent(Path)))
        Fail(Path + QStringLiteral(": No such directory."), 553);
    // A new file goes to Path itself; for a link to a file, Resolve sets the target, and that is
    // written instead.
    QString resolved = Path;
    const TNode* existing = Resolve(Path, &resolved);
    if (existing && existing->Kind == TKind::Folder)
        Fail(Path + QStringLiteral(": Is a directory."), 553);
    // An entry exists but leads nowhere, so it can only be a link.
    if (!existing && FNodes.contains(Path))
        Fail(Path + QStringLiteral(": A broken link."), 553);
    // Creates the node of a new file before a byte has arrived, so an upload broken at 0 leaves an
    // empty file behind.
    TNode& node = FNodes[resolved];
    if (!existing) {
        node.Owner = FUser;
        node.Mode = 644;
    }
    // The old contents go at the start, so a broken STOR leaves only the new part; APPE keeps them
    // and adds to the end.
    if (!Append)
        node.Data.clear();
    node.Modified = NextTime();
    qint64 moved = 0;
    while (!Source.atEnd()) {
        if (FAbort && FAbort->load())
            throw ERemote(TRemoteFailureKind::Aborted, QStringLiteral("Aborted."));
        QByteArray chunk = Source.read(ChunkSize);
        if (chunk.isEmpty())
            break;
        // Counts the bytes of this upload only, not what an APPE found there. The part up to the
        // break stays in the file, ready to be resumed.
        if (breakAfter >= 0 && moved + chunk.size() > breakAfter) {
            node.Data += chunk.left(breakAfter - moved);
            throw ERemote(TRemoteFailureKind::SocketDropped,
                          QStringLiteral("Connection reset by peer."));
        }
        node.Data += chunk;
        moved += chunk.size();
    }
    if (breakAfter >= 0)
        throw ERemote(TRemoteFailureKind::SocketDropped,
                      QStringLiteral("Connection reset by peer."));
}

void TMemorySession::KeepAlive(int) noexcept {
    // Must not throw, so it stays clear of Command: no scripted failure applies and OnCommand is
    // not called.
    if (FOpen)
        FJournal.append(QStringLiteral("NOOP"));
}
