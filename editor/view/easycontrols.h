#pragma once
// Small controls of the editor family: the rich-text runs of list items and hint lines, the
// completion list box, the hint window with its timing, the timer component, the cached
// background of the editor and its gutter, and two drawing routines of the painter.
#include "editor/model/easyparser.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TEasyFontItem;
class QScreen;

// One measured text run of a rich-text item.
struct TEasyRtfInfo {
    int Width = 0;
    int TextWidth = 0; // the width of the text itself, before any padding
    int Height = 0;
    int BaseLine = 0;
    TEasyColor FColor = EasyNoColor;     // background of the run: kept, not painted
    TEasyColor FFontColor = EasyNoColor; // EasyNoColor: the default text colour
    TEasyFontStyles FStyle = 0;
    QString FString;
    int ImageIndex = -1;
};

// One item: the head (Width the sum of the run widths, Height and BaseLine the maxima,
// ImageIndex the item's picture, no text) and its runs in order. Copies share their runs until
// one of them changes its own (a list of thousands of items is copied in a moment).
struct TEasyRtfItem {
    TEasyRtfInfo Head;
    QList<TEasyRtfInfo> Runs;
};

// The character attributes of a piece of rich text, as the reader reports them.
struct TEasyRtfRunAttributes {
    QString Name;
    int Size = 10; // points
    TEasyFontStyles Style = 0;
    TEasyColor Color = EasyNoColor;
    TEasyColor BkColor = EasyNoColor;
};

// Reads a short rich-text fragment and reports its text pieces with their attributes, in
// order; a "|" always comes as a piece of its own (it separates the columns of a list item).
// Default gives the face and size of text outside any formatting. Line breaks and pictures
// are no pieces. Fragments that use only groups, escapes and the character styles are read
// by a short path that gives what the RTF reader gives (FullReader: always the reader).
void EasyReadRtfPieces(
    const QString& S, const TEasyRtfRunAttributes& Default,
    const std::function<void(const QString& Text, const TEasyRtfRunAttributes& Attr)>& Proc,
    bool FullReader = false);
// Text with its backslashes and braces escaped, so that the reader gives it back as it is (a
// "|" still separates columns).
QString EasyRtfEscapeText(const QString& S);

// The fonts the runs of one painter need, one per (name, size, style, colour).
class TEasyRtfFontManager {
public:
    // The first font with the attributes' name, size, style and colour; made when missing.
    int IndexOfFont(const TEasyRtfRunAttributes& Attributes);
    const QFont& Font(int Index) const { return FFontList[size_t(Index)].Font; }
    int Count() const { return int(FFontList.size()); }

private:
    struct TEntry {
        QFont Font;
        TEasyRtfRunAttributes Attr;
    };
    std::vector<TEntry> FFontList;
};

// Turns rich-text fragments into chains of measured runs and paints them.
class TEasyRtfPainter {
public:
    TEasyRtfPainter();
    // Text outside any formatting takes this font's face, size and style.
    void AssignFont(const QFont& AFont);
    TEasyRtfItem& AddRtfString(const QString& S);
    TEasyRtfItem& InsertRtfString(int Index, const QString& S);
    // A parsed item not kept in the list.
    TEasyRtfItem ParseRtfString(const QString& S);
    void Delete(int Index);
    void Clear();
    int Count() const { return int(FList.size()); }
    TEasyRtfItem& Item(int Index) { return FList[size_t(Index)]; }
    const TEasyRtfItem& Item(int Index) const { return FList[size_t(Index)]; }
    std::vector<TEasyRtfItem>& List() { return FList; }
    // Pads the first run of an item (every item for -1) to the column width.
    void SimulateTab(int Index);
    // Import: the list becomes a copy of Source; export: Source becomes a copy of the list.
    void ImportExportList(std::vector<TEasyRtfItem>& Source, bool Import);
    // The text of run Offset - 1 of an item (runs counted from 1); empty when there is none.
    QString ReadCodeString(int ItemIndex, int Offset) const;
    // Paints the runs of one item into Rect.
    void PaintToCanvas(QPainter& P, const QRect& Rect, const TEasyRtfItem& AInfo, bool AFill,
                       bool ASelection, bool AUseImage, const QPalette& Palette) const;
    // Fragments parsed since construction (a work counter for the tests).
    qint64 Parsed = 0;

private:
    std::vector<TEasyRtfItem> FList;
    TEasyRtfFontManager FFontManager;
    // The width cache's entry of each font of FFontManager.
    std::vector<TEasyFontItem*> FMeasure;
    TEasyRtfRunAttributes FDefault;
};

