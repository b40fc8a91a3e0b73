/*
 * Turns relative names from a server into local paths below a chosen folder, and puts downloads
 * there by way of a temporary file. SafeLocalTarget checks a whole path without creating anything,
 * and MakeSafeLocalFolders runs it before making folders one by one. A TDownloadFile goes through
 * Open, the writing of its content and then Commit, which renames the temporary file over the
 * target; whatever was not committed is removed on destruction. Failures come back as an empty
 * string or false, with a text for the person.
 */
#include "remote/localtargets.h"

#include "remote/curleasy.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace localtargets {
namespace {

// Lets a caller set the message and return the empty "refused" path in one statement; Error may be
// null.
QString Refuse(QString* Error, const QString& Text) {
    if (Error)
        *Error = Text;
    return QString();
}

// The canonical form of an existing folder; empty when it does not exist or is not a folder.
QString CanonicalFolder(const QString& Path) {
    const QFileInfo info(Path);
    if (!info.isDir())
        return QString();
    return info.canonicalFilePath();
}

// The added slash keeps "/data/in2" from counting as below "/data/in". The root already ends in
// one, so it needs its own case. A path equal to the base is not below it.
bool IsBelow(const QString& Path, const QString& Base) {
    if (Base == QLatin1String("/"))
        return Path.startsWith(QLatin1Char('/')) && Path.size() > 1;
    return Path.startsWith(Base + QLatin1Char('/'));
}

} // namespace
} // namespace localtargets

// Checks a single name, not a path: a slash is refused, so callers split first. The length limit
// counts UTF-8 bytes rather than characters, so 128 times "é" makes 256 bytes and is refused.
bool IsSafeLocalName(const QString& Name) {
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String(".."))
        return false;
    // Longer than a file name may be on Linux file systems: no file could be made under it.
    if (Name.toUtf8().size() > 255)
        return false;
    for (QChar c : Name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    return true;
}

QString VisibleName(const QString& Name) {
    QString text = Name;
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QChar(0), QStringLiteral("\\0"));
    return text;
}

QString SkippedNamesSummary(const QStringList& Names) {
    if (Names.isEmpty())
        return QString();
    QStringList shown;
    for (const QString& name : Names) {
        // With 23 names, 20 are shown, followed by "and 3 more".
        if (shown.size() == 20) {
            shown << QStringLiteral("and %1 more").arg(Names.size() - 20);
            break;
        }
        QString text = VisibleName(name);
        // The count covers only the part after the last slash, taken from the name before
        // escaping: "dir/abc" gives 7 - 3 - 1 = 3. Without a slash lastIndexOf is -1 and the whole
        // length results.
        if (text.size() > 80)
            text = text.left(60) + QChar(0x2026) +
                   QStringLiteral(" (%1 characters)").arg(name.size() - name.lastIndexOf(u'/') - 1);
        shown << u'"' + text + u'"';
    }
    const bool one = Names.size() == 1;
    // All values go into one arg call because that replaces the markers in a single pass; with
    // chained calls, a "%2" inside a listed name would be filled in as well.
    return QStringLiteral("%1 %2 skipped: %3. The server listed %4 that cannot be used as a file "
                          "name here.")
        .arg(QString::number(Names.size()), one ? QStringLiteral("file") : QStringLiteral("files"),
             shown.join(QStringLiteral(", ")),
             one ? QStringLiteral("a name") : QStringLiteral("names"));
}

