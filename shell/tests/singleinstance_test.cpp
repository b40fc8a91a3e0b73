// One program per user: real processes hand their documents to the running one.
#include "shell/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>

namespace {

TEST(StartupSwitches, ExactNamesInOrder) {
    const TStartupSwitches s = ParseCommandLineSwitches(
        {QStringLiteral("-checkfreezes"), QStringLiteral("a.php"), QStringLiteral("-LOGLIBRARY"),
         QStringLiteral("-ftplog"), QStringLiteral("-nocheckfreezes")});
    EXPECT_EQ(s.CheckFreezes, 0);
    EXPECT_FALSE(s.LogLibrary);
    EXPECT_TRUE(s.FtpLog);
    EXPECT_FALSE(s.NoGpu);

    // Switches (any "-" word) are no documents; relative names are made absolute.
    EXPECT_EQ(
        DocumentParameters({QStringLiteral("-LOGLIBRARY"), QStringLiteral("my page.php"),
                            QStringLiteral("../b.css"), QStringLiteral("/srv/c.js"),
                            QStringLiteral("FTP::site\\www|d.php"), QString()},
                           QStringLiteral("/home/me/site")),
        (QStringList{QStringLiteral("/home/me/site/my page.php"), QStringLiteral("/home/me/b.css"),
                     QStringLiteral("/srv/c.js"), QStringLiteral("FTP::site\\www|d.php")}));
}

// "--" ends the options: what follows names files whatever it looks like; the options before it
// ask for the usage or the version, or hold one the program does not take.
TEST(StartupSwitches, OptionsEndAtTheDoubleDash) {
    const QString base = QStringLiteral("/home/me");
    struct TCase {
        QStringList Params;
        QStringList Documents;
        TCommandLineRequest Request;
        QStringList Unknown;
        bool FtpLog;
    };
    const auto l = [](std::initializer_list<const char*> Texts) {
        QStringList list;
        for (const char* t : Texts)
            list << QString::fromUtf8(t);
        return list;
    };
    const TCase cases[] = {
        {l({"-ftplog", "a.php"}), l({"/home/me/a.php"}), crRun, {}, true},
        {l({"--", "-dash.php", "--help", "-ftplog", "--", ""}),
         l({"/home/me/-dash.php", "/home/me/--help", "/home/me/-ftplog", "/home/me/--"}),
         crRun,
         {},
         false},
        {l({"-ftplog", "--", "-x"}), l({"/home/me/-x"}), crRun, {}, true},
        {l({"a.php", "--help", "-bogus"}), l({"/home/me/a.php"}), crHelp, l({"-bogus"}), false},
        {l({"--version", "--help"}), {}, crVersion, {}, false},
        {l({"-help", "--versions", "--"}), {}, crRun, l({"-help", "--versions"}), false},
        // The plug-in loader has always taken "-safe-mode" in any letter case; the other
        // switches are exact.
        {l({"-SAFE-MODE", "-Safe-Mode", "-safe-mode"}), {}, crRun, {}, false},
        {l({"-safe-mode", "-FTPLOG"}), {}, crRun, l({"-FTPLOG"}), false},
        {l({"--safe-mode"}), {}, crRun, l({"--safe-mode"}), false},
        // Past "--webEngineArgs" every parameter is the web engine's.
        {l({"b.php", "--webEngineArgs", "--remote-debugging-port=9222", "c.php"}),
         l({"/home/me/b.php"}),
         crRun,
         {},
         false},
    };
    for (const TCase& c : cases) {
        const std::string name = c.Params.join(u' ').toStdString();
        EXPECT_EQ(DocumentParameters(c.Params, base), c.Documents) << name;
        EXPECT_EQ(CommandLineRequest(c.Params), c.Request) << name;
        EXPECT_EQ(UnknownCommandLineOptions(c.Params), c.Unknown) << name;
        EXPECT_EQ(ParseCommandLineSwitches(c.Params).FtpLog, c.FtpLog) << name;
    }
}

TEST(HandOver, PayloadRoundTripAndDamagedPayloads) {
    const QStringList docs{QStringLiteral("/a b/ä.php"), QStringLiteral("/x|y"),
                           QStringLiteral("/\U0001F600.txt")};
    QStringList back;
    ASSERT_TRUE(TSingleInstance::DecodePayload(TSingleInstance::EncodePayload(docs), back));
    EXPECT_EQ(back, docs);
    ASSERT_TRUE(TSingleInstance::DecodePayload(TSingleInstance::EncodePayload({}), back));
    EXPECT_TRUE(back.isEmpty());

    const QByteArray good = TSingleInstance::EncodePayload(docs);
    for (const QByteArray& bad :
         {good.left(good.size() - 2), good.left(good.size() - 1), good.left(5),
          QByteArray("XXXX") + good.mid(4), good + QByteArray("\0\0", 2)})
        EXPECT_FALSE(TSingleInstance::DecodePayload(bad, back)) << bad.toHex().constData();
}

// Runs the probe program; its lines are read as they come.
class Probe {
public:
    Probe(const QString& Name, const QStringList& Params, const QString& Folder,
          const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment()) {
        FProcess.setProgram(QCoreApplication::applicationDirPath() +
                            QStringLiteral("/instanceprobe"));
        FProcess.setArguments(QStringList{Name} + Params);
        FProcess.setWorkingDirectory(Folder);
        FProcess.setProcessEnvironment(Env);
        FProcess.start();
    }
    ~Probe() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    // The next line, or empty after Ms milliseconds without one.
    QString Line(int Ms = 15000) {
        while (!FProcess.canReadLine()) {
            if (!FProcess.waitForReadyRead(Ms))
                return {};
        }
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    bool Finished(int Ms = 15000) { return FProcess.waitForFinished(Ms); }
    void KillHard() {
        ::kill(pid_t(FProcess.processId()), SIGKILL);
        FProcess.waitForFinished(5000);
    }

private:
    QProcess FProcess;
};

QString UniqueName() {
    return QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

TEST(HandOver, ALaterStartHandsItsDocumentsToTheFirst) {
    QTemporaryDir folder;
    const QString name = UniqueName();
    Probe first(name, {}, folder.path());
    ASSERT_EQ(first.Line(), QStringLiteral("primary"));
    ASSERT_EQ(first.Line(), QStringLiteral("listening"));
    ASSERT_EQ(first.Line(), QStringLiteral("opened:"));

    // Names with blanks, a switch among them: each name arrives on its own, absolute, and the
    // switch stays behind.
    Probe second(
        name,
        {QStringLiteral("my page.php"), QStringLiteral("-ftplog"), QStringLiteral("sub dir/b.css")},
        folder.path());
    EXPECT_EQ(second.Line(), QStringLiteral("forwarded"));
    EXPECT_TRUE(second.Finished());
    EXPECT_EQ(first.Line(), QStringLiteral("got:") + folder.path() +
                                QStringLiteral("/my page.php|") + folder.path() +
                                QStringLiteral("/sub dir/b.css"));

    // After "--" a name that looks like an option is a document, and arrives as one.
    Probe dashed(name, {QStringLiteral("--"), QStringLiteral("-dash.php")}, folder.path());
    EXPECT_EQ(dashed.Line(), QStringLiteral("forwarded"));
    EXPECT_EQ(first.Line(), QStringLiteral("got:") + folder.path() + QStringLiteral("/-dash.php"));

    // A start without documents still reaches the first one (which comes to the front).
    Probe third(name, {}, folder.path());
    EXPECT_EQ(third.Line(), QStringLiteral("forwarded"));
    EXPECT_EQ(first.Line(), QStringLiteral("got:"));

    // The first program killed: its lock is stale and the next start takes over.
    first.KillHard();
    Probe fourth(name, {QStringLiteral("c.php")}, folder.path());
    EXPECT_EQ(fourth.Line(), QStringLiteral("primary"));
    EXPECT_EQ(fourth.Line(), QStringLiteral("listening"));
}

TEST(HandOver, NobodyListeningMeansARunOfItsOwn) {
    QTemporaryDir folder;
    const QString name = UniqueName();
    QProcessEnvironment hang = QProcessEnvironment::systemEnvironment();
    hang.insert(QStringLiteral("PROBE_NEVER_LISTEN"), QStringLiteral("1"));
    Probe first(name, {}, folder.path(), hang);
    ASSERT_EQ(first.Line(), QStringLiteral("primary"));

    // The first one never gets as far as listening: after the wait the second opens its
    // document itself.
    Probe second(name, {QStringLiteral("a.php")}, folder.path());
    EXPECT_EQ(second.Line(), QStringLiteral("second"));
    second.Line(); // its own socket may or may not be made
    EXPECT_EQ(second.Line(), QStringLiteral("opened:") + folder.path() + QStringLiteral("/a.php"));
}

} // namespace
