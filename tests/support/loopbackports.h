#pragma once
// Ports on 127.0.0.1 for the servers the tests start: one that can be bound now, whether a
// server accepts connections on one, and whether that server is the one a test started.
#include "tests/support/proctable.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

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

// Pid and every process below it.
inline std::vector<pid_t> ProcessAndDescendants(pid_t Pid) {
    const std::vector<TProcEntry> table = ProcessTable();
    std::vector<pid_t> tree = {Pid};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const TProcEntry& process : table)
            if (process.Parent == tree[i])
                tree.push_back(process.Pid);
    return tree;
}

// True when the socket listening on 127.0.0.1:Port is held by Pid or a process it started. Test
// programs run side by side pick their ports the same way, so a port free a moment ago may have
// gone to another program's server by the time ours binds it: a connection alone does not say
// whose server answered.
inline bool LoopbackListenerIsOurs(pid_t Pid, int Port) {
    std::set<unsigned long> inodes;
    for (const TListeningSocket& socket : ListeningSockets(Port))
        inodes.insert(socket.Inode);
    if (inodes.empty() || Pid <= 0)
        return false;
    for (const pid_t pid : ProcessAndDescendants(Pid)) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir)
            continue;
        bool found = false;
        while (const dirent* entry = ::readdir(dir)) {
            char target[64] = {};
            const std::string link = fds + "/" + entry->d_name;
            const ssize_t size = ::readlink(link.c_str(), target, sizeof(target) - 1);
            unsigned long inode = 0;
            if (size > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1 &&
                inodes.count(inode)) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        if (found)
            return true;
    }
    return false;
}
