// The terminal panel under a flood of output, in the assembled program on a private X server
// with the real web engine: `cat` of a 50 MB base64 file (76 columns a line, as base64 writes
// it) run in a terminal panel. Printed: the throughput from the start of the program until the
// page acknowledged the last byte, the program's peak resident memory during the flood (VmHWM,
// reset at its start; the resident size before it beside) and its page renderer's, each chunk's
// round trip, the processor time per chunk of the window's thread, the whole program and the
// renderer, and the longest wait of a 10 ms timer on the user-interface thread during the flood
// (goal <= 50 ms: the window answers input meanwhile).
// Beside it the same output (line feeds as the terminal delivers them, CR LF) fed to the same
// emulator script in headless Chromium without the program (xtermfeed.htm), in chunks of 32768
// bytes, each written after the previous one's callback, timed in the page.
//
// Then `yes | head -c 100M` (157,286,400 bytes as the terminal delivers them) three ways on the
// same X server: in a terminal panel of the program, in a detached tmux session and in xterm,
// each timed from its start until the command ended (and, in the panel, the page acknowledged
// the last byte as written to its terminal). Compared: the wall time with tmux's (goal <= 1.5x),
// the processor time of the process tree (the program, its page's processes and the command;
// xterm and the command) with xterm's (goal <= 1.0x), every byte acknowledged by the page with
// the running totals the program sent, and the echo of a key typed into the panel during the
// flood (a real key press on the view, until the page acknowledged the chunk holding its echo;
// goal < 50 ms), with where its time went: until the key reached the program's side, until the
// echo was read from the pty, until the chunk holding it was sent, and what output lay ahead of
// it at each stage. A peer run that was killed, timed out or whose command did not finish gives
// no figure to compare with: the goal fails and says so.
//
// Arguments: --mb N (size of the file in MB, default 50), --only-browser, --only-panel, --xterm
// DIR (the folder of xterm.min.js and xterm.css; default the page's folder beside the program),
// --only-yes (the second comparison alone), --no-yes (without it), --yes-mb N (its size, default
// 100; xterm takes several seconds a MB here, so a smaller size for all three gives figures
// sooner).
#include "app/bench/browserfeed.h"
#include "app/program.h"
#include "terminal/conptysession.h"
#include "terminal/terminalpanel.h"
#include "tests/support/benchgoal.h"
#include "tests/support/eventwait.h"
#include "tests/support/privatehome.h"
#include "tests/support/privatexserver.h"
#include "tests/support/stallwatch.h"
#include "webbridge/hostedpage.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString SourceDir = QStringLiteral(CORVEL_SOURCE_DIR);

// Lines of 76 base64 characters (57 bytes of a seeded random stream each) until the file holds
// at least Bytes bytes; the number of lines written goes to Lines.
bool MakeBase64File(const QString& Path, qint64 Bytes, qint64& Lines) {
    QFile out(Path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    quint64 state = 0x9E3779B97F4A7C15ull;
    QByteArray raw(57, '\0');
    QByteArray block;
    qint64 written = 0;
    Lines = 0;
    while (written < Bytes) {
        for (char& c : raw) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = char(state >> 24);
        }
        block += raw.toBase64();
        block += '\n';
        written += 77;
        ++Lines;
        if (block.size() >= (1 << 20)) {
            out.write(block);
            block.clear();
        }
    }
    out.write(block);
    return out.error() == QFile::NoError;
}

QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The last line of the file without its line break.
QString LastLineOf(const QByteArray& Bytes) {
    QByteArray text = Bytes;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromLatin1(text.mid(text.lastIndexOf('\n') + 1));
}

double MBs(qint64 Bytes, double Ms) {
    return Ms > 0 ? double(Bytes) / 1e6 / (Ms / 1000) : 0;
}

// The processor time a process has used so far (user and system, all its threads), in ms.
double ProcessCpuMs(qint64 Pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // After "pid (name) ": state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000 / ticks;
}

// The processor time of a process and of the children it has waited for, in ms.
double ProcessAndReapedCpuMs(qint64 Pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    double sum = 0;
    for (int i = 11; i <= 14; ++i) // utime, stime, cutime, cstime
        sum += fields.value(i).toDouble();
    return sum * 1000 / ticks;
}

// A process tree's processor time so far: the root and every living descendant but Leave, each
// with its children already waited for (a command that ended counts in its parent's figure).
double TreeCpuMs(qint64 Root, qint64 Leave) {
    double sum = ProcessAndReapedCpuMs(Root);
    for (const qint64 pid : DescendantProcesses(Root))
        if (pid != Leave)
            sum += ProcessAndReapedCpuMs(pid);
    return sum;
}

double ReapedChildrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Starts measuring a process's peak resident memory from its present size.
void ResetPeak(qint64 Pid) {
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(Pid));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The engine's render processes of this program: forked from its zygote processes (whose
// command line they keep), so they are the processes under those.
QList<qint64> OwnRenderers() {
    QList<qint64> found;
    for (const qint64 pid : DescendantProcesses(getpid()))
        if (ProcessCommandLine(pid).contains(QStringLiteral("--type=zygote")))
            for (const qint64 child : DescendantProcesses(pid))
                if (!found.contains(child))
                    found << child;
    return found;
}

