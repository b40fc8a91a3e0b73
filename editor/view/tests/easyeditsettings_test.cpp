/*
 * Checks the objects that hold an editor's view settings: gutter, margin, divider, line numbers,
 * colours, minimap, line styles and popup items. Where an owner matters, a test hands the object a
 * fake one, calls a setter and compares the fake's counters to see which work was requested. The
 * fake also supplies the options, page type and measurements that computed widths depend on, so
 * changing it between two calls changes the second answer. The remaining checks cover clamping,
 * index limits, drag arithmetic and the pixels of the minimap's shadow.
 */
#include "editor/view/easyeditsettings.h"

#include "editor/model/easyeditsource.h"

#include <gtest/gtest.h>

namespace {
// Counts what the settings ask their editor to redo.
class TFakeOwner : public TEasyEditSettingsOwner {
public:
    // Plain public values that the getters below return as they are at the time of the call, so a
    // test can change one after the settings object has been built.
    TEasyEditorOptions Options = EasyDefaultEditorOptions();
    TEasyEditorOptions2 Options2;
    TEasySourceOptions Source;
    TEasyPageType Page = ptNormal;
    int ClientWidth = 1000;
    int CharWidth = 7;
    int NumberWidth = 0;
    bool Selection = false;
    // Running totals that nothing resets, so an expected count covers the whole test up to that
    // point.
    int Repaints = 0, SelRepaints = 0, SearchRepaints = 0, Resized = 0, Remeasured = 0,
        PageChanges = 0, Minimap = 0;

    TEasyEditorOptions SettingsEditorOptions() const override { return Options; }
    TEasyEditorOptions2 SettingsEditorOptions2() const override { return Options2; }
    bool SettingsSourceOption(int O) const override {
        return Source.Contains(TEasySourceOption(O));
    }
    TEasyPageType SettingsPageType() const override { return Page; }
    int SettingsClientWidth() const override { return ClientWidth; }
    int SettingsDefaultCharWidth() const override { return CharWidth; }
    int SettingsLineNumberWidth() const override { return NumberWidth; }
    bool SettingsHasSelection() const override { return Selection; }
    bool SettingsHasSearchRect() const override { return false; }
    void SettingsRepaint() override { ++Repaints; }
    void SettingsRepaintSelection() override { ++SelRepaints; }
    void SettingsRepaintSearchRect() override { ++SearchRepaints; }
    void SettingsGutterResized() override { ++Resized; }
    void SettingsUpdateLineNumberWidth() override { ++Remeasured; }
    void SettingsPageChanged() override { ++PageChanges; }
    void SettingsInvalidateMinimap(int, int) override { ++Minimap; }
};
} // namespace

TEST(EasyViewSettings, PensAreLimitedToTwoPixels) {
    // Declared before the settings objects, which call it through the pointer they were given, and
    // so destroyed after them.
    TFakeOwner o;
    TEasyEditorGutter g(&o);
    TEasyEditorMargin m(&o);
    TEasyLineDivider d(&o);
    const TEasyPen wide{EasyRgb(1, 2, 3), 5, Qt::SolidLine};
    g.SetPen(wide);
    m.SetPen(wide);
    d.SetPen(wide);
    EXPECT_EQ(g.Pen().Width, 2);
    EXPECT_EQ(m.Pen().Width, 2);
    EXPECT_EQ(d.Pen().Width, 2);
    // The three setters above may have counted repaints already, so only the difference matters.
    // The repeated pen still asks for width 5 while the divider reports 2, and that must not pass
    // for a change.
    const int repaints = o.Repaints;
    d.SetPen(wide); // the same value again: nothing to redo
    EXPECT_EQ(o.Repaints, repaints);
}

