// The decoders against references of their own: iconv for the single-byte pages, unit-by-unit
// construction for UTF-16, Qt's UTF-8 decoder for UTF-8. The decoders work on blocks of bytes
// (64 for the pages, 16 for UTF-8, 8 units for UTF-16) with a different path for the rest, so
// every input is also tried at every offset from a block's start.
#include "foundation/myunicode.h"

#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <array>
#include <iconv.h>
#include <optional>
#include <random>

namespace {

// Leaves the memory the next string of Units units will most likely get (the allocator hands out
// the block freed last) filled with a unit no case holds: a decoder that skips units cannot then
// show the right answer left there by an earlier decoding of the same text.
void Scribble(qsizetype Units) {
    const QString Poison(Units, QChar(0xA5A5));
}

// What each byte of a page must decode to, from iconv alone: the character iconv gives the byte,
// unless an earlier byte already has it; a byte without a character of its own is kept as
// U+0080..U+009F for 80..9F (when no byte has that character) and as U+F700 + byte otherwise.
// Nothing when iconv lacks the page; Error is set when a byte gives more than one unit (the
// page would then not run from a table).
std::optional<std::array<char16_t, 256>> ReferenceTable(const char* IconvName, bool& Error) {
    Error = false;
    const iconv_t Cd = iconv_open("UTF-16LE", IconvName);
    if (Cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::array<char16_t, 256> Table{};
    std::array<bool, 256> Own{};
    QSet<char16_t> Taken;
    for (int B = 0; B < 256; ++B) {
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char Byte = char(B);
        char* In = &Byte;
        size_t InLeft = 1;
        char Out[16];
        char* OutP = Out;
        size_t OutLeft = sizeof Out;
        if (iconv(Cd, &In, &InLeft, &OutP, &OutLeft) == size_t(-1))
            continue;
        iconv(Cd, nullptr, nullptr, &OutP, &OutLeft);
        if (OutP - Out != 2) {
            Error = true;
            continue;
        }
        const char16_t U = char16_t(uchar(Out[0]) | uchar(Out[1]) << 8);
        if (Taken.contains(U))
            continue;
        Taken.insert(U);
        Table[B] = U;
        Own[B] = true;
    }
    iconv_close(Cd);
    for (int B = 0; B < 256; ++B) {
        if (Own[B])
            continue;
        const bool Control = B >= 0x80 && B <= 0x9F && !Taken.contains(char16_t(B));
        Table[B] = Control ? char16_t(B) : char16_t(0xF700 + B);
    }
    return Table;
}

QByteArray EveryByte() {
    QByteArray All;
    for (int B = 0; B < 256; ++B)
        All.append(char(B));
    return All;
}

// The inputs every page is tried on: each byte at every offset from a block's start, long ASCII
// runs with single other bytes in them, and short inputs that never fill a block.
QList<QByteArray> PageInputs() {
    QList<QByteArray> Inputs;
    const QByteArray All = EveryByte();
    for (int Shift = 0; Shift < 64; ++Shift)
        Inputs << QByteArray(Shift, 'a') + All + QByteArray(Shift, 'z');
    for (int B = 0x80; B < 0x100; B += 7) {
        QByteArray Text = QByteArray("<?php echo 'caf").repeated(12);
        Text[B % Text.size()] = char(B);
        Inputs << Text;
    }
    for (int Size = 0; Size < 70; ++Size) {
        QByteArray Short(Size, Qt::Uninitialized);
        for (int I = 0; I < Size; ++I)
            Short[I] = char(Size * 37 + I * 11);
        Inputs << Short;
    }
    return Inputs;
}

const struct TPage {
    int CodePage;
    const char* IconvName;
} Pages[] = {
    {874, "CP874"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {20866, "KOI8-R"},
    {21866, "KOI8-U"},
    {437, "CP437"},
    {737, "CP737"},
    {775, "CP775"},
    {850, "CP850"},
    {852, "CP852"},
    {855, "CP855"},
    {857, "CP857"},
    {858, "CP858"},
    {860, "CP860"},
    {861, "CP861"},
    {862, "CP862"},
    {863, "CP863"},
    {864, "CP864"},
    {865, "CP865"},
    {866, "CP866"},
    {869, "CP869"},
    {1125, "CP1125"},
    {1161, "CP1161"},
    {10000, "MACINTOSH"},
    {20127, "ASCII"},
    // EBCDIC: pages whose bytes below 80 are not ASCII.
    {500, "CP500"},
    {1026, "CP1026"},
};

} // namespace

// Every byte of every table page decodes to iconv's character for it, or is kept as a byte of
// its own, wherever it stands; and the text is written back as the same bytes.
TEST(Decoders, SingleBytePagesDecodeEveryByteAsIconvDoes) {
    const QList<QByteArray> Inputs = PageInputs();
    int Tried = 0;
    for (const TPage& P : Pages) {
        SCOPED_TRACE(P.IconvName);
        bool Error = false;
        const auto Table = ReferenceTable(P.IconvName, Error);
        if (!Table)
            continue; // this iconv lacks the page
        ASSERT_FALSE(Error);
        const TEncodingPtr E = TEncoding::GetEncoding(P.CodePage);
        ASSERT_TRUE(E);
        ASSERT_TRUE(E->IsSingleByte());
        ++Tried;
        for (const QByteArray& Bytes : Inputs) {
            QString Expected(Bytes.size(), Qt::Uninitialized);
            for (qsizetype I = 0; I < Bytes.size(); ++I)
                Expected[I] = QChar((*Table)[uchar(Bytes[I])]);
            bool Lossy = true;
            Scribble(Bytes.size());
            const QString Text = E->Decode(Bytes, &Lossy);
            ASSERT_EQ(Text, Expected) << Bytes.toHex(' ').toStdString();
            EXPECT_FALSE(Lossy);
            bool Ok = false;
            ASSERT_EQ(E->Encode(Text, &Ok), Bytes);
            EXPECT_TRUE(Ok);
        }
    }
    EXPECT_GE(Tried, 30);
}

// UTF-16 units come through as they are in either byte order: surrogate pairs, lone and
// reversed surrogates, noncharacters and NUL alike; a stray last byte becomes U+FFFD and makes
// the decoding lossy. Read by name, with or without the mark, the bytes come back on saving.
TEST(Decoders, Utf16UnitsComeThroughAsTheyAre) {
    struct Case {
        const char* Name;
        std::u16string Units;
    };
    const QList<Case> Cases = {
        {"empty", u""},
        {"latin", u"<?php echo 'été';\r\n"},
        {"pair", u"a\U0001F600b\U00010000\U0010FFFF"},
        {"lone high", u"a\xD800z"},
        {"lone low", u"a\xDC00z"},
        {"reversed pair", u"\xDC00\xD800"},
        {"high at the end", u"ab\xD83D"},
        {"nul and noncharacters", std::u16string(u"\0\xFFFE\xFFFF\xFEFF", 4)},
        {"every byte value high and low",
         [] {
             std::u16string S;
             for (int B = 0; B < 256; ++B)
                 S += char16_t(B << 8 | (255 - B));
             return S;
         }()},
    };
    for (const Case& C : Cases) {
        for (int Repeat : {1, 3, 9}) {
            std::u16string Units;
            for (int I = 0; I < Repeat; ++I)
                Units += C.Units;
            for (const bool Big : {false, true}) {
                for (const bool Mark : {false, true}) {
                    for (const bool Odd : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << C.Name << " x" << Repeat << (Big ? " be" : " le")
                                     << (Mark ? " mark" : "") << (Odd ? " odd" : ""));
                        QByteArray Body;
                        for (const char16_t U : Units) {
                            const char Hi = char(U >> 8);
                            const char Lo = char(U & 0xFF);
                            Body.append(Big ? Hi : Lo).append(Big ? Lo : Hi);
                        }
                        if (Odd)
                            Body.append('x');
                        QString Expected = QString::fromUtf16(Units.data(), Units.size());
                        if (Odd)
                            Expected += QChar(QChar::ReplacementCharacter);

                        const TEncodingPtr E =
                            Mark  ? Big ? TEncoding::BigEndianUnicode() : TEncoding::Unicode()
                             : Big ? NoBOMBigEndianUnicodeEncoding()
                                  : NoBOMUnicodeEncoding();
                        bool Lossy = !Odd;
                        Scribble(Expected.size());
                        EXPECT_EQ(E->Decode(Body, &Lossy), Expected);
                        EXPECT_EQ(Lossy, Odd);

                        const QByteArray Bytes = E->GetPreamble() + Body;
                        Scribble(Expected.size());
                        const TDecodedText R = DecodeBytesIn(Bytes, E);
                        EXPECT_EQ(R.Substituted, Odd);
                        if (!Odd) {
                            EXPECT_EQ(R.Text, Expected);
                            EXPECT_EQ(R.Encoding, E);
                        }
                        bool Ok = false;
                        const QByteArray Again =
                            R.Encoding->GetPreamble() + R.Encoding->Encode(R.Text, &Ok);
                        EXPECT_TRUE(Ok);
                        EXPECT_EQ(Again, Bytes);
                        if (Mark && !Odd) {
                            Scribble(Expected.size());
                            const TDecodedText Found = DecodeBytesLossless(Bytes);
                            EXPECT_EQ(Found.Encoding->CodePage(), Big ? 1201 : 1200);
                            EXPECT_EQ(Found.Text, Expected);
                        }
                    }
                }
            }
        }
    }
}

namespace {

// The UTF-8 decoding the program has always had: Qt's, with a leading mark kept as U+FEFF.
QString QtUtf8(QByteArrayView Bytes, bool& Lossy) {
    QStringDecoder Decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString Text = Decoder(Bytes);
    Lossy = Decoder.hasError();
    return Text;
}

// Decodes Bytes as UTF-8 and expects what Qt's decoder gives and the same lossy flag; read by
// name the bytes are kept as UTF-8 exactly when Qt's decoding has no flaw (a flaw the program
// saw where Qt sees none would read a UTF-8 file as a legacy one), and detection takes them
// for UTF-8 then.
void ExpectUtf8AsQt(const QByteArray& Bytes, bool Detect) {
    bool QtLossy = false;
    const QString Expected = QtUtf8(Bytes, QtLossy);
    bool Lossy = !QtLossy;
    Scribble(Bytes.size());
    const QString Text = NoBOMUtf8Encoding()->Decode(Bytes, &Lossy);
    ASSERT_EQ(Lossy, QtLossy) << Bytes.toHex(' ').toStdString();
    ASSERT_EQ(Text, Expected) << Bytes.toHex(' ').toStdString();
    Scribble(Bytes.size());
    const TDecodedText Named = DecodeBytesIn(Bytes, NoBOMUtf8Encoding());
    ASSERT_EQ(Named.Substituted, QtLossy) << Bytes.toHex(' ').toStdString();
    if (QtLossy)
        return;
    ASSERT_EQ(Named.Text, Expected) << Bytes.toHex(' ').toStdString();
    ASSERT_EQ(NoBOMUtf8Encoding()->Encode(Text), Bytes);
    if (Detect && !Bytes.startsWith("\xEF\xBB\xBF") && !Bytes.contains('\0')) {
        const TDecodedText R = DecodeBytesLossless(Bytes, false);
        EXPECT_EQ(R.Encoding->CodePage(), 65001) << Bytes.toHex(' ').toStdString();
        EXPECT_EQ(R.Text, Expected);
    }
}

} // namespace

// Every lead byte with every second byte and the tails that finish, cut short or break a
// sequence: the decoder takes exactly what Qt's takes, after ASCII that fills a block and not.
TEST(Decoders, Utf8AgreesWithQtOnEveryShortSequence) {
    const QByteArray Tails[] = {"",
                                "A",
                                "\x80",
                                "\xBF",
                                "\x80\x80",
                                "\x80\xBF",
                                "\xBF\x80",
                                "\x80"
                                "A",
                                "\xC0\x80",
                                "\x80\x80\x80"};
    int Valid = 0;
    for (int B0 = 0; B0 < 256; ++B0) {
        for (int B1 = 0; B1 < 256; ++B1) {
            for (const QByteArray& Tail : Tails) {
                QByteArray Bytes;
                Bytes.append(char(B0)).append(char(B1)).append(Tail);
                bool Lossy = false;
                QtUtf8(Bytes, Lossy);
                Valid += !Lossy;
                ExpectUtf8AsQt(Bytes, false);
                if (B1 % 16 == 0) // in and after a block of ASCII, a sample being enough here
                    ExpectUtf8AsQt(QByteArray(13, 'a') + Bytes + QByteArray(20, 'z'), false);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    // The sanity of the table itself: well-formed sequences are there too.
    EXPECT_GT(Valid, 10000);
}

// Long seeded mixtures of ASCII runs, letters of every length, marks and flaws, so that every
// kind of sequence starts at every offset of a block, in it and in the last few bytes.
TEST(Decoders, Utf8AgreesWithQtOnLongMixtures) {
    const std::uint32_t Seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << Seed);
    std::mt19937 Random(Seed);
    const QByteArray Good[] = {
        "\xC3\xA9",     "\xD0\x9F",     "\xE2\x80\x9C",     "\xE4\xB8\xAD",     "\xEF\xBB\xBF",
        "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80"};
    const QByteArray Flaws[] = {"\x80",
                                "\xBF",
                                "\xC0\x80",
                                "\xC1\xBF",
                                "\xC3",
                                "\xE0\x9F\xBF",
                                "\xED\xA0\x80",
                                "\xED\xBF\xBF",
                                "\xE2\x80",
                                "\xF0\x8F\xBF\xBF",
                                "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80",
                                "\xFF",
                                "\xF8\x88\x80\x80\x80"};
    std::uniform_int_distribution<int> Kind(0, 99);
    std::uniform_int_distribution<int> Run(0, 40);
    for (int Round = 0; Round < 3000; ++Round) {
        const bool Flawed = Round % 3 == 0;
        const int Pieces = 1 + Round % 60;
        QByteArray Bytes;
        for (int P = 0; P < Pieces; ++P) {
            const int K = Kind(Random);
            if (K < 50)
                Bytes += QByteArray("$value = 'text';\r\n").repeated(3).left(Run(Random));
            else
                Bytes += Good[K % std::size(Good)];
        }
        if (Flawed) {
            const QByteArray& Flaw = Flaws[Kind(Random) % std::size(Flaws)];
            Bytes.insert(std::uniform_int_distribution<qsizetype>(0, Bytes.size())(Random), Flaw);
        }
        ExpectUtf8AsQt(Bytes, Round % 10 == 1);
        if (HasFatalFailure())
            return;
    }
}

// The detection path on files large enough for the block paths: UTF-8 with a flaw in its last
// bytes is a legacy file; legacy text and UTF-8 text come out as they went in.
TEST(Decoders, LongFilesAreDetectedAndDecodedWhole) {
    const QString Western =
        QStringLiteral("Grüße, café – naïve “quoted” €5; <?php echo $x;\r\n").repeated(3000);
    const QString World = QStringLiteral("Здравствуй, мир; 中文 😀 $x = 'é';\n").repeated(3000);
    const TEncodingPtr Cp1252 = TEncoding::GetEncoding(1252);
    ASSERT_TRUE(Cp1252);
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int CodePage;
        QString Text; // empty: only the round trip is checked
    };
    const QList<Case> Cases = {
        {"windows-1252", Cp1252->Encode(Western), 1252, Western},
        {"utf-8", World.toUtf8(), 65001, World},
        {"utf-8 with mark", "\xEF\xBB\xBF" + World.toUtf8(), 65001, World},
        {"utf-8 flawed at the end", World.toUtf8() + "\xE2\x80", 1252, QString()},
        {"utf-8 flawed at the start", "\xE9" + World.toUtf8(), 1252, QString()},
        {"ascii", QByteArray("<?php echo 1;\n").repeated(5000), 65001, QString()},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TDecodedText R = DecodeBytesLossless(C.Bytes);
        ASSERT_TRUE(R.Encoding);
        EXPECT_EQ(R.Encoding->CodePage(), C.CodePage);
        if (!C.Text.isEmpty()) {
            EXPECT_EQ(R.Text, C.Text);
        }
        bool Ok = false;
        EXPECT_EQ(R.Encoding->GetPreamble() + R.Encoding->Encode(R.Text, &Ok), C.Bytes);
        EXPECT_TRUE(Ok);
    }
}
