#include "webserver/httpserver.h"

#include <QTcpServer>

// Placeholder bodies until the server lands.

class THttpConnection {};

std::shared_ptr<THttpSession> THttpSessions::Find(const QString&) { return nullptr; }
std::shared_ptr<THttpSession> THttpSessions::Create() { return nullptr; }
void THttpSessions::End(const QString&) {}
QDateTime THttpSessions::Current() const { return QDateTime::currentDateTimeUtc(); }

QByteArray THttpRequest::Header(QByteArrayView) const { return {}; }
bool THttpRequest::HasHeader(QByteArrayView) const { return false; }
QString THttpRequest::Param(const QString&) const { return {}; }
bool THttpRequest::FromLoopback() const { return false; }

bool THttpResponse::IsEmpty() const { return ContentType.isEmpty() && Body.isEmpty(); }
QByteArray THttpResponse::ReasonText(int) { return "Unknown"; }

void THttpExchange::Send() {}
std::shared_ptr<THttpExchange> THttpExchange::Detached(std::function<void(THttpExchange&)>) {
    return std::make_shared<THttpExchange>();
}

THttpServer::THttpServer(QObject* Parent) : QObject(Parent) {}
THttpServer::~THttpServer() = default;
bool THttpServer::Start(quint16) { return false; }
void THttpServer::Stop() {}
bool THttpServer::Active() const { return false; }
quint16 THttpServer::Port() const { return 0; }
int THttpServer::OpenConnections() const { return 0; }
void THttpServer::Accept(QTcpServer*) {}
void THttpServer::Forget(THttpConnection*) {}
