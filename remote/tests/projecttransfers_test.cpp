// Project file transfers: which local files belong to a project and where they go on its site,
// the lists and completions handed to the File Transfer window, the boxes shown, and the upload
// dates recorded. The window's starters are replaced by a recorder; the tests play its
// completions the way the window calls them when a transfer ends.
#include "commands/userprompts.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "foundation/sysprocs.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "shell/tests/shelltesting.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// One call of a starter, as the window would get it.
struct TStarted {
    QString Kind;
    QStringList Files;
    QStringList BaseFolders;
    QString RemoteFolder;
    QString SubFolder;
    QString TransferID;
    TFtpPublishFinishedEvent Done;
    TFtpDeleteFinishedEvent DeleteDone;
    TFtpFileDownloadedEvent Fetched = {};
    TFtpFileNotDownloadedEvent Missing = {};
};

class ProjectTransfers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Box.StartSettings());
        Root = CleanRoot(Box.Path(S("shop")));
        QDir().mkpath(Root + S("/css"));
        Project.RootFolder = Root;
        Project.FtpFolder = S("FTP::site\\/www|");
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages.append(Text);
            return QMessageBox::Ok;
        };
        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages.append(Text); });
        TProjectTransferStarters& St = ProjectTransferStarters();
        St.Publish = [this](const QStringList& Files, const QStringList& Bases,
                            const QString& Remote, const QString& ID,
                            TFtpPublishFinishedEvent Done) {
            Started.push_back({S("publish"), Files, Bases, Remote, {}, ID, std::move(Done), {}});
        };
        St.Reload = [this](const QStringList& Files, const QString& Base, const QString& Remote,
                           const QString& Sub, const QString& ID, TFtpPublishFinishedEvent Done) {
            Started.push_back({S("reload"), Files, {Base}, Remote, Sub, ID, std::move(Done), {}});
        };
        St.Delete = [this](const QString& File, const QString& Base, const QString& Remote,
                           const QString& Sub, const QString& ID, TFtpDeleteFinishedEvent Done) {
            Started.push_back({S("delete"), {File}, {Base}, Remote, Sub, ID, {}, std::move(Done)});
        };
        St.Fetch = [this](const QString& File, const QString& Remote, const QString& Sub,
                          const QString& ID, TFtpFileDownloadedEvent Done,
                          TFtpFileNotDownloadedEvent Missing) {
            TStarted T{S("fetch"), {File}, {}, Remote, Sub, ID, {}, {}};
            T.Fetched = std::move(Done);
            T.Missing = std::move(Missing);
            Started.push_back(std::move(T));
        };
    }
    void TearDown() override {
        ResetProjectTransferStarters();
        UserPrompts().Ask = nullptr;
        SetErrorMessageHandler({});
    }
    static QString CleanRoot(const QString& Path) { return QDir::cleanPath(Path); }
    QString Make(const QString& Relative, const QByteArray& Bytes = "x") {
        const QString Name = Root + u'/' + Relative;
        WriteFile(Name, Bytes);
        return Name;
    }
    // The project's section of projects_upload.ini as lines, read from disk.
    static QStringList UploadLines(const QString& ProjectName) {
        TMemDataFile File(ProjectsUploadIniFile());
        QStringList Lines;
        File.ReadSectionValues(ProjectName, Lines);
        return Lines;
    }

    TShellSandbox Box;
    QString Root;
    TProjectFolder Project;
    QStringList Messages;
    std::vector<TStarted> Started;
};

} // namespace

