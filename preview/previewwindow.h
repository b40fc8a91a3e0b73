#pragma once
// The full-size preview window of the active document ("Full Screen Preview..."): the document's
// preview file, or any address typed into its address box, in one engine view between pixel
// rulers, at the window's size or a fixed screen size, with the developer tools docked beside it,
// page scripts (X-Ray, Visual Event, bookmarklets), keyboard zoom, and the scroll position kept
// over a refresh of the same document. One window exists at most.
#include "shell/constants.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QDockWidget;
class QMenu;
class QScrollArea;
class QToolButton;
class QWidget;
class TWebPreview;

class TfmPreview : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmPreview(QWidget* Owner = nullptr);
    ~TfmPreview() override;

    // Shows the active document again (nothing without one): a typed address is loaded again;
    // otherwise the document writes its preview file (unless DoNotUpdatePreview) and it is
    // shown. FocusWindow false hands the keyboard back to the editor when the load ends.
    void RefreshBrowsers(bool FocusWindow, bool DoNotUpdatePreview);
    // Shows URL for document FName; a refresh of the same document keeps the scroll position.
    void DoPreview(const QString& FName, const QString& URL, bool MustReload);

    // The file name last previewed and the address last shown.
    QString CurFName;
    QString FURL;
    bool IsWindowRefreshing = false;
    int WebkitBrowserCustomZoom = 0;

    QComboBox* edAddress = nullptr;
    QComboBox* cbxSize = nullptr;
    QAction* ActRefresh = nullptr;
    QAction* ActShowRulers = nullptr;
    QAction* ActIE = nullptr;
    QAction* ActWebkit = nullptr;
    QAction* ActEdge = nullptr;
    QAction* ActXRay = nullptr;
    QAction* ActVisualEvent = nullptr;
    QAction* ActDevTools = nullptr;
    QMenu* ToolsMenu = nullptr;
    QWidget* PaintBoxX = nullptr;
    QWidget* PaintBoxY = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QDockWidget* DevToolsPanel = nullptr;
    TWebPreview* Browser() const { return FBrowser; }

    // The engine setting of this window (the one engine view serves every value).
    TPreviewBrowser FormPreviewBrowser = pbWebkit;
    // The document whose preview file CurFName is (its own file or a copy of its text).
    QString CurDocument;
    // The page's last reported scroll offsets; a refresh of the same document puts them back.
    int StoredScrollX = 0;
    int StoredScrollY = 0;
    // The size of the view (0 x 0: fitted to the window).
    int CustomWidth = 0;
    int CustomHeight = 0;

    // Takes the engine setting, makes the view and checks the engine commands; a shown address
    // is loaded again.
    void ChooseEngine();
    // The engine commands: the setting changes, the one view stays.
    void ActEngineExecute(TPreviewBrowser Engine);
    // Applies entry Index of the size box and stores it.
    void ApplyScreenSize(int Index);
    void LayoutCanvas();
    // A text entered into (or chosen from) the address box.
    void AddressEntered(const QString& Text);
    void ShowDevTools(bool AtContextMenu);
    void HideDevTools();
    // Adds the bookmarklets that have no menu item yet.
    void ToolsPopup();
    void RunPageScript(const QString& FileName);
    // Ctrl with 0, plus or minus: the zoom step; true when the key was taken.
    bool HandleZoomKey(int Key, Qt::KeyboardModifiers Modifiers);

signals:
    // A page finished loading (after the window's own handling).
    void PreviewLoaded(bool Ok);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildToolbar();
    void BuildBrowserArea();
    void LoadScreenSizes();
    void EngineLoadEnd(bool Ok);
    void PageMessage(const QString& Message);
    void WatchView();

    TWebPreview* FBrowser = nullptr;
    QWidget* FCanvas = nullptr;
    QAction* FSnippetsSeparator = nullptr;
    // Offsets the load under way is to put back.
    int FRestoreScrollX = 0;
    int FRestoreScrollY = 0;
    bool FRestoreScroll = false;
    bool FSameDocument = false;
};

// The window, null until first shown.
TfmPreview* PreviewWindow();
// "Full Screen Preview...": makes the window (owned by Owner) on first use with its stored
// placement, shows it and refreshes it.
void ShowFullScreenPreview(QWidget* Owner);
// After a save: refreshes the window when it is visible and shows FileName (or no file).
// PreviewFileWritten: the document window has just written its preview file.
void RefreshPreviewWindowAfterSave(const QString& FileName, bool PreviewFileWritten = false);
// Frees the window, storing its placement.
void FreePreviewWindow();
// Where the window's placement is stored.
extern const QString PreviewWindowPlacementKey;
