// A person installs the program: `cmake --install` of this build into a temporary prefix whose
// path holds a blank, then the installed tree is checked as the desktop and the dynamic loader
// see it, and the installed program is started through its link with a PHP file and handed a
// second one by the desktop's own launcher (GLib's gio), as a menu or a file manager starts it.
// Every program runs with an environment of the test's own: nothing of the caller's reaches it.
#include "tests/support/proctable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The build folder, as the tests run in its bin/ folder.
QString BuildFolder() {
    return QDir(QStringLiteral(CORVEL_BUILD_DIR)).absolutePath();
}

// The cmake that configured this build, from its cache.
QString CMakeOfThisBuild() {
    QFile cache(BuildFolder() + QStringLiteral("/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : cache.readAll().split('\n'))
        if (line.startsWith("CMAKE_COMMAND:"))
            return QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed());
    return {};
}

struct TRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Output;
};

TRun RunToEnd(const QString& Program, const QStringList& Args, const QProcessEnvironment& Env,
              int WaitMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(Env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    TRun run;
    run.Finished = p.waitForFinished(WaitMs) && p.exitStatus() == QProcess::NormalExit;
    if (!run.Finished)
        p.kill();
    p.waitForFinished(5000);
    run.ExitCode = p.exitCode();
    run.Output = QString::fromUtf8(p.readAll());
    return run;
}

void WriteText(const QString& Name, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Name).path());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Name.toStdString();
    ASSERT_EQ(f.write(Bytes), Bytes.size());
}

QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files read to their end (closed without writing) in the folders watched, by full path.
class TReadWatch {
public:
    TReadWatch() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TReadWatch() {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Watch(const QString& Folder) {
        const int wd =
            inotify_add_watch(FFd, QFile::encodeName(Folder).constData(), IN_CLOSE_NOWRITE);
        if (wd < 0)
            return false;
        FFolders[wd] = Folder;
        return true;
    }
    // Waits at most Ms for File to have been read since the watch began; gives up early once
    // Alive says the program that would read it has ended.
    bool WaitFor(const QString& File, int Ms, const std::function<bool()>& Alive) {
        QDeadlineTimer deadline(Ms);
        while (!FRead.contains(File)) {
            if (deadline.hasExpired() || !Alive())
                return false;
            pollfd fd{FFd, POLLIN, 0};
            if (::poll(&fd, 1, int(std::min<qint64>(200, deadline.remainingTime()))) <= 0)
                continue;
            alignas(inotify_event) char buffer[8192];
            const ssize_t n = ::read(FFd, buffer, sizeof(buffer));
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && FFolders.count(event->wd))
                    FRead.insert(FFolders[event->wd] + u'/' + QFile::decodeName(event->name));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int FFd;
    std::map<int, QString> FFolders;
    QSet<QString> FRead;
};

// Every entry under Folder with its size and time of change: what a run of the program must
// leave as it found (an installed program's folder is often not the user's to write).
QStringList Listing(const QString& Folder) {
    QStringList lines;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        lines << QStringLiteral("%1 %2 %3")
                     .arg(QDir(Folder).relativeFilePath(fi.filePath()))
                     .arg(fi.size())
                     .arg(fi.lastModified().toMSecsSinceEpoch());
    }
    lines.sort();
    return lines;
}

// The running processes whose program is Program.
QList<pid_t> ProcessesOf(const QString& Program) {
    QList<pid_t> pids;
    for (const TProcEntry& entry : ProcessTable())
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry.Pid)).symLinkTarget() == Program)
            pids << entry.Pid;
    return pids;
}

// The values of a section of the program's settings store whose name ends in Section.
QStringList StoreSection(const QString& StoreFile, const QString& Section) {
    QStringList values;
    bool inside = false;
    for (const QString& raw : QString::fromUtf8(ReadAll(StoreFile)).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inside = line.endsWith(u'\\' + Section + u']');
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inside && eq > 0)
            values << line.mid(eq + 1);
    }
    return values;
}

