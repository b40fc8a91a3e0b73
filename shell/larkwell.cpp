#include "shell/larkwell.h"

#include "foundation/myunicode.h"
#include "foundation/registryapi.h"
#include "foundation/sysprocs.h"
#include "platform/docksite.h"
#include "shell/appfolders.h"
#include "shell/backgroundwriter.h"
#include "shell/constants.h"
#include "shell/crashreport.h"
#include "shell/datamain.h"
#include "shell/documenttext.h"
#include "shell/environment.h"
#include "shell/filetypes.h"
#include "shell/floatingwindows.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/splashwindow.h"
#include "shell/stylemanager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSessionManager>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QUrl>

TLarkwell* TLarkwell::FMainForm = nullptr;
bool TLarkwell::Creating = false;
bool TLarkwell::ClosingRequested = false;
bool TLarkwell::ExportRequested = false;
bool TLarkwell::ImportRequested = false;
bool TLarkwell::RestartRequested = false;
bool TLarkwell::ImportRun = false;
std::function<void()> TLarkwell::OnShowWelcome;
bool TLarkwell::GuideFirstStart = false;
const QString TLarkwell::OpenDocumentsKey =
    QStringLiteral("\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Open Documents");

namespace {
bool IsFileList(const QString& Name) {
    return Name.endsWith(QLatin1String(".flist"), Qt::CaseInsensitive);
}
} // namespace

