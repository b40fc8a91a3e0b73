// The RTF writer: escaping, the font and colour tables, character attributes and when they are
// written, hyperlinks, paragraphs with bullets and numbers, table rows, pictures and the
// document frame.
#include "editor/model/easyrtfexport.h"

#include "editor/model/easyparserstyles.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The default font of each export here, and the source of the codes most expected strings begin
// with: size 10 is written in half points as \fs20, the fixed pitch as \fprq1, and black takes the
// first place in the colour table as \cf0.
TEasyFont MonoFont() {
    TEasyFont f;
    f.Name = QStringLiteral("Liberation Mono");
    f.Size = 10;
    f.Color = EasyRgb(0, 0, 0);
    f.Pitch = fpFixed;
    return f;
}

// One export into memory: Feed drives the exporter, the flushed document is the result.
struct TRtf {
    // Declared before the exporter so that it is destroyed after it, since the exporter writes
    // into this buffer.
    QBuffer Buffer;
    std::unique_ptr<TEasyRtfExporter> X;
    TRtf() {
        Buffer.open(QIODevice::WriteOnly);
        X = std::make_unique<TEasyRtfExporter>(Buffer, MonoFont());
    }
    // Latin-1 maps each byte to one character, so nothing is lost or merged when the output is
    // compared as text.
    QString Flush() {
        X->Flush();
        return QString::fromLatin1(Buffer.data());
    }
    // The body only: what follows the colour table, without the final brace and line breaks.
    QString Body() {
        // The colour table contains no inner braces, so the first closing brace after its start
        // ends it. The document's last character is its closing brace, which is chopped off; line
        // breaks are then removed, since they only split up the source. For a document with just a
        // header this leaves an empty string.
        const QString all = Flush();
        const qsizetype at = all.indexOf(QStringLiteral("{\\colortbl"));
        const qsizetype end = all.indexOf(QLatin1Char('}'), at);
        QString body = all.mid(end + 1);
        body.chop(1);
        body.remove(QStringLiteral("\r\n"));
        return body;
    }
};

std::unique_ptr<TCustomEasyEditorAttributes> Attrs(TEasyColor Color, TEasyFontStyles Style = 0,
                                                   TEasyColor Back = EasyNoColor) {
    auto a = std::make_unique<TCustomEasyEditorAttributes>();
    // Assign comes first because it overwrites the colour and style with the font's; called last,
    // it would undo the two setters that follow.
    a->Assign(MonoFont());
    a->SetColor(Color);
    a->SetStyle(Style);
    a->SetBkColor(Back);
    return a;
}

} // namespace

TEST(EasyRtfExport, EscapesTextAndEveryCharacterAbove127) {
    const struct {
        QString Text;
        QString Rtf;
    } cases[] = {
        {QStringLiteral("a{b}\\c"), QStringLiteral("a\\{b\\}\\\\c")},
        {QString::fromUtf8("\xC3\xA9"), QStringLiteral("\\u233?")},
        {QString::fromUtf8("\xE2\x82\xAC"), QStringLiteral("\\u8364?")},
        // A character beyond the 16-bit plane is its two surrogates, each escaped.
        {QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("\\u55357?\\u56832?")},
        {QStringLiteral("x\ty"), QStringLiteral("x\\tab y")},
        {QString(QChar(127)), QString(QChar(127))},
    };
    for (const auto& c : cases) {
        TRtf r;
        r.X->NewLine(nullptr, false);
        r.X->WriteString(c.Text, nullptr, nullptr);
        const QString body = r.Body();
        // The space belongs to the control word written before the text and is not part of it.
        // Without it, a text that starts with a letter would be read as the rest of that word.
        EXPECT_TRUE(body.endsWith(QLatin1Char(' ') + c.Rtf)) << qPrintable(body);
        // Nothing but ASCII reaches the stream.
        for (const char ch : r.Buffer.data())
            EXPECT_LT(quint8(ch), 128);
    }
    // The helper for hand-made RTF only escapes the three specials.
    EXPECT_EQ(RtfEscape(QString::fromUtf8("{\\}\xC3\xA9")),
              QString::fromUtf8("\\{\\\\\\}\xC3\xA9"));
}

