/*
 * Runs console programs in dock panels, each drawn by a web page, and carries bytes between the
 * two. A profile enters through OpenTerminalPanel and RunProfile; the browser is made on demand,
 * its page reports "Loaded" and then "Ready", and a session starts only after that. Output goes
 * through a buffer to the page in acknowledged chunks, while keys, sizes, titles and links come
 * back as JSON commands. A timer reloads or remakes a page that does not get ready, with the
 * session left running. The panels share a list and a few settings held in function statics.
 */
#include "terminal/terminalpanel.h"

#include "documents/documentservice.h"
#include "foundation/messagetexts.h"
#include "foundation/sysprocs.h"
#include "shell/appfolders.h"
#include "shell/constants.h"
#include "shell/globalsettings.h"
#include "shell/interfacehelpers.h"
#include "shell/larkwell.h"
#include "shell/toolpanels.h"
#include "terminal/agentlog.h"
#include "terminal/conptysession.h"
#include "webbridge/hostedpage.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace {

const QString TerminalChannel = QStringLiteral("Terminal Channel");
// Ticks of the watchdog without "Ready" before the page is reloaded (15 s).
constexpr int HandshakeLimit = 14;

// Milliseconds between two watchdog ticks. It is handed out by reference so that SetTickInterval
// can change it; a panel made later reads it in its constructor.
int& TickInterval() {
    static int interval = 1000;
    return interval;
}

// Empty means no override: TerminalDir then uses the folder under the program's own.
QString& TerminalDirOverride() {
    static QString folder;
    return folder;
}

// A guarded pointer: once the panels set here are destroyed it reads null, and PanelsForTerminals
// goes back to those of the main window.
QPointer<TToolPanels>& ToolPanelsOverride() {
    static QPointer<TToolPanels> panels;
    return panels;
}

// Every terminal panel, in the order they were made.
QList<TpnTerminal*>& TerminalPanels() {
    // Raw pointers are enough because a panel adds itself in its constructor and takes itself out
    // first thing in its destructor.
    static QList<TpnTerminal*> panels;
    return panels;
}

// The agent log is written first, then the hook, when one is set, gets the same text.
void TerminalLog(const QString& Text) {
    WriteAgentLog(Text);
    if (TerminalLogHook())
        TerminalLogHook()(Text);
}

// The override wins over the main window. The result can be null, and OpenTerminalPanel then shows
// its panel without a dock.
TToolPanels* PanelsForTerminals() {
    if (ToolPanelsOverride())
        return ToolPanelsOverride();
    TLarkwell* window = TLarkwell::MainForm();
    return window ? window->ToolPanels() : nullptr;
}

// Asked before work that makes no sense while the application goes down: reloading or remaking a
// page, and the question about a program that still runs.
bool MainWindowClosing() {
    return TLarkwell::ClosingRequested || QCoreApplication::closingDown();
}

// Builds the "theme" object of the "init" message. One row holds both variants of a colour, so a
// key added here exists in the dark and the light theme alike.
QJsonObject ThemeColours(bool Dark) {
    static const struct {
        const char* Key;
        const char* Dark;
        const char* Light;
    } colours[] = {
        {"background", "#1e1e1e", "#ffffff"},  {"foreground", "#cccccc", "#333333"},
        {"cursor", "#ffffff", "#000000"},      {"selectionBackground", "#264f78", "#add6ff"},
        {"black", "#000000", "#000000"},       {"red", "#cd3131", "#cd3131"},
        {"green", "#0dbc79", "#107c10"},       {"yellow", "#e5e510", "#949800"},
        {"blue", "#2472c8", "#0451a5"},        {"magenta", "#bc3fbc", "#bc05bc"},
        {"cyan", "#11a8cd", "#0598bc"},        {"white", "#e5e5e5", "#555555"},
        {"brightBlack", "#666666", "#666666"}, {"brightRed", "#f14c4c", "#cd3131"},
        {"brightGreen", "#23d18b", "#14ce14"}, {"brightYellow", "#f5f543", "#b5ba00"},
        {"brightBlue", "#3b8eea", "#0451a5"},  {"brightMagenta", "#d670d6", "#bc05bc"},
        {"brightCyan", "#29b8db", "#0598bc"},  {"brightWhite", "#ffffff", "#a5a5a5"}};
    QJsonObject theme;
    for (const auto& c : colours)
        theme[QString::fromLatin1(c.Key)] = QString::fromLatin1(Dark ? c.Dark : c.Light);
    return theme;
}

QString JsonText(const QJsonObject& O) {
    return QString::fromUtf8(QJsonDocument(O).toJson(QJsonDocument::Compact));
}

// Characters a POSIX shell takes as they are, anywhere in a word.
bool IsShellSafe(QChar C) {
    // ASCII only. A space, a backslash or an accented letter is outside the set and makes
    // QuoteIfNeeded quote the whole word: C:/a stays bare, while C:\a becomes 'C:\a'.
    const char16_t u = C.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u == '.' || u == '/' || u == ',' || u == '+' || u == '@' || u == '%' ||
           u == ':' || u == '=';
}

// Where clipboard pictures go; their names start with "clip_".
QString TerminalClipDir() {
    return QDir(GetTempDir()).filePath(QStringLiteral("lw_terminal_clip")) + QLatin1Char('/');
}

// Pictures pasted more than two days ago go, once a run, at the first picture pasted.
void PurgeOldClipImages() {
    static bool purged = false;
    if (purged)
        return;
    // Set before the scan, so the folder is gone through at most once a run, even when a file in
    // it cannot be removed.
    purged = true;
    const QDateTime limit = QDateTime::currentDateTime().addDays(-2);
    QDir dir(TerminalClipDir());
    // The name pattern and the filter limit the deletion to the panel's own kind of file: other
    // names, folders and symbolic links stay.
    for (const QFileInfo& f :
         dir.entryInfoList({QStringLiteral("clip_*.png")}, QDir::Files | QDir::NoSymLinks)) {
        if (f.lastModified() < limit)
            QFile::remove(f.absoluteFilePath());
    }
}

} // namespace

