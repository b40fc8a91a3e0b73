/*
 * Keeps a push button's icon in step with an image list, two indexes and a fallback picture. The
 * setters store their value and end in UpdateGlyph, which rebuilds the whole icon from the fields;
 * a change of the list, its destruction and a switch of the enabled state lead there too.
 */
#include "platform/qmbitbtn.h"

#include <QEvent>
#include <QIcon>

TQmBitBtn::TQmBitBtn(QWidget* AParent)
    : TQmBitBtnCustom(AParent), FVersion(QStringLiteral("TQmBitBtn v1.0")) {}

void TQmBitBtn::SetImages(TCustomImageList* Value) {
    if (FImages == Value)
        return;
    disconnect(FImagesChangeLink);
    FImages = Value;
    if (Value) {
        FImagesChangeLink =
            connect(Value, &TCustomImageList::Changed, this, [this] { UpdateGlyph(); });
        // A list that goes takes its pictures with it.
        connect(Value, &QObject::destroyed, this, [this] { UpdateGlyph(); });
    }
    UpdateGlyph();
}

void TQmBitBtn::SetImageIndex(int Value) {
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    UpdateGlyph();
}

void TQmBitBtn::SetDisabledIndex(int Value) {
    if (FDisabledIndex == Value)
        return;
    FDisabledIndex = Value;
    UpdateGlyph();
}

void TQmBitBtn::SetGlyph(const QPixmap& Value) {
    FGlyph = Value;
    UpdateGlyph();
}

void TQmBitBtn::changeEvent(QEvent* Event) {
    TQmBitBtnCustom::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange)
        UpdateGlyph();
}

void TQmBitBtn::UpdateGlyph() {
    QIcon icon;
    // The QPointer is already null when destroyed is emitted, so a list that has gone falls
    // through to FGlyph here.
    if (FImages && FImageIndex != -1) {
        const QPixmap image = FImages->Image(FImageIndex);
        icon.addPixmap(image, QIcon::Normal);
        // Without a picture of its own the disabled button shows the image greyed, as the
        // icon draws it for that mode.
        if (FDisabledIndex >= 0)
            icon.addPixmap(FImages->Image(FDisabledIndex), QIcon::Disabled);
        setIconSize(QSize(FImages->Width(), FImages->Height()));
    } else if (!FGlyph.isNull()) {
        icon.addPixmap(FGlyph, QIcon::Normal);
        setIconSize(FGlyph.size());
    }
    // Set in every case: with neither picture the empty icon removes the earlier one.
    setIcon(icon);
}
