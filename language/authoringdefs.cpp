/*
 * Turns document type and specification names into paths of definition files, keeps the parsed
 * files in one process-wide cache, and derives attribute lists, unit types and CSS property models
 * from them. CachedDataFile stats the path on each call and hands out the held TMemDataFile until
 * the file's existence, size or modification time differs. The parsing functions work on the file
 * object passed to them. CachedCssModel joins both halves: it fetches the specification and compat
 * files from the cache and rebuilds its model when either object has been replaced.
 */
#include "language/authoringdefs.h"

#include "foundation/proclib.h"
#include "language/markupdefs.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

#include <sys/stat.h>

namespace {

// Size, Modified and Exists are the state found by stat just before File was read. A null File
// marks an entry that has not been filled yet.
struct TCachedFile {
    qint64 Size = -1;
    qint64 Modified = 0;
    bool Exists = false;
    std::shared_ptr<const TMemDataFile> File;
};

// Lock guards both Files and Folder.
struct TFileCache {
    QMutex Lock;
    QHash<QString, TCachedFile> Files;
    QString Folder; // an override of the data folder, for tests
};

TFileCache& Cache() {
    static TFileCache cache;
    return cache;
}

// Atomic because DefinitionFileReads reads it without taking the cache lock.
std::atomic<qint64> Reads{0};

// A document type or specification name names a file in its folder, never one elsewhere.
QString DefinitionFile(const QString& Folder, const QString& Name) {
    // The empty path returned here counts as a missing file in CachedDataFile and DataFileExists,
    // so callers need no check of their own.
    if (Name.isEmpty() || Name.contains(u'/') || Name.contains(u'\\') || Name.startsWith(u'.'))
        return QString();
    return DefinitionsDataFolder() + Folder + Name + QStringLiteral(".ini");
}

// Reads a file; an unreadable one reads as an empty file.
std::shared_ptr<const TMemDataFile> ReadFile(const QString& FileName, bool Exists) {
    if (Exists) {
        try {
            // Counted before the constructor runs, so an attempt that throws is counted too.
            ++Reads;
            return std::make_shared<const TMemDataFile>(FileName);
        } catch (...) {
            // Unreadable: as if it were missing.
        }
    }
    // The result is never null, which CachedCssModel relies on when it dereferences the file.
    return std::make_shared<const TMemDataFile>(QString());
}

struct TNumberTypeName {
    const char* Name;
    const char* Title;
};
// ReadNumberTypes walks this table by the size of TNumberTypes, so the rows must match that
// array's length. Name is also the key looked up in "%units".
const TNumberTypeName NumberTypeNames[] = {
    {"<number>", "Number..."},       {"<length>", "Length..."},
    {"<time>", "Time..."},           {"<angle>", "Angle..."},
    {"<frequency>", "Frequency..."}, {"<resolution>", "Resolution..."},
    {"<semitones>", "Semitones..."}, {"<decibel>", "Decibel..."},
    {"<flex>", "Flex factor..."},
};

} // namespace

// Takes the cache lock, which is not recursive, so it must not be called while that lock is held.
QString DefinitionsDataFolder() {
    {
        QMutexLocker lock(&Cache().Lock);
        if (!Cache().Folder.isEmpty())
            return Cache().Folder;
    }
    return GetExeDir() + QStringLiteral("data/");
}

void SetDefinitionsDataFolder(const QString& Folder) {
    QMutexLocker lock(&Cache().Lock);
    // Paths are built by plain concatenation, so a missing slash is added: "defs" becomes "defs/".
    // An empty Folder stays empty, which DefinitionsDataFolder reads as no override.
    Cache().Folder = Folder.isEmpty() || Folder.endsWith(u'/') ? Folder : Folder + u'/';
    Cache().Files.clear();
}

QString MarkupDefinitionsFile(const QString& DocType) {
    return DefinitionFile(QStringLiteral("mldefs/"), DocType);
}

QString CssDefinitionsFile(const QString& Spec) {
    return DefinitionFile(QStringLiteral("cssdefs/"), Spec);
}

