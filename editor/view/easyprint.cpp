/*
 * Turns an editor into printable pages through a hidden copy of it. Giving the preview an editor
 * builds the copy from the shared settings and lays its pages out; after that the window and the
 * printer draw the same pages through DrawPage, with a different scale and print mode. WalkGrid
 * places the pages both for painting and for the scroll ranges, so the two agree. The copy is
 * built only in SetEditor, so options that shape the layout take effect when the editor is set
 * again, with null in between.
 */
#include "editor/view/easyprint.h"

#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"
#include "editor/view/easypages.h"
#include "editor/view/easyselstrings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

// ---- the print font -----------------------------------------------------------------------------

QFont TEasyPrintFont::Font() const {
    QFont f(FName);
    // Qt refuses a point size of 0 or less, hence the floor of 1.
    f.setPointSize(std::max(FSize, 1));
    f.setBold(FBold);
    f.setItalic(FItalic);
    return f;
}

void TEasyPrintFont::SetFont(const QFont& Value) {
    FName = Value.family();
    // A font sized in pixels is stored in points of a 96-dpi screen.
    const int points = Value.pointSize() > 0 ? Value.pointSize() : Value.pixelSize() * 72 / 96;
    // The division drops the fraction: 16 pixels give 12 points, 13 pixels give 9 (from 9.75), and
    // 1 pixel would give 0 without the floor.
    FSize = std::max(points, 1);
    FBold = Value.bold();
    FItalic = Value.italic();
}

// ---- the print settings
// ---------------------------------------------------------------------------

TEasyPrintSettings::TEasyPrintSettings(QObject* Parent)
    : TEasySettings(Parent), FFont(std::make_unique<TEasyPrintFont>()) {
    // Init writes into the font object, which the initializer list has already made. It runs
    // before Load, so that what the file does not hold keeps its default.
    Init();
    Load();
}

TEasyPrintSettings::~TEasyPrintSettings() {
    // Saved here and not left to the base class, because the font and this class's overrides are
    // still alive at this point and are gone once the base destructor runs.
    Save();
}

QString TEasyPrintSettings::GetKey() const {
    return QStringLiteral("PrintSettings");
}

void TEasyPrintSettings::Init() {
    FOptions = TEasyPrintOptions(prWrapLines | prPrintColor | prPrintHeader | prPageNumbers |
                                 prPrintSyntax | prDisplayProgress);
    FIndent = 0;
    FScope = psGlobal;
    FHeader.clear();
    FFont->SetName(QStringLiteral("Liberation Mono"));
    FFont->SetSize(10);
    FFont->SetBold(false);
    FFont->SetItalic(false);
}

void TEasyPrintSettings::Assign(const TEasySettings& Source) {
    const auto* other = dynamic_cast<const TEasyPrintSettings*>(&Source);
    // Settings of another type have none of these fields, so the base class decides what to do
    // with them.
    if (!other) {
        TEasySettings::Assign(Source);
        return;
    }
    BeginUpdate();
    FOptions = other->FOptions;
    FScope = other->FScope;
    FHeader = other->FHeader;
    EndUpdate();
}

namespace {

// The holder is built on first use, so it can be called at any time, even from another static's
// initialization. It is empty until EasyPrintSettings fills it and again after
// FreeEasyPrintSettings.
std::unique_ptr<TEasyPrintSettings>& SharedPrintSettings() {
    static std::unique_ptr<TEasyPrintSettings> settings;
    return settings;
}

TEasyPrintProgressHook& ProgressHook() {
    static TEasyPrintProgressHook hook;
    return hook;
}

// The magnifier cursors, drawn once: a lens with a plus (zoom in) or a minus (zoom out).
const QCursor& MagnifierCursor(bool In) {
    // Index 0 is the plus lens and index 1 the minus lens. They are drawn on the first call and
    // not at program start, since a pixmap needs the running GUI application.
    static QCursor cursors[2];
    static bool made = false;
    if (!made) {
        made = true;
        for (int i = 0; i < 2; ++i) {
            QPixmap pm(32, 32);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // A wide white outline goes under the black strokes, so that the lens stays visible on
            // dark and light pages alike.
            p.setPen(QPen(Qt::white, 4));
            p.drawEllipse(QPointF(12, 12), 8, 8);
            p.drawLine(QPointF(18, 18), QPointF(28, 28));
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawEllipse(QPointF(12, 12), 8, 8);
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(QPointF(18, 18), QPointF(28, 28));
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            if (i == 0)
                p.drawLine(QPointF(12, 8), QPointF(12, 16));
            // The painter has to let go of the pixmap before the cursor is made from it. The hot
            // spot (12, 12) is the centre of the lens.
            p.end();
            cursors[i] = QCursor(pm, 12, 12);
        }
    }
    return cursors[In ? 0 : 1];
}

} // namespace

