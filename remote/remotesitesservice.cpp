/*
 * Hands the commands' project and remote-site requests to the dialogs, the project store, the
 * transfer starters and the windows that do the work. Most methods forward their arguments
 * unchanged. A few add shared state on the way: the remembered pseudo project, the name of the
 * project created last, and the project selected in the settings. Methods that reach for an open
 * window or panel test the pointer first and do nothing without one.
 */
#include "remote/remotesitesservice.h"

#include "remote/browseftpwindow.h"
#include "remote/filexftpview.h"
#include "remote/filexpanel.h"
#include "remote/projectdialogs.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialogs.h"
#include "remote/transferstarters.h"
#include "remote/transferwindow.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

bool TRemoteSitesService::Provides(TServiceFeature Feature) const {
    return Feature == TServiceFeature::Projects || Feature == TServiceFeature::FtpClient ||
           Feature == TServiceFeature::FtpBrowser || Feature == TServiceFeature::Publishing;
}

bool TRemoteSitesService::LoadProject(const QString& Name, TProjectFolder& Project) {
    // The leading "::" is needed here and in the other methods that share a name with a free
    // function: without it the call would find the method itself and recurse without end.
    return ::LoadProject(Name, Project);
}

bool TRemoteSitesService::NewProject(QString& Name) {
    if (!NewProjectDialog(Name))
        return false;
    // Name is read after the dialog has returned, so the name recorded is the one the dialog left
    // in it. A dialog that returns false leaves the earlier record in place.
    TLarkwell::LastCreatedProjectName = Name;
    return true;
}

bool TRemoteSitesService::EditProject(QString& Name) {
    return EditProjectDialog(Name);
}

QStringList TRemoteSitesService::ListProjects(bool Sorted) {
    return ::ListProjects(Sorted);
}

void TRemoteSitesService::WriteProject(const QString& Name, const TProjectFolder& Project) {
    ::WriteProject(Name, Project);
}

void TRemoteSitesService::DeleteProject(const QString& Name) {
    ::DeleteProject(Name);
    // Without this, FolderPseudoProject would go on returning the name of a project that was just
    // deleted. The names are compared exactly, case included.
    if (Name == FPseudoProject)
        FPseudoProject.clear();
}

QString TRemoteSitesService::FolderPseudoProject() {
    return FPseudoProject;
}

void TRemoteSitesService::SetFolderPseudoProject(const QString& Name) {
    // The name is stored as given, with no check that such a project exists; an empty one means
    // that none is set, as after DeleteProject.
    FPseudoProject = Name;
}

void TRemoteSitesService::ManageProjects() {
    ManageProjectsDialog();
}

void TRemoteSitesService::ShowExplorerFolders() {
    if (TpnFilex* explorer = TpnFilex::Instance())
        explorer->ShowFolders();
}

bool TRemoteSitesService::FtpTransferBusy() {
    return FtpTransferInProgress();
}

bool TRemoteSitesService::BrowseFtpOpen(QStringList& RemoteNames, QStringList& TempFiles,
                                        const TEncodingPtr& DefaultEncoding) {
    return ::BrowseFtpOpen(RemoteNames, TempFiles, DefaultEncoding);
}

bool TRemoteSitesService::BrowseFtpSaveAs(QString& Name, const QString& Text,
                                          const TEncodingPtr& Encoding,
                                          const QDateTime& LocalDate) {
    return ::BrowseFtpSaveAs(Name, Text, Encoding, LocalDate);
}

void TRemoteSitesService::BrowseFtpPublish(const QString& FileName, const QString&,
                                           const QStringList& LinkedFiles,
                                           const TEncodingPtr& Encoding) {
    // The document was saved before publishing: its file on disk is what goes up.
    ::BrowseFtpPublish(FileName, LinkedFiles, Encoding);
}

void TRemoteSitesService::RefreshFtpConnections() {
    // A site added in a dialog window shows in the manager window too.
    if (TfrmBrowseFtp* w = TfrmBrowseFtp::FtpManagerWindow)
        w->RefreshConnections();
    // The explorer panel has a connection view of its own, so it is refreshed whether or not the
    // manager window exists.
    if (TpnFilex* p = TpnFilex::Instance())
        p->FtpView()->RefreshConnections();
}

void TRemoteSitesService::ShowFtpManager() {
    ::ShowFtpManager();
}

void TRemoteSitesService::ShowProjectFtp() {
    ::ShowProjectFtp();
}

void TRemoteSitesService::SelectLinkedFilesToUpload(QStringList& Files) {
    ::SelectLinkedFilesToUpload(TLarkwell::MainForm(), Files);
}

bool TRemoteSitesService::SelectFilesToPublish(const QString& ProjectName,
                                               const TProjectFolder& Project, QStringList& Files,
                                               QStringList& BaseFolders) {
    // A refused folder ends the call before the selection opens, with Files and BaseFolders left
    // as the caller passed them.
    if (!CheckProjectFolder(Project.FtpFolder))
        return false;
    // The free function takes the lists first and the project's name last, unlike this method;
    // keep the order in mind when changing either signature.
    return ::SelectFilesToPublish(TLarkwell::MainForm(), Files, BaseFolders, false, Project,
                                  ProjectName);
}

void TRemoteSitesService::PublishFilesToFtp(const QStringList& Files,
                                            const QStringList& BaseFolders,
                                            const QString& RemoteFolder,
                                            const QString& ProjectName) {
    PublishProjectFiles(Files, BaseFolders, RemoteFolder, ProjectName);
}

// The project's name comes from the settings, not from the caller. It belongs to Project only
// while that record is the selected project's, and the same holds for UploadOpenProjectFiles.
void TRemoteSitesService::UploadProjectFile(const QString& FileName,
                                            const TProjectFolder& Project) {
    ::UploadProjectFile(FileName, Project, AppSettings.SelectedProject);
}

void TRemoteSitesService::UploadOpenProjectFiles(const QStringList& FileNames,
                                                 const TProjectFolder& Project) {
    ::UploadOpenProjectFiles(FileNames, Project, AppSettings.SelectedProject);
}

// Both callbacks are moved on, so they are not to be used here after the call.
void TRemoteSitesService::DownloadProjectFileForCompare(
    const QString& FileName, const TProjectFolder& Project,
    std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
    std::function<void()> OnFailure) {
    ::DownloadProjectFileForCompare(FileName, Project, std::move(OnSuccess), std::move(OnFailure));
}
