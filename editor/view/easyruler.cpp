/*
 * Paints a ruler along one edge of its parent and lets the user drag page margins and slider
 * markers on it. Both kinds of item hold indents, not pixel positions; a few geometry helpers turn
 * an indent into a position, and painting, hit testing and dragging share them. A press flags the
 * item under the mouse, moves rewrite its indent within limits and on the tick grid, and the
 * release clears the flag before OnChange hears of it. The order of items in both lists matters,
 * because the drag limits look at neighbours by index.
 */
#include "editor/view/easyruler.h"

#include "editor/model/easyparserstyles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

QColor SysColor(TEasyColor Color, const QPalette& Pal) {
    return EasyToQColor(Color, &Pal);
}

// The guide line across the editor while a margin or slider is dragged: a dotted line one
// pixel wide in the text colour, over everything else in the parent.
class TEasyRulerMoveLine : public QWidget {
public:
    TEasyRulerMoveLine(QWidget* AParent, bool AVertical) : QWidget(AParent), FVertical(AVertical) {
        // The line lies over the parent's other children, so mouse events have to pass through it
        // to whatever is below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor c = SysColor(EasyColorWindowText, palette());
        const int n = FVertical ? height() : width();
        for (int i = 0; i < n; i += 2) {
            if (FVertical)
                p.fillRect(0, i, 1, 1, c);
            else
                p.fillRect(i, 0, 1, 1, c);
        }
    }

private:
    bool FVertical;
};

// The flat edge is at the top when Down is set and the tip at the bottom centre, otherwise the
// reverse. A 9 by 8 rectangle at (0, 0) has r = 8, b = 7, cx = 4 and mid = 4, so the downward
// shape runs (0,0), (8,0), (8,4), (4,7), (0,4).
void PaintPentagon(QPainter& P, const QRect& R, bool Down, const QPalette& Pal) {
    const int l = R.left(), r = R.right(), t = R.top(), b = R.bottom();
    const int cx = (l + r) / 2;
    const int mid = t + R.height() / 2;
    QPolygon poly;
    if (Down)
        poly << QPoint(l, t) << QPoint(r, t) << QPoint(r, mid) << QPoint(cx, b) << QPoint(l, mid);
    else
        poly << QPoint(cx, t) << QPoint(r, mid) << QPoint(r, b) << QPoint(l, b) << QPoint(l, mid);
    P.setPen(SysColor(EasyColorWindowText, Pal));
    P.setBrush(SysColor(EasyColorBtnFace, Pal));
    P.drawPolygon(poly);
}

} // namespace

// ---- sliders ------------------------------------------------------------------------------

void TFirstRulerSlider::PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation,
                                      const QPalette& Pal) const {
    PaintPentagon(P, R, true, Pal);
}

void TLeftRulerSlider::PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation,
                                     const QPalette& Pal) const {
    PaintPentagon(P, R, false, Pal);
}

void TBottomRulerSlider::PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation,
                                       const QPalette& Pal) const {
    P.setPen(SysColor(EasyColorWindowText, Pal));
    P.setBrush(SysColor(EasyColorBtnFace, Pal));
    // A one pixel outline reaches one pixel beyond the width and height given to drawRect, so both
    // are cut by one to stay inside R.
    P.drawRect(R.adjusted(0, 0, -1, -1));
}

void TTableRulerSlider::PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation,
                                      const QPalette& Pal) const {
    P.fillRect(R, SysColor(EasyColorBtnFace, Pal));
    const QRect mid = R.adjusted(2, 0, -2, 0);
    P.fillRect(mid, SysColor(EasyColorBtnShadow, Pal));
    // Four by four white dots, two pixels apart, in the middle of the dark band.
    const int x0 = mid.left() + (mid.width() - 7) / 2;
    // Four dots at offsets 0, 2, 4 and 6 span 7 pixels, hence the 7: a band 11 pixels wide starts
    // its first dot 2 pixels in.
    const int y0 = mid.top() + (mid.height() - 7) / 2;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            P.fillRect(x0 + 2 * i, y0 + 2 * j, 1, 1, Qt::white);
    P.setPen(SysColor(EasyColorWindowText, Pal));
    P.setBrush(Qt::NoBrush);
    P.drawRect(R.adjusted(0, 0, -1, -1));
}