TLarkwell::TLarkwell(QWidget* AParent) : QMainWindow(AParent) {
    Creating = true;
    ClosingRequested = false;
    ExportRequested = false;
    ImportRequested = false;
    RestartRequested = false;
    // The import run does its work unseen.
    if (ImportRun)
        setWindowOpacity(0);
    setObjectName(QStringLiteral("Larkwell"));
    setWindowTitle(AppTitle);
    setAcceptDrops(true);
    setDockNestingEnabled(true);
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);

    FMainForm = this;
    FDockSite = new TDockSite(this);
    FDockSite->setObjectName(QStringLiteral("DockSite"));
    setCentralWidget(FDockSite);

    FStatusBar = new TShellStatusBar(this);
    FStatusPanelProject = new QLabel(FStatusBar);
    FStatusPanelProject->setObjectName(QStringLiteral("StatusPanelProject"));
    FStatusPanelProject->setFrameShape(QFrame::StyledPanel);
    FStatusPanelProject->setContentsMargins(6, 0, 6, 0);
    FStatusPanelProject->setMinimumWidth(156);
    FStatusBar->addPermanentWidget(FStatusPanelProject);
    setStatusBar(FStatusBar);
    SetShellStatusBar(FStatusBar);

    FAddPanel = new QWidget(this);
    FAddPanel->setObjectName(QStringLiteral("AddPanel"));
    auto* encodingRow = new QHBoxLayout(FAddPanel);
    encodingRow->setContentsMargins(0, 0, 0, 0);
    auto* encodingLabel = new QLabel(QStringLiteral("Encoding:"), FAddPanel);
    encodingLabel->setObjectName(QStringLiteral("lbEncoding"));
    FEncoding = new QComboBox(FAddPanel);
    FEncoding->setObjectName(QStringLiteral("cbxEncoding"));
    FEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8"),
                         QStringLiteral("UTF-8 without BOM"), QStringLiteral("UTF-16")});
    encodingLabel->setBuddy(FEncoding);
    encodingRow->addWidget(encodingLabel);
    encodingRow->addWidget(FEncoding, 1);
    FAddPanel->hide();
    CreateServices();

    FPendingFilesTimer.setInterval(50);
    connect(&FPendingFilesTimer, &QTimer::timeout, this, &TLarkwell::PendingFilesTimerEvent);
    FTmpTimer.setInterval(200);
    FTmpTimer.setSingleShot(true);
    connect(&FTmpTimer, &QTimer::timeout, this, [this] {
        if (OnActivationCheck)
            OnActivationCheck();
    });
    FSettingsTimer.setInterval(SettingsSaveDelay);
    FSettingsTimer.setSingleShot(true);
    connect(&FSettingsTimer, &QTimer::timeout, this, [this] { SaveSettingsNow(); });
    FRecoveryTimer.setInterval(RecoveryPassMs);
    connect(&FRecoveryTimer, &QTimer::timeout, this, [this] {
        if (OnRecoveryTimer)
            OnRecoveryTimer();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState State) {
                    if (State == Qt::ApplicationActive && OnActivationCheck)
                        FTmpTimer.start();
                });
        // Hints of one blank are there to be not shown.
        app->installEventFilter(this);
    }
    auto* closeDocument = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F4")), this);
    connect(closeDocument, &QShortcut::activated, this, [this] {
        if (OnCloseActiveDocument)
            OnCloseActiveDocument();
    });

    // The file-type groups first: the settings hold their extension lists. The environment
    // lists before the settings, whose migrations work on the dialog types.
    TDataMain* data = DataMain();
    InitFileTypeGroups(data ? data->HighlighterLookup() : THighlighterLookup());
    Environment().ImportRun = ImportRun;
    LoadEnvironment();
    LoadGlobalSettings();
    if (data) {
        data->SaveDialogPanel = FAddPanel;
        data->SaveDialogPanelOwner = this;
        data->SetInterfaceLanguage(AppSettings.InterfaceLanguage);
        if (AppSettings.WatchClipboard)
            data->StartClipboardMonitoring();
    }
    // The first start's wizard may write the layout files and choose the style applied below.
    // The first window of a new user: no run has kept a layout yet.
    FFirstWindow = GuideFirstStart && AppSettings.ShowWelcome && !ImportRun &&
                   !LayoutsFolder().isEmpty() &&
                   !QFileInfo::exists(LayoutsFolder() + QStringLiteral("Default.lmd"));
    if (AppSettings.ShowWelcome && !ImportRun && OnShowWelcome) {
        // A first start has no earlier session of its own: recovery data found then is not
        // its to offer.
        FFirstStart = true;
        HideSplash();
        OnShowWelcome();
        AppSettings.ShowWelcome = false;
        // The choices are kept now: a run that ends badly must not bring the wizard back.
        SaveSettingsNow();
    }
    ApplyPlacement();
    CreateToolPanels();
    // Projects come with the project manager; until then there is none to show.
    FStatusPanelProject->setText(AppSettings.SelectedProject.isEmpty()
                                     ? QStringLiteral("no project loaded")
                                     : AppSettings.SelectedProject);

    // A session that ends closes the window as the user would, prompts included.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TLarkwell::CommitData);

    // The interface style, before the first show. A dock style that cannot be read leaves the
    // rest of the style undone; the window still opens.
    try {
        TLarkwellStyleManager::UpdateInterfaceStyle();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    Creating = false;
}

TLarkwell::~TLarkwell() {
    TfmFloating::FreeFloatingForms();
    for (const QString& file : std::as_const(TempFilesToDelete))
        QFile::remove(file);
    if (FMainForm == this)
        FMainForm = nullptr;
    if (ShellStatusBar() == FStatusBar)
        SetShellStatusBar(nullptr);
    if (TDataMain* data = DataMain(); data && data->SaveDialogPanel == FAddPanel) {
        data->SaveDialogPanel = nullptr;
        data->SaveDialogPanelOwner = nullptr;
    }
    // Everything is written now: the archive work and the restart come last.
    if (FClosed) {
        // A clean end leaves no recovery data: the next start has nothing to offer. A session
        // that ended without questions left its copies for the next start.
        if (AppSettings.CrashRecovery && !FSessionEnded) {
            // A copy still being written would bring the folder back.
            BackgroundFileWriter().Flush();
            DeleteFolderTree(RecoveryFolder());
        }
        TrimMemoryFile();
        SaveHiddenToolPanels();
        if (TDataMain* data = DataMain()) {
            data->StopClipboardMonitoring();
            if (ExportRequested)
                data->SettingsExport();
            else if (ImportRequested)
                data->SettingsImport();
        }
        if (RestartRequested) {
            if (OnRestart)
                OnRestart();
            else
                QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        }
    }
}

