#include "foundation/myunicode.h"
#include "foundation/tests/testsupport.h"

#include "foundation/datafiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // Without a mark UTF-16 is recognised by its zero bytes, and written back without one.
        {"utf16le_nobom.txt", 1200, 3, true, MixedText},
        {"utf16be_nobom.txt", 1201, -1, true, MixedText},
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
        // Nothing above 0x7F is UTF-8 without BOM, which is what typing into it is saved as.
        {"empty", QByteArray(), 2, false, QString()},
        {"mark alone", QByteArray("\xFF\xFE", 2), 3, true, QString()},
        {"pure ascii", QByteArray("plain"), 2, false, QStringLiteral("plain")},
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
        {"unquoted value", Head + "<meta charset=windows-1251>", 65001, false},
        {"iso-8859-1", Head + "<meta charset=\"iso-8859-1\">", 1252, true},
        {"iso-8859-13", Head + "<meta charset=\"iso-8859-13\">", 1257, true},
        {"iso-8859-2", Head + "<meta charset=\"iso-8859-2\">\xB1", 28592, true},
        {"iso-8859-15", Head + "<meta charset=\"ISO-8859-15\">", 28605, true},
        {"iso-8859-12 (no such page)", Head + "<meta charset=\"iso-8859-12\">", 65001, false},
        {"unknown page, then a good one",
         Head + "<meta charset=\"windows-9\"><meta charset=\"windows-1250\">", 1250, true},
        {"unsupported page", Head + "<meta charset=\"windows-8888\">", 65001, false},
        {"utf-8 at 32000 bytes", "<meta charset=\"utf-8\">" + Padding, 65001, false},
        // Unicode forms named by number never turn ASCII into UTF-16 (or UTF-7).
        {"windows-1200", "<html><meta charset=\"windows-1200\"></html>", 65001, false},
        {"windows-1201", Head + "<meta charset=\"windows-1201\">", 65001, false},
        {"windows-65000", Head + "<meta charset=\"windows-65000\">", 65001, false},
        {"windows-65001", Head + "<meta charset=\"windows-65001\">", 65001, true},
        {"legacy bytes, windows-1200", Head + "<meta charset=\"windows-1200\">caf\xE9", 1252,
         false},
        // Valid UTF-8 with non-ASCII text is UTF-8 whatever an old meta element says.
        {"utf-8 text, legacy meta", Head + "<meta charset=\"windows-1251\">\xC3\xA9", 65001, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TEncodingPtr Encoding;
        bool Recognised = !C.Recognised;
        const QString Text = DecodeTextBytes(C.Bytes, Encoding, Recognised);
        EXPECT_EQ(Encoding->CodePage(), C.CodePage);
        EXPECT_EQ(Recognised, C.Recognised);
        EXPECT_EQ(Encoding->GetPreamble() + Encoding->Encode(Text), C.Bytes);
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
    // A page that cannot keep the bytes gives way to ANSI, and the result says so.
    if (TEncoding::GetEncoding(932)) {
        const TDecodedText R = DecodeBytesLossless("\x93\xFA\xEE\xF9", false, 932);
        EXPECT_EQ(R.Encoding, TEncoding::ANSI());
        EXPECT_TRUE(R.Substituted);
        EXPECT_FALSE(R.Warning.isEmpty());
    }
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
    EXPECT_FALSE(SetAnsiCodePage(65000)) << "UTF-7 keeps nothing";
    EXPECT_FALSE(SetAnsiCodePage(1200));
    EXPECT_FALSE(SetAnsiCodePage(4242));
    EXPECT_EQ(AnsiCodePage(), 1252);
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

namespace {

QByteArray Utf16Of(const QString& Text, bool Big, bool Mark) {
    QByteArray Out = Mark ? QByteArray(Big ? "\xFE\xFF" : "\xFF\xFE", 2) : QByteArray();
    for (QChar C : Text) {
        const char Hi = char(C.unicode() >> 8);
        const char Lo = char(C.unicode() & 0xFF);
        Out.append(Big ? Hi : Lo);
        Out.append(Big ? Lo : Hi);
    }
    return Out;
}

// Restores the legacy page at the end of a test that changes it.
struct TAnsiRestore {
    ~TAnsiRestore() { SetAnsiCodePage(1252); }
};

} // namespace

// Whatever a file holds, decoding it and encoding the text again in the encoding found gives the
// same bytes: nothing the user did not change may change on saving.
TEST(TextFiles, EveryKindOfFileRoundTrips) {
    const QString Text = QStringLiteral("<?php\r\necho \"été 中\";\r\n");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int CodePage;
        bool Substituted;
    };
    const QList<Case> Cases = {
        {"ascii", "plain text\n", 65001, false},
        {"utf-8", Text.toUtf8(), 65001, false},
        {"utf-8 with mark", "\xEF\xBB\xBF" + Text.toUtf8(), 65001, false},
        {"utf-8 with an invalid byte", Text.toUtf8() + "\xFF", 1252, false},
        {"utf-8 with mark and an invalid byte", "\xEF\xBB\xBF" + Text.toUtf8() + "\xE9", 1252,
         false},
        {"utf-8 cut in a sequence", "caf\xC3", 1252, false},
        {"utf-16 le", Utf16Of(Text, false, true), 1200, false},
        {"utf-16 be", Utf16Of(Text, true, true), 1201, false},
        {"utf-16 le without mark", Utf16Of(Text, false, false), 1200, false},
        {"utf-16 be without mark", Utf16Of(Text, true, false), 1201, false},
        {"utf-16 mark, odd size", Utf16Of(Text, false, true) + "x", 1252, false},
        // One NUL in a short file is no reason to pair up bytes (and lose the odd last one).
        {"nul in a short file", QByteArray("abc\0def\r\n", 9), 65001, false},
        {"nul in an even file", QByteArray("abc\0defg\r\n", 10), 65001, false},
        {"nul and legacy bytes", QByteArray("caf\xE9\0\r\n", 7), 1252, false},
        {"crlf", "a\r\nb\r\n", 65001, false},
        {"cr", "a\rb\r", 65001, false},
        {"mixed breaks, no final", "a\r\nb\nc\rd", 65001, false},
        {"every byte",
         [] {
             QByteArray B;
             for (int I = 0; I < 256; ++I)
                 B.append(char(I));
             return B;
         }(),
         1252, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TDecodedText R = DecodeBytesLossless(C.Bytes);
        ASSERT_TRUE(R.Encoding);
        EXPECT_EQ(R.Encoding->CodePage(), C.CodePage);
        EXPECT_EQ(R.Substituted, C.Substituted);
        EXPECT_FALSE(R.Text.contains(QChar(QChar::ReplacementCharacter)));
        bool Ok = false;
        const QByteArray Again = R.Encoding->GetPreamble() + R.Encoding->Encode(R.Text, &Ok);
        EXPECT_TRUE(Ok);
        EXPECT_EQ(Again.toHex(' ').toStdString(), C.Bytes.toHex(' ').toStdString());
    }
}

// Multi-byte and stateful pages have bytes that do not come back as they were; such a file is
// read in a page that keeps every byte, and the result says so.
TEST(CodePages, LegacyDecodingProvesItselfLossless) {
    TAnsiRestore Restore;
    struct Case {
        int CodePage;
        QByteArray Bytes;
        bool Kept; // read in the page itself
    };
    const QList<Case> Cases = {
        {932, "\x82\xA0\x93\xFA", true},
        {932, "\x82\xA0\x93\xFA\xEE\xF9", false}, // EE F9 and 81 CA are one character
        {950, "a\x81", false},                    // a stray lead byte
        {54936, "a\x80", false},
        {1251, "\xCF\xF0\x98", true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.CodePage);
        if (!TEncoding::GetEncoding(C.CodePage))
            continue; // iconv without that page
        ASSERT_TRUE(SetAnsiCodePage(C.CodePage));
        const TDecodedText R = DecodeBytesLossless(C.Bytes, false);
        EXPECT_EQ(R.Substituted, !C.Kept);
        EXPECT_EQ(R.Encoding->CodePage() == C.CodePage, C.Kept);
        EXPECT_EQ(R.Warning.isEmpty(), C.Kept);
        bool Ok = false;
        EXPECT_EQ(R.Encoding->Encode(R.Text, &Ok).toHex(' ').toStdString(),
                  C.Bytes.toHex(' ').toStdString());
        EXPECT_TRUE(Ok);

        // A page the caller names is held to the same rule.
        ASSERT_TRUE(SetAnsiCodePage(1252));
        const TDecodedText Named = DecodeBytesIn(C.Bytes, TEncoding::GetEncoding(C.CodePage));
        EXPECT_EQ(Named.Substituted, !C.Kept);
        EXPECT_EQ(Named.Encoding->Encode(Named.Text), C.Bytes);
    }
    // A stateful page (ISO-2022-JP) is 7-bit: detection takes it for UTF-8, but named it is
    // kept when the text is written as it was read.
    if (TEncodingPtr Jis = TEncoding::GetEncoding(50220)) {
        const QByteArray Bytes = "a\x1B$BF|\x1B(Bb";
        const TDecodedText R = DecodeBytesIn(Bytes, Jis);
        EXPECT_FALSE(R.Substituted);
        EXPECT_EQ(R.Text, QStringLiteral("a日b"));
        EXPECT_EQ(R.Encoding->Encode(R.Text), Bytes);
    }
}

TEST(CodePages, Utf7IsNeverTakenAsItIs) {
    TEncodingPtr Utf7 = TEncoding::GetEncoding(65000);
    if (!Utf7)
        GTEST_SKIP() << "iconv lacks UTF-7";
    // "a" written the long way: UTF-7 would save it as "a".
    for (const QByteArray& Bytes : {QByteArray("Hi Mom -+Jjo--!"), QByteArray("+AGE-")}) {
        const TDecodedText R = DecodeBytesIn(Bytes, Utf7);
        EXPECT_EQ(R.Encoding->Encode(R.Text), Bytes);
    }
    EXPECT_TRUE(DecodeBytesIn("+AGE-", Utf7).Substituted);
}

// Single-byte pages run from a table: every byte must come back as itself, also where iconv maps
// two bytes to one character or leaves a byte undefined.
TEST(CodePages, SingleBytePagesKeepAllBytes) {
    QByteArray All;
    for (int B = 0; B < 256; ++B)
        All.append(char(B));
    for (int Page : {1252, 1251, 1253, 1161, 874, 28595, 20866, 437, 850}) {
        SCOPED_TRACE(Page);
        TEncodingPtr E = TEncoding::GetEncoding(Page);
        if (!E)
            continue;
        EXPECT_TRUE(E->IsSingleByte());
        bool Lossy = true;
        const QString Text = E->Decode(All, &Lossy);
        EXPECT_FALSE(Lossy);
        bool Ok = false;
        EXPECT_EQ(E->Encode(Text, &Ok).toHex(' ').toStdString(), All.toHex(' ').toStdString());
        EXPECT_TRUE(Ok);
    }
}

// ---- the one reader ---------------------------------------------------------------------------

namespace {

// Runs Work on a thread of its own. When it has not finished within ten seconds (a reader
// blocked on a named pipe), Release is called to let it go and the result is false, so that a
// regression fails instead of hanging the test run.
bool FinishesInTime(std::function<void()> Work, std::function<void()> Release) {
    auto Future = std::async(std::launch::async, std::move(Work));
    if (Future.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        Future.get();
        return true;
    }
    Release();
    Future.wait();
    return false;
}

// Lets a reader blocked in opening a named pipe go on: a writer appears and leaves at once.
void OpenPipeForWriting(const QString& Path) {
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_NONBLOCK);
    if (Fd >= 0)
        ::close(Fd);
}

struct stat StatOf(const QString& Path) {
    struct stat St {};
    ::stat(QFile::encodeName(Path).constData(), &St);
    return St;
}

} // namespace