// Whole components, with letter case: a neighbour whose name begins like the root, or the root
// spelt in other case, is outside; a root given with a trailing "/" maps alike.
TEST(ProjectFilePlaces, MapsFilesBelowTheRoot) {
    struct Case {
        const char* Root;
        const char* File;
        bool Inside;
        const char* Relative;
        const char* SubFolder;
        const char* Name;
    };
    const Case Cases[] = {
        {"/srv/shop", "/srv/shop/css/site.css", true, "css/site.css", "css/", "site.css"},
        {"/srv/shop/", "/srv/shop/css/site.css", true, "css/site.css", "css/", "site.css"},
        {"/srv/shop", "/srv/shop/index.php", true, "index.php", "", "index.php"},
        {"/srv/shop", "/srv/shop/css/themes/dark.css", true, "css/themes/dark.css", "css/themes/",
         "dark.css"},
        {"/srv/shop", "/srv/shop2/a.css", false, "", "", ""},
        {"/srv/shop", "/srv/Shop/a.css", false, "", "", ""},
        {"/srv/shop", "/srv/shop", false, "", "", ""},
        {"/srv/shop", "/srv/shop/../other/a.css", false, "", "", ""},
        {"/srv/shop", "shop/a.css", false, "", "", ""},
        {"", "/srv/shop/a.css", false, "", "", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Root) + " " + C.File);
        TProjectFilePlace Place;
        ASSERT_EQ(ProjectFilePlace(S(C.Root), S(C.File), Place), C.Inside);
        if (!C.Inside)
            continue;
        EXPECT_EQ(Place.Relative, S(C.Relative));
        EXPECT_EQ(Place.SubFolder, S(C.SubFolder));
        EXPECT_EQ(Place.Name, S(C.Name));
    }
    EXPECT_EQ(ProjectRootPrefix(S("/srv/shop")), S("/srv/shop/"));
    EXPECT_EQ(ProjectRootPrefix(S("/srv/shop//")), S("/srv/shop/"));
}

