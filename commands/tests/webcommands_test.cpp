// The project, remote-site and web commands over real documents, with the projects and remote
// sites answered by a recording fake: the busy transfer slot, the address history, downloaded
// remote files, Save to FTP, the linked files a page offers for publishing, Open Folder's
// pseudo-project, the selection repair after Manage Projects, publishing and uploading, and the
// comparison's argument list.
#include "commands/filecommands.h"
#include "commands/tests/fakefeatures.h"
#include "commands/tests/textcommandtesting.h"
#include "commands/userprompts.h"
#include "commands/webcommands.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>

namespace {

class WebCommands : public TextCommandTest {
protected:
    void SetUp() override {
        TextCommandTest::SetUp();
        Saved = AppSettings;
        SavedHistory = Environment().UrlHistory;
        SavedRecent = Environment().RecentFiles;
        Environment().UrlHistory.clear();
        auto sites = std::make_unique<TFakeRemoteSites>();
        Sites = sites.get();
        SetRemoteSites(std::move(sites));
        UserPrompts().Ask = [this](const QString& Caption, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Caption + QStringLiteral(": ") + Text;
            return Replies.isEmpty() ? QMessageBox::No : Replies.takeFirst();
        };
        WebCommandHooks() = {};
        WebCommandHooks().OnStartAddressDownload = [this](const QString& A) { Downloads << A; };
        WebCommandHooks().OnStopAddressDownload = [this] { Downloads << QStringLiteral("stop"); };
        WebCommandHooks().OnShellOpen = [this](const QString& T) {
            Shell << T;
            return true;
        };
        WebCommandHooks().OnAskUrl = [this](const QStringList&, QString& Address) {
            if (UrlAnswers.isEmpty())
                return false;
            Address = UrlAnswers.takeFirst();
            return true;
        };
        WebCommandHooks().OnBrowseFolder = [this](QString& Folder) {
            if (FolderAnswers.isEmpty())
                return false;
            Folder = FolderAnswers.takeFirst();
            return true;
        };
        Window->OnStartProgram = [this](const QString& Program, const QStringList& Arguments) {
            Started << (QStringList{Program} + Arguments);
            return true;
        };
        UrlBox = new QComboBox(Window.get());
        UrlBox->setObjectName(QStringLiteral("cbxURL"));
        UrlBox->setEditable(true);
        Connected = ConnectWebCommands(*Actions, *Window);
    }
    void TearDown() override {
        AppSettings = Saved;
        Environment().UrlHistory = SavedHistory;
        Environment().RecentFiles = SavedRecent;
        UserPrompts() = {};
        WebCommandHooks() = {};
        FileCommandHooks().OnCompareWithRemote = nullptr;
        SetRemoteSites(nullptr);
        TextCommandTest::TearDown();
    }
    std::string SiteCalls() const { return Sites->Calls.join(u'\n').toStdString(); }
    // The document windows' file names, in list order.
    static QStringList Documents() {
        QStringList names;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            names << ChildFormManager->GetChild(i)->FName;
        return names;
    }
    void SelectProject(const QString& Name, const QString& FtpFolder = QStringLiteral("/www")) {
        TProjectFolder p;
        p.RootFolder = Box.Path(QStringLiteral("docs"));
        p.FtpFolder = FtpFolder;
        Sites->Projects[Name] = p;
        AppSettings.SelectedProject = Name;
    }

