// Remote documents and project transfers in the assembled program against a real FTP server
// (vsftpd, started by the test on 127.0.0.1, serving a temporary folder): what the person does
// through commands, keys and the File Transfer window, then the served folder, the local files,
// the upload dates and what the window showed. Needs root for the server; skips otherwise.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "commands/featureservices.h"
#include "commands/servicefeatures.h"
#include "commands/userprompts.h"
#include "documents/childform.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/datafiles.h"
#include "foundation/registryapi.h"
#include "foundation/secretstore.h"
#include "foundation/stringsu.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "remote/browseftpwindow.h"
#include "remote/connectdialog.h"
#include "remote/filelistview.h"
#include "remote/filexpanel.h"
#include "remote/foldermappingdialog.h"
#include "remote/ftpconnections.h"
#include "remote/ftplocalpane.h"
#include "remote/ftpoperations.h"
#include "remote/ftpsettings.h"
#include "remote/hostchecks.h"
#include "remote/overwriteconfirm.h"
#include "remote/projectdialogs.h"
#include "remote/projectstore.h"
#include "remote/projecttransfers.h"
#include "remote/publishdialog.h"
#include "remote/publishdialogs.h"
#include "remote/remotesitesservice.h"
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/transferwait.h"
#include "remote/transferwindow.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "shell/statustexts.h"
#include "shell/toolpanels.h"
#include "tests/support/privatekeyring.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace testservers;

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// The servers live as long as the test program: each row's files are cleared from them.
TSharedServers& Servers() {
    static TSharedServers S;
    return S;
}

class RemoteServers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        if (!Servers().Reason.isEmpty())
            GTEST_SKIP() << Servers().Reason.toStdString();
        ASSERT_NE(Servers().Plain().Port(), 0) << Servers().Plain().Error().toStdString();
        Folder().ClearServed();
        ASSERT_TRUE(Folder().MakeServedDir(S("site")));
        SavedSettings = FtpSettings;
        TFtpSite Site;
        Site.Name = S("srv");
        Site.Host = S("127.0.0.1");
        Site.Port = Servers().Plain().Port();
        Site.Username = QString::fromLatin1(TestUser);
        Site.Password = QString::fromLatin1(TestPassword);
        Site.ServerType = fstFTP;
        Site.Passive = true;
        FtpSettings.FtpSites.append(Site);
        FtpSettings.OverwritePrompt = false;

        Root = QDir::cleanPath(TestHome() + S("/web"));
        QDir(Root).removeRecursively();
        QDir().mkpath(Root);
        Project.RootFolder = Root;
        // The login starts in the served folder; paths are the server's own (no chroot).
        Project.FtpFolder = S("FTP::srv\\") + Folder().Served() + S("/site|");
        WriteProject(S("Web"), Project);
        {
            // Each row starts without upload dates.
            TMemDataFile Dates(ProjectsUploadIniFile());
            Dates.EraseSection(S("Web"));
            Dates.UpdateFile();
        }
        OldProject = AppSettings.SelectedProject;
        AppSettings.SelectedProject = S("Web");
        OwnService = ExchangeRemoteSites(std::make_unique<TRemoteSitesService>());

        SetErrorMessageHandler(
            [this](TMessageKind, const QString&, const QString& Text) { Messages << Text; });
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return QMessageBox::Ok;
        };
        DocumentAsk = [this](const QString& Text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            Asked << Text;
            return QMessageBox::No;
        };
    }
    void TearDown() override {
        if (!OwnService)
            return;
        EXPECT_TRUE(TransfersDone());
        CloseAllTestDocuments();
        DocumentAsk = nullptr;
        UserPrompts().Ask = nullptr;
        InstallMessageBoxes();
        // The project first: putting the service back tells the commands what they now have.
        AppSettings.SelectedProject = OldProject;
        ExchangeRemoteSites(std::move(OwnService));
        FtpSettings = SavedSettings;
    }
    static TServerFolder& Folder() { return *Servers().Folder; }
    QString Local(const QString& Relative, const QByteArray& Bytes) {
        const QString Name = Root + u'/' + Relative;
        QDir().mkpath(QFileInfo(Name).path());
        QFile F(Name);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Bytes);
        return Name;
    }
    static QByteArray LocalBytes(const QString& Name) {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }
    static QStringList UploadKeys() {
        TMemDataFile File(ProjectsUploadIniFile());
        QStringList Names;
        File.ReadSection(S("Web"), Names);
        return Names;
    }
    // The command run as its menu item runs it; the events it queued are left waiting.
    static void Run(const char* Command) {
        QAction* A = DataActions()->Action(QLatin1String(Command));
        ASSERT_NE(A, nullptr);
        ASSERT_TRUE(A->isEnabled()) << A->statusTip().toStdString();
        A->trigger();
    }
    // Project > Publish Project to FTP... listing Count files, every one sent with "Publish";
    // back once the File Transfer window is gone.
    static void PublishWholeProject(int Count) {
        AnswerNextModal([Count](QWidget* W) {
            auto* dialog = qobject_cast<TfmPublishProject*>(W);
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Listing(); }, 60000));
            EXPECT_EQ(dialog->Model()->Count(), Count);
            QTest::mouseClick(dialog->PublishButton(), Qt::LeftButton);
        });
        Run("ActProjectPublish");
        ASSERT_TRUE(TransfersDone());
    }
    static TChildForm* OpenRemote(const QString& Name) {
        EXPECT_FALSE(OpenFile(Name, false));
        TChildForm* Form = nullptr;
        SpinUntil([&] { return (Form = FindDocumentByFileName(Name)) != nullptr; });
        EXPECT_TRUE(TransfersDone());
        return Form;
    }

    // The remote document Name opens with no question and no message, and is closed again.
    void ExpectOpensAskingNothing(const QString& Name);

    QString Root;
    TProjectFolder Project;
    QString OldProject;
    std::unique_ptr<TRemoteSites> OwnService;
    TFtpSettings SavedSettings;
    QStringList Messages;
    QStringList Asked;
};

// Every modal window that comes up while this lives: its title and text noted, and closed with
// No (a question) or Cancel (a dialog), as a person who did not expect it would.
class TModalWatch {
public:
    TModalWatch() {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Seen << box->windowTitle() + u'\n' + box->text();
                box->done(QMessageBox::No);
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                Seen << dialog->windowTitle();
                dialog->reject();
            }
        });
        FTimer.start(5);
    }
    QStringList Seen;

private:
    QTimer FTimer;
};

void RemoteServers::ExpectOpensAskingNothing(const QString& Name) {
    TModalWatch Watch;
    ASSERT_NE(OpenRemote(Name), nullptr) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Watch.Seen.isEmpty()) << Watch.Seen.join(u'\n').toStdString();
    CloseAllTestDocuments();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

QByteArray RegistryBytes() {
    QFile F(RegistryFilePath());
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

} // namespace

