// The dock panels, the zone tree and the site's operations on it. The widgets that show the tree
// are docksitewidgets.cpp's, the zone list dockzonestreamer.cpp's.
#include "platform/docksite.h"
#include "platform/docksite_p.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The share a child of a split has when nothing better is known.
double DockEvenShare(int Count) {
    // A count of 0 gives 1.0 rather than a division by zero; three children give 1/3 each.
    return Count > 0 ? 1.0 / Count : 1.0;
}

// Hands ownership to the caller, who may drop the result to delete the zone. Later siblings move
// down one index, and the zone's FParent still names the old parent until the caller sets it.
// Index isn't checked, so it must be a valid one.
std::unique_ptr<TDockZone> DockTakeChild(std::vector<std::unique_ptr<TDockZone>>& Children,
                                         int Index) {
    std::unique_ptr<TDockZone> zone = std::move(Children[size_t(Index)]);
    Children.erase(Children.begin() + Index);
    return zone;
}

// Appends depth first, so the text follows the tree's order. "~" marks a hidden panel and "*" the
// selected tab, the latter only in groups of two or more: HORZ(TABS[*A,~B],TABS[C]) is a split
// whose first group shows A and hides B.
void DockDescribe(const TDockZone* Zone, QString& Out) {
    switch (Zone->Kind()) {
    case zkPanel: {
        if (!Zone->Visible())
            Out += QLatin1Char('~');
        Out += Zone->Panel() ? Zone->Panel()->Caption() : QStringLiteral("?");
        return;
    }
    case zkTabs: {
        Out += QStringLiteral("TABS[");
        for (int i = 0; i < Zone->ChildCount(); ++i) {
            if (i > 0)
                Out += QLatin1Char(',');
            if (Zone->ChildCount() > 1 && i == Zone->ActiveTab())
                Out += QLatin1Char('*');
            DockDescribe(Zone->Child(i), Out);
        }
        Out += QLatin1Char(']');
        return;
    }
    case zkHorz:
    case zkVert: {
        Out += Zone->Kind() == zkHorz ? QStringLiteral("HORZ(") : QStringLiteral("VERT(");
        for (int i = 0; i < Zone->ChildCount(); ++i) {
            if (i > 0)
                Out += QLatin1Char(',');
            DockDescribe(Zone->Child(i), Out);
        }
        Out += QLatin1Char(')');
        return;
    }
    }
}

} // namespace

QString DescribeZoneTree(const TDockZone* Zone) {
    QString out;
    if (Zone)
        DockDescribe(Zone, out);
    return out;
}

// ---- TDockPanel

