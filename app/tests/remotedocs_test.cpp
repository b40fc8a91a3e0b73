// Remote documents in the assembled program: opened from a site, edited with keys, saved with
// Ctrl+S through the File Transfer window, against a site held in memory. The site holds a
// transfer until the test lets it go, so what happens meanwhile is decided by the test.
#include "app/tests/programfixture.h"
#include "documents/childform.h"
#include "documents/documentprompts.h"
#include "documents/documentservice.h"
#include "editor/view/easyeditor.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "remote/connectdialog.h"
#include "remote/ftpsettings.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/transferwait.h"
#include "remote/transferwindow.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The document is brought to the front (its tab chosen), then Ctrl+S.
void Save(TChildForm* Form) {
    Form->FormShow();
    Form->Editor()->setFocus();
    PressKey(Form->Editor(), Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
}

class RemoteDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScenarioSkipReason().isEmpty());
        SavedSettings = FtpSettings;
        TFtpSite s;
        s.Name = QStringLiteral("site");
        s.Host = QStringLiteral("example");
        s.Username = QStringLiteral("u");
        s.Password = QStringLiteral("secret");
        FtpSettings.FtpSites.append(s);
        Site->Password = QStringLiteral("secret");
        SetTransferSessionFactory(Site->Factory());
        SetErrorMessageHandler([this](TMessageKind, const QString& Caption, const QString& Text) {
            Messages << Caption + QStringLiteral(": ") + Text;
        });
    }
    void TearDown() override {
        Site->Hold(false);
        EXPECT_TRUE(TransfersDone());
        CloseAllTestDocuments();
        SetTransferSessionFactory({});
        InstallMessageBoxes();
        FtpSettings = SavedSettings;
    }

    void Put(const QString& Path, const QByteArray& Bytes) {
        Site->With([&](TMemorySession& t) {
            t.AddFile(Path, Bytes);
            return 0;
        });
    }
    QByteArray Remote(const QString& Path) {
        return Site->With([&](TMemorySession& t) { return t.Bytes(Path); });
    }
    // Opens the remote document as the file list or the command line does; its window once the
    // copy has arrived.
    TChildForm* OpenRemote(const QString& Name) {
        EXPECT_FALSE(OpenFile(Name, false)); // the window comes later
        TChildForm* form = nullptr;
        SpinUntil([&] { return (form = FindDocumentByFileName(Name)) != nullptr; });
        EXPECT_TRUE(TransfersDone());
        return form;
    }
    // The end of the first line, then Text typed there.
    void TypeAtFirstLineEnd(TChildForm* Form, const QString& Text) {
        Form->FormShow();
        TCustomEasyEdit* editor = Form->Editor();
        editor->setFocus();
        PressKey(editor, Qt::Key_Home, Qt::ControlModifier);
        PressKey(editor, Qt::Key_End);
        TypeText(editor, Text);
    }

    std::shared_ptr<TServedSite> Site = std::make_shared<TServedSite>();
    TFtpSettings SavedSettings;
    QStringList Messages;
};

} // namespace

