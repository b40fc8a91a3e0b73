#pragma once
// The small settings objects an editor control groups its look into: gutter, margin, line
// numbers, minimap, line styles, colours, line divider, ruler and completion-popup settings.
// Each holds values and defaults, copies itself from another of its class (Assign) and, when a
// value really changes, tells its editor the least it must redo through TEasyEditSettingsOwner.
#include "editor/model/easyparserstyles.h"
#include "editor/view/easyedittypes.h"
#include "editor/view/easygutterimages.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TEasyRuler;
class TEasyRulerItem;

// What the settings objects ask of and tell their editor. The control implements it; tests use
// a fake that counts the calls.
class TEasyEditSettingsOwner {
public:
    virtual ~TEasyEditSettingsOwner() = default;
    virtual TEasyEditorOptions SettingsEditorOptions() const = 0;
    virtual TEasyEditorOptions2 SettingsEditorOptions2() const = 0;
    virtual bool SettingsSourceOption(int SourceOption) const = 0;
    virtual TEasyPageType SettingsPageType() const = 0;
    virtual int SettingsClientWidth() const = 0;
    virtual int SettingsDefaultCharWidth() const = 0;
    virtual int SettingsLineNumberWidth() const = 0;
    virtual bool SettingsHasSelection() const = 0;
    virtual bool SettingsHasSearchRect() const = 0;
    // Repaint the whole control.
    virtual void SettingsRepaint() = 0;
    // The selection or the search match only.
    virtual void SettingsRepaintSelection() = 0;
    virtual void SettingsRepaintSearchRect() = 0;
    // The gutter's width changed: background pictures and page layout follow.
    virtual void SettingsGutterResized() = 0;
    // The line-number column must be measured again.
    virtual void SettingsUpdateLineNumberWidth() = 0;
    virtual void SettingsPageChanged() = 0;
    virtual void SettingsInvalidateMinimap(int FromLine, int ToLine) = 0;
    // The window the ruler controls sit in (none: no controls are made), the handler of a
    // finished drag on one of them, and the row height a vertical ruler counts characters by.
    virtual QWidget* SettingsRulerParent() { return nullptr; }
    virtual void SettingsRulerChanged(TEasyRuler* Ruler, TEasyRulerItem* Item) {
        Q_UNUSED(Ruler);
        Q_UNUSED(Item);
    }
    virtual int SettingsDefaultLineHeight() const { return 0; }
};

// Outline of lines drawn by a settings object; the width never exceeds 2 where the editor
// draws it as an edge.
struct TEasyPen {
    TEasyColor Color = EasyRgb(0, 0, 0);
    int Width = 1;
    Qt::PenStyle Style = Qt::SolidLine;
    bool operator==(const TEasyPen&) const = default;
};
struct TEasyBrush {
    TEasyColor Color = EasyColorWindow;
    bool Clear = false; // nothing is filled
    bool operator==(const TEasyBrush&) const = default;
};

// 32 at 96 dots per inch, scaled to the screen.
int EasyScaleToScreen(int Value96, int ScreenDpi);
// The editor's default font: Liberation Mono (the program's fixed-pitch face), 10 points.
void SetDefaultEditorFont(QFont& Font);

class TEasyEditorGutter {
public:
    explicit TEasyEditorGutter(TEasyEditSettingsOwner* AOwner, int ScreenDpi = 96);
    void InitDefaultValues(int ScreenDpi = 96);
    void Assign(const TEasyEditorGutter& Source);

