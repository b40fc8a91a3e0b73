// The secret store with a Secret Service: a keyring started by the test on a bus of its own
// (gnome-keyring-daemon, unlocked with a password on standard input). What the settings file
// holds afterwards is read as bytes, and what the keyring holds is read back with its own
// command-line client, as another program would.
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "foundation/stringsu.h"
#include "tests/support/privatekeyring.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Key =
    QStringLiteral("\\Software\\Quillmere Works\\Common\\BuiltInFtp\\Connections\\srv");

// One keyring for the whole program: this process's shared bus connection stays with it.
TPrivateKeyring& Keyring() {
    static TPrivateKeyring keyring;
    return keyring;
}

class SecretStoreWithKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Keyring().Reason().isEmpty())
            GTEST_SKIP() << Keyring().Reason().toStdString();
        Keyring().Use();
        RecheckSecretPlace();
        ASSERT_TRUE(Dir.isValid());
        RegistryFileName = Dir.filePath(QStringLiteral("registry.dat"));
        SettingsFileFolder = Dir.path() + u'/';
        File = QFileInfo(RegistryFileName).absoluteFilePath();
    }
    void TearDown() override {
        RegistryFileName.clear();
        SettingsFileFolder.clear();
    }
    QByteArray FileBytes(const QString& Name) const {
        QFile file(Name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The keyring's entry of value Name, read by secret-tool; false when it has none.
    bool InKeyring(const QString& SettingsFile, const QString& Name, QByteArray& Secret) const {
        return Keyring().Lookup({QStringLiteral("settings"), SettingsFile, QStringLiteral("key"),
                                 Key, QStringLiteral("value"), Name},
                                Secret);
    }
    void Write(const QString& Name, const QString& Secret, bool UseFile = false) {
        TRegistryAPI reg(UseFile);
        ASSERT_TRUE(reg.OpenKey(Key, true));
        WriteSecret(reg, Key, Name, Secret, QStringLiteral("Corvel PHP test"));
        ASSERT_TRUE(reg.Save());
    }
    QString Read(const QString& Name, bool UseFile = false) {
        TRegistryAPI reg(UseFile);
        EXPECT_TRUE(reg.OpenKey(Key, false));
        return ReadSecret(reg, Key, Name);
    }
    QTemporaryDir Dir;
    QString File;
};

} // namespace

// Kept in the keyring: the file holds the marker and neither the password nor its scramble;
// the keyring's own client finds it; it reads back.
TEST_F(SecretStoreWithKeyring, KeptInTheKeyringWithAMarkerInTheFile) {
    ASSERT_EQ(SecretPlace(), TSecretPlace::SecretService);
    const QString password = QStringLiteral("s3cret p\u00e4ss=;|");
    Write(QStringLiteral("Password"), password);
    const QByteArray bytes = FileBytes(RegistryFileName);
    EXPECT_TRUE(bytes.contains("PasswordStore=SecretService")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("s3cret")) << bytes.constData();
    EXPECT_FALSE(bytes.contains(ScrambleText(QStringLiteral("s3cret")).toUtf8()));
    QByteArray found;
    ASSERT_TRUE(InKeyring(File, QStringLiteral("Password"), found));
    EXPECT_EQ(QString::fromUtf8(found), password);
    EXPECT_EQ(Read(QStringLiteral("Password")), password);
}

// A value an older version wrote (scrambled in the file) reads, and the next save moves it into
// the keyring: the file no longer holds it.
TEST_F(SecretStoreWithKeyring, AnOldScrambledValueReadsAndMovesOnTheNextSave) {
    {
        TRegistryAPI reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString(QStringLiteral("KeyPassPhrase"), ScrambleText(QStringLiteral("old-one")));
        ASSERT_TRUE(reg.Save());
    }
    const QString read = Read(QStringLiteral("KeyPassPhrase"));
    EXPECT_EQ(read, QStringLiteral("old-one"));
    Write(QStringLiteral("KeyPassPhrase"), read);
    const QByteArray bytes = FileBytes(RegistryFileName);
    EXPECT_FALSE(bytes.contains(ScrambleText(QStringLiteral("old-one")).toUtf8()))
        << bytes.constData();
    QByteArray found;
    ASSERT_TRUE(InKeyring(File, QStringLiteral("KeyPassPhrase"), found));
    EXPECT_EQ(found, QByteArray("old-one"));
    EXPECT_EQ(Read(QStringLiteral("KeyPassPhrase")), QStringLiteral("old-one"));
}

// A password emptied leaves the keyring too; a deleted site's entries all go; and another
// settings file (another profile, the tests) has entries of its own.
TEST_F(SecretStoreWithKeyring, EmptiedAndForgottenEntriesLeaveTheKeyring) {
    Write(QStringLiteral("Password"), QStringLiteral("one"));
    Write(QStringLiteral("KeyPassPhrase"), QStringLiteral("two"));
    QTemporaryDir other;
    const QString otherFile = other.filePath(QStringLiteral("registry.dat"));
    RegistryFileName = otherFile;
    Write(QStringLiteral("Password"), QStringLiteral("other profile"));
    RegistryFileName = File;

    Write(QStringLiteral("Password"), QString());
    QByteArray found;
    EXPECT_FALSE(InKeyring(File, QStringLiteral("Password"), found)) << found.constData();
    EXPECT_FALSE(FileBytes(RegistryFileName).contains("PasswordStore=SecretService"));
    EXPECT_EQ(Read(QStringLiteral("Password")), QString());
    EXPECT_TRUE(InKeyring(File, QStringLiteral("KeyPassPhrase"), found));
    {
        TRegistryAPI reg;
        ForgetSecrets(reg, Key);
    }
    EXPECT_FALSE(InKeyring(File, QStringLiteral("KeyPassPhrase"), found));
    ASSERT_TRUE(InKeyring(otherFile, QStringLiteral("Password"), found));
    EXPECT_EQ(found, QByteArray("other profile"));
}

// Portable settings travel to other machines with their file: the password stays in it.
TEST_F(SecretStoreWithKeyring, PortableSettingsKeepTheirPasswordsInTheFile) {
    Write(QStringLiteral("Password"), QStringLiteral("portable"), true);
    const QString dat = SettingsFilePath();
    EXPECT_TRUE(FileBytes(dat).contains(ScrambleText(QStringLiteral("portable")).toUtf8()));
    QByteArray found;
    EXPECT_FALSE(InKeyring(QFileInfo(dat).absoluteFilePath(), QStringLiteral("Password"), found));
    EXPECT_EQ(Read(QStringLiteral("Password"), true), QStringLiteral("portable"));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
