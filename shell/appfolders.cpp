/*
 * Works out where the program's files lie and keeps the results in variables of this unit, which
 * the accessors hand out by reference. PortableMode and SetProgramFolder have to be settled before
 * InitAppFolders, because it copies the bases they give and a later change does not move folders
 * already set. The path conversions and the product links ask ProgramFolder() at the time of the
 * call instead, so they follow such a change at once. Stored paths and links pass through the
 * "%SELF%" conversions, and the guide's pages are resolved against the links. The browser and PHP
 * checks look at the disk anew at each call, whereas the installation identifier is remembered
 * once the store has it.
 */
#include "shell/appfolders.h"

#include "foundation/datafiles.h"
#include "foundation/myunicode.h"
#include "foundation/proclib.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "language/authoringdefs.h"
#include "shell/interfacehelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

bool PortableMode = false;
QString BrowserSearchPath;

// Kept relative, so that ProductAddress places them below whatever ProgramFolder() is when a link
// is used.
QString strURLGeneral = QStringLiteral("guide/index.html");
QString strURLSupport = QStringLiteral("guide/support.html");
QString strURLForum;
QString strURLHelp = QStringLiteral("guide/");
QString strURLNotifications;
QString strURLUpdates;

namespace {
// Empty stands for the folder of the executable.
QString GProgramFolder;
QString GUserDataFolder;
QString GSettingsFolder;
QString GLayoutsFolder;
QString GPluginsFolder;
QString GPluginsToInstallFolder;
QString GTemplatesFolder;
QString GLogsFolder;
bool GFtpLog = false;
// Filled in portable mode only; while it is empty StateFolder works the folder out from the
// environment at each call.
QString GStateFolder;
QString GSharedPhpFolder;
QString GLibraryLogFileName;
// Set only once the identifier is known to be in the store, so a failed attempt leaves it empty
// and is repeated.
QString GInstallIdent;

// Ends without "/", because the rest of a converted path brings its own. Both directions of the
// conversion depend on this text, and so do settings already stored.
const QLatin1String SelfMark("%SELF%");

// The program's folder without its trailing "/" ("/" itself stays).
QString ProgramFolderBase() {
    QString base = ProgramFolder();
    if (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Missing parents are made too, and a folder that is already there counts as success, so
// InitAppFolders can run again over existing folders.
bool MakeFolder(const QString& Folder) {
    return QDir().mkpath(Folder);
}

// Rewrites the list in place; the direction of the conversion is the function passed in. With
// ValuesOnly a line without "=" is left as it is.
void ConvertEntries(QStringList& List, bool ValuesOnly, QString (*Convert)(const QString&)) {
    for (QString& line : List) {
        if (!ValuesOnly) {
            line = Convert(line);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first "=" divides name from value, so further ones stay in the value: with the
        // portable program in /opt/app/, "Home=/opt/app/a=b" becomes "Home=%SELF%/a=b".
        if (eq >= 0)
            line = line.left(eq + 1) + Convert(line.mid(eq + 1));
    }
}

void ConvertToolEntries(QStringList& List, QString (*Convert)(const QString&)) {
    for (QString& line : List) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QStringList fields = ParseCommaText(line.mid(eq + 1));
        // Pads a short value with empty fields, so that fields[1] exists even when nothing follows
        // the "=", and drops what comes after the third field.
        fields.resize(3);
        fields[1] = Convert(fields[1]);
        line = line.left(eq + 1) + BuildCommaText(fields);
    }
}

// File and mail addresses fail this test, which is how ProductSitePage tells a web site from the
// guide on the disk.
bool IsWebAddress(const QUrl& Url) {
    const QString scheme = Url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The folders the browsers are looked for in; none means the process's PATH.
QStringList BrowserSearchFolders() {
    return BrowserSearchPath.isEmpty()
               ? QStringList()
               : BrowserSearchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The first of the program names found on the search path, empty when none is.
QString FindProgram(std::initializer_list<const char*> Names) {
    // The order of Names is the order of preference: a name is looked for in all the folders
    // before the next one is tried, so an earlier name in the last folder wins over a later name
    // in the first.
    const QStringList paths = BrowserSearchFolders();
    for (const char* name : Names) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), paths);
        if (!found.isEmpty())
            return found;
    }
    return {};
}
} // namespace

QString ProgramFolder() {
    return GProgramFolder.isEmpty() ? GetExeDir() : GProgramFolder;
}

// An empty Folder goes back to the executable's folder and resets the definitions' folder along
// with it.
void SetProgramFolder(const QString& Folder) {
    GProgramFolder = Folder.isEmpty() ? QString() : IncludeTrailingSlash(Folder);
    // The definition files are read from the data folder of this program folder.
    SetDefinitionsDataFolder(GProgramFolder.isEmpty() ? QString()
                                                      : GProgramFolder + QStringLiteral("data/"));
}

// Only reports what it finds; storing the answer in PortableMode is left to the caller.
bool DetectPortableMode() {
    return QFileInfo(ProgramFolder() + QStringLiteral("settings/settings.dat")).isFile();
}

QString DefaultUserDataFolder() {
    return IncludeTrailingSlash(GetSpecialFolder(CSIDL_APPDATA)) +
           QStringLiteral("Quillmere/Corvel PHP/");
}

QString DefaultSharedDataFolder() {
    return IncludeTrailingSlash(GetSpecialFolder(CSIDL_COMMON_APPDATA)) +
           QStringLiteral("Quillmere/");
}

const QString& UserDataFolder() {
    return GUserDataFolder;
}
const QString& SettingsFolder() {
    return GSettingsFolder;
}
const QString& UserSettingsFolder() {
    return GSettingsFolder;
}
const QString& LayoutsFolder() {
    return GLayoutsFolder;
}
const QString& PluginsFolder() {
    return GPluginsFolder;
}
const QString& PluginsToInstallFolder() {
    return GPluginsToInstallFolder;
}
const QString& TemplatesFolder() {
    return GTemplatesFolder;
}
const QString& LogsFolder() {
    return GLogsFolder;
}

// Makes the folder again in both branches, but returns the name whether or not that worked, so a
// caller learns of a failure when it writes there.
QString StateFolder() {
    if (!GStateFolder.isEmpty()) {
        QDir().mkpath(GStateFolder);
        return GStateFolder;
    }
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated like an unset one; otherwise the state would land in a
    // different place with each working folder.
    const QString folder =
        IncludeTrailingSlash(QDir::isAbsolutePath(state)
                                 ? QDir::cleanPath(state)
                                 : QDir::homePath() + QStringLiteral("/.local/state")) +
        QStringLiteral("Quillmere/Corvel PHP/");
    // Made private at each call: the folder may have gone since (a cleaner, the user).
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    return folder;
}
const QString& SharedPhpFolder() {
    return GSharedPhpFolder;
}
const QString& LibraryLogFileName() {
    return GLibraryLogFileName;
}
bool FtpLogEnabled() {
    return GFtpLog;
}

bool InitAppFolders(bool LogLibrary, bool FtpLog) {
    // In portable mode both bases are the program's folder, so the shared PHP installation is
    // expected inside it as well.
    const QString userBase = PortableMode ? ProgramFolder() : DefaultUserDataFolder();
    const QString sharedBase = PortableMode ? ProgramFolder() : DefaultSharedDataFolder();
    GUserDataFolder = userBase;
    GLayoutsFolder = userBase + QStringLiteral("layouts/14.0/");
    GSettingsFolder = userBase + QStringLiteral("settings/");
    GPluginsFolder = userBase + QStringLiteral("plugins/");
    GPluginsToInstallFolder = userBase + QStringLiteral("plugins_to_install/");
    GTemplatesFolder = userBase + QStringLiteral("templates/");
    // The portable program keeps its state beside it; otherwise the per-user state folder,
    // read again from the environment at each start of the folders.
    GStateFolder = PortableMode ? userBase : QString();
    // StateFolder() reads GStateFolder, so this must come after its assignment; earlier, a
    // repeated start would still get the folder of the previous mode. The call also makes the
    // state folder, even when no log was asked for.
    GLogsFolder = StateFolder() + QStringLiteral("logs/");
    // The safe copy of a file saved in place in a folder the program cannot write must outlive
    // a power cut, which the temporary folder does not.
    SetSafeCopyFolder(StateFolder());
    GSharedPhpFolder = sharedBase + QStringLiteral("phpxdebug/php7425/");
    // A repeated start without LogLibrary must not keep the name from the one before.
    GLibraryLogFileName.clear();
    GFtpLog = FtpLog;

    bool ok =
        MakeFolder(GSettingsFolder) && MakeFolder(GSettingsFolder + QStringLiteral("snippets/"));
    // The call stands before "&& ok" so that it runs even after an earlier failure; the other way
    // round one missing folder would keep the next from being made.
    ok = MakeFolder(GLayoutsFolder) && ok;
    if (LogLibrary || FtpLog)
        ok = MakeFolder(GLogsFolder) && ok;
    if (LogLibrary)
        GLibraryLogFileName = GLogsFolder + QStringLiteral("library.log");
    return ok;
}

QString PathToPortable(const QString& Path) {
    if (!PortableMode)
        return Path;
    const QString base = ProgramFolderBase();
    // A base of "/" would match every absolute path, so nothing is converted then. The comparison
    // is of plain text and case-sensitive: "..", links and doubled slashes are not resolved.
    if (base.size() <= 1 || !Path.startsWith(base))
        return Path;
    // The match must end at a folder boundary. With base "/opt/app", "/opt/app2/x" has "2" at
    // index 8 and stays unchanged, while "/opt/app" itself passes and becomes a bare "%SELF%".
    // Comparing the sizes first keeps the index inside the string.
    if (Path.size() != base.size() && Path[base.size()] != QLatin1Char('/'))
        return Path;
    return SelfMark + Path.mid(base.size());
}

QString PathFromPortable(const QString& Path) {
    if (!Path.startsWith(SelfMark))
        return Path;
    QString rest = Path.mid(SelfMark.size());
    // In the older form "%SELF%:\web\a.php" leaves "/web/a.php" here. Backslashes are changed in
    // this form only, since in a path written as "%SELF%/..." one may belong to a file name.
    if (rest.startsWith(QLatin1Char(':'))) {
        rest.remove(0, 1);
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    } else if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        return Path; // "%SELF%x" names a folder of its own, not the program's
    // Only the form with ":" can get here without a leading slash, as in "%SELF%:web", which
    // becomes "/web". An empty rest stays empty, so a bare "%SELF%" gives the folder without a
    // trailing "/", the counterpart of what PathToPortable stores.
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return ProgramFolderBase() + rest;
}

void PathsToPortable(QStringList& List, bool ValuesOnly) {
    ConvertEntries(List, ValuesOnly, PathToPortable);
}

void PathsFromPortable(QStringList& List, bool ValuesOnly) {
    ConvertEntries(List, ValuesOnly, PathFromPortable);
}

// Outside portable mode the paths stay as they are, but the values are still rebuilt from three
// fields.
void ToolPathsToPortable(QStringList& List) {
    ConvertToolEntries(List, PathToPortable);
}

void ToolPathsFromPortable(QStringList& List) {
    ConvertToolEntries(List, PathFromPortable);
}

void ReadProductLinks() {
    const QString file = ProgramFolder() + QStringLiteral("data/product.dat");
    if (!QFileInfo(file).isFile())
        return;
    try {
        TMemDataFile data(file);
        const QString section = QStringLiteral("URL");
        // The present value is passed as the default, so a missing key keeps it; after an earlier
        // read that is the value read then, not the built-in one.
        strURLGeneral = data.ReadString(section, QStringLiteral("strURLGeneral"), strURLGeneral);
        strURLSupport = data.ReadString(section, QStringLiteral("strURLSupport"), strURLSupport);
        strURLForum = data.ReadString(section, QStringLiteral("strURLForum"), strURLForum);
        strURLHelp = data.ReadString(section, QStringLiteral("strURLHelp"), strURLHelp);
        strURLNotifications =
            data.ReadString(section, QStringLiteral("strURLNotifications"), strURLNotifications);
        strURLUpdates = data.ReadString(section, QStringLiteral("strURLUpdates"), strURLUpdates);
    } catch (const std::exception&) {
        // An unreadable file leaves the built-in links.
    }
}

QUrl ProductAddress(const QString& Link) {
    const QString link = Link.trimmed();
    if (link.isEmpty())
        return QUrl();
    // A mail address has no "://" and needs its own test, or it would be taken for a relative path
    // below the program's folder.
    if (link.contains(QLatin1String("://")) ||
        link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QUrl(link);
    // "%SELF%" is expanded before the test for a relative path; the other way round the program's
    // folder would be put in front of the mark.
    QString path = PathFromPortable(link);
    if (QDir::isRelativePath(path))
        path = ProgramFolder() + path;
    // cleanPath drops a trailing "/", so it is noted here and put back. ProductHelpPage needs it:
    // resolving "debugger.html" against ".../guide/" gives a page in that folder, against
    // ".../guide" it would replace "guide" itself.
    const bool folder = path.endsWith(QLatin1Char('/'));
    path = QDir::cleanPath(path);
    if (folder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

const QList<TGuidePage>& GuidePages() {
    // Written out by hand, so a new page has to be added here as well as in GuidePageFile.
    static const QList<TGuidePage> pages = {
        TGuidePage::Index,       TGuidePage::WebServer, TGuidePage::Debugger,
        TGuidePage::RemoteSites, TGuidePage::Portable,  TGuidePage::Support,
        TGuidePage::Spelling,    TGuidePage::Menus,     TGuidePage::MenuSearch,
        TGuidePage::MenuHtml,    TGuidePage::MenuCss,   TGuidePage::MenuTools};
    return pages;
}

QString GuidePageFile(TGuidePage Page) {
    // Having no default branch lets a compiler warn when a page of the enumeration has no case.
    switch (Page) {
    case TGuidePage::Index:
        return QStringLiteral("index.html");
    case TGuidePage::WebServer:
        return QStringLiteral("webserver.html");
    case TGuidePage::Debugger:
        return QStringLiteral("debugger.html");
    case TGuidePage::RemoteSites:
        return QStringLiteral("remote.html");
    case TGuidePage::Portable:
        return QStringLiteral("portable.html");
    case TGuidePage::Support:
        return QStringLiteral("support.html");
    case TGuidePage::Spelling:
        return QStringLiteral("spelling.html");
    case TGuidePage::Menus:
        return QStringLiteral("menus.html");
    // The menu pages are written at build time from the menu layout, named after each menu.
    case TGuidePage::MenuSearch:
        return QStringLiteral("menu-search.html");
    case TGuidePage::MenuHtml:
        return QStringLiteral("menu-html.html");
    case TGuidePage::MenuCss:
        return QStringLiteral("menu-css.html");
    case TGuidePage::MenuTools:
        return QStringLiteral("menu-tools.html");
    }
    return QString();
}

QUrl ProductHelpPage(TGuidePage Page) {
    QString base = strURLHelp.trimmed();
    if (base.isEmpty())
        return QUrl();
    if (!base.endsWith(u'/'))
        base += u'/';
    return ProductAddress(base).resolved(QUrl(GuidePageFile(Page)));
}

QUrl ProductSitePage(const QString& Page) {
    const QUrl site = ProductAddress(strURLGeneral);
    if (!IsWebAddress(site))
        return QUrl();
    // A Page beginning with "/" replaces the whole path of the site's address; any other relative
    // one replaces only what follows its last "/".
    return site.resolved(QUrl(Page));
}

QString GetInstallIdent() {
    if (!GInstallIdent.isEmpty())
        return GInstallIdent;
    try {
        TRegistryAPI store(PortableMode);
        if (!store.OpenKey(QStringLiteral("\\Software\\Quillmere Works\\Common\\General"), true))
            return {};
        const QString name = QStringLiteral("Ident");
        // A stored but empty identifier counts as none and is replaced.
        QString ident = store.ValueExists(name) ? store.ReadString(name) : QString();
        if (ident.isEmpty()) {
            auto* random = QRandomGenerator::global();
            // Each part is a number from 0 to 0x7FFFFFFE padded to 8 digits, so its first digit is
            // at most 7: 255 gives "000000FF", and with 1234567 as the second the identifier is
            // "000000FF.0012D687".
            const auto part = [&] {
                return QStringLiteral("%1")
                    .arg(random->bounded(0x7FFFFFFF), 8, 16, QLatin1Char('0'))
                    .toUpper();
            };
            ident = part() + QLatin1Char('.') + part();
            store.WriteString(name, ident);
            // An identifier that could not be saved is not handed out, since the next run would
            // make a different one.
            if (!store.Save())
                return {};
        }
        GInstallIdent = ident;
    } catch (const std::exception&) {
        return {};
    }
    return GInstallIdent;
}

void ResetInstallIdent() {
    GInstallIdent.clear();
}

void FindBrowserPaths(QString& InternetExplorer, QString& Firefox, QString& Opera,
                      bool FillDefaults, QString& Edge, QString& Chrome) {
    // Cleared even with FillDefaults, as there is no program name to offer for it.
    InternetExplorer.clear();
    Firefox = FillDefaults ? QStringLiteral("firefox") : QString();
    Opera = FillDefaults ? QStringLiteral("opera") : QString();
    Edge = FillDefaults ? QStringLiteral("microsoft-edge") : QString();
    Chrome = FillDefaults ? QStringLiteral("google-chrome") : QString();
    // Keeps the starting value when nothing was found, so with FillDefaults the caller still gets
    // a bare name, which BrowserProgramFound can look up later.
    const auto take = [](QString& Out, const QString& Found) {
        if (!Found.isEmpty())
            Out = Found;
    };
    take(Firefox, FindProgram({"firefox", "firefox-esr"}));
    take(Opera, FindProgram({"opera"}));
    take(Edge, FindProgram({"microsoft-edge", "microsoft-edge-stable"}));
    // Chromium serves as the fallback: its path is given for Chrome only when neither of the first
    // two names is found.
    take(Chrome,
         FindProgram({"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}));
}

bool BrowserProgramFound(const QString& Program) {
    if (Program.isEmpty())
        return false;
    // A "/" makes it a path, tested directly and not looked up; a relative one counts from the
    // process's working folder.
    if (Program.contains(u'/')) {
        const QFileInfo file(Program);
        // Folders commonly carry the execute permission too, so being executable is not enough.
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(Program, BrowserSearchFolders()).isEmpty();
}

bool HasPhpExecutables() {
    const QString folder = SharedPhpFolder();
    // Before InitAppFolders the folder is empty, and the bare names "php" and "php-cgi" would be
    // looked for in the working folder.
    if (folder.isEmpty())
        return false;
    const QFileInfo php(folder + QStringLiteral("php"));
    const QFileInfo cgi(folder + QStringLiteral("php-cgi"));
    return php.isFile() && php.isExecutable() && cgi.isFile() && cgi.isExecutable();
}
