/*
 * Lists the corpus folders that exist, walks each for PHP files, and picks sample files by index
 * from those lists; reading a file's text is a separate step.
 */
#include "language/tests/phpcorpus.h"

#include "tests/support/corpus.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>

QStringList PhpCorpusFiles(const QString& Folder) {
    QStringList files;
    QDirIterator it(Folder, {QStringLiteral("*.php")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator guarantees no order; the sample's indices need a fixed one.
    files.sort();
    return files;
}

QStringList PhpCorpusFolders() {
    QStringList folders;
    for (const char* f :
         {"wordpress", "php/tcpdf", "php/Illuminate", "php/Symfony", "php/Twig", "php/smarty4"})
        if (QDir(CorpusPath(f)).exists())
            folders << CorpusPath(f);
    return folders;
}

QStringList PhpCorpusSample(int PerPackage) {
    QStringList sample;
    for (const QString& folder : PhpCorpusFolders()) {
        const QStringList files = PhpCorpusFiles(folder);
        const qsizetype n = files.size();
        const qsizetype take = std::min<qsizetype>(PerPackage, n);
        // With 10 files and take 4 this picks indices 0, 2, 5 and 7; an empty folder gives take 0,
        // so nothing is divided by zero.
        for (qsizetype k = 0; k < take; ++k)
            sample << files[k * n / take];
    }
    return sample;
}

QString ReadPhpFile(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}
