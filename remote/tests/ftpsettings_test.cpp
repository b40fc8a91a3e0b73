/*
 * Checks how FTP settings and sites are stored, loaded and turned into connection data. The
 * fixture points both stores at a temporary folder, so SaveFtpSettings, LoadFtpSettings and direct
 * TRegistryAPI access meet in files the test owns; many tests plant or inspect raw values on one
 * side and use the load or save call on the other. Later tests pass sites to GetSiteConnectionData
 * and run the callbacks through which a login or an accepted certificate writes back to the global
 * FtpSettings. That global and the passphrase cache outlive a single test, so both are reset
 * around each one.
 */
#include "remote/ftpconnections.h"
#include "remote/ftpsettings.h"

#include "remote/tests/support/keyfiles.h"

#include "foundation/registryapi.h"
#include "foundation/stringsu.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Decodes UTF-8, which the literals with "ü" need.
QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// A temporary per-user store and settings file, the program's site list empty, no passphrase
// remembered.
class FtpSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        // The old paths are kept before they are replaced, since TearDown has nothing else to
        // restore them from.
        FOldRegistry = RegistryFileName;
        FOldFolder = SettingsFileFolder;
        RegistryFileName = FRoot.filePath(QStringLiteral("registry.dat"));
        SettingsFileFolder = FRoot.path() + u'/';
        FtpSettings = TFtpSettings();
        ClearKeyPassphraseCache();
    }
    // Runs before FRoot is destroyed and its folder removed, so the global paths no longer point
    // there by then.
    void TearDown() override {
        RegistryFileName = FOldRegistry;
        SettingsFileFolder = FOldFolder;
        FtpSettings = TFtpSettings();
        ClearKeyPassphraseCache();
    }

    // The server type stays at its default; tests that need another type or port set it
    // afterwards.
    static TFtpSite Site(const char* Name, const char* Host) {
        TFtpSite site;
        site.Name = S(Name);
        site.Host = S(Host);
        site.Port = 21;
        return site;
    }

    // Keeps the order of the list, so a comparison checks the sorting or renaming as well.
    static QStringList SiteNames(const TFtpSettings& Settings) {
        QStringList names;
        for (const TFtpSite& site : Settings.FtpSites)
            names << site.Name;
        return names;
    }

    // Looks at the stored keys directly, without LoadFtpSettings. UseFile chooses the store: false
    // the registry file, true the settings file. A key that can't be opened gives an empty list,
    // and sorting makes the result independent of the order in the store.
    static QStringList StoredSiteKeys(bool UseFile, const QString& Key = FtpSettingsKey) {
        TRegistryAPI reg(UseFile);
        QStringList names;
        if (reg.OpenKey(Key + QStringLiteral("\\Connections"), false))
            reg.GetKeyNames(names);
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    QTemporaryDir FRoot;
    QString FOldRegistry;
    QString FOldFolder;
};

// Every field away from its default, with texts the store must keep exactly: blanks at both
// ends, "=", ";", "[", "%", and a password whose scramble starts and ends with a blank.
TFtpSettings EveryField() {
    TFtpSettings s;
    s.AsciiExts = S("PHP,TPL");
    s.OverwritePrompt = false;
    s.SafeOverwrite = false;
    // Selects the SOCKS proxy, yet the fields of both proxies are filled, so one test can switch
    // UseProxy and see which set is taken.
    s.UseProxy = 2;
    s.ProxyHost = S("proxy.example");
    s.ProxyPort = 3128;
    s.ProxyUser = S("pu");
    s.ProxyPassword = S("/proxy pass/");
    s.ProxyType = proxSite;
    s.SocksHost = S("socks.example");
    s.SocksPort = 1081;
    s.SocksUser = S("su");
    s.SocksPassword = S("s;o=c[k%s");
    s.SocksAuth = true;
    s.SocksType = proxSocks5;
    s.ListFilter = S("-a");
    s.LocalBookmarks = S("/home/a|/srv/b c");
    TFtpSite site;
    // The name becomes part of a key path, and the store file puts key paths in brackets. Brackets
    // and a non-ASCII letter inside the name therefore test that such a line is read back whole.
    site.Name = S("My Site [prod] ü");
    site.Host = S("ftp.example.org");
    site.Port = 2121;
    site.Username = S(" user name ");
    site.Password = S("/p=ss;w%rd/");
    site.ServerType = fstFTPSExplicit;
    site.Passive = true;
    site.InitialDir = S("/www/html");
    site.RemDir = true;
    site.KeyFile = S("/home/u/.ssh/id_ed25519");
    site.KeyPassPhrase = S("key phrase ü");
    site.Compression = true;
    site.RemoteBookmarks = S("/www|/logs");
    site.CertSha256 = S("AB:CD:EF");
    s.FtpSites << site;
    // Sets only a few fields, so values of the first site that leaked into the next one while
    // loading would show.
    TFtpSite second;
    second.Name = S("Second");
    second.Host = S("sftp.example.org");
    second.Port = 22;
    second.ServerType = fstSFTP;
    s.FtpSites << second;
    return s;
}

} // namespace

