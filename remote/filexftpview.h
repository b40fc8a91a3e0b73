#pragma once
// The File Explorer's FTP view: the defined sites, one connected at a time through the panel's
// own worker, its remote folders and files, the remote file commands, uploads of dropped files
// and folders, and remote files dragged into documents.
#include <QWidget>

#include <functional>

class TpnFilex;

class TFilexFtpView : public QWidget {
    Q_OBJECT
public:
    explicit TFilexFtpView(TpnFilex* Panel);
    ~TFilexFtpView() override;
    // Fills the connections tree again from the stored sites.
    void RefreshConnections();
    // The first selected remote file (DragInFtp) or tree folder (DragInFtpTree) dropped on the
    // active document.
    void DragInFtp();
    void DragInFtpTree();
    // True while the FTP view is the panel's current view (set by the panel).
    std::function<bool()> IsCurrentView;
};
