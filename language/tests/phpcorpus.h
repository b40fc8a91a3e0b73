#pragma once
// PHP sources from Debian's packages, the real input of the PHP parser's tests and benchmark:
// wordpress, php-tcpdf, php-laravel-framework, php-symfony, php-twig and smarty4, under the
// corpus root (tests/support/corpus.h). Missing packages give no files. Which files a version
// holds decides no test: what is checked on them holds for any PHP.
#include <QString>
#include <QStringList>

// Every .php file of one package's folder, sorted.
QStringList PhpCorpusFiles(const QString& Folder);
// The folders of the corpus packages that are installed.
QStringList PhpCorpusFolders();
// Count files of each installed package, spread evenly over its sorted list (the same every
// run).
QStringList PhpCorpusSample(int PerPackage);
// A file's text: UTF-8, or byte for byte when it is not valid UTF-8.
QString ReadPhpFile(const QString& Path);
