#include "commands/webcommands.h"

#include "commands/dataactions.h"
#include "commands/filecommands.h"
#include "commands/userprompts.h"
#include "commands/workspacecommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentfiles.h"
#include "documents/documentprompts.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "editor/model/easyeditsource.h"
#include "editor/model/easystrings.h"
#include "editor/view/easyeditor.h"
#include "foundation/messagetexts.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "language/codeindexscanner.h"
#include "language/htmlitems.h"
#include "platform/userinterface.h"
#include "shell/constants.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/shelldialogs.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

void Inform(const QString& Text, const QString& Caption = AppTitle) {
    AskUser(Caption, Text, QMessageBox::Information, QMessageBox::Ok);
}

bool AskYesNo(const QString& Text, const QString& Caption = AppTitle) {
    return AskUser(Caption, Text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// True (with the busy message) while the one FTP transfer slot is taken.
bool TransferSlotBusy() {
    if (!RemoteSites().FtpTransferBusy())
        return false;
    Inform(strFtpTransferBusy);
    return true;
}

bool LoadSelectedProject(TProjectFolder& Project) {
    return !AppSettings.SelectedProject.isEmpty() &&
           RemoteSites().LoadProject(AppSettings.SelectedProject, Project);
}

// The selected project, or the no-project message.
bool RequireSelectedProject(TProjectFolder& Project) {
    if (LoadSelectedProject(Project))
        return true;
    Inform(strNoProjectSelected);
    return false;
}

// Gives the toolbar's URL box the history as its items, keeping its text.
void ShowHistoryInBox(const TLarkwell* Window) {
    QComboBox* box = Window ? ToolbarUrlBox(*Window) : nullptr;
    if (!box)
        return;
    const QString text = box->currentText();
    box->clear();
    box->addItems(Environment().UrlHistory);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Steps 3 and 4 of opening an address: the history, then the file or the download.
void OpenAddress(const QString& Address) {
    MoveOrInsertFirst(Environment().UrlHistory, Address, Qt::CaseSensitive);
    ShowHistoryInBox(TLarkwell::MainForm());
    if (QFileInfo(Address).isFile()) {
        OpenFile(Address, false);
        return;
    }
    if (WebCommandHooks().OnStartAddressDownload)
        WebCommandHooks().OnStartAddressDownload(Address);
}

// What Run opens: a program (a path to an executable file, or a name found on the PATH) is
// started without arguments and without a shell; anything else goes to the desktop as a file,
// folder or address.
bool ShellOpen(const QString& Target) {
    const QFileInfo file(Target);
    QString program;
    if (file.isFile() && file.isExecutable())
        program = file.absoluteFilePath();
    else if (!Target.contains(u'/') && !Target.contains(u':'))
        program = QStandardPaths::findExecutable(Target);
    if (!program.isEmpty())
        return QProcess::startDetached(program, {});
    return OpenDesktopUrl(QUrl::fromUserInput(Target, QDir::currentPath(), QUrl::AssumeLocalFile));
}

void RunUrlBox(TLarkwell& Window) {
    QComboBox* box = ToolbarUrlBox(Window);
    if (!box || box->currentText().isEmpty())
        return;
    const QString target = box->currentText();
    // Run puts the text on top as it is, even when it stands further down already.
    Environment().UrlHistory.prepend(target);
    ShowHistoryInBox(&Window);
    const bool opened =
        WebCommandHooks().OnShellOpen ? WebCommandHooks().OnShellOpen(target) : ShellOpen(target);
    if (!opened)
        ShowDocumentError(QString(OpenError).replace(QStringLiteral("%s"), target));
}

void OpenFromFtp() {
    QStringList remote;
    QStringList temp;
    if (RemoteSites().BrowseFtpOpen(remote, temp, nullptr))
        OpenFtpDownloadedFiles(remote, temp);
    RemoteSites().RefreshFtpConnections();
}

void SaveToFtp(TLarkwell& Window) {
    if (TransferSlotBusy())
        return;
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form || !form->Editor())
        return;
    QPointer<TChildForm> f(form);
    // The bytes a save of the document writes: its own line breaks and final break, in its
    // encoding, so the server's copy is the file the document would be on disk.
    const TEasyStrings& lines = form->Editor()->Lines();
    const QString text = lines.Snapshot().Text();
    // Without one of its own the window writes UTF-8 without a mark.
    const TEncodingPtr encoding = form->TextEncoding ? form->TextEncoding : lines.Encoding();
    // A document holding what its file holds is as old as the file; one with changes is the
    // text of now, which its copy for the server carries anyway.
    QString name = form->FName;
    QDateTime date;
    if (const QFileInfo file(name);
        !form->Editor()->Modified() && !IsRemoteDocumentName(name) && file.isFile())
        date = file.lastModified();
    if (RemoteSites().BrowseFtpSaveAs(name, text, encoding, date) && f) {
        SetStatusModified(false);
        f->Editor()->SetModified(false);
        f->FName = name;
        f->SetCaption(DisplayFileName(name));
        UpdateDocumentCaption(f, 1);
        Window.UpdateAppTitle();
    }
    RemoteSites().RefreshFtpConnections();
}

void PublishToFtp() {
    if (TransferSlotBusy())
        return;
    TChildForm* form = ChildFormManager->ActiveChild();
    if (!form)
        return;
    QPointer<TChildForm> f(form);
    // Saved as Save does it: an untitled page after the question, a titled one always.
    if (!form->FName.startsWith(u'*') || AskYesNo(strPublishMustSave, strPublish))
        SaveActiveDocument();
    if (!f || f->FName.startsWith(u'*') || f->FName.startsWith(QLatin1String("FTP::")))
        return;
    const QString text = f->CrLfText();
    QStringList linked = CollectLinkedFiles(f->FName, text);
    if (!linked.isEmpty())
        RemoteSites().SelectLinkedFilesToUpload(linked);
    if (!f)
        return;
    RemoteSites().BrowseFtpPublish(f->FName, text, linked, f->TextEncoding);
    RemoteSites().RefreshFtpConnections();
}

} // namespace

void RefillProjects(TLarkwell& Window) {
    QComboBox* list = Window.cbxProjects();
    const QString current = list->currentText();
    list->clear();
    list->addItems(RemoteSites().ListProjects(true));
    list->setCurrentIndex(list->findText(current, Qt::MatchExactly));
}

namespace {

// A folder or project just opened is shown: the File Explorer opens when it is closed, on the
// project (an open one turned to it with the switch already).
void ShowProjectInExplorer(TDataActions& Actions, TLarkwell& Window) {
    const QString name = QStringLiteral("dockPanelFileExplorer");
    TToolPanels* panels = Window.ToolPanels();
    if (!panels)
        return;
    if (!panels->IsPanelOpen(name)) {
        if (QAction* a = Actions.Action(QStringLiteral("ActFileExplorer")); a && a->isEnabled())
            a->trigger();
        // The panel opens on the view it was left in: the project is what was asked for.
        if (panels->IsPanelOpen(name) && !AppSettings.SelectedProject.isEmpty() &&
            Window.OnFileExplorerActivateProject)
            Window.OnFileExplorerActivateProject(AppSettings.SelectedProject);
    }
    // Behind another panel's tab it would show nothing of the folder.
    if (QDockWidget* dock = panels->Panel(name); dock && panels->IsPanelOpen(name))
        dock->raise();
}

void OpenFolderAsProject(TDataActions& Actions, TLarkwell& Window) {
    QString folder;
    if (TChildForm* f = ChildFormManager->ActiveChild(); f && !f->FName.startsWith(u'*'))
        folder = QFileInfo(f->FName).absolutePath();
    const bool chosen = WebCommandHooks().OnBrowseFolder
                            ? WebCommandHooks().OnBrowseFolder(folder)
                            : BrowseForFolder(folder, strSelectFolder, true);
    if (!chosen || folder.isEmpty())
        return;
    TRemoteSites& sites = RemoteSites();
    const QString previous = sites.FolderPseudoProject();
    if (!previous.isEmpty())
        sites.DeleteProject(previous);
    const QString name = FolderProjectName(folder);
    TProjectFolder project;
    project.RootFolder = folder;
    project.BrowseFolder = folder;
    project.FileTypes = QStringLiteral("*");
    project.LibraryPaths = folder;
    project.Temporary = true;
    sites.WriteProject(name, project);
    sites.SetFolderPseudoProject(name);
    ScanProject(name, project.FileTypes, folder, QString(), {}, folder, true);
    RefillProjects(Window);
    TLarkwell::LastCreatedProjectName = name;
    Window.ActivateLastCreatedProject();
    ShowProjectInExplorer(Actions, Window);
}

void ManageProjects(TLarkwell& Window) {
    RemoteSites().ManageProjects();
    RefillProjects(Window);
    QComboBox* list = Window.cbxProjects();
    const QString selected = AppSettings.SelectedProject;
    const QString pseudo = RemoteSites().FolderPseudoProject();
    const bool isPseudo = !selected.isEmpty() && selected == pseudo;
    const int row = selected.isEmpty() ? -1 : list->findText(selected, Qt::MatchExactly);
    if (row >= 0)
        list->setCurrentIndex(row);
    else if (!isPseudo)
        list->setCurrentIndex(-1);
    Window.ActivateLastCreatedProject();
    if (list->currentIndex() < 0 && !isPseudo) {
        // The selected project was deleted: nothing claims to be current any more.
        RemoteSites().ShowExplorerFolders();
        Window.SwitchProject(QString());
    }
}

void NewProject(TDataActions& Actions, TLarkwell& Window) {
    QString name;
    if (!RemoteSites().NewProject(name))
        return;
    RefillProjects(Window);
    Window.ActivateLastCreatedProject();
    ShowProjectInExplorer(Actions, Window);
}

void EditCurrentProject(TLarkwell& Window) {
    TProjectFolder project;
    if (!RequireSelectedProject(project))
        return;
    QString name = AppSettings.SelectedProject;
    if (RemoteSites().EditProject(name))
        RefillProjects(Window);
}

void UploadActiveFile() {
    TProjectFolder project;
    if (!RequireSelectedProject(project))
        return;
    SaveActiveDocument();
    if (TChildForm* f = ChildFormManager->ActiveChild(); f && !f->FName.startsWith(u'*'))
        RemoteSites().UploadProjectFile(f->FName, project);
}

void UploadAllOpenFiles() {
    TProjectFolder project;
    if (!RequireSelectedProject(project))
        return;
    QStringList names;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i) {
        TChildForm* f = ChildFormManager->GetChild(i);
        if (f->FName.startsWith(u'*') || !QFileInfo(f->FName).isFile())
            continue;
        if (f->SaveFile(f->FName, false))
            names << f->FName;
    }
    RemoteSites().UploadOpenProjectFiles(names, project);
}

void StartComparison(const QString& Local, const QString& Downloaded) {
    QString program;
    QStringList arguments;
    if (!DiffCommand(AppSettings.DiffPath, Local, Downloaded, program, arguments))
        return;
    TLarkwell* window = TLarkwell::MainForm();
    const bool started = window && window->OnStartProgram
                             ? window->OnStartProgram(program, arguments)
                             : QProcess::startDetached(program, arguments);
    if (!started)
        ShowDocumentError(QStringLiteral("The program %1 could not be started.").arg(program));
}

} // namespace

