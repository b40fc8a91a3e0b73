// Figures of the remote worker against real servers on loopback, each beside the curl program
// doing the same work in the same run:
// - a folder of 10,000 files listed into the worker's file list, over FTP (vsftpd) and SFTP
//   (sshd), beside `curl` listing it;
// - 200 MB of random bytes down and up over FTP, FTPS and SFTP, beside `curl` (goal: the
//   worker's time at most 1.2 times curl's over SFTP, 1.25 times - 80 % of its rate - over FTP
//   and FTPS; the counter "of_curl" is the worker's rate over curl's);
// - a tree of 2,000 files of 1 to 20 KB of random bytes up (safe overwrite: a temporary name and
//   a rename per file) and down over FTP, beside `lftp` mirroring the same tree (goal: at most
//   twice lftp's time);
// - 100 folder changes, each with its listing (goal: under 3 s in all);
// - 1,000 small files uploaded over existing ones with "Overwrite All", printing the LIST
//   commands the server received (goal: one per folder).
// curl's and lftp's figures include their own connect and login; the worker's session is
// already open. Random bytes, because a pattern flatters a compressing link.
#include "remote/tests/support/testservers.h"
#include "remote/tests/support/workerprobe.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

using namespace testservers;

namespace {

// 209,715,200 bytes. The LL keeps the product in 64 bits.
constexpr qint64 BigSize = 200LL * 1024 * 1024;
constexpr int ManyFiles = 10000;
constexpr int SmallFiles = 1000;
// The folder transfer: TreeFiles files of 1 to 20 KB in TreeFolders folders two levels deep.
constexpr int TreeFiles = 2000;
// 50 files to a folder. It is a multiple of the 4 lib folders in TreeNames, which puts each part
// folder under exactly one lib.
constexpr int TreeFolders = 40;
// A slow worker is measured to the end rather than cut off.
constexpr int TreeBound = 900000;

// All that the rows share: the served folder, three servers on it and a local folder. Members are
// destroyed from the last to the first, so the servers go before the folder they serve. An empty
// Reason means that everything started.
struct TBenchServers {
    QString Reason;
    // The reason is a program missing from the machine (the rows are skipped), not a set-up of
    // ours that failed (the rows fail).
    bool Absent = false;
    // Made only once the needed programs are found, so it is null when Absent is true. Code that
    // uses it has to ask Skipped first.
    std::unique_ptr<TServerFolder> Folder;
    TVsftpd Plain, Explicit;
    TSshd Sshd;
    std::unique_ptr<QTemporaryDir> Local;
};

// Takes 8 bytes from the generator at a time and cuts the last word to what is left: for 1,030
// bytes the final copy is 6. The generator is passed by reference, so the next call continues the
// sequence and does not repeat it.
QByteArray RandomBytes(std::mt19937_64& Random, qsizetype Size) {
    QByteArray bytes(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; i += 8) {
        const quint64 word = Random();
        std::memcpy(bytes.data() + i, &word, size_t(std::min<qsizetype>(8, Size - i)));
    }
    return bytes;
}

// Writes 200 blocks of 1 MB, so the file is never held in memory as a whole. The same seed gives
// the same file in every run. False when a block could not be written in full.
bool WriteBig(const QString& Path, quint64 Seed) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::mt19937_64 random(Seed);
    for (qint64 done = 0; done < BigSize; done += 1024 * 1024)
        if (file.write(RandomBytes(random, 1024 * 1024)) != 1024 * 1024)
            return false;
    return true;
}