std::function<void(const QString& Line)>& TerminalLogHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// ---- plain rules -------------------------------------------------------------------------------

QString TerminalDockPanelName(const QString& Id) {
    // A UTF-16 unit other than an ASCII letter, a digit or an underscore becomes one underscore:
    // "my-tool.1" gives "dockPanelTerm_my_tool_1". An empty id gives the bare prefix, which
    // TabWithOtherTerminals uses to recognise terminal docks.
    QString name = QStringLiteral("dockPanelTerm_");
    for (QChar c : Id) {
        const char16_t u = c.unicode();
        const bool keep =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
        name += keep ? c : QLatin1Char('_');
    }
    return name;
}

// The result ends in a slash whichever folder is used, because callers append file names to it
// directly.
QString TerminalDir() {
    QString dir = TerminalDirOverride();
    if (dir.isEmpty())
        dir = QDir(ProgramFolder()).filePath(QStringLiteral("scripts/terminal"));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// An empty folder brings back the default one. A page already loaded is not touched; the next
// RequestBrowser reads the new folder.
void SetTerminalDir(const QString& Folder) {
    TerminalDirOverride() = Folder;
}

// False as soon as the console support, the page or its script is missing. The disk is read at
// each call, so a folder set later by SetTerminalDir counts.
bool IsTerminalAvailable() {
    const QString dir = TerminalDir();
    return ConPtyAvailable() && QFileInfo(dir + QStringLiteral("terminal.htm")).isFile() &&
           QFileInfo(dir + QStringLiteral("xterm.min.js")).isFile();
}

void SetTerminalToolPanels(TToolPanels* Panels) {
    ToolPanelsOverride() = Panels;
}

// A quote inside the word closes the quoted text, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. The empty word needs its own check because all_of is true for an empty range;
// it gives '' and so still counts as an argument in the joined line.
QString QuoteIfNeeded(const QString& Path) {
    if (!Path.isEmpty() && std::all_of(Path.begin(), Path.end(), IsShellSafe))
        return Path;
    QString quoted = QStringLiteral("'");
    for (QChar c : Path) {
        if (c == QLatin1Char('\''))
            quoted += QStringLiteral("'\\''");
        else
            quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

// In the panels this text serves the log and the failure message; the session is started from the
// list itself.
QString JoinArgvForShell(const QStringList& Argv) {
    QStringList parts;
    for (const QString& a : Argv)
        parts << QuoteIfNeeded(a);
    return parts.join(QLatin1Char(' '));
}

// Takes a link apart into path and line. From "src/a.cpp:12)," the comma and the bracket are
// chopped, Line becomes 12 and Path "src/a.cpp". Line stays 0 when the link ends in no positive
// number.
void ResolveTerminalLink(const QString& Text, const QString& WorkDir, QString& Path, int& Line) {
    QString t = Text.trimmed();
    while (!t.isEmpty() && QStringLiteral("),.;]").contains(t.back()))
        t.chop(1);
    Path = t;
    Line = 0;
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    // A colon at index 0 or 1 does not count, so the one after a drive letter never starts a line
    // number: "C:12" stays a path. The second test asks for something behind the colon.
    if (colon >= 2 && colon < t.size() - 1) {
        bool ok = false;
        const int n = t.mid(colon + 1).toInt(&ok);
        if (ok && n > 0) {
            Line = n;
            Path = t.left(colon);
        }
    }
    // A relative path is joined to the working folder only when the result exists there; otherwise
    // it goes on as it was written.
    if (!Path.isEmpty() && QFileInfo(Path).isRelative() && !WorkDir.isEmpty()) {
        const QString inWorkDir = QDir(WorkDir).filePath(Path);
        if (QFileInfo::exists(inWorkDir))
            Path = QDir::cleanPath(inWorkDir);
    }
}

// An empty title gives the profile's title alone. So does, with After, a title the profile's
// begins with: "shell" adds nothing to "Shell 1", while "make" gives "Shell 1 - make".
QString TerminalCaption(const QString& Title, const QString& ProfileTitle, bool After) {
    const QString t = Title.trimmed();
    if (t.isEmpty() || (After && ProfileTitle.startsWith(t, Qt::CaseInsensitive)))
        return ProfileTitle;
    const QString whole = After ? ProfileTitle + QStringLiteral(" - ") + t : t;
    // The profile's part is never cut: only the program's title gives way.
    const qsizetype keep = After ? std::max<qsizetype>(57, ProfileTitle.size() + 4) : 57;
    // The dots take three places, so nothing is cut unless that makes it shorter: with keep at 57
    // a text of 60 characters stays whole and one of 61 becomes 57 plus the dots. A profile title
    // of 70 characters raises keep to 74, which leaves room for the " - " and one character of the
    // program's title.
    if (whole.size() > keep + 3)
        return whole.left(keep) + QStringLiteral("...");
    return whole;
}

// ---- the panel ---------------------------------------------------------------------------------

void TpnTerminal::SetTickInterval(int Milliseconds) {
    // At least 1 ms, since a timer with interval 0 fires at every turn of the event loop. Panels
    // that exist already get the new interval too.
    TickInterval() = std::max(1, Milliseconds);
    for (TpnTerminal* p : TerminalPanels())
        p->FRecreateTimer.setInterval(TickInterval());
}

// Makes neither browser nor session: showEvent or RunProfile asks for the first, StartSessionNow
// makes the second. The timer only gets its interval here and is started by EnsureBrowser.
TpnTerminal::TpnTerminal(const TTerminalProfile& Profile, QWidget* Parent)
    : QWidget(Parent), FProfile(Profile) {
    setObjectName(QStringLiteral("pnTerminal"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FRecreateTimer.setInterval(TickInterval());
    connect(&FRecreateTimer, &QTimer::timeout, this, &TpnTerminal::RecreateTimerTick);
    // While the terminal has the focus its keys are the program's: no command of the main
    // window acts on the document behind it.
    SetKeepsItsKeys(this);
    TerminalPanels().append(this);
}

// Leaving the list comes first, so a page message that still arrives finds no panel to act on. The
// callbacks are cleared before Terminate, so the end of the program cannot call into a panel that
// is being destroyed.
TpnTerminal::~TpnTerminal() {
    TerminalPanels().removeAll(this);
    FRecreateTimer.stop();
    if (FSession) {
        FSession->OnData = nullptr;
        FSession->OnExit = nullptr;
        FSession->Terminate();
    }
    FSession.reset();
    FEndedSession.reset();
}

// Any mode but the two fixed ones follows the interface, so the answer can change between calls.
// FResolvedDark keeps the one taken when the browser was first requested or the page last
// initialised.
bool TpnTerminal::ResolvedDark() const {
    switch (FProfile.ThemeMode) {
    case ttmDark:
        return true;
    case ttmLight:
        return false;
    default:
        return DarkInterfaceActive;
    }
}

QWebEngineView* TpnTerminal::View() const {
    return FView;
}

QString TpnTerminal::Caption() const {
    return FDock ? FDock->windowTitle() : windowTitle();
}

// The first showing makes the browser; later ones find it requested already and change nothing.
void TpnTerminal::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    EnsureBrowser();
}

// Acts once. FBrowserRequested stays set afterwards, so a view closed by the watchdog comes back
// through RecreateTimerTick and not through here.
void TpnTerminal::EnsureBrowser() {
    if (FBrowserRequested || FView)
        return;
    FBrowserRequested = true;
    FResolvedDark = ResolvedDark();
    // The same backgrounds as in ThemeColours, so the panel does not show another colour until the
    // page has drawn.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FResolvedDark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white));
    setPalette(pal);
    setAutoFillBackground(true);
    RequestBrowser(QStringLiteral("initial"));
    FRecreateTimer.start();
}

// Called by RequestBrowser only while there is no view. FViewsMade numbers the views of this panel
// in the log, which tells a recreated one from the first.
void TpnTerminal::MakeView() {
    FView = new QWebEngineView(this);
    FView->setObjectName(QStringLiteral("terminalView"));
    // The page's own menu would offer browser commands; ours copies and pastes.
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        if (FView)
            ShowClipboardMenu(FView, FView->mapToGlobal(At), false);
    });
    FPage = new THostedPage(TerminalChannel, FView);
    FView->setPage(FPage);
    layout()->addWidget(FView);
    ++FViewsMade;
    QPointer<TpnTerminal> self(this);
    FPage->OnChannelMessage = [self](const QString& Data) {
        // Delivered on the user-interface thread; a panel that went meanwhile takes nothing.
        if (self && TerminalPanels().contains(self.data()))
            self->ExecutePageCommand(Data);
    };
    FPage->OnRefusedNavigation = [self](const QUrl& Url, bool) {
        if (self)
            TerminalLog(QStringLiteral("term navigation refused [%1] %2")
                            .arg(self->FProfile.Id, Url.toString()));
    };
    // Put off to a later turn of the event loop, so that the reload does not run inside the page's
    // own notification.
    FPage->OnRendererGone = [self](QWebEnginePage::RenderProcessTerminationStatus Status, int) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, Status] {
                if (self)
                    self->RendererGone(int(Status));
            },
            Qt::QueuedConnection);
    };
    connect(FView, &QWebEngineView::loadFinished, this, [this](bool Ok) {
        TerminalLog(QStringLiteral("term page loaded [%1] ok=%2")
                        .arg(FProfile.Id, Ok ? QStringLiteral("1") : QStringLiteral("0")));
        // Keys and drops go to widgets inside the view, and loading may have made new ones since
        // the filter was first installed.
        WatchDrops();
    });
    WatchDrops();
    TerminalLog(
        QStringLiteral("term browser created [%1] view#%2").arg(FProfile.Id).arg(FViewsMade));
}

