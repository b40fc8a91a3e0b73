/*
 * Lays a document out on paper pages for the editor control: paper sizes, margins, header and
 * footer bands, and which display rows fall on which page. Layout is lazy and runs front to back:
 * FChangedPageIndex counts the pages laid out so far, and LayOutNext lays out one more whenever a
 * query reaches past them. Changes to the text, a page or the editor's settings pull that index
 * back through InvalidateFrom, so later pages are measured again on demand. The first page is the
 * default page: new pages copy it, and a change to one of its settings carries over to pages that
 * still hold its old value. BeginUpdate and EndUpdate, on a page or on the collection, gather
 * notices to the editor into one.
 */
#include "editor/view/easypages.h"

#include "editor/model/easyparserstyles.h"
#include "editor/view/easyeditor.h"

#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QTime>

#include <pwd.h>
#include <unistd.h>

#include <cmath>

// ---- paper and macros -------------------------------------------------------------------------

QSize EasyPaperSize(TEasyPageSize Size) {
    // Width and height in millimetres, portrait, indexed by the enum value, so the order of the
    // rows must follow the enum, with psOther last.
    static const QSize sizes[] = {
        {216, 279}, {216, 357}, {184, 267}, {297, 420}, {210, 297}, {148, 210},
        {105, 241}, {110, 220}, {162, 229}, {98, 191},  {210, 297},
    };
    const int i = int(Size);
    // The range check covers integers cast to the enum; anything outside it gets the psOther
    // entry.
    return i >= 0 && i <= int(psOther) ? sizes[i] : sizes[psOther];
}

// An inch is 25.4 mm, so the result is Millimetres * ScreenDpi / 25.4, computed as a division by
// 254 after scaling by 10. At 96 dpi, 210 mm gives 201600 / 254 = 793.7, hence 794 pixels.
int EasyMillimetresToPixels(int Millimetres, int ScreenDpi) {
    // Rounded half away from zero, as an integer multiply-divide does it.
    const qint64 n = qint64(Millimetres) * 10 * ScreenDpi;
    // Doubling both sides and adding the divisor rounds to nearest without a fraction; working on
    // the absolute value makes negative lengths round symmetrically.
    const qint64 q = (std::llabs(n) * 2 + 254) / (2 * 254);
    return int(n < 0 ? -q : q);
}

// One pass over S that copies the text between known macros and puts in their values. Values go
// straight to the result and are not scanned again, so a user name containing "[page]" stays as it
// is. Unknown names keep their brackets.
QString EasyExpandPageMacros(const QString& S, const TEasyPageMacroValues& Values) {
    auto isName = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    };
    QString result;
    int done = 0; // S[0, done) is in result
    int i = 0;
    while (i < S.size()) {
        if (S[i] != u'[') {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < S.size() && isName(S[j]))
            ++j;
        // No name, no closing bracket, or another character in between: only this bracket is
        // passed over, so in "[[page]" the second one still starts a macro.
        if (j == i + 1 || j >= S.size() || S[j] != u']') {
            ++i;
            continue;
        }
        const QStringView name = QStringView(S).mid(i + 1, j - i - 1);
        QString value;
        bool known = true;
        if (name.compare(u"page", Qt::CaseInsensitive) == 0)
            value = QString::number(Values.Page);
        else if (name.compare(u"pages", Qt::CaseInsensitive) == 0)
            value = QString::number(Values.Pages);
        else if (name.compare(u"date", Qt::CaseInsensitive) == 0)
            value = Values.Date;
        else if (name.compare(u"time", Qt::CaseInsensitive) == 0)
            value = Values.Time;
        else if (name.compare(u"username", Qt::CaseInsensitive) == 0)
            value = Values.UserName;
        else
            known = false;
        // For an unknown name done stays behind, and the text is copied along with the next
        // stretch.
        if (known) {
            result += QStringView(S).mid(done, i - done);
            result += value;
            done = j + 1;
        }
        i = j + 1;
    }
    // A replacement always leaves done above 0, so 0 means nothing was replaced and S can be
    // returned unchanged.
    if (done == 0)
        return S;
    result += QStringView(S).mid(done);
    return result;
}

// Shares a band of W pixels among three texts of the given natural widths. The centre text is
// placed first and the sides get what it leaves; without it, each side text gives way to the
// other. With W = 600 and widths 100, 200 and 50, the side room is (600 - 200) / 2 - 8 = 192, so
// nothing is shortened and the texts start at 2, 200 and 548.
TEasyBandLayout EasyLayOutBand(int W, int LeftWidth, int CenterWidth, int RightWidth) {
    const int wl = std::max(LeftWidth, 0), wc = std::max(CenterWidth, 0),
              wr = std::max(RightWidth, 0);
    // Alone, a side text runs from 2 pixels inside one edge to 2 pixels inside the other.
    int roomL = W - 4, roomC = W, roomR = W - 4;
    if (wc > 0) {
        // The centre stays centred, so the wider side text is reserved on both sides. The cap of W
        // / 3 each leaves the centre at least a third of the band however long the sides are.
        if (wl > 0 || wr > 0)
            roomC = W - 2 * std::min(std::max(wl, wr) + 8, W / 3);
        const int c = std::min(wc, roomC);
        roomL = roomR = (W - c) / 2 - 8;
    } else {
        // A side text can claim at most half the band from the other. Two texts of 500 pixels in
        // 600 get 600 - 300 - 8 = 292 each.
        if (wr > 0)
            roomL = W - std::min(wr, W / 2) - 8;
        if (wl > 0)
            roomR = W - std::min(wl, W / 2) - 8;
    }
    // The rooms can be negative in a narrow band; they are raised to 0 before clamping because
    // std::clamp needs its upper bound to be no less than its lower one.
    TEasyBandLayout b;
    b.Left.Width = std::clamp(wl, 0, std::max(roomL, 0));
    b.Left.X = 2;
    b.Center.Width = std::clamp(wc, 0, std::max(roomC, 0));
    b.Center.X = (W - b.Center.Width) / 2;
    b.Right.Width = std::clamp(wr, 0, std::max(roomR, 0));
    b.Right.X = W - 2 - b.Right.Width;
    return b;
}

