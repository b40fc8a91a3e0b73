/*
 * Decides whether a server is the one it claims to be, by its host key for SSH and by its
 * certificate for TLS. For SSH, libcurl calls HostKeyCallback, which puts a question to the person
 * and, on yes, writes the known-hosts file through RememberHostKey or ReplaceHostKey; both take
 * the same mutex and write the same line format. For TLS, ApplyTlsOptions registers
 * SslContextCallback, which attaches the caller's check to the TLS context, where VerifyHook finds
 * it during the handshake. Both hooks report back through fields of the check structures, so these
 * must outlive the transfers that use them.
 */
#include "remote/hostchecks.h"

#include "foundation/myunicode.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <mutex>

// A port of zero or below counts as unset and shares the bare form with 22; port 2222 on "host"
// gives "[host]:2222". ReplaceHostKey looks entries up by this exact text, so a change of form
// would orphan the lines already written.
QString KnownHostName(const QString& Host, int Port) {
    if (Port == 22 || Port <= 0)
        return Host;
    return QStringLiteral("[%1]:%2").arg(Host).arg(Port);
}

QString SshKeyTypeName(const QByteArray& Blob) {
    if (Blob.size() < 4)
        return QString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(Blob.constData());
    const quint32 length = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) |
                           (quint32(bytes[2]) << 8) | quint32(bytes[3]);
    // The blob begins with a big-endian 32-bit length and then the name: 00 00 00 0B is 11, the
    // size of "ssh-ed25519". The subtraction cannot go below zero because shorter blobs were
    // turned away above.
    if (length == 0 || length > 64 || length > quint32(Blob.size() - 4))
        return QString();
    return QString::fromLatin1(Blob.mid(4, static_cast<qsizetype>(length)));
}

