// What an upload over a live file and a download of an odd one leave behind, against the real
// servers: vsftpd (plain and FTPS, listing owners as numbers the way it does by default) and
// sshd. The connection is killed in the middle of an overwrite by a relay the test puts between
// the worker and the server, cutting it after a chosen number of bytes: the server's file must be
// the one it was, and the error must say where the incomplete copy lies. Files with CR LF line
// ends and with NUL bytes must come down and go back up byte for byte. The uploads go through
// the command of the Browse FTP window's local pane, Upload Files and drops, with the program's
// settings as a fresh store gives them.
#include "foundation/registryapi.h"
#include "remote/ftpsettings.h"
#include "remote/remotefilecommands.h"
#include "remote/tests/support/cutproxy.h"
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/workerprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <pwd.h>

using namespace testservers;

// Its own namespace: the test files are compiled in unity batches.
namespace safeoverwrite {
namespace {

QByteArray RandomBytes(qint64 Size) {
    QByteArray bytes(Size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          Size / qint64(sizeof(quint32)));
    return bytes;
}

bool WriteLocal(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(Bytes) == Bytes.size();
}

QByteArray ReadLocal(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The shared servers, and two more vsftpd that show owners as numbers, on the same folder.
struct TServers : TSharedServers {
    TVsftpd& NumericFtp(TFtpTls Tls) {
        TVsftpd& server = Tls == TFtpTls::None ? FNumericPlain : FNumericExplicit;
        bool& started = Tls == TFtpTls::None ? FPlainStarted : FExplicitStarted;
        if (!started && Reason.isEmpty() && Folder) {
            started = true;
            server.NumericOwners = true;
            if (!server.Start(*Folder, Tls))
                std::fprintf(stderr, "vsftpd did not start: %s\n", qPrintable(server.Error()));
        }
        return server;
    }

    // A server that refuses every rename, as some hosting accounts are set up.
    TVsftpd& RefusingRenames() {
        if (!FRefusingStarted && Reason.isEmpty() && Folder) {
            FRefusingStarted = true;
            FRefusing.ExtraConfig = QStringLiteral("cmds_denied=RNFR,RNTO\n");
            if (!FRefusing.Start(*Folder))
                std::fprintf(stderr, "vsftpd did not start: %s\n", qPrintable(FRefusing.Error()));
        }
        return FRefusing;
    }

private:
    TVsftpd FNumericPlain, FNumericExplicit, FRefusing;
    bool FPlainStarted = false, FExplicitStarted = false, FRefusingStarted = false;
};

std::unique_ptr<TServers>& ServersSlot() {
    static std::unique_ptr<TServers> slot;
    return slot;
}

TServers& Servers() {
    std::unique_ptr<TServers>& slot = ServersSlot();
    if (!slot) {
        qAddPostRoutine([] { ServersSlot().reset(); });
        slot = std::make_unique<TServers>();
    }
    return *slot;
}

// The program's settings from a store of the test's own that holds nothing yet.
class TFreshSettings {
public:
    TFreshSettings() {
        FOldRegistry = RegistryFileName;
        FOldFolder = SettingsFileFolder;
        RegistryFileName = FRoot.filePath(QStringLiteral("registry.dat"));
        SettingsFileFolder = FRoot.path() + u'/';
        FtpSettings = TFtpSettings();
        LoadFtpSettings(FtpSettings, false);
    }
    ~TFreshSettings() {
        RegistryFileName = FOldRegistry;
        SettingsFileFolder = FOldFolder;
        FtpSettings = TFtpSettings();
    }

private:
    QTemporaryDir FRoot;
    QString FOldRegistry;
    QString FOldFolder;
};

// A test on the shared servers with their served folder emptied and a local folder of its own;
// skipped where the servers could not start.
template <class Base> class TOnServedFolder : public Base {
protected:
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
        Folder->ClearServed();
        ASSERT_TRUE(Local.isValid());
    }
    TServerFolder* Folder = nullptr;
    QTemporaryDir Local;
};

// ---- a connection killed during an overwrite

struct TCutRow {
    const char* Name;
    TFtpServerType Type;
    qint64 Size;     // of the new file
    qint64 CutAfter; // bytes from the program once the upload is posted
};
void PrintTo(const TCutRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class TKilledOverwrite : public TOnServedFolder<::testing::TestWithParam<TCutRow>> {
protected:
    // The site as the person has it, but reached through the relay.
    TFtpConnectionData Site(TCutProxy& Proxy) {
        const TFtpServerType type = GetParam().Type;
        TFtpConnectionData data = Servers().Connection(type);
        QList<int> ports;
        if (type == fstSFTP) {
            ports << data.Port;
        } else {
            const TVsftpd& server =
                Servers().NumericFtp(type == fstFTP ? TFtpTls::None : TFtpTls::Explicit);
            data.Port = server.Port();
            ports << data.Port;
            for (int i = 0; i < TVsftpd::PassivePorts; ++i)
                ports << server.FirstPassivePort() + i;
        }
        EXPECT_GT(data.Port, 0);
        EXPECT_TRUE(Proxy.Start(ports));
        data.Server = TCutProxy::Address();
        return data;
    }
};

TEST_P(TKilledOverwrite, LeavesTheServersFileAsItWasAndNamesTheCopy) {
    const TCutRow& row = GetParam();
    TFreshSettings settings;
    ASSERT_TRUE(FtpSettings.SafeOverwrite);
    const QByteArray original = "<?php echo 'the live page';\n";
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("target.php"), original));
    const QString local = Local.filePath(QStringLiteral("target.php"));
    const QByteArray fresh = RandomBytes(row.Size);
    ASSERT_TRUE(WriteLocal(local, fresh));

