#pragma once
// The main window's tool panels: the eleven dock panels around the document area, the form each
// one shows (made on first use by whoever registered it), the toggles that open and close them,
// Hide Panels, the side strips of pinned panels and the whole dock layout as a file.
//
// A panel's form belongs to the feature that registers it; until then the panel shows its
// frame with one line saying that it is not available in this version. The commands that
// mirror the panels live in the command table: OnPanelVisibilityChanged keeps them in step.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QDockWidget;
class QMainWindow;
class QMenuBar;
class QToolButton;
class TPanelSideBar;

class TToolPanels : public QObject {
    Q_OBJECT
public:
    // One tool panel as the window declares it.
    struct TPanelInfo {
        QString Name;    // component name, also the panel's object name
        QString Caption; // title of its frame and tab
        QString Action;  // the command that mirrors it, empty for none
        bool StartsHidden = false;
        bool NoHeader = false;
        int Area = 0;    // Qt::DockWidgetArea of the default layout
        QString TabWith; // the panel it is tabbed with in the default layout
    };
    static const QList<TPanelInfo>& PanelInfos();

    // Makes the panels on Window, in the default layout with every panel closed.
    explicit TToolPanels(QMainWindow* Window);
    ~TToolPanels() override;

    // The program's features hand in their panel forms here, before or after the window
    // exists; a form is made once, the first time its panel is shown.
    static void RegisterPanelForm(const QString& Name, std::function<QWidget*()> Factory);
    static void UnregisterPanelForm(const QString& Name);
    // Whether a form is registered for the panel (without one it only says it is missing).
    static bool HasPanelForm(const QString& Name);
    // Called after a form is registered or taken away.
    static void SetFormsChangedHook(std::function<void()> Hook);

    QDockWidget* Panel(const QString& Name) const;
    QList<QDockWidget*> Panels() const;

    // Run-time panels (terminals and the like): made, found and removed while the program runs,
    // looked up by name without regard to letter case, and never part of a saved layout. A new
    // one is tabbed with the AI Chat panel when that is docked and open, else docked on the AI
    // Chat panel's side. Making a panel whose name exists gives the one there is (Form is then
    // not taken: the caller still owns it).
    QDockWidget* MakeRunTimePanel(const QString& Name, const QString& Caption, QWidget* Form);
    QDockWidget* FindRunTimePanel(const QString& Name) const;
    // Takes the panel and its form away; false when there is none of that name.
    bool RemoveRunTimePanel(const QString& Name);
    QList<QDockWidget*> RunTimePanels() const;
    // The panel's form, null until it was made.
    QWidget* PanelForm(const QString& Name) const;
    // Whether the panel is open: docked and shown (also behind another tab), floating, or
    // pinned to a side strip.
    bool IsPanelOpen(const QString& Name) const;

    // Opens the panel (its form made first); Activate brings it to the front and gives it the
    // focus (FocusPanel). While a layout loads, the panel is only marked open. Opening a panel
    // while Hide Panels is on brings the hidden panels back.
    void ShowDockPanel(const QString& Name, bool Activate);
    // Brings an open panel to the front and puts the focus on its form's natural first control:
    // the one the form names as its focus proxy (the AI Chat its input, the Messages panel its
    // list), else the first of its controls in tab order that takes the focus from the
    // keyboard. A form with a FocusFirstControl() slot is asked to do it itself (a page's input
    // box is not a widget). False when the panel is closed or nothing in it takes the focus.
    bool FocusPanel(const QString& Name);
    // The keyboard's way around the window: from the document to the first panel shown on
    // screen, from each to the next, from the last back to the document; Forward false goes
    // the other way. The order is fixed: the tool panels as declared (PanelInfos), then the
    // run-time panels as they were made. Panels behind another tab, pinned to a side strip or
    // without a control to focus are passed over. False when no panel is shown.
    bool FocusNextPanel(bool Forward);
    // The toggle family: open a closed panel, close an open one.
    void TogglePanel(const QString& Name, bool Activate);
    void ClosePanel(const QString& Name);
    // The AI Chat panel opens tabbed with the File Explorer.
    void ShowAIChatPanel(bool Activate);
    void CloseAIChatPanel();
    // Open and in front: floating, alone in its place, or the selected tab.
    bool IsAIChatPanelShowing() const;
    void CloseSearchPanel();

    // Hide Panels ("HidePanels"): closes every open docked panel that does not float and
    // remembers them and the selected tab of every tab group; turned off, the same panels come
    // back with the same tabs in front.
    void ToggleHidePanels();
    const QStringList& HiddenPanels() const { return FHiddenPanels; }
    const QStringList& HiddenActivePanels() const { return FHiddenActivePanels; }
    // "HiddenPanels.ini": the two lists, written only while Hide Panels is on.
    void SaveHiddenPanels(const QString& FileName) const;
    void LoadHiddenPanels(const QString& FileName);