// The login name from the password database, else from the environment, cut to 260 characters;
// empty when neither has one. The strings in pw point into buffer, so the name is copied into a
// QString while buffer is alive.
QString EasyUserName() {
    QString name;
    // sysconf returns -1 when the system states no limit; 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        name = QString::fromLocal8Bit(found->pw_name);
    // A user the password database does not know (a container, a bare uid) may still have
    // a login name in the environment.
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    return name.left(260);
}

// ---- header and footer ------------------------------------------------------------------------

TEasyHeader::TEasyHeader(TEasyPage* AOwner) : FOwner(AOwner), FFontColor(EasyColorBtnShadow) {
    FFont.setPointSize(8);
}

// Goes through Set field by field, so assigning to the default page's band also reaches the pages
// that follow it. CopyFrom in TEasyPage is the silent counterpart.
void TEasyHeader::Assign(const TEasyHeader& Source) {
    if (&Source == this)
        return;
    Set(&TEasyHeader::FLeftText, Source.FLeftText);
    Set(&TEasyHeader::FRightText, Source.FRightText);
    Set(&TEasyHeader::FCenterText, Source.FCenterText);
    Set(&TEasyHeader::FFont, Source.FFont);
    Set(&TEasyHeader::FFontColor, Source.FFontColor);
}

// Stores a changed value and asks for a repaint. On the default page it first hands the value to
// the same band of each other page whose field still equals the old value; a page with a text of
// its own keeps it.
template <typename T> void TEasyHeader::Set(T TEasyHeader::*Field, const T& Value) {
    if (this->*Field == Value)
        return;
    if (FOwner && FOwner->IsDefault()) {
        // The owner has two bands of the same type; the address tells which one this is, so that a
        // header change never lands in footers.
        const bool header = this == &FOwner->FHeader;
        TEasyPages* pages = FOwner->Owner();
        for (int i = 1; i < pages->Count(); ++i) {
            TEasyHeader& h = header ? pages->Items(i)->FHeader : pages->Items(i)->FFooter;
            if (h.*Field == this->*Field)
                h.*Field = Value;
        }
    }
    // Stored after the loop, which compares the other pages with the old value.
    this->*Field = Value;
    Changed();
}

void TEasyHeader::SetLeftText(const QString& Value) {
    Set(&TEasyHeader::FLeftText, Value);
}

void TEasyHeader::SetCenterText(const QString& Value) {
    Set(&TEasyHeader::FCenterText, Value);
}

void TEasyHeader::SetRightText(const QString& Value) {
    Set(&TEasyHeader::FRightText, Value);
}

void TEasyHeader::SetFont(const QFont& Value) {
    Set(&TEasyHeader::FFont, Value);
}

void TEasyHeader::SetFontColor(TEasyColor Value) {
    Set(&TEasyHeader::FFontColor, Value);
}

// Only a repaint: the band texts take no part in the layout, so no page is measured again.
void TEasyHeader::Changed() {
    if (FOwner)
        FOwner->Invalidate();
}

// ---- one page -----------------------------------------------------------------------------------

TEasyPage::TEasyPage(TEasyPages* AOwner) : FOwner(AOwner), FHeader(this), FFooter(this) {
    FFooter.FCenterText = QStringLiteral("page [page] of [pages]");
    FHeader.FRightText = QStringLiteral("[date]");
}

TEasyPage::~TEasyPage() = default;

// A linear search, since pages do not store their position. The result is -1 for a page without an
// owner or not in its owner's list.
int TEasyPage::Index() const {
    if (!FOwner)
        return -1;
    for (int i = 0; i < FOwner->Count(); ++i)
        if (FOwner->Items(i) == this)
            return i;
    return -1;
}

// Copies the settings without notices or hand-over to other pages, for pages just being created.
// The layout results and the FPaintHeader and FPaintFooter switches are not copied.
void TEasyPage::CopyFrom(const TEasyPage& Source) {
    FPageWidth = Source.FPageWidth;
    FPageHeight = Source.FPageHeight;
    FPageSize = Source.FPageSize;
    FOrientation = Source.FOrientation;
    FLeftIndent = Source.FLeftIndent;
    FTopIndent = Source.FTopIndent;
    FRightIndent = Source.FRightIndent;
    FBottomIndent = Source.FBottomIndent;
    FLeftGutterWidth = Source.FLeftGutterWidth;
    FTopGutterHeight = Source.FTopGutterHeight;
    FHeader.FLeftText = Source.FHeader.FLeftText;
    FHeader.FCenterText = Source.FHeader.FCenterText;
    FHeader.FRightText = Source.FHeader.FRightText;
    FHeader.FFont = Source.FHeader.FFont;
    FHeader.FFontColor = Source.FHeader.FFontColor;
    FFooter.FLeftText = Source.FFooter.FLeftText;
    FFooter.FCenterText = Source.FFooter.FCenterText;
    FFooter.FRightText = Source.FFooter.FRightText;
    FFooter.FFont = Source.FFooter.FFont;
    FFooter.FFontColor = Source.FFooter.FFontColor;
}

