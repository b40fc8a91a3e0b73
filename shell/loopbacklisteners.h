#pragma once
// The program's own servers (the web server, the debugger's listener) listen on loopback only:
// 127.0.0.1, and ::1 with the same port where the machine has IPv6, so that clients reaching
// "localhost" by either address come to the same server.
#include <QString>
#include <QTcpServer>

#include <memory>
#include <vector>

// Servers listening on Port of 127.0.0.1 and, with IPv6, of ::1. Port 0 takes a port the system
// picks that is free on both (a few picks are tried). Empty when the port cannot be had; then
// ErrorText (when given) says which address refused and why, else it is cleared; Error (when
// given) is the refusal's kind (AddressInUseError: another program holds the port), else
// UnknownSocketError.
std::vector<std::unique_ptr<QTcpServer>>
ListenOnLoopback(quint16 Port, QString* ErrorText = nullptr,
                 QAbstractSocket::SocketError* Error = nullptr);
