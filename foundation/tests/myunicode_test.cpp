#include "foundation/myunicode.h"
#include "foundation/tests/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString Fixture(const char* Name) {
    return QStringLiteral(CORVEL_TEST_DATA "/encodings/") + QLatin1String(Name);
}

const QString MixedText = QStringLiteral("Grüße, café – naïve €5\r\nЗдравствуй, мир; 中文 😀\r\n");

} // namespace

// Every fixture is loaded with detection and written back with the detected encoding: the bytes
// written must be the bytes read.
TEST(TextFiles, FixturesLoadAndSaveByteForByte) {
    struct Case {
        const char* File;
        int CodePage; // of the detected encoding
        int Code;     // EncodingToCode(..., -1)
        bool Recognised;
        QString Text; // expected text; empty: not checked
    };
    const QList<Case> Cases = {
        {"cp1252.txt", 1252, 0, false,
         QStringLiteral("Café €5 – naïve “quoted”\r\nsecond line\r\n")},
        {"cp1251_meta.html", 1251, 0, true, QString()},
        {"utf16le_bom.txt", 1200, 3, true, MixedText},
        {"utf16be_bom.txt", 1201, -1, true, MixedText},
        {"utf8_bom.txt", 65001, 1, true, MixedText},
        {"utf8_nobom.txt", 65001, 2, true, MixedText},
        // Without a mark UTF-16 is not recognised; the legacy page keeps every byte.
        {"utf16le_nobom.txt", 1252, 0, false, QString()},
        {"utf16be_nobom.txt", 1252, 0, false, QString()},
        {"meta_utf8.html", 65001, 2, true, QString()},
        {"meta_invalid.html", 1252, 0, false,
         QStringLiteral("<html><head><meta charset=\"windows-9999\"><meta charset=\"x-unknown\">"
                        "</head><body>Café €</body></html>\n")},
        {"cp1252_looks_utf8.txt", 1252, 0, false,
         QStringLiteral("Old export: CafÃ© and MenÃ© - café\n")},
        {"cp1252_undefined.txt", 1252, 0, false, QString()},
    };
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.File);
        const QByteArray Original = ReadBytes(Fixture(C.File));
        ASSERT_FALSE(Original.isEmpty());
        TEncodingPtr Encoding;
        bool Recognised = !C.Recognised;
        const QString Text = DecodeTextFile(Fixture(C.File), Encoding, Recognised);
        ASSERT_TRUE(Encoding);
        EXPECT_EQ(Encoding->CodePage(), C.CodePage);
        EXPECT_EQ(EncodingToCode(Encoding, -1), C.Code);
        EXPECT_EQ(Recognised, C.Recognised);
        if (!C.Text.isEmpty()) {
            EXPECT_EQ(Text, C.Text);
        }
        EXPECT_FALSE(Text.contains(QChar(QChar::ReplacementCharacter)));

        const QString Out = Dir.filePath(QLatin1String(C.File));
        QString Error;
        ASSERT_TRUE(SaveTextToFile(Text, Out, Encoding, &Error)) << Error.toStdString();
        EXPECT_EQ(ReadBytes(Out).toHex(' ').toStdString(), Original.toHex(' ').toStdString());
    }
}

TEST(TextFiles, MetaCharsetInAnyLetterCaseSelectsThePage) {
    TEncodingPtr Encoding;
    bool Recognised = false;
    const QString Text = DecodeTextFile(Fixture("cp1251_meta.html"), Encoding, Recognised);
    EXPECT_TRUE(Text.contains(QStringLiteral("Привет, мир")));
}

// Files without a byte-order mark can still be read in the encoding the caller names.
TEST(TextFiles, ExplicitEncodingReadsUtf16WithoutMark) {
    QTemporaryDir Dir;
    struct Case {
        const char* File;
        TEncodingPtr Encoding;
    };
    const QList<Case> Cases = {
        {"utf16le_nobom.txt", NoBOMUnicodeEncoding()},
        {"utf16be_nobom.txt", std::make_shared<TUnicodeEncoding>(true)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.File);
        TEncodingPtr E = C.Encoding;
        const QString Text = LoadTextFile(Fixture(C.File), E, false);
        EXPECT_EQ(Text, MixedText);
        // Written back without a mark, as read.
        const QString Out = Dir.filePath(QLatin1String(C.File));
        if (C.Encoding == NoBOMUnicodeEncoding()) {
            ASSERT_TRUE(SaveTextToFile(Text, Out, E));
            EXPECT_EQ(ReadBytes(Out), ReadBytes(Fixture(C.File)));
        }
    }
}

