/*
 * Drives the connection dialog with simulated keys and clicks, then checks its fields, its result
 * and the LastQuickConnect memory it leaves behind. That memory is global and links the tests'
 * dialogs: an accepted dialog writes it and a later SetQuick() reads it back. The fixture
 * therefore clears it, together with the passphrase cache, on both sides of a test. Where a test
 * calls QuickConnectDialog itself, a TModalAnswers handler is set up first and does the typing
 * while the call is running. Passphrase questions go to callbacks given to the constructor, so no
 * one has to answer them.
 */
#include "remote/connectdialog.h"

#include "remote/tests/support/keyfiles.h"
#include "remote/tests/support/modalanswers.h"

#include "editor/model/tests/qstringprint.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The memory belongs to the run: every test starts from an empty one.
class ConnectDialog : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // Resets the flag and the data together, because the tests read both: a refused connect must
    // show the flag false and the Port of a fresh TFtpConnectionData.
    static void Forget() {
        LastQuickConnectSet = false;
        LastQuickConnect = TFtpConnectionData();
        ClearKeyPassphraseCache();
    }
};

// Picks a server type with the keyboard, as a person would from the closed list.
void ChooseServerType(TfrmConnect& Dialog, int Index) {
    QComboBox* box = Dialog.cbxServerType();
    box->setFocus();
    // Ends only once the index is reached, so Index has to be an entry of the box. The keys stop
    // at the last entry, and a larger index would loop forever. Callers pass the fst values, which
    // therefore have to match the positions in the list.
    while (box->currentIndex() < Index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > Index)
        QTest::keyClick(box, Qt::Key_Up);
}

// Replaces the box's text key by key, so validators and edit signals take part as they would for a
// person; setText() passes by the validator. Selecting everything and pressing Backspace first
// means an empty Text leaves an empty box, which the port table relies on for its "" rows.
void TypeInto(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    QTest::keyClicks(Edit, Text);
}

} // namespace

// One dialog walks through the rows, so each row also tests the change from the type before it.
// SFTP appears twice for that reason: it is reached once from FTP and once from FTPES, and the
// port must go from 21 to 22 both times.
TEST_F(ConnectDialog, ServerTypeSetsItsPortAndTheFieldsItUses) {
    TfrmConnect dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Connect"));
    EXPECT_EQ(dialog.cbxServerType()->currentText(), QStringLiteral("FTP"));
    EXPECT_EQ(dialog.edPort()->text(), QStringLiteral("21"));
    const struct {
        int Index;
        const char* Text;
        const char* Port;
        bool Passive;
        bool Key; // the key file and SSH compression
    } rows[] = {
        {fstSFTP, "SFTP (SSH)", "22", false, true},
        {fstFTPSImplicit, "FTPS (TLS/SSL)", "990", true, false},
        {fstFTPSExplicit, "FTPES (TLS/SSL)", "21", true, false},
        {fstSFTP, "SFTP (SSH)", "22", false, true},
        {fstFTP, "FTP", "21", true, false},
    };
    EXPECT_FALSE(dialog.cbCompression()->isChecked()) << "off unless asked for";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        ChooseServerType(dialog, row.Index);
        EXPECT_EQ(dialog.cbxServerType()->currentText(), QString::fromUtf8(row.Text));
        EXPECT_EQ(dialog.edPort()->text(), QString::fromUtf8(row.Port));
        EXPECT_EQ(dialog.cbPassive()->isEnabled(), row.Passive);
        EXPECT_EQ(dialog.edKeyFile()->isEnabled(), row.Key);
        EXPECT_EQ(dialog.btnBrowse()->isEnabled(), row.Key);
        EXPECT_EQ(dialog.cbCompression()->isEnabled(), row.Key);
    }
}

