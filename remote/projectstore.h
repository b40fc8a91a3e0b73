#pragma once
// The projects as the settings folder keeps them: projects.ini (one section per project), the
// colours found in each (projects_colors.ini), the upload dates of its files
// (projects_upload.ini) and its publishing choices (publish.ini). Every write goes through an
// atomic replace of the whole file.
#include "commands/featureservices.h"

#include <QString>
#include <QStringList>

QString ProjectsIniFile();
QString ProjectsColorsIniFile();
QString ProjectsUploadIniFile();
QString PublishIniFile();

// A name a project may have: not empty, no blank at either end, no "[", "]" or control
// character (it is a section name).
bool IsValidProjectName(const QString& Name);
// Every project's name; Sorted: without regard to case.
QStringList ListProjects(bool Sorted);
// False (Project untouched) when there is no such project or its name is empty.
bool LoadProject(const QString& Name, TProjectFolder& Project);
// Stores the project's keys (Temporary and keys of others left alone).
void SaveProject(const QString& Name, const TProjectFolder& Project);
// SaveProject with Temporary.
void WriteProject(const QString& Name, const TProjectFolder& Project);
// Erases the project's sections in every projects file and its code index files.
void DeleteProject(const QString& Name);
// Moves the project's sections of the other projects files to New (a change of case renames in
// place).
void RenameProjectSections(const QString& Old, const QString& New);
// File below Root as a relative path with "/"; empty when File is not inside Root (whole path
// components, with case).
QString ProjectRelativePath(const QString& Root, const QString& File);
// A stored "|"-list as items: "a|b|" gives a and b; "a||b" gives a, "" and b.
QStringList ProjectListItems(const QString& Stored);
// The colours recorded for a project, one per line.
QString GetProjectColors(const QString& Name);
void SaveProjectBrowseFolder(const QString& Name, const QString& Folder);