QString SafeLocalTarget(const QString& Base, const QString& Relative, QString* Error) {
    const QString base = localtargets::CanonicalFolder(Base);
    if (base.isEmpty())
        return localtargets::Refuse(Error,
                                    QStringLiteral("The folder %1 does not exist.").arg(Base));
    // Empty pieces are kept, so an empty Relative, a leading slash or "a//b" yields an empty name
    // and is refused.
    const QStringList names = Relative.split(QLatin1Char('/'));
    for (const QString& name : names)
        if (!IsSafeLocalName(name))
            return localtargets::Refuse(
                Error, QStringLiteral("The name \"%1\" cannot be used for a local file.")
                           .arg(QString(name)
                                    .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                                    .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                                    .replace(QChar(0), QStringLiteral("\\0"))));
    QString path = base;
    QString deepestExisting = base;
    for (const QString& name : names) {
        path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
        const QFileInfo info(path);
        // Tested at each level and before exists(), which follows links and would report a
        // dangling one as not there.
        if (info.isSymLink())
            return localtargets::Refuse(
                Error, QStringLiteral("%1 is a symbolic link; nothing is written through "
                                      "it.")
                           .arg(path));
        if (info.exists())
            deepestExisting = path;
    }
    // Only something that exists has a canonical path, so the deepest existing level is resolved
    // on disk, while the full path, whose end may not exist yet, is compared as text.
    const QString canonical = QFileInfo(deepestExisting).canonicalFilePath();
    if (canonical.isEmpty() || (canonical != base && !localtargets::IsBelow(canonical, base)) ||
        !localtargets::IsBelow(QDir::cleanPath(path), base))
        return localtargets::Refuse(Error, QStringLiteral("%1 lies outside %2.").arg(path, Base));
    return path;
}

// The whole path is checked before the first folder is made, so a bad name at the end leaves no
// half-built tree. Each level is then tested for links again, as the disk may have changed since.
// The last part of Relative becomes a folder too.
QString MakeSafeLocalFolders(const QString& Base, const QString& Relative, QString* Error) {
    const QString target = SafeLocalTarget(Base, Relative, Error);
    if (target.isEmpty())
        return QString();
    QString path = QFileInfo(Base).canonicalFilePath();
    for (const QString& name : Relative.split(QLatin1Char('/'))) {
        path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
        const QFileInfo info(path);
        if (info.isSymLink())
            return localtargets::Refuse(
                Error, QStringLiteral("%1 is a symbolic link; nothing is written through "
                                      "it.")
                           .arg(path));
        if (info.isDir())
            continue;
        // Something that exists here but is not a folder, such as a file of that name, blocks the
        // path.
        if (info.exists() || !QDir().mkdir(path))
            return localtargets::Refuse(Error,
                                        QStringLiteral("Cannot make the folder %1.").arg(path));
    }
    return path;
}

TDownloadFile::TDownloadFile(const QString& Target) : FTarget(Target) {}

TDownloadFile::~TDownloadFile() {
    if (!FCommitted)
        Discard();
}

// Clearing the name makes a second call harmless, as when the destructor runs after a failed
// Commit.
void TDownloadFile::Discard() noexcept {
    if (FFile.isOpen())
        FFile.close();
    if (!FTempName.isEmpty())
        QFile::remove(FTempName);
    FTempName.clear();
}

// The target itself stays untouched until Commit. The temporary file lies in the same folder
// because a rename cannot cross file systems. When resuming, the old content is copied in first
// and FStartSize tells how many bytes that was.
bool TDownloadFile::Open(bool Resume, QString& Error) {
    const QFileInfo target(FTarget);
    if (target.isSymLink()) {
        Error =
            QStringLiteral("%1 is a symbolic link; nothing is written through it.").arg(FTarget);
        return false;
    }
    if (target.exists() && !target.isFile()) {
        Error = QStringLiteral("%1 is not a regular file.").arg(FTarget);
        return false;
    }
    const QString folder = target.absolutePath();
    // For "a.txt" and the random value 0x1f the name is ".a.txt.part-1f". A new number is drawn
    // only when the name was taken, also by a dangling link; other failures end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FTempName = folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part-") +
                    QString::number(QRandomGenerator::global()->generate(), 16);
        FFile.setFileName(FTempName);
        // NewOnly: never opens a file (or a link) that is there already.
        if (FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        const QFileInfo taken(FTempName);
        if (!taken.exists() && !taken.isSymLink())
            break; // not a clash of names: the folder refuses new files
    }
    if (!FFile.isOpen()) {
        Error = QStringLiteral("Cannot make a temporary file in %1: %2")
                    .arg(folder, FFile.errorString());
        FTempName.clear();
        return false;
    }
    FStartSize = 0;
    if (Resume && target.exists()) {
        QFile old(FTarget);
        if (!old.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("Cannot read %1: %2").arg(FTarget, old.errorString());
            Discard();
            return false;
        }
        while (!old.atEnd()) {
            const QByteArray chunk = old.read(1 << 20);
            // An empty chunk before the end means a failed read; going on would loop forever.
            if (chunk.isEmpty() || FFile.write(chunk) != chunk.size()) {
                Error = QStringLiteral("Cannot copy %1: %2").arg(FTarget, FFile.errorString());
                Discard();
                return false;
            }
            FStartSize += chunk.size();
        }
    }
    return true;
}