TEasyPrintSettings* EasyPrintSettings() {
    std::unique_ptr<TEasyPrintSettings>& settings = SharedPrintSettings();
    if (!settings) {
        settings = std::make_unique<TEasyPrintSettings>();
        // Saved while the application still stands, not among the static destructors.
        static bool registered = false;
        // The flag outlives the settings object: when that is freed and made again, the routine is
        // not registered a second time.
        if (!registered && QCoreApplication::instance()) {
            registered = true;
            qAddPostRoutine(FreeEasyPrintSettings);
        }
    }
    return settings.get();
}

void FreeEasyPrintSettings() {
    // The saving happens in the object's destructor. Pointers taken from EasyPrintSettings earlier
    // are dead after this; with no object there is nothing to do.
    SharedPrintSettings().reset();
}

void SetEasyPrintProgressHook(TEasyPrintProgressHook Hook) {
    ProgressHook() = std::move(Hook);
}

// ---- the preview
// ----------------------------------------------------------------------------------

TEasyPrintPreview::TEasyPrintPreview(QWidget* AParent) : QAbstractScrollArea(AParent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the viewport before a paint, so PaintVisiblePages has to cover all of it.
    // It does so by filling the whole client area first, with or without an editor; an override
    // has to do the same.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
}

TEasyPrintPreview::~TEasyPrintPreview() {
    // Cut before the members go, so that an editor destroyed later cannot call SetEditor on a dead
    // preview.
    if (FEditor)
        disconnect(FEditorDestroyed);
}

void TEasyPrintPreview::SetEditor(TCustomEasyEdit* Value) {
    if (Value == FEditor)
        return;
    // The old editor's signal is cut first; otherwise its later end would empty the preview while
    // it shows another editor.
    if (FEditor)
        disconnect(FEditorDestroyed);
    FInternalEditor.reset();
    FEditor = Value;
    if (FEditor) {
        FEditorDestroyed =
            connect(FEditor, &QObject::destroyed, this, [this] { SetEditor(nullptr); });
        PrepareEditor();
    }
    // SetPageIndex returns early when the index is 0 already, so the view is refreshed separately
    // for the new copy. OnChange is raised only when the index really moves.
    SetPageIndex(0);
    UpdateView();
}

int TEasyPrintPreview::PageCount() const {
    return FInternalEditor ? FInternalEditor->PageList().PageCount() : 0;
}

