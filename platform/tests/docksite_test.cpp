// The document area's docking: the zone tree after sequences of docks, moves and closes (with
// its widgets checked against it after every step), the user's side (tabs clicked, moved,
// dragged out, closed; splitters dragged) and the zone list written and read back, hostile
// lists included.
#include "platform/docksite.h"

#include "foundation/programerror.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>

// Failures show texts as text.
static void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Delivers the events posted so far and then whatever the platform has queued, so layouts, shows
// and focus changes have taken effect when it returns. Objects released with deleteLater are a
// separate matter: outside a running event loop Qt holds those deletions back, which is why
// FlushDeletes exists.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Delivers pending deferred deletions and no other kind of event; the null receiver means for any
// object. Tests call it to prove both that a freed panel is gone and that a kept one was not
// scheduled for deletion.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A site on screen with panels made on demand by caption; each panel's client is a line edit.
class TDockBench {
public:
    // The site is sized, shown and settled before any panel exists, so later steps work on real
    // geometry. The pixel expectations in the tests, such as widths adding up to about 800, rest
    // on this size.
    TDockBench() : Site(std::make_unique<TDockSite>()) {
        Site->resize(800, 600);
        Site->show();
        Settle();
    }

    // Returns the panel of that name, making it on first use. The map holds guarded pointers, so a
    // name whose panel was deleted yields a new, undocked panel. Tests that check for deletion
    // must therefore look in Panels directly, since calling P would bring the name back to life.
    TDockPanel* P(const QString& Name) {
        if (Panels.contains(Name) && Panels[Name])
            return Panels[Name];
        // The panel starts as a child of the site, so one that is never docked is still owned and
        // goes with the site.
        auto* panel = new TDockPanel(Site.get());
        panel->SetCaption(Name);
        panel->SetHint(QStringLiteral("hint of ") + Name);
        panel->SetClient(new QLineEdit(panel));
        // The key stays the name given here even if the test changes the caption later.
        Panels[Name] = panel;
        return panel;
    }

    // For a panel this is its own leaf zone, not the tab group around it, and it is null while the
    // panel is undocked. Naming an unknown panel creates it, and that panel has no zone either.
    TDockZone* ZoneOf(const QString& Name) {
        return Name == QLatin1String("*") ? Site->SpaceZone() : P(Name)->Zone();
    }

    // One step: "tab a [b [index]]", "left|right|top|bottom a b" (b: a panel, its group; "*":
    // the space zone), "undock a", "close a", "hide a", "show a", "activate a".
    void Run(const QString& Command) {
        // Words are separated by single spaces and the first two are read without a check, so a
        // step needs at least an operation and a panel name. The side operations need a third word
        // too.
        const QStringList w = Command.split(QLatin1Char(' '));
        const QString op = w[0];
        // The panel is looked up before the operation is known, so merely naming it in a step
        // creates it.
        TDockPanel* panel = P(w[1]);
        if (op == QLatin1String("tab")) {
            // Without a target the zone is null and the site picks the place; without an index -1
            // is passed, which puts the tab at the end. With tabs a and b, "tab c b 1" gives
            // TABS[a,*c,b].
            Site->DockPanel(panel, w.size() > 2 ? ZoneOf(w[2]) : nullptr, dsClient,
                            w.size() > 3 ? w[3].toInt() : -1);
        } else if (op == QLatin1String("left") || op == QLatin1String("right") ||
                   op == QLatin1String("top") || op == QLatin1String("bottom")) {
            const TDockSide side = op == QLatin1String("left")    ? dsLeft
                                   : op == QLatin1String("right") ? dsRight
                                   : op == QLatin1String("top")   ? dsTop
                                                                  : dsBottom;
            Site->DockPanel(panel, ZoneOf(w[2]), side);
        } else if (op == QLatin1String("undock")) {
            Site->UndockPanel(panel);
        } else if (op == QLatin1String("close")) {
            panel->ClosePanel();
        } else if (op == QLatin1String("hide")) {
            panel->HidePanel();
        } else if (op == QLatin1String("show")) {
            panel->ShowPanel();
        } else if (op == QLatin1String("activate")) {
            Site->SetActivePanel(panel);
        } else {
            // A misspelt step marks the test as failed but lets it run on, so the tree comparison
            // after it will usually fail as well.
            ADD_FAILURE() << "unknown step " << Command.toStdString();
        }
    }

    // The text names a group as TABS[...] and a split as HORZ(...) or VERT(...), children in
    // order. A star marks the selected tab and a tilde a hidden one, so *~b is both. The star is
    // left out for a visible tab that is alone in its group: TABS[a].
    QString Tree() const { return DescribeZoneTree(Site->RootZone()); }

    std::unique_ptr<TDockSite> Site;
    QMap<QString, QPointer<TDockPanel>> Panels;
};

// The tree's rules, and its widgets against it; empty when all hold.
QString CheckZone(TDockSite& Site, TDockZone* Zone, TDockZone* Parent, QList<TDockPanel*>& Seen) {
    // The walk is depth first and stops at the first broken rule, returning a text that names the
    // place. Panels are added to Seen as they are met, which gives CheckSite the left-to-right
    // order to compare with the site's own list.
    const QString where = DescribeZoneTree(Zone);
    if (Zone->Parent() != Parent)
        return QStringLiteral("wrong parent at ") + where;
    if (Zone->Site() != &Site)
        return QStringLiteral("wrong site at ") + where;
    switch (Zone->Kind()) {
    case zkPanel: {
        // The link between leaf and panel must hold in both directions, and the panel must name
        // this site, or a moved panel could still be reachable from its old place.
        TDockPanel* panel = Zone->Panel();
        if (!panel || panel->Zone() != Zone || panel->Site() != &Site)
            return QStringLiteral("panel and zone disagree at ") + where;
        // A leaf lives in a tab group even when it is alone, so code that has a docked panel can
        // take the parent of its zone as the group. The tests here do that throughout.
        if (!Parent || Parent->Kind() != zkTabs)
            return QStringLiteral("panel outside a tab group: ") + where;
        Seen.append(panel);
        return {};
    }
    case zkTabs: {
        const int count = Zone->ChildCount();
        // An empty group is allowed as the root, where it stands for an empty site (TABS[]).
        // Inside a split it should have been removed together with its last panel.
        if (count == 0 && Parent)
            return QStringLiteral("empty group left in a split");
        if (Parent && Parent->Kind() != zkHorz && Parent->Kind() != zkVert)
            return QStringLiteral("group inside ") + DescribeZoneTree(Parent);
        // The index is tested for groups that have tabs; what an empty group reports is left open.
        if (count > 0 && (Zone->ActiveTab() < 0 || Zone->ActiveTab() >= count))
            return QStringLiteral("active tab out of range at ") + where;
        QTabBar* bar = Site.TabBar(Zone);
        if (!bar)
            return QStringLiteral("no tab bar for ") + where;
        if (bar->count() != count)
            return QStringLiteral("tab bar holds %1 tabs for ").arg(bar->count()) + where;
        for (int i = 0; i < count; ++i) {
            TDockZone* child = Zone->Child(i);
            // Checking the child first also proves that its panel is not null, which the lines
            // below rely on.
            if (QString error = CheckZone(Site, child, Zone, Seen); !error.isEmpty())
                return error;
            TDockPanel* panel = child->Panel();
            if (bar->tabText(i) != panel->Caption() || bar->tabToolTip(i) != panel->Hint())
                return QStringLiteral("tab %1 shows %2 for ").arg(i).arg(bar->tabText(i)) + where;
            if (bar->isTabVisible(i) != child->Visible())
                return QStringLiteral("tab %1 visibility for ").arg(i) + where;
            // The panel must sit directly in a stacked widget, and that stack must share its
            // parent with the tab bar. This catches a panel whose zone moved while its widget
            // stayed in the old group.
            auto* stack = qobject_cast<QStackedWidget*>(panel->parentWidget());
            if (!stack || stack->parentWidget() != bar->parentWidget())
                return QStringLiteral("panel %1 is not in its group's stack").arg(panel->Caption());
            // Visibility is asked relative to the site, so the answer does not depend on the site
            // itself being on screen. At most the selected tab's panel is shown; in TABS[~a,*~b]
            // the selected tab is hidden, so no panel may be.
            const bool shown = panel->isVisibleTo(&Site);
            if (shown != (i == Zone->ActiveTab() && child->Visible()))
                return QStringLiteral("panel %1 shown: %2").arg(panel->Caption()).arg(shown);
        }
        // The bar's selection is compared when the selected tab is visible. With every tab hidden
        // the group still keeps an active index, and the bar is free to report something else.
        if (count > 0 && bar->currentIndex() != Zone->ActiveTab() &&
            Zone->Child(Zone->ActiveTab())->Visible())
            return QStringLiteral("the bar selects %1 in ").arg(bar->currentIndex()) + where;
        return {};
    }
    case zkHorz:
    case zkVert: {
        // A split with one child must have given way to that child, so fewer than two means the
        // tree was not normalised after a removal.
        if (Zone->ChildCount() < 2)
            return QStringLiteral("split of fewer than two: ") + where;
        auto* splitter = qobject_cast<QSplitter*>(Site.ZoneWidget(Zone));
        if (!splitter || splitter->count() != Zone->ChildCount())
            return QStringLiteral("splitter does not match ") + where;
        if (splitter->orientation() != (Zone->Kind() == zkHorz ? Qt::Horizontal : Qt::Vertical))
            return QStringLiteral("splitter turned the wrong way at ") + where;
        double shares = 0;
        for (int i = 0; i < Zone->ChildCount(); ++i) {
            TDockZone* child = Zone->Child(i);
            // A HORZ directly inside a HORZ should have been flattened into its parent, and a
            // panel needs a group around it. Together these rules give an arrangement a single
            // shape, which lets the tests compare trees as text.
            if (child->Kind() == Zone->Kind() || child->Kind() == zkPanel)
                return QStringLiteral("child of kind %1 in ").arg(child->Kind()) + where;
            if (splitter->widget(i) != Site.ZoneWidget(child))
                return QStringLiteral("splitter widget %1 out of order in ").arg(i) + where;
            // DSize is the child's fraction of its split. The fractions must add up to one, with a
            // small tolerance because they are rescaled in floating point as children come and go.
            shares += child->DSize();
            if (QString error = CheckZone(Site, child, Zone, Seen); !error.isEmpty())
                return error;
        }
        if (std::abs(shares - 1.0) > 1e-6)
            return QStringLiteral("shares add up to %1 in ").arg(shares) + where;
        return {};
    }
    }
    // Reached when the kind matches none of the cases above, as each of them returns.
    return QStringLiteral("unknown kind");
}

