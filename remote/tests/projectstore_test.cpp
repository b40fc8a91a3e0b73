// The projects store: projects.ini and its companions as bytes on disk, read back through both
// records (the commands' and the code index's), deleted and renamed across every file, and the
// colour scan with its stored list.
#include "foundation/datafiles.h"
#include "language/codeindexproject.h"
#include "remote/currentproject.h"
#include "remote/projectcolors.h"
#include "remote/projectindex.h"
#include "remote/projectstore.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/filetypes.h"
#include "shell/globalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// Creates the folder if needed and replaces the whole file. The result is false when the file
// cannot be opened or fewer bytes were written; f closes on return, so the content is on disk for
// the next reader.
bool WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stored value as the file holds it.
QString Stored(const QString& File, const QString& Section, const QString& Key) {
    // Parses the file anew on each call, so the value comes from disk and not from the store's own
    // objects.
    return TMemDataFile(File).ReadString(Section, Key);
}

// The names keep the order of the file, which the rename and delete tests compare.
QStringList Sections(const QString& File) {
    QStringList names;
    TMemDataFile(File).ReadSections(names);
    return names;
}

// The per-user folders, the program's folder and the code index's data folder in a temporary
// folder, so that every projects file is the test's own.
class ProjectStoreTest : public ::testing::Test {
protected:
    // The program folder is set before SetupFolders, since portable mode places the projects files
    // below it. The old environment, selected project and index settings are saved first, because
    // all of these are global to the test process.
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            // Saved in the order of the name list. TearDown walks the same list by index, so the
            // two lists have to stay alike.
            FEnv.append(qgetenv(name));
            qputenv(name, Path(QString::fromLatin1(name)).toUtf8());
        }
        FOldSelected = AppSettings.SelectedProject;
        FOldIndex = CodeIndexSettings();
        SetProgramFolder(Path(S("opt/corvel/")));
        QDir().mkpath(ProgramFolder());
        SetupFolders(false);
        // The groups are global and are filled once; later tests in the same process find them
        // ready.
        if (FileTypeGroups.isEmpty())
            InitFileTypeGroups();
    }
    void TearDown() override {
        int i = 0;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(name, FEnv[i++]);
        PortableMode = false;
        SetProgramFolder(QString());
        AppSettings.SelectedProject = FOldSelected;
        SetCodeIndexSettings(FOldIndex);
        // A test installs a lambda here that refers to its own local counter, so it has to go
        // before the next test changes the current project.
        CurrentProjectHooks().OnCurrentProjectChanged = nullptr;
    }
    // Also called by a test to switch to portable mode halfway. The mode has to be set before
    // InitAppFolders works out the folders, and only then can the code index, which keeps its own
    // copy of the data folder, be given the new one.
    void SetupFolders(bool Portable) {
        PortableMode = Portable;
        ASSERT_TRUE(InitAppFolders());
        TCodeIndexSettings index = FOldIndex;
        index.UserDataFolder = UserDataFolder();
        SetCodeIndexSettings(index);
    }
    QString Path(const QString& Rest) const { return FRoot.path() + u'/' + Rest; }

    QTemporaryDir FRoot;
    QList<QByteArray> FEnv;
    QString FOldSelected;
    TCodeIndexSettings FOldIndex;
};

// A sample with the lists already in their stored form, each item followed by "|", and a
// description of two lines. LastFolder and Temporary keep their defaults, so a test sets them
// where they matter.
TProjectFolder ShopProject() {
    TProjectFolder p;
    p.RootFolder = S("/srv/shop");
    p.FileTypes = S("*.php;*.css");
    p.ExcludeFilters = S("vendor\\*.*|*.log|");
    p.FtpFolder = S("FTP::ShopHost\\/public_html|");
    p.LibraryPaths = S("/srv/shop|/srv/lib|");
    p.ProjectContext = S("PHP shop.\nUses PDO.");
    p.BrowseFolder = S("/srv/shop/img");
    return p;
}

