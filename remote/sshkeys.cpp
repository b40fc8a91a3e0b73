#include "remote/sshkeys.h"

#include <QFile>
#include <QFileInfo>

#include <libssh/libssh.h>

#include <cstring>

namespace {

// Key files are a few kilobytes; anything much larger is no key and is not read whole.
constexpr qint64 MaxKeyFileBytes = 1 << 20;

// libssh would ask on the terminal for a passphrase it was not given: refuse instead.
int RefuseKeyPrompt(const char*, char*, size_t, int, int, void*) {
    return -1;
}

void WipeSecret(QByteArray& Bytes) {
    if (!Bytes.isEmpty())
        std::memset(Bytes.data(), 0, size_t(Bytes.size()));
    Bytes.clear();
}

// The cipher name of an "openssh-key-v1" body, empty when the text is not one.
QByteArray OpensshCipher(const QByteArray& Text) {
    static const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    static const QByteArray end = "-----END OPENSSH PRIVATE KEY-----";
    const qsizetype from = Text.indexOf(begin);
    if (from < 0)
        return {};
    const qsizetype to = Text.indexOf(end, from);
    if (to < 0)
        return {};
    QByteArray body = Text.mid(from + begin.size(), to - from - begin.size());
    body = QByteArray::fromBase64(body.simplified().replace(' ', ""));
    static const QByteArray magic("openssh-key-v1\0", 15);
    if (!body.startsWith(magic) || body.size() < magic.size() + 4)
        return {};
    const auto* p = reinterpret_cast<const uchar*>(body.constData()) + magic.size();
    const quint32 length = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    if (length > 64 || magic.size() + 4 + qsizetype(length) > body.size())
        return {};
    return body.mid(magic.size() + 4, length);
}

} // namespace

bool KeyTextIsEncrypted(const QByteArray& Text) {
    if (Text.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----"))
        return true;
    if (Text.contains("Proc-Type: 4,ENCRYPTED"))
        return true;
    const QByteArray cipher = OpensshCipher(Text);
    return !cipher.isEmpty() && cipher != "none";
}

TKeyProbe ProbeKeyFile(const QString& Path, const QString& Passphrase) {
    const QFileInfo info(Path);
    if (Path.isEmpty() || !info.exists() || !info.isFile())
        return TKeyProbe::Missing;
    if (info.size() > MaxKeyFileBytes)
        return TKeyProbe::NotAKey;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return TKeyProbe::Missing;
    QByteArray text = file.read(MaxKeyFileBytes);
    file.close();
    const bool encrypted = KeyTextIsEncrypted(text);
    WipeSecret(text);

    QByteArray secret = Passphrase.toUtf8();
    ssh_key key = nullptr;
    const QByteArray name = QFile::encodeName(Path);
    const int rc = ssh_pki_import_privkey_file(name.constData(),
                                               secret.isEmpty() ? nullptr : secret.constData(),
                                               RefuseKeyPrompt, nullptr, &key);
    WipeSecret(secret);
    if (key)
        ssh_key_free(key);
    if (rc == SSH_OK)
        return TKeyProbe::Opened;
    if (rc == SSH_EOF)
        return TKeyProbe::Missing;
    return encrypted ? TKeyProbe::WrongPassphrase : TKeyProbe::NotAKey;
}
