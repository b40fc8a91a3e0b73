#include "shell/loopbacklisteners.h"

#include <QHostAddress>

std::vector<std::unique_ptr<QTcpServer>> ListenOnLoopback(quint16 Port, QString* ErrorText,
                                                          QAbstractSocket::SocketError* Error) {
    QString error;
    QAbstractSocket::SocketError kind = QAbstractSocket::UnknownSocketError;
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    // Port 0: the system picks a free port for 127.0.0.1, and ::1 must get the same one; when
    // that one is taken on ::1, another pick.
    const int attempts = Port == 0 ? 8 : 1;
    for (int attempt = 0; attempt < attempts && listeners.empty(); ++attempt) {
        auto v4 = std::make_unique<QTcpServer>();
        if (!v4->listen(QHostAddress::LocalHost, Port)) {
            error = QStringLiteral("Could not listen on port %1 of 127.0.0.1: %2")
                        .arg(Port)
                        .arg(v4->errorString());
            kind = v4->serverError();
            break;
        }
        const quint16 port = v4->serverPort();
        auto v6 = std::make_unique<QTcpServer>();
        if (!v6->listen(QHostAddress::LocalHostIPv6, port)) {
            // Another program on ::1 would get the clients that connect to "localhost".
            if (v6->serverError() == QAbstractSocket::AddressInUseError) {
                error = QStringLiteral("Could not listen on port %1 of ::1: %2")
                            .arg(port)
                            .arg(v6->errorString());
                kind = QAbstractSocket::AddressInUseError;
                continue;
            }
            // No IPv6 on this machine: 127.0.0.1 alone.
            v6.reset();
        }
        error.clear();
        kind = QAbstractSocket::UnknownSocketError;
        listeners.push_back(std::move(v4));
        if (v6)
            listeners.push_back(std::move(v6));
    }
    if (ErrorText)
        *ErrorText = error;
    if (Error)
        *Error = kind;
    return listeners;
}
