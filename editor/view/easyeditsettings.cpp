/*
 * Holds the values behind the editor's gutter, margin, line numbers, minimap, line styles,
 * colours, line divider, rulers and completion popup, and tells the editor what a changed value
 * affects. A typical setter returns at once on an equal value, stores a new one, then calls the
 * owner through TEasyEditSettingsOwner to measure, lay out pages or repaint. Most of these classes
 * keep a pointer to that owner and test it for null, so without one a value is just stored. Where
 * a change alters sizes, measuring comes before page layout, and repainting comes last. The popup
 * settings have no owner and notify nobody.
 */
#include "editor/view/easyeditsettings.h"

#include "editor/model/easyeditsource.h"
#include "editor/view/easyruler.h"

#include <algorithm>
#include <cmath>

// Scales a length given for 96 dpi to the screen's dpi, rounding halves away from zero: 32 at 120
// dpi gives 40, and 5 at 144 dpi gives 7.5, so 8. A dpi of zero or less counts as unknown and
// leaves the value unscaled.
int EasyScaleToScreen(int Value96, int ScreenDpi) {
    if (ScreenDpi <= 0 || ScreenDpi == 96)
        return Value96;
    return int(std::lround(double(Value96) * ScreenDpi / 96.0));
}

// The style hint and the fixed pitch matter when the named family is not installed: they steer
// Qt's font matching to another monospaced font.
void SetDefaultEditorFont(QFont& Font) {
    Font.setFamily(QStringLiteral("Liberation Mono"));
    Font.setStyleHint(QFont::Monospace);
    Font.setFixedPitch(true);
    Font.setPointSize(10);
}

namespace {
// Keeps a pen's width within 0 to 2. Setters call it before they compare with the stored pen, so
// asking for width 5 while an otherwise equal pen of width 2 is stored counts as no change and
// repaints nothing.
TEasyPen LimitPen(TEasyPen P) {
    P.Width = std::clamp(P.Width, 0, 2);
    return P;
}
} // namespace

// ---- gutter ------------------------------------------------------------------------------

TEasyEditorGutter::TEasyEditorGutter(TEasyEditSettingsOwner* AOwner, int ScreenDpi)
    : FOwner(AOwner) {
    InitDefaultValues(ScreenDpi);
}

// Writes the fields directly rather than through the setters, so the constructor can call it
// without the owner being notified while it may still be under construction itself. Only the width
// depends on the screen's dpi.
void TEasyEditorGutter::InitDefaultValues(int ScreenDpi) {
    FBrush = {EasyColorBtnFace, false};
    FWidth = EasyScaleToScreen(32, ScreenDpi);
    FBackColor = EasyColorWindow;
    FBackgroundStored = true;
}

// Goes through the setters, so each value that differs notifies the owner by itself and equal ones
// cost nothing.
void TEasyEditorGutter::Assign(const TEasyEditorGutter& Source) {
    SetBrush(Source.FBrush);
    SetImagesWidth(Source.FImagesWidth);
    SetWidth(Source.FWidth);
    SetIndent(Source.FIndent);
    SetPen(Source.FPen);
}

// The width the gutter takes on screen, which can differ from the stored FWidth: 0 without an
// owner or with gutter painting off, and at least the line number width when the numbers stand on
// the gutter. With FWidth 32 and numbers 45 wide it gives 45.
int TEasyEditorGutter::GetWidth() const {
    if (!FOwner || !FOwner->SettingsEditorOptions().Contains(eoPaintGutter))
        return 0;
    // The callback is optional: an empty std::function would throw when called, so it is tested
    // first.
    if (FNumbersOnGutter && FNumbersOnGutter())
        return std::max(FWidth, FOwner->SettingsLineNumberWidth());
    return FWidth;
}

