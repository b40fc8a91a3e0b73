// The program on a real X server (Xvfb) with a German keyboard layout, typed into by xdotool:
// what arrives in the editor is what the layout types, AltGr characters and dead keys included,
// and a two-key command takes its keys.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A private X server on a display it picks itself, with the layout switched to German. The
// server keeps its settings when its last client goes (-noreset): setxkbmap is such a client.
class TXServer {
public:
    bool Start(QString& Error) {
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
        return Run(QStringLiteral("setxkbmap"), {QStringLiteral("de")}, Error);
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

private:
    QProcess FServer;
    QString FDisplay;
};

} // namespace

TEST(EasyKeysOnX11, GermanLayoutTypesThroughTheProgram) {
    for (const char* tool : {"Xvfb", "xdotool", "setxkbmap"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    const QString program = QDir::current().absoluteFilePath(QStringLiteral("corvel-php"));
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built: " << program.toStdString();

    TXServer x;
    QString error;
    ASSERT_TRUE(x.Start(error)) << error.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("typed.php"));
    const QString dump = dir.filePath(QStringLiteral("dump.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php\n");
    }
    QProcess app;
    QProcessEnvironment env = x.Environment();
    env.insert(QStringLiteral("CORVEL_DUMP_TEXT_ON_EXIT"), dump);
    app.setProcessEnvironment(env);
    app.start(program, {file});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The window, once it shows.
    QByteArray window;
    QElapsedTimer t;
    t.start();
    while (window.isEmpty() && t.elapsed() < 20000) {
        QString ignored;
        x.Run(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
               QStringLiteral("Corvel PHP")},
              ignored, &window);
        window = window.split('\n').value(0).trimmed();
        if (window.isEmpty())
            QThread::msleep(200);
    }
    ASSERT_FALSE(window.isEmpty()) << "no window";
    const QString id = QString::fromLatin1(window);
    auto xdotool = [&](const QStringList& Args) {
        QString e;
        EXPECT_TRUE(x.Run(QStringLiteral("xdotool"), Args, e)) << e.toStdString();
    };
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    // Ctrl+End, Enter, a line typed (umlaut and quotes of the German layout), Enter; then AltGr
    // with Q, 7 and 0 ("@", "{", "}"), a dead acute and e, Ctrl+K B (a block command: nothing
    // typed), z and y (the German keys swap them: xdotool types the characters), Backspace.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End"), QStringLiteral("Return")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("echo 'Zürich';")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("ISO_Level3_Shift+q"),
             QStringLiteral("ISO_Level3_Shift+7"), QStringLiteral("ISO_Level3_Shift+0"),
             QStringLiteral("dead_acute"), QStringLiteral("e"), QStringLiteral("ctrl+k"),
             QStringLiteral("b"), QStringLiteral("z"), QStringLiteral("y"), QStringLiteral("q"),
             QStringLiteral("BackSpace")});
    // The line selected with Shift+Home, copied with Ctrl+C and pasted with Ctrl+V on a new line.
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Home"), QStringLiteral("ctrl+c"),
             QStringLiteral("End"), QStringLiteral("Return"), QStringLiteral("ctrl+v")});
    // Let the program take in what is queued, then end it (SIGTERM ends it in order here).
    QThread::msleep(800);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    QFile out(dump);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the program wrote no text";
    EXPECT_EQ(QString::fromUtf8(out.readAll()).toStdString(),
              "<?php\necho 'Zürich';\n@{}\u00e9zy\n@{}\u00e9zy");
}

// Completion and code templates on a real X server: the list is a window of its own that never
// takes the keyboard, so the keys typed while it is open reach the editor, which routes them.
TEST(EasyPopupOnX11, TheListTakesTheKeysTheEditorRoutesToIt) {
    for (const char* tool : {"Xvfb", "xdotool", "setxkbmap"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    const QString program = QDir::current().absoluteFilePath(QStringLiteral("corvel-php"));
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built: " << program.toStdString();
    TXServer x;
    QString error;
    ASSERT_TRUE(x.Start(error)) << error.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("typed.php"));
    const QString dump = dir.filePath(QStringLiteral("dump.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?php\nfunction printGreeting() {}\n");
    }
    QProcess app;
    QProcessEnvironment env = x.Environment();
    env.insert(QStringLiteral("CORVEL_DUMP_TEXT_ON_EXIT"), dump);
    app.setProcessEnvironment(env);
    app.start(program, {file});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray window;
    QElapsedTimer t;
    t.start();
    while (window.isEmpty() && t.elapsed() < 20000) {
        QString ignored;
        x.Run(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
               QStringLiteral("Corvel PHP")},
              ignored, &window);
        window = window.split('\n').value(0).trimmed();
        if (window.isEmpty())
            QThread::msleep(200);
    }
    ASSERT_FALSE(window.isEmpty()) << "no window";
    auto xdotool = [&](const QStringList& Args) {
        QString e;
        EXPECT_TRUE(x.Run(QStringLiteral("xdotool"), Args, e)) << e.toStdString();
    };
    auto pause = [] { QThread::msleep(300); };
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    // On a new last line "pri", the list (print, printGreeting, private), "ntG" narrows it to
    // printGreeting, Enter.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End"), QStringLiteral("Return")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("pri")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    pause();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("ntG")});
    pause();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    pause();
    // A new line, "pr", the list, Down to the second item, Esc: nothing chosen; Enter then
    // breaks the line again.
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("pr")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+space")});
    pause();
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Escape"),
             QStringLiteral("Return")});
    // The template "if" typed and expanded with Ctrl+J, the caret between its parentheses.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("if")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+j")});
    pause();
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("$a")});
    QThread::msleep(500);
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    QFile out(dump);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the program wrote no text";
    EXPECT_EQ(QString::fromUtf8(out.readAll()).toStdString(),
              "<?php\nfunction printGreeting() {}\nprintGreeting\npr\nif ($a) {\n}");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
