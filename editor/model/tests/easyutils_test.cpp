/*
 * Checks free functions for trimming and searching text, recognising mail addresses and URLs,
 * testing character sets, comparing against raw character pointers, detecting UTF-16 and
 * converting hexadecimal. The tests share no state. Text positions here count from one, so a
 * search returns 0 when it finds nothing.
 */
#include "editor/model/easyutils.h"

#include <QBuffer>

#include <gtest/gtest.h>

TEST(EasyUtils, TextRoutines) {
    // Text with nothing but blanks gives its length plus one: 4 for three blanks, 1 for the empty
    // string.
    EXPECT_EQ(FirstNonBlankPos(QStringLiteral("   ")), 4);
    EXPECT_EQ(FirstNonBlankPos(QString()), 1);
    EXPECT_EQ(FirstNonBlankPos(QStringLiteral("\t x")), 3);
    EXPECT_EQ(TrimTrailingBlanks(QStringLiteral("ab \t\x01")), QStringLiteral("ab \t\x01"));
    // The explicit lengths keep the embedded NUL in the string. Trimming drops the blank and the
    // tab but stops at the control character.
    EXPECT_EQ(TrimTrailingBlanks(QString::fromLatin1("ab\0\x1f \t", 6)),
              QString::fromLatin1("ab\0\x1f", 4));
    EXPECT_EQ(TrimTrailingBlanks(QStringLiteral("ab \t ")), QStringLiteral("ab"));
    // The opening and closing quotes need not match, but without an opening quote the text stays
    // as it is.
    EXPECT_EQ(Unquote(QStringLiteral("'text\"")), QStringLiteral("text"));
    EXPECT_EQ(Unquote(QStringLiteral("\"")), QString());
    EXPECT_EQ(Unquote(QStringLiteral("text'")), QStringLiteral("text'"));
    EXPECT_EQ(TrimPunctuation(QStringLiteral("(\"word's\"),")), QStringLiteral("word's"));
    EXPECT_EQ(TrimPunctuation(QStringLiteral("'(),")), QString());
    // Both line feeds go, while the carriage return before them stays.
    EXPECT_EQ(RemoveTrailingLineBreak(QStringLiteral("a\r\n\n")), QStringLiteral("a\r"));
    EXPECT_EQ(RemoveChars(QStringLiteral("a-b_c"), EasyPunctuation()), QStringLiteral("ab_c"));
    QString s = QStringLiteral("ab");
    PadRight(s, 4);
    EXPECT_EQ(s, QStringLiteral("ab  "));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    // An empty path stays empty, since adding a separator would turn it into the root directory.
    EXPECT_EQ(AddTrailingBackslash(QString()), QString());
    EXPECT_FALSE(GetTempDirectory().endsWith(QLatin1Char('/')));
}

TEST(EasyUtils, PositionSearches) {
    const QString s = QStringLiteral("abcabc");
    EXPECT_EQ(PosFrom(QStringLiteral("bc"), s, 0), 2);
    EXPECT_EQ(PosFrom(QStringLiteral("bc"), s, 3), 5);
    EXPECT_EQ(PosFrom(QStringLiteral("bc"), s, 6), 0);
    EXPECT_EQ(LastPosFrom(QStringLiteral("bc"), s, 100), 5);
    // The limit 4 rules out the match at 5, so the earlier one at 2 is found.
    EXPECT_EQ(LastPosFrom(QStringLiteral("bc"), s, 4), 2);
    EXPECT_EQ(LastPosFrom(QStringLiteral("bc"), s, 1), 0);
    EXPECT_EQ(LastPosFrom(QStringLiteral("abcabcd"), s, 100), 0);
}