// Copies through the setters, so the usual clamping, hand-over and invalidation apply; the update
// bracket turns up to eight layout notices into one.
void TEasyPage::Assign(const TEasyPage& Source) {
    if (&Source == this)
        return;
    BeginUpdate();
    SetPaper(Source.FPageWidth, Source.FPageHeight, Source.FPageSize);
    SetOrientation(Source.FOrientation);
    SetLeftIndent(Source.FLeftIndent);
    SetTopIndent(Source.FTopIndent);
    SetRightIndent(Source.FRightIndent);
    SetBottomIndent(Source.FBottomIndent);
    SetLeftGutterWidth(Source.FLeftGutterWidth);
    SetTopGutterHeight(Source.FTopGutterHeight);
    FHeader.Assign(Source.FHeader);
    FFooter.Assign(Source.FFooter);
    EndUpdate();
}

bool TEasyPage::IsDefault() const {
    return FOwner && FOwner->Count() > 0 && FOwner->Items(0) == this;
}

// The rule for a single layout setting: if the default page's left indent goes from 20 to 30,
// pages at 20 follow and a page at 50 stays. The other pages are written without notices, because
// Changed on page 0 already invalidates every page after it.
template <typename T> void TEasyPage::Set(T TEasyPage::*Field, T Value) {
    if (this->*Field == Value)
        return;
    if (IsDefault())
        for (int i = 1; i < FOwner->Count(); ++i) {
            TEasyPage* p = FOwner->Items(i);
            if (p->*Field == this->*Field)
                p->*Field = Value;
        }
    this->*Field = Value;
    Changed();
}

// Width, height and size name change as a unit, so that a named size never stands beside the
// dimensions of another one. A page follows the default page only if all three match; a partial
// match counts as its own paper.
void TEasyPage::SetPaper(int Width, int Height, TEasyPageSize Size) {
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    if (Width == FPageWidth && Height == FPageHeight && Size == FPageSize)
        return;
    if (IsDefault())
        for (int i = 1; i < FOwner->Count(); ++i) {
            TEasyPage* p = FOwner->Items(i);
            if (p->FPageWidth == FPageWidth && p->FPageHeight == FPageHeight &&
                p->FPageSize == FPageSize) {
                p->FPageWidth = Width;
                p->FPageHeight = Height;
                p->FPageSize = Size;
            }
        }
    FPageWidth = Width;
    FPageHeight = Height;
    FPageSize = Size;
    Changed();
}

void TEasyPage::BeginUpdate() {
    ++FUpdateCount;
}

// Only the call that closes the outermost bracket reports, and only if something changed. A call
// without a matching BeginUpdate does nothing.
void TEasyPage::EndUpdate() {
    if (FUpdateCount <= 0 || --FUpdateCount > 0)
        return;
    if (FChangedInUpdate) {
        FChangedInUpdate = false;
        Changed();
    }
}

// Marks this page and those after it for a new layout, as their positions build on this one, then
// tells the editor. An open update on the page postpones both steps; an open update on the
// collection postpones only the telling, while the layout is dropped at once.
void TEasyPage::Changed() {
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (!FOwner)
        return;
    // A page not in the list yields -1, which InvalidateFrom raises to 0, dropping the whole
    // layout.
    const int i = Index();
    FOwner->InvalidateFrom(i);
    if (FOwner->FUpdateCount > 0) { // the collection tells the editor once, at its EndUpdate
        FOwner->FChangedPending = std::min(FOwner->FChangedPending, i);
        return;
    }
    if (FOwner->FEdit)
        FOwner->FEdit->PageChanged(this);
}

// Repaints the page's area. Without a finished layout there is no position to repaint, and
// ptNormal shows no pages.
void TEasyPage::Invalidate() {
    if (!FOwner || !FOwner->FEdit || !FLaidOut || FOwner->FEdit->PageType() == ptNormal)
        return;
    FOwner->FEdit->viewport()->update(ScreenRect(true));
}

// Back to a range that spans the whole text, from 0 to INT_MAX. FOuterTop and FOuterHeight keep
// their old values, so they mean nothing until LayOutPage sets them again.
void TEasyPage::ResetLayout() {
    FLaidOut = false;
    FStartLine = FStartChar = 0;
    FEndLine = FEndChar = INT_MAX;
    FStartRow = 0;
    FEndRow = INT_MAX;
}

// Setting a single dimension turns the size into psOther, even when the value equals the current
// one.
void TEasyPage::SetPageWidth(int Value) {
    SetPaper(Value, FPageHeight, psOther);
}

void TEasyPage::SetPageHeight(int Value) {
    SetPaper(FPageWidth, Value, psOther);
}

// psOther names no dimensions of its own, so the current ones are kept.
void TEasyPage::SetPageSize(TEasyPageSize Value) {
    if (Value == psOther) {
        SetPaper(FPageWidth, FPageHeight, psOther);
        return;
    }
    const QSize s = EasyPaperSize(Value);
    SetPaper(s.width(), s.height(), Value);
}