// The list owns the new slider and the caller gets a borrowed pointer, good until FItems is
// cleared. Tops are worked out once from the ruler's height, so the ruler needs its final height
// before this call; without a ruler 25 is assumed, which puts rtLeft at 10 and rtBottom at 17.
TEasyRulerSlider* TEasyRulerSliders::AddSlider(TEasyRulerSliderType AType,
                                               TEasySliderOrientation AOrientation,
                                               const TEasyRuler* ARuler) {
    const int h = ARuler ? ARuler->height() : 25;
    std::unique_ptr<TEasyRulerSlider> s;
    switch (AType) {
    case rtFirst:
        s = std::make_unique<TFirstRulerSlider>(AType, AOrientation);
        s->SetTop(3);
        break;
    case rtLeft:
        s = std::make_unique<TLeftRulerSlider>(AType, AOrientation);
        s->SetTop(h - 15);
        break;
    case rtRight:
        s = std::make_unique<TRightRulerSlider>(AType, AOrientation);
        s->SetTop(h - 15);
        // From here on its indent counts leftwards from the right origin, see SliderPos.
        s->SetIndentOrientation(ioRight);
        break;
    case rtBottom:
        s = std::make_unique<TBottomRulerSlider>(AType, AOrientation);
        s->SetTop(h - 8);
        break;
    case rtTable:
        s = std::make_unique<TTableRulerSlider>(AType, AOrientation);
        s->SetTop(5);
        break;
    }
    FItems.push_back(std::move(s));
    return FItems.back().get();
}

void TEasyRulerSliders::Assign(const TEasyRulerSliders& Source) {
    // Clearing the list would destroy the source as well if both were the same object.
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& src : Source.FItems) {
        // No ruler is needed, since the top that AddSlider derives from the height is overwritten
        // by the source's own. The drag state is not copied.
        TEasyRulerSlider* s = AddSlider(src->SliderType(), src->Orientation(), nullptr);
        s->SetTop(src->Top());
        s->SetIndent(src->Indent());
        s->SetIndentOrientation(src->IndentOrientation());
    }
}

TEasyRulerIndentation* TEasyRulerIndentations::Add(TEasyIndentOrientation AOrientation) {
    FItems.push_back(std::make_unique<TEasyRulerIndentation>(AOrientation));
    return FItems.back().get();
}

void TEasyRulerIndentations::Assign(const TEasyRulerIndentations& Source) {
    if (&Source == this)
        return;
    // The copies are new objects in the source's order; pointers to the old items are dead after
    // this.
    FItems.clear();
    for (const auto& src : Source.FItems)
        Add(src->IndentOrientation())->SetIndent(src->Indent());
}

// ---- the ruler ----------------------------------------------------------------------------

TEasyRuler::TEasyRuler(QWidget* AParent, int ScreenDpi) : QWidget(AParent) {
    // A zero or negative ScreenDpi falls back to the widget's own resolution.
    FDpi = ScreenDpi > 0 ? ScreenDpi : logicalDpiX();
    // Painting covers the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held and the cursor could not change
    // over a margin.
    setMouseTracking(true);
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPointSize(7);
    setFont(f);
    // Left goes in at index 0 and right at index 1. The page indent accessors and MoveIndentation
    // rely on that order.
    FIndentations.Add(ioLeft);
    FIndentations.Add(ioRight);
    // The size comes before the sliders, whose tops depend on the height.
    resize(400, 25);
    RebuildSliders();
}

TEasyRuler::~TEasyRuler() {
    // The guide line belongs to the parent's children: it goes with the ruler.
    if (FMoveLine)
        FMoveLine->deleteLater();
}

void TEasyRuler::SetOrientation(TEasyRulerOrientation Value) {
    if (Value == FOrientation)
        return;
    FOrientation = Value;
    if (FOrientation == roHorizontal) {
        resize(400, 25);
        // Going horizontal resets the page to 0..400; going vertical keeps the page limits as they
        // are.
        FPageStart = 0;
        FPageEnd = 400;
    } else {
        resize(25, 400);
    }
    // Resizing has to come first, because the sliders read the height. The old sliders are dropped
    // along with their indents.
    RebuildSliders();
    Align();
    update();
}