    // Auto-hide: a pinned panel leaves its dock area for a button on the strip of that side,
    // which shows it over the document area while it has the focus.
    void SetPanelPinned(const QString& Name, bool Pinned);
    bool IsPanelPinned(const QString& Name) const;
    // Shows a pinned panel over the document area (what its strip button does).
    void SlidePanelOut(const QString& Name);

    // The whole dock layout: the window's dock state and, per panel, whether it is open,
    // floating or pinned. Loading drops the entries of panels that no longer exist; a file that
    // cannot be read as a layout gives the default layout and a message (OnLayoutError).
    QByteArray SaveLayout() const;
    bool LoadLayout(const QByteArray& Data, QString& Error);
    bool SaveLayoutToFile(const QString& FileName) const;
    // A missing file changes nothing; true when the file was loaded.
    bool LoadLayoutFromFile(const QString& FileName);
    // Every panel at its default place, closed.
    void ApplyDefaultLayout();

    // Named layouts of the layouts folder: Name.lmd (panels), Name.lay (toolbars) and Name.png
    // (a picture of the window). Names are plain file names: no folders. Saving writes the
    // panels, then the toolbars; loading takes the toolbars, then the panels. The toolbars go
    // through OnSaveToolbars / OnLoadToolbars: without them a layout keeps no toolbars.
    // Loading reports a problem once (OnLayoutError) and is false when nothing was loaded.
    bool SaveNamedLayout(const QString& Name);
    bool LoadNamedLayout(const QString& Name);
    static QStringList NamedLayouts();
    static bool IsValidLayoutName(const QString& Name);

    // The panels as one line each, for tests and the layout dialog: name, place ("left",
    // "right", "top", "bottom", "float", "pinned-left"...), "open" or "closed", the tab group's
    // panels in order with the selected one marked "*".
    QStringList DescribeLayout() const;

    // True while a layout is being loaded and while the window is made and first shown.
    bool FlagDocksLoading = false;
    // The command that mirrors a panel is to be (un)checked.
    std::function<void(const QString& ActionName, bool Checked)> OnPanelVisibilityChanged;
    // A layout file could not be used; the default layout was loaded instead.
    std::function<void(const QString& Message)> OnLayoutError;
    // Hands the focus back to the editor (after Hide Panels, and on Escape in a panel whose
    // controls leave that key unused).
    std::function<void()> OnFocusEditor;
    // A named layout's toolbars file, written and read by the toolbar store (the one that keeps
    // "Default.lay"), so the two have one form. False with the reason; a load that fails
    // leaves the toolbars as they were.
    std::function<bool(const QString& FileName, QString& Error)> OnSaveToolbars;
    std::function<bool(const QString& FileName, QString& Error)> OnLoadToolbars;

private:
    friend class TPanelSideBar;
    struct TPanel;
    TPanel* Find(const QString& Name) const;
    void PrepareFrame(TPanel& P);
    void MakeForm(TPanel& P);
    void PanelOpened(TPanel& P, bool Open);
    void DockAtDefault(TPanel& P);
    void DockAllAtDefault();
    QDockWidget* SelectedTabOf(QDockWidget* Dock) const;
    QList<QDockWidget*> TabGroupOf(QDockWidget* Dock) const;
    void LayoutSideBars();
    // The strip of pinned panels on Area's side, made (empty) when there is none yet.
    TPanelSideBar* SideBar(Qt::DockWidgetArea Area);
    void HideSlideOut();
    void SlideFocusChanged(QWidget* Now);
    // The focus back to the document (OnFocusEditor), the main window activated first.
    void FocusDocument();
    // The panel forms in the keyboard's order, with the panel each lies in.
    QList<QPair<QDockWidget*, QWidget*>> FocusOrder() const;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    QMainWindow* FWindow;
    QList<TPanel*> FPanels;
    QList<QPointer<QDockWidget>> FRunTimePanels;
    QStringList FHiddenPanels;
    QStringList FHiddenActivePanels;
    QHash<int, TPanelSideBar*> FSideBars; // by Qt::DockWidgetArea
    QPointer<QWidget> FSlideOut;          // the frame a pinned panel is shown in
    QString FSlidePanel;
    QMetaObject::Connection FFocusConnection;
};

// "LockToolbars": no toolbar of the window can be moved; off, every one can.
void ApplyToolbarLock(QMainWindow* Window);

// The main menu as indented text: one line per item, four blanks per level, captions without
// their accelerator marks ("&&" stays one "&").
QString ListMainMenuItems(const QMenuBar* Bar);
