/*
 * Measures and paints short rich-text fragments, and builds a list box and a hint window on them.
 * A fragment is cut into pieces, TEasyRtfPainter measures the pieces into runs once, and painting
 * later uses the stored widths without reading the text again. The list box keeps the texts and
 * the measured items as two lists that must stay in step, index by index. TEasyHint drives its
 * window through a small state machine moved on by a TEasyTimer. The rest renders a control's
 * background into an image, places popups on screens and draws waves, frames and edges.
 */
#include "editor/view/easycontrols.h"

#include "editor/model/easyrtfimport.h"

#include "editor/view/easyedittypes.h"
#include "editor/view/easyfontman.h"
#include "editor/view/easypainter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Scales a length at 96 dots per inch to the screen the program starts on.
int ControlsScaleToScreen(int Value) {
    // Without a screen the length stays as it is. The division drops fractions: 400 at 144 dots
    // per inch gives 600.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return Value * ppi / 96;
}

// Rounds to the nearest whole number and gives -1 for a zero divisor: 18 * 144 / 96 is 27.
int ControlsMulDiv(int A, int B, int C) {
    return C == 0 ? -1 : int(std::lround(double(A) * double(B) / double(C)));
}

// Works because both ways of reading a fragment hand over a "|" as a piece of its own, never as
// part of a longer text.
bool IsSeparator(const TEasyRtfInfo& R) {
    return R.FString == QLatin1String("|");
}
} // namespace

// ---- reading the fragments ----------------------------------------------------------------------

namespace {
// The reader of the fragments, made once: items come by the thousand.
TEasyRtfImporter& FragmentReader() {
    // The reader keeps its receiver and default font between calls; EasyReadRtfPieces relies on
    // that and sets them only when needed.
    static TEasyRtfImporter reader;
    return reader;
}

// A fragment of plain text and the groups, escapes and character styles of simple items reads
// without the full reader (the same pieces, a fraction of the cost); anything else goes through
// it.
bool SimpleFragment(const QString& S) {
    // The control words ReadSimplePieces understands; a word added here needs its handling there
    // as well.
    static const QStringList simple = {QStringLiteral("b"), QStringLiteral("i"),
                                       QStringLiteral("ul"), QStringLiteral("strike"),
                                       QStringLiteral("ulnone")};
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (S[i] != u'\\')
            continue;
        // An escaped backslash or brace is text; both characters are passed over so that the
        // second is not taken for the start of a control word.
        if (i + 1 < n && (S[i + 1] == u'\\' || S[i + 1] == u'{' || S[i + 1] == u'}')) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && S[j].isLetter())
            ++j;
        // A backslash followed by something other than a letter gives an empty word, which is not
        // in the list either, so such escapes go to the full reader.
        if (!simple.contains(S.mid(i + 1, j - i - 1)))
            return false;
        if (j < n && S[j] == u'0')
            ++j;
        // One "0" may follow to switch a style off. "\b0" is simple, while "\b1" and "\b00" still
        // have a digit here and go to the full reader.
        if (j < n && S[j].isDigit())
            return false;
        i = j - 1;
    }
    return true;
}

// The pieces of a simple fragment: groups carry the styles; "|" is a piece of its own.
void ReadSimplePieces(
    const QString& S, const TEasyRtfRunAttributes& Default,
    const std::function<void(const QString& Text, const TEasyRtfRunAttributes& Attr)>& Proc) {
    // The bottom entry holds the attributes outside any group. Its style is cleared because the
    // full reader's default font is given a name, a size and a colour but no style, and both ways
    // must give the same pieces.
    std::vector<TEasyRtfRunAttributes> stack{Default};
    stack.back().Style = 0;
    QString piece;
    // Hands over the text gathered so far with the attributes on top of the stack, so it has to
    // run before that top is changed, pushed or popped.
    auto flush = [&] {
        if (!piece.isEmpty()) {
            Proc(piece, stack.back());
            piece.clear();
        }
    };
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = S[i];
        if (c == u'{') {
            flush();
            // A group starts with a copy of the attributes around it, and its changes vanish when
            // it closes.
            stack.push_back(stack.back());
            ++i;
        } else if (c == u'}') {
            flush();
            // A closing brace too many leaves the bottom entry in place, as the stack must not
            // become empty.
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
        } else if (c == u'|') {
            // For "Loop|     {\b for}" the pieces are "Loop", "|", five blanks, and "for" in bold.
            flush();
            Proc(QStringLiteral("|"), stack.back());
            ++i;
        } else if (c == u'\\' && i + 1 < n &&
                   (S[i + 1] == u'\\' || S[i + 1] == u'{' || S[i + 1] == u'}')) {
            piece += S[i + 1];
            i += 2;
        } else if (c == u'\\') {
            qsizetype j = i + 1;
            while (j < n && S[j].isLetter())
                ++j;
            const QString word = S.mid(i + 1, j - i - 1);
            const bool off = j < n && S[j] == u'0';
            if (off)
                ++j;
            // One blank after a control word ends the word and is not text; a second blank would
            // be.
            if (j < n && S[j] == u' ')
                ++j;
            TEasyFontStyles style = 0;
            if (word == QLatin1String("b"))
                style = fsBold;
            else if (word == QLatin1String("i"))
                style = fsItalic;
            else if (word == QLatin1String("ul"))
                style = fsUnderline;
            else if (word == QLatin1String("strike"))
                style = fsStrikeOut;
            // The text before the control word still belongs to the old style.
            flush();
            TEasyRtfRunAttributes& a = stack.back();
            if (style)
                a.Style =
                    off ? TEasyFontStyles(a.Style & ~style) : TEasyFontStyles(a.Style | style);
            else if (word == QLatin1String("ulnone"))
                a.Style &= TEasyFontStyles(~fsUnderline);
            i = j;
        } else {
            piece += c;
            ++i;
        }
    }
    flush();
}
} // namespace

