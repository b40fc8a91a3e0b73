// The full-size preview window: one engine view between rulers in a scroll box, the address and
// size boxes, the page tools and the developer tools docked beside the page.
#include "preview/previewwindow.h"

#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "foundation/myunicode.h"
#include "platform/desktopprocs.h"
#include "platform/userinterface.h"
#include "preview/childformpreview.h"
#include "preview/previewcanvas.h"
#include "preview/previewrules.h"
#include "preview/webpreview.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"
#include "shell/helplookups.h"
#include "shell/larkwell.h"
#include "shell/larkwellservices.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

// Read when the window is created and written when it is freed; both must use the same key or the
// stored placement is not found again.
const QString PreviewWindowPlacementKey =
    QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Tools\\Preview");

namespace {

// The one preview window. QPointer turns null when the window is deleted, also by its owner, so
// the next ShowFullScreenPreview makes a new one.
QPointer<TfmPreview> Window;

// Text of the first address entry. While the address box shows it, the window follows the active
// document; with any other text it stays on the address last loaded.
const QString strGeneratePreviewFile = QStringLiteral("Generate Preview File");

// The entries of the size box when data/preview_sizes.ini is missing.
const char* const DefaultScreenSizes[] = {
    "1280 x 1024",        "1280 x 800",        "1366 x 768",
    "1024 x 768",         "800 x 600",         "640 x 480",
    "320 x 480 - iPhone", "768 x 1024 - iPad", "980 x 1090 - iPhone/iPad (default viewport)"};

// Null when there is no form or its preview is null or of another class; callers test for that.
TChildFormPreview* PreviewOf(TChildForm* Form) {
    return Form ? dynamic_cast<TChildFormPreview*>(Form->Preview()) : nullptr;
}

} // namespace

