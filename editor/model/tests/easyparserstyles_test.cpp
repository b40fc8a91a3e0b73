/*
 * Checks the editor parser's style list, its colour presets and the exchange of colours with an
 * editor's colour object. Rules text passed to SetRulesText yields one style per Token line, in
 * order, followed by five fixed styles, so a style's index depends on how many tokens precede it.
 * Presets supply fonts and backgrounds by matching row names, while colours set by the user
 * survive a recompile. Change notifiers are counted to pin down when setters, update blocks,
 * mapping changes, compiles and exchanges report. Each test builds its own parser, so no state
 * carries over between them.
 */
#include "editor/model/easyparserstyles.h"

#include <gtest/gtest.h>

namespace {

// Concrete colour set whose setters store the value in the inherited field and then add one to
// Calls. Assignment binds tighter than the comma, so both steps run. The counter lets a test tell
// a write through a setter from a direct write to the field.
class TTestColors : public TCustomEasyEditorColors {
public:
    int Calls = 0;
    void SetSelColor(TEasyColor v) override { FSelColor = v, ++Calls; }
    void SetSelBackColor(TEasyColor v) override { FSelBackColor = v, ++Calls; }
    void SetSearchMatchColor(TEasyColor v) override { FSearchMatchColor = v, ++Calls; }
    void SetSearchMatchBackColor(TEasyColor v) override { FSearchMatchBackColor = v, ++Calls; }
    void SetReadOnlyColor(TEasyColor v) override { FReadOnlyColor = v, ++Calls; }
    void SetDisabledColor(TEasyColor v) override { FDisabledColor = v, ++Calls; }
    void SetInActiveSelColor(TEasyColor v) override { FInActiveSelColor = v, ++Calls; }
    void SetInActiveSelBackColor(TEasyColor v) override { FInActiveSelBackColor = v, ++Calls; }
    void SetLiveSpellColor(TEasyColor v) override { FLiveSpellColor = v, ++Calls; }
    void SetHyperStringColor(TEasyColor v) override { FHyperStringColor = v, ++Calls; }
    void SetFmtMarkColor(TEasyColor v) override { FFmtMarkColor = v, ++Calls; }
    void SetCollapseLineColor(TEasyColor v) override { FCollapseLineColor = v, ++Calls; }
    void SetBracketMatchColor(TEasyColor v) override { FBracketMatchColor = v, ++Calls; }
    void SetBlockMatchColor(TEasyColor v) override { FBlockMatchColor = v, ++Calls; }
    void SetBlockMatchErrorColor(TEasyColor v) override { FBlockMatchErrorColor = v, ++Calls; }
    void SetSelectedMatchColor(TEasyColor v) override { FSelectedMatchColor = v, ++Calls; }
};

// Collects names in index order, so comparing the result with a list checks order and count as
// well as content.
QStringList StyleNames(const TEasyEditorParser& p) {
    QStringList names;
    for (int i = 0; i < p.Styles().Count(); ++i)
        names.append(p.Styles().Items(i)->Name());
    return names;
}

// The order is part of the expectation: these names are appended to the token names and compared
// as one list. With n tokens, "Active Selection" sits at index n.
const QStringList kFixed = {"Active Selection", "Inactive Selection", "Search Match",
                            "Disabled Color", "ReadOnly Color"};

TEST(EasyColors, PresetRowsAndColourEncoding) {
    // The hex form is written red first, while the stored value keeps red in the low byte, so the
    // outer bytes swap: 0x800000 becomes 0x000080. The three-argument form likewise turns 0x12,
    // 0x34, 0x56 into 0x563412.
    EXPECT_EQ(EasyRgbHex(0x800000), 0x000080);
    EXPECT_EQ(EasyRgb(0x12, 0x34, 0x56), 0x563412);
    // The cast to unsigned makes the comparison work on the bit pattern, whatever the sign of the
    // colour type.
    EXPECT_EQ(quint32(EasyColorWindow), 0xFF000005u);
    EXPECT_TRUE(EasyIsSysColor(EasyColorBtnFace));
    EXPECT_FALSE(EasyIsSysColor(EasyNoColor));
    const TEasyStyleRecord* def = EasyColorPreset(cmDefault);
    EXPECT_EQ(def[1].Name, QStringLiteral("tstring"));
    EXPECT_EQ(def[1].Color, EasyRgbHex(0x800000));
    EXPECT_EQ(def[2].Style, TEasyFontStyles(fsItalic));
    EXPECT_EQ(def[7].Style, TEasyFontStyles(fsBold | fsItalic));
    EXPECT_EQ(def[11].Desc, QStringLiteral("White Space"));
    EXPECT_EQ(def[16].BkColor, EasyNoColor);
    EXPECT_EQ(EasyPresetBackground(cmClassic), EasyRgbHex(0x000080));
    EXPECT_EQ(EasyPresetBackground(cmOcean), EasyRgbHex(0x00FFFF));
    EXPECT_EQ(EasyPresetBackground(cmTwilight), EasyColorWindowText);
    const TEasyStyleRecord* net = EasyColorPreset(cmVisualStudioNET);
    EXPECT_EQ(net[9].Color, EasyRgbHex(0x0000FF));
    EXPECT_EQ(net[14].Color, EasyColorInactiveCaptionText);
    EXPECT_EQ(net[14].BkColor, EasyColorInactiveCaption);
    EXPECT_EQ(EasyColorPreset(cmOcean)[12].Color, EasyColorWindowText);
}

TEST(EasyEditorParser, OneStylePerTokenThenTheFixedStyles) {
    TEasyEditorParser p;
    EXPECT_EQ(StyleNames(p), kFixed);
    // The State line adds no style, and the text in braces becomes the description of token B.
    // Three tokens and five fixed styles give the count of 8 below.
    p.SetRulesText(QStringLiteral("State=s\nToken=A\nToken=B {Second}\nToken=C\n"));
    EXPECT_EQ(StyleNames(p), QStringList({"A", "B", "C"}) + kFixed);
    EXPECT_EQ(p.GetStyleCount(), 8);
    // Valid indexes run from 0 to 7, so 8 and -1 test both sides of the range; each yields
    // EasyNoColor.
    EXPECT_EQ(p.GetColor(8), EasyNoColor);
    EXPECT_EQ(p.GetColor(-1), EasyNoColor);
    TEasyColor font = 0;
    // Starts as bold so that the later check for 0 proves GetFont overwrites its outputs even for
    // an index out of range.
    TEasyFontStyles style = fsBold;
    p.GetFont(8, font, style);
    EXPECT_EQ(font, EasyNoColor);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(p.Styles().Items(1)->Description(), QStringLiteral("Second"));
    // Token A matches no preset row, so it takes the preset background, and the parser's default
    // colour equals that of this first style.
    EXPECT_EQ(p.Styles().Items(0)->Color(), EasyPresetBackground(cmDefault));
    EXPECT_EQ(p.GetDefaultColor(), p.Styles().Items(0)->Color());
}

TEST(EasyEditorParser, RecompileKeepsUserColoursAndUsesPresetRows) {
    TEasyEditorParser p;
    p.SetRulesText(QStringLiteral("State=s\nToken=A\nToken=B\nToken=tcomment\n"));
    // A token named after a preset row takes that row: italic comments in cmDefault.
    const int comment = p.GetStyleByName(QStringLiteral("tcomment"));
    ASSERT_EQ(comment, 2);
    TEasyColor font;
    TEasyFontStyles style;
    p.GetFont(comment, font, style);
    EXPECT_EQ(font, EasyRgbHex(0x000080));
    EXPECT_EQ(style, TEasyFontStyles(fsItalic));
    EXPECT_EQ(p.Styles().Items(comment)->Description(), QStringLiteral("Comment"));

    p.Styles().Items(1)->SetColor(EasyRgb(1, 2, 3));
    p.Styles().Items(1)->SetFontStyle(fsBold);
    // Recompiling with the same tokens plus D must carry over the changes made to B, while D,
    // being new, starts with the preset background.
    p.SetRulesText(QStringLiteral("State=s\nToken=A\nToken=B\nToken=tcomment\nToken=D\n"));
    EXPECT_EQ(StyleNames(p), QStringList({"A", "B", "tcomment", "D"}) + kFixed);
    EXPECT_EQ(p.Styles().Items(1)->Color(), EasyRgb(1, 2, 3));
    EXPECT_EQ(p.Styles().Items(1)->FontStyle(), TEasyFontStyles(fsBold));
    EXPECT_EQ(p.Styles().Items(3)->Color(), EasyPresetBackground(cmDefault));
    // Removing a token drops its style.
    p.SetRulesText(QStringLiteral("State=s\nToken=D\n"));
    EXPECT_EQ(StyleNames(p), QStringList({"D"}) + kFixed);
}

TEST(EasyEditorParser, BackgroundColourChangesTokenStylesOnly) {
    TEasyEditorParser p;
    EXPECT_EQ(p.GetDefaultColor(), EasyPresetBackground(cmDefault)); // no tokens
    p.SetRulesText(QStringLiteral("State=s\nToken=A\nToken=B\n"));
    // With two tokens, index 2 is the first fixed style, "Active Selection", which a background
    // change must leave alone.
    const TEasyColor sel = p.Styles().Items(2)->Color();
    p.ColorChanged(EasyRgb(10, 20, 30));
    EXPECT_EQ(p.GetColor(0), EasyRgb(10, 20, 30));
    EXPECT_EQ(p.GetColor(1), EasyRgb(10, 20, 30));
    EXPECT_EQ(p.GetColor(2), sel);
    // New tokens take that colour from now on.
    p.SetRulesText(QStringLiteral("State=s\nToken=A\nToken=B\nToken=C\n"));
    // Index 2 now means token C, because the third token pushed the fixed styles up by one.
    EXPECT_EQ(p.GetColor(2), EasyRgb(10, 20, 30));

    TEasyEditorParser empty;
    // There is no token style to hold the colour here, so the parser itself has to remember it.
    empty.ColorChanged(EasyRgb(1, 1, 1));
    EXPECT_EQ(empty.GetDefaultColor(), EasyRgb(1, 1, 1));
}

TEST(EasyEditorParser, ColorMappingAppliesPresetRowsByName) {
    TEasyEditorParser p;
    // The upper-case name still picks up the "tstring" row, so row matching ignores case; "mine"
    // has no row and keeps its own colours.
    p.SetRulesText(QStringLiteral("State=s\nToken=TSTRING\nToken=mine\n"));
    p.Styles().Items(1)->SetColor(EasyRgb(9, 9, 9));
    int notices = 0;
    // The address of notices serves as the key under which the callback is registered and later
    // removed.
    p.AddChangeNotifier(&notices, [&](TCustomEasyParser*, int) { ++notices; });
    p.SetColorMapping(cmClassic);
    // Several styles change in one mapping switch, yet only one notice arrives.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(p.Styles().Items(0)->FontColor(), EasyRgbHex(0xFFFF00));
    EXPECT_EQ(p.Styles().Items(0)->Color(), EasyRgbHex(0x000080));
    EXPECT_EQ(p.Styles().Items(1)->Color(), EasyRgb(9, 9, 9));       // no row of that name
    EXPECT_EQ(p.Styles().Items(2)->FontColor(), EasyColorHighlight); // Active Selection
    p.SetColorMapping(cmClassic);                                    // unchanged: nothing happens
    EXPECT_EQ(notices, 1);
    // A style setter notifies once; changes inside an update notify at its end.
    p.Styles().Items(1)->SetFontColor(EasyRgb(1, 2, 3));
    EXPECT_EQ(notices, 2);
    p.Styles().BeginUpdate();
    p.Styles().Items(1)->SetFontColor(EasyRgb(3, 2, 1));
    p.Styles().Items(1)->SetColor(EasyRgb(3, 2, 1));
    // Two setters have run since BeginUpdate, but the count stays at 2 until EndUpdate reports
    // them together as one notice.
    EXPECT_EQ(notices, 2);
    p.Styles().EndUpdate();
    EXPECT_EQ(notices, 3);
    // A compile notifies exactly once.
    p.SetRulesText(QStringLiteral("State=s\nToken=x\n"));
    EXPECT_EQ(notices, 4);
    // The callback holds a reference to notices, which is destroyed before p because it was
    // declared later, so it is removed while both still exist.
    p.RemoveChangeNotifier(&notices);
}

TEST(EasyEditorParser, ExchangesColoursWithTheEditor) {
    TEasyEditorParser p;
    TTestColors colors;
    int notices = 0;
    p.AddChangeNotifier(&notices, [&](TCustomEasyParser*, int) { ++notices; });
    // False copies from the parser's styles to the colour object; true, used further down, copies
    // the other way.
    p.ExchangeColors(&colors, false);
    EXPECT_EQ(colors.Calls, 0); // fields are written directly
    EXPECT_EQ(colors.SelColor(), EasyColorHighlightText);
    EXPECT_EQ(colors.SelBackColor(), EasyColorHighlight);
    EXPECT_EQ(colors.InActiveSelBackColor(), EasyColorBtnFace);
    EXPECT_EQ(colors.SearchMatchColor(), EasyRgbHex(0x00FF00));
    EXPECT_EQ(colors.DisabledColor(), EasyColorBtnFace);
    EXPECT_EQ(colors.ReadOnlyColor(), EasyColorBtnFace);

    colors.SetSelColor(EasyRgb(1, 0, 0));
    colors.SetDisabledColor(EasyRgb(0, 1, 0));
    p.ExchangeColors(&colors, true);
    // The lower-case spelling finds "Active Selection", so lookup by name ignores case as well.
    const int sel = p.Styles().IndexOfName(QStringLiteral("active selection"));
    ASSERT_GE(sel, 0);
    EXPECT_EQ(p.Styles().Items(sel)->FontColor(), EasyRgb(1, 0, 0));
    const int dis = p.Styles().IndexOfName(QStringLiteral("Disabled Color"));
    EXPECT_EQ(p.Styles().Items(dis)->FontColor(), EasyRgb(0, 1, 0));
    // The disabled colour travels through the style's font colour alone, leaving its background
    // unset.
    EXPECT_EQ(p.Styles().Items(dis)->Color(), EasyNoColor);
    EXPECT_EQ(notices, 0); // suppressed during the exchange
    // The flag must be down again after the exchange, or later style changes would stay silent.
    EXPECT_FALSE(p.Styles().SkipUpdate);
    p.RemoveChangeNotifier(&notices);
}

TEST(EasyEditorParser, StylesAssignAndLoad) {
    TEasyEditorParser a;
    a.SetRulesText(QStringLiteral("State=s\nToken=X\n"));
    a.Styles().Items(0)->SetFontColor(EasyRgb(4, 5, 6));
    TEasyEditorParser b;
    b.SetStyles(a.Styles());
    EXPECT_EQ(StyleNames(b), StyleNames(a));
    EXPECT_EQ(b.Styles().Items(0)->FontColor(), EasyRgb(4, 5, 6));
    TEasyParserStyles loaded(nullptr);
    // The second argument is the last row index, not a count: 2 loads rows 0, 1 and 2, hence three
    // styles.
    loaded.LoadStyles(EasyColorPreset(cmOcean), 2);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Items(2)->Name(), QStringLiteral("tcomment"));
    EXPECT_EQ(loaded.Items(2)->FontStyle(), TEasyFontStyles(fsItalic));
    // An index past the end returns null instead of failing, so callers must check the result.
    EXPECT_EQ(loaded.Items(5), nullptr);
    TEasyParserStyle nameless(nullptr);
    // A style without a name falls back to its class name for display.
    EXPECT_EQ(nameless.DisplayName(), QStringLiteral("TEasyParserStyle"));
}

} // namespace
