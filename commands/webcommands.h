#pragma once
// The commands that open documents from web addresses and remote sites, save and publish the
// active document to a site, compare a project file with its remote copy, and make, edit,
// switch, publish and upload projects. The work is done by the project and remote-site services
// (featureservices.h), the document service and the main window; what is decided here is the
// order of the steps, the guards in front of them and the messages.
#include "commands/featureservices.h"

#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class TDataActions;
class TLarkwell;

// Connects the commands and makes Compare with Remote reach CompareWithRemote; the names
// connected.
QStringList ConnectWebCommands(TDataActions& Actions, TLarkwell& Window);

// What these commands need from parts of the program built above them. Stop URL Download, Goto
// Project and Project ToDo are connected only when their hook is set at connection time; the
// other hooks do nothing while empty, unless a default is named.
struct TWebCommandHooks {
    // Starts the address download (20000 ms) whose completion opens the page as a new document
    // or reports the failure; abandons it (no document, no message).
    std::function<void(const QString& Address)> OnStartAddressDownload;
    std::function<void()> OnStopAddressDownload;
    // The Open URL dialog with the address history; false on cancel. Default: TfmURL.
    std::function<bool(const QStringList& History, QString& Address)> OnAskUrl;
    // The folder browser of Open Folder; false on cancel. Default: BrowseForFolder.
    std::function<bool(QString& Folder)> OnBrowseFolder;
    // Opens a document, folder, address or program through the desktop; false when it could
    // not. Default: OpenDesktopUrl.
    std::function<bool(const QString& Target)> OnShellOpen;
    // The to-do search over a project, and Go to Anything in a mode (4: projects).
    std::function<void(const QString& ProjectName, const TProjectFolder& Project)> OnProjectToDo;
    std::function<void(int Mode)> OnGotoAnything;
};
TWebCommandHooks& WebCommandHooks();

// The Open URL dialog; an existing file opens, any other address is downloaded.
void OpenFileFromUrlWithDialog();
// The same with the text of the toolbar's URL box; nothing when it is empty.
void OpenURLFromCombobox(QComboBox* Box);
// The toolbar's URL box of Window ("cbxURL"); null while there is none.
QComboBox* ToolbarUrlBox(const TLarkwell& Window);
// Pairs of remote names and the temporary files holding their downloaded copies: each becomes
// a document (or reverts the open one, when the user agrees), the temporary file deleted.
void OpenFtpDownloadedFiles(const QStringList& GetFiles, const QStringList& TempFiles);
// Compares a project file with its remote copy through the external comparison tool.
void CompareWithRemote(const QString& FileName);
// The Publish Project to FTP dialog for the selected project, then the upload.
void PublishProject();

// The local files a page links (images, style sheets, scripts) that lie in or below its folder,
// relative to it with "/", each once. Addresses beginning with "/" and empty ones are skipped.
QStringList CollectLinkedFiles(const QString& FileName, const QString& Text);
// Window's "Projects" list filled again with the project names, sorted, its selection kept.
void RefillProjects(TLarkwell& Window);
// The name of the folder pseudo-project of Folder: "/" and its last component.
QString FolderProjectName(const QString& Folder);
