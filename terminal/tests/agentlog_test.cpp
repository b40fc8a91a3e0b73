#include "terminal/agentlog.h"

#include "shell/appfolders.h"
#include "terminal/mcpmessages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The per-user folders in a temporary XDG tree for the time of a test.
class AgentLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FHome.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            FSaved.append({name, qgetenv(name)});
            qputenv(name, QDir(FHome.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
        }
        PortableMode = false;
        InitAppFolders();
        FLog = AgentLogFileName();
        ASSERT_TRUE(FLog.startsWith(FHome.path())) << FLog.toStdString();
        ASSERT_TRUE(FLog.endsWith(QStringLiteral("/claudecode.log")));
    }
    void TearDown() override {
        for (const auto& [name, value] : FSaved)
            qputenv(name, value);
    }

    QByteArray Bytes() const {
        QFile file(FLog);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }
    // The lines of the log without their time stamps; a line without a well-formed stamp is
    // kept whole, so that it shows in the failure.
    QStringList Texts() const {
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
        QStringList texts;
        const QString all = QString::fromUtf8(Bytes());
        EXPECT_TRUE(all.isEmpty() || all.endsWith(QLatin1Char('\n')));
        for (const QString& line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = stamp.match(line);
            texts.append(m.hasMatch() ? line.mid(m.capturedLength()) : line);
        }
        return texts;
    }

    QTemporaryDir FHome;
    QList<QPair<const char*, QByteArray>> FSaved;
    QString FLog;
};

TEST_F(AgentLogTest, LineIsLocalTimeTwoBlanksAndText) {
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    WriteAgentLog(QStringLiteral("client connected"));
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QByteArray bytes = Bytes();
    static const QRegularExpression line(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})  client connected\\n$"));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(bytes));
    ASSERT_TRUE(m.hasMatch()) << bytes.toStdString();
    const QDateTime stamp =
        QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    ASSERT_TRUE(stamp.isValid());
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);

    // Appended: the next call adds a line and leaves the first as it was.
    WriteAgentLog(QStringLiteral("client disconnected"));
    EXPECT_TRUE(Bytes().startsWith(bytes));
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("client connected"),
                                    QStringLiteral("client disconnected")}));
}

TEST_F(AgentLogTest, TextIsUtf8AndCannotForgeLines) {
    const QString text = QStringLiteral("<< {\"text\":\"Grüße € 😀\"}");
    WriteAgentLog(text);
    EXPECT_TRUE(Bytes().endsWith("  << {\"text\":\"Gr\xc3\xbc\xc3\x9f"
                                 "e \xe2\x82\xac "
                                 "\xf0\x9f\x98\x80\"}\n"));

    struct TCase {
        QString Text;
        QString Logged;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
        {QStringLiteral("x\r\n2020-01-01 00:00:00.000  === server started ==="),
         QStringLiteral("x\\r\\n2020-01-01 00:00:00.000  === server started ===")},
        {QStringLiteral("bell\a esc\x1b[2J tab\tend"),
         QStringLiteral("bell\\u0007 esc\\u001b[2J tab\tend")},
        {QStringLiteral("sep") + QChar(0x2028) + QStringLiteral("par") + QChar(0x2029),
         QStringLiteral("sep\\u2028par\\u2029")},
    };
    for (const TCase& c : cases)
        WriteAgentLog(c.Text);
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), qsizetype(cases.size()) + 1) << Bytes().toStdString();
    EXPECT_EQ(texts.first(), text);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(texts.at(qsizetype(i) + 1), cases[i].Logged);
}

TEST_F(AgentLogTest, LongMessageLoggedCut) {
    WriteAgentLog(McpTrafficLine(TMcpTraffic::HttpRequest, QString(5000, QLatin1Char('q'))));
    EXPECT_EQ(Texts(), QStringList(QStringLiteral("http<< ") + QString(4000, QLatin1Char('q')) +
                                   QStringLiteral("...[5000 chars total]")));
}

