// The editor control's pages and rulers: switching the page views on, the page list's hooks
// into scrolling, notices and painting, and keeping the rulers in step with the current page.
#include "editor/view/easyeditor.h"

#include "editor/view/easypages.h"
#include "editor/view/easyruler.h"

#include <QMetaObject>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

TEasyPage* TCustomEasyEdit::DefaultPage() const {
    return FPageList->Count() > 0 ? FPageList->Items(0) : nullptr;
}

void TCustomEasyEdit::SetDefaultPage(const TEasyPage& Value) {
    if (TEasyPage* page = DefaultPage())
        page->Assign(Value);
}

TEasyPage* TCustomEasyEdit::CurrentPage() const {
    if (!PagesFromList())
        return DefaultPage();
    const int i = FPageList->GetPageIndexAt(CurrentPosition(), true);
    return FPageList->Items(std::clamp(i, 0, FPageList->Count() - 1));
}

TEasyPage* TCustomEasyEdit::AddPage() {
    return FPageList->Add();
}

void TCustomEasyEdit::SetPageType(TEasyPageType Value) {
    if (Value == FPageType && (Value == ptNormal || FPagesFromList))
        return;
    // Rows and pixels do not convert: the window starts at the top-left and goes to the caret.
    const bool pixels = (Value == ptPageLayout) != (FPageType == ptPageLayout);
    FPageType = Value;
    FPagesFromList = Value != ptNormal;
    EditSource()->SetUsePages(Value != ptNormal);
    FPages.clear();
    if (pixels) {
        FWindowLine = 0;
        FWindowChar = 0;
    }
    PageTypeChanged();
}

void TCustomEasyEdit::PageTypeChanged() {
    // Every page is laid out again; the wrap width follows the page's text in the page-layout
    // view (PageChanged re-wraps when it changed).
    FPageList->TextChanged(0);
    PageChanged(DefaultPage());
    if (FPagesFromList)
        FPageList->LayOutTo(1); // the control always has a page to measure from
    UpdateScrollBars();
    if (EditSource()->ActiveEdit() == this)
        EnsureCaretVisible();
    UpdateScrollPos();
    UpdateRulers();
    viewport()->update();
}

void TCustomEasyEdit::SetBorderColor(TEasyColor Value) {
    if (Value == FBorderColor)
        return;
    FBorderColor = Value;
    if (FPageType == ptPageLayout)
        viewport()->update();
}

void TCustomEasyEdit::PageChanged(TEasyPage* Page) {
    if (Page)
        FPageList->InvalidateFrom(Page->Index());
    UpdateWrapWidth();
    UpdateScrollBars();
    UpdateRulers();
    // The caret stands on the pages' new geometry.
    UpdateCaretPos();
    viewport()->update();
}

void TCustomEasyEdit::SettingsPageChanged() {
    PageChanged(DefaultPage());
}

void TCustomEasyEdit::SettingsRulerChanged(TEasyRuler* Ruler, TEasyRulerItem* Item) {
    if (auto* indentation = dynamic_cast<TEasyRulerIndentation*>(Item))
        RulerIndentChanged(Ruler, indentation);
}

int TCustomEasyEdit::SettingsDefaultLineHeight() const {
    return FPainter->GetDefaultLineHeight();
}

