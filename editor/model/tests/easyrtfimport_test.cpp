/*
 * Feeds RTF text to the reader and checks the calls it makes: text runs, paragraph breaks, table
 * rows and pictures. Most tests go through Read, which attaches a recorder to a reader, parses and
 * hands back the recorded calls, to be compared as one log string or picked apart by index. Where
 * a live object matters, such as a table row with its cells, a test sets its own callback. The
 * later tests bound the work and output by the length of the text, even for damaged RTF. Pixels
 * per inch are global, so the test changing them puts them back.
 */
#include "editor/model/easyrtfimport.h"

#include "editor/model/tests/rtfrecorder.h"
#include "editor/model/tests/testseeds.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>

namespace {

// A caller passes its own reader when it needs a default font, or wants the font table, colour
// table or token count after the parse; otherwise a local one serves for this single text.
TRtfRecorder Read(const QString& Rtf, TEasyRtfImporter* Reader = nullptr) {
    TEasyRtfImporter own;
    TEasyRtfImporter& reader = Reader ? *Reader : own;
    TRtfRecorder rec;
    rec.Attach(reader);
    reader.ParseString(Rtf);
    return rec;
}

QString Log(const char* Rtf) {
    return Read(QString::fromLatin1(Rtf)).Log();
}

// The text calls only.
std::vector<TRtfCall> Runs(const TRtfRecorder& Rec) {
    // The copies keep the order of the calls, so an index counts text runs whatever breaks or row
    // calls stand between them.
    std::vector<TRtfCall> result;
    for (const TRtfCall& c : Rec.Calls)
        if (c.Kind == TRtfCall::Text)
            result.push_back(c);
    return result;
}

// A small picture as the hexadecimal text of a device-independent bitmap (a bitmap file
// without its 14-byte file header).
QString DibHex(const QImage& Image) {
    QByteArray bmp;
    // QBuffer writes straight into bmp, so the bytes are complete after save without closing the
    // buffer.
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    Image.save(&buffer, "BMP");
    // Two digits come from one byte, so the length is even; the Pictures test cuts off the last
    // digit to get broken data.
    return QString::fromLatin1(bmp.mid(14).toHex());
}

QString FixturePath(const QString& Name) {
    return QStringLiteral(CORVEL_TEST_DATA "/rtf/") + Name;
}

} // namespace

TEST(RtfReader, RunsBreaksAndRows) {
    const struct {
        const char* Rtf;
        // Decoded as UTF-8, whereas the RTF goes in as Latin-1, one character for one byte.
        const char* Want;
    } cases[] = {
        {"{\\rtf1 a\\b b\\b0 c}", "\"a\" \"b\":b \"c\""},
        {"{\\rtf1 x\\par y}", "\"x\" / \"y\""},
        {"{\\rtf1 x\\par}", "\"x\" /"},
        {"{\\rtf1 x\\par\\par y}", "\"x\" / / \"y\""},
        {"{\\rtf1 caf\\'e9s \\'e9}", "\"caf\xc3\xa9s \xc3\xa9\""},
        {"{\\rtf1 \\u8364\\'80!}", "\"\xe2\x82\xac!\""},
        {"{\\rtf1 \\u8364 ?!}", "\"\xe2\x82\xac!\""},
        {"{\\rtf1 \\uc2\\u8364\\'80\\'81!}", "\"\xe2\x82\xac!\""},
        {"{\\rtf1 \\uc0\\u8364\\'80}", "\"\xe2\x82\xac\xc2\x80\""},
        {"{\\rtf1 {\\uc2 \\u8364 ab}\\u8364 ab}", "\"\xe2\x82\xac\" \"\xe2\x82\xac"
                                                  "b\""},
        {"{\\rtf1 \\u-10179\\'3f\\u-8704\\'3f}", "\"\xf0\x9f\x98\x80\""},
        {"{\\rtf1 a\\{b\\}c\\\\d|e}", "\"a{b}c\\d|e\""},
        {"{\\rtf1 a\\line b\\tab c\\endash\\lquote d\\rquote}", "\"a\" \"\\n\" \"b\\tc-'d'\""},
        {"{\\rtf1 x{\\i y{\\b z}}w}", "\"x\" \"y\":i \"z\":bi \"w\""},
        {"{\\rtf1\\b\\i x\\plain y}", "\"x\":bi \"y\""},
        {"{\\rtf1\\ul x\\ulnone y\\strike z\\strike0 w}", "\"x\":u \"y\" \"z\":s \"w\""},
        {"{\\rtf1 H{\\sub 2}O x{\\super 2}{\\super\\nosupersub 3}}",
         "\"H\" \"2\":v \"O x\" \"2\":^ \"3\""},
        {"{\\rtf1{\\pntext\\f1\\'B7\\tab}text}", "&* \"text\""},
        {"{\\rtf1 a\\par{\\listtext 1.\\tab}b\\par c}", "\"a\" /# \"b\" / \"c\""},
        {"{\\rtf1\\qc x\\par\\pard y}", "&c \"x\" / \"y\""},
        {"{\\rtf1\\qc x\\par y}", "&c \"x\" /c \"y\""},
        {"{\\rtf1 x\\par\\qr y}", "\"x\" /r \"y\""},
        {"{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row}", "[0 \"a\" \"\\tb\" ]2"},
        {"{\\rtf1 p\\par\\trowd\\cellx1000 a\\cell\\row\\trowd\\cellx1000 b\\cell\\row q}",
         "\"p\" / [0 \"a\" ]1 [1 \"b\" ]1 \"q\""},
        {"{\\rtf1\\trowd\\cellx900 a\\par b\\cell\\row}", "[0 \"a\" \"\\n\" \"b\" ]1"},
        {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"https://a.test/x\" }{\\fldrslt link}} n}",
         "\"link\":@ \" n\""},
        {"{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}{\\author A}}x}", "\"x\""},
        {"{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\unknown kept}x}", "\"kept\" \"x\""},
        {"{\\rtf1 a}} b", "\"a\" \" b\""},
        {"{\\rtf1 a\r\nb\\par\r\n c}", "\"ab\" / \" c\""},
        {"{\\rtf1 \\bin3 {}}x}", "\"x\""},
    };
    // EXPECT lets the loop go on after a mismatch, and the RTF is printed to tell the cases apart.
    // In the last case \bin3 swallows the three characters {}} as raw data, so these braces close
    // nothing and x is still text.
    for (const auto& c : cases)
        EXPECT_EQ(Log(c.Rtf), QString::fromUtf8(c.Want)) << c.Rtf;
}