TEST_F(ProjectStoreTest, LastFolderIsStoredBelowTheRootByWholeComponents) {
    struct TRow {
        const char* Folder;
        const char* Stored;
        const char* Loaded;
    };
    // Below the root only the rest is stored, with backslashes: /srv/shop/a/b gives "a\b" and
    // loads as the full path again. The root itself and an empty folder are both stored as "" and
    // load as the root with a slash at its end. Anything outside the root is stored whole.
    const TRow rows[] = {
        {"/srv/shop/templates", "templates", "/srv/shop/templates"},
        {"/srv/shop/a/b", "a\\b", "/srv/shop/a/b"},
        {"", "", "/srv/shop/"},
        {"/srv/shop", "", "/srv/shop/"},
        {"/srv/shop/", "", "/srv/shop/"},
        {"/srv/other", "/srv/other", "/srv/other"},
        // A longer name and another letter case are other folders, not sub-folders.
        {"/srv/shop2", "/srv/shop2", "/srv/shop2"},
        {"/srv/shop2/x", "/srv/shop2/x", "/srv/shop2/x"},
        {"/srv/Shop/x", "/srv/Shop/x", "/srv/Shop/x"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Folder);
        TProjectFolder p = ShopProject();
        p.LastFolder = S(row.Folder);
        SaveProject(S("Shop"), p);
        EXPECT_EQ(Stored(ProjectsIniFile(), S("Shop"), S("LastFolder")), S(row.Stored));
        TProjectFolder back;
        ASSERT_TRUE(LoadProject(S("Shop"), back));
        EXPECT_EQ(back.LastFolder, S(row.Loaded));
    }
}

TEST_F(ProjectStoreTest, ListsReadFromEveryStoredForm) {
    struct TRow {
        const char* Stored;
        QStringList Items;
    };
    // A "|" at the end closes the last item and does not open an empty one, so "a|b|" and "a|b"
    // are equal. An empty piece in the middle is kept as an item.
    const TRow rows[] = {
        {"a|b|", {S("a"), S("b")}},
        {"a|b", {S("a"), S("b")}},
        {"a||b", {S("a"), S(""), S("b")}},
        {"", {}},
        {"a", {S("a")}},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(ProjectListItems(S(row.Stored)), row.Items) << row.Stored;

    // A dialog's list text, whatever its line breaks, is stored as items each ending in "|";
    // the file's own writer would have turned the breaks into blanks.
    for (const char* text : {"a\r\nb\r\n", "a\nb\n", "a\rb\r"}) {
        TProjectFolder p = ShopProject();
        p.ExcludeFilters = S(text);
        p.LibraryPaths = S(text);
        SaveProject(S("Shop"), p);
        EXPECT_EQ(Stored(ProjectsIniFile(), S("Shop"), S("ExcludeFilters")), S("a|b|"));
        EXPECT_EQ(Stored(ProjectsIniFile(), S("Shop"), S("LibraryPaths")), S("a|b|"));
    }
}

// Each break, whether \r\n, \n or \r, is stored as one "|||", and loading gives \n back. The form
// of the break is therefore not preserved, only its place.
TEST_F(ProjectStoreTest, DescriptionLinesSurviveEveryLineBreakForm) {
    for (const char* text : {"one\r\ntwo", "one\ntwo", "one\rtwo"}) {
        SCOPED_TRACE(text);
        TProjectFolder p = ShopProject();
        p.ProjectContext = S(text);
        SaveProject(S("Shop"), p);
        EXPECT_EQ(Stored(ProjectsIniFile(), S("Shop"), S("ProjectContext")), S("one|||two"));
        TProjectFolder back;
        ASSERT_TRUE(LoadProject(S("Shop"), back));
        EXPECT_EQ(back.ProjectContext, S("one\ntwo"));
    }
    // A description with more than one break, put straight into the file, so that loading is
    // checked without the saving code.
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(), "[Shop]\nProjectContext=a|||b|||c\n"));
    TProjectFolder back;
    ASSERT_TRUE(LoadProject(S("Shop"), back));
    EXPECT_EQ(back.ProjectContext, S("a\nb\nc"));
}

