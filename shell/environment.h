#pragma once
// The environment: the lists a user edits besides the scalar settings (recent files and
// folders, folder mappings, auto-replace, external tools, preview browsers, CSS preview pages,
// the URL history, web links, the search histories) and the read-only lists of the program's
// data files (new-document types, DOCTYPEs, encodings, common styles, the HTML and CSS
// definitions). The main window loads them once while it is created and saves them once when
// it closes; menus and boxes are filled from them by the main window (LoadStringsMenu,
// LoadItemsMenu).
//
// The open and save dialogs' types and filters and the HTML and CSS definitions are the
// program-wide lists of globalsettings.h, which the settings loader migrates; the environment
// reads and writes them. Load the environment before LoadGlobalSettings, so that the
// migrations find the stored lists.
//
// A list that could not be read (a store or file error, not a missing key) is not written back
// at save: writing what little was read would wipe what is stored.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenu;

// One entry of the New Document list, from its section of "data/newdoc.ini".
struct TNewDocType {
    QString Name;        // the section name
    QString Description; // the list's text
    QString Template;    // a file of the per-user templates folder
    QString Extension;   // the new document's extension, without the dot
};

// The search histories the find dialogs keep. The dialogs fill them before the save
// (TEnvironment::OnCollectSearchHistories); each is written only when it has entries.
struct TSearchHistories {
    QStringList FindDirectory; // paths; always in the per-user store
    int FindDirectoryIndex = -1;
    QStringList FindFilter;
    int FindFilterIndex = -1;
    QStringList FindInFiles;
    QStringList ReplaceInFiles;
    QStringList Find;
    QStringList FindReplace;
};

// The lists with their store keys (below SettingsRootPath).
class TEnvironment {
public:
    // Entry limits of the recent lists shown in menus and boxes.
    static constexpr int MaxRecentFiles = 12;
    static constexpr int MaxRecentFolders = 9;
    static constexpr int MaxUrlHistory = 20;

    // Identifies a list kept in the store (or, for AutoReplace, in "autoreplace.dat").
    enum TStoredList {
        slRecentFiles,
        slRecentFolders,
        slFolderMappings,
        slAutoReplace,
        slExternalTools,
        slBrowsers,
        slOpenDialogTypes,
        slSaveDialogTypes,
        slCssPreviewPages,
        slUrlHistory,
        slWebLinks,
        slCount
    };

    // Recent files and folders: full paths, most recent first.
    QStringList RecentFiles;
    QStringList RecentFolders;
    // local folder=preview address.
    QStringList FolderMappings;
    // typed text=replacement, both escaped (EscapeSettingString).
    QStringList AutoReplace;
    // number=comma text of caption, program, parameters.
    QStringList ExternalTools;
    // browser name=program path.
    QStringList Browsers;
    // Paths of the pages the CSS preview shows a style sheet on.
    QStringList CssPreviewPages;
    // Addresses typed into the URL box, most recent first; cut to MaxUrlHistory at save.
    QStringList UrlHistory;
    // caption=address.
    QStringList WebLinks;

    // Read only, from the program's data files.
    std::vector<TNewDocType> NewDocTypes;
    QStringList Doctypes;     // name=declaration, "\n" standing for a line break
    QStringList Encodings;    // name=charset
    QStringList CommonStyles; // name=property:value

    TSearchHistories SearchHistories;

    // Set by the main window before Save: a settings export writes every list into
    // "settings.dat"; an import run writes them back into the per-user store. In an import run
    // the lists that live in the settings file are also read from it.
    bool ExportRequested = false;
    bool ImportRun = false;

    // The pause between the tries of writing "autoreplace.dat", in ms (tests make it 0).
    int SaveRetryPause = 200;

    // Called by Save before anything is written: the find dialogs put their histories into
    // SearchHistories.
    std::function<void(TSearchHistories&)> OnCollectSearchHistories;
    // Called by Save before an export switches to "settings.dat": windows whose settings are
    // written only while they exist are created.
    std::function<void()> OnPrepareExport;

    // Fills every list: from the store, a missing key giving the built-in default, or from the
    // data files beside the program. Each list is read on its own: an error leaves that list
    // empty (and marked unread) and the others are still read. Never throws.
    void Load();
    // Writes every list that was read (or given since, SetListRead), then SaveGlobalSettings.
    // False when something could not be written.
    bool Save();

    // False when the list could not be read at the last Load; Save leaves it as stored.
    bool ListRead(TStoredList List) const { return FRead[List]; }
    // Marks a list as the user's own again (the Preferences replaced it), so that Save writes
    // it even though it could not be read.
    void SetListRead(TStoredList List) { FRead[List] = true; }
    // The tries the last Save made at writing "autoreplace.dat" (0 when it did not write it).
    int AutoReplaceSaveTries() const { return FAutoReplaceTries; }

    // Brings a recent entry to the top, keeping at most the list's limit.
    void AddRecentFile(const QString& FileName);
    void AddRecentFolder(const QString& Folder);
    void AddUrl(const QString& Url);

private:
    bool SaveAutoReplace();

    bool FRead[slCount] = {};
    int FAutoReplaceTries = 0;
};

// The program's one environment, owned for the whole run.
TEnvironment& Environment();

// Load and Save on the program's environment.
void LoadEnvironment();
bool SaveEnvironment();

// The store key of a list (below SettingsRootPath), and whether it lives in "settings.dat" in
// portable mode. AutoReplace names the store copy used when "autoreplace.dat" is missing.
QString EnvironmentListKey(TEnvironment::TStoredList List);
bool EnvironmentListInSettingsFile(TEnvironment::TStoredList List);
// "autoreplace.dat" in the per-user settings folder.
QString AutoReplaceFileName();
// The external tool of a first start: a terminal in the document's folder.
QString DefaultExternalTool();

// Replaces the menu's entries by one action per name of the list's name=value lines (a line
// without "=" gives its whole text); each action's data is the line's index in the list. The
// caller connects the menu's triggered signal.
void LoadStringsMenu(QMenu* Menu, const QStringList& List);
// Replaces the menu's entries by the sorted names, without extension, of the files in Folder
// matching Mask ("*.lay"); each action's data is its name.
void LoadItemsMenu(QMenu* Menu, const QString& Folder, const QString& Mask);
