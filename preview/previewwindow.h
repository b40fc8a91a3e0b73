#pragma once
// The full-size preview window of the active document ("Full Screen Preview..."): the document's
// preview file, or any address typed into its address box, in one engine view between pixel
// rulers, at the window's size or a fixed screen size, with the developer tools docked beside it,
// page scripts (X-Ray, Visual Event, bookmarklets), keyboard zoom, and the scroll position kept
// over a refresh of the same document. One window exists at most.
#include <QMainWindow>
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

private:
    TWebPreview* FBrowser = nullptr;
};

// The window, null until first shown.
TfmPreview* PreviewWindow();
// "Full Screen Preview...": makes the window (owned by Owner) on first use with its stored
// placement, shows it and refreshes it.
void ShowFullScreenPreview(QWidget* Owner);
// After a save: refreshes the window when it is visible and shows FileName (or no file).
void RefreshPreviewWindowAfterSave(const QString& FileName);
// Frees the window, storing its placement.
void FreePreviewWindow();
