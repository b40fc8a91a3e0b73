#pragma once
// The project manager and project properties dialogs.
#include <QString>

// The properties dialog for a new project; Name receives it. False on Cancel.
bool NewProjectDialog(QString& Name);
// The properties dialog for Name (renamed: Name receives the new name). False on Cancel.
bool EditProjectDialog(QString& Name);
// The project manager, modal.
void ManageProjectsDialog();