TEST_F(FtpSettingsTest, EveryFieldSurvivesSaveAndLoadInBothStores) {
    // A store file someone left readable to others is not kept so once it holds passwords.
    for (const QString& name : {RegistryFileName, SettingsFilePath()}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A key that does not belong to these settings. The end of the test reads A back to show
        // that saving merges into an existing store.
        file.write("[HKEY_CURRENT_USER\\Software\\Other]\nA=1\n");
        file.close();
        // Sets the mode outright, so the umask can't make the starting point stricter than 0644.
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0644), 0);
    }
    for (const bool useFile : {false, true}) {
        TFtpSettings saved = EveryField();
        // Remembered passwords live in memory only.
        saved.FtpSites[0].RememberedPassword = S("typed this run");
        // Saving takes the settings by reference and may rename sites in them. These names are
        // already unique and storable, so the check below expects no change.
        ASSERT_TRUE(SaveFtpSettings(saved, useFile));
        EXPECT_EQ(saved.FtpSites[0].Name, S("My Site [prod] ü")) << useFile;

        TFtpSettings loaded;
        LoadFtpSettings(loaded, useFile);
        // Built anew instead of compared with saved, so an alteration made while saving can't hide
        // itself. Loaded is set by hand because loading turns it on.
        TFtpSettings want = EveryField();
        want.Loaded = true;
        EXPECT_TRUE(loaded == want) << "store " << useFile;
        // Repeats the comparison site by site to name the one that differs. Both sizes bound the
        // loop, so a short list does not lead to an index past its end.
        for (qsizetype i = 0; i < want.FtpSites.size() && i < loaded.FtpSites.size(); ++i)
            EXPECT_TRUE(loaded.FtpSites[i] == want.FtpSites[i])
                << useFile << " " << loaded.FtpSites[i].Name.toStdString();

        // Passwords are stored scrambled, in the value order of the layout.
        TRegistryAPI reg(useFile);
        ASSERT_TRUE(reg.OpenKey(FtpSettingsKey + S("\\Connections\\My Site [prod] ü"), false));
        EXPECT_EQ(reg.ReadString(S("Password")), ScrambleText(S("/p=ss;w%rd/")));
        QStringList values;
        reg.GetValueNames(values);
        // Compares names and their order in one string. EveryField sets no Certificate, and no
        // value for it is expected here.
        EXPECT_EQ(values.join(u',').toStdString(),
                  "Host,Port,Username,Password,ServerType,Passive,InitialDir,RememberDir,KeyFile,"
                  "KeyPassPhrase,Compression,RemoteBookmarks,CertSha256");
        ASSERT_TRUE(reg.OpenKey(FtpSettingsKey, false));
        values.clear();
        reg.GetValueNames(values);
        EXPECT_EQ(values.join(u',').toStdString(),
                  "Ascii,OverwritePrompt,SafeOverwrite,UseProxy,ProxyHost,ProxyPort,ProxyUser,"
                  "ProxyPassword,ProxyType,SocksHost,SocksPort,SocksUser,SocksPassword,SocksAuth,"
                  "SocksType,ListFilter,LocalBookmarks");
    }
    // The store holds passwords: readable by its owner only, and no password in clear text.
    for (const QString& name : {RegistryFileName, SettingsFilePath()}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &info), 0) << name.toStdString();
        // The mask keeps the permission bits and drops the file type. The files began as 0644, so
        // 0600 shows that saving tightened them.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name.toStdString();
    }
    // What else the store held is kept.
    TRegistryAPI other;
    // This is the key planted above under HKEY_CURRENT_USER; that root is implied when a key is
    // opened.
    ASSERT_TRUE(other.OpenKey(S("\\Software\\Other"), false));
    EXPECT_EQ(other.ReadInteger(S("A")), 1);
    QFile file(RegistryFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("p=ss;w%rd"));
    EXPECT_FALSE(bytes.contains("typed this run"));
    // Searched without its last letter "ü", so the result does not hang on how the file encodes
    // non-ASCII text.
    EXPECT_FALSE(bytes.contains("key phrase"));
}

