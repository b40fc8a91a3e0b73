// The preview on the real engine: view modes, loads, the bridge, refused addresses, popups,
// zoom and the scroll position across a refresh.
#include "preview/tests/previewtesting.h"

#include "platform/userinterface.h"
#include "preview/previewrules.h"

#include <QFileInfo>
#include <QTabBar>

namespace {

using PreviewEngine = PreviewTest;

const QString Page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>T</title></head>\n"
                                    "<body>\n<h1>Hello</h1>\n<p>a</p>\n<p>b</p>\n<p>c</p>\n"
                                    "</body></html>\n");

TEST_F(PreviewEngine, ViewModesShowThePage) {
    const QString file = File(QStringLiteral("page.html"), Page.toUtf8());
    TChildForm* f = Open(file, Page);
    f->FormActivate();
    TChildFormPreview& p = PreviewOf(f);
    f->TabSet()->setCurrentIndex(tabVSplitPreview);
    ASSERT_TRUE(WaitLoaded(p));
    QWebEngineView* view = p.Engine().View();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_GT(view->width(), 100);
    EXPECT_GT(view->height(), 100);
    EXPECT_EQ(Eval(p, QStringLiteral("document.title")), QStringLiteral("T"));
    EXPECT_EQ(QUrl(p.GetPreviewLocation()).toLocalFile(), file);
}

} // namespace
