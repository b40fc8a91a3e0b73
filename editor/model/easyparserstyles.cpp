/*
 * Turns six constant colour tables into named style records and keeps a highlighter's list of
 * styles in step with them and with the tokens of its scheme. A colour change in a style or its
 * list reaches the owning highlighter through NotifyChanged, unless an update is open or
 * SkipUpdate is set. Compile puts one style per token in front of the fixed styles, so a token's
 * index is also its style index. Choosing another preset recolours the existing styles by name,
 * while ExchangeColors moves the fixed styles' colours to or from the editor's settings.
 */
#include "editor/model/easyparserstyles.h"

#include <array>

// Starts out empty, so SetUseGlobalSettings tests it before calling.
std::function<void(TEasyEditorParser*)> TEasyEditorParser::GlobalSettingsHook;

namespace {

constexpr TEasyFontStyles B = fsBold;
constexpr TEasyFontStyles I = fsItalic;
constexpr TEasyFontStyles U = fsUnderline;

// Holds only what differs between presets; a row's name and description come from the two arrays
// below, matched by position.
struct TRow {
    TEasyColor Font;
    TEasyColor Back;
    TEasyFontStyles Style;
};

// Swaps the byte order to the stored one: X(0x800000), a dark red, becomes 0x00000080.
constexpr TEasyColor X(quint32 rgb) {
    return EasyRgbHex(rgb);
}

// System colours carry 0xFF in the top byte, so Win is 0xFF000005 and cannot equal an X() value,
// whose top byte is 0.
const TEasyColor Win = EasyColorWindow;
const TEasyColor WinText = EasyColorWindowText;
const TEasyColor HiText = EasyColorHighlightText;
const TEasyColor Hi = EasyColorHighlight;
const TEasyColor Face = EasyColorBtnFace;
const TEasyColor None = EasyNoColor;

// The position is the row number in every preset table. Rows 0 to 12 are token styles and 13 to 17
// the fixed ones; the constructor relies on that split, and IsFixedStyleName and ExchangeColors
// repeat the last five names, so they must change together.
const char* const kRowNames[EasyPresetRowCount] = {
    "tnone",        "tstring",        "tcomment",      "tident",           "tinteger",
    "tfloat",       "tresword",       "tresword1",     "tresword2",        "tassembler",
    "turl",         "twhitespace",    "tdirective",    "Active Selection", "Inactive Selection",
    "Search Match", "Disabled Color", "ReadOnly Color"};

const char* const kRowDescriptions[EasyPresetRowCount] = {"None",
                                                          "String",
                                                          "Comment",
                                                          "Ident",
                                                          "Integer",
                                                          "Float",
                                                          "Resword",
                                                          "Resword 1",
                                                          "Resword 2",
                                                          "Assembler",
                                                          "URL",
                                                          "White Space",
                                                          "Directive",
                                                          "Active Selection",
                                                          "Inactive Selection",
                                                          "Search Match",
                                                          "Disabled Color",
                                                          "ReadOnly Color"};

// Font colour / background / font style of every row, one table per preset.
const std::array<std::array<TRow, EasyPresetRowCount>, 6> kPresets = {{
    // cmDefault
    {{{X(0x000000), Win, 0},
      {X(0x800000), Win, 0},
      {X(0x000080), Win, I},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, B},
      {X(0x008080), Win, B | I},
      {X(0x000000), Win, B | I},
      {X(0x008000), Win, 0},
      {X(0x0000FF), Win, U},
      {X(0x000000), Win, 0},
      {X(0x008000), Win, 0},
      {HiText, Hi, 0},
      {WinText, Face, 0},
      {X(0x00FF00), X(0x000000), 0},
      {Face, None, 0},
      {Face, None, 0}}},
    // cmClassic
    {{{X(0xFFFF00), X(0x000080), 0},
      {X(0xFFFF00), X(0x000080), 0},
      {X(0xC0C0C0), X(0x000080), 0},
      {X(0xFFFF00), X(0x000080), 0},
      {X(0xFFFF00), X(0x000080), 0},
      {X(0xFFFF00), X(0x000080), 0},
      {X(0xFFFFFF), X(0x000080), 0},
      {X(0xFFFFFF), X(0x000080), 0},
      {X(0xFFFFFF), X(0x000080), 0},
      {X(0x00FF00), X(0x000080), 0},
      {X(0x00FF00), X(0x000080), U},
      {X(0x000000), X(0x000080), 0},
      {X(0xFFFF00), X(0x000080), 0},
      {Hi, Face, 0},
      {WinText, Face, 0},
      {X(0x000000), X(0x00FFFF), 0},
      {Face, None, 0},
      {Face, None, 0}}},
    // cmOcean
    {{{X(0x000000), X(0x00FFFF), 0},
      {X(0x800080), X(0x00FFFF), 0},
      {X(0x008080), X(0x00FFFF), I},
      {X(0x0000FF), X(0x00FFFF), 0},
      {X(0x808000), X(0x00FFFF), 0},
      {X(0x808000), X(0x00FFFF), 0},
      {X(0x000000), X(0x00FFFF), B},
      {X(0x008080), X(0x00FFFF), B},
      {X(0x000000), X(0x00FFFF), B},
      {X(0x0000FF), X(0x00FFFF), 0},
      {X(0x0000FF), X(0x00FFFF), U},
      {X(0x000000), X(0x00FFFF), 0},
      {WinText, X(0x00FFFF), 0},
      {X(0x00FFFF), X(0x0000FF), 0},
      {WinText, Face, 0},
      {X(0x00FFFF), X(0x808080), 0},
      {Face, None, 0},
      {Face, None, 0}}},
    // cmTwilight
    {{{X(0xFFFFFF), WinText, 0},
      {X(0xFFFF00), WinText, 0},
      {X(0xC0C0C0), WinText, I},
      {X(0xFFFFFF), WinText, 0},
      {X(0xFF00FF), WinText, 0},
      {X(0xFF00FF), WinText, 0},
      {X(0x00FFFF), WinText, B},
      {X(0x00FFFF), WinText, B},
      {X(0x00FFFF), WinText, B},
      {X(0x00FF00), WinText, 0},
      {X(0x008080), WinText, U},
      {X(0xFFFFFF), WinText, 0},
      {X(0x008000), WinText, 0},
      {WinText, Win, 0},
      {WinText, Face, 0},
      {X(0x0000FF), X(0x008080), 0},
      {Face, None, 0},
      {Face, None, 0}}},
    // cmVisualStudio
    {{{X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x008000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x0000FF), Win, 0},
      {X(0x008080), Win, I},
      {X(0x0000FF), Win, I},
      {X(0x000000), Win, 0},
      {X(0x0000FF), Win, U},
      {X(0x000000), Win, 0},
      {X(0x008000), Win, 0},
      {HiText, Hi, 0},
      {WinText, Face, 0},
      {X(0xFFFFFF), X(0x000000), 0},
      {Face, None, 0},
      {Face, None, 0}}},
    // cmVisualStudioNET
    {{{X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x008000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x000000), Win, 0},
      {X(0x0000FF), Win, 0},
      {X(0x008080), Win, I},
      {X(0x0000FF), Win, I},
      {X(0x0000FF), Win, 0},
      {X(0x0000FF), Win, U},
      {X(0x000000), Win, 0},
      {X(0x0000FF), Win, 0},
      {HiText, Hi, 0},
      {EasyColorInactiveCaptionText, EasyColorInactiveCaption, 0},
      {HiText, Hi, 0},
      {Face, None, 0},
      {Face, None, 0}}},
}};

