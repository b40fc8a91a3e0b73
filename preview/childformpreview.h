#pragma once
// The live preview of one document window: the engine and the four view modes of the tab bar,
// the file the preview shows (the document itself, a copy of its text, a generated page, or a
// page or address the user picked) and its refresh, the caret and the page following each
// other, the preview toolbar's tools, the engine's events and the style sheet preview that
// follows the rule at the caret. The window (TChildForm) owns it and tells it about tabs, types,
// saves and the close; everything else it watches itself.
//
// There is one engine (TWebPreview). The engine setting and commands are kept, so a stored
// choice survives, but every value gives this engine.
#include "documents/documentpreview.h"
#include "shell/constants.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>

class QUrl;
class TChildForm;
class TWebPreview;

class TChildFormPreview : public QObject, public TDocumentPreview {
    Q_OBJECT
public:
    explicit TChildFormPreview(TChildForm& Form);
    ~TChildFormPreview() override;

    TChildForm& Form() const { return FForm; }
    TWebPreview& Engine() const { return *FEngine; }

    // ---- TDocumentPreview ---------------------------------------------------------------------
    void TabSetChange(int Index) override;
    void DocTypeChanged(bool Changed) override;
    void DocumentSaved(const QString& FileName) override;
    void WindowClosing() override;

    // ---- engine and view modes ----------------------------------------------------------------
    // Takes the engine setting and makes the engine's view; false when it could not start.
    bool ApplyPreviewEngine();
    bool CreateWebkitBrowser();
    void ShowPreviewBrowser();
    void HidePreviewBrowser();
    // Loads URL (a file name or an address); SaveScrollPosition keeps the page's scroll
    // position across the load. Before the view exists the address waits for it.
    void WebBrowserNavigate(const QString& URL, bool SaveScrollPosition);
    void ReloadPreview();
    QString GetPreviewLocation() const;
    void ExecutePreviewScript(const QString& Code);
    void RunPreviewScriptFile(const QString& FileName);
    bool CanUsePreviewTabs() const;
    void SetTabVisibility();
    void ShowCodeView();
    void ShowPreviewView();
    void ShowHSplitView();
    void ShowVSplitView();
    // Applies the engine, updates the preview file and loads it.
    void ShowPreviewPage();
    // The engine commands: the setting changes, the engine stays this one.
    void ActEngineExecute(TPreviewBrowser Engine);

    // ---- preview files and refresh ------------------------------------------------------------
    void GetPreviewFileName(bool ReWriteOnSave);
    void SetNewPreviewFile(const QString& NewPName);
    // Deletes the copy PName names when this window made it and it is not FNameToCheck (empty:
    // the document's file).
    void RemovePreviewFile(const QString& FNameToCheck);
    void UpdatePreviewFile(bool ReWriteOnSave, const QString& OldFName);
    // A new temporary copy of the text (it also becomes PName); empty when it was not written.
    QString SaveTempFile();
    void RefreshIfPreviewVisible(bool& Refreshed);
    void RefreshPreviewBar();
    void ActRefreshExecute();
    void RefreshTimerTimer();
    void cbxFileLocationChange();
    void ActOpenPreviewFileExecute();
    // Whether this window wrote the file Name (its preview copies and generated pages).
    bool IsOwnPreviewCopy(const QString& Name) const { return FOwnCopies.contains(Name); }
    // Shared by every window: the number of the next "prev" copy.
    static int PreviewCopyCounter;
    bool FlagReloadWebBrowser = false;

    // ---- generated pages ----------------------------------------------------------------------
    void WriteStylesheetPreviewPage();
    void WriteMarkdownPreviewPage();
    int MarkdownYAMLFrontMatterLines = 0;

    // ---- following the caret ------------------------------------------------------------------
    bool PreviewSyncActive() const;
    void SyncPreviewToCursor();
    void SyncWebkitPreviewToCursor(bool Init);
    void SyncMarkdownPreviewToCursor(bool Explicit);
    void ScrollMarkdownPreviewToCursor();
    // The active editor's caret to offset aTextPos (from 0), focused and centred.
    void DoCursorSync(int aTextPos);
    void ActSynchronizeExecute();
    // A message a page sent ("store_scroll:", "MD Sync:", "LW Sync:").
    void PageMessage(const QString& Message);
    bool MarkdownPreviewSyncInProgress = false;
    bool NeedRefreshForSync = false;
    // The style sheet preview jumps to the sample of the rule at the caret.
    void SyncCssPreviewToSelector();