TEST(FileReader, NamedPipesAndFoldersAreRefusedWithoutBlocking) {
    QTemporaryDir Dir;
    const QString Pipe = Dir.filePath(QStringLiteral("registry.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);
    struct Case {
        const char* Name;
        QString Path;
        const char* Kind;
    };
    const QList<Case> Cases = {
        {"named pipe", Pipe, "named pipe"},
        {"folder", Dir.path(), "folder"},
        {"device", QStringLiteral("/dev/zero"), "device"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFileStatus Status = TFileStatus::Regular;
        QString Error;
        bool Threw = false;
        bool DataFileThrew = false;
        EXPECT_TRUE(FinishesInTime(
            [&] {
                QByteArray Bytes;
                Status = ReadRegularFile(C.Path, Bytes, Error);
                TEncodingPtr Encoding;
                bool Recognised = false;
                try {
                    DecodeTextFile(C.Path, Encoding, Recognised);
                } catch (const ETextFileError&) {
                    Threw = true;
                }
                try {
                    TMemDataFile Data(C.Path);
                } catch (const ETextFileError&) {
                    DataFileThrew = true;
                }
            },
            [&] { OpenPipeForWriting(C.Path); }));
        EXPECT_EQ(Status, TFileStatus::NotRegular);
        EXPECT_TRUE(Error.contains(QLatin1String(C.Kind))) << Error.toStdString();
        EXPECT_TRUE(Error.contains(C.Path)) << Error.toStdString();
        EXPECT_TRUE(Threw);
        EXPECT_TRUE(DataFileThrew);
    }
    // Nor is anything written into one.
    QString Error;
    bool Written = true;
    EXPECT_TRUE(FinishesInTime([&] { Written = WriteFileAtomic(Pipe, "x", false, Error); },
                               [&] {
                                   const int Fd = ::open(QFile::encodeName(Pipe).constData(),
                                                         O_RDONLY | O_NONBLOCK);
                                   if (Fd >= 0)
                                       ::close(Fd);
                               }));
    EXPECT_FALSE(Written);
    EXPECT_TRUE(S_ISFIFO(StatOf(Pipe).st_mode)) << "the pipe was replaced";
}

TEST(FileReader, FilesOverTheLimitAreRefusedBeforeReading) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("big.log"));
    WriteBytes(Path, QByteArray(5000, 'x'));
    qint64 Size = 0;
    QString Message;
    EXPECT_EQ(ProbeFile(Path, Size, Message, 4096), TFileStatus::TooLarge);
    EXPECT_EQ(Size, 5000);
    EXPECT_TRUE(Message.contains(QLatin1String("5000 bytes"))) << Message.toStdString();
    EXPECT_EQ(ProbeFile(Path, Size, Message), TFileStatus::Regular) << "under the default limit";
    EXPECT_TRUE(Message.isEmpty());
    EXPECT_EQ(ProbeFile(Dir.filePath(QStringLiteral("none")), Size, Message), TFileStatus::Missing);

    try {
        ReadRegularFile(Path, 4096);
        ADD_FAILURE() << "read past the limit";
    } catch (const EFileTooLarge& E) {
        EXPECT_EQ(E.Size(), 5000);
        EXPECT_TRUE(QString::fromUtf8(E.what()).contains(QLatin1String("5000 bytes")));
    }
    // The setting is the default limit of every reader; the caller may read on with a higher
    // one after asking.
    SetMaxFileLoadSize(4096);
    TEncodingPtr Encoding;
    bool Recognised = false;
    EXPECT_THROW(DecodeTextFile(Path, Encoding, Recognised), EFileTooLarge);
    EXPECT_TRUE(TryLoadTextFile(Path).isEmpty());
    EXPECT_EQ(ReadRegularFile(Path, 8192).size(), 5000);
    SetMaxFileLoadSize(0);
    EXPECT_EQ(MaxFileLoadSize(), DefaultMaxFileLoadSize);
    EXPECT_EQ(TryLoadTextFile(Path).size(), 5000);
}

// ---- the one writer ---------------------------------------------------------------------------

TEST(FileWriter, SymbolicLinksAreWrittenAtTheirTarget) {
    QTemporaryDir Dir;
    const QString Target = Dir.filePath(QStringLiteral("real.txt"));
    const QString Link = Dir.filePath(QStringLiteral("link.txt"));
    const QString Chain = Dir.filePath(QStringLiteral("chain.txt"));
    WriteBytes(Target, "old");
    ASSERT_EQ(::symlink("real.txt", QFile::encodeName(Link).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(Link).constData(), QFile::encodeName(Chain).constData()),
              0);
    QString Error;
    ASSERT_TRUE(WriteFileAtomic(Chain, "new", false, Error)) << Error.toStdString();
    EXPECT_EQ(ReadBytes(Target), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    EXPECT_TRUE(QFileInfo(Chain).isSymLink());
    // A link to a file not there yet makes the file, not a plain file in the link's place.
    const QString Dangling = Dir.filePath(QStringLiteral("dangling.txt"));
    ASSERT_EQ(::symlink("made.txt", QFile::encodeName(Dangling).constData()), 0);
    ASSERT_TRUE(WriteFileAtomic(Dangling, "made", false, Error)) << Error.toStdString();
    EXPECT_TRUE(QFileInfo(Dangling).isSymLink());
    EXPECT_EQ(ReadBytes(Dir.filePath(QStringLiteral("made.txt"))), QByteArray("made"));
}

TEST(FileWriter, HardLinksStayOneFile) {
    QTemporaryDir Dir;
    const QString A = Dir.filePath(QStringLiteral("a.txt"));
    const QString B = Dir.filePath(QStringLiteral("b.txt"));
    WriteBytes(A, "old contents");
    ASSERT_EQ(::link(QFile::encodeName(A).constData(), QFile::encodeName(B).constData()), 0);
    const ino_t Inode = StatOf(A).st_ino;
    QString Error;
    ASSERT_TRUE(WriteFileAtomic(A, "new", false, Error)) << Error.toStdString();
    EXPECT_EQ(ReadBytes(B), QByteArray("new"));
    EXPECT_EQ(StatOf(A).st_ino, Inode);
    EXPECT_EQ(StatOf(B).st_nlink, 2u);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "the safe copy is gone";

    // Cut short in place: the old contents are put back, in both names.
    TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.Active());
    EXPECT_FALSE(WriteFileAtomic(A, QByteArray(8000, 'x'), false, Error));
    Limit.Release();
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_EQ(ReadBytes(B), QByteArray("new"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(FileWriter, ModeOwnerAndGroupAreKept) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("theirs.txt"));
    WriteBytes(Path, "old");
    const QByteArray Native = QFile::encodeName(Path);
    ASSERT_EQ(::chmod(Native.constData(), 0664), 0);
    // As root (as in CI) the file is first given to another user, which a rename would take
    // away from them.
    const bool Root = ::geteuid() == 0;
    if (Root) {
        ASSERT_EQ(::chown(Native.constData(), 4321, 4322), 0);
    }
    const struct stat Before = StatOf(Path);
    QString Error;
    ASSERT_TRUE(WriteFileAtomic(Path, "new", false, Error)) << Error.toStdString();
    const struct stat After = StatOf(Path);
    EXPECT_EQ(ReadBytes(Path), QByteArray("new"));
    EXPECT_EQ(After.st_mode & 07777, 0664u);
    EXPECT_EQ(After.st_uid, Before.st_uid);
    EXPECT_EQ(After.st_gid, Before.st_gid);
    if (Root) {
        EXPECT_EQ(After.st_uid, 4321u);
        EXPECT_EQ(After.st_gid, 4322u);
    }
}

// A writable file in a folder the user cannot write: saved in place, as an editor must.
TEST(FileWriter, WritableFileInAReadOnlyFolder) {
    QTemporaryDir Dir;
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    const QString Folder = Dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(Folder));
    const QString Path = Folder + QStringLiteral("/doc.txt");
    WriteBytes(Path, "old");
    const QByteArray NativeFolder = QFile::encodeName(Folder);
    const QByteArray NativePath = QFile::encodeName(Path);
    ASSERT_EQ(::chmod(NativePath.constData(), 0666), 0);
    ASSERT_EQ(::chmod(NativeFolder.constData(), 0555), 0);
    const ino_t Inode = StatOf(Path).st_ino;
    auto Save = [&] {
        QString Error;
        return WriteFileAtomic(Path, "new contents", false, Error);
    };
    bool Saved = false;
    if (::geteuid() != 0) {
        Saved = Save();
    } else {
        // Root writes any folder: the save runs as another user, in a child process.
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            const bool Ok = ::setgid(4322) == 0 && ::setuid(4321) == 0 &&
                            ::access(NativeFolder.constData(), W_OK) != 0 && Save();
            ::_exit(Ok ? 0 : 1);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        Saved = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }
    ::chmod(NativeFolder.constData(), 0755);
    EXPECT_TRUE(Saved);
    EXPECT_EQ(ReadBytes(Path), QByteArray("new contents"));
    EXPECT_EQ(StatOf(Path).st_ino, Inode);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(FileWriter, NewFilesFollowTheUmaskAndPrivateOnesAreClosed) {
    QTemporaryDir Dir;
    const mode_t Mask = ::umask(022);
    QString Error;
    const QString Plain = Dir.filePath(QStringLiteral("plain.txt"));
    const QString Secret = Dir.filePath(QStringLiteral("secret.txt"));
    EXPECT_TRUE(WriteFileAtomic(Plain, "x", false, Error));
    EXPECT_TRUE(WriteFileAtomic(Secret, "x", true, Error));
    ::umask(Mask);
    EXPECT_EQ(StatOf(Plain).st_mode & 0777, 0644u);
    EXPECT_EQ(StatOf(Secret).st_mode & 0777, 0600u);
}

namespace {

// The safe copies of FileName an in-place save left in Folder.
QStringList SafeCopiesOf(const QString& Folder, const QString& FileName) {
    const QString Pattern = u'.' + QFileInfo(FileName).fileName() + QStringLiteral(".saving-*");
    return QDir(Folder).entryList({Pattern}, QDir::Files | QDir::Hidden);
}

// Runs Save in a child process, as another user when the tests run as root (root writes any
// folder), and gives how the child ended: its exit code, or 128 + the signal that ended it.
int RunSaveInAChild(bool AsAnotherUser, const std::function<bool()>& Save) {
    const pid_t Child = ::fork();
    if (Child < 0)
        return -1;
    if (Child == 0) {
        if (AsAnotherUser && ::geteuid() == 0 && (::setgid(4322) != 0 || ::setuid(4321) != 0))
            ::_exit(2);
        ::_exit(Save() ? 0 : 1);
    }
    int Status = 0;
    if (::waitpid(Child, &Status, 0) != Child)
        return -1;
    return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : WEXITSTATUS(Status);
}

} // namespace

// kill -9 at each step of a save: the file is whole (old or new), or the whole old contents
// are on disk in a named copy beside it (or in the safe copies' folder when its own folder is
// read-only). The copy used to be an unnamed temporary file, which a killed process leaves
// nowhere.
TEST(FileWriter, ASaveKilledHalfwayLeavesTheWholeFileOrANamedCopy) {
    enum TKind { HardLink, ReadOnlyFolder, Plain };
    struct Case {
        const char* Name;
        TKind Kind;
        TFileWriteStep KillAt;
        bool TornFile; // killed after writing over the old bytes, before cutting them off
    };
    const Case Cases[] = {
        {"hard link, killed before writing", HardLink, TFileWriteStep::SafeCopyKept, false},
        {"hard link, killed between write and truncate", HardLink, TFileWriteStep::WrittenInPlace,
         true},
        {"read-only folder, killed between write and truncate", ReadOnlyFolder,
         TFileWriteStep::WrittenInPlace, true},
        {"one name, killed right after the rename", Plain, TFileWriteStep::Renamed, false},
    };
    // The old file is large (as a log or a dump is), the new text shorter: a file cut off
    // halfway shows as the new text followed by the old tail.
    QByteArray Old(50 << 20, 'o');
    for (qsizetype I = 0; I < Old.size(); I += 4096)
        Old[I] = '\n';
    const QByteArray New = QByteArray("new text\n").repeated(1000);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
        const QString Folder = Dir.filePath(QStringLiteral("site"));
        const QString Copies = Dir.filePath(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkdir(Folder));
        ASSERT_TRUE(QDir().mkdir(Copies));
        const QString Path = Folder + QStringLiteral("/dump.sql");
        const QString Other = Folder + QStringLiteral("/dump-link.sql");
        WriteBytes(Path, Old);
        ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(Copies).constData(), 0777), 0);
        if (C.Kind == HardLink) {
            ASSERT_EQ(
                ::link(QFile::encodeName(Path).constData(), QFile::encodeName(Other).constData()),
                0);
        }
        if (C.Kind == ReadOnlyFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 0555), 0);
        }
        const int Ended = RunSaveInAChild(C.Kind == ReadOnlyFolder, [&] {
            SetSafeCopyFolder(Copies);
            SetFileWriteStepHook([&](TFileWriteStep Step, const QString&) {
                if (Step == C.KillAt)
                    ::raise(SIGKILL);
            });
            QString Error;
            return WriteFileAtomic(Path, New, false, Error);
        });
        ::chmod(QFile::encodeName(Folder).constData(), 0755);
        EXPECT_EQ(Ended, 128 + SIGKILL) << "the save did not reach its step";

        const QByteArray Now = ReadBytes(Path);
        const QStringList Beside = SafeCopiesOf(Folder, Path);
        const QStringList Kept = SafeCopiesOf(Copies, Path);
        if (C.Kind == Plain) {
            EXPECT_TRUE(Now == New) << "the file is not the new one";
            EXPECT_TRUE(Beside.isEmpty() && Kept.isEmpty());
            EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("dump.sql")})
                << "a temporary file was left";
            continue;
        }
        if (C.TornFile) {
            EXPECT_TRUE(Now == New + Old.mid(New.size())) << "not killed between the steps";
        } else {
            EXPECT_TRUE(Now == Old);
        }
        if (C.Kind == HardLink) {
            EXPECT_TRUE(ReadBytes(Other) == Now) << "the names are no longer one file";
        }
        // The old contents, whole, under a name a person can find.
        const QString Where = C.Kind == ReadOnlyFolder ? Copies : Folder;
        const QStringList Found = C.Kind == ReadOnlyFolder ? Kept : Beside;
        ASSERT_EQ(Found.size(), 1)
            << Beside.join(u' ').toStdString() << " / " << Kept.join(u' ').toStdString();
        EXPECT_TRUE(ReadBytes(Where + u'/' + Found.front()) == Old) << "the copy is not whole";
    }
}
