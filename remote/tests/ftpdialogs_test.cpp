/*
 * Opens the real password, passphrase, host key and certificate dialogs and answers them with key
 * presses and clicks, checking what they show and what the asking function returns. Those
 * functions block until their window closes, so the answers are prepared in a TModalScript before
 * the call and played by its timer from inside the dialog's event loop. The steps write what they
 * saw into variables of the test, which are checked once the call has returned and the window is
 * gone. Type, Press and Box are the small actions the steps are built from.
 */
#include "remote/ftpdialogs.h"

#include "shell/constants.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Plays steps on the modal windows a call opens, one step per window, in order, the way a
// person would answer them: each step runs once the next modal window is up.
class TModalScript {
public:
    using TStep = std::function<void(QWidget*)>;

    // The timer starts at once but can fire only while an event loop runs, which is when the call
    // under test has its dialog open. The script must therefore exist before that call. The
    // connection captures this; it ends with FTimer, which is a member.
    explicit TModalScript(std::deque<TStep> Steps) : FSteps(std::move(Steps)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(5);
    }
    // True once each step has been started. A test checks it after the call to learn that the
    // expected windows really came up.
    bool Done() const { return FSteps.empty(); }

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        // Most ticks end here. A window that has had its step can stay up for a few more ticks,
        // and without the FLast test it would use up the step meant for the next window.
        if (!modal || !modal->isVisible() || modal == FLast || FSteps.empty())
            return;
        // The window is marked and the step taken out of the queue before it runs, so no tick
        // finds the same pair again.
        FLast = modal;
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        step(modal);
        // A step that failed before answering would leave the call waiting for good.
        if (::testing::Test::HasFatalFailure())
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
    }

    std::deque<TStep> FSteps;
    // A QPointer turns null when its window is destroyed. A plain pointer could match a later
    // window created at the same address, whose step would then never run.
    QPointer<QWidget> FLast;
    QTimer FTimer;
};

// Types where the focus already is instead of looking for the edit, so a dialog that opens with
// the focus elsewhere fails. An empty Text presses nothing and leaves a selection as it is.
void Type(QWidget* Window, const char* Text) {
    QWidget* focus = Window->focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, QString::fromUtf8(Text));
}

// Falls back to the window itself when nothing in it has the focus, so the key still reaches a
// dialog that can close on it.
void Press(QWidget* Window, Qt::Key Key) {
    QWidget* focus = Window->focusWidget() ? Window->focusWidget() : Window;
    QTest::keyClick(focus, Key);
}

// Reports a wrong window type but returns null all the same; the steps follow it with an ASSERT so
// as not to use that null.
QMessageBox* Box(QWidget* Window) {
    auto* box = qobject_cast<QMessageBox*>(Window);
    EXPECT_NE(box, nullptr);
    return box;
}

} // namespace

TEST(FtpDialogs, PasswordPromptReturnsWhatWasTypedOrLeavesThePasswordAlone) {
    {
        // Built but not executed: texts, default button and size can be checked without a script.
        TfmInputPassword dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter Password"));
        EXPECT_EQ(dialog.lbPassword()->text(), QStringLiteral("&Password:"));
        EXPECT_EQ(dialog.lbPassword()->buddy(), dialog.edPassword());
        EXPECT_EQ(dialog.edPassword()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog.btnOK()->isDefault());
        EXPECT_EQ(dialog.btnCancel()->text(), QStringLiteral("Cancel"));
        EXPECT_GE(dialog.width(), 337);
        EXPECT_GE(dialog.height(), 97);
    }
    struct Row {
        const char* Start;
        const char* Typed;
        Qt::Key Key;
        bool WantResult;
        const char* WantPassword;
    };
    const Row rows[] = {
        {"", "s3cret pass", Qt::Key_Return, true, "s3cret pass"},
        {"", "s3cret", Qt::Key_Escape, false, ""},
        // The edit starts with the given text, selected: OK keeps it, typing replaces it.
        {"old", "", Qt::Key_Enter, true, "old"},
        {"old", "new", Qt::Key_Return, true, "new"},
        {"kept", "zzz", Qt::Key_Escape, false, "kept"},
        {"", "", Qt::Key_Return, true, ""},
    };
    for (const Row& row : rows) {
        QString password = QString::fromUtf8(row.Start);
        // A script is used up by its window, so each row makes its own. The lambda may refer to
        // row because it runs before InputPassword returns.
        TModalScript script({[&](QWidget* Window) {
            EXPECT_EQ(Window->windowTitle(), QStringLiteral("Enter Password"));
            Type(Window, row.Typed);
            Press(Window, row.Key);
        }});
        EXPECT_EQ(InputPassword(nullptr, password), row.WantResult) << row.Typed;
        EXPECT_TRUE(script.Done());
        // On Escape the variable has to keep its start value: "kept" stays "kept" although "zzz"
        // was typed over it. The last row shows that an empty password can be confirmed and counts
        // as an answer.
        EXPECT_EQ(password.toStdString(), row.WantPassword) << row.Typed;
    }
}

