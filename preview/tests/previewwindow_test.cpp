// The full-size preview window on the real engine: the address box, the screen sizes, the
// rulers, the zoom keys, the bookmarklets, the scroll position over a refresh, the developer
// tools, the engine commands and the refresh after a save.
#include "preview/tests/previewtesting.h"

#include "foundation/sysprocs.h"
#include "preview/previewwindow.h"
#include "shell/appfolders.h"
#include "shell/globalsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>

namespace {

QString LongPage(const QString& Title) {
    QString html = QStringLiteral("<html><head><title>%1</title></head><body>").arg(Title);
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>line %1</p>\n").arg(i);
    return html + QStringLiteral("</body></html>\n");
}

class FullPreview : public PreviewTest {
protected:
    void TearDown() override {
        FreePreviewWindow();
        Own.reset();
        PreviewTest::TearDown();
    }
    // A window of the test's own (not the program's one window).
    TfmPreview& Make() {
        Own = std::make_unique<TfmPreview>(Window.get());
        Own->resize(900, 700);
        Own->show();
        return *Own;
    }
    // Data files of a program folder of the test's own; the program's own files stay as they are.
    void UseProgramFolder(const QList<std::pair<QString, QByteArray>>& Files) {
        const QString folder = Box.Path(QStringLiteral("program/"));
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : Files)
            WriteFile(folder + name, bytes);
        SetProgramFolder(folder);
    }
    static bool WaitLoaded(TfmPreview& W, int Ms = 10000) {
        QSignalSpy spy(&W, &TfmPreview::PreviewLoaded);
        return spy.wait(Ms);
    }
    static QString Eval(TfmPreview& W, const QString& Script) {
        return EvalIn(W.Browser()->View(), Script);
    }
    static void Enter(TfmPreview& W, const QString& Text) {
        W.edAddress->setEditText(Text);
        QTest::keyClick(W.edAddress->lineEdit(), Qt::Key_Return);
    }
    std::unique_ptr<TfmPreview> Own;
};