void TLarkwell::UpdateAppTitle() {
    const auto title = [](QWidget* Document) {
        return Document && !Document->windowTitle().isEmpty()
                   ? AppTitle + QStringLiteral(" - [") + Document->windowTitle() + QLatin1Char(']')
                   : AppTitle;
    };
    setWindowTitle(title(ActiveChildOfForm.data()));
    // Each floating window names its own active document.
    if (OnFloatingWindows) {
        for (const auto& [window, document] : OnFloatingWindows()) {
            if (window && window->isVisible())
                window->setWindowTitle(title(document));
        }
    }
}

void TLarkwell::RefreshKeyboard(bool Overwrite) {
    FStatusBar->StatusPanelModified()->setProperty("overwrite", Overwrite);
}

void TLarkwell::ActiveWindowChanged() {
    if (OnActiveWindowChanged)
        OnActiveWindowChanged();
}

void TLarkwell::ClosedWindow(bool WasActive) {
    // The closing window is still counted: fewer than two means it was the last.
    if (!OnDocumentNames || OnDocumentNames().size() < 2) {
        if (OnResetPreviewCommands)
            OnResetPreviewCommands(AppSettings.PreviewToolbar, AppSettings.PreviewRulers,
                                   AppSettings.PreviewSynch);
        if (OnDisableDocumentCommands)
            OnDisableDocumentCommands();
    }
    if (WasActive) {
        if (OnClearInspector)
            OnClearInspector();
        if (OnResetCodeExplorer)
            OnResetCodeExplorer();
    }
    if (OnClosedWindow)
        OnClosedWindow(WasActive);
}

void TLarkwell::ApplyPlacement() {
    TFormPlacement p = MainWindowPlacement;
    if (!p.Valid) {
        p = TFormPlacement();
        SetDefaultPlacement(p, CurrentDesktopMetrics());
        p.Valid = true;
    }
    SetFormPlacement(p, this);
}

void TLarkwell::StorePlacement() {
    // A size too small to keep is left out of the record, and the save keeps the stored one.
    GetFormPlacement(this, MainWindowPlacement);
}

bool TLarkwell::event(QEvent* Event) {
    // A hint of a menu entry or button becomes the main status text.
    if (Event->type() == QEvent::StatusTip) {
        SetStatusText(static_cast<QStatusTipEvent*>(Event)->tip());
        return true;
    }
    return QMainWindow::event(Event);
}

bool TLarkwell::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        const auto* widget = qobject_cast<QWidget*>(Watched);
        if (widget && widget->toolTip() == QLatin1String(" "))
            return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TLarkwell::setVisible(bool Visible) {
    // "Default.lmd" holds the toolbars' sides, rows and order besides the panels, and the window
    // state restores only toolbars that exist: it is applied once the program has made them
    // all (and read "Default.lay"), just before the window first shows.
    if (Visible && !FLayoutLoaded) {
        FLayoutLoaded = true;
        LoadToolPanelLayout();
    }
    QMainWindow::setVisible(Visible);
}

