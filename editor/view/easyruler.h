#pragma once
// The ruler strip of an editor: along the top (horizontal) or the left edge (vertical) it shows
// the page, its margins as shaded indentations and tick marks with unit labels, and on the
// horizontal ruler the sliders of the first-line, left, right and bottom indents and of table
// columns. Margins and sliders are dragged with the mouse; OnChange reports a finished drag.
#include "editor/view/easyeditsettings.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TEasyRuler;

enum TEasyRulerOrientation { roHorizontal, roVertical };
// ioLeft is measured from the start of the page (or the left margin), ioRight back from its end.
enum TEasyIndentOrientation { ioLeft, ioRight };
// The direction a slider's marker points to.
enum TEasySliderOrientation { toUp, toDown };
enum TEasyRulerSliderType { rtFirst, rtLeft, rtRight, rtBottom, rtTable };
enum TEasyRulerOption { roDiscrete, roShowSliders, roFixedIndents, roDrawMoveLine };
using TEasyRulerOptions = TEasySet<TEasyRulerOption>;

// What the mouse drags on a ruler: a page margin or a slider. The indent is in pixels and never
// below 0.
class TEasyRulerItem {
public:
    virtual ~TEasyRulerItem() = default;
    int Indent() const { return FIndent; }
    void SetIndent(int Value) { FIndent = std::max(Value, 0); }
    // The indent when the drag began.
    int PrevIndent() const { return FPrevIndent; }
    TEasyIndentOrientation IndentOrientation() const { return FIndentOrientation; }
    void SetIndentOrientation(TEasyIndentOrientation Value) { FIndentOrientation = Value; }
    bool Dragging() const { return FDragging; }

protected:
    friend class TEasyRuler;
    int FIndent = 0;
    int FPrevIndent = 0;
    TEasyIndentOrientation FIndentOrientation = ioLeft;
    bool FDragging = false;
};

// A page margin: the shaded band from the page's edge to Indent pixels into it.
class TEasyRulerIndentation : public TEasyRulerItem {
public:
    explicit TEasyRulerIndentation(TEasyIndentOrientation AOrientation = ioLeft) {
        FIndent = 36;
        FIndentOrientation = AOrientation;
    }
};

// A marker on the horizontal ruler at an indent from the left margin (ioLeft) or back from the
// right one (ioRight).
class TEasyRulerSlider : public TEasyRulerItem {
public:
    TEasyRulerSlider(TEasyRulerSliderType AType, TEasySliderOrientation AOrientation)
        : FSliderType(AType), FOrientation(AOrientation) {}
    TEasyRulerSliderType SliderType() const { return FSliderType; }
    TEasySliderOrientation Orientation() const { return FOrientation; }
    // y of the marker's top.
    int Top() const { return FTop; }
    void SetTop(int Value) { FTop = Value; }
    virtual int MarkerHeight() const { return 8; }
    virtual int MarkerWidth() const { return 10; }
    // Draws the marker into R (the marker's box).
    virtual void PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation AOrientation,
                               const QPalette& Pal) const = 0;

private:
    TEasyRulerSliderType FSliderType;
    TEasySliderOrientation FOrientation;
    int FTop = 0;
};

// The first-line marker: a pentagon pointing down.
class TFirstRulerSlider : public TEasyRulerSlider {
public:
    using TEasyRulerSlider::TEasyRulerSlider;
    void PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation AOrientation,
                       const QPalette& Pal) const override;
};
// The left and right markers: a pentagon pointing up.
class TLeftRulerSlider : public TEasyRulerSlider {
public:
    using TEasyRulerSlider::TEasyRulerSlider;
    void PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation AOrientation,
                       const QPalette& Pal) const override;
};
class TRightRulerSlider : public TLeftRulerSlider {
public:
    using TLeftRulerSlider::TLeftRulerSlider;
};
// The bottom marker under the left one: a small box.
class TBottomRulerSlider : public TEasyRulerSlider {
public:
    using TEasyRulerSlider::TEasyRulerSlider;
    void PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation AOrientation,
                       const QPalette& Pal) const override;
};
// A table column edge: a grid of dots between two strips.
class TTableRulerSlider : public TEasyRulerSlider {
public:
    using TEasyRulerSlider::TEasyRulerSlider;
    int MarkerHeight() const override { return 14; }
    int MarkerWidth() const override { return 16; }
    void PaintToCanvas(QPainter& P, const QRect& R, TEasySliderOrientation AOrientation,
                       const QPalette& Pal) const override;
};

// The sliders of a ruler, left to right as they were added.
class TEasyRulerSliders {
public:
    int Count() const { return int(FItems.size()); }
    TEasyRulerSlider* Items(int Index) const { return FItems[size_t(Index)].get(); }
    // A slider of the class of AType, placed for the ruler's height.
    TEasyRulerSlider* AddSlider(TEasyRulerSliderType AType, TEasySliderOrientation AOrientation,
                                const TEasyRuler* ARuler);
    void Clear() { FItems.clear(); }
    void Assign(const TEasyRulerSliders& Source);

private:
    std::vector<std::unique_ptr<TEasyRulerSlider>> FItems;
};

