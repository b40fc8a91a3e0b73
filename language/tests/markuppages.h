#pragma once
// Real pages for the markup scanners' tests and benchmark, where Debian installs them (under the
// corpus root, tests/support/corpus.h): HTML from the documentation packages debian-reference-en
// and developers-reference, and the PHP templates of the wordpress package. A handful of each,
// of different sizes and from both generators of the documentation (XHTML with an XML
// declaration; HTML5 with scripts). A later version may lack a page: the lists hold those that
// are there, and a test fails only when a package itself is missing.
#include "tests/support/corpus.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <iostream>

// The HTML pages named, smallest first.
inline QStringList MarkupPageNames() {
    return {
        CorpusPath("developers-reference/search.html"),                // 4 KB
        CorpusPath("developers-reference/scope.html"),                 // 8 KB
        CorpusPath("debian-reference/apa.en.html"),                    // 11 KB
        CorpusPath("debian-reference/ch08.en.html"),                   // 48 KB
        CorpusPath("developers-reference/best-pkging-practices.html"), // 127 KB
        CorpusPath("debian-reference/ch02.en.html"),                   // 305 KB
    };
}

// WordPress's PHP templates named: markup with PHP code islands in text, attributes and tag
// names.
inline QStringList MarkupTemplateNames() {
    return {
        CorpusPath("wordpress/wp-admin/options-general.php"),
        CorpusPath("wordpress/wp-admin/install.php"),
        CorpusPath("wordpress/wp-admin/edit-form-advanced.php"),
        CorpusPath("wordpress/wp-admin/about.php"),
        CorpusPath("wordpress/wp-login.php"),
    };
}

// The pages and templates named that the installed versions hold.
inline QStringList MarkupTestPages() {
    return PresentCorpusFiles(MarkupPageNames());
}
inline QStringList MarkupTestTemplates() {
    return PresentCorpusFiles(MarkupTemplateNames());
}

// The packages of the pages (and of the templates too with Templates) that are not installed,
// for a message naming them; empty when all are.
inline QString MissingMarkupPackages(bool Templates) {
    QStringList missing;
    const std::pair<const char*, const char*> packages[] = {
        {"debian-reference", "debian-reference-en"},
        {"developers-reference", "developers-reference"},
        {"wordpress", "wordpress"}};
    for (const auto& [folder, package] : packages)
        if ((Templates || QLatin1String(folder) != QLatin1String("wordpress")) &&
            !QFile::exists(CorpusPath(folder)))
            missing << QString::fromLatin1(package);
    return missing.isEmpty() ? QString()
                             : QStringLiteral("packages missing (scripts/install-deps.sh): ") +
                                   missing.join(u' ');
}

// Says which pages and templates named the installed versions lack: they are left out.
inline void NoteMissingMarkupFiles() {
    QStringList missing;
    PresentCorpusFiles(MarkupPageNames() + MarkupTemplateNames(), &missing);
    if (!missing.isEmpty())
        std::cout << "[ corpus   ] left out, not in the installed version: "
                  << missing.join(u' ').toStdString() << "\n";
}

// A file's text as UTF-8 (every page here is UTF-8 without a byte order mark).
inline QString ReadMarkupFile(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}
