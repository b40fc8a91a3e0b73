// The private database servers of the slow tests, each proven on its own through Qt's drivers:
// the test user logs in with its password and with no other, the server listens on 127.0.0.1
// only and keeps UTF-8 text whole, FillTable makes its rows, and nothing of the server is left
// once it stops or once its test program dies.
#include "database/tests/support/dbservers.h"
#include "database/tests/support/serverskip.h"
#include "editor/model/tests/qstringprint.h"
#include "tests/support/proctable.h"
#include "tests/support/sharedtemp.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

using namespace dbservers;

namespace {

struct TServerRow {
    const char* Name;
    TDbEngine Engine;
    const char* VersionSql;
    const char* VersionText;  // a piece of the version's answer
    const char* RefusedText;  // a piece of the driver's message for a wrong password
    const char* CharLength;   // the function that counts characters
    const char* NationalText; // a text column that holds any character
};

void PrintTo(const TServerRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TServerRow ServerRows[] = {
    {"MariaDB", TDbEngine::MySql, "SELECT VERSION()", "MariaDB", "Access denied for user",
     "CHAR_LENGTH", "VARCHAR(40)"},
    {"PostgreSQL", TDbEngine::PostgreSql, "SELECT version()", "PostgreSQL 15",
     "password authentication failed", "CHAR_LENGTH", "VARCHAR(40)"},
    {"Firebird", TDbEngine::Firebird,
     "SELECT rdb$get_context('SYSTEM', 'ENGINE_VERSION') FROM rdb$database", "3.0",
     "user name and password are not defined", "CHAR_LENGTH", "VARCHAR(40)"},
};

std::string RowName(const ::testing::TestParamInfo<TServerRow>& Info) {
    return Info.param.Name;
}

// The live (not zombie) processes whose process group is Pgid.
QStringList LiveProcessesOfGroup(qint64 Pgid) {
    QStringList live;
    for (const TProcEntry& process : ProcessTable())
        if (process.State != 'Z' && process.Group == Pgid)
            live << QStringLiteral("%1 %1 (%2)")
                        .arg(process.Pid)
                        .arg(QString::fromStdString(process.Name));
    return live;
}

// The local addresses of every socket that listens on Port, as "a.b.c.d" or "ipv6".
QStringList ListeningAddresses(int Port) {
    QStringList addresses;
    for (const TListeningSocket& socket : ListeningSockets(Port)) {
        if (socket.Address.size() != 8) {
            addresses << QStringLiteral("ipv6");
            continue;
        }
        const quint32 ip = quint32(std::strtoul(socket.Address.c_str(), nullptr, 16));
        addresses << QStringLiteral("%1.%2.%3.%4")
                         .arg(ip & 0xFF)
                         .arg((ip >> 8) & 0xFF)
                         .arg((ip >> 16) & 0xFF)
                         .arg(ip >> 24);
    }
    return addresses;
}

bool WaitFor(const std::function<bool()>& Done, int Ms) {
    for (int waited = 0; waited < Ms; waited += 50) {
        if (Done())
            return true;
        QThread::msleep(50);
    }
    return Done();
}

class DbServerTest : public ::testing::TestWithParam<TServerRow> {};

TEST_P(DbServerTest, LetsOnlyTheTestUserInOnLoopbackAndLeavesNothingWhenStopped) {
    const TServerRow& row = GetParam();
    auto server = MakeDbServer(row.Engine);
    CORVEL_START_SERVER_OR_SKIP(*server);
    const TSqlSite site = server->Site();
    {
        TDirectConnection connection(site);
        ASSERT_TRUE(connection.Open()) << connection.Error().toStdString();
        const QStringList version = connection.Column(QString::fromLatin1(row.VersionSql));
        ASSERT_EQ(version.size(), 1) << connection.Error().toStdString();
        EXPECT_TRUE(version[0].contains(QString::fromLatin1(row.VersionText)))
            << version[0].toStdString();

        // Text that needs four bytes in UTF-8 is stored as characters, not as bytes or "?".
        const QString text = QStringLiteral("\U0001F600 na\u00EFve \u03A9");
        ASSERT_TRUE(connection.Exec({QStringLiteral("CREATE TABLE %1 (%2 %3)")
                                         .arg(QuoteName(row.Engine, QStringLiteral("Probe")),
                                              QuoteName(row.Engine, QStringLiteral("t")),
                                              QString::fromLatin1(row.NationalText))}))
            << connection.Error().toStdString();
        QSqlQuery insert(connection.Db());
        ASSERT_TRUE(insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (?)")
                                       .arg(QuoteName(row.Engine, QStringLiteral("Probe")))));
        insert.addBindValue(text);
        ASSERT_TRUE(insert.exec());
        const QString select = QStringLiteral("SELECT %2, %1(%2) FROM %3")
                                   .arg(QString::fromLatin1(row.CharLength),
                                        QuoteName(row.Engine, QStringLiteral("t")),
                                        QuoteName(row.Engine, QStringLiteral("Probe")));
        QSqlQuery read(connection.Db());
        ASSERT_TRUE(read.exec(select) && read.next()) << select.toStdString();
        EXPECT_EQ(read.value(0).toString(), text);
        EXPECT_EQ(read.value(1).toInt(), 9);
    }

    EXPECT_EQ(ListeningAddresses(server->Port()), QStringList{QStringLiteral("127.0.0.1")});

    TSqlSite wrong = site;
    wrong.Password = QStringLiteral("not-the-password");
    TDirectConnection refused(wrong);
    EXPECT_FALSE(refused.Open());
    EXPECT_TRUE(refused.Error().contains(QString::fromLatin1(row.RefusedText)))
        << refused.Error().toStdString();

    const qint64 pid = server->ProcessId();
    const QString folder = server->Folder();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QFileInfo(folder).isDir());
    server->Stop();
    EXPECT_FALSE(server->IsRunning());
    EXPECT_EQ(LiveProcessesOfGroup(pid), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(ListeningAddresses(server->Port()), QStringList());
}

// A runner whose TMPDIR is a folder of its own with mode 0700 still gets a PostgreSQL server:
// initdb and the server run as the user postgres, who must reach the server's folder and the
// password file in it.
TEST(DbServerFolders, PostgreSqlStartsWhenTheTemporaryFolderIsPrivate) {
    TPrivateTmpdir tmpdir;
    ASSERT_FALSE(tmpdir.Path().isEmpty());
    ASSERT_EQ(QDir::tempPath(), tmpdir.Path());
    auto server = MakeDbServer(TDbEngine::PostgreSql);
    CORVEL_START_SERVER_OR_SKIP(*server);
    EXPECT_FALSE(server->Folder().startsWith(tmpdir.Path() + QLatin1Char('/')));
    TDirectConnection connection(server->Site());
    ASSERT_TRUE(connection.Open()) << connection.Error().toStdString();
    EXPECT_EQ(connection.Column(QStringLiteral("SELECT 6 * 7")), QStringList{QStringLiteral("42")})
        << connection.Error().toStdString();
}

// A test program killed in the middle (a crash, a time-out) takes its server with it, and the
// folder it left is removed by the next start.
TEST_P(DbServerTest, DiesWithItsTestProgram) {
    const TServerRow& row = GetParam();
    CORVEL_SKIP_UNLESS_SERVER_CAN_RUN(*MakeDbServer(row.Engine));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--die-with-server"), QString::number(int(row.Engine))});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(words.size(), 3) << "the child did not start its server";
    ASSERT_EQ(words[0], "SERVER");
    const qint64 pid = words[1].toLongLong();
    const QString folder = QString::fromUtf8(words[2]);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitFor([&] { return LiveProcessesOfGroup(pid).isEmpty(); }, 60000))
        << LiveProcessesOfGroup(pid).join(QLatin1Char('\n')).toStdString();
    // The folder outlives its program until a start sweeps it away: this test's own sweep, or
    // one of a test running beside it. A sweep beside this one may be halfway through it, so
    // this one is repeated until the folder is gone.
    EXPECT_TRUE(WaitFor(
        [&] {
            RemoveStaleFolders();
            return !QFileInfo::exists(folder);
        },
        60000))
        << QDir(folder)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
               .join(QLatin1Char(' '))
               .toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, DbServerTest, ::testing::ValuesIn(ServerRows), RowName);

