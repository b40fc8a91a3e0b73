#include "remote/remotesitesservice.h"

#include "remote/projectdialogs.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/transferwindow.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

bool TRemoteSitesService::Provides(TServiceFeature Feature) const {
    // The Browse FTP window and the publishing dialogs are not here: their commands stay greyed
    // rather than doing nothing.
    return Feature == TServiceFeature::Projects || Feature == TServiceFeature::FtpClient;
}

bool TRemoteSitesService::LoadProject(const QString& Name, TProjectFolder& Project) {
    return ::LoadProject(Name, Project);
}

bool TRemoteSitesService::NewProject(QString& Name) {
    if (!NewProjectDialog(Name))
        return false;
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
    if (Name == FPseudoProject)
        FPseudoProject.clear();
}

QString TRemoteSitesService::FolderPseudoProject() {
    return FPseudoProject;
}

void TRemoteSitesService::SetFolderPseudoProject(const QString& Name) {
    FPseudoProject = Name;
}

void TRemoteSitesService::ManageProjects() {
    ManageProjectsDialog();
}

bool TRemoteSitesService::FtpTransferBusy() {
    return FtpTransferInProgress();
}

void TRemoteSitesService::PublishFilesToFtp(const QStringList& Files,
                                            const QStringList& BaseFolders,
                                            const QString& RemoteFolder,
                                            const QString& ProjectName) {
    PublishProjectFiles(Files, BaseFolders, RemoteFolder, ProjectName);
}

void TRemoteSitesService::UploadProjectFile(const QString& FileName,
                                            const TProjectFolder& Project) {
    ::UploadProjectFile(FileName, Project, AppSettings.SelectedProject);
}

void TRemoteSitesService::UploadOpenProjectFiles(const QStringList& FileNames,
                                                 const TProjectFolder& Project) {
    ::UploadOpenProjectFiles(FileNames, Project, AppSettings.SelectedProject);
}

void TRemoteSitesService::DownloadProjectFileForCompare(
    const QString& FileName, const TProjectFolder& Project,
    std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
    std::function<void()> OnFailure) {
    ::DownloadProjectFileForCompare(FileName, Project, std::move(OnSuccess), std::move(OnFailure));
}