// Starts the page from nothing, with or without a view. Both watchdog counters go back to zero, so
// the page gets the full wait and its two reloads again.
void TpnTerminal::RequestBrowser(const QString& Reason) {
    QUrl url = QUrl::fromLocalFile(TerminalDir() + QStringLiteral("terminal.htm"));
    // The light theme is named in the address because "init", which carries the colours, is sent
    // only once the page has loaded.
    if (!FResolvedDark)
        url.setQuery(QStringLiteral("light=1"));
    FPageReady = false;
    FHandshakeTicks = 0;
    FReloads = 0;
    if (!FView)
        MakeView();
    TerminalLog(QStringLiteral("term browser requested [%1] %2").arg(FProfile.Id, Reason));
    FPage->LoadOwn(url);
}

// The session and FBrowserRequested are left alone: the timer finds no view at a later tick and
// requests a new one, while output gathers in FOutBuf.
void TpnTerminal::CloseBrowser() {
    FPageReady = false;
    ForgetInFlight();
    if (FView) {
        FView->hide();
        FView->deleteLater();
    }
    FView = nullptr;
    FPage = nullptr;
}

void TpnTerminal::RecreateTimerTick() {
    if (MainWindowClosing() || !FBrowserRequested)
        return;
    if (FView) {
        HandshakeTick();
        return;
    }
    // The view was closed for recreation: a new one, when the panel can be seen.
    if (!FDock || FDock->isVisible() || isVisible()) {
        // The new page starts empty although the program has drawn its screen already, so "Ready"
        // must lead to a redraw.
        FRepaintOnReady = true;
        RequestBrowser(QStringLiteral("recreate"));
    }
}