TEST(TextFiles, ExplicitEncodingSkipsOnlyItsOwnPreamble) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("bom.txt"));
    WriteBytes(Path, QByteArray("\xEF\xBB\xBFok", 5));
    TEncodingPtr Mine = MyUtf8Encoding();
    EXPECT_EQ(LoadTextFile(Path, Mine, false), QStringLiteral("ok"));
    TEncodingPtr NoMark = NoBOMUtf8Encoding();
    EXPECT_EQ(LoadTextFile(Path, NoMark, false), QStringLiteral("\uFEFFok"));
    TEncodingPtr None;
    EXPECT_EQ(LoadTextFile(Path, None, false), QStringLiteral("ï»¿ok"));
    EXPECT_EQ(None, TEncoding::ANSI());
}

TEST(TextFiles, DetectionEdgeCases) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int Code;
        bool Recognised;
        QString Text;
    };
    const QList<Case> Cases = {
        {"empty", QByteArray(), 0, false, QString()},
        {"mark alone", QByteArray("\xFF\xFE", 2), 3, true, QString()},
        {"pure ascii", QByteArray("plain"), 0, false, QStringLiteral("plain")},
        {"valid utf-8", QByteArray("\xC3\xA9t\xC3\xA9"), 2, true, QStringLiteral("été")},
        // A surrogate encoded in UTF-8 and an overlong form pass the pair test but are not
        // UTF-8: read in the legacy page instead of being replaced by U+FFFD.
        {"encoded surrogate", QByteArray("\xED\xA0\x80 \xC3\xA9"), 0, false,
         QStringLiteral("í\u00A0€ Ã©")},
        {"overlong", QByteArray("\xC0\xAF \xC3\xA9"), 0, false, QStringLiteral("À¯ Ã©")},
        {"odd utf-16",
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         0, false,
         QString::fromLatin1("\xFF\xFE"
                             "a\0b",
                             5)},
        {"utf-8 mark, bad bytes", QByteArray("\xEF\xBB\xBF\xE9t\xE9"), 0, false,
         QStringLiteral("ï»¿été")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TEncodingPtr Encoding;
        bool Recognised = !C.Recognised;
        const QString Text = DecodeTextBytes(C.Bytes, Encoding, Recognised);
        EXPECT_EQ(EncodingToCode(Encoding, -1), C.Code);
        EXPECT_EQ(Recognised, C.Recognised);
        EXPECT_EQ(Text, C.Text);
    }
}

TEST(TextFiles, MetaScanRules) {
    const QByteArray Head = "<html><head>";
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int CodePage;
        bool Recognised;
    };
    const QByteArray Padding(32000, 'x');
    const QList<Case> Cases = {
        {"http-equiv",
         Head + "<META http-equiv=\"content-type\" "
                "content=\"text/html; CHARSET=WINDOWS-1257\">",
         1257, true},
        {"single quotes", Head + "<meta charset='windows-1251'>", 1251, true},
        {"unquoted value", Head + "<meta charset=windows-1251>", 1252, false},
        {"iso-8859-1", Head + "<meta charset=\"iso-8859-1\">", 1252, true},
        {"iso-8859-13", Head + "<meta charset=\"iso-8859-13\">", 1257, true},
        {"unknown page, then a good one",
         Head + "<meta charset=\"windows-9\"><meta charset=\"windows-1250\">", 1250, true},
        {"unsupported page", Head + "<meta charset=\"windows-8888\">", 1252, false},
        {"utf-8 at 32000 bytes", "<meta charset=\"utf-8\">" + Padding, 1252, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TEncodingPtr Encoding;
        bool Recognised = !C.Recognised;
        DecodeTextBytes(C.Bytes, Encoding, Recognised);
        EXPECT_EQ(Encoding->CodePage(), C.CodePage);
        EXPECT_EQ(Recognised, C.Recognised);
    }
}