void TEasyEditorGutter::SetWidth(int Value) {
    if (Value == FWidth)
        return;
    FWidth = Value;
    if (!FOwner)
        return;
    // The owner takes in the new gutter size before pages are laid out and painted, as both depend
    // on it. The minimap is invalidated over the full line range because no single line can be
    // singled out.
    FOwner->SettingsGutterResized();
    if (FOwner->SettingsPageType() != ptNormal)
        FOwner->SettingsPageChanged();
    FOwner->SettingsRepaint();
    FOwner->SettingsInvalidateMinimap(0, INT_MAX);
}

void TEasyEditorGutter::SetIndent(int Value) {
    if (Value == FIndent)
        return;
    FIndent = Value;
    if (!FOwner)
        return;
    if (FOwner->SettingsPageType() != ptNormal)
        FOwner->SettingsPageChanged();
    FOwner->SettingsRepaint();
    FOwner->SettingsInvalidateMinimap(0, INT_MAX);
}

void TEasyEditorGutter::SetButtonsIndent(int Value) {
    if (Value == FButtonsIndent)
        return;
    FButtonsIndent = Value;
    if (!FOwner)
        return;
    // The buttons' indent affects the page layout only while hidden lines are allowed, so
    // otherwise a repaint is enough.
    if (FOwner->SettingsPageType() != ptNormal && FOwner->SettingsSourceOption(srAllowHiddenLines))
        FOwner->SettingsPageChanged();
    FOwner->SettingsRepaint();
    FOwner->SettingsInvalidateMinimap(0, INT_MAX);
}

void TEasyEditorGutter::SetBackColor(TEasyColor Value) {
    if (Value == FBackColor)
        return;
    FBackColor = Value;
    if (!FOwner)
        return;
    // A gutter that is not painted needs no repaint for its colour, but the minimap is invalidated
    // in either case.
    if (FOwner->SettingsEditorOptions().Contains(eoPaintGutter))
        FOwner->SettingsRepaint();
    FOwner->SettingsInvalidateMinimap(0, INT_MAX);
}

void TEasyEditorGutter::SetPen(TEasyPen Value) {
    Value = LimitPen(Value);
    if (Value == FPen)
        return;
    FPen = Value;
    Changed();
}

void TEasyEditorGutter::SetBrush(TEasyBrush Value) {
    if (Value == FBrush)
        return;
    FBrush = Value;
    Changed();
}

void TEasyEditorGutter::SetImagesWidth(int Value) {
    if (Value == FImagesWidth)
        return;
    FImagesWidth = Value;
    // Raised before Changed, so an OnChange handler already finds the flag set.
    FImagesChanged = true;
    Changed();
}

// The owner is asked to repaint before OnChange runs, so a handler that changes further settings
// does so after this request.
void TEasyEditorGutter::Changed() {
    if (FOwner)
        FOwner->SettingsRepaint();
    if (OnChange)
        OnChange();
}

// ---- margin ------------------------------------------------------------------------------

TEasyEditorMargin::TEasyEditorMargin(TEasyEditSettingsOwner* AOwner) : FOwner(AOwner) {}

void TEasyEditorMargin::Assign(const TEasyEditorMargin& Source) {
    SetPen(Source.FPen);
    SetPosition(Source.FPosition);
}

void TEasyEditorMargin::SetPen(TEasyPen Value) {
    Value = LimitPen(Value);
    if (Value == FPen)
        return;
    FPen = Value;
    Changed();
}

void TEasyEditorMargin::SetPosition(int Value) {
    if (Value == FPosition)
        return;
    FPosition = Value;
    Changed();
}

void TEasyEditorMargin::Changed() {
    if (FOwner)
        FOwner->SettingsRepaint();
    if (OnChange)
        OnChange();
}

// ---- line numbers ------------------------------------------------------------------------

TEasyLineNumbers::TEasyLineNumbers(TEasyEditSettingsOwner* AOwner) : FOwner(AOwner) {}

// Up to five of these setters can run Remeasure, once for each differing value; the two colours
// and the alignment only repaint.
void TEasyLineNumbers::Assign(const TEasyLineNumbers& Source) {
    SetColor(Source.FColor);
    SetBackColor(Source.FBackColor);
    SetVisible(Source.FVisible);
    SetOptions(Source.FOptions);
    SetAlignment(Source.FAlignment);
    SetIndent(Source.FIndent);
    SetLeftIndent(Source.FLeftIndent);
    SetStartFrom(Source.FStartFrom);
}

