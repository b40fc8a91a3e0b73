// The per-user folders, portable paths and the machine information the settings need.
#include "shell/appfolders.h"
#include "shell/tests/shelltesting.h"

#include "foundation/myunicode.h"
#include "foundation/registryapi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program's folder, the per-user folders and the settings store in a temporary folder.
class AppFolders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Box.Valid()); }
    void TearDown() override { ResetInstallIdent(); }
    TShellSandbox Box;
    const QTemporaryDir& Root = Box.Root;
};

TEST_F(AppFolders, PerUserOrBesideTheProgram) {
    // Not portable: the configuration and data folders of the user.
    PortableMode = DetectPortableMode();
    EXPECT_FALSE(PortableMode);
    ASSERT_TRUE(InitAppFolders());
    const QString user = Root.path() + QStringLiteral("/config/Quillmere/Corvel PHP/");
    EXPECT_EQ(UserDataFolder(), user);
    EXPECT_EQ(SettingsFolder(), user + QStringLiteral("settings/"));
    EXPECT_EQ(UserSettingsFolder(), SettingsFolder());
    EXPECT_EQ(LayoutsFolder(), user + QStringLiteral("layouts/14.0/"));
    EXPECT_EQ(PluginsToInstallFolder(), user + QStringLiteral("plugins_to_install/"));
    EXPECT_EQ(SharedPhpFolder(),
              Root.path() + QStringLiteral("/share/Quillmere/phpxdebug/php7425/"));
    EXPECT_TRUE(QFileInfo(SettingsFolder() + QStringLiteral("snippets")).isDir());
    EXPECT_TRUE(QFileInfo(LayoutsFolder()).isDir());
    // A file saved in place in a folder the program cannot write keeps its safe copy where a
    // power cut leaves it, not in the temporary folder.
    EXPECT_EQ(SafeCopyFolder(), StateFolder());
    // The logs folder only when a log was asked for.
    EXPECT_FALSE(QFileInfo(LogsFolder()).exists());
    EXPECT_TRUE(LibraryLogFileName().isEmpty());
    ASSERT_TRUE(InitAppFolders(true, false));
    EXPECT_TRUE(QFileInfo(LogsFolder()).isDir());
    EXPECT_EQ(LibraryLogFileName(), LogsFolder() + QStringLiteral("library.log"));

    // "settings/settings.dat" beside the program makes it portable: everything lives there.
    WriteFile(ProgramFolder() + QStringLiteral("settings/settings.dat"), "");
    PortableMode = DetectPortableMode();
    ASSERT_TRUE(PortableMode);
    ASSERT_TRUE(InitAppFolders());
    EXPECT_EQ(UserDataFolder(), ProgramFolder());
    EXPECT_EQ(SettingsFolder(), ProgramFolder() + QStringLiteral("settings/"));
    EXPECT_EQ(TemplatesFolder(), ProgramFolder() + QStringLiteral("templates/"));
    EXPECT_EQ(SharedPhpFolder(), ProgramFolder() + QStringLiteral("phpxdebug/php7425/"));
    EXPECT_EQ(SafeCopyFolder(), ProgramFolder());

    // A file where a folder should be is reported; the names are set all the same.
    ASSERT_TRUE(QDir(ProgramFolder() + QStringLiteral("layouts")).removeRecursively());
    WriteFile(ProgramFolder() + QStringLiteral("layouts"), "not a folder");
    EXPECT_FALSE(InitAppFolders());
    EXPECT_EQ(LayoutsFolder(), ProgramFolder() + QStringLiteral("layouts/14.0/"));
}

