// The small document tools as a person reaches them in the assembled window: File > Print
// Preview with its First and Last buttons and 400 %, Help > Edit Web Links into the Web Links
// menu, Help > Check for New Version against a loopback feed (php -S), Script > PHP Server
// Variable inserting and wrapping, HTML > Meta Viewport into the head, saved to disk.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/printpreview.h"
#include "commands/servicefeatures.h"
#include "commands/tests/phpserver.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easyprint.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "tests/support/eventwait.h"
#include "tools/smalldialogs.h"
#include "tools/tests/updatefeed.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Presses the OK button of the first QDialogButtonBox found below Dialog. A failed ASSERT leaves
// this helper alone: the step that called it goes on, with the failure recorded and the dialog
// perhaps still open.
void ClickOk(QWidget* Dialog) {
    auto* buttons = Dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Saves with Ctrl+S and compares what is on disk, byte for byte, so line ends count too. The
// document must have unsaved changes on entry: with Modified() already false the wait would end at
// once and prove nothing about the save.
void SaveAndExpect(TChildForm* Form, const std::string& Bytes) {
    TCustomEasyEdit* editor = Form->Editor();
    editor->setFocus();
    PressKey(editor, Qt::Key_S, Qt::ControlModifier);
    // Modified() going false is the sign that the save is through; reading the file earlier could
    // give the old bytes.
    ASSERT_TRUE(WaitUntil([&] { return !editor->Modified(); }));
    EXPECT_EQ(FileBytes(Form->FName).toStdString(), Bytes);
}

} // namespace

