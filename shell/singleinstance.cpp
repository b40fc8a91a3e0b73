/*
 * Splits the command line into options and documents, and lets a later start hand its documents to
 * the program already running. Start tries a lock file first: its holder becomes the primary,
 * while another start connects to a local socket, sends its documents and waits for a one-byte
 * answer. Without that answer it opens them itself. Start must run before Listen, which depends on
 * the role found there. On the receiving side ReadConnection gathers the bytes, DecodePayload
 * checks them and OnDocumentsReceived gets the names.
 */
#include "shell/singleinstance.h"

#include "foundation/sysprocs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <iterator>

#include <unistd.h>

namespace {
// A hand-over: "CVL1", the byte count of what follows (32 bits, little-endian), then every
// document name in UTF-16LE followed by one NUL code unit. The answer is one byte 1.
constexpr char PayloadMagic[] = "CVL1";
// Four bytes of magic and four of byte count.
constexpr int HeaderSize = 8;

const QString EndOfOptions = QStringLiteral("--");
const QString WebEngineArguments = QStringLiteral("--webEngineArgs");

// Every option the program takes and what it does, as "--help" lists them.
struct TOptionText {
    const char* Name;
    const char* Text;
};
// The help text and UnknownCommandLineOptions both read this table, so a new switch needs a row
// here besides its branch in ParseCommandLineSwitches. The "--" row serves the help only, as
// WalkParameters consumes that parameter.
constexpr TOptionText OptionTexts[] = {
    {"-checkfreezes", "report a freeze after 60 s without an answer (90 s without this)"},
    {"-nocheckfreezes", "watch for no freezes"},
    {"-loglibrary", "log the code library's scans to library.log in the logs folder"},
    {"-ftplog", "log the remote sites' sessions in the logs folder"},
    {"-disable-gpu", "draw the web pages (the preview, the tool pages) without the GPU"},
    {"-safe-mode", "load no plug-in"},
    {"--help", "show this text and end"},
    {"--version", "show the program's version and end"},
    {"--", "end the options: every later parameter is a file, \"-x.php\" too"},
};

// Calls Take(parameter, isOption) for each parameter up to the web engine's.
template <typename F> void WalkParameters(const QStringList& Params, F Take) {
    // Turns false at the first "--" and stays so. In "-ftplog a.php -- -x.php --" the first is an
    // option, and "a.php", "-x.php" and the second "--" are all documents.
    bool options = true;
    for (const QString& p : Params) {
        if (options && p == EndOfOptions) {
            options = false;
            continue;
        }
        // After "--" this word is an ordinary file name and the walk goes on.
        if (options && p == WebEngineArguments)
            return;
        Take(p, options && p.startsWith(QLatin1Char('-')));
    }
}
} // namespace

QStringList CommandLineOptions(const QStringList& Params) {
    QStringList options;
    WalkParameters(Params, [&options](const QString& P, bool Option) {
        if (Option)
            options.append(P);
    });
    return options;
}

