// Requests per second and the 99th percentile of latency of the built-in web server under wrk
// (8 connections), beside the command-line PHP server on the same pages in the same run: a
// hello-world PHP page, and a static 10 KB file. Then static files of 10 KB and 1 MB under ab
// (8 at once), with a new connection per request and with kept connections, each server's
// requests per second and its processor time per request. Then each server's resident memory
// before and after 100,000 more requests for the file without cookies (ab, keep-alive): it should
// stay flat.
// The PHP page is also set beside its floor, php-cgi started directly by 8 parallel loops for
// the same time: every PHP request starts one interpreter, so that is the most any server of
// this kind can do. Goals: the PHP page within 1.2 x the floor, each static file at least as
// fast as php -S serves it, both ways, memory grown by less than 4 MB over the 100,000 requests, no
// failed request. A goal not met is printed; the run fails only when it is broken (a server that
// does not start, wrk that does not run, no request answered). Usage: webserver_bench [seconds per
// run, default 10]
#include "tests/support/benchgoal.h"
#include "webserver/cgirunner.h"
#include "webserver/httpserver.h"
#include "webserver/webserverhandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Measures the built-in web server beside php -S and bare php-cgi starts and turns the figures
// into goals. main writes the test pages, runs the built-in server inside this process under wrk
// and ab, stops it, and puts php -S through the same runs. The load tools are child processes
// awaited in a nested event loop, because the server answers from this very thread and a blocking
// wait would keep it from serving. Results travel as TLoad and TMemory values, which carry either
// figures or the reason for their absence. The tables are printed before any goal is judged.
extern char** environ;

