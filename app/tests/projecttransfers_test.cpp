// The project's transfer commands in the assembled window, the File Transfer window played by a
// recorder of what it was asked to do: Reload from FTP of a document open in two views (a
// modified one asks once, No keeps its text and mark), the Save and Upload command's lists and
// the upload date it leaves, and a file outside the project told so.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/messagetexts.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/remotesitesservice.h"
#include "shell/globalsettings.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

struct TStarted {
    QString Kind;
    QStringList Files;
    QStringList BaseFolders;
    QString SubFolder;
    QString TransferID;
    TFtpPublishFinishedEvent Done;
};

class ProjectTransferCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Root = QDir::cleanPath(TestHome() + S("/projects/shop"));
        QDir(Root).removeRecursively();
        QDir().mkpath(Root + S("/css"));
        TProjectFolder Project;
        Project.RootFolder = Root;
        Project.FtpFolder = S("FTP::site\\/www|");
        WriteProject(S("Shop"), Project);
        OldProject = AppSettings.SelectedProject;
        AppSettings.SelectedProject = S("Shop");
        OwnService = ExchangeRemoteSites(std::make_unique<TRemoteSitesService>());
        TProjectTransferStarters& St = ProjectTransferStarters();
        St.Publish = [this](const QStringList& Files, const QStringList& Bases, const QString&,
                            const QString& ID, TFtpPublishFinishedEvent Done) {
            Started.push_back({S("publish"), Files, Bases, {}, ID, std::move(Done)});
        };
        St.Reload = [this](const QStringList& Files, const QString& Base, const QString&,
                           const QString& Sub, const QString& ID, TFtpPublishFinishedEvent Done) {
            Started.push_back({S("reload"), Files, {Base}, Sub, ID, std::move(Done)});
        };
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Told.append(Text);
            return QMessageBox::Ok;
        };
        DocumentAsk = [this](const QString& Text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            Asked.append(Text);
            return Answer;
        };
    }
    void TearDown() override {
        CloseAllTestDocuments();
        DocumentAsk = nullptr;
        UserPrompts().Ask = nullptr;
        ResetProjectTransferStarters();
        // The project first: putting the service back tells the commands what they now have.
        AppSettings.SelectedProject = OldProject;
        ExchangeRemoteSites(std::move(OwnService));
    }
    static void Run(const char* Command) {
        QAction* A = DataActions()->Action(QLatin1String(Command));
        ASSERT_NE(A, nullptr);
        ASSERT_TRUE(A->isEnabled()) << A->statusTip().toStdString();
        A->trigger();
        QCoreApplication::processEvents();
    }
    static QStringList TextOf(TChildForm* Form) { return Form->Editor()->Lines().ToStringList(); }

    QString Root;
    QString OldProject;
    std::unique_ptr<TRemoteSites> OwnService;
    std::vector<TStarted> Started;
    QStringList Told;
    QStringList Asked;
    QMessageBox::StandardButton Answer = QMessageBox::No;
};

} // namespace

// The document open in two views: unmodified, both take the server's text without a question;
// modified, one question for the document: No keeps the typed text, still modified, in both
// views; Yes gives both the server's text, unmodified. The file on disk is the server's either
// way.
TEST_F(ProjectTransferCommands, ReloadFromFtpOfADocumentInTwoViews) {
    struct Case {
        const char* Typed;
        QMessageBox::StandardButton Answer;
        int Questions;
        QStringList Text;
        bool Modified;
    };
    const Case Cases[] = {
        {"", QMessageBox::No, 0, {S("remote")}, false},
        {"x", QMessageBox::No, 1, {S("xlocal")}, true},
        {"x", QMessageBox::Yes, 1, {S("remote")}, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Typed) + (C.Answer == QMessageBox::Yes ? " yes" : " no"));
        Started.clear();
        Asked.clear();
        const QString File = Root + S("/css/site.css");
        {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write("local\n");
        }
        TChildForm* First = OpenTestFile(File);
        ASSERT_NE(First, nullptr);
        TChildForm* Second = DuplicateActiveDocument(0);
        ASSERT_NE(Second, nullptr);
        QCoreApplication::processEvents();
        TypeText(Second->Editor(), S(C.Typed));
        Answer = C.Answer;

        Run("ActReloadFromFTP");
        ASSERT_EQ(Started.size(), 1u);
        EXPECT_EQ(Started[0].Kind, S("reload"));
        EXPECT_EQ(Started[0].Files, QStringList({S("site.css")}));
        EXPECT_EQ(Started[0].BaseFolders, QStringList({Root}));
        EXPECT_EQ(Started[0].SubFolder, S("css/"));
        EXPECT_EQ(Started[0].TransferID, S("Shop"));
        // The window received the file over the local one and reports it.
        {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write("remote\n");
        }
        Started[0].Done(S("Shop"), {File});
        QCoreApplication::processEvents();

        EXPECT_EQ(Asked.size(), C.Questions) << Asked.join(u'\n').toStdString();
        for (TChildForm* View : {First, Second}) {
            EXPECT_EQ(TextOf(View).mid(0, 1), C.Text);
            EXPECT_EQ(View->Editor()->Modified(), C.Modified);
        }
        EXPECT_TRUE(Told.isEmpty()) << Told.join(u'\n').toStdString();
        CloseAllTestDocuments();
    }
}

// Save and Upload of a project file: one publish of its path below the root, and the date the
// window reports lands in projects_upload.ini under the project. A file outside the root: the
// message, nothing started, for upload and reload alike.
TEST_F(ProjectTransferCommands, UploadRecordsTheDateAndOutsideFilesAreTold) {
    const QString File = Root + S("/css/site.css");
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write("body {}\n");
    }
    ASSERT_NE(OpenTestFile(File), nullptr);
    Run("ActProjectUpload");
    ASSERT_EQ(Started.size(), 1u);
    EXPECT_EQ(Started[0].Kind, S("publish"));
    EXPECT_EQ(Started[0].Files, QStringList({S("css/site.css")}));
    EXPECT_EQ(Started[0].BaseFolders, QStringList({Root + u'/'}));
    Started[0].Done(S("Shop"), {S("css/site.css=1234567")});
    TMemDataFile Dates(ProjectsUploadIniFile());
    EXPECT_EQ(Dates.ReadString(S("Shop"), S("css\\site.css")), S("1234567"));

    const QString Outside = QDir::cleanPath(TestHome() + S("/projects/shop2/a.css"));
    QDir().mkpath(QDir::cleanPath(Outside + S("/..")));
    {
        QFile F(Outside);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write("a {}\n");
    }
    ASSERT_NE(OpenTestFile(Outside), nullptr);
    Run("ActReloadFromFTP");
    Run("ActProjectUpload");
    EXPECT_EQ(Told, QStringList({strNoProjectFile, strNoProjectFile}));
    EXPECT_EQ(Started.size(), 1u);
}