// The width the first column of a list item is padded to: 50 pixels at 96 dots per inch.
int EasyRtfColumnWidth();

// The completion list: rows of rich-text items with an optional picture, columns aligned
// across rows. Only the rows in view are painted, so a list of many thousand items opens and
// scrolls as fast as a short one.
class TEasyListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TEasyListBox(QWidget* AOwner = nullptr);
    ~TEasyListBox() override;

    // The item texts, parallel to the painter's items.
    const QStringList& Items() const { return FItems; }
    TEasyRtfPainter& Painter() { return *FPainter; }
    int AddRtfString(const QString& S, int ImageIndex);
    int InsertRtfString(int Index, const QString& S, int ImageIndex);
    // Inserts an item parsed before.
    int InsertItem(int Index, const QString& S, TEasyRtfItem Item);
    void DeleteItem(int Index);
    // The rows become Texts with Infos (as many); the selection goes.
    void ReplaceItems(QStringList Texts, std::vector<TEasyRtfItem> Infos);
    void Clear();
    void ClearItems() { Clear(); }
    void ImportExportList(std::vector<TEasyRtfItem>& Source, bool Import,
                          const QStringList& Strings);
    void SimulateTAB(int Index) { FPainter->SimulateTab(Index); }
    // The text of a run of the selected item; empty when none is selected.
    QString ReadCodeString(int Offset) const;
    // Ascent + descent of the list's font.
    int ItemHeight() const;
    // Aligns the columns of every item; the width they need.
    int AdjustColumns();
    int GetSelectedIndex() const { return FSelected; }
    void SetSelectedIndex(int Index);
    int GetImageIndex(int Index) const;
    void SetImageIndex(int Index, int Value);
    int RowCount() const { return int(FItems.size()); }
    // Rows are this high (18 pixels at 96 dots per inch until scaled).
    int DefaultNodeHeight() const { return FNodeHeight; }
    void SetDefaultNodeHeight(int Value);
    void ScaleForPPI(int NewPPI);
    int PreviousPPI = 0;
    // Not owned: pictures by image index.
    const QList<QPixmap>& Images() const { return FImages; }
    void SetImages(const QList<QPixmap>& Value);
    // The list's own key handling: PgDn with nothing selected selects the first row; the
    // arrows, page keys, Home and End move the selection. True when the key moved it.
    bool DefaultKeyDown(quint16& Key, int Shift);
    void ScrollToRow(int Index);
    // The row under a viewport point; -1 when none.
    int RowAt(QPoint P) const;
    // Rows painted by the last paint (a work counter for the tests).
    int LastPaintRows = 0;

    std::function<void(TEasyListBox* Sender, quint16& Key, int Shift)> OnKeyDown;
    std::function<void(TEasyListBox* Sender, QChar& Key)> OnKeyPress;
    std::function<void(TEasyListBox* Sender)> OnClick;
    std::function<void(TEasyListBox* Sender)> OnDblClick;
    std::function<void(TEasyListBox* Sender, Qt::MouseButton Button)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void UpdateRows();
    void PaintRow(QPainter& P, int Index, const QRect& Row);

    std::unique_ptr<TEasyRtfPainter> FPainter;
    QStringList FItems;
    QList<QPixmap> FImages;
    int FSelected = -1;
    int FNodeHeight = 18;
};

