/*
 * Loads and saves the FTP settings and the list of sites through TRegistryAPI, and turns a site
 * into the data a login needs. Loading reads the global values first, then one subkey for each
 * site, and cleans the names; saving cleans them again, writes the sites and removes the keys of
 * sites that are gone. The functions that take a site by name or index work on the global
 * FtpSettings, where typed passwords and accepted certificates are put back. Since prompts may run
 * while that list changes, later steps find their site again by name instead of by index. Key
 * passphrases pass through a separate cache that lasts for the run.
 */
#include "remote/ftpsettings.h"

#include "remote/ftpdialogs.h"
#include "remote/sshkeys.h"

#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "shell/appfolders.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

const QString FtpSettingsKey = QStringLiteral("\\Software\\Quillmere Works\\Common\\BuiltInFtp");
// Read only while the key above does not exist. Saving writes to the key above, so after the first
// save this one is no longer consulted.
const QString LegacyFtpSettingsKey =
    QStringLiteral("\\Software\\Quillmere Works\\Common\\FtpExt\\6.0");

// The list that the lookups by name and by index below work on. LoadFtpSettings and
// SaveFtpSettings take their settings as a parameter and can work on another instance.
TFtpSettings FtpSettings;
std::function<QString()> ProjectFtpPathProvider;
bool ProjectNodeShown = false;
QString MoveTargetHistory;
QString DuplicateTargetHistory;

