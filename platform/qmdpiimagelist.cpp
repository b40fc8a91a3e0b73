#include "platform/qmdpiimagelist.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QScreen>
#include <QTimer>

namespace {
int GPixelsPerInch = 0;
} // namespace

TQmDpiImageList::TQmDpiImageList(QObject* AOwner) : TCustomImageList(AOwner) {
    ChooseImages();
    if (AOwner) {
        // The owner's other children are made after this list: they are re-pointed once the
        // event loop runs again.
        QTimer::singleShot(0, this, [this] {
            try {
                ChangeImageListsForAllComponents(parent());
            } catch (...) {
            }
        });
    }
}

TQmDpiImageList::~TQmDpiImageList() {
    for (QMetaObject::Connection* link : {&FLink100, &FLink150, &FLink200, &FLink300})
        disconnect(*link);
    FImages = nullptr;
    OnChange = nullptr;
}

void TQmDpiImageList::SetScreenPixelsPerInch(int Ppi) {
    GPixelsPerInch = Ppi;
}

int TQmDpiImageList::ScreenPixelsPerInch() {
    if (GPixelsPerInch > 0)
        return GPixelsPerInch;
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return 96;
    // Where Qt scales (a device pixel ratio above 1) it draws every logical pixel in several
    // device pixels, images included: a list or skin for the denser screen would be scaled
    // twice. Its logical dots per inch are those of the unscaled screen then; where Qt does not
    // scale they are the screen's own.
    return qRound(screen->logicalDotsPerInch());
}

void TQmDpiImageList::SetSet(QPointer<TCustomImageList>& Field, QMetaObject::Connection& Link,
                             TCustomImageList* Value) {
    if (Field == Value)
        return;
    disconnect(Link);
    Field = Value;
    if (Value && Value != this) {
        // A change of the set in use is this list's change; a set that goes is dropped.
        Link = connect(Value, &TCustomImageList::Changed, this, [this, Value] {
            if (Value == FImages)
                SetChanged();
        });
        connect(Value, &QObject::destroyed, this, [this] { ChooseImages(); });
    }
    ChooseImages();
}

void TQmDpiImageList::ChooseImages() {
    const int ppi = ScreenPixelsPerInch();
    const auto usable = [this](const QPointer<TCustomImageList>& Set) {
        return Set && Set.data() != this;
    };
    TCustomImageList* chosen = nullptr;
    if (ppi > 184 && usable(FImages300))
        chosen = FImages300;
    else if (ppi > 144 && usable(FImages200))
        chosen = FImages200;
    else if (ppi > 96 && usable(FImages150))
        chosen = FImages150;
    else if (usable(FImages100))
        chosen = FImages100;
    SetChosen(chosen);
}

void TQmDpiImageList::SetChosen(TCustomImageList* Value) {
    if (FImages == Value)
        return;
    FImages = Value;
    SetChanged();
}

void TQmDpiImageList::SetChanged() {
    if (OnChange)
        OnChange(this);
    emit Changed();
}

int TQmDpiImageList::Count() const {
    return FImages ? FImages->Count() : 0;
}

int TQmDpiImageList::Width() const {
    return FImages ? FImages->Width() : 16;
}

int TQmDpiImageList::Height() const {
    return FImages ? FImages->Height() : 16;
}

QPoint TQmDpiImageList::HotSpot() const {
    return FImages ? FImages->HotSpot() : QPoint(0, 0);
}

QPixmap TQmDpiImageList::Image(int Index) const {
    return FImages ? FImages->Image(Index) : QPixmap();
}

void TQmDpiImageList::Assign(const TCustomImageList& Source) {
    if (FImages && FImages.data() != &Source)
        FImages->Assign(Source);
}

void TQmDpiImageList::ChangeImageListsForAllComponents(QObject* AOwner) {
    if (!AOwner)
        return;
    TCustomImageList* chosen = FImages;
    for (QObject* child : AOwner->children()) {
        const QMetaObject* meta = child->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            // Exactly the base type: a property of a more special list type is left alone.
            if (qstrcmp(p.typeName(), "TCustomImageList*") != 0 || !p.isWritable())
                continue;
            if (p.read(child).value<TCustomImageList*>() == this)
                p.write(child, QVariant::fromValue(chosen));
        }
    }
}
