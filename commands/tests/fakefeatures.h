/*
 * Lets code that talks to projects, FTP sites and assistants run without dialogs, network or disk.
 * A test fills the public fields first, runs the command, then compares the recorded lines, which
 * stand in call order. The project methods share one map, so a project written or deleted through
 * the fake shows in later loads and listings. The assistant fake keeps its own separate list, so
 * the order of calls between the two fakes is not recorded.
 */
#pragma once
// Recording stand-ins for the projects and remote sites and for the AI assistant and the coding
// agents: every call becomes a line of text, the answers come from the fields.
#include "commands/featureservices.h"

#include <QMap>
#include <QStringList>

class TFakeRemoteSites : public TRemoteSites {
public:
    // A fake serves every feature: the commands it stands behind are enabled.
    bool Provides(TServiceFeature) const override { return true; }
    // Lookups such as LoadProject, ListProjects and FtpTransferBusy add no line here, so a test
    // can expect an exact list however often the state is queried.
    QStringList Calls;
    bool Busy = false;
    // Keyed by project name; QMap keeps its keys sorted, so ListProjects answers in name order,
    // not in the order of insertion.
    QMap<QString, TProjectFolder> Projects;
    QString Pseudo;
    // Browse FTP in open and save mode.
    bool BrowseResult = false;
    QStringList BrowseRemote;
    QStringList BrowseTemp;
    QString SaveAsName;
    QStringList LinkedOffered;
    // Replaces the offered files only while LinkedKeepAll is false; left empty then, it drops them
    // all.
    QStringList LinkedKept;
    bool LinkedKeepAll = true;
    // What the manager dialog deletes.
    QStringList DeleteInManager;
    // The compare download: the copy's name, or empty for a failure.
    QString Downloaded;