class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Root->isValid());
        Prefix = Root->path() + QStringLiteral("/Corvel PHP install");
        const QString cmake = CMakeOfThisBuild();
        ASSERT_FALSE(cmake.isEmpty()) << "no CMAKE_COMMAND in " << BuildFolder().toStdString();
        // Every install rule is the program's; its own manifest leaves the person's alone. A
        // DESTDIR of the caller's would stage the install elsewhere, and an install mode would
        // lay links where copies belong.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESTDIR"));
        env.remove(QStringLiteral("CMAKE_INSTALL_MODE"));
        const TRun install =
            RunToEnd(cmake,
                     {QStringLiteral("--install"), BuildFolder(), QStringLiteral("--prefix"),
                      Prefix, QStringLiteral("--component"), QStringLiteral("program")},
                     env);
        ASSERT_TRUE(install.Finished && install.ExitCode == 0) << install.Output.toStdString();
        Installed = true;
    }
    static void TearDownTestSuite() { Root.reset(); }
    void SetUp() override { ASSERT_TRUE(Installed) << "the install failed"; }

    static QString ProgramFolder() { return Prefix + QStringLiteral("/lib/corvel-php"); }
    static QString Entry() {
        return Prefix + QStringLiteral("/share/applications/corvel-php.desktop");
    }

    // What a fresh session of a person gives the programs it starts: a home and XDG folders of
    // the test's own, the installed prefix among the data folders, no desktop bus to reach.
    static QProcessEnvironment Session() {
        const QString home = Root->path() + QStringLiteral("/home");
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("HOME"), home);
        for (const auto& [name, folder] :
             {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
              std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_CACHE_HOME", ".cache"},
              std::pair{"XDG_RUNTIME_DIR", "run"}, std::pair{"XDG_CONFIG_DIRS", "etc-xdg"}}) {
            const QString path = home + u'/' + QLatin1String(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QLatin1String(name), path);
        }
        env.insert(QStringLiteral("XDG_DATA_DIRS"), Prefix + QStringLiteral("/share:/usr/share"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/corvel-install-test-bus"));
        return env;
    }

    static std::unique_ptr<QTemporaryDir> Root;
    static QString Prefix;
    static bool Installed;
};

std::unique_ptr<QTemporaryDir> Install::Root;
QString Install::Prefix;
bool Install::Installed = false;

