#include "shell/singleinstance.h"

#include "foundation/sysprocs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

namespace {
// A hand-over: "CVL1", the byte count of what follows (32 bits, little-endian), then every
// document name in UTF-16LE followed by one NUL code unit. The answer is one byte 1.
constexpr char PayloadMagic[] = "CVL1";
constexpr int HeaderSize = 8;
} // namespace

TStartupSwitches ParseCommandLineSwitches(const QStringList& Params) {
    TStartupSwitches s;
    for (const QString& p : Params) {
        if (p == QLatin1String("-loglibrary"))
            s.LogLibrary = true;
        else if (p == QLatin1String("-ftplog"))
            s.FtpLog = true;
        else if (p == QLatin1String("-disable-gpu"))
            s.NoGpu = true;
        else if (p == QLatin1String("-safe-mode"))
            s.SafeMode = true;
        else if (p == QLatin1String("-checkfreezes"))
            s.CheckFreezes = 1;
        else if (p == QLatin1String("-nocheckfreezes"))
            s.CheckFreezes = 0;
    }
    return s;
}

QStringList DocumentParameters(const QStringList& Params, const QString& WorkingFolder) {
    QStringList docs;
    const QDir base(WorkingFolder);
    for (const QString& p : Params) {
        if (p.isEmpty() || p.startsWith(QLatin1Char('-')))
            continue;
        if (p.startsWith(QLatin1String("FTP::"), Qt::CaseInsensitive))
            docs.append(p);
        else
            docs.append(QDir::cleanPath(base.absoluteFilePath(p)));
    }
    return docs;
}

TSingleInstance::TSingleInstance(const QString& Name, QObject* AParent)
    : QObject(AParent), FName(Name) {}

TSingleInstance::~TSingleInstance() {
    if (FServer)
        FServer->close();
    if (FLock)
        FLock->unlock();
}

QString TSingleInstance::DefaultName() {
    return QStringLiteral("Larkwell-%1").arg(::getuid());
}

QString TSingleInstance::SocketPath() const {
    return GetTempDir() + FName;
}

QByteArray TSingleInstance::EncodePayload(const QStringList& Documents) {
    QByteArray body;
    for (const QString& d : Documents) {
        for (const QChar c : d) {
            const char16_t u = qToLittleEndian(char16_t(c.unicode()));
            body.append(reinterpret_cast<const char*>(&u), 2);
        }
        body.append(2, '\0');
    }
    QByteArray out(PayloadMagic, 4);
    const quint32 size = qToLittleEndian(quint32(body.size()));
    out.append(reinterpret_cast<const char*>(&size), 4);
    return out + body;
}

bool TSingleInstance::DecodePayload(const QByteArray& Bytes, QStringList& Documents) {
    Documents.clear();
    if (Bytes.size() < HeaderSize || !Bytes.startsWith(PayloadMagic))
        return false;
    const quint32 size = qFromLittleEndian<quint32>(Bytes.constData() + 4);
    if (qint64(size) != Bytes.size() - HeaderSize || size % 2 != 0)
        return false;
    QString current;
    for (qsizetype i = HeaderSize; i < Bytes.size(); i += 2) {
        const char16_t u = qFromLittleEndian<char16_t>(Bytes.constData() + i);
        if (u == 0) {
            if (!current.isEmpty())
                Documents.append(current);
            current.clear();
        } else {
            current.append(QChar(u));
        }
    }
    // A name without its closing NUL means the payload was cut.
    return current.isEmpty();
}

TSingleInstance::TRole TSingleInstance::Start(const QStringList& Documents) {
    FLock = std::make_unique<QLockFile>(GetTempDir() + FName + QStringLiteral(".lock"));
    // A lock whose holder is gone (killed, crashed) is taken over at once.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
        FRole = irPrimary;
        return FRole;
    }
    FLock.reset();

    // The running program listens once its window is up; until then keep asking.
    QLocalSocket socket;
    QDeadlineTimer ready(ReadyWait);
    for (;;) {
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(100))
            break;
        socket.abort();
        if (ready.hasExpired()) {
            FRole = irSecondPrimary;
            return FRole;
        }
        QThread::msleep(20);
    }
    socket.write(EncodePayload(Documents));
    QDeadlineTimer answer(AnswerWait);
    while (socket.bytesToWrite() > 0 && !answer.hasExpired()) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, answer.remainingTime()))))
            break;
    }
    bool answered = false;
    while (!answered && !answer.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(std::max<qint64>(1, answer.remainingTime()))))
            break;
        answered = socket.read(1) == QByteArray(1, '\1');
    }
    // Without the answer the documents may not have arrived: open them here.
    FRole = answered ? irForwarded : irSecondPrimary;
    return FRole;
}

bool TSingleInstance::Listen() {
    if (FServer)
        return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = SocketPath();
    // The lock is ours, so a socket file left there belongs to a program that is gone.
    if (FRole == irPrimary)
        QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        FErrorText = server->errorString();
        delete server;
        return false;
    }
    FServer = server;
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection())
            ReadConnection(socket);
    });
    return true;
}

void TSingleInstance::ReadConnection(QLocalSocket* Socket) {
    connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    const auto take = [this, Socket, buffer] {
        buffer->append(Socket->readAll());
        if (buffer->size() < HeaderSize)
            return;
        const quint32 size = qFromLittleEndian<quint32>(buffer->constData() + 4);
        if (!buffer->startsWith(PayloadMagic) || size > MaxPayload) {
            Socket->abort();
            return;
        }
        if (buffer->size() < HeaderSize + qint64(size))
            return;
        QStringList docs;
        if (!DecodePayload(buffer->left(HeaderSize + size), docs)) {
            Socket->abort();
            return;
        }
        Socket->write(QByteArray(1, '\1'));
        Socket->flush();
        Socket->disconnectFromServer();
        if (OnDocumentsReceived)
            OnDocumentsReceived(docs);
    };
    connect(Socket, &QLocalSocket::readyRead, this, take);
    if (Socket->bytesAvailable() > 0)
        take();
}