// Builds the copy in a fixed order: look and options, then text, then page setups, then page
// layout and word wrap, and last the forced layout of all pages. PageCount and the scroll ranges
// rest on that last step. It needs FEditor to be set.
void TEasyPrintPreview::PrepareEditor() {
    TCustomEasyEdit* source = FEditor;
    const TEasyPrintSettings& settings = *EasyPrintSettings();
    const TEasyPrintOptions options = settings.Options();
    FInternalEditor = source->CreatePrintCopy(this);
    TCustomEasyEdit& ed = *FInternalEditor;
    ed.hide();
    // Black on white, in colour only when asked for.
    ed.setFont(options.testFlag(prUsePrinterFont) ? settings.Font() : source->font());
    ed.SetColor(EasyRgb(0xFF, 0xFF, 0xFF));
    QPalette pal = ed.palette();
    pal.setColor(QPalette::Text, Qt::black);
    ed.setPalette(pal);
    ed.SetDisableColorPrint(!options.testFlag(prPrintColor));
    ed.Colors().Assign(source->Colors());
    // A copy of the options is changed, so the editor on the screen keeps painting its own gutter
    // and margin.
    TEasyEditorOptions editorOptions = source->Options();
    editorOptions.Exclude(eoPaintGutter);
    editorOptions.Exclude(eoPaintMargin);
    ed.SetOptions(editorOptions);
    ed.Gutter().Assign(source->Gutter());
    if (settings.Indent() != 0)
        ed.Gutter().SetIndent(settings.Indent());
    ed.LineNumbers().Assign(source->LineNumbers());
    TEasyLineNumbersOptions numbers = ed.LineNumbers().Options();
    numbers.Exclude(lnPaintOnGutter);
    ed.LineNumbers().SetOptions(numbers);
    // Whether numbers are printed depends on the print option alone, whatever the editor shows on
    // the screen.
    ed.LineNumbers().SetVisible(options.testFlag(prLineNumbers));

    // The text, and the pages it stands on in the editor.
    const TEasyPages& from = source->PageList();
    int first = 0, last = from.Count() - 1;
    // With the scope set to the selection but nothing selected, the whole text is taken.
    const bool selection = settings.Scope() == psSelectedText && source->SelAvail();
    if (selection)
        ed.Lines().Assign(source->SelStrings().ToStringList());
    else
        ed.AssignLinesFrom(source, false);
    if (selection) {
        if (source->PageType() != ptNormal) {
            const QRect sel = source->SelRect();
            // Only the setups of the pages the selection touches are taken. A selection from page
            // 2 to page 4 gives first = 2 and last = 4, and these become pages 0 to 2 of the copy.
            // The bounds keep both ends inside the editor's list.
            first = std::max(source->PageList().GetPageIndexAt(sel.topLeft(), true), 0);
            last =
                std::min(source->PageList().GetPageIndexAt(QPoint(sel.right(), sel.bottom()), true),
                         from.Count() - 1);
        } else {
            last = -1; // the copy keeps its own default page
        }
    }
    for (int i = first, copied = 0; i <= last; ++i, ++copied) {
        // The copy starts with a default page, which takes the first setup; a page is added only
        // from the second one on. Adding for each would leave one page too many in front.
        TEasyPage* page = copied == 0 ? ed.DefaultPage() : ed.AddPage();
        page->Assign(*from.Items(i));
    }
    if (options.testFlag(prPrintSyntax) && source->Parser())
        ed.SetParser(source->Parser());
    ed.SetPageType(ptPageLayout);
    ed.SetWordWrap(options.testFlag(prWrapLines));
    ed.Navigate(13); // the end of the text

    // The pages side by side without gaps, with room for the header and the page number.
    const int textHeight = QFontMetrics(ed.font(), &ed).height();
    TEasyPages& pages = ed.PageList();
    for (int i = 0; i < pages.Count(); ++i) {
        TEasyPage* page = pages.Items(i);
        // The gutters and indents change as one batch, so that the page is not updated after each
        // of them.
        page->BeginUpdate();
        page->SetLeftGutterWidth(0);
        page->SetTopGutterHeight(0);
        if (options.testFlag(prPrintHeader))
            page->SetTopIndent(std::max(page->TopIndent(), textHeight));
        if (options.testFlag(prPageNumbers))
            page->SetBottomIndent(std::max(page->BottomIndent(), textHeight));
        page->EndUpdate();
    }
    // Every page laid out: the page of the end of the text.
    pages.GetPageIndexAt(ed.CurrentPosition(), true);
    ed.Navigate(12);
    // The copy takes the full paper size of its first page, in the same unscaled pixels that
    // PageRealSize reports.
    const QPoint size = ed.DefaultPage()->GetRealPageSize();
    ed.resize(size.x(), size.y());
}

void TEasyPrintPreview::SetPageIndex(int Value) {
    // Only the lower end is held here. The key handler checks the last page itself, and an index
    // past the end leaves WalkGrid nothing to visit.
    Value = std::max(Value, 0);
    if (Value == FPageIndex)
        return;
    FPageIndex = Value;
    UpdateView();
    DoChange();
}

void TEasyPrintPreview::SetRows(int Value) {
    Value = std::max(Value, 1);
    if (Value == FRows)
        return;
    FRows = Value;
    UpdateView();
}

void TEasyPrintPreview::SetColumns(int Value) {
    Value = std::max(Value, 1);
    if (Value == FColumns)
        return;
    FColumns = Value;
    UpdateView();
}

void TEasyPrintPreview::SetScale(int Value) {
    Value = std::max(Value, 1);
    if (Value == FScale)
        return;
    // Rows, columns and offsets stay as they are. To refit the grid to the new scale, call
    // FitPagesToWindow afterwards, as the mouse handler does.
    FScale = Value;
    UpdateView();
}

