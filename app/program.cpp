// The assembled program: every module joined to the main window in the order the program starts.
#include "app/program.h"

#include "app/agenthooks.h"
#include "app/assistanthooks.h"
#include "app/authoringhooks.h"
#include "app/commandhandlers.h"
#include "app/databasehooks.h"
#include "app/debughooks.h"
#include "app/explorerhooks.h"
#include "app/mainhandlers.h"
#include "app/navigationhooks.h"
#include "app/pluginhooks.h"
#include "app/previewhooks.h"
#include "app/programicon.h"
#include "app/remotehooks.h"
#include "app/searchdialogs.h"
#include "app/searchhooks.h"
#include "app/terminalhooks.h"
#include "app/toolhooks.h"
#include "app/webserverhooks.h"
#include "commands/barstore.h"
#include "commands/dataactions.h"
#include "commands/difftools.h"
#include "commands/layoutsdialog.h"
#include "commands/macrocommands.h"
#include "commands/mainmenus.h"
#include "commands/preferencesdialog.h"
#include "commands/servicefeatures.h"
#include "commands/shortcutrouter.h"
#include "commands/shortcuts.h"
#include "commands/snippetcommands.h"
#include "commands/urldownload.h"
#include "commands/viewcommands.h"
#include "documents/actionstates.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/completion.h"
#include "documents/documentarea.h"
#include "documents/documentfiles.h"
#include "documents/documentsave.h"
#include "documents/documentservice.h"
#include "documents/filelists.h"
#include "documents/recovery.h"
#include "editor/model/easyparserstyles.h"
#include "editor/model/easysettings.h"
#include "editor/view/easyeditor.h"
#include "editor/view/macrosutils.h"
#include "foundation/myunicode.h"
#include "foundation/registryapi.h"
#include "language/codeindexqueries.h"
#include "platform/docksite.h"
#include "platform/userinterface.h"
#include "remote/currentproject.h"
#include "remote/ftpsettings.h"
#include "remote/ftptempfiles.h"
#include "remote/ftpthread.h"
#include "shell/appfolders.h"
#include "shell/backgroundwriter.h"
#include "shell/codeindexsetup.h"
#include "shell/constants.h"
#include "shell/crashreport.h"
#include "shell/datamain.h"
#include "shell/documenttext.h"
#include "shell/floatingwindows.h"
#include "shell/globalsettings.h"
#include "shell/helplookups.h"
#include "shell/highlightersetup.h"
#include "shell/larkwell.h"
#include "shell/singleinstance.h"
#include "shell/splashwindow.h"
#include "shell/statustexts.h"
#include "shell/stylemanager.h"
#include "shell/toolpanels.h"
#include "shell/welcomewizard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The menus, toolbars and context menus of the main window.
TMainMenus MainMenus;

// How a command is reached from the menu bar: "File > Open Folder..." and its keys: its
// shortcut, else the access keys of its menu and item ("Alt+F, D") when they lead to it alone.
QString MenuWayTo(const QAction* Action) {
    const QMenu* menu = nullptr;
    for (QObject* o : Action->associatedObjects())
        if ((menu = qobject_cast<const QMenu*>(o)))
            break;
    QString item = Action->text();
    item.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (!menu)
        return item;
    QString title = menu->title();
    title.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    QString way = title + QStringLiteral(" > ") + item;
    if (!Action->shortcut().isEmpty())
        return way + QStringLiteral(" (") + Action->shortcut().toString(QKeySequence::NativeText) +
               u')';
    const QKeySequence menuKey = QKeySequence::mnemonic(menu->title());
    const QKeySequence itemKey = QKeySequence::mnemonic(Action->text());
    if (menuKey.isEmpty() || itemKey.isEmpty())
        return way;
    // A letter two items share only moves between them.
    for (const QAction* other : menu->actions())
        if (other != Action && other->isVisible() &&
            QKeySequence::mnemonic(other->text()) == itemKey)
            return way;
    const QString letter = itemKey.toString(QKeySequence::PortableText).section(u'+', -1);
    return way + QStringLiteral(" (") + menuKey.toString(QKeySequence::NativeText) +
           QStringLiteral(", ") + letter + u')';
}

