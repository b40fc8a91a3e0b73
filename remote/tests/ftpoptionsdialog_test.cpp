/*
 * Drives the FTP options dialog through its widgets and checks what passes between the fields and
 * a TFtpSettings. Some tests own a dialog and call ReadFrom and WriteTo on it; the others call
 * ShowFtpOptions, which works on the global FtpSettings and runs modally, so their clicks are
 * queued as TModalAnswers steps before the call. SampleSettings gives the starting values and
 * ChangeEverything moves fields away from them, so a field wrongly stored or wrongly skipped shows
 * as a difference. Tests that replace the global put the saved copy back at their end.
 */
#include "remote/ftpoptionsdialog.h"

#include "remote/tests/support/modalanswers.h"

#include "editor/model/tests/qstringprint.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

// A failure names the fields that differ.
void PrintTo(const TFtpSettings& S, std::ostream* Out) {
    *Out << S.AsciiExts.toStdString() << " prompt " << S.OverwritePrompt << " safe "
         << S.SafeOverwrite << " filter " << S.ListFilter.toStdString() << " proxy " << S.UseProxy
         << " " << S.ProxyHost.toStdString() << ":" << S.ProxyPort << " "
         << S.ProxyUser.toStdString() << "/" << S.ProxyPassword.toStdString() << " type "
         << S.ProxyType << " socks " << S.SocksHost.toStdString() << ":" << S.SocksPort << " "
         << S.SocksUser.toStdString() << "/" << S.SocksPassword.toStdString() << " auth "
         << S.SocksAuth << " type " << S.SocksType;
}

namespace {

// Settings unlike the defaults in every field, so a field stored by mistake shows.
TFtpSettings SampleSettings() {
    TFtpSettings s;
    // Mixed case and out of order: the dialog is expected to list these as css, HTML, PHP, which
    // shows that it sorts without regard to case.
    s.AsciiExts = QStringLiteral("PHP,css,HTML");
    s.OverwritePrompt = false;
    s.SafeOverwrite = false;
    s.ListFilter = QStringLiteral("-a");
    // 1 appears in the dialog as the FTP proxy choice; choosing the SOCKS proxy stores 2.
    s.UseProxy = 1;
    s.ProxyHost = QStringLiteral("proxy.example.org");
    s.ProxyPort = 3128;
    s.ProxyUser = QStringLiteral("pu");
    s.ProxyPassword = QStringLiteral("pp");
    s.ProxyType = proxOpen;
    s.SocksHost = QStringLiteral("socks.example.org");
    s.SocksPort = 1081;
    s.SocksUser = QStringLiteral("su");
    s.SocksPassword = QStringLiteral("sp");
    s.SocksAuth = true;
    s.SocksType = proxSocks5;
    return s;
}

// Replaces the text through key events, as a person would, instead of calling setText. Backspace
// removes the selected old text first, so an empty Text leaves the box empty.
void TypeInto(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    QTest::keyClicks(Edit, Text);
}

// Reads the list from top to bottom, so comparing the result checks the order as well as the
// entries.
QStringList Extensions(const TfrmOptions& Dialog) {
    QStringList items;
    for (int i = 0; i < Dialog.lbExtensions()->count(); ++i)
        items.append(Dialog.lbExtensions()->item(i)->text());
    return items;
}

// Changes every field a person can change but the proxy choice and the ports.
void ChangeEverything(TfrmOptions& Dialog) {
    Dialog.PageControl()->setCurrentIndex(0);
    // A click toggles the box, so the outcome depends on the start: from SampleSettings both boxes
    // go from false to true. A second call on the same dialog would turn them back.
    ClickIndicator(Dialog.cbOverwritePrompt());
    ClickIndicator(Dialog.cbSafeOverwrite());
    Dialog.edListFilter()->setEditText(QStringLiteral("-al"));
    Dialog.PageControl()->setCurrentIndex(1);
    TypeInto(Dialog.edExtension(), QStringLiteral("md"));
    QTest::mouseClick(Dialog.btnAdd(), Qt::LeftButton);
    // Page 1 is still current while the proxy fields sit on page 2. The key events are sent to the
    // widget itself, so the text arrives although the field is not on view.
    TypeInto(Dialog.edProxyHost(), QStringLiteral("other.example.org"));
    TypeInto(Dialog.edProxyUser(), QStringLiteral("x"));
    TypeInto(Dialog.edProxyPassword(), QStringLiteral("y"));
    // Index 0 is stored as proxUserSite, which differs from the sample's proxOpen.
    Dialog.cbxProxyType()->setCurrentIndex(0);
    TypeInto(Dialog.edSocksHost(), QStringLiteral("other-socks"));
    TypeInto(Dialog.edSocksUser(), QStringLiteral("z"));
    TypeInto(Dialog.edSocksPassword(), QStringLiteral("w"));
}

} // namespace

