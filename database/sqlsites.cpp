#include "database/sqlsites.h"

TDbEngine DbEngine(TDbType) {
    return TDbEngine::MySql;
}
TDbType DbTypeFromSystemName(const QString&) {
    return dbtMySql;
}
QString DbSystemName(TDbType) {
    return {};
}
TDbType DbTypeFromOldNumber(int) {
    return dbtMySql;
}
bool ReadSqlSites(TRegistryAPI&, TSqlSites&) {
    return false;
}
bool WriteSqlSites(TRegistryAPI&, const TSqlSites&) {
    return false;
}
QString UniqueSqlSiteName(const TSqlSites&, const QString& Label, int) {
    return Label;
}
QString SelectRowsStatement(TDbType, const QString&) {
    return {};
}
