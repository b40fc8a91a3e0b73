// make-libraries: writes the shipped library definitions (data/libraries) from what Debian
// installs: the list "libraries.ini", the item file of Bootstrap 5's classes, ids and custom
// properties (libjs-bootstrap5) and the library database with Laravel's PHP declarations
// (php-laravel-framework and its php-illuminate-* packages), read by our own parsers.
//     make-libraries <output folder> [<bootstrap.css> <Illuminate folder>]
// scripts/libraries/make-libraries.sh runs it over the source tree's data/libraries.
#include "foundation/myunicode.h"
#include "language/codeindexdb.h"
#include "language/docstylesheets.h"
#include "language/tools/librarydata.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

namespace {

bool WriteText(const QString& Path, const QString& Text) {
    QString error;
    if (WriteFileAtomic(Path, Text.toUtf8(), false, error))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(Path), qPrintable(error));
    return false;
}

QStringList PhpFiles(const QString& Folder) {
    QStringList files;
    QDirIterator it(Folder, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The library database is shipped read-only: written in one transaction, then turned into a
// plain rollback-journal file (a WAL file could not be opened where it cannot be written) and
// compacted.
bool WriteLibraryDatabase(const QString& Path, const TPhpItems& Items) {
    const QString temp = Path + QStringLiteral(".new");
    QFile::remove(temp);
    if (CreateLibraryTablesAt(temp) == ciFailed)
        return false;
    try {
        auto connection = OpenLibraryDatabase(temp);
        connection->Connect();
        StorePhpItemsOn(*connection, Items);
        connection->Commit();
        connection->Close();
    } catch (const EProgramError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(temp), qPrintable(e.Message()));
        return false;
    }
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(temp).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA journal_mode=DELETE; VACUUM;", nullptr, nullptr, nullptr) ==
                  SQLITE_OK;
    sqlite3_close(db);
    QFile::remove(temp + QStringLiteral("-wal"));
    QFile::remove(temp + QStringLiteral("-shm"));
    QFile::remove(Path);
    return ok && QFile::rename(temp, Path);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: make-libraries <output folder> [<bootstrap.css> "
                             "<Illuminate folder>]\n");
        return 2;
    }
    const QString out = QDir(args[1]).absolutePath() + u'/';
    const QString bootstrap =
        args.size() == 4 ? args[2]
                         : QStringLiteral("/usr/share/javascript/bootstrap5/css/bootstrap.css");
    const QString illuminate =
        args.size() == 4 ? args[3] : QStringLiteral("/usr/share/php/Illuminate");
    if (!QFile::exists(bootstrap) || !QDir(illuminate).exists()) {
        std::fprintf(stderr, "missing %s or %s (libjs-bootstrap5, php-laravel-framework)\n",
                     qPrintable(bootstrap), qPrintable(illuminate));
        return 1;
    }
    QDir().mkpath(out);

    TCSSItems css;
    CollectCssItems(bootstrap, css, true);
    const QString itemFile = CssLibraryItemFile(css, QStringLiteral("Bootstrap 5"));

    const QStringList files = PhpFiles(illuminate);
    const TPhpItems php = LibraryPhpItems(files, QStringLiteral("Laravel"));

    const QString list = QStringLiteral("[%ext_libraries]\n"
                                        "1=Bootstrap 5#Laravel\n"
                                        "\n"
                                        "[%Bootstrap 5]\n"
                                        "entries=bootstrap5.ini\n"
                                        "filetype=HTML\n"
                                        "\n"
                                        "[%Laravel]\n"
                                        "objects=libraries.sqlite\n"
                                        "filetype=PHP\n");
    if (!WriteText(out + QStringLiteral("bootstrap5.ini"), itemFile) ||
        !WriteText(out + QStringLiteral("libraries.ini"), list) ||
        !WriteLibraryDatabase(out + QStringLiteral("libraries.sqlite"), php))
        return 1;
    std::printf("Bootstrap 5: %d CSS items; Laravel: %d PHP items from %d files\n", int(css.size()),
                int(php.size()), int(files.size()));
    return 0;
}