void EasyReadRtfPieces(
    const QString& S, const TEasyRtfRunAttributes& Default,
    const std::function<void(const QString& Text, const TEasyRtfRunAttributes& Attr)>& Proc,
    bool FullReader) {
    // FullReader forces the slow way even for a fragment the quick one could read.
    if (!FullReader && SimpleFragment(S)) {
        ReadSimplePieces(S, Default, Proc);
        return;
    }
    // The reader and its receiver are set up once; each fragment only names its own receiver.
    using TProc = std::function<void(const QString&, const TEasyRtfRunAttributes&)>;
    // The receiver is installed once and cannot hold the Proc of a single call, so it finds the
    // present one through this pointer.
    static const TProc* current = nullptr;
    TEasyRtfImporter& reader = FragmentReader();
    if (!reader.OnParseText())
        reader.SetOnParseText([](TCustomEasyImporter*, const QString& Text,
                                 const TCustomEasyEditorAttributes* Attributes,
                                 const TCustomEasyParagraph*, const TCustomEasyEditorObject*) {
            // Line breaks and pictures come without attributes: an item is one line of text.
            if (!current || !Attributes || Text.isEmpty())
                return;
            const TEasyRtfRunAttributes a{Attributes->Name(), Attributes->Size(),
                                          Attributes->Style(), Attributes->Color(),
                                          Attributes->BkColor()};
            // A "|" separates columns: always a piece of its own.
            qsizetype from = 0;
            // The loop runs one step past the end so that the text after the last bar is handed
            // over too: "a|b" gives "a", "|" and "b". Two bars in a row give no empty piece
            // between them.
            for (qsizetype i = 0; i <= Text.size(); ++i) {
                if (i < Text.size() && Text[i] != u'|')
                    continue;
                if (i > from)
                    (*current)(Text.mid(from, i - from), a);
                if (i < Text.size())
                    (*current)(QStringLiteral("|"), a);
                from = i + 1;
            }
        });
    // The default font is set again only when it differs, since most calls in a row come with the
    // same one.
    if (reader.DefaultFont().Name != Default.Name || reader.DefaultFont().Size != Default.Size ||
        reader.DefaultFont().Color != EasyNoColor) {
        TEasyFont font;
        font.Name = Default.Name;
        font.Size = Default.Size;
        font.Color = EasyNoColor;
        reader.SetDefaultFont(font);
    }
    // The receiver of this fragment while it is read.
    const TProc* outer = current;
    // The guard puts the former receiver back on every way out, an exception included, so a Proc
    // that itself reads a fragment does not leave the outer read without its receiver.
    current = &Proc;
    const auto restore = qScopeGuard([outer] { current = outer; });
    reader.ParseString(S);
}

QString EasyRtfEscapeText(const QString& S) {
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        // A "|" is not escaped: it still starts a new column when the result is read.
        if (c == u'\\' || c == u'{' || c == u'}')
            r += u'\\';
        r += c;
    }
    return r;
}

int EasyRtfColumnWidth() {
    // The reader keeps the width for the screen the view tells it of.
    static const bool told = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        SetEasyRtfPixelsPerInch(screen ? qRound(screen->logicalDotsPerInch()) : 96);
        return true;
    }();
    Q_UNUSED(told);
    return EasyRtfBulletIndent();
}

// ---- fonts and runs
// -------------------------------------------------------------------------------

int TEasyRtfFontManager::IndexOfFont(const TEasyRtfRunAttributes& Attributes) {
    for (size_t i = 0; i < FFontList.size(); ++i) {
        const TEasyRtfRunAttributes& a = FFontList[i].Attr;
        // The background colour is not compared: it is kept in the run and does not call for
        // another font.
        if (a.Name == Attributes.Name && a.Size == Attributes.Size && a.Style == Attributes.Style &&
            a.Color == Attributes.Color)
            return int(i);
    }
    TEasyFont f;
    f.Name = Attributes.Name;
    f.Size = std::max(1, Attributes.Size);
    f.Style = Attributes.Style;
    // The attributes are stored as they came, not with the raised size, so a later search for size
    // 0 finds this entry instead of adding another.
    FFontList.push_back({f.ToQFont(), Attributes});
    return int(FFontList.size()) - 1;
}

TEasyRtfPainter::TEasyRtfPainter() {
    AssignFont(QApplication::font());
}

void TEasyRtfPainter::AssignFont(const QFont& AFont) {
    FDefault.Name = AFont.family();
    // Qt gives a point size of -1 for a font set in pixels; 10 stands in then. Items measured
    // before the change keep their widths.
    FDefault.Size = AFont.pointSize() > 0 ? AFont.pointSize() : 10;
    FDefault.Style = TEasyFontStyles((AFont.bold() ? fsBold : 0) | (AFont.italic() ? fsItalic : 0) |
                                     (AFont.underline() ? fsUnderline : 0) |
                                     (AFont.strikeOut() ? fsStrikeOut : 0));
    FDefault.Color = EasyNoColor;
}

// Measures S into an item without adding it to the list, so that a caller can complete the item
// and place it itself.
TEasyRtfItem TEasyRtfPainter::ParseRtfString(const QString& S) {
    ++Parsed;
    TEasyRtfItem item;
    // The last font met answers the next run without a search: an item's runs mostly share one.
    int lastFont = -1;
    TEasyRtfRunAttributes lastAttr;
    TEasyFontItem* measure = nullptr;
    EasyReadRtfPieces(S, FDefault, [&](const QString& Text, const TEasyRtfRunAttributes& Attr) {
        if (lastFont < 0 || Attr.Name != lastAttr.Name || Attr.Size != lastAttr.Size ||
            Attr.Style != lastAttr.Style || Attr.Color != lastAttr.Color) {
            lastFont = FFontManager.IndexOfFont(Attr);
            lastAttr = Attr;
            // FMeasure runs parallel to the font list, one measuring font for each index, and is
            // filled up here whenever IndexOfFont has added one.
            while (int(FMeasure.size()) < FFontManager.Count())
                FMeasure.push_back(
                    &EasyFontManager().Item(FFontManager.Font(int(FMeasure.size()))));
            measure = FMeasure[size_t(lastFont)];
        }
        TEasyRtfInfo run;
        run.Width = measure->GetTextWidth(Text);
        // Width is the room the run takes and may be changed later by SimulateTab or
        // AdjustColumns; TextWidth keeps the measured width of the text.
        run.TextWidth = run.Width;
        run.Height = measure->FontInfo().FontHeight;
        run.BaseLine = measure->FontInfo().Ascent;
        run.FColor = Attr.BkColor;
        run.FFontColor = Attr.Color;
        run.FStyle = Attr.Style;
        run.FString = Text;
        item.Head.Width += run.Width;
        // The runs of an item share one baseline, so the head takes the greatest ascent and the
        // greatest height among them.
        item.Head.BaseLine = std::max(item.Head.BaseLine, run.BaseLine);
        item.Head.Height = std::max(item.Head.Height, run.Height);
        item.Runs.push_back(std::move(run));
    });
    return item;
}

TEasyRtfItem& TEasyRtfPainter::AddRtfString(const QString& S) {
    FList.push_back(ParseRtfString(S));
    // The reference points into the list and holds only until the list next changes.
    return FList.back();
}

TEasyRtfItem& TEasyRtfPainter::InsertRtfString(int Index, const QString& S) {
    // An index out of range is moved to the nearer end instead of being refused.
    Index = std::clamp(Index, 0, Count());
    return *FList.insert(FList.begin() + Index, ParseRtfString(S));
}

void TEasyRtfPainter::Delete(int Index) {
    if (Index >= 0 && Index < Count())
        FList.erase(FList.begin() + Index);
}