TWebCommandHooks& WebCommandHooks() {
    static TWebCommandHooks hooks;
    return hooks;
}

QComboBox* ToolbarUrlBox(const TLarkwell& Window) {
    // The Open URL dialog's box has the same name: only the one of the main window counts.
    for (QComboBox* box : Window.findChildren<QComboBox*>(QStringLiteral("cbxURL")))
        if (box->window() == &Window)
            return box;
    return nullptr;
}

void OpenFileFromUrlWithDialog() {
    QString address;
    const QStringList history = Environment().UrlHistory;
    const bool ok = WebCommandHooks().OnAskUrl
                        ? WebCommandHooks().OnAskUrl(history, address)
                        : TfmURL::Execute(TLarkwell::MainForm(), history, address);
    if (!ok || address.trimmed().isEmpty())
        return;
    OpenAddress(address.trimmed());
}

void OpenURLFromCombobox(QComboBox* Box) {
    if (!Box || Box->currentText().trimmed().isEmpty())
        return;
    OpenAddress(Box->currentText().trimmed());
}

void OpenFtpDownloadedFiles(const QStringList& GetFiles, const QStringList& TempFiles) {
    for (int i = 0; i < GetFiles.size() && i < TempFiles.size(); ++i) {
        const QString& remote = GetFiles[i];
        const QString& temp = TempFiles[i];
        if (!QFileInfo(temp).isFile())
            continue;
        // The copy is read as a local file is, so the document keeps the server's encoding,
        // byte-order mark and line breaks, and saving it sends back every byte not edited.
        std::shared_ptr<TEasyEditSource> source = ReadDocumentSource(remote, temp);
        QFile::remove(temp);
        if (!source)
            continue;
        TEasyStrings& loaded = source->Strings();
        if (loaded.Encoding() && loaded.Encoding()->IsSingleByte() && AppSettings.AnsiUtf8)
            loaded.SetEncoding(NoBOMUtf8Encoding());
        bool held = false;
        for (int w = 0; w < ChildFormManager->FormCount(); ++w) {
            TChildForm* f = ChildFormManager->GetChild(w);
            if (f->FName.compare(remote, Qt::CaseInsensitive) != 0)
                continue;
            held = true;
            QPointer<TChildForm> form(f);
            if (AskYesNo(QString(strWantRevFtp)
                             .replace(QStringLiteral("%s"), DisplayFileName(f->FName)))) {
                if (form)
                    ReloadDocumentFromLines(form, loaded, true);
            } else if (form) {
                UpdateDocumentCaption(form, 2);
            }
        }
        if (held)
            continue;
        CreateLoadedDocumentWindow(remote, DisplayFileName(remote), std::move(source), false,
                                   false);
        AddToRecentList(Environment().RecentFiles, remote, TEnvironment::MaxRecentFiles);
    }
}