// Checks the whole site and returns an empty text when it is sound. It processes no events itself,
// so calling it straight after a change demands that the widgets already match the tree.
QString CheckSite(TDockSite& Site) {
    QList<TDockPanel*> seen;
    TDockZone* root = Site.RootZone();
    // The space zone, the target that "*" stands for, has to be the root whatever the steps did,
    // and the root is a group or a split but not a bare panel.
    if (root != Site.SpaceZone() || root->Kind() == zkPanel)
        return QStringLiteral("bad root");
    if (QString error = CheckZone(Site, root, nullptr, seen); !error.isEmpty())
        return error;
    // This compares order as well as content, so a panel listed twice or left out of Panels() is
    // found too.
    if (seen != Site.Panels())
        return QStringLiteral("Panels() out of tree order");
    return {};
}

// Once laid out, every group with a tab shows its bar.
QString CheckBarsShown(TDockSite& Site, TDockZone* Zone) {
    // Empty and invisible groups are passed over, since they need no bar.
    if (Zone->Kind() == zkTabs && Zone->ChildCount() > 0 && Zone->Visible()) {
        QTabBar* bar = Site.TabBar(Zone);
        // isVisible needs the ancestors to be shown as well, so call this after the site is on
        // screen and settled. The height test finds a bar that counts as visible but was given no
        // room.
        if (!bar || !bar->isVisible() || bar->height() < 10)
            return QStringLiteral("no bar on screen for ") + DescribeZoneTree(Zone);
    }
    for (int i = 0; i < Zone->ChildCount(); ++i)
        if (QString error = CheckBarsShown(Site, Zone->Child(i)); !error.isEmpty())
            return error;
    return {};
}

// Joins the captions with commas, so that an order of panels can be compared and printed as one
// text.
QString Captions(const QList<TDockPanel*>& Panels) {
    QStringList out;
    for (TDockPanel* panel : Panels)
        out << panel->Caption();
    return out.join(QLatin1Char(','));
}

// Sends the event straight to Target, without hit testing or a real pointer, and returns once it
// is handled. Button is the one that changed and Buttons those held afterwards: a move passes
// NoButton with the left button held, a release passes the button with none held.
void SendMouseAt(QWidget* Target, QEvent::Type Type, QPoint Global, Qt::MouseButton Button,
                 Qt::MouseButtons Buttons) {
    QMouseEvent event(Type, QPointF(Target->mapFromGlobal(Global)), QPointF(Global), Button,
                      Buttons, Qt::NoModifier);
    QApplication::sendEvent(Target, &event);
}

void SendMouse(QWidget* Target, QEvent::Type Type, QPoint Local, Qt::MouseButton Button,
               Qt::MouseButtons Buttons) {
    // The global position is derived from the widget's place now. For a widget that moves during
    // the drag, use SendMouseAt with positions fixed beforehand.
    SendMouseAt(Target, Type, Target->mapToGlobal(Local), Button, Buttons);
}

// A left-button drag on Widget from From (its own coordinates) to To (the site's).
void DragTo(QWidget* Widget, QPoint From, TDockSite& Site, QPoint To) {
    SendMouse(Widget, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    // The goal is turned into the widget's own coordinates and may well lie outside it, as it does
    // for a real drag, where the pressed widget keeps receiving the moves.
    const QPoint local = Widget->mapFromGlobal(Site.mapToGlobal(To));
    // The pointer goes in two moves rather than one jump: from (30,10) to (430,310) it passes
    // (230,160), so the drag is already under way when the goal is reached.
    const QPoint halfway = (From + local) / 2;
    SendMouse(Widget, QEvent::MouseMove, halfway, Qt::NoButton, Qt::LeftButton);
    SendMouse(Widget, QEvent::MouseMove, local, Qt::NoButton, Qt::LeftButton);
    SendMouse(Widget, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
}

QRect AreaOf(TDockSite& Site, QWidget* W) {
    // Gives the widget's rectangle in site coordinates, the system in which drop areas are
    // reported. W has to be a descendant of the site for mapTo to work.
    return QRect(W->mapTo(&Site, QPoint(0, 0)), W->size());
}

} // namespace

// ---- The tree after sequences of steps

TEST(DockSiteTree, SequencesEndInTheExpectedNormalisedTree) {
    struct TCase {
        const char* Name;
        QStringList Steps;
        const char* Tree;
    };
    // One case traced: with tabs a to d, "right b a" and "bottom c b" give
    // HORZ(TABS[a,*d],VERT(TABS[b],TABS[c])). "right d b" then wraps b and d in a HORZ inside the
    // VERT. "undock c" leaves the VERT with that one child, which takes its place and, being HORZ
    // inside HORZ, hands b and d to the root.
    const TCase cases[] = {
        {"tabs in docking order, the last selected", {"tab a", "tab b", "tab c"}, "TABS[a,b,*c]"},
        {"beside another panel", {"tab a", "tab b", "right b a"}, "HORZ(TABS[a],TABS[b])"},
        {"leaving a group of several",
         {"tab a", "tab b", "tab c", "right c b"},
         "HORZ(TABS[a,*b],TABS[c])"},
        {"left of its own group", {"tab a", "tab b", "left b a"}, "HORZ(TABS[b],TABS[a])"},
        {"below", {"tab a", "tab b", "bottom b a"}, "VERT(TABS[a],TABS[b])"},
        {"above", {"tab a", "tab b", "top b a"}, "VERT(TABS[b],TABS[a])"},
        {"a sibling in a split of the same way",
         {"tab a", "tab b", "tab c", "right b a", "right c a"},
         "HORZ(TABS[a],TABS[c],TABS[b])"},
        {"wrapped across a split",
         {"tab a", "tab b", "tab c", "right b a", "bottom c b"},
         "HORZ(TABS[a],VERT(TABS[b],TABS[c]))"},
        {"a new column at the space zone's edge",
         {"tab a", "tab b", "tab c", "right b *", "right c *"},
         "HORZ(TABS[a],TABS[b],TABS[c])"},
        {"a new first column",
         {"tab a", "tab b", "tab c", "right b *", "left c *"},
         "HORZ(TABS[c],TABS[a],TABS[b])"},
        {"a row under columns",
         {"tab a", "tab b", "tab c", "right b *", "bottom c *"},
         "VERT(HORZ(TABS[a],TABS[b]),TABS[c])"},
        {"a split of one child gives way to it",
         {"tab a", "tab b", "tab c", "right b a", "bottom c b", "undock c"},
         "HORZ(TABS[a],TABS[b])"},
        {"a split inside a split of the same way hands its children up",
         {"tab a", "tab b", "tab c", "tab d", "right b a", "bottom c b", "right d b", "undock c"},
         "HORZ(TABS[a],TABS[b],TABS[d])"},
        {"the last panel of a group moved into another",
         {"tab a", "tab b", "right b a", "tab b a"},
         "TABS[a,*b]"},
        {"the root takes its last group's place",
         {"tab a", "tab b", "right b a", "undock a"},
         "TABS[b]"},
        {"an empty site keeps an empty group", {"tab a", "right a *", "undock a"}, "TABS[]"},
        {"a tab moved to the front", {"tab a", "tab b", "tab c", "tab c a 0"}, "TABS[*c,a,b]"},
        {"a tab put at an index", {"tab a", "tab b", "tab c b 1"}, "TABS[a,*c,b]"},
        {"closing the selected tab selects the next",
         {"tab a", "tab b", "tab c", "activate b", "close b"},
         "TABS[a,*c]"},
        {"closing the last tab selects the one before",
         {"tab a", "tab b", "tab c", "close c"},
         "TABS[a,*b]"},
        {"closing a tab before the selected keeps the selection",
         {"tab a", "tab b", "tab c", "close a"},
         "TABS[b,*c]"},
        {"beside its own group of one: nothing changes",
         {"tab a", "tab b", "right b a", "left b b"},
         "HORZ(TABS[a],TABS[b])"},
        {"as a tab of a split: its first group",
         {"tab a", "tab b", "right b a", "tab c *"},
         "HORZ(TABS[a,*c],TABS[b])"},
        {"hidden tab keeps its place, the neighbour is selected",
         {"tab a", "tab b", "tab c", "hide c"},
         "TABS[a,*b,~c]"},
        {"shown again and selected",
         {"tab a", "tab b", "tab c", "hide c", "show c"},
         "TABS[a,b,*c]"},
        {"activating a hidden panel shows it",
         {"tab a", "tab b", "hide a", "activate a"},
         "TABS[*a,b]"},
        {"every tab hidden: the group shows an empty page",
         {"tab a", "tab b", "hide a", "hide b"},
         "TABS[~a,*~b]"},
        {"the arrangement of three columns",
         {"tab a", "tab b", "tab c", "right b *", "right c *", "tab b a", "tab c a", "right b *",
          "right c *"},
         "HORZ(TABS[a],TABS[b],TABS[c])"},
        {"all gathered into one group again",
         {"tab a", "tab b", "tab c", "right b *", "bottom c b", "tab b a", "tab c a"},
         "TABS[a,b,*c]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDockBench bench;
        for (const QString& step : c.Steps) {
            // The rules are checked after each step and before any events are processed, so a step
            // that leaves the site broken is reported by name even if a later one would repair it.
            bench.Run(step);
            const QString error = CheckSite(*bench.Site);
            ASSERT_TRUE(error.isEmpty())
                << "after " << step.toStdString() << ": " << error.toStdString() << " in "
                << bench.Tree().toStdString();
        }
        // Layout events and deferred deletions run before the last comparison, to show that late
        // cleanup neither changes the tree nor takes a widget still in use.
        Settle();
        FlushDeletes();
        EXPECT_EQ(bench.Tree().toStdString(), c.Tree);
        EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
        const QString bars = CheckBarsShown(*bench.Site, bench.Site->RootZone());
        EXPECT_TRUE(bars.isEmpty()) << bars.toStdString();
    }
}

// Shares are fractions of the parent split, not of the site: b takes half of the width, then c
// takes half of b's column, so both splits hold 0.5 and 0.5 whatever the pixel sizes are.
TEST(DockSiteTree, ASplitGivesTheNewGroupHalfOfTheRoomItSplit) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c", "right b a", "bottom c b"})
        bench.Run(QLatin1String(step));
    Settle();
    TDockZone* root = bench.Site->RootZone();
    ASSERT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],VERT(TABS[b],TABS[c]))"));
    EXPECT_DOUBLE_EQ(root->Child(0)->DSize(), 0.5);
    EXPECT_DOUBLE_EQ(root->Child(1)->Child(0)->DSize(), 0.5);
    // The widgets follow the shares: two halves of the width, two halves of the right column.
    EXPECT_NEAR(root->Child(0)->Width(), root->Child(1)->Width(), 2);
    // The sum falls short of 800 by the splitter handle, hence the tolerance.
    EXPECT_NEAR(root->Child(0)->Width() + root->Child(1)->Width(), 800, 6);
    EXPECT_NEAR(root->Child(1)->Child(0)->Height(), root->Child(1)->Child(1)->Height(), 2);

    // A new column at the edge takes an even share, the others keep their proportions.
    bench.Run(QStringLiteral("right d *"));
    // Three columns now: the new one gets 1/3, and the two old ones shrink from 0.5 by the factor
    // 2/3 to 1/3 each. The root pointer taken earlier is still good because the root was already
    // HORZ and merely gained a child.
    ASSERT_EQ(root->ChildCount(), 3);
    EXPECT_NEAR(root->Child(0)->DSize(), 1.0 / 3, 1e-9);
    EXPECT_NEAR(root->Child(2)->DSize(), 1.0 / 3, 1e-9);

    // Makes the columns uneven first, so that EqualiseChildren has something to undo.
    root->Child(0)->SetWidth(100);
    bench.Site->EqualiseChildren(root);
    Settle();
    // Ten pixels are taken off for the two handles between three columns, leaving 790 / 3, or 263
    // in whole pixels, for each.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(root->Child(i)->Width(), (800 - 10) / 3, 2) << i;
}

