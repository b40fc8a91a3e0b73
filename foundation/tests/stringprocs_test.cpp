#include "foundation/stringprocs.h"

#include "foundation/myunicode.h"
#include "foundation/xmlvariants.h"
#include "foundation/xmlworks2.h"

#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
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

// The check that passes over blocks of text without surrogates finds one in any place of a
// long text: an unpaired one is one character of its own, a pair stays one character.
TEST(RegEx, SurrogatesFoundAnywhereInLongTexts) {
    for (qsizetype At : {0, 1, 2, 3, 61, 62, 63, 64, 65, 66, 67, 130, 198}) {
        QString Text(200, u'a');
        Text[At] = QChar(0xD800);
        QList<QStringList> Groups;
        QList<QList<int>> Offsets;
        RegExMatchAll(Text, QStringLiteral("[^a]"), false, Groups, Offsets);
        ASSERT_EQ(Groups.size(), 1) << At;
        EXPECT_EQ(Groups[0][0], QString(QChar(0xD800))) << At;
        EXPECT_EQ(Offsets[0][0], At + 1) << At;
        Text[At + 1] = QChar(0xDC00);
        RegExMatchAll(Text, QStringLiteral("[^a]"), false, Groups, Offsets);
        ASSERT_EQ(Groups.size(), 1) << At;
        EXPECT_EQ(Groups[0][0].size(), 2) << At;
    }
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

namespace {

// A string handed over as TPcreRegEx's windowed walk asks for it: windows cut after line
// breaks (CR LF, LF or CR), counted.
class TStringWindows : public TRegExWindowSource {
public:
    explicit TStringWindows(QString Text) : FText(std::move(Text)) {}
    qsizetype Size() const override { return FText.size(); }
    void Window(qsizetype From, qsizetype MinEnd, QString& Text, qsizetype& Base) override {
        Base = std::clamp<qsizetype>(From, 0, FText.size());
        while (Base > 0 && !AfterBreak(Base))
            --Base;
        qsizetype End = std::clamp<qsizetype>(MinEnd, Base, FText.size());
        while (End < FText.size() && !AfterBreak(End))
            ++End;
        Text = FText.mid(Base, End - Base);
        Units += Text.size();
        ++Calls;
    }
    qint64 Units = 0; // units handed over
    int Calls = 0;

private:
    bool AfterBreak(qsizetype I) const {
        if (I == 0)
            return true;
        const QChar P = FText[I - 1];
        return P == u'\n' || (P == u'\r' && (I == FText.size() || FText[I] != u'\n'));
    }
    QString FText;
};

// Every match's group offsets from a walk, one row per match.
QList<QList<qsizetype>>
Walked(const std::function<void(const std::function<bool(const TRegExMatch&)>&)>& Walk) {
    QList<QList<qsizetype>> Rows;
    Walk([&](const TRegExMatch& M) {
        Rows << M.FOffsets;
        return true;
    });
    return Rows;
}

} // namespace

// The windowed walk finds what the walk over the whole text finds, groups included, however
// small the windows: matches across line breaks, look-behinds over several lines, anchors,
// empty matches, surrogate pairs, and the patterns that must be matched in one call.
TEST(RegEx, WindowedWalkFindsWhatTheWholeTextGives) {
    QString Lone = QStringLiteral("x");
    Lone += QChar(0xD800);
    const QStringList Subjects = {
        QStringLiteral("ab\r\ncd\r\n\r\nneedle42 x\r\naab b\r\nneedle"),
        QStringLiteral("foo;\r\nfoo\nbar\rfoo\n\n;\nfoo x"),
        QStringLiteral("😀😀 é\r\nÉ straße\nSTRASSE x\r\n😀"),
        Lone + QStringLiteral("\r\nab") + Lone + QStringLiteral("\nb"),
        // Look-behinds that reach over lines before the line a window starts at: through
        // surrogate pairs, and through nested look-behinds one character each.
        QStringLiteral("a\n😀😀😀😀\nyx"),
        QStringLiteral("ab\n\n\n\n\nyx"),
        QString(),
    };
    const QStringList Patterns = {
        QStringLiteral("needle\\d+"),
        QStringLiteral("a.*b"),
        QStringLiteral("a.*?b"),
        QStringLiteral("^"),
        QStringLiteral("$"),
        QStringLiteral("x?$"),
        QStringLiteral("\\b"),
        QStringLiteral("(?<=\\n)\\w+"),
        QStringLiteral("(?<!;\\r\\n)foo"),
        QStringLiteral("(?<=b\\r\\ncd\\r\\n\\r\\n)n"),
        QStringLiteral("(?<=a\\n😀😀😀😀\\ny)x"),
        QStringLiteral("(?<=(?<=(?<=(?<=(?<=\\n)\\n)\\n)\\n)y)x"),
        QStringLiteral("(?<=(?<!b)a)\\w"),
        QStringLiteral("\\n+"),
        QStringLiteral("[^\\n]*"),
        QStringLiteral("\\Aa|\\Af|^b"),
        QStringLiteral("\\z"),
        QStringLiteral("\\Z"),
        QStringLiteral("\\G\\w|b"),
        QStringLiteral("a(*COMMIT)x|\\w"),
        QStringLiteral(".*"),
        QStringLiteral("\\R"),
        QStringLiteral("é|😀+"),
        QStringLiteral("a*"),
        QStringLiteral("(a)|(b)|(\\r)"),
        QStringLiteral("\\s+"),
        QStringLiteral("\\r\\n"),
        QStringLiteral("\\X"),
        QStringLiteral("(?=\\r)"),
        QStringLiteral("straße"),
        QStringLiteral("\\w+\\s+\\w+"),
        QStringLiteral("(?m)^$"),
    };
    for (const QString& Pattern : Patterns)
        for (bool CaseLess : {false, true}) {
            const TPcreRegEx RegEx(Pattern, CaseLess, true);
            for (const QString& Subject : Subjects)
                for (qsizetype Start : {qsizetype(0), Subject.size() / 3, Subject.size()}) {
                    const auto Whole = Walked(
                        [&](const auto& Visit) { RegEx.ForEachMatch(Subject, Start, Visit); });
                    for (qsizetype Units : {1, 2, 3, 7, 64}) {
                        TStringWindows Windows(Subject);
                        const auto InWindows = Walked([&](const auto& Visit) {
                            RegEx.ForEachMatch(Windows, Start, Visit, Units);
                        });
                        EXPECT_EQ(InWindows, Whole)
                            << Pattern.toStdString() << " in " << Subject.toStdString() << " from "
                            << Start << ", windows of " << Units << (CaseLess ? ", caseless" : "");
                    }
                }
        }
}

// A walk reads the text up to the match it stops at, and a walk to the end reads each part of
// the text about once, also when a partial match makes its window grow.
TEST(RegEx, WindowedWalkReadsWhatItNeeds) {
    const QString Line = QStringLiteral("line of the document with some words in it\r\n");
    const QString Text = Line.repeated(20000) + QStringLiteral("needle42");
    const auto First = [](const TPcreRegEx& RegEx, TStringWindows& Windows, qsizetype Start) {
        qsizetype At = -1;
        RegEx.ForEachMatch(
            Windows, Start,
            [&](const TRegExMatch& M) {
                At = M.Start();
                return false;
            },
            4096);
        return At;
    };
    const TPcreRegEx Word(QStringLiteral("w\\w+"), false, true);
    TStringWindows Near(Text);
    EXPECT_EQ(First(Word, Near, 0), Line.indexOf(u'w'));
    EXPECT_LE(Near.Units, 4096 + Line.size());
    const TPcreRegEx Needle(QStringLiteral("needle\\d+"), false, true);
    TStringWindows Far(Text);
    EXPECT_EQ(First(Needle, Far, 0), Text.size() - 8);
    EXPECT_LE(Far.Units, Text.size() + Far.Calls * (Line.size() + 2));
    // A look-behind that holds at every window's end is a partial match there, at the place
    // the next window starts from.
    const TPcreRegEx AfterBreak(QStringLiteral("(?<=\\n)needle"), false, true);
    TStringWindows Partial(Text);
    EXPECT_EQ(First(AfterBreak, Partial, 0), Text.size() - 8);
    EXPECT_LE(Partial.Units, Text.size() + Partial.Calls * (Line.size() + 2));
    // "(?s)i.*z" reaches every window's end without a match: each retry takes a window twice
    // as long, so the text is read a few times over, not once per window.
    const TPcreRegEx Open(QStringLiteral("i.*z"), false, true);
    TStringWindows Growing(Text);
    EXPECT_EQ(First(Open, Growing, 0), -1);
    EXPECT_LE(Growing.Units, 4 * Text.size());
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
        {"1.2", "1.2", 0},
        {"1.2", "1.2.0", -1}, // the missing part is empty
        {"1.10", "1.9", 1},   // numeric parts by their values
        {"1.9", "1.10", -1},
        {"10.0", "9.99", 1},
        {"1.010", "1.10", 0},
        {"1.0", "1.00", 0},
        {"2.0", "1.9", 1},
        {"1.2b", "1.2a", 1}, // a part with letters as text
        {"1.2b", "1.10", 1}, // "2b" against "10": text
        {"1.a", "1.9", 1},
        {"1.-1", "1.0", -1},                                         // a sign is no digit: text
        {"99999999999999999999999", "100000000000000000000000", -1}, // past 64 bits
        {"", "", 0},
        {"", "0", -1},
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