    TAppSettings Saved;
    QStringList SavedHistory;
    QStringList SavedRecent;
    TFakeRemoteSites* Sites = nullptr;
    QComboBox* UrlBox = nullptr;
    QStringList Connected;
    QStringList Messages;
    QList<QMessageBox::StandardButton> Replies;
    QStringList Downloads;
    QStringList Shell;
    QStringList UrlAnswers;
    QStringList FolderAnswers;
    QList<QStringList> Started;
};

const QString BusyMessage = QStringLiteral(
    "Corvel PHP 2025: Another FTP transfer is in progress. Only one FTP transfer is supported at "
    "a time.");

// While another transfer holds the slot, Save to FTP, Publish to FTP and Publish Project say so
// and change nothing.
TEST_F(WebCommands, BusyTransferSlot) {
    Sites->Busy = true;
    SelectProject(QStringLiteral("site"));
    TChildForm* f = OpenMarked(QStringLiteral("a.htm"), QStringLiteral("<p>|</p>"));
    f->Editor()->SetModified(true);
    for (const char* name : {"ActFTPSave", "ActPublishToWeb", "ActProjectPublish"})
        Run(name);
    EXPECT_EQ(Messages, (QStringList{BusyMessage, BusyMessage, BusyMessage}));
    EXPECT_TRUE(Sites->Calls.isEmpty());
    EXPECT_TRUE(f->Editor()->Modified());
    EXPECT_EQ(f->FName, Box.Path(QStringLiteral("docs/a.htm")));
}

// Run puts the address on top every time; Open URL moves it there once. An address that names
// an existing file opens it and downloads nothing; Stop abandons the download.
TEST_F(WebCommands, AddressHistory) {
    UrlBox->setEditText(QStringLiteral("https://example.org/"));
    Run("ActOpenURL2");
    Run("ActOpenURL2");
    EXPECT_EQ(Environment().UrlHistory, (QStringList{QStringLiteral("https://example.org/"),
                                                     QStringLiteral("https://example.org/")}));
    EXPECT_EQ(Shell.size(), 2);
    EXPECT_EQ(UrlBox->currentText(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(UrlBox->count(), 2);
    Environment().UrlHistory.clear();
    UrlBox->setEditText(QStringLiteral("https://example.org/a.php"));
    Run("ActOpenURL");
    Run("ActOpenURL");
    UrlAnswers = {QStringLiteral("https://example.org/b.css")};
    Run("ActOpenURLMenu");
    EXPECT_EQ(Environment().UrlHistory, (QStringList{QStringLiteral("https://example.org/b.css"),
                                                     QStringLiteral("https://example.org/a.php")}));
    EXPECT_EQ(Downloads, (QStringList{QStringLiteral("https://example.org/a.php"),
                                      QStringLiteral("https://example.org/a.php"),
                                      QStringLiteral("https://example.org/b.css")}));
    // a local file
    const QString file = File(QStringLiteral("local.htm"), "<p>x</p>");
    UrlAnswers = {file};
    Run("ActOpenURLMenu");
    EXPECT_EQ(Documents(), QStringList{file});
    EXPECT_EQ(Downloads.size(), 3);
    Run("ActStopURL");
    EXPECT_EQ(Downloads.last(), QStringLiteral("stop"));
    // an empty box and a cancelled dialog do nothing
    UrlBox->setEditText(QString());
    Run("ActOpenURL");
    Run("ActOpenURL2");
    Run("ActOpenURLMenu");
    EXPECT_EQ(Downloads.size(), 4);
    EXPECT_EQ(Shell.size(), 2);
}

// Remote files: a missing copy is skipped, a new one opens under its remote name; one already
// open is reverted on Yes, only shown on No; the temporary copies are deleted.
TEST_F(WebCommands, DownloadedRemoteFiles) {
    const QString remote = QStringLiteral("FTP::site\\www|index.htm");
    const QString copy1 = File(QStringLiteral("t1.tmp"), "<p>remote</p>");
    OpenFtpDownloadedFiles({QStringLiteral("FTP::site\\www|gone.htm"), remote},
                           {Box.Path(QStringLiteral("docs/none.tmp")), copy1});
    ASSERT_EQ(Documents(), QStringList{remote});
    EXPECT_EQ(ChildFormManager->GetChild(0)->CrLfText(), QStringLiteral("<p>remote</p>\r\n"));
    EXPECT_FALSE(QFile::exists(copy1));
    EXPECT_EQ(Environment().RecentFiles.value(0), remote);
    // already open, answered No: the open window comes forward, nothing new
    OpenMarked(QStringLiteral("other.htm"), QStringLiteral("|"));
    const QString copy2 = File(QStringLiteral("t2.tmp"), "<p>newer</p>");
    Replies = {QMessageBox::No};
    OpenFtpDownloadedFiles({QStringLiteral("ftp::SITE\\www|index.htm")}, {copy2});
    EXPECT_EQ(Documents().size(), 2);
    EXPECT_EQ(ChildFormManager->ActiveChild()->FName, remote);
    EXPECT_EQ(ChildFormManager->ActiveChild()->CrLfText(), QStringLiteral("<p>remote</p>\r\n"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("is already open")));
    // answered Yes: the same window holds the remote text
    const QString copy3 = File(QStringLiteral("t3.tmp"), "<p>newer</p>");
    Replies = {QMessageBox::Yes};
    OpenFtpDownloadedFiles({remote}, {copy3});
    EXPECT_EQ(Documents().size(), 2);
    TChildForm* held = nullptr;
    for (int i = 0; i < ChildFormManager->FormCount(); ++i)
        if (ChildFormManager->GetChild(i)->FName == remote)
            held = ChildFormManager->GetChild(i);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->CrLfText(), QStringLiteral("<p>newer</p>\r\n"));
}

// A downloaded copy becomes a document as a local file does: a save writes back its bytes,
// whatever its line breaks, byte-order mark, code page or NUL bytes, and the status bar gives
// the file's own size. The same holds for an open window reverted to the copy.
TEST_F(WebCommands, DownloadedRemoteFilesKeepTheirBytes) {
    AppSettings.AnsiUtf8 = false;
    const struct {
        const char* Name;
        QByteArray Bytes;
    } Rows[] = {
        {"crlf.php", QByteArray("<?php\r\necho 1;\r\n// ok\r\n")},
        {"nul.bin", QByteArray("GIF89a\r\n\0\x01\r\n\0\0end\r\n", 21)},
        {"bom.htm", QByteArray("\xEF\xBB\xBF<p>caf\xC3\xA9</p>\r\n")},
        {"utf16.txt", QByteArray("\xFF\xFE"
                                 "a\0\r\0\n\0b\0",
                                 10)},
        {"latin.txt", QByteArray("caf\xE9\r\nna\xEFve\r\n")},
    };
    const auto saved = [](TChildForm* Form) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(Form->Editor()->Lines().SaveToStream(out));
        return out.data();
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const QString remote = QStringLiteral("FTP::site\\www|") + QLatin1String(Row.Name);
        OpenFtpDownloadedFiles({remote}, {File(QStringLiteral("new.tmp"), Row.Bytes)});
        TChildForm* f = FindDocumentByFileName(remote);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->Editor()->Modified());
        EXPECT_EQ(saved(f), Row.Bytes);
        EXPECT_EQ(DocumentByteSize(f->Editor()->Lines(), f->TextEncoding), Row.Bytes.size());
        // held in a window that has other text: Yes gives it the copy's bytes
        ReloadDocumentText(f, QStringLiteral("other\r\n"), true, false, true);
        f->Editor()->Lines().SetLineBreak(lbLF);
        Replies = {QMessageBox::Yes};
        OpenFtpDownloadedFiles({remote}, {File(QStringLiteral("again.tmp"), Row.Bytes)});
        EXPECT_EQ(saved(f), Row.Bytes);
        EXPECT_FALSE(f->Editor()->Modified());
        CloseAll();
    }
}