TEST(DockSiteTree, ASiteFilledBeforeItIsShownShowsItsTabBars) {
    // The program docks its documents before the main window first shows.
    TDockSite site;
    // The bench is not used here because its constructor shows the site before anything is docked,
    // and the reverse order is the point of this test.
    QList<TDockPanel*> panels;
    for (const char* name : {"a", "b", "c"}) {
        auto* panel = new TDockPanel(&site);
        panel->SetCaption(QLatin1String(name));
        panel->SetClient(new QLineEdit(panel));
        panels << panel;
    }
    site.DockPanel(panels[0], nullptr, dsClient);
    site.DockPanel(panels[1], nullptr, dsClient);
    // A null target with a side means the edge of the whole site, so c becomes a column beside the
    // group that already holds a and b.
    site.DockPanel(panels[2], nullptr, dsRight);
    site.resize(800, 600);
    // Until now the group widgets were built while the site was not visible, so their bars have to
    // appear with this show.
    site.show();
    Settle();
    EXPECT_EQ(DescribeZoneTree(site.RootZone()), QStringLiteral("HORZ(TABS[a,*b],TABS[c])"));
    const QString bars = CheckBarsShown(site, site.RootZone());
    EXPECT_TRUE(bars.isEmpty()) << bars.toStdString();
    EXPECT_TRUE(CheckSite(site).isEmpty()) << CheckSite(site).toStdString();
}

TEST(DockSiteTree, BulkChangesRebuildTheWidgetsAndNotifyOnce) {
    TDockBench bench;
    int notices = 0;
    bench.Site->OnLayoutChanged = [&] { ++notices; };
    // The counter may already have moved while the site was set up, so the test works with the
    // difference.
    const int builds = bench.Site->LayoutBuilds();
    // Inside the bracket the zone tree changes at once while the widgets wait. Steps can therefore
    // build on each other: "bottom d c" needs the zone that "right c *" made just before.
    bench.Site->BeginUpdate();
    for (const char* step :
         {"tab a", "tab b", "tab c", "tab d", "right b *", "right c *", "bottom d c", "undock a"})
        bench.Run(QLatin1String(step));
    EXPECT_EQ(bench.Site->LayoutBuilds(), builds);
    EXPECT_EQ(notices, 0);
    bench.Site->EndUpdate();
    // Eight steps cost one rebuild and one notice, both at the end of the bracket.
    EXPECT_EQ(bench.Site->LayoutBuilds(), builds + 1);
    EXPECT_EQ(notices, 1);
    // The steps go TABS[a,b,c,d], then b and c leave as columns, d goes below c, and undocking a
    // removes the first column, which was down to that one panel.
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[b],VERT(TABS[c],TABS[d]))"));
    EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();

    // Outside a bracket every change is one notice.
    bench.Run(QStringLiteral("tab a b"));
    bench.Run(QStringLiteral("undock d"));
    // One notice from the bracket and one for each of the two steps after it.
    EXPECT_EQ(notices, 3);
}

TEST(DockSiteTree, AChangeTouchesOnlyTheTabsItConcerns) {
    TDockBench bench;
    // Sixty tabs make a full refill of a bar stand out clearly from a single edit, and the close
    // buttons give every tab a widget of its own that a refill would have to make again.
    for (int i = 0; i < 60; ++i) {
        bench.Run(QStringLiteral("tab p%1").arg(i));
        bench.P(QStringLiteral("p%1").arg(i))->SetCloseButton(true);
    }
    bench.Run(QStringLiteral("right p59 *"));
    struct TCase {
        const char* Step;
        int Edits;
    };
    // The cases run in order on the same bench, so each starts from the tree the one before it
    // left.
    const TCase cases[] = {
        {"tab x p0", 1},     // one tab more
        {"tab x p0 0", 1},   // moved to the front
        {"close p30", 1},    // one tab less
        {"tab p10 p59", 2},  // out of one group, into another
        {"activate p20", 0}, // a selection edits no tab
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Step);
        // TabEdits is a running total. The difference over one step shows that the cost does not
        // grow with the number of tabs in the group.
        const int before = bench.Site->TabEdits();
        bench.Run(QLatin1String(c.Step));
        EXPECT_EQ(bench.Site->TabEdits() - before, c.Edits);
        EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
    }
    // Of the 60 tabs p59 left before the cases; x came in, then p30 was closed and p10 moved away:
    // 60 - 1 + 1 - 2 = 58.
    EXPECT_EQ(bench.P("p1")->Zone()->Parent()->ChildCount(), 58);
}

TEST(DockSiteTree, PanelsComeInVisualTabOrder) {
    TDockBench bench;
    for (const char* step :
         {"tab a", "tab b", "tab c", "tab d", "right c *", "bottom d c", "tab a b"})
        bench.Run(QLatin1String(step));
    // The last step docks a into the group it is already in. That moves it behind b and selects
    // it, so the order differs from the order in which the panels were first docked.
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[b,*a],VERT(TABS[c],TABS[d]))"));
    // The order is the tree's, left to right and top to bottom, with tab order inside a group.
    // CheckSite relies on the same order.
    EXPECT_EQ(Captions(bench.Site->Panels()), QStringLiteral("b,a,c,d"));
    // From the root split the search goes down the first branch, so the answer is the leftmost
    // group.
    EXPECT_EQ(bench.Site->FirstTabGroup(bench.Site->SpaceZone()), bench.P("b")->Zone()->Parent());
    EXPECT_TRUE(bench.P("a")->IsSelectedTab());
    EXPECT_FALSE(bench.P("b")->IsSelectedTab());
}

TEST(DockSiteTree, ADeletedPanelLeavesTheTreeAndADeletedSiteLeavesNoDanglingPanel) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c", "right b *", "bottom c b"})
        bench.Run(QLatin1String(step));
    bench.Site->SetActivePanel(bench.P("c"));
    // The panel is deleted while docked and active, without being closed or undocked first, so its
    // destruction has to take it out of the tree. The VERT that held b and c then has one child
    // left and gives way to it.
    delete bench.P("c");
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));
    // The site must forget a deleted active panel, or ActivePanel would return a pointer to freed
    // memory.
    EXPECT_EQ(bench.Site->ActivePanel(), nullptr);
    EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();

    // A panel kept elsewhere outlives the site that last held it.
    QWidget keeper;
    TDockPanel* kept = bench.P("a");
    bench.Site->UndockPanel(kept);
    // A widget deletes its children, so the panel needs a parent outside the site before the site
    // goes.
    kept->setParent(&keeper);
    bench.Site.reset();
    // The site is gone while the panel lives on, so both back references have to be null for the
    // panel to be used or docked again.
    EXPECT_EQ(kept->Site(), nullptr);
    EXPECT_EQ(kept->Zone(), nullptr);
    FlushDeletes();
}

TEST(DockSiteTree, APanelMovesBetweenSites) {
    TDockBench one;
    TDockBench two;
    one.Run(QStringLiteral("tab a"));
    one.Run(QStringLiteral("tab b"));
    TDockPanel* b = one.P("b");
    two.Run(QStringLiteral("tab x"));
    // The panel is docked into the second site without leaving the first by hand. DockPanel has to
    // remove it there, because a panel has one zone and one site at a time.
    two.Site->DockPanel(b, two.Site->SpaceZone(), dsRight);
    EXPECT_EQ(one.Tree(), QStringLiteral("TABS[a]"));
    EXPECT_EQ(two.Tree(), QStringLiteral("HORZ(TABS[x],TABS[b])"));
    EXPECT_EQ(b->Site(), two.Site.get());
    EXPECT_TRUE(CheckSite(*one.Site).isEmpty()) << CheckSite(*one.Site).toStdString();
    EXPECT_TRUE(CheckSite(*two.Site).isEmpty()) << CheckSite(*two.Site).toStdString();
}

// ---- Closing

TEST(DockSiteClose, TheCloseQueryMayRefuseAndOnCloseMayKeepThePanel) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "right b a"})
        bench.Run(QLatin1String(step));
    TDockPanel* b = bench.P("b");
    QStringList events;
    bool allow = false;
    // The handler reads allow when it is called, so the test can switch the answer later without
    // installing a new one.
    b->OnCloseQuery = [&](TDockPanel* Panel, bool& CanClose) {
        events << QStringLiteral("query ") + Panel->Caption();
        CanClose = allow;
    };
    b->OnClose = [&](TDockPanel* Panel) {
        events << QStringLiteral("close ") + Panel->Caption();
        // Still docked while the handler runs: it may pick the next tab.
        EXPECT_NE(Panel->Zone(), nullptr);
    };
    int notices = 0;
    bench.Site->OnLayoutChanged = [&] { ++notices; };

    // A refusal makes ClosePanel return false and ends the matter there: OnClose does not run, the
    // tree stays as it was and no notice is sent.
    EXPECT_FALSE(b->ClosePanel());
    EXPECT_EQ(events, QStringList{QStringLiteral("query b")});
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));
    EXPECT_EQ(notices, 0);

    allow = true;
    b->SetFreeOnClose(false);
    EXPECT_TRUE(b->ClosePanel());
    // The list still holds the query of the refused attempt, so the second attempt adds two
    // entries: the query again and then the close.
    EXPECT_EQ(events, (QStringList{QStringLiteral("query b"), QStringLiteral("query b"),
                                   QStringLiteral("close b")}));
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a]"));
    EXPECT_EQ(notices, 1);
    // Had the close scheduled the panel for deletion, this would carry it out, so finding it alive
    // below is real proof that it was kept.
    FlushDeletes();
    ASSERT_TRUE(bench.Panels["b"]) << "kept: FreeOnClose was cleared";
    EXPECT_FALSE(b->isVisible());
    // A kept panel can be docked again like a new one.
    bench.Run(QStringLiteral("tab b"));
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a,*b]"));

    // Freed on close: gone once the event loop comes back.
    b->SetFreeOnClose(true);
    EXPECT_TRUE(b->ClosePanel());
    // ClosePanel returns with the object still alive. Its caller may be running inside one of the
    // panel's own signals, so the deletion waits for the event loop.
    EXPECT_TRUE(bench.Panels["b"]);
    FlushDeletes();
    EXPECT_FALSE(bench.Panels["b"]);
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a]"));
}