// DOS numbers keep 2-second steps from 1980 on; what goes in comes back, odd seconds rounded
// down; before 1980 is its first day, an invalid time 0.
TEST(ProjectUploadDates, DosDateTimeRoundTrip) {
    struct Case {
        QDateTime In;
        quint32 Dos;
        QDateTime Back;
    };
    const auto At = [](int Y, int Mo, int D, int H, int Mi, int Se) {
        return QDateTime(QDate(Y, Mo, D), QTime(H, Mi, Se));
    };
    const Case Cases[] = {
        {At(2020, 6, 15, 12, 30, 44),
         (40u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 22u,
         At(2020, 6, 15, 12, 30, 44)},
        {At(2020, 6, 15, 12, 30, 45),
         (40u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 22u,
         At(2020, 6, 15, 12, 30, 44)},
        {At(2024, 2, 29, 23, 59, 58),
         (44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u,
         At(2024, 2, 29, 23, 59, 58)},
        {At(1980, 1, 1, 0, 0, 0), (1u << 21) | (1u << 16), At(1980, 1, 1, 0, 0, 0)},
        {At(1979, 12, 31, 23, 59, 59), (1u << 21) | (1u << 16), At(1980, 1, 1, 0, 0, 0)},
        {At(2107, 12, 31, 23, 59, 58),
         (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u,
         At(2107, 12, 31, 23, 59, 58)},
        {QDateTime(), 0u, QDateTime()},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.In.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DateTimeToDosDateTime(C.In), C.Dos);
        EXPECT_EQ(DosDateTimeToDateTime(C.Dos), C.Back);
    }
    // Month 0 or second 60 name no time.
    EXPECT_FALSE(DosDateTimeToDateTime((40u << 25) | (15u << 16)).isValid());
    EXPECT_FALSE(DosDateTimeToDateTime((40u << 25) | (1u << 21) | (1u << 16) | 30u).isValid());
}

// Result lines become keys below the prefix with "\"; the first line of a name wins; names that
// differ in letter case are two files with a date each; a later record replaces a date; other
// projects' sections stay.
TEST_F(ProjectTransfers, RecordUploadDatesWritesKeysBelowThePrefix) {
    struct Case {
        const char* Prefix;
        QStringList Results;
        QStringList Expected;
    };
    const Case Cases[] = {
        {"", {S("css/site.css=1234567")}, {S("css\\site.css=1234567")}},
        {"sub/", {S("css/site.css=1234567")}, {S("sub\\css\\site.css=1234567")}},
        {"", {S("a.css=1"), S("a.css=2"), S("b.css=3")}, {S("a.css=1"), S("b.css=3")}},
        {"", {S("css/A.css=1"), S("css/a.css=2")}, {S("css\\A.css=1"), S("css\\a.css=2")}},
        {"", {S("no equals sign"), S("=5"), S("c.css=")}, {S("c.css=")}},
    };
    int N = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(N);
        const QString Name = QStringLiteral("p%1").arg(N++);
        RecordUploadDates(Name, C.Results, S(C.Prefix));
        EXPECT_EQ(UploadLines(Name), C.Expected);
    }
    RecordUploadDates(S("p0"), {S("css/site.css=99"), S("css/new.css=7")}, QString());
    EXPECT_EQ(UploadLines(S("p0")), QStringList({S("css\\site.css=99"), S("css\\new.css=7")}));
    EXPECT_EQ(UploadLines(S("p1")), QStringList({S("sub\\css\\site.css=1234567")}));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// One saved file of the project: one publish of its path below the root, from the root, to the
// project's folder; the completion records its date. A file outside the root or not on disk:
// the message, nothing started.
TEST_F(ProjectTransfers, UploadProjectFileStartsOnePublishAndRecordsTheDate) {
    const QString Site = Make(S("css/site.css"));
    UploadProjectFile(Site, Project, S("Shop"));
    ASSERT_EQ(Started.size(), 1u);
    const TStarted& T = Started[0];
    EXPECT_EQ(T.Kind, S("publish"));
    EXPECT_EQ(T.Files, QStringList({S("css/site.css")}));
    EXPECT_EQ(T.BaseFolders, QStringList({Root + u'/'}));
    EXPECT_EQ(T.RemoteFolder, Project.FtpFolder);
    EXPECT_EQ(T.TransferID, S("Shop"));
    EXPECT_TRUE(Messages.isEmpty());
    T.Done(S("Shop"), {S("css/site.css=1234567")});
    EXPECT_EQ(UploadLines(S("Shop")), QStringList({S("css\\site.css=1234567")}));

    WriteFile(Box.Path(S("shop2/a.css")), "x");
    for (const QString& Outside :
         {Box.Path(S("shop2/a.css")), Root + S("/css/missing.css"), Root + S("/css")}) {
        SCOPED_TRACE(Outside.toStdString());
        Messages.clear();
        UploadProjectFile(Outside, Project, S("Shop"));
        EXPECT_EQ(Messages, QStringList({strNoProjectFile}));
    }
    EXPECT_EQ(Started.size(), 1u);
}

// Open documents of which some are outside: one box, one transfer with the project's files in
// order; none inside: the other box and no transfer.
TEST_F(ProjectTransfers, UploadOpenProjectFilesBoxes) {
    const QString A = Make(S("index.php"));
    const QString B = Make(S("css/site.css"));
    const QString Out = Box.Path(S("elsewhere/a.php"));
    WriteFile(Out, "x");
    const QString Gone = Root + S("/gone.php");

    UploadOpenProjectFiles({A, Out, B, Gone}, Project, S("Shop"));
    EXPECT_EQ(Messages, QStringList({strNoProjectFiles}));
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0].Files, QStringList({S("index.php"), S("css/site.css")}));
    EXPECT_EQ(Started[0].BaseFolders, QStringList({Root + u'/', Root + u'/'}));

    Messages.clear();
    UploadOpenProjectFiles({A, B}, Project, S("Shop"));
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Started.size(), 2u);

    Messages.clear();
    UploadOpenProjectFiles({Out, Gone}, Project, S("Shop"));
    EXPECT_EQ(Messages, QStringList({strNotPublished}));
    EXPECT_EQ(Started.size(), 2u);
}

// Two folder publishes queued one behind the other, each with its folder's prefix: each
// completion records below its own prefix, whichever ends first.
TEST_F(ProjectTransfers, QueuedFolderPublishesKeepTheirPrefixes) {
    PublishProjectFiles({S("a.css")}, {Root + S("/css/")}, Project.FtpFolder, S("Shop"), S("css/"));
    PublishProjectFiles({S("a.js")}, {Root + S("/js/")}, Project.FtpFolder, S("Shop"), S("js/"));
    ASSERT_EQ(Started.size(), 2u);
    Started[1].Done(S("Shop"), {S("a.js=2")});
    Started[0].Done(S("Shop"), {S("a.css=1")});
    EXPECT_EQ(UploadLines(S("Shop")), QStringList({S("js\\a.js=2"), S("css\\a.css=1")}));
}