// What a person types reaches the site in the document's own form: its encoding, byte-order
// mark and line breaks, also where the server would convert text.
TEST_F(RemoteDocuments, EditedAndSavedKeepsTheDocumentsBytes) {
    const struct {
        const char* Name;
        QByteArray Before, After; // after "x" typed at the end of the first line and Ctrl+S
    } rows[] = {
        {"utf8-lf", "<?php\necho 1;\n", "<?phpx\necho 1;\n"},
        {"crlf", "<?php\r\necho '\xc3\xa4';\r\n", "<?phpx\r\necho '\xc3\xa4';\r\n"},
        {"utf16-bom", QByteArray("\xff\xfe<\0?\0\r\0\n\0a\0", 12),
         QByteArray("\xff\xfe<\0?\0x\0\r\0\n\0a\0", 14)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const QString path = QStringLiteral("/www/%1.php").arg(QLatin1String(r.Name));
        const QString name = QStringLiteral("FTP::site\\/www|%1.php").arg(QLatin1String(r.Name));
        Put(path, r.Before);
        TChildForm* form = OpenRemote(name);
        ASSERT_NE(form, nullptr);
        TypeAtFirstLineEnd(form, QStringLiteral("x"));
        ASSERT_TRUE(form->Editor()->Modified());
        Save(form);
        ASSERT_TRUE(TransfersDone());
        EXPECT_EQ(Remote(path), r.After);
        EXPECT_FALSE(form->Editor()->Modified());
        CloseAllTestDocuments();
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// While the upload runs: the File Transfer window shows at the bottom right without taking the
// focus; typing keeps the document modified once the upload is done; the program refuses to
// close; a second save waits its turn.
TEST_F(RemoteDocuments, WhileAnUploadRuns) {
    Put(QStringLiteral("/www/a.php"), "<?php\n");
    Put(QStringLiteral("/www/b.php"), "<?php\n");
    TChildForm* a = OpenRemote(QStringLiteral("FTP::site\\/www|a.php"));
    TChildForm* b = OpenRemote(QStringLiteral("FTP::site\\/www|b.php"));
    ASSERT_TRUE(a && b);
    Site->Hold(true);
    TypeAtFirstLineEnd(a, QStringLiteral("1"));
    Save(a);
    ASSERT_TRUE(SpinUntil([&] { return Site->HeldNow() == 1; }));

    QList<TfrmTransfer*> windows = TransferWindows();
    ASSERT_EQ(windows.size(), 1);
    TfrmTransfer* w = windows[0];
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w->windowType(), Qt::Tool);
    // Tied to the main window: the desktop keeps it with that window.
    EXPECT_EQ(w->parentWidget(), TLarkwell::MainForm());
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), TLarkwell::MainForm()->windowHandle());
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("a.php - File Transfer"));
    const QRect area = w->screen()->availableGeometry();
    EXPECT_EQ(w->x() + w->width(), area.right() + 1 - 60);
    EXPECT_EQ(w->y() + w->height(), area.bottom() + 1 - 60);
    EXPECT_TRUE(w->ProgressBar()->isVisible());
    EXPECT_FALSE(w->ProgressBar2()->isVisible());
    EXPECT_EQ(w->lbStatus()->text(), QStringLiteral("a.php"));

    // The program stays while the site has not got the text.
    EXPECT_FALSE(TLarkwell::MainForm()->close());
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral(": Can not close while FTP transfer is in progress.")});
    Messages.clear();

    // A second save waits for the first.
    TypeAtFirstLineEnd(b, QStringLiteral("2"));
    Save(b);
    windows = TransferWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[1]->lbStatus()->text(),
              QStringLiteral("Waiting for other transfers to complete..."));
    EXPECT_EQ(Site->Logins(), 3); // the two opens and the first save

    // Typed while the first upload runs: not what the site gets.
    TypeAtFirstLineEnd(a, QStringLiteral("!"));
    Site->ReleaseHeld();
    // The first has gone and the second has started.
    ASSERT_TRUE(SpinUntil([&] { return TransferWindows().size() == 1 && Site->HeldNow() == 1; }));
    EXPECT_EQ(Remote(QStringLiteral("/www/a.php")), QByteArray("<?php1\n"));
    EXPECT_TRUE(a->Editor()->Modified());
    Site->ReleaseHeld();
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Remote(QStringLiteral("/www/b.php")), QByteArray("<?php2\n"));
    EXPECT_FALSE(b->Editor()->Modified());

    Site->Hold(false);
    Save(a);
    ASSERT_TRUE(TransfersDone());
    // The keyboard is where it was: with the main window.
    EXPECT_EQ(QApplication::activeWindow(), TLarkwell::MainForm());
    EXPECT_EQ(Remote(QStringLiteral("/www/a.php")), QByteArray("<?php1!\n"));
    EXPECT_FALSE(a->Editor()->Modified());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// Another program changes the file of the document in front while a transfer runs: the look at
