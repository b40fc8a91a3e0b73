#pragma once
// What the tests that drive the program on a real X server share: the server (Xvfb), started
// on a display it picks itself.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

// The files a scenario sets up before the program starts and reads once it has gone: written
// whole, and read whole (empty when the file cannot be read).
inline void WriteBytes(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

inline QByteArray ReadBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A private X server on a display it picks itself, with the keyboard layout given (none: the
// server's own). The server keeps its settings when its last client goes (-noreset): setxkbmap
// is such a client.
class TXServer {
public:
    bool Start(QString& Error, const QString& Layout = QString()) {
        FServer.setProgram(QStringLiteral("Xvfb"));
        FServer.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-noreset"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x700x24")});
        FServer.start();
        if (!FServer.waitForStarted(5000)) {
            Error = QStringLiteral("Xvfb did not start");
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!FServer.canReadLine() && t.elapsed() < 10000)
            FServer.waitForReadyRead(200);
        const QByteArray line = FServer.readLine().trimmed();
        if (line.isEmpty()) {
            Error = QStringLiteral("Xvfb told no display number");
            return false;
        }
        FDisplay = QStringLiteral(":") + QString::fromLatin1(line);
        return Layout.isEmpty() || Run(QStringLiteral("setxkbmap"), {Layout}, Error);
    }
    ~TXServer() {
        if (FServer.state() != QProcess::NotRunning) {
            FServer.terminate();
            FServer.waitForFinished(5000);
        }
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No input-method daemon here: Qt composes dead keys itself.
        env.remove(QStringLiteral("QT_IM_MODULE"));
        return env;
    }
    // Runs a program against this server to its end; its output in Output.
    bool Run(const QString& Program, const QStringList& Args, QString& Error,
             QByteArray* Output = nullptr) const {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(Program, Args);
        if (!p.waitForFinished(15000) || p.exitCode() != 0) {
            Error = Program + u' ' + Args.join(u' ') + QStringLiteral(" failed: ") +
                    QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        if (Output)
            *Output = p.readAllStandardOutput();
        return true;
    }
    // Done polled until it holds, within Ms; whether it did.
    static bool WaitFor(const std::function<bool()>& Done, int Ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > Ms)
                return false;
            QThread::msleep(200);
        }
        return true;
    }
    // A visible window whose title matches Pattern, within Ms; its id or empty.
    QString WaitForWindow(const QString& Pattern, int Ms = 20000) const {
        QString id;
        WaitFor(
            [&] {
                QString ignored;
                QByteArray out;
                Run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), Pattern},
                    ignored, &out);
                id = QString::fromLatin1(out.split('\n').value(0).trimmed());
                return !id.isEmpty();
            },
            Ms);
        return id;
    }

private:
    QProcess FServer;
    QString FDisplay;
};

// The program run on such a server with one file, whose text it writes out when it ends.
class TProgramRun {
public:
    explicit TProgramRun(const TXServer& X) : FX(X) {}
    // The program in the test's folder (build/bin).
    static QString Program() {
        return QDir::current().absoluteFilePath(QStringLiteral("corvel-php"));
    }
    // Writes Text to a file, opens it in the program and waits for its window.
    bool Start(const QByteArray& Text, const QString& Name, QString& Error) {
        if (!FDir.isValid()) {
            Error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString file = FDir.filePath(Name);
        FDump = FDir.filePath(QStringLiteral("dump.txt"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(Text) != Text.size()) {
            Error = QStringLiteral("cannot write ") + file;
            return false;
        }
        f.close();
        QProcessEnvironment env = FX.Environment();
        env.insert(QStringLiteral("CORVEL_DUMP_TEXT_ON_EXIT"), FDump);
        // A run of its own: its settings, its single-program lock and socket, and its state
        // (the recovery copies its end writes) in the test's folder, so that runs side by side
        // or one after the other neither meet nor touch the user's files.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FDir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), FDir.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), FDir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
        // The window fills the screen, as the drags and clicks of the tests expect, and no
        // first-start wizard waits for the user; Find and Replace show their dialog, not the
        // docked bar.
        const QString store = FDir.filePath(QStringLiteral("config/Quillmere Works"));
        QDir().mkpath(store);
        QFile settings(store + QStringLiteral("/registry.dat"));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write(
                "[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\General]\n"
                "Top=0\nLeft=0\nWidth=1024\nHeight=700\nShowWelcome=0\n"
                "[HKEY_CURRENT_USER\\Software\\Quillmere Works\\Corvel PHP\\7.0\\Settings]\n"
                "FindDocked=0\n") < 0) {
            Error = QStringLiteral("cannot write the settings");
            return false;
        }
        settings.close();
        FApp.setProcessEnvironment(env);
        FApp.start(Program(), {file});
        if (!FApp.waitForStarted(10000)) {
            Error = QStringLiteral("the program did not start");
            return false;
        }
        QByteArray window;
        QElapsedTimer t;
        t.start();
        while (window.isEmpty() && t.elapsed() < 20000) {
            QString ignored;
            FX.Run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("Corvel PHP")},
                   ignored, &window);
            window = window.split('\n').value(0).trimmed();
            if (window.isEmpty())
                QThread::msleep(200);
        }
        if (window.isEmpty()) {
            Error = QStringLiteral("no window");
            return false;
        }
        FWindow = QString::fromLatin1(window);
        return true;
    }
    const QString& Window() const { return FWindow; }
    bool XDoTool(const QStringList& Args, QString& Error) const {
        return FX.Run(QStringLiteral("xdotool"), Args, Error);
    }
    // One xdotool step of a test: a failure fails the test, and the steps go on.
    void Step(const QStringList& Args) const {
        QString error;
        EXPECT_TRUE(XDoTool(Args, error)) << error.toStdString();
    }
    // Lets the program take in what is queued, ends it (SIGTERM ends it in order) and reads
    // the text it wrote.
    bool Finish(QString& Text, QString& Error) {
        QThread::msleep(800);
        FApp.terminate();
        if (!FApp.waitForFinished(10000)) {
            Error = QStringLiteral("the program did not end");
            return false;
        }
        QFile out(FDump);
        if (!out.open(QIODevice::ReadOnly)) {
            Error = QStringLiteral("the program wrote no text");
            return false;
        }
        Text = QString::fromUtf8(out.readAll());
        return true;
    }
    ~TProgramRun() {
        if (FApp.state() != QProcess::NotRunning) {
            FApp.kill();
            FApp.waitForFinished(5000);
        }
    }

private:
    const TXServer& FX;
    QTemporaryDir FDir;
    QString FDump;
    QString FWindow;
    QProcess FApp;
};

// Why the program cannot be driven on an X server here (empty when it can): a tool that is not
// installed, or the program not built.
inline QString MissingForProgramRun(std::initializer_list<const char*> Tools) {
    for (const char* tool : Tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) +
                   QStringLiteral(" is not installed (scripts/install-deps.sh installs it)");
    if (!QFile::exists(TProgramRun::Program()))
        return QStringLiteral("the program is not built: ") + TProgramRun::Program();
    return QString();
}
