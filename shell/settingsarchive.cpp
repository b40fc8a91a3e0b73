/*
 * Packs a folder into a zip archive with libzip and unpacks such archives again, so that a failed
 * unpacking puts back the files it had replaced. Unpacking runs in a fixed order: the sizes in the
 * archive's directory, the entry names and types, the state of the target folder, then the
 * contents into a temporary folder, and last the renames into place. The check on its own stops
 * after the first two stages, and the reader of a single entry goes straight to the contents under
 * a byte limit of its own. Errors travel as text in Error, taken from libzip while the archive
 * handle still exists.
 */
#include "shell/settingsarchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <sys/stat.h>
#include <zip.h>

namespace {

// The text belongs to the archive, so this must be called before zip_discard; the returned QString
// is a copy and outlives it.
QString ZipErrorText(zip_t* Archive) {
    return QString::fromLocal8Bit(zip_strerror(Archive));
}

// A failed zip_open returns no archive to ask, only a code, so a temporary error object is built
// from it. The text is copied before zip_error_fini releases that object.
QString ZipOpenErrorText(int Code) {
    zip_error_t error;
    zip_error_init_with_code(&error, Code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The folder name with exactly one trailing "/".
QString WithSlash(const QString& Folder) {
    // cleanPath drops a trailing slash except for the root, which is why the slash is added on a
    // condition: "/home/u/cfg//" becomes "/home/u/cfg/", while "/" stays as it is.
    QString f = QDir::cleanPath(Folder);
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}

// An entry name made relative and "/" separated, without empty and "." steps.
QStringList EntrySteps(const QString& Name) {
    QStringList steps;
    // ".\a//b/" gives "a" and "b". A ".." step is kept here; IsSafeArchiveEntryName is what
    // refuses it.
    for (const QString& s : QString(Name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
        if (s != u".")
            steps.append(s);
    return steps;
}

// Unlike QFile::rename, this replaces an existing file and does not fall back to copying, so both
// paths must be on one file system.
bool RenamePath(const QString& From, const QString& To) {
    return std::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
}

// What an unpacked archive needs of the target folder: every step below Folder on the way to
// Rel must be a real folder (or not yet there), and Rel itself must not be a folder.
bool TargetAccepts(const QString& Folder, const QStringList& Steps, bool IsDir, QString& Error) {
    // Folder must end with "/", since the steps are appended directly. For "a/b/c" the loop looks
    // at Folder plus "a", "a/b" and "a/b/c" in turn.
    QString path = Folder;
    for (qsizetype i = 0; i < Steps.size(); ++i) {
        path += Steps[i];
        const QFileInfo fi(path);
        const bool last = i + 1 == Steps.size();
        // A link is accepted only where a file entry itself will stand: the later rename moves the
        // link away and does not follow it. A link further up, or in place of a folder entry,
        // would lead the unpacking elsewhere.
        if (fi.isSymLink() && !(last && !IsDir)) {
            Error = QStringLiteral("\"%1\" is a symbolic link").arg(path);
            return false;
        }
        // Where nothing stands yet, nothing can stand below it either, so the remaining steps need
        // no look.
        if (!fi.exists() && !fi.isSymLink())
            return true;
        if (!last && !fi.isDir()) {
            Error = QStringLiteral("\"%1\" is not a folder").arg(path);
            return false;
        }
        // Catches both mismatches, a file entry over a folder and a folder entry over a file.
        // Links are excepted because isDir follows them: a link to a folder is still replaced as a
        // link.
        if (last && IsDir != fi.isDir() && !fi.isSymLink()) {
            Error = QStringLiteral("\"%1\" is in the way").arg(path);
            return false;
        }
        path += u'/';
    }
    return true;
}

// One entry of the archive's directory after the name check. Steps is therefore not empty and
// holds no "..", and joined with "/" it gives the path below the target. Size stays 0 when the
// archive states none.
struct TArchiveEntry {
    zip_uint64_t Index = 0;
    QStringList Steps;
    bool IsDir = false;
    zip_uint64_t Size = 0; // unpacked, as the archive states it
};

// Counts 1048576 bytes to the megabyte, so 268435456 bytes read "256.0 MB".
QString MegabytesText(quint64 Bytes) {
    return QString::number(double(Bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MB");
}

// The entry count and the summed unpacked size from the archive's directory, before any entry
// is read: past a limit nothing is listed further.
bool WithinLimits(zip_t* Archive, TArchiveContent& Content, const TArchiveLimits& Limits,
                  QString& Error) {
    const zip_int64_t count = zip_get_num_entries(Archive, 0);
    Content = TArchiveContent();
    Content.Entries = qint64(std::max<zip_int64_t>(count, 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(Archive, zip_uint64_t(i), 0, &st) != 0) {
            Error = ZipErrorText(Archive);
            return false;
        }
        // An unstated size adds nothing to the sum; UnpackEntry then refuses such an entry at its
        // first byte. On the saturation: with 10 in the sum and a stated size of 2^64-5, plain
        // addition would give 5.
        const quint64 size = (st.valid & ZIP_STAT_SIZE) ? quint64(st.size) : 0;
        // Saturating: a stated size near 2^64 must not wrap round to a small sum.
        Content.Bytes = size > ~quint64(0) - Content.Bytes ? ~quint64(0) : Content.Bytes + size;
    }
    // Figures equal to the limits still pass. MaxBytes must not be negative, as the cast would
    // turn it into a huge limit.
    if (Content.Entries > Limits.MaxEntries || Content.Bytes > quint64(Limits.MaxBytes)) {
        Error = QStringLiteral("The archive holds %1 entries and %2 unpacked; at most %3 entries "
                               "and %4 are unpacked.")
                    .arg(Content.Entries)
                    .arg(MegabytesText(Content.Bytes))
                    .arg(Limits.MaxEntries)
                    .arg(MegabytesText(quint64(Limits.MaxBytes)));
        return false;
    }
    return true;
}

// Checks every entry before anything is written.
bool ListEntries(zip_t* Archive, std::vector<TArchiveEntry>& Entries, QString& Error) {
    // On failure Entries may already hold the entries before the refused one, so callers must go
    // by the result.
    const zip_int64_t count = zip_get_num_entries(Archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // With this flag libzip hands names over as UTF-8, converting those it takes for an older
        // encoding.
        const char* raw = zip_get_name(Archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            Error = ZipErrorText(Archive);
            return false;
        }
        const QString name = QString::fromUtf8(raw);
        if (!IsSafeArchiveEntryName(name)) {
            Error =
                QStringLiteral("The entry \"%1\" leaves the folder it is unpacked into").arg(name);
            return false;
        }
        TArchiveEntry entry;
        entry.Index = zip_uint64_t(i);
        entry.Steps = EntrySteps(name);
        // Read from the name itself, because EntrySteps drops the trailing separator that marks a
        // folder.
        entry.IsDir = name.endsWith(u'/') || name.endsWith(u'\\');
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(Archive, entry.Index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            entry.Size = st.size;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(Archive, entry.Index, 0, &system, &attributes) != 0) {
            Error = ZipErrorText(Archive);
            return false;
        }
        // For entries made on Unix the upper 16 bits of the attributes are the file mode. A mode
        // of 0120777 has the type 0120000, a symbolic link, and is refused; 0100644 is a regular
        // file. Type 0 means that none was stored, and the name's trailing separator decides.
        if (system == ZIP_OPSYS_UNIX) {
            const mode_t type = mode_t(attributes >> 16) & S_IFMT;
            if (type == S_IFDIR)
                entry.IsDir = true;
            else if (type != 0 && type != S_IFREG) {
                Error = QStringLiteral("The entry \"%1\" is not a file").arg(name);
                return false;
            }
        }
        Entries.push_back(entry);
    }
    return true;
}

// Target must not exist yet (NewOnly), so the caller removes an earlier file of that name. A
// failure can leave a partial file behind, which goes with the caller's temporary folder.
bool UnpackEntry(zip_t* Archive, const TArchiveEntry& Entry, const QString& Target, bool OwnerOnly,
                 QString& Error) {
    zip_file_t* in = zip_fopen_index(Archive, Entry.Index, 0);
    if (!in) {
        Error = ZipErrorText(Archive);
        return false;
    }
    QFile out(Target);
    // The permissions are narrowed while the file is still empty, so that no content is written
    // under wider ones.
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
              (!OwnerOnly || out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (!ok)
        Error = out.errorString();
    std::vector<char> buffer(1 << 16);
    // Stays at or below Entry.Size, because a block is counted only after it passed the check, so
    // the subtraction below cannot wrap. With a stated size of 100000, a first block of 65536
    // leaves 34464; one byte more than that fails the entry.
    zip_uint64_t written = 0;
    while (ok) {
        const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
        if (n < 0) {
            // A damaged entry (its checksum included) shows here.
            Error = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(in)));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (zip_uint64_t(n) > Entry.Size - written) {
            // The directory's size was checked against the limits: an entry that inflates past
            // it would get round them.
            Error = QStringLiteral("The entry \"%1\" unpacks to more than the %2 bytes the "
                                   "archive states for it")
                        .arg(Entry.Steps.join(u'/'))
                        .arg(Entry.Size);
            ok = false;
        } else if (out.write(buffer.data(), n) != n) {
            Error = out.errorString();
            ok = false;
        } else {
            written += zip_uint64_t(n);
        }
    }
    zip_fclose(in);
    return ok;
}

// One finished replacement, recorded so that RollBack can undo it.
struct TMove {
    QString Target;
    QString Backup; // empty: nothing stood there
};

// Undoes the moves, newest first: the new file goes, then the old one returns from its backup. The
// backups lie in the temporary folder, so this must run while that folder still exists.
void RollBack(const std::vector<TMove>& Moves) {
    for (auto it = Moves.rbegin(); it != Moves.rend(); ++it) {
        QFile::remove(it->Target);
        if (!it->Backup.isEmpty())
            RenamePath(it->Backup, it->Target);
    }
}

} // namespace

bool IsSafeArchiveEntryName(const QString& Name) {
    const QString n = QString(Name).replace(u'\\', u'/');
    // The backslashes are already turned, so this also refuses names such as "\\server\x".
    if (n.isEmpty() || n.startsWith(u'/') || n.contains(QChar(0)))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(n).hasMatch())
        return false;
    // Whole steps are compared: "a/../b" is refused, "a..b" passes.
    const QStringList steps = n.split(u'/');
    if (steps.contains(QStringLiteral("..")))
        return false;
    // Names such as "." or "./" leave no step and would stand for the target folder itself. Later
    // code relies on at least one step.
    return !EntrySteps(n).isEmpty();
}

bool ExportSettingsArchive(const QString& Folder, const QString& ArchiveFile, QString& Error) {
    const QString base = WithSlash(Folder);
    if (!QFileInfo(base).isDir()) {
        Error = QStringLiteral("The folder \"%1\" does not exist").arg(Folder);
        return false;
    }
    // Both sides are compared as absolute paths, so a relative ArchiveFile is recognised too.
    // Without this an earlier archive inside the folder would be packed into the new one.
    const QString self = QFileInfo(ArchiveFile).absoluteFilePath();
    QStringList files;
    // Hidden files are included. Folders are not listed themselves, so an empty one leaves no
    // trace in the archive.
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).absoluteFilePath() != self)
            files.append(path);
    }
    // Makes the order of the entries independent of the order in which the file system lists them.
    files.sort();

    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(ArchiveFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        Error = ZipOpenErrorText(code);
        return false;
    }
    for (const QString& path : files) {
        const QByteArray name = QDir(base).relativeFilePath(path).toUtf8();
        // The range 0, -1 means the whole file. The source only refers to the path; nothing is
        // packed before zip_close.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source || zip_file_add(archive, name.constData(), source,
                                    ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it is
            // freed here. The error text is fetched first, while the archive exists.
            Error = ZipErrorText(archive);
            if (source)
                zip_source_free(source);
            // Discarding leaves an older archive of that name as it was.
            zip_discard(archive);
            return false;
        }
    }
    // The files are read here: one that cannot be read now fails the whole archive.
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        Error = ZipErrorText(archive);
        zip_discard(archive);
        return false;
    }
    // The settings may hold passwords.
    QFile::setPermissions(ArchiveFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool CheckZipArchive(const QString& ArchiveFile, TArchiveContent& Content, QString& Error,
                     const TArchiveLimits& Limits) {
    Content = TArchiveContent();
    if (!QFileInfo(ArchiveFile).isFile()) {
        Error = QStringLiteral("\"%1\" is not a file").arg(ArchiveFile);
        return false;
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(ArchiveFile).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        Error = ZipOpenErrorText(code);
        return false;
    }
    std::vector<TArchiveEntry> entries;
    // The limits come first, so that no entry list is built for an archive that is refused for its
    // size.
    const bool ok =
        WithinLimits(archive, Content, Limits, Error) && ListEntries(archive, entries, Error);
    // Closes without writing, which is enough for an archive opened read-only.
    zip_discard(archive);
    return ok;
}

bool ReadZipArchiveEntry(const QString& ArchiveFile, const QString& Name, qint64 MaxBytes,
                         QByteArray& Bytes, QString& Error) {
    Bytes.clear();
    // An empty Error together with false means "no such entry", so text left from an earlier call
    // must go.
    Error.clear();
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(ArchiveFile).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        Error = ZipOpenErrorText(code);
        return false;
    }
    const QString wanted = EntrySteps(Name).join(u'/');
    zip_int64_t found = -1;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Runs to the end without a break, so that the last of several equal names wins.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        // Both names are compared in their normalised form, so a stored ".\a\b.ini" matches a
        // wanted "a/b.ini". Letter case counts.
        if (!name.endsWith(u'/') && EntrySteps(name).join(u'/') == wanted)
            found = i;
    }
    bool ok = found >= 0;
    if (ok) {
        zip_file_t* in = zip_fopen_index(archive, zip_uint64_t(found), 0);
        if (!in) {
            Error = ZipErrorText(archive);
            ok = false;
        }
        char buffer[1 << 14];
        // The limit is tested against the bytes actually unpacked, before they are appended: with
        // MaxBytes 10 and 8 bytes held, a block of 3 fails and Bytes stays at 8.
        while (ok) {
            const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
            if (n < 0) {
                Error = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(in)));
                ok = false;
            } else if (n == 0) {
                break;
            } else if (Bytes.size() + n > MaxBytes) {
                Error = QStringLiteral("The entry \"%1\" is larger than %2 bytes")
                            .arg(wanted)
                            .arg(MaxBytes);
                ok = false;
            } else {
                Bytes.append(buffer, qsizetype(n));
            }
        }
        if (in)
            zip_fclose(in);
    }
    zip_discard(archive);
    if (!ok)
        Bytes.clear();
    return ok;
}

