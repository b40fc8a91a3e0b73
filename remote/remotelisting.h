#pragma once
// Turns the folder listings servers send into entries: the Unix "ls -l" lines most FTP servers
// and SFTP long names use, the DOS lines of Windows servers, and the machine listing (MLSD) with
// its facts. Every parser drops "." and "..", keeps names exactly as sent (blanks included),
// and marks symbolic links, so that a tree walk never enters one.

#include "remote/remotetypes.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

// One line of a LIST reply in the Unix form, for example
// "drwxr-xr-x  2 web  users  4096 Mar  1 12:30 public html" or
// "lrwxrwxrwx  1 web  users    11 Mar  1  2023 current -> releases/7".
// Today decides the year of a date listed with a time instead of a year: a date that would lie
// more than a day after Today belongs to the year before. Nothing for lines that are no entry
// ("total 12", blank lines, "." and ".."). SFTP long names have this form too. Names are kept
// as the server sent them, also ones no folder may hold ("../x", "a/b"): whoever joins a name to
// a path checks it first.
std::optional<TRemoteFileItem> ParseUnixListLine(const QString& Line, const QDate& Today);

// One line of a LIST reply in the DOS form: "03-01-23  12:30PM  <DIR>  docs" or
// "2023-03-01  14:05  1234 index.php".
std::optional<TRemoteFileItem> ParseDosListLine(const QString& Line);

// One line of an MLSD reply: "type=file;size=12;modify=20230301123000;UNIX.mode=0644; a b.php".
// Entries of the kinds "cdir" and "pdir" are the folder itself and its parent and give nothing.
std::optional<TRemoteFileItem> ParseMlsdLine(const QString& Line);

// A whole LIST reply (UTF-8, CR LF or LF line ends); each line is read in the form it shows.
TRemoteFileList ParseListing(const QByteArray& Reply, const QDate& Today);
// A whole MLSD reply.
TRemoteFileList ParseMlsdListing(const QByteArray& Reply);

// Owner and group from an SFTP long name when the attributes carry none: the text is cut at
// blanks; with more than three pieces, the owner is the third and the group the fourth when the
// second is a link count, else the second and the third. Both empty when nothing fits.
void SftpOwnerAndGroup(const QString& LongName, QString& Owner, QString& Group);