QString PageText(QWebEnginePage* Page) {
    QString text;
    bool done = false;
    Page->runJavaScript(QStringLiteral("window.Larkwell_TerminalText()"), [&](const QVariant& V) {
        text = V.toString();
        done = true;
    });
    WaitUntil([&] { return done; }, 20000);
    return text;
}

struct TPanelFlood {
    bool Ok = false;
    QString Error;
    double Ms = 0;
    qint64 Bytes = 0;
    qint64 StallMs = 0;
    qint64 RssBeforeKb = 0;
    qint64 PeakKb = 0;
    qint64 RendererPeakKb = 0;
    int Cols = 0;
    int Rows = 0;
    QString Screen;
    int Chunks = 0;
    double RoundTripMs = 0; // mean, from a chunk sent to its Ack handled
    // Processor time during the flood: the user-interface thread, the whole program (the
    // engine's threads in it included) and the busiest page renderer.
    double GuiCpuMs = 0;
    double ProgramCpuMs = 0;
    double RendererCpuMs = 0;
};

// A terminal panel of the assembled program running Profile, its dock made roomy as a person
// would for a long output (the screen's size is the same for the emulator alone), once its page
// and program are going and whatever the start wrote has reached the page; null with Error.
TpnTerminal* OpenRoomyPanel(const TTerminalProfile& Profile, QString& Error) {
    TpnTerminal* panel = OpenTerminalPanel(Profile, false);
    if (!panel ||
        !WaitUntil([panel] { return panel->PageReady() && panel->SessionRunning(); }, 60000)) {
        Error = QStringLiteral("the terminal panel did not get its page and program going");
        return nullptr;
    }
    QDockWidget* dock = nullptr;
    for (QWidget* w = panel; w && !dock; w = w->parentWidget())
        dock = qobject_cast<QDockWidget*>(w);
    if (auto* window = dock ? qobject_cast<QMainWindow*>(dock->parentWidget()) : nullptr) {
        window->resizeDocks({dock}, {1000}, Qt::Horizontal);
        window->resizeDocks({dock}, {600}, Qt::Vertical);
    }
    WaitUntil([panel] { return !panel->AwaitingAck() && panel->PendingOutput() == 0; }, 10000);
    RunEventsFor(500);
    return panel;
}

// `cat` of File in a terminal panel of the program: the program waits for a Return (typed as
// the page types it) before it starts, so the clock runs from the first byte the program writes
// until the page has acknowledged the last one.
TPanelFlood FloodPanel(const QString& File, qint64 Delivered) {
    TPanelFlood r;
    TTerminalProfile profile;
    profile.Id = QStringLiteral("flood");
    profile.Title = QStringLiteral("Flood");
    profile.Argv = {QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty -echo; read x; exec cat \"$0\""), File};
    profile.WorkDir = QDir::tempPath();
    // Whatever the start wrote (nothing, with the echo off) has reached the page.
    TpnTerminal* panel = OpenRoomyPanel(profile, r.Error);
    if (!panel)
        return r;
    r.Cols = panel->Cols();
    r.Rows = panel->Rows();
    const qint64 before = panel->SentBytes();
    const qint64 total = before + Delivered;
    r.RssBeforeKb = ProcessStatusKb(getpid(), "VmRSS:");
    ResetPeak(getpid());
    const QList<qint64> renderers = OwnRenderers();
    for (const qint64 pid : renderers)
        ResetPeak(pid);
    // Each chunk's round trip: sent to the page until its Ack is back on this thread.
    QElapsedTimer clock;
    qint64 sentAt = -1;
    double roundTrips = 0;
    panel->OnSendToPage = [&](const QString& Command, const QString&) {
        if (Command == QLatin1String("term_data"))
            sentAt = clock.nsecsElapsed();
    };
    const auto inner = panel->Page()->OnChannelMessage;
    panel->Page()->OnChannelMessage = [&, inner](const QString& Data) {
        if (sentAt >= 0 && Data.contains(QLatin1String("\"Ack\""))) {
            roundTrips += double(clock.nsecsElapsed() - sentAt) / 1e6;
            ++r.Chunks;
            sentAt = -1;
        }
        inner(Data);
    };
    TStallWatch stalls(10, false);
    std::map<qint64, double> renderersCpu;
    for (const qint64 pid : renderers)
        renderersCpu[pid] = ProcessCpuMs(pid);
    const double programCpu = ProcessCpuMs(getpid());
    const double guiCpu = ThreadCpuMs();
    stalls.Start();
    clock.start();
    panel->ExecutePageCommand(QStringLiteral(R"({"command":"Input","text":"\r"})"));
    const bool arrived = WaitUntil(
        [panel, total] { return panel->SentBytes() >= total && !panel->AwaitingAck(); }, 600000);
    r.Ms = double(clock.nsecsElapsed()) / 1e6;
    stalls.Stop();
    r.StallMs = stalls.Longest;
    r.GuiCpuMs = ThreadCpuMs() - guiCpu;
    r.ProgramCpuMs = ProcessCpuMs(getpid()) - programCpu;
    for (const auto& [pid, cpu] : renderersCpu)
        r.RendererCpuMs = std::max(r.RendererCpuMs, ProcessCpuMs(pid) - cpu);
    r.PeakKb = ProcessStatusKb(getpid(), "VmHWM:");
    for (const qint64 pid : renderers)
        r.RendererPeakKb = std::max(r.RendererPeakKb, ProcessStatusKb(pid, "VmHWM:"));
    r.Bytes = panel->SentBytes() - before;
    panel->OnSendToPage = nullptr;
    panel->Page()->OnChannelMessage = inner;
    r.RoundTripMs = r.Chunks > 0 ? roundTrips / r.Chunks : 0;
    if (!arrived) {
        r.Error =
            QStringLiteral("the page acknowledged %1 of %2 bytes").arg(r.Bytes).arg(Delivered);
        return r;
    }
    // The screen ends in the file's last line (perhaps wrapped over several rows).
    r.Screen = PageText(panel->Page());
    r.Ok = true;
    return r;
}