// File > Print Preview...: the window pages with First and Last and zooms to 400 %.
TEST(SmallDialogs, PrintPreviewShowsFirstLastAnd400Percent) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    QByteArray text = "<?php\n";
    // 300 lines are there to fill more than one page. With a single page, First and Last would
    // lead to the same place and the checks on them would mean nothing.
    for (int i = 0; i < 300; ++i)
        text += "echo " + QByteArray::number(i) + ";\n";
    ASSERT_NE(OpenMarked("printed.php", text), nullptr);
    bool shown = false;
    // Armed before the menu click, because the step has to run inside the window's own event loop.
    // It captures locals by reference, so the test must stay in this function until the step has
    // run; the wait on shown below sees to that.
    AnswerNextModal([&](QWidget* Modal) {
        auto* w = qobject_cast<TPrintPreviewWindow*>(Modal);
        ASSERT_NE(w, nullptr);
        shown = true;
        auto* bar = w->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        // widgetForAction gives the button the toolbar made for the action, so the clicks go
        // through the visible button and not straight to the action.
        QWidget* first = bar->widgetForAction(w->FirstCmd);
        QWidget* last = bar->widgetForAction(w->LastCmd);
        ASSERT_TRUE(first && last);
        EXPECT_TRUE(first->isVisible());
        // The preview opens on its first page, so First has nowhere to go until Last has been
        // clicked.
        EXPECT_FALSE(first->isEnabled());
        EXPECT_TRUE(last->isEnabled());
        const int count = w->Preview()->PageCount();
        ASSERT_GT(count, 1);
        QTest::mouseClick(last, Qt::LeftButton);
        // PageIndex counts from 0 and the panel from 1: with 7 pages, Last gives index 6 and the
        // text " Page: 7".
        EXPECT_EQ(w->Preview()->PageIndex(), count - 1);
        EXPECT_EQ(w->PagePanel->text(), QStringLiteral(" Page: %1").arg(count));
        EXPECT_TRUE(first->isEnabled());
        auto* zoom = bar->findChild<QComboBox*>();
        ASSERT_NE(zoom, nullptr);
        const int at400 = zoom->findText(QStringLiteral("400%"));
        ASSERT_GE(at400, 0);
        // Chosen as a person does: the list opened, the entry picked with the keys.
        zoom->setFocus();
        // Starting on the entry before 400% lets one Down key land on it. The key counts as a
        // user's choice, for which QComboBox emits activated; setCurrentIndex alone emits the
        // index change without it.
        zoom->setCurrentIndex(at400 - 1);
        QTest::keyClick(zoom, Qt::Key_Down);
        EXPECT_EQ(w->Preview()->Scale(), 400);
        QTest::mouseClick(bar->widgetForAction(w->CloseCmd), Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActPrintPrev"));
    ASSERT_TRUE(WaitUntil([&] { return shown; }));
    CloseAllTestDocuments();
}

// Help > Edit Web Links...: a link added there is in the Web Links menu and opens from it.
TEST(SmallDialogs, EditWebLinksFillsTheWebLinksMenu) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    // The copy serves twice: the guard puts it back even when an ASSERT returns early, and its
    // size is the base for the row count awaited below.
    const QStringList saved = Environment().WebLinks;
    const auto restore = qScopeGuard([&] { Environment().WebLinks = saved; });
    bool done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* manager = qobject_cast<TfmManager*>(Modal);
        ASSERT_NE(manager, nullptr);
        // The inner answer is armed while the manager is already up, and before Add is clicked,
        // since that click raises the input dialog it is meant for.
        AnswerNextModal([&](QWidget* Input) {
            const QList<QLineEdit*> fields = Input->findChildren<QLineEdit*>();
            ASSERT_EQ(fields.size(), 2);
            // The first field takes the name and the second the address; the list keeps them as
            // one entry, name=address, which is checked after the manager closes.
            TypeText(fields[0], QStringLiteral("Corvel Test"));
            TypeText(fields[1], QStringLiteral("https://links.example/"));
            ClickOk(Input);
        });
        QTest::mouseClick(manager->AddButton, Qt::LeftButton);
        // The new row must be in the list before OK is clicked: with 3 links saved, this waits for
        // 4.
        ASSERT_TRUE(
            WaitUntil([&] { return manager->ListView->topLevelItemCount() == saved.size() + 1; }));
        ClickOk(manager);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActWebLinksEdit"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Environment().WebLinks.last(), QStringLiteral("Corvel Test=https://links.example/"));
    QList<QUrl> opened;
    // Returning true reports the address as opened, while it is merely recorded. The opener holds
    // a reference to opened, so the guard is declared after that list and therefore clears the
    // opener before the list is destroyed.
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url;
        return true;
    });
    const auto noOpener = qScopeGuard([] { SetDesktopUrlOpener(nullptr); });
    ASSERT_TRUE(ChooseFromMenuList("LstWebLinks", QStringLiteral("Corvel Test")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://links.example/"));
}

// Help > Check for New Version... against a loopback feed: a newer build shows the notice, the
// same build says so. A copy with no update address (the program's own product data names none)
// has the command greyed with that reason, where a click could only have said so.
TEST(SmallDialogs, CheckForNewVersionAsksTheFeed) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    QAction* check = ProgramAction("ActNewVersion");
    ASSERT_NE(check, nullptr);
    // The greyed state checked next depends on there being no address, so a copy that has one
    // stops the test here.
    ASSERT_TRUE(UpdateFeedAddress().isEmpty());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->statusTip(),
              QStringLiteral("No update address is set for this copy of the program"));
    EXPECT_FALSE(ClickMenuCommand("ActNewVersion")) << "a greyed menu item ran";

    TUpdateFeed feed;
    ASSERT_TRUE(feed.Start());
    const QString savedAddress = strURLUpdates;
    strURLUpdates = feed.Address();
    // The command's enabled state follows the address once this is called, so the guard calls it
    // too after putting the old address back. The guard is declared after feed and thus runs
    // before the feed is destroyed.
    NoteServicesChanged();
    const auto restore = qScopeGuard([&] {
        strURLUpdates = savedAddress;
        NoteServicesChanged();
    });
    EXPECT_TRUE(check->isEnabled()) << check->statusTip().toStdString();
    // A failed ASSERT in here leaves the lambda, not the test, which then goes on with whatever
    // the feed offered before.
    const auto publish = [&feed](int Build) {
        ASSERT_TRUE(feed.Offer(Build, QStringLiteral("https://get.example/corvel")));
    };
    QList<QUrl> opened;
    SetDesktopUrlOpener([&opened](const QUrl& Url) {
        opened << Url;
        return true;
    });
    const auto noOpener = qScopeGuard([] { SetDesktopUrlOpener(nullptr); });

    // One above the running build counts as newer: if the program is build 120, the feed offers
    // 121.
    publish(GetBuildNumber() + 1);
    QString message;
    AnswerNextModal([&](QWidget* Modal) {
        auto* notice = qobject_cast<TfmUpdates*>(Modal);
        ASSERT_NE(notice, nullptr);
        message = notice->MessageLabel->text();
        QTest::mouseClick(notice->OkButton, Qt::LeftButton);
    });
    ASSERT_TRUE(ClickMenuCommand("ActNewVersion"));
    // The check can still be running when the menu click returns, so the wait is on the text the
    // step stores. An empty label would look the same as a notice that never came.
    ASSERT_TRUE(WaitUntil([&] { return !message.isEmpty(); }, 30000));
    EXPECT_EQ(message, QStringLiteral("A newer version is ready."));
    ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://get.example/corvel"));

    // The same feed now offers the running build itself, which must lead to a plain message box
    // and not to the update notice.
    publish(GetBuildNumber());
    QString said;
    AnswerNextModal([&](QWidget* Modal) {
        auto* box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(box, nullptr);
        said = box->text();
        box->accept();
    });
    ASSERT_TRUE(ClickMenuCommand("ActNewVersion"));
    ASSERT_TRUE(WaitUntil([&] { return !said.isEmpty(); }, 30000));
    EXPECT_EQ(said, QStringLiteral("You are already using the latest version."));
    // The check has to be over before the guards restore the address and the feed goes away.
    ASSERT_TRUE(WaitUntil([] { return !UpdateCheckRunning(); }));
}

