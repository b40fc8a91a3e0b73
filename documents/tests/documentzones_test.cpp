// Documents opened, split, duplicated, moved between zones and closed, checked against the zone
// tree of the document area and the document list; the document zones saved and restored.
#include "documents/tests/documenttesting.h"

#include <QBuffer>

namespace {
using DocumentZones = DocumentTest;

std::string Unmarked(std::string S) {
    std::erase(S, '*');
    return S;
}

TEST_F(DocumentZones, OpenSplitDuplicateMoveAndClose) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.css"), QStringLiteral("p { color: red; }\n"));
    EXPECT_EQ(Tree(), "TABS[a.php,*b.css]");
    EXPECT_EQ(List(), "a.php,*b.css");
    // A document opened in the background joins the tabs without becoming active.
    TChildForm* c = Open(QStringLiteral("/w/c.js"), QStringLiteral("let x = 1;\n"), true);
    EXPECT_EQ(Tree(), "TABS[a.php,*b.css,c.js]");
    EXPECT_EQ(List(), "a.php,*b.css,c.js");
    EXPECT_TRUE(c->FlagNotYetActuallyVisible);

    // A second view of b in a new column: one text, two editors.
    TChildForm* b2 = DuplicateActiveDocument(1);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->EditSource(), b->EditSource());
    EXPECT_NE(b2->Editor(), b->Editor());
    EXPECT_EQ(Tree(), "HORZ(TABS[a.php,*b.css,c.js],TABS[b.css])");
    EXPECT_EQ(List(), "a.php,b.css,c.js,*b.css");

    // a moves into the second column.
    TDockPanel* pa = a->DockPanel();
    ASSERT_NE(pa, nullptr);
    Site()->UndockPanel(pa);
    Site()->DockPanel(pa, b2->DockPanel()->Zone(), dsClient);
    pa->ShowPanel();
    EXPECT_EQ(Tree(), "HORZ(TABS[*b.css,c.js],TABS[b.css,*a.php])");
    ChildFormManager->OrderByTabOrder();
    // Its tab is chosen; the active document changes when the user enters it.
    EXPECT_EQ(List(), "b.css,c.js,*b.css,a.php");

    // Closing the first view of b keeps the text in the second one, editable.
    b->CloseForm();
    Settle();
    EXPECT_EQ(Tree(), "HORZ(TABS[c.js],TABS[b.css,*a.php])");
    b2->Editor()->SetCurrentPosition(QPoint(0, 0));
    b2->Editor()->InsertTypedText(QStringLiteral("/* kept */"));
    EXPECT_TRUE(b2->Editor()->Lines().GetStr(0).startsWith(QLatin1String("/* kept */")));

    // Closing the last document of a column joins the area again; b's tab shows it modified.
    c->CloseForm();
    Settle();
    EXPECT_EQ(Tree(), "TABS[b.css *,*a.php]");
    a->CloseForm();
    b2->CloseForm();
    Settle();
    EXPECT_EQ(ChildFormManager->FormCount(), 0);
    EXPECT_EQ(ChildFormManager->ActiveChild(), nullptr);
    EXPECT_EQ(ChildFormManager->ActiveChildIndex(), -1);
    EXPECT_EQ(Window->windowTitle(), AppTitle);
}

TEST_F(DocumentZones, ListKeepsOrderAndActiveWindow) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    TChildForm* c = Open(QStringLiteral("/w/c.php"));
    ChildFormManager->AddForm(a); // listed once
    EXPECT_EQ(ChildFormManager->FormCount(), 3);
    EXPECT_EQ(ChildFormManager->ActiveChild(), c);
    EXPECT_EQ(ChildFormManager->ActiveChildIndex(), 2);
    // Removing another keeps the active one and the order of the rest.
    a->CloseForm();
    Settle();
    EXPECT_EQ(List(), "b.php,*c.php");
    // Removing the active one leaves none active.
    ChildFormManager->CloseForm(c);
    EXPECT_EQ(ChildFormManager->ActiveChild(), nullptr);
    EXPECT_EQ(ChildFormManager->IndexOfForm(c), -1);
    EXPECT_EQ(ChildFormManager->IndexOfForm(b), 0);
    ChildFormManager->AddForm(c);
    EXPECT_EQ(ChildFormManager->GetDocumentTopForm(b), Window.get());
    EXPECT_EQ(ChildFormManager->GetWindowByHandle(b), b);
    EXPECT_EQ(ChildFormManager->GetWindowByHandle(Window.get()), nullptr);
    EXPECT_EQ(GetTopParent(b->Editor()), Window.get());
    EXPECT_EQ(GetTopParent(nullptr), nullptr);
}