// No file type is converted as text unless the person lists it; the long list earlier versions
// wrote back as their default reads as that default, while a list of the person's stays.
TEST_F(FtpSettingsTest, TextTypesAreNoneUnlessThePersonListsThem) {
    struct Row {
        const char* Stored; // nullptr: nothing stored
        const char* Loaded;
    };
    const char* const former =
        "ASP,CFM,CGI,CSS,HTM,HTML,INC,INI,JS,JSP,PHP,PL,TXT,VBS,WML,XML,XSL,XSLT";
    // The former list without its last four entries. It must stay as it is: only the complete
    // former list stands for the default.
    const char* const shorter = "ASP,CFM,CGI,CSS,HTM,HTML,INC,INI,JS,JSP,PHP,PL,TXT,VBS";
    const Row rows[] = {
        {nullptr, ""},
        {former, ""},
        {"PHP,TXT", "PHP,TXT"},
        {shorter, shorter},
    };
    for (const Row& row : rows) {
        // Each row starts without a store, otherwise the row that stores nothing could read what
        // another one left.
        QFile::remove(RegistryFileName);
        if (row.Stored) {
            TRegistryAPI reg;
            ASSERT_TRUE(reg.OpenKey(FtpSettingsKey, true));
            reg.WriteString(S("Ascii"), S(row.Stored));
            // LoadFtpSettings is not given this object, so the value has to reach the file before
            // the load.
            ASSERT_TRUE(reg.Save());
        }
        TFtpSettings loaded;
        LoadFtpSettings(loaded, false);
        EXPECT_EQ(loaded.AsciiExts, S(row.Loaded)) << (row.Stored ? row.Stored : "nothing");
    }
}

TEST_F(FtpSettingsTest, TheOlderKeyIsReadUntilTheFirstSaveAndNeverWritten) {
    const QString legacy = LegacyFtpSettingsKey;
    {
        TRegistryAPI reg;
        ASSERT_TRUE(reg.OpenKey(legacy, true));
        reg.WriteString(S("Ascii"), S("PHP"));
        reg.WriteInteger(S("SocksPort"), 1085);
        reg.WriteBool(S("Passive"), true);
        // Written out of order; loading is expected to return A, b, c.
        for (const char* name : {"b", "A", "c"}) {
            ASSERT_TRUE(reg.OpenKey(legacy + S("\\Connections\\") + S(name), true));
            reg.WriteString(S("Host"), S(name) + S(".example"));
            reg.WriteString(S("Password"), ScrambleText(S("pw-") + S(name)));
        }
        // One site with a "Passive" of its own.
        ASSERT_TRUE(reg.OpenKey(legacy + S("\\Connections\\c"), false));
        reg.WriteBool(S("Passive"), false);
        ASSERT_TRUE(reg.Save());
    }
    TFtpSettings loaded;
    LoadFtpSettings(loaded, false);
    EXPECT_EQ(loaded.AsciiExts, S("PHP"));
    EXPECT_EQ(loaded.SocksPort, 1085);
    // Nothing was stored for the list filter, so this is its default.
    EXPECT_EQ(loaded.ListFilter, S("-al"));
    ASSERT_EQ(SiteNames(loaded), (QStringList{S("A"), S("b"), S("c")}));
    EXPECT_EQ(loaded.FtpSites[0].Password, S("pw-A"));
    // The older global "Passive" is the default of sites without their own.
    EXPECT_TRUE(loaded.FtpSites[0].Passive);
    EXPECT_TRUE(loaded.FtpSites[1].Passive);
    EXPECT_FALSE(loaded.FtpSites[2].Passive);
    // No port stored: the type's default.
    EXPECT_EQ(loaded.FtpSites[0].Port, 21);

    // Removes b. The save that follows is the first under the new key: it should write A and c
    // there and leave all three sites under the older key.
    loaded.FtpSites.removeAt(1);
    ASSERT_TRUE(SaveFtpSettings(loaded, false));
    EXPECT_EQ(StoredSiteKeys(false), (QStringList{S("A"), S("c")}));
    EXPECT_EQ(StoredSiteKeys(false, legacy), (QStringList{S("A"), S("b"), S("c")}));
    TRegistryAPI reg;
    ASSERT_TRUE(reg.OpenKey(legacy + S("\\Connections\\A"), false));
    QStringList values;
    reg.GetValueNames(values);
    // Still just the two values planted above: saving added none of the newer site values to the
    // older key.
    EXPECT_EQ(values, (QStringList{S("Host"), S("Password")}));
    ASSERT_TRUE(reg.OpenKey(FtpSettingsKey, false));
    // "Passive" is read, never written.
    EXPECT_FALSE(reg.ValueExists(S("Passive")));

    // From now on the new key is read; a change to the older one is not seen.
    {
        TRegistryAPI older;
        ASSERT_TRUE(older.OpenKey(legacy, false));
        older.WriteString(S("Ascii"), S("CHANGED"));
        ASSERT_TRUE(older.Save());
    }
    TFtpSettings again;
    LoadFtpSettings(again, false);
    // The older key now says CHANGED, so PHP can only have come from the new key.
    EXPECT_EQ(again.AsciiExts, S("PHP"));
    EXPECT_EQ(SiteNames(again), (QStringList{S("A"), S("c")}));
}