namespace {

// The outcome of one load run. Ran has to be checked before the figures are used; when it is
// false, Why holds the reason.
struct TLoad {
    bool Ran = false;
    double RequestsPerSecond = 0;
    // In milliseconds. It stays at -1 after RunAb and PhpCgiFloor, which measure no percentile,
    // and when wrk's output has no line for it.
    double P99Ms = -1;
    qint64 Requests = 0;
    qint64 Failed = 0; // non-2xx/3xx answers and socket errors
    // The server process's processor time (user and system) per request, in microseconds; -1
    // when not measured.
    double CpuUsPerRequest = -1;
    QString Why;
};

// Processor time (user and system) of process Pid (0: this one) in microseconds; -1 when it
// cannot be read.
double ProcessCpuUs(qint64 Pid) {
    if (Pid == 0) {
        timespec time{};
        if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0)
            return -1;
        // Seconds and nanoseconds both become microseconds: 2 s and 500,000 ns give 2,000,500.
        return double(time.tv_sec) * 1e6 + double(time.tv_nsec) / 1e3;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name (which may hold blanks) in its parentheses: utime and
    // stime are the 14th and 15th of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 12 is read below, which takes at least 13 fields.
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    // The kernel counts this time in clock ticks: at 100 ticks per second, 250 ticks are 2,500,000
    // microseconds. That makes it coarser than the clock used for this process.
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// ab sends requests for Url for Seconds (8 at once, a new connection for each or kept ones)
// while this thread's event loop keeps serving; the processor time of Pid (0: this process, the
// built-in server) is read around it.
TLoad RunAb(const QString& Url, int Seconds, bool KeepAlive, qint64 Pid) {
    TLoad load;
    QProcess ab;
    // Figures and error messages come through one channel, so Why can quote whichever ab wrote.
    ab.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&ab, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started never emits finished, so this signal has to end the loop as
    // well.
    QObject::connect(&ab, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // ab reads its options from left to right and -t sets a request count of its own, so -n has to
    // come after it.
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("8"),
                          QStringLiteral("-t"), QString::number(Seconds),
                          // -t alone stops at 50,000 requests.
                          QStringLiteral("-n"), QStringLiteral("100000000")};
    if (KeepAlive)
        arguments.prepend(QStringLiteral("-k"));
    // Read directly before and after the run, to keep other work of the process out of the
    // difference.
    const double cpuBefore = ProcessCpuUs(Pid);
    ab.start(QStringLiteral("ab"), arguments << Url);
    // If the start has already failed, the signals have been emitted before the loop runs, and
    // nothing would be left to end it.
    if (ab.state() != QProcess::NotRunning)
        loop.exec();
    const double cpuAfter = ProcessCpuUs(Pid);
    const QString out = QString::fromLocal8Bit(ab.readAll());
    if (ab.exitStatus() != QProcess::NormalExit || ab.exitCode() != 0) {
        load.Why = QStringLiteral("ab failed: ") + out.trimmed().right(200);
        return load;
    }
    // ab prints its results as labelled lines, so each figure is found by its label and not by its
    // position.
    const QRegularExpressionMatch rate =
        QRegularExpression(QStringLiteral("Requests per second:\\s*([0-9.]+)")).match(out);
    const QRegularExpressionMatch complete =
        QRegularExpression(QStringLiteral("Complete requests:\\s*(\\d+)")).match(out);
    if (!rate.hasMatch() || !complete.hasMatch()) {
        load.Why = QStringLiteral("ab printed no figures: ") + out.trimmed().right(200);
        return load;
    }
    load.RequestsPerSecond = rate.captured(1).toDouble();
    load.Requests = complete.captured(1).toLongLong();
    // Figures without a single finished request do not count as a run, which keeps them out of the
    // ratios in main.
    load.Ran = load.Requests > 0;
    const QRegularExpressionMatch failed =
        QRegularExpression(QStringLiteral("Failed requests:\\s*(\\d+)")).match(out);
    const QRegularExpressionMatch non2xx =
        QRegularExpression(QStringLiteral("Non-2xx responses:\\s*(\\d+)")).match(out);
    // ab leaves out the line on non-2xx responses when there were none, so a missing line counts
    // as 0.
    load.Failed = (failed.hasMatch() ? failed.captured(1).toLongLong() : 0) +
                  (non2xx.hasMatch() ? non2xx.captured(1).toLongLong() : 0);
    // A failed reading is -1 and is turned away by one of the first two tests. As an example,
    // 3,000,000 us before, 5,000,000 us after and 40,000 requests give 50 us per request.
    if (cpuBefore >= 0 && cpuAfter >= cpuBefore && load.Requests > 0)
        load.CpuUsPerRequest = (cpuAfter - cpuBefore) / double(load.Requests);
    if (!load.Ran)
        load.Why = QStringLiteral("ab completed no request");
    return load;
}

// The static files under ab: 10 KB and 1 MB, each with a new connection per request and with
// kept connections.
struct TStaticRun {
    const char* Name;
    const char* File;
    bool KeepAlive;
};
constexpr TStaticRun StaticRuns[] = {
    {"static 10 KB, new connections", "/static10k.html", false},
    {"static 10 KB, kept connections", "/static10k.html", true},
    {"static 1 MB, new connections", "/static1m.bin", false},
    {"static 1 MB, kept connections", "/static1m.bin", true},
};
// main sizes its result arrays by this count and uses the same index for table and results, so a
// row added above needs no change elsewhere.
constexpr int StaticRunCount = int(std::size(StaticRuns));

// Runs wrk against Url for Seconds while this thread's event loop keeps serving.
TLoad RunWrk(const QString& Url, int Seconds) {
    TLoad load;
    QProcess wrk;
    wrk.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&wrk, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&wrk, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard;
    // Ends the wait for a wrk that hangs; one shot is enough, since the loop runs only once.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The 8 connections are the total over both threads. Without --latency wrk would not print the
    // percentile table from which the 99% line is taken.
    wrk.start(QStringLiteral("wrk"),
              {QStringLiteral("-t2"), QStringLiteral("-c8"), QStringLiteral("--latency"),
               QStringLiteral("-d%1s").arg(Seconds), Url});
    // The run gets 60 seconds on top of its own length, so a 10-second run is given up after 70.
    guard.start((Seconds + 60) * 1000);
    if (wrk.state() != QProcess::NotRunning)
        loop.exec();
    // A process still running here means that the timer ended the loop. It is killed and waited
    // for, so that its load does not reach into the next measurement.
    if (wrk.state() != QProcess::NotRunning) {
        wrk.kill();
        wrk.waitForFinished();
        load.Why = QStringLiteral("wrk did not end");
        return load;
    }
    const QString out = QString::fromLocal8Bit(wrk.readAll());
    if (wrk.exitStatus() != QProcess::NormalExit || wrk.exitCode() != 0) {
        load.Why = QStringLiteral("wrk failed: ") + out.trimmed();
        return load;
    }
    const QRegularExpressionMatch rate =
        QRegularExpression(QStringLiteral("Requests/sec:\\s*([0-9.]+)")).match(out);
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("(\\d+) requests in")).match(out);
    if (!rate.hasMatch() || !total.hasMatch()) {
        load.Why = QStringLiteral("wrk printed no figures: ") + out.trimmed();
        return load;
    }
    // Unlike RunAb, this counts a run without a single request as done; main tests Requests for
    // that itself.
    load.Ran = true;
    load.RequestsPerSecond = rate.captured(1).toDouble();
    load.Requests = total.captured(1).toLongLong();
    // The line break and blanks in front tie the match to the table's own 99% line.
    const QRegularExpressionMatch p99 =
        QRegularExpression(QStringLiteral("\\n\\s*99%\\s+([0-9.]+)(us|ms|s)")).match(out);
    if (p99.hasMatch()) {
        const double value = p99.captured(1).toDouble();
        const QString unit = p99.captured(2);
        // wrk chooses the unit by size, so all three are brought to milliseconds: 850us becomes
        // 0.85 and 1.20s becomes 1200.
        load.P99Ms = unit == QLatin1String("us")  ? value / 1000
                     : unit == QLatin1String("s") ? value * 1000
                                                  : value;
    }
    // wrk prints this line and the one on socket errors only when there is something to report;
    // without them Failed stays 0.
    const QRegularExpressionMatch non2xx =
        QRegularExpression(QStringLiteral("Non-2xx or 3xx responses:\\s*(\\d+)")).match(out);
    if (non2xx.hasMatch())
        load.Failed += non2xx.captured(1).toLongLong();
    const QRegularExpressionMatch socket =
        QRegularExpression(
            QStringLiteral("Socket errors: connect (\\d+), read (\\d+), write (\\d+), "
                           "timeout (\\d+)"))
            .match(out);
    if (socket.hasMatch()) {
        // Captures 1 to 4 are the connect, read, write and timeout counts; capture 0 would be the
        // whole match.
        for (int i = 1; i <= 4; ++i)
            load.Failed += socket.captured(i).toLongLong();
    }
    return load;
}

// php-cgi started for Script by 8 loops at once for Seconds: requests per second.
TLoad PhpCgiFloor(const QString& PhpCgi, const QString& Script, int Seconds) {
    const QByteArray program = QFile::encodeName(PhpCgi);
    const QByteArray scriptVar = "SCRIPT_FILENAME=" + QFile::encodeName(Script);
    // php-cgi takes its request from these CGI variables instead of arguments. REDIRECT_STATUS is
    // there because php-cgi by default refuses to run a script without it.
    std::vector<QByteArray> vars{"REDIRECT_STATUS=200",
                                 "REQUEST_METHOD=GET",
                                 "GATEWAY_INTERFACE=CGI/1.1",
                                 "SERVER_PROTOCOL=HTTP/1.1",
                                 scriptVar,
                                 "PATH=/usr/bin:/bin"};
    // Holds bare pointers into vars, so vars must stay as it is until the loops have been joined.
    // posix_spawn finds the end of the list by the null pointer added last.
    std::vector<char*> envp;
    for (QByteArray& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // Eight threads count at once, hence atomic counters.
    std::atomic<qint64> done{0};
    std::atomic<qint64> failed{0};
    // One deadline for all loops. It is checked before each start, so an interpreter started just
    // in time is still waited for and counted.
    const QDeadlineTimer deadline(qint64(Seconds) * 1000);
    std::vector<std::thread> loops;
    for (int i = 0; i < 8; ++i) {
        loops.emplace_back([&] {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // The interpreter gets an empty input and its page is thrown away, so the floor covers
            // starting PHP and running the script but no transfer of the answer.
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            // The program name is the only argument; the script comes from SCRIPT_FILENAME.
            char* argv[] = {const_cast<char*>(program.constData()), nullptr};
            while (!deadline.hasExpired()) {
                pid_t pid = 0;
                // A start that fails ends this loop, where trying again until the deadline would
                // only pile up failures.
                if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data()) !=
                    0) {
                    ++failed;
                    break;
                }
                int status = 0;
                // Waiting collects the child and holds back the next start, so each loop has one
                // interpreter at a time and there are at most eight in all, as many as wrk has
                // connections.
                waitpid(pid, &status, 0);
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                    ++done;
                else
                    ++failed;
            }
            posix_spawn_file_actions_destroy(&actions);
        });
    }
    for (std::thread& t : loops)
        t.join();
    TLoad load;
    // One successful exit is enough for the floor to count as measured; the rest shows in Failed.
    load.Ran = done > 0;
    load.Requests = done;
    load.Failed = failed;
    load.RequestsPerSecond = double(done) / Seconds;
    if (!load.Ran)
        load.Why = QStringLiteral("php-cgi did not run");
    return load;
}

