/*
 * Turns a document fed run by run into Rich Text Format. NewLine opens each output line and lets
 * WriteParagraph or OpenTableRow write its paragraph or row words; WriteString then adds text,
 * links or pictures, with control words for the attributes that changed. The body gathers in
 * FStrings while AddFont and AddColor hand out table indexes that the body refers to by number.
 * Flush comes last: it closes an open row, puts both tables in front of the body and sends the
 * whole to the stream. The calls share flags such as the open row and the last numbering.
 */
#include "editor/model/easyrtfexport.h"

#include "foundation/myunicode.h"

#include <QPainter>

#include <cmath>

namespace {

// The classic light desktop's colours for the system colour indexes, for an export that no view
// told how to resolve them.
QRgb ClassicSysColor(int Index) {
    switch (Index) {
    case 5: // window
        return qRgb(255, 255, 255);
    case 8: // window text
        return qRgb(0, 0, 0);
    case 13: // highlight
        return qRgb(0, 120, 215);
    case 14: // highlight text
        return qRgb(255, 255, 255);
    case 16: // button shadow
        return qRgb(160, 160, 160);
    default:
        // Indexes not listed above share one light grey, so a colour is returned for any index.
        return qRgb(240, 240, 240);
    }
}

// Bytes of the legacy code page as RTF text: seven-bit bytes as they are, the others as \'hh.
QString AnsiBytes(const QString& S) {
    // Backslashes and braces pass through unescaped here, because the font entries Flush hands in
    // already hold control words such as \fcharset.
    const QByteArray b = TEncoding::ANSI()->Encode(S);
    QString out;
    out.reserve(b.size());
    for (const char c : b) {
        // Plain char may be signed: without the cast a byte such as 0xE9 could be negative and
        // pass the test for seven bits. As it is, 0xE9 becomes \'e9.
        const auto u = quint8(c);
        if (u < 128)
            out += QChar(u);
        else
            out += QStringLiteral("\\'%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The RTF escape of text: \, { and } with a backslash, every UTF-16 unit above 127 as \uN with
// a question mark for readers that cannot show it. Tab is the caller's.
void AppendEscaped(QString& Out, QChar C) {
    const char16_t u = C.unicode();
    if (u >= 128) {
        Out += QStringLiteral("\\u%1?").arg(uint(u));
    } else if (u == u'\\' || u == u'{' || u == u'}') {
        Out += QLatin1Char('\\');
        Out += C;
    } else {
        Out += C;
    }
}

// Text inside a quoted field argument: escaped as text, and a quotation mark as %22 so that
// it cannot end the argument.
QString QuotedArgument(const QString& S) {
    QString out;
    for (const QChar c : S)
        if (c == u'"')
            out += QStringLiteral("%22");
        else
            AppendEscaped(out, c);
    return out;
}

// The three arrays are parallel: WriteAttributes uses one index for the style bit, its word to
// switch on and its word to switch off, so a new style needs an entry at the same place in each
// and a higher loop bound.
const char* const KStyleOn[] = {"\\b", "\\i", "\\ul", "\\strike"};
const char* const KStyleOff[] = {"\\b0", "\\i0", "\\ulnone", "\\strike0"};
const TEasyFontStyle KStyleOrder[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};

} // namespace

// The factors come to about 15 twips for a pixel, with a rounding after each step: 100 pixels give
// 567 and then 1500. EasyRtfTwipsToPixels in the importer undoes the steps in reverse order.
int EasyPixelsToTwips(int Pixels) {
    return int(EasyMulDivRound(EasyMulDivRound(Pixels, 567, 100), 254, 96));
}

QString RtfEscape(const QString& S) {
    QString out;
    out.reserve(S.size());
    for (const QChar c : S) {
        // Characters above 127 stay as they are, unlike in AppendEscaped, so the result need not
        // be ASCII. For example a{b} becomes a\{b\}.
        if (c == u'\\' || c == u'{' || c == u'}')
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// ---- TCustomEasyExporter -----------------------------------------------------------------------

TCustomEasyExporter::TCustomEasyExporter(QIODevice& Stream, const TEasyFont& DefaultFont)
    : FStream(Stream), FDefaultFont(DefaultFont) {}

TCustomEasyExporter::~TCustomEasyExporter() = default;

void TCustomEasyExporter::DoProgress(int APos, int ASize) {
    if (OnProgress)
        OnProgress(this, APos, ASize);
}

bool TCustomEasyExporter::DoWriteImage(const QImage& Graphic, QString& Source) {
    bool handled = false;
    if (OnWriteImage)
        OnWriteImage(this, Graphic, Source, handled);
    // The handler got Source by reference, so a change it made reaches the caller together with
    // this answer.
    return handled;
}

// System colours are resolved first, by the view's function or the classic table; no colour at all
// means the default font's. Other values hold red in the lowest byte, so 255 is pure red and 65280
// pure green.
QRgb TCustomEasyExporter::ColorToRgb(TEasyColor Color) const {
    if (EasyIsSysColor(Color))
        return ResolveColor ? ResolveColor(Color) : ClassicSysColor(int(quint32(Color) & 0xFF));
    if (Color == EasyNoColor)
        return ColorToRgb(FDefaultFont.Color);
    const auto c = quint32(Color);
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void TCustomEasyExporter::WriteOut(const QByteArray& Bytes) {
    // A failed write returns -1, which differs from the size just as a short one does. The flag
    // stays set once raised; nothing in the class clears it.
    if (FStream.write(Bytes) != Bytes.size())
        FWriteFailed = true;
}

// ---- TEasyRtfExporter --------------------------------------------------------------------------

TEasyRtfExporter::TEasyRtfExporter(QIODevice& Stream, const TEasyFont& DefaultFont)
    : TCustomEasyExporter(Stream, DefaultFont) {
    // Append adds to the last entry of FStrings, so the list must hold one from the start.
    FStrings << QString();
    // Being added first, the default colour and the default font get index 0 in their tables.
    AddColor(DefaultFont.Color);
    AddFont(DefaultFont.Name, DefaultFont.Charset, DefaultFont.Pitch);
    FDefaultAttrs = std::make_unique<TCustomEasyEditorAttributes>();
    FDefaultAttrs->Assign(DefaultFont);
    // Text written without attributes must not be wrapped in a highlight group, which WriteString
    // does for any background other than EasyNoColor.
    FDefaultAttrs->SetBkColor(EasyNoColor);
    FDefaultAttrs->SetScriptStyle(ssNormal);
    FAttributes = std::make_unique<TCustomEasyEditorAttributes>();
    FAttributes->Assign(*FDefaultAttrs);
}

TEasyRtfExporter::~TEasyRtfExporter() = default;

// Returns the index of a colour, adding it on first use. The key is the stored value, not its red,
// green and blue, so a system colour and an equal fixed one have entries of their own; Flush
// resolves them. Entries are never moved, since the body already refers to their numbers.
int TEasyRtfExporter::AddColor(TEasyColor Color) {
    const auto it = FIntColorTable.constFind(Color);
    if (it != FIntColorTable.constEnd())
        return *it;
    const int index = int(FColorTable.size());
    FColorTable << QString::number(Color);
    FIntColorTable.insert(Color, index);
    return index;
}

// The finished entry is the key, so one font name with two character sets or two pitches takes two
// indexes. A fixed-pitch font with character set 0 gives "\fcharset0\fnil\fprq1 Name"; the default
// pitch writes no \fprq word.
int TEasyRtfExporter::AddFont(const QString& Name, int Charset, TEasyFontPitch Pitch) {
    QString entry = QStringLiteral("\\fcharset%1\\fnil").arg(Charset);
    if (Pitch == fpFixed)
        entry += QStringLiteral("\\fprq1");
    else if (Pitch == fpVariable)
        entry += QStringLiteral("\\fprq2");
    entry += QLatin1Char(' ') + Name;
    const auto it = FIntFontTable.constFind(entry);
    if (it != FIntFontTable.constEnd())
        return *it;
    const int index = int(FFontTable.size());
    FFontTable << entry;
    FIntFontTable.insert(entry, index);
    return index;
}

void TEasyRtfExporter::Append(const QString& S) {
    FStrings.last() += S;
}

// Compares the run with FAttributes, the attributes a reader has in effect at this point, and
// brings those up to date as it writes. Background and link are not handled here: WriteString
// gives them groups of their own. The result tells WriteString whether a control word now stands
// right before the text.
bool TEasyRtfExporter::WriteAttributes(const TCustomEasyEditorAttributes& A) {
    TCustomEasyEditorAttributes& cur = *FAttributes;
    const bool first = FFirstTime;
    QString out;
    if (first || A.Color() != cur.Color()) {
        out += QStringLiteral("\\cf%1").arg(AddColor(A.Color()));
        cur.SetColor(A.Color());
    }
    if (first || A.Name() != cur.Name() || A.Charset() != cur.Charset() ||
        A.Pitch() != cur.Pitch()) {
        out += QStringLiteral("\\f%1").arg(AddFont(A.Name(), A.Charset(), A.Pitch()));
        cur.SetName(A.Name());
        cur.SetCharset(A.Charset());
        cur.SetPitch(A.Pitch());
    }
    if (first || A.Size() != cur.Size()) {
        // RTF counts font sizes in half points, so size 10 is written as \fs20.
        out += QStringLiteral("\\fs%1").arg(A.Size() * 2);
        cur.SetSize(A.Size());
    }
    if (A.Style() != cur.Style()) {
        // Styles switch one at a time: going from bold to bold italic writes \i alone, and back
        // again \i0.
        for (int i = 0; i < 4; ++i) {
            const bool on = A.Style() & KStyleOrder[i];
            if (on != bool(cur.Style() & KStyleOrder[i]))
                out += QLatin1String(on ? KStyleOn[i] : KStyleOff[i]);
        }
        cur.SetStyle(A.Style());
    }
    if (first || A.ScriptStyle() != cur.ScriptStyle()) {
        switch (A.ScriptStyle()) {
        case ssNormal:
            out += QStringLiteral("\\nosupersub");
            break;
        case ssSubScript:
            out += QStringLiteral("\\sub");
            break;
        case ssSuperScript:
            out += QStringLiteral("\\super");
            break;
        }
        cur.SetScriptStyle(A.ScriptStyle());
    }
    FFirstTime = false;
    Append(out);
    return !out.isEmpty();
}

// Escapes a run and, inside a table row, turns tabs into cell ends. It counts those in FCurCell
// for CloseTableRow, so a run must pass through here just once.
QString TEasyRtfExporter::EscapeText(const QString& S) {
    QString out;
    out.reserve(S.size() + 8);
    for (const QChar c : S) {
        if (c == u'\t') {
            if (FWasTableRow) {
                out += QStringLiteral("\\cell ");
                ++FCurCell;
            } else {
                out += QStringLiteral("\\tab ");
            }
        } else {
            AppendEscaped(out, c);
        }
    }
    return out;
}

// An object takes precedence: when one is given, S and Attributes are ignored. For text the order
// matters: the field group is opened first, then the attribute words are written, then the text,
// so that the words of a link fall inside its group.
void TEasyRtfExporter::WriteString(const QString& S, const TCustomEasyEditorAttributes* Attributes,
                                   const TCustomEasyEditorObject* AObject) {
    if (S.isEmpty() && !AObject)
        return;
    if (AObject) {
        if (!AObject->InternalObject().isNull())
            WritePicture(*AObject);
        FNewLine = false;
        return;
    }
    const TCustomEasyEditorAttributes& attrs = Attributes ? *Attributes : *FDefaultAttrs;
    const QString url = attrs.Url();
    // The link's text is a group of its own: what it switches on ends with it, so the
    // attributes in effect afterwards are those from before the field.
    std::unique_ptr<TCustomEasyEditorAttributes> beforeField;
    // WriteAttributes clears FFirstTime, but for a link it does so inside the group. If the link
    // is the first run, its words lose their effect at the closing brace, and the next run must
    // again write the full set.
    const bool firstBefore = FFirstTime;
    if (!url.isEmpty()) {
        beforeField = std::make_unique<TCustomEasyEditorAttributes>();
        beforeField->Assign(*FAttributes);
        Append(QStringLiteral("{\\field{\\*\\fldinst {HYPERLINK \"%1\"}}{\\fldrslt ")
                   .arg(QuotedArgument(url)));
    }
    const bool wrote = WriteAttributes(attrs);
    const QString text = EscapeText(S);
    // The space ends the control word before it, and a reader swallows it. Without it the text "5"
    // after \fs20 would read as \fs205; where no control word precedes, a space would show up in
    // the text.
    if (attrs.BkColor() == EasyNoColor) {
        if (!wrote && !FNewLine && url.isEmpty())
            Append(text);
        else
            Append(QLatin1Char(' ') + text);
    } else {
        // The highlight lasts as long as its group, so FAttributes need not track it. The text
        // goes in with the last arg call, which keeps a %1 or %2 inside it from being replaced.
        Append(QStringLiteral("{\\highlight%1 %2}").arg(AddColor(attrs.BkColor())).arg(text));
    }
    if (beforeField) {
        // One brace closes the \fldrslt group, the other the field.
        Append(QStringLiteral("}}"));
        FAttributes->Assign(*beforeField);
        FFirstTime = firstBefore;
    }
    FNewLine = false;
}

// A row left open is closed on its own line before the next one begins. The paragraph break is
// written at the start of the new line, not at the end of the old one.
void TEasyRtfExporter::NewLine(TCustomEasyParagraph* Paragraph, bool StartNewLine) {
    const bool wasRow = FWasTableRow;
    if (FWasTableRow)
        CloseTableRow();
    FStrings << QString();
    // Tells WriteString that control words open this line, so that its first text is set off by a
    // space.
    FNewLine = StartNewLine || Paragraph;
    // After a table row no \par is needed, as \row has already ended the line.
    if (StartNewLine && !wasRow)
        Append(QStringLiteral("\\par"));
    if (Paragraph && Paragraph->IsTable()) {
        OpenTableRow(static_cast<TCustomEasyTableRow&>(*Paragraph));
    } else if (Paragraph) {
        WriteParagraph(*Paragraph);
        FWasParagraph = true;
    } else {
        // A line without a paragraph after one that had one must drop the alignment and indents
        // still in effect.
        if (FWasParagraph)
            Append(QStringLiteral("\\pard"));
        FWasParagraph = false;
    }
    if (StartNewLine) {
        // Progress counts line starts, against the LineCount the caller has set.
        ++FIndex;
        DoProgress(FIndex, LineCount());
    }
}

void TEasyRtfExporter::WriteParagraph(TCustomEasyParagraph& P) {
    const TEasyNumberingStyle numbering = P.Numbering();
    // Between two bulleted paragraphs \pard is left out, because it would end the bullet
    // definition that the first one wrote; the second then repeats just the visible \pntext label.
    const bool bullets = numbering == nbsBullet && FParNumbering == nbsBullet;
    QString out;
    if (!bullets)
        out += QStringLiteral("\\pard");
    switch (P.Alignment()) {
    case algLeft:
        out += QStringLiteral("\\ql");
        break;
    case algCenter:
        out += QStringLiteral("\\qc");
        break;
    case algRight:
        out += QStringLiteral("\\qr");
        break;
    case algJustify:
        out += QStringLiteral("\\qj");
        break;
    }
    if (P.FirstIndent() != 0)
        out += QStringLiteral("\\fi%1").arg(EasyPixelsToTwips(P.FirstIndent()));
    if (P.LeftIndent() != 0)
        out += QStringLiteral("\\li%1").arg(EasyPixelsToTwips(P.LeftIndent()));
    if (P.RightIndent() != 0)
        out += QStringLiteral("\\ri%1").arg(EasyPixelsToTwips(P.RightIndent()));
    if (numbering == nbsBullet) {
        // The symbol font enters the font table with the first bullet, so a document without
        // bullets does not list it.
        if (FSymbolFont < 0)
            FSymbolFont = AddFont(QStringLiteral("Symbol"), 1, fpDefault);
        if (FParNumbering == nbsBullet)
            out += QStringLiteral("{\\pntext\\f%1\\'B7\\tab}").arg(FSymbolFont);
        else
            out += QStringLiteral("{\\pntext\\f%1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf%1\\pnindent360"
                                  "{\\pntxtb\\'B7}}")
                       .arg(FSymbolFont);
        // The label ends with a brace, not a control word, so the text after it needs no space.
        FNewLine = false;
    } else if (numbering == nbsNumber) {
        // Both places marked %1 take the number: for 3 the label reads "3." and the text after the
        // number is set the same way. The importer recognises \listtext and \pntext at the start
        // of a group and drops the label.
        out += QStringLiteral("{\\listtext %1.\\tab}{\\*\\pn\\pnlvlbody\\pnindent360\\pntxta %1.}")
                   .arg(P.Number());
        FNewLine = false;
    }
    FParNumbering = numbering;
    Append(out);
}

// Writes the row's properties and then one definition for each cell. From here until
// CloseTableRow, tabs in the text end cells.
void TEasyRtfExporter::OpenTableRow(TCustomEasyTableRow& Row) {
    FWasTableRow = true;
    FCurCell = 0;
    FCellCount = Row.GetCellCount();
    auto tw = [](int V) { return QString::number(EasyPixelsToTwips(V)); };
    // Each border word is followed by its style, even when there is none. The importer relies on
    // this order: it takes \brdrnone as removing the side named last.
    auto side = [](const TEasyTableFrames& Frame, TEasyTableFrame Side) {
        return Frame.Contains(Side) ? QStringLiteral("\\brdrs\\brdrw10")
                                    : QStringLiteral("\\brdrnone");
    };
    QString out;
    if (Row.IsFirstRow())
        out += QStringLiteral("\\pard");
    out += QStringLiteral("\\trowd");
    out += QStringLiteral("\\trgaph") + tw(Row.LeftMargin());
    // The offset goes out without the left margin, and the importer adds the margin back, which is
    // why \trgaph stands before \trleft. An indent of 20 pixels with a margin of 5 is written as
    // 15 pixels, or 225 twips.
    out += QStringLiteral("\\trleft") + tw(Row.LeftIndent() - Row.LeftMargin());
    switch (Row.Alignment()) {
    case algCenter:
        out += QStringLiteral("\\trqc");
        break;
    case algRight:
        out += QStringLiteral("\\trqr");
        break;
    default:
        out += QStringLiteral("\\trql");
        break;
    }
    out += QStringLiteral("\\trautofit1");
    out += QStringLiteral("\\trpaddl") + tw(Row.LeftMargin());
    out += QStringLiteral("\\trpaddr") + tw(Row.RightMargin());
    out += QStringLiteral("\\trpaddt") + tw(Row.TopMargin());
    out += QStringLiteral("\\trpaddb") + tw(Row.BottomMargin());
    const TEasyTableFrames frame = Row.Frame();
    out += QStringLiteral("\\trbrdrt") + side(frame, tfAbove);
    out += QStringLiteral("\\trbrdrb") + side(frame, tfBelow);
    out += QStringLiteral("\\trbrdrl") + side(frame, tfLeftSide);
    out += QStringLiteral("\\trbrdrr") + side(frame, tfRightSide);
    int right = 0;
    for (int i = 0; i < FCellCount; ++i) {
        const TCustomEasyTableDataCell& cell = *Row.Cells().Items(i);
        out += QStringLiteral("\\clNoWrap");
        // A margin taken from the row is not repeated; the \trpadd words already give it.
        if (!cell.ParentLeftMargin())
            out += QStringLiteral("\\clpaddl") + tw(cell.LeftMargin());
        if (!cell.ParentRightMargin())
            out += QStringLiteral("\\clpaddr") + tw(cell.RightMargin());
        if (!cell.ParentTopMargin())
            out += QStringLiteral("\\clpaddt") + tw(cell.TopMargin());
        if (!cell.ParentBottomMargin())
            out += QStringLiteral("\\clpaddb") + tw(cell.BottomMargin());
        const TEasyTableFrames cf = cell.Frame();
        out += QStringLiteral("\\clbrdrt") + side(cf, tfAbove);
        out += QStringLiteral("\\clbrdrb") + side(cf, tfBelow);
        out += QStringLiteral("\\clbrdrl") + side(cf, tfLeftSide);
        out += QStringLiteral("\\clbrdrr") + side(cf, tfRightSide);
        if (cell.BackColor() != EasyColorWindow)
            out += QStringLiteral("\\clcbpat%1").arg(AddColor(cell.BackColor()));
        if (cell.BorderColor() != EasyColorWindowText)
            out += QStringLiteral("\\clcfpat%1").arg(AddColor(cell.BorderColor()));
        // \cellx names the cell's right edge, not its width: widths of 100 and 50 give edges at
        // 100 and 150. Adding up in pixels keeps the rounding to twips from piling up. The word
        // closes the cell's definition, so it comes last.
        right += cell.GetWidth();
        out += QStringLiteral("\\cellx") + tw(right);
    }
    Append(out);
}

void TEasyRtfExporter::CloseTableRow() {
    QString out;
    // Tabs separate cells, so the text of three cells holds two and leaves FCurCell at 2; the loop
    // adds the third \cell. Cells with no text at all are filled up in the same way.
    for (int i = FCurCell; i < FCellCount; ++i)
        out += QStringLiteral("\\cell");
    out += QStringLiteral("\\row\\pard");
    Append(out);
    FWasTableRow = false;
}

void TEasyRtfExporter::WritePicture(const TCustomEasyEditorObject& AObject) {
    const int w = AObject.Width();
    const int h = AObject.Height();
    const QImage graphic = AObject.InternalObject();
    QString source = AObject.Source();
    if (DoWriteImage(graphic, source)) {
        // The source goes in with the last arg call, so the %22 that QuotedArgument may put into
        // it is not taken for a place marker.
        Append(QStringLiteral("{\\pict\\picw%1\\pich%2 {\\*\\pictsrc {PICTSOURCE \"%3\"}}}")
                   .arg(w)
                   .arg(h)
                   .arg(QuotedArgument(source)));
        return;
    }
    // Pixels go out as a device-independent bitmap; one with transparency is laid on white
    // first, as a reader that knows no alpha would show it.
    QImage bitmap(graphic.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter p(&bitmap);
        p.drawImage(0, 0, graphic);
    }
    if (!FPicStream)
        FPicStream = std::make_unique<QBuffer>();
    // QBuffer ignores setData while it is open, so the buffer kept from the previous picture must
    // be closed before it is emptied.
    FPicStream->close();
    FPicStream->setData(QByteArray());
    FPicStream->open(QIODevice::WriteOnly);
    bitmap.save(FPicStream.get(), "BMP");
    const QByteArray& bytes = FPicStream->data();
    constexpr int fileHeader = 14;
    // When saving produced too little to hold the bit count read below, the picture is left out.
    if (bytes.size() < fileHeader + 16)
        return;
    // Bits per pixel from the bitmap's own header; rows are padded to four bytes.
    const int bpp = quint8(bytes[fileHeader + 14]) | (quint8(bytes[fileHeader + 15]) << 8);
    // For a width of 3 at 24 bits, 72 bits round up to three 32-bit units, or 12 bytes.
    const int rowBytes = ((bitmap.width() * bpp + 31) / 32) * 4;
    FStrings << QString();
    // \dibitmap data starts after the bitmap's file header, so those 14 bytes are cut off; the
    // importer's LoadPicture puts them back. The width and height are those of the object, which
    // may differ from the image's.
    Append(QStringLiteral("{\\pict\\dibitmap0\\wbmwidthbytes%1\\picw%2\\pich%3 %4}")
               .arg(rowBytes)
               .arg(w)
               .arg(h)
               .arg(BytesToHex(bytes.mid(fileHeader))));
}

// Assembles the document and writes it in one piece. System colours are resolved here, so
// ResolveColor must be set before this call. Nothing is cleared afterwards: a second call would
// write the whole document again.
void TEasyRtfExporter::Flush() {
    if (FWasTableRow)
        CloseTableRow();
    QString out = QStringLiteral("{\\rtf1\\ansi {\\fonttbl\r\n");
    for (int i = 0; i < FFontTable.size(); ++i)
        out += QStringLiteral("{\\f%1%2;}").arg(i).arg(AnsiBytes(FFontTable[i]));
    out += QStringLiteral("}{\\colortbl\r\n");
    for (const QString& c : FColorTable) {
        // The list keeps colours as decimal text in index order, so the n-th entry written is what
        // \cf and \highlight call n.
        const QRgb rgb = ColorToRgb(TEasyColor(c.toLongLong()));
        out += QStringLiteral("\\red%1\\green%2\\blue%3;")
                   .arg(qRed(rgb))
                   .arg(qGreen(rgb))
                   .arg(qBlue(rgb));
    }
    out += QLatin1Char('}');
    // A body that holds nothing (an empty document) is left out.
    bool empty = true;
    for (const QString& line : FStrings)
        if (!line.isEmpty()) {
            empty = false;
            break;
        }
    if (!empty)
        for (const QString& line : FStrings)
            out += line + QStringLiteral("\r\n");
    out += QLatin1Char('}');
    // Everything above 127 was escaped: the text is ASCII.
    WriteOut(out.toLatin1());
}