TEST(RtfReader, CharacterAttributes) {
    // The letters a to g each end up as one run with index 0 to 6. Groups confine their
    // attributes, so c does not inherit the font, size or colour of b.
    const QString rtf = QStringLiteral(
        "{\\rtf1{\\fonttbl{\\f0\\froman\\fcharset0 Serif One;}{\\f1\\fmodern\\fcharset204 "
        "Mono Two{\\*\\falt Other};}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
        "a{\\f1\\fs21\\cf1 b}{\\highlight2 c}{\\highlight0 d}{\\cf\\fs e}{\\f7\\cf9 f}"
        "\\f1{\\plain g}}");
    // Used for runs that no font word has touched, and for a font number missing from the table,
    // as in run 5.
    TEasyFont font;
    font.Name = QStringLiteral("Default Face");
    font.Size = 11;
    TEasyRtfImporter reader(&font);
    const TRtfRecorder rec = Read(rtf, &reader);
    const std::vector<TRtfCall> runs = Runs(rec);
    // Stops here on a wrong count, because the indexing below would otherwise read past the
    // vector.
    ASSERT_EQ(runs.size(), 7u) << rec.Log().toStdString();
    EXPECT_EQ(reader.FontTable().size(), 2u);
    EXPECT_EQ(reader.FontTable().at(1).Name, QStringLiteral("Mono Two"))
        << "an alternative name group and its ';' leave the name alone";
    EXPECT_EQ(reader.FontTable().at(1).Charset, 204);
    // Red sits in the low byte and blue in the high one: \green128\blue255 gives 0xFF8000. Entry 0
    // comes from the lone semicolon at the start of the table and has the value 0.
    EXPECT_EQ(reader.ColorTable(), (QList<TEasyColor>{0, 0x0000FF, 0xFF8000}));

    EXPECT_EQ(runs[0].Name, QStringLiteral("Default Face"));
    EXPECT_EQ(runs[0].Size, 11);
    EXPECT_EQ(runs[0].Color, EasyNoColor);
    EXPECT_EQ(runs[1].Name, QStringLiteral("Mono Two"));
    // The word counts half points, and the odd half is dropped: 21 / 2 = 10.
    EXPECT_EQ(runs[1].Size, 10) << "\\fs21 is 10 points";
    EXPECT_EQ(runs[1].Color, 0x0000FF);
    EXPECT_EQ(runs[2].BkColor, 0xFF8000);
    EXPECT_EQ(runs[3].BkColor, EasyNoColor) << "entry 0 is the automatic colour";
    // Entry 0 is treated differently here than for \highlight0 above: as a text colour it gives
    // the value 0, as a background it gives no colour.
    EXPECT_EQ(runs[4].Color, 0) << "\\cf without a number is entry 0";
    EXPECT_EQ(runs[4].Size, 72);
    EXPECT_EQ(runs[5].Name, QStringLiteral("Default Face")) << "font 7 is not in the table";
    EXPECT_EQ(runs[5].Color, EasyNoColor) << "colour 9 is not in the table";
    // After \plain the run takes the first font of the table, 12 points and colour 0. Neither the
    // \f1 set just before nor the font handed to the constructor shows through.
    EXPECT_EQ(runs[6].Name, QStringLiteral("Serif One"));
    EXPECT_EQ(runs[6].Size, 12);
    EXPECT_EQ(runs[6].Color, 0);
}

