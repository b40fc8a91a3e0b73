#pragma once
// Terminal panels: a dock panel of the main window showing one console program on a
// pseudo-terminal (TConPtySession) in our own xterm.js page, scripts/terminal/terminal.htm
// beside the program. The panel is the host side of the page's protocol: it carries the
// program's output to the page in acknowledged chunks of at most 32768 bytes with running
// totals (up to 96 KB sent and not yet acknowledged; what arrives beyond that waits in FOutBuf,
// and the session stops reading the pty while too much waits, so a page that does not answer
// slows the program instead of growing the program's memory), and typed keys, size changes,
// copy, paste, dropped files, titles and clicked "path:line" links back. A watchdog reloads a
// page that does not report "Ready" and makes a new view when reloading does not help; a page
// whose render process died is reloaded and the console repainted. Panels are made at run time,
// one per profile Id (compared without case), tabbed beside the AI Chat panel or the other
// terminals and kept out of saved layouts. While the terminal has the focus every key is the
// program's (Ctrl+Shift+C and Ctrl+Shift+V copy and paste): no command of the main window acts
// on the document behind.
#include "webbridge/hostedpage.h"

#include <QByteArray>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class QDockWidget;
class QMimeData;
class QWebEngineView;
class TConPtySession;
class TToolPanels;

enum TTerminalThemeMode { ttmFollowIde = 0, ttmDark = 1, ttmLight = 2 };

// What a terminal panel runs.
struct TTerminalProfile {
    QString Id;    // the panel's identity (compared without case); also names its dock panel
    QString Title; // the dock panel's caption, and the title when the program sets none
    // The program's own title follows the caption ("Claude Code - shop - <title>") instead of
    // replacing it: an agent panel keeps naming its program and folder.
    bool TitleAfterCaption = false;
    QStringList Argv;
    QString WorkDir; // the program's folder, and the base of relative file links
    // Variables the program gets on top of the program's own environment (same order and
    // length); the IDE's own environment never changes.
    QStringList EnvNames;
    QStringList EnvValues;
    bool ShiftEnterNewline = false; // Shift+Enter types a line break instead of Enter
    TTerminalThemeMode ThemeMode = ttmFollowIde;
};

class TpnTerminal : public QWidget {
    Q_OBJECT
public:
    explicit TpnTerminal(const TTerminalProfile& Profile, QWidget* Parent = nullptr);
    ~TpnTerminal() override;

    // Copies the profile; starts it now when the page is ready (ending a running program), else
    // when the page reports "Ready".
    void RunProfile(const TTerminalProfile& Profile);
    bool SessionRunning() const;
    // A start is waiting for the page, or a program runs.
    bool SessionBusy() const;
    void FocusTerminal();
    // The dock panel's header menu: Copy, Paste and Hide (the program keeps running); its close
    // button asks before it ends a running program.
    void AttachHeaderMenu(QDockWidget* Panel);

    // The page's selection to the clipboard (the page answers "copy_selection" with "Copy").
    void CopySelection();
    // Clipboard text typed in; without text, PasteSpecial.
    void PasteFromClipboard();
    // Ctrl+Shift+V: the clipboard's text, else its files as quoted paths, else a picture saved
    // as a PNG file whose path is typed in. Text goes as the page pastes it (bracketed when the
    // program asked for that).
    void PasteSpecial();
    // What was dropped on the panel: files as quoted paths joined by blanks, else the text.
    void DropIntoTerminal(const QMimeData* Data);
    // The dock panel's caption for the program's title Text (see TerminalCaption).
    void SetTerminalTitle(const QString& Text);
    // A clicked "path:line" of the output opened in the editor.
    void OpenTerminalLink(const QString& Text);
    // A command of the page (its JSON text), as the page bridge delivers it.
    void ExecutePageCommand(const QString& Json);

    const TTerminalProfile& Profile() const { return FProfile; }
    QString Caption() const;
    QWebEngineView* View() const;
    THostedPage* Page() const { return FPage.data(); }
    TConPtySession* Session() const { return FSession.get(); }

    // Output goes to the page in chunks of at most ChunkSize bytes, up to InFlightLimit of them
    // not yet acknowledged. Three chunks keep the page busy while an Ack travels back and while
    // it draws a frame (one at a time, the round trip and not the emulator set the pace; two
    // left it waiting after each frame); more would only queue output in the page ahead of a
    // key's echo, and a page that stops answering gets no more. What arrives meanwhile waits in
    // FOutBuf, where the session's backlog holds the program back.
    static constexpr qsizetype ChunkSize = 32768;
    static constexpr qint64 InFlightLimit = 3 * ChunkSize;

    // State the tests look at.
    bool PageReady() const { return FPageReady; }
    // Output sent to the page whose Ack has not come back.
    bool AwaitingAck() const { return !FInFlight.empty(); }
    qint64 InFlightBytes() const { return FSentBytes - FAckedBytes; }
    // Output read from the program and not yet sent to the page.
    qint64 PendingOutput() const { return FOutBuf.size() - FOutPos; }
    qint64 SentBytes() const { return FSentBytes; }
    // The bytes the page acknowledged as written to its terminal (since its last "Loaded").
    qint64 AckedBytes() const { return FAckedBytes; }
    quint32 SentSum() const { return FSentSum; }
    int ChunkSeq() const { return FChunkSeq; }
    int Reloads() const { return FReloads; }
    // Views made for the page so far (1 after the first; one more for each rebuild).
    int ViewsMade() const { return FViewsMade; }
    int Cols() const { return FCols; }
    int Rows() const { return FRows; }