    // 0 when the editor paints no gutter; else Width, widened to the line-number column when
    // the numbers are drawn on the gutter.
    int GetWidth() const;
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int Indent() const { return FIndent; }
    void SetIndent(int Value);
    int ButtonsIndent() const { return FButtonsIndent; }
    void SetButtonsIndent(int Value);
    TEasyColor BackColor() const { return FBackColor; }
    void SetBackColor(TEasyColor Value);
    const TEasyPen& Pen() const { return FPen; }
    void SetPen(TEasyPen Value);
    const TEasyBrush& Brush() const { return FBrush; }
    void SetBrush(TEasyBrush Value);
    // The image list width (16 for the built-in strip).
    int ImagesWidth() const { return FImagesWidth; }
    void SetImagesWidth(int Value);
    bool ImagesChanged() const { return FImagesChanged; }
    // The built-in picture strip, plain and double resolution.
    const TEasyGutterImages& Images() const { return FImages; }
    std::function<void()> OnChange;
    // The line numbers drawn on the gutter widen it; the editor hands them in.
    void SetLineNumbersOnGutter(std::function<bool()> Query) {
        FNumbersOnGutter = std::move(Query);
    }

private:
    void Changed();
    TEasyEditSettingsOwner* FOwner;
    TEasyPen FPen;
    TEasyBrush FBrush;
    TEasyColor FBackColor = EasyColorWindow;
    int FWidth = 32;
    int FIndent = 0;
    int FButtonsIndent = 0;
    int FImagesWidth = TEasyGutterImages::Width;
    TEasyGutterImages FImages;
    bool FImagesChanged = false;
    bool FBackgroundStored = false;
    std::function<bool()> FNumbersOnGutter;
};

class TEasyEditorMargin {
public:
    explicit TEasyEditorMargin(TEasyEditSettingsOwner* AOwner);
    void Assign(const TEasyEditorMargin& Source);
    const TEasyPen& Pen() const { return FPen; }
    void SetPen(TEasyPen Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    std::function<void()> OnChange;

private:
    void Changed();
    TEasyEditSettingsOwner* FOwner;
    TEasyPen FPen{EasyColorBtnShadow, 1, Qt::SolidLine};
    int FPosition = 80;
};

enum TEasyLineNumbersOption { lnPaintOnGutter, lnPaintBeyondEof };
using TEasyLineNumbersOptions = TEasySet<TEasyLineNumbersOption>;
enum TEasyLineNumbersAlign { lnLeft, lnRight };

class TEasyLineNumbers {
public:
    explicit TEasyLineNumbers(TEasyEditSettingsOwner* AOwner);
    void Assign(const TEasyLineNumbers& Source);
    TEasyColor Color() const { return FColor; }
    void SetColor(TEasyColor Value);
    TEasyColor BackColor() const { return FBackColor; }
    void SetBackColor(TEasyColor Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TEasyLineNumbersOptions Options() const { return FOptions; }
    void SetOptions(TEasyLineNumbersOptions Value);
    TEasyLineNumbersAlign Alignment() const { return FAlignment; }
    void SetAlignment(TEasyLineNumbersAlign Value);
    int Indent() const { return FIndent; }
    void SetIndent(int Value);
    int LeftIndent() const { return FLeftIndent; }
    void SetLeftIndent(int Value);
    int StartFrom() const { return FStartFrom; }
    // Values below 0 store 0.
    void SetStartFrom(int Value);

private:
    void Remeasure();
    TEasyEditSettingsOwner* FOwner;
    TEasyColor FColor = EasyRgb(0, 0, 0);
    TEasyColor FBackColor = EasyColorWindow;
    bool FVisible = false;
    TEasyLineNumbersOptions FOptions;
    TEasyLineNumbersAlign FAlignment = lnLeft;
    int FIndent = 2;
    int FLeftIndent = 0;
    int FStartFrom = 0;
};

// The minimap's geometry; its picture is drawn by the control.
class TEasyEditorMinimap {
public:
    explicit TEasyEditorMinimap(TEasyEditSettingsOwner* AOwner, int ScreenDpi = 96);
    // 0 without owner, without eoMinimap or in page layout; else the client width divided by
    // one more than the default character width.
    int GetWidth() const;
    int GetFullWidth() const;
    int PixelYToLine(int Y) const { return FTopLine + Y / 2 - 1; }
    int TopLine() const { return FTopLine; }
    void SetTopLine(int Value) { FTopLine = Value; }
    // The editor's top line after dragging the page picture to Y (drag begun at StartY with
    // StartTopLine at the top); the top line unchanged when everything fits on one page.
    static int DragPageTopLine(int Y, int StartY, int StartTopLine, int HighestVisibleLine,
                               int LinesOnPage, int BitmapHeight, int CurrentTopLine);
    int InvalidatedLinesStart() const { return FInvalidatedLinesStart; }
    int InvalidatedLinesEnd() const { return FInvalidatedLinesEnd; }
    void InvalidateLines(int FromLine, int ToLine);
    void Validate() { FInvalidatedLinesStart = FInvalidatedLinesEnd = -1; }
    int ShadowWidth() const { return 3; }
    int PaddingWidth() const { return 2; }
    // The strip drawn stretched down the minimap's left edge: a shadow darkening towards the
    // minimap in three steps, then the padding in the background colour. Built again only
    // when the colour or the shadow's visibility (the editor shows a page) changed; true
    // when it was.
    bool RefreshShadowBitmap(const QColor& Color, bool Visible);
    const QImage& ShadowBitmap() const { return FShadowBitmap; }
    // The picture of the minimap's page, W x H, made on first use and resized on demand.
    QImage& GetPageBitmap(int W, int H);
    // The minimap's picture for a strip of W x H pixels (one pixel wider and two higher, so
    // that cells at the edges have room), kept between paints; Created tells that it was made
    // anew (and holds nothing yet).
    QImage& GetBitmap(int W, int H, bool& Created);

private:
    QImage FShadowBitmap;
    QColor FShadowBitmapCol;
    bool FShadowVisible = false;
    QImage FPageBitmap;
    QImage FBitmap;
    TEasyEditSettingsOwner* FOwner;
    int FWidth = 100;
    int FTopLine = 0;
    int FInvalidatedLinesStart = 0;
    int FInvalidatedLinesEnd = INT_MAX;
};

class TEasyLineStyle {
public:
    QString Name;
    TEasyColor Color = EasyColorWindow;
    TEasyColor BackColor = EasyColorHighlight;
    int ImageIndex = -1;
    bool IgnoreColors = false; // the line keeps its syntax colours
};

class TEasyLineStyles {
public:
    explicit TEasyLineStyles(TEasyEditSettingsOwner* AOwner) : FOwner(AOwner) {}
    int Count() const { return int(FItems.size()); }
    // Null for an index out of range (a line refers to a style that is not there).
    const TEasyLineStyle* Item(int Index) const;
    TEasyLineStyle& Add();
    void SetItem(int Index, const TEasyLineStyle& Value);
    void Clear();
    // Case-insensitive; -1 when none.
    int IndexOfName(const QString& Name) const;
    void Assign(const TEasyLineStyles& Source);

private:
    TEasyEditSettingsOwner* FOwner;
    std::vector<TEasyLineStyle> FItems;
};

class TEasyEditorColors : public TCustomEasyEditorColors {
public:
    explicit TEasyEditorColors(TEasyEditSettingsOwner* AOwner);
    void InitDefaultValues();
    void Assign(const TCustomEasyEditorColors& Source);
    // The selection colours as painted: the active pair while the editor has the focus.
    TEasyColor GetSelColor(bool Focused) const;
    TEasyColor GetSelBackColor(bool Focused) const;