// Resident memory of process Pid (0: this one) in KB; -1 when it cannot be read.
qint64 ResidentKb(qint64 Pid) {
    QFile status(Pid == 0 ? QStringLiteral("/proc/self/status")
                          : QStringLiteral("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   12345 kB": after the six characters of the label and the
        // blanks, the first word is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resident memory around a fixed number of requests. AfterKb is the sign of success: it is set
// last, so a run that was broken off leaves it at -1.
struct TMemory {
    qint64 BeforeKb = -1;
    qint64 AfterKb = -1;
    qint64 Failed = 0;
    QString Why;
};

// ab sends Requests requests for Url (8 at once, keep-alive, no cookies) while this thread's
// event loop keeps serving; the resident memory of Pid before and after.
TMemory MemoryOver(const QString& Url, qint64 Pid, int Requests) {
    TMemory memory;
    memory.BeforeKb = ResidentKb(Pid);
    QProcess ab;
    ab.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&ab, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&ab, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    ab.start(QStringLiteral("ab"),
             {QStringLiteral("-q"), QStringLiteral("-k"), QStringLiteral("-c"), QStringLiteral("8"),
              QStringLiteral("-n"), QString::number(Requests), Url});
    // Entering the loop after a failed start would mean waiting for a signal that has already gone
    // by.
    if (ab.state() != QProcess::NotRunning)
        loop.exec();
    const QString out = QString::fromLocal8Bit(ab.readAll());
    if (ab.exitStatus() != QProcess::NormalExit || ab.exitCode() != 0) {
        memory.Why = QStringLiteral("ab failed: ") + out.trimmed().right(200);
        return memory;
    }
    const QRegularExpressionMatch failed =
        QRegularExpression(QStringLiteral("Failed requests:\\s*(\\d+)")).match(out);
    const QRegularExpressionMatch non2xx =
        QRegularExpression(QStringLiteral("Non-2xx responses:\\s*(\\d+)")).match(out);
    memory.Failed = (failed.hasMatch() ? failed.captured(1).toLongLong() : 0) +
                    (non2xx.hasMatch() ? non2xx.captured(1).toLongLong() : 0);
    // Read only once ab has ended well, so the difference covers the full number of requests.
    memory.AfterKb = ResidentKb(Pid);
    return memory;
}

// Prints one row of the memory table, or a dash and the reason when there is no second reading.
// The growth is printed with its sign, because memory can also shrink.
void PrintMemory(const char* Name, const TMemory& Memory) {
    if (Memory.AfterKb < 0)
        std::printf("%-34s %12s   (%s)\n", Name, "-", qPrintable(Memory.Why));
    else
        std::printf("%-34s %9lld KB %9lld KB %+9lld KB %8lld\n", Name,
                    static_cast<long long>(Memory.BeforeKb), static_cast<long long>(Memory.AfterKb),
                    static_cast<long long>(Memory.AfterKb - Memory.BeforeKb),
                    static_cast<long long>(Memory.Failed));
}

// Listens on port 0, for which the system picks an unused port, and gives the port up again on
// return, when probe is destroyed. The number is meant to be used straight away.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The command-line PHP server on Root; false when it does not accept connections.
bool StartPhpServer(QProcess& Php, const QString& Root, quint16 Port) {
    // The output is discarded so that the request log of php -S neither mixes with the tables nor
    // piles up in this process.
    Php.setStandardOutputFile(QProcess::nullDevice());
    Php.setStandardErrorFile(QProcess::nullDevice());
    Php.start(QStringLiteral("php"),
              {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(Port), QStringLiteral("-t"),
               Root});
    if (!Php.waitForStarted())
        return false;
    // A started process is not yet a listening one, so the port is tried until it answers. With
    // connections refused at once, 200 rounds of 50 ms come to about 10 seconds; with both waits
    // used up in full it would be 30.
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, Port);
        if (probe.waitForConnected(100))
            return true;
        // Serves as the pause between attempts and notices a php that has already exited, which
        // ends the wait early.
        if (Php.waitForFinished(50))
            return false;
    }
    return false;
}

// Shows processor time per request where PrintRow shows the 99th percentile, since RunAb measures
// the one and not the other.
void PrintAbRow(const char* Name, const TLoad& Load) {
    if (Load.Ran)
        std::printf("%-46s %12.0f %11.1f us %12lld %10lld\n", Name, Load.RequestsPerSecond,
                    Load.CpuUsPerRequest, static_cast<long long>(Load.Requests),
                    static_cast<long long>(Load.Failed));
    else
        std::printf("%-46s %12s   (%s)\n", Name, "-", qPrintable(Load.Why));
}

// Prints one wrk or php-cgi row; a run without a result shows a dash and its reason in place of
// figures.
void PrintRow(const char* Name, const TLoad& Load) {
    if (Load.Ran)
        std::printf("%-34s %12.0f %9.2f ms %12lld %10lld\n", Name, Load.RequestsPerSecond,
                    Load.P99Ms, static_cast<long long>(Load.Requests),
                    static_cast<long long>(Load.Failed));
    else
        std::printf("%-34s %12s   (%s)\n", Name, "-", qPrintable(Load.Why));
}

} // namespace