TEST_F(Install, LaysOutTheProgramWithItsDataAndNothingOfTheTests) {
    // bin/corvel-php: a link relative to its folder, to the program in its own folder.
    const QFileInfo link(Prefix + QStringLiteral("/bin/corvel-php"));
    ASSERT_TRUE(link.isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(link.filePath()),
              ProgramFolder() + QStringLiteral("/corvel-php"));
    const QByteArray target = QFile::encodeName(link.filePath());
    char text[4096] = {};
    ASSERT_GT(::readlink(target.constData(), text, sizeof(text) - 1), 0);
    EXPECT_EQ(QByteArray(text), "../lib/corvel-php/corvel-php");
    EXPECT_TRUE(QFileInfo(ProgramFolder() + QStringLiteral("/corvel-php")).isExecutable());

    // What the program reads from beside itself: one file of each part the build lays out.
    for (const char* file :
         {"data/parsers/PHPParser.dat", "data/phpfunc.ini", "data/libraries/libraries.sqlite",
          "templates/PHP", "guide/index.html", "scripts/handler.js", "scripts/terminal",
          "scripts/diff/diff.htm", "scripts/aichat/data/ide_help.dat", "tidy/settings.dat",
          "preview.htm"})
        EXPECT_TRUE(QFileInfo::exists(ProgramFolder() + u'/' + QLatin1String(file))) << file;
    const QString icon =
        Prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/corvel-php.svg");
    EXPECT_TRUE(ReadAll(icon).contains("<svg")) << icon.toStdString();
    EXPECT_TRUE(QFileInfo(Entry()).isFile());

    // Programs: the program and its modules only, no test or build program; no test data.
    QStringList programs;
    QDirIterator it(Prefix, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        const QString rel = QDir(Prefix).relativeFilePath(fi.filePath());
        EXPECT_NE(fi.fileName(), QStringLiteral("node_modules")) << rel.toStdString();
        EXPECT_NE(fi.fileName(), QStringLiteral("fixtures")) << rel.toStdString();
        if (!fi.isSymLink() && fi.isFile() &&
            ReadAll(fi.filePath())
                .startsWith("\x7f"
                            "ELF"))
            programs << rel;
    }
    ASSERT_TRUE(programs.contains(QStringLiteral("lib/corvel-php/corvel-php")));
    for (const QString& program : std::as_const(programs))
        EXPECT_TRUE(program == QLatin1String("lib/corvel-php/corvel-php") ||
                    (program.startsWith(QLatin1String("lib/corvel-php/lib")) &&
                     program.endsWith(QLatin1String(".so"))))
            << program.toStdString();

    // The loader finds every module the program loads in the program's folder, none in the
    // build folder.
    QProcessEnvironment plain;
    plain.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const TRun ldd =
        RunToEnd(QStringLiteral("ldd"), {ProgramFolder() + QStringLiteral("/corvel-php")}, plain);
    ASSERT_TRUE(ldd.Finished && ldd.ExitCode == 0) << ldd.Output.toStdString();
    EXPECT_FALSE(ldd.Output.contains(QStringLiteral("not found"))) << ldd.Output.toStdString();
    EXPECT_FALSE(ldd.Output.contains(BuildFolder())) << ldd.Output.toStdString();
    for (const QString& line : ldd.Output.split(u'\n')) {
        const QString name = line.trimmed().section(u' ', 0, 0);
        if (!name.endsWith(QLatin1String(".so")) ||
            !QFileInfo::exists(ProgramFolder() + u'/' + name))
            continue;
        EXPECT_TRUE(line.contains(QStringLiteral("=> ") + ProgramFolder() + u'/' + name))
            << line.toStdString();
    }
}

TEST_F(Install, DesktopEntryIsValidAndTheDesktopOffersItForTheAssociatedTypes) {
    const TRun validate = RunToEnd(QStringLiteral("desktop-file-validate"), {Entry()}, Session());
    ASSERT_TRUE(validate.Finished)
        << "desktop-file-validate did not run (scripts/install-deps.sh installs it)";
    EXPECT_EQ(validate.ExitCode, 0) << validate.Output.toStdString();
    EXPECT_FALSE(validate.Output.contains(QStringLiteral("error:")) ||
                 validate.Output.contains(QStringLiteral("warning:")))
        << validate.Output.toStdString();
    const QString entry = QString::fromUtf8(ReadAll(Entry()));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=corvel-php\n"))) << entry.toStdString();

    // The desktop's own answer (GLib's), before and after the person makes the program the
    // default of PHP files: offered for each type the entry names (PHP files among them; the
    // others are whatever this machine's MIME database calls the associated extensions), then
    // chosen.
    QStringList types;
    for (const QString& line : entry.split(u'\n'))
        if (line.startsWith(QLatin1String("MimeType=")))
            types = line.mid(9).split(u';', Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains(QStringLiteral("application/x-php"))) << entry.toStdString();
    for (const QString& type : std::as_const(types)) {
        const TRun offered =
            RunToEnd(QStringLiteral("gio"), {QStringLiteral("mime"), type}, Session());
        ASSERT_TRUE(offered.Finished) << "gio did not run (scripts/install-deps.sh installs it)";
        EXPECT_TRUE(offered.Output.contains(QStringLiteral("\tcorvel-php.desktop\n")))
            << type.toStdString() << "\n"
            << offered.Output.toStdString();
    }
    const TRun set = RunToEnd(QStringLiteral("gio"),
                              {QStringLiteral("mime"), QStringLiteral("application/x-php"),
                               QStringLiteral("corvel-php.desktop")},
                              Session());
    ASSERT_TRUE(set.Finished && set.ExitCode == 0) << set.Output.toStdString();
    const TRun chosen =
        RunToEnd(QStringLiteral("gio"),
                 {QStringLiteral("mime"), QStringLiteral("application/x-php")}, Session());
    EXPECT_TRUE(chosen.Output.contains(QStringLiteral(": corvel-php.desktop\n")))
        << chosen.Output.toStdString();
}

