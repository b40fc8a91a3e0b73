/*
 * Declares the class that implements the TRemoteSites interface, through which commands use
 * projects and remote sites without including the windows and dialogs behind them. Answers come
 * back as a bool or through reference parameters that the callee fills. The object's own state is
 * one remembered project name; the rest is kept by the functions and windows it calls.
 */
#pragma once
// The projects and the remote-site client as the commands reach them.
#include "commands/featureservices.h"

class TRemoteSitesService : public TRemoteSites {
public:
    // True for the projects, the FTP client, the FTP browser and publishing; false for other
    // features.
    bool Provides(TServiceFeature Feature) const override;

    bool LoadProject(const QString& Name, TProjectFolder& Project) override;
    bool NewProject(QString& Name) override;
    bool EditProject(QString& Name) override;
    QStringList ListProjects(bool Sorted) override;
    void WriteProject(const QString& Name, const TProjectFolder& Project) override;
    void DeleteProject(const QString& Name) override;
    QString FolderPseudoProject() override;
    void SetFolderPseudoProject(const QString& Name) override;
    void ManageProjects() override;
    void ShowExplorerFolders() override;

    bool FtpTransferBusy() override;
    bool BrowseFtpOpen(QStringList& RemoteNames, QStringList& TempFiles,
                       const TEncodingPtr& DefaultEncoding) override;
    bool BrowseFtpSaveAs(QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                         const QDateTime& LocalDate) override;
    // Text is part of the interface but is not used here: the file on disk is uploaded, so it must
    // be saved before the call.
    void BrowseFtpPublish(const QString& FileName, const QString& Text,
                          const QStringList& LinkedFiles, const TEncodingPtr& Encoding) override;
    void RefreshFtpConnections() override;
    void ShowFtpManager() override;
    void ShowProjectFtp() override;
    void SelectLinkedFilesToUpload(QStringList& Files) override;
    bool SelectFilesToPublish(const QString& ProjectName, const TProjectFolder& Project,
                              QStringList& Files, QStringList& BaseFolders) override;
    void PublishFilesToFtp(const QStringList& Files, const QStringList& BaseFolders,
                           const QString& RemoteFolder, const QString& ProjectName) override;
    void UploadProjectFile(const QString& FileName, const TProjectFolder& Project) override;
    void UploadOpenProjectFiles(const QStringList& FileNames,
                                const TProjectFolder& Project) override;
    // The callbacks are taken by value so that they can be moved on to the transfer code.
    void DownloadProjectFileForCompare(
        const QString& FileName, const TProjectFolder& Project,
        std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
        std::function<void()> OnFailure) override;

private:
    // Empty until SetFolderPseudoProject sets it, and cleared again when DeleteProject is given
    // the same name.
    QString FPseudoProject;
};