void TEasyPage::SetOrientation(TEasyPageOrientation Value) {
    Set(&TEasyPage::FOrientation, Value);
}
void TEasyPage::SetLeftIndent(int Value) {
    Set(&TEasyPage::FLeftIndent, std::max(Value, 0));
}
void TEasyPage::SetTopIndent(int Value) {
    Set(&TEasyPage::FTopIndent, std::max(Value, 0));
}
void TEasyPage::SetRightIndent(int Value) {
    Set(&TEasyPage::FRightIndent, std::max(Value, 0));
}
void TEasyPage::SetBottomIndent(int Value) {
    Set(&TEasyPage::FBottomIndent, std::max(Value, 0));
}
void TEasyPage::SetLeftGutterWidth(int Value) {
    Set(&TEasyPage::FLeftGutterWidth, std::max(Value, 0));
}
void TEasyPage::SetTopGutterHeight(int Value) {
    Set(&TEasyPage::FTopGutterHeight, std::max(Value, 0));
}

void TEasyPage::SetPaintHeader(bool Value) {
    if (Value == FPaintHeader)
        return;
    FPaintHeader = Value;
    Invalidate();
}

void TEasyPage::SetPaintFooter(bool Value) {
    if (Value == FPaintFooter)
        return;
    FPaintFooter = Value;
    Invalidate();
}

// Paper size in pixels as it lies on screen. FPageWidth and FPageHeight stay as entered and
// landscape only swaps them here: 210 by 297 mm at 96 dpi is 794 by 1123 pixels, or 1123 by 794 in
// landscape.
QPoint TEasyPage::GetRealPageSize() const {
    const int dpi = FOwner ? FOwner->ScreenDpi() : 96;
    const int w = EasyMillimetresToPixels(FPageWidth, dpi);
    const int h = EasyMillimetresToPixels(FPageHeight, dpi);
    return FOrientation == pgLandscape ? QPoint(h, w) : QPoint(w, h);
}

QRect TEasyPage::OuterRect() const {
    return QRect(0, FOuterTop, GetRealPageSize().x(), FOuterHeight);
}

// Screen row where the page starts outside page layout, where WindowLine counts display rows; in
// page layout it is a pixel offset and is subtracted directly by the callers.
int TEasyPage::TopPixel() const {
    TCustomEasyEdit* e = FOwner ? FOwner->FEdit : nullptr;
    if (!e)
        return FOuterTop;
    const qint64 y =
        e->GetTextTop() + qint64(FStartRow - e->WindowLine()) * e->Painter().GetDefaultLineHeight();
    // Half the int range leaves room for callers to add a page height without overflow.
    return int(std::clamp<qint64>(y, INT_MIN / 2, INT_MAX / 2));
}

QRect TEasyPage::ScreenRect(bool Grow) const {
    TCustomEasyEdit* e = FOwner ? FOwner->FEdit : nullptr;
    QRect r = OuterRect();
    if (e && e->PageType() == ptPageLayout)
        r.translate(FOwner->LeftGap(*this) - e->WindowChar(), -e->WindowLine());
    else if (e)
        r = QRect(0, TopPixel(), e->GetTextRight(), FOuterHeight);
    return Grow ? r.adjusted(-1, -1, 1, 1) : r;
}

// The text area of the page, after its margins and GetTextLeft. Scrolled gives screen instead of
// layout coordinates. WholePage matters only outside page layout: it asks for the full height and
// width of the paper's text area, where the laid-out height may cover fewer rows on the last page.
// Indents are in pixels, unlike the paper size.
QRect TEasyPage::TextRect(bool Scrolled, bool WholePage) const {
    TCustomEasyEdit* e = FOwner ? FOwner->FEdit : nullptr;
    const int w = GetRealPageSize().x();
    const int h = GetRealPageSize().y();
    // Edges as [left, right) and [top, bottom).
    qint64 l = 0, t = FOuterTop, r = w, b = qint64(FOuterTop) + FOuterHeight;
    if (!e)
        return QRect(int(l), int(t), int(r - l), int(b - t));
    const TEasyPageType type = e->PageType();
    if (type == ptPageLayout) {
        const int gap = FOwner->LeftGap(*this);
        l = gap + FLeftIndent;
        r = gap + w - FRightIndent;
        t = FOuterTop + FTopIndent;
        b = qint64(FOuterTop) + FOuterHeight - FBottomIndent;
        if (Scrolled) {
            l -= e->WindowChar();
            r -= e->WindowChar();
            t -= e->WindowLine();
            b -= e->WindowLine();
        }
    } else {
        // Outside page layout WindowChar counts character cells, hence the multiplication.
        l = -qint64(e->WindowChar()) * e->Painter().GetDefaultCharWidth();
        if (Scrolled || WholePage) {
            t = TopPixel();
            b = WholePage ? t + h - FTopIndent - FBottomIndent : t + FOuterHeight;
        }
        // The paper's text width: the page less both margins.
        if (WholePage || (!Scrolled && type != ptNormal))
            r = l + w - FLeftIndent - FRightIndent;
        else
            r = e->GetTextRight();
    }
    l += e->GetTextLeft();
    // In ptNormal the text runs on without a page end.
    if (type == ptNormal)
        b = INT_MAX;
    // Margins wider than the paper would cross the edges; this makes the area empty instead of
    // negative. QRect's corner points are inclusive, hence the - 1 on the exclusive right and
    // bottom.
    r = std::max(r, l);
    b = std::max(b, t);
    return QRect(QPoint(int(l), int(t)), QPoint(int(std::min<qint64>(r, INT_MAX) - 1),
                                                int(std::min<qint64>(b, INT_MAX) - 1)));
}

