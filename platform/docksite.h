#pragma once
// The document area's docking: dock panels (a caption and one client window each) kept in a tree
// of zones - tab groups, split side by side or one above the other - shown as nested splitters
// with a tab bar per group. The user reorders tabs, drags them onto other groups or beside them,
// drags the splitters and closes tabs; the program docks, undocks and arranges panels through
// the site, and stores the tree as a zone list (TDockZoneStreamer).
#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QMenu;
class QTabBar;
class QVBoxLayout;
class QXmlStreamReader;
class QXmlStreamWriter;
class TDockDropIndicator;
class TDockSite;
class TDockTabBar;
class TDockZone;
struct TDockZoneRecord;

enum TDockZoneKind { zkPanel = 0, zkHorz = 1, zkVert = 2, zkTabs = 3 }; // HORZ = side by side
enum TDockClientKind { dkTool = 0, dkDocument = 1 };
enum TDockSide { dsClient, dsLeft, dsRight, dsTop, dsBottom }; // client = as a tab

// One dockable page: its caption and hint are the tab's text and tool tip, its client fills it.
// A panel that is not docked is kept hidden by the site it last belonged to.
class TDockPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDockPanel(QWidget* Parent = nullptr);
    ~TDockPanel() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& Value);
    TDockClientKind ClientKind() const { return FClientKind; }
    void SetClientKind(TDockClientKind Value) { FClientKind = Value; }
    bool CloseButton() const { return FCloseButton; }
    void SetCloseButton(bool Value);
    // Whether ClosePanel deletes the panel once it is closed (on by default).
    bool FreeOnClose() const { return FFreeOnClose; }
    void SetFreeOnClose(bool Value) { FFreeOnClose = Value; }

    QWidget* Client() const { return FClient; }
    void SetClient(QWidget* W);

    // Its panel zone while docked, else null.
    TDockZone* Zone() const { return FZone; }
    // The site that docked it last, also while it is undocked there; null before.
    TDockSite* Site() const { return FSite; }
    // Docked and not hidden with HidePanel.
    bool PanelVisible() const;
    // The selected tab of its group.
    bool IsSelectedTab() const;

    // Makes the panel visible and the selected tab of its group.
    void ShowPanel();
    // Keeps the panel docked in its place but hides its tab.
    void HidePanel();
    // Asks OnCloseQuery (which may refuse), raises OnClose and undocks the panel; it is then
    // deleted (later) unless OnClose cleared FreeOnClose. True when the panel was closed.
    bool ClosePanel();

    std::function<void(TDockPanel*, bool& CanClose)> OnCloseQuery;
    std::function<void(TDockPanel*)> OnClose;
    std::function<void(TDockPanel*)> OnEnter;                         // became the active panel
    std::function<void(TDockPanel*, QPoint GlobalPos)> OnHeaderPopup; // right click on its tab

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    friend class TDockSite;
    QString FCaption;
    QString FHint;
    TDockClientKind FClientKind = dkTool;
    bool FCloseButton = false;
    bool FFreeOnClose = true;
    bool FClosing = false;
    QPointer<QWidget> FClient;
    TDockZone* FZone = nullptr;
    TDockSite* FSite = nullptr;
};

// A node of a site's zone tree. Panel zones lie in tab groups; tab groups and splits lie in
// splits; a split has at least two children and none split the same way as itself. The root
// may be an empty tab group. Zones are the site's: any dock operation may free them, except the
// root, which stays as long as the site.
class TDockZone {
public:
    ~TDockZone();
    TDockZone(const TDockZone&) = delete;
    TDockZone& operator=(const TDockZone&) = delete;

    TDockZoneKind Kind() const { return FKind; }
    TDockZone* Parent() const { return FParent; }
    int ChildCount() const { return int(FChildren.size()); }
    TDockZone* Child(int I) const;
    int Index() const; // position among the parent's children, -1 for the root
    TDockPanel* Panel() const { return FPanel; }
    int ActiveTab() const { return FKind == zkTabs ? FActiveTab : -1; }
    int TabCount() const { return FKind == zkTabs ? ChildCount() : 0; }
    TDockSite* Site() const { return FSite; }