TEST_F(ProjectStoreTest, PortableModeStoresPathsInsideTheProgramFolderRelativeToIt) {
    // Runs SetUp's folder step again in portable mode; from here on the projects files lie below
    // the program folder.
    SetupFolders(true);
    // ProgramFolder() ends in a slash, so the name can be appended directly.
    const QString inside = ProgramFolder() + S("web/shop");
    struct TRow {
        QString Root;
        QString Stored;
    };
    // A path below the program folder gets the marker in place of that folder:
    // .../opt/corvel/web/shop becomes "%SELF%/web/shop". A path elsewhere stays as it is.
    const TRow rows[] = {
        {inside, S("%SELF%/web/shop")},
        {S("/srv/shop"), S("/srv/shop")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Root.toStdString());
        TProjectFolder p = ShopProject();
        p.RootFolder = row.Root;
        p.BrowseFolder = row.Root;
        SaveProject(S("Shop"), p);
        EXPECT_TRUE(ProjectsIniFile().startsWith(ProgramFolder()));
        EXPECT_EQ(Stored(ProjectsIniFile(), S("Shop"), S("RootFolder")), row.Stored);
        EXPECT_EQ(Stored(ProjectsIniFile(), S("Shop"), S("BrowseFolder")), row.Stored);
        TProjectFolder back;
        ASSERT_TRUE(LoadProject(S("Shop"), back));
        EXPECT_EQ(back.RootFolder, row.Root);
        EXPECT_EQ(back.BrowseFolder, row.Root);
        // The index has its own loader, which must expand the marker in the same way.
        TCodeIndexProject index;
        ASSERT_TRUE(LoadProjectForIndex(S("Shop"), index));
        EXPECT_EQ(index.RootFolder, row.Root);
    }
    // The older stored form with a ":" after the marker loads too.
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(), "[Old]\nRootFolder=%SELF%:\\web\\shop\n"));
    // "%SELF%:\web\shop" has to lose the colon and get its backslashes turned, which gives the
    // same path as the newer form.
    TProjectFolder back;
    ASSERT_TRUE(LoadProject(S("Old"), back));
    EXPECT_EQ(back.RootFolder, inside);
}

TEST_F(ProjectStoreTest, NamesAreListedWithoutRegardToCase) {
    // The file order is chosen so that it differs from the sorted one, and the mixed case so that
    // a comparison by character code would fail: it would put "Beta" before "alpha".
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(), "[gamma]\nRootFolder=/g\n[Beta]\nRootFolder=/b\n"
                                              "[alpha]\nRootFolder=/a\n"));
    const QStringList sorted = {S("alpha"), S("Beta"), S("gamma")};
    EXPECT_EQ(ListProjects(true), sorted);
    EXPECT_EQ(ProjectNamesSorted(), sorted);
    // Without sorting, the names come as they stand in the file.
    EXPECT_EQ(ListProjects(false), (QStringList{S("gamma"), S("Beta"), S("alpha")}));
    QFile::remove(ProjectsIniFile());
    EXPECT_TRUE(ListProjects(true).isEmpty());
}

TEST_F(ProjectStoreTest, LoadFailuresLeaveTheRecordAsItWas) {
    // The three failing names each stand for another reason: no name at all, no such section, and
    // a section without keys.
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(), "[Empty]\n[Shop]\nRootFolder=/srv/shop\n"));
    for (const char* name : {"", "Missing", "Empty"}) {
        SCOPED_TRACE(name);
        TProjectFolder p = ShopProject();
        // The opposite of the default, so a loader that reset the record before failing would be
        // caught.
        p.Temporary = true;
        EXPECT_FALSE(LoadProject(S(name), p));
        EXPECT_EQ(p.RootFolder, S("/srv/shop"));
        EXPECT_EQ(p.FileTypes, S("*.php;*.css"));
        EXPECT_EQ(p.ProjectContext, S("PHP shop.\nUses PDO."));
        EXPECT_TRUE(p.Temporary);
        TCodeIndexProject index;
        index.Name = S("kept");
        EXPECT_FALSE(LoadProjectForIndex(S(name), index));
        EXPECT_EQ(index.Name, S("kept"));
    }
    // The section name compares without case.
    TProjectFolder p;
    ASSERT_TRUE(LoadProject(S("SHOP"), p));
    EXPECT_EQ(p.RootFolder, S("/srv/shop"));
}

