/*
 * Answers project lookups by forwarding them to one process-wide set of hooks; while a hook is not
 * installed, the answer is false or an empty list.
 */
#include "search/projectfolder.h"
#include "shell/globalsettings.h"

TProjectHooks& ProjectHooks() {
    static TProjectHooks hooks;
    return hooks;
}

bool LoadProject(const QString& Name, TSearchProject& Project) {
    Project = TSearchProject();
    if (Name.isEmpty() || !ProjectHooks().OnLoadProject)
        return false;
    if (!ProjectHooks().OnLoadProject(Name, Project)) {
        // A hook that fails may already have filled part of the record, so it is emptied again.
        Project = TSearchProject();
        return false;
    }
    Project.Name = Name;
    return true;
}

bool LoadCurrentProject(TSearchProject& Project) {
    return LoadProject(AppSettings.SelectedProject, Project);
}

QStringList ListProjects() {
    return ProjectHooks().OnListProjects ? ProjectHooks().OnListProjects() : QStringList();
}
