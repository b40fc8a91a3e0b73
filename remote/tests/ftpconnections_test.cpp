// The connections tree of the browsing windows and the connect commands, against a site held in
// memory: the tree's roots with and without a project, the names sites get when added and
// edited, the tree and the list staying in step when a site is deleted, and which connection
// name each node gives, checked on the worker that was connected.
#include "remote/ftpconnections.h"

#include "commands/userprompts.h"
#include "editor/model/tests/qstringprint.h"
#include "remote/connectdialog.h"
#include "remote/tests/support/siteworker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Port, user and the default password are the same for each site built here. "secret" is also what
// SetUp gives the served site, so such a site logs in without asking. Passing "" as Password makes
// one that has to go through the password prompt first.
TFtpSite Site(const char* Name, const char* Host, const char* InitialDir = "",
              const char* Password = "secret") {
    TFtpSite s;
    s.Name = QString::fromUtf8(Name);
    s.Host = QString::fromUtf8(Host);
    s.Port = 21;
    s.Username = QStringLiteral("u");
    s.Password = QString::fromUtf8(Password);
    s.InitialDir = QString::fromUtf8(InitialDir);
    return s;
}

// Takes the direct children only, in tree order, so comparing the result with a list checks count,
// order and text at once. Parent must not be null.
QStringList Texts(const QTreeWidgetItem* Parent) {
    QStringList out;
    for (int i = 0; i < Parent->childCount(); ++i)
        out << Parent->child(i)->text(0);
    return out;
}

QStringList Roots(const QTreeWidget& Tree) {
    QStringList out;
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
        out << Tree.topLevelItem(i)->text(0);
    return out;
}

QStringList Names(const TFtpSettings& Settings) {
    QStringList out;
    for (const TFtpSite& s : Settings.FtpSites)
        out << s.Name;
    return out;
}

// Finds a root by its kind, because its row depends on whether the project node is present: "FTP
// Connections" is at row 1 without a project and at row 2 with one. The result is null when no
// root has that kind; Select accepts that, while SiteNode would dereference it.
QTreeWidgetItem* Root(const QTreeWidget& Tree, TFtpTreeNode Kind) {
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
        if (FtpTreeNodeKind(Tree.topLevelItem(i)) == Kind)
            return Tree.topLevelItem(i);
    return nullptr;
}

// Ctrl+A and Backspace first remove what the dialog filled in; without them the new text would be
// added to the old. Everything goes in as key presses, so the field's own input handling takes
// part, which setText would skip.
void Retype(QLineEdit* Field, const QString& Text) {
    Field->setFocus();
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_Backspace);
    QTest::keyClicks(Field, Text);
}