    // Pixel size, as last laid out or set. Setting the width of a child of a side-by-side split
    // (the height of one of a split one above the other) gives it that share of the split's
    // length, the other children sharing the rest as before; once every child of the split was
    // set, the set sizes are taken as proportions. The splitters follow when the event loop
    // comes back.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int Value);
    void SetHeight(int Value);
    // Share of the parent split's length, 0..1; the shares of a split's children add up to 1.
    double DSize() const { return FDSize; }

    // A panel zone that is not hidden; a group or split with a visible panel below it.
    bool Visible() const;
    // Auto-hiding belongs to side panels; the document area only keeps what a layout said.
    bool AutoHide() const { return FAutoHide; }
    int HiddenWidth() const { return FHiddenWidth; }
    int HiddenHeight() const { return FHiddenHeight; }

private:
    friend class TDockPanel;
    friend class TDockSite;
    friend class TDockTabGroup;
    friend class TDockSplitter;
    TDockZone(TDockSite* Site, TDockZoneKind Kind) : FSite(Site), FKind(Kind) {}
    // Hands the zone's widget to another zone (or none): a widget never points at a freed zone.
    static void Retarget(QWidget* Widget, TDockZone* From, TDockZone* To);
    TDockSite* FSite;
    TDockZoneKind FKind;
    TDockZone* FParent = nullptr;
    std::vector<std::unique_ptr<TDockZone>> FChildren;
    TDockPanel* FPanel = nullptr;
    int FActiveTab = -1;
    int FWidth = 0;
    int FHeight = 0;
    double FDSize = 1.0;
    bool FHidden = false;
    bool FSizeSet = false; // set by the program since the splitters were last arranged
    bool FAutoHide = false;
    int FHiddenWidth = 0;
    int FHiddenHeight = 0;
    QPointer<QWidget> FWidget;
};

// The document area: one zone tree and its widgets. Every change to the tree ends in a
// normalised tree (no empty groups, no one-child splits) and rebuilt widgets, unless it lies
// inside BeginUpdate / EndUpdate, which rebuild once at the end.
class TDockSite : public QWidget {
    Q_OBJECT
public:
    explicit TDockSite(QWidget* Parent = nullptr);
    ~TDockSite() override;

    TDockZone* RootZone() const { return FRoot.get(); }
    TDockZone* SpaceZone() const { return FRoot.get(); }
    QList<TDockPanel*> Panels() const; // every docked panel in tree (visual tab) order

    // dsClient appends Panel as a tab at Index (-1 = last) of the tab group Zone is or lies in
    // (for a split its first group; an empty site makes one), and selects it. The sides split
    // Zone (a panel zone: its group): a new tab group goes beside it - at the edge of Zone
    // itself when Zone splits that way, as Zone's sibling when its parent does, else Zone is
    // wrapped in a new split - and takes half of Zone's room (an even share at the edge). A
    // docked panel is moved; no zone means the space zone.
    void DockPanel(TDockPanel* Panel, TDockZone* Zone, TDockSide Side, int Index = -1);
    // Removes Panel from the tree; it stays alive, hidden, owned by the site. When it held the
    // focus, the tab selected in its place takes it. The result is that tab (null when its group
    // went with the panel).
    TDockPanel* UndockPanel(TDockPanel* Panel);

    TDockPanel* ActivePanel() const { return FActivePanel; }
    // Selects the panel's tab and raises OnEnter when it was not the active panel already.
    void SetActivePanel(TDockPanel* Panel);

    // Gives every child of a split the same share.
    void EqualiseChildren(TDockZone* Zone);
    // The first tab group at or below Zone, through first children; null without one.
    TDockZone* FirstTabGroup(TDockZone* Zone) const;

