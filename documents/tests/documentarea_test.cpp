// The document area as a whole: rows and columns of tabs, and its zones kept across runs.
#include "documents/documentarea.h"

#include "documents/tests/documenttesting.h"
#include "shell/floatingwindows.h"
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

namespace {

class FloatingWindows : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        TfmFloating::OnLayoutChanged = [](TDockSite* S) { DocumentLayoutChanged(S); };
    }
    void TearDown() override {
        TfmFloating::OnLayoutChanged = nullptr;
        DocumentTest::TearDown();
    }
    // A point on no window at all.
    QPoint Nowhere() const { return Window->frameGeometry().bottomRight() + QPoint(400, 400); }
    static TDockSite* FloatSite(int I) {
        return TfmFloating::FloatingForms().value(I)->FloatDockSite();
    }
};

TEST_F(FloatingWindows, TabDraggedOutFloatsAndTheWindowsKeepTheirActiveDocuments) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    EXPECT_FALSE(Site()->DropPanelAt(b->DockPanel(), Nowhere()));
    Settle();
    ASSERT_EQ(TfmFloating::FloatingForms().size(), 1);
    TfmFloating* floating = TfmFloating::FloatingForms()[0];
    EXPECT_TRUE(floating->isVisible());
    EXPECT_EQ(Tree(), "TABS[a.php]");
    EXPECT_EQ(DescribeZoneTree(FloatSite(0)->SpaceZone()).toStdString(), "TABS[b.php]");
    EXPECT_EQ(ChildFormManager->GetDocumentTopForm(b), floating);
    // Each window names its own active document.
    b->FormActivate();
    EXPECT_EQ(floating->ActiveChildOfForm, b);
    EXPECT_TRUE(floating->windowTitle().contains(QStringLiteral("b.php")));
    EXPECT_EQ(Window->ActiveChildOfForm, a);

    // The last tab closed hides the window, which the next float uses again.
    b->CloseForm();
    Settle();
    EXPECT_FALSE(floating->isVisible());
    TChildForm* c = Open(QStringLiteral("/w/c.php"));
    Site()->DropPanelAt(c->DockPanel(), Nowhere());
    Settle();
    EXPECT_EQ(TfmFloating::FloatingForms().size(), 1);
    EXPECT_TRUE(floating->isVisible());

    // Tool panels never float this way.
    auto* tool = new TDockPanel(Site());
    tool->SetCaption(QStringLiteral("Tool"));
    Site()->DockPanel(tool, nullptr, dsClient);
    EXPECT_EQ(TfmFloating::FloatPanel(tool, QRect(Nowhere(), QSize(300, 200))), nullptr);
    EXPECT_FALSE(FloatSite(0)->OnDockQuery(tool, FloatSite(0)->SpaceZone(), dsClient));
    EXPECT_EQ(tool->Site(), Site());
}

TEST_F(FloatingWindows, ClosingTheWindowClosesItsDocumentsUnlessOneStaysOpen) {
    Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    TChildForm* c = Open(QStringLiteral("/w/c.php"));
    TfmFloating* floating = TfmFloating::FloatPanel(b->DockPanel(), QRect(0, 0, 300, 200));
    ASSERT_NE(floating, nullptr);
    floating->FloatDockSite()->DockPanel(c->DockPanel(), nullptr, dsClient);
    Settle();
    // A modified document whose question is cancelled keeps the window open.
    c->Editor()->InsertTypedText(QStringLiteral("x"));
    Answers = {QMessageBox::Cancel};
    EXPECT_FALSE(floating->close());
    Settle();
    EXPECT_TRUE(floating->isVisible());
    EXPECT_EQ(ChildFormManager->FormCount(), 3);
    Answers = {QMessageBox::No};
    EXPECT_TRUE(floating->close());
    Settle();
    EXPECT_EQ(ChildFormManager->FormCount(), 1);
    EXPECT_EQ(List(), "*a.php");
}

} // namespace

namespace {

TEST_F(FloatingWindows, TabCloseButtonsFollowTheSettingInEveryWindow) {
    Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    TfmFloating::FloatPanel(b->DockPanel(), QRect(0, 0, 300, 200));
    auto* tool = new TDockPanel(Site());
    tool->SetCaption(QStringLiteral("Tool"));
    Site()->DockPanel(tool, nullptr, dsClient);
    for (bool on : {false, true}) {
        AppSettings.ShowTabClose = on;
        ApplyTabCloseButtonsEverywhere();
        EXPECT_EQ(ChildFormManager->GetChild(0)->DockPanel()->CloseButton(), on);
        EXPECT_EQ(b->DockPanel()->CloseButton(), on);
        EXPECT_FALSE(tool->CloseButton()) << "tool panels keep theirs";
    }
}

} // namespace
