/*
 * Scales added pixmaps to the list's size and emits Changed after each real change, while setting
 * the same size, clearing an empty list or assigning a list to itself does nothing.
 */
#include "platform/imagelist.h"

TCustomImageList::TCustomImageList(QObject* AParent) : QObject(AParent) {}

QPixmap TCustomImageList::Image(int Index) const {
    return Index >= 0 && Index < int(FImages.size()) ? FImages[size_t(Index)] : QPixmap();
}

void TCustomImageList::SetSize(int AWidth, int AHeight) {
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    FImages.clear();
    emit Changed();
}

int TCustomImageList::Add(const QPixmap& Image) {
    const QSize size(FWidth, FHeight);
    FImages.push_back(Image.size() == size
                          ? Image
                          : Image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    emit Changed();
    return int(FImages.size()) - 1;
}

void TCustomImageList::Clear() {
    if (FImages.empty())
        return;
    FImages.clear();
    emit Changed();
}

void TCustomImageList::Assign(const TCustomImageList& Source) {
    if (&Source == this)
        return;
    FWidth = Source.Width();
    FHeight = Source.Height();
    FImages.clear();
    // Read through the virtual Count and Image, so a derived Source is copied as it presents
    // itself.
    for (int i = 0; i < Source.Count(); ++i)
        FImages.push_back(Source.Image(i));
    emit Changed();
}