TEST_F(ProjectStoreTest, SaveKeepsTheFolderFlagAndOtherProgramsKeys) {
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(),
                           "[Shop]\nTemporary=1\nOtherTool=keep me\nRootFolder=/old\n"
                           "[Next]\nRootFolder=/next\n"));
    // The sample's Temporary is false, yet the stored 1 must remain: SaveProject leaves this key
    // alone, and only WriteProject below changes it.
    SaveProject(S("Shop"), ShopProject());
    const QString ini = ProjectsIniFile();
    EXPECT_EQ(Stored(ini, S("Shop"), S("OtherTool")), S("keep me"));
    EXPECT_EQ(Stored(ini, S("Shop"), S("Temporary")), S("1"));
    EXPECT_EQ(Stored(ini, S("Shop"), S("RootFolder")), S("/srv/shop"));
    EXPECT_EQ(Stored(ini, S("Shop"), S("ExcludeFilters")), S("vendor\\*.*|*.log|"));
    EXPECT_EQ(Stored(ini, S("Shop"), S("FtpFolder")), S("FTP::ShopHost\\/public_html|"));
    EXPECT_EQ(Stored(ini, S("Next"), S("RootFolder")), S("/next"));
    // Saving an existing project neither moves its section nor adds a second one.
    EXPECT_EQ(Sections(ini), (QStringList{S("Shop"), S("Next")}));
    TProjectFolder p;
    ASSERT_TRUE(LoadProject(S("Shop"), p));
    EXPECT_TRUE(p.Temporary);

    // WriteProject sets the flag, and a new project browses from its root.
    TProjectFolder folder;
    folder.RootFolder = S("/home/u/site");
    folder.FileTypes = S("*.*");
    folder.LibraryPaths = S("/home/u/site");
    folder.Temporary = true;
    WriteProject(S("/site"), folder);
    EXPECT_EQ(Stored(ini, S("/site"), S("Temporary")), S("1"));
    EXPECT_EQ(Stored(ini, S("/site"), S("BrowseFolder")), S("/home/u/site"));
    // Writing the same project again with the flag off has to store a 0 over the 1.
    folder.Temporary = false;
    WriteProject(S("/site"), folder);
    EXPECT_EQ(Stored(ini, S("/site"), S("Temporary")), S("0"));

    // A name that cannot be a section is refused, not written half.
    for (const char* bad : {"", "a]b", "a\nb", " x"})
        WriteProject(S(bad), folder);
    // The same three sections as before, so none of the four bad names left a trace.
    EXPECT_EQ(Sections(ini), (QStringList{S("Shop"), S("Next"), S("/site")}));

    // The browse folder of a project that is gone makes no section.
    SaveProjectBrowseFolder(S("Gone"), S("/x"));
    EXPECT_FALSE(Sections(ini).contains(S("Gone")));
    SaveProjectBrowseFolder(S("Shop"), S("/srv/shop/pics"));
    EXPECT_EQ(Stored(ini, S("Shop"), S("BrowseFolder")), S("/srv/shop/pics"));
}

// Adds to the store fixture the sections and index files that deleting and renaming have to reach.
class ProjectFilesTest : public ProjectStoreTest {
protected:
    // Two projects in each of the four files, and each one's index files.
    void WriteFourFiles() {
        // All four files get the same text. Shop stands between two others, so a section that was
        // removed and appended again would show in the order. The css key stands for the kind of
        // entry that the upload file holds per project.
        for (const QString& file : {ProjectsIniFile(), PublishIniFile(), ProjectsUploadIniFile(),
                                    ProjectsColorsIniFile()})
            ASSERT_TRUE(WriteBytes(file, "[First]\nA=1\n[Shop]\nRootFolder=/srv/shop\n"
                                         "css\\site.css=1234\n[Other]\nB=2\n"));
        // Only the existence of the index files is checked, so any content will do.
        for (const QString& name : IndexFiles(S("Shop")) + IndexFiles(S("Other")))
            ASSERT_TRUE(WriteBytes(name, "index"));
    }
    static QStringList AllFiles() {
        return {ProjectsIniFile(), PublishIniFile(), ProjectsUploadIniFile(),
                ProjectsColorsIniFile()};
    }
    // Builds the two names as lib_<name>.sqlite and phplib_<name>.xml in library_data.
    // UserDataFolder() is asked on each call, so the result follows the folders that SetUp
    // prepared.
    static QStringList IndexFiles(const QString& Name) {
        const QString data = UserDataFolder() + S("library_data/");
        return {data + S("lib_") + Name + S(".sqlite"), data + S("phplib_") + Name + S(".xml")};
    }
};

