#pragma once
// Pages of an editor control. TEasyPage holds the paper, orientation, margins, header and
// footer the user sets, and what the layout computed: the text on the page and its place in
// the view. TEasyPages is the control's collection of them and the layout that splits the
// document into pages; it lays pages out in order as far as a lookup, a paint or a scroll
// needs, and estimates the rest, so a long document costs what is shown. TEasyHeader holds
// the three texts of a header or footer, which may hold macros for the page number, the page
// count, the date, the time and the user's name.
#include "editor/view/easyedittypes.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

class QPainter;
class TCustomEasyEdit;
struct TEasyWrapRun;
class TEasyPage;
class TEasyPages;
struct TEasyPageArea;

enum TEasyPageSize {
    psLetter,
    psLegal,
    psExecutive,
    psA3,
    psA4,
    psA5,
    psEnvelope10,
    psEnvelopeDL,
    psEnvelopeC5,
    psEnvelopeMonarch,
    psOther,
};
enum TEasyPageOrientation { pgPortrait, pgLandscape };

// The paper of a size in millimetres, portrait (psOther: A4).
QSize EasyPaperSize(TEasyPageSize Size);
// Millimetres to screen pixels at ScreenDpi, rounded to the nearest pixel.
int EasyMillimetresToPixels(int Millimetres, int ScreenDpi);

// What the header and footer macros stand for on one page.
struct TEasyPageMacroValues {
    int Page = 1; // 1-based
    int Pages = 1;
    QString Date;
    QString Time;
    QString UserName;
};
// S with "[page]", "[pages]", "[date]", "[time]" and "[username]" (in any case) replaced by
// their values; any other name in brackets stays as it is. The search goes on after an
// inserted value, so a value is never expanded again.
QString EasyExpandPageMacros(const QString& S, const TEasyPageMacroValues& Values);
// Where the left, centre and right texts of a header or footer band W pixels wide go, from
// their widths (0: no text): each one's left offset in the band and the width it is drawn
// with, narrower than the text when it has to be shortened. The texts never overlap: the
// sides keep what they need up to a third of the band each, the centre gets the middle.
struct TEasyBandText {
    int X = 0;
    int Width = 0;
};
struct TEasyBandLayout {
    TEasyBandText Left;
    TEasyBandText Center;
    TEasyBandText Right;
};
TEasyBandLayout EasyLayOutBand(int W, int LeftWidth, int CenterWidth, int RightWidth);
// The signed-in user's login name (at most 260 characters); empty when it cannot be read.
QString EasyUserName();

// The left, centre and right texts of a page's header or footer and their font.
class TEasyHeader {
public:
    explicit TEasyHeader(TEasyPage* AOwner);
    void Assign(const TEasyHeader& Source);
    const QString& LeftText() const { return FLeftText; }
    void SetLeftText(const QString& Value);
    const QString& CenterText() const { return FCenterText; }
    void SetCenterText(const QString& Value);
    const QString& RightText() const { return FRightText; }
    void SetRightText(const QString& Value);
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& Value);
    TEasyColor FontColor() const { return FFontColor; }
    void SetFontColor(TEasyColor Value);

private:
    friend class TEasyPage;
    // Sets one of the values; on the default page also on the later pages that had the same.
    template <typename T> void Set(T TEasyHeader::*Field, const T& Value);
    void Changed();
    TEasyPage* FOwner;
    QString FLeftText;
    QString FRightText;
    QString FCenterText;
    QFont FFont;
    TEasyColor FFontColor;
};

// One page: its paper and margins, and the text the layout put on it. Paper sizes are in
// millimetres; margins and the gaps around the pages in screen pixels. A value set on the
// default page (the first) is also set on the later pages that had the value it replaces, so
// pages keep only the values given to them alone.
class TEasyPage {
public:
    explicit TEasyPage(TEasyPages* AOwner);
    ~TEasyPage();
    TEasyPage(const TEasyPage&) = delete;
    TEasyPage& operator=(const TEasyPage&) = delete;
    // Paper, orientation, margins, gaps, header and footer (not whether they are painted, not
    // the layout).
    void Assign(const TEasyPage& Source);
    // Changes inside are reported once, when the outermost EndUpdate comes.
    void BeginUpdate();
    void EndUpdate();
    TEasyPages* Owner() const { return FOwner; }
    int Index() const;

