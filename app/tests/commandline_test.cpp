// The program's command line as a person types it in a terminal: "--help" and "--version"
// answer and end without a window, a display or a file of the user's; an option the program
// does not take changes nothing but is named, with a hint; after "--" a name that looks like an
// option is a file. Every run has an environment of the test's own, in an empty home.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

struct TRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
    std::optional<QByteArray> Front; // of a run until shown: the text of the document in front
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Root.isValid());
        ASSERT_TRUE(QDir().mkpath(Home()));
        ASSERT_TRUE(QDir().mkpath(Work()));
    }
    QString Home() const { return Root.filePath(QStringLiteral("home")); }
    QString Work() const { return Root.filePath(QStringLiteral("work")); }

    // A fresh session: the XDG folders named but not made, no display unless Platform has one.
    QProcessEnvironment Session(const QString& Platform) const {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("HOME"), Home());
        for (const auto& [name, folder] :
             {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
              std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_CACHE_HOME", ".cache"},
              std::pair{"XDG_RUNTIME_DIR", "run"}})
            env.insert(QLatin1String(name), Home() + u'/' + QLatin1String(folder));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), Platform);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/corvel-commandline-test-bus"));
        return env;
    }

    TRun Run(const QStringList& Args, const QProcessEnvironment& Env) const {
        QProcess p;
        p.setProcessEnvironment(Env);
        p.setWorkingDirectory(Work());
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvel-php"), Args);
        TRun run;
        run.Finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
        if (!run.Finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        run.ExitCode = p.exitCode();
        run.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
        run.Err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    // A run offscreen that ends once the program is shown (the start report), leaving the text
    // of the document in front.
    TRun RunUntilShown(const QStringList& Args) const {
        QProcessEnvironment env = Session(QStringLiteral("offscreen"));
        const QString dump = Root.filePath(QStringLiteral("final-text.txt"));
        QFile::remove(dump);
        env.insert(QStringLiteral("CORVEL_DUMP_TEXT_ON_EXIT"), dump);
        env.insert(QStringLiteral("CORVEL_STARTUP_REPORT"),
                   Root.filePath(QStringLiteral("report")));
        TRun run = Run(Args, env);
        QFile out(dump);
        if (out.open(QIODevice::ReadOnly))
            run.Front = out.readAll();
        return run;
    }

    void WriteWorkFile(const QString& Name, const QByteArray& Bytes) const {
        QFile f(Work() + u'/' + Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    }

    // Everything under Folder, by relative path.
    static QStringList Entries(const QString& Folder) {
        QStringList names;
        QDirIterator it(Folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(Folder).relativeFilePath(it.next());
        return names;
    }

    QTemporaryDir Root;
};

TEST_F(CommandLine, HelpAndVersionAnswerWithoutAWindowOrAFile) {
    const QStringList options{QStringLiteral("-checkfreezes"),
                              QStringLiteral("-nocheckfreezes"),
                              QStringLiteral("-loglibrary"),
                              QStringLiteral("-ftplog"),
                              QStringLiteral("-disable-gpu"),
                              QStringLiteral("-safe-mode"),
                              QStringLiteral("--help"),
                              QStringLiteral("--version"),
                              QStringLiteral("--")};
    struct TCase {
        QStringList Args;
        QString Platform; // "xcb" without a display: a window could not even be tried
        bool Help;
    };
    const TCase cases[] = {
        {{QStringLiteral("--help")}, QStringLiteral("offscreen"), true},
        {{QStringLiteral("--version")}, QStringLiteral("offscreen"), false},
        {{QStringLiteral("--help")}, QStringLiteral("xcb"), true},
        {{QStringLiteral("--version")}, QStringLiteral("xcb"), false},
        // Files and an option the program does not take beside it: the question is answered.
        {{QStringLiteral("a.php"), QStringLiteral("-bogus"), QStringLiteral("--help")},
         QStringLiteral("offscreen"),
         true},
        {{QStringLiteral("-safe-mode"), QStringLiteral("--version"), QStringLiteral("--help")},
         QStringLiteral("offscreen"),
         false},
    };
    for (const TCase& c : cases) {
        const std::string name = (c.Args.join(u' ') + u' ' + c.Platform).toStdString();
        const TRun run = Run(c.Args, Session(c.Platform));
        ASSERT_TRUE(run.Finished) << name;
        EXPECT_EQ(run.ExitCode, 0) << name << "\n" << run.Err.toStdString();
        EXPECT_EQ(run.Err, QString()) << name;
        if (c.Help) {
            EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Usage: corvel-php "))) << name;
            // Every option the program takes, each on a line of its own with what it does.
            for (const QString& option : options)
                EXPECT_TRUE(run.Out.contains(QRegularExpression(QStringLiteral("\n  ") +
                                                                QRegularExpression::escape(option) +
                                                                QStringLiteral(" +\\S[^\n]+\n"))))
                    << name << ": " << option.toStdString() << "\n"
                    << run.Out.toStdString();
        } else {
            EXPECT_TRUE(run.Out.contains(QRegularExpression(
                QStringLiteral("^Corvel PHP \\d+ \\d+\\.\\d+\\.\\d+\\.\\d+\n$"))))
                << name << ": " << run.Out.toStdString();
        }
        // Neither settings nor the single-instance socket nor any other file.
        EXPECT_EQ(Entries(Home()), QStringList()) << name;
        EXPECT_EQ(Entries(Work()), QStringList()) << name;
    }
}

// An option the program does not take (a switch in capitals among them) changes nothing: the
// terminal is told, and the files given open as they would without it.
TEST_F(CommandLine, AnUnknownOptionChangesNothingButIsNamed) {
    const QByteArray text = "<?php\necho 'a';";
    WriteWorkFile(QStringLiteral("a.php"), text);
    for (const QStringList& args :
         {QStringList{QStringLiteral("-bogus"), QStringLiteral("a.php")},
          QStringList{QStringLiteral("a.php"), QStringLiteral("--helpme")},
          QStringList{QStringLiteral("-LOGLIBRARY"), QStringLiteral("a.php")}}) {
        const std::string name = args.join(u' ').toStdString();
        const TRun run = RunUntilShown(args);
        ASSERT_TRUE(run.Finished) << name;
        EXPECT_EQ(run.ExitCode, 0) << name << "\n" << run.Err.toStdString();
        const QString unknown = args.first().startsWith(u'-') ? args.first() : args[1];
        EXPECT_TRUE(run.Err.contains(QStringLiteral("unknown option \"") + unknown + u'"'))
            << name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("corvel-php --help"))) << name;
        ASSERT_TRUE(run.Front) << name << ": no document was open at the end";
        EXPECT_EQ(*run.Front, text) << name;
    }
}

// After "--" a name beginning with "-" opens as a document, and so does one spelled like an
// option; the options before "--" still count. The program ends once shown (the start report)
// and leaves the text of the document in front.
TEST_F(CommandLine, AfterTheDoubleDashEveryParameterIsAFile) {
    const QByteArray dashText = "<?php\necho 'dash';";
    const QByteArray helpText = "<?php\necho 'help';";
    WriteWorkFile(QStringLiteral("-dash.php"), dashText);
    WriteWorkFile(QStringLiteral("--help"), helpText);
    // The first start's wizard is never shown offscreen; the documents open as at every start.
    struct TCase {
        QStringList Args;
        QByteArray Front;
    };
    const TCase cases[] = {
        {{QStringLiteral("--"), QStringLiteral("-dash.php")}, dashText},
        {{QStringLiteral("-safe-mode"), QStringLiteral("--"), QStringLiteral("-dash.php"),
          QStringLiteral("--help")},
         helpText},
    };
    for (const TCase& c : cases) {
        const std::string name = c.Args.join(u' ').toStdString();
        const TRun run = RunUntilShown(c.Args);
        ASSERT_TRUE(run.Finished) << name;
        EXPECT_EQ(run.ExitCode, 0) << name << "\n" << run.Err.toStdString();
        ASSERT_TRUE(run.Front) << name << ": no document was open at the end";
        EXPECT_EQ(*run.Front, c.Front) << name;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