void TLarkwell::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TLarkwell::FormShow() {
    // A window that lies on no screen comes to the middle of the primary one.
    const QRect frame = frameGeometry();
    const QRect kept = KeptOnScreen(frame);
    if (kept != frame)
        move(kept.topLeft());

    // What a run that did not end properly left behind comes first, and stands in for the
    // last run's documents. An import run restarts at once: the next start offers it.
    const bool recovered = !ImportRun && !FFirstStart && OnOfferRecovery && OnOfferRecovery();
    // The start documents: the last run's when asked for, then those named.
    if (AppSettings.StartOpen == 1 && !recovered)
        ReopenLastDocuments();
    if (FStartDocuments.isEmpty()) {
        // Recovered documents are what the user works on: no empty one is put in front of them.
        if (AppSettings.StartOpen == 0 && OnNewDocument && !recovered)
            OnNewDocument();
    } else {
        for (const QString& name : FStartDocuments)
            OpenDocumentName(name);
    }
    ToolPanelsShown();
    if (ImportRun) {
        // Every highlighter is loaded so that its colours are written back too; then the
        // window closes, the settings go to the per-user store and the program starts again.
        if (TDataMain* data = DataMain()) {
            for (const char* name : TDataMain::HighlighterNames())
                data->InitParserScript(data->ParserByName(QString::fromLatin1(name)));
        }
        RestartRequested = true;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    FRecoveryTimer.start();
    if (OnPluginSignal)
        OnPluginSignal(QStringLiteral("ready"), QVariant());
    if (OnFirstShown)
        OnFirstShown();
}

void TLarkwell::ReopenLastDocuments() {
    QStringList names;
    // The list lives in the per-user store also when the program runs portable.
    LoadStringsFromStore(names, OpenDocumentsKey, false);
    QString active;
    for (int i = 0; i < names.size(); ++i) {
        const QString name = PathFromPortable(names[i]);
        if (!QFileInfo(name).isFile() || !OnOpenFile)
            continue;
        OnOpenFile(name);
        if (i == AppSettings.OpenDocIndex)
            active = name;
    }
    // The document that was in front at the close is in front again.
    if (!active.isEmpty() && OnActivateDocument)
        OnActivateDocument(active);
    FOpenedLastFiles = true;
}

QString TLarkwell::LastFrontDocument() const {
    QStringList names;
    LoadStringsFromStore(names, OpenDocumentsKey, false);
    const int index = AppSettings.OpenDocIndex;
    return index >= 0 && index < names.size() ? PathFromPortable(names[index]) : QString();
}

void TLarkwell::OpenDocumentName(const QString& Name) {
    const QString name = Name.trimmed();
    if (name.isEmpty())
        return;
    if (IsFileList(name)) {
        if (OnOpenFileList)
            OnOpenFileList(name);
    } else if (OnOpenFile) {
        OnOpenFile(name);
    }
}

void TLarkwell::QueueDocuments(const QStringList& Documents) {
    // Even a hand-over without documents brings the window forward.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    for (const QString& d : Documents) {
        if (!d.trimmed().isEmpty())
            FPendingFilesToOpen.append(d);
    }
    if (!FPendingFilesToOpen.isEmpty() && !FPendingFilesTimer.isActive())
        FPendingFilesTimer.start();
}

void TLarkwell::PendingFilesTimerEvent() {
    // One document per tick, never while the last one is still being opened (a question the
    // opening asks runs a loop of its own).
    if (FFlagOpeningFile)
        return;
    if (FPendingFilesToOpen.isEmpty()) {
        FPendingFilesTimer.stop();
        return;
    }
    const QString name = FPendingFilesToOpen.takeFirst();
    FFlagOpeningFile = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FFlagOpeningFile};
    OpenDocumentName(name);
    if (isMinimized())
        showNormal();
    update();
}

void TLarkwell::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TLarkwell::dropEvent(QDropEvent* Event) {
    Event->acceptProposedAction();
    if (OpenDroppedFiles(Event->mimeData()->urls())) {
        raise();
        activateWindow();
    }
}

bool TLarkwell::OpenDroppedFiles(const QList<QUrl>& Urls) {
    bool opened = false;
    for (const QUrl& url : Urls) {
        if (!url.isLocalFile())
            continue;
        const QString name = url.toLocalFile();
        if (name.isEmpty() || !QFileInfo(name).isFile())
            continue;
        OpenDocumentName(name);
        opened = true;
    }
    return opened;
}

