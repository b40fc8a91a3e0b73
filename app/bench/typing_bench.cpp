// What a key, a page and a jump cost in the assembled program, as a person meets it: the main
// window built as the executable builds it (every hook, the completion, the CSS toolbar, the
// live syntax check, the Code Explorer, the minimap), offscreen, with PHP files of 10,000,
// 100,000 and 1,000,000 lines made of real code (tcpdf.php repeated). Real key events go to
// the document's editor through the application, as the keyboard's do.
//
// Per size and action it prints p50 and p99 of the wall time from the key press until the
// event loop is idle again, and of the UI thread's processor time from the press until the next
// key (a typist's pause: the timers that fire meanwhile count too). "$" and "->" pause past the
// completion delay, so their rows hold the completion list's opening; they are typed on a line
// of their own after a statement of a method (the lines the other rows type on may lie in a
// comment, where no list opens). Beside each row the same
// action on a bare editor control holding the same text with the same highlighter (the floor).
// "letter (highlighting)" is typed right after the open, while the text below the window is still
// highlighted in the background; the other rows once that pass is done.
// Then the goals: at 1M lines p99 <= 16 ms per key and per Page Down, Ctrl+End <= 50 ms, every
// row at 1M lines within 3x its row at 10k lines; open to first paint < 1.5 s and resident
// memory <= 4x the file for the 100 MB file (with --big), at the first paint and once idle (the
// background pass and the insight's reading done, and five seconds more). Each goal also prints
// a "GOAL |" row for the goal table.
//
// Then, in the program only, "a word then a pause": words typed on a line of a method, each
// opening the completion list, then a pause in which the document's insight reads; the whole
// process's processor time per key, goal <= 16 ms at 1M lines. And "a line at a time":
// statements typed with Enter, a pause after each for the syntax check leaving a line
// schedules; the processor time per key of the process and of the programs it ran, goal
// <= 16 ms at every size. And "one key a second": letters typed a
// second apart, the whole process's processor time per key (every thread: the background passes
// and the recovery writer count) and the bytes the crash-recovery passes wrote per key; goals
// at 1M lines: <= 5 ms per key and <= 4 KB of recovery writes per key. Then, at the largest size,
// a few keys four seconds apart: the recovery passes between them find the typing paused, and
// still write <= 4 KB per key.
//
// Arguments: --sizes 10000,100000 (lines), --samples N (per key row), --big (adds the
// 100 MB file), --only-program (no floor rows), --rows "Page Down,Ctrl+End" (only those),
// --slow-keys N (keys of the one-a-second row, 0: none).
#include "app/program.h"
#include "documents/childform.h"
#include "documents/childformmanager.h"
#include "documents/documentservice.h"
#include "documents/recovery.h"
#include "editor/view/easyeditor.h"
#include "language/documentinsight.h"
#include "language/tokennames.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"
#include "tests/support/corpus.h"
#include "tests/support/eventwait.h"
#include "tests/support/privatehome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