void TEasyPrintPreview::SetPageInterval(int Value) {
    Value = std::max(Value, 0);
    if (Value == FPageInterval)
        return;
    FPageInterval = Value;
    UpdateView();
}

void TEasyPrintPreview::SetUseMagnifier(bool Value) {
    if (Value == FUseMagnifier)
        return;
    FUseMagnifier = Value;
    UpdateCursor();
}

bool TEasyPrintPreview::SmoothScroll() const {
    return verticalScrollBar()->hasTracking();
}

void TEasyPrintPreview::SetSmoothScroll(bool Value) {
    verticalScrollBar()->setTracking(Value);
}

void TEasyPrintPreview::DoChange() {
    if (OnChange)
        OnChange(this);
}

// ---- geometry
// -------------------------------------------------------------------------------------

QPoint TEasyPrintPreview::PageRealSize(int Index) const {
    // There must be a copy. PageTargetRect checks for it, and ZoomToFit relies on PageCount being
    // 0 without one.
    const TEasyPages& pages = FInternalEditor->PageList();
    return pages.Items(Index < pages.Count() ? Index : 0)->GetRealPageSize();
}

QRect TEasyPrintPreview::PageTargetRect(int Index, QPoint Origin, bool ToPrinter) const {
    if (!FInternalEditor || Index < 0 || Index >= PageCount())
        return QRect();
    const QPoint size = PageRealSize(Index);
    qint64 w = size.x(), h = size.y();
    // The printer scale uses the resolutions PrintEx stores. With 96 in the editor and 192 on the
    // printer, a page 800 wide becomes 1600. Before the first PrintEx they are 0 and the result is
    // empty.
    if (ToPrinter) {
        w = w * FPrinterCaps.x() / std::max(FEditorCaps.x(), 1);
        h = h * FPrinterCaps.y() / std::max(FEditorCaps.y(), 1);
    } else {
        // Taken in 64 bits, since the product can pass the int range at a high scale. The cap at a
        // quarter of INT_MAX leaves room for adding offsets and intervals to the result.
        w = w * FScale / 100;
        h = h * FScale / 100;
    }
    return QRect(Origin, QSize(int(std::min<qint64>(w, INT_MAX / 4)),
                               int(std::min<qint64>(h, INT_MAX / 4))));
}

void TEasyPrintPreview::WalkGrid(QPoint Origin,
                                 const std::function<QRect(int Index, QPoint At)>& Visit) const {
    // The last grid may be only partly filled: with 10 pages, index 8 and a 2 x 2 grid, 2 pages
    // are visited. A page index past the end makes this negative, and the loop does not run.
    const qint64 shown =
        std::min<qint64>(qint64(PageCount()) - FPageIndex, qint64(FRows) * FColumns);
    QPoint at = Origin;
    int rowBottom = Origin.y();
    for (int k = 0; k < shown; ++k) {
        const QRect r = Visit(FPageIndex + k, at);
        // Pages may differ in height, so the next row starts under the tallest page so far and not
        // under the last one.
        rowBottom = std::max(rowBottom, r.y() + r.height());
        // The visitor's rectangle moves the walk on, so it has to return one even for a page it
        // does not draw. With 2 columns, page k = 0 steps to the right and page k = 1 starts a new
        // row.
        if ((k + 1) % FColumns != 0)
            at.setX(r.x() + r.width() + FPageInterval);
        else
            at = QPoint(Origin.x(), rowBottom + FPageInterval);
    }
}

QRect TEasyPrintPreview::GridExtent() const {
    int right = FPageStartX, bottom = FPageStartY;
    WalkGrid(QPoint(FPageStartX, FPageStartY), [&](int Index, QPoint At) {
        const QRect r = PageTargetRect(Index, At, false);
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
        return r;
    });
    // The offset counts on both sides: a single page 794 wide at offset 16 gives 794 + 16 + 16 =
    // 826. Without pages only the margins are left.
    return QRect(0, 0, right + FPageStartX, bottom + FPageStartY);
}

