/*
 * Checks the texts that remote connections are built from, without any server: URLs, converted
 * line ends, log lines, PWD replies, proxy logins and quoted SFTP paths. Most tests feed fixed
 * input to a function and compare the whole result. The line end converter keeps state between
 * calls and needs a closing Finish(). The last test makes real session objects but never opens
 * them, and checks the kind of error they throw.
 */
#include "remote/curleasy.h"
#include "remote/ftpsession.h"
#include "remote/sftpsession.h"

#include <gtest/gtest.h>

// In an FTP URL curl takes the path as relative to the login folder, so the leading slash is sent
// escaped as %2F to start from the server's root. "/www" as a folder becomes "%2F", "www" and a
// closing "/". The port is written even when it is the scheme's usual one.
TEST(RemoteUrls, PathsFromTheRootWithEscapedSegments) {
    struct Row {
        const char* Scheme;
        const char* Host;
        int Port;
        const char* Path;
        // Adds the closing slash that makes curl list a folder instead of fetching a file: "/srv"
        // becomes "/srv/". The root gets no second slash.
        bool Folder;
        const char* Url;
    };
    const Row rows[] = {
        {"ftp", "example.com", 21, "/", true, "ftp://example.com:21/%2F"},
        {"ftp", "example.com", 21, "/www", true, "ftp://example.com:21/%2Fwww/"},
        {"ftp", "example.com", 2121, "/a b/c.php", false, "ftp://example.com:2121/%2Fa%20b/c.php"},
        // Characters that would end or change the URL are escaped.
        {"ftp", "h", 21, "/x#y/100%/q?z;type=a", false,
         "ftp://h:21/%2Fx%23y/100%25/q%3Fz%3Btype%3Da"},
        // Unicode goes as UTF-8 bytes.
        {"ftp", "h", 21, "/caf\xc3\xa9/\xe6\x97\xa5.txt", false,
         "ftp://h:21/%2Fcaf%C3%A9/%E6%97%A5.txt"},
        // Dot segments reach the server instead of being folded away by the library.
        {"ftp", "h", 21, "/a/..", true, "ftp://h:21/%2Fa/%2E%2E/"},
        {"ftp", "h", 21, "/a/.hidden", false, "ftp://h:21/%2Fa/.hidden"},
        {"ftps", "::1", 990, "/x", false, "ftps://[::1]:990/%2Fx"},
        {"ftp", "fe80::1", 21, "/", true, "ftp://[fe80::1]:21/%2F"},
        {"ftp", "[::1]", 21, "/", true, "ftp://[::1]:21/%2F"},
        {"ftp", "192.168.0.1", 21, "/", true, "ftp://192.168.0.1:21/%2F"},
        // SFTP paths are absolute already.
        {"sftp", "h", 22, "/home/u/a b", false, "sftp://h:22/home/u/a%20b"},
        {"sftp", "h", 22, "/", true, "sftp://h:22/"},
        {"sftp", "::1", 2222, "/srv", true, "sftp://[::1]:2222/srv/"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RemoteUrl(row.Scheme, QString::fromUtf8(row.Host), row.Port,
                            QString::fromUtf8(row.Path), row.Folder),
                  QByteArray(row.Url))
            << row.Path;
}

// Every way a text can be cut into two chunks gives the same bytes as converting it whole: a
// CR LF pair split between chunks becomes one LF, a CR alone stays.
TEST(RemoteAsciiDownload, CrLfBecomesLfAcrossChunkBoundaries) {
    struct Row {
        QByteArray In;
        QByteArray Out;
    };
    const Row rows[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"\r\n\r\n", "\n\n"},
        {"a\rb", "a\rb"},
        {"a\r\r\nb", "a\r\nb"},
        {"end\r", "end\r"},
        {"lf only\n", "lf only\n"},
        {"", ""},
    };
    for (const Row& row : rows) {
        // Both ends are included, so either chunk may be empty. "a\r\nb\r\n" has 6 bytes and is
        // tried with 7 cuts; the cut at 2 puts the CR at the end of one chunk and its LF at the
        // start of the next. The empty text still runs once.
        for (qsizetype cut = 0; cut <= row.In.size(); ++cut) {
            // A new converter for each cut, because it carries an undecided CR from one call to
            // the next.
            TCrLfToLf converter;
            QByteArray out;
            converter.Convert(row.In.constData(), size_t(cut), out);
            converter.Convert(row.In.constData() + cut, size_t(row.In.size() - cut), out);
            // A CR at the very end has no next byte to settle it, so "end\r" is complete only
            // after Finish().
            converter.Finish(out);
            EXPECT_EQ(out, row.Out) << row.In.toStdString() << " cut at " << cut;
        }
        // One byte at a time.
        TCrLfToLf converter;
        QByteArray out;
        for (const char c : row.In)
            converter.Convert(&c, 1, out);
        converter.Finish(out);
        EXPECT_EQ(out, row.Out);
    }
}