// Save to FTP: the text as a save of the document writes it (its line breaks and its final
// break); a save that succeeded renames the document and marks it saved; the FTP tree is
// refreshed either way.
TEST_F(WebCommands, SaveToFtp) {
    AppSettings.TextFormat = 1;
    TChildForm* f = OpenMarked(QStringLiteral("a.htm"), QStringLiteral("a\n|b"));
    f->Editor()->SetModified(true);
    Run("ActFTPSave");
    EXPECT_TRUE(f->Editor()->Modified());
    Sites->BrowseResult = true;
    Sites->SaveAsName = QStringLiteral("FTP::site\\www|a.htm");
    Run("ActFTPSave");
    EXPECT_FALSE(f->Editor()->Modified());
    EXPECT_EQ(f->FName, Sites->SaveAsName);
    const QString name = Box.Path(QStringLiteral("docs/a.htm"));
    EXPECT_EQ(SiteCalls(), QStringLiteral("BrowseFtpSaveAs(%1|a\nb\n)\nRefreshFtpConnections()\n"
                                          "BrowseFtpSaveAs(%1|a\nb\n)\nRefreshFtpConnections()")
                               .arg(name)
                               .toStdString());
}

// Publish to FTP offers the images, style sheets and scripts of the page that lie in or below
// its folder: not those written from the root ("/"), not those outside, not hyperlinks.
TEST_F(WebCommands, LinkedFilesOffered) {
    for (const char* f : {"css/site.css", "img/logo.png", "js/app.js", "other.htm", "root.css"})
        File(QLatin1String(f), "x");
    const QString outside = Box.Path(QStringLiteral("outside.css"));
    WriteFile(outside, "x");
    const QString page = QStringLiteral(
        "<link rel=\"stylesheet\" href=\"css/site.css\">\n"
        "<link rel=\"stylesheet\" href=\"/root.css\">\n"
        "<link rel=\"stylesheet\" href=\"../outside.css\">\n"
        "<img src=\"img/logo.png\"><img src=\"img/logo.png\"><img src=\"img/missing.png\">\n"
        "<script src=\"js/app.js\"></script>\n"
        "<a href=\"other.htm\">other</a>|\n");
    const QString file = File(QStringLiteral("page.htm"), page.toUtf8());
    EXPECT_EQ(CollectLinkedFiles(file, page),
              (QStringList{QStringLiteral("css/site.css"), QStringLiteral("img/logo.png"),
                           QStringLiteral("js/app.js")}));
    // the same link without the leading slash is offered
    EXPECT_EQ(
        CollectLinkedFiles(file, QStringLiteral("<link rel=\"stylesheet\" href=\"root.css\">")),
        QStringList{QStringLiteral("root.css")});
    // through the command: saved first, the kept files published
    TChildForm* f = OpenMarked(QStringLiteral("page.htm"), page);
    f->Editor()->SetModified(true);
    Sites->LinkedKeepAll = false;
    Sites->LinkedKept = {QStringLiteral("js/app.js")};
    Run("ActPublishToWeb");
    EXPECT_FALSE(f->Editor()->Modified());
    EXPECT_EQ(Sites->LinkedOffered.size(), 3);
    EXPECT_EQ(SiteCalls(), QStringLiteral("BrowseFtpPublish(%1|js/app.js)\nRefreshFtpConnections()")
                               .arg(f->FName)
                               .toStdString());
}