// Reload and delete name the file in its sub-folder, from the root on both sides; outside the
// root only the message. The local file goes when the remote delete completes, not before.
TEST_F(ProjectTransfers, ReloadAndDeleteNameTheFileInItsSubFolder) {
    const QString Site = Make(S("css/site.css"));
    ReloadProjectFileFromFtp(Site, Project, S("Shop"));
    DeleteProjectFileLocalAndRemote(Site, Project, S("Shop"));
    ASSERT_EQ(Started.size(), 2u);
    for (const TStarted& T : Started) {
        SCOPED_TRACE(T.Kind.toStdString());
        EXPECT_EQ(T.Files, QStringList({S("site.css")}));
        EXPECT_EQ(T.BaseFolders, QStringList({Root}));
        EXPECT_EQ(T.SubFolder, S("css/"));
        EXPECT_EQ(T.RemoteFolder, Project.FtpFolder);
        EXPECT_EQ(T.TransferID, S("Shop"));
    }
    EXPECT_TRUE(QFile::exists(Site));
    Started[1].DeleteDone(S("Shop"), Root + S("/css/site.css"));
    EXPECT_FALSE(QFile::exists(Site));

    const QString Out = Box.Path(S("shop2/a.css"));
    ReloadProjectFileFromFtp(Out, Project, S("Shop"));
    DeleteProjectFileLocalAndRemote(Out, Project, S("Shop"));
    EXPECT_EQ(Messages, QStringList({strNoProjectFile, strNoProjectFile}));
    EXPECT_EQ(Started.size(), 2u);
}

// Without a current project the Reload from FTP command says so and starts nothing.
TEST_F(ProjectTransfers, ReloadCommandWithoutAProject) {
    AppSettings.SelectedProject.clear();
    ReloadFileFromFtpCommand(Make(S("a.php")));
    EXPECT_EQ(Messages, QStringList({strNoProjectSelected}));
    EXPECT_TRUE(Started.empty());
}

// The compare copy keeps the file's sub-folder below lw_ftpcompare and is the bytes the window
// fetched; a copy left from an earlier comparison does not pass for a failed one.
TEST_F(ProjectTransfers, CompareCopyKeepsItsSubFolderAndBytes) {
    const QString Nested = Make(S("css/a.css"));
    const QString Top = Make(S("a.css"));
    QStringList Got;
    int Failures = 0;
    const auto Success = [&](const QString& Local, const QString& Copy) { Got << Local << Copy; };
    const auto Failure = [&] { ++Failures; };
    DownloadProjectFileForCompare(Nested, Project, Success, Failure);
    DownloadProjectFileForCompare(Top, Project, Success, Failure);
    ASSERT_EQ(Started.size(), 2u);
    const QString Folder = ProjectCompareFolder();
    EXPECT_TRUE(Folder.endsWith(S("/lw_ftpcompare")));
    EXPECT_TRUE(Folder.startsWith(QDir::cleanPath(GetTempDir())));
    EXPECT_EQ(Started[0].Kind, S("fetch"));
    EXPECT_EQ(Started[0].Files, QStringList({S("a.css")}));
    EXPECT_EQ(Started[0].SubFolder, S("css/"));
    EXPECT_EQ(Started[0].RemoteFolder, Project.FtpFolder);
    EXPECT_EQ(Started[1].SubFolder, S(""));

    // The window hands over the file it received, as the server sent it.
    const QByteArray Remote("\xEF\xBB\xBF"
                            "body {}\r\n.x {}\r\n");
    const QString Received = Box.Path(S("lwftp1.tmp"));
    WriteFile(Received, Remote);
    Started[0].Fetched(S("Shop"), Received, false);
    EXPECT_EQ(Got, QStringList({Nested, Folder + S("/css/a.css")}));
    EXPECT_EQ(ReadFile(Folder + S("/css/a.css")), Remote);
    Started[1].Missing(S("Shop"));
    EXPECT_EQ(Failures, 1);
    EXPECT_FALSE(QFile::exists(Folder + S("/a.css")));

    // Asked again, the old copy is gone before the download, so a failure leaves none.
    DownloadProjectFileForCompare(Nested, Project, Success, Failure);
    EXPECT_FALSE(QFile::exists(Folder + S("/css/a.css")));
    Started.back().Missing(S("Shop"));
    EXPECT_EQ(Failures, 2);
    EXPECT_EQ(Got.size(), 2);
}