TDockPanel::TDockPanel(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// PanelDestroyed takes the zone that points at this panel out of the tree. A site that is
// destroyed first clears FSite, so the call is never made on a dead site.
TDockPanel::~TDockPanel() {
    if (FSite)
        FSite->PanelDestroyed(this);
    FSite = nullptr;
}

void TDockPanel::SetCaption(const QString& Value) {
    if (FCaption == Value)
        return;
    FCaption = Value;
    if (FSite)
        FSite->PanelChanged(this);
}

void TDockPanel::SetHint(const QString& Value) {
    if (FHint == Value)
        return;
    FHint = Value;
    if (FSite)
        FSite->PanelChanged(this);
}

void TDockPanel::SetCloseButton(bool Value) {
    if (FCloseButton == Value)
        return;
    FCloseButton = Value;
    if (FSite)
        FSite->PanelChanged(this);
}

// The previous client only leaves the layout: it isn't deleted and stays a child of this panel
// until someone reparents it. The focus proxy makes a setFocus on the panel land in the client.
void TDockPanel::SetClient(QWidget* W) {
    if (FClient == W)
        return;
    if (FClient)
        layout()->removeWidget(FClient);
    FClient = W;
    setFocusProxy(W);
    if (W) {
        layout()->addWidget(W);
        W->show();
    }
}

// True also for a panel behind another tab: it tells whether the panel is marked hidden, not
// whether it can be seen on the screen.
bool TDockPanel::PanelVisible() const {
    return FZone && !FZone->FHidden;
}

bool TDockPanel::IsSelectedTab() const {
    return FZone && FZone->Parent() && FZone->Parent()->ActiveTab() == FZone->Index();
}

void TDockPanel::ShowPanel() {
    if (!FSite || !FZone)
        return;
    // Read before the flag is cleared, because only a panel that was hidden goes through Changed
    // and so reaches OnLayoutChanged. For one already shown, this is just a change of tab.
    const bool wasHidden = FZone->FHidden;
    FZone->FHidden = false;
    FSite->SelectTab(FZone->Parent(), FZone->Index());
    if (wasHidden)
        FSite->Changed(true);
}

// The zone stays in its group with FHidden set, so ShowPanel brings the panel back at the same tab
// position. UndockPanel, in contrast, removes the zone.
void TDockPanel::HidePanel() {
    if (!FSite || !FZone || FZone->FHidden)
        return;
    FZone->FHidden = true;
    TDockZone* group = FZone->Parent();
    if (group->FActiveTab == FZone->Index()) {
        // Another visible tab takes over: the one after, else the one before.
        const int at = FZone->Index();
        // The "next < 0" test ends each search at its first hit. With A, *B, ~C, D, hiding B
        // selects D; if no other tab is visible, FActiveTab stays on the hidden one.
        int next = -1;
        for (int i = at + 1; i < group->ChildCount() && next < 0; ++i)
            if (!group->Child(i)->FHidden)
                next = i;
        for (int i = at - 1; i >= 0 && next < 0; --i)
            if (!group->Child(i)->FHidden)
                next = i;
        if (next >= 0)
            group->FActiveTab = next;
    }
    if (FSite->FActivePanel == this)
        FSite->FActivePanel = nullptr;
    // Inside the bracket Changed only sets the pending flags, and EndUpdate then does the work
    // once, or leaves it to an outer update that is still open.
    FSite->BeginUpdate();
    FSite->FLayoutPending = true;
    FSite->Changed(true);
    FSite->EndUpdate();
}

// True when the panel was closed or freed by a handler, false when OnCloseQuery refused or a close
// is already under way. FClosing stops a handler that calls ClosePanel again from starting a
// second round.
bool TDockPanel::ClosePanel() {
    if (FClosing)
        return false;
    // Becomes null when a handler deletes the panel. After each handler it must be tested before
    // any member is touched, FClosing included.
    QPointer<TDockPanel> self(this);
    FClosing = true;
    bool canClose = true;
    // Copies: a handler may free the panel, and with it the handlers themselves.
    if (auto query = OnCloseQuery)
        query(this, canClose);
    if (!self)
        return true;
    if (!canClose) {
        FClosing = false;
        return false;
    }
    if (auto close = OnClose)
        close(this);
    if (!self)
        return true;
    // OnClose may have undocked the panel itself; FZone is then null though FSite remains, and
    // hiding is all that is left to do.
    if (FSite && FZone) {
        TDockSite* site = FSite;
        // Has to be read before UndockPanel, which clears FActivePanel on its way through
        // DetachPanel.
        const bool wasActive = site->FActivePanel == this;
        // The tab in a closed active tab's place is the active one, also when the keyboard was
        // elsewhere as it closed (a question about the close had it): it enters as a click on
        // it would make it.
        if (TDockPanel* next = site->UndockPanel(this); wasActive && next)
            site->SetActivePanel(next);
    } else {
        hide();
    }
    FClosing = false;
    // Deletion waits for the event loop, since callers further up the stack, such as the handler
    // of a close button, may still be using the panel.
    if (FFreeOnClose)
        deleteLater();
    return true;
}

// Receives the presses that no child widget accepted. A click that gives a child the focus
// activates the panel through TDockSite::FocusChanged instead.
void TDockPanel::mousePressEvent(QMouseEvent* Event) {
    if (FSite && FZone)
        FSite->SetActivePanel(this);
    QWidget::mousePressEvent(Event);
}

// ---- TDockZone

TDockZone* TDockZone::Child(int I) const {
    // Null for an index out of range, which callers rely on: an empty group has an FActiveTab of
    // -1 and may be asked for that child.
    if (I < 0 || I >= ChildCount())
        return nullptr;
    return FChildren[size_t(I)].get();
}

// Searched for on each call and not stored, so it is right after any insertion or removal. The
// root, having no parent, gives -1.
int TDockZone::Index() const {
    if (!FParent)
        return -1;
    for (int i = 0; i < FParent->ChildCount(); ++i)
        if (FParent->FChildren[size_t(i)].get() == this)
            return i;
    return -1;
}

// The value is kept in the zone in any case, but ZoneSizeSet turns it into a share only when the
// parent split runs horizontally. SetHeight is its counterpart for vertical splits.
void TDockZone::SetWidth(int Value) {
    FWidth = std::clamp(Value, 0, TDockZoneStreamer::MaxSize);
    if (FSite)
        FSite->ZoneSizeSet(this, true);
}

void TDockZone::SetHeight(int Value) {
    FHeight = std::clamp(Value, 0, TDockZoneStreamer::MaxSize);
    if (FSite)
        FSite->ZoneSizeSet(this, false);
}

// A group or split is visible as soon as one panel below it is; an empty one is not.
bool TDockZone::Visible() const {
    if (FKind == zkPanel)
        return !FHidden;
    for (const auto& child : FChildren)
        if (child->Visible())
            return true;
    return false;
}

// ---- TDockSite: the tree

TDockSite::TDockSite(QWidget* Parent) : QWidget(Parent) {
    // The tree is never without a root: an empty site has a tab group with no children, which
    // Normalise also goes back to when the last panel leaves.
    FRoot = NewZone(zkTabs);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    FIndicator = new TDockDropIndicator(this);
    FIndicator->hide();
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                               [this](QWidget*, QWidget* Now) { FocusChanged(Now); });
    UpdateLayout();
}