// The first start's document says where the work begins.
QStringList StartHint(TDataActions& Actions) {
    const auto way = [&Actions](const char* Name) {
        const QAction* a = Actions.Action(QLatin1String(Name));
        return a ? MenuWayTo(a) : QString();
    };
    return {QStringLiteral("Where to begin:"),
            QStringLiteral("  ") + way("ActFolderOpen"),
            QStringLiteral("    shows a folder of your work in the File Explorer;"),
            QStringLiteral("  ") + way("ActProjectNew"),
            QStringLiteral("    makes a project of it for Find in Files, Go To and completion."),
            QString()};
}

// What every document's editor gets from the program until the editor-event handlers exist:
// links, the clipboard keys, completion, the find options and the status panes.
void SetUpDocument(QMainWindow& Window, TChildForm& Form) {
    TEasyEdit& edit = *Form.Editor();
    // Clicked links follow the program's one rule: web and mail addresses open at once,
    // anything else (a local file, an FTP site) only after the user agreed.
    edit.OnUrlJump = [&Window](TCustomEasyEdit*, const QString& Url, bool& Handled) {
        OpenLinkAddress(Url, &Window);
        Handled = true;
    };
    // Completion lists, parameter hints and the code templates of Ctrl+J.
    InstallDocumentCompletion(Form);
    PrepareEditorForSearch(edit);
    edit.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&edit, &QWidget::customContextMenuRequested, &edit,
                     [e = &edit](const QPoint& Pos) { ShowEditorPopup(MainMenus, *e, Pos); });
    WireFeatureRefresh(Form);
    if (TDataActions* actions = DataActions())
        actions->EnableActions();
}

// TERM, HUP and INT (what a logout, a shut-down, a closed terminal and Ctrl+C send) end the
// program through its event loop: the handler only writes the signal's number into a pipe the
// loop reads. Handlers, unlike a blocked mask, are not inherited by the programs started later.
int EndSignalPipe[2] = {-1, -1};

