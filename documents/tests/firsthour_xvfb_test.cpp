// A new user's first hour with the program itself on a private X server, keys only: an empty
// profile, the configuration wizard through to Finish, File > Open Folder on a small project, Go To
// a class's file, a member picked from a list narrowed by what was typed, a PHP page previewed
// through the built-in web server, a logout (TERM) and the next start bringing the page back
// without a question.
#include "editor/view/tests/xvfbtesting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Qt::StringLiterals;

class FirstHourOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = MissingForProgramRun({"Xvfb", "xdotool", "php-cgi", "php"});
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(Folder.isValid());
        QString error;
        ASSERT_TRUE(X.Start(error)) << error.toStdString();
        for (const char* sub : {"home", "config", "share", "state", "run", "bin", "proj/src"})
            QDir().mkpath(Folder.filePath(QString::fromLatin1(sub)));
        // The desktop's browser: it asks for the page it is given, as a browser would, and
        // notes the address.
        const QString browser = Folder.filePath(u"bin/xdg-open"_s);
        WriteBytes(browser, "#!/bin/sh\n"
                            "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n"
                            "exec php -r 'file_get_contents($argv[1]);' \"$1\"\n");
        QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (QProcess* p : {&First, &Second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    void Start(QProcess& P) const {
        QProcessEnvironment env = X.Environment();
        env.insert(u"HOME"_s, Folder.filePath(u"home"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, Folder.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, Folder.filePath(u"share"_s));
        env.insert(u"XDG_STATE_HOME"_s, Folder.filePath(u"state"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, Folder.filePath(u"run"_s));
        env.insert(u"PATH"_s, Folder.filePath(u"bin"_s) + u':' + env.value(u"PATH"_s));
        P.setProcessEnvironment(env);
        P.setWorkingDirectory(Folder.filePath(u"home"_s));
        P.start(TProgramRun::Program(), {});
        ASSERT_TRUE(P.waitForStarted(10000));
    }
    QString WaitForWindow(const QString& Pattern, int Ms = 20000) const {
        return X.WaitForWindow(Pattern, Ms);
    }
    static bool WaitFor(const std::function<bool()>& Done, int Ms = 20000) {
        return TXServer::WaitFor(Done, Ms);
    }
    // Keys (xdotool's names) into Window (none: the window that has the keyboard), a moment
    // apart, as a person presses them.
    void Keys(const QString& Window, const QStringList& Names) const {
        QString error;
        if (!Window.isEmpty()) {
            EXPECT_TRUE(X.Run(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, Window}, error))
                << error.toStdString();
        }
        for (const QString& name : Names) {
            EXPECT_TRUE(X.Run(u"xdotool"_s, {u"key"_s, name}, error)) << error.toStdString();
            QThread::msleep(400);
        }
    }
    void Type(const QString& Text) const {
        QString error;
        EXPECT_TRUE(X.Run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"40"_s, Text}, error))
            << error.toStdString();
        QThread::msleep(400);
    }
    // Go To (Ctrl+`), Query typed, Enter: the main window's title then names Expected.
    QString GoTo(const QString& Window, const QString& Query, const QString& Expected) const {
        Keys(Window, {u"ctrl+grave"_s});
        Type(Query);
        QThread::msleep(800);
        Keys({}, {u"Return"_s});
        return WaitForWindow(Expected);
    }

    TXServer X;
    QTemporaryDir Folder;
    QProcess First, Second;
};