TEST(TextFiles, MetaUtf8IsIgnoredWhenTheBytesAreNotUtf8) {
    // Declared UTF-8 but written in a legacy page: reading it as UTF-8 would lose the bytes.
    const QByteArray Bytes = "<meta charset=\"utf-8\">caf\xE9";
    TEncodingPtr Encoding;
    bool Recognised = true;
    EXPECT_EQ(DecodeTextBytes(Bytes, Encoding, Recognised),
              QStringLiteral("<meta charset=\"utf-8\">café"));
    EXPECT_EQ(EncodingToCode(Encoding, -1), 0);
    EXPECT_FALSE(Recognised);
}

TEST(TextFiles, UnknownCodePageArgumentFallsBackToAnsi) {
    TEncodingPtr Encoding;
    bool Recognised = true;
    EXPECT_EQ(DecodeTextBytes("caf\xE9", Encoding, Recognised, false, 99999),
              QStringLiteral("café"));
    EXPECT_EQ(Encoding, TEncoding::ANSI());
    EXPECT_EQ(DecodeTextBytes("\xCF\xF0", Encoding, Recognised, false, 1251), QStringLiteral("Пр"));
    EXPECT_EQ(Encoding->CodePage(), 1251);
}

TEST(TextFiles, LooksLikeUtf8Pairs) {
    struct Case {
        QByteArray Bytes;
        bool Expected;
    };
    const QList<Case> Cases = {
        {"", false},
        {"\xC3", false},
        {"ascii only", false},
        {"\xC3\xA9", true},
        {"\xC3\xA9 \xE9t", true},        // one good, one bad
        {"\xC3\xA9 \xE9t \xE9t", false}, // one good, two bad
        {"a\x80", false},                // continuation after ASCII
        {"\xE2\x82\xAC", true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(LooksLikeUtf8(C.Bytes), C.Expected) << C.Bytes.toHex().toStdString();
}

TEST(TextFiles, EncodingIndex) {
    EXPECT_EQ(EncodingFromCode(1), MyUtf8Encoding());
    EXPECT_EQ(EncodingFromCode(2), NoBOMUtf8Encoding());
    EXPECT_EQ(EncodingFromCode(3), TEncoding::Unicode());
    EXPECT_EQ(EncodingFromCode(0), TEncoding::ANSI());
    EXPECT_EQ(EncodingFromCode(7), TEncoding::ANSI());
    EXPECT_EQ(EncodingFromCode(3)->GetPreamble(), QByteArray("\xFF\xFE"));

    struct Case {
        const char* Name;
        TEncodingPtr Encoding;
        int Expected;
    };
    const QList<Case> Cases = {
        {"none", nullptr, 9},
        {"ansi", TEncoding::ANSI(), 0},
        {"1251", TEncoding::GetEncoding(1251), 0},
        {"utf-8", TEncoding::UTF8(), 1},
        {"utf-8 with mark", MyUtf8Encoding(), 1},
        {"utf-8 without mark", NoBOMUtf8Encoding(), 2},
        {"utf-16 le", TEncoding::Unicode(), 3},
        {"utf-16 le without mark", NoBOMUnicodeEncoding(), 3},
        {"utf-16 be", TEncoding::BigEndianUnicode(), 9},
        {"932", TEncoding::GetEncoding(932), 9},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(EncodingToCode(C.Encoding, 9), C.Expected) << C.Name;
}

TEST(TextFiles, Utf16LeRoundTripThroughCode3) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("u.txt"));
    ASSERT_TRUE(SaveTextToFile(MixedText, Path, EncodingFromCode(3)));
    EXPECT_TRUE(ReadBytes(Path).startsWith("\xFF\xFE"));
    TEncodingPtr Encoding;
    bool Recognised = false;
    EXPECT_EQ(DecodeTextFile(Path, Encoding, Recognised), MixedText);
    EXPECT_EQ(EncodingToCode(Encoding, -1), 3);
}

TEST(CodePages, LegacyPagesKeepEveryByte) {
    struct Case {
        int CodePage;
        QByteArray Bytes;
        QString Text;
    };
    const QList<Case> Cases = {
        {1252, "\x80\x81\x8D\x9F\xFF", QStringLiteral("€\u0081\u008DŸÿ")},
        {1251, "\xCF\xF0\x98", QStringLiteral("Пр\u0098")},
        {1253, "\xAA\xC1", QStringLiteral("\uF7AAΑ")}, // AA is not defined in windows-1253
        {932, "\x93\xFA\x96\x7B\x8C\xEA", QStringLiteral("日本語")},
        {932, "a\x81", QStringLiteral("a\uF781")}, // a lead byte without its trail byte
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.CodePage);
        TEncodingPtr E = TEncoding::GetEncoding(C.CodePage);
        ASSERT_TRUE(E);
        bool Lossy = true;
        const QString Text = E->Decode(C.Bytes, &Lossy);
        EXPECT_EQ(Text, C.Text);
        EXPECT_FALSE(Lossy);
        bool Ok = false;
        EXPECT_EQ(E->Encode(Text, &Ok), C.Bytes);
        EXPECT_TRUE(Ok);
    }
}