// The page as the editor gets it through SetPageArea. LayOutPage must have set the text range and
// the outer rectangle first.
TEasyPageArea TEasyPage::Area() const {
    TEasyPageArea a;
    const int w = GetRealPageSize().x();
    const bool layout = FOwner && FOwner->FEdit && FOwner->FEdit->PageType() == ptPageLayout;
    if (layout) {
        const int gap = FOwner->LeftGap(*this);
        a.Rect = QRect(gap, FOuterTop, w, FOuterHeight);
        a.TextLeft = gap;
        a.LeftIndent = FLeftIndent;
        a.TopIndent = FTopIndent;
        a.RightIndent = FRightIndent;
        // The text ends with the last whole row: what is left above the bottom margin stays
        // blank.
        const int rows =
            FOwner->RowsOnPage(*this) * FOwner->FEdit->Painter().GetDefaultLineHeight();
        // With a page 1123 high, indents of 20 and rows of 16 pixels, 1083 / 16 gives 67 rows or
        // 1072 pixels, so the bottom indent becomes 1123 - 20 - 1072 = 31.
        a.BottomIndent = std::max(FBottomIndent, FOuterHeight - FTopIndent - rows);
    } else {
        a.Rect = QRect(0, FOuterTop, w, FOuterHeight);
    }
    a.StartLine = FStartLine;
    a.StartChar = FStartChar;
    a.EndLine = FEndLine;
    a.EndChar = FEndChar;
    return a;
}

// Fills in the macro values for this page. Asking for the page count can lay out the first page;
// while the layout is unfinished the count is an estimate, so it is kept from falling below this
// page's own number.
QString TEasyPage::ExpandMacros(const QString& S) const {
    if (!S.contains(u'['))
        return S;
    TEasyPageMacroValues v;
    const int i = Index();
    v.Page = i + 1;
    v.Pages = FOwner ? std::max(FOwner->PageCount(), v.Page) : v.Page;
    const QLocale locale;
    v.Date = locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    v.Time = locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    // The password database is consulted only if the text uses the name, since this runs for each
    // band text at each paint.
    if (S.contains(QLatin1String("[username]"), Qt::CaseInsensitive))
        v.UserName = EasyUserName();
    return EasyExpandPageMacros(S, v);
}

// The header fills the strip between the page's top and its text, the footer the one below the
// text. QRect::bottom is the last row inside, so + 1 turns it into the exclusive edge.
void TEasyPage::PaintHeaderFooter(QPainter& P) const {
    const QRect s = ScreenRect(false);
    const QRect t = PageRect();
    if (FPaintHeader)
        PaintBand(P, FHeader, s.top(), t.top(), t);
    if (FPaintFooter)
        PaintBand(P, FFooter, t.bottom() + 1, s.bottom() + 1, t);
}

// The three texts of a band between rows Top and Bottom, vertically centred in it, laid out
// by EasyLayOutBand; a shortened text loses characters in its middle.
void TEasyPage::PaintBand(QPainter& P, const TEasyHeader& H, int Top, int Bottom,
                          const QRect& Text) const {
    const QString texts[] = {ExpandMacros(H.LeftText()), ExpandMacros(H.CenterText()),
                             ExpandMacros(H.RightText())};
    if (texts[0].isEmpty() && texts[1].isEmpty() && texts[2].isEmpty())
        return;
    // Measured for the painter's own device, so the widths match what is drawn there, on screen or
    // elsewhere.
    const QFontMetrics fm(H.Font(), P.device());
    int widths[3];
    for (int i = 0; i < 3; ++i)
        widths[i] = fm.horizontalAdvance(texts[i]);
    const int W = Text.width();
    const TEasyBandLayout band = EasyLayOutBand(W, widths[0], widths[1], widths[2]);
    const TEasyBandText* places[] = {&band.Left, &band.Center, &band.Right};
    P.save();
    P.setFont(H.Font());
    const QPalette pal = FOwner && FOwner->FEdit ? FOwner->FEdit->palette() : QPalette();
    P.setPen(EasyToQColor(H.FontColor(), &pal));
    // drawText takes the baseline, so the ascent is added to the centred top of the line.
    const int y = (Top + Bottom - fm.height()) / 2 + fm.ascent();
    for (int i = 0; i < 3; ++i) {
        const TEasyBandText& place = *places[i];
        if (texts[i].isEmpty() || place.Width <= 0)
            continue;
        QString s = texts[i];
        int x = place.X;
        if (place.Width < widths[i]) {
            // Shortened: placed by the width it is drawn with.
            s = fm.elidedText(s, Qt::ElideMiddle, place.Width);
            // Elided text is usually a little narrower than its place; measuring again keeps the
            // centre text centred and the right text against its edge.
            const int w = fm.horizontalAdvance(s);
            x = i == 0 ? place.X : i == 1 ? (W - w) / 2 : W - 2 - w;
        }
        P.drawText(QPoint(Text.left() + x, y), s);
    }
    P.restore();
}

// ---- the collection and its layout --------------------------------------------------------------

TEasyPages::TEasyPages(TCustomEasyEdit* AEdit, int ScreenDpi)
    : FEdit(AEdit), FScreenDpi(ScreenDpi > 0 ? ScreenDpi : 96) {
    Add();
}

TEasyPages::~TEasyPages() = default;

// The collection owns the page. The returned pointer survives growth of the list, but layout and
// EndUpdate may delete pages past the end of the text, so hold it only inside BeginUpdate and
// EndUpdate.
TEasyPage* TEasyPages::Add() {
    FItems.push_back(std::make_unique<TEasyPage>(this));
    TEasyPage* page = FItems.back().get();
    if (FItems.size() > 1)
        page->CopyFrom(*FItems.front());
    LayoutReport();
    return page;
}

