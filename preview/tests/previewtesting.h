#pragma once
// What the preview tests share: the document windows' sandbox with a window whose preview is
// installed, and waiting for the engine without a fixed sleep.
#include "documents/tests/documenttesting.h"
#include "preview/childformpreview.h"
#include "preview/webpreview.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineView>

#include <functional>

class PreviewTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        OnDocumentWindowCreated = [](TChildForm* Form) { InstallDocumentPreview(*Form); };
    }
    void TearDown() override {
        OnDocumentWindowCreated = nullptr;
        DocumentTest::TearDown();
    }
    static TChildFormPreview& PreviewOf(TChildForm* Form) {
        return *dynamic_cast<TChildFormPreview*>(Form->Preview());
    }
    // Runs the event loop until Done holds (checked every 10 ms); false after Ms.
    static bool WaitFor(const std::function<bool()>& Done, int Ms = 10000) {
        return WaitUntil(Done, Ms);
    }
    // Waits for the preview's next load to end.
    static bool WaitLoaded(TChildFormPreview& P, int Ms = 10000) {
        QSignalSpy spy(&P, &TChildFormPreview::PreviewLoaded);
        return spy.wait(Ms);
    }
    // The result of a script in the page, as text (empty after Ms).
    static QString Eval(TChildFormPreview& P, const QString& Script, int Ms = 5000) {
        return EvalIn(P.Engine().View(), Script, Ms);
    }
    // The same in any engine view (empty without one).
    static QString EvalIn(QWebEngineView* view, const QString& Script, int Ms = 5000) {
        return EvalInPage(view, Script, Ms);
    }
};