// Counts ticks without "Ready". At the default second per tick the fifteenth one acts (15 > 14); a
// "Loaded" in between starts the count again. The first two timeouts reload the page, the third
// closes the view, and the timer then makes another.
void TpnTerminal::HandshakeTick() {
    if (FPageReady) {
        FHandshakeTicks = 0;
        return;
    }
    if (++FHandshakeTicks <= HandshakeLimit)
        return;
    FHandshakeTicks = 0;
    if (FReloads <= 1) {
        ++FReloads;
        TerminalLog(QStringLiteral("term page handshake TIMEOUT [%1] - reload #%2")
                        .arg(FProfile.Id)
                        .arg(FReloads));
        FRepaintOnReady = true;
        FPage->triggerAction(QWebEnginePage::Reload);
    } else {
        TerminalLog(QStringLiteral("term page handshake TIMEOUT [%1] - closing the browser for "
                                   "recreation")
                        .arg(FProfile.Id));
        CloseBrowser();
    }
}

// The page's process ended but the session runs on. The counters start again, so this reload is
// not taken for one of the two the handshake allows.
void TpnTerminal::RendererGone(int Status) {
    TerminalLog(
        QStringLiteral("term renderer TERMINATED [%1] status=%2").arg(FProfile.Id).arg(Status));
    if (MainWindowClosing())
        return;
    FPageReady = false;
    ForgetInFlight();
    FRepaintOnReady = true;
    FHandshakeTicks = 0;
    FReloads = 0;
    if (FPage)
        FPage->triggerAction(QWebEnginePage::Reload);
}

// The panel's commands to the page all pass here. Without a page they are dropped and OnSendToPage
// is not told; otherwise it sees the message before the page gets it.
void TpnTerminal::SendToPage(const QString& Command, const QString& Data) {
    if (!FPage)
        return;
    if (OnSendToPage)
        OnSendToPage(Command, Data);
    FPage->SendDirectData(Command, Data);
}

void TpnTerminal::SendInit() {
    // Resolved anew at each "Loaded", so a reloaded page follows an interface theme that changed
    // meanwhile.
    FResolvedDark = ResolvedDark();
    QJsonObject init;
    init[QStringLiteral("theme")] = ThemeColours(FResolvedDark);
    init[QStringLiteral("fontFamily")] = AppSettings.FontName;
    // Points to pixels at 96 to the inch: 12 pt gives 16, and 10 pt gives 13.33, sent as 13.
    init[QStringLiteral("fontSize")] = int(std::lround(AppSettings.FontSize * 96.0 / 72.0));
    init[QStringLiteral("dark")] = FResolvedDark;
    init[QStringLiteral("shiftEnterNewline")] = FProfile.ShiftEnterNewline;
    SendToPage(QStringLiteral("init"), JsonText(init));
}

// ---- the page's messages -----------------------------------------------------------------------