bool TLarkwell::FormCloseQuery() {
    if (!FEndingSession && OnTransferBusy && OnTransferBusy()) {
        ShowInformationMessage(QString(),
                               QStringLiteral("Can not close while FTP transfer is in progress."));
        return false;
    }
    if (!FEndingSession && OnToolWindowsMayClose && !OnToolWindowsMayClose())
        return false;
    // The documents open now, for the next start; untitled ones are left out.
    const QStringList all = OnDocumentNames ? OnDocumentNames() : QStringList();
    const int active = OnActiveDocumentIndex ? OnActiveDocumentIndex() : -1;
    QStringList names;
    int activeIndex = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].isEmpty() || all[i].startsWith(QLatin1Char('*')))
            continue;
        if (i == active)
            activeIndex = int(names.size());
        names.append(PathToPortable(all[i]));
    }
    SaveStringsToStore(names, OpenDocumentsKey, false, -1);
    AppSettings.OpenDocIndex = activeIndex;
    if (OnSaveDocumentZones)
        OnSaveDocumentZones(LayoutsFolder() + QStringLiteral("docs.xml"));

    // Nobody is there to answer: the changes go to the recovery copies, not to the files.
    if (FEndingSession) {
        if (OnEndSession)
            OnEndSession();
        return true;
    }
    if (AppSettings.ExitSave > 0 && OnSaveAtExit)
        OnSaveAtExit(AppSettings.ExitSave);
    return !OnCloseAllDocuments || OnCloseAllDocuments();
}

bool TLarkwell::EndSession() {
    if (FClosed)
        return true;
    FEndingSession = true;
    const bool closed = close();
    FEndingSession = false;
    FSessionEnded = closed;
    return closed;
}

void TLarkwell::NoteSettingsChanged() {
    if (!FClosed && !ImportRun)
        FSettingsTimer.start();
}

bool TLarkwell::SaveSettingsNow() {
    FSettingsTimer.stop();
    if (ImportRun)
        return false;
    try {
        if (isVisible())
            StorePlacement();
        if (SaveEnvironment())
            return true;
        qWarning("Some of the settings could not be saved.");
    } catch (const std::exception& e) {
        qWarning("The settings could not be saved: %s", e.what());
    }
    return false;
}

void TLarkwell::FormClose() {
    if (OnPluginSignal)
        OnPluginSignal(QStringLiteral("exit"), QVariant());
    FSettingsTimer.stop();
    if (!ImportRun)
        hide();
    StorePlacement();
    const auto save = [] {
        try {
            if (!SaveEnvironment())
                qWarning("Some of the settings could not be saved.");
        } catch (const std::exception& e) {
            qWarning("The settings could not be saved: %s", e.what());
        }
    };
    // The export's own save goes into "settings.dat", which the archive takes and which then
    // goes: outside portable mode the per-user store takes this run's settings first, or what
    // changed since the start would live only in the archive.
    if (ExportRequested && !ImportRun && !PortableMode) {
        Environment().ExportRequested = false;
        Environment().ImportRun = false;
        save();
    }
    // An export writes this run's settings into "settings.dat" as well; an import run writes
    // what it read from there into the per-user store, and the file goes at the end.
    Environment().ExportRequested = ExportRequested;
    Environment().ImportRun = ImportRun;
    save();
    SaveToolPanels();
}

void TLarkwell::closeEvent(QCloseEvent* Event) {
    ClosingRequested = true;
    if (FClosed) {
        Event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        ClosingRequested = false;
        Event->ignore();
        return;
    }
    FClosed = true;
    // From here a crash is reported quietly and ends the program: the user chose to quit.
    SetCrashShutdownMode(true);
    FRecoveryTimer.stop();
    FormClose();
    if (OnClosing)
        OnClosing();
    Event->accept();
}

void TLarkwell::CommitData(QSessionManager& Manager) {
    FlagWindowsShuttingDown = true;
    if (!close()) {
        // A document stayed open: the session waits for the user.
        FlagWindowsShuttingDown = false;
        Manager.cancel();
    }
}

QMenu* TLarkwell::createPopupMenu() {
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu || !OnToolbarMenu)
        return menu;
    QToolBar* bar = nullptr;
    for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w && w != this; w = w->parentWidget())
        if ((bar = qobject_cast<QToolBar*>(w)))
            break;
    OnToolbarMenu(menu, bar);
    return menu;
}
