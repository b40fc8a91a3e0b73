/*
 * Relays TCP connections on one background thread until a chosen number of bytes from the program
 * has passed, then resets them all. Start binds the listeners and makes the wake pipe before it
 * starts the thread; from then on the listener list belongs to the thread until Stop has joined
 * it. The limit, the cut flag and the stop flag are atomics, the only state both sides touch while
 * the loop runs. Each pass of Loop builds a fresh poll set, accepts, moves bytes through one
 * buffer per direction and drops finished links.
 */
#include "remote/tests/support/cutproxy.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace testservers {

namespace {

// What one direction may hold before its reader waits for the writer.
constexpr qsizetype BufferLimit = 1 << 20;

// F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
void SetNonBlocking(int Fd) {
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

sockaddr_in Loopback(const char* Address, int Port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Port));
    ::inet_pton(AF_INET, Address, &address.sin_addr);
    return address;
}

// Closed with a reset, as a dropped connection ends: the other side's next read or write fails.
void Reset(int& Fd) {
    if (Fd < 0)
        return;
    // A linger time of zero makes close drop unsent data and send a reset instead of an orderly
    // end.
    linger hard{1, 0};
    ::setsockopt(Fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    ::close(Fd);
    // Fd is the caller's own variable: with -1 in it a second Reset does nothing and cannot close
    // a reused number.
    Fd = -1;
}

// Writes what it can of Buffer without waiting; false when the socket failed.
bool Drain(int Fd, QByteArray& Buffer) {
    while (!Buffer.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end
        // the test process.
        const ssize_t n = ::send(Fd, Buffer.constData(), size_t(Buffer.size()), MSG_NOSIGNAL);
        // A full or interrupted socket is no failure: the rest stays in Buffer for a later pass.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        Buffer.remove(0, n);
    }
    return true;
}

// Writes all of Buffer, waiting for the socket at most a few seconds in all.
void DrainFully(int Fd, QByteArray& Buffer) {
    // 500 rounds of at most 10 ms bound the wait to about five seconds, so a server that stops
    // reading cannot hold the thread for good.
    for (int round = 0; round < 500 && !Buffer.isEmpty(); ++round) {
        if (!Drain(Fd, Buffer))
            return;
        pollfd p{Fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

// One relayed connection: its two sockets and the bytes read from one side but not yet written to
// the other. A Done flag means that side will send no more, a Shut flag that this end has been
// passed on. There is no destructor, so the sockets have to go through Reset before a link is
// erased.
struct TLink {
    int Client = -1;
    int Server = -1;
    QByteArray ToServer;
    QByteArray ToClient;
    bool ClientDone = false; // the program closed its side (or its socket failed)
    bool ServerDone = false;
    bool ServerShut = false; // the program's end passed on to the server
    bool ClientShut = false;
    bool Failed = false;
};

} // namespace

// Destroying a std::thread that is still joinable ends the process, so it is joined first.
TCutProxy::~TCutProxy() {
    Stop();
}

// Ends an earlier run and clears the limit, so CutAfter has to come after Start. On failure
// nothing stays open.
bool TCutProxy::Start(const QList<int>& Ports) {
    Stop();
    FStop = false;
    FCut = false;
    FLimit = -1;
    for (int port : Ports) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        const sockaddr_in address = Loopback("127.0.0.2", port);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ||
            ::listen(fd, 16)) {
            if (fd >= 0)
                ::close(fd);
            Stop();
            return false;
        }
        // A connection that vanishes between poll and accept must not leave the thread waiting in
        // accept.
        SetNonBlocking(fd);
        FListeners.append(fd);
    }
    if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Stop();
        return false;
    }
    FThread = std::thread([this] { Loop(); });
    return true;
}

