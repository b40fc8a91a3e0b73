#include "search/projectfolder.h"
#include "shell/globalsettings.h"

TProjectHooks& ProjectHooks() {
    static TProjectHooks hooks;
    return hooks;
}

bool LoadProject(const QString& Name, TProjectFolder& Project) {
    Project = TProjectFolder();
    if (Name.isEmpty() || !ProjectHooks().OnLoadProject)
        return false;
    if (!ProjectHooks().OnLoadProject(Name, Project)) {
        Project = TProjectFolder();
        return false;
    }
    Project.Name = Name;
    return true;
}

bool LoadCurrentProject(TProjectFolder& Project) {
    return LoadProject(AppSettings.SelectedProject, Project);
}

QStringList ListProjects() {
    return ProjectHooks().OnListProjects ? ProjectHooks().OnListProjects() : QStringList();
}
