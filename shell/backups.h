#pragma once
// The backup copy a document window makes of its file before a save replaces it ("Backups",
// "BackupDir"), and the deletion of a file into the desktop's trash. The copy is made before the
// file changes, so that it always holds what was on disk; a copy that cannot be made stops the save
// rather than letting it go on without one.
#include <QString>

// Where the backup of FileName goes: under BackupDir, when that names an existing folder, at
// BackupDir + the file's sub-path (GetBackupSubPath) + its name; otherwise (and when that place
// would be the file itself) beside the file as FileName + ".bak".
QString BackupTargetName(const QString& FileName, const QString& BackupDir);

// With "Backups" on and FileName an existing file: copies it to BackupTargetName, making the
// missing folders and replacing an older copy atomically; the copy gets the file's permissions.
// True when no copy was asked for or it was made; false with the reason in Error otherwise.
bool BackupFile(const QString& FileName, QString& Error);

// Moves FileName into the user's trash of the desktop ($XDG_DATA_HOME/Trash), from where the
// user can bring it back; a later file of the same name gets " (2)" and so on. False when the
// file does not exist or could not be moved (a file on another file system than the trash
// stays where it is).
bool DeleteFileToRecycleBin(const QString& FileName);