TDockSite::~TDockSite() {
    // The widgets below go after this body: nothing of theirs may call back into the site.
    disconnect(FFocusConnection);
    // Panels and zone widgets keep plain pointers back to the site, and child widgets are deleted
    // by the QWidget base after the tree is gone. Panels that have since moved to another site are
    // left alone.
    for (const QPointer<TDockPanel>& panel : std::as_const(FKnownPanels))
        if (panel && panel->FSite == this) {
            panel->FSite = nullptr;
            panel->FZone = nullptr;
        }
    for (const QPointer<QWidget>& w : std::as_const(FZoneWidgets)) {
        if (auto* group = dynamic_cast<TDockTabGroup*>(w.data())) {
            group->FSite = nullptr;
            group->FBar->FSite = nullptr;
        } else if (auto* splitter = dynamic_cast<TDockSplitter*>(w.data())) {
            splitter->FSite = nullptr;
        }
    }
}

// The new zone has no place in the tree yet; whoever inserts it sets FParent and, inside a split,
// FDSize.
std::unique_ptr<TDockZone> TDockSite::NewZone(TDockZoneKind Kind) {
    return std::unique_ptr<TDockZone>(new TDockZone(this, Kind));
}

QList<TDockPanel*> TDockSite::Panels() const {
    QList<TDockPanel*> out;
    // Depth first, so the list has the order of the tree. Hidden panels are in it, undocked ones
    // aren't, as they have no zone.
    std::function<void(const TDockZone*)> walk = [&](const TDockZone* Zone) {
        if (Zone->FKind == zkPanel && Zone->FPanel)
            out.append(Zone->FPanel);
        for (const auto& child : Zone->FChildren)
            walk(child.get());
    };
    walk(FRoot.get());
    return out;
}

// From a panel it goes up to the group, from a split down through the first children: for
// HORZ(VERT(A,B),C), each letter a group, the result is A. Null when a split on the way has no
// children.
TDockZone* TDockSite::FirstTabGroup(TDockZone* Zone) const {
    while (Zone && Zone->FKind != zkTabs)
        Zone = Zone->FKind == zkPanel ? Zone->FParent : Zone->Child(0);
    return Zone;
}

// Calls nest; each needs its EndUpdate on every way out, early returns included, or layout and
// notification stay held back.
void TDockSite::BeginUpdate() {
    ++FUpdateCount;
}

void TDockSite::EndUpdate() {
    // Only the outermost call goes on, and a surplus one is ignored rather than taking the count
    // below zero.
    if (FUpdateCount <= 0 || --FUpdateCount > 0)
        return;
    // The layout comes first, so that OnLayoutChanged finds the widgets matching the tree.
    if (FLayoutPending)
        UpdateLayout();
    if (FChangePending) {
        // Cleared before the call, so that a change the handler makes is reported in its turn
        // instead of being lost.
        FChangePending = false;
        if (OnLayoutChanged)
            OnLayoutChanged();
    }
}

// Outside an update it opens one of its own and lets EndUpdate do the work at once. Layout is
// false when the widgets are already right and only the notification is due.
void TDockSite::Changed(bool Layout) {
    if (Layout)
        FLayoutPending = true;
    FChangePending = true;
    if (FUpdateCount == 0) {
        ++FUpdateCount;
        EndUpdate();
    }
}