bool ImportSettingsArchive(const QString& ArchiveFile, const QString& Folder, QString& Error) {
    // Runs under the default limits of TArchiveLimits.
    return UnpackZipArchive(ArchiveFile, Folder, true, Error);
}

bool UnpackZipArchive(const QString& ArchiveFile, const QString& Folder, bool OwnerOnly,
                      QString& Error, const TArchiveLimits& Limits) {
    const QString base = WithSlash(Folder);
    if (!QFileInfo(ArchiveFile).isFile()) {
        Error = QStringLiteral("\"%1\" is not a file").arg(ArchiveFile);
        return false;
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(ArchiveFile).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        Error = ZipOpenErrorText(code);
        return false;
    }
    std::vector<TArchiveEntry> entries;
    TArchiveContent content;
    bool ok = WithinLimits(archive, content, Limits, Error) && ListEntries(archive, entries, Error);
    // The whole archive is compared with the target before anything is made, and the first refusal
    // keeps its message. A base that does not exist yet passes at the first step.
    for (const TArchiveEntry& e : entries)
        if (ok)
            ok = TargetAccepts(base, e.Steps, e.IsDir, Error);
    if (!ok) {
        zip_discard(archive);
        return false;
    }

    // Unpacked beside the folder, on the same file system, so that the moves are renames.
    const bool madeFolder = !QFileInfo::exists(base);
    // madeFolder has to be read before this call, which makes the folder and any missing parents.
    // A failure later removes the folder itself, not those parents.
    if (!QDir().mkpath(base)) {
        zip_discard(archive);
        Error = QStringLiteral("The folder \"%1\" could not be made").arg(Folder);
        return false;
    }
    // The trailing slash must go first: for "/x/cfg/" absolutePath would give "/x/cfg", and the
    // temporary folder would land inside the target, not beside it.
    const QString parent = QFileInfo(QDir::cleanPath(base)).absolutePath();
    // A folder the unpacking made goes again when it fails.
    const auto failed = [&] {
        if (madeFolder)
            QDir(base).removeRecursively();
        return false;
    };
    // Its destructor removes the folder on each return below, along with whatever is left in "new"
    // and the replaced files in "old".
    QTemporaryDir work(parent + QStringLiteral("/.unpack-XXXXXX"));
    if (!work.isValid()) {
        zip_discard(archive);
        Error = work.errorString();
        return failed();
    }
    const QString fresh = work.path() + QStringLiteral("/new/");
    const QString old = work.path() + QStringLiteral("/old/");
    // Points into entries, which must not change from here on.
    std::vector<const TArchiveEntry*> files;
    for (const TArchiveEntry& e : entries) {
        const QString rel = e.Steps.join(u'/');
        if (e.IsDir) {
            ok = QDir().mkpath(fresh + rel);
        } else {
            // An archive may list a file without listing its folder, so the parent is made here.
            ok = QDir().mkpath(QFileInfo(fresh + rel).absolutePath());
            // A name twice in the archive: the later entry wins, as it would unpacked in place.
            QFile::remove(fresh + rel);
            ok = ok && UnpackEntry(archive, e, fresh + rel, OwnerOnly, Error);
            files.push_back(&e);
        }
        if (!ok) {
            // mkpath gives no reason, so a general message stands in for one.
            if (Error.isEmpty())
                Error = QStringLiteral("\"%1\" could not be unpacked").arg(rel);
            zip_discard(archive);
            return failed();
        }
    }
    // Everything is unpacked and verified by now; the target's contents are touched only after
    // this point.
    zip_discard(archive);

    // Makes the listed folders in the target too, which the file moves alone would not do for
    // empty ones. mkpath also succeeds for a folder that exists.
    for (const TArchiveEntry& e : entries)
        if (e.IsDir && !QDir().mkpath(base + e.Steps.join(u'/'))) {
            Error = QStringLiteral("The folder \"%1\" could not be made").arg(e.Steps.join(u'/'));
            return failed();
        }
    std::vector<TMove> moves;
    // A name given twice is in files twice but was unpacked to one file. Without this set the
    // second round would move the fresh file to the backup and then find nothing to put in its
    // place.
    QSet<QString> done;
    for (const TArchiveEntry* e : files) {
        const QString rel = e->Steps.join(u'/');
        if (done.contains(rel))
            continue;
        done.insert(rel);
        TMove move;
        move.Target = base + rel;
        const QFileInfo target(move.Target);
        bool moved = QDir().mkpath(target.absolutePath());
        // exists follows links and is false for one that points nowhere, hence the second test.
        if (moved && (target.exists() || target.isSymLink())) {
            // The backup keeps the relative path, so "a/x.ini" and "b/x.ini" do not collide.
            move.Backup = old + rel;
            moved = QDir().mkpath(QFileInfo(move.Backup).absolutePath()) &&
                    RenamePath(move.Target, move.Backup);
            if (!moved)
                move.Backup.clear();
        }
        if (moved && !RenamePath(fresh + rel, move.Target)) {
            // The old file goes back at once; the earlier moves are undone below.
            if (!move.Backup.isEmpty())
                RenamePath(move.Backup, move.Target);
            moved = false;
        }
        if (!moved) {
            Error = QStringLiteral("\"%1\" could not be replaced").arg(move.Target);
            // The failed move is not in the list yet, so this undoes just the completed ones.
            RollBack(moves);
            return failed();
        }
        // Recorded only once the new file is in place, as RollBack deletes the target of each move
        // it is given.
        moves.push_back(move);
    }
    return true;
}