// The loads run one after another, first on the built-in server, then on php -S, then as bare
// php-cgi starts, so that they do not compete for the processor. The exit code is 0 when php-cgi
// or wrk is missing, 1 when the run is broken early on, and otherwise whatever benchgoal reports.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is no number converts to 0, and max raises that, like a negative value, to 1
    // second.
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    // Line buffering also when the output goes to a file or pipe, so that rows appear while the
    // long run is still going on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const QString phpCgi = QStandardPaths::findExecutable(QStringLiteral("php-cgi"));
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    // A missing tool makes this a skipped run and not a failed one.
    if (phpCgi.isEmpty() || wrk.isEmpty()) {
        std::printf("reference skipped: %s missing\n", phpCgi.isEmpty() ? "php-cgi" : "wrk");
        benchgoal::Skipped("PHP page against the php-cgi floor", "<= 1.2x php-cgi's time",
                           phpCgi.isEmpty() ? "php-cgi is not installed" : "wrk is not installed");
        return 0;
    }
    QProcess modules;
    // The option -m lists the loaded modules. Xdebug slows down every interpreter start, so the
    // heading of the table tells whether it was loaded.
    modules.start(phpCgi, {QStringLiteral("-m")});
    modules.waitForFinished();
    const bool xdebug = modules.readAllStandardOutput().toLower().contains("xdebug");

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::printf("broken run: no temporary folder\n");
        benchgoal::Fail("the built-in server", "none", "no temporary folder");
        return 1;
    }
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    {
        // The files live in a block of their own: its end closes them, and so writes them out
        // completely, before any server reads them.
        QFile hello(root + QStringLiteral("/hello.php"));
        QFile page(root + QStringLiteral("/static10k.html"));
        QFile large(root + QStringLiteral("/static1m.bin"));
        if (!hello.open(QIODevice::WriteOnly) || !page.open(QIODevice::WriteOnly) ||
            !large.open(QIODevice::WriteOnly)) {
            std::printf("broken run: the pages could not be written\n");
            benchgoal::Fail("the built-in server", "none", "the pages could not be written");
            return 1;
        }
        hello.write("<?php\necho \"Hello, world\\n\";\n");
        QByteArray text = "<!DOCTYPE html>\n<html><body><pre>\n";
        // Whole lines are added until the text reaches 10,220 bytes, and truncate cuts off the
        // overshoot before the closing tags are added.
        while (text.size() < 10 * 1024 - 20)
            text += "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz\n";
        text.truncate(10 * 1024 - 20);
        text += "\n</pre></body></html>\n";
        page.write(text);
        // The memory may start out uninitialized because the loop below sets each byte. The
        // pattern depends only on the position, so every run serves the same content.
        QByteArray bytes(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        large.write(bytes);
    }

    // Runner, handler and server refer to each other by plain pointers and a captured reference.
    // Declared in this order, the server is destroyed first, then the handler its callback uses,
    // and the runner last.
    TidCGIRunner runner;
    runner.TimeOut = 60000;
    TWebServerHandler handler;
    handler.WebRootFolder = root;
    handler.PhpPath = phpCgi;
    handler.CGIRunner = &runner;
    THttpServer server;
    // The handler works on the server's own session table, whose count is printed after the runs.
    handler.Sessions = &server.Sessions();
    server.OnRequest = [&handler](const std::shared_ptr<THttpExchange>& Exchange) {
        handler.Answer(Exchange);
    };
    // The 0 leaves the port open, so the address below is put together from Port() once the server
    // has started.
    if (!server.Start(0)) {
        std::printf("broken run: the server did not start: %s\n", qPrintable(server.ErrorText()));
        benchgoal::Fail("the built-in server", "none",
                        "the server did not start: " + server.ErrorText().toStdString());
        return 1;
    }
    const QString ours = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());

    std::printf("wrk -t2 -c8 -d%ds; php-cgi %s; php-xdebug %s\n", seconds, qPrintable(phpCgi),
                xdebug ? "LOADED (it slows every PHP start)" : "not loaded");
    std::printf("%-34s %12s %12s %12s %10s\n", "run", "requests/s", "p99", "requests", "failed");
    const TLoad ourPhp = RunWrk(ours + QStringLiteral("/hello.php"), seconds);
    PrintRow("built-in server, hello.php", ourPhp);
    const TLoad ourStatic = RunWrk(ours + QStringLiteral("/static10k.html"), seconds);
    PrintRow("built-in server, static 10 KB", ourStatic);
    const bool haveAb = !QStandardPaths::findExecutable(QStringLiteral("ab")).isEmpty();
    TLoad ourAb[StaticRunCount];
    TLoad refAb[StaticRunCount];
    for (int i = 0; i < StaticRunCount; ++i) {
        // Set in advance so that a row without ab explains itself; a run replaces the whole value,
        // this text included.
        ourAb[i].Why = refAb[i].Why = QStringLiteral("ab missing");
        if (haveAb)
            ourAb[i] = RunAb(ours + QLatin1String(StaticRuns[i].File), seconds,
                             StaticRuns[i].KeepAlive, 0);
    }
    // The memory run comes after the timed ones. The server has answered many requests by then, so
    // what it sets up once and keeps is already in the first reading.
    constexpr int MemoryRequests = 100000;
    TMemory ourMemory;
    ourMemory.Why = QStringLiteral("ab missing");
    if (haveAb)
        ourMemory = MemoryOver(ours + QStringLiteral("/static10k.html"), 0, MemoryRequests);
    // Counted before Stop, so that stopping the server cannot change the figure.
    const int sessionsLeft = server.Sessions().Count();
    server.Stop();
    runner.Stop();

    QProcess php;
    const quint16 phpPort = FreePort();
    TLoad refPhp, refStatic;
    TMemory refMemory;
    // The reason is chosen before the start is tried, and a successful memory run replaces it.
    refMemory.Why = haveAb ? QStringLiteral("php -S did not start") : QStringLiteral("ab missing");
    if (StartPhpServer(php, root, phpPort)) {
        const QString reference = QStringLiteral("http://127.0.0.1:%1").arg(phpPort);
        refPhp = RunWrk(reference + QStringLiteral("/hello.php"), seconds);
        refStatic = RunWrk(reference + QStringLiteral("/static10k.html"), seconds);
        // Without ab the condition fails at once and the rows keep their preset reason. php -S is
        // a separate process, so its id is passed where the built-in server's runs passed 0.
        for (int i = 0; haveAb && i < StaticRunCount; ++i)
            refAb[i] = RunAb(reference + QLatin1String(StaticRuns[i].File), seconds,
                             StaticRuns[i].KeepAlive, php.processId());
        if (haveAb)
            refMemory = MemoryOver(reference + QStringLiteral("/static10k.html"), php.processId(),
                                   MemoryRequests);
        // Ended and waited for here, so that php -S takes no processor time from the php-cgi loops
        // that follow.
        php.kill();
        php.waitForFinished();
    } else {
        refPhp.Why = refStatic.Why = QStringLiteral("php -S did not start");
        for (TLoad& load : refAb)
            load.Why = refPhp.Why;
    }
    PrintRow("php -S, hello.php", refPhp);
    PrintRow("php -S, static 10 KB", refStatic);
    // Uses the same script as the two hello.php runs and the same number at once, which is what
    // makes the rates comparable.
    const TLoad floor = PhpCgiFloor(phpCgi, root + QStringLiteral("/hello.php"), seconds);
    PrintRow("php-cgi started directly (8 loops)", floor);
    std::printf("\n%-46s %12s %14s %12s %10s\n", "ab -c8 for the same time", "requests/s",
                "CPU/request", "requests", "failed");
    for (int i = 0; i < StaticRunCount; ++i) {
        const std::string name = StaticRuns[i].Name;
        PrintAbRow(("built-in server, " + name).c_str(), ourAb[i]);
        PrintAbRow(("php -S, " + name).c_str(), refAb[i]);
    }
    std::printf("\n%-34s %12s %12s %12s %8s\n", "100,000 static requests (ab -k -c8)", "RSS before",
                "RSS after", "grown", "failed");
    PrintMemory("built-in server", ourMemory);
    PrintMemory("php -S", refMemory);
    std::printf("sessions left in the built-in server's table: %d\n", sessionsLeft);
    if (refPhp.Ran && refPhp.Failed > 0)
        std::printf("(php -S closes the connection after each PHP page; wrk counts every close "
                    "as a read error)\n");

    // Also guards the goals below, where the built-in server's PHP rate is a divisor. The tables
    // are out by now, so the figures that led here can be read.
    if (!ourPhp.Ran || !ourStatic.Ran || ourPhp.Requests == 0 || ourStatic.Requests == 0) {
        std::printf("broken run: the built-in server answered nothing\n");
        benchgoal::Fail("the built-in server", "none", "the built-in server answered nothing");
        return 1;
    }
    std::printf("\ngoals:\n");
    if (floor.Ran) {
        // Time per request is the inverse of the rate when both sides run 8 at once, so the
        // floor's rate goes on top. A floor of 550 against 500 requests per second gives 1.10 and
        // meets the goal; 650 against 500 gives 1.30 and does not.
        const double ratio = floor.RequestsPerSecond / ourPhp.RequestsPerSecond;
        std::printf("  PHP within 1.2 x the php-cgi floor: %.2f x  %s\n", ratio,
                    ratio <= 1.2 ? "met" : "NOT MET");
        benchgoal::Goal("PHP page against the php-cgi floor",
                        benchgoal::Format("%.0f requests/s", ourPhp.RequestsPerSecond) +
                            benchgoal::Format(" (%.2fx the floor's time)", ratio),
                        "<= 1.2x php-cgi's time",
                        benchgoal::Format("php-cgi %.0f requests/s", floor.RequestsPerSecond),
                        ratio <= 1.2);
    } else {
        // php-cgi is installed (looked for above): a floor that did not run is a broken run.
        std::printf("the php-cgi floor failed: %s\n", qPrintable(floor.Why));
        benchgoal::Fail("PHP page against the php-cgi floor", "<= 1.2x php-cgi's time",
                        "the php-cgi floor did not run: " + floor.Why.toStdString());
    }
    if (refStatic.Ran) {
        // The other way round from the PHP goal, since a higher figure is better here: 12,000
        // against 10,000 requests per second gives 1.20. The percentiles are printed beside it but
        // do not decide.
        const double ratio = ourStatic.RequestsPerSecond / refStatic.RequestsPerSecond;
        std::printf("  static >= 1 x php -S: %.2f x (p99 %.2f ms beside %.2f ms)  %s\n", ratio,
                    ourStatic.P99Ms, refStatic.P99Ms, ratio >= 1.0 ? "met" : "NOT MET");
        benchgoal::Goal("static 10 KB file against php -S",
                        benchgoal::Format("%.0f requests/s", ourStatic.RequestsPerSecond) +
                            benchgoal::Format(" (%.2fx php -S)", ratio),
                        ">= 1x php -S",
                        benchgoal::Format("php -S %.0f requests/s", refStatic.RequestsPerSecond),
                        ratio >= 1.0);
    } else {
        benchgoal::Fail("static 10 KB file against php -S", ">= 1x php -S",
                        "php -S did not serve: " + refStatic.Why.toStdString());
    }
    // Each row ends in one of four ways, tested in this order: skipped without ab, failed because
    // the built-in server's run gave nothing, failed because php -S gave nothing, or a comparison
    // of two good runs.
    for (int i = 0; i < StaticRunCount; ++i) {
        const TLoad& our = ourAb[i];
        const TLoad& ref = refAb[i];
        const std::string row = std::string(StaticRuns[i].Name) + " against php -S (ab)";
        if (!haveAb) {
            benchgoal::Skipped(row, ">= 1x php -S", "ab is not installed");
        } else if (!our.Ran) {
            benchgoal::Fail(row, ">= 1x php -S", our.Why.toStdString());
        } else if (!ref.Ran) {
            benchgoal::Fail(row, ">= 1x php -S", "php -S did not serve: " + ref.Why.toStdString());
        } else {
            const double ratio = our.RequestsPerSecond / ref.RequestsPerSecond;
            // Stays at -1 when either side has no usable reading, which also rules out a division
            // by zero. The goal is decided by the rates alone.
            const double cpu = ref.CpuUsPerRequest > 0 && our.CpuUsPerRequest >= 0
                                   ? our.CpuUsPerRequest / ref.CpuUsPerRequest
                                   : -1;
            std::printf("  %s >= 1 x php -S: %.2f x (CPU per request %.2f x)  %s\n",
                        StaticRuns[i].Name, ratio, cpu, ratio >= 1.0 ? "met" : "NOT MET");
            benchgoal::Goal(
                row,
                benchgoal::Format("%.0f requests/s", our.RequestsPerSecond) +
                    benchgoal::Format(" (%.2fx php -S", ratio) +
                    benchgoal::Format("; %.1f us CPU per request", our.CpuUsPerRequest) +
                    benchgoal::Format(", %.2fx php -S's)", cpu),
                ">= 1x php -S",
                benchgoal::Format("php -S %.0f requests/s", ref.RequestsPerSecond) +
                    benchgoal::Format(", %.1f us CPU per request", ref.CpuUsPerRequest),
                ratio >= 1.0);
        }
    }
    // The limit of 4 MB is 4096 KB, the unit of both readings: growing from 52,000 to 53,500 KB is
    // 1,500 and meets it, and so does shrinking. The growth of php -S is passed along for
    // comparison only.
    if (ourMemory.AfterKb >= 0) {
        const qint64 grown = ourMemory.AfterKb - ourMemory.BeforeKb;
        std::printf("  memory flat over 100,000 requests (< 4 MB grown): %+lld KB  %s\n",
                    static_cast<long long>(grown), grown < 4096 ? "met" : "NOT MET");
        benchgoal::Goal("memory grown over 100,000 static requests",
                        benchgoal::Format("%+.0f KB", double(grown)), "< 4096 KB",
                        refMemory.AfterKb >= 0
                            ? benchgoal::Format("php -S %+.0f KB",
                                                double(refMemory.AfterKb - refMemory.BeforeKb))
                            : std::string("none"),
                        grown < 4096);
    } else if (!haveAb) {
        benchgoal::Skipped("memory grown over 100,000 static requests", "< 4096 KB",
                           "ab is not installed");
    } else {
        benchgoal::Fail("memory grown over 100,000 static requests", "< 4096 KB",
                        ourMemory.Why.toStdString());
    }
    // Adds up the built-in server's runs only. Failures of php -S appear in the tables but are not
    // judged, as wrk counts its closed connections as errors. A run that did not take place adds
    // 0.
    qint64 failed = ourPhp.Failed + ourStatic.Failed + ourMemory.Failed;
    for (const TLoad& load : ourAb)
        failed += load.Failed;
    std::printf("  no failed request: %lld  %s\n", static_cast<long long>(failed),
                failed == 0 ? "met" : "NOT MET");
    benchgoal::Goal("failed requests", std::to_string(failed), "0", "none", failed == 0);
    if (!refPhp.Ran)
        std::printf("php -S did not run: %s\n", qPrintable(refPhp.Why));
    return benchgoal::ExitCode();
}
