// The Smart Tag on real document windows: the paste re-indent it can take back, where it is
// placed, when it goes by itself, and what its menu items switch off.
#include "documents/smarttag.h"

#include "documenttesting.h"
#include "markedtext.h"

#include "shell/globalsettings.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

class SmartTagTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        AppSettings.ReindentOnPaste = true;
        AppSettings.SmartButton = true;
        AppSettings.TabsToSpaces = true;
        AppSettings.BlockIndent = 4;
    }
    void TearDown() override {
        CloseSmartTag();
        DocumentTest::TearDown();
    }
    TChildForm* Window(const QString& Name, const char* Marked) {
        TChildForm* f = Open(Name, QString());
        LoadMarked(*f->Editor(), QString::fromUtf8(Marked));
        f->FormActivate();
        return f;
    }
    static std::string Text(TChildForm* F) {
        QString s = F->Editor()->Lines().GetTextAsStr();
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return s.toStdString();
    }
};

const char* Indented = "<?php\nif (1) {\n    a();\n|}\n";
const QString Pasted = QStringLiteral("b();\n  c();\n    d();\n");

// The pasted lines take the document's steps; the Smart Tag's undo puts them in as they were
// on the clipboard, as one step that a single undo takes away again.
TEST_F(SmartTagTest, UndoOfTheReindentRestoresTheClipboardText) {
    TChildForm* f = Window(QStringLiteral("a.php"), Indented);
    QGuiApplication::clipboard()->setText(Pasted);
    f->Editor()->PasteFromClipboard();
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    a();\nb();\n    c();\n        d();\n}\n");
    TfmSmart* tag = SmartTag();
    ASSERT_TRUE(tag->isVisible());
    EXPECT_EQ(tag->SmartButtonType(), sbtReindentOnPaste);
    EXPECT_TRUE(tag->tbUndo()->isVisible());
    EXPECT_EQ(tag->tbUndo()->text(), QStringLiteral("&Undo Mismatching Indenting Fix"));
    EXPECT_EQ(tag->tbOption()->text(),
              QStringLiteral("&Disable Mismatching Indenting Fix On Paste"));

    tag->tbUndoClick();
    EXPECT_FALSE(tag->isVisible());
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    a();\nb();\n  c();\n    d();\n}\n");
    EXPECT_TRUE(AppSettings.ReindentOnPaste);
    f->Editor()->Undo();
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    a();\n}\n");
}

// Pasted over a selection: the selection stays replaced, by the text as it was.
TEST_F(SmartTagTest, UndoAfterAPasteOverASelection) {
    TChildForm* f = Window(QStringLiteral("a.php"), "<?php\nif (1) {\n    «a();\n»}\n");
    QGuiApplication::clipboard()->setText(Pasted);
    f->Editor()->PasteFromClipboard();
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    b();\n    c();\n        d();\n}\n");
    SmartTag()->tbUndoClick();
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    b();\n  c();\n    d();\n}\n");
    EXPECT_FALSE(f->Editor()->SelAvail());
    f->Editor()->Undo();
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    a();\n}\n");
}

TEST_F(SmartTagTest, UndoFromAnotherDocumentDoesNothing) {
    TChildForm* a = Window(QStringLiteral("a.php"), Indented);
    QGuiApplication::clipboard()->setText(Pasted);
    a->Editor()->PasteFromClipboard();
    const std::string pasted = Text(a);
    TChildForm* b = Window(QStringLiteral("b.php"), "x|\n");
    SmartTag()->tbUndoClick();
    EXPECT_EQ(Text(a), pasted);
    EXPECT_EQ(Text(b), "x\n");
    // The first document gone, the Smart Tag keeps no hold on its editor.
    QGuiApplication::clipboard()->setText(Pasted);
    a->Editor()->PasteFromClipboard();
    a->Editor()->SetModified(false);
    a->CloseForm();
    Settle();
    SmartTag()->tbUndoClick();
    EXPECT_EQ(Text(b), "x\n");
}

TEST_F(SmartTagTest, NoSmartTagWhenSwitchedOffOrNothingChanged) {
    TChildForm* f = Window(QStringLiteral("a.php"), Indented);
    AppSettings.SmartButton = false;
    QGuiApplication::clipboard()->setText(Pasted);
    f->Editor()->PasteFromClipboard();
    EXPECT_EQ(Text(f), "<?php\nif (1) {\n    a();\nb();\n    c();\n        d();\n}\n");
    EXPECT_FALSE(SmartTag()->isVisible());
    AppSettings.SmartButton = true;
    QGuiApplication::clipboard()->setText(QStringLiteral("e();\n    f();\n"));
    f->Editor()->PasteFromClipboard();
    EXPECT_FALSE(SmartTag()->isVisible());
    AppSettings.ReindentOnPaste = false;
    QGuiApplication::clipboard()->setText(QStringLiteral("  g();\n"));
    f->Editor()->PasteFromClipboard();
    EXPECT_FALSE(SmartTag()->isVisible());
    EXPECT_NE(Text(f).find("\n  g();\n"), std::string::npos);
}