TEST_F(FtpSettingsTest, SitesWhoseNamesDifferOnlyInCaseNeverOverwriteEachOther) {
    for (const bool useFile : {false, true}) {
        TFtpSettings settings;
        // Keys are caseless and a backslash separates them, hence the new names. "web" collides
        // with "Web" and becomes "web (1)"; "a|b" becomes "a_b", which pushes the real "a_b" to
        // "a_b (1)"; "x\y" becomes "x_y".
        settings.FtpSites << Site("Web", "one.example") << Site("web", "two.example")
                          << Site("a|b", "three.example") << Site("a_b", "four.example")
                          << Site("x\\y", "five.example");
        ASSERT_TRUE(SaveFtpSettings(settings, useFile));
        // The first keeps its name; the list in memory shows what the store holds.
        const QStringList want = {S("Web"), S("web (1)"), S("a_b"), S("a_b (1)"), S("x_y")};
        EXPECT_EQ(SiteNames(settings), want) << useFile;

        TFtpSettings loaded;
        LoadFtpSettings(loaded, useFile);
        ASSERT_EQ(loaded.FtpSites.size(), 5) << useFile;
        QStringList hosts;
        // Pairs each name with its host, to show that no site took over the data of another.
        for (const TFtpSite& site : loaded.FtpSites)
            hosts << site.Name + S("=") + site.Host;
        // A plain sort goes by character code: "Web" comes before the lower-case names, and "a_b
        // (1)=" before "a_b=" because a blank is lower than "=".
        hosts.sort();
        EXPECT_EQ(hosts.join(u',').toStdString(),
                  "Web=one.example,a_b (1)=four.example,a_b=three.example,web (1)=two.example,"
                  "x_y=five.example")
            << useFile;
        // Saving what was loaded changes nothing.
        ASSERT_TRUE(SaveFtpSettings(loaded, useFile));
        TFtpSettings reloaded;
        LoadFtpSettings(reloaded, useFile);
        EXPECT_TRUE(reloaded == loaded) << useFile;
    }
}

TEST_F(FtpSettingsTest, SitesAreWrittenAfreshAndRemovedOnesDeleted) {
    for (const bool useFile : {false, true}) {
        TFtpSettings settings;
        settings.FtpSites << Site("one", "1.example") << Site("two", "2.example")
                          << Site("three", "3.example");
        settings.FtpSites[1].KeyFile = S("/k");
        ASSERT_TRUE(SaveFtpSettings(settings, useFile));
        {
            TRegistryAPI reg(useFile);
            ASSERT_TRUE(reg.OpenKey(FtpSettingsKey + S("\\Connections\\two"), false));
            // Planted between two saves, inside the key of a site that stays. The second save
            // should drop it, while a foreign key outside these settings is kept, as the first
            // test shows.
            reg.WriteString(S("Foreign"), S("left by someone"));
            ASSERT_TRUE(reg.Save());
        }
        settings.FtpSites.removeAt(2);
        settings.FtpSites[1].KeyFile.clear();
        ASSERT_TRUE(SaveFtpSettings(settings, useFile));
        EXPECT_EQ(StoredSiteKeys(useFile), (QStringList{S("one"), S("two")})) << useFile;
        TRegistryAPI reg(useFile);
        ASSERT_TRUE(reg.OpenKey(FtpSettingsKey + S("\\Connections\\two"), false));
        // Foreign and KeyFile read as empty because the site's key is written afresh; merging into
        // the old key would have left both values behind.
        EXPECT_TRUE(reg.ReadString(S("Foreign")).isEmpty()) << useFile;
        EXPECT_TRUE(reg.ReadString(S("KeyFile")).isEmpty()) << useFile;
        EXPECT_EQ(reg.ReadString(S("Host")), S("2.example"));
    }
}