    void SetSelColor(TEasyColor Value) override;
    void SetSelBackColor(TEasyColor Value) override;
    void SetSearchMatchColor(TEasyColor Value) override;
    void SetSearchMatchBackColor(TEasyColor Value) override;
    void SetReadOnlyColor(TEasyColor Value) override;
    void SetDisabledColor(TEasyColor Value) override;
    void SetInActiveSelColor(TEasyColor Value) override;
    void SetInActiveSelBackColor(TEasyColor Value) override;
    void SetLiveSpellColor(TEasyColor Value) override;
    void SetHyperStringColor(TEasyColor Value) override;
    void SetFmtMarkColor(TEasyColor Value) override;
    void SetCollapseLineColor(TEasyColor Value) override;
    void SetBracketMatchColor(TEasyColor Value) override;
    void SetBlockMatchColor(TEasyColor Value) override;
    void SetBlockMatchErrorColor(TEasyColor Value) override;
    void SetSelectedMatchColor(TEasyColor Value) override;

    virtual void Changed();
    std::function<void()> OnChange;

private:
    enum TRepaint {
        rpSelection,
        rpSearch,
        rpReadOnly,
        rpDisabled,
        rpSpell,
        rpUrls,
        rpMarks,
        rpHidden
    };
    void Store(TEasyColor& Field, TEasyColor Value, TRepaint What);
    TEasyEditSettingsOwner* FOwner;
};

enum TEasyLineDividerOption {
    ldSeparateLines,
    ldSeparateWrapLines,
    ldHighlightCurrentLine,
    ldAlwaysHighlight,
};
using TEasyLineDividerOptions = TEasySet<TEasyLineDividerOption>;

class TEasyLineDivider {
public:
    explicit TEasyLineDivider(TEasyEditSettingsOwner* AOwner);
    void Assign(const TEasyLineDivider& Source);
    const TEasyPen& Pen() const { return FPen; }
    // The width is limited to 2.
    void SetPen(TEasyPen Value);
    const TEasyBrush& Brush() const { return FBrush; }
    void SetBrush(TEasyBrush Value);
    TEasyLineDividerOptions Options() const { return FOptions; }
    void SetOptions(TEasyLineDividerOptions Value);
    virtual ~TEasyLineDivider() = default;
    virtual void Changed();

private:
    TEasyEditSettingsOwner* FOwner;
    TEasyPen FPen;
    TEasyBrush FBrush{EasyColorBtnShadow, false};
    TEasyLineDividerOptions FOptions;
};

enum TEasyEditorRulerOption { roVertRuler, roHorzRuler };
using TEasyEditorRulerOptions = TEasySet<TEasyEditorRulerOption>;
enum TEasyRulerUnits { erMilimeters, erInches, erPixels, erCharacters };

// Ruler settings and the ruler controls they show: with roHorzRuler a ruler along the top of
// the editor's window, with roVertRuler one along its left side, each made while its option
// is set (and the owner has a window for it).
class TEasyEditorRuler {
public:
    explicit TEasyEditorRuler(TEasyEditSettingsOwner* AOwner);
    ~TEasyEditorRuler();
    void Assign(const TEasyEditorRuler& Source) { SetOptions(Source.FOptions); }
    TEasyEditorRulerOptions Options() const { return FOptions; }
    void SetOptions(TEasyEditorRulerOptions Value);
    TEasyRulerUnits Units() const { return FUnits; }
    void SetUnits(TEasyRulerUnits Value);
    // Extra room in pixels between the rulers and the text.
    int LeftIndent() const { return FLeftIndent; }
    void SetLeftIndent(int Value);
    int TopIndent() const { return FTopIndent; }
    void SetTopIndent(int Value);
    TEasyRuler* HorzRuler() const { return FHorzRuler.get(); }
    TEasyRuler* VertRuler() const { return FVertRuler.get(); }
    bool VertRulerVisible() const { return FVertRuler != nullptr; }
    bool HorzRulerVisible() const { return FHorzRuler != nullptr; }
    // The room the rulers take: the horizontal one's height, the vertical one's width.
    int HorzRulerHeight() const;
    int VertRulerWidth() const;

private:
    void UpdateControls();
    void ApplyUnits();
    TEasyEditSettingsOwner* FOwner;
    TEasyEditorRulerOptions FOptions;
    TEasyRulerUnits FUnits = erMilimeters;
    int FLeftIndent = 0;
    int FTopIndent = 0;
    std::unique_ptr<TEasyRuler> FHorzRuler;
    std::unique_ptr<TEasyRuler> FVertRuler;
};

class TEasyPopupWindow {
public:
    explicit TEasyPopupWindow(int ScreenWidth = 1024, int ScreenHeight = 768);
    void Assign(const TEasyPopupWindow& Source);
    int Height = 192;
    int Width = 256;
    bool SizeAble = true;
    bool AdjustSize = true;
    int DropDownCount = 8;
    bool CloseOnSingleClick = false;
    QStringList Strings;
    QStringList CodeStrings;
    // The shown list narrows to the items whose code string begins with the typed word.
    bool FilterStrings = false;
    // A handler changed the strings while the list was filtered.
    bool Changed = false;
    // The pictures the items name by image index.
    QList<QPixmap> Images;
    // -1 for a negative index or one beyond the array.
    int GetImageIndex(int Index) const;
    // Grows the array to max(Index + 1, item count); new entries 0.
    void SetImageIndex(int Index, int Value);
    bool GetItemVisible(int Index) const;
    void SetItemVisible(int Index, bool Value);
    int ImageIndexCount() const { return int(FImageIndexes.size()); }

private:
    std::vector<int> FImageIndexes;
    std::vector<bool> FVisibleItems;
};
