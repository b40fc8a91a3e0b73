#pragma once
// A relay between the program and a test server that breaks every connection it carries once the
// program has sent a chosen number of bytes through it: a connection killed in the middle of an
// upload at a point the test decides, without a timer. It listens on 127.0.0.2 on the server's own
// port numbers and passes each connection on to the same port on 127.0.0.1, so the passive data
// connections of FTP, which the program opens to the address of its control connection, run
// through it as well. It reads no protocol: TLS and SSH pass through unchanged.

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace testservers {

class TCutProxy {
public:
    TCutProxy() = default;
    ~TCutProxy();
    TCutProxy(const TCutProxy&) = delete;
    TCutProxy& operator=(const TCutProxy&) = delete;

    // The address the program connects to instead of the server's.
    static QString Address() { return QStringLiteral("127.0.0.2"); }
    // Listens on each of Ports (a server's port and, for FTP, its passive ports); false when one
    // cannot be bound.
    bool Start(const QList<int>& Ports);
    void Stop();
    // From now on, after Bytes more bytes from the program (all connections counted together),
    // those bytes reach the server and then every connection is reset and no new one accepted.
    void CutAfter(qint64 Bytes);
    // Whether the cut has happened.
    bool HasCut() const { return FCut.load(); }

private:
    void Loop();

    std::thread FThread;
    QList<int> FListeners;
    int FWake[2] = {-1, -1};
    std::atomic<qint64> FLimit{-1};
    std::atomic<bool> FCut{false};
    std::atomic<bool> FStop{false};
};

} // namespace testservers