QString CompatFile() {
    return DefinitionsDataFolder() + QStringLiteral("cssdefs/compat.ini");
}

QString ColorsFile() {
    return DefinitionsDataFolder() + QStringLiteral("colors.ini");
}

std::shared_ptr<const TMemDataFile> CachedDataFile(const QString& FileName) {
    // A plain stat: colour names are looked up per painted cell, and every lookup asks here.
    struct stat st {};
    // A directory or other non-regular file counts as missing.
    const bool exists = !FileName.isEmpty() &&
                        ::stat(QFile::encodeName(FileName).constData(), &st) == 0 &&
                        S_ISREG(st.st_mode);
    const qint64 size = exists ? qint64(st.st_size) : -1;
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005. Two writes
    // within the same second can thus still be told apart.
    const qint64 modified =
        exists ? qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec) : 0;
    TFileCache& cache = Cache();
    QMutexLocker lock(&cache.Lock);
    TCachedFile& entry = cache.Files[FileName];
    // The stat precedes the read, so a file changed in between is stored under its old state and
    // read again at the next call. A failed read is kept as well, and is not retried until the
    // state changes. Callers still holding the previous object keep it alive through their shared
    // pointer.
    if (!entry.File || entry.Exists != exists || entry.Size != size || entry.Modified != modified) {
        entry.File = ReadFile(FileName, exists);
        entry.Exists = exists;
        entry.Size = size;
        entry.Modified = modified;
    }
    return entry.File;
}

bool DataFileExists(const QString& FileName) {
    return !FileName.isEmpty() && QFileInfo(FileName).isFile();
}

qint64 DefinitionFileReads() {
    return Reads.load();
}

QStringList TagAttributeLines(const TMemDataFile& Markup, const QString& Tag, bool LowerCase) {
    QStringList lines;
    if (Tag.isEmpty())
        return lines;
    Markup.ReadSectionValues(Tag, lines);
    // Expansion comes before the "%" test below, so lines brought in by includes are filtered too.
    ExpandTagDefIncludes(Markup, lines);
    SortEventAttributesLast(lines);
    QStringList result;
    result.reserve(lines.size());
    for (QString line : std::as_const(lines)) {
        if (LowerCase)
            line = line.toLower();
        // Only the name is tested for "%" and stripped of flags; the rest is kept from the "=" on.
        // With LowerCase, "Href,r=URI" ends as "href=uri".
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.contains(u'%'))
            continue;
        result << (eq < 0 ? StripAttrDefFlags(name) : StripAttrDefFlags(name) + line.mid(eq));
    }
    return result;
}

TNumberTypes ReadNumberTypes(const TMemDataFile& Css) {
    TNumberTypes types;
    for (size_t i = 0; i < types.size(); ++i) {
        types[i].Name = QLatin1String(NumberTypeNames[i].Name);
        types[i].Title = QLatin1String(NumberTypeNames[i].Title);
        types[i].Typestr = Css.ReadString(QStringLiteral("%units"), types[i].Name);
    }
    return types;
}

