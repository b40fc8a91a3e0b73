// The editor control's side of printing: one page of the page-layout view painted wherever the
// print preview or the printer wants it.
#include "editor/view/easyeditor.h"

#include "editor/view/easypages.h"

#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>

bool TCustomEasyEdit::PaintPrintedPage(QPainter& P) {
    if (FPageType != ptPageLayout || !PagesFromList())
        return false;
    // Pages are laid out as far as the one asked for.
    while (FPrintedPage >= FPageList->ChangedPageIndex() && !FPageList->LaidOutToEnd()) {
        const int before = FPageList->ChangedPageIndex();
        int below = 1;
        if (before > 0) {
            const TEasyPage& last = *FPageList->Items(before - 1);
            below = last.OuterTop() + last.OuterHeight() + 1;
        }
        FPageList->LayOutTo(below);
        if (FPageList->ChangedPageIndex() <= before)
            break;
    }
    if (FPrintedPage >= FPageList->ChangedPageIndex() || size_t(FPrintedPage) >= FPages.size())
        return false;
    const QRect outer = FPages[size_t(FPrintedPage)].Rect;
    // The window stands on the page while it is painted, and where it was afterwards.
    const QScopedValueRollback<int> line(FWindowLine, outer.top());
    const QScopedValueRollback<int> column(FWindowChar, outer.left());
    const QRect page(0, 0, outer.width(), outer.height());
    P.save();
    const auto restore = qScopeGuard([&P] { P.restore(); });
    P.setClipRect(page, Qt::IntersectClip);
    Paint(P, page);
    return true;
}

std::unique_ptr<TCustomEasyEdit> TCustomEasyEdit::CreatePrintCopy(QWidget* Parent) const {
    return std::make_unique<TEasyEdit>(Parent);
}