TEST_F(ConnectDialog, ConnectNeedsAHostAndTheInitialFolderNeedsRememberOff) {
    TfrmConnect dialog;
    dialog.show();
    EXPECT_FALSE(dialog.btnOK()->isEnabled());
    // Blanks alone do not count as a host. The next keys are sent without TypeInto, so the "h" is
    // added to the three blanks and the box holds a host from then on.
    TypeInto(dialog.edHost(), QStringLiteral("   "));
    EXPECT_FALSE(dialog.btnOK()->isEnabled());
    QTest::keyClicks(dialog.edHost(), QStringLiteral("h"));
    EXPECT_TRUE(dialog.btnOK()->isEnabled());

    EXPECT_TRUE(dialog.cbRememberDir()->isChecked());
    EXPECT_FALSE(dialog.edInitialDir()->isEnabled());
    // The box starts checked, so the first click frees the initial folder and the second locks it
    // again; the field has to follow in both directions.
    ClickIndicator(dialog.cbRememberDir());
    EXPECT_TRUE(dialog.edInitialDir()->isEnabled());
    EXPECT_TRUE(dialog.Label2()->isEnabled());
    ClickIndicator(dialog.cbRememberDir());
    EXPECT_FALSE(dialog.edInitialDir()->isEnabled());

    // An empty label takes the host's text.
    TypeInto(dialog.edHost(), QStringLiteral("files.example.org"));
    QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edLabel()->text(), QStringLiteral("files.example.org"));
}

TEST_F(ConnectDialog, PortRulesPerServerType) {
    const struct {
        int Type;
        const char* Port;
        // Typed with keys, or set as a caller or a paste past the digit filter would.
        bool Typed;
        bool Closes;
        // The port box after the click on Connect. Empty or non-numeric text is replaced by the
        // type's port, while "0" and refused numbers stay as entered.
        const char* PortAfter;
        // Needed beside RememberedPort because 0 is ambiguous there: in the SFTP "0" row it was
        // really stored, while in the rows with false it is just the value of fresh data.
        bool Remembered;
        int RememberedPort;
        // Compared only for rows that close the dialog; the 0 in the refused rows is a filler.
        int ConnectPort;
    } rows[] = {
        {fstFTP, "", true, true, "21", true, 21, 21},
        {fstSFTP, "", true, true, "22", true, 22, 22},
        {fstFTPSImplicit, "", true, true, "990", true, 990, 990},
        // Not a number: the type's own port, and the memory is left alone.
        {fstFTP, "8x21", false, true, "21", false, 0, 21},
        {fstSFTP, "8x21", false, true, "22", false, 0, 22},
        {fstFTPSImplicit, "8x21", false, true, "990", false, 0, 990},
        // 0 connects to the type's port and leaves that port in the box next time.
        {fstSFTP, "0", true, true, "0", true, 0, 22},
        {fstFTPSExplicit, "65535", true, true, "65535", true, 65535, 65535},
        // Above the last port: refused, the dialog stays with the port focused.
        {fstFTP, "65536", true, false, "65536", false, 0, 0},
        {fstSFTP, "99999", true, false, "99999", false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Port) + " type " + std::to_string(row.Type));
        // SetUp runs once for the whole table, so the memory is cleared again for each row.
        // Otherwise a row expecting nothing remembered would see what the row before it stored.
        LastQuickConnectSet = false;
        LastQuickConnect = TFtpConnectionData();
        TfrmConnect dialog;
        dialog.show();
        // The type comes before the port, since choosing a type writes that type's port into the
        // box.
        ChooseServerType(dialog, row.Type);
        TypeInto(dialog.edHost(), QStringLiteral("files.example.org"));
        if (row.Typed)
            TypeInto(dialog.edPort(), QString::fromUtf8(row.Port));
        else
            dialog.edPort()->setText(QString::fromUtf8(row.Port));
        // Makes sure the input arrived whole before Connect is pressed. If a filter had cut
        // "65536" to "6553", the refusal would not be tested at all.
        EXPECT_EQ(dialog.edPort()->text(), QString::fromUtf8(row.Port));
        QTest::mouseClick(dialog.btnOK(), Qt::LeftButton);
        EXPECT_EQ(dialog.isVisible(), !row.Closes);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, row.Closes);
        EXPECT_EQ(dialog.edPort()->text(), QString::fromUtf8(row.PortAfter));
        EXPECT_EQ(LastQuickConnectSet, row.Remembered);
        EXPECT_EQ(LastQuickConnect.Port, row.RememberedPort);
        if (row.Closes) {
            EXPECT_EQ(dialog.ConnectionData().Port, row.ConnectPort);
            EXPECT_EQ(dialog.ConnectionData().ServerType, row.Type);
        } else {
            EXPECT_EQ(dialog.focusWidget(), dialog.edPort());
        }
    }
}

