#pragma once
// Who the server is. SSH: our own known-hosts file (kept 0600, one "[host]:port type key" line
// per server) that libcurl checks every connection against; an unknown key is asked about once
// and remembered on yes, a changed key is refused with both fingerprints unless the person,
// shown both, replaces the remembered one on purpose. TLS: the system's certificate authorities
// with the host name checked, TLS 1.2; a certificate they refuse is shown to the person once
// and, accepted, pinned for the site by its SHA-256, after which exactly that certificate is
// accepted for it; another one (a renewal, or an attacker's) is refused the same way unless the
// person, shown both, replaces the pin.

#include "remote/remotesession.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <curl/curl.h>

#include <functional>

// ---- SSH host keys

// The name a server has in the file: "host" on port 22, "[host]:port" on any other.
QString KnownHostName(const QString& Host, int Port);
// The algorithm name at the start of a key blob ("ssh-ed25519"); empty when the blob is damaged.
QString SshKeyTypeName(const QByteArray& Blob);
// "SHA256:" and the unpadded base64 of the blob's SHA-256, as ssh-keygen prints it.
QString SshKeyFingerprint(const QByteArray& Blob);

struct TKnownHostEntry {
    QString Name; // "host" or "[host]:port"
    QString KeyType;
    QByteArray Blob;
};
// The entries of the file; lines that are comments, hashed names or damaged are skipped.
QList<TKnownHostEntry> ParseKnownHosts(const QByteArray& Bytes);
// The file made (empty) when missing and its mode set to 0600. False with Error on a failure.
bool PrepareKnownHostsFile(const QString& File, QString& Error);
// Adds the server's key as a line of its own, written atomically and kept 0600.
bool RememberHostKey(const QString& File, const QString& Host, int Port, const QByteArray& Blob,
                     QString& Error);
// Puts the server's new key where the entry of its old key was (a line naming other servers too
// keeps them, with the old key); appended when no entry holds the old key. Atomic, kept 0600.
bool ReplaceHostKey(const QString& File, const QString& Host, int Port, const QByteArray& OldBlob,
                    const QByteArray& Blob, QString& Error);

// What the key callback saw during one connect.
struct THostKeyCheck {
    QString Host;
    int Port = 0;
    QString KnownHostsFile;
    std::function<bool(const THostKeyQuestion&)> AskHostKey;
    // A key other than the remembered one; unset, it is refused without a question.
    std::function<bool(const THostKeyQuestion&)> AskHostKeyChange;
    // Filled by the callback.
    QString Fingerprint;
    QString OldFingerprint;
    bool Changed = false;
    bool Refused = false;
    // The person accepted an unknown key, or replaced a changed one, and it was written to the
    // file: connect again.
    bool Remembered = false;
    bool Replaced = false;
    QString WriteError;
};
// The CURLOPT_SSH_KEYFUNCTION of the SFTP session; clientp is a THostKeyCheck.
int HostKeyCallback(CURL* Easy, const curl_khkey* KnownKey, const curl_khkey* FoundKey,
                    curl_khmatch Match, void* Check);

// ---- TLS certificates

// "AB:CD:..." upper-case hex of 32 bytes.
QString ColonHex(const QByteArray& Digest);

// What the person is shown of a certificate.
struct TCertificateDetails {
    QString Sha256; // "AB:CD:..."; empty when the certificate could not be read
    QString Subject;
    QString Issuer;
    QDateTime ValidFrom, ValidTo; // UTC
    QByteArray Der;
};
// The details of a certificate in DER form, as kept with a site.
TCertificateDetails DescribeCertificate(const QByteArray& Der);

// What the verify hook saw during one handshake, and the pin it holds the server to.
struct TCertificateCheck {
    QString Pin; // "AB:CD:..."; empty: the system's verdict stands
    // Filled by the hook: the server's own certificate and the first complaint about the chain.
    QString LeafSha256;
    QString Subject;
    QString Issuer;
    QDateTime ValidFrom, ValidTo;
    QByteArray LeafDer;
    QString Reason;
    bool PinMismatch = false;
    void Clear() {
        LeafSha256.clear();
        Subject.clear();
        Issuer.clear();
        ValidFrom = ValidTo = QDateTime();
        LeafDer.clear();
        Reason.clear();
        PinMismatch = false;
    }
};
// The CURLOPT_SSL_CTX_FUNCTION: installs the verify hook on each new TLS context; the pointer
// is a TCertificateCheck.
CURLcode SslContextCallback(CURL* Easy, void* SslContext, void* Check);
// The TLS options of a session for its check: TLS 1.2 (see the .cpp for why not 1.3); with a pin
// the system's verdict is replaced by the exact comparison the hook makes, without it peer and host
// are verified.
void ApplyTlsOptions(CURL* Easy, TCertificateCheck& Check);
