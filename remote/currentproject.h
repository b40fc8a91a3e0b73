#pragma once
// Making a project the current one: the code index, the file dialogs' folders and the stored
// choice follow it.
#include <QString>

// False when Name (not empty) cannot be loaded; an empty Name leaves no project current.
// Root and Browse receive the project's root and browse folders.
bool SetCurrentProject(const QString& Name, QString& Root, QString& Browse);
// At start: the stored current project (AppSettings.SelectedProject) made current without
// telling the plug-ins; cleared when it no longer loads.
void RestoreCurrentProject();