TEST_F(FirstHourOnX11, FromAnEmptyProfileToAPreviewedPageAndBackAfterALogout) {
    const QString project = Folder.filePath(u"proj"_s);
    WriteBytes(project + u"/src/Greeter.php"_s,
               "<?php\nclass Greeter {\n"
               "    public function getName(): string { return 'n'; }\n"
               "    public function getVersion(): string { return '1'; }\n"
               "    public function hello(): void {}\n"
               "    private function getSecret(): string { return 's'; }\n}\n");
    WriteBytes(project + u"/use.php"_s,
               "<?php\nrequire __DIR__ . '/src/Greeter.php';\n$x = new Greeter();\n");
    WriteBytes(project + u"/index.php"_s,
               "<?php file_put_contents(__DIR__ . '/ran.txt', PHP_SAPI); ?>\n<p>Hello</p>\n");

    // The wizard of a first start, Next through every page, then Finish.
    Start(First);
    const QString wizard = WaitForWindow(u"Configuration Wizard"_s, 30000);
    ASSERT_FALSE(wizard.isEmpty()) << "no wizard on a first start";
    for (int page = 0; page < 10 && !WaitForWindow(u"Configuration Wizard"_s, 500).isEmpty();
         ++page)
        Keys(wizard, {page < 6 ? u"alt+n"_s : u"alt+f"_s});
    ASSERT_TRUE(WaitForWindow(u"Configuration Wizard"_s, 1000).isEmpty()) << "the wizard stays";
    const QString window = WaitForWindow(u"Corvel PHP"_s);
    ASSERT_FALSE(window.isEmpty());

    // File > Open Folder... by its access keys, the folder typed into the dialog.
    Keys(window, {u"alt+f"_s, u"d"_s});
    const QString dialog = WaitForWindow(u"Select Folder"_s, 10000);
    ASSERT_FALSE(dialog.isEmpty()) << "Open Folder showed no dialog";
    Type(project);
    Keys(dialog, {u"Return"_s});
    const QString projects =
        Folder.filePath(u"config/Quillmere/Corvel PHP/settings/projects.ini"_s);
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(projects).contains(project.toUtf8()); }))
        << ReadBytes(projects).toStdString();

    // Go To the class's file, then to the file that uses it.
    ASSERT_FALSE(GoTo(window, u"Greeter"_s, u"Greeter\\.php"_s).isEmpty());
    const QString use = GoTo(window, u"use.php"_s, u"use\\.php"_s);
    ASSERT_FALSE(use.isEmpty());
    // "getV" narrows the members to getVersion, which Enter puts in; Ctrl+S saves it.
    Keys(use, {u"ctrl+End"_s});
    Type(u"$x->getV"_s);
    QThread::msleep(1200);
    Keys(use, {u"Return"_s, u"ctrl+s"_s});
    EXPECT_TRUE(WaitFor([&] {
        return ReadBytes(project + u"/use.php"_s).contains("$x->getVersion()");
    })) << ReadBytes(project + u"/use.php"_s).toStdString();

    // The page previewed (F2) in the desktop's browser: the built-in server ran it with php-cgi.
    const QString index = GoTo(window, u"index.php"_s, u"index\\.php"_s);
    ASSERT_FALSE(index.isEmpty());
    Keys(index, {u"F2"_s});
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(project + u"/ran.txt"_s); }, 30000))
        << ReadBytes(Folder.filePath(u"bin/opened.txt"_s)).toStdString();
    EXPECT_EQ(ReadBytes(project + u"/ran.txt"_s), QByteArray("cgi-fcgi"));
    EXPECT_TRUE(ReadBytes(Folder.filePath(u"bin/opened.txt"_s)).startsWith("http://localhost:"))
        << ReadBytes(Folder.filePath(u"bin/opened.txt"_s)).toStdString();

    // A logout: TERM. The next start asks nothing and shows the page that was in front.
    First.terminate();
    ASSERT_TRUE(First.waitForFinished(20000));
    EXPECT_EQ(First.exitCode(), 0);
    Start(Second);
    EXPECT_FALSE(WaitForWindow(u"index\\.php"_s, 30000).isEmpty())
        << "the start waits for an answer or shows another document";
    EXPECT_TRUE(WaitForWindow(u"Configuration Wizard"_s, 500).isEmpty());
}

} // namespace