void TCustomEasyEdit::RulerIndentChanged(TEasyRuler* Ruler, TEasyRulerIndentation* Indentation) {
    if (!Ruler || !Indentation)
        return;
    // The pages of the selection, or the caret's page.
    int first = 0, last = 0;
    if (PagesFromList()) {
        auto pageOf = [&](QPoint P) {
            const int i = FPageList->GetPageIndexAt(P, true); // may add pages: first
            return std::clamp(i, 0, FPageList->Count() - 1);
        };
        if (SelAvail()) {
            first = pageOf(FSelRect.topLeft());
            last = pageOf(QPoint(FSelRect.right(), FSelRect.bottom()));
        } else {
            first = last = pageOf(CurrentPosition());
        }
    }
    last = std::min(last, FPageList->Count() - 1);
    first = std::min(first, last);
    const int indent = Indentation->Indent();
    const bool left = Indentation->IndentOrientation() == ioLeft;
    // The editor hears of the change once, after every page is set; no page goes meanwhile.
    FPageList->BeginUpdate();
    for (int i = first; i <= last; ++i) {
        TEasyPage* page = FPageList->Items(i);
        if (Ruler->Orientation() == roVertical) {
            if (left)
                page->SetTopIndent(indent);
            else
                page->SetBottomIndent(indent);
        } else if (left) {
            // The ruler measures the text's left edge, the gutter included.
            page->SetLeftIndent(indent - (FPageType == ptPageLayout ? GutterWidth(true) : 0));
        } else {
            page->SetRightIndent(indent);
        }
    }
    FPageList->EndUpdate();
}

void TCustomEasyEdit::UpdateRulers() {
    TEasyRuler* horz = FRuler->HorzRuler();
    TEasyRuler* vert = FRuler->VertRuler();
    if (!horz && !vert)
        return;
    TEasyPage* page = CurrentPage();
    if (!page)
        return;
    const bool layout = FPageType == ptPageLayout && PagesFromList();
    const bool pages = FPageType != ptNormal && PagesFromList();
    // The sheet in the page-layout view, the text rectangle in the others.
    const QRect r = layout ? page->ScreenRect(false) : page->PageRect();
    if (horz) {
        TEasyRulerOptions o = horz->Options();
        o.Exclude(roShowSliders);
        horz->SetPageStart(r.left());
        horz->SetPageEnd(pages ? r.right() + 1 : viewport()->width());
        if (layout) {
            o.Exclude(roFixedIndents);
            horz->SetOptions(o);
            horz->SetLeftPageIndent(GutterWidth(true) + page->LeftIndent());
            horz->SetRightPageIndent(page->RightIndent());
        } else {
            o.Include(roFixedIndents);
            horz->SetOptions(o);
            horz->SetLeftPageIndent(0);
            horz->SetRightPageIndent(0);
        }
    }
    if (vert) {
        const int top = vert->y();
        TEasyRulerOptions o = vert->Options();
        if (pages) {
            vert->SetPageStart(r.top() - top);
            vert->SetPageEnd(r.bottom() + 1 - top);
        } else {
            vert->SetPageStart(0);
            vert->SetPageEnd(viewport()->height());
        }
        if (layout) {
            o.Exclude(roFixedIndents);
            vert->SetOptions(o);
            vert->SetLeftPageIndent(page->TopIndent());
            vert->SetRightPageIndent(page->BottomIndent());
        } else {
            o.Include(roFixedIndents);
            vert->SetOptions(o);
            vert->SetLeftPageIndent(0);
            vert->SetRightPageIndent(0);
        }
    }
}

// ---- the page list's hooks ----------------------------------------------------------------------

void TCustomEasyEdit::SetPageArea(int Index, const TEasyPageArea& Area) {
    if (Index < 0)
        return;
    if (size_t(Index) >= FPages.size())
        FPages.resize(size_t(Index) + 1);
    FPages[size_t(Index)] = Area;
}

void TCustomEasyEdit::TruncatePageAreas(int Count) {
    if (FPages.size() > size_t(std::max(Count, 0)))
        FPages.resize(size_t(std::max(Count, 0)));
}

void TCustomEasyEdit::PageLayoutReport() {
    // Pages are laid out during paints and lookups: the scroll bars change afterwards, never
    // inside them. So do the rows when pages of their own width came or went (pages past the
    // end of a shorter text go).
    if (FPageReportQueued)
        return;
    FPageReportQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FPageReportQueued = false;
            UpdateWrapWidth();
            UpdateScrollBars();
        },
        Qt::QueuedConnection);
}