// Shared by the setters that can change how wide the numbers are. The width is updated first
// because the gutter's GetWidth reads it from the owner, and page layout and painting must see the
// new one.
void TEasyLineNumbers::Remeasure() {
    if (!FOwner)
        return;
    FOwner->SettingsUpdateLineNumberWidth();
    if (FOwner->SettingsPageType() != ptNormal)
        FOwner->SettingsPageChanged();
    FOwner->SettingsRepaint();
}

// Body of a simple setter: leaves the calling function when the value is unchanged, otherwise
// stores it and runs Then. It expands to several statements with a bare return, so it belongs
// directly in the body of a void function, not under an unbraced if. Value is evaluated twice and
// must have no side effects.
#define EASY_SETTER(Field, Value, Then)                                                            \
    if ((Value) == (Field))                                                                        \
        return;                                                                                    \
    Field = Value;                                                                                 \
    Then

void TEasyLineNumbers::SetColor(TEasyColor Value) {
    EASY_SETTER(FColor, Value, if (FOwner) FOwner->SettingsRepaint();)
}
void TEasyLineNumbers::SetBackColor(TEasyColor Value) {
    EASY_SETTER(FBackColor, Value, if (FOwner) FOwner->SettingsRepaint();)
}
void TEasyLineNumbers::SetAlignment(TEasyLineNumbersAlign Value) {
    EASY_SETTER(FAlignment, Value, if (FOwner) FOwner->SettingsRepaint();)
}
void TEasyLineNumbers::SetVisible(bool Value) {
    EASY_SETTER(FVisible, Value, Remeasure();)
}
void TEasyLineNumbers::SetOptions(TEasyLineNumbersOptions Value) {
    EASY_SETTER(FOptions, Value, Remeasure();)
}
void TEasyLineNumbers::SetIndent(int Value) {
    EASY_SETTER(FIndent, Value, Remeasure();)
}
void TEasyLineNumbers::SetLeftIndent(int Value) {
    EASY_SETTER(FLeftIndent, Value, Remeasure();)
}
void TEasyLineNumbers::SetStartFrom(int Value) {
    // Limited before the comparison, so passing -5 while 0 is stored is no change and measures
    // nothing.
    Value = std::max(Value, 0);
    EASY_SETTER(FStartFrom, Value, Remeasure();)
}

// ---- minimap -----------------------------------------------------------------------------

TEasyEditorMinimap::TEasyEditorMinimap(TEasyEditSettingsOwner* AOwner, int ScreenDpi)
    : FOwner(AOwner), FWidth(EasyScaleToScreen(100, ScreenDpi)) {}

// Derived from the client width, so it follows a resize without being stored: a client 900 wide
// with characters 8 wide gives 900 / 9 = 100. The added 1 also keeps the divisor above zero for a
// character width of 0. In the page-layout view the minimap takes no room.
int TEasyEditorMinimap::GetWidth() const {
    if (!FOwner || !FOwner->SettingsEditorOptions2().Contains(eoMinimap) ||
        FOwner->SettingsPageType() == ptPageLayout)
        return 0;
    return FOwner->SettingsClientWidth() / (FOwner->SettingsDefaultCharWidth() + 1);
}

