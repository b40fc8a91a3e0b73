#pragma once
// The settings archive (".szip"): a zip archive of the per-user settings folder, made by one
// run of the program and unpacked by another so that a user takes his settings to another
// installation.
#include <QString>

// Writes every regular file of Folder and its sub-folders into the zip archive ArchiveFile,
// with paths relative to Folder ("/" separated). Symbolic links, and the archive itself when it
// lies inside Folder, are left out. An existing archive is replaced only once the new one is
// complete: a failed export keeps it. False with the reason in Error on failure.
bool ExportSettingsArchive(const QString& Folder, const QString& ArchiveFile, QString& Error);

// Unpacks ArchiveFile into Folder (UnpackZipArchive). Unpacked files are readable by their
// owner only: the settings may hold passwords. False with the reason in Error on failure.
bool ImportSettingsArchive(const QString& ArchiveFile, const QString& Folder, QString& Error);

// Unpacks the zip archive ArchiveFile into Folder, made when missing, keeping the stored paths
// and replacing files of the same name; the settings import and the plug-in installation share
// it. Nothing is written when the archive cannot be read or holds an entry that would land
// outside Folder (an absolute path, a ".." step, a drive name), a symbolic link or any other
// entry that is neither a file nor a folder, or when a file of the archive would replace a
// folder or pass through a link of Folder. The entries are unpacked into a temporary folder
// beside Folder first (a hidden one, ".unpack-" and six characters) and only then moved into
// place; a move that fails puts back what had been moved, and a Folder this call made goes
// again. OwnerOnly: the unpacked files are readable by their owner only, else they get the
// process's default permissions. False with the reason in Error on failure.
bool UnpackZipArchive(const QString& ArchiveFile, const QString& Folder, bool OwnerOnly,
                      QString& Error);

// True when an archive entry name stays inside the folder it is unpacked into: relative, no
// ".." step, no drive name. "\" counts as a separator (archives made on other systems).
bool IsSafeArchiveEntryName(const QString& Name);