// `yes | head -c NM` (100 unless --yes-mb says otherwise) as a terminal delivers it: every "y\n"
// as "y\r\n".
int YesMb = 100;
qint64 YesInputBytes() {
    return qint64(YesMb) * 1024 * 1024;
}
qint64 YesDelivered() {
    return YesInputBytes() / 2 * 3;
}
QString YesCommand() {
    return QStringLiteral("yes | head -c %1M").arg(YesMb);
}
// How long any of the three may take: xterm, the slowest, needs about 7 s a MB here.
int YesLimitMs() {
    return std::max(120000, YesMb * 30000);
}

struct TYesFlood {
    bool Ok = false;
    QString Error;
    double Ms = 0;
    double CpuMs = 0;  // the program's process tree but the X server
    double XCpuMs = 0; // the X server's
    qint64 StallMs = 0;
    qint64 AckedBytes = 0; // the page's last Ack: bytes written to its terminal
    quint32 AckedSum = 0;
    qint64 WantBytes = 0; // the flood and the echoes
    quint32 WantSum = 0;
    int Mismatches = 0;   // Acks whose totals were not those sent
    QList<double> EchoMs; // each key's echo
    // Where each echoed key's time went, in ms from the key press: until its "Input" reached
    // the program's side, until its echo was read from the pty, until the chunk holding it was
    // sent to the page (the echo is then acknowledged: EchoMs).
    QList<double> InputMs, ReadMs, SentMs;
    // What lay ahead of each echo: bytes read from the pty between the key's "Input" and its
    // echo (the pty's buffer), unsent output when the echo was read (the panel's backlog), bytes
    // in flight to the page when its chunk went.
    QList<double> PtyAhead, BacklogAhead, InFlightAhead;
    int KeysUnanswered = 0;
    qint64 PeakKb = 0;
    int Cols = 0;
    int Rows = 0;
    QString Screen;
};