// Takes the panel's zone out of its group; the tree is left to be normalised.
void TDockSite::DetachPanel(TDockPanel* Panel) {
    TDockZone* zone = Panel->FZone;
    if (FActivePanel == Panel)
        FActivePanel = nullptr;
    if (!zone)
        return;
    Panel->FZone = nullptr;
    TDockZone* group = zone->FParent;
    if (!group)
        return;
    // Index and selection are taken while the zone is still in the group; the next step deletes
    // it, as the returned pointer is dropped.
    const int at = zone->Index();
    const bool wasActive = group->FActiveTab == at;
    DockTakeChild(group->FChildren, at);
    const int count = group->ChildCount();
    // The selected tab moved down by one: with A, B, *C, taking A out turns index 2 into 1, still
    // C.
    if (group->FActiveTab > at) {
        --group->FActiveTab;
    } else if (wasActive) {
        // The tab after the closed one, else the one before it; visible ones first.
        int next = -1;
        // After the removal, "at" is already the tab that followed. With A, *B, C, taking B out
        // leaves C at index 1. If all that remain are hidden the nearest index is used, and an
        // emptied group gets -1.
        for (int i = at; i < count && next < 0; ++i)
            if (!group->Child(i)->FHidden)
                next = i;
        for (int i = at - 1; i >= 0 && next < 0; --i)
            if (!group->Child(i)->FHidden)
                next = i;
        group->FActiveTab = next >= 0 ? next : std::min(at, count - 1);
    }
}

// Being a child of the site keeps the panel from being deleted along with the group widget it was
// shown in.
void TDockSite::ParkPanel(TDockPanel* Panel) {
    if (Panel->parentWidget() != this)
        Panel->setParent(this);
    Panel->hide();
}

// The panel must have been detached before, as its FZone is overwritten here. An Index below 0 or
// past the end means the end.
void TDockSite::InsertTab(TDockZone* Group, TDockPanel* Panel, int Index, bool Select) {
    std::unique_ptr<TDockZone> zone = NewZone(zkPanel);
    zone->FPanel = Panel;
    zone->FParent = Group;
    Panel->FZone = zone.get();
    Panel->FSite = this;
    // The list outlasts undocking; the destructor uses it to reach panels that no longer have a
    // zone but still point to this site.
    if (!FKnownPanels.contains(Panel))
        FKnownPanels.append(Panel);
    const int count = Group->ChildCount();
    if (Index < 0 || Index > count)
        Index = count;
    Group->FChildren.insert(Group->FChildren.begin() + Index, std::move(zone));
    // Keeps the same panel selected: with tab 1 selected, an insertion at 0 makes that tab 2. The
    // first tab of an empty group is selected even without Select.
    if (Group->FActiveTab >= Index)
        ++Group->FActiveTab;
    if (Select || Group->FActiveTab < 0)
        Group->FActiveTab = Index;
}

