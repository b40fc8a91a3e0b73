// The full-screen preview window in the assembled program: opened from the Tools menu with an
// HTML document in front, it shows the document's page between its rulers with the screen sizes
// to choose from, and a save of the document (Ctrl+S) shows the saved text in it.
#include "app/program.h"
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "commands/dataactions.h"
#include "documents/childform.h"
#include "editor/view/easyeditor.h"
#include "preview/previewwindow.h"
#include "preview/webpreview.h"
#include "shell/larkwell.h"
#include "tests/support/eventwait.h"
#include "tests/support/pagescript.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

QString Eval(TfmPreview& W, const QString& Script) {
    return EvalInPage(W.Browser()->View(), Script);
}

// The item of the main window's Tools menu that runs Command, as the menu shows it.
QAction* ToolsMenuItem(const char* Command) {
    auto* tools = TestProgram().Window().findChild<QMenu*>(QStringLiteral("MenuTools"));
    if (!tools)
        return nullptr;
    emit tools->aboutToShow();
    for (QAction* a : tools->actions())
        if (a->objectName() == QLatin1String(Command))
            return a;
    return nullptr;
}

TEST(FullScreenPreview, OpensOnTheDocumentAndFollowsItsSaves) {
    if (const QString why = ScenarioSkipReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TChildForm* form = OpenMarked(
        "fullpreview.html",
        "<html><head><title>full</title></head>\n<body><p id=\"p\">first|</p></body></html>\n");
    ASSERT_NE(form, nullptr);
    QAction* item = ToolsMenuItem("ActPreviewFull");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(QString(item->text()).remove(u'&'), QStringLiteral("Full Screen Preview..."));
    ASSERT_TRUE(item->isEnabled()) << item->statusTip().toStdString();
    item->trigger();
    QCoreApplication::processEvents();

    TfmPreview* w = PreviewWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Preview"));
    // Nothing stored yet: it opens maximised.
    EXPECT_TRUE(w->isMaximized());
    ASSERT_TRUE(
        WaitUntil([&] { return Eval(*w, QStringLiteral("document.title")) == "full"; }, 20000));
    EXPECT_EQ(w->Browser()->Location(), QUrl::fromLocalFile(form->FName));
    EXPECT_EQ(w->edAddress->currentText(), QStringLiteral("Generate Preview File"));
    // The rulers along the page, and the sizes to choose from.
    EXPECT_TRUE(w->PaintBoxX->isVisible());
    EXPECT_TRUE(w->PaintBoxY->isVisible());
    EXPECT_GT(w->Browser()->View()->x(), 0);
    EXPECT_GT(w->cbxSize->count(), 1);
    EXPECT_EQ(w->cbxSize->itemText(0), QStringLiteral("Fit to Window"));

    // Typed into the document and saved: the window shows the saved text.
    RunSteps(form->Editor(), QStringLiteral("' and saved'"));
    PressKey(form->Editor()->viewport(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(form->Editor()->Modified());
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Eval(*w, QStringLiteral("document.getElementById('p').textContent")) ==
                   "first and saved";
        },
        20000));

    // Esc hides it; the menu brings the same window back.
    w->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == w; }, 5000));
    QTest::keyClick(w->Browser()->View()->focusProxy(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    ToolsMenuItem("ActPreviewFull")->trigger();
    EXPECT_EQ(PreviewWindow(), w);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // The main window is the active one again for the scenarios after this one.
    TestProgram().Window().activateWindow();
    EXPECT_TRUE(
        WaitUntil([&] { return QApplication::activeWindow() == &TestProgram().Window(); }, 5000));
    CloseAllTestDocuments();
}

} // namespace