// May be called repeatedly, or with no thread running. The flag is set before the byte is written,
// so the woken loop finds it; the descriptors are closed only after the join, when the loop no
// longer polls them.
void TCutProxy::Stop() {
    FStop = true;
    if (FThread.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(FWake[1], &byte, 1);
        FThread.join();
    }
    for (int fd : FListeners)
        ::close(fd);
    FListeners.clear();
    for (int& fd : FWake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TCutProxy::CutAfter(qint64 Bytes) {
    FLimit = Bytes;
}

void TCutProxy::Loop() {
    std::vector<TLink> links;
    qint64 counted = 0;
    qint64 countedFor = -1;
    bool listening = true;
    char buffer[65536];
    while (!FStop.load()) {
        std::vector<pollfd> fds;
        fds.push_back({FWake[0], POLLIN, 0});
        if (listening)
            for (int fd : FListeners)
                fds.push_back({fd, POLLIN, 0});
        // Entry 0 is the pipe, the listeners follow, and link l has its client at firstLink + 2 *
        // l with its server right after.
        const size_t firstLink = fds.size();
        for (const TLink& link : links) {
            short client = 0;
            short server = 0;
            // A side is read only while the buffer towards the other has room, so a slow reader
            // holds back the sender.
            if (!link.ClientDone && link.ToServer.size() < BufferLimit)
                client |= POLLIN;
            if (!link.ToClient.isEmpty())
                client |= POLLOUT;
            if (!link.ServerDone && link.ToClient.size() < BufferLimit)
                server |= POLLIN;
            if (!link.ToServer.isEmpty())
                server |= POLLOUT;
            fds.push_back({link.Client, client, 0});
            fds.push_back({link.Server, server, 0});
        }
        // The timeout makes the stop flag be looked at five times a second even without a wake
        // byte.
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            char drain[16];
            while (::read(FWake[0], drain, sizeof(drain)) > 0) {
            }
        }
        // New connections, each passed on to the same port on 127.0.0.1.
        if (listening)
            for (size_t i = 1; i < firstLink; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const int client = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                // The port the client reached tells which server port is meant, so one loop serves
                // all listeners.
                sockaddr_in local{};
                socklen_t length = sizeof(local);
                ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in target = Loopback("127.0.0.1", ntohs(local.sin_port));
                // Connected while the socket still blocks, so no half-made connection has to be
                // tracked.
                if (server < 0 ||
                    ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof(target))) {
                    int closed = client;
                    Reset(closed);
                    if (server >= 0)
                        ::close(server);
                    continue;
                }
                SetNonBlocking(client);
                SetNonBlocking(server);
                TLink link;
                link.Client = client;
                link.Server = server;
                links.push_back(link);
            }

        bool cutNow = false;
        // Links accepted in this pass have no poll entries yet and wait for the next one.
        for (size_t l = 0; l < links.size() && l * 2 + firstLink < fds.size(); ++l) {
            TLink& link = links[l];
            const pollfd& client = fds[firstLink + l * 2];
            const pollfd& server = fds[firstLink + l * 2 + 1];
            if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.Client, buffer, sizeof(buffer), 0);
                if (n > 0) {
                    qsizetype take = qsizetype(n);
                    const qint64 limit = FLimit.load();
                    if (limit >= 0) {
                        // A changed limit starts the count afresh, so bytes relayed before it are
                        // not included.
                        if (countedFor != limit) {
                            countedFor = limit;
                            counted = 0;
                        }
                        // With a limit of 1000 and 900 counted, a read of 300 keeps 100, drops 200
                        // and cuts. Reaching the limit exactly cuts too.
                        if (counted + take >= limit) {
                            take = qsizetype(limit - counted);
                            cutNow = true;
                        }
                        counted += take;
                    }
                    link.ToServer.append(buffer, take);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    link.ClientDone = true;
                }
            }
            if (cutNow) {
                DrainFully(link.Server, link.ToServer);
                break;
            }
            if (server.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(link.Server, buffer, sizeof(buffer), 0);
                if (n > 0)
                    link.ToClient.append(buffer, qsizetype(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    link.ServerDone = true;
            }
            // Tried without asking for POLLOUT, so bytes just read usually leave in the same pass.
            if (!Drain(link.Server, link.ToServer) || !Drain(link.Client, link.ToClient))
                link.Failed = true;
            // An end is passed on once what came before it is through.
            if (link.ClientDone && link.ToServer.isEmpty() && !link.ServerShut) {
                ::shutdown(link.Server, SHUT_WR);
                // Only the sending half was shut: answers from the server still flow back to the
                // client.
                link.ServerShut = true;
            }
            if (link.ServerDone && link.ToClient.isEmpty() && !link.ClientShut) {
                ::shutdown(link.Client, SHUT_WR);
                link.ClientShut = true;
            }
        }
        if (cutNow) {
            for (TLink& link : links) {
                Reset(link.Client);
                Reset(link.Server);
            }
            links.clear();
            // Nothing gets through any more: a new connection is refused, as by a host gone.
            for (int fd : FListeners)
                ::close(fd);
            FListeners.clear();
            listening = false;
            // Set last, so whoever sees HasCut true finds the links reset and the listeners
            // closed.
            FCut = true;
            // The loop goes on with the pipe alone until Stop.
            continue;
        }
        // Links whose both sides are finished and flushed go; a failed one at once.
        for (auto it = links.begin(); it != links.end();) {
            if (it->Failed || (it->ServerShut && it->ClientShut)) {
                Reset(it->Client);
                Reset(it->Server);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (TLink& link : links) {
        Reset(link.Client);
        Reset(link.Server);
    }
}

} // namespace testservers
