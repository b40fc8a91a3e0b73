#pragma once
// The painter of an editor control: turns document lines into pixels on a grid of equal cells
// (every UTF-16 unit of the displayed text, tabs expanded, takes one cell) and pixels back into
// text points, and decides every piece's colours. The control decides which rows are visible
// and where they go; the painter does everything inside a row.
#include "editor/model/easyparser.h"
#include "editor/model/easyparserstyles.h"
#include "editor/view/easyedittypes.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

class QPainter;
class TCustomEasyEdit;
class TEasyEditorColors;
class TEasyLineStyles;

// One layout record: the rectangle a paint covers and the text shown at its top-left.
struct TSimplePainterRecord {
    QRect PaintRect;
    QRect LinesRect;
    QRect PageRect;
    int StartLine = 0;
    int StartChar = 0;
    int PageStartLine = 0;
    int PageStartChar = 0;
    int PageLeft = 0;
    int PageIndex = 0;
    int BegChar = 0;       // first visible column
    int EndChar = INT_MAX; // one past the last visible column; INT_MAX: to the line's end
};

// The editor's font with a style's bold, italic, underline and strike-out. A face named by the
// font dialog ("Regular", "Book") would win over the weight and the slant, so a bold or italic
// style drops the name; a plain style keeps the face the user chose.
QFont EasyStyledFont(const QFont& Base, TEasyFontStyles Style);

// ---- colour decisions (pure, shared with the tests) ------------------------------------------

// A style code with the misspelling offset taken off; Misspelt tells whether it was there.
quint16 EasyDecodeStyle(quint16 Style, bool& Misspelt);

// The colours a line style or a read-only line gives a whole line (AColor text, ABkColor
// background; EasyNoColor for none).
struct TEasyLineColors {
    TEasyColor AColor = EasyNoColor;
    TEasyColor ABkColor = EasyNoColor;
};
TEasyLineColors EasyLineColors(int LineStyleIndex, const TEasyLineStyles& Styles, bool LineReadOnly,
                               TEasyEditorOptions Options, TEasyColor ReadOnlyColor);

// A run's background after the bracket and block-word marks: RangeKind 1 a matched block word,
// 2 an unmatched one, 3 a find-word occurrence (the range kind wins over the bracket flag).
TEasyColor EasyRunBackground(TEasyColor StyleBack, bool Bracket, int RangeKind,
                             const TCustomEasyEditorColors& Colors);

struct TEasyPieceColorInput {
    TEasyColor NewFontColor = EasyNoColor; // the run's font colour
    TEasyColor NewColor = EasyNoColor;     // the run's background
    TEasyColor AColor = EasyNoColor;       // the line's text colour
    TEasyColor ABkColor = EasyNoColor;     // the line's background
    bool InSel = false;
    bool InSearchRect = false;
    bool InFmtMark = false;
    bool Focused = true;
    bool ColorSelection = false;        // eoColorSelection
    bool InvertSelectionColors = false; // the control's answer
};
// Text and background of one piece; EasyNoColor leaves what the canvas has.
struct TEasyPieceColors {
    TEasyColor Text = EasyNoColor;
    TEasyColor Back = EasyNoColor;
    bool operator==(const TEasyPieceColors&) const = default;
};
TEasyPieceColors EasyPieceColors(const TEasyPieceColorInput& In,
                                 const TCustomEasyEditorColors& Colors);

// The points of the misspelling wave under R: every 2 pixels from R's left edge rounded down
// to a multiple of 6 up to its right edge rounded up to one, 2 pixels above, on and below the
// row R.bottom() - 1 in turn; padded with the last point to 4 + 3k points, the start and the
// cubic segments of one curve.
std::vector<QPoint> EasySpellWavePoints(const QRect& R);

// A stretch [From, To) of 1-based columns of a row (block-word and find-word marks).
struct TEasyColumnRange {
    int From = 0;
    int To = 0;
};
// The range kind of each column Char + 1 .. Char + Len of a row: 0 none, 1 a block word of the
// matched pair (K entries PairA and PairB), 2 another block word, 3 a find-word occurrence. A
// find-word range that starts inside no block word wins over the block words it covers; a
// block word wins over the find-word ranges it covers.
std::vector<int> EasyRangeKinds(int Char, int Len, const std::vector<TEasyColumnRange>& K,
                                int PairA, int PairB, const std::vector<TEasyColumnRange>& W);