// The page margins of a ruler: the first measured from the page's start, the second back
// from its end.
class TEasyRulerIndentations {
public:
    int Count() const { return int(FItems.size()); }
    TEasyRulerIndentation* Items(int Index) const { return FItems[size_t(Index)].get(); }
    TEasyRulerIndentation* Add(TEasyIndentOrientation AOrientation);
    void Clear() { FItems.clear(); }
    void Assign(const TEasyRulerIndentations& Source);

private:
    std::vector<std::unique_ptr<TEasyRulerIndentation>> FItems;
};

// The ruler control. Positions along it are client pixels (x, or y on a vertical ruler); the
// page runs from PageStart to PageEnd, the sliders measure from the margins' inner edges.
class TEasyRuler : public QWidget {
    Q_OBJECT
public:
    // ScreenDpi 0: the widget's own.
    explicit TEasyRuler(QWidget* AParent = nullptr, int ScreenDpi = 0);
    ~TEasyRuler() override;

    TEasyRulerOrientation Orientation() const { return FOrientation; }
    // Horizontal: 400 x 25 with the sliders; vertical: 25 x 400 without.
    void SetOrientation(TEasyRulerOrientation Value);
    TEasyRulerSliders& Sliders() { return FSliders; }
    void SetSliders(const TEasyRulerSliders& Value);
    TEasyRulerIndentations& Indentations() { return FIndentations; }
    void SetIndentations(const TEasyRulerIndentations& Value);
    int PageStart() const { return FPageStart; }
    void SetPageStart(int Value);
    int PageEnd() const { return FPageEnd; }
    void SetPageEnd(int Value);
    TEasyRulerOptions Options() const { return FOptions; }
    void SetOptions(TEasyRulerOptions Value);
    TEasyRulerUnits Units() const { return FUnits; }
    void SetUnits(TEasyRulerUnits Value);
    int PixelsPerMark() const { return FPixelsPerMark; }
    void SetPixelsPerMark(int Value);
    // The indents of the first (left) and second (right) indentation; 0 when it is missing.
    int LeftPageIndent() const;
    void SetLeftPageIndent(int Value);
    int RightPageIndent() const;
    void SetRightPageIndent(int Value);
    int ScreenDpi() const { return FDpi; }
    // The ruler follows its parent's edge: a horizontal one spans the top, a vertical one the
    // left side below any horizontal ruler of the same parent.
    void SetAutoAlign(bool Value);

    // Raised when a drag ends, with the slider or indentation dragged.
    std::function<void(TEasyRuler* Sender, TEasyRulerItem* Item)> OnChange;

    // ---- geometry along the ruler (client pixels: x, or y on a vertical ruler) ----
    // The edge of an indentation, and its grip: 4 pixels either side of the edge.
    int IndentationPos(const TEasyRulerIndentation& Item) const;
    // The centre of a slider's marker, and the marker's box.
    int SliderPos(const TEasyRulerSlider& Item) const;
    QRect SliderRect(const TEasyRulerSlider& Item) const;
    // A distance in pixels moved to the nearest tick (roDiscrete only).
    int Snap(int Pixels) const;
    // The pixel distance of tick I from the origin, and its label ("" for none).
    int MarkOffset(int I) const;
    QString MarkText(int I) const;
    // The guide line shown while dragging (-1: none), in the parent's coordinates.
    int MoveLinePos() const { return FDrawX; }

protected:
    virtual void FontChanged();
    virtual void Change(TEasyRulerItem* Item);
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Paint(QPainter& P);
    void PaintMarks(QPainter& P);
    void RebuildSliders();
    void MoveSlider(TEasyRulerSlider& Slider, int X);
    void MoveIndentation(TEasyRulerIndentation& Item, int Pos);
    void DrawMoveLine(int Pos);
    int Along(const QPoint& P) const { return FOrientation == roHorizontal ? P.x() : P.y(); }
    int LeftOrigin() const { return FPageStart + LeftPageIndent(); }
    int RightOrigin() const { return FPageEnd - RightPageIndent(); }
    bool OnGrip(const TEasyRulerIndentation& Item, int Pos) const;
    void Align();

    TEasyRulerOrientation FOrientation = roHorizontal;
    TEasyRulerSliders FSliders;
    TEasyRulerIndentations FIndentations;
    int FPageStart = 0;
    int FPageEnd = 400;
    TEasyRulerOptions FOptions{roDiscrete, roShowSliders, roDrawMoveLine};
    QImage FDrawBitmap;
    int FDrawX = -1;
    TEasyRulerUnits FUnits = erMilimeters;
    int FPixelsPerMark = 8;
    int FDpi = 96;
    bool FAutoAlign = false;
    QPointer<QWidget> FMoveLine; // the guide line over the parent while dragging
};