// Starts from an empty list, so a vertical ruler or one without roShowSliders ends up with no
// sliders.
void TEasyRuler::RebuildSliders() {
    FSliders.Clear();
    if (FOrientation != roHorizontal || !FOptions.Contains(roShowSliders))
        return;
    // The right marker comes last because MoveSlider limits a left marker by the right ones after
    // it, and a right marker by the left ones before it. The order also settles overlaps: a press
    // takes the first hit, while painting puts later sliders on top.
    FSliders.AddSlider(rtFirst, toDown, this);
    FSliders.AddSlider(rtLeft, toUp, this);
    FSliders.AddSlider(rtBottom, toUp, this);
    FSliders.AddSlider(rtRight, toDown, this);
}

// Copies the contents and frees the present sliders, so a pointer received through OnChange must
// not be used after this call.
void TEasyRuler::SetSliders(const TEasyRulerSliders& Value) {
    FSliders.Assign(Value);
    update();
}

void TEasyRuler::SetIndentations(const TEasyRulerIndentations& Value) {
    FIndentations.Assign(Value);
    update();
}

void TEasyRuler::SetPageStart(int Value) {
    if (Value == FPageStart)
        return;
    FPageStart = Value;
    update();
}

void TEasyRuler::SetPageEnd(int Value) {
    if (Value == FPageEnd)
        return;
    FPageEnd = Value;
    update();
}

void TEasyRuler::SetOptions(TEasyRulerOptions Value) {
    if (Value == FOptions)
        return;
    // Compared before FOptions is overwritten. Sliders are rebuilt only when their visibility
    // changes, since a rebuild loses their indents.
    const bool sliders = Value.Contains(roShowSliders) != FOptions.Contains(roShowSliders);
    FOptions = Value;
    if (sliders)
        RebuildSliders();
    update();
}

void TEasyRuler::SetUnits(TEasyRulerUnits Value) {
    if (Value == FUnits)
        return;
    FUnits = Value;
    update();
}

void TEasyRuler::SetPixelsPerMark(int Value) {
    // At least 1, because Snap divides by this value.
    Value = std::max(Value, 1);
    if (Value == FPixelsPerMark)
        return;
    FPixelsPerMark = Value;
    if (FUnits == erPixels || FUnits == erCharacters)
        update();
}

// Goes by position in the list, not by orientation; a list without that entry gives 0.
int TEasyRuler::LeftPageIndent() const {
    return FIndentations.Count() > 0 ? FIndentations.Items(0)->Indent() : 0;
}

void TEasyRuler::SetLeftPageIndent(int Value) {
    // A negative Value is compared as 0, so passing -5 when the indent is already 0 returns
    // without a repaint.
    if (FIndentations.Count() < 1 || FIndentations.Items(0)->Indent() == std::max(Value, 0))
        return;
    FIndentations.Items(0)->SetIndent(Value);
    update();
}

int TEasyRuler::RightPageIndent() const {
    return FIndentations.Count() > 1 ? FIndentations.Items(1)->Indent() : 0;
}

void TEasyRuler::SetRightPageIndent(int Value) {
    if (FIndentations.Count() < 2 || FIndentations.Items(1)->Indent() == std::max(Value, 0))
        return;
    FIndentations.Items(1)->SetIndent(Value);
    update();
}

void TEasyRuler::SetAutoAlign(bool Value) {
    // The filter on the parent is what makes the ruler follow its size; it is touched only when
    // the setting changes.
    if (Value != FAutoAlign && parentWidget()) {
        if (Value)
            parentWidget()->installEventFilter(this);
        else
            parentWidget()->removeEventFilter(this);
    }
    FAutoAlign = Value;
    Align();
}

void TEasyRuler::Align() {
    QWidget* parent = parentWidget();
    if (!FAutoAlign || !parent)
        return;
    if (FOrientation == roHorizontal) {
        // Takes the parent's full width but keeps its own height, which is why a vertical ruler
        // can read that height whichever of the two is aligned first.
        setGeometry(0, 0, parent->width(), height());
        return;
    }
    // Below a horizontal ruler along the same top edge.
    int top = 0;
    for (TEasyRuler* r : parent->findChildren<TEasyRuler*>(Qt::FindDirectChildrenOnly))
        if (r != this && r->FAutoAlign && r->FOrientation == roHorizontal)
            top = std::max(top, r->height());
    // With a 25 pixel horizontal ruler in a parent 600 high, the vertical one starts at 25 and is
    // 575 high. A parent lower than the horizontal ruler gives height 0, not a negative one.
    setGeometry(0, top, width(), std::max(0, parent->height() - top));
}

