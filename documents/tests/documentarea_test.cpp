// The document area as a whole: rows and columns of tabs, and its zones kept across runs.
#include "documents/documentarea.h"

#include "documents/tests/documenttesting.h"
#include "shell/statustexts.h"

#include <QFile>

namespace {
using DocumentArea = DocumentTest;

std::string Unmarked(std::string S) {
    std::erase(S, '*');
    return S;
}

const QString SingleTabMessage =
    QStringLiteral("Layout options can be only used if multiple tabs are open.");

// The share of each child of the area: equal rows or columns add up to 1.
std::vector<double> Shares(TDockSite* Site) {
    std::vector<double> shares;
    for (int i = 0; i < Site->SpaceZone()->ChildCount(); ++i)
        shares.push_back(Site->SpaceZone()->Child(i)->DSize());
    return shares;
}

TEST_F(DocumentArea, ArrangeTabsInRowsAndColumns) {
    Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    Open(QStringLiteral("/w/c.php"));
    b->DockPanel()->ShowPanel();
    Site()->SetActivePanel(b->DockPanel());
    const struct {
        bool Rows;
        int Count;
        const char* Tree;
    } cases[] = {
        // The active document leads the last column, the first others (in the area's order
        // as it stands) the ones before it; the rest stay in the first.
        {false, 3, "HORZ(TABS[c.php],TABS[a.php],TABS[b.php])"},
        {false, 2, "HORZ(TABS[c.php,a.php],TABS[b.php])"},
        {true, 2, "VERT(TABS[c.php,a.php],TABS[b.php])"},
        // More than there are documents: as many as there are.
        {true, 5, "VERT(TABS[a.php],TABS[c.php],TABS[b.php])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " " << c.Count);
        ASSERT_TRUE(ArrangeDocumentTabs(Site(), c.Rows, c.Count));
        Settle();
        EXPECT_EQ(Unmarked(Tree()), c.Tree);
        EXPECT_EQ(Site()->ActivePanel(), b->DockPanel());
        for (double share : Shares(Site()))
            EXPECT_NEAR(share, 1.0 / Site()->SpaceZone()->ChildCount(), 1e-6);
    }
}

TEST_F(DocumentArea, ArrangeKeepsTheRowsItHasAndRefusesASingleDocument) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    EXPECT_FALSE(ArrangeDocumentTabs(Site(), false, 3));
    EXPECT_EQ(GetStatusText(), SingleTabMessage);
    EXPECT_EQ(Tree(), "TABS[a.php]");

    Open(QStringLiteral("/w/b.php"));
    ASSERT_TRUE(ArrangeDocumentTabs(Site(), true, 2));
    Settle();
    TDockZone* top = Site()->SpaceZone()->Child(0);
    top->SetHeight(100);
    Settle();
    ASSERT_LT(Shares(Site())[0], 0.4);
    const std::string rows = Tree();
    // Already two rows: only the heights change, the zones stay what they were.
    ASSERT_TRUE(ArrangeDocumentTabs(Site(), true, 2));
    Settle();
    EXPECT_EQ(Tree(), rows);
    EXPECT_EQ(Site()->SpaceZone()->Child(0), top);
    EXPECT_NEAR(Shares(Site())[0], 0.5, 1e-6);
    EXPECT_EQ(a->DockPanel()->Zone()->Parent(), top);
}

TEST_F(DocumentArea, ZonesFileWrittenOnlyForASplitAreaAndRestored) {
    const QString file = Box.Path(QStringLiteral("docs.xml"));
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    Open(QStringLiteral("/w/b.php"));
    WriteFile(file, "stale");
    // One group: nothing to keep, and an older file must not bring back its splits.
    SaveDocumentZones(Site(), file);
    EXPECT_FALSE(QFile::exists(file));

    ASSERT_TRUE(ArrangeDocumentTabs(Site(), false, 2));
    Settle();
    const std::string columns = Unmarked(Tree());
    SaveDocumentZones(Site(), file);
    ASSERT_TRUE(QFile::exists(file));
    Site()->DockPanel(a->DockPanel(), Site()->SpaceZone(), dsClient);
    Site()->DockPanel(ChildFormManager->GetChild(1)->DockPanel(), Site()->SpaceZone(), dsClient);
    Settle();
    ASSERT_EQ(Site()->SpaceZone()->Kind(), zkTabs);
    LoadDocumentZones(Site(), file);
    Settle();
    EXPECT_EQ(Unmarked(Tree()), columns);

    // The recovery copy comes back after the current event, not before.
    const QString recovery = Box.Path(QStringLiteral("layout.dat"));
    SaveDocumentZones(Site(), recovery);
    Site()->DockPanel(a->DockPanel(), Site()->SpaceZone(), dsClient);
    Settle();
    const std::string joined = Unmarked(Tree());
    LoadRecoveryLayoutDelayed(Site(), recovery);
    EXPECT_EQ(Unmarked(Tree()), joined);
    Settle();
    EXPECT_EQ(Unmarked(Tree()), columns);

    // Broken or missing files change nothing.
    Site()->DockPanel(a->DockPanel(), Site()->SpaceZone(), dsClient);
    Settle();
    WriteFile(file, "<zonelist><zone kind=\"7\"/></zonelist>");
    for (const QString& name : {file, Box.Path(QStringLiteral("missing.xml"))}) {
        LoadDocumentZones(Site(), name);
        LoadRecoveryLayoutDelayed(Site(), name);
        Settle();
        EXPECT_EQ(Unmarked(Tree()), joined);
    }
}

} // namespace
