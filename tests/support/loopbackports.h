#pragma once
// Ports on 127.0.0.1 for the servers the tests start: one that can be bound now, and whether a
// server accepts connections on one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Port bound on 127.0.0.1 and released again (0: one the system picks); -1 when it cannot be
// bound.
inline int BindableLoopbackPort(int Port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result = -1;
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        result = ntohs(addr.sin_port);
    ::close(fd);
    return result;
}

// True when a connection to 127.0.0.1:Port is accepted now.
inline bool CanConnectLoopback(int Port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<unsigned short>(Port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}
