// The FTP session against a stand-in server whose disk is full, at its worst: it takes the
// upload ("150"), reads a little, resets the data connection and only after a pause sends its
// refusal on the control connection. curl meets the reset first and closes the control
// connection without reading it; the session must still give the server's reply, not a lost
// connection, and go on with a new login so that the partial copy can be removed.
#include "remote/remotesession.h"
#include "remote/remotetypes.h"

#include <QBuffer>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

int ListenOnLoopback(int& Port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    Port = ntohs(address.sin_port);
    return fd;
}

void Send(int Fd, const QByteArray& Line) {
    const QByteArray bytes = Line + "\r\n";
    (void)!send(Fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

class TFullDiskFtp {
public:
    ~TFullDiskFtp() {
        FStop = true;
        if (FListener >= 0)
            shutdown(FListener, SHUT_RDWR);
        if (FAccepter.joinable())
            FAccepter.join();
        for (int fd : FClients)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& thread : FThreads)
            thread.join();
        for (int fd : FClients)
            close(fd);
        if (FListener >= 0)
            close(FListener);
    }

    bool Start() {
        FListener = ListenOnLoopback(FPort);
        if (FListener < 0)
            return false;
        FAccepter = std::thread([this] {
            for (;;) {
                const int client = accept(FListener, nullptr, nullptr);
                if (client < 0 || FStop)
                    break;
                QMutexLocker lock(&FMutex);
                FClients.push_back(client);
                FThreads.emplace_back([this, client] { Serve(client); });
            }
        });
        return true;
    }
    int Port() const { return FPort; }
    int Logins() const { return FLogins; }
    QStringList Deleted() const {
        QMutexLocker lock(&FMutex);
        return FDeleted;
    }

private:
    void Serve(int Client) {
        Send(Client, "220 Stand-in ready.");
        int passive = -1;
        QByteArray pending;
        char buffer[4096];
        for (;;) {
            const qsizetype end = pending.indexOf('\n');
            if (end < 0) {
                const ssize_t got = recv(Client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                pending.append(buffer, got);
                continue;
            }
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const QByteArray verb = line.split(' ').value(0).toUpper();
            const QByteArray argument = line.mid(verb.size()).trimmed();
            if (verb == "USER") {
                Send(Client, "331 Password, please.");
            } else if (verb == "PASS") {
                ++FLogins;
                Send(Client, "230 Logged in.");
            } else if (verb == "PWD") {
                Send(Client, "257 \"/\" is the current folder.");
            } else if (verb == "FEAT") {
                Send(Client, "211-Features:\r\n EPSV\r\n211 End");
            } else if (verb == "EPSV") {
                int port = 0;
                passive = ListenOnLoopback(port);
                Send(Client,
                     "229 Entering Extended Passive Mode (|||" + QByteArray::number(port) + "|)");
            } else if (verb == "STOR" && passive >= 0) {
                const int data = accept(passive, nullptr, nullptr);
                close(passive);
                passive = -1;
                Send(Client, "150 Ok to send data.");
                // What a disk with a few kilobytes free takes, then the write fails: the data
                // connection is reset with the rest unread, and the reason follows later.
                qint64 taken = 0;
                while (data >= 0 && taken < 64 * 1024) {
                    const ssize_t got = recv(data, buffer, sizeof buffer, 0);
                    if (got <= 0)
                        break;
                    taken += got;
                }
                const linger reset{1, 0};
                setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(data);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                Send(Client, "452 Insufficient storage space.");
            } else if (verb == "DELE") {
                {
                    QMutexLocker lock(&FMutex);
                    FDeleted << QString::fromUtf8(argument);
                }
                Send(Client, "250 Deleted.");
            } else if (verb == "QUIT") {
                Send(Client, "221 Goodbye.");
                break;
            } else {
                Send(Client, "200 OK.");
            }
        }
        if (passive >= 0)
            close(passive);
    }

    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FLogins{0};
    std::thread FAccepter;
    mutable QMutex FMutex;
    std::vector<int> FClients;
    std::vector<std::thread> FThreads;
    QStringList FDeleted;
};

} // namespace

TEST(FtpFullDisk, TheLateReplyIsReadAndTheSessionGoesOn) {
    TFullDiskFtp server;
    ASSERT_TRUE(server.Start());
    QStringList log;
    TRemoteSessionHooks hooks;
    hooks.Log = [&log](const QString& Line) { log << Line; };
    std::unique_ptr<TRemoteSession> session = MakeRemoteSession(fstFTP, hooks);
    TFtpConnectionData connection;
    connection.ServerType = fstFTP;
    connection.Server = QStringLiteral("127.0.0.1");
    connection.Port = server.Port();
    connection.Username = QStringLiteral("site");
    connection.Password = QStringLiteral("secret");
    connection.Passive = true;
    session->Open(connection, TFtpConnectionSettings(), fmodeBinary);
    ASSERT_EQ(server.Logins(), 1);

    // Far more than the two ends' buffers hold: curl is still sending when the reset comes.
    QByteArray bytes(32 << 20, 'x');
    QBuffer source(&bytes);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    try {
        session->Upload(source, QStringLiteral("/t.php.tmp"), false, false);
        ADD_FAILURE() << "the upload was taken";
    } catch (const ERemote& error) {
        EXPECT_STREQ(RemoteFailureKindName(error.Kind()), "WriteFailed");
        EXPECT_EQ(error.Text(), QStringLiteral("The server could not write the file (its disk "
                                               "may be full). The server replied: 452 "
                                               "Insufficient storage space."));
        EXPECT_EQ(error.ReplyCode(), 452);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("452 Insufficient storage space.")))
        << log.join(u'\n').toStdString();

    // The reset had curl close the control connection: the session logged in again on its own
    // and removes the copy.
    EXPECT_TRUE(session->IsOpen());
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_NO_THROW(session->DeleteFile(QStringLiteral("/t.php.tmp")));
    EXPECT_EQ(server.Deleted(), QStringList{QStringLiteral("/t.php.tmp")});
    session->Close();
}