// Script > PHP > PHP Server Variable...: the variable picked goes in at the caret; with none
// picked the selection is wrapped.
TEST(SmallDialogs, PhpServerVariableInsertsOrWraps) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("vars.php", "<?php\necho |;\n");
    ASSERT_NE(form, nullptr);
    bool done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* picker = qobject_cast<TfmVariable*>(Modal);
        ASSERT_NE(picker, nullptr);
        // MatchExactly without the recursive flag looks through the top-level rows, comparing the
        // whole text of the first column.
        QList<QTreeWidgetItem*> found =
            picker->ListView->findItems(QStringLiteral("REQUEST_URI"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        picker->ListView->setCurrentItem(found[0]);
        EXPECT_EQ(picker->TitleLabel->text(), QStringLiteral("REQUEST_URI"));
        EXPECT_FALSE(picker->InfoLabel->text().isEmpty());
        ClickOk(picker);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActPHPVar"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    SaveAndExpect(form, "<?php\necho $_SERVER[\"REQUEST_URI\"];\n");

    // The selection wrapped when no variable is picked.
    TChildForm* second = OpenMarked("wrap.php", "<?php\n$x = |HOME;\n");
    ASSERT_NE(second, nullptr);
    // Four steps from the caret select H, O, M and E and stop before the semicolon, so the wrapped
    // result keeps it.
    RunSteps(second->Editor(), QStringLiteral("Shift+Right Shift+Right Shift+Right Shift+Right"));
    // Reset for the second picker; left true, the wait below would end without its step having
    // run.
    done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* picker = qobject_cast<TfmVariable*>(Modal);
        ASSERT_NE(picker, nullptr);
        picker->ListView->clearSelection();
        ClickOk(picker);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActPHPVar"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    SaveAndExpect(second, "<?php\n$x = $_SERVER[\"HOME\"];\n");
    CloseAllTestDocuments();
}

// HTML > Meta > Meta Viewport...: the typical mobile tag goes into the head.
TEST(SmallDialogs, MetaViewportGoesIntoTheHead) {
    ASSERT_TRUE(ScenarioSkipReason().isEmpty()) << ScenarioSkipReason().toStdString();
    TChildForm* form = OpenMarked("viewport.html", "<!DOCTYPE html>\n<html>\n<head>\n"
                                                   "<title>t</title>\n</head>\n<body>\n"
                                                   "<p>|</p>\n</body>\n</html>\n");
    ASSERT_NE(form, nullptr);
    bool done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmMetaViewport*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->OkButton->isEnabled());
        QTest::mouseClick(dialog->TypicalButton, Qt::LeftButton);
        // Together with the Typical button, this click gives the tag checked below, ending in
        // user-scalable=no.
        QTest::mouseClick(dialog->cbUserScalable, Qt::LeftButton);
        EXPECT_TRUE(dialog->OkButton->isEnabled());
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActHTMLMetaViewport"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    const QString text = form->Editor()->Lines().Text();
    EXPECT_TRUE(text.contains(
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, "
                       "maximum-scale=1.0, user-scalable=no\">")))
        << text.toStdString();
    const qsizetype meta = text.indexOf(QStringLiteral("<meta name=\"viewport\""));
    EXPECT_GT(meta, text.indexOf(QStringLiteral("<head>")));
    EXPECT_LT(meta, text.indexOf(QStringLiteral("</head>")));
    CloseAllTestDocuments();

    // A page with its viewport tag: OK without a change writes nothing; a change edits the tag
    // where it stands.
    const char* page = "<!DOCTYPE html>\n<html>\n<head>\n"
                       "<meta name=\"viewport\" content=\"width=device-width\">\n"
                       "<title>t</title>\n</head>\n<body>\n<p></p>\n</body>\n</html>\n";
    // The caret is put in the body, away from the tag, so the later edit shows that the tag is
    // found in the head and not at the caret.
    TChildForm* again = OpenMarked("existing.html", QByteArray(page).replace("<p>", "<p>|"));
    ASSERT_NE(again, nullptr);
    const QString before = again->Editor()->Lines().Text();
    done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmMetaViewport*>(Modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edWidth->currentText(), QStringLiteral("device-width"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActHTMLMetaViewport"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(again->Editor()->Lines().Text(), before);
    // An unchanged OK must not even mark the document modified. It also leaves the last save below
    // a real change to wait for.
    EXPECT_FALSE(again->Editor()->Modified());
    done = false;
    AnswerNextModal([&](QWidget* Modal) {
        auto* dialog = qobject_cast<TfmMetaViewport*>(Modal);
        ASSERT_NE(dialog, nullptr);
        TypeText(dialog->edInitialScale, QStringLiteral("1"));
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        done = true;
    });
    ASSERT_TRUE(ClickMenuCommand("ActHTMLMetaViewport"));
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    // The 13 characters replaced are device-width and its closing quote, so the content becomes
    // width=device-width, initial-scale=1 and the rest of the page must stay as it was. The
    // position comes from a second copy of the same text, so it fits the first.
    SaveAndExpect(again, std::string(page).replace(std::string(page).find("device-width\""), 13,
                                                   "device-width, initial-scale=1\""));
    CloseAllTestDocuments();
}
