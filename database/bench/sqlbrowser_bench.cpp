// The SQL Browser over a result of 1,000,000 rows x 5 columns in a SQLite file: how long until
// the grid shows its first rows (goal 200 ms), the longest the UI thread was kept from its
// timers while rows arrived (a QTimer ticking every 5 ms; goal: never more than 50 ms), and how
// long scrolling the grid to its last row takes, printed beside what the sqlite3 shell needs to
// export the same table as CSV. The same with 100,000 rows on MariaDB and PostgreSQL servers the
// benchmark starts on 127.0.0.1 (skipped, with the reason, where they cannot run).
#include "database/dbprompts.h"
#include "database/sqlbrowser.h"
#include "database/tests/support/dbservers.h"
#include "tests/support/benchgoal.h"
#include "tests/support/stallwatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int SqliteRows = 1000000;
constexpr int ServerRows = 100000;

QTemporaryDir* Folder = nullptr;

// The table t (id, name, amount, created, note) with Rows rows, made once per run.
QString SqliteTable() {
    static QString file;
    if (!file.isEmpty())
        return file;
    file = Folder->filePath(QStringLiteral("big.db"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        if (!db.open())
            std::printf("cannot make %s: %s\n", qPrintable(file),
                        qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        q.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount REAL, "
                              "created TEXT, note TEXT)"));
        if (!q.exec(
                QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                               "WHERE i < %1) INSERT INTO t SELECT i, 'customer ' || i, i * 0.25, "
                               "date('2020-01-01', '+' || (i % 1500) || ' days'), "
                               "'order note number ' || i FROM c")
                    .arg(SqliteRows)))
            std::printf("cannot fill %s: %s\n", qPrintable(file), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return file;
}

// The figures of one browse, checked against the rows the table holds; false (with the run
// stopped) when the grid did not get them all.
struct TBrowse {
    double FirstMs = 0, ToEndMs = 0;
    qint64 LongestStall = 0;
};

bool BrowseAll(benchmark::State& State, const TSqlSite& Site, const QString& Sql, int Rows,
               TBrowse& Figures) {
    for (auto _ : State) {
        TfmSqlBrowser w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.SetSite(Site);
        w.SetQueryText(Sql);
        w.show();
        QCoreApplication::processEvents();
        TStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        w.ExecuteQuery();
        SpinUntil([&w] { return w.Results()->rowCount() > 0 || !w.Running(); });
        const double first = double(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        clock.restart();
        TSqlResultModel& rows = *w.Results();
        while (!rows.AtEnd()) {
            w.Grid()->scrollToBottom();
            SpinUntil([&rows] { return !rows.Fetching(); });
        }
        const double toEnd = double(clock.nsecsElapsed()) / 1e6;
        State.SetIterationTime(first / 1000.0);
        State.counters["rows"] = rows.rowCount();
        State.counters["first_rows_ms"] = first;
        State.counters["scroll_to_end_ms"] = toEnd;
        State.counters["longest_ui_stall_ms"] = double(stalls.Longest);
        std::printf("%s: first rows %.1f ms (goal 200), longest UI stall %lld ms (goal 50), "
                    "scroll to the end of %d rows %.0f ms\n",
                    qPrintable(Site.Name), first, stalls.Longest, rows.rowCount(), toEnd);
        if (rows.rowCount() != Rows) {
            State.SkipWithError(("the grid holds " + std::to_string(rows.rowCount()) + " of " +
                                 std::to_string(Rows) + " rows")
                                    .c_str());
            return false;
        }
        Figures = {first, toEnd, stalls.Longest};
    }
    const std::string rows = Rows >= 1000000 ? "1,000,000 rows" : "100,000 rows";
    const std::string engine = Site.Name.toStdString();
    benchgoal::Goal(engine + " " + rows + ": first rows shown",
                    benchgoal::Format("%.1f ms", Figures.FirstMs), "<= 200 ms", "none",
                    Figures.FirstMs <= 200);
    benchgoal::Goal(engine + " " + rows + ": longest UI stall while rows arrive",
                    benchgoal::Format("%.0f ms", double(Figures.LongestStall)), "<= 50 ms", "none",
                    Figures.LongestStall <= 50);
    return true;
}

void BM_SqliteMillionRows(benchmark::State& State) {
    TSqlSite site;
    site.Name = QStringLiteral("SQLite");
    site.DbType = dbtSQLite3;
    site.Database = SqliteTable();
    TBrowse figures;
    if (!BrowseAll(State, site, QStringLiteral("SELECT * FROM t"), SqliteRows, figures))
        return;
    const std::string row = "SQLite 1,000,000 rows: scroll to the end";
    // The floor: the sqlite3 shell exporting the same table.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::printf("reference skipped: no sqlite3 shell (Debian package sqlite3)\n");
        benchgoal::Figure(row, benchgoal::Format("%.0f ms", figures.ToEndMs),
                          "none (no sqlite3 shell)");
        return;
    }
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(shell, {QStringLiteral("-csv"), site.Database, QStringLiteral("select * from t")});
    p.waitForFinished(-1);
    const double csv = double(clock.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        State.SkipWithError("the sqlite3 shell failed on the table");
        return;
    }
    benchgoal::Figure(row, benchgoal::Format("%.0f ms", figures.ToEndMs),
                      benchgoal::Format("sqlite3 -csv export %.0f ms", csv));
    State.counters["sqlite3_csv_ms"] = csv;
    std::printf("sqlite3 -csv export of the same table: %.0f ms\n", csv);
}
BENCHMARK(BM_SqliteMillionRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A server of the engine started for the run, its table t filled with ServerRows rows.
void ServerRowsBench(benchmark::State& State, TDbEngine Engine) {
    std::unique_ptr<dbservers::TDbServer> server = dbservers::MakeDbServer(Engine);
    const QString name = server->EngineName();
    if (const QString missing = server->Missing(); !missing.isEmpty()) {
        // The server program is absent (or cannot be run here): skipped, with the reason.
        std::printf("%s skipped: %s\n", qPrintable(name), qPrintable(missing));
        State.SkipWithError(qPrintable(QStringLiteral("reference skipped: ") + name +
                                       QStringLiteral(": ") + missing));
        return;
    }
    if (!server->Start()) {
        std::printf("%s failed: the server did not start: %s\n", qPrintable(name),
                    qPrintable(server->Error()));
        State.SkipWithError(qPrintable(name + QStringLiteral(": the server did not start: ") +
                                       server->Error().simplified().left(400)));
        return;
    }
    {
        dbservers::TDirectConnection direct(server->Site());
        QString error;
        if (!direct.Open() ||
            !dbservers::FillTable(direct.Db(), Engine, QStringLiteral("t"), ServerRows, &error)) {
            std::printf("%s failed: the table could not be filled: %s %s\n", qPrintable(name),
                        qPrintable(direct.Error()), qPrintable(error));
            State.SkipWithError(qPrintable(name +
                                           QStringLiteral(": the table could not be filled: ") +
                                           direct.Error() + QLatin1Char(' ') + error));
            return;
        }
    }
    TBrowse figures;
    if (BrowseAll(State, server->Site(), QStringLiteral("SELECT * FROM t"), ServerRows, figures))
        benchgoal::Figure(name.toStdString() + " 100,000 rows: scroll to the end",
                          benchgoal::Format("%.0f ms", figures.ToEndMs));
    server->Stop();
}

void BM_MariaDbHundredThousandRows(benchmark::State& State) {
    ServerRowsBench(State, TDbEngine::MySql);
}
BENCHMARK(BM_MariaDbHundredThousandRows)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PostgreSqlHundredThousandRows(benchmark::State& State) {
    ServerRowsBench(State, TDbEngine::PostgreSql);
}
BENCHMARK(BM_PostgreSqlHundredThousandRows)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Folder = &folder;
    // A failure shows in the output instead of waiting for a click.
    DbPrompts().Message = [](QWidget*, QMessageBox::Icon, const QString& Text) {
        std::printf("message: %s\n", qPrintable(Text));
    };
    benchmark::Initialize(&argc, argv);
    return benchgoal::RunBenchmarks({}, false);
}