void TpnTerminal::ExecutePageCommand(const QString& Json) {
    // Text that is not a JSON object is dropped, and a command without a branch below is ignored.
    // A missing "text" reads as an empty string.
    const QJsonDocument doc = QJsonDocument::fromJson(Json.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    const QString command = o.value(QStringLiteral("command")).toString();
    const QString text = o.value(QStringLiteral("text")).toString();
    // A missing or mistyped size keeps the last known one; toInt falls back to it for a number
    // with a fraction as well.
    const auto intOr = [&o](const char* Key, int Default) {
        const QJsonValue v = o.value(QLatin1String(Key));
        return v.isDouble() ? v.toInt(Default) : Default;
    };
    if (command == QLatin1String("Loaded")) {
        PageLoaded();
    } else if (command == QLatin1String("Ready")) {
        PageReadyMessage(intOr("cols", FCols), intOr("rows", FRows));
    } else if (command == QLatin1String("Ack")) {
        // A missing or mistyped "n" becomes -1, and Ack then takes the message as a plain
        // acknowledgement without comparing totals.
        const auto int64Or = [&o](const char* Key) {
            const QJsonValue v = o.value(QLatin1String(Key));
            return v.isDouble() ? qint64(v.toDouble()) : qint64(-1);
        };
        Ack(int64Or("n"), int64Or("c"));
    } else if (command == QLatin1String("Input")) {
        if (FSession)
            FSession->WriteInput(text);
    } else if (command == QLatin1String("Resize")) {
        // The size is kept even without a session, because StartSessionNow starts the program with
        // it. The clamp comes before the cast to 16 bits, where 65536 would otherwise wrap to 0.
        FCols = intOr("cols", FCols);
        FRows = intOr("rows", FRows);
        if (FSession)
            FSession->Resize(quint16(std::clamp(FCols, 1, 0xffff)),
                             quint16(std::clamp(FRows, 1, 0xffff)));
    } else if (command == QLatin1String("Restart")) {
        // The hook returns true when it has dealt with the restart itself. Without a hook, or when
        // it returns false, the panel runs its profile again.
        const auto& restart = TerminalRestartHook();
        if (!restart || !restart(FProfile.Id, FProfile.WorkDir))
            RunProfile(FProfile);
    } else if (command == QLatin1String("Copy")) {
        QApplication::clipboard()->setText(text);
    } else if (command == QLatin1String("OpenFile")) {
        OpenTerminalLink(text);
    } else if (command == QLatin1String("Drop")) {
        if (!text.isEmpty())
            PasteText(text);
        FocusTerminal();
    } else if (command == QLatin1String("PasteSpecial")) {
        PasteSpecial();
    } else if (command == QLatin1String("Title")) {
        SetTerminalTitle(text);
    } else if (command == QLatin1String("Diag")) {
        TerminalLog(QStringLiteral("term-diag [%1] %2").arg(FProfile.Id, text));
    }
}

void TpnTerminal::PageLoaded() {
    // A page that loaded (again) takes output only once it reports "Ready": a chunk sent before
    // would be lost in a page without its terminal yet.
    FPageReady = false;
    ForgetInFlight();
    // The totals start over because a freshly loaded page has counted nothing yet; old ones would
    // make its next Ack look like a mismatch. Bytes not sent yet stay in FOutBuf and go out after
    // "Ready".
    FSentBytes = 0;
    FSentSum = 0;
    FAckedBytes = 0;
    FChunkSeq = 0;
    FHandshakeTicks = 0;
    SendInit();
}

void TpnTerminal::PageReadyMessage(int Cols, int Rows) {
    FPageReady = true;
    FHandshakeTicks = 0;
    FReloads = 0;
    ForgetInFlight();
    FCols = Cols;
    FRows = Rows;
    // A start asked for before the page was ready was kept waiting until now, so that the program
    // begins with the size the page reports.
    if (FPendingStart) {
        FPendingStart = false;
        FRepaintOnReady = false;
        StartSessionNow();
        return;
    }
    if (FSession && FSession->Running()) {
        // A screen of 24 rows goes to 23 and back to 24. With a single row there is no smaller
        // size to go to, so one plain resize follows.
        if (FRepaintOnReady && FRows > 1) {
            // A size change makes the program draw its whole screen again.
            FSession->Resize(quint16(FCols), quint16(FRows - 1));
            FSession->Resize(quint16(FCols), quint16(FRows));
        } else {
            FSession->Resize(quint16(FCols), quint16(FRows));
        }
    }
    FRepaintOnReady = false;
    SendNextOutputChunk();
}

// Settles one chunk and lets the next go. N and C are the page's totals of bytes and byte values:
// after the chunks "AB" and "C" the marks are 2/131 and 3/198. A difference is logged and the
// stream goes on.
void TpnTerminal::Ack(qint64 N, qint64 C) {
    // The page answers its chunks in the order they came, so an Ack is the oldest chunk's; one
    // with nothing in flight (a stray) is checked against the totals sent.
    TChunkMark mark{FSentBytes, FSentSum};
    if (!FInFlight.empty()) {
        mark = FInFlight.front();
        FInFlight.pop_front();
        FAckedBytes = mark.Bytes;
    }
    if (N >= 0 && (N != mark.Bytes || C != qint64(mark.Sum)))
        TerminalLog(QStringLiteral("TERM STREAM MISMATCH [%1] sent=%2/%3 page=%4/%5 seq=%6")
                        .arg(FProfile.Id)
                        .arg(mark.Bytes)
                        .arg(mark.Sum)
                        .arg(N)
                        .arg(C)
                        .arg(FChunkSeq));
    SendNextOutputChunk();
}

void TpnTerminal::ForgetInFlight() {
    // The page that owed these Acks is gone (or starts its totals again): nothing more comes.
    FInFlight.clear();
    // With the two totals level, none of the bytes sent counts as unanswered any longer.
    FAckedBytes = FSentBytes;
}

// ---- the output stream -------------------------------------------------------------------------

void TpnTerminal::AppendTerminalOutput(const QByteArray& Chunk) {
    // What was sent is dropped from the front only now and then: removing each chunk as it
    // goes would move the whole backlog every time.
    if (FOutPos > 0 && FOutPos >= FOutBuf.size() / 2) {
        // Bytes before FOutPos have been sent. With 100 in the buffer they are dropped once 50 of
        // them are gone.
        FOutBuf.remove(0, FOutPos);
        FOutPos = 0;
    }
    FOutBuf.append(Chunk);
    // Reported here as well because SendNextOutputChunk reports only after it has sent something;
    // while no page is ready this is the report the session gets.
    ReportBacklog();
    SendNextOutputChunk();
}

void TpnTerminal::ReportBacklog() {
    // The session stops reading while too much waits here, so a page that does not answer
    // slows the program down instead of growing this buffer.
    if (FSession)
        FSession->SetBacklog(PendingOutput());
}

// Fills the window to the page as far as it goes. Appended output, an Ack and "Ready" all lead
// here, so a short piece held back behind a chunk in flight gets its next chance with the Ack.
void TpnTerminal::SendNextOutputChunk() {
    if (!FView || !FPageReady)
        return;
    bool sent = false;
    // The view and the flag are looked at again on each pass, because SendToPage calls out of this
    // class and the state may have changed when it returns.
    while (PendingOutput() > 0 && FView && FPageReady) {
        const qsizetype n = std::min(qsizetype(PendingOutput()), ChunkSize);
        // Behind a chunk in flight only whole chunks go: the program's small reads gather
        // meanwhile instead of costing the page a message each.
        if (InFlightBytes() + n > InFlightLimit || (n < ChunkSize && AwaitingAck()))
            break;
        const QByteArray chunk = FOutBuf.mid(FOutPos, n);
        FOutPos += n;
        if (FOutPos == FOutBuf.size()) {
            FOutBuf.clear();
            FOutPos = 0;
        }
        ++FChunkSeq;
        FSentBytes += n;
        // A running sum over all bytes sent since the page loaded, modulo 2^32. The cast makes a
        // byte of 0xFF add 255 where a signed char would add -1.
        quint32 sum = FSentSum;
        for (char c : chunk)
            sum += quint8(c);
        FSentSum = sum;
        // Noted before the send, so an Ack that arrives while SendToPage still runs finds its
        // mark.
        FInFlight.push_back({FSentBytes, FSentSum});
        sent = true;
        // Base64 carries the raw bytes unchanged: a chunk may end in the middle of a UTF-8
        // character, which a conversion to text would spoil.
        SendToPage(QStringLiteral("term_data"), QString::fromLatin1(chunk.toBase64()));
    }
    if (sent)
        ReportBacklog();
}

// ---- sessions ----------------------------------------------------------------------------------

void TpnTerminal::RunProfile(const TTerminalProfile& Profile) {
    // Stored first, since a start that must wait reads FProfile at "Ready". Of several calls
    // before that only the last profile is started.
    FProfile = Profile;
    if (FPageReady && FView) {
        StartSessionNow();
        return;
    }
    FPendingStart = true;
    EnsureBrowser();
}

bool TpnTerminal::SessionRunning() const {
    return FSession && FSession->Running();
}

// A start still waiting for the page counts too, so OpenTerminalPanel with KeepBusy does not
// replace it.
bool TpnTerminal::SessionBusy() const {
    return FPendingStart || SessionRunning();
}

// Does nothing without a session. The callbacks are cleared before Terminate, so a program ended
// here is not reported to the page as one that exited. TerminalSessionExited comes here from
// within OnExit, which is why the object itself is only parked in FEndedSession.
void TpnTerminal::DropSession() {
    if (!FSession)
        return;
    FSession->OnData = nullptr;
    FSession->OnExit = nullptr;
    if (FSession->Running())
        FSession->Terminate();
    // Not inside its own callback: it goes on the next turn.
    FEndedSession = std::move(FSession);
    QPointer<TpnTerminal> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->FEndedSession.reset();
        },
        Qt::QueuedConnection);
}