TEST_F(AppFolders, PortablePathsFollowTheProgramFolder) {
    const QString base = Root.path() + QStringLiteral("/opt/corvel");
    const struct {
        QString Path;
        QString Portable;
    } cases[] = {
        {base + QStringLiteral("/web/site/index.php"), QStringLiteral("%SELF%/web/site/index.php")},
        {base, QStringLiteral("%SELF%")},
        {base + QStringLiteral("/"), QStringLiteral("%SELF%/")},
        // Only the folder itself, not a folder whose name merely begins the same way.
        {base + QStringLiteral("2/x.php"), base + QStringLiteral("2/x.php")},
        {QStringLiteral("/srv/www/index.php"), QStringLiteral("/srv/www/index.php")},
        {QStringLiteral("relative/index.php"), QStringLiteral("relative/index.php")},
        {QStringLiteral("FTP::site\\www|index.php"), QStringLiteral("FTP::site\\www|index.php")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        PortableMode = false;
        EXPECT_EQ(PathToPortable(c.Path), c.Path);
        PortableMode = true;
        EXPECT_EQ(PathToPortable(c.Path), c.Portable) << qPrintable(c.Path);
    }

    // Read back in any mode, with the program moved elsewhere.
    PortableMode = false;
    SetProgramFolder(QStringLiteral("/media/stick/corvel"));
    EXPECT_EQ(PathFromPortable(QStringLiteral("%SELF%/web/index.php")),
              QStringLiteral("/media/stick/corvel/web/index.php"));
    EXPECT_EQ(PathFromPortable(QStringLiteral("%SELF%")), QStringLiteral("/media/stick/corvel"));
    // Stored by an older portable installation.
    EXPECT_EQ(PathFromPortable(QStringLiteral("%SELF%:\\web\\index.php")),
              QStringLiteral("/media/stick/corvel/web/index.php"));
    EXPECT_EQ(PathFromPortable(QStringLiteral("/srv/%SELF%")), QStringLiteral("/srv/%SELF%"));
    EXPECT_EQ(PathFromPortable(QStringLiteral("%SELF%x/a")), QStringLiteral("%SELF%x/a"));

    QStringList values{QStringLiteral("Site=%SELF%/www"), QStringLiteral("%SELF%=%SELF%/a")};
    PathsFromPortable(values, true);
    EXPECT_EQ(values, (QStringList{QStringLiteral("Site=/media/stick/corvel/www"),
                                   QStringLiteral("%SELF%=/media/stick/corvel/a")}));
    PortableMode = true;
    PathsToPortable(values, true);
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("Site=%SELF%/www"), QStringLiteral("%SELF%=%SELF%/a")}));
    PathsFromPortable(values, false);
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("Site=%SELF%/www"), QStringLiteral("%SELF%=%SELF%/a")}));
}

TEST_F(AppFolders, ToolEntriesAlwaysHaveThreeFields) {
    PortableMode = true;
    const QString base = Root.path() + QStringLiteral("/opt/corvel");
    QStringList tools{
        QStringLiteral("Lint=\"PHP lint\",") + base + QStringLiteral("/bin/php,\"-l %f\""),
        QStringLiteral("Two=\"Only two\",/usr/bin/x"),
        QStringLiteral("Four=a,/usr/bin/y,b,c"),
    };
    ToolPathsToPortable(tools);
    EXPECT_EQ(tools, (QStringList{QStringLiteral("Lint=\"PHP lint\",%SELF%/bin/php,\"-l %f\""),
                                  QStringLiteral("Two=\"Only two\",/usr/bin/x,\"\""),
                                  QStringLiteral("Four=a,/usr/bin/y,b")}));
    ToolPathsFromPortable(tools);
    EXPECT_EQ(tools[0],
              QStringLiteral("Lint=\"PHP lint\",") + base + QStringLiteral("/bin/php,\"-l %f\""));
}

TEST_F(AppFolders, TheInstallationIdentifierIsMadeOnceAndKept) {
    const QString first = GetInstallIdent();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}\\.[0-9A-F]{8}$")).match(first).hasMatch())
        << qPrintable(first);
    EXPECT_EQ(GetInstallIdent(), first);
    // A later run reads what the first one stored, leading zeros included.
    {
        TRegistryAPI store;
        ASSERT_TRUE(
            store.OpenKey(QStringLiteral("\\Software\\Quillmere Works\\Common\\General"), false));
        store.WriteString(QStringLiteral("Ident"), QStringLiteral("0000ABCD.00000001"));
    }
    ResetInstallIdent();
    EXPECT_EQ(GetInstallIdent(), QStringLiteral("0000ABCD.00000001"));
}

