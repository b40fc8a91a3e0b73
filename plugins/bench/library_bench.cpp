// What a language plug-in's library costs to add: 10,000 AddPHPEntry calls followed by
// AddPHPLibrary through a plug-in's engine (the rows stored in the user's library database, the
// library listed and the libraries reloaded), beside the sqlite3 program inserting the same
// rows in one transaction into a copy of the same database.
#include "documents/bench/benchprogram.h"
#include "language/codeindexdb.h"
#include "language/extlibraries.h"
#include "plugins/languageapi.h"
#include "plugins/pluginscript.h"
#include "shell/codeindexsetup.h"
#include "tests/support/benchgoal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// The row count both sides must reach. Script repeats the 10000 as a literal, and Script,
// CountRows and InsertSql repeat the library name, so a change to either constant has to be made
// there too.
constexpr int Rows = 10000;
const QString Library = QStringLiteral("BenchLib");

QString ShippedDatabase() {
    return ProgramFolder() + QStringLiteral("data/libraries/libraries.sqlite");
}

// The user's library files as a new user has them: none (the first call copies the program's).
void FreshUserFiles() {
    QFile::remove(UserLibrariesDatabasePath());
    QFile::remove(UserLibrariesIniPath());
}

// The bench library's rows in the database at Path, or -1 when it cannot be read. Since -1 differs
// from Rows, callers handle a failed read just like a wrong count.
qint64 CountRows(const QString& Path) {
    try {
        TIndexConnection db(Path);
        db.Connect(TIndexConnection::cmReadOnly);
        auto count = db.Prepare("SELECT COUNT(*) FROM phpitems WHERE libname = 'BenchLib'");
        return count->Next() ? count->Int(0) : -1;
    } catch (const ECodeIndexError&) {
        return -1;
    }
}

// One plug-in's run: the entries, then the library.
const char Script[] = "for (var i = 0; i < 10000; ++i)"
                      "  AutoCompleteLibrary.AddPHPEntry('BenchLib', pitFunction, 'bench_fn' + i,"
                      "    'Function number ' + i + '.', '', pscPublic, false,"
                      "    'bench_fn' + i + ' ($first, $second = null)', '', '', 'string');"
                      "AutoCompleteLibrary.AddPHPLibrary('BenchLib');";

// Times the script alone. The user's files are removed with the clock stopped, but copying the
// program's database anew happens inside the script's calls and is therefore part of the figure.
void BM_AddPHPEntry10000ThenLibrary(benchmark::State& State) {
    // One engine serves all rounds, which keeps its creation and the registration of the API out
    // of the measured time.
    TPluginScript ps(QStringLiteral("/nonexistent/"), QStringLiteral("Bench"));
    ps.RegisterScriptApi();
    for (auto _ : State) {
        State.PauseTiming();
        FreshUserFiles();
        State.ResumeTiming();
        const QJSValue r = ps.Engine().evaluate(QString::fromLatin1(Script));
        // evaluate returns a script exception as an error value. Unchecked, a round that broke off
        // early would look like a fast one.
        if (r.isError()) {
            State.SkipWithError(r.toString().toStdString().c_str());
            return;
        }
    }
    // The last round's files are still there, and FreshUserFiles dropped those of the rounds
    // before, so the count must be exactly 10000 and not a multiple of it.
    if (CountRows(UserLibrariesDatabasePath()) != Rows) {
        State.SkipWithError("the rows were not stored");
        return;
    }
    // Stored rows prove only the AddPHPEntry half of the script; this checks that AddPHPLibrary
    // took effect as well.
    if (IndexOfExternalLibrary(Library) < 0)
        State.SkipWithError("the library was not listed");
}
BENCHMARK(BM_AddPHPEntry10000ThenLibrary)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// The same rows as one SQL text for the sqlite3 program.
QByteArray InsertSql() {
    // Without BEGIN and COMMIT sqlite would commit each INSERT separately, and the comparison
    // would measure 10,000 transactions.
    QByteArray sql = "BEGIN;\n";
    // arg replaces all three %1 in a statement: row 7 gets the name bench_fn7, the description
    // "Function number 7." and contents that begin with bench_fn7.
    for (int i = 0; i < Rows; ++i)
        sql += QStringLiteral("INSERT INTO phpitems (itemtype, libname, name, description, "
                              "inheritance, scope, static, contents, classname, classextends, "
                              "filepath, returns) VALUES (3, 'BenchLib', 'bench_fn%1', "
                              "'Function number %1.', '', 2, 0, 'bench_fn%1 ($first, $second = "
                              "null)', '', '', '', 'string');\n")
                   .arg(i)
                   .toUtf8();
    sql += "COMMIT;\n";
    return sql;
}

void BM_Sqlite3Program10000(benchmark::State& State) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty()) {
        State.SkipWithError("reference skipped: sqlite3 is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("libraries.sqlite"));
    // Built once before the loop, so that formatting the text is not timed.
    const QByteArray sql = InsertSql();
    for (auto _ : State) {
        State.PauseTiming();
        // QFile::copy refuses to overwrite, so the last round's file has to go first; otherwise
        // its rows would stay and a second round would end with 20000.
        QFile::remove(copy);
        QFile::copy(ShippedDatabase(), copy);
        // The copy takes over the permissions of its source, which may be read-only; sqlite3 needs
        // the owner's write permission to insert.
        QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
        State.ResumeTiming();
        // Starting the program is inside the measured time, once for each round.
        QProcess p;
        p.start(program, {copy});
        p.write(sql);
        // Closing the channel gives sqlite3 its end of input. Without it the program would wait
        // for more statements until the 60-second limit failed the run.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            State.SkipWithError("the sqlite3 program failed");
            return;
        }
    }
    if (CountRows(copy) != Rows)
        State.SkipWithError("the sqlite3 program did not store the rows");
}
// Real time is needed here because the work is done in a child process, whose processor time is
// not in this process's own figure.
BENCHMARK(BM_Sqlite3Program10000)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Declared first and so destroyed last: the directory is still there while the application and
    // the program's data are taken down.
    QTemporaryDir home;
    UseBenchEnvironment(home);
    QApplication app(argc, argv);
    auto data = UseBenchProgram();
    InitAppFolders();
    RefreshCodeIndexSettings();
    std::printf("goal: 10,000 AddPHPEntry calls followed by AddPHPLibrary <= 2 s (2000 ms), the "
                "user's library files copied from the program's first; the sqlite3 program "
                "inserting the same rows in one transaction is the figure beside it\n");
    benchmark::Initialize(&argc, argv);
    const int code = benchgoal::RunBenchmarks({{"BM_AddPHPEntry10000ThenLibrary", "", 2000}});
    const std::map<std::string, double>& ms = benchgoal::RunMs();
    // The runs are named with their options ("/min_time:3.000/real_time").
    auto find = [&ms](const std::string& Prefix) {
        // rfind with position 0 matches only at the start of the name, so the plain function name
        // finds the run whatever options follow it. The result is 0 when no such run took place.
        for (const auto& [name, time] : ms)
            if (name.rfind(Prefix, 0) == 0)
                return time;
        return 0.0;
    };
    const double ours = find("BM_AddPHPEntry10000ThenLibrary");
    const double peer = find("BM_Sqlite3Program10000");
    // A run that was filtered out or skipped leaves a 0 here, and a ratio with it would mean
    // nothing or divide by zero.
    if (ours > 0 && peer > 0)
        benchgoal::Figure("plug-in library against the sqlite3 program",
                          benchgoal::Format("%.2f times", ours / peer));
    data.reset();
    return code;
}
