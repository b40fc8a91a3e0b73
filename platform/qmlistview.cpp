/*
 * Gives a tree widget the look of a flat list and lets a delegate measure and paint its rows. The
 * delegate asks the view for its style, row height, images and handler at each call, so it holds
 * no copy that could go stale. In the styles that are not owner-drawn it hands over to the
 * standard delegate. Setters that alter the row height or style go through Remeasure, while a new
 * or changed image list only repaints.
 */
#include "platform/qmlistview.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

// Measures and draws the rows of an owner-drawn view.
class TQmListViewDelegate : public QStyledItemDelegate {
public:
    explicit TQmListViewDelegate(TQmListView* View) : QStyledItemDelegate(View), FView(View) {}

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        if (FView->OwnerDraw())
            size.setHeight(FView->ItemHeight());
        return size;
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        if (!FView->OwnerDraw()) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QTreeWidgetItem* item = FView->itemFromIndex(Index);
        const bool selected = Option.state & QStyle::State_Selected;
        if (FView->OnDrawItem) {
            // The handler draws the whole row once, with the first column.
            if (Index.column() == 0) {
                QRect row = Option.rect;
                // Option.rect covers column 0 alone, so it is widened to the viewport for the
                // handler.
                row.setLeft(0);
                row.setRight(FView->viewport()->width());
                FView->OnDrawItem(Painter, item, row, selected);
            }
            return;
        }
        Painter->save();
        const QPalette& pal = Option.palette;
        if (selected)
            Painter->fillRect(Option.rect, pal.brush(QPalette::Highlight));
        Painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect cell = Option.rect.adjusted(3, 0, -3, 0);
        if (Index.column() == 0 && FView->SmallImages()) {
            const TCustomImageList* images = FView->SmallImages();
            bool ok = false;
            const int image = Index.data(TQmListView::ImageIndexRole).toInt(&ok);
            // An item without the role converts to 0 with ok false; without that test it would
            // show image 0.
            if (ok && image >= 0 && image < images->Count()) {
                const QPixmap pix = images->Image(image);
                // Centres the image: in a 19-pixel row a 16-pixel image starts (19 - 16) / 2 = 1
                // pixel below the top.
                const int y = Option.rect.top() + (Option.rect.height() - images->Height()) / 2;
                Painter->drawPixmap(cell.left(), y, pix);
                cell.setLeft(cell.left() + images->Width() + 3);
            }
        }
        const QString text = Index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            const Qt::Alignment column =
                Qt::Alignment(FView->headerItem()->textAlignment(Index.column())) &
                Qt::AlignHorizontal_Mask;
            // The width is taken after the image has moved the cell's left edge, so the text is
            // cut to what is left.
            const QString shown = Option.fontMetrics.elidedText(text, Qt::ElideRight, cell.width());
            Painter->drawText(
                cell,
                int((column ? column : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine),
                shown);
        }
        Painter->restore();
    }

private:
    TQmListView* FView;
};

TQmListView::TQmListView(QWidget* AParent) : QTreeWidget(AParent) {
    setItemDelegate(new TQmListViewDelegate(this));
    setRootIsDecorated(false);
    setIndentation(0);
    // Allowed because ItemHeight is one value for all rows; the view can then measure a single
    // row.
    setUniformRowHeights(true);
    SetViewStyle(vsIcon);
}

void TQmListView::SetItemHeight(int Value) {
    if (Value == FItemHeight)
        return;
    FItemHeight = Value;
    Remeasure();
}

void TQmListView::SetViewStyle(TViewStyle Value) {
    // There is no early return for an equal value: the constructor passes the default vsIcon and
    // relies on this call to hide the header.
    FViewStyle = Value;
    // Only the report view shows its columns' header.
    setHeaderHidden(Value != vsReport);
    Remeasure();
}

void TQmListView::SetSmallImages(TCustomImageList* Value) {
    if (FSmallImages == Value)
        return;
    disconnect(FSmallImagesChangeLink);
    FSmallImages = Value;
    if (Value)
        FSmallImagesChangeLink =
            connect(Value, &TCustomImageList::Changed, viewport(), qOverload<>(&QWidget::update));
    viewport()->update();
}

void TQmListView::Remeasure() {
    // Row heights are cached by the view: it lays the rows out again.
    doItemsLayout();
    viewport()->update();
}