// Below or above the caret (a line further down for the lower positions), right or left of it,
// Offset pixels away.
// It is part of the editor's text area, not a window of its own, and stays inside that area
// beside a caret at its edge.
TEST_F(SmartTagTest, PlacedFromTheCaret) {
    TChildForm* f = Window(QStringLiteral("a.php"), "<?php\n\n\n\n\n  echo| 1;\n");
    TEasyEdit& e = *f->Editor();
    const QPoint caret = e.viewport()->mapToGlobal(e.TextToPixelPoint(e.CurrentPosition()));
    const int line = e.Painter().GetDefaultLineHeight();
    TfmSmart* tag = SmartTag();
    const QSize size = tag->size();
    ASSERT_GT(size.width(), 10);
    ASSERT_GT(size.height(), 10);
    struct Case {
        TSmartButtonPos Pos;
        int Offset;
        QPoint TopLeft;
    } cases[] = {
        {sbpLowerRight, 1, caret + QPoint(1, line + 1)},
        {sbpUpperRight, 15, caret + QPoint(15, -size.height() - 15)},
        {sbpLowerLeft, 3, caret + QPoint(-size.width() - 3, line + 3)},
        {sbpUpperLeft, 2, caret + QPoint(-size.width() - 2, -size.height() - 2)},
    };
    for (const Case& c : cases) {
        tag->ExecuteSmartTag(sbtRoundBracketComplete, c.Pos, c.Offset);
        EXPECT_TRUE(tag->isVisible());
        EXPECT_FALSE(tag->isWindow());
        EXPECT_EQ(tag->parentWidget(), e.viewport());
        EXPECT_EQ(tag->mapToGlobal(QPoint(0, 0)), c.TopLeft) << int(c.Pos);
    }
    // Above the first line it would be outside the text area: it stays at its top.
    e.SetCurrentPosition(QPoint(0, 0));
    tag->ExecuteSmartTag(sbtRoundBracketComplete, sbpUpperLeft, 2);
    EXPECT_EQ(tag->y(), 0);
    EXPECT_TRUE(e.viewport()->rect().contains(tag->geometry()));
    EXPECT_EQ(tag->tbOption()->text(), QStringLiteral("&Disable Round Bracket Auto Complete"));
    EXPECT_FALSE(tag->tbUndo()->isVisible());
}

// The menu keeps the Smart Tag while it is open; closed again, the four seconds count as
// before, for this showing and every later one.
TEST_F(SmartTagTest, MenuOpenedOnceDoesNotKeepLaterSmartTags) {
    Window(QStringLiteral("a.php"), "<?php\n(|\n");
    TfmSmart* tag = SmartTag();
    tag->ExecuteSmartTag(sbtRoundBracketComplete, sbpLowerRight, 1);
    EXPECT_TRUE(tag->CloseTimer().isActive());
    EXPECT_EQ(tag->CloseTimer().interval(), 4000);
    tag->Menu()->popup(tag->mapToGlobal(QPoint(0, tag->height())));
    EXPECT_EQ(tag->MenuTag(), 1);
    tag->CloseTimerTimer();
    EXPECT_TRUE(tag->isVisible());
    tag->Menu()->hide();
    EXPECT_EQ(tag->MenuTag(), 0);
    tag->CloseTimerTimer();
    EXPECT_FALSE(tag->isVisible());

    tag->ExecuteSmartTag(sbtCurlyBracketComplete, sbpLowerRight, 1);
    tag->CloseTimerTimer();
    EXPECT_FALSE(tag->isVisible());
}

TEST_F(SmartTagTest, MenuItemsSwitchOff) {
    Window(QStringLiteral("a.php"), "<?php\n(|\n");
    TfmSmart* tag = SmartTag();
    AppSettings.optRoundBracketAutoComplete = true;
    tag->ExecuteSmartTag(sbtRoundBracketComplete, sbpLowerRight, 1);
    tag->tbOption()->trigger();
    EXPECT_FALSE(AppSettings.optRoundBracketAutoComplete);
    EXPECT_FALSE(tag->isVisible());
    tag->ExecuteSmartTag(sbtAutoReplace, sbpLowerRight, 1);
    tag->tbDisable()->trigger();
    EXPECT_FALSE(AppSettings.SmartButton);
    EXPECT_TRUE(AppSettings.AutoReplace);
    EXPECT_FALSE(tag->isVisible());
    tag->ExecuteSmartTag(sbtAutoReplace, sbpLowerRight, 1);
    tag->tbClose()->trigger();
    EXPECT_FALSE(tag->isVisible());
    EXPECT_TRUE(AppSettings.AutoReplace);
}

TEST_F(SmartTagTest, AClickInTheEditorClosesIt) {
    TChildForm* f = Window(QStringLiteral("a.php"), "<?php\n(|\n");
    SmartTag()->ExecuteSmartTag(sbtRoundBracketComplete, sbpLowerRight, 1);
    ASSERT_TRUE(SmartTag()->isVisible());
    QWidget* view = f->Editor()->viewport();
    const QPointF at(40, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    EXPECT_FALSE(SmartTag()->isVisible());
}

} // namespace