    int PageWidth() const { return FPageWidth; }
    void SetPageWidth(int Value); // makes the size psOther
    int PageHeight() const { return FPageHeight; }
    void SetPageHeight(int Value);
    TEasyPageSize PageSize() const { return FPageSize; }
    void SetPageSize(TEasyPageSize Value); // a named size loads its paper
    TEasyPageOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TEasyPageOrientation Value);
    int LeftIndent() const { return FLeftIndent; }
    void SetLeftIndent(int Value);
    int TopIndent() const { return FTopIndent; }
    void SetTopIndent(int Value);
    int RightIndent() const { return FRightIndent; }
    void SetRightIndent(int Value);
    int BottomIndent() const { return FBottomIndent; }
    void SetBottomIndent(int Value);
    // Free space left of the pages, and above each page, in the page-layout view.
    int LeftGutterWidth() const { return FLeftGutterWidth; }
    void SetLeftGutterWidth(int Value);
    int TopGutterHeight() const { return FTopGutterHeight; }
    void SetTopGutterHeight(int Value);
    bool PaintHeader() const { return FPaintHeader; }
    void SetPaintHeader(bool Value);
    bool PaintFooter() const { return FPaintFooter; }
    void SetPaintFooter(bool Value);
    TEasyHeader& Header() { return FHeader; }
    const TEasyHeader& Header() const { return FHeader; }
    TEasyHeader& Footer() { return FFooter; }
    const TEasyHeader& Footer() const { return FFooter; }

    // The page's size in screen pixels (x width, y height), turned for landscape.
    QPoint GetRealPageSize() const;

    // ---- the layout ----
    bool LaidOut() const { return FLaidOut; }
    // Top and height in pixels of the unscrolled view (page layout: the sheet; page breaks:
    // the text rows).
    int OuterTop() const { return FOuterTop; }
    int OuterHeight() const { return FOuterHeight; }
    // The text on the page, 0-based. EndChar is INT_MAX when the page ends with its last
    // line; otherwise that line goes on on the next page after character EndChar. A page not
    // laid out holds (0, 0) to (INT_MAX, INT_MAX).
    int StartLine() const { return FStartLine; }
    int StartChar() const { return FStartChar; }
    int EndLine() const { return FEndLine; }
    int EndChar() const { return FEndChar; }
    // The display rows the page shows.
    int StartRow() const { return FStartRow; }
    int EndRow() const { return FEndRow; }
    // (0, OuterTop) sized like the page.
    QRect OuterRect() const;
    // The page in client pixels of the current scroll position; Grow adds one pixel all round.
    QRect ScreenRect(bool Grow = false) const;
    // The page's text rectangle in client pixels: Scrolled at the current scroll position;
    // WholePage the whole paper's text height in the page-breaks view.
    QRect TextRect(bool Scrolled, bool WholePage) const;
    QRect PageRect() const { return TextRect(true, false); }
    // Outside the page-layout view: the client y of the page's first text row.
    int TopPixel() const;
    // The header and footer texts with their macros expanded for this page.
    QString ExpandMacros(const QString& S) const;
    // The header and footer bands of the page (those it shows), painted where they lie.
    void PaintHeaderFooter(QPainter& P) const;
    // What the control paints and measures from.
    TEasyPageArea Area() const;

private:
    friend class TEasyPages;
    friend class TEasyHeader;
    void Changed(); // paper, margins or gaps: the layout from this page on is stale
    void CopyFrom(const TEasyPage& Source);
    bool IsDefault() const;
    template <typename T> void Set(T TEasyPage::*Field, T Value);
    void SetPaper(int Width, int Height, TEasyPageSize Size);
    void Invalidate(); // only the look of the header or footer
    void ResetLayout();
    void PaintBand(QPainter& P, const TEasyHeader& H, int Top, int Bottom, const QRect& Text) const;

    TEasyPages* FOwner;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
    int FPageWidth = 216;
    int FPageHeight = 279;
    TEasyPageSize FPageSize = psLetter;
    TEasyPageOrientation FOrientation = pgPortrait;
    int FLeftIndent = 24;
    int FTopIndent = 24;
    int FRightIndent = 24;
    int FBottomIndent = 24;
    int FLeftGutterWidth = 64;
    int FTopGutterHeight = 24;
    bool FPaintHeader = true;
    bool FPaintFooter = true;
    bool FLaidOut = false;
    int FOuterTop = 0;
    int FOuterHeight = 0;
    int FStartLine = 0;
    int FStartChar = 0;
    int FEndLine = INT_MAX;
    int FEndChar = INT_MAX;
    int FStartRow = 0;
    int FEndRow = INT_MAX;
    TEasyHeader FHeader;
    TEasyHeader FFooter;
};