TEST_F(FtpSettingsTest, DamagedStoredNumbersReadAsDefaults) {
    struct Row {
        int ServerType, Port, ProxyType, SocksType, ProxyPort;
        TFtpServerType WantType;
        int WantPort;
        TFtpProxyType WantProxy, WantSocks;
        int WantProxyPort;
    };
    // A port outside 1 to 65535 gives way to a default. For a site it depends on the type: 21 for
    // FTP, 22 for SFTP, 990 for implicit FTPS; for the proxy it is 8000. The ends 1 and 65535 are
    // kept. An unusable server type reads as fstFTP, a proxy type as proxUserPass and a SOCKS type
    // as proxSocks4. Numbers good for one field may be unusable in another: 1 is a proxy type but
    // no SOCKS type.
    const Row rows[] = {
        {9, 0, 42, 3, 0, fstFTP, 21, proxUserPass, proxSocks4, 8000},
        {-1, 70000, 0, -5, -1, fstFTP, 21, proxUserPass, proxSocks4, 8000},
        {1, 0, 5, 7, 80, fstSFTP, 22, proxTransparent, proxSocks5, 80},
        {2, 0, 1, 6, 65535, fstFTPSImplicit, 990, proxUserSite, proxSocks4, 65535},
        {3, 2121, 6, 1, 1, fstFTPSExplicit, 2121, proxUserPass, proxSocks4, 1},
    };
    for (const Row& row : rows) {
        {
            // The store is not cleared between rows. Each row overwrites the same five values, and
            // the single site "s" is used again.
            TRegistryAPI reg;
            ASSERT_TRUE(reg.OpenKey(FtpSettingsKey, true));
            reg.WriteInteger(S("ProxyType"), row.ProxyType);
            reg.WriteInteger(S("SocksType"), row.SocksType);
            reg.WriteInteger(S("ProxyPort"), row.ProxyPort);
            ASSERT_TRUE(reg.OpenKey(FtpSettingsKey + S("\\Connections\\s"), true));
            reg.WriteInteger(S("ServerType"), row.ServerType);
            reg.WriteInteger(S("Port"), row.Port);
            ASSERT_TRUE(reg.Save());
        }
        TFtpSettings loaded;
        LoadFtpSettings(loaded, false);
        // Stops here if the site is missing, because the lines below index the list.
        ASSERT_EQ(loaded.FtpSites.size(), 1);
        EXPECT_EQ(loaded.FtpSites[0].ServerType, row.WantType) << row.ServerType;
        EXPECT_EQ(loaded.FtpSites[0].Port, row.WantPort) << row.Port;
        EXPECT_EQ(loaded.ProxyType, row.WantProxy) << row.ProxyType;
        EXPECT_EQ(loaded.SocksType, row.WantSocks) << row.SocksType;
        EXPECT_EQ(loaded.ProxyPort, row.WantProxyPort) << row.ProxyPort;
    }
}