void TEasyRtfPainter::Clear() {
    FList.clear();
}

void TEasyRtfPainter::SimulateTab(int Index) {
    auto pad = [](TEasyRtfItem& I) {
        if (I.Runs.empty())
            return;
        // A first run wider than the column keeps a gap before the next: a long return type
        // does not run into the name after it.
        const int column = EasyRtfColumnWidth();
        // With a column of 100, a text of 40 gets a run of 100, and a text of 95 gets 95 + 20 =
        // 115. The present width is subtracted, so a second call finds nothing to add.
        const int a =
            std::max(column, I.Runs.front().TextWidth + column / 5) - I.Runs.front().Width;
        if (a > 0) {
            I.Runs.front().Width += a;
            I.Head.Width += a;
        }
    };
    // An index of -1 pads every item; other indexes outside the list do nothing.
    if (Index == -1) {
        for (TEasyRtfItem& i : FList)
            pad(i);
    } else if (Index >= 0 && Index < Count())
        pad(FList[size_t(Index)]);
}

void TEasyRtfPainter::ImportExportList(std::vector<TEasyRtfItem>& Source, bool Import) {
    if (Import)
        FList = Source;
    else
        Source = FList;
}

QString TEasyRtfPainter::ReadCodeString(int ItemIndex, int Offset) const {
    // Offset 2 is the first run, 3 the second, and a "|" counts as a run. Below 2 or past the last
    // run the result is empty.
    if (ItemIndex < 0 || ItemIndex >= Count() || Offset <= 1)
        return {};
    const auto& runs = FList[size_t(ItemIndex)].Runs;
    return Offset - 2 < runs.size() ? runs[Offset - 2].FString : QString();
}

void TEasyRtfPainter::PaintToCanvas(QPainter& P, const QRect& Rect, const TEasyRtfItem& AInfo,
                                    bool AFill, bool ASelection, bool AUseImage,
                                    const QPalette& Palette) const {
    QRect r = Rect;
    const QBrush brush = P.brush();
    if (AUseImage) {
        if (AFill) {
            const QColor strip = ASelection ? Palette.color(QPalette::Base) : brush.color();
            // The picture gets a square as high as the row with a strip of 2 pixels on either
            // side. In a row 18 high starting at 0 the strips lie at 0 and 20, and the text begins
            // at 22.
            QRect s(r.left(), r.top(), 2, r.height());
            P.fillRect(s, strip);
            s.translate(r.height() + 2, 0);
            P.fillRect(s, strip);
            r.setLeft(r.left() + r.height() + 4);
            P.fillRect(r, brush);
        } else
            r.setLeft(r.left() + r.height() + 4);
    } else if (AFill)
        P.fillRect(r, brush);
    // Runs are drawn in the painter's font with their own style added; their size is not looked at
    // here. The caller therefore has to set the font the items were measured in. It is kept aside
    // because the loop changes the painter's font.
    const QFont base = P.font();
    int x = r.left();
    for (const TEasyRtfInfo& run : AInfo.Runs) {
        const QRect box(x, r.top(), run.Width, r.height());
        // The position moves on before the skip below, so a separator is not drawn but still takes
        // up its width; this is what lines the columns up.
        x += run.Width;
        if (IsSeparator(run) || run.FString.isEmpty())
            continue;
        P.setFont(EasyStyledFont(base, run.FStyle));
        // A selected row ignores the colours of its runs; otherwise a run without a colour takes
        // the palette's text colour.
        QColor c = ASelection                      ? Palette.color(QPalette::HighlightedText)
                   : run.FFontColor == EasyNoColor ? Palette.color(QPalette::Text)
                                                   : EasyToQColor(run.FFontColor, &Palette);
        P.setPen(c);
        // A run is kept to its own box and to the row, so a long text is cut at the edge instead
        // of running into its neighbour.
        const QRect clip = box.intersected(r);
        if (clip.isEmpty())
            continue;
        P.save();
        P.setClipRect(clip);
        P.drawText(box.left(), box.top() + AInfo.Head.BaseLine, run.FString);
        P.restore();
    }
}

// ---- the list box
// ---------------------------------------------------------------------------------

TEasyListBox::TEasyListBox(QWidget* AOwner)
    : QAbstractScrollArea(AOwner), FPainter(std::make_unique<TEasyRtfPainter>()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    // The list keeps its own font when it is lent to a popup window (whose font may differ):
    // its items are measured in it.
    QFont f = font();
    f.setResolveMask(QFont::AllPropertiesResolved);
    setFont(f);
    // Must come before the first item is added, as items are measured in the painter's font when
    // they are parsed.
    FPainter->AssignFont(font());
    SetDefaultNodeHeight(std::max(18, ItemHeight() + 2));
}

TEasyListBox::~TEasyListBox() = default;

int TEasyListBox::AddRtfString(const QString& S, int ImageIndex) {
    return InsertRtfString(RowCount(), S, ImageIndex);
}

int TEasyListBox::InsertRtfString(int Index, const QString& S, int ImageIndex) {
    TEasyRtfItem item = FPainter->ParseRtfString(S);
    item.Head.ImageIndex = ImageIndex;
    return InsertItem(Index, S, std::move(item));
}

int TEasyListBox::InsertItem(int Index, const QString& S, TEasyRtfItem Item) {
    // The index returned is the place the item really got, which differs from the one asked for
    // when that was out of range.
    Index = std::clamp(Index, 0, RowCount());
    FPainter->List().insert(FPainter->List().begin() + Index, std::move(Item));
    FItems.insert(Index, S);
    // The selection stays with its row: with row 2 selected, an insertion at 0 to 2 makes it row
    // 3.
    if (FSelected >= Index)
        ++FSelected;
    UpdateRows();
    return Index;
}

void TEasyListBox::DeleteItem(int Index) {
    if (Index < 0 || Index >= RowCount())
        return;
    FPainter->Delete(Index);
    FItems.removeAt(Index);
    // Deleting the selected row leaves nothing selected; deleting one above it moves the selection
    // up with its row.
    if (FSelected == Index)
        FSelected = -1;
    else if (FSelected > Index)
        --FSelected;
    UpdateRows();
}

void TEasyListBox::ReplaceItems(QStringList Texts, std::vector<TEasyRtfItem> Infos) {
    // The two lists are taken as they come, so the caller must pass them in the same order and of
    // the same length.
    FItems = std::move(Texts);
    FPainter->List() = std::move(Infos);
    FSelected = -1;
    UpdateRows();
}

void TEasyListBox::Clear() {
    FPainter->Clear();
    FItems.clear();
    FSelected = -1;
    UpdateRows();
}

