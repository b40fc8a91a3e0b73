#pragma once
// Turns the folder listings servers send into entries. This is the small Unix-only reader the
// sessions are built against; the full reader (DOS lines, MLSD facts, every date form) replaces
// it with the same three functions.

#include "remote/remotetypes.h"

#include <QByteArray>

// LIST output, Unix or DOS form, detected per line.
TRemoteFileList ParseListing(const QByteArray& Bytes);
// MLSD output.
TRemoteFileList ParseMlsd(const QByteArray& Bytes);
// libcurl's SFTP folder listing: the server's long names, "name -> target" for links.
TRemoteFileList ParseSftpListing(const QByteArray& Bytes);