// Prepares a strip one pixel high holding the shadow's colours from left to right, with the
// padding after them in the plain background. Returns true when the strip was painted anew and
// false when the cached one still fits the colour and visibility.
bool TEasyEditorMinimap::RefreshShadowBitmap(const QColor& Color, bool Visible) {
    const bool created = FShadowBitmap.isNull();
    if (created)
        FShadowBitmap = QImage(ShadowWidth() + PaddingWidth(), 1, QImage::Format_RGB32);
    // A newly made QImage has undefined pixels, so it is filled even if the remembered colour and
    // visibility happen to match.
    if (!created && Color == FShadowBitmapCol && Visible == FShadowVisible)
        return false;
    FShadowBitmapCol = Color;
    FShadowVisible = Visible;
    FShadowBitmap.fill(Color);
    if (!Visible)
        return true;
    // Each step darkens the previous one: a coloured background loses saturation, a grey
    // one lightness.
    float h, sat, l;
    Color.getHslF(&h, &sat, &l);
    const float factors[3][2] = {{0.99f, 0.9f}, {0.98f, 0.7f}, {0.97f, 0.5f}};
    // Changes add up from pixel to pixel. A grey of lightness 1.0 goes to 0.99, 0.97 and 0.94; a
    // colour of saturation 1.0 goes to 0.9, 0.63 and 0.315. A colour whose saturation falls to 0.2
    // or less is darkened by lightness from the next step on. The second loop bound keeps the
    // index inside the factor table if the shadow is wider.
    for (int i = 0; i < ShadowWidth() && i < 3; ++i) {
        if (sat > 0.2f)
            sat *= factors[i][1];
        else if (l - (1 - factors[i][0]) > 0)
            l -= 1 - factors[i][0];
        else
            l *= factors[i][0];
        // Qt reports hue -1 for a grey. Raising it to 0 has no visible effect, since a grey's
        // saturation is 0.
        FShadowBitmap.setPixel(i, 0, QColor::fromHslF(std::max(h, 0.0f), sat, l).rgb());
    }
    return true;
}

// The image is kept while the size stays the same, so it still holds what was painted last; after
// a size change its pixels are undefined. The caller paints over it in both cases. Sizes below 1
// are raised, because a QImage without area is null and cannot be painted on.
QImage& TEasyEditorMinimap::GetPageBitmap(int W, int H) {
    W = std::max(W, 1);
    H = std::max(H, 1);
    if (FPageBitmap.width() != W || FPageBitmap.height() != H)
        FPageBitmap = QImage(W, H, QImage::Format_RGB32);
    return FPageBitmap;
}

QImage& TEasyEditorMinimap::GetBitmap(int W, int H, bool& Created) {
    // One column and two rows are added to the requested size: 100 by 300 gives 101 by 302.
    // Created tells the caller that the old content is gone and the pixels are undefined.
    const QSize size(std::max(W, 1) + 1, std::max(H, 1) + 2);
    Created = FBitmap.size() != size;
    if (Created)
        FBitmap = QImage(size, QImage::Format_RGB32);
    return FBitmap;
}

int TEasyEditorMinimap::GetFullWidth() const {
    const int w = GetWidth();
    return w > 0 ? w + ShadowWidth() + PaddingWidth() : w;
}

int TEasyEditorMinimap::DragPageTopLine(int Y, int StartY, int StartTopLine, int HighestVisibleLine,
                                        int LinesOnPage, int BitmapHeight, int CurrentTopLine) {
    const int track = std::min(2 * HighestVisibleLine, BitmapHeight) - 2 * LinesOnPage;
    const int span = HighestVisibleLine - LinesOnPage;
    // Everything fits on one page: there is nothing to drag to.
    if (track <= 0 || span <= 0)
        return CurrentTopLine;
    const int top = std::max(
        0, StartTopLine + int(std::lround(double(Y - StartY) / double(track) * double(span))));
    return top;
}

// Widens the pending range to take in the new one, so lines between two separate ranges are
// included: 10 to 20 followed by 5 to 12 leaves 5 to 20. A negative argument leaves its end of the
// range alone, and a negative stored start means that none is set yet.
void TEasyEditorMinimap::InvalidateLines(int FromLine, int ToLine) {
    if (FromLine >= 0)
        FInvalidatedLinesStart =
            FInvalidatedLinesStart < 0 ? FromLine : std::min(FInvalidatedLinesStart, FromLine);
    if (ToLine >= 0)
        FInvalidatedLinesEnd = std::max(FInvalidatedLinesEnd, ToLine);
}

// ---- line styles -------------------------------------------------------------------------

