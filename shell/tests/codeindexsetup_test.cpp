// The code index in the program: the shell's folders, portable paths and file-type groups reach
// the index's settings, and a project set by the project manager is indexed and follows a save.
#include "shell/codeindexsetup.h"
#include "shell/tests/shelltesting.h"

#include "foundation/registryapi.h"
#include "language/codeindexdb.h"
#include "language/codeindexqueries.h"
#include "language/codeindexscanner.h"
#include "shell/filetypes.h"
#include "shell/shelldialogs.h"
#include "shell/statustexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Gives each test a settings store in the sandbox and freshly initialised file-type groups. The
// groups and the index settings are global, so TearDown stops the index and then resets both for
// the next test.
class CodeIndexSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        InitFileTypeGroups();
    }
    void TearDown() override {
        StopProgramCodeIndex();
        InitFileTypeGroups();
        SetCodeIndexSettings(TCodeIndexSettings());
    }
    TShellSandbox Box;
};

TEST_F(CodeIndexSetup, SettingsComeFromTheShell) {
    // Only the PHP group is changed. Its new list must arrive in PhpExtensions while the CSS and
    // JS lists stay as initialised, which shows that the settings are built from the groups when
    // they are asked for.
    for (TSupportedFileType& group : FileTypeGroups)
        if (group.Name == QLatin1String("PHP"))
            group.Extensions = QStringLiteral("php,phtml");
    TCodeIndexSettings settings = ShellCodeIndexSettings();
    EXPECT_EQ(settings.UserDataFolder, UserDataFolder());
    EXPECT_EQ(settings.ProgramFolder, ProgramFolder());
    EXPECT_EQ(settings.PhpExtensions, QStringLiteral("php,phtml"));
    EXPECT_EQ(settings.CssExtensions, QStringLiteral("css"));
    EXPECT_EQ(settings.JsExtensions, QStringLiteral("js,json,jsx,mjs,cjs"));
    // Portable: a path inside the program's folder is stored against "%SELF%".
    PortableMode = true;
    // The settings are built again after the mode change and handed to the index, whose own path
    // functions are then checked in both directions.
    SetCodeIndexSettings(ShellCodeIndexSettings());
    const QString inside = ProgramFolder() + QStringLiteral("web/index.php");
    EXPECT_EQ(IndexPathToPortable(inside), QStringLiteral("%SELF%/web/index.php"));
    EXPECT_EQ(IndexPathFromPortable(QStringLiteral("%SELF%/web/index.php")), inside);
    EXPECT_EQ(IndexPathToPortable(QStringLiteral("/srv/x.php")), QStringLiteral("/srv/x.php"));
}

// Runs the whole path: a project is set and scanned, a file is saved and scanned again, the items
// are queried, and the index is started once more over a broken database. WaitUntilIdle has to
// succeed before the results of a scan are read.
TEST_F(CodeIndexSetup, TheCurrentProjectIsIndexedAndFollowsASave) {
    const QString site = Box.Path(QStringLiteral("site"));
    WriteFile(site + QStringLiteral("/a.php"), "<?php function alpha() {}\n");
    StartProgramCodeIndex();
    ASSERT_NE(CodeIndexScanner(), nullptr);
    TCodeIndexProject project;
    project.Name = QStringLiteral("site");
    project.RootFolder = site;
    project.LibraryPaths = {site};
    SetCodeIndexProject(project);
    EXPECT_EQ(CurrentProjectName(), QStringLiteral("site"));
    ASSERT_TRUE(CodeIndexScanner()->WaitUntilIdle(30000));
    // The file now declares beta in place of alpha. A single item named "beta" afterwards shows
    // that the second scan replaced the file's old entry and did not merely add one.
    WriteFile(site + QStringLiteral("/a.php"), "<?php function beta() {}\n");
    QueueSavedFileForScan(site + QStringLiteral("/a.php"));
    ASSERT_TRUE(CodeIndexScanner()->WaitUntilIdle(30000));
    TPhpItems items;
    LoadPhpItemsFromIndex(items, true, QStringLiteral("site"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, QStringLiteral("beta"));
    EXPECT_TRUE(
        QFileInfo::exists(UserDataFolder() + QStringLiteral("library_data/lib_site.sqlite")));

    // A damaged index is reported in the status bar.
    TShellStatusBar bar;
    SetShellStatusBar(&bar);
    const QString index = GetProjectIndexPath(QStringLiteral("site"));
    // The index is stopped before its file is overwritten and started again afterwards, so the
    // damaged file is met when the project is set anew.
    StopProgramCodeIndex();
    // 14 characters repeated 50 times make 700 bytes of text, which do not begin with the header
    // of an SQLite database.
    WriteFile(index, QByteArray("not a database").repeated(50));
    StartProgramCodeIndex();
    SetCodeIndexProject(project);
    ASSERT_TRUE(CodeIndexScanner()->WaitUntilIdle(30000));
    // Lets queued events be handled before the status text is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(GetStatusText().contains(QStringLiteral("damaged"))) << qPrintable(GetStatusText());
    // The bar is a local variable, so the global pointer to it has to be cleared before the test
    // ends.
    SetShellStatusBar(nullptr);
}

} // namespace

// This test stands outside the unnamed namespace but still sees the fixture, as both belong to one
// translation unit. It works on the library definitions from the source tree, not on made-up ones.
TEST_F(CodeIndexSetup, TheShippedLibrariesReachTheFrameworksDialogAndCompletion) {
    // The program's folder holds the shipped library definitions.
    const QString shipped = QStringLiteral(CORVEL_SOURCE_DIR "/data/libraries/");
    const QString target = ProgramFolder() + QStringLiteral("data/libraries/");
    ASSERT_TRUE(QDir().mkpath(target));
    // QFile::copy creates no folders, hence the mkpath before it. Only these two files are copied,
    // yet "Laravel" is expected in the list below, so listing a library needs no further file.
    for (const QString& name : {QStringLiteral("libraries.ini"), QStringLiteral("bootstrap5.ini")})
        ASSERT_TRUE(QFile::copy(shipped + name, target + name)) << name.toStdString();
    StartProgramCodeIndex();
    // Starting the index sets this hook and stopping it clears it, as the last line checks; it can
    // be called only in between.
    ASSERT_TRUE(TfmFrameworks::ListExternalLibraries);
    const QStringList names = TfmFrameworks::ListExternalLibraries();
    EXPECT_TRUE(names.contains(QStringLiteral("Bootstrap 5"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Laravel")));
    // Runs the query afresh on each call, so the same question can be asked before and after the
    // library is switched on.
    const auto hasClass = [](const QString& Name) {
        TCSSItems items;
        GetLibItemsCSS(QString(), CssKind(citCSSClass), items, false, true);
        return std::any_of(items.begin(), items.end(),
                           [&](const TCSSItem& Item) { return Item.Name == Name; });
    };
    // Switched off, a library offers nothing; switched on in the Frameworks store, it does.
    EXPECT_FALSE(hasClass(QStringLiteral("btn-primary")));
    {
        TRegistryAPI store;
        ASSERT_TRUE(store.OpenKey(TfmFrameworks::FrameworksKey, true));
        store.WriteBool(QStringLiteral("Bootstrap 5"), true);
    }
    // The setting is written before the library is unloaded, and the query that follows must go by
    // the new setting.
    TfmFrameworks::UnloadExternalLibrary(QStringLiteral("Bootstrap 5"));
    EXPECT_TRUE(hasClass(QStringLiteral("btn-primary")));
    StopProgramCodeIndex();
    EXPECT_FALSE(TfmFrameworks::ListExternalLibraries);
}