const QString TcpdfFile = CorpusPath("php/tcpdf/tcpdf.php");

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Resident and peak resident memory of the process in bytes.
qint64 StatusBytes(const char* Field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Field))
            return line.mid(int(qstrlen(Field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

void ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A PHP file of Lines lines: tcpdf.php again and again (its opening tag once).
QString MakeFile(const QString& Folder, int Lines) {
    QFile in(TcpdfFile);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> source = in.readAll().split('\n');
    const QString name = Folder + QStringLiteral("/big%1.php").arg(Lines);
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block;
    int written = 0;
    int i = 0;
    while (written < Lines) {
        if (i == source.size())
            i = 1; // the opening tag only once
        block += source[i++];
        block += '\n';
        ++written;
        if (block.size() > (1 << 22)) {
            out.write(block);
            block.clear();
        }
    }
    out.write(block);
    return name;
}

struct TFigures {
    std::vector<double> Wall, Cpu, Stall;
    void Add(double W, double C, double S = 0) {
        Wall.push_back(W);
        Cpu.push_back(C);
        Stall.push_back(S);
    }
    static double Pct(std::vector<double> V, double P) {
        if (V.empty())
            return 0;
        std::sort(V.begin(), V.end());
        const size_t i = std::min(V.size() - 1, size_t(P * double(V.size() - 1) + 0.5));
        return V[i];
    }
};

// Sends one key to Target as the keyboard would (press and release through the application's
// filters) and returns once the event loop is idle: the wall and processor time until then are
// the key's cost. Then the typist's pause of GapMs: the longest single turn of the event loop
// in it (a timer's work, a slice of the background pass) is the key's stall, the longest the
// window could not answer the next key.
class TDriver {
public:
    int GapMs = 30;

    void Key(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text,
             TFigures* Figures) {
        const double cpu0 = ThreadCpuMs();
        QElapsedTimer wall;
        wall.start();
        Send(Target, Key, Mods, Text);
        QCoreApplication::processEvents();
        const double w = double(wall.nsecsElapsed()) / 1e6;
        const double c = ThreadCpuMs() - cpu0;
        double stall = 0;
        if (GapMs > 0) {
            bool over = false;
            QTimer end;
            end.setSingleShot(true);
            QObject::connect(&end, &QTimer::timeout, [&over] { over = true; });
            end.start(GapMs);
            while (!over) {
                const double s0 = ThreadCpuMs();
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                stall = std::max(stall, ThreadCpuMs() - s0);
            }
        }
        if (Figures)
            Figures->Add(w, c, stall);
    }

    static void Send(QWidget* Target, int Key, Qt::KeyboardModifiers Mods, const QString& Text) {
        QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
        QApplication::sendEvent(Target, &press);
        QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
        QApplication::sendEvent(Target, &release);
    }
};

// With --why: names every event that kept the UI thread busy for over 20 ms (its type and
// receiver), so that a stall in the table can be traced to its source.
class TTimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool Why = false;
    bool notify(QObject* Receiver, QEvent* Event) override {
        if (!Why)
            return QApplication::notify(Receiver, Event);
        // Named before the event: a deferred delete frees its receiver.
        QString name = QString::fromLatin1(Receiver->metaObject()->className());
        if (!Receiver->objectName().isEmpty())
            name += u' ' + Receiver->objectName();
        if (const QObject* parent = Receiver->parent())
            name += QStringLiteral(" (in %1 %2)")
                        .arg(QString::fromLatin1(parent->metaObject()->className()),
                             parent->objectName());
        if (auto* timer = qobject_cast<QTimer*>(Receiver))
            name += QStringLiteral(" every %1 ms").arg(timer->interval());
        if (Event->type() == QEvent::Timer)
            name += QStringLiteral(" timer %1").arg(static_cast<QTimerEvent*>(Event)->timerId());
        const int type = int(Event->type());
        const double start = ThreadCpuMs();
        const bool result = QApplication::notify(Receiver, Event);
        const double spent = ThreadCpuMs() - start;
        if (spent > 20)
            std::printf("  slow event %d to %s: %.1f ms\n", type, qPrintable(name), spent);
        return result;
    }
};

// Counts the paint events of a widget.
class TPaintWatch : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// The line, near the middle of the text, of a statement inside a method body: the caret goes
// to its end.
int MiddleStatementLine(const TCustomEasyEdit& Editor) {
    const int count = Editor.LineCount();
    for (int i = count / 2; i < count; ++i) {
        const QString s = Editor.Lines().GetStr(i); // as stored: its tabs kept
        if (s.startsWith(QLatin1String("\t\t$this->")) && s.endsWith(u';'))
            return i;
    }
    return count / 2;
}

// The first line at or after From that is a statement of PHP code inside a method ("$this->
// ...;" as stored, its tabs kept), not one of an example inside a comment: "$" and "->" are
// typed after it, so that their lists open at every size.
int CodeStatementLine(TCustomEasyEdit& Editor, int From) {
    const TEasyStrings& lines = Editor.Lines();
    for (int i = std::max(From, 0); i < lines.Count(); ++i) {
        const QString s = lines.GetStr(i);
        if (!s.startsWith(QLatin1String("\t\t$this->")) || !s.endsWith(u';'))
            continue;
        const QString token =
            GetTokenAtPoint(Editor, QPoint(Editor.EditSource()->GetRelativeChar(i, 2), i), true);
        if (token.startsWith(QLatin1String("tphp")) && !token.contains(u"comment") &&
            !token.contains(u"string"))
            return i;
    }
    return From;
}

struct TRow {
    QString Name;
    TFigures Program, Floor;
};

// The rows asked for with --rows (all when empty).
QStringList OnlyRows;

bool Wanted(const char* Row) {
    return OnlyRows.isEmpty() || OnlyRows.contains(QLatin1String(Row));
}

// The actions measured on one editor (the program's or the bare one).
void MeasureActions(TCustomEasyEdit& Editor, int Samples, TDriver& Driver,
                    std::map<QString, TFigures>& Out) {
    QWidget* target = &Editor;
    const int line = MiddleStatementLine(Editor);
    Editor.setFocus();
    const auto caretToLineEnd = [&] {
        Editor.SetCurrentPosition(QPoint(0, line));
        Editor.EnsureCaretVisible();
        Driver.Key(target, Qt::Key_End, Qt::NoModifier, QString(), nullptr);
        Driver.Key(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), nullptr);
    };
    const auto escape = [&] {
        Driver.Key(target, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"), nullptr);
    };
    // A jump to the end right after the file opened: the text below the first screen is not
    // highlighted yet.
    if (Wanted("Ctrl+End")) {
        Driver.Key(target, Qt::Key_End, Qt::ControlModifier, QString(),
                   &Out[QStringLiteral("Ctrl+End at open")]);
        Driver.Key(target, Qt::Key_Home, Qt::ControlModifier, QString(), nullptr);
    }
    caretToLineEnd();
    // Letters typed while the text below the window is still being highlighted in the
    // background: each key may wait for one slice of that pass.
    for (int i = 0; i < Samples && Wanted("letter") && Editor.BackgroundParseRunning(); ++i)
        Driver.Key(target, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar(u'a' + i % 26)),
                   &Out[QStringLiteral("letter (highlighting)")]);
    escape();
    // The other rows are the steady cost, once the pass is done.
    QElapsedTimer pass;
    pass.start();
    while (Editor.BackgroundParseRunning() && pass.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    caretToLineEnd();
    // Letters: a word typed on its own line.
    for (int i = 0; i < Samples && Wanted("letter"); ++i) {
        const QChar c = QChar(u'a' + i % 26);
        Driver.Key(target, Qt::Key_A + i % 26, Qt::NoModifier, QString(c),
                   &Out[QStringLiteral("letter")]);
        if (i % 8 == 7) {
            escape();
            Driver.Key(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), nullptr);
        }
    }
    escape();
    Driver.Key(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), nullptr);
    for (int i = 0; i < Samples && Wanted("digit"); ++i) {
        Driver.Key(target, Qt::Key_0 + i % 10, Qt::NoModifier, QString(QChar(u'0' + i % 10)),
                   &Out[QStringLiteral("digit")]);
    }
    escape();
    Driver.Key(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), nullptr);
    // "$" and "->" open the completion list after the editor's completion delay: their keys are
    // measured over a pause longer than it, so that the list's opening counts (fewer samples,
    // each a second long).
    const int listSamples = std::max(5, Samples / 4);
    {
        const int code = CodeStatementLine(Editor, Editor.CurrentPosition().y());
        Editor.SetCurrentPosition(QPoint(0, code));
        Editor.EnsureCaretVisible();
        Driver.Key(target, Qt::Key_End, Qt::NoModifier, QString(), nullptr);
        Driver.Key(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), nullptr);
    }
    const auto afterDelay = [&](int Key, const QString& Text, TFigures* Figures) {
        const int gap = Driver.GapMs;
        Driver.GapMs = AppSettings.AutoCompleteDelay + 100;
        Driver.Key(target, Key, Qt::ShiftModifier, Text, Figures);
        Driver.GapMs = gap;
    };
    for (int i = 0; i < listSamples && Wanted("$"); ++i) {
        afterDelay(Qt::Key_Dollar, QStringLiteral("$"), &Out[QStringLiteral("$")]);
        escape();
        Driver.Key(target, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), nullptr);
    }
    for (int i = 0; i < listSamples && Wanted("->"); ++i) {
        for (const QChar c : QStringLiteral("$this-"))
            Driver.Key(target, c.isLetter() ? Qt::Key_A + (c.unicode() - u'a') : c.unicode(),
                       c == u'$' ? Qt::ShiftModifier : Qt::NoModifier, QString(c), nullptr);
        escape();
        afterDelay(Qt::Key_Greater, QStringLiteral(">"), &Out[QStringLiteral("->")]);
        escape();
        for (int k = 0; k < 7; ++k)
            Driver.Key(target, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), nullptr);
    }
    for (int i = 0; i < Samples && Wanted("Enter"); ++i)
        Driver.Key(target, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                   &Out[QStringLiteral("Enter")]);
    for (int i = 0; i < Samples && Wanted("Backspace"); ++i)
        Driver.Key(target, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"),
                   &Out[QStringLiteral("Backspace")]);
    escape();
    for (int i = 0; i < Samples && Wanted("Page Down"); ++i)
        Driver.Key(target, Qt::Key_PageDown, Qt::NoModifier, QString(),
                   &Out[QStringLiteral("Page Down")]);
    // The first jump to the end highlights what lies between; the later ones are the steady
    // cost.
    if (!Wanted("Ctrl+End"))
        return;
    Driver.Key(target, Qt::Key_End, Qt::ControlModifier, QString(),
               &Out[QStringLiteral("Ctrl+End (first)")]);
    for (int i = 0; i < 5; ++i) {
        Driver.Key(target, Qt::Key_Home, Qt::ControlModifier, QString(),
                   &Out[QStringLiteral("Ctrl+Home")]);
        Driver.Key(target, Qt::Key_End, Qt::ControlModifier, QString(),
                   &Out[QStringLiteral("Ctrl+End")]);
    }
}

