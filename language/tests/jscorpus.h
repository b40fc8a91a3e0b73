#pragma once
// Real scripts for the JavaScript parser's tests and benchmark, where Debian installs them (under
// the corpus root, tests/support/corpus.h): jQuery (libjs-jquery), Bootstrap 5 (libjs-bootstrap5)
// and jQuery UI (libjs-jquery-ui).
#include "tests/support/corpus.h"

#include <QFile>
#include <QString>
#include <QStringList>

inline QString JqueryScript() {
    return CorpusPath("javascript/jquery/jquery.js");
}

inline QStringList JsTestScripts() {
    return {
        JqueryScript(),                                      // 290 KB
        CorpusPath("javascript/bootstrap5/js/bootstrap.js"), // 150 KB
        CorpusPath("javascript/jquery-ui/jquery-ui.js"),     // 550 KB
    };
}

// The text of a script read as UTF-8; empty when it cannot be read.
inline QString ReadJsScript(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}
