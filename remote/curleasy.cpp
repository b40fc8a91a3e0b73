#include "remote/curleasy.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '~';
}

} // namespace

QString UrlHost(const QString& Host) {
    QHostAddress address;
    if (Host.contains(QLatin1Char(':')) && !Host.startsWith(QLatin1Char('[')) &&
        address.setAddress(Host) && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + Host + QLatin1Char(']');
    return Host;
}

QByteArray EscapeUrlSegment(const QString& Segment) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = Segment.toUtf8();
    const bool dotSegment = bytes == "." || bytes == "..";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || (c == '.' && !dotSegment)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray RemoteUrl(const QByteArray& Scheme, const QString& Host, int Port, const QString& Path,
                     bool Folder) {
    QByteArray url = Scheme + "://" + UrlHost(Host).toUtf8() + ':' + QByteArray::number(Port);
    url += '/';
    // FTP paths count from the login folder unless the first segment is an encoded slash.
    const bool ftp = Scheme.startsWith("ftp");
    if (ftp)
        url += "%2F";
    const QStringList segments = Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            url += '/';
        url += EscapeUrlSegment(segments[i]);
    }
    if (Folder && !segments.isEmpty())
        url += '/';
    return url;
}

void TCrLfToLf::Convert(const char* Data, size_t Size, QByteArray& Out) {
    Out.reserve(Out.size() + static_cast<qsizetype>(Size) + 1);
    for (size_t i = 0; i < Size; ++i) {
        const char c = Data[i];
        if (FPendingCr) {
            FPendingCr = false;
            if (c != '\n')
                Out += '\r';
        }
        if (c == '\r')
            FPendingCr = true;
        else
            Out += c;
    }
}

void TCrLfToLf::Finish(QByteArray& Out) {
    if (FPendingCr)
        Out += '\r';
    FPendingCr = false;
}

TCurlStringList::TCurlStringList(const QStringList& Items, bool MayFail) {
    for (const QString& item : Items) {
        const QByteArray bytes = (MayFail ? QByteArray("*") : QByteArray()) + item.toUtf8();
        FList = curl_slist_append(FList, bytes.constData());
    }
}

TCurlStringList::~TCurlStringList() {
    curl_slist_free_all(FList);
}

TCurlEasy::TCurlEasy() {
    GlobalInitOnce();
    FHandle = curl_easy_init();
    FMulti = curl_multi_init();
    InstallCallbacks();
}

TCurlEasy::~TCurlEasy() {
    Cleanup();
}

void TCurlEasy::Cleanup() noexcept {
    // The handle goes first: its connection stays in the multi handle's cache, whose cleanup
    // says goodbye to the server.
    if (FHandle)
        curl_easy_cleanup(FHandle);
    if (FMulti)
        curl_multi_cleanup(FMulti);
    FHandle = nullptr;
    FMulti = nullptr;
}

void TCurlEasy::Reset() {
    Cleanup();
    FConnectionSocket = CURL_SOCKET_BAD;
    FConnectionDropped = false;
    FHandle = curl_easy_init();
    FMulti = curl_multi_init();
    InstallCallbacks();
}

