/*
 * Runs the message boxes, the folder dialog and the digit filter against real Qt widgets. No user
 * is there to answer a modal window, so the tests arrange the answer first: a timer callback that
 * fires inside the dialog's own event loop finds the active modal widget and closes it. Without
 * that callback the modal call would not return.
 */
#include "platform/userinterface.h"

#include "foundation/sysprocs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

TEST(UserInterface, MessagesBecomeMessageBoxesOnTheMainLoop) {
    InstallMessageBoxes();
    struct Seen {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon;
    };
    QList<Seen> seen;
    // Each box is closed as soon as it is up; its title, text and icon are what the user saw.
    QTimer closer;
    // A tick that finds no box up does nothing, so the timer can run from before the first message
    // until the test ends.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.append({box->windowTitle(), box->text(), box->icon()});
            box->accept();
        }
    });
    closer.start(10);
    ShowErrorMessage(QStringLiteral("disk full"));
    ShowInformationMessage(QStringLiteral("Find"), QStringLiteral("bad pattern"));
    // Queued: nothing is shown inside the operation that reported it.
    EXPECT_TRUE(seen.isEmpty());
    // Waits for at most 500 rounds, so a message that is not shown fails the size check below
    // instead of looping forever.
    for (int i = 0; i < 500 && seen.size() < 2; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Taken off before the assertions, because a failing ASSERT_EQ leaves the test at once and the
    // handler would stay installed for later tests.
    SetErrorMessageHandler({});
    // The second box opens inside the first one's modal loop, so it is closed first.
    ASSERT_EQ(seen.size(), 2);
    // Sorting by title gives fixed places, "Error" at 0 and "Find" at 1, whichever box closed
    // first.
    std::sort(seen.begin(), seen.end(),
              [](const Seen& a, const Seen& b) { return a.Title < b.Title; });
    EXPECT_EQ(seen[0].Title.toStdString(), "Error");
    EXPECT_EQ(seen[0].Text.toStdString(), "disk full");
    EXPECT_EQ(seen[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(seen[1].Title.toStdString(), "Find");
    EXPECT_EQ(seen[1].Text.toStdString(), "bad pattern");
    EXPECT_EQ(seen[1].Icon, QMessageBox::Information);
}

TEST(UserInterface, BrowseForFolder) {
    QTemporaryDir root;
    for (bool accept : {false, true}) {
        // Queued before the call because BrowseForFolder blocks in exec(); the callback runs once
        // the dialog's loop does.
        QTimer::singleShot(0, [accept] {
            QDialog* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QString folder = root.path();
        EXPECT_EQ(BrowseForFolder(folder, "Select Folder:", true), accept);
        // Holds for both answers: rejecting leaves the folder as it was, and accepting at once
        // returns the directory the dialog started in.
        EXPECT_EQ(QFileInfo(folder), QFileInfo(root.path()));
    }
}

TEST(UserInterface, NumericFields) {
    QChar key = u'5';
    FilterDigitKey(key);
    EXPECT_EQ(key, u'5');
    key = QChar(8);
    FilterDigitKey(key);
    EXPECT_EQ(key, QChar(8));
    key = u'x';
    FilterDigitKey(key);
    EXPECT_EQ(key, QChar(0));
}