void TDockSite::DockPanel(TDockPanel* Panel, TDockZone* Zone, TDockSide Side, int Index) {
    if (!Panel)
        return;
    if (!Zone)
        Zone = SpaceZone();
    // The zone decides which site does the docking, so the call goes on to the owner of the
    // target.
    if (Zone->FSite != this) {
        Zone->FSite->DockPanel(Panel, Zone, Side, Index);
        return;
    }
    // Leaves the other site through its own UndockPanel, so that it tidies its tree and lays
    // itself out; InsertTab would only overwrite the panel's FZone.
    if (Panel->FSite && Panel->FSite != this && Panel->FZone)
        Panel->FSite->UndockPanel(Panel);
    if (Zone->FKind == zkPanel)
        Zone = Zone->FParent; // relative to a panel (itself included): its group
    // A move keeps the active panel active: it enters nothing anew.
    const bool wasActive = FActivePanel == Panel;

    BeginUpdate();
    if (Side == dsClient) {
        TDockZone* group = FirstTabGroup(Zone);
        if (Panel->FZone && Panel->FZone->FParent == group) {
            // A move inside the group: Index is where it ends up.
            const int from = Panel->FZone->Index();
            // The count still includes the panel, so the last position is ChildCount() - 1. With
            // A, B, C, moving A to 2 first leaves B, C and then gives B, C, A.
            int to = Index < 0 || Index >= group->ChildCount() ? group->ChildCount() - 1 : Index;
            std::unique_ptr<TDockZone> zone = DockTakeChild(group->FChildren, from);
            group->FChildren.insert(group->FChildren.begin() + to, std::move(zone));
            group->FChildren[size_t(to)]->FHidden = false;
            group->FActiveTab = to;
        } else {
            DetachPanel(Panel);
            InsertTab(group, Panel, Index, true);
        }
    } else {
        const bool horizontal = Side == dsLeft || Side == dsRight;
        const bool before = Side == dsLeft || Side == dsTop;
        const TDockZoneKind kind = horizontal ? zkHorz : zkVert;
        TDockZone* target = Zone;
        if (Panel->FZone && Panel->FZone->FParent == target && target->ChildCount() == 1) {
            // Beside its own group of one: the tree stays as it is.
            EndUpdate();
            return;
        }
        // The old group may now be empty, but it stays in the tree until Normalise, so target and
        // its parent remain valid below.
        DetachPanel(Panel);
        std::unique_ptr<TDockZone> group = NewZone(zkTabs);
        InsertTab(group.get(), Panel, -1, true);
        TDockZone* added = group.get();
        const int targetLength = horizontal ? target->FWidth : target->FHeight;
        if (target->FKind == kind) {
            // At the edge of a split that already runs this way: an even share.
            const int count = target->ChildCount();
            // Two children of 0.5 each shrink to 1/3 and the new group gets 1/3, so the total
            // stays 1.
            const double scale = double(count) / (count + 1);
            for (auto& child : target->FChildren)
                child->FDSize *= scale;
            group->FDSize = DockEvenShare(count + 1);
            group->FParent = target;
            target->FChildren.insert(before ? target->FChildren.begin() : target->FChildren.end(),
                                     std::move(group));
            (horizontal ? added->FWidth : added->FHeight) = targetLength / (count + 1);
        } else if (target->FParent && target->FParent->FKind == kind) {
            // Beside it in the split around it: the two halve its share.
            TDockZone* parent = target->FParent;
            const int at = target->Index();
            // A target with 0.4 of the parent becomes 0.2 and 0.2; the shares of the other
            // siblings don't change.
            target->FDSize /= 2;
            group->FDSize = target->FDSize;
            (horizontal ? target->FWidth : target->FHeight) = targetLength / 2;
            (horizontal ? group->FWidth : group->FHeight) = targetLength / 2;
            group->FParent = parent;
            parent->FChildren.insert(parent->FChildren.begin() + (before ? at : at + 1),
                                     std::move(group));
        } else {
            // Wrapped in a new split together with the new group.
            std::unique_ptr<TDockZone> moved;
            TDockZone* split = nullptr;
            if (target == FRoot.get()) {
                // The root stays the root: its content moves one level down.
                moved = NewZone(target->FKind);
                moved->FChildren = std::move(target->FChildren);
                target->FChildren.clear();
                // The children were moved in bulk and still name the root as parent; the widget
                // below is handed to the moved zone in the same way.
                for (auto& child : moved->FChildren)
                    child->FParent = moved.get();
                moved->FActiveTab = target->FActiveTab;
                moved->FWidget = target->FWidget;
                TDockZone::Retarget(moved->FWidget, target, moved.get());
                moved->FWidth = target->FWidth;
                moved->FHeight = target->FHeight;
                target->FWidget = nullptr;
                target->FKind = kind;
                target->FActiveTab = -1;
                split = target;
            } else {
                TDockZone* parent = target->FParent;
                const int at = target->Index();
                moved = DockTakeChild(parent->FChildren, at);
                std::unique_ptr<TDockZone> wrapper = NewZone(kind);
                // The wrapper takes over the target's place and share in the parent, so the
                // siblings keep their sizes; a target of 0.3 becomes a split of 0.3 whose two
                // halves have 0.5 each.
                wrapper->FDSize = moved->FDSize;
                wrapper->FWidth = moved->FWidth;
                wrapper->FHeight = moved->FHeight;
                wrapper->FParent = parent;
                split = wrapper.get();
                parent->FChildren.insert(parent->FChildren.begin() + at, std::move(wrapper));
            }
            moved->FDSize = 0.5;
            group->FDSize = 0.5;
            (horizontal ? moved->FWidth : moved->FHeight) = targetLength / 2;
            (horizontal ? group->FWidth : group->FHeight) = targetLength / 2;
            (horizontal ? group->FHeight : group->FWidth) =
                horizontal ? target->FHeight : target->FWidth;
            moved->FParent = split;
            group->FParent = split;
            split->FChildren.push_back(std::move(moved));
            split->FChildren.insert(before ? split->FChildren.begin() : split->FChildren.end(),
                                    std::move(group));
        }
    }
    // Drops the group the panel came from if it is empty and joins splits that now run the same
    // way, which may delete zones used above.
    Normalise();
    // DetachPanel cleared it. The field is set directly because SetActivePanel would see a change
    // and call OnEnter.
    if (wasActive && Panel->FZone)
        FActivePanel = Panel;
    Changed(true);
    EndUpdate();
}

