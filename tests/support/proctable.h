#pragma once
// The process table and the listening sockets as /proc shows them, for tests that check which
// processes a program started, what is left of them, and who listens on a port.
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

// One process of /proc/<pid>/stat: "pid (name) state ppid pgrp ...".
struct TProcEntry {
    pid_t Pid = 0;
    std::string Name; // without the parentheses
    char State = 0;   // 'Z' for a zombie
    pid_t Parent = 0;
    pid_t Group = 0;
};

// Every process on the machine; one that ends while the table is read is left out.
inline std::vector<TProcEntry> ProcessTable() {
    std::vector<TProcEntry> table;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return table;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string text = ProcFileText(std::string("/proc/") + entry->d_name + "/stat");
        // The name may hold blanks and parentheses: the fields after it count from its end.
        const std::string::size_type open = text.find('(');
        const std::string::size_type close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        TProcEntry process;
        process.Pid = pid;
        process.Name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 1));
        if (rest >> process.State >> process.Parent >> process.Group)
            table.push_back(std::move(process));
    }
    ::closedir(proc);
    return table;
}

// A socket listening on a port, from /proc/net/tcp or tcp6.
struct TListeningSocket {
    std::string Address; // as the table writes it: 8 hex digits for IPv4, 32 for IPv6
    unsigned long Inode = 0;
};

// The TCP sockets listening on Port, on any local address.
inline std::vector<TListeningSocket> ListeningSockets(int Port) {
    std::vector<TListeningSocket> sockets;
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
                sockets.push_back({local.substr(0, colon), inode});
        }
    }
    return sockets;
}