TEST_F(AppFolders, MachineInformation) {
    // The shared PHP installation counts only with both programs in it.
    PortableMode = false;
    ASSERT_TRUE(InitAppFolders());
    EXPECT_FALSE(HasPhpExecutables());
    WriteFile(SharedPhpFolder() + QStringLiteral("php"), "#!/bin/sh\n", true);
    EXPECT_FALSE(HasPhpExecutables());
    WriteFile(SharedPhpFolder() + QStringLiteral("php-cgi"), "#!/bin/sh\n", true);
    EXPECT_TRUE(HasPhpExecutables());

    // Browsers are looked up on the search path; the missing ones keep their bare names.
    const QString bin = Root.path() + QStringLiteral("/bin");
    WriteFile(bin + QStringLiteral("/firefox-esr"), "#!/bin/sh\n", true);
    WriteFile(bin + QStringLiteral("/chromium"), "#!/bin/sh\n", true);
    BrowserSearchPath = bin;
    const auto restore = qScopeGuard([] { BrowserSearchPath.clear(); });
    QString ie, firefox, opera, edge, chrome;
    FindBrowserPaths(ie, firefox, opera, true, edge, chrome);
    EXPECT_EQ(firefox, bin + QStringLiteral("/firefox-esr"));
    EXPECT_EQ(chrome, bin + QStringLiteral("/chromium"));
    EXPECT_EQ(opera, QStringLiteral("opera"));
    EXPECT_EQ(edge, QStringLiteral("microsoft-edge"));
    EXPECT_TRUE(ie.isEmpty());
    FindBrowserPaths(ie, firefox, opera, false, edge, chrome);
    EXPECT_TRUE(opera.isEmpty());
    EXPECT_EQ(firefox, bin + QStringLiteral("/firefox-esr"));

    // Product links: the keys the file has, the built-in ones for the rest.
    const QString help = strURLHelp;
    WriteFile(ProgramFolder() + QStringLiteral("data/product.dat"),
              "[URL]\nstrURLGeneral=https://example.org/\n");
    ReadProductLinks();
    EXPECT_EQ(strURLGeneral, QStringLiteral("https://example.org/"));
    EXPECT_EQ(strURLHelp, help);
}

// The product links: web addresses as they are, the guide's files beside the program (relative
// to its folder or as "%SELF%") as file addresses; the guide's pages below the help address,
// local or on the web; the web site's own pages only when there is a web site.
TEST_F(AppFolders, ProductLinksAndTheGuidesPages) {
    const QString general = strURLGeneral, help = strURLHelp;
    const auto restore = qScopeGuard([&] {
        strURLGeneral = general;
        strURLHelp = help;
    });
    const QString program = ProgramFolder();
    const struct {
        const char* Link;
        QString Expected;
    } links[] = {
        {"", QString()},
        {"https://example.org/app/", QStringLiteral("https://example.org/app/")},
        {"mailto:help@example.org", QStringLiteral("mailto:help@example.org")},
        {"guide/index.html", QUrl::fromLocalFile(program + QStringLiteral("guide/index.html"))
                                 .toString(QUrl::FullyEncoded)},
        // a folder keeps its "/", so that pages resolve below it
        {" guide/ ",
         QUrl::fromLocalFile(program + QStringLiteral("guide/")).toString(QUrl::FullyEncoded)},
        {"%SELF%/my docs/x.html", QUrl::fromLocalFile(program + QStringLiteral("my docs/x.html"))
                                      .toString(QUrl::FullyEncoded)},
        {"/usr/share/doc/corvel/index.html",
         QStringLiteral("file:///usr/share/doc/corvel/index.html")},
        // the path cleaned
        {"guide/../guide/a.html", QUrl::fromLocalFile(program + QStringLiteral("guide/a.html"))
                                      .toString(QUrl::FullyEncoded)},
    };
    for (const auto& l : links)
        EXPECT_EQ(ProductAddress(QLatin1String(l.Link)).toString(QUrl::FullyEncoded), l.Expected)
            << l.Link;

    // The built-in links are the guide's, whether or not a product file is there.
    strURLHelp = QStringLiteral("guide");
    EXPECT_EQ(ProductHelpPage(TGuidePage::Debugger),
              QUrl::fromLocalFile(program + QStringLiteral("guide/debugger.html")));
    strURLHelp = QStringLiteral("https://help.example.org/corvel");
    EXPECT_EQ(ProductHelpPage(TGuidePage::Portable),
              QUrl(QStringLiteral("https://help.example.org/corvel/portable.html")));
    strURLHelp.clear();
    EXPECT_TRUE(ProductHelpPage(TGuidePage::Index).isEmpty());
    // Every page has a file name of its own.
    QStringList files;
    for (TGuidePage page : GuidePages())
        files << GuidePageFile(page);
    EXPECT_EQ(files.size(), QSet<QString>(files.begin(), files.end()).size());
    EXPECT_FALSE(files.contains(QString()));

    strURLGeneral = QStringLiteral("guide/index.html");
    EXPECT_TRUE(ProductSitePage(QStringLiteral("account/")).isEmpty());
    strURLGeneral = QStringLiteral("https://example.org/app/");
    EXPECT_EQ(ProductSitePage(QStringLiteral("account/")),
              QUrl(QStringLiteral("https://example.org/app/account/")));
    EXPECT_EQ(ProductSitePage(QStringLiteral("/cse/")),
              QUrl(QStringLiteral("https://example.org/cse/")));
}

} // namespace
