#include "database/dbworker.h"

QString QtSqlDriverName(TDbType) {
    return {};
}
QString MissingDriverMessage(TDbType) {
    return {};
}

struct TDbWorker::TImpl {};

TDbWorker::TDbWorker(QObject* Parent) : QObject(Parent), D(std::make_unique<TImpl>()) {}
TDbWorker::~TDbWorker() = default;
int TDbWorker::LoadDatabases(const TSqlSite&) {
    return 0;
}
int TDbWorker::LoadTables(const TSqlSite&, const QString&) {
    return 0;
}
int TDbWorker::LoadFields(const TSqlSite&, const QString&, const QString&) {
    return 0;
}
int TDbWorker::RunQuery(const TSqlSite&, const QString&) {
    return 0;
}
void TDbWorker::FetchRows(int, int) {}
void TDbWorker::Disconnect() {}