void TEasyPrintPreview::FitPagesToWindow(const QRect& ClientRect) {
    if (FPageIndex >= PageCount())
        return;
    const QRect page = PageTargetRect(FPageIndex, QPoint(0, 0), false);
    const int cw = page.width() + FPageInterval, ch = page.height() + FPageInterval;
    // Guards the divisions below, as a tiny scale can round a page down to nothing.
    if (page.isEmpty() || cw <= 0 || ch <= 0) {
        FColumns = FRows = 1;
    } else {
        FColumns = std::clamp(ClientRect.width() / cw, 1, 10);
        FRows = std::clamp(ClientRect.height() / ch, 1, 10);
    }
    // Centred: half the room the grid leaves on each axis.
    FPageStartX = FPageStartY = 0;
    const QRect extent = GridExtent();
    const int freeX = ClientRect.width() - extent.width();
    const int freeY = ClientRect.height() - extent.height();
    // Without free room the grid starts at the usual margin of 16 and the rest is reached by
    // scrolling.
    FPageStartX = freeX > 0 ? freeX / 2 : 16;
    FPageStartY = freeY > 0 ? freeY / 2 : 16;
    UpdateView();
}

void TEasyPrintPreview::ZoomToFit(const QRect& ClientRect, TEasyScaleType Kind) {
    // Also covers a preview without an editor, whose page count is 0.
    if (FPageIndex >= PageCount())
        return;
    FRows = FColumns = 1;
    FPageStartX = FPageStartY = 16;
    const QPoint size = PageRealSize(FPageIndex);
    // The page with 16 pixels all round; a scale that leaves a remainder is taken one lower.
    auto fit = [](qint64 Room, qint64 Need) {
        if (Need <= 0)
            return 1;
        // With 1000 pixels of room and a page of 794 + 32 = 826, the division gives 121 with a
        // remainder, so the scale becomes 120. An exact result is kept.
        qint64 q = Room * 100 / Need;
        if (Room * 100 % Need != 0)
            --q;
        return int(std::clamp<qint64>(q, 1, INT_MAX / 200));
    };
    const int byWidth = fit(ClientRect.width(), qint64(size.x()) + 32);
    const int byHeight = fit(ClientRect.height(), qint64(size.y()) + 32);
    // The smaller of the two scales lets the whole page fit; the width alone may leave the page
    // taller than the window.
    FScale = Kind == stPageWidth ? byWidth : std::min(byWidth, byHeight);
    UpdateView();
}

// Brings the scroll bars, cursor and window in line with the grid fields without changing those.
// It has to follow each change of page, grid, scale or offset, or the bars would cover the old
// extent.
void TEasyPrintPreview::UpdateView() {
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (FInternalEditor) {
        const QRect extent = GridExtent();
        const QSize client = viewport()->size();
        h->setRange(0, std::max(0, extent.width() - client.width()));
        h->setPageStep(std::max(client.width(), 1));
        v->setRange(0, std::max(0, extent.height() - client.height()));
        v->setPageStep(std::max(client.height(), 1));
        // The arrow step follows the zoom, 4 pixels at 50 percent, and is at least 1 so that the
        // bars still move at very small scales.
        const int step = std::max(8 * FScale / 100, 1);
        h->setSingleStep(step);
        v->setSingleStep(step);
    } else {
        h->setRange(0, 0);
        v->setRange(0, 0);
    }
    UpdateCursor();
    viewport()->update();
}

void TEasyPrintPreview::UpdateCursor() {
    if (FUseMagnifier)
        viewport()->setCursor(MagnifierCursor(FScale < 100));
    else
        viewport()->unsetCursor();
}

// ---- painting
// -------------------------------------------------------------------------------------

QRect TEasyPrintPreview::DrawPage(QPainter* P, int Index, QPoint Origin, bool ToPrinter) {
    const QRect target = PageTargetRect(Index, Origin, ToPrinter);
    // Callers without a painter still get the rectangle. One that is not empty also proves that
    // the copy and the page exist, which the lines below rely on.
    if (!P || target.isEmpty())
        return target;
    TCustomEasyEdit& ed = *FInternalEditor;
    ed.SetPrintedPage(Index);
    TEasyPages& pages = ed.PageList();
    if (Index < pages.Count()) {
        const TEasyPrintSettings& settings = *EasyPrintSettings();
        TEasyPage* page = pages.Items(Index);
        // Read at each drawing, so a changed header text shows at the next paint. The room for it
        // was set aside in PrepareEditor, if the option was on then.
        if (settings.Options().testFlag(prPrintHeader))
            page->Header().SetLeftText(settings.Header());
        // Page indexes count from 0, printed numbers from 1.
        if (settings.Options().testFlag(prPageNumbers))
            page->Footer().SetCenterText(QString::number(Index + 1));
    }
    const QPoint size = PageRealSize(Index);
    P->save();
    // Without this the shift and scale of one page would pile up on the next, as all pages share
    // one painter.
    const auto restore = qScopeGuard([P] { P->restore(); });
    P->translate(target.topLeft());
    // The copy paints in its own pixels and the painter maps them. A page 800 wide with a target
    // 400 wide is drawn at 0.5, so zooming never changes the line breaks.
    P->scale(qreal(target.width()) / std::max(size.x(), 1),
             qreal(target.height()) / std::max(size.y(), 1));
    ed.PaintPrintedPage(*P);
    return target;
}