QString SshKeyFingerprint(const QByteArray& Blob) {
    const QByteArray digest = QCryptographicHash::hash(Blob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

QList<TKnownHostEntry> ParseKnownHosts(const QByteArray& Bytes) {
    QList<TKnownHostEntry> entries;
    for (const QByteArray& raw : Bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Lines with '@' carry a marker such as @revoked in front of the names, so their fields
        // are shifted; those with '|' hold hashes instead of names.
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('@') || line.startsWith('|'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray blob = QByteArray::fromBase64(fields[2]);
        const QString type = QString::fromLatin1(fields[1]);
        // The type stands twice on a line, as its second field and inside the blob. An entry
        // counts only when both agree, which also drops blobs that are too short to hold a type.
        if (blob.isEmpty() || SshKeyTypeName(blob) != type)
            continue;
        // A line "a,b type key" becomes two entries with the same type and blob; an empty name
        // left by a stray comma is dropped.
        for (const QByteArray& name : fields[0].split(','))
            if (!name.isEmpty())
                entries.append({QString::fromUtf8(name), type, blob});
    }
    return entries;
}

bool PrepareKnownHostsFile(const QString& File, QString& Error) {
    if (File.isEmpty()) {
        Error = QStringLiteral("No file for the known SSH host keys.");
        return false;
    }
    if (!QFileInfo::exists(File)) {
        if (!WriteFileAtomic(File, QByteArray(), true, Error))
            return false;
    }
    // Runs for a file that was already there as well, since its mode may be wider than owner-only.
    if (::chmod(QFile::encodeName(File).constData(), 0600) != 0) {
        Error = QStringLiteral("Cannot protect %1.").arg(File);
        return false;
    }
    return true;
}

namespace {

// Two workers accepting keys at the same moment would each write the file they read, and one
// key would be lost.
std::mutex KnownHostsWriting;

// A missing file is a success that leaves Bytes untouched, so the first key ever accepted can
// create the file. Callers pass an empty array.
bool ReadKnownHosts(const QString& File, QByteArray& Bytes, QString& Error) {
    QFile file(File);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("Cannot read %1.").arg(File);
        return false;
    }
    Bytes = file.readAll();
    return true;
}

// The file's line for the key, or empty with Error when the key is damaged.
QByteArray KnownHostLine(const QString& Host, int Port, const QByteArray& Blob, QString& Error) {
    // The type is read from the blob itself, so that the two agree when ParseKnownHosts compares
    // them. The line comes back without a line feed, which the callers add.
    const QString type = SshKeyTypeName(Blob);
    if (type.isEmpty()) {
        Error = QStringLiteral("The server's host key is damaged.");
        return QByteArray();
    }
    return KnownHostName(Host, Port).toUtf8() + ' ' + type.toLatin1() + ' ' + Blob.toBase64();
}

} // namespace

bool RememberHostKey(const QString& File, const QString& Host, int Port, const QByteArray& Blob,
                     QString& Error) {
    // Held from the read to the end of the write: locking the write alone would still let a second
    // worker start from old contents.
    const std::lock_guard<std::mutex> lock(KnownHostsWriting);
    QByteArray bytes;
    if (!ReadKnownHosts(File, bytes, Error))
        return false;
    const QByteArray line = KnownHostLine(Host, Port, Blob, Error);
    if (line.isEmpty())
        return false;
    // Without this, a file whose last line lacks its line feed would get the new entry glued to
    // that line, spoiling both.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    bytes += line + '\n';
    return WriteFileAtomic(File, bytes, true, Error);
}

// Rebuilds the file line by line, copying unrelated lines unchanged. An entry matches only when it
// holds both the server's name and the old key. For server "a", the line "a,b type OLD" becomes "b
// type OLD" followed by the new line for "a".
bool ReplaceHostKey(const QString& File, const QString& Host, int Port, const QByteArray& OldBlob,
                    const QByteArray& Blob, QString& Error) {
    const std::lock_guard<std::mutex> lock(KnownHostsWriting);
    QByteArray bytes;
    if (!ReadKnownHosts(File, bytes, Error))
        return false;
    const QByteArray line = KnownHostLine(Host, Port, Blob, Error);
    if (line.isEmpty())
        return false;
    const QByteArray name = KnownHostName(Host, Port).toUtf8();
    QList<QByteArray> lines = bytes.split('\n');
    // Splitting "x\n" gives "x" and an empty piece. Dropping that piece keeps each rewrite from
    // adding a blank line, and lets an empty file start with the new entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QByteArray> out;
    bool placed = false;
    for (const QByteArray& raw : std::as_const(lines)) {
        const QByteArray trimmed = raw.trimmed();
        QList<QByteArray> fields = trimmed.simplified().split(' ');
        // Names stay empty for comments, markers, hashed lines and lines with fewer than three
        // fields. The test below then stops at its first half, so fields[2] is not read where it
        // does not exist.
        QList<QByteArray> names = fields.size() >= 3 && !trimmed.startsWith('#') &&
                                          !trimmed.startsWith('@') && !trimmed.startsWith('|')
                                      ? fields[0].split(',')
                                      : QList<QByteArray>();
        if (!names.contains(name) || QByteArray::fromBase64(fields[2]) != OldBlob) {
            out << raw;
            continue;
        }
        names.removeAll(name);
        if (!names.isEmpty()) {
            fields[0] = names.join(',');
            out << fields.join(' ');
        }
        // The new key is written once, at the first match. Further lines with the same name and
        // old key only lose the name, or vanish if it was their only one.
        if (!placed)
            out << line;
        placed = true;
    }
    if (!placed)
        out << line;
    return WriteFileAtomic(File, out.join('\n') + '\n', true, Error);
}

// Only a key that matches the remembered one is let through. Every other path rejects this
// connect, even after a yes, so the caller has to look at Remembered to know that a second connect
// is worthwhile.
int HostKeyCallback(CURL*, const curl_khkey* KnownKey, const curl_khkey* FoundKey,
                    curl_khmatch Match, void* Data) {
    auto* check = static_cast<THostKeyCheck*>(Data);
    if (!check || !FoundKey || !FoundKey->key)
        return CURLKHSTAT_REJECT;
    // libcurl gives the key as raw bytes when len is set, and as zero-terminated base64 text when
    // len is zero. Both are brought to raw bytes, because the fingerprint and the file line are
    // made from those.
    const QByteArray blob = FoundKey->len
                                ? QByteArray(FoundKey->key, static_cast<qsizetype>(FoundKey->len))
                                : QByteArray::fromBase64(QByteArray(FoundKey->key));
    check->Fingerprint = SshKeyFingerprint(blob);
    if (Match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    if (Match == CURLKHMATCH_MISMATCH) {
        // A changed key may be an attacker's: refused unless the person, shown both keys,
        // replaces the remembered one on purpose.
        QByteArray known;
        if (KnownKey && KnownKey->key) {
            known = KnownKey->len ? QByteArray(KnownKey->key, static_cast<qsizetype>(KnownKey->len))
                                  : QByteArray::fromBase64(QByteArray(KnownKey->key));
            check->OldFingerprint = SshKeyFingerprint(known);
        }
        check->Changed = true;
        // Set before the question and left set even when the replacement succeeds, so a caller
        // must look at Replaced or Remembered before treating Refused as final.
        check->Refused = true;
        // Without the old key there is nothing to compare for the person, and ReplaceHostKey could
        // not find the entry to change.
        if (known.isEmpty() || !check->AskHostKeyChange)
            return CURLKHSTAT_REJECT;
        THostKeyQuestion question;
        question.Host = check->Host;
        question.Port = check->Port;
        question.KeyType = SshKeyTypeName(blob);
        question.Sha256 = check->Fingerprint;
        question.OldKeyType = SshKeyTypeName(known);
        question.OldSha256 = check->OldFingerprint;
        if (!check->AskHostKeyChange(question))
            return CURLKHSTAT_REJECT;
        if (!ReplaceHostKey(check->KnownHostsFile, check->Host, check->Port, known, blob,
                            check->WriteError))
            return CURLKHSTAT_REJECT;
        // As for a new key: the next connect finds the replaced one in the file.
        check->Replaced = true;
        check->Remembered = true;
        return CURLKHSTAT_REJECT;
    }
    THostKeyQuestion question;
    question.Host = check->Host;
    question.Port = check->Port;
    question.KeyType = SshKeyTypeName(blob);
    question.Sha256 = check->Fingerprint;
    // An unset AskHostKey counts as a no.
    if (!check->AskHostKey || !check->AskHostKey(question)) {
        check->Refused = true;
        return CURLKHSTAT_REJECT;
    }
    if (!RememberHostKey(check->KnownHostsFile, check->Host, check->Port, blob,
                         check->WriteError)) {
        // Reached after a yes whose key could not be stored. Remembered stays false, so the caller
        // is not told to connect again.
        check->Refused = true;
        return CURLKHSTAT_REJECT;
    }
    // The answer may have taken longer than the connect time-out allows; a new connect finds the
    // key in the file instead of failing on the clock.
    check->Remembered = true;
    return CURLKHSTAT_REJECT;
}

// The bytes 0A FF become "0A:FF". VerifyHook compares pins with this form, ignoring case but not
// the colons.
QString ColonHex(const QByteArray& Digest) {
    return QString::fromLatin1(Digest.toHex(':').toUpper());
}

namespace {

// OpenSSL hands out a new slot number on each request, so it is asked for once per process.
// Otherwise VerifyHook would look in a different slot from the one SslContextCallback filled.
int CheckIndex() {
    static int index = -1;
    static std::once_flag once;
    std::call_once(once,
                   [] { index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
    return index;
}

QString NameText(const X509_NAME* Name) {
    if (!Name)
        return QString();
    char buffer[512];
    X509_NAME_oneline(Name, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

QDateTime TimeOf(const ASN1_TIME* Time) {
    struct tm parts {};
    // ASN1_TIME_to_tm takes a null time to mean the current one, so null is turned away first and
    // gives an invalid date.
    if (!Time || ASN1_TIME_to_tm(Time, &parts) != 1)
        return QDateTime();
    // tm_year counts from 1900 and tm_mon from 0: 125 and 0 mean January 2025.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

TCertificateDetails Describe(X509* Certificate) {
    TCertificateDetails details;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // On failure all fields stay empty, and callers recognise that by the empty Sha256.
    if (!Certificate || X509_digest(Certificate, EVP_sha256(), digest, &length) != 1)
        return details;
    details.Sha256 =
        ColonHex(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)));
    details.Subject = NameText(X509_get_subject_name(Certificate));
    details.Issuer = NameText(X509_get_issuer_name(Certificate));
    details.ValidFrom = TimeOf(X509_get0_notBefore(Certificate));
    details.ValidTo = TimeOf(X509_get0_notAfter(Certificate));
    // With a null pointer, i2d_X509 allocates the buffer itself. QByteArray takes a copy, so the
    // buffer is freed here in every case; OPENSSL_free accepts null.
    unsigned char* der = nullptr;
    const int size = i2d_X509(Certificate, &der);
    if (size > 0)
        details.Der = QByteArray(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return details;
}

// OpenSSL may call this several times in one handshake, for different certificates of the chain
// and for each complaint. Returning 1 goes on, 0 stops the verification. The fields describing the
// leaf and the first complaint are therefore filled only while still empty, which is why a check
// needs Clear before it is used for another handshake.
int VerifyHook(int PreverifyOk, X509_STORE_CTX* Store) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(Store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    SSL_CTX* context = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    auto* check = context
                      ? static_cast<TCertificateCheck*>(SSL_CTX_get_ex_data(context, CheckIndex()))
                      : nullptr;
    if (!check)
        return PreverifyOk;
    // This is the server's own certificate whichever one of the chain the call is about, so the
    // pin is compared with the leaf each time.
    const TCertificateDetails leaf = Describe(X509_STORE_CTX_get0_cert(Store));
    const QString& leafSha = leaf.Sha256;
    if (!leafSha.isEmpty() && check->LeafSha256.isEmpty()) {
        check->LeafSha256 = leafSha;
        check->Subject = leaf.Subject;
        check->Issuer = leaf.Issuer;
        check->ValidFrom = leaf.ValidFrom;
        check->ValidTo = leaf.ValidTo;
        check->LeafDer = leaf.Der;
    }
    if (!PreverifyOk && check->Reason.isEmpty())
        check->Reason =
            QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(Store)));
    if (!check->Pin.isEmpty()) {
        // The person accepted exactly this certificate for the site: nothing else passes, and
        // the system's complaints about it are answered by that acceptance.
        if (!leafSha.isEmpty() && leafSha.compare(check->Pin, Qt::CaseInsensitive) == 0) {
            // Returning 1 alone would let the handshake go on but leave the earlier error standing
            // as the verification result.
            X509_STORE_CTX_set_error(Store, X509_V_OK);
            return 1;
        }
        check->PinMismatch = true;
        return 0;
    }
    return PreverifyOk;
}

} // namespace

TCertificateDetails DescribeCertificate(const QByteArray& Der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(Der.constData());
    // d2i_X509 moves the pointer it is given, hence the separate variable. It returns null for
    // bytes it cannot parse, which both Describe and X509_free accept.
    X509* certificate = Der.isEmpty() ? nullptr : d2i_X509(nullptr, &bytes, long(Der.size()));
    TCertificateDetails details = Describe(certificate);
    X509_free(certificate);
    return details;
}

CURLcode SslContextCallback(CURL*, void* SslContext, void* Check) {
    auto* context = static_cast<SSL_CTX*>(SslContext);
    SSL_CTX_set_ex_data(context, CheckIndex(), Check);
    // Needed with a pin too, although ApplyTlsOptions then turns libcurl's own check off: on a
    // client, a 0 from the hook ends the handshake only in SSL_VERIFY_PEER mode. libcurl runs this
    // callback after applying its own options, so this setting stands.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &VerifyHook);
    return CURLE_OK;
}

void ApplyTlsOptions(CURL* Easy, TCertificateCheck& Check) {
    // TLS 1.2 exactly. An FTPS data connection must resume the TLS session of the control
    // connection (servers commonly insist, "522 session reuse required"); under TLS 1.3 the
    // session tickets arrive after the handshake and libcurl now and then offers one the server
    // does not take, failing a transfer at random. TLS 1.2 session ids resume every time.
    curl_easy_setopt(Easy, CURLOPT_SSLVERSION,
                     long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(Easy, CURLOPT_SSL_CTX_FUNCTION, &SslContextCallback);
    curl_easy_setopt(Easy, CURLOPT_SSL_CTX_DATA, &Check);
    const bool pinned = !Check.Pin.isEmpty();
    // An accepted certificate may be self-signed or carry another host name, so with a pin
    // libcurl's two checks would refuse it before the comparison counted. Without one, 2 demands
    // that the name matches.
    curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, pinned ? 0L : 1L);
    curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L);
}
