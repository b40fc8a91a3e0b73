#pragma once
// A program run inside tmux at a given size, for tests that compare what a terminal of ours shows
// with what another terminal emulator makes of the same program: keys go in with send-keys, the
// visible screen comes back with capture-pane. Each object runs a tmux server of its own on a
// socket in a private folder (no user configuration, no status line, UTF-8 forced), and ends it
// when it goes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

class TTmuxScreen {
public:
    TTmuxScreen() = default;
    TTmuxScreen(const TTmuxScreen&) = delete;
    TTmuxScreen& operator=(const TTmuxScreen&) = delete;
    ~TTmuxScreen() {
        if (FStarted)
            Tmux({QStringLiteral("kill-server")});
    }

    // Runs Argv (no shell between) in a detached session of Cols x Rows in WorkDir. The screen
    // is read while the program runs: when it ends, its session and the server end with it.
    // False, with Error set, when tmux is missing or refused.
    bool Start(const QStringList& Argv, int Cols, int Rows, const QString& WorkDir = QString()) {
        if (!FFolder.isValid()) {
            FError = QStringLiteral("no temporary folder");
            return false;
        }
        QFile config(FFolder.filePath(QStringLiteral("tmux.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            FError = QStringLiteral("cannot write tmux.conf");
            return false;
        }
        // The status line would take a row of the pane; escape-time would hold a typed Escape
        // back.
        config.write("set -g status off\n"
                     "set -g escape-time 0\n"
                     "set -g history-limit 2000\n");
        config.close();
        QStringList args{QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"),
                         QStringLiteral("oracle"),      QStringLiteral("-x"), QString::number(Cols),
                         QStringLiteral("-y"),          QString::number(Rows)};
        if (!WorkDir.isEmpty())
            args << QStringLiteral("-c") << WorkDir;
        args << QStringLiteral("--") << Argv;
        FStarted = true;
        return Tmux(args);
    }

    // Keys by tmux's names ("Enter", "Escape", "C-c", "Space").
    bool SendKeys(const QStringList& Keys) {
        return Tmux(QStringList{QStringLiteral("send-keys"), QStringLiteral("-t"),
                                QStringLiteral("oracle")} +
                    Keys);
    }

    // Text typed as it stands, each character its own key (control characters included).
    bool SendText(const QString& Text) {
        return Tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("oracle"),
                     QStringLiteral("-l"), QStringLiteral("--"), Text});
    }

    // The visible screen, normalised as NormaliseScreen does; empty with Error set on failure.
    QString Capture() {
        QString out;
        if (!Tmux({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-t"),
                   QStringLiteral("oracle")},
                  &out))
            return QString();
        return NormaliseScreen(out);
    }

    // Captures until Done holds for the screen or Ms pass; the last screen captured.
    QString WaitForScreen(const std::function<bool(const QString&)>& Done, int Ms = 10000) {
        const QDeadlineTimer deadline(Ms);
        QString screen = Capture();
        while (!Done(screen) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(30);
            screen = Capture();
        }
        return screen;
    }

    // Captures until the screen holds Text and then stays the same for QuietMs (a program that
    // draws in several writes is done drawing); the last screen captured.
    QString WaitForSettled(const QString& Text, int QuietMs = 300, int Ms = 10000) {
        const QDeadlineTimer deadline(Ms);
        QString last;
        QDeadlineTimer quiet(QuietMs);
        for (;;) {
            const QString screen = Capture();
            if (screen != last) {
                last = screen;
                quiet.setRemainingTime(QuietMs);
            } else if (last.contains(Text) && quiet.hasExpired()) {
                return last;
            }
            if (deadline.hasExpired())
                return last;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(30);
        }
    }

    QString Error() const { return FError; }

    // A screen as lines joined by "\n": blanks at the end of each line and empty lines at the
    // end of the screen dropped, line breaks "\r\n" read as "\n". Both sides of a comparison go
    // through it, so only trailing blanks can differ between two equal screens.
    static QString NormaliseScreen(QString Text) {
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = Text.split(u'\n');
        for (QString& line : lines) {
            qsizetype end = line.size();
            while (end > 0 && line.at(end - 1).isSpace())
                --end;
            line.truncate(end);
        }
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines.join(u'\n');
    }

private:
    bool Tmux(const QStringList& Args, QString* Out = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        // Run from inside another tmux, a client would take that one's session for its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TMUX"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("tmux"),
                QStringList{QStringLiteral("-u"), QStringLiteral("-f"),
                            FFolder.filePath(QStringLiteral("tmux.conf")), QStringLiteral("-S"),
                            FFolder.filePath(QStringLiteral("socket"))} +
                    Args);
        if (!p.waitForStarted(5000)) {
            FError = QStringLiteral("tmux did not start (Debian package tmux)");
            return false;
        }
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            FError = QStringLiteral("tmux %1: %2")
                         .arg(Args.value(0), QString::fromUtf8(p.readAllStandardError()).trimmed());
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(2000);
            }
            return false;
        }
        if (Out)
            *Out = QString::fromUtf8(p.readAllStandardOutput());
        return true;
    }

    QTemporaryDir FFolder;
    QString FError;
    bool FStarted = false;
};