TEST(CodePages, MultiBytePagesThroughIconv) {
    // Every shift between ASCII and JIS costs an escape sequence: the bytes outgrow the text.
    const QString Shifting = QStringLiteral("a日").repeated(1000);
    TEncodingPtr Jis = TEncoding::GetEncoding(50220);
    ASSERT_TRUE(Jis);
    bool Ok = false;
    const QByteArray Bytes = Jis->Encode(Shifting, &Ok);
    EXPECT_TRUE(Ok);
    EXPECT_GT(Bytes.size(), Shifting.size() * 2);
    bool Lossy = true;
    EXPECT_EQ(Jis->Decode(Bytes, &Lossy), Shifting);
    EXPECT_FALSE(Lossy);
    // A character the page has no bytes for is written as "?", a surrogate pair as one.
    TEncodingPtr ShiftJis = TEncoding::GetEncoding(932);
    ASSERT_TRUE(ShiftJis);
    EXPECT_EQ(ShiftJis->Encode(QStringLiteral("a😀b\u0400"), &Ok), QByteArray("a?b?"));
    EXPECT_FALSE(Ok);
}

TEST(CodePages, AnsiPageIsConfigurable) {
    EXPECT_EQ(AnsiCodePage(), 1252);
    EXPECT_FALSE(SetAnsiCodePage(65001));
    EXPECT_FALSE(SetAnsiCodePage(4242));
    ASSERT_TRUE(SetAnsiCodePage(1251));
    TEncodingPtr Encoding;
    bool Recognised = true;
    EXPECT_EQ(DecodeTextBytes("\xCF\xF0\xE8\xE2\xE5\xF2", Encoding, Recognised),
              QStringLiteral("Привет"));
    EXPECT_EQ(EncodingToCode(Encoding, -1), 0);
    EXPECT_EQ(EncodingFromCode(0)->CodePage(), 1251);
    ASSERT_TRUE(SetAnsiCodePage(1252));
}

TEST(SaveText, UnrepresentableCharactersFailAndKeepTheOldFile) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("doc.txt"));
    WriteBytes(Path, "old contents");
    QString Error;
    EXPECT_FALSE(
        SaveTextToFile(QStringLiteral("Привет"), Path, TEncoding::GetEncoding(1252), &Error));
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_EQ(ReadBytes(Path), QByteArray("old contents"));
    // Nothing else was left in the folder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(SaveText, AShortWriteFailsAndKeepsTheOldFile) {
    // A full disk or the file size limit stops the write half-way; a buffered write would not
    // notice and put the truncated file in the old one's place.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("doc.txt"));
    WriteBytes(Path, "old contents");
    TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Active());
    QString Error;
    const bool Saved = SaveTextToFile(QString(8000, u'x'), Path, NoBOMUtf8Encoding(), &Error);
    Limit.Release();
    EXPECT_FALSE(Saved);
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_EQ(ReadBytes(Path), QByteArray("old contents"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
}

TEST(SaveText, AtomicWritePermissions) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("file"));
    QString Error;
    const auto Mode = [&] {
        struct stat St {};
        return ::stat(QFile::encodeName(Path).constData(), &St) == 0 ? St.st_mode & 07777 : 0;
    };
    ASSERT_TRUE(WriteFileAtomic(Path, "secret", true, Error)) << Error.toStdString();
    EXPECT_EQ(Mode(), 0600u);
    // Rewriting keeps the permissions the file has.
    ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomic(Path, "plain", false, Error)) << Error.toStdString();
    EXPECT_EQ(Mode(), 0640u);
    EXPECT_EQ(ReadBytes(Path), QByteArray("plain"));
}

