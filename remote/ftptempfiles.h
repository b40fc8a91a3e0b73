#pragma once
// The temporary files of remote transfers, in the program's private temporary folder: one
// "lwftpXXXXXX.tmp" per transfer window, batches "lwftpXXXXXX_0.tmp", "..._1.tmp" for the
// browsing windows, and the folder "lw_ftpcompare" holding the copies fetched for a comparison.
// Every name is a file created exclusively when it is handed out, so two windows, or two
// running instances of the program, never share one. Any thread may call these.
#include <QString>
#include <QStringList>

// The full path of a new, empty temporary file; empty when none could be made.
QString NewFtpTempFileName();
// Clears List and fills it with N new, empty files sharing one stem ("lwftpXXXXXX_i.tmp", i from
// 0 to N-1); List stays empty when they could not all be made.
void MakeFtpTempFileNames(QStringList& List, int N);
// Deletes the temporary files this process handed out; those of another instance stay.
void DeleteFtpTempFiles();
// The compare folder, "<temporary folder>/lw_ftpcompare", without a trailing delimiter.
QString FtpCompareFolder();
// Where the compare copy of the project file at RelativePath ("css/a.css" or "css\a.css")
// goes: its sub-folders kept under FtpCompareFolder() and created, so "css/a.css" and "a.css"
// never share a copy. Empty for a path that is empty, absolute or climbs out ("..").
QString FtpCompareFileName(const QString& RelativePath);