void TEasyListBox::ImportExportList(std::vector<TEasyRtfItem>& Source, bool Import,
                                    const QStringList& Strings) {
    FPainter->ImportExportList(Source, Import);
    if (!Import)
        return;
    // The copied heads stand for the lines of Strings, index by index.
    FItems = Strings.mid(0, FPainter->Count());
    // Missing texts are filled up with empty ones, so three items with two strings still make two
    // lists of three.
    while (FItems.size() < FPainter->Count())
        FItems.append(QString());
    FSelected = -1;
    UpdateRows();
}

QString TEasyListBox::ReadCodeString(int Offset) const {
    return FSelected < 0 ? QString() : FPainter->ReadCodeString(FSelected, Offset);
}

int TEasyListBox::ItemHeight() const {
    const PEasyFontInfo info = GetFontInfo(font());
    return info->Ascent + info->Descent;
}

int TEasyListBox::AdjustColumns() {
    const bool images = !FImages.isEmpty();
    std::vector<int> widths;
    // Keeps the greatest width met for a column, adding columns as they appear; items need not
    // have the same number of them.
    auto candidate = [&widths](size_t Column, int W) {
        if (widths.size() <= Column)
            widths.resize(Column + 1, 0);
        widths[Column] = std::max(widths[Column], W);
    };
    // The first pass finds the widest content of each column, the second stretches the separators
    // to it. With one bar in each of two items and texts of 30 and 50 before it, the widths of the
    // bars become 20 and 0, and both second columns start at 50.
    for (const TEasyRtfItem& item : FPainter->List()) {
        int w = 0;
        size_t col = 0;
        for (const TEasyRtfInfo& run : item.Runs) {
            if (IsSeparator(run)) {
                candidate(col, w);
                w = 0;
                ++col;
            }
            w += run.Width;
        }
        if (images)
            w += item.Head.Height + 4;
        // The last column has no separator behind it and is taken up here.
        candidate(col, w);
    }
    for (TEasyRtfItem& item : FPainter->List()) {
        int w = 0;
        size_t col = 0;
        int total = 0;
        for (TEasyRtfInfo& run : item.Runs) {
            if (IsSeparator(run)) {
                run.Width = widths[col] - w;
                w = 0;
                ++col;
            }
            w += run.Width;
            total += run.Width;
        }
        // The stretched separators change the item's width, so the head is brought up to date.
        item.Head.Width = total;
    }
    int sum = 0;
    for (int w : widths)
        sum += w;
    viewport()->update();
    // The width the list would like to have, held to 400 pixels at 96 dots per inch so that one
    // long item does not make it too wide.
    return std::min(sum, ControlsScaleToScreen(400));
}

void TEasyListBox::SetSelectedIndex(int Index) {
    // An index past the last row leaves the selection alone, while a negative one clears it.
    if (Index >= RowCount())
        return;
    FSelected = Index < 0 ? -1 : Index;
    if (FSelected >= 0)
        ScrollToRow(FSelected);
    viewport()->update();
}

int TEasyListBox::GetImageIndex(int Index) const {
    if (Index < 0 || Index >= FPainter->Count())
        return -1;
    return FPainter->Item(Index).Head.ImageIndex;
}

void TEasyListBox::SetImageIndex(int Index, int Value) {
    if (Index < 0 || Index >= FPainter->Count())
        return;
    FPainter->Item(Index).Head.ImageIndex = Value;
    viewport()->update();
}

void TEasyListBox::SetDefaultNodeHeight(int Value) {
    // Row and page counts are found by dividing by this height, so it must not be 0.
    FNodeHeight = std::max(1, Value);
    UpdateRows();
}

void TEasyListBox::ScaleForPPI(int NewPPI) {
    if (PreviousPPI == 0)
        PreviousPPI = 96;
    // The present height is taken as meant for PreviousPPI: 18 at 96 becomes 27 at 144.
    SetDefaultNodeHeight(ControlsMulDiv(FNodeHeight, NewPPI, PreviousPPI));
}

void TEasyListBox::SetImages(const QList<QPixmap>& Value) {
    FImages = Value;
    viewport()->update();
}

bool TEasyListBox::DefaultKeyDown(quint16& Key, int Shift) {
    Q_UNUSED(Shift);
    const int n = RowCount();
    // With no rows the key is reported as not handled, so the caller can use it for something
    // else.
    if (n == 0)
        return false;
    // Whole rows that fit the viewport, and at least one, so that a page key moves even in a very
    // low list.
    const int page = std::max(1, viewport()->height() / FNodeHeight);
    int to = FSelected;
    switch (Key) {
    case 0x21: // PgUp
        to = FSelected < 0 ? 0 : FSelected - page;
        break;
    case 0x22: // PgDn: with nothing selected the first row
        to = FSelected < 0 ? 0 : FSelected + page;
        break;
    case 0x23: // End
        to = n - 1;
        break;
    case 0x24: // Home
        to = 0;
        break;
    case 0x26: // Up
        to = FSelected < 0 ? 0 : FSelected - 1;
        break;
    case 0x28: // Down
        // With nothing selected FSelected is -1, so this gives the first row without a case of its
        // own.
        to = FSelected + 1;
        break;
    default:
        return false;
    }
    // The movement stops at the ends and does not wrap: page up from row 3 with a page of 10 gives
    // -7, which becomes row 0. The key counts as handled even if the row stays the same.
    SetSelectedIndex(std::clamp(to, 0, n - 1));
    return true;
}

void TEasyListBox::ScrollToRow(int Index) {
    if (Index < 0 || Index >= RowCount())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int page = std::max(1, viewport()->height() / FNodeHeight);
    // The bar counts rows, not pixels, and moves no further than needed: with 10 rows visible from
    // row 0, row 12 scrolls to 12 - 10 + 1 = 3 and becomes the last one shown.
    if (Index < bar->value())
        bar->setValue(Index);
    else if (Index >= bar->value() + page)
        bar->setValue(Index - page + 1);
}

int TEasyListBox::RowAt(QPoint P) const {
    // Without this test a point just above the list would name the first visible row, since
    // integer division turns -5 / 18 into 0.
    if (P.y() < 0)
        return -1;
    const int row = verticalScrollBar()->value() + P.y() / FNodeHeight;
    // With the bar at 5 and rows 18 high, y = 40 lies in row 5 + 2 = 7. The space below the last
    // row gives -1.
    return row < RowCount() ? row : -1;
}

