#include "webserver/httpserver.h"

#include <QRandomGenerator>
#include <QTcpServer>

class THttpConnection {};

// ---- sessions -------------------------------------------------------------------------------

QDateTime THttpSessions::Current() const {
    return Now ? Now() : QDateTime::currentDateTimeUtc();
}

std::shared_ptr<THttpSession> THttpSessions::Find(const QString& Id) {
    const auto it = FSessions.find(Id);
    if (it == FSessions.end())
        return nullptr;
    const QDateTime now = Current();
    if ((*it)->LastUsed.msecsTo(now) >= TimeoutMs) {
        FSessions.erase(it);
        return nullptr;
    }
    (*it)->LastUsed = now;
    return *it;
}

std::shared_ptr<THttpSession> THttpSessions::Create() {
    // Expired sessions go whenever a new one comes, so the table never grows with dead ones.
    const QDateTime now = Current();
    for (auto it = FSessions.begin(); it != FSessions.end();) {
        if ((*it)->LastUsed.msecsTo(now) >= TimeoutMs)
            it = FSessions.erase(it);
        else
            ++it;
    }
    auto session = std::make_shared<THttpSession>();
    // 128 random bits from the system's generator: a session id must not be guessable.
    QByteArray bits(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bits.data()), 4);
    session->Id = QString::fromLatin1(bits.toHex());
    session->LastUsed = now;
    session->Values.insert(QStringLiteral("StartTime"),
                           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    FSessions.insert(session->Id, session);
    return session;
}

void THttpSessions::End(const QString& Id) {
    FSessions.remove(Id);
}

// ---- requests and responses -------------------------------------------------------------------

QByteArray THttpRequest::Header(QByteArrayView Name) const {
    for (const THttpHeader& header : Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return header.Value;
    }
    return {};
}

bool THttpRequest::HasHeader(QByteArrayView Name) const {
    for (const THttpHeader& header : Headers) {
        if (header.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

QString FormValue(const QByteArray& Encoded, const QString& Name, bool& Found) {
    for (const QByteArray& pair : Encoded.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(key)) == Name) {
            Found = true;
            return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}

} // namespace

QString THttpRequest::Param(const QString& Name) const {
    bool found = false;
    QString value = FormValue(Query, Name, found);
    if (found)
        return value;
    if (Header("Content-Type").trimmed().toLower().startsWith("application/x-www-form-urlencoded"))
        return FormValue(Body, Name, found);
    return {};
}

bool THttpRequest::FromLoopback() const {
    return RemoteAddress.isLoopback();
}

bool THttpResponse::IsEmpty() const {
    return ContentType.isEmpty() && Body.isEmpty() && FileName.isEmpty();
}

QByteArray THttpResponse::ReasonText(int Status) {
    switch (Status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

// ---- exchanges --------------------------------------------------------------------------------

void THttpExchange::Send() {
    if (FSent)
        return;
    FSent = true;
    if (FSender)
        FSender(*this);
}

std::shared_ptr<THttpExchange> THttpExchange::Detached(std::function<void(THttpExchange&)> Sender) {
    auto exchange = std::make_shared<THttpExchange>();
    exchange->FSender = std::move(Sender);
    return exchange;
}

// ---- the server (placeholder until it lands) ----------------------------------------------------

THttpServer::THttpServer(QObject* Parent) : QObject(Parent) {}
THttpServer::~THttpServer() = default;
bool THttpServer::Start(quint16) {
    return false;
}
void THttpServer::Stop() {}
bool THttpServer::Active() const {
    return false;
}
quint16 THttpServer::Port() const {
    return 0;
}
int THttpServer::OpenConnections() const {
    return 0;
}
void THttpServer::Accept(QTcpServer*) {}
void THttpServer::Forget(THttpConnection*) {}