// A person typing digits slowly, one key a second, as the program's timers, background passes and
// recovery passes meet it: the processor time of the whole process (every thread) from one key
// to the next, and the bytes the recovery passes wrote meanwhile, per key. The passes run every
// few seconds, so the row spans several of them.
struct TSlowTyping {
    int Keys = 0;
    double CpuMs = 0; // the whole process, per key
    std::vector<double> PerKey;
    double RecoveryBytes = 0; // per key
    double WrittenBytes = 0;  // per key, every write of the process (/proc/self/io)
    // Per key, the programs the process ran and waited for (the live syntax check's
    // interpreter): processor time the typing costs outside the process.
    double ChildCpuMs = 0;
};

// The bytes the process handed to write calls so far.
qint64 ProcessWrittenBytes() {
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The processor time of the child processes that have ended so far.
double ChildrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

TSlowTyping MeasureSlowTyping(TCustomEasyEdit& Editor, int Keys, int GapMs = 1000) {
    TSlowTyping out;
    Editor.setFocus();
    Editor.SetCurrentPosition(QPoint(0, MiddleStatementLine(Editor)));
    Editor.EnsureCaretVisible();
    TDriver driver;
    driver.GapMs = 0;
    driver.Key(&Editor, Qt::Key_End, Qt::NoModifier, QString(), nullptr);
    driver.Key(&Editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), nullptr);
    // Two recovery passes go by first: what the rows before left to copy is written.
    RunEventsFor(2 * RecoveryPassMs + 500);
    const qint64 bytes0 = RecoveryCounts().Bytes;
    const qint64 written0 = ProcessWrittenBytes();
    const double start = ProcessCpuMs();
    const double children0 = ChildrenCpuMs();
    for (int i = 0; i < Keys; ++i) {
        QElapsedTimer second;
        second.start();
        const double cpu0 = ProcessCpuMs();
        // Digits: no completion list opens between the keys, whose work is a row of its own.
        TDriver::Send(&Editor, Qt::Key_0 + i % 10, Qt::NoModifier, QString(QChar(u'0' + i % 10)));
        RunEventsFor(int(std::max<qint64>(1, GapMs - second.elapsed())));
        out.PerKey.push_back(ProcessCpuMs() - cpu0);
    }
    out.Keys = Keys;
    out.CpuMs = (ProcessCpuMs() - start) / Keys;
    out.ChildCpuMs = (ChildrenCpuMs() - children0) / Keys;
    out.RecoveryBytes = double(RecoveryCounts().Bytes - bytes0) / Keys;
    out.WrittenBytes = double(ProcessWrittenBytes() - written0) / Keys;
    return out;
}