TEST(RtfReader, ParagraphFormats) {
    const TRtfRecorder rec =
        Read(QStringLiteral("{\\rtf1\\li1440\\fi-300\\ri567\\qj a\\par\\pard\\li300 b}"));
    // The four calls are the announcement of the first paragraph, the run a, the break and the run
    // b; the indexes below rely on this.
    ASSERT_EQ(rec.Calls.size(), 4u) << rec.Log().toStdString();
    const TRtfCall& first = rec.Calls[0];
    EXPECT_EQ(first.Kind, TRtfCall::Announce);
    // At 96 pixels per inch one pixel is 15 twips: 1440 / 15 = 96, -300 / 15 = -20, and 567 / 15 =
    // 37.8 rounds to 38.
    EXPECT_EQ(first.LeftIndent, 96);
    EXPECT_EQ(first.FirstIndent, -20);
    EXPECT_EQ(first.RightIndent, 38);
    EXPECT_EQ(first.Alignment, algJustify);
    const TRtfCall& second = rec.Calls[2];
    EXPECT_EQ(second.Kind, TRtfCall::Break);
    EXPECT_EQ(second.LeftIndent, 20) << "the break carries the words after \\par";
    // Nothing sets \fi after \pard, so 0 shows that \pard cleared the -20 of the first paragraph.
    EXPECT_EQ(second.FirstIndent, 0);
    EXPECT_EQ(second.RightIndent, 38) << "\\pard keeps the right indent";
    EXPECT_EQ(second.Alignment, algLeft);
}

TEST(RtfReader, TableRows) {
    const TRtfRecorder rec =
        Read(QStringLiteral("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}"
                            "\\trowd\\trgaph108\\trleft-108\\trqc\\trbrdrt\\trbrdrb\\brdrnone"
                            "\\clbrdrt\\clbrdrl\\clcbpat1\\cellx1000\\clbrdrb\\clpaddl300\\cellx200"
                            "0 a\\cell b\\cell\\row"
                            "\\trowd\\cellx1500 c\\cell\\row}"));
    // Pins the order of the eight calls, so that 3 and 7 below are the ends of the two rows. The
    // second row has one \cell for two cells, and its unfilled cell still yields a tab.
    ASSERT_EQ(rec.Log(), QStringLiteral("[0 \"a\" \"\\tb\" ]2 [2 \"c\" \"\\t\" ]2"));
    const TRtfCall& row = rec.Calls[3];
    EXPECT_TRUE(row.IsRow);
    // \cellx gives right edges, and a width is the difference of two rounded edges: 1000 twips are
    // 67 pixels and 2000 are 133, which leaves 66 for the second cell. Rounding the widths
    // separately would give 67 twice and a row one pixel too wide.
    EXPECT_EQ(row.CellWidths, (std::vector<int>{67, 66}));
    // \brdrnone takes back the side named just before it, here the bottom one, so the top remains.
    EXPECT_EQ(row.RowFrame, TEasyTableFrames{tfAbove});
    ASSERT_EQ(row.CellFrames.size(), 2u);
    EXPECT_EQ(row.CellFrames[0], (TEasyTableFrames{tfAbove, tfLeftSide}));
    // Cell words collect until \cellx closes the cell they describe: \clbrdrt and \clbrdrl go to
    // the first cell, \clbrdrb to the second.
    EXPECT_EQ(row.CellFrames[1], TEasyTableFrames{tfBelow}) << "no sides of the cell before";
    // The second row starts as a copy of the first and is redefined from its first cell.
    const TRtfCall& second = rec.Calls[7];
    // 1500 twips are 100 pixels. The copied second cell keeps its width of 66, not its old right
    // edge.
    EXPECT_EQ(second.CellWidths, (std::vector<int>{100, 66}));

    TEasyRtfImporter reader;
    // Records only that a row's end came by; it is compared with null after the parse and not
    // followed there.
    const TCustomEasyTableRow* seen = nullptr;
    reader.SetOnParseText([&](TCustomEasyImporter*, const QString& S,
                              const TCustomEasyEditorAttributes*, const TCustomEasyParagraph* P,
                              const TCustomEasyEditorObject*) {
        // The cast gives null for an ordinary paragraph as well as for a null P, so such calls
        // fall through.
        const auto* r = dynamic_cast<const TCustomEasyTableRow*>(P);
        if (r && !S.isEmpty()) { // the row's end, when all its words are read
            seen = r;
            EXPECT_EQ(r->Alignment(), algCenter);
            // \trgaph108 is 7.2 pixels, rounded to 7, while the negative \trleft leaves the indent
            // below at 0.
            EXPECT_EQ(r->LeftMargin(), 7);
            EXPECT_EQ(r->LeftIndent(), 0);
            EXPECT_EQ(r->Cells().Items(0)->BackColor(), 0xFF0000);
            // Padding of 300 twips is 20 pixels and belongs to the second cell alone, since it
            // stands after the first \cellx.
            EXPECT_EQ(r->Cells().Items(1)->LeftMargin(), 20);
        }
    });
    reader.ParseString(QStringLiteral("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}"
                                      "\\trowd\\trgaph108\\trleft-108\\trqc\\clcbpat1\\cellx1000"
                                      "\\clpaddl300\\cellx2000 a\\cell b\\cell\\row}"));
    // Without this the test would pass if the row's end were not reported, as the checks inside
    // the callback would then not run.
    EXPECT_NE(seen, nullptr);
}

