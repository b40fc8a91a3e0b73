#pragma once
// What the code index needs of the program around it: where the per-user and the program's
// data lie, how a path is stored so that a portable installation keeps its index when its
// folder moves, which extensions the PHP, CSS and JavaScript file-type groups hold, and the
// current project (its name, root folder, file masks, exclusions and the folders to index).
//
// The language library sits below the shell and the projects, so these come in from above: the
// program fills TCodeIndexSettings at start-up (SetCodeIndexSettings) and installs a
// TCurrentProjectSource; tests install their own. Both may be read from any thread.
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TCodeIndexSettings {
    // The per-user data folder, ending with "/": the project indexes and the user's copy of the
    // library database live in its "library_data/".
    QString UserDataFolder;
    // The program's folder, ending with "/": "data/libraries/" there holds the shipped library
    // database and its list.
    QString ProgramFolder;
    // The stored form of a local path and back (the identity when not set).
    std::function<QString(const QString&)> PathToPortable;
    std::function<QString(const QString&)> PathFromPortable;
    // The extension lists of the file-type groups "PHP", "CSS" and "JavaScript" (comma lists,
    // as the groups keep them): which listed files are indexed and by which parser.
    QString PhpExtensions = QStringLiteral("php,inc,class");
    QString CssExtensions = QStringLiteral("css");
    QString JsExtensions = QStringLiteral("js,json,jsx,mjs,cjs");
    // The scan log ("library.log" with the switch "-loglibrary"), empty for none.
    QString LogFileName;
};

// The settings as set last (a copy: another thread may set them meanwhile).
TCodeIndexSettings CodeIndexSettings();
void SetCodeIndexSettings(const TCodeIndexSettings& Settings);

// The stored form of a path by the settings' converters.
QString IndexPathToPortable(const QString& Path);
QString IndexPathFromPortable(const QString& Path);

// True when FileName's extension (lower case, blanks around it removed) is one of the comma
// list's items, compared in lower case; a file without extension matches a list holding
// "<none>". The file-type groups' own test.
bool IndexFileMatchesExtensions(const QString& List, const QString& FileName);

// True when Path is Folder or lies inside it, compared by whole path components with letter
// case ("/srv/app2/x.php" is not inside "/srv/app"). A trailing "/" of Folder is ignored.
bool PathIsInFolder(const QString& Path, const QString& Folder);

// The project the code index works for: the fields of the project that the scan reads.
struct TCodeIndexProject {
    QString Name;               // selects the project's index; empty: no project
    QString RootFolder;         // exclusion patterns are relative to it
    QString FileTypes;          // file masks separated by ";" (empty: every file)
    QStringList ExcludeFilters; // patterns relative to RootFolder
    QStringList LibraryPaths;   // the folders whose files are indexed
};

// The program's current project, as the project manager knows it.
class TCurrentProjectSource {
public:
    virtual ~TCurrentProjectSource() = default;
    // False when no project is selected; Project is then left empty.
    virtual bool CurrentProject(TCodeIndexProject& Project) const = 0;
};

// A project source that holds one record, set and cleared by its owner: the tests' stand-in
// for the project manager, and the program's until that exists.
class TFixedProjectSource : public TCurrentProjectSource {
public:
    TFixedProjectSource() = default;
    explicit TFixedProjectSource(const TCodeIndexProject& Project) : FProject(Project) {}
    bool CurrentProject(TCodeIndexProject& Project) const override;
    void SetProject(const TCodeIndexProject& Project);
    void Clear() { SetProject(TCodeIndexProject()); }

private:
    mutable QMutex FLock;
    TCodeIndexProject FProject;
};

// The source the code index asks; none means no project.
void SetCurrentProjectSource(std::shared_ptr<TCurrentProjectSource> Source);
std::shared_ptr<TCurrentProjectSource> CurrentProjectSource();
// The current project's record; false (and an empty record) without one.
bool GetCurrentProject(TCodeIndexProject& Project);
// The current project's name, empty when none.
QString CurrentProjectName();