TEST(EasyRtfExport, TablesHeadTheDocumentAndAnEmptyOneIsHeaderOnly) {
    // The default font and its colour are already registered before anything is written, so even
    // an empty document has font 0 and colour 0.
    const QString header = QStringLiteral("{\\rtf1\\ansi {\\fonttbl\r\n"
                                          "{\\f0\\fcharset1\\fnil\\fprq1 Liberation Mono;}}"
                                          "{\\colortbl\r\n\\red0\\green0\\blue0;}}");
    TRtf r;
    EXPECT_EQ(r.Flush(), header);
    // A document of one empty line: no body either.
    TRtf e;
    // Starting a line and writing an empty string must leave no trace, neither paragraph codes nor
    // character attributes.
    e.X->NewLine(nullptr, false);
    e.X->WriteString(QString(), nullptr, nullptr);
    EXPECT_EQ(e.Flush(), header);
}

TEST(EasyRtfExport, ColoursAndFontsAreRegisteredOnceAndResolved) {
    TRtf r;
    // The view resolves system colours through its palette.
    r.X->ResolveColor = [](TEasyColor) { return qRgb(1, 2, 3); };
    auto red = Attrs(EasyRgb(255, 0, 0));
    // A system colour is registered under its own number and turned into red, green and blue only
    // for the written colour table. The function above returns the same colour for any input, yet
    // red still comes out as 255, 0, 0, so ordinary colours do not pass through it.
    auto sys = Attrs(EasyColorHighlight);
    r.X->NewLine(nullptr, false);
    r.X->WriteString(QStringLiteral("a"), red.get(), nullptr);
    r.X->WriteString(QStringLiteral("b"), sys.get(), nullptr);
    // Red was registered with the first run and gets index 1 again instead of a new entry: black
    // is 0, red 1 and the system colour 2.
    r.X->WriteString(QStringLiteral("c"), red.get(), nullptr);
    auto serif = Attrs(EasyRgb(255, 0, 0));
    serif->SetName(QStringLiteral("Liberation Serif"));
    // The variable pitch appears as \fprq2 in the font entry. The colour is the same red as
    // before, so only the font change \f1 is written in front of the text.
    serif->SetPitch(fpVariable);
    r.X->WriteString(QStringLiteral("d"), serif.get(), nullptr);
    EXPECT_EQ(r.X->ColorTable(),
              QStringList({QString::number(EasyRgb(0, 0, 0)), QString::number(EasyRgb(255, 0, 0)),
                           QString::number(EasyColorHighlight)}));
    EXPECT_EQ(r.X->FontTable(),
              QStringList({QStringLiteral("\\fcharset1\\fnil\\fprq1 Liberation Mono"),
                           QStringLiteral("\\fcharset1\\fnil\\fprq2 Liberation Serif")}));
    const QString doc = r.Flush();
    EXPECT_TRUE(doc.contains(QStringLiteral("\\red255\\green0\\blue0;\\red1\\green2\\blue3;}")))
        << qPrintable(doc);
    EXPECT_TRUE(doc.contains(QStringLiteral("\\cf1\\f0\\fs20\\nosupersub a\\cf2 b\\cf1 c\\f1 d")))
        << qPrintable(doc);
}

TEST(EasyRtfExport, AttributesAreWrittenOnlyWhereTheyChange) {
    TRtf r;
    auto plain = Attrs(EasyRgb(0, 0, 0));
    auto bold = Attrs(EasyRgb(0, 0, 0), fsBold | fsUnderline);
    auto italic = Attrs(EasyRgb(0, 0, 0), fsItalic | fsStrikeOut);
    // Repeats the styles of the run before it, so that the script style is the only difference and
    // \sub the only code written.
    auto sub = Attrs(EasyRgb(0, 0, 0), fsItalic | fsStrikeOut);
    sub->SetScriptStyle(ssSubScript);
    auto big = Attrs(EasyRgb(0, 0, 0), fsItalic | fsStrikeOut);
    big->SetSize(14);
    big->SetScriptStyle(ssSuperScript);
    r.X->NewLine(nullptr, false);
    r.X->WriteString(QStringLiteral("a"), plain.get(), nullptr);
    r.X->WriteString(QStringLiteral("b"), plain.get(), nullptr);
    r.X->WriteString(QStringLiteral("c"), bold.get(), nullptr);
    r.X->WriteString(QStringLiteral("d"), italic.get(), nullptr);
    r.X->WriteString(QStringLiteral("e"), sub.get(), nullptr);
    r.X->WriteString(QStringLiteral("f"), big.get(), nullptr);
    // A line without a paragraph adds \par but does not reset the character attributes, so the run
    // after it, which equals the one before, needs no codes at all.
    r.X->NewLine(nullptr, true);
    r.X->WriteString(QStringLiteral("g"), big.get(), nullptr);
    // The first run sets colour, font, size and script; equal runs follow with nothing between.
    EXPECT_EQ(r.Body(), QStringLiteral("\\cf0\\f0\\fs20\\nosupersub ab\\b\\ul c"
                                       "\\b0\\i\\ulnone\\strike d\\sub e\\fs28\\super f"
                                       "\\par g"));
}