TEST(EasyViewSettings, GutterWidthFollowsOptionsAndLineNumbers) {
    TFakeOwner o;
    TEasyEditorGutter g(&o, 96);
    // The default width scales with the second argument: 32 at 96 becomes 32 * 144 / 96 = 48.
    EXPECT_EQ(g.Width(), 32);
    EXPECT_EQ(TEasyEditorGutter(&o, 144).Width(), 48);
    bool onGutter = true;
    // The callback captures the flag by reference, so flipping it below takes effect without
    // setting the callback again.
    g.SetLineNumbersOnGutter([&] { return onGutter; });
    o.NumberWidth = 50; // five digits do not fit into 32 pixels
    EXPECT_EQ(g.GetWidth(), 50);
    onGutter = false;
    EXPECT_EQ(g.GetWidth(), 32);
    o.Options.Exclude(eoPaintGutter);
    EXPECT_EQ(g.GetWidth(), 0);

    // The gutter's option is still excluded and its effective width 0, yet a new width must reach
    // the owner.
    o.Page = ptPageLayout;
    g.SetWidth(40);
    EXPECT_EQ(o.PageChanges, 1);
    EXPECT_EQ(o.Resized, 1);
    EXPECT_GE(o.Minimap, 1);
}

TEST(EasyViewSettings, LineNumbersRemeasureOnlyForGeometry) {
    TFakeOwner o;
    TEasyLineNumbers n(&o);
    // A negative start is clamped to 0. Neither this nor the colour asks for a remeasure; the last
    // two calls bring the count to 2.
    n.SetStartFrom(-3);
    EXPECT_EQ(n.StartFrom(), 0);
    n.SetColor(EasyRgb(9, 9, 9));
    EXPECT_EQ(o.Remeasured, 0);
    n.SetVisible(true);
    n.SetStartFrom(1);
    EXPECT_EQ(o.Remeasured, 2);
}

TEST(EasyViewSettings, ColoursRepaintWhatShowsThem) {
    TFakeOwner o;
    TEasyEditorColors c(&o);
    int changes = 0;
    c.OnChange = [&] { ++changes; };
    EXPECT_EQ(c.SelBackColor(), EasyColorHighlight);
    EXPECT_EQ(c.BracketMatchColor(), TEasyColor(0x00FFCC99));
    c.SetSelColor(EasyRgb(1, 1, 1)); // no selection: no repaint, still a change
    EXPECT_EQ(o.SelRepaints, 0);
    o.Selection = true;
    c.SetSelBackColor(EasyRgb(2, 2, 2));
    EXPECT_EQ(o.SelRepaints, 1);
    c.SetReadOnlyColor(EasyRgb(3, 3, 3)); // eoUseReadOnlyColor is off
    EXPECT_EQ(o.Repaints, 0);
    c.SetHyperStringColor(EasyRgb(4, 4, 4)); // srHighlightUrls off in the fake
    EXPECT_EQ(o.Repaints, 0);
    o.Source.Include(srHighlightUrls);
    c.SetHyperStringColor(EasyRgb(5, 5, 5));
    EXPECT_EQ(o.Repaints, 1);
    // One for each of the five setter calls, including those that caused no repaint.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(c.GetSelBackColor(false), c.InActiveSelBackColor());
    EXPECT_EQ(c.GetSelBackColor(true), EasyRgb(2, 2, 2));
}

// In the last drag case the track is the bitmap height less 50 lines of 2 pixels, 600 - 100 = 500,
// and the span is 1000 - 50 = 950. A drag of 100 pixels therefore gives 100 * 950 / 500 = 190.
TEST(EasyViewSettings, MinimapGeometry) {
    TFakeOwner o;
    TEasyEditorMinimap m(&o);
    EXPECT_EQ(m.GetWidth(), 0); // eoMinimap off
    o.Options2.Include(eoMinimap);
    EXPECT_EQ(m.GetWidth(), 125);
    EXPECT_EQ(m.GetFullWidth(), 130);
    o.Page = ptPageLayout;
    EXPECT_EQ(m.GetWidth(), 0);
    // The result is one below the top line at y 0, and 5 pixels further is two lines on, as lines
    // of 2 pixels rounded down give: 9 + 5 / 2 = 11.
    m.SetTopLine(10);
    EXPECT_EQ(m.PixelYToLine(0), 9);
    EXPECT_EQ(m.PixelYToLine(5), 11);
    // Everything on one page: dragging leaves the top line alone (no division by zero).
    EXPECT_EQ(TEasyEditorMinimap::DragPageTopLine(50, 0, 0, 20, 30, 1000, 4), 4);
    // 1000 lines, 50 on a page, bitmap 600 high: track 500, span 950.
    EXPECT_EQ(TEasyEditorMinimap::DragPageTopLine(100, 0, 0, 1000, 50, 600, 0), 190);
}

