// The environment lists against real store files and a program folder of its own: the first
// start's defaults, portable paths and which file each list lives in, the URL history's limit,
// the auto-replace file and its store copy, the search histories, lists that could not be read,
// and the menus built from the lists. The program's own data files are checked for the
// sections and values the lists read.
#include "shell/environment.h"

#include "foundation/datafiles.h"
#include "foundation/registryapi.h"
#include "shell/appfolders.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "shell/tests/shelltesting.h"

#include <gtest/gtest.h>

namespace {

QString L1(const char* Text) {
    return QString::fromUtf8(Text);
}

bool WriteText(const QString& FileName, const QString& Text) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return File.write(Text.toUtf8()) >= 0;
}

QString ReadText(const QString& FileName) {
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

// A program folder with small data files of known content, the per-user store and folders in
// a temporary folder, no browsers on the search path, and every setting at its default.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.Valid());
        FSearchPath = BrowserSearchPath;
        QDir().mkpath(Root.path() + L1("/bin"));
        BrowserSearchPath = Root.path() + L1("/bin");
        Program = ProgramFolder();
        WriteDataFiles();
        UsePortable(false);
        ResetGlobalSettings();
        InitFileTypeGroups();
        DesktopMetricsProvider = [] {
            return TDesktopMetrics{QSize(1920, 1080), QSize(1920, 1080)};
        };
        Env.SaveRetryPause = 0;
    }
    void TearDown() override {
        BrowserSearchPath = FSearchPath;
        DesktopMetricsProvider = {};
    }

    void UsePortable(bool Portable) {
        PortableMode = Portable;
        ASSERT_TRUE(InitAppFolders());
        SettingsFileFolder = SettingsFolder();
    }

    void WriteDataFiles() {
        ASSERT_TRUE(WriteText(Program + L1("data/localizable.dat"),
                              L1("[DefaultOpenFilter]\n"
                                 "PHP files (*.php)=*.php;*.inc\n"
                                 "All files=*\n"
                                 "[DefaultSaveFilter]\n"
                                 "PHP file (*.php)=*.php\n"
                                 "[DefaultWebLinks]\n"
                                 "PHP Manual=https://www.php.net/manual/en/\n"
                                 "MDN Web Docs=https://developer.mozilla.org/\n")));
        ASSERT_TRUE(
            WriteText(Program + L1("data/misc.ini"), L1("[Doctype]\nHTML 5=<!DOCTYPE html>\n"
                                                        "[Encoding]\nUnicode (UTF-8)=utf-8\n"
                                                        "[Styles]\nBold=font-weight:bold\n")));
        ASSERT_TRUE(WriteText(Program + L1("data/newdoc.ini"),
                              L1("[%types]\nphp\nplain\n"
                                 "[php]\nDescription=PHP Script\nTemplate=new.php\n"
                                 "Extension=php\n"
                                 "[plain]\nExtension=txt\n")));
        ASSERT_TRUE(WriteText(Program + L1("data/mldefs/html.dat"), L1("HTML 5\nXHTML 1.0\n")));
        ASSERT_TRUE(WriteText(Program + L1("data/cssdefs/css.dat"), L1("CSS 3\n")));
        ASSERT_TRUE(WriteText(Program + L1("data/preview/default.htm"), L1("<p>x</p>\n")));
    }

    // The values of a key of the per-user store (File false) or of "settings.dat", as the
    // file holds them; Exists tells whether the key is there.
    static QStringList StoredNames(const QString& Key, bool File, bool* Exists = nullptr) {
        TRegistryAPI Store(File);
        const bool Open = Store.OpenKey(Key, false);
        if (Exists)
            *Exists = Open;
        QStringList Names;
        if (Open)
            Store.GetValueNames(Names);
        return Names;
    }
    static QStringList StoredNumbered(const QString& Key, bool File = false) {
        QStringList List;
        LoadStringsFromStore(List, Key, File);
        return List;
    }

    TShellSandbox Box;
    const QTemporaryDir& Root = Box.Root;
    QString Program;
    TEnvironment Env;

private:
    QString FSearchPath;
};