bool TEasyRuler::eventFilter(QObject* Watched, QEvent* Event) {
    // The parent already has its new size when the resize event arrives, so Align can read it
    // here. The event itself goes on to the parent.
    if (Watched == parentWidget() && Event->type() == QEvent::Resize)
        Align();
    return QWidget::eventFilter(Watched, Event);
}

// ---- geometry -------------------------------------------------------------------------------

int TEasyRuler::IndentationPos(const TEasyRulerIndentation& Item) const {
    // On a page from 0 to 400 an indent of 30 lies at 30 for a left margin and at 370 for a right
    // one.
    return Item.IndentOrientation() == ioLeft ? FPageStart + Item.Indent()
                                              : FPageEnd - Item.Indent();
}

// The grip is nine pixels wide to the mouse, both ends included, though only two are painted.
bool TEasyRuler::OnGrip(const TEasyRulerIndentation& Item, int Pos) const {
    const int e = IndentationPos(Item);
    return Pos >= e - 4 && Pos <= e + 4;
}

int TEasyRuler::SliderPos(const TEasyRulerSlider& Item) const {
    // MoveSlider holds the inverse of this formula; the two have to change together.
    return Item.IndentOrientation() == ioLeft ? LeftOrigin() + Item.Indent()
                                              : RightOrigin() - Item.Indent();
}

QRect TEasyRuler::SliderRect(const TEasyRulerSlider& Item) const {
    const int w = Item.MarkerWidth();
    // Centred on the slider's position: a marker 9 wide at 100 covers 96 to 104. Painting and the
    // press test both use this rectangle, so what is seen is what can be grabbed.
    return QRect(SliderPos(Item) - w / 2, Item.Top(), w, Item.MarkerHeight());
}

// Works on a distance, not on a position in the widget. Without roDiscrete it returns the distance
// unchanged.
int TEasyRuler::Snap(int Pixels) const {
    if (!FOptions.Contains(roDiscrete))
        return Pixels;
    switch (FUnits) {
    case erMilimeters: {
        // Ticks every 2.5 mm.
        const double step = FDpi * 25.0 / 254.0;
        // Rounds to the nearest tick number, then to its pixel. At 96 dpi the step is about 9.45,
        // so 100 becomes tick 11 and lands on 104.
        return int(std::lround(std::lround(Pixels / step) * step));
    }
    case erInches: {
        const double step = FDpi / 4.0;
        // At 96 dpi a quarter inch is 24 pixels, so 100 gives 4 steps and lands on 96.
        return int(std::lround(std::lround(Pixels / step) * step));
    }
    case erPixels:
    case erCharacters:
        // Integer division first, so this cuts towards zero where the cases above round: with 10
        // pixels per mark 37 becomes 30.
        return Pixels / FPixelsPerMark * FPixelsPerMark;
    }
    return Pixels;
}

int TEasyRuler::MarkOffset(int I) const {
    switch (FUnits) {
    case erMilimeters:
        // Each offset is computed from the mark's number and rounded once, so errors do not add
        // up: at 96 dpi mark 1 is at 9, but mark 100 is at 945, not 900.
        return int(std::lround(I * 25.0 * FDpi / 254.0));
    case erInches:
        return int(std::lround(I * FDpi / 4.0));
    case erPixels:
    case erCharacters:
        break;
    }
    return I * FPixelsPerMark;
}

QString TEasyRuler::MarkText(int I) const {
    // Every fourth mark carries a number. In millimetres four ticks of 2.5 make one centimetre, so
    // mark 8 reads 2; in inches four quarters make one. Characters show the mark's own number, so
    // mark 8 reads 8.
    if (I % 4 == 0)
        return QString::number(FUnits == erCharacters ? I : I / 4);
    if (I % 2 == 0)
        return QStringLiteral("|");
    if (FUnits == erMilimeters || FUnits == erInches)
        return QString(QChar(0x00B7));
    // Odd marks in pixels and characters have no text, and PaintMarks skips them.
    return QString();
}

// ---- painting -------------------------------------------------------------------------------

