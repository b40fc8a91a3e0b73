#pragma once
// Styles of a highlighter (font colour, font style and background per token), the six built-in
// colour presets, the colour holder the editor's colour settings implement, and the editor
// highlighter that keeps one style per token of its scheme.
#include "editor/model/easyparser.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Colour helpers. Plain colours are stored as 0x00BBGGRR; system colours as 0xFF0000nn.
constexpr TEasyColor EasyRgb(int R, int G, int B) {
    return TEasyColor(R | (G << 8) | (B << 16));
}
// From the usual RRGGBB notation.
constexpr TEasyColor EasyRgbHex(quint32 RRGGBB) {
    return EasyRgb(int((RRGGBB >> 16) & 0xFF), int((RRGGBB >> 8) & 0xFF), int(RRGGBB & 0xFF));
}
constexpr TEasyColor EasySysColor(int Index) {
    return TEasyColor(0xFF000000u | quint32(Index));
}
constexpr bool EasyIsSysColor(TEasyColor C) {
    return C != EasyNoColor && (quint32(C) & 0xFF000000u) == 0xFF000000u;
}

constexpr TEasyColor EasyColorInactiveCaption = EasySysColor(3);
constexpr TEasyColor EasyColorWindow = EasySysColor(5);
constexpr TEasyColor EasyColorWindowText = EasySysColor(8);
constexpr TEasyColor EasyColorHighlight = EasySysColor(13);
constexpr TEasyColor EasyColorHighlightText = EasySysColor(14);
constexpr TEasyColor EasyColorBtnFace = EasySysColor(15);
constexpr TEasyColor EasyColorBtnShadow = EasySysColor(16);
constexpr TEasyColor EasyColorInactiveCaptionText = EasySysColor(19);

enum TEasyColorMapping {
    cmDefault = 0,
    cmClassic = 1,
    cmOcean = 2,
    cmTwilight = 3,
    cmVisualStudio = 4,
    cmVisualStudioNET = 5,
};

// One row of a colour preset.
struct TEasyStyleRecord {
    QString Name;
    TEasyColor Color;   // font colour
    TEasyColor BkColor; // background
    TEasyFontStyles Style;
    QString Desc;
};

// The 18 rows of a preset: 13 token styles (tnone ... tdirective), then the five fixed styles.
constexpr int EasyPresetRowCount = 18;
const TEasyStyleRecord* EasyColorPreset(TEasyColorMapping Mapping);
// The preset's default background: the background of its row 0.
TEasyColor EasyPresetBackground(TEasyColorMapping Mapping);

class TEasyParserStyles;

// The colours and font style of one token, or of one of the five fixed styles.
class TEasyParserStyle {
public:
    explicit TEasyParserStyle(TEasyParserStyles* Collection) : FCollection(Collection) {}

    TEasyColor FontColor() const { return FFontColor; }
    void SetFontColor(TEasyColor Value);
    TEasyFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TEasyFontStyles Value);
    TEasyColor Color() const { return FColor; }
    void SetColor(TEasyColor Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    const QString& Description() const { return FDescription; }
    void SetDescription(const QString& Value) { FDescription = Value; }
    QString DisplayName() const;
    int Index() const;

    // Copies colours and font style (through the setters), name and description.
    void Assign(const TEasyParserStyle& Source);

private:
    void Changed();

    TEasyParserStyles* FCollection;
    TEasyColor FFontColor = EasyColorWindowText;
    TEasyFontStyles FFontStyle = 0;
    TEasyColor FColor = EasyColorWindow;
    QString FName;
    QString FDescription;
};

// The styles of a highlighter, in style-index order. Every completed change outside an update
// notifies the owning highlighter.
class TEasyParserStyles {
public:
    explicit TEasyParserStyles(TCustomEasyParser* Owner) : FOwner(Owner) {}
    TEasyParserStyles(const TEasyParserStyles&) = delete;
    TEasyParserStyles& operator=(const TEasyParserStyles&) = delete;

    TCustomEasyParser* Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    // The style at Index; null out of range.
    TEasyParserStyle* Items(int Index) const;
    TEasyParserStyle* GetItem(int Index) const { return Items(Index); }
    void SetItem(int Index, const TEasyParserStyle& Value);
    TEasyParserStyle* Add();
    TEasyParserStyle* Insert(int Index);
    void Delete(int Index);
    void Clear();
    // Case-insensitive; -1 when absent.
    int IndexOfName(const QString& Name) const;
    // Replaces the styles by preset rows 0..LastIndex.
    void LoadStyles(const TEasyStyleRecord* Rows, int LastIndex);
    void Assign(const TEasyParserStyles& Source);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    // While set, changes do not notify the highlighter.
    bool SkipUpdate = false;

    // Called after every change; notifies the highlighter unless updating or skipping.
    void Changed();

private:
    std::vector<std::unique_ptr<TEasyParserStyle>> FItems;
    TCustomEasyParser* FOwner;
    int FUpdateCount = 0;
};

// The sixteen colours an editor exchanges with its highlighter; the editor's colour settings
// implement the setters.
class TCustomEasyEditorColors {
public:
    virtual ~TCustomEasyEditorColors() = default;

