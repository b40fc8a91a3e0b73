#pragma once
// A keyring of the test's own: a D-Bus session bus on a socket in a temporary folder (no
// activation of installed services, so nothing but what the test starts answers on it) and
// gnome-keyring-daemon's Secret Service on it, its login keyring made and unlocked with a
// password given on standard input, its files in the temporary folder. Use() points this
// process's session bus at it; Restore() points it back. Both programs are stopped, by their
// own process ids, with the object. Reason() says why the keyring could not start.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class TPrivateKeyring {
public:
    TPrivateKeyring() {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "dbus-send"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                FReason = QStringLiteral("%1 is not installed").arg(QLatin1String(program));
                return;
            }
        if (!FDir.isValid()) {
            FReason = QStringLiteral("no temporary folder");
            return;
        }
        for (const char* sub : {"run", "data", "config", "home"})
            QDir(FDir.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(FDir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FAddress = "unix:path=" + QFile::encodeName(FDir.filePath(QStringLiteral("bus")));
        QFile config(FDir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            FReason = QStringLiteral("cannot write the bus configuration");
            return;
        }
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                     "busconfig.dtd\">\n<busconfig><type>session</type><listen>" +
                     FAddress +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        FBus = std::make_unique<QProcess>();
        FBus->setProcessEnvironment(Environment());
        FBus->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--config-file=") + config.fileName()});
        if (!FBus->waitForStarted(10000) ||
            !WaitFor([&] { return QFileInfo::exists(FDir.filePath(QStringLiteral("bus"))); })) {
            FReason = QStringLiteral("dbus-daemon did not start: ") +
                      QString::fromLocal8Bit(FBus->readAllStandardError());
            return;
        }
        FKeyring = std::make_unique<QProcess>();
        FKeyring->setProcessEnvironment(Environment());
        FKeyring->setProcessChannelMode(QProcess::MergedChannels);
        FKeyring->start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        if (!FKeyring->waitForStarted(10000)) {
            FReason = QStringLiteral("gnome-keyring-daemon did not start");
            return;
        }
        // The login keyring's password; the end of input ends it.
        FKeyring->write("keyring-test-password");
        // No event loop runs here to send it in the background.
        FKeyring->waitForBytesWritten(10000);
        FKeyring->closeWriteChannel();
        FKeyring->waitForBytesWritten(1000);
        if (!WaitFor([&] { return NameOwned(); })) {
            FReason = QStringLiteral("the Secret Service never appeared on the bus: ") +
                      QString::fromLocal8Bit(FKeyring->readAll());
            return;
        }
    }
    ~TPrivateKeyring() {
        Restore();
        for (std::unique_ptr<QProcess>* process : {&FKeyring, &FBus})
            if (*process && (*process)->state() != QProcess::NotRunning) {
                (*process)->terminate();
                if (!(*process)->waitForFinished(5000)) {
                    (*process)->kill();
                    (*process)->waitForFinished(5000);
                }
            }
    }
    TPrivateKeyring(const TPrivateKeyring&) = delete;
    TPrivateKeyring& operator=(const TPrivateKeyring&) = delete;

    QString Reason() const { return FReason; }
    QByteArray Address() const { return FAddress; }

    // This process's session bus is the keyring's from now on.
    void Use() {
        if (!FUsed) {
            FOldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
            FHadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        }
        FUsed = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
    }
    void Restore() {
        if (!FUsed)
            return;
        FUsed = false;
        if (FHadAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", FOldAddress);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // What the keyring's command-line client finds for the attributes (name, value, ...), and
    // whether it found anything: read back as another program reads it.
    bool Lookup(const QStringList& Attributes, QByteArray& Secret) const {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(QStringLiteral("secret-tool"),
                   QStringList{QStringLiteral("lookup")} + Attributes);
        if (!tool.waitForFinished(20000))
            return false;
        Secret = tool.readAllStandardOutput();
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private:
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(FAddress));
        env.insert(QStringLiteral("HOME"), FDir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }
    bool NameOwned() const {
        QProcess send;
        send.setProcessEnvironment(Environment());
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"),
                    QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:org.freedesktop.secrets")});
        return send.waitForFinished(10000) && send.exitCode() == 0 &&
               send.readAllStandardOutput().contains("boolean true");
    }
    template <class TCheck> static bool WaitFor(TCheck Check) {
        // Bounded by tries, not by a clock: a slow machine only takes more of them.
        for (int i = 0; i < 400; ++i) {
            if (Check())
                return true;
            QThread::msleep(25);
        }
        return false;
    }

    // Short, whatever the test's temporary folder is: a socket's path has at most 107 bytes.
    QTemporaryDir FDir{QStringLiteral("/tmp/corvel-keyring-XXXXXX")};
    QByteArray FAddress;
    QString FReason;
    std::unique_ptr<QProcess> FBus;
    std::unique_ptr<QProcess> FKeyring;
    bool FUsed = false;
    bool FHadAddress = false;
    QByteArray FOldAddress;
};