// The relative names of the tree, "site-N/lib/partM/file-K.php" style, the same in every call.
QStringList TreeNames() {
    // File 1234 is lib2/part34/file-1234.php, from 1234 % 4 = 2 and 1234 % 40 = 34. The names come
    // out in a fixed order, which WriteTree relies on to give each file the same bytes in each
    // call.
    QStringList names;
    for (int i = 0; i < TreeFiles; ++i)
        names << QStringLiteral("lib%1/part%2/file-%3.php")
                     .arg(i % 4)
                     .arg(i % TreeFolders, 2, 10, QLatin1Char('0'))
                     .arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

// Writes the tree of random files of 1 to 20 KB below Root through Write (as the server's user
// or as we are); false when one could not be written.
bool WriteTree(const std::function<bool(const QString&, const QByteArray&)>& Write) {
    // The fixed seed makes each call write the same tree, so the server's copy and the local one
    // are equal and both directions move the same bytes.
    std::mt19937_64 random(2000);
    // Both ends are included. The mean is 10,752 bytes, so the whole tree is about 21 MB.
    std::uniform_int_distribution<int> size(1024, 20 * 1024);
    for (const QString& name : TreeNames())
        if (!Write(name, RandomBytes(random, size(random))))
            return false;
    return true;
}

// Kept apart from Servers() so that the clean-up at exit can empty the slot without starting the
// servers when they are not there.
std::unique_ptr<TBenchServers>& ServersSlot() {
    static std::unique_ptr<TBenchServers> slot;
    return slot;
}

// Sets everything up on the first call, which Skipped makes before a row starts timing. A failure
// is kept in Reason and not tried again; the object is returned either way.
TBenchServers& Servers() {
    std::unique_ptr<TBenchServers>& slot = ServersSlot();
    if (slot)
        return *slot;
    // Stopped when the application object goes, while Qt still runs (at exit without one).
    qAddPostRoutine([] { ServersSlot().reset(); });
    // The slot stays empty until this lambda returns, so nothing in here may call Servers() or a
    // helper that does, such as ConnectionTo: the set-up would start over inside itself.
    slot = [] {
        auto s = std::make_unique<TBenchServers>();
        // lftp is not in this list; only the tree row needs it and asks for it there, so the other
        // rows run without it.
        s->Reason = SkipReason({QStringLiteral("vsftpd"), QStringLiteral("sshd"),
                                QStringLiteral("curl"), QStringLiteral("openssl")});
        if (!s->Reason.isEmpty()) {
            s->Absent = true;
            return s;
        }
        s->Folder = std::make_unique<TServerFolder>();
        s->Local = std::make_unique<QTemporaryDir>();
        TServerFolder& f = *s->Folder;
        for (int i = 0; i < ManyFiles; ++i)
            f.WriteServed(QStringLiteral("many/file-%1.php").arg(i, 5, 10, QLatin1Char('0')),
                          QByteArray::number(i));
        // The text matters: BM_OverwriteAllThousandFiles sends "new" over these and counts the
        // files that changed.
        for (int i = 0; i < SmallFiles; ++i)
            f.WriteServed(QStringLiteral("small/s-%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                          "old\n");
        // Ten folders with one file each, which BM_HundredChangeDirs walks in turn.
        for (int i = 0; i < 10; ++i)
            f.WriteServed(QStringLiteral("walk/d%1/x.txt").arg(i), "x\n");
        const QString localTree = s->Local->filePath(QStringLiteral("tree"));
        // The local tree is written only when the server's copy succeeded. The result is looked at
        // below, together with the two big files.
        const bool trees = WriteTree([&f](const QString& Name, const QByteArray& Bytes) {
                               return f.WriteServed(QStringLiteral("tree/") + Name, Bytes);
                           }) &&
                           WriteTree([&localTree](const QString& Name, const QByteArray& Bytes) {
                               const QString path = localTree + QLatin1Char('/') + Name;
                               QFile file(path);
                               return QDir().mkpath(QFileInfo(path).path()) &&
                                      file.open(QIODevice::WriteOnly) &&
                                      file.write(Bytes) == Bytes.size();
                           });
        // The first step that fails gives the reason, and the ones after it are not tried. So a
        // later server is started only when those before it run.
        if (!WriteBig(f.ServedPath(QStringLiteral("big.bin")), 1) ||
            !WriteBig(s->Local->filePath(QStringLiteral("big-up.bin")), 2) || !trees)
            s->Reason = QStringLiteral("no room for two files of 200 MB and the trees");
        else if (!s->Plain.Start(f))
            s->Reason = QStringLiteral("vsftpd: ") + s->Plain.Error();
        else if (!s->Explicit.Start(f, TFtpTls::Explicit))
            s->Reason = QStringLiteral("vsftpd TLS: ") + s->Explicit.Error();
        else if (!s->Sshd.Start(f))
            s->Reason = QStringLiteral("sshd: ") + s->Sshd.Error();
        return s;
    }();
    return *slot;
}

// The reason a figure cannot be taken: skipped when a program is absent, a failure otherwise.
bool Skipped(benchmark::State& State) {
    // Asking here is also what starts the servers, so each row calls this first and returns at
    // once on true.
    if (Servers().Reason.isEmpty())
        return false;
    const std::string why =
        (Servers().Absent ? "reference skipped: " : "the servers did not start: ") +
        Servers().Reason.toStdString();
    std::printf("%s\n", why.c_str());
    State.SkipWithError(why.c_str());
    return true;
}

// The login data for the server that speaks Type, the same for the worker and for curl. Call it
// only after Skipped has returned false, as it reads the running servers' ports.
TFtpConnectionData ConnectionTo(TFtpServerType Type) {
    TBenchServers& s = Servers();
    TFtpConnectionData data;
    data.Server = QStringLiteral("127.0.0.1");
    data.Username = QString::fromLatin1(TestUser);
    data.Password = QString::fromLatin1(TestPassword);
    data.ServerType = Type;
    // SFTP and explicit FTPS have servers of their own; any other type gets the port of the plain
    // one.
    data.Port = Type == fstSFTP           ? s.Sshd.Port()
                : Type == fstFTPSExplicit ? s.Explicit.Port()
                                          : s.Plain.Port();
    // Only the TLS connection has a certificate, so only there is its fingerprint filled in.
    if (Type == fstFTPSExplicit)
        data.CertSha256 = s.Folder->CertSha256(1);
    return data;
}

// The curl command line that does the same as the worker: its URL and options.
QStringList CurlArgs(TFtpServerType Type, const QString& Relative) {
    TBenchServers& s = Servers();
    const TFtpConnectionData data = ConnectionTo(Type);
    QStringList args = {QStringLiteral("-sS"), QStringLiteral("--user"),
                        data.Username + QLatin1Char(':') + data.Password};
    // curl takes the path of an sftp URL from the root of the file system, so the served folder is
    // put in front. The path of an ftp URL starts in the login folder, where the relative name is
    // enough.
    if (Type == fstSFTP) {
        args << QStringLiteral("--hostpubsha256") << s.Folder->HostKeySha256Base64(1)
             << QStringLiteral("sftp://127.0.0.1:%1%2/%3")
                    .arg(data.Port)
                    .arg(s.Folder->Served(), Relative);
    } else {
        // With these options curl gives up when the server offers no TLS and checks the
        // certificate against the test folder's own, so it cannot fall back to plain FTP and win
        // time that way.
        if (Type == fstFTPSExplicit)
            args << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert")
                 << s.Folder->CertFile(1);
        args << QStringLiteral("ftp://127.0.0.1:%1/%2").arg(data.Port).arg(Relative);
    }
    return args;
}

// curl's seconds; -1 with its output in Failure when it failed.
double CurlSeconds(const QStringList& Args, std::string* Failure) {
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // HOME is the test folder's client home, so curl looks for its settings file there and not in
    // the user's home.
    const int rc = RunProgram(QStringLiteral("curl"), Args, &out,
                              {QStringLiteral("HOME=") + Servers().Folder->ClientHome()});
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Failure is written only in this case and cut to 300 characters. Callers have to test for a
    // negative result before adding it to a sum.
    if (rc != 0)
        *Failure = "curl failed (exit " + std::to_string(rc) +
                   "): " + out.trimmed().left(300).toStdString();
    return rc == 0 ? seconds : -1;
}

// A connected worker, or null after the row has been marked as failed, in which case the caller
// just returns. Connecting happens before the timed loop, so the worker's figures hold no login.
std::unique_ptr<TWorkerProbe> Connected(benchmark::State& State, TFtpServerType Type,
                                        bool Compression = false) {
    auto worker =
        std::make_unique<TWorkerProbe>(Servers().Folder->File(QStringLiteral("bench_known_hosts")));
    TFtpConnectionData data = ConnectionTo(Type);
    data.Compression = Compression;
    if (!worker->Connect(data)) {
        State.SkipWithError(("the worker did not connect: " +
                             worker->Errors.join(QStringLiteral(" | ")).toStdString())
                                .c_str());
        return nullptr;
    }
    return worker;
}

// ---- 10,000 files listed

void BM_ListTenThousand(benchmark::State& State) {
    if (Skipped(State))
        return;
    const auto type = TFtpServerType(State.range(0));
    auto worker = Connected(State, type);
    if (!worker)
        return;
    // The folder change lists nothing (auto-list off): each pass is one listing into FileList.
    worker->T.SetAutoList(false);
    // The listing in the loop takes no path and works on the current folder, so the change has to
    // come first.
    worker->Run([&] { worker->T.ChangeDir(Servers().Folder->ServedPath(QStringLiteral("many"))); });
    double ours = 0, curl = 0;
    for (auto _ : State) {
        worker->Run([&] { worker->T.List(); });
        // LastMs belongs to the latest Run, so it is read before another one starts.
        const double seconds = worker->LastMs / 1000;
        State.SetIterationTime(seconds);
        ours += seconds;
        std::string failure;
        // The slash at the end makes curl list the folder instead of fetching a file of that name.
        const double reference = CurlSeconds(CurlArgs(type, QStringLiteral("many/")), &failure);
        if (reference < 0) {
            State.SkipWithError(failure.c_str());
            return;
        }
        curl += reference;
    }
    // A listing cut short would look fast, so the count has to be exactly 10,000. It is the last
    // pass that is checked.
    if (worker->T.FileList().size() != ManyFiles) {
        State.SkipWithError("the worker's listing is not the whole folder");
        return;
    }
    const double n = double(State.iterations());
    State.counters["items"] = double(worker->T.FileList().size());
    State.counters["curl_ms"] = curl * 1000 / n;
    State.counters["ours_ms"] = ours * 1000 / n;
    benchgoal::Figure(std::string("10,000 files listed over ") + (type == fstSFTP ? "SFTP" : "FTP"),
                      benchgoal::Format("%.0f ms", ours * 1000 / n),
                      benchgoal::Format("curl %.0f ms", curl * 1000 / n));
}
BENCHMARK(BM_ListTenThousand)
    ->ArgName("type")
    ->Arg(fstFTP)
    ->Arg(fstSFTP)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- 200 MB down and up

void BM_Transfer200MB(benchmark::State& State) {
    // One transfer of the big file by the worker, then the same one by curl. The row's arguments
    // are the server type, the direction and whether SSH compression is on.
    if (Skipped(State))
        return;
    const auto type = TFtpServerType(State.range(0));
    const bool upload = State.range(1) == 1;
    // The site option: SFTP with the SSH connection compressed.
    const bool compression = State.range(2) == 1;
    auto worker = Connected(State, type, compression);
    if (!worker)
        return;
    TBenchServers& s = Servers();
    // For an upload this is the file prepared in Servers(); for a download it is the place the
    // worker writes to and does not exist yet.
    const QString local =
        s.Local->filePath(upload ? QStringLiteral("big-up.bin") : QStringLiteral("big-down.bin"));
    // Answers the first overwrite question for all files, as nobody is there to be asked.
    worker->Overwrite = [](const QString&, TFtpOverwriteAction& Action, bool& ForAll) {
        Action = foaOverwrite;
        ForAll = true;
    };
    double ours = 0, curl = 0;
    for (auto _ : State) {
        // Removes only what an earlier row left at the places of arrival. Otherwise a transfer
        // that did nothing could pass the size check on an old file. The two source files have
        // other paths and stay.
        QFile::remove(s.Local->filePath(QStringLiteral("big-down.bin")));
        QFile::remove(s.Folder->ServedPath(QStringLiteral("big-up.bin")));
        if (upload)
            worker->Run([&] { worker->T.PutFile(local, QStringLiteral("big-up.bin"), false); });
        else
            worker->Run([&] { worker->T.GetFile(local, QStringLiteral("big.bin")); });
        const double seconds = worker->LastMs / 1000;
        State.SetIterationTime(seconds);
        ours += seconds;
        // On an upload the server's folder is looked at directly. Only the size is compared, not
        // the content.
        const QString arrived = upload ? s.Folder->ServedPath(QStringLiteral("big-up.bin")) : local;
        if (QFileInfo(arrived).size() != BigSize) {
            // A file that was not received may leave no error text, so that case gets words of its
            // own.
            const QString why = worker->Errors.isEmpty() && worker->FilesNotReceived > 0
                                    ? QStringLiteral("the file was not received")
                                    : worker->Errors.join(QStringLiteral(" | "));
            State.SkipWithError(("the worker's transfer did not complete: " +
                                 QString::number(QFileInfo(arrived).size()).toStdString() +
                                 " bytes arrived; " + why.toStdString())
                                    .c_str());
            return;
        }
        // curl uploads under a name of its own, so it does not write over the file the worker has
        // just sent.
        QStringList args =
            CurlArgs(type, upload ? QStringLiteral("big-curl.bin") : QStringLiteral("big.bin"));
        if (upload)
            args << QStringLiteral("-T") << local;
        else
            args << QStringLiteral("-o") << s.Local->filePath(QStringLiteral("big-curl.bin"));
        std::string failure;
        const double reference = CurlSeconds(args, &failure);
        if (reference < 0) {
            State.SkipWithError(failure.c_str());
            return;
        }
        curl += reference;
    }
    const double n = double(State.iterations());
    // Bytes per second in millions, not in units of 1,048,576: 209,715,200 bytes in 2 s give 104.9
    // MB/s.
    const double oursRate = double(BigSize) / (ours / n) / 1e6;
    const double curlRate = double(BigSize) / (curl / n) / 1e6;
    State.SetBytesProcessed(qint64(BigSize) * State.iterations());
    State.counters["ours_MBps"] = oursRate;
    State.counters["curl_MBps"] = curlRate;
    // A ratio of rates, where more is better. The ratio further down is one of times, where less
    // is better: 0.8 here is 1.25 there.
    State.counters["of_curl"] = curl > 0 ? oursRate / curlRate : 0;
    // Indexed by the type's numeric value, so the order has to be that of TFtpServerType.
    const char* names[] = {"FTP", "SFTP", "FTPS implicit", "FTPS explicit"};
    // The limit on the worker's time divided by curl's: over SFTP 3.0 s against 2.5 s is 1.2 and
    // still met.
    const double goal = type == fstSFTP ? 1.2 : 1.25;
    const double ratio = ours / curl;
    const std::string verdict = compression ? std::string("(the site option; no goal)")
                                            : "(goal at most " +
                                                  QString::number(goal, 'f', 2).toStdString() +
                                                  ") " + (ratio <= goal ? "met" : "MISSED");
    std::printf("200 MB of random bytes %s over %s%s: ours %.2f s (%.1f MB/s), curl %.2f s "
                "(%.1f MB/s): %.2f times curl's time %s\n",
                upload ? "up" : "down", names[type], compression ? " compressed" : "", ours / n,
                oursRate, curl / n, curlRate, ratio, verdict.c_str());
    const std::string row = std::string("200 MB ") + (upload ? "up" : "down") + " over " +
                            names[type] + (compression ? " compressed" : "");
    const std::string figure =
        benchgoal::Format("%.2fx curl's time", ratio) + benchgoal::Format(" (%.0f MB/s)", oursRate);
    const std::string anchor =
        benchgoal::Format("curl %.2f s", curl / n) + benchgoal::Format(" (%.0f MB/s)", curlRate);
    // curl is not told to compress, so the compressed rows have no like for like reference and are
    // reported as a figure without a goal.
    if (compression)
        benchgoal::Figure(row, figure, anchor);
    else
        benchgoal::Goal(row, figure, benchgoal::Format("<= %.2fx curl", goal), anchor,
                        ratio <= goal);
}
// Three types times two directions make six rows without compression; the two added below are SFTP
// down and up with it.
BENCHMARK(BM_Transfer200MB)
    ->ArgNames({"type", "up", "zlib"})
    ->ArgsProduct({{fstFTP, fstFTPSExplicit, fstSFTP}, {0, 1}, {0}})
    ->Args({fstSFTP, 0, 1})
    ->Args({fstSFTP, 1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- 2,000 small files up and down, beside lftp

// lftp mirroring Local and Remote, a folder of the login folder (up with -R), with the same
// login; its seconds, -1 when it failed.
double LftpSeconds(bool Upload, const QString& Remote, const QString& Local) {
    TBenchServers& s = Servers();
    // lftp's mirror takes the source first: with -R that is the local folder, without it the
    // remote one.
    const QString mirror = Upload ? QStringLiteral("mirror -R %1 %2").arg(Local, Remote)
                                  : QStringLiteral("mirror %1 %2").arg(Remote, Local);
    // TLS is switched off so that lftp uses plain FTP as the worker does, and the closing quit
    // ends the program once the mirror is done.
    const QStringList args = {
        QStringLiteral("-u"),
        QString::fromLatin1(TestUser) + QLatin1Char(',') + QString::fromLatin1(TestPassword),
        QStringLiteral("-p"),
        QString::number(s.Plain.Port()),
        QStringLiteral("-e"),
        QStringLiteral("set ftp:passive-mode on; set ftp:ssl-allow no; %1; quit").arg(mirror),
        QStringLiteral("127.0.0.1")};
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    const int rc = RunProgram(QStringLiteral("lftp"), args, &out,
                              {QStringLiteral("HOME=") + s.Folder->ClientHome()});
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (rc != 0)
        std::printf("lftp failed: %s\n", out.constData());
    return rc == 0 ? seconds : -1;
}

// Files below Dir whose bytes equal those of the same name below Expected.
int SameFiles(const QString& Dir, const QString& Expected) {
    // A file that is missing or cannot be opened on either side counts as different, so a result
    // of 2,000 means that the whole tree is there, byte for byte.
    int same = 0;
    for (const QString& name : TreeNames()) {
        QFile a(Dir + QLatin1Char('/') + name), b(Expected + QLatin1Char('/') + name);
        if (a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
            a.readAll() == b.readAll())
            ++same;
    }
    return same;
}

void BM_TreeFtpVsLftp(benchmark::State& State) {
    if (Skipped(State))
        return;
    // Asked before the worker connects, so a machine without lftp loses this row only.
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        State.SkipWithError("reference skipped: lftp is not installed");
        return;
    }
    const bool upload = State.range(0) == 1;
    auto worker = Connected(State, fstFTP);
    if (!worker)
        return;
    TBenchServers& s = Servers();
    const QString served = s.Folder->Served();
    worker->T.SetAutoList(false);
    // Random bytes are no text: every file goes as it is, as with lftp.
    worker->T.SetAsciiExts(QString());
    worker->T.SetTransferMode(fmodeBinary);
    // The remote names below are relative ("tree", "ours-up-1/..."), so the session has to stand
    // in the served folder.
    worker->Run([&] { worker->T.ChangeDir(served); });
    worker->Overwrite = [](const QString&, TFtpOverwriteAction& Action, bool& ForAll) {
        Action = foaOverwrite;
        ForAll = true;
    };
    const QString localTree = s.Local->filePath(QStringLiteral("tree"));
    const QStringList names = TreeNames();
    double ours = 0, lftp = 0;
    int pass = 0;
    for (auto _ : State) {
        ++pass;
        // The pass number gives each pass a new target folder, such as ours-up-1, so a file from
        // an earlier pass cannot be taken for one that has just arrived.
        const QString ourName = QStringLiteral("ours-%1-%2").arg(upload ? "up" : "down").arg(pass);
        const QString lftpName = QStringLiteral("lftp-%1-%2").arg(upload ? "up" : "down").arg(pass);
        QString ourResult, lftpResult;
        if (upload) {
            QStringList locals, remotes;
            // The two lists belong together by position: entry n of locals goes to entry n of
            // remotes.
            for (const QString& name : names) {
                locals << localTree + QLatin1Char('/') + name;
                remotes << ourName + QLatin1Char('/') + name;
            }
            // Safe mode: each file under a temporary name, then renamed into place.
            worker->Run([&] { worker->T.PutFilesAndDirs(locals, remotes, true); }, TreeBound);
            ourResult = s.Folder->ServedPath(ourName);
            lftpResult = s.Folder->ServedPath(lftpName);
        } else {
            ourResult = s.Local->filePath(ourName);
            lftpResult = s.Local->filePath(lftpName);
            // One folder is named here and the worker finds the files in it, whereas the upload
            // above lists every file.
            worker->Run([&] { worker->T.GetFilesAndDirs({ourResult}, {QStringLiteral("tree")}); },
                        TreeBound);
        }
        ours += worker->LastMs / 1000;
        State.SetIterationTime(worker->LastMs / 1000);
        // The source of the transfer, against which both results are compared.
        const QString expected = upload ? localTree : s.Folder->ServedPath(QStringLiteral("tree"));
        // Reading the trees back takes time of its own, but LastMs is already fixed and the
        // comparison is not in it.
        const int arrived = SameFiles(ourResult, expected);
        if (arrived != TreeFiles) {
            State.SkipWithError(("the worker moved " + std::to_string(arrived) +
                                 " of the files in " + std::to_string(worker->LastMs / 1000) +
                                 " s: " + worker->Errors.join(QStringLiteral(" | ")).toStdString())
                                    .c_str());
            return;
        }
        const double reference = upload ? LftpSeconds(true, lftpName, localTree)
                                        : LftpSeconds(false, QStringLiteral("tree"), lftpResult);
        // lftp's tree is held to the same check, as a reference that left files out would make the
        // goal harder than it is.
        if (reference < 0 || SameFiles(lftpResult, expected) != TreeFiles) {
            State.SkipWithError("lftp failed or moved too few files");
            return;
        }
        lftp += reference;
    }
    const double n = double(State.iterations());
    State.counters["ours_s"] = ours / n;
    State.counters["lftp_s"] = lftp / n;
    // A ratio of times, unlike "of_curl": 1.5 means the worker took half as long again as lftp.
    State.counters["of_lftp"] = ours / lftp;
    const double ratio = ours / lftp;
    std::printf("%d files of 1-20 KB %s over FTP%s: ours %.2f s, lftp %.2f s: %.2f times lftp's "
                "time (goal at most 2) %s\n",
                TreeFiles, upload ? "up" : "down", upload ? " (safe overwrite)" : "", ours / n,
                lftp / n, ratio, ratio <= 2 ? "met" : "MISSED");
    benchgoal::Goal(std::to_string(TreeFiles) + " files " + (upload ? "up" : "down") + " over FTP",
                    benchgoal::Format("%.2fx lftp's time", ratio) +
                        benchgoal::Format(" (%.2f s)", ours / n),
                    "<= 2x lftp", benchgoal::Format("lftp %.2f s", lftp / n), ratio <= 2);
}
BENCHMARK(BM_TreeFtpVsLftp)
    ->ArgName("up")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- 100 folder changes with listings

void BM_HundredChangeDirs(benchmark::State& State) {
    if (Skipped(State))
        return;
    const auto type = TFtpServerType(State.range(0));
    auto worker = Connected(State, type);
    if (!worker)
        return;
    const QString walk = Servers().Folder->ServedPath(QStringLiteral("walk"));
    // The slowest pass of 100 changes, not the slowest single change; the goal is held against it.
    double worst = 0;
    for (auto _ : State) {
        double ms = 0;
        for (int i = 0; i < 100; ++i) {
            // The ten folders come round ten times, always by their full path, so each step leaves
            // one folder for another.
            worker->Run(
                [&] { worker->T.ChangeDir(QStringLiteral("%1/d%2").arg(walk).arg(i % 10)); });
            ms += worker->LastMs;
        }
        State.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
    }
    // Listings per pass, after auto-list was left as it is. Fewer than 100 would mean that some
    // changes listed nothing, and the time would not be that of the work the goal speaks of.
    const double lists = double(worker->Lists) / double(State.iterations());
    State.counters["lists"] = lists;
    if (lists < 100) {
        State.SkipWithError("the folder changes listed fewer than 100 folders");
        return;
    }
    benchgoal::Goal(std::string("100 folder changes with listings over ") +
                        (type == fstSFTP ? "SFTP" : "FTP"),
                    benchgoal::Format("%.0f ms", worst), "< 3000 ms", "none", worst < 3000);
}
BENCHMARK(BM_HundredChangeDirs)
    ->ArgName("type")
    ->Arg(fstFTP)
    ->Arg(fstSFTP)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- 1,000 small files over existing ones, "Overwrite All"

void BM_OverwriteAllThousandFiles(benchmark::State& State) {
    if (Skipped(State))
        return;
    auto worker = Connected(State, fstFTP);
    if (!worker)
        return;
    TBenchServers& s = Servers();
    QStringList locals, remotes;
    for (int i = 0; i < SmallFiles; ++i) {
        // The same names as the files put on the server in Servers(), so every upload meets an
        // existing file.
        const QString name = QStringLiteral("s-%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        const QString path = s.Local->filePath(QStringLiteral("small/") + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("new\n");
        locals << path;
        remotes << QStringLiteral("small/") + name;
    }
    worker->Overwrite = [](const QString&, TFtpOverwriteAction& Action, bool& ForAll) {
        Action = foaOverwrite;
        ForAll = true;
    };
    int lists = 0;
    for (auto _ : State) {
        // The log also holds the commands of earlier rows on this server; only those after this
        // position are counted.
        const qsizetype before = s.Plain.Commands().size();
        worker->Run([&] { worker->T.PutFilesAndDirs(locals, remotes, false); });
        State.SetIterationTime(worker->LastMs / 1000);
        int replaced = 0;
        // The files began as "old", so finding "new" proves the replacement. That holds for a
        // first pass only, as a second one would find "new" already there, and the row runs once.
        for (const QString& remote : remotes)
            replaced += s.Folder->ReadServed(remote) == "new\n" ? 1 : 0;
        if (replaced != SmallFiles) {
            State.SkipWithError(
                ("the worker replaced " + std::to_string(replaced) +
                 " of the files: " + worker->Errors.join(QStringLiteral(" | ")).toStdString())
                    .c_str());
            return;
        }
        const QStringList commands = s.Plain.Commands().mid(before);
        // Either command asks for a folder's listing, so both count, whichever one the worker
        // uses.
        lists = int(std::count_if(commands.begin(), commands.end(), [](const QString& c) {
            return c.startsWith(QStringLiteral("LIST")) || c.startsWith(QStringLiteral("MLSD"));
        }));
    }
    State.counters["LIST_commands"] = lists;
    State.counters["questions"] = double(worker->OverwriteQuestions.size());
    std::printf("1,000 files over existing ones with Overwrite All: %d LIST commands sent "
                "(goal: one per folder)\n",
                lists);
    // Two listings are allowed although the files lie in one folder, since the login folder may be
    // listed as well. One listing per file would give 1,000.
    benchgoal::Goal("1,000 files over existing ones, Overwrite All",
                    std::to_string(lists) + " LIST commands",
                    "<= 2 (one per folder: the login folder and small/)", "none", lists <= 2);
}
BENCHMARK(BM_OverwriteAllThousandFiles)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its end also runs the routine registered in Servers(), which stops the servers and removes
    // their folders. So it has to outlive the run below.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The list of goals is empty because each row reports its own, with the reference measured
    // beside it.
    return benchgoal::RunBenchmarks({}, false);
}