const TEasyLineStyle* TEasyLineStyles::Item(int Index) const {
    return Index >= 0 && Index < Count() ? &FItems[size_t(Index)] : nullptr;
}

// Appends a default style and returns it for filling in. Neither this nor writing through the
// reference notifies the owner; SetItem does that.
TEasyLineStyle& TEasyLineStyles::Add() {
    FItems.emplace_back();
    return FItems.back();
}

void TEasyLineStyles::SetItem(int Index, const TEasyLineStyle& Value) {
    if (Index < 0 || Index >= Count())
        return;
    TEasyLineStyle& s = FItems[size_t(Index)];
    // Decided before the assignment below overwrites the old values. An image index shows only on
    // a painted gutter, and a change of name alone repaints nothing.
    const bool repaint = s.Color != Value.Color || s.BackColor != Value.BackColor ||
                         s.IgnoreColors != Value.IgnoreColors ||
                         (s.ImageIndex != Value.ImageIndex && FOwner &&
                          FOwner->SettingsEditorOptions().Contains(eoPaintGutter));
    s = Value;
    if (repaint && FOwner)
        FOwner->SettingsRepaint();
}

void TEasyLineStyles::Clear() {
    FItems.clear();
}

// Ignores case and returns the first match, so among styles with equal names the earliest wins; -1
// when there is none.
int TEasyLineStyles::IndexOfName(const QString& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TEasyLineStyles::Assign(const TEasyLineStyles& Source) {
    FItems = Source.FItems;
    if (FOwner)
        FOwner->SettingsRepaint();
}

// ---- colours -----------------------------------------------------------------------------

TEasyEditorColors::TEasyEditorColors(TEasyEditSettingsOwner* AOwner) : FOwner(AOwner) {
    InitDefaultValues();
}

// Written straight to the fields, not through Store, so neither the owner nor OnChange is called
// while the object is being constructed.
void TEasyEditorColors::InitDefaultValues() {
    FSelColor = EasyColorHighlightText;
    FSelBackColor = EasyColorHighlight;
    FSearchMatchColor = EasyRgb(0, 255, 0);
    FSearchMatchBackColor = EasyRgb(0, 0, 0);
    FReadOnlyColor = EasyColorBtnFace;
    FDisabledColor = EasyColorBtnFace;
    FInActiveSelColor = EasyColorWindowText;
    FInActiveSelBackColor = EasyColorBtnFace;
    FLiveSpellColor = EasyRgb(255, 0, 0);
    FHyperStringColor = EasyRgb(0, 0, 255);
    FFmtMarkColor = EasyColorBtnShadow;
    FCollapseLineColor = EasyColorBtnShadow;
    FBracketMatchColor = TEasyColor(0x00FFCC99);
    FBlockMatchColor = TEasyColor(0x00BFFFBF);
    FBlockMatchErrorColor = TEasyColor(0x00DCDCFF);
    FSelectedMatchColor = TEasyColor(0x003CC7FF);
}

// Reads the source through its accessors, so any implementation of the colour interface can be
// copied. OnChange runs once for each colour that differs, not once for the whole copy.
void TEasyEditorColors::Assign(const TCustomEasyEditorColors& Source) {
    SetSelColor(Source.SelColor());
    SetSelBackColor(Source.SelBackColor());
    SetSearchMatchColor(Source.SearchMatchColor());
    SetSearchMatchBackColor(Source.SearchMatchBackColor());
    SetReadOnlyColor(Source.ReadOnlyColor());
    SetDisabledColor(Source.DisabledColor());
    SetInActiveSelColor(Source.InActiveSelColor());
    SetInActiveSelBackColor(Source.InActiveSelBackColor());
    SetLiveSpellColor(Source.LiveSpellColor());
    SetHyperStringColor(Source.HyperStringColor());
    SetFmtMarkColor(Source.FmtMarkColor());
    SetCollapseLineColor(Source.CollapseLineColor());
    SetBracketMatchColor(Source.BracketMatchColor());
    SetBlockMatchColor(Source.BlockMatchColor());
    SetBlockMatchErrorColor(Source.BlockMatchErrorColor());
    SetSelectedMatchColor(Source.SelectedMatchColor());
}

// The inactive colour is used only when there is an owner and it lacks focus; without an owner
// Focused is ignored.
TEasyColor TEasyEditorColors::GetSelColor(bool Focused) const {
    return !FOwner || Focused ? FSelColor : FInActiveSelColor;
}

TEasyColor TEasyEditorColors::GetSelBackColor(bool Focused) const {
    return !FOwner || Focused ? FSelBackColor : FInActiveSelBackColor;
}

// The common path of the colour setters. What names the feature the colour belongs to, and the
// owner repaints only if that feature is in use, down to just the selection or the search match
// where possible. Changed runs for any new value, even when nothing was repainted, so listeners do
// not miss colours that are currently out of sight.
void TEasyEditorColors::Store(TEasyColor& Field, TEasyColor Value, TRepaint What) {
    if (Field == Value)
        return;
    Field = Value;
    if (FOwner) {
        const TEasyEditorOptions o = FOwner->SettingsEditorOptions();
        switch (What) {
        case rpSelection:
            // Without a selection the colour is only stored and shows up with the next selection
            // that is painted.
            if (FOwner->SettingsHasSelection())
                FOwner->SettingsRepaintSelection();
            break;
        case rpSearch:
            if (o.Contains(eoEnableSearchHighlight) && FOwner->SettingsHasSearchRect())
                FOwner->SettingsRepaintSearchRect();
            break;
        case rpReadOnly:
            if (o.Contains(eoUseReadOnlyColor))
                FOwner->SettingsRepaint();
            break;
        case rpDisabled:
            if (o.Contains(eoUseDisabledColor))
                FOwner->SettingsRepaint();
            break;
        case rpSpell:
            if (FOwner->SettingsSourceOption(srLiveSpell))
                FOwner->SettingsRepaint();
            break;
        case rpUrls:
            if (FOwner->SettingsSourceOption(srHighlightUrls))
                FOwner->SettingsRepaint();
            break;
        case rpMarks:
            if (o.Contains(eoPaintFormattingMarks))
                FOwner->SettingsRepaint();
            break;
        case rpHidden:
            if (FOwner->SettingsSourceOption(srAllowHiddenLines))
                FOwner->SettingsRepaint();
            break;
        }
    }
    Changed();
}

void TEasyEditorColors::SetSelColor(TEasyColor V) {
    Store(FSelColor, V, rpSelection);
}
void TEasyEditorColors::SetSelBackColor(TEasyColor V) {
    Store(FSelBackColor, V, rpSelection);
}
void TEasyEditorColors::SetSearchMatchColor(TEasyColor V) {
    Store(FSearchMatchColor, V, rpSearch);
}
void TEasyEditorColors::SetSearchMatchBackColor(TEasyColor V) {
    Store(FSearchMatchBackColor, V, rpSearch);
}
void TEasyEditorColors::SetReadOnlyColor(TEasyColor V) {
    Store(FReadOnlyColor, V, rpReadOnly);
}
void TEasyEditorColors::SetDisabledColor(TEasyColor V) {
    Store(FDisabledColor, V, rpDisabled);
}
void TEasyEditorColors::SetInActiveSelColor(TEasyColor V) {
    Store(FInActiveSelColor, V, rpSelection);
}
void TEasyEditorColors::SetInActiveSelBackColor(TEasyColor V) {
    Store(FInActiveSelBackColor, V, rpSelection);
}
void TEasyEditorColors::SetLiveSpellColor(TEasyColor V) {
    Store(FLiveSpellColor, V, rpSpell);
}
void TEasyEditorColors::SetHyperStringColor(TEasyColor V) {
    Store(FHyperStringColor, V, rpUrls);
}
void TEasyEditorColors::SetFmtMarkColor(TEasyColor V) {
    Store(FFmtMarkColor, V, rpMarks);
}
void TEasyEditorColors::SetCollapseLineColor(TEasyColor V) {
    Store(FCollapseLineColor, V, rpHidden);
}
void TEasyEditorColors::SetBracketMatchColor(TEasyColor V) {
    Store(FBracketMatchColor, V, rpHidden);
}
void TEasyEditorColors::SetBlockMatchColor(TEasyColor V) {
    Store(FBlockMatchColor, V, rpHidden);
}
void TEasyEditorColors::SetBlockMatchErrorColor(TEasyColor V) {
    Store(FBlockMatchErrorColor, V, rpHidden);
}
void TEasyEditorColors::SetSelectedMatchColor(TEasyColor V) {
    Store(FSelectedMatchColor, V, rpHidden);
}

void TEasyEditorColors::Changed() {
    if (OnChange)
        OnChange();
}

// ---- line divider ------------------------------------------------------------------------

TEasyLineDivider::TEasyLineDivider(TEasyEditSettingsOwner* AOwner) : FOwner(AOwner) {}

void TEasyLineDivider::Assign(const TEasyLineDivider& Source) {
    SetPen(Source.FPen);
    SetBrush(Source.FBrush);
    SetOptions(Source.FOptions);
}

void TEasyLineDivider::SetPen(TEasyPen Value) {
    // The macro compares and stores Value, so the width has to be limited before it.
    Value = LimitPen(Value);
    EASY_SETTER(FPen, Value, Changed();)
}
void TEasyLineDivider::SetBrush(TEasyBrush Value) {
    EASY_SETTER(FBrush, Value, Changed();)
}
void TEasyLineDivider::SetOptions(TEasyLineDividerOptions Value) {
    EASY_SETTER(FOptions, Value, Changed();)
}
void TEasyLineDivider::Changed() {
    if (FOwner)
        FOwner->SettingsRepaint();
}

// ---- ruler -------------------------------------------------------------------------------

TEasyEditorRuler::TEasyEditorRuler(TEasyEditSettingsOwner* AOwner) : FOwner(AOwner) {}

// Defined here, where easyruler.h is included, because std::unique_ptr needs the complete
// TEasyRuler type to delete the rulers.
TEasyEditorRuler::~TEasyEditorRuler() = default;

void TEasyEditorRuler::SetOptions(TEasyEditorRulerOptions Value) {
    if (Value == FOptions)
        return;
    FOptions = Value;
    // Rulers are created or removed first, because ApplyUnits reaches only those that exist and a
    // new one has not been given its units yet.
    UpdateControls();
    ApplyUnits();
    // The text and the pages move by the rulers' room.
    if (FOwner) {
        FOwner->SettingsPageChanged();
        FOwner->SettingsRepaint();
    }
}

void TEasyEditorRuler::SetUnits(TEasyRulerUnits Value) {
    if (Value == FUnits)
        return;
    FUnits = Value;
    ApplyUnits();
    if (FOwner)
        FOwner->SettingsRepaint();
}

// Brings the ruler widgets in line with the options. A wanted ruler that already exists is kept
// with its state, a missing one is created, and an unwanted one is destroyed, as both are when
// there is no parent to hold them.
void TEasyEditorRuler::UpdateControls() {
    QWidget* parent = FOwner ? FOwner->SettingsRulerParent() : nullptr;
    auto make = [&](std::unique_ptr<TEasyRuler>& Ruler, bool Wanted,
                    TEasyRulerOrientation Orientation) {
        if (!Wanted || !parent) {
            Ruler.reset();
            return;
        }
        if (Ruler)
            return;
        Ruler = std::make_unique<TEasyRuler>(parent);
        Ruler->SetOrientation(Orientation);
        // The callback keeps the owner's pointer, so the owner must outlive the rulers. It cannot
        // be null here: a parent was found, and that comes only from an owner.
        TEasyEditSettingsOwner* owner = FOwner;
        Ruler->OnChange = [owner](TEasyRuler* Sender, TEasyRulerItem* Item) {
            owner->SettingsRulerChanged(Sender, Item);
        };
        Ruler->show();
    };
    make(FHorzRuler, FOptions.Contains(roHorzRuler), roHorizontal);
    make(FVertRuler, FOptions.Contains(roVertRuler), roVertical);
    // The vertical ruler stands below the horizontal one: both align again.
    if (FHorzRuler)
        FHorzRuler->SetAutoAlign(true);
    if (FVertRuler)
        FVertRuler->SetAutoAlign(true);
}

void TEasyEditorRuler::ApplyUnits() {
    if (FHorzRuler) {
        // In character units a mark is one character wide on the horizontal ruler and one line
        // high on the vertical one. The spacing is set before the units, and for other units it is
        // left as it was.
        if (FUnits == erCharacters && FOwner)
            FHorzRuler->SetPixelsPerMark(FOwner->SettingsDefaultCharWidth());
        FHorzRuler->SetUnits(FUnits);
    }
    if (FVertRuler) {
        if (FUnits == erCharacters && FOwner)
            FVertRuler->SetPixelsPerMark(FOwner->SettingsDefaultLineHeight());
        FVertRuler->SetUnits(FUnits);
    }
}

// A ruler that is switched off does not exist and so takes no room.
int TEasyEditorRuler::HorzRulerHeight() const {
    return FHorzRuler ? FHorzRuler->height() : 0;
}

int TEasyEditorRuler::VertRulerWidth() const {
    return FVertRuler ? FVertRuler->width() : 0;
}
void TEasyEditorRuler::SetLeftIndent(int Value) {
    EASY_SETTER(FLeftIndent, Value, if (FOwner) FOwner->SettingsPageChanged();)
}
void TEasyEditorRuler::SetTopIndent(int Value) {
    EASY_SETTER(FTopIndent, Value, if (FOwner) FOwner->SettingsPageChanged();)
}

// ---- completion popup settings -----------------------------------------------------------

TEasyPopupWindow::TEasyPopupWindow(int ScreenWidth, int ScreenHeight)
    : Height(ScreenHeight / 4), Width(ScreenWidth / 4) {}

// Copies the size and behaviour only; the strings, image indexes and visibility flags of this
// object stay as they are.
void TEasyPopupWindow::Assign(const TEasyPopupWindow& Source) {
    Height = Source.Height;
    Width = Source.Width;
    SizeAble = Source.SizeAble;
    AdjustSize = Source.AdjustSize;
    DropDownCount = Source.DropDownCount;
    CloseOnSingleClick = Source.CloseOnSingleClick;
}

// An index that is negative or has nothing stored gives -1.
int TEasyPopupWindow::GetImageIndex(int Index) const {
    return Index >= 0 && Index < int(FImageIndexes.size()) ? FImageIndexes[size_t(Index)] : -1;
}

void TEasyPopupWindow::SetImageIndex(int Index, int Value) {
    if (Index < 0)
        return;
    // Counted in size_t: Index + 1 overflows an int at the largest index.
    const size_t n = std::max(size_t(Index) + 1, size_t(Strings.size()));
    // Grows to cover both the index and the list of strings, so later calls seldom resize: with 10
    // strings, index 3 makes 10 entries and index 12 makes 13. The vector never shrinks here.
    if (FImageIndexes.size() < n)
        FImageIndexes.resize(n, 0);
    FImageIndexes[size_t(Index)] = Value;
}

// An item whose flag was never stored counts as not visible.
bool TEasyPopupWindow::GetItemVisible(int Index) const {
    return Index >= 0 && Index < int(FVisibleItems.size()) && FVisibleItems[size_t(Index)];
}

void TEasyPopupWindow::SetItemVisible(int Index, bool Value) {
    if (Index < 0)
        return;
    const size_t n = std::max(size_t(Index) + 1, size_t(Strings.size()));
    // Items added along with the requested one start as not visible, so setting one flag does not
    // show its neighbours.
    if (FVisibleItems.size() < n)
        FVisibleItems.resize(n, false);
    FVisibleItems[size_t(Index)] = Value;
}