    TEasyColor SelColor() const { return FSelColor; }
    TEasyColor SelBackColor() const { return FSelBackColor; }
    TEasyColor SearchMatchColor() const { return FSearchMatchColor; }
    TEasyColor SearchMatchBackColor() const { return FSearchMatchBackColor; }
    TEasyColor ReadOnlyColor() const { return FReadOnlyColor; }
    TEasyColor DisabledColor() const { return FDisabledColor; }
    TEasyColor InActiveSelColor() const { return FInActiveSelColor; }
    TEasyColor InActiveSelBackColor() const { return FInActiveSelBackColor; }
    TEasyColor LiveSpellColor() const { return FLiveSpellColor; }
    TEasyColor HyperStringColor() const { return FHyperStringColor; }
    TEasyColor FmtMarkColor() const { return FFmtMarkColor; }
    TEasyColor CollapseLineColor() const { return FCollapseLineColor; }
    TEasyColor BracketMatchColor() const { return FBracketMatchColor; }
    TEasyColor BlockMatchColor() const { return FBlockMatchColor; }
    TEasyColor BlockMatchErrorColor() const { return FBlockMatchErrorColor; }
    TEasyColor SelectedMatchColor() const { return FSelectedMatchColor; }

    virtual void SetSelColor(TEasyColor Value) = 0;
    virtual void SetSelBackColor(TEasyColor Value) = 0;
    virtual void SetSearchMatchColor(TEasyColor Value) = 0;
    virtual void SetSearchMatchBackColor(TEasyColor Value) = 0;
    virtual void SetReadOnlyColor(TEasyColor Value) = 0;
    virtual void SetDisabledColor(TEasyColor Value) = 0;
    virtual void SetInActiveSelColor(TEasyColor Value) = 0;
    virtual void SetInActiveSelBackColor(TEasyColor Value) = 0;
    virtual void SetLiveSpellColor(TEasyColor Value) = 0;
    virtual void SetHyperStringColor(TEasyColor Value) = 0;
    virtual void SetFmtMarkColor(TEasyColor Value) = 0;
    virtual void SetCollapseLineColor(TEasyColor Value) = 0;
    virtual void SetBracketMatchColor(TEasyColor Value) = 0;
    virtual void SetBlockMatchColor(TEasyColor Value) = 0;
    virtual void SetBlockMatchErrorColor(TEasyColor Value) = 0;
    virtual void SetSelectedMatchColor(TEasyColor Value) = 0;

protected:
    // The highlighter writes the fields directly when the editor adopts its colours.
    friend class TEasyEditorParser;

    TEasyColor FSelColor = EasyNoColor;
    TEasyColor FSelBackColor = EasyNoColor;
    TEasyColor FSearchMatchColor = EasyNoColor;
    TEasyColor FSearchMatchBackColor = EasyNoColor;
    TEasyColor FReadOnlyColor = EasyNoColor;
    TEasyColor FDisabledColor = EasyNoColor;
    TEasyColor FInActiveSelColor = EasyNoColor;
    TEasyColor FInActiveSelBackColor = EasyNoColor;
    TEasyColor FLiveSpellColor = EasyNoColor;
    TEasyColor FHyperStringColor = EasyNoColor;
    TEasyColor FFmtMarkColor = EasyNoColor;
    TEasyColor FCollapseLineColor = EasyNoColor;
    TEasyColor FBracketMatchColor = EasyNoColor;
    TEasyColor FBlockMatchColor = EasyNoColor;
    TEasyColor FBlockMatchErrorColor = EasyNoColor;
    TEasyColor FSelectedMatchColor = EasyNoColor;
};

// The highlighter the application places once per language: a scheme-driven tokenizer with one
// style per token, followed by the five fixed styles "Active Selection", "Inactive Selection",
// "Search Match", "Disabled Color" and "ReadOnly Color".
class TEasyEditorParser : public TEasySourceParser {
public:
    TEasyEditorParser();
    ~TEasyEditorParser() override;

    TEasyParserStyles& Styles() { return FStyles; }
    const TEasyParserStyles& Styles() const { return FStyles; }
    void SetStyles(const TEasyParserStyles& Value) { FStyles.Assign(Value); }
    TEasyColorMapping ColorMapping() const { return FColorMapping; }
    void SetColorMapping(TEasyColorMapping Value);
    bool UseGlobalSettings() const { return FUseGlobalSettings; }
    void SetUseGlobalSettings(bool Value);

    // Where the global editor settings hook in: called when UseGlobalSettings becomes true, to
    // find the settings object that accepts this highlighter and let it apply itself.
    static std::function<void(TEasyEditorParser*)> GlobalSettingsHook;

    void ApplyColorMapping();
    void Compile() override;

    void GetFont(int Style, TEasyColor& AFontColor, TEasyFontStyles& AFontStyle) const override;
    TEasyColor GetColor(int Style) const override;
    TEasyColor GetDefaultColor() const override;
    int GetStyleCount() const override;
    void ColorChanged(TEasyColor Color) override;
    void ExchangeColors(TCustomEasyEditorColors* Colors, bool ToStyles) override;

    static bool IsFixedStyleName(const QString& Name);

private:
    TEasyParserStyles FStyles;
    TEasyColorMapping FColorMapping = cmDefault;
    bool FUseGlobalSettings = false;
    TEasyColor FDefaultColor;
    bool FUseDefaultColor = false;
};
