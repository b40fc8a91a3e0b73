#pragma once
// What the project, remote-site and web commands ask of the projects and remote sites (the
// project definitions, the project dialogs, the FTP client and its windows, publishing and the
// File Explorer), and what the AI commands ask of the AI assistant and the coding agents.
//
// Both are interfaces those subsystems fill by deriving from them and installing their object
// (SetRemoteSites, SetAssistants). Until then the program's objects are these bases: no project
// loads, every dialog and window answers as cancelled, the transfer slot is free, and every other
// call does nothing; they provide no feature, so the commands that need them are greyed. Tests
// install recording fakes.
#include "commands/servicefeatures.h"
#include "foundation/myunicode.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One project's definition as projects.ini keeps it; list values are ";"-separated masks or
// "|"-joined folders. LastFolder is the folder the project's file dialogs were last in (empty:
// its root).
struct TProjectFolder {
    QString RootFolder;
    QString FileTypes;
    QString ExcludeFilters;
    QString FtpFolder;
    QString LibraryPaths;
    QString ProjectContext;
    QString BrowseFolder;
    QString LastFolder;
    bool Temporary = false;
};

class TRemoteSites {
public:
    virtual ~TRemoteSites();
    // Which of Projects, FtpClient, FtpBrowser and Publishing the object serves; the base serves
    // none.
    virtual bool Provides(TServiceFeature Feature) const;

    // ---- projects
    // Reads one project's definition; false when there is no such project.
    virtual bool LoadProject(const QString& Name, TProjectFolder& Project);
    // The project properties dialog for a new project (Name: the one made) or for Name; false on
    // cancel. A new project's name is left in TLarkwell::LastCreatedProjectName.
    virtual bool NewProject(QString& Name);
    virtual bool EditProject(QString& Name);
    // Every project's name.
    virtual QStringList ListProjects(bool Sorted);
    // Writes (or replaces) a project's section of projects.ini; removes one.
    virtual void WriteProject(const QString& Name, const TProjectFolder& Project);
    virtual void DeleteProject(const QString& Name);
    // The name of the current folder pseudo-project (Open Folder), empty when there is none.
    virtual QString FolderPseudoProject();
    virtual void SetFolderPseudoProject(const QString& Name);
    // The project manager dialog, modal.
    virtual void ManageProjects();
    // The File Explorer, when it is shown, switches to its Folders view.
    virtual void ShowExplorerFolders();

    // ---- remote sites
    // True while a File Transfer window holds the one allowed transfer.
    virtual bool FtpTransferBusy();
    // Browse FTP in open mode: the remote names and the temporary files holding their copies;
    // false on cancel.
    virtual bool BrowseFtpOpen(QStringList& RemoteNames, QStringList& TempFiles,
                               const TEncodingPtr& DefaultEncoding);
    // Browse FTP in save mode: Name in and the remote name chosen out; true when it was saved.
    // LocalDate: when the document's text was last written, shown beside the server's file
    // when the chosen name exists (invalid: the time of the save).
    virtual bool BrowseFtpSaveAs(QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                                 const QDateTime& LocalDate);
    // Browse FTP in publish mode: the document's text and the linked local files (relative to
    // its folder) uploaded into a chosen remote folder.
    virtual void BrowseFtpPublish(const QString& FileName, const QString& Text,
                                  const QStringList& LinkedFiles, const TEncodingPtr& Encoding);
    // Rebuilds the File Explorer's FTP connections tree.
    virtual void RefreshFtpConnections();
    // The FTP client window in manager mode, or at the current project's remote folder.
    virtual void ShowFtpManager();
    virtual void ShowProjectFtp();
    // The Upload Linked Files dialog: keeps the ticked files.
    virtual void SelectLinkedFilesToUpload(QStringList& Files);
    // The Publish Project to FTP dialog: the chosen files with their local base folders; false
    // on cancel, and, without listing anything, when the project's remote folder names no
    // defined site (the person is told).
    virtual bool SelectFilesToPublish(const QString& ProjectName, const TProjectFolder& Project,
                                      QStringList& Files, QStringList& BaseFolders);
    // Queues the upload of Files below RemoteFolder, tagged with the project's name.
    virtual void PublishFilesToFtp(const QStringList& Files, const QStringList& BaseFolders,
                                   const QString& RemoteFolder, const QString& ProjectName);
    // Upload under the project's remote folder keeping the path below its root; files outside
    // the root are warned about.
    virtual void UploadProjectFile(const QString& FileName, const TProjectFolder& Project);
    virtual void UploadOpenProjectFiles(const QStringList& FileNames,
                                        const TProjectFolder& Project);
    // Fetches the remote copy of a project file into the temporary compare folder; one of the
    // two completions runs later (or at once).
    virtual void DownloadProjectFileForCompare(
        const QString& FileName, const TProjectFolder& Project,
        std::function<void(const QString& Local, const QString& Downloaded)> OnSuccess,
        std::function<void()> OnFailure);
};

TRemoteSites& RemoteSites();
void SetRemoteSites(std::unique_ptr<TRemoteSites> Value);
// Installs Value (null: the base) and hands back the object that was installed, so that a test
// can lend the slot to a fake and give the program's own object back.
std::unique_ptr<TRemoteSites> ExchangeRemoteSites(std::unique_ptr<TRemoteSites> Value);

class TAssistants {
public:
    virtual ~TAssistants();
    // Which of AiSettings, AiChat, AiDialogs and CodingAgents the object serves; the base
    // serves none.
    virtual bool Provides(TServiceFeature Feature) const;
    // The AI prompt request: kinds 0 ask, 1 write, 2 modify open the prompt dialog, 3 check,
    // 4 explain, 5 simplify, 6 comments send the editor's selection at once. Asks to sign in
    // first when there is no account session.
    virtual void ShowAIPromptDialog(int Kind);
    // The AI Settings dialog, modal.
    virtual void ShowAISettings();
    // The selected AI engine is one of the coding agents.
    virtual bool IsCodexEngineSelected();
    virtual bool IsClaudeCodeEngineSelected();
    // A terminal session of that agent, without a prompt.
    virtual void OpenCodexSession();
    virtual void OpenClaudeCodeSession();
};

TAssistants& Assistants();
void SetAssistants(std::unique_ptr<TAssistants> Value);