// A person writing statements: "$v = 12;" and Enter, keys a tenth of a second apart, then a
// pause long enough for the syntax check that leaving a line schedules to run and end. The
// processor time of the whole process and of the programs it ran (the check's interpreter) from
// the first key until the last check has ended, per key.
TSlowTyping MeasureLineTyping(TChildForm& Form, int Lines) {
    TCustomEasyEdit& editor = *Form.Editor();
    TSlowTyping out;
    editor.setFocus();
    editor.SetCurrentPosition(QPoint(0, MiddleStatementLine(editor)));
    editor.EnsureCaretVisible();
    TDriver::Send(&editor, Qt::Key_End, Qt::NoModifier, QString());
    RunEventsFor(200);
    const struct {
        int Key;
        const char* Text;
    } keys[] = {{Qt::Key_Return, "\r"}, {Qt::Key_Dollar, "$"}, {Qt::Key_V, "v"},
                {Qt::Key_Space, " "},   {Qt::Key_Equal, "="},  {Qt::Key_Space, " "},
                {Qt::Key_1, "1"},       {Qt::Key_2, "2"},      {Qt::Key_Semicolon, ";"}};
    const double start = ProcessCpuMs();
    const double children0 = ChildrenCpuMs();
    for (int line = 0; line < Lines; ++line) {
        const double cpu0 = ProcessCpuMs() + ChildrenCpuMs();
        for (const auto& k : keys) {
            TDriver::Send(&editor, k.Key, Qt::NoModifier, QString::fromLatin1(k.Text));
            RunEventsFor(100);
            ++out.Keys;
        }
        RunEventsFor(Form.SyntaxCheckDelay() + 300);
        (void)WaitUntil([&Form] { return !Form.SyntaxCheckPending(); }, 60000);
        out.PerKey.push_back((ProcessCpuMs() + ChildrenCpuMs() - cpu0) / std::size(keys));
    }
    out.ChildCpuMs = (ChildrenCpuMs() - children0) / out.Keys;
    out.CpuMs = (ProcessCpuMs() - start) / out.Keys + out.ChildCpuMs;
    return out;
}