void TEasyRuler::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    const qreal dpr = devicePixelRatioF();
    // The image is sized in device pixels and rounded up so that the last partial pixel is
    // covered: width 401 at ratio 1.5 gives 602. The minimum of 1 avoids a null image, on which
    // nothing can be painted.
    const QSize px(std::max(1, int(std::ceil(width() * dpr))),
                   std::max(1, int(std::ceil(height() * dpr))));
    if (FDrawBitmap.size() != px)
        FDrawBitmap = QImage(px, QImage::Format_RGB32);
    // A new image starts with ratio 1. Setting it before the painter opens lets Paint work in
    // widget coordinates.
    FDrawBitmap.setDevicePixelRatio(dpr);
    {
        QPainter bp(&FDrawBitmap);
        Paint(bp);
    }
    QPainter p(this);
    p.drawImage(0, 0, FDrawBitmap);
}

// Layers go from back to front: page, margins, surrounding strips, marks, sliders. The strips cut
// off what the margins painted too far, so they must follow them.
void TEasyRuler::Paint(QPainter& P) {
    const QPalette& pal = palette();
    const bool horz = FOrientation == roHorizontal;
    const int w = width(), h = height();
    const int len = horz ? w : h;   // along the ruler
    const int thick = horz ? h : w; // across it
    // A band [From, To) along the ruler over the rows or columns [A, B) across it.
    auto band = [&](int From, int To, int A, int B) {
        return horz ? QRect(From, A, To - From, B - A) : QRect(A, From, B - A, To - From);
    };
    P.fillRect(rect(), SysColor(EasyColorWindow, pal));
    for (int i = 0; i < FIndentations.Count(); ++i) {
        const TEasyRulerIndentation& item = *FIndentations.Items(i);
        const int e = IndentationPos(item);
        if (item.IndentOrientation() == ioLeft) {
            P.fillRect(band(FPageStart, e, 0, thick), SysColor(EasyColorBtnShadow, pal));
            // The grip is the last two pixels of the margin, on the side facing the text.
            P.fillRect(band(e - 2, e, 0, thick), SysColor(EasyColorBtnFace, pal));
        } else {
            P.fillRect(band(e, FPageEnd, 0, thick), SysColor(EasyColorBtnShadow, pal));
            P.fillRect(band(e, e + 2, 0, thick), SysColor(EasyColorBtnFace, pal));
        }
    }
    // The strips outside the page.
    const QColor face = SysColor(EasyColorBtnFace, pal);
    P.fillRect(band(0, len, 0, 5), face);
    // With a thickness of 25 the strips of 5 and 7 leave the rows 5 to 17 for the page and its
    // marks.
    P.fillRect(band(0, len, thick - 7, thick), face);
    P.fillRect(band(0, FPageStart, 0, thick), face);
    // A page that reaches past the ruler's end gives an empty band here.
    P.fillRect(band(FPageEnd, std::max(len, FPageEnd), 0, thick), face);
    PaintMarks(P);
    if (horz)
        for (int i = 0; i < FSliders.Count(); ++i) {
            const TEasyRulerSlider& s = *FSliders.Items(i);
            s.PaintToCanvas(P, SliderRect(s), s.Orientation(), pal);
        }
}

void TEasyRuler::PaintMarks(QPainter& P) {
    const bool horz = FOrientation == roHorizontal;
    // The painter works on an image and does not take over the widget's font, while the widths
    // below are measured with it.
    P.setFont(font());
    P.setPen(SysColor(EasyColorWindowText, palette()));
    const QFontMetrics fm(font());
    auto mark = [&](int Pos, int I) {
        const QString s = MarkText(I);
        if (s.isEmpty())
            return;
        const int tw = fm.horizontalAdvance(s);
        if (horz) {
            // The y given to drawText is the baseline, so adding the ascent puts the top of the
            // text at 6.
            P.drawText(QPoint(Pos - tw / 2, 6 + fm.ascent()), s);
            return;
        }
        // Read from the bottom up, centred on the tick.
        P.save();
        // The rotated text runs upwards from here: with a width of 10 and a tick at 100 it goes
        // from 105 to 95. The transform is restored afterwards, or the next mark would be turned
        // again.
        P.translate(6, Pos + tw / 2);
        P.rotate(-90);
        P.drawText(QPoint(0, fm.ascent()), s);
        P.restore();
    };
    const int origin = LeftOrigin();
    // Starts at 1, so the origin itself gets no mark. An offset that rounds to 0 ends the loop.
    for (int i = 1;; ++i) {
        const int off = MarkOffset(i);
        if (off <= 0 || origin + off > FPageEnd)
            break;
        mark(origin + off, i);
    }
    // Mirrors the marks into the left margin, where the numbers grow again away from the origin.
    for (int i = 1;; ++i) {
        const int off = MarkOffset(i);
        if (off <= 0 || origin - off < FPageStart)
            break;
        mark(origin - off, i);
    }
}

