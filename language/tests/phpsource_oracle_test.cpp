// The outline against PHP's own tokenizer: tests/php/php-outline.php lists with token_get_all
// the classes, interfaces, traits, enums, functions, methods, class constants, enum cases and
// declared properties (qualified name and line; for classes the parent and the traits) of a
// sample of the corpus files that PHP's parser accepts, and ParsePhpOutline must give the same
// set for each file. The slow tests (language_slow_tests) compare every file of the corpus.
//
// Differences by design, taken out of the parser's side before comparing:
//   closures          an item with an empty name; the tokenizer list has none
//   anonymous classes a class item named "class@anonymous" with its members; the tokenizer
//                     list leaves them out
//   define()          constants from define() calls; the tokenizer list has none
// Statements that declare several names ("const A = 1, B = 2;", "public $a, $b;") give each
// name, as the tokenizer list does.
// What the comparison does not see: interfaces a class implements and the parents of
// interfaces (never read).
#include "language/phpsource.h"
#include "language/tests/phpcorpus.h"
#include "tests/support/corpus.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

// Count files of each corpus package, the same every run, and two big ones.
QStringList OracleSample(int PerPackage) {
    QStringList files = PhpCorpusSample(PerPackage);
    for (const char* big : {"wordpress/wp-includes/functions.php", "php/tcpdf/tcpdf.php"})
        if (QFile::exists(CorpusPath(big)) && !files.contains(CorpusPath(big)))
            files << CorpusPath(big);
    return files;
}

// The parser's outline of Text in the oracle's lines.
QSet<QString> OutlineLines(const QString& Text, bool AllVariables) {
    std::vector<int> lineStarts{1};
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text[i] == u'\n')
            lineStarts.push_back(int(i) + 2);
    auto lineOf = [&lineStarts](int Pos) {
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), Pos) -
                   lineStarts.begin());
    };
    TPhpItems items;
    ParsePhpOutline(Text, AllVariables, AllVariables, items);
    // Anonymous classes: their extent, to leave their members out.
    std::vector<std::pair<int, int>> anonymous;
    for (const TPhpItem& it : items)
        if (it.ItemType == pitClass && IsAnonymousPhpClass(it.Name))
            anonymous.push_back({it.Start, it.Start + std::max(it.Length, 1)});
    auto inAnonymous = [&anonymous](int Pos) {
        return std::any_of(anonymous.begin(), anonymous.end(),
                           [Pos](auto r) { return Pos >= r.first && Pos < r.second; });
    };
    QSet<QString> lines;
    for (const TPhpItem& it : items) {
        if (inAnonymous(it.Start))
            continue;
        const QString line = QString::number(lineOf(it.Start));
        switch (it.ItemType) {
        case pitClass:
            lines << QStringLiteral("class\t%1\t%2\t%3").arg(it.Name, line, it.ClassExtends);
            break;
        case pitFunction: {
            const QString& name = it.Name;
            if (name.isEmpty())
                break; // a closure
            if (it.ClassName.isEmpty())
                lines << QStringLiteral("function\t%1\t%2").arg(name, line);
            else
                lines << QStringLiteral("method\t%1::%2\t%3").arg(it.ClassName, name, line);
            break;
        }
        case pitConstant:
            if (Text.mid(it.Start - 1, 6).compare(QLatin1String("define"), Qt::CaseInsensitive) ==
                0)
                break;
            lines << QStringLiteral("const\t%1\t%2")
                         .arg(it.ClassName.isEmpty() ? it.Name : it.ClassName + "::" + it.Name,
                              line);
            break;
        case pitProperty:
            lines << QStringLiteral("property\t%1::%2\t%3").arg(it.ClassName, it.Name, line);
            break;
        default:
            break;
        }
    }
    return lines;
}

void CheckOutlineAgainstTokenizer(const QStringList& files) {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php.isEmpty() || files.isEmpty())
        GTEST_SKIP() << "php-cli or the corpus packages are not installed";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile list(tmp.filePath(QStringLiteral("files.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(files.join(u'\n').toUtf8() + '\n');
    list.close();
    QProcess proc;
    // The tokenizer is an extension of its own in Debian's php: the script runs with the
    // system's configuration.
    proc.start(php, {QStringLiteral("-d"), QStringLiteral("memory_limit=-1"),
                     QStringLiteral(CORVEL_SOURCE_DIR "/language/tests/php/php-outline.php"),
                     list.fileName(), tmp.filePath(QStringLiteral("outline.txt"))});
    ASSERT_TRUE(proc.waitForFinished(-1));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString()
                                  << proc.readAllStandardOutput().toStdString();
    QFile outline(tmp.filePath(QStringLiteral("outline.txt")));
    ASSERT_TRUE(outline.open(QIODevice::ReadOnly));

    std::map<QString, QSet<QString>> theirs;
    QStringList rejected;
    QString current;
    while (!outline.atEnd()) {
        QString line = QString::fromUtf8(outline.readLine());
        line.chop(line.endsWith(u'\n') ? 1 : 0);
        if (line.startsWith(QLatin1String("F\t"))) {
            current = line.mid(2);
            theirs[current];
        } else if (line.startsWith(QLatin1String("S\t"))) {
            rejected << line.mid(2);
            current.clear();
        } else if (!current.isEmpty()) {
            theirs[current] << line;
        }
    }
    ASSERT_GT(theirs.size(), files.size() / 2) << "PHP's parser rejected most of the sample";

    int declarations = 0;
    QStringList faults;
    for (const auto& [path, expected] : theirs) {
        const QString text = ReadPhpFile(path);
        const QSet<QString> ours = OutlineLines(text, false);
        // Variables listed and grouped (as the Code Explorer shows them) change no declaration.
        const QSet<QString> withVariables = OutlineLines(text, true);
        if (withVariables != ours)
            faults << path + QStringLiteral(": with variables: ") +
                          QStringList((withVariables - ours).values()).join(u' ') +
                          QStringLiteral(" / without: ") +
                          QStringList((ours - withVariables).values()).join(u' ');
        declarations += int(expected.size());
        for (const QString& e : expected)
            if (!ours.contains(e))
                faults << path + QStringLiteral(": missing ") + e;
        for (const QString& o : ours)
            if (!expected.contains(o))
                faults << path + QStringLiteral(": extra ") + o;
    }
    std::cout << "[ oracle   ] " << theirs.size() << " files (" << rejected.size()
              << " rejected by PHP's parser), " << declarations << " declarations, "
              << faults.size() << " differences\n";
    EXPECT_GT(declarations, 0);
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 60).join(u'\n').toStdString();
}

} // namespace

#ifdef CORVEL_PHP_ORACLE_EVERY_FILE
// Every file of the corpus (about 7,000): a minute or so, so it runs with the slow tests.
TEST(PhpSourceOracle, OutlineAgreesWithPhpsTokenizerOnEveryFile) {
    CheckOutlineAgainstTokenizer(OracleSample(1000000));
}
#else
// A sample of 30 files of each package; CORVEL_PHP_ORACLE_ALL=1 takes every file.
TEST(PhpSourceOracle, OutlineAgreesWithPhpsTokenizer) {
    CheckOutlineAgainstTokenizer(
        OracleSample(qEnvironmentVariableIntValue("CORVEL_PHP_ORACLE_ALL") ? 1000000 : 30));
}
#endif
