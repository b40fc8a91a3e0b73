#pragma once
// Real pages for the markup scanners' tests and benchmark, where Debian installs them: HTML from
// the documentation packages debian-reference-en and developers-reference, and the PHP templates
// of the wordpress package. A handful of each, of different sizes and from both generators of
// the documentation (XHTML with an XML declaration; HTML5 with scripts).
#include <QFile>
#include <QString>
#include <QStringList>

// The HTML pages, smallest first.
inline QStringList MarkupTestPages() {
    return {
        QStringLiteral("/usr/share/developers-reference/search.html"),                // 4 KB
        QStringLiteral("/usr/share/developers-reference/scope.html"),                 // 8 KB
        QStringLiteral("/usr/share/debian-reference/apa.en.html"),                    // 11 KB
        QStringLiteral("/usr/share/debian-reference/ch08.en.html"),                   // 48 KB
        QStringLiteral("/usr/share/developers-reference/best-pkging-practices.html"), // 127 KB
        QStringLiteral("/usr/share/debian-reference/ch02.en.html"),                   // 305 KB
    };
}

// WordPress's PHP templates: markup with PHP code islands in text, attributes and tag names.
inline QStringList MarkupTestTemplates() {
    return {
        QStringLiteral("/usr/share/wordpress/wp-admin/options-general.php"),
        QStringLiteral("/usr/share/wordpress/wp-admin/install.php"),
        QStringLiteral("/usr/share/wordpress/wp-admin/edit-form-advanced.php"),
        QStringLiteral("/usr/share/wordpress/wp-admin/about.php"),
        QStringLiteral("/usr/share/wordpress/wp-login.php"),
    };
}

// The files of Names that are not there, for a message naming the packages to install.
inline QStringList MissingMarkupFiles(const QStringList& Names) {
    QStringList missing;
    for (const QString& name : Names)
        if (!QFile::exists(name))
            missing << name;
    return missing;
}

// A file's text as UTF-8 (every page here is UTF-8 without a byte order mark).
inline QString ReadMarkupFile(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}
