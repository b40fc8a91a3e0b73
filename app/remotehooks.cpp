/*
 * Joins project handling, the FTP client and the main window by filling their callback hooks, so
 * that the window, colour picker, preferences and file commands reach the remote code through
 * function objects. InstallRemoteSites sets the service and the hooks first, then restores the
 * stored project and shows it in the status panel, the assets folder and the project list. Most
 * hooks only pass their arguments on; FinishRemoteSites ends the transfer windows.
 */
#include "app/remotehooks.h"

#include "app/mainhandlers.h"
#include "commands/featureservices.h"
#include "commands/filecommands.h"
#include "commands/preferenceservices.h"
#include "commands/webcommands.h"
#include "documents/childform.h"
#include "documents/documentservice.h"
#include "remote/browseftpwindow.h"
#include "remote/currentproject.h"
#include "remote/foldermappingdialog.h"
#include "remote/projectcolors.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/remotesitesservice.h"
#include "remote/transferstarters.h"
#include "remote/transferwindow.h"
#include "shell/colorswatch.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/projectcolorscan.h"

#include <QComboBox>
#include <QLabel>

#include <memory>

namespace {

// The colour picker's project scan: the projects code's own thread scan.
class TRemoteColorScanner : public TProjectColorScanner {
public:
    // Done is moved on to the scan, which is held by value: each scanner has its own scan, and
    // that scan is destroyed with it.
    bool Start(const QString& Project, std::function<void(const QString&)> Done) override {
        return FScan.Start(Project, std::move(Done));
    }
    void Stop() override { FScan.Stop(); }

private:
    TProjectColorScan FScan;
};

} // namespace

void InstallRemoteSites(TLarkwell& Window) {
    SetRemoteSites(std::make_unique<TRemoteSitesService>());
    // Root and Browse are references handed straight through, so whatever SetCurrentProject writes
    // to them lands in the caller's strings.
    Window.OnSetCurrentProject = [](const QString& Name, QString& Root, QString& Browse) {
        return SetCurrentProject(Name, Root, Browse);
    };
    Window.OnGetProjectColors = [](const QString& Name) { return GetProjectColors(Name); };
    ColorPickerHooks().CreateProjectColorScan = []() -> std::unique_ptr<TProjectColorScanner> {
        return std::make_unique<TRemoteColorScanner>();
    };
    Window.OnSaveProjectBrowseFolder = [](const QString& Name, const QString& Folder) {
        SaveProjectBrowseFolder(Name, Folder);
    };
    Window.OnSaveTextToFtp = [](const QString& Name, const QString& Text,
                                const TEncodingPtr& Encoding,
                                std::function<void(const QString&)> Completion) {
        SaveTextToFtp(Name, Text, Encoding, std::move(Completion));
    };
    Window.OnTransferBusy = [] { return FtpTransferInProgress(); };
    // The Browse FTP manager is a window of its own: the program's exit asks before stopping
    // what it is doing, and closes it, or the program would go on running behind it.
    JoinToolWindowToExit(Window, MayCloseFtpManager, CloseFtpManager);
    OnOpenRemoteDocument = [](const QString& Name, bool Background) {
        OpenRemoteDocument(Name, Background);
    };
    PreferencesServices().OnEditFolderMapping = [](QWidget* Parent, QString& Path,
                                                   QString& WebPath) {
        return EditFolderMapping(Parent, Path, WebPath);
    };
    // Form must not be null, as its file name is read without a check.
    FileCommandHooks().OnReloadFromFtp = [](TChildForm* Form) {
        ReloadFileFromFtpCommand(Form->FName);
    };
    // The project chosen last time is current again, quietly; one that is gone is forgotten.
    QString root;
    QString browse;
    // Both strings are read further down only when this returns true.
    const bool restored = RestoreCurrentProject(&root, &browse);
    Window.StatusPanelProject()->setText(restored ? AppSettings.SelectedProject
                                                  : QStringLiteral("no project loaded"));
    // The browse folder wins over the root: with root "/a" and browse "/a/img" assets open in
    // "/a/img", with an empty browse in "/a". Without a restored project the folder keeps its
    // value.
    if (restored)
        TLarkwell::AssetsBrowseDir = browse.isEmpty() ? root : browse;
    RefillProjects(Window);
    // Selected only after the refill, because findText searches the items now in the box. The
    // match is exact and case-sensitive; a name not found gives -1, which leaves no item selected.
    if (restored)
        Window.cbxProjects()->setCurrentIndex(
            Window.cbxProjects()->findText(AppSettings.SelectedProject, Qt::MatchExactly));
}

void FinishRemoteSites() {
    FinishTransferWindows();
}