TEST_F(FtpSettingsTest, UniqueNamesAndLookUp) {
    TFtpSettings settings;
    // Indexes 0 to 4. "Untitled x" does not occupy "Untitled", and the two "Dup" entries serve the
    // look-up below.
    settings.FtpSites << Site("Web", "a") << Site("Web (1)", "b") << Site("Untitled x", "c")
                      << Site("Dup", "d") << Site("Dup", "e");
    struct Row {
        const char* Label;
        int OwnIndex;
        const char* Want;
    };
    // OwnIndex -1 stands for a site not yet in the list. "Web" then finds "Web" and "Web (1)"
    // taken and becomes "Web (2)". With index 1 its own entry "Web (1)" does not count, so that
    // name is free. A number already in the label is not raised but followed by another, as "WEB
    // (1) (1)" shows.
    const Row rows[] = {
        {"", -1, "Untitled"},
        {"   ", -1, "Untitled"},
        {"a\\b", -1, "a_b"},
        {"a|b\\c", -1, "a_b_c"},
        {"line\nbreak", -1, "line_break"},
        {"Web", -1, "Web (2)"},
        // Letter case does not make a name another: the store's keys are caseless.
        {"web", -1, "web (2)"},
        {"WEB (1)", -1, "WEB (1) (1)"},
        // A site keeps its own name while it is edited.
        {"Web", 0, "Web"},
        {"web", 0, "web"},
        {"Web (1)", 1, "Web (1)"},
        {"Web", 1, "Web (1)"},
        {"Other", -1, "Other"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MakeUniqueSiteName(S(row.Label), row.OwnIndex, settings).toStdString(), row.Want)
            << row.Label << " " << row.OwnIndex;

    // Unlike the naming above, the look-up minds letter case. Of two equal names it returns the
    // last, here 4 and not 3, and -1 when nothing matches.
    EXPECT_EQ(FindFtpSite(S("Web"), settings), 0);
    EXPECT_EQ(FindFtpSite(S("web"), settings), -1);
    EXPECT_EQ(FindFtpSite(S("Dup"), settings), 4);
    EXPECT_EQ(FindFtpSite(S("Web"), TFtpSettings()), -1);
}

TEST_F(FtpSettingsTest, ProxyOptionsHandedToAWorker) {
    TFtpSettings s = EveryField();
    // Both proxies have data here, so the empty server and port below show that the choice 0
    // suppresses them.
    s.UseProxy = 0;
    TFtpConnectionSettings c = FtpConnectionSettings(s);
    EXPECT_EQ(c.ProxyType, proxNone);
    EXPECT_TRUE(c.ProxyServer.isEmpty());
    EXPECT_EQ(c.ProxyPort, 0);
    EXPECT_FALSE(c.ProxyAuth);
    EXPECT_EQ(c.ListFilter, S("-a"));

    s.UseProxy = 1;
    c = FtpConnectionSettings(s);
    EXPECT_EQ(c.ProxyServer, S("proxy.example"));
    EXPECT_EQ(c.ProxyPort, 3128);
    EXPECT_EQ(c.ProxyUsername, S("pu"));
    EXPECT_EQ(c.ProxyPassword, S("/proxy pass/"));
    EXPECT_EQ(c.ProxyType, proxSite);
    // False although a user name and password are passed along; for the SOCKS proxy the flag
    // follows SocksAuth.
    EXPECT_FALSE(c.ProxyAuth);

    s.UseProxy = 2;
    c = FtpConnectionSettings(s);
    EXPECT_EQ(c.ProxyServer, S("socks.example"));
    EXPECT_EQ(c.ProxyPort, 1081);
    EXPECT_EQ(c.ProxyUsername, S("su"));
    EXPECT_EQ(c.ProxyPassword, S("s;o=c[k%s"));
    EXPECT_EQ(c.ProxyType, proxSocks5);
    EXPECT_TRUE(c.ProxyAuth);

    // A value other than 0, 1 and 2 is treated like 0, as no proxy.
    s.UseProxy = 7;
    c = FtpConnectionSettings(s);
    EXPECT_EQ(c.ProxyType, proxNone);
    EXPECT_TRUE(c.ProxyServer.isEmpty());
}

TEST_F(FtpSettingsTest, ATypedPasswordIsRememberedOnlyAfterThatWorkersLogin) {
    // Four ways to a login: "saved" has a stored password, "alpha" and "beta" have to ask, and
    // "keyed" relies on a key file.
    FtpSettings.FtpSites << Site("saved", "s.example") << Site("alpha", "a.example")
                         << Site("beta", "b.example") << Site("keyed", "k.example");
    FtpSettings.FtpSites[0].Password = S("stored");
    // With port 0 the default of the site's type is used, so alpha is expected to connect to 22.
    FtpSettings.FtpSites[1].Port = 0;
    FtpSettings.FtpSites[1].ServerType = fstSFTP;
    FtpSettings.FtpSites[3].KeyFile = FRoot.filePath(QStringLiteral("missing-key"));
    FtpSettings.FtpSites[3].KeyPassPhrase = S("kp");
    QStringList typedAnswers;
    int prompts = 0;
    TSitePrompts prompts_;
    // Stands in for the password dialog. It counts each call, so prompts also proves when no
    // question was asked, and it answers as cancelled once the typed answers run out.
    prompts_.Password = [&](QWidget*, QString& Password) {
        ++prompts;
        if (typedAnswers.isEmpty())
            return false;
        Password = typedAnswers.takeFirst();
        return true;
    };

    // Starts as true, so the check after the call shows that the call itself cleared it.
    bool cancelled = true;
    std::function<void()> worker1, worker2;
    TFtpConnectionData data = GetSiteConnectionData(0, nullptr, worker1, cancelled, prompts_);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(data.Password, S("stored"));
    EXPECT_EQ(data.Server, S("s.example"));
    EXPECT_EQ(prompts, 0);
    // The password came from the settings, so there is nothing to remember and no callback is
    // handed out.
    EXPECT_FALSE(worker1);

    // Two prompts before either login: each worker remembers its own site's password.
    typedAnswers = {S("alpha-pw"), S("beta-pw")};
    data = GetSiteConnectionData(1, nullptr, worker1, cancelled, prompts_);
    EXPECT_EQ(data.Password, S("alpha-pw"));
    EXPECT_EQ(data.Port, 22);
    const TFtpConnectionData beta = GetSiteConnectionData(2, nullptr, worker2, cancelled, prompts_);
    EXPECT_EQ(beta.Password, S("beta-pw"));
    EXPECT_EQ(prompts, 2);
    ASSERT_TRUE(worker1);
    ASSERT_TRUE(worker2);
    // Plays the successful login of worker 1. A typed password reaches the site only through this
    // call, not when it is typed.
    worker1();
    EXPECT_EQ(FtpSettings.FtpSites[1].RememberedPassword, S("alpha-pw"));
    // Worker 2's login failed: nothing is remembered for beta.
    EXPECT_TRUE(FtpSettings.FtpSites[2].RememberedPassword.isEmpty());

    // The next connection to alpha uses the remembered password without a prompt.
    std::function<void()> worker3;
    data = GetSiteConnectionData(1, nullptr, worker3, cancelled, prompts_);
    EXPECT_EQ(data.Password, S("alpha-pw"));
    EXPECT_EQ(prompts, 2);
    EXPECT_FALSE(worker3);

    // A cancelled prompt: the caller abandons the connection.
    data = GetSiteConnectionData(2, nullptr, worker3, cancelled, prompts_);
    // No typed answers are left, so the prompt returned false.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(prompts, 3);
    EXPECT_FALSE(worker3);

    // A key file and no password: public-key login, no prompt.
    data = GetSiteConnectionData(3, nullptr, worker3, cancelled, prompts_);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(data.Password.isEmpty());
    // The key file does not exist, and the stored passphrase is passed on without a question.
    EXPECT_EQ(data.KeyPassPhrase, S("kp"));
    EXPECT_EQ(prompts, 3);

    // Index 4 is one past the last site; such an index is reported as cancelled.
    data = GetSiteConnectionData(4, nullptr, worker3, cancelled, prompts_);
    EXPECT_TRUE(cancelled);

    // The site data copy.
    TFtpData site;
    // Old content in the target must not survive: a known name replaces it, and an unknown one,
    // such as "ALPHA" in the wrong case, leaves the host empty.
    site.Host = S("stale");
    GetFtpSiteData(S("alpha"), site);
    EXPECT_EQ(site.Host, S("a.example"));
    EXPECT_EQ(site.RememberedPassword, S("alpha-pw"));
    GetFtpSiteData(S("ALPHA"), site);
    EXPECT_TRUE(site.Host.isEmpty());
    // No site has this name; the call has to cope with that.
    RememberSitePassword(S("nobody"), S("x"));

    // A certificate accepted while connecting goes with the site's login data from then on.
    EXPECT_TRUE(RememberSiteCertificate(S("beta"), S("12:34")));
    EXPECT_FALSE(RememberSiteCertificate(S("nobody"), S("12:34")));
    // Beta's login callback was never run, so nothing is remembered for it and the prompt needs an
    // answer again.
    typedAnswers = {S("b2")};
    data = GetSiteConnectionData(2, nullptr, worker3, cancelled, prompts_);
    EXPECT_EQ(data.CertSha256, S("12:34"));
}

// A certificate accepted on a worker connected to a site is pinned to that site and stored at
// once; a site edited to name another server or deleted meanwhile gets no pin; a worker moved on
// to Quick Connect pins nothing to the site it served before.
TEST_F(FtpSettingsTest, AnAcceptedCertificateIsPinnedToItsSiteAndStored) {
    // Meanwhile is run between connecting and accepting the certificate; Pinned tells whether the
    // pin should still reach the site.
    struct TCase {
        const char* Name;
        std::function<void()> Meanwhile;
        bool Pinned;
    };
    const std::vector<TCase> cases = {
        {"kept", [] {}, true},
        {"host edited", [] { FtpSettings.FtpSites[0].Host = S("other.example"); }, false},
        {"port edited", [] { FtpSettings.FtpSites[0].Port = 2222; }, false},
        {"deleted", [] { FtpSettings.FtpSites.removeFirst(); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FtpSettings = TFtpSettings();
        FtpSettings.Loaded = true;
        TFtpSite site;
        site.Name = S("tls");
        site.Host = S("ftp.example.org");
        site.Port = 990;
        site.Password = S("pw");
        site.ServerType = fstFTPSImplicit;
        FtpSettings.FtpSites << site;
        // Stored before the worker connects, so the file holds the unpinned site and a later save
        // can be told from none.
        ASSERT_TRUE(SaveFtpSettings(FtpSettings, false));
        TFtpThread worker;
        bool cancelled = false;
        GetSiteConnectionData(0, nullptr, worker, cancelled);
        ASSERT_FALSE(cancelled);
        // Connecting to a site gives the worker this callback. It is checked first because the
        // test calls it below.
        ASSERT_TRUE(worker.OnCertificatePinned);
        c.Meanwhile();
        // The certificate itself is kept with its pin, in the settings file too.
        worker.OnCertificatePinned(S("AA:BB"), QByteArray::fromHex("3082010a00ff"));
        // The index is -1 in the "deleted" case, where just the stored copy can be checked.
        const int index = FindFtpSite(S("tls"), FtpSettings);
        if (index >= 0) {
            EXPECT_EQ(FtpSettings.FtpSites[index].CertSha256, c.Pinned ? S("AA:BB") : QString());
        }
        TFtpSettings stored;
        LoadFtpSettings(stored, false);
        // One site even in the "deleted" case: Meanwhile changes only the list in memory, and a
        // refused pin must not save that list.
        ASSERT_EQ(stored.FtpSites.size(), 1);
        EXPECT_EQ(stored.FtpSites[0].CertSha256, c.Pinned ? S("AA:BB") : QString());
        EXPECT_EQ(stored.FtpSites[0].Certificate,
                  c.Pinned ? QByteArray::fromHex("3082010a00ff") : QByteArray());
    }
    // Second part: the worker first gets a callback from a site, then takes over the connection of
    // another worker that never served one. Its callback has to be gone afterwards, or a later
    // certificate would be pinned to the old site.
    TFtpSite site;
    site.Name = S("tls");
    site.Host = S("ftp.example.org");
    site.Password = S("pw");
    FtpSettings.FtpSites = {site};
    TFtpThread worker;
    bool cancelled = false;
    GetSiteConnectionData(0, nullptr, worker, cancelled);
    ASSERT_TRUE(worker.OnCertificatePinned);
    TFtpThread other;
    ConnectLikeThread(worker, other);
    EXPECT_FALSE(worker.OnCertificatePinned);
    FtpSettings = TFtpSettings();
}

TEST_F(FtpSettingsTest, KeyPassphrasesAreAskedUntilTheKeyOpens) {
    TTestKeys keys;
    // The keys are made with ssh-keygen, so without that tool the test is skipped and not failed.
    if (!keys.Made())
        GTEST_SKIP() << "ssh-keygen is not available";
    const QString right = S(TTestKeys::Passphrase);
    // Answers are used up from the front; AfterWrong gains one entry for each prompt, so its
    // length is also the number of questions asked.
    struct TAsk {
        QStringList Answers; // an empty string in the list cancels
        QList<bool> AfterWrong;
    } ask;
    const TKeyPassphrasePrompt prompt = [&](const QString&, bool AfterWrong, QString& Typed) {
        ask.AfterWrong << AfterWrong;
        if (ask.Answers.isEmpty())
            return false;
        Typed = ask.Answers.takeFirst();
        return !Typed.isEmpty();
    };
    struct Row {
        const char* What;
        QString Key;
        QString Stored;
        QStringList Answers;
        QString Want;
        QList<bool> WantAsked;
    };
    // A file that can be read but holds no key. No question should follow, and the stored
    // passphrase comes back unchanged.
    const QString notes = FRoot.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no key\n");
    }
    // The order of the rows matters, since a typed passphrase is remembered by key for the rest of
    // the run. "cancelled" has to come before "typed", and "remembered" after it. In "typed" the
    // stored "bad" fails without a message, so the first prompt has false; "x" and "y" then fail,
    // which gives true twice. A cancelled prompt returns the stored text.
    const Row rows[] = {
        {"unencrypted key", keys.Plain(), S(""), {}, S(""), {}},
        {"stored passphrase opens it", keys.RsaProtected(), right, {}, right, {}},
        {"missing file", FRoot.filePath(S("gone")), S("kept"), {}, S("kept"), {}},
        {"no key at all", notes, S("kept"), {}, S("kept"), {}},
        {"cancelled", keys.RsaProtected(), S("bad"), {S("")}, S("bad"), {false}},
        // Wrong twice ("Invalid passphrase" twice), then right.
        {"typed",
         keys.RsaProtected(),
         S("bad"),
         {S("x"), S("y"), right},
         right,
         {false, true, true}},
        // Typed earlier this run: not asked again.
        {"remembered", keys.RsaProtected(), S(""), {}, right, {}},
        {"other key asks", keys.Ed25519Protected(), S(""), {right}, right, {false}},
    };
    for (const Row& row : rows) {
        ask.Answers = row.Answers;
        ask.AfterWrong.clear();
        EXPECT_EQ(GetKeyPassphrase(row.Key, row.Stored, prompt), row.Want) << row.What;
        EXPECT_EQ(ask.AfterWrong, row.WantAsked) << row.What;
    }

    // The connection data of a site carries the passphrase that opens its key.
    FtpSettings.FtpSites << Site("keyed", "k.example");
    FtpSettings.FtpSites[0].ServerType = fstSFTP;
    // A key the table did not use, so no passphrase is remembered for it and exactly one question
    // is expected.
    FtpSettings.FtpSites[0].KeyFile = keys.PemProtected();
    ask.Answers = {right};
    ask.AfterWrong.clear();
    TSitePrompts prompts;
    prompts.Passphrase = prompt;
    // Fails the test if it is called at all. ADD_FAILURE does not leave the function, so it can be
    // used in a lambda that returns a value.
    prompts.Password = [](QWidget*, QString&) -> bool {
        ADD_FAILURE() << "no password prompt for a key login";
        return false;
    };
    std::function<void()> once;
    bool cancelled = true;
    const TFtpConnectionData data = GetSiteConnectionData(0, nullptr, once, cancelled, prompts);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(data.KeyPassPhrase, right);
    EXPECT_EQ(data.KeyFile, keys.PemProtected());
    // A single entry, false: one prompt was enough, and it did not follow a wrong answer.
    EXPECT_EQ(ask.AfterWrong, QList<bool>{false});
}