// Joins names, descriptions and colour tables by index on the first call and keeps the result for
// the life of the program, which is why callers may hold plain pointers into it. The outer index
// is the TEasyColorMapping value, so the order of kPresets must follow the enum.
const std::array<std::array<TEasyStyleRecord, EasyPresetRowCount>, 6>& PresetRecords() {
    static const auto records = [] {
        std::array<std::array<TEasyStyleRecord, EasyPresetRowCount>, 6> r;
        for (int p = 0; p < 6; ++p)
            for (int i = 0; i < EasyPresetRowCount; ++i)
                r[p][i] = TEasyStyleRecord{QString::fromLatin1(kRowNames[i]), kPresets[p][i].Font,
                                           kPresets[p][i].Back, kPresets[p][i].Style,
                                           QString::fromLatin1(kRowDescriptions[i])};
        return r;
    }();
    return records;
}

// Values outside 0 to 5 fall back to cmDefault; 7, for instance, gives 0, so the array access in
// EasyColorPreset stays in range.
int PresetIndex(TEasyColorMapping m) {
    int i = int(m);
    return (i >= 0 && i < 6) ? i : 0;
}

// Ignores case, so a token called "TString" finds row "tstring". Null means the preset has no row
// for the token, and Compile then sets only the background.
const TEasyStyleRecord* FindPresetRow(TEasyColorMapping m, const QString& name) {
    const TEasyStyleRecord* rows = EasyColorPreset(m);
    for (int i = 0; i < EasyPresetRowCount; ++i)
        if (rows[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return &rows[i];
    return nullptr;
}

} // namespace

// Points to EasyPresetRowCount consecutive records owned by the shared table; the caller must not
// free them.
const TEasyStyleRecord* EasyColorPreset(TEasyColorMapping Mapping) {
    return PresetRecords()[PresetIndex(Mapping)].data();
}

// For cmClassic row 0 has X(0x000080), so the result is 0x00800000.
TEasyColor EasyPresetBackground(TEasyColorMapping Mapping) {
    return EasyColorPreset(Mapping)[0].BkColor;
}

// ---------------------------------------------------------------------------------------------
// TEasyParserStyle

void TEasyParserStyle::Changed() {
    // Tests the same conditions as TEasyParserStyles::Changed. The owner can be null, as in the
    // temporary list that ApplyColorMapping builds.
    if (FCollection && FCollection->UpdateCount() == 0 && !FCollection->SkipUpdate &&
        FCollection->Owner())
        FCollection->Owner()->NotifyChanged();
}

void TEasyParserStyle::SetFontColor(TEasyColor Value) {
    // Setting the value already held sends no notification; the other two setters do the same.
    if (FFontColor == Value)
        return;
    FFontColor = Value;
    Changed();
}

void TEasyParserStyle::SetFontStyle(TEasyFontStyles Value) {
    if (FFontStyle == Value)
        return;
    FFontStyle = Value;
    Changed();
}

void TEasyParserStyle::SetColor(TEasyColor Value) {
    if (FColor == Value)
        return;
    FColor = Value;
    Changed();
}

QString TEasyParserStyle::DisplayName() const {
    return FName.isEmpty() ? QStringLiteral("TEasyParserStyle") : FName;
}

// Searched by address on each call rather than stored, so it stays right after styles are inserted
// or deleted in front of this one. Gives -1 for a style without a collection.
int TEasyParserStyle::Index() const {
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->Items(i) == this)
            return i;
    return -1;
}