TEST(EasyRtfExport, BackgroundIsAGroupOfItsOwn) {
    TRtf r;
    // Black is already colour 0, so yellow becomes colour 1 and gives \highlight1. Closing the
    // group ends the background, and the plain run after it needs no code to switch it off.
    auto hl = Attrs(EasyRgb(0, 0, 0), 0, EasyRgb(255, 255, 0));
    auto plain = Attrs(EasyRgb(0, 0, 0));
    r.X->NewLine(nullptr, false);
    r.X->WriteString(QStringLiteral("x"), plain.get(), nullptr);
    r.X->WriteString(QStringLiteral("y"), hl.get(), nullptr);
    r.X->WriteString(QStringLiteral("z"), plain.get(), nullptr);
    EXPECT_EQ(r.Body(), QStringLiteral("\\cf0\\f0\\fs20\\nosupersub x{\\highlight1 y}z"));
}

TEST(EasyRtfExport, LinkIsAFieldAndTheAttributesAfterItAreThoseBeforeIt) {
    TRtf r;
    auto plain = Attrs(EasyRgb(0, 0, 0));
    auto link = Attrs(EasyRgb(0, 0, 255), fsUnderline);
    // The address holds each character that could break the field. A quote would end the HYPERLINK
    // argument and is written as %22, while braces and the backslash get the usual RTF escapes.
    link->SetUrl(QStringLiteral("https://example.org/?q=\"}{\\x"));
    // Same colour and style as the link. If the exporter still took the link's attributes as
    // current after the field, it would write no codes and the text would come out black and
    // plain.
    auto blue = Attrs(EasyRgb(0, 0, 255), fsUnderline);
    r.X->NewLine(nullptr, false);
    r.X->WriteString(QStringLiteral("a"), plain.get(), nullptr);
    r.X->WriteString(QStringLiteral("site"), link.get(), nullptr);
    // The field's group ended: blue and underline must be switched on again.
    r.X->WriteString(QStringLiteral("b"), blue.get(), nullptr);
    EXPECT_EQ(r.Body(),
              QStringLiteral("\\cf0\\f0\\fs20\\nosupersub a"
                             "{\\field{\\*\\fldinst {HYPERLINK \"https://example.org/?q=%22\\}\\{"
                             "\\\\x\"}}{\\fldrslt \\cf1\\ul site}}\\cf1\\ul b"));
}

TEST(EasyRtfExport, PixelsBecomeTwipsAsTheReadersRoundThem) {
    // At 96 pixels an inch a pixel is 15 twips, but 1 pixel gives 16 and 20 pixels give 299 rather
    // than 15 and 300. A plain factor of 15 therefore cannot replace the function, although it
    // fits 100, -24 and 48.
    const struct {
        int Pixels, Twips;
    } cases[] = {{0, 0}, {1, 16}, {20, 299}, {100, 1500}, {-24, -360}, {48, 720}};
    for (const auto& c : cases)
        EXPECT_EQ(EasyPixelsToTwips(c.Pixels), c.Twips) << c.Pixels;
}