TEST(DockSiteClose, AHandlerThatDeletesThePanelItselfIsSurvived) {
    TDockBench bench;
    bench.Run(QStringLiteral("tab a"));
    bench.Run(QStringLiteral("tab b"));
    QPointer<TDockPanel> b = bench.P("b");
    // The handler destroys the panel in the middle of ClosePanel, so what follows the call must
    // not touch the panel before checking that it still exists. The close still counts as done and
    // returns true.
    b->OnClose = [](TDockPanel* Panel) { delete Panel; };
    EXPECT_TRUE(b->ClosePanel());
    EXPECT_FALSE(b);
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a]"));
    EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
}

TEST(DockSiteClose, MiddleClickAndCloseButtonCloseTheirTabOnly) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c"})
        bench.Run(QLatin1String(step));
    QTabBar* bar = bench.Site->TabBar(bench.P("a")->Zone()->Parent());
    ASSERT_NE(bar, nullptr);
    // The style decides on which side of a tab the close button sits, so the side is asked for
    // rather than assumed; with the wrong one tabButton would return null even when there is a
    // button.
    const auto side = QTabBar::ButtonPosition(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    // Tabs have no close button until the panel asks for one, and asking for b must leave a's tab
    // without.
    EXPECT_EQ(bar->tabButton(1, side), nullptr);
    bench.P("b")->SetCloseButton(true);
    ASSERT_NE(bar->tabButton(1, side), nullptr);
    EXPECT_EQ(bar->tabButton(0, side), nullptr);

    bool refuse = true;
    bench.P("a")->OnCloseQuery = [&](TDockPanel*, bool& CanClose) { CanClose = !refuse; };
    // Tab a is the first tab and stays there until it is closed, so one point serves all three
    // attempts.
    const QPoint onA = bar->tabRect(0).center();
    SendMouse(bar, QEvent::MouseButtonPress, onA, Qt::MiddleButton, Qt::MiddleButton);
    SendMouse(bar, QEvent::MouseButtonRelease, onA, Qt::MiddleButton, Qt::NoButton);
    // A middle click goes through the close query like any other close, so the refusal keeps the
    // tab.
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a,b,*c]"));
    refuse = false;
    // Pressed on one tab, let go over another: nothing closes.
    SendMouse(bar, QEvent::MouseButtonPress, onA, Qt::MiddleButton, Qt::MiddleButton);
    // The press was on tab a and the release is over tab c. Both ends of the click have to be on
    // the same tab, which lets the user back out by moving away.
    SendMouse(bar, QEvent::MouseButtonRelease, bar->tabRect(2).center(), Qt::MiddleButton,
              Qt::NoButton);
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a,b,*c]"));
    SendMouse(bar, QEvent::MouseButtonPress, onA, Qt::MiddleButton, Qt::MiddleButton);
    SendMouse(bar, QEvent::MouseButtonRelease, onA, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[b,*c]"));

    // With a gone, b has moved up to index 0, and its button must have moved with it.
    auto* button = qobject_cast<QAbstractButton*>(bar->tabButton(0, side));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[c]"));
    FlushDeletes();
    EXPECT_FALSE(bench.Panels["a"]);
    EXPECT_FALSE(bench.Panels["b"]);
}

// ---- Tabs, the active panel and the header popup

TEST(DockSiteTabs, SelectingATabOrFocusingAClientMakesItsPanelActive) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c", "right c *"})
        bench.Run(QLatin1String(step));
    QStringList entered;
    // One shared list records the entries of all three panels, so it shows their order as well as
    // their number.
    for (const char* name : {"a", "b", "c"})
        bench.P(QLatin1String(name))->OnEnter = [&](TDockPanel* P) { entered << P->Caption(); };
    // Keyboard focus goes to widgets of the active window, so without this the setFocus further
    // down could have no effect.
    bench.Site->activateWindow();

    QTabBar* bar = bench.Site->TabBar(bench.P("a")->Zone()->Parent());
    SendMouse(bar, QEvent::MouseButtonPress, bar->tabRect(0).center(), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, bar->tabRect(0).center(), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(bench.Site->ActivePanel(), bench.P("a"));
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[*a,b],TABS[c])"));
    // A second click on the same tab enters nothing new.
    SendMouse(bar, QEvent::MouseButtonPress, bar->tabRect(0).center(), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, bar->tabRect(0).center(), Qt::LeftButton,
              Qt::NoButton);
    // OnEnter reports a change of the active panel, not a click, so a repeated click on the active
    // tab adds nothing.
    EXPECT_EQ(entered, QStringList{QStringLiteral("a")});

    // Here no tab is clicked: the focus entering the client is enough for the site to find the
    // panel around it and make it active.
    bench.P("c")->Client()->setFocus();
    Settle();
    EXPECT_EQ(bench.Site->ActivePanel(), bench.P("c"));
    EXPECT_EQ(entered, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // A click on the panel itself (not on a client that takes it) counts too.
    SendMouse(bench.P("a"), QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(bench.Site->ActivePanel(), bench.P("a"));
    EXPECT_EQ(entered.size(), 3);
}

TEST(DockSiteTabs, TheFocusedPanelKeepsFocusAndStaysActiveWhenMoved) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c"})
        bench.Run(QLatin1String(step));
    bench.Site->activateWindow();
    bench.P("b")->Client()->setFocus();
    Settle();
    ASSERT_EQ(bench.Site->ActivePanel(), bench.P("b"));
    QStringList entered;
    // The handlers are set after b has become active, so anything recorded from here on was caused
    // by the moves.
    for (const char* name : {"a", "b", "c"})
        bench.P(QLatin1String(name))->OnEnter = [&](TDockPanel* P) { entered << P->Caption(); };
    // The steps take b into a column of its own, then below the group of a and c, and back as a
    // tab, so its group is made and removed on the way.
    for (const char* step : {"right b a", "bottom b c", "tab b a"}) {
        bench.Run(QLatin1String(step));
        Settle();
        // Moving to another group gives the panel a new parent widget, and Qt takes the focus away
        // from a widget hidden on the way. The site has to give it back after each move.
        EXPECT_EQ(QApplication::focusWidget(), bench.P("b")->Client()) << step;
        EXPECT_EQ(bench.Site->ActivePanel(), bench.P("b")) << step;
    }
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a,c,*b]"));
    // Giving the focus back must not look like a fresh entry, or programs would run their OnEnter
    // work for each docking step.
    EXPECT_TRUE(entered.isEmpty()) << entered.join(QLatin1Char(',')).toStdString();
}

TEST(DockSiteTabs, ClosingTheFocusedTabFocusesTheTabNowSelectedInItsPlace) {
    TDockBench bench;
    for (const char* step :
         {"tab a", "tab b", "tab c", "right c *", "tab x c", "tab y c", "tab z c", "activate b"})
        bench.Run(QLatin1String(step));
    // The second group is there as a lure: it holds visible tabs that could take the focus by
    // mistake. The right heir is a, the neighbour of b in the same group.
    ASSERT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a,*b],TABS[c,x,y,*z])"));
    bench.Site->activateWindow();
    bench.P("b")->Client()->setFocus();
    Settle();
    ASSERT_EQ(bench.Site->ActivePanel(), bench.P("b"));
    QStringList entered;
    for (const char* name : {"a", "b", "c", "x", "y", "z"})
        bench.P(QLatin1String(name))->OnEnter = [&](TDockPanel* P) { entered << P->Caption(); };

    bench.Run(QStringLiteral("close b"));
    Settle();
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[c,x,y,*z])"));
    EXPECT_EQ(QApplication::focusWidget(), bench.P("a")->Client());
    EXPECT_EQ(bench.Site->ActivePanel(), bench.P("a"));
    // One entry, for a. If the focus passed through another panel on its way, that panel's caption
    // would be in the list as well.
    EXPECT_EQ(entered, QStringList{QStringLiteral("a")});

    // Closing a tab that does not hold the focus leaves the focus and the active panel alone.
    bench.Run(QStringLiteral("close x"));
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), bench.P("a")->Client());
    EXPECT_EQ(bench.Site->ActivePanel(), bench.P("a"));
    EXPECT_EQ(entered, QStringList{QStringLiteral("a")});
}

TEST(DockSiteTabs, MovingATabInItsBarReordersTheGroup) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c", "tab d", "right d *"})
        bench.Run(QLatin1String(step));
    int notices = 0;
    bench.Site->OnLayoutChanged = [&] { ++notices; };
    QTabBar* bar = bench.Site->TabBar(bench.P("a")->Zone()->Parent());
    // moveTab is what a drag inside the bar ends in: it reorders the tabs and reports it by
    // signal. The site has to follow with the tree, turning a,b,c into b,c,a while c stays
    // selected.
    bar->moveTab(0, 2);
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[b,*c,a],TABS[d])"));
    EXPECT_EQ(Captions(bench.Site->Panels()), QStringLiteral("b,c,a,d"));
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
    // The order holds through a rebuild.
    bench.Site->UpdateLayout();
    EXPECT_EQ(bar->tabText(0), QStringLiteral("b"));
    EXPECT_EQ(bar->tabText(2), QStringLiteral("a"));
}

TEST(DockSiteTabs, ATabMovedInABarWaitingForARebuildChangesNothing) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c"})
        bench.Run(QLatin1String(step));
    QTabBar* bar = bench.Site->TabBar(bench.P("a")->Zone()->Parent());
    // Between BeginUpdate and EndUpdate the bar lags behind the tree, and its tab indices no
    // longer fit the tree's.
    bench.Site->BeginUpdate();
    bench.Run(QStringLiteral("undock a"));
    // In the bar this moves b in front of a. Applied to the tree, which already holds just b and
    // c, the same indices would swap those two and give TABS[c,b]. Hence a move reported in this
    // state must not be carried over.
    bar->moveTab(1, 0); // the bar still shows a
    bench.Site->EndUpdate();
    // The rebuild at EndUpdate takes the tree as the truth and overrides whatever the bar showed.
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[b,*c]"));
    EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
}

TEST(DockSiteTabs, RightClickOnATabAsksForItsPopup) {
    TDockBench bench;
    bench.Run(QStringLiteral("tab a"));
    bench.Run(QStringLiteral("tab b"));
    TDockPanel* asked = nullptr;
    QPoint where;
    bench.P("a")->OnHeaderPopup = [&](TDockPanel* P, QPoint Pos) {
        asked = P;
        where = Pos;
    };
    QTabBar* bar = bench.Site->TabBar(bench.P("a")->Zone()->Parent());
    const QPoint at = bar->tabRect(0).center();
    // The event carries the position twice, in the bar's coordinates to find the tab and on the
    // screen to place a menu. The handler is expected to get the screen position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &event);
    EXPECT_EQ(asked, bench.P("a"));
    EXPECT_EQ(where, bar->mapToGlobal(at));
    // Outside any tab nothing is asked.
    asked = nullptr;
    // Two tabs do not fill the width of the bar, so a point two pixels from its right edge is on
    // the bar but on no tab.
    QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(bar->width() - 2, 2),
                              bar->mapToGlobal(QPoint(bar->width() - 2, 2)));
    QApplication::sendEvent(bar, &outside);
    EXPECT_EQ(asked, nullptr);
}

