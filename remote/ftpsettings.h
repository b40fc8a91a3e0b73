#pragma once
// The remote-site settings of the whole program: the defined sites, the transfer options, the
// FTP and SOCKS proxies and the local folder bookmarks, loaded from the settings store at start
// and written back at shut-down and after every change of the site list. Also the services that
// turn a site into what a worker needs: the login data with a password that is saved,
// remembered from an earlier login of this run or asked for, the key passphrase, and the proxy
// options. Everything here runs on the user-interface thread.

#include "remote/ftpthread.h"
#include "remote/remotetypes.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// One defined site.
struct TFtpSite {
    // Unique among the sites without regard to letter case (the store's keys are caseless), and
    // free of "\" and "|", which delimit the site in remote document names.
    QString Name;
    QString Host;
    // 0 reads as the server type's default port.
    int Port = 0;
    QString Username;
    // The saved password; empty when none is saved.
    QString Password;
    TFtpServerType ServerType = fstFTP;
    bool Passive = false;
    QString InitialDir;
    // The transfer window reopens the last folder instead of InitialDir.
    bool RemDir = false;
    QString KeyFile;
    QString KeyPassPhrase;
    // SFTP: compress the SSH connection (slow links only).
    bool Compression = false;
    // Typed at connect time and proved by a login; in memory only, until the program ends or the
    // site is edited.
    QString RememberedPassword;
    // The remote folder bookmarks, joined with "|".
    QString RemoteBookmarks;
    // The server certificate the person accepted for this site ("AB:CD:..."), empty for none,
    // and that certificate itself (DER; empty in sites pinned before it was kept).
    QString CertSha256;
    QByteArray Certificate;

    bool operator==(const TFtpSite&) const = default;
};

// The connection part of a site, copied out for one transfer.
struct TFtpData {
    QString Host;
    int Port = 0;
    QString Username;
    QString Password;
    TFtpServerType ServerType = fstFTP;
    bool Passive = false;
    QString InitialDir;
    QString KeyFile;
    QString KeyPassPhrase;
    bool Compression = false;
    QString RememberedPassword;
    QString CertSha256;
};

struct TFtpSettings {
    bool Loaded = false;
    QString AsciiExts;
    QList<TFtpSite> FtpSites;
    bool OverwritePrompt = true;
    bool SafeOverwrite = true;
    // 0 direct, 1 FTP proxy, 2 SOCKS proxy.
    int UseProxy = 0;
    QString ProxyHost;
    int ProxyPort = 8000;
    QString ProxyUser;
    QString ProxyPassword;
    // One of the FTP proxy login styles, proxUserSite to proxTransparent.
    TFtpProxyType ProxyType = proxUserPass;
    QString SocksHost;
    int SocksPort = 1080;
    QString SocksUser;
    QString SocksPassword;
    bool SocksAuth = false;
    // proxSocks4 or proxSocks5.
    TFtpProxyType SocksType = proxSocks4;
    QString ListFilter = QStringLiteral("-al");
    // The local folder bookmarks, joined with "|".
    QString LocalBookmarks;

    bool operator==(const TFtpSettings&) const = default;
};

// The key of the settings, and the older key read only while the first one does not exist.
extern const QString FtpSettingsKey;
extern const QString LegacyFtpSettingsKey;

// The program's settings; the shell loads them while making the main window.
extern TFtpSettings FtpSettings;
// The remote folder of the current project, when a project has one.
extern std::function<QString()> ProjectFtpPathProvider;
extern bool ProjectNodeShown;
extern QString MoveTargetHistory;
extern QString DuplicateTargetHistory;

// Reads the settings; a missing value keeps the field's content, a missing site list keeps the
// sites. UseFile selects "settings.dat" (portable mode). Stored kinds out of range read as the
// defaults, a site without a port gets its type's, and site names are made unique.
void LoadFtpSettings(TFtpSettings& Settings, bool UseFile);
// Writes the settings: each site's key is written afresh, keys of removed sites are deleted.
// Site names clashing without regard to case (or holding "\" or "|") are renamed first, in
// Settings too, so no site overwrites another. False when the store could not be written; the
// old file is then intact.
bool SaveFtpSettings(TFtpSettings& Settings, bool UseFile);