    TWorkerProbe worker(Folder->File(QStringLiteral("known_hosts")));
    worker.T.SetAsciiExts(FtpSettings.AsciiExts);
    TCutProxy proxy;
    ASSERT_TRUE(worker.Connect(Site(proxy))) << worker.Errors.join(u'|').toStdString();
    if (row.Type != fstSFTP) {
        // The owner as vsftpd lists it by default: a number, not the login name.
        const TRemoteFileList listing = worker.T.FileList();
        const auto entry = std::find_if(listing.begin(), listing.end(), [](const auto& Item) {
            return Item.Name == QLatin1String("target.php");
        });
        ASSERT_NE(entry, listing.end());
        bool number = false;
        entry->OwnerName.toInt(&number);
        EXPECT_TRUE(number) << entry->OwnerName.toStdString();
    }

    proxy.CutAfter(row.CutAfter);
    worker.Run([&] { UploadLocalFiles(worker.T, {local}); });
    EXPECT_TRUE(proxy.HasCut());
    const QByteArray served = Folder->ReadServed(QStringLiteral("target.php"));
    EXPECT_TRUE(served == original) << "the server's file now has " << served.size() << " bytes";
    const QString errors = worker.Errors.join(u'|');
    EXPECT_TRUE(errors.contains(Folder->ServedPath(QStringLiteral("target.php.tmp"))))
        << errors.toStdString();
    // The library's words are a sentence of their own, and each path stands alone on its line
    // instead of running into the next sentence.
    for (const QString& error : worker.Errors) {
        if (!error.contains(QStringLiteral(".tmp")))
            continue;
        const QStringList lines = error.split(u'\n');
        EXPECT_TRUE(lines[0].endsWith(u'.')) << error.toStdString();
        EXPECT_TRUE(lines.contains(Folder->ServedPath(QStringLiteral("target.php"))))
            << error.toStdString();
        EXPECT_TRUE(lines.contains(Folder->ServedPath(QStringLiteral("target.php.tmp"))))
            << error.toStdString();
        // A connection that broke is never taken for a server that could not write.
        EXPECT_FALSE(error.contains(QStringLiteral("could not write the file")))
            << error.toStdString();
    }
    // Nothing else came or went but the incomplete copy.
    QStringList names = QDir(Folder->Served()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("target.php.tmp"));
    EXPECT_EQ(names, QStringList{QStringLiteral("target.php")});