TEST(DockSiteTabs, CaptionHintAndCloseButtonChangesReachTheTab) {
    TDockBench bench;
    bench.Run(QStringLiteral("tab a"));
    TDockPanel* a = bench.P("a");
    a->SetCaption(QStringLiteral("renamed.php"));
    a->SetHint(QStringLiteral("/srv/www/renamed.php"));
    QTabBar* bar = bench.Site->TabBar(a->Zone()->Parent());
    // Read without settling first, so the change has to reach the tab within the setter and not at
    // the next rebuild.
    EXPECT_EQ(bar->tabText(0), QStringLiteral("renamed.php"));
    EXPECT_EQ(bar->tabToolTip(0), QStringLiteral("/srv/www/renamed.php"));
    EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
}

// ---- Dragging

TEST(DockSiteDrag, ATabDraggedOntoAnotherGroupSplitsItOrJoinsIt) {
    struct TCase {
        const char* Name;
        double X, Y; // where in group b's content area, as fractions
        const char* Tree;
    };
    // The first four points lie near an edge and split the group on that side; the centre joins it
    // as a tab. At the left and right edge c becomes one more column of the root HORZ; at the top
    // and bottom b and c are wrapped in a VERT.
    const TCase cases[] = {
        {"right edge", 0.95, 0.5, "HORZ(TABS[a],TABS[b],TABS[c])"},
        {"left edge", 0.05, 0.5, "HORZ(TABS[a],TABS[c],TABS[b])"},
        {"bottom edge", 0.5, 0.95, "HORZ(TABS[a],VERT(TABS[b],TABS[c]))"},
        {"top edge", 0.5, 0.05, "HORZ(TABS[a],VERT(TABS[c],TABS[b]))"},
        {"centre", 0.5, 0.5, "HORZ(TABS[a],TABS[b,*c])"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDockBench bench;
        for (const char* step : {"tab a", "tab b", "tab c", "right b *", "tab c a", "activate a"})
            bench.Run(QLatin1String(step));
        // Tab c is dragged while a is selected, so the drag must take the tab under the mouse and
        // not the current one.
        ASSERT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[*a,c],TABS[b])"));
        QTabBar* bar = bench.Site->TabBar(bench.P("a")->Zone()->Parent());
        QWidget* target = bench.Site->ZoneWidget(bench.P("b")->Zone()->Parent());
        const QRect area = AreaOf(*bench.Site, target);
        // The fractions apply to the area below the tab bar. With a group 600 high and a bar of
        // 30, the bottom edge case lands at 30 + 541 = 571.
        const int barHeight = bench.Site->TabBar(bench.P("b")->Zone()->Parent())->height();
        const QPoint to(area.left() + int(area.width() * c.X),
                        area.top() + barHeight + int((area.height() - barHeight) * c.Y));
        DragTo(bar, bar->tabRect(1).center(), *bench.Site, to);
        Settle();
        FlushDeletes();
        EXPECT_EQ(bench.Tree().toStdString(), c.Tree);
        // A dropped panel becomes the active one, whichever was active before.
        EXPECT_EQ(bench.Site->ActivePanel(), bench.P("c"));
        EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
    }
}

TEST(DockSiteDrag, TheIndicatorShowsWhereADropGoesAndNothingHappensWhereNothingWould) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "right b *"})
        bench.Run(QLatin1String(step));
    TDockZone* groupA = bench.P("a")->Zone()->Parent();
    TDockZone* groupB = bench.P("b")->Zone()->Parent();
    const QRect areaB = AreaOf(*bench.Site, bench.Site->ZoneWidget(groupB));
    const QRect areaA = AreaOf(*bench.Site, bench.Site->ZoneWidget(groupA));
    // DropTargetAt takes screen positions, while the areas here are in site coordinates.
    auto at = [&](QPoint P) { return bench.Site->mapToGlobal(P); };

    TDockSite::TDropTarget t = bench.Site->DropTargetAt(at(areaB.center()), bench.P("a"));
    EXPECT_EQ(t.Zone, groupB);
    EXPECT_EQ(t.Side, dsClient);
    // For a drop as a tab the area covers the whole group; for a drop on an edge, as below, it is
    // the half that the new group would take.
    EXPECT_EQ(t.Area, areaB);
    t = bench.Site->DropTargetAt(at(QPoint(areaB.right() - 3, areaB.center().y())), bench.P("a"));
    EXPECT_EQ(t.Side, dsRight);
    EXPECT_EQ(t.Area.right(), areaB.right());
    EXPECT_NEAR(t.Area.width(), areaB.width() / 2, 1);
    // Its own group of one, and outside the site: no target.
    EXPECT_EQ(bench.Site->DropTargetAt(at(areaA.center()), bench.P("a")).Zone, nullptr);
    EXPECT_EQ(
        bench.Site->DropTargetAt(at(QPoint(areaA.left() + 2, areaA.center().y())), bench.P("a"))
            .Zone,
        nullptr);
    EXPECT_EQ(bench.Site->DropTargetAt(at(QPoint(-50, -50)), bench.P("a")).Zone, nullptr);
    // The program may refuse a place.
    bench.Site->OnDockQuery = [&](TDockPanel*, TDockZone* Zone, TDockSide) {
        return Zone != groupB;
    };
    EXPECT_EQ(bench.Site->DropTargetAt(at(areaB.center()), bench.P("a")).Zone, nullptr);
    // Cleared so that the real drag below may aim at group B again.
    bench.Site->OnDockQuery = nullptr;

    // While dragging the indicator covers the target; Esc ends the drag without a change.
    QTabBar* bar = bench.Site->TabBar(groupA);
    const QPoint from = bar->tabRect(0).center();
    SendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, bar->mapFromGlobal(at(areaB.center())), Qt::NoButton,
              Qt::LeftButton);
    // The site gives no access to its indicator, so the test finds it by its traits: a visible
    // direct child that covers the target exactly and lets mouse events through. The last trait
    // keeps it from taking the events of the drag it belongs to.
    QWidget* indicator = nullptr;
    for (QWidget* w : bench.Site->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->geometry() == areaB &&
            w->testAttribute(Qt::WA_TransparentForMouseEvents))
            indicator = w;
    EXPECT_NE(indicator, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar, &escape);
    // The null test comes first because the search may have found nothing, which the check above
    // has then already reported.
    EXPECT_FALSE(indicator && indicator->isVisible());
    // The button is still down after Esc, so the release comes all the same, over a valid target,
    // and must not dock.
    SendMouse(bar, QEvent::MouseButtonRelease, bar->mapFromGlobal(at(areaB.center())),
              Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));

    // A drag that stays inside the bar is the bar's own reordering, not a dock.
    const QPoint inside(bar->width() - 2, bar->height() / 2);
    SendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseMove, inside, Qt::NoButton, Qt::LeftButton);
    SendMouse(bar, QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));
}

TEST(DockSiteDrag, DraggingASplitterKeepsTheSharesThroughResizes) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "right b *"})
        bench.Run(QLatin1String(step));
    int notices = 0;
    bench.Site->OnLayoutChanged = [&] { ++notices; };
    TDockZone* root = bench.Site->RootZone();
    auto* splitter = qobject_cast<QSplitter*>(bench.Site->ZoneWidget(root));
    ASSERT_NE(splitter, nullptr);
    // QSplitter numbers a handle after the widget that follows it, and handle 0 stays hidden, so
    // the one between the two columns is handle 1.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    // Where the grip stands in the site before the drag; the expected width is counted from here.
    const int handleX = handle->mapTo(bench.Site.get(), grip).x();
    // The handle moves under the mouse: positions are the screen's, fixed at the start.
    const QPoint start = handle->mapToGlobal(grip);
    SendMouseAt(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Four moves of 50 pixels to the left, each of which shifts the splitter. They must not add up
    // to four notices.
    for (int dx = -50; dx >= -200; dx -= 50)
        SendMouseAt(handle, QEvent::MouseMove, start + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    SendMouseAt(handle, QEvent::MouseButtonRelease, start + QPoint(-200, 0), Qt::LeftButton,
                Qt::NoButton);
    Settle();
    EXPECT_EQ(notices, 1) << "one notice for the whole drag";
    // The grip is the middle of the handle, so the first column ends about two pixels, half a
    // handle, to its left.
    EXPECT_NEAR(root->Child(0)->Width(), handleX - 200 - 2, 3);
    const double share = root->Child(0)->DSize();
    EXPECT_NEAR(share, (handleX - 200.0) / 800, 0.01);

    bench.Site->resize(1600, 600);
    Settle();
    // The share is compared almost exactly: a resize must not recompute it from whole pixels, or
    // it would drift a little with every change of the window's size.
    EXPECT_NEAR(root->Child(0)->DSize(), share, 1e-9);
    // The pixels are compared as a ratio, which takes the handle out of the sum, and with a wider
    // tolerance because widths are whole numbers.
    EXPECT_NEAR(double(root->Child(0)->Width()) /
                    (root->Child(0)->Width() + root->Child(1)->Width()),
                share, 0.01);
}

// ---- The zone list

namespace {

// Writes and reads with panel ids that are the captions, except the panels named in NoId.
TDockZoneStreamer StreamerFor(TDockBench& Bench, QStringList NoId = {},
                              QStringList* Asked = nullptr) {
    // The two callbacks are all that ties a list to panels. Bench and Asked are held by reference
    // and pointer, so both must outlive the streamer; NoId is copied.
    TDockZoneStreamer streamer;
    streamer.PanelId = [NoId](TDockPanel* Panel) {
        // An empty id means that the panel is written without a name and so cannot be found again
        // when the list is read.
        return NoId.contains(Panel->Caption()) ? QString() : Panel->Caption();
    };
    streamer.PanelForId = [&Bench, Asked](const QString& Id) -> TDockPanel* {
        // Records each request before answering it, so the tests can check which ids were asked
        // for and in what order, the unknown ones included.
        if (Asked)
            *Asked << Id;
        // An id that begins with "unknown" plays a panel that no longer exists. Any other id is
        // made on demand, which lets a list be loaded into an empty bench.
        return Id.startsWith(QLatin1String("unknown")) ? nullptr : Bench.P(Id);
    };
    return streamer;
}

// The measured state of one group or split. Its description serves as the label that shows which
// zones are being compared.
struct TZoneSize {
    QString Tree;
    int Width, Height;
    double Share;
};

void CollectSizes(const TDockZone* Zone, QList<TZoneSize>& Out) {
    // Leaves are passed over, since a panel has no stored size of its own: it fills its group.
    if (Zone->Kind() == zkPanel)
        return;
    Out.append({DescribeZoneTree(Zone), Zone->Width(), Zone->Height(), Zone->DSize()});
    for (int i = 0; i < Zone->ChildCount(); ++i)
        CollectSizes(Zone->Child(i), Out);
}

QByteArray ZoneList(const char* Zone) {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><zonelist>") + Zone +
           QByteArrayLiteral("</zonelist>");
}

} // namespace

TEST(DockZoneStreamer, WritesTheZoneListAttributes) {
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab tool", "right b *", "hide a"})
        bench.Run(QLatin1String(step));
    ASSERT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[~a,*tool],TABS[b])"));
    // The tool panel gets no id here, to show what a panel that cannot be restored looks like in
    // the list.
    const QByteArray xml =
        StreamerFor(bench, {QStringLiteral("tool")}).SaveZoneList(bench.Site->SpaceZone());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<zonelist>"))
        << xml.constData();

    QXmlStreamReader reader(xml);
    QStringList zones;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("zone"))
            continue;
        QStringList attrs;
        // The sizes depend on the style and the font, so they are replaced by a mark. Their
        // presence and their place among the attributes are still checked.
        for (const QXmlStreamAttribute& a : reader.attributes())
            attrs << a.name().toString() + QLatin1Char('=') +
                         (a.name() == QLatin1String("size") || a.name() == QLatin1String("dsize")
                              ? QStringLiteral("#")
                              : a.value().toString());
        zones << attrs.join(QLatin1Char(' '));
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The root carries no size because it fills the site. The panel without an id keeps its bare
    // element, so the stored activetab=1 still points at the right position.
    const QStringList expected = {
        QStringLiteral("kind=HORZ isspace=true"),
        QStringLiteral("kind=TABS activetab=1 size=# dsize=#"),
        QStringLiteral("kind=PANEL id=a visible=false"),
        QStringLiteral("kind=PANEL"),
        QStringLiteral("kind=TABS activetab=0 size=# dsize=#"),
        QStringLiteral("kind=PANEL id=b visible=true"),
    };
    EXPECT_EQ(zones, expected) << xml.constData();
}

