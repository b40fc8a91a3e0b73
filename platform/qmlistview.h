#pragma once
// A list view whose rows can be made taller: in list and report view every row is ItemHeight
// pixels high and drawn by the view itself (or by OnDrawItem when set): the selection filled in
// the highlight colours, each column's text single-line, vertically centred, aligned as its
// column and cut with an ellipsis, column 0 after the item's small image.
#include "platform/imagelist.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TQmListView : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(TCustomImageList* SmallImages READ SmallImages WRITE SetSmallImages)
public:
    // The item data role holding an item's small image index (column 0).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    explicit TQmListView(QWidget* AParent = nullptr);

    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value);
    TCustomImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList* Value);
    // Rows are measured and drawn by the view (list and report view).
    bool OwnerDraw() const { return FViewStyle == vsList || FViewStyle == vsReport; }

    // Draws a whole row instead of the view: the painter, the item, the row's rectangle and
    // whether it is selected.
    std::function<void(QPainter* Painter, QTreeWidgetItem* Item, const QRect& Rect, bool Selected)>
        OnDrawItem;

private:
    friend class TQmListViewDelegate;
    // The rows are measured again.
    void Remeasure();

    int FItemHeight = 19;
    TViewStyle FViewStyle = vsIcon;
    QPointer<TCustomImageList> FSmallImages;
    QMetaObject::Connection FSmallImagesChangeLink;
};
