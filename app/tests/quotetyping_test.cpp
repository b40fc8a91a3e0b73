// Typing after a quote the editor closed by itself: the Smart Tag shows beside the caret, inside
// the editor's text area, and the keys that follow go on into the document. Built twice: for the
// offscreen platform with the other scenarios, and for a headless Wayland compositor of its own
// (weston), where a window of its own would take the keyboard from the editor and show anywhere
// the compositor likes. The keys go to the window that has the keyboard, as a person's do.
#include "app/tests/programfixture.h"
#include "app/tests/scenariosteps.h"
#include "documents/childform.h"
#include "documents/smarttag.h"
#include "editor/view/easyeditor.h"
#include "shell/globalsettings.h"
#include "shell/larkwell.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The window a person's keys go to: the one with the keyboard. A compositor with no keyboard
// at all (headless weston) gives none the keyboard; then the main window, where they would go.
QWindow* KeyWindow() {
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus;
    return TLarkwell::MainForm()->windowHandle();
}

void TypeIntoKeyWindow(const QString& Text) {
    for (const QChar c : Text) {
        QTest::keyClick(KeyWindow(), c.toLatin1());
        QCoreApplication::processEvents();
    }
}

// The program's windows on the screen.
QList<QWindow*> ShownWindows() {
    QList<QWindow*> shown;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown << w;
    return shown;
}

} // namespace

// The two builds' tests go by different names: ctest tells them apart by name alone.
#ifdef CORVEL_SCENARIOS_ON_WAYLAND
#define QUOTE_TYPING QuoteTypingOnWayland
#else
#define QUOTE_TYPING QuoteTyping
#endif

TEST(QUOTE_TYPING, TheSmartTagShowsInTheEditorAndTheKeysGoOn) {
    if (!ScenarioSkipReason().isEmpty())
        GTEST_SKIP() << ScenarioSkipReason().toStdString();
    const TAppSettings saved = AppSettings;
    AppSettings.SmartButton = true;
    AppSettings.DoubleQuoteAutoComplete = true;
    TLarkwell* main = TLarkwell::MainForm();
    ASSERT_NE(main, nullptr);
    TChildForm* form = OpenMarked("quote.php", "<?php\n|\n");
    ASSERT_NE(form, nullptr);
    TCustomEasyEdit* editor = form->Editor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    editor->setFocus();
    QCoreApplication::processEvents();
    const QList<QWindow*> before = ShownWindows();
    ASSERT_EQ(KeyWindow(), main->windowHandle());

    TypeIntoKeyWindow(QStringLiteral("x = \""));
    EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nx = \"|\"");
    TfmSmart* tag = SmartTag();
    ASSERT_TRUE(tag->isVisible()) << "no Smart Tag after the closed quote";
    EXPECT_FALSE(tag->isWindow());
    EXPECT_EQ(tag->parentWidget(), editor->viewport());
    EXPECT_TRUE(editor->viewport()->rect().contains(tag->geometry()))
        << "the Smart Tag at " << tag->geometry().x() << "," << tag->geometry().y()
        << " outside the text area";
    // Beside the caret: right of it and below its line.
    const QPoint caret = editor->TextToPixelPoint(editor->CurrentPosition());
    EXPECT_GE(tag->x(), caret.x());
    EXPECT_GT(tag->y(), caret.y());
    // No window of its own came up to take the keyboard: the keys still go to the main window
    // and in it to the editor.
    EXPECT_EQ(ShownWindows(), before);
    EXPECT_EQ(KeyWindow(), main->windowHandle());
    EXPECT_EQ(main->focusWidget(), editor);

    TypeIntoKeyWindow(QStringLiteral("abc"));
    EXPECT_EQ(MarkedText(editor).toStdString(), "<?php\nx = \"abc|\"");
    EXPECT_EQ(KeyWindow(), main->windowHandle());
    // A typed key closes it.
    EXPECT_FALSE(tag->isVisible());
    CloseAllTestDocuments();
    AppSettings = saved;
}