TEST(FtpDialogs, PassphrasePromptWarnsAfterAWrongOne) {
    {
        TfrmPasswordQuery dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Key passphrase"));
        EXPECT_EQ(dialog.lbPassword()->text(),
                  QStringLiteral("The specified private key file is password protected."));
        EXPECT_EQ(dialog.lbEnterPassword()->text(), QStringLiteral("Please enter the passphrase:"));
        EXPECT_EQ(dialog.edPassphrase()->echoMode(), QLineEdit::Password);
    }
    QString seenWarning;
    QString passphrase = QStringLiteral("unchanged");
    // Two windows, two steps: the warning comes first, and the question opens only after it has
    // been closed.
    TModalScript script({[&](QWidget* Window) {
                             QMessageBox* box = Box(Window);
                             ASSERT_NE(box, nullptr);
                             seenWarning = box->windowTitle() + u'|' + box->text();
                             box->accept();
                         },
                         [&](QWidget* Window) {
                             EXPECT_EQ(Window->windowTitle(), QStringLiteral("Key passphrase"));
                             Type(Window, "open sesame");
                             Press(Window, Qt::Key_Return);
                         }});
    // The second argument says that the passphrase before this one was wrong, which is what brings
    // up the warning.
    EXPECT_TRUE(AskKeyPassphrase(QStringLiteral("/k"), true, passphrase));
    EXPECT_EQ(seenWarning, AppTitle + QStringLiteral("|Invalid passphrase"));
    EXPECT_EQ(passphrase, QStringLiteral("open sesame"));

    // The first question comes without a warning; cancelling keeps the passphrase.
    TModalScript cancel({[&](QWidget* Window) {
        // The very first window must be the question itself. A warning box in front of it would
        // get this step and fail on the title.
        EXPECT_EQ(Window->windowTitle(), QStringLiteral("Key passphrase"));
        Type(Window, "typed");
        Press(Window, Qt::Key_Escape);
    }});
    EXPECT_FALSE(AskKeyPassphrase(QStringLiteral("/k"), false, passphrase));
    EXPECT_EQ(passphrase, QStringLiteral("open sesame"));
}

