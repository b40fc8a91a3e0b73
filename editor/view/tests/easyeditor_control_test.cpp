// The control's own surface: what it is after construction, the position stack, the fold
// buttons, the mouse cursor, the global settings and a caret on a line longer than the bar.
#include "editor/view/easyeditor.h"

#include "editor/model/easysettings.h"
#include "editor/view/easyeditsettings.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

TEST(EasyEditControl, WhatAControlIsAfterConstruction) {
    TEasyEdit e;
    // The expected size is scaled from 96 dpi with integer division, as the fraction is dropped:
    // at 144 dpi, 185 * 144 / 96 gives 277 and 89 * 144 / 96 gives 133.
    const int dpi = e.logicalDpiX();
    EXPECT_EQ(e.size(), QSize(185 * dpi / 96, 89 * dpi / 96));
    EXPECT_EQ(e.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(e.ScrollBars(), ssNone);
    EXPECT_EQ(e.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(e.HideScrollBars());
    EXPECT_FALSE(e.HideCaret());
    EXPECT_FALSE(e.HideSelection());
    EXPECT_TRUE(e.WantReturns());
    EXPECT_FALSE(e.WantTabs());
    EXPECT_EQ(e.BlockIndent(), 2);
    EXPECT_EQ(e.MaxScrollPos(), 255);
    EXPECT_EQ(e.AutoCompletePause(), 500);
    EXPECT_EQ(e.HintPause(), 500);
    EXPECT_EQ(e.CodeParamChars(), QStringLiteral("."));
    EXPECT_EQ(e.AutoCorrectDelims(), QStringLiteral(" .,;:\t"));
    EXPECT_EQ(e.BorderStyle(), bsSingle);
    EXPECT_EQ(e.BorderColor(), EasyColorBtnShadow);
    EXPECT_EQ(e.Color(), EasyColorWindow);
    EXPECT_EQ(e.Options(), EasyDefaultEditorOptions());
    EXPECT_EQ(e.Options2(), TEasyEditorOptions2());
    EXPECT_EQ(e.CollapseOptions(), EasyDefaultCollapseOptions());
    EXPECT_EQ(e.PageType(), ptNormal);
    EXPECT_FALSE(e.WordWrap());
    EXPECT_FALSE(e.DrawLineBookmarks());
    EXPECT_FALSE(e.UseGlobalSettings());
    EXPECT_EQ(e.EditSource(), e.InternalEditSource());
    EXPECT_EQ(e.font().family(), QStringLiteral("Liberation Mono"));
    // Every control is on the program's list while it lives.
    const auto& all = TCustomEasyEdit::Controls();
    EXPECT_NE(std::find(all.begin(), all.end(), &e), all.end());
    {
        // The list was taken by reference, so it shows the newcomer without being fetched again. A
        // new control goes to the back, and leaving this block destroys it, after which e must be
        // the last entry once more.
        TEasyEdit other;
        EXPECT_EQ(all.back(), &other);
    }
    EXPECT_EQ(all.back(), &e);
}

// Each case pushes a position, edits the text elsewhere or at that spot, and pops the position to
// see where it went. Points are (column, line), both counted from 0.
TEST(EasyEditControl, PushedPositionsFollowTheEditsMadeMeanwhile) {
    TEasyEdit e;
    TCustomEasyEditSource* doc = e.EditSource();
    doc->Strings().SetText(QStringLiteral("abcdef\nghijkl\nmnopqr\nstuvwx"));
    struct Case {
        const char* Name;
        QPoint Pushed;
        std::function<void()> Edit;
        QPoint Popped;
    } cases[] = {
        {"an insertion before it on its line moves it right",
         {4, 1},
         [&] {
             // Two characters go in at column 1, left of the pushed column 4, so the position ends
             // at 4 + 2 = 6.
             e.SetCurrentPosition(QPoint(1, 1));
             doc->InsertString(QStringLiteral("XY"));
         },
         {6, 1}},
        {"an insertion after it leaves it",
         {1, 1},
         [&] {
             e.SetCurrentPosition(QPoint(3, 1));
             doc->InsertString(QStringLiteral("XY"));
         },
         {1, 1}},
        {"a deletion at its column leaves it",
         {2, 0},
         [&] {
             // The deletion takes "cd", starting exactly at the pushed column. What lies at or
             // before the start of a deletion does not move.
             e.SetCurrentPosition(QPoint(2, 0));
             doc->DeleteString(2);
         },
         {2, 0}},
        {"a line broken above it moves it down",
         {3, 2},
         [&] {
             e.SetCurrentPosition(QPoint(2, 0));
             doc->BreakString();
         },
         {3, 3}},
        {"a line joined above it moves it up and along",
         {3, 1},
         [&] {
             e.SetCurrentPosition(QPoint(6, 0));
             doc->JoinStrings();
         },
         {9, 0}},
    };
    for (const Case& c : cases) {
        // The previous case left its edit in the text, so each case starts from a fresh copy. This
        // comes before the push, otherwise replacing the text would itself count as an edit made
        // meanwhile.
        doc->Strings().SetText(QStringLiteral("abcdef\nghijkl\nmnopqr\nstuvwx"));
        e.PushPosition(c.Pushed);
        c.Edit();
        EXPECT_EQ(e.PopPosition(), c.Popped) << c.Name;
        // Popping must also remove the entry, or the next case would start with a stack that is
        // not empty.
        EXPECT_EQ(e.StoredPositionCount(), 0) << c.Name;
    }
    // Popped from an empty stack: the start of the text.
    EXPECT_EQ(e.PopPosition(), QPoint(0, 0));
}

TEST(EasyEditControl, AFoldButtonClickOpensAndClosesTheFold) {
    TEasyEdit e;
    e.resize(300, 200);
    TCustomEasyEditSource* doc = e.EditSource();
    TEasySourceOptions o = doc->Options();
    o.Include(srAllowHiddenLines);
    doc->SetOptions(o);
    e.Lines().SetText(QStringLiteral("head\n  a\n  b\ntail"));
    TEasyStrings& s = e.Lines();
    s.SetHideLines(true);
    for (int i : {1, 2}) {
        TEasyItemStates st = s.GetItemState(i);
        st.Include(istHidden);
        s.SetItemState(i, st);
        s.SetHiddenLevel(i, 1);
    }
    s.SetExpanded(0, true);
    s.SetCollapsed(0, true);
    std::vector<std::pair<int, int>> clicks;
    e.OnGutterClick = [&](TCustomEasyEdit*, int Line, int Index, int) {
        clicks.emplace_back(Line, Index);
    };
    // Of the four lines, "head" and "tail" remain. The clicks below prove something only if the
    // fold starts closed.
    ASSERT_EQ(e.VisibleLineCount(), 2);
    e.DoGutterClick(0, 12, 0); // the collapsed fold's button
    EXPECT_EQ(e.VisibleLineCount(), 4);
    e.DoGutterClick(0, 13, 0); // the expanded one's
    EXPECT_EQ(e.VisibleLineCount(), 2);
    e.DoGutterClick(0, 3, 0); // another picture: no fold changes
    EXPECT_EQ(e.VisibleLineCount(), 2);
    // The handler hears of every click in order, including the two that switched the fold.
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{0, 12}, {0, 13}, {0, 3}}));
}

