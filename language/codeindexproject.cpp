/*
 * Holds the settings and the project source in two process-wide stores, each behind its own mutex,
 * and tests paths against extension lists and folders. Getters return copies, so a caller can go
 * on using its copy while another thread replaces the store. A project query runs from the name to
 * the record to the installed source.
 */
#include "language/codeindexproject.h"

#include <QMutexLocker>

namespace {

QMutex SettingsLock;
TCodeIndexSettings& SettingsStore() {
    static TCodeIndexSettings settings;
    return settings;
}

QMutex SourceLock;
std::shared_ptr<TCurrentProjectSource>& SourceStore() {
    static std::shared_ptr<TCurrentProjectSource> source;
    return source;
}

} // namespace

TCodeIndexSettings CodeIndexSettings() {
    QMutexLocker lock(&SettingsLock);
    return SettingsStore();
}

void SetCodeIndexSettings(const TCodeIndexSettings& Settings) {
    QMutexLocker lock(&SettingsLock);
    SettingsStore() = Settings;
}

QString IndexPathToPortable(const QString& Path) {
    // The converter is copied under the lock but called after its release: the mutex is not
    // recursive, so a converter that reads the settings would deadlock.
    std::function<QString(const QString&)> convert;
    {
        QMutexLocker lock(&SettingsLock);
        convert = SettingsStore().PathToPortable;
    }
    return convert ? convert(Path) : Path;
}

QString IndexPathFromPortable(const QString& Path) {
    std::function<QString(const QString&)> convert;
    {
        QMutexLocker lock(&SettingsLock);
        convert = SettingsStore().PathFromPortable;
    }
    return convert ? convert(Path) : Path;
}

bool IndexFileMatchesExtensions(const QString& List, const QString& FileName) {
    const QString name = FileName.mid(FileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower().trimmed();
    if (ext.isEmpty())
        return dot < 0 && List.contains(QLatin1String("<none>"));
    for (const QString& item : List.split(u',', Qt::SkipEmptyParts))
        if (item.toLower() == ext)
            return true;
    return false;
}

bool PathIsInFolder(const QString& Path, const QString& Folder) {
    QString folder = Folder;
    // Stops at one character, so "/srv//" becomes "/srv" while the root "/" survives.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return Path.startsWith(u'/');
    if (!Path.startsWith(folder))
        return false;
    // The size test must come first: for equal paths the index would lie past the end of Path.
    return Path.size() == folder.size() || Path[folder.size()] == u'/';
}

bool TFixedProjectSource::CurrentProject(TCodeIndexProject& Project) const {
    QMutexLocker lock(&FLock);
    Project = FProject;
    return !Project.Name.isEmpty();
}

void TFixedProjectSource::SetProject(const TCodeIndexProject& Project) {
    QMutexLocker lock(&FLock);
    FProject = Project;
}

void SetCurrentProjectSource(std::shared_ptr<TCurrentProjectSource> Source) {
    QMutexLocker lock(&SourceLock);
    SourceStore() = std::move(Source);
}

std::shared_ptr<TCurrentProjectSource> CurrentProjectSource() {
    QMutexLocker lock(&SourceLock);
    return SourceStore();
}

bool GetCurrentProject(TCodeIndexProject& Project) {
    Project = TCodeIndexProject();
    // The shared pointer keeps the source alive during the call, even if another thread installs a
    // new one.
    const std::shared_ptr<TCurrentProjectSource> source = CurrentProjectSource();
    if (!source || !source->CurrentProject(Project)) {
        // A source may fill the record and still return false, as TFixedProjectSource does for an
        // empty name.
        Project = TCodeIndexProject();
        return false;
    }
    return true;
}

QString CurrentProjectName() {
    TCodeIndexProject project;
    GetCurrentProject(project);
    return project.Name;
}
