#pragma once
// A push button that takes its picture from an image list: the image ImageIndex, or
// DisabledIndex while the button is disabled (drawn as it is; without one the image is drawn
// greyed). Without a list or an index the Glyph picture is shown.
#include "platform/imagelist.h"

#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

class TQmBitBtnCustom : public QPushButton {
    Q_OBJECT
public:
    explicit TQmBitBtnCustom(QWidget* AParent = nullptr) : QPushButton(AParent) {}
};

class TQmBitBtn : public TQmBitBtnCustom {
    Q_OBJECT
    Q_PROPERTY(TCustomImageList* Images READ Images WRITE SetImages)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int DisabledIndex READ DisabledIndex WRITE SetDisabledIndex)
    Q_PROPERTY(QString Version READ Version)
public:
    explicit TQmBitBtn(QWidget* AParent = nullptr);

    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int DisabledIndex() const { return FDisabledIndex; }
    void SetDisabledIndex(int Value);
    QPixmap Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Value);
    QString Version() const { return FVersion; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    // Puts the picture the state asks for on the button.
    void UpdateGlyph();

    QString FVersion;
    QPointer<TCustomImageList> FImages;
    QMetaObject::Connection FImagesChangeLink;
    int FImageIndex = -1;
    int FDisabledIndex = -1;
    QPixmap FGlyph;
};