void TEasyListBox::UpdateRows() {
    const int page = std::max(1, viewport()->height() / FNodeHeight);
    QScrollBar* bar = verticalScrollBar();
    // The last position shows a full page: 25 rows with 10 visible scroll from 0 to 15. Anything
    // that changes the number of rows, their height or the viewport has to come through here, or
    // the bar keeps an old range.
    bar->setRange(0, std::max(0, RowCount() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    viewport()->update();
}

void TEasyListBox::PaintRow(QPainter& P, int Index, const QRect& Row) {
    const QPalette& pal = palette();
    const bool selected = Index == FSelected;
    if (selected) {
        // A blended selection: the highlight mixed into the window colour.
        QColor h = pal.color(QPalette::Highlight);
        // The highlight is partly transparent, so the base colour has to be painted under it
        // first.
        h.setAlpha(200);
        P.fillRect(Row, pal.color(QPalette::Base));
        P.fillRect(Row, h);
    }
    const TEasyRtfItem& item = FPainter->Item(Index);
    QRect text = Row;
    text.setTop(text.top() + 1);
    P.setBrush(selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    FPainter->PaintToCanvas(P, text, item, false, selected, !FImages.isEmpty(), pal);
    const int image = item.Head.ImageIndex;
    // An index without a picture draws none, but the text keeps its indent as long as the list has
    // images, so rows stay lined up.
    if (image >= 0 && image < FImages.size()) {
        const QPixmap& pm = FImages[image];
        const int h = Row.height();
        // The square behind the picture gets the base colour again, so the selection colours the
        // text part of the row only.
        P.fillRect(QRect(0, Row.top(), Row.left() + h + 1, h), pal.color(QPalette::Base));
        // The size in logical pixels: a pixmap made for a dense screen has more real pixels than
        // it takes up in the row.
        const QSizeF size = pm.deviceIndependentSize();
        const int x = (2 * Row.left() + h - int(size.width())) / 2;
        const int y = (Row.top() + Row.top() + h - int(size.height())) / 2;
        P.drawPixmap(x, y, pm);
    }
}

void TEasyListBox::paintEvent(QPaintEvent* Event) {
    QPainter p(viewport());
    p.fillRect(Event->rect(), palette().color(QPalette::Base));
    p.setFont(font());
    const int first = verticalScrollBar()->value();
    const int w = viewport()->width();
    LastPaintRows = 0;
    // Starts at the first visible row and goes on until the viewport is full, so the cost does not
    // grow with the length of the list; a row cut off at the bottom is painted as well.
    for (int i = first, y = 0; i < RowCount() && y < viewport()->height(); ++i, y += FNodeHeight) {
        const QRect row(0, y, w, FNodeHeight);
        // LastPaintRows counts the rows really painted, so those outside the exposed area are left
        // out before it.
        if (!row.intersects(Event->rect()))
            continue;
        PaintRow(p, i, row);
        ++LastPaintRows;
    }
}

void TEasyListBox::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    // The number of rows in a page depends on the height of the viewport.
    UpdateRows();
}

void TEasyListBox::mousePressEvent(QMouseEvent* Event) {
    const int row = RowAt(Event->position().toPoint());
    if (row >= 0 && (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton ||
                     Event->button() == Qt::MiddleButton)) {
        // The selection moves first so that the click handler finds the new row selected. A press
        // below the last row changes nothing and calls no handler.
        SetSelectedIndex(row);
        if (OnClick)
            OnClick(this);
    }
    Event->accept();
}

void TEasyListBox::mouseReleaseEvent(QMouseEvent* Event) {
    // Reported for a release anywhere on the list, whether or not a row lies there.
    if (OnMouseUp)
        OnMouseUp(this, Event->button());
    Event->accept();
}

void TEasyListBox::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (RowAt(Event->position().toPoint()) >= 0 && OnDblClick)
        OnDblClick(this);
    Event->accept();
}

void TEasyListBox::keyPressEvent(QKeyEvent* Event) {
    // The list seldom has the focus (the editor keeps it); when it does, it moves its selection.
    static const struct {
        int Qt;
        quint16 Vk;
    } keys[] = {{Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},
                {Qt::Key_Home, 0x24},   {Qt::Key_Up, 0x26},       {Qt::Key_Down, 0x28}};
    // Qt key codes are turned into the virtual-key codes DefaultKeyDown expects; other keys go on
    // to the base class.
    for (const auto& k : keys)
        if (Event->key() == k.Qt) {
            quint16 vk = k.Vk;
            DefaultKeyDown(vk, 0);
            Event->accept();
            return;
        }
    QAbstractScrollArea::keyPressEvent(Event);
}

void TEasyListBox::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        // Items parsed from now on use the new font; those already in the list keep their measured
        // widths.
        FPainter->AssignFont(font());
        // Rows never cut their text off.
        if (FNodeHeight < ItemHeight() + 2)
            SetDefaultNodeHeight(ItemHeight() + 2);
    }
}

// ---- the timer
// ------------------------------------------------------------------------------------

TEasyTimer::TEasyTimer(QObject* AOwner) : QObject(AOwner) {}

TEasyTimer::~TEasyTimer() {
    FTimer.stop();
}

void TEasyTimer::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateTimer();
}

void TEasyTimer::SetInterval(quint32 Value) {
    FInterval = Value;
    UpdateTimer();
}

void TEasyTimer::SetOnTimer(std::function<void(TEasyTimer*)> Value) {
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TEasyTimer::UpdateTimer() {
    // The timer is stopped before the conditions are tested, so changing any setting starts a
    // running interval afresh. It runs only while it is enabled, has a handler and has an interval
    // other than 0. The interval is held to INT_MAX because the timer takes an int.
    FTimer.stop();
    if (FInterval != 0 && FEnabled && FOnTimer)
        FTimer.start(int(std::min<quint32>(FInterval, INT_MAX)), this);
}

void TEasyTimer::Timer() {
    if (!FOnTimer)
        return;
    // The handler is called from Qt's event loop, which exceptions must not pass through, so they
    // end here as a warning.
    try {
        FOnTimer(this);
    } catch (const std::exception& e) {
        qWarning("Timer: %s", e.what());
    } catch (...) {
        qWarning("Timer: unknown error");
    }
}

void TEasyTimer::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() == FTimer.timerId())
        Timer();
    else
        QObject::timerEvent(Event);
}

// ---- hints
// ----------------------------------------------------------------------------------------

QRect EasyPlaceHintWindow(const QRect& Rect, const QRect& Screen) {
    QRect r = Rect;
    // With no known screen the rectangle is left where it is.
    if (Screen.isEmpty())
        return r;
    // The edges are worked out as top plus height because QRect::bottom() is one less. On a screen
    // 1080 high, a hint 100 high at 1030 moves up to 980.
    if (r.top() + r.height() > Screen.top() + Screen.height())
        r.moveTop(Screen.top() + Screen.height() - r.height());
    if (r.left() + r.width() > Screen.left() + Screen.width())
        r.moveLeft(Screen.left() + Screen.width() - r.width());
    // The left edge comes last, so a hint wider than the screen starts at the screen's left and
    // loses its right end.
    if (r.left() < Screen.left())
        r.moveLeft(Screen.left());
    return r;
}

