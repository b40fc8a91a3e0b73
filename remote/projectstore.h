#pragma once
// The projects as the settings folder keeps them: projects.ini (one section per project), the
// colours found in each (projects_colors.ini), the upload dates of its files
// (projects_upload.ini) and its publishing choices (publish.ini). Every write goes through an
// atomic replace of the whole file; a file that cannot be written is reported to the user and
// left as it was.
//
// The record's RootFolder, BrowseFolder and LastFolder are absolute paths (stored in portable
// form, LastFolder relative to the root), ExcludeFilters and LibraryPaths "|"-joined texts, and
// ProjectContext a text with line breaks.
#include "commands/featureservices.h"
#include "remote/projectrecord.h"

#include <QString>
#include <QStringList>

// Every project's name; Sorted: without regard to case.
QStringList ListProjects(bool Sorted);
// False (Project untouched) when there is no such project or its name is empty.
bool LoadProject(const QString& Name, TProjectFolder& Project);
// Stores the project's keys (Temporary and keys of others left alone). Line breaks in the list
// fields are stored as "|". A name IsValidProjectName refuses writes nothing.
void SaveProject(const QString& Name, const TProjectFolder& Project);
// SaveProject with Temporary; an empty BrowseFolder is stored as the root.
void WriteProject(const QString& Name, const TProjectFolder& Project);
// Erases the project's sections in every projects file and its code index files.
void DeleteProject(const QString& Name);
// Moves the project's sections of every projects file to New, keeping their place (a change of
// case renames in place); a section already named New in a file is replaced.
void RenameProjectSections(const QString& Old, const QString& New);
// The colours recorded for a project, each followed by a line break; empty when none.
QString GetProjectColors(const QString& Name);
void SaveProjectBrowseFolder(const QString& Name, const QString& Folder);
// The current project's remote folder, read afresh; empty without one.
QString GetCurrentProjectFtpFolder();
