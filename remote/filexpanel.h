#pragma once
// The File Explorer panel: the Folders and Project views (a folder tree above a file list, with
// the view's filters and exclusions), the FTP view (TFilexFtpView) on its own page, and the
// insertion of references to files into the active document.
#include <QString>
#include <QWidget>

class TFilexFtpView;

class TpnFilex : public QWidget {
    Q_OBJECT
public:
    explicit TpnFilex(QWidget* Parent = nullptr);
    ~TpnFilex() override;
    // The one panel, null before it is made and after it is gone.
    static TpnFilex* Instance();

    // Roots the Project view at the named project; false (nothing changed) without it.
    bool ActivateProject(const QString& Name);
    void RefreshOptions();
    void RefreshFileExplorer();
    void RememberLastFolder();
    void RememberProjectLastFolder();
    // "Activate Folder of Current File".
    void CmdCurrDirExecute();
    // A file dragged from the tree (FromTree) or the list dropped on the active document.
    void DragIn(bool FromTree);
    void ExplorerOpenFile(const QString& FileName, bool ExecImages);
    // Back to the Folders view (the current project went away).
    void ShowFolders();

    TFilexFtpView* FtpView() const { return FFtpView; }

private:
    TFilexFtpView* FFtpView = nullptr;
};

// An <img> tag (or url() in CSS) for FileName inserted into the active document.
void InsertImageReference(const QString& FileName);