// The flood in a terminal panel: the command starts at a typed Return (with the echo off until
// then); during it a key is pressed on the view every 200 ms, each once the one before was
// echoed (or 3 s passed), until 90% of the output has been sent.
TYesFlood FloodPanelWithYes(qint64 XServer) {
    TYesFlood r;
    TTerminalProfile profile;
    profile.Id = QStringLiteral("yesflood");
    profile.Title = QStringLiteral("Yes");
    profile.Argv = {QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("stty -echo; read x; stty echo; ") + YesCommand()};
    profile.WorkDir = QDir::tempPath();
    TpnTerminal* panel = OpenRoomyPanel(profile, r.Error);
    if (!panel)
        return r;
    r.Cols = panel->Cols();
    r.Rows = panel->Rows();
    const qint64 before = panel->SentBytes();
    const quint32 sumBefore = panel->SentSum();
    r.WantBytes = YesDelivered();
    r.WantSum = quint32(quint64(YesInputBytes() / 2) * ('y' + '\r' + '\n'));
    panel->FocusTerminal();
    QWidget* keys = panel->View()->focusProxy();

    QElapsedTimer clock;
    // The key waiting for its echo: pressed at, and the stream position just past its echo once
    // a chunk sent to the page held it.
    qint64 keyAt = -1;
    qint64 echoEnd = -1;
    qint64 lastAck = 0;
    quint32 lastSum = 0;
    // The stages of the key waiting for its echo, in ns since the clock's start (-1: not yet).
    qint64 inputAt = -1;
    qint64 readAt = -1;
    qint64 sentAt = -1;
    qint64 readSinceInput = 0;
    double backlogAtRead = 0;
    double inFlightAtSend = 0;
    const auto sinceKey = [&](qint64 At) { return double(At - keyAt) / 1e6; };
    panel->OnSendToPage = [&](const QString& Command, const QString& Data) {
        if (keyAt < 0 || readAt < 0 || echoEnd >= 0 || Command != QLatin1String("term_data"))
            return;
        const QByteArray chunk = QByteArray::fromBase64(Data.toLatin1());
        const qsizetype at = chunk.indexOf('k');
        if (at >= 0) {
            echoEnd = panel->SentBytes() - chunk.size() + at + 1;
            sentAt = clock.nsecsElapsed();
            // The panel counts the chunk as in flight only after this call.
            inFlightAtSend = double(panel->InFlightBytes());
        }
    };
    const auto reader = panel->Session()->OnData;
    panel->Session()->OnData = [&, reader](const QByteArray& Chunk) {
        if (keyAt >= 0 && inputAt >= 0 && readAt < 0) {
            const qsizetype at = Chunk.indexOf('k');
            if (at >= 0) {
                readAt = clock.nsecsElapsed();
                readSinceInput += at;
                backlogAtRead = double(panel->PendingOutput());
            } else {
                readSinceInput += Chunk.size();
            }
        }
        reader(Chunk);
    };
    const auto inner = panel->Page()->OnChannelMessage;
    panel->Page()->OnChannelMessage = [&, inner](const QString& Data) {
        if (keyAt >= 0 && inputAt < 0 && Data.contains(QLatin1String("\"Input\""))) {
            inputAt = clock.nsecsElapsed();
            readSinceInput = 0;
        }
        if (Data.contains(QLatin1String("\"Ack\""))) {
            const QJsonObject o = QJsonDocument::fromJson(Data.toUtf8()).object();
            lastAck = qint64(o.value(QStringLiteral("n")).toDouble());
            lastSum = quint32(qint64(o.value(QStringLiteral("c")).toDouble()));
            if (keyAt >= 0 && echoEnd >= 0 && lastAck >= echoEnd) {
                r.EchoMs << sinceKey(clock.nsecsElapsed());
                r.InputMs << sinceKey(inputAt);
                r.ReadMs << sinceKey(readAt);
                r.SentMs << sinceKey(sentAt);
                r.PtyAhead << double(readSinceInput);
                r.BacklogAhead << backlogAtRead;
                r.InFlightAhead << inFlightAtSend;
                keyAt = -1;
                echoEnd = -1;
            }
        }
        inner(Data);
    };
    const auto log = TerminalLogHook();
    TerminalLogHook() = [&](const QString& Line) {
        if (Line.contains(QLatin1String("TERM STREAM MISMATCH")))
            ++r.Mismatches;
    };
    TStallWatch stalls(10, false);
    ResetPeak(getpid());
    const double cpu = TreeCpuMs(getpid(), XServer);
    const double xcpu = ProcessCpuMs(XServer);
    stalls.Start();
    clock.start();
    panel->ExecutePageCommand(QStringLiteral(R"({"command":"Input","text":"\r"})"));
    qint64 nextKey = 1000;
    int keysTyped = 0;
    const bool arrived = WaitUntil(
        [&] {
            const qint64 now = clock.elapsed();
            if (keyAt >= 0 && now - keyAt / 1000000 > 3000) {
                ++r.KeysUnanswered;
                keyAt = -1;
                echoEnd = -1;
            }
            if (keyAt < 0 && now >= nextKey && panel->SessionRunning() &&
                panel->SentBytes() - before < YesDelivered() * 9 / 10) {
                ++keysTyped;
                inputAt = readAt = sentAt = -1;
                keyAt = clock.nsecsElapsed();
                QTest::keyClick(keys, Qt::Key_K);
                nextKey = now + 200;
            }
            return !panel->SessionRunning() && keyAt < 0 &&
                   lastAck >= before + YesDelivered() + keysTyped - r.KeysUnanswered;
        },
        YesLimitMs());
    r.Ms = double(clock.nsecsElapsed()) / 1e6;
    stalls.Stop();
    r.CpuMs = TreeCpuMs(getpid(), XServer) - cpu;
    r.XCpuMs = ProcessCpuMs(XServer) - xcpu;
    r.StallMs = stalls.Longest;
    r.PeakKb = ProcessStatusKb(getpid(), "VmHWM:");
    panel->OnSendToPage = nullptr;
    panel->Page()->OnChannelMessage = inner;
    if (panel->Session())
        panel->Session()->OnData = reader;
    TerminalLogHook() = log;
    // Each echoed key is one byte 'k' in the stream.
    const int echoed = int(r.EchoMs.size());
    r.WantBytes += echoed;
    r.WantSum += quint32(echoed) * quint32('k');
    r.AckedBytes = lastAck - before;
    r.AckedSum = lastSum - sumBefore;
    if (!arrived) {
        r.Error = QStringLiteral("the page acknowledged %1 of %2 bytes (child %3)")
                      .arg(r.AckedBytes)
                      .arg(r.WantBytes)
                      .arg(panel->SessionRunning() ? "running" : "ended");
        return r;
    }
    r.Screen = PageText(panel->Page());
    r.Ok = true;
    return r;
}

struct TPeerRun {
    bool Ok = false;
    QString Error;
    double Ms = 0;
    double CpuMs = 0;
    double XCpuMs = 0;
};