QPoint EasyPlacePopupList(QPoint Anchor, QSize Size, const QRect& Screen, int LineHeight) {
    QPoint p = Anchor;
    if (Screen.isEmpty())
        return p;
    // At the right edge the list flips to the other side of the anchor instead of being shifted by
    // the overlap.
    if (p.x() + Size.width() > Screen.left() + Screen.width())
        p.setX(p.x() - Size.width());
    // The screen's own bottom: a screen below or above another does not start at 0.
    if (p.y() + Size.height() > Screen.top() + Screen.height())
        p.setY(Anchor.y() - Size.height() - LineHeight);
    return p;
}

QRect EasyScreenAreaAt(QPoint Global, const QWidget* Fallback) {
    QScreen* screen = QGuiApplication::screenAt(Global);
    if (!screen) {
        // Between screens: the nearest one.
        qint64 best = -1;
        for (QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            // The distance to the nearest edge, or 0 when the point lies within the screen's span
            // in that direction; the sum of the squares is enough for comparing.
            const qint64 dx = Global.x() < g.left()    ? g.left() - Global.x()
                              : Global.x() > g.right() ? Global.x() - g.right()
                                                       : 0;
            const qint64 dy = Global.y() < g.top()      ? g.top() - Global.y()
                              : Global.y() > g.bottom() ? Global.y() - g.bottom()
                                                        : 0;
            const qint64 d = dx * dx + dy * dy;
            if (best < 0 || d < best) {
                best = d;
                screen = s;
            }
        }
    }
    if (!screen && Fallback)
        screen = Fallback->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The available geometry leaves out areas such as a task bar. Without any screen the empty
    // rectangle tells the placing functions to move nothing.
    return screen ? screen->availableGeometry() : QRect();
}