// The command word is recognised in either letter case and logged as "PASS". The three stars do
// not depend on the password, so not even its length shows. Other commands keep their argument and
// lose only the line end.
TEST(RemoteSessionLog, PasswordsNeverReachTheLog) {
    EXPECT_EQ(TCurlEasy::LoggedCommand("PASS secret\r\n"), QStringLiteral("PASS ***"));
    EXPECT_EQ(TCurlEasy::LoggedCommand("pass secret@proxy"), QStringLiteral("PASS ***"));
    EXPECT_EQ(TCurlEasy::LoggedCommand("USER web\r\n"), QStringLiteral("USER web"));
}

TEST(FtpReplies, FolderOfAPwdReply) {
    EXPECT_EQ(ParsePwdReply(QStringLiteral("257 \"/home/web\" is the current directory")),
              QStringLiteral("/home/web"));
    // Inside the quoted folder a doubled quote stands for one quote, so only a single one ends the
    // name. A reply with no quotes, or with no closing quote, gives an empty string rather than
    // part of a path.
    EXPECT_EQ(ParsePwdReply(QStringLiteral("257 \"/a \"\"quoted\"\" b\" created")),
              QStringLiteral("/a \"quoted\" b"));
    EXPECT_EQ(ParsePwdReply(QStringLiteral("257 \"/\"")), QStringLiteral("/"));
    EXPECT_EQ(ParsePwdReply(QStringLiteral("257 no quotes")), QString());
    EXPECT_EQ(ParsePwdReply(QStringLiteral("257 \"/unterminated")), QString());
}

// The proxy kinds as the login curl makes and the commands that follow it.
TEST(FtpProxy, LoginStylesAsCommandSequences) {
    // Site and proxy get different names, ports and logins, so each value in a plan shows where it
    // came from: web and pw belong to the site, pu and pp to the proxy.
    TFtpConnectionData connection;
    connection.Server = QStringLiteral("site.example");
    connection.Port = 2121;
    connection.Username = QStringLiteral("web");
    connection.Password = QStringLiteral("pw");
    TFtpConnectionSettings settings;
    settings.ProxyServer = QStringLiteral("proxy.lan");
    settings.ProxyPort = 8021;
    settings.ProxyUsername = QStringLiteral("pu");
    settings.ProxyPassword = QStringLiteral("pp");
    struct Row {
        TFtpProxyType Type;
        const char* Host;
        int Port;
        const char* User;
        const char* Password;
        // What follows the login, in this order. It stays empty where the user name and password
        // already carry everything.
        QStringList Commands;
    };
    // For proxUserPass both logins are joined: "web", "pu" and "site.example:2121" make the user,
    // "pw" and "pp" the password. For proxTransparent the host stays the site's own, the first
    // login is the proxy's, and the site's USER and PASS follow as commands.
    const Row rows[] = {
        {proxNone, "site.example", 2121, "web", "pw", {}},
        {proxUserSite, "proxy.lan", 8021, "web@site.example:2121", "pw", {}},
        {proxSite,
         "proxy.lan",
         8021,
         "pu",
         "pp",
         {"SITE site.example:2121", "USER web", "PASS pw"}},
        {proxOpen,
         "proxy.lan",
         8021,
         "pu",
         "pp",
         {"OPEN site.example:2121", "USER web", "PASS pw"}},
        {proxUserPass, "proxy.lan", 8021, "web@pu@site.example:2121", "pw@pp", {}},
        {proxTransparent, "site.example", 2121, "pu", "pp", {"USER web", "PASS pw"}},
        // SOCKS proxies are no FTP login: the site is reached through the proxy URL.
        {proxSocks5, "site.example", 2121, "web", "pw", {}},
    };
    for (const Row& row : rows) {
        settings.ProxyType = row.Type;
        const TFtpLoginPlan plan = FtpLoginPlan(connection, settings);
        EXPECT_EQ(plan.Host, QString::fromUtf8(row.Host)) << row.Type;
        EXPECT_EQ(plan.Port, row.Port) << row.Type;
        EXPECT_EQ(plan.User, QString::fromUtf8(row.User)) << row.Type;
        EXPECT_EQ(plan.Password, QString::fromUtf8(row.Password)) << row.Type;
        EXPECT_EQ(plan.Commands, row.Commands) << row.Type;
    }
    // The default port of the site is left out of its name; a proxy without a port uses 21.
    connection.Port = 0;
    settings.ProxyPort = 0;
    settings.ProxyType = proxUserSite;
    const TFtpLoginPlan plan = FtpLoginPlan(connection, settings);
    EXPECT_EQ(plan.User, QStringLiteral("web@site.example"));
    EXPECT_EQ(plan.Port, 21);
}

