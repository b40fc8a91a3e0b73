#pragma once
// Printing an editor. TEasyPrintSettings holds the print options the whole program shares, kept
// in the settings file between runs. TEasyPrintPreview copies an editor's text into a hidden
// control of the same class laid out on pages with those options, shows the pages in a grid at
// a zoom, and prints them.
#include "editor/model/easysettings.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>

class QPrinter;
class TCustomEasyEdit;

// The print font as stored properties (face, size in points, bold, italic).
class TEasyPrintFont : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(bool Bold READ Bold WRITE SetBold)
    Q_PROPERTY(bool Italic READ Italic WRITE SetItalic)
public:
    explicit TEasyPrintFont(QObject* Parent = nullptr) : QObject(Parent) {}
    QFont Font() const;
    void SetFont(const QFont& Value);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    int Size() const { return FSize; }
    // At least 1 point.
    void SetSize(int Value) { FSize = std::max(Value, 1); }
    bool Bold() const { return FBold; }
    void SetBold(bool Value) { FBold = Value; }
    bool Italic() const { return FItalic; }
    void SetItalic(bool Value) { FItalic = Value; }

private:
    QString FName;
    int FSize = 10;
    bool FBold = false;
    bool FItalic = false;
};

// The print options every editor shares.
class TEasyPrintSettings : public TEasySettings {
    Q_OBJECT
public:
    enum TEasyPrintOption {
        prLineNumbers = 0x01,     // line numbers beside the text
        prWrapLines = 0x02,       // long lines go on on the next row
        prPrintColor = 0x04,      // in colour
        prPrintHeader = 0x08,     // the header text at the left of every page's header
        prPageNumbers = 0x10,     // the page number in the middle of every page's footer
        prUsePrinterFont = 0x20,  // this object's font instead of the editor's
        prPrintSyntax = 0x40,     // with the editor's highlighting
        prDisplayProgress = 0x80, // progress is reported while printing
    };
    Q_DECLARE_FLAGS(TEasyPrintOptions, TEasyPrintOption)
    Q_FLAG(TEasyPrintOptions)
    enum TEasyPrintScope { psGlobal, psSelectedText };
    Q_ENUM(TEasyPrintScope)

private:
    Q_PROPERTY(TEasyPrintOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(TEasyPrintScope Scope READ Scope WRITE SetScope)
    Q_PROPERTY(QString Header READ Header WRITE SetHeader)
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
    Q_PROPERTY(TEasyPrintFont* Font READ FontObject)

public:
    // The defaults, then what the settings file holds.
    explicit TEasyPrintSettings(QObject* Parent = nullptr);
    // Saves to the settings file.
    ~TEasyPrintSettings() override;

    QString GetKey() const override;
    void Init() override;
    // From other print settings: Options, Scope and Header inside one update batch (not
    // Indent, not Font).
    void Assign(const TEasySettings& Source) override;

    TEasyPrintOptions Options() const { return FOptions; }
    void SetOptions(TEasyPrintOptions Value) { FOptions = Value; }
    TEasyPrintScope Scope() const { return FScope; }
    void SetScope(TEasyPrintScope Value) { FScope = Value; }
    const QString& Header() const { return FHeader; }
    void SetHeader(const QString& Value) { FHeader = Value; }
    // The gutter indent of the printed text in pixels; 0 keeps the editor's.
    int Indent() const { return FIndent; }
    void SetIndent(int Value) { FIndent = Value; }
    QFont Font() const { return FFont->Font(); }
    void SetFont(const QFont& Value) { FFont->SetFont(Value); }
    TEasyPrintFont* FontObject() const { return FFont.get(); }

private:
    TEasyPrintOptions FOptions;
    qint32 FIndent = 0;
    TEasyPrintScope FScope = psGlobal;
    QString FHeader;
    std::unique_ptr<TEasyPrintFont> FFont;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TEasyPrintSettings::TEasyPrintOptions)

using TEasyPrintOption = TEasyPrintSettings::TEasyPrintOption;
using TEasyPrintOptions = TEasyPrintSettings::TEasyPrintOptions;
using TEasyPrintScope = TEasyPrintSettings::TEasyPrintScope;
inline constexpr TEasyPrintOption prLineNumbers = TEasyPrintSettings::prLineNumbers;
inline constexpr TEasyPrintOption prWrapLines = TEasyPrintSettings::prWrapLines;
inline constexpr TEasyPrintOption prPrintColor = TEasyPrintSettings::prPrintColor;
inline constexpr TEasyPrintOption prPrintHeader = TEasyPrintSettings::prPrintHeader;
inline constexpr TEasyPrintOption prPageNumbers = TEasyPrintSettings::prPageNumbers;
inline constexpr TEasyPrintOption prUsePrinterFont = TEasyPrintSettings::prUsePrinterFont;
inline constexpr TEasyPrintOption prPrintSyntax = TEasyPrintSettings::prPrintSyntax;
inline constexpr TEasyPrintOption prDisplayProgress = TEasyPrintSettings::prDisplayProgress;
inline constexpr TEasyPrintScope psGlobal = TEasyPrintSettings::psGlobal;
inline constexpr TEasyPrintScope psSelectedText = TEasyPrintSettings::psSelectedText;

// The print settings the whole program shares: created, and read from the settings file, on
// the first call; saved and freed when the application ends (or by FreeEasyPrintSettings).
TEasyPrintSettings* EasyPrintSettings();
// Saves and frees the shared object; the next EasyPrintSettings reads the file again.
void FreeEasyPrintSettings();

class TEasyPrintPreview;
// Progress of a print job: Kind 0 at the start, 2 before each page, 1 at the end; false
// from a page report stops the job. Reports go out only with prDisplayProgress.
using TEasyPrintProgressHook =
    std::function<bool(TEasyPrintPreview* Sender, int Kind, int Page, int PageCount)>;
// Installs the hook (an empty one removes it); without one printing never stops on its own.
void SetEasyPrintProgressHook(TEasyPrintProgressHook Hook);

enum TEasyScaleType { stPageWidth, stWholePage };

// Pages of an editor shown as a preview: a grid of Rows x Columns pages from PageIndex on, at
// Scale percent, and printed from the same hidden copy.
class TEasyPrintPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TEasyPrintPreview(QWidget* AParent = nullptr);
    ~TEasyPrintPreview() override;