// The first dialog is closed and destroyed before the second is made, so the values the second one
// shows can have come only through LastQuickConnect.
TEST_F(ConnectDialog, QuickConnectRemembersEverythingButThePassword) {
    // Adding a site prepares the next Quick Connect too.
    {
        TfrmConnect site;
        site.show();
        TypeInto(site.edLabel(), QStringLiteral("Shop"));
        ChooseServerType(site, fstSFTP);
        // The blanks around the host are there to be trimmed: the memory must hold
        // "files.example.org" without them.
        TypeInto(site.edHost(), QStringLiteral(" files.example.org "));
        TypeInto(site.edPort(), QStringLiteral("2222"));
        TypeInto(site.edUser(), QStringLiteral("ann"));
        TypeInto(site.edPassword(), QStringLiteral("s3cret"));
        TypeInto(site.edKeyFile(), QStringLiteral("/nonexistent/id_ed25519"));
        QTest::mouseClick(site.btnOK(), Qt::LeftButton);
        ASSERT_EQ(site.result(), QDialog::Accepted);
    }
    ASSERT_TRUE(LastQuickConnectSet);
    EXPECT_TRUE(LastQuickConnect.Password.isEmpty());
    EXPECT_TRUE(LastQuickConnect.KeyPassPhrase.isEmpty());
    EXPECT_EQ(LastQuickConnect.Server, QStringLiteral("files.example.org"));

    TfrmConnect quick;
    // Fills the fields from the memory as well as changing the look. The loop at the end reads the
    // port box after SetQuick() without showing the dialog.
    quick.SetQuick();
    quick.show();
    EXPECT_EQ(quick.windowTitle(), QStringLiteral("Quick Connect"));
    EXPECT_EQ(quick.btnOK()->text(), QStringLiteral("Connect"));
    // A child of a hidden window reports itself invisible, so these visibility checks mean
    // something only after show().
    EXPECT_FALSE(quick.edLabel()->isVisible());
    EXPECT_FALSE(quick.cbRememberDir()->isVisible());
    EXPECT_TRUE(quick.lbTip()->isVisible());
    // There is no remember box to uncheck in this form, so the initial folder is open for input
    // from the start.
    EXPECT_TRUE(quick.edInitialDir()->isEnabled());
    EXPECT_EQ(quick.cbxServerType()->currentIndex(), int(fstSFTP));
    EXPECT_EQ(quick.edHost()->text(), QStringLiteral("files.example.org"));
    EXPECT_EQ(quick.edPort()->text(), QStringLiteral("2222"));
    EXPECT_EQ(quick.edUser()->text(), QStringLiteral("ann"));
    EXPECT_EQ(quick.edKeyFile()->text(), QStringLiteral("/nonexistent/id_ed25519"));
    EXPECT_TRUE(quick.edPassword()->text().isEmpty());
    EXPECT_FALSE(quick.cbPassive()->isEnabled());

    // A remembered port 0 shows the remembered type's own port.
    const struct {
        TFtpServerType Type;
        int Port;
        const char* Shown;
    } rows[] = {
        {fstSFTP, 0, "22"}, {fstFTPSImplicit, 0, "990"}, {fstFTP, 0, "21"}, {fstFTP, 2121, "2121"}};
    // Writes the memory directly, with LastQuickConnectSet still true from the site dialog. Port 0
    // gives way to the type's port, 22 for SFTP, while 2121 is shown as it is.
    for (const auto& row : rows) {
        LastQuickConnect.ServerType = row.Type;
        LastQuickConnect.Port = row.Port;
        TfrmConnect again;
        again.SetQuick();
        EXPECT_EQ(again.edPort()->text(), QString::fromUtf8(row.Shown)) << row.Shown;
    }
}