// Leaves the panel as a hidden child of the site, with FSite kept and FZone null. Returns the tab
// selected in its place, or null when there is none or it has gone meanwhile.
TDockPanel* TDockSite::UndockPanel(TDockPanel* Panel) {
    if (!Panel || Panel->FSite != this || !Panel->FZone)
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Has to be found out before the panel is hidden, because hiding moves the focus away.
    const bool hadFocus = focus && (focus == Panel || Panel->isAncestorOf(focus));
    TDockZone* group = Panel->FZone->FParent;
    QPointer<TDockPanel> next;
    {
        // Hiding the panel passes the focus on along the window's chain, to any panel: that is
        // not where it belongs, so nothing enters on the way.
        QScopedValueRollback<bool> hold(FHoldFocus, true);
        BeginUpdate();
        DetachPanel(Panel);
        // Picked before Normalise, which may delete the group. It is a guarded pointer because
        // OnLayoutChanged, called from EndUpdate, may free or undock that panel; hence the tests
        // further down.
        if (TDockZone* selected = group->Child(group->FActiveTab))
            next = selected->FPanel;
        ParkPanel(Panel);
        Normalise();
        Changed(true);
        EndUpdate();
    }
    // The focus goes to the tab now selected in the panel's place.
    if (hadFocus && next && next->FZone && next->FSite == this && next->isVisible())
        next->setFocus(Qt::OtherFocusReason);
    // Focus changes were ignored during the hold, so the place where the focus ended up is looked
    // at once by hand.
    FocusChanged(QApplication::focusWidget());
    return next && next->FZone && next->FSite == this ? next.data() : nullptr;
}

void TDockSite::PanelDestroyed(TDockPanel* Panel) {
    if (FActivePanel == Panel)
        FActivePanel = nullptr;
    if (FDragged == Panel)
        EndTabDrag(QPoint(), false);
    // An undocked panel has no zone, so the tree needs no change. Otherwise the steps are those of
    // UndockPanel without parking, as the widget is already being destroyed.
    if (!Panel->FZone)
        return;
    BeginUpdate();
    DetachPanel(Panel);
    Normalise();
    Changed(true);
    EndUpdate();
}

void TDockSite::PanelChanged(TDockPanel* Panel) {
    if (Panel->FZone)
        UpdateLayout();
}

// Null leaves no panel active. A panel of another site or without a zone is ignored; a hidden one
// is shown and its tab selected.
void TDockSite::SetActivePanel(TDockPanel* Panel) {
    if (Panel && (Panel->FSite != this || !Panel->FZone))
        return;
    const bool changed = FActivePanel != Panel;
    FActivePanel = Panel;
    if (Panel) {
        TDockZone* group = Panel->FZone->FParent;
        const int at = Panel->FZone->Index();
        const bool wasHidden = Panel->FZone->FHidden;
        Panel->FZone->FHidden = false;
        if (group->FActiveTab != at || wasHidden)
            SelectTab(group, at);
    }
    MarkActiveGroup();
    // Comes last, when tree, tabs and marks agree, as the handler may itself dock, close or
    // activate panels. Activating the active panel again doesn't call it.
    if (changed && Panel && Panel->OnEnter)
        Panel->OnEnter(Panel);
}

// Changes which tab is shown, not FActivePanel. An index of -1, as Index() gives for a zone
// without a parent, is ignored.
void TDockSite::SelectTab(TDockZone* Group, int Index) {
    if (!Group || Group->FKind != zkTabs || Index < 0 || Index >= Group->ChildCount())
        return;
    Group->FActiveTab = Index;
    UpdateLayout();
}

