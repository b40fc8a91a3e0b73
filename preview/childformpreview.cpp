// The preview's engine, view modes and engine events, and how it is built into its window.
#include "preview/childformpreview.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "foundation/myunicode.h"
#include "foundation/sysprocs.h"
#include "platform/userinterface.h"
#include "preview/previewcanvas.h"
#include "preview/previewrules.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/environment.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"
#include "shell/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

int TChildFormPreview::PreviewCopyCounter = 0;
// The hooks are static, so one assignment serves the previews of all document windows.
// OnCommandChecked and OnSaved are tested before they are called here, so they may stay empty.
std::function<void(const QString&, bool)> TChildFormPreview::OnCommandChecked;
std::function<QString(QWidget*, const QString&)> TChildFormPreview::OnChoosePreviewPage;
std::function<void(TChildFormPreview&, const QString&)> TChildFormPreview::OnSaved;

namespace {

const QString strWebkitError =
    QStringLiteral("There was an error in Webkit Control. Please try a different preview instead.");

// Watches the widgets the preview reacts to: the scroll box (lay out again), the mouse over
// the preview (the view may take the focus again), the file box (the focus stays in it while
// the user types), the editor (clicks follow the caret) and the view (zoom keys).
class TPreviewWatcher : public QObject {
public:
    // The preview is the watcher's parent, so the watcher cannot outlive the object its reference
    // names.
    TPreviewWatcher(TChildFormPreview& Preview) : QObject(&Preview), FPreview(Preview) {}

protected:
    // Returning true swallows the event, which happens here only for zoom keys. Everything else
    // goes on to the watched widget after the preview has reacted.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        TChildForm& form = FPreview.Form();
        switch (Event->type()) {
        case QEvent::Resize:
            // The scroll box's viewport has its new size only after the box's own handling.
            if (Watched == FPreview.ScrollBox())
                QMetaObject::invokeMethod(&FPreview, &TChildFormPreview::LayoutPreviewArea,
                                          Qt::QueuedConnection);
            break;
        case QEvent::MouseMove:
        case QEvent::Enter:
            if (QWebEngineView* view = FPreview.Engine().View(); view && !view->isEnabled())
                view->setEnabled(true);
            break;
        case QEvent::FocusIn:
            // The flag is held from the moment the file box gets the focus until it loses it, so
            // the two cases must stay a pair.
            if (Watched == form.cbxFileLocation())
                form.BlockEditorAutoFocus = true;
            break;
        case QEvent::FocusOut:
            if (Watched == form.cbxFileLocation())
                form.BlockEditorAutoFocus = false;
            break;
        case QEvent::MouseButtonRelease:
            // The editor is a scroll area, so its mouse events arrive at the viewport and not at
            // the editor widget itself. The filter sees the release before the editor handles it.
            if (Watched == form.Editor()->viewport() &&
                static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton &&
                FPreview.PreviewSyncActive())
                FPreview.SyncPreviewToCursor();
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // Keys typed in the file box or the editor are left alone, so Ctrl+0 there does not
            // zoom the page.
            if (Watched == form.cbxFileLocation() || Watched == form.Editor()->viewport())
                break;
            auto* key = static_cast<QKeyEvent*>(Event);
            // A key on the number pad carries an extra modifier. Ctrl with the keypad's plus
            // arrives as Control|Keypad, which would fail the exact comparison with Control in
            // IsPreviewZoomKey, so the flag is taken out first.
            const bool keypad = key->modifiers().testFlag(Qt::KeypadModifier);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            // The page's zoom keys are the view's, not the program's commands'.
            if (Event->type() == QEvent::ShortcutOverride) {
                // Qt asks with ShortcutOverride before it runs a shortcut. Accepting it makes the
                // key come back as an ordinary KeyPress, and that second event does the zooming in
                // HandleZoomKey. Without this step a program shortcut on the same keys would win.
                if (IsPreviewZoomKey(key->key(), mods)) {
                    key->accept();
                    return true;
                }
            } else if (FPreview.HandleZoomKey(key->key(), mods, keypad)) {
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TChildFormPreview& FPreview;
};

} // namespace

// The modifiers must be exactly Ctrl; with Shift or Alt added the answer is no. Callers strip the
// keypad flag beforehand. The equals key counts as well, since on many keyboards it shares its key
// with plus, which would otherwise need Shift.
bool IsPreviewZoomKey(int Key, Qt::KeyboardModifiers Modifiers) {
    return Modifiers == Qt::ControlModifier && (Key == Qt::Key_0 || Key == Qt::Key_Plus ||
                                                Key == Qt::Key_Equal || Key == Qt::Key_Minus);
}

// The form takes over the preview through the unique_ptr.
void InstallDocumentPreview(TChildForm& Form) {
    Form.SetPreview(std::make_unique<TChildFormPreview>(Form));
}

// The callbacks are set before anything here can create the engine's view, so no event is lost.
// The view itself is made later, by CreateWebkitBrowser, when a preview is first wanted.
// LoadPreviewSizes comes last, when BuildToolbar has made the sizes menu.
TChildFormPreview::TChildFormPreview(TChildForm& Form)
    : QObject(&Form), FForm(Form), FEngine(std::make_unique<TWebPreview>()) {
    setObjectName(QStringLiteral("Preview"));
    TWebPreview& e = *FEngine;
    e.OnLoadEnd = [this](bool Ok) { EngineLoadEnd(Ok); };
    e.OnStatusText = [this](const QString& Text) {
        // Only the active window may write the status text. When the page has nothing to show, for
        // instance after the mouse leaves a link, the window's tooltip text goes back in.
        if (IsActiveChild())
            SetStatusText(Text.isEmpty() ? FForm.toolTip() : Text);
    };
    e.OnPageMessage = [this](const QString& Text) { PageMessage(Text); };
    // Pages written for the engines of old report through the console.
    e.OnConsoleMessage = [this](const QString& Text) {
        if (PreviewSyncMessageKind(Text) != psmNone)
            PageMessage(Text);
    };
    e.OnNewWindow = [this](const QUrl& Url, bool UserInitiated) {
        // Windows that a page script asks for by itself are ignored; only a user's own click opens
        // the address.
        if (UserInitiated)
            OpenLinkAddress(Url.toString(), &FForm);
    };
    e.OnEngineFailed = [this] { ShowEngineError(); };
    e.OnInspectElement = [this] {
        // setChecked does not emit triggered, so the handler connected in BuildToolbar does not
        // run and ShowDevTools has to be called here.
        if (QAction* a = Action("ActDevTools"))
            a->setChecked(true);
        ShowDevTools(true);
    };
    // While the caret and the page follow each other, links and page scripts do not take the
    // preview elsewhere; the program's own loads pass.
    e.OnAcceptNavigation = [this](const QUrl&, bool UserStarted) {
        // A navigation is refused only when both hold: the user started it and synchronisation is
        // active. With synchronisation off, links in the page work as usual.
        return !(UserStarted && PreviewSyncActive());
    };
    BuildBrowserArea();
    BuildToolbar();
    BindEditor();
    connect(&FForm.RefreshTimer(), &QTimer::timeout, this, &TChildFormPreview::RefreshTimerTimer);
    FForm.RefreshTimer().start();
    LoadPreviewSizes();
}

// The callback captures this. It is cleared before Discard, so that a load ending during the
// teardown does not run EngineLoadEnd on an object that is being destroyed.
TChildFormPreview::~TChildFormPreview() {
    FEngine->OnLoadEnd = nullptr;
    FEngine->Discard();
}

// Two actions come from the form's own accessors; the others are found by the object name that
// BuildToolbar gave them. An unknown name gives null, so callers test the result.
QAction* TChildFormPreview::Action(const char* Name) const {
    const QString name = QString::fromLatin1(Name);
    if (name == QLatin1String("ActShowRulers"))
        return FForm.ActShowRulers();
    if (name == QLatin1String("ActSynchronize"))
        return FForm.ActSynchronize();
    return FForm.findChild<QAction*>(name);
}

bool TChildFormPreview::IsActiveChild() const {
    return ChildFormManager->ActiveChild() == &FForm;
}

QWidget* TChildFormPreview::ScrollBox() const {
    return FScrollBox;
}

// The splitter holds two panes: the scroll box, whose canvas carries the rulers and later the
// engine view, and the developer tools panel, which starts hidden. The view does not exist yet, so
// CreateWebkitBrowser adds it to the canvas and to the watched widgets.
void TChildFormPreview::BuildBrowserArea() {
    QWidget* area = FForm.BrowserArea();
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    FBrowserSplitter = new QSplitter(Qt::Horizontal, area);
    FBrowserSplitter->setObjectName(QStringLiteral("lmdBrowser"));
    FBrowserSplitter->setChildrenCollapsible(false);
    layout->addWidget(FBrowserSplitter);
    FScrollBox = new QScrollArea(FBrowserSplitter);
    FScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    FScrollBox->setFrameShape(QFrame::NoFrame);
    // The scroll area does not fit the canvas to itself, so the canvas keeps the size that code
    // gives it and may be larger than the visible part. This is why a resize of the box has to
    // lead to LayoutPreviewArea.
    FScrollBox->setWidgetResizable(false);
    FCanvas = new QWidget;
    FCanvas->setObjectName(QStringLiteral("EdgePanel"));
    FCanvas->setMouseTracking(true);
    FScrollBox->setWidget(FCanvas);
    FPaintBoxX = new TPreviewRulerBox(true, FCanvas);
    FPaintBoxX->setObjectName(QStringLiteral("PaintBoxX"));
    FPaintBoxY = new TPreviewRulerBox(false, FCanvas);
    FPaintBoxY->setObjectName(QStringLiteral("PaintBoxY"));
    FPaintBoxX->setVisible(FForm.ActShowRulers()->isChecked());
    FPaintBoxY->setVisible(FForm.ActShowRulers()->isChecked());
    FBrowserSplitter->addWidget(FScrollBox);

    // The developer tools panel: a title with its close button above the tools' own view.
    FDevToolsPanel = new QWidget(FBrowserSplitter);
    FDevToolsPanel->setObjectName(QStringLiteral("lmdDevTools"));
    auto* panel = new QVBoxLayout(FDevToolsPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    auto* title = new QWidget(FDevToolsPanel);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(4, 1, 1, 1);
    row->addWidget(new QLabel(QStringLiteral("Developer Tools"), title), 1);
    auto* close = new QToolButton(title);
    close->setObjectName(QStringLiteral("lmdDevToolsClose"));
    close->setAutoRaise(true);
    close->setText(QStringLiteral("x"));
    close->setToolTip(QStringLiteral("Close"));
    row->addWidget(close);
    panel->addWidget(title);
    connect(close, &QToolButton::clicked, this, [this] {
        // The panel closed by its own button: the command follows.
        if (QAction* a = Action("ActDevTools"); a && a->isChecked()) {
            // Unchecking in code does not emit triggered, so HideDevTools is called explicitly. If
            // the action was not checked, only the layout is done again.
            a->setChecked(false);
            HideDevTools();
        } else {
            LayoutPreviewArea();
        }
    });
    FBrowserSplitter->addWidget(FDevToolsPanel);
    FDevToolsPanel->hide();

    auto* watcher = new TPreviewWatcher(*this);
    FScrollBox->installEventFilter(watcher);
    FCanvas->installEventFilter(watcher);
    FForm.cbxFileLocation()->installEventFilter(watcher);
    FForm.Editor()->viewport()->installEventFilter(watcher);
}

void TChildFormPreview::BuildToolbar() {
    QToolBar* bar = FForm.TBXToolbar();
    // The form is the parent of each action made here, and the name is set as its object name.
    // Action() depends on both, so renaming one means changing its lookups too.
    const auto make = [this](const char* Name, const QString& Caption, const QString& Hint) {
        auto* a = new QAction(Caption, &FForm);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(Hint);
        a->setStatusTip(Hint);
        return a;
    };
    QAction* refresh =
        make("ActRefresh", QStringLiteral("Refresh Preview"), QStringLiteral("Refresh Preview"));
    refresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    connect(refresh, &QAction::triggered, this, &TChildFormPreview::ActRefreshExecute);
    QAction* open = make("ActOpenPreviewFile", QStringLiteral("Open Preview File..."),
                         QStringLiteral("Open Preview File"));
    open->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    open->setVisible(false);
    connect(open, &QAction::triggered, this, &TChildFormPreview::ActOpenPreviewFileExecute);
    bar->addAction(refresh);
    bar->addAction(open);

    // The Tools menu.
    FToolsMenu = new QMenu(QStringLiteral("Tools"), &FForm);
    FToolsMenu->setObjectName(QStringLiteral("miTools"));
    QAction* rulers = FForm.ActShowRulers();
    rulers->setToolTip(QStringLiteral("Turns preview rulers on or off"));
    connect(rulers, &QAction::triggered, this, [this] {
        // triggered comes from the user's choice and not from setChecked, so setting the check
        // mark in code does not change the stored setting. The setting is the program's, but only
        // this window's ruler boxes are shown or hidden here.
        AppSettings.PreviewRulers = FForm.ActShowRulers()->isChecked();
        if (OnCommandChecked)
            OnCommandChecked(QStringLiteral("ActPreviewRulers"), AppSettings.PreviewRulers);
        FPaintBoxX->setVisible(AppSettings.PreviewRulers);
        FPaintBoxY->setVisible(AppSettings.PreviewRulers);
        LayoutPreviewArea();
    });
    FToolsMenu->addAction(rulers);
    FSizesMenu = FToolsMenu->addMenu(QStringLiteral("Preview Size"));
    FSizesMenu->setObjectName(QStringLiteral("miPreviewSizes"));
    QAction* fit = make("ActPreviewSizeFitToWindow", QStringLiteral("Fit to Window"), QString());
    connect(fit, &QAction::triggered, this, &TChildFormPreview::ActPreviewSizeFitToWindowExecute);
    QAction* custom = make("ActPreviewSizeCustom", QStringLiteral("Custom..."), QString());
    connect(custom, &QAction::triggered, this, &TChildFormPreview::ActPreviewSizeCustomExecute);
    FSizesMenu->addAction(fit);
    FSizesMenu->addAction(custom);
    QAction* sync = FForm.ActSynchronize();
    sync->setToolTip(QStringLiteral("Turns on or off cursor-preview synchronization"));
    connect(sync, &QAction::triggered, this, [this] {
        AppSettings.PreviewSynch = FForm.ActSynchronize()->isChecked();
        if (OnCommandChecked)
            OnCommandChecked(QStringLiteral("ActPreviewSynch"), AppSettings.PreviewSynch);
        // The page is loaded again; its load event synchronises.
        if (FEngine->View() && FForm.TabSet()->currentIndex() > tabCodeEditor)
            ShowPreviewPage();
    });
    FToolsMenu->addAction(sync);
    FToolsMenu->addSeparator();
    QAction* xray = make("ActXRay", QStringLiteral("Execute &XRay"), QString());
    connect(xray, &QAction::triggered, this, &TChildFormPreview::ActXRayExecute);
    QAction* visual = make("ActVisualEvent", QStringLiteral("Visual Event"), QString());
    connect(visual, &QAction::triggered, this, &TChildFormPreview::ActVisualEventExecute);
    QAction* devTools = make("ActDevTools", QStringLiteral("Developer Tools"), QString());
    devTools->setCheckable(true);
    connect(devTools, &QAction::triggered, this, [this](bool Checked) {
        if (Checked)
            ShowDevTools(false);
        else
            HideDevTools();
    });
    FToolsMenu->addActions({xray, visual, devTools});
    FSnippetsSeparator = FToolsMenu->addSeparator();
    FSnippetsSeparator->setObjectName(QStringLiteral("miSnippetsSeparator"));
    FSnippetsSeparator->setVisible(false);
    // Runs before each opening of the menu, so its state can be brought up to date then.
    connect(FToolsMenu, &QMenu::aboutToShow, this, &TChildFormPreview::miToolsPopup);
    auto* tools = new QToolButton(bar);
    tools->setObjectName(QStringLiteral("cmdTools"));
    tools->setText(QStringLiteral("Tools"));
    tools->setMenu(FToolsMenu);
    tools->setPopupMode(QToolButton::InstantPopup);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(tools);

    // The engine commands: the choice is stored; this engine serves every one. Internet
    // Explorer is chosen through the setting only, and Edge is not offered on this system.
    bar->addSeparator();
    const struct {
        const char* Name;
        const char* Caption;
        TPreviewBrowser Engine;
    } engines[] = {
        {"ActIE", "IE", pbIE}, {"ActWebkit", "Webkit", pbWebkit}, {"ActEdge", "Edge", pbEdge}};
    for (const auto& en : engines) {
        QAction* a = make(en.Name, QString::fromLatin1(en.Caption), QString());
        a->setCheckable(true);
        a->setVisible(en.Engine == pbWebkit);
        a->setEnabled(en.Engine != pbEdge);
        // The engine value is copied into the lambda. The array is local to this method and is
        // gone by the time the action is triggered, so a reference to its element would dangle.
        connect(a, &QAction::triggered, this,
                [this, engine = en.Engine] { ActEngineExecute(engine); });
        bar->addAction(a);
    }
    QAction* closeBar = make("ActCloseToolbar", QStringLiteral("Close Preview Toolbar"),
                             QStringLiteral("Closes this toolbar"));
    closeBar->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    connect(closeBar, &QAction::triggered, this, &TChildFormPreview::ActCloseToolbarExecute);
    bar->addAction(closeBar);

    QComboBox* box = FForm.cbxFileLocation();
    // Text typed into the box is not added to its list by the box itself. activated is emitted for
    // a user's choice only, so filling or setting the box in code does not navigate.
    box->setInsertPolicy(QComboBox::NoInsert);
    connect(box, &QComboBox::activated, this, [this] { cbxFileLocationChange(); });
}

// The handlers that were on the editor are kept and called first, so the preview adds to them
// instead of replacing them. The editor may still call the new handlers after the preview is gone,
// hence the QPointer, which is then null and ends the work there.
void TChildFormPreview::BindEditor() {
    TEasyEdit& edit = *FForm.Editor();
    QPointer<TChildFormPreview> self(this);
    const auto changed = edit.OnSourceChanged;
    edit.OnSourceChanged = [self, changed](TCustomEasyEdit* Sender, TEasyEditSourceStates State) {
        if (changed)
            changed(Sender, State);
        // Only a change that includes csEdit marks the preview as out of date. Two flags are set,
        // so that the refresh and the synchronisation can each clear its own.
        if (self && State.Contains(csEdit)) {
            self->FForm.NeedRefresh = true;
            self->NeedRefreshForSync = true;
        }
    };
    const auto selection = edit.OnSelectionChanged;
    edit.OnSelectionChanged = [self, selection](TCustomEasyEdit* Sender) {
        if (selection)
            selection(Sender);
        // The in-progress flag breaks a circle: a selection change that happens while the preview
        // is being synchronised does not start another synchronisation.
        if (self && self->FForm.DocType == 23 && self->PreviewSyncActive() &&
            !self->MarkdownPreviewSyncInProgress)
            self->SyncMarkdownPreviewToCursor(false);
    };
}

// ---- the document window's events ---------------------------------------------------------------

void TChildFormPreview::TabSetChange(int Index) {
    switch (Index) {
    case tabPreview:
        ShowPreviewView();
        break;
    case tabHSplitPreview:
        ShowHSplitView();
        break;
    case tabVSplitPreview:
        ShowVSplitView();
        break;
    default:
        ShowCodeView();
        break;
    }
}

void TChildFormPreview::DocTypeChanged(bool) {
    SetTabVisibility();
    RefreshPreviewBar();
}

// The preview file is updated before OnSaved is called, so the hook finds it already brought up to
// date for the save.
void TChildFormPreview::DocumentSaved(const QString& FileName) {
    UpdatePreviewFile(true, FileName);
    if (OnSaved)
        OnSaved(*this, FileName);
}

// After the current preview file is removed, the list of copies this window wrote is gone through
// as well. A copy whose name equals the document's own file name is left, since deleting it would
// delete the user's document. Names that are no longer files are passed over.
void TChildFormPreview::WindowClosing() {
    RemovePreviewFile(QString());
    // Nothing this window wrote stays behind.
    for (const QString& copy : std::as_const(FOwnCopies))
        if (copy != FForm.FName && QFileInfo(copy).isFile())
            QFile::remove(copy);
}

// ---- engine -------------------------------------------------------------------------------------

void TChildFormPreview::ShowEngineError() {
    static bool shown = false;
    FEngineFailed = true;
    if (!shown) {
        shown = true;
        ShowErrorMessage(strWebkitError);
    }
}

bool TChildFormPreview::ApplyPreviewEngine() {
    // An Edge engine cannot be made here: the choice falls back to Chromium, as a failed
    // creation of it would.
    if (TPreviewBrowser(AppSettings.PreviewBrowser & 0xFF) == pbEdge)
        AppSettings.PreviewBrowser = int(pbWebkit);
    // Only the low byte of the setting names the engine: a stored 0x102 would be read as 0x02. The
    // form's own field is set after the fallback above, so it never holds pbEdge here.
    FForm.FormPreviewBrowser = TPreviewBrowser(AppSettings.PreviewBrowser & 0xFF);
    const bool ok = CreateWebkitBrowser();
    if (!ok)
        ShowEngineError();
    // The actions are not in an exclusive group, so each check mark is set by comparison, which
    // leaves at most one checked. setChecked does not emit triggered, so this does not lead back
    // into ActEngineExecute.
    for (const auto& [name, engine] :
         {std::pair{"ActIE", pbIE}, std::pair{"ActWebkit", pbWebkit}, std::pair{"ActEdge", pbEdge}})
        if (QAction* a = Action(name))
            a->setChecked(FForm.FormPreviewBrowser == engine);
    return ok;
}

// Called on every showing of the preview; once the view exists it returns at once, keeping the
// page and the zoom. Only a new view starts again from zoom 0.
bool TChildFormPreview::CreateWebkitBrowser() {
    if (FEngine->View())
        return true;
    WebkitBrowserCustomZoom = 0;
    if (!FEngine->Create(FCanvas))
        return false;
    QWebEngineView* view = FEngine->View();
    view->setMouseTracking(true);
    view->installEventFilter(findChild<TPreviewWatcher*>());
    // Qt WebEngine hands keyboard input to an inner widget, the focus proxy. A filter on the view
    // alone would miss those keys.
    if (QWidget* proxy = view->focusProxy())
        proxy->installEventFilter(findChild<TPreviewWatcher*>());
    connect(view, &QWebEngineView::urlChanged, this, &TChildFormPreview::ShowPageAddress);
    // The render widget comes with the first load; its keys are watched then.
    connect(view, &QWebEngineView::loadStarted, this, [this] {
        // This runs at every load. Installing the same filter again only moves it to the front in
        // Qt, so a zoom key is not handled twice.
        if (QWebEngineView* v = FEngine->View())
            if (QWidget* proxy = v->focusProxy())
                proxy->installEventFilter(findChild<TPreviewWatcher*>());
    });
    // An address asked for before the view existed was kept by WebBrowserNavigate. It is taken and
    // cleared in one step, so it is loaded once; with none waiting, the view starts on a blank
    // page.
    const QString url = std::exchange(FUrlToLoadAfterCreated, QString());
    FEngine->Load(AddressToUrl(url.isEmpty() ? QStringLiteral("about:blank") : url));
    LayoutPreviewArea();
    return true;
}

void TChildFormPreview::ShowPreviewBrowser() {
    if (QWebEngineView* view = FEngine->View())
        view->show();
    FForm.FormResize();
    LayoutPreviewArea();
}

void TChildFormPreview::HidePreviewBrowser() {
    if (QWebEngineView* view = FEngine->View())
        view->hide();
}

QUrl TChildFormPreview::AddressToUrl(const QString& Address) const {
    return PreviewAddressToUrl(Address);
}

void TChildFormPreview::WebBrowserNavigate(const QString& URL, bool SaveScrollPosition) {
    // The page's last reported offsets go back after the load; without the wish, none do.
    FRestoreScrollX = SaveScrollPosition ? EdgeStoredScrollX : 0;
    FRestoreScrollY = SaveScrollPosition ? EdgeStoredScrollY : 0;
    QWebEngineView* view = FEngine->View();
    // Without a view the address is only remembered, and a later call replaces it, so the last one
    // wins when CreateWebkitBrowser loads it.
    if (!view) {
        FUrlToLoadAfterCreated = URL;
        return;
    }
    // A loading page does not take the keyboard from the editor; the mouse over the preview
    // gives it back.
    view->setEnabled(false);
    FEngine->Load(AddressToUrl(URL));
}

void TChildFormPreview::ReloadPreview() {
    QWebEngineView* view = FEngine->View();
    if (!view)
        return;
    // A reload always keeps the reader's place: the last offsets the page reported are set aside
    // here and put back by EngineLoadEnd.
    FRestoreScrollX = EdgeStoredScrollX;
    FRestoreScrollY = EdgeStoredScrollY;
    view->setEnabled(false);
    FEngine->Reload();
}

QString TChildFormPreview::GetPreviewLocation() const {
    return FEngine->View() ? FEngine->Location().toString() : QString();
}

void TChildFormPreview::ExecutePreviewScript(const QString& Code) {
    FEngine->RunScript(Code);
}

void TChildFormPreview::RunPreviewScriptFile(const QString& FileName) {
    ExecutePreviewScript(SafeLoadTextFile(FileName));
}

bool TChildFormPreview::CanUsePreviewTabs() const {
    // The :: is needed to reach the free function. Without it the name would find this member,
    // which takes no argument.
    return ::CanUsePreviewTabs(FForm.DocType);
}

// The tabs show only when the user's setting and the document type both allow them.
void TChildFormPreview::SetTabVisibility() {
    FForm.TabSet()->setVisible(AppSettings.PreviewTabs && CanUsePreviewTabs());
}

// The setting must be written before ApplyPreviewEngine, which reads the engine from it and not
// from the form. Choosing pbEdge therefore ends as pbWebkit, with the Webkit action checked. On
// success the current tab is shown again, which loads the page anew.
void TChildFormPreview::ActEngineExecute(TPreviewBrowser Engine) {
    AppSettings.PreviewBrowser = int(Engine);
    FForm.FormPreviewBrowser = Engine;
    if (ApplyPreviewEngine())
        TabSetChange(FForm.TabSet()->currentIndex());
}

// ---- view modes ---------------------------------------------------------------------------------

void TChildFormPreview::ShowCodeView() {
    FForm.Editor()->show();
    FForm.Editor()->setEnabled(true);
    FForm.LowerPane()->hide();
    HidePreviewBrowser();
    // A hidden page stops running.
    WebBrowserNavigate(QStringLiteral("about:blank"), false);
}

// NeedRefresh is cleared because the page is about to be shown from the current text. The editor
// is disabled as well as hidden, and the main window takes the focus, so typing does not reach an
// editor nobody can see.
void TChildFormPreview::ShowPreviewView() {
    FForm.NeedRefresh = false;
    FForm.Editor()->hide();
    FForm.Editor()->setEnabled(false);
    FForm.LowerPane()->show();
    ShowPreviewPage();
    if (TLarkwell* main = TLarkwell::MainForm())
        main->setFocus();
}

void TChildFormPreview::ShowHSplitView() {
    // Qt names the direction in which the panes are lined up, not the dividing bar. Vertical puts
    // editor and preview one above the other, with a horizontal bar between them; ShowVSplitView
    // is the reverse.
    FForm.Splitter()->setOrientation(Qt::Vertical);
    FForm.Editor()->show();
    FForm.Editor()->setEnabled(true);
    FForm.LowerPane()->show();
    ShowPreviewPage();
}

void TChildFormPreview::ShowVSplitView() {
    FForm.Splitter()->setOrientation(Qt::Horizontal);
    FForm.Editor()->show();
    FForm.Editor()->setEnabled(true);
    FForm.LowerPane()->show();
    ShowPreviewPage();
}

QString TChildFormPreview::ServerAddress(const QString& Path) const {
    return PreviewServerAddress(Path);
}

// The steps depend on their order: the view must exist before the navigation, or the address would
// only be stored, and PName is read after UpdatePreviewFile, so a name changed there is the one
// loaded. The load starts at the top, as no scroll position is kept. If the engine could not be
// made, the rest still runs, and WebBrowserNavigate keeps the address.
void TChildFormPreview::ShowPreviewPage() {
    ApplyPreviewEngine();
    ShowPreviewBrowser();
    UpdatePreviewFile(false, QString());
    FlagReloadWebBrowser = false;
    WebBrowserNavigate(ServerAddress(FForm.PName), false);
}

// ---- engine events ------------------------------------------------------------------------------

void TChildFormPreview::EngineLoadEnd(bool Ok) {
    // Offsets set aside by WebBrowserNavigate or ReloadPreview are used once: exchange sets them
    // to zero, so the next page the user opens does not jump. With 0 and 240 the script is
    // window.scroll(0,240). When both are zero nothing is run.
    if (FRestoreScrollX > 0 || FRestoreScrollY > 0) {
        ExecutePreviewScript(QStringLiteral("try{window.scroll(%1,%2);}catch(e){}")
                                 .arg(std::exchange(FRestoreScrollX, 0))
                                 .arg(std::exchange(FRestoreScrollY, 0)));
    }
    // Asked for after the restored scroll, so that the caret's place has the last word where both
    // apply.
    if (PreviewSyncActive())
        SyncWebkitPreviewToCursor(true);
    if (FForm.NeedFocusToEditor()) {
        if (TLarkwell* main = TLarkwell::MainForm())
            main->SetEditorFocus();
    }
    // Emitted last and for failed loads too, so a listener finds the steps above already started
    // and must look at Ok itself.
    emit PreviewLoaded(Ok);
}

void TChildFormPreview::ApplyZoom() {
    FEngine->SetZoomFactor(PreviewZoomFactor(WebkitBrowserCustomZoom));
    if (IsActiveChild())
        SetStatusText(PreviewZoomStatus(WebkitBrowserCustomZoom));
}

// The result tells the watcher whether to swallow the key. The keypad flag is accepted but not
// used, since Key alone decides the step.
bool TChildFormPreview::HandleZoomKey(int Key, Qt::KeyboardModifiers Modifiers, bool) {
    if (!IsPreviewZoomKey(Key, Modifiers))
        return false;
    WebkitBrowserCustomZoom = PreviewZoomStepAfterKey(WebkitBrowserCustomZoom, Key);
    ApplyZoom();
    return true;
}

void TChildFormPreview::PageMessage(const QString& Message) {
    if (Message.startsWith(QLatin1String("store_scroll:"))) {
        // A message such as "store_scroll:0:480" splits into three pieces and gives X = 0 and Y =
        // 480. With fewer pieces the old offsets stay, and a piece that is not a whole number
        // counts as 0. ReloadPreview later hands these offsets on.
        const QStringList pieces = Message.split(u':');
        if (pieces.size() > 2) {
            EdgeStoredScrollX = pieces[1].toInt();
            EdgeStoredScrollY = pieces[2].toInt();
        }
        return;
    }
    // Messages of no known kind are dropped, so a page may send others without effect.
    switch (PreviewSyncMessageKind(Message)) {
    case psmMarkdown:
        MarkdownMessage(Message);
        break;
    case psmElement:
        ElementMessage(Message);
        break;
    case psmNone:
        break;
    }
}