TEST(SaveText, FailuresAreReported) {
    QTemporaryDir Dir;
    EXPECT_FALSE(SaveTextToFile(
        QStringLiteral("x"), Dir.filePath(QStringLiteral("no/such/dir.txt")), TEncoding::UTF8()));
    EXPECT_FALSE(
        SaveTextToFile(QStringLiteral("x"), Dir.filePath(QStringLiteral("n.txt")), nullptr));
    const QString Path = Dir.filePath(QStringLiteral("empty.txt"));
    ASSERT_TRUE(SaveTextToFile(QString(), Path, MyUtf8Encoding()));
    EXPECT_EQ(ReadBytes(Path), QByteArray("\xEF\xBB\xBF"));
}

TEST(SaveText, ReadErrors) {
    TEncodingPtr Encoding;
    bool Recognised = false;
    EXPECT_THROW(DecodeTextFile(QStringLiteral("/nonexistent/file.txt"), Encoding, Recognised),
                 ETextFileError);
    EXPECT_THROW(LoadTextFile(QStringLiteral("/nonexistent/file.txt"), Encoding, true),
                 ETextFileError);
    EXPECT_TRUE(TryLoadTextFile(QStringLiteral("/nonexistent/file.txt")).isEmpty());
    EXPECT_TRUE(SafeLoadTextFile(QStringLiteral("/nonexistent/file.txt")).isEmpty());
    EXPECT_EQ(TryLoadTextFile(Fixture("utf8_nobom.txt")), MixedText);
}

TEST(SaveText, DecodeStreamReadsFromTheStart) {
    QByteArray Bytes("\xEF\xBB\xBF"
                     "abc");
    QBuffer Buffer(&Bytes);
    ASSERT_TRUE(Buffer.open(QIODevice::ReadOnly));
    Buffer.seek(4);
    TEncodingPtr Encoding;
    bool Recognised = false;
    EXPECT_EQ(DecodeTextStream(Buffer, Encoding, Recognised), QStringLiteral("abc"));
    EXPECT_EQ(EncodingToCode(Encoding, -1), 1);
}

TEST(LineBreaks, ConvertForSaving) {
    struct Case {
        QString Text;
        int Mode;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QStringLiteral("a\r\nb\r\n"), 1, QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb\r\n"), 2, QStringLiteral("a\rb")},
        {QStringLiteral("a\r\nb\r\n"), 0, QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\nb\r\n\r\n"), 1, QStringLiteral("a\nb\n")},
        {QStringLiteral("a\nb\n"), 0, QStringLiteral("a\nb\n")},
        {QString(), 1, QString()},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ConvertLineBreaks(C.Text, C.Mode), C.Expected) << C.Mode;
}

TEST(LineBreaks, FixDoubleCarriageReturns) {
    QTemporaryDir Dir;
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Changed;
        QByteArray Expected;
    };
    const QList<Case> Cases = {
        {"all doubled", "a\r\r\nb\r\r\n", true, "a\r\nb\r\n"},
        {"mixed", "a\r\r\nb\r\nc", false, "a\r\r\nb\r\nc"},
        {"none", "a\r\nb", false, "a\r\nb"},
        {"utf-16 kept",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\r\0\n\0",
                    10),
         true,
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0",
                    8)},
        {"legacy bytes kept", "caf\xE9\r\r\n", true, "caf\xE9\r\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Path = Dir.filePath(QLatin1String(C.Name));
        WriteBytes(Path, C.Bytes);
        EXPECT_EQ(FixDoubleCarriageReturns(Path), C.Changed);
        EXPECT_EQ(ReadBytes(Path).toHex().toStdString(), C.Expected.toHex().toStdString());
    }
}

TEST(Capitalize, Words) {
    struct Case {
        QString Text;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QString(), QString()},
        {QStringLiteral("  x  "), QStringLiteral("X")},
        {QStringLiteral("  hello WORLD  "), QStringLiteral("Hello World")},
        {QStringLiteral("jean-luc o'neil"), QStringLiteral("Jean-Luc O'Neil")},
        {QStringLiteral("path/to\\file.name"), QStringLiteral("Path/To\\File.Name")},
        {QStringLiteral("a_b c"), QStringLiteral("A_b C")},
        {QStringLiteral("ПРИВЕТ мир"), QStringLiteral("Привет Мир")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(CapitalizeWords(C.Text), C.Expected) << C.Text.toStdString();
}
