#pragma once
// An image list that stands for one of four image sets, drawn for 100 %, 150 %, 200 % and 300 %
// screen scaling, and shows the one that fits the screen's resolution. It holds no images of its
// own: everything it is asked is answered by the chosen set.
#include "platform/imagelist.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

class TQmDpiImageList : public TCustomImageList {
    Q_OBJECT
    Q_PROPERTY(TCustomImageList* Images100 READ Images100 WRITE SetImages100)
    Q_PROPERTY(TCustomImageList* Images150 READ Images150 WRITE SetImages150)
    Q_PROPERTY(TCustomImageList* Images200 READ Images200 WRITE SetImages200)
    Q_PROPERTY(TCustomImageList* Images300 READ Images300 WRITE SetImages300)
public:
    // With an owner, once the event loop runs again (the owner and its children made), every
    // property of the owner's children that holds this list is pointed at the chosen set.
    explicit TQmDpiImageList(QObject* AOwner = nullptr);
    ~TQmDpiImageList() override;

    TCustomImageList* Images100() const { return FImages100; }
    TCustomImageList* Images150() const { return FImages150; }
    TCustomImageList* Images200() const { return FImages200; }
    TCustomImageList* Images300() const { return FImages300; }
    void SetImages100(TCustomImageList* Value) { SetSet(FImages100, FLink100, Value); }
    void SetImages150(TCustomImageList* Value) { SetSet(FImages150, FLink150, Value); }
    void SetImages200(TCustomImageList* Value) { SetSet(FImages200, FLink200, Value); }
    void SetImages300(TCustomImageList* Value) { SetSet(FImages300, FLink300, Value); }
    // The set in use, or none.
    TCustomImageList* Images() const { return FImages; }
    QString Version() const { return FVersion; }

    int Count() const override;
    int Width() const override;
    int Height() const override;
    QPoint HotSpot() const override;
    QPixmap Image(int Index) const override;
    // Assigning to this list assigns to the chosen set.
    void Assign(const TCustomImageList& Source) override;

    // For every object AOwner holds directly, every property typed exactly TCustomImageList*
    // that holds this list is set to the chosen set (possibly none). Nothing without an owner.
    void ChangeImageListsForAllComponents(QObject* AOwner);

    // The resolution the sets are chosen by: the primary screen's logical dots per inch (where
    // Qt scales, the unscaled screen's: Qt scales the chosen images itself) unless a value is
    // set here; 0 goes back to the screen's. Lists choose again when their sets change.
    static void SetScreenPixelsPerInch(int Ppi);
    static int ScreenPixelsPerInch();

    std::function<void(QObject* Sender)> OnChange;

private:
    void SetSet(QPointer<TCustomImageList>& Field, QMetaObject::Connection& Link,
                TCustomImageList* Value);
    void ChooseImages();
    void SetChosen(TCustomImageList* Value);
    void SetChanged();

    QString FVersion;
    QPointer<TCustomImageList> FImages;
    QPointer<TCustomImageList> FImages100;
    QPointer<TCustomImageList> FImages150;
    QPointer<TCustomImageList> FImages200;
    QPointer<TCustomImageList> FImages300;
    QMetaObject::Connection FLink100;
    QMetaObject::Connection FLink150;
    QMetaObject::Connection FLink200;
    QMetaObject::Connection FLink300;
};
