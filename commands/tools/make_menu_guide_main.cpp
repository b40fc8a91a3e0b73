// Writes the guide's pages of the menus into the folder given: run by the build, which lays the
// guide out beside the program.
#include "commands/menuguide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make-menu-guide <guide folder>\n");
        return 2;
    }
    const QString folder = args[1];
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make-menu-guide: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    for (const TGuideFile& page : MenuGuidePages()) {
        QFile file(QDir(folder).filePath(page.Name));
        const QByteArray bytes = page.Html.toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "make-menu-guide: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