void TCurlEasy::ApplySessionOptions(const TRemoteSessionHooks& Hooks, const QString& User,
                                    const QString& Password, const QByteArray& Proxy,
                                    const TFtpConnectionSettings& Settings) {
    Abort = Hooks.Abort;
    OnTransfer = Hooks.OnTransfer;
    Log = Hooks.Log;
    curl_easy_setopt(FHandle, CURLOPT_USERNAME, User.toUtf8().constData());
    curl_easy_setopt(FHandle, CURLOPT_PASSWORD, Password.toUtf8().constData());
    curl_easy_setopt(FHandle, CURLOPT_CONNECTTIMEOUT, RemoteTimeoutSeconds);
    curl_easy_setopt(FHandle, CURLOPT_SERVER_RESPONSE_TIMEOUT, RemoteTimeoutSeconds);
    curl_easy_setopt(FHandle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FHandle, CURLOPT_LOW_SPEED_TIME, RemoteTimeoutSeconds);
    curl_easy_setopt(FHandle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(FHandle, CURLOPT_PROXY, Proxy.constData());
    if (!Proxy.isEmpty() && Settings.ProxyAuth) {
        curl_easy_setopt(FHandle, CURLOPT_PROXYUSERNAME,
                         Settings.ProxyUsername.toUtf8().constData());
        curl_easy_setopt(FHandle, CURLOPT_PROXYPASSWORD,
                         Settings.ProxyPassword.toUtf8().constData());
    }
}

void TCurlEasy::InstallCallbacks() {
    if (!FHandle)
        return;
    curl_easy_setopt(FHandle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &TCurlEasy::WriteCallback);
    curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(FHandle, CURLOPT_READFUNCTION, &TCurlEasy::ReadCallback);
    curl_easy_setopt(FHandle, CURLOPT_READDATA, this);
    curl_easy_setopt(FHandle, CURLOPT_HEADERFUNCTION, &TCurlEasy::HeaderCallback);
    curl_easy_setopt(FHandle, CURLOPT_HEADERDATA, this);
    // The debug callback sees every command as it goes out: counted and logged from there.
    curl_easy_setopt(FHandle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(FHandle, CURLOPT_DEBUGFUNCTION, &TCurlEasy::DebugCallback);
    curl_easy_setopt(FHandle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(FHandle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FHandle, CURLOPT_XFERINFOFUNCTION, &TCurlEasy::ProgressCallback);
    curl_easy_setopt(FHandle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(FHandle, CURLOPT_CLOSESOCKETFUNCTION, &TCurlEasy::CloseSocketCallback);
    curl_easy_setopt(FHandle, CURLOPT_CLOSESOCKETDATA, this);
    // One session, one connection: a connection made for a retry replaces the old one. The
    // connections are kept by the multi handle that runs the requests.
    curl_easy_setopt(FHandle, CURLOPT_MAXCONNECTS, 1L);
    if (FMulti)
        curl_multi_setopt(FMulti, CURLMOPT_MAXCONNECTS, 1L);
}

void TCurlEasy::SetSink(std::function<bool(const char*, size_t)> Sink) {
    FSink = std::move(Sink);
}

void TCurlEasy::SetSource(std::function<qint64(char*, size_t)> Source) {
    FSource = std::move(Source);
}

int TCurlEasy::Perform() {
    FExchanges.clear();
    FPartialReply.clear();
    FSinkFailed = false;
    FSourceFailed = false;
    FErrorBuffer[0] = 0;
    FLastConnects = 0;
    FGreetings = 0;
    FConnectionDropped = false;
    FDroppedInOrder = false;
    FLibraryFailed = false;
    FSourceRead = false;
    if (!FHandle)
        return CURLE_FAILED_INIT;
    FPerforming = true;
    const CURLcode result = Drive();
    FPerforming = false;
    long connects = 0;
    if (CountGreetings)
        FLastConnects = FGreetings;
    else if (curl_easy_getinfo(FHandle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        FLastConnects = static_cast<int>(connects);
    FConnectCount += FLastConnects;
    FSink = nullptr;
    FSource = nullptr;
    FReportProgress = false;
    return result;
}

CURLcode TCurlEasy::Drive() {
    if (!FMulti || curl_multi_add_handle(FMulti, FHandle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(FMulti, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(FMulti, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == FHandle) {
                result = message->data.result;
                done = true;
            }
        if (done || running == 0)
            break;
        // Between two steps of a request (a passive reply read, its data connection not yet
        // made) the library at times waits on no socket and sets no timer, and its own wait
        // would then sleep a whole second: with many small files that second is most of the
        // time. A short bound on each wait takes the next step at once; a wait that has
        // sockets still ends as soon as one of them is ready.
        long timeout = -1;
        curl_multi_timeout(FMulti, &timeout);
        if (timeout < 0 || timeout > MaxWaitMs)
            timeout = MaxWaitMs;
        if (timeout > 0 &&
            curl_multi_poll(FMulti, nullptr, 0, static_cast<int>(timeout), nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // The socket of the connection kept for the next request, asked for while the handle is
    // still in the multi handle (whose cache holds it); none when the library closed it.
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(FHandle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        socket = CURL_SOCKET_BAD;
    FConnectionSocket = socket;
    // The connection stays in the multi handle's cache for the next request.
    curl_multi_remove_handle(FMulti, FHandle);
    return result;
}

QString TCurlEasy::ErrorBuffer() const {
    return QString::fromUtf8(FErrorBuffer).trimmed();
}

int TCurlEasy::LastReplyCode() const {
    for (qsizetype i = FExchanges.size() - 1; i >= 0; --i)
        if (FExchanges[i].Code)
            return FExchanges[i].Code;
    return 0;
}

QString TCurlEasy::LastReplyText() const {
    for (qsizetype i = FExchanges.size() - 1; i >= 0; --i) {
        if (!FExchanges[i].Code)
            continue;
        // Only the last reply of the exchange: a transfer command has its preliminary reply
        // ("150 Ok to send data.") before the final one.
        const QStringList& lines = FExchanges[i].Lines;
        qsizetype first = 0;
        for (qsizetype j = 0; j + 1 < lines.size(); ++j) {
            const QString& line = lines[j];
            if (line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit() &&
                (line.size() == 3 || line[3] == u' '))
                first = j + 1;
        }
        QStringList texts;
        for (qsizetype j = first; j < lines.size(); ++j) {
            const QString& line = lines[j];
            texts += line.size() > 4 && line[0].isDigit() ? line.mid(4) : line;
        }
        return texts.join(QLatin1Char(' ')).trimmed();
    }
    return QString();
}

void TCurlEasy::CountCommand(const QString& Verb) {
    ++FCommands[Verb.toUpper()];
}

int TCurlEasy::CommandCount(const QString& Verb) const {
    return FCommands.value(Verb.toUpper());
}

QString TCurlEasy::LoggedCommand(const QByteArray& Line) {
    QByteArray line = Line;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.size() >= 4 && qstrnicmp(line.constData(), "PASS", 4) == 0)
        return QStringLiteral("PASS ***");
    return QString::fromUtf8(line);
}

size_t TCurlEasy::WriteCallback(char* Data, size_t Size, size_t Count, void* User) {
    auto* self = static_cast<TCurlEasy*>(User);
    const size_t bytes = Size * Count;
    if (self->FSink && !self->FSink(Data, bytes)) {
        self->FSinkFailed = true;
        return 0;
    }
    return bytes;
}

size_t TCurlEasy::ReadCallback(char* Buffer, size_t Size, size_t Count, void* User) {
    auto* self = static_cast<TCurlEasy*>(User);
    if (!self->FSource)
        return 0;
    self->FSourceRead = true;
    const qint64 read = self->FSource(Buffer, Size * Count);
    if (read < 0) {
        self->FSourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(read);
}

size_t TCurlEasy::HeaderCallback(char* Data, size_t Size, size_t Count, void* User) {
    auto* self = static_cast<TCurlEasy*>(User);
    const size_t bytes = Size * Count;
    self->AddReplyBytes(Data, bytes, false);
    return bytes;
}

void TCurlEasy::AddReplyBytes(const char* Data, size_t Size, bool LogLines) {
    FPartialReply.append(Data, static_cast<qsizetype>(Size));
    qsizetype end;
    while ((end = FPartialReply.indexOf('\n')) >= 0) {
        QByteArray line = FPartialReply.left(end);
        FPartialReply.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (LogLines && Log)
            Log(QString::fromUtf8(line).trimmed());
        AddReplyLine(line);
    }
}

int TCurlEasy::CloseSocketCallback(void* User, curl_socket_t Socket) {
    auto* self = static_cast<TCurlEasy*>(User);
    if (Socket != CURL_SOCKET_BAD && Socket == self->FConnectionSocket) {
        if (self->FPerforming) {
            self->FDroppedInOrder = self->InOrder(Socket);
            self->FConnectionDropped = true;
            self->ReadLateReply(Socket);
        }
        self->FConnectionSocket = CURL_SOCKET_BAD;
    }
    return close(Socket);
}

bool TCurlEasy::InOrder(curl_socket_t Socket) const {
    // A reset connection is in the closed state by now, with or without an error left on it. A
    // sound one is still established, or the server has closed it in order after the library's
    // goodbye. A server that went away leaves it waiting for our close as well, but then a step
    // of that goodbye failed and the library said so.
    int error = 0;
    socklen_t errorSize = sizeof error;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (getsockopt(Socket, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0 ||
        getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0)
        return false;
    return info.tcpi_state == TCP_ESTABLISHED ||
           (info.tcpi_state == TCP_CLOSE_WAIT && !FLibraryFailed);
}

void TCurlEasy::ReadLateReply(curl_socket_t Socket) {
    // Only an upload that got its preliminary reply ("150 Ok to send data") and not its final
    // one has a reply still to come; the server gives it as soon as it stops taking the data.
    if (LateReplyMs <= 0 || FExchanges.isEmpty())
        return;
    const QByteArray verb = FExchanges.last().Command.left(4).toUpper();
    if (verb != "STOR" && verb != "APPE" && verb != "STOU")
        return;
    const auto waiting = [this] {
        const int code = FExchanges.last().Code;
        return code >= 100 && code < 200;
    };
    if (!waiting())
        return;
    QElapsedTimer clock;
    clock.start();
    char buffer[1024];
    while (waiting() && clock.elapsed() < LateReplyMs && !(Abort && Abort->load())) {
        // Short slices so that the owner's Abort is answered at once.
        pollfd entry{Socket, POLLIN, 0};
        const int slice = static_cast<int>(std::min<qint64>(50, LateReplyMs - clock.elapsed()));
        const int ready = poll(&entry, 1, std::max(slice, 1));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = recv(Socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            break; // closed or reset: no reply is coming
        AddReplyBytes(buffer, static_cast<size_t>(got), true);
    }
}

void TCurlEasy::AddReplyLine(const QByteArray& Line) {
    if (FExchanges.isEmpty()) {
        // A reply before any command of this request: the greeting of a new connection.
        FExchanges.append(TFtpExchange());
        ++FGreetings;
    }
    TFtpExchange& exchange = FExchanges.last();
    exchange.Lines.append(QString::fromUtf8(Line));
    // "226 Done" ends a reply; "226-..." continues it.
    if (Line.size() >= 3 && isdigit(static_cast<unsigned char>(Line[0])) &&
        isdigit(static_cast<unsigned char>(Line[1])) &&
        isdigit(static_cast<unsigned char>(Line[2])) && (Line.size() == 3 || Line[3] == ' '))
        exchange.Code = Line.left(3).toInt();
}

int TCurlEasy::DebugCallback(CURL*, curl_infotype Type, char* Data, size_t Size, void* User) {
    auto* self = static_cast<TCurlEasy*>(User);
    // Data chunks pass here too: nothing is copied unless the line is a command or a reply.
    const auto text = [Data, Size] { return QByteArray(Data, static_cast<qsizetype>(Size)); };
    switch (Type) {
    case CURLINFO_HEADER_OUT: {
        QByteArray command = text();
        while (command.endsWith('\n') || command.endsWith('\r'))
            command.chop(1);
        TFtpExchange exchange;
        exchange.Command = command;
        self->FExchanges.append(exchange);
        const qsizetype blank = command.indexOf(' ');
        self->CountCommand(QString::fromLatin1(blank < 0 ? command : command.left(blank)));
        if (self->Log)
            self->Log(LoggedCommand(command));
        break;
    }
    case CURLINFO_HEADER_IN:
        if (self->Log)
            self->Log(QString::fromUtf8(text()).trimmed());
        break;
    case CURLINFO_TEXT:
        // The library says so when a step of its goodbye to an SSH server fails ("Failed to
        // close libssh2 file"): the session was not sound any more.
        if (self->FPerforming && Size >= 10 && qstrncmp(Data, "Failed to ", 10) == 0)
            self->FLibraryFailed = true;
        if (self->Log && self->LogLibraryText)
            self->Log(QString::fromUtf8(text()).trimmed());
        break;
    default:
        break;
    }
    return 0;
}

int TCurlEasy::ProgressCallback(void* User, curl_off_t DlTotal, curl_off_t DlNow,
                                curl_off_t UlTotal, curl_off_t UlNow) {
    auto* self = static_cast<TCurlEasy*>(User);
    if (self->Abort && self->Abort->load())
        return 1;
    if (self->FReportProgress && self->OnTransfer) {
        if (UlTotal > 0 || UlNow > 0)
            self->OnTransfer(UlTotal > 0 ? UlTotal : -1, UlNow);
        else
            self->OnTransfer(DlTotal > 0 ? DlTotal : -1, DlNow);
    }
    return 0;
}
