#include "webserver/webserverhandler.h"

#include "webserver/httpserver.h"

// Placeholder bodies until the handler lands.

void TWebServerHandler::HandOutFolder(const QString& Folder) {
    FHandedOut.append(Folder);
}
void TWebServerHandler::Answer(const std::shared_ptr<THttpExchange>& Exchange) {
    Exchange->Send();
}
QString TWebServerHandler::AccessDeniedText() {
    return {};
}
QString TWebServerHandler::PhpNotFoundText() {
    return {};
}