void TEasyPages::BeginUpdate() {
    ++FUpdateCount;
}

void TEasyPages::EndUpdate() {
    if (FUpdateCount <= 0 || --FUpdateCount > 0)
        return;
    // Removes the surplus pages that LayOutPage left alone during the update. The default page
    // stays in any case.
    if (FLaidOutToEnd && Count() > FChangedPageIndex)
        FItems.resize(size_t(std::max(FChangedPageIndex, 1)));
    // INT_MAX means no page changed. The index is limited to the pages left after the removal
    // above, and the mark is cleared before the editor is called.
    if (FChangedPending != INT_MAX) {
        const int i = std::min(FChangedPending, Count() - 1);
        FChangedPending = INT_MAX;
        if (FEdit && i >= 0)
            FEdit->PageChanged(Items(i));
    }
    if (FReportPending) {
        FReportPending = false;
        LayoutReport();
    }
}

void TEasyPages::LayoutReport() {
    if (FUpdateCount > 0) {
        FReportPending = true;
        return;
    }
    if (FEdit && FEdit->PageType() == ptPageLayout)
        FEdit->PageLayoutReport();
}

// The editor settings the page positions depend on. WrapLen counts only with word wrap on, so
// changing it otherwise does not cost a new layout.
TEasyPages::TLayoutKey TEasyPages::CurrentKey() const {
    TLayoutKey k;
    if (!FEdit)
        return k;
    k.Type = FEdit->PageType();
    k.LineHeight = FEdit->Painter().GetDefaultLineHeight();
    k.WordWrap = FEdit->WordWrap();
    k.WrapLen = k.WordWrap ? FEdit->Painter().WrapLen() : 0;
    k.RulerTop = FEdit->GetRulerTop();
    k.RulerLeft = FEdit->GetRulerLeft();
    return k;
}

// Run at the start of queries: editor settings can change without a notice here, and comparing
// keys catches that before stale pages are used.
void TEasyPages::CheckKey() {
    const TLayoutKey k = CurrentKey();
    if (k == FKey)
        return;
    FKey = k;
    InvalidateFrom(0);
}

// Pages from Index on lose their layout; those before it stay valid, since a page depends only on
// its predecessors. An index at or past the laid-out part has nothing to drop.
void TEasyPages::InvalidateFrom(int Index) {
    Index = std::max(Index, 0);
    if (Index >= FChangedPageIndex)
        return;
    FChangedPageIndex = std::min(FChangedPageIndex, Index);
    FLaidOutToEnd = false;
    for (int i = FChangedPageIndex; i < Count(); ++i)
        FItems[size_t(i)]->ResetLayout();
    // Stale pages are never painted or measured from; the first one stays until it is laid
    // out again so that the control always has a page.
    if (FEdit)
        FEdit->TruncatePageAreas(std::max(FChangedPageIndex, 1));
}

void TEasyPages::TextChanged(int FirstLine) {
    if (FirstLine <= 0 || FChangedPageIndex == 0) {
        InvalidateFrom(0);
        return;
    }
    // The page of the line before the change: a line joined to it may change where it ends.
    // A change below the laid-out pages leaves them as they are.
    const int line = FirstLine - 1;
    // The test above guarantees at least one laid-out page, so the index minus one is valid. Once
    // the end is laid out this shortcut is off, as new lines there extend the last page.
    if (!FLaidOutToEnd && line > FItems[size_t(FChangedPageIndex) - 1]->FEndLine)
        return;
    int lo = 0, hi = FChangedPageIndex; // the last laid-out page starting at or before line
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (FItems[size_t(mid)]->FStartLine <= line)
            lo = mid;
        else
            hi = mid;
    }
    InvalidateFrom(lo);
}

// Display rows of the whole document, at least 1, exact without word wrap. It needs an editor. The
// row that shows the end-of-file mark is not text and is taken off.
int TEasyPages::RowCount() const {
    if (!FEdit->WordWrap()) // the buffer keeps the count of folded lines
        return std::max(FEdit->VisibleLineCount() - (FEdit->EofMarkRow() ? 1 : 0), 1);
    // With word wrap the rows of the lines wrapped so far, and one for every shown line after
    // them: an estimate that wraps nothing.
    const TEasyWrapList& w = FEdit->WrapList();
    const qint64 rows = qint64(w.Count()) - w.GetHiddenCount() + FEdit->UnwrappedLineCount(true);
    return int(std::clamp<qint64>(rows, 1, INT_MAX / 2));
}

// Whole rows between the top and bottom indents: (1123 - 20 - 20) / 16 = 67. It needs an editor.
int TEasyPages::RowsOnPage(const TEasyPage& Page) const {
    const int lh = std::max(FEdit->Painter().GetDefaultLineHeight(), 1);
    const int h = Page.GetRealPageSize().y() - Page.FTopIndent - Page.FBottomIndent;
    // Every page shows at least one row, however small it is: the layout always advances.
    return std::max(1, h / lh);
}

int TEasyPages::LeftGap(const TEasyPage& Page) const {
    return Page.FLeftGutterWidth + (FEdit ? FEdit->GetRulerLeft() : 0);
}

int TEasyPages::TextWidth(const TEasyPage& Page) const {
    const int w = Page.GetRealPageSize().x() - Page.FLeftIndent - Page.FRightIndent -
                  (FEdit ? FEdit->GetTextLeft() : 0);
    return std::max(w, 0);
}

int TEasyPages::DefaultTextWidth() const {
    return FItems.empty() ? 0 : TextWidth(*FItems.front());
}

