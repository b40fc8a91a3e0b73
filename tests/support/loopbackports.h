#pragma once
// Ports on 127.0.0.1 for the servers the tests start: one that can be bound now, and whether a
// server accepts connections on one.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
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

// The whole of a small file under /proc; empty when it cannot be read. A process can end while
// its files are read: read(2) then fails (ESRCH), where a stream would throw.
inline std::string ProcFileText(const std::string& Path) {
    std::string text;
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[65536];
    ssize_t got = 0;
    for (;;) {
        got = ::read(fd, buffer, sizeof(buffer));
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close(fd);
    return got < 0 ? std::string() : text;
}

// The inodes of the TCP sockets listening on Port, on any local address.
inline std::set<unsigned long> ListeningSocketInodes(int Port) {
    std::set<unsigned long> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream in(ProcFileText(table));
        std::string line;
        std::getline(in, line); // the column names
        while (std::getline(in, line)) {
            // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid
            // timeout inode ...", addresses as "HEXADDR:HEXPORT", 0A the listening state.
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                  uid >> timeout >> inode))
                continue;
            const std::string::size_type colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos)
                continue;
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == Port)
                inodes.insert(inode);
        }
    }
    return inodes;
}

// Pid and every process below it.
inline std::vector<pid_t> ProcessAndDescendants(pid_t Pid) {
    std::vector<std::pair<pid_t, pid_t>> parents; // (process, its parent)
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            const std::string text = ProcFileText(std::string("/proc/") + entry->d_name + "/stat");
            // "pid (name) state ppid ...": the name may hold blanks and parentheses.
            const std::string::size_type close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            if (rest >> state >> parent)
                parents.emplace_back(pid, parent);
        }
        ::closedir(proc);
    }
    std::vector<pid_t> tree = {Pid};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i])
                tree.push_back(pid);
    return tree;
}

// True when the socket listening on 127.0.0.1:Port is held by Pid or a process it started. Test
// programs run side by side pick their ports the same way, so a port free a moment ago may have
// gone to another program's server by the time ours binds it: a connection alone does not say
// whose server answered.
inline bool LoopbackListenerIsOurs(pid_t Pid, int Port) {
    const std::set<unsigned long> inodes = ListeningSocketInodes(Port);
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
