/*
 * Connects the language library's code index to the shell. Starting passes on the settings, loads
 * the external libraries, installs the project source and only then starts the scanner, whose
 * callbacks write to the status bar. Stopping clears the Frameworks dialog's hooks, ends the
 * scanner and takes the project source away. A change of project goes into the shared source
 * first, and the index is told afterwards.
 */
#include "shell/codeindexsetup.h"

#include "language/codeindexscanner.h"
#include "language/extlibraries.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/shelldialogs.h"
#include "shell/statustexts.h"

namespace {

// Made at the first start and kept after a stop, so a later start uses the same object. Null means
// the index was never started.
std::shared_ptr<TFixedProjectSource> ProjectSource;

// The extension list of the last file-type group of that name, as GetDocTypeByName finds it.
QString GroupExtensions(const QString& Name, const QString& Default) {
    // Without a group of that name the default passed in comes back, so a missing group leaves the
    // setting as it was.
    QString found = Default;
    for (const TSupportedFileType& group : FileTypeGroups)
        if (group.Name == Name)
            found = group.Extensions;
    return found;
}

// Progress of the larger scans only: the scan of a saved file would just flicker.
constexpr int ProgressShownFrom = 50;

} // namespace

TCodeIndexSettings ShellCodeIndexSettings() {
    // The extension defaults come from this fresh object; each is handed to GroupExtensions as its
    // own fallback.
    TCodeIndexSettings settings;
    settings.UserDataFolder = UserDataFolder();
    settings.ProgramFolder = ProgramFolder();
    settings.PathToPortable = PathToPortable;
    settings.PathFromPortable = PathFromPortable;
    settings.PhpExtensions = GroupExtensions(QStringLiteral("PHP"), settings.PhpExtensions);
    settings.CssExtensions = GroupExtensions(QStringLiteral("CSS"), settings.CssExtensions);
    settings.JsExtensions = GroupExtensions(QStringLiteral("JavaScript"), settings.JsExtensions);
    settings.LogFileName = LibraryLogFileName();
    return settings;
}

void RefreshCodeIndexSettings() {
    SetCodeIndexSettings(ShellCodeIndexSettings());
}

void StartProgramCodeIndex() {
    RefreshCodeIndexSettings();
    // The libraries completion offers beside the project: switched in the Frameworks dialog,
    // typed by the names of the file-type groups.
    SetExtLibraryHooks({&TfmFrameworks::FrameworkSelected, &GetDocTypeName, &GetDocTypeByName});
    LoadExternalLibraries();
    TfmFrameworks::ListExternalLibraries = [] {
        QStringList names;
        ::ListExternalLibraries(names, false);
        return names;
    };
    TfmFrameworks::UnloadExternalLibrary = [](const QString& Name) {
        ::UnloadExternalLibrary(Name);
    };
    if (!ProjectSource)
        ProjectSource = std::make_shared<TFixedProjectSource>();
    SetCurrentProjectSource(ProjectSource);
    StartCodeIndexScanner();
    TLibraryScannerThread* scanner = CodeIndexScanner();
    scanner->OnProgress = [](const QString& Project, int Parsed, int Total) {
        // A scan of 49 files stays silent; one of 50 reports each call, and changes to "Indexed"
        // once Parsed reaches Total.
        if (Total < ProgressShownFrom)
            return;
        SetStatusText(
            Parsed < Total
                ? QStringLiteral("Indexing %1: %2 of %3 files").arg(Project).arg(Parsed).arg(Total)
                : QStringLiteral("Indexed %1: %2 files").arg(Project).arg(Total));
    };
    scanner->OnIndexRebuilt = [](const QString& Project, const QString& Aside) {
        SetStatusText(QStringLiteral("The code index of %1 was damaged and is being made again "
                                     "(the damaged file is kept as %2).")
                          .arg(Project, Aside),
                      true);
    };
}

void StopProgramCodeIndex() {
    TfmFrameworks::ListExternalLibraries = nullptr;
    TfmFrameworks::UnloadExternalLibrary = nullptr;
    StopCodeIndexScanner();
    SetCurrentProjectSource(nullptr);
}

void SetCodeIndexProject(const TCodeIndexProject& Project) {
    // Before the first start there is no source to hold the project: the call is dropped, not
    // remembered for later.
    if (!ProjectSource)
        return;
    // Set before the switch is announced, so that whatever the announcement starts finds the new
    // project.
    ProjectSource->SetProject(Project);
    ProjectSwitchedForIndex();
}