// The build order matters: the toolbar's commands work on the rulers and canvas made by
// BuildBrowserArea, LoadScreenSizes fills a box made by BuildToolbar, and ChooseEngine sets the
// check marks of the toolbar's actions and lays out the canvas.
TfmPreview::TfmPreview(QWidget* Owner) : QMainWindow(Owner, Qt::Window) {
    setObjectName(QStringLiteral("fmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    // Only the developer tools dock here.
    setDockOptions(QMainWindow::AnimatedDocks);
    FBrowser = new TWebPreview(this);
    FBrowser->OnLoadEnd = [this](bool Ok) { EngineLoadEnd(Ok); };
    FBrowser->OnPageMessage = [this](const QString& Text) { PageMessage(Text); };
    FBrowser->OnStatusText = [this](const QString& Text) { statusBar()->showMessage(Text); };
    // A window the page opens without the user asking for it is ignored.
    FBrowser->OnNewWindow = [this](const QUrl& Url, bool UserInitiated) {
        if (UserInitiated)
            OpenLinkAddress(Url.toString(), this);
    };
    FBrowser->OnInspectElement = [this] {
        // setChecked sends no toggled signal when the command is already checked, so the tools are
        // then shown directly; otherwise the signal's handler shows them.
        if (ActDevTools->isChecked())
            ShowDevTools(true);
        else
            ActDevTools->setChecked(true);
        // The tools open on the element once they are attached.
        QTimer::singleShot(1, this, [this] { FBrowser->InspectElement(); });
    };
    BuildBrowserArea();
    BuildToolbar();
    LoadScreenSizes();
    {
        // The toggled handler would write the setting back and lay out the canvas before there is
        // a view; with signals blocked only the check mark changes.
        const QSignalBlocker block(ActShowRulers);
        ActShowRulers->setChecked(AppSettings.PreviewWinRulers);
    }
    // Set before ChooseEngine, because LayoutCanvas takes the ruler size from whether PaintBoxX is
    // hidden.
    PaintBoxX->setVisible(AppSettings.PreviewWinRulers);
    PaintBoxY->setVisible(AppSettings.PreviewWinRulers);
    ChooseEngine();
    const int size = AppSettings.PreviewWinSize;
    // A stored index can lie past the end of a size list that has become shorter; "Fit to Window"
    // is taken then. setCurrentIndex does not emit activated, so the size is applied by hand
    // below.
    cbxSize->setCurrentIndex(size >= 0 && size < cbxSize->count() ? size : 0);
    ApplyScreenSize(cbxSize->currentIndex());
}

TfmPreview::~TfmPreview() {
    // Cleared before Discard, so that a load end or page message arriving while the engine goes
    // away does not call into a window that is being destroyed.
    FBrowser->OnLoadEnd = nullptr;
    FBrowser->OnPageMessage = nullptr;
    FBrowser->Discard();
}

void TfmPreview::BuildBrowserArea() {
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // The canvas gets its size from LayoutCanvas; a resizable widget would be stretched by the
    // scroll box instead.
    ScrollBox->setWidgetResizable(false);
    FCanvas = new QWidget;
    FCanvas->setObjectName(QStringLiteral("EdgePanel"));
    // The scroll box takes ownership of the canvas, which was made without a parent. The rulers
    // are its children, and the engine's view is created on it too.
    ScrollBox->setWidget(FCanvas);
    PaintBoxX = new TPreviewRulerBox(true, FCanvas);
    PaintBoxX->setObjectName(QStringLiteral("PaintBoxX"));
    PaintBoxY = new TPreviewRulerBox(false, FCanvas);
    PaintBoxY->setObjectName(QStringLiteral("PaintBoxY"));
    setCentralWidget(ScrollBox);
    // Lets eventFilter lay out the canvas again whenever the box changes size.
    ScrollBox->installEventFilter(this);

    DevToolsPanel = new QDockWidget(QStringLiteral("Developer Tools"), this);
    DevToolsPanel->setObjectName(QStringLiteral("DevToolsPanel"));
    DevToolsPanel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                               QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, DevToolsPanel);
    DevToolsPanel->hide();
    // Lets eventFilter notice when the panel is closed by its own button.
    DevToolsPanel->installEventFilter(this);
    // Docked elsewhere, the tools open again.
    connect(DevToolsPanel, &QDockWidget::dockLocationChanged, this, [this] {
        // BuildToolbar makes this action after the present method has run, hence the test for
        // null. The panel is already showing when it is moved, so ShowDevTools keeps its width.
        if (ActDevTools && ActDevTools->isChecked())
            ShowDevTools(false);
    });
}

void TfmPreview::BuildToolbar() {
    QToolBar* bar = addToolBar(QStringLiteral("Preview"));
    bar->setObjectName(QStringLiteral("tbPreview"));
    bar->setMovable(false);
    const auto make = [this](const char* Name, const QString& Caption) {
        auto* a = new QAction(Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        return a;
    };

    edAddress = new QComboBox(bar);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setEditable(true);
    // AddressEntered adds entries itself, after completing the address, so the box must not insert
    // the raw text.
    edAddress->setInsertPolicy(QComboBox::NoInsert);
    // What the user types is the address: no completion puts another one in its place.
    edAddress->setCompleter(nullptr);
    edAddress->setMinimumContentsLength(50);
    edAddress->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Must stay at index 0: the code compares with itemText(0), and further addresses are inserted
    // from index 1 on.
    edAddress->addItem(strGeneratePreviewFile);
    connect(edAddress, &QComboBox::activated, this,
            [this](int Index) { AddressEntered(edAddress->itemText(Index)); });
    connect(edAddress->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { AddressEntered(edAddress->currentText()); });
    bar->addWidget(edAddress);

    ActRefresh = make("ActRefresh", QStringLiteral("Refresh"));
    ActRefresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    ActRefresh->setToolTip(QStringLiteral("Refresh Preview"));
    ActRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ActRefresh->setShortcutContext(Qt::WindowShortcut);
    connect(ActRefresh, &QAction::triggered, this, [this] {
        // With an address in the box, FURL is loaded again, not text typed but not yet entered.
        // With the first entry, the active document's preview file is brought up to date first.
        if (edAddress->currentText() != edAddress->itemText(0))
            DoPreview(CurFName, FURL, false);
        else
            RefreshBrowsers(true, false);
    });
    bar->addAction(ActRefresh);

    ToolsMenu = new QMenu(QStringLiteral("Tools"), this);
    ToolsMenu->setObjectName(QStringLiteral("miTools"));
    ActShowRulers = make("ActShowRulers", QStringLiteral("Show Rulers"));
    ActShowRulers->setCheckable(true);
    connect(ActShowRulers, &QAction::toggled, this, [this](bool Checked) {
        AppSettings.PreviewWinRulers = Checked;
        PaintBoxX->setVisible(Checked);
        PaintBoxY->setVisible(Checked);
        LayoutCanvas();
    });
    ToolsMenu->addAction(ActShowRulers);
    ToolsMenu->addSeparator();
    ActXRay = make("ActXRay", QStringLiteral("Execute &XRay"));
    connect(ActXRay, &QAction::triggered, this,
            [this] { RunPageScript(ProgramFolder() + QStringLiteral("data/wxray.js")); });
    ActVisualEvent = make("ActVisualEvent", QStringLiteral("Visual Event"));
    connect(ActVisualEvent, &QAction::triggered, this,
            [this] { RunPageScript(ProgramFolder() + QStringLiteral("data/wvisualevent.js")); });
    ActDevTools = make("ActDevTools", QStringLiteral("Developer Tools"));
    ActDevTools->setCheckable(true);
    // Bound to toggled, not triggered, so that setChecked from the inspect command and from the
    // closed panel takes the same way as a click.
    connect(ActDevTools, &QAction::toggled, this, [this](bool Checked) {
        if (Checked)
            ShowDevTools(false);
        else
            HideDevTools();
    });
    ToolsMenu->addActions({ActXRay, ActVisualEvent, ActDevTools});
    FSnippetsSeparator = ToolsMenu->addSeparator();
    // ToolsPopup shows the separator once there is a snippet to put below it.
    FSnippetsSeparator->setVisible(false);
    connect(ToolsMenu, &QMenu::aboutToShow, this, &TfmPreview::ToolsPopup);
    auto* tools = new QToolButton(bar);
    tools->setObjectName(QStringLiteral("cmdTools"));
    tools->setText(QStringLiteral("Tools"));
    tools->setMenu(ToolsMenu);
    tools->setPopupMode(QToolButton::InstantPopup);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(tools);

    bar->addSeparator();
    ActIE = make("ActIE", QStringLiteral("Internet Explorer"));
    ActWebkit = make("ActWebkit", QStringLiteral("Chrome (Webkit)"));
    ActEdge = make("ActEdge", QStringLiteral("Edge"));
    for (const auto& [action, engine] :
         {std::pair{ActIE, pbIE}, std::pair{ActWebkit, pbWebkit}, std::pair{ActEdge, pbEdge}}) {
        // The actions share no group, so a click changes only the clicked one; ChooseEngine then
        // sets all three check marks from the setting.
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, engine = engine] { ActEngineExecute(engine); });
        bar->addAction(action);
    }
    // There is no view of that engine on this system: the command stays, disabled and not
    // offered.
    ActEdge->setEnabled(false);
    ActEdge->setVisible(false);

    bar->addSeparator();
    cbxSize = new QComboBox(bar);
    cbxSize->setObjectName(QStringLiteral("cbxSize"));
    cbxSize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes only from a choice by the user; code that sets the index has to call
    // ApplyScreenSize itself.
    connect(cbxSize, &QComboBox::activated, this, &TfmPreview::ApplyScreenSize);
    bar->addWidget(cbxSize);

    auto* close = make("ActClose", QStringLiteral("Close"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The action sits in no menu or toolbar, and its shortcut works only when it is added to a
    // widget.
    addAction(close);
}

void TfmPreview::LoadScreenSizes() {
    QStringList lines;
    if (!ReadPreviewSizeLines(lines))
        for (const char* size : DefaultScreenSizes)
            lines << QString::fromLatin1(size);
    cbxSize->clear();
    // Index 0 has to be this entry, since ApplyScreenSize reads it as no fixed size. The setting
    // stores the index, not the text, so the order of the lines matters for a stored choice.
    cbxSize->addItem(QStringLiteral("Fit to Window"));
    cbxSize->addItems(lines);
}

void TfmPreview::ChooseEngine() {
    // A stored Edge choice falls back to Chromium, as a failed creation of that engine would.
    if (TPreviewBrowser(AppSettings.PreviewBrowser & 0xFF) == pbEdge)
        AppSettings.PreviewBrowser = int(pbWebkit);
    FormPreviewBrowser = TPreviewBrowser(AppSettings.PreviewBrowser & 0xFF);
    // The view is created once and kept when the choice changes. If creation fails, the next call
    // tries again.
    if (!FBrowser->View() && FBrowser->Create(FCanvas)) {
        // A new view starts at 100 %, which is step 0.
        WebkitBrowserCustomZoom = 0;
        WatchView();
        FBrowser->View()->show();
    }
    ActIE->setChecked(FormPreviewBrowser == pbIE);
    ActWebkit->setChecked(FormPreviewBrowser == pbWebkit);
    ActEdge->setChecked(FormPreviewBrowser == pbEdge);
    // While Internet Explorer is the stored choice the buttons show in any case, so that the user
    // can switch away from it.
    const bool choice = ShowBrowserChoice || FormPreviewBrowser == pbIE;
    ActIE->setVisible(choice);
    ActWebkit->setVisible(choice);
    LayoutCanvas();
    // The address is loaded again in full, even though it has not changed.
    if (!FURL.isEmpty())
        DoPreview(CurFName, FURL, true);
}

// The setting is written first because ChooseEngine reads the engine from it.
void TfmPreview::ActEngineExecute(TPreviewBrowser Engine) {
    AppSettings.PreviewBrowser = int(Engine);
    ChooseEngine();
    ApplyScreenSize(cbxSize->currentIndex());
}

void TfmPreview::WatchView() {
    QWebEngineView* view = FBrowser->View();
    if (!view)
        return;
    view->installEventFilter(this);
    if (QWidget* proxy = view->focusProxy())
        proxy->installEventFilter(this);
    // The render widget comes with the first load; its keys are watched then.
    connect(view, &QWebEngineView::loadStarted, this, [this] {
        // The proxy is looked up anew at each load start. Installing the same filter twice on one
        // object does not make it run twice, so repeated loads do no harm.
        if (QWebEngineView* v = FBrowser->View())
            if (QWidget* proxy = v->focusProxy())
                proxy->installEventFilter(this);
    });
}

void TfmPreview::ApplyScreenSize(int Index) {
    int w = 0, h = 0;
    if (Index > 0) {
        ParsePreviewSize(cbxSize->itemText(Index), w, h);
        // A line without two usable numbers stands for the whole screen. "1280 x tall" reads as
        // 1280 and 0, and then both values are replaced by the screen's.
        if (w <= 0 || h <= 0) {
            const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
            w = s ? s->size().width() : 0;
            h = s ? s->size().height() : 0;
        }
    }
    // 0 by 0 stands for "Fit to Window"; LayoutCanvas passes both values on.
    CustomWidth = w;
    CustomHeight = h;
    AppSettings.PreviewWinSize = std::max(0, Index);
    LayoutCanvas();
}

void TfmPreview::LayoutCanvas() {
    // isHidden tells whether the ruler itself was switched off. isVisible would also be false
    // while the window is not shown yet, as during construction.
    LayoutPreviewCanvas(ScrollBox, FCanvas, PaintBoxX, PaintBoxY, FBrowser->View(), CustomWidth,
                        CustomHeight, PreviewRulerSize(this, !PaintBoxX->isHidden()));
}

bool TfmPreview::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Resize:
        // The scroll box's viewport has its new size only after the box's own handling.
        if (Watched == ScrollBox)
            QMetaObject::invokeMethod(this, &TfmPreview::LayoutCanvas, Qt::QueuedConnection);
        break;
    case QEvent::Close:
        // The panel closed by its own button: the command follows.
        if (Watched == DevToolsPanel && ActDevTools->isChecked())
            ActDevTools->setChecked(false);
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Only keys of the view and its focus proxy zoom; keys of the scroll box and the tools
        // panel pass on.
        if (Watched == ScrollBox || Watched == DevToolsPanel)
            break;
        auto* key = static_cast<QKeyEvent*>(Event);
        // Without the keypad flag, plus, minus and 0 on the number pad count like those of the
        // main keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // The page's zoom keys are the view's.
        if (Event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt send the key as a normal key press instead of
            // looking for a shortcut; the zoom itself happens on that key press.
            if (IsPreviewZoomKey(key->key(), mods)) {
                key->accept();
                return true;
            }
        } else if (HandleZoomKey(key->key(), mods)) {
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

bool TfmPreview::HandleZoomKey(int Key, Qt::KeyboardModifiers Modifiers) {
    if (!IsPreviewZoomKey(Key, Modifiers))
        return false;
    // From step 0 a plus gives step 1, factor 1.1 and the status "Zoom 110%". At either end of the
    // range the step stays where it is.
    WebkitBrowserCustomZoom = PreviewZoomStepAfterKey(WebkitBrowserCustomZoom, Key);
    FBrowser->SetZoomFactor(PreviewZoomFactor(WebkitBrowserCustomZoom));
    statusBar()->showMessage(PreviewZoomStatus(WebkitBrowserCustomZoom), 3000);
    return true;
}

void TfmPreview::RefreshBrowsers(bool FocusWindow, bool DoNotUpdatePreview) {
    TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
    if (!form)
        return;
    // Remembered until the load ends: EngineLoadEnd gives the focus back to the editor after a
    // refresh that was not meant to bring this window forward.
    IsWindowRefreshing = !FocusWindow;
    if (edAddress->currentText() != edAddress->itemText(0)) {
        DoPreview(CurFName, FURL, false);
        return;
    }
    // Skipped when the caller has already written the preview file.
    if (!DoNotUpdatePreview)
        if (TChildFormPreview* p = PreviewOf(form))
            p->UpdatePreviewFile(false, QString());
    // The same document keeps its place even when its preview file changes (a copy of the
    // changed text in place of the saved file).
    FSameDocument = form->FName == std::exchange(CurDocument, form->FName);
    // PName is read after UpdatePreviewFile, so a preview file changed there is the one loaded. It
    // serves both as the name to compare and as the address.
    DoPreview(form->PName, form->PName, false);
}

void TfmPreview::DoPreview(const QString& FName, const QString& URL, bool MustReload) {
    const bool same = FName == CurFName || std::exchange(FSameDocument, false);
    CurFName = FName;
    // Compared before FURL is overwritten in the next step; afterwards the two would be equal
    // every time.
    const bool reload = MustReload || URL != FURL;
    FURL = URL;
    // Only the load uses the server address. FURL keeps the address as given, so later calls
    // compare like with like.
    const QString address = PreviewServerAddress(URL);
    // Name and address are already stored here, so ChooseEngine can load them once a view exists.
    if (!FBrowser->View())
        return;
    if (same) {
        // The page says where it is now; the load puts it back there.
        FBrowser->RunScript(
            QStringLiteral("try{window.chrome.webview.postMessage(\"store_scroll:\" + "
                           "Math.round(window.pageXOffset) + \":\" + "
                           "Math.round(window.pageYOffset));}catch(e){}"));
        // EngineLoadEnd reads this flag and scrolls to the place that PageMessage has stored.
        FRestoreScroll = true;
    } else {
        // Another document starts at the top.
        FRestoreScroll = false;
        StoredScrollX = StoredScrollY = 0;
    }
    // The page's location can differ from the address given (a server address, an anchor):
    // a changed address is loaded, the same one reloaded without the cache.
    if (reload || FBrowser->Location().isEmpty() ||
        FBrowser->Location() == QUrl(QStringLiteral("about:blank")))
        FBrowser->Load(PreviewAddressToUrl(address));
    else
        FBrowser->Reload();
}

void TfmPreview::PageMessage(const QString& Message) {
    if (!Message.startsWith(QLatin1String("store_scroll:")))
        return;
    const QStringList pieces = Message.split(u':');
    // "store_scroll:0:840" splits into three pieces, giving X 0 and Y 840. A piece that is not a
    // number becomes 0.
    if (pieces.size() > 2) {
        StoredScrollX = pieces[1].toInt();
        StoredScrollY = pieces[2].toInt();
    }
}

void TfmPreview::EngineLoadEnd(bool Ok) {
    // The exchange stands first so that the flag is cleared at every load end, even when there is
    // nothing to scroll. A link followed later therefore does not jump to the old place.
    if (std::exchange(FRestoreScroll, false) && (StoredScrollX > 0 || StoredScrollY > 0))
        FBrowser->RunScript(QStringLiteral("try{window.scroll(%1,%2);}catch(e){}")
                                .arg(StoredScrollX)
                                .arg(StoredScrollY));
    if (IsWindowRefreshing) {
        TChildForm* form = ChildFormManager ? ChildFormManager->ActiveChild() : nullptr;
        if (form && form->NeedFocusToEditor())
            if (TLarkwell* main = TLarkwell::MainForm())
                main->SetEditorFocus();
    }
    // Sent for failed loads too, with Ok false.
    emit PreviewLoaded(Ok);
}

void TfmPreview::AddressEntered(const QString& Text) {
    if (Text == edAddress->itemText(0)) {
        RefreshBrowsers(true, false);
        return;
    }
    QString url = Text.trimmed();
    if (url.isEmpty())
        return;
    // An existing file or a text with "://" is taken as it is; anything else, such as a bare host
    // name, gets the http scheme.
    if (!QFileInfo::exists(url) && !url.contains(QLatin1String("://")))
        url.prepend(QStringLiteral("http://"));
    // An address already in the list is not added twice; a new one goes right below the first
    // entry.
    if (edAddress->findText(url, Qt::MatchExactly) < 0)
        edAddress->insertItem(1, url);
    // Puts the completed address into the box, which makes the refresh commands stay on it instead
    // of the active document.
    edAddress->setCurrentIndex(edAddress->findText(url, Qt::MatchExactly));
    IsWindowRefreshing = false;
    DoPreview(CurFName, url, true);
}

void TfmPreview::ShowDevTools(bool AtContextMenu) {
    Q_UNUSED(AtContextMenu);
    if (!FBrowser->View())
        return;
    // Read before the panel is shown. It is true at each opening from the hidden state, not just
    // the first one.
    const bool first = DevToolsPanel->isHidden();
    if (QWebEngineView* tools = FBrowser->ShowDevTools(DevToolsPanel);
        tools && DevToolsPanel->widget() != tools)
        DevToolsPanel->setWidget(tools);
    DevToolsPanel->show();
    if (first && !DevToolsPanel->isFloating()) {
        const int total = width();
        // Half the window up to a width of 1000, a third above it: 1000 gives 500 and 1500 gives
        // 500. A width the user has dragged stays while the panel is open.
        resizeDocks({DevToolsPanel}, {total <= 1000 ? total / 2 : total / 3}, Qt::Horizontal);
    }
    LayoutCanvas();
}

void TfmPreview::HideDevTools() {
    FBrowser->HideDevTools();
    DevToolsPanel->hide();
    LayoutCanvas();
}

void TfmPreview::ToolsPopup() {
    // Read at every opening of the menu, so new snippets appear without a restart. An item already
    // made is found by its name and kept.
    for (const TBookmarklet& b : ReadBookmarklets()) {
        const QString itemName = QStringLiteral("miSnippet%1").arg(b.Number);
        if (ToolsMenu->findChild<QAction*>(itemName))
            continue;
        FSnippetsSeparator->setVisible(true);
        auto* item = new QAction(b.Caption, ToolsMenu);
        item->setObjectName(itemName);
        // The item holds only the number; its script file is looked up on the click, and an empty
        // name runs nothing.
        connect(item, &QAction::triggered, this, [this, n = b.Number] {
            if (const QString file = BookmarkletScriptFile(n); !file.isEmpty())
                RunPageScript(file);
        });
        ToolsMenu->addAction(item);
    }
}

void TfmPreview::RunPageScript(const QString& FileName) {
    const QString code = SafeLoadTextFile(FileName);
    if (!code.isEmpty())
        FBrowser->RunScript(code);
}

TfmPreview* PreviewWindow() {
    return Window;
}

void ShowFullScreenPreview(QWidget* Owner) {
    if (!Window) {
        Window = new TfmPreview(Owner);
        // The stored placement is applied only to a newly made window; one that still exists keeps
        // its present place.
        if (!LoadWindowPlacement(Window, PreviewWindowPlacementKey)) {
            // Nothing stored: maximised, coming back to most of the screen when restored (and
            // there at once where no window manager maximises).
            if (const QScreen* s =
                    Owner && Owner->screen() ? Owner->screen() : QGuiApplication::primaryScreen()) {
                const QRect area = s->availableGeometry();
                // Three quarters of each side: an area of 1600 by 900 gives 1200 by 675, centred.
                const QSize size = area.size() * 3 / 4;
                Window->setGeometry(
                    QRect(area.center() - QPoint(size.width(), size.height()) / 2, size));
            }
            Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
        }
    }
    TfmPreview* w = Window;
    // show() alone would leave a minimised window minimised.
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    // RefreshBrowsers returns before setting this flag when no document is active, so it is
    // cleared here as well.
    w->IsWindowRefreshing = false;
    w->RefreshBrowsers(true, false);
}

void RefreshPreviewWindowAfterSave(const QString& FileName, bool PreviewFileWritten) {
    TfmPreview* w = Window;
    if (!w || !w->isVisible())
        return;
    // The saved document is the one shown, whether as its file or as a copy of its text.
    if (!FileName.isEmpty() && FileName != w->CurFName && FileName != w->CurDocument)
        return;
    // False leaves the focus with the editor. PreviewFileWritten keeps the file from being written
    // a second time.
    w->RefreshBrowsers(false, PreviewFileWritten);
}

void FreePreviewWindow() {
    if (!Window)
        return;
    // The placement has to be saved before the delete, which also turns Window null.
    SaveWindowPlacement(Window, PreviewWindowPlacementKey);
    delete Window.data();
}