TCssModel ReadCssModel(const TMemDataFile& Css, const TMemDataFile* Compat) {
    TCssModel model;
    model.NumberTypes = ReadNumberTypes(Css);
    QStringList lines;
    Css.ReadSectionValues(QStringLiteral("%groups"), lines);
    for (const QString& line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and lines with nothing before it.
        if (eq > 0)
            model.Groups.append({line.left(eq), line.mid(eq + 1)});
    }
    lines.clear();
    Css.ReadSectionValues(QStringLiteral("%properties"), lines);
    model.Properties.reserve(lines.size());
    const QString mixed = QStringLiteral("<mixed>");
    for (const QString& name : std::as_const(lines)) {
        if (name.isEmpty() || IsObsoleteVendorProperty(Compat, name))
            continue;
        TCssProperty property;
        property.Name = name;
        QString value = Css.ReadString(name, QStringLiteral("value"));
        property.Group = Css.ReadString(name, QStringLiteral("group"));
        // Must be taken before the marker is cut out below. "<mixed>|a|b" gives a shorthand of
        // type "a|b", and "<mixed>" alone gives one with an empty type.
        property.Shorthand = value.startsWith(mixed);
        const qsizetype marker = value.indexOf(mixed + u'|');
        if (marker >= 0)
            value.remove(marker, mixed.size() + 1);
        else if (value == mixed)
            value.clear();
        property.Type = value;
        if (property.Shorthand) {
            // Serves as the default for a missing key, so that a present entry without a comma is
            // skipped instead of ending the loop.
            const QString none = QStringLiteral("\x01");
            for (int n = 1;; ++n) {
                const QString part = Css.ReadString(name, QStringLiteral("sub%1").arg(n), none);
                if (part == none)
                    break;
                // Splits at the first comma only; later commas stay in the type.
                const qsizetype comma = part.indexOf(u',');
                // The files write a blank after the comma.
                if (comma >= 0)
                    property.Parts.append(
                        {part.left(comma).trimmed(), part.mid(comma + 1).trimmed()});
            }
        }
        model.Properties.append(std::move(property));
    }
    return model;
}

std::shared_ptr<const TCssModel> CachedCssModel(const QString& Spec) {
    const auto css = CachedDataFile(CssDefinitionsFile(Spec));
    const QString compatName = CompatFile();
    const bool hasCompat = DataFileExists(compatName);
    const auto compat = hasCompat ? CachedDataFile(compatName) : nullptr;
    static QMutex lock;
    static std::shared_ptr<const TMemDataFile> lastCss, lastCompat;
    static std::shared_ptr<const TCssModel> last;
    QMutexLocker locker(&lock);
    // Comparing pointers is enough, since CachedDataFile returns the same object while a file is
    // unchanged. Holding lastCss and lastCompat also prevents their addresses from being reused.
    // Only one model is kept, so alternating between two specifications rebuilds it each time.
    if (!last || lastCss != css || lastCompat != compat) {
        last = std::make_shared<const TCssModel>(ReadCssModel(*css, compat.get()));
        lastCss = css;
        lastCompat = compat;
    }
    return last;
}

QStringList CompatSupport(const TMemDataFile& Compat, const QString& Property) {
    QStringList values;
    for (const char* browser : CompatBrowsers)
        values << Compat.ReadString(Property, QLatin1String(browser), QStringLiteral("0"));
    return values;
}

// One trailing "+" is dropped before the conversion. "4.5" and "-3" give 0, as does anything else
// that is not a positive whole number.
int CompatVersion(const QString& Value) {
    QString text = Value.trimmed();
    if (text.endsWith(u'+'))
        text.chop(1);
    bool ok = false;
    const int version = text.toInt(&ok);
    return ok && version > 0 ? version : 0;
}

bool IsObsoleteVendorProperty(const TMemDataFile* Compat, const QString& Name) {
    if (!Compat || Name.isEmpty() || !Name.startsWith(u'-'))
        return false;
    // The search starts after the leading dash: "-moz-border-radius" finds the dash at 4 and gives
    // "border-radius".
    const qsizetype dash = Name.indexOf(u'-', 1);
    const QString plain = dash < 0 ? Name : Name.mid(dash + 1);
    if (!Compat->SectionExists(plain))
        return false;
    // The last versions that needed the prefix: support from these on counts as long-standing.
    static const struct {
        const char* Browser;
        int Latest;
    } limits[] = {{"IE", 11}, {"FF", 40}, {"CH", 45}, {"OP", 31}, {"SF", 9}, {"iP", 9}};
    // Every browser must pass. With FF at 41 against its limit of 40 the property is kept, and so
    // it is when a browser's key is missing, because "0" gives version 0.
    for (const auto& limit : limits) {
        const int version = CompatVersion(
            Compat->ReadString(plain, QLatin1String(limit.Browser), QStringLiteral("0")));
        if (version <= 0 || version > limit.Latest)
            return false;
    }
    return true;
}