TEST(EasyRtfExport, ParagraphsWithIndentsBulletsAndNumbers) {
    TRtf r;
    TCustomEasyParagraph centred, bullet1, bullet2, numbered;
    centred.SetAlignment(algCenter);
    centred.SetLeftIndent(20);
    centred.SetRightIndent(100);
    bullet1.SetNumbering(nbsBullet);
    bullet2.SetNumbering(nbsBullet);
    numbered.SetNumbering(nbsNumber);
    // Must follow SetNumbering, which restarts the count at 1 when it changes the numbering.
    numbered.SetNumber(3);
    // The second argument is false for the first line of a document only; with true the line
    // begins with \par to end the one before.
    r.X->NewLine(&centred, false);
    r.X->WriteString(QStringLiteral("c"), nullptr, nullptr);
    r.X->NewLine(&bullet1, true);
    r.X->WriteString(QStringLiteral("one"), nullptr, nullptr);
    r.X->NewLine(&bullet2, true);
    r.X->WriteString(QStringLiteral("two"), nullptr, nullptr);
    r.X->NewLine(&numbered, true);
    r.X->WriteString(QStringLiteral("n"), nullptr, nullptr);
    // Without a paragraph the line still needs \pard here, or it would go on as part of the list.
    r.X->NewLine(nullptr, true);
    r.X->WriteString(QStringLiteral("p"), nullptr, nullptr);
    // The bullet's font is registered when a bullet is needed. It follows the default font and so
    // is \f1 in the lines below.
    EXPECT_EQ(r.X->FontTable().value(1), QStringLiteral("\\fcharset1\\fnil Symbol"));
    const QStringList body = r.X->Body();
    // Five lines give six entries, so body[1] is the first line. The 20 and 100 pixel indents
    // appear as 299 and 1500 twips, and the 24 pixels of a bullet as 360.
    ASSERT_EQ(body.size(), 6);
    EXPECT_EQ(body[1], QStringLiteral("\\pard\\qc\\li299\\ri1500\\cf0\\f0\\fs20\\nosupersub c"));
    EXPECT_EQ(body[2], QStringLiteral("\\par\\pard\\ql{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt"
                                      "\\pnf1\\pnindent360{\\pntxtb\\'B7}}one"));
    // The second bullet in a row: no \pard and only the short bullet group.
    EXPECT_EQ(body[3], QStringLiteral("\\par\\ql{\\pntext\\f1\\'B7\\tab}two"));
    EXPECT_EQ(body[4], QStringLiteral("\\par\\pard\\ql{\\listtext 3.\\tab}{\\*\\pn\\pnlvlbody"
                                      "\\pnindent360\\pntxta 3.}n"));
    EXPECT_EQ(body[5], QStringLiteral("\\par\\pard p"));
}

TEST(EasyRtfExport, TableRowClosesTheCellsItsTextLeftOpen) {
    TRtf r;
    TCustomEasyTable table;
    TCustomEasyTableRow* row = table.AddRow(0);
    for (int i = 0; i < 3; ++i)
        table.AddColumn(0);
    // Each of the last two cells departs from the row in its own way, to show which codes a cell
    // writes itself: a background gives \clcbpat, a top margin of its own \clpaddt, and missing
    // sides \brdrnone. The first cell inherits everything and has only its borders.
    row->Cells().Items(1)->SetBackColor(EasyRgb(0, 255, 0));
    row->Cells().Items(2)->SetTopMargin(10);
    row->Cells().Items(2)->SetFrame({tfAbove});
    r.X->NewLine(row, false);
    // In a row a tab does not write \tab but ends the current cell with \cell. One tab in a row of
    // three leaves two cells open.
    r.X->WriteString(QStringLiteral("a\tb"), nullptr, nullptr);
    // Starting the next line is what closes the row, so the missing \cell codes and \row end up in
    // the row's entry and not in that of the new line.
    r.X->NewLine(nullptr, true);
    r.X->WriteString(QStringLiteral("after"), nullptr, nullptr);
    const QStringList body = r.X->Body();
    ASSERT_EQ(body.size(), 3);
    const QString all4 = QStringLiteral("\\brdrs\\brdrw10");
    // Cell edges are running totals in pixels, 60, 120 and 180, each converted as a whole. Adding
    // up converted widths could drift because of the rounding.
    auto tw = [](int Pixels) { return QString::number(EasyPixelsToTwips(Pixels)); };
    const QString cell =
        QStringLiteral("\\clNoWrap\\clbrdrt%1\\clbrdrb%1\\clbrdrl%1\\clbrdrr%1").arg(all4);
    // Margins 4, 4, 2, 2 and cells 60 pixels wide, as a new table has them.
    EXPECT_EQ(body[1],
              QStringLiteral("\\pard\\trowd\\trgaph") + tw(4) + QStringLiteral("\\trleft") +
                  tw(-4) + QStringLiteral("\\trql\\trautofit1\\trpaddl") + tw(4) +
                  QStringLiteral("\\trpaddr") + tw(4) + QStringLiteral("\\trpaddt") + tw(2) +
                  QStringLiteral("\\trpaddb") + tw(2) +
                  QStringLiteral("\\trbrdrt%1\\trbrdrb%1\\trbrdrl%1\\trbrdrr%1").arg(all4) + cell +
                  QStringLiteral("\\cellx") + tw(60) + cell + QStringLiteral("\\clcbpat1\\cellx") +
                  tw(120) + QStringLiteral("\\clNoWrap\\clpaddt") + tw(10) +
                  QStringLiteral("\\clbrdrt%1\\clbrdrb\\brdrnone\\clbrdrl\\brdrnone"
                                 "\\clbrdrr\\brdrnone\\cellx")
                      .arg(all4) +
                  tw(180) +
                  // One tab closed a cell; closing the row closes the other two.
                  QStringLiteral("\\cf0\\f0\\fs20\\nosupersub a\\cell b\\cell\\cell\\row\\pard"));
    // After a row no \par: the row ended the paragraph.
    EXPECT_EQ(body[2], QStringLiteral(" after"));
}