// Replaces whatever session there is by one for FProfile. Output of the old program that was not
// sent yet is thrown away.
void TpnTerminal::StartSessionNow() {
    DropSession();
    // Chunks in flight stay counted: the page still answers them.
    FOutBuf.clear();
    FOutPos = 0;
    // Only the number used in the log starts over. FSentBytes and FSentSum go on, because the
    // marks in flight were taken from them and the page has not been reloaded.
    FChunkSeq = 0;
    FSession = std::make_unique<TConPtySession>();
    QPointer<TpnTerminal> self(this);
    FSession->OnData = [self](const QByteArray& Chunk) {
        if (self)
            self->AppendTerminalOutput(Chunk);
    };
    FSession->OnExit = [self](quint32 Code) {
        if (self)
            self->TerminalSessionExited(Code);
    };
    TerminalLog(
        QStringLiteral("term session start [%1] %2 | OS: %3")
            .arg(FProfile.Id, JoinArgvForShell(FProfile.Argv), QSysInfo::prettyProductName()));
    // The profile's variables go to the program only: the program's own environment is read
    // by other threads and is never changed.
    // The page is the terminal the program draws for, whatever terminal the IDE itself was
    // started from.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    // Names and values belong together by index, and a surplus in the longer list is ignored. They
    // go in after TERM and COLORTERM, so a profile can replace those two.
    const qsizetype count = std::min(FProfile.EnvNames.size(), FProfile.EnvValues.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (!FProfile.EnvNames[i].isEmpty())
            env.insert(FProfile.EnvNames[i], FProfile.EnvValues[i]);
    }
    // An empty argument list never reaches Start and is treated as a failed start.
    const bool started =
        !FProfile.Argv.isEmpty() &&
        FSession->Start(FProfile.Argv, FProfile.WorkDir, quint16(std::clamp(FCols, 1, 0xffff)),
                        quint16(std::clamp(FRows, 1, 0xffff)), env);
    if (started) {
        SendToPage(QStringLiteral("session_started"));
        return;
    }
    // The page shows the command line that failed, and dropping the session leaves the panel free
    // for another RunProfile.
    QJsonObject status;
    status[QStringLiteral("text")] = strTerminalFailedToStart + JoinArgvForShell(FProfile.Argv);
    status[QStringLiteral("dark")] = FResolvedDark;
    SendToPage(QStringLiteral("status"), JsonText(status));
    DropSession();
}

void TpnTerminal::TerminalSessionExited(quint32 Code) {
    QJsonObject exited;
    // Widened to 64 bits with its sign clear: an exit code of 0xC0000005 arrives as 3221225477,
    // not as a negative number.
    exited[QStringLiteral("code")] = qint64(Code);
    exited[QStringLiteral("dark")] = FResolvedDark;
    SendToPage(QStringLiteral("session_exited"), JsonText(exited));
    DropSession();
}

void TpnTerminal::FocusTerminal() {
    if (FView)
        FView->setFocus();
    SendToPage(QStringLiteral("focus"));
}

// ---- clipboard, drops, titles, links -----------------------------------------------------------

void TpnTerminal::AttachHeaderMenu(QDockWidget* Panel) {
    // Kept before the filter is installed, because eventFilter tells the dock's events from the
    // view's by this pointer.
    FDock = Panel;
    // Its close button asks first while the program runs (CloseRequested).
    Panel->installEventFilter(this);
    Panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Panel, &QWidget::customContextMenuRequested, this, [this, Panel](const QPoint& At) {
        ShowClipboardMenu(Panel, Panel->mapToGlobal(At), true);
    });
}