TEST_F(ProjectFilesTest, DeleteErasesTheProjectFromEveryFileAndItsIndex) {
    WriteFourFiles();
    // Another letter case names the same section.
    DeleteProject(S("shop"));
    for (const QString& file : AllFiles()) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(Sections(file), (QStringList{S("First"), S("Other")}));
        EXPECT_EQ(Stored(file, S("Other"), S("B")), S("2"));
    }
    // The files were created as "Shop" while the deletion named "shop". Where file names differ by
    // letter case, using the argument as it was given would not find them.
    for (const QString& name : IndexFiles(S("Shop")))
        EXPECT_FALSE(QFile::exists(name)) << name.toStdString();
    for (const QString& name : IndexFiles(S("Other")))
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();

    // A new project of that name starts without the old one's upload dates and colours.
    SaveProject(S("shop"), ShopProject());
    // The section under the new project has to be empty here, though the old one stored a value
    // for this very key.
    EXPECT_TRUE(Stored(ProjectsUploadIniFile(), S("shop"), S("css\\site.css")).isEmpty());
    EXPECT_TRUE(GetProjectColors(S("shop")).isEmpty());
}

TEST_F(ProjectFilesTest, DeleteWithAnotherLetterCaseAndMissingFiles) {
    // Only projects.ini exists, so three of the four files are missing when the deletion runs.
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(), "[Shop]\nRootFolder=/srv/shop\n[Other]\nB=2\n"));
    DeleteProject(S("SHOP"));
    EXPECT_EQ(Sections(ProjectsIniFile()), QStringList{S("Other")});
    // The files it had no section in are not made.
    EXPECT_FALSE(QFile::exists(PublishIniFile()));
    EXPECT_FALSE(QFile::exists(ProjectsColorsIniFile()));
}

TEST_F(ProjectFilesTest, RenameMovesEverySectionInPlace) {
    struct TRow {
        const char* NewName;
        QStringList Order;
    };
    // Shop is the middle section in each file, and its new name has to appear in the middle as
    // well.
    const TRow rows[] = {
        {"Store", {S("First"), S("Store"), S("Other")}},
        // Only the letter case: the same section, renamed where it stands.
        {"SHOP", {S("First"), S("SHOP"), S("Other")}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.NewName);
        // Written again for each row, because the row before has already renamed Shop.
        WriteFourFiles();
        RenameProjectSections(S("Shop"), S(row.NewName));
        for (const QString& file : AllFiles()) {
            SCOPED_TRACE(file.toStdString());
            EXPECT_EQ(Sections(file), row.Order);
            // The value came along under the new name, so the section was moved with its keys and
            // not just created.
            EXPECT_EQ(Stored(file, S(row.NewName), S("css\\site.css")), S("1234"));
        }
    }
    // A stale section of the new name gives way to the moved one.
    WriteFourFiles();
    // "other" matches the existing Other without letter case. That section disappears with its
    // B=2, and the moved one keeps the place of Shop, after First.
    RenameProjectSections(S("Shop"), S("other"));
    for (const QString& file : AllFiles()) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(Sections(file), (QStringList{S("First"), S("other")}));
        EXPECT_EQ(Stored(file, S("other"), S("css\\site.css")), S("1234"));
    }
}