// An untitled page is published only once saved; a remote document is not published from here.
TEST_F(WebCommands, PublishNeedsASavedLocalFile) {
    NewDocument(QStringLiteral("*.htm"), QStringLiteral("<p></p>"), false);
    Replies = {QMessageBox::No};
    Run("ActPublishToWeb");
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Publish: The file needs to be saved")));
    EXPECT_TRUE(Sites->Calls.isEmpty());
}

// Open Folder: the previous pseudo-project goes before the new one is written, so the list
// never shows two; the new one becomes current.
TEST_F(WebCommands, OpenFolderReplacesThePseudoProject) {
    const QString first = Box.Path(QStringLiteral("docs/site"));
    const QString second = Box.Path(QStringLiteral("docs/shop/"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    Sites->Projects[QStringLiteral("real")] = TProjectFolder();
    FolderAnswers = {first, second};
    Run("ActFolderOpen");
    Run("ActFolderOpen");
    Run("ActFolderOpen"); // cancelled
    EXPECT_EQ(SiteCalls(), QStringLiteral("WriteProject(/site|%1|%1|*|%1|temporary)\n"
                                          "DeleteProject(/site)\n"
                                          "WriteProject(/shop|%2|%2|*|%2|temporary)")
                               .arg(first, second)
                               .toStdString());
    QStringList listed;
    for (int i = 0; i < Window->cbxProjects()->count(); ++i)
        listed << Window->cbxProjects()->itemText(i);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("/shop"), QStringLiteral("real")}));
    EXPECT_EQ(FolderProjectName(QStringLiteral("/w/site/")), QStringLiteral("/site"));
}