// Indent guides: dotted lines at every block-indent column inside a line's indent. A blank
// line continues the deeper of its neighbours' indents. Indents are measured when first
// needed and kept until the text changes.
class TIndentPainter {
public:
    explicit TIndentPainter(TCustomEasyEdit* AOwner) : FEdit(AOwner) {}
    TEasyColor Color() const { return FColor; }
    void SetColor(TEasyColor Value) { FColor = Value; }
    // The text changed: every kept indent is forgotten.
    void EditorSourceChanged() { FIndents.clear(); }
    // Guides of line LineNum in the row rectangle R, whose left edge is column 0; columns
    // before StartChar are scrolled out of view.
    void PaintLine(QPainter& P, int StartChar, int LineHeight, int LineNum, const QRect& R);
    // The indent the guides of a line reach to.
    int Depth(int LineNum);
    // A blank line looks this many lines up and down for a line with text.
    static constexpr int NeighbourReach = 1000;

private:
    int Indent(int LineNum); // leading blanks; -2 for a blank line
    TCustomEasyEdit* FEdit;
    TEasyColor FColor = EasyRgb(0xC0, 0xC0, 0xC0);
    QHash<int, int> FIndents;
};

class TEasyPainter;
// Raises a painter's beyond-the-end counter for its lifetime.
class TEasyBeyondEofScope {
public:
    explicit TEasyBeyondEofScope(TEasyPainter& APainter);
    ~TEasyBeyondEofScope();
    TEasyBeyondEofScope(const TEasyBeyondEofScope&) = delete;
    TEasyBeyondEofScope& operator=(const TEasyBeyondEofScope&) = delete;

private:
    TEasyPainter& FPainter;
};

// ---- the painter ------------------------------------------------------------------------------

class TEasyPainter {
public:
    explicit TEasyPainter(TCustomEasyEdit* AOwner);
    virtual ~TEasyPainter();

    // ---- metrics (measured on first use, kept until FontChanged) ----
    int GetDefaultCharWidth();
    int GetCharWidth() { return GetDefaultCharWidth(); }
    int GetCharWidthDelta();
    int GetDefaultLineHeight();
    int GetTopLineHeight() { return GetDefaultLineHeight(); }
    int GetLineHeight() { return GetDefaultLineHeight(); }
    int GetWrapLineHeight() { return FMinimapMode ? 2 : GetDefaultLineHeight(); }
    int GetBaseLine();
    int GetOffsetFromChar(int X);
    QSize GetCaretSize();
    void FontChanged();
    // (columns, rows) that fit; -1 for a side that is 0 or negative.
    QSize ScrollPageSize(const QRect& ARect);
    // The wrap width in pixels; every line wraps after the same number of cells.
    void InitWordWrap(int AWidth);
    int WrapWidth() const { return FWidth; }
    int WrapLen() const { return FWrapLen; }
    int GetWrapLenForLine(int ALine) const {
        Q_UNUSED(ALine);
        return FWrapLen;
    }
    // Whole rows of text that fit into ARect from StartPos.
    int LinesOnPage(QPoint StartPos, const QRect& ARect, int& EndChar);

    // ---- positions (relative to the text point StartAt shown at the origin) ----
    // With word wrap the rows are display rows: Wrapped tells that StartAt is one already
    // (column within its row, display row); EndOfLine puts a point on a row boundary at the end
    // of the upper row.
    QPoint TextToPixelPoint(QPoint APoint, QPoint StartAt, bool Wrapped = true,
                            bool EndOfLine = false);
    QPoint PixelToTextPoint(QPoint APoint, QPoint StartAt, int MaxLine, bool Wrapped,
                            bool CheckLineEnd, bool EndOfLine, bool Exact);
    // The column under pixel X on display row WrapLine, which becomes a document line. With
    // CheckLineEnd a pixel right of a wrapped row's end gives the row's end.
    int PixelToTextChar(int& WrapLine, int X, bool CheckLineEnd, bool EndOfLine, bool Exact);