void CompareWithRemote(const QString& FileName) {
    if (AppSettings.DiffPath.trimmed().isEmpty()) {
        Inform(strCompareNoTool);
        return;
    }
    TProjectFolder project;
    if (!LoadSelectedProject(project))
        return;
    RemoteSites().DownloadProjectFileForCompare(FileName, project, StartComparison,
                                                [] { Inform(strCompareRemoteMissing); });
}

void PublishProject() {
    if (TransferSlotBusy())
        return;
    TProjectFolder project;
    if (!RequireSelectedProject(project))
        return;
    if (project.FtpFolder.isEmpty()) {
        Inform(strNoProjectFtp);
        return;
    }
    const QString name = AppSettings.SelectedProject;
    QStringList files;
    QStringList bases;
    if (RemoteSites().SelectFilesToPublish(name, project, files, bases))
        RemoteSites().PublishFilesToFtp(files, bases, project.FtpFolder, name);
}

QStringList CollectLinkedFiles(const QString& FileName, const QString& Text) {
    const QString base = QDir::cleanPath(QFileInfo(FileName).absolutePath());
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    THtmlItems items;
    ParseHtmlItems(Text, false, items);
    QStringList files;
    for (const THtmlItem& item : items) {
        if (item.ItemType != hltImage && item.ItemType != hltStyle && item.ItemType != htlScript)
            continue;
        const QString link = item.Text.trimmed();
        if (link.isEmpty() || link.startsWith(u'/'))
            continue;
        const QString path = QDir::cleanPath(prefix + link);
        if (!path.startsWith(prefix) || !QFileInfo(path).isFile())
            continue;
        const QString relative = path.mid(prefix.size());
        if (!files.contains(relative))
            files << relative;
    }
    return files;
}