    // Once the connection is back, the same upload replaces the file whole.
    proxy.Stop();
    TFtpConnectionData direct = worker.T.Connection();
    direct.Server = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(worker.Connect(direct)) << worker.Errors.join(u'|').toStdString();
    EXPECT_TRUE(worker.Run([&] { UploadLocalFiles(worker.T, {local}); }));
    EXPECT_TRUE(Folder->ReadServed(QStringLiteral("target.php")) == fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TKilledOverwrite,
    ::testing::Values(TCutRow{"FtpOwnersAsNumbers", fstFTP, 2 << 20, 256 << 10},
                      TCutRow{"FtpsExplicit", fstFTPSExplicit, 2 << 20, 256 << 10},
                      TCutRow{"SftpSmallFile", fstSFTP, 40000, 8 << 10},
                      TCutRow{"SftpLargeFile", fstSFTP, 4 << 20, 512 << 10}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- a server that refuses renames, a server whose disk is full

class TRefusingServer : public TOnServedFolder<::testing::Test> {
protected:
    QStringList Served() const {
        return QDir(Folder->Served()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

// vsftpd with RNFR and RNTO denied: a live file is written in place, never deleted first, and
// nothing is left beside it. A live file that cannot be written either stays as it was, and the
// message says so and where the new contents lie.
TEST_F(TRefusingServer, RenamesRefusedNeverCostTheLiveFile) {
    TVsftpd& server = Servers().RefusingRenames();
    ASSERT_GT(server.Port(), 0) << server.Error().toStdString();
    TFreshSettings settings;
    const QByteArray original = "<?php echo 'the live page';\n";
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("t.php"), original));
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("locked.php"), original, 0444));
    const QByteArray fresh = RandomBytes(300 << 10);
    const QString local = Local.filePath(QStringLiteral("t.php"));
    const QString lockedLocal = Local.filePath(QStringLiteral("locked.php"));
    const QString newLocal = Local.filePath(QStringLiteral("new.php"));
    for (const QString& name : {local, lockedLocal, newLocal})
        ASSERT_TRUE(WriteLocal(name, fresh));

    TWorkerProbe worker(Folder->File(QStringLiteral("known_hosts")));
    worker.T.SetAsciiExts(FtpSettings.AsciiExts);
    TFtpConnectionData login = Servers().Connection(fstFTP);
    login.Port = server.Port();
    ASSERT_TRUE(worker.Connect(login)) << worker.Errors.join(u'|').toStdString();

    EXPECT_TRUE(worker.Run([&] { UploadLocalFiles(worker.T, {local, newLocal}); }));
    EXPECT_TRUE(worker.Errors.isEmpty()) << worker.Errors.join(u'|').toStdString();
    EXPECT_TRUE(Folder->ReadServed(QStringLiteral("t.php")) == fresh);
    EXPECT_TRUE(Folder->ReadServed(QStringLiteral("new.php")) == fresh);
    EXPECT_EQ(Served(), (QStringList{QStringLiteral("locked.php"), QStringLiteral("new.php"),
                                     QStringLiteral("t.php")}));
    for (const QString& command : server.Commands())
        EXPECT_FALSE(command.startsWith(QLatin1String("DELE")) &&
                     !command.endsWith(QLatin1String(".tmp")))
            << command.toStdString();

    worker.Errors.clear();
    worker.Run([&] { UploadLocalFiles(worker.T, {lockedLocal}); });
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("locked.php")), original);
    EXPECT_TRUE(Folder->ReadServed(QStringLiteral("locked.php.tmp")) == fresh);
    ASSERT_EQ(worker.Errors.size(), 1) << worker.Errors.join(u'|').toStdString();
    EXPECT_TRUE(worker.Errors[0].contains(
        QStringLiteral("The file on the server is unchanged:\n%1\nThe new contents are kept "
                       "in:\n%2")
            .arg(Folder->ServedPath(QStringLiteral("locked.php")),
                 Folder->ServedPath(QStringLiteral("locked.php.tmp")))))
        << worker.Errors[0].toStdString();
}

// A tmpfs of Size bytes mounted on Dir, owned by the servers' login; unmounted at the end.
class TSmallDisk {
public:
    TSmallDisk(const QString& Dir, qint64 Size) : FDir(Dir) {
        const passwd* pw = getpwnam(TestUser);
        if (!pw || !QDir().mkpath(Dir))
            return;
        QByteArray out;
        FMounted = RunProgram(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1,uid=%2,gid=%3,mode=0755")
                                   .arg(Size)
                                   .arg(pw->pw_uid)
                                   .arg(pw->pw_gid),
                               QStringLiteral("tmpfs"), Dir},
                              &out) == 0;
        FError = QString::fromUtf8(out);
    }
    ~TSmallDisk() {
        if (FMounted)
            RunProgram(QStringLiteral("umount"), {FDir});
    }
    bool Mounted() const { return FMounted; }
    QString Error() const { return FError; }
    qint64 Free() const { return QStorageInfo(FDir).bytesAvailable(); }

private:
    QString FDir;
    QString FError;
    bool FMounted = false;
};