    // The editor previewed. Setting another makes a new hidden copy of its text with the
    // shared print settings and shows its first page; the copy goes when the editor does.
    TCustomEasyEdit* Editor() const { return FEditor; }
    void SetEditor(TCustomEasyEdit* Value);
    // The hidden paged copy (null without an editor).
    TCustomEasyEdit* InternalEditor() const { return FInternalEditor.get(); }
    // The hidden copy's pages; 0 without an editor.
    int PageCount() const;

    // The first page shown (at least 0; a page past the last shows nothing).
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Value);
    // The grid: at least 1 each.
    int Rows() const { return FRows; }
    void SetRows(int Value);
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    // Percent, at least 1.
    int Scale() const { return FScale; }
    void SetScale(int Value);
    // Pixels between the pages, at least 0.
    int PageInterval() const { return FPageInterval; }
    void SetPageInterval(int Value);
    // The grid's left and top offset in pixels.
    int PageStartX() const { return FPageStartX; }
    int PageStartY() const { return FPageStartY; }
    // A click zooms (in to 100 percent below it, else out to 50) and the cursor is a magnifier.
    bool UseMagnifier() const { return FUseMagnifier; }
    void SetUseMagnifier(bool Value);
    // The vertical scroll bar moves the pages while its thumb is dragged.
    bool SmoothScroll() const;
    void SetSmoothScroll(bool Value);
    // Raised when the page index changes and after every click.
    std::function<void(TEasyPrintPreview* Sender)> OnChange;

    // As many pages as fit into ClientRect at the current scale (at most 10 x 10), the grid
    // centred in it.
    void FitPagesToWindow(const QRect& ClientRect);
    // One page scaled to the width of ClientRect, or whole into it.
    void ZoomToFit(const QRect& ClientRect, TEasyScaleType Kind);

    // The printer the pages go to, with its own settings (printer, paper, output file); the
    // caller sets it up, through a print dialog or as a PDF file. Its resolution is the
    // screen's, so that text is measured on paper as it is on the screen.
    QPrinter& Printer();
    // Every page, once.
    bool Print();
    // Pages MinPage .. MaxPage (with PrintPages; else all), Copies times, as one print job.
    // False when the printer could not start the job or failed on a page (nothing to print is
    // no failure).
    bool PrintEx(int MinPage, int MaxPage, bool PrintPages, int Copies);

    // Where page Index goes when the grid starts at Origin: its outer rectangle scaled for
    // the preview (Scale) or the printer (the ratio of the resolutions); empty for a page
    // past the last.
    QRect PageTargetRect(int Index, QPoint Origin, bool ToPrinter) const;
    // The extent of the page grid as laid out from the unscrolled offsets, the offsets added
    // to its right and bottom: what the scroll bars cover.
    QRect GridExtent() const;
    // Draws the pages in view onto P (the preview's window, or any other canvas).
    virtual void PaintVisiblePages(QPainter& P);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    void PrepareEditor();
    // The paper of page Index in the hidden editor's pixels: a page not laid out yet has the
    // first page's.
    QPoint PageRealSize(int Index) const;
    // Draws page Index at Origin onto P (when given); the rectangle it takes.
    QRect DrawPage(QPainter* P, int Index, QPoint Origin, bool ToPrinter);
    // Walks the grid of the pages shown from Origin: Visit gets each page's rectangle.
    void WalkGrid(QPoint Origin, const std::function<QRect(int Index, QPoint At)>& Visit) const;
    void UpdateView();
    void UpdateCursor();
    void ScrollVertically(int Pixels);
    void DoChange();

    TCustomEasyEdit* FEditor = nullptr;
    QMetaObject::Connection FEditorDestroyed;
    std::unique_ptr<TCustomEasyEdit> FInternalEditor;
    int FPageIndex = 0;
    int FRows = 1;
    int FColumns = 1;
    int FScale = 100;
    int FPageStartX = 16;
    int FPageStartY = 16;
    int FPageInterval = 8;
    QPoint FPrinterCaps;
    QPoint FEditorCaps;
    qint16 FWheelDelta = 0;
    bool FUseMagnifier = false;
    bool FPressed = false;
    std::unique_ptr<QPrinter> FPrinter;
};
