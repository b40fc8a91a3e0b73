// The session log: its file name, what it writes around a session, that it stays private and
// that no password or passphrase reaches it.
#include "editor/model/tests/qstringprint.h"
#include "remote/remotetypes.h"
#include "remote/sessionlog.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened gives an empty list, so the comparisons fail instead of the helper.
// Skipping empty parts drops the piece after the last line break.
QStringList ReadLines(const QString& Name) {
    QFile file(Name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The mask removes the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat gives 0, which cannot pass for 0600.
mode_t ModeOf(const QString& Name) {
    struct stat st {};
    if (::stat(QFile::encodeName(Name).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The two secrets are distinct texts that occur nowhere else in the login, so finding either in a
// log proves a leak.
TFtpConnectionData Login() {
    TFtpConnectionData c;
    c.Server = QStringLiteral("files.example.org");
    c.Username = QStringLiteral("bob");
    c.Password = QStringLiteral("hunter2");
    c.KeyPassPhrase = QStringLiteral("open sesame");
    c.Port = 2222;
    c.ServerType = fstSFTP;
    return c;
}

const QDateTime FixedNow(QDate(2026, 3, 4), QTime(5, 6, 7));

} // namespace

TEST(SessionLog, FileNameKeepsOnlySafeCharactersOfTheServer) {
    // Each character that is not kept becomes one underscore: "::1" gives "__1". Dots stay, but
    // without slashes they cannot lead out of the folder. The two UTF-8 bytes of the accented
    // letter are one character, hence one underscore.
    const struct {
        const char* Server;
        const char* Expected;
    } rows[] = {
        {"files.example.org", "/logs/ftp.files.example.org.log"},
        {"my-host_2", "/logs/ftp.my-host_2.log"},
        {"::1", "/logs/ftp.__1.log"},
        {"../../etc/passwd", "/logs/ftp..._.._etc_passwd.log"},
        {"h\xc3\xa9te\nx", "/logs/ftp.h_te_x.log"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            TFtpSessionLog::FileNameFor(QStringLiteral("/logs"), QString::fromUtf8(row.Server)),
            QString::fromUtf8(row.Expected))
            << row.Server;
}

TEST(SessionLog, HeaderLinesAndFooterAroundTheSession) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFtpSessionLog log;
    // The clock must be set before Open, which already writes the start time.
    log.SetClock([] { return FixedNow; });
    ASSERT_TRUE(log.Open(dir.path(), Login()));
    log.Line(QStringLiteral("Successfully connected"));
    log.Close();
    EXPECT_FALSE(log.IsOpen());

    const QLocale locale = QLocale::system();
    // Built with the system locale, as the log does, so the test holds whatever time format the
    // machine uses.
    const QString stamp =
        QLatin1Char('[') + locale.toString(FixedNow.time(), QLocale::LongFormat) + "] ";
    const QStringList lines = ReadLines(dir.filePath("ftp.files.example.org.log"));
    const QStringList expected = {
        QString(40, QLatin1Char('=')),
        "FTP Log Started: " + locale.toString(FixedNow, QLocale::ShortFormat),
        "Server: files.example.org:2222",
        "Username: bob",
        stamp + "Successfully connected",
        "FTP Log Ended: " + locale.toString(FixedNow, QLocale::ShortFormat),
        QString(40, QLatin1Char('=')),
        stamp.trimmed(),
    };
    // The stamp alone ends with a blank that the line split keeps; compare without it.
    QStringList trimmed;
    for (const QString& line : lines)
        trimmed << (line == stamp ? stamp.trimmed() : line);
    EXPECT_EQ(trimmed, expected);
}

TEST(SessionLog, NoPasswordOrPassphraseIsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFtpSessionLog log;
    ASSERT_TRUE(log.Open(dir.path(), Login()));
    log.Line(QStringLiteral("> USER bob"));
    log.Line(QStringLiteral("> PASS hunter2"));
    // This text is not among the login's secrets, so it can be hidden only because it follows
    // PASS.
    log.Line(QStringLiteral("PASS bob@proxyuser@site"));
    // One call may carry several lines: the PASS in the middle must be masked while its neighbours
    // stay readable.
    log.Line(QStringLiteral("> USER bob\r\n> PASS whatever\r\n< 230 Logged in"));
    // Here no PASS marks the secrets; they must be found by their values from the login given to
    // Open.
    log.Line(QStringLiteral("key opened with open sesame; login with hunter2"));
    log.Close();

    const QString text = ReadLines(dir.filePath("ftp.files.example.org.log")).join('\n');
    EXPECT_FALSE(text.contains("hunter2")) << qPrintable(text);
    EXPECT_FALSE(text.contains("open sesame")) << qPrintable(text);
    EXPECT_FALSE(text.contains("whatever")) << qPrintable(text);
    EXPECT_FALSE(text.contains("proxyuser")) << qPrintable(text);
    // One for each PASS command above, including the one inside the text of several lines.
    EXPECT_EQ(text.count("PASS ***"), 3);
    EXPECT_TRUE(text.contains("> USER bob"));
    EXPECT_TRUE(text.contains("< 230 Logged in"));
}

TEST(SessionLog, PrivateAppendedAndNeverThroughALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("ftp.files.example.org.log");
    {
        // A log left by an older run, readable by others.
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier session\n");
        old.close();
        ::chmod(QFile::encodeName(name).constData(), 0644);
    }
    TFtpSessionLog log;
    ASSERT_TRUE(log.Open(dir.path(), Login()));
    log.Close();
    // Opening an existing log must tighten its mode: it was 0644 before.
    EXPECT_EQ(ModeOf(name), mode_t(0600));
    // The old line still comes first, so Open appended rather than truncated. value(0) gives an
    // empty string for an empty list, so a lost log fails the check without a crash.
    EXPECT_EQ(ReadLines(name).value(0), "earlier session");

    // A fresh log is private from the start.
    TFtpConnectionData other = Login();
    // The same log object is opened again after Close, now for another server and so another file.
    other.Server = QStringLiteral("fresh");
    ASSERT_TRUE(log.Open(dir.path(), other));
    log.Close();
    EXPECT_EQ(ModeOf(dir.filePath("ftp.fresh.log")), mode_t(0600));

    // A link planted under the log's name is not followed.
    const QString target = dir.filePath("victim");
    QFile victim(target);
    // The target exists and is empty, so any byte written through the link would show in its size.
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.close();
    other.Server = QStringLiteral("linked");
    ASSERT_TRUE(QFile::link(target, dir.filePath("ftp.linked.log")));
    EXPECT_FALSE(log.Open(dir.path(), other));
    // Line after a failed Open must do nothing, since callers may go on logging without a file.
    log.Line(QStringLiteral("nothing"));
    EXPECT_EQ(QFileInfo(target).size(), 0);

    // A folder that cannot hold the log: the session goes on without one.
    EXPECT_FALSE(log.Open(dir.filePath("missing/folder"), Login()));
    EXPECT_FALSE(log.IsOpen());
}
