#include "foundation/sysprocs.h"
#include "foundation/tests/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace {

// Collects the error messages that would otherwise be shown to the user.
class MessageCatcher {
public:
    MessageCatcher() {
        SetErrorMessageHandler([this](TMessageKind, const QString& caption, const QString& text) {
            Captions << caption;
            Texts << text;
        });
    }
    ~MessageCatcher() { SetErrorMessageHandler({}); }
    QStringList Captions;
    QStringList Texts;
};

// Lets the main loop run until Done() or the time limit.
bool RunLoopUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString Sh() {
    return QStringLiteral("/bin/sh");
}

} // namespace

TEST(DelayQueue, WorkerCallsRunLaterOnTheMainThreadInOrder) {
    MessageCatcher messages;
    QStringList ran;
    QList<QThread*> threads;
    bool ranBeforeReturn = true;
    std::thread worker([&] {
        RunOnMainThreadLater([&] {
            ran << "first";
            threads << QThread::currentThread();
        });
        RunOnMainThreadLater([] { throw std::runtime_error("queued failure"); });
        RunOnMainThreadLater([&] {
            ran << "second";
            threads << QThread::currentThread();
        });
        ranBeforeReturn = !ran.isEmpty();
    });
    worker.join();
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(RunLoopUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, QStringList({"first", "second"}));
    for (QThread* t : threads)
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    // The failing call was reported and the queue went on.
    EXPECT_EQ(messages.Texts, QStringList{"queued failure"});
}

TEST(ConsoleCapture, MultiByteCharactersSplitBetweenReadsComeOutWhole) {
    // "é€ ok" with the bytes of both characters cut apart by pauses, then a bare CR.
    const QStringList args = {"-c",
                              "printf '\\303'; sleep 0.15; printf '\\251\\342\\202'; sleep 0.15; "
                              "printf '\\254 ok\\r\\nnext\\rline\\n'"};
    for (bool whole : {false, true}) {
        QString output = "stale";
        EXPECT_EQ(RunConsoleCapture(Sh(), args, output, false, whole), ccrSuccess);
        EXPECT_EQ(output, QString::fromUtf8("é€ ok\r\nnext\rline\n")) << "whole: " << whole;
    }
}

TEST(ConsoleCapture, ErrorsAreMergedAndNonUtf8OutputFallsBackToTheLegacyCodePage) {
    QString output;
    EXPECT_EQ(
        RunConsoleCapture(Sh(), {"-c", "echo out; echo err >&2; exit 3"}, output, false, false),
        ccrSuccess);
    EXPECT_EQ(output, "out\nerr\n");
    EXPECT_EQ(RunConsoleCapture(Sh(), {"-c", "printf 'caf\\351 \\200'"}, output, false, true),
              ccrSuccess);
    EXPECT_EQ(output, QString::fromUtf8("café €"));
    // Line by line, each line is read as a text file would be: a tool that writes the legacy
    // code page loses no byte, and the UTF-8 lines around it stay UTF-8.
    EXPECT_EQ(RunConsoleCapture(Sh(), {"-c", "printf 'caf\\351\\nn\\303\\251\\r\\n\\200 \\377'"},
                                output, false, false),
              ccrSuccess);
    EXPECT_EQ(output, QString::fromUtf8("café\nné\r\n€ ÿ"));
    // Arguments reach the program as they are, never through a shell.
    EXPECT_EQ(RunConsoleCapture(Sh(), {"-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME;x", "*"},
                                output, false, false),
              ccrSuccess);
    EXPECT_EQ(output, "a b|$HOME;x|*|");
}

TEST(ConsoleCapture, WholeOutputThatIsNotQuiteUtf8LosesNoByte) {
    // Passes the UTF-8 test, yet the last byte is no UTF-8: the legacy code page keeps it.
    QString output;
    EXPECT_EQ(RunConsoleCapture(Sh(), {"-c", "printf '\\303\\251 \\303\\251 \\377'"}, output, false,
                                true),
              ccrSuccess);
    EXPECT_EQ(output, QString::fromUtf8("Ã© Ã© ÿ"));
    // A byte-order mark chooses the encoding and is not part of the text.
    EXPECT_EQ(
        RunConsoleCapture(Sh(), {"-c", "printf '\\377\\376o\\000k\\000'"}, output, false, true),
        ccrSuccess);
    EXPECT_EQ(output, "ok");
}

