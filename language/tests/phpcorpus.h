#pragma once
// PHP sources from Debian's packages, the real input of the PHP parser's tests and benchmark:
// wordpress, php-tcpdf, php-laravel-framework, php-symfony, php-twig and smarty4. Missing
// packages give no files.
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