void TEasyRuler::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        FontChanged();
}

void TEasyRuler::FontChanged() {
    update();
}

// ---- dragging -------------------------------------------------------------------------------

void TEasyRuler::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    DrawMoveLine(-1);
    const QPoint pt = Event->position().toPoint();
    // Sliders are tested before the margins, so a marker lying over a grip wins. FPrevIndent keeps
    // the indent from before the drag.
    if (FOrientation == roHorizontal)
        for (int i = 0; i < FSliders.Count(); ++i) {
            TEasyRulerSlider& s = *FSliders.Items(i);
            if (SliderRect(s).contains(pt)) {
                s.FDragging = true;
                s.FPrevIndent = s.FIndent;
                setCursor(Qt::ArrowCursor);
                update();
                return;
            }
        }
    const int pos = Along(pt);
    for (int i = 0; i < FIndentations.Count(); ++i) {
        TEasyRulerIndentation& item = *FIndentations.Items(i);
        if (OnGrip(item, pos)) {
            item.FDragging = true;
            item.FPrevIndent = item.FIndent;
            return;
        }
    }
}

void TEasyRuler::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pt = Event->position().toPoint();
    const int pos = Along(pt);
    // No left button means no drag: this part just picks the cursor for the grip below the mouse.
    if (!(Event->buttons() & Qt::LeftButton)) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (!FOptions.Contains(roFixedIndents))
            for (int i = 0; i < FIndentations.Count(); ++i) {
                const TEasyRulerIndentation& item = *FIndentations.Items(i);
                if (!item.Dragging() && OnGrip(item, pos)) {
                    shape = FOrientation == roHorizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
                    break;
                }
            }
        setCursor(shape);
        return;
    }
    for (int i = 0; i < FSliders.Count(); ++i) {
        TEasyRulerSlider& s = *FSliders.Items(i);
        if (s.Dragging()) {
            MoveSlider(s, pt.x());
            // The line is drawn from the slider's new position, not from the mouse, so it shows
            // the limited and snapped place.
            if (FOptions.Contains(roDrawMoveLine))
                DrawMoveLine(SliderPos(s));
            update();
            return;
        }
    }
    // Checked after the sliders, which can still be dragged when the margins are fixed.
    if (FOptions.Contains(roFixedIndents))
        return;
    for (int i = 0; i < FIndentations.Count(); ++i) {
        TEasyRulerIndentation& item = *FIndentations.Items(i);
        if (item.Dragging()) {
            MoveIndentation(item, pos);
            if (FOptions.Contains(roDrawMoveLine))
                DrawMoveLine(IndentationPos(item));
            update();
            return;
        }
    }
}

void TEasyRuler::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    DrawMoveLine(-1);
    // The items are gathered first, because clearing the flags would lose track of which ones to
    // report.
    std::vector<TEasyRulerItem*> dragged;
    for (int i = 0; i < FSliders.Count(); ++i)
        if (FSliders.Items(i)->Dragging())
            dragged.push_back(FSliders.Items(i));
    for (int i = 0; i < FIndentations.Count(); ++i)
        if (FIndentations.Items(i)->Dragging())
            dragged.push_back(FIndentations.Items(i));
    // Every drag is over before the handlers hear of it: they may move the page again.
    for (TEasyRulerItem* item : dragged)
        item->FDragging = false;
    for (TEasyRulerItem* item : dragged)
        Change(item);
    update();
}

void TEasyRuler::Change(TEasyRulerItem* Item) {
    if (OnChange)
        OnChange(this, Item);
}