    // Every message to the page, as it is sent (tests watch the stream).
    std::function<void(const QString& Command, const QString& Data)> OnSendToPage;

    // The watchdog's tick (1000 ms); tests run it faster.
    static void SetTickInterval(int Milliseconds);

    // Room for a terminal of about 80 columns where the panel is first docked.
    QSize sizeHint() const override { return QSize(720, 420); }

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend void ShutdownTerminals();
    void EnsureBrowser();
    void MakeView();
    void RequestBrowser(const QString& Reason);
    void CloseBrowser();
    void RecreateTimerTick();
    void HandshakeTick();
    void RendererGone(int Status);
    void SendToPage(const QString& Command, const QString& Data = QString());
    void SendInit();
    void StartSessionNow();
    void AppendTerminalOutput(const QByteArray& Chunk);
    void SendNextOutputChunk();
    void ReportBacklog();
    void TerminalSessionExited(quint32 Code);
    void DropSession();
    void PageLoaded();
    void PageReadyMessage(int Cols, int Rows);
    void Ack(qint64 N, qint64 C);
    void ForgetInFlight();
    void PasteText(const QString& Text);
    void WatchDrops();
    // Copy and Paste (and Hide, for the dock panel's header) at At.
    void ShowClipboardMenu(QWidget* Owner, const QPoint& At, bool WithHide);
    // The dock panel's close button: true when it may close. A running program is ended, with
    // every job it started, once the person agrees; Cancel keeps the panel and the program.
    bool CloseRequested();
    bool ResolvedDark() const;

    TTerminalProfile FProfile;
    QPointer<QWebEngineView> FView;
    // Owned by the view: gone with it when the view is closed or rebuilt.
    QPointer<THostedPage> FPage;
    std::unique_ptr<TConPtySession> FSession;
    // A session ended from its own callback goes on the next turn.
    std::unique_ptr<TConPtySession> FEndedSession;
    bool FPageReady = false;
    bool FPendingStart = false;
    bool FResolvedDark = true;
    int FCols = 100;
    int FRows = 30;
    // Output not yet sent: FOutBuf from FOutPos on.
    QByteArray FOutBuf;
    qsizetype FOutPos = 0;
    // The running totals the page's Ack of each chunk in flight must give, oldest first.
    struct TChunkMark {
        qint64 Bytes;
        quint32 Sum;
    };
    std::deque<TChunkMark> FInFlight;
    qint64 FSentBytes = 0;
    quint32 FSentSum = 0;
    qint64 FAckedBytes = 0;
    int FChunkSeq = 0;
    bool FBrowserRequested = false;
    bool FRepaintOnReady = false;
    int FHandshakeTicks = 0;
    int FReloads = 0;
    int FViewsMade = 0;
    QTimer FRecreateTimer;
    QPointer<QDockWidget> FDock;
};

// "dockPanelTerm_" and the Id with every character but A-Z, a-z, 0-9 and _ turned into "_".
QString TerminalDockPanelName(const QString& Id);
// The folder of the terminal page, "scripts/terminal/" beside the program ("/" at the end).
QString TerminalDir();
// Tests point the page folder elsewhere (empty: beside the program again).
void SetTerminalDir(const QString& Folder);
// Pseudo-terminals work and the page is there (terminal.htm and xterm.min.js).
bool IsTerminalAvailable();
// The panel of the profile Id (without case), or none.
TpnTerminal* FindTerminalPanel(const QString& Id);
// An agent panel's caption: the program and the name of the folder it works in.
QString AgentPanelTitle(const QString& Program, const QString& WorkDir);
// Finds or makes the profile's panel and shows it; unless KeepBusy is set and the panel is
// busy, runs the profile (ending what runs); focuses the terminal.
TpnTerminal* OpenTerminalPanel(const TTerminalProfile& Profile, bool KeepBusy);
// Ends the program of every terminal panel and every pty child still running (the program's
// shut-down).
void ShutdownTerminals();
// The tool panels terminal panels are made in: the main window's unless set (tests).
void SetTerminalToolPanels(TToolPanels* Panels);

// A path as a POSIX shell reads it back unchanged: as it is when it holds only characters no
// shell treats specially, else in single quotes, each ' written as '\''.
QString QuoteIfNeeded(const QString& Path);
// Argv as one shell command line (each argument quoted when needed).
QString JoinArgvForShell(const QStringList& Argv);
// A clicked link's text as a file and a line (0 for none): trailing ")", ",", ".", ";" and "]"
// dropped; "path:N" with N > 0 gives a line; a relative path that names a file in WorkDir is
// taken there.
void ResolveTerminalLink(const QString& Text, const QString& WorkDir, QString& Path, int& Line);
// The dock caption the program's title gives: Title trimmed, ProfileTitle when that is empty,
// cut to 57 characters and "..." when longer than 60. With After, ProfileTitle stays in front
// ("<ProfileTitle> - <Title>", only the program's part cut) and a title that ProfileTitle
// already begins with adds nothing.
QString TerminalCaption(const QString& Title, const QString& ProfileTitle, bool After = false);

// A panel's "Restart" asks this first: true when it relaunched the panel's session itself (the
// Codex sessions get a new server); unset or false, the panel runs its own profile again.
std::function<bool(const QString& Id, const QString& WorkDir)>& TerminalRestartHook();

// Every line the terminals log also goes here (tests read them).
std::function<void(const QString& Line)>& TerminalLogHook();
