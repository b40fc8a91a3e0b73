#include "remote/filexftpview.h"

#include "remote/filexpanel.h"

TFilexFtpView::TFilexFtpView(TpnFilex* Panel) : QWidget(Panel) {}

TFilexFtpView::~TFilexFtpView() = default;

void TFilexFtpView::RefreshConnections() {}
void TFilexFtpView::DragInFtp() {}
void TFilexFtpView::DragInFtpTree() {}