QString FolderProjectName(const QString& Folder) {
    QString folder = QDir::fromNativeSeparators(Folder);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return u'/' + folder.mid(folder.lastIndexOf(u'/') + 1);
}

QStringList ConnectWebCommands(TDataActions& Actions, TLarkwell& Window) {
    QStringList connected;
    const auto any = [&](const char* Name, std::function<void()> Run) {
        Actions.ConnectCommand(QLatin1String(Name), &Window, std::move(Run), &connected);
    };
    TLarkwell* window = &Window;

    // ---- addresses ----
    any("ActOpenURLMenu", OpenFileFromUrlWithDialog);
    any("ActOpenURL", [window] { OpenURLFromCombobox(ToolbarUrlBox(*window)); });
    any("ActOpenURL2", [window] { RunUrlBox(*window); });
    // The commands that only hand over to a part of the program that may not be there yet are
    // connected when their hook is set.
    const TWebCommandHooks& hooks = WebCommandHooks();
    if (hooks.OnStopAddressDownload)
        any("ActStopURL", [] { WebCommandHooks().OnStopAddressDownload(); });

    // ---- remote sites ----
    any("ActFTPOpen", OpenFromFtp);
    any("ActFTPSave", [window] { SaveToFtp(*window); });
    any("ActPublishToWeb", PublishToFtp);
    any("ActFtpManager", [] { RemoteSites().ShowFtpManager(); });
    FileCommandHooks().OnCompareWithRemote = CompareWithRemote;

    // ---- projects ----
    TDataActions* actions = &Actions;
    any("ActFolderOpen", [actions, window] { OpenFolderAsProject(*actions, *window); });
    any("ActProjectNew", [actions, window] { NewProject(*actions, *window); });
    any("ActProjectOpenFTP", [] { RemoteSites().ShowProjectFtp(); });
    any("ActProjectEditCurrent", [window] { EditCurrentProject(*window); });
    if (hooks.OnGotoAnything)
        any("ActProjectGoto", [] { WebCommandHooks().OnGotoAnything(4); });
    any("ActProjectManage", [window] { ManageProjects(*window); });
    any("ActProjectPublish", PublishProject);
    if (hooks.OnProjectToDo)
        any("ActProjectToDo", [] {
            TProjectFolder project;
            if (RequireSelectedProject(project))
                WebCommandHooks().OnProjectToDo(AppSettings.SelectedProject, project);
        });
    any("ActProjectUpload", UploadActiveFile);
    any("ActProjectUploadAll", UploadAllOpenFiles);
    return connected;
}
