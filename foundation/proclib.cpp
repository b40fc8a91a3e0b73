#include "foundation/proclib.h"

#include "foundation/stringprocs.h"
#include "foundation/sysprocs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FtpPrefix = QStringLiteral("FTP::");

// The nine characters no file name of ours may hold, whatever the file system allows: names
// travel to remote sites and into "|"-separated lists.
bool IsForbiddenNameChar(QChar c) {
    switch (c.unicode()) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return false;
    }
}

// The delimiter between folders: "\" inside a remote name, "/" everywhere else.
QChar DelimiterOf(const QString& Path) {
    return IsFtpPath(Path) ? QChar(u'\\') : QChar(u'/');
}

QString WithoutOneTrailingDelimiter(const QString& Path) {
    if (Path.size() > 1 && Path.endsWith(DelimiterOf(Path)))
        return Path.chopped(1);
    return Path;
}

// The folder part of a local path, up to and including its last "/".
QString ExtractFolder(const QString& Path) {
    return Path.left(Path.lastIndexOf(u'/') + 1);
}

QString ExtractName(const QString& Path) {
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

// Resolves "." and ".." of Folder + Link; a relative folder counts from the current one.
QString ExpandPath(const QString& Joined) {
    if (Joined.startsWith(u'/'))
        return QDir::cleanPath(Joined);
    return QDir::cleanPath(QDir::currentPath() + u'/' + Joined);
}

// Masks are compared on lower-cased texts. "*" stands for any run, "?" for one character.
bool GlobMatch(QStringView Name, QStringView Mask) {
    qsizetype n = 0, m = 0, star = -1, resume = 0;
    while (n < Name.size()) {
        if (m < Mask.size() && (Mask[m] == u'?' || Mask[m] == Name[n])) {
            ++n;
            ++m;
        } else if (m < Mask.size() && Mask[m] == u'*') {
            star = m++;
            resume = n;
        } else if (star >= 0) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < Mask.size() && Mask[m] == u'*')
        ++m;
    return m == Mask.size();
}

// The pattern test of the exclusion lists: Path lies under the folder part of Pattern and its
// name matches the pattern's name part. Folders compare with letter case, as local paths do.
bool MatchesPattern(const QString& Path, const QString& Pattern) {
    const QString folder = ExtractFolder(Pattern);
    if (!folder.isEmpty() && !Path.startsWith(folder))
        return false;
    return MatchesMaskList(Path, Pattern.mid(folder.size()), true);
}

QString PatternBase(const QString& Base) {
    return Base.isEmpty() ? Base : IncludeTrailingSlash(Base);
}

// Exclusion patterns are typed by users, often with "\" between folders.
QString PatternText(const QString& Pattern) {
    return BackslashToSlash(Pattern);
}

// Ordered without regard to case, but "A.txt" and "a.txt" are two files here: they keep a fixed
// order between them, and a following std::unique sees equal names side by side.
// The comparison is Qt's case-ignoring one; a long list of paths that share long ASCII
// beginnings spent most of its sorting folding each character through the Unicode tables, so
// ASCII characters are folded here and any other sends the pair to Qt's comparison whole.
int CompareIgnoringCase(QStringView A, QStringView B) {
    const qsizetype n = std::min(A.size(), B.size());
    const char16_t* a = A.utf16();
    const char16_t* b = B.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y)
            continue;
        if ((x | y) >= 0x80)
            return A.compare(B, Qt::CaseInsensitive);
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

// Every path begins with the same Common characters (the searched folder): the comparisons
// start after them.
void SortIgnoringCase(QStringList& Paths, qsizetype Common = 0) {
    std::sort(Paths.begin(), Paths.end(), [Common](const QString& A, const QString& B) {
        const QStringView a = QStringView(A).mid(Common);
        const QStringView b = QStringView(B).mid(Common);
        const int order = CompareIgnoringCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

// State of one FindFiles call; nothing is shared between calls, so several worker threads can
// search at once.
class TFileSearch {
public:
    TFileSearch(const QString& MaskList, bool Recursive, std::atomic<bool>& Abort, bool SkipBinary,
                const QDateTime& ModifiedAfter, const TFindFilesCallback& Callback,
                bool FollowLinksOut)
        : FMasks(PrepareMasks(MaskList.isEmpty() ? QStringLiteral("*") : MaskList)),
          FRecursive(Recursive), FAbort(Abort), FCallback(Callback),
          FFollowLinksOut(FollowLinksOut) {
        if (SkipBinary)
            FBinaryMasks = PrepareMasks(QString::fromUtf16(BinaryFileMasks));
        FCheckTime = ModifiedAfter.isValid();
        if (FCheckTime)
            FModifiedAfterMs = ModifiedAfter.toMSecsSinceEpoch();
    }

    void Scan(const QByteArray& Native, const QString& Text);

    // The searched folder with every link resolved; links leading outside it are not followed.
    QByteArray FRealRoot;
    QStringList FFiles;
    int FSkipped = 0;

private:
    bool Aborted() const { return FAbort.load(std::memory_order_relaxed); }
    void CountEntry(bool First);
    void TakeFile(const QString& Folder, const char* Name, const struct stat* Info);
    bool LeadsInside(const QByteArray& Path) const;

    std::vector<TPreparedMask> FMasks;
    std::vector<TPreparedMask> FBinaryMasks;
    bool FRecursive;
    std::atomic<bool>& FAbort;
    const TFindFilesCallback& FCallback;
    bool FCheckTime = false;
    qint64 FModifiedAfterMs = 0;
    qint64 FEntries = 0;
    std::set<std::pair<dev_t, ino_t>> FVisited;
    bool FFollowLinksOut;
};

bool TFileSearch::LeadsInside(const QByteArray& Path) const {
    char* real = ::realpath(Path.constData(), nullptr);
    if (!real)
        return false;
    const QByteArray target(real);
    ::free(real);
    return target == FRealRoot || (target.startsWith(FRealRoot) &&
                                   (FRealRoot.endsWith('/') || target.at(FRealRoot.size()) == '/'));
}

void TFileSearch::CountEntry(bool First) {
    if (First)
        return;
    if (++FEntries % 100 == 0 && FCallback)
        FCallback(FAbort);
}

void TFileSearch::TakeFile(const QString& Folder, const char* Name, const struct stat* Info) {
    if (FCheckTime) {
        const qint64 ms = qint64(Info->st_mtim.tv_sec) * 1000 + Info->st_mtim.tv_nsec / 1000000;
        if (ms <= FModifiedAfterMs)
            return;
    }
    const QString name = QFile::decodeName(Name);
    const QString lower = name.toLower();
    if (!FBinaryMasks.empty() && MatchesPrepared(name, lower, FBinaryMasks)) {
        ++FSkipped;
        return;
    }
    if (!MatchesPrepared(name, lower, FMasks)) {
        ++FSkipped;
        return;
    }
    FFiles.append(Folder + u'/' + name);
}

void TFileSearch::Scan(const QByteArray& Native, const QString& Text) {
    DIR* dir = ::opendir(Native.isEmpty() ? "/" : Native.constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    struct stat self;
    if (::fstat(fd, &self) != 0 || !FVisited.insert({self.st_dev, self.st_ino}).second) {
        // Already searched through another link: entering it again could loop for ever.
        ::closedir(dir);
        return;
    }

    std::vector<QByteArray> folders;
    bool first = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        CountEntry(first);
        first = false;

        struct stat info;
        bool haveInfo = false;
        unsigned char type = entry->d_type;
        bool link = type == DT_LNK;
        if (type == DT_UNKNOWN && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            link = S_ISLNK(info.st_mode);
        if (link && !FFollowLinksOut && !LeadsInside(Native + '/' + name)) {
            // A link out of the searched tree (to a system folder, say) is not searched through
            // unless the caller asks for it.
            if (Aborted())
                break;
            continue;
        }
        if (type == DT_LNK || type == DT_UNKNOWN || (type == DT_REG && FCheckTime)) {
            // Follow links: a link to a file is a file, a link to a folder a folder.
            if (::fstatat(fd, name, &info, 0) != 0) {
                if (Aborted())
                    break;
                continue;
            }
            haveInfo = true;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (FRecursive)
                folders.emplace_back(name);
        } else if (type == DT_REG) {
            // Only regular files: reading a pipe or a device would block or never end.
            TakeFile(Text, name, haveInfo ? &info : nullptr);
        }
        if (Aborted())
            break;
    }
    ::closedir(dir);

    for (const QByteArray& folder : folders) {
        if (Aborted())
            return;
        Scan(Native + '/' + folder, Text + u'/' + QFile::decodeName(folder));
    }
}

} // namespace

QString GetExeDir() {
    static const QString dir = [] {
        QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (exe.isEmpty() && QCoreApplication::instance())
            exe = QCoreApplication::applicationFilePath();
        return IncludeTrailingSlash(ExtractFolder(exe));
    }();
    return dir;
}

QString TempPathFile(const QString& Name) {
    // A name is one entry of the private folder: with a "/" (or as "..") it could reach out of
    // it, into a folder other users can write.
    if (Name.isEmpty() || Name == u"." || Name == u".." || Name.contains(u'/') ||
        Name.contains(QChar(0)))
        return QString();
    return GetTempDir() + Name;
}

bool IsValidFileName(const QString& Name) {
    return !Name.isEmpty() && std::none_of(Name.begin(), Name.end(), IsForbiddenNameChar);
}

QString SanitizeFileName(const QString& Name) {
    QString result = Name;
    for (QChar& c : result) {
        if (IsForbiddenNameChar(c))
            c = u'_';
    }
    return result;
}

QString FormatFileSize(qint64 Size) {
    if (Size < 1024)
        return QString::number(Size) + QStringLiteral(" bytes");
    if (Size < 1048576)
        return QString::asprintf("%4.2f kb", double(Size) / 1024);
    return QString::asprintf("%4.2f mb", double(Size) / 1048576);
}

QString BackslashToSlash(const QString& Text) {
    QString result = Text;
    return result.replace(u'\\', u'/');
}

QString SlashToBackslash(const QString& Text) {
    QString result = Text;
    return result.replace(u'/', u'\\');
}

QString ExcludeTrailingSlash(const QString& Text) {
    return Text.endsWith(u'/') ? Text.chopped(1) : Text;
}

QString IncludeTrailingSlash(const QString& Text) {
    return Text.endsWith(u'/') ? Text : Text + u'/';
}

QString NormalizeLocalPath(const QString& Path) {
    QString result = Path.trimmed();
    if (!result.startsWith(u'/'))
        return result;
    const bool folder = result.size() > 1 && result.endsWith(u'/');
    result = QDir::cleanPath(result);
    if (folder && !result.endsWith(u'/'))
        result += u'/';
    return result;
}

void SplitCommandLine(const QString& CommandLine, QString& Program, QString& Params) {
    const QString line = CommandLine.trimmed();
    Program = line;
    qsizetype end = -1; // where Program ends
    qsizetype at = line.indexOf(QStringLiteral(".exe "), 0, Qt::CaseInsensitive);
    if (at < 0)
        at = line.indexOf(QStringLiteral(".bat "), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        end = at + 4;
    } else if (line.startsWith(u'"')) {
        // The closing quote, not the opening one.
        at = line.indexOf(QStringLiteral("\" "), 1);
        if (at >= 0)
            end = at + 1;
    } else {
        end = line.indexOf(u' ');
    }
    if (end < 0)
        return;
    Program = line.left(end);
    Params = line.mid(end);
}

bool SamePath(const QString& A, const QString& B) {
    return WithoutOneTrailingDelimiter(A) == WithoutOneTrailingDelimiter(B);
}

QString RemoveBasePath(const QString& Base, const QString& Path) {
    if (Base.isEmpty())
        return Path;
    const QChar delimiter = DelimiterOf(Base);
    const QString base = Base.endsWith(delimiter) ? Base : Base + delimiter;
    const QString path = Path.endsWith(delimiter) ? Path : Path + delimiter;
    if (path == base)
        return QString();
    if (Path.startsWith(base))
        return Path.mid(base.size());
    return Path;
}

bool IsLocalFileExisting(const QString& Path) {
    if (Path.isEmpty() || Path.startsWith(QStringLiteral("//")) || IsFtpPath(Path))
        return false;
    return QFileInfo(Path).isFile();
}

void ListFileNames(QStringList& Strings, const QString& Folder, const QString& Mask) {
    Strings.clear();
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!MatchesMask(name, Mask))
            continue;
        // A name that begins with its only dot (".htaccess") has no extension to remove.
        const qsizetype dot = name.lastIndexOf(u'.');
        Strings.append(dot > 0 ? name.left(dot) : name);
    }
}

bool IsFtpPath(const QString& Path) {
    return Path.startsWith(FtpPrefix, Qt::CaseInsensitive);
}

QString ExtractFileNameEx(const QString& Path) {
    if (IsFtpPath(Path)) {
        const qsizetype bar = Path.indexOf(u'|');
        return bar < 0 ? QString() : Path.mid(bar + 1);
    }
    return ExtractName(Path);
}

QString DisplayFileName(const QString& Path) {
    if (IsFtpPath(Path)) {
        const QString name = ExtractFileNameEx(Path);
        return name.isEmpty() ? Path : FtpPrefix + name;
    }
    return ExtractName(Path);
}

QString ResolveLinkPath(const QString& DocPath, const QString& Link) {
    if (Link.contains(u':'))
        return Link;
    const QString folder = ExtractFolder(DocPath);
    if (folder.isEmpty())
        return QString();
    QString link = BackslashToSlash(Link);
    if (link.startsWith(u'/'))
        link.remove(0, 1);
    // Names keep their letter case: on this system "Logo.png" and "logo.png" are two files.
    return ExpandPath(folder + link);
}

QString ResolveLinkPathEx(const QString& DocPath, const QString& Link) {
    if (IsFtpPath(DocPath)) {
        const qsizetype bar = DocPath.indexOf(u'|');
        QString result = bar < 0 ? DocPath : DocPath.left(bar);
        const qsizetype slash = Link.lastIndexOf(u'/');
        if (slash >= 0)
            result += u'/' + Link.left(slash);
        return result + u'|' + Link.mid(slash + 1);
    }
    const QString folder = ExtractFolder(DocPath);
    if (folder.isEmpty())
        return QString();
    return ExpandPath(folder + BackslashToSlash(Link));
}

QString RelativeUrlPath(const QString& DocPath, const QString& Target) {
    const QString folder = ExtractFolder(DocPath);
    if (folder.isEmpty())
        return Target;
    return QDir(folder).relativeFilePath(Target);
}

std::vector<TPreparedMask> PrepareMasks(const QString& MaskList) {
    std::vector<TPreparedMask> masks;
    const QStringList parts = MaskList.split(u';');
    for (const QString& part : parts) {
        const QString mask = part.trimmed();
        if (mask.isEmpty())
            continue;
        // "*.*" is the old spelling of every file, as stored filters and project types still
        // hold it: it takes the names without a dot as well (Makefile, artisan).
        const QString lower = mask.toLower();
        // "*.gif": the name's end is all there is to test.
        const bool suffix =
            lower.startsWith(u'*') && lower.indexOf(u'*', 1) < 0 && lower.indexOf(u'?') < 0;
        masks.push_back({mask, lower, mask == u"*" || mask == u"*.*", suffix});
    }
    return masks;
}

bool MatchesPrepared(const QString& Name, const QString& LowerName,
                     const std::vector<TPreparedMask>& Masks) {
    for (const TPreparedMask& mask : Masks) {
        const bool matched = mask.Suffix ? LowerName.endsWith(QStringView(mask.Lower).mid(1))
                                         : GlobMatch(LowerName, mask.Lower);
        if (mask.All || matched || Name == mask.Exact)
            return true;
    }
    return false;
}

bool MatchesMask(const QString& Name, const QString& Mask) {
    return GlobMatch(Name.toLower(), Mask.toLower());
}

bool MatchesMaskList(const QString& FileName, const QString& MaskList, bool AllowAll) {
    const QString name = ExtractName(FileName);
    const QString lower = name.toLower();
    const QStringList masks = MaskList.split(u';');
    for (const QString& mask : masks) {
        if (mask.isEmpty())
            continue;
        if (GlobMatch(lower, mask.toLower()) || name == mask)
            return true;
        if (AllowAll && mask == u"*.*")
            return true;
    }
    return false;
}

bool IsInFolders(const QString& Path, const QStringList& Patterns, const QString& Base) {
    const QString base = PatternBase(Base);
    return std::any_of(Patterns.begin(), Patterns.end(), [&](const QString& pattern) {
        return MatchesPattern(Path, base + PatternText(pattern));
    });
}

bool IsInFolderMasks(const QString& Path, const QStringList& Patterns, const QString& Base) {
    const QString base = PatternBase(Base);
    const QString path = Path.size() > 1 ? ExcludeTrailingSlash(Path) : Path;
    for (const QString& pattern : Patterns) {
        const QString text = PatternText(pattern);
        if (!text.endsWith(QStringLiteral("/*.*")))
            continue;
        if (MatchesPattern(path, base + text.chopped(4)))
            return true;
    }
    return false;
}

void RemoveExcludedPaths(QStringList& Strings, const QStringList& Patterns, const QString& Base) {
    if (Patterns.isEmpty())
        return;
    // IsInFolders with the patterns made once; and one pass that keeps the order, where taking
    // the paths out one at a time moved the rest of a long list for each of them.
    const QString base = PatternBase(Base);
    QStringList full;
    for (const QString& pattern : Patterns)
        full << base + PatternText(pattern);
    const auto excluded = [&full](const QString& Path) {
        return std::any_of(full.begin(), full.end(), [&Path](const QString& Pattern) {
            return MatchesPattern(Path, Pattern);
        });
    };
    Strings.erase(std::remove_if(Strings.begin(), Strings.end(), excluded), Strings.end());
}

void FindFiles(const QString& Folder, const QString& MaskList, bool Recursive,
               std::atomic<bool>& Abort, QStringList& Result, bool SkipBinary, int& Skipped,
               const QDateTime& ModifiedAfter, const TFindFilesCallback& Callback,
               bool FollowLinksOut) {
    Skipped = 0;
    TFileSearch search(MaskList, Recursive, Abort, SkipBinary, ModifiedAfter, Callback,
                       FollowLinksOut);
    // An empty folder name would mean the whole file system.
    if (!Folder.isEmpty() && !Abort.load()) {
        const QString folder = ExcludeTrailingSlash(Folder);
        const QByteArray native = QFile::encodeName(folder);
        if (char* real = ::realpath(native.isEmpty() ? "/" : native.constData(), nullptr)) {
            search.FRealRoot = real;
            ::free(real);
        }
        search.Scan(native, folder);
    }
    Skipped = search.FSkipped;

    QStringList& files = search.FFiles;
    SortIgnoringCase(files, ExcludeTrailingSlash(Folder).size());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    Result = std::move(files);
}

QString ShortenPathText(const QString& Path) {
    QString text = Path;
    text.replace(u'|', u'/');
    const QStringList parts = SplitToArray(QStringLiteral("/"), text);
    const qsizetype budget = 20 / parts.size();

    QString result;
    QString previous;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        // Drop leading folders one by one; the "...\" mark counts towards the budget, and the
        // folders are taken from what is left, so the loop always ends.
        QString rest = part;
        while (part.size() > budget) {
            const qsizetype slash = rest.indexOf(u'\\');
            if (slash < 0)
                break;
            rest = rest.mid(slash + 1);
            part = QStringLiteral("...\\") + rest;
        }
        if (part == previous)
            continue;
        previous = part;
        if (i > 0)
            result += u'/';
        result += part;
    }
    return EscapeListField(result);
}

namespace {

// The order of a folder tree: part by part, a folder's own files before its sub-folders, parts
// otherwise in the case-ignoring order of the whole paths (a folder part counts with its "/", so
// "a-b/" comes before "a/" as "a-b/x" comes before "a/x"). Parts that differ only in letter case
// name two folders here; each keeps its contents together.
thread_local qint64 TreeComparisons = 0;

bool TreeLess(const QString& A, const QString& B) {
    ++TreeComparisons;
    qsizetype a = 0, b = 0;
    for (;;) {
        const qsizetype endA = A.indexOf(u'/', a);
        const qsizetype endB = B.indexOf(u'/', b);
        if (endA < 0 && endB >= 0)
            return true; // a file of this folder before what lies deeper
        if (endA >= 0 && endB < 0)
            return false;
        // A folder part with its "/", or the file name.
        const QStringView partA = QStringView(A).mid(a, endA < 0 ? -1 : endA - a + 1);
        const QStringView partB = QStringView(B).mid(b, endB < 0 ? -1 : endB - b + 1);
        int order = partA.compare(partB, Qt::CaseInsensitive);
        if (order == 0)
            order = partA.compare(partB);
        if (order != 0)
            return order < 0;
        if (endA < 0)
            return false; // the same path
        a = endA + 1;
        b = endB + 1;
    }
}

} // namespace

qint64 FolderTreeComparisons() {
    return TreeComparisons;
}

QString BuildFolderTreeText(const QStringList& Paths, const QString& Prefix) {
    QStringList entries;
    for (QString path : Paths) {
        const qsizetype at = Prefix.isEmpty() ? -1 : path.indexOf(Prefix);
        if (at >= 0)
            path.remove(at, Prefix.size());
        if (path.startsWith(u'/') || path.startsWith(u'\\'))
            path.remove(0, 1);
        if (!path.isEmpty())
            entries.append(path);
    }
    std::sort(entries.begin(), entries.end(), TreeLess);

    const QString lineBreak = QStringLiteral("\r\n");
    QString result;
    QSet<QString> written;
    for (const QString& entry : std::as_const(entries)) {
        const QStringList parts = entry.split(u'/');
        QString folder;
        for (qsizetype level = 0; level + 1 < parts.size(); ++level) {
            folder += parts.at(level) + u'/';
            if (written.contains(folder))
                continue;
            written.insert(folder);
            result += QString(level * 4, u' ') + parts.at(level) + lineBreak;
        }
        result += QString((parts.size() - 1) * 4, u' ') + parts.last() + lineBreak;
    }
    return result;
}
