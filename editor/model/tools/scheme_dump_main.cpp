// scheme-dump: compiles a scheme and shows what it makes of text files.
//   scheme-dump SCHEME [FILE...]     (no FILE: standard input)
#include "editor/model/tools/schemedump.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        err << "usage: scheme-dump SCHEME [FILE...]\n"
               "Compiles SCHEME and prints, for every line of every FILE (standard input when\n"
               "none), its styled runs by style name and the state at the line end.\n";
        // A missing scheme argument counts as wrong use and exits with 2, while an explicit
        // request for help exits with 0; both print to standard error, so standard output carries
        // nothing but dumps.
        return args.isEmpty() ? 2 : 0;
    }
    TEasyParser parser;
    QString error;
    if (!SchemeDumpLoad(parser, args[0], &error)) {
        err << args[0] << ": " << error << "\n";
        return 1;
    }
    QStringList files = args.mid(1);
    if (files.isEmpty())
        files.append(QStringLiteral("-"));
    // A scheme that was read but has compile errors does not end the run: its messages are part of
    // every dump, and the exit code is 3 unless a file below fails to open.
    int rc = parser.CompileError().isEmpty() ? 0 : 3;
    for (const QString& name : files) {
        QFile f;
        // The comma expression sets the name before opening.
        bool ok = name == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                             : (f.setFileName(name), f.open(QIODevice::ReadOnly));
        if (!ok) {
            err << name << ": " << f.errorString() << "\n";
            // An unreadable file replaces a 3 with 1, and the files after it are still dumped.
            rc = 1;
            continue;
        }
        if (files.size() > 1)
            out << "== " << name << "\n";
        out << SchemeDump(parser, SchemeDumpSplitLines(QString::fromUtf8(f.readAll())));
    }
    return rc;
}