TEST(EasyRtfExport, PicturesAsBitmapsOrAsTheHandlersReference) {
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(0x11, 0x22, 0x33));
    TCustomEasyEditorObject pic;
    pic.SetInternalObject(img);
    // The size on the page is the object's 30 by 20, not the 3 by 2 of the image, and it is
    // written in pixels.
    pic.SetWidth(30);
    pic.SetHeight(20);
    pic.SetSource(QStringLiteral("a\"b.png"));
    {
        TRtf r;
        r.X->NewLine(nullptr, false);
        r.X->WriteString(QString(), nullptr, &pic);
        const QString body = r.Body();
        const QRegularExpression re(QStringLiteral("^\\{\\\\pict\\\\dibitmap0\\\\wbmwidthbytes(\\d+"
                                                   ")\\\\picw30\\\\pich20 ([0-9A-F]+)\\}$"));
        const QRegularExpressionMatch m = re.match(body);
        ASSERT_TRUE(m.hasMatch()) << qPrintable(body);
        // The bitmap starts with its info header (40 bytes), not the file header.
        const QByteArray data = QByteArray::fromHex(m.captured(2).toLatin1());
        ASSERT_GE(data.size(), 40);
        EXPECT_EQ(quint8(data[0]), 40);
        // The info header keeps the bits per pixel at offset 14. Rows of a bitmap are padded to
        // four bytes, so three pixels take 12 bytes: with 24 bits, (72 + 31) / 32 is 3, times 4;
        // with 32 bits it is the same.
        const int bpp = quint8(data[14]);
        EXPECT_EQ(m.captured(1).toInt(), ((3 * bpp + 31) / 32) * 4);
        EXPECT_EQ(r.X->Body().size(), 3); // the picture has a line of its own
    }
    {
        TRtf r;
        // Source arrives holding the object's own source and is written as the handler leaves it.
        // Setting Handled puts that reference in place of the bitmap data. Its quote becomes %22,
        // as in a link.
        r.X->OnWriteImage = [](TCustomEasyExporter*, const QImage& G, QString& Source,
                               bool& Handled) {
            EXPECT_EQ(G.size(), QSize(3, 2));
            Source = QStringLiteral("img/") + Source;
            Handled = true;
        };
        r.X->NewLine(nullptr, false);
        r.X->WriteString(QString(), nullptr, &pic);
        EXPECT_EQ(r.Body(), QStringLiteral("{\\pict\\picw30\\pich20 {\\*\\pictsrc {PICTSOURCE "
                                           "\"img/a%22b.png\"}}}"));
    }
    // An object without a picture writes nothing.
    TRtf r;
    TCustomEasyEditorObject empty;
    r.X->NewLine(nullptr, false);
    r.X->WriteString(QString(), nullptr, &empty);
    EXPECT_EQ(r.Body(), QString());
}

TEST(EasyRtfExport, ProgressCountsTheLinesStarted) {
    TRtf r;
    std::vector<std::pair<int, int>> seen;
    r.X->SetLineCount(3);
    r.X->OnProgress = [&](TCustomEasyExporter*, int Pos, int Size) { seen.push_back({Pos, Size}); };
    r.X->NewLine(nullptr, false);
    r.X->NewLine(nullptr, true);
    r.X->NewLine(nullptr, true);
    // Three lines are started but only two notices arrive, and the position stops at 2 of 3, so a
    // caller must not wait for it to reach the line count.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
}
