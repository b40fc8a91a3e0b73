/*
 * Draws the small pictures of the navigation trees at run time and packs them into image lists for
 * several screen scales. A table of glyphs (shape, colour, sign) is chosen by kind, each glyph is
 * painted once per pixel size, and the resulting sets are attached to one DPI-aware list. A
 * glyph's position in its table is the image number that tree entries use, so the order of the
 * tables is a contract with the code that fills the trees.
 */
#include "navigation/navigationimages.h"

#include "platform/qmdpiimagelist.h"

#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace {

enum TShape { shNone, shFolder, shRound, shSquare, shDiamond, shBadge };

// Sign is UTF-8 text. The folder and the empty shape ignore it.
struct TGlyph {
    TShape Shape;
    unsigned Color; // 0xRRGGBB
    const char* Sign;
};

// Coordinates are fractions of Size, so one description serves every set. The empty shape returns
// a fully transparent picture, which still takes up its number in the list.
QPixmap Draw(const TGlyph& G, int Size) {
    QPixmap pix(Size, Size);
    pix.fill(Qt::transparent);
    if (G.Shape == shNone)
        return pix;
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The tables leave out alpha; setting the top byte makes the colour opaque.
    const QColor color{QRgb(0xFF000000 | G.Color)};
    const qreal s = Size;
    if (G.Shape == shFolder) {
        QPainterPath path;
        path.moveTo(s * 0.06, s * 0.25);
        path.lineTo(s * 0.40, s * 0.25);
        path.lineTo(s * 0.50, s * 0.36);
        path.lineTo(s * 0.94, s * 0.36);
        path.lineTo(s * 0.94, s * 0.84);
        path.lineTo(s * 0.06, s * 0.84);
        path.closeSubpath();
        // The outline grows with the picture: 1 pixel wide at size 16, 2 at size 32.
        p.setPen(QPen(color.darker(140), s / 16.0));
        p.setBrush(color);
        p.drawPath(path);
        return pix;
    }
    // Meant to lie over another picture of the same size: at 16 pixels it covers only the square
    // from 8 to 16 both ways, and the rest stays transparent.
    if (G.Shape == shBadge) {
        // An overlay: a small badge in the lower right corner.
        const QRectF r(s * 0.5, s * 0.5, s * 0.5, s * 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r);
        QFont f = p.font();
        f.setPixelSize(std::max(5, int(s * 0.4)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(G.Sign));
        return pix;
    }
    const QRectF r(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    p.setPen(QPen(color.darker(150), std::max(1.0, s / 16.0)));
    p.setBrush(color);
    switch (G.Shape) {
    case shRound:
        p.drawEllipse(r);
        break;
    case shDiamond: {
        QPolygonF d;
        d << QPointF(s / 2, r.top()) << QPointF(r.right(), s / 2) << QPointF(s / 2, r.bottom())
          << QPointF(r.left(), s / 2);
        p.drawPolygon(d);
        break;
    }
    // Squares end up here; the folder, the badge and the empty shape have already returned.
    default:
        p.drawRoundedRect(r, s * 0.18, s * 0.18);
        break;
    }
    const QString sign = QString::fromUtf8(G.Sign);
    QFont f = p.font();
    // Longer signs get a smaller font to fit the shape: at size 16, one character is 10 pixels
    // high and "img" is 7. The floor of 6 keeps very small sizes from losing the sign.
    f.setPixelSize(std::max(6, int(s * (sign.size() > 1 ? 0.45 : 0.66))));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, sign);
    return pix;
}

// Adding or removing an entry in the middle shifts the numbers of all that follow, so such a
// change must go together with the numbers listed at TNavigationImages and used by the trees.
std::vector<TGlyph> GlyphsOf(TNavigationImages Kind) {
    const TGlyph folder{shFolder, 0xE8B84A, ""};
    // Holds number 1 in the explorer tables, so that the entries after it start at 2.
    const TGlyph none{shNone, 0, ""};
    switch (Kind) {
    case niExplorerCSS:
        // 2 an element selector or a defined variable, 3 a class or a variable only used.
        return {folder,
                none,
                {shSquare, 0x4E9A06, "\u2039\u203a"},
                {shRound, 0x3465A4, "."},
                {shDiamond, 0xCE5C00, "#"}};
    case niExplorerPHP:
        // Counting from 0, the badge is number 9, and the two darker red glyphs after it, 10 and
        // 11, repeat the signs of 5 and 7.
        return {folder,
                none,
                {shSquare, 0x75507B, "I"},
                {shSquare, 0x5C3566, "R"},
                {shSquare, 0xCE5C00, "C"},
                {shRound, 0x3465A4, "f"},
                {shRound, 0x4E9A06, "$"},
                {shDiamond, 0x06989A, "p"},
                {shSquare, 0x8F5902, "K"},
                {shBadge, 0xCC0000, "s"},
                {shRound, 0xA40000, "f"},
                {shDiamond, 0xA40000, "p"}};
    case niExplorerJS:
        return {folder,
                none,
                {shSquare, 0x75507B, "\u2197"},
                {shRound, 0x3465A4, "f"},
                {shSquare, 0xCE5C00, "C"},
                {shRound, 0x4E9A06, "v"},
                {shDiamond, 0x06989A, "p"}};
    case niExplorerHTML:
        return {folder,
                none,
                {shSquare, 0x4E9A06, "img"},
                {shSquare, 0x3465A4, "a"},
                {shSquare, 0x06989A, "css"},
                {shSquare, 0xC4A000, "js"},
                {shDiamond, 0xCE5C00, "#"},
                {shRound, 0x3465A4, "."},
                {shSquare, 0x75507B, "F"},
                {shRound, 0x555753, "i"},
                {shRound, 0x555753, "\u25be"},
                {shRound, 0x555753, "T"},
                {shRound, 0x555753, "\u25c9"},
                {shRound, 0x555753, "\u2713"},
                {shRound, 0x888A85, "h"},
                {shRound, 0x555753, "B"},
                {shRound, 0x555753, "I"}};
    case niBrowserObjects:
        return {folder,
                {shSquare, 0xCE5C00, "O"},
                {shSquare, 0x3465A4, "T"},
                {shSquare, 0x75507B, "I"},
                {shSquare, 0x4E9A06, "<>"},
                {shSquare, 0x06989A, "</"}};
    case niBrowserMembers:
        // Shared by attributes (1 event, 3 other, 4 boolean), script members (1 property,
        // 2 method, 3 event) and library members (4 constant): signs that suit every reading.
        return {folder,
                {shDiamond, 0x06989A, "\u2022"},
                {shRound, 0x3465A4, "()"},
                {shSquare, 0x4E9A06, "="},
                {shSquare, 0x8F5902, "#"}};
    }
    // A value outside the enumeration gives an empty table, and so sets without pictures.
    return {};
}

// Adds the pictures in table order, which carries the numbering over unchanged into every size.
TCustomImageList* MakeSet(const std::vector<TGlyph>& Glyphs, int Size, QObject* Owner) {
    auto* list = new TCustomImageList(Owner);
    list->SetSize(Size, Size);
    for (const TGlyph& g : Glyphs)
        list->Add(Draw(g, Size));
    return list;
}

} // namespace

TQmDpiImageList* MakeNavigationImages(TNavigationImages Kind, QObject* Owner) {
    const std::vector<TGlyph> glyphs = GlyphsOf(Kind);
    auto* list = new TQmDpiImageList(nullptr);
    list->setParent(Owner);
    list->SetImages100(MakeSet(glyphs, 16, list));
    list->SetImages150(MakeSet(glyphs, 24, list));
    list->SetImages200(MakeSet(glyphs, 32, list));
    // The 300 slot shares the 32 pixel set with the 200 slot instead of having a larger one drawn,
    // so a change to that set shows at both scales.
    list->SetImages300(list->Images200());
    return list;
}
