// File > Exit with the Browse FTP manager window open and busy, in the assembled program: the
// program asks before stopping what the window does; No keeps both running, Yes stops the
// window's worker, closes the window and ends the program's event loop. A program of its own,
// since the row ends it.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "commands/dataactions.h"
#include "commands/userprompts.h"
#include "remote/browseftpwindow.h"
#include "remote/filelistview.h"
#include "remote/ftpconnections.h"
#include "remote/ftpsettings.h"
#include "remote/tests/support/servedsite.h"
#include "remote/tests/support/transferwait.h"
#include "shell/larkwell.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(ProgramExit, ExitAsksThenStopsTheBusyFtpManagerAndTheProgramEnds) {
    auto served = std::make_shared<TServedSite>();
    served->With([](TMemorySession& t) {
        t.AddFile(S("/www/a.php"), "<?php a");
        return 0;
    });
    TfrmBrowseFtp::SetSessionFactory(served->Factory());
    TFtpSite site;
    site.Name = S("Mem");
    site.Host = S("mem.example");
    site.Port = 21;
    site.Username = S("u");
    site.Password = S("secret");
    FtpSettings.FtpSites = {site};
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    UserPrompts().Ask = [&](const QString&, const QString& Text, QMessageBox::Icon,
                            QMessageBox::StandardButtons) {
        asked << Text;
        return answer;
    };

    // FTP > FTP Explorer, then Enter on the site.
    TestProgram().Actions().Action(S("ActFtpManager"))->trigger();
    QPointer<TfrmBrowseFtp> w = TfrmBrowseFtp::FtpManagerWindow.data();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), nullptr); // a window of its own
    QTreeWidget* tree = w->ConnectionsTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (FtpTreeNodeKind(tree->topLevelItem(i)) == TFtpTreeNode::Connections)
            tree->setCurrentItem(tree->topLevelItem(i)->child(0));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return w->ReadyEvents > 0 && w->Connected(); }));
    const int ready = w->ReadyEvents;
    w->ChangeRemoteDir(S("/www"));
    ASSERT_TRUE(SpinUntil([&] { return w->ReadyEvents > ready; }));

    // "Edit File" on a.php, held by the server at its start: the window is busy.
    served->Hold(true);
    const QModelIndex at = w->ListHelper()->IndexOfName(S("a.php"));
    ASSERT_TRUE(at.isValid());
    w->RemoteList()->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    w->Action(S("OpenSelectedModless"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return served->HeldNow() == 1 && w->Busy(); }));

    // File > Exit, answered No: nothing stops, nothing closes.
    TestProgram().Actions().Action(S("ActExit"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(S("Stop it and exit?"))) << asked[0].toStdString();
    EXPECT_TRUE(TestProgram().Window().isVisible());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Busy());

    // Exit again, answered Yes, from inside the program's own event loop: the loop ends.
    answer = QMessageBox::Yes;
    EXPECT_TRUE(ExitFromTheProgramsLoop([&] {
        if (w)
            w->hide();
    })) << "the program went on running after File > Exit";
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(TestProgram().Window().isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TfrmBrowseFtp::FtpManagerWindow.isNull());
    served->Hold(false);
    TfrmBrowseFtp::SetSessionFactory(nullptr);
    UserPrompts() = TUserPrompts();
}

} // namespace
