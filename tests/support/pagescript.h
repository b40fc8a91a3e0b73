#pragma once
// The result of a script run in a web engine page, for tests that look into a page.
#include "tests/support/eventwait.h"

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

// The script's result; invalid without a page (one being made again, say) or when no answer
// came within Ms.
inline QVariant RunInPage(QWebEnginePage* Page, const QString& Script, int Ms = 20000) {
    QVariant result;
    if (!Page)
        return result;
    bool done = false;
    Page->runJavaScript(Script, [&](const QVariant& V) {
        result = V;
        done = true;
    });
    WaitUntil([&] { return done; }, Ms);
    return result;
}

// The script's result as text; empty without a view or when no answer came within Ms.
inline QString EvalInPage(QWebEngineView* View, const QString& Script, int Ms = 5000) {
    return View ? RunInPage(View->page(), Script, Ms).toString() : QString();
}