// Tells word wrap how many cells a row has, as runs that start where the width changes. With 50
// rows a page and pages of 80, 100 and 80 cells the runs are {0, 80}, {50, 100} and {100, 80}. It
// uses only page settings, not the layout, because the layout itself needs wrapped rows.
std::vector<TEasyWrapRun> TEasyPages::WrapRuns() const {
    std::vector<TEasyWrapRun> runs;
    if (!FEdit || FItems.empty())
        return runs;
    const int cw = std::max(FEdit->Painter().GetDefaultCharWidth(), 1);
    auto add = [&](qint64 Row, const TEasyPage& Page) {
        const int cells = std::max(TextWidth(Page) / cw, 1);
        if (runs.empty() || runs.back().Cells != cells)
            runs.push_back({int(std::min<qint64>(Row, INT_MAX / 2)), cells});
    };
    qint64 row = 0;
    for (const auto& page : FItems) {
        add(row, *page);
        row += RowsOnPage(*page);
    }
    // Pages created later copy the default page, so its width holds for all rows below the
    // existing pages.
    add(row, *FItems.front());
    return runs;
}

// Gives page Index its rows, text range and position, then reports it to the editor. The page
// before it must be laid out already, because the first row and the top follow from that page's
// end. In ptNormal, or without an editor, it only resets the page and does not advance the layout.
void TEasyPages::LayOutPage(int Index) {
    TEasyPage& page = *FItems[size_t(Index)];
    const TEasyPageType type = FEdit ? FEdit->PageType() : ptNormal;
    if (type == ptNormal) {
        page.ResetLayout();
        return;
    }
    const bool layout = type == ptPageLayout;
    const TEasyPage* prev = Index > 0 ? FItems[size_t(Index) - 1].get() : nullptr;
    const int h = page.GetRealPageSize().y();
    // Outside page layout the margins are not shown, so only the paper's text height counts.
    page.FOuterHeight = layout ? h : std::max(0, h - page.FTopIndent - page.FBottomIndent);
    if (!prev)
        page.FOuterTop = layout ? page.FTopGutterHeight + FEdit->GetRulerTop() : 0;
    else
        page.FOuterTop =
            prev->FOuterTop + prev->FOuterHeight + (layout ? page.FTopGutterHeight : 0);
    const int first = prev ? prev->FEndRow + 1 : 0;
    int last = first + RowsOnPage(page) - 1;
    int line = 0, startChar = 0, endChar = INT_MAX;
    if (FEdit->DisplayRow(first, line, startChar, endChar)) {
        page.FStartLine = line;
        page.FStartChar = startChar;
    } else { // an empty document
        page.FStartLine = prev ? prev->FEndLine + 1 : 0;
        page.FStartChar = 0;
    }
    int l2 = 0, s2 = 0, e2 = 0;
    // The row after the page's last one decides whether another page follows.
    const bool more = FEdit->DisplayRow(last + 1, l2, s2, e2);
    if (more) {
        FEdit->DisplayRow(last, line, startChar, endChar);
        page.FEndLine = line;
        // DisplayRow gives the end as exclusive while FEndChar is the last character on the page.
        // INT_MAX, a row that reaches its line's end, is kept as it is.
        page.FEndChar = endChar == INT_MAX ? INT_MAX : endChar - 1;
    } else {
        // The last page: it holds the rest of the document, folded lines at its end included.
        int lo = first - 1, hi = last + 1; // lo shows a row (or is before the page), hi not
        // Finds the last row that exists by halving: the row at hi was just seen to be missing,
        // and lo only moves to rows that exist.
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (FEdit->DisplayRow(mid, l2, s2, e2))
                lo = mid;
            else
                hi = mid;
        }
        // An empty document has no row at all; the page still counts one.
        last = std::max(lo, first);
        page.FEndLine = std::max(FEdit->LineCount() - 1, page.FStartLine);
        page.FEndChar = INT_MAX;
    }
    page.FStartRow = first;
    page.FEndRow = last;
    // Outside page layout the pages follow each other without a gap, so the height is cut to the
    // rows really used; a leftover strip would shift the next page's top away from its first row.
    if (!layout)
        page.FOuterHeight = (last - first + 1) * FEdit->Painter().GetDefaultLineHeight();
    page.FLaidOut = true;
    // Set together with the page's data, before the editor is told, since this index is what marks
    // the page as usable.
    FChangedPageIndex = Index + 1;
    ++PagesLaidOut;
    FEdit->SetPageArea(Index, page.Area());
    if (!more) {
        // Pages past the end of a shorter text go, but not while someone holds pages between
        // BeginUpdate and EndUpdate.
        FLaidOutToEnd = true;
        if (FUpdateCount == 0)
            FItems.resize(size_t(Index) + 1);
        FEdit->TruncatePageAreas(Index + 1);
    }
    LayoutReport();
}

// Advances the layout by one page and returns false when there is nothing left to do. Each
// successful call raises FChangedPageIndex, which is what ends the loop in GetPageIndexAt. Pages
// that exist already keep their own settings.
bool TEasyPages::LayOutNext() {
    if (FLaidOutToEnd || !FEdit || FEdit->PageType() == ptNormal)
        return false;
    const int i = FChangedPageIndex;
    while (Count() <= i) {
        FItems.push_back(std::make_unique<TEasyPage>(this));
        FItems.back()->CopyFrom(*FItems.front());
    }
    LayOutPage(i);
    return true;
}