TEST_F(Install, InstalledProgramOpensItsDocumentAndTakesTheOneTheDesktopHandsIt) {
    const QProcessEnvironment session = Session();
    const QString docs = Root->path() + QStringLiteral("/docs");
    const QString first = docs + QStringLiteral("/first.php");
    const QString second = docs + QStringLiteral("/second file.php");
    // No line break at the end: the text the program keeps at its end is its lines joined.
    const QByteArray firstText = "<?php\necho 'first';";
    const QByteArray secondText = "<?php\nfunction second() { return 2; }";
    WriteText(first, firstText);
    WriteText(second, secondText);
    const QString dump = Root->path() + QStringLiteral("/final-text.txt");
    QProcessEnvironment env = session;
    env.insert(QStringLiteral("CORVEL_DUMP_TEXT_ON_EXIT"), dump);

    TReadWatch reads;
    ASSERT_TRUE(reads.Watch(docs));
    ASSERT_TRUE(reads.Watch(ProgramFolder() + QStringLiteral("/data/parsers")));
    const QStringList before = Listing(ProgramFolder());
    const QString program = ProgramFolder() + QStringLiteral("/corvel-php");
    // A later start that could not hand its document over runs on as a program of its own,
    // started by the desktop's launcher and not by the test: it goes whatever the test found.
    const auto leftovers = qScopeGuard([&program] {
        for (const pid_t pid : ProcessesOf(program))
            ::kill(pid, SIGKILL);
    });

    // Started through its link, from a folder of no meaning to it.
    QProcess primary;
    primary.setProcessEnvironment(env);
    primary.setWorkingDirectory(Root->path());
    primary.setProcessChannelMode(QProcess::ForwardedChannels);
    primary.start(Prefix + QStringLiteral("/bin/corvel-php"), {first});
    ASSERT_TRUE(primary.waitForStarted(10000));
    const auto running = [&primary] { return !primary.waitForFinished(0); };
    // The document is read, and the PHP highlighter from the data beside the installed program.
    ASSERT_TRUE(reads.WaitFor(first, 60000, running)) << "the document was never read";
    EXPECT_TRUE(reads.WaitFor(ProgramFolder() + QStringLiteral("/data/parsers/PHPParser.dat"),
                              60000, running))
        << "the highlighter was not read from beside the installed program";
    ASSERT_TRUE(running()) << "the installed program ended at its start";

    // The desktop starts the entry with a file as a file manager does: the later start hands
    // it to the running program and ends.
    const TRun launch =
        RunToEnd(QStringLiteral("gio"), {QStringLiteral("launch"), Entry(), second}, session);
    ASSERT_TRUE(launch.Finished && launch.ExitCode == 0) << launch.Output.toStdString();
    EXPECT_TRUE(reads.WaitFor(second, 60000, running)) << "the handed document was never read";

    // The read happened on the running program's main thread: the signal's end comes after it.
    ::kill(pid_t(primary.processId()), SIGTERM);
    ASSERT_TRUE(primary.waitForFinished(60000));
    EXPECT_EQ(primary.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(primary.exitCode(), 0);
    EXPECT_EQ(ReadAll(dump), secondText) << "the document in front at the end";
    EXPECT_EQ(StoreSection(session.value(QStringLiteral("XDG_CONFIG_HOME")) +
                               QStringLiteral("/Quillmere Works/registry.dat"),
                           QStringLiteral("Open Documents")),
              QStringList({first, second}));

    // Nothing of the program is left running, and its installed folder is as it was.
    EXPECT_TRUE(ProcessesOf(program).isEmpty())
        << "a program of the install still ran (a hand-over failed)";
    EXPECT_EQ(Listing(ProgramFolder()), before);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