    void BeginUpdate();
    void EndUpdate();
    // Brings the widgets in line with the tree (sizes kept).
    void UpdateLayout();

    // Where a tab dragged to GlobalPos would go: a tab group and a side (client for its centre
    // and its tab bar), with the area the drop indicator covers in site coordinates. No zone
    // where nothing would change or OnDockQuery refuses.
    struct TDropTarget {
        TDockZone* Zone = nullptr;
        TDockSide Side = dsClient;
        QRect Area;
    };
    TDropTarget DropTargetAt(QPoint GlobalPos, TDockPanel* Dragged) const;
    // Docks the panel where the target says and makes it the active panel.
    bool DropPanel(TDockPanel* Panel, const TDropTarget& Target);

    // A tab group's bar; null for other zones.
    QTabBar* TabBar(TDockZone* Zone) const;
    // The selected tab of each bar: the background it is painted on and its caption's colour,
    // chosen together by the program's style. Invalid: the site's text background and text.
    void SetSelectedTabColors(const QColor& Back, const QColor& Text);
    QColor SelectedTabBack() const { return FSelectedTabBack; }
    QColor SelectedTabText() const { return FSelectedTabText; }
    // The widget shown for a group (its bar over its pages) or a split (a QSplitter); null for
    // panel zones.
    QWidget* ZoneWidget(TDockZone* Zone) const;
    // Widget rebuilds so far: a bulk change between BeginUpdate and EndUpdate costs one.
    int LayoutBuilds() const { return FLayoutBuilds; }
    // Tabs inserted, removed or moved in the tab bars so far: a change touches the tabs it
    // concerns, not every tab of its group.
    int TabEdits() const { return FTabEdits; }

    // The tab-list menu of a tab group (its button beside the tabs): one item per tab, the
    // selected one checked; the documents' captions made distinct by the folders of their
    // files. A new menu replaces the last one.
    void ShowTabListMenu(TDockZone* Group);
    QMenu* TabListMenu() const;
    // Captions of tabs of the same name extended by the last folders of their file names
    // ("a/index.php", "b/index.php") until they differ; unchanged unless every tab has a file.
    static QStringList DistinctTabCaptions(const QStringList& Captions,
                                           const QStringList& FileNames);

    // Where a dragged tab is let go: on this site as DropTargetAt says, on another site under
    // the point as that one's DropTargetAt says, or, over no site at all, OnDragOutside (which
    // floats it). True when the panel was docked somewhere.
    bool DropPanelAt(TDockPanel* Panel, QPoint GlobalPos);
    std::function<void(TDockPanel* Panel, QPoint GlobalPos)> OnDragOutside;

    std::function<void()> OnLayoutChanged; // after every dock, undock, move, close, resize
    // Asked before a drop of the user's; false refuses it.
    std::function<bool(TDockPanel* Panel, TDockZone* Zone, TDockSide Side)> OnDockQuery;

private:
    friend class TDockPanel;
    friend class TDockZone;
    friend class TDockZoneStreamer;
    friend class TDockTabBar;
    friend class TDockTabGroup;
    friend class TDockSplitter;

    std::unique_ptr<TDockZone> NewZone(TDockZoneKind Kind);
    void DetachPanel(TDockPanel* Panel);
    void ParkPanel(TDockPanel* Panel);
    void InsertTab(TDockZone* Group, TDockPanel* Panel, int Index, bool Select);
    void RemoveChild(TDockZone* Zone);
    void Normalise();
    void NormaliseZone(TDockZone* Zone);
    void FixShares(TDockZone* Split);
    void ZoneSizeSet(TDockZone* Zone, bool Horizontal);
    void SelectTab(TDockZone* Group, int Index);
    void Changed(bool Layout);
    void PanelDestroyed(TDockPanel* Panel);
    void PanelChanged(TDockPanel* Panel);
    void FocusChanged(QWidget* Now);
    void LoadRecords(const TDockZoneRecord& Record, TDockZone* Into,
                     const std::function<TDockPanel*(const QString&)>& PanelForId);