// Both loaders read the same section, but the commands' record keeps lists as stored text while
// the index gets them split. Splitting the text with ProjectListItems must give the index's lists.
TEST_F(ProjectStoreTest, BothRecordsReadTheSameProject) {
    SaveProject(S("Shop"), ShopProject());
    TProjectFolder commands;
    TCodeIndexProject index;
    ASSERT_TRUE(LoadProject(S("Shop"), commands));
    ASSERT_TRUE(LoadProjectForIndex(S("Shop"), index));
    EXPECT_EQ(index.Name, S("Shop"));
    EXPECT_EQ(index.RootFolder, commands.RootFolder);
    EXPECT_EQ(index.FileTypes, commands.FileTypes);
    EXPECT_EQ(index.ExcludeFilters, ProjectListItems(commands.ExcludeFilters));
    EXPECT_EQ(index.LibraryPaths, ProjectListItems(commands.LibraryPaths));
    EXPECT_EQ(index.ExcludeFilters, (QStringList{S("vendor\\*.*"), S("*.log")}));
    EXPECT_EQ(index.LibraryPaths, (QStringList{S("/srv/shop"), S("/srv/lib")}));
    EXPECT_EQ(commands.FtpFolder, S("FTP::ShopHost\\/public_html|"));
    EXPECT_EQ(commands.BrowseFolder, S("/srv/shop/img"));

    // The index gets folders: empty pieces are none, and the portable form is expanded.
    ASSERT_TRUE(WriteBytes(ProjectsIniFile(), "[P]\nRootFolder=/p\nLibraryPaths=%SELF%/lib||/x|\n"
                                              "ExcludeFilters=|*.log\n"));
    // "%SELF%/lib||/x|" gives two folders: the marker is expanded and the empty piece is dropped,
    // which differs from ProjectListItems, where it stays. The record is used a second time, so
    // the lists of Shop have to be replaced and not extended.
    ASSERT_TRUE(LoadProjectForIndex(S("P"), index));
    EXPECT_EQ(index.LibraryPaths, (QStringList{ProgramFolder() + S("lib"), S("/x")}));
    EXPECT_EQ(index.ExcludeFilters, QStringList{S("*.log")});
}

TEST_F(ProjectStoreTest, CurrentProjectFollowsTheStore) {
    SaveProject(S("Shop"), ShopProject());
    int changes = 0;
    // Counts the notifications through a reference to the local variable; TearDown removes the
    // hook.
    CurrentProjectHooks().OnCurrentProjectChanged = [&] { ++changes; };
    QString root;
    QString browse;
    ASSERT_TRUE(SetCurrentProject(S("Shop"), root, browse));
    EXPECT_EQ(AppSettings.SelectedProject, S("Shop"));
    EXPECT_EQ(root, S("/srv/shop"));
    EXPECT_EQ(browse, S("/srv/shop/img"));
    EXPECT_EQ(GetCurrentProjectFtpFolder(), S("FTP::ShopHost\\/public_html|"));
    EXPECT_EQ(changes, 1);

    // A failed choice does not keep the former project: the selection, the root and the FTP folder
    // are emptied, and this is reported as a change too.
    EXPECT_FALSE(SetCurrentProject(S("Gone"), root, browse));
    EXPECT_TRUE(AppSettings.SelectedProject.isEmpty());
    EXPECT_TRUE(root.isEmpty());
    EXPECT_TRUE(GetCurrentProjectFtpFolder().isEmpty());
    EXPECT_EQ(changes, 2);

    // At start: the stored choice is made current again, or forgotten when it is gone.
    AppSettings.SelectedProject = S("Shop");
    // Emptied first, so that the value checked below can only come from the restore.
    root.clear();
    EXPECT_TRUE(RestoreCurrentProject(&root, &browse));
    EXPECT_EQ(AppSettings.SelectedProject, S("Shop"));
    EXPECT_EQ(root, S("/srv/shop"));
    EXPECT_EQ(browse, S("/srv/shop/img"));
    // The stored choice now names a project that is gone, which the next call has to notice and
    // clear.
    DeleteProject(S("Shop"));
    // Called without the two pointers, which are optional.
    EXPECT_FALSE(RestoreCurrentProject());
    EXPECT_TRUE(AppSettings.SelectedProject.isEmpty());
    // With nothing selected there is nothing to restore, and the result is false again.
    EXPECT_FALSE(RestoreCurrentProject());
}

// Blanks inside, a leading slash and letters outside ASCII are allowed. Blanks at either end,
// brackets, tabs and line breaks are not, as they could not be read back from a section header as
// the same name.
TEST_F(ProjectStoreTest, ProjectNamesThatCanBeSections) {
    for (const char* name : {"Shop", "/site", "My shop 2", "Café"})
        EXPECT_TRUE(IsValidProjectName(S(name))) << name;
    for (const char* name : {"", " Shop", "Shop ", "[Shop]", "a]b", "a\nb", "a\tb"})
        EXPECT_FALSE(IsValidProjectName(S(name))) << name;
}