// Where a text position (x character, y line) lies relative to a laid-out page: -1 before it, 0 on
// it, 1 after it. If a page ends at character 79 of a line, character 80 belongs to the next page,
// unless the caret stands at a row's end: then 80 is still the end of the upper row.
int TEasyPages::CompareText(int Index, QPoint APoint) const {
    const TEasyPage& p = *FItems[size_t(Index)];
    const bool rowEnd = FEdit && FEdit->FLineEnd.FPos;
    if (APoint.y() < p.FStartLine)
        return -1;
    if (APoint.y() == p.FStartLine && APoint.x() < p.FStartChar)
        return -1;
    // The first character of a page that starts inside a line, with the caret standing at the
    // end of the row above: that row's end, on the previous page.
    if (Index > 0 && rowEnd && APoint.y() == p.FStartLine && p.FStartChar > 0 &&
        APoint.x() == p.FStartChar) {
        const TEasyPage& q = *FItems[size_t(Index) - 1];
        if (q.FEndLine == APoint.y() && q.FEndChar == APoint.x() - 1)
            return -1;
    }
    if (APoint.y() > p.FEndLine)
        return 1;
    // An FEndChar of INT_MAX means the page holds its last line to the end, so no character there
    // is past it.
    if (APoint.y() == p.FEndLine && p.FEndChar != INT_MAX && APoint.x() > p.FEndChar &&
        !(rowEnd && APoint.x() == p.FEndChar + 1))
        return 1;
    return 0;
}

// Index of the page at a text position, or at a layout pixel row when TextLines is false. It lays
// out only as far as needed; a point below everything gives the last page. The result is -1
// without pages, and also for the point (0, 0), to which negative coordinates are raised, so
// callers must expect it.
int TEasyPages::GetPageIndexAt(QPoint APoint, bool TextLines) {
    if (!FEdit || FEdit->PageType() == ptNormal)
        return -1;
    CheckKey();
    APoint = QPoint(std::max(APoint.x(), 0), std::max(APoint.y(), 0));
    // From here on at least one page is laid out, which the indexing below relies on.
    if (FChangedPageIndex == 0)
        LayOutNext();
    if (APoint == QPoint(0, 0))
        return -1;
    // Lay out on until a page reaches the point.
    for (;;) {
        const int last = FChangedPageIndex - 1;
        const TEasyPage& p = *FItems[size_t(last)];
        const bool beyond =
            TextLines ? CompareText(last, APoint) > 0 : APoint.y() >= p.FOuterTop + p.FOuterHeight;
        if (!beyond || !LayOutNext())
            break;
    }
    // Read after the loop, which may have laid out more pages.
    const int n = FChangedPageIndex;
    if (TextLines) {
        // The last page not after the point.
        int lo = 0, hi = n;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (CompareText(mid, APoint) >= 0)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }
    // The first page whose bottom is below the row: a gap above a page belongs to it.
    int lo = -1, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        const TEasyPage& p = *FItems[size_t(mid)];
        if (APoint.y() < p.FOuterTop + p.FOuterHeight)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

TEasyPage* TEasyPages::GetPageAt(QPoint APoint, bool TextLines) {
    const int i = GetPageIndexAt(APoint, TextLines);
    return i >= 0 && i < Count() ? Items(i) : nullptr;
}

// Exact once the layout has reached the end, else an estimate that wraps and lays out nothing
// beyond the first page.
int TEasyPages::PageCount() {
    if (!FEdit || FEdit->PageType() == ptNormal)
        return Count();
    CheckKey();
    if (FChangedPageIndex == 0)
        LayOutNext();
    if (FLaidOutToEnd)
        return FChangedPageIndex;
    const TEasyPage& last = *FItems[size_t(FChangedPageIndex) - 1];
    const qint64 rest = qint64(RowCount()) - (qint64(last.FEndRow) + 1);
    const int per = RowsOnPage(*FItems.front());
    // Remaining rows rounded up to default pages, at least one since the end is not reached. With
    // two pages of 67 rows done and 500 rows in all, 366 remain: (366 + 66) / 67 = 6, so 8 pages.
    return FChangedPageIndex + int(std::max<qint64>(1, (rest + per - 1) / per));
}

int TEasyPages::ScrollHeight() {
    if (!FEdit || FEdit->PageType() == ptNormal)
        return 0;
    // Must come before FChangedPageIndex is read, which could still be 0.
    const int count = PageCount(); // lays out the first page
    const TEasyPage& last = *FItems[size_t(FChangedPageIndex) - 1];
    const TEasyPage& def = *FItems.front();
    qint64 h = qint64(last.FOuterTop) + last.FOuterHeight;
    const int rest = count - FChangedPageIndex;
    if (FEdit->PageType() == ptPageLayout) {
        // Pages not laid out yet are taken to be as high as the default page, so the height can
        // shift as layout proceeds.
        h += qint64(rest) * (def.GetRealPageSize().y() + def.FTopGutterHeight);
        h += def.FTopGutterHeight; // the gap below the last page
    } else {
        h = qint64(RowCount()) * FEdit->Painter().GetDefaultLineHeight();
    }
    return int(std::min<qint64>(h, INT_MAX / 2));
}

// The widest of the default page and the pages laid out so far, with the default page's left gap
// on both sides. It lays out nothing itself, so it can grow when a wider page is reached.
int TEasyPages::ScrollWidth() {
    if (FItems.empty())
        return 0;
    int w = FItems.front()->GetRealPageSize().x();
    for (int i = 0; i < FChangedPageIndex && i < Count(); ++i)
        w = std::max(w, FItems[size_t(i)]->GetRealPageSize().x());
    return w + 2 * LeftGap(*FItems.front());
}
