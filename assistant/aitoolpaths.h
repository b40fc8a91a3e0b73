#pragma once
// The names the model gives its file tools, turned into paths on disk, and the rule that keeps
// the tools inside the folder they work in: a path whose real location (symbolic links
// resolved) lies outside the base folder is refused, unless the file is open in the program or
// the user allowed that path.
#include <QString>
#include <QStringList>

#include <functional>

// The folder relative names are resolved against: the current project's root, else the folder
// of the active local document, else empty. A non-empty base folder ends with "/".
QString CurrentToolBaseFolder();
// The base folder of the conversation in progress, fixed when it started: a file the model
// writes opens in a tab of its own, and the names that follow still mean what they meant. A
// conversation that started with no base folder takes the first one there is. Without a
// conversation, CurrentToolBaseFolder.
QString GetToolBaseFolder();
// A conversation starts: its base folder is the current one.
void StartConversationToolBase();
// A stored conversation comes back with the base folder it had (empty: none yet).
void RestoreConversationToolBase(const QString& Folder);
// No conversation is in progress.
void EndConversationToolBase();
// The folder fixed for the conversation in progress; empty while it has none.
QString ConversationToolBase();
// A leading "/" (after "\" became "/").
bool IsAbsolutePath(const QString& Path);
// A name from the model made a path: "\" becomes "/", blanks trimmed, leading "./" removed;
// empty or "." is the base folder; a leading "~" is the home folder; an absolute name stays as it
// is, unless it does not exist but exists below the base folder (a project-relative name written
// with a leading "/"); otherwise base + name (one leading "/" dropped), or empty without a base
// folder.
QString ResolveToolPath(const QString& Path, const QString& Base);
// ResolveToolPath with "/" appended to a non-empty result.
QString ResolveToolFolder(const QString& Path, const QString& Base);

// Empty when the tools may touch FullPath: its real location lies inside Base's real location,
// or the file is open in the program, or the user allowed it; otherwise the text that tells
// the model why not.
QString ToolPathRefusal(const QString& FullPath, const QString& Base);
// Whether a file is open in the program (set by the program; empty: none is).
extern std::function<bool(const QString& FullPath)> OnToolPathOpenInProgram;
// Paths the user allowed outside the base folder this session (their real locations).
extern QStringList AIToolAllowedPaths;