void TCustomEasyEdit::PagesNotice(const TEasyNotice& Notice) {
    if (!PagesFromList())
        return;
    if (auto* change = std::get_if<TEasyChangeNotice>(&Notice)) {
        const TEasyEditSourceStates st = change->States;
        const bool rows = st.Contains(csEdit) || st.Contains(csParagraphChanged) ||
                          st.Contains(csCountChanged) || st.Contains(csVisibleChanged);
        if (!rows)
            return;
        FPageList->TextChanged(change->Range.IsEmpty() ? 0 : change->Range.FirstLine);
    } else if (auto* lines = std::get_if<TEasyLinesNotice>(&Notice)) {
        FPageList->TextChanged(lines->Range.IsEmpty() ? 0 : lines->Range.FirstLine);
    } else if (std::get_if<TEasyCollapseNotice>(&Notice)) {
        FPageList->TextChanged(0);
    }
}

// ---- painting -----------------------------------------------------------------------------------

void TCustomEasyEdit::PaintPageBackground(QPainter& P, const QRect& Rect) {
    const QPalette& pal = palette();
    const QColor back = EasyToQColor(CurrentBackColor(), &pal);
    if (!PagesFromList()) {
        P.fillRect(Rect, back);
        return;
    }
    // The pages the paint reaches are laid out first; the ones further down wait.
    FPageList->LayOutTo(FWindowLine + Rect.bottom() + 1);
    P.fillRect(Rect, EasyToQColor(FBorderColor, &pal));
    // From the page above the first one met: its shadow may reach into the paint.
    const int at = FPageList->GetPageIndexAt(QPoint(0, FWindowLine + Rect.top()), false);
    P.save();
    for (int i = std::max(at - 1, 0); i < FPageList->ChangedPageIndex(); ++i) {
        const TEasyPage& page = *FPageList->Items(i);
        const QRect sheet = page.ScreenRect(false);
        if (sheet.top() > Rect.bottom())
            break;
        P.fillRect(sheet.intersected(Rect), back);
        page.PaintHeaderFooter(P);
        if (FPrintMode == pmPrinter)
            continue; // paper has edges of its own
        // A black frame with a shadow one pixel right and below.
        P.setPen(QPen(Qt::black, 1));
        P.setBrush(Qt::NoBrush);
        P.drawRect(sheet.adjusted(0, 0, -1, -1));
        P.drawLine(sheet.right() + 1, sheet.top() + 1, sheet.right() + 1, sheet.bottom() + 1);
        P.drawLine(sheet.left() + 1, sheet.bottom() + 1, sheet.right() + 1, sheet.bottom() + 1);
    }
    P.restore();
}

void TCustomEasyEdit::PaintPageBreaks(QPainter& P, const QRect& Rect) {
    if (!PagesFromList())
        return;
    const int lh = FPainter->GetDefaultLineHeight();
    const int top = GetTextTop();
    const int firstRow = FWindowLine + std::max(0, (Rect.top() - top) / lh);
    const int lastRow = FWindowLine + std::max(0, (Rect.bottom() - top) / lh) + 1;
    // In this view a page's pixels are its rows: row R starts R line heights down.
    FPageList->LayOutTo(int(std::min<qint64>(qint64(lastRow + 1) * lh, INT_MAX / 2)));
    const int at = FPageList->GetPageIndexAt(
        QPoint(0, int(std::min<qint64>(qint64(firstRow) * lh, INT_MAX / 2))), false);
    P.save();
    QPen pen(Qt::black, 1);
    pen.setStyle(Qt::DotLine);
    P.setPen(pen);
    for (int i = std::max(at - 1, 0); i < FPageList->ChangedPageIndex(); ++i) {
        const TEasyPage& page = *FPageList->Items(i);
        if (page.StartRow() > lastRow)
            break;
        // No line after the last page.
        if (FPageList->LaidOutToEnd() && i == FPageList->ChangedPageIndex() - 1)
            break;
        const qint64 y = top + qint64(page.EndRow() + 1 - FWindowLine) * lh - 1;
        if (y >= Rect.top() && y <= Rect.bottom())
            P.drawLine(0, int(y), viewport()->width(), int(y));
    }
    P.restore();
}