// The style stays in its own collection, as FCollection is not copied. Outside an update each of
// the three setters may notify separately, and at that moment the name and description are still
// the old ones; changing only those two notifies nobody.
void TEasyParserStyle::Assign(const TEasyParserStyle& Source) {
    if (&Source == this)
        return;
    SetFontColor(Source.FontColor());
    SetFontStyle(Source.FontStyle());
    SetColor(Source.Color());
    FName = Source.Name();
    FDescription = Source.Description();
}

// ---------------------------------------------------------------------------------------------
// TEasyParserStyles

TEasyParserStyle* TEasyParserStyles::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[Index].get();
}

// An index out of range changes nothing.
void TEasyParserStyles::SetItem(int Index, const TEasyParserStyle& Value) {
    if (TEasyParserStyle* s = Items(Index))
        s->Assign(Value);
}

TEasyParserStyle* TEasyParserStyles::Add() {
    return Insert(Count());
}

// The index is clamped, so -3 inserts at the front and anything beyond Count() appends. The list
// owns the style; the returned pointer survives later growth of the vector, because only the
// unique_ptr moves, but not the deletion of the style.
TEasyParserStyle* TEasyParserStyles::Insert(int Index) {
    Index = std::clamp(Index, 0, Count());
    auto style = std::make_unique<TEasyParserStyle>(this);
    // Taken before the move below, which leaves the unique_ptr null.
    TEasyParserStyle* result = style.get();
    FItems.insert(FItems.begin() + Index, std::move(style));
    Changed();
    return result;
}

