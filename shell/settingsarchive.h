#pragma once
// The settings archive (".szip"): a zip archive of the per-user settings folder, made by one
// run of the program and unpacked by another so that a user takes his settings to another
// installation.
#include <QByteArray>
#include <QString>

// Writes every regular file of Folder and its sub-folders into the zip archive ArchiveFile,
// with paths relative to Folder ("/" separated). Symbolic links, and the archive itself when it
// lies inside Folder, are left out. An existing archive is replaced only once the new one is
// complete: a failed export keeps it. False with the reason in Error on failure.
bool ExportSettingsArchive(const QString& Folder, const QString& ArchiveFile, QString& Error);

// The most an archive is unpacked to: past either figure it is refused before one byte is
// written (a small archive can hold gigabytes of zeros or a hundred thousand empty files).
struct TArchiveLimits {
    qint64 MaxEntries = 20000;
    qint64 MaxBytes = qint64(256) << 20;
};

// What an archive's directory says it holds: its entries (folders included) and their summed
// unpacked size.
struct TArchiveContent {
    qint64 Entries = 0;
    quint64 Bytes = 0;
};

// The checks UnpackZipArchive makes before it writes: the archive can be read, every entry
// stays inside the folder and is a file or a folder, and the entries and their summed size are
// within Limits (the message then names the archive's two figures and the limits). Content gets
// the figures whenever the archive's directory could be read. False with the reason in Error.
bool CheckZipArchive(const QString& ArchiveFile, TArchiveContent& Content, QString& Error,
                     const TArchiveLimits& Limits = {});

// The bytes of the archive's file entry Name (a "/" separated path; of a name given twice the
// later entry, as unpacking leaves it), read without writing anything. False with an empty
// Error when there is no such entry; false with the reason when it cannot be read or holds more
// than MaxBytes.
bool ReadZipArchiveEntry(const QString& ArchiveFile, const QString& Name, qint64 MaxBytes,
                         QByteArray& Bytes, QString& Error);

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
// again. An archive past Limits (CheckZipArchive) is refused before anything is written, and an
// entry that inflates past the size the archive states for it fails the whole unpacking: the
// directory's sizes are not taken on trust. OwnerOnly: the unpacked files are readable by their
// owner only, else they get the process's default permissions. False with the reason in Error
// on failure. Touches no widget: it may run on a worker thread.
bool UnpackZipArchive(const QString& ArchiveFile, const QString& Folder, bool OwnerOnly,
                      QString& Error, const TArchiveLimits& Limits = {});

// True when an archive entry name stays inside the folder it is unpacked into: relative, no
// ".." step, no drive name. "\" counts as a separator (archives made on other systems).
bool IsSafeArchiveEntryName(const QString& Name);