TEST(FtpOptionsDialog, FieldsShowTheSettings) {
    TfrmOptions dialog;
    TFtpSettings settings = SampleSettings();
    settings.ProxyType = proxTransparent;
    dialog.ReadFrom(settings);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(Extensions(dialog), QStringList({"css", "HTML", "PHP"}));
    EXPECT_FALSE(dialog.cbOverwritePrompt()->isChecked());
    EXPECT_FALSE(dialog.cbSafeOverwrite()->isChecked());
    EXPECT_EQ(dialog.edListFilter()->currentText(), QStringLiteral("-a"));
    EXPECT_TRUE(dialog.rbFtpProxy()->isChecked());
    EXPECT_EQ(dialog.edProxyPort()->text(), QStringLiteral("3128"));
    EXPECT_EQ(dialog.cbxProxyType()->currentText(), QStringLiteral("Transparent"));
    EXPECT_TRUE(dialog.rbSocks5()->isChecked());
    EXPECT_TRUE(dialog.cbSocksAuth()->isChecked());

    // Which panel each proxy choice shows; SOCKS 4 has no authentication.
    dialog.PageControl()->setCurrentIndex(2);
    // isVisible is true only if the parents are shown too, so these checks need both show() and
    // page 2 as the current page.
    EXPECT_TRUE(dialog.pnProxy()->isVisible());
    EXPECT_FALSE(dialog.pnSocks()->isVisible());
    ClickIndicator(dialog.rbNoProxy());
    EXPECT_FALSE(dialog.pnProxy()->isVisible());
    EXPECT_FALSE(dialog.pnSocks()->isVisible());
    ClickIndicator(dialog.rbSocksProxy());
    EXPECT_FALSE(dialog.pnProxy()->isVisible());
    EXPECT_TRUE(dialog.pnSocks()->isVisible());
    EXPECT_TRUE(dialog.cbSocksAuth()->isEnabled());
    ClickIndicator(dialog.rbSocks4());
    EXPECT_FALSE(dialog.cbSocksAuth()->isChecked());
    EXPECT_FALSE(dialog.cbSocksAuth()->isEnabled());
    ClickIndicator(dialog.rbSocks5());
    EXPECT_TRUE(dialog.cbSocksAuth()->isEnabled());
}

// WriteTo has to judge the ports before it stores anything: the target starts equal to the sample
// and must stay equal, although ChangeEverything has altered fields on all three pages.
TEST(FtpOptionsDialog, ABadPortStoresNothing) {
    const struct {
        const char* Box;
        const char* Port;
        const char* Radio;
    } rows[] = {
        {"edProxyPort", "80x0", "rbFtpProxy"},
        {"edProxyPort", "70000", "rbFtpProxy"},
        {"edProxyPort", "0", "rbFtpProxy"},
        // A bad port on the hidden panel is shown, not stored behind the person's back.
        {"edSocksPort", "1o80", "rbSocksProxy"},
        {"edSocksPort", "-1", "rbSocksProxy"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Box) + " " + row.Port);
        TfrmOptions dialog;
        dialog.ReadFrom(SampleSettings());
        dialog.show();
        ChangeEverything(dialog);
        auto* box = dialog.findChild<QLineEdit*>(QString::fromLatin1(row.Box));
        // The boxes are found by object name; a name in the table that matches no widget ends the
        // test here instead of being dereferenced below.
        ASSERT_NE(box, nullptr);
        TypeInto(box, QString::fromUtf8(row.Port));

        TFtpSettings stored = SampleSettings();
        QString warning;
        // Has to exist before WriteTo is called, because WriteTo returns only after its message
        // box has been closed. A failed ASSERT_NE leaves just the lambda, not the test.
        TModalAnswers answers({[&warning](QWidget* Window) {
            auto* message = qobject_cast<QMessageBox*>(Window);
            ASSERT_NE(message, nullptr);
            warning = message->text();
            message->accept();
        }});
        EXPECT_FALSE(dialog.WriteTo(stored));
        EXPECT_TRUE(answers.Done());
        // The warning quotes the rejected text, for instance 80x0. If no box had come up, the
        // string would still be empty and this would fail.
        EXPECT_TRUE(warning.contains(QString::fromUtf8(row.Port))) << warning.toStdString();
        EXPECT_EQ(stored, SampleSettings());
        // ChangeEverything left page 1 current, so a 2 here shows that WriteTo itself turned to
        // the page with the bad port.
        EXPECT_EQ(dialog.PageControl()->currentIndex(), 2);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(dialog.focusWidget(), box);
        // The sample selects the FTP proxy. For the edSocksPort rows WriteTo must therefore switch
        // the choice to SOCKS, or the box would stay on a hidden panel.
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QString::fromLatin1(row.Radio))->isChecked());
    }
}

