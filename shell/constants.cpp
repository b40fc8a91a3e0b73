#include "shell/constants.h"

std::array<TDocTypeDef, DocTypeDefCount> DocTypeDefs;
QList<TParserData> ParserDataTable;
QList<TSupportedFileType> FileTypeGroups;

QString gsInterfaceLanguage = QStringLiteral("English");
QString gsLanguageFile = QStringLiteral("lang/Languages.sib");
// The web root of the local server as Debian lays it out.
QString gsFolderMappings = QStringLiteral("/var/www/html/=http://localhost/");
QString gsAssociations = QStringLiteral("css,scss,less,js,php,twig,tpl,xml,md");
QString gsDocType = QStringLiteral("PHP");
QString gsCompatFile = QStringLiteral("compat.ini");
QString gsCSSSpec = QStringLiteral("CSS Actual");
QString gsHTMLSpec = QStringLiteral("HTML 5");
QString gsLegacyHTMLSpec = QStringLiteral("HTML 4.01");
QString gsWMLSpec = QStringLiteral("WML 1.1");
QString gsFilexFilter = QStringLiteral("*");