TEasyHintWindow::TEasyHintWindow(QWidget* AOwner)
    : QWidget(AOwner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      FPainter(std::make_unique<TEasyRtfPainter>()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setPalette(
        QPalette(palette().color(QPalette::ToolTipBase), palette().color(QPalette::ToolTipBase)));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    pal.setColor(QPalette::Text, QApplication::palette().color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
    FPainter->AssignFont(font());
}

TEasyHintWindow::~TEasyHintWindow() = default;

void TEasyHintWindow::SetHintColor(const QColor& Value) {
    FHintColor = Value;
    update();
}

QSize TEasyHintWindow::CalcSize(const QString& S) {
    // This does more than measure: it refills the items and lines that paintEvent draws. The
    // margin of 8 pixels is not included, and callers add it.
    FPainter->Clear();
    FPainter->AssignFont(font());
    FStrings.clear();
    if (FMode == ehwmColor)
        return QSize(20, 20);
    int w = 0;
    int h = 0;
    for (const QString& line : S.split(QStringLiteral("\r\n"))) {
        // An empty line is skipped and takes no height, so blank lines do not show in a hint.
        if (line.isEmpty())
            continue;
        const TEasyRtfItem& item = FPainter->AddRtfString(line);
        FStrings.append(line);
        h += item.Head.Height;
        w = std::max(w, item.Head.Width);
    }
    return QSize(w, h);
}

void TEasyHintWindow::SetText(const QString& Value) {
    FText = Value;
    if (!FDisableUpdate)
        resize(CalcSize(Value) + QSize(8, 8));
    update();
}

void TEasyHintWindow::ActivateHint(const QRect& Rect, const QString& AHint) {
    // A text already laid out is not measured again when the hint is merely shown once more. In
    // colour mode FStrings is empty, so the size is set each time.
    FDisableUpdate = AHint == FText && !FStrings.isEmpty();
    SetText(AHint);
    FDisableUpdate = false;
    // The screen that holds the hint's corner, not the primary one: on a desktop of several
    // screens a hint on another screen would otherwise jump onto the first.
    const QRect r = EasyPlaceHintWindow(Rect, EasyScreenAreaAt(Rect.topLeft(), parentWidget()));
    setGeometry(r);
    show();
    raise();
    update();
}

void TEasyHintWindow::paintEvent(QPaintEvent* Event) {
    Q_UNUSED(Event);
    QPainter p(this);
    const QPalette& pal = palette();
    if (FMode == ehwmColor) {
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.setBrush(FHintColor);
        // An outline of one pixel reaches one pixel beyond the rectangle on the right and at the
        // bottom. In a window of 28 the rectangle is 19 wide and the swatch covers 20, with 4 left
        // free on each side.
        p.drawRect(rect().adjusted(4, 4, -5, -5));
    } else {
        p.setFont(font());
        int y = 2;
        for (int i = 0; i < FPainter->Count(); ++i) {
            const TEasyRtfItem& item = FPainter->Item(i);
            QPalette textPal = pal;
            // PaintToCanvas takes the colour of plain runs from the Text role, so the tool-tip
            // colour is put there in a copy of the palette.
            textPal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
            FPainter->PaintToCanvas(p, QRect(4, y, width() - 4, item.Head.Height), item, false,
                                    false, false, textPal);
            y += item.Head.Height;
        }
    }
    // The raised edge round the window.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Milliseconds: the wait before showing, the shorter wait, and the time a shown hint stays. They
// are compared with ticks of 50, so they take effect in steps of that length.
int TEasyHint::HintPause = 500;
int TEasyHint::HintShortPause = 50;
int TEasyHint::HintHidePause = 2500;

TEasyHint::TEasyHint(QObject* AOwner)
    : QObject(AOwner), FHintWindow(std::make_unique<TEasyHintWindow>()),
      FTimer(std::make_unique<TEasyTimer>()) {
    FTimer->SetEnabled(false);
    FTimer->SetInterval(50);
    FTimer->SetOnTimer([this](TEasyTimer*) { TimerTick(); });
}

TEasyHint::~TEasyHint() {
    FTimer->SetEnabled(false);
}

QSize TEasyHint::GetSize(const QString& S) {
    return FHintWindow->CalcSize(S) + QSize(8, 8);
}

void TEasyHint::Start(QPoint Point, QSize Size) {
    // The size given is that of the content, and the window's margin is added here. TimerTick uses
    // this rectangle both for placing the window and for testing the mouse.
    FHintRect = QRect(Point, Size + QSize(8, 8));
    FTimer->SetEnabled(true);
    FHintState = hstOnShow;
}

void TEasyHint::ActivateHintAtPos(QPoint Point, const QString& S) {
    if (S.isEmpty()) {
        CancelHint();
        return;
    }
    // The mode has to be set before CalcSize, which measures text in one mode and returns a fixed
    // swatch size in the other.
    FHintWindow->SetMode(ehwmHint);
    Start(Point, FHintWindow->CalcSize(S));
    SetCaption(S);
    if (FImmediate)
        TimerTick();
    FHintDelta = 0;
}

void TEasyHint::ActivateColorHintAtPos(QPoint Point, const QColor& Col) {
    FHintWindow->SetMode(ehwmColor);
    FHintWindow->SetHintColor(Col);
    Start(Point, FHintWindow->CalcSize(QString()));
    SetCaption(QString());
    if (FImmediate)
        TimerTick();
    FHintDelta = 0;
}

void TEasyHint::ActivateHint(const QString& S) {
    ActivateHintAtPos(CursorPos(), S);
    // Set after the call because ActivateHintAtPos clears it. When a later tick shows the window,
    // it stands 20 pixels below the mouse position.
    FHintDelta = 20;
}

void TEasyHint::CancelHint() {
    // Hides the window at once, also drops a hint that is still waiting, and clears the tick count
    // so that the next wait starts from 0.
    FHintWindow->hide();
    FTimerDelay = 0;
    FTimer->SetEnabled(false);
}

void TEasyHint::HideHintWindow() {
    if (FHintWindow->isVisible())
        FHintWindow->hide();
    VisibleChanged();
}

bool TEasyHint::Visible() const {
    return FHintWindow->isVisible();
}

void TEasyHint::SetVisible(bool Value) {
    if (Value == Visible())
        return;
    // Asking for a visible hint starts the usual wait at the mouse position, so unless the hint is
    // immediate Visible stays false until a later tick. An empty caption shows nothing.
    if (Value)
        ActivateHint(FCaption);
    else
        CancelHint();
}

void TEasyHint::SetCaption(const QString& Value) {
    if (Value == FCaption)
        return;
    FCaption = Value;
    // The window takes the new text's size, as on its first show: a hint still waiting shows
    // at it, the mouse may rest on all of it, and a shown one is placed again where it stands
    // so that growing does not take it off the screen.
    FHintRect.setSize(FHintWindow->CalcSize(Value) + QSize(8, 8));
    if (FHintWindow->isVisible())
        FHintWindow->ActivateHint(QRect(FHintWindow->pos(), FHintRect.size()), Value);
}

void TEasyHint::VisibleChanged() {
    if (OnVisibleChanged)
        OnVisibleChanged(this);
}

bool TEasyHint::MouseInHintArea(const QRect& R, QPoint P) const {
    // Without the rectangle the mouse counts as inside wherever it is, and only the time limits
    // the hint.
    if (!FUseHintRect)
        return true;
    // The rectangle extended upwards by its own height: the mouse may rest on the text the
    // hint stands under.
    const QRect area(QPoint(R.left(), 2 * R.top() - (R.top() + R.height())),
                     QPoint(R.left() + R.width(), R.top() + R.height()));
    // A rectangle with top 100 and height 20 covers y from 80 up to, but not including, 120. The
    // area was built from two corner points, so right() and bottom() are exactly the outer limits.
    return P.x() >= area.left() && P.x() < area.right() && P.y() >= area.top() &&
           P.y() < area.bottom();
}

QPoint TEasyHint::CursorPos() const {
    return QCursor::pos();
}

void TEasyHint::ShowWindow() {
    // Read before the window is shown, so that the change is reported once and not again when a
    // visible hint is merely moved.
    const bool was = FHintWindow->isVisible();
    FHintWindow->ActivateHint(FHintRect.translated(0, FHintDelta), FCaption);
    if (!was)
        VisibleChanged();
}

void TEasyHint::TimerTick() {
    const bool inside = MouseInHintArea(FHintRect, CursorPos());
    // The time in the present state, from the ticks counted in it. Counting from 0, the first tick
    // sees 0 ms, so a pause of 500 is reached at the eleventh tick.
    const int elapsed = int(FTimer->Interval()) * FTimerDelay;
    switch (FHintState) {
    case hstOnShow:
        if (!FAutoHide || inside) {
            // While a hint is on the screen the next one follows after the short pause.
            const int pause =
                FUseShortPause || FHintWindow->isVisible() ? HintShortPause : HintPause;
            if (FImmediate || elapsed >= pause) {
                ShowWindow();
                FTimerDelay = 0;
                FHintState = hstShow;
            } else
                ++FTimerDelay;
        } else
            FHintState = hstHide;
        break;
    case hstShow:
        // Without auto-hide the hint stays until it is cancelled. Otherwise it goes when the mouse
        // leaves or when more than HintHidePause has passed: 2500 is still allowed, 2550 is not.
        if (!FAutoHide || (inside && HintHidePause >= elapsed))
            ++FTimerDelay;
        else {
            HideHintWindow();
            FTimerDelay = 0;
            FHintState = hstHide;
        }
        break;
    case hstHide:
        HideHintWindow();
        FTimerDelay = 0;
        // The timer runs on while the mouse rests in the area, and the hint does not come back
        // there; it stops once the mouse has left.
        if (!inside)
            FTimer->SetEnabled(false);
        break;
    }
}

// ---- background
// -----------------------------------------------------------------------------------

TEasyControlBackground::TEasyControlBackground(QWidget* AControl) : FControl(AControl) {}

void TEasyControlBackground::Assign(const TEasyControlBackground& Source) {
    // The fields are set directly within one update block, so the background is rendered once at
    // the end and not after each field.
    BeginUpdate();
    FBitmap = Source.FBitmap;
    FOption = Source.FOption;
    FGradientStartColor = Source.FGradientStartColor;
    FGradientEndColor = Source.FGradientEndColor;
    EndUpdate();
}

void TEasyControlBackground::EndUpdate() {
    // With nested blocks the outermost one refreshes; an EndUpdate without its beginning does
    // nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Refresh();
}

bool TEasyControlBackground::NeedPaint() const {
    if (GetPaintRect().isEmpty())
        return false;
    // Gradients need no bitmap; the other options have nothing to paint while it is empty.
    if (FOption == bgHorzGradient || FOption == bgVertGradient)
        return true;
    return FOption != bgNone && FBitmap.width() > 0 && FBitmap.height() > 0;
}

QRect TEasyControlBackground::GetPaintRect() const {
    return FControl ? FControl->rect() : QRect();
}

QColor TEasyControlBackground::GetPaintBrush() const {
    return FControl ? FControl->palette().color(FControl->backgroundRole()) : QColor(Qt::white);
}

void TEasyControlBackground::SetBitmap(const QImage& Value) {
    FBitmap = Value;
    Refresh();
}

void TEasyControlBackground::SetOption(TEasyBackgroundOption Value) {
    if (Value == FOption)
        return;
    FOption = Value;
    Refresh();
    // Asked for here as well because Refresh returns early inside an update block.
    if (FControl)
        FControl->update();
}

void TEasyControlBackground::SetGradientStartColor(TEasyColor Value) {
    if (Value == FGradientStartColor)
        return;
    FGradientStartColor = Value;
    Refresh();
}

void TEasyControlBackground::SetGradientEndColor(TEasyColor Value) {
    if (Value == FGradientEndColor)
        return;
    FGradientEndColor = Value;
    Refresh();
}

void TEasyControlBackground::Refresh() {
    if (FUpdateCount > 0)
        return;
    // Paint asks for the control's update itself, so the other branch does it only when there is
    // nothing to render.
    if (NeedPaint())
        Paint();
    else if (FControl)
        FControl->update();
}

void TEasyControlBackground::Paint() {
    if (!NeedPaint())
        return;
    const QRect r = GetPaintRect();
    // The image reaches from (0, 0) to the far corner of the rectangle, so positions in it are the
    // control's own.
    FTempBackground = QImage(r.right() + 1, r.bottom() + 1, QImage::Format_RGB32);
    QPainter p(&FTempBackground);
    const int cw = FTempBackground.width();
    const int ch = FTempBackground.height();
    switch (FOption) {
    case bgStretch:
        p.drawImage(r, FBitmap);
        break;
    case bgCenter:
        // A bitmap smaller than the control leaves a margin, which gets the control's background
        // colour. For a larger one the offset is negative, and it is cut on both sides.
        p.fillRect(r, GetPaintBrush());
        p.drawImage((cw - r.left() - FBitmap.width()) / 2 + r.left(),
                    (ch - FBitmap.height()) / 2 + r.top(), FBitmap);
        break;
    case bgTile: {
        // The number of tiles rounded up: a width of 250 with tiles of 100 gives 349 / 100 = 3.
        // NeedPaint has made sure that the divisor is not 0.
        const int nx = (cw - r.left() + FBitmap.width() - 1) / FBitmap.width();
        const int ny = (ch + FBitmap.height() - 1) / FBitmap.height();
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= ny; ++j)
                p.drawImage(r.left() + i * FBitmap.width(), j * FBitmap.height(), FBitmap);
        break;
    }
    case bgHorzGradient:
    case bgVertGradient: {
        const bool horz = FOption == bgHorzGradient;
        const int size = horz ? cw : ch;
        // The lowest byte of a colour is its red part, then come green and blue, in the order
        // QColor takes them below.
        auto channel = [](TEasyColor C, int Shift) { return (quint32(C) >> Shift) & 0xFF; };
        const int s[3] = {int(channel(FGradientStartColor, 0)),
                          int(channel(FGradientStartColor, 8)),
                          int(channel(FGradientStartColor, 16))};
        const int e[3] = {int(channel(FGradientEndColor, 0)), int(channel(FGradientEndColor, 8)),
                          int(channel(FGradientEndColor, 16))};
        // The greatest difference of a channel: more bands than d + 1 would repeat colours.
        int d = 0;
        for (int k = 0; k < 3; ++k)
            d = std::max(d, std::abs(e[k] - s[k]));
        // Adding 1 makes d + 1 bands reach past the end in spite of the division's rounding. With
        // size 100 and d = 9 a band is 11 wide, and the last starts at 99. Equal colours give a
        // single band.
        const int g = size / (d + 1) + 1;
        for (int i = 0; i <= d; ++i) {
            const int at = i * g;
            // The bands can run out of room early: with size 100 and d = 255 each is 1 wide, and
            // the loop stops at the hundredth step.
            if (at >= size)
                break;
            int c[3];
            // The colour follows the band's position, not its number, so the slope is the same
            // however wide the bands are.
            for (int k = 0; k < 3; ++k)
                c[k] = (s[k] + (at * (e[k] - s[k])) / std::max(size, 1)) & 0xFF;
            const QColor col(c[0], c[1], c[2]);
            if (horz)
                p.fillRect(at, 0, g, ch, col);
            else
                p.fillRect(0, at, cw, g, col);
        }
        break;
    }
    case bgNone:
        break;
    }
    // The painter has to let go of the image before the control is asked to draw it.
    p.end();
    if (FControl)
        FControl->update();
}

// ---- drawing routines
// -----------------------------------------------------------------------------

void DrawSpellWave(QPainter& P, const QRect& Rect, const QColor& Color) {
    // Both ends are moved outwards to multiples of 6, the length of one curve segment. For a left
    // of 10 and a width of 20 the wave runs from 6 to 30.
    const int left = Rect.left() - (Rect.left() % 6);
    const int right = ((Rect.left() + Rect.width()) + 5) / 6 * 6;
    const int base = Rect.top() + Rect.height() - 1;
    static const int offsets[] = {-2, 0, 2, 0};
    // One point for every 2 pixels: 6 to 30 gives 13, which is already 1 + 3 * 4. Other numbers
    // are rounded up, and an empty rectangle still gets 4.
    const int steps = std::max(0, (right - left) / 2) + 1;
    // A Bezier curve needs 1 + 3k points.
    const int count = steps <= 3 ? 4 : 4 + 3 * ((steps - 4 + 2) / 3);
    QPainterPath path;
    std::vector<QPointF> points;
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        points.emplace_back(left + 2 * i, base + offsets[i % 4]);
    path.moveTo(points[0]);
    // Each segment starts where the last one ended and takes two control points and an end point,
    // hence the step of 3.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    P.save();
    P.setPen(QPen(Color, 1));
    P.setBrush(Qt::NoBrush);
    P.drawPath(path);
    P.restore();
}

void FillFrame(QPainter& P, const QRect& Outer, const QRect& Inner, const QColor& Color) {
    // The top and bottom bands take the full width and the side bands only the height between
    // them, so corners are not painted twice, which would show with a translucent colour.
    const QRect bands[] = {
        QRect(QPoint(Outer.left(), Outer.top()), QPoint(Outer.right(), Inner.top() - 1)),
        QRect(QPoint(Outer.left(), Inner.bottom() + 1), QPoint(Outer.right(), Outer.bottom())),
        QRect(QPoint(Outer.left(), Inner.top()), QPoint(Inner.left() - 1, Inner.bottom())),
        QRect(QPoint(Inner.right() + 1, Inner.top()), QPoint(Outer.right(), Inner.bottom()))};
    for (const QRect& b : bands) {
        const QRect r = b.intersected(Outer);
        // Where Inner touches the edge of Outer the band has no thickness and is left out.
        if (!r.isEmpty())
            P.fillRect(r, Color);
    }
}

void DrawEdgeLines(QPainter& P, const QRect& Rect, int X, const QColor& Pen, const QColor& Color) {
    P.save();
    P.setPen(Pen);
    // Pen draws the line at X + 1 and Color the one at X, side by side. Both end one pixel below
    // the rectangle's last row.
    P.drawLine(X + 1, Rect.top(), X + 1, Rect.bottom() + 1);
    P.setPen(Color);
    P.drawLine(X, Rect.top(), X, Rect.bottom() + 1);
    P.restore();
}