TEST_F(FullPreview, TypedAddresses) {
    const QString file = File(QStringLiteral("typed.html"), "<title>typed</title>ok");
    TfmPreview& w = Make();
    const struct {
        QString Typed;
        QString Shown;
    } cases[] = {
        {QStringLiteral("example.invalid/page"), QStringLiteral("http://example.invalid/page")},
        {QStringLiteral("https://example.invalid/a"), QStringLiteral("https://example.invalid/a")},
        {QStringLiteral("ftp://example.invalid/"), QStringLiteral("ftp://example.invalid/")},
        {QStringLiteral("no-such-file.html"), QStringLiteral("http://no-such-file.html")},
        {file, file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        Enter(w, c.Typed);
        EXPECT_EQ(w.FURL, c.Shown);
        // The new address is the second entry, under "Generate Preview File".
        EXPECT_EQ(w.edAddress->itemText(0), QStringLiteral("Generate Preview File"));
        EXPECT_EQ(w.edAddress->itemText(1), c.Shown);
        EXPECT_EQ(w.edAddress->currentText(), c.Shown);
    }
    // The file's own page is what the engine shows.
    ASSERT_TRUE(WaitFor([&] { return Eval(w, QStringLiteral("document.title")) == "typed"; }));
    EXPECT_EQ(w.Browser()->Location(), QUrl::fromLocalFile(file));
    // An address entered twice is listed once.
    const int count = w.edAddress->count();
    Enter(w, file);
    EXPECT_EQ(w.edAddress->count(), count);
    // "Generate Preview File" goes back to the active document.
    const QString doc = File(QStringLiteral("doc.html"), "<title>doc</title>");
    Open(doc, QStringLiteral("<title>doc</title>"))->FormActivate();
    w.edAddress->setCurrentIndex(0);
    emit w.edAddress->activated(0);
    ASSERT_TRUE(WaitFor([&] { return Eval(w, QStringLiteral("document.title")) == "doc"; }));
    EXPECT_EQ(w.CurFName, doc);
    EXPECT_EQ(w.FURL, doc);
}

TEST_F(FullPreview, ScreenSizesFromTheDefaultList) {
    // No data/preview_sizes.ini: the list the program knows.
    UseProgramFolder({});
    TfmPreview& w = Make();
    ASSERT_EQ(w.cbxSize->count(), 10);
    EXPECT_EQ(w.cbxSize->itemText(0), QStringLiteral("Fit to Window"));
    EXPECT_EQ(w.cbxSize->itemText(9),
              QStringLiteral("980 x 1090 - iPhone/iPad (default viewport)"));
    const int iphone = w.cbxSize->findText(QStringLiteral("320 x 480 - iPhone"));
    ASSERT_GT(iphone, 0);
    w.cbxSize->setCurrentIndex(iphone);
    emit w.cbxSize->activated(iphone);
    QWebEngineView* view = w.Browser()->View();
    EXPECT_EQ(view->size(), QSize(320, 480));
    EXPECT_EQ(AppSettings.PreviewWinSize, iphone);
    // Back to the window's size: the view fills the scroll box beside the rulers.
    w.cbxSize->setCurrentIndex(0);
    emit w.cbxSize->activated(0);
    const QSize client = w.ScrollBox->viewport()->size();
    EXPECT_EQ(view->geometry().right(), client.width() - 1);
    EXPECT_EQ(view->geometry().bottom(), client.height() - 1);
    EXPECT_EQ(AppSettings.PreviewWinSize, 0);
}

TEST_F(FullPreview, ScreenSizesFromTheDataFile) {
    UseProgramFolder({{QStringLiteral("data/preview_sizes.ini"),
                       "[screen sizes]\n400 x 300 - Small\nWhole screen\n"}});
    AppSettings.PreviewWinSize = 1;
    TfmPreview& w = Make();
    // The file's lines follow "Fit to Window"; the stored entry is chosen at the start.
    ASSERT_EQ(w.cbxSize->count(), 3);
    EXPECT_EQ(w.cbxSize->currentIndex(), 1);
    EXPECT_EQ(w.Browser()->View()->size(), QSize(400, 300));
    // A line without " x " is the screen's size.
    w.cbxSize->setCurrentIndex(2);
    emit w.cbxSize->activated(2);
    const QSize screen = w.screen()->size();
    EXPECT_EQ(w.Browser()->View()->size(), screen);
}

TEST_F(FullPreview, RulersToggleAndAreStored) {
    TfmPreview& w = Make();
    QWebEngineView* view = w.Browser()->View();
    ASSERT_TRUE(w.ActShowRulers->isChecked());
    ASSERT_TRUE(WaitFor([&] { return view->x() > 0 && w.PaintBoxX->isVisible(); }));
    EXPECT_EQ(view->y(), w.PaintBoxX->height());
    w.ActShowRulers->trigger();
    EXPECT_FALSE(AppSettings.PreviewWinRulers);
    EXPECT_FALSE(w.PaintBoxX->isVisible());
    EXPECT_FALSE(w.PaintBoxY->isVisible());
    EXPECT_EQ(view->pos(), QPoint(0, 0));
    // A window made now starts without them.
    Own.reset();
    TfmPreview& again = Make();
    EXPECT_FALSE(again.ActShowRulers->isChecked());
    EXPECT_FALSE(again.PaintBoxX->isVisible());
    again.ActShowRulers->trigger();
    EXPECT_TRUE(AppSettings.PreviewWinRulers);
    EXPECT_TRUE(again.PaintBoxY->isVisible());
    EXPECT_GT(again.Browser()->View()->x(), 0);
}

TEST_F(FullPreview, ZoomKeysStopAtTheEndSteps) {
    const QString file = File(QStringLiteral("zoom.html"), "<title>z</title>zoom");
    TfmPreview& w = Make();
    Enter(w, file);
    ASSERT_TRUE(WaitFor([&] { return Eval(w, QStringLiteral("document.title")) == "z"; }));
    QWebEngineView* view = w.Browser()->View();
    QWidget* keys = view->focusProxy();
    ASSERT_NE(keys, nullptr);
    const struct {
        Qt::Key Key;
        int Presses;
        int Step;
        double Factor;
    } cases[] = {
        {Qt::Key_Plus, 12, 11, 5.0},
        {Qt::Key_0, 1, 0, 1.0},
        {Qt::Key_Minus, 10, -7, 0.25},
        {Qt::Key_Equal, 1, -6, 1.0 / 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Step);
        for (int i = 0; i < c.Presses; ++i)
            QTest::keyClick(keys, c.Key, Qt::ControlModifier);
        EXPECT_EQ(w.WebkitBrowserCustomZoom, c.Step);
        EXPECT_NEAR(view->zoomFactor(), c.Factor, 0.001);
    }
    // Without Ctrl the key is the page's.
    QTest::keyClick(keys, Qt::Key_Plus);
    EXPECT_EQ(w.WebkitBrowserCustomZoom, -6);
}

TEST_F(FullPreview, BookmarkletNumberingGapEndsTheList) {
    UseProgramFolder(
        {{QStringLiteral("data/preview/bookmarklets/bookmarklets.ini"),
          "[Bookmarklets]\nName1=First\nScript1=one.js\nName2=\nScript2=two.js\n"
          "Script3=three.js\nName4=Fourth\nScript4=four.js\n"},
         {QStringLiteral("data/preview/bookmarklets/one.js"), "document.title = 'ran one';"}});
    const QString file = File(QStringLiteral("bm.html"), "<title>bm</title>page");
    TfmPreview& w = Make();
    Enter(w, file);
    ASSERT_TRUE(WaitFor([&] { return Eval(w, QStringLiteral("document.title")) == "bm"; }));
    const auto items = [&] {
        QStringList names;
        for (QAction* a : w.ToolsMenu->actions())
            if (a->objectName().startsWith(QLatin1String("miSnippet")))
                names << a->objectName() + u'=' + a->text();
        return names;
    };
    emit w.ToolsMenu->aboutToShow();
    // Name3 is missing: the list ends at 2 though 4 exists; an empty name is "Bookmarklet".
    EXPECT_EQ(items(), QStringList({QStringLiteral("miSnippet1=First"),
                                    QStringLiteral("miSnippet2=Bookmarklet")}));
    // Opened again, nothing is added twice.
    emit w.ToolsMenu->aboutToShow();
    EXPECT_EQ(items().size(), 2);
    w.ToolsMenu->findChild<QAction*>(QStringLiteral("miSnippet1"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return Eval(w, QStringLiteral("document.title")) == "ran one"; }));
}

