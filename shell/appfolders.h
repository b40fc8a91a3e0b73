#pragma once
// Where the program keeps its per-user files, whether it runs portable, how paths are stored so
// that a portable installation keeps working wherever its folder is moved, and the machine
// information the settings need: the product links, the installation identifier, the installed
// web browsers and the shared PHP installation.
//
// The folders are set once at start-up by InitAppFolders, before any command runs, and are only
// read afterwards. Each ends with "/".
#include <QString>
#include <QStringList>
#include <QUrl>

// True when the program runs portable: "settings/settings.dat" exists in its folder. The
// program's entry decides it (DetectPortableMode) before the folders are set up.
extern bool PortableMode;

// The folder of the executable, "/" at the end. Tests point it elsewhere with SetProgramFolder.
QString ProgramFolder();
void SetProgramFolder(const QString& Folder);
// True when ProgramFolder() holds "settings/settings.dat".
bool DetectPortableMode();

// The per-user data folder when not portable: $XDG_CONFIG_HOME/Quillmere/Corvel PHP/ (by
// default under ~/.config).
QString DefaultUserDataFolder();
// The shared data folder when not portable: $XDG_DATA_HOME/Quillmere/.
QString DefaultSharedDataFolder();

// The folders InitAppFolders set; empty before it ran.
const QString& UserDataFolder();
const QString& SettingsFolder();
// The same folder under the name the macro store and the editor settings know it by.
const QString& UserSettingsFolder();
const QString& LayoutsFolder();
const QString& PluginsFolder();
const QString& PluginsToInstallFolder();
const QString& TemplatesFolder();
const QString& LogsFolder();
// What must outlive a power cut and a logout but is no setting: the crash-recovery copies and
// the logs. $XDG_STATE_HOME/Quillmere/Corvel PHP/ (by default under ~/.local/state), private
// (0700) and made on first use; the program's folder when portable. Before InitAppFolders ran,
// the per-user one.
QString StateFolder();
// The shared PHP installation: "phpxdebug/php7425/" in the shared data folder.
const QString& SharedPhpFolder();
// LogsFolder() + "library.log" when the code-index scan log was asked for on the command line,
// else empty; the code-index scanner writes its log there.
const QString& LibraryLogFileName();
// Whether the remote sessions were asked on the command line ("-ftplog") to log what they send
// and receive into the logs folder.
bool FtpLogEnabled();

// Sets the folders: the user data folder (the program's folder when portable) with
// "layouts/14.0/", "settings/", "plugins/", "plugins_to_install/", "templates/" and "logs/",
// and the shared PHP folder. Makes the settings folder with "snippets/" and the layouts folder;
// the logs folder too when LogLibrary or FtpLog asks for it. False when a folder could not be
// made; the names are set either way.
bool InitAppFolders(bool LogLibrary = false, bool FtpLog = false);

// In portable mode a path inside the program's folder is stored as "%SELF%" followed by the
// rest of the path ("%SELF%/web/index.php"); every other path, and every path when not
// portable, is returned unchanged.
QString PathToPortable(const QString& Path);
// A stored path beginning with "%SELF%" gets the program's folder in its place (in every
// mode). A ":" right after "%SELF%", as older settings wrote it, is dropped, and the rest's
// "\" become "/". Other paths ("%SELF%x" included) are returned unchanged.
QString PathFromPortable(const QString& Path);
// The conversions on every entry of a list, or with ValuesOnly on the value part of every
// name=value entry.
void PathsToPortable(QStringList& List, bool ValuesOnly);
void PathsFromPortable(QStringList& List, bool ValuesOnly);
// External tool entries: each value is a comma text of three fields (caption, program,
// parameters); the program's path is converted and the value rebuilt from exactly three fields.
void ToolPathsToPortable(QStringList& List);
void ToolPathsFromPortable(QStringList& List);

// The product links, with built-in defaults; ReadProductLinks replaces them with the section
// "URL" of "data/product.dat" in the program's folder, each key that is there. A link is a web
// address, or a file or folder of the program's own guide (laid out beside it from docs/guide)
// given relative to the program's folder or as "%SELF%/..."; empty for none. The defaults are the
// guide's: its index for the web site, its page on reporting a problem for support, no forum,
// and the guide's folder as the help address.
extern QString strURLGeneral;
extern QString strURLSupport;
extern QString strURLForum;
extern QString strURLHelp;
// The notification feed; empty (the default) fetches none.
extern QString strURLNotifications;
// The update feed; empty (the default): "/chkver/corvelphp.ver" on the product web site when
// strURLGeneral is a web address, else none.
extern QString strURLUpdates;
void ReadProductLinks();

// The address a product link stands for: a web (or mail) address as it is, a path of the
// program's own as a file address (a folder keeps its trailing "/"). Empty for an empty link.
QUrl ProductAddress(const QString& Link);

// The pages of the guide the program opens: the index, the built-in web server (with installing
// PHP), the debugger, remote sites and projects, running from a USB drive, reporting a problem,
// spelling, and the menus (all of them, and the Search, HTML, CSS and Tools menus' own pages,
// which the dialogs of those menus open).
enum class TGuidePage {
    Index,
    WebServer,
    Debugger,
    RemoteSites,
    Portable,
    Support,
    Spelling,
    Menus,
    MenuSearch,
    MenuHtml,
    MenuCss,
    MenuTools,
};
// Every page of TGuidePage, in its order.
const QList<TGuidePage>& GuidePages();
// The page's file name in the guide's folder ("debugger.html").
QString GuidePageFile(TGuidePage Page);
// The page below the help address (strURLHelp, taken as a folder whether or not it ends with
// "/"); empty when there is no help address.
QUrl ProductHelpPage(TGuidePage Page);
// A page of the product's web site (Page relative to strURLGeneral, "/cse/" from its host) when
// the product has one, that is when strURLGeneral is a web address; empty otherwise: the guide
// has no account, privacy or download pages.
QUrl ProductSitePage(const QString& Page);

// The installation identifier: two groups of 8 upper-case hexadecimal digits joined by ".",
// made at random on first use and kept in the settings store ("Ident" under
// "\Software\Quillmere Works\Common\General"). Empty when the store failed; the next call then
// tries again.
QString GetInstallIdent();
// Forgets the identifier this run knows, so that the next call reads the store again (tests).
void ResetInstallIdent();

// The web browsers' programs, found on the PATH. With FillDefaults the outputs start as the
// bare program names, otherwise empty; a browser that is found gets its full path.
// InternetExplorer has no program here and stays as it started.
void FindBrowserPaths(QString& InternetExplorer, QString& Firefox, QString& Opera,
                      bool FillDefaults, QString& Edge, QString& Chrome);
// The PATH FindBrowserPaths searches; empty means the process's PATH (tests set it).
extern QString BrowserSearchPath;
// Whether a browser's program as the Preferences hold it names an executable file: a path
// itself, a bare name found on that search path.
bool BrowserProgramFound(const QString& Program);

// True when the shared PHP folder holds both "php" and "php-cgi".
bool HasPhpExecutables();
