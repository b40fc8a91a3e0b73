/*
 * Each starter creates a TfrmTransfer, fills in its command, names and callbacks, and hands it to
 * StartTransfer, which settles the connection and puts the window in line for the single transfer
 * slot. Document transfers take the site, folder and file from one remote name; project transfers
 * take the site and folder from a folder reference and name their files relative to it. Names and
 * folders are checked before a window is made, because its constructor already starts a worker
 * thread. All fields must be set before StartTransfer, which may connect at once. The window
 * deletes itself when it ends, so no pointer to it is kept.
 */
#include "remote/transferstarters.h"

#include "documents/documentservice.h"
#include "foundation/sysprocs.h"
#include "remote/ftpsettings.h"
#include "remote/ftpthread.h"
#include "remote/remotenames.h"

#include <QDir>

namespace {

const QString TransferCaption = QStringLiteral("File Transfer");

// Remote document names come from file lists, the command line and the recent lists.
bool CheckDocumentName(const QString& Name) {
    // A refused name ends the call before a window exists, so the caller's callback is dropped
    // without being run.
    if (IsUsableRemoteDocumentName(Name))
        return true;
    ShowErrorMessage(QStringLiteral("%1 does not name a single file of a remote folder; nothing "
                                    "was transferred.")
                         .arg(Name));
    return false;
}

// TransferID keeps the whole remote name, so callbacks get back exactly what the caller passed.
// FtpFile holds just the file part, because the window enters StartFolder before it runs the
// command.
TfrmTransfer* DocumentWindow(const QString& Name, TFtpTransferCommand Command) {
    auto* window = new TfrmTransfer;
    window->Command = Command;
    window->TransferID = Name;
    window->FtpFile = FtpPathFile(Name);
    window->StartFolder = FtpPathFolder(Name);
    window->setWindowTitle(window->FtpFile + QStringLiteral(" - ") + TransferCaption);
    return window;
}

} // namespace

bool CheckProjectFolder(const QString& RemoteFolder) {
    // Only the site's existence is tested here. A defined site with an empty Host passes, and
    // StartTransfer then asks through the Quick Connect dialog.
    if (!RemoteFolder.isEmpty() && FindFtpSite(FtpPathSite(RemoteFolder), FtpSettings) >= 0)
        return true;
    ShowInformationMessage(QStringLiteral("Publish to FTP"),
                           QStringLiteral("The project FTP directory has not been specified or "
                                          "does not exist. Please specify a valid FTP "
                                          "directory."));
    return false;
}

bool StartTransfer(TfrmTransfer* Window, const QString& Name, bool AsBytes) {
    TFtpThread& worker = *Window->Worker();
    const int site = FindFtpSite(FtpPathSite(Name), FtpSettings);
    // The index is tested first, since FindFtpSite gives a negative one for an unknown site and
    // the list must not be read with it.
    const bool hasHost = site >= 0 && !FtpSettings.FtpSites[site].Host.isEmpty();
    if (hasHost) {
        bool cancelled = false;
        const TFtpConnectionData connection =
            GetSiteConnectionData(site, Window, worker, cancelled);
        if (cancelled) {
            // Discard marks the window completed without going through Complete, so no callback
            // runs. It also gives the worker away, so neither the window nor the worker reference
            // may be used afterwards.
            Window->Discard();
            return false;
        }
        worker.SetConnection(connection);
    }
    if (AsBytes) {
        // A document travels as its bytes: a server that converts text would change the line
        // breaks the person chose and break a UTF-16 text.
        worker.SetAsciiExts(QString());
        worker.SetTransferMode(fmodeBinary);
    } else {
        // PutPublishFiles and GetReloadFiles set this list again when their command runs, so a
        // batch that waited in line uses the settings of that moment.
        worker.SetAsciiExts(FtpSettings.AsciiExts);
    }
    ApplyFtpProxySettings(worker);
    // QuickConnect sets its own connection and applies the proxy settings to it again. It also
    // replaces StartFolder with the folder typed in the dialog, so the transfer may run in another
    // folder than the one Name gives.
    if (!hasHost && !Window->QuickConnect()) {
        // A cancelled connection dialog ends the transfer quietly.
        Window->Discard();
        return false;
    }
    // This comes before the turn is asked for, also for a silent window: it sets FKeepResults,
    // without which Progress records no finished items for a publish or reload.
    Window->ShowTransfer();
    // Connects immediately when the slot is free and nobody waits; otherwise the window joins the
    // line and ReleaseSlot calls this again when its turn comes.
    Window->CheckForMyTurn();
    return true;
}

