#pragma once
// Remote document names: "FTP::", the site, "\", the remote folder, "|" and the file name
// ("FTP::Shop\/public_html/css|site.css"). A folder reference has an empty file part
// ("FTP::Shop\/public_html|"); a Quick Connect name carries "host:port" as its site.
#include <QString>

// The site: the text after the first five characters up to the first "\"; empty without one.
QString FtpPathSite(const QString& Name);
// The text after the first "\" up to the first "|" after it; empty when either is missing.
QString FtpPathFolder(const QString& Name);
// The text after the first "|"; empty when there is none.
QString FtpPathFile(const QString& Name);
// A name typed for a remote file: not empty and none of / \ : * ? " < > |.
bool IsValidRemoteFileName(const QString& Name);
// The text after the last "/" or "\" (a local or remote path's file name), or the whole text.
QString LastPathPart(const QString& Path);
// "FTP::" + Site + "\" + Folder + "|" + File.
QString MakeRemoteName(const QString& Site, const QString& Folder, const QString& File);
// Whether a document of this name may be read from or written to its site: the file part is one
// plain name (no "/", "..", CR, LF or NUL), the folder empty or absolute and on one line. Names
// come from file lists, the command line and the recent lists, so they are not trusted.
bool IsUsableRemoteDocumentName(const QString& Name);