// The index of the site named exactly Name (the last when several are), -1 when none.
int FindFtpSite(const QString& Name, const TFtpSettings& Settings);
// Label made fit to name the site at OwnIndex (-1 for a new one): "Untitled" when empty, "\",
// "|" and line breaks turned into "_", and " (1)", " (2)" ... added while another site has that
// name without regard to letter case.
QString MakeUniqueSiteName(const QString& Label, int OwnIndex, const TFtpSettings& Settings);
// Renames, in list order, every site whose name is unfit or taken by an earlier one.
void MakeSiteNamesUnique(TFtpSettings& Settings);

// The connection part of the site named Name in FtpSettings; all empty when there is none.
void GetFtpSiteData(const QString& Name, TFtpData& Data);
// Keeps Password in memory for the site named Name in FtpSettings; nothing when there is none.
void RememberSitePassword(const QString& Name, const QString& Password);
// Pins the certificate the person accepted to the site named Name in FtpSettings, in place of
// any earlier pin (the caller saves the settings); false when there is no such site.
bool RememberSiteCertificate(const QString& Name, const QString& Sha256,
                             const QByteArray& Certificate = QByteArray());

// What a worker connected to the site at SiteIndex of FtpSettings does with a certificate the
// person accepted: pins it to the site and saves the settings, so that later connections, in
// this run and the next, ask nothing and a different certificate is refused. Nothing is pinned
// when the site has meanwhile gone or names another server. Empty for no such site.
std::function<void(const QString& Sha256, const QByteArray& Certificate)>
SiteCertificatePinHandler(int SiteIndex);

// Asks for a login password; true with Password set when the person accepts.
using TFtpPasswordPrompt = std::function<bool(QWidget* Owner, QString& Password)>;
// Asks for the passphrase of KeyFile; AfterWrong is true when the one typed last was wrong.
using TKeyPassphrasePrompt =
    std::function<bool(const QString& KeyFile, bool AfterWrong, QString& Passphrase)>;
// What GetSiteConnectionData shows; empty members show the program's dialogs.
struct TSitePrompts {
    TFtpPasswordPrompt Password;
    TKeyPassphrasePrompt Passphrase;
};

// The login data of the site at SiteIndex of FtpSettings. The password is the saved one, else
// the one remembered this run, else (without a key file) asked for. A typed password is bound,
// with the site's name, into OnConnectedOnce of the worker that will use it: only that worker's
// successful login remembers it, whatever other prompts happen meanwhile. Cancelled is set when
// the prompt was cancelled or there is no such site; the result is then empty.
TFtpConnectionData GetSiteConnectionData(int SiteIndex, QWidget* Owner,
                                         std::function<void()>& OnConnectedOnce, bool& Cancelled,
                                         const TSitePrompts& Prompts = {});

// A passphrase with which KeyFile opens, or the best one known: the stored one when it opens
// the key (or the file is missing or no key), else one typed earlier this run, else asked for
// until it opens or the person cancels. A passphrase that opens the key is kept for the run.
QString GetKeyPassphrase(const QString& KeyFile, const QString& StoredPassphrase,
                         const TKeyPassphrasePrompt& Prompt = {});
// Forgets the passphrases typed this run.
void ClearKeyPassphraseCache();

// The proxy and listing options of Settings as a worker takes them.
TFtpConnectionSettings FtpConnectionSettings(const TFtpSettings& Settings);

// The worker forms of the two services above (inline: only their callers need the worker).
// The worker's accepted certificate is pinned to the site (SiteCertificatePinHandler).
inline TFtpConnectionData GetSiteConnectionData(int SiteIndex, QWidget* Owner, TFtpThread& Worker,
                                                bool& Cancelled, const TSitePrompts& Prompts = {}) {
    TFtpConnectionData data =
        GetSiteConnectionData(SiteIndex, Owner, Worker.OnConnectedOnce, Cancelled, Prompts);
    Worker.OnCertificatePinned = Cancelled ? nullptr : SiteCertificatePinHandler(SiteIndex);
    return data;
}
inline void ApplyFtpProxySettings(TFtpThread& Worker) {
    Worker.SetConnectionSettings(FtpConnectionSettings(FtpSettings));
}