    QWidget* BuildWidget(TDockZone* Zone, QList<QWidget*>& Used);
    void BuildOnce();
    void ApplyShares(TDockZone* Split);
    void ApplyAllShares(TDockZone* Zone);
    void SplitterMoved(TDockZone* Split);
    void ApplyPendingShares();
    void ClearSizeSet(TDockZone* Zone);
    void TabSelected(TDockZone* Group, int Index);
    void TabMoved(TDockZone* Group, int From, int To);
    void TabCloseRequested(TDockZone* Group, int Index);
    void TabPopup(TDockZone* Group, int Index, QPoint GlobalPos);
    void BeginTabDrag(TDockPanel* Panel);
    void MoveTabDrag(QPoint GlobalPos);
    void EndTabDrag(QPoint GlobalPos, bool Drop);
    void MarkActiveGroup();

    std::unique_ptr<TDockZone> FRoot;
    QPointer<TDockPanel> FActivePanel;
    QColor FSelectedTabBack;
    QColor FSelectedTabText;
    QVBoxLayout* FLayout = nullptr;
    QPointer<QWidget> FTop;
    QList<QPointer<QWidget>> FZoneWidgets;
    QList<QPointer<TDockPanel>> FKnownPanels; // every panel this site docked, parked or not
    TDockDropIndicator* FIndicator = nullptr;
    QPointer<TDockPanel> FDragged;
    QMetaObject::Connection FFocusConnection;
    int FUpdateCount = 0;
    bool FLayoutPending = false;
    bool FChangePending = false;
    bool FBuilding = false;
    bool FHoldFocus = false;
    bool FSharesPending = false;
    int FLayoutBuilds = 0;
    int FTabEdits = 0;
    std::unique_ptr<QMenu> FTabListMenu;
};

// The zone tree as "zone" elements of a zone list:
// <?xml version="1.0" encoding="utf-8"?><zonelist><zone kind=...>...</zone></zonelist>.
// The program maps panels to ids and back; panels without an id are written without "id" and
// "visible", ids that name no panel are skipped when reading. Reading replaces a zone's content
// with the stored tree; bad input raises EProgramError and leaves the site as it was.
class TDockZoneStreamer {
public:
    std::function<QString(TDockPanel*)> PanelId;
    std::function<TDockPanel*(const QString&)> PanelForId;

    // Deeper zone lists are refused: each level is a recursion when reading.
    static constexpr int MaxDepth = 64;
    // More zones than this in one list are refused before any is built.
    static constexpr int MaxZones = 100000;
    // Stored pixel sizes are clamped to this.
    static constexpr int MaxSize = 100000;
    // Files larger than this are not read.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // One "zone" element for Zone and, nested, its children.
    void SaveZone(QXmlStreamWriter& Writer, TDockZone* Zone) const;
    // The whole zone list of Zone, UTF-8.
    QByteArray SaveZoneList(TDockZone* Zone) const;
    void SaveToStream(QIODevice& Stream, TDockZone* Zone) const;
    // Written through the program's file writer (Private: with mode 0600); raises
    // EProgramError when that fails.
    void SaveToFile(const QString& FileName, TDockZone* Zone, bool Private = false) const;

    // Reads the "zone" element the reader stands on (to its end) into Into.
    void LoadZone(QXmlStreamReader& Reader, TDockZone* Into) const;
    // The first "zone" element under the root of a zone list into Into; a list without one
    // changes nothing.
    void LoadZoneList(const QByteArray& Xml, TDockZone* Into) const;
    void LoadFromStream(QIODevice& Stream, TDockZone* Into) const;
    void LoadFromFile(const QString& FileName, TDockZone* Into) const;
};

// The zone tree as a line of text, e.g. "HORZ(TABS[a,*b],TABS[c])": panel captions, "*" before
// the selected tab of a group of several, "~" before a hidden one; an empty site is "TABS[]".
QString DescribeZoneTree(const TDockZone* Zone);
