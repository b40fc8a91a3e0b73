#pragma once
// The widgets a dock site builds for its zones, and the zone list as read before it is applied.
// Internal to the docking code.
#include "platform/docksite.h"

#include <QAbstractButton>
#include <QSplitter>
#include <QTabBar>

class QStackedWidget;
class QToolButton;

// A zone of a zone list, read and checked in full before the site's tree is touched.
struct TDockZoneRecord {
    TDockZoneKind Kind = zkTabs;
    bool AutoHide = false;
    bool HasId = false;
    QString Id;
    bool Visible = true;
    int HiddenWidth = 0;
    int HiddenHeight = 0;
    int ActiveTab = -1;
    bool HasSize = false;
    int Size = 0;
    bool HasDSize = false;
    double DSize = 0;
    std::vector<TDockZoneRecord> Children;
};

// The tab bar of a group: the site hears of selections, moves, closes, right clicks and of tabs
// dragged out of the bar.
class TDockTabBar : public QTabBar {
public:
    TDockTabBar(TDockSite* Site, QWidget* Parent);
    TDockSite* FSite;
    TDockZone* FZone = nullptr;
    bool FActiveGroup = false; // holds the site's active panel: its selected tab is marked so

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void StopDrag(QPoint GlobalPos, bool Drop);
    QPoint FPressPos;
    int FPressIndex = -1;
    int FMiddleIndex = -1;
    bool FDragging = false;
};

// A tab group's widget: the tab bar over a stack of its panels.
class TDockTabGroup : public QWidget {
public:
    TDockTabGroup(TDockSite* Site, QWidget* Parent);
    // Brings tabs and stack in line with the zone's panels; the site's signals are held back.
    void Sync(TDockZone* Zone);
    TDockSite* FSite;
    TDockZone* FZone = nullptr;
    TDockTabBar* FBar;
    QStackedWidget* FStack;
    QWidget* FBlank;                        // the page of a group with nothing to show
    QToolButton* FTabList = nullptr;        // opens the list of the group's tabs
    QList<QPointer<TDockPanel>> FTabPanels; // the bar's tabs in its order
    bool FSyncing = false;

protected:
    void resizeEvent(QResizeEvent* Event) override;
};

// A split zone's widget. Its children keep their shares of its length when it is resized.
class TDockSplitter : public QSplitter {
public:
    TDockSplitter(TDockSite* Site, QWidget* Parent);
    // The user let go of a handle he moved.
    void DragEnded();
    TDockSite* FSite;
    TDockZone* FZone = nullptr;
    bool FApplying = false;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* Event) override;
};

// The close button on a tab of a panel that has one.
class TDockTabCloseButton : public QAbstractButton {
public:
    explicit TDockTabCloseButton(QWidget* Parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
};

// Where a dragged tab would land, over the site's other widgets.
class TDockDropIndicator : public QWidget {
public:
    explicit TDockDropIndicator(QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
};
