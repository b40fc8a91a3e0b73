// The secret store where no Secret Service can be reached: no session bus at all, a bus address
// nobody listens on, and a bus that takes the connection but never answers. Secrets then stay
// scrambled in the settings file as before, old values read, and nothing waits for ever.
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "foundation/stringsu.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

const QString Key = QStringLiteral("\\Software\\Quillmere Works\\Common\\BuiltInFtp");

// The session's bus as a row sets it, put back afterwards.
class TBusEnvironment {
public:
    TBusEnvironment()
        : FAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")), FRuntime(qgetenv("XDG_RUNTIME_DIR")) {}
    ~TBusEnvironment() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
        qputenv("XDG_RUNTIME_DIR", FRuntime);
        RecheckSecretPlace();
    }

private:
    QByteArray FAddress, FRuntime;
};

class SecretStoreWithoutService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        RegistryFileName = Dir.filePath(QStringLiteral("registry.dat"));
        SettingsFileFolder = Dir.path() + u'/';
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(Dir.filePath(QStringLiteral("no-bus"))));
        RecheckSecretPlace();
    }
    void TearDown() override {
        RegistryFileName.clear();
        SettingsFileFolder.clear();
    }
    QByteArray FileBytes() const {
        QFile file(RegistryFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TBusEnvironment Bus;
    QTemporaryDir Dir;
};

} // namespace

// Without a service the file keeps the scrambled text, in the form older versions wrote and
// read, in a file only its owner can read; no marker is written.
TEST_F(SecretStoreWithoutService, KeptScrambledInTheOwnersFile) {
    EXPECT_EQ(SecretPlace(), TSecretPlace::SettingsFile);
    {
        TRegistryAPI reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        WriteSecret(reg, Key, QStringLiteral("ProxyPassword"), QStringLiteral("pa=ss;w\u00f6rd"),
                    QStringLiteral("label"));
        ASSERT_TRUE(reg.Save());
    }
    const QByteArray bytes = FileBytes();
    EXPECT_FALSE(bytes.contains("pa=ss")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("ProxyPasswordStore")) << bytes.constData();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(RegistryFileName).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TRegistryAPI reg;
    ASSERT_TRUE(reg.OpenKey(Key, false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ProxyPassword")),
              ScrambleText(QStringLiteral("pa=ss;w\u00f6rd")));
    EXPECT_EQ(ReadSecret(reg, Key, QStringLiteral("ProxyPassword")),
              QStringLiteral("pa=ss;w\u00f6rd"));
}

// A value marked as kept in a keyring that cannot be reached now reads as empty; saving that
// empty text keeps the mark, so the password is found again once the keyring is back. A new
// password typed meanwhile goes to the file and the mark goes.
TEST_F(SecretStoreWithoutService, AMarkedValueIsNotLostWhileTheKeyringIsAway) {
    {
        TRegistryAPI reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString(QStringLiteral("Password"), QString());
        reg.WriteString(SecretMarkerName(QStringLiteral("Password")),
                        QStringLiteral("SecretService"));
        ASSERT_TRUE(reg.Save());
    }
    TRegistryAPI reg;
    ASSERT_TRUE(reg.OpenKey(Key, false));
    EXPECT_EQ(ReadSecret(reg, Key, QStringLiteral("Password")), QString());
    WriteSecret(reg, Key, QStringLiteral("Password"), QString(), QStringLiteral("label"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("PasswordStore")), QStringLiteral("SecretService"));
    WriteSecret(reg, Key, QStringLiteral("Password"), QStringLiteral("new"),
                QStringLiteral("label"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Password")), ScrambleText(QStringLiteral("new")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("PasswordStore")));
    EXPECT_EQ(ReadSecret(reg, Key, QStringLiteral("Password")), QStringLiteral("new"));
}

// The kinds of session without a usable Secret Service. The last one accepts the connection
// and never says a word: the answer still comes (the test would otherwise hang to its time-out).
TEST_F(SecretStoreWithoutService, NoBusNoServiceAndASilentBusAllMeanTheFile) {
    // No address and no bus socket in the runtime folder: nothing is even tried.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
    RecheckSecretPlace();
    EXPECT_EQ(SecretPlace(), TSecretPlace::SettingsFile);

    // An address where nobody listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvel-no-bus");
    RecheckSecretPlace();
    EXPECT_EQ(SecretPlace(), TSecretPlace::SettingsFile);

    // A socket that takes connections (in the kernel's backlog) and never answers.
    const QByteArray path = QFile::encodeName(Dir.filePath(QStringLiteral("silent-bus")));
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(Dir.filePath(QStringLiteral("silent-bus"))));
    RecheckSecretPlace();
    EXPECT_EQ(SecretPlace(), TSecretPlace::SettingsFile);
    // Asked once: the answer holds without a second wait.
    EXPECT_EQ(SecretPlace(), TSecretPlace::SettingsFile);
    ::close(silent);
}