TEST(ConsoleCapture, AProgramThatNeverEndsIsKilledAtTheTimeLimit) {
    QString output;
    // The background child keeps the output open; it is ended with the rest of the group. It
    // says its process id, so the test can see that it was ended, not waited for.
    EXPECT_EQ(RunConsoleCapture(Sh(), {"-c", "sleep 30 & echo started $!; wait"}, output, false,
                                false, 400),
              ccrTimedOut);
    ASSERT_TRUE(output.startsWith("started ")) << output.toStdString();
    const QString pid = output.mid(8).trimmed();
    ASSERT_GT(pid.toInt(), 1) << output.toStdString();
    // Gone, or a zombie that only waits for its new parent to reap it.
    const auto ended = [&] {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(RunLoopUntil(ended));
}

TEST(ConsoleCapture, WorkerThreadsRunProgramsSideBySide) {
    QString outputs[3];
    int results[3] = {-1, -1, -1};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&, i] {
            results[i] = RunConsoleCapture(Sh(), {"-c", "sleep 0.1; echo $0", QString::number(i)},
                                           outputs[i], false, false, 5000);
        });
    for (auto& w : workers)
        w.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], ccrSuccess);
        EXPECT_EQ(outputs[i], QString::number(i) + "\n");
    }
}

TEST(ConsoleCapture, AMissingProgramReportsOnceAndReturnsTwo) {
    MessageCatcher messages;
    QString output = "stale";
    EXPECT_EQ(RunConsoleCapture("/nonexistent/corvel-tool", {}, output, true, true),
              ccrStartFailed);
    EXPECT_TRUE(output.isEmpty());
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Captions.first(), "Error");
    EXPECT_TRUE(messages.Texts.first().startsWith("/nonexistent/corvel-tool"));
}

TEST(SystemMessages, TheLastSystemErrorIsShownInItsOwnWords) {
    MessageCatcher messages;
    struct Case {
        int Error;
        const char* Text;
    };
    const Case cases[] = {{ENOENT, "No such file or directory"}, {EACCES, "Permission denied"}};
    for (const Case& c : cases) {
        errno = c.Error;
        ShowLastError();
    }
    EXPECT_EQ(messages.Captions, QStringList({"Error", "Error"}));
    EXPECT_EQ(messages.Texts, QStringList({cases[0].Text, cases[1].Text}));
}

TEST(ConsoleCapture, ALongLineIsReportedOnceWhenAsked) {
    const QStringList args = {"-c", "head -c 130000 /dev/zero | tr '\\0' x; echo"};
    for (bool report : {false, true}) {
        MessageCatcher messages;
        QString output;
        EXPECT_EQ(RunConsoleCapture(Sh(), args, output, report, false), ccrSuccess);
        EXPECT_EQ(output.size(), 130001);
        EXPECT_EQ(messages.Texts,
                  report ? QStringList{"Line too long for the buffer. Please report this to the "
                                       "technical support."}
                         : QStringList());
    }
}

TEST(ConsoleCapture, TheEventDrivenFormKeepsTheLoopRunning) {
    struct Case {
        QStringList Args;
        int Timeout;
        int Result;
        QString Output;
    };
    const Case cases[] = {
        {{"-c", "sleep 0.3; printf 'd\\303'; printf '\\251j\\303\\240 vu'"},
         5000,
         ccrSuccess,
         QString::fromUtf8("déjà vu")},
        {{"-c", "echo begun; sleep 30"}, 300, ccrTimedOut, "begun\n"},
    };
    for (const Case& c : cases) {
        TConsoleCapture capture;
        int result = -1;
        int calls = 0;
        QString output;
        capture.OnFinished = [&](int r, const QString& text) {
            result = r;
            output = text;
            ++calls;
        };
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        capture.Start(Sh(), c.Args, false, false, c.Timeout);
        EXPECT_TRUE(capture.Running());
        ASSERT_TRUE(RunLoopUntil([&] { return calls > 0; }));
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(output, c.Output);
        EXPECT_GT(ticks, 5); // the UI went on while the program ran
        EXPECT_FALSE(capture.Running());
        RunLoopUntil([] { return false; }, 50);
        EXPECT_EQ(calls, 1);
    }

    // The handler may start the next run, or destroy the object that called it.
    auto chained = std::make_unique<TConsoleCapture>();
    QStringList outputs;
    chained->OnFinished = [&](int, const QString& text) {
        outputs << text;
        if (outputs.size() == 1)
            chained->Start(Sh(), {"-c", "echo second"}, false, false);
        else
            chained.reset();
    };
    chained->Start(Sh(), {"-c", "echo first"}, false, false);
    ASSERT_TRUE(RunLoopUntil([&] { return !chained; }));
    EXPECT_EQ(outputs, QStringList({"first\n", "second\n"}));
    RunLoopUntil([] { return false; }, 50);

    MessageCatcher messages;
    TConsoleCapture missing;
    int result = -1;
    missing.OnFinished = [&](int r, const QString&) { result = r; };
    missing.Start("/nonexistent/corvel-tool", {}, false, false);
    ASSERT_TRUE(RunLoopUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, ccrStartFailed);
    EXPECT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(missing.ExitCode(), -1);
}