TEST(DockZoneStreamer, ARoundTripGivesTheSameTreeAndSizes) {
    TDockBench first;
    // The steps produce splits nested three deep, a hidden tab and a selected tab that is not the
    // last one docked, so each of these has to pass through the list.
    for (const char* step : {"tab a", "tab b", "tab c", "tab d", "tab e", "right c *", "bottom d c",
                             "right e d", "tab b a", "activate a", "hide b"})
        first.Run(QLatin1String(step));
    Settle();
    TDockZone* root = first.Site->RootZone();
    // Uneven sizes are set so that a reader that ignored them and split evenly would be found out.
    root->Child(0)->SetWidth(250);
    root->Child(1)->Child(0)->SetHeight(400);
    Settle();
    const QString tree = first.Tree();
    ASSERT_EQ(tree, QStringLiteral("HORZ(TABS[*a,~b],VERT(TABS[c],HORZ(TABS[d],TABS[e])))"));
    QList<TZoneSize> sizes;
    CollectSizes(root, sizes);
    EXPECT_NEAR(root->Child(0)->Width(), 250, 3);
    const QByteArray xml = StreamerFor(first).SaveZoneList(first.Site->SpaceZone());

    TDockBench second; // the same panels, made anew, all in one group
    for (const char* name : {"e", "d", "c", "b", "a"})
        second.Run(QStringLiteral("tab ") + QLatin1String(name));
    int notices = 0;
    second.Site->OnLayoutChanged = [&] { ++notices; };
    StreamerFor(second).LoadZoneList(xml, second.Site->SpaceZone());
    Settle();
    EXPECT_EQ(second.Tree(), tree);
    // However many panels the load moves, the program hears of it once.
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(CheckSite(*second.Site).isEmpty()) << CheckSite(*second.Site).toStdString();
    QList<TZoneSize> read;
    CollectSizes(second.Site->RootZone(), read);
    ASSERT_EQ(read.size(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i].Tree.toStdString());
        EXPECT_EQ(read[i].Tree, sizes[i].Tree);
        EXPECT_NEAR(read[i].Width, sizes[i].Width, 2);
        EXPECT_NEAR(read[i].Height, sizes[i].Height, 2);
        // Shares are written as text and so come back almost exactly, while pixels may be off by
        // one or two from rounding.
        EXPECT_NEAR(read[i].Share, sizes[i].Share, 1e-6);
    }
    // And written again, the same list.
    EXPECT_EQ(StreamerFor(second).SaveZoneList(second.Site->SpaceZone()), xml);
}

TEST(DockZoneStreamer, FilesAndStreamsCarryTheList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("docs.xml"));
    TDockBench first;
    for (const char* step : {"tab a", "tab b", "bottom b *"})
        first.Run(QLatin1String(step));
    StreamerFor(first).SaveToFile(file, first.Site->SpaceZone());
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    StreamerFor(first).SaveToStream(buffer, first.Site->SpaceZone());
    // Writing leaves the position at the end, and the stream reader starts wherever the device
    // stands.
    buffer.seek(0);

    TDockBench second;
    second.Run(QStringLiteral("tab a"));
    second.Run(QStringLiteral("tab b"));
    StreamerFor(second).LoadFromFile(file, second.Site->SpaceZone());
    EXPECT_EQ(second.Tree(), QStringLiteral("VERT(TABS[a],TABS[b])"));
    // This bench has no panels at all; they are made when the streamer asks for the ids.
    TDockBench third;
    StreamerFor(third).LoadFromStream(buffer, third.Site->SpaceZone());
    EXPECT_EQ(third.Tree(), QStringLiteral("VERT(TABS[a],TABS[b])"));

    // A missing file and a folder are errors, not empty layouts.
    EXPECT_THROW(StreamerFor(third).LoadFromFile(dir.filePath(QStringLiteral("none.xml")),
                                                 third.Site->SpaceZone()),
                 EProgramError);
    EXPECT_THROW(StreamerFor(third).LoadFromFile(dir.path(), third.Site->SpaceZone()),
                 EProgramError);
    EXPECT_THROW(StreamerFor(third).SaveToFile(dir.path(), third.Site->SpaceZone()), EProgramError);
    // The failed loads came after a good one, and its result must still be in place.
    EXPECT_EQ(third.Tree(), QStringLiteral("VERT(TABS[a],TABS[b])"));
}