// The command as the peers run it: its exit status (head's, 0 once every byte was written)
// into Status, so a run that was cut short never passes for a finished one.
QString PeerCommand(const QString& Status) {
    return YesCommand() + QStringLiteral("; echo $? > '%1'").arg(Status);
}

QString CommandFailure(const QString& Status) {
    QFile f(Status);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("the command did not finish");
    const QByteArray code = f.readAll().trimmed();
    return code == "0" ? QString() : QStringLiteral("the command ended with status %1").arg(code);
}

// The flood in a detached tmux session of Cols x Rows on a server of its own, until the command
// signals its end; the server's processor time with its command's.
TPeerRun FloodTmux(int Cols, int Rows, qint64 XServer) {
    TPeerRun r;
    QTemporaryDir dir;
    const QString status = dir.filePath(QStringLiteral("status"));
    const QString socket = QStringLiteral("corvel-bench-%1").arg(getpid());
    const QStringList base = {QStringLiteral("-L"), socket, QStringLiteral("-f"),
                              QStringLiteral("/dev/null")};
    const auto tmux = [&](const QStringList& Args, int Ms, QByteArray* Out = nullptr) {
        QProcess p;
        p.start(QStringLiteral("tmux"), base + Args);
        const bool ok =
            p.waitForFinished(Ms) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (Out)
            *Out = p.readAllStandardOutput().trimmed();
        return ok;
    };
    const double xcpu = ProcessCpuMs(XServer);
    QElapsedTimer clock;
    clock.start();
    const QString command =
        PeerCommand(status) + QStringLiteral("; tmux -L %1 wait-for -S done").arg(socket);
    if (!tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-x"),
               QString::number(Cols), QStringLiteral("-y"), QString::number(Rows), command},
              20000)) {
        r.Error = QStringLiteral("tmux new-session failed");
        return r;
    }
    QByteArray pid;
    tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pid}")}, 20000,
         &pid);
    const bool done = tmux({QStringLiteral("wait-for"), QStringLiteral("done")}, YesLimitMs());
    r.Ms = double(clock.nsecsElapsed()) / 1e6;
    r.XCpuMs = ProcessCpuMs(XServer) - xcpu;
    r.CpuMs = pid.toLongLong() > 0 ? TreeCpuMs(pid.toLongLong(), 0) : 0;
    tmux({QStringLiteral("kill-server")}, 20000);
    if (!done)
        r.Error = QStringLiteral("tmux did not report the command's end within %1 s")
                      .arg(YesLimitMs() / 1000);
    else
        r.Error = CommandFailure(status);
    r.Ok = r.Error.isEmpty();
    return r;
}

// The flood in xterm of Cols x Rows on the same X server (in its "fixed" font, the one the bare
// server has), until xterm ends with its command; xterm's processor time with its command's (all
// waited for). A run that was killed or timed out, or whose command did not finish, failed.
TPeerRun FloodXterm(int Cols, int Rows, qint64 XServer) {
    TPeerRun r;
    QTemporaryDir dir;
    const QString status = dir.filePath(QStringLiteral("status"));
    const double xcpu = ProcessCpuMs(XServer);
    const double children = ReapedChildrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("xterm"),
            {QStringLiteral("-fn"), QStringLiteral("fixed"), QStringLiteral("-geometry"),
             QStringLiteral("%1x%2").arg(Cols).arg(Rows), QStringLiteral("-e"),
             QStringLiteral("sh"), QStringLiteral("-c"), PeerCommand(status)});
    const bool done = p.waitForFinished(YesLimitMs());
    r.Ms = double(clock.nsecsElapsed()) / 1e6;
    if (!done) {
        p.kill();
        p.waitForFinished(5000);
        r.Error = QStringLiteral("xterm did not end within %1 s (killed)").arg(YesLimitMs() / 1000);
    } else if (p.exitStatus() != QProcess::NormalExit) {
        r.Error = QStringLiteral("xterm was killed");
    } else if (p.exitCode() != 0) {
        r.Error = QStringLiteral("xterm ended with status %1").arg(p.exitCode());
    } else {
        r.Error = CommandFailure(status);
    }
    r.CpuMs = ReapedChildrenCpuMs() - children;
    r.XCpuMs = ProcessCpuMs(XServer) - xcpu;
    r.Ok = r.Error.isEmpty();
    return r;
}

double Sec(double Ms) {
    return Ms / 1000;
}