TEST(EasyViewSettings, LineStylesAndPopupItems) {
    TEasyLineStyles styles(nullptr);
    styles.Add().Name = QStringLiteral("Breakpoint");
    // Names match regardless of case. An unknown name gives -1, and an index past the end gives a
    // null pointer.
    EXPECT_EQ(styles.IndexOfName(QStringLiteral("BREAKPOINT")), 0);
    EXPECT_EQ(styles.IndexOfName(QStringLiteral("none")), -1);
    EXPECT_EQ(styles.Item(3), nullptr);

    TEasyPopupWindow p;
    p.Strings = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                 QStringLiteral("e")};
    EXPECT_EQ(p.GetImageIndex(-1), -1);
    EXPECT_EQ(p.GetImageIndex(9), -1);
    // Setting index 7 grows the list to 8 entries, although there are only five strings. The gap
    // is filled with 0, unlike the -1 for an index outside the list.
    p.SetImageIndex(7, 3);
    EXPECT_EQ(p.ImageIndexCount(), 8);
    EXPECT_EQ(p.GetImageIndex(7), 3);
    EXPECT_EQ(p.GetImageIndex(6), 0);
}

TEST(EasyViewSettings, MinimapShadowDarkensTowardsTheMinimap) {
    TFakeOwner o;
    TEasyEditorMinimap m(&o);
    // A grey background loses lightness a step at a time; the padding keeps the colour.
    ASSERT_TRUE(m.RefreshShadowBitmap(QColor(255, 255, 255), true));
    const QImage& s = m.ShadowBitmap();
    ASSERT_EQ(s.size(), QSize(5, 1));
    const float grey[3] = {0.99f, 0.97f, 0.94f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(QColor(s.pixel(i, 0)).lightnessF(), grey[i], 0.006) << i;
    EXPECT_EQ(QColor(s.pixel(3, 0)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(s.pixel(4, 0)), QColor(255, 255, 255));
    // Unchanged colour and visibility: nothing to build.
    EXPECT_FALSE(m.RefreshShadowBitmap(QColor(255, 255, 255), true));
    // A coloured background loses saturation instead.
    ASSERT_TRUE(m.RefreshShadowBitmap(QColor::fromHslF(0.6f, 0.8f, 0.5f), true));
    // The factors 0.9, 0.7 and 0.5 build on each other from the starting 0.8: 0.72, then 0.504,
    // then 0.252. Lightness has to stay at 0.5.
    const float sat[3] = {0.72f, 0.504f, 0.252f};
    for (int i = 0; i < 3; ++i) {
        const QColor c(m.ShadowBitmap().pixel(i, 0));
        EXPECT_NEAR(c.hslSaturationF(), sat[i], 0.01) << i;
        EXPECT_NEAR(c.lightnessF(), 0.5, 0.01) << i;
    }
    // No page shown: no shadow, the strip is all background.
    ASSERT_TRUE(m.RefreshShadowBitmap(QColor(10, 20, 30), false));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QColor(m.ShadowBitmap().pixel(i, 0)), QColor(10, 20, 30)) << i;
    // The page picture follows the size asked for.
    EXPECT_EQ(m.GetPageBitmap(40, 300).size(), QSize(40, 300));
    // A smaller request after a larger one must shrink the picture too.
    EXPECT_EQ(m.GetPageBitmap(20, 10).size(), QSize(20, 10));
}
