/*
 * Keeps the two service objects that the commands call, together with the bases that stand in for
 * them. RemoteSites and Assistants hand out whatever their slot holds; a slot starts with a base
 * object, and installing null puts a fresh base there, so callers need no null test. After each
 * replacement NoteServicesChanged is called.
 */
#include "commands/featureservices.h"

#include <utility>

namespace {

// Made on first use and returned as the owning pointer itself, so that an exchange can replace the
// object in place.
std::unique_ptr<TRemoteSites>& SitesObject() {
    static std::unique_ptr<TRemoteSites> object = std::make_unique<TRemoteSites>();
    return object;
}

std::unique_ptr<TAssistants>& AssistantsObject() {
    static std::unique_ptr<TAssistants> object = std::make_unique<TAssistants>();
    return object;
}

} // namespace

// Virtual, so that the slot's pointer to the base destroys a derived object properly.
TRemoteSites::~TRemoteSites() = default;

bool TRemoteSites::Provides(TServiceFeature) const {
    return false;
}

bool TRemoteSites::LoadProject(const QString&, TProjectFolder&) {
    return false;
}
bool TRemoteSites::NewProject(QString&) {
    return false;
}
bool TRemoteSites::EditProject(QString&) {
    return false;
}
QStringList TRemoteSites::ListProjects(bool) {
    return {};
}
void TRemoteSites::WriteProject(const QString&, const TProjectFolder&) {}
void TRemoteSites::DeleteProject(const QString&) {}
QString TRemoteSites::FolderPseudoProject() {
    return QString();
}
void TRemoteSites::SetFolderPseudoProject(const QString&) {}
void TRemoteSites::ManageProjects() {}
void TRemoteSites::ShowExplorerFolders() {}
bool TRemoteSites::FtpTransferBusy() {
    return false;
}
bool TRemoteSites::BrowseFtpOpen(QStringList&, QStringList&, const TEncodingPtr&) {
    return false;
}
bool TRemoteSites::BrowseFtpSaveAs(QString&, const QString&, const TEncodingPtr&,
                                   const QDateTime&) {
    return false;
}
void TRemoteSites::BrowseFtpPublish(const QString&, const QString&, const QStringList&,
                                    const TEncodingPtr&) {}
void TRemoteSites::RefreshFtpConnections() {}
void TRemoteSites::ShowFtpManager() {}
void TRemoteSites::ShowProjectFtp() {}
void TRemoteSites::SelectLinkedFilesToUpload(QStringList&) {}
bool TRemoteSites::SelectFilesToPublish(const QString&, const TProjectFolder&, QStringList&,
                                        QStringList&) {
    return false;
}
void TRemoteSites::PublishFilesToFtp(const QStringList&, const QStringList&, const QString&,
                                     const QString&) {}
void TRemoteSites::UploadProjectFile(const QString&, const TProjectFolder&) {}
void TRemoteSites::UploadOpenProjectFiles(const QStringList&, const TProjectFolder&) {}
void TRemoteSites::DownloadProjectFileForCompare(
    const QString&, const TProjectFolder&, std::function<void(const QString&, const QString&)>,
    std::function<void()> OnFailure) {
    // Reports failure at once, so a caller waiting for one of the two completions is not left
    // waiting. Calling an empty std::function would throw, hence the test.
    if (OnFailure)
        OnFailure();
}

// The reference is good only until the object is replaced, so fetch it for each use.
TRemoteSites& RemoteSites() {
    return *SitesObject();
}

void SetRemoteSites(std::unique_ptr<TRemoteSites> Value) {
    // The old object comes back as an unused temporary and is destroyed at the end of this
    // statement, after the change was announced.
    ExchangeRemoteSites(std::move(Value));
}

std::unique_ptr<TRemoteSites> ExchangeRemoteSites(std::unique_ptr<TRemoteSites> Value) {
    std::unique_ptr<TRemoteSites> old =
        std::exchange(SitesObject(), Value ? std::move(Value) : std::make_unique<TRemoteSites>());
    // Comes after the exchange, so that RemoteSites already gives the new object.
    NoteServicesChanged();
    return old;
}

TAssistants::~TAssistants() = default;

bool TAssistants::Provides(TServiceFeature) const {
    return false;
}

void TAssistants::ShowAIPromptDialog(int) {}
void TAssistants::ShowAISettings() {}
bool TAssistants::IsCodexEngineSelected() {
    return false;
}
bool TAssistants::IsClaudeCodeEngineSelected() {
    return false;
}
void TAssistants::OpenCodexSession() {}
void TAssistants::OpenClaudeCodeSession() {}

TAssistants& Assistants() {
    return *AssistantsObject();
}

void SetAssistants(std::unique_ptr<TAssistants> Value) {
    // The assignment destroys the former object right here, before the change is announced, unlike
    // the exchange above.
    AssistantsObject() = Value ? std::move(Value) : std::make_unique<TAssistants>();
    NoteServicesChanged();
}
