// The PHP rule file against PHP's own tokenizer: php-classes.php classifies every byte of the
// WordPress and tcpdf sources as comment, string, variable, inline HTML or other code, and the
// highlighter's tokens, mapped onto the same classes, must agree on all but a small fraction of
// the bytes that are not blanks.
//
// Differences the comparison does not see, because both sides put them in one class: keywords
// PHP calls names ("self", "parent", "true"), casts ("(int)"), names and symbols in general, and
// interpolations inside strings (PHP tokenizes "{$a['k']}" further; both sides count the whole
// interpolation as a variable). Differences it counts but that do no harm: "$$name" (one variable
// token here, "$" and a variable to PHP). When the test was written 3 bytes of 13.3 million
// differed, all of them "$$name"; the bound below is 0.01%.

#include "editor/model/easyparser.h"
#include "tests/support/corpus.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace {

QStringList CorpusFiles() {
    QStringList files;
    QDirIterator it(CorpusPath("wordpress"), {QStringLiteral("*.php")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    if (QFile::exists(CorpusPath("php/tcpdf/tcpdf.php")))
        files << CorpusPath("php/tcpdf/tcpdf.php");
    return files;
}

char ClassOfToken(const QString& Name) {
    if (Name == QLatin1String("twhitespace"))
        return ' ';
    if (Name == QLatin1String("tphpcomment"))
        return 'C';
    if (Name == QLatin1String("tphpstring"))
        return 'S';
    if (Name == QLatin1String("tphpvar") || Name == QLatin1String("tphpstringvar"))
        return 'V';
    if (Name.startsWith(QLatin1String("tphp")))
        return 'O';
    return 'H'; // markup, styles, scripts, and the data after __halt_compiler
}

// The class of every byte of the file as the PHP rule file highlights it.
QByteArray HighlightClasses(const TEasyParser& P, const QByteArray& Bytes) {
    // A file that is not UTF-8 is read byte for byte, so characters and bytes stay aligned.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(Bytes);
    const bool latin1 = utf8.hasError();
    if (latin1)
        text = QString::fromLatin1(Bytes);
    QByteArray out;
    out.reserve(Bytes.size());
    TEasyParserLineState st = P.InitialLineState();
    std::vector<TEasyTokenRun> runs;
    int start = 0;
    const int n = int(text.size());
    while (start <= n) {
        int end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        P.HighlightLine(line, st, &runs);
        for (const TEasyTokenRun& r : runs) {
            const char c = ClassOfToken(P.Tokens().value(r.Token));
            for (int k = r.Start; k < r.Start + r.Length; ++k) {
                const char16_t u = line[k].unicode();
                const int bytes = latin1 || u < 0x80      ? 1
                                  : u < 0x800             ? 2
                                  : QChar::isSurrogate(u) ? 2
                                                          : 3;
                out.append(bytes, c);
            }
        }
        if (end >= n)
            break;
        const int breakLen = text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1;
        out.append(breakLen, ' ');
        start = end + breakLen;
    }
    return out;
}

} // namespace

TEST(PhpOracle, HighlightingAgreesWithPhpsTokenizer) {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    const QStringList files = CorpusFiles();
    if (php.isEmpty() || files.isEmpty())
        GTEST_SKIP() << "php-cli or the corpus packages are not installed";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile list(tmp.filePath(QStringLiteral("files.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(files.join(u'\n').toUtf8() + '\n');
    list.close();
    QProcess proc;
    proc.start(php, {QStringLiteral("-d"), QStringLiteral("memory_limit=-1"),
                     QStringLiteral(CORVEL_SOURCE_DIR "/tests/schemes/php-classes.php"),
                     list.fileName(), tmp.filePath(QStringLiteral("classes.txt"))});
    ASSERT_TRUE(proc.waitForFinished(300000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    QFile classes(tmp.filePath(QStringLiteral("classes.txt")));
    ASSERT_TRUE(classes.open(QIODevice::ReadOnly));

    TEasyParser parser;
    QFile scheme(QStringLiteral(CORVEL_SOURCE_DIR "/data/parsers/PHPParser.dat"));
    ASSERT_TRUE(scheme.open(QIODevice::ReadOnly));
    parser.SetRulesText(QString::fromUtf8(scheme.readAll()));

    qint64 compared = 0;
    qint64 differing = 0;
    std::map<std::pair<char, char>, qint64> pairs;         // (PHP's class, ours) -> bytes
    std::map<std::pair<char, char>, std::string> examples; // the first place of each
    QString worstFile;
    double worstShare = 0;
    int filesSeen = 0;
    while (!classes.atEnd()) {
        QByteArray line = classes.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        const int tab = int(line.indexOf('\t'));
        ASSERT_GT(tab, 0);
        const QString path = QString::fromUtf8(line.left(tab));
        const QByteArray theirs = line.mid(tab + 1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        ASSERT_EQ(theirs.size(), bytes.size()) << path.toStdString();
        const QByteArray ours = HighlightClasses(parser, bytes);
        ASSERT_EQ(ours.size(), bytes.size()) << path.toStdString();
        qint64 fileCompared = 0, fileDiffering = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char b = bytes[i];
            if (b == ' ' || b == '\t' || b == '\n' || b == '\r')
                continue;
            ++fileCompared;
            if (ours[i] != theirs[i]) {
                ++fileDiffering;
                if (pairs[{theirs[i], ours[i]}]++ == 0)
                    examples[{theirs[i], ours[i]}] =
                        path.toStdString() + ":" + std::to_string(bytes.left(i).count('\n') + 1);
            }
        }
        compared += fileCompared;
        differing += fileDiffering;
        if (fileCompared > 0 && double(fileDiffering) / double(fileCompared) > worstShare) {
            worstShare = double(fileDiffering) / double(fileCompared);
            worstFile = path;
        }
        ++filesSeen;
    }
    EXPECT_EQ(filesSeen, files.size());
    ASSERT_GT(compared, 0);
    const double share = double(differing) / double(compared);
    QString detail;
    for (const auto& [k, v] : pairs)
        detail += QStringLiteral(" php %1 / ours %2: %3 bytes, first at %4\n")
                      .arg(QChar::fromLatin1(k.first))
                      .arg(QChar::fromLatin1(k.second))
                      .arg(v)
                      .arg(QString::fromStdString(examples[k]));
    RecordProperty("bytes", std::to_string(compared));
    RecordProperty("differing", std::to_string(differing));
    EXPECT_LT(share, 0.0001) << differing << " of " << compared << " bytes differ (" << share * 100
                             << "%); worst file " << worstFile.toStdString() << " ("
                             << worstShare * 100 << "%)\n"
                             << detail.toStdString();
    std::cout << "[ oracle   ] " << differing << " of " << compared << " bytes differ ("
              << share * 100 << "%)\n"
              << detail.toStdString();
}