double Median(QList<double> Values) {
    if (Values.isEmpty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const qsizetype n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

void PrintRunLine(const char* Name, int Run, double Ms, double CpuMs, double XCpuMs) {
    std::printf("%-24s run %d | %8.1f s | %12.1f s | %14.1f s\n", Name, Run, Sec(Ms), Sec(CpuMs),
                Sec(XCpuMs));
    std::fflush(stdout);
}

// A peer's runs: all finished (their medians), or the first failure.
struct TPeerSummary {
    bool Installed = true;
    QString Error;
    QList<double> Ms, CpuMs, XCpuMs;
    bool Ok() const { return Installed && Error.isEmpty() && !Ms.isEmpty(); }
};

void AddPeerRun(TPeerSummary& Summary, const char* Name, int Run, const TPeerRun& R) {
    if (!R.Ok) {
        std::printf("%-24s run %d | failed: %s (%.1f s)\n", Name, Run, qPrintable(R.Error),
                    Sec(R.Ms));
        std::fflush(stdout);
        if (Summary.Error.isEmpty())
            Summary.Error = QStringLiteral("run %1: %2").arg(Run).arg(R.Error);
        return;
    }
    PrintRunLine(Name, Run, R.Ms, R.CpuMs, R.XCpuMs);
    Summary.Ms << R.Ms;
    Summary.CpuMs << R.CpuMs;
    Summary.XCpuMs << R.XCpuMs;
}

void PrintEchoStages(const TYesFlood& F) {
    std::printf("  echo stages (median ms after the key): Input at the host %.1f, echo read from "
                "the pty %.1f, its chunk sent %.1f, acknowledged %.1f; ahead of it (median "
                "KB): in the pty %.0f, unsent in the panel %.0f, in flight to the page %.0f\n",
                Median(F.InputMs), Median(F.ReadMs), Median(F.SentMs), Median(F.EchoMs),
                Median(F.PtyAhead) / 1024, Median(F.BacklogAhead) / 1024,
                Median(F.InFlightAhead) / 1024);
    std::fflush(stdout);
}

// The three floods, Runs times in turn (panel, tmux, xterm), each line printed once measured;
// the goals compare the medians. One program per process: run the benchmark again for more.
void YesComparison(qint64 XServer, int Runs) {
    const std::string row = "panel " + std::to_string(YesMb) + " MB of yes";
    TPeerSummary tmux;
    tmux.Installed = !QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty();
    TPeerSummary xterm;
    xterm.Installed = !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty();
    QList<double> panelMs, panelCpuMs, echoes;
    qint64 stallMs = 0;
    bool whole = true;
    QString bytesText;
    int unanswered = 0;
    for (int run = 1; run <= Runs; ++run) {
        TProgram::TOptions options;
        options.SingleInstance = false;
        options.CrashReports = false;
        auto program = std::make_unique<TProgram>(QStringList(), options);
        program->Show();
        QCoreApplication::processEvents();
        TYesFlood flood = FloodPanelWithYes(XServer);
        ShutdownTerminals();
        program.reset();
        if (!flood.Ok) {
            benchgoal::Fail(row + " wall time", "<= 1.5x tmux",
                            QStringLiteral("run %1: %2").arg(run).arg(flood.Error).toStdString());
            return;
        }
        if (run == 1)
            std::printf("\n`%s` at %dx%d         | %10s | %14s | %16s\n", qPrintable(YesCommand()),
                        flood.Cols, flood.Rows, "wall time", "processor time", "X server's time");
        PrintRunLine("panel of the program", run, flood.Ms, flood.CpuMs, flood.XCpuMs);
        QList<double> sorted = flood.EchoMs;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %lld of %lld bytes acknowledged (sum %u, sent %u), %d mismatching Acks; "
                    "%lld keys echoed (median %.1f ms, longest %.1f ms), %d unanswered; the "
                    "longest wait of a 10 ms timer %lld ms; peak memory %lld MB\n",
                    qlonglong(flood.AckedBytes), qlonglong(flood.WantBytes), flood.AckedSum,
                    flood.WantSum, flood.Mismatches, qlonglong(sorted.size()), Median(sorted),
                    sorted.isEmpty() ? 0.0 : sorted.last(), flood.KeysUnanswered,
                    qlonglong(flood.StallMs), qlonglong(flood.PeakKb / 1024));
        PrintEchoStages(flood);
        panelMs << flood.Ms;
        panelCpuMs << flood.CpuMs;
        echoes += flood.EchoMs;
        stallMs = std::max(stallMs, flood.StallMs);
        unanswered += flood.KeysUnanswered;
        const bool runWhole = flood.AckedBytes == flood.WantBytes &&
                              flood.AckedSum == flood.WantSum && flood.Mismatches == 0 &&
                              flood.KeysUnanswered == 0 && flood.Screen.endsWith(u'y');
        if (!runWhole || bytesText.isEmpty())
            bytesText = QStringLiteral("%1 of %2, %3 (run %4)")
                            .arg(flood.AckedBytes)
                            .arg(flood.WantBytes)
                            .arg(flood.AckedSum == flood.WantSum ? "sums equal" : "sums differ")
                            .arg(run);
        whole = whole && runWhole;
        if (tmux.Installed)
            AddPeerRun(tmux, "tmux (detached)", run, FloodTmux(flood.Cols, flood.Rows, XServer));
        if (xterm.Installed)
            AddPeerRun(xterm, "xterm", run, FloodXterm(flood.Cols, flood.Rows, XServer));
    }
    std::printf("medians of %d runs: panel %.1f s, %.1f s processor", Runs, Sec(Median(panelMs)),
                Sec(Median(panelCpuMs)));
    if (tmux.Ok())
        std::printf("; tmux %.1f s, %.1f s processor", Sec(Median(tmux.Ms)),
                    Sec(Median(tmux.CpuMs)));
    if (xterm.Ok())
        std::printf("; xterm %.1f s, %.1f s processor", Sec(Median(xterm.Ms)),
                    Sec(Median(xterm.CpuMs)));
    std::printf("\n\n");
    std::fflush(stdout);

    // A peer that did not finish every run gives no figure to compare with.
    const auto peerGoal = [&](const TPeerSummary& Peer, const char* Name, const std::string& What,
                              const std::string& Goal, double Panel, double Factor,
                              const QList<double>& PeerValues) {
        if (!Peer.Installed)
            benchgoal::Skipped(row + What, Goal, std::string(Name) + " is not installed");
        else if (!Peer.Ok())
            benchgoal::Fail(row + What, Goal,
                            std::string("no comparison: ") + Name + " failed, " +
                                Peer.Error.toStdString());
        else
            benchgoal::Goal(row + What, benchgoal::Format("%.1f s", Sec(Panel)), Goal,
                            QString::asprintf("%s %.1f s (%.2fx)", Name, Sec(Median(PeerValues)),
                                              Panel / Median(PeerValues))
                                .toStdString(),
                            Panel <= Factor * Median(PeerValues));
    };
    peerGoal(tmux, "tmux", " wall time", "<= 1.5x tmux", Median(panelMs), 1.5, tmux.Ms);
    peerGoal(xterm, "xterm", " process-tree processor time", "<= 1.0x xterm", Median(panelCpuMs),
             1.0, xterm.CpuMs);
    if (xterm.Ok())
        benchgoal::Figure("xterm " + std::to_string(YesMb) + " MB of yes wall time",
                          benchgoal::Format("%.1f s", Sec(Median(xterm.Ms))));
    if (tmux.Ok())
        benchgoal::Figure("tmux " + std::to_string(YesMb) + " MB of yes processor time",
                          benchgoal::Format("%.1f s", Sec(Median(tmux.CpuMs))));
    benchgoal::Goal(row + " bytes the page wrote", bytesText.toStdString(), "every byte, in order",
                    "none", whole);
    std::sort(echoes.begin(), echoes.end());
    if (echoes.isEmpty())
        benchgoal::Fail(row + " key echo during the flood", "< 50 ms", "no key was echoed");
    else
        benchgoal::Goal(row + " key echo during the flood (longest)",
                        benchgoal::Format("%.1f ms", echoes.last()), "< 50 ms",
                        QString::asprintf("median %.1f ms, 90%% %.1f ms, %d unanswered",
                                          Median(echoes), echoes[echoes.size() * 9 / 10],
                                          unanswered)
                            .toStdString(),
                        echoes.last() < 50 && unanswered == 0);
    benchgoal::Goal(row + " longest UI wait", benchgoal::Format("%.0f ms", double(stallMs)),
                    "<= 50 ms", "none", stallMs <= 50);
}

} // namespace