TEST(FtpDialogs, HostKeyAndCertificateQuestionsShowTheFingerprints) {
    THostKeyQuestion unknown;
    // An IPv6 address contains colons itself, so the question is expected to put it in brackets
    // before the port: [::1]:2222.
    unknown.Host = QStringLiteral("::1");
    unknown.Port = 2222;
    unknown.KeyType = QStringLiteral("ssh-ed25519");
    unknown.Sha256 = QStringLiteral("SHA256:newnewnewnew");

    struct Row {
        QMessageBox::StandardButton Answer; // NoButton: Escape
        bool Want;
    };
    for (const Row& row : {Row{QMessageBox::Yes, true}, Row{QMessageBox::No, false},
                           Row{QMessageBox::NoButton, false}}) {
        // Lives outside the step because the box no longer exists when the text is checked.
        QString text;
        TModalScript script({[&](QWidget* Window) {
            QMessageBox* box = Box(Window);
            ASSERT_NE(box, nullptr);
            text = box->text();
            // Refusing is the default: Enter alone never trusts a key.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            if (row.Answer == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(row.Answer)->click();
        }});
        EXPECT_EQ(AskUnknownHostKey(nullptr, unknown), row.Want);
        EXPECT_TRUE(text.contains(QStringLiteral("SHA256:newnewnewnew"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("[::1]:2222"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ssh-ed25519")));
    }

    // A changed key is refused: the box only informs, with both fingerprints.
    THostKeyQuestion changed = unknown;
    // The old fingerprint is the only difference from the question above, and it turns a yes-or-no
    // question into a notice with a single button. Closing that notice with Enter still returns
    // false.
    changed.OldSha256 = QStringLiteral("SHA256:oldoldoldold");
    QString text;
    int buttons = 0;
    TModalScript refuse({[&](QWidget* Window) {
        QMessageBox* box = Box(Window);
        ASSERT_NE(box, nullptr);
        text = box->text();
        buttons = int(box->buttons().size());
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        QTest::keyClick(box, Qt::Key_Return);
    }});
    EXPECT_FALSE(AskUnknownHostKey(nullptr, changed));
    EXPECT_TRUE(text.contains(QStringLiteral("SHA256:oldoldoldold")));
    EXPECT_TRUE(text.contains(QStringLiteral("SHA256:newnewnewnew")));
    EXPECT_EQ(buttons, 1);

    TCertificateQuestion certificate;
    certificate.Host = QStringLiteral("ftp.example");
    certificate.Sha256 = QStringLiteral("AB:CD:EF:01");
    certificate.Subject = QStringLiteral("CN=ftp.example");
    certificate.Issuer = QStringLiteral("CN=Someone");
    certificate.Reason = QStringLiteral("self-signed certificate");
    // Same row type as for the host key, here with the two button answers only.
    for (const Row& row : {Row{QMessageBox::Yes, true}, Row{QMessageBox::No, false}}) {
        TModalScript script({[&](QWidget* Window) {
            QMessageBox* box = Box(Window);
            ASSERT_NE(box, nullptr);
            text = box->text();
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            box->button(row.Answer)->click();
        }});
        EXPECT_EQ(AskCertificate(nullptr, certificate), row.Want);
        for (const QString& part : {certificate.Sha256, certificate.Subject, certificate.Issuer,
                                    certificate.Reason, certificate.Host})
            EXPECT_TRUE(text.contains(part)) << part.toStdString();
    }
}

// A changed host key or certificate is shown beside the remembered one, and only Replace
// replaces it: No is the default (Enter alone never replaces), and Escape is No. A pin kept
// without its certificate still shows its fingerprint.
TEST(FtpDialogs, ChangedKeyAndCertificateShowBothAndReplaceOnlyOnPurpose) {
    THostKeyQuestion key;
    key.Host = QStringLiteral("127.0.0.1");
    key.Port = 2222;
    key.KeyType = QStringLiteral("ssh-ed25519");
    // New and old values differ in each field, so finding one in the text cannot be mistaken for
    // the other.
    key.Sha256 = QStringLiteral("SHA256:newnewnewnew");
    key.OldKeyType = QStringLiteral("ssh-rsa");
    key.OldSha256 = QStringLiteral("SHA256:oldoldoldold");

    TCertificateQuestion renewed;
    renewed.Host = QStringLiteral("ftp.example");
    renewed.Sha256 = QStringLiteral("AB:CD:EF:02");
    renewed.Subject = QStringLiteral("CN=ftp.example, O=New");
    renewed.Issuer = QStringLiteral("CN=Issuer B");
    // Given in UTC, and the expected text carries "UTC" too, so the result does not depend on the
    // time zone of the machine.
    renewed.ValidFrom = QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6), Qt::UTC);
    renewed.ValidTo = QDateTime(QDate(2032, 2, 3), QTime(4, 5, 6), Qt::UTC);
    renewed.OldSha256 = QStringLiteral("AB:CD:EF:01");
    renewed.OldSubject = QStringLiteral("CN=ftp.example, O=Old");
    renewed.OldIssuer = QStringLiteral("CN=Issuer A");
    renewed.OldValidFrom = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
    renewed.OldValidTo = QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The same change, but of the remembered certificate only the fingerprint is left. The box
    // then has to show "(not kept with the site)" for the missing details.
    TCertificateQuestion pinOnly = renewed;
    pinOnly.OldSubject.clear();
    pinOnly.OldIssuer.clear();
    pinOnly.OldValidFrom = pinOnly.OldValidTo = QDateTime();

    // The position is the number in the trace: a failure under "answer 2" is the one for Enter.
    enum TAnswer { Replace, No, Enter, Escape };
    struct TRow {
        const char* Name;
        std::function<bool()> Ask;
        QStringList Shown;
    };
    const TRow rows[] = {
        {"host key",
         [&] { return AskHostKeyChange(nullptr, key); },
         {QStringLiteral("Host Key Changed"), QStringLiteral("127.0.0.1:2222"), key.KeyType,
          key.Sha256, key.OldKeyType, key.OldSha256}},
        {"certificate",
         [&] { return AskCertificateChange(nullptr, renewed); },
         {QStringLiteral("Certificate Changed"), renewed.Host, renewed.Sha256, renewed.Subject,
          renewed.Issuer, QStringLiteral("2031-02-03 04:05:06 UTC"),
          QStringLiteral("2032-02-03 04:05:06 UTC"), renewed.OldSha256, renewed.OldSubject,
          renewed.OldIssuer, QStringLiteral("2030-01-02 03:04:05 UTC"),
          QStringLiteral("2031-01-02 03:04:05 UTC")}},
        {"certificate pinned by its fingerprint alone",
         [&] { return AskCertificateChange(nullptr, pinOnly); },
         {renewed.Sha256, renewed.Subject, renewed.OldSha256,
          QStringLiteral("(not kept with the site)")}},
    };
    for (const TRow& row : rows) {
        for (const TAnswer answer : {Replace, No, Enter, Escape}) {
            SCOPED_TRACE(std::string(row.Name) + " answer " + std::to_string(int(answer)));
            QString shown;
            TModalScript script({[&](QWidget* Window) {
                QMessageBox* box = Box(Window);
                ASSERT_NE(box, nullptr);
                // The title is put in front of the text so that the titles in the rows' lists are
                // found by the same search as the other parts.
                shown = box->windowTitle() + u'\n' + box->text();
                EXPECT_EQ(box->icon(), QMessageBox::Warning);
                // Looked for by its caption, ampersand included, so renaming the button breaks
                // this test. If it is not found, the ASSERT ends the step and the script rejects
                // the box.
                QAbstractButton* replace = nullptr;
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QStringLiteral("&Replace"))
                        replace = button;
                ASSERT_NE(replace, nullptr);
                // Replace and No are the whole choice; a third button would need an answer of its
                // own in this loop.
                EXPECT_EQ(box->buttons().size(), 2);
                EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
                if (answer == Replace)
                    replace->click();
                else if (answer == No)
                    box->button(QMessageBox::No)->click();
                else
                    QTest::keyClick(box, answer == Enter ? Qt::Key_Return : Qt::Key_Escape);
            }});
            // Enter and Escape both end on No, so one of the four answers gives true.
            EXPECT_EQ(row.Ask(), answer == Replace);
            EXPECT_TRUE(script.Done());
            for (const QString& part : row.Shown)
                EXPECT_TRUE(shown.contains(part)) << part.toStdString() << "\n"
                                                  << shown.toStdString();
        }
    }
}