TEST_F(EnvironmentTest, FirstStartTakesTheDefaultsOfTheTableAndTheDataFiles) {
    Env.Load();

    ASSERT_EQ(Env.ExternalTools.size(), 1);
    EXPECT_EQ(GetCommaTextItem(Env.ExternalTools[0].section(u'=', 1), 0), L1("Terminal"));
    EXPECT_EQ(GetCommaTextItem(Env.ExternalTools[0].section(u'=', 1), 1),
              L1("x-terminal-emulator"));
    // No option every terminal may lack: the tool starts in the document's folder instead.
    EXPECT_EQ(GetCommaTextItem(Env.ExternalTools[0].section(u'=', 1), 2), QString());
    EXPECT_EQ(Env.FolderMappings, QStringList{L1("/var/www/html/=http://localhost/")});
    EXPECT_EQ(Env.WebLinks, QStringList({L1("PHP Manual=https://www.php.net/manual/en/"),
                                         L1("MDN Web Docs=https://developer.mozilla.org/")}));
    EXPECT_EQ(OpenDialogTypes,
              QStringList({L1("PHP files (*.php)=*.php;*.inc"), L1("All files=*")}));
    EXPECT_EQ(SaveDialogTypes, QStringList{L1("PHP file (*.php)=*.php")});
    EXPECT_EQ(OpenDialogFilter, L1("PHP files (*.php)|*.php;*.inc|All files|*|"));
    EXPECT_EQ(SaveDialogFilter, L1("PHP file (*.php)|*.php|"));
    EXPECT_EQ(Env.CssPreviewPages, QStringList{Program + L1("data/preview/default.htm")});
    EXPECT_TRUE(Env.RecentFiles.isEmpty());
    EXPECT_TRUE(Env.UrlHistory.isEmpty());
    EXPECT_TRUE(Env.AutoReplace.isEmpty());
    EXPECT_TRUE(Env.Browsers.isEmpty()); // none on the search path

    EXPECT_EQ(Env.Doctypes, QStringList{L1("HTML 5=<!DOCTYPE html>")});
    EXPECT_EQ(Env.Encodings, QStringList{L1("Unicode (UTF-8)=utf-8")});
    EXPECT_EQ(Env.CommonStyles, QStringList{L1("Bold=font-weight:bold")});
    EXPECT_EQ(HTMLSpecList, QStringList({L1("HTML 5"), L1("XHTML 1.0")}));
    EXPECT_EQ(CSSSpecList, QStringList{L1("CSS 3")});
    ASSERT_EQ(Env.NewDocTypes.size(), 2u);
    EXPECT_EQ(Env.NewDocTypes[0].Description, L1("PHP Script"));
    EXPECT_EQ(Env.NewDocTypes[0].Template, L1("new.php"));
    EXPECT_EQ(Env.NewDocTypes[0].Extension, L1("php"));
    EXPECT_EQ(Env.NewDocTypes[1].Description, L1("Document"));
    for (int i = 0; i < TEnvironment::slCount; ++i)
        EXPECT_TRUE(Env.ListRead(TEnvironment::TStoredList(i))) << i;

    // The defaults are written at the first exit, and the second start reads them back.
    ASSERT_TRUE(Env.Save());
    TEnvironment Again;
    Again.Load();
    EXPECT_EQ(Again.ExternalTools, Env.ExternalTools);
    EXPECT_EQ(Again.WebLinks, Env.WebLinks);
    EXPECT_EQ(Again.FolderMappings, Env.FolderMappings);

    // The terminal entry earlier versions stored, with an option xterm lacks, is read as
    // today's default; the user's own tools stay as they were.
    const QString own = L1("2=\"Terminal\",xterm,\"--working-directory=%dir\"");
    Again.ExternalTools = {L1("1=\"Terminal\",x-terminal-emulator,\"--working-directory=%dir\""),
                           own};
    ASSERT_TRUE(Again.Save());
    TEnvironment Third;
    Third.Load();
    ASSERT_EQ(Third.ExternalTools.size(), 2);
    EXPECT_EQ(ParseCommaText(Third.ExternalTools[0].section(u'=', 1, -1)),
              ParseCommaText(DefaultExternalTool().section(u'=', 1, -1)));
    EXPECT_EQ(GetCommaTextItem(Third.ExternalTools[1].section(u'=', 1, -1), 2),
              L1("--working-directory=%dir"));
}

