// Writes the program's desktop entry for an installed program: run by `cmake --install`, which
// knows where the program's link lands (the Exec line names it) only then.
#include "shell/fileassociations.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make-desktop-entry <installed program> <entry file>\n");
        return 2;
    }
    const QByteArray bytes = ProgramDesktopEntry(args[1], OfferedAssociationTypes());
    QFile file(args[2]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "make-desktop-entry: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