// The pages of a control, first to last, and their layout. Pages [0, ChangedPageIndex) are
// laid out; the later ones are laid out again when a lookup or a paint reaches them.
class TEasyPages {
public:
    // ScreenDpi converts the paper's millimetres to pixels.
    TEasyPages(TCustomEasyEdit* AEdit, int ScreenDpi);
    ~TEasyPages();
    TEasyPages(const TEasyPages&) = delete;
    TEasyPages& operator=(const TEasyPages&) = delete;

    TCustomEasyEdit* Edit() const { return FEdit; }
    int ScreenDpi() const { return FScreenDpi; }
    int Count() const { return int(FItems.size()); }
    TEasyPage* Items(int Index) const { return FItems[size_t(Index)].get(); }
    // A new page; all but the first copy the first.
    TEasyPage* Add();
    // Between these the pages' changes reach the editor once, at the end, and no page is
    // freed (pages past the end of the text go at the next layout after it).
    void BeginUpdate();
    void EndUpdate();

    // The page that holds a text point (TextLines: x column, y line) or a pixel row of the
    // unscrolled view (only y counts), laying out further pages as far as needed. A point
    // below the last page gives the last page; (0, 0) gives -1, the first page being its
    // page whatever the layout.
    int GetPageIndexAt(QPoint APoint, bool TextLines);
    TEasyPage* GetPageAt(QPoint APoint, bool TextLines);
    // Pages before this index are laid out.
    int ChangedPageIndex() const { return FChangedPageIndex; }
    // The laid-out pages reach the end of the document.
    bool LaidOutToEnd() const { return FLaidOutToEnd; }
    // The document changed from line FirstLine on (0: everything, or the pages' geometry):
    // the pages from the one before it are laid out again when next needed.
    void TextChanged(int FirstLine);
    // Pages from Index on are stale.
    void InvalidateFrom(int Index);
    // Pages are laid out down to client row Y of the unscrolled view.
    void LayOutTo(int Y) { GetPageIndexAt(QPoint(0, std::max(Y, 1)), false); }
    // The number of pages: exact once the layout reached the end, else the laid-out pages
    // plus an estimate of the rest from the rows still to come.
    int PageCount();
    // Height of the whole view in pixels (estimated the same way) and width of the widest
    // page with the gap on both sides (page-layout view).
    int ScrollHeight();
    int ScrollWidth();
    // The default page's text width in pixels of the page-layout view.
    int DefaultTextWidth() const;
    // The cells a wrapped row of the page-layout view holds on the page it lands on, by shown
    // rows from the first page (pages still to come copy the first); one run while every
    // page is as wide as the first.
    std::vector<TEasyWrapRun> WrapRuns() const;
    // Pages laid out so far (a work counter for the tests).
    qint64 PagesLaidOut = 0;

private:
    friend class TEasyPage;
    // The layout inputs the notices do not report (font, wrap width, rulers, view).
    struct TLayoutKey {
        int LineHeight = 0;
        bool WordWrap = false;
        int WrapLen = 0;
        int RulerTop = 0;
        int RulerLeft = 0;
        TEasyPageType Type = ptNormal;
        bool operator==(const TLayoutKey&) const = default;
    };
    TLayoutKey CurrentKey() const;
    void CheckKey();
    void LayOutPage(int Index);
    bool LayOutNext();
    void LayoutReport();
    // 0 when the text point is on the page, -1 before it, 1 after it.
    int CompareText(int Index, QPoint APoint) const;
    int RowCount() const;
    int RowsOnPage(const TEasyPage& Page) const;
    int TextWidth(const TEasyPage& Page) const;
    int LeftGap(const TEasyPage& Page) const;

    TCustomEasyEdit* FEdit;
    int FScreenDpi;
    std::vector<std::unique_ptr<TEasyPage>> FItems;
    int FUpdateCount = 0;
    bool FReportPending = false;
    int FChangedPending = INT_MAX; // the first page changed inside BeginUpdate .. EndUpdate
    int FChangedPageIndex = 0;
    bool FLaidOutToEnd = false;
    TLayoutKey FKey;
};