// The code under test works on globals: the settings, the prompt hooks, the project path provider
// and the remembered quick connect. SetUp gives each test empty settings and its own hooks, and
// TearDown puts the globals back, so no test depends on which one ran before it.
class FtpConnections : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FtpSettings;
        FtpSettings = TFtpSettings();
        // Stands in for the message box: it records the question and returns whatever Answer holds
        // at that moment, so a test can change Answer between two calls. It captures the fixture,
        // which is why TearDown has to replace the hooks before the fixture is gone.
        UserPrompts().Ask = [this](const QString&, const QString& Text, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
            Messages << Text;
            return Answer;
        };
        // These are the folders the tests use as start directories; the checks on
        // CurrentDirectory() compare against them.
        Served->With([](TMemorySession& t) {
            t.AddFolder(QStringLiteral("/www/css"));
            t.AddFolder(QStringLiteral("/blog"));
            return 0;
        });
        Served->Password = QStringLiteral("secret");
        Tree.show();
    }
    void TearDown() override {
        // Both Ask and Exec may still hold lambdas that point at this fixture, so they are dropped
        // here.
        UserPrompts() = TUserPrompts();
        FtpSettings = FSaved;
        ProjectFtpPathProvider = nullptr;
        ProjectNodeShown = false;
        // AFailedLoginsPasswordIsNotRememberedByTheNextLogin leaves the port field of the quick
        // connect dialog untouched and expects 21, so a quick connect made by another test must
        // not linger.
        LastQuickConnectSet = false;
        LastQuickConnect = TFtpConnectionData();
    }

    // Each modal dialog is a connection dialog that Step answers as a person would; one left
    // open is cancelled.
    void OnDialog(std::function<void(TfrmConnect&)> Step) {
        // Step is copied into the hook because it runs later, inside the call under test. The
        // dialog is shown without an event loop of its own: Step clicks through it synchronously
        // and result() then tells how it was closed. The hook stays installed until it is
        // replaced, so a second dialog in the same test gets the same answer and raises Dialogs
        // again.
        UserPrompts().Exec = [this, Step](QDialog& Dialog) {
            ++Dialogs;
            Dialog.show();
            auto* connect = qobject_cast<TfrmConnect*>(&Dialog);
            EXPECT_NE(connect, nullptr);
            if (connect)
                Step(*connect);
            if (Dialog.isVisible())
                Dialog.reject();
            return Dialog.result();
        };
    }
    // The dialog answered with a label and a host, then saved.
    void TypeSite(const QString& Label, const QString& Host = QStringLiteral("h.example")) {
        // Captured by value: callers pass temporaries that are gone by the time the dialog opens.
        // Fields not typed here keep what the dialog opened with.
        OnDialog([Label, Host](TfrmConnect& D) {
            Retype(D.edLabel(), Label);
            Retype(D.edHost(), Host);
            QTest::mouseClick(D.btnOK(), Qt::LeftButton);
        });
    }
    // Null leaves the tree with nothing selected, which some tests want as a case of its own.
    void Select(QTreeWidgetItem* Node) {
        Tree.clearSelection();
        if (Node)
            Node->setSelected(true);
    }
    // Index counts the children of "FTP Connections" and is used as the index into
    // FtpSettings.FtpSites too; the tests rely on the two staying equal. The tree must have been
    // filled before.
    QTreeWidgetItem* SiteNode(int Index) {
        return Root(Tree, TFtpTreeNode::Connections)->child(Index);
    }

    TFtpSettings FSaved;
    QTreeWidget Tree;
    // Shared by the workers a test creates, so two of them, as in
    // ConnectLikeThreadTakesTheOthersLoginAndFolder, see the same folders and password.
    std::shared_ptr<TServedSite> Served = std::make_shared<TServedSite>();
    QStringList Messages;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    // Counts over the whole test; a loop that expects a number per row has to reset it.
    int Dialogs = 0;
};

} // namespace

