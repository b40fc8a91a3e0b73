#include "shell/constants.h"

std::array<TDocTypeDef, DocTypeDefCount> DocTypeDefs;
QList<TParserData> ParserDataTable;
QList<TSupportedFileType> FileTypeGroups;

QString gsLanguageFile = QStringLiteral("lang/Languages.sib");
// The web root of the local server as Debian lays it out.
QString gsFolderMappings = QStringLiteral("/var/www/html/=http://localhost/");
QString gsCompatFile = QStringLiteral("compat.ini");
QString gsLegacyHTMLSpec = QStringLiteral("HTML 4.01");
QString gsWMLSpec = QStringLiteral("WML 1.1");

QString AppTitle = QStringLiteral("Corvel PHP 2025");