TEST_F(AgentLogTest, FileIsTheOwnersAlone) {
    WriteAgentLog(QStringLiteral("first"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(FLog).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A log left readable by others (the auth tokens are in it) is closed to them again.
    ASSERT_EQ(::chmod(QFile::encodeName(FLog).constData(), 0644), 0);
    WriteAgentLog(QStringLiteral("second"));
    ASSERT_EQ(::stat(QFile::encodeName(FLog).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// The log is state: in the logs folder of $XDG_STATE_HOME, made private, and never again in the
// configuration folder where it used to go.
TEST_F(AgentLogTest, LogLivesInTheStateFoldersLogs) {
    const QString state = QDir(FHome.path()).filePath(QStringLiteral("XDG_STATE_HOME"));
    EXPECT_EQ(FLog, state + QStringLiteral("/Quillmere/Corvel PHP/logs/claudecode.log"));
    const QString logs = QFileInfo(FLog).absolutePath();
    ASSERT_TRUE(!QFileInfo::exists(logs) || QDir(logs).removeRecursively());
    WriteAgentLog(QStringLiteral("in the state folder"));
    EXPECT_EQ(Texts(), QStringList(QStringLiteral("in the state folder")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(FLog).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(logs).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_FALSE(QFileInfo::exists(UserDataFolder() + QStringLiteral("claudecode.log")));
    EXPECT_FALSE(FLog.startsWith(UserDataFolder()));
}

TEST_F(AgentLogTest, MissingFolderIsMade) {
    ASSERT_TRUE(QDir(LogsFolder()).removeRecursively());
    WriteAgentLog(QStringLiteral("after the folder went"));
    EXPECT_EQ(Texts(), QStringList(QStringLiteral("after the folder went")));
}

// Only a regular file is the log: a symbolic link or a pipe planted under its name is neither
// followed nor waited on, and nothing is written anywhere.
TEST_F(AgentLogTest, OnlyARegularFileIsWritten) {
    const QByteArray log = QFile::encodeName(FLog);
    const QString target = QDir(FHome.path()).filePath(QStringLiteral("victim.txt"));
    {
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("untouched\n");
    }
    ASSERT_TRUE(QDir().mkpath(LogsFolder()));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), log.constData()), 0);
    WriteAgentLog(QStringLiteral("through the link"));
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("untouched\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(log.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A dangling link is not made into a file at its target either.
    ASSERT_EQ(::unlink(log.constData()), 0);
    const QString nowhere = QDir(FHome.path()).filePath(QStringLiteral("nowhere.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(nowhere).constData(), log.constData()), 0);
    WriteAgentLog(QStringLiteral("through the dangling link"));
    EXPECT_FALSE(QFile::exists(nowhere));

    // A pipe without a reader: the write returns at once instead of waiting for one.
    ASSERT_EQ(::unlink(log.constData()), 0);
    ASSERT_EQ(::mkfifo(log.constData(), 0600), 0);
    WriteAgentLog(QStringLiteral("into a pipe nobody reads"));
    // With a reader: still nothing goes into the pipe.
    const int reader = ::open(log.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteAgentLog(QStringLiteral("into a pipe somebody reads"));
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
}

TEST_F(AgentLogTest, ConcurrentWritersGiveWholeLines) {
    constexpr int threads = 8;
    constexpr int perThread = 200;
    // Long enough that a line torn by another thread's write would show.
    const QString padding(300, QLatin1Char('.'));
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t, &padding] {
            for (int i = 0; i < perThread; ++i)
                WriteAgentLog(QStringLiteral("writer %1 line %2 ").arg(t).arg(i) + padding);
        });
    for (std::thread& writer : writers)
        writer.join();

    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), threads * perThread);
    static const QRegularExpression whole(QStringLiteral("^writer (\\d) line (\\d+) \\.{300}$"));
    QSet<QString> seen;
    for (const QString& text : texts) {
        const QRegularExpressionMatch m = whole.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        seen.insert(m.captured(1) + QLatin1Char('/') + m.captured(2));
    }
    EXPECT_EQ(seen.size(), threads * perThread);
}

// The shut-down is for the rest of the process, so it runs in a child of this one.
TEST_F(AgentLogTest, NothingIsWrittenAfterShutdown) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            WriteAgentLog(QStringLiteral("before"));
            ShutdownAgentLog();
            WriteAgentLog(QStringLiteral("after"));
            std::thread late([] { WriteAgentLog(QStringLiteral("after, from a thread")); });
            late.join();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Texts(), QStringList(QStringLiteral("before")));
}

} // namespace