class TFullDisk : public TOnServedFolder<::testing::TestWithParam<TKind>> {};

// The live site's folder is a 1 MB disk and the new file 3 MB: the live file stays as it was,
// what arrived of the copy is removed while the session still answers (the disk has its room
// back for the site's sessions and logs), and the message says the server could not write the
// file, with the server's own reply, not that the connection was lost. The session goes on.
// vsftpd closes the data connection and then sends its 451: curl meets either the reset of the
// data connection first (and drops the control connection with the reply unread) or, when the
// whole file was sent before the write failed, the reply; both must read the same. sshd answers
// the failed write with a status that curl gives as an error of the SSH layer, and closes the
// connection after it.
TEST_P(TFullDisk, TheLiveFileStaysAndThePartialCopyGoes) {
    TSmallDisk disk(Folder->ServedPath(QStringLiteral("full")), 1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs could be mounted: " << disk.Error().toStdString();
    TFreshSettings settings;
    const QByteArray original = "<?php echo 'the live page';\n";
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("full/t.php"), original));
    const qint64 freeBefore = disk.Free();
    const QString local = Local.filePath(QStringLiteral("t.php"));
    ASSERT_TRUE(WriteLocal(local, RandomBytes(3 << 20)));

    TWorkerProbe worker(Folder->File(QStringLiteral("known_hosts")));
    worker.T.SetAsciiExts(FtpSettings.AsciiExts);
    ASSERT_TRUE(worker.Connect(Servers().Connection(GetParam().Type)))
        << worker.Errors.join(u'|').toStdString();
    ASSERT_TRUE(
        worker.Run([&] { worker.T.ChangeDir(Folder->ServedPath(QStringLiteral("full"))); }));
    ASSERT_TRUE(worker.Errors.isEmpty()) << worker.Errors.join(u'|').toStdString();
    const int logins = worker.Connected;

    worker.Run([&] { UploadLocalFiles(worker.T, {local}); });
    EXPECT_EQ(Folder->ReadServed(QStringLiteral("full/t.php")), original);
    EXPECT_EQ(
        QDir(Folder->ServedPath(QStringLiteral("full"))).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("t.php")});
    EXPECT_EQ(disk.Free(), freeBefore);
    ASSERT_EQ(worker.Errors.size(), 1) << worker.Errors.join(u'|').toStdString();
    const QString error = worker.Errors[0];
    EXPECT_TRUE(error.contains(QStringLiteral("The server could not write the file (its disk may "
                                              "be full).")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("connection"), Qt::CaseInsensitive))
        << error.toStdString();
    if (GetParam().Type == fstFTP) {
        // The final reply alone, not the "150 Ok to send data" before it.
        EXPECT_TRUE(error.contains(QStringLiteral("full). The server replied: 451 ")))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("150"))) << error.toStdString();
    }
    // The failure is a sentence, then the live file's path on its own line; no copy is left to
    // name.
    EXPECT_TRUE(error.contains(QStringLiteral(".\nThe file on the server is unchanged:\n%1")
                                   .arg(Folder->ServedPath(QStringLiteral("full/t.php")))))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral(".tmp"))) << error.toStdString();

    // The same session lists the folder: no second login.
    worker.Errors.clear();
    EXPECT_TRUE(worker.Run([&] { worker.T.List(); }));
    EXPECT_TRUE(worker.Errors.isEmpty()) << worker.Errors.join(u'|').toStdString();
    EXPECT_TRUE(worker.T.Connected());
    EXPECT_EQ(worker.Connected, logins);
}