TEST_F(EnvironmentTest, BrowsersFoundOnAFirstStartAreOffered) {
    const QString Firefox = BrowserSearchPath + L1("/firefox");
    ASSERT_TRUE(WriteText(Firefox, L1("#!/bin/sh\n")));
    QFile::setPermissions(Firefox, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Env.Load();
    EXPECT_EQ(Env.Browsers, QStringList{L1("Mozilla Firefox=") + Firefox});

    // A list of the user's own, even an empty one, is not filled again.
    Env.Browsers.clear();
    ASSERT_TRUE(Env.Save());
    TEnvironment Again;
    Again.Load();
    EXPECT_TRUE(Again.Browsers.isEmpty());
}

// In portable mode paths inside the program's folder are stored as "%SELF%" and come back
// against wherever the folder is now; the lists marked as per-user stay in the per-user store,
// the others go into "settings.dat".
TEST_F(EnvironmentTest, PortablePathsAndTheFileEachListLivesIn) {
    UsePortable(true);
    Env.Load();
    const QString Web = Program + L1("web/");
    Env.RecentFiles = {Web + L1("index.php"), L1("/home/u/site/a.php")};
    Env.RecentFolders = {Web};
    Env.FolderMappings = {Web + L1("=http://localhost/"), L1("/srv/www/=http://srv/")};
    Env.ExternalTools = {L1("1=\"Lint\",\"") + Program + L1("bin/lint\",\"%file\"")};
    Env.Browsers = {L1("Local=") + Program + L1("browser/run")};
    Env.CssPreviewPages = {Program + L1("data/preview/default.htm")};
    Env.UrlHistory = {L1("http://localhost/")};
    ASSERT_TRUE(Env.Save());

    struct TCase {
        TEnvironment::TStoredList List;
        const char* StoredName; // a value name or, for numbered lists, value "0"
    } const Cases[] = {
        {TEnvironment::slRecentFiles, "%SELF%/web/index.php"},
        {TEnvironment::slRecentFolders, "%SELF%/web/"},
        {TEnvironment::slFolderMappings, "%SELF%/web/"},
        {TEnvironment::slExternalTools, nullptr},
        {TEnvironment::slBrowsers, "Local=%SELF%/browser/run"},
        {TEnvironment::slCssPreviewPages, "%SELF%/data/preview/default.htm"},
        {TEnvironment::slUrlHistory, "http://localhost/"},
        {TEnvironment::slOpenDialogTypes, nullptr},
        {TEnvironment::slWebLinks, nullptr},
    };
    for (const TCase& C : Cases) {
        const QString Key = EnvironmentListKey(C.List);
        const bool InFile = EnvironmentListInSettingsFile(C.List);
        bool InStore = false;
        bool InSettingsFile = false;
        StoredNames(Key, false, &InStore);
        StoredNames(Key, true, &InSettingsFile);
        EXPECT_EQ(InSettingsFile, InFile) << qPrintable(Key);
        EXPECT_EQ(InStore, !InFile) << qPrintable(Key);
        if (!C.StoredName)
            continue;
        const QString Expected = L1(C.StoredName);
        if (C.List == TEnvironment::slFolderMappings)
            EXPECT_TRUE(StoredNames(Key, InFile).contains(Expected)) << qPrintable(Key);
        else
            EXPECT_EQ(StoredNumbered(Key, InFile).value(0), Expected) << qPrintable(Key);
    }
    QStringList Tools;
    LoadValuesFromStore(Tools, EnvironmentListKey(TEnvironment::slExternalTools), false, false);
    ASSERT_EQ(Tools.size(), 1);
    EXPECT_EQ(GetCommaTextItem(Tools[0].section(u'=', 1), 1), L1("%SELF%/bin/lint"));

    // The folder moved (with its settings): the paths follow it.
    const QString Moved = Root.path() + L1("/media/stick/corvel/");
    ASSERT_TRUE(QDir().mkpath(Root.path() + L1("/media/stick")));
    ASSERT_TRUE(QDir().rename(Program.chopped(1), Moved.chopped(1)));
    SetProgramFolder(Moved);
    UsePortable(true);
    TEnvironment Again;
    Again.Load();
    EXPECT_EQ(Again.RecentFiles,
              QStringList({Moved + L1("web/index.php"), L1("/home/u/site/a.php")}));
    EXPECT_EQ(Again.FolderMappings,
              QStringList({Moved + L1("web/=http://localhost/"), L1("/srv/www/=http://srv/")}));
    EXPECT_EQ(GetCommaTextItem(Again.ExternalTools.value(0).section(u'=', 1), 1),
              Moved + L1("bin/lint"));
    EXPECT_EQ(Again.Browsers, QStringList{L1("Local=") + Moved + L1("browser/run")});
    EXPECT_EQ(Again.CssPreviewPages, QStringList{Moved + L1("data/preview/default.htm")});
}

// A settings export writes every list into "settings.dat", the per-user ones too; the import
// run reads the lists that belong to the settings file from it and writes them all back into
// the per-user store.
TEST_F(EnvironmentTest, ExportAndImportCarryTheLists) {
    Env.Load();
    Env.RecentFiles = {L1("/home/u/a.php")};
    Env.UrlHistory = {L1("http://localhost/exported")};
    bool Prepared = false;
    Env.OnPrepareExport = [&Prepared] { Prepared = true; };
    Env.ExportRequested = true;
    ASSERT_TRUE(Env.Save());
    EXPECT_TRUE(Prepared);
    const QString Recent = EnvironmentListKey(TEnvironment::slRecentFiles);
    const QString Urls = EnvironmentListKey(TEnvironment::slUrlHistory);
    EXPECT_EQ(StoredNumbered(Recent, true), QStringList{L1("/home/u/a.php")});
    EXPECT_EQ(StoredNumbered(Urls, true), QStringList{L1("http://localhost/exported")});

    ForceSettingsFile = false;
    EXPECT_TRUE(StoredNumbered(Urls, false).isEmpty());
    TEnvironment Import;
    Import.ImportRun = true;
    Import.Load();
    EXPECT_EQ(Import.UrlHistory, QStringList{L1("http://localhost/exported")});
    EXPECT_TRUE(Import.RecentFiles.isEmpty()); // per-user lists are not taken from the file
    ASSERT_TRUE(Import.Save());
    EXPECT_EQ(StoredNumbered(Urls, false), QStringList{L1("http://localhost/exported")});
}

TEST_F(EnvironmentTest, TheUrlHistoryKeepsItsFirstTwentyEntriesAtExit) {
    Env.Load();
    for (int i = 1; i <= 25; ++i)
        Env.AddUrl(L1("http://localhost/page%1.php").arg(i));
    EXPECT_EQ(Env.UrlHistory.size(), 25); // all of them while the program runs
    ASSERT_TRUE(Env.Save());

    const QStringList Stored = StoredNumbered(EnvironmentListKey(TEnvironment::slUrlHistory));
    ASSERT_EQ(Stored.size(), TEnvironment::MaxUrlHistory);
    EXPECT_EQ(Stored.first(), L1("http://localhost/page25.php"));
    EXPECT_EQ(Stored.last(), L1("http://localhost/page6.php"));
}

TEST_F(EnvironmentTest, AutoReplaceFileWinsAndItsStoreCopyStandsInWhenItIsGone) {
    // The store copy: names and values in plain text, read back escaped.
    {
        TRegistryAPI Store;
        ASSERT_TRUE(Store.OpenKey(EnvironmentListKey(TEnvironment::slAutoReplace), true));
        Store.WriteString(L1("teh"), L1("the"));
        Store.WriteString(L1("a=b"), L1("a equals b"));
    }
    Env.Load();
    EXPECT_EQ(Env.AutoReplace, QStringList({L1("teh=the"), L1("a\\eb=a equals b")}));

    Env.AutoReplace.append(L1("adn=and"));
    ASSERT_TRUE(Env.Save());
    EXPECT_EQ(Env.AutoReplaceSaveTries(), 1);
    EXPECT_EQ(ReadText(AutoReplaceFileName()), L1("teh=the\na\\eb=a equals b\nadn=and\n"));

    // The file is what the next start reads, not the store copy.
    TEnvironment Next;
    Next.Load();
    EXPECT_EQ(Next.AutoReplace, Env.AutoReplace);

    // Without the file the store copy comes back.
    ASSERT_TRUE(QFile::remove(AutoReplaceFileName()));
    TEnvironment WithoutFile;
    WithoutFile.Load();
    EXPECT_EQ(WithoutFile.AutoReplace, QStringList({L1("teh=the"), L1("a\\eb=a equals b")}));
}

TEST_F(EnvironmentTest, AutoReplaceThatCannotBeWrittenIsTriedFiveTimesAndReported) {
    Env.Load();
    Env.AutoReplace = {L1("teh=the")};
    ASSERT_TRUE(QDir(SettingsFolder()).removeRecursively());
    EXPECT_FALSE(Env.Save());
    EXPECT_EQ(Env.AutoReplaceSaveTries(), 5);
}

TEST_F(EnvironmentTest, AnEmptySearchHistoryKeepsTheStoredOne) {
    const QString Find = SettingsRootPath + L1("MRU\\Find");
    const QString Folders = SettingsRootPath + L1("MRU\\FindDirectory");
    ASSERT_TRUE(SaveStringsToStore({L1("needle")}, Find, false));
    ASSERT_TRUE(SaveStringsToStore({L1("/srv/www/")}, Folders, false));

    Env.Load();
    ASSERT_TRUE(Env.Save());
    EXPECT_EQ(StoredNumbered(Find), QStringList{L1("needle")});
    EXPECT_EQ(StoredNumbered(Folders), QStringList{L1("/srv/www/")});

    // A filled history replaces it; the selected folder goes first.
    Env.OnCollectSearchHistories = [](TSearchHistories& H) {
        H.Find = {L1("haystack")};
        H.FindDirectory = {L1("/a/"), L1("/b/")};
        H.FindDirectoryIndex = 1;
    };
    ASSERT_TRUE(Env.Save());
    EXPECT_EQ(StoredNumbered(Find), QStringList{L1("haystack")});
    EXPECT_EQ(StoredNumbered(Folders), QStringList({L1("/b/"), L1("/a/")}));
}

// A data file or the auto-replace file in the way (here: a folder where the file should be)
// leaves its own list unread; every other list is still read, and the save writes nothing over
// what the unread list has stored.
TEST_F(EnvironmentTest, AListThatCouldNotBeReadIsNotWrittenBack) {
    using L = TEnvironment;
    struct TCase {
        const char* Name;
        QString Obstacle; // made a folder
        std::vector<L::TStoredList> Unread;
    };
    const TCase Cases[] = {
        {"auto-replace file", L1("autoreplace.dat"), {L::slAutoReplace}},
        {"defaults of the dialog types and web links",
         L1("data/localizable.dat"),
         {L::slOpenDialogTypes, L::slSaveDialogTypes, L::slWebLinks}},
        {"misc.ini (read-only lists only)", L1("data/misc.ini"), {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QFile::remove(RegistryFileName);
        QDir(SettingsFolder()).removeRecursively();
        QDir(Program + L1("data")).removeRecursively();
        WriteDataFiles();
        UsePortable(false);
        const QString Mappings = EnvironmentListKey(L::slFolderMappings);
        {
            TRegistryAPI Store;
            ASSERT_TRUE(Store.OpenKey(Mappings, true));
            Store.WriteString(L1("/home/u/www/"), L1("http://dev.local/"));
        }
        const QString Obstacle = C.Obstacle.startsWith(L1("data/")) ? Program + C.Obstacle
                                                                    : SettingsFolder() + C.Obstacle;
        QFile::remove(Obstacle);
        ASSERT_TRUE(QDir().mkpath(Obstacle + L1("/inside")));
        const auto Unread = [&C](L::TStoredList List) {
            return std::find(C.Unread.begin(), C.Unread.end(), List) != C.Unread.end();
        };

        TEnvironment E;
        E.SaveRetryPause = 0;
        E.Load();
        // The lists after the broken one in load order are read all the same.
        EXPECT_EQ(E.FolderMappings, QStringList{L1("/home/u/www/=http://dev.local/")});
        EXPECT_EQ(E.ExternalTools.size(), 1);
        EXPECT_EQ(E.CssPreviewPages.size(), 1);
        for (int i = 0; i < L::slCount; ++i)
            EXPECT_EQ(E.ListRead(L::TStoredList(i)), !Unread(L::TStoredList(i))) << i;

        E.FolderMappings.append(L1("/srv/=http://srv/"));
        E.AutoReplace.append(L1("teh=the"));
        E.Save();
        EXPECT_EQ(StoredNames(Mappings, false).size(), 2);
        EXPECT_TRUE(QFileInfo(Obstacle).isDir());
        EXPECT_EQ(E.AutoReplaceSaveTries(), Unread(L::slAutoReplace) ? 0 : 1);
        // No empty key is left for a list whose defaults could not be read: the next start,
        // with the file readable again, still gets them.
        for (L::TStoredList List : C.Unread) {
            if (List == L::slAutoReplace)
                continue;
            bool Exists = true;
            StoredNames(EnvironmentListKey(List), false, &Exists);
            EXPECT_FALSE(Exists) << List;
        }
    }
}

TEST_F(EnvironmentTest, ListsBecomeMenuEntries) {
    QMenu Menu;
    Menu.addAction(L1("stale"));
    LoadStringsMenu(&Menu, {L1("PHP Manual=https://www.php.net/"), L1("Q&A=https://qa/"),
                            L1("No value"), L1("Tail=a=b")});
    const QList<QAction*> Actions = Menu.actions();
    ASSERT_EQ(Actions.size(), 4);
    const char* const Texts[] = {"PHP Manual", "Q&&A", "No value", "Tail"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Actions[i]->text(), L1(Texts[i]));
        EXPECT_EQ(Actions[i]->data().toInt(), i);
    }

    const QString Layouts = Root.path() + L1("/layouts/");
    for (const char* Name : {"Zeta.lay", "alpha.lay", "Beta.lay", "notes.txt", "Beta.lmd"})
        ASSERT_TRUE(WriteText(Layouts + L1(Name), L1("x")));
    LoadItemsMenu(&Menu, Layouts, L1("*.lay"));
    QStringList Names;
    for (const QAction* A : Menu.actions())
        Names.append(A->data().toString());
    EXPECT_EQ(Names, QStringList({L1("alpha"), L1("Beta"), L1("Zeta")}));

    LoadItemsMenu(&Menu, Root.path() + L1("/missing/"), L1("*.lay"));
    EXPECT_TRUE(Menu.actions().isEmpty());
}

// The program's own data files hold what the lists read: every section, an entry for every
// file-type group, and new-document types with a description and an extension.
TEST(EnvironmentData, ShippedDataFilesHoldTheListsSections) {
    const QString Data = QStringLiteral(CORVEL_SOURCE_DIR) + L1("/data/");
    TMemDataFile Localizable(Data + L1("localizable.dat"));
    QStringList Open, Save, Links;
    Localizable.ReadSectionValues(L1("DefaultOpenFilter"), Open);
    Localizable.ReadSectionValues(L1("DefaultSaveFilter"), Save);
    Localizable.ReadSectionValues(L1("DefaultWebLinks"), Links);
    EXPECT_GE(Links.size(), 6);
    for (const char* Mask : {"*.php", "*.html", "*.css", "*.scss", "*.less", "*.js", "*.xml",
                             "*.sql", "*.txt", "*.md", "*.svg", "*.twig", "*.tpl"}) {
        const auto Has = [Mask](const QStringList& Types) {
            for (const QString& T : Types)
                if (T.section(u'=', 1).split(u';').contains(L1(Mask)))
                    return true;
            return false;
        };
        EXPECT_TRUE(Has(Open)) << Mask;
        EXPECT_TRUE(Has(Save)) << Mask;
    }
    EXPECT_EQ(Open.last(), L1("All files=*"));
    EXPECT_EQ(Save.last(), L1("All files=*"));
    // The Markdown entries the settings' migration looks for are there already.
    bool OpenChanged = true, SaveChanged = true;
    AddMarkdownDialogTypes(Open, Save, OpenChanged, SaveChanged);
    EXPECT_FALSE(OpenChanged);
    EXPECT_FALSE(SaveChanged);

    TMemDataFile Misc(Data + L1("misc.ini"));
    for (const char* Section : {"Doctype", "Encoding", "Styles"}) {
        QStringList Lines;
        Misc.ReadSectionValues(L1(Section), Lines);
        EXPECT_GE(Lines.size(), 5) << Section;
        for (const QString& Line : Lines)
            EXPECT_GT(Line.indexOf(u'='), 0) << qPrintable(Line);
    }

    TMemDataFile NewDoc(Data + L1("newdoc.ini"));
    QStringList Types;
    NewDoc.ReadSectionValues(L1("%types"), Types);
    EXPECT_GE(Types.size(), 10);
    for (const QString& Type : Types) {
        EXPECT_FALSE(NewDoc.ReadString(Type, L1("Description")).isEmpty()) << qPrintable(Type);
        EXPECT_FALSE(NewDoc.ReadString(Type, L1("Extension")).isEmpty()) << qPrintable(Type);
    }
    EXPECT_TRUE(QFileInfo(Data + L1("preview/default.htm")).isFile());
}

} // namespace
