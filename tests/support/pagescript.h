#pragma once
// The result of a script run in a web engine view's page, for tests that look into a preview.
#include "tests/support/eventwait.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

// The script's result as text; empty without a view or when no answer came within Ms.
inline QString EvalInPage(QWebEngineView* View, const QString& Script, int Ms = 5000) {
    if (!View)
        return QString();
    bool done = false;
    QString result;
    View->page()->runJavaScript(Script, [&](const QVariant& V) {
        result = V.toString();
        done = true;
    });
    WaitUntil([&] { return done; }, Ms);
    return result;
}
