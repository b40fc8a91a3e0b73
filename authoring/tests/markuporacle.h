#pragma once
// The outside parsers the markup tests read written pages with: Tidy's messages on a page and
// html5lib's reading of an element's attributes (both installed by scripts/install-deps.sh).
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline QString FindProgram(const QString& Name) {
    // The system's interpreter first: that is where the distribution installs its modules.
    const QString system = QStringLiteral("/usr/bin/") + Name;
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(Name);
}

// Runs Program; its standard output, or a null string when it could not run.
inline QString RunProgram(const QString& Program, const QStringList& Args,
                          int* ExitCode = nullptr) {
    QProcess p;
    p.setProgram(Program);
    p.setArguments(Args);
    p.start();
    if (!p.waitForStarted(30000))
        return QString();
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    if (ExitCode)
        *ExitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Tidy's messages on a file without their line and column: a message moved by an edit is
// still the same message.
inline QSet<QString> TidyMessages(const QString& Tidy, const QString& File) {
    static const QRegularExpression position(QStringLiteral("^line \\d+ column \\d+ - "));
    QSet<QString> out;
    const QString reply = RunProgram(Tidy, {QStringLiteral("-errors"), QStringLiteral("-q"), File});
    for (QString line : reply.split(u'\n', Qt::SkipEmptyParts))
        out.insert(line.remove(position).trimmed());
    return out;
}

// The attributes of every element named Tag, as html5lib reads them: "name=value" lines, one
// element after the other, separated by "--".
inline QString Html5libAttributes(const QString& Python, const QString& File, const QString& Tag) {
    const QString script = QStringLiteral(
        "import sys, html5lib\n"
        "doc = html5lib.parse(open(sys.argv[1], 'rb'), namespaceHTMLElements=False)\n"
        "for e in doc.iter(sys.argv[2]):\n"
        "    for k, v in e.attrib.items():\n"
        "        print(k + '=' + v)\n"
        "    print('--')\n");
    int code = -1;
    const QString out = RunProgram(Python, {QStringLiteral("-c"), script, File, Tag}, &code);
    return code == 0 ? out : QStringLiteral("error: ") + out;
}

inline bool WriteUtf8(const QString& Path, const QString& Text) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Text.toUtf8()) == Text.toUtf8().size();
}

// Finds the oracle's programs: empty when both are there, else why a test cannot use them.
inline QString MissingOracle(QString& Tidy, QString& Python) {
    Tidy = FindProgram(QStringLiteral("tidy"));
    Python = FindProgram(QStringLiteral("python3"));
    if (Tidy.isEmpty())
        return QStringLiteral("tidy is not installed (scripts/install-deps.sh installs it)");
    if (Python.isEmpty() ||
        RunProgram(Python, {QStringLiteral("-c"), QStringLiteral("import html5lib")}, nullptr)
            .contains(QLatin1String("Error")))
        return QStringLiteral(
            "python3-html5lib is not installed (scripts/install-deps.sh installs it)");
    return QString();
}

// A page for the oracle to read, Body in its body: an HTML 5 page, or with Xhtml an XHTML 1.0
// Strict one.
inline QString OraclePage(bool Xhtml, const QString& Body) {
    const QString head =
        Xhtml ? QStringLiteral(
                    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n"
                    "<head>\n"
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n")
              : QStringLiteral(
                    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    return head + QStringLiteral("<title>t</title>\n</head>\n<body>\n") + Body +
           QStringLiteral("\n</body>\n</html>\n");
}