void TEasyParserStyles::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        return;
    // Destroys the style, so pointers obtained from Items or Add for it become invalid.
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TEasyParserStyles::Clear() {
    if (FItems.empty())
        return;
    FItems.clear();
    Changed();
}

// With duplicate names the lowest index wins.
int TEasyParserStyles::IndexOfName(const QString& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[i]->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// LastIndex is inclusive, so Rows must hold LastIndex + 1 records; -1 just empties the list. The
// update bracket merges the notifications of all the setters into one.
void TEasyParserStyles::LoadStyles(const TEasyStyleRecord* Rows, int LastIndex) {
    BeginUpdate();
    FItems.clear();
    for (int i = 0; i <= LastIndex; ++i) {
        TEasyParserStyle* s = Add();
        s->SetName(Rows[i].Name);
        s->SetFontStyle(Rows[i].Style);
        s->SetFontColor(Rows[i].Color);
        s->SetColor(Rows[i].BkColor);
        s->SetDescription(Rows[i].Desc);
    }
    EndUpdate();
}

void TEasyParserStyles::Assign(const TEasyParserStyles& Source) {
    // Without this test, clearing the list would destroy the source before it is copied.
    if (&Source == this)
        return;
    BeginUpdate();
    FItems.clear();
    for (int i = 0; i < Source.Count(); ++i)
        Add()->Assign(*Source.Items(i));
    EndUpdate();
}

// Updates nest, and only the outermost end notifies, even if nothing changed in between. A surplus
// call is ignored, so the count cannot go below zero.
void TEasyParserStyles::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TEasyParserStyles::Changed() {
    if (FUpdateCount == 0 && !SkipUpdate && FOwner)
        FOwner->NotifyChanged();
}

// ---------------------------------------------------------------------------------------------
// TEasyEditorParser

TEasyEditorParser::TEasyEditorParser()
    : FStyles(this), FDefaultColor(EasyPresetBackground(cmDefault)) {
    // Filling the list must not call NotifyChanged on a highlighter that is still being
    // constructed.
    FStyles.SkipUpdate = true;
    const TEasyStyleRecord* rows = EasyColorPreset(cmDefault);
    // Row 13 is "Active Selection", the first fixed style. Until Compile adds token styles, the
    // fixed ones occupy indexes 0 to 4.
    for (int i = 13; i < EasyPresetRowCount; ++i) {
        TEasyParserStyle* s = FStyles.Add();
        s->SetName(rows[i].Name);
        s->SetFontStyle(rows[i].Style);
        s->SetFontColor(rows[i].Color);
        s->SetColor(rows[i].BkColor);
        s->SetDescription(rows[i].Desc);
    }
    FStyles.SkipUpdate = false;
}

TEasyEditorParser::~TEasyEditorParser() = default;

// Decides which styles Compile keeps and ColorChanged leaves alone. The names must match rows 13
// to 17 of kRowNames.
bool TEasyEditorParser::IsFixedStyleName(const QString& Name) {
    static const char* const fixed[] = {"Active Selection", "Inactive Selection", "Search Match",
                                        "Disabled Color", "ReadOnly Color"};
    for (const char* f : fixed)
        if (Name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Choosing the current preset again does nothing, so edited colours are kept; ApplyColorMapping
// called directly does reset them. A new preset also drops the background set through
// ColorChanged.
void TEasyEditorParser::SetColorMapping(TEasyColorMapping Value) {
    if (FColorMapping == Value)
        return;
    FColorMapping = Value;
    FDefaultColor = EasyPresetBackground(Value);
    FUseDefaultColor = false;
    ApplyColorMapping();
}

// Each call with true runs the hook, even if the flag was already set. Passing false only clears
// the flag and leaves the colours as they are.
void TEasyEditorParser::SetUseGlobalSettings(bool Value) {
    FUseGlobalSettings = Value;
    if (Value && GlobalSettingsHook)
        GlobalSettingsHook(this);
}

// Matches by name, so styles without a preset row keep their colours. Assign also copies the name
// and description, so a style named "TString" becomes "tstring". The temporary list has no owner
// and therefore loads without notifying.
void TEasyEditorParser::ApplyColorMapping() {
    TEasyParserStyles preset(nullptr);
    preset.LoadStyles(EasyColorPreset(FColorMapping), EasyPresetRowCount - 1);
    FStyles.BeginUpdate();
    for (int i = 0; i < preset.Count(); ++i) {
        const int k = FStyles.IndexOfName(preset.Items(i)->Name());
        if (k >= 0)
            FStyles.Items(k)->Assign(*preset.Items(i));
    }
    FStyles.EndUpdate();
}

void TEasyEditorParser::Compile() {
    // Must come first, as the rebuild below reads Tokens() and Descriptions().
    CompileScheme();

    // Rebuild one style per token in front of the fixed styles; styles the user had for a
    // token name survive the recompile.
    struct TSaved {
        QString Name;
        TEasyColor FontColor;
        TEasyFontStyles FontStyle;
        TEasyColor Color;
        QString Description;
    };
    // Copies the values, because Delete below destroys the style objects themselves.
    std::vector<TSaved> saved;
    for (int i = 0; i < FStyles.Count(); ++i) {
        const TEasyParserStyle* s = FStyles.Items(i);
        saved.push_back({s->Name(), s->FontColor(), s->FontStyle(), s->Color(), s->Description()});
    }
    auto findSaved = [&](const QString& name) -> const TSaved* {
        for (const TSaved& s : saved)
            if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    };

    // One notification for the whole rebuild, sent below.
    const bool skip = FStyles.SkipUpdate;
    // With the flag set, EndUpdate sends nothing even when the count returns to zero.
    FStyles.SkipUpdate = true;
    FStyles.BeginUpdate();
    // Goes backwards so that a deletion does not shift the indexes still to be visited.
    for (int i = FStyles.Count() - 1; i >= 0; --i)
        if (!IsFixedStyleName(FStyles.Items(i)->Name()))
            FStyles.Delete(i);
    // Used for tokens without a preset row: the colour from ColorChanged if one is in force, else
    // the preset's own background.
    const TEasyColor background =
        FUseDefaultColor ? FDefaultColor : EasyPresetBackground(FColorMapping);
    // Inserting at 0 from the last token to the first keeps token order: for tokens a, b, c the
    // list grows as c, then b c, then a b c, with the fixed styles behind them.
    for (int t = Tokens().size() - 1; t >= 0; --t) {
        const QString& name = Tokens()[t];
        TEasyParserStyle* s = FStyles.Insert(0);
        s->SetName(name);
        if (const TEasyStyleRecord* row = FindPresetRow(FColorMapping, name)) {
            s->SetFontColor(row->Color);
            s->SetColor(row->BkColor);
            s->SetFontStyle(row->Style);
            s->SetDescription(row->Desc);
        } else {
            s->SetColor(background);
        }
        // Applied after the preset, so earlier colours win and only tokens new to the scheme show
        // preset values. The old spelling of the name returns too, and an empty old description
        // replaces the preset's, which lets the loop at the end fill it.
        if (const TSaved* old = findSaved(name)) {
            s->SetFontColor(old->FontColor);
            s->SetFontStyle(old->FontStyle);
            s->SetColor(old->Color);
            s->SetName(old->Name);
            s->SetDescription(old->Description);
        }
    }
    FStyles.EndUpdate();
    FStyles.SkipUpdate = skip;
    // Called directly, so it goes out even if SkipUpdate was set before Compile.
    NotifyChanged();

    // Token lines may describe their token: "Token=Name {Description}".
    for (const QString& d : Descriptions()) {
        // Splits at the first equals sign: "a=b=c" gives name "a" and text "b=c". Without one,
        // indexOf returns -1 and the whole text serves as both name and description.
        const int eq = d.indexOf(u'=');
        const QString name = d.left(eq);
        const QString desc = d.mid(eq + 1);
        const int k = FStyles.IndexOfName(name);
        // Fills only empty descriptions, so preset and saved ones take precedence.
        if (k >= 0 && FStyles.Items(k)->Description().isEmpty())
            FStyles.Items(k)->SetDescription(desc);
    }
}

// Both outputs are written in every case; an index out of range gives EasyNoColor and no font
// style.
void TEasyEditorParser::GetFont(int Style, TEasyColor& AFontColor,
                                TEasyFontStyles& AFontStyle) const {
    if (const TEasyParserStyle* s = FStyles.Items(Style)) {
        AFontColor = s->FontColor();
        AFontStyle = s->FontStyle();
        return;
    }
    AFontColor = EasyNoColor;
    AFontStyle = 0;
}

TEasyColor TEasyEditorParser::GetColor(int Style) const {
    const TEasyParserStyle* s = FStyles.Items(Style);
    return s ? s->Color() : EasyNoColor;
}

TEasyColor TEasyEditorParser::GetDefaultColor() const {
    const TEasyParserStyle* first = FStyles.Items(0);
    // Before Compile the first style is a fixed one, whose background belongs to the selection and
    // not to the text, so the fallbacks below apply.
    if (first && !IsFixedStyleName(first->Name()))
        return first->Color();
    if (FUseDefaultColor)
        return FDefaultColor;
    return EasyPresetBackground(FColorMapping);
}

int TEasyEditorParser::GetStyleCount() const {
    return FStyles.Count();
}

// The colour is remembered as well as applied, so that Compile can give it to new tokens that have
// no preset row. Fixed styles keep their backgrounds.
void TEasyEditorParser::ColorChanged(TEasyColor Color) {
    FDefaultColor = Color;
    FUseDefaultColor = true;
    FStyles.BeginUpdate();
    for (int i = 0; i < FStyles.Count(); ++i)
        if (!IsFixedStyleName(FStyles.Items(i)->Name()))
            FStyles.Items(i)->SetColor(Color);
    FStyles.EndUpdate();
}

// ToStyles true copies the editor's colours into the fixed styles, false copies the other way.
// Neither direction notifies the highlighter, and the second writes the fields directly, bypassing
// the virtual setters.
void TEasyEditorParser::ExchangeColors(TCustomEasyEditorColors* Colors, bool ToStyles) {
    if (!Colors)
        return;
    // Restores the skip flag however the exchange ends.
    struct TSkip {
        TEasyParserStyles& S;
        bool Old;
        explicit TSkip(TEasyParserStyles& s) : S(s), Old(s.SkipUpdate) { S.SkipUpdate = true; }
        ~TSkip() { S.SkipUpdate = Old; }
    } skip(FStyles);

    // Member pointers let one lambda serve both directions. If the style is missing, its colours
    // are left untouched on both sides; a null back leaves the background out.
    auto exchange = [&](const char* name, TEasyColor TCustomEasyEditorColors::*font,
                        TEasyColor TCustomEasyEditorColors::*back) {
        const int k = FStyles.IndexOfName(QLatin1String(name));
        if (k < 0)
            return;
        TEasyParserStyle* s = FStyles.Items(k);
        if (ToStyles) {
            s->SetFontColor(Colors->*font);
            if (back)
                s->SetColor(Colors->*back);
        } else {
            Colors->*font = s->FontColor();
            if (back)
                Colors->*back = s->Color();
        }
    };
    using C = TCustomEasyEditorColors;
    exchange("Active Selection", &C::FSelColor, &C::FSelBackColor);
    exchange("Inactive Selection", &C::FInActiveSelColor, &C::FInActiveSelBackColor);
    exchange("Search Match", &C::FSearchMatchColor, &C::FSearchMatchBackColor);
    // Only the font colour is exchanged for these two; their preset background is EasyNoColor.
    exchange("Disabled Color", &C::FDisabledColor, nullptr);
    exchange("ReadOnly Color", &C::FReadOnlyColor, nullptr);
}
