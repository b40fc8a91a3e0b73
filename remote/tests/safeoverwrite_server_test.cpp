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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

private:
    TVsftpd FNumericPlain, FNumericExplicit;
    bool FPlainStarted = false, FExplicitStarted = false;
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

class TKilledOverwrite : public ::testing::TestWithParam<TCutRow> {
protected:
    void SetUp() override {
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        Folder = Servers().Folder.get();
        Folder->ClearServed();
        ASSERT_TRUE(Local.isValid());
    }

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

    TServerFolder* Folder = nullptr;
    QTemporaryDir Local;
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

// ---- bytes that must not change

class TBytesUnchanged : public ::testing::TestWithParam<TKind> {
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