void TpnTerminal::ShowClipboardMenu(QWidget* Owner, const QPoint& At, bool WithHide) {
    QMenu menu(Owner);
    menu.setObjectName(QStringLiteral("terminalMenu"));
    menu.addAction(QStringLiteral("Copy"), this, &TpnTerminal::CopySelection);
    menu.addAction(QStringLiteral("Paste"), this, &TpnTerminal::PasteFromClipboard);
    if (WithHide && FDock) {
        // Out of sight with the program still running, unlike the close button.
        menu.addSeparator();
        // The menu runs an event loop of its own, in which the dock can go away; the guarded copy
        // then makes "Hide" do nothing.
        QPointer<QDockWidget> dock = FDock;
        menu.addAction(QStringLiteral("Hide"), this, [dock] {
            if (dock)
                dock->hide();
        });
    }
    menu.exec(At);
}

// Answers the dock's close event: true lets it close. There is a question only while a program
// runs and the application itself is not closing.
bool TpnTerminal::CloseRequested() {
    if (MainWindowClosing())
        return true;
    if (!SessionRunning()) {
        // A start still waiting for the page is called off; otherwise the program would start in
        // the closed panel at the next "Ready".
        FPendingStart = false;
        return true;
    }
    QMessageBox box(QMessageBox::Question, AppTitle,
                    QStringLiteral("%1 is still running.\n\nClose the panel and end the program "
                                   "with every job it started?")
                        .arg(Caption()),
                    QMessageBox::Close | QMessageBox::Cancel, window());
    // Cancel is the default, so a stray Enter does not end the program.
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Close)
        return false;
    TerminalLog(QStringLiteral("term panel closed [%1]: program ended").arg(FProfile.Id));
    FPendingStart = false;
    DropSession();
    return true;
}

void TpnTerminal::CopySelection() {
    SendToPage(QStringLiteral("copy_selection"));
}

// Pasted text goes through the page and not straight to the session, because the page knows
// whether the program asked for bracketed paste.
void TpnTerminal::PasteText(const QString& Text) {
    SendToPage(QStringLiteral("paste"), Text);
}

void TpnTerminal::PasteFromClipboard() {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) {
        PasteText(text);
        FocusTerminal();
        return;
    }
    PasteSpecial();
}

// Tries text, then local files, then a picture, and stops at the first it finds. A picture is
// saved as a PNG file and its path is pasted, since the program can only be given text.
void TpnTerminal::PasteSpecial() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Text first, as the page pastes it: bracketed when the program asked for that.
    if (data->hasText() && !data->text().isEmpty()) {
        PasteText(data->text());
        FocusTerminal();
        return;
    }
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << QuoteIfNeeded(url.toLocalFile());
    }
    if (!paths.isEmpty()) {
        PasteText(paths.join(QLatin1Char(' ')));
        FocusTerminal();
        return;
    }
    if (!data->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    const QString dir = TerminalClipDir();
    // mkpath also succeeds for a folder that exists, so false means there is no place to write to.
    if (image.isNull() || !QDir().mkpath(dir)) {
        TerminalLog(QStringLiteral("special paste failed [%1] no folder for the picture: %2")
                        .arg(FProfile.Id, dir));
        return;
    }
    PurgeOldClipImages();
    // The time down to the millisecond keeps the names apart, and the "clip_" in front is what
    // PurgeOldClipImages looks for.
    const QString file =
        dir + QStringLiteral("clip_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
        QStringLiteral(".png");
    if (!image.save(file, "PNG")) {
        TerminalLog(
            QStringLiteral("special paste failed [%1] cannot write %2").arg(FProfile.Id, file));
        return;
    }
    PasteText(QuoteIfNeeded(file));
    FocusTerminal();
}

// Local files win over text and become quoted paths with spaces between: "/a b" and "/c" give '/a
// b' /c. A drop without local files pastes its text, and the terminal takes the focus even when
// there is none.
void TpnTerminal::DropIntoTerminal(const QMimeData* Data) {
    if (!Data)
        return;
    QStringList paths;
    for (const QUrl& url : Data->urls()) {
        if (url.isLocalFile())
            paths << QuoteIfNeeded(url.toLocalFile());
    }
    const QString text = paths.isEmpty() ? Data->text() : paths.join(QLatin1Char(' '));
    if (!text.isEmpty())
        PasteText(text);
    FocusTerminal();
}

void TpnTerminal::WatchDrops() {
    // Files dropped on the view come here, which knows their paths; the page itself only sees
    // dropped text.
    if (!FView)
        return;
    // Calling this again does not double the filter: Qt moves one that is already installed
    // instead of adding it twice.
    FView->installEventFilter(this);
    for (QWidget* child : FView->findChildren<QWidget*>())
        child->installEventFilter(this);
}

namespace {

// Ctrl+Shift+C copies the terminal's selection and Ctrl+Shift+V pastes, as in other terminals;
// every other key goes to the program.
bool IsTerminalClipboardKey(const QKeyEvent& Key) {
    // The comparison is exact, so Ctrl+Shift+Alt+C still goes to the program. The keypad flag is
    // taken out first because it says only where the key sits.
    const Qt::KeyboardModifiers mods = Key.modifiers() & ~Qt::KeypadModifier;
    return mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
           (Key.key() == Qt::Key_C || Key.key() == Qt::Key_V);
}

} // namespace

// Serves the dock, where only the close event matters, and the view with the widgets inside it.
// Returning true ends the event here; the rest goes on to the page.
bool TpnTerminal::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (Watched == FDock) {
        if (type == QEvent::Close && !CloseRequested()) {
            Event->ignore();
            return true;
        }
        return QWidget::eventFilter(Watched, Event);
    }
    if (type == QEvent::ShortcutOverride) {
        // Asked before any command takes the key: the terminal takes them all, its clipboard
        // keys included, so nothing reaches the document.
        Event->accept();
        return true;
    }
    if (type == QEvent::KeyPress && IsTerminalClipboardKey(*static_cast<QKeyEvent*>(Event))) {
        if (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_C)
            CopySelection();
        else
            PasteSpecial();
        return true;
    }
    // Entering and moving must be accepted as well, or Qt would deliver no drop. The action is set
    // to copy so that the source does not take its files for moved. Drags without URLs are left to
    // the page.
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(Event);
        if (drop->mimeData() && drop->mimeData()->hasUrls()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (type == QEvent::Drop)
                DropIntoTerminal(drop->mimeData());
            return true;
        }
    }
    // A child is announced while it is still being constructed, so the filter goes on it at a
    // later turn.
    if (type == QEvent::ChildAdded && Watched == FView)
        QMetaObject::invokeMethod(this, &TpnTerminal::WatchDrops, Qt::QueuedConnection);
    return QWidget::eventFilter(Watched, Event);
}