    // ---- toolbar tools ------------------------------------------------------------------------
    void SetPreviewSize(const QString& Text);
    void LoadPreviewSizes();
    void ActPreviewSizeCustomExecute();
    void ActPreviewSizeFitToWindowExecute();
    void ActShowRulersExecute();
    void ActXRayExecute();
    void ActVisualEventExecute();
    void ActDevToolsExecute();
    void ShowDevTools(bool AtContextMenu);
    void HideDevTools();
    void LayoutPreviewArea();
    void miToolsPopup();
    void CustomSnippetClick(QAction* Sender);
    void ActCloseToolbarExecute();
    QMenu* ToolsMenu() const { return FToolsMenu; }
    QWidget* ScrollBox() const;
    QWidget* PaintBoxX() const { return FPaintBoxX; }
    QWidget* PaintBoxY() const { return FPaintBoxY; }
    QWidget* DevToolsPanel() const { return FDevToolsPanel; }

    // ---- engine events ------------------------------------------------------------------------
    // Ctrl with 0, plus or minus: the zoom step; true when the key was taken.
    bool HandleZoomKey(int Key, Qt::KeyboardModifiers Modifiers, bool Keypad);
    int WebkitBrowserCustomZoom = 0;
    // The last scroll offsets the page reported, and those a load is to put back.
    int EdgeStoredScrollX = 0;
    int EdgeStoredScrollY = 0;

    // The commands by name ("ActRefresh", "ActXRay", ...).
    QAction* Action(const char* Name) const;

    // The program's command table follows the rulers and synchronisation switches.
    static std::function<void(const QString& Command, bool Checked)> OnCommandChecked;
    // After the document of Preview was saved as FileName (its preview file written again).
    static std::function<void(TChildFormPreview& Preview, const QString& FileName)> OnSaved;
    // The open dialog of "Open Preview File..." (tests answer in its place): the chosen page.
    static std::function<QString(QWidget* Parent, const QString& Folder)> OnChoosePreviewPage;

signals:
    // A page finished loading (after the window's own handling).
    void PreviewLoaded(bool Ok);

private:
    void BuildToolbar();
    void BuildBrowserArea();
    void BindEditor();
    void EngineLoadEnd(bool Ok);
    void WritePreviewCopy();
    QString NewCopyName(const QString& Folder, const QString& Ext);
    QString ServerAddress(const QString& Path) const;
    QUrl AddressToUrl(const QString& Address) const;
    bool IsActiveChild() const;
    void ElementMessage(const QString& Message);
    void MarkdownMessage(const QString& Message);
    void ShowEngineError();
    void ApplyZoom();
    // The file box of a page (not a style sheet) shows the web address the preview is at while
    // its first entry is in effect; other addresses show that entry's text.
    void ShowPageAddress(const QUrl& Url);

    TChildForm& FForm;
    std::unique_ptr<TWebPreview> FEngine;
    QSet<QString> FOwnCopies;
    QString FUrlToLoadAfterCreated;
    // The address ShowPageAddress put in the file box (empty when the box shows its entry).
    QString FShownAddress;
    bool FEngineFailed = false;
    int FRestoreScrollX = 0;
    int FRestoreScrollY = 0;
    QPointer<QScrollArea> FScrollBox;
    QPointer<QWidget> FCanvas;
    QPointer<QWidget> FPaintBoxX;
    QPointer<QWidget> FPaintBoxY;
    QPointer<QSplitter> FBrowserSplitter;
    QPointer<QWidget> FDevToolsPanel;
    QPointer<QMenu> FToolsMenu;
    QPointer<QMenu> FSizesMenu;
    QPointer<QAction> FSnippetsSeparator;
    QList<QAction*> FSnippetItems;
    QStringList FCssPagesShown;
};

// Ctrl with 0, plus (or "="), minus: a zoom key of the preview (keypad keys count alike).
bool IsPreviewZoomKey(int Key, Qt::KeyboardModifiers Modifiers);

// Gives Form its preview (the program calls it for every new document window).
void InstallDocumentPreview(TChildForm& Form);