// A timer component: OnTimer every Interval milliseconds while enabled.
class TEasyTimer : public QObject {
    Q_OBJECT
public:
    explicit TEasyTimer(QObject* AOwner = nullptr);
    ~TEasyTimer() override;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    quint32 Interval() const { return FInterval; }
    void SetInterval(quint32 Value);
    void SetOnTimer(std::function<void(TEasyTimer*)> Value);
    bool Active() const { return FTimer.isActive(); }
    // Raises OnTimer; an exception it throws is reported and the timer keeps running.
    virtual void Timer();

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    void UpdateTimer();
    quint32 FInterval = 1000;
    bool FEnabled = true;
    std::function<void(TEasyTimer*)> FOnTimer;
    QBasicTimer FTimer;
};

enum TEasyHintWindowMode { ehwmHint, ehwmColor };
enum TEasyHintState { hstShow, hstHide, hstOnShow };

// Where a hint window of Rect goes on a screen whose available area is Screen: moved up to
// end at the screen's bottom, moved left to end at its right edge, never left of its left
// edge.
QRect EasyPlaceHintWindow(const QRect& Rect, const QRect& Screen);
// Where a completion list of Size goes for a caret line whose bottom-left is Anchor (global),
// on a screen whose available area is Screen: below the line, moved left by its width when it
// would pass the screen's right edge, and above the line (LineHeight higher than Anchor) when
// it would pass the screen's bottom.
QPoint EasyPlacePopupList(QPoint Anchor, QSize Size, const QRect& Screen, int LineHeight);
// The available area of the screen that holds a global point (the nearest one when none
// does); Fallback's screen, else the primary one, when the desktop has no screen there.
QRect EasyScreenAreaAt(QPoint Global, const QWidget* Fallback = nullptr);

// The window of a hint: lines of rich text, or a colour swatch. It never takes the focus.
class TEasyHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit TEasyHintWindow(QWidget* AOwner = nullptr);
    ~TEasyHintWindow() override;
    TEasyHintWindowMode Mode() const { return FMode; }
    void SetMode(TEasyHintWindowMode Value) { FMode = Value; }
    QColor HintColor() const { return FHintColor; }
    void SetHintColor(const QColor& Value);
    const QString& Text() const { return FText; }
    void SetText(const QString& Value);
    // The size the text (or the swatch) needs, without the window's margin; the lines are
    // parsed again.
    QSize CalcSize(const QString& S);
    // Shows the window at Rect (kept on the screen that holds its top-left corner) without
    // taking the focus.
    virtual void ActivateHint(const QRect& Rect, const QString& AHint);
    const QStringList& Strings() const { return FStrings; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FDisableUpdate = false;
    QStringList FStrings;
    std::unique_ptr<TEasyRtfPainter> FPainter;
    TEasyHintWindowMode FMode = ehwmHint;
    QColor FHintColor;
    QString FText;
};