namespace {

// The list of text types earlier versions used as their default and wrote back with every save.
// Nobody chose it: a store holding exactly this list gets the default of today, no conversion.
const QString FormerDefaultAsciiExts =
    QStringLiteral("ASP,CFM,CGI,CSS,HTM,HTML,INC,INI,JS,JSP,PHP,PL,TXT,VBS,WML,XML,XSL,XSLT");

// Passphrases that opened a key this run, by the key file's path; never stored.
QHash<QString, QString>& KeyPassphraseCache() {
    // Built on the first call and shared by all callers, who get a reference and so change the one
    // cache.
    static QHash<QString, QString> cache;
    return cache;
}

// Appended to a settings key, hence the leading backslash. Each site is a subkey below it, named
// after the site.
const QString ConnectionsKey = QStringLiteral("\\Connections");

// Ports outside 1 to 65535 give way to Default: with a default of 8000, both 0 and 70000 become
// 8000, while 2121 stays.
int PortOrDefault(int Port, int Default) {
    return Port > 0 && Port <= 65535 ? Port : Default;
}

// The FTP proxy styles are proxUserSite to proxTransparent; a damaged value reads as the
// default style rather than as no proxy, which would connect around the proxy.
TFtpProxyType FtpProxyStyleFromStored(int Value) {
    return Value >= proxUserSite && Value <= proxTransparent ? static_cast<TFtpProxyType>(Value)
                                                             : proxUserPass;
}

// Every value other than that of proxSocks5 reads as SOCKS4, so a damaged number still yields a
// SOCKS type.
TFtpProxyType SocksTypeFromStored(int Value) {
    return Value == proxSocks5 ? proxSocks5 : proxSocks4;
}

// A label fit to be a site's name: a key of the store and the site part of remote document
// names ("FTP::site\folder|file").
QString FitSiteName(const QString& Label) {
    QString name = Label;
    // Replaces characters one for one, so the length stays the same: "a\b|c" becomes "a_b_c". A
    // backslash left in would split the site's key into two levels of the store.
    for (QChar& c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char('|') || c.unicode() < 0x20 ||
            c.unicode() == 0x7F)
            c = QLatin1Char('_');
    // Trimming serves only this test; a name with other characters in it keeps its outer spaces.
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Untitled");
    return name;
}

// Looks at the first Count sites only, ignoring case, and skips OwnIndex so that a site does not
// clash with itself. An OwnIndex of -1 skips none.
bool SiteNameTaken(const QString& Name, const QList<TFtpSite>& Sites, qsizetype Count,
                   qsizetype OwnIndex) {
    for (qsizetype i = 0; i < Count; ++i)
        if (i != OwnIndex && Sites[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString UniqueSiteNameAmong(const QString& Label, const QList<TFtpSite>& Sites, qsizetype Count,
                            qsizetype OwnIndex) {
    const QString base = FitSiteName(Label);
    QString name = base;
    // The number is always added to the base, not to the previous attempt. With "Web" and "Web
    // (1)" taken, "web" is tried as "web", then "web (1)", and ends as "web (2)".
    for (int counter = 1; SiteNameTaken(name, Sites, Count, OwnIndex); ++counter)
        name = base + QStringLiteral(" (") + QString::number(counter) + u')';
    return name;
}

// Leaves Field alone when the value is missing, so whatever the caller put there beforehand is the
// default. The integer, bool and secret readers below follow the same rule.
void ReadSiteString(TRegistryAPI& Reg, const QString& Name, QString& Field) {
    if (Reg.ValueExists(Name))
        Field = Reg.ReadString(Name);
}

// A password of the open key Key: kept in the keyring or scrambled in the file.
void ReadSiteSecret(TRegistryAPI& Reg, const QString& Key, const QString& Name, QString& Field) {
    // Either sign is enough: the value itself, or the marker stored under its own name. Testing
    // the value alone would miss a password for which only the marker exists.
    if (Reg.ValueExists(Name) || Reg.ValueExists(SecretMarkerName(Name)))
        Field = ReadSecret(Reg, Key, Name);
}

void ReadSiteInteger(TRegistryAPI& Reg, const QString& Name, int& Field) {
    if (Reg.ValueExists(Name))
        Field = Reg.ReadInteger(Name);
}

void ReadSiteBool(TRegistryAPI& Reg, const QString& Name, bool& Field) {
    if (Reg.ValueExists(Name))
        Field = Reg.ReadBool(Name);
}

// Expects Key to be the key open in Reg, since plain values are read from the open key while
// secrets also need its path. Missing values keep the defaults of a fresh TFtpSite.
void ReadSite(TRegistryAPI& Reg, const QString& Key, bool DefaultPassive, TFtpSite& Site) {
    ReadSiteString(Reg, QStringLiteral("Host"), Site.Host);
    ReadSiteInteger(Reg, QStringLiteral("Port"), Site.Port);
    ReadSiteString(Reg, QStringLiteral("Username"), Site.Username);
    ReadSiteSecret(Reg, Key, QStringLiteral("Password"), Site.Password);
    // Preset, so a site without a stored type is plain FTP. The number goes through
    // ServerTypeFromStored instead of being cast directly.
    int type = fstFTP;
    ReadSiteInteger(Reg, QStringLiteral("ServerType"), type);
    Site.ServerType = ServerTypeFromStored(type);
    // The global default goes in first and the site's own value, if there is one, then replaces
    // it.
    Site.Passive = DefaultPassive;
    ReadSiteBool(Reg, QStringLiteral("Passive"), Site.Passive);
    ReadSiteString(Reg, QStringLiteral("InitialDir"), Site.InitialDir);
    ReadSiteBool(Reg, QStringLiteral("RememberDir"), Site.RemDir);
    ReadSiteString(Reg, QStringLiteral("KeyFile"), Site.KeyFile);
    ReadSiteSecret(Reg, Key, QStringLiteral("KeyPassPhrase"), Site.KeyPassPhrase);
    ReadSiteBool(Reg, QStringLiteral("Compression"), Site.Compression);
    ReadSiteString(Reg, QStringLiteral("RemoteBookmarks"), Site.RemoteBookmarks);
    ReadSiteString(Reg, QStringLiteral("CertSha256"), Site.CertSha256);
    QString certificate;
    ReadSiteString(Reg, QStringLiteral("Certificate"), certificate);
    // Reverses the Base64 text WriteSite stores; without a stored value the result is an empty
    // array.
    Site.Certificate = QByteArray::fromBase64(certificate.toLatin1());
    // Has to come after the server type is known, because the default port depends on it.
    Site.Port = PortOrDefault(Site.Port, DefaultPort(Site.ServerType));
}

// Expects the site's key to be open and empty. The certificate values are left out when there are
// none, so an old pin in a key that was not emptied first would stay in force.
void WriteSite(TRegistryAPI& Reg, const QString& Key, const TFtpSite& Site) {
    Reg.WriteString(QStringLiteral("Host"), Site.Host);
    Reg.WriteInteger(QStringLiteral("Port"), Site.Port);
    Reg.WriteString(QStringLiteral("Username"), Site.Username);
    WriteSecret(Reg, Key, QStringLiteral("Password"), Site.Password,
                QStringLiteral("password of the FTP site %1").arg(Site.Name));
    Reg.WriteInteger(QStringLiteral("ServerType"), Site.ServerType);
    Reg.WriteBool(QStringLiteral("Passive"), Site.Passive);
    Reg.WriteString(QStringLiteral("InitialDir"), Site.InitialDir);
    Reg.WriteBool(QStringLiteral("RememberDir"), Site.RemDir);
    Reg.WriteString(QStringLiteral("KeyFile"), Site.KeyFile);
    WriteSecret(Reg, Key, QStringLiteral("KeyPassPhrase"), Site.KeyPassPhrase,
                QStringLiteral("key passphrase of the FTP site %1").arg(Site.Name));
    Reg.WriteBool(QStringLiteral("Compression"), Site.Compression);
    Reg.WriteString(QStringLiteral("RemoteBookmarks"), Site.RemoteBookmarks);
    // Written only when there is one, so a store of sites without pins reads as before.
    if (!Site.CertSha256.isEmpty())
        Reg.WriteString(QStringLiteral("CertSha256"), Site.CertSha256);
    // The certificate is stored only together with its fingerprint, never alone.
    if (!Site.CertSha256.isEmpty() && !Site.Certificate.isEmpty())
        Reg.WriteString(QStringLiteral("Certificate"),
                        QString::fromLatin1(Site.Certificate.toBase64()));
}

} // namespace

// Fills Settings in place: apart from the text types, a value missing from the store leaves what
// Settings already held. The site list is replaced only when the store has a Connections key.
void LoadFtpSettings(TFtpSettings& Settings, bool UseFile) {
    TRegistryAPI reg(UseFile);
    // SiteCertificatePinHandler checks this flag before it saves, so that a list never loaded does
    // not overwrite the stored one.
    Settings.Loaded = true;
    Settings.AsciiExts = DefaultAsciiExts;
    // Chosen once for the whole load, so global values, secrets and sites all come from the same
    // key and are never mixed.
    const QString key = reg.KeyExists(FtpSettingsKey) ? FtpSettingsKey : LegacyFtpSettingsKey;
    bool defaultPassive = false;
    if (reg.OpenKey(key, false)) {
        ReadSiteString(reg, QStringLiteral("Ascii"), Settings.AsciiExts);
        if (Settings.AsciiExts == FormerDefaultAsciiExts)
            Settings.AsciiExts = DefaultAsciiExts;
        ReadSiteBool(reg, QStringLiteral("OverwritePrompt"), Settings.OverwritePrompt);
        ReadSiteBool(reg, QStringLiteral("SafeOverwrite"), Settings.SafeOverwrite);
        ReadSiteInteger(reg, QStringLiteral("UseProxy"), Settings.UseProxy);
        ReadSiteString(reg, QStringLiteral("ProxyHost"), Settings.ProxyHost);
        ReadSiteInteger(reg, QStringLiteral("ProxyPort"), Settings.ProxyPort);
        ReadSiteString(reg, QStringLiteral("ProxyUser"), Settings.ProxyUser);
        ReadSiteSecret(reg, key, QStringLiteral("ProxyPassword"), Settings.ProxyPassword);
        // Read through an int because the reader fills an int reference and the stored number must
        // be checked before it becomes an enum value. The SOCKS type below is handled the same
        // way.
        int proxyType = Settings.ProxyType;
        ReadSiteInteger(reg, QStringLiteral("ProxyType"), proxyType);
        Settings.ProxyType = FtpProxyStyleFromStored(proxyType);
        ReadSiteString(reg, QStringLiteral("SocksHost"), Settings.SocksHost);
        ReadSiteInteger(reg, QStringLiteral("SocksPort"), Settings.SocksPort);
        ReadSiteString(reg, QStringLiteral("SocksUser"), Settings.SocksUser);
        ReadSiteSecret(reg, key, QStringLiteral("SocksPassword"), Settings.SocksPassword);
        ReadSiteBool(reg, QStringLiteral("SocksAuth"), Settings.SocksAuth);
        int socksType = Settings.SocksType;
        ReadSiteInteger(reg, QStringLiteral("SocksType"), socksType);
        Settings.SocksType = SocksTypeFromStored(socksType);
        ReadSiteString(reg, QStringLiteral("ListFilter"), Settings.ListFilter);
        ReadSiteString(reg, QStringLiteral("LocalBookmarks"), Settings.LocalBookmarks);
        // An older global switch: the default of sites that have no "Passive" of their own.
        ReadSiteBool(reg, QStringLiteral("Passive"), defaultPassive);
        // Applied after reading, so a stored port that is out of range falls back too, not just a
        // missing one.
        Settings.ProxyPort = PortOrDefault(Settings.ProxyPort, 8000);
        Settings.SocksPort = PortOrDefault(Settings.SocksPort, 1080);
    }

    const QString connections = key + ConnectionsKey;
    // With no sites stored, the sites already in Settings stay as they are.
    if (!reg.OpenKey(connections, false))
        return;
    QStringList names;
    reg.GetKeyNames(names);
    // Ignores case, so "alpha" comes before "Beta". The order also matters below: when two names
    // clash, the earlier one is kept.
    std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    Settings.FtpSites.clear();
    for (const QString& name : names) {
        TFtpSite site;
        site.Name = name;
        const QString siteKey = connections + u'\\' + name;
        // A site whose key cannot be opened is still listed, with default values and the default
        // port of its type.
        if (reg.OpenKey(siteKey, false))
            ReadSite(reg, siteKey, defaultPassive, site);
        else
            site.Port = DefaultPort(site.ServerType);
        Settings.FtpSites.append(site);
    }
    // May change names that were read. A stored "a|b" becomes "a_b" in memory; the next save
    // writes "a_b" and, finding no site called "a|b", deletes that key.
    MakeSiteNamesUnique(Settings);
}

// Writes to the current key, even if the settings were loaded from the legacy one. May rename
// sites in Settings, and returns the result of the final Save.
bool SaveFtpSettings(TFtpSettings& Settings, bool UseFile) {
    // Must come before any writing, because names become keys: two sites with one name would
    // overwrite each other.
    MakeSiteNamesUnique(Settings);
    TRegistryAPI reg(UseFile);
    if (reg.OpenKey(FtpSettingsKey, true)) {
        reg.WriteString(QStringLiteral("Ascii"), Settings.AsciiExts);
        reg.WriteBool(QStringLiteral("OverwritePrompt"), Settings.OverwritePrompt);
        reg.WriteBool(QStringLiteral("SafeOverwrite"), Settings.SafeOverwrite);
        reg.WriteInteger(QStringLiteral("UseProxy"), Settings.UseProxy);
        reg.WriteString(QStringLiteral("ProxyHost"), Settings.ProxyHost);
        reg.WriteInteger(QStringLiteral("ProxyPort"), Settings.ProxyPort);
        reg.WriteString(QStringLiteral("ProxyUser"), Settings.ProxyUser);
        WriteSecret(reg, FtpSettingsKey, QStringLiteral("ProxyPassword"), Settings.ProxyPassword,
                    QStringLiteral("FTP proxy password"));
        reg.WriteInteger(QStringLiteral("ProxyType"), Settings.ProxyType);
        reg.WriteString(QStringLiteral("SocksHost"), Settings.SocksHost);
        reg.WriteInteger(QStringLiteral("SocksPort"), Settings.SocksPort);
        reg.WriteString(QStringLiteral("SocksUser"), Settings.SocksUser);
        WriteSecret(reg, FtpSettingsKey, QStringLiteral("SocksPassword"), Settings.SocksPassword,
                    QStringLiteral("SOCKS proxy password"));
        reg.WriteBool(QStringLiteral("SocksAuth"), Settings.SocksAuth);
        reg.WriteInteger(QStringLiteral("SocksType"), Settings.SocksType);
        reg.WriteString(QStringLiteral("ListFilter"), Settings.ListFilter);
        reg.WriteString(QStringLiteral("LocalBookmarks"), Settings.LocalBookmarks);
    }
    const QString connections = FtpSettingsKey + ConnectionsKey;
    if (!reg.OpenKey(connections, true))
        return reg.Save();
    // Starts with every stored site name; the loop takes out those still in the list, and what
    // remains belongs to deleted or renamed sites.
    QStringList stale;
    reg.GetKeyNames(stale);
    for (const TFtpSite& site : Settings.FtpSites) {
        // Ignores case, as the uniqueness test does, so after "Web" is renamed to "web" the old
        // spelling does not count as stale.
        stale.removeIf(
            [&](const QString& Name) { return Name.compare(site.Name, Qt::CaseInsensitive) == 0; });
        // Written afresh, so values the site no longer has do not survive.
        const QString siteKey = connections + u'\\' + site.Name;
        reg.DeleteKey(siteKey);
        if (reg.OpenKey(siteKey, true))
            WriteSite(reg, siteKey, site);
    }
    // Runs after the current sites are written. The secrets are dropped before the key, since a
    // password may be in the keyring, outside the key being deleted.
    for (const QString& name : stale) {
        ForgetSecrets(reg, connections + u'\\' + name);
        reg.DeleteKey(connections + u'\\' + name);
    }
    return reg.Save();
}

// Matches the exact spelling, unlike the uniqueness test, and returns -1 if there is none. It
// searches from the end, so the last of several equal names would win.
int FindFtpSite(const QString& Name, const TFtpSettings& Settings) {
    for (qsizetype i = Settings.FtpSites.size() - 1; i >= 0; --i)
        if (Settings.FtpSites[i].Name == Name)
            return int(i);
    return -1;
}

// Compares with the whole list except the site at OwnIndex, so a site being renamed can keep its
// name. Pass -1 for a site not yet in the list.
QString MakeUniqueSiteName(const QString& Label, int OwnIndex, const TFtpSettings& Settings) {
    return UniqueSiteNameAmong(Label, Settings.FtpSites, Settings.FtpSites.size(), OwnIndex);
}

// Sites "Web", "web" and "Web (1)" end as "Web", "web (1)" and "Web (1) (1)": the second takes the
// number first, and the third then clashes with it when case is ignored.
void MakeSiteNamesUnique(TFtpSettings& Settings) {
    // Each site is compared with those before it, so the first of two clashing names keeps it.
    for (qsizetype i = 0; i < Settings.FtpSites.size(); ++i)
        Settings.FtpSites[i].Name =
            UniqueSiteNameAmong(Settings.FtpSites[i].Name, Settings.FtpSites, i, -1);
}

// Data is reset first, so an unknown name yields defaults and nothing left over from an earlier
// site.
void GetFtpSiteData(const QString& Name, TFtpData& Data) {
    Data = TFtpData();
    const int index = FindFtpSite(Name, FtpSettings);
    if (index < 0)
        return;
    const TFtpSite& site = FtpSettings.FtpSites[index];
    Data.Host = site.Host;
    Data.Port = site.Port;
    Data.Username = site.Username;
    Data.Password = site.Password;
    Data.ServerType = site.ServerType;
    Data.InitialDir = site.InitialDir;
    Data.Passive = site.Passive;
    Data.KeyFile = site.KeyFile;
    Data.KeyPassPhrase = site.KeyPassPhrase;
    Data.Compression = site.Compression;
    Data.RememberedPassword = site.RememberedPassword;
    Data.CertSha256 = site.CertSha256;
}

// Kept in memory only: WriteSite does not store this field, and loading the sites again drops it.
// An unknown name is ignored.
void RememberSitePassword(const QString& Name, const QString& Password) {
    const int index = FindFtpSite(Name, FtpSettings);
    if (index >= 0)
        FtpSettings.FtpSites[index].RememberedPassword = Password;
}

// Changes the list in memory and leaves saving to the caller. Returns false when no site has that
// name.
bool RememberSiteCertificate(const QString& Name, const QString& Sha256,
                             const QByteArray& Certificate) {
    const int index = FindFtpSite(Name, FtpSettings);
    if (index < 0)
        return false;
    FtpSettings.FtpSites[index].CertSha256 = Sha256;
    FtpSettings.FtpSites[index].Certificate = Certificate;
    return true;
}

// Returns an empty function for an index outside the list, so test the result before calling it.
std::function<void(const QString& Sha256, const QByteArray& Certificate)>
SiteCertificatePinHandler(int SiteIndex) {
    if (SiteIndex < 0 || SiteIndex >= FtpSettings.FtpSites.size())
        return nullptr;
    const TFtpSite& site = FtpSettings.FtpSites[SiteIndex];
    // Captures copies because the reference into the list may no longer be valid when the handler
    // runs. Name finds the site again; host, port and type show whether it still means the same
    // server.
    return [Name = site.Name, Host = site.Host, Port = site.Port,
            Type = site.ServerType](const QString& Sha256, const QByteArray& Certificate) {
        // The site may have been edited or deleted while the question was open: a certificate
        // accepted for one server is never pinned to another.
        const int index = FindFtpSite(Name, FtpSettings);
        // A site renamed in the meantime is not found, so nothing is pinned to it.
        if (index < 0 || Sha256.isEmpty())
            return;
        const TFtpSite& now = FtpSettings.FtpSites[index];
        if (now.Host != Host || now.Port != Port || now.ServerType != Type)
            return;
        RememberSiteCertificate(Name, Sha256, Certificate);
        // Stored at once: the acceptance holds for the next run too, even one after a crash.
        // Never defaults over a list that was not read.
        if (FtpSettings.Loaded)
            SaveFtpSettings(FtpSettings, PortableMode);
    };
}

// Gathers what a login to the site needs, asking for a password only if none is known and there is
// no key file. Cancelled is set for a bad index or a refused password prompt, and the returned
// data is then empty. OnConnectedOnce is assigned only after a password was typed.
TFtpConnectionData GetSiteConnectionData(int SiteIndex, QWidget* Owner,
                                         std::function<void()>& OnConnectedOnce, bool& Cancelled,
                                         const TSitePrompts& Prompts) {
    Cancelled = false;
    if (SiteIndex < 0 || SiteIndex >= FtpSettings.FtpSites.size()) {
        Cancelled = true;
        return {};
    }
    // A copy: the prompts below run a modal loop in which the site list may change.
    const TFtpSite site = FtpSettings.FtpSites[SiteIndex];
    TFtpConnectionData data;
    data.Server = site.Host;
    data.ServerType = site.ServerType;
    // Checked again here because the list can change in memory after the load made its own check.
    data.Port = PortOrDefault(site.Port, DefaultPort(site.ServerType));
    data.Passive = site.Passive;
    data.Compression = site.Compression;
    data.Username = site.Username;
    data.CertSha256 = site.CertSha256;
    data.Certificate = site.Certificate;
    // The stored password comes first, then the one remembered from this run. With neither, a site
    // that has a key file goes on with an empty password instead of a prompt.
    if (!site.Password.isEmpty()) {
        data.Password = site.Password;
    } else if (!site.RememberedPassword.isEmpty()) {
        data.Password = site.RememberedPassword;
    } else if (site.KeyFile.isEmpty()) {
        QString typed;
        const bool accepted =
            Prompts.Password ? Prompts.Password(Owner, typed) : InputPassword(Owner, typed);
        if (!accepted) {
            Cancelled = true;
            return {};
        }
        data.Password = typed;
        // Bound to this worker: another prompt before this login succeeds cannot change what
        // this login remembers, nor for which site.
        OnConnectedOnce = [Name = site.Name, Password = typed] {
            // An empty password is not remembered, so the next connection asks again.
            if (!Name.isEmpty() && !Password.isEmpty())
                RememberSitePassword(Name, Password);
        };
    }
    data.KeyFile = site.KeyFile;
    // Giving up the passphrase prompt does not set Cancelled; the login data is still returned,
    // with the passphrase known so far.
    data.KeyPassPhrase = GetKeyPassphrase(site.KeyFile, site.KeyPassPhrase, Prompts.Passphrase);
    return data;
}

// Tries the stored passphrase, then the cached one, then asks until one fits or the user gives up.
// With no key file, or one that does not exist, the stored passphrase is returned untested.
QString GetKeyPassphrase(const QString& KeyFile, const QString& StoredPassphrase,
                         const TKeyPassphrasePrompt& Prompt) {
    QString result = StoredPassphrase;
    if (KeyFile.isEmpty() || !QFileInfo::exists(KeyFile))
        return result;
    TKeyProbe probe = ProbeKeyFile(KeyFile, StoredPassphrase);
    auto& cache = KeyPassphraseCache();
    // The cache is consulted only after the stored passphrase has failed, so a stored one that
    // works takes precedence. A cached one is tested as well, because the key file may have
    // changed since.
    if (probe == TKeyProbe::WrongPassphrase) {
        const auto cached = cache.constFind(KeyFile);
        if (cached != cache.constEnd()) {
            result = *cached;
            probe = ProbeKeyFile(KeyFile, result);
        }
    }
    // Stays false for the first prompt even if a stored or cached passphrase failed, since the
    // user has not typed a wrong one yet.
    bool afterWrong = false;
    while (probe == TKeyProbe::WrongPassphrase) {
        QString typed;
        const bool accepted = Prompt ? Prompt(KeyFile, afterWrong, typed)
                                     : AskKeyPassphrase(KeyFile, afterWrong, typed);
        // Leaves result at the stored or cached passphrase; rejected input is not returned.
        if (!accepted)
            break;
        probe = ProbeKeyFile(KeyFile, typed);
        if (probe == TKeyProbe::WrongPassphrase) {
            afterWrong = true;
            // Skips the cache, so a passphrase just found wrong is not kept.
            continue;
        }
        cache.insert(KeyFile, typed);
        result = typed;
    }
    return result;
}

// After this, a key whose stored passphrase does not fit leads to a prompt again.
void ClearKeyPassphraseCache() {
    KeyPassphraseCache().clear();
}

// Picks one of the two stored proxy sets: UseProxy 1 takes the FTP proxy, 2 the SOCKS proxy, and
// any other value leaves the proxy fields at their defaults. The list filter is copied in every
// case.
TFtpConnectionSettings FtpConnectionSettings(const TFtpSettings& Settings) {
    TFtpConnectionSettings result;
    if (Settings.UseProxy == 1) {
        result.ProxyServer = Settings.ProxyHost;
        result.ProxyPort = Settings.ProxyPort;
        result.ProxyUsername = Settings.ProxyUser;
        result.ProxyPassword = Settings.ProxyPassword;
        result.ProxyType = Settings.ProxyType;
        // The authentication switch exists only for SOCKS, so it is off here even though a proxy
        // user and password are passed along.
        result.ProxyAuth = false;
    } else if (Settings.UseProxy == 2) {
        result.ProxyServer = Settings.SocksHost;
        result.ProxyPort = Settings.SocksPort;
        result.ProxyUsername = Settings.SocksUser;
        result.ProxyPassword = Settings.SocksPassword;
        result.ProxyType = Settings.SocksType;
        result.ProxyAuth = Settings.SocksAuth;
    }
    result.ListFilter = Settings.ListFilter;
    return result;
}
