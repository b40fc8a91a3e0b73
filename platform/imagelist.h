#pragma once
// A list of equally sized images that buttons, list views and toolbars take their pictures
// from by index. Controls hold a list by a property typed TCustomImageList* and repaint when it
// reports a change.
#include <QObject>
#include <QPixmap>
#include <QPoint>

#include <vector>

class TCustomImageList : public QObject {
    Q_OBJECT
public:
    explicit TCustomImageList(QObject* AParent = nullptr);

    virtual int Count() const { return int(FImages.size()); }
    virtual int Width() const { return FWidth; }
    virtual int Height() const { return FHeight; }
    virtual QPoint HotSpot() const { return QPoint(0, 0); }
    // The image at Index; a null pixmap outside the list.
    virtual QPixmap Image(int Index) const;

    // Sets the size of the images; the images go (they were drawn for the old size).
    void SetSize(int AWidth, int AHeight);
    // Appends an image drawn at the list's size (scaled to it otherwise); its index.
    int Add(const QPixmap& Image);
    void Clear();
    // Takes Source's size and images.
    virtual void Assign(const TCustomImageList& Source);

signals:
    // The images or their size changed: controls showing them repaint.
    void Changed();

protected:
    std::vector<QPixmap> FImages;
    int FWidth = 16;
    int FHeight = 16;
};
