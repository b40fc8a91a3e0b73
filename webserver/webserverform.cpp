#include "webserver/webserverform.h"

#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"
#include "webserver/webserverhandler.h"

// Placeholder bodies until the window lands.

TfmWebServer::TfmWebServer(QWidget* Parent) : QDialog(Parent) {}
TfmWebServer::~TfmWebServer() = default;
void TfmWebServer::StartStop() {}
bool TfmWebServer::Running() const {
    return false;
}
quint16 TfmWebServer::Port() const {
    return 0;
}
void TfmWebServer::DetectPhpPath() {}
void TfmWebServer::LoadSettings() {}
void TfmWebServer::SaveSettings() {}
void TfmWebServer::UpdateState() {}

TfmWebServer* WebServerWindow() {
    return nullptr;
}
bool EnsureWebServer(bool, QWidget*) {
    return false;
}
QString GetWebServerURL(const QString&) {
    return {};
}
void HandOutWebServerFolder(const QString&) {}
void StopWebServerScripts() {}
void FreeWebServer() {}