TEST(RemoteProxy, SocksUrlsForBothVersions) {
    TFtpConnectionSettings settings;
    settings.ProxyServer = QStringLiteral("127.0.0.1");
    settings.ProxyPort = 1080;
    settings.ProxyType = proxSocks4;
    EXPECT_EQ(SocksProxyUrl(settings), QByteArray("socks4://127.0.0.1:1080"));
    // Version 5 lets the proxy resolve the server's name.
    settings.ProxyType = proxSocks5;
    settings.ProxyServer = QStringLiteral("::1");
    // Without a port a SOCKS proxy gets 1080, unlike the FTP proxies above, which get 21. The IPv6
    // address needs its brackets to keep the port apart.
    settings.ProxyPort = 0;
    EXPECT_EQ(SocksProxyUrl(settings), QByteArray("socks5h://[::1]:1080"));
    // An FTP style proxy has no SOCKS URL; the empty result says so.
    settings.ProxyType = proxSite;
    EXPECT_TRUE(SocksProxyUrl(settings).isEmpty());
}

// The quotes keep a path with blanks in one piece. A quote or backslash inside gets a backslash
// before it, so /back\slash is sent as "/back\\slash".
TEST(SftpQuote, PathsAreOneQuotedArgument) {
    EXPECT_EQ(SftpQuotedPath(QStringLiteral("/a b/c")), QStringLiteral("\"/a b/c\""));
    EXPECT_EQ(SftpQuotedPath(QStringLiteral("/say \"hi\"")), QStringLiteral("\"/say \\\"hi\\\"\""));
    EXPECT_EQ(SftpQuotedPath(QStringLiteral("/back\\slash")), QStringLiteral("\"/back\\\\slash\""));
}

// A closed session refuses commands without touching the network, and a name with a line break
// never becomes a command.
TEST(RemoteSessions, ClosedSessionsAndLineBreaksAreRefused) {
    for (const TFtpServerType type : {fstFTP, fstSFTP, fstFTPSExplicit}) {
        TRemoteSessionHooks hooks;
        std::unique_ptr<TRemoteSession> session = MakeRemoteSession(type, hooks);
        EXPECT_EQ(session->IsSftp(), type == fstSFTP);
        EXPECT_FALSE(session->IsOpen());
        // Caught by hand instead of with EXPECT_THROW, because the kind of the error is checked as
        // well as its type.
        try {
            session->List(QStringLiteral("/"));
            ADD_FAILURE() << "listing on a closed session";
        } catch (const ERemote& error) {
            EXPECT_EQ(error.Kind(), TRemoteFailureKind::Closed);
        }
        try {
            // This session is closed too, yet the error is Other and not Closed: the name is
            // checked before the connection. Sent as it is, the text would be two commands, the
            // second deleting /b.
            session->DeleteFile(QStringLiteral("/a\r\nDELE /b"));
            ADD_FAILURE() << "a line break went through";
        } catch (const ERemote& error) {
            EXPECT_EQ(error.Kind(), TRemoteFailureKind::Other);
        }
        EXPECT_EQ(session->CommandCount(QStringLiteral("DELE")), 0);
    }
}
