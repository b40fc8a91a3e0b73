// The test program of the database library: one core application for every test.
//
// Started as "database_tests --report-missing-driver <kind>" it is instead the child of the
// missing-driver test: it hides every SQL driver plug-in from Qt (an empty plug-in folder is all
// Qt may search), asks a worker to list the databases of a connection of that kind, prints the
// answer (a line "connection" or "statement", then the message) and ends.
#include "database/dbworker.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

int ReportMissingDriver(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir noPlugins;
    QCoreApplication::setLibraryPaths({noPlugins.path()});
    TSqlSite site;
    site.Name = QStringLiteral("child");
    site.DbType = TDbType(QByteArray(argv[2]).toInt());
    site.Host = QStringLiteral("127.0.0.1");
    site.Database = QStringLiteral("child.db");
    bool answered = false;
    QString report;
    TDbWorker worker;
    QObject::connect(&worker, &TDbWorker::Failed, [&](int, const QString& Message, bool Connect) {
        report =
            (Connect ? QStringLiteral("connection\n") : QStringLiteral("statement\n")) + Message;
        answered = true;
    });
    QObject::connect(&worker, &TDbWorker::NamesLoaded, [&](int, const QStringList& Names) {
        report = QStringLiteral("names\n") + Names.join(u'\n');
        answered = true;
    });
    worker.LoadDatabases(site);
    if (!WaitUntil([&] { return answered; }, 60000))
        return 2;
    std::fputs(report.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--report-missing-driver") == 0)
        return ReportMissingDriver(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