TEST(DockZoneStreamer, ALoadedListDocksWhatItNamesAndKeepsTheRestInView) {
    struct TCase {
        const char* Name;
        const char* Zone;
        const char* Tree;
        const char* Asked;
    };
    // In the second case the group with just unknown1 disappears, which leaves the outer HORZ with
    // one child, the VERT, and that becomes the root. A panel the list leaves out joins the first
    // group, as c does in several cases. Asked holds the ids in document order, so an id named
    // twice is asked for twice.
    const TCase cases[] = {
        {"kinds in any letter case",
         "<zone kind='horz'><zone kind='Tabs'><zone kind='panel' id='a'/></zone>"
         "<zone kind='TABS'><zone kind='PANEL' id='b'/></zone></zone>",
         "HORZ(TABS[*a,c],TABS[b])", "a,b"},
        {"unknown ids are skipped, empty groups and splits vanish",
         "<zone kind='HORZ'><zone kind='TABS'><zone kind='PANEL' id='unknown1'/></zone>"
         "<zone kind='VERT'><zone kind='TABS' activetab='1'><zone kind='PANEL' id='unknown2'/>"
         "<zone kind='PANEL' id='a'/></zone><zone kind='TABS'><zone kind='PANEL' id='b'/>"
         "</zone></zone></zone>",
         "VERT(TABS[*a,c],TABS[b])", "unknown1,unknown2,a,b"},
        {"no attributes but the kinds",
         "<zone kind='VERT'><zone kind='TABS'><zone kind='PANEL' id='a'/>"
         "<zone kind='PANEL' id='b'/><zone kind='PANEL'/></zone>"
         "<zone kind='TABS'><zone kind='PANEL' id='c'/></zone></zone>",
         "VERT(TABS[*a,b],TABS[c])", "a,b,c"},
        {"the selected tab as stored",
         "<zone kind='TABS' activetab='2'><zone kind='PANEL' id='a'/><zone kind='PANEL' id='b'/>"
         "<zone kind='PANEL' id='c'/></zone>",
         "TABS[a,b,*c]", "a,b,c"},
        {"a selected tab out of range selects the first",
         "<zone kind='TABS' activetab='99'><zone kind='PANEL' id='b'/>"
         "<zone kind='PANEL' id='a'/></zone>",
         "TABS[*b,a,c]", "b,a"},
        {"a panel named twice goes to its first place",
         "<zone kind='HORZ'><zone kind='TABS'><zone kind='PANEL' id='a'/></zone>"
         "<zone kind='TABS'><zone kind='PANEL' id='a'/><zone kind='PANEL' id='b'/></zone></zone>",
         "HORZ(TABS[*a,c],TABS[b])", "a,a,b"},
        {"panels straight in splits and splits in groups are put right",
         "<zone kind='HORZ'><zone kind='PANEL' id='a'/><zone kind='TABS'><zone kind='VERT'>"
         "<zone kind='PANEL' id='b'/><zone kind='PANEL' id='c'/></zone></zone></zone>",
         "HORZ(TABS[a],TABS[*b,c])", "a,b,c"},
        {"nested splits of one way flattened",
         "<zone kind='HORZ'><zone kind='HORZ'><zone kind='TABS'><zone kind='PANEL' id='a'/>"
         "</zone><zone kind='TABS'><zone kind='PANEL' id='b'/></zone></zone>"
         "<zone kind='TABS'><zone kind='PANEL' id='c'/></zone></zone>",
         "HORZ(TABS[a],TABS[b],TABS[c])", "a,b,c"},
        {"nothing known: all panels in one group",
         "<zone kind='HORZ'><zone kind='TABS'><zone kind='PANEL' id='unknown'/></zone></zone>",
         "TABS[*a,b,c]", "unknown"},
        {"elements of other names are passed over",
         "<zone kind='TABS'><extra><zone kind='PANEL' id='b'/></extra>"
         "<zone kind='PANEL' id='a'/></zone>",
         "TABS[*a,b,c]", "a"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDockBench bench;
        for (const char* step : {"tab a", "tab b", "tab c"}) // c is in no list
            bench.Run(QLatin1String(step));
        // Selects b before loading, so a reader that kept the old selection instead of the list's
        // would show a star in the wrong place.
        bench.Run(QStringLiteral("activate b"));
        QStringList asked;
        StreamerFor(bench, {}, &asked).LoadZoneList(ZoneList(c.Zone), bench.Site->SpaceZone());
        Settle();
        EXPECT_EQ(bench.Tree().toStdString(), c.Tree);
        EXPECT_EQ(asked.join(QLatin1Char(',')).toStdString(), c.Asked);
        EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
        // Whatever the list says, the three panels stay docked: none is lost and none appears
        // twice.
        EXPECT_EQ(bench.Site->Panels().size(), 3);
    }
}

TEST(DockZoneStreamer, HostileListsAreRefusedAndLeaveTheSiteAsItWas) {
    QByteArray deep;
    // Exactly MaxDepth nested splits, alternating VERT and HORZ. This list is accepted at the end
    // of the test, while tooDeep has one more group around the same splits.
    for (int i = 0; i < TDockZoneStreamer::MaxDepth; ++i)
        deep += i % 2 ? "<zone kind='HORZ'>" : "<zone kind='VERT'>";
    QByteArray tooDeep = "<zone kind='TABS'>" + deep;
    for (int i = 0; i < TDockZoneStreamer::MaxDepth; ++i) {
        deep += "</zone>";
        tooDeep += "</zone>";
    }
    tooDeep += "</zone>";
    QByteArray veryDeep;
    // These zones are opened and never closed. The expected message is about nesting, not about
    // bad XML, so the reader has to give up at the limit instead of descending to the end of the
    // input.
    for (int i = 0; i < 200000; ++i)
        veryDeep += "<zone kind='TABS'>";
    QByteArray manyZones = "<zone kind='TABS'>";
    // MaxZones panels plus the group around them make one zone more than the limit.
    for (int i = 0; i < TDockZoneStreamer::MaxZones; ++i)
        manyZones += "<zone kind='PANEL'/>";
    manyZones += "</zone>";

    struct TCase {
        const char* Name;
        QByteArray Xml;
        const char* Error; // the start of the message
    };
    // The cut-short list keeps 80 bytes: 48 for the declaration and the opening tag, 18 for the
    // group, so it ends inside the panel's kind. In the damaged-end case the zone itself is
    // complete and valid; that it is refused too shows the list is read to its end before anything
    // is docked.
    const TCase cases[] = {
        {"an unknown kind", ZoneList("<zone kind='TABS'><zone kind='BOGUS' id='a'/></zone>"),
         "Invalid zone kind: BOGUS."},
        {"no kind", ZoneList("<zone kind='TABS'><zone id='a'/></zone>"), "Invalid zone kind: ."},
        {"a long kind", ZoneList(("<zone kind='" + QByteArray(5000, 'X') + "'/>").constData()),
         "Invalid zone kind: XXXXXXXXXX"},
        {"nesting beyond the limit", ZoneList(tooDeep.constData()), "The zone list is nested"},
        {"nesting that would exhaust the stack", ZoneList(veryDeep.constData()),
         "The zone list is nested"},
        {"too many zones", ZoneList(manyZones.constData()), "The zone list holds more than"},
        {"not XML", QByteArray("zonelist"), "The zone list is not valid XML"},
        {"cut short", ZoneList("<zone kind='TABS'><zone kind='PANEL' id='a'/>").left(80),
         "The zone list is not valid XML"},
        {"a damaged end after a good zone",
         ZoneList("<zone kind='TABS'><zone kind='PANEL' id='a'/></zone><broken"),
         "The zone list is not valid XML"},
        {"an empty file", QByteArray(), "The zone list is not valid XML"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDockBench bench;
        for (const char* step : {"tab a", "tab b", "right b *"})
            bench.Run(QLatin1String(step));
        // Stays empty when nothing is thrown, and then the comparison below fails, since every
        // expected text has content.
        QString message;
        try {
            StreamerFor(bench).LoadZoneList(c.Xml, bench.Site->SpaceZone());
        } catch (const EProgramError& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(QLatin1String(c.Error))) << message.toStdString();
        // Messages quote the input, so their length is bounded: the kind of 5000 letters must not
        // reach the user in full.
        EXPECT_LT(message.size(), 200);
        EXPECT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));
    }

    // As deep as allowed is read.
    TDockBench bench;
    bench.Run(QStringLiteral("tab a"));
    QByteArray deepest = deep;
    // Puts a panel in the innermost split so that there is something to dock. The innermost
    // element is a HORZ when MaxDepth is even, because the odd positions open a HORZ.
    deepest.replace("<zone kind='HORZ'></zone>", "<zone kind='PANEL' id='a'></zone>");
    EXPECT_NO_THROW(
        StreamerFor(bench).LoadZoneList(ZoneList(deepest.constData()), bench.Site->SpaceZone()));
    // None of the nested splits has more than one child, so they all give way and one group
    // remains.
    EXPECT_EQ(bench.Tree(), QStringLiteral("TABS[a]"));
}

TEST(DockZoneStreamer, StoredSizesAreClampedAndBadSharesIgnored) {
    struct TCase {
        const char* Name;
        const char* Zone;
        double Share0; // the first column's share after reading
    };
    // Without shares the sizes decide: 100 / (100 + 300) = 0.25. When a column is dropped the rest
    // are scaled up to fill the room: 0.2 / (0.2 + 0.6) = 0.25. Values that are not finite,
    // negative or far too large leave the two columns even.
    const TCase cases[] = {
        {"shares as stored",
         "<zone kind='HORZ'><zone kind='TABS' size='100' dsize='0.25'><zone kind='PANEL' id='a'/>"
         "</zone><zone kind='TABS' size='300' dsize='0.75'><zone kind='PANEL' id='b'/></zone>"
         "</zone>",
         0.25},
        {"sizes without shares",
         "<zone kind='HORZ'><zone kind='TABS' size='100'><zone kind='PANEL' id='a'/></zone>"
         "<zone kind='TABS' size='300'><zone kind='PANEL' id='b'/></zone></zone>",
         0.25},
        {"huge sizes",
         "<zone kind='HORZ'><zone kind='TABS' size='99999999999999'><zone kind='PANEL' id='a'/>"
         "</zone><zone kind='TABS' size='-5'><zone kind='PANEL' id='b'/></zone></zone>",
         0.5},
        {"shares that are not numbers",
         "<zone kind='HORZ'><zone kind='TABS' dsize='nan'><zone kind='PANEL' id='a'/></zone>"
         "<zone kind='TABS' dsize='inf'><zone kind='PANEL' id='b'/></zone></zone>",
         0.5},
        {"negative and oversized shares",
         "<zone kind='HORZ'><zone kind='TABS' dsize='-1'><zone kind='PANEL' id='a'/></zone>"
         "<zone kind='TABS' dsize='1e300'><zone kind='PANEL' id='b'/></zone></zone>",
         0.5},
        {"shares of a dropped column go to the rest",
         "<zone kind='HORZ'><zone kind='TABS' dsize='0.2'><zone kind='PANEL' id='a'/></zone>"
         "<zone kind='TABS' dsize='0.4'><zone kind='PANEL' id='unknown'/></zone>"
         "<zone kind='TABS' dsize='0.6'><zone kind='PANEL' id='b'/></zone></zone>",
         0.25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDockBench bench;
        bench.Run(QStringLiteral("tab a"));
        bench.Run(QStringLiteral("tab b"));
        StreamerFor(bench).LoadZoneList(ZoneList(c.Zone), bench.Site->SpaceZone());
        Settle();
        TDockZone* root = bench.Site->RootZone();
        ASSERT_EQ(bench.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));
        EXPECT_NEAR(root->Child(0)->DSize(), c.Share0, 1e-9);
        // Whatever was stored, the shares in use must add up to one again.
        EXPECT_NEAR(root->Child(0)->DSize() + root->Child(1)->DSize(), 1.0, 1e-9);
        EXPECT_LE(root->Child(0)->Width(), 800);
        // Five pixels go to the single handle, so a share of 0.25 should measure about 795 * 0.25,
        // or 199 pixels.
        EXPECT_NEAR(root->Child(0)->Width(), (800 - 5) * c.Share0, 3);
        EXPECT_TRUE(CheckSite(*bench.Site).isEmpty()) << CheckSite(*bench.Site).toStdString();
    }
}

TEST(DockZoneStreamer, SizesSetAfterLoadingMoveTheSplitters) {
    // The program sets each zone's stored size again after reading, top-down.
    TDockBench bench;
    for (const char* step : {"tab a", "tab b", "tab c", "right b *", "right c *"})
        bench.Run(QLatin1String(step));
    TDockZone* root = bench.Site->RootZone();
    // The three widths add up to 790, the site's 800 less two handles, so they can all be met at
    // once and the first share ends as 100 / 790.
    root->Child(0)->SetWidth(100);
    root->Child(1)->SetWidth(200);
    root->Child(2)->SetWidth(490);
    Settle();
    EXPECT_NEAR(root->Child(0)->DSize(), 100.0 / 790, 1e-9);
    EXPECT_NEAR(root->Child(0)->Width(), 100, 2);
    EXPECT_NEAR(root->Child(1)->Width(), 200, 2);
}

TEST(DockZoneStreamer, LoadZoneReadsAnElementOfTheProgramsOwnDocument) {
    TDockBench first;
    for (const char* step : {"tab a", "tab b", "right b *"})
        first.Run(QLatin1String(step));
    QByteArray xml;
    {
        QXmlStreamWriter writer(&xml);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("layout"));
        // An element of the program's own comes before the zone, so the list is neither the root
        // of the document nor its first child.
        writer.writeTextElement(QStringLiteral("note"), QStringLiteral("first"));
        StreamerFor(first).SaveZone(writer, first.Site->SpaceZone());
        writer.writeEndElement();
        writer.writeEndDocument();
    }
    TDockBench second;
    second.Run(QStringLiteral("tab a"));
    second.Run(QStringLiteral("tab b"));
    QXmlStreamReader reader(xml);
    // LoadZone expects the reader to stand on the start of the zone element, so the caller goes
    // there first. Unlike LoadZoneList it does not look for the zone itself.
    while (!reader.atEnd() && !(reader.isStartElement() && reader.name() == QLatin1String("zone")))
        reader.readNext();
    StreamerFor(second).LoadZone(reader, second.Site->SpaceZone());
    EXPECT_EQ(second.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b])"));
    // The reader stands at the zone's end, the rest of the document still to read.
    EXPECT_TRUE(reader.isEndElement());
    EXPECT_EQ(reader.name(), QLatin1String("zone"));
}

// ---- Random sequences