    // While raised, display rows below the last one map to lines past the end of the text, one
    // line a row, instead of to the last line.
    int BeyondEof() const { return FBeyondEof; }
    void RaiseBeyondEof() { ++FBeyondEof; }
    void LowerBeyondEof() { --FBeyondEof; }

    // ---- painting ----
    void InitPainterRecord(TSimplePainterRecord& ARecord);
    void SetRecord(const TSimplePainterRecord* ARecord) { FCurPainterRecord = ARecord; }
    // Paints document line ALine (s: its displayed text) with its top-left at ARect's; the
    // height painted.
    int PaintLine(QPainter& P, int AChar, int ALine, const QString& s, const QString& FmtS,
                  const QRect& ARect, bool ADrawEol);
    // Draws one piece of text in one set of colours.
    void DoTextOut(QPainter& P, const QRect& R, QStringView S, TEasyFontStyles NewFontStyle,
                   TEasyColor NewFontColor, TEasyColor NewColor, bool InSel, bool InSearchRect,
                   bool InFmtMark, TEasyColor AColor, TEasyColor ABkColor, int ALine, int AChar);
    void DoFillRect(QPainter& P, const QRect& R, TEasyColor ABkColor);
    // Fills Rect, the pixels [ALeft, ARight) of it as selected (ABkColor, else the selection
    // background), the rest in AColor (EasyNoColor: the control's background).
    void DoFillSelRect(QPainter& P, const QRect& Rect, int ALeft, int ARight, TEasyColor AColor,
                       TEasyColor ABkColor);
    // The row of the end-of-file mark: the background, and Mark in its first cell.
    void PaintEofMark(QPainter& P, QChar Mark, const QRect& R);
    // The style of a 1-based display column.
    quint16 GetSyntaxData(int Line, int Char);
    // The same for ascending columns of one line: the three cache variables belong to the
    // caller, start at -1 for each row and spare converting every column from the line's start.
    quint16 GetSyntaxDataCache(int Line, int Char, int& CacheNextP, int& CacheLen, int& CacheP);
    // The advances of the cells of a piece of text: at least N entries, each a cell wide; the
    // array grows only for a longer piece (512 entries after FontChanged).
    const std::vector<int>& GetDxBuffer(int N);

    // Painting over something already drawn (a background picture, the current line's
    // colour): cells and fills whose colour is the control's background leave it showing.
    bool PaintBackground() const { return FPaintBackground; }
    void SetPaintBackground(bool Value) { FPaintBackground = Value; }
    // While a background picture shows, rows are painted off screen: each row starts as its
    // part of Background (the picture laid over the client area) and goes to Target when done.
    void SetOffscreen(const QImage* Background, QPainter* Target) {
        FBackground = Background;
        FTarget = Target;
    }
    // Set before each paint: live spelling marks and web addresses are painted.
    bool NeedSpell() const { return FNeedSpell; }
    void SetNeedSpell(bool Value) { FNeedSpell = Value; }
    bool NeedUrls() const { return FNeedUrls; }
    void SetNeedUrls(bool Value) { FNeedUrls = Value; }

    bool SyntaxPaint() const { return FSyntaxPaint; }
    void SetSyntaxPaint(bool Value) { FSyntaxPaint = Value; }

    // Work counters for the tests: lines and pieces painted, glyphs drawn through the
    // fallback path.
    qint64 PaintedLines = 0;
    qint64 PaintedPieces = 0;
    qint64 FallbackGlyphs = 0;
    qint64 MinimapGlyphsRendered = 0; // minimap cells not found in the glyph cache

    // The background, text colour (EasyNoColor: the default) and font style of a style index
    // (decoded) as the painter shows it; what the formatted export writes too.
    void StyleColors(quint16 Style, TEasyColor& Back, TEasyColor& Font, TEasyFontStyles& FStyle);