TEST_F(ProjectStoreTest, RelativePathsByWholeComponents) {
    struct TRow {
        const char* Root;
        const char* File;
        const char* Relative;
    };
    // A slash at the end of the root makes no difference. The result is empty for the root itself
    // and also for any path outside, so an empty result does not tell the two apart; an empty root
    // contains nothing.
    const TRow rows[] = {
        {"/srv/shop", "/srv/shop/css/site.css", "css/site.css"},
        {"/srv/shop/", "/srv/shop/a.css", "a.css"},
        {"/srv/shop", "/srv/shop", ""},
        {"/srv/shop", "/srv/shop2/a.css", ""},
        {"/srv/shop", "/srv/Shop/a.css", ""},
        {"", "/srv/shop/a.css", ""},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(ProjectRelativePath(S(row.Root), S(row.File)), S(row.Relative)) << row.File;
}

// ---- colours ------------------------------------------------------------------------------

class ProjectColorsTest : public ProjectStoreTest {
protected:
    // The base class comes first, because Path and SaveProject need the folders it prepares. Then
    // a small site is written with red in two files and in different letter case, so that merging
    // can be seen.
    void SetUp() override {
        ProjectStoreTest::SetUp();
        FSite = Path(S("site"));
        ASSERT_TRUE(WriteBytes(FSite + S("/a.css"), "a { color: #ff0000; }\n"
                                                    "b { background-color: #00ff00; }\n"));
        ASSERT_TRUE(WriteBytes(FSite + S("/sub/b.html"),
                               "<style>p { color: #FF0000; border-color: #0000ff }</style>"));
        // Left out by the project's exclusions, and a file of no colour group.
        ASSERT_TRUE(WriteBytes(FSite + S("/vendor/x.css"), "i { color: #123456; }"));
        // The types below admit every file, so this one is kept out of the reading by its type and
        // not by the project's masks.
        ASSERT_TRUE(WriteBytes(FSite + S("/notes.txt"), "color: #abcdef;"));
        TProjectFolder p;
        p.RootFolder = FSite;
        p.FileTypes = S("*.*");
        p.ExcludeFilters = S("vendor\\*.*|");
        SaveProject(S("Shop"), p);
    }
    QString FSite;
};

// The expected list for the fixture's site: capital letters, sorted, each colour once and each
// line ended by \n. The colours of vendor/x.css and notes.txt are missing on purpose.
const QString FoundColors = S("#0000FF\n#00FF00\n#FF0000\n");

TEST_F(ProjectColorsTest, ScanStoresEachColourOnceAndSkipsExcludedFiles) {
    std::atomic<bool> stop{false};
    QString result;
    ScanProjectColors(S("Shop"), stop, result);
    EXPECT_EQ(result, FoundColors);
    EXPECT_EQ(GetProjectColors(S("Shop")), FoundColors);
    QStringList lines;
    // The colours are stored as bare lines without "=", so they are read as the section's lines
    // and not by key.
    TMemDataFile(ProjectsColorsIniFile()).ReadSectionValues(S("Shop"), lines);
    EXPECT_EQ(lines, (QStringList{S("#0000FF"), S("#00FF00"), S("#FF0000")}));

    // Runs the two steps of a scan directly, because only this way gives access to the counts.
    TColorScanJob job;
    ASSERT_TRUE(PrepareColorScan(S("Shop"), job));
    TColorScanCounts counts;
    QStringList colors;
    ASSERT_TRUE(CollectProjectColors(job, stop, colors, &counts));
    // notes.txt is listed but never read; vendor/x.css is not even listed.
    EXPECT_EQ(counts.FilesListed, 3);
    EXPECT_EQ(counts.FilesRead, 2);

    // A later scan replaces the list whole.
    QFile::remove(FSite + S("/sub/b.html"));
    ScanProjectColors(S("Shop"), stop, result);
    // Blue is gone with the deleted file. Red was in both files and stays because a.css still has
    // it.
    EXPECT_EQ(GetProjectColors(S("Shop")), S("#00FF00\n#FF0000\n"));
}

TEST_F(ProjectColorsTest, StoppedOrImpossibleScanLeavesTheFile) {
    // These colours occur nowhere in the site, so any list the scan wrote would change the bytes.
    const QByteArray before = "[Shop]\n#111111\n\n[Other]\n#222222\n";
    ASSERT_TRUE(WriteBytes(ProjectsColorsIniFile(), before));
    // Already set before the scan begins, so it has to give up without storing anything. The old
    // text in result must still be cleared.
    std::atomic<bool> stop{true};
    QString result = S("old");
    ScanProjectColors(S("Shop"), stop, result);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(ReadBytes(ProjectsColorsIniFile()), before);

    // With the flag off again, the name is the only reason left for these scans to fail.
    stop = false;
    for (const char* name : {"", "Missing"}) {
        ScanProjectColors(S(name), stop, result);
        EXPECT_TRUE(result.isEmpty());
    }
    EXPECT_EQ(ReadBytes(ProjectsColorsIniFile()), before);
    EXPECT_EQ(GetProjectColors(S("Other")), S("#222222\n"));
}

// Runs the event loop (the test's own) until Done came or the scan was given up on.
std::optional<QString> WaitForScan(TProjectColorScan& Scan, std::optional<QString>& Result) {
    // The limit of 30 seconds keeps a scan that never reports from hanging the test. Result then
    // stays without a value, and the caller's comparison fails.
    QElapsedTimer timer;
    timer.start();
    // The callback sets Result while processEvents runs on this same thread, so the loop needs no
    // lock. Each round lasts about 20 ms at most, which keeps the time check going.
    while (!Result && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // By the time the result has arrived the scan must be free for another Start.
    EXPECT_FALSE(Scan.Running());
    return Result;
}

TEST_F(ProjectColorsTest, ThreadScanDeliversOnTheMainThread) {
    TProjectColorScan scan;
    std::optional<QString> result;
    ASSERT_TRUE(scan.Start(S("Shop"), [&](const QString& Text) { result = Text; }));
    // The event loop has not run since Start, so the result cannot have been delivered yet. The
    // scan has to count as running until then, even if its thread is already done.
    EXPECT_TRUE(scan.Running());
    // One scan at a time.
    EXPECT_FALSE(scan.Start(S("Shop"), [](const QString&) {}));
    // Compared as an optional: a timeout gives no value, which is unequal to any text.
    EXPECT_EQ(WaitForScan(scan, result), FoundColors);
    EXPECT_EQ(GetProjectColors(S("Shop")), FoundColors);
    // Nothing to scan: refused, no call.
    EXPECT_FALSE(scan.Start(S("Missing"), [](const QString&) { FAIL(); }));
}

TEST_F(ProjectColorsTest, ThreadScanStoppedKeepsTheStoredList) {
    // A colour that is not in the site, so a list stored by the stopped scan would be noticed.
    const QByteArray before = "[Shop]\n#111111\n";
    ASSERT_TRUE(WriteBytes(ProjectsColorsIniFile(), before));
    TProjectColorScan scan;
    std::optional<QString> result;
    ASSERT_TRUE(scan.Start(S("Shop"), [&](const QString& Text) { result = Text; }));
    // Whether the thread has finished by now or not, the user asked for nothing.
    scan.Stop();
    // Stopping does not cancel the callback: it still has to come, with an empty text. An optional
    // without a value would not equal QString(), so a missing call fails here.
    EXPECT_EQ(WaitForScan(scan, result), QString());
    EXPECT_EQ(ReadBytes(ProjectsColorsIniFile()), before);
}

TEST_F(ProjectColorsTest, OwnerGoneBeforeTheResultHearsNothing) {
    const QByteArray before = "[Shop]\n#111111\n";
    ASSERT_TRUE(WriteBytes(ProjectsColorsIniFile(), before));
    // Declared outside the inner block, so the reference in the callback stays valid even if the
    // call came late.
    bool called = false;
    {
        // Destroyed at the end of the block, before any event was handled, while the thread may
        // still be working or may have queued its result.
        TProjectColorScan scan;
        ASSERT_TRUE(scan.Start(S("Shop"), [&](const QString&) { called = true; }));
    }
    // Its queued result, if any, is dropped.
    QCoreApplication::processEvents();
    // A second round handles events that were only posted during the first.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // The abandoned scan must not store its colours either.
    EXPECT_EQ(ReadBytes(ProjectsColorsIniFile()), before);
}

} // namespace