struct TFillRow {
    const char* Name;
    TDbEngine Engine;
};

void PrintTo(const TFillRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TFillRow FillRows[] = {
    {"SQLite", TDbEngine::SQLite},
    {"MariaDB", TDbEngine::MySql},
    {"PostgreSQL", TDbEngine::PostgreSql},
    {"Firebird", TDbEngine::Firebird},
};

class DbFillTest : public ::testing::TestWithParam<TFillRow> {};

TEST_P(DbFillTest, MakesTheTableAndItsRowsOnTheServer) {
    const TFillRow& row = GetParam();
    auto server = MakeDbServer(row.Engine);
    CORVEL_START_SERVER_OR_SKIP(*server);
    TDirectConnection connection(server->Site());
    ASSERT_TRUE(connection.Open()) << connection.Error().toStdString();
    QString error;
    ASSERT_TRUE(FillTable(connection.Db(), row.Engine, QStringLiteral("MixedRows"), 1001, &error))
        << error.toStdString();
    // The name keeps its letter case (no engine folds a quoted name).
    EXPECT_TRUE(connection.Db().tables().contains(QStringLiteral("MixedRows")))
        << connection.Db().tables().join(QLatin1Char(' ')).toStdString();

    QSqlQuery query(connection.Db());
    const QString table = QuoteName(row.Engine, QStringLiteral("MixedRows"));
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*), MIN(%1), MAX(%1) FROM %2")
                               .arg(QuoteName(row.Engine, QStringLiteral("id")), table)) &&
                query.next());
    EXPECT_EQ(query.value(0).toInt(), 1001);
    EXPECT_EQ(query.value(1).toInt(), 1);
    EXPECT_EQ(query.value(2).toInt(), 1001);

    ASSERT_TRUE(query.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 = 1001")
                               .arg(table, QuoteName(row.Engine, QStringLiteral("id")))) &&
                query.next());
    const QSqlRecord record = query.record();
    ASSERT_EQ(record.count(), 5);
    const QStringList names = {record.fieldName(0), record.fieldName(1), record.fieldName(2),
                               record.fieldName(3), record.fieldName(4)};
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount"),
                           QStringLiteral("created"), QStringLiteral("note")}));
    EXPECT_EQ(query.value(1).toString(), QStringLiteral("name 1001"));
    EXPECT_DOUBLE_EQ(query.value(2).toDouble(), 1501.5);
    // SQLite keeps dates as text, which reads as a date all the same.
    EXPECT_EQ(query.value(3).toDate(), QDate(2020, 1, 1).addDays(1001));
    EXPECT_EQ(query.value(4).toString(), QStringLiteral("note 1001"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DbFillTest, ::testing::ValuesIn(FillRows),
                         [](const ::testing::TestParamInfo<TFillRow>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