// A person writing code and stopping to think: words of four letters typed a tenth and a half
// of a second apart on a line of a method, each opening the completion list (which asks the
// document's insight for the declarations), then a pause long enough for the insight to read
// at its pause and finish. The processor time of the whole process per key, once the first
// word has had the insight read the whole text (the first reading, and the one after the other
// rows' edits, read it all whatever the change).
TSlowTyping MeasureWordTyping(TCustomEasyEdit& Editor, int Words) {
    TSlowTyping out;
    Editor.setFocus();
    Editor.SetCurrentPosition(QPoint(0, MiddleStatementLine(Editor)));
    Editor.EnsureCaretVisible();
    TDriver::Send(&Editor, Qt::Key_End, Qt::NoModifier, QString());
    TDriver::Send(&Editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    TDocumentInsight* insight = TDocumentInsight::Of(Editor.EditSource());
    const auto pause = [&] {
        RunEventsFor((insight ? insight->PauseMs() : 400) + 500);
        (void)WaitUntil([insight] { return !insight || !insight->Pending(); }, 60000);
        RunEventsFor(200);
    };
    const auto word = [&] {
        for (const char c : {'w', 'o', 'r', 'd'}) {
            TDriver::Send(&Editor, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
            RunEventsFor(150);
        }
        TDriver::Send(&Editor, Qt::Key_Escape, Qt::NoModifier, QString());
        TDriver::Send(&Editor, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        pause();
    };
    pause();
    word();
    const double start = ProcessCpuMs();
    for (int w = 0; w < Words; ++w) {
        const double cpu0 = ProcessCpuMs();
        word();
        out.Keys += 6;
        out.PerKey.push_back((ProcessCpuMs() - cpu0) / 6);
    }
    out.CpuMs = (ProcessCpuMs() - start) / out.Keys;
    return out;
}

const QStringList RowOrder = {
    QStringLiteral("open to first paint"),
    QStringLiteral("letter (highlighting)"),
    QStringLiteral("letter"),
    QStringLiteral("digit"),
    QStringLiteral("$"),
    QStringLiteral("->"),
    QStringLiteral("Enter"),
    QStringLiteral("Backspace"),
    QStringLiteral("Page Down"),
    QStringLiteral("Ctrl+End at open"),
    QStringLiteral("Ctrl+End (first)"),
    QStringLiteral("Ctrl+End"),
    QStringLiteral("Ctrl+Home"),
};

} // namespace

int main(int argc, char* argv[]) {
    QList<int> sizes = {10000, 100000, 1000000};
    int samples = 60;
    bool big = false;
    bool floor = true;
    bool Why = false;
    int slowKeys = 30;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (const QByteArray& n : QByteArray(argv[++i]).split(','))
                sizes << n.toInt();
        } else if (a == "--samples" && i + 1 < argc) {
            samples = std::max(1, QByteArray(argv[++i]).toInt());
        } else if (a == "--rows" && i + 1 < argc) {
            OnlyRows = QString::fromUtf8(argv[++i]).split(u',');
        } else if (a == "--slow-keys" && i + 1 < argc) {
            slowKeys = std::max(0, QByteArray(argv[++i]).toInt());
        } else if (a == "--why") {
            Why = true;
        } else if (a == "--big") {
            big = true;
        } else if (a == "--only-program") {
            floor = false;
        }
    }
    if (!QFile::exists(TcpdfFile)) {
        std::printf("SKIPPED: %s is missing (scripts/install-deps.sh installs php-tcpdf)\n",
                    qPrintable(TcpdfFile));
        return 0;
    }
    // A first start of its own: settings, state and runtime folders in a temporary folder.
    QTemporaryDir home;
    PutUserFoldersUnder(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TProgram::BeforeApplication(false);
    TTimingApplication app(argc, argv);
    app.Why = Why;
    TProgram::TOptions options;
    options.SingleInstance = false;
    options.CrashReports = false;
    TProgram program(QStringList(), options);
    program.Show();
    RunEventsFor(200);

    std::map<int, std::map<QString, TRow>> table;
    std::map<int, double> resident;        // per size, resident memory over the file's size
    std::map<int, TSlowTyping> slow;       // per size, one key a second
    std::map<int, TSlowTyping> slowPause;  // per size, one key every four seconds
    std::map<int, TSlowTyping> lineTyping; // per size, a line at a time
    std::map<int, TSlowTyping> wordTyping; // per size, a word then a pause
    double residentIdle = 0;               // the 100 MB file's, once idle
    TDriver driver;
    if (big)
        sizes << -1;
    for (const int size : sizes) {
        const int lines = size < 0 ? 2800000 : size; // about 100 MB of tcpdf.php
        const QString file = MakeFile(home.path(), lines);
        const qint64 fileBytes = QFileInfo(file).size();
        std::map<QString, TRow>& rows = table[size];
        // Open to first paint, and the memory the document holds.
        ResetPeak();
        const qint64 rss0 = StatusBytes("VmRSS:");
        const double cpu0 = ThreadCpuMs();
        QElapsedTimer wall;
        wall.start();
        OpenFile(file, false);
        TChildForm* form = ChildFormManager->ActiveChild();
        if (!form) {
            std::printf("the program did not open %s\n", qPrintable(file));
            return 1;
        }
        TPaintWatch paints;
        form->Editor()->installEventFilter(&paints);
        while (paints.Paints == 0 && wall.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        rows[QStringLiteral("open to first paint")].Program.Add(double(wall.nsecsElapsed()) / 1e6,
                                                                ThreadCpuMs() - cpu0);
        RunEventsFor(300);
        const qint64 rss = StatusBytes("VmRSS:") - rss0;
        const qint64 peak = StatusBytes("VmHWM:") - rss0;
        resident[size] = double(rss) / double(fileBytes);
        std::printf("%d lines, %.1f MB: resident %.1fx the file, peak %.1fx\n", lines,
                    double(fileBytes) / 1e6, double(rss) / double(fileBytes),
                    double(peak) / double(fileBytes));
        if (size < 0) {
            // Once idle: the background pass done, the insight read, and five seconds more.
            QElapsedTimer idle;
            idle.start();
            TDocumentInsight* insight = TDocumentInsight::Of(form->Editor()->EditSource());
            while (
                (!form->Editor()->EditSource()->FullyParsed() || (insight && insight->Pending())) &&
                idle.elapsed() < 300000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                insight = TDocumentInsight::Of(form->Editor()->EditSource());
            }
            RunEventsFor(5000);
            const qint64 idleRss = StatusBytes("VmRSS:") - rss0;
            const struct mallinfo2 mi = mallinfo2();
            residentIdle = double(idleRss) / double(fileBytes);
            std::printf("idle after %.1f s: resident %.1fx the file (heap in use %.1fx, "
                        "peak %.1fx)\n",
                        double(idle.elapsed()) / 1000, residentIdle,
                        double(mi.uordblks + mi.hblkhd) / double(fileBytes),
                        double(StatusBytes("VmHWM:") - rss0) / double(fileBytes));
        }
        form->Editor()->removeEventFilter(&paints);
        if (size > 0) {
            std::map<QString, TFigures> figures;
            MeasureActions(*form->Editor(), samples, driver, figures);
            for (auto& [name, f] : figures)
                rows[name].Program = f;
            if (slowKeys > 0 && Wanted("one key a second"))
                slow[size] = MeasureSlowTyping(*form->Editor(), slowKeys);
            if (slowKeys > 0 && Wanted("a line at a time"))
                lineTyping[size] = MeasureLineTyping(*form, 4);
            // Keys further apart than a recovery pass: every pass between them finds the
            // typing paused.
            if (slowKeys > 0 && size == sizes.last() && Wanted("one key every four seconds"))
                slowPause[size] = MeasureSlowTyping(*form->Editor(), std::min(slowKeys, 8), 4000);
            if (slowKeys > 0 && Wanted("a word then a pause"))
                wordTyping[size] = MeasureWordTyping(*form->Editor(), 5);
            if (floor) {
                // The floor: a bare editor control over the same text and highlighter.
                auto bare = std::make_unique<TEasyEdit>(nullptr);
                bare->resize(form->Editor()->size());
                bare->SetParser(form->Editor()->Parser());
                QFile in(file);
                in.open(QIODevice::ReadOnly);
                const QByteArray bytes = in.readAll();
                QElapsedTimer t;
                t.start();
                const double c0 = ThreadCpuMs();
                bare->Lines().LoadFromBytes(bytes);
                TPaintWatch barePaints;
                bare->installEventFilter(&barePaints);
                bare->show();
                while (barePaints.Paints == 0 && t.elapsed() < 60000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                rows[QStringLiteral("open to first paint")].Floor.Add(
                    double(t.nsecsElapsed()) / 1e6, ThreadCpuMs() - c0);
                bare->removeEventFilter(&barePaints);
                std::map<QString, TFigures> floorFigures;
                MeasureActions(*bare, samples, driver, floorFigures);
                for (auto& [name, f] : floorFigures)
                    rows[name].Floor = f;
            }
        }
        form->Editor()->SetModified(false);
        form->CloseForm();
        RunEventsFor(100);
    }

    std::printf("\n%-20s %9s | %9s %9s %9s %9s %9s | %9s %9s\n", "action (ms)", "lines", "wall p50",
                "wall p99", "cpu p50", "cpu p99", "stall p99", "floor p50", "floor p99");
    for (const auto& [size, rows] : table) {
        for (const QString& name : RowOrder) {
            const auto it = rows.find(name);
            if (it == rows.end() || it->second.Program.Wall.empty())
                continue;
            const TFigures& p = it->second.Program;
            const TFigures& f = it->second.Floor;
            std::printf("%-20s %9d | %9.2f %9.2f %9.2f %9.2f %9.2f | %9.2f %9.2f\n",
                        qPrintable(name), size, TFigures::Pct(p.Wall, 0.5),
                        TFigures::Pct(p.Wall, 0.99), TFigures::Pct(p.Cpu, 0.5),
                        TFigures::Pct(p.Cpu, 0.99), TFigures::Pct(p.Stall, 0.99),
                        TFigures::Pct(f.Cpu, 0.5), TFigures::Pct(f.Cpu, 0.99));
        }
    }
    // The goals.
    const auto p99 = [&](int Size, const QString& Row) {
        const auto s = table.find(Size);
        if (s == table.end() || !s->second.count(Row))
            return -1.0;
        return TFigures::Pct(s->second.at(Row).Program.Cpu, 0.99);
    };
    const auto wallP99 = [&](int Size, const QString& Row) {
        return TFigures::Pct(table.at(Size).at(Row).Program.Wall, 0.99);
    };
    if (table.count(1000000)) {
        std::printf("\nGoals at 1,000,000 lines (p99 per key <= 16 ms, per jump <= 50 ms, "
                    "each key row within 3x its 10k row):\n");
        for (const QString& name : RowOrder) {
            const double v = p99(1000000, name);
            if (v < 0 || name == QLatin1String("open to first paint"))
                continue;
            const double small = p99(10000, name);
            const double goal = name.startsWith(QLatin1String("Ctrl+")) ? 50 : 16;
            const QString ratio =
                small > 0 ? QStringLiteral("; %1x its 10k row").arg(v / small, 0, 'f', 1)
                          : QStringLiteral("; no 10k row");
            std::printf("  %-22s cpu %7.2f ms, wall %7.2f ms (goal %2.0f) %s%s%s\n",
                        qPrintable(name), v, wallP99(1000000, name), goal,
                        v <= goal ? "met" : "MISSED", qPrintable(ratio),
                        small > 0 && v > 3 * std::max(small, 1.0) ? " (MISSED: over 3x)" : "");
        }
    }
    // One key a second: the whole process's processor time per key, and what the recovery
    // passes wrote per key (a key changes one line: the copy is not written again whole).
    bool slowFailed = false;
    if (!slow.empty())
        std::printf("\nOne key a second (process CPU per key, all threads; recovery bytes per "
                    "key):\n");
    for (const auto& [size, s] : slow) {
        std::printf("  %9d lines: cpu %.2f ms per key (p50 %.2f, p99 %.2f), recovery %.0f bytes "
                    "per key, all writes %.0f bytes per key, child processes %.2f ms per key\n",
                    size, s.CpuMs, TFigures::Pct(s.PerKey, 0.5), TFigures::Pct(s.PerKey, 0.99),
                    s.RecoveryBytes, s.WrittenBytes, s.ChildCpuMs);
        // Nothing written while the text changed: the recovery passes did not run, and the row
        // measured a program without them.
        if (s.RecoveryBytes <= 0) {
            std::printf("  the recovery passes wrote nothing at %d lines: crash recovery is off "
                        "or did not run\n",
                        size);
            slowFailed = true;
        }
    }
    for (const auto& [size, s] : slowPause)
        std::printf("  one key every four seconds, %d lines: cpu %.2f ms per key (p99 %.2f), "
                    "recovery %.0f bytes per key, child processes %.2f ms per key\n",
                    size, s.CpuMs, TFigures::Pct(s.PerKey, 0.99), s.RecoveryBytes, s.ChildCpuMs);
    if (slowPause.count(1000000)) {
        const TSlowTyping& s = slowPause.at(1000000);
        std::printf("GOAL | app_typing_bench | one key every four seconds at 1M lines: recovery "
                    "bytes written per key | %.0f B | <= 4096 B | none | %s\n",
                    s.RecoveryBytes, s.RecoveryBytes <= 4096 ? "MET" : "MISSED");
    }
    if (slow.count(1000000)) {
        const TSlowTyping& s = slow.at(1000000);
        std::printf("GOAL | app_typing_bench | one key a second at 1M lines: process CPU per key "
                    "| %.2f ms | <= 5 ms | none | %s\n",
                    s.CpuMs, s.CpuMs <= 5 ? "MET" : "MISSED");
        std::printf("GOAL | app_typing_bench | one key a second at 1M lines: recovery bytes "
                    "written per key | %.0f B | <= 4096 B | none | %s\n",
                    s.RecoveryBytes, s.RecoveryBytes <= 4096 ? "MET" : "MISSED");
    }
    if (!wordTyping.empty())
        std::printf("\nA word then a pause (process CPU per key, all threads, the insight's "
                    "reading at the pause included):\n");
    for (const auto& [size, s] : wordTyping)
        std::printf("  %9d lines: cpu %.2f ms per key (p99 of the words %.2f)\n", size, s.CpuMs,
                    TFigures::Pct(s.PerKey, 0.99));
    if (wordTyping.count(1000000)) {
        const TSlowTyping& s = wordTyping.at(1000000);
        std::printf("GOAL | app_typing_bench | a word then a pause at 1M lines: process CPU per "
                    "key | %.2f ms | <= 16 ms | none | %s\n",
                    s.CpuMs, s.CpuMs <= 16 ? "MET" : "MISSED");
    }
    if (!lineTyping.empty())
        std::printf("\nA line at a time (process CPU per key with the programs it ran, the "
                    "syntax check after each line included):\n");
    for (const auto& [size, s] : lineTyping)
        std::printf("  %9d lines: cpu %.2f ms per key (p99 of the lines %.2f), child processes "
                    "%.2f ms per key\n",
                    size, s.CpuMs, TFigures::Pct(s.PerKey, 0.99), s.ChildCpuMs);
    if (lineTyping.count(1000000)) {
        double worst = 0;
        for (const auto& [size, s] : lineTyping)
            worst = std::max(worst, s.CpuMs);
        std::printf("GOAL | app_typing_bench | a line at a time, at every size: process CPU per "
                    "key with the syntax check | %.2f ms | <= 16 ms | none | %s\n",
                    worst, worst <= 16 ? "MET" : "MISSED");
    }
    if (slowFailed)
        return 1;
    if (table.count(-1)) {
        const double open = wallP99(-1, QStringLiteral("open to first paint"));
        std::printf("\nGoals for the 100 MB file:\n  open to first paint %.0f ms (goal 1500) "
                    "%s\n  resident memory %.1fx the file (goal 4x) %s\n"
                    "  resident memory once idle %.1fx the file (goal 4x) %s\n",
                    open, open <= 1500 ? "met" : "MISSED", resident[-1],
                    resident[-1] <= 4 ? "met" : "MISSED", residentIdle,
                    residentIdle <= 4 ? "met" : "MISSED");
    }
    // The rows of the goal table (scripts/bench.sh collects them).
    std::printf("\n");
    if (table.count(1000000)) {
        const double letter = p99(1000000, QStringLiteral("letter (highlighting)"));
        if (letter >= 0)
            std::printf("GOAL | app_typing_bench | letter (highlighting) p99 at 1M lines | "
                        "%.1f ms | <= 16 ms | none | %s\n",
                        letter, letter <= 16 ? "MET" : "MISSED");
        const double first = p99(1000000, QStringLiteral("Ctrl+End (first)"));
        const double small = p99(10000, QStringLiteral("Ctrl+End (first)"));
        if (first >= 0 && small > 0) {
            const double ratio = first / std::max(small, 1.0);
            std::printf("GOAL | app_typing_bench | Ctrl+End (first) at 1M lines | %.1fx its 10k "
                        "row (%.1f ms) | <= 3x its 10k row | none | %s\n",
                        ratio, first, ratio <= 3 ? "MET" : "MISSED");
        }
    }
    if (table.count(-1))
        std::printf("GOAL | app_typing_bench | resident memory once idle, 100 MB file | %.1fx the "
                    "file | <= 4x the file | none | %s\n",
                    residentIdle, residentIdle <= 4 ? "MET" : "MISSED");
    return 0;
}