// An FTPS site's certificate as a person meets it opening remote documents: the first
// connection asks once and Yes keeps the certificate with the site, in the settings file too;
// the next connection (another window, another worker) asks nothing; a server showing another
// certificate later is asked about as a change, and answered No it is refused, the message
// naming both fingerprints, and no password is sent to it.
TEST_F(RemoteServers, FtpsCertificateAcceptedOnceThenTrustedAndAChangedOneRefused) {
    TVsftpd& Tls = Servers().Explicit();
    ASSERT_NE(Tls.Port(), 0) << Tls.Error().toStdString();
    TFtpSite Site = FtpSettings.FtpSites.last();
    Site.Name = S("tls");
    Site.ServerType = fstFTPSExplicit;
    Site.Port = Tls.Port();
    Site.CertSha256.clear();
    FtpSettings.FtpSites.append(Site);
    ASSERT_TRUE(Folder().WriteServed(S("site/a.php"), "<?php\n"));
    const QString Name = S("FTP::tls\\") + Folder().Served() + S("/site|a.php");
    const QString First = Folder().CertSha256(1);

    QString Question;
    AnswerNextModal([&](QWidget* Modal) {
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(Box, nullptr);
        Question = Box->windowTitle() + u'\n' + Box->text();
        Box->button(QMessageBox::Yes)->click();
    });
    ASSERT_NE(OpenRemote(Name), nullptr) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Question.contains(S("Untrusted Certificate"))) << Question.toStdString();
    EXPECT_TRUE(Question.contains(First)) << Question.toStdString();
    const int Index = FindFtpSite(S("tls"), FtpSettings);
    ASSERT_GE(Index, 0);
    EXPECT_EQ(FtpSettings.FtpSites[Index].CertSha256, First);
    {
        // What the next start reads.
        TFtpSettings Stored;
        LoadFtpSettings(Stored, PortableMode);
        const int StoredIndex = FindFtpSite(S("tls"), Stored);
        ASSERT_GE(StoredIndex, 0);
        EXPECT_EQ(Stored.FtpSites[StoredIndex].CertSha256, First);
    }
    CloseAllTestDocuments();

    ASSERT_NO_FATAL_FAILURE(ExpectOpensAskingNothing(Name));

    TVsftpd Other;
    ASSERT_TRUE(Other.Start(Folder(), TFtpTls::Explicit, 2)) << Other.Error().toStdString();
    FtpSettings.FtpSites[Index].Port = Other.Port();
    {
        TModalWatch Watch;
        EXPECT_FALSE(OpenFile(Name, false));
        ASSERT_TRUE(TransfersDone());
        ASSERT_EQ(Watch.Seen.size(), 1) << Watch.Seen.join(u'\n').toStdString();
        EXPECT_TRUE(Watch.Seen[0].startsWith(S("Certificate Changed")))
            << Watch.Seen[0].toStdString();
    }
    EXPECT_EQ(FindDocumentByFileName(Name), nullptr);
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Messages[0].contains(S("has changed"))) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].contains(Folder().CertSha256(2))) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[0].contains(First)) << Messages[0].toStdString();
    EXPECT_FALSE(Other.Commands().join(u'|').contains(S("PASS")));
    // The refusal changed nothing that was accepted.
    EXPECT_EQ(FtpSettings.FtpSites[Index].CertSha256, First);
}

// An FTPS site whose server renewed its certificate, as a person meets it opening a remote
// document: the question shows the pinned certificate beside the new one (subject, issuer,
// validity, fingerprint); Enter answers No, which keeps refusing and stores nothing; Replace
// opens the document and the new certificate takes the old one's place with the site, in the
// settings file too; the next connection asks nothing.
TEST_F(RemoteServers, FtpsRenewedCertificateShownBesideThePinnedOneAndReplacedOnPurpose) {
    TVsftpd Renewed;
    ASSERT_TRUE(Renewed.Start(Folder(), TFtpTls::Explicit, 3)) << Renewed.Error().toStdString();
    const QString Old = Folder().CertSha256(1);
    const QString New = Folder().CertSha256(3);
    TFtpSite Site = FtpSettings.FtpSites.last();
    Site.Name = S("renewed");
    Site.ServerType = fstFTPSExplicit;
    Site.Port = Renewed.Port();
    Site.CertSha256 = Old;
    Site.Certificate = Folder().CertDer(1);
    ASSERT_FALSE(Site.Certificate.isEmpty());
    FtpSettings.FtpSites.append(Site);
    ASSERT_TRUE(SaveFtpSettings(FtpSettings, PortableMode));
    ASSERT_TRUE(Folder().WriteServed(S("site/a.php"), "<?php\n"));
    const QString Name = S("FTP::renewed\\") + Folder().Served() + S("/site|a.php");
    auto Pin = [](const TFtpSettings& Settings) {
        const int Index = FindFtpSite(S("renewed"), Settings);
        return Index < 0 ? std::pair<QString, QByteArray>()
                         : std::pair(Settings.FtpSites[Index].CertSha256,
                                     Settings.FtpSites[Index].Certificate);
    };
    auto StoredPin = [&] {
        TFtpSettings Stored;
        LoadFtpSettings(Stored, PortableMode);
        return Pin(Stored);
    };
    const auto Before = std::pair(Old, Folder().CertDer(1));

    QString Question;
    AnswerNextModal([&](QWidget* Modal) {
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(Box, nullptr);
        Question = Box->windowTitle() + u'\n' + Box->text();
        EXPECT_EQ(Box->defaultButton(), Box->button(QMessageBox::No));
        QTest::keyClick(Box, Qt::Key_Return);
    });
    EXPECT_FALSE(OpenFile(Name, false));
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(FindDocumentByFileName(Name), nullptr);
    const auto Time = [](const QDateTime& T) {
        return T.toUTC().toString(S("yyyy-MM-dd HH:mm:ss 'UTC'"));
    };
    const TCertificateDetails Was = DescribeCertificate(Folder().CertDer(1));
    const TCertificateDetails Now = DescribeCertificate(Folder().CertDer(3));
    for (const QString& Part :
         {S("Certificate Changed"), Old, New, Was.Subject, Was.Issuer, Time(Was.ValidFrom),
          Time(Was.ValidTo), Time(Now.ValidFrom), Time(Now.ValidTo)})
        EXPECT_TRUE(Question.contains(Part)) << Part.toStdString() << '\n'
                                             << Question.toStdString();
    EXPECT_FALSE(Question.contains(S("not kept"))) << Question.toStdString();
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Messages[0].contains(S("has changed"))) << Messages[0].toStdString();
    EXPECT_FALSE(Renewed.Commands().join(u'|').contains(S("PASS")));
    EXPECT_EQ(Pin(FtpSettings), Before);
    EXPECT_EQ(StoredPin(), Before);
    Messages.clear();

    AnswerNextModal([&](QWidget* Modal) {
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(Box, nullptr);
        QAbstractButton* Replace = nullptr;
        for (QAbstractButton* Button : Box->buttons())
            if (Button->text() == S("&Replace"))
                Replace = Button;
        ASSERT_NE(Replace, nullptr);
        QTest::mouseClick(Replace, Qt::LeftButton);
    });
    ASSERT_NE(OpenRemote(Name), nullptr) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    const auto After = std::pair(New, Folder().CertDer(3));
    EXPECT_EQ(Pin(FtpSettings), After);
    EXPECT_EQ(StoredPin(), After);
    CloseAllTestDocuments();

    ASSERT_NO_FATAL_FAILURE(ExpectOpensAskingNothing(Name));
}

// A site's password, added through the site dialog, with and without a keyring. Without one
// the dialog says the settings file keeps it. With a keyring of the test's own (its Secret
// Service on a private session bus) the dialog says the keyring keeps it, the saved settings
// file holds a marker and neither the password nor its scramble, and after the next start
// reads the sites a remote document opens with the password from the keyring, asking nothing.
TEST_F(RemoteServers, SitePasswordKeptInTheKeyringLogsInAfterTheNextStart) {
    auto AddSite = [&](const char* Label, QString& PlaceText) {
        AnswerNextModal([&, Label](QWidget* Modal) {
            auto* Dialog = qobject_cast<TfrmConnect*>(Modal);
            ASSERT_NE(Dialog, nullptr);
            PlaceText = Dialog->lbPasswordPlace()->isVisible() ? Dialog->lbPasswordPlace()->text()
                                                               : QString();
            Dialog->edLabel()->setText(S(Label));
            Dialog->edHost()->setText(S("127.0.0.1"));
            Dialog->edPort()->setText(QString::number(Servers().Plain().Port()));
            Dialog->edUser()->setText(QString::fromLatin1(TestUser));
            Dialog->edPassword()->setText(QString::fromLatin1(TestPassword));
            Dialog->btnOK()->click();
        });
        return AddFtpSite(nullptr, FtpSettings);
    };
    QString Place;
    RecheckSecretPlace();
    ASSERT_TRUE(AddSite("plainfile", Place));
    EXPECT_TRUE(Place.contains(S("settings file"))) << Place.toStdString();

    static TPrivateKeyring Keyring;
    if (!Keyring.Reason().isEmpty())
        GTEST_SKIP() << Keyring.Reason().toStdString();
    Keyring.Use();
    RecheckSecretPlace();
    const auto Back = qScopeGuard([] {
        Keyring.Restore();
        RecheckSecretPlace();
    });
    ASSERT_TRUE(AddSite("kr", Place));
    EXPECT_TRUE(Place.contains(S("keyring"))) << Place.toStdString();
    EXPECT_FALSE(Place.contains(S("scrambled"))) << Place.toStdString();
    ASSERT_TRUE(SaveFtpSettings(FtpSettings, PortableMode));
    const QByteArray Bytes = RegistryBytes();
    EXPECT_TRUE(Bytes.contains("PasswordStore=SecretService")) << Bytes.constData();
    EXPECT_FALSE(Bytes.contains(TestPassword));
    EXPECT_FALSE(Bytes.contains(ScrambleText(QString::fromLatin1(TestPassword)).toUtf8()));

    // The next start: the sites read from the store, nothing remembered in memory.
    LoadFtpSettings(FtpSettings, PortableMode);
    const int Index = FindFtpSite(S("kr"), FtpSettings);
    ASSERT_GE(Index, 0);
    EXPECT_TRUE(FtpSettings.FtpSites[Index].RememberedPassword.isEmpty());
    ASSERT_TRUE(Folder().WriteServed(S("site/k.php"), "<?php // k\n"));
    TModalWatch Watch;
    TChildForm* Form = OpenRemote(S("FTP::kr\\") + Folder().Served() + S("/site|k.php"));
    EXPECT_NE(Form, nullptr) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Watch.Seen.isEmpty()) << Watch.Seen.join(u'\n').toStdString();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A remote document opened by name, edited with keys and saved with Ctrl+S, over FTP and over
