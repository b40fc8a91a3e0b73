#include "app/webserverhooks.h"

#include "preview/previewwindow.h"
#include "shell/larkwell.h"
#include "webserver/webserverform.h"

void InstallWebServerHooks(TLarkwell&) {}

void FinishWebServer() {
    FreePreviewWindow();
    FreeWebServer();
}