// Switches are taken in order, so the later of "-checkfreezes" and "-nocheckfreezes" wins; with
// neither, the field keeps its default. Options not named here are passed over.
TStartupSwitches ParseCommandLineSwitches(const QStringList& Params) {
    TStartupSwitches s;
    for (const QString& p : CommandLineOptions(Params)) {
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

// Params must not hold the program's own path, which would count as a document. Names are made
// absolute here because the program that receives them may have another working folder: with
// "/home/u/site", "../a.php" becomes "/home/u/a.php". Names with "FTP::" stay as they are, or the
// folder would be put before them.
QStringList DocumentParameters(const QStringList& Params, const QString& WorkingFolder) {
    QStringList docs;
    const QDir base(WorkingFolder);
    WalkParameters(Params, [&docs, &base](const QString& P, bool Option) {
        // An empty parameter would otherwise turn into the working folder itself.
        if (Option || P.isEmpty())
            return;
        if (P.startsWith(QLatin1String("FTP::"), Qt::CaseInsensitive))
            docs.append(P);
        else
            docs.append(QDir::cleanPath(base.absoluteFilePath(P)));
    });
    return docs;
}

// The first of "--help" and "--version" decides if both are given.
TCommandLineRequest CommandLineRequest(const QStringList& Params) {
    for (const QString& p : CommandLineOptions(Params)) {
        if (p == QLatin1String("--help"))
            return crHelp;
        if (p == QLatin1String("--version"))
            return crVersion;
    }
    return crRun;
}

// The toolkit's own options are not in the table, so they have to be taken out of Params
// beforehand or they are reported too.
QStringList UnknownCommandLineOptions(const QStringList& Params) {
    QStringList unknown;
    for (const QString& p : CommandLineOptions(Params)) {
        // The plug-in loader has always taken "-safe-mode" in any letter case.
        const auto known = [&p](const TOptionText& O) {
            // "-Safe-Mode" is known this way, while "-FTPLOG" is not.
            return p == QLatin1String(O.Name) ||
                   (p.compare(QLatin1String("-safe-mode"), Qt::CaseInsensitive) == 0 &&
                    qstrcmp(O.Name, "-safe-mode") == 0);
        };
        if (std::none_of(std::begin(OptionTexts), std::end(OptionTexts), known))
            unknown << p;
    }
    return unknown;
}

QString CommandLineUsage() {
    QString text = QStringLiteral(
        "Usage: corvel-php [option...] [file...]\n"
        "       corvel-php [option...] -- [file...]\n"
        "\n"
        "Opens each file in a document tab. While the program already runs, a later start\n"
        "hands its files to the running one and ends.\n"
        "\n"
        "Options:\n");
    // The width of -17 pads names on the right, so the descriptions line up; the longest name,
    // "-nocheckfreezes", has 15 characters.
    for (const TOptionText& o : OptionTexts)
        text +=
            QStringLiteral("  %1 %2\n").arg(QLatin1String(o.Name), -17).arg(QLatin1String(o.Text));
    text += QStringLiteral(
        "\n"
        "The toolkit's own options (-platform, -style, -reverse, -qwindowgeometry and the\n"
        "others Qt documents) are taken too; after --webEngineArgs every parameter is the\n"
        "web engine's.\n");
    return text;
}

TSingleInstance::TSingleInstance(const QString& Name, QObject* AParent)
    : QObject(AParent), FName(Name) {}

// The server closes before the lock is released, so a start that then gets the lock no longer
// meets this one's listener.
TSingleInstance::~TSingleInstance() {
    if (FServer)
        FServer->close();
    if (FLock)
        FLock->unlock();
}

// The user id keeps the users of a shared temporary folder apart.
QString TSingleInstance::DefaultName() {
    return QStringLiteral("Larkwell-%1").arg(::getuid());
}

// Start and Listen both take the path from here, which keeps the two sides on the same socket.
QString TSingleInstance::SocketPath() const {
    return GetTempDir() + FName;
}

// For the single name "a" the body is 61 00 00 00 and the whole is 43 56 4C 31 04 00 00 00 61 00
// 00 00. An empty list gives the header alone, with a count of 0.
QByteArray TSingleInstance::EncodePayload(const QStringList& Documents) {
    QByteArray body;
    for (const QString& d : Documents) {
        for (const QChar c : d) {
            const char16_t u = qToLittleEndian(char16_t(c.unicode()));
            body.append(reinterpret_cast<const char*>(&u), 2);
        }
        body.append(2, '\0');
    }
    // The length of 4 leaves out the array's closing NUL.
    QByteArray out(PayloadMagic, 4);
    const quint32 size = qToLittleEndian(quint32(body.size()));
    out.append(reinterpret_cast<const char*>(&size), 4);
    return out + body;
}

// Names read before a fault is found can remain in Documents, so use it only when the result is
// true.
bool TSingleInstance::DecodePayload(const QByteArray& Bytes, QStringList& Documents) {
    Documents.clear();
    if (Bytes.size() < HeaderSize || !Bytes.startsWith(PayloadMagic))
        return false;
    const quint32 size = qFromLittleEndian<quint32>(Bytes.constData() + 4);
    // The count must match the bytes exactly, and an odd one is refused because the loop reads two
    // bytes at a time and would run past the end.
    if (qint64(size) != Bytes.size() - HeaderSize || size % 2 != 0)
        return false;
    QString current;
    for (qsizetype i = HeaderSize; i < Bytes.size(); i += 2) {
        const char16_t u = qFromLittleEndian<char16_t>(Bytes.constData() + i);
        if (u == 0) {
            // Empty names are dropped.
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
        // Brings the socket back to its unconnected state for the next attempt. The deadline is
        // tested only after a failed attempt, so at least one is made.
        socket.abort();
        if (ready.hasExpired()) {
            FRole = irSecondPrimary;
            return FRole;
        }
        QThread::msleep(20);
    }
    socket.write(EncodePayload(Documents));
    // One deadline covers both sending and waiting for the answer. The waits below get at least 1
    // ms, as the time may run out between the loop's test and the call.
    QDeadlineTimer answer(AnswerWait);
    while (socket.bytesToWrite() > 0 && !answer.hasExpired()) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, answer.remainingTime()))))
            break;
    }
    bool answered = false;
    while (!answered && !answer.hasExpired()) {
        // The byte may already be in the buffer, and waitForReadyRead waits for new data only.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(std::max<qint64>(1, answer.remainingTime()))))
            break;
        answered = socket.read(1) == QByteArray(1, '\1');
    }
    // Without the answer the documents may not have arrived: open them here.
    FRole = answered ? irForwarded : irSecondPrimary;
    return FRole;
}

// A repeated call does nothing once listening. After a failure FServer stays unset, so the call
// can be made again, and FErrorText holds the reason.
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
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = FServer->nextPendingConnection())
            ReadConnection(socket);
    });
    return true;
}

void TSingleInstance::ReadConnection(QLocalSocket* Socket) {
    connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
    // Shared, because the lambda is copied into the connection and also called directly; both
    // copies must add to the same buffer.
    auto buffer = std::make_shared<QByteArray>();
    const auto take = [this, Socket, buffer] {
        buffer->append(Socket->readAll());
        // Bytes can arrive in pieces, and each return waits for the next readyRead. If 12 bytes
        // come as 5 and 7, the first call stops here, and the second reads a count of 4, finds 8 +
        // 4 bytes and decodes.
        if (buffer->size() < HeaderSize)
            return;
        const quint32 size = qFromLittleEndian<quint32>(buffer->constData() + 4);
        // Tested as soon as the header is in, so a foreign or oversized hand-over is cut off
        // before its body is gathered.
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
        // The answer goes out before the documents are opened, so the waiting start does not run
        // into its deadline meanwhile. An empty list is answered and passed on as well.
        Socket->write(QByteArray(1, '\1'));
        Socket->flush();
        Socket->disconnectFromServer();
        if (OnDocumentsReceived)
            OnDocumentsReceived(docs);
    };
    connect(Socket, &QLocalSocket::readyRead, this, take);
    // Bytes that came before the connect above may bring no further readyRead, so they are taken
    // now.
    if (Socket->bytesAvailable() > 0)
        take();
}