void TEasyPrintPreview::PaintVisiblePages(QPainter& P) {
    const QRect client = viewport()->rect();
    if (!FInternalEditor) {
        P.fillRect(client, palette().color(QPalette::Dark));
        return;
    }
    TCustomEasyEdit& ed = *FInternalEditor;
    P.fillRect(client, EasyToQColor(ed.BorderColor(), &ed.palette()));
    // Whatever happens while the pages are drawn, the copy is left as it was.
    const TCustomEasyEdit::TEasyPrintMode oldMode = ed.PrintMode();
    ed.SetPrintMode(TCustomEasyEdit::pmPreview);
    ed.LockCanvas();
    const auto restore = qScopeGuard([&ed, oldMode] {
        ed.SetPrintMode(oldMode);
        ed.UnlockCanvas();
    });
    // Scrolling moves the grid's origin against the bars: with an offset of 16 and a bar at 100,
    // the first page starts at -84.
    const QPoint origin(FPageStartX - horizontalScrollBar()->value(),
                        FPageStartY - verticalScrollBar()->value());
    WalkGrid(origin, [&](int Index, QPoint At) {
        const QRect r = PageTargetRect(Index, At, false);
        // Pages out of view are not drawn, but their rectangle is still returned so that those
        // after them land in the right place.
        if (r.intersects(client))
            DrawPage(&P, Index, At, false);
        return r;
    });
}

void TEasyPrintPreview::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    QPainter p(viewport());
    PaintVisiblePages(p);
}

void TEasyPrintPreview::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    UpdateView();
}

void TEasyPrintPreview::scrollContentsBy(int Dx, int Dy) {
    Q_UNUSED(Dx);
    Q_UNUSED(Dy);
    // Replaces the base class's scrolling. The positions come from the bars' values at each paint,
    // so a repaint is enough.
    viewport()->update();
}

// ---- input
// ----------------------------------------------------------------------------------------

void TEasyPrintPreview::ScrollVertically(int Pixels) {
    QScrollBar* v = verticalScrollBar();
    v->setValue(v->value() + Pixels);
}