TEST_F(FullPreview, ScrollIsKeptOverARefreshOfTheSameDocument) {
    const QString first = File(QStringLiteral("first.html"), LongPage("first").toUtf8());
    const QString second = File(QStringLiteral("second.html"), LongPage("second").toUtf8());
    TChildForm* a = Open(first, LongPage("first"));
    a->FormActivate();
    ShowFullScreenPreview(Window.get());
    TfmPreview* w = PreviewWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Eval(*w, QStringLiteral("document.title")) == "first"; }));
    EXPECT_EQ(w->Browser()->Location(), QUrl::fromLocalFile(first));
    Eval(*w, QStringLiteral("window.scrollTo(0, 600); 1"));
    ASSERT_TRUE(WaitFor([&] { return w->StoredScrollY == 600; }));
    // The changed document is shown from a copy of its text: a new address, where it was.
    QApplication::setActiveWindow(w);
    QSignalSpy loads(w, &TfmPreview::PreviewLoaded);
    a->Editor()->Lines().Insert(0, QStringLiteral("<!-- changed -->"));
    a->Editor()->SetModified(true);
    QTest::keyClick(w->Browser()->View()->focusProxy(), Qt::Key_F5);
    ASSERT_TRUE(loads.wait(10000));
    EXPECT_NE(w->Browser()->Location(), QUrl::fromLocalFile(first));
    EXPECT_TRUE(WaitFor(
        [&] { return Eval(*w, QStringLiteral("window.pageYOffset")) == QLatin1String("600"); }));
    // Refreshed again (F5), the same copy comes back where it was.
    QTest::keyClick(w->Browser()->View()->focusProxy(), Qt::Key_F5);
    ASSERT_TRUE(loads.wait(10000));
    EXPECT_TRUE(WaitFor(
        [&] { return Eval(*w, QStringLiteral("window.pageYOffset")) == QLatin1String("600"); }));
    // Another document starts at the top.
    TChildForm* b = Open(second, LongPage("second"));
    b->FormActivate();
    w->RefreshBrowsers(true, false);
    ASSERT_TRUE(WaitFor([&] { return Eval(*w, QStringLiteral("document.title")) == "second"; }));
    ASSERT_TRUE(WaitFor([&] { return !loads.isEmpty() && loads.last().at(0).toBool(); }));
    EXPECT_EQ(Eval(*w, QStringLiteral("window.pageYOffset")), QStringLiteral("0"));
}

