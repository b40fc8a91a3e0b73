#pragma once
// Where a library's heading lies in the hosted-library dialog's visible page, for tests that
// click it as a person would.
#include "tests/support/pagescript.h"
#include "tools/jslibrarydialog.h"
#include "webbridge/pagebridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QString>

// The centre of the heading of that text in the dialog's list, in the view's pixels, scrolled
// into view first; (-1, -1) when the list has no such heading.
inline QPoint JsLibraryHeadingCentre(TfmInsertJSLibrary& Dialog, const QString& Heading) {
    const QString script =
        QStringLiteral("(function (t) { var h = Array.from(document.querySelectorAll('h3'))"
                       ".find(x => x.textContent === t); if (!h) return ''; h.scrollIntoView();"
                       "var r = h.getBoundingClientRect();"
                       "return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2});"
                       " })(%1)")
            .arg(TPageBridge::JsString(Heading));
    const QJsonObject at =
        QJsonDocument::fromJson(EvalInPage(Dialog.WebkitBrowser, script).toUtf8()).object();
    if (at.isEmpty())
        return {-1, -1};
    return {int(at.value(QStringLiteral("x")).toDouble()),
            int(at.value(QStringLiteral("y")).toDouble())};
}