// The panel's own title is set along with the dock's, because Caption falls back to it when there
// is no dock.
void TpnTerminal::SetTerminalTitle(const QString& Text) {
    const QString caption = TerminalCaption(Text, FProfile.Title, FProfile.TitleAfterCaption);
    setWindowTitle(caption);
    if (FDock)
        FDock->setWindowTitle(caption);
}

// The line passed on is 0 when the link names none.
void TpnTerminal::OpenTerminalLink(const QString& Text) {
    QString path;
    int line = 0;
    ResolveTerminalLink(Text, FProfile.WorkDir, path, line);
    if (path.isEmpty())
        return;
    ShowDocumentAtPosition(path, line, 0);
}

// ---- the program's panels ----------------------------------------------------------------------

std::function<bool(const QString& Id, const QString& WorkDir)>& TerminalRestartHook() {
    static std::function<bool(const QString&, const QString&)> hook;
    return hook;
}

// Ids are compared without regard to case, so two spellings of one id share a panel. Null when
// there is none.
TpnTerminal* FindTerminalPanel(const QString& Id) {
    for (TpnTerminal* p : TerminalPanels()) {
        if (p->Profile().Id.compare(Id, Qt::CaseInsensitive) == 0)
            return p;
    }
    return nullptr;
}

namespace {

// A new terminal's dock goes in as a tab beside a terminal already docked and shown (when it is
// not tabbed with the AI Chat panel already), so that several agents stack in one column.
void TabWithOtherTerminals(QDockWidget* Dock) {
    auto* window = qobject_cast<QMainWindow*>(Dock->parentWidget());
    TToolPanels* panels = PanelsForTerminals();
    // A dock that floats or is tabbed already stays where it is.
    if (!window || !panels || Dock->isFloating() || !window->tabifiedDockWidgets(Dock).isEmpty())
        return;
    const QString prefix = TerminalDockPanelName(QString());
    for (QDockWidget* other : panels->RunTimePanels()) {
        // The other dock must be a terminal's, docked in the same window and shown. isVisibleTo
        // asks relative to that window, so one that is not on screen yet does not rule its docks
        // out.
        if (other == Dock || !other->objectName().startsWith(prefix, Qt::CaseInsensitive) ||
            other->parentWidget() != window || other->isFloating() || !other->isVisibleTo(window))
            continue;
        window->tabifyDockWidget(other, Dock);
        return;
    }
}

} // namespace

QString AgentPanelTitle(const QString& Program, const QString& WorkDir) {
    // "Agent" in "/work/demo" gives "Agent - demo". A path without a last part, such as "/", is
    // shown whole.
    if (WorkDir.isEmpty())
        return Program;
    QString folder = QDir(WorkDir).dirName();
    if (folder.isEmpty())
        folder = WorkDir;
    return Program + QStringLiteral(" - ") + folder;
}

// Keeps one panel for an id: an existing one is shown again, a new one gets a dock when there are
// tool panels and is a window of its own otherwise. With KeepBusy a program that runs or waits to
// start is left alone; without it RunProfile replaces that program.
TpnTerminal* OpenTerminalPanel(const TTerminalProfile& Profile, bool KeepBusy) {
    TToolPanels* panels = PanelsForTerminals();
    TpnTerminal* panel = FindTerminalPanel(Profile.Id);
    QDockWidget* dock = nullptr;
    if (!panel) {
        panel = new TpnTerminal(Profile);
        dock = panels ? panels->MakeRunTimePanel(TerminalDockPanelName(Profile.Id), Profile.Title,
                                                 panel)
                      : nullptr;
        if (dock) {
            panel->AttachHeaderMenu(dock);
            TabWithOtherTerminals(dock);
        }
        panel->setWindowTitle(Profile.Title);
    } else if (panels) {
        dock = panels->FindRunTimePanel(TerminalDockPanelName(Profile.Id));
    }
    if (dock) {
        dock->show();
        dock->raise();
    }
    panel->show();
    if (!KeepBusy || !panel->SessionBusy())
        panel->RunProfile(Profile);
    panel->FocusTerminal();
    return panel;
}

// Ends the sessions but leaves the panels to their owners. The timers stop first, so the watchdog
// makes no new page during the shutdown.
void ShutdownTerminals() {
    QList<TpnTerminal*>& panels = TerminalPanels();
    if (!panels.isEmpty()) {
        TerminalLog(QStringLiteral("terminals shutdown: %1 panel(s)").arg(panels.size()));
        for (qsizetype i = panels.size() - 1; i >= 0; --i) {
            TpnTerminal* p = panels[i];
            p->FRecreateTimer.stop();
            p->DropSession();
            // DropSession leaves the object for a later turn of the event loop, which may not come
            // any more, so it is released at once.
            p->FEndedSession.reset();
        }
        TerminalLog(QStringLiteral("terminals shutdown done"));
    }
    // Comes after the panels have ended their own sessions, and runs even when no panel was open.
    ShutdownConPtyChildren();
}