TEST(RtfReader, Pictures) {
    // One corner pixel differs from the rest, so a picture read upside down or mirrored would
    // show. Bitmaps commonly store their rows from the bottom up, which makes this worth checking.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    const QString hex = DibHex(image);
    // The data split over lines as writers do.
    const QString split = hex.left(20) + QStringLiteral("\r\n") + hex.mid(20);
    {
        const TRtfRecorder rec = Read(QStringLiteral("{\\rtf1 a{\\pict\\dibitmap0\\picw4\\pich3 ") +
                                      split + QStringLiteral("}b}"));
        ASSERT_EQ(rec.Log(), QStringLiteral("\"a\" P4x3 \"b\""));
        const TRtfCall& pic = rec.Calls[1];
        EXPECT_FALSE(pic.Stretch);
        ASSERT_EQ(pic.Image.size(), QSize(4, 3));
        EXPECT_EQ(pic.Image.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(pic.Image.pixelColor(3, 2), QColor(10, 200, 30));
    }
    {
        const TRtfRecorder rec = Read(
            QStringLiteral("{\\rtf1{\\pict{\\*\\picprop x}\\wbitmap0\\picscalex200\\picscaley50 ") +
            hex + QStringLiteral("}}"));
        // No \picw or \pich is given, so the size comes from the bitmap: 4 * 200% = 8, and 3 * 50%
        // = 1.5, cut to 1. The group inside the picture must add neither text nor data.
        ASSERT_EQ(rec.Log(), QStringLiteral("P8x1"));
        EXPECT_TRUE(rec.Calls[0].Stretch);
    }
    // Dropped: formats this reader leaves out, data that is no picture, broken hexadecimal
    // text, and a header that claims far more pixels than its data could describe.
    QByteArray huge = QByteArray::fromHex(hex.toLatin1());
    // Offsets 4 and 8 of the bitmap's info header hold width and height as little-endian 32-bit
    // numbers. The header now claims 900 million pixels over data for twelve.
    qToLittleEndian<qint32>(30000, huge.data() + 4);
    qToLittleEndian<qint32>(30000, huge.data() + 8);
    // An x follows the picture in all of these, so the expected log shows both that the picture is
    // gone and that reading resumes after its group.
    const QString dropped[] = {
        QStringLiteral("{\\rtf1{\\pict\\pngblip\\picw4\\pich3 ") + hex + QStringLiteral("}x}"),
        QStringLiteral("{\\rtf1{\\pict\\jpegblip ") + hex + QStringLiteral("}x}"),
        QStringLiteral("{\\rtf1{\\pict\\wmetafile8\\picw100\\pich100 0100090000}x}"),
        QStringLiteral("{\\rtf1{\\pict\\emfblip 0100000000}x}"),
        QStringLiteral("{\\rtf1{\\pict\\dibitmap0 ") + hex.left(hex.size() - 1) +
            QStringLiteral("}x}"),
        QStringLiteral("{\\rtf1{\\pict\\dibitmap0 zz") + hex + QStringLiteral("}x}"),
        QStringLiteral("{\\rtf1{\\pict\\dibitmap0 }x}"),
        QStringLiteral("{\\rtf1{\\pict\\dibitmap0 ") + QString::fromLatin1(huge.toHex()) +
            QStringLiteral("}x}"),
    };
    for (const QString& rtf : dropped)
        EXPECT_EQ(Read(rtf).Log(), QStringLiteral("\"x\"")) << rtf.left(60).toStdString();
}

// The accepted streams hold UTF-16 text, two bytes to a character. The shortest valid one is the
// five characters {\rtf in 10 bytes; 8 bytes are too few, capitals do not match, and the same text
// in single bytes is refused.
TEST(RtfReader, RecognisesItsStreams) {
    const struct {
        // Built with explicit lengths, because half the bytes of such UTF-16 text are zero and
        // would end a C string at once.
        QByteArray Bytes;
        bool Valid;
    } cases[] = {
        {QByteArray(reinterpret_cast<const char*>(u"{\\rtf1}"), 14), true},
        {QByteArray(reinterpret_cast<const char*>(u"{\\rtf"), 10), true},
        {QByteArray(reinterpret_cast<const char*>(u"{\\RTF1}"), 14), false},
        {QByteArray("{\\rtf1 plain bytes}"), false},
        {QByteArray(reinterpret_cast<const char*>(u"{\\rt"), 8), false},
        {QByteArray(), false},
    };
    TEasyRtfImporter reader;
    for (const auto& c : cases) {
        QByteArray bytes = c.Bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(reader.IsValidStream(buffer), c.Valid) << c.Bytes.toHex().toStdString();
        // Looking must not consume anything: a caller can go on to load from the same position
        // whatever the answer was.
        EXPECT_EQ(buffer.pos(), 0);
    }
    // The qualified name bypasses the virtual call and reaches the base class's own version, which
    // says no. The temporary buffer lives until the end of the full expression.
    EXPECT_FALSE(static_cast<TCustomEasyImporter&>(reader).TCustomEasyImporter::IsValidStream(
        *std::make_unique<QBuffer>()));
}

// Lookup ignores case and wants the whole word, so CLFITTEXT is found while pars is not taken for
// par. Unknown and empty words give -1.
TEST(RtfReader, WordTableAndUnits) {
    EXPECT_EQ(EasyRtfWordCode(u"par"), rwPar);
    EXPECT_EQ(EasyRtfWordCode(u"CLFITTEXT"), rwClFitText);
    EXPECT_EQ(EasyRtfWordCode(u"v"), rwV);
    EXPECT_EQ(EasyRtfWordCode(u"author"), rwAuthor);
    EXPECT_EQ(EasyRtfWordCode(u"pars"), -1);
    EXPECT_EQ(EasyRtfWordCode(u""), -1);
    // Going from code to text and back must return the same code. Two entries with the same text,
    // or a word the lookup cannot reach, would break this.
    for (int i = 0; i < EasyRtfWordCount; ++i)
        EXPECT_EQ(EasyRtfWordCode(QString(EasyRtfWordText(TEasyRtfWord(i)))), i) << i;
    for (int i = 0; i < EasyRtfPictureWordCount; ++i)
        EXPECT_EQ(EasyRtfPictureWordCode(QString(EasyRtfPictureWordText(TEasyRtfPictureWord(i)))),
                  i);
    // The table keeps its mixed case even though lookup disregards it.
    EXPECT_EQ(EasyRtfWordText(rwClNoWrap), QLatin1StringView("clNoWrap"));

    // The result is twips * 96 / 1440, rounded: 1000 gives 66.67 and so 67, 2000 gives 133.3 and
    // so 133. Values far out of range stop at a million pixels either way.
    const struct {
        qint64 Twips;
        int Pixels;
    } units[] = {{300, 20},
                 {1440, 96},
                 {1000, 67},
                 {2000, 133},
                 {0, 0},
                 {-300, -20},
                 {qint64(1) << 50, 1000000},
                 {-(qint64(1) << 50), -1000000}};
    for (const auto& u : units)
        EXPECT_EQ(EasyRtfTwipsToPixels(u.Twips), u.Pixels) << u.Twips;
    EXPECT_EQ(EasyRtfBulletIndent(), 50);
    SetEasyRtfPixelsPerInch(192);
    EXPECT_EQ(EasyRtfBulletIndent(), 100);
    // Other tests expect 15 twips to a pixel, so the setting must go back. The checks above are
    // EXPECTs, which do not leave the test early and skip this line.
    SetEasyRtfPixelsPerInch(96);
}

TEST(RtfReader, ProgressByLine) {
    TEasyRtfImporter reader;
    QList<QPair<int, int>> seen;
    reader.SetOnProgress(
        [&](TCustomEasyImporter*, int Pos, int Size) { seen << qMakePair(Pos, Size); });
    reader.ParseString(QStringLiteral("{\\rtf1 a\r\nb\n\nc}"));
    // The text has four lines, with \r\n counted as one break. Position 2 is missing because the
    // empty line between b and c is passed in one step, from 1 to 3.
    EXPECT_EQ(seen, (QList<QPair<int, int>>{{0, 4}, {1, 4}, {3, 4}, {4, 4}}));
    seen.clear();
    reader.ParseString(QString());
    EXPECT_TRUE(seen.isEmpty());
}

TEST(RtfReader, ReadingAgainFromTheReceiverIsRefused) {
    TEasyRtfImporter reader;
    QStringList texts;
    reader.SetOnParseText([&](TCustomEasyImporter* Sender, const QString& S,
                              const TCustomEasyEditorAttributes*, const TCustomEasyParagraph*,
                              const TCustomEasyEditorObject*) {
        texts << S;
        // Had this nested call been carried out, the text inner would show up in the list, and its
        // own callback would start yet another parse, without end. The outer parse must keep its
        // place and still deliver b.
        Sender->ParseString(QStringLiteral("{\\rtf1 inner}"));
    });
    reader.ParseString(QStringLiteral("{\\rtf1 a\\b b}"));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Counts and sizes taken from the text are bounded: each of these once exhausted memory,
// overflowed or ran on; the reader must finish them with little work and keep little.
TEST(RtfReader, BoundsEveryCountTakenFromTheText) {
    const struct {
        QString Rtf;
        const char* Want; // the log, or null when only the bounds matter
    } cases[] = {
        {QStringLiteral("{\\rtf1{\\fonttbl\\f2000000000 Big;}\\f2000000000 y}"), "\"y\""},
        {QStringLiteral("{\\rtf1{\\fonttbl{\\f-5 Neg;}{\\f2147483647 Max;}{Next;}}x}"), "\"x\""},
        {QStringLiteral("{\\rtf1\\fs2000000000 x\\fs-4 y\\fs99999999999999999999 z}"),
         "\"x\" \"y\" \"z\""},
        {QStringLiteral("{\\rtf1\\uc2000000000\\u8364 abc}"), "\"\xe2\x82\xac\""},
        {QStringLiteral("{\\rtf1\\u2147483647 \\u-2147483647 \\u70000 x}"), nullptr},
        {QStringLiteral("{\\rtf1\\bin2000000000 abc}"), ""},
        {QStringLiteral("{\\rtf1{\\colortbl;\\red99999\\green-5\\blue2000000000;}\\cf1 x}"),
         "\"x\""},
        {QStringLiteral("{\\rtf1\\li-2147483647\\fi2147483647\\ri99999999999999 x}"), nullptr},
        {QStringLiteral(
             "{\\rtf1\\trowd\\cellx2147483647\\cellx-2147483647\\clpaddl2147483647 a\\cell\\row}"),
         nullptr},
        {QStringLiteral("{\\rtf1\\cellx100\\cell\\row\\clbrdrt\\brdrnone\\trbrdrb x}"), "\"x\""},
        {QStringLiteral("{\\rtf1 x\\'\\'4\\'zz\\\\\\}"), nullptr},
        {QStringLiteral("\\"), ""},
        {QStringLiteral("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \""), ""},
        {QStringLiteral("{\\rtf1{\\pict\\dibitmap\\picw2147483647\\pich-"
                        "2147483647\\picscalex2147483647 00}x}"),
         "\"x\""},
    };
    for (const auto& c : cases) {
        TEasyRtfImporter reader;
        const TRtfRecorder rec = Read(c.Rtf, &reader);
        if (c.Want) {
            EXPECT_EQ(rec.Log(), QString::fromUtf8(c.Want)) << c.Rtf.toStdString();
        }
        // The longest font table in these cases lists three fonts. The size must follow the
        // entries written, not numbers such as 2000000000.
        EXPECT_LE(reader.FontTable().size(), 3u) << c.Rtf.toStdString();
        // Three tokens per character is the budget, and the constant gives room to very short
        // input: the single backslash may cost up to 7.
        EXPECT_LE(reader.TokensRead(), 3 * c.Rtf.size() + 4) << c.Rtf.toStdString();
        for (const TRtfCall& call : rec.Calls) {
            if (call.Kind == TRtfCall::Text) {
                EXPECT_GE(call.Size, 1) << c.Rtf.toStdString();
                EXPECT_LE(call.Size, TEasyRtfImporter::MaxFontSize) << c.Rtf.toStdString();
                // Apart from the no-colour value the top byte must be empty; \red99999 may not
                // spill into its neighbours.
                EXPECT_TRUE(call.Color == EasyNoColor || (quint32(call.Color) >> 24) == 0)
                    << c.Rtf.toStdString();
            }
            // A width is a difference of edges, so an edge left of the one before, as with
            // \cellx-2147483647, would go negative if taken as it stands.
            for (int w : call.CellWidths)
                EXPECT_GE(w, 0) << c.Rtf.toStdString();
        }
    }
}

TEST(RtfReader, DeepNestingAndLongTablesStayBounded) {
    const int n = 100000;
    {
        // Every text run sits 100,000 groups deep: its attributes cost one merge step, not a
        // walk over every group.
        QString rtf = QStringLiteral("{\\rtf1\\b ");
        // Far deeper than a reader that calls itself for each group could count on the stack to
        // hold.
        rtf += QString(n, u'{');
        rtf += QStringLiteral("\\i x\\i0 y");
        rtf += QString(n, u'}');
        rtf += QStringLiteral("z}");
        // \i0 acts in the innermost group, hence y is only bold. Once all the braces have closed,
        // z sees just the \b set outside them.
        EXPECT_EQ(Read(rtf).Log(), QStringLiteral("\"x\":bi \"y\":b \"z\":b"));
    }
    {
        // A row of many cells, then many rows copying it: cells per row and rows kept are
        // bounded, whatever the text asks for.
        QString rtf = QStringLiteral("{\\rtf1\\trowd");
        for (int i = 1; i <= 5000; ++i)
            rtf += QStringLiteral("\\cellx%1").arg(i * 10);
        rtf += QStringLiteral(" a\\cell");
        // No \row stands between these words, yet each of them asks for a further row that starts
        // as a copy of the last.
        for (int i = 0; i < 20000; ++i)
            rtf += QStringLiteral("\\trowd");
        rtf += QStringLiteral("\\row}");
        TEasyRtfImporter reader;
        int maxCells = 0;
        int maxRows = 0;
        reader.SetOnParseText([&](TCustomEasyImporter*, const QString&,
                                  const TCustomEasyEditorAttributes*, const TCustomEasyParagraph* P,
                                  const TCustomEasyEditorObject*) {
            if (const auto* row = dynamic_cast<const TCustomEasyTableRow*>(P)) {
                maxCells = std::max(maxCells, row->GetCellCount());
                maxRows = std::max(maxRows, row->Table()->RowCount());
            }
        });
        reader.ParseString(rtf);
        // Equality also proves that 5000 cells were enough to reach the limit. The product below
        // is computed in 64 bits so that the check itself cannot overflow.
        EXPECT_EQ(maxCells, TEasyRtfImporter::MaxCellsPerRow);
        EXPECT_LE(qint64(maxRows) * maxCells, TEasyRtfImporter::MaxTableCells);
    }
    {
        // A colour component given again and again adds up without overflowing.
        QString rtf = QStringLiteral("{\\rtf1{\\colortbl\\red1");
        // The sum is 100,000 * 255 = 25,500,000; moved up 8 bits to the place of green it would be
        // about 6.5 billion, beyond 32 bits.
        for (int i = 0; i < 100000; ++i)
            rtf += QStringLiteral("\\green255");
        rtf += QStringLiteral("\\blue255;}x}");
        TEasyRtfImporter reader;
        Read(rtf, &reader);
        ASSERT_EQ(reader.ColorTable().size(), 1);
        EXPECT_EQ(reader.ColorTable()[0] & ~0xFFFFFF, 0);
    }
    {
        // Fields whose instruction group never closes: each scan ends with the text.
        QString rtf = QStringLiteral("{\\rtf1");
        for (int i = 0; i < 2000; ++i)
            rtf += QStringLiteral("{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt a}}");
        // Unlike the 2000 complete fields before it, this last one opens an instruction group that
        // 50,000 further braces bury and nothing closes.
        rtf += QStringLiteral("\\field{\\*\\fldinst ");
        rtf += QString(50000, u'{');
        TEasyRtfImporter reader;
        const TRtfRecorder rec = Read(rtf, &reader);
        QString text;
        for (const TRtfCall& call : rec.Calls)
            text += call.S;
        EXPECT_EQ(text, QString(2000, u'a'));
        // One call per complete field: neighbouring link texts are not merged, and the unfinished
        // field adds nothing.
        EXPECT_EQ(rec.Calls.size(), 2000u);
        EXPECT_LE(reader.TokensRead(), 3 * rtf.size());
    }
}

// Random damage done to RTF of every kind the reader knows: whatever comes of it, the reader
// finishes, with work and output in proportion to the text. CORVEL_FUZZ_SECONDS runs it longer
// with fresh seeds (sanitizer builds make it worth it).
TEST(RtfReader, SurvivesDamagedText) {
    // Between them the seeds cover fonts and colours, tables, fields with character escapes and
    // list text, and pictures with raw data, so that small edits land in each of these paths.
    QStringList seeds = {
        QStringLiteral("{\\rtf1{\\fonttbl{\\f0 A;}{\\f1\\fcharset2 B{\\*\\falt C};}}"
                       "{\\colortbl;\\red1\\green2\\blue3;}\\f1\\fs20\\cf1 x\\b y\\par}"),
        QStringLiteral("{\\rtf1\\trowd\\trgaph108\\clbrdrt\\brdrnone\\clcbpat1\\cellx1000"
                       "\\cellx2000 a\\cell b\\cell\\row\\pard z}"),
        QStringLiteral("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://a/\"}{\\fldrslt t}}"
                       "\\u8364\\'80\\uc2\\u66\\'01\\'02{\\pntext\\'b7\\tab}\\li300\\fi-200 q}"),
        QStringLiteral("{\\rtf1{\\pict\\dibitmap0\\picw2\\pich2\\picscalex150 "
                       "28000000020000000200000001001800000000001000000000000000000000000000"
                       "000000000000ff0000ff000000ff0000ff00000000}\\bin4 {}}\\line}"),
    };
    // The sample is optional here, and only its first 6000 characters are used, which keeps a
    // round short; the cut itself already leaves groups open.
    QFile sample(FixturePath(QStringLiteral("writer-sample.rtf")));
    if (sample.open(QIODevice::ReadOnly))
        seeds << QString::fromLatin1(sample.readAll()).left(6000);
    // The backslash stands here three times, so it is drawn three times as often as the other
    // characters.
    const QString alphabet = QStringLiteral("{}\\\\\\'0123456789-abfiu *;|\r\n");
    // Inserted without a delimiter, a word merges with what follows: \cellx put before digits
    // takes them as its number.
    static const char* const words[] = {
        "\\par",      "\\pard",    "\\trowd",      "\\row",      "\\cell",     "\\cellx",
        "\\pict",     "\\field",   "\\*",          "\\fonttbl",  "\\colortbl", "\\f",
        "\\u",        "\\uc",      "\\bin",        "\\'",        "\\pntext",   "\\plain",
        "\\brdrnone", "\\clbrdrt", "\\fldinst",    "HYPERLINK",  "\\dibitmap", "\\wmetafile8",
        "{",          "}",         "999999999999", "-2147483648"};

    const int seconds = qEnvironmentVariableIntValue("CORVEL_FUZZ_SECONDS");
    const quint32 seed = TestSeed(20261212);
    std::mt19937 rng(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 rounds = 0;
    for (;;) {
        // Without the environment variable the run is 3000 rounds, with it a span of time. The
        // 64-bit factor keeps long spans from overflowing.
        if (seconds > 0 ? clock.elapsed() >= seconds * 1000LL : rounds >= 3000)
            break;
        QString text = seeds[int(rng() % quint32(seeds.size()))];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which allows inserting at the end. The replacing
            // edit below therefore has to check it before it indexes.
            const int pos = text.isEmpty() ? 0 : int(rng() % quint32(text.size() + 1));
            switch (rng() % 5) {
            case 0:
                text.insert(pos, alphabet[int(rng() % quint32(alphabet.size()))]);
                break;
            case 1:
                text.insert(pos, QLatin1String(words[rng() % std::size(words)]));
                break;
            case 2:
                text.remove(pos, 1 + int(rng() % 12));
                break;
            case 3: {
                const int from = text.isEmpty() ? 0 : int(rng() % quint32(text.size()));
                // mid makes a copy first, so a text can be inserted into itself. Repeating a
                // stretch easily yields groups with unmatched braces.
                text.insert(pos, text.mid(from, 1 + int(rng() % 40)));
                break;
            }
            case 4:
                if (pos < text.size())
                    text[pos] = QChar(char16_t(rng() % 0x3000));
                break;
            }
        }
        // A fresh reader for each round makes the outcome depend on this text alone, not on what
        // earlier rounds left behind.
        TEasyRtfImporter reader;
        TRtfRecorder rec;
        rec.Attach(reader);
        reader.ParseString(text);
        ++rounds;
        // The seed repeats the whole sequence, and since later texts depend on all earlier draws,
        // a failing round is reached by running from the first. The message also holds the text
        // itself.
        ASSERT_LE(reader.TokensRead(), 3 * text.size() + 4)
            << "seed " << seed << " round " << rounds << ": " << text.toStdString();
        // Each token yields at most a few characters and a few calls.
        ASSERT_LE(rec.TextChars, 4 * text.size() + 8)
            << "seed " << seed << " round " << rounds << ": " << text.toStdString();
        ASSERT_LE(qint64(rec.Calls.size()), 3 * text.size() + 4)
            << "seed " << seed << " round " << rounds << ": " << text.toStdString();
    }
    EXPECT_GT(rounds, 0);
}

// RTF as a word processor writes it (a committed sample, made from writer-sample.html): the
// text of every paragraph equals that word processor's own plain-text export of it.
TEST(RtfReader, ReadsAWordProcessorsRtf) {
    QFile rtfFile(FixturePath(QStringLiteral("writer-sample.rtf")));
    QFile txtFile(FixturePath(QStringLiteral("writer-sample.txt")));
    // A missing sample fails this test, whereas the damage test above just does without it.
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(txtFile.open(QIODevice::ReadOnly));
    const TRtfRecorder rec = Read(QString::fromLatin1(rtfFile.readAll()));
    int listItems = 0;
    // Both sides pass through the recorder's PlainTextLines, one from the recorded calls and one
    // from the exported text, so they are compared in the same form.
    EXPECT_EQ(rec.PlainTextLines(&listItems),
              TRtfRecorder::PlainTextLines(QString::fromUtf8(txtFile.readAll())));
    // List items are counted apart, because lines that agree do not show whether their paragraphs
    // were recognised as items.
    EXPECT_EQ(listItems, 4);
}
