#include "remote/sshkeys.h"

#include "remote/tests/support/keyfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SshKeys, ProbeTellsAWrongPassphraseFromOtherFailures) {
    TTestKeys keys;
    if (!keys.Made())
        GTEST_SKIP() << "ssh-keygen is not available";
    const QString notAKey = keys.Folder().filePath(QStringLiteral("notes.txt"));
    QFile file(notAKey);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some text\n");
    file.close();

    struct Row {
        QString Path;
        const char* Passphrase;
        TKeyProbe Want;
    };
    const Row rows[] = {
        {keys.Plain(), "", TKeyProbe::Opened},
        // A passphrase given for a key that needs none does no harm.
        {keys.Plain(), "anything", TKeyProbe::Opened},
        {keys.RsaProtected(), TTestKeys::Passphrase, TKeyProbe::Opened},
        {keys.RsaProtected(), "wrong", TKeyProbe::WrongPassphrase},
        {keys.RsaProtected(), "", TKeyProbe::WrongPassphrase},
        {keys.Ed25519Protected(), TTestKeys::Passphrase, TKeyProbe::Opened},
        {keys.Ed25519Protected(), "wrong", TKeyProbe::WrongPassphrase},
        {keys.PemProtected(), TTestKeys::Passphrase, TKeyProbe::Opened},
        {keys.PemProtected(), "wrong", TKeyProbe::WrongPassphrase},
        // The public half and other files are no private keys, whatever the passphrase.
        {keys.Plain() + QStringLiteral(".pub"), "", TKeyProbe::NotAKey},
        {notAKey, "wrong", TKeyProbe::NotAKey},
        {keys.Folder().filePath(QStringLiteral("missing")), "", TKeyProbe::Missing},
        {keys.Folder().path(), "", TKeyProbe::Missing},
        {QString(), "", TKeyProbe::Missing},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ProbeKeyFile(row.Path, QString::fromUtf8(row.Passphrase)), row.Want)
            << row.Path.toStdString() << " / " << row.Passphrase;
}

TEST(SshKeys, EncryptionIsReadFromTheKeyText) {
    TTestKeys keys;
    if (!keys.Made())
        GTEST_SKIP() << "ssh-keygen is not available";
    auto text = [](const QString& Path) {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_FALSE(KeyTextIsEncrypted(text(keys.Plain())));
    EXPECT_TRUE(KeyTextIsEncrypted(text(keys.RsaProtected())));
    EXPECT_TRUE(KeyTextIsEncrypted(text(keys.Ed25519Protected())));
    EXPECT_TRUE(KeyTextIsEncrypted(text(keys.PemProtected())));
    EXPECT_TRUE(KeyTextIsEncrypted("-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n"));
    // A damaged body is not taken for an encrypted key.
    EXPECT_FALSE(KeyTextIsEncrypted("-----BEGIN OPENSSH PRIVATE KEY-----\n!!!\n"
                                    "-----END OPENSSH PRIVATE KEY-----\n"));
}