    // ---- minimap ----
    // In minimap mode every character becomes a cell of 1 x 2 pixels written into the
    // minimap's bitmap (the painter the caller passes paints on that bitmap); the row is
    // painted whole and the application draws nothing of it.
    bool MinimapMode() const { return FMinimapMode; }
    void SetMinimapMode(bool Value) { FMinimapMode = Value; }
    void SetMinimapBitmap(QImage* Bitmap) { FMinimapBitmap = Bitmap; }
    // The two pixels (upper, lower) of the cell of one character in a font style and colours.
    std::pair<QRgb, QRgb> MinimapCell(QChar Ch, QRgb Back, QRgb Text, TEasyFontStyles Style);

private:
    int CellWidth() { return FMinimapMode ? 1 : GetDefaultCharWidth(); }
    void PaintMinimapCells(QPainter& P, const QRect& R, QStringView S, QRgb Back, QRgb Text,
                           TEasyFontStyles Style);
    bool FMinimapMode = false;
    QImage* FMinimapBitmap = nullptr;
    bool FPaintBackground = false;
    bool FNeedSpell = false;
    bool FNeedUrls = false;
    const QImage* FBackground = nullptr;
    QPainter* FTarget = nullptr;
    std::vector<int> FDxBuffer;
    // (face, weight, italic, underline, background, text, character) -> the cell's pixels.
    std::map<std::tuple<QString, int, bool, bool, QRgb, QRgb, char16_t>, std::pair<QRgb, QRgb>>
        FMinimapCache;
    QImage FMinimapSprite;

    struct TStyleFont {
        QFont Font;
        QRawFont Raw;
        int Ascent = 0;
    };
    const TStyleFont& StyleFont(TEasyFontStyles Style);
    void DrawCells(QPainter& P, const QRect& R, QStringView S, const QColor& Color,
                   TEasyFontStyles Style);
    // One display row: the columns [RowStart, RowEnd) of the line (RowEnd INT_MAX: to its end).
    void PaintRow(QPainter& P, int ALine, const QString& s, const QString& FmtS, int RowStart,
                  int RowEnd, QRect R, TEasyLineColors LineColors);
    void SyntaxPaintRow(QPainter& P, const QString& s, const QString& FmtS, int Char, int Line,
                        TEasyLineColors LineColors, QRect R);
    void PaintRun(QPainter& P, QStringView s, QStringView FmtS, int Char, int Line, quint16 Style,
                  bool Bracket, int RangeKind, TEasyLineColors LineColors, QRect R);
    // OnCustomDraw before a piece (true: the application drew it) and after it.
    bool CustomDraw(QPainter& P, const QRect& R, int ALine, int AChar, QStringView S,
                    TEasyDrawStates States);
    void CustomDrawAfter(QPainter& P, const QRect& R, int ALine, int AChar, QStringView S,
                         TEasyDrawStates States);
    void PaintLineBookmarks(QPainter& P, int ALine, int RowStart, int RowEnd, const QRect& R);

    TCustomEasyEdit* FEdit;
    const TSimplePainterRecord* FCurPainterRecord = nullptr;
    bool FSyntaxPaint = true;
    int FCharWidth = 0;
    int FCharWidthDelta = 0;
    int FLineHeight = 0;
    int FBaseLine = 0;
    int FWidth = 0;
    int FWrapLen = 1;
    QHash<int, TStyleFont> FStyleFonts;
    // The fold mark of the line being painted: columns [FFoldStart, FFoldEnd); -1 for none.
    int FBeyondEof = 0;
    int FFoldStart = -1;
    // The row being painted: its wrap-list entry (its line without word wrap), and the slice of
    // it that goes through the highlighter's colours, starting at column FSliceChar.
    int FPaintWrapLine = -1;
    const QString* FSlice = nullptr;
    const QString* FSliceFmt = nullptr;
    int FSliceChar = 0;
    int FFoldEnd = -1;
};

inline TEasyBeyondEofScope::TEasyBeyondEofScope(TEasyPainter& APainter) : FPainter(APainter) {
    FPainter.RaiseBeyondEof();
}
inline TEasyBeyondEofScope::~TEasyBeyondEofScope() {
    FPainter.LowerBeyondEof();
}
