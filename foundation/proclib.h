#pragma once
// File and path helpers: the program and temporary folders, file-name checks, local and remote
// document names, mask lists and exclusion patterns, the recursive file search used by find in
// files, the code index and the AI tools, links resolved to files and compact path texts.
//
// Local paths use "/" and compare with letter case. A remote document name keeps its own form,
// "FTP::" + site + "\" + remote folder + "|" + file name, and is never taken apart as a local
// path. Masks ("*" and "?") ignore letter case.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

#include <atomic>
#include <functional>

// The masks FindFiles leaves out when asked to skip binary files.
inline constexpr char16_t BinaryFileMasks[] =
    u"*.gif;*.jpg;*.bmp;*.png;*.swf;*.ico;*.exe;*.zip;*.rar;*.pdf;*.psd;*.avi;*.mp4;*.mp3;*.mkv";

// Folders and names

// The running program's folder, ending with "/".
QString GetExeDir();
// The program's private temporary folder (GetTempDir) followed by Name. Name must be one plain
// file name: an empty one, ".", ".." or one holding "/" gives an empty path.
QString TempPathFile(const QString& Name);
// True when Name is not empty and holds none of / \ : * ? " < > |.
bool IsValidFileName(const QString& Name);
// Name with each of / \ : * ? " < > | replaced by "_".
QString SanitizeFileName(const QString& Name);
// "1023 bytes", "1.00 kb", "10.00 mb".
QString FormatFileSize(qint64 Size);
QString BackslashToSlash(const QString& Text);
QString SlashToBackslash(const QString& Text);
// Removes one trailing "/".
QString ExcludeTrailingSlash(const QString& Text);
// Appends "/" unless Text already ends with one (an empty text gives "/").
QString IncludeTrailingSlash(const QString& Text);
// Trimmed; an absolute path has "." and ".." resolved (a trailing "/" is kept).
QString NormalizeLocalPath(const QString& Path);
// Splits a command line into the program and its parameters (which keep their leading blank).
// Params is left as it was when the line has no split point.
void SplitCommandLine(const QString& CommandLine, QString& Program, QString& Params);
// Equal after removing one trailing delimiter from each; letter case counts.
bool SamePath(const QString& A, const QString& B);
// Path relative to Base when it lies inside it, empty when it is Base itself, else Path.
QString RemoveBasePath(const QString& Base, const QString& Path);
// False for a path beginning with "//" or a remote name; else whether the file exists.
bool IsLocalFileExisting(const QString& Path);
// Strings gets the names, without extension, of the entries of Folder (ending with "/") that
// match Mask, in the order the file system lists them ("." and ".." left out).
void ListFileNames(QStringList& Strings, const QString& Folder, const QString& Mask);

// Remote names

// Path begins with "FTP::", letter case ignored.
bool IsFtpPath(const QString& Path);
// The remote file name after the first "|" (empty without one), or a local path's file name.
QString ExtractFileNameEx(const QString& Path);
// "FTP::" + the remote file name (the whole name when that is empty), or the file name.
QString DisplayFileName(const QString& Path);

// Links in documents

// A link holding ":" is returned unchanged; otherwise it is resolved against the document's
// folder (a leading "/" counts from that folder too). Empty when the document has no folder.
QString ResolveLinkPath(const QString& DocPath, const QString& Link);
// For a remote document a remote name in the same site; for a local one the link resolved
// against the document's folder. Empty when a local document has no folder.
QString ResolveLinkPathEx(const QString& DocPath, const QString& Link);
// Target relative to the document's folder (Target itself when the document has no folder).
QString RelativeUrlPath(const QString& DocPath, const QString& Target);

// Masks and patterns

// A ";"-separated mask list prepared once for a search over many names: each mask trimmed, an
// empty one left out, "*" and "*.*" taking every name (also one without a dot).
struct TPreparedMask {
    QString Exact;
    QString Lower;
    bool All = false;
    bool Suffix = false; // a "*" and then no wildcard: Lower without its "*" ends the name
};
std::vector<TPreparedMask> PrepareMasks(const QString& MaskList);
// Name (LowerName: the same lower-cased) matches one of Masks, or is one of them as written.
bool MatchesPrepared(const QString& Name, const QString& LowerName,
                     const std::vector<TPreparedMask>& Masks);
// The file-mask test: "*" any run, "?" any one character, letter case ignored.
bool MatchesMask(const QString& Name, const QString& Mask);
// FileName's name part against a ";" list of masks: a mask matches by the mask test, by exact
// equality, or, with AllowAll, by being "*.*".
bool MatchesMaskList(const QString& FileName, const QString& MaskList, bool AllowAll);
// True when Path lies under Base + a pattern's folder part and its name matches the pattern's
// mask. Patterns may use "/" or "\" between folders.
bool IsInFolders(const QString& Path, const QStringList& Patterns, const QString& Base);
// True when a pattern of the form folder + "/*.*" hides the folder Path.
bool IsInFolderMasks(const QString& Path, const QStringList& Patterns, const QString& Base);
// Deletes from Strings every path that IsInFolders would report.
void RemoveExcludedPaths(QStringList& Strings, const QStringList& Patterns, const QString& Base);

// Search

// Called every 100 directory entries on the searching thread; it may set the abort flag.
using TFindFilesCallback = std::function<void(std::atomic<bool>& Abort)>;

// Collects the regular files of Folder (and its sub-folders when Recursive) whose names match
// one of the ";"-separated masks of MaskList ("*" when empty; "*" and "*.*" take every file,
// names without a dot too) as Folder + "/" + name. Result is
// replaced by them, ordered without regard to letter case, each once. With SkipBinary the
// BinaryFileMasks are left out; every file left out by them or matching no mask adds 1 to
// Skipped. With a valid ModifiedAfter only files written later than it are taken.
// Safe to run on any thread: it never touches the event loop, and it stops soon after Abort
// becomes true (Result then holds what was found so far). Symbolic links are followed while
// they lead to a place inside Folder; links leading out of it are passed over unless
// FollowLinksOut. No folder is entered twice.
void FindFiles(const QString& Folder, const QString& MaskList, bool Recursive,
               std::atomic<bool>& Abort, QStringList& Result, bool SkipBinary, int& Skipped,
               const QDateTime& ModifiedAfter = QDateTime(),
               const TFindFilesCallback& Callback = nullptr, bool FollowLinksOut = false);

// Display

// A short display text of a "/"-, "|"- and "\"-separated path, escaped for a "|" list.
QString ShortenPathText(const QString& Path);
// The paths, without Prefix, as an indented tree: folders once each, a folder's files before
// its sub-folders, 4 blanks per level, every line ending in CR LF.
QString BuildFolderTreeText(const QStringList& Paths, const QString& Prefix);
// Path comparisons BuildFolderTreeText has made on this thread so far: the work it cost.
qint64 FolderTreeComparisons();