// SFTP: the served file is the document's bytes, CR LF kept although the FTP server converts
// text transfers.
TEST_F(RemoteServers, RemoteDocumentEditedAndSaved) {
    // The SFTP server's host key is known already, as after an earlier accepted connection.
    ASSERT_NE(Servers().Sshd().Port(), 0) << Servers().Sshd().Error().toStdString();
    QFile Pub(Folder().HostKey(1) + S(".pub"));
    ASSERT_TRUE(Pub.open(QIODevice::ReadOnly));
    const QByteArray Blob = QByteArray::fromBase64(Pub.readAll().split(' ').value(1));
    QString Error;
    ASSERT_TRUE(RememberHostKey(SettingsFolder() + S("ftp_known_hosts"), S("127.0.0.1"),
                                Servers().Sshd().Port(), Blob, Error))
        << Error.toStdString();
    TFtpSite Sftp = FtpSettings.FtpSites.last();
    Sftp.Name = S("sftp");
    Sftp.ServerType = fstSFTP;
    Sftp.Port = Servers().Sshd().Port();
    FtpSettings.FtpSites.append(Sftp);

    const QString Names[] = {S("FTP::srv\\") + Folder().Served() + S("/site|a.php"),
                             S("FTP::sftp\\") + Folder().Served() + S("/site|a.php")};
    for (const QString& Name : Names) {
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(Folder().WriteServed(S("site/a.php"), "<?php\r\necho 1;\r\n"));
        TChildForm* Form = OpenRemote(Name);
        ASSERT_NE(Form, nullptr);
        Form->FormShow();
        TCustomEasyEdit* Editor = Form->Editor();
        Editor->setFocus();
        PressKey(Editor, Qt::Key_End);
        TypeText(Editor, S("x"));
        PressKey(Editor, Qt::Key_S, Qt::ControlModifier, S("\x13"));
        ASSERT_TRUE(TransfersDone());
        EXPECT_EQ(Folder().ReadServed(S("site/a.php")), QByteArray("<?phpx\r\necho 1;\r\n"));
        EXPECT_FALSE(Editor->Modified());
        CloseAllTestDocuments();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A refused password and a start folder the server does not have: the error is shown, no window
// opens, no window stays.
TEST_F(RemoteServers, RefusedLoginAndMissingFolder) {
    ASSERT_TRUE(Folder().WriteServed(S("site/a.php"), "<?php\n"));
    FtpSettings.FtpSites.last().Password = S("wrong");
    const QString Name = S("FTP::srv\\") + Folder().Served() + S("/site|a.php");
    EXPECT_FALSE(OpenFile(Name, false));
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(FindDocumentByFileName(Name), nullptr);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(S("Login incorrect"))) << Messages[0].toStdString();

    Messages.clear();
    FtpSettings.FtpSites.last().Password = QString::fromLatin1(TestPassword);
    Project.FtpFolder = S("FTP::srv\\") + Folder().Served() + S("/nothere|");
    UploadProjectFile(Local(S("a.css"), "a {}\n"), Project, S("Web"));
    ASSERT_TRUE(TransfersDone());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(S("does not exist"))) << Messages[0].toStdString();
    EXPECT_TRUE(UploadKeys().isEmpty());
}

// Four project files published through Publish All Open Files: the folders are made, the
// overall bar passes through the folders' 0-20 and each file's step, the served tree is the
// local one and four dates are kept.
TEST_F(RemoteServers, PublishOfOpenFilesMakesFoldersAndKeepsDates) {
    const QStringList Names = {S("index.php"), S("css/site.css"), S("css/print.css"),
                               S("js/lib/app.js")};
    for (const QString& N : Names)
        ASSERT_NE(OpenTestFile(Local(N, N.toUtf8() + "\n")), nullptr);
    QList<int> Seen;
    Run("ActProjectUploadAll");
    ASSERT_EQ(TransferWindows().size(), 1);
    QObject::connect(TransferWindows()[0]->ProgressBar2(), &QProgressBar::valueChanged,
                     [&](int V) { Seen << V; });
    ASSERT_TRUE(TransfersDone());
    for (const QString& N : Names)
        EXPECT_EQ(Folder().ReadServed(S("site/") + N), N.toUtf8() + "\n") << N.toStdString();
    // The bar shows the folders' part (0-20) and then whole files' steps (40, 60, 80, 100); a
    // step may be passed over when reports are merged, but it never goes back.
    ASSERT_FALSE(Seen.isEmpty());
    for (qsizetype I = 0; I < Seen.size(); ++I) {
        const int V = Seen[I];
        EXPECT_TRUE(V <= 20 || V == 40 || V == 60 || V == 80 || V == 100) << V;
        if (I > 0) {
            EXPECT_GE(V, Seen[I - 1]);
        }
    }
    std::printf("overall bar values: %s\n",
                [&] {
                    QStringList L;
                    for (int V : Seen)
                        L << QString::number(V);
                    return L;
                }()
                    .join(u' ')
                    .toStdString()
                    .c_str());
    QStringList Keys = UploadKeys();
    Keys.sort();
    EXPECT_EQ(Keys, QStringList({S("css\\print.css"), S("css\\site.css"), S("index.php"),
                                 S("js\\lib\\app.js")}));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// The third file's folder refuses writing on the server: the error is shown and the two files
// sent before it keep their dates.
TEST_F(RemoteServers, AnErrorAfterTwoFilesKeepsTheirDates) {
    ASSERT_TRUE(Folder().MakeServedDir(S("site/locked")));
    ASSERT_TRUE(QFile::setPermissions(Folder().ServedPath(S("site/locked")),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QStringList Files = {S("a/1.css"), S("a/2.css"), S("locked/3.css"), S("locked/4.css")};
    for (const QString& F : Files)
        Local(F, "x\n");
    PublishProjectFiles(Files, QStringList(4, Root + u'/'), Project.FtpFolder, S("Web"));
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Messages.size(), 1) << Messages.join(u'\n').toStdString();
    QStringList Keys = UploadKeys();
    Keys.sort();
    EXPECT_EQ(Keys, QStringList({S("a\\1.css"), S("a\\2.css")}));
    EXPECT_EQ(Folder().ReadServed(S("site/a/2.css")), QByteArray("x\n"));
}

// A server that refuses renames: a new file goes in under its name and keeps its date; a live
// file that cannot be written in place either stays as it was and keeps none, although all its
// bytes reached the server, and the message says where they lie.
TEST_F(RemoteServers, AFileCountsAsPublishedOnlyOnceInPlace) {
    TVsftpd Refusing;
    Refusing.ExtraConfig = S("cmds_denied=RNFR,RNTO\n");
    ASSERT_TRUE(Refusing.Start(Folder())) << Refusing.Error().toStdString();
    FtpSettings.FtpSites.last().Port = Refusing.Port();
    ASSERT_TRUE(Folder().WriteServed(S("site/live.css"), "old\n", 0444));
    const QStringList Files = {S("a.css"), S("live.css")};
    for (const QString& F : Files)
        Local(F, "new\n");
    PublishProjectFiles(Files, QStringList(2, Root + u'/'), Project.FtpFolder, S("Web"));
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Folder().ReadServed(S("site/a.css")), QByteArray("new\n"));
    EXPECT_EQ(Folder().ReadServed(S("site/live.css")), QByteArray("old\n"));
    EXPECT_EQ(Folder().ReadServed(S("site/live.css.tmp")), QByteArray("new\n"));
    EXPECT_EQ(UploadKeys(), QStringList{S("a.css")});
    ASSERT_EQ(Messages.size(), 1) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Messages[0].contains(
        S("The file on the server is unchanged:\n") + Folder().ServedPath(S("site/live.css")) +
        S("\nThe new contents are kept in:\n") + Folder().ServedPath(S("site/live.css.tmp"))))
        << Messages[0].toStdString();
}

