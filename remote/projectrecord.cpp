/*
 * Reads projects from projects.ini, one section per project, and converts values between their
 * stored text and the form the program works with. A read opens the file anew, so it sees the
 * file's present state, and an unreadable file counts as one without projects. Lists are stored
 * with "|" between items, the project context with "|||" for line breaks, and the last folder
 * relative to the root where possible. The last folder can therefore only be resolved once the
 * root is known.
 */
#include "remote/projectrecord.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexproject.h"
#include "shell/appfolders.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>

QString ProjectsIniFile() {
    return SettingsFolder() + QStringLiteral("projects.ini");
}

QString ProjectsColorsIniFile() {
    return SettingsFolder() + QStringLiteral("projects_colors.ini");
}

QString ProjectsUploadIniFile() {
    return SettingsFolder() + QStringLiteral("projects_upload.ini");
}

QString PublishIniFile() {
    return SettingsFolder() + QStringLiteral("publish.ini");
}

bool IsValidProjectName(const QString& Name) {
    if (Name.isEmpty() || Name.front().isSpace() || Name.back().isSpace())
        return false;
    // The name serves as the section name in projects.ini, where a bracket or a line break would
    // spoil the section's header line.
    return std::none_of(Name.begin(), Name.end(), [](QChar C) {
        return C == u'[' || C == u']' || C.category() == QChar::Other_Control;
    });
}

QStringList ProjectListItems(const QString& Stored) {
    if (Stored.isEmpty())
        return {};
    // Only one trailing empty piece is dropped, so empty items inside survive: "a||b|" gives "a",
    // "" and "b", and "|" alone gives one empty item.
    QStringList items = Stored.split(u'|');
    // The dialogs end every item with "|": that last one adds no item.
    if (items.back().isEmpty())
        items.removeLast();
    return items;
}

namespace {

QString ReplaceLineBreaks(const QString& Text, const QString& With) {
    // "\r\n" has to come first, or a Windows line break would match twice and yield two
    // separators.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QString result = Text;
    return result.replace(breaks, With);
}

} // namespace

QString ProjectListToStored(const QString& Text) {
    return ReplaceLineBreaks(Text, QStringLiteral("|"));
}

QString ProjectContextToStored(const QString& Text) {
    return ReplaceLineBreaks(Text, QStringLiteral("|||"));
}

QString ProjectContextFromStored(const QString& Stored) {
    QString text = Stored;
    return text.replace(QStringLiteral("|||"), QStringLiteral("\n"));
}

QString ProjectRelativePath(const QString& Root, const QString& File) {
    const QString root = ExcludeTrailingSlash(Root);
    const QString file = ExcludeTrailingSlash(File);
    if (root.isEmpty() || file == root || !PathIsInFolder(file, root))
        return QString();
    // Skips the root and the slash after it: with root "/srv/www" the cut is at 9, and
    // "/srv/www/css/a.css" gives "css/a.css". The root "/" is itself that slash, so only 1 is
    // skipped.
    return file.mid(root == QStringLiteral("/") ? 1 : root.size() + 1);
}

QString LastFolderToStored(const QString& Root, const QString& Folder) {
    if (Folder.isEmpty() || ExcludeTrailingSlash(Folder) == ExcludeTrailingSlash(Root))
        return QString();
    const QString relative = ProjectRelativePath(Root, Folder);
    // An empty result here means the folder lies outside the root, since the root itself was
    // handled above; it is stored as a full portable path.
    if (relative.isEmpty())
        return PathToPortable(ExcludeTrailingSlash(Folder));
    QString stored = relative;
    return stored.replace(u'/', u'\\');
}

QString LastFolderFromStored(const QString& Root, const QString& Stored) {
    // These two beginnings mark a full path; anything else is taken as relative to Root, and an
    // empty value yields Root itself with a trailing slash.
    if (Stored.startsWith(u'/') || Stored.startsWith(QStringLiteral("%SELF%")))
        return PathFromPortable(Stored);
    if (Root.isEmpty())
        return QString();
    QString relative = Stored;
    return IncludeTrailingSlash(Root) + relative.replace(u'\\', u'/');
}

namespace {

// The file as it is now; null when it exists but cannot be read.
std::unique_ptr<TMemDataFile> OpenProjects() {
    try {
        return std::make_unique<TMemDataFile>(ProjectsIniFile());
    } catch (const ETextFileError&) {
        return nullptr;
    }
}

} // namespace

bool ReadStoredProject(const QString& Name, TStoredProject& Project) {
    if (Name.isEmpty())
        return false;
    const std::unique_ptr<TMemDataFile> ini = OpenProjects();
    if (!ini || !ini->SectionExists(Name))
        return false;
    auto read = [&](const char* Key) { return ini->ReadString(Name, QLatin1String(Key)); };
    TStoredProject p;
    p.RootFolder = PathFromPortable(read("RootFolder"));
    p.FileTypes = read("FileTypes");
    p.ExcludeFilters = read("ExcludeFilters");
    p.FtpFolder = read("FtpFolder");
    // Needs p.RootFolder already expanded, so the root must be read first.
    p.LastFolder = LastFolderFromStored(p.RootFolder, read("LastFolder"));
    p.LibraryPaths = read("LibraryPaths");
    p.ProjectContext = ProjectContextFromStored(read("ProjectContext"));
    p.BrowseFolder = PathFromPortable(read("BrowseFolder"));
    p.Temporary = ini->ReadBool(Name, QStringLiteral("Temporary"), false);
    Project = p;
    return true;
}

QStringList ReadProjectNames(bool Sorted) {
    const std::unique_ptr<TMemDataFile> ini = OpenProjects();
    if (!ini)
        return {};
    QStringList sections;
    ini->ReadSections(sections);
    QStringList names;
    // Names differing only in case count as one project, and the first spelling met is kept.
    for (const QString& name : sections)
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    if (Sorted)
        std::stable_sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
            return QString::compare(A, B, Qt::CaseInsensitive) < 0;
        });
    return names;
}
