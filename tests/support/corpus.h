#pragma once
// Where the tests and benchmarks find their real input from other Debian packages: the PHP of
// wordpress, php-tcpdf and the PHP frameworks, the scripts and sheets of the libjs packages, the
// pages of the documentation packages. They are read under one root, /usr/share, or the folder
// CORVEL_CORPUS_ROOT names, laid out the same way: language_tests' corpus check points it at a
// copy of a package with files added, removed and edited, to prove that no test depends on the
// version installed.
//
// A corpus test holds whatever version Debian serves: it compares with an oracle run at test
// time or checks a property every version has, never what one version's files held. A package's
// main file (jquery.js of libjs-jquery, bootstrap.css of libjs-bootstrap5, tcpdf.php of
// php-tcpdf) is the package; any other file a test names may be gone from a later version: the
// test leaves it out and says so, and fails only when the package itself is missing.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <iostream>

inline QString CorpusRoot() {
    const QString root = qEnvironmentVariable("CORVEL_CORPUS_ROOT");
    return root.isEmpty() ? QStringLiteral("/usr/share") : QDir::cleanPath(root);
}

// A path under /usr/share ("wordpress/wp-includes"), under the corpus root instead.
inline QString CorpusPath(const QString& UnderShare) {
    return CorpusRoot() + u'/' + UnderShare;
}
inline QString CorpusPath(const char* UnderShare) {
    return CorpusPath(QString::fromUtf8(UnderShare));
}

// The files of Paths that are there; those that are not go to Missing.
inline QStringList PresentCorpusFiles(const QStringList& Paths, QStringList* Missing = nullptr) {
    QStringList present;
    for (const QString& path : Paths) {
        if (QFile::exists(path))
            present << path;
        else if (Missing)
            *Missing << path;
    }
    return present;
}

// Whether a file a test names is gone from the installed version of its package, whose folder
// under the root is Package: then the test leaves it out, and this says so. False when the file
// is there, or when the package is missing too (the test's own check of the file fails then).
inline bool CorpusFileLeftOut(const QString& Path, const char* Package) {
    if (QFile::exists(Path) || !QFile::exists(CorpusPath(Package)))
        return false;
    std::cout << "[ corpus   ] left out, not in the installed version: " << Path.toStdString()
              << "\n";
    return true;
}
