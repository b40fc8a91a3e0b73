#pragma once
// The one place where a libcurl result becomes a failure kind of the remote sessions and the
// text the person reads. The worker's error reporting works on the kinds only, so every decision
// about what a library result means for the session (closed, dropped, refused) is made here.

#include "remote/remotesession.h"

#include <QString>

enum class TCurlFamily { Ftp, Sftp };

// What one failed request left behind: the library's result and error buffer, and, for FTP, the
// last reply of the server (code and text without the code).
struct TCurlFailure {
    int CurlCode = 0;
    QString ErrorBuffer;
    int ReplyCode = 0;
    QString ReplyText;
    // The session found that the server took the file and then could not store it: an FTP
    // upload answered with a failure after its data had begun, or an SFTP write the server
    // answered with a failure status while the session was sound. Whatever the library made of
    // the connection afterwards, that is a write failure, not a lost connection.
    bool WriteRefused = false;
};

// The kind a library result stands for in a family.
TRemoteFailureKind RemoteFailureKind(int CurlCode, TCurlFamily Family, const QString& ErrorBuffer);

// The text shown for a failure: the server's reply for a refused FTP command, the fixed texts of
// an aborted or refused SFTP session; a write the server could not store says so, with the
// server's reply (FTP); a lost, refused or unreachable connection says what
// happened in words followed by " Details: " and the library's own description, which is all
// the other failures show.
QString RemoteFailureText(TRemoteFailureKind Kind, TCurlFamily Family, const TCurlFailure& Failure);

// Kind and text together, ready to throw.
ERemote RemoteError(TCurlFamily Family, const TCurlFailure& Failure);

// Whether a refused FTP reply asks for a clear data channel ("fallback to [C]...").
bool IsClearDataFallback(const ERemote& Error);