// Children without a panel go, splits of one child give way to it, a split inside a split of
// the same direction hands its children up, and the shares of every split add up to 1.
void TDockSite::NormaliseZone(TDockZone* Zone) {
    if (Zone->FKind == zkTabs) {
        auto& children = Zone->FChildren;
        // Runs backwards so that an erasure doesn't shift the children still to be checked. If the
        // selected first tab goes, FActiveTab drops to -1 and is set to 0 below.
        for (int i = int(children.size()) - 1; i >= 0; --i)
            if (children[size_t(i)]->FKind != zkPanel || !children[size_t(i)]->FPanel) {
                DockTakeChild(children, i);
                if (Zone->FActiveTab >= i)
                    --Zone->FActiveTab;
            }
        const int count = Zone->ChildCount();
        if (count == 0)
            Zone->FActiveTab = -1;
        else if (Zone->FActiveTab < 0 || Zone->FActiveTab >= count)
            Zone->FActiveTab = 0;
        return;
    }
    if (Zone->FKind == zkPanel)
        return;
    std::vector<std::unique_ptr<TDockZone>> kept;
    for (auto& child : Zone->FChildren) {
        std::unique_ptr<TDockZone> c = std::move(child);
        // Children are put in order first, so their final shape is what gets judged here. In
        // HORZ(VERT(HORZ(A,B))) the middle split gives way to the inner one, which is then merged
        // into the outer.
        NormaliseZone(c.get());
        while ((c->FKind == zkHorz || c->FKind == zkVert) && c->ChildCount() == 1) {
            std::unique_ptr<TDockZone> only = DockTakeChild(c->FChildren, 0);
            // The child's own share counted only within the split that goes; the place in this
            // zone has that split's share.
            only->FDSize = c->FDSize;
            c = std::move(only);
        }
        // Must come before the test for no children: a panel zone has none either and would be
        // dropped.
        if (c->FKind == zkPanel) {
            // A panel straight in a split gets a group of its own.
            std::unique_ptr<TDockZone> group = NewZone(zkTabs);
            group->FDSize = c->FDSize;
            c->FParent = group.get();
            group->FChildren.push_back(std::move(c));
            group->FActiveTab = 0;
            c = std::move(group);
        }
        if (c->ChildCount() == 0)
            continue;
        if (c->FKind == Zone->FKind) {
            double total = 0;
            for (auto& g : c->FChildren)
                total += g->FDSize > 0 && std::isfinite(g->FDSize) ? g->FDSize : 0;
            for (auto& g : c->FChildren) {
                // Shares are scaled into the space the inner split had: children of 0.25 and 0.75
                // in a split of 0.5 become 0.125 and 0.375. A share that is zero, negative or not
                // finite is replaced by an even one.
                const double share = g->FDSize > 0 && std::isfinite(g->FDSize) && total > 0
                                         ? g->FDSize / total
                                         : DockEvenShare(c->ChildCount());
                g->FDSize = share * c->FDSize;
                g->FParent = Zone;
                kept.push_back(std::move(g));
            }
            continue;
        }
        c->FParent = Zone;
        kept.push_back(std::move(c));
    }
    Zone->FChildren = std::move(kept);
    FixShares(Zone);
}

void TDockSite::Normalise() {
    TDockZone* root = FRoot.get();
    NormaliseZone(root);
    // The root object is changed in place and never replaced, so pointers to it, such as its
    // children's FParent, stay valid.
    if (root->FKind == zkPanel) {
        root->FKind = zkTabs;
        root->FPanel = nullptr;
    }
    if ((root->FKind == zkHorz || root->FKind == zkVert) && root->ChildCount() <= 1) {
        if (root->ChildCount() == 0) {
            root->FKind = zkTabs;
            root->FActiveTab = -1;
        } else {
            // The root takes its only child's place and keeps that child's widget.
            std::unique_ptr<TDockZone> only = DockTakeChild(root->FChildren, 0);
            root->FKind = only->FKind;
            root->FChildren = std::move(only->FChildren);
            for (auto& child : root->FChildren)
                child->FParent = root;
            root->FActiveTab = only->FActiveTab;
            TDockZone::Retarget(root->FWidget, root, nullptr);
            root->FWidget = only->FWidget;
            TDockZone::Retarget(root->FWidget, only.get(), root);
        }
    }
    root->FDSize = 1.0;
}

void TDockSite::FixShares(TDockZone* Split) {
    auto& children = Split->FChildren;
    const int count = int(children.size());
    double total = 0;
    for (auto& child : children) {
        // Written as a negation so that NaN is caught too. Shares of 2 and 1 end as 2/3 and 1/3.
        if (!(child->FDSize > 0) || !std::isfinite(child->FDSize))
            child->FDSize = DockEvenShare(count);
        total += child->FDSize;
    }
    // Shares that add up already stay as they are, so that a list read and written again is
    // the same list.
    if (std::abs(total - 1.0) > 1e-12)
        for (auto& child : children)
            child->FDSize /= total;
}