void SaveTextToFtp(const QString& Name, const QString& Text, const TEncodingPtr& Encoding,
                   TFtpSaveTextFinishedEvent Done) {
    if (!CheckDocumentName(Name))
        return;
    TfrmTransfer* window = DocumentWindow(Name, cmdUpload);
    // The window keeps its own copy of the text and writes it to a temporary file only when the
    // command runs, so edits made while it waits are not sent. A null Encoding becomes UTF-8
    // without a byte-order mark.
    window->SetText(Text, Encoding);
    window->OnSaveTextFinished = std::move(Done);
    StartTransfer(window, Name, true);
}

void OpenTextFromFtp(const QString& Name, TFtpOpenTextFinishedEvent Done, bool Silent) {
    if (!CheckDocumentName(Name))
        return;
    TfrmTransfer* window = DocumentWindow(Name, cmdDownload);
    window->Silent = Silent;
    // Setting this callback is what makes FileReceived decode the downloaded file; if that fails,
    // the transfer ends without calling Done.
    window->OnOpenTextFinished = std::move(Done);
    StartTransfer(window, Name, true);
}

void OpenRemoteDocument(const QString& Name, bool Background) {
    if (!CheckDocumentName(Name))
        return;
    TfrmTransfer* window = DocumentWindow(Name, cmdDownload);
    // The copy is opened as it arrived, so the document keeps the server's encoding, byte-order
    // mark and line breaks.
    window->OnFileDownloaded = [Background](const QString& ID, const QString& Copy, bool Silent) {
        // Copy is the window's temporary file, deleted with the window soon after this returns.
        OpenRemoteDocumentCopy(ID, Copy, Background, Silent);
    };
    StartTransfer(window, Name, true);
}

void PublishFilesToFtp(const QStringList& Files, const QStringList& BaseFolders,
                       const QString& RemoteFolder, const QString& TransferID,
                       TFtpPublishFinishedEvent Done) {
    if (!CheckProjectFolder(RemoteFolder))
        return;
    auto* window = new TfrmTransfer;
    window->Command = cmdPublish;
    window->TransferID = TransferID;
    window->Files = Files;
    window->LocalBaseDirList = BaseFolders;
    window->StartFolder = FtpPathFolder(RemoteFolder);
    window->setWindowTitle(TransferID + QStringLiteral(" - ") + TransferCaption);
    // Done also runs when the running transfer fails or is cancelled, with the items recorded up
    // to then. Only a cancel inside StartTransfer skips it.
    window->OnPublishFinished = std::move(Done);
    StartTransfer(window, RemoteFolder, false);
}

void CombineStartFolder(const QString& RemoteFolder, const QString& SubFolder, QString& StartFolder,
                        QString& LocalBaseDir) {
    // StartFolder is pure output, while LocalBaseDir is extended in place and must hold the base
    // folder beforehand. Without a SubFolder it stays as it was.
    StartFolder = FtpPathFolder(RemoteFolder);
    if (SubFolder.isEmpty())
        return;
    QString local = SubFolder;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With LocalBaseDir "D:/site", a SubFolder "css\" gives "D:/site/css/", and "/srv/css" gives
    // "/srv/css".
    if (local.startsWith(QLatin1Char('/')) || LocalBaseDir.isEmpty())
        LocalBaseDir = local;
    else if (LocalBaseDir.endsWith(QLatin1Char('/')))
        LocalBaseDir += local;
    else
        LocalBaseDir += QLatin1Char('/') + local;
    // An empty StartFolder gets no slash, so "css/" stays relative instead of becoming a path from
    // the root.
    if (!StartFolder.isEmpty() && !StartFolder.endsWith(QLatin1Char('/')))
        StartFolder += QLatin1Char('/');
    StartFolder += SubFolder;
}