    bool LoadProject(const QString& Name, TProjectFolder& Project) override {
        // The check comes first because operator[] on a non-const QMap inserts a default entry for
        // an unknown name, which ListProjects would then report. On false, Project stays as the
        // caller passed it.
        if (!Projects.contains(Name))
            return false;
        Project = Projects[Name];
        return true;
    }
    bool NewProject(QString& Name) override {
        Calls << QStringLiteral("NewProject()");
        return false;
    }
    bool EditProject(QString& Name) override {
        Calls << QStringLiteral("EditProject(%1)").arg(Name);
        return false;
    }
    QStringList ListProjects(bool) override { return Projects.keys(); }
    void WriteProject(const QString& Name, const TProjectFolder& P) override {
        // The multi-argument arg fills all places in one pass, so a "%1" inside a path is not
        // substituted again. An empty field still keeps its bars: name p, root /w/ and the rest
        // empty gives "WriteProject(p|/w/||||kept)".
        Calls << QStringLiteral("WriteProject(%1|%2|%3|%4|%5|%6)")
                     .arg(Name, P.RootFolder, P.BrowseFolder, P.FileTypes, P.LibraryPaths,
                          P.Temporary ? u"temporary" : u"kept");
        Projects[Name] = P;
    }
    void DeleteProject(const QString& Name) override {
        Calls << QStringLiteral("DeleteProject(%1)").arg(Name);
        Projects.remove(Name);
    }
    QString FolderPseudoProject() override { return Pseudo; }
    void SetFolderPseudoProject(const QString& Name) override { Pseudo = Name; }
    void ManageProjects() override {
        Calls << QStringLiteral("ManageProjects()");
        // Removes straight from the map, so these deletions leave no DeleteProject line.
        for (const QString& name : DeleteInManager)
            Projects.remove(name);
    }
    void ShowExplorerFolders() override { Calls << QStringLiteral("ShowExplorerFolders()"); }
    bool FtpTransferBusy() override { return Busy; }
    bool BrowseFtpOpen(QStringList& Remote, QStringList& Temp, const TEncodingPtr&) override {
        Calls << QStringLiteral("BrowseFtpOpen()");
        // Both lists are overwritten even when BrowseResult is false.
        Remote = BrowseRemote;
        Temp = BrowseTemp;
        return BrowseResult;
    }
    bool BrowseFtpSaveAs(QString& Name, const QString& Text, const TEncodingPtr&,
                         const QDateTime&) override {
        // Recorded before Name is overwritten, so the line holds the name the caller proposed, not
        // SaveAsName.
        Calls << QStringLiteral("BrowseFtpSaveAs(%1|%2)").arg(Name, Text);
        Name = SaveAsName;
        return BrowseResult;
    }
    void BrowseFtpPublish(const QString& FileName, const QString&, const QStringList& Linked,
                          const TEncodingPtr&) override {
        Calls << QStringLiteral("BrowseFtpPublish(%1|%2)").arg(FileName, Linked.join(u','));
    }
    void RefreshFtpConnections() override { Calls << QStringLiteral("RefreshFtpConnections()"); }
    void ShowFtpManager() override { Calls << QStringLiteral("ShowFtpManager()"); }
    void ShowProjectFtp() override { Calls << QStringLiteral("ShowProjectFtp()"); }
    void SelectLinkedFilesToUpload(QStringList& Files) override {
        // Copied before the list is cut down, so it holds the full offer of the latest call.
        LinkedOffered = Files;
        if (!LinkedKeepAll)
            Files = LinkedKept;
    }
    bool SelectFilesToPublish(const QString& Name, const TProjectFolder&, QStringList& Files,
                              QStringList& Bases) override {
        Calls << QStringLiteral("SelectFilesToPublish(%1)").arg(Name);
        // Always one file with one base, replacing whatever the caller passed in.
        Files = QStringList{QStringLiteral("a.php")};
        Bases = QStringList{QStringLiteral("/w/")};
        return true;
    }
    void PublishFilesToFtp(const QStringList& Files, const QStringList&, const QString& Remote,
                           const QString& Name) override {
        Calls << QStringLiteral("PublishFilesToFtp(%1|%2|%3)").arg(Files.join(u','), Remote, Name);
    }
    void UploadProjectFile(const QString& FileName, const TProjectFolder&) override {
        Calls << QStringLiteral("UploadProjectFile(%1)").arg(FileName);
    }
    void UploadOpenProjectFiles(const QStringList& Files, const TProjectFolder&) override {
        Calls << QStringLiteral("UploadOpenProjectFiles(%1)").arg(Files.join(u','));
    }
    void
    DownloadProjectFileForCompare(const QString& FileName, const TProjectFolder&,
                                  std::function<void(const QString&, const QString&)> OnSuccess,
                                  std::function<void()> OnFailure) override {
        // Exactly one callback runs, before this method returns, so whatever it records follows
        // this line. The callback that is chosen must be set, since calling an empty std::function
        // throws.
        Calls << QStringLiteral("DownloadProjectFileForCompare(%1)").arg(FileName);
        if (Downloaded.isEmpty())
            OnFailure();
        else
            OnSuccess(FileName, Downloaded);
    }
};

class TFakeAssistants : public TAssistants {
public:
    // A fake serves every feature: the commands it stands behind are enabled.
    bool Provides(TServiceFeature) const override { return true; }
    QStringList Calls;
    // Independent of ClaudeCode: both may be true or false at once, and opening a session changes
    // neither.
    bool Codex = false;
    bool ClaudeCode = false;
    void ShowAIPromptDialog(int Kind) override {
        Calls << QStringLiteral("ShowAIPromptDialog(%1)").arg(Kind);
    }
    void ShowAISettings() override { Calls << QStringLiteral("ShowAISettings()"); }
    bool IsCodexEngineSelected() override { return Codex; }
    bool IsClaudeCodeEngineSelected() override { return ClaudeCode; }
    void OpenCodexSession() override { Calls << QStringLiteral("OpenCodexSession()"); }
    void OpenClaudeCodeSession() override { Calls << QStringLiteral("OpenClaudeCodeSession()"); }
};