void TDockSite::ZoneSizeSet(TDockZone* Zone, bool Horizontal) {
    TDockZone* parent = Zone->FParent;
    // A size counts only along the split's direction; a height set inside a horizontal split
    // changes no share.
    if (!parent || parent->FKind != (Horizontal ? zkHorz : zkVert))
        return;
    Zone->FSizeSet = true;
    auto length = [Horizontal](const TDockZone* Z) { return Horizontal ? Z->FWidth : Z->FHeight; };
    const int count = parent->ChildCount();
    auto* splitter = dynamic_cast<TDockSplitter*>(parent->FWidget.data());
    // The handles between the children take room that can't be shared out: three children have
    // two. Without a splitter widget yet, 5 pixels each are assumed.
    const int handles = (count - 1) * (splitter ? splitter->handleWidth() : 5);
    double room = length(parent) - handles;
    double setTotal = 0;
    double lengths = 0;
    bool allSet = true;
    for (auto& child : parent->FChildren) {
        lengths += length(child.get());
        if (child->FSizeSet)
            setTotal += length(child.get());
        else
            allSet = false;
    }
    if (allSet || room <= 0) {
        // Proportions: sizes read from a layout made for another window size still fit.
        if (lengths <= 0)
            return;
        // Divided by the sum of the lengths, not by the room: 200 and 600 give 0.25 and 0.75
        // whatever the splitter's width is.
        for (auto& child : parent->FChildren)
            child->FDSize = length(child.get()) / lengths;
    } else {
        // The sizes set are kept exactly; the others share the rest as they did.
        const double scale = setTotal / room > 0.9 ? 0.9 * room / setTotal : 1.0;
        double rest = 1.0;
        double others = 0;
        for (auto& child : parent->FChildren)
            if (child->FSizeSet)
                rest -= length(child.get()) * scale / room;
            else
                others += child->FDSize;
        for (auto& child : parent->FChildren)
            child->FDSize = child->FSizeSet ? length(child.get()) * scale / room
                            : others > 0    ? child->FDSize / others * rest
                                            : 0;
    }
    FixShares(parent);
    // Several sizes set in a row are applied together, once, from the event loop. The FSizeSet
    // marks last until then, so each call takes the earlier ones into account.
    if (!FSharesPending) {
        FSharesPending = true;
        QMetaObject::invokeMethod(
            this, [this] { ApplyPendingShares(); }, Qt::QueuedConnection);
    }
}

void TDockSite::ApplyPendingShares() {
    FSharesPending = false;
    // The marks go even if the shares can't be applied now; they are already in FDSize, and the
    // pending layout picks them up.
    ClearSizeSet(FRoot.get());
    if (FUpdateCount == 0 && !FBuilding)
        ApplyAllShares(FRoot.get());
    else
        FLayoutPending = true;
}

void TDockSite::ClearSizeSet(TDockZone* Zone) {
    Zone->FSizeSet = false;
    for (auto& child : Zone->FChildren)
        ClearSizeSet(child.get());
}

void TDockSite::EqualiseChildren(TDockZone* Zone) {
    if (!Zone || Zone->FSite != this || (Zone->FKind != zkHorz && Zone->FKind != zkVert))
        return;
    const int count = Zone->ChildCount();
    const bool horizontal = Zone->FKind == zkHorz;
    auto* splitter = dynamic_cast<TDockSplitter*>(Zone->FWidget.data());
    // For a width of 1000, three children and handles of 5, the room is 990 and each child gets
    // 330. A remainder of the whole-number division is dropped; the shares themselves are exact.
    const int room = (horizontal ? Zone->FWidth : Zone->FHeight) -
                     (count - 1) * (splitter ? splitter->handleWidth() : 5);
    for (auto& child : Zone->FChildren) {
        child->FDSize = DockEvenShare(count);
        (horizontal ? child->FWidth : child->FHeight) = std::max(room, 0) / std::max(count, 1);
    }
    if (FUpdateCount == 0)
        ApplyShares(Zone);
    else
        FLayoutPending = true;
    // No layout is asked for: the shares were applied just above, or the layout was already marked
    // as pending.
    Changed(false);
}

void TDockSite::FocusChanged(QWidget* Now) {
    // Panels moved between stacks pass the focus around; only where it ends up counts.
    if (FBuilding || FHoldFocus)
        return;
    // Goes up from the focused widget to the nearest docked panel of this site, passing over
    // panels of a site nested inside it. Focus elsewhere, or none at all, leaves the active panel
    // as it is.
    for (QWidget* w = Now; w; w = w->parentWidget()) {
        if (w == this)
            return;
        auto* panel = dynamic_cast<TDockPanel*>(w);
        if (panel && panel->FSite == this && panel->FZone) {
            SetActivePanel(panel);
            return;
        }
    }
}