void ReloadFilesFromFtp(const QStringList& Files, const QString& LocalBaseDir,
                        const QString& RemoteFolder, const QString& RemoteSubFolder,
                        const QString& TransferID, TFtpPublishFinishedEvent Done) {
    if (!CheckProjectFolder(RemoteFolder))
        return;
    auto* window = new TfrmTransfer;
    window->Command = cmdReload;
    window->TransferID = TransferID;
    window->Files = Files;
    window->LocalBaseDir = LocalBaseDir;
    CombineStartFolder(RemoteFolder, RemoteSubFolder, window->StartFolder, window->LocalBaseDir);
    window->setWindowTitle(TransferID + QStringLiteral(" - ") + TransferCaption);
    window->OnPublishFinished = std::move(Done);
    StartTransfer(window, RemoteFolder, false);
}

void DeleteFtpFile(const QString& File, const QString& LocalBaseDir, const QString& RemoteFolder,
                   const QString& RemoteSubFolder, const QString& TransferID,
                   TFtpDeleteFinishedEvent Done) {
    if (!CheckProjectFolder(RemoteFolder))
        return;
    auto* window = new TfrmTransfer;
    window->Command = cmdDeleteIfExists;
    window->TransferID = TransferID;
    window->FtpFile = File;
    window->LocalBaseDir = LocalBaseDir;
    CombineStartFolder(RemoteFolder, RemoteSubFolder, window->StartFolder, window->LocalBaseDir);
    window->setWindowTitle(TransferID + QStringLiteral(" - Delete File"));
    // Done also runs when the file was already gone from the server. It receives LocalBaseDir +
    // FtpFile joined without a separator, so the combined base folder has to end in a slash:
    // "D:/site/css/" and "a.css" give "D:/site/css/a.css".
    window->OnDeleteFinished = std::move(Done);
    StartTransfer(window, RemoteFolder, false);
}

namespace {
// A window downloading File of the project folder RemoteFolder (below RemoteSubFolder) as its
// bytes; null, after telling the user, when the folder names no site.
TfrmTransfer* ProjectDownloadWindow(const QString& File, const QString& LocalBaseDir,
                                    const QString& RemoteFolder, const QString& RemoteSubFolder,
                                    const QString& TransferID) {
    if (!CheckProjectFolder(RemoteFolder))
        return nullptr;
    auto* window = new TfrmTransfer;
    window->Command = cmdDownload;
    window->TransferID = TransferID;
    window->FtpFile = File;
    window->LocalBaseDir = LocalBaseDir;
    CombineStartFolder(RemoteFolder, RemoteSubFolder, window->StartFolder, window->LocalBaseDir);
    window->setWindowTitle(File + QStringLiteral(" - ") + TransferCaption);
    return window;
}
} // namespace

void DownloadFtpFileText(const QString& File, const QString& LocalBaseDir,
                         const QString& RemoteFolder, const QString& RemoteSubFolder,
                         const QString& TransferID, bool Silent, TFtpOpenTextFinishedEvent Done,
                         TFtpFileNotDownloadedEvent NotDownloaded) {
    TfrmTransfer* window =
        ProjectDownloadWindow(File, LocalBaseDir, RemoteFolder, RemoteSubFolder, TransferID);
    if (!window)
        return;
    window->Silent = Silent;
    window->OnOpenTextFinished = std::move(Done);
    // Runs when the worker reports that the file was not received; a transfer ended by an error or
    // Cancel calls neither callback.
    window->OnFileNotDownloaded = std::move(NotDownloaded);
    // The text compared or shown is the file's own bytes.
    StartTransfer(window, RemoteFolder, true);
}

void FetchProjectFileFromFtp(const QString& File, const QString& RemoteFolder,
                             const QString& RemoteSubFolder, const QString& TransferID,
                             TFtpFileDownloadedEvent Done, TFtpFileNotDownloadedEvent Missing) {
    TfrmTransfer* window =
        ProjectDownloadWindow(File, QString(), RemoteFolder, RemoteSubFolder, TransferID);
    if (!window)
        return;
    // Done gets the path of the undecoded temporary file, which goes away with the window, so
    // whatever is to be kept must be copied before Done returns.
    window->OnFileDownloaded = std::move(Done);
    window->OnFileNotDownloaded = std::move(Missing);
    StartTransfer(window, RemoteFolder, true);
}