// The zones are saved while the area is split and restored into a fresh layout; a document
// the file does not name goes to the end of the second zone.
TEST_F(DocumentZones, LayoutRoundTripDocksUnnamedDocumentsInTheSecondZone) {
    TChildForm* a = Open(QStringLiteral("/w/a.php"));
    Open(QStringLiteral("/w/b.php"));
    TChildForm* c = Open(QStringLiteral("/w/c.php"));
    Site()->UndockPanel(c->DockPanel());
    Site()->DockPanel(c->DockPanel(), Site()->SpaceZone(), dsBottom);
    c->DockPanel()->ShowPanel();
    const std::string split = Tree();
    EXPECT_EQ(split, "VERT(TABS[a.php,*b.php],TABS[c.php])");
    Settle();
    Site()->SpaceZone()->Child(0)->SetHeight(200);
    Settle();
    const int top = Site()->SpaceZone()->Child(0)->Height();
    EXPECT_NEAR(top, 200, 2);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    ChildFormManager->SaveDocumentLayout(saved, Site()->SpaceZone());
    const QByteArray xml = saved.data();
    EXPECT_TRUE(xml.contains("<zonelist>")) << xml.constData();
    EXPECT_TRUE(xml.contains("id=\"/w/c.php\"")) << xml.constData();

    // Everything back into one group, and a fourth document the file does not know.
    Site()->UndockPanel(c->DockPanel());
    Site()->DockPanel(c->DockPanel(), a->DockPanel()->Zone(), dsClient);
    Open(QStringLiteral("/w/d.php"));
    EXPECT_EQ(Tree(), "TABS[a.php,b.php,c.php,*d.php]");
    QBuffer in;
    in.setData(xml);
    in.open(QIODevice::ReadOnly);
    ChildFormManager->LoadDocumentLayout(in, Site()->SpaceZone(), Site());
    EXPECT_EQ(Unmarked(Tree()), std::string("VERT(TABS[a.php,b.php],TABS[c.php,d.php])"));
    // The rows keep the heights they were saved with.
    Settle();
    EXPECT_NEAR(Site()->SpaceZone()->Child(0)->Height(), top, 2);
}

TEST_F(DocumentZones, LayoutIdsMatchExactlyAndBadFilesRaise) {
    Open(QStringLiteral("/w/a.php"));
    TChildForm* b = Open(QStringLiteral("/w/b.php"));
    Site()->UndockPanel(b->DockPanel());
    Site()->DockPanel(b->DockPanel(), Site()->SpaceZone(), dsRight);
    QBuffer saved;
    saved.open(QIODevice::ReadWrite);
    ChildFormManager->SaveDocumentLayout(saved, Site()->SpaceZone());
    // Letter case counts: "/W/A.PHP" names no document, so the zone meant for a.php stays
    // empty and goes, and a.php is kept in view beside b.php.
    QByteArray xml = saved.data();
    xml.replace("/w/a.php", "/W/A.PHP");
    QBuffer in;
    in.setData(xml);
    in.open(QIODevice::ReadOnly);
    ChildFormManager->LoadDocumentLayout(in, Site()->SpaceZone(), Site());
    EXPECT_EQ(Unmarked(Tree()), "TABS[b.php,a.php]");

    QBuffer bad;
    bad.setData("<?xml version=\"1.0\"?><zonelist><zone kind=\"DIAGONAL\"/></zonelist>");
    bad.open(QIODevice::ReadOnly);
    EXPECT_ANY_THROW(ChildFormManager->LoadDocumentLayout(bad, Site()->SpaceZone(), Site()));
    EXPECT_ANY_THROW(ChildFormManager->LoadDocumentLayoutFile(Box.Path(QStringLiteral("none.xml")),
                                                              Site()->SpaceZone(), Site()));
}
} // namespace