// A hint: shows text or a colour swatch in its window, timed by a 50 ms timer: waiting to
// show, shown, to be hidden.
class TEasyHint : public QObject {
    Q_OBJECT
public:
    explicit TEasyHint(QObject* AOwner = nullptr);
    ~TEasyHint() override;
    void ActivateHintAtPos(QPoint Point, const QString& S);
    void ActivateColorHintAtPos(QPoint Point, const QColor& Col);
    // At the mouse cursor, 20 pixels lower when shown.
    void ActivateHint(const QString& S);
    void CancelHint();
    void HideHintWindow();
    QSize GetSize(const QString& S);
    void EnableTimer() { FTimer->SetEnabled(true); }
    void DisableTimer() { FTimer->SetEnabled(false); }
    bool Visible() const;
    void SetVisible(bool Value);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TEasyHintWindowMode Mode() const { return FHintWindow->Mode(); }
    TEasyHintWindow& HintWindow() { return *FHintWindow; }
    TEasyTimer& Timer() { return *FTimer; }
    bool AutoHide() const { return FAutoHide; }
    void SetAutoHide(bool Value) { FAutoHide = Value; }
    bool Immediate() const { return FImmediate; }
    void SetImmediate(bool Value) { FImmediate = Value; }
    bool UseShortPause() const { return FUseShortPause; }
    void SetUseShortPause(bool Value) { FUseShortPause = Value; }
    bool UseHintRect() const { return FUseHintRect; }
    void SetUseHintRect(bool Value) { FUseHintRect = Value; }
    quint32 Interval() const { return FTimer->Interval(); }
    void SetInterval(quint32 Value) { FTimer->SetInterval(Value); }
    TEasyHintState HintState() const { return FHintState; }
    QRect HintRect() const { return FHintRect; }
    // The timer's tick: shows, keeps or hides the window.
    void TimerTick();
    std::function<void(TEasyHint* Sender)> OnVisibleChanged;
    // The program's hint pauses in milliseconds (before a hint shows, before the next one
    // shows while one is up, before a shown hint goes).
    static int HintPause;
    static int HintShortPause;
    static int HintHidePause;

protected:
    virtual void VisibleChanged();
    // The cursor lies in the hint rectangle extended upwards by its own height (always true
    // without UseHintRect).
    virtual bool MouseInHintArea(const QRect& R, QPoint P) const;
    // The mouse cursor on the screen.
    virtual QPoint CursorPos() const;

private:
    void Start(QPoint Point, QSize Size);
    void ShowWindow();

    bool FAutoHide = true;
    std::unique_ptr<TEasyHintWindow> FHintWindow;
    QRect FHintRect;
    QString FCaption;
    TEasyHintState FHintState = hstHide;
    int FTimerDelay = 0;
    bool FImmediate = true;
    int FHintDelta = 0;
    bool FUseShortPause = false;
    std::unique_ptr<TEasyTimer> FTimer;
    bool FUseHintRect = false;
};

enum TEasyBackgroundOption { bgNone, bgStretch, bgCenter, bgTile, bgHorzGradient, bgVertGradient };

// A picture or a gradient painted once into a cached bitmap, which the editor and its gutter
// copy behind their content.
class TEasyControlBackground {
public:
    explicit TEasyControlBackground(QWidget* AControl);
    virtual ~TEasyControlBackground() = default;
    virtual void Assign(const TEasyControlBackground& Source);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool NeedPaint() const;
    virtual QRect GetPaintRect() const;
    virtual QColor GetPaintBrush() const;
    virtual void Paint();
    QWidget* Control() const { return FControl; }
    const QImage& Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage& Value);
    TEasyBackgroundOption Option() const { return FOption; }
    void SetOption(TEasyBackgroundOption Value);
    TEasyColor GradientStartColor() const { return FGradientStartColor; }
    void SetGradientStartColor(TEasyColor Value);
    TEasyColor GradientEndColor() const { return FGradientEndColor; }
    void SetGradientEndColor(TEasyColor Value);
    const QImage& TempBackground() const { return FTempBackground; }

private:
    void Refresh();
    QWidget* FControl;
    QImage FBitmap;
    TEasyBackgroundOption FOption = bgNone;
    TEasyColor FGradientStartColor = 0xFF0000;
    TEasyColor FGradientEndColor = 0;
    QImage FTempBackground;
    int FUpdateCount = 0;
};

// The misspelling wave under Rect: points every 2 pixels, 2 pixels up and down round the
// rectangle's bottom row.
void DrawSpellWave(QPainter& P, const QRect& Rect, const QColor& Color);
// Fills the four bands of Outer round Inner.
void FillFrame(QPainter& P, const QRect& Outer, const QRect& Inner, const QColor& Color);
// A vertical line in Pen at X + 1 and one in Color at X, from Rect's top to one below its
// bottom.
void DrawEdgeLines(QPainter& P, const QRect& Rect, int X, const QColor& Pen, const QColor& Color);