TEST(EasyUtils, MailAddressesAndUrls) {
    struct Case {
        const char* Text;
        bool Mail;
        bool Url;
    };
    // A mail address needs a single @ with a later dot that does not follow it directly, so "a@.b"
    // and "a.b@c" fail. A mailto: prefix in either case is enough by itself. The addresses
    // accepted here count as URLs too.
    const Case cases[] = {
        {"a@b", false, false},         {"a@b.c", true, true},
        {"a@b@c.d", false, false},     {"mailto:anything", true, true},
        {"MailTo:x", true, true},      {"a.b@c", false, false},
        {"a@.b", false, false},        {"www.example.org", false, true},
        {"HTTPS://x", false, true},    {"file://x", false, true},
        {"example.org", false, false}, {"a@", false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        EXPECT_EQ(IsMailAddress(text), c.Mail) << c.Text;
        EXPECT_EQ(IsUrl(text), c.Url) << c.Text;
    }
}

TEST(EasyUtils, CharacterSets) {
    EXPECT_TRUE(IsCharInSet(u'-', EasyWordChars()));
    EXPECT_FALSE(IsCharInSet(u'\'', EasyPunctuation()));
    EXPECT_FALSE(IsCharInSet(u'~', EasyPunctuation()));
    EXPECT_TRUE(IsCharInSet(u'~', EasyUrlChars()));
    EXPECT_TRUE(IsCharInSet(u'x', EasyUrlChars()));
    // The low byte of this character equals '-', which is in the set, so a lookup that cut the
    // code to eight bits would wrongly match.
    EXPECT_FALSE(IsCharInSet(QChar(0x100 + '-'), EasyWordChars())) << "above 255 never in a set";
    EXPECT_EQ(EasyBlanks().count(), 32u);
}

TEST(EasyUtils, FastComparisons) {
    const QString p = QStringLiteral("ECHO");
    EXPECT_EQ(CompareTextFast(QStringLiteral("echo"), p.constData(), 4), 0);
    EXPECT_LT(CompareTextFast(QStringLiteral("ech"), p.constData(), 4), 0);
    EXPECT_NE(CompareStrFast(QStringLiteral("echo"), p.constData(), 4), 0);
    // '_' is 0x5F, between 'E' (0x45) and 'e' (0x65), so a positive result shows that case is
    // folded to upper, not lower.
    EXPECT_GT(CompareTextFast(QStringLiteral("_"), p.constData(), 1), 0) << "'_' sorts after 'E'";
}

TEST(EasyUtils, Utf16WithoutByteOrderMark) {
    // Copies the units in the byte order of the host, which is little-endian on a little-endian
    // machine.
    auto le = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    auto be = [&](const QString& s) {
        QByteArray b = le(s);
        for (qsizetype i = 0; i + 1 < b.size(); i += 2)
            std::swap(b[i], b[i + 1]);
        return b;
    };
    struct Case {
        const char* Name;
        QByteArray Bytes;
        bool Unicode;
        bool Big;
    };
    const QString text = QStringLiteral("<?php echo \"h\u00e9llo\"; // \u4e2d\u6587\r\n");
    // A NUL unit, a reversed mark or a low surrogate without its partner rules out UTF-16. A high
    // surrogate as the last unit (bytes 3D D8, unit 0xD83D) is accepted, because the text may end
    // in the middle of a pair.
    const Case cases[] = {
        {"little-endian", le(text), true, false},
        {"big-endian", be(text), true, true},
        {"plain ASCII", text.toLatin1(), false, false},
        {"UTF-8", text.toUtf8(), false, false},
        {"one unit", QByteArray("a\0", 2), true, false},
        {"one byte", QByteArray("a"), false, false},
        {"NUL unit", QByteArray("a\0\0\0b\0", 6), false, false},
        {"reversed mark inside", le(QStringLiteral("ab")) + QByteArray("\xFE\xFF", 2), false,
         false},
        {"lone low surrogate", le(QStringLiteral("ab")) + QByteArray("\x00\xDC", 2), false, false},
        {"cut pair at the end", le(QStringLiteral("ab")) + QByteArray("\x3D\xD8", 2), true, false},
        {"Cyrillic with blanks",
         le(QStringLiteral("\u041f\u0440\u0438 \u0432\u0435\u0442 "
                           "\u043c\u0438 \u0440")),
         true, false},
    };
    for (const Case& c : cases) {
        bool big = false;
        EXPECT_EQ(IsTextUtf16(c.Bytes, big), c.Unicode) << c.Name;
        // The byte order is compared only for accepted text; for rejected bytes the test leaves
        // its value open.
        if (c.Unicode) {
            EXPECT_EQ(big, c.Big) << c.Name;
        }
    }
}

TEST(EasyUtils, StreamUnicodeTestKeepsOrRewindsThePosition) {
    struct Case {
        QByteArray Bytes;
        bool Unicode;
        quint16 Bom;
        qint64 Pos;
    };
    // Bom holds the first two bytes read as a little-endian number, so "hi" gives 0x6968 even
    // though it is not Unicode. A real mark is consumed and leaves the position at 2; otherwise
    // the stream goes back to 0. Big-endian text without a mark still reports 0xFFFE.
    const Case cases[] = {
        {QByteArray(), false, 0, 0},
        {QByteArray("\xFF\xFEh\0", 4), true, 0xFEFF, 2},
        {QByteArray("\xFE\xFF\0h", 4), true, 0xFFFE, 2},
        {QByteArray("\0h\0i", 4), true, 0xFFFE, 0},
        {QByteArray("hi"), false, 0x6968, 0},
    };
    for (const Case& c : cases) {
        QByteArray bytes = c.Bytes;
        // The buffer works on this array without owning it, so the array must outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // No row expects 1, so a call that leaves the value unset fails.
        quint16 bom = 1;
        EXPECT_EQ(IsStreamTextUnicode(buffer, bom), c.Unicode) << c.Bytes.toHex().constData();
        EXPECT_EQ(bom, c.Bom) << c.Bytes.toHex().constData();
        EXPECT_EQ(buffer.pos(), c.Pos) << c.Bytes.toHex().constData();
    }
}

TEST(EasyUtils, Hexadecimal) {
    EXPECT_EQ(BytesToHex(QByteArray("\x01\xAB\xff", 3)), QStringLiteral("01ABFF"));
    // Digits of either case are read, and the unpaired 7 at the end is dropped.
    EXPECT_EQ(HexToBytes(QStringLiteral("01abFF7")), QByteArray("\x01\xAB\xFF", 3));
}
