#include "remote/filexpanel.h"

#include "remote/filexftpview.h"

namespace {
TpnFilex* GFilex = nullptr;
}

TpnFilex::TpnFilex(QWidget* Parent) : QWidget(Parent) {
    GFilex = this;
    FFtpView = new TFilexFtpView(this);
}

TpnFilex::~TpnFilex() {
    if (GFilex == this)
        GFilex = nullptr;
}

TpnFilex* TpnFilex::Instance() {
    return GFilex;
}

bool TpnFilex::ActivateProject(const QString&) {
    return false;
}
void TpnFilex::RefreshOptions() {}
void TpnFilex::RefreshFileExplorer() {}
void TpnFilex::RememberLastFolder() {}
void TpnFilex::RememberProjectLastFolder() {}
void TpnFilex::CmdCurrDirExecute() {}
void TpnFilex::DragIn(bool) {}
void TpnFilex::ExplorerOpenFile(const QString&, bool) {}
void TpnFilex::ShowFolders() {}

void InsertImageReference(const QString&) {}
