#pragma once
// How projects.ini keeps a project, read without the command layer's record: the store
// (projectstore.h) and the searches' reader (projectindex.h) both fill their own record from
// this one, so the two can never read a field differently.
#include <QString>
#include <QStringList>

// The settings folder's projects files.
QString ProjectsIniFile();
QString ProjectsColorsIniFile();
QString ProjectsUploadIniFile();
QString PublishIniFile();

// A name a project may have: not empty, no blank at either end, no "[", "]" or control
// character (it is a section name).
bool IsValidProjectName(const QString& Name);

// A stored "|"-list as items: "a|b|" and "a|b" give a and b; "a||b" gives a, "" and b; ""
// gives none.
QStringList ProjectListItems(const QString& Stored);
// A list as the dialogs hold it (one item per line, CR LF, LF or CR) in its stored form: every
// line break becomes "|" ("a\nb\n" gives "a|b|"). A "|" list stays as it is.
QString ProjectListToStored(const QString& Text);
// The project description keeps its lines in one value: every line break (CR LF, LF or CR) is
// stored as "|||", and read back as "\n".
QString ProjectContextToStored(const QString& Text);
QString ProjectContextFromStored(const QString& Stored);

// File below Root as a relative path with "/"; empty when File is Root or not inside it (whole
// path components, with case).
QString ProjectRelativePath(const QString& Root, const QString& File);
// The stored form of a project's last folder: empty for the root (with or without "/"), the
// path below the root with "\" between folders, or the folder itself (portable form) when it
// is outside the root.
QString LastFolderToStored(const QString& Root, const QString& Folder);
// The absolute folder back: the root with "/" for an empty text.
QString LastFolderFromStored(const QString& Root, const QString& Stored);

// One project as projects.ini keeps it: paths expanded from their portable form, lists in
// their stored "|" form, the description with its line breaks.
struct TStoredProject {
    QString RootFolder;
    QString FileTypes;
    QString ExcludeFilters;
    QString FtpFolder;
    QString LastFolder;
    QString LibraryPaths;
    QString ProjectContext;
    QString BrowseFolder;
    bool Temporary = false;
};
// False (Project untouched) when Name is empty, has no section or an empty one, or the file
// cannot be read.
bool ReadStoredProject(const QString& Name, TStoredProject& Project);
// The section names of projects.ini, each once, in file order or sorted without regard to case.
QStringList ReadProjectNames(bool Sorted);