TEST_F(FtpConnections, RootsWithAndWithoutAProjectAndAnAddedSiteGoesUnderTheConnections) {
    const struct {
        bool Project;
        QStringList Roots;
    } rows[] = {
        {false, {"Quick Connect", "FTP Connections"}},
        {true, {"Quick Connect", "Current Project's FTP", "FTP Connections"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Project);
        // Set anew in each round, since the round before has added "Docs" to the list.
        FtpSettings.FtpSites = {Site("Shop", "a"), Site("Blog", "b")};
        // An empty function means there is no project. Whether a provider is given, not what it
        // returns, decides if the project node appears: CancelAndNodesThatAreNoSitesChangeNothing
        // gets the node with a provider that returns an empty string.
        std::function<QString()> provider;
        if (row.Project)
            provider = [] { return QStringLiteral("FTP::Shop\\/www|"); };
        FillFtpConnectionsTree(&Tree, FtpSettings, provider);
        EXPECT_EQ(Roots(Tree), row.Roots);
        EXPECT_EQ(ProjectNodeShown, row.Project);
        EXPECT_EQ(bool(ProjectFtpPathProvider), row.Project);
        QTreeWidgetItem* connections = Root(Tree, TFtpTreeNode::Connections);
        ASSERT_NE(connections, nullptr);
        EXPECT_EQ(connections->text(0), FtpConnectionsNodeText);
        EXPECT_TRUE(connections->isExpanded());
        EXPECT_EQ(Texts(connections), QStringList({"Shop", "Blog"}));
        // A site's index is its row below the connections root, 1 for "Blog" here, and does not
        // count the roots above. Nodes that are no site give -1.
        EXPECT_EQ(FtpTreeSiteIndex(connections->child(1)), 1);
        EXPECT_EQ(FtpTreeSiteIndex(connections), -1);

        // Whatever sits before it, a new site lands under "FTP Connections".
        TypeSite(QStringLiteral("Docs"));
        EXPECT_TRUE(AddFtpSite(&Tree, FtpSettings));
        // The node pointer was taken before the add and is used again here, so adding has to
        // append to this root rather than rebuild the tree.
        EXPECT_EQ(Texts(connections), QStringList({"Shop", "Blog", "Docs"}));
        EXPECT_EQ(Names(FtpSettings), QStringList({"Shop", "Blog", "Docs"}));
        EXPECT_EQ(Tree.topLevelItemCount(), row.Roots.size());
        EXPECT_EQ(FtpSettings.FtpSites[2].Host, "h.example");
    }

    // A site named like a root is still a site.
    FtpSettings.FtpSites = {Site("Quick Connect", "a")};
    FillFtpConnectionsTree(&Tree, FtpSettings, {});
    EXPECT_EQ(FtpTreeNodeKind(SiteNode(0)), TFtpTreeNode::Site);
}

// New and edited sites never share a name with another site, also not in another letter case
// (the settings store's keys are caseless); a site keeps its own name when it is not renamed.
TEST_F(FtpConnections, AddAndEditGiveNamesNoOtherSiteHas) {
    // Names is the whole list after the call, so a row also shows that the other site kept its
    // name. A taken name gets " (1)" and keeps the letters as typed: "blog" beside "Blog" becomes
    // "blog (1)". In a|b\c both separators of the project path text, as in FTP::Shop\/www|, turn
    // into underscores. {0, "shop"} passes unchanged because the only caseless match is the edited
    // site itself.
    const struct {
        int Edited; // -1: a new site
        const char* Label;
        QStringList Names;
    } rows[] = {
        {-1, "Docs", {"Shop", "Blog", "Docs"}},
        {-1, "Shop", {"Shop", "Blog", "Shop (1)"}},
        {-1, "blog", {"Shop", "Blog", "blog (1)"}},
        {-1, "a|b\\c", {"Shop", "Blog", "a_b_c"}},
        {0, "Blog", {"Blog (1)", "Blog"}},
        {1, "SHOP", {"Shop", "SHOP (1)"}},
        {0, "Shop", {"Shop", "Blog"}},
        {0, "shop", {"shop", "Blog"}},
        {1, "Journal", {"Shop", "Journal"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        FtpSettings.FtpSites = {Site("Shop", "shop.example", "/www"), Site("Blog", "b")};
        // Filled in so that the check after the edit can see it being cleared; left empty, that
        // check would pass without proving anything.
        FtpSettings.FtpSites[0].RememberedPassword = QStringLiteral("typed");
        FillFtpConnectionsTree(&Tree, FtpSettings, {});
        if (row.Edited >= 0) {
            Select(SiteNode(row.Edited));
            // A copy, because the edit overwrites the entry in the list.
            const TFtpSite before = FtpSettings.FtpSites[row.Edited];
            OnDialog([&](TfrmConnect& D) {
                // The dialog shows the site it edits.
                EXPECT_EQ(D.windowTitle(), "Connection Settings");
                EXPECT_EQ(D.btnOK()->text(), "Save");
                EXPECT_EQ(D.edLabel()->text(), before.Name);
                EXPECT_EQ(D.edHost()->text(), before.Host);
                EXPECT_EQ(D.edPort()->text(), "21");
                EXPECT_EQ(D.edUser()->text(), "u");
                EXPECT_EQ(D.edPassword()->text(), "secret");
                // Only the label is changed. The comparisons after the edit therefore show that
                // host, start folder and password come through a save unharmed.
                Retype(D.edLabel(), QString::fromUtf8(row.Label));
                QTest::mouseClick(D.btnOK(), Qt::LeftButton);
            });
            EXPECT_TRUE(EditFtpSite(&Tree, FtpSettings));
            const TFtpSite& after = FtpSettings.FtpSites[row.Edited];
            EXPECT_EQ(after.Host, before.Host);
            EXPECT_EQ(after.InitialDir, before.InitialDir);
            EXPECT_EQ(after.Password, before.Password);
            // Saving drops the password typed earlier for this site, even in the row where the
            // label is retyped as it was.
            EXPECT_TRUE(after.RememberedPassword.isEmpty());
        } else {
            TypeSite(QString::fromUtf8(row.Label));
            EXPECT_TRUE(AddFtpSite(&Tree, FtpSettings));
        }
        EXPECT_EQ(Names(FtpSettings), row.Names);
        EXPECT_EQ(Texts(Root(Tree, TFtpTreeNode::Connections)), row.Names);
    }
}

// The site's compression shows in its dialog and a click there is what the site keeps.
TEST_F(FtpConnections, TheCompressionBoxShowsAndSetsTheSitesOption) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        FtpSettings.FtpSites = {Site("Shop", "shop.example", "/www")};
        // The box is expected to be enabled for this server type, so the click further down can
        // reach it.
        FtpSettings.FtpSites[0].ServerType = fstSFTP;
        FtpSettings.FtpSites[0].Port = 22;
        FtpSettings.FtpSites[0].Compression = stored;
        FillFtpConnectionsTree(&Tree, FtpSettings, {});
        Select(SiteNode(0));
        OnDialog([&](TfrmConnect& D) {
            EXPECT_EQ(D.cbCompression()->isChecked(), stored);
            EXPECT_TRUE(D.cbCompression()->isEnabled());
            // A plain mouseClick hits the middle of the widget. A check box reacts only on its
            // indicator and text, and the layout may stretch it well beyond those, so the click is
            // aimed at the left edge, where the indicator is.
            QTest::mouseClick(D.cbCompression(), Qt::LeftButton, {},
                              QPoint(4, D.cbCompression()->height() / 2));
            QTest::mouseClick(D.btnOK(), Qt::LeftButton);
        });
        EXPECT_TRUE(EditFtpSite(&Tree, FtpSettings));
        // One click inverts the stored value: false becomes true and true becomes false. Running
        // both ways rules out a save that writes a fixed value.
        EXPECT_EQ(FtpSettings.FtpSites[0].Compression, !stored);
    }
}

// Cancel changes nothing; editing and deleting need a site node and ask nothing without one.
TEST_F(FtpConnections, CancelAndNodesThatAreNoSitesChangeNothing) {
    FtpSettings.FtpSites = {Site("Shop", "a"), Site("Blog", "b")};
    const TFtpSettings before = FtpSettings;
    // The provider returns nothing useful, but it has to be there: without it the tree has no
    // project node, and the loop below would select nothing in its ProjectFtp round.
    FillFtpConnectionsTree(&Tree, FtpSettings, [] { return QString(); });
    OnDialog([](TfrmConnect& D) {
        Retype(D.edLabel(), QStringLiteral("Other"));
        QTest::mouseClick(D.btnCancel(), Qt::LeftButton);
    });
    EXPECT_FALSE(AddFtpSite(&Tree, FtpSettings));
    Select(SiteNode(1));
    // Answered by the same cancelling step as the add, hence two dialogs.
    EXPECT_FALSE(EditFtpSite(&Tree, FtpSettings));
    EXPECT_EQ(Dialogs, 2);
    Answer = QMessageBox::No;
    EXPECT_FALSE(DeleteFtpSite(&Tree, FtpSettings));
    EXPECT_EQ(Messages, QStringList({"Are you sure you want to delete the selected FTP site?"}));
    // Compares the complete settings, so a change to a field that no check names would show as
    // well.
    EXPECT_EQ(FtpSettings, before);
    EXPECT_EQ(Texts(Root(Tree, TFtpTreeNode::Connections)), QStringList({"Shop", "Blog"}));

    // With Yes as the answer, a delete that wrongly went ahead on one of these nodes would change
    // the settings instead of being stopped by the No from before.
    Answer = QMessageBox::Yes;
    for (TFtpTreeNode kind :
         {TFtpTreeNode::QuickConnect, TFtpTreeNode::ProjectFtp, TFtpTreeNode::Connections}) {
        Select(Root(Tree, kind));
        EXPECT_FALSE(EditFtpSite(&Tree, FtpSettings));
        EXPECT_FALSE(DeleteFtpSite(&Tree, FtpSettings));
    }
    Select(nullptr);
    EXPECT_FALSE(EditFtpSite(&Tree, FtpSettings));
    EXPECT_FALSE(DeleteFtpSite(&Tree, FtpSettings));
    // Still the counts from the first half: none of the calls on other nodes opened a dialog or
    // asked a question.
    EXPECT_EQ(Dialogs, 2);
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(FtpSettings, before);
}

// After the middle one of three sites is deleted, the node at each row still stands for the
// site at that index: the third site now edits and connects as the second.
TEST_F(FtpConnections, DeletingTheMiddleSiteKeepsNodesAndSitesInStep) {
    // Each site has its own host, and only the third starts in /blog, so the checks below can tell
    // which entry a node really led to.
    FtpSettings.FtpSites = {Site("One", "one.example"), Site("Two", "two.example"),
                            Site("Three", "three.example", "/blog")};
    FillFtpConnectionsTree(&Tree, FtpSettings, {});
    Select(SiteNode(1));
    EXPECT_TRUE(DeleteFtpSite(&Tree, FtpSettings));
    EXPECT_EQ(Names(FtpSettings), QStringList({"One", "Three"}));
    EXPECT_EQ(Texts(Root(Tree, TFtpTreeNode::Connections)), QStringList({"One", "Three"}));

    // Row 1 was "Two" and is now "Three". A node that had kept its old index 2 would point past
    // the end of the shortened list.
    Select(SiteNode(1));
    OnDialog([](TfrmConnect& D) {
        EXPECT_EQ(D.edHost()->text(), "three.example");
        QTest::mouseClick(D.btnCancel(), Qt::LeftButton);
    });
    EXPECT_FALSE(EditFtpSite(&Tree, FtpSettings));
    EXPECT_EQ(Dialogs, 1);

    TSiteWorker worker(Served);
    QString name;
    // Run returns whether the call posted something to the worker. Name, server and folder have to
    // come from the same entry, so a mix of two sites would fail one of the three checks.
    EXPECT_TRUE(worker.Run([&] { ConnectSelectedSite(nullptr, &Tree, worker.T, name); }));
    EXPECT_EQ(name, "Three");
    EXPECT_EQ(worker.T.Connection().Server, "three.example");
    EXPECT_EQ(worker.T.CurrentDirectory(), "/blog");
}

// The connection name each node gives, and that the worker was connected to that target (or
// that nothing was posted to it).
TEST_F(FtpConnections, EachNodeGivesItsConnectionName) {
    // One row is a selected node, the way its prompts are answered and what must come out. Server
    // decides how much is checked: when it is null, the worker must not have been given any work
    // and Folder is not looked at.
    struct TRow {
        const char* Trace;
        TFtpTreeNode Node; // None: nothing selected
        int SiteIndex;
        const char* ProjectFolder; // nullptr: no project node
        std::function<void(TfrmConnect&)> Dialog;
        TSitePrompts Prompts;
        const char* Name;   // after the call; it starts as "before"
        const char* Server; // nullptr: nothing connected
        const char* Folder;
        const char* Message;
    };
    // The two pointers are captured by value and outlive this call because they point to string
    // literals.
    auto quick = [](const char* Host, const char* Port) {
        return [=](TfrmConnect& D) {
            Retype(D.edHost(), QString::fromUtf8(Host));
            Retype(D.edPort(), QString::fromUtf8(Port));
            Retype(D.edUser(), QStringLiteral("u"));
            Retype(D.edPassword(), QStringLiteral("secret"));
            QTest::mouseClick(D.btnOK(), Qt::LeftButton);
        };
    };
    auto cancel = [](TfrmConnect& D) { QTest::mouseClick(D.btnCancel(), Qt::LeftButton); };
    TSitePrompts refuse;
    // Returning false stands for cancelling the prompt. The only row that uses it selects
    // "Nopass", whose empty password makes the connect ask.
    refuse.Password = [](QWidget*, QString&) { return false; };
    // The project rows use text of the form FTP::site\folder|, so "FTP::Shop\/www/css|" connects
    // to the site called Shop and starts in /www/css in place of the site's own "/". An unknown
    // site name gives no message, an empty text does. In each row that connects nothing the name
    // ends up empty, not "before".
    const TRow rows[] = {
        {"quick",
         TFtpTreeNode::QuickConnect,
         -1,
         nullptr,
         quick("127.0.0.1", "2121"),
         {},
         "127.0.0.1:2121",
         "127.0.0.1",
         "/",
         ""},
        {"nothing selected",
         TFtpTreeNode::None,
         -1,
         nullptr,
         quick("192.0.2.10", "21"),
         {},
         "192.0.2.10:21",
         "192.0.2.10",
         "/",
         ""},
        {"quick cancelled",
         TFtpTreeNode::QuickConnect,
         -1,
         nullptr,
         cancel,
         {},
         "",
         nullptr,
         "",
         ""},
        {"project",
         TFtpTreeNode::ProjectFtp,
         -1,
         "FTP::Shop\\/www/css|",
         {},
         {},
         "Shop",
         "shop.example",
         "/www/css",
         ""},
        {"project, unknown site",
         TFtpTreeNode::ProjectFtp,
         -1,
         "FTP::Gone\\/www|",
         {},
         {},
         "",
         nullptr,
         "",
         ""},
        {"project without a folder",
         TFtpTreeNode::ProjectFtp,
         -1,
         "",
         {},
         {},
         "",
         nullptr,
         "",
         "The project FTP directory has not been specified or does not exist. Please specify "
         "a valid FTP directory."},
        {"site", TFtpTreeNode::Site, 1, nullptr, {}, {}, "Blog", "blog.example", "/blog", ""},
        {"site, password prompt cancelled",
         TFtpTreeNode::Site,
         2,
         nullptr,
         {},
         refuse,
         "",
         nullptr,
         "",
         ""},
        {"connections", TFtpTreeNode::Connections, -1, nullptr, {}, {}, "", nullptr, "", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Trace);
        FtpSettings.FtpSites = {Site("Shop", "shop.example", "/"),
                                Site("Blog", "blog.example", "/blog"),
                                Site("Nopass", "n.example", "/", "")};
        std::function<QString()> provider;
        // Null means no provider and so no project node; "" means a node whose provider returns an
        // empty folder. The two are different cases.
        if (row.ProjectFolder)
            provider = [folder = QString::fromUtf8(row.ProjectFolder)] { return folder; };
        FillFtpConnectionsTree(&Tree, FtpSettings, provider);
        // For None, Root finds nothing and returns null, so the selection is cleared.
        Select(row.Node == TFtpTreeNode::Site ? SiteNode(row.SiteIndex) : Root(Tree, row.Node));
        Messages.clear();
        Dialogs = 0;
        // The hook of the previous row has to go when this row expects no dialog, otherwise it
        // would quietly answer one.
        if (row.Dialog)
            OnDialog(row.Dialog);
        else
            UserPrompts().Exec = nullptr;

        TSiteWorker worker(Served);
        // A start value that no row expects, so a name that was cleared can be told from one that
        // was left alone.
        QString name = QStringLiteral("before");
        const bool posted =
            worker.Run([&] { ConnectSelectedSite(nullptr, &Tree, worker.T, name, row.Prompts); });
        EXPECT_EQ(name, QString::fromUtf8(row.Name));
        EXPECT_EQ(posted, row.Server != nullptr);
        if (row.Server) {
            EXPECT_TRUE(worker.T.Connected()) << worker.Errors.join('\n').toStdString();
            EXPECT_EQ(worker.T.Connection().Server, row.Server);
            EXPECT_EQ(worker.T.CurrentDirectory(), row.Folder);
        }
        EXPECT_EQ(Messages,
                  *row.Message ? QStringList{QString::fromUtf8(row.Message)} : QStringList());
        EXPECT_EQ(Dialogs, row.Dialog ? 1 : 0);
        // A quick connect is not added to the list of sites, and no other row changes it either.
        EXPECT_EQ(Names(FtpSettings), QStringList({"Shop", "Blog", "Nopass"}));
    }

    // Called on its own (the manager window's project mode), a missing project folder leaves
    // the window's connection name alone.
    ProjectFtpPathProvider = [] { return QString(); };
    Messages.clear();
    TSiteWorker worker(Served);
    QString name = QStringLiteral("before");
    EXPECT_FALSE(worker.Run([&] { ConnectProjectFtp(nullptr, worker.T, name); }));
    EXPECT_EQ(name, "before");
    EXPECT_EQ(Messages.size(), 1);
}

// "FTP Connections" without sites is how a person adds the first one: the add dialog, and
// nothing connected.
TEST_F(FtpConnections, ConnectingTheEmptyConnectionsNodeAddsASite) {
    // SetUp left the list of sites empty, and that is what separates this from the "connections"
    // row of the table, where the same node opens no dialog.
    FillFtpConnectionsTree(&Tree, FtpSettings, {});
    Select(Root(Tree, TFtpTreeNode::Connections));
    TypeSite(QStringLiteral("First"));
    TSiteWorker worker(Served);
    QString name = QStringLiteral("before");
    // False although the call did something: it added the site, but nothing was posted to the
    // worker.
    EXPECT_FALSE(worker.Run([&] { ConnectSelectedSite(nullptr, &Tree, worker.T, name); }));
    EXPECT_EQ(name, "");
    EXPECT_EQ(Names(FtpSettings), QStringList({"First"}));
    EXPECT_EQ(Texts(Root(Tree, TFtpTreeNode::Connections)), QStringList({"First"}));
}

// A password typed for a login that failed is not remembered for its site when the worker's
// next login, to somewhere else, succeeds.
TEST_F(FtpConnections, AFailedLoginsPasswordIsNotRememberedByTheNextLogin) {
    FtpSettings.FtpSites = {Site("Nopass", "n.example", "/", "")};
    FillFtpConnectionsTree(&Tree, FtpSettings, {});
    TSitePrompts typed;
    // Differs from the password of the served site, so the login is attempted and fails there.
    typed.Password = [](QWidget*, QString& Password) {
        Password = QStringLiteral("wrong");
        return true;
    };
    // One worker for both logins on purpose: what the first one left behind in it is what the
    // second must not store.
    TSiteWorker worker(Served);
    QString name;
    Select(SiteNode(0));
    // True because the login was posted; that it failed shows only in Connected() and Errors.
    EXPECT_TRUE(worker.Run([&] { ConnectSelectedSite(nullptr, &Tree, worker.T, name, typed); }));
    EXPECT_FALSE(worker.T.Connected());
    EXPECT_FALSE(worker.Errors.isEmpty());

    Select(Root(Tree, TFtpTreeNode::QuickConnect));
    OnDialog([](TfrmConnect& D) {
        Retype(D.edHost(), QStringLiteral("127.0.0.1"));
        Retype(D.edPassword(), QStringLiteral("secret"));
        QTest::mouseClick(D.btnOK(), Qt::LeftButton);
    });
    EXPECT_TRUE(worker.Run([&] { ConnectSelectedSite(nullptr, &Tree, worker.T, name); }));
    EXPECT_TRUE(worker.T.Connected());
    EXPECT_EQ(name, "127.0.0.1:21");
    // If the typed password were still waiting when the second login succeeds, "wrong" would now
    // be remembered for "Nopass".
    EXPECT_TRUE(FtpSettings.FtpSites[0].RememberedPassword.isEmpty());
}

// The File Explorer's connection opened again by the manager window: same login, same folder.
TEST_F(FtpConnections, ConnectLikeThreadTakesTheOthersLoginAndFolder) {
    TSiteWorker other(Served);
    TFtpConnectionData login;
    login.Server = QStringLiteral("other.example");
    // Not the usual port 21, so the check at the end proves that the port was carried over.
    login.Port = 2121;
    login.Username = QStringLiteral("u");
    login.Password = QStringLiteral("secret");
    other.T.SetConnection(login);
    other.T.SetInitialDirectory(QStringLiteral("/www/css"));
    // Fatal, because without a connected first worker there is no login or folder to compare with.
    ASSERT_TRUE(other.Run([&] { other.T.Connect(); }));
    ASSERT_EQ(other.T.CurrentDirectory(), "/www/css");

    TSiteWorker worker(Served);
    EXPECT_TRUE(worker.Run([&] { ConnectLikeThread(worker.T, other.T); }));
    EXPECT_TRUE(worker.T.Connected());
    EXPECT_EQ(worker.T.Connection().Server, "other.example");
    EXPECT_EQ(worker.T.Connection().Port, 2121);
    EXPECT_EQ(worker.T.CurrentDirectory(), "/www/css");
}
