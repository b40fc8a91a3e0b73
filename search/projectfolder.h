#pragma once
// What find in files, the TODO list and Go to Anything need of the projects: a project's folder
// record by name, the current project (the one "SelectedProject" names), the list of project
// names, the new-project dialog and the switch to another project. The projects' own code
// installs the hooks; without them there is no project, which every caller handles as "no
// project selected". Tests install a fake.
#include "language/codeindexproject.h"

#include <QString>
#include <QStringList>

#include <functional>

// The fields of a project that the searches read: RootFolder, FileTypes (";" masks, empty for
// every file), ExcludeFilters (patterns relative to the root) and LibraryPaths.
using TSearchProject = TCodeIndexProject;

struct TProjectHooks {
    // False when there is no such project.
    std::function<bool(const QString& Name, TSearchProject& Project)> OnLoadProject;
    // The project names, sorted.
    std::function<QStringList()> OnListProjects;
    // The new-project dialog: true and the new project's name when one was made.
    std::function<bool(QString& Name)> OnNewProject;
    // Makes a project current (the main window's switch).
    std::function<void(const QString& Name)> OnSwitchProject;
};
TProjectHooks& ProjectHooks();

bool LoadProject(const QString& Name, TSearchProject& Project);
// The current project: false (and an empty record) when none is selected or it cannot load.
bool LoadCurrentProject(TSearchProject& Project);
QStringList ListProjects();
