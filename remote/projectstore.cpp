#include "remote/projectstore.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "language/codeindexdb.h"
#include "language/codeindexqueries.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QFile>

#include <functional>

namespace {

// Opens FileName, lets Change edit it and writes it back when Change says so. A file that
// cannot be read is never replaced by an empty one; a failure is shown, not thrown, since the
// callers are commands and dialogs.
void ChangeDataFile(const QString& FileName, const std::function<bool(TMemDataFile&)>& Change) {
    try {
        CreateDirPath(SettingsFolder());
        TMemDataFile ini(FileName);
        if (Change(ini))
            ini.UpdateFile();
    } catch (const ETextFileError& e) {
        ShowErrorMessage(e.Message());
    }
}

void StoreKeys(TMemDataFile& Ini, const QString& Name, const TProjectFolder& Project) {
    const QString root = Project.RootFolder;
    Ini.WriteString(Name, QStringLiteral("RootFolder"), PathToPortable(root));
    Ini.WriteString(Name, QStringLiteral("FileTypes"), Project.FileTypes);
    Ini.WriteString(Name, QStringLiteral("ExcludeFilters"),
                    ProjectListToStored(Project.ExcludeFilters));
    Ini.WriteString(Name, QStringLiteral("FtpFolder"), Project.FtpFolder);
    Ini.WriteString(Name, QStringLiteral("LastFolder"),
                    LastFolderToStored(root, Project.LastFolder));
    Ini.WriteString(Name, QStringLiteral("LibraryPaths"),
                    ProjectListToStored(Project.LibraryPaths));
    Ini.WriteString(Name, QStringLiteral("ProjectContext"),
                    ProjectContextToStored(Project.ProjectContext));
    Ini.WriteString(Name, QStringLiteral("BrowseFolder"), PathToPortable(Project.BrowseFolder));
}

// The four files a project has a section in.
QStringList ProjectSectionFiles() {
    return {ProjectsIniFile(), PublishIniFile(), ProjectsUploadIniFile(), ProjectsColorsIniFile()};
}

} // namespace

QStringList ListProjects(bool Sorted) {
    return ReadProjectNames(Sorted);
}

bool LoadProject(const QString& Name, TProjectFolder& Project) {
    TStoredProject stored;
    if (!ReadStoredProject(Name, stored))
        return false;
    Project.RootFolder = stored.RootFolder;
    Project.FileTypes = stored.FileTypes;
    Project.ExcludeFilters = stored.ExcludeFilters;
    Project.FtpFolder = stored.FtpFolder;
    Project.LibraryPaths = stored.LibraryPaths;
    Project.ProjectContext = stored.ProjectContext;
    Project.BrowseFolder = stored.BrowseFolder;
    Project.LastFolder = stored.LastFolder;
    Project.Temporary = stored.Temporary;
    return true;
}

void SaveProject(const QString& Name, const TProjectFolder& Project) {
    if (!IsValidProjectName(Name))
        return;
    ChangeDataFile(ProjectsIniFile(), [&](TMemDataFile& Ini) {
        StoreKeys(Ini, Name, Project);
        return true;
    });
}

void WriteProject(const QString& Name, const TProjectFolder& Project) {
    if (!IsValidProjectName(Name))
        return;
    TProjectFolder project = Project;
    if (project.BrowseFolder.isEmpty())
        project.BrowseFolder = project.RootFolder;
    ChangeDataFile(ProjectsIniFile(), [&](TMemDataFile& Ini) {
        StoreKeys(Ini, Name, project);
        Ini.WriteBool(Name, QStringLiteral("Temporary"), project.Temporary);
        return true;
    });
}

void DeleteProject(const QString& Name) {
    if (Name.isEmpty())
        return;
    // The index files carry the name as the project was made; Name may differ in letter case.
    QStringList indexNames{Name};
    for (const QString& stored : ReadProjectNames(false))
        if (QString::compare(stored, Name, Qt::CaseInsensitive) == 0 && stored != Name)
            indexNames.append(stored);
    // Every file: a section left behind would give its upload dates and colours to the next
    // project of that name.
    for (const QString& file : ProjectSectionFiles()) {
        if (!QFile::exists(file))
            continue;
        ChangeDataFile(file, [&](TMemDataFile& Ini) {
            QStringList sections;
            Ini.ReadSections(sections);
            if (!sections.contains(Name, Qt::CaseInsensitive))
                return false;
            // Sections compare without case and a name may stand twice: erase them all.
            while (sections.contains(Name, Qt::CaseInsensitive)) {
                Ini.EraseSection(Name);
                Ini.ReadSections(sections);
            }
            return true;
        });
    }
    for (const QString& name : indexNames) {
        const QString index = GetProjectIndexPath(name);
        for (const QString& file :
             {index, index + QStringLiteral("-wal"), index + QStringLiteral("-shm"),
              index + QStringLiteral("-journal")})
            QFile::remove(file);
        DeleteProjectLibraryFile(name);
    }
}

void RenameProjectSections(const QString& Old, const QString& New) {
    if (Old.isEmpty() || New.isEmpty() || Old == New)
        return;
    const bool caseOnly = QString::compare(Old, New, Qt::CaseInsensitive) == 0;
    for (const QString& file : ProjectSectionFiles()) {
        if (!QFile::exists(file))
            continue;
        ChangeDataFile(file, [&](TMemDataFile& Ini) {
            QStringList sections;
            Ini.ReadSections(sections);
            if (!sections.contains(Old, Qt::CaseInsensitive))
                return false;
            // A stale section of the new name (left by an older version) must not shadow the
            // moved one.
            if (!caseOnly)
                while (sections.contains(New, Qt::CaseInsensitive)) {
                    Ini.EraseSection(New);
                    Ini.ReadSections(sections);
                }
            Ini.RenameSection(Old, New);
            return true;
        });
    }
}

QString GetProjectColors(const QString& Name) {
    if (Name.isEmpty())
        return QString();
    QStringList lines;
    try {
        TMemDataFile(ProjectsColorsIniFile()).ReadSectionValues(Name, lines);
    } catch (const ETextFileError&) {
        return QString();
    }
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}

void SaveProjectBrowseFolder(const QString& Name, const QString& Folder) {
    if (Name.isEmpty())
        return;
    ChangeDataFile(ProjectsIniFile(), [&](TMemDataFile& Ini) {
        // A project that is gone gets no section back for its browse folder.
        if (!Ini.SectionExists(Name))
            return false;
        Ini.WriteString(Name, QStringLiteral("BrowseFolder"), PathToPortable(Folder));
        return true;
    });
}

QString GetCurrentProjectFtpFolder() {
    TStoredProject project;
    if (!ReadStoredProject(AppSettings.SelectedProject, project))
        return QString();
    return project.FtpFolder;
}