// After Manage Projects: a deleted selected project leaves none selected and the status pane
// says so; deleting another keeps the selection.
TEST_F(WebCommands, ManageProjectsRepairsTheSelection) {
    Window->OnSetCurrentProject = [](const QString&, QString&, QString&) { return true; };
    for (const char* name : {"one", "two"})
        SelectProject(QLatin1String(name));
    Window->cbxProjects()->addItems({QStringLiteral("one"), QStringLiteral("two")});
    Window->SwitchProject(QStringLiteral("two"));
    Sites->DeleteInManager = {QStringLiteral("one")};
    Run("ActProjectManage");
    EXPECT_EQ(AppSettings.SelectedProject, QStringLiteral("two"));
    EXPECT_EQ(Window->cbxProjects()->currentText(), QStringLiteral("two"));
    Sites->DeleteInManager = {QStringLiteral("two")};
    Run("ActProjectManage");
    EXPECT_TRUE(AppSettings.SelectedProject.isEmpty());
    EXPECT_EQ(Window->cbxProjects()->currentIndex(), -1);
    EXPECT_EQ(Window->StatusPanelProject()->text(), QStringLiteral("no project loaded"));
    EXPECT_EQ(SiteCalls(), "ManageProjects()\nManageProjects()\nShowExplorerFolders()");
}

// The project commands need a project, Publish Project a remote folder too.
TEST_F(WebCommands, ProjectCommandsNeedAProject) {
    const QString noProject = QStringLiteral(
        "Corvel PHP 2025: There is no project selected. Please select a valid project from the "
        "Project menu.");
    AppSettings.SelectedProject.clear();
    for (const char* name :
         {"ActProjectEditCurrent", "ActProjectUpload", "ActProjectUploadAll", "ActProjectPublish"})
        Run(name);
    EXPECT_EQ(Messages, (QStringList{noProject, noProject, noProject, noProject}));
    Messages.clear();
    SelectProject(QStringLiteral("site"), QString());
    Run("ActProjectPublish");
    EXPECT_EQ(Messages, QStringList{QStringLiteral(
                            "Corvel PHP 2025: No remote folder is specified for the current "
                            "project. Please check the project properties.")});
    SelectProject(QStringLiteral("site"));
    Run("ActProjectEditCurrent");
    Run("ActProjectPublish");
    EXPECT_EQ(SiteCalls(), "EditProject(site)\nSelectFilesToPublish(site)\n"
                           "PublishFilesToFtp(a.php|/www|site)");
}

// Publish All Open Files saves the titled documents with files and uploads those; untitled
// documents stay out.
TEST_F(WebCommands, UploadAllOpenFiles) {
    SelectProject(QStringLiteral("site"));
    const QString a = File(QStringLiteral("a.php"));
    TChildForm* fa = Open(a, QStringLiteral("<?php echo 2;\n"));
    fa->Editor()->SetModified(true);
    NewDocument(QStringLiteral("*.htm"), QStringLiteral("x"), true);
    Run("ActProjectUploadAll");
    EXPECT_FALSE(fa->Editor()->Modified());
    EXPECT_EQ(SiteCalls(), QStringLiteral("UploadOpenProjectFiles(%1)").arg(a).toStdString());
}

// Compare with Remote: the comparison program and its arguments come from DiffPath split first,
// the placeholders (any case) replaced inside each argument, so names with blanks stay one
// argument; a missing copy is reported; no tool, or no project, stops early.
TEST_F(WebCommands, CompareWithRemoteArguments) {
    ASSERT_TRUE(FileCommandHooks().OnCompareWithRemote);
    const QString local = QStringLiteral("/w/my site/a b.php");
    AppSettings.DiffPath.clear();
    CompareWithRemote(local);
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral("Corvel PHP 2025: You must first specify an external file "
                                         "comparison tool in Preferences.")});
    AppSettings.DiffPath = QStringLiteral("\"/opt/diff tools/meld\" --label=%FILE1 %File2");
    AppSettings.SelectedProject.clear();
    CompareWithRemote(local);
    EXPECT_TRUE(Sites->Calls.isEmpty());
    SelectProject(QStringLiteral("site"));
    Sites->Downloaded = QStringLiteral("/tmp/compare/a b.php");
    CompareWithRemote(local);
    ASSERT_EQ(Started.size(), 1);
    EXPECT_EQ(Started[0], (QStringList{QStringLiteral("/opt/diff tools/meld"),
                                       QStringLiteral("--label=/w/my site/a b.php"),
                                       QStringLiteral("/tmp/compare/a b.php")}));
    Messages.clear();
    Sites->Downloaded.clear();
    CompareWithRemote(local);
    EXPECT_EQ(Messages, QStringList{QStringLiteral(
                            "Corvel PHP 2025: File could not be found on FTP server.")});
}

} // namespace