bool TDownloadFile::Commit(bool Text, QString& Error) {
    if (!FFile.isOpen()) {
        Error = QStringLiteral("The download of %1 was not started.").arg(FTarget);
        return false;
    }
    // Buffered bytes may fail to reach the disk only now, so the result is kept and checked. The
    // file must be closed before MakeLfLineEnds opens it again by name.
    const bool flushed = FFile.flush();
    FFile.close();
    if (!flushed || FFile.error() != QFileDevice::NoError) {
        Error = QStringLiteral("Cannot write %1: %2").arg(FTempName, FFile.errorString());
        Discard();
        return false;
    }
    if (Text && !MakeLfLineEnds(FTempName)) {
        Error = QStringLiteral("Cannot convert the line ends of %1.").arg(FTempName);
        Discard();
        return false;
    }
    const QFileInfo target(FTarget);
    // Open made the same test, but the target may have changed while the download ran.
    if (target.isSymLink()) {
        Error =
            QStringLiteral("%1 is a symbolic link; nothing is written through it.").arg(FTarget);
        Discard();
        return false;
    }
    // Done before the rename, so the replaced file does not show up with different permissions
    // even for a moment.
    if (target.exists())
        QFile::setPermissions(FTempName, QFile::permissions(FTarget));
    // QFile::rename refuses an existing target, while the POSIX rename replaces it in one step:
    // others see either the old file or the complete new one.
    if (std::rename(QFile::encodeName(FTempName).constData(),
                    QFile::encodeName(FTarget).constData()) != 0) {
        Error = QStringLiteral("Cannot replace %1.").arg(FTarget);
        Discard();
        return false;
    }
    FCommitted = true;
    return true;
}

// Looks from the current position onwards and then returns to it. True can also mean that a read
// or the seek back failed, so only false is a firm answer.
bool FileHoldsNul(QIODevice& File) {
    const qint64 start = File.pos();
    bool nul = false;
    while (!nul && !File.atEnd()) {
        const QByteArray chunk = File.read(1 << 20);
        if (chunk.isEmpty()) {
            nul = true;
            break;
        }
        nul = chunk.contains('\0');
    }
    return !File.seek(start) || nul;
}

// The first pass only reads, so a binary file or one without carriage returns is never written to.
// True means the file is as it should be, converted or not.
bool MakeLfLineEnds(const QString& Path) {
    QFile in(Path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    bool carriageReturn = false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            return false;
        if (chunk.contains('\0'))
            return true; // binary: its bytes stay as they came
        // Reading goes on after the first carriage return, because a NUL further on still makes
        // the file binary.
        carriageReturn = carriageReturn || chunk.contains('\r');
    }
    if (!carriageReturn)
        return true;
    // Converted in place: what is written never gets ahead of what was read.
    QFile out(Path);
    // ReadWrite rather than WriteOnly, which would empty the file on opening while its content is
    // still to be read through the other handle.
    if (!in.seek(0) || !out.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    TCrLfToLf lineEnds;
    QByteArray converted;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            return false;
        converted.clear();
        lineEnds.Convert(chunk.constData(), size_t(chunk.size()), converted);
        if (out.write(converted) != converted.size())
            return false;
    }
    // Finish gets its turn once after the last chunk, and what it yields is written before the
    // length is set.
    converted.clear();
    lineEnds.Finish(converted);
    if (out.write(converted) != converted.size())
        return false;
    // The old bytes past the last write are still there: if 1000 bytes became 980, the final 20
    // are cut off here.
    return out.resize(out.pos());
}