TEST_F(ConnectDialog, QuickConnectDialogGivesTheConnectionOnConnectOnly) {
    // The marker value shows whether a cancelled dialog writes to the caller's data; the folder
    // "/www" does the same and is also what the dialog must offer at first.
    TFtpConnectionData data;
    data.Server = QStringLiteral("untouched");
    QString folder = QStringLiteral("/www");
    {
        TModalAnswers answers({[](QWidget* Window) {
            auto* dialog = qobject_cast<TfrmConnect*>(Window);
            // A failed ASSERT leaves this handler only, not the test. The Done() check after the
            // call covers a handler that was never used.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->edInitialDir()->text(), QStringLiteral("/www"));
            TypeInto(dialog->edHost(), QStringLiteral("127.0.0.1"));
            TypeInto(dialog->edPassword(), QStringLiteral("pw"));
            // Cancel comes after real input, so a dialog that copied its fields regardless of the
            // button would be caught by the checks below.
            QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton);
        }});
        EXPECT_FALSE(QuickConnectDialog(nullptr, data, folder));
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(data.Server, QStringLiteral("untouched"));
    EXPECT_EQ(folder, QStringLiteral("/www"));
    EXPECT_FALSE(LastQuickConnectSet);

    {
        TModalAnswers answers({[](QWidget* Window) {
            auto* dialog = qobject_cast<TfrmConnect*>(Window);
            ASSERT_NE(dialog, nullptr);
            TypeInto(dialog->edHost(), QStringLiteral("127.0.0.1"));
            TypeInto(dialog->edPort(), QStringLiteral("2121"));
            TypeInto(dialog->edUser(), QStringLiteral("ann"));
            TypeInto(dialog->edPassword(), QStringLiteral("pw"));
            TypeInto(dialog->edInitialDir(), QStringLiteral("/upload"));
            // Return in a text field has to act like the Connect button.
            QTest::keyClick(dialog->edInitialDir(), Qt::Key_Return);
        }});
        EXPECT_TRUE(QuickConnectDialog(nullptr, data, folder));
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(data.Server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(data.Port, 2121);
    EXPECT_EQ(data.Username, QStringLiteral("ann"));
    EXPECT_EQ(data.Password, QStringLiteral("pw"));
    // The handler touched neither the type nor passive mode. Both values are the dialog's
    // defaults, as the cancelled call before left nothing in the memory.
    EXPECT_EQ(data.ServerType, fstFTP);
    EXPECT_TRUE(data.Passive);
    EXPECT_EQ(folder, QStringLiteral("/upload"));
    EXPECT_TRUE(LastQuickConnectSet);
    EXPECT_TRUE(LastQuickConnect.Password.isEmpty());
}

TEST_F(ConnectDialog, ARememberedProtectedKeyAsksForItsPassphraseUntilItOpens) {
    TTestKeys keys;
    if (!keys.Made())
        GTEST_SKIP() << "ssh-keygen is not available";
    // Sets up the memory by hand, as if a protected key had been used before, so that SetQuick()
    // alone has to raise the question.
    LastQuickConnectSet = true;
    LastQuickConnect.ServerType = fstSFTP;
    LastQuickConnect.Server = QStringLiteral("files.example.org");
    LastQuickConnect.KeyFile = keys.RsaProtected();
    QStringList asked;
    int calls = 0;
    const TKeyPassphrasePrompt prompt = [&](const QString& File, bool AfterWrong,
                                            QString& Passphrase) {
        asked.append(File + (AfterWrong ? QStringLiteral(" again") : QString()));
        // The first answer is wrong on purpose. The second call must then arrive with AfterWrong
        // set, which gives the list "file", "file again", and the right passphrase ends the
        // asking.
        Passphrase = ++calls == 1 ? QStringLiteral("wrong") : QString::fromUtf8(keys.Passphrase);
        return true;
    };
    TfrmConnect quick(nullptr, prompt);
    quick.SetQuick();
    EXPECT_EQ(asked, QStringList({keys.RsaProtected(), keys.RsaProtected() + " again"}));
    EXPECT_EQ(quick.KeyPassPhrase, QString::fromUtf8(keys.Passphrase));
    EXPECT_EQ(quick.ConnectionData().KeyPassPhrase, QString::fromUtf8(keys.Passphrase));

    // A key typed into the box is checked when the typing ends, not at every letter; a
    // cancelled question keeps what was there.
    int cancelled = 0;
    TfrmConnect site(nullptr, [&](const QString&, bool, QString&) {
        ++cancelled;
        return false;
    });
    site.show();
    ChooseServerType(site, fstSFTP);
    // Each letter of the path is its own key press and the count must still be 0 afterwards.
    // Return then ends the editing and brings exactly one question.
    TypeInto(site.edKeyFile(), keys.PemProtected());
    EXPECT_EQ(cancelled, 0);
    QTest::keyClick(site.edKeyFile(), Qt::Key_Return);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(site.KeyPassPhrase.isEmpty());
    // The host is still empty, so Connect is disabled and Return in the key box leaves the dialog
    // open.
    EXPECT_TRUE(site.isVisible());
}