void OnEndSignal(int Signal) {
    const int saved = errno;
    const char number = char(Signal);
    [[maybe_unused]] const ssize_t n = ::write(EndSignalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

void TProgram::BeforeApplication(bool EndOnSignals, const QStringList& Params) {
    // A save past the file size limit must fail and keep the old file, not end the program.
    IgnoreFileSizeSignal();
    if (EndOnSignals && EndSignalPipe[0] < 0 &&
        ::pipe2(EndSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signal, &action, nullptr);
    }
    PreparePreviewEngine(ParseCommandLineSwitches(Params).NoGpu);
}

TProgram::TProgram(const QStringList& Arguments) : TProgram(Arguments, TOptions()) {}

TProgram::TProgram(const QStringList& Arguments, const TOptions& Options) : FOptions(Options) {
    // With CORVEL_STARTUP_REPORT set, the program writes there how long its start took (from
    // here: the settings, the first document's highlighter, the window) and ends once shown.
    FStartClock.start();
    FDump = qEnvironmentVariable("CORVEL_DUMP_TEXT_ON_EXIT");
    Build(Arguments);
}

TProgram::~TProgram() {
    Finish();
}

void TProgram::Build(const QStringList& Arguments) {
    // A signal that came before the loop runs waits in the pipe.
    if (EndSignalPipe[0] >= 0) {
        FTermNotifier = std::make_unique<QSocketNotifier>(EndSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(FTermNotifier.get(), &QSocketNotifier::activated, qApp,
                         [this] { EndOnSignal(); });
    }
    QApplication::setApplicationName(QStringLiteral("Corvel PHP"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere Works"));
    // Docks and task switchers find the installed desktop entry by this name (the Wayland
    // app id) and show its icon; the windows carry the icon themselves for the others (X11).
    QGuiApplication::setDesktopFileName(ProgramDesktopFileName());
    QGuiApplication::setWindowIcon(ProgramIcon());
    InstallMessageBoxes();
    // Without a desktop that names an icon theme, the commands take their icons from the
    // common one.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    // One program per user: a later start hands its documents to the running one and ends.
    const TStartupSwitches switches = ParseCommandLineSwitches(Arguments);
    const QStringList documents = DocumentParameters(Arguments, QDir::currentPath());
    if (FOptions.SingleInstance) {
        FInstance = std::make_unique<TSingleInstance>();
        switch (FInstance->Start(documents)) {
        case TSingleInstance::irForwarded:
            FHandedOver = true;
            return;
        case TSingleInstance::irPrimary:
            // Later starts hand their documents over from now on, also while this start is
            // still busy (a first start's wizard): they wait until the window takes them.
            FInstance->OnDocumentsReceived = [this](const QStringList& Documents) {
                if (FWindow)
                    FWindow->QueueDocuments(Documents);
                else
                    FEarlyDocuments.append(Documents.isEmpty() ? QStringList(QString())
                                                               : Documents);
            };
            if (!FInstance->Listen())
                qWarning("Later starts cannot hand their documents over: %s",
                         qPrintable(FInstance->ErrorText()));
            break;
        case TSingleInstance::irSecondPrimary:
            // The user's first program still runs: its recovery copies are not this run's.
            UseOwnRecoveryFolder();
            break;
        }
    }

    ReadProductLinks();
    ReadPreviewIni();
    PortableMode = DetectPortableMode();
    if (!InitAppFolders(switches.LogLibrary, switches.FtpLog))
        QMessageBox::warning(nullptr, AppTitle,
                             QStringLiteral("The settings folder \"%1\" could not be made.")
                                 .arg(UserSettingsFolder()));
    // Crashes and freezes leave their reports in the logs folder: the watchdog's limit is
    // 90 s, 60 s with "-checkfreezes", and "-nocheckfreezes" turns it off.
    if (FOptions.CrashReports) {
        InstallCrashReporter(LogsFolder());
        FWatchdog = std::make_unique<TFreezeWatchdog>();
        if (switches.CheckFreezes != 0)
            FWatchdog->Start(switches.CheckFreezes == 1 ? 60 : 90,
                             LogsFolder() + QStringLiteral("freeze.log"));
    }

    // Settings the window needs before it exists, then the main window, which reads the rest.
    SettingsFileFolder = SettingsFolder();
    // Imported settings waiting in "settings.dat": this run moves them into the per-user store.
    if (!PortableMode && QFileInfo(SettingsFilePath()).isFile() && TakeEditorExportMode()) {
        TLarkwell::ImportRun = true;
        ForceSettingsFile = true;
    }
    ReadStartupSettings();
    // The splash window until the main window is first shown (an import run stays unseen).
    // Without a screen to show it on (offscreen runs) it would only cost its window.
    const QString platform = QGuiApplication::platformName();
    if (!AppSettings.HideSplashScreen && !TLarkwell::ImportRun &&
        platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        ShowSplash();
    // The data module (highlighters, dialogs, the clipboard watch) before the window. The
    // highlighters' JSX look-ahead asks the language library's JSX scanner.
    JsxTagRecogniser = ScanJsxTag;
    FDataMain = std::make_unique<TDataMain>();
    // The command table, before the window whose menus hold its actions.
    FDataActions = std::make_unique<TDataActions>();
    TDataActions* dataActions = FDataActions.get();
    // The first start's configuration wizard, while the window is made (never on a platform
    // without a screen, where nobody could answer it).
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        TLarkwell::OnShowWelcome = [] { ShowWelcomeWizard(nullptr); };
    TLarkwell::GuideFirstStart = true;
    FWindow = std::make_unique<TLarkwell>();
    TLarkwell& window = *FWindow;
    FSettingsDone = FStartClock.elapsed();
    // The code index: its scanner waits for a project (none until the project manager sets
    // one through SetCodeIndexProject); saved files of the project are indexed again.
    StartProgramCodeIndex();
    // The remote sites, from the settings file in portable mode and in a run that imports one.
    LoadFtpSettings(FtpSettings, PortableMode || ForceSettingsFile);
    window.OnResetProjectItemCache = ResetProjectItemCache;
    window.DockSite()->OnLayoutChanged = [&window] { DocumentLayoutChanged(window.DockSite()); };
    // Until the document service exists, the program opens files from disk here.
    OnDocumentWindowCreated = [&window](TChildForm* Form) { SetUpDocument(window, *Form); };

    // The interface style reaches the documents: their editor settings again after a change of
    // mode, and the tab rows' colour, which a window made later takes too.
    TLarkwellStyleManager::OnApplyEditorSettings = [] { RefreshAllEditors(); };
    // The document's own area keeps the application's colours whatever the window's are.
    const auto tabsColor = [](TChildForm* Form, const QColor& Color) {
        TLarkwellStyleManager::ApplyApplicationPalette(Form->Splitter());
        Form->TabSet()->setPalette(TLarkwellStyleManager::BarPalette(Color));
        Form->TabSet()->setAutoFillBackground(true);
    };
    TLarkwellStyleManager::OnDocumentTabsColor = [tabsColor](const QColor& Color) {
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            tabsColor(ChildFormManager->GetChild(i), Color);
    };
    OnDocumentWindowCreated = [&window, tabsColor](TChildForm* Form) {
        SetUpDocument(window, *Form);
        if (TLarkwellStyleManager::DocumentTabsColor().isValid())
            tabsColor(Form, TLarkwellStyleManager::DocumentTabsColor());
    };
    window.OnOpenFile = [this](const QString& File) {
        QElapsedTimer t;
        t.start();
        OpenFile(File, false);
        FHighlighterTime += t.elapsed();
    };
    window.OnActivateDocument = [](const QString& File) {
        if (TChildForm* form = FindDocumentByFileName(File))
            form->FormShow();
    };
    window.OnOpenFileList = [](const QString& File) {
        BeginRecentListsUpdate();
        LoadFileList(File, false);
        EndRecentListsUpdate();
    };
    window.OnSaveAtExit = [](int ExitSave) {
        if (ExitSave == 1)
            SaveAllDocuments();
        else if (ExitSave == 2)
            SaveActiveDocument();
    };
    window.OnActivationCheck = [] {
        if (TChildForm* f = ChildFormManager->ActiveChild())
            f->OnActivateTimer();
    };
    window.OnNewDocument = [w = &window, dataActions] {
        NewDefaultDocument(w->FirstStart() ? StartHint(*dataActions) : QStringList());
    };
    window.OnDocumentNames = [] {
        QStringList names;
        for (int i = 0; i < ChildFormManager->FormCount(); ++i)
            names << ChildFormManager->GetChild(i)->FName;
        return names;
    };
    window.OnActiveDocumentIndex = [] { return ChildFormManager->ActiveChildIndex(); };
    // The test hook's text is taken as the documents close, before their editors go.
    window.OnCloseAllDocuments = [this] {
        KeepFinalText();
        FlagAppClosing = true;
        const bool closed = CloseAllDocuments();
        FlagAppClosing = false;
        return closed;
    };
    window.OnCloseActiveDocument = [] {
        if (TChildForm* f = ChildFormManager->ActiveChild())
            f->CloseForm();
    };
    // ---- The main window's services reach the documents -----------------------------------
    window.OnGetEditor = ActiveDocumentEditor;
    window.OnActiveDocType = GetActiveDocType;
    window.OnSaveActiveDocument = SaveActiveDocument;
    window.OnStartCaretReturn = [] {
        if (TChildForm* f = ChildFormManager->ActiveChild())
            f->GiveMyCaretBackTimer().start();
    };
    window.OnFindDocumentWindow = [](const QString& Name) -> QWidget* {
        return FindDocumentByFileName(Name);
    };
    window.OnDocumentEditor = [](QWidget* Window) -> TCustomEasyEdit* {
        auto* f = qobject_cast<TChildForm*>(Window);
        return f ? f->Editor() : nullptr;
    };
    window.OnDocumentFlag = [](QWidget* Window, TLarkwell::TDocumentFlag Flag) -> bool* {
        auto* f = qobject_cast<TChildForm*>(Window);
        if (!f)
            return nullptr;
        switch (Flag) {
        case TLarkwell::dfModifiedAfterTransfer:
            return &f->FlagModifiedAfterTransfer;
        case TLarkwell::dfShouldCloseAfterFtpSave:
            return &f->ShouldCloseAfterFtpSave;
        case TLarkwell::dfIsDirty:
            return &f->FlagIsDirty;
        }
        return nullptr;
    };
    window.OnRefreshDocumentCaptions = [](QWidget* Window) {
        if (auto* f = qobject_cast<TChildForm*>(Window))
            UpdateDocumentCaption(f, 1);
    };
    window.OnDeleteRecoveryCopy = [](QWidget* Window) {
        if (auto* f = qobject_cast<TChildForm*>(Window))
            RemoveRecoveryCopy(f);
    };
    window.OnCloseDocumentWindow = [](QWidget* Window) {
        if (auto* f = qobject_cast<TChildForm*>(Window))
            f->CloseForm();
    };
    window.OnReloadDocumentText = [](QWidget* Window, const QString& Text, bool Modified) {
        if (auto* f = qobject_cast<TChildForm*>(Window))
            ReloadDocumentText(f, Text, Modified, false, true);
    };
    window.OnCreateDocumentWithText = [](const QString& Name, const QString& Text,
                                         const TEncodingPtr& Encoding,
                                         bool Modified) -> TCustomEasyEdit* {
        TChildForm* f = CreateDocumentWindow(Name, Name, Text, Encoding, Modified, false);
        return f ? f->Editor() : nullptr;
    };
    // The commands: handlers where their services exist; the others stay in the menus,
    // disabled, until their own handlers come.
    dataActions->InitActionsBySettings();
    // The keys: "keyboard.ini" over the table's defaults, and every key pressed in the program's
    // windows offered to the commands first.
    BindShortcutsToCommandTable(*dataActions);
    LoadKeyboardShortcuts();
    qApp->installEventFilter(new TShortcutRouter(&window, &window));
    // The code library, the snippet collections and the templates, with their commands' hooks.
    StartSnippetTools(UserSettingsFolder(), ProgramFolder(), TemplatesFolder(), &window);
    FCommands = std::make_unique<TCommandHandlers>(window, *dataActions);
    TCommandHandlers& commands = *FCommands;
    // Every document window's live preview, and the commands and services that reach it.
    InstallPreviewHooks(window, *dataActions);
    // The Preferences, opened where they were left or on the page a command names.
    ViewCommandHooks().OnPreferences = [&window](const QString& Page) {
        ShowPreferences(&window, Page);
    };
    // A comparison without a tool set offers the tools found in the Preferences.
    DiffToolHooks().OnOfferDiffTools = [&window] { ShowDiffToolPreferences(&window); };
    // The Code Explorer and the Language Browser.
    InstallNavigationPanels(window, *dataActions);
    InstallSearchHooks(window);
    // The projects and the remote-site client (their commands connect on what it installs).
    InstallRemoteSites(window);
    InstallWebServerHooks(window);
    // The database explorer's panel.
    InstallDatabaseHooks(window);
    // The debugger client, its panel and its settings dialog.
    InstallDebugHooks(window);
    // The HTML and CSS editing operations and the Inspector.
    InstallAuthoringHooks(window);
    // The File Explorer panel and the publishing dialogs.
    InstallExplorerHooks(window);
    // The address commands download through the open-URL download.
    InstallDownloadHooks();
    // The hidden tool page and the JavaScript formatters, minifiers and checker run in it.
    InstallToolHooks(window);
    // The AI assistant's settings, the account and the credit balance.
    InstallAssistantHooks(window);
    // The terminal panels' programs end with the window.
    InstallTerminalHooks(window);
    // The coding agents: their engines, their hand-overs and their servers.
    InstallAgentHooks(window);
    // The plug-ins: their signals, their loading and their end.
    InstallPluginHooks(window, *dataActions, CommandLineOptions(Arguments));
    commands.ConnectAll();
    ConnectSearch(window, *dataActions, commands);
    // Keyboard macros: the store keeps them in the per-user settings folder.
    MacrosStore().SetSettingsFolder(UserSettingsFolder());
    for (const QString& name : ConnectMacroCommands(*dataActions, &window) +
                                   ConnectSnippetCommands(*dataActions, &window))
        commands.MarkAvailable(name);
    // The print settings every editor shares are kept in the per-user settings folder.
    SetEasySettingsFileName(UserSettingsFolder() + QLatin1String(EasySettingsFileBaseName));
    MainMenus = BuildMainMenus(window, *dataActions, MenuListFillers(window));
    PrepareEditorPopup(MainMenus);
    // The interface style list closes the standard toolbar.
    if (!MainMenus.ToolBars.isEmpty())
        MainMenus.ToolBars.first()->addWidget(
            TLarkwellStyleManager::CreateInterfaceStyleList(MainMenus.ToolBars.first()));
    WireCommandTable(window, *dataActions, MainMenus);
    InstallMainWindowHandlers(window, *dataActions, MainMenus, commands);
    InstallSearchBars(MainMenus);
    // ---- What the user made of the toolbars and context menus (the layouts folder) ----------
    // The toolbars' rows and order, and the panels, come from "Default.lmd", which the window
    // applies as it is first shown, over the sides "Default.lay" gives here.
    LoadMainBars(window, MainMenus, LayoutsFolder());
    // A named layout's toolbars are kept as "Default.lay" is.
    if (TToolPanels* panels = window.ToolPanels())
        ConnectNamedLayoutToolbars(*panels, window, MainMenus);
    SetLayoutCommandMenus(&MainMenus);
    ApplyMenuColors();
    // No document yet: each document window switches the document commands on as it comes.
    dataActions->DisableActions();
    commands.DisableUnavailable();
    // The commands that work on the current project follow it as it changes.
    {
        const auto changed = CurrentProjectHooks().OnCurrentProjectChanged;
        CurrentProjectHooks().OnCurrentProjectChanged = [changed] {
            if (changed)
                changed();
            NoteServicesChanged();
        };
    }
    // Crash recovery: each document window tells the recovery pass of its changes, changes of
    // the document area are noted for "layout.dat", the window's recovery timer runs the pass,
    // and its first show offers what a run that did not end properly left behind.
    {
        const auto created = OnDocumentWindowCreated;
        OnDocumentWindowCreated = [created](TChildForm* Form) {
            if (created)
                created(Form);
            WatchForRecovery(Form);
        };
        const auto layoutChanged = window.DockSite()->OnLayoutChanged;
        window.DockSite()->OnLayoutChanged = [layoutChanged] {
            if (layoutChanged)
                layoutChanged();
            FlagRecoveryLayoutChanged = true;
        };
        window.OnOfferRecovery = [&window] {
            return OfferRecovery(window.DockSite(), window.LastFrontDocument());
        };
        window.OnRecoveryTimer = [&window] { SaveRecoveryFiles(window.DockSite()); };
    }
    // The tool panels and the document area's layout; the panel commands follow the panels.
    {
        window.OnSaveDocumentZones = [&window](const QString& File) {
            SaveDocumentZones(window.DockSite(), File);
        };
        window.OnLoadDocumentZones = [&window](const QString& File) {
            LoadDocumentZones(window.DockSite(), File);
        };
        TfmFloating::OnLayoutChanged = [](TDockSite* Site) { DocumentLayoutChanged(Site); };
        window.ToolPanels()->OnFocusEditor = [] {
            if (TCustomEasyEdit* e = ActiveDocumentEditor())
                e->setFocus();
        };
    }
    window.SetStartDocuments(documents);
    // Hand-overs that came while the window was made queue in it now; it takes them once it
    // is shown.
    if (!FEarlyDocuments.isEmpty())
        window.QueueDocuments(std::exchange(FEarlyDocuments, {}));
    // A session ended by a signal: every modified document's recovery copy written now, the
    // session noted as ended in order, then the documents closed without a question (their
    // copies and the list stay for the next start, which brings the session back).
    window.OnEndSession = [this, &window] {
        KeepFinalText();
        if (AppSettings.CrashRecovery) {
            for (int i = 0; i < ChildFormManager->FormCount(); ++i)
                ChildFormManager->GetChild(i)->FlagIsDirty = true;
            FlagTabsChanged = true;
            FlagRecoveryLayoutChanged = true;
            SaveRecoveryFiles(window.DockSite(), true);
            FinishRecoveryWrites();
            // The next start restores this session rather than report a crash.
            MarkSessionEnded();
        }
        FlagAppClosing = true;
        FlagNoToAll = true;
        CloseAllDocuments();
        FlagAppClosing = false;
    };
    // Every command may change a setting (a check mark, a panel, a list): the settings are
    // written a moment after the last one.
    for (QAction* action : dataActions->AllActions())
        QObject::connect(action, &QAction::triggered, &window,
                         [&window] { window.NoteSettingsChanged(); });
    const QString startupReport = qEnvironmentVariable("CORVEL_STARTUP_REPORT");
    window.OnFirstShown = [this, startupReport, &window] {
        // The stored account token is checked, or the user signed in again (both silent).
        StartAssistantSession();
        // The coding agents' engines and commands are offered.
        AgentsFirstShown();
        if (startupReport.isEmpty())
            return;
        const qint64 total = FStartClock.elapsed();
        QFile report(startupReport);
        if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            report.write(QStringLiteral("settings=%1\nhighlighters=%2\nwindow=%3\ntotal=%4\n")
                             .arg(FSettingsDone)
                             .arg(FHighlighterTime)
                             .arg(total - FSettingsDone - FHighlighterTime)
                             .arg(total)
                             .toLatin1());
        QTimer::singleShot(0, &window, &QWidget::close);
    };
}

void TProgram::KeepFinalText() {
    if (TCustomEasyEdit* e = ActiveDocumentEditor(); e && !FDump.isEmpty() && !FFinalText)
        FFinalText = e->Lines().ToStringList().join(u'\n');
}

void TProgram::Show() {
    FWindow->show();
}

void TProgram::EndOnSignal() {
    char numbers[16];
    while (::read(EndSignalPipe[0], numbers, sizeof(numbers)) > 0) {
    }
    if (!FWindow || FFinished)
        return;
    // A dialog waiting for an answer (a question, Preferences) is cancelled first; the end
    // comes once its loop has returned.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (++FSignalTries < 50) {
            QTimer::singleShot(20, qApp, [this] { EndOnSignal(); });
            return;
        }
    }
    FWindow->EndSession();
    QCoreApplication::quit();
}

int TProgram::Exec() {
    const int result = QApplication::exec();
    Finish();
    return result;
}

void TProgram::Finish() {
    if (FFinished || FHandedOver)
        return;
    FFinished = true;
    StopProgramCodeIndex();
    // File Transfer windows go first: they let their workers go and their temporary files with
    // them.
    FinishRemoteSites();
    FinishWebServer();
    FinishDatabase();
    // Remote workers still talking to servers are told to stop and joined before the windows
    // they report to go away.
    StopFtpWorkers();
    // The remote sites as they stand (a site's pinned certificate, say); never defaults over a
    // list that was not read.
    if (FtpSettings.Loaded)
        SaveFtpSettings(FtpSettings, PortableMode);
    // Our own transfer files, once no worker writes them; another running instance keeps its own.
    DeleteFtpTempFiles();
    if (!TLarkwell::ImportRun)
        SaveMainBars(*FWindow, MainMenus, LayoutsFolder());
    // The text as it stands at the end, for tests that drive the program by its keyboard.
    KeepFinalText();
    if (FFinalText) {
        QFile out(FDump);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(FFinalText->toUtf8());
    }
    // The last recovery copies are on disk before the window's clean end is final.
    FinishRecoveryWrites();
    BackgroundFileWriter().Stop();
    FinishSearch();
    StopSnippetTools();
    FreeMacrosStore();
    FinishTerminals();
}
