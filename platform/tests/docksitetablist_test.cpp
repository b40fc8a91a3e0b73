// The tab-list menu of a tab group: its items, the documents' names told apart by their
// folders, and a chosen item bringing its tab to the front. A tab let go over another site or
// over none.
#include "platform/docksite.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::string Text(const QStringList& Lines) {
    return Lines.join(u'|').toStdString();
}

TEST(TabListCaptions, EqualNamesGrowByTheirFoldersUntilTheyDiffer) {
    const struct {
        QStringList Captions;
        QStringList Files;
        QStringList Expected;
    } cases[] = {
        {{"index.php", "index.php"},
         {"/srv/a/index.php", "/srv/b/index.php"},
         {"a/index.php", "b/index.php"}},
        // Three of a name: each pair is extended until it differs.
        {{"index.php", "index.php", "index.php"},
         {"/w/a/x/index.php", "/w/b/x/index.php", "/w/c/y/index.php"},
         {"a/x/index.php", "b/x/index.php", "y/index.php"}},
        // Different names and a single one stay as they are.
        {{"a.php", "index.php", "b.css"},
         {"/p/a.php", "/p/index.php", "/q/b.css"},
         {"a.php", "index.php", "b.css"}},
        // A tool panel among the tabs: no file for every tab, captions unchanged.
        {{"index.php", "index.php", "Messages"},
         {"/srv/a/index.php", "/srv/b/index.php"},
         {"index.php", "index.php", "Messages"}},
        // The same file twice (a second view): at most ten folders are tried.
        {{"index.php", "index.php"},
         {"/a/b/c/d/e/f/g/h/i/j/k/l/index.php", "/a/b/c/d/e/f/g/h/i/j/k/l/index.php"},
         {"c/d/e/f/g/h/i/j/k/l/index.php", "c/d/e/f/g/h/i/j/k/l/index.php"}},
        // Remote names keep their own separators.
        {{"index.php", "index.php"},
         {"FTP::site\\www/index.php", "FTP::site\\old/index.php"},
         {"www/index.php", "old/index.php"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(TDockSite::DistinctTabCaptions(c.Captions, c.Files)), Text(c.Expected))
            << Text(c.Files);
}

TEST(TabListMenu, ListsTheTabsAndShowsTheChosenOne) {
    TDockSite site;
    site.resize(300, 200);
    site.show();
    QList<TDockPanel*> panels;
    const struct {
        const char* Caption;
        const char* File;
    } documents[] = {{"index.php", "/srv/a/index.php"},
                     {"index.php", "/srv/b/index.php"},
                     {"R&D.txt", "/srv/R&D.txt"}};
    for (const auto& d : documents) {
        auto* p = new TDockPanel(&site);
        p->SetCaption(QString::fromLatin1(d.Caption));
        p->SetHint(QString::fromLatin1(d.File));
        p->SetClientKind(dkDocument);
        p->SetClient(new QLineEdit(p));
        site.DockPanel(p, nullptr, dsClient);
        panels << p;
    }
    panels[0]->ShowPanel();
    QApplication::processEvents();
    TDockZone* group = panels[0]->Zone()->Parent();

    // The button beside the tabs opens the menu.
    auto* button = site.findChild<QToolButton*>(QStringLiteral("tabList"));
    ASSERT_NE(button, nullptr);
    button->click();
    QPointer<QMenu> first = site.TabListMenu();
    ASSERT_FALSE(first.isNull());
    QStringList texts;
    for (QAction* a : first->actions())
        texts << (a->isChecked() ? QStringLiteral("*") : QString()) + a->text();
    EXPECT_EQ(Text(texts), "*a/index.php|b/index.php|R&&D.txt");

    // A new menu replaces the last one; choosing an item selects its tab.
    site.ShowTabListMenu(group);
    EXPECT_TRUE(first.isNull());
    site.TabListMenu()->actions()[2]->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(panels[2]->IsSelectedTab());
    EXPECT_EQ(site.TabBar(group)->currentIndex(), 2);
    site.TabListMenu()->hide();

    // A panel that went while the menu was open is passed over.
    site.ShowTabListMenu(group);
    QAction* gone = site.TabListMenu()->actions()[1];
    delete panels[1];
    QApplication::processEvents();
    gone->trigger();
    EXPECT_TRUE(panels[2]->IsSelectedTab());
    site.TabListMenu()->hide();
}

TEST(TabDrop, OnAnotherSiteOrOverNone) {
    TDockSite a;
    TDockSite b;
    a.setGeometry(0, 0, 300, 200);
    b.setGeometry(400, 0, 300, 200);
    a.show();
    b.show();
    auto* moved = new TDockPanel(&a);
    moved->SetCaption(QStringLiteral("moved"));
    moved->SetClient(new QLineEdit(moved));
    a.DockPanel(moved, nullptr, dsClient);
    auto* stays = new TDockPanel(&b);
    stays->SetCaption(QStringLiteral("stays"));
    stays->SetClient(new QLineEdit(stays));
    b.DockPanel(stays, nullptr, dsClient);
    QApplication::processEvents();
    QStringList outside;
    a.OnDragOutside = [&outside](TDockPanel* Panel, QPoint) { outside << Panel->Caption(); };

    // Over no site: the program decides (it floats the tab).
    EXPECT_FALSE(a.DropPanelAt(moved, QPoint(5000, 5000)));
    EXPECT_EQ(outside, QStringList{QStringLiteral("moved")});
    EXPECT_EQ(moved->Site(), &a);

    // Over the other site's group: a tab there, refused when that site says no.
    const QPoint onB = b.mapToGlobal(b.rect().center());
    b.OnDockQuery = [](TDockPanel*, TDockZone*, TDockSide) { return false; };
    EXPECT_FALSE(a.DropPanelAt(moved, onB));
    EXPECT_EQ(moved->Site(), &a);
    b.OnDockQuery = nullptr;
    EXPECT_TRUE(a.DropPanelAt(moved, onB));
    QApplication::processEvents();
    EXPECT_EQ(moved->Site(), &b);
    EXPECT_EQ(DescribeZoneTree(a.SpaceZone()).toStdString(), "TABS[]");
    EXPECT_EQ(DescribeZoneTree(b.SpaceZone()).toStdString(), "TABS[stays,*moved]");
    EXPECT_EQ(outside.size(), 1);
}

} // namespace