// X is in ruler coordinates. It is limited by the neighbours, then snapped and stored as an
// indent, and finally the sliders tied to this one are moved along.
void TEasyRuler::MoveSlider(TEasyRulerSlider& Slider, int X) {
    int index = 0;
    while (index < FSliders.Count() && FSliders.Items(index) != &Slider)
        ++index;
    // Left markers keep 40 pixels clear of the right markers after them, right markers (and
    // table columns) of the left markers before them.
    for (int j = 0; j < FSliders.Count(); ++j) {
        const TEasyRulerSlider& o = *FSliders.Items(j);
        // With a right marker at 300 a left one gets no further than 260 before snapping.
        if (Slider.IndentOrientation() == ioLeft && j > index && o.IndentOrientation() == ioRight)
            X = std::min(X, SliderPos(o) - 40);
        if ((Slider.IndentOrientation() == ioRight || Slider.SliderType() == rtTable) &&
            j < index && o.IndentOrientation() == ioLeft)
            X = std::max(X, SliderPos(o) + 40);
    }
    // The snapped distance runs from the left origin for right markers too, so both kinds use the
    // same ticks.
    const int d = Snap(X - LeftOrigin());
    const int old = Slider.Indent();
    if (Slider.IndentOrientation() == ioLeft)
        Slider.SetIndent(d);
    else
        Slider.SetIndent(RightOrigin() - LeftOrigin() - d);
    // Taken from the stored indent, not from d, so the followers move by just as much as the
    // slider did.
    const int delta = Slider.Indent() - old;
    for (int j = 0; j < FSliders.Count(); ++j) {
        TEasyRulerSlider& o = *FSliders.Items(j);
        if (&o == &Slider)
            continue;
        switch (Slider.SliderType()) {
        case rtLeft: // the box under the left marker goes with it
            if (o.SliderType() == rtBottom)
                o.SetIndent(Slider.Indent());
            break;
        case rtBottom: // the box moves the left marker and the first line with it
            if (o.SliderType() == rtLeft)
                o.SetIndent(Slider.Indent());
            else if (o.SliderType() == rtFirst)
                o.SetIndent(o.Indent() + delta);
            break;
        case rtTable: // the columns to the right keep their widths
            if (o.SliderType() == rtTable && j > index)
                o.SetIndent(o.Indent() + delta);
            break;
        default:
            break;
        }
    }
}

// Looks for the opposite margin right beside Item in the list, before a right one and after a left
// one. A missing neighbour counts as indent 0.
void TEasyRuler::MoveIndentation(TEasyRulerIndentation& Item, int Pos) {
    int index = 0;
    while (index < FIndentations.Count() && FIndentations.Items(index) != &Item)
        ++index;
    // The two margins keep 40 pixels of page between them.
    int v;
    if (Item.IndentOrientation() == ioRight) {
        const int other = index > 0 ? FIndentations.Items(index - 1)->Indent() : 0;
        // On a page from 0 to 400 with a left margin of 30, the right indent stops at 330, which
        // is position 70.
        v = std::min(FPageEnd - Pos, FPageEnd - other - FPageStart - 40);
    } else {
        const int other =
            index + 1 < FIndentations.Count() ? FIndentations.Items(index + 1)->Indent() : 0;
        // Here the position is limited before it becomes an indent: with page 0 to 400 and a right
        // margin of 50 it stops at 310.
        v = std::min(Pos, FPageEnd - other - 40) - FPageStart;
    }
    // The lower limit of 2 equals the width of the painted grip and applies before snapping.
    // Snapping counts from the margin's own page edge.
    Item.SetIndent(Snap(std::max(v, 2)));
}

// Pos is in ruler coordinates; a negative one hides the line and sets FDrawX to -1. The line is
// created at the first use and then kept.
void TEasyRuler::DrawMoveLine(int Pos) {
    QWidget* parent = parentWidget();
    if (Pos < 0 || !parent) {
        FDrawX = -1;
        if (FMoveLine)
            FMoveLine->hide();
        return;
    }
    const bool horz = FOrientation == roHorizontal;
    if (!FMoveLine)
        FMoveLine = new TEasyRulerMoveLine(parent, horz);
    // The line is a child of the parent so that it can reach beyond the ruler, which is why its
    // position has to be mapped: in a ruler starting at x = 20, Pos 100 becomes 120.
    const QPoint at = mapToParent(horz ? QPoint(Pos, 0) : QPoint(0, Pos));
    FDrawX = horz ? at.x() : at.y();
    if (horz)
        FMoveLine->setGeometry(FDrawX, 0, 1, parent->height());
    else
        FMoveLine->setGeometry(0, FDrawX, parent->width(), 1);
    // Raised each time, since siblings created or raised in the meantime would cover it.
    FMoveLine->raise();
    FMoveLine->show();
}