TEST(FtpOptionsDialog, OkStoresEveryFieldAndABadPortKeepsTheDialogOpen) {
    const TFtpSettings saved = FtpSettings;
    FtpSettings = SampleSettings();
    int warnings = 0;
    // The first step receives the options dialog, edits it and schedules the clicks on OK; the
    // second receives the warning box which the first of those clicks opens. The steps are used in
    // this order.
    TModalAnswers answers({
        [&warnings](QWidget* Window) {
            auto* dialog = qobject_cast<TfrmOptions*>(Window);
            ASSERT_NE(dialog, nullptr);
            ChangeEverything(*dialog);
            dialog->PageControl()->setCurrentIndex(2);
            ClickIndicator(dialog->rbSocksProxy());
            ClickIndicator(dialog->rbSocks5());
            TypeInto(dialog->edSocksPort(), QStringLiteral("99999"));
            // An empty port on the panel not chosen is accepted and stored as 0, whereas a typed
            // "0" is refused in the test above.
            TypeInto(dialog->edProxyPort(), QString());
            // The warning box is answered by the next step; the dialog stays.
            QTimer::singleShot(0, dialog, [dialog, &warnings] {
                // Runs from a zero timer, so the step has returned before the warning needs the
                // next one. The click itself returns only when the warning is closed, so the lines
                // below see the dialog after the refusal.
                QTest::mouseClick(dialog->btnOK(), Qt::LeftButton);
                ++warnings;
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(dialog->focusWidget(), dialog->edSocksPort());
                TypeInto(dialog->edSocksPort(), QStringLiteral("1090"));
                QTest::mouseClick(dialog->btnOK(), Qt::LeftButton);
            });
        },
        [](QWidget* Window) {
            auto* message = qobject_cast<QMessageBox*>(Window);
            ASSERT_NE(message, nullptr);
            message->accept();
        },
    });
    EXPECT_TRUE(ShowFtpOptions());
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(warnings, 1);
    // Starts from the sample, so fields not assigned below, such as SocksAuth, are expected to
    // keep their value.
    TFtpSettings want = SampleSettings();
    want.AsciiExts = QStringLiteral("css,HTML,md,PHP");
    want.OverwritePrompt = true;
    want.SafeOverwrite = true;
    want.ListFilter = QStringLiteral("-al");
    want.UseProxy = 2;
    want.ProxyHost = QStringLiteral("other.example.org");
    want.ProxyPort = 0;
    want.ProxyUser = QStringLiteral("x");
    want.ProxyPassword = QStringLiteral("y");
    want.ProxyType = proxUserSite;
    want.SocksHost = QStringLiteral("other-socks");
    want.SocksPort = 1090;
    want.SocksUser = QStringLiteral("z");
    want.SocksPassword = QStringLiteral("w");
    want.SocksType = proxSocks5;
    EXPECT_EQ(FtpSettings, want);
    // Pins the number behind the enumerator, because the settings store holds the type as an
    // integer.
    EXPECT_EQ(int(FtpSettings.SocksType), 7);
    FtpSettings = saved;
}

TEST(FtpOptionsDialog, CancelStoresNothing) {
    const TFtpSettings saved = FtpSettings;
    FtpSettings = SampleSettings();
    TModalAnswers answers({[](QWidget* Window) {
        auto* dialog = qobject_cast<TfrmOptions*>(Window);
        ASSERT_NE(dialog, nullptr);
        ChangeEverything(*dialog);
        QTest::mouseClick(dialog->btnCancel(), Qt::LeftButton);
    }});
    EXPECT_FALSE(ShowFtpOptions());
    EXPECT_EQ(FtpSettings, SampleSettings());
    FtpSettings = saved;
}

TEST(FtpOptionsDialog, AddAndRemoveExtensions) {
    TfrmOptions dialog;
    dialog.ReadFrom(SampleSettings());
    dialog.show();
    dialog.PageControl()->setCurrentIndex(1);
    // The rows build on each other: one dialog serves them all, so each List includes what earlier
    // rows added.
    const struct {
        const char* Typed;
        const char* List;
        const char* LeftInBox;
    } rows[] = {
        {"js", "css,HTML,js,PHP", ""},
        // Already there in another case: not added, the text stays to be corrected.
        {"php", "css,HTML,js,PHP", "php"},
        {"", "css,HTML,js,PHP", ""},
        {"Asp", "Asp,css,HTML,js,PHP", ""},
    };
    for (const auto& row : rows) {
        TypeInto(dialog.edExtension(), QString::fromUtf8(row.Typed));
        QTest::mouseClick(dialog.btnAdd(), Qt::LeftButton);
        EXPECT_EQ(Extensions(dialog).join(u','), QString::fromUtf8(row.List)) << row.Typed;
        EXPECT_EQ(dialog.edExtension()->text(), QString::fromUtf8(row.LeftInBox));
    }
    // Remove without a selection does nothing; with one it removes that entry.
    dialog.lbExtensions()->clearSelection();
    QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
    EXPECT_EQ(Extensions(dialog).size(), 5);
    // Counting from 0 in Asp, css, HTML, js, PHP, row 3 is js.
    dialog.lbExtensions()->setCurrentRow(3);
    QTest::mouseClick(dialog.btnRemove(), Qt::LeftButton);
    EXPECT_EQ(Extensions(dialog).join(u','), QStringLiteral("Asp,css,HTML,PHP"));
    TFtpSettings stored;
    ASSERT_TRUE(dialog.WriteTo(stored));
    EXPECT_EQ(stored.AsciiExts, QStringLiteral("Asp,css,HTML,PHP"));
}