void TEasyPrintPreview::keyPressEvent(QKeyEvent* Event) {
    const int step = 8 * FScale / 100;
    switch (Event->key()) {
    case Qt::Key_PageUp:
        SetPageIndex(std::max(FPageIndex - 1, 0));
        break;
    case Qt::Key_PageDown:
        // SetPageIndex would accept an index past the end, so the last page is held here.
        if (FPageIndex < PageCount() - 1)
            SetPageIndex(FPageIndex + 1);
        break;
    case Qt::Key_Up:
        ScrollVertically(-step);
        break;
    case Qt::Key_Down:
        ScrollVertically(step);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TEasyPrintPreview::wheelEvent(QWheelEvent* Event) {
    // Whole notches scroll; the rest waits for the next turn.
    FWheelDelta = qint16(std::clamp(FWheelDelta + Event->angleDelta().y(), -32768, 32767));
    const int lines = std::max(QApplication::wheelScrollLines(), 1);
    while (FWheelDelta >= 120 || FWheelDelta <= -120) {
        const int sign = FWheelDelta > 0 ? 1 : -1;
        // At 3 lines and 100 percent, a notch away from the user moves the view 24 pixels up, and
        // at 50 percent 12. Only the whole notch is taken off the sum, so the remainder counts
        // towards the next turn.
        ScrollVertically(-sign * lines * 8 * FScale / 100);
        FWheelDelta = qint16(FWheelDelta - sign * 120);
    }
    Event->accept();
}

void TEasyPrintPreview::mousePressEvent(QMouseEvent* Event) {
    setFocus(Qt::MouseFocusReason);
    FPressed = true;
    Event->accept();
}

void TEasyPrintPreview::mouseReleaseEvent(QMouseEvent* Event) {
    // A release counts as a click only when the press was here too, so one that began elsewhere
    // does not zoom.
    if (!FPressed)
        return;
    FPressed = false;
    if (FUseMagnifier) {
        SetScale(FScale < 100 ? 100 : 50);
        // The scale has to be set first, as the fitting counts how many pages of that size the
        // window holds.
        FitPagesToWindow(viewport()->rect());
    }
    DoChange();
    Event->accept();
}

// ---- printing
// -------------------------------------------------------------------------------------

QPrinter& TEasyPrintPreview::Printer() {
    // Made on the first call and then kept, so that what the caller sets on it still holds in
    // Print and in later jobs.
    if (!FPrinter) {
        FPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        // The pages carry their own margins.
        FPrinter->setFullPage(true);
    }
    return *FPrinter;
}

bool TEasyPrintPreview::Print() {
    return PrintEx(0, 0, false, 1);
}

bool TEasyPrintPreview::PrintEx(int MinPage, int MaxPage, bool PrintPages, int Copies) {
    if (!FInternalEditor)
        return true;
    TCustomEasyEdit& ed = *FInternalEditor;
    QPrinter& printer = Printer();
    // Both resolutions are taken afresh for each job, as the caller may have changed the printer
    // since the last one. They must be set before DrawPage, which scales by them.
    FPrinterCaps = QPoint(printer.logicalDpiX(), printer.logicalDpiY());
    FEditorCaps = QPoint(ed.logicalDpiX(), ed.logicalDpiY());
    const bool progress = EasyPrintSettings()->Options().testFlag(prDisplayProgress);
    const int count = PageCount();
    // The range counts from 0 and is cut to what exists: pages 2 to 99 of a text with 5 pages
    // print 2 to 4. Without PrintPages both bounds are ignored.
    const int first = PrintPages ? std::max(MinPage, 0) : 0;
    const int last = PrintPages ? std::min(MaxPage, count - 1) : count - 1;
    if (count == 0 || first > last)
        return true;
    auto report = [&](int Kind, int Page) {
        // Without the option or a hook the answer is true, so the job goes on.
        const TEasyPrintProgressHook& hook = ProgressHook();
        return !progress || !hook || hook(this, Kind, Page, count);
    };
    bool ok = true;
    {
        // Every copy in one job: a printer that writes a file would keep only the last of
        // several.
        printer.setCopyCount(1);
        QPainter painter;
        if (!painter.begin(&printer))
            return false;
        // The job ends, and the copy is left as it was, whatever happens on the way (an
        // error the printer reports when the job ends changes nothing any more).
        const auto endJob = qScopeGuard([&painter] { painter.end(); });
        const TCustomEasyEdit::TEasyPrintMode oldMode = ed.PrintMode();
        ed.SetPrintMode(TCustomEasyEdit::pmPrinter);
        ed.LockCanvas();
        const auto restore = qScopeGuard([&ed, oldMode] {
            ed.SetPrintMode(oldMode);
            ed.UnlockCanvas();
        });
        report(0, first);
        // The painter opens the first sheet itself, so newPage is called before each page but the
        // very first. The flag lives outside the copies' loop, so a second copy starts on a new
        // sheet too: two copies of three pages print 0 1 2 0 1 2 with five calls.
        bool firstPage = true, stop = false;
        for (int copy = 0; copy < std::max(Copies, 1) && !stop; ++copy) {
            for (int i = first; i <= last; ++i) {
                if (printer.printerState() == QPrinter::Aborted || !report(2, i)) {
                    // A job stopped by the user or the hook is no failure, so ok stays true; only
                    // a failed new page or a printer error clears it. Setting stop also ends the
                    // remaining copies.
                    stop = true;
                    break;
                }
                if (!firstPage && !printer.newPage()) {
                    ok = false;
                    stop = true;
                    break;
                }
                firstPage = false;
                DrawPage(&painter, i, QPoint(0, 0), true);
                if (printer.printerState() == QPrinter::Error) {
                    ok = false;
                    stop = true;
                    break;
                }
            }
        }
    }
    // Sent for a stopped or failed job as well, once it has begun, so that a progress display can
    // close. It names the last page asked for, not the last one drawn.
    report(1, last);
    return ok;
}