INSTANTIATE_TEST_SUITE_P(Servers, TFullDisk,
                         ::testing::Values(TKind{"Ftp", fstFTP}, TKind{"Sftp", fstSFTP}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- bytes that must not change

class TBytesUnchanged : public TOnServedFolder<::testing::TestWithParam<TKind>> {};

// A PHP file with CR LF line ends and a phar stub holding NUL bytes come down and go back up
// byte for byte with the settings a fresh store gives. With PHP on the text list (a person's
// choice) the CR LF file gets LF line ends, and the stub, being no text, still does not change.
TEST_P(TBytesUnchanged, CrLfAndNulFilesComeAndGoByteIdentical) {
    const QByteArray crlf = "<?php\r\necho 'windows';\r\n\r\n";
    const QByteArray stub = QByteArray("<?php __halt_compiler(); ?>\r\n") + '\0' +
                            QByteArray("\x01\r\n\n\r", 5) + RandomBytes(4096);
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("crlf.php"), crlf));
    ASSERT_TRUE(Folder->WriteServed(QStringLiteral("stub.php"), stub));
    TFreshSettings settings;
    struct TPass {
        const char* Folder;
        QString TextTypes;
        QByteArray CrLfWanted;
    };
    const TPass passes[] = {
        {"fresh", FtpSettings.AsciiExts, crlf},
        {"text", QStringLiteral("PHP"), "<?php\necho 'windows';\n\n"},
    };
    for (const TPass& pass : passes) {
        SCOPED_TRACE(pass.Folder);
        TWorkerProbe worker(Folder->File(QStringLiteral("known_hosts")));
        worker.T.SetAsciiExts(pass.TextTypes);
        ASSERT_TRUE(worker.Connect(Servers().Connection(GetParam().Type)))
            << worker.Errors.join(u'|').toStdString();
        const QString down = Local.filePath(QString::fromLatin1(pass.Folder));
        const QStringList locals = {down + QStringLiteral("/crlf.php"),
                                    down + QStringLiteral("/stub.php")};
        EXPECT_TRUE(worker.Run([&] {
            worker.T.GetFiles(locals, {QStringLiteral("crlf.php"), QStringLiteral("stub.php")});
        }));
        EXPECT_EQ(ReadLocal(locals[0]), pass.CrLfWanted);
        EXPECT_TRUE(ReadLocal(locals[1]) == stub) << "the stub came down changed";

        // Back up under other names, through the upload of the Browse FTP window.
        const QString crlfBack = down + QStringLiteral("/crlf-back.php");
        const QString stubBack = down + QStringLiteral("/stub-back.php");
        ASSERT_TRUE(QFile::rename(locals[0], crlfBack));
        ASSERT_TRUE(QFile::rename(locals[1], stubBack));
        ASSERT_TRUE(WriteLocal(stubBack, stub)); // as it is, whatever the download did
        EXPECT_TRUE(worker.Run([&] { UploadLocalFiles(worker.T, {crlfBack, stubBack}); }));
        EXPECT_TRUE(Folder->ReadServed(QStringLiteral("stub-back.php")) == stub)
            << "the stub went up changed";
        if (pass.TextTypes.isEmpty()) {
            EXPECT_EQ(Folder->ReadServed(QStringLiteral("crlf-back.php")), crlf);
        }
        EXPECT_TRUE(worker.Errors.isEmpty()) << worker.Errors.join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, TBytesUnchanged,
                         ::testing::Values(TKind{"Ftp", fstFTP},
                                           TKind{"FtpsExplicit", fstFTPSExplicit},
                                           TKind{"FtpsImplicit", fstFTPSImplicit},
                                           TKind{"Sftp", fstSFTP}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace safeoverwrite