TEST_F(FullPreview, SaveRefreshesTheWindowShowingTheFile) {
    const QString file = File(QStringLiteral("saved.html"), "<title>before</title>");
    TChildForm* f = Open(file, QStringLiteral("<title>before</title>"));
    f->FormActivate();
    ShowFullScreenPreview(Window.get());
    TfmPreview* w = PreviewWindow();
    ASSERT_TRUE(WaitFor([&] { return Eval(*w, QStringLiteral("document.title")) == "before"; }));
    WriteFile(file, "<title>after</title>");
    RefreshPreviewWindowAfterSave(file);
    EXPECT_TRUE(WaitFor([&] { return Eval(*w, QStringLiteral("document.title")) == "after"; }));
    // Hidden (Esc), the window is left alone.
    QApplication::setActiveWindow(w);
    QTest::keyClick(w->Browser()->View()->focusProxy(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    WriteFile(file, "<title>hidden</title>");
    RefreshPreviewWindowAfterSave(file);
    ShowFullScreenPreview(Window.get());
    EXPECT_EQ(PreviewWindow(), w);
    EXPECT_TRUE(WaitFor([&] { return Eval(*w, QStringLiteral("document.title")) == "hidden"; }));
}

TEST_F(FullPreview, DeveloperToolsDockBesideThePage) {
    const QString file = File(QStringLiteral("dev.html"), "<title>dev</title>tools");
    TfmPreview& w = Make();
    Enter(w, file);
    ASSERT_TRUE(WaitFor([&] { return Eval(w, QStringLiteral("document.title")) == "dev"; }));
    QWebEnginePage* page = w.Browser()->View()->page();
    w.ActDevTools->trigger();
    ASSERT_TRUE(w.DevToolsPanel->isVisible());
    EXPECT_EQ(w.DevToolsPanel->widget(), w.Browser()->DevToolsView());
    EXPECT_NE(page->devToolsPage(), nullptr);
    EXPECT_EQ(w.dockWidgetArea(w.DevToolsPanel), Qt::RightDockWidgetArea);
    // At most 1000 pixels wide: the tools take half of the window.
    ASSERT_TRUE(WaitFor([&] { return std::abs(w.DevToolsPanel->width() - w.width() / 2) < 40; }));
    // Closed by the panel's own button: the command follows.
    w.DevToolsPanel->close();
    EXPECT_FALSE(w.ActDevTools->isChecked());
    EXPECT_EQ(page->devToolsPage(), nullptr);
    // And the command opens them again.
    w.ActDevTools->trigger();
    EXPECT_TRUE(w.DevToolsPanel->isVisible());
    EXPECT_NE(page->devToolsPage(), nullptr);
    w.ActDevTools->trigger();
    EXPECT_FALSE(w.DevToolsPanel->isVisible());
    EXPECT_EQ(page->devToolsPage(), nullptr);
    // "Inspect Element" of the page's context menu opens them again.
    QWebEngineView* view = w.Browser()->View();
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QAction* inspect = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QMenu* m : view->findChildren<QMenu*>())
            if ((inspect = m->findChild<QAction*>(QStringLiteral("InspectElement"))))
                return true;
        return false;
    }));
    inspect->trigger();
    EXPECT_TRUE(w.ActDevTools->isChecked());
    EXPECT_TRUE(w.DevToolsPanel->isVisible());
    EXPECT_NE(page->devToolsPage(), nullptr);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

TEST_F(FullPreview, EngineCommandsKeepTheirSettingOnTheOneView) {
    TfmPreview& w = Make();
    QWebEngineView* view = w.Browser()->View();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(w.ActEdge->isEnabled());
    EXPECT_FALSE(w.ActEdge->isVisible());
    const struct {
        QAction* Action;
        int Stored;
        bool ChoiceVisible;
    } cases[] = {{w.ActIE, 0, true}, {w.ActWebkit, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        c.Action->trigger();
        EXPECT_EQ(AppSettings.PreviewBrowser, c.Stored);
        EXPECT_TRUE(c.Action->isChecked());
        EXPECT_EQ(w.Browser()->View(), view);
        // The choice shows while the stored engine is the old one, or the data file asks.
        EXPECT_EQ(w.ActIE->isVisible(), c.ChoiceVisible);
    }
}

} // namespace