namespace {

// Fixed seeds keep CI repeatable; CORVEL_SEED replays a printed one, CORVEL_RANDOM_SEEDS=1 adds
// a fresh one.
std::vector<quint32> DockSeeds(quint32 Count) {
    // A given seed replaces the whole list and Count is ignored, so a failing run can be repeated
    // on its own. Text that is not a number reads as seed 0.
    if (qEnvironmentVariableIsSet("CORVEL_SEED"))
        return {quint32(qEnvironmentVariable("CORVEL_SEED").toUInt())};
    std::vector<quint32> seeds;
    for (quint32 s = 1; s <= Count; ++s)
        seeds.push_back(s);
    if (qEnvironmentVariableIntValue("CORVEL_RANDOM_SEEDS") == 1)
        seeds.push_back(QRandomGenerator::global()->generate());
    return seeds;
}

// Lists the zone and everything below it, parents before children, panel leaves included. The list
// is never empty, which the random pick from it needs. The pointers hold until the next change of
// the tree.
void DockAllZones(TDockZone* Zone, QList<TDockZone*>& Out) {
    Out.append(Zone);
    for (int i = 0; i < Zone->ChildCount(); ++i)
        DockAllZones(Zone->Child(i), Out);
}

} // namespace

TEST(DockSiteTree, RandomSequencesKeepTheRulesAndSurviveTheZoneList) {
    const QStringList names = {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"),
                               QStringLiteral("p3"), QStringLiteral("p4"), QStringLiteral("p5")};
    for (quint32 seed : DockSeeds(8)) {
        SCOPED_TRACE(testing::Message() << "CORVEL_SEED=" << seed);
        QRandomGenerator random(seed);
        TDockBench bench;
        // A closed panel then stays alive and undocked, and later steps can dock it again instead
        // of getting a new object.
        for (const QString& name : names)
            bench.P(name)->SetFreeOnClose(false);
        // Gives a number from 0 to Count - 1, so Count must be at least 1.
        auto pick = [&](int Count) { return int(random.bounded(quint32(Count))); };
        auto anyPanel = [&] { return bench.P(names[pick(int(names.size()))]); };
        auto anyZone = [&] {
            QList<TDockZone*> zones;
            DockAllZones(bench.Site->RootZone(), zones);
            return zones[pick(int(zones.size()))];
        };
        QString log;
        // A std::function, because the step calls itself for a bracket and a plain lambda cannot
        // name itself.
        std::function<void()> step = [&] {
            switch (pick(9)) {
            case 0:
            case 1: {
                TDockPanel* panel = anyPanel();
                TDockZone* zone = anyZone();
                // From -1, which appends, to 3, which is often past the end of the group, so
                // indices out of range are tried as well.
                const int index = pick(5) - 1;
                // The log is written before the call because docking may remove the target zone,
                // for instance when the panel was the last in its group. The pointer must not be
                // used afterwards.
                log += QStringLiteral("tab %1 %2 %3; ")
                           .arg(panel->Caption(), DescribeZoneTree(zone))
                           .arg(index);
                bench.Site->DockPanel(panel, zone, dsClient, index);
                break;
            }
            case 2:
            case 3: {
                TDockPanel* panel = anyPanel();
                TDockZone* zone = anyZone();
                // Draws one of the side values 1 to 4; docking as a tab is covered by the cases
                // above.
                const TDockSide side = TDockSide(1 + pick(4));
                log += QStringLiteral("side %1 %2 %3; ")
                           .arg(panel->Caption(), DescribeZoneTree(zone))
                           .arg(side);
                bench.Site->DockPanel(panel, zone, side);
                break;
            }
            case 4: {
                TDockPanel* panel = anyPanel();
                log += QStringLiteral("close %1; ").arg(panel->Caption());
                panel->ClosePanel();
                break;
            }
            case 5: {
                TDockPanel* panel = anyPanel();
                const bool hide = pick(2) == 0;
                log += QStringLiteral("%1 %2; ").arg(hide ? "hide" : "show", panel->Caption());
                hide ? panel->HidePanel() : panel->ShowPanel();
                break;
            }
            case 6: {
                TDockPanel* panel = anyPanel();
                log += QStringLiteral("activate %1; ").arg(panel->Caption());
                bench.Site->SetActivePanel(panel);
                break;
            }
            case 7: {
                TDockZone* zone = anyZone();
                QTabBar* bar = bench.Site->TabBar(zone);
                // The random zone need not be a group with a bar, and a bar with a single tab has
                // nothing to reorder. Such a step does nothing and still counts.
                if (!bar || bar->count() < 2)
                    break;
                // Both indices come from the bar and not from the tree, because inside a bracket
                // the two may differ.
                const int from = pick(bar->count());
                const int to = pick(bar->count());
                log +=
                    QStringLiteral("move %1 %2 %3; ").arg(DescribeZoneTree(zone)).arg(from).arg(to);
                bar->moveTab(from, to);
                break;
            }
            default: {
                log += QStringLiteral("[ ");
                bench.Site->BeginUpdate();
                // Brackets can nest, since each inner step has a 1 in 9 chance of opening another.
                // On average a bracket leads to a third of a further one, so the recursion dies
                // out quickly.
                for (int i = 0; i < 3; ++i)
                    step();
                bench.Site->EndUpdate();
                log += QStringLiteral("] ");
                break;
            }
            }
        };
        for (int n = 0; n < 150; ++n) {
            step();
            const QString error = CheckSite(*bench.Site);
            ASSERT_TRUE(error.isEmpty())
                << error.toStdString() << " in " << bench.Tree().toStdString() << " after "
                << log.toStdString();
            for (const QString& name : names) {
                TDockPanel* panel = bench.P(name);
                // Having a zone and being listed by the site must be the same thing for each
                // panel, closed ones included.
                ASSERT_EQ(panel->Zone() != nullptr, bench.Site->Panels().contains(panel));
                if (!panel->Zone()) {
                    ASSERT_FALSE(panel->isVisible()) << name.toStdString();
                }
            }
            // Every tenth step, 15 times per seed, the current tree is saved and read into an
            // empty bench that makes its panels on demand. The copy must match, hidden and
            // selected tabs included.
            if (n % 10 == 9) {
                const QByteArray xml = StreamerFor(bench).SaveZoneList(bench.Site->SpaceZone());
                TDockBench copy;
                StreamerFor(copy).LoadZoneList(xml, copy.Site->SpaceZone());
                ASSERT_EQ(copy.Tree(), bench.Tree()) << xml.constData();
            }
        }
        FlushDeletes();
    }
}

// ---- The document layout on top of the site

namespace {

// The "size" of each zone element, nested as the elements are.
struct TStoredSize {
    // Stays 0 for an element without a size, such as the root or a panel.
    int Size = 0;
    std::vector<TStoredSize> Children;
};

// The reader must stand on a start element. readNextStartElement returns false at the end of that
// element, and each call for a child consumes the child entirely, so the loop sees direct children
// and leaves the reader ready for the next sibling.
void ReadStoredSizes(QXmlStreamReader& Reader, TStoredSize& Node) {
    Node.Size = Reader.attributes().value(QLatin1String("size")).toInt();
    while (Reader.readNextStartElement()) {
        Node.Children.emplace_back();
        ReadStoredSizes(Reader, Node.Children.back());
    }
}

// Walks the live zones and the stored sizes side by side, matching children by position. A parent
// is sized before its children, so theirs are set within the room it finally has.
void ApplyStoredSizes(TDockZone* Zone, const TStoredSize& Node) {
    // The stored tree may be the larger one: in the test below the first column stores two panels
    // and just one of them is docked again, so a node can meet no zone.
    if (!Zone)
        return;
    // The parent's direction decides which measure was stored. The root has no parent and a
    // panel's parent is a group, so neither is resized and their stored 0 does no harm.
    if (Zone->Parent() && Zone->Parent()->Kind() == zkHorz)
        Zone->SetWidth(Node.Size);
    else if (Zone->Parent() && Zone->Parent()->Kind() == zkVert)
        Zone->SetHeight(Node.Size);
    for (size_t i = 0; i < Node.Children.size(); ++i)
        ApplyStoredSizes(Zone->Child(int(i)), Node.Children[i]);
}

} // namespace

TEST(DockDocumentLayout, ADocumentMissingFromTheListEndsInTheSecondZoneAndSizesHold) {
    // Saved: two columns, the first 300 pixels wide; "t" is not a document and has no id.
    TDockBench saved;
    for (const char* step : {"tab a", "tab t", "tab b", "right b *", "activate a"})
        saved.Run(QLatin1String(step));
    for (const char* name : {"a", "b"})
        saved.P(QLatin1String(name))->SetClientKind(dkDocument);
    Settle();
    saved.Site->RootZone()->Child(0)->SetWidth(300);
    Settle();
    TDockZoneStreamer writer;
    // Panels that are not documents get an empty id, so t is written as a nameless element and is
    // not looked for on loading.
    writer.PanelId = [](TDockPanel* Panel) {
        return Panel->ClientKind() == dkDocument ? Panel->Caption() : QString();
    };
    const QByteArray xml = writer.SaveZoneList(saved.Site->SpaceZone());
    EXPECT_FALSE(xml.contains("id=\"t\"")) << xml.constData();

    // Reopened with a third document the list does not know.
    TDockBench opened;
    for (const char* name : {"a", "b", "c"}) {
        opened.Run(QStringLiteral("tab ") + QLatin1String(name));
        opened.P(QLatin1String(name))->SetClientKind(dkDocument);
    }
    // The documents still waiting for a place. The list is taken before loading, and each panel
    // that the reader hands out is struck off, so what remains afterwards is what the saved list
    // did not know.
    QList<TDockPanel*> pending;
    for (TDockPanel* panel : opened.Site->Panels())
        if (panel->ClientKind() == dkDocument)
            pending << panel;
    TDockZoneStreamer reader;
    reader.PanelForId = [&](const QString& Id) -> TDockPanel* {
        for (TDockPanel* panel : std::as_const(pending))
            if (panel->Caption() == Id) {
                // Removing an entry while looping over the list works because the function returns
                // at once and does not use the iterator again.
                pending.removeOne(panel);
                return panel;
            }
        return nullptr;
    };
    TDockZone* space = opened.Site->SpaceZone();
    reader.LoadZoneList(xml, space);
    // Loading has kept c in view in the first group; this moves it to the second column. With a
    // single group the children would be panels and not columns, but the saved layout here gives
    // two columns.
    if (space->ChildCount() > 1)
        for (TDockPanel* panel : std::as_const(pending))
            opened.Site->DockPanel(panel, space->Child(1), dsClient);
    QXmlStreamReader sizes(xml);
    sizes.readNextStartElement(); // zonelist
    sizes.readNextStartElement(); // the saved zone
    TStoredSize stored;
    // A second pass over the same text, this time for the sizes alone. They are applied last,
    // after c has been docked, so that the docking cannot disturb them.
    ReadStoredSizes(sizes, stored);
    ApplyStoredSizes(space, stored);
    Settle();

    EXPECT_EQ(opened.Tree(), QStringLiteral("HORZ(TABS[a],TABS[b,*c])"));
    // The first column is back at its saved 300 pixels although its group lost t and the other
    // gained c.
    EXPECT_NEAR(space->Child(0)->Width(), 300, 2);
    EXPECT_TRUE(CheckSite(*opened.Site).isEmpty()) << CheckSite(*opened.Site).toStdString();
}