// A run with an input and an output file: the program reads the one and writes the other, the
// captured text is what it wrote to standard error, and its exit code is kept.
TEST(ConsoleCapture, TheEventDrivenFormReadsAndWritesFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath(QStringLiteral("in.txt"));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    QFile input(in);
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("one\ntwo");
    input.close();
    TConsoleCapture capture;
    capture.InputFile = in;
    capture.OutputFile = out;
    int result = -1;
    QString text;
    capture.OnFinished = [&](int r, const QString& t) {
        result = r;
        text = t;
    };
    capture.Start(Sh(), {"-c", "tr a-z A-Z; echo warned >&2; exit 1"}, false, true);
    ASSERT_TRUE(RunLoopUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, ccrSuccess);
    EXPECT_EQ(text, QStringLiteral("warned\n"));
    EXPECT_EQ(capture.ExitCode(), 1);
    QFile output(out);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_EQ(output.readAll(), QByteArray("ONE\nTWO"));
}

TEST(SystemInfo, ProxyLists) {
    struct Case {
        const char* List;
        const char* Scheme;
        const char* Host;
        int Port;
    };
    const Case cases[] = {
        {"http=proxy:8080;https=secure:443", "https", "secure", 443},
        {"http=proxy:8080;https=secure:443", "HTTP", "proxy", 8080},
        {"http=proxy:8080 https=secure:443", "https", "secure", 443},
        {"proxy.local", "ftp", "proxy.local", 80},
        {"ftp=f:21;fallback:3128", "https", "fallback", 3128},
        {"http://user:secret@cache.lan:3128/path", "http", "cache.lan", 3128},
        {"https=http://[::1]:8443", "https", "[::1]", 8443},
        {"[fe80::1]", "http", "[fe80::1]", 80},
        {"http=proxy:abc", "http", "proxy", 0},
        {"http=a:1", "https", "", 0},
        {"", "http", "", 0},
    };
    for (const Case& c : cases) {
        QString host = "stale";
        int port = -1;
        ParseProxyList(c.List, c.Scheme, host, port);
        EXPECT_EQ(host, c.Host) << c.List << " / " << c.Scheme;
        EXPECT_EQ(port, c.Port) << c.List << " / " << c.Scheme;
    }

    TEnvOverride https("https_proxy", "http://secure.lan:8443/");
    TEnvOverride all("all_proxy", "other.lan:1080");
    TEnvOverride upper("ALL_PROXY", "");
    QString host;
    int port = 0;
    GetInternetProxy("https", host, port);
    EXPECT_EQ(host, "secure.lan");
    EXPECT_EQ(port, 8443);
    GetInternetProxy("gopher", host, port);
    EXPECT_EQ(host, "other.lan");
    EXPECT_EQ(port, 1080);
}

TEST(SystemInfo, FoldersAndVersion) {
    TEnvOverride config("XDG_CONFIG_HOME", "/srv/cfg");
    TEnvOverride data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), "/srv/cfg");
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), "/srv/data");
    EXPECT_EQ(GetSpecialFolder(CSIDL_PROFILE), QDir::homePath());
    EXPECT_EQ(GetSpecialFolder(999), "");
    EXPECT_GE(GetWindowsVersion(), 5); // never taken for a system too old for per-user folders
}

TEST(SystemInfo, TheTemporaryFolderIsPrivateAndComesBack) {
    const QString dir = GetTempDir();
    ASSERT_TRUE(dir.endsWith('/'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    ::chmod(QFile::encodeName(dir).constData(), 0755);
    EXPECT_EQ(GetTempDir(), dir);
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    QDir(dir).removeRecursively();
    EXPECT_EQ(GetTempDir(), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(SystemShell, DeleteFolderTree) {
    QTemporaryDir root;
    const QString tree = root.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/a/b"));
    QFile(tree + "/a/b/file.txt").open(QIODevice::WriteOnly);
    const QString kept = root.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(kept));
    QFile(kept + "/precious.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(kept, root.filePath("link")));

    EXPECT_FALSE(DeleteFolderTree(""));
    EXPECT_FALSE(DeleteFolderTree(root.filePath("missing")));
    EXPECT_FALSE(DeleteFolderTree(kept + "/precious.txt"));
    EXPECT_TRUE(DeleteFolderTree(tree + "/"));
    EXPECT_FALSE(QFileInfo::exists(tree));
    // A link goes alone; what it points to stays.
    EXPECT_TRUE(DeleteFolderTree(root.filePath("link")));
    EXPECT_FALSE(QFileInfo(root.filePath("link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(kept + "/precious.txt"));
}

TEST(SystemShell, OnlyWebAndMailLinksOpenWithoutAsking) {
    const struct {
        const char* Url;
        bool Direct;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=c", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpensWithoutAsking(QUrl(QString::fromLatin1(c.Url))), c.Direct) << c.Url;
}