int main(int argc, char** argv) {
    double mb = 50;
    bool browserSide = true;
    bool panelSide = true;
    bool yesSide = true;
    QString xtermDir = QStringLiteral("scripts/terminal");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            mb = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--only-browser") == 0)
            panelSide = false;
        else if (std::strcmp(argv[i], "--only-panel") == 0)
            browserSide = false;
        else if (std::strcmp(argv[i], "--xterm") == 0 && i + 1 < argc)
            xtermDir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--only-yes") == 0)
            browserSide = panelSide = false;
        else if (std::strcmp(argv[i], "--no-yes") == 0)
            yesSide = false;
        else if (std::strcmp(argv[i], "--yes-mb") == 0 && i + 1 < argc)
            YesMb = std::max(1, std::atoi(argv[++i]));
    }
    QProcess xserver;
    if (!StartPrivateXServer(xserver, QStringLiteral("1400x900x24"))) {
        benchgoal::Fail("panel throughput", "none", "Xvfb did not start");
        return benchgoal::ExitCode();
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging --log-level=3");
    QTemporaryDir home;
    PutUserFoldersUnder(home.path());
    MarkLaterStart(home.path());
    TProgram::BeforeApplication(false);
    QApplication app(argc, argv);
    const QString file = home.filePath(QStringLiteral("flood.b64"));
    qint64 lines = 0;
    if (!MakeBase64File(file, qint64(mb * 1e6), lines)) {
        benchgoal::Fail("input", "none", "cannot write the base64 file");
        return benchgoal::ExitCode();
    }
    // What a terminal receives of it: every line feed (one a line) as CR LF, the terminal's
    // output setting. The bytes themselves are read only for the emulator alone, after the
    // panel's flood, so that the program's memory holds none of them meanwhile.
    const qint64 fileSize = QFileInfo(file).size();
    const qint64 deliveredSize = fileSize + lines;
    QString lastLine;
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.seek(std::max<qint64>(0, fileSize - 200)))
            lastLine = LastLineOf(f.readAll());
    }
    std::printf("input: %lld bytes in %lld lines, %lld bytes as a terminal delivers them\n",
                qlonglong(fileSize), qlonglong(lines), qlonglong(deliveredSize));

    int cols = 100;
    int rows = 30;
    TPanelFlood flood;
    if (panelSide) {
        TProgram::TOptions options;
        options.SingleInstance = false;
        options.CrashReports = false;
        auto program = std::make_unique<TProgram>(QStringList(), options);
        program->Show();
        QCoreApplication::processEvents();
        flood = FloodPanel(file, deliveredSize);
        ShutdownTerminals();
        program.reset();
        if (!flood.Ok) {
            benchgoal::Fail("panel throughput", "none", flood.Error.toStdString());
        } else if (!QString(flood.Screen).remove(u'\n').endsWith(lastLine)) {
            benchgoal::Fail("panel throughput", "none",
                            "the page's screen does not end in the file's last line: \"" +
                                flood.Screen.right(200).toStdString() + "\"");
            flood.Ok = false;
        } else {
            cols = flood.Cols;
            rows = flood.Rows;
        }
    }
    TBrowserFeedResult feed;
    if (browserSide) {
        QByteArray delivered = ReadFile(file);
        delivered.replace("\n", "\r\n");
        feed = RunBrowserFeed(delivered, xtermDir,
                              SourceDir + QStringLiteral("/app/bench/xtermfeed.htm"), cols, rows,
                              5000);
        if (!feed.Ok && ChromiumProgram().isEmpty()) {
            benchgoal::Skipped("chromium throughput", "none", feed.Error.toStdString());
        } else if (!feed.Ok) {
            benchgoal::Fail("chromium throughput", "none", feed.Error.toStdString());
        } else if (feed.Bytes != delivered.size() || feed.LastLine != lastLine) {
            benchgoal::Fail("chromium throughput", "none",
                            "the page did not show the whole output (last line \"" +
                                feed.LastLine.toStdString() + "\")");
            feed.Ok = false;
        }
    }

    std::printf("\n%-34s | %12s | %12s | %16s | %18s\n", "", "MB/s", "time", "peak memory",
                "page renderer peak");
    if (flood.Ok)
        std::printf("%-34s | %12.1f | %9.0f ms | %10lld MB | %15lld MB\n",
                    "panel of the program (cat)", MBs(flood.Bytes, flood.Ms), flood.Ms,
                    qlonglong(flood.PeakKb / 1024), qlonglong(flood.RendererPeakKb / 1024));
    if (feed.Ok)
        std::printf("%-34s | %12.1f | %9.0f ms | %13s | %15lld MB\n", "emulator alone in Chromium",
                    MBs(feed.Bytes, feed.Ms), feed.Ms, "-", qlonglong(feed.RendererPeakKb / 1024));
    if (flood.Ok)
        std::printf("terminal %dx%d; the program's resident memory before the flood %lld MB; the "
                    "longest wait of a 10 ms timer during it %lld ms; %d chunks, each %.1f ms "
                    "from sent to acknowledged on average\n\n",
                    flood.Cols, flood.Rows, qlonglong(flood.RssBeforeKb / 1024),
                    qlonglong(flood.StallMs), flood.Chunks, flood.RoundTripMs);
    if (flood.Ok && flood.Chunks > 0)
        std::printf("processor time per chunk: the user-interface thread %.1f ms, the whole "
                    "program %.1f ms, the page's renderer %.1f ms\n\n",
                    flood.GuiCpuMs / flood.Chunks, flood.ProgramCpuMs / flood.Chunks,
                    flood.RendererCpuMs / flood.Chunks);

    const std::string anchor =
        feed.Ok ? benchgoal::Format("chromium %.1f MB/s", MBs(feed.Bytes, feed.Ms)) : "none";
    if (flood.Ok) {
        benchgoal::Figure("panel throughput (cat of the file)",
                          benchgoal::Format("%.1f MB/s", MBs(flood.Bytes, flood.Ms)), anchor);
        benchgoal::Figure("panel program peak memory (VmHWM during the flood)",
                          benchgoal::Format("%.0f MB", double(flood.PeakKb) / 1024),
                          benchgoal::Format("before %.0f MB", double(flood.RssBeforeKb) / 1024));
        benchgoal::Figure("panel page renderer peak memory",
                          benchgoal::Format("%.0f MB", double(flood.RendererPeakKb) / 1024),
                          feed.Ok ? benchgoal::Format("chromium renderer %.0f MB",
                                                      double(feed.RendererPeakKb) / 1024)
                                  : "none");
        benchgoal::Goal("panel longest UI wait during the flood",
                        benchgoal::Format("%.0f ms", double(flood.StallMs)), "<= 50 ms", "none",
                        flood.StallMs <= 50);
    }
    if (feed.Ok)
        benchgoal::Figure("chromium throughput",
                          benchgoal::Format("%.1f MB/s", MBs(feed.Bytes, feed.Ms)));
    if (yesSide)
        YesComparison(xserver.processId(), 1);
    xserver.terminate();
    xserver.waitForFinished(3000);
    return benchgoal::ExitCode();
}