// it waits until the transfer is over (a reload from the site writes such files and asks about
// them itself, once), then the unchanged document takes the new text.
TEST_F(RemoteDocuments, AChangeOnDiskIsLookedAtOnceTheTransferIsOver) {
    Put(QStringLiteral("/www/a.php"), "<?php\n");
    TChildForm* remote = OpenRemote(QStringLiteral("FTP::site\\/www|a.php"));
    ASSERT_NE(remote, nullptr);
    const QString file = TestHome() + QStringLiteral("/watched.php");
    const auto write = [&](const QByteArray& Bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Bytes);
    };
    write("old\n");
    QStringList asked;
    DocumentAsk = [&](const QString& Text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        asked << Text;
        return QMessageBox::No;
    };
    Site->Hold(true);
    TypeAtFirstLineEnd(remote, QStringLiteral("1"));
    Save(remote);
    ASSERT_TRUE(SpinUntil([&] { return Site->HeldNow() == 1; }));
    TChildForm* local = OpenTestFile(file);
    ASSERT_NE(local, nullptr);
    const auto firstLine = [&] { return local->Editor()->Lines().ToStringList().value(0); };
    write("new content\n");
    // Long enough for the watcher to have seen the change several times over.
    QTest::qWait(1500);
    EXPECT_EQ(firstLine(), QStringLiteral("old"));
    Site->ReleaseHeld();
    ASSERT_TRUE(TransfersDone());
    EXPECT_TRUE(SpinUntil([&] { return firstLine() == QStringLiteral("new content"); }));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u'\n').toStdString();
    DocumentAsk = nullptr;
}

// A password the site refuses: the error is shown and the document stays modified.
TEST_F(RemoteDocuments, RefusedPasswordLeavesTheDocumentModified) {
    Put(QStringLiteral("/www/a.php"), "<?php\n");
    TChildForm* form = OpenRemote(QStringLiteral("FTP::site\\/www|a.php"));
    ASSERT_NE(form, nullptr);
    Site->Password = QStringLiteral("changed");
    TypeAtFirstLineEnd(form, QStringLiteral("x"));
    Save(form);
    ASSERT_TRUE(TransfersDone());
    EXPECT_TRUE(form->Editor()->Modified());
    EXPECT_EQ(Remote(QStringLiteral("/www/a.php")), QByteArray("<?php\n"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("Could not complete the transfer.")));
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("530 Login incorrect.")));
}

// A name whose site is "host:port" belongs to no defined site: every transfer of it asks for the
// connection; Cancel ends it quietly.
TEST_F(RemoteDocuments, QuickConnectNamesAskForTheConnectionEachTime) {
    const QString name = QStringLiteral("FTP::127.0.0.1:2121\\/www|q.php");
    Put(QStringLiteral("/www/q.php"), "<?php\n");
    int asked = 0;
    bool cancel = false;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrmConnect*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++asked;
        if (cancel) {
            dialog->btnCancel()->click();
            return;
        }
        EXPECT_EQ(dialog->edInitialDir()->text(), QStringLiteral("/www"));
        dialog->edHost()->setText(QStringLiteral("127.0.0.1"));
        dialog->edPort()->setText(QStringLiteral("2121"));
        dialog->edUser()->setText(QStringLiteral("u"));
        dialog->edPassword()->setText(QStringLiteral("secret"));
        dialog->btnOK()->click();
    });
    answer.start();
    TChildForm* form = OpenRemote(name);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(asked, 1);
    // After the dialog and the transfer the keyboard is with the main window again.
    EXPECT_EQ(QApplication::activeWindow(), TLarkwell::MainForm());
    TypeAtFirstLineEnd(form, QStringLiteral("x"));
    Save(form);
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(QApplication::activeWindow(), TLarkwell::MainForm());
    EXPECT_EQ(Remote(QStringLiteral("/www/q.php")), QByteArray("<?phpx\n"));
    EXPECT_FALSE(form->Editor()->Modified());

    cancel = true;
    const int logins = Site->Logins();
    TypeAtFirstLineEnd(form, QStringLiteral("y"));
    Save(form);
    EXPECT_EQ(asked, 3);
    ASSERT_TRUE(TransfersDone());
    EXPECT_EQ(Site->Logins(), logins);
    EXPECT_TRUE(form->Editor()->Modified());
    EXPECT_FALSE(FtpTransferInProgress());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
    EXPECT_EQ(QApplication::activeWindow(), TLarkwell::MainForm());
}