// Reload from FTP of a document open in two views and modified in one: the file on disk is the
// server's, the one question is answered No, and both views keep the typed text, modified.
TEST_F(RemoteServers, ReloadOfAModifiedDocumentInTwoViews) {
    ASSERT_TRUE(Folder().WriteServed(S("site/css/site.css"), "remote\n"));
    const QString File = Local(S("css/site.css"), "local\n");
    TChildForm* First = OpenTestFile(File);
    ASSERT_NE(First, nullptr);
    TChildForm* Second = DuplicateActiveDocument(0);
    ASSERT_NE(Second, nullptr);
    TypeText(Second->Editor(), S("x"));
    Run("ActReloadFromFTP");
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(LocalBytes(File), QByteArray("remote\n"));
    EXPECT_EQ(Asked.size(), 1) << Asked.join(u'\n').toStdString();
    for (TChildForm* View : {First, Second}) {
        EXPECT_EQ(View->Editor()->Lines().ToStringList().value(0), S("xlocal"));
        EXPECT_TRUE(View->Editor()->Modified());
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Compare with the remote copy: the copy lands in lw_ftpcompare below its own sub-folder, as the
// server's bytes, and the comparison tool (a script writing its arguments) gets both names.
TEST_F(RemoteServers, CompareHandsBothFilesToTheTool) {
    const QByteArray Remote("a {}\r\nb {}\n");
    ASSERT_TRUE(Folder().WriteServed(S("site/css/site.css"), Remote));
    const QString File = Local(S("css/site.css"), "a {}\n");
    const QString Out = TestHome() + S("/diff-args.txt");
    QFile::remove(Out);
    const QString Tool = TestHome() + S("/fakediff.sh");
    {
        QFile F(Tool);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Out + "'\n").toUtf8());
        F.setPermissions(F.permissions() | QFileDevice::ExeOwner);
    }
    const QString OldDiff = AppSettings.DiffPath;
    AppSettings.DiffPath = Tool + S(" %file1 %file2");
    // As the Preferences' OK does: the comparison commands now have their tool.
    NoteServicesChanged();
    ASSERT_NE(OpenTestFile(File), nullptr);
    Run("ActCompareWithRemote");
    ASSERT_TRUE(TransfersDone());
    ASSERT_TRUE(SpinUntil([&] { return QFile::exists(Out) && !LocalBytes(Out).isEmpty(); }));
    AppSettings.DiffPath = OldDiff;
    NoteServicesChanged();
    const QString Copy = ProjectCompareFolder() + S("/css/site.css");
    EXPECT_EQ(QString::fromUtf8(LocalBytes(Out)).split(u'\n', Qt::SkipEmptyParts),
              QStringList({File, Copy}));
    EXPECT_EQ(LocalBytes(Copy), Remote);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Deleting on both sides a file whose remote copy is already gone: the local file goes too; one
// whose remote copy is there: both go.
TEST_F(RemoteServers, DeleteOnBothSides) {
    ASSERT_TRUE(Folder().MakeServedDir(S("site/css")));
    const QString Gone = Local(S("css/gone.css"), "x\n");
    DeleteProjectFileLocalAndRemote(Gone, Project, S("Web"));
    ASSERT_TRUE(TransfersDone());
    EXPECT_FALSE(QFile::exists(Gone));

    ASSERT_TRUE(Folder().WriteServed(S("site/css/here.css"), "x\n"));
    const QString Here = Local(S("css/here.css"), "x\n");
    DeleteProjectFileLocalAndRemote(Here, Project, S("Web"));
    ASSERT_TRUE(TransfersDone());
    EXPECT_FALSE(QFile::exists(Here));
    EXPECT_FALSE(QFile::exists(Folder().ServedPath(S("site/css/here.css"))));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// A picture of the File Transfer window while a 50 MB file is published to a server sending at
// 10 MB a second, saved beside the tests as transferwindow.png; the window is then cancelled,
// which shows nothing and records no date for the file that did not arrive whole.
TEST_F(RemoteServers, PictureOfTheWindowDuringALongPublish) {
    TVsftpd Server;
    ASSERT_TRUE(Server.Start(Folder(), TFtpTls::None, 1, 10 * 1024 * 1024))
        << Server.Error().toStdString();
    FtpSettings.FtpSites.last().Port = Server.Port();
    QByteArray Big(50 * 1024 * 1024, 'x');
    for (qsizetype I = 80; I < Big.size(); I += 81)
        Big[I] = '\n';
    const QString File = Local(S("media/big.txt"), Big);
    UploadProjectFile(File, Project, S("Web"));
    ASSERT_EQ(TransferWindows().size(), 1);
    // The window deletes itself when its transfer ends, which a slow server can make happen
    // before the picture is taken.
    const QPointer<TfrmTransfer> W = TransferWindows()[0];
    ASSERT_TRUE(SpinUntil([&] {
        return !W || (W->ProgressBar()->maximum() > 0 && W->ProgressBar()->value() > 0 &&
                      W->ProgressBar()->value() < W->ProgressBar()->maximum() / 2);
    }));
    ASSERT_FALSE(W.isNull()) << "the transfer ended before half the file was sent: "
                             << Messages.join(u'\n').toStdString();
    const QString Picture = QCoreApplication::applicationDirPath() + S("/transferwindow.png");
    EXPECT_TRUE(W->grab().save(Picture));
    // Cancelled: no error box, and the file that did not arrive whole has no date.
    W->Cancel();
    ASSERT_TRUE(TransfersDone());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_TRUE(UploadKeys().isEmpty());
    Server.Stop();
}

namespace {

// The Browse FTP window driven as a person does: the site picked in the connections tree, the
// folder changed, files picked in the list, a name typed and the OK button clicked.
struct TBrowseFtpDriver {
    // The Browse FTP window the next command opens modally, shown and handed to Steps, whose
    // answer is the window's result.
    static void Drive(std::function<int(TfrmBrowseFtp&)> Steps) {
        UserPrompts().Exec = [Steps = std::move(Steps)](QDialog& Dialog) {
            auto* W = qobject_cast<TfrmBrowseFtp*>(&Dialog);
            EXPECT_NE(W, nullptr);
            if (!W)
                return int(QDialog::Rejected);
            W->show();
            return Steps(*W);
        };
    }
    static void Connect(TfrmBrowseFtp& W, const QString& Dir) {
        QTreeWidget* Tree = W.ConnectionsTree();
        for (int I = 0; I < Tree->topLevelItemCount(); ++I)
            if (FtpTreeNodeKind(Tree->topLevelItem(I)) == TFtpTreeNode::Connections)
                Tree->setCurrentItem(Tree->topLevelItem(I)->child(0));
        int Ready = W.ReadyEvents;
        W.ConnectSelected();
        ASSERT_TRUE(SpinUntil([&] { return W.ReadyEvents > Ready && W.Connected(); }));
        Ready = W.ReadyEvents;
        W.ChangeRemoteDir(Dir);
        ASSERT_TRUE(SpinUntil([&] { return W.ReadyEvents > Ready; }));
        ASSERT_EQ(W.CurrentDir(), Dir);
    }
    static void Select(TfrmBrowseFtp& W, const QStringList& Names) {
        W.RemoteList()->clearSelection();
        for (const QString& Name : Names) {
            const QModelIndex At = W.ListHelper()->IndexOfName(Name);
            ASSERT_TRUE(At.isValid()) << Name.toStdString();
            W.RemoteList()->selectionModel()->select(At, QItemSelectionModel::Select |
                                                             QItemSelectionModel::Rows);
        }
    }
    static void TypeName(TfrmBrowseFtp& W, const QString& Name) {
        W.FileNameBox()->clear();
        QTest::keyClicks(W.FileNameBox(), Name);
    }
    // Text typed as a keyboard or an input method sends it: one key event per character (also
    // past Latin-1, which keyClicks is limited to), each to whatever has the focus then.
    static void TypeAtFocus(const QString& Text) {
        for (const char32_t C : Text.toUcs4()) {
            QWidget* Focus = QApplication::focusWidget();
            ASSERT_NE(Focus, nullptr);
            const int Key = C < 0x80 ? int(QChar(C).toUpper().unicode()) : int(Qt::Key_unknown);
            PressKey(Focus, Key, Qt::NoModifier, QString::fromUcs4(&C, 1));
        }
    }
    // A key pressed where the focus is.
    static void KeyAtFocus(int Key) {
        QWidget* Focus = QApplication::focusWidget();
        ASSERT_NE(Focus, nullptr);
        PressKey(Focus, Key);
    }
    static bool ClickOk(TfrmBrowseFtp& W) {
        EXPECT_TRUE(W.OkButton()->isEnabled());
        QTest::mouseClick(W.OkButton(), Qt::LeftButton);
        return SpinUntil([&] { return W.result() == QDialog::Accepted; }, 30000);
    }
};

// Project > Edit Current Project as a person picks the remote folder there: the Publishing
// Settings page, "Select...", InWindow in the Browse FTP window that opens (its answer is the
// window's result), then the dialog's OK when Confirm, else Cancel. The FTP folder box's text
// once the window has closed.
QString PickProjectFtpFolder(const std::function<int(TfrmBrowseFtp&)>& InWindow, bool Confirm) {
    QString Shown;
    UserPrompts().Exec = [&](QDialog& Dialog) {
        if (auto* W = qobject_cast<TfrmBrowseFtp*>(&Dialog)) {
            W->show();
            return InWindow(*W);
        }
        auto* Editor = dynamic_cast<TfmProjectEditor*>(&Dialog);
        EXPECT_NE(Editor, nullptr);
        if (!Editor)
            return int(QDialog::Rejected);
        Editor->show();
        Editor->PageControl->setCurrentWidget(Editor->tsPublish);
        auto* Button = Editor->findChild<QPushButton*>(S("btnFTP"));
        EXPECT_NE(Button, nullptr);
        if (!Button)
            return int(QDialog::Rejected);
        EXPECT_TRUE(Button->isEnabled());
        QTest::mouseClick(Button, Qt::LeftButton);
        Shown = Editor->findChild<QLineEdit*>(S("edFtpFolder"))->text();
        if (Confirm)
            for (auto* Ok : Editor->findChildren<QPushButton*>())
                if (Ok->text() == S("OK"))
                    QTest::mouseClick(Ok, Qt::LeftButton);
        return Editor->result();
    };
    QAction* Edit = DataActions()->Action(S("ActProjectEditCurrent"));
    EXPECT_TRUE(Edit && Edit->isEnabled());
    if (Edit)
        Edit->trigger();
    UserPrompts().Exec = nullptr;
    return Shown;
}

} // namespace

// File > Open from FTP: two files picked in the window open as "FTP::" tabs with the served
// bytes; their temporary copies are gone afterwards.
TEST_F(RemoteServers, OpenFromFtpOpensTwoPickedFilesAsTabs) {
    ASSERT_TRUE(Folder().WriteServed(S("site/a.php"), "<?php echo 'a';"));
    ASSERT_TRUE(Folder().WriteServed(S("site/b.php"), "<?php echo 'b';"));
    ASSERT_TRUE(Folder().WriteServed(S("site/c.php"), "<?php echo 'c';"));
    const QString Dir = Folder().Served() + S("/site");
    QStringList Temps;
    TBrowseFtpDriver::Drive([&](TfrmBrowseFtp& W) {
        EXPECT_EQ(W.OkButton()->text(), S("Open"));
        TBrowseFtpDriver::Connect(W, Dir);
        TBrowseFtpDriver::Select(W, {S("b.php"), S("a.php")});
        TBrowseFtpDriver::TypeName(W, S("a.php"));
        EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
        Temps = W.FTempFiles;
        return W.result();
    });
    Run("ActFTPOpen");
    UserPrompts().Exec = nullptr;
    const char* Want[][2] = {{"a.php", "<?php echo 'a';"}, {"b.php", "<?php echo 'b';"}};
    for (const auto& File : Want) {
        const QString Name = S("FTP::srv\\") + Dir + u'|' + S(File[0]);
        TChildForm* Form = FindDocumentByFileName(Name);
        ASSERT_NE(Form, nullptr) << Name.toStdString();
        EXPECT_TRUE(Form->CrLfText().startsWith(S(File[1])));
    }
    EXPECT_EQ(FindDocumentByFileName(S("FTP::srv\\") + Dir + S("|c.php")), nullptr);
    ASSERT_EQ(Temps.size(), 2);
    for (const QString& Temp : Temps)
        EXPECT_FALSE(QFileInfo::exists(Temp));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// File > Open from FTP on a CR LF file and on one with NUL bytes, the row clicked in the window
// and Open pressed: the status bar gives the served size, one character typed and Ctrl+S send
// back the served bytes with that character, every CR LF kept, also those inside the binary part.
TEST_F(RemoteServers, OpenFromFtpKeepsEveryByteThroughASave) {
    const struct {
        const char* Name;
        QByteArray Served;
        int Column; // where "x" goes in the first line
        QByteArray Saved;
    } Rows[] = {
        {"crlf.php", "<?php\r\necho 'crlf';\r\n// end\r\n", 5,
         "<?phpx\r\necho 'crlf';\r\n// end\r\n"},
        {"nul.php", QByteArray("<?php\r\n$b = '\0\x01\r\n\0\xff';\r\n", 21), 5,
         QByteArray("<?phpx\r\n$b = '\0\x01\r\n\0\xff';\r\n", 22)},
    };
    const QString Dir = Folder().Served() + S("/site");
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        ASSERT_TRUE(Folder().WriteServed(S("site/") + S(Row.Name), Row.Served));
        TBrowseFtpDriver::Drive([&](TfrmBrowseFtp& W) {
            TBrowseFtpDriver::Connect(W, Dir);
            const QModelIndex At = W.ListHelper()->IndexOfName(S(Row.Name));
            EXPECT_TRUE(At.isValid());
            QTest::mouseClick(W.RemoteList()->viewport(), Qt::LeftButton, {},
                              W.RemoteList()->visualRect(At).center());
            EXPECT_EQ(W.FileNameBox()->text(), S(Row.Name));
            EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
            return W.result();
        });
        ASSERT_TRUE(ClickMenuCommand("ActFTPOpen"));
        UserPrompts().Exec = nullptr;
        TChildForm* Form = FindDocumentByFileName(S("FTP::srv\\") + Dir + u'|' + S(Row.Name));
        ASSERT_NE(Form, nullptr);
        EXPECT_EQ(ShellStatusBar()->StatusPanelSize()->text(),
                  QString::number(Row.Served.size()) + S(" bytes"));
        TCustomEasyEdit* Editor = Form->Editor();
        Editor->setFocus();
        PressKey(Editor, Qt::Key_Home, Qt::ControlModifier);
        for (int I = 0; I < Row.Column; ++I)
            PressKey(Editor, Qt::Key_Right);
        TypeText(Editor, S("x"));
        PressKey(Editor, Qt::Key_S, Qt::ControlModifier, S("\x13"));
        ASSERT_TRUE(TransfersDone());
        EXPECT_EQ(Folder().ReadServed(S("site/") + S(Row.Name)), Row.Saved);
        EXPECT_FALSE(Editor->Modified());
        CloseAllTestDocuments();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// File > Open from FTP with a name typed into "File name": Enter in the box, or Open with
// another file selected, opens the typed file alone; a name with "/" is refused and the window
// stays.
TEST_F(RemoteServers, OpenFromFtpOpensTheTypedName) {
    for (const char* File : {"a.php", "b.php", "c.php"})
        ASSERT_TRUE(Folder().WriteServed(S("site/") + S(File), QByteArray("<?php // ") + File));
    const QString Dir = Folder().Served() + S("/site");
    const struct {
        const char* Selected; // nothing when empty
        const char* Typed;
        bool Enter; // else the Open button
    } Rows[] = {
        {"", "b.php", true},
        {"a.php", "c.php", false},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Typed);
        Messages.clear();
        TBrowseFtpDriver::Drive([&](TfrmBrowseFtp& W) {
            TBrowseFtpDriver::Connect(W, Dir);
            if (*Row.Selected)
                TBrowseFtpDriver::Select(W, {S(Row.Selected)});
            TBrowseFtpDriver::TypeName(W, S("sub/x.php"));
            QTest::keyClick(W.FileNameBox(), Qt::Key_Return);
            EXPECT_EQ(Messages, QStringList{S("Please specify a valid filename.")});
            EXPECT_NE(W.result(), int(QDialog::Accepted));
            Messages.clear();
            TBrowseFtpDriver::TypeName(W, S(Row.Typed));
            if (Row.Enter) {
                W.FileNameBox()->setFocus();
                QTest::keyClick(W.FileNameBox(), Qt::Key_Return);
                EXPECT_TRUE(SpinUntil([&] { return W.result() == QDialog::Accepted; }, 30000));
            } else {
                EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
            }
            return W.result();
        });
        ASSERT_TRUE(ClickMenuCommand("ActFTPOpen"));
        UserPrompts().Exec = nullptr;
        QStringList Open;
        for (const char* File : {"a.php", "b.php", "c.php"})
            if (TChildForm* Form = FindDocumentByFileName(S("FTP::srv\\") + Dir + u'|' + S(File))) {
                Open << S(File);
                EXPECT_TRUE(Form->CrLfText().startsWith(S("<?php // ") + S(File)));
            }
        EXPECT_EQ(Open, QStringList{S(Row.Typed)});
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        CloseAllTestDocuments();
    }
}

// FTP > Save to FTP: a name with "/" is refused and nothing is uploaded; the typed name then
// receives the document's bytes and the tab takes the remote name.
TEST_F(RemoteServers, SaveToFtpRefusesASlashAndUploadsUnderTheTypedName) {
    const QString File = Local(S("page.php"), "<?php\necho 'saved';\n");
    ASSERT_TRUE(OpenFile(File, false));
    TChildForm* Form = FindDocumentByFileName(File);
    ASSERT_NE(Form, nullptr);
    const QString Dir = Folder().Served() + S("/site");
    TBrowseFtpDriver::Drive([&](TfrmBrowseFtp& W) {
        EXPECT_EQ(W.FileNameBox()->text(), S("page.php"));
        TBrowseFtpDriver::Connect(W, Dir);
        TBrowseFtpDriver::TypeName(W, S("sub/x.php"));
        QTest::mouseClick(W.OkButton(), Qt::LeftButton);
        EXPECT_EQ(Messages, QStringList{S("Please specify a valid filename.")});
        EXPECT_NE(W.result(), int(QDialog::Accepted));
        TBrowseFtpDriver::TypeName(W, S("x.php"));
        EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
        return W.result();
    });
    Run("ActFTPSave");
    UserPrompts().Exec = nullptr;
    const QByteArray Served = Folder().ReadServed(S("site/x.php"));
    EXPECT_TRUE(Served.startsWith("<?php")) << Served.constData();
    EXPECT_TRUE(Served.contains("echo 'saved';")) << Served.constData();
    EXPECT_FALSE(QFileInfo::exists(Folder().Served() + S("/site/sub")));
    EXPECT_EQ(Form->FName, S("FTP::srv\\") + Dir + S("|x.php"));
    Messages.removeAll(S("Please specify a valid filename."));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// FTP > Save to FTP on a local document whose own name is on the server: the name typed into
// File name (keys, then Return) is the one written, whatever the document is called. A new name
// asks nothing; an existing other name is asked about by its own name and dates, with Skip as
// the button Return presses; Overwrite then replaces that file. The document's namesake on the
// server stays as it was; after a save the tab is the typed remote document and Ctrl+S goes
// there.
TEST_F(RemoteServers, SaveToFtpWritesTheTypedName) {
    FtpSettings.OverwritePrompt = true;
    const QString Dir = Folder().Served() + S("/site");
    const QByteArray Own = "<?php // the server's own\n";
    const QByteArray Other = "<?php // other on the server\n";
    const QByteArray Text = "<?php\necho 'local';\n";
    const QDateTime LocalDate(QDate(2021, 3, 4), QTime(5, 6, 7));
    const struct {
        const char* Typed;
        bool Exists;    // the typed name is on the server before the save
        bool Overwrite; // at the question: Overwrite clicked, else Return
    } Rows[] = {
        {"other.php", false, false},
        {"日本 🐘 x.php", false, false},
        {"other.php", true, true},
        {"other.php", true, false},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(std::string(Row.Typed) + (Row.Exists ? " exists" : " new") +
                     (Row.Overwrite ? ", overwrite" : ""));
        Folder().ClearServed();
        ASSERT_TRUE(Folder().MakeServedDir(S("site")));
        ASSERT_TRUE(Folder().WriteServed(S("site/ñandú.php"), Own));
        if (Row.Exists) {
            ASSERT_TRUE(Folder().WriteServed(S("site/") + S(Row.Typed), Other));
        }
        const QString File = Local(S("ñandú.php"), Text);
        {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::ReadWrite));
            ASSERT_TRUE(F.setFileTime(LocalDate, QFileDevice::FileModificationTime));
        }
        TChildForm* Form = OpenTestFile(File);
        ASSERT_NE(Form, nullptr);
        Messages.clear();
        QString Question;
        bool SkipIsDefault = false;
        bool Asked = false;
        TBrowseFtpDriver::Drive([&](TfrmBrowseFtp& W) {
            EXPECT_EQ(W.FileNameBox()->text(), S("ñandú.php"));
            TBrowseFtpDriver::Connect(W, Dir);
            // Clicked into File name, the name typed over the document's, the list refreshed
            // (F5) halfway: the rest still goes into the box.
            QTest::mouseClick(W.FileNameBox(), Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), W.FileNameBox());
            W.FileNameBox()->selectAll();
            const QString Typed = S(Row.Typed);
            TBrowseFtpDriver::TypeAtFocus(Typed.left(3));
            const int Ready = W.ReadyEvents;
            TBrowseFtpDriver::KeyAtFocus(Qt::Key_F5);
            EXPECT_TRUE(SpinUntil([&] { return W.ReadyEvents > Ready; }));
            TBrowseFtpDriver::TypeAtFocus(Typed.mid(3));
            EXPECT_EQ(W.FileNameBox()->text(), Typed);
            if (Row.Exists)
                AnswerNextModal([&](QWidget* Modal) {
                    Asked = true;
                    auto* Confirm = qobject_cast<TfrmConfirm*>(Modal);
                    ASSERT_NE(Confirm, nullptr);
                    Question = Confirm->Label1()->text();
                    SkipIsDefault =
                        Confirm->btnSkip()->isDefault() && !Confirm->btnOverwrite()->isDefault();
                    if (Row.Overwrite)
                        QTest::mouseClick(Confirm->btnOverwrite(), Qt::LeftButton);
                    else
                        QTest::keyClick(Confirm, Qt::Key_Return);
                });
            TBrowseFtpDriver::KeyAtFocus(Qt::Key_Return);
            if (Row.Exists && !Row.Overwrite) {
                // Skipped: nothing written, the window is the person's again to pick another
                // name or to cancel.
                EXPECT_TRUE(SpinUntil([&] { return Asked && W.OkButton()->isEnabled(); }));
                EXPECT_TRUE(W.FileNameBox()->isEnabled());
                EXPECT_NE(W.result(), int(QDialog::Accepted));
                return int(QDialog::Rejected);
            }
            EXPECT_TRUE(SpinUntil([&] { return W.result() == QDialog::Accepted; }, 30000));
            return W.result();
        });
        Run("ActFTPSave");
        UserPrompts().Exec = nullptr;
        ASSERT_TRUE(TransfersDone());
        EXPECT_EQ(Asked, Row.Exists);
        if (Row.Exists) {
            EXPECT_TRUE(Question.startsWith(S("File ") + S(Row.Typed) + S(" already exists.")))
                << Question.toStdString();
            EXPECT_TRUE(Question.contains(S("Local version: ") + OverwriteDateText(LocalDate)))
                << Question.toStdString();
            EXPECT_TRUE(SkipIsDefault);
        }
        const bool Written = !Row.Exists || Row.Overwrite;
        // The server's files afterwards, byte for byte.
        QStringList Want = {S("ñandú.php"), S(Row.Typed)};
        Want.sort();
        QStringList Have = QDir(Folder().ServedPath(S("site"))).entryList(QDir::Files);
        Have.sort();
        EXPECT_EQ(Have, Want);
        EXPECT_EQ(Folder().ReadServed(S("site/ñandú.php")), Own);
        EXPECT_EQ(Folder().ReadServed(S("site/") + S(Row.Typed)), Written ? Text : Other);
        EXPECT_EQ(LocalBytes(File), Text);
        const QString Remote = S("FTP::srv\\") + Dir + u'|' + S(Row.Typed);
        if (Written) {
            ASSERT_EQ(Form->FName, Remote);
            EXPECT_EQ(FindDocumentByFileName(Remote), Form);
            EXPECT_TRUE(Form->Caption().contains(S(Row.Typed))) << Form->Caption().toStdString();
            EXPECT_TRUE(TLarkwell::MainForm()->windowTitle().contains(S(Row.Typed)))
                << TLarkwell::MainForm()->windowTitle().toStdString();
            // The next save goes to the typed name too.
            TCustomEasyEdit* Editor = Form->Editor();
            Editor->setFocus();
            PressKey(Editor, Qt::Key_End, Qt::ControlModifier);
            TypeText(Editor, S("//"));
            PressKey(Editor, Qt::Key_S, Qt::ControlModifier, S("\x13"));
            ASSERT_TRUE(TransfersDone());
            EXPECT_EQ(Folder().ReadServed(S("site/") + S(Row.Typed)),
                      QByteArray("<?php\necho 'local';//\n"));
            EXPECT_EQ(Folder().ReadServed(S("site/ñandú.php")), Own);
            EXPECT_EQ(LocalBytes(File), Text);
        } else {
            EXPECT_EQ(Form->FName, File);
        }
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
        CloseAllTestDocuments();
    }
}

// The project editor's "Select..." picks the FTP folder in the window's folder mode: "sub"
// typed in the site's folder gives that folder's reference in the box.
TEST_F(RemoteServers, ProjectEditorSelectsTheFtpFolderInFolderMode) {
    ASSERT_TRUE(Folder().MakeServedDir(S("site/sub")));
    const QString Dir = Folder().Served() + S("/site");
    const QString Picked = PickProjectFtpFolder(
        [&](TfrmBrowseFtp& W) {
            EXPECT_EQ(W.OkButton()->text(), S("OK"));
            TBrowseFtpDriver::Connect(W, Dir);
            // Folders only in the list.
            for (int I = 0; I < W.ListHelper()->RowCount(); ++I)
                EXPECT_TRUE(W.ListHelper()->ItemAtRow(I)->IsDirectory());
            TBrowseFtpDriver::TypeName(W, S("sub"));
            EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
            return W.result();
        },
        false);
    EXPECT_EQ(Picked, S("FTP::srv\\") + Dir + S("/sub|"));
}

// FTP > Publish to FTP: the page and the files it links land in the chosen folder.
TEST_F(RemoteServers, PublishToFtpUploadsThePageAndItsLinkedFiles) {
    ASSERT_TRUE(Folder().MakeServedDir(S("site/pub")));
    const QString Page = Local(S("index.html"), "<html><link rel=\"stylesheet\" href=\"css/a.css\">"
                                                "<img src=\"img/b.png\"></html>");
    Local(S("css/a.css"), "a { color: red }");
    Local(S("img/b.png"), QByteArray("\x89PNG\r\n\x1a\n\0\1", 10));
    ASSERT_TRUE(OpenFile(Page, false));
    const QString Dir = Folder().Served() + S("/site/pub");
    TBrowseFtpDriver::Drive([&](TfrmBrowseFtp& W) {
        EXPECT_EQ(W.OkButton()->text(), S("Save"));
        TBrowseFtpDriver::Connect(W, Dir);
        EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
        return W.result();
    });
    // "Upload Linked Files" comes first: both linked files ticked with "&Mark All".
    UserPrompts().Exec = [Browse = UserPrompts().Exec](QDialog& Dialog) {
        if (auto* Linked = qobject_cast<TfmPublish*>(&Dialog)) {
            EXPECT_EQ(Linked->FileList()->count(), 2);
            QTest::mouseClick(Linked->MarkAllButton(), Qt::LeftButton);
            return int(QDialog::Accepted);
        }
        return Browse(Dialog);
    };
    Run("ActPublishToWeb");
    UserPrompts().Exec = nullptr;
    EXPECT_EQ(Folder().ReadServed(S("site/pub/index.html")), LocalBytes(Page));
    EXPECT_EQ(Folder().ReadServed(S("site/pub/css/a.css")), QByteArray("a { color: red }"));
    EXPECT_EQ(Folder().ReadServed(S("site/pub/img/b.png")),
              QByteArray("\x89PNG\r\n\x1a\n\0\1", 10));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// FTP Explorer and Open Project FTP: the manager window connects at the project's folder on
// show, and "Edit File" opens the picked files as documents; the window stays open.
TEST_F(RemoteServers, ManagerAtTheProjectFolderEditsFiles) {
    ASSERT_TRUE(Folder().WriteServed(S("site/a.php"), "<?php echo 'edit';"));
    ASSERT_TRUE(Folder().WriteServed(S("site/style.css"), "body {}"));
    ASSERT_TRUE(Folder().MakeServedDir(S("site/img")));
    Local(S("index.php"), "<?php\n");
    Local(S("css/site.css"), "a {}\n");
    Run("ActProjectOpenFTP");
    TfrmBrowseFtp* W = TfrmBrowseFtp::FtpManagerWindow;
    ASSERT_NE(W, nullptr);
    const QString Dir = Folder().Served() + S("/site");
    ASSERT_TRUE(SpinUntil([&] { return W->ReadyEvents > 0 && W->CurrentDir() == Dir; }));
    EXPECT_EQ(W->FConName, S("srv"));
    EXPECT_TRUE(W->LocalPane()->isVisible());
    TBrowseFtpDriver::Select(*W, {S("a.php")});
    W->Action(S("OpenSelectedModless"))->trigger();
    const QString Name = S("FTP::srv\\") + Dir + S("|a.php");
    ASSERT_TRUE(SpinUntil([&] { return FindDocumentByFileName(Name) != nullptr; }));
    EXPECT_TRUE(FindDocumentByFileName(Name)->CrLfText().startsWith(S("<?php echo 'edit';")));
    EXPECT_TRUE(W->isVisible());
    // The FTP Explorer command brings the same window forward.
    Run("ActFtpManager");
    EXPECT_EQ(TfrmBrowseFtp::FtpManagerWindow, W);
    // A picture of the connected window beside the tests, for a person to look at.
    W->resize(1100, 650);
    EXPECT_TRUE(W->grab().save(QCoreApplication::applicationDirPath() + S("/ftpmanager.png")));
    W->close();
    ASSERT_TRUE(SpinUntil([] { return TfrmBrowseFtp::FtpManagerWindow.isNull(); }));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Project > Publish Project to FTP... on a project of 50 files in five folders: the dialog ticks
// every file (none was published), Publish sends them all, the served tree is the local one and
// projects_upload.ini holds a date for each; the next dialog under "Unpublished" lists none.
TEST_F(RemoteServers, PublishProjectSendsFiftyFilesAndRecordsTheirDates) {
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names << QStringLiteral("f%1/page%2.php").arg(i % 5).arg(i);
    for (const QString& name : names)
        Local(name, name.toUtf8() + "\n");
    PublishWholeProject(50);
    for (const QString& name : names)
        EXPECT_EQ(Folder().ReadServed(S("site/") + name), name.toUtf8() + "\n")
            << name.toStdString();
    QStringList keys = UploadKeys();
    keys.sort();
    QStringList expected;
    for (const QString& name : names)
        expected << QString(name).replace(u'/', u'\\');
    expected.sort();
    EXPECT_EQ(keys, expected);
    TfmPublishProject again(nullptr, false, S("Web"));
    again.ProjectFolder = Root;
    again.ProjectFilter = S("*.*");
    again.SetFilter(pfUnpublished);
    again.LoadFileList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.Listing(); }, 60000));
    EXPECT_EQ(again.Model()->Count(), 0);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

namespace {

// The root nodes of the folder window's connections tree, in order.
QStringList RootCaptions(const QTreeWidget* Tree) {
    QStringList Captions;
    for (int I = 0; I < Tree->topLevelItemCount(); ++I)
        Captions << Tree->topLevelItem(I)->text(0);
    return Captions;
}

// What a folder window offered to connect with.
struct TFolderWindowOffer {
    bool Shown = false;
    QStringList Roots;
    // Its toolbar shows "Quick Connect", ready to be clicked.
    bool QuickConnectCommand = false;
};

// What the folder window W offers, and a picture of it beside the tests under the name
// Picture, for a person to look at.
TFolderWindowOffer RecordFolderWindow(TfrmBrowseFtp& W, const QString& Picture) {
    TFolderWindowOffer Offer;
    Offer.Shown = true;
    Offer.Roots = RootCaptions(W.ConnectionsTree());
    // The toolbar as it is laid out once the window's first events ran.
    QCoreApplication::processEvents();
    QAction* Quick = W.Action(S("CmdQuick"));
    for (QToolBar* Bar : W.findChildren<QToolBar*>())
        if (QWidget* Button = Bar->widgetForAction(Quick))
            Offer.QuickConnectCommand = Button->isVisible() && Quick->isEnabled();
    EXPECT_TRUE(W.grab().save(QCoreApplication::applicationDirPath() + u'/' + Picture));
    return Offer;
}

// The Add Folder Mapping dialog's "FTP Folder" button clicked, InWindow in the Browse FTP
// window that opens; the mapping is cancelled.
void PickMappingFtpFolder(const std::function<int(TfrmBrowseFtp&)>& InWindow) {
    UserPrompts().Exec = [&](QDialog& Dialog) {
        if (auto* W = qobject_cast<TfrmBrowseFtp*>(&Dialog)) {
            W->show();
            return InWindow(*W);
        }
        EXPECT_NE(qobject_cast<TfmAddMapping*>(&Dialog), nullptr);
        Dialog.show();
        for (auto* Tool : Dialog.findChildren<QToolButton*>())
            if (Tool->toolTip() == S("FTP Folder"))
                QTest::mouseClick(Tool, Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    QString Path;
    QString WebPath;
    EditFolderMapping(&TestProgram().Window(), Path, WebPath);
    UserPrompts().Exec = nullptr;
}

} // namespace

// The Browse FTP window in folder mode as each of its callers opens it. The project's
// Publishing Settings offer the defined sites alone: a quick connection's "host:port" names no
// site, and the project's transfers, which log in with the site the folder names, would refuse
// it. A folder mapping keeps Quick Connect: documents opened through a quick connection are
// named after it, and a mapping is matched against those names.
TEST_F(RemoteServers, FolderWindowOffersQuickConnectOnlyWhereItsFolderIsUsable) {
    struct TCaller {
        const char* Name;
        bool QuickConnect;
        const char* Picture;
    };
    const TCaller Callers[] = {{"project Publishing Settings", false, "projectftpfolder.png"},
                               {"folder mapping", true, "mappingftpfolder.png"}};
    for (const TCaller& Caller : Callers) {
        SCOPED_TRACE(Caller.Name);
        TFolderWindowOffer Offer;
        const auto Record = [&](TfrmBrowseFtp& W) {
            Offer = RecordFolderWindow(W, S(Caller.Picture));
            return int(QDialog::Rejected);
        };
        if (Caller.QuickConnect)
            PickMappingFtpFolder(Record);
        else
            PickProjectFtpFolder(Record, false);
        ASSERT_TRUE(Offer.Shown);
        QStringList Roots{S("Current Project's FTP"), S("FTP Connections")};
        if (Caller.QuickConnect)
            Roots.prepend(S("Quick Connect"));
        EXPECT_EQ(Offer.Roots, Roots);
        EXPECT_EQ(Offer.QuickConnectCommand, Caller.QuickConnect);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Project > Edit Current Project, Publishing Settings, "Select...": the folder clicked on the
// defined site in the window goes into the project with OK, and Publish Project then sends the
// project's files into that folder.
TEST_F(RemoteServers, FolderPickedInTheProjectPropertiesTakesThePublishedFiles) {
    ASSERT_TRUE(Folder().MakeServedDir(S("site/pub")));
    Local(S("index.php"), "<?php echo 'home';\r\n");
    Local(S("css/site.css"), "body { margin: 0 }\n");
    const QString Dir = Folder().Served() + S("/site");
    const QString Shown = PickProjectFtpFolder(
        [&](TfrmBrowseFtp& W) {
            TBrowseFtpDriver::Connect(W, Dir);
            const QModelIndex Pub = W.ListHelper()->IndexOfName(S("pub"));
            EXPECT_TRUE(Pub.isValid());
            QTest::mouseClick(W.RemoteList()->viewport(), Qt::LeftButton, {},
                              W.RemoteList()->visualRect(Pub).center());
            EXPECT_EQ(W.FileNameBox()->text(), S("pub"));
            EXPECT_TRUE(TBrowseFtpDriver::ClickOk(W));
            return W.result();
        },
        true);
    const QString Picked = S("FTP::srv\\") + Dir + S("/pub|");
    EXPECT_EQ(Shown, Picked);
    TProjectFolder Stored;
    ASSERT_TRUE(LoadProject(S("Web"), Stored));
    EXPECT_EQ(Stored.FtpFolder, Picked);

    PublishWholeProject(2);
    EXPECT_EQ(Folder().ReadServed(S("site/pub/index.php")), QByteArray("<?php echo 'home';\r\n"));
    EXPECT_EQ(Folder().ReadServed(S("site/pub/css/site.css")), QByteArray("body { margin: 0 }\n"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

namespace {

// A right click on the project folder Path in the File Explorer's tree and a click on "Publish
// to FTP..." in the menu that comes up, as a person does it.
void PublishFolderFromTheExplorer(const QString& Project, const QString& Path) {
    TLarkwell& Window = TestProgram().Window();
    if (!Window.ToolPanels()->IsPanelOpen(S("dockPanelFileExplorer"))) {
        ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
    }
    TpnFilex* Panel = TpnFilex::Instance();
    ASSERT_NE(Panel, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Panel->isVisible(); }));
    ASSERT_TRUE(Panel->ActivateProject(Project));
    const QString Parent = QFileInfo(Path).absolutePath();
    const QString Name = QFileInfo(Path).fileName();
    ASSERT_TRUE(SpinUntil([&] { return Panel->TreeNames(Parent).contains(Name); }))
        << Panel->TreeNames(Parent).join(u',').toStdString();
    QTreeView* Tree = Panel->ShellTree();
    const QModelIndex Row = Panel->TreeProxy()->IndexOf(Path);
    ASSERT_TRUE(Row.isValid());
    Tree->scrollTo(Row);
    const QPoint At = Tree->visualRect(Row).center();
    QContextMenuEvent Click(QContextMenuEvent::Mouse, At, Tree->viewport()->mapToGlobal(At));
    QApplication::sendEvent(Tree->viewport(), &Click);
    QMenu* Menu = Panel->FileMenu();
    ASSERT_TRUE(SpinUntil([&] { return Menu->isVisible(); }));
    QAction* Publish = nullptr;
    for (QAction* A : Menu->actions())
        if (A->text() == S("Publish to FTP...") && A->isVisible())
            Publish = A;
    ASSERT_NE(Publish, nullptr);
    QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Publish).center());
    Panel->ShowFolders();
    ASSERT_TRUE(ClickMenuCommand("ActFileExplorer"));
}

} // namespace

// A project whose remote folder names no defined site (a quick connection's "host:port", or a
// site removed since) is refused at once, before any file is listed for the person to pick:
// Publish Project to FTP and the File Explorer's folder upload both say so, no dialog comes up,
// and nothing reaches the server or the upload dates.
TEST_F(RemoteServers, PublishingToAFolderOfNoSiteIsRefusedBeforeTheFilesAreListed) {
    Local(S("index.php"), "<?php\n");
    Local(S("css/site.css"), "a {}\n");
    const QString Served = Folder().Served() + S("/site|");
    const QString Quick =
        S("FTP::127.0.0.1:") + QString::number(Servers().Plain().Port()) + u'\\' + Served;
    struct TRow {
        const char* Name;
        QString FtpFolder;
        bool FromExplorer;
    };
    const TRow Rows[] = {
        {"quick connection, Publish Project", Quick, false},
        {"removed site, Publish Project", S("FTP::gone\\") + Served, false},
        {"quick connection, folder upload from the File Explorer", Quick, true},
    };
    const std::vector<std::string> Before = FolderSnapshot(Folder().Served());
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Project.FtpFolder = Row.FtpFolder;
        WriteProject(S("Web"), Project);
        Messages.clear();
        QStringList Dialogs;
        UserPrompts().Exec = [&](QDialog& Dialog) {
            Dialogs << Dialog.windowTitle();
            return int(QDialog::Rejected);
        };
        if (Row.FromExplorer)
            PublishFolderFromTheExplorer(S("Web"), Root + S("/css"));
        else
            Run("ActProjectPublish");
        UserPrompts().Exec = nullptr;
        EXPECT_TRUE(TransfersDone());
        EXPECT_EQ(Messages, QStringList{S("The project FTP directory has not been specified or "
                                          "does not exist. Please specify a valid FTP "
                                          "directory.")});
        EXPECT_TRUE(Dialogs.isEmpty()) << Dialogs.join(u'\n').toStdString();
        EXPECT_EQ(FolderSnapshot(Folder().Served()), Before);
        EXPECT_TRUE(UploadKeys().isEmpty());
    }
}