TEST(EasyEditControl, TheMouseCursorOverGutterMinimapAndSelection) {
    TEasyEdit e;
    e.resize(500, 200);
    e.LineNumbers().SetVisible(true);
    e.Lines().SetText(QStringLiteral("first line\nsecond line\nthird"));
    TEasyEditorOptions2 o = e.Options2();
    o.Include(eoMinimap);
    e.SetOptions2(o);
    e.SetSelection(QRect(QPoint(2, 1), QPoint(6, 1)), slStream);
    // The points are worked out from the painter's own metrics, so the cases hold whatever size
    // the font has. For instance, lh + lh / 2 is the middle of the second row, and 3 * cw + 1 is
    // one pixel into column 3.
    const int cw = e.Painter().GetDefaultCharWidth();
    const int lh = e.Painter().GetDefaultLineHeight();
    const int left = e.GetTextLeft();
    struct Case {
        const char* Name;
        QPoint At;
        Qt::CursorShape Shape;
    } cases[] = {
        {"text", {left + cw, lh / 2}, Qt::IBeamCursor},
        {"the gutter", {left - 3, lh / 2}, Qt::ArrowCursor},
        {"the selection", {left + 3 * cw + 1, lh + lh / 2}, Qt::ArrowCursor},
        {"beside the selection", {left + 8 * cw + 1, lh + lh / 2}, Qt::IBeamCursor},
        {"the minimap", {e.viewport()->width() - 3, lh / 2}, Qt::ArrowCursor},
        {"below the text", {left + cw, 10 * lh}, Qt::IBeamCursor},
    };
    for (const Case& c : cases) {
        // The move is sent straight to the viewport with no button held, so the control need not
        // be shown and no drag is begun.
        QMouseEvent move(QEvent::MouseMove, QPointF(c.At), e.viewport()->mapToGlobal(QPointF(c.At)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(e.viewport(), &move);
        EXPECT_EQ(e.viewport()->cursor().shape(), c.Shape) << c.Name;
    }
}

namespace {
// Global settings that mark the controls they are applied to.
class TMarkingSettings : public TEasySettings {
public:
    // A block indent of 7 differs from the 2 a new control has, so reading 7 proves that these
    // settings arrived. Objects of another type are left alone.
    void ApplySettings(QObject* Instance) override {
        if (auto* e = qobject_cast<TCustomEasyEdit*>(Instance))
            e->SetBlockIndent(7);
    }
};
} // namespace

TEST(EasyEditControl, GlobalSettingsAreAppliedToTheControl) {
    // The predicate says which objects the settings are for, and the factory makes them. Both must
    // be registered before the control is told to use global settings.
    RegisterGlobalSettings([](QObject* I) { return qobject_cast<TCustomEasyEdit*>(I) != nullptr; },
                           [] { return std::make_unique<TMarkingSettings>(); });
    TEasyEdit e;
    e.SetUseGlobalSettings(true);
    EXPECT_EQ(e.BlockIndent(), 7);
    // The control's own document follows the setting while no other is attached.
    EXPECT_TRUE(e.InternalEditSource()->UseGlobalSettings());
    // The registration is global to the program, so it is dropped here. The checks above do not
    // return on failure, so this line is reached even when one of them fails.
    FreeGlobalSettings();
}

TEST(EasyEditControl, ACaretBeyondTheBarsRangeIsStillScrolledIntoView) {
    TEasyEdit e;
    e.resize(300, 100);
    e.SetScrollBars(ssBoth);
    e.Lines().SetText(QString(1000, u'x'));
    ASSERT_EQ(e.MaxScrollPos(), 255);
    // All three columns exceed the bar's range of 255. The last is the position after the final
    // character, where the caret stands at the end of the line.
    for (const int col : {300, 900, 1000}) {
        e.SetCurrentPosition(QPoint(col, 0));
        // The pixel position is taken after the caret has moved, so it includes the scrolling, and
        // it must fall between the text's edges.
        const int x = e.TextToPixelPoint(QPoint(col, 0)).x();
        EXPECT_GE(x, e.GetTextLeft()) << col;
        EXPECT_LE(x, e.GetTextRight() - 2) << col;
    }
}
