#include "foundation/stringprocs.h"

#include "foundation/myunicode.h"
#include "foundation/xmlvariants.h"
#include "foundation/xmlworks2.h"

#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>

TEST(StringProcs, LastPosAndExtractBetween) {
    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abxab")), 4);
    EXPECT_EQ(LastPos(QStringLiteral("aa"), QStringLiteral("aaa")), 2);
    EXPECT_EQ(LastPos(QStringLiteral("z"), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPos(QString(), QStringLiteral("abc")), 0);

    struct Case {
        const char* Start;
        const char* End;
        QString Text;
        QString Expected;
    };
    const QList<Case> Cases = {
        {"href=\"", "\"", QStringLiteral("<a href=\"x.html\" id=\"y\">"), QStringLiteral("x.html")},
        {"href=\"", "\"", QStringLiteral("<a href=\"x.html>"), QString()},
        {"src=", "\"", QStringLiteral("<a href=\"x\">"), QString()},
        {"", ",", QStringLiteral("one,two"), QStringLiteral("one")},
        {",", "", QStringLiteral("one,two,three"), QStringLiteral("two,three")},
        {"A", "b", QStringLiteral("aAxb"), QStringLiteral("x")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ExtractBetween(QLatin1String(C.Start), QLatin1String(C.End), C.Text), C.Expected)
            << C.Text.toStdString();
}

TEST(StringProcs, Splitting) {
    struct Case {
        QString Delimiter;
        QString Text;
        QStringList Expected;
    };
    const QList<Case> Cases = {
        {QStringLiteral(","), QStringLiteral("a,b,"), {"a", "b", ""}},
        {QStringLiteral(","), QString(), {""}},
        {QStringLiteral("::"), QStringLiteral("a:::b"), {"a", ":b"}},
        {QString(), QStringLiteral("a,b"), {"a,b"}},
        // A null character is text like any other: nothing after it is dropped.
        {QStringLiteral(","),
         QString::fromUtf16(u"a\0b,c", 5),
         {QString::fromUtf16(u"a\0b", 3), "c"}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(SplitToArray(C.Delimiter, C.Text), C.Expected) << C.Text.toStdString();

    struct DelimCase {
        QStringList Delimiters;
        QString Text;
        QStringList Expected;
    };
    const QList<DelimCase> DelimCases = {
        {{", ", ","}, QStringLiteral("one, two"), {"one", "two"}},
        {{",", ", "}, QStringLiteral("one, two"), {"one", " two"}},
        {{","}, QStringLiteral("a,b,"), {"a", "b"}},
        {{",", ";"}, QStringLiteral(";;a,,b;"), {"a", "b"}},
        {{"", ";"}, QStringLiteral("a;b"), {"a", "b"}},
        {{}, QStringLiteral("ab"), {"ab"}},
        {{","}, QString(), {}},
    };
    for (const DelimCase& C : DelimCases)
        EXPECT_EQ(SplitByDelimiters(C.Delimiters, C.Text), C.Expected) << C.Text.toStdString();

    EXPECT_TRUE(InArrayOfString(QStringLiteral("b"), {"a", "b"}));
    EXPECT_FALSE(InArrayOfString(QStringLiteral("B"), {"a", "b"}));
    EXPECT_EQ(EscapeListField(QStringLiteral("a\\b|c")), QStringLiteral("a\\\\b│c"));
}

// Offsets are UTF-16 units; characters outside the BMP take two, and nothing drifts after them.
TEST(RegEx, OffsetsAfterEmojiAndCjk) {
    const QString Text = QStringLiteral("😀 ab 中文 ab 👍🏽ab");
    QList<QStringList> Groups;
    QList<QList<int>> Offsets;
    RegExMatchAll(Text, QStringLiteral("a(b)"), false, Groups, Offsets);
    ASSERT_EQ(Groups.size(), 3);
    const QList<int> Expected = {4, 10, 17};
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Offsets[I][0], Expected[I]);
        EXPECT_EQ(Offsets[I][1], Expected[I] + 1);
        EXPECT_EQ(Text.mid(Offsets[I][0] - 1, 2), QStringLiteral("ab"));
        EXPECT_EQ(Groups[I], QStringList({"ab", "b"}));
    }
    // "." is one character, a surrogate pair included.
    EXPECT_EQ(RegExMatchText(Text, QStringLiteral("^."), false), QStringLiteral("😀"));
    EXPECT_EQ(RegExMatchText(Text, QStringLiteral("中."), false), QStringLiteral("中文"));
}

TEST(RegEx, MatchAllRowsHoldEveryGroup) {
    QList<QStringList> Groups;
    QList<QList<int>> Offsets;
    RegExMatchAll(QStringLiteral("x1 y"), QStringLiteral("([a-z])(\\d)?"), false, Groups, Offsets);
    ASSERT_EQ(Groups.size(), 2);
    EXPECT_EQ(Groups[0], QStringList({"x1", "x", "1"}));
    EXPECT_EQ(Offsets[0], QList<int>({1, 1, 2}));
    EXPECT_EQ(Groups[1], QStringList({"y", "y", ""}));
    EXPECT_EQ(Offsets[1], QList<int>({4, 4, 0}));

    RegExMatchAll(QStringLiteral("abc"), QStringLiteral("z"), false, Groups, Offsets);
    EXPECT_TRUE(Groups.isEmpty());
    EXPECT_TRUE(Offsets.isEmpty());
}

TEST(RegEx, OptionsAndLineBreaks) {
    struct Case {
        QString Text;
        QString Pattern;
        bool CaseLess;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QStringLiteral("Hello"), QStringLiteral("hello"), false, QString()},
        {QStringLiteral("Hello"), QStringLiteral("hello"), true, QStringLiteral("Hello")},
        {QStringLiteral("ПРИВЕТ"), QStringLiteral("привет"), true, QStringLiteral("ПРИВЕТ")},
        // Multi-line anchors work on every line-break style.
        {QStringLiteral("a1\r\nb2\r\n"), QStringLiteral("^b.$"), false, QStringLiteral("b2")},
        {QStringLiteral("a1\nb2\n"), QStringLiteral("^b.$"), false, QStringLiteral("b2")},
        {QStringLiteral("a1\rb2\r"), QStringLiteral("^b.$"), false, QStringLiteral("b2")},
        // Dot-all: "." crosses line breaks.
        {QStringLiteral("a\nb"), QStringLiteral("a.b"), false, QStringLiteral("a\nb")},
        {QStringLiteral("x\r\ny"), QStringLiteral("x\\Ry"), false, QStringLiteral("x\r\ny")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RegExMatchText(C.Text, C.Pattern, C.CaseLess), C.Expected)
            << C.Pattern.toStdString();
}

TEST(RegEx, Replace) {
    struct Case {
        QString Text;
        QString Pattern;
        QString Replacement;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QStringLiteral("john smith"), QStringLiteral("(\\w+) (\\w+)"), QStringLiteral("$2, \\1"),
         QStringLiteral("smith, john")},
        {QStringLiteral("ab"), QStringLiteral("(?<first>a)"), QStringLiteral("[${first}${1}$0]"),
         QStringLiteral("[aaa]b")},
        {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("$$ \\\\ $9 \\n"),
         QStringLiteral("$ \\  \n")},
        {QStringLiteral("abcdefghijk"), QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"),
         QStringLiteral("$11$10$1"), QStringLiteral("kja")},
        {QStringLiteral("ab"), QStringLiteral("(a)"), QStringLiteral("$12"), QStringLiteral("a2b")},
        {QStringLiteral("abc"), QStringLiteral("x*"), QStringLiteral("-"),
         QStringLiteral("-a-b-c-")},
        // An empty match never splits a surrogate pair or a CR LF.
        {QStringLiteral("😀\r\n"), QString(), QStringLiteral("-"), QStringLiteral("-😀-\r\n-")},
        {QStringLiteral("aaa"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("aaa")},
        {QStringLiteral("a.b"), QStringLiteral("\\."), QString(), QStringLiteral("ab")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(RegExReplace(C.Text, C.Pattern, C.Replacement, false), C.Expected)
            << C.Pattern.toStdString();
}

TEST(RegEx, InvalidPatternRaises) {
    EXPECT_THROW(RegExMatchText(QStringLiteral("a"), QStringLiteral("(a"), false), ERegExError);
    EXPECT_THROW(RegExReplace(QStringLiteral("a"), QStringLiteral("[a"), QString(), false),
                 ERegExError);
    QList<QStringList> G;
    QList<QList<int>> O;
    EXPECT_THROW(RegExMatchAll(QStringLiteral("a"), QStringLiteral("a{2,1}"), false, G, O),
                 ERegExError);
    try {
        TPcreRegEx Bad(QStringLiteral("ab(c"), false);
        FAIL();
    } catch (const ERegExError& E) {
        EXPECT_EQ(E.Offset(), 4);
        EXPECT_FALSE(E.Message().isEmpty());
    }
}

TEST(RegEx, UnpairedSurrogatesDoNotBreakMatching) {
    QString Text = QStringLiteral("a");
    Text += QChar(0xD800);
    Text += QStringLiteral("b");
    EXPECT_EQ(RegExMatchText(Text, QStringLiteral("b"), false), QStringLiteral("b"));
    EXPECT_EQ(RegExReplace(Text, QStringLiteral("[ab]"), QStringLiteral("x"), false),
              QStringLiteral("x") + QChar(0xD800) + QStringLiteral("x"));
    // It is one character of its own, and the text handed back is the caller's.
    EXPECT_EQ(RegExMatchText(Text, QStringLiteral("a.b"), false), Text);
    QString Low = QStringLiteral("😀");
    Low += QChar(0xDC00);
    QList<QStringList> Groups;
    QList<QList<int>> Offsets;
    RegExMatchAll(Low, QStringLiteral("."), false, Groups, Offsets);
    ASSERT_EQ(Groups.size(), 2);
    EXPECT_EQ(Groups[0][0], QStringLiteral("😀"));
    EXPECT_EQ(Groups[1][0], QString(QChar(0xDC00)));
    EXPECT_EQ(Offsets[1][0], 3);
    // A start offset inside a pair goes on after the pair.
    const TPcreRegEx Any(QStringLiteral("."), false);
    TRegExMatch M;
    ASSERT_TRUE(Any.Match(QStringLiteral("😀x"), 1, M));
    EXPECT_EQ(M.Start(), 2);
}

// Replacing empty matches walks the text once: "^" puts a prefix before every line of a big file,
// "" puts a mark between all characters.
TEST(RegEx, EmptyMatchesOnBigTextsStayLinear) {
    const QString Lines = QStringLiteral("$x = 1;\r\n").repeated(40000);
    int Count = 0;
    const TPcreRegEx Start(QStringLiteral("^"), false);
    qint64 Checked = RegExSubjectUnitsChecked();
    const QString Commented = Start.Replace(Lines, QStringLiteral("// "), &Count);
    EXPECT_EQ(Count, 40000);
    EXPECT_TRUE(Commented.startsWith(QStringLiteral("// $x = 1;\r\n// $x")));
    // The text is checked for valid UTF once, not once per match.
    EXPECT_EQ(RegExSubjectUnitsChecked() - Checked, Lines.size());
    const QString Chars = QString(300000, u'a');
    Checked = RegExSubjectUnitsChecked();
    EXPECT_EQ(RegExReplace(Chars, QString(), QStringLiteral("-"), false).size(), 600001);
    EXPECT_EQ(RegExSubjectUnitsChecked() - Checked, Chars.size());
}

// Quoted text matches itself literally, whatever it holds.
TEST(RegEx, QuoteRegExChars) {
    EXPECT_EQ(QuoteRegExChars(QStringLiteral("a\\b")), QStringLiteral("a\\\\b"));
    EXPECT_EQ(QuoteRegExChars(QStringLiteral("a]b")), QStringLiteral("a]b"));
    const QList<QString> Texts = {
        QStringLiteral("\\[-{}()*+?.^$|#]"),
        QStringLiteral("C:\\dir\\*.php"),
        QStringLiteral("(a|b)+ $x ^y"),
        QStringLiteral("#1 {2} [3]"),
    };
    for (const QString& T : Texts) {
        const QString Subject = QStringLiteral("zz") + T + QStringLiteral("zz");
        EXPECT_EQ(RegExMatchText(Subject, QuoteRegExChars(T), false), T) << T.toStdString();
    }
}

TEST(StringProcs, FuzzyMatch) {
    struct Case {
        const char* Query;
        const char* Path;
        bool Expected;
    };
    const QList<Case> Cases = {
        {"abc", "a/b/c.php", true}, {"ABC", "xaybzc", true}, {"src/ma", "SRC\\main.cpp", true},
        {"a c", "abc", true},       {"a c", "ac", false},    {"cba", "abc", false},
        {"", "abc", false},         {"a", "", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FuzzyMatch(QLatin1String(C.Query), QLatin1String(C.Path)), C.Expected)
            << C.Query << " / " << C.Path;
}

TEST(StringProcs, VariantToText) {
    struct Case {
        QVariant Value;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QVariant(), QString()},
        {QVariant(QStringLiteral("text")), QStringLiteral("text")},
        {QVariant(42), QStringLiteral("42")},
        {QVariant(qint64(-9000000000LL)), QStringLiteral("-9000000000")},
        {QVariant(quint64(18446744073709551615ULL)), QStringLiteral("18446744073709551615")},
        {QVariant(true), QStringLiteral("1")},
        {QVariant(QByteArray("x")), QString()},
        {QVariant(1.5), QStringLiteral("1.5")},
        {QVariant(1234567.5), QStringLiteral("1234567.5")},
        {QVariant(-0.1), QStringLiteral("-0.1")},
        {QVariant(0.1f), QStringLiteral("0.1")},
        {QVariant(1e21), QStringLiteral("1e+21")},
        {QVariant(2.0), QStringLiteral("2")},
    };
    // A locale with a decimal comma and "." grouping must not leak into the text.
    const QLocale Old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto Restore = qScopeGuard([&] { QLocale::setDefault(Old); });
    for (const Case& C : Cases)
        EXPECT_EQ(VariantToText(C.Value), C.Expected) << C.Value.typeName();
    // Every double reads back to itself.
    for (double D : {0.1 + 0.2, 1.0 / 3.0, 123456789.123456789, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(VariantToText(D).toDouble(), D);
}

TEST(StringProcs, OffsetToLineCol) {
    const QStringList Lines = {"abc", "", "de"};
    struct Case {
        int Offset;
        int Line;
        int Column;
    };
    const QList<Case> Cases = {
        {0, 0, 0}, {2, 0, 2}, {4, 0, 4}, {5, 1, 0}, {7, 2, 0}, {8, 2, 1}, {100, 2, -7},
    };
    for (const Case& C : Cases) {
        int Line = -1;
        int Column = -7;
        OffsetToLineCol(Lines, C.Offset, Line, Column);
        EXPECT_EQ(Line, C.Line) << C.Offset;
        EXPECT_EQ(Column, C.Column) << C.Offset;
    }
}

TEST(StringProcs, CompareVersionStrings) {
    struct Case {
        const char* A;
        const char* B;
        int Sign;
    };
    const QList<Case> Cases = {
        {"1.2", "1.2", 0}, {"1.2", "1.2.0", -1}, {"1.10", "1.9", -1},
        {"2.0", "1.9", 1}, {"1.2b", "1.2a", 1},  {"", "", 0},
    };
    for (const Case& C : Cases) {
        const int R = CompareVersionStrings(QLatin1String(C.A), QLatin1String(C.B));
        EXPECT_EQ((R > 0) - (R < 0), C.Sign) << C.A << " vs " << C.B;
    }
}

TEST(StringProcs, UrlEncodeText) {
    struct Case {
        QString Text;
        QString Expected;
    };
    const QList<Case> Cases = {
        {QStringLiteral("a-b_c.d~e"), QStringLiteral("a-b_c.d~e")},
        {QStringLiteral("a b&c=d/e"), QStringLiteral("a%20b%26c%3Dd%2Fe")},
        {QStringLiteral("é"), QStringLiteral("%C3%A9")},
        {QStringLiteral("中"), QStringLiteral("%E4%B8%AD")},
        {QStringLiteral("😀"), QStringLiteral("%F0%9F%98%80")},
        {QString(), QString()},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(UrlEncodeText(C.Text), C.Expected) << C.Text.toStdString();
}

// Every exception of the program reaches the user boundary as one type, with its text as
// written (not a lossy round trip through what()).
TEST(ProgramErrors, OneBaseCarriesTheUserText) {
    const std::function<void()> Throwers[] = {
        [] { TPcreRegEx(QStringLiteral("(é"), false); },
        [] { throw ERegExTooComplex(QStringLiteral("trop complexe: é")); },
        [] {
            TEncodingPtr Encoding;
            bool Recognised = false;
            DecodeTextFile(QStringLiteral("/nonexistent/ü.txt"), Encoding, Recognised);
        },
        [] {
            VariantFromXML(QVariant(), QStringLiteral("<VariantType>3</VariantType>"
                                                      "<VariantData>x1</VariantData>"));
        },
    };
    for (const auto& Throw : Throwers) {
        try {
            Throw();
            ADD_FAILURE() << "nothing thrown";
        } catch (const EProgramError& E) {
            EXPECT_FALSE(E.Message().isEmpty());
            EXPECT_EQ(QString::fromUtf8(E.what()), E.Message());
        }
    }
}
