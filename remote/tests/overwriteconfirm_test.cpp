/*
 * Drives the overwrite question through its real dialog and checks what ConfirmOverwrite leaves in
 * its two reference arguments. The call blocks while the dialog is up, so a TModalAnswers object
 * with the clicks to make is set up before it, and Done or Seen tells afterwards whether a dialog
 * came. FtpSettings.OverwritePrompt is shared by the tests and decides whether a dialog appears at
 * all.
 */
#include "remote/overwriteconfirm.h"

#include "remote/ftpsettings.h"
#include "remote/tests/support/modalanswers.h"

#include "editor/model/tests/qstringprint.h"
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The setting is global, so it is put back both before and after each test; a test that turns the
// prompt off would otherwise silence the dialogs the next one waits for.
class OverwriteConfirm : public ::testing::Test {
protected:
    void SetUp() override { FtpSettings.OverwritePrompt = true; }
    void TearDown() override { FtpSettings.OverwritePrompt = true; }
};

// A helper that returns a value cannot use a fatal assertion, so it records the failure and
// returns null, and callers must check the pointer before using it.
TfrmConfirm* Confirm(QWidget* Window) {
    auto* dialog = qobject_cast<TfrmConfirm*>(Window);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

} // namespace

TEST_F(OverwriteConfirm, WithThePromptOffTheAnswerIsOverwriteWithoutADialog) {
    FtpSettings.OverwritePrompt = false;
    for (bool forAllBefore : {false, true}) {
        TModalAnswers answers({});
        // Starting from foaCancel makes the change to foaOverwrite visible. The for-all flag is
        // tried with both values because it has to come back as it went in.
        TFtpOverwriteAction action = foaCancel;
        bool forAll = forAllBefore;
        ConfirmOverwrite(nullptr, QStringLiteral("a.php"), action, forAll, QString(), QString());
        EXPECT_EQ(action, foaOverwrite);
        EXPECT_EQ(forAll, forAllBefore);
        EXPECT_EQ(answers.Seen(), 0);
    }
}

TEST_F(OverwriteConfirm, EachButtonGivesItsAnswer) {
    const struct {
        const char* Button;
        TFtpOverwriteAction Action;
        bool ForAll;
    } rows[] = {
        {"btnOverwrite", foaOverwrite, false},
        {"btnSkip", foaCancel, false},
        {"btnOverwriteAll", foaOverwrite, true},
        {"btnSkipAll", foaCancel, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Button);
        const QString button = QString::fromLatin1(row.Button);
        TModalAnswers answers({[&button](QWidget* Window) {
            TfrmConfirm* dialog = Confirm(Window);
            ASSERT_NE(dialog, nullptr);
            // Buttons are looked up by object name, so renaming one in the dialog breaks its row
            // here.
            auto* target = dialog->findChild<QPushButton*>(button);
            ASSERT_NE(target, nullptr);
            QTest::mouseClick(target, Qt::LeftButton);
        }});
        // Both values start as something the row does not expect: foaResume belongs to none of the
        // four buttons, and the flag is the opposite of the wanted one. An answer that was never
        // written therefore cannot pass.
        TFtpOverwriteAction action = foaResume;
        bool forAll = !row.ForAll;
        ConfirmOverwrite(nullptr, QStringLiteral("a.php"), action, forAll, QString(), QString());
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(action, row.Action);
        EXPECT_EQ(forAll, row.ForAll);
        // The "all" buttons work through the flag alone and leave the setting on.
        EXPECT_TRUE(FtpSettings.OverwritePrompt);
    }
}

// Closing gives no answer of its own, so the caller's action comes back unchanged and has to hold
// a sensible value beforehand. The flag, in contrast, goes from true to false.
TEST_F(OverwriteConfirm, ClosingByTheTitleBarLeavesTheActionAndEndsForAll) {
    for (bool escape : {false, true}) {
        TModalAnswers answers({[escape](QWidget* Window) {
            if (escape)
                QTest::keyClick(Window, Qt::Key_Escape);
            else
                Window->close();
        }});
        TFtpOverwriteAction action = foaResume;
        bool forAll = true;
        ConfirmOverwrite(nullptr, QStringLiteral("a.php"), action, forAll, QString(), QString());
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(action, foaResume);
        EXPECT_FALSE(forAll);
    }
}

TEST_F(OverwriteConfirm, TheQuestionShowsTheDatesOnlyWhenTheRemoteOneIsKnown) {
    // The second row has a local date but no remote one and still shows the short text; the third
    // has both and gets the two extra lines.
    const struct {
        const char* Local;
        const char* Remote;
        const char* Text;
    } rows[] = {
        {"", "", "File <b>a.php</b> already exists."},
        {"2026-01-02 10:00", "", "File <b>a.php</b> already exists."},
        {"2026-01-02 10:00", "2025-12-31 23:59",
         "File <b>a.php</b> already exists.\n\nLocal version: 2026-01-02 10:00\n"
         "Remote version: 2025-12-31 23:59"},
    };
    for (const auto& row : rows) {
        QString shown;
        TModalAnswers answers({[&shown](QWidget* Window) {
            TfrmConfirm* dialog = Confirm(Window);
            ASSERT_NE(dialog, nullptr);
            shown = dialog->Label1()->text();
            // A file name is shown as it is, never read as markup.
            EXPECT_EQ(dialog->Label1()->textFormat(), Qt::PlainText);
            QTest::mouseClick(dialog->btnSkip(), Qt::LeftButton);
        }});
        TFtpOverwriteAction action = foaNone;
        bool forAll = false;
        // The name itself contains tags, and they must appear literally in the label's text.
        ConfirmOverwrite(nullptr, QStringLiteral("<b>a.php</b>"), action, forAll,
                         QString::fromUtf8(row.Local), QString::fromUtf8(row.Remote));
        EXPECT_EQ(shown, QString::fromUtf8(row.Text));
    }
}

TEST_F(OverwriteConfirm, DoNotShowTurnsThePromptOffForTheNextQuestion) {
    {
        TModalAnswers answers({[](QWidget* Window) {
            TfrmConfirm* dialog = Confirm(Window);
            ASSERT_NE(dialog, nullptr);
            // The setting follows the box at once, while the dialog is still open. Three clicks
            // turn the prompt off, on and off again, so it is off when Skip closes the dialog.
            ClickIndicator(dialog->cbNoConfirm());
            EXPECT_FALSE(FtpSettings.OverwritePrompt);
            // Unticking takes it back.
            ClickIndicator(dialog->cbNoConfirm());
            EXPECT_TRUE(FtpSettings.OverwritePrompt);
            ClickIndicator(dialog->cbNoConfirm());
            QTest::mouseClick(dialog->btnSkip(), Qt::LeftButton);
        }});
        TFtpOverwriteAction action = foaNone;
        bool forAll = false;
        ConfirmOverwrite(nullptr, QStringLiteral("a.php"), action, forAll, QString(), QString());
        EXPECT_TRUE(answers.Done());
        EXPECT_EQ(action, foaCancel);
    }
    EXPECT_FALSE(FtpSettings.OverwritePrompt);
    TModalAnswers none({});
    TFtpOverwriteAction action = foaNone;
    bool forAll = false;
    ConfirmOverwrite(nullptr, QStringLiteral("b.php"), action, forAll, QString(), QString());
    // Skip applied to the first file only. With the prompt now off the next file is overwritten
    // without a question, whatever was answered before.
    EXPECT_EQ(action, foaOverwrite);
    EXPECT_EQ(none.Seen(), 0);
}
